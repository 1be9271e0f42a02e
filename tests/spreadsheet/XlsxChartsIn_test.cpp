// Charts of an .xlsx read into the workbook: a chart part becomes the chart records an .xls keeps,
// which read back to the same plain values, so that .xlsx → .xlsx and .xlsx → .xls keep the chart;
// what a chart holds that the model cannot is named among the load losses.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSChartBuild.h"
#include "spreadsheet/formats/biff/XLSChartRead.h"
#include "spreadsheet/formats/ooxml/XLSXChartsReader.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace qm::xls;

namespace {

[[maybe_unused]] std::string Num(double v) {
    if (std::isnan(v)) return "auto";
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string Describe(const ChartSource& s) {
    std::string out = s.Ref.empty() ? "" : "ref=" + s.Ref;
    if (!s.Text.empty()) out += "text=" + s.Text;
    if (!s.Points.empty()) {
        out += s.Numbers ? "nums=" : "strs=";
        for (const std::string& p : s.Points) out += p + ",";
    }
    return out;
}

// What the structure says: types, series and their sources, titles, axes, legend.
std::string Describe(const ChartInfo& c) {
    std::ostringstream o;
    for (const ChartGroupInfo& g : c.Groups) {
        o << "group " << g.Kind << " h" << g.Horizontal << " s" << g.Stacked << " p" << g.Percent << " v" << g.Varied;
        if (g.Kind == ChartGroupInfo::Bar) o << " gap" << g.GapWidth << " ov" << g.Overlap;
        if (g.Kind == ChartGroupInfo::Pie) o << " ang" << g.FirstSliceAngle << " hole" << g.HoleSize;
        o << " series";
        for (int s : g.Series) o << ' ' << s;
        o << '\n';
    }
    for (const ChartSeriesInfo& s : c.Series)
        o << "series name[" << Describe(s.Name) << "] val[" << Describe(s.Values) << "] cat[" << Describe(s.Categories)
          << "] noline" << s.NoLine << " smooth" << s.Smooth << " labels" << s.Labels << '\n';
    o << "title[" << c.Title << "|" << c.TitleRef << "] auto" << c.AutoTitle << " axes" << c.CategoryAxis << c.ValueAxis
      << " grid" << c.CategoryGridLines << c.ValueGridLines << " legend" << c.Legend << c.LegendPosition << " cat["
      << c.CategoryAxisTitle << "] val[" << c.ValueAxisTitle << "]\n";
    return o.str();
}

std::shared_ptr<TXLSWorkbook> BookWithData() {
    auto wb = TXLSWorkbook::Create();
    wb->GetWorksheets().Add()->SetName("数据");
    wb->GetWorksheets().Add()->SetName("图");
    return wb;
}

ChartGroupInfo Group(ChartGroupInfo::Type kind, std::vector<int> series) {
    ChartGroupInfo g;
    g.Kind = kind;
    g.Series = std::move(series);
    return g;
}

ChartSeriesInfo Series(const std::string& values, const std::string& cats = "'数据'!$A$2:$A$5",
                       const std::string& name = "'数据'!$B$1") {
    ChartSeriesInfo s;
    s.Values.Ref = values;
    s.Categories.Ref = cats;
    s.Name.Ref = name;
    return s;
}

// The structure of a table of charts survives records made from it and read back.
TEST(XlsxChartsIn, ChartRecordsReadBackToTheSameChart) {
    std::vector<std::pair<const char*, ChartInfo>> cases;
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Bar, {0, 1})};
        c.Groups[0].GapWidth = 80;
        c.Groups[0].Overlap = -20;
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5", "'数据'!$A$2:$A$5", "'数据'!$C$1")};
        c.Title = "收支";
        c.CategoryAxisTitle = "月份";
        c.ValueAxisTitle = "金额";
        c.CategoryAxis = c.ValueAxis = true;
        c.ValueGridLines = true;
        c.Legend = true;
        c.LegendPosition = 'b';
        cases.emplace_back("clustered columns with titles", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Bar, {0})};
        c.Groups[0].Horizontal = c.Groups[0].Stacked = c.Groups[0].Percent = true;
        c.Groups[0].Overlap = 100;
        c.Series = {Series("'数据'!$B$2:$B$5")};
        c.Series[0].Name = {};
        c.Series[0].Name.Text = "收入（元）";
        c.CategoryAxis = c.ValueAxis = true;
        c.TitleRef = "'数据'!$A$1";
        c.Legend = true;
        c.LegendPosition = 'c';
        cases.emplace_back("percent bars across, a literal name and a title from a cell", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Line, {0}), Group(ChartGroupInfo::Area, {1})};
        c.Groups[1].Stacked = true;
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5")};
        c.Series[0].Smooth = true;
        c.Series[0].NoLine = true;
        c.Series[1].Labels = 0x01 | 0x40;
        c.CategoryAxis = c.ValueAxis = true;
        c.CategoryGridLines = true;
        c.AutoTitle = true;
        cases.emplace_back("a line over a stacked area, labels, smooth markers only", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Pie, {0})};
        c.Groups[0].Varied = true;
        c.Groups[0].FirstSliceAngle = 90;
        c.Series = {Series("'数据'!$B$2:$B$5")};
        c.Series[0].Labels = 0x16;
        c.Legend = true;
        cases.emplace_back("a pie with category and percent labels", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Pie, {0})};
        c.Groups[0].HoleSize = 40;
        c.Series = {Series("'数据'!$C$2:$C$5")};
        cases.emplace_back("a doughnut", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Scatter, {0})};
        c.Series = {ChartSeriesInfo{}};
        c.Series[0].Values.Points = {"1.5", "-2", "1e+20"};
        c.Series[0].Values.Numbers = true;
        c.Series[0].Categories.Points = {"一", "二", "三"};
        c.CategoryAxis = c.ValueAxis = true;
        cases.emplace_back("scatter of literal points", c);
    }
    for (const auto& [what, info] : cases) {
        auto wb = BookWithData();
        std::string why;
        auto chart = BuildChart(info, *wb, 2, false, &why);
        ASSERT_TRUE(chart) << what << ": " << why;
        ChartInfo back;
        ASSERT_TRUE(ReadChartInfo(*chart, back)) << what;
        EXPECT_EQ(Describe(back), Describe(info)) << what;
    }
}

// A reference to another workbook cannot be kept as a chart of this one.
TEST(XlsxChartsIn, AReferenceThatDoesNotCompileRefusesTheChart) {
    auto wb = BookWithData();
    ChartInfo c;
    c.Groups = {Group(ChartGroupInfo::Line, {0})};
    c.Series = {Series("[1]Other!$B$2:$B$5")};
    std::string why;
    EXPECT_FALSE(BuildChart(c, *wb, 1, false, &why));
    EXPECT_EQ(why, "[1]Other!$B$2:$B$5");
}

std::string Part(const ZipReader& zip, const std::string& name) {
    std::string out;
    EXPECT_TRUE(zip.Read(name, out)) << name;
    return out;
}

// Every chart of the workbook as read back: embedded ones by sheet, then chart sheets.
std::vector<std::string> Charts(const TXLSWorkbook& wb) {
    std::vector<std::string> out;
    const IXLSWorkSheets& sheets = const_cast<TXLSWorkbook&>(wb).GetWorksheets();
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        const IXLSWorksheet& s = *sheets.RawItem(i);
        auto add = [&](const TXLSCustomChart& chart) {
            ChartInfo info;
            out.push_back(ReadChartInfo(chart, info) ? s.GetName() + ": " + Describe(info) : s.GetName() + ": unread");
        };
        if (s.GetChart()) add(*s.GetChart());
        if (const TMsoDrawing* d = s.GetDrawing())
            for (const auto& shape : d->Shapes().All())
                if (shape->GetKind() == TMsoShapeContainer::skKept && static_cast<MSOShapeKept&>(*shape).Chart)
                    add(*static_cast<MSOShapeKept&>(*shape).Chart);
    }
    return out;
}

// The fixture's charts through our .xlsx: opened, they are the model's charts again; saved again
// as .xlsx the chart parts are the same, saved as .xls they read back the same.
TEST(XlsxChartsIn, ChartsOfAnXlsxGoThroughTheModel) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*wb, (qmtest::SourceDir() / "tests/spreadsheet/data/charts/lo_charts.xls").string(),
                                   &error),
              1)
        << error;
    const auto first = dir.path() / "first.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(first.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();

    auto opened = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*opened, first.string(), &error), 1) << error;
    EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
    // Every chart but the 3-D one, which the .xlsx could not hold.
    const std::vector<std::string> expected = Charts(*opened);
    ASSERT_EQ(expected.size(), 8u);
    for (const std::string& c : expected) EXPECT_EQ(c.find("unread"), std::string::npos) << c;

    const auto second = dir.path() / "second.xlsx";
    ASSERT_EQ(opened->SaveAsFormat(second.string(), xlsFormatXLSX), xlsOk) << opened->GetLastSaveError();
    const ZipReader a = ZipReader::FromFile(first.string()), b = ZipReader::FromFile(second.string());
    for (int i = 1; i <= 8; ++i) {
        const std::string part = "xl/charts/chart" + std::to_string(i) + ".xml";
        EXPECT_EQ(Part(b, part), Part(a, part));
    }
    EXPECT_EQ(Part(b, "xl/drawings/drawing1.xml"), Part(a, "xl/drawings/drawing1.xml"));

    const auto xls = dir.path() / "back.xls";
    ASSERT_EQ(opened->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << opened->GetLastSaveError();
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
    EXPECT_EQ(Charts(*back), expected);
}

} // namespace
