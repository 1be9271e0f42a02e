// Protection, outline, page setup and page breaks: the setters' rules and their BIFF8 records.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSettings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsRecords.h"

#include <gtest/gtest.h>

using namespace qmtest;

TEST(Protection, PasswordVerifiers) {
    const struct {
        const char* password;
        uint16_t hash;
    } cases[] = {
        {"", 0x0000}, {"abc", 0xCC1A}, {"secret", 0xDAA7}, {"password", 0x83AF}, {"0123456789ABCDEFG", 0xB674}};
    for (const auto& c : cases) EXPECT_EQ(XLSPasswordHash(c.password), c.hash) << c.password;
    // Hashed from the GBK bytes: two Chinese passwords of one length differ.
    EXPECT_NE(XLSPasswordHash("密码"), XLSPasswordHash("口令"));
    EXPECT_NE(XLSPasswordHash("密码"), 0);
}

TEST(Protection, ProtectAndUnprotect) {
    TXLSProtect p;
    p.Protect("abc");
    p.Protect("xyz");
    EXPECT_EQ(p.GetPasswordHash(), 0xCC1A);
    EXPECT_EQ(p.Unprotect("xyz", true), 0);
    EXPECT_TRUE(p.GetProtected());
    EXPECT_EQ(p.Unprotect("abc", true), 1);
    EXPECT_FALSE(p.GetProtected());
    p.Protect("abc");
    EXPECT_EQ(p.Unprotect("x", false), 1);
}

TEST(Protection, SheetAndWorkbookRecords) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->Protection().Protect("secret");
    wb->Protection().Protect("abc");
    const auto rs = Substream(*wb, 1);
    ASSERT_EQ(OnlyId(rs, 0x0012).size(), 1u);
    EXPECT_EQ(OnlyId(rs, 0x0012)[0].Hex(), "12 00 02 00 01 00");
    EXPECT_EQ(OnlyId(rs, 0x0013)[0].Hex(), "13 00 02 00 A7 DA");
    const auto g = Substream(*wb, 0);
    EXPECT_EQ(OnlyId(g, 0x0013).at(0).Hex(), "13 00 02 00 1A CC");
    // An unprotected sheet writes none.
    sh->Protection().Unprotect("secret", true);
    EXPECT_TRUE(OnlyId(Substream(*wb, 1), 0x0012).empty());
}

TEST(Protection, OptionBitsGoThroughXlsAndXlsx) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->Protection().Protect("");
    // Defaults: neither format writes anything of them.
    EXPECT_TRUE(OnlyId(Substream(*wb, 1), 0x0867).empty());
    std::string bytes, sheet, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
    ASSERT_TRUE(qm::xls::ZipReader(bytes).Read("xl/worksheets/sheet1.xml", sheet));
    EXPECT_NE(sheet.find("<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\" />"), std::string::npos) << sheet;

    // Formatting cells and inserting rows allowed, selecting locked cells forbidden.
    sh->Protection().SetOptions(0x4000 | 0x0004 | 0x0040);
    const auto rs = Substream(*wb, 1);
    ASSERT_EQ(OnlyId(rs, 0x0867).size(), 1u);
    EXPECT_EQ(OnlyId(rs, 0x0867)[0].Hex(),
              "67 08 17 00 67 08 00 00 00 00 00 00 00 00 00 00 02 00 01 FF FF FF FF 44 40 00 00");
    EXPECT_EQ(rs[rs.size() - 2].Id, 0x0867); // last before EOF
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
    ASSERT_TRUE(qm::xls::ZipReader(bytes).Read("xl/worksheets/sheet1.xml", sheet));
    for (const char* attr : {"formatCells=\"0\"", "insertRows=\"0\"", "selectLockedCells=\"1\""})
        EXPECT_NE(sheet.find(attr), std::string::npos) << attr << "\n" << sheet;
    EXPECT_EQ(sheet.find("deleteRows"), std::string::npos) << sheet;

    // Both readers give the bits back.
    const TempDir dir;
    for (const int format : {xlsFormatBIFF8, xlsFormatXLSX}) {
        const std::string file = (dir.path() / ("p" + std::to_string(format))).string();
        ASSERT_EQ(wb->SaveAsFormat(file, format), xlsOk);
        auto back = TXLSWorkbook::Create();
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*back, file, &error), 1) << error;
        EXPECT_EQ(back->GetWorksheets().GetItem(1)->Protection().GetOptions(), 0x4044) << format;
    }
}

TEST(PageSetup, DefaultsAndSetterRules) {
    TXLSPageSetup p;
    EXPECT_EQ(p.GetOrientation(), 1);
    EXPECT_EQ(p.GetPaperSize(), 256);
    EXPECT_EQ(p.GetZoom(), 100);
    EXPECT_EQ(p.GetFitToPagesTall(), 0);
    EXPECT_EQ(p.GetPrintArea(), "");
    EXPECT_EQ(p.SetPrintArea("B2:A1"), 0);
    EXPECT_EQ(p.GetPrintArea(), "");
    EXPECT_EQ(p.SetPrintArea("A1:C10"), 1);
    EXPECT_EQ(p.AreaRow2, 9);
    EXPECT_EQ(p.AreaColumn2, 2);
    EXPECT_EQ(p.GetPrintArea(), "A1:C10");
    EXPECT_EQ(p.SetPrintAreaByIndex(-5, 0, 3, 2), 0);
    EXPECT_EQ(p.GetPrintArea(), "A1:C10");
    EXPECT_EQ(p.SetPrintTitleRows("$3:$1"), 1);
    EXPECT_EQ(p.TitleRow1, 1);
    EXPECT_EQ(p.GetPrintTitleRows(), "$1:$3");
    EXPECT_EQ(p.SetZoom(5), 0);
    EXPECT_EQ(p.SetZoom(401), 0);
    EXPECT_EQ(p.GetZoom(), 100);
    p.SetZoom(false);
    EXPECT_EQ(p.GetZoom(), 0);
    EXPECT_TRUE(p.IsFitToPages());
    EXPECT_EQ(p.SetFitToPagesTall(-1), 0);
    EXPECT_EQ(p.SetFitToPagesWide(-1), 0);
    // An .xlsx holds more pages than an .xls: the model keeps them.
    EXPECT_EQ(p.SetFitToPagesTall(70000), 1);
    EXPECT_EQ(p.GetFitToPagesTall(), 70000);
    for (int bad : {-1, 0, 257, 65545}) EXPECT_EQ(p.SetPaperSize(bad), 0) << bad;
    EXPECT_EQ(p.GetPaperSize(), 256);
    for (long long bad : {-1LL, 65536LL}) EXPECT_EQ(p.SetPaperCode(bad), 0) << bad;
    EXPECT_EQ(p.SetPaperCode(300), 1);
    EXPECT_EQ(p.GetPaperCode(), 300);
}

TEST(PageSetup, HeaderTextsDoubleAmpersandAndStayWithinTheLimit) {
    TXLSPageSetup p;
    EXPECT_EQ(p.SetHeader(TXLSPageSetup::Left, "A&B"), 1);
    EXPECT_EQ(p.HeaderText(), "&LA&&B");
    EXPECT_EQ(p.SetHeader(TXLSPageSetup::Center, std::string(250, 'x')), 0);
    EXPECT_EQ(p.GetHeader(TXLSPageSetup::Center), "");
    EXPECT_EQ(p.SetFooter(TXLSPageSetup::Right, std::string(253, 'y')), 1);
    EXPECT_EQ(p.SetFooter(TXLSPageSetup::Right, std::string(254, 'y')), 0);
}

TEST(PageSetup, Records) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    TXLSPageSetup& p = sh->PageSetup();
    ASSERT_EQ(p.SetOrientation(xlsLandscape), 1);
    ASSERT_EQ(p.SetPaperSize(9), 1);
    ASSERT_EQ(p.SetZoom(80), 1);
    ASSERT_EQ(p.SetHeader(TXLSPageSetup::Center, "机密"), 1);
    const auto rs = Substream(*wb, 1);
    EXPECT_EQ(
        OnlyId(rs, 0x00A1).at(0).Hex(),
        "A1 00 22 00 09 00 50 00 01 00 00 00 00 00 00 00 58 02 58 02 00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 E0 "
        "3F 01 00");
    EXPECT_EQ(OnlyId(rs, 0x0014).at(0).Hex(), "14 00 0B 00 04 00 01 26 00 43 00 3A 67 C6 5B");
    EXPECT_EQ(OnlyId(rs, 0x0015).at(0).Hex(), "15 00 00 00");
    EXPECT_DOUBLE_EQ(OnlyId(rs, 0x0026).at(0).F64(0), 0.75);
    // Fit to pages sets the WSBOOL bit.
    EXPECT_EQ(OnlyId(rs, 0x0081).at(0).U16(0) & 0x0100, 0);
    p.SetZoom(false);
    sh->Outline().SetSummaryRow(false);
    const auto ws = OnlyId(Substream(*wb, 1), 0x0081).at(0).U16(0);
    EXPECT_EQ(ws & 0x0100, 0x0100);
    EXPECT_EQ(ws & 0x0040, 0);
    EXPECT_EQ(ws & 0x0080, 0x0080);
}

TEST(PageBreaks, RulesRecordsAndShifts) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    TXLSPageBreaks& rows = sh->RowBreaks();
    EXPECT_EQ(rows.Add(0), 0);
    EXPECT_EQ(rows.Add(65536), 0);
    EXPECT_EQ(rows.Add(10), 1);
    EXPECT_EQ(rows.Add(20), 1);
    EXPECT_EQ(rows.Add(10), 1);
    EXPECT_EQ(sh->ColumnBreaks().Add(256), 0);
    EXPECT_EQ(sh->ColumnBreaks().Add(3), 1);
    const auto rs = Substream(*wb, 1);
    EXPECT_EQ(OnlyId(rs, 0x001B).at(0).Hex(), "1B 00 0E 00 02 00 0A 00 00 00 FF 00 14 00 00 00 FF 00");
    EXPECT_EQ(OnlyId(rs, 0x001A).at(0).Hex(), "1A 00 08 00 01 00 03 00 00 00 FF FF");

    // Whole rows inserted above move the breaks; deleting the break's row drops it.
    ASSERT_TRUE(sh->GetRangeByRef("A5:A6")->GetEntireRow()->Insert());
    EXPECT_EQ(rows.Items(), (std::vector<int32_t>{12, 22}));
    ASSERT_TRUE(sh->GetRangeByRef("A13")->GetEntireRow()->Delete());
    EXPECT_EQ(rows.Items(), (std::vector<int32_t>{21}));
    ASSERT_TRUE(sh->GetRangeByRef("B1")->GetEntireColumn()->Insert());
    EXPECT_EQ(sh->ColumnBreaks().Items(), (std::vector<int32_t>{4}));

    TXLSPageBreaks many;
    many.Limit = 65535;
    for (int i = 1; i <= 1026; ++i) ASSERT_EQ(many.Add(i), 1);
    EXPECT_EQ(many.Add(2000), 0);
}

TEST(SheetSettings, XlsxWriterTakesNamesAndSettingsFromTheModel) {
    auto wb = TXLSWorkbook::Create();
    auto s1 = wb->GetWorksheets().Add();
    auto s2 = wb->GetWorksheets().Add();
    ASSERT_GT(wb->Names().Add("Total", "=SUM(Sheet1!$A$1:$A$3)", true), 0);
    ASSERT_GT(wb->Names().Add("Local", "=Sheet2!$B$2", false, s2->GetId()), 0);
    // A name that means the print area is written once, from the page setup.
    ASSERT_GT(wb->Names().Add("Print_Area", "=Sheet2!$A$1", true, s2->GetId()), 0);
    s2->PageSetup().SetPrintArea("B2:D4");
    s2->PageSetup().SetHeader(TXLSPageSetup::Left, "A&B");
    s2->PageSetup().SetFooterCodes(TXLSPageSetup::Right, "&P/&N");
    s2->PageSetup().SetOrientation(xlsLandscape);
    s2->RowBreaks().Add(9);
    s2->Protection().Protect("secret");
    s2->Outline().SetSummaryColumn(false);
    std::string bytes, book, sheet, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
    const qm::xls::ZipReader zip(bytes);
    ASSERT_TRUE(zip.Read("xl/workbook.xml", book));
    ASSERT_TRUE(zip.Read("xl/worksheets/sheet2.xml", sheet));
    std::erase(book, '\''); // whether plain sheet names are quoted is the formula writer's choice
    EXPECT_NE(book.find("<definedName name=\"Total\">SUM(Sheet1!$A$1:$A$3)</definedName>"), std::string::npos) << book;
    EXPECT_NE(book.find("<definedName hidden=\"1\" localSheetId=\"1\" name=\"Local\">Sheet2!$B$2</definedName>"),
              std::string::npos)
        << book;
    const size_t area = book.find("_xlnm.Print_Area");
    ASSERT_NE(area, std::string::npos);
    EXPECT_EQ(book.find("Print_Area", area + 16), std::string::npos) << book;
    EXPECT_NE(book.find("Sheet2!$B$2:$D$4</definedName>"), std::string::npos) << book;
    EXPECT_NE(sheet.find("<oddHeader>&amp;LA&amp;&amp;B</oddHeader><oddFooter>&amp;R&amp;P/&amp;N</oddFooter>"),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("orientation=\"landscape\""), std::string::npos);
    EXPECT_NE(sheet.find("<brk id=\"9\""), std::string::npos);
    EXPECT_NE(sheet.find("<sheetProtection password=\"DAA7\" sheet=\"1\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("summaryRight=\"0\""), std::string::npos);
    std::string first;
    ASSERT_TRUE(zip.Read("xl/worksheets/sheet1.xml", first));
    EXPECT_EQ(first.find("orientation"), std::string::npos);
    (void)s1;
}

TEST(SheetNames, LetterCaseFoldsBeyondAsciiAndApostrophesAtTheEndsAreRefused) {
    auto wb = TXLSWorkbook::Create();
    IXLSWorkSheets& list = wb->GetWorksheets();
    const std::pair<const char*, const char*> pairs[] = {
        {"Ärger", "ärger"}, {"Привет", "привет"}, {"ＡＢＣ", "ａｂｃ"}};
    for (const auto& [upper, lower] : pairs) {
        auto s = list.Add();
        s->SetName(upper);
        ASSERT_EQ(s->GetName(), upper);
        EXPECT_FALSE(list.IsValidSheetName(0, lower)) << lower;
        EXPECT_EQ(list.GetSheetIdByName(lower), s->GetId());
    }
    EXPECT_TRUE(list.IsValidSheetName(0, "数据"));
    EXPECT_TRUE(list.IsValidSheetName(0, "a'b"));
    EXPECT_FALSE(list.IsValidSheetName(0, "'ab"));
    EXPECT_FALSE(list.IsValidSheetName(0, "ab'"));
}
