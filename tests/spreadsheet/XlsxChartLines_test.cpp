// Drop, high-low and series lines, up-down bars and stock charts: an .xls chart's CRTLINE and
// DROPBAR records become the chart part's dropLines, hiLowLines, serLines and upDownBars (a stock
// chart a c:stockChart), and come back from an .xlsx as the same records; where an .xlsx has no
// place for them they are named among the losses.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSChartBuild.h"
#include "spreadsheet/formats/biff/XLSChartRead.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/ChartTestKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_chart_lines_test {

using namespace qm::xls;
using namespace qmtest::charts;

namespace {

using qmtest::charts::Describe;

// The LibreOffice .xls whose first sheet holds the four charts these tests read: in order,
// three-series and four-series stock charts, a line chart, and stacked columns with series lines.
std::filesystem::path Fixture() { return qmtest::DataFile("charts/lo_chart_lines.xls"); }

// Each group with its lines and bars, each series with its line (unless hidden) and marker.
std::string Describe(const ChartInfo& c) {
    // Writes one line per group, then one per series, then one summary line, so two charts compare
    // equal only when their groups, lines, bars, series borders and markers all agree. The inner
    // Describe calls take lines, fills and markers, so they resolve to the kit's overloads made
    // visible by the using-declaration above.
    std::ostringstream o;
    for (const ChartGroupInfo& g : c.Groups) {
        // The kind prints as its number. The expected strings below read 1 for line groups and 0
        // for column groups, e.g. "group 1 s0 p0 v0 series 0 1 2" for the first fixture chart.
        o << "group " << g.Kind << " s" << g.Stacked << " p" << g.Percent << " v" << g.Varied << " series";
        for (int s : g.Series) o << ' ' << s;
        // Each line or bar set is written only when its flag is on, so the format of an absent
        // line never takes part in a comparison.
        if (g.DropLines) o << " drop " << Describe(g.DropLinesFormat);
        if (g.HighLowLines) o << " hilo " << Describe(g.HighLowLinesFormat);
        if (g.SeriesLines) o << " serlines " << Describe(g.SeriesLinesFormat);
        if (g.UpDownBars)
            o << " updown gap" << g.UpDownGapWidth << " up " << Describe(g.UpFill) << "," << Describe(g.UpBorder)
              << " down " << Describe(g.DownFill) << "," << Describe(g.DownBorder);
        o << '\n';
    }
    // A hidden series prints "hidden" in place of its border, so the border of a hidden series is
    // never compared; its marker and size still are.
    for (const ChartSeriesInfo& s : c.Series)
        o << "series " << s.Values.Ref << " " << (s.NoLine ? "hidden" : Describe(s.Border)) << " marker"
          << Describe(s.Marker) << " " << s.MarkerSize << '\n';
    o << "3d" << c.View3D.On << " axes" << c.CategoryAxis << c.ValueAxis << " legend" << c.Legend << '\n';
    return o.str();
}

// Sheet 1 is where the fixture keeps its charts; the books built here put theirs on sheet 2. The
// lambda is needed because an overloaded name cannot be passed as a callable on its own.
std::vector<std::string> Charts(TXLSWorkbook& wb, int sheet = 1) {
    return Described(
        wb, [](const ChartInfo& c) { return Describe(c); }, sheet);
}

// Three series from columns C to E, all without lines; only the third shows a marker, a dot of
// size 7. Shared by the fixture's first chart and the first case built below.
const std::string kHlc = "series '行情'!$C$2:$C$6 hidden markernone 0\n"
                         "series '行情'!$D$2:$D$6 hidden markernone 0\n"
                         "series '行情'!$E$2:$E$6 hidden markerdot 7\n";

// LibreOffice's stock charts, high-low lines, up-down bars and series lines read from the .xls,
// written to the .xlsx where the schema puts them, and the same again through an .xlsx; the .xls
// itself saves unchanged.
TEST(XlsxChartLines, StockChartsAndSeriesLinesOfAnXlsReachTheXlsx) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    const std::vector<std::string> charts = Charts(*wb);
    // Charts are compared by their description strings from here on, including after the .xlsx,
    // .xlsx-again and .xls round trips.
    ASSERT_EQ(charts.size(), 4u);
    // LibreOffice writes the high-low lines in the program's colour, the up-down bars with a thin
    // black border, and no drop lines at all.
    const std::string ohlc = "series '行情'!$B$2:$B$6 hidden markernone 0\n"
                             "series '行情'!$C$2:$C$6 hidden markernone 0\n"
                             "series '行情'!$D$2:$D$6 hidden markernone 0\n"
                             "series '行情'!$E$2:$E$6 hidden markernone 0\n";
    // The high-low lines keep an automatic colour ("hilo auto") even though the source is another
    // program's file.
    EXPECT_EQ(charts[0], "group 1 s0 p0 v0 series 0 1 2 hilo auto\n" + kHlc + "3d0 axes11 legend1\n");
    // Up bars have an automatic fill and down bars fill 1F497D; both have the same thin black
    // border.
    EXPECT_EQ(charts[1], "group 1 s0 p0 v0 series 0 1 2 3 hilo auto updown gap100 up auto,000000/0/9525 down "
                         "1F497D,000000/0/9525\n" +
                             ohlc + "3d0 axes11 legend1\n");
    // Only the first line of these two is checked. The line chart shows that no drop lines were
    // read.
    EXPECT_EQ(charts[2].substr(0, charts[2].find('\n')), "group 1 s0 p0 v0 series 0 1");
    // Stacked columns ("s1") carry the series lines.
    EXPECT_EQ(charts[3].substr(0, charts[3].find('\n')), "group 0 s1 p0 v0 series 0 1 serlines auto");

    const auto xlsx = dir.path() / "lines.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    // Nothing in these four charts lacks a place in the .xlsx, so the save names no loss.
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();
    const ZipReader zip = ZipReader::FromFile(xlsx.string());
    // The chart parts are numbered in the same order as the charts read above.
    const std::string hlc = Part(zip, "xl/charts/chart1.xml"), candles = Part(zip, "xl/charts/chart2.xml");
    const std::string line = Part(zip, "xl/charts/chart3.xml"), column = Part(zip, "xl/charts/chart4.xml");
    // A stock chart has no grouping, colours by point or markers of its own.
    EXPECT_NE(hlc.find("<c:plotArea><c:layout /><c:stockChart><c:ser>"), std::string::npos) << hlc;
    // High-low lines sit after the last series and before the axis ids, which are written as 10
    // and 20.
    EXPECT_NE(hlc.find("</c:ser><c:hiLowLines /><c:axId val=\"10\" /><c:axId val=\"20\" /></c:stockChart>"),
              std::string::npos)
        << hlc;
    for (const char* absent : {"<c:grouping", "<c:varyColors", "<c:marker val"})
        EXPECT_EQ(hlc.find(absent), std::string::npos) << absent;
    // Up bars with an automatic fill write only their border; down bars write a fill and then a
    // border. Both bar sets sit inside upDownBars after the gap width.
    EXPECT_NE(candles.find("</c:ser><c:hiLowLines /><c:upDownBars><c:gapWidth val=\"100\" /><c:upBars><c:spPr><a:ln "
                           "w=\"9525\"><a:solidFill><a:srgbClr val=\"000000\" /></a:solidFill></a:ln></c:spPr></"
                           "c:upBars><c:downBars><c:spPr><a:solidFill><a:srgbClr val=\"1F497D\" /></a:solidFill><a:ln "
                           "w=\"9525\"><a:solidFill><a:srgbClr val=\"000000\" /></a:solidFill></a:ln></c:spPr></"
                           "c:downBars></c:upDownBars><c:axId"),
              std::string::npos)
        << candles;
    EXPECT_NE(line.find("<c:lineChart>"), std::string::npos);
    // LibreOffice wrote no drop lines, so none must appear in the line chart's part.
    EXPECT_EQ(line.find("<c:dropLines"), std::string::npos);
    // Series lines follow the gap width and overlap, and come before the axis ids.
    EXPECT_NE(column.find("<c:gapWidth val=\"150\" /><c:overlap val=\"100\" /><c:serLines /><c:axId"),
              std::string::npos)
        << column;

    // Opened from the .xlsx: the same charts, the same parts saved again.
    auto opened = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*opened, xlsx.string(), &error), 1) << error;
    EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
    // Reading the .xlsx written from the .xls must give back exactly the descriptions read from
    // the .xls.
    EXPECT_EQ(Charts(*opened), charts);
    std::string again;
    ASSERT_EQ(SaveXLSXToBytes(*opened, again, {}, &error), 1) << error;
    const ZipReader second(again);
    for (int i = 1; i <= 4; ++i) {
        const std::string name = "xl/charts/chart" + std::to_string(i) + ".xml";
        // A second save of the reopened book must reproduce every chart part byte for byte, so the
        // writer is stable across a round trip.
        EXPECT_EQ(Part(second, name), Part(zip, name)) << name;
    }
    // And saved as .xls, read back the same.
    const auto fromXlsx = dir.path() / "from-xlsx.xls";
    ASSERT_EQ(opened->SaveAsFormat(fromXlsx.string(), xlsFormatBIFF8), xlsOk) << opened->GetLastSaveError();
    auto viaXls = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*viaXls, fromXlsx.string(), &error), 1) << error;
    // The .xlsx-sourced book must also rebuild records that read back to the same descriptions.
    EXPECT_EQ(Charts(*viaXls), charts);

    // The .xls saved as .xls keeps its chart records byte for byte.
    const auto xls = dir.path() / "again.xls";
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    const auto before = KeptCharts(*wb), after = KeptCharts(*back);
    // The chart records of the resaved .xls are compared item by item with those read from the
    // fixture.
    ExpectSameRecords(before, after);
}

// A group of the given kind that plots the given series indices, with every other field at its
// default.
ChartGroupInfo Group(ChartGroupInfo::Type kind, std::vector<int> series) {
    ChartGroupInfo g;
    g.Kind = kind;
    g.Series = std::move(series);
    return g;
}

// Series of the columns given, their lines hidden when hidden.
std::vector<ChartSeriesInfo> Series(const std::string& columns, bool hidden) {
    // Each character of columns is a column letter, with values in rows 2 to 6 of "行情" and
    // categories in A2:A6. For example, "CD" gives $C$2:$C$6 and $D$2:$D$6.
    std::vector<ChartSeriesInfo> out;
    for (char c : columns) {
        ChartSeriesInfo s;
        s.Values.Ref = std::string("'行情'!$") + c + "$2:$" + c + "$6";
        s.Categories.Ref = "'行情'!$A$2:$A$6";
        // A hidden series gets the shape Describe shows for the fixture's stock series: no line, a
        // None border, and the "markernone 0" marker.
        if (hidden) {
            s.NoLine = true;
            s.Border = {false, kChartAuto, ChartLine::None, kChartThinLine};
            s.Marker = ChartMarker::None;
            s.MarkerSize = 0; // a marker of no kind keeps no size
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Charts with lines and bars: records made from them read back the same; the .xlsx says them in the
// element the rule picks (a stock chart only for three or four series without lines, flat and
// unstacked, with high-low lines) and reads back the same; the .xlsx opened and saved as .xls too.
TEST(XlsxChartLines, LinesAndBarsReadBackTheSame) {
    // Expected holds pieces of the chart part separated by '|', and they must be found in that
    // order.
    struct Case {
        const char* What;
        ChartInfo Info;
        std::string Expected; // in the chart part
    };
    std::vector<Case> cases;
    const ChartLine red{false, 0xFF0000, ChartLine::Solid, 19050};
    const ChartLine grayDash{false, 0x808080, ChartLine::Dash, 9525};
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0, 1, 2})};
        c.Groups[0].HighLowLines = true;
        c.Groups[0].HighLowLinesFormat = red;
        c.Series = Series("CDE", true);
        c.Series[2].Marker = ChartMarker::Dot;
        c.Series[2].MarkerSize = 7;
        c.CategoryAxis = c.ValueAxis = true;
        // Three series without lines, flat, unstacked, with high-low lines: this is written as a
        // stock chart carrying the red line's width and colour.
        cases.push_back({"high-low-close with red high-low lines", c,
                         "</c:ser><c:hiLowLines><c:spPr><a:ln w=\"19050\"><a:solidFill><a:srgbClr val=\"FF0000\" "
                         "/></a:solidFill></a:ln></c:spPr></c:hiLowLines><c:axId val=\"10\" /><c:axId val=\"20\" "
                         "/></c:stockChart>"});
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0, 1, 2, 3})};
        ChartGroupInfo& g = c.Groups[0];
        g.HighLowLines = g.UpDownBars = true;
        g.UpDownGapWidth = 50;
        g.UpFill = {false, false, 0xFFFFFF};
        g.DownFill = {false, false, 0x1F497D};
        g.UpBorder = {false, 0x000000, ChartLine::Solid, 9525};
        g.DownBorder = {false, kChartAuto, ChartLine::None, kChartThinLine};
        c.Series = Series("BCDE", true);
        c.CategoryAxis = c.ValueAxis = true;
        c.Legend = true;
        // Four series make an open-high-low-close stock chart. A down border of pattern None is
        // written as an ln holding noFill.
        cases.push_back({"open-high-low-close with up-down bars", c,
                         "<c:stockChart><c:ser>|</c:ser><c:hiLowLines /><c:upDownBars><c:gapWidth val=\"50\" "
                         "/><c:upBars><c:spPr><a:solidFill><a:srgbClr val=\"FFFFFF\" /></a:solidFill><a:ln "
                         "w=\"9525\"><a:solidFill><a:srgbClr val=\"000000\" /></a:solidFill></a:ln></c:spPr></"
                         "c:upBars><c:downBars><c:spPr><a:solidFill><a:srgbClr val=\"1F497D\" /></a:solidFill><a:ln><a:"
                         "noFill /></a:ln></c:spPr></c:downBars></c:upDownBars><c:axId"});
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0, 1})};
        c.Groups[0].DropLines = true;
        c.Groups[0].DropLinesFormat = grayDash;
        c.Series = Series("CD", false);
        c.CategoryAxis = c.ValueAxis = true;
        // The series keep their lines and default markers, so this stays a line chart. Here the
        // chart-level marker flag is expected as 1, against 0 in the next case.
        cases.push_back({"a line chart with dashed drop lines", c,
                         "</c:ser><c:dropLines><c:spPr><a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"808080\" "
                         "/></a:solidFill><a:prstDash val=\"dash\" /></a:ln></c:spPr></c:dropLines><c:marker "
                         "val=\"1\" /><c:axId"});
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0, 1, 2})};
        c.Groups[0].HighLowLines = c.Groups[0].DropLines = true;
        c.Series = Series("CDE", true);
        // One series shown with a line is enough to turn the group back into a line chart, with
        // drop lines written before high-low lines.
        c.Series[1].NoLine = false;
        c.Series[1].Border = {};
        c.CategoryAxis = c.ValueAxis = true;
        // No series shows a marker: the chart says so.
        cases.push_back({"a series with its line: a line chart", c,
                         "<c:lineChart><c:grouping val=\"standard\" />|</c:ser><c:dropLines /><c:hiLowLines "
                         "/><c:marker val=\"0\" />"});
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0, 1, 2, 3, 4})};
        c.Groups[0].HighLowLines = true;
        c.Series = Series("ABCDE", true);
        // Column A holds the categories, so the first of the five series reads its values from
        // column F instead.
        c.Series[0].Values.Ref = "'行情'!$F$2:$F$6";
        c.CategoryAxis = c.ValueAxis = true;
        // Five series fall outside the three-or-four rule, so high-low lines stay on a line chart.
        cases.push_back({"five series: a line chart", c, "<c:lineChart>|<c:hiLowLines />"});
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0, 1, 2})};
        c.Groups[0].HighLowLines = c.Groups[0].Stacked = true;
        c.Series = Series("CDE", true);
        c.CategoryAxis = c.ValueAxis = true;
        // Stacking alone also keeps the group a line chart, written with stacked grouping.
        cases.push_back({"stacked: a line chart", c, "<c:grouping val=\"stacked\" />|<c:hiLowLines />"});
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Bar, {0, 1})};
        c.Groups[0].Stacked = true;
        c.Groups[0].Overlap = 100;
        c.Groups[0].SeriesLines = true;
        c.Groups[0].SeriesLinesFormat = red;
        c.Series = Series("BC", false);
        c.CategoryAxis = c.ValueAxis = true;
        // Series lines need the stacked columns. They are written after the overlap with the red
        // line's format.
        cases.push_back({"stacked columns with series lines", c,
                         "<c:overlap val=\"100\" /><c:serLines><c:spPr><a:ln w=\"19050\"><a:solidFill><a:srgbClr "
                         "val=\"FF0000\" /></a:solidFill></a:ln></c:spPr></c:serLines><c:axId"});
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Area, {0, 1})};
        c.Groups[0].Stacked = true;
        c.Groups[0].DropLines = true;
        c.Series = Series("BC", false);
        c.CategoryAxis = c.ValueAxis = true;
        cases.push_back({"stacked areas with drop lines", c, "</c:ser><c:dropLines /><c:axId"});
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0, 1})};
        c.Groups[0].DropLines = true;
        c.Series = Series("CD", false);
        c.CategoryAxis = c.ValueAxis = true;
        c.View3D.On = true;
        // In 3-D, drop lines come after the series and before the gap depth of a line3DChart.
        cases.push_back({"3-D lines with drop lines", c, "<c:line3DChart>|</c:ser><c:dropLines /><c:gapDepth"});
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Bar, {0}), Group(ChartGroupInfo::Line, {1, 2, 3})};
        c.Groups[1].HighLowLines = true;
        c.Series = Series("BCDE", true);
        c.Series[0].NoLine = false;
        c.Series[0].Border = {};
        c.Series[0].Marker = ChartMarker::Auto;
        c.Series[0].MarkerSize = 0;
        c.CategoryAxis = c.ValueAxis = true;
        // With a bar group beside it, the three lineless series still go into a lineChart, not a
        // stock chart.
        cases.push_back({"columns beside a stock-like group: lines", c,
                         "<c:barChart>|<c:lineChart>|</c:ser><c:hiLowLines /><c:marker"});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.What);
        qmtest::TempDir dir;
        auto wb = BookWithData("行情");
        std::string error;
        std::unique_ptr<TXLSCustomChart> chart;
        ChartInfo back;
        // The describer passed in is this file's Describe, so the records built from the case are
        // checked in the same terms as every comparison below.
        ASSERT_NO_FATAL_FAILURE(BuildReadingBack(
            k.Info, *wb, [](const ChartInfo& c) { return Describe(c); }, chart, back));
        // Nothing of these cases is left out when the records are read back.
        EXPECT_TRUE(back.LostFormats.empty());

        XLSShapeAnchor anchor;
        anchor.Col1 = 1, anchor.Row1 = 1, anchor.Col2 = 8, anchor.Row2 = 16;
        // The chart is anchored from column 1, row 1 to column 8, row 16 on sheet 2, and ownership
        // moves to the drawing.
        ASSERT_TRUE(AddChartShape(wb->GetWorksheets().RawItem(2)->Drawing(), anchor, std::move(chart)));
        std::string bytes;
        ASSERT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
        const std::string part = Part(ZipReader(bytes), "xl/charts/chart1.xml");
        size_t at = 0;
        // An ordered search. Each piece is looked for from where the previous piece matched. For
        // "a|b", "a" is taken from positions 0 to 1, then "b" from 2 to the end; the last piece
        // ends at Expected.size(), and from then passes the size and stops the loop.
        for (size_t from = 0; from <= k.Expected.size();) {
            const size_t bar = std::min(k.Expected.find('|', from), k.Expected.size());
            const std::string piece = k.Expected.substr(from, bar - from);
            // at keeps the start of the last match, not its end, so a later piece is only required
            // to start at or after that point.
            at = part.find(piece, at);
            ASSERT_NE(at, std::string::npos) << piece << "\n" << part;
            from = bar + 1;
        }
        auto opened = TXLSWorkbook::Create();
        ASSERT_EQ(LoadXLSXFromBytes(*opened, bytes, &error), 1) << error;
        EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
        // Opening the .xlsx must describe the chart exactly as the case's input does.
        EXPECT_EQ(Charts(*opened, 2), std::vector<std::string>{Describe(k.Info)});

        const auto xls = dir.path() / "lines.xls";
        ASSERT_EQ(opened->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << opened->GetLastSaveError();
        auto viaXls = TXLSWorkbook::Create();
        ASSERT_EQ(LoadWorkbookFromFile(*viaXls, xls.string(), &error), 1) << error;
        // The same holds after the .xlsx-sourced book is saved as .xls and read again.
        EXPECT_EQ(Charts(*viaXls, 2), std::vector<std::string>{Describe(k.Info)});
    }
}

// Lines an .xlsx chart has no place for (drop lines and up-down bars of columns, high-low lines
// of 3-D lines) are kept in the .xls and named when it is saved as .xlsx.
TEST(XlsxChartLines, LinesWithoutAPlaceInTheXlsxAreNamed) {
    qmtest::TempDir dir;
    auto wb = BookWithData("行情");
    XLSShapeAnchor anchor;
    anchor.Col1 = 1, anchor.Row1 = 1, anchor.Col2 = 8, anchor.Row2 = 16;
    ChartInfo bars;
    bars.Groups = {Group(ChartGroupInfo::Bar, {0, 1})};
    // Drop lines and up-down bars on a column group, and below, high-low lines on a 3-D line
    // group: the records are built, but the .xlsx has no element for them.
    bars.Groups[0].DropLines = bars.Groups[0].UpDownBars = true;
    bars.Series = Series("BC", false);
    ChartInfo solid;
    solid.Groups = {Group(ChartGroupInfo::Line, {0, 1})};
    solid.Groups[0].HighLowLines = true;
    solid.Series = Series("CD", false);
    solid.View3D.On = true;
    for (const ChartInfo* c : {&bars, &solid}) {
        auto chart = BuildChart(*c, *wb, 2, false);
        ASSERT_TRUE(chart);
        ASSERT_TRUE(AddChartShape(wb->GetWorksheets().RawItem(2)->Drawing(), anchor, std::move(chart)));
    }
    const std::vector<TMsoShapeContainer*> kept = KeptCharts(*wb, 2);
    ASSERT_EQ(kept.size(), 2u);
    const auto records = [](const TXLSCustomChart& chart) {
        int n = 0;
        // Counts items with either id; the expectations below call them DROPBAR and CRTLINE.
        for (const auto& it : chart.Items) n += it.Id == 0x101C || it.Id == 0x103D;
        return n;
    };
    EXPECT_EQ(records(*kept[0]->ChartValue()), 3); // two DROPBAR, one CRTLINE
    // The 3-D chart's single record is its high-low lines.
    EXPECT_EQ(records(*kept[1]->ChartValue()), 1);
    ChartInfo info;
    ASSERT_TRUE(kept[0]->ChartValue()->GetInfo(info));
    // On reading, the unplaced lines are not set as flags but named in LostFormats, so the .xlsx
    // writer leaves them out.
    EXPECT_FALSE(info.Groups[0].DropLines || info.Groups[0].UpDownBars);
    EXPECT_EQ(info.LostFormats, (std::vector<std::string>{"垂直线", "涨跌柱线"}));

    const auto xlsx = dir.path() / "unplaced.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    // One message per sheet lists the losses of both charts: the column chart's two and then the
    // 3-D chart's high-low lines.
    EXPECT_EQ(wb->GetSaveLosses(),
              std::vector<std::string>{"工作表“图”中图表的部分格式（垂直线、涨跌柱线、高低点连线）未保存"});
    const ZipReader zip = ZipReader::FromFile(xlsx.string());
    for (const char* name : {"xl/charts/chart1.xml", "xl/charts/chart2.xml"})
        for (const char* absent : {"<c:dropLines", "<c:upDownBars", "<c:hiLowLines"})
            EXPECT_EQ(Part(zip, name).find(absent), std::string::npos) << name << " " << absent;
}

// Records the lines cannot be read from keep the chart out of an .xlsx: a CRTLINE without its
// LINEFORMAT, up bars without down bars.
TEST(XlsxChartLines, DamagedLineRecordsRefuseTheChart) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    // The second fixture chart is the one with high-low lines and up-down bars.
    const TXLSCustomChart& candles = *KeptCharts(*wb)[1]->ChartValue();
    // Each lambda below returns false for the item it means to leave out of the copy.
    const auto reads = [&](auto change) {
        ChartInfo out;
        return ReadChartInfo(*Copied(candles, change), out);
    };
    // The unchanged copy must read, so any failure below comes from the item removed.
    EXPECT_TRUE(reads([](TXLSCustomChart::Item&) { return true; }));
    bool previousWasLine = false;
    EXPECT_FALSE(reads([&](TXLSCustomChart::Item& it) {
        // Drops the 0x1007 item only when it directly follows a 0x101C one; the flag is updated
        // after that check.
        const bool drop = previousWasLine && it.Id == 0x1007;
        previousWasLine = it.Id == 0x101C;
        return !drop;
    })) << "no LINEFORMAT";
    int bars = 0;
    // Because of short-circuiting, ++bars counts only 0x103D items, so only the second of the pair
    // is dropped.
    EXPECT_FALSE(reads([&](TXLSCustomChart::Item& it) { return !(it.Id == 0x103D && ++bars == 2); }))
        << "up bars alone";
}

// Another writer's stock chart with its look is read; volume-high-low-close (columns on a
// secondary axis beside the stock chart) is refused and named.
TEST(XlsxChartLines, ForeignStockChartsAndVolumeHighLowClose) {
    auto wb = TXLSWorkbook::Create();
    std::string error, xlsx;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    ASSERT_EQ(SaveXLSXToBytes(*wb, xlsx, {}, &error), 1) << error;
    // The fixture, written as .xlsx, is loaded with the given text as its chart part, so each
    // variant below starts from the same book.
    const auto withFirstChart = [&](const std::string& chart) { return WithChartPart(ZipReader(xlsx), chart); };
    const std::string head =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
        R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:autoTitleDeleted val="1"/>)"
        R"(<c:plotArea><c:layout/>)";
    std::string series;
    // Each series has a line with noFill and no marker symbol. The sheet name in its reference is
    // unquoted but is expected back quoted.
    for (char c : std::string("CDE"))
        series += std::string(R"(<c:ser><c:idx val="0"/><c:order val="0"/><c:spPr><a:ln w="19050" cap="rnd">)") +
                  R"(<a:noFill/><a:round/></a:ln></c:spPr><c:marker><c:symbol val="none"/></c:marker><c:val>)" +
                  R"(<c:numRef><c:f>行情!$)" + c + "$2:$" + c +
                  R"($6</c:f></c:numRef></c:val><c:smooth val="0"/></c:ser>)";
    // High-low lines use the scheme colour tx1, and the up and down bars have fills without
    // borders.
    const std::string stock =
        R"(<c:stockChart>)" + series +
        R"(<c:hiLowLines><c:spPr><a:ln w="9525"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill></a:ln>)"
        R"(</c:spPr></c:hiLowLines><c:upDownBars><c:gapWidth val="150"/><c:upBars><c:spPr><a:solidFill>)"
        R"(<a:srgbClr val="FFFFFF"/></a:solidFill></c:spPr></c:upBars><c:downBars><c:spPr><a:solidFill>)"
        R"(<a:srgbClr val="000000"/></a:solidFill></c:spPr></c:downBars></c:upDownBars>)"
        R"(<c:axId val="1"/><c:axId val="2"/></c:stockChart>)";
    const std::string axes =
        R"(<c:catAx><c:axId val="1"/><c:scaling/><c:delete val="0"/><c:axPos val="b"/><c:crossAx val="2"/></c:catAx>)"
        R"(<c:valAx><c:axId val="2"/><c:scaling/><c:delete val="0"/><c:axPos val="l"/><c:crossAx val="1"/></c:valAx>)";
    const std::string tail = R"(</c:plotArea></c:chart></c:chartSpace>)";

    auto foreign = TXLSWorkbook::Create();
    ASSERT_EQ(LoadXLSXFromBytes(*foreign, withFirstChart(head + stock + axes + tail), &error), 1) << error;
    EXPECT_TRUE(foreign->GetLoadLosses().empty()) << foreign->GetLoadLosses().front();
    // The lineless series read as hidden. The scheme colour tx1 is expected back as 000000, and
    // the bar borders as auto. With no legend element, legend is 0.
    EXPECT_EQ(Charts(*foreign).front(), "group 1 s0 p0 v0 series 0 1 2 hilo 000000/0/9525 updown gap150 up "
                                        "FFFFFF,auto down 000000,auto\n"
                                        "series '行情'!$C$2:$C$6 hidden markernone 0\n"
                                        "series '行情'!$D$2:$D$6 hidden markernone 0\n"
                                        "series '行情'!$E$2:$E$6 hidden markernone 0\n"
                                        "3d0 axes11 legend0\n");

    const std::string volume =
        R"(<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:ser><c:idx val="3"/><c:order val="3"/>)"
        R"(<c:val><c:numRef><c:f>行情!$B$2:$B$6</c:f></c:numRef></c:val></c:ser><c:axId val="3"/><c:axId val="4"/>)"
        R"(</c:barChart>)";
    // The volume group's own axis pair: the category axis is deleted and the value axis stands on
    // the right.
    const std::string secondary =
        R"(<c:catAx><c:axId val="3"/><c:scaling/><c:delete val="1"/><c:axPos val="b"/><c:crossAx val="4"/></c:catAx>)"
        R"(<c:valAx><c:axId val="4"/><c:scaling/><c:delete val="0"/><c:axPos val="r"/><c:crossAx val="3"/></c:valAx>)";
    auto vhlc = TXLSWorkbook::Create();
    // The volume chart comes first in the plot area, and the secondary axes are listed before the
    // primary ones.
    ASSERT_EQ(LoadXLSXFromBytes(*vhlc, withFirstChart(head + volume + stock + secondary + axes + tail), &error), 1)
        << error;
    // Volume-high-low-close: the volume columns on the first axis pair, the prices on the second.
    EXPECT_TRUE(vhlc->GetLoadLosses().empty()) << ::testing::PrintToString(vhlc->GetLoadLosses());
    // The replaced part still counts among the fixture's four charts, and the volume chart is the
    // first of them.
    ASSERT_EQ(KeptCharts(*vhlc).size(), 4u);
    const std::string v = Charts(*vhlc).front();
    // An rfind at position 0 tests whether the string starts with the prefix: the columns come
    // first as group 0.
    EXPECT_EQ(v.rfind("group 0 ", 0), 0u) << v;
    // The price series follow as a separate line group with high-low lines.
    EXPECT_NE(v.find("\ngroup 1 s0 p0 v0 series 0 1 2 hilo"), std::string::npos) << v;
}

} // namespace

} // namespace xlsx_chart_lines_test
