// The .xls chart records as the chart reader takes them: one small struct each, its fields
// named, read from a record's body by Of (nothing when the body is too short to hold them).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/biff/XLSChartIds.h"
#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"
#include "spreadsheet/model/XLSChart.h"

namespace qm::xls::chartrec {

// A record's body: its bytes and their number.
struct Body {
    const uint8_t* P = nullptr;
    uint32_t N = 0;
    bool Has(uint32_t n) const { return N >= n; }
    uint16_t U16(uint32_t at) const { return static_cast<uint16_t>(P[at] | (P[at + 1] << 8)); }
};

// A LongRGB as 0xRRGGBB.
inline uint32_t Rgb(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

// An IEEE double, little-endian.
inline double Double(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// TEXT: at, vat, wBkgMode, rgbText, x, y, dx, dy, options, icvText, options2, trot.
struct TextRecord {
    uint32_t Color = 0;
    bool AutoColor = false, Deleted = false;
    static std::optional<TextRecord> Of(const Body& b) {
        if (!b.Has(26)) return std::nullopt;
        const uint16_t f = b.U16(24);
        return TextRecord{Rgb(b.P + 4), (f & chtxAutoColor) != 0, (f & chtxDeleted) != 0};
    }
};

// TICK: the major and minor tick marks, the labels' place, wBkgMode, the labels' colour, 16
// reserved bytes, options, icv, trot.
struct TickRecord {
    ChartAxisFormat::Tick Major = ChartAxisFormat::TickNone, Minor = ChartAxisFormat::TickNone;
    ChartAxisFormat::LabelPosition Labels = ChartAxisFormat::LabelNone;
    uint32_t Color = 0;
    bool AutoColor = false, AutoRotation = false;
    uint8_t Orientation = 0;
    uint16_t Rotation = 0;
    static std::optional<TickRecord> Of(const Body& b) {
        if (!b.Has(30)) return std::nullopt;
        const uint16_t f = b.U16(24);
        return TickRecord{TickOfCode(b.P[0]),
                          TickOfCode(b.P[1]),
                          LabelsOfCode(b.P[2]),
                          Rgb(b.P + 4),
                          (f & chtkAutoColor) != 0,
                          (f & chtkAutoRotation) != 0,
                          static_cast<uint8_t>((f & chtkOrientMask) >> chtkOrientShift),
                          b.U16(28)};
    }
};

// VALUERANGE: minimum, maximum, major and minor unit, where the other axis crosses; options.
struct ValueRangeRecord {
    double Min = 0, Max = 0, Major = 0, Minor = 0, Cross = 0;
    bool AutoMin = false, AutoMax = false, AutoMajor = false, AutoMinor = false, AutoCross = false;
    bool Log = false, Reversed = false, MaxCross = false;
    static std::optional<ValueRangeRecord> Of(const Body& b) {
        if (!b.Has(42)) return std::nullopt;
        const uint16_t f = b.U16(40);
        return ValueRangeRecord{Double(b.P),
                                Double(b.P + 8),
                                Double(b.P + 16),
                                Double(b.P + 24),
                                Double(b.P + 32),
                                (f & chvrAutoMin) != 0,
                                (f & chvrAutoMax) != 0,
                                (f & chvrAutoMajor) != 0,
                                (f & chvrAutoMinor) != 0,
                                (f & chvrAutoCross) != 0,
                                (f & chvrLog) != 0,
                                (f & chvrReversed) != 0,
                                (f & chvrMaxCross) != 0};
    }
};

// LEGEND: x, y, dx, dy, its place, the space between entries, options. Only the place is read
// (a record cut after it still gives it).
struct LegendRecord {
    uint8_t Place = 0;
    static std::optional<LegendRecord> Of(const Body& b) {
        if (!b.Has(17)) return std::nullopt;
        return LegendRecord{b.P[16]};
    }
};

// CHART3D: turn, elevation, distance (perspective), height, depth and gap as percentages; options.
struct Chart3DRecord {
    int16_t Rotation = 0, Elevation = 0, Distance = 0;
    uint16_t Height = 0, Depth = 0, Gap = 0;
    bool Perspective = false, Cluster = false, AutoScale = false;
    static std::optional<Chart3DRecord> Of(const Body& b) {
        if (!b.Has(14)) return std::nullopt;
        const uint16_t f = b.U16(12);
        return Chart3DRecord{static_cast<int16_t>(b.U16(0)),
                             static_cast<int16_t>(b.U16(2)),
                             static_cast<int16_t>(b.U16(4)),
                             b.U16(6),
                             b.U16(8),
                             b.U16(10),
                             (f & ch3dPerspective) != 0,
                             (f & ch3dCluster) != 0,
                             (f & ch3dAutoScale) != 0};
    }
};

// AXIS: its type, 16 reserved bytes.
struct AxisRecord {
    uint16_t Type = 0;
    static std::optional<AxisRecord> Of(const Body& b) {
        if (!b.Has(2)) return std::nullopt;
        return AxisRecord{b.U16(0)};
    }
};

// AI: what it links, how, options, its number format, then the reference's formula.
struct AiRecord {
    uint8_t Id = 0, Kind = 0;
    bool CustomFormat = false;
    uint16_t Format = 0;
    static std::optional<AiRecord> Of(const Body& b) {
        if (!b.Has(6)) return std::nullopt;
        return AiRecord{b.P[0], b.P[1], (b.U16(2) & chaiCustomFormat) != 0, b.U16(4)};
    }
};

// DATAFORMAT: the point (the whole series: chWholeSeries), the series, its order, options.
struct DataFormatRecord {
    uint16_t Point = 0;
    bool WholeSeries = false;
    static std::optional<DataFormatRecord> Of(const Body& b) {
        if (!b.Has(2)) return std::nullopt;
        return DataFormatRecord{b.U16(0), b.U16(0) == chWholeSeries};
    }
};

// POS: the corners' modes, then the top left corner and the bottom right one (each coordinate
// followed by two unused bytes). Only the top left corner is read.
struct PosRecord {
    uint16_t X = 0, Y = 0;
    static std::optional<PosRecord> Of(const Body& b) {
        if (!b.Has(20)) return std::nullopt;
        return PosRecord{b.U16(4), b.U16(8)};
    }
};

// FRAME: its border, options.
struct FrameRecord {
    bool Shadow = false;
    static std::optional<FrameRecord> Of(const Body& b) {
        if (!b.Has(2)) return std::nullopt;
        return FrameRecord{b.U16(0) == chfrShadow};
    }
};

// PIE: the first slice's angle, the hole's size (percent), options.
struct PieRecord {
    uint16_t Start = 0, Donut = 0;
    static std::optional<PieRecord> Of(const Body& b) {
        if (!b.Has(4)) return std::nullopt;
        return PieRecord{b.U16(0), b.U16(2)};
    }
};

// BOPPOP: the second plot's kind, split chosen by the program, how points go there, the split's
// position, percent, the second plot's size, the gap, the split's value, options.
struct BopPopRecord {
    uint8_t Kind = 0;
    bool AutoSplit = false;
    uint16_t Split = 0;
    int16_t Position = 0;
    uint16_t Percent = 0, SecondSize = 0, Gap = 0;
    double Value = 0;
    bool Shadow = false;
    static std::optional<BopPopRecord> Of(const Body& b) {
        if (!b.Has(22)) return std::nullopt;
        return BopPopRecord{b.P[0],   b.P[1] != 0, b.U16(2),         static_cast<int16_t>(b.U16(4)), b.U16(6),
                            b.U16(8), b.U16(10),   Double(b.P + 12), (b.U16(20) & chbpShadow) != 0};
    }
};

// SERAUXTREND: the kind, the order (a moving average's period), the intercept (the nil number:
// where the line falls), whether the equation and R² show, forecast forward and backward.
struct TrendRecord {
    uint8_t Kind = 0, Order = 0;
    double Intercept = 0;
    bool NilIntercept = false, Equation = false, RSquared = false;
    double Forward = 0, Backward = 0;
    static std::optional<TrendRecord> Of(const Body& b) {
        if (!b.Has(28)) return std::nullopt;
        return TrendRecord{b.P[0],
                           b.P[1],
                           Double(b.P + 2),
                           b.U16(8) == chNilTop,
                           (b.P[10] & 1) != 0,
                           (b.P[11] & 1) != 0,
                           Double(b.P + 12),
                           Double(b.P + 20)};
    }
};

// SERAUXERRBAR: the side, where the values come from, end caps, reserved, the value, the
// number of custom values.
struct ErrorBarRecord {
    uint8_t Side = 0, Source = 0;
    bool EndCaps = false;
    double Value = 0;
    static std::optional<ErrorBarRecord> Of(const Body& b) {
        if (!b.Has(14)) return std::nullopt;
        return ErrorBarRecord{b.P[0], b.P[1], (b.P[2] & 1) != 0, Double(b.P + 4)};
    }
};

// CRTLAYOUT12A: its future record header, a check sum, options, the corners in the program's
// units, the modes of left, top, width and height, then those four values.
struct PlotLayoutRecord {
    bool Inner = false;
    uint16_t XMode = 0, YMode = 0, WMode = 0, HMode = 0;
    double X = 0, Y = 0, DX = 0, DY = 0;
    static std::optional<PlotLayoutRecord> Of(const Body& b) {
        if (!b.Has(66)) return std::nullopt;
        return PlotLayoutRecord{(b.U16(16) & chlyInner) != 0,
                                b.U16(26),
                                b.U16(28),
                                b.U16(30),
                                b.U16(32),
                                Double(b.P + 34),
                                Double(b.P + 42),
                                Double(b.P + 50),
                                Double(b.P + 58)};
    }
};

// GELFRAME: drawing properties (a drawing record header, its instance the number of properties,
// then an id and a value each). Only the fill type is read.
struct GelFrameRecord {
    std::optional<uint32_t> FillType;
    static std::optional<GelFrameRecord> Of(const Body& b) {
        TMSOHeader h;
        if (!TMSOHeader::Read(b.P, b.N, h)) return std::nullopt;
        constexpr uint32_t kProperty = 6;
        GelFrameRecord r;
        for (uint32_t i = 0; i < h.Instance && b.Has(8 + kProperty * (i + 1)); ++i) {
            const uint32_t at = 8 + kProperty * i;
            if ((b.U16(at) & opIdMask) != opFillType) continue;
            r.FillType = b.U16(at + 2) | (static_cast<uint32_t>(b.U16(at + 4)) << 16);
            break;
        }
        return r;
    }
};

// BOPPOPCUSTOM: the number of points, then a bit each, set for a point in the second plot (at
// most 32000 read).
struct BopPopCustomRecord {
    std::vector<int> SecondPlot;
    static std::optional<BopPopCustomRecord> Of(const Body& b) {
        if (!b.Has(2)) return std::nullopt;
        const uint32_t bits = std::min<uint32_t>(b.U16(0), 32000);
        BopPopCustomRecord r;
        for (uint32_t i = 0; i < bits && 2 + i / 8 < b.N; ++i)
            if (b.P[2 + i / 8] & (1u << (i % 8))) r.SecondPlot.push_back(static_cast<int>(i));
        return r;
    }
};

// LINEFORMAT up to its pattern (a record cut short after it still gives it; the whole record is
// LineFormatRecord).
struct LinePatternRecord {
    uint16_t Pattern = 0;
    static std::optional<LinePatternRecord> Of(const Body& b) {
        if (!b.Has(6)) return std::nullopt;
        return LinePatternRecord{b.U16(4)};
    }
};

// OBJECTLINK: what a text belongs to, then the series and point of a data label.
struct ObjectLinkRecord {
    uint16_t Link = 0;
    bool HasSeries = false;
    uint16_t Series = 0, Point = 0;
    static std::optional<ObjectLinkRecord> Of(const Body& b) {
        if (!b.Has(2)) return std::nullopt;
        if (!b.Has(6)) return ObjectLinkRecord{b.U16(0), false, 0, 0};
        return ObjectLinkRecord{b.U16(0), true, b.U16(2), b.U16(4)};
    }
};

// SERIESTEXT: reserved, the number of characters, whether they are UTF-16, the characters.
struct SeriesTextRecord {
    std::string Text;
    static std::optional<SeriesTextRecord> Of(const Body& b) {
        if (!b.Has(4)) return std::nullopt;
        return SeriesTextRecord{Characters(b, 4, b.P[2], b.P[3] & chstWide)};
    }
    // count characters from at, as far as the body holds them.
    static std::string Characters(const Body& b, uint32_t at, uint32_t count, bool wide) {
        std::u16string s;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t p = at + (wide ? 2 * i : i);
            if (p + (wide ? 2 : 1) > b.N) break;
            s.push_back(wide ? static_cast<char16_t>(b.U16(p)) : static_cast<char16_t>(b.P[p]));
        }
        return qm::Utf16ToUtf8(s);
    }
};

// NUMBER and LABEL of the chart's cache: row (the point), column (the series), XF, then the
// number, or the string (16-bit count, whether UTF-16, characters; a label cut before its
// characters is empty).
struct CachedCellRecord {
    uint16_t Row = 0, Column = 0;
    double Number = 0;
    std::string Label;
    static std::optional<CachedCellRecord> Of(const Body& b, bool number) {
        if (!b.Has(number ? 14 : 6)) return std::nullopt;
        CachedCellRecord r;
        r.Row = b.U16(0);
        r.Column = b.U16(2);
        if (number) r.Number = Double(b.P + 6);
        else if (b.Has(9)) r.Label = SeriesTextRecord::Characters(b, 9, b.U16(6), b.P[8] & chstWide);
        return r;
    }
};

// CHARTFORMAT: 16 reserved bytes, options, its drawing order.
struct ChartFormatRecord {
    bool Varied = false;
    uint16_t Order = 0;
    static std::optional<ChartFormatRecord> Of(const Body& b) {
        if (!b.Has(20)) return std::nullopt;
        return ChartFormatRecord{(b.U16(16) & chcfVaried) != 0, b.U16(18)};
    }
};

// Records of one 16-bit field (what follows it is not read).
template <typename Self>
struct OneFieldRecord {
    static std::optional<Self> Of(const Body& b) {
        if (!b.Has(2)) return std::nullopt;
        return Self{{}, b.U16(0)};
    }
};
// DEFAULTTEXT: which default text the TEXT after it is.
struct DefaultTextRecord : OneFieldRecord<DefaultTextRecord> {
    uint16_t Id = 0;
};
// FONTX: the font's number.
struct FontXRecord : OneFieldRecord<FontXRecord> {
    uint16_t Font = 0;
};
// IFMT: the number format's number.
struct IfmtRecord : OneFieldRecord<IfmtRecord> {
    uint16_t Format = 0;
};
// AXISLINEFORMAT: which line of the axis the LINEFORMAT after it is.
struct AxisLineRecord : OneFieldRecord<AxisLineRecord> {
    uint16_t Which = 0;
};
// AXISPARENT: the axis pair, then its place (not read).
struct AxisParentRecord : OneFieldRecord<AxisParentRecord> {
    uint16_t Pair = 0;
};
// CHARTLINE: which lines of the group the LINEFORMAT after it is.
struct ChartLineRecord : OneFieldRecord<ChartLineRecord> {
    uint16_t Kind = 0;
};
// DROPBAR: the gap between the bars (percent).
struct DropBarRecord : OneFieldRecord<DropBarRecord> {
    uint16_t Gap = 0;
};
// SIINDEX: what the cached cells after it hold.
struct SiIndexRecord : OneFieldRecord<SiIndexRecord> {
    uint16_t Kind = 0;
};
// SERTOCRT: the chart group (by drawing order) the series is in.
struct SerToCrtRecord : OneFieldRecord<SerToCrtRecord> {
    uint16_t Group = 0;
};
// SERPARENT: the series a trend line or error bars belong to, counted from 1.
struct SerParentRecord : OneFieldRecord<SerParentRecord> {
    uint16_t Parent = 0;
};

// LINEFORMAT: rgb, lns, we, flags, icv.
struct LineFormatRecord {
    uint32_t Color = 0;
    uint16_t Pattern = 0;
    int16_t Weight = 0;
    bool Auto = false, AxisOn = false, AutoColor = false;
    static std::optional<LineFormatRecord> Of(const Body& b) {
        if (!b.Has(10)) return std::nullopt;
        const uint16_t flags = b.U16(8);
        return LineFormatRecord{Rgb(b.P),
                                b.U16(4),
                                static_cast<int16_t>(b.U16(6)),
                                (flags & chlfAuto) != 0,
                                (flags & chlfAxisOn) != 0,
                                (flags & chlfAutoColor) != 0};
    }
};

// AREAFORMAT: rgbFore, rgbBack, fls, flags, icvFore, icvBack.
struct AreaFormatRecord {
    uint32_t Foreground = 0, Background = 0;
    uint16_t Pattern = 0;
    bool Auto = false;
    static std::optional<AreaFormatRecord> Of(const Body& b) {
        if (!b.Has(12)) return std::nullopt;
        return AreaFormatRecord{Rgb(b.P), Rgb(b.P + 4), b.U16(8), (b.U16(10) & chafAuto) != 0};
    }
};

// ATTACHEDLABEL: what a data label shows.
struct AttachedLabelRecord {
    ChartLabelShows Shows;
    static std::optional<AttachedLabelRecord> Of(const Body& b) {
        if (!b.Has(2)) return std::nullopt;
        return AttachedLabelRecord{LabelShowsOfBits(b.U16(0))};
    }
};

// MARKERFORMAT: rgbFore, rgbBack, imk, flags, icvFore, icvBack, miSize (twips).
struct MarkerFormatRecord {
    uint32_t Line = 0, Fill = 0;
    uint16_t Kind = 0;
    bool Auto = false, NoInterior = false, NoBorder = false;
    uint16_t LineIcv = 0, FillIcv = 0;
    uint32_t Size = 0;
    static std::optional<MarkerFormatRecord> Of(const Body& b) {
        if (!b.Has(20)) return std::nullopt;
        const uint16_t flags = b.U16(10);
        return MarkerFormatRecord{Rgb(b.P),
                                  Rgb(b.P + 4),
                                  b.U16(8),
                                  (flags & chmfAuto) != 0,
                                  (flags & chmfNoInterior) != 0,
                                  (flags & chmfNoBorder) != 0,
                                  b.U16(12),
                                  b.U16(14),
                                  static_cast<uint32_t>(b.U16(16)) | (static_cast<uint32_t>(b.U16(18)) << 16)};
    }
};

// SERFMT: its flags.
struct SerFmtRecord {
    bool Smooth = false, Bubbles3D = false, Shadow = false;
    static std::optional<SerFmtRecord> Of(const Body& b) {
        if (!b.Has(2)) return std::nullopt;
        const uint16_t f = b.U16(0);
        return SerFmtRecord{(f & chsfSmooth) != 0, (f & chsf3DBubbles) != 0, (f & chsfShadow) != 0};
    }
};

// BAR: pcOverlap (negated), pcGap, flags.
struct BarRecord {
    int Overlap = 0;
    uint16_t Gap = 0;
    bool Horizontal = false, Stacked = false, Percent = false;
    static std::optional<BarRecord> Of(const Body& b) {
        if (!b.Has(6)) return std::nullopt;
        const uint16_t f = b.U16(4);
        return BarRecord{-static_cast<int16_t>(b.U16(0)), b.U16(2), (f & chbrHorizontal) != 0, (f & chbrStacked) != 0,
                         (f & chbrPercent) != 0};
    }
};

// LINE and AREA: flags.
struct LineAreaRecord {
    bool Stacked = false, Percent = false;
    static std::optional<LineAreaRecord> Of(const Body& b) {
        if (!b.Has(2)) return std::nullopt;
        return LineAreaRecord{(b.U16(0) & chlnStacked) != 0, (b.U16(0) & chlnPercent) != 0};
    }
};

// SCATTER: the bubbles' size ratio, what their sizes give, flags.
struct ScatterRecord {
    uint16_t BubbleScale = 0;
    bool SizeIsWidth = false, Bubbles = false, NegativeBubbles = false, Shadow = false;
    static std::optional<ScatterRecord> Of(const Body& b) {
        if (!b.Has(6)) return std::nullopt;
        const uint16_t f = b.U16(4);
        return ScatterRecord{b.U16(0), b.U16(2) == chscSizeIsWidth, (f & chscBubbles) != 0,
                             (f & chscNegativeBubbles) != 0, (f & chscShadow) != 0};
    }
};

// RADAR and RADARAREA: flags (some writers leave out the two unused bytes after them).
struct RadarRecord {
    bool AxisLabels = false, Shadow = false;
    static std::optional<RadarRecord> Of(const Body& b) {
        if (!b.Has(2)) return std::nullopt;
        return RadarRecord{(b.U16(0) & chrdAxisLabels) != 0, (b.U16(0) & chrdShadow) != 0};
    }
};

// SURF: flags.
struct SurfRecord {
    bool Filled = false, Shaded = false;
    static std::optional<SurfRecord> Of(const Body& b) {
        if (!b.Has(2)) return std::nullopt;
        return SurfRecord{(b.U16(0) & chsuFilled) != 0, (b.U16(0) & chsuShaded) != 0};
    }
};

// CATSERRANGE: the category the value axis crosses at, label and tick mark skips, flags.
struct CatSerRangeRecord {
    uint16_t Cross = 0, LabelSkip = 0, MarkSkip = 0;
    bool Between = false, CrossesMax = false, Reversed = false;
    static std::optional<CatSerRangeRecord> Of(const Body& b) {
        if (!b.Has(8)) return std::nullopt;
        const uint16_t f = b.U16(6);
        return CatSerRangeRecord{
            b.U16(0), b.U16(2), b.U16(4), (f & chcsBetween) != 0, (f & chcsCrossesMax) != 0, (f & chcsReversed) != 0};
    }
};

} // namespace qm::xls::chartrec
