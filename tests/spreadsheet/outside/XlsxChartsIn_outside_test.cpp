// Charts of an .xlsx opened by us and saved as .xls: LibreOffice finds each chart with its type,
// series ranges and value-axis scale. The .xlsx files come from our own writer (charts of the
// LibreOffice fixture) and from openpyxl (colours, an axis scale and number format, a pie).
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/outside/ChartOutsideKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_charts_in_outside_test {

using namespace qm::xls;

namespace {

using namespace qmtest::charts;

using qmtest::Reader;

// "<table> <chart class> <value ranges> [fill=<series colour> ...] [<y minimum> <y maximum>]" per
// chart object of an .ods; bar colours when a second argument asks for them.
const std::string kOdsScript = std::string(kOdsPreamble) + kOdsChartsByTable + R"PY(
        if len(sys.argv) > 2 and chart.get(C + "class") == "chart:bar":
            # The bars' own fill colours.
            for s in c.iter(C + "series"):
                g = styles[s.get(C + "style-name")].find("style:graphic-properties", ns)
                if g is not None and g.get("{%s}fill-color" % ns["draw"]):
                    line.append("fill=" + g.get("{%s}fill-color" % ns["draw"]))
        for a in c.iter(C + "axis"):
            if a.get(C + "dimension") != "y":
                continue
            props = styles[a.get(C + "style-name")].find("style:chart-properties", ns)
            if props is not None and props.get(C + "minimum") is not None:
                line += ["min=" + props.get(C + "minimum"), "max=" + props.get(C + "maximum")]
        print(" ".join(line))
)PY";

// Opens an .xlsx and saves it as .xls; the load losses for the caller to check.
std::vector<std::string> ToXls(const std::filesystem::path& xlsx, const std::filesystem::path& xls) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(LoadWorkbookFromFile(*wb, xlsx.string(), &error), 1) << error;
    EXPECT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    return wb->GetLoadLosses();
}

TEST(XlsxChartsInOutside, ChartsOfXlsxFilesReachTheXls) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;

    // The fixture's charts through our .xlsx.
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, (qmtest::DataFile("charts/lo_charts.xls")).string(), &error), 1) << error;
    const auto ours = dir.path() / "ours.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    const auto oursXls = dir.path() / "ours.xls";
    EXPECT_TRUE(ToXls(ours, oursXls).empty());

    // openpyxl's charts: colours, a dashed line, an axis scale with a number format, a pie, 3-D
    // lines (on a series axis) and a 3-D pie, and a chart sheet.
    const auto foreign = dir.path() / "openpyxl.xlsx";
    const auto made = qmtest::RunPython(R"PY(
import sys
from openpyxl import Workbook
from openpyxl.chart import AreaChart, BarChart, LineChart, LineChart3D, PieChart, PieChart3D, Reference
wb = Workbook()
ws = wb.active
ws.title = "数据"
ws.append(["月份", "收入", "支出"])
for row in [["一月", 10, 7], ["二月", 14, 9], ["三月", 9, 12], ["四月", 17, 8]]:
    ws.append(row)
data = Reference(ws, min_col=2, max_col=3, min_row=1, max_row=5)
cats = Reference(ws, min_col=1, min_row=2, max_row=5)
bar = BarChart()
bar.title = "收支"
bar.add_data(data, titles_from_data=True)
bar.set_categories(cats)
bar.series[0].graphicalProperties.solidFill = "C00000"
bar.series[1].graphicalProperties.solidFill = "00B050"
bar.y_axis.scaling.min = 0
bar.y_axis.scaling.max = 20
bar.y_axis.majorUnit = 5
bar.y_axis.number_format = "0.0"
bar.x_axis.delete = False
bar.y_axis.delete = False
ws.add_chart(bar, "E2")
line = LineChart()
line.add_data(data, titles_from_data=True)
line.set_categories(cats)
line.series[0].graphicalProperties.line.solidFill = "0070C0"
line.series[0].graphicalProperties.line.dashStyle = "dash"
line.series[0].graphicalProperties.line.width = 28575
line.x_axis.delete = False
line.y_axis.delete = False
ws.add_chart(line, "E20")
pie = PieChart()
pie.add_data(Reference(ws, min_col=3, min_row=1, max_row=5), titles_from_data=True)
pie.set_categories(cats)
ws.add_chart(pie, "N2")
solid = wb.create_sheet("立体")
line3d = LineChart3D()
line3d.add_data(data, titles_from_data=True)
line3d.set_categories(cats)
solid.add_chart(line3d, "A1")
pie3d = PieChart3D()
pie3d.add_data(Reference(ws, min_col=2, min_row=1, max_row=5), titles_from_data=True)
pie3d.set_categories(cats)
solid.add_chart(pie3d, "J1")
cs = wb.create_chartsheet("图表")
area = AreaChart()
area.add_data(data, titles_from_data=True)
area.set_categories(cats)
cs.add_chart(area)
wb.save(sys.argv[1])
)PY",
                                        {foreign.string()});
    ASSERT_TRUE(made.ok()) << made.describe();
    const auto foreignXls = dir.path() / "openpyxl.xls";
    EXPECT_TRUE(ToXls(foreign, foreignXls).empty());

    // The colours of the file made with its own colours.
    const auto seen = ChartsSeenByLibreOffice({oursXls, foreignXls}, dir.path() / "ods", kOdsScript, [](const auto& f) {
        return f.stem() == "openpyxl" ? std::vector<std::string>{"colours"} : std::vector<std::string>{};
    });
    ASSERT_EQ(seen.size(), 2u);
    const std::string b = "数据.B2:数据.B5", c = "数据.C2:数据.C5";
    EXPECT_EQ(seen[0], "数据 chart:bar " + b + " " + c + "\n数据 chart:circle " + b + "\n更多 chart:line " + b + " " +
                           c + "\n更多 chart:area " + b + " " + c + "\n更多 chart:bar " + b + " " + c +
                           "\n更多 chart:scatter " + c + "\n更多 chart:ring " + c + "\n立体 chart:bar " + b + " " + c +
                           " 3d\n图表1 chart:line " + c + "\n");
    // In the order of their places: the pie beside the columns, the line below them, then the chart
    // sheet. LibreOffice lists an unstacked area chart of an .xls from its last series (as it
    // writes one itself); Excel keeps the series' order in both formats.
    EXPECT_EQ(seen[1], "数据 chart:bar " + b + " " + c + " fill=#c00000 fill=#00b050 min=0 max=20\n数据 chart:circle " +
                           c + "\n数据 chart:line " + b + " " + c + "\n立体 chart:line " + b + " " + c +
                           " 3d\n立体 chart:circle " + b + " 3d\n图表 chart:area " + c + " " + b + "\n");
}

} // namespace

} // namespace xlsx_charts_in_outside_test
