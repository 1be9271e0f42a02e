// A chart as plain values: its chart groups (type and grouping), its series with their
// references, its titles and legend, and their look (colours, lines, markers, fonts, axis scales,
// number formats, a plot area placed by hand). Every file format reads a chart into this and
// writes one from it.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace qm::xls {

// An RGB colour as 0xRRGGBB, or kChartAuto when the program chooses it.
inline constexpr uint32_t kChartAuto = 0xFFFFFFFFu;
inline constexpr double kChartAutoValue = std::numeric_limits<double>::quiet_NaN();
// A thin line (3/4 point) in EMU, the width a line has unless it says otherwise.
inline constexpr int64_t kChartThinLine = 9525;

// What data labels show; none set: no labels.
struct ChartLabelShows {
    bool Value = false;
    bool Percent = false; // of the whole (a pie's slices)
    bool Category = false;
    bool SeriesName = false;
    bool BubbleSize = false;
    bool Any() const { return Value || Percent || Category || SeriesName || BubbleSize; }
    bool operator==(const ChartLabelShows&) const = default;
};

// A line or border. Auto: the program draws its own (the other fields unused).
struct ChartLine {
    enum Pattern : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, None };
    bool Auto = true;
    uint32_t Color = kChartAuto;
    Pattern Style = Solid;
    int64_t Width = kChartThinLine; // EMU (12,700 a point)
};

// A solid fill, no fill, or the program's own (Auto).
struct ChartFill {
    bool Auto = true;
    bool None = false;
    uint32_t Color = kChartAuto;
};

// A text's font; empty name and zero size: the chart's default.
struct ChartFont {
    std::string Name;
    double Size = 0; // points
    bool Bold = false, Italic = false, Underline = false;
    uint32_t Color = kChartAuto;
    bool Default() const { return Name.empty() && Size == 0 && !Bold && !Italic && !Underline && Color == kChartAuto; }
};

// An axis' scale and look. A value left kChartAutoValue (NaN) is chosen by the program.
struct ChartAxisFormat {
    double Min = kChartAutoValue, Max = kChartAutoValue;
    double MajorUnit = kChartAutoValue, MinorUnit = kChartAutoValue;
    double CrossesAt = kChartAutoValue; // where the other axis crosses this one
    bool Log = false;                   // a base-10 logarithmic value axis
    bool Reversed = false;
    std::string NumberFormat; // the labels' format code; empty: the source cells' format
    enum Tick : uint8_t { TickNone, TickInside, TickOutside, TickCross };
    Tick MajorTick = TickOutside, MinorTick = TickNone;
    enum LabelPosition : uint8_t { LabelNextTo, LabelLow, LabelHigh, LabelNone };
    LabelPosition Labels = LabelNextTo;
    bool MinorGridLines = false;
    ChartLine Line, GridLines;
    ChartFont Font; // of the tick labels
    // A category axis: a label at every LabelSkip-th category, a tick mark at every MarkSkip-th;
    // Between: the value axis crosses between categories (else at their middles).
    int LabelSkip = 1, MarkSkip = 1;
    bool Between = true;
    // Secondary axes.
    // The other axis crosses this one at its maximum (a second value axis on the right); read for
    // the second pair only.
    bool CrossesMax = false;
};

// A series' name, values or categories: a reference ("'数据'!$B$2:$B$5", no "="), literal text
// (a name) or literal points (values and categories the file keeps without cells).
struct ChartSource {
    std::string Ref;
    std::string Text;
    std::vector<std::string> Points; // numbers as shortest text when Numbers
    bool Numbers = false;
    bool Empty() const { return Ref.empty() && Text.empty() && Points.empty(); }
};

// A series' trend line. Its name empty: the program names it.
struct ChartTrendLine {
    enum Kind : uint8_t { Linear, Log, Poly, Power, Exp, MovingAverage };
    Kind Type = Linear;
    int Order = 2;                      // of a polynomial, 2..6
    int Period = 2;                     // of a moving average, 2..255
    double Intercept = kChartAutoValue; // where it crosses the value axis; NaN: where it falls
    double Forward = 0, Backward = 0;   // forecast, in units of the category (X) axis
    bool ShowEquation = false, ShowRSquared = false;
    std::string Name;
    ChartLine Line;
    ChartFont LabelFont;           // of its equation and R² label
    std::string LabelNumberFormat; // of the label's numbers; empty: the program's own
};

// A series' error bars in one direction: plus and minus, or one side.
struct ChartErrorBars {
    enum Side : uint8_t { Both, Plus, Minus };
    enum Kind : uint8_t { Fixed, Percent, StdDev, StdError, Custom };
    bool X = false; // along the X axis of a scatter chart (else the values')
    Side Bars = Both;
    Kind Type = Fixed;
    double Value = 0; // the amount, percent or multiple of fixed, percent and deviation bars
    bool NoEndCap = false;
    ChartSource PlusValues, MinusValues; // of custom bars: a reference or literal numbers
    ChartLine Line;
};

// The kind of a series' markers: automatic (chosen by the program that draws it), none, or a
// shape. A picture as marker is not among them: its image is not kept.
enum class ChartMarker : uint8_t { Auto, None, Square, Diamond, Triangle, X, Star, Dot, Dash, Circle, Plus };

struct ChartSeriesInfo {
    ChartSource Name, Values, Categories; // Categories: the X values of a scatter chart
    bool NoLine = false;                  // the series' line is hidden (markers only)
    bool Smooth = false;                  // a line drawn as a curve
    ChartLabelShows Labels;               // what its data labels show
    std::string LabelNumberFormat;        // empty: the source cells' format
    ChartFill Fill;                       // bars, areas, slices
    ChartLine Border;                     // the line of a line or scatter series; the border of bars, areas, slices
    // Markers of line, scatter and radar series.
    ChartMarker Marker = ChartMarker::Auto;
    uint32_t MarkerFill = kChartAuto, MarkerLine = kChartAuto;
    int MarkerSize = 0; // points; 0 automatic
    // Points filled or bordered otherwise than their series (a pie's slices), by point index.
    struct PointFormat {
        int Index = 0;
        ChartFill Fill;
        ChartLine Border;
    };
    std::vector<PointFormat> PointFormats;
    ChartFont LabelFont;                             // of its data labels
    bool MarkerNoFill = false, MarkerNoLine = false; // markers without interior or without border
    // Bubble charts: the sizes of the series' bubbles (its X values are in Categories).
    ChartSource BubbleSizes;
    // Trend lines and error bars.
    std::vector<ChartTrendLine> TrendLines;
    std::vector<ChartErrorBars> ErrorBars;
    // Data labels of single points that differ from the series' labels, by point index: what
    // they show, words of their own, their own font, or removed.
    struct PointLabel {
        int Index = 0;
        ChartLabelShows Shows;
        std::string Text; // empty: the values Shows names
        ChartFont Font;   // default: the series' label font
        bool Deleted = false;
    };
    std::vector<PointLabel> PointLabels;
};

struct ChartGroupInfo {
    enum Type { Bar, Line, Area, Pie, Scatter, Radar, Bubble, Surface, OfPie };
    Type Kind = Bar;
    bool Horizontal = false; // bars run across
    bool Stacked = false, Percent = false;
    bool Varied = false; // one colour per point
    int GapWidth = 150, Overlap = 0;
    int FirstSliceAngle = 0, HoleSize = 0; // a pie with a hole is a doughnut
    std::vector<int> Series;               // indexes into ChartInfo::Series
    // Radar and bubble charts.
    bool RadarFilled = false;         // a filled radar (else lines, with or without markers)
    bool RadarAxisLabels = true;      // the spokes' labels shown
    int BubbleScale = 100;            // the bubbles' size, percent of the default (0..300)
    bool BubbleSizeIsWidth = false;   // the sizes give the bubbles' width, else their area
    bool ShowNegativeBubbles = false; // bubbles of negative size drawn
    bool Bubble3D = false;            // bubbles drawn as balls
    // Drop, high-low and series lines; up-down bars (a stock chart is a line group with high-low
    // lines whose series show no line).
    bool DropLines = false, HighLowLines = false, SeriesLines = false;
    ChartLine DropLinesFormat, HighLowLinesFormat, SeriesLinesFormat;
    bool UpDownBars = false;
    int UpDownGapWidth = 150;
    ChartFill UpFill, DownFill;
    ChartLine UpBorder, DownBorder;
    // Secondary axes.
    bool Secondary = false; // on the second axis pair
    // Surface charts and bar-of-pie / pie-of-pie charts.
    bool SurfaceWireframe = false; // a surface drawn as its lines only
    bool SurfaceShaded = false;    // a filled surface lit as a solid
    bool OfPieBar = false;         // the second plot is a bar (else a pie)
    // Which points go to the second plot: the program's choice, the last SplitPosition points,
    // those below the value SplitPosition, those below SplitPosition percent, or SecondPlotPoints.
    enum Split : uint8_t { SplitAuto, SplitByPosition, SplitByValue, SplitByPercent, SplitCustom };
    Split SplitType = SplitAuto;
    double SplitPosition = 0;
    int SecondPlotSize = 75;           // percent of the first plot
    std::vector<int> SecondPlotPoints; // point indexes, ascending
    // (Their series lines, joining the two plots, are SeriesLines above.)
};

struct ChartInfo {
    std::vector<ChartGroupInfo> Groups;
    std::vector<ChartSeriesInfo> Series;
    // Title texts; a reference title keeps its reference in TitleRef.
    std::string Title, TitleRef, CategoryAxisTitle, ValueAxisTitle;
    bool AutoTitle = false; // the title is linked but has no text: the program shows its own
    // The axes the chart shows (a scatter chart's X axis is the category one) and their major
    // grid lines.
    bool CategoryAxis = false, ValueAxis = false;
    bool CategoryGridLines = false, ValueGridLines = false;
    bool Legend = false;
    // 'b', 't', 'l', 'r' or 'c' (the top-right corner).
    char LegendPosition = 'r';
    ChartAxisFormat CategoryFormat, ValueFormat;
    ChartFont TextFont; // the chart's default text
    ChartFont TitleFont, LegendFont;
    ChartFill ChartAreaFill, PlotAreaFill;
    ChartLine ChartAreaBorder, PlotAreaBorder;
    // The inner plot area as fractions of the chart's width and height; NaN: automatic.
    double PlotX = kChartAutoValue, PlotY = kChartAutoValue, PlotW = kChartAutoValue, PlotH = kChartAutoValue;
    // Formatting the chart holds that the fields above cannot say, by kind ("渐变填充", "阴影",
    // ...): a save to another format names them among its losses.
    std::vector<std::string> LostFormats;
    ChartFont CategoryAxisTitleFont, ValueAxisTitleFont;
    // The boxes of the legend and the chart's title.
    ChartFill LegendFill, TitleFill;
    ChartLine LegendBorder, TitleBorder;
    // A 3-D view of the chart's one group (bars, lines, areas or a pie).
    struct View3DInfo {
        bool On = false;
        int RotX = 15, RotY = 20; // elevation (-90..90) and turn (0..360), degrees
        int Perspective = 15;     // the field of view, 0..100 degrees
        bool RightAngleAxes = true;
        bool AutoScale = true; // the height is chosen by the program, else HeightPercent
        int HeightPercent = 100, DepthPercent = 100, GapDepth = 150;
        // Bars side by side in front (else each series in a row of its own, behind the other).
        bool Clustered = false;
    } View3D;
    // Secondary axes and the 3-D series axis. The second pair exists when a group is Secondary;
    // its axes, as the first pair's, are shown or hidden, with grid lines, a look and a title.
    bool SecondaryCategoryAxis = false, SecondaryValueAxis = false;
    bool SecondaryCategoryGridLines = false, SecondaryValueGridLines = false;
    ChartAxisFormat SecondaryCategoryFormat, SecondaryValueFormat;
    std::string SecondaryCategoryAxisTitle, SecondaryValueAxisTitle;
    ChartFont SecondaryCategoryAxisTitleFont, SecondaryValueAxisTitleFont;
    // The series axis of a 3-D chart whose series stand one behind another (HasSeriesAxis); a
    // hidden one has no ticks, labels or line.
    bool SeriesGridLines = false;
    ChartAxisFormat SeriesFormat;
    std::string SeriesAxisTitle;
    ChartFont SeriesAxisTitleFont;
};

// A 3-D chart whose series stand one behind another (lines, unstacked areas, bars not side by
// side): its series lie along an axis of their own.
bool HasSeriesAxis(const ChartInfo& info);

// Drop, high-low and series lines and up-down bars where an .xlsx chart has no place for them
// (drop lines of bars, high-low lines of a 3-D group, ...) are taken off and named as lost.
void DropUnplacedChartLines(ChartInfo& info);
// Secondary axes: why groups cannot share one plot ("组合图表": a pie, radar, bubble, surface or
// bar-of-pie chart beside anything, bars across beside groups that are not, a scatter chart
// sharing its axis pair; "次坐标轴": a second pair without the first), or nullptr when they can.
const char* ChartGroupsRefusal(const std::vector<ChartGroupInfo>& groups);
// A surface chart seen straight from above (elevation 90, no turn, no perspective): the flat
// contour chart.
bool IsFlatSurface(const ChartInfo& info);

// Names a kind of formatting the chart loses (once).
void AddChartLoss(ChartInfo& info, std::string_view what);
// A series formula's text (with or without "=") as a reference a chart part holds: absolute (the
// formula has no cell of its own, its relative references are taken from A1); empty when it
// names no cells of this workbook's sheets (a name, an error, another workbook, a deleted sheet).
std::string ChartRefText(std::string text);
// Every reference the chart holds (the title's, the series' names, values, categories, bubble
// sizes and custom error amounts), in one fixed order: the model keeps their compiled formulas
// in that order so that they follow sheets renamed or moved.
void ForEachChartRef(ChartInfo& info, const std::function<void(std::string&)>& visit);

} // namespace qm::xls
