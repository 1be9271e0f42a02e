// The .xlsx writer, read back with our own zip reader: parts, their order, and what each holds.
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/FileSizeLimit.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_writer_test {

using namespace qm::xls;

namespace {

// Saves through the byte API with the timestamp option pinned to a fixed value. A return other
// than 1 fails the test and prints the writer's error text, but the bytes are still returned so
// later checks can report what went wrong.
std::string Save(TXLSWorkbook& book) {
    XlsxOptions o;
    o.TimeStamp = 0x5A210000;
    std::string bytes, error;
    EXPECT_EQ(SaveXLSXToBytes(book, bytes, o, &error), 1) << error;
    return bytes;
}

// Reads one named entry from the package. A missing entry fails here and yields an empty string,
// so every Has check on it fails instead of crashing.
std::string Part(const std::string& bytes, const std::string& name) {
    ZipReader r(bytes);
    std::string out;
    EXPECT_TRUE(r.Read(name, out)) << name;
    return out;
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// A formula cell as the formula engine will make them; its text and value come from the store's hooks.
void PutFormula(IXLSWorksheet& s, int r, int c) {
    // Only Kind is set on the cell. PutCell places it at the row and column given, and the test's
    // FormulaText and FormulaEvaluator hooks supply its text and cached value when the sheet is
    // written.
    TXLSCellRef cell;
    cell.Kind = ckFormula;
    s.Cells().PutCell(r, c, cell);
}

} // namespace

// An empty workbook still gets one sheet, sheet1.xml. The expected list also fixes the order: each
// folder entry comes before the files in it, and [Content_Types].xml is last.
TEST(XlsxWriter, PartsInOrderAndAnEmptyWorkbookGetsASheet) {
    auto book = TXLSWorkbook::Create();
    const std::string bytes = Save(*book);
    ZipReader r(bytes);
    std::vector<std::string> names;
    // Collects the entry names in the order the zip stores them, with folder entries included.
    for (size_t i = 0; i < r.Count(); ++i) names.push_back(r.Entry(i).Name);
    EXPECT_EQ(names, (std::vector<std::string>{"xl/", "xl/styles.xml", "xl/worksheets/", "xl/worksheets/sheet1.xml",
                                               "xl/workbook.xml", "xl/_rels/", "xl/_rels/workbook.xml.rels", "_rels/",
                                               "_rels/.rels", "[Content_Types].xml"}));
    // Without strings the styles relationship takes the first id, and no shared-strings override exists.
    EXPECT_TRUE(Has(Part(bytes, "xl/_rels/workbook.xml.rels"),
                    "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\""));
    EXPECT_FALSE(Has(Part(bytes, "[Content_Types].xml"), "sharedStrings"));
    // The whole part is compared byte for byte, including the CRLF after the XML declaration and
    // the space before each self-closing "/>".
    EXPECT_EQ(Part(bytes, "_rels/.rels"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
              "Target=\"xl/workbook.xml\" /></Relationships>");
    // With styles at rId1 and no shared strings, the only sheet takes rId2. It is named Sheet1
    // with sheetId 1.
    EXPECT_TRUE(Has(Part(bytes, "xl/workbook.xml"), "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId2\" />"));
}

TEST(XlsxWriter, CellsOfEveryKind) {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    // The leading and trailing spaces force xml:space="preserve" on this string. It is a different
    // shared string from the bare "票据" put in ZZ2.
    s->SetCellValue(0, 0, std::string(" 票据 "));
    s->SetCellValue(0, 1, 1.25);
    s->SetCellValue(0, 2, true);
    s->SetCellValue(0, 3, XLSDate{qm::xls::DateValueOf(2024, 1, 2)});
    s->SetCellValue(0, 4, std::string("'=1+2")); // the apostrophe keeps it text
    // Three kinds of escaping meet in this string. The control byte \x01 becomes _x0001_ and < > &
    // become entities. The literal "_x0041_" gets its underscore written as _x005F_, so a reader
    // keeps it as text and does not decode it.
    s->SetCellValue(0, 5, std::string("a\x01<b>&_x0041_"));
    // Column 701 is ZZ and column 702 is AAA, so these two cells test the rollover to three
    // letters.
    s->SetCellValue(1, 701, std::string("票据"));
    // 0.1 + 0.2 is written with all the digits needed to round-trip the double:
    // 0.30000000000000004, not 0.3.
    s->SetCellValue(2, 702, 0.1 + 0.2);
    const std::string bytes = Save(*book);
    const std::string sheet = Part(bytes, "xl/worksheets/sheet1.xml");
    const std::string sst = Part(bytes, "xl/sharedStrings.xml");
    // There are four text cells and four distinct strings. In order of first use they get indices
    // 0 for A1, 1 for E1, 2 for F1 and 3 for ZZ2, which the cell checks below rely on.
    EXPECT_TRUE(Has(sst, "count=\"4\" uniqueCount=\"4\"")) << sst;
    EXPECT_TRUE(Has(sst, "<si><t xml:space=\"preserve\"> 票据 </t></si>"));
    EXPECT_TRUE(Has(sst, "<si><t>=1+2</t></si>"));
    EXPECT_TRUE(Has(sst, "<si><t>a_x0001_&lt;b&gt;&amp;_x005F_x0041_</t></si>"));
    // A text cell carries t="s" and its string index. A number has no t attribute. A boolean
    // carries t="b" with 1 for true.
    EXPECT_TRUE(
        Has(sheet, "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>1.25</v></c><c r=\"C1\" t=\"b\"><v>1</v></c>"));
    EXPECT_TRUE(Has(sheet, "<c r=\"E1\" t=\"s\"><v>1</v></c>")) << sheet; // text, never a formula
    EXPECT_FALSE(Has(sheet, "<f>"));
    EXPECT_TRUE(Has(sheet, "<c r=\"ZZ2\" t=\"s\"><v>3</v></c>")) << sheet;
    EXPECT_TRUE(Has(sheet, "<c r=\"AAA3\"><v>0.30000000000000004</v></c>")) << sheet;
    // Rows 0 to 2 and columns 0 to 702 make the used range A1:AAA3.
    EXPECT_TRUE(Has(sheet, "<dimension ref=\"A1:AAA3\" />"));
    // The date is a number with the short-date format the model gave it.
    EXPECT_TRUE(Has(sheet, "<c r=\"D1\" s=\"1\"><v>45293</v></c>")) << sheet;
    EXPECT_TRUE(Has(Part(bytes, "xl/styles.xml"), "<xf numFmtId=\"14\"")) << Part(bytes, "xl/styles.xml");
}

// A 1904 workbook holds and writes its own serials: a date value given in goes in as one.
TEST(XlsxWriter, Date1904WritesTheWorkbooksSerials) {
    auto book = TXLSWorkbook::Create();
    book->SetDate1904(true);
    auto s = book->GetWorksheets().Add();
    // In a 1904 workbook, SerialToDate(1463) comes out as serial 1, a shift of 1462. The plain
    // number 1463 in B1 is written unchanged.
    s->SetCellValue(0, 0, XLSDate{SerialToDate(1463)});
    s->SetCellValue(0, 1, 1463.0);
    const std::string sheet = Part(Save(*book), "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(Has(sheet, "<v>1</v></c><c r=\"B1\"><v>1463</v>")) << sheet;
    // Saves a second time only to read workbook.xml, which must carry the date1904 flag.
    EXPECT_TRUE(Has(Part(Save(*book), "xl/workbook.xml"), "date1904=\"1\""));
}

TEST(XlsxWriter, FormulaCellsThroughTheStoreHooks) {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    for (int c = 0; c < 6; ++c) PutFormula(*s, 0, c);
    // Each formula text includes & and < to check XML escaping inside <f>. Column 5 gets an empty
    // text, so F1 is written as a bare cell with no formula.
    s->Cells().FormulaText = [](const TXLSCellRef& c) {
        return c.Column == 5 ? std::string() : "SUM(A" + std::to_string(c.Column + 1) + ")&\"<\"";
    };
    // Returning 1 hands the writer a cached value. Returning -1, as for columns 4 and 5, leaves
    // the cell with no <v>.
    s->Cells().FormulaEvaluator = [](const TXLSCellRef& c, XLSVariant& v) {
        switch (c.Column) {
        case 0: v = 3.5; return 1;
        case 1: v = XLSError{0x07}; return 1;
        case 2: v = std::string(" x "); return 1;
        case 3: v = false; return 1;
        default: return -1;
        }
    };
    const std::string bytes = Save(*book);
    const std::string sheet = Part(bytes, "xl/worksheets/sheet1.xml");
    // The type attribute follows the cached value. A number has no t. XLSError{0x07} is written as
    // t="e" with #DIV/0!. A string gets t="str" and keeps its spaces. A boolean gets t="b" with 0
    // for false.
    EXPECT_TRUE(Has(sheet, "<c r=\"A1\"><f>SUM(A1)&amp;\"&lt;\"</f><v>3.5</v></c>")) << sheet;
    EXPECT_TRUE(Has(sheet, "<c r=\"B1\" t=\"e\"><f>SUM(A2)&amp;\"&lt;\"</f><v>#DIV/0!</v></c>"));
    EXPECT_TRUE(Has(sheet, "<c r=\"C1\" t=\"str\"><f>SUM(A3)&amp;\"&lt;\"</f><v xml:space=\"preserve\"> x </v></c>"));
    EXPECT_TRUE(Has(sheet, "<c r=\"D1\" t=\"b\"><f>SUM(A4)&amp;\"&lt;\"</f><v>0</v></c>"));
    // E1 has formula text but its evaluator returned -1, so only <f> is written.
    EXPECT_TRUE(Has(sheet, "<c r=\"E1\"><f>SUM(A5)&amp;\"&lt;\"</f></c>"));
    EXPECT_TRUE(Has(sheet, "<c r=\"F1\" />")); // no formula text: nothing but the cell
    // The workbook asks readers to recalculate everything on load (fullCalcOnLoad="1").
    EXPECT_TRUE(Has(Part(bytes, "xl/workbook.xml"), "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\" />"));
}

TEST(XlsxWriter, StylesMergesPanesSelectionAndColumns) {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("head"));
    auto a1 = s->GetRangeByRef("A1");
    a1->GetFont()->SetBold(true);
    a1->GetFont()->SetColor(0x0000FF); // red
    a1->SetInteriorColor(0x00FFFF);
    s->GetRangeByRef("C1")->SetNumberFormat("@");
    s->GetRangeByRef("D1")->SetNumberFormat("0.000");
    s->GetRangeByRef("B2:C3")->Merge();
    s->GetRangeByRef("B2")->SetValue(std::string("m"));
    // A width of 20 is written as 20 + 5/7 = 20.714285714285715. The two columns A and B are
    // written as one <col> spanning min 1 to max 2.
    s->GetRangeByRef("A1:B1")->SetColumnWidth(20);
    s->SetPanes(1, 0, 1, 0);
    s->GetRangeByRef("A2")->Select();
    const std::string bytes = Save(*book);
    const std::string sheet = Part(bytes, "xl/worksheets/sheet1.xml");
    const std::string styles = Part(bytes, "xl/styles.xml");
    EXPECT_TRUE(Has(styles, "<b />")) << styles;
    EXPECT_TRUE(Has(styles, "<color rgb=\"FFFF0000\" />"));
    EXPECT_TRUE(Has(styles, "<patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\" />"));
    EXPECT_TRUE(Has(styles, "<numFmt numFmtId=\"164\" formatCode=\"0.000\" />"));
    EXPECT_TRUE(Has(styles, "<xf numFmtId=\"49\""));
    EXPECT_TRUE(
        Has(styles,
            "<fill><patternFill patternType=\"none\" /></fill><fill><patternFill patternType=\"gray125\" /></fill>"));
    EXPECT_TRUE(Has(sheet, "<mergeCells count=\"1\"><mergeCell ref=\"B2:C3\" /></mergeCells>"));
    EXPECT_TRUE(Has(sheet, "<pane activePane=\"bottomLeft\" state=\"frozen\" topLeftCell=\"A2\" ySplit=\"1\" />"
                           "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\" />"))
        << sheet;
    EXPECT_TRUE(Has(sheet, "<col min=\"1\" max=\"2\" width=\"20.714285714285715\" customWidth=\"1\" />")) << sheet;
    // Order of the sheet's elements.
    const char* order[] = {"<sheetPr", "<dimension", "<sheetViews", "<sheetFormatPr",
                           "<cols",    "<sheetData", "<mergeCells", "<pageMargins"};
    // Each element must be found, and later in the text than the one before it. This pins the
    // order the sheet part is written in. ASSERT_NE stops the test if one is missing.
    size_t at = 0;
    for (const char* e : order) {
        const size_t p = sheet.find(e);
        ASSERT_NE(p, std::string::npos) << e;
        EXPECT_GT(p, at) << e;
        at = p;
    }
}

TEST(XlsxWriter, SmallRules) {
    EXPECT_EQ(XlsxColumnName(0), "A");
    EXPECT_EQ(XlsxColumnName(25), "Z");
    EXPECT_EQ(XlsxColumnName(26), "AA");
    EXPECT_EQ(XlsxColumnName(701), "ZZ");
    EXPECT_EQ(XlsxColumnName(702), "AAA");
    // 16383, the last column index, is XFD.
    EXPECT_EQ(XlsxColumnName(16383), "XFD");
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    // Both splits are 1, so the frozen pane is bottomRight and the top-left unfrozen cell is B2.
    // The selection stays at A1.
    s->SetPanes(1, 1, -1, -1);
    s->GetRangeByRef("A1")->GetBorders()->SetLineStyle(xlContinuous);
    std::string bytes = Save(*book);
    const std::string sheet = Part(bytes, "xl/worksheets/sheet1.xml");
    // Selection "A1" writes no selection element, even with frozen panes.
    EXPECT_TRUE(Has(sheet, "<pane activePane=\"bottomRight\" state=\"frozen\" topLeftCell=\"B2\" xSplit=\"1\" "
                           "ySplit=\"1\" /></sheetView>"))
        << sheet;
    std::string styles = Part(bytes, "xl/styles.xml");
    // The first border in the list is the empty default. The thin border set on A1 is written
    // after it.
    EXPECT_TRUE(Has(styles, "<border><left /><right /><top /><bottom /><diagonal /></border>")) << styles;
    EXPECT_TRUE(Has(styles, "<left style=\"thin\" /><right style=\"thin\" />"));
    // With the palette untouched no <colors> element is written.
    EXPECT_FALSE(Has(styles, "<colors>"));
    // Changing one palette entry makes the writer emit the whole palette. The loop below counts 64
    // rgbColor entries, each starting with 00. The value 0x00123456 is written as 00563412, with
    // its three colour bytes reversed.
    book->SetPaletteColor(3, 0x00123456);
    styles = Part(Save(*book), "xl/styles.xml");
    size_t n = 0;
    for (size_t p = styles.find("<rgbColor rgb=\"00"); p != std::string::npos;
         p = styles.find("<rgbColor rgb=\"00", p + 1))
        ++n;
    EXPECT_EQ(n, 64u);
    EXPECT_TRUE(Has(styles, "<rgbColor rgb=\"00563412\" />"));
}

TEST(XlsxWriter, NamesLinksPageSetupBreaksAndProtection) {
    auto book = TXLSWorkbook::Create();
    auto s1 = book->GetWorksheets().Add();
    auto s2 = book->GetWorksheets().Add();
    // The apostrophe in the sheet name makes references to it quoted with the apostrophe doubled,
    // as 'O''Brien'.
    s2->SetName("O'Brien");
    ASSERT_GT(book->Names().Add("Rate", "=Sheet1!$A$1", true), 0);
    // This name is added with false and s2's id. It comes out scoped to sheet index 1 with
    // hidden="1", and its leading "=" is dropped like Rate's.
    ASSERT_GT(book->Names().Add("Local", "=$B$2", false, s2->GetId()), 0);
    book->Protection().SetProtected(true);
    // The hash is written as the hex text FEF1. Workbook protection sets both lockStructure and
    // lockWindows.
    book->Protection().SetPasswordHash(0xFEF1);
    TXLSPageSetup& p = s1->PageSetup();
    p.SetPrintArea("A1:C9");
    p.SetPrintTitleRows("$1:$1");
    p.SetOrientation(xlsLandscape);
    p.SetPaperSize(9);
    // Turning zoom off with fit to 1 by 1 page produces fitToPage="1" in sheetPr and
    // fitToHeight/fitToWidth in pageSetup.
    p.SetZoom(false);
    p.SetFitToPagesTall(1);
    p.SetFitToPagesWide(1);
    p.PrintGridLines = true;
    p.SetHeaderCodes(TXLSPageSetup::Center, "&P");
    p.SetFooter(TXLSPageSetup::Right, "页 ");
    s1->Features().Hyperlinks().AddLink(XLSArea{0, 0, 0, 0}, "http://a/?x=1&y=2", "", "tip", "网站");
    s1->Features().Hyperlinks().AddLink(XLSArea{0, 1, 0, 1}, "", "Sheet2!A1", "", "");
    // A row break's max is 16383, the last column index. A column break's max is 1048575, the last
    // row index.
    s1->RowBreaks().Add(9);
    s1->ColumnBreaks().Add(2);
    s1->Protection().SetProtected(true);
    s2->PageSetup().SetPrintArea("A1:B2");
    const std::string bytes = Save(*book);
    const std::string wb = Part(bytes, "xl/workbook.xml");
    EXPECT_TRUE(Has(wb, "<workbookProtection workbookPassword=\"FEF1\" lockStructure=\"1\" lockWindows=\"1\" />"))
        << wb;
    // The print area A1:C9 is written as an absolute reference qualified by the sheet name. The
    // print titles come out as the built-in _xlnm names scoped by sheet index.
    EXPECT_TRUE(Has(wb,
                    "<definedNames><definedName name=\"Rate\">Sheet1!$A$1</definedName>"
                    "<definedName localSheetId=\"0\" name=\"_xlnm.Print_Area\">Sheet1!$A$1:$C$9</definedName>"
                    "<definedName localSheetId=\"0\" name=\"_xlnm.Print_Titles\">Sheet1!$1:$1</definedName>"
                    "<definedName localSheetId=\"1\" name=\"_xlnm.Print_Area\">'O''Brien'!$A$1:$B$2</definedName>"
                    "<definedName hidden=\"1\" localSheetId=\"1\" name=\"Local\">$B$2</definedName></definedNames>"))
        << wb;
    const std::string sheet = Part(bytes, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(Has(sheet, "<pageSetUpPr fitToPage=\"1\" />"));
    EXPECT_TRUE(Has(sheet, "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\" />"));
    EXPECT_TRUE(Has(sheet, "<hyperlink ref=\"A1\" r:id=\"rId1\" display=\"网站\" tooltip=\"tip\" />"
                           "<hyperlink ref=\"B1\" location=\"Sheet2!A1\" />"))
        << sheet;
    EXPECT_TRUE(Has(sheet, "<printOptions gridLines=\"1\" gridLinesSet=\"1\" />"));
    EXPECT_TRUE(
        Has(sheet, "<pageSetup fitToHeight=\"1\" fitToWidth=\"1\" orientation=\"landscape\" paperSize=\"9\" />"));
    EXPECT_TRUE(Has(sheet, "<headerFooter><oddHeader>&amp;C&amp;P</oddHeader><oddFooter "
                           "xml:space=\"preserve\">&amp;R页 </oddFooter></headerFooter>"));
    EXPECT_TRUE(Has(
        sheet, "<rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"9\" max=\"16383\" man=\"1\" /></rowBreaks>"
               "<colBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"2\" max=\"1048575\" man=\"1\" /></colBreaks>"));
    EXPECT_TRUE(Has(Part(bytes, "xl/worksheets/_rels/sheet1.xml.rels"),
                    "Target=\"http://a/?x=1&amp;y=2\" TargetMode=\"External\""));
}

TEST(XlsxWriter, FileSaveIsAtomicAndReportsFailure) {
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    book->GetWorksheets().Add()->SetCellValue(0, 0, std::string("x"));
    const auto file = dir.write("ro/out.xlsx", "old bytes");
    ASSERT_EQ(book->SaveAsFormat(file.string(), xlsFormatXLSX), xlsOk);
    EXPECT_NO_THROW(ZipReader::FromFile(file.string()));
    const std::string saved = qmtest::TempDir::read(file);
    std::filesystem::permissions(file.parent_path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root ignores the folder's permissions, so the failing save can only be checked for other
    // users.
    if (::geteuid() != 0) {
        EXPECT_EQ(book->SaveAsFormat(file.string(), xlsFormatXLSX), xlsCannotCreate);
        // A save that cannot create its output returns xlsCannotCreate and leaves the earlier file
        // byte for byte.
        EXPECT_EQ(qmtest::TempDir::read(file), saved);
    }
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all);
    {
        // Limits file size to 400 bytes while it is in scope, so the write fails partway through
        // the package.
        qmtest::FileSizeLimit full(400); // the disk fills up in the middle of the package
        EXPECT_EQ(book->SaveAsFormat(file.string(), xlsFormatXLSX), xlsCannotCreate);
    }
    EXPECT_EQ(qmtest::TempDir::read(file), saved);
    // After the failed write the folder holds only out.xlsx, so no partial or temporary file is
    // left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
    // A target in a folder that does not exist is also reported as xlsCannotCreate.
    EXPECT_EQ(book->SaveAsFormat((dir.path() / "missing" / "x.xlsx").string(), xlsFormatXLSX), xlsCannotCreate);
}

// The golden package: written once, confirmed by the outside readers (see outside/), checked in.
// QM_UPDATE_GOLDEN=1 rewrites it after an intended change.
static std::shared_ptr<TXLSWorkbook> GoldenBook() {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("单位名称"));
    s->SetCellValue(0, 1, 1234.5);
    s->SetCellValue(0, 2, true);
    // 2024-02-29, a leap day, goes into the golden package as a date cell.
    s->SetCellValue(0, 3, XLSDate{qm::xls::DateValueOf(2024, 2, 29)});
    s->SetCellValue(1, 0, std::string("'=1+2")); // the apostrophe keeps it text
    s->GetRangeByRef("A1")->GetFont()->SetBold(true);
    s->GetRangeByRef("B1")->SetNumberFormat("#,##0.00");
    s->GetRangeByRef("C2:D3")->Merge();
    s->GetRangeByRef("A1")->SetColumnWidth(16);
    s->SetPanes(1, 0, 1, 0);
    s->GetRangeByRef("A2")->Select();
    return book;
}

TEST(XlsxWriter, MatchesTheGoldenPackagePartByPart) {
    const auto golden = qmtest::SourceDir() / "tests/spreadsheet/golden/small.xlsx";
    const std::string bytes = Save(*GoldenBook());
    // With the variable set, the golden file is rewritten from this run's bytes before the
    // comparison, so the run compares against itself.
    if (std::getenv("QM_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        FILE* f = std::fopen(golden.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const ZipReader want = ZipReader::FromFile(golden.string());
    const ZipReader got(bytes);
    // Entry counts and names must match in order. Folder entries are compared by name only.
    ASSERT_EQ(got.Count(), want.Count());
    for (size_t i = 0; i < want.Count(); ++i) {
        ASSERT_EQ(got.Entry(i).Name, want.Entry(i).Name) << "entry " << i;
        if (want.Entry(i).IsFolder()) continue;
        const std::string a = got.Read(i), b = want.Read(i);
        // d is the first byte where the two parts differ. The message shows 60 bytes of each,
        // starting 20 bytes before d.
        size_t d = 0;
        while (d < a.size() && d < b.size() && a[d] == b[d]) ++d;
        EXPECT_EQ(a, b) << want.Entry(i).Name << " differs at byte " << d << ": ours \""
                        << a.substr(d > 20 ? d - 20 : 0, 60) << "\", golden \"" << b.substr(d > 20 ? d - 20 : 0, 60)
                        << "\"";
    }
}

// A sheet's print titles held as a name of the workbook (not in its page setup) go out as the
// built-in name, where the page setup has none; one the page setup writes is not written twice, and
// a workbook-level one, which an .xlsx can't hold, is named.
TEST(XlsxWriter, PrintTitlesHeldAsANameAreWrittenOrNamed) {
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet* s1 = book->GetWorksheets().Add().get();
    IXLSWorksheet* s2 = book->GetWorksheets().Add().get();
    s2->PageSetup().SetPrintTitleRows("$3:$3");
    // A name Print_Titles scoped to s1 is written as _xlnm.Print_Titles with localSheetId 0,
    // because s1's page setup has no titles.
    ASSERT_GT(book->Names().Add("Print_Titles", "=Sheet1!$1:$2", true, s1->GetId()), 0);
    // s2's page setup already writes $3:$3. This lower-case print_titles is matched anyway and is
    // not written a second time.
    ASSERT_GT(book->Names().Add("print_titles", "=Sheet2!$5:$5", true, s2->GetId()), 0);
    // Scoped to 0, this Print_Area belongs to the workbook. An .xlsx cannot hold it, so it is left
    // out of workbook.xml.
    ASSERT_GT(book->Names().Add("Print_Area", "=Sheet1!$A$1:$B$2", true, 0), 0);
    const std::string wb = Part(Save(*book), "xl/workbook.xml");
    EXPECT_TRUE(Has(wb, "<definedName localSheetId=\"0\" name=\"_xlnm.Print_Titles\">Sheet1!$1:$2</definedName>"
                        "<definedName localSheetId=\"1\" name=\"_xlnm.Print_Titles\">Sheet2!$3:$3</definedName>"
                        "</definedNames>"))
        << wb;
    qmtest::TempDir dir;
    ASSERT_EQ(book->SaveAsFormat((dir.path() / "names.xlsx").string(), xlsFormatXLSX), xlsOk);
    EXPECT_EQ(book->GetSaveLosses(),
              std::vector<std::string>{"名称“Print_Area”未保存（.xlsx 文件的打印区域和打印标题只能属于工作表）"});
}

} // namespace xlsx_writer_test
