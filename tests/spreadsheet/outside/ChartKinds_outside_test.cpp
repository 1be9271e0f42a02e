// Every kind of chart LibreOffice draws, saved by us: openpyxl makes an .xlsx with each kind
// (columns, bars, lines, areas, pies, a doughnut, 3-D ones, scatter, bubble, radar, stock), we open
// it and save it as .xls and as .xlsx. LibreOffice reads each chart of our .xls as the kind it was,
// with its series and its stacking, direction and depth (LibreOffice's own line chart, three lines
// with invisible high-low lines, too), and draws the automatic grid lines and chart area of our
// .xlsx. One LibreOffice start for all the files.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/outside/ChartOutsideKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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

// "<table> <chart class> <axes with grid lines> filled|unfilled" per chart object of an .ods: the
// chart area's fill.
const std::string kOdsLookScript = std::string(kOdsPreamble) + kOdsChartsByTable + R"PY(
        grids = "".join(a.get(C + "dimension") for a in c.iter(C + "axis") if a.find("chart:grid", ns) is not None)
        area = styles[chart.get(C + "style-name")].find("style:graphic-properties", ns)
        unfilled = area is not None and area.get("{%s}fill" % ns["draw"]) == "none"
        print(name, chart.get(C + "class"), grids or "-", "unfilled" if unfilled else "filled")
)PY";

struct KindFiles {
    std::filesystem::path Xls, LineXls, Xlsx, OdsDir;
    std::string Error; // why a file could not be made or saved; the conversion's report
};

// Opens a workbook file and saves it in format; what is lost on the way goes into error.
void Resave(const std::filesystem::path& from, const std::filesystem::path& to, int format, std::string& error) {
    auto wb = TXLSWorkbook::Create();
    std::string why;
    if (LoadWorkbookFromFile(*wb, from.string(), &why) != 1) error += from.string() + ": " + why + "\n";
    else if (wb->SaveAsFormat(to.string(), format) != xlsOk)
        error += to.string() + ": " + wb->GetLastSaveError() + "\n";
    for (const std::string& lost : wb->GetLoadLosses()) error += from.string() + " read without: " + lost + "\n";
    for (const std::string& lost : wb->GetSaveLosses()) error += to.string() + " saved without: " + lost + "\n";
}

// openpyxl's kinds saved by us as .xls and .xlsx, LibreOffice's line chart as .xls, all converted
// to .ods by one LibreOffice start.
class ChartKindsOutside : public SavedOnce<KindFiles> {
protected:
    static const Saved& Prepared() {
        if (Files) return *Files;
        Files = std::make_unique<Saved>();
        Saved& f = *Files;
        const auto source = Dir->path() / "source.xlsx";
        f.Xls = Dir->path() / "kinds.xls";
        f.LineXls = Dir->path() / "line.xls";
        f.Xlsx = Dir->path() / "kinds_ours.xlsx";
        f.OdsDir = Dir->path() / "ods";
        if (const auto made = qmtest::RunPython(kMakeScript, {source.string()}); !made.ok()) {
            f.Error = made.describe();
            return f;
        }
        Resave(source, f.Xls, xlsFormatBIFF8, f.Error);
        Resave(source, f.Xlsx, xlsFormatXLSX, f.Error);
        Resave(qmtest::DataFile("charts/lo_line.xlsx"), f.LineXls, xlsFormatBIFF8, f.Error);
        if (f.Error.empty())
            f.Error = qmtest::ConvertWithLibreOffice({f.Xls, f.LineXls, f.Xlsx}, "ods", f.OdsDir).describe();
        return f;
    }

    // What script prints of the .ods LibreOffice made of file.
    static std::vector<std::string> Seen(const std::filesystem::path& file, const std::string& script) {
        const auto ods = qmtest::Converted(file, Files->OdsDir, "ods");
        EXPECT_TRUE(std::filesystem::exists(ods)) << Files->Error;
        const auto py = qmtest::RunPython(script, {ods.string()});
        EXPECT_TRUE(py.ok()) << py.describe();
        return qmtest::Lines(py.output);
    }
};

TEST_F(ChartKindsOutside, LibreOfficeReadsEachKindOfOurXlsCharts) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    const Saved& saved = Prepared();
    ASSERT_TRUE(std::filesystem::exists(saved.Xls) && std::filesystem::exists(saved.LineXls)) << saved.Error;
    EXPECT_EQ(Seen(saved.Xls, kOdsScript), (std::vector<std::string>{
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
    EXPECT_EQ(Seen(saved.LineXls, kOdsScript), std::vector<std::string>{"数据 chart:line 3"});
}

// The charts' grid lines and areas are left to the program (openpyxl gives them no colour of their
// own): LibreOffice draws them from the package's theme, as it does for the source.
TEST_F(ChartKindsOutside, LibreOfficeDrawsTheAutomaticLookOfOurXlsxCharts) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    const Saved& saved = Prepared();
    ASSERT_TRUE(std::filesystem::exists(saved.Xlsx)) << saved.Error;
    EXPECT_EQ(Seen(saved.Xlsx, kOdsLookScript), (std::vector<std::string>{
                                                    "柱形 chart:bar y filled",
                                                    "柱形 chart:bar y filled",
                                                    "柱形 chart:bar y filled",
                                                    "柱形 chart:bar y filled",
                                                    "折线 chart:line y filled",
                                                    "折线 chart:line y filled",
                                                    "折线 chart:line y filled",
                                                    "面积 chart:area y filled",
                                                    "面积 chart:area y filled",
                                                    "面积 chart:area y filled",
                                                    "饼图 chart:circle - filled",
                                                    "饼图 chart:ring - filled",
                                                    "饼图 chart:circle - filled",
                                                    "其他 chart:scatter xy filled",
                                                    "其他 chart:bubble xy filled",
                                                    "其他 chart:radar y filled",
                                                    "其他 chart:filled-radar y filled",
                                                    "其他 chart:stock y filled",
                                                }));
}

} // namespace
