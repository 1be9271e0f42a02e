// Every kind of chart LibreOffice draws, saved by us as .xls: openpyxl makes an .xlsx with each kind
// (columns, bars, lines, areas, pies, a doughnut, 3-D ones, scatter, bubble, radar, stock), we open
// it and save it as .xls, and LibreOffice reads each chart as the kind it was, with its series and
// its stacking, direction and depth. LibreOffice's own line chart (three lines with invisible
// high-low lines) goes the same way. One LibreOffice start for both files.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/outside/ChartOutsideKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qm::xls;

namespace {

using namespace qmtest::charts;

using qmtest::Reader;

// Sheets "柱形", "折线", "面积", "饼图" and "其他" of charts over 数据!A1:D5 (月份 | 收入 | 支出 |
// 其他, four months), each sheet's charts one below the other.
const char* kMakeScript = R"PY(
import sys
from openpyxl import Workbook
from openpyxl.chart import (AreaChart, AreaChart3D, BarChart, BarChart3D, BubbleChart, DoughnutChart, LineChart,
                            LineChart3D, PieChart, PieChart3D, RadarChart, Reference, ScatterChart, Series, StockChart)
from openpyxl.chart.axis import ChartLines

wb = Workbook()
ws = wb.active
ws.title = "数据"
ws.append(["月份", "收入", "支出", "其他"])
for row in [["一月", 10, 7, 3], ["二月", 14, 9, 4], ["三月", 9, 12, 6], ["四月", 17, 8, 5]]:
    ws.append(row)
data = Reference(ws, min_col=2, max_col=4, min_row=1, max_row=5)
cats = Reference(ws, min_col=1, min_row=2, max_row=5)
one = Reference(ws, min_col=2, min_row=1, max_row=5)

def made(chart, values=data, categories=cats):
    chart.add_data(values, titles_from_data=True)
    chart.set_categories(categories)
    return chart

def bar(direction, grouping, cls=BarChart):
    c = made(cls())
    c.type, c.grouping = direction, grouping
    if grouping != "clustered":
        c.overlap = 100
    return c

def grouped(cls, grouping):
    c = made(cls())
    c.grouping = grouping
    return c

def radar(style):
    c = made(RadarChart())
    c.type = style
    return c

def scatter():
    c = ScatterChart()
    for col in (3, 4):
        c.series.append(Series(Reference(ws, min_col=col, min_row=2, max_row=5),
                               Reference(ws, min_col=2, min_row=2, max_row=5), title_from_data=False))
    return c

def bubble():
    c = BubbleChart()
    c.series.append(Series(Reference(ws, min_col=3, min_row=2, max_row=5),
                           Reference(ws, min_col=2, min_row=2, max_row=5),
                           zvalues=Reference(ws, min_col=4, min_row=2, max_row=5)))
    return c

def stock():
    c = made(StockChart(), Reference(ws, min_col=2, max_col=4, min_row=1, max_row=5))
    for s in c.series:
        s.graphicalProperties.line.noFill = True
    c.hiLowLines = ChartLines()
    return c

sheets = {
    "柱形": [bar("col", "clustered"), bar("col", "stacked"), bar("bar", "percentStacked"),
             bar("col", "clustered", BarChart3D)],
    "折线": [grouped(LineChart, "standard"), grouped(LineChart, "stacked"), grouped(LineChart3D, "standard")],
    "面积": [grouped(AreaChart, "standard"), grouped(AreaChart, "percentStacked"), grouped(AreaChart3D, "standard")],
    "饼图": [made(PieChart(), one), made(DoughnutChart(), one), made(PieChart3D(), one)],
    "其他": [scatter(), bubble(), radar("marker"), radar("filled"), stock()],
}
for name, charts in sheets.items():
    sheet = wb.create_sheet(name)
    for i, c in enumerate(charts):
        sheet.add_chart(c, "A%d" % (1 + 16 * i))
wb.save(sys.argv[1])
)PY";

// "<table> <chart class> <series count> [3d] [stacked|percent] [across]" per chart object of an
// .ods, in the order of the tables and of the charts' places.
const std::string kOdsScript = std::string(kOdsPreamble) + kOdsChartsByTable + R"PY(
        line[2] = str(len(values))
        line += [w for w, key in (("stacked", "stacked"), ("percent", "percentage"), ("across", "vertical"))
                 if props is not None and props.get(C + key) == "true"]
        print(" ".join(line))
)PY";

// Opens a workbook file and saves it as .xls; nothing may be lost on the way.
void SaveAsXls(const std::filesystem::path& from, const std::filesystem::path& xls) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, from.string(), &error), 1) << error;
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << wb->GetLoadLosses().front();
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();
}

TEST(XlsChartKindsOutside, LibreOfficeReadsEachKindOfOurXlsCharts) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto source = dir.path() / "source.xlsx";
    const auto made = qmtest::RunPython(kMakeScript, {source.string()});
    ASSERT_TRUE(made.ok()) << made.describe();
    const auto kinds = dir.path() / "kinds.xls", line = dir.path() / "line.xls";
    ASSERT_NO_FATAL_FAILURE(SaveAsXls(source, kinds));
    ASSERT_NO_FATAL_FAILURE(SaveAsXls(qmtest::SourceDir() / "tests/spreadsheet/data/charts/lo_line.xlsx", line));

    const auto seen = ChartsSeenByLibreOffice({kinds, line}, dir.path() / "ods", kOdsScript);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(qmtest::Lines(seen[0]), (std::vector<std::string>{
                                          "柱形 chart:bar 3",
                                          "柱形 chart:bar 3 stacked",
                                          "柱形 chart:bar 3 percent across",
                                          "柱形 chart:bar 3 3d",
                                          "折线 chart:line 3",
                                          "折线 chart:line 3 stacked",
                                          "折线 chart:line 3 3d",
                                          "面积 chart:area 3",
                                          "面积 chart:area 3 percent",
                                          "面积 chart:area 3 3d",
                                          "饼图 chart:circle 1",
                                          "饼图 chart:ring 1",
                                          "饼图 chart:circle 1 3d",
                                          "其他 chart:scatter 2",
                                          "其他 chart:bubble 1",
                                          "其他 chart:radar 3",
                                          "其他 chart:filled-radar 3",
                                          "其他 chart:stock 3",
                                      }));
    // Not a stock chart: its high-low lines are invisible and its lines are not.
    EXPECT_EQ(seen[1], "数据 chart:line 3\n");
}

} // namespace
