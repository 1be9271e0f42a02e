// Charts of an .xlsx read into the workbook: a chart part becomes the chart records an .xls keeps,
// which read back to the same plain values, so that .xlsx → .xlsx and .xlsx → .xls keep the chart;
// what a chart holds that the model cannot is named among the load losses.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSChartBuild.h"
#include "spreadsheet/formats/biff/XLSChartRead.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"
#include "spreadsheet/formats/ooxml/XLSXChartsReader.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/ChartTestKit.h"
#include "tests/spreadsheet/XlsxFeaturesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_charts_in_test {

using namespace qm::xls;
using namespace qmtest::charts;

namespace {

using qmtest::charts::Describe;

// Describes a chart source as one string: a reference gets the prefix "ref=", literal text gets
// "text=" and follows with no separator, and points end with "nums=" or "strs=" according to
// Numbers. For example, Numbers with the points "1.5" and "-2" gives "nums=1.5,-2,". An empty
// source gives "", which is how a series without a name shows in the strings compared below.
std::string Describe(const ChartSource& s) {
    std::string out = s.Ref.empty() ? "" : "ref=" + s.Ref;
    if (!s.Text.empty()) out += "text=" + s.Text;
    if (!s.Points.empty()) {
        // Numbers alone picks the prefix, so a literal that is read back with the other kind of
        // points gives a different string.
        out += s.Numbers ? "nums=" : "strs=";
        // Every point, the last one included, is followed by a comma, so an empty point still
        // leaves its comma and stays counted.
        for (const std::string& p : s.Points) out += p + ",";
    }
    return out;
}

// Puts every field of an axis format in one fixed order. Flags and enumerations print as their
// numbers through std::to_string, so a test can compare a whole axis with one string, such as
// "ticks20", where the two tick kinds are printed with no separator.
std::string Describe(const ChartAxisFormat& a) {
    return "min" + Num(a.Min) + " max" + Num(a.Max) + " major" + Num(a.MajorUnit) + " minor" + Num(a.MinorUnit) +
           " cross" + Num(a.CrossesAt) + " log" + std::to_string(a.Log) + " rev" + std::to_string(a.Reversed) +
           " fmt[" + a.NumberFormat + "] ticks" + std::to_string(a.MajorTick) + std::to_string(a.MinorTick) +
           " labels" + std::to_string(a.Labels) + " minorgrid" + std::to_string(a.MinorGridLines) + " line " +
           Describe(a.Line) + " grid " + Describe(a.GridLines) + " font " + Describe(a.Font) + " skip" +
           std::to_string(a.LabelSkip) + "," + std::to_string(a.MarkSkip) + " between" + std::to_string(a.Between);
}

// Describes one series from its name, values, categories, line and label flags, fill, border and
// marker. The point formats come last, each as "index:fill,border", so "points 1:112233,auto"
// means one point at index 1 with its own fill and an automatic border.
std::string Describe(const ChartSeriesInfo& s) {
    std::string out = "series name[" + Describe(s.Name) + "] val[" + Describe(s.Values) + "] cat[" +
                      Describe(s.Categories) + "] noline" + std::to_string(s.NoLine) + " smooth" +
                      std::to_string(s.Smooth) + " labels" + LabelLetters(s.Labels) + " fmt[" + s.LabelNumberFormat +
                      "] fill " + Describe(s.Fill) + " border " + Describe(s.Border) + " marker" + Describe(s.Marker) +
                      " " + Color(s.MarkerFill) + " " + Color(s.MarkerLine) + " " + std::to_string(s.MarkerSize) +
                      " nofill" + std::to_string(s.MarkerNoFill) + " noline" + std::to_string(s.MarkerNoLine) +
                      " points";
    // Point formats print in the order they are stored, so a reader that reorders them changes the
    // string even when the same points are kept.
    for (const auto& f : s.PointFormats)
        out += " " + std::to_string(f.Index) + ":" + Describe(f.Fill) + "," + Describe(f.Border);
    return out;
}

// What the structure says: types, series and their sources, titles, axes, legend; and the look.
std::string Describe(const ChartInfo& c) {
    // The whole description goes into one stream. Flags are streamed without std::boolalpha, so
    // they print as 1 or 0, and LegendPosition prints as its character, such as 'b'.
    std::ostringstream o;
    for (const ChartGroupInfo& g : c.Groups) {
        // Gap and overlap are printed only for bar groups, and the slice angle and hole size only
        // for pie groups. A value set on a group of another kind is therefore not checked by the
        // comparison.
        o << "group " << g.Kind << " h" << g.Horizontal << " s" << g.Stacked << " p" << g.Percent << " v" << g.Varied;
        if (g.Kind == ChartGroupInfo::Bar) o << " gap" << g.GapWidth << " ov" << g.Overlap;
        if (g.Kind == ChartGroupInfo::Pie) o << " ang" << g.FirstSliceAngle << " hole" << g.HoleSize;
        o << " series";
        // Series indices are printed in group order, so a group that refers to series 0 and 1
        // reads " series 0 1".
        for (int s : g.Series) o << ' ' << s;
        o << '\n';
    }
    // Each series gets a line of its own, in the order of c.Series and not in the order of the
    // groups.
    for (const ChartSeriesInfo& s : c.Series) o << Describe(s) << '\n';
    // The titles, axes, grid lines, legend, axis formats, fonts, areas, the plot rectangle and the
    // title and legend boxes follow, one topic per line, so that a mismatch shows up near the
    // field that differs.
    o << "title[" << c.Title << "|" << c.TitleRef << "] auto" << c.AutoTitle << " axes" << c.CategoryAxis << c.ValueAxis
      << " grid" << c.CategoryGridLines << c.ValueGridLines << " legend" << c.Legend << c.LegendPosition << " cat["
      << c.CategoryAxisTitle << "] val[" << c.ValueAxisTitle << "]\n"
      << "category " << Describe(c.CategoryFormat) << "\nvalue " << Describe(c.ValueFormat) << "\nfonts "
      << Describe(c.TextFont) << " " << Describe(c.TitleFont) << " " << Describe(c.LegendFont) << "\nareas "
      << Describe(c.ChartAreaFill) << " " << Describe(c.ChartAreaBorder) << " " << Describe(c.PlotAreaFill) << " "
      << Describe(c.PlotAreaBorder) << " plot " << Num(c.PlotX) << "," << Num(c.PlotY) << "," << Num(c.PlotW) << ","
      << Num(c.PlotH) << "\nboxes legend " << Describe(c.LegendFill) << " " << Describe(c.LegendBorder) << " title "
      << Describe(c.TitleFill) << " " << Describe(c.TitleBorder) << "\n";
    // The 3-D line is written only when the view is on, and it is always the last line. The 3-D
    // test finds it with rfind("3d"). A chart without a view gives no such line, so a reader that
    // turns a view on by itself changes the description.
    if (const ChartInfo::View3DInfo& v = c.View3D; v.On)
        o << "3d rot" << v.RotX << "," << v.RotY << " persp" << v.Perspective << " right" << v.RightAngleAxes << " auto"
          << v.AutoScale << " h" << v.HeightPercent << " d" << v.DepthPercent << " gap" << v.GapDepth << " clustered"
          << v.Clustered << "\n";
    return o.str();
}

// Builds a group of the given kind that refers to the listed series indices. Every other field
// keeps the default of ChartGroupInfo.
ChartGroupInfo Group(ChartGroupInfo::Type kind, std::vector<int> series) {
    ChartGroupInfo g;
    g.Kind = kind;
    g.Series = std::move(series);
    return g;
}

// A series taking its values from the given range. By default its categories come from A2:A5 and
// its name from B1 of the sheet '数据'. An empty name argument leaves Name.Ref empty, so the name
// describes as "".
ChartSeriesInfo Series(const std::string& values, const std::string& cats = "'数据'!$A$2:$A$5",
                       const std::string& name = "'数据'!$B$1") {
    ChartSeriesInfo s;
    s.Values.Ref = values;
    s.Categories.Ref = cats;
    s.Name.Ref = name;
    return s;
}

// Every chart of the workbook as read back: embedded ones by sheet, then chart sheets.
std::vector<std::string> Charts(const TXLSWorkbook& wb) {
    std::vector<std::string> out;
    // The workbook arrives by const reference, but its sheets are reached through a const_cast.
    // Nothing in this function writes to them.
    const IXLSWorkSheets& sheets = const_cast<TXLSWorkbook&>(wb).GetWorksheets();
    // Sheets are counted from 1 up to GetCount() included, as RawItem expects here.
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        const IXLSWorksheet& s = *sheets.RawItem(i);
        // A chart whose records cannot be read back still adds an entry, "sheet: unread", so the
        // count of charts stays right. The last test checks that no such entry appears.
        auto add = [&](const TXLSCustomChart& chart) {
            ChartInfo info;
            out.push_back(chart.GetInfo(info) ? s.GetName() + ": " + Describe(info) : s.GetName() + ": unread");
        };
        // A sheet's own chart, as on a chart sheet, comes before the charts embedded in its
        // drawing, so two workbooks compare equal only if they hold the same charts in the same
        // order.
        if (s.GetChart()) add(*s.GetChart());
        if (const TMsoDrawing* d = s.GetDrawing())
            for (const auto& shape : d->Shapes().All())
                if (shape->HeldAsRecords() && shape->ChartValue()) add(*shape->ChartValue());
    }
    return out;
}

// The structure and look of a table of charts survive records made from them and read back, and an
// .xlsx saved from those records and opened again.
TEST(XlsxChartsIn, ChartRecordsReadBackToTheSameChart) {
    // Each case pairs a label, printed with every failure, with the chart description that must
    // survive both round trips unchanged.
    std::vector<std::pair<const char*, ChartInfo>> cases;
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Bar, {0, 1})};
        // A negative overlap opens gaps between the bars of a cluster, and the -20 must come back
        // with its sign.
        c.Groups[0].GapWidth = 80;
        c.Groups[0].Overlap = -20;
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5", "'数据'!$A$2:$A$5", "'数据'!$C$1")};
        c.Title = "收支";
        c.CategoryAxisTitle = "月份";
        c.ValueAxisTitle = "金额";
        c.CategoryAxis = c.ValueAxis = true;
        c.ValueGridLines = true;
        c.Legend = true;
        c.LegendPosition = 'b';
        cases.emplace_back("clustered columns with titles", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Bar, {0})};
        // One bar group that is horizontal, stacked and percent at once. An overlap of 100 puts
        // the stacked bars on top of each other.
        c.Groups[0].Horizontal = c.Groups[0].Stacked = c.Groups[0].Percent = true;
        c.Groups[0].Overlap = 100;
        c.Series = {Series("'数据'!$B$2:$B$5")};
        // Clearing the name and then setting Text makes the series name a literal rather than a
        // reference, and it describes as "text=收入（元）".
        c.Series[0].Name = {};
        c.Series[0].Name.Text = "收入（元）";
        c.CategoryAxis = c.ValueAxis = true;
        // The title comes from a cell reference, with no literal Title text.
        c.TitleRef = "'数据'!$A$1";
        c.Legend = true;
        c.LegendPosition = 'c';
        cases.emplace_back("percent bars across, a literal name and a title from a cell", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0}), Group(ChartGroupInfo::Area, {1})};
        c.Groups[1].Stacked = true;
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5")};
        c.Series[0].Smooth = true;
        c.Series[0].NoLine = true;
        // The border is of style None with a thin weight and an automatic colour. Together with
        // NoLine this leaves a smooth series that shows its markers only.
        c.Series[0].Border = {false, kChartAuto, ChartLine::None, kChartThinLine};
        // LabelShows takes letters that name the kinds of label to show. The same letters read
        // back through LabelLetters in Describe.
        c.Series[1].Labels = LabelShows("vs");
        c.CategoryAxis = c.ValueAxis = true;
        c.CategoryGridLines = true;
        c.AutoTitle = true;
        cases.emplace_back("a line over a stacked area, labels, smooth markers only", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Pie, {0})};
        c.Groups[0].Varied = true;
        // Varied colours per slice, with the first slice turned to 90 degrees.
        c.Groups[0].FirstSliceAngle = 90;
        c.Series = {Series("'数据'!$B$2:$B$5")};
        c.Series[0].Labels = LabelShows("pc");
        c.Legend = true;
        cases.emplace_back("a pie with category and percent labels", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Pie, {0})};
        // A pie group with a hole of 40 is the doughnut. It keeps the Pie kind.
        c.Groups[0].HoleSize = 40;
        c.Series = {Series("'数据'!$C$2:$C$5")};
        cases.emplace_back("a doughnut", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Scatter, {0})};
        // The series has no references at all. Its values are numbers and its categories are
        // strings, both given as literal points.
        c.Series = {ChartSeriesInfo{}};
        // "1e+20" checks that a large value keeps its exponent form, and "-2" that it keeps its
        // sign, through the record and the .xlsx.
        c.Series[0].Values.Points = {"1.5", "-2", "1e+20"};
        c.Series[0].Values.Numbers = true;
        c.Series[0].Categories.Points = {"一", "二", "三"};
        c.CategoryAxis = c.ValueAxis = true;
        cases.emplace_back("scatter of literal points", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Bar, {0}), Group(ChartGroupInfo::Line, {1})};
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5")};
        ChartSeriesInfo& bar = c.Series[0];
        bar.Fill = {false, false, 0xC00000};
        bar.Border = {false, 0x112233, ChartLine::Dot, 19050};
        bar.Labels = LabelShows("v");
        bar.LabelNumberFormat = "0.0%";
        // Only points 2 and 3 get formats of their own: one a solid colour, one with its second
        // flag set and an automatic colour. Every other point keeps the series format.
        bar.PointFormats = {{2, {false, false, 0x00B050}, {}}, {3, {false, true, kChartAuto}, {}}};
        ChartSeriesInfo& line = c.Series[1];
        line.Border = {false, 0x0070C0, ChartLine::Dash, 28575};
        line.Marker = ChartMarker::Diamond;
        line.MarkerFill = 0xFFFF00;
        line.MarkerLine = 0x000000;
        line.MarkerSize = 9;
        c.CategoryAxis = c.ValueAxis = true;
        c.ValueGridLines = true;
        c.Title = "格式";
        c.TitleFont = {"宋体", 14, true, false, true, 0x203040};
        c.TextFont = {"Arial", 9, false, true, false, kChartAuto};
        c.Legend = true;
        c.LegendFont = {"黑体", 8, false, false, false, 0x404040};
        ChartAxisFormat& v = c.ValueFormat;
        // The comma operator chains these assignments into one statement, and all five values are
        // set.
        v.Min = 0, v.Max = 20, v.MajorUnit = 5, v.MinorUnit = 1, v.CrossesAt = 2.5;
        v.NumberFormat = "#,##0.00";
        v.MajorTick = ChartAxisFormat::TickCross;
        v.MinorTick = ChartAxisFormat::TickInside;
        v.Labels = ChartAxisFormat::LabelHigh;
        v.MinorGridLines = true;
        v.Line = {false, 0x808080, ChartLine::Solid, 9525};
        v.GridLines = {false, 0xD9D9D9, ChartLine::DashDot, 3175};
        v.Font = {"Calibri", 11, true, false, false, 0x7F7F7F};
        c.CategoryFormat.Reversed = true;
        c.CategoryFormat.CrossesAt = 3;
        c.CategoryFormat.Labels = ChartAxisFormat::LabelLow;
        c.ChartAreaFill = {false, false, 0xF2F2F2};
        c.ChartAreaBorder = {false, 0x000000, ChartLine::Solid, 9525};
        c.PlotAreaFill = {false, true, kChartAuto};
        // The border is of style None with a thin weight, as in the line case above.
        c.PlotAreaBorder = {false, kChartAuto, ChartLine::None, kChartThinLine};
        // The plot rectangle as fractions of the chart area. These values have exact binary forms,
        // so they can come back exactly equal.
        c.PlotX = 0.125, c.PlotY = 0.25, c.PlotW = 0.5, c.PlotH = 0.625;
        cases.emplace_back("colours, lines, markers, fonts, scales and the plot's place", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Scatter, {0})};
        // A scatter series whose X values come from column B and Y values from column C. It has an
        // empty name reference.
        c.Series = {Series("'数据'!$C$2:$C$5", "'数据'!$B$2:$B$5", "")};
        c.CategoryAxis = c.ValueAxis = true;
        // A logarithmic X axis needs a positive range, here from 1 to 100. The Y axis is reversed
        // as well.
        c.CategoryFormat.Min = 1, c.CategoryFormat.Max = 100;
        c.CategoryFormat.Log = true;
        c.ValueFormat.Reversed = true;
        cases.emplace_back("a logarithmic X axis", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0, 1})};
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5")};
        c.Series[0].Marker = ChartMarker::Circle;
        c.Series[0].MarkerNoFill = true;
        c.Series[0].MarkerLine = 0xC00000;
        c.Series[0].MarkerSize = 7;
        c.Series[1].Marker = ChartMarker::Square;
        c.Series[1].MarkerNoLine = true;
        c.Series[1].MarkerSize = 5;
        c.CategoryAxis = c.ValueAxis = true;
        // Label every third category and put a tick mark on every second one. Between set to false
        // puts the value axis on a category rather than between two of them.
        c.CategoryFormat.LabelSkip = 3;
        c.CategoryFormat.MarkSkip = 2;
        c.CategoryFormat.Between = false;
        c.Title = "盒";
        c.TitleFill = {false, false, 0xFFFF00};
        c.TitleBorder = {false, 0xFF0000, ChartLine::Solid, 19050};
        c.Legend = true;
        // The legend box has its second fill flag set and an automatic colour, together with a
        // border of style None.
        c.LegendFill = {false, true, kChartAuto};
        c.LegendBorder = {false, kChartAuto, ChartLine::None, kChartThinLine};
        cases.emplace_back("hollow and borderless markers, sparse category labels, boxed title and legend", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Area, {0})};
        c.Series = {Series("'数据'!$B$2:$B$5")};
        c.CategoryAxis = c.ValueAxis = true;
        c.AutoTitle = true;
        // With AutoTitle the title text is the program's own, but the dashed black box around it
        // must still be kept.
        c.TitleBorder = {false, 0x000000, ChartLine::Dash, 9525};
        cases.emplace_back("the program's own title in a box of its own", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Bar, {0, 1})};
        c.Groups[0].GapWidth = 120;
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5", "'数据'!$A$2:$A$5", "'数据'!$C$1")};
        c.CategoryAxis = c.ValueAxis = true;
        c.ValueGridLines = true;
        c.Legend = true;
        ChartInfo::View3DInfo& v = c.View3D;
        // A clustered 3-D view puts the two series side by side rather than one behind the other.
        v.On = v.Clustered = true;
        // A negative RotX of -20 looks at the columns from below, and right-angle axes are turned
        // off so that the perspective of 15 applies.
        v.RotX = -20, v.RotY = 40, v.Perspective = 15, v.RightAngleAxes = false;
        v.AutoScale = false, v.HeightPercent = 80, v.DepthPercent = 150, v.GapDepth = 200;
        cases.emplace_back("3-D columns side by side, seen from below at its own angle", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0, 1})};
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5")};
        c.CategoryAxis = c.ValueAxis = true;
        // Only On is set, so every other field of the view keeps its default. Without Clustered,
        // the series stand one behind another.
        c.View3D.On = true;
        cases.emplace_back("3-D lines one behind another", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Area, {0})};
        c.Groups[0].Stacked = true;
        c.Series = {Series("'数据'!$B$2:$B$5")};
        c.CategoryAxis = c.ValueAxis = true;
        c.View3D.On = true;
        // A rotation of 300 checks that values above 180 degrees survive.
        c.View3D.RotY = 300;
        cases.emplace_back("3-D stacked area", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Pie, {0})};
        c.Groups[0].Varied = true;
        c.Series = {Series("'数据'!$B$2:$B$5")};
        c.Series[0].Labels = LabelShows("p");
        c.Legend = true;
        c.View3D.On = true;
        c.View3D.RotX = 75;
        // The chained assignment sets both the view's rotation and the pie's first-slice angle to
        // 120.
        c.View3D.RotY = c.Groups[0].FirstSliceAngle = 120;
        cases.emplace_back("a 3-D pie turned", c);
    }
    for (const auto& [what, info] : cases) {
        // Each case starts from a new workbook, so a chart from one case cannot end up in the
        // next.
        auto wb = BookWithData();
        std::string why;
        // When the chart cannot be built, BuildChart leaves its reason in why, and the failure
        // message prints it.
        auto chart = BuildChart(info, *wb, 2, false, &why);
        ASSERT_TRUE(chart) << what << ": " << why;
        ChartInfo back;
        ASSERT_TRUE(ReadChartInfo(*chart, back)) << what;
        // The two Describe strings are compared, so a field that Describe does not print is not
        // checked by this test.
        EXPECT_EQ(Describe(back), Describe(info)) << what;

        // Saved as .xlsx and opened again, the chart is the same.
        XLSShapeAnchor anchor;
        // The anchor spans columns 1 to 8 and rows 1 to 16 of the sheet.
        anchor.Col1 = 1, anchor.Row1 = 1, anchor.Col2 = 8, anchor.Row2 = 16;
        // The chart is moved into the shape on the second sheet and is not used again after this
        // line.
        ASSERT_TRUE(AddChartShape(wb->GetWorksheets().RawItem(2)->Drawing(), anchor, std::move(chart))) << what;
        std::string bytes, error;
        // Both SaveXLSXToBytes and LoadXLSXFromBytes return 1 on success, and error carries the
        // message when they fail.
        ASSERT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << what << ": " << error;
        auto opened = TXLSWorkbook::Create();
        ASSERT_EQ(LoadXLSXFromBytes(*opened, bytes, &error), 1) << what << ": " << error;
        // The streamed message calls front() only when the expectation fails, and that happens
        // only when the list is not empty.
        EXPECT_TRUE(opened->GetLoadLosses().empty()) << what << ": " << opened->GetLoadLosses().front();
        const std::vector<std::string> charts = Charts(*opened);
        // Exactly one chart must come back, on the sheet named "图", which is the second sheet
        // where the shape was added, and it must describe the same as the input.
        EXPECT_EQ(charts, std::vector<std::string>{"图: " + Describe(info)}) << what;
    }
}

// A reference to another workbook cannot be kept as a chart of this one.
TEST(XlsxChartsIn, AReferenceThatDoesNotCompileRefusesTheChart) {
    auto wb = BookWithData();
    ChartInfo c;
    c.Groups = {Group(ChartGroupInfo::Line, {0})};
    // The "[1]" prefix points to another workbook.
    c.Series = {Series("[1]Other!$B$2:$B$5")};
    std::string why;
    EXPECT_FALSE(BuildChart(c, *wb, 1, false, &why));
    // The reason given is the reference that did not compile, word for word.
    EXPECT_EQ(why, "[1]Other!$B$2:$B$5");
    // Nor can one to a sheet the workbook does not have.
    c.Series[0].Values.Ref = "'没有'!$B$2:$B$5";
    EXPECT_FALSE(BuildChart(c, *wb, 1, false, &why));
    EXPECT_EQ(why, "'没有'!$B$2:$B$5");
}

// The fixture's charts saved by us as .xlsx, the first chart part put in place by chart (and the
// theme part, which a package with charts has, by theme when given).
std::string WithFirstChart(const std::string& chart, const std::string& theme = {}) {
    // Loads the fixture, saves it to .xlsx bytes, then copies every file entry of that package
    // into a new zip. On the way, the first chart part is replaced, and the theme part too when a
    // theme is given. EXPECT rather than ASSERT is used, because a gtest ASSERT can only be used
    // in a function that returns void.
    auto wb = TXLSWorkbook::Create();
    std::string error, xlsx;
    EXPECT_EQ(LoadWorkbookFromFile(*wb, (qmtest::DataFile("charts/lo_charts.xls")).string(), &error), 1) << error;
    EXPECT_EQ(SaveXLSXToBytes(*wb, xlsx, {}, &error), 1) << error;
    const ZipReader in(xlsx);
    MemorySink sink;
    ZipWriter out(sink);
    for (size_t i = 0; i < in.Count(); ++i) {
        const std::string name = in.Entry(i).Name;
        // Folder entries are skipped, so the new package holds file entries only.
        if (in.Entry(i).IsFolder()) continue;
        out.BeginEntry(name);
        // Since && binds tighter than ?:, the theme is replaced only when the name matches and a
        // theme is given. Every other entry keeps the bytes it was saved with.
        out.Write(name == "xl/charts/chart1.xml"                    ? chart
                  : name == "xl/theme/theme1.xml" && !theme.empty() ? theme
                                                                    : in.Read(i));
        out.EndEntry();
    }
    // The sink's bytes are returned only after Finish has completed the archive.
    out.Finish();
    return sink.Bytes;
}

// The first chart of the workbook's first sheet, read.
ChartInfo FirstChart(TXLSWorkbook& wb) {
    // Returns a default ChartInfo when the first sheet has no drawing or no chart shape. The
    // callers then fail on the size of Series or Groups.
    ChartInfo info;
    if (const TMsoDrawing* d = wb.GetWorksheets().RawItem(1)->GetDrawing())
        for (const auto& s : d->Shapes().All())
            if (s->HeldAsRecords())
                if (const auto& k = *s; k.ChartValue()) {
                    EXPECT_TRUE(k.ChartValue()->GetInfo(info));
                    break;
                }
    return info;
}

// A chart as other programs write it: theme colours with their luminance changes, a system colour,
// a point's own fill, an axis scale; a gradient, a shadow and turned axis labels, which the
// workbook cannot hold, are named once for the sheet.
TEST(XlsxChartsIn, ForeignChartPartsTheirColoursAndWhatIsLost) {
    // The chart part follows the layout of another program. The title uses theme colour tx1 with a
    // luminance change. Series 0 has an accent2 fill with no line and a shadow, and point 1 uses a
    // system colour. The axis labels are turned, the value axis has its own range, grid lines and
    // format, and the plot area has a gradient fill.
    const std::string chart =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
        R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:roundedCorners val="0"/><c:chart>)"
        R"(<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:rPr lang="zh-CN" sz="1400" b="1"><a:solidFill>)"
        R"(<a:schemeClr val="tx1"><a:lumMod val="65000"/><a:lumOff val="35000"/></a:schemeClr></a:solidFill></a:rPr>)"
        R"(<a:t>收</a:t></a:r><a:r><a:t>支</a:t></a:r></a:p></c:rich></c:tx><c:overlay val="0"/></c:title>)"
        R"(<c:autoTitleDeleted val="0"/><c:plotArea><c:layout/><c:barChart><c:barDir val="col"/>)"
        R"(<c:grouping val="clustered"/><c:varyColors val="0"/><c:ser><c:idx val="0"/><c:order val="0"/>)"
        R"(<c:tx><c:strRef><c:f>数据!$B$1</c:f></c:strRef></c:tx><c:spPr><a:solidFill><a:schemeClr val="accent2"/>)"
        R"(</a:solidFill><a:ln><a:noFill/></a:ln><a:effectLst><a:outerShdw blurRad="40000"><a:srgbClr val="000000"/>)"
        R"(</a:outerShdw></a:effectLst></c:spPr><c:invertIfNegative val="0"/><c:dPt><c:idx val="1"/>)"
        R"(<c:spPr><a:solidFill><a:sysClr val="windowText" lastClr="112233"/></a:solidFill></c:spPr></c:dPt>)"
        R"(<c:cat><c:strRef><c:f>数据!$A$2:$A$5</c:f></c:strRef></c:cat><c:val><c:numRef><c:f>数据!$B$2:$B$5</c:f>)"
        R"(<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val="4"/></c:numCache></c:numRef></c:val>)"
        R"(</c:ser><c:gapWidth val="219"/><c:overlap val="-27"/><c:axId val="7"/><c:axId val="8"/></c:barChart>)"
        R"(<c:catAx><c:axId val="7"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>)"
        R"(<c:axPos val="b"/><c:numFmt formatCode="General" sourceLinked="1"/><c:majorTickMark val="none"/>)"
        R"(<c:minorTickMark val="none"/><c:tickLblPos val="nextTo"/><c:txPr><a:bodyPr rot="-60000000" vert="horz"/>)"
        R"(<a:p><a:pPr><a:defRPr/></a:pPr></a:p></c:txPr><c:crossAx val="8"/><c:crosses val="autoZero"/>)"
        R"(</c:catAx><c:valAx><c:axId val="8"/><c:scaling><c:orientation val="minMax"/><c:max val="20"/>)"
        R"(<c:min val="0"/></c:scaling><c:delete val="0"/><c:axPos val="l"/><c:majorGridlines><c:spPr>)"
        R"(<a:ln w="9525"><a:solidFill><a:schemeClr val="tx1"><a:lumMod val="15000"/><a:lumOff val="85000"/>)"
        R"(</a:schemeClr></a:solidFill></a:ln></c:spPr></c:majorGridlines><c:numFmt formatCode="0.0" )"
        R"(sourceLinked="0"/><c:majorTickMark val="out"/><c:minorTickMark val="none"/><c:tickLblPos val="nextTo"/>)"
        R"(<c:txPr><a:bodyPr rot="-2700000"/><a:p><a:pPr><a:defRPr/></a:pPr></a:p></c:txPr>)"
        R"(<c:crossAx val="7"/><c:crosses val="autoZero"/><c:majorUnit val="5"/></c:valAx><c:spPr><a:gradFill>)"
        R"(<a:gsLst/></a:gradFill></c:spPr></c:plotArea><c:legend><c:legendPos val="t"/></c:legend></c:chart>)"
        R"(<c:spPr><a:solidFill><a:schemeClr val="bg1"/></a:solidFill><a:ln w="28575"><a:solidFill>)"
        R"(<a:srgbClr val="4472C4"/></a:solidFill><a:prstDash val="lgDash"/></a:ln></c:spPr><c:txPr><a:bodyPr/>)"
        R"(<a:p><a:pPr><a:defRPr sz="900"><a:latin typeface="+mn-lt"/></a:defRPr></a:pPr></a:p></c:txPr>)"
        R"(</c:chartSpace>)";
    // A minimal theme: dk1 and lt1 as system colours with their last values, and accent2 as a
    // fixed colour. The chart's scheme colours are looked up here.
    const std::string theme =
        R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements>)"
        R"(<a:clrScheme name="Office"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>)"
        R"(<a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1><a:accent2><a:srgbClr val="ED7D31"/></a:accent2>)"
        R"(</a:clrScheme></a:themeElements></a:theme>)";

    std::string error;
    auto foreign = TXLSWorkbook::Create();
    ASSERT_EQ(LoadXLSXFromBytes(*foreign, WithFirstChart(chart, theme), &error), 1) << error;
    // The shadow, the turned labels and the gradient fill are named together in a single message
    // for the sheet "数据", not once per element.
    EXPECT_EQ(foreign->GetLoadLosses(),
              std::vector<std::string>{"工作表“数据”中图表的部分格式（阴影、文字方向、渐变填充）未读入"});
    const TMsoDrawing* d = foreign->GetWorksheets().RawItem(1)->GetDrawing();
    ASSERT_TRUE(d);
    const TMsoShapeContainer* kept = nullptr;
    for (const auto& s : d->Shapes().All())
        if (s->HeldAsRecords() && !kept) kept = s.get();
    ASSERT_TRUE(kept && kept->ChartValue());
    ChartInfo info;
    ASSERT_TRUE(kept->ChartValue()->GetInfo(info));
    EXPECT_EQ(info.Title, "收支");
    // The title colour is tx1, which is dk1 and black here: a luminance of 0 times 65% plus 35%
    // gives 35% of 255, about 89, which is 0x59, so the colour is 595959.
    EXPECT_EQ(Describe(info.TitleFont), "/14/100/595959"); // the chart's own font
    ASSERT_EQ(info.Series.size(), 1u);
    // The fill is accent2 from the theme, ED7D31. The line with no fill reads as noline1 with an
    // automatic border. The system colour of point 1 takes its lastClr, 112233, and not the
    // theme's windowText.
    EXPECT_EQ(Describe(info.Series[0]), "series name[ref='数据'!$B$1] val[ref='数据'!$B$2:$B$5] "
                                        "cat[ref='数据'!$A$2:$A$5] noline1 smooth0 labels- fmt[] fill ED7D31 border "
                                        "auto/5/9525 markerauto auto auto 0 nofill0 noline0 points 1:112233,auto");
    // Gap 219 and overlap -27 are read unchanged from the barChart element.
    EXPECT_EQ(info.Groups[0].GapWidth, 219);
    EXPECT_EQ(info.Groups[0].Overlap, -27);
    // The grid colour is tx1 at 15% plus 85%: 85% of 255 rounds to 217, which is 0xD9, so the
    // colour is D9D9D9 with a width of 9525. The range 0 to 20, the major unit 5 and the format
    // "0.0" come from the part, and the minor unit and the crossing stay automatic.
    EXPECT_EQ(Describe(info.ValueFormat), "min0 max20 major5 minorauto crossauto log0 rev0 fmt[0.0] ticks20 labels0 "
                                          "minorgrid0 line auto grid D9D9D9/0/9525 font default skip1,1 between1");
    EXPECT_EQ(info.CategoryFormat.MajorTick, ChartAxisFormat::TickNone);
    // The chart area fill is bg1, which is lt1 with its last value FFFFFF. The border keeps its
    // own colour 4472C4 and its width of 28575, dashed.
    EXPECT_EQ(Describe(info.ChartAreaFill) + " " + Describe(info.ChartAreaBorder), "FFFFFF 4472C4/1/28575");
    // The plot area reads as automatic, because its gradient fill is one of the losses named
    // above.
    EXPECT_EQ(Describe(info.PlotAreaFill), "auto");
    // The 900 of sz in the chart's text properties reads as a font size of 9.
    EXPECT_EQ(info.TextFont.Size, 9);
    EXPECT_EQ(info.LegendPosition, 't');
}

// What the chart's dispatchers pass over is named: an element nobody listed by its tag, the kinds a
// clerk knows by their names (a separator of labels, a category axis' range). A line group without
// markers takes the series' automatic ones away; a title whose reference has no formula keeps the
// text of its cache.
TEST(XlsxChartsIn, WhatTheChartsDispatchersPassOverIsNamed) {
    // Builds a line chart part around three slots: something more inside the plot area, something
    // more inside the series' data labels, and the category axis scaling. Every chart built this
    // way has a title reference with an empty formula, a cached text, and a line group with
    // markers turned off.
    const auto chart = [](const std::string& inside, const std::string& labels, const std::string& scaling) {
        return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                           R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
                           R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart>)"
                           R"(<c:title><c:tx><c:strRef><c:f></c:f><c:strCache><c:ptCount val="1"/>)"
                           R"(<c:pt idx="0"><c:v>收支</c:v></c:pt></c:strCache></c:strRef></c:tx></c:title>)"
                           R"(<c:plotArea><c:lineChart><c:grouping val="standard"/><c:ser><c:idx val="0"/>)"
                           R"(<c:order val="0"/><c:dLbls><c:showVal val="1"/>)") +
               labels +
               R"(</c:dLbls><c:val><c:numRef><c:f>数据!$B$2:$B$5</c:f></c:numRef></c:val></c:ser>)"
               R"(<c:marker val="0"/><c:axId val="1"/><c:axId val="2"/></c:lineChart><c:catAx><c:axId val="1"/>)"
               R"(<c:scaling>)" +
               scaling +
               R"(</c:scaling><c:crossAx val="2"/></c:catAx><c:valAx><c:axId val="2"/><c:scaling/>)"
               R"(<c:crossAx val="1"/></c:valAx>)" +
               inside + R"(</c:plotArea></c:chart></c:chartSpace>)";
    };
    // Each case fills the three slots and gives the loss text expected in the message, or nothing
    // when nothing should be lost.
    const struct {
        std::string Inside, Labels, Scaling, Lost;
    } cases[] = {
        {"", "<c:separator>, </c:separator>", "", ""},
        {"<c:foo val=\"1\"/>", "", "", "内容 <foo>"},
        {"", "<c:separator>; </c:separator>", "", "数据标签的分隔符"},
        {"", "", "<c:min val=\"2\"/>", "分类坐标轴的刻度范围"},
        {"<c:spPr><a:ln cmpd=\"dbl\"/></c:spPr>", "", "", "线条格式"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto wb = TXLSWorkbook::Create();
        ASSERT_EQ(LoadXLSXFromBytes(*wb, WithFirstChart(chart(c.Inside, c.Labels, c.Scaling)), &error), 1) << error;
        // When a loss is expected, it is wrapped in the same message for the sheet "数据" that the
        // foreign chart test uses.
        const std::vector<std::string> lost =
            c.Lost.empty() ? std::vector<std::string>{}
                           : std::vector<std::string>{"工作表“数据”中图表的部分格式（" + c.Lost + "）未读入"};
        EXPECT_EQ(wb->GetLoadLosses(), lost) << c.Inside << c.Labels << c.Scaling;
        const ChartInfo info = FirstChart(*wb);
        ASSERT_EQ(info.Series.size(), 1u);
        // Marker val="0" on the line group takes the series' automatic marker away, so the series
        // reads back with no marker.
        EXPECT_EQ(info.Series[0].Marker, ChartMarker::None);
        EXPECT_EQ(info.Title, "收支");
        // The empty formula is not kept as a reference, and the title is the text of its cache.
        EXPECT_TRUE(info.TitleRef.empty());
    }
}

// A 3-D chart of another writer: its view and depth axis are read and kept through an .xls; the
// look of its walls and a bar shape other than a box are named; a 3-D surface comes through, the
// look of its walls named.
TEST(XlsxChartsIn, Foreign3DChartsKeepTheirView) {
    // The view has rotations 10 and 30, no right-angle axes and a perspective of 20. The back wall
    // has a fill of its own, and the plot area follows in the part.
    const std::string head =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
        R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:autoTitleDeleted val="1"/>)"
        R"(<c:view3D><c:rotX val="10"/><c:rotY val="30"/><c:rAngAx val="0"/><c:perspective val="20"/></c:view3D>)"
        R"(<c:backWall><c:spPr><a:solidFill><a:srgbClr val="EEEEEE"/></a:solidFill></c:spPr></c:backWall>)"
        R"(<c:plotArea><c:layout/>)";
    const std::string series =
        R"(<c:ser><c:idx val="0"/><c:order val="0"/><c:val><c:numRef><c:f>数据!$B$2:$B$5</c:f></c:numRef></c:val>)"
        R"(</c:ser><c:ser><c:idx val="1"/><c:order val="1"/><c:val><c:numRef><c:f>数据!$C$2:$C$5</c:f></c:numRef>)"
        R"(</c:val></c:ser>)";
    // Category, value and series axes. The series axis is what carries the depth of a 3-D chart.
    const std::string axes =
        R"(<c:catAx><c:axId val="1"/><c:scaling/><c:axPos val="b"/><c:crossAx val="2"/></c:catAx>)"
        R"(<c:valAx><c:axId val="2"/><c:scaling/><c:axPos val="l"/><c:crossAx val="1"/></c:valAx>)"
        R"(<c:serAx><c:axId val="3"/><c:scaling/><c:axPos val="b"/><c:crossAx val="2"/></c:serAx>)";
    const std::string tail = R"(</c:plotArea></c:chart></c:chartSpace>)";
    // 3-D columns in the standard grouping, with a gap depth of 250 and a cylinder shape. The
    // shape and the back wall's fill make up the 3-D loss.
    const std::string bars =
        head + R"(<c:bar3DChart><c:barDir val="col"/><c:grouping val="standard"/>)" + series +
        R"(<c:gapWidth val="90"/><c:gapDepth val="250"/><c:shape val="cylinder"/><c:axId val="1"/>)"
        R"(<c:axId val="2"/><c:axId val="3"/></c:bar3DChart>)" +
        axes + tail;
    qmtest::TempDir dir;
    std::string error;
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(LoadXLSXFromBytes(*wb, WithFirstChart(bars), &error), 1) << error;
    // The wall's look and the cylinder shape are named together in a single message.
    EXPECT_EQ(wb->GetLoadLosses(), std::vector<std::string>{"工作表“数据”中图表的部分格式（三维格式）未读入"});
    const ChartInfo info = FirstChart(*wb);
    ASSERT_EQ(info.Groups.size(), 1u);
    EXPECT_EQ(info.Groups[0].Kind, ChartGroupInfo::Bar);
    EXPECT_EQ(info.Groups[0].GapWidth, 90);
    EXPECT_EQ(info.Series.size(), 2u);
    // The 3-D line is the last one of the description, so the text from its "3d" to the end is the
    // view alone.
    const std::string view = Describe(info).substr(Describe(info).rfind("3d"));
    // Rotations 10,30 and gap 250 are kept as written. A perspective of 20 in the part reads back
    // as 10, and the right-angle flag reads 0. Height and depth read 100 and the automatic flag
    // reads 1, since the part gives none of them. Clustered reads 0 for the standard grouping.
    EXPECT_EQ(view, "3d rot10,30 persp10 right0 auto1 h100 d100 gap250 clustered0\n");

    // Saved as .xls and opened again: the same view, its series one behind another on their axis.
    const auto xls = dir.path() / "solid.xls";
    // Saving as BIFF8 goes through the chart records, and reading the file back must give the same
    // description.
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    const ChartInfo again = FirstChart(*back);
    EXPECT_EQ(Describe(again), Describe(info));
    EXPECT_TRUE(HasSeriesAxis(again));

    // The same view and axes around a 3-D surface group. It must read as a Surface group and
    // report the same 3-D loss once.
    auto surface = TXLSWorkbook::Create();
    ASSERT_EQ(
        LoadXLSXFromBytes(*surface,
                          WithFirstChart(head + R"(<c:surface3DChart>)" + series +
                                         R"(<c:axId val="1"/><c:axId val="2"/><c:axId val="3"/></c:surface3DChart>)" +
                                         axes + tail),
                          &error),
        1)
        << error;
    EXPECT_EQ(surface->GetLoadLosses(), std::vector<std::string>{"工作表“数据”中图表的部分格式（三维格式）未读入"});
    // at(0) throws when there are no groups, and gtest reports that as a failure of this test.
    EXPECT_EQ(FirstChart(*surface).Groups.at(0).Kind, ChartGroupInfo::Surface);
}

// A picture beside the charts of a sheet: in the .xls every shape keeps an id of its own, and all
// of them read back.
TEST(XlsxChartsIn, APictureBesideChartsKeepsItsOwnShapeId) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, (qmtest::DataFile("charts/lo_charts.xls")).string(), &error), 1) << error;
    // A small PNG is inserted into the drawing of the first sheet, at the grid position given by
    // the last four numbers.
    ASSERT_TRUE(wb->GetWorksheets().RawItem(1)->Drawing().Pictures().InsertPicture(XLSPictureKind::PNG,
                                                                                   qmtest::TinyPng(), 30, 1, 34, 3));
    const auto xlsx = dir.path() / "mixed.xlsx", xls = dir.path() / "mixed.xls";
    // The pictures and charts go first through .xlsx, and the opened workbook is the one saved as
    // .xls.
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    auto opened = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*opened, xlsx.string(), &error), 1) << error;
    ASSERT_EQ(opened->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << opened->GetLastSaveError();
    // The second save to the same path writes the file that is read back below.
    ASSERT_EQ(opened->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << opened->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    // The charts of the .xls must describe the same as those of the .xlsx that it was saved from.
    EXPECT_EQ(Charts(*back), Charts(*opened));
    const TMsoDrawing* d = back->GetWorksheets().RawItem(1)->GetDrawing();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Pictures().Count(), 1);
    // The group shape's id comes first in the list, then the kept shape id of each shape.
    std::vector<uint32_t> ids{d->GroupShapeId};
    for (const auto& shape : d->Shapes().All()) ids.push_back(qm::xls::KeptOf(*shape).ShapeId);
    // Four ids in all: the group's and those of three shapes.
    EXPECT_EQ(ids.size(), 4u);
    std::sort(ids.begin(), ids.end());
    // After sorting, adjacent_find finds two equal neighbours exactly when there is a duplicate,
    // so end() means every id is different.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    // The smallest id is not zero, so none of them is.
    EXPECT_NE(ids.front(), 0u);
}

// The fixtures' charts through our .xlsx: opened, they are the model's charts again; saved again
// as .xlsx every chart and drawing part is the same, saved as .xls they read back the same.
TEST(XlsxChartsIn, ChartsOfAnXlsxGoThroughTheModel) {
    // Each fixture goes through .xls, .xlsx, .xlsx again and .xls again. SCOPED_TRACE names the
    // fixture in every failure.
    for (const char* fixture : {"lo_charts.xls", "lo_chart_styles.xls"}) {
        SCOPED_TRACE(fixture);
        qmtest::TempDir dir;
        auto wb = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(LoadWorkbookFromFile(*wb, (qmtest::DataFile("charts") / fixture).string(), &error), 1) << error;
        const auto first = dir.path() / "first.xlsx";
        ASSERT_EQ(wb->SaveAsFormat(first.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();

        auto opened = TXLSWorkbook::Create();
        ASSERT_EQ(LoadWorkbookFromFile(*opened, first.string(), &error), 1) << error;
        EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
        const std::vector<std::string> expected = Charts(*opened);
        // A chart that did not read back describes as "unread", and this check rules that out.
        for (const std::string& c : expected) EXPECT_EQ(c.find("unread"), std::string::npos) << c;

        const auto second = dir.path() / "second.xlsx";
        ASSERT_EQ(opened->SaveAsFormat(second.string(), xlsFormatXLSX), xlsOk) << opened->GetLastSaveError();
        const ZipReader a = ZipReader::FromFile(first.string()), b = ZipReader::FromFile(second.string());
        size_t charts = 0;
        for (size_t i = 0; i < a.Count(); ++i) {
            const std::string name = a.Entry(i).Name;
            // rfind with position 0 is a starts-with test. Only the chart parts and the drawing
            // parts are compared, and the other parts are skipped.
            if (a.Entry(i).IsFolder() ||
                (name.rfind("xl/charts/", 0) != 0 && name.rfind("xl/drawings/drawing", 0) != 0))
                continue;
            // Only chart parts are counted, not drawing parts.
            charts += name.rfind("xl/charts/", 0) == 0;
            // Each part of the first package must be byte for byte the same as the part of the
            // same name in the second.
            EXPECT_EQ(Part(b, name), a.Read(i)) << name;
        }
        // There is one chart part for each chart read from the opened workbook.
        EXPECT_EQ(expected.size(), charts);

        const auto xls = dir.path() / "back.xls";
        ASSERT_EQ(opened->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << opened->GetLastSaveError();
        auto back = TXLSWorkbook::Create();
        ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
        // The .xls made from the opened .xlsx must give the same descriptions, in the same order.
        EXPECT_EQ(Charts(*back), expected);
    }
}

} // namespace

} // namespace xlsx_charts_in_test
