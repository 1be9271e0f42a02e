#include "spreadsheet/formats/biff/XLSChartRead.h"

#include "platform/core/TextCodec.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSShapes.h"

#include <cctype>
#include <charconv>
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
    int Link = 0; // OBJECTLINK: 1 chart title, 2 value axis, 3 category axis
    std::string Text, Ref;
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
        uint16_t last = 0;
        std::vector<TextBlock> texts;         // open TEXT blocks
        bool chartOpen = false;               // inside the chart's own BEGIN..END
        std::map<int, ChartGroupInfo> groups; // by drawing order
        int axis = 0, currentGroup = -1;
        int axisType = -1, gridOf = -1; // the axis being read; the axis whose grid lines come next
        std::vector<SeriesBlock> series;
        int cacheKind = 0;
        std::map<std::pair<int, int>, std::map<int, CachedPoint>> cache; // (kind, series) -> points
        for (const TXLSCustomChart::Item& it : FChart.Items) {
            const Body b = BodyOf(it);
            const uint16_t top = stack.empty() ? 0 : stack.back();
            switch (it.Id) {
            case rBegin:
                stack.push_back(last);
                if (last == rText) texts.emplace_back();
                if (last == 0x1002) chartOpen = true;
                continue;
            case rEnd:
                if (stack.empty()) return false;
                if (stack.back() == rText && !texts.empty()) {
                    if (!TakeText(texts.back(), info)) return false;
                    texts.pop_back();
                }
                stack.pop_back();
                last = 0;
                continue;
            case 0x003C: continue;
            case rSeries: series.emplace_back(); break;
            case rDataFormat:
                // The format of the whole series (not of one point) says whether its line shows.
                WholeSeriesFormat = top == rSeries && b.Has(2) && b.U16(0) == 0xFFFF;
                break;
            case rLineFormat:
                if (top == rDataFormat && WholeSeriesFormat && !series.empty() && b.Has(6))
                    series.back().Info.NoLine = b.U16(4) == 5;
                // An axis' major grid lines show unless their line is "none".
                if (top == rAxis && gridOf >= 0 && b.Has(6))
                    (gridOf == 0 ? info.CategoryGridLines : info.ValueGridLines) = b.U16(4) != 5;
                gridOf = -1;
                break;
            case rAxis:
                // Only the primary axes: a secondary axis is refused with its chart group.
                if (top == rAxisParent && axis == 0 && b.Has(2) && b.U16(0) <= 1) {
                    axisType = b.U16(0);
                    (axisType == 0 ? info.CategoryAxis : info.ValueAxis) = true;
                }
                break;
            case rAxisLineFormat: gridOf = top == rAxis && b.Has(2) && b.U16(0) == 1 ? axisType : -1; break;
            case rSerFmt:
                if (top == rDataFormat && WholeSeriesFormat && !series.empty() && b.Has(2))
                    series.back().Info.Smooth = b.U16(0) & 1;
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
                if (top != rDataFormat || series.empty() || !b.Has(2)) break;
                if (WholeSeriesFormat) series.back().Info.Labels = b.U16(0) & 0x77;
                else if ((b.U16(0) & 0x77) != series.back().Info.Labels)
                    return false; // a point labelled otherwise than its series
                break;
            case rAI:
                if (!b.Has(6)) return false;
                if (top == rSeries && !series.empty()) {
                    if (!ReadSeriesSource(it, b, series.back())) return false;
                } else if (top == rText && !texts.empty() && b.P[1] == 2) {
                    texts.back().Ref = RefText(it);
                }
                break;
            case rSeriesText:
                if (top == rSeries && !series.empty() && series.back().Info.Name.Ref.empty())
                    series.back().Info.Name.Text = SeriesText(b);
                else if (top == rText && !texts.empty()) texts.back().Text = SeriesText(b);
                break;
            case rObjectLink:
                if (top == rText && !texts.empty() && b.Has(2)) texts.back().Link = b.U16(0);
                break;
            case rSerToCrt:
                if (top == rSeries && !series.empty() && b.Has(2)) series.back().Group = b.U16(0);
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
                    default: info.LegendPosition = 'r'; break;
                    }
                }
                break;
            default: break;
            }
            last = it.Id;
        }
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
    static bool TakeText(const TextBlock& t, ChartInfo& info) {
        switch (t.Link) {
        case 1:
            info.Title = t.Text;
            info.TitleRef = t.Ref;
            info.AutoTitle = t.Text.empty() && t.Ref.empty();
            break;
        case 2: info.ValueAxisTitle = t.Text; break;
        case 3: info.CategoryAxisTitle = t.Text; break;
        case 4: return t.Text.empty() && t.Ref.empty();
        default: break;
        }
        return true;
    }

    const TXLSCustomChart& FChart;
    std::set<int> Typed;
    bool WholeSeriesFormat = false;
};

} // namespace

bool ReadChartInfo(const TXLSCustomChart& chart, ChartInfo& info) {
    info = ChartInfo{};
    Reader r(chart);
    if (r.Run(info)) return true;
    info = ChartInfo{};
    return false;
}

} // namespace qm::xls
