// Trend lines and error bars of a chart: the child series an .xls keeps them in read onto their
// series, written as the chart part's trendline and errBars elements, read back from them and
// built into child series again.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSChartBuild.h"
#include "spreadsheet/formats/biff/XLSChartRead.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/ChartTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_chart_trends_test {

using namespace qm::xls;
using namespace qmtest::charts;

namespace {

std::filesystem::path Fixture() { return qmtest::DataFile("charts/lo_chart_trends.xls"); }

// Builds the reference followed by every point with a trailing comma. For example, an empty Ref
// with points {"1", "2.5"} gives "1,2.5,". An empty source gives "", which is why the expected
// lines read "plus[]" and "minus[]".
std::string Describe(const ChartSource& s) {
    std::string out = s.Ref;
    for (const std::string& p : s.Points) out += p + ",";
    return out;
}

// The series (name, values, group, data labels' font) and their trend lines and error bars, a
// line each.
std::string Describe(const ChartInfo& c) {
    // These names are indexed by the numeric value of Type, Bars and Type, so their order has to
    // follow the numbering of each enum. A value outside 0..5, 0..2 or 0..4 would read past its
    // array.
    static const char* const trends[] = {"linear", "log", "poly", "power", "exp", "movingAvg"};
    static const char* const sides[] = {"both", "plus", "minus"};
    static const char* const kinds[] = {"fixed", "percent", "stddev", "stderr", "custom"};
    std::ostringstream o;
    // One line per group comes first: the group's kind as a number, then the indices of its
    // series. For example, "group 4: 0 1".
    for (size_t g = 0; g < c.Groups.size(); ++g) {
        o << "group " << c.Groups[g].Kind << ":";
        for (int k : c.Groups[g].Series) o << ' ' << k;
        o << "\n";
    }
    for (size_t k = 0; k < c.Series.size(); ++k) {
        const ChartSeriesInfo& s = c.Series[k];
        // The name's Ref and Text are joined with nothing between them. A series named by a
        // reference shows only the reference. The label font is printed only when it differs from
        // the default.
        o << k << " series " << s.Name.Ref << s.Name.Text << " " << s.Values.Ref << " labels" << LabelLetters(s.Labels)
          << (s.LabelFont.Default() ? "" : " labelfont " + s.LabelFont.Name) << "\n";
        for (const ChartTrendLine& t : s.TrendLines) {
            o << k << " trend " << trends[t.Type];
            // Order is printed only for polynomials and Period only for moving averages. Values
            // left in those fields on other kinds therefore never make two descriptions differ.
            if (t.Type == ChartTrendLine::Poly) o << " order" << t.Order;
            if (t.Type == ChartTrendLine::MovingAverage) o << " period" << t.Period;
            o << " [" << t.Name << "] intercept" << Num(t.Intercept) << " fwd" << Num(t.Forward) << " back"
              << Num(t.Backward) << " eq" << t.ShowEquation << " r2" << t.ShowRSquared << " line " << RawLine(t.Line)
              << (t.LabelFont.Default() ? "" : " labelfont " + t.LabelFont.Name + "/" + Num(t.LabelFont.Size))
              << (t.LabelNumberFormat.empty() ? "" : " labelfmt " + t.LabelNumberFormat) << "\n";
        }
        // One line per set of error bars: the direction, the side, the kind, the value, "nocap" if
        // end caps are off, and the plus and minus sources described as above.
        for (const ChartErrorBars& e : s.ErrorBars)
            o << k << " bars " << (e.X ? "x " : "y ") << sides[e.Bars] << " " << kinds[e.Type] << " " << Num(e.Value)
              << (e.NoEndCap ? " nocap" : "") << " plus[" << Describe(e.PlusValues) << "] minus["
              << Describe(e.MinusValues) << "] line " << RawLine(e.Line) << "\n";
    }
    return o.str();
}

// Gives one description per chart of the workbook, in the order the kit's Described visits them.
// It is compared whole against FixtureCharts.
std::vector<std::string> Charts(TXLSWorkbook& wb) {
    return Described(wb, [](const ChartInfo& c) { return Describe(c); });
}

// What the fixture's charts hold, as the script made them through LibreOffice (which writes every
// trend line with its equation and R² shown, and its own colours for lines).
const std::vector<std::string>& FixtureCharts() {
    // The three strings match chart1.xml, chart2.xml and chart3.xml of the saved .xlsx. The first
    // test searches those parts as the scatter, line and bar charts. The vector is static, so the
    // reference returned stays valid and later tests can copy and edit it.
    static const std::vector<std::string> charts = {
        "group 4: 0 1\n"
        "0 series '数据'!$B$1 '数据'!$B$2:$B$7 labels-\n"
        "0 trend linear [趋势] intercept2 fwd1 back0.5 eq1 r21 line FF0000/0/9525 labelfont Calibri/10\n"
        "0 trend poly order3 [] interceptauto fwd0 back0 eq1 r21 line 000000/0/9525 labelfont Calibri/10\n"
        "0 bars x plus percent 10 plus[] minus[] line auto\n"
        "0 bars y both fixed 1.5 plus[] minus[] line auto\n"
        "1 series '数据'!$C$1 '数据'!$C$2:$C$7 labels-\n"
        "1 trend movingAvg period2 [] interceptauto fwd0 back0 eq1 r21 line 000000/0/9525 labelfont Calibri/10\n",
        "group 1: 0 1\n"
        "0 series '数据'!$B$1 '数据'!$B$2:$B$7 labels-\n"
        "0 bars y minus stddev 1 plus[] minus[] line auto\n"
        "1 series '数据'!$C$1 '数据'!$C$2:$C$7 labels-\n"
        "1 bars y both custom 0 plus['数据'!$D$2:$D$7] minus['数据'!$D$2:$D$7] line auto\n",
        "group 0: 0 1\n"
        "0 series '数据'!$B$1 '数据'!$B$2:$B$7 labels-\n"
        "0 trend exp [] interceptauto fwd0 back0 eq1 r21 line 000000/0/9525 labelfont Calibri/10\n"
        "0 bars y both stderr 0 plus[] minus[] line auto\n"
        "1 series '数据'!$C$1 '数据'!$C$2:$C$7 labels-\n"
        "1 trend log [] interceptauto fwd0 back0 eq1 r21 line 000000/0/9525 labelfont Calibri/10\n"
        "1 trend power [] interceptauto fwd0 back0 eq1 r21 line 000000/0/9525 labelfont Calibri/10\n",
    };
    return charts;
}

// The child series of an .xls chart are read onto their series; the .xlsx chart parts carry them
// in the schema's order, with nothing lost; saved as .xls again the records are the same bytes.
TEST(XlsxChartTrends, AnXlsChartsTrendLinesAndErrorBarsReachTheXlsx) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    // LoadWorkbookFromFile returns 1 on success and otherwise fills error, which is streamed into
    // the failure message.
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    // Checks the model read straight from the .xls before anything is written. Every later
    // comparison against FixtureCharts then starts from a known state.
    EXPECT_EQ(Charts(*wb), FixtureCharts());

    const auto file = dir.path() / "trends.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(file.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    // gtest evaluates a streamed message only when the check fails. front() is therefore reached
    // only when the list of losses is not empty.
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();
    const ZipReader zip = ZipReader::FromFile(file.string());
    const std::string scatter = Part(zip, "xl/charts/chart1.xml"), line = Part(zip, "xl/charts/chart2.xml"),
                      bar = Part(zip, "xl/charts/chart3.xml");
    // Each entry pairs a chart part with a fragment that must appear in it verbatim. This pins the
    // writer's element order and its spelling of empty elements as ` />`. In the first fragment,
    // name, spPr, type, forward, backward, intercept, dispRSqr, dispEq and the label follow one
    // another.
    const struct {
        const std::string* Xml;
        const char* What;
    } expected[] = {
        {&scatter, "<c:marker><c:symbol val=\"none\" /></c:marker><c:trendline><c:name>趋势</c:name><c:spPr><a:ln "
                   "w=\"9525\"><a:solidFill><a:srgbClr val=\"FF0000\" /></a:solidFill></a:ln></c:spPr><c:trendlineType "
                   "val=\"linear\" /><c:forward val=\"1\" /><c:backward val=\"0.5\" /><c:intercept val=\"2\" "
                   "/><c:dispRSqr val=\"1\" /><c:dispEq val=\"1\" /><c:trendlineLbl><c:txPr>"},
        {&scatter, "<c:trendlineType val=\"poly\" /><c:order val=\"3\" /><c:dispRSqr"},
        {&scatter, "</c:trendline><c:errBars><c:errDir val=\"x\" /><c:errBarType val=\"plus\" /><c:errValType "
                   "val=\"percentage\" /><c:noEndCap val=\"0\" /><c:val val=\"10\" /></c:errBars><c:errBars><c:errDir "
                   "val=\"y\" /><c:errBarType val=\"both\" /><c:errValType val=\"fixedVal\" /><c:noEndCap val=\"0\" "
                   "/><c:val val=\"1.5\" /></c:errBars><c:xVal>"},
        {&scatter, "<c:trendlineType val=\"movingAvg\" /><c:period val=\"2\" />"},
        {&line, "<c:errBars><c:errBarType val=\"minus\" /><c:errValType val=\"stdDev\" /><c:noEndCap val=\"0\" "
                "/><c:val val=\"1\" /></c:errBars><c:cat>"},
        {&line, "<c:errBars><c:errBarType val=\"both\" /><c:errValType val=\"cust\" /><c:noEndCap val=\"0\" "
                "/><c:plus><c:numRef><c:f>'数据'!$D$2:$D$7</c:f></c:numRef></c:plus><c:minus><c:numRef><c:f>'数据'!$"
                "D$2:$D$7</c:f></c:numRef></c:minus></c:errBars>"},
        {&bar, "<c:invertIfNegative val=\"0\" /><c:trendline>"},
        {&bar, "<c:errBars><c:errBarType val=\"both\" /><c:errValType val=\"stdErr\" /><c:noEndCap val=\"0\" "
               "/></c:errBars><c:cat>"},
    };
    // Prints the whole part on failure, so a wrong order or value can be seen in context.
    for (const auto& e : expected) EXPECT_NE(e.Xml->find(e.What), std::string::npos) << e.What << "\n" << *e.Xml;

    // Saved as .xls again, the charts keep their records byte for byte.
    const auto again = dir.path() / "again.xls";
    ASSERT_EQ(wb->SaveAsFormat(again.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, again.string(), &error), 1) << error;
    // KeptCharts comes from the kit. Both workbooks must hold three charts before their records
    // are compared one against another.
    const auto before = KeptCharts(*wb), after = KeptCharts(*back);
    ASSERT_EQ(after.size(), 3u);
    ASSERT_EQ(before.size(), 3u);
    ExpectSameRecords(before, after);
}

// Our .xlsx of the fixture opened: the charts are built into child series again, and they read
// back the same, saved as .xls and opened, and saved as .xlsx again with the same chart parts.
TEST(XlsxChartTrends, TheXlsxsTrendLinesAndErrorBarsGoThroughTheModel) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    const auto first = dir.path() / "first.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(first.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();

    auto opened = TXLSWorkbook::Create();
    // Reads the .xlsx just written. Trend lines and error bars then come only from the trendline
    // and errBars elements, not from the .xls records.
    ASSERT_EQ(LoadWorkbookFromFile(*opened, first.string(), &error), 1) << error;
    EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
    // Matching FixtureCharts here shows that the .xlsx reader rebuilt the same child series that
    // the .xls reader produced.
    EXPECT_EQ(Charts(*opened), FixtureCharts());

    const auto xls = dir.path() / "back.xls";
    // Saves the workbook opened from the .xlsx, so the .xls records are built anew from the model
    // rather than copied from the fixture.
    ASSERT_EQ(opened->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << opened->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    EXPECT_EQ(Charts(*back), FixtureCharts());

    const auto second = dir.path() / "second.xlsx";
    // Saved from the opened workbook, not from back. Equal chart parts show that reading an .xlsx
    // and writing it again changes none of the three charts.
    ASSERT_EQ(opened->SaveAsFormat(second.string(), xlsFormatXLSX), xlsOk) << opened->GetLastSaveError();
    const ZipReader a = ZipReader::FromFile(first.string()), b = ZipReader::FromFile(second.string());
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "xl/charts/chart" + std::to_string(i) + ".xml";
        EXPECT_EQ(Part(b, name), Part(a, name)) << name;
    }
}

// Builds a series on one column of the sheet "数据": the name in row 1, values in rows 2 to 5, and
// categories in A2:A5. For example, "B" gives values '数据'!$B$2:$B$5 and name '数据'!$B$1.
ChartSeriesInfo Series(const std::string& column) {
    ChartSeriesInfo s;
    s.Values.Ref = "'数据'!$" + column + "$2:$" + column + "$5";
    s.Categories.Ref = "'数据'!$A$2:$A$5";
    s.Name.Ref = "'数据'!$" + column + "$1";
    return s;
}

// Everything but the kind keeps its default, so Describe shows the defaults next to any field a
// case sets.
ChartTrendLine Trend(ChartTrendLine::Kind kind) {
    ChartTrendLine t;
    t.Type = kind;
    return t;
}

// With x left false the bars run along Y, as on every chart kind that is not scatter in these
// cases.
ChartErrorBars Bars(ChartErrorBars::Kind kind, ChartErrorBars::Side side, double value, bool x = false) {
    ChartErrorBars e;
    e.Type = kind;
    e.Bars = side;
    e.Value = value;
    e.X = x;
    return e;
}

// Literal numbers with no Ref. For example, {"1", "2.5", "0.5", "3"} is described as
// "1,2.5,0.5,3,".
ChartSource Numbers(std::vector<std::string> points) {
    ChartSource s;
    s.Points = std::move(points);
    s.Numbers = true;
    return s;
}

// Trend lines and error bars of every kind survive records made from them and read back, and an
// .xlsx saved from those records and opened again; the series around them keep their numbers.
TEST(XlsxChartTrends, ChildSeriesReadBackToTheSameChart) {
    // Each case pairs a label for SCOPED_TRACE with a chart built by hand.
    std::vector<std::pair<const char*, ChartInfo>> cases;
    {
        ChartInfo c;
        c.Groups = {ChartGroupInfo{}};
        c.Groups[0].Kind = ChartGroupInfo::Line;
        c.Groups[0].Series = {0, 1, 2};
        c.Series = {Series("B"), Series("C"), Series("D")};
        ChartTrendLine linear = Trend(ChartTrendLine::Linear);
        linear.Name = "走势";
        linear.Intercept = -1.25;
        linear.Forward = 2;
        linear.Backward = 1;
        // The chained assignment turns both switches on.
        linear.ShowEquation = linear.ShowRSquared = true;
        linear.Line.Auto = false;
        linear.Line.Color = 0x00B050;
        linear.Line.Style = ChartLine::Dash;
        linear.Line.Width = 19050;
        linear.LabelFont.Name = "宋体";
        linear.LabelFont.Size = 12;
        linear.LabelFont.Bold = true;
        linear.LabelNumberFormat = "0.000";
        ChartTrendLine poly = Trend(ChartTrendLine::Poly);
        // Order 6 is expected to pass through the records, while the damage test below refuses
        // order 7.
        poly.Order = 6;
        poly.ShowRSquared = true;
        c.Series[0].TrendLines = {linear, poly};
        ChartErrorBars percent = Bars(ChartErrorBars::Percent, ChartErrorBars::Plus, 5);
        percent.NoEndCap = true;
        percent.Line.Auto = false;
        percent.Line.Color = 0xFF0000;
        c.Series[0].ErrorBars = {percent};
        // The middle series has none; the last one's data labels in a font of their own.
        c.Series[2].Labels = LabelShows("v");
        c.Series[2].LabelFont.Name = "黑体";
        c.Series[2].TrendLines = {Trend(ChartTrendLine::Exp)};
        c.Series[2].ErrorBars = {Bars(ChartErrorBars::StdDev, ChartErrorBars::Both, 2)};
        cases.emplace_back("lines with named, coloured and labelled trend lines", c);
    }
    {
        ChartInfo c;
        c.Groups = {ChartGroupInfo{}};
        c.Groups[0].Kind = ChartGroupInfo::Scatter;
        c.Groups[0].Series = {0, 1};
        c.Series = {Series("B"), Series("C")};
        ChartTrendLine average = Trend(ChartTrendLine::MovingAverage);
        average.Period = 3;
        c.Series[0].TrendLines = {average, Trend(ChartTrendLine::Log), Trend(ChartTrendLine::Power)};
        // One custom set takes its plus values from cells and its minus values from literal
        // numbers, so both kinds of source are carried in a single set.
        ChartErrorBars custom = Bars(ChartErrorBars::Custom, ChartErrorBars::Both, 0);
        custom.PlusValues.Ref = "'数据'!$D$2:$D$5";
        custom.MinusValues = Numbers({"1", "2.5", "0.5", "3"});
        // A fixed minus bar along X is followed by the custom Y bars on the same scatter series.
        // Both directions live on one series.
        c.Series[1].ErrorBars = {Bars(ChartErrorBars::Fixed, ChartErrorBars::Minus, 0.75, true), custom};
        cases.emplace_back("a scatter chart's bars along both axes, custom ones from cells and numbers", c);
    }
    {
        ChartInfo c;
        // Two groups: a bar group holding series 0 and a line group holding series 1.
        c.Groups = {ChartGroupInfo{}, ChartGroupInfo{}};
        c.Groups[0].Kind = ChartGroupInfo::Bar;
        c.Groups[0].Series = {0};
        c.Groups[1].Kind = ChartGroupInfo::Line;
        c.Groups[1].Series = {1};
        c.Series = {Series("B"), Series("C")};
        c.Series[0].ErrorBars = {Bars(ChartErrorBars::StdError, ChartErrorBars::Both, 0)};
        ChartErrorBars minus = Bars(ChartErrorBars::Custom, ChartErrorBars::Minus, 0);
        minus.MinusValues = Numbers({"1", "2", "3", "4"});
        c.Series[1].ErrorBars = {minus};
        c.Series[1].TrendLines = {Trend(ChartTrendLine::Linear)};
        cases.emplace_back("bars and a line, the line's custom bars one side only", c);
    }
    for (const auto& [what, info] : cases) {
        SCOPED_TRACE(what);
        auto wb = BookWithData();
        std::unique_ptr<TXLSCustomChart> chart;
        ChartInfo back;
        // BuildReadingBack comes from the kit. It fills chart with records built from info and
        // back with what those records read as, and takes Describe to show a chart. Wrapping it in
        // ASSERT_NO_FATAL_FAILURE stops this case if an assertion fails inside it.
        ASSERT_NO_FATAL_FAILURE(BuildReadingBack(
            info, *wb, [](const ChartInfo& c) { return Describe(c); }, chart, back));
        EXPECT_TRUE(back.LostFormats.empty()) << back.LostFormats.front();

        XLSShapeAnchor anchor;
        // The comma operator sets all four corners in one statement: columns 1 to 8, rows 1 to 16.
        anchor.Col1 = 1, anchor.Row1 = 1, anchor.Col2 = 8, anchor.Row2 = 16;
        // Places the chart on the third sheet of BookWithData. The unique_ptr is moved in, so
        // chart must not be used afterwards.
        ASSERT_TRUE(AddChartShape(wb->GetWorksheets().RawItem(2)->Drawing(), anchor, std::move(chart)));
        std::string bytes, error;
        // Writes the .xlsx into memory with default options; 1 means success.
        ASSERT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
        EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();
        auto opened = TXLSWorkbook::Create();
        ASSERT_EQ(LoadXLSXFromBytes(*opened, bytes, &error), 1) << error;
        EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
        ChartInfo reopened;
        const TMsoDrawing* d = opened->GetWorksheets().RawItem(2)->GetDrawing();
        // Exactly one shape must come back on that sheet, so front() below is the chart just
        // placed.
        ASSERT_TRUE(d && d->Shapes().Count() == 1);
        const auto& kept = *d->Shapes().All().front();
        ASSERT_TRUE(kept.ChartValue() && kept.ChartValue()->GetInfo(reopened));
        // Compared against info, not back. The whole path from the model to records, to .xlsx and
        // back to the model must leave the chart as it was written by hand.
        EXPECT_EQ(Describe(reopened), Describe(info));
    }
}

// Child series that point nowhere, or records of kinds the file format does not have, refuse the
// chart as damaged; references of child series the chart cannot keep are named.
TEST(XlsxChartTrends, DamagedChildSeriesRefuseTheChartAndLostReferencesAreNamed) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    // The first chart KeptCharts gives for the fixture. Its records are copied and changed below,
    // while the original is never touched.
    const TXLSCustomChart& kept = *KeptCharts(*wb)[0]->ChartValue();
    // The first record of an id changed (an empty change drops it).
    const auto readsWith = [&](uint16_t id, const std::function<void(TXLSBlob&)>& change) {
        TXLSCustomChart copy(kept.Calculator, kept.SheetIndex);
        copy.BiffVersion = kept.BiffVersion;
        bool done = false;
        for (const TXLSCustomChart::Item& it : kept.Items) {
            TXLSCustomChart::Item c;
            c.Id = it.Id;
            c.Formula = it.Formula;
            // Items without data stay without data in this copy. A change aimed at such an item
            // would have no blob to work on.
            if (it.Data) {
                c.Data = std::make_unique<TXLSBlob>(it.Data->GetDataLength());
                c.Data->AppendBlob(it.Data.get());
            }
            // The done flag limits the change to the first record with that id. Later records of
            // the same id are copied unchanged.
            if (it.Id == id && !done) {
                done = true;
                // With no change the record is skipped before push_back, so the copy lacks it.
                if (!change) continue;
                change(*c.Data);
            }
            copy.Items.push_back(std::move(c));
        }
        ChartInfo info;
        return ReadChartInfo(copy, info);
    };
    // With id 0 and no change the copy must read. Each refusal below therefore rests on its one
    // change alone.
    EXPECT_TRUE(readsWith(0, nullptr));
    // Every row alters one byte or the length of the first record of an id, or drops it, and
    // ReadChartInfo must then return false. The byte values come from the rows' descriptions.
    const struct {
        const char* What;
        uint16_t Id;
        std::function<void(TXLSBlob&)> Change;
    } refused[] = {
        {"a parent past the series", 0x104A, [](TXLSBlob& b) { b.GetBuff()[0] = 0x50; }},
        {"a parent that is a trend line", 0x104A, [](TXLSBlob& b) { b.GetBuff()[0] = 2; }},
        {"a parent numbered 0", 0x104A, [](TXLSBlob& b) { b.GetBuff()[0] = 0; }},
        {"a trend line of no series", 0x104A, nullptr},
        {"an unknown kind of trend line", 0x104B, [](TXLSBlob& b) { b.GetBuff()[0] = 9; }},
        {"a polynomial of order 7", 0x104B, [](TXLSBlob& b) { b.GetBuff()[1] = 7; }},
        {"a short trend line", 0x104B, [](TXLSBlob& b) { b.SetDataLength(12); }},
        {"error bars of no direction", 0x105B, [](TXLSBlob& b) { b.GetBuff()[0] = 0; }},
        {"an unknown kind of error bars", 0x105B, [](TXLSBlob& b) { b.GetBuff()[1] = 6; }},
    };
    for (const auto& r : refused) EXPECT_FALSE(readsWith(r.Id, r.Change)) << r.What;

    // A trend line named by a reference, custom error bars whose reference readers cannot follow:
    // named among the losses.
    const auto copied = [](const TXLSCustomChart& chart) {
        auto copy = std::make_unique<TXLSCustomChart>(chart.Calculator, chart.SheetIndex);
        copy->BiffVersion = chart.BiffVersion;
        for (const TXLSCustomChart::Item& it : chart.Items) {
            TXLSCustomChart::Item& c = copy->Items.emplace_back();
            c.Id = it.Id;
            c.Formula = it.Formula;
            c.Data = std::make_unique<TXLSBlob>(it.Data ? it.Data->GetDataLength() : 0);
            if (it.Data) c.Data->AppendBlob(it.Data.get());
        }
        return copy;
    };
    // The AI of the given id in the n-th SERIES (0-based).
    const auto ai = [](TXLSCustomChart& chart, int n, uint8_t id) -> TXLSCustomChart::Item& {
        int seen = -1;
        for (TXLSCustomChart::Item& it : chart.Items) {
            if (it.Id == 0x1003) ++seen;
            if (seen == n && it.Id == 0x1051 && it.Data->GetBuff()[0] == id) return it;
        }
        // On a miss the failure is recorded and the first item is returned, so the caller still
        // gets a reference to write through.
        ADD_FAILURE() << "no AI " << int(id) << " in series " << n;
        return chart.Items.front();
    };
    auto named = copied(kept);
    // The expectations below show that this AI belongs to the first trend line of series 0. Byte 1
    // is changed and the formula of series 0's AI 0 is put in, so the name becomes a reference.
    TXLSCustomChart::Item& name = ai(*named, 1, 0);
    name.Data->GetBuff()[1] = 2;
    name.Formula = ai(*named, 0, 0).Formula;
    ChartInfo info;
    ASSERT_TRUE(ReadChartInfo(*named, info));
    // The name is not kept in another form but emptied, and only this one loss is named.
    EXPECT_EQ(info.LostFormats, std::vector<std::string>{"趋势线名称的引用"});
    EXPECT_EQ(info.Series[0].TrendLines[0].Name, "");
    auto custom = copied(*KeptCharts(*wb)[1]->ChartValue());
    // The fourth SERIES record of the second chart loses the formula of its AI 1. The custom
    // values can then no longer be followed, and that is the only loss reported.
    ai(*custom, 3, 1).Formula.reset();
    ASSERT_TRUE(ReadChartInfo(*custom, info));
    EXPECT_EQ(info.LostFormats, std::vector<std::string>{"误差线的自定义值"});
}

// What the other format cannot say is named: an .xls pie's trend lines and error bars, plus and
// minus bars of different kinds (one set a direction in an .xlsx); an .xlsx trend line label's
// place, and a second set of bars in one direction; an .xls trend line label's place.
TEST(XlsxChartTrends, WhatTheOtherFormatCannotSayIsNamed) {
    auto wb = BookWithData();
    ChartInfo pie;
    pie.Groups = {ChartGroupInfo{}};
    pie.Groups[0].Kind = ChartGroupInfo::Pie;
    pie.Groups[0].Series = {0};
    pie.Series = {Series("B")};
    pie.Series[0].TrendLines = {Trend(ChartTrendLine::Linear)};
    pie.Series[0].ErrorBars = {Bars(ChartErrorBars::Fixed, ChartErrorBars::Both, 1)};
    ChartInfo line;
    line.Groups = {ChartGroupInfo{}};
    line.Groups[0].Kind = ChartGroupInfo::Line;
    line.Groups[0].Series = {0};
    line.Series = {Series("B")};
    // Two Y sets with different kinds on one side each. As the expected description shows, only
    // the first, plus fixed 1, survives, and the bars are named lost.
    line.Series[0].ErrorBars = {Bars(ChartErrorBars::Fixed, ChartErrorBars::Plus, 1),
                                Bars(ChartErrorBars::Percent, ChartErrorBars::Minus, 5)};
    using Lost = std::vector<std::string>;
    // Each tuple holds the chart, the losses ReadChartInfo must name, and the description of what
    // is left. The pie keeps its series but neither its trend line nor its bars.
    for (const auto& [info, lost, left] :
         {std::tuple{pie, Lost{"趋势线", "误差线"}, "group 3: 0\n0 series '数据'!$B$1 '数据'!$B$2:$B$5 labels-\n"},
          std::tuple{line, Lost{"误差线"},
                     "group 1: 0\n0 series '数据'!$B$1 '数据'!$B$2:$B$5 labels-\n"
                     "0 bars y plus fixed 1 plus[] minus[] line auto\n"}}) {
        std::string why;
        // A null result means the build refused, and why then holds the reason.
        auto chart = BuildChart(info, *wb, 2, false, &why);
        ASSERT_TRUE(chart) << why;
        ChartInfo back;
        ASSERT_TRUE(ReadChartInfo(*chart, back));
        EXPECT_EQ(back.LostFormats, lost);
        EXPECT_EQ(Describe(back), left);
    }
    ChartInfo labelled = line;
    labelled.Series[0].ErrorBars.clear();
    labelled.Series[0].TrendLines = {Trend(ChartTrendLine::Linear)};
    // Showing the equation makes the build give the trend line a label. That label is where the
    // last POS record below comes from.
    labelled.Series[0].TrendLines[0].ShowEquation = true;
    std::string why;
    auto moved = BuildChart(labelled, *wb, 2, false, &why);
    ASSERT_TRUE(moved) << why;
    ChartInfo back;
    ASSERT_TRUE(ReadChartInfo(*moved, back));
    EXPECT_TRUE(back.LostFormats.empty());
    // The label's POS (the chart's last) moved off its place.
    auto pos = std::find_if(moved->Items.rbegin(), moved->Items.rend(),
                            [](const TXLSCustomChart::Item& it) { return it.Id == 0x104F; });
    ASSERT_NE(pos, moved->Items.rend());
    // Byte 4 of the POS is set to 120, which moves the label off its place. The read must then
    // name the label's position as lost.
    pos->Data->GetBuff()[4] = 120;
    ASSERT_TRUE(ReadChartInfo(*moved, back));
    EXPECT_EQ(back.LostFormats, Lost{"趋势线标签的位置"});

    // Our .xlsx of the fixture with a trend line label placed by hand in a number format of its
    // own, and a second set of Y bars.
    std::string xlsx;
    auto fixture = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*fixture, Fixture().string(), &error), 1) << error;
    ASSERT_EQ(SaveXLSXToBytes(*fixture, xlsx, {}, &error), 1) << error;
    const ZipReader in(xlsx);
    // The fixture's first chart, the one with the trend line label and the Y bars that
    // FixtureCharts()[0] describes.
    std::string chart = Part(in, "xl/charts/chart1.xml");
    const std::string label = "<c:trendlineLbl><c:txPr>";
    const std::string bars = "<c:errBars><c:errDir val=\"y\" />";
    ASSERT_NE(chart.find(label), std::string::npos);
    ASSERT_NE(chart.find(bars), std::string::npos);
    // Only the first label is replaced. Its manual layout cannot be kept, while its number format
    // is expected to reach the model.
    chart.replace(chart.find(label), label.size(),
                  "<c:trendlineLbl><c:layout><c:manualLayout><c:x val=\"0.2\" /><c:y val=\"0.1\" "
                  "/></c:manualLayout></c:layout><c:numFmt formatCode=\"0.00\" sourceLinked=\"0\" /><c:txPr>");
    // Inserted before the fixture's Y bars, so the added plus stdDev set becomes the first Y set
    // in document order. That is the set the expectation keeps.
    chart.insert(chart.find(bars),
                 "<c:errBars><c:errDir val=\"y\" /><c:errBarType val=\"plus\" /><c:errValType val=\"stdDev\" "
                 "/></c:errBars>");
    auto opened = TXLSWorkbook::Create();
    // WithChartPart comes from the kit. It is given the package and the edited chart1.xml.
    ASSERT_EQ(LoadXLSXFromBytes(*opened, WithChartPart(in, chart), &error), 1) << error;
    // A single message names both losses: the label's position and the second set of error bars.
    EXPECT_EQ(opened->GetLoadLosses(),
              std::vector<std::string>{"工作表“数据”中图表的部分格式（趋势线标签的位置、误差线）未读入"});
    // The rest of the chart is kept: the label's number format, the first Y bars of the file.
    std::vector<std::string> expected = FixtureCharts();
    const std::string font = "labelfont Calibri/10";
    // find gives the first "labelfont Calibri/10", which is the linear trend line's. That is the
    // line whose label was given the 0.00 format.
    expected[0].insert(expected[0].find(font) + font.size(), " labelfmt 0.00");
    const std::string stdDev = "0 bars y plus stddev 0 plus[] minus[] line auto\n";
    // The fixture's fixed 1.5 Y bars are the second Y set now and are dropped. The inserted stddev
    // set takes their place, with value 0 since it wrote no c:val.
    expected[0].replace(expected[0].find("0 bars y both fixed"),
                        std::string("0 bars y both fixed 1.5 plus[] minus[] line auto\n").size(), stdDev);
    EXPECT_EQ(Charts(*opened), expected);
}

} // namespace

} // namespace xlsx_chart_trends_test
