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
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace qm::xls;

namespace {

std::string Num(double v) {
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

std::string Color(uint32_t c) {
    if (c == kChartAuto) return "auto";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", c);
    return buf;
}

std::string Describe(const ChartLine& l) {
    return l.Auto ? "auto" : Color(l.Color) + "/" + std::to_string(l.Style) + "/" + std::to_string(l.Weight);
}

std::string Describe(const ChartFill& f) { return f.Auto ? "auto" : f.None ? "none" : Color(f.Color); }

std::string Describe(const ChartFont& f) {
    if (f.Default()) return "default";
    return f.Name + "/" + Num(f.Size) + "/" + std::to_string(f.Bold) + std::to_string(f.Italic) +
           std::to_string(f.Underline) + "/" + Color(f.Color);
}

std::string Describe(const ChartAxisFormat& a) {
    return "min" + Num(a.Min) + " max" + Num(a.Max) + " major" + Num(a.MajorUnit) + " minor" + Num(a.MinorUnit) +
           " cross" + Num(a.CrossesAt) + " log" + std::to_string(a.Log) + " rev" + std::to_string(a.Reversed) +
           " fmt[" + a.NumberFormat + "] ticks" + std::to_string(a.MajorTick) + std::to_string(a.MinorTick) +
           " labels" + std::to_string(a.Labels) + " minorgrid" + std::to_string(a.MinorGridLines) + " line " +
           Describe(a.Line) + " grid " + Describe(a.GridLines) + " font " + Describe(a.Font);
}

std::string Describe(const ChartSeriesInfo& s) {
    std::string out = "series name[" + Describe(s.Name) + "] val[" + Describe(s.Values) + "] cat[" +
                      Describe(s.Categories) + "] noline" + std::to_string(s.NoLine) + " smooth" +
                      std::to_string(s.Smooth) + " labels" + std::to_string(s.Labels) + " fmt[" + s.LabelNumberFormat +
                      "] fill " + Describe(s.Fill) + " border " + Describe(s.Border) + " marker" +
                      std::to_string(s.Marker) + " " + Color(s.MarkerFill) + " " + Color(s.MarkerLine) + " " +
                      std::to_string(s.MarkerSize) + " points";
    for (const auto& f : s.PointFormats)
        out += " " + std::to_string(f.Index) + ":" + Describe(f.Fill) + "," + Describe(f.Border);
    return out;
}

// What the structure says: types, series and their sources, titles, axes, legend; and the look.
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
    for (const ChartSeriesInfo& s : c.Series) o << Describe(s) << '\n';
    o << "title[" << c.Title << "|" << c.TitleRef << "] auto" << c.AutoTitle << " axes" << c.CategoryAxis << c.ValueAxis
      << " grid" << c.CategoryGridLines << c.ValueGridLines << " legend" << c.Legend << c.LegendPosition << " cat["
      << c.CategoryAxisTitle << "] val[" << c.ValueAxisTitle << "]\n"
      << "category " << Describe(c.CategoryFormat) << "\nvalue " << Describe(c.ValueFormat) << "\nfonts "
      << Describe(c.TextFont) << " " << Describe(c.TitleFont) << " " << Describe(c.LegendFont) << "\nareas "
      << Describe(c.ChartAreaFill) << " " << Describe(c.ChartAreaBorder) << " " << Describe(c.PlotAreaFill) << " "
      << Describe(c.PlotAreaBorder) << " plot " << Num(c.PlotX) << "," << Num(c.PlotY) << "," << Num(c.PlotW) << ","
      << Num(c.PlotH) << "\n";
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
        c.Series[0].Border = {false, kChartAuto, ChartLine::None, 0};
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
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Bar, {0}), Group(ChartGroupInfo::Line, {1})};
        c.Series = {Series("'数据'!$B$2:$B$5"), Series("'数据'!$C$2:$C$5")};
        ChartSeriesInfo& bar = c.Series[0];
        bar.Fill = {false, false, 0xC00000};
        bar.Border = {false, 0x112233, ChartLine::Dot, 1};
        bar.Labels = 0x01;
        bar.LabelNumberFormat = "0.0%";
        bar.PointFormats = {{2, {false, false, 0x00B050}, {}}, {3, {false, true, kChartAuto}, {}}};
        ChartSeriesInfo& line = c.Series[1];
        line.Border = {false, 0x0070C0, ChartLine::Dash, 2};
        line.Marker = 2;
        line.MarkerFill = 0xFFFF00;
        line.MarkerLine = 0x000000;
        line.MarkerSize = 9;
        c.CategoryAxis = c.ValueAxis = true;
        c.ValueGridLines = true;
        c.Title = "格式";
        c.TitleFont = {"宋体", 14, true, false, true, 0x203040};
        c.TextFont = {"Arial", 9, false, true, false, kChartAuto};
        c.Legend = true;
        c.LegendFont = {"黑体", 8, false, false, false, 0x404040};
        ChartAxisFormat& v = c.ValueFormat;
        v.Min = 0, v.Max = 20, v.MajorUnit = 5, v.MinorUnit = 1, v.CrossesAt = 2.5;
        v.NumberFormat = "#,##0.00";
        v.MajorTick = ChartAxisFormat::TickCross;
        v.MinorTick = ChartAxisFormat::TickInside;
        v.Labels = ChartAxisFormat::LabelHigh;
        v.MinorGridLines = true;
        v.Line = {false, 0x808080, ChartLine::Solid, 0};
        v.GridLines = {false, 0xD9D9D9, ChartLine::DashDot, -1};
        v.Font = {"Calibri", 11, true, false, false, 0x7F7F7F};
        c.CategoryFormat.Reversed = true;
        c.CategoryFormat.CrossesAt = 3;
        c.CategoryFormat.Labels = ChartAxisFormat::LabelLow;
        c.ChartAreaFill = {false, false, 0xF2F2F2};
        c.ChartAreaBorder = {false, 0x000000, ChartLine::Solid, 0};
        c.PlotAreaFill = {false, true, kChartAuto};
        c.PlotAreaBorder = {false, kChartAuto, ChartLine::None, 0};
        c.PlotX = 0.125, c.PlotY = 0.25, c.PlotW = 0.5, c.PlotH = 0.625;
        cases.emplace_back("colours, lines, markers, fonts, scales and the plot's place", c);
    }
    {
        ChartInfo c;
        c.Groups = {Group(ChartGroupInfo::Scatter, {0})};
        c.Series = {Series("'数据'!$C$2:$C$5", "'数据'!$B$2:$B$5", "")};
        c.CategoryAxis = c.ValueAxis = true;
        c.CategoryFormat.Min = 1, c.CategoryFormat.Max = 100;
        c.CategoryFormat.Log = true;
        c.ValueFormat.Reversed = true;
        cases.emplace_back("a logarithmic X axis", c);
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

// The fixtures' charts through our .xlsx: opened, they are the model's charts again; saved again
// as .xlsx every chart and drawing part is the same, saved as .xls they read back the same.
TEST(XlsxChartsIn, ChartsOfAnXlsxGoThroughTheModel) {
    for (const char* fixture : {"lo_charts.xls", "lo_chart_styles.xls"}) {
        SCOPED_TRACE(fixture);
        qmtest::TempDir dir;
        auto wb = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(LoadWorkbookFromFile(*wb, (qmtest::SourceDir() / "tests/spreadsheet/data/charts" / fixture).string(),
                                       &error),
                  1)
            << error;
        const auto first = dir.path() / "first.xlsx";
        ASSERT_EQ(wb->SaveAsFormat(first.string(), xlsFormatXLSX), xlsOk) << wb->GetLastSaveError();

        auto opened = TXLSWorkbook::Create();
        ASSERT_EQ(LoadWorkbookFromFile(*opened, first.string(), &error), 1) << error;
        EXPECT_TRUE(opened->GetLoadLosses().empty()) << opened->GetLoadLosses().front();
        const std::vector<std::string> expected = Charts(*opened);
        for (const std::string& c : expected) EXPECT_EQ(c.find("unread"), std::string::npos) << c;

        const auto second = dir.path() / "second.xlsx";
        ASSERT_EQ(opened->SaveAsFormat(second.string(), xlsFormatXLSX), xlsOk) << opened->GetLastSaveError();
        const ZipReader a = ZipReader::FromFile(first.string()), b = ZipReader::FromFile(second.string());
        size_t charts = 0;
        for (size_t i = 0; i < a.Count(); ++i) {
            const std::string name = a.Entry(i).Name;
            if (a.Entry(i).IsFolder() ||
                (name.rfind("xl/charts/", 0) != 0 && name.rfind("xl/drawings/drawing", 0) != 0))
                continue;
            charts += name.rfind("xl/charts/", 0) == 0;
            EXPECT_EQ(Part(b, name), a.Read(i)) << name;
        }
        EXPECT_EQ(expected.size(), charts);

        const auto xls = dir.path() / "back.xls";
        ASSERT_EQ(opened->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << opened->GetLastSaveError();
        auto back = TXLSWorkbook::Create();
        ASSERT_EQ(LoadWorkbookFromFile(*back, xls.string(), &error), 1) << error;
        EXPECT_EQ(Charts(*back), expected);
    }
}

} // namespace
