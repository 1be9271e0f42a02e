// What an .xlsx chart holds past an .xls chart's limits: more than 255 series, lines of any width,
// more than 32,000 points. .xlsx to .xlsx keeps them whole; the .xls save cuts them to what its records say and
// names each cut.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSChartBuild.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/ChartTestKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_chart_limits_test {

using namespace qm::xls;
using namespace qmtest::charts;

namespace chart_limits {

// A bar chart part of count series, the k-th the row k+2 of "数据" (B:E), its border width w EMU
// and its first series' line width seriesW.
std::string ChartPart(int count, long long w, long long seriesW) {
    std::string series;
    for (int k = 0; k < count; ++k) {
        const std::string row = std::to_string(k + 2);
        series += R"(<c:ser><c:idx val=")" + std::to_string(k) + R"("/><c:order val=")" + std::to_string(k) +
                  R"("/><c:tx><c:strRef><c:f>'数据'!$A$)" + row + "</c:f></c:strRef></c:tx>" +
                  (k == 0 ? R"(<c:spPr><a:ln w=")" + std::to_string(seriesW) +
                                R"("><a:solidFill><a:srgbClr val="00B050"/></a:solidFill></a:ln></c:spPr>)"
                          : std::string()) +
                  R"(<c:val><c:numRef><c:f>'数据'!$B$)" + row + ":$E$" + row + "</c:f></c:numRef></c:val></c:ser>";
    }
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
           R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:plotArea><c:layout/>)"
           R"(<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/>)" +
           series +
           R"(<c:axId val="1"/><c:axId val="2"/></c:barChart><c:catAx><c:axId val="1"/><c:scaling/>)"
           R"(<c:delete val="0"/><c:axPos val="b"/><c:crossAx val="2"/></c:catAx><c:valAx><c:axId val="2"/>)"
           R"(<c:scaling/><c:delete val="0"/><c:axPos val="l"/><c:crossAx val="1"/></c:valAx></c:plotArea>)"
           R"(</c:chart><c:spPr><a:ln w=")" +
           std::to_string(w) +
           R"("><a:solidFill><a:srgbClr val="C00000"/></a:solidFill></a:ln></c:spPr>)"
           R"(</c:chartSpace>)";
}

// An .xlsx holding the chart part on the sheet "图", opened as a user opens it.
std::shared_ptr<TXLSWorkbook> Opened(const std::string& part) {
    auto wb = BookWithData();
    ChartInfo one;
    one.Groups.resize(1);
    one.Groups[0].Series = {0};
    one.Series.resize(1);
    one.Series[0].Values.Ref = "'数据'!$B$2:$E$2";
    XLSShapeAnchor anchor;
    anchor.Col1 = 1, anchor.Row1 = 1, anchor.Col2 = 8, anchor.Row2 = 16;
    EXPECT_TRUE(AddChartShape(wb->GetWorksheets().RawItem(2)->Drawing(), anchor, BuildChart(one, *wb, 2, false)));
    std::string bytes, error;
    EXPECT_EQ(SaveXLSXToBytes(*wb, bytes, {}, &error), 1) << error;
    auto opened = TXLSWorkbook::Create();
    EXPECT_EQ(LoadXLSXFromBytes(*opened, WithChartPart(ZipReader(bytes), part), &error), 1) << error;
    return opened;
}

ChartInfo OnlyChartInfo(TXLSWorkbook& wb) {
    ChartInfo info;
    const std::vector<TMsoShapeContainer*> charts = KeptCharts(wb, 2);
    EXPECT_EQ(charts.size(), 1u);
    if (charts.size() == 1) {
        EXPECT_TRUE(charts[0]->ChartValue()->GetInfo(info));
    }
    return info;
}

// The series' value references in order.
std::vector<std::string> Refs(const ChartInfo& info) {
    std::vector<std::string> out;
    for (const ChartSeriesInfo& s : info.Series) out.push_back(s.Values.Ref);
    return out;
}

std::vector<std::string> RowRefs(int count) {
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k)
        out.push_back("'数据'!$B$" + std::to_string(k + 2) + ":$E$" + std::to_string(k + 2));
    return out;
}

// 300 series and lines of 6 and 1 points: whole through .xlsx to .xlsx; the .xls save keeps 255
// series and the widest width, naming both, and says nothing of the 1-point line it rounds.
TEST(XlsxChartLimits, SeriesAndWidthsPastAnXlsChartAreKeptInTheXlsxAndCutByTheXlsSave) {
    qmtest::TempDir dir;
    auto wb = Opened(ChartPart(300, 76200, 12700));
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << wb->GetLoadLosses().front();
    const ChartInfo read = OnlyChartInfo(*wb);
    EXPECT_EQ(Refs(read), RowRefs(300));
    ASSERT_EQ(read.Groups.size(), 1u);
    EXPECT_EQ(read.Groups[0].Series.size(), 300u);
    EXPECT_EQ(read.ChartAreaBorder.Width, 76200);
    ASSERT_FALSE(read.Series.empty());
    EXPECT_EQ(read.Series[0].Border.Width, 12700);

    const auto xlsx = dir.path() / "wide.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();
    const std::string written = Part(ZipReader::FromFile(xlsx.string()), "xl/charts/chart1.xml");
    EXPECT_NE(written.find(R"(<a:ln w="76200")"), std::string::npos);
    EXPECT_NE(written.find(R"(<a:ln w="12700")"), std::string::npos);
    auto again = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*again, xlsx.string(), &error), 1) << error;
    const ChartInfo reread = OnlyChartInfo(*again);
    EXPECT_EQ(Refs(reread), RowRefs(300));
    EXPECT_EQ(reread.ChartAreaBorder.Width, 76200);

    const auto xls = dir.path() / "wide.xls";
    ASSERT_EQ(again->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << again->GetLastSaveError();
    EXPECT_EQ(again->GetSaveLosses(),
              std::vector<std::string>{"工作表“图”中图表的部分内容（超出 255 个的系列、线条粗细）未保存"});
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    const ChartInfo cut = OnlyChartInfo(*back);
    EXPECT_EQ(Refs(cut), RowRefs(255));
    EXPECT_EQ(cut.ChartAreaBorder.Width, 28575); // the widest an .xls draws
    ASSERT_FALSE(cut.Series.empty());
    EXPECT_EQ(cut.Series[0].Border.Width, 9525); // 1 point: the nearest, thin
    // The workbook saved keeps its whole chart still: the cut was the .xls file's alone.
    EXPECT_EQ(Refs(OnlyChartInfo(*again)).size(), 300u);
}

// Trend lines and error bars count among an .xls chart's 255 series: the save cuts the series that
// would go past, never half of one, but for a first series past the limit on its own, which keeps
// the trend lines that fit; a chart within the limit, every width the .xls draws as it is or by
// rounding unseen, is saved without a word.
TEST(XlsxChartLimits, TheXlsCutCountsTrendLinesAndErrorBarsAndNamesNothingWithinTheLimits) {
    struct Case {
        const char* What;
        int Series;
        int TrendLinesOfFirst;
        int Both; // error bars both ways on the first series
        size_t Kept;
        bool Cut;
    };
    for (const Case& c : std::vector<Case>{{"255 series", 255, 0, 0, 255, false},
                                           {"256 series", 256, 0, 0, 255, true},
                                           {"three trend lines", 253, 3, 0, 252, true},
                                           {"two trend lines", 253, 2, 0, 253, false},
                                           {"error bars both ways", 254, 0, 1, 253, true},
                                           {"a first series of 300 trend lines", 2, 300, 1, 1, true}}) {
        SCOPED_TRACE(c.What);
        ChartInfo info;
        info.Groups.resize(1);
        for (int k = 0; k < c.Series; ++k) {
            info.Groups[0].Series.push_back(k);
            ChartSeriesInfo s;
            s.Values.Ref = RowRefs(c.Series)[static_cast<size_t>(k)];
            info.Series.push_back(s);
        }
        info.Series[0].TrendLines.resize(static_cast<size_t>(c.TrendLinesOfFirst));
        info.Series[0].ErrorBars.resize(static_cast<size_t>(c.Both));
        for (int64_t w : {0, 3175, 6000, 9525, 12700, 19050, 28575, 33000}) {
            ChartLine l;
            l.Auto = false;
            l.Width = w;
            info.Series[0].PointFormats.push_back({static_cast<int>(w % 7), {}, l});
        }
        const std::vector<std::string> cut = FitXlsChartTexts(info);
        EXPECT_EQ(cut, c.Cut ? std::vector<std::string>{"超出 255 个的系列"} : std::vector<std::string>{});
        EXPECT_EQ(info.Series.size(), c.Kept);
        ASSERT_EQ(info.Groups.size(), 1u);
        EXPECT_EQ(info.Groups[0].Series.size(), c.Kept);
        EXPECT_EQ(info.Series[0].TrendLines.size(),
                  static_cast<size_t>(std::min(c.TrendLinesOfFirst, 255 - 1 - 2 * c.Both)));
        auto wb = BookWithData();
        std::string why;
        const auto built = BuildChart(info, *wb, 2, false, &why);
        ASSERT_TRUE(built) << why;
        // The records hold what was kept.
        ChartInfo read;
        ASSERT_TRUE(built->GetInfo(read));
        ASSERT_EQ(read.Series.size(), c.Kept);
        EXPECT_EQ(read.Series[0].TrendLines.size(), info.Series[0].TrendLines.size());
        EXPECT_EQ(read.Series[0].ErrorBars.size(), info.Series[0].ErrorBars.size());
    }
}

// A bar chart part of one series of 40,000 literal values, the last point red and labelled with its
// value, a category label at every 40,000th.
std::string PointsPart() {
    std::string points;
    for (int i = 0; i < 40000; ++i)
        points += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + std::to_string(i % 97) + "</c:v></c:pt>";
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
           R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:plotArea><c:layout/>)"
           R"(<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:ser><c:idx val="0"/>)"
           R"(<c:order val="0"/><c:dPt><c:idx val="39999"/><c:spPr><a:solidFill><a:srgbClr val="FF0000"/>)"
           R"(</a:solidFill></c:spPr></c:dPt><c:dLbls><c:dLbl><c:idx val="39999"/><c:showVal val="1"/></c:dLbl>)"
           R"(<c:showVal val="0"/></c:dLbls><c:val><c:numLit><c:ptCount val="40000"/>)" +
           points +
           R"(</c:numLit></c:val></c:ser><c:axId val="1"/><c:axId val="2"/></c:barChart><c:catAx>)"
           R"(<c:axId val="1"/><c:scaling/><c:delete val="0"/><c:axPos val="b"/><c:crossAx val="2"/>)"
           R"(<c:tickLblSkip val="40000"/></c:catAx>)"
           R"(<c:valAx><c:axId val="2"/><c:scaling/><c:delete val="0"/><c:axPos val="l"/><c:crossAx val="1"/>)"
           R"(</c:valAx></c:plotArea></c:chart></c:chartSpace>)";
}

// "<points> <last> format <index> label <index> skip <labels>" of the only series.
std::string PointsOf(const ChartInfo& info) {
    if (info.Series.size() != 1) return std::to_string(info.Series.size()) + " series";
    const ChartSeriesInfo& s = info.Series[0];
    std::string out = std::to_string(s.Values.Points.size()) + " " +
                      (s.Values.Points.empty() ? std::string("-") : s.Values.Points.back());
    for (const auto& f : s.PointFormats) out += " format " + std::to_string(f.Index);
    for (const auto& l : s.PointLabels) out += " label " + std::to_string(l.Index);
    return out + " skip " + std::to_string(info.CategoryFormat.LabelSkip);
}

// A series of more points than an .xls series holds, with a format and a label of a point past
// them, and labels spaced wider than an .xls spaces them: whole through .xlsx to .xlsx; the .xls
// save keeps 32,000 points and names the cut (the spacing, past them, looks the same).
TEST(XlsxChartLimits, PointsPastAnXlsSeriesAreKeptInTheXlsxAndCutByTheXlsSave) {
    qmtest::TempDir dir;
    auto wb = Opened(PointsPart());
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << wb->GetLoadLosses().front();
    const std::string whole = "40000 35 format 39999 label 39999 skip 40000"; // 39999 % 97
    EXPECT_EQ(PointsOf(OnlyChartInfo(*wb)), whole);
    const auto xlsx = dir.path() / "points.xlsx", xls = dir.path() / "points.xls";
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();
    auto again = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*again, xlsx.string(), &error), 1) << error;
    EXPECT_EQ(PointsOf(OnlyChartInfo(*again)), whole);

    ASSERT_EQ(again->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << again->GetLastSaveError();
    EXPECT_EQ(again->GetSaveLosses(),
              std::vector<std::string>{"工作表“图”中图表的部分内容（超出 32,000 个的数据点）未保存"});
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    EXPECT_EQ(PointsOf(OnlyChartInfo(*back)), "32000 86 skip 31999"); // 31999 % 97
    EXPECT_EQ(PointsOf(OnlyChartInfo(*again)), whole);
}

} // namespace chart_limits

} // namespace xlsx_chart_limits_test
