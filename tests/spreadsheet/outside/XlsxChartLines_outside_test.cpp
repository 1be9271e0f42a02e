// Stock charts, drop lines, series lines and up-down bars in other programs' hands: the .xls
// fixture (with a line chart with drop lines added, which LibreOffice cannot write) saved by us as
// .xlsx is read by openpyxl and LibreOffice; openpyxl's .xlsx opened by us and saved as .xls shows
// LibreOffice its stock charts and series lines, and keeps for us the lines LibreOffice drops.
// Every marker kind of openpyxl's line chart through our .xlsx and our .xls.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSChartBuild.h"
#include "spreadsheet/formats/biff/XLSChartRead.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/outside/ChartOutsideKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_chart_lines_outside_test {

using namespace qm::xls;

namespace {

using namespace qmtest::charts;

using qmtest::Reader;

// "<type> <series> [hilo <colour>] [updown <gap> up=<fill> down=<fill>] [drop <colour> <dash>]
// [serlines]" per chart openpyxl finds.
const char* kOpenpyxlScript = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
def line(lines):
    ln = lines.spPr.ln if lines.spPr is not None else None
    if ln is None:
        return "auto"
    colour = ln.solidFill.srgbClr if ln.solidFill is not None else "-"
    return "%s %s" % (colour, ln.prstDash or "solid")
def fill(bar):
    return bar.spPr.solidFill.srgbClr if bar is not None and bar.spPr is not None and bar.spPr.solidFill else "auto"
for ws in wb.worksheets:
    for c in ws._charts:
        out = [c.tagname, str(len(c.series))]
        if getattr(c, "hiLowLines", None) is not None:
            out += ["hilo", line(c.hiLowLines)]
        bars = getattr(c, "upDownBars", None)
        if bars is not None:
            out += ["updown", str(bars.gapWidth), "up=" + fill(bars.upBars), "down=" + fill(bars.downBars)]
        if getattr(c, "dropLines", None) is not None:
            out += ["drop", line(c.dropLines)]
        if getattr(c, "serLines", None) is not None:
            out += ["serlines", line(c.serLines)]
        print(" ".join(out))
)PY";

// "<table> <chart class> [candles] [connected] <value ranges>" per chart object of an .ods.
const std::string kOdsScript = std::string(kOdsPreamble) + R"PY(
for t in root.iter("{%s}table" % ns["table"]):
    for o in t.iter("{%s}object" % ns["draw"]):
        href = o.get("{%s}href" % ns["xlink"]).lstrip("./")
        text = z.read(href + "/content.xml")
        c = ET.fromstring(text)
        line = [t.get("{%s}name" % ns["table"]), next(c.iter(C + "chart")).get(C + "class")]
        if b'chart:japanese-candle-stick="true"' in text:
            line.append("candles")
        if b'chart:connect-bars="true"' in text:
            line.append("connected")
        line += [s.get(C + "values-cell-range-address") or "-" for s in c.iter(C + "series")]
        print(" ".join(line))
)PY";

// The fixture's charts, and a line chart with dashed gray drop lines made as the model makes an
// .xlsx chart's records.
bool AddDropLines(TXLSWorkbook& wb) {
    ChartInfo c;
    ChartGroupInfo g;
    g.Kind = ChartGroupInfo::Line;
    g.Series = {0, 1};
    g.DropLines = true;
    g.DropLinesFormat = {false, 0x808080, ChartLine::Dash, 9525};
    c.Groups = {g};
    for (const char* column : {"C", "D"}) {
        ChartSeriesInfo s;
        s.Values.Ref = std::string("'行情'!$") + column + "$2:$" + column + "$6";
        s.Categories.Ref = "'行情'!$A$2:$A$6";
        c.Series.push_back(s);
    }
    c.CategoryAxis = c.ValueAxis = true;
    XLSShapeAnchor anchor;
    anchor.Col1 = 24, anchor.Row1 = 1, anchor.Col2 = 32, anchor.Row2 = 16;
    return AddChartShape(wb.GetWorksheets().RawItem(1)->Drawing(), anchor, BuildChart(c, wb, 1, false));
}

ChartInfo ChartAt(TXLSWorkbook& wb, size_t index) {
    ChartInfo info;
    size_t n = 0;
    for (const auto& shape : wb.GetWorksheets().RawItem(1)->Drawing().Shapes().All())
        if (shape->HeldAsRecords())
            if (const auto& k = *shape; k.ChartValue() && n++ == index) {
                EXPECT_TRUE(k.ChartValue()->GetInfo(info));
            }
    return info;
}

TEST(XlsxChartLinesOutside, StockChartsAndLinesInOpenpyxlAndLibreOffice) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    std::string error;

    // .xls → .xlsx.
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*wb, (qmtest::DataFile("charts/lo_chart_lines.xls")).string(), &error), 1) << error;
    ASSERT_TRUE(AddDropLines(*wb));
    const auto ours = dir.path() / "ours.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();

    // openpyxl's .xlsx (the fixture script's, before LibreOffice) → model → .xls.
    const auto foreign = dir.path() / "openpyxl.xlsx";
    const auto made = qmtest::RunPython("import sys\nsys.path.insert(0, sys.argv[1])\nimport "
                                        "make_lo_chart_lines\nmake_lo_chart_lines.make(sys.argv[2])\n",
                                        {(qmtest::DataFile("charts")).string(), foreign.string()});
    ASSERT_TRUE(made.ok()) << made.describe();
    auto opened = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*opened, foreign.string(), &error), 1) << error;
    EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
    const auto foreignXls = dir.path() / "openpyxl.xls";
    ASSERT_EQ(opened->SaveAsFormat(foreignXls.string(), xlsFormatBIFF8), xlsOk) << opened->GetLastSaveError();

    const auto py = qmtest::RunPython(kOpenpyxlScript, {ours.string()});
    ASSERT_TRUE(py.ok()) << py.describe();
    EXPECT_EQ(py.output, "stockChart 3 hilo auto\n"
                         "stockChart 4 hilo auto updown 100.0 up=auto down=1F497D\n"
                         "lineChart 2\n"
                         "barChart 2 serlines auto\n"
                         "lineChart 2 drop 808080 dash\n");

    const auto seen = ChartsSeenByLibreOffice({ours, foreignXls}, dir.path() / "ods", kOdsScript);
    // LibreOffice keeps a stock chart's series as low, high, close and lists the charts by their
    // places, row by row.
    const std::string c = "行情.C2:行情.C6", d = "行情.D2:行情.D6", e = "行情.E2:行情.E6", b = "行情.B2:行情.B6";
    const std::string hlc = "行情 chart:stock " + d + " " + c + " " + e + "\n";
    const std::string line = "行情 chart:line " + c + " " + d + "\n";
    const std::string rest = "行情 chart:stock candles " + b + " " + d + " " + c + " " + e +
                             "\n行情 chart:bar connected " + b + " " + c + "\n";
    EXPECT_EQ(seen[0], hlc + line + line + rest) << ours;
    EXPECT_EQ(seen[1], hlc + line + rest) << foreignXls;

    // What LibreOffice does not show of our .xls, we read back: the red high-low lines, the drop
    // lines.
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, foreignXls.string(), &error), 1) << error;
    const ChartInfo highLow = ChartAt(*back, 0), dropped = ChartAt(*back, 2);
    ASSERT_EQ(highLow.Groups.size(), 1u);
    EXPECT_TRUE(highLow.Groups[0].HighLowLines);
    EXPECT_EQ(highLow.Groups[0].HighLowLinesFormat.Color, 0xFF0000u);
    ASSERT_EQ(dropped.Groups.size(), 1u);
    EXPECT_TRUE(dropped.Groups[0].DropLines);
    EXPECT_EQ(dropped.Groups[0].DropLinesFormat.Color, 0x808080u);
    EXPECT_EQ(dropped.Groups[0].DropLinesFormat.Style, ChartLine::Dash);
}

// LibreOffice's line chart gives itself invisible high-low lines and no markers: saved by us as
// .xls it stays a line chart for LibreOffice (high-low lines make a stock chart of an .xls line
// group), and our .xlsx says, as the source did, that it has no markers.
TEST(XlsxChartLinesOutside, LibreOfficeLineChartStaysALineChart) {
    QM_NEED_READERS(Reader::Python, Reader::LibreOffice);
    qmtest::TempDir dir;
    std::string error;
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*wb, (qmtest::DataFile("charts/lo_line.xlsx")).string(), &error), 1) << error;
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << wb->GetLoadLosses().front();
    const auto xls = dir.path() / "ours.xls", xlsx = dir.path() / "ours.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();

    const auto seen = ChartsSeenByLibreOffice({xls, xlsx}, dir.path() / "ods", kOdsScript);
    const std::string line = "数据 chart:line 数据.B2:数据.B6 数据.C2:数据.C6 数据.D2:数据.D6\n";
    EXPECT_EQ(seen[0], line) << xls;
    EXPECT_EQ(seen[1], line) << xlsx;
    const auto markers = qmtest::RunPython(
        "import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).read('xl/charts/chart1.xml').count(b'<c:marker "
        "val=\"0\"'))\n",
        {xlsx.string()});
    ASSERT_TRUE(markers.ok()) << markers.describe();
    EXPECT_EQ(markers.output, "1\n");
}

// Writes argv[1]: a line chart of a series per marker kind the schema names, each series named
// by its kind, sized 7 (the automatic one filled red too); "picture" without a picture last.
const char* kMarkersScript = R"PY(
import sys
from openpyxl import Workbook
from openpyxl.chart import LineChart, Reference, Series
from openpyxl.chart.marker import Marker
from openpyxl.chart.shapes import GraphicalProperties
kinds = ["auto", "none", "square", "diamond", "triangle", "x", "star", "dot", "dash", "circle", "plus", "picture"]
wb = Workbook()
ws = wb.active
ws.title = "数据"
for r in range(1, 6):
    for c in range(1, len(kinds) + 1):
        ws.cell(row=r, column=c, value=r * c)
chart = LineChart()
for i, k in enumerate(kinds):
    s = Series(Reference(ws, min_col=i + 1, min_row=1, max_row=5), title=k)
    s.marker = Marker(symbol=None if k == "none" else k, size=None if k == "none" else 7)
    if k == "auto":
        s.marker.graphicalProperties = GraphicalProperties(solidFill="FF0000")
    chart.series.append(s)
ws.add_chart(chart, "N2")
wb.save(sys.argv[1])
)PY";

// "<name> <symbol> <size> <fill>" per series openpyxl finds.
const char* kMarkersOpenpyxl = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for s in wb["数据"]._charts[0].series:
    m = s.marker
    sp = m.graphicalProperties if m is not None else None
    fill = sp.solidFill.srgbClr if sp is not None and sp.solidFill is not None else "-"
    print(s.tx.v if s.tx.strRef is None else s.tx.strRef.f, m.symbol if m is not None else "-",
          m.size if m is not None else "-", fill)
)PY";

// LibreOffice's symbol of each series of the first chart object, in order.
const std::string kMarkersOds = std::string(kOdsPreamble) + R"PY(
o = next(root.iter("{%s}object" % ns["draw"]))
c = ET.fromstring(z.read(o.get("{%s}href" % ns["xlink"]).lstrip("./") + "/content.xml"))
styles = {s.get("{%s}name" % ns["style"]): s for s in c.iter("{%s}style" % ns["style"])}
for s in c.iter(C + "series"):
    p = styles[s.get(C + "style-name")].find("style:chart-properties", ns)
    print(p.get(C + "symbol-name") or p.get(C + "symbol-type"))
)PY";

// Every marker kind of an .xlsx chart is kept through our .xlsx as openpyxl and LibreOffice see it,
// an automatic one with its own size and colour as well; our .xls shows LibreOffice each kind as the
// .xlsx did, and its save names the automatic marker's size and colour, which an .xls cannot give.
// A picture as marker is named as not read; its size stays with an automatic kind.
TEST(XlsxChartLinesOutside, EveryMarkerKindThroughOurXlsxAndXls) {
    QM_NEED_READERS(Reader::Python, Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto made = dir.path() / "markers.xlsx";
    const auto py = qmtest::RunPython(kMarkersScript, {made.string()});
    ASSERT_TRUE(py.ok()) << py.describe();
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, made.string(), &error), 1) << error;
    EXPECT_EQ(wb->GetLoadLosses(), std::vector<std::string>{"工作表“数据”中图表的部分格式（标记样式）未读入"});
    const auto xlsx = dir.path() / "kept.xlsx", xls = dir.path() / "saved.xls";
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    EXPECT_EQ(wb->GetSaveLosses(), std::vector<std::string>{"工作表“数据”中图表的部分内容（标记格式）未保存"});

    const auto seen = qmtest::RunPython(kMarkersOpenpyxl, {xlsx.string()});
    ASSERT_TRUE(seen.ok()) << seen.describe();
    EXPECT_EQ(seen.output, "auto auto 7.0 FF0000\n"
                           "none None None -\n"
                           "square square 7.0 -\n"
                           "diamond diamond 7.0 -\n"
                           "triangle triangle 7.0 -\n"
                           "x x 7.0 -\n"
                           "star star 7.0 -\n"
                           "dot dot 7.0 -\n"
                           "dash dash 7.0 -\n"
                           "circle circle 7.0 -\n"
                           "plus plus 7.0 -\n"
                           "picture auto 7.0 -\n");

    // LibreOffice's names: a triangle points up, a star is an asterisk, a dot (the .xls's short bar)
    // an arrow right, a dash (its long bar) a horizontal bar. The picture is automatic in ours.
    const std::string kinds = "square\ndiamond\narrow-up\nx\nasterisk\narrow-right\nhorizontal-bar\ncircle\nplus\n";
    const auto lo = ChartsSeenByLibreOffice({made, xlsx, xls}, dir.path() / "ods", kMarkersOds);
    ASSERT_EQ(lo.size(), 3u);
    EXPECT_EQ(lo[0].substr(0, lo[0].rfind('\n', lo[0].size() - 2) + 1), "automatic\nnone\n" + kinds) << made;
    EXPECT_EQ(lo[1], "automatic\nnone\n" + kinds + "automatic\n") << xlsx;
    // An .xls's automatic markers LibreOffice draws as the kind of the series' place.
    EXPECT_EQ(lo[2], "diamond\nnone\n" + kinds + "arrow-up\n") << xls;
}

} // namespace

} // namespace xlsx_chart_lines_outside_test
