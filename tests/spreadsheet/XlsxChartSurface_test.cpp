// Surface charts (flat and 3-D) and bar-of-pie / pie-of-pie charts between .xls and .xlsx: the
// records of an .xls (LibreOffice's, with their type records put right by the fixture script)
// become chart parts in the schema's order, an openpyxl .xlsx comes into the model and out as
// .xls, and a table of charts reads back the same through records and through a chart part.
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

#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_chart_surface_test {

using namespace qm::xls;
using namespace qmtest::charts;

namespace {

std::filesystem::path Data(const char* name) { return qmtest::DataFile("charts") / name; }

// The chart's type, its surface and second-plot options, series, titles, axes and view (not what
// it names lost).
std::string Describe(const ChartInfo& c) {
    std::ostringstream o;
    for (const ChartGroupInfo& g : c.Groups) {
        o << "group " << g.Kind << " varied" << g.Varied;
        if (g.Kind == ChartGroupInfo::Surface) o << " wire" << g.SurfaceWireframe << " shaded" << g.SurfaceShaded;
        if (g.Kind == ChartGroupInfo::OfPie) {
            o << (g.OfPieBar ? " bar" : " pie") << " split" << int(g.SplitType) << ":" << g.SplitPosition << " size"
              << g.SecondPlotSize << " gap" << g.GapWidth << " points";
            for (int p : g.SecondPlotPoints) o << ' ' << p;
            o << " serlines" << g.SeriesLines << " " << RawLine(g.SeriesLinesFormat);
        }
        o << " series";
        for (int s : g.Series) o << ' ' << s;
        o << '\n';
    }
    for (const ChartSeriesInfo& s : c.Series)
        o << "series " << s.Name.Ref << s.Name.Text << " " << s.Values.Ref << " " << s.Categories.Ref << " labels"
          << LabelLetters(s.Labels) << '\n';
    o << "title[" << c.Title << "] axes" << c.CategoryAxis << c.ValueAxis << " legend" << c.Legend << c.LegendPosition
      << " series-axis" << HasSeriesAxis(c) << " flat" << IsFlatSurface(c) << '\n';
    if (const ChartInfo::View3DInfo& v = c.View3D; v.On)
        o << "3d rot" << v.RotX << "," << v.RotY << " persp" << v.Perspective << " right" << v.RightAngleAxes << " auto"
          << v.AutoScale << " h" << v.HeightPercent << " d" << v.DepthPercent << '\n';
    return o.str();
}

// The first sheet's charts as read.
std::vector<std::string> Charts(TXLSWorkbook& wb) {
    return Described(wb, [](const ChartInfo& c) { return Describe(c); });
}

// The elements of a chart part's plot that say its type and options, in document order.
std::string Summary(const std::string& xml) {
    static const std::regex piece(
        R"(<c:(surfaceChart|surface3DChart|ofPieChart|catAx|valAx|serAx|view3D|custSplit|serLines)\b|<c:(rotX|rotY|perspective|wireframe|ofPieType|varyColors|gapWidth|splitType|splitPos|secondPiePt|secondPieSize|axId) val="([^"]*)\")");
    std::string out;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), piece); it != std::sregex_iterator(); ++it) {
        if (!out.empty()) out += ' ';
        out += (*it)[1].matched ? (*it)[1].str() : (*it)[2].str() + "=" + (*it)[3].str();
    }
    return out;
}

ChartGroupInfo Group(ChartGroupInfo::Type kind, std::vector<int> series) {
    ChartGroupInfo g;
    g.Kind = kind;
    g.Series = std::move(series);
    return g;
}

ChartSeriesInfo Series(const std::string& column) {
    ChartSeriesInfo s;
    s.Values.Ref = "'数据'!$" + column + "$2:$" + column + "$5";
    s.Categories.Ref = "'数据'!$A$2:$A$5";
    s.Name.Ref = "'数据'!$" + column + "$1";
    return s;
}

// The options of each kind survive the records made from them and read back, and an .xlsx saved
// from those records and opened again.
TEST(XlsxChartSurface, RecordsAndChartPartsReadBackToTheSameChart) {
    std::vector<std::pair<const char*, ChartInfo>> cases;
    const auto surface = [](bool wire, bool shaded) {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Surface, {0, 1, 2})};
        c.Groups[0].SurfaceWireframe = wire;
        c.Groups[0].SurfaceShaded = shaded;
        c.Series = {Series("B"), Series("C"), Series("D")};
        c.CategoryAxis = c.ValueAxis = true;
        c.Legend = true;
        c.View3D.On = true;
        return c;
    };
    {
        ChartInfo c = surface(false, false);
        c.View3D.RotX = 90, c.View3D.RotY = 0, c.View3D.Perspective = 0, c.View3D.RightAngleAxes = false;
        c.Title = "等高";
        cases.emplace_back("a flat surface seen from above", c);
    }
    {
        ChartInfo c = surface(true, false);
        c.View3D.RotX = 90, c.View3D.RotY = 0, c.View3D.Perspective = 0;
        cases.emplace_back("a flat wireframe", c);
    }
    cases.emplace_back("a 3-D wireframe surface", surface(true, false));
    {
        ChartInfo c = surface(false, false);
        c.View3D.RotX = 30, c.View3D.RotY = 40, c.View3D.Perspective = 20;
        c.View3D.AutoScale = false, c.View3D.HeightPercent = 70, c.View3D.DepthPercent = 150;
        cases.emplace_back("a 3-D surface at its own angle", c);
    }
    const auto ofPie = [](bool bar, ChartGroupInfo::Split split, double at) {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::OfPie, {0})};
        ChartGroupInfo& g = c.Groups[0];
        g.Varied = true;
        g.OfPieBar = bar;
        g.SplitType = split;
        g.SplitPosition = at;
        c.Series = {Series("B")};
        c.Legend = true;
        return c;
    };
    cases.emplace_back("a pie-of-pie split by value", ofPie(false, ChartGroupInfo::SplitByValue, 12.5));
    {
        ChartInfo c = ofPie(true, ChartGroupInfo::SplitByPosition, 2);
        c.Groups[0].SecondPlotSize = 60;
        c.Groups[0].GapWidth = 80;
        c.Series[0].Labels = LabelShows("p");
        cases.emplace_back("a bar-of-pie of the last two points, labelled with percents", c);
    }
    cases.emplace_back("a pie-of-pie of points under 15 percent", ofPie(false, ChartGroupInfo::SplitByPercent, 15));
    {
        ChartInfo c = ofPie(false, ChartGroupInfo::SplitCustom, 0);
        c.Groups[0].SecondPlotPoints = {0, 2, 9};
        c.Groups[0].SeriesLines = true;
        c.Groups[0].SeriesLinesFormat = {false, 0xC00000, ChartLine::Dash, 19050};
        cases.emplace_back("chosen points with red dashed series lines", c);
    }
    {
        ChartInfo c = ofPie(true, ChartGroupInfo::SplitAuto, 0);
        c.Groups[0].SeriesLines = true;
        c.Groups[0].SecondPlotSize = 200;
        cases.emplace_back("a bar-of-pie split by the program, its own series lines", c);
    }
    for (const auto& [what, info] : cases) {
        auto wb = TXLSWorkbook::Create();
        wb->GetWorksheets().Add()->SetName("数据");
        std::string why;
        auto chart = BuildChart(info, *wb, 1, false, &why);
        ASSERT_TRUE(chart) << what << ": " << why;
        ChartInfo back;
        ASSERT_TRUE(ReadChartInfo(*chart, back)) << what;
        EXPECT_EQ(Describe(back), Describe(info)) << what;

        XLSShapeAnchor anchor;
        anchor.Col1 = 5, anchor.Row1 = 1, anchor.Col2 = 12, anchor.Row2 = 16;
        ASSERT_TRUE(AddChartShape(wb->GetWorksheets().RawItem(1)->Drawing(), anchor, std::move(chart))) << what;
        std::string bytes, error;
        ASSERT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << what << ": " << error;
        auto opened = TXLSWorkbook::Create();
        ASSERT_EQ(LoadXLSXFromBytes(*opened, bytes, &error), 1) << what << ": " << error;
        EXPECT_TRUE(opened->GetLoadLosses().empty()) << what << ": " << opened->GetLoadLosses().front();
        EXPECT_EQ(Charts(*opened), std::vector<std::string>{Describe(info)}) << what;
    }
}

// The .xls fixture's charts: read with their options, written as chart parts in the schema's
// order; the .xlsx opened again holds the same charts and saves the same parts; the .xls saved
// again keeps every chart record byte for byte.
TEST(XlsxChartSurface, ChartsOfAnXlsBecomeChartParts) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Data("lo_surface.xls").string(), &error), 1) << error;
    const std::vector<std::string> charts = Charts(*wb);
    ASSERT_EQ(charts.size(), 6u);
    const char* const kinds[] = {
        "group 7 varied0 wire0 shaded0 series 0 1 2\n",
        "group 7 varied0 wire1 shaded0 series 0 1 2\n",
        "group 7 varied0 wire0 shaded1 series 0 1 2\n",
        "group 8 varied1 pie split2:10 size75 gap150 points serlines0 auto series 0\n",
        "group 8 varied1 bar split1:2 size60 gap100 points serlines0 auto series 0\n",
        "group 8 varied1 pie split4:0 size50 gap150 points 0 2 serlines1 FF0000/0/9525 series 0\n",
    };
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(charts[i].rfind(kinds[i], 0), 0u) << charts[i];
    EXPECT_NE(charts[0].find("flat1\n3d rot90,0 persp0"), std::string::npos) << charts[0];
    EXPECT_NE(charts[2].find("flat0\n3d rot30,40"), std::string::npos) << charts[2];
    EXPECT_NE(charts[0].find("series '数据'!$C$1 '数据'!$C$2:$C$5 '数据'!$A$2:$A$5"), std::string::npos);

    const auto first = dir.path() / "first.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(first.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    // LibreOffice's walls and floor, and the shading of a surface, which a chart part has no place for.
    EXPECT_EQ(wb->GetSaveLosses(),
              std::vector<std::string>{"工作表“数据”中图表的部分格式（三维格式、曲面图的三维阴影）未保存"});
    const ZipReader zip = ZipReader::FromFile(first.string());
    const std::string axes = " catAx axId=10 valAx axId=20 serAx axId=30";
    const std::string parts[] = {
        "view3D rotX=90 rotY=0 perspective=0 surfaceChart wireframe=0 axId=10 axId=20 axId=30" + axes,
        "view3D rotX=15 rotY=20 perspective=30 surface3DChart wireframe=1 axId=10 axId=20 axId=30" + axes,
        "view3D rotX=30 rotY=40 perspective=30 surface3DChart wireframe=0 axId=10 axId=20 axId=30" + axes,
        "ofPieChart ofPieType=pie varyColors=1 gapWidth=150 splitType=val splitPos=10 secondPieSize=75",
        "ofPieChart ofPieType=bar varyColors=1 gapWidth=100 splitType=pos splitPos=2 secondPieSize=60",
        "ofPieChart ofPieType=pie varyColors=1 gapWidth=150 splitType=cust custSplit secondPiePt=0 secondPiePt=2 "
        "secondPieSize=50 serLines",
    };
    for (int i = 0; i < 6; ++i) {
        const std::string xml = Part(zip, "xl/charts/chart" + std::to_string(i + 1) + ".xml");
        EXPECT_EQ(Summary(xml), parts[i]) << xml;
    }
    EXPECT_NE(Part(zip, "xl/charts/chart6.xml")
                  .find("<c:serLines><c:spPr><a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"FF0000\" />"),
              std::string::npos);

    auto opened = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*opened, first.string(), &error), 1) << error;
    EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
    std::vector<std::string> unshaded = charts;
    unshaded[2].replace(unshaded[2].find("shaded1"), 7, "shaded0");
    EXPECT_EQ(Charts(*opened), unshaded);
    const auto second = dir.path() / "second.xlsx";
    ASSERT_EQ(opened->SaveAsFormat(second.string(), xlsFormatXLSX), xlsOk) << opened->GetLastSaveError();
    const ZipReader again = ZipReader::FromFile(second.string());
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "xl/charts/chart" + std::to_string(i) + ".xml";
        EXPECT_EQ(Part(again, name), Part(zip, name)) << name;
    }

    const auto xls = dir.path() / "again.xls";
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    const auto before = KeptCharts(*wb), after = KeptCharts(*back);
    ExpectSameRecords(before, after);
}

// openpyxl's surfaces and projected pies (its of-pie options after the series, out of the
// schema's order) come into the model, and out as .xls records that read back the same.
TEST(XlsxChartSurface, ChartsOfAnOpenpyxlFileReachTheXls) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Data("surface.xlsx").string(), &error), 1) << error;
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << wb->GetLoadLosses().front();
    const std::vector<std::string> charts = Charts(*wb);
    ASSERT_EQ(charts.size(), 6u);
    EXPECT_EQ(charts[0].rfind("group 7 varied0 wire0 shaded0 series 0 1 2\n", 0), 0u) << charts[0];
    // The contour chart's value axis is deleted in the file.
    EXPECT_NE(charts[0].find("title[等高] axes10 legend1r series-axis1 flat1\n3d rot90,0 persp0"), std::string::npos)
        << charts[0];
    EXPECT_EQ(charts[1].rfind("group 7 varied0 wire1 shaded0", 0), 0u) << charts[1];
    EXPECT_NE(charts[2].find("flat0\n3d rot30,40 persp15"), std::string::npos) << charts[2];
    EXPECT_EQ(charts[3].rfind("group 8 varied1 pie split2:10 size75 gap150 points serlines1 auto", 0), 0u) << charts[3];
    EXPECT_EQ(charts[4].rfind("group 8 varied1 bar split1:2 size60 gap100 points serlines1 auto", 0), 0u) << charts[4];
    EXPECT_EQ(charts[5].rfind("group 8 varied1 pie split4:0 size50 gap150 points 0 2 serlines1", 0), 0u) << charts[5];

    const auto xls = dir.path() / "surface.xls";
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    // An .xls chart holds both axes of its pair.
    std::vector<std::string> xlsCharts = charts;
    xlsCharts[0].replace(xlsCharts[0].find("axes10"), 6, "axes11");
    EXPECT_EQ(Charts(*back), xlsCharts);
}

// The fixture's chart with each record passed to change, which may replace it by several
// records or drop it (an empty list).
template <typename Change>
bool ReadsWith(const TXLSCustomChart& kept, Change change, ChartInfo& out) {
    TXLSCustomChart copy(kept.Calculator, kept.SheetIndex);
    copy.BiffVersion = kept.BiffVersion;
    copy.Fonts = kept.Fonts;
    copy.NumFormats = kept.NumFormats;
    for (const TXLSCustomChart::Item& it : kept.Items) {
        const std::vector<uint8_t> body =
            it.Data ? std::vector<uint8_t>(it.Data->GetBuff(), it.Data->GetBuff() + it.Data->GetDataLength())
                    : std::vector<uint8_t>();
        for (auto& [id, b] : change(it.Id, body)) {
            copy.Items.push_back(Record(id, b));
            copy.Items.back().Formula = it.Formula;
        }
    }
    return ReadChartInfo(copy, out);
}

using Records = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;

// Damaged second-plot records and lines where none can be are refused; a surface's labels, which
// a chart part cannot give it, are named.
TEST(XlsxChartSurface, DamagedOrUnsayableRecordsAreRefusedOrNamed) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Data("lo_surface.xls").string(), &error), 1) << error;
    const auto kept = KeptCharts(*wb);
    ASSERT_EQ(kept.size(), 6u);
    const TXLSCustomChart& surface = *kept[0]->ChartValue();
    const TXLSCustomChart& ofPie = *kept[4]->ChartValue();
    const TXLSCustomChart& chosen = *kept[5]->ChartValue();
    const auto bopop = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    const struct {
        const char* What;
        const TXLSCustomChart* Chart;
        uint16_t Id;
        std::function<Records(const std::vector<uint8_t>&)> Change;
    } refused[] = {
        {"a short BOPOP", &ofPie, 0x1061,
         [](const auto& b) {
             return Records{{0x1061, {b.begin(), b.begin() + 20}}};
         }},
        {"a second plot of no known kind", &ofPie, 0x1061,
         [&](const auto& b) {
             return Records{{0x1061, bopop(b, 0, 3)}};
         }},
        {"a split of no known kind", &ofPie, 0x1061,
         [&](const auto& b) {
             return Records{{0x1061, bopop(b, 2, 4)}};
         }},
        {"points chosen for a surface", &surface, 0x103F,
         [](const auto& b) {
             return Records{{0x103F, b}, {0x1067, {1, 0, 1}}};
         }},
        {"series lines of a surface", &surface, 0x103F,
         [](const auto& b) {
             return Records{{0x103F, b}, {0x101C, {2, 0}}};
         }},
    };
    for (const auto& r : refused) {
        ChartInfo out;
        EXPECT_FALSE(ReadsWith(
            *r.Chart,
            [&](uint16_t id, const std::vector<uint8_t>& b) {
                return id == r.Id ? r.Change(b) : Records{{id, b}};
            },
            out))
            << r.What;
    }

    // Drop lines of a bar-of-pie have no place in an .xlsx: read, then taken off and named.
    ChartInfo dropped;
    ASSERT_TRUE(ReadsWith(
        chosen,
        [](uint16_t id, const std::vector<uint8_t>& b) {
            return id == 0x101C ? Records{{id, {0, 0}}} : Records{{id, b}};
        },
        dropped));
    EXPECT_FALSE(dropped.Groups[0].DropLines);
    EXPECT_NE(std::find(dropped.LostFormats.begin(), dropped.LostFormats.end(), "垂直线"), dropped.LostFormats.end());

    // A short BOPOPCUSTOM keeps the points it has bits for.
    ChartInfo out;
    ASSERT_TRUE(ReadsWith(
        chosen,
        [](uint16_t id, const std::vector<uint8_t>& b) {
            return id == 0x1067 ? Records{{id, {40, 0, 0x81}}} : Records{{id, b}};
        },
        out));
    EXPECT_EQ(out.Groups[0].SecondPlotPoints, (std::vector<int>{0, 7}));

    // Values shown on a surface: the chart part has no place for them.
    ASSERT_TRUE(ReadsWith(
        surface,
        [seen = false](uint16_t id, const std::vector<uint8_t>& b) mutable {
            // Before the first series' SERTOCRT: a series format showing its values.
            if (id != 0x1045 || seen) return Records{{id, b}};
            seen = true;
            return Records{
                {0x1006, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}}, {0x1033, {}}, {0x100C, {1, 0}}, {0x1034, {}}, {id, b}};
        },
        out));
    EXPECT_EQ(out.LostFormats, (std::vector<std::string>{"三维格式", "曲面图的数据标签"}));
}

// Chart parts of other writers: a surface without a view is flat when it is a surfaceChart; the
// bands' own colours and a split at a fraction of a percent are named; a 3-D surface without its
// series axis is refused.
TEST(XlsxChartSurface, ForeignChartParts) {
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                             R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
                             R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:plotArea>)";
    const std::string series =
        R"(<c:ser><c:idx val="0"/><c:order val="0"/><c:val><c:numRef><c:f>数据!$B$2:$B$5</c:f></c:numRef></c:val>)"
        R"(</c:ser><c:ser><c:idx val="1"/><c:order val="1"/><c:val><c:numRef><c:f>数据!$C$2:$C$5</c:f></c:numRef>)"
        R"(</c:val></c:ser>)";
    const std::string bands =
        R"(<c:bandFmts><c:bandFmt><c:idx val="0"/><c:spPr><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>)"
        R"(</c:spPr></c:bandFmt></c:bandFmts>)";
    const std::string axes =
        R"(<c:catAx><c:axId val="1"/><c:scaling/><c:axPos val="b"/><c:crossAx val="2"/></c:catAx>)"
        R"(<c:valAx><c:axId val="2"/><c:scaling/><c:axPos val="l"/><c:crossAx val="1"/></c:valAx>)"
        R"(<c:serAx><c:axId val="3"/><c:scaling/><c:axPos val="b"/><c:crossAx val="2"/></c:serAx>)";
    const std::string tail = R"(</c:plotArea></c:chart></c:chartSpace>)";
    const struct {
        const char* What;
        std::string Chart;
        std::vector<std::string> Losses;
        const char* Kind; // the start of the chart's description; empty when refused
    } cases[] = {
        {"a flat surface without a view",
         head + "<c:surfaceChart>" + series +
             R"(<c:axId val="1"/><c:axId val="2"/><c:axId val="3"/></c:surfaceChart>)" + axes + tail,
         {},
         "group 7 varied0 wire0 shaded0 series 0 1\n"},
        {"coloured bands",
         head + "<c:surface3DChart><c:wireframe val=\"0\"/>" + series + bands +
             R"(<c:axId val="1"/><c:axId val="2"/><c:axId val="3"/></c:surface3DChart>)" + axes + tail,
         {"工作表“数据”中图表的部分格式（曲面图的色带格式）未读入"},
         "group 7 varied0 wire0 shaded0 series 0 1\n"},
        {"a split at a fraction of a percent",
         head + R"(<c:ofPieChart><c:ofPieType val="bar"/>)" + series +
             R"(<c:splitType val="percent"/><c:splitPos val="12.5"/></c:ofPieChart>)" + tail,
         {"工作表“数据”中图表的部分格式（饼图的分割位置）未读入"},
         "group 8 varied0 bar split3:13 size75 gap150 points serlines0 auto series 0 1\n"},
        {"no series axis",
         head + "<c:surface3DChart>" + series + R"(<c:axId val="1"/><c:axId val="2"/></c:surface3DChart>)" + axes +
             tail,
         {"工作表“数据”中的图表未读入"},
         ""},
    };
    for (const auto& c : cases) {
        // The chart put in place of the first chart of the fixture's .xlsx.
        const std::string bytes = WithChartPart(ZipReader::FromFile(Data("surface.xlsx").string()), c.Chart);
        auto wb = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(LoadXLSXFromBytes(*wb, bytes, &error), 1) << c.What << ": " << error;
        EXPECT_EQ(wb->GetLoadLosses(), c.Losses) << c.What;
        const std::vector<std::string> charts = Charts(*wb);
        if (*c.Kind) {
            ASSERT_EQ(charts.size(), 6u) << c.What;
            EXPECT_EQ(charts[0].rfind(c.Kind, 0), 0u) << c.What << "\n" << charts[0];
            // Seen from no view of its own, a flat surface is seen from above.
            EXPECT_EQ(charts[0].find("flat1\n3d rot90,0 persp0") != std::string::npos,
                      c.Chart.find("<c:surfaceChart>") != std::string::npos)
                << c.What << "\n"
                << charts[0];
        } else {
            EXPECT_EQ(charts.size(), 5u) << c.What;
        }
    }
}

} // namespace

} // namespace xlsx_chart_surface_test
