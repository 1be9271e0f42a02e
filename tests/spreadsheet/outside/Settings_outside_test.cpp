// Names, page setup, protection, breaks and outline of our .xls files as outside readers see
// them: python3-xlrd reads the names and breaks; LibreOffice converts the file to .xlsx and
// python3-openpyxl reads the print settings, the protection and the outline back.
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Its own names, apart from those of the files compiled with it in one batch.
namespace settings_outside_test {

namespace {

std::filesystem::path ToXlsx(const qmtest::TempDir& dir, const std::filesystem::path& file) {
    const auto outDir = dir.path() / "out";
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({file}, "xlsx", outDir);
    const auto result = qmtest::Converted(file, outDir, "xlsx");
    EXPECT_TRUE(std::filesystem::exists(result)) << r.describe();
    return result;
}

// Two sheets: names of both scopes, print settings, protection, a red fill, grouped rows, breaks.
std::shared_ptr<TXLSWorkbook> SettingsBook() {
    auto wb = TXLSWorkbook::Create();
    auto s1 = wb->GetWorksheets().Add();
    auto s2 = wb->GetWorksheets().Add();
    // xlrd clips name areas to the used part of a sheet.
    for (int r = 0; r < 12; ++r) s1->SetCellValue(r, 0, double(r + 1));
    s1->SetCellValue(0, 4, std::string("E"));
    s2->SetCellValue(3, 3, std::string("D4"));
    EXPECT_GT(wb->Names().Add("Rate", "=Sheet1!$A$2", true), 0);
    EXPECT_GT(wb->Names().Add("Rate", "=Sheet2!$B$2:$C$3", false, s2->GetId()), 0);
    TXLSPageSetup& p = s1->PageSetup();
    EXPECT_EQ(p.SetPrintArea("A1:C10"), 1);
    EXPECT_EQ(p.SetPrintTitleRows("$1:$2"), 1);
    EXPECT_EQ(p.SetOrientation(xlsLandscape), 1);
    EXPECT_EQ(p.SetPaperSize(9), 1);
    EXPECT_EQ(p.SetZoom(80), 1);
    EXPECT_EQ(p.SetHeader(TXLSPageSetup::Center, "机密"), 1);
    s1->Protection().Protect("secret");
    auto a1 = s1->GetRangeByRef("A1");
    a1->SetInteriorColorIndex(3);
    a1->SetInteriorPattern(1);
    s1->GetRangeByRef("A3:A5")->GetEntireRow()->Group(true);
    EXPECT_EQ(s1->RowBreaks().Add(5), 1);
    EXPECT_EQ(s1->ColumnBreaks().Add(2), 1);
    return wb;
}

} // namespace

TEST(SettingsOutside, XlrdReadsNamesAndBreaks) {
    QM_NEED_READERS(qmtest::Reader::Xlrd);
    qmtest::TempDir dir;
    auto wb = SettingsBook();
    const auto file = dir.path() / "names.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    const char* script = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for n in sorted(b.name_obj_list, key=lambda n: (n.scope, n.name)):
    try:
        a = n.area2d()
        area = (a[0].name,) + tuple(a[1:])
    except Exception as e:
        area = "error"
    print(n.name, n.scope, n.hidden, n.builtin, area)
s = b.sheet_by_index(0)
print("rows", s.horizontal_page_breaks)
print("cols", s.vertical_page_breaks)
)PY";
    const std::string out = qmtest::PythonOutput(script, {file.string()});
    EXPECT_NE(out.find("Rate -1 0 0 ('Sheet1', 1, 2, 0, 1)"), std::string::npos) << out;
    EXPECT_NE(out.find("Rate 1 1 0 ('Sheet2', 1, 3, 1, 3)"), std::string::npos) << out;
    EXPECT_NE(out.find("Print_Area 0 0 1 ('Sheet1', 0, 10, 0, 3)"), std::string::npos) << out;
    EXPECT_NE(out.find("Print_Titles 0 0 1 ('Sheet1', 0, 2, 0, 5)"), std::string::npos) << out;
    EXPECT_NE(out.find("rows [(5, 0, 255)]"), std::string::npos) << out;
    EXPECT_NE(out.find("cols [(2, 0, 65535)]"), std::string::npos) << out;
}

TEST(SettingsOutside, LibreOfficeKeepsPrintSettingsProtectionFillAndOutline) {
    QM_NEED_READERS(qmtest::Reader::LibreOffice, qmtest::Reader::Openpyxl);
    qmtest::TempDir dir;
    auto wb = SettingsBook();
    const auto file = dir.path() / "settings.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    const auto xlsx = ToXlsx(dir, file);
    const char* script = R"PY(
import sys, openpyxl
b = openpyxl.load_workbook(sys.argv[1])
s = b.worksheets[0]
print("area", s.print_area)
print("titles", s.print_title_rows)
print("setup", s.page_setup.orientation, s.page_setup.paperSize, s.page_setup.scale)
print("header", s.oddHeader.center.text)
print("protect", s.protection.sheet, s.protection.password)
print("fill", s['A1'].fill.fill_type, s['A1'].fill.fgColor.rgb)
print("outline", [s.row_dimensions[r].outline_level for r in (2, 3, 4, 5, 6)])
print("names", sorted(b.defined_names.keys()) if hasattr(b.defined_names, "keys") else [n.name for n in b.defined_names.definedName])
)PY";
    const std::string out = qmtest::PythonOutput(script, {xlsx.string()});
    EXPECT_NE(out.find("$A$1:$C$10"), std::string::npos) << out;
    EXPECT_NE(out.find("titles $1:$2"), std::string::npos) << out;
    EXPECT_NE(out.find("setup landscape 9 80"), std::string::npos) << out;
    EXPECT_NE(out.find("header 机密"), std::string::npos) << out;
    EXPECT_NE(out.find("protect True daa7"), std::string::npos) << out;
    EXPECT_NE(out.find("fill solid FFFF0000"), std::string::npos) << out;
    EXPECT_NE(out.find("outline [0, 1, 1, 1, 0]"), std::string::npos) << out;
    EXPECT_NE(out.find("Rate"), std::string::npos) << out;
}

TEST(SettingsOutside, XlrdReadsMergedAreasAfterCopies) {
    QM_NEED_READERS(qmtest::Reader::Xlrd);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(1, 1, std::string("合并"));
    s->GetRangeByRef("B2:C3")->Merge();
    ASSERT_TRUE(s->GetRangeByRef("B2:C3")->Copy(*s->GetRangeByRef("E5")));
    ASSERT_TRUE(s->GetRangeByRef("B2:C3")->Copy(*s->GetRangeByRef("A10:D13")));
    const auto file = dir.path() / "merges.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    const std::string out = qmtest::PythonOutput(R"PY(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0)
print(sorted(s.merged_cells))
print(s.cell_value(4, 4), s.cell_value(11, 2))
)PY",
                                                 {file.string()});
    EXPECT_NE(out.find("[(1, 3, 1, 3), (4, 6, 4, 6), (9, 11, 0, 2), (9, 11, 2, 4), (11, 13, 0, 2), (11, 13, 2, 4)]"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("合并 合并"), std::string::npos) << out;
}

namespace {
const char* kBiff5Script = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
print("biff", b.biff_version, b.encoding)
for s in b.sheets():
    for r in range(s.nrows):
        print(s.name, [s.cell_value(r, c) for c in range(s.ncols)])
)PY";
} // namespace

TEST(SettingsOutside, Biff5WorkbooksWithLatinAndChineseText) {
    QM_NEED_READERS(qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    for (const bool chinese : {false, true}) {
        auto wb = TXLSWorkbook::Create();
        auto s = wb->GetWorksheets().Add();
        s->SetName(chinese ? "数据" : "Daten");
        s->SetCellValue(0, 0, std::string(chinese ? "收款人" : "Grüße"));
        s->SetCellValue(0, 1, 12.5);
        s->SetCellValue(0, 2, true);
        s->SetCellValue(1, 0, std::string("Latin"));
        s->SetCellValue(1, 1, -3.0);
        s->SetCellFormula(1, 2, "=B1*2");
        s->GetRangeByRef("A1")->GetFont()->SetBold(true);
        const auto file = dir.path() / (chinese ? "chinese5.xls" : "latin5.xls");
        ASSERT_EQ(wb->SaveAsFormat(file.string(), xlsFormatBIFF5), xlsOk);
        EXPECT_TRUE(wb->GetFormulaLosses().empty());
        const std::string out = qmtest::PythonOutput(kBiff5Script, {file.string()});
        // BIFF5 and BIFF7 share one record format; xlrd names it by the BOF's build year.
        EXPECT_TRUE(out.rfind("biff 50", 0) == 0 || out.rfind("biff 70", 0) == 0) << out;
        EXPECT_NE(out.find(chinese ? " cp936" : " cp1252"), std::string::npos) << out;
        EXPECT_NE(out.find(chinese ? "数据 ['收款人', 12.5, 1]" : "Daten ['Grüße', 12.5, 1]"), std::string::npos)
            << out;
        EXPECT_NE(out.find("['Latin', -3.0,"), std::string::npos) << out;

        const auto outDir = dir.path() / (chinese ? "csv5c" : "csv5l");
        const qmtest::RunResult log =
            qmtest::ConvertWithLibreOffice({file}, "csv:Text - txt - csv (StarCalc):44,34,76,1", outDir);
        const std::string csv = qmtest::TempDir::read(qmtest::Converted(file, outDir, "csv"));
        EXPECT_EQ(csv.substr(0, csv.find('\n')), chinese ? "\"收款人\",12.5,1" : "\"Grüße\",12.5,1")
            << csv << log.describe();
    }
}

// BIFF5 keeps the page breaks, margins and page setup: xlrd reads the breaks, LibreOffice the
// margins and setup (seen in the .xlsx it converts the file to).
TEST(SettingsOutside, Biff5KeepsBreaksMarginsAndPageSetup) {
    QM_NEED_READERS(qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice, qmtest::Reader::Openpyxl);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    for (int r = 0; r < 20; ++r) s->SetCellValue(r, 0, double(r));
    s->SetCellValue(0, 5, std::string("F"));
    EXPECT_EQ(s->RowBreaks().Add(5), 1);
    EXPECT_EQ(s->RowBreaks().Add(12), 1);
    EXPECT_EQ(s->ColumnBreaks().Add(3), 1);
    TXLSPageSetup& p = s->PageSetup();
    p.LeftMargin = 1.25;
    p.TopMargin = 0.5;
    p.BottomMargin = 0.8;
    EXPECT_EQ(p.SetOrientation(xlsLandscape), 1);
    EXPECT_EQ(p.SetPaperSize(9), 1);
    EXPECT_EQ(p.SetZoom(80), 1);
    const auto file = dir.path() / "setup5.xls";
    ASSERT_EQ(wb->SaveAsFormat(file.string(), xlsFormatBIFF5), xlsOk);

    const std::string breaks = qmtest::PythonOutput(R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
print("biff", b.biff_version)
print("rows", s.horizontal_page_breaks)
print("cols", s.vertical_page_breaks)
)PY",
                                                    {file.string()});
    EXPECT_NE(breaks.find("rows [(5, 0, 255), (12, 0, 255)]"), std::string::npos) << breaks;
    EXPECT_NE(breaks.find("cols [(3, 0, 65535)]"), std::string::npos) << breaks;

    const auto xlsx = ToXlsx(dir, file);
    const std::string setup = qmtest::PythonOutput(R"PY(
import sys, openpyxl
s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
m = s.page_margins
print("margins", m.left, m.top, m.bottom)
print("setup", s.page_setup.orientation, s.page_setup.paperSize, s.page_setup.scale)
)PY",
                                                   {xlsx.string()});
    EXPECT_NE(setup.find("margins 1.25 0.5 0.8"), std::string::npos) << setup;
    EXPECT_NE(setup.find("setup landscape 9 80"), std::string::npos) << setup;
}

} // namespace settings_outside_test
