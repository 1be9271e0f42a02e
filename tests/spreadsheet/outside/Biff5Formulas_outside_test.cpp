// Formulas, names and merged areas of our BIFF5 files as outside readers see them: python3-xlrd
// reads the cached results and the names with their areas; LibreOffice converts the file to
// .xlsx, where python3-openpyxl finds the formulas as formulas, the defined names and the print
// settings.
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const char* kXlrdScript = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
print("merged", s.merged_cells)
print("values", [s.cell_value(r, 1) for r in range(3)])
for n in sorted(b.name_obj_list, key=lambda n: n.name):
    if n.name == "Print_Titles":
        print(n.name, n.scope, n.result.text)
        continue
    try:
        a = n.area2d(clipped=False)
        print(n.name, n.scope, int(n.hidden), a[0].name, a[1:])
    except Exception:
        print(n.name, n.scope, int(n.hidden), n.result.value if n.result else None)
)PY";

const char* kOpenpyxlScript = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
for r in range(1, 6):
    print(ws.cell(r, 2).value)
for d in sorted(wb.defined_names.definedName, key=lambda d: d.name):
    print("name", d.name, d.localSheetId, d.attr_text)
print("merged", [str(r) for r in ws.merged_cells.ranges])
s2 = wb.worksheets[1]
print("area", s2.print_area)
print("titles", s2.print_title_rows, s2.print_title_cols)
)PY";

} // namespace

TEST(Biff5FormulasOutside, XlrdAndLibreOfficeSeeFormulasNamesAndPrintSettings) {
    QM_NEED_READERS(qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice, qmtest::Reader::Openpyxl);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s1 = wb->GetWorksheets().Add();
    auto s2 = wb->GetWorksheets().Add();
    s1->SetName("Data");
    s2->SetName("Sheet2");
    for (int r = 0; r < 3; ++r) s1->SetCellValue(r, 0, double(r + 1));
    s2->SetCellValue(1, 1, 21.0);
    ASSERT_GT(wb->Names().Add("Rate", "=0.5", true), 0);
    ASSERT_GT(wb->Names().Add("Block", "=Data!$A$1:$A$3", true), 0);
    ASSERT_GT(wb->Names().Add("Hid", "=Sheet2!$B$2", false, s2->GetId()), 0);
    const char* formulas[] = {"=SUM(A1:A3)", "=Sheet2!B2*2", "=IF(A1>1,\"大\",\"small\")", "=A1*Rate", "=SUM(Block)"};
    for (int r = 0; r < 5; ++r) ASSERT_EQ(s1->SetCellFormula(r, 1, formulas[r], nullptr, true), 1) << formulas[r];
    s1->SetCellValue(0, 3, std::string("合并"));
    ASSERT_EQ(s1->Merge(XLSArea{0, 3, 1, 4}), 1);
    ASSERT_EQ(s2->PageSetup().SetPrintArea("A1:C10"), 1);
    ASSERT_EQ(s2->PageSetup().SetPrintTitleRows("$1:$2"), 1);
    ASSERT_EQ(s2->PageSetup().SetPrintTitleColumns("$A:$A"), 1);
    const auto file = dir.path() / "formulas5.xls";
    // A text result is ASCII here: xlrd counts the characters of a BIFF5 STRING record where the
    // format (and LibreOffice) count its bytes, so it stops at a Chinese one.
    ASSERT_EQ(wb->SaveAsFormat(file.string(), xlsFormatBIFF5), xlsOk);
    EXPECT_TRUE(wb->GetFormulaLosses().empty());

    const qmtest::RunResult x = qmtest::RunPython(kXlrdScript, {file.string()});
    ASSERT_TRUE(x.ok()) << x.describe();
    EXPECT_NE(x.output.find("values [6.0, 42.0, 'small']"), std::string::npos) << x.output;
    EXPECT_NE(x.output.find("merged [(0, 2, 3, 5)]"), std::string::npos) << x.output;
    EXPECT_NE(x.output.find("Block -1 0 Data (0, 3, 0, 1)"), std::string::npos) << x.output;
    EXPECT_NE(x.output.find("Hid 1 1 Sheet2 (1, 2, 1, 2)"), std::string::npos) << x.output;
    EXPECT_NE(x.output.find("Print_Area 1 0 Sheet2 (0, 10, 0, 3)"), std::string::npos) << x.output;
    EXPECT_NE(x.output.find("Print_Titles 1 Sheet2!$A$1:$A$16384,Sheet2!$A$1:$IV$2"), std::string::npos) << x.output;
    EXPECT_NE(x.output.find("Rate -1 0 0.5"), std::string::npos) << x.output;

    const auto outDir = dir.path() / "xlsx";
    const qmtest::RunResult c = qmtest::ConvertWithLibreOffice({file}, "xlsx", outDir);
    const auto xlsx = qmtest::Converted(file, outDir, "xlsx");
    ASSERT_TRUE(std::filesystem::exists(xlsx)) << c.describe();
    const qmtest::RunResult o = qmtest::RunPython(kOpenpyxlScript, {xlsx.string()});
    ASSERT_TRUE(o.ok()) << o.describe();
    for (const char* f : formulas) EXPECT_NE(o.output.find(std::string(f) + "\n"), std::string::npos) << f << o.output;
    EXPECT_NE(o.output.find("merged ['D1:E2']"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("name Block None Data!$A$1:$A$3"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("name Hid 1 Sheet2!$B$2"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("name Rate None 0.5"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("area ['$A$1:$C$10']"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("titles $1:$2 $A:$A"), std::string::npos) << o.output;
}
