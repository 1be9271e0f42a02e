// A workbook's second window, "no recovery copies" and the user's function groups, in a file
// written with openpyxl: kept through .xlsx to .xlsx as openpyxl parses our workbook part; the .xls
// opens on the first window's sheet (as LibreOffice shows) and names what it leaves out.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Three sheets; the first window on the third sheet, a second hidden one on the second; recovery
// copies off; two function groups.
const char* kWindowsWrite = R"PY(
import sys, zipfile, openpyxl
from openpyxl.workbook.views import BookView
wb = openpyxl.Workbook()
wb.active.title = "甲"
wb.create_sheet("乙")
wb.create_sheet("丙")
wb.views = [BookView(activeTab=2, xWindow=100, yWindow=200, windowWidth=9000, windowHeight=5000),
            BookView(activeTab=1, firstSheet=1, visibility="hidden", xWindow=300, yWindow=400,
                     windowWidth=8000, windowHeight=4000)]
wb.active = 2  # openpyxl writes its active sheet into the first window
wb.save(sys.argv[1])
# openpyxl writes neither recovery settings nor function groups: they go into its workbook part.
z = zipfile.ZipFile(sys.argv[1])
parts = {n: z.read(n) for n in z.namelist()}
z.close()
book = parts["xl/workbook.xml"].decode("utf-8")
book = book.replace("</sheets>", '</sheets><functionGroups builtInGroupCount="18">'
                    '<functionGroup name="我的函数"/><functionGroup name="Finance"/></functionGroups>')
book = book.replace("</workbook>", '<fileRecoveryPr autoRecover="0"/></workbook>')
parts["xl/workbook.xml"] = book.encode("utf-8")
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as out:
    for n, d in parts.items():
        out.writestr(n, d)
)PY";

// The windows, the recovery setting and the groups as openpyxl's workbook schema reads them.
const char* kWindowsRead = R"PY(
import sys, zipfile
import xml.etree.ElementTree as ET
from openpyxl.packaging.workbook import WorkbookPackage
p = WorkbookPackage.from_tree(ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("xl/workbook.xml")))
for v in p.bookViews:
    print("view", v.activeTab, v.firstSheet, v.visibility)
print("recover", p.fileRecoveryPr.autoRecover if p.fileRecoveryPr else None)
print("groups", [g.name for g in p.functionGroups.functionGroup] if p.functionGroups else None)
)PY";

} // namespace

TEST(BookWindowsOutside, SecondWindowRecoveryAndFunctionGroupsKeptOrNamed) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto source = dir.path() / "source.xlsx";
    const auto w = qmtest::RunPython(kWindowsWrite, {source.string()});
    ASSERT_TRUE(w.ok()) << w.describe();
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, source.string(), &error), xlsOk) << error;
    EXPECT_TRUE(book->GetLoadLosses().empty()) << book->GetLoadLosses().front();
    EXPECT_EQ(book->GetWorksheets().GetActiveIndex(), 3);

    const auto again = dir.path() / "again.xlsx";
    ASSERT_EQ(book->SaveAsFormat(again.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();
    const auto r = qmtest::RunPython(kWindowsRead, {again.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(r.output, "view 2 0 visible\nview 1 1 hidden\nrecover False\ngroups ['我的函数', 'Finance']\n");

    const auto xls = dir.path() / "saved.xls";
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    EXPECT_EQ(book->GetSaveLosses(),
              (std::vector<std::string>{"工作簿的其他 1 个窗口未保存到 .xls 文件",
                                        "工作簿“不保存自动恢复信息”的设置未保存到 .xls 文件",
                                        "工作簿的 2 个自定义函数类别未保存到 .xls 文件（第一个是 我的函数）"}));
    auto fromXls = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*fromXls, xls.string(), &error), xlsOk) << error;
    EXPECT_EQ(fromXls->GetWorksheets().GetActiveIndex(), 3);
    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({xls}, "xlsx", out);
    const auto lo = qmtest::Converted(xls, out, "xlsx");
    ASSERT_TRUE(std::filesystem::exists(lo)) << conv.describe();
    const auto l = qmtest::RunPython(R"PY(
import sys, openpyxl
print(openpyxl.load_workbook(sys.argv[1]).active.title)
)PY",
                                     {lo.string()});
    ASSERT_TRUE(l.ok()) << l.describe();
    EXPECT_EQ(l.output, "丙\n");
}
