// Data labels of single points and a pie's leader lines: a point labelled otherwise than its
// series (what it shows, removed, its own words or font) goes from an .xls chart's DATAFORMAT,
// ATTACHEDLABEL and TEXT records to the chart part's c:dLbl and back; leader lines, which an
// .xlsx chart has no place for, are named instead of keeping the chart out.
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

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_chart_labels_test {

using namespace qm::xls;
using namespace qmtest::charts;

namespace {

std::string Describe(const ChartFont& f) {
    if (f.Default()) return "default";
    char color[16];
    std::snprintf(color, sizeof color, "%06X", f.Color);
    std::ostringstream o;
    o << f.Name << "/" << f.Size << (f.Bold ? "/b" : "") << (f.Italic ? "/i" : "") << "/"
      << (f.Color == kChartAuto ? "auto" : color);
    return o.str();
}

// Each series' labels and its points' own labels, a line each.
std::string Describe(const ChartInfo& c) {
    std::ostringstream o;
    for (const ChartGroupInfo& g : c.Groups) o << "group " << g.Kind << "\n";
    for (size_t k = 0; k < c.Series.size(); ++k) {
        const ChartSeriesInfo& s = c.Series[k];
        o << k << " series " << s.Values.Ref << " labels " << LabelLetters(s.Labels) << " font "
          << Describe(s.LabelFont) << " points" << s.PointFormats.size() << "\n";
        for (const ChartSeriesInfo::PointLabel& p : s.PointLabels)
            o << k << " point " << p.Index << (p.Deleted ? " deleted" : "") << " shows " << LabelLetters(p.Shows)
              << " [" << p.Text << "] font " << Describe(p.Font) << "\n";
    }
    return o.str();
}

ChartSeriesInfo Series(const std::string& column) {
    ChartSeriesInfo s;
    s.Values.Ref = "'数据'!$" + column + "$2:$" + column + "$5";
    s.Categories.Ref = "'数据'!$A$2:$A$5";
    s.Name.Ref = "'数据'!$" + column + "$1";
    return s;
}

ChartSeriesInfo::PointLabel Label(int index, std::string_view shows, std::string text = {}) {
    ChartSeriesInfo::PointLabel p;
    p.Index = index;
    p.Shows = LabelShows(shows);
    p.Text = std::move(text);
    return p;
}

ChartSeriesInfo::PointLabel Removed(int index) {
    ChartSeriesInfo::PointLabel p;
    p.Index = index;
    p.Deleted = true;
    return p;
}

ChartFont Font(const char* name, double size, bool bold, uint32_t color) {
    ChartFont f;
    f.Name = name;
    f.Size = size;
    f.Bold = bold;
    f.Color = color;
    return f;
}

ChartInfo OneGroup(ChartGroupInfo::Type kind, std::vector<ChartSeriesInfo> series) {
    ChartInfo c;
    c.Groups = {ChartGroupInfo{}};
    c.Groups[0].Kind = kind;
    for (size_t k = 0; k < series.size(); ++k) c.Groups[0].Series.push_back(static_cast<int>(k));
    c.Series = std::move(series);
    return c;
}

// The chart as the only shape of the second sheet.
void Place(TXLSWorkbook& wb, std::unique_ptr<TXLSCustomChart> chart) {
    XLSShapeAnchor anchor;
    anchor.Col1 = 1, anchor.Row1 = 1, anchor.Col2 = 8, anchor.Row2 = 16;
    ASSERT_TRUE(AddChartShape(wb.GetWorksheets().RawItem(2)->Drawing(), anchor, std::move(chart)));
}

const TXLSCustomChart* OnlyChart(TXLSWorkbook& wb) {
    const TMsoDrawing* d = wb.GetWorksheets().RawItem(2)->GetDrawing();
    if (!d || d->Shapes().Count() != 1) return nullptr;
    return d->Shapes().All().front()->ChartValue();
}

// The table of labelled charts the round trips below go through.
std::vector<std::pair<const char*, ChartInfo>> LabelledCharts() {
    std::vector<std::pair<const char*, ChartInfo>> cases;
    {
        ChartInfo c = OneGroup(ChartGroupInfo::Bar, {Series("B"), Series("C")});
        c.Series[0].Labels = LabelShows("v");
        // Another kind shown, one removed, one with words and a font of its own.
        ChartSeriesInfo::PointLabel words = Label(3, "v", "最高");
        words.Font = Font("黑体", 12, true, 0xC00000);
        c.Series[0].PointLabels = {Label(1, "vc"), Removed(2), words};
        // A series without labels of its own, one point labelled.
        c.Series[1].PointLabels = {Label(0, "v")};
        cases.emplace_back("bars: kinds shown, removed, own words and font", c);
    }
    {
        ChartInfo c = OneGroup(ChartGroupInfo::Pie, {Series("B")});
        c.Groups[0].Varied = true;
        ChartSeriesInfo& s = c.Series[0];
        s.Labels = LabelShows("p");
        s.LabelFont = Font("宋体", 9, false, kChartAuto);
        s.LabelNumberFormat = "0.0%";
        // A slice formatted on its own and labelled on its own shares one point record.
        ChartSeriesInfo::PointFormat slice;
        slice.Index = 1;
        slice.Fill.Auto = false;
        slice.Fill.Color = 0x00B050;
        s.PointFormats = {slice};
        ChartSeriesInfo::PointLabel bigger = Label(0, "p");
        bigger.Font = Font("宋体", 14, true, kChartAuto);
        s.PointLabels = {bigger, Label(1, "pc", "第二季度\n新高"), Removed(3)};
        cases.emplace_back("pie: a formatted slice with its own label, a font of its own", c);
    }
    {
        ChartInfo c = OneGroup(ChartGroupInfo::Line, {Series("B")});
        c.TextFont = Font("Arial", 10, false, kChartAuto);
        c.Series[0].Labels = LabelShows("vs");
        c.Series[0].PointLabels = {Label(2, "vs", "峰值")};
        cases.emplace_back("line in a chart font: own words only", c);
    }
    return cases;
}

} // namespace

// Point labels survive records made from them and read back, and an .xlsx saved from those records
// and opened again; nothing is named lost.
TEST(XlsxChartLabels, PointLabelsReadBackToTheSameChart) {
    for (const auto& [what, info] : LabelledCharts()) {
        SCOPED_TRACE(what);
        auto wb = BookWithData();
        std::unique_ptr<TXLSCustomChart> chart;
        ChartInfo back;
        ASSERT_NO_FATAL_FAILURE(BuildReadingBack(
            info, *wb, [](const ChartInfo& c) { return Describe(c); }, chart, back));
        EXPECT_TRUE(back.LostFormats.empty()) << back.LostFormats.front();

        Place(*wb, std::move(chart));
        std::string bytes, error;
        ASSERT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
        EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();
        auto opened = TXLSWorkbook::Create();
        ASSERT_EQ(LoadXLSXFromBytes(*opened, bytes, &error), 1) << error;
        EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
        ChartInfo reopened;
        const TXLSCustomChart* kept = OnlyChart(*opened);
        ASSERT_TRUE(kept && kept->GetInfo(reopened));
        EXPECT_EQ(Describe(reopened), Describe(info));

        // Saved again, the chart part is the same.
        std::string again;
        ASSERT_EQ(SaveXLSXToBytes(*opened, again, {}, &error), 1) << error;
        EXPECT_EQ(Part(ZipReader(again), "xl/charts/chart1.xml"), Part(ZipReader(bytes), "xl/charts/chart1.xml"));
    }
}

// Records of labels the other format cannot say are named, the chart kept: a label moved by hand,
// words given to all of a series' labels at once.
TEST(XlsxChartLabels, WhatTheOtherFormatCannotSayIsNamed) {
    auto wb = BookWithData();
    const ChartInfo bars = LabelledCharts()[0].second;
    const auto altered = [&](auto change) {
        auto chart = BuildChart(bars, *wb, 2, false);
        for (TXLSCustomChart::Item& it : chart->Items) change(it);
        ChartInfo out;
        EXPECT_TRUE(ReadChartInfo(*chart, out));
        return out;
    };
    // Every POS of the built chart's texts is a label's (it has no title).
    ChartInfo moved = altered([](TXLSCustomChart::Item& it) {
        if (it.Id == 0x104F) it.Data->GetBuff()[4] = 5;
    });
    EXPECT_EQ(moved.LostFormats, std::vector<std::string>{"数据标签的位置"});
    EXPECT_EQ(Describe(moved), Describe(bars));
    ChartInfo whole = altered([](TXLSCustomChart::Item& it) {
        if (it.Id == 0x1027 && it.Data->GetBuff()[0] == 4) it.Data->GetBuff()[4] = it.Data->GetBuff()[5] = 0xFF;
    });
    EXPECT_EQ(whole.LostFormats, std::vector<std::string>{"数据标签的文字"});
    EXPECT_TRUE(whole.Series[0].PointLabels.size() == 2u) << Describe(whole);
}

// The chart part holds each point's label in the schema's order: before the series' own
// elements, removed ones as c:delete, words as rich text.
TEST(XlsxChartLabels, ChartPartCarriesPointLabelsInSchemaOrder) {
    auto wb = BookWithData();
    Place(*wb, BuildChart(LabelledCharts()[0].second, *wb, 2, false));
    std::string bytes, error;
    ASSERT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
    const std::string part = Part(ZipReader(bytes), "xl/charts/chart1.xml");
    const size_t labels = part.find("<c:dLbls>");
    ASSERT_NE(labels, std::string::npos);
    const size_t first = part.find("<c:dLbl><c:idx val=\"1\" />", labels);
    const size_t removed = part.find("<c:dLbl><c:idx val=\"2\" /><c:delete val=\"1\" /></c:dLbl>", labels);
    const size_t words = part.find("<c:dLbl><c:idx val=\"3\" /><c:tx><c:rich>", labels);
    const size_t own = part.find("<c:showLegendKey", part.find("</c:dLbl>", words));
    ASSERT_NE(first, std::string::npos) << part;
    ASSERT_NE(removed, std::string::npos) << part;
    ASSERT_NE(words, std::string::npos) << part;
    EXPECT_LT(first, removed);
    EXPECT_LT(removed, words);
    EXPECT_NE(part.find("最高", words), std::string::npos);
    EXPECT_LT(words, own);
    EXPECT_LT(own, part.find("</c:dLbls>", labels));
}

// Another writer's point labels: one with the series' look only is no label of its own, a label
// placed by hand or linked to a cell is named, a point's own number format is named.
TEST(XlsxChartLabels, ForeignPointLabelsSettleAgainstTheirSeries) {
    auto wb = BookWithData();
    Place(*wb, BuildChart(OneGroup(ChartGroupInfo::Bar, {Series("B")}), *wb, 2, false));
    std::string bytes, error;
    ASSERT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
    const auto withLabels = [&](const std::string& labels) {
        const ZipReader in(bytes);
        MemorySink sink;
        ZipWriter out(sink);
        for (size_t i = 0; i < in.Count(); ++i) {
            if (in.Entry(i).IsFolder()) continue;
            const std::string name = in.Entry(i).Name;
            std::string text = in.Read(i);
            if (name == "xl/charts/chart1.xml") {
                const size_t at = text.find("<c:cat>");
                EXPECT_NE(at, std::string::npos);
                text.insert(at, labels);
            }
            out.BeginEntry(name);
            out.Write(text);
            out.EndEntry();
        }
        out.Finish();
        return sink.Bytes;
    };
    const std::string tail = R"(<c:showLegendKey val="0"/><c:showVal val="1"/><c:showCatName val="0"/>)"
                             R"(<c:showSerName val="0"/><c:showPercent val="0"/><c:showBubbleSize val="0"/>)";
    struct Case {
        const char* What;
        std::string Labels;
        std::string Points;
        std::vector<std::string> Losses;
    };
    const std::vector<Case> cases = {
        {"the series' look again",
         "<c:dLbls><c:dLbl><c:idx val=\"1\"/>" + tail + "</c:dLbl>" + tail + "</c:dLbls>",
         "0 series '数据'!$B$2:$B$5 labels v font default points0\n",
         {}},
        {"a category name with percent, placed by hand",
         "<c:dLbls><c:dLbl><c:idx val=\"2\"/><c:layout><c:manualLayout><c:x val=\"0.1\"/></c:manualLayout>"
         "</c:layout><c:showCatName val=\"1\"/><c:showPercent val=\"1\"/></c:dLbl>" +
             tail + "</c:dLbls>",
         "0 series '数据'!$B$2:$B$5 labels v font default points0\n0 point 2 shows pc [] font default\n",
         {"数据标签的位置"}},
        {"words from a cell, a number format of its own",
         "<c:dLbls><c:dLbl><c:idx val=\"0\"/><c:tx><c:strRef><c:f>'数据'!$A$1</c:f><c:strCache><c:ptCount "
         "val=\"1\"/><c:pt idx=\"0\"><c:v>标题</c:v></c:pt></c:strCache></c:strRef></c:tx><c:numFmt "
         "formatCode=\"0.0\" sourceLinked=\"0\"/>" +
             tail + "</c:dLbl>" + tail + "</c:dLbls>",
         "0 series '数据'!$B$2:$B$5 labels v font default points0\n0 point 0 shows v [标题] font default\n",
         {"数据标签的引用", "单个数据点的格式"}},
        {"words past what an .xls label holds, kept whole",
         "<c:dLbls><c:dLbl><c:idx val=\"1\"/><c:tx><c:rich><a:p><a:r><a:t>" + std::string(300, 'x') +
             "</a:t></a:r></a:p></c:rich></c:tx>" + tail + "</c:dLbl>" + tail + "</c:dLbls>",
         "0 series '数据'!$B$2:$B$5 labels v font default points0\n0 point 1 shows v [" + std::string(300, 'x') +
             "] font default\n",
         {}},
        {"an index past an .xls series' points",
         "<c:dLbls><c:dLbl><c:idx val=\"40000\"/>" + tail + "</c:dLbl></c:dLbls>",
         "0 series '数据'!$B$2:$B$5 labels - font default points0\n0 point 40000 shows v [] font default\n",
         {}},
        {"an index past a sheet's rows",
         "<c:dLbls><c:dLbl><c:idx val=\"1048576\"/>" + tail + "</c:dLbl></c:dLbls>",
         "0 series '数据'!$B$2:$B$5 labels - font default points0\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        auto opened = TXLSWorkbook::Create();
        ASSERT_EQ(LoadXLSXFromBytes(*opened, withLabels(c.Labels), &error), 1) << error;
        ChartInfo info;
        const TXLSCustomChart* kept = OnlyChart(*opened);
        ASSERT_TRUE(kept && kept->GetInfo(info));
        const std::string described = Describe(info);
        EXPECT_EQ(described.substr(described.find('\n') + 1), c.Points);
        std::string losses;
        for (const std::string& l : opened->GetLoadLosses()) losses += l + "|";
        for (const std::string& l : c.Losses) EXPECT_NE(losses.find(l), std::string::npos) << losses;
        if (c.Losses.empty()) {
            EXPECT_TRUE(losses.empty()) << losses;
        }
    }
}

// A pie's leader lines (CRTLINE 3) are read and named: the chart itself reaches the .xlsx.
TEST(XlsxChartLabels, LeaderLinesAreNamedAndTheChartIsKept) {
    auto wb = BookWithData();
    ChartInfo pie = OneGroup(ChartGroupInfo::Pie, {Series("B")});
    pie.Series[0].Labels = LabelShows("v");
    auto chart = BuildChart(pie, *wb, 2, false);
    ASSERT_TRUE(chart);
    // CRTLINE 3 and its LINEFORMAT after the PIE record, where a writer puts them.
    const auto at = std::find_if(chart->Items.begin(), chart->Items.end(),
                                 [](const TXLSCustomChart::Item& it) { return it.Id == 0x1019; });
    ASSERT_NE(at, chart->Items.end());
    TXLSCustomChart::Item line, format;
    line.Id = 0x101C;
    line.Data = std::make_unique<TXLSBlob>(2);
    line.Data->AddWord(3);
    format.Id = 0x1007;
    format.Data = std::make_unique<TXLSBlob>(12);
    for (uint16_t w : {0, 0, 0, 0, 0x0009, 0x004D}) format.Data->AddWord(w);
    const auto next = chart->Items.insert(at + 1, std::move(line));
    chart->Items.insert(next + 1, std::move(format));

    ChartInfo info;
    ASSERT_TRUE(ReadChartInfo(*chart, info));
    EXPECT_EQ(info.LostFormats, std::vector<std::string>{"引导线"});
    EXPECT_EQ(info.Groups.at(0).Kind, ChartGroupInfo::Pie);
    EXPECT_EQ(LabelLetters(info.Series.at(0).Labels), "v");

    // Leader lines without their LINEFORMAT are damage.
    {
        ChartInfo damaged;
        auto copy = BuildChart(pie, *wb, 2, false);
        auto it = std::find_if(copy->Items.begin(), copy->Items.end(),
                               [](const TXLSCustomChart::Item& i) { return i.Id == 0x1019; });
        TXLSCustomChart::Item lone;
        lone.Id = 0x101C;
        lone.Data = std::make_unique<TXLSBlob>(2);
        lone.Data->AddWord(3);
        copy->Items.insert(it + 1, std::move(lone));
        EXPECT_FALSE(ReadChartInfo(*copy, damaged));
    }

    // Through an .xls file, as a user's file comes.
    Place(*wb, std::move(chart));
    qmtest::TempDir dir;
    const auto xls = dir.path() / "leader.xls", xlsx = dir.path() / "leader.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    auto opened = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*opened, xls.string(), &error), 1) << error;
    ASSERT_EQ(opened->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << opened->GetLastSaveError();
    EXPECT_EQ(opened->GetSaveLosses(), std::vector<std::string>{"工作表“图”中图表的部分格式（引导线）未保存"});
    const std::string part = Part(ZipReader::FromFile(xlsx.string()), "xl/charts/chart1.xml");
    EXPECT_NE(part.find("<c:pieChart>"), std::string::npos);
    EXPECT_NE(part.find("<c:showVal val=\"1\" />"), std::string::npos);
}

namespace {

std::filesystem::path LabelsFixture() { return qmtest::DataFile("charts/lo_chart_labels.xls"); }

std::vector<std::string> DescribedCharts(TXLSWorkbook& wb, std::vector<std::string>* lost = nullptr) {
    std::vector<std::string> out;
    if (const TMsoDrawing* d = wb.GetWorksheets().RawItem(1)->GetDrawing())
        for (const auto& shape : d->Shapes().All())
            if (shape->HeldAsRecords())
                if (auto& k = *shape; k.ChartValue()) {
                    ChartInfo info;
                    out.push_back(k.ChartValue()->GetInfo(info) ? Describe(info) : "unread");
                    if (lost)
                        for (const std::string& l : info.LostFormats) lost->push_back(l);
                }
    return out;
}

} // namespace

// LibreOffice's point labels (made from another writer's .xlsx by the committed script) are read
// from its .xls, reach our .xlsx, and come back through it as the same records' meaning; the .xls
// itself saves unchanged.
TEST(XlsxChartLabels, AnotherWritersPointLabelsReachTheXlsxAndBack) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, LabelsFixture().string(), &error), 1) << error;
    std::vector<std::string> lost;
    const std::vector<std::string> charts = DescribedCharts(*wb, &lost);
    // LibreOffice keeps the removed label and the second series' one labelled point (in a font of
    // its own where the series has none) but writes neither the category shown by the second
    // point nor any label's own words into an .xls.
    EXPECT_EQ(charts, (std::vector<std::string>{
                          "group 0\n"
                          "0 series '数据'!$B$2:$B$5 labels v font Calibri/10/000000 points3\n"
                          "0 point 2 deleted shows - [] font default\n"
                          "1 series '数据'!$C$2:$C$5 labels - font default points1\n"
                          "1 point 0 shows v [] font Calibri/10/000000\n",
                          "group 3\n0 series '数据'!$B$2:$B$5 labels p font Calibri/10/000000 points4\n"}));
    EXPECT_TRUE(lost.empty()) << lost.front();

    const auto xlsx = dir.path() / "labels.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();
    auto opened = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*opened, xlsx.string(), &error), 1) << error;
    EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
    EXPECT_EQ(DescribedCharts(*opened), charts);
    const auto again = dir.path() / "again.xlsx";
    ASSERT_EQ(opened->SaveAsFormat(again.string(), xlsFormatXLSX), xlsOk) << opened->GetLastSaveError();
    const ZipReader a = ZipReader::FromFile(xlsx.string()), b = ZipReader::FromFile(again.string());
    for (const char* name : {"xl/charts/chart1.xml", "xl/charts/chart2.xml"})
        EXPECT_EQ(Part(b, name), Part(a, name)) << name;

    // Saved as .xls, the chart's records are the ones read.
    const auto xls = dir.path() / "same.xls";
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << wb->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    const auto records = [](TXLSWorkbook& book) {
        std::vector<std::string> out;
        if (const TMsoDrawing* d = book.GetWorksheets().RawItem(1)->GetDrawing())
            for (const auto& shape : d->Shapes().All())
                if (shape->HeldAsRecords())
                    if (auto& k = *shape; k.ChartValue())
                        for (const TXLSCustomChart::Item& it : k.ChartValue()->Items)
                            out.push_back(std::to_string(it.Id) + ":" +
                                          (it.Data ? std::string(reinterpret_cast<const char*>(it.Data->GetBuff()),
                                                                 it.Data->GetDataLength())
                                                   : std::string()));
        return out;
    };
    EXPECT_EQ(records(*back), records(*wb));
}

namespace {

// n copies of a text.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

} // namespace

// An .xlsx title, series name or literal point longer than an .xls chart text (255 characters)
// stays whole from .xlsx to .xlsx; an .xls save cuts it (never in half a character) and names it.
TEST(XlsxChartLabels, LongTextsStayWholeInTheXlsxAndAreCutAndNamedByTheXlsSave) {
    const std::string title = Repeat("票", 300);
    const std::string name = Repeat("a", 254) + "\xF0\x9F\x98\x80" + "b"; // a pair at 255..256
    const std::string part =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
        R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:title><c:tx><c:rich>)"
        R"(<a:bodyPr/><a:p><a:r><a:t>)" +
        title +
        R"(</a:t></a:r></a:p></c:rich></c:tx></c:title><c:plotArea><c:layout/><c:barChart><c:barDir val="col"/>)"
        R"(<c:grouping val="clustered"/><c:ser><c:idx val="0"/><c:order val="0"/><c:tx><c:v>)" +
        name + R"(</c:v></c:tx><c:cat><c:strLit><c:ptCount val="1"/><c:pt idx="0"><c:v>)" + Repeat("类", 256) +
        R"(</c:v></c:pt></c:strLit></c:cat><c:val><c:numRef><c:f>'数据'!$B$2</c:f></c:numRef></c:val></c:ser>)"
        R"(<c:axId val="1"/><c:axId val="2"/></c:barChart><c:catAx><c:axId val="1"/><c:scaling/><c:delete val="0"/>)"
        R"(<c:axPos val="b"/><c:crossAx val="2"/></c:catAx><c:valAx><c:axId val="2"/><c:scaling/><c:delete val="0"/>)"
        R"(<c:axPos val="l"/><c:crossAx val="1"/></c:valAx></c:plotArea></c:chart></c:chartSpace>)";
    ChartInfo info;
    std::string why;
    ASSERT_TRUE(ReadXlsxChart(part, DefaultXlsxTheme(), info, &why)) << why;
    EXPECT_EQ(info.Title, title);
    EXPECT_TRUE(info.LostFormats.empty()) << info.LostFormats.front();

    // The user's path: the chart part in an .xlsx, opened and saved as .xlsx again.
    qmtest::TempDir dir;
    auto wb = BookWithData();
    wb->GetWorksheets().RawItem(1)->SetCellValue(1, 1, 5.0);
    Place(*wb, BuildChart(OneGroup(ChartGroupInfo::Bar, {Series("B")}), *wb, 2, false));
    std::string bytes, error;
    ASSERT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
    auto opened = TXLSWorkbook::Create();
    ASSERT_EQ(LoadXLSXFromBytes(*opened, WithChartPart(ZipReader(bytes), part), &error), 1) << error;
    EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
    const auto xlsx = dir.path() / "long.xlsx";
    ASSERT_EQ(opened->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << opened->GetLastSaveError();
    EXPECT_TRUE(opened->GetSaveLosses().empty()) << opened->GetSaveLosses().front();
    const std::string written = Part(ZipReader::FromFile(xlsx.string()), "xl/charts/chart1.xml");
    for (const std::string& whole : {title, name, Repeat("类", 256)})
        EXPECT_NE(written.find(whole + "</"), std::string::npos) << whole.substr(0, 12);

    // Saved as .xls: cut to what its records hold, and named.
    const auto xls = dir.path() / "long.xls";
    ASSERT_EQ(opened->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << opened->GetLastSaveError();
    EXPECT_EQ(opened->GetSaveLosses(),
              std::vector<std::string>{"工作表“图”中图表的部分内容（超过 255 个字符的文字）未保存"});
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    const TXLSCustomChart* kept = OnlyChart(*back);
    ChartInfo cut;
    ASSERT_TRUE(kept && kept->GetInfo(cut));
    EXPECT_EQ(cut.Title, Repeat("票", 255));
    ASSERT_EQ(cut.Series.size(), 1u);
    EXPECT_EQ(cut.Series[0].Name.Text, Repeat("a", 254)); // not half of the pair
    ASSERT_EQ(cut.Series[0].Categories.Points.size(), 1u);
    EXPECT_EQ(cut.Series[0].Categories.Points[0], Repeat("类", 255));
    // The .xlsx keeps them whole still: the cut was the .xls file's alone.
    ChartInfo still;
    ASSERT_TRUE(OnlyChart(*opened)->GetInfo(still));
    EXPECT_EQ(still.Title, title);
}

// A chart read from an .xlsx holds no .xls records: its references still follow the sheet they
// name when it is renamed or moved, into the .xlsx and into the records an .xls save makes.
TEST(XlsxChartLabels, ReferencesOfAnXlsxChartFollowTheirSheet) {
    qmtest::TempDir dir;
    auto wb = BookWithData();
    Place(*wb, BuildChart(OneGroup(ChartGroupInfo::Line, {Series("B")}), *wb, 2, false));
    std::string bytes, error;
    ASSERT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
    auto opened = TXLSWorkbook::Create();
    ASSERT_EQ(LoadXLSXFromBytes(*opened, bytes, &error), 1) << error;
    ASSERT_TRUE(OnlyChart(*opened) && !OnlyChart(*opened)->HasRecords());
    opened->GetWorksheets().RawItem(1)->SetName("收入 表");
    opened->GetWorksheets().Move(1, 2); // the chart's sheet first now

    const auto xlsx = dir.path() / "renamed.xlsx";
    ASSERT_EQ(opened->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << opened->GetLastSaveError();
    const std::string part = Part(ZipReader::FromFile(xlsx.string()), "xl/charts/chart1.xml");
    for (const char* ref :
         {"<c:f>'收入 表'!$B$1</c:f>", "<c:f>'收入 表'!$A$2:$A$5</c:f>", "<c:f>'收入 表'!$B$2:$B$5</c:f>"})
        EXPECT_NE(part.find(ref), std::string::npos) << ref << "\n" << part;

    const auto xls = dir.path() / "renamed.xls";
    ASSERT_EQ(opened->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << opened->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    const TMsoDrawing* d = back->GetWorksheets().RawItem(1)->GetDrawing();
    ASSERT_TRUE(d && d->Shapes().Count() == 1);
    ChartInfo info;
    ASSERT_TRUE(d->Shapes().All().front()->ChartValue()->GetInfo(info));
    ASSERT_EQ(info.Series.size(), 1u);
    EXPECT_EQ(info.Series[0].Values.Ref, "'收入 表'!$B$2:$B$5");
    EXPECT_EQ(info.Series[0].Name.Ref, "'收入 表'!$B$1");
}

} // namespace xlsx_chart_labels_test
