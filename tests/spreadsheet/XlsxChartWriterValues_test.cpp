// The .xlsx chart writer from chart values made by hand, one value of every enumerated setting at
// a time: each must reach the DrawingML element that says it, with no reader of ours in between
// (a reader that mistook a top legend for a bottom one the same way would forgive the writer).
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/formats/ooxml/XMLReader.h"
#include "spreadsheet/model/XLSChart.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_chart_writer_values_test {

using namespace qm::xls;

namespace chart_writer_values {

// One series of three values on the sheet "数据", as a clustered column chart with both axes and
// a legend: every case changes one setting of it.
ChartInfo Plain() {
    // The group's kind is left at its default, which the comment above calls clustered columns. In
    // Groupings, a bar group that is not stacked is written as clustered.
    ChartInfo info;
    ChartGroupInfo g;
    g.Series = {0};
    info.Groups.push_back(g);
    ChartSeriesInfo s;
    s.Name.Text = "销量";
    s.Values.Ref = "'数据'!$B$1:$B$3";
    s.Categories.Ref = "'数据'!$A$1:$A$3";
    info.Series.push_back(s);
    info.CategoryAxis = info.ValueAxis = true;
    info.Legend = true;
    return info;
}

// The chart part of a workbook whose second sheet is a chart sheet holding info.
std::string ChartPart(const ChartInfo& info) {
    // Fills A1:A3 with "a", "b", "c" and B1:B3 with r + 1.5, giving 1.5, 2.5 and 3.5. The
    // references in Plain then point at real cells.
    auto wb = TXLSWorkbook::Create();
    IXLSWorksheet& data = *wb->GetWorksheets().Add();
    data.SetName("数据");
    for (int r = 0; r < 3; ++r) {
        data.SetCellValue(r, 0, std::string(1, char('a' + r)));
        data.SetCellValue(r, 1, r + 1.5);
    }
    IXLSWorksheet& sheet = *wb->GetWorksheets().Add();
    sheet.SetName("图");
    // The chart is bound to the workbook's calculator and the index of the sheet "图", which
    // becomes a chart sheet through SetChart.
    auto chart = std::make_unique<TXLSCustomChart>(&wb->Calculator(), static_cast<uint16_t>(sheet.GetIndex()));
    // EXPECT rather than ASSERT, because this function returns a value. A failed SetInfo still
    // lets the XML be read and compared.
    EXPECT_TRUE(chart->SetInfo(info));
    sheet.SetChart(std::move(chart));
    std::string bytes, error, xml;
    EXPECT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
    // The workbook holds one chart, so its part is chart1.xml.
    EXPECT_TRUE(ZipReader(bytes).Read("xl/charts/chart1.xml", xml));
    return xml;
}

// The attribute of every element named name whose parent is named parent, in document order
// ("" for an element without the attribute).
std::vector<std::string> Values(const std::string& xml, const std::string& parent, const std::string& name,
                                const std::string& attribute) {
    // open is a stack of the names of the elements enclosing the reader's position. Only the
    // direct parent is compared, so a grandchild with the same name never matches.
    std::vector<std::string> out, open;
    TXMLReader r(xml);
    while (r.Read()) {
        if (r.NodeType() == ntElement) {
            // For example, <c:legend><c:legendPos val="t" /></c:legend> asked for c:legend,
            // c:legendPos and val gives {"t"}.
            if (r.Name() == name && !open.empty() && open.back() == parent) {
                std::string value;
                for (int i = 0; i < r.AttributeCount(); ++i)
                    if (r.Attribute(i).Name == attribute) value = r.Attribute(i).Value;
                out.push_back(value);
            }
            // Empty elements are not pushed, because they get no end element. This keeps every
            // push matched by the pop at its end element.
            if (!r.IsEmptyElement()) open.push_back(r.Name());
        } else if (r.NodeType() == ntEndElement) {
            open.pop_back();
        }
    }
    return out;
}

// One setting under test: the change to Plain, and where its value must appear.
struct Case {
    std::string What;
    std::function<void(ChartInfo&)> Change;
    const char* Parent;
    const char* Element;
    std::vector<std::string> Want; // the attribute of each such element; empty: none written
    // Most DrawingML chart settings carry their value in val. The line width cases use w.
    const char* Attribute = "val";
};

// Each case starts from a fresh Plain and changes one setting. The whole list of values is
// compared, so an element written twice or in the wrong place fails as well.
void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ChartInfo info = Plain();
        c.Change(info);
        EXPECT_EQ(Values(ChartPart(info), c.Parent, c.Element, c.Attribute), c.Want);
    }
}

// Plain has exactly one group and one series, and G and S reach them.
ChartGroupInfo& G(ChartInfo& i) { return i.Groups[0]; }
ChartSeriesInfo& S(ChartInfo& i) { return i.Series[0]; }

TEST(XlsxChartWriterValues, LegendPositions) {
    std::vector<Case> cases;
    // The legend position is a letter. As the table expects, 'c' is written as "tr", while the
    // other letters are written unchanged.
    for (const auto& [position, want] :
         std::vector<std::pair<char, const char*>>{{'b', "b"}, {'t', "t"}, {'l', "l"}, {'r', "r"}, {'c', "tr"}})
        cases.push_back(
            {want, [p = position](ChartInfo& i) { i.LegendPosition = p; }, "c:legend", "c:legendPos", {want}});
    // Without a legend no legendPos is written under c:legend at all.
    cases.push_back({"no legend", [](ChartInfo& i) { i.Legend = false; }, "c:legend", "c:legendPos", {}});
    ExpectCases(cases);
}

// Every kind of group, each as the element DrawingML names it, and the settings that choose among
// the forms of one kind.
TEST(XlsxChartWriterValues, GroupKinds) {
    using K = ChartGroupInfo;
    // Gives a change that sets the kind and then, if more is set, adjusts the group further.
    const auto kind = [](K::Type t, std::function<void(ChartGroupInfo&)> more = {}) {
        return [t, more](ChartInfo& i) {
            G(i).Kind = t;
            if (more) more(G(i));
        };
    };
    // A Want of {""} checks only that exactly one such element exists under the parent, with no
    // val.
    ExpectCases({
        {"columns", kind(K::Bar), "c:plotArea", "c:barChart", {""}},
        {"columns' direction", kind(K::Bar), "c:barChart", "c:barDir", {"col"}},
        {"bars across", kind(K::Bar, [](auto& g) { g.Horizontal = true; }), "c:barChart", "c:barDir", {"bar"}},
        {"lines", kind(K::Line), "c:plotArea", "c:lineChart", {""}},
        {"areas", kind(K::Area), "c:plotArea", "c:areaChart", {""}},
        {"pie", kind(K::Pie), "c:plotArea", "c:pieChart", {""}},
        {"doughnut", kind(K::Pie, [](auto& g) { g.HoleSize = 40; }), "c:plotArea", "c:doughnutChart", {""}},
        {"doughnut's hole", kind(K::Pie, [](auto& g) { g.HoleSize = 40; }), "c:doughnutChart", "c:holeSize", {"40"}},
        {"pie's first slice",
         kind(K::Pie, [](auto& g) { g.FirstSliceAngle = 90; }),
         "c:pieChart",
         "c:firstSliceAng",
         {"90"}},
        {"scatter", kind(K::Scatter), "c:plotArea", "c:scatterChart", {""}},
        {"radar of lines", kind(K::Radar), "c:radarChart", "c:radarStyle", {"marker"}},
        {"filled radar",
         kind(K::Radar, [](auto& g) { g.RadarFilled = true; }),
         "c:radarChart",
         "c:radarStyle",
         {"filled"}},
        {"bubbles", kind(K::Bubble), "c:plotArea", "c:bubbleChart", {""}},
        {"bubbles' scale",
         kind(K::Bubble, [](auto& g) { g.BubbleScale = 250; }),
         "c:bubbleChart",
         "c:bubbleScale",
         {"250"}},
        {"bubbles by width",
         kind(K::Bubble, [](auto& g) { g.BubbleSizeIsWidth = true; }),
         "c:bubbleChart",
         "c:sizeRepresents",
         {"w"}},
        {"surface", kind(K::Surface), "c:plotArea", "c:surface3DChart", {""}},
        {"wireframe surface",
         kind(K::Surface, [](auto& g) { g.SurfaceWireframe = true; }),
         "c:surface3DChart",
         "c:wireframe",
         {"1"}},
        {"pie of pie", kind(K::OfPie), "c:ofPieChart", "c:ofPieType", {"pie"}},
        {"bar of pie", kind(K::OfPie, [](auto& g) { g.OfPieBar = true; }), "c:ofPieChart", "c:ofPieType", {"bar"}},
    });
}

TEST(XlsxChartWriterValues, Groupings) {
    using K = ChartGroupInfo;
    std::vector<Case> cases;
    for (K::Type t : {K::Bar, K::Line, K::Area}) {
        // Each of the three kinds is checked in its own element. Only bars call the unstacked form
        // "clustered"; lines and areas call it "standard".
        const char* e = t == K::Bar ? "c:barChart" : t == K::Line ? "c:lineChart" : "c:areaChart";
        const std::string unstacked = t == K::Bar ? "clustered" : "standard";
        const auto set = [t](bool stacked, bool percent) {
            return [=](ChartInfo& i) {
                G(i).Kind = t;
                // Percent implies stacked, so the 100% case sets both flags, as the model is
                // expected to hold them.
                G(i).Stacked = stacked || percent;
                G(i).Percent = percent;
            };
        };
        cases.push_back({"side by side", set(false, false), e, "c:grouping", {unstacked}});
        cases.push_back({"stacked", set(true, false), e, "c:grouping", {"stacked"}});
        cases.push_back({"stacked to 100%", set(true, true), e, "c:grouping", {"percentStacked"}});
    }
    ExpectCases(cases);
}

TEST(XlsxChartWriterValues, SplitsOfABarOfPie) {
    using K = ChartGroupInfo;
    std::vector<Case> cases;
    for (const auto& [split, want] : std::vector<std::pair<K::Split, const char*>>{{K::SplitAuto, "auto"},
                                                                                   {K::SplitByPosition, "pos"},
                                                                                   {K::SplitByValue, "val"},
                                                                                   {K::SplitByPercent, "percent"},
                                                                                   {K::SplitCustom, "cust"}})
        cases.push_back({want,
                         [s = split](ChartInfo& i) {
                             G(i).Kind = K::OfPie;
                             G(i).SplitType = s;
                             // Points are given in every case, so the custom split has something
                             // to write and the other splits show they are not disturbed by them.
                             G(i).SecondPlotPoints = {1, 2};
                         },
                         "c:ofPieChart",
                         "c:splitType",
                         {want}});
    // Under c:custSplit each chosen point is its own secondPiePt, in order.
    cases.push_back({"custom points",
                     [](ChartInfo& i) {
                         G(i).Kind = K::OfPie;
                         G(i).SplitType = K::SplitCustom;
                         G(i).SecondPlotPoints = {1, 2};
                     },
                     "c:custSplit",
                     "c:secondPiePt",
                     {"1", "2"}});
    ExpectCases(cases);
}

// Tick marks and label positions of both axes, each value on its own axis so that one written on
// the other axis shows.
TEST(XlsxChartWriterValues, AxisTicksAndLabels) {
    using A = ChartAxisFormat;
    std::vector<Case> cases;
    const std::vector<std::pair<A::Tick, const char*>> ticks = {
        {A::TickNone, "none"}, {A::TickInside, "in"}, {A::TickOutside, "out"}, {A::TickCross, "cross"}};
    // Each tick value is checked twice: as the value axis' major tick and as the category axis'
    // minor tick. A value written to the wrong axis or kind of tick then fails.
    for (const auto& [tick, want] : ticks) {
        cases.push_back(
            {want, [t = tick](ChartInfo& i) { i.ValueFormat.MajorTick = t; }, "c:valAx", "c:majorTickMark", {want}});
        cases.push_back(
            {want, [t = tick](ChartInfo& i) { i.CategoryFormat.MinorTick = t; }, "c:catAx", "c:minorTickMark", {want}});
    }
    for (const auto& [labels, want] : std::vector<std::pair<A::LabelPosition, const char*>>{
             {A::LabelNextTo, "nextTo"}, {A::LabelLow, "low"}, {A::LabelHigh, "high"}, {A::LabelNone, "none"}})
        cases.push_back(
            {want, [l = labels](ChartInfo& i) { i.CategoryFormat.Labels = l; }, "c:catAx", "c:tickLblPos", {want}});
    // Spacing of labels and tick marks as wide as the schema's unsigned short.
    for (const auto& [skip, want] : std::vector<std::pair<int, std::vector<std::string>>>{
             {1, {}}, {3, {"3"}}, {40000, {"40000"}}, {70000, {"65535"}}})
        for (const auto& [field, element] :
             {std::pair{&A::LabelSkip, "c:tickLblSkip"}, {&A::MarkSkip, "c:tickMarkSkip"}})
            cases.push_back({std::string(element) + " " + std::to_string(skip),
                             [s = skip, f = field](ChartInfo& i) { i.CategoryFormat.*f = s; }, "c:catAx", element,
                             want});
    ExpectCases(cases);
}

TEST(XlsxChartWriterValues, AxisScales) {
    // Both axes have a c:scaling. Lists of two give the category axis first and the value axis
    // second, in document order.
    ExpectCases({
        {"logarithmic", [](ChartInfo& i) { i.ValueFormat.Log = true; }, "c:scaling", "c:logBase", {"10"}},
        {"linear", [](ChartInfo&) {}, "c:scaling", "c:logBase", {}},
        {"reversed categories",
         [](ChartInfo& i) { i.CategoryFormat.Reversed = true; },
         "c:scaling",
         "c:orientation",
         {"maxMin", "minMax"}},
        {"reversed values",
         [](ChartInfo& i) { i.ValueFormat.Reversed = true; },
         "c:scaling",
         "c:orientation",
         {"minMax", "maxMin"}},
        {"limits", [](ChartInfo& i) { i.ValueFormat.Max = 80, i.ValueFormat.Min = -5; }, "c:scaling", "c:max", {"80"}},
        {"limits", [](ChartInfo& i) { i.ValueFormat.Max = 80, i.ValueFormat.Min = -5; }, "c:scaling", "c:min", {"-5"}},
        // The category axis crosses the value axis where the value axis' format says.
        {"crossing at a value", [](ChartInfo& i) { i.ValueFormat.CrossesAt = 7.5; }, "c:catAx", "c:crossesAt", {"7.5"}},
        {"crossing at the maximum",
         [](ChartInfo& i) { i.ValueFormat.CrossesMax = true; },
         "c:catAx",
         "c:crosses",
         {"max"}},
        {"crossing at zero", [](ChartInfo&) {}, "c:catAx", "c:crosses", {"autoZero"}},
        {"between categories", [](ChartInfo&) {}, "c:valAx", "c:crossBetween", {"between"}},
        {"at categories",
         [](ChartInfo& i) { i.CategoryFormat.Between = false; },
         "c:valAx",
         "c:crossBetween",
         {"midCat"}},
        {"hidden value axis", [](ChartInfo& i) { i.ValueAxis = false; }, "c:valAx", "c:delete", {"1"}},
        {"hidden category axis", [](ChartInfo& i) { i.CategoryAxis = false; }, "c:catAx", "c:delete", {"1"}},
    });
}

// Every dash pattern and width of a line, on the chart area's border: a width goes out as it is,
// whether or not it is one an .xls knows.
TEST(XlsxChartWriterValues, LineStylesAndWidths) {
    using L = ChartLine;
    // Every border is not automatic and coloured 112233, so the a:ln is written with a width. The
    // width defaults to kChartThinLine.
    const auto border = [](L::Pattern p, int64_t width = kChartThinLine) {
        return [=](ChartInfo& i) {
            i.ChartAreaBorder.Auto = false;
            i.ChartAreaBorder.Color = 0x112233;
            i.ChartAreaBorder.Style = p;
            i.ChartAreaBorder.Width = width;
        };
    };
    std::vector<Case> cases = {
        {"solid", border(L::Solid), "a:ln", "a:prstDash", {}},
        {"dash", border(L::Dash), "a:ln", "a:prstDash", {"dash"}},
        {"dot", border(L::Dot), "a:ln", "a:prstDash", {"sysDot"}},
        {"dash dot", border(L::DashDot), "a:ln", "a:prstDash", {"dashDot"}},
        {"dash dot dot", border(L::DashDotDot), "a:ln", "a:prstDash", {"sysDashDotDot"}},
        {"no line", border(L::None), "a:ln", "a:noFill", {""}},
        {"colour", border(L::Solid), "a:solidFill", "a:srgbClr", {"112233"}},
    };
    // Each width is written just as given, including 0 and widths an .xls has no name for.
    for (const char* emu : {"0", "3175", "9525", "12700", "19050", "28575", "63500", "20116800"})
        cases.push_back({emu, border(L::Solid, std::stoll(emu)), "c:spPr", "a:ln", {emu}, "w"});
    // Past the schema's range: its end.
    cases.push_back({"-5", border(L::Solid, -5), "c:spPr", "a:ln", {"0"}, "w"});
    cases.push_back({"too wide", border(L::Solid, int64_t(1) << 40), "c:spPr", "a:ln", {"20116800"}, "w"});
    ExpectCases(cases);
}

// Every marker a line series may carry, by its name in the schema; an automatic one writes none
// (the program chooses).
TEST(XlsxChartWriterValues, Markers) {
    using M = ChartMarker;
    std::vector<Case> cases;
    // An empty Want means no c:symbol under c:marker. That is what an automatic marker of default
    // size writes.
    const std::vector<std::pair<M, std::vector<std::string>>> markers = {
        {M::Auto, {}},
        {M::None, {"none"}},
        {M::Square, {"square"}},
        {M::Diamond, {"diamond"}},
        {M::Triangle, {"triangle"}},
        {M::X, {"x"}},
        {M::Star, {"star"}},
        {M::Dot, {"dot"}},
        {M::Dash, {"dash"}},
        {M::Circle, {"circle"}},
        {M::Plus, {"plus"}},
    };
    for (const auto& [marker, want] : markers)
        cases.push_back({want.empty() ? "auto" : want[0],
                         [m = marker](ChartInfo& i) {
                             G(i).Kind = ChartGroupInfo::Line;
                             S(i).Marker = m;
                         },
                         "c:marker", "c:symbol", want});
    // An automatic marker of a size of its own says so.
    cases.push_back({"auto sized",
                     [](ChartInfo& i) {
                         G(i).Kind = ChartGroupInfo::Line;
                         S(i).MarkerSize = 9;
                     },
                     "c:marker",
                     "c:symbol",
                     {"auto"}});
    ExpectCases(cases);
}

// What data labels show: each switch on its own, and all at once, reach their own element and no
// other.
TEST(XlsxChartWriterValues, DataLabels) {
    using Switch = bool ChartLabelShows::*;
    // Member pointers to the five switches, each paired with its element under c:dLbls.
    const std::vector<std::pair<Switch, const char*>> switches = {{&ChartLabelShows::Value, "c:showVal"},
                                                                  {&ChartLabelShows::Category, "c:showCatName"},
                                                                  {&ChartLabelShows::SeriesName, "c:showSerName"},
                                                                  {&ChartLabelShows::Percent, "c:showPercent"},
                                                                  {&ChartLabelShows::BubbleSize, "c:showBubbleSize"}};
    std::vector<Case> cases;
    // There are 25 cases: each switch on its own, checked against every element. Only its own
    // element reads 1, and the other four are still written with 0.
    for (const auto& [on, element] : switches)
        for (const auto& [other, otherElement] : switches)
            cases.push_back({std::string(element) + " in " + otherElement,
                             [on = on](ChartInfo& i) { S(i).Labels.*on = true; },
                             "c:dLbls",
                             otherElement,
                             {on == other ? "1" : "0"}});
    for (const auto& [on, element] : switches)
        cases.push_back({std::string("all: ") + element,
                         [](ChartInfo& i) {
                             // Aggregate initialisation sets the first five members of
                             // ChartLabelShows. All are true, so their order does not matter here.
                             S(i).Labels = {true, true, true, true, true};
                         },
                         "c:dLbls",
                         element,
                         {"1"}});
    // A point's own label says all five, as its series' does.
    for (const auto& [on, element] : switches)
        cases.push_back({std::string("point: ") + element,
                         [on = on](ChartInfo& i) {
                             // A label for point 1 only, with one switch on. It is written as its
                             // own c:dLbl holding that switch.
                             ChartSeriesInfo::PointLabel p;
                             p.Index = 1;
                             p.Shows.*on = true;
                             S(i).PointLabels = {p};
                         },
                         "c:dLbl",
                         element,
                         {"1"}});
    // The legend key is written as 0 whenever labels are written.
    cases.push_back(
        {"legend key never", [](ChartInfo& i) { S(i).Labels.Value = true; }, "c:dLbls", "c:showLegendKey", {"0"}});
    // A series with no switch on writes no c:dLbls at all.
    cases.push_back({"none", [](ChartInfo&) {}, "c:ser", "c:dLbls", {}});
    ExpectCases(cases);
}

TEST(XlsxChartWriterValues, TrendLines) {
    using T = ChartTrendLine;
    std::vector<Case> cases;
    for (const auto& [kind, want] : std::vector<std::pair<T::Kind, const char*>>{{T::Linear, "linear"},
                                                                                 {T::Log, "log"},
                                                                                 {T::Poly, "poly"},
                                                                                 {T::Power, "power"},
                                                                                 {T::Exp, "exp"},
                                                                                 {T::MovingAverage, "movingAvg"}})
        cases.push_back({want,
                         [k = kind](ChartInfo& i) {
                             T t;
                             t.Type = k;
                             S(i).TrendLines.push_back(t);
                         },
                         "c:trendline",
                         "c:trendlineType",
                         {want}});
    // Gives a change that adds one trend line with its defaults, adjusted by set.
    const auto with = [](std::function<void(T&)> set) {
        return [set](ChartInfo& i) {
            T t;
            set(t);
            S(i).TrendLines.push_back(t);
        };
    };
    cases.push_back({"order", with([](T& t) { t.Type = T::Poly, t.Order = 4; }), "c:trendline", "c:order", {"4"}});
    cases.push_back(
        {"period", with([](T& t) { t.Type = T::MovingAverage, t.Period = 5; }), "c:trendline", "c:period", {"5"}});
    cases.push_back({"equation", with([](T& t) { t.ShowEquation = true; }), "c:trendline", "c:dispEq", {"1"}});
    cases.push_back({"R squared", with([](T& t) { t.ShowRSquared = true; }), "c:trendline", "c:dispRSqr", {"1"}});
    // Only backward is checked here, with the value 1, while forward is also set to 2.
    cases.push_back(
        {"forecast", with([](T& t) { t.Forward = 2, t.Backward = 1; }), "c:trendline", "c:backward", {"1"}});
    ExpectCases(cases);
}

TEST(XlsxChartWriterValues, ErrorBars) {
    using E = ChartErrorBars;
    // Every set has Value 1 before set runs, so a case may override it. The group is a bar chart
    // unless a case asks for scatter.
    const auto bars = [](std::function<void(E&)> set, ChartGroupInfo::Type kind = ChartGroupInfo::Bar) {
        return [set, kind](ChartInfo& i) {
            G(i).Kind = kind;
            E e;
            e.Value = 1;
            set(e);
            S(i).ErrorBars.push_back(e);
        };
    };
    std::vector<Case> cases;
    for (const auto& [side, want] :
         std::vector<std::pair<E::Side, const char*>>{{E::Both, "both"}, {E::Plus, "plus"}, {E::Minus, "minus"}})
        cases.push_back({want, bars([s = side](E& e) { e.Bars = s; }), "c:errBars", "c:errBarType", {want}});
    for (const auto& [kind, want] : std::vector<std::pair<E::Kind, const char*>>{{E::Fixed, "fixedVal"},
                                                                                 {E::Percent, "percentage"},
                                                                                 {E::StdDev, "stdDev"},
                                                                                 {E::StdError, "stdErr"},
                                                                                 {E::Custom, "cust"}})
        cases.push_back({want,
                         bars([k = kind](E& e) {
                             e.Type = k;
                             // Both references are set for every kind, so a custom set has sources
                             // to write. The other kinds show that they still write their own
                             // type.
                             e.PlusValues.Ref = e.MinusValues.Ref = "'数据'!$B$1:$B$3";
                         }),
                         "c:errBars",
                         "c:errValType",
                         {want}});
    cases.push_back({"end caps", bars([](E& e) { e.NoEndCap = true; }), "c:errBars", "c:noEndCap", {"1"}});
    // The direction is checked on a scatter chart, which has both axes to choose from. On the
    // fixture's line chart the .xlsx bars carried no errDir.
    cases.push_back(
        {"along X", bars([](E& e) { e.X = true; }, ChartGroupInfo::Scatter), "c:errBars", "c:errDir", {"x"}});
    cases.push_back(
        {"along Y", bars([](E& e) { e.X = false; }, ChartGroupInfo::Scatter), "c:errBars", "c:errDir", {"y"}});
    ExpectCases(cases);
}

} // namespace chart_writer_values

} // namespace xlsx_chart_writer_values_test
