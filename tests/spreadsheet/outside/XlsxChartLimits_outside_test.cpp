// A chart of 300 series made by openpyxl, opened and saved by us: the .xlsx keeps every series
// as openpyxl and LibreOffice see it; the .xls keeps the first 255 as LibreOffice sees it, and the
// save names the cut.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/outside/ChartOutsideKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qm::xls;

namespace chart_limits_outside {

using qmtest::Reader;

// Writes argv[1]: the sheet "数据" with 300 rows of four numbers, and a bar chart of a series per
// row.
const char* kMakeScript = R"PY(
import sys
from openpyxl import Workbook
from openpyxl.chart import BarChart, Reference, Series
wb = Workbook()
ws = wb.active
ws.title = "数据"
for r in range(2, 302):
    ws.cell(row=r, column=1, value="行%d" % r)
    for c in range(2, 6):
        ws.cell(row=r, column=c, value=r * 10 + c)
chart = BarChart()
for r in range(2, 302):
    chart.series.append(Series(Reference(ws, min_col=2, max_col=5, min_row=r, max_row=r), title="行%d" % r))
ws.add_chart(chart, "G2")
wb.save(sys.argv[1])
)PY";

// "<series> <first values> <last values>" per chart openpyxl finds.
const char* kOpenpyxlScript = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for c in ws._charts:
        refs = [s.val.numRef.f for s in c.series]
        print(len(refs), refs[0], refs[-1])
)PY";

// "<series> <first values> <last values>" per chart of the .ods.
const std::string kOdsScript = std::string(qmtest::charts::kOdsPreamble) + R"PY(
for o in root.iter("{%s}object" % ns["draw"]):
    href = o.get("{%s}href" % ns["xlink"]).lstrip("./")
    c = ET.fromstring(z.read(href + "/content.xml"))
    refs = [s.get(C + "values-cell-range-address") for s in c.iter(C + "series")]
    print(len(refs), refs[0], refs[-1])
)PY";

TEST(XlsxChartLimitsOutside, ThreeHundredSeriesStayWholeInTheXlsxAndAreCutAndNamedInTheXls) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto made = dir.path() / "made.xlsx";
    const auto py = qmtest::RunPython(kMakeScript, {made.string()});
    ASSERT_TRUE(py.ok()) << py.describe();

    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, made.string(), &error), 1) << error;
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << wb->GetLoadLosses().front();
    const auto xlsx = dir.path() / "whole.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();
    const auto xls = dir.path() / "cut.xls";
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    EXPECT_EQ(wb->GetSaveLosses(), std::vector<std::string>{"工作表“数据”中图表的部分内容（超出 255 个的系列）未保存"});

    const auto seen = qmtest::RunPython(kOpenpyxlScript, {xlsx.string()});
    ASSERT_TRUE(seen.ok()) << seen.describe();
    EXPECT_EQ(seen.output, "300 '数据'!$B$2:$E$2 '数据'!$B$301:$E$301\n");

    const auto out = dir.path() / "ods";
    const std::vector<std::string> lo = qmtest::charts::ChartsSeenByLibreOffice({xlsx, xls}, out, kOdsScript);
    EXPECT_EQ(lo, (std::vector<std::string>{"300 数据.B2:数据.E2 数据.B301:数据.E301\n",
                                            "255 数据.B2:数据.E2 数据.B256:数据.E256\n"}));
}

} // namespace chart_limits_outside
