// Charts of .xls files in an .xlsx: one DrawingML chart part per chart, a frame in the sheet's
// drawing for an embedded chart, a chart sheet part with its own drawing for a chart sheet.
#include "spreadsheet/formats/ooxml/XLSXChartsReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/model/XLSChart.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qm::xls {

// True only for a chart frame with an anchor whose chart value exists and whose GetInfo succeeds.
// The ChartInfo filled here is thrown away, so callers that need it call GetInfo again.
bool XlsxWritesChart(const TMsoShapeContainer& shape) {
    if (shape.GetKind() != XLSShapeKind::ChartFrame || !shape.HasAnchor()) return false;
    ChartInfo info;
    return shape.ChartValue() && shape.ChartValue()->GetInfo(info);
}

// A chart sheet is written as a chart sheet only when it has a chart that GetInfo can describe.
// WriteChartSheetPart relies on this check having passed.
bool XlsxWritesChartSheet(const IXLSWorksheet& sheet) {
    const TXLSCustomChart* chart = sheet.GetChart();
    ChartInfo info;
    return chart && chart->GetInfo(info);
}

namespace xlsxout {

namespace {

// The widest spacing of category labels and tick marks (ST_Skip, an unsigned short).
constexpr int kMaxSkip = 65535;
constexpr const char* kCtChart = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
constexpr const char* kCtChartSheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml";
constexpr const char* kCtDrawing = "application/vnd.openxmlformats-officedocument.drawing+xml";
constexpr const char* kNsChart = "http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr const char* kNsDrawing = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr const char* kNsDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
// A chart sheet's chart: about 9.5 by 6.9 inches, a landscape page less its margins.
constexpr long long kSheetChartCx = 8666909, kSheetChartCy = 6292673;
constexpr int kCategoryAxis = 10, kValueAxis = 20, kSeriesAxis = 30;
// The second axis pair, as other writers number it.
constexpr int kSecondaryValueAxis = 200, kSecondaryCategoryAxis = 210;

// Embedded charts the writer can express, in drawing order.
std::vector<std::pair<const TMsoShapeContainer*, ChartInfo>> EmbeddedCharts(const IXLSWorksheet& sheet) {
    // Pairs are built in the order of the drawing's shapes, so chart part numbers and frame ids
    // follow that order.
    std::vector<std::pair<const TMsoShapeContainer*, ChartInfo>> out;
    const TMsoDrawing* d = sheet.GetDrawing();
    if (!d) return out;
    for (const auto& shape : d->Shapes().All()) {
        // Uses the same test as HasChartFrames, so both agree on which shapes become frames.
        if (!XlsxWritesChart(*shape)) continue;
        ChartInfo info;
        // XlsxWritesChart has already shown that ChartValue is non-null and that GetInfo succeeds.
        // The info is read again here only to keep it.
        shape->ChartValue()->GetInfo(info);
        out.emplace_back(shape.get(), std::move(info));
    }
    return out;
}

// Writes the common DrawingML form <name val="..."/>, which most chart settings use.
void Val(TXMLWriter& w, const char* name, std::string_view value) {
    w.WriteStartElement(name);
    w.WriteAttributeString("val", value);
    w.WriteEndElement();
}

void Val(TXMLWriter& w, const char* name, long long value) {
    w.WriteStartElement(name);
    w.WriteAttribute("val", value);
    w.WriteEndElement();
}

std::string Number(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void Real(TXMLWriter& w, const char* name, double value) { Val(w, name, std::string_view(Number(value))); }

// Six upper-case digits from the low 24 bits, filled from the right: 0x1F80C0 gives "1F80C0" and
// 0xFF gives "0000FF". Any higher bits are shifted out and dropped.
std::string Hex(uint32_t rgb) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out(6, '0');
    for (int i = 5; i >= 0; --i, rgb >>= 4) out[static_cast<size_t>(i)] = digits[rgb & 0xF];
    return out;
}

void SolidFill(TXMLWriter& w, uint32_t rgb) {
    w.WriteStartElement("a:solidFill");
    w.WriteStartElement("a:srgbClr");
    w.WriteAttributeString("val", Hex(rgb));
    w.WriteEndElement();
    w.WriteEndElement();
}

void NoFill(TXMLWriter& w) {
    w.WriteStartElement("a:noFill");
    w.WriteEndElement();
}

// A fill is written only when it is not automatic and is either "none" or a concrete colour. A
// non-automatic fill that still holds kChartAuto and is not None writes nothing.
bool Shown(const ChartFill& f) { return !f.Auto && (f.None || f.Color != kChartAuto); }
bool Shown(const ChartLine& l) { return !l.Auto; }

// A None style writes a:ln holding only a:noFill, with no width or dash. Other styles write the
// width, then the colour unless automatic, then a preset dash. Styles with no mapping, solid
// included, get no a:prstDash.
void Line(TXMLWriter& w, const ChartLine& l) {
    w.WriteStartElement("a:ln");
    if (l.Style == ChartLine::None) {
        NoFill(w);
        w.WriteEndElement();
        return;
    }
    // The width is clamped so any model width gives an attribute inside 0..20116800. For example,
    // -5 is written as 0.
    w.WriteAttribute("w", static_cast<long long>(std::clamp<int64_t>(l.Width, 0, 20116800)));
    if (l.Color != kChartAuto) SolidFill(w, l.Color);
    const char* dash = l.Style == ChartLine::Dash         ? "dash"
                       : l.Style == ChartLine::Dot        ? "sysDot"
                       : l.Style == ChartLine::DashDot    ? "dashDot"
                       : l.Style == ChartLine::DashDotDot ? "sysDashDotDot"
                                                          : nullptr;
    if (dash) Val(w, "a:prstDash", dash);
    w.WriteEndElement();
}

// c:spPr of a fill and a line; nothing when both are the program's own.
void ShapeProps(TXMLWriter& w, const ChartFill* fill, const ChartLine* line) {
    // The fill comes before the line, as c:spPr requires. Passing null for either side leaves that
    // side to the reader's default.
    const bool withFill = fill && Shown(*fill), withLine = line && Shown(*line);
    if (!withFill && !withLine) return;
    w.WriteStartElement("c:spPr");
    if (withFill) {
        if (fill->None) NoFill(w);
        else SolidFill(w, fill->Color);
    }
    if (withLine) Line(w, *line);
    w.WriteEndElement();
}

// Run properties (a:defRPr or a:rPr) of a font.
void RunProps(TXMLWriter& w, const char* element, const ChartFont& f) {
    w.WriteStartElement(element);
    // Points times 100, clamped to 1..4000 pt first: 10.5 gives 1050 and 0.5 gives 100. A size of
    // zero or less omits sz, so the size is inherited.
    if (f.Size > 0) w.WriteAttribute("sz", std::lround(std::clamp(f.Size, 1.0, 4000.0) * 100));
    // Bold and italic are always written, so an explicit "not bold" overrides an inherited bold.
    w.WriteAttribute("b", f.Bold ? 1 : 0);
    w.WriteAttribute("i", f.Italic ? 1 : 0);
    if (f.Underline) w.WriteRawAttribute("u", "sng");
    if (f.Color != kChartAuto) SolidFill(w, f.Color);
    if (!f.Name.empty()) {
        // The same typeface goes to the Latin and East Asian slots, so text in either script uses
        // the named font.
        for (const char* face : {"a:latin", "a:ea"}) {
            w.WriteStartElement(face);
            w.WriteAttributeString("typeface", f.Name);
            w.WriteEndElement();
        }
    }
    w.WriteEndElement();
}

// c:txPr: the default look of a text element's words.
void TextProps(TXMLWriter& w, const ChartFont& f) {
    // A default font writes no c:txPr at all, leaving the reader's own text look.
    if (f.Default()) return;
    w.WriteStartElement("c:txPr");
    w.WriteStartElement("a:bodyPr");
    w.WriteEndElement();
    w.WriteStartElement("a:lstStyle");
    w.WriteEndElement();
    w.WriteStartElement("a:p");
    w.WriteStartElement("a:pPr");
    RunProps(w, "a:defRPr", f);
    w.WriteEndElement();
    w.WriteStartElement("a:endParaRPr");
    w.WriteRawAttribute("lang", "zh-CN");
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteEndElement();
}

void NumFmt(TXMLWriter& w, const std::string& code) {
    // An empty code writes nothing. sourceLinked 0 makes readers use this code instead of the
    // source cells' number format.
    if (code.empty()) return;
    w.WriteStartElement("c:numFmt");
    w.WriteAttributeString("formatCode", code);
    w.WriteRawAttribute("sourceLinked", "0");
    w.WriteEndElement();
}

// The font goes both into the paragraph's default run properties and into the one run. A default
// font writes neither, so the run takes the chart's text look.
void RichText(TXMLWriter& w, const std::string& text, const ChartFont& font) {
    w.WriteStartElement("c:rich");
    w.WriteStartElement("a:bodyPr");
    w.WriteEndElement();
    w.WriteStartElement("a:p");
    if (!font.Default()) {
        w.WriteStartElement("a:pPr");
        RunProps(w, "a:defRPr", font);
        w.WriteEndElement();
    }
    w.WriteStartElement("a:r");
    if (!font.Default()) RunProps(w, "a:rPr", font);
    WriteTextElement(w, "a:t", text);
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteEndElement();
}

void Title(TXMLWriter& w, const std::string& text, const std::string& ref, const ChartFont& font = {},
           const ChartFill* fill = nullptr, const ChartLine* line = nullptr) {
    // A c:title with no c:tx stands for the automatic title. Only c:overlay and the box and font
    // settings follow in that case.
    w.WriteStartElement("c:title");
    // No words: the program's own title (in its box).
    if (!ref.empty() || !text.empty()) {
        w.WriteStartElement("c:tx");
        // A reference wins over literal text when both are set. The words then come from the cell,
        // and the font goes to c:txPr below.
        if (!ref.empty()) {
            w.WriteStartElement("c:strRef");
            w.WriteElementString("c:f", ref);
            w.WriteEndElement();
        } else {
            RichText(w, text, font);
        }
        w.WriteEndElement();
    }
    Val(w, "c:overlay", 0);
    ShapeProps(w, fill, line);
    // The condition is true whenever the rich-text branch was not taken. A rich title carries its
    // font in its runs, while a linked or automatic title needs c:txPr to carry it.
    if (!ref.empty() || text.empty()) TextProps(w, font);
    w.WriteEndElement();
}

// Markers of a kind the series names, or automatic ones of a colour or size of their own.
void SeriesMarker(TXMLWriter& w, const ChartSeriesInfo& s) {
    // MarkerNoFill and MarkerNoLine count as settings of their own even when the colours are
    // automatic.
    const bool fill = s.MarkerNoFill || s.MarkerFill != kChartAuto;
    const bool line = s.MarkerNoLine || s.MarkerLine != kChartAuto;
    // An automatic kind with no colours and no size writes no c:marker, so readers use their
    // default markers.
    if (s.Marker == ChartMarker::Auto && !fill && !line && s.MarkerSize <= 0) return;
    w.WriteStartElement("c:marker");
    // The symbol is always written, even for Auto, using XlsxMarkerSymbol's name for that kind.
    Val(w, "c:symbol", XlsxMarkerSymbol(s.Marker));
    // A series with no markers writes only the symbol, since size and colours would have nothing
    // to apply to.
    if (s.Marker != ChartMarker::None) {
        // The size is clamped to 2..72, so 1 becomes 2 and 100 becomes 72.
        if (s.MarkerSize > 0) Val(w, "c:size", std::clamp(s.MarkerSize, 2, 72));
        if (fill || line) {
            w.WriteStartElement("c:spPr");
            // "No fill" takes precedence over a fill colour when both are set.
            if (s.MarkerNoFill) NoFill(w);
            else if (fill) SolidFill(w, s.MarkerFill);
            if (line) {
                w.WriteStartElement("a:ln");
                if (s.MarkerNoLine) NoFill(w);
                else SolidFill(w, s.MarkerLine);
                w.WriteEndElement();
            }
            w.WriteEndElement();
        }
    }
    w.WriteEndElement();
}

// "c:tx", "c:cat", "c:val", "c:xVal" or "c:yVal" of a series.
void Source(TXMLWriter& w, const char* name, const ChartSource& s, bool numbers) {
    // One source is chosen by precedence: a cell reference first, then literal points, then plain
    // text. An empty source writes no element.
    if (s.Empty()) return;
    w.WriteStartElement(name);
    if (!s.Ref.empty()) {
        // For a reference, the caller's numbers flag picks numRef or strRef. For literal points,
        // the source's own Numbers flag picks numLit or strLit.
        w.WriteStartElement(numbers ? "c:numRef" : "c:strRef");
        w.WriteElementString("c:f", s.Ref);
        w.WriteEndElement();
    } else if (!s.Points.empty()) {
        w.WriteStartElement(s.Numbers ? "c:numLit" : "c:strLit");
        // Points get indices 0..n-1 in stored order, with ptCount n before them. Three points
        // write ptCount 3 and idx 0, 1, 2.
        Val(w, "c:ptCount", static_cast<long long>(s.Points.size()));
        for (size_t i = 0; i < s.Points.size(); ++i) {
            w.WriteStartElement("c:pt");
            w.WriteAttribute("idx", static_cast<long long>(i));
            w.WriteElementString("c:v", s.Points[i]);
            w.WriteEndElement();
        }
        w.WriteEndElement();
    } else {
        w.WriteElementString("c:v", s.Text);
    }
    w.WriteEndElement();
}

void TrendLine(TXMLWriter& w, const ChartTrendLine& t) {
    // Indexed by the model's type, clamped so that any value above 5 writes "movingAvg".
    static const char* const types[] = {"linear", "log", "poly", "power", "exp", "movingAvg"};
    w.WriteStartElement("c:trendline");
    if (!t.Name.empty()) w.WriteElementString("c:name", t.Name);
    ShapeProps(w, nullptr, &t.Line);
    // The trend line's format is written before its type, as the schema orders c:trendline.
    Val(w, "c:trendlineType", types[std::min<size_t>(t.Type, 5)]);
    // The order is clamped to 2..6 and the period to 2..255. For example, order 8 is written as 6,
    // and period 1 as 2.
    if (t.Type == ChartTrendLine::Poly) Val(w, "c:order", std::clamp(t.Order, 2, 6));
    if (t.Type == ChartTrendLine::MovingAverage) Val(w, "c:period", std::clamp(t.Period, 2, 255));
    if (t.Forward > 0) Real(w, "c:forward", t.Forward);
    if (t.Backward > 0) Real(w, "c:backward", t.Backward);
    // NaN means no set intercept, so c:intercept is left out and readers fit it.
    if (!std::isnan(t.Intercept)) Real(w, "c:intercept", t.Intercept);
    Val(w, "c:dispRSqr", t.ShowRSquared ? 1 : 0);
    Val(w, "c:dispEq", t.ShowEquation ? 1 : 0);
    // A label element is written only when the equation or R-squared is shown and the label has a
    // non-default font or number format.
    if ((t.ShowEquation || t.ShowRSquared) && (!t.LabelFont.Default() || !t.LabelNumberFormat.empty())) {
        w.WriteStartElement("c:trendlineLbl");
        NumFmt(w, t.LabelNumberFormat);
        TextProps(w, t.LabelFont);
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

// The X bars only where a scatter chart has them: the other charts' bars run along the values.
void ErrorBars(TXMLWriter& w, const ChartErrorBars& e, bool scatter) {
    // Indexed by the model's type, clamped so that any value above 4 writes "cust".
    static const char* const kinds[] = {"fixedVal", "percentage", "stdDev", "stdErr", "cust"};
    w.WriteStartElement("c:errBars");
    if (scatter) Val(w, "c:errDir", e.X ? "x" : "y");
    Val(w, "c:errBarType",
        e.Bars == ChartErrorBars::Plus    ? "plus"
        : e.Bars == ChartErrorBars::Minus ? "minus"
                                          : "both");
    Val(w, "c:errValType", kinds[std::min<size_t>(e.Type, 4)]);
    Val(w, "c:noEndCap", e.NoEndCap ? 1 : 0);
    // Custom bars take their lengths from the plus and minus sources, writing only the sides the
    // bars show. Standard-error bars need no value. Every other type writes c:val, with a
    // non-finite value written as 0.
    if (e.Type == ChartErrorBars::Custom) {
        if (e.Bars != ChartErrorBars::Minus) Source(w, "c:plus", e.PlusValues, true);
        if (e.Bars != ChartErrorBars::Plus) Source(w, "c:minus", e.MinusValues, true);
    } else if (e.Type != ChartErrorBars::StdError) {
        Real(w, "c:val", std::isfinite(e.Value) ? e.Value : 0);
    }
    ShapeProps(w, nullptr, &e.Line);
    w.WriteEndElement();
}

// What data labels show, the legend key never.
void Shows(TXMLWriter& w, const ChartLabelShows& l) {
    // The elements are written in the schema's order: legend key, value, category, series name,
    // percent, bubble size.
    Val(w, "c:showLegendKey", 0);
    Val(w, "c:showVal", l.Value ? 1 : 0);
    Val(w, "c:showCatName", l.Category ? 1 : 0);
    Val(w, "c:showSerName", l.SeriesName ? 1 : 0);
    Val(w, "c:showPercent", l.Percent ? 1 : 0);
    Val(w, "c:showBubbleSize", l.BubbleSize ? 1 : 0);
}

// c:dLbl: a point's label removed, or with what it shows, its words and its font (each point's
// label is written whole: readers take nothing of it from the series').
void PointLabel(TXMLWriter& w, const ChartInfo& info, const ChartSeriesInfo& s, const ChartSeriesInfo::PointLabel& p) {
    w.WriteStartElement("c:dLbl");
    // Index of the point within its series, which selects the label this element replaces.
    Val(w, "c:idx", p.Index);
    if (p.Deleted) {
        Val(w, "c:delete", 1);
        w.WriteEndElement();
        return;
    }
    // The font falls back from the point's own, to the series' label font, to the chart's text
    // font. Each point label therefore repeats the look it inherits.
    const ChartFont& font = !p.Font.Default() ? p.Font : !s.LabelFont.Default() ? s.LabelFont : info.TextFont;
    if (!p.Text.empty()) {
        w.WriteStartElement("c:tx");
        RichText(w, p.Text, font);
        w.WriteEndElement();
    }
    // The series' number format is copied into each point label, because readers do not inherit it
    // from the series' c:dLbls.
    NumFmt(w, s.LabelNumberFormat);
    // The font goes into c:txPr only when the label has no literal text. Literal text carries its
    // font in RichText.
    if (p.Text.empty()) TextProps(w, font);
    Shows(w, p.Shows);
    w.WriteEndElement();
}

void Series(TXMLWriter& w, const ChartInfo& info, const ChartGroupInfo& g, const ChartSeriesInfo& s, int index) {
    w.WriteStartElement("c:ser");
    // idx and order are the series' index in info.Series. This keeps them unique across all groups
    // of the chart, as readers expect.
    Val(w, "c:idx", index);
    Val(w, "c:order", index);
    Source(w, "c:tx", s.Name, false);
    // For line, scatter and unfilled radar series, the border is the series' line and the fill is
    // not written.
    const bool lines = g.Kind == ChartGroupInfo::Line || g.Kind == ChartGroupInfo::Scatter ||
                       (g.Kind == ChartGroupInfo::Radar && !g.RadarFilled);
    if (lines) {
        ChartLine line = s.Border;
        // NoLine forces a non-automatic None style, so the line is written as a:noFill. Such
        // series still show markers.
        if (s.NoLine) {
            line.Auto = false;
            line.Style = ChartLine::None;
        }
        ShapeProps(w, nullptr, &line);
        SeriesMarker(w, s);
    } else {
        ShapeProps(w, &s.Fill, &s.Border);
    }
    // Surface series are written with categories and values only, so their point formats, labels,
    // trend lines and error bars go unwritten.
    if (g.Kind == ChartGroupInfo::Surface) {
        // A surface's series has no points or labels of its own.
        Source(w, "c:cat", s.Categories, false);
        Source(w, "c:val", s.Values, true);
        w.WriteEndElement();
        return;
    }
    // Written as 0 so negative bars and bubbles keep their own fill and are not shown inverted.
    if (g.Kind == ChartGroupInfo::Bar || g.Kind == ChartGroupInfo::Bubble) Val(w, "c:invertIfNegative", 0);
    for (const ChartSeriesInfo::PointFormat& p : s.PointFormats) {
        // Line-type series ignore a point's fill. A point with neither a shown fill nor a shown
        // border writes no c:dPt.
        const bool fill = !lines && Shown(p.Fill);
        if (!fill && !Shown(p.Border)) continue;
        w.WriteStartElement("c:dPt");
        Val(w, "c:idx", p.Index);
        if (g.Kind == ChartGroupInfo::Bar || g.Kind == ChartGroupInfo::Bubble) Val(w, "c:invertIfNegative", 0);
        // Pie data points carry c:bubble3D 0.
        if (g.Kind == ChartGroupInfo::Pie) Val(w, "c:bubble3D", 0);
        ShapeProps(w, fill ? &p.Fill : nullptr, &p.Border);
        w.WriteEndElement();
    }
    // A c:dLbls element is written when the series shows some label or has point labels. The point
    // labels come first, then the series-wide settings, as the schema orders them.
    if (s.Labels.Any() || !s.PointLabels.empty()) {
        w.WriteStartElement("c:dLbls");
        for (const ChartSeriesInfo::PointLabel& p : s.PointLabels) PointLabel(w, info, s, p);
        NumFmt(w, s.LabelNumberFormat);
        // Series labels with a default font take the chart's text font, so their look is spelled
        // out instead of left to readers.
        TextProps(w, s.LabelFont.Default() ? info.TextFont : s.LabelFont);
        Shows(w, s.Labels);
        w.WriteEndElement();
    }
    // Pie series write no trend lines or error bars.
    if (g.Kind != ChartGroupInfo::Pie) {
        for (const ChartTrendLine& t : s.TrendLines) TrendLine(w, t);
        for (const ChartErrorBars& e : s.ErrorBars) ErrorBars(w, e, g.Kind == ChartGroupInfo::Scatter);
    }
    // Scatter and bubble series take their categories as numeric X values. Other kinds write them
    // as category text.
    if (g.Kind == ChartGroupInfo::Scatter) {
        Source(w, "c:xVal", s.Categories, true);
        Source(w, "c:yVal", s.Values, true);
        // c:smooth comes after the values in scatter and line series, the last element the schema
        // allows there.
        Val(w, "c:smooth", s.Smooth ? 1 : 0);
    } else if (g.Kind == ChartGroupInfo::Bubble) {
        Source(w, "c:xVal", s.Categories, true);
        Source(w, "c:yVal", s.Values, true);
        Source(w, "c:bubbleSize", s.BubbleSizes, true);
        Val(w, "c:bubble3D", g.Bubble3D ? 1 : 0);
    } else {
        Source(w, "c:cat", s.Categories, false);
        Source(w, "c:val", s.Values, true);
        if (g.Kind == ChartGroupInfo::Line) Val(w, "c:smooth", s.Smooth ? 1 : 0);
    }
    w.WriteEndElement();
}

const char* Grouping(const ChartGroupInfo& g, bool bar) {
    // Percent takes precedence: a group marked both stacked and percent writes "percentStacked".
    // Unstacked bars are "clustered" and other kinds are "standard".
    if (g.Percent) return "percentStacked";
    if (g.Stacked) return "stacked";
    return bar ? "clustered" : "standard";
}

// A stock chart: the chart's one group, flat and unstacked lines of three or four series (high,
// low, close; or open first) that show no line, joined by high-low lines. An .xls chart says no
// more than that; any other such group stays a line chart, which looks the same.
bool IsStock(const ChartInfo& info, const ChartGroupInfo& g) {
    if (info.Groups.size() != 1 || g.Kind != ChartGroupInfo::Line || info.View3D.On || !g.HighLowLines || g.Stacked ||
        g.Percent || g.Varied || g.Series.size() < 3 || g.Series.size() > 4)
        return false;
    // Each index in g.Series selects a series in info.Series, and every one of them must show no
    // line.
    return std::all_of(g.Series.begin(), g.Series.end(),
                       [&](int s) { return info.Series[static_cast<size_t>(s)].NoLine; });
}

// c:dropLines, c:hiLowLines or c:serLines with their line.
void ChartLines(TXMLWriter& w, const char* name, const ChartLine& line) {
    w.WriteStartElement(name);
    ShapeProps(w, nullptr, &line);
    w.WriteEndElement();
}

void UpDownBars(TXMLWriter& w, const ChartGroupInfo& g) {
    w.WriteStartElement("c:upDownBars");
    // The gap width is clamped to 0..500, so 600 is written as 500.
    Val(w, "c:gapWidth", std::clamp(g.UpDownGapWidth, 0, 500));
    w.WriteStartElement("c:upBars");
    ShapeProps(w, &g.UpFill, &g.UpBorder);
    w.WriteEndElement();
    w.WriteStartElement("c:downBars");
    ShapeProps(w, &g.DownFill, &g.DownBorder);
    w.WriteEndElement();
    w.WriteEndElement();
}

// A surface, flat when seen straight from above: wireframe, series, its three axes.
void SurfaceGroup(TXMLWriter& w, const ChartInfo& info, const ChartGroupInfo& g) {
    // Chooses the flat or 3-D element from the view, through IsFlatSurface.
    w.WriteStartElement(IsFlatSurface(info) ? "c:surfaceChart" : "c:surface3DChart");
    Val(w, "c:wireframe", g.SurfaceWireframe ? 1 : 0);
    // The series index doubles as idx and order, as in the other groups.
    for (int s : g.Series) Series(w, info, g, info.Series[static_cast<size_t>(s)], s);
    // A surface always names all three axes. Axes writes the series axis when HasSeriesAxis says
    // so.
    Val(w, "c:axId", kCategoryAxis);
    Val(w, "c:axId", kValueAxis);
    Val(w, "c:axId", kSeriesAxis);
    w.WriteEndElement();
}

// A bar-of-pie or pie-of-pie, in the schema's order.
void OfPieGroup(TXMLWriter& w, const ChartInfo& info, const ChartGroupInfo& g) {
    w.WriteStartElement("c:ofPieChart");
    Val(w, "c:ofPieType", g.OfPieBar ? "bar" : "pie");
    Val(w, "c:varyColors", g.Varied ? 1 : 0);
    for (int s : g.Series) Series(w, info, g, info.Series[static_cast<size_t>(s)], s);
    Val(w, "c:gapWidth", std::clamp(g.GapWidth, 0, 500));
    static const char* const kSplits[] = {"auto", "pos", "val", "percent", "cust"};
    // Indexed by the model's split type, clamped so that any value above 4 writes "cust".
    Val(w, "c:splitType", kSplits[std::min<int>(g.SplitType, 4)]);
    const bool position = g.SplitType == ChartGroupInfo::SplitByPosition ||
                          g.SplitType == ChartGroupInfo::SplitByValue || g.SplitType == ChartGroupInfo::SplitByPercent;
    // A split position is meaningful only for splits by position, value or percent, and a
    // non-finite one is left out.
    if (position && std::isfinite(g.SplitPosition)) Real(w, "c:splitPos", g.SplitPosition);
    if (g.SplitType == ChartGroupInfo::SplitCustom) {
        w.WriteStartElement("c:custSplit");
        // Custom splits list the indices of the points moved to the second plot.
        for (int p : g.SecondPlotPoints) Val(w, "c:secondPiePt", p);
        w.WriteEndElement();
    }
    // The second plot's size is clamped to 5..200, so 300 is written as 200.
    Val(w, "c:secondPieSize", std::clamp(g.SecondPlotSize, 5, 200));
    if (g.SeriesLines) {
        w.WriteStartElement("c:serLines");
        ShapeProps(w, nullptr, &g.SeriesLinesFormat);
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

void Group(TXMLWriter& w, const ChartInfo& info, const ChartGroupInfo& g) {
    // Surface and of-pie groups have their own writers, because their element order differs from
    // the other kinds.
    if (g.Kind == ChartGroupInfo::Surface) return SurfaceGroup(w, info, g);
    if (g.Kind == ChartGroupInfo::OfPie) return OfPieGroup(w, info, g);
    const bool solid = info.View3D.On;
    const bool stock = IsStock(info, g);
    // A bar element is the default, and the switch replaces it for every other kind.
    const char* element = solid ? "c:bar3DChart" : "c:barChart";
    switch (g.Kind) {
    case ChartGroupInfo::Bar: break;
    // A stock chart is never 3-D, since IsStock rejects groups in a 3-D view.
    case ChartGroupInfo::Line: element = stock ? "c:stockChart" : solid ? "c:line3DChart" : "c:lineChart"; break;
    case ChartGroupInfo::Area: element = solid ? "c:area3DChart" : "c:areaChart"; break;
    case ChartGroupInfo::Pie:
        // A 3-D pie cannot have a hole, so the 3-D element wins over the doughnut.
        element = solid ? "c:pie3DChart" : g.HoleSize > 0 ? "c:doughnutChart" : "c:pieChart";
        break;
    case ChartGroupInfo::Scatter: element = "c:scatterChart"; break;
    case ChartGroupInfo::Radar: element = "c:radarChart"; break;
    case ChartGroupInfo::Bubble: element = "c:bubbleChart"; break;
    case ChartGroupInfo::Surface:
    case ChartGroupInfo::OfPie: break;
    }
    const bool depth = HasSeriesAxis(info);
    w.WriteStartElement(element);
    if (g.Kind == ChartGroupInfo::Bar) Val(w, "c:barDir", g.Horizontal ? "bar" : "col");
    if (g.Kind == ChartGroupInfo::Scatter) Val(w, "c:scatterStyle", "lineMarker");
    // Lines with or without markers: each series says which.
    if (g.Kind == ChartGroupInfo::Radar) Val(w, "c:radarStyle", g.RadarFilled ? "filled" : "marker");
    // A 3-D bar chart with a series axis writes "standard", so its series stand one behind another
    // along that axis instead of side by side. Stock charts write no grouping or c:varyColors.
    if (!stock && (g.Kind == ChartGroupInfo::Bar || g.Kind == ChartGroupInfo::Line || g.Kind == ChartGroupInfo::Area))
        Val(w, "c:grouping",
            solid && g.Kind == ChartGroupInfo::Bar && depth ? "standard" : Grouping(g, g.Kind == ChartGroupInfo::Bar));
    if (!stock) Val(w, "c:varyColors", g.Varied ? 1 : 0);
    for (int s : g.Series) Series(w, info, g, info.Series[static_cast<size_t>(s)], s);
    if (g.Kind == ChartGroupInfo::Bar) {
        Val(w, "c:gapWidth", std::clamp(g.GapWidth, 0, 500));
        // Stacked and percent bars are forced to overlap 100, so their pieces sit on top of each
        // other. Otherwise the overlap is clamped to -100..100. A zero overlap, and any overlap in
        // 3-D, is left out.
        const int overlap = g.Stacked || g.Percent ? 100 : std::clamp(g.Overlap, -100, 100);
        if (overlap != 0 && !solid) Val(w, "c:overlap", overlap);
        // Series lines are written only for 2-D bars here. Of-pie groups write theirs in
        // OfPieGroup.
        if (g.SeriesLines && !solid) ChartLines(w, "c:serLines", g.SeriesLinesFormat);
    }
    if ((g.Kind == ChartGroupInfo::Line || g.Kind == ChartGroupInfo::Area) && g.DropLines)
        ChartLines(w, "c:dropLines", g.DropLinesFormat);
    // High-low lines and up-down bars are written only for 2-D line charts. Stock charts get them
    // through this path too.
    if (g.Kind == ChartGroupInfo::Line && !solid) {
        if (g.HighLowLines) ChartLines(w, "c:hiLowLines", g.HighLowLinesFormat);
        if (g.UpDownBars) UpDownBars(w, g);
    }
    // Gap depth, clamped to 0..500, is written for every 3-D group except pies.
    if (solid && g.Kind != ChartGroupInfo::Pie) Val(w, "c:gapDepth", std::clamp(info.View3D.GapDepth, 0, 500));
    if (solid && g.Kind == ChartGroupInfo::Bar) Val(w, "c:shape", "box");
    // Markers shown when a series shows them (automatic ones included).
    if (g.Kind == ChartGroupInfo::Line && !solid && !stock)
        Val(w, "c:marker",
            std::any_of(g.Series.begin(), g.Series.end(),
                        [&](int s) { return info.Series[static_cast<size_t>(s)].Marker != ChartMarker::None; })
                ? 1
                : 0);
    // The bubble scale is clamped to 0..300. c:sizeRepresents is written only when the size is the
    // bubble's width, leaving area as the reader's default.
    if (g.Kind == ChartGroupInfo::Bubble) {
        Val(w, "c:bubbleScale", std::clamp(g.BubbleScale, 0, 300));
        Val(w, "c:showNegBubbles", g.ShowNegativeBubbles ? 1 : 0);
        if (g.BubbleSizeIsWidth) Val(w, "c:sizeRepresents", "w");
    }
    if (g.Kind == ChartGroupInfo::Pie) {
        // A 3-D pie's first-slice angle goes into c:view3D's turn instead (see View3D).
        if (!solid) Val(w, "c:firstSliceAng", g.FirstSliceAngle);
        // The hole size is clamped to 10..90, so a hole of 5 becomes 10.
        if (g.HoleSize > 0 && !solid) Val(w, "c:holeSize", std::clamp(g.HoleSize, 10, 90));
    } else {
        // These ids must match the c:axId values that Axes and SecondaryAxes write: 10/20 for the
        // main pair, 210/200 for the second, and 30 for the series axis.
        Val(w, "c:axId", g.Secondary ? kSecondaryCategoryAxis : kCategoryAxis);
        Val(w, "c:axId", g.Secondary ? kSecondaryValueAxis : kValueAxis);
        if (depth) Val(w, "c:axId", kSeriesAxis);
    }
    w.WriteEndElement();
}

// Any value not named here, including plain outside ticks, writes "out".
const char* TickMark(ChartAxisFormat::Tick t) {
    switch (t) {
    case ChartAxisFormat::TickNone: return "none";
    case ChartAxisFormat::TickInside: return "in";
    case ChartAxisFormat::TickCross: return "cross";
    default: return "out";
    }
}

// What every axis writes between its position and where it crosses: grid lines, title, number
// format, tick marks, labels' position, line and font.
void AxisLook(TXMLWriter& w, const ChartAxisFormat& f, bool gridLines, const std::string& title,
              const ChartFont& titleFont) {
    // Major grid lines take the format's GridLines look. Minor grid lines are written without a
    // format of their own.
    if (gridLines) {
        w.WriteStartElement("c:majorGridlines");
        ShapeProps(w, nullptr, &f.GridLines);
        w.WriteEndElement();
    }
    if (f.MinorGridLines) {
        w.WriteStartElement("c:minorGridlines");
        w.WriteEndElement();
    }
    // An empty title writes no c:title, leaving the axis untitled.
    if (!title.empty()) Title(w, title, {}, titleFont);
    NumFmt(w, f.NumberFormat);
    Val(w, "c:majorTickMark", TickMark(f.MajorTick));
    Val(w, "c:minorTickMark", TickMark(f.MinorTick));
    Val(w, "c:tickLblPos",
        f.Labels == ChartAxisFormat::LabelLow    ? "low"
        : f.Labels == ChartAxisFormat::LabelHigh ? "high"
        : f.Labels == ChartAxisFormat::LabelNone ? "none"
                                                 : "nextTo");
    ShapeProps(w, nullptr, &f.Line);
    TextProps(w, f.Font);
}

// One axis: f is its own scale and look; crossing is the other axis' format, whose CrossesAt
// says where this axis crosses it.
void Axis(TXMLWriter& w, bool category, int id, int cross, const char* position, const std::string& title,
          const ChartFont& titleFont, bool shown, bool gridLines, const ChartAxisFormat& f,
          const ChartAxisFormat& crossing) {
    // A category axis writes c:catAx and any other axis writes c:valAx. Scatter charts pass false
    // here so that both their axes carry values.
    w.WriteStartElement(category ? "c:catAx" : "c:valAx");
    Val(w, "c:axId", id);
    w.WriteStartElement("c:scaling");
    const bool values = !category;
    // Log base, maximum and minimum are written only for value axes. A NaN bound means automatic
    // and is left out.
    if (values && f.Log) Val(w, "c:logBase", 10);
    Val(w, "c:orientation", f.Reversed ? "maxMin" : "minMax");
    if (values && !std::isnan(f.Max)) Real(w, "c:max", f.Max);
    if (values && !std::isnan(f.Min)) Real(w, "c:min", f.Min);
    w.WriteEndElement();
    Val(w, "c:delete", shown ? 0 : 1);
    Val(w, "c:axPos", position);
    AxisLook(w, f, gridLines, title, titleFont);
    Val(w, "c:crossAx", cross);
    // Where this axis crosses the other one, by precedence: at the other axis' maximum, then at a
    // set value, else at zero.
    if (crossing.CrossesMax) Val(w, "c:crosses", "max");
    else if (!std::isnan(crossing.CrossesAt)) Real(w, "c:crossesAt", crossing.CrossesAt);
    else Val(w, "c:crosses", "autoZero");
    if (category) {
        Val(w, "c:auto", 1);
        Val(w, "c:lblAlgn", "ctr");
        Val(w, "c:lblOffset", 100);
        // Skips of 1 or less are left out, and larger ones are capped at 65535, so 70000 is
        // written as 65535.
        if (f.LabelSkip > 1) Val(w, "c:tickLblSkip", std::min(f.LabelSkip, kMaxSkip));
        if (f.MarkSkip > 1) Val(w, "c:tickMarkSkip", std::min(f.MarkSkip, kMaxSkip));
    } else {
        // The crossing format's Between decides whether the value axis crosses between categories
        // or through their midpoints.
        Val(w, "c:crossBetween", crossing.Between ? "between" : "midCat");
        if (!std::isnan(f.MajorUnit)) Real(w, "c:majorUnit", f.MajorUnit);
        if (!std::isnan(f.MinorUnit)) Real(w, "c:minorUnit", f.MinorUnit);
    }
    w.WriteEndElement();
}

// The series' names along the depth of a 3-D chart.
void SeriesAxis(TXMLWriter& w, const ChartInfo& info) {
    // The series axis is always shown at the bottom and crosses the main value axis at zero. Only
    // its direction, look, grid lines, title and skips come from the chart.
    const ChartAxisFormat& f = info.SeriesFormat;
    w.WriteStartElement("c:serAx");
    Val(w, "c:axId", kSeriesAxis);
    w.WriteStartElement("c:scaling");
    Val(w, "c:orientation", f.Reversed ? "maxMin" : "minMax");
    w.WriteEndElement();
    Val(w, "c:delete", 0);
    Val(w, "c:axPos", "b");
    AxisLook(w, f, info.SeriesGridLines, info.SeriesAxisTitle, info.SeriesAxisTitleFont);
    Val(w, "c:crossAx", kValueAxis);
    Val(w, "c:crosses", "autoZero");
    if (f.LabelSkip > 1) Val(w, "c:tickLblSkip", std::min(f.LabelSkip, kMaxSkip));
    if (f.MarkSkip > 1) Val(w, "c:tickMarkSkip", std::min(f.MarkSkip, kMaxSkip));
    w.WriteEndElement();
}

// The second axis pair of groups on it: the value axis usually on the right, crossing its (often
// hidden) category axis at the end.
void SecondaryAxes(TXMLWriter& w, const ChartInfo& info) {
    // Only the first group on the second pair decides that pair's kind and positions.
    const ChartGroupInfo* first = nullptr;
    for (const ChartGroupInfo& g : info.Groups)
        if (g.Secondary && !first) first = &g;
    if (!first) return;
    // Horizontal bars put the second categories on the left and the second values on top. Other
    // charts put them at the bottom and on the right.
    const bool across = first->Kind == ChartGroupInfo::Bar && first->Horizontal;
    // A scatter group's second "category" axis carries values, so it is written as c:valAx.
    Axis(w, first->Kind != ChartGroupInfo::Scatter, kSecondaryCategoryAxis, kSecondaryValueAxis, across ? "l" : "b",
         info.SecondaryCategoryAxisTitle, info.SecondaryCategoryAxisTitleFont, info.SecondaryCategoryAxis,
         info.SecondaryCategoryGridLines, info.SecondaryCategoryFormat, info.SecondaryValueFormat);
    Axis(w, false, kSecondaryValueAxis, kSecondaryCategoryAxis, across ? "t" : "r", info.SecondaryValueAxisTitle,
         info.SecondaryValueAxisTitleFont, info.SecondaryValueAxis, info.SecondaryValueGridLines,
         info.SecondaryValueFormat, info.SecondaryCategoryFormat);
}

void Axes(TXMLWriter& w, const ChartInfo& info) {
    // Expects at least one group. Pie and of-pie charts have no axes.
    const ChartGroupInfo& first = info.Groups.front();
    if (first.Kind == ChartGroupInfo::Pie || first.Kind == ChartGroupInfo::OfPie) return;
    const bool across = first.Kind == ChartGroupInfo::Bar && first.Horizontal;
    // A scatter chart has values on both axes; bars across put the categories on the left.
    const bool values = first.Kind == ChartGroupInfo::Scatter || first.Kind == ChartGroupInfo::Bubble;
    // A radar's spokes without their labels.
    ChartAxisFormat spokes = info.CategoryFormat;
    // A radar chart whose axis labels are off writes its category labels as "none". A copy of the
    // format is used, so the chart's own format is left unchanged.
    if (first.Kind == ChartGroupInfo::Radar && !first.RadarAxisLabels) spokes.Labels = ChartAxisFormat::LabelNone;
    // Horizontal bars swap the positions: categories on the left and values at the bottom.
    Axis(w, !values, kCategoryAxis, kValueAxis, across ? "l" : "b", info.CategoryAxisTitle, info.CategoryAxisTitleFont,
         info.CategoryAxis, info.CategoryGridLines, spokes, info.ValueFormat);
    Axis(w, false, kValueAxis, kCategoryAxis, across ? "b" : "l", info.ValueAxisTitle, info.ValueAxisTitleFont,
         info.ValueAxis, info.ValueGridLines, info.ValueFormat, info.CategoryFormat);
    if (HasSeriesAxis(info)) SeriesAxis(w, info);
    SecondaryAxes(w, info);
}

// c:view3D: elevation, height, turn, depth, right-angle axes, perspective.
void View3D(TXMLWriter& w, const ChartInfo& info) {
    const ChartInfo::View3DInfo& v = info.View3D;
    w.WriteStartElement("c:view3D");
    const bool pie = info.Groups.front().Kind == ChartGroupInfo::Pie;
    // The elevation is clamped to 0..90 for pies and to -90..90 for other charts. A pie with -20
    // is written as 0.
    Val(w, "c:rotX", std::clamp(v.RotX, pie ? 0 : -90, 90));
    // Height is written only when the view does not scale itself, clamped to 5..500.
    if (!v.AutoScale) Val(w, "c:hPercent", std::clamp(v.HeightPercent, 5, 500));
    // A 3-D pie turns its first slice by the view's turn.
    const int turn = pie && info.Groups.front().FirstSliceAngle != 0 ? info.Groups.front().FirstSliceAngle : v.RotY;
    // The turn is clamped to 0..360, and the depth below to 20..2000.
    Val(w, "c:rotY", std::clamp(turn, 0, 360));
    Val(w, "c:depthPercent", std::clamp(v.DepthPercent, 20, 2000));
    Val(w, "c:rAngAx", v.RightAngleAxes ? 1 : 0);
    // Written as twice the angle, as spreadsheet programs read it.
    Val(w, "c:perspective", 2 * std::clamp(v.Perspective, 0, 100));
    w.WriteEndElement();
}

// The inner plot area placed by hand, as fractions of the chart.
void PlotLayout(TXMLWriter& w, const ChartInfo& info) {
    w.WriteStartElement("c:layout");
    // A manual layout is written only when all four values are set. Any NaN leaves an empty
    // c:layout, so readers place the plot area themselves.
    if (!std::isnan(info.PlotX) && !std::isnan(info.PlotY) && !std::isnan(info.PlotW) && !std::isnan(info.PlotH)) {
        w.WriteStartElement("c:manualLayout");
        Val(w, "c:layoutTarget", "inner");
        Val(w, "c:xMode", "edge");
        Val(w, "c:yMode", "edge");
        Real(w, "c:x", info.PlotX);
        Real(w, "c:y", info.PlotY);
        Real(w, "c:w", info.PlotW);
        Real(w, "c:h", info.PlotH);
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

void WriteChartPart(WriteContext& c, const std::string& part, const ChartInfo& info) {
    // Registers the part's content type before opening it, so every chart part written has its
    // override.
    c.Package.AddOverride(part, kCtChart);
    auto xml = c.OpenPart(part);
    TXMLWriter& w = xml->Writer();
    w.WriteStartDocument();
    w.WriteStartElement("c", "chartSpace", kNsChart);
    w.WriteRawAttribute("xmlns:a", kNsDrawingMain);
    w.WriteRawAttribute("xmlns:r", kNsRel);
    Val(w, "c:roundedCorners", 0);
    w.WriteStartElement("c:chart");
    // An automatic title is written only when it has a fill or border to carry. Otherwise it stays
    // implicit.
    const bool boxed = Shown(info.TitleFill) || Shown(info.TitleBorder);
    if (!info.Title.empty() || !info.TitleRef.empty() || (info.AutoTitle && boxed))
        Title(w, info.Title, info.TitleRef, info.TitleFont, &info.TitleFill, &info.TitleBorder);
    // A title linked without text is the one the program makes itself (a lone series' name).
    Val(w, "c:autoTitleDeleted", info.Title.empty() && info.TitleRef.empty() && !info.AutoTitle ? 1 : 0);
    if (info.View3D.On) View3D(w, info);
    w.WriteStartElement("c:plotArea");
    PlotLayout(w, info);
    // Groups are written in their stored order, all inside the one plot area. The axes must follow
    // all groups.
    for (const ChartGroupInfo& g : info.Groups) Group(w, info, g);
    Axes(w, info);
    ShapeProps(w, &info.PlotAreaFill, &info.PlotAreaBorder);
    w.WriteEndElement();
    if (info.Legend) {
        w.WriteStartElement("c:legend");
        const char p = info.LegendPosition;
        // 'b', 't' and 'l' keep their side, 'c' is written as "tr", and any other value, including
        // 'r', writes "r".
        Val(w, "c:legendPos", p == 'b' ? "b" : p == 't' ? "t" : p == 'l' ? "l" : p == 'c' ? "tr" : "r");
        Val(w, "c:overlay", 0);
        ShapeProps(w, &info.LegendFill, &info.LegendBorder);
        TextProps(w, info.LegendFont);
        w.WriteEndElement();
    }
    // Only visible cells are plotted, and blank cells leave gaps.
    Val(w, "c:plotVisOnly", 1);
    Val(w, "c:dispBlanksAs", "gap");
    w.WriteEndElement();
    // The chart area's box and the chart-wide text look belong to c:chartSpace, after c:chart.
    ShapeProps(w, &info.ChartAreaFill, &info.ChartAreaBorder);
    TextProps(w, info.TextFont);
    w.WriteEndDocument();
    xml->Close();
}

// The next chart part; its relationship from the drawing goes into rels.
std::string AddChartPart(WriteContext& c, const ChartInfo& info, TXLSXRelations& rels) {
    // Increments the context's counter before naming the part, so each call within a context gets
    // a new number and part names never repeat.
    const std::string name = "chart" + std::to_string(++c.Charts) + ".xml";
    WriteChartPart(c, "/xl/charts/" + name, info);
    // Returns the relationship id in rels, the relationships of the drawing that will hold the
    // frame.
    return rels.AddOrGet(RelType("chart"), "../charts/" + name);
}

void GraphicFrame(TXMLWriter& w, int id, const std::string& relId, long long x, long long y, long long cx,
                  long long cy) {
    w.WriteStartElement("xdr:graphicFrame");
    w.WriteRawAttribute("macro", "");
    w.WriteStartElement("xdr:nvGraphicFramePr");
    w.WriteStartElement("xdr:cNvPr");
    // The drawing-object id is one more than the frame number. Frame 1 gets cNvPr id 2 and the
    // name "Chart 1".
    w.WriteAttribute("id", id + 1);
    w.WriteAttributeString("name", "Chart " + std::to_string(id));
    w.WriteEndElement();
    w.WriteStartElement("xdr:cNvGraphicFramePr");
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("xdr:xfrm");
    w.WriteStartElement("a:off");
    w.WriteAttribute("x", x);
    w.WriteAttribute("y", y);
    w.WriteEndElement();
    w.WriteStartElement("a:ext");
    w.WriteAttribute("cx", cx);
    w.WriteAttribute("cy", cy);
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("a:graphic");
    w.WriteStartElement("a:graphicData");
    // The graphic's data type is the chart namespace, and c:chart points to the chart part through
    // relId.
    w.WriteRawAttribute("uri", kNsChart);
    w.WriteStartElement("c", "chart", kNsChart);
    w.WriteAttributeString("r:id", relId);
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteEndElement();
}

// One anchor corner: a zero-based column and row, each with an offset into that cell.
void Marker(TXMLWriter& w, const char* name, int col, long long dx, int row, long long dy) {
    w.WriteStartElement(name);
    w.WriteElementString("xdr:col", std::to_string(col));
    w.WriteElementString("xdr:colOff", std::to_string(dx));
    w.WriteElementString("xdr:row", std::to_string(row));
    w.WriteElementString("xdr:rowOff", std::to_string(dy));
    w.WriteEndElement();
}

} // namespace

bool HasChartFrames(const IXLSWorksheet& sheet) {
    const TMsoDrawing* d = sheet.GetDrawing();
    if (!d) return false;
    // Answers the same question as EmbeddedCharts without reading any chart's info.
    for (const auto& shape : d->Shapes().All())
        if (XlsxWritesChart(*shape)) return true;
    return false;
}

std::vector<ChartFrame> WriteSheetCharts(WriteContext& c, const IXLSWorksheet& sheet, const SheetGrid& grid,
                                         TXLSXRelations& rels) {
    std::vector<ChartFrame> out;
    // Writes each chart part now, in drawing order, so the frames' relationship ids exist before
    // WriteChartFrames writes the drawing.
    for (const auto& [shape, info] : EmbeddedCharts(sheet)) {
        const XLSShapeAnchor& a = *shape->GetAnchor();
        ChartFrame f;
        f.Placement = a.Placement;
        f.Col1 = a.Col1;
        f.Row1 = a.Row1;
        f.Col2 = a.Col2;
        f.Row2 = a.Row2;
        f.Dx1 = a.Dx1Emu;
        f.Dy1 = a.Dy1Emu;
        f.Dx2 = a.Dx2Emu;
        f.Dy2 = a.Dy2Emu;
        // The frame's position and size come from the anchor's corners through the sheet's grid. A
        // negative span gives a Cx or Cy of zero or less, which WriteChartFrames replaces.
        f.X = grid.X(a.Col1, a.Dx1Emu);
        f.Y = grid.Y(a.Row1, a.Dy1Emu);
        f.Cx = grid.X(a.Col2, a.Dx2Emu) - f.X;
        f.Cy = grid.Y(a.Row2, a.Dy2Emu) - f.Y;
        f.RelId = AddChartPart(c, info, rels);
        out.push_back(std::move(f));
    }
    return out;
}

void WriteChartFrames(TXMLWriter& w, const std::vector<ChartFrame>& frames, int firstId) {
    int id = firstId;
    for (const ChartFrame& f : frames) {
        w.WriteStartElement("xdr:twoCellAnchor");
        // editAs is written only when the placement differs from move-and-size, the attribute's
        // default.
        if (f.Placement != XLSPlacement::MoveAndSize) w.WriteRawAttribute("editAs", EditAs(f.Placement));
        Marker(w, "xdr:from", f.Col1, f.Dx1, f.Row1, f.Dy1);
        Marker(w, "xdr:to", f.Col2, f.Dx2, f.Row2, f.Dy2);
        // An empty box (in hidden lines, say) is given a plain cell's size.
        constexpr long long kPixel = SheetGrid::kEmuPerPixel;
        // Frames are numbered upward from firstId, so the caller must pick a firstId that does not
        // clash with the drawing's other ids. A box with no width or height is given 64 by 20
        // pixels.
        GraphicFrame(w, id++, f.RelId, f.X, f.Y, f.Cx > 0 ? f.Cx : 64 * kPixel, f.Cy > 0 ? f.Cy : 20 * kPixel);
        w.WriteStartElement("xdr:clientData");
        w.WriteEndElement();
        w.WriteEndElement();
    }
}

void WriteChartSheetPart(WriteContext& c, int index) {
    // Expects the sheet at index to have passed XlsxWritesChartSheet, so GetChart is non-null and
    // GetInfo fills info.
    IXLSWorksheet& sheet = *c.Book.GetWorksheets().RawItem(index);
    ChartInfo info;
    sheet.GetChart()->GetInfo(info);
    // The chart sheet and its drawing are both numbered by the sheet's index, so different sheets
    // never share part names.
    const std::string file = "sheet" + std::to_string(index) + ".xml";
    const std::string drawing = "drawing" + std::to_string(index) + ".xml";

    TXLSXRelations drawingRels;
    // The chart part is written first, because the drawing needs its relationship id.
    const std::string chartRel = AddChartPart(c, info, drawingRels);
    c.Package.AddOverride("/xl/drawings/" + drawing, kCtDrawing);
    {
        auto xml = c.OpenPart("/xl/drawings/" + drawing);
        TXMLWriter& w = xml->Writer();
        w.WriteStartDocument();
        w.WriteStartElement("xdr", "wsDr", kNsDrawing);
        w.WriteRawAttribute("xmlns:a", kNsDrawingMain);
        w.WriteRawAttribute("xmlns:r", kNsRel);
        // The chart sits at the sheet's origin with a fixed size, since a chart sheet has no cells
        // to anchor it to.
        w.WriteStartElement("xdr:absoluteAnchor");
        w.WriteStartElement("xdr:pos");
        w.WriteRawAttribute("x", "0");
        w.WriteRawAttribute("y", "0");
        w.WriteEndElement();
        w.WriteStartElement("xdr:ext");
        w.WriteAttribute("cx", kSheetChartCx);
        w.WriteAttribute("cy", kSheetChartCy);
        w.WriteEndElement();
        GraphicFrame(w, 1, chartRel, 0, 0, kSheetChartCx, kSheetChartCy);
        w.WriteStartElement("xdr:clientData");
        w.WriteEndElement();
        w.WriteEndElement();
        w.WriteEndDocument();
        xml->Close();
    }
    // The drawing's relationships are written after the drawing itself, and hold only the chart.
    c.WriteRelsPart("/xl/drawings/_rels/" + drawing + ".rels", drawingRels);

    TXLSXRelations sheetRels;
    const std::string drawingRel = sheetRels.AddOrGet(RelType("drawing"), "../drawings/" + drawing);
    const std::string part = "/xl/chartsheets/" + file;
    c.Package.AddOverride(part, kCtChartSheet);
    auto xml = c.OpenPart(part);
    TXMLWriter& w = xml->Writer();
    w.WriteStartDocument();
    w.WriteStartElement({}, "chartsheet", kNsMain);
    w.WriteRawAttribute("xmlns:r", kNsRel);
    // The sheet is written as selected when it is the active sheet or is itself selected.
    const bool active = c.Book.GetWorksheets().GetActiveIndex() == index;
    WriteChartSheetHead(w, sheet, active || sheet.GetSelected());
    WriteChartSheetPage(w, sheet);
    // The drawing element comes after the sheet head and page settings.
    w.WriteStartElement("drawing");
    w.WriteAttributeString("r:id", drawingRel);
    w.WriteEndElement();
    w.WriteEndDocument();
    xml->Close();
    // The chart sheet's own relationships hold only its drawing.
    c.WriteRelsPart("/xl/chartsheets/_rels/" + file + ".rels", sheetRels);
}

} // namespace xlsxout
} // namespace qm::xls
