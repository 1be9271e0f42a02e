// Secondary axes and 3-D series axes through other programs: the LibreOffice fixture's charts
// saved by us as .xlsx show openpyxl the line on a second value axis crossing at the end and the
// titled series axis; openpyxl's column chart with a line on a second axis and its scatter chart
// with a second Y axis, opened by us and saved as .xls, and our .xlsx, show LibreOffice a second
// Y axis.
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
namespace xlsx_chart_axes_outside_test {

using namespace qm::xls;

namespace {

using namespace qmtest::charts;

using qmtest::Reader;

// "<chart type> x <axis id> y <axis id> <crosses> <title>" per chart group, "z <title>" for a
// series axis.
const char* kOpenpyxlScript = R"PY(
import sys, openpyxl
def title(a):
    if a is None or a.title is None or a.title.tx is None or a.title.tx.rich is None:
        return "-"
    return "".join(r.t for p in a.title.tx.rich.p for r in (p.r or []))
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for c in ws._charts:
        for g in c._charts:
            y = g.y_axis
            print(g.tagname, "x", g.x_axis.axId, "y", y.axId, y.crosses, title(y))
            z = getattr(g, "z_axis", None)
            if z is not None and g.tagname.endswith("3DChart"):
                print("z", z.axId, title(z))
)PY";

// "<chart class> <axis dimension>:<name>[:<title>] ..." per chart object of an .ods.
const std::string kOdsScript = std::string(kOdsPreamble) + R"PY(
for o in root.iter("{%s}object" % ns["draw"]):
    href = o.get("{%s}href" % ns["xlink"]).lstrip("./")
    c = ET.fromstring(z.read(href + "/content.xml"))
    chart = next(c.iter(C + "chart"))
    line = [chart.get(C + "class")]
    for a in c.iter(C + "axis"):
        t = a.find("chart:title/text:p", ns)
        line.append(a.get(C + "dimension") + ":" + a.get(C + "name") + ("" if t is None else ":" + "".join(t.itertext())))
    print(" ".join(line))
)PY";

const char* kMakeSecondary = R"PY(
import sys
from openpyxl import Workbook
from openpyxl.chart import BarChart, LineChart, Reference, ScatterChart, Series
wb = Workbook()
ws = wb.active
ws.title = "数据"
ws.append(["月份", "收入", "增长"])
for row in [["一月", 100, 0.1], ["二月", 140, 0.4], ["三月", 90, -0.35], ["四月", 170, 0.9]]:
    ws.append(row)
col = BarChart()
col.add_data(Reference(ws, min_col=2, min_row=1, max_row=5), titles_from_data=True)
col.set_categories(Reference(ws, min_col=1, min_row=2, max_row=5))
col.y_axis.title = "金额"
line = LineChart()
line.add_data(Reference(ws, min_col=3, min_row=1, max_row=5), titles_from_data=True)
line.y_axis.axId = 200
line.y_axis.title = "增长率"
line.y_axis.crosses = "max"
col += line
ws.add_chart(col, "E2")
xy = ScatterChart()
xy.series.append(Series(Reference(ws, min_col=2, min_row=2, max_row=5), Reference(ws, min_col=3, min_row=2, max_row=5),
                        title="收入"))
rate = ScatterChart()
rate.series.append(Series(Reference(ws, min_col=3, min_row=2, max_row=5), Reference(ws, min_col=2, min_row=2, max_row=5),
                          title="增长"))
rate.y_axis.axId = 200
rate.y_axis.title = "增长率"
rate.y_axis.crosses = "max"
xy += rate
ws.add_chart(xy, "E20")
wb.save(sys.argv[1])
)PY";

TEST(XlsxChartAxesOutside, SecondAxesReachOpenpyxlAndLibreOffice) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    std::string error;

    // The fixture as our .xlsx, seen by openpyxl.
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*wb, (qmtest::DataFile("charts/lo_chart_axes.xls")).string(), &error), 1) << error;
    const auto ours = dir.path() / "ours.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    const auto py = qmtest::RunPython(kOpenpyxlScript, {ours.string()});
    ASSERT_TRUE(py.ok()) << py.describe();
    EXPECT_EQ(py.output, "barChart x 10 y 20 autoZero 金额\n"
                         "lineChart x 210 y 200 max 增长率\n"
                         "line3DChart x 10 y 20 autoZero -\n"
                         "z 30 系列\n");

    // openpyxl's charts with a second value axis, opened by us and saved as .xls.
    const auto foreign = dir.path() / "openpyxl.xlsx";
    const auto made = qmtest::RunPython(kMakeSecondary, {foreign.string()});
    ASSERT_TRUE(made.ok()) << made.describe();
    auto opened = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*opened, foreign.string(), &error), 1) << error;
    EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
    const auto xls = dir.path() / "openpyxl.xls";
    ASSERT_EQ(opened->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << opened->GetLastSaveError();

    const auto seen = ChartsSeenByLibreOffice({xls, ours}, dir.path() / "ods", kOdsScript);
    const std::string combo = "chart:bar x:primary-x x:secondary-x y:primary-y:金额 y:secondary-y:增长率\n";
    EXPECT_EQ(seen[0], combo + "chart:scatter x:primary-x x:secondary-x y:primary-y y:secondary-y:增长率\n");
    EXPECT_EQ(seen[1], combo + "chart:line x:primary-x y:primary-y z:primary-z:系列\n");
}

} // namespace

} // namespace xlsx_chart_axes_outside_test
