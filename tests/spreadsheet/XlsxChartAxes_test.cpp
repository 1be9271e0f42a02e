// Secondary axes and the series axis of 3-D charts between .xls records, the plain chart values and
// .xlsx chart parts: groups on a second axis pair keep their pair, its axes' look and titles; the
// series axis keeps its look and title; groups that cannot share a plot are refused and named.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSChartBuild.h"
#include "spreadsheet/formats/biff/XLSChartRead.h"
#include "spreadsheet/formats/ooxml/XLSXChartsReader.h"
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
#include "tests/spreadsheet/XlsxFeaturesFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_chart_axes_test {

using namespace qm::xls;
using namespace qmtest::charts;

namespace {

using qmtest::charts::Describe;

// The fixture read by the first two tests. Its first chart combines columns with a line on the
// second pair, and its second is the 3-D line chart with a series axis.
std::filesystem::path Fixture() { return qmtest::DataFile("charts/lo_chart_axes.xls"); }

// Every field of an axis' look on one line, so whole charts compare as strings. The expectations
// below match unset values through text such as "minauto maxauto".
std::string Describe(const ChartAxisFormat& a) {
    // "(max)" follows the crossing value straight away, as in "crossauto(max)".
    return "min" + Num(a.Min) + " max" + Num(a.Max) + " major" + Num(a.MajorUnit) + " minor" + Num(a.MinorUnit) +
           " cross" + Num(a.CrossesAt) + (a.CrossesMax ? "(max)" : "") + " log" + std::to_string(a.Log) + " rev" +
           std::to_string(a.Reversed) + " fmt[" + a.NumberFormat + "] ticks" + std::to_string(a.MajorTick) +
           std::to_string(a.MinorTick) + " labels" + std::to_string(a.Labels) + " minorgrid" +
           std::to_string(a.MinorGridLines) + " line " + Describe(a.Line) + " grid " + Describe(a.GridLines) +
           " font " + Describe(a.Font) + " skip" + std::to_string(a.LabelSkip) + "," + std::to_string(a.MarkSkip) +
           " between" + std::to_string(a.Between);
}

// The groups with their pair and series, and every axis: shown, grid lines, title, look.
std::string Describe(const ChartInfo& c) {
    // One line per group, then one line per axis in the order cat, val, cat2, val2, ser, then the
    // title, legend, 3-D flag and lost formats. Tests cut at the first "\ncat " to compare the
    // group lines alone.
    std::ostringstream o;
    for (const ChartGroupInfo& g : c.Groups) {
        o << "group " << g.Kind << (g.Secondary ? " secondary" : "") << " h" << g.Horizontal << " s" << g.Stacked
          << " series";
        // Each series is shown as its index and values reference, for example "0:'数据'!$B$2:$B$5".
        for (int s : g.Series) o << ' ' << s << ':' << c.Series[static_cast<size_t>(s)].Values.Ref;
        o << '\n';
    }
    const auto axis = [&](const char* name, bool shown, bool grid, const std::string& title, const ChartFont& font,
                          const ChartAxisFormat& f) {
        o << name << " shown" << shown << " grid" << grid << " [" << title << "] " << Describe(font) << " "
          << Describe(f) << '\n';
    };
    axis("cat", c.CategoryAxis, c.CategoryGridLines, c.CategoryAxisTitle, c.CategoryAxisTitleFont, c.CategoryFormat);
    axis("val", c.ValueAxis, c.ValueGridLines, c.ValueAxisTitle, c.ValueAxisTitleFont, c.ValueFormat);
    axis("cat2", c.SecondaryCategoryAxis, c.SecondaryCategoryGridLines, c.SecondaryCategoryAxisTitle,
         c.SecondaryCategoryAxisTitleFont, c.SecondaryCategoryFormat);
    axis("val2", c.SecondaryValueAxis, c.SecondaryValueGridLines, c.SecondaryValueAxisTitle,
         c.SecondaryValueAxisTitleFont, c.SecondaryValueFormat);
    // The ser line appears only for charts that have a series axis, so 2-D descriptions never
    // carry it.
    if (HasSeriesAxis(c))
        axis("ser", true, c.SeriesGridLines, c.SeriesAxisTitle, c.SeriesAxisTitleFont, c.SeriesFormat);
    // The lost formats come last, which lets the first test drop one of them by erasing to the
    // end.
    o << "title[" << c.Title << "] legend" << c.Legend << " 3d" << c.View3D.On << " lost";
    for (const std::string& l : c.LostFormats) o << ' ' << l;
    return o.str();
}

// Horizontal, Stacked and Overlap keep ChartGroupInfo's defaults unless a case sets them
// afterwards.
ChartGroupInfo Group(ChartGroupInfo::Type kind, std::vector<int> series, bool secondary = false) {
    ChartGroupInfo g;
    g.Kind = kind;
    g.Series = std::move(series);
    g.Secondary = secondary;
    return g;
}

// Categories default to 数据!A2:A5. Scatter cases pass their X values through the same argument.
ChartSeriesInfo Series(const std::string& values, const std::string& cats = "'数据'!$A$2:$A$5") {
    ChartSeriesInfo s;
    s.Values.Ref = values;
    s.Categories.Ref = cats;
    return s;
}

// The charts of every sheet.
std::vector<std::string> Charts(TXLSWorkbook& wb) {
    // One description per chart, gathered over every sheet.
    return Described(
        wb, [](const ChartInfo& c) { return Describe(c); }, kEverySheet);
}

// LibreOffice's columns with a line on a second value axis, and its 3-D lines with a titled
// series axis: read, written as chart parts that say the same, read back from them, and saved as
// .xls again record for record.
TEST(XlsxChartAxes, SecondaryAndSeriesAxesOfAnXlsReachTheXlsx) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    // Fatal, so nothing below runs on a workbook that did not open.
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    const std::vector<std::string> read = Charts(*wb);
    ASSERT_EQ(read.size(), 2u);
    // Only the group lines are compared: the columns on the first pair and the line on the second.
    EXPECT_EQ(read[0].substr(0, read[0].find("\ncat ")), "group 0 h0 s0 series 0:'数据'!$B$2:$B$5\n"
                                                         "group 1 secondary h0 s0 series 1:'数据'!$C$2:$C$5");
    EXPECT_NE(read[0].find("\nval shown1 grid0 [金额] "), std::string::npos) << read[0];
    EXPECT_NE(read[0].find("\nval2 shown1 grid0 [增长率] "), std::string::npos) << read[0];
    // The second category axis reads as shown, with every value automatic and the value axis
    // crossing it at the end.
    EXPECT_NE(read[0].find("\ncat2 shown1 grid0 [] default minauto maxauto majorauto minorauto crossauto(max)"),
              std::string::npos)
        << read[0];
    EXPECT_NE(read[1].find("\nser shown1 grid0 [系列] "), std::string::npos) << read[1];

    const auto xlsx = dir.path() / "axes.xlsx";
    // The same workbook is saved twice, here as .xlsx and below as .xls, so the loaded charts must
    // not change in between.
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    // Only the 3-D chart's walls are lost.
    EXPECT_EQ(wb->GetSaveLosses(), std::vector<std::string>{"工作表“数据”中图表的部分格式（三维格式）未保存"});
    const ZipReader zip = ZipReader::FromFile(xlsx.string());
    const std::string combo = Part(zip, "xl/charts/chart1.xml");
    // The bars stand on axes 10 and 20 and the line on 210 and 200. Axis 210 is the second
    // category axis, and 200 is on the right with its title, crossing 210 at max.
    for (const char* what : {
             "<c:axId val=\"10\" /><c:axId val=\"20\" /></c:barChart>",
             "<c:axId val=\"210\" /><c:axId val=\"200\" /></c:lineChart>",
             "<c:catAx><c:axId val=\"210\" />",
             "<c:valAx><c:axId val=\"200\" /><c:scaling><c:orientation val=\"minMax\" /></c:scaling><c:delete "
             "val=\"0\" /><c:axPos val=\"r\" />",
             "<a:t>增长率</a:t>",
             "<c:crossAx val=\"210\" /><c:crosses val=\"max\" />",
         })
        EXPECT_NE(combo.find(what), std::string::npos) << what << "\n" << combo;
    const std::string solid = Part(zip, "xl/charts/chart2.xml");
    // The 3-D chart's series axis gets id 30 and keeps its title.
    EXPECT_NE(solid.find("<c:serAx><c:axId val=\"30\" /><c:scaling><c:orientation val=\"minMax\" /></c:scaling>"
                         "<c:delete val=\"0\" /><c:axPos val=\"b\" /><c:title><c:tx><c:rich><a:bodyPr />"),
              std::string::npos)
        << solid;
    EXPECT_NE(solid.find("<a:t>系列</a:t>"), std::string::npos) << solid;

    // Opened again: the same charts, and the same chart parts when saved once more.
    auto opened = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*opened, xlsx.string(), &error), 1) << error;
    // gtest builds the failure message only when the check fails, so front() is reached only on a
    // non-empty list.
    EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
    std::vector<std::string> walls = read;
    // The reopened .xlsx has no walls to report lost, so " 三维格式" and everything after it is cut
    // from the second expected description.
    walls[1].erase(walls[1].rfind(" 三维格式"));
    EXPECT_EQ(Charts(*opened), walls);
    std::string again;
    // Saving the reopened workbook must give chart parts equal to the first save, so writing is
    // stable through a read.
    ASSERT_EQ(SaveXLSXToBytes(*opened, again, {}, &error), 1) << error;
    const ZipReader second(again);
    EXPECT_EQ(Part(second, "xl/charts/chart1.xml"), combo);
    EXPECT_EQ(Part(second, "xl/charts/chart2.xml"), solid);

    // Saved as .xls, the fixture's chart records come back byte for byte.
    const auto xls = dir.path() / "again.xls";
    // The workbook first loaded from .xls is saved as BIFF8 again. KeptCharts of both are then
    // compared record by record.
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    const auto before = KeptCharts(*wb, kEverySheet), after = KeptCharts(*back, kEverySheet);
    ExpectSameRecords(before, after);
}

// The fixture's columns with a line on the second pair, altered: groups that cannot share a plot
// are refused, a scatter chart on the second pair is kept.
TEST(XlsxChartAxes, GroupsThatCannotShareAPlotAreRefusedInAnXls) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    // The raw records of the first kept chart, which is the combination chart. Every case alters a
    // copy of it.
    const TXLSCustomChart& combo = *KeptCharts(*wb, kEverySheet).front()->ChartValue();
    // Replaces an item's data with a new blob holding exactly body's bytes.
    const auto set = [](TXLSCustomChart::Item& it, const std::vector<uint8_t>& body) {
        it.Data = std::make_unique<TXLSBlob>(static_cast<uint32_t>(body.size()));
        it.Data->CopyBytesAt(body.data(), 0, static_cast<uint32_t>(body.size()), 0);
    };
    struct Case {
        const char* What;
        uint16_t Id;    // the record altered
        int Occurrence; // which of them (0 the first)
        uint16_t NewId;
        std::vector<uint8_t> Body;
        // True when ReadChartInfo must still accept the altered chart.
        bool Read;
    };
    // Each case swaps one record, chosen by id and occurrence, for a new id and body.
    const std::vector<Case> cases = {
        {"a pie on the second pair", 0x1018, 0, 0x1019, {0, 0, 0, 0, 0, 0}, false},
        {"bars across beside the line", 0x1017, 0, 0x1017, {0, 0, 150, 0, 1, 0}, false},
        {"a third axis pair", 0x1041, 1, 0x1041, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"a scatter chart on the second pair", 0x1018, 0, 0x101B, {100, 0, 1, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        int seen = 0;
        auto altered = Copied(
            combo,
            [&](TXLSCustomChart::Item& it) {
                // Because of ||, seen grows only on records with the chosen id. Occurrence 1
                // therefore picks the second such record.
                if (it.Id != c.Id || seen++ != c.Occurrence) return;
                it.Id = c.NewId;
                set(it, c.Body);
            },
            true);
        // Proves the chosen record existed: Occurrence 1 needs seen of at least 2.
        ASSERT_GT(seen, c.Occurrence);
        ChartInfo info;
        // Refused shapes make ReadChartInfo return false. The scatter case returns true.
        EXPECT_EQ(ReadChartInfo(*altered, info), c.Read);
        if (c.Read) {
            // The scatter chart keeps its place on the second pair and that axis' title.
            ASSERT_EQ(info.Groups.size(), 2u);
            EXPECT_EQ(info.Groups[1].Kind, ChartGroupInfo::Scatter);
            EXPECT_TRUE(info.Groups[1].Secondary);
            EXPECT_EQ(info.SecondaryValueAxisTitle, "增长率");
        }
    }
}

// Charts on two axis pairs and 3-D series axes survive records made from them and read back, and
// an .xlsx saved from those records and opened again.
TEST(XlsxChartAxes, ChartsOnTwoPairsReadBackToTheSameChart) {
    // Each case is built into records, read back and described. It must match its own description,
    // and so must the .xlsx saved from the records and opened again.
    std::vector<std::pair<const char*, ChartInfo>> cases;
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Bar, {0}), Group(ChartGroupInfo::Line, {1}, true)};
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5")};
        c.CategoryAxis = c.ValueAxis = true;
        c.ValueGridLines = true;
        c.ValueAxisTitle = "金额";
        c.SecondaryValueAxis = true;
        c.SecondaryValueAxisTitle = "增长率";
        c.SecondaryValueAxisTitleFont = {"黑体", 9, true, false, false, 0xC00000};
        // Only the crossing is set on the second category axis, which stays hidden, as the fixture
        // reads.
        c.SecondaryCategoryFormat.CrossesMax = true;
        ChartAxisFormat& v = c.SecondaryValueFormat;
        // Comma operators: three assignments in one statement.
        v.Min = -1, v.Max = 1, v.MajorUnit = 0.5;
        v.NumberFormat = "0%";
        v.MajorTick = ChartAxisFormat::TickInside;
        v.Line = {false, 0xC00000, ChartLine::Solid, 19050};
        v.Font = {"Arial", 8, false, true, false, 0x404040};
        c.Legend = true;
        cases.emplace_back("columns and a line on a second value axis on the right", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0}), Group(ChartGroupInfo::Line, {1}, true)};
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5")};
        c.CategoryAxis = c.ValueAxis = true;
        c.SecondaryCategoryAxis = c.SecondaryValueAxis = true;
        c.SecondaryCategoryGridLines = c.SecondaryValueGridLines = true;
        c.SecondaryCategoryAxisTitle = "季度";
        c.SecondaryCategoryFormat.Reversed = true;
        c.SecondaryCategoryFormat.LabelSkip = 2;
        c.SecondaryCategoryFormat.Between = false;
        c.SecondaryValueFormat.CrossesMax = true;
        c.SecondaryValueFormat.Max = 40;
        c.SecondaryValueFormat.GridLines = {false, 0xD9D9D9, ChartLine::Dash, 3175};
        cases.emplace_back("two lines, the second pair shown whole with its grid lines", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Bar, {0}), Group(ChartGroupInfo::Bar, {1}, true)};
        // Both pairs are horizontal. Horizontal bars beside columns are refused elsewhere.
        c.Groups[0].Horizontal = c.Groups[1].Horizontal = true;
        c.Groups[1].Stacked = true;
        c.Groups[1].Overlap = 100;
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5")};
        c.CategoryAxis = c.ValueAxis = true;
        c.SecondaryValueAxis = true;
        c.SecondaryValueAxisTitle = "次";
        c.SecondaryCategoryFormat.CrossesMax = true;
        cases.emplace_back("bars across on both pairs", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Scatter, {0}), Group(ChartGroupInfo::Scatter, {1}, true)};
        // For scatter charts the second argument is the X values, shared by both series.
        c.Series = {Series("'数据'!$B$2:$B$5", "'数据'!$A$2:$A$5"), Series("'数据'!$C$2:$C$5", "'数据'!$A$2:$A$5")};
        c.CategoryAxis = c.ValueAxis = true;
        c.SecondaryValueAxis = true;
        c.SecondaryValueFormat.Log = true;
        c.SecondaryCategoryFormat.CrossesMax = true;
        cases.emplace_back("a scatter chart with a second Y axis", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0}), Group(ChartGroupInfo::Scatter, {1}, true)};
        // The scatter series on the second pair takes column B as its X values.
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5", "'数据'!$B$2:$B$5")};
        c.CategoryAxis = c.ValueAxis = true;
        c.SecondaryCategoryAxis = c.SecondaryValueAxis = true;
        c.SecondaryCategoryFormat.Min = 5;
        c.SecondaryCategoryFormat.CrossesMax = true;
        c.SecondaryValueFormat.CrossesMax = true;
        cases.emplace_back("a line and a scatter chart on a pair of its own", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0, 1})};
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5")};
        c.CategoryAxis = c.ValueAxis = true;
        // A series axis needs the 3-D view; its title, font, grid lines and look are all set so
        // each must survive.
        c.View3D.On = true;
        c.SeriesAxisTitle = "系列";
        c.SeriesAxisTitleFont = {"宋体", 11, false, false, true, 0x0070C0};
        c.SeriesGridLines = true;
        ChartAxisFormat& s = c.SeriesFormat;
        s.Reversed = true;
        s.LabelSkip = 2;
        s.MarkSkip = 3;
        s.MajorTick = ChartAxisFormat::TickCross;
        s.Labels = ChartAxisFormat::LabelHigh;
        s.Line = {false, 0x808080, ChartLine::Dot, 9525};
        s.GridLines = {false, 0xBFBFBF, ChartLine::Solid, 3175};
        s.Font = {"Calibri", 9, true, false, false, kChartAuto};
        cases.emplace_back("3-D lines on a titled, formatted series axis", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Area, {0, 1})};
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5")};
        c.CategoryAxis = c.ValueAxis = true;
        c.View3D.On = true;
        ChartAxisFormat& s = c.SeriesFormat;
        // Tick marks, labels and line all switched off, so nothing of the series axis shows.
        s.MajorTick = s.MinorTick = ChartAxisFormat::TickNone;
        s.Labels = ChartAxisFormat::LabelNone;
        s.Line = {false, kChartAuto, ChartLine::None, kChartThinLine};
        cases.emplace_back("3-D areas with nothing of their series axis shown", c);
    }
    for (const auto& [what, info] : cases) {
        SCOPED_TRACE(what);
        // A fatal failure inside the helper stops the loop instead of running the later cases.
        ASSERT_NO_FATAL_FAILURE(ExpectBuildsAndReadsBack(
            info, [](const ChartInfo& c) { return Describe(c); }, kEverySheet));
    }
}

// A minimal chart part with the c and a namespaces, holding only the given plot area.
std::string ChartPart(const std::string& plotArea) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
           R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:plotArea><c:layout/>)" +
           plotArea + R"(</c:plotArea></c:chart></c:chartSpace>)";
}

// An .xlsx holding only the given chart (over 数据!A1:C5).
std::string WorkbookWithChart(const std::string& plotArea) {
    // The bar chart only makes the drawing and its chart part exist in the saved package. The
    // hand-written part is then paired with that package.
    auto wb = BookWithData();
    ChartInfo c;
    c.Groups = {Group(ChartGroupInfo::Bar, {0})};
    c.Series = {Series("'数据'!$B$2:$B$5")};
    XLSShapeAnchor anchor;
    // Anchored from column 1, row 1 to column 8, row 16 on the sheet at index 1.
    anchor.Col1 = 1, anchor.Row1 = 1, anchor.Col2 = 8, anchor.Row2 = 16;
    EXPECT_TRUE(AddChartShape(wb->GetWorksheets().RawItem(1)->Drawing(), anchor, BuildChart(c, *wb, 1, false)));
    std::string xlsx, error;
    EXPECT_EQ(SaveXLSXToBytes(*wb, xlsx, {}, &error), 1) << error;
    return WithChartPart(ZipReader(xlsx), ChartPart(plotArea));
}

std::string Ser(int i, const char* col, const char* values = "val") {
    // For example, Ser(1, "C") gives a series with idx and order 1 whose val references
    // 数据!$C$2:$C$5. A scatter's Y values pass "yVal" instead.
    return std::string(R"(<c:ser><c:idx val=")") + std::to_string(i) + R"("/><c:order val=")" + std::to_string(i) +
           R"("/><c:)" + values + R"(><c:numRef><c:f>数据!$)" + col + "$2:$" + col +
           "$5</c:f></c:numRef></c:" + values + "></c:ser>";
}

std::string CatAx(int id, int cross, const char* extra = "") {
    // extra goes between the scaling and the position, for example a c:delete hiding the axis.
    return "<c:catAx><c:axId val=\"" + std::to_string(id) + "\"/><c:scaling/>" + extra +
           "<c:axPos val=\"b\"/><c:crossAx val=\"" + std::to_string(cross) + "\"/></c:catAx>";
}

std::string ValAx(int id, int cross, const char* extra = "", const char* crosses = "autoZero") {
    // crosses defaults to autoZero. A second value axis passes "max" to cross at the end of its
    // category axis.
    return "<c:valAx><c:axId val=\"" + std::to_string(id) + "\"/><c:scaling/>" + extra +
           "<c:axPos val=\"l\"/><c:crossAx val=\"" + std::to_string(cross) + "\"/><c:crosses val=\"" + crosses +
           "\"/></c:valAx>";
}

// Another writer's second pair shares the first pair's category axis (as openpyxl numbers them:
// 10, 100 and 200); Excel's hides a category axis of its own. Both read as a hidden category axis
// of the second pair with the value axis crossing it at the end, and reach the .xls. Groups that
// cannot share a plot are refused by name.
TEST(XlsxChartAxes, ForeignSecondPairsAndCombinationsRefused) {
    // The columns stand on category axis 10 and value axis 100.
    const std::string bar = R"(<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/>)" + Ser(0, "B") +
                            R"(<c:axId val="10"/><c:axId val="100"/></c:barChart>)";
    // The line shares category axis 10 but has value axis 200 with the title 率, crossing at max.
    const std::string shared = bar + R"(<c:lineChart><c:grouping val="standard"/>)" + Ser(1, "C") +
                               R"(<c:axId val="10"/><c:axId val="200"/></c:lineChart>)" + CatAx(10, 100) +
                               ValAx(100, 10) +
                               ValAx(200, 10,
                                     R"(<c:delete val="0"/><c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r>)"
                                     R"(<a:t>率</a:t></a:r></a:p></c:rich></c:tx></c:title>)",
                                     "max");
    // Here the line has a pair of its own: category axis 3 hidden by c:delete, and value axis 4
    // crossing it at max.
    const std::string own = bar + R"(<c:lineChart><c:grouping val="standard"/>)" + Ser(1, "C") +
                            R"(<c:axId val="3"/><c:axId val="4"/></c:lineChart>)" + CatAx(10, 100) + ValAx(100, 10) +
                            CatAx(3, 4, R"(<c:delete val="1"/>)") + ValAx(4, 3, "", "max");
    qmtest::TempDir dir;
    // Pointers let the check on 531 tell which plot area the loop is on.
    for (const std::string* plot : {&shared, &own}) {
        std::string error;
        auto wb = TXLSWorkbook::Create();
        ASSERT_EQ(LoadXLSXFromBytes(*wb, WorkbookWithChart(*plot), &error), 1) << error;
        EXPECT_TRUE(wb->GetLoadLosses().empty()) << wb->GetLoadLosses().front();
        const std::vector<std::string> charts = Charts(*wb);
        ASSERT_EQ(charts.size(), 1u);
        const std::string& c = charts[0];
        EXPECT_EQ(c.substr(0, c.find("\ncat ")), "group 0 h0 s0 series 0:'数据'!$B$2:$B$5\n"
                                                 "group 1 secondary h0 s0 series 1:'数据'!$C$2:$C$5");
        // Both forms read as a hidden second category axis with the value axis crossing it at the
        // end.
        EXPECT_NE(c.find("\ncat2 shown0 grid0 [] default minauto maxauto majorauto minorauto crossauto(max) "),
                  std::string::npos)
            << c;
        // Only the shared form gives the second value axis a title.
        EXPECT_NE(c.find("\nval2 shown1 grid0 [" + std::string(plot == &shared ? "率" : "") + "]"), std::string::npos)
            << c;

        // As .xls and back: the same chart.
        const auto xls = dir.path() / "second.xls";
        // Each pass writes the same path, overwriting the previous pass' file.
        ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
        auto back = TXLSWorkbook::Create();
        ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
        EXPECT_EQ(Charts(*back), charts);
    }

    // The pie has no axis ids, so it cannot share the columns' axes.
    const std::string pie = R"(<c:pieChart><c:varyColors val="1"/>)" + Ser(1, "C") + "</c:pieChart>";
    const std::string lineOnBar = R"(<c:lineChart><c:grouping val="standard"/>)" + Ser(1, "C") +
                                  R"(<c:axId val="10"/><c:axId val="100"/></c:lineChart>)";
    // The scatter stands on the columns' own axes 10 and 100.
    const std::string scatterOnBar = R"(<c:scatterChart><c:scatterStyle val="lineMarker"/>)" + Ser(1, "C", "yVal") +
                                     R"(<c:axId val="10"/><c:axId val="100"/></c:scatterChart>)";
    // Horizontal bars on axes 3 and 4, a second pair beside the columns.
    const std::string across = R"(<c:barChart><c:barDir val="bar"/><c:grouping val="clustered"/>)" + Ser(1, "C") +
                               R"(<c:axId val="3"/><c:axId val="4"/></c:barChart>)";
    // A third group on axes 5 and 6, beyond the two pairs.
    const std::string third = R"(<c:lineChart><c:grouping val="standard"/>)" + Ser(2, "A") +
                              R"(<c:axId val="5"/><c:axId val="6"/></c:lineChart>)";
    const std::string axes = CatAx(10, 100) + ValAx(100, 10);
    const std::string second = CatAx(3, 4) + ValAx(4, 3, "", "max");
    // Each entry is a description, a plot area and the reason ReadXlsxChart must give.
    const std::vector<std::tuple<const char*, std::string, const char*>> refused = {
        {"a pie beside columns", bar + pie + axes, "组合图表"},
        {"a scatter chart sharing the columns' axes", bar + scatterOnBar + axes, "组合图表"},
        {"bars across on the second pair of columns", bar + across + axes + second, "组合图表"},
        {"a third axis pair",
         bar + R"(<c:lineChart><c:grouping val="standard"/>)" + Ser(1, "C") +
             R"(<c:axId val="3"/><c:axId val="4"/></c:lineChart>)" + third + axes + second + CatAx(5, 6) + ValAx(6, 5),
         "次坐标轴或组合图表"},
    };
    for (const auto& [what, plot, reason] : refused) {
        SCOPED_TRACE(what);
        ChartInfo info;
        std::string why;
        // The chart part is refused on its own first, with the reason named.
        EXPECT_FALSE(ReadXlsxChart(ChartPart(plot), DefaultXlsxTheme(), info, &why));
        EXPECT_EQ(why, reason);
        std::string error;
        auto wb = TXLSWorkbook::Create();
        ASSERT_EQ(LoadXLSXFromBytes(*wb, WorkbookWithChart(plot), &error), 1) << error;
        // The workbook still loads; only the chart is dropped, with one loss message and no kept
        // chart.
        EXPECT_EQ(wb->GetLoadLosses(), std::vector<std::string>{"工作表“数据”中的图表未读入"});
        EXPECT_TRUE(KeptCharts(*wb, kEverySheet).empty());
    }
    // A line with the columns on their own axes stays one plot.
    std::string error;
    auto wb = TXLSWorkbook::Create();
    // The line on the columns' axes 10 and 100 is read as one plot, with no group on a second
    // pair.
    ASSERT_EQ(LoadXLSXFromBytes(*wb, WorkbookWithChart(bar + lineOnBar + axes), &error), 1) << error;
    EXPECT_TRUE(wb->GetLoadLosses().empty());
    ASSERT_EQ(Charts(*wb).size(), 1u);
    EXPECT_EQ(Charts(*wb)[0].find("secondary"), std::string::npos);
}

} // namespace

} // namespace xlsx_chart_axes_test
