// What a chart kept as its BIFF records shows, as plain values: its chart groups (type and
// grouping), its series with their references, its titles and legend. Other file formats write
// a chart from this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TXLSCustomChart;

namespace qm::xls {

// A series' name, values or categories: a reference ("'数据'!$B$2:$B$5", no "="), literal text
// (a name) or literal points (values and categories the file keeps without cells).
struct ChartSource {
    std::string Ref;
    std::string Text;
    std::vector<std::string> Points; // numbers as shortest text when Numbers
    bool Numbers = false;
    bool Empty() const { return Ref.empty() && Text.empty() && Points.empty(); }
};

struct ChartSeriesInfo {
    ChartSource Name, Values, Categories; // Categories: the X values of a scatter chart
    bool NoLine = false;                  // the series' line is hidden (markers only)
    bool Smooth = false;                  // a line drawn as a curve
    // What its data labels show: 0x01 value, 0x02 percent, 0x04 category and percent,
    // 0x10 category, 0x20 bubble size, 0x40 series name; 0 none.
    uint16_t Labels = 0;
};

struct ChartGroupInfo {
    enum Type { Bar, Line, Area, Pie, Scatter };
    Type Kind = Bar;
    bool Horizontal = false; // bars run across
    bool Stacked = false, Percent = false;
    bool Varied = false; // one colour per point
    int GapWidth = 150, Overlap = 0;
    int FirstSliceAngle = 0, HoleSize = 0; // a pie with a hole is a doughnut
    std::vector<int> Series;               // indexes into ChartInfo::Series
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
};

// Reads the chart's records; false when the chart holds something ChartInfo cannot say (3-D
// views, radar, surface, bubble and bar-of-pie charts, a secondary axis, trend lines and error
// bars, drop, high-low and series lines, up-down bars, values without a reference to cells,
// labels of single points or with words of their own, a chart of a BIFF5 file, damaged records).
bool ReadChartInfo(const TXLSCustomChart& chart, ChartInfo& info);

} // namespace qm::xls
