// The chart parts of our .xlsx, element by element: a LibreOffice-made fixture is opened and saved
// as .xlsx as a user would, and chosen elements of a chart part (a group, an axis, a series, its
// labels, the legend, the 3-D view) are compared whole with the DrawingML they must be. Attribute
// order and layout whitespace aside, nothing is forgiven: no reader of ours stands between.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/formats/ooxml/XMLReader.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_chart_exact_test {

using namespace qm::xls;

namespace {

struct Element {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Attributes; // sorted by name
    std::string Text;
    std::vector<Element> Children;
};

// The document's elements; text made only of layout whitespace is left out.
Element Parse(std::string_view xml) {
    Element document;
    std::vector<Element*> open{&document};
    TXMLReader r(xml);
    while (r.Read()) {
        if (r.NodeType() == ntElement) {
            Element e;
            e.Name = r.Name();
            for (int i = 0; i < r.AttributeCount(); ++i)
                e.Attributes.emplace_back(r.Attribute(i).Name, r.Attribute(i).Value);
            std::sort(e.Attributes.begin(), e.Attributes.end());
            open.back()->Children.push_back(std::move(e));
            if (!r.IsEmptyElement()) open.push_back(&open.back()->Children.back());
        } else if (r.NodeType() == ntEndElement) {
            open.pop_back();
        } else if ((r.NodeType() == ntText || r.NodeType() == ntCDATA) &&
                   r.Value().find_first_not_of(" \t\r\n") != std::string::npos) {
            open.back()->Text += r.Value();
        }
    }
    return document;
}

std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

// One line of XML, attributes sorted, without the elements named in skip (at any depth).
std::string Canonical(const Element& e, const std::set<std::string>& skip) {
    std::string out = "<" + e.Name;
    for (const auto& [name, value] : e.Attributes) out += " " + name + "=\"" + Escaped(value) + "\"";
    std::string inner = Escaped(e.Text);
    for (const Element& c : e.Children)
        if (!skip.count(c.Name)) inner += Canonical(c, skip);
    return out + (inner.empty() ? "/>" : ">" + inner + "</" + e.Name + ">");
}

// The element at path ("c:chart/c:plotArea/c:valAx[2]": the second c:valAx), nullptr when absent.
const Element* At(const Element& from, const std::string& path) {
    const Element* at = &from;
    std::istringstream steps(path);
    for (std::string step; at && std::getline(steps, step, '/');) {
        int nth = 1;
        if (const size_t open = step.find('['); open != std::string::npos) {
            nth = std::stoi(step.substr(open + 1));
            step.resize(open);
        }
        const Element* found = nullptr;
        for (const Element& c : at->Children)
            if (c.Name == step && --nth == 0) {
                found = &c;
                break;
            }
        at = found;
    }
    return at;
}

std::set<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::set<std::string> out;
    for (std::string w; in >> w;) out.insert(w);
    return out;
}

// The fixture opened and saved as .xlsx once per run; the saved package's bytes.
const ZipReader& SavedAsXlsx(const std::string& fixture) {
    static std::map<std::string, std::unique_ptr<ZipReader>> saved;
    auto& zip = saved[fixture];
    if (zip) return *zip;
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    const auto path = qmtest::DataFile("charts") / fixture;
    EXPECT_EQ(LoadWorkbookFromFile(*wb, path.string(), &error), 1) << fixture << ": " << error;
    const auto xlsx = dir.path() / "saved.xlsx";
    EXPECT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << fixture << ": " << wb->GetLastSaveError();
    zip = std::make_unique<ZipReader>(qmtest::TempDir::read(xlsx));
    return *zip;
}

struct Case {
    const char* Fixture;
    int Chart;        // xl/charts/chart<Chart>.xml
    const char* Path; // from c:chartSpace
    const char* Skip; // element names left out of both sides
    const char* Want; // "" when the element must be absent
};

// Each case's element as saved, against the wanted XML.
void ExpectElements(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Fixture) + " chart" + std::to_string(c.Chart) + " " + c.Path);
        std::string xml;
        ASSERT_TRUE(SavedAsXlsx(c.Fixture).Read("xl/charts/chart" + std::to_string(c.Chart) + ".xml", xml));
        const Element document = Parse(xml);
        ASSERT_EQ(document.Children.size(), 1u);
        const Element& space = document.Children[0];
        // The prefixes the wanted XML uses mean what a reader resolves them to.
        ASSERT_EQ(Canonical(space, {"c:roundedCorners", "c:chart", "c:spPr", "c:txPr"}),
                  "<c:chartSpace xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                  "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/>");
        const std::set<std::string> skip = Words(c.Skip);
        const Element* got = At(space, c.Path);
        const std::string want = *c.Want ? Canonical(Parse(c.Want).Children.at(0), skip) : "";
        EXPECT_EQ(got ? Canonical(*got, skip) : "", want);
    }
}

// Shared pieces of the wanted XML.
#define QM_GRAY_LINE "<c:spPr><a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"878787\"/></a:solidFill></a:ln></c:spPr>"
#define QM_NO_BOX "<c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr>"
#define QM_TICKS                                                                                                       \
    "<c:majorTickMark val=\"none\"/><c:minorTickMark val=\"none\"/><c:tickLblPos val=\"nextTo\"/>" QM_GRAY_LINE
#define QM_CATEGORY_END "<c:auto val=\"1\"/><c:lblAlgn val=\"ctr\"/><c:lblOffset val=\"100\"/>"
#define QM_FILL(rgb) "<c:spPr><a:solidFill><a:srgbClr val=\"" rgb "\"/></a:solidFill><a:ln><a:noFill/></a:ln></c:spPr>"
#define QM_REF(kind, ref) "<c:" kind "><c:numRef><c:f>" ref "</c:f></c:numRef></c:" kind ">"
#define QM_NAME(ref) "<c:tx><c:strRef><c:f>" ref "</c:f></c:strRef></c:tx>"
#define QM_SHOWS(val, cat, percent)                                                                                    \
    "<c:showLegendKey val=\"0\"/><c:showVal val=\"" val "\"/><c:showCatName val=\"" cat                                \
    "\"/><c:showSerName val=\"0\"/><c:showPercent val=\"" percent "\"/><c:showBubbleSize val=\"0\"/>"
#define QM_RICH(text)                                                                                                  \
    "<c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>" text "</a:t></a:r></a:p></c:rich></c:tx><c:overlay val=\"0\"/>"

// Each kind of chart group with what it says besides its series, in the schema's order: the
// grouping, the lines and bars drawn between series, the axes it stands on (three for a 3-D
// line or a surface).
TEST(XlsxChartExact, ChartGroups) {
    ExpectElements({
        {"lo_charts.xls", 3, "c:chart/c:plotArea/c:lineChart", "c:ser",
         R"(<c:lineChart><c:grouping val="standard"/><c:varyColors val="0"/><c:marker val="0"/>
            <c:axId val="10"/><c:axId val="20"/></c:lineChart>)"},
        {"lo_charts.xls", 4, "c:chart/c:plotArea/c:areaChart", "c:ser",
         R"(<c:areaChart><c:grouping val="stacked"/><c:varyColors val="0"/><c:axId val="10"/><c:axId val="20"/>
            </c:areaChart>)"},
        {"lo_charts.xls", 5, "c:chart/c:plotArea/c:barChart", "c:ser",
         R"(<c:barChart><c:barDir val="bar"/><c:grouping val="percentStacked"/><c:varyColors val="0"/>
            <c:gapWidth val="150"/><c:overlap val="100"/><c:axId val="10"/><c:axId val="20"/></c:barChart>)"},
        {"lo_charts.xls", 7, "c:chart/c:plotArea/c:doughnutChart", "c:ser",
         R"(<c:doughnutChart><c:varyColors val="1"/><c:firstSliceAng val="0"/><c:holeSize val="50"/>
            </c:doughnutChart>)"},
        {"lo_charts.xls", 8, "c:chart/c:plotArea/c:bar3DChart", "c:ser",
         R"(<c:bar3DChart><c:barDir val="col"/><c:grouping val="clustered"/><c:varyColors val="0"/>
            <c:gapWidth val="150"/><c:gapDepth val="150"/><c:shape val="box"/><c:axId val="10"/><c:axId val="20"/>
            </c:bar3DChart>)"},
        {"lo_chart_axes.xls", 2, "c:chart/c:plotArea/c:line3DChart", "c:ser",
         R"(<c:line3DChart><c:grouping val="standard"/><c:varyColors val="0"/><c:gapDepth val="150"/>
            <c:axId val="10"/><c:axId val="20"/><c:axId val="30"/></c:line3DChart>)"},
        {"lo_radar.xls", 1, "c:chart/c:plotArea/c:radarChart", "c:ser",
         R"(<c:radarChart><c:radarStyle val="marker"/><c:varyColors val="0"/><c:axId val="10"/><c:axId val="20"/>
            </c:radarChart>)"},
        {"lo_radar.xls", 2, "c:chart/c:plotArea/c:radarChart/c:radarStyle", "", R"(<c:radarStyle val="filled"/>)"},
        {"lo_radar.xls", 3, "c:chart/c:plotArea/c:bubbleChart", "c:ser",
         R"(<c:bubbleChart><c:varyColors val="0"/><c:bubbleScale val="100"/><c:showNegBubbles val="0"/>
            <c:axId val="10"/><c:axId val="20"/></c:bubbleChart>)"},
        // Up bars white but for their border, down bars dark blue; LibreOffice's .xls gives the
        // high-low lines no colour of their own.
        {"lo_chart_lines.xls", 2, "c:chart/c:plotArea/c:stockChart", "c:ser",
         R"(<c:stockChart><c:hiLowLines/><c:upDownBars><c:gapWidth val="100"/>
            <c:upBars><c:spPr><a:ln w="9525"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln></c:spPr>
            </c:upBars><c:downBars><c:spPr><a:solidFill><a:srgbClr val="1F497D"/></a:solidFill>
            <a:ln w="9525"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln></c:spPr></c:downBars>
            </c:upDownBars><c:axId val="10"/><c:axId val="20"/></c:stockChart>)"},
        {"lo_chart_lines.xls", 2, "c:chart/c:plotArea/c:stockChart/c:ser[5]", "", ""},
        {"lo_chart_lines.xls", 4, "c:chart/c:plotArea/c:barChart", "c:ser",
         R"(<c:barChart><c:barDir val="col"/><c:grouping val="stacked"/><c:varyColors val="0"/>
            <c:gapWidth val="150"/><c:overlap val="100"/><c:serLines/><c:axId val="10"/><c:axId val="20"/>
            </c:barChart>)"},
        // Three lines with LibreOffice's invisible high-low lines stay a line chart without markers.
        {"lo_line.xlsx", 1, "c:chart/c:plotArea/c:lineChart/c:marker", "", R"(<c:marker val="0"/>)"},
        {"lo_line.xlsx", 1, "c:chart/c:plotArea/c:stockChart", "", ""},
        {"lo_surface.xls", 1, "c:chart/c:plotArea/c:surfaceChart", "c:ser",
         R"(<c:surfaceChart><c:wireframe val="0"/><c:axId val="10"/><c:axId val="20"/><c:axId val="30"/>
            </c:surfaceChart>)"},
        {"lo_surface.xls", 2, "c:chart/c:plotArea/c:surface3DChart/c:wireframe", "", R"(<c:wireframe val="1"/>)"},
        {"lo_surface.xls", 6, "c:chart/c:plotArea/c:ofPieChart", "c:ser",
         R"(<c:ofPieChart><c:ofPieType val="pie"/><c:varyColors val="1"/><c:gapWidth val="150"/>
            <c:splitType val="cust"/><c:custSplit><c:secondPiePt val="0"/><c:secondPiePt val="2"/></c:custSplit>
            <c:secondPieSize val="50"/><c:serLines><c:spPr><a:ln w="9525"><a:solidFill><a:srgbClr val="FF0000"/>
            </a:solidFill></a:ln></c:spPr></c:serLines></c:ofPieChart>)"},
        {"lo_surface.xls", 5, "c:chart/c:plotArea/c:ofPieChart", "c:ser",
         R"(<c:ofPieChart><c:ofPieType val="bar"/><c:varyColors val="1"/><c:gapWidth val="100"/>
            <c:splitType val="pos"/><c:splitPos val="2"/><c:secondPieSize val="60"/></c:ofPieChart>)"},
    });
}

// Axes: scale, number format, where each crosses the other, their place (across for horizontal
// bars, on the right for the second value axis), values on both axes of a scatter chart, the
// series axis of a 3-D chart.
TEST(XlsxChartExact, Axes) {
    ExpectElements({
        {"lo_chart_styles.xls", 1, "c:chart/c:plotArea/c:valAx", "c:txPr",
         R"(<c:valAx><c:axId val="20"/><c:scaling><c:orientation val="minMax"/><c:max val="20"/><c:min val="0"/>
            </c:scaling><c:delete val="0"/><c:axPos val="l"/><c:majorGridlines>)" QM_GRAY_LINE
         R"(</c:majorGridlines><c:numFmt formatCode="0.0" sourceLinked="0"/>)" QM_TICKS
         R"(<c:crossAx val="10"/><c:crossesAt val="10"/><c:crossBetween val="midCat"/><c:majorUnit val="5"/>
            </c:valAx>)"},
        {"lo_chart_styles.xls", 1, "c:chart/c:plotArea/c:catAx", "c:txPr",
         R"(<c:catAx><c:axId val="10"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>
            <c:axPos val="b"/>)" QM_TICKS R"(<c:crossAx val="20"/><c:crosses val="autoZero"/>)" QM_CATEGORY_END
         "</c:catAx>"},
        {"lo_chart_styles.xls", 2, "c:chart/c:plotArea/c:catAx/c:scaling", "",
         R"(<c:scaling><c:orientation val="maxMin"/></c:scaling>)"},
        {"lo_chart_styles.xls", 2, "c:chart/c:plotArea/c:valAx/c:scaling", "",
         R"(<c:scaling><c:logBase val="10"/><c:orientation val="minMax"/></c:scaling>)"},
        {"lo_charts.xls", 5, "c:chart/c:plotArea/c:catAx/c:axPos", "", R"(<c:axPos val="l"/>)"},
        {"lo_charts.xls", 5, "c:chart/c:plotArea/c:valAx/c:axPos", "", R"(<c:axPos val="b"/>)"},
        {"lo_charts.xls", 6, "c:chart/c:plotArea/c:catAx", "", ""},
        {"lo_charts.xls", 6, "c:chart/c:plotArea/c:valAx[1]", "c:txPr c:majorGridlines",
         R"(<c:valAx><c:axId val="10"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>
            <c:axPos val="b"/>)" QM_TICKS
         R"(<c:crossAx val="20"/><c:crosses val="autoZero"/><c:crossBetween val="between"/></c:valAx>)"},
        {"lo_charts.xls", 6, "c:chart/c:plotArea/c:valAx[2]/c:axPos", "", R"(<c:axPos val="l"/>)"},
        // The line on the second value axis: its own axis pair, the value axis on the right
        // crossing at the end, as the source's crosses="max" said.
        {"lo_chart_axes.xls", 1, "c:chart/c:plotArea/c:lineChart/c:axId[1]", "", R"(<c:axId val="210"/>)"},
        {"lo_chart_axes.xls", 1, "c:chart/c:plotArea/c:valAx[2]", "c:txPr a:pPr a:rPr",
         R"(<c:valAx><c:axId val="200"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>
            <c:axPos val="r"/><c:title>)" QM_RICH(
             "增长率") "</c:title>" QM_TICKS
                       R"(<c:crossAx val="210"/><c:crosses val="max"/><c:crossBetween val="midCat"/></c:valAx>)"},
        {"lo_chart_axes.xls", 1, "c:chart/c:plotArea/c:catAx[2]/c:crossAx", "", R"(<c:crossAx val="200"/>)"},
        {"lo_chart_axes.xls", 1, "c:chart/c:plotArea/c:valAx[1]/c:majorGridlines", "", ""},
        {"lo_chart_axes.xls", 2, "c:chart/c:plotArea/c:serAx", "c:txPr a:pPr a:rPr",
         R"(<c:serAx><c:axId val="30"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>
            <c:axPos val="b"/><c:title>)" QM_RICH(
             "系列") "</c:title>" QM_TICKS R"(<c:crossAx val="20"/><c:crosses val="autoZero"/></c:serAx>)"},
    });
}

// Series: names and references, fills, a dashed wide line with its markers, a scatter's X and Y,
// a bubble's sizes, a slice's own colour, a stock chart's close marked with short bars (an .xls's kind
// 6, which a chart part calls a dot).
TEST(XlsxChartExact, Series) {
    ExpectElements({
        {"lo_charts.xls", 1, "c:chart/c:plotArea/c:barChart/c:ser[2]", "",
         R"(<c:ser><c:idx val="1"/><c:order val="1"/>)" QM_NAME("'数据'!$C$1")
             QM_FILL("C0504D") R"(<c:invertIfNegative val="0"/><c:cat><c:strRef><c:f>'数据'!$A$2:$A$5</c:f></c:strRef></c:cat>)" QM_REF(
                 "val", "'数据'!$C$2:$C$5") "</c:ser>"},
        {"lo_chart_styles.xls", 1, "c:chart/c:plotArea/c:lineChart/c:ser[1]", "c:tx c:cat c:val",
         R"(<c:ser><c:idx val="0"/><c:order val="0"/><c:spPr><a:ln w="28575"><a:solidFill><a:srgbClr val="FF0000"/>
            </a:solidFill><a:prstDash val="dash"/></a:ln></c:spPr><c:marker><c:symbol val="triangle"/>
            <c:size val="9"/><c:spPr><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:ln><a:solidFill>
            <a:srgbClr val="FF0000"/></a:solidFill></a:ln></c:spPr></c:marker><c:smooth val="1"/></c:ser>)"},
        {"lo_charts.xls", 6, "c:chart/c:plotArea/c:scatterChart/c:ser", "",
         R"(<c:ser><c:idx val="0"/><c:order val="0"/><c:spPr><a:ln w="28575"><a:solidFill><a:srgbClr val="98B855"/>
            </a:solidFill></a:ln></c:spPr><c:marker><c:symbol val="none"/></c:marker>)" QM_REF(
             "xVal", "'数据'!$B$2:$B$5") QM_REF("yVal", "'数据'!$C$2:$C$5") R"(<c:smooth val="1"/></c:ser>)"},
        {"lo_radar.xls", 3, "c:chart/c:plotArea/c:bubbleChart/c:ser", "",
         R"(<c:ser><c:idx val="0"/><c:order val="0"/>)" QM_NAME("'数据'!$F$1")
             QM_FILL("4F81BD") R"(<c:invertIfNegative val="0"/>)" QM_REF("xVal", "'数据'!$E$2:$E$5")
                 QM_REF("yVal", "'数据'!$F$2:$F$5")
                     QM_REF("bubbleSize", "'数据'!$G$2:$G$5") R"(<c:bubble3D val="0"/></c:ser>)"},
        {"lo_charts.xls", 2, "c:chart/c:plotArea/c:pieChart/c:ser/c:dPt[2]", "",
         R"(<c:dPt><c:idx val="1"/><c:bubble3D val="0"/>)" QM_FILL("C0504D") "</c:dPt>"},
        {"lo_chart_lines.xls", 1, "c:chart/c:plotArea/c:stockChart/c:ser[3]", "c:cat",
         R"(<c:ser><c:idx val="2"/><c:order val="2"/>)" QM_NAME("'行情'!$E$1")
             R"(<c:spPr><a:ln><a:noFill/></a:ln></c:spPr><c:marker><c:symbol val="dot"/><c:size val="7"/><c:spPr>
            <a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:ln><a:solidFill><a:srgbClr val="FF0000"/>
            </a:solidFill></a:ln></c:spPr></c:marker>)" QM_REF("val",
                                                               "'行情'!$E$2:$E$6") R"(<c:smooth val="0"/></c:ser>)"},
    });
}

// Data labels: what a series' labels show, a removed point's label, a point labelled where its
// series is not, the labels' number format and font.
TEST(XlsxChartExact, Labels) {
    ExpectElements({
        {"lo_chart_labels.xls", 1, "c:chart/c:plotArea/c:barChart/c:ser[1]/c:dLbls", "",
         R"(<c:dLbls><c:dLbl><c:idx val="2"/><c:delete val="1"/></c:dLbl><c:txPr><a:bodyPr/><a:lstStyle/><a:p>
            <a:pPr><a:defRPr b="0" i="0" sz="1000"><a:solidFill><a:srgbClr val="000000"/></a:solidFill>
            <a:latin typeface="Calibri"/><a:ea typeface="Calibri"/></a:defRPr></a:pPr><a:endParaRPr lang="zh-CN"/>
            </a:p></c:txPr>)" QM_SHOWS("1", "0", "0") "</c:dLbls>"},
        {"lo_chart_labels.xls", 1, "c:chart/c:plotArea/c:barChart/c:ser[2]/c:dLbls", "c:txPr",
         R"(<c:dLbls><c:dLbl><c:idx val="0"/>)" QM_SHOWS("1", "0", "0") "</c:dLbl>" QM_SHOWS("0", "0",
                                                                                             "0") "</c:dLbls>"},
        {"lo_chart_labels.xls", 2, "c:chart/c:plotArea/c:pieChart/c:ser/c:dLbls", "c:txPr",
         "<c:dLbls>" QM_SHOWS("0", "0", "1") "</c:dLbls>"},
        {"lo_chart_styles.xls", 1, "c:chart/c:plotArea/c:lineChart/c:ser[2]/c:dLbls", "c:txPr",
         R"(<c:dLbls><c:numFmt formatCode="0.00" sourceLinked="0"/>)" QM_SHOWS("1", "0", "0") "</c:dLbls>"},
        {"lo_chart_styles.xls", 1, "c:chart/c:plotArea/c:lineChart/c:ser[1]/c:dLbls", "", ""},
    });
}

// The legend and the title: place, box, words and font; none where the chart has none.
TEST(XlsxChartExact, LegendAndTitle) {
    ExpectElements({
        {"lo_charts.xls", 1, "c:chart/c:legend", "",
         R"(<c:legend><c:legendPos val="b"/><c:overlay val="0"/>)" QM_NO_BOX
         R"(<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr b="0" i="0" sz="1000"><a:solidFill>
            <a:srgbClr val="000000"/></a:solidFill><a:latin typeface="Calibri"/><a:ea typeface="Calibri"/>
            </a:defRPr></a:pPr><a:endParaRPr lang="zh-CN"/></a:p></c:txPr></c:legend>)"},
        {"lo_charts.xls", 3, "c:chart/c:legend", "c:txPr",
         R"(<c:legend><c:legendPos val="r"/><c:overlay val="0"/>)" QM_NO_BOX "</c:legend>"},
        {"lo_chart_styles.xls", 1, "c:chart/c:title", "",
         R"(<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:pPr><a:defRPr b="1" i="0" sz="1400"><a:solidFill>
            <a:srgbClr val="FF0000"/></a:solidFill><a:latin typeface="Noto Sans CJK SC"/>
            <a:ea typeface="Noto Sans CJK SC"/></a:defRPr></a:pPr><a:r><a:rPr b="1" i="0" sz="1400"><a:solidFill>
            <a:srgbClr val="FF0000"/></a:solidFill><a:latin typeface="Noto Sans CJK SC"/>
            <a:ea typeface="Noto Sans CJK SC"/></a:rPr><a:t>样式</a:t></a:r></a:p></c:rich></c:tx>
            <c:overlay val="0"/></c:title>)"},
        {"lo_chart_styles.xls", 2, "c:chart/c:title", "", ""},
        {"lo_chart_styles.xls", 2, "c:chart/c:autoTitleDeleted", "", R"(<c:autoTitleDeleted val="0"/>)"},
    });
}

// The 3-D view: a column chart's, a series-axis line chart's, a surface seen from above (flat,
// without perspective) and one turned.
TEST(XlsxChartExact, View3D) {
    ExpectElements({
        {"lo_charts.xls", 8, "c:chart/c:view3D", "",
         R"(<c:view3D><c:rotX val="15"/><c:rotY val="20"/><c:depthPercent val="100"/><c:rAngAx val="1"/>
            <c:perspective val="30"/></c:view3D>)"},
        {"lo_chart_axes.xls", 2, "c:chart/c:view3D", "",
         R"(<c:view3D><c:rotX val="15"/><c:rotY val="20"/><c:depthPercent val="100"/><c:rAngAx val="1"/>
            <c:perspective val="30"/></c:view3D>)"},
        {"lo_surface.xls", 1, "c:chart/c:view3D", "",
         R"(<c:view3D><c:rotX val="90"/><c:rotY val="0"/><c:depthPercent val="100"/><c:rAngAx val="0"/>
            <c:perspective val="0"/></c:view3D>)"},
        {"lo_surface.xls", 3, "c:chart/c:view3D", "",
         R"(<c:view3D><c:rotX val="30"/><c:rotY val="40"/><c:depthPercent val="100"/><c:rAngAx val="1"/>
            <c:perspective val="30"/></c:view3D>)"},
        {"lo_charts.xls", 1, "c:chart/c:view3D", "", ""},
    });
}

} // namespace

} // namespace xlsx_chart_exact_test
#undef QM_GRAY_LINE
#undef QM_NO_BOX
#undef QM_TICKS
#undef QM_CATEGORY_END
#undef QM_FILL
#undef QM_REF
#undef QM_NAME
#undef QM_SHOWS
#undef QM_RICH
