// Charts of an .xls (made by LibreOffice, see the fixture script) saved as .xlsx: each chart the
// writer can express becomes a chart part with its type, grouping and series references, framed
// in its sheet's drawing or in a chart sheet; a 3-D chart keeps its view, and the look of its walls
// it cannot is named among the losses.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSChartRead.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/ChartTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_charts_test {

using namespace qm::xls;
using namespace qmtest::charts;

namespace {

std::filesystem::path Fixture() { return qmtest::DataFile("charts/lo_charts.xls"); }

// Titles, types, barDir, grouping, references, labels shown and legend of a chart part, in
// document order.
std::string Summary(const std::string& xml) {
    std::string out;
    static const std::regex piece(
        R"(<c:(bar3D|bar|line|area|pie|doughnut|scatter)Chart>|<c:(barDir|grouping|holeSize) val="([^"]*)\"|<c:f>([^<]*)</c:f>|<c:legendPos val="([^"]*)\"|<a:t>([^<]*)</a:t>|<c:(show\w+|smooth) val="1")");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), piece); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (!out.empty()) out += ' ';
        if (m[1].matched) out += m[1].str();
        else if (m[2].matched) out += m[2].str() + "=" + m[3].str();
        else if (m[4].matched) out += m[4].str();
        else if (m[5].matched) out += "legend=" + m[5].str();
        else if (m[6].matched) out += "'" + m[6].str() + "'";
        else out += m[7].str();
    }
    return out;
}

TEST(XlsxCharts, ChartsOfAnXlsBecomeChartPartsWithTheir3DView) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    const auto file = dir.path() / "charts.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(file.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    EXPECT_EQ(wb->GetSaveLosses(), std::vector<std::string>{"工作表“立体”中图表的部分格式（三维格式）未保存"});

    const ZipReader zip = ZipReader::FromFile(file.string());
    const std::string data =
        "'数据'!$B$1 '数据'!$A$2:$A$5 '数据'!$B$2:$B$5 '数据'!$C$1 '数据'!$A$2:$A$5 '数据'!$C$2:$C$5";
    const std::vector<std::string> expected = {
        "'收支' bar barDir=col grouping=clustered " + data + " '月份' '金额' legend=b",
        "pie '数据'!$B$1 showCatName showPercent '数据'!$A$2:$A$5 '数据'!$B$2:$B$5 legend=r",
        "line grouping=standard '数据'!$B$1 '数据'!$A$2:$A$5 '数据'!$B$2:$B$5 smooth '数据'!$C$1 '数据'!$A$2:$A$5 "
        "'数据'!$C$2:$C$5 smooth legend=r",
        "area grouping=stacked " + data + " legend=r",
        "bar barDir=bar grouping=percentStacked " + data + " legend=r",
        "scatter '数据'!$B$2:$B$5 '数据'!$C$2:$C$5 smooth legend=r",
        "doughnut '数据'!$C$1 '数据'!$A$2:$A$5 '数据'!$C$2:$C$5 holeSize=50 legend=r",
        "bar3D barDir=col grouping=clustered '数据'!$B$1 '数据'!$B$2:$B$5 '数据'!$C$1 '数据'!$C$2:$C$5 legend=r",
        "'支出走势' line grouping=standard '数据'!$C$2:$C$5 smooth legend=r",
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Summary(Part(zip, "xl/charts/chart" + std::to_string(i + 1) + ".xml")), expected[i]) << i + 1;
    std::string none;
    EXPECT_FALSE(zip.Read("xl/charts/chart10.xml", none));
    // Grid lines on the value axis only, as the file had them; both axes shown.
    const std::string column = Part(zip, "xl/charts/chart1.xml");
    EXPECT_NE(column.find("<c:axPos val=\"l\" /><c:majorGridlines>"), std::string::npos) << column;
    EXPECT_EQ(column.find("<c:axPos val=\"b\" /><c:majorGridlines"), std::string::npos) << column;
    EXPECT_EQ(column.find("<c:delete val=\"1\" />"), std::string::npos) << column;
    // The pie's slices keep the colours the file gives each point.
    const std::string pie = Part(zip, "xl/charts/chart2.xml");
    EXPECT_NE(pie.find("<c:dPt><c:idx val=\"1\" /><c:bubble3D val=\"0\" /><c:spPr><a:solidFill><a:srgbClr "
                       "val=\"C0504D\" />"),
              std::string::npos)
        << pie;

    // Embedded charts are framed where their shapes were; the chart sheet is a chart sheet.
    const std::string drawing = Part(zip, "xl/drawings/drawing1.xml");
    EXPECT_NE(drawing.find("<xdr:from><xdr:col>4</xdr:col>"), std::string::npos) << drawing;
    EXPECT_NE(drawing.find("r:id=\"rId2\""), std::string::npos);
    EXPECT_NE(Part(zip, "xl/drawings/_rels/drawing1.xml.rels").find("Target=\"../charts/chart2.xml\""),
              std::string::npos);
    const std::string book = Part(zip, "xl/workbook.xml");
    EXPECT_NE(book.find("<sheet name=\"图表1\""), std::string::npos) << book;
    const std::string rels = Part(zip, "xl/_rels/workbook.xml.rels");
    EXPECT_NE(rels.find("relationships/chartsheet\" Target=\"chartsheets/sheet4.xml\""), std::string::npos) << rels;
    EXPECT_NE(Part(zip, "xl/chartsheets/sheet4.xml").find("<drawing r:id=\"rId1\""), std::string::npos);
    EXPECT_NE(Part(zip, "xl/drawings/drawing4.xml").find("<xdr:absoluteAnchor>"), std::string::npos);
    EXPECT_NE(Part(zip, "[Content_Types].xml").find("/xl/chartsheets/sheet4.xml"), std::string::npos);
    // The 3-D columns side by side, seen as the file has them: no series axis.
    const std::string solid = Part(zip, "xl/charts/chart8.xml");
    EXPECT_NE(solid.find("<c:view3D><c:rotX val=\"15\" /><c:rotY val=\"20\" /><c:depthPercent val=\"100\" /><c:rAngAx "
                         "val=\"1\" /><c:perspective val=\"30\" /></c:view3D>"),
              std::string::npos)
        << solid;
    EXPECT_NE(solid.find("<c:gapDepth val=\"150\" /><c:shape val=\"box\" /><c:axId val=\"10\" /><c:axId val=\"20\" "
                         "/></c:bar3DChart>"),
              std::string::npos)
        << solid;
    EXPECT_EQ(solid.find("<c:serAx>"), std::string::npos);
    EXPECT_NE(Part(zip, "xl/worksheets/sheet3.xml").find("<drawing"), std::string::npos);
    // Overlapping bars of a 3-D chart have no place in the .xlsx: named.
    int solids = 0;
    for (const auto& shape : wb->GetWorksheets().RawItem(3)->GetDrawing()->Shapes().All()) {
        const auto* k = dynamic_cast<const TMsoShapeContainer*>(shape.get());
        if (!k || !k->ChartValue()) continue;
        ++solids;
        ChartInfo overlapped;
        ASSERT_TRUE(ReadChartInfo(*Copied(*k->ChartValue(),
                                          [](TXLSCustomChart::Item& it) {
                                              // The file keeps the overlap negated: 25.
                                              if (it.Id == 0x1017)
                                                  it.Data->GetBuff()[0] = 0xE7, it.Data->GetBuff()[1] = 0xFF;
                                              return true;
                                          }),
                                  overlapped));
        EXPECT_EQ(overlapped.LostFormats, (std::vector<std::string>{"三维格式", "三维条形的重叠"}));
    }
    EXPECT_EQ(solids, 1);

    // Our reader opens the file with its charts: the sheets and their cells are there.
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, file.string(), &error), 1) << error;
    EXPECT_TRUE(back->GetLoadLosses().empty()) << back->GetLoadLosses().front();
    ASSERT_EQ(back->GetWorksheets().GetCount(), 4);
    EXPECT_EQ(back->GetWorksheets().RawItem(4)->GetName(), "图表1");
    EXPECT_EQ(std::get<double>(back->GetWorksheets().RawItem(1)->GetCellValue(4, 2)), 8.0);
}

// Records a chart cannot be read from, or a view it cannot express, keep it out of the file.
TEST(XlsxCharts, DamagedOrUnexpressedChartsAreRefused) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    const TXLSCustomChart* kept = wb->GetWorksheets().RawItem(4)->GetChart();
    ASSERT_NE(kept, nullptr);
    ChartInfo info;
    ASSERT_TRUE(kept->GetInfo(info));
    ASSERT_EQ(info.Groups.size(), 1u);
    EXPECT_EQ(info.Groups[0].Kind, ChartGroupInfo::Line);
    EXPECT_EQ(info.Title, "支出走势");
    EXPECT_TRUE(info.Series[0].Name.Empty());

    const auto readsWith = [&](auto change) {
        ChartInfo out;
        return ReadChartInfo(*Copied(*kept, change), out);
    };
    EXPECT_TRUE(readsWith([](TXLSCustomChart::Item&) { return true; }));
    // A record id put in place of another (0 drops the record).
    const auto replaced = [&](uint16_t from, uint16_t to) {
        return readsWith([&](TXLSCustomChart::Item& it) {
            if (it.Id != from) return true;
            it.Id = to;
            return to != 0;
        });
    };
    const struct {
        const char* What;
        uint16_t From, To;
    } refused[] = {
        {"no chart type", 0x1018, 0},
        {"a 3-D view without a type", 0x1018, 0x103A},
        {"a CRTLINE without its LINEFORMAT", 0x1015, 0x101C},
        {"up bars without down bars", 0x1015, 0x103D},
        {"a series made a child of no series", 0x1045, 0x104A},
        {"no END", 0x1034, 0},
    };
    for (const auto& r : refused) EXPECT_FALSE(replaced(r.From, r.To)) << r.What;
    EXPECT_FALSE(readsWith([](TXLSCustomChart::Item& it) {
        return !(it.Id == 0x1051 && it.Data && it.Data->GetBuff()[0] == 1);
    })) << "no values";
    EXPECT_FALSE(readsWith([](TXLSCustomChart::Item& it) {
        if (it.Id == 0x1014 && it.Data) it.Data->SetDataLength(2);
        return true;
    })) << "short record";
}

// A series whose values and categories the file keeps in the chart itself (no cells) is written
// with literal points.
TEST(XlsxCharts, LiteralPointsFromTheChartsCache) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    IXLSWorksheet& sheet = *wb->GetWorksheets().RawItem(4);
    auto chart = Copied(*sheet.GetChart(), [](TXLSCustomChart::Item& it) {
        if (it.Id == 0x1051 && it.Data && (it.Data->GetBuff()[0] == 1 || it.Data->GetBuff()[0] == 2)) {
            it.Data->GetBuff()[1] = 1; // literal
            it.Data->SetDataLength(8);
            it.Data->GetBuff()[6] = it.Data->GetBuff()[7] = 0;
            it.Formula.reset();
        }
        return it.Id != 0x000A;
    });
    ChartInfo info;
    EXPECT_FALSE(ReadChartInfo(*chart, info)) << "literal points without their cache";
    chart->Items.push_back(Record(0x1065, {1, 0}));
    const uint8_t high[3][2] = {{0xF8, 0x3F}, {0x04, 0x40}, {0x0C, 0x40}}; // 1.5, 2.5, 3.5
    for (uint8_t row = 0; row < 3; ++row)
        chart->Items.push_back(Record(0x0203, {row, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, high[row][0], high[row][1]}));
    chart->Items.push_back(Record(0x1065, {2, 0}));
    for (uint8_t row = 0; row < 3; ++row)
        chart->Items.push_back(Record(0x0204, {row, 0, 0, 0, 0, 0, 1, 0, 0, uint8_t('a' + row)}));
    chart->Items.push_back(Record(0x000A, {}));
    ASSERT_TRUE(ReadChartInfo(*chart, info));
    ValueOfRecords(*chart);
    sheet.SetChart(std::move(chart));
    std::string bytes;
    ASSERT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
    const std::string part = Part(ZipReader(bytes), "xl/charts/chart9.xml");
    EXPECT_NE(part.find("<c:cat><c:strLit><c:ptCount val=\"3\" /><c:pt idx=\"0\"><c:v>a</c:v></c:pt>"),
              std::string::npos)
        << part;
    EXPECT_NE(part.find("<c:val><c:numLit><c:ptCount val=\"3\" /><c:pt idx=\"0\"><c:v>1.5</c:v></c:pt><c:pt "
                        "idx=\"1\"><c:v>2.5</c:v></c:pt><c:pt idx=\"2\"><c:v>3.5</c:v></c:pt></c:numLit></c:val>"),
              std::string::npos)
        << part;
}

} // namespace

namespace {

std::filesystem::path StyleFixture() { return qmtest::DataFile("charts/lo_chart_styles.xls"); }

// Colours, lines, markers, fonts, scales and number formats of an .xls chart reach the .xlsx
// chart part; what has no place there (a gradient) is named in the save's losses.
TEST(XlsxCharts, StylesOfAnXlsChartAreCarried) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, StyleFixture().string(), &error), 1) << error;
    const auto file = dir.path() / "styles.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(file.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    EXPECT_EQ(wb->GetSaveLosses(), std::vector<std::string>{"工作表“数据”中图表的部分格式（渐变填充）未保存"});

    const ZipReader zip = ZipReader::FromFile(file.string());
    const std::string line = Part(zip, "xl/charts/chart1.xml"), bar = Part(zip, "xl/charts/chart2.xml");
    const struct {
        const std::string* Xml;
        const char* What;
    } expected[] = {
        {&line, "<a:rPr sz=\"1400\" b=\"1\" i=\"0\"><a:solidFill><a:srgbClr val=\"FF0000\" /></a:solidFill>"},
        {&line, "<c:spPr><a:ln w=\"28575\"><a:solidFill><a:srgbClr val=\"FF0000\" /></a:solidFill><a:prstDash "
                "val=\"dash\" /></a:ln></c:spPr><c:marker><c:symbol val=\"triangle\" /><c:size val=\"9\" />"},
        {&line, "<a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"0000FF\" />"},
        {&line, "<c:dLbls><c:numFmt formatCode=\"0.00\" sourceLinked=\"0\" /><c:txPr><a:bodyPr /><a:lstStyle "
                "/><a:p><a:pPr><a:defRPr "
                "sz=\"1000\" b=\"0\" i=\"0\"><a:solidFill><a:srgbClr val=\"000000\" /></a:solidFill><a:latin "
                "typeface=\"Calibri\" />"},
        {&line, "<c:scaling><c:orientation val=\"minMax\" /><c:max val=\"20\" /><c:min val=\"0\" /></c:scaling>"},
        {&line, "<c:numFmt formatCode=\"0.0\" sourceLinked=\"0\" />"},
        {&line, "<c:crossAx val=\"10\" /><c:crossesAt val=\"10\" /><c:crossBetween val=\"midCat\" /><c:majorUnit "
                "val=\"5\" /></c:valAx>"},
        {&bar, "<c:spPr><a:solidFill><a:srgbClr val=\"00B050\" /></a:solidFill>"},
        {&bar, "<c:scaling><c:logBase val=\"10\" /><c:orientation val=\"minMax\" /></c:scaling>"},
        {&bar, "<c:catAx><c:axId val=\"10\" /><c:scaling><c:orientation val=\"maxMin\" /></c:scaling>"},
    };
    for (const auto& e : expected) EXPECT_NE(e.Xml->find(e.What), std::string::npos) << e.What << "\n" << *e.Xml;
    // The plot area stays where the program puts it: the file placed it by no layout record.
    EXPECT_NE(line.find("<c:plotArea><c:layout /><c:lineChart>"), std::string::npos);

    // Saved as .xls again, the charts keep their records byte for byte.
    const auto again = dir.path() / "again.xls";
    ASSERT_EQ(wb->SaveAsFormat(again.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, again.string(), &error), 1) << error;
    const auto before = KeptCharts(*wb), after = KeptCharts(*back);
    ExpectSameRecords(before, after);
}

// Formatting that the chart part cannot hold is named by kind, once; a plot area placed by hand
// is carried as the inner plot area's layout.
TEST(XlsxCharts, LostFormatsAndThePlotLayout) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, StyleFixture().string(), &error), 1) << error;
    const std::vector<TMsoShapeContainer*> charts = KeptCharts(*wb);
    ASSERT_EQ(charts.size(), 2u);
    const TXLSCustomChart& kept = *charts[0]->ChartValue();
    ChartInfo plain;
    ASSERT_TRUE(kept.GetInfo(plain));
    EXPECT_TRUE(plain.LostFormats.empty()) << ::testing::PrintToString(plain.LostFormats);

    // The first record of an id changed.
    const auto lostWith = [&](uint16_t id, auto change) {
        ChartInfo info;
        bool done = false;
        EXPECT_TRUE(ReadChartInfo(*Copied(kept,
                                          [&](TXLSCustomChart::Item& it) {
                                              if (it.Id == id && it.Data && !done) change(it.Data->GetBuff());
                                              done = done || it.Id == id;
                                              return true;
                                          }),
                                  info));
        return info.LostFormats;
    };
    using Lost = std::vector<std::string>;
    EXPECT_EQ(lostWith(0x1032, [](uint8_t* p) { p[0] = 4; }), Lost{"阴影"}) << "a framed shadow";
    EXPECT_EQ(lostWith(0x100A, [](uint8_t* p) { p[8] = 3, p[10] = 0; }), Lost{"图案填充"}) << "a pattern";
    EXPECT_EQ(lostWith(0x101E, [](uint8_t* p) { p[28] = 45; }), Lost{"文字方向"}) << "turned labels";
    EXPECT_EQ(lostWith(0x1006, [](uint8_t* p) { p[0] = p[1] = 0; }), Lost{"单个数据点的格式"})
        << "a point's own marker";
    EXPECT_EQ(lostWith(0x1007, [](uint8_t* p) { p[4] = 7; }), Lost{"图案线条"}) << "a gray pattern line";
    EXPECT_EQ(lostWith(0x1015, [](uint8_t* p) { p[16] = 7; }), Lost{"图例位置"}) << "a legend placed by hand";

    // CRTLAYOUT12A: the inner plot area, x and y as edges, width and height as factors.
    auto placed = Copied(kept, [](TXLSCustomChart::Item&) { return true; });
    std::vector<uint8_t> layout(68, 0);
    layout[0] = 0xA7, layout[1] = 0x08, layout[16] = 1;
    layout[26] = layout[28] = 2, layout[30] = layout[32] = 1;
    const double corners[4] = {0.1, 0.15, 0.7, 0.6};
    std::memcpy(layout.data() + 34, corners, sizeof corners);
    auto end = placed->Items.end() - 1;
    while (end->Id != 0x1034) --end; // before the chart's own END
    placed->Items.insert(end, Record(0x08A7, layout));
    ValueOfRecords(*placed);
    charts[0]->As<XLSPayload::Chart>()->Value = std::move(placed);
    std::string bytes;
    ASSERT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
    const std::string part = Part(ZipReader(bytes), "xl/charts/chart1.xml");
    EXPECT_NE(part.find("<c:plotArea><c:layout><c:manualLayout><c:layoutTarget val=\"inner\" /><c:xMode val=\"edge\" "
                        "/><c:yMode val=\"edge\" /><c:x val=\"0.1\" /><c:y val=\"0.15\" /><c:w val=\"0.7\" /><c:h "
                        "val=\"0.6\" /></c:manualLayout></c:layout>"),
              std::string::npos)
        << part;
}

// Markers without interior or border, labels and ticks at every few categories, the value axis
// between categories, and the boxes of the title and legend reach the .xlsx and come back from it.
TEST(XlsxCharts, MarkersSpacingAndBoxesReachTheXlsx) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, StyleFixture().string(), &error), 1) << error;
    TMsoShapeContainer& line = *KeptCharts(*wb)[0];
    bool marker = false, range = false;
    auto changed = Copied(*line.ChartValue(), [&](TXLSCustomChart::Item& it) {
        uint8_t* p = it.Data ? it.Data->GetBuff() : nullptr;
        if (it.Id == 0x1009 && !marker) marker = true, p[10] |= 0x30; // no interior, no border
        if (it.Id == 0x1020 && !range) range = true, p[2] = 3, p[4] = 2, p[6] |= 1;
        return true;
    });
    // The title's box: a medium red border round a yellow fill, before the title's OBJECTLINK.
    auto link = std::find_if(changed->Items.begin(), changed->Items.end(), [](const TXLSCustomChart::Item& it) {
        return it.Id == 0x1027 && it.Data && it.Data->GetBuff()[0] == 1;
    });
    ASSERT_NE(link, changed->Items.end());
    std::vector<TXLSCustomChart::Item> box;
    box.push_back(Record(0x1032, {0, 0, 3, 0}));
    box.push_back(Record(0x1033, {}));
    box.push_back(Record(0x1007, {0xFF, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x0A, 0}));
    box.push_back(Record(0x100A, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x0D, 0, 0x08, 0}));
    box.push_back(Record(0x1034, {}));
    changed->Items.insert(link, std::make_move_iterator(box.begin()), std::make_move_iterator(box.end()));
    ValueOfRecords(*changed);
    line.As<XLSPayload::Chart>()->Value = std::move(changed);

    const auto file = dir.path() / "boxes.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(file.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    EXPECT_EQ(wb->GetSaveLosses(), std::vector<std::string>{"工作表“数据”中图表的部分格式（渐变填充）未保存"});
    const std::string part = Part(ZipReader::FromFile(file.string()), "xl/charts/chart1.xml");
    for (const char* what :
         {"<c:overlay val=\"0\" /><c:spPr><a:solidFill><a:srgbClr val=\"FFFF00\" /></a:solidFill><a:ln "
          "w=\"19050\"><a:solidFill><a:srgbClr val=\"FF0000\" /></a:solidFill></a:ln></c:spPr></c:title>",
          "<c:symbol val=\"triangle\" /><c:size val=\"9\" /><c:spPr><a:noFill /><a:ln><a:noFill "
          "/></a:ln></c:spPr></c:marker>",
          "<c:lblOffset val=\"100\" /><c:tickLblSkip val=\"3\" /><c:tickMarkSkip val=\"2\" /></c:catAx>",
          "<c:crossBetween val=\"between\" />",
          "<c:legendPos val=\"r\" /><c:overlay val=\"0\" /><c:spPr><a:noFill /><a:ln><a:noFill "
          "/></a:ln></c:spPr>"})
        EXPECT_NE(part.find(what), std::string::npos) << what << "\n" << part;

    auto opened = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*opened, file.string(), &error), 1) << error;
    ChartInfo info;
    ASSERT_TRUE(KeptCharts(*opened)[0]->ChartValue()->GetInfo(info));
    EXPECT_TRUE(info.Series[0].MarkerNoFill && info.Series[0].MarkerNoLine);
    EXPECT_EQ(info.Series[0].Marker, ChartMarker::Triangle);
    EXPECT_EQ(info.CategoryFormat.LabelSkip, 3);
    EXPECT_EQ(info.CategoryFormat.MarkSkip, 2);
    EXPECT_TRUE(info.CategoryFormat.Between);
    EXPECT_EQ(info.TitleFill.Color, 0xFFFF00u);
    EXPECT_EQ(info.TitleBorder.Color, 0xFF0000u);
    EXPECT_EQ(info.TitleBorder.Width, 19050);
    EXPECT_TRUE(!info.LegendFill.Auto && info.LegendFill.None);
    EXPECT_TRUE(!info.LegendBorder.Auto && info.LegendBorder.Style == ChartLine::None);
}

} // namespace

} // namespace xlsx_charts_test
