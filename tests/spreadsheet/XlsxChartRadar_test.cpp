// Radar and bubble charts both ways: the records LibreOffice writes in an .xls (see the fixture
// script) become radar and bubble chart parts of an .xlsx, and a chart part of either kind becomes
// records that read back the same; the .xls itself saves byte for byte.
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
#include <sstream>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_chart_radar_test {

using namespace qm::xls;
using namespace qmtest::charts;

namespace {

std::filesystem::path Fixture() { return qmtest::DataFile("charts/lo_radar.xls"); }

std::string Describe(const ChartSource& s) {
    // Produces "ref|text|p1,p2," with a comma after every point, so a source with refs only ends
    // in "||" and two sources match only when all three parts match.
    std::string out = s.Ref + "|" + s.Text + "|";
    for (const std::string& p : s.Points) out += p + ",";
    return out;
}

std::string Describe(const ChartAxisFormat& a) {
    std::ostringstream o;
    // Puts min, max, label mode, the between flag and the axis line's auto flag and style in one
    // string, so a change to any of them shows up when two charts' descriptions are compared.
    o << a.Min << "/" << a.Max << " labels" << a.Labels << " between" << a.Between << " line" << a.Line.Auto
      << a.Line.Style;
    return o.str();
}

// What a radar or bubble chart says: its group's kind and options, its series' sources, look and
// markers, its axes.
std::string Describe(const ChartInfo& c) {
    std::ostringstream o;
    for (const ChartGroupInfo& g : c.Groups) {
        // One line per group with every radar and bubble option, so these options take part in
        // every round-trip comparison even for a group of the other kind.
        o << "group " << g.Kind << " v" << g.Varied << " filled" << g.RadarFilled << " spokes" << g.RadarAxisLabels
          << " scale" << g.BubbleScale << " width" << g.BubbleSizeIsWidth << " neg" << g.ShowNegativeBubbles << " balls"
          << g.Bubble3D << " series";
        for (int s : g.Series) o << ' ' << s;
        o << '\n';
    }
    // Colours go out in hex and the stream is set back to decimal before the border and after the
    // marker colours; without the switch back, the border style, marker size and every later
    // number would print in hex.
    for (const ChartSeriesInfo& s : c.Series)
        o << "series [" << Describe(s.Name) << "] [" << Describe(s.Values) << "] [" << Describe(s.Categories)
          << "] sizes[" << Describe(s.BubbleSizes) << "] noline" << s.NoLine << " smooth" << s.Smooth << " labels"
          << LabelLetters(s.Labels) << " fill" << s.Fill.Auto << s.Fill.None << std::hex << s.Fill.Color << " border"
          << std::dec << s.Border.Auto << s.Border.Style << " marker" << qmtest::charts::Describe(s.Marker) << " "
          << std::hex << s.MarkerFill << " " << s.MarkerLine << std::dec << " size" << s.MarkerSize << '\n';
    // Lost formats go last, each after a space, so a chart whose reading dropped a format never
    // matches one whose reading dropped nothing.
    o << "title[" << c.Title << "] axes" << c.CategoryAxis << c.ValueAxis << " grid" << c.CategoryGridLines
      << c.ValueGridLines << " legend" << c.Legend << c.LegendPosition << "\ncategory " << Describe(c.CategoryFormat)
      << "\nvalue " << Describe(c.ValueFormat) << "\nlost";
    for (const std::string& l : c.LostFormats) o << ' ' << l;
    return o.str();
}

std::vector<std::string> Charts(TXLSWorkbook& wb) {
    // Hands the radar and bubble Describe to the kit's Described, so the workbooks here are
    // compared through this text and not the kit's default.
    return Described(wb, [](const ChartInfo& c) { return Describe(c); });
}

std::shared_ptr<TXLSWorkbook> LoadFixture() {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions that return
    // void; a failed load is reported and the empty workbook is still returned.
    EXPECT_EQ(LoadWorkbookFromFile(*wb, Fixture().string(), &error), 1) << error;
    return wb;
}

// LibreOffice's radar, filled radar and bubble charts read with their options and sources, reach
// the .xlsx as radar and bubble chart parts, and come back from it the same; saved as .xls again
// the records are the same bytes.
TEST(XlsxChartRadar, ChartsOfAnXlsBecomeRadarAndBubbleParts) {
    qmtest::TempDir dir;
    auto wb = LoadFixture();
    // The rest of the test takes these three in the fixture's order: line radar, filled radar,
    // bubble.
    const std::vector<TMsoShapeContainer*> kept = KeptCharts(*wb);
    ASSERT_EQ(kept.size(), 3u);
    ChartInfo radar, filled, bubble;
    // GetInfo returns false for a chart it can't describe, so each of these asserts that the
    // reader accepts the fixture's records.
    ASSERT_TRUE(kept[0]->ChartValue()->GetInfo(radar));
    ASSERT_TRUE(kept[1]->ChartValue()->GetInfo(filled));
    ASSERT_TRUE(kept[2]->ChartValue()->GetInfo(bubble));
    ASSERT_EQ(radar.Groups.size(), 1u);
    EXPECT_EQ(radar.Groups[0].Kind, ChartGroupInfo::Radar);
    EXPECT_FALSE(radar.Groups[0].RadarFilled);
    EXPECT_TRUE(radar.Groups[0].RadarAxisLabels);
    EXPECT_EQ(radar.Title, "能力");
    ASSERT_EQ(radar.Series.size(), 2u);
    EXPECT_EQ(radar.Series[1].Values.Ref, "'数据'!$C$2:$C$6");
    EXPECT_EQ(radar.Series[1].Categories.Ref, "'数据'!$A$2:$A$6");
    EXPECT_EQ(filled.Groups[0].Kind, ChartGroupInfo::Radar);
    EXPECT_TRUE(filled.Groups[0].RadarFilled);
    // The same colour must come out as srgbClr C0504D in the second chart part below.
    EXPECT_EQ(filled.Series[0].Fill.Color, 0xC0504Du);
    ASSERT_EQ(bubble.Groups[0].Kind, ChartGroupInfo::Bubble);
    EXPECT_EQ(bubble.Groups[0].BubbleScale, 100);
    EXPECT_FALSE(bubble.Groups[0].BubbleSizeIsWidth || bubble.Groups[0].ShowNegativeBubbles ||
                 bubble.Groups[0].Bubble3D);
    ASSERT_EQ(bubble.Series.size(), 1u);
    EXPECT_EQ(bubble.Series[0].Name.Ref, "'数据'!$F$1");
    EXPECT_EQ(bubble.Series[0].Categories.Ref, "'数据'!$E$2:$E$5");
    EXPECT_EQ(bubble.Series[0].Values.Ref, "'数据'!$F$2:$F$5");
    EXPECT_EQ(bubble.Series[0].BubbleSizes.Ref, "'数据'!$G$2:$G$5");
    // Streams the whole description on failure to show which formats were dropped.
    for (const ChartInfo* c : {&radar, &filled, &bubble}) EXPECT_TRUE(c->LostFormats.empty()) << Describe(*c);

    const auto xlsx = dir.path() / "radar.xlsx";
    // SaveAsFormat reports failure through its return code and GetLastSaveError, not by throwing.
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    // gtest streams the message only when the check fails, so front() runs only when the loss list
    // is not empty.
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();
    const ZipReader zip = ZipReader::FromFile(xlsx.string());
    const std::string one = Part(zip, "xl/charts/chart1.xml"), two = Part(zip, "xl/charts/chart2.xml"),
                      three = Part(zip, "xl/charts/chart3.xml");
    // Each entry is one substring that must appear in a chart part. The search is exact text, so
    // element order, the space before "/>", and the axis ids 10 and 20 must all match what the
    // writer emits.
    const struct {
        const std::string* Xml;
        const char* What;
    } expected[] = {
        {&one, "<c:radarChart><c:radarStyle val=\"marker\" /><c:varyColors val=\"0\" /><c:ser>"},
        {&one, "<c:cat><c:strRef><c:f>'数据'!$A$2:$A$6</c:f></c:strRef></c:cat><c:val><c:numRef><c:f>'数据'!$B$2:$B$6"
               "</c:f></c:numRef></c:val></c:ser>"},
        {&one, "<c:axId val=\"10\" /><c:axId val=\"20\" /></c:radarChart><c:catAx>"},
        {&two, "<c:radarChart><c:radarStyle val=\"filled\" />"},
        {&two, "<c:spPr><a:solidFill><a:srgbClr val=\"C0504D\" /></a:solidFill>"},
        {&three, "<c:bubbleChart><c:varyColors val=\"0\" /><c:ser>"},
        {&three, "<c:invertIfNegative val=\"0\" /><c:xVal><c:numRef><c:f>'数据'!$E$2:$E$5</c:f></c:numRef></c:xVal>"
                 "<c:yVal><c:numRef><c:f>'数据'!$F$2:$F$5</c:f></c:numRef></c:yVal><c:bubbleSize><c:numRef><c:f>'数据'!"
                 "$G$2:$G$5</c:f></c:numRef></c:bubbleSize><c:bubble3D val=\"0\" /></c:ser><c:bubbleScale val=\"100\" "
                 "/><c:showNegBubbles val=\"0\" /><c:axId val=\"10\" />"},
        {&three, "</c:bubbleChart><c:valAx><c:axId val=\"10\" />"},
    };
    // On failure prints the missing fragment and the whole part, so the difference can be found by
    // eye.
    for (const auto& e : expected) EXPECT_NE(e.Xml->find(e.What), std::string::npos) << e.What << "\n" << *e.Xml;

    // Opened, the charts are the same; saved as .xlsx again, the chart parts are the same bytes.
    auto opened = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*opened, xlsx.string(), &error), 1) << error;
    EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
    const std::vector<std::string> charts = Charts(*opened);
    // Checks the workbook read back from the .xlsx against the descriptions of the charts read
    // from the .xls, one string per chart in the same order.
    EXPECT_EQ(charts, (std::vector<std::string>{Describe(radar), Describe(filled), Describe(bubble)}));
    std::string again;
    // Saving the reopened workbook again must reproduce each chart part byte for byte. A writer
    // that depends on state the reader doesn't restore would fail here and not in the Describe
    // comparison.
    ASSERT_EQ(SaveXLSXToBytes(*opened, again, {}, &error), 1) << error;
    for (const char* name : {"xl/charts/chart1.xml", "xl/charts/chart2.xml", "xl/charts/chart3.xml"})
        EXPECT_EQ(Part(ZipReader(again), name), Part(zip, name)) << name;
    // And as .xls.
    const auto xls = dir.path() / "back.xls";
    ASSERT_EQ(opened->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << opened->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    // The .xls written from the .xlsx workbook must describe the same as the .xlsx did, which
    // closes the loop .xls to .xlsx to .xls.
    EXPECT_EQ(Charts(*back), charts);

    // The fixture saved as .xls keeps its chart records byte for byte.
    const auto same = dir.path() / "same.xls";
    ASSERT_EQ(wb->SaveAsFormat(same.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    auto reread = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*reread, same.string(), &error), 1) << error;
    const std::vector<TMsoShapeContainer*> after = KeptCharts(*reread);
    // Compares the fixture's records with those saved from the workbook untouched, not with the
    // round-tripped ones.
    ExpectSameRecords(kept, after);
}

// The group records' flags: hidden spoke labels, shadows (named, as the .xlsx has none), bubbles
// sized by width, scaled, negative ones shown, as balls; a radar beside another group or seen in
// 3-D is refused.
TEST(XlsxChartRadar, RadarAndBubbleRecordsFlagsAndRefusals) {
    auto wb = LoadFixture();
    const std::vector<TMsoShapeContainer*> kept = KeptCharts(*wb);
    ASSERT_EQ(kept.size(), 3u);
    // Adapts ReadChartInfo to the unique_ptr that Copied returns, so each case below reads in one
    // line.
    const auto read = [](const std::unique_ptr<TXLSCustomChart>& chart, ChartInfo& info) {
        return ReadChartInfo(*chart, info);
    };
    // The group record changed.
    const auto withGroup = [&](const TXLSCustomChart& chart, std::vector<uint8_t> body) {
        // Copies the chart and keeps every item, but gives each item with one of the three listed
        // ids the new body; in these charts that is the one group record.
        return Copied(
            chart,
            [&](TXLSCustomChart::Item& it) {
                if (it.Id == 0x103E || it.Id == 0x1040 || it.Id == 0x101B) {
                    // A fresh blob sized to the body, so an empty body gives a zero-length record,
                    // which the short-record case relies on.
                    it.Data = std::make_unique<TXLSBlob>(static_cast<uint32_t>(body.size()));
                    it.Data->CopyBytesAt(body.data(), 0, static_cast<uint32_t>(body.size()), 0);
                }
                return true;
            },
            true);
    };
    ChartInfo info;
    // Body {2, 0, 0, 0}: the reader clears the spoke labels and names the shadow as a lost format,
    // since the .xlsx has no place for it.
    ASSERT_TRUE(read(withGroup(*kept[0]->ChartValue(), {2, 0, 0, 0}), info));
    EXPECT_FALSE(info.Groups[0].RadarAxisLabels);
    EXPECT_EQ(info.LostFormats, std::vector<std::string>{"阴影"});
    // A zero-length group record makes the read fail instead of falling back to defaults.
    EXPECT_FALSE(read(withGroup(*kept[0]->ChartValue(), {}), info)) << "a short radar record";

    // The first little-endian word, 150, is the scale. Second word 2 gives sizes by width; third
    // word 3 sets the bubble flag and shows negative bubbles.
    ASSERT_TRUE(read(withGroup(*kept[2]->ChartValue(), {150, 0, 2, 0, 3, 0}), info));
    EXPECT_EQ(info.Groups[0].BubbleScale, 150);
    EXPECT_TRUE(info.Groups[0].BubbleSizeIsWidth);
    EXPECT_TRUE(info.Groups[0].ShowNegativeBubbles);
    EXPECT_TRUE(info.LostFormats.empty());
    // The first two bytes are 0x2C and 0x01, read little-endian as 0x012C = 300.
    ASSERT_TRUE(read(withGroup(*kept[2]->ChartValue(), {0x2C, 1, 1, 0, 1, 0}), info)) << "a scale past 300";
    EXPECT_EQ(info.Groups[0].BubbleScale, 300);
    // Without the bubbles flag the records are a scatter chart's.
    ASSERT_TRUE(read(withGroup(*kept[2]->ChartValue(), {100, 0, 1, 0, 0, 0}), info));
    EXPECT_EQ(info.Groups[0].Kind, ChartGroupInfo::Scatter);
    EXPECT_TRUE(info.Series[0].BubbleSizes.Empty());

    // SERFMT of a bubble series: its bubbles are balls.
    auto balls = Copied(
        *kept[2]->ChartValue(), [](TXLSCustomChart::Item&) { return true; }, true);
    // Finds the first series format and steps once to the BEGIN that follows it. The SERFMT goes
    // in after that BEGIN, inside that series' format.
    for (auto it = balls->Items.begin(); it != balls->Items.end(); ++it)
        if (it->Id == 0x1006) { // after the series format's BEGIN
            ++it;
            TXLSCustomChart::Item serfmt;
            serfmt.Id = 0x105D;
            serfmt.Data = std::make_unique<TXLSBlob>(2);
            const uint8_t body[2] = {2, 0};
            serfmt.Data->CopyBytesAt(body, 0, 2, 0);
            // insert into the vector invalidates the loop's iterator, so the loop must break at
            // once; it also means only the first series gets a SERFMT.
            balls->Items.insert(it + 1, std::move(serfmt));
            break;
        }
    // Body {2, 0} in the SERFMT is enough for the reader to report the bubbles as balls.
    ASSERT_TRUE(ReadChartInfo(*balls, info));
    EXPECT_TRUE(info.Groups[0].Bubble3D);

    // A second group beside the radar, or a 3-D view of it.
    const auto inserted = [&](uint16_t id, std::vector<uint8_t> body) {
        // Copies the radar chart and puts the given record right after the first 0x103E item,
        // breaking at once because the insert invalidates the iterator.
        auto copy = Copied(
            *kept[0]->ChartValue(), [](TXLSCustomChart::Item&) { return true; }, true);
        for (auto it = copy->Items.begin(); it != copy->Items.end(); ++it)
            if (it->Id == 0x103E) {
                TXLSCustomChart::Item extra;
                extra.Id = id;
                extra.Data = std::make_unique<TXLSBlob>(static_cast<uint32_t>(body.size()));
                extra.Data->CopyBytesAt(body.data(), 0, static_cast<uint32_t>(body.size()), 0);
                copy->Items.insert(it + 1, std::move(extra));
                break;
            }
        return copy;
    };
    // With this record after the radar's group record, the read fails; a radar seen in 3-D is
    // refused, not drawn flat.
    EXPECT_FALSE(read(inserted(0x103A, {0, 0, 15, 0, 30, 0, 100, 0, 100, 0, 150, 0, 0, 0}), info)) << "3-D";
    auto twoGroups = Copied(
        *kept[0]->ChartValue(), [](TXLSCustomChart::Item&) { return true; }, true);
    // Walks by index because the insert position is taken from the index. It stops at the first
    // 0x1014, so the new group goes in before the radar's own.
    for (size_t i = 0; i < twoGroups->Items.size(); ++i) {
        if (twoGroups->Items[i].Id != 0x1014) continue;
        // A second CHARTFORMAT (drawing order 1) holding a LINE, and the second series on it.
        std::vector<TXLSCustomChart::Item> group;
        // Builds one record for the new group. An empty body leaves Data unset, so the bodiless
        // records in the group carry no blob.
        const auto record = [&](uint16_t id, std::vector<uint8_t> body) {
            TXLSCustomChart::Item it;
            it.Id = id;
            if (!body.empty()) {
                it.Data = std::make_unique<TXLSBlob>(static_cast<uint32_t>(body.size()));
                it.Data->CopyBytesAt(body.data(), 0, static_cast<uint32_t>(body.size()), 0);
            }
            group.push_back(std::move(it));
        };
        // A 20-byte body of zeros but for byte 18, which carries the drawing order 1 named in the
        // comment above.
        std::vector<uint8_t> format(20, 0);
        format[18] = 1;
        record(0x1014, format);
        record(0x1033, {});
        record(0x1018, {0, 0});
        record(0x1034, {});
        // The index is cast to long for the iterator arithmetic; the four records go in as one
        // block, in order, before the found item.
        twoGroups->Items.insert(twoGroups->Items.begin() + static_cast<long>(i), std::make_move_iterator(group.begin()),
                                std::make_move_iterator(group.end()));
        break;
    }
    int serToCrt = 0;
    for (auto& it : twoGroups->Items)
        if (it.Id == 0x1045 && serToCrt++ == 1) it.Data->GetBuff()[0] = 1;
    EXPECT_FALSE(ReadChartInfo(*twoGroups, info)) << "a radar beside lines";
}

// Fills only the three refs; every other field keeps ChartSeriesInfo's defaults, which each case
// then overrides where it needs to.
ChartSeriesInfo Series(const std::string& values, const std::string& cats, const std::string& name) {
    ChartSeriesInfo s;
    s.Values.Ref = values;
    s.Categories.Ref = cats;
    s.Name.Ref = name;
    return s;
}

// Radar and bubble charts of every option survive records made from them and read back, and an
// .xlsx saved from those records and opened again.
TEST(XlsxChartRadar, RecordsAndChartPartsReadBackToTheSameChart) {
    std::vector<std::pair<const char*, ChartInfo>> cases;
    // Every case starts with one group of the given kind, both axes, value grid lines and a
    // legend. The cases then differ only in the group and series options.
    const auto base = [](ChartGroupInfo::Type kind) {
        ChartInfo c;
        c.Groups.resize(1);
        c.Groups[0].Kind = kind;
        c.CategoryAxis = c.ValueAxis = true;
        c.ValueGridLines = true;
        c.Legend = true;
        return c;
    };
    {
        ChartInfo c = base(ChartGroupInfo::Radar);
        c.Groups[0].Series = {0, 1};
        c.Series = {Series("'数据'!$B$2:$B$6", "'数据'!$A$2:$A$6", "'数据'!$B$1"),
                    Series("'数据'!$C$2:$C$6", "'数据'!$A$2:$A$6", "'数据'!$C$1")};
        c.Series[0].Marker = ChartMarker::Diamond;
        c.Series[0].MarkerFill = 0xFF0000;
        c.Series[0].MarkerSize = 7;
        c.Series[1].Marker = ChartMarker::None;
        // The second series has a dashed border with its own colour and width, so a non-automatic
        // line must survive records and a chart part.
        c.Series[1].Border = {false, 0x0070C0, ChartLine::Dash, 19050};
        c.Series[1].Labels = LabelShows("v");
        c.Title = "能力";
        cases.emplace_back("radar lines, with and without markers", c);
    }
    {
        ChartInfo c = base(ChartGroupInfo::Radar);
        c.Groups[0].Series = {0};
        c.Groups[0].RadarAxisLabels = false;
        // The spoke labels are off in both places, the group flag and the category axis format,
        // and the read-back must keep them consistent.
        c.CategoryFormat.Labels = ChartAxisFormat::LabelNone;
        c.Series = {Series("'数据'!$B$2:$B$6", "'数据'!$A$2:$A$6", "'数据'!$B$1")};
        c.Series[0].Marker = ChartMarker::None;
        c.Series[0].NoLine = true;
        // A series with no line and no markers still has a border value, which must read back as
        // written.
        c.Series[0].Border = {false, kChartAuto, ChartLine::None, kChartThinLine};
        cases.emplace_back("radar markers only, its spokes unlabelled", c);
    }
    {
        ChartInfo c = base(ChartGroupInfo::Radar);
        c.Groups[0].Series = {0, 1};
        c.Groups[0].RadarFilled = true;
        c.Series = {Series("'数据'!$B$2:$B$6", "'数据'!$A$2:$A$6", "'数据'!$B$1"),
                    Series("'数据'!$C$2:$C$6", "'数据'!$A$2:$A$6", "'数据'!$C$1")};
        c.Series[0].Fill = {false, false, 0xC0504D};
        c.Series[1].Fill = {false, false, 0x4F81BD};
        c.Series[1].Border = {false, 0x000000, ChartLine::Solid, 9525};
        // Fixed value axis limits, 0 to 10, must come back as numbers and not as automatic.
        c.ValueFormat.Min = 0;
        c.ValueFormat.Max = 10;
        cases.emplace_back("filled radar with colours and a fixed scale", c);
    }
    {
        ChartInfo c = base(ChartGroupInfo::Bubble);
        c.Groups[0].Series = {0};
        c.Series = {Series("'数据'!$F$2:$F$5", "'数据'!$E$2:$E$5", "'数据'!$F$1")};
        c.Series[0].BubbleSizes.Ref = "'数据'!$G$2:$G$5";
        c.Series[0].Labels = LabelShows("b");
        c.Series[0].Fill = {false, false, 0x9BBB59};
        cases.emplace_back("bubbles by area, labelled with their sizes", c);
    }
    {
        ChartInfo c = base(ChartGroupInfo::Bubble);
        c.Groups[0].Series = {0, 1};
        c.Groups[0].Varied = true;
        c.Groups[0].BubbleScale = 150;
        c.Groups[0].BubbleSizeIsWidth = true;
        c.Groups[0].ShowNegativeBubbles = true;
        c.Groups[0].Bubble3D = true;
        // The second series has no refs at all. Its name is text, and values, categories and sizes
        // are numeric literals, the size -2 among them, so literal points survive alongside refs.
        c.Series = {Series("'数据'!$F$2:$F$5", "'数据'!$E$2:$E$5", "'数据'!$F$1"), ChartSeriesInfo{}};
        c.Series[0].BubbleSizes.Ref = "'数据'!$G$2:$G$5";
        c.Series[1].Name.Text = "常量";
        c.Series[1].Values.Points = {"1", "2.5", "-3"};
        c.Series[1].Values.Numbers = true;
        c.Series[1].Categories.Points = {"4", "5", "6"};
        c.Series[1].Categories.Numbers = true;
        c.Series[1].BubbleSizes.Points = {"7", "0.5", "-2"};
        c.Series[1].BubbleSizes.Numbers = true;
        cases.emplace_back("balls by width, scaled, negative ones shown, literal sizes", c);
    }
    for (const auto& [what, info] : cases) {
        // Names the failing case, since all five go through the same helper.
        SCOPED_TRACE(what);
        // Asserts inside the helper abort only the helper, so ASSERT_NO_FATAL_FAILURE stops the
        // loop here instead of running the next case on a broken build.
        ASSERT_NO_FATAL_FAILURE(ExpectBuildsAndReadsBack(
            info, [](const ChartInfo& c) { return Describe(c); }, 2));
    }
}

// Our .xlsx of the fixture, its first chart part replaced.
std::string WithFirstChart(const std::string& chart) {
    // Goes through the fixture's own .xlsx, so the other chart parts and relationships stay as
    // this writer made them and only the chart under test is foreign.
    auto wb = LoadFixture();
    std::string error, xlsx;
    EXPECT_EQ(SaveXLSXToBytes(*wb, xlsx, {}, &error), 1) << error;
    return WithChartPart(ZipReader(xlsx), chart);
}

// Radar and bubble chart parts as other writers make them: a standard radar (lines without
// markers), bubbles some of them balls, a radar beside another group.
TEST(XlsxChartRadar, ForeignRadarAndBubbleParts) {
    // The opening up to plotArea, shared by every foreign part; each test puts its chart groups
    // between this and the axes.
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                             R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
                             R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:plotArea>)";
    // Two axes whose ids 1 and 2 each name the other as crossing, matching the axId pairs in every
    // group below. The string also closes the plot area, chart and chartSpace.
    const std::string axes =
        R"(<c:catAx><c:axId val="1"/><c:scaling/><c:delete val="0"/><c:axPos val="b"/><c:crossAx val="2"/></c:catAx>)"
        R"(<c:valAx><c:axId val="2"/><c:scaling/><c:delete val="0"/><c:axPos val="l"/><c:crossAx val="1"/></c:valAx>)"
        R"(</c:plotArea></c:chart></c:chartSpace>)";
    // A "standard" radar style with no marker element on its series, written as another writer
    // would.
    const std::string radar = R"(<c:radarChart><c:radarStyle val="standard"/><c:ser><c:idx val="0"/><c:order val="0"/>)"
                              R"(<c:cat><c:strRef><c:f>'数据'!$A$2:$A$6</c:f></c:strRef></c:cat>)"
                              R"(<c:val><c:numRef><c:f>'数据'!$B$2:$B$6</c:f></c:numRef></c:val></c:ser>)"
                              R"(<c:axId val="1"/><c:axId val="2"/></c:radarChart>)";
    // Two series: the first has a sparse numeric literal for sizes and is a ball; the second has
    // no xVal and is flat. The scale 400 lies above the 300 that comes back, and the sizes are by
    // width.
    const std::string bubbles =
        R"(<c:bubbleChart><c:varyColors val="1"/>)"
        R"(<c:ser><c:idx val="0"/><c:order val="0"/><c:xVal><c:numRef><c:f>'数据'!$E$2:$E$5</c:f></c:numRef></c:xVal>)"
        R"(<c:yVal><c:numRef><c:f>'数据'!$F$2:$F$5</c:f></c:numRef></c:yVal>)"
        R"(<c:bubbleSize><c:numLit><c:ptCount val="4"/><c:pt idx="0"><c:v>3</c:v></c:pt><c:pt idx="3"><c:v>8</c:v></c:pt>)"
        R"(</c:numLit></c:bubbleSize><c:bubble3D val="1"/></c:ser>)"
        R"(<c:ser><c:idx val="1"/><c:order val="1"/><c:yVal><c:numRef><c:f>'数据'!$F$2:$F$5</c:f></c:numRef></c:yVal>)"
        R"(<c:bubbleSize><c:numRef><c:f>'数据'!$G$2:$G$5</c:f></c:numRef></c:bubbleSize><c:bubble3D val="0"/></c:ser>)"
        R"(<c:bubbleScale val="400"/><c:sizeRepresents val="w"/><c:axId val="1"/><c:axId val="2"/></c:bubbleChart>)";
    // A line group on the same axes as the radar, whose series has idx 1, so the two groups
    // together form one chart.
    const std::string line = R"(<c:lineChart><c:grouping val="standard"/><c:ser><c:idx val="1"/><c:order val="1"/>)"
                             R"(<c:val><c:numRef><c:f>'数据'!$C$2:$C$6</c:f></c:numRef></c:val></c:ser>)"
                             R"(<c:axId val="1"/><c:axId val="2"/></c:lineChart>)";

    std::string error;
    {
        auto wb = TXLSWorkbook::Create();
        // The foreign part replaces the fixture's first chart; the other two charts come from the
        // fixture unchanged.
        ASSERT_EQ(LoadXLSXFromBytes(*wb, WithFirstChart(head + radar + axes), &error), 1) << error;
        ChartInfo info;
        ASSERT_TRUE(KeptCharts(*wb)[0]->ChartValue()->GetInfo(info));
        EXPECT_EQ(info.Groups[0].Kind, ChartGroupInfo::Radar);
        EXPECT_FALSE(info.Groups[0].RadarFilled);
        // The "standard" style sets the markers to none even though no marker element is present.
        EXPECT_EQ(info.Series[0].Marker, ChartMarker::None) << "a standard radar has no markers";
        // The standard radar maps fully, so it reports no load loss.
        EXPECT_TRUE(wb->GetLoadLosses().empty()) << wb->GetLoadLosses().front();
    }
    {
        auto wb = TXLSWorkbook::Create();
        ASSERT_EQ(LoadXLSXFromBytes(*wb, WithFirstChart(head + bubbles + axes), &error), 1) << error;
        ChartInfo info;
        ASSERT_TRUE(KeptCharts(*wb)[0]->ChartValue()->GetInfo(info));
        const ChartGroupInfo& g = info.Groups[0];
        EXPECT_EQ(g.Kind, ChartGroupInfo::Bubble);
        // varyColors 1 gives Varied and sizeRepresents "w" gives width. A single ball among the
        // series sets Bubble3D for the whole group. With no showNegBubbles element, negative
        // bubbles stay hidden.
        EXPECT_TRUE(g.Varied && g.Bubble3D && g.BubbleSizeIsWidth && !g.ShowNegativeBubbles);
        // The scale of 400 comes back as 300.
        EXPECT_EQ(g.BubbleScale, 300);
        ASSERT_EQ(info.Series.size(), 2u);
        // ptCount 4 with points only at idx 0 and 3 reads as four values, the gaps filled with
        // "0": {"3", "0", "0", "8"}.
        EXPECT_EQ(info.Series[0].BubbleSizes.Points, (std::vector<std::string>{"3", "0", "0", "8"}));
        // A series with no xVal reads with empty categories, not the first series' ones.
        EXPECT_TRUE(info.Series[1].Categories.Empty());
        // A ref for the sizes is kept as a ref beside the other series' literal.
        EXPECT_EQ(info.Series[1].BubbleSizes.Ref, "'数据'!$G$2:$G$5");
        // Balls and flat bubbles in one chart: all are balls in an .xls.
        EXPECT_EQ(wb->GetLoadLosses(), std::vector<std::string>{"工作表“数据”中图表的部分格式（三维气泡）未读入"});
    }
    {
        auto wb = TXLSWorkbook::Create();
        ASSERT_EQ(LoadXLSXFromBytes(*wb, WithFirstChart(head + radar + line + axes), &error), 1) << error;
        // The fixture has three charts. The radar beside a line group is dropped instead of kept
        // in part, so two remain.
        EXPECT_EQ(KeptCharts(*wb).size(), 2u) << "the radar beside lines is left out";
        // Dropping the chart must show up as a load loss, not only as the missing chart.
        ASSERT_FALSE(wb->GetLoadLosses().empty());
    }
}

} // namespace

} // namespace xlsx_chart_radar_test
