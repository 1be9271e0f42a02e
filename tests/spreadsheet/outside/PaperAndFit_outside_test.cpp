// A printer's own paper (codes above 255) and fit-to-pages counts beyond what an .xls holds, in a
// workbook openpyxl wrote: kept through .xlsx to .xlsx as openpyxl reads our file; the .xls keeps
// the paper and says that it cuts the counts, and LibreOffice reads the cut counts from it.
#include "spreadsheet/formats/XLSSaveLosses.h"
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

// Paper code, fit width and fit height of each case, as openpyxl writes them.
const char* kPaperWrite = R"PY(
import sys, openpyxl
from openpyxl.worksheet.properties import PageSetupProperties
wb = openpyxl.Workbook()
cases = [(300, 40000, 0), (65535, 32768, 70000), (9, 2, 3)]
for i, (paper, wide, tall) in enumerate(cases):
    ws = wb.active if i == 0 else wb.create_sheet()
    ws.title = "S%d" % (i + 1)
    ws["A1"] = i
    ws.sheet_properties.pageSetUpPr = PageSetupProperties(fitToPage=True)
    ws.page_setup.paperSize = paper
    ws.page_setup.fitToWidth = wide
    ws.page_setup.fitToHeight = tall
wb.save(sys.argv[1])
)PY";

const char* kPaperRead = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    p = ws.page_setup
    fit = ws.sheet_properties.pageSetUpPr
    print(ws.title, p.paperSize, p.fitToWidth, p.fitToHeight, fit.fitToPage if fit else None)
)PY";

} // namespace

TEST(PaperAndFitOutside, PrinterPapersAndLargeFitCountsKeptOrNamed) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto source = dir.path() / "source.xlsx";
    const auto w = qmtest::RunPython(kPaperWrite, {source.string()});
    ASSERT_TRUE(w.ok()) << w.describe();
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, source.string(), &error), xlsOk) << error;
    EXPECT_TRUE(book->GetLoadLosses().empty()) << book->GetLoadLosses().front();

    const auto again = dir.path() / "again.xlsx";
    ASSERT_EQ(book->SaveAsFormat(again.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    EXPECT_TRUE(book->GetSaveLosses().empty()) << book->GetSaveLosses().front();
    const auto r = qmtest::RunPython(kPaperRead, {again.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(r.output, "S1 300 40000 0 True\nS2 65535 32768 70000 True\nS3 9 2 3 True\n");

    // The .xls cuts the counts to its limit and says so for the sheets it cuts.
    const auto xls = dir.path() / "saved.xls";
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    EXPECT_EQ(book->GetSaveLosses(),
              (std::vector<std::string>{"工作表“S1”打印时调整到的页数超过 32767，.xls 文件中按 32767 页保存",
                                        "工作表“S2”打印时调整到的页数超过 32767，.xls 文件中按 32767 页保存"}));
    auto fromXls = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*fromXls, xls.string(), &error), xlsOk) << error;
    for (int i = 1; i <= 3; ++i) {
        const TXLSPageSetup& p = fromXls->GetWorksheets().RawItem(i)->PageSetup();
        const int want[3][3] = {{300, 32767, 0}, {65535, 32767, 32767}, {9, 2, 3}};
        EXPECT_EQ(p.GetPaperCode(), want[i - 1][0]) << i;
        EXPECT_EQ(p.GetFitToPagesWide(), want[i - 1][1]) << i;
        EXPECT_EQ(p.GetFitToPagesTall(), want[i - 1][2]) << i;
    }
    const auto out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({xls}, "xlsx", out);
    const auto lo = qmtest::Converted(xls, out, "xlsx");
    ASSERT_TRUE(std::filesystem::exists(lo)) << conv.describe();
    const auto l = qmtest::RunPython(kPaperRead, {lo.string()});
    ASSERT_TRUE(l.ok()) << l.describe();
    // LibreOffice knows no printer's own paper: it reads its default there.
    EXPECT_EQ(l.output, "S1 9 32767 0 True\nS2 9 32767 32767 True\nS3 9 2 3 True\n");
}
