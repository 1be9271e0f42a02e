#include "spreadsheet/formats/biff/XLSChartRead.h"

#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/biff/XLSChartBiff5.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStyles.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace qm::xls {

namespace {

enum : uint16_t {
    rSeries = 0x1003,
    rDataFormat = 0x1006,
    rLineFormat = 0x1007,
    rAttachedLabel = 0x100C,
    rChartLine = 0x101C,
    rAxis = 0x101D,
    rAxisLineFormat = 0x1021,
    rSeriesText = 0x100D,
    rChartFormat = 0x1014,
    rLegend = 0x1015,
    rBar = 0x1017,
    rLine = 0x1018,
    rPie = 0x1019,
    rArea = 0x101A,
    rScatter = 0x101B,
    rText = 0x1025,
    rObjectLink = 0x1027,
    rBegin = 0x1033,
    rEnd = 0x1034,
    rChart3D = 0x103A,
    rRadar = 0x103E,
    rSurface = 0x103F,
    rRadarArea = 0x1040,
    rAxisParent = 0x1041,
    rSerToCrt = 0x1045,
    rSerParent = 0x104A,
    rSerAuxTrend = 0x104B,
    rAI = 0x1051,
    rSerAuxErrBar = 0x105B,
    rSerFmt = 0x105D,
    rBopPop = 0x1061,
    rDropBar = 0x103D,
    rSIIndex = 0x1065,
    rCellNumber = 0x0203,
    rCellLabel = 0x0204,
    rChart = 0x1002,
    rMarkerFormat = 0x1009,
    rAreaFormat = 0x100A,
    rTick = 0x101E,
    rValueRange = 0x101F,
    rCatSerRange = 0x1020,
    rDefaultText = 0x1024,
    rFontX = 0x1026,
    rFrame = 0x1032,
    rPlotArea = 0x1035,
    rShtProps = 0x1044,
    rIFmt = 0x104E,
    rGelFrame = 0x1066,
    rCrtLayout12A = 0x08A7,
};

struct Body {
    const uint8_t* P = nullptr;
    uint32_t N = 0;
    bool Has(uint32_t n) const { return N >= n; }
    uint16_t U16(uint32_t at) const { return static_cast<uint16_t>(P[at] | (P[at + 1] << 8)); }
};

Body BodyOf(const TXLSCustomChart::Item& it) {
    if (!it.Data) return {};
    return {it.Data->GetBuff(), it.Data->GetDataLength()};
}

// SERIESTEXT: id, 8-bit count, flags, characters (8-bit Latin-1 or UTF-16).
std::string SeriesText(const Body& b) {
    if (!b.Has(4)) return {};
    const uint32_t count = b.P[2];
    const bool wide = b.P[3] & 1;
    std::u16string s;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = 4 + (wide ? 2 * i : i);
        if (at + (wide ? 2 : 1) > b.N) break;
        s.push_back(wide ? static_cast<char16_t>(b.U16(at)) : static_cast<char16_t>(b.P[at]));
    }
    return qm::Utf16ToUtf8(s);
}

struct TextBlock {
    int Link = 0; // OBJECTLINK: 1 chart title, 2 value axis, 3 category axis, 4 data labels
    int LinkSeries = -1, LinkPoint = -1;
    std::string Text, Ref;
    uint16_t Parent = 0;  // the record whose block holds the TEXT (a legend's, or the chart's)
    int DefaultText = -1; // the DEFAULTTEXT id before it: the chart's default text
    int Font = -1;        // FONTX
    uint32_t Color = kChartAuto;
    int NumberFormat = -1; // of its values, when not the cells'
    ChartFill FrameFill;   // its box
    ChartLine FrameBorder;
};

struct SeriesBlock {
    ChartSeriesInfo Info;
    int Group = 0;
    bool Usable = true;
    bool LiteralValues = false, LiteralCategories = false; // kept in the chart's cache
};

// A cached point: its text, and whether it is a number.
struct CachedPoint {
    std::string Text;
    bool Number = false;
};

std::string NumberText(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

uint32_t Rgb(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

void LoseFormat(ChartInfo& info, const char* what) {
    if (std::find(info.LostFormats.begin(), info.LostFormats.end(), what) == info.LostFormats.end())
        info.LostFormats.emplace_back(what);
}

// LINEFORMAT: rgb, lns, we, flags (fAuto, fAxisOn, fAutoCo).
ChartLine LineOf(const Body& b, bool axis, ChartInfo& info) {
    ChartLine l;
    if (!b.Has(10)) return l;
    const uint16_t flags = b.U16(8);
    l.Auto = flags & 1;
    l.Color = (flags & 8) ? kChartAuto : Rgb(b.P);
    switch (b.U16(4)) {
    case 1: l.Style = ChartLine::Dash; break;
    case 2: l.Style = ChartLine::Dot; break;
    case 3: l.Style = ChartLine::DashDot; break;
    case 4: l.Style = ChartLine::DashDotDot; break;
    case 5: l.Style = ChartLine::None; break;
    default:
        // The gray patterns: a solid line of their colour.
        l.Style = ChartLine::Solid;
        if (!l.Auto && b.U16(4) >= 6 && b.U16(4) <= 8) LoseFormat(info, "图案线条");
        break;
    }
    const int16_t we = static_cast<int16_t>(b.U16(6));
    l.Weight = std::clamp<int>(we, -1, 2);
    // An axis line may be switched off on its own.
    if (axis && !(flags & 4) && !l.Auto) l.Style = ChartLine::None;
    return l;
}

double Double(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A cached text cell's string: 16-bit count, flags, characters.
std::string LabelText(const Body& b) {
    if (!b.Has(9)) return {};
    const uint32_t count = b.U16(6);
    const bool wide = b.P[8] & 1;
    std::u16string s;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = 9 + (wide ? 2 * i : i);
        if (at + (wide ? 2 : 1) > b.N) break;
        s.push_back(wide ? static_cast<char16_t>(b.U16(at)) : static_cast<char16_t>(b.P[at]));
    }
    return qm::Utf16ToUtf8(s);
}

class Reader {
public:
    explicit Reader(const TXLSCustomChart& chart) : FChart(chart) {}

    bool Run(ChartInfo& info) {
        if (FChart.BiffVersion < 0x0600) return false;
        std::vector<uint16_t> stack; // the record each open BEGIN belongs to
        std::vector<int> frames;     // per open BEGIN: 1 the chart area's frame, 2 the plot area's, 0 other
        uint16_t last = 0;
        std::vector<TextBlock> texts;         // open TEXT blocks
        bool chartOpen = false;               // inside the chart's own BEGIN..END
        std::map<int, ChartGroupInfo> groups; // by drawing order
        int axis = 0, currentGroup = -1;
        int axisType = -1, axisLine = -1; // the axis being read; the AXISLINE whose line comes next
        std::vector<SeriesBlock> series;
        int cacheKind = 0;
        std::map<std::pair<int, int>, std::map<int, CachedPoint>> cache; // (kind, series) -> points
        int dataFormat = 0;   // the open DATAFORMAT: 1 a whole series, 2 one point, 0 a group's default
        int defaultText = -1; // a DEFAULTTEXT waiting for its TEXT
        uint32_t textColor = kChartAuto;
        int frameKind = 0;
        const auto axisFormat = [&]() -> ChartAxisFormat* {
            if (axisType == 0) return &info.CategoryFormat;
            if (axisType == 1) return &info.ValueFormat;
            return nullptr;
        };
        for (const TXLSCustomChart::Item& it : FChart.Items) {
            const Body b = BodyOf(it);
            const uint16_t top = stack.empty() ? 0 : stack.back();
            const int frame = frames.empty() ? 0 : frames.back();
            SeriesBlock* current = series.empty() ? nullptr : &series.back();
            switch (it.Id) {
            case rBegin:
                if (last == rText) {
                    texts.emplace_back();
                    texts.back().Parent = top;
                    texts.back().DefaultText = defaultText;
                    texts.back().Color = textColor;
                    defaultText = -1;
                }
                stack.push_back(last);
                frames.push_back(last == rFrame ? frameKind : 0);
                if (last == rChart) chartOpen = true;
                continue;
            case rEnd:
                if (stack.empty()) return false;
                if (stack.back() == rText && !texts.empty()) {
                    if (!TakeText(texts.back(), info, series)) return false;
                    texts.pop_back();
                }
                if (stack.back() == rDataFormat) dataFormat = 0;
                stack.pop_back();
                frames.pop_back();
                last = 0;
                continue;
            case 0x003C: continue;
            case rSeries: series.emplace_back(); break;
            case rDataFormat:
                // The format of the whole series (not of one point) says whether its line shows.
                WholeSeriesFormat = top == rSeries && b.Has(2) && b.U16(0) == 0xFFFF;
                dataFormat = top != rSeries || !b.Has(2) ? 0 : WholeSeriesFormat ? 1 : 2;
                if (dataFormat == 2 && current) {
                    if (current->Info.PointFormats.size() >= 32000) return false;
                    current->Info.PointFormats.push_back({b.U16(0), {}, {}});
                }
                break;
            case rLineFormat:
                if (top == rDataFormat && dataFormat == 1 && current && b.Has(6)) {
                    current->Info.NoLine = b.U16(4) == 5;
                    current->Info.Border = LineOf(b, false, info);
                } else if (top == rDataFormat && dataFormat == 2 && current && !current->Info.PointFormats.empty()) {
                    current->Info.PointFormats.back().Border = LineOf(b, false, info);
                } else if (top == rAxis && axisLine >= 0 && b.Has(6)) {
                    // An axis' grid lines show unless their line is "none".
                    ChartAxisFormat* f = axisFormat();
                    const ChartLine line = LineOf(b, axisLine == 0, info);
                    if (axisLine == 1 && axisType >= 0)
                        (axisType == 0 ? info.CategoryGridLines : info.ValueGridLines) = b.U16(4) != 5;
                    if (f && axisLine == 0) f->Line = line;
                    if (f && axisLine == 1) f->GridLines = line;
                    if (f && axisLine == 2) f->MinorGridLines = b.U16(4) != 5;
                    if (axisLine == 3 && !line.Auto) Lose(info, "三维格式"); // walls and floor
                } else if (top == rFrame && frame == 1) {
                    info.ChartAreaBorder = LineOf(b, false, info);
                } else if (top == rFrame && frame == 2) {
                    info.PlotAreaBorder = LineOf(b, false, info);
                } else if (top == rFrame && frame == 3) {
                    info.LegendBorder = LineOf(b, false, info);
                } else if (top == rFrame && frame == 4 && !texts.empty()) {
                    texts.back().FrameBorder = LineOf(b, false, info);
                }
                axisLine = -1;
                break;
            case rAreaFormat:
                if (top == rDataFormat && dataFormat == 1 && current) current->Info.Fill = FillOf(b, info);
                else if (top == rDataFormat && dataFormat == 2 && current && !current->Info.PointFormats.empty())
                    current->Info.PointFormats.back().Fill = FillOf(b, info);
                else if (top == rFrame && frame == 1) info.ChartAreaFill = FillOf(b, info);
                else if (top == rFrame && frame == 2) info.PlotAreaFill = FillOf(b, info);
                else if (top == rFrame && frame == 3) info.LegendFill = FillOf(b, info);
                else if (top == rFrame && frame == 4 && !texts.empty()) texts.back().FrameFill = FillOf(b, info);
                else if (top == rAxis && !FillOf(b, info).Auto) Lose(info, "三维格式"); // walls and floor
                break;
            case rGelFrame:
                if (top == rDataFormat || (top == rFrame && frame != 0)) FillKind(b, info);
                break;
            case rMarkerFormat:
                if (top == rDataFormat && dataFormat == 1 && current && b.Has(20)) {
                    ChartSeriesInfo& s = current->Info;
                    if (b.U16(10) & 1) break; // automatic
                    s.Marker = std::min<int>(b.U16(8), 9);
                    const uint16_t flags = b.U16(10);
                    s.MarkerNoFill = flags & 0x10;
                    s.MarkerNoLine = flags & 0x20;
                    // Black under the index of the chart's own colour: the colour the program chooses.
                    const bool ownLine = b.U16(12) == 0x4D && Rgb(b.P) == 0;
                    const bool ownFill = b.U16(14) == 0x4E && Rgb(b.P + 4) == 0;
                    if (!s.MarkerNoFill && !ownFill) s.MarkerFill = Rgb(b.P + 4);
                    if (!s.MarkerNoLine && !ownLine) s.MarkerLine = Rgb(b.P);
                    const uint32_t twips = static_cast<uint32_t>(b.U16(16)) | (static_cast<uint32_t>(b.U16(18)) << 16);
                    s.MarkerSize = std::clamp<int>(static_cast<int>(std::min<uint32_t>(twips, 2000) / 20), 2, 72);
                } else if (top == rDataFormat && dataFormat == 2 && b.Has(12) && !(b.U16(10) & 1)) {
                    Lose(info, "单个数据点的格式"); // a point's own marker
                }
                break;
            case rFrame:
                // 1 the chart area's, 2 the plot area's, 3 the legend's, 4 a text's.
                frameKind = last == rPlotArea ? 2 : top == rChart ? 1 : top == rLegend ? 3 : top == rText ? 4 : 0;
                if (b.Has(2) && b.U16(0) == 4) Lose(info, "阴影");
                break;
            case rAxis:
                // Only the primary axes: a secondary axis is refused with its chart group.
                axisType = -1;
                if (top == rAxisParent && axis == 0 && b.Has(2) && b.U16(0) <= 1) {
                    axisType = b.U16(0);
                    (axisType == 0 ? info.CategoryAxis : info.ValueAxis) = true;
                }
                break;
            case rAxisLineFormat: axisLine = top == rAxis && b.Has(2) ? b.U16(0) : -1; break;
            case rValueRange:
                if (top == rAxis && b.Has(42))
                    if (ChartAxisFormat* f = axisFormat()) ReadValueRange(b, *f, info);
                break;
            case rCatSerRange:
                if (top == rAxis && axisType == 0 && b.Has(8)) {
                    const uint16_t flags = b.U16(6);
                    info.CategoryFormat.Reversed = flags & 4;
                    info.CategoryFormat.Between = flags & 1;
                    info.CategoryFormat.LabelSkip = std::clamp<int>(b.U16(2), 1, 31999);
                    info.CategoryFormat.MarkSkip = std::clamp<int>(b.U16(4), 1, 31999);
                    if (flags & 2) Lose(info, "坐标轴交叉位置");
                    else if (b.U16(0) > 1) info.CategoryFormat.CrossesAt = b.U16(0);
                }
                break;
            case rTick:
                if (top == rAxis && b.Has(30))
                    if (ChartAxisFormat* f = axisFormat()) {
                        f->MajorTick = TickOf(b.P[0]);
                        f->MinorTick = TickOf(b.P[1]);
                        f->Labels = b.P[2] == 0   ? ChartAxisFormat::LabelNone
                                    : b.P[2] == 1 ? ChartAxisFormat::LabelLow
                                    : b.P[2] == 2 ? ChartAxisFormat::LabelHigh
                                                  : ChartAxisFormat::LabelNextTo;
                        const uint16_t flags = b.U16(24);
                        AxisLabelColor = (flags & 1) ? kChartAuto : Rgb(b.P + 4);
                        if (!(flags & 0x20) && (b.U16(28) != 0 || ((flags >> 2) & 7) != 0)) Lose(info, "文字方向");
                        f->Font = FontOf(AxisFont, AxisLabelColor);
                    }
                break;
            case rFontX:
                if (!b.Has(2)) break;
                if (top == rText && !texts.empty()) texts.back().Font = b.U16(0);
                else if (top == rAxis)
                    if (ChartAxisFormat* f = axisFormat()) {
                        AxisFont = b.U16(0);
                        f->Font = FontOf(AxisFont, AxisLabelColor);
                    }
                break;
            case rIFmt:
                if (top == rAxis && b.Has(2))
                    if (ChartAxisFormat* f = axisFormat()) f->NumberFormat = FormatText(b.U16(0));
                break;
            case rDefaultText:
                if (b.Has(2)) defaultText = b.U16(0);
                break;
            case rText:
                // TEXT: the colour of its words unless automatic.
                textColor = b.Has(26) && !(b.U16(24) & 1) ? Rgb(b.P + 4) : kChartAuto;
                break;
            case rShtProps: break;
            case rCrtLayout12A: ReadPlotLayout(b, info); break;
            case rSerFmt:
                if (top == rDataFormat && dataFormat == 1 && current && b.Has(2)) {
                    current->Info.Smooth = b.U16(0) & 1;
                    if (b.U16(0) & 4) Lose(info, "阴影");
                }
                break;
            case rChartLine:
            case rDropBar: return false; // drop, high-low and series lines, up-down bars
            case rSIIndex:
                if (!stack.empty() || !b.Has(2)) return false;
                cacheKind = b.U16(0);
                break;
            case rCellNumber:
            case rCellLabel:
                // The cache: row = point, column = series, after an SIINDEX naming what it holds.
                if (stack.empty() && cacheKind > 0 && b.Has(it.Id == rCellNumber ? 14 : 6)) {
                    CachedPoint& point = cache[{cacheKind, b.U16(2)}][b.U16(0)];
                    point.Number = it.Id == rCellNumber;
                    point.Text = point.Number ? NumberText(Double(b.P + 6)) : LabelText(b);
                }
                break;
            case rAttachedLabel:
                if (top != rDataFormat || !current || !b.Has(2)) break;
                if (WholeSeriesFormat) current->Info.Labels = b.U16(0) & 0x77;
                else if ((b.U16(0) & 0x77) != current->Info.Labels)
                    return false; // a point labelled otherwise than its series
                break;
            case rAI:
                if (!b.Has(6)) return false;
                if (top == rSeries && current) {
                    if (!ReadSeriesSource(it, b, *current)) return false;
                } else if (top == rText && !texts.empty()) {
                    if (b.P[1] == 2) texts.back().Ref = RefText(it);
                    if (b.U16(2) & 1) texts.back().NumberFormat = b.U16(4);
                }
                break;
            case rSeriesText:
                if (top == rSeries && current && current->Info.Name.Ref.empty())
                    current->Info.Name.Text = SeriesText(b);
                else if (top == rText && !texts.empty()) texts.back().Text = SeriesText(b);
                break;
            case rObjectLink:
                if (top == rText && !texts.empty() && b.Has(2)) {
                    texts.back().Link = b.U16(0);
                    if (b.Has(6)) {
                        texts.back().LinkSeries = b.U16(2);
                        texts.back().LinkPoint = b.U16(4);
                    }
                }
                break;
            case rSerToCrt:
                if (top == rSeries && current && b.Has(2)) current->Group = b.U16(0);
                break;
            case rSerParent:
            case rSerAuxTrend:
            case rSerAuxErrBar: return false;
            case rAxisParent:
                if (!b.Has(2)) return false;
                axis = b.U16(0);
                break;
            case rChartFormat: {
                if (!b.Has(20)) return false;
                if (axis != 0) return false; // a secondary axis
                currentGroup = b.U16(18);
                ChartGroupInfo& g = groups[currentGroup];
                g.Varied = b.P[16] & 1;
                break;
            }
            case rBar:
            case rLine:
            case rPie:
            case rArea:
            case rScatter:
                if (top != rChartFormat || currentGroup < 0) break;
                if (!ReadType(it.Id, b, groups[currentGroup])) return false;
                Typed.insert(currentGroup);
                break;
            case rChart3D:
                if (top != rChartFormat || !b.Has(14)) return false;
                ReadView3D(b, info);
                break;
            case rRadar:
            case rSurface:
            case rRadarArea:
            case rBopPop: return false;
            case rLegend:
                if (top == rChartFormat && b.Has(17)) {
                    info.Legend = true;
                    switch (b.P[16]) {
                    case 0: info.LegendPosition = 'b'; break;
                    case 1: info.LegendPosition = 'c'; break;
                    case 2: info.LegendPosition = 't'; break;
                    case 4: info.LegendPosition = 'l'; break;
                    case 7: // placed by hand
                        info.LegendPosition = 'r';
                        Lose(info, "图例位置");
                        break;
                    default: info.LegendPosition = 'r'; break;
                    }
                }
                break;
            default: break;
            }
            if (it.Id == rAxis) {
                AxisFont = -1;
                AxisLabelColor = kChartAuto;
            }
            last = it.Id;
        }
        TakeLabelTexts(info, series);
        if (!chartOpen || !stack.empty() || groups.empty() || series.empty()) return false;
        // Every group has its type, and the groups share one plot only where they can share axes.
        std::map<int, int> position;
        for (auto& [order, g] : groups) {
            if (!Typed.count(order)) return false;
            position[order] = static_cast<int>(info.Groups.size());
            info.Groups.push_back(g);
        }
        if (info.Groups.size() > 1)
            for (const ChartGroupInfo& g : info.Groups)
                if (g.Kind == ChartGroupInfo::Pie || g.Kind == ChartGroupInfo::Scatter || g.Horizontal) return false;
        if (info.View3D.On) {
            const ChartGroupInfo& g = info.Groups.front();
            if (info.Groups.size() > 1 || g.Kind == ChartGroupInfo::Scatter || g.HoleSize > 0) return false;
            // Side by side only means something for bars that are not stacked.
            info.View3D.Clustered = info.View3D.Clustered && g.Kind == ChartGroupInfo::Bar && !g.Stacked;
        }
        for (size_t k = 0; k < series.size(); ++k) {
            SeriesBlock& s = series[k];
            if (s.LiteralValues && !TakePoints(cache[{1, static_cast<int>(k)}], s.Info.Values, true)) return false;
            if (s.LiteralCategories && !TakePoints(cache[{2, static_cast<int>(k)}], s.Info.Categories, false))
                return false;
            if (!s.Usable || (s.Info.Values.Ref.empty() && s.Info.Values.Points.empty())) return false;
            auto at = position.find(s.Group);
            if (at == position.end()) return false;
            info.Groups[static_cast<size_t>(at->second)].Series.push_back(static_cast<int>(info.Series.size()));
            info.Series.push_back(std::move(s.Info));
        }
        for (const ChartGroupInfo& g : info.Groups)
            if (g.Series.empty()) return false;
        return true;
    }

private:
    // The reference of an AI record as A1 text without "="; empty when it has none or names
    // nothing a reader could follow (an error, another workbook).
    std::string RefText(const TXLSCustomChart::Item& it) const {
        if (!it.Formula || !FChart.Calculator) return {};
        std::string text = qm::Utf16ToUtf8(FChart.Calculator->GetExpressionText(*it.Formula, 0, 0));
        if (!text.empty() && text[0] == '=') text.erase(0, 1);
        // Only cells of this workbook's sheets: not a name, not an error, not another workbook.
        if (text.empty() || text[0] == '#' || text.find('!') == std::string::npos ||
            text.find('[') != std::string::npos || text.find("#REF!") != std::string::npos)
            return {};
        return Absolute(text);
    }

    // A series formula has no cell of its own: its relative references are taken from A1, and
    // written absolute, as readers expect them.
    static std::string Absolute(const std::string& text) {
        std::string out;
        bool afterSheet = false, quoted = false;
        for (size_t i = 0; i < text.size();) {
            const char ch = text[i];
            if (ch == '\'') quoted = !quoted;
            if (quoted || !afterSheet) {
                if (!quoted && ch == '!') afterSheet = true;
                out += ch;
                ++i;
                continue;
            }
            if (ch == ',' || ch == '(' || ch == ')') afterSheet = false;
            size_t j = i + (ch == '$');
            size_t letters = j;
            while (letters < text.size() && std::isalpha(static_cast<unsigned char>(text[letters]))) ++letters;
            if (letters > j && letters - j <= 3) {
                size_t digits = letters + (letters < text.size() && text[letters] == '$');
                const size_t from = digits;
                while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
                if (digits > from) {
                    out += '$' + text.substr(j, letters - j) + '$' + text.substr(from, digits - from);
                    i = digits;
                    continue;
                }
            }
            out += ch;
            ++i;
        }
        return out;
    }

    bool ReadSeriesSource(const TXLSCustomChart::Item& it, const Body& b, SeriesBlock& s) const {
        const uint8_t id = b.P[0], kind = b.P[1];
        ChartSource* target = id == 0   ? &s.Info.Name
                              : id == 1 ? &s.Info.Values
                              : id == 2 ? &s.Info.Categories
                                        : nullptr;
        if (!target) {
            // Bubble sizes: a bubble chart is refused by its type.
            return true;
        }
        if (kind == 2) {
            target->Ref = RefText(it);
            // A name that points nowhere (as some writers put an error there) is no name.
            if (target->Ref.empty() && id != 0) s.Usable = false;
        } else if (kind == 1 && id == 1) {
            s.LiteralValues = true;
        } else if (kind == 1 && id == 2) {
            s.LiteralCategories = true;
        }
        return true;
    }

    // Literal points from the cache, in order, without gaps; values must be numbers.
    static bool TakePoints(const std::map<int, CachedPoint>& points, ChartSource& out, bool numbers) {
        if (points.empty() || points.size() > 32000) return false;
        int next = 0;
        for (const auto& [row, p] : points) {
            if (row != next++ || (numbers && !p.Number)) return false;
            out.Points.push_back(p.Text);
        }
        out.Numbers = numbers;
        return true;
    }

    static bool ReadType(uint16_t id, const Body& b, ChartGroupInfo& g) {
        switch (id) {
        case rBar: {
            if (!b.Has(6)) return false;
            g.Kind = ChartGroupInfo::Bar;
            // The file keeps the overlap negated.
            g.Overlap = -static_cast<int16_t>(b.U16(0));
            g.GapWidth = b.U16(2);
            const uint16_t f = b.U16(4);
            g.Horizontal = f & 1;
            g.Stacked = f & 2;
            g.Percent = f & 4;
            return true;
        }
        case rLine:
        case rArea: {
            if (!b.Has(2)) return false;
            g.Kind = id == rLine ? ChartGroupInfo::Line : ChartGroupInfo::Area;
            g.Stacked = b.U16(0) & 1;
            g.Percent = b.U16(0) & 2;
            return true;
        }
        case rPie:
            if (!b.Has(4)) return false;
            g.Kind = ChartGroupInfo::Pie;
            g.FirstSliceAngle = b.U16(0) % 360;
            g.HoleSize = b.U16(2);
            return g.HoleSize <= 90;
        case rScatter:
            if (!b.Has(6)) return false;
            g.Kind = ChartGroupInfo::Scatter;
            return (b.U16(4) & 1) == 0; // bubbles
        default: return false;
        }
    }

    // False for a text the chart cannot carry: a data label of its own words.
    bool TakeText(const TextBlock& t, ChartInfo& info, const std::vector<SeriesBlock>& series) {
        // Only the chart's title keeps a box of its own.
        if (t.Link != 1 && (!t.FrameFill.Auto || !t.FrameBorder.Auto))
            Lose(info, t.Link == 2 || t.Link == 3 ? "标题的填充与边框"
                       : t.Link == 4              ? "数据标签的填充与边框"
                                                  : "文字的填充与边框");
        switch (t.Link) {
        case 1:
            info.Title = t.Text;
            info.TitleRef = t.Ref;
            info.AutoTitle = t.Text.empty() && t.Ref.empty();
            info.TitleFont = FontOf(t.Font, t.Color);
            info.TitleFill = t.FrameFill;
            info.TitleBorder = t.FrameBorder;
            break;
        case 2:
            info.ValueAxisTitle = t.Text;
            info.ValueAxisTitleFont = FontOf(t.Font, t.Color);
            break;
        case 3:
            info.CategoryAxisTitle = t.Text;
            info.CategoryAxisTitleFont = FontOf(t.Font, t.Color);
            break;
        case 4: {
            if (!t.Text.empty() || !t.Ref.empty()) return false;
            if (t.LinkSeries >= 0 && static_cast<size_t>(t.LinkSeries) < series.size()) LabelTexts.push_back(t);
            break;
        }
        default:
            if (t.Parent == rLegend) info.LegendFont = FontOf(t.Font, t.Color);
            else if (t.DefaultText == 2 || t.DefaultText == 3) info.TextFont = FontOf(t.Font, t.Color);
            break;
        }
        return true;
    }

    // The data labels' look of each series; a point's label looks as its series' or is lost.
    void TakeLabelTexts(ChartInfo& info, std::vector<SeriesBlock>& series) const {
        std::map<int, const TextBlock*> whole;
        for (const TextBlock& t : LabelTexts)
            if (t.LinkPoint == 0xFFFF) whole[t.LinkSeries] = &t;
        for (const auto& [index, t] : whole) {
            ChartSeriesInfo& s = series[static_cast<size_t>(index)].Info;
            if (t->NumberFormat >= 0) s.LabelNumberFormat = FormatText(t->NumberFormat);
            s.LabelFont = FontOf(t->Font, t->Color);
        }
        for (const TextBlock& t : LabelTexts) {
            if (t.LinkPoint == 0xFFFF) continue;
            const auto at = whole.find(t.LinkSeries);
            if (at == whole.end() || at->second->Font != t.Font || at->second->Color != t.Color ||
                at->second->NumberFormat != t.NumberFormat)
                Lose(info, "单个数据点的格式");
        }
    }

    static void Lose(ChartInfo& info, const char* what) { LoseFormat(info, what); }

    // AREAFORMAT: rgbFore, rgbBack, fls, flags (fAuto). Patterns keep their foreground colour.
    static ChartFill FillOf(const Body& b, ChartInfo& info) {
        ChartFill f;
        if (!b.Has(12) || (b.U16(10) & 1)) return f;
        f.Auto = false;
        const uint16_t fls = b.U16(8);
        if (fls == 0) {
            f.None = true;
        } else {
            f.Color = Rgb(b.P);
            if (fls != 1) Lose(info, "图案填充");
        }
        return f;
    }

    // GELFRAME: the fill type of its drawing properties (0x0180) says what AREAFORMAT only
    // approximates.
    static void FillKind(const Body& b, ChartInfo& info) {
        if (!b.Has(8)) return;
        const uint32_t count = b.U16(0) >> 4;
        for (uint32_t i = 0; i < count && b.Has(8 + 6 * (i + 1)); ++i) {
            const uint32_t at = 8 + 6 * i;
            if ((b.U16(at) & 0x3FFF) != 0x0180) continue;
            const uint32_t type = b.U16(at + 2) | (static_cast<uint32_t>(b.U16(at + 4)) << 16);
            if (type == 1) Lose(info, "图案填充");
            else if (type == 2 || type == 3) Lose(info, "图片填充");
            else if (type >= 4 && type <= 8) Lose(info, "渐变填充");
            return;
        }
    }

    static ChartAxisFormat::Tick TickOf(uint8_t v) {
        switch (v) {
        case 0: return ChartAxisFormat::TickNone;
        case 1: return ChartAxisFormat::TickInside;
        case 3: return ChartAxisFormat::TickCross;
        default: return ChartAxisFormat::TickOutside;
        }
    }

    // VALUERANGE: min, max, major, minor, cross, then the flags saying which the program chooses.
    static void ReadValueRange(const Body& b, ChartAxisFormat& f, ChartInfo& info) {
        const uint16_t flags = b.U16(40);
        const auto value = [&](int i, uint16_t autoBit) {
            const double v = Double(b.P + 8 * i);
            return (flags & autoBit) || !std::isfinite(v) ? kChartAutoValue : v;
        };
        f.Min = value(0, 0x01);
        f.Max = value(1, 0x02);
        f.MajorUnit = value(2, 0x04);
        f.MinorUnit = value(3, 0x08);
        if (!(f.MajorUnit > 0)) f.MajorUnit = kChartAutoValue;
        if (!(f.MinorUnit > 0)) f.MinorUnit = kChartAutoValue;
        f.CrossesAt = value(4, 0x10);
        f.Log = flags & 0x20;
        f.Reversed = flags & 0x40;
        if (flags & 0x80) {
            // The other axis crosses at the maximum: a value only where the maximum is fixed.
            if (!std::isnan(f.Max)) f.CrossesAt = f.Max;
            else Lose(info, "坐标轴交叉位置");
        }
    }

    // CHART3D: turn, elevation, distance, height, depth, gap, then fPerspective, fCluster, f3DScaling.
    static void ReadView3D(const Body& b, ChartInfo& info) {
        ChartInfo::View3DInfo& v = info.View3D;
        v.On = true;
        v.RotY = std::clamp<int>(static_cast<int16_t>(b.U16(0)), 0, 360);
        v.RotX = std::clamp<int>(static_cast<int16_t>(b.U16(2)), -90, 90);
        v.Perspective = std::clamp<int>(static_cast<int16_t>(b.U16(4)), 0, 100);
        v.HeightPercent = std::clamp<int>(b.U16(6), 5, 500);
        v.DepthPercent = std::clamp<int>(b.U16(8), 20, 2000);
        v.GapDepth = std::clamp<int>(b.U16(10), 0, 500);
        const uint16_t flags = b.U16(12);
        v.RightAngleAxes = !(flags & 1);
        v.Clustered = flags & 2;
        v.AutoScale = flags & 4;
    }

    // A file font by its FONTX number (the file has no font 4), in the colour of its text.
    ChartFont FontOf(int number, uint32_t color) const {
        ChartFont out;
        const int index = number >= 5 ? number - 1 : number == 4 ? -1 : number;
        if (index >= 0 && FChart.Fonts && static_cast<size_t>(index) < FChart.Fonts->size()) {
            const TXLSCustomChart::FileFont& f = (*FChart.Fonts)[static_cast<size_t>(index)];
            out.Name = f.Name;
            out.Size = f.Height / 20.0;
            out.Bold = f.Bold;
            out.Italic = f.Italic;
            out.Underline = f.Underline;
            out.Color = f.Color;
        }
        if (color != kChartAuto) out.Color = color;
        return out;
    }

    // A number format by the file's number; empty for "General" (the cells' format shows).
    std::string FormatText(int id) const {
        std::string text;
        if (FChart.NumFormats)
            if (auto at = FChart.NumFormats->find(id); at != FChart.NumFormats->end()) text = at->second;
        if (text.empty())
            if (const char* builtIn = TXLSNumFormatList::BuiltInText(id)) text = builtIn;
        return text == "General" ? std::string() : text;
    }

    // CRTLAYOUT12A: the inner plot area placed by hand, its corners as fractions of the chart.
    static void ReadPlotLayout(const Body& b, ChartInfo& info) {
        if (!b.Has(66)) return;
        const uint16_t xMode = b.U16(26), yMode = b.U16(28), wMode = b.U16(30), hMode = b.U16(32);
        if (xMode == 0 && yMode == 0 && wMode == 0 && hMode == 0) return; // automatic
        const double x = Double(b.P + 34), y = Double(b.P + 42), dx = Double(b.P + 50), dy = Double(b.P + 58);
        const double w = wMode == 2 ? dx - x : dx, h = hMode == 2 ? dy - y : dy;
        const auto fraction = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; };
        if (!(b.U16(16) & 1) || xMode != 2 || yMode != 2 || !fraction(x) || !fraction(y) || !fraction(w) ||
            !fraction(h) || w <= 0 || h <= 0 || x + w > 1.0001 || y + h > 1.0001) {
            Lose(info, "绘图区位置");
            return;
        }
        info.PlotX = x;
        info.PlotY = y;
        info.PlotW = w;
        info.PlotH = h;
    }

    const TXLSCustomChart& FChart;
    std::set<int> Typed;
    bool WholeSeriesFormat = false;
    std::vector<TextBlock> LabelTexts; // the data labels' TEXT blocks
    int AxisFont = -1;                 // the FONTX of the axis being read
    uint32_t AxisLabelColor = kChartAuto;
};

} // namespace

bool HasSeriesAxis(const ChartInfo& info) {
    if (!info.View3D.On || info.Groups.empty()) return false;
    const ChartGroupInfo& g = info.Groups.front();
    if (g.Kind == ChartGroupInfo::Line) return true;
    return (g.Kind == ChartGroupInfo::Area || (g.Kind == ChartGroupInfo::Bar && !info.View3D.Clustered)) &&
           !g.Stacked && !g.Percent;
}

bool ReadChartInfo(const TXLSCustomChart& chart, ChartInfo& info) {
    if (chart.BiffVersion < 0x0600) {
        const auto biff8 = Biff8FormOfBiff5Chart(chart);
        if (biff8) return ReadChartInfo(*biff8, info);
    }
    info = ChartInfo{};
    Reader r(chart);
    if (r.Run(info)) {
        // A 3-D bar chart of an .xlsx has no overlap of its own.
        for (const ChartGroupInfo& g : info.Groups)
            if (info.View3D.On && g.Kind == ChartGroupInfo::Bar && g.Overlap != 0 && !g.Stacked && !g.Percent &&
                std::find(info.LostFormats.begin(), info.LostFormats.end(), "三维条形的重叠") == info.LostFormats.end())
                info.LostFormats.emplace_back("三维条形的重叠");
        return true;
    }
    info = ChartInfo{};
    return false;
}

} // namespace qm::xls
