// The .xls chart records as the chart reader takes them: one small struct each, its fields
// named, read from a record's body by Of (nothing when the body is too short to hold them).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>

#include "spreadsheet/formats/biff/XLSChartIds.h"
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

} // namespace qm::xls::chartrec
