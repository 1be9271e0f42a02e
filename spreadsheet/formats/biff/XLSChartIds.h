// The numbers of the .xls chart records besides their ids (XLSRecordIds.h): flag bits, codes and
// fixed values, one name each, and the chart values' .xls encodings (label switches, line widths).
#pragma once

#include <cstdint>

#include "spreadsheet/model/XLSChart.h"

namespace qm::xls {

// ATTACHEDLABEL: what a data label shows.
inline constexpr uint16_t chlShowValue = 0x0001;
inline constexpr uint16_t chlShowPercent = 0x0002;
inline constexpr uint16_t chlShowLabelAndPercent = 0x0004; // category and percent (a pie)
inline constexpr uint16_t chlShowLabel = 0x0010;           // the category
inline constexpr uint16_t chlShowBubbleSize = 0x0020;
inline constexpr uint16_t chlShowSeriesName = 0x0040;

inline ChartLabelShows LabelShowsOfBits(uint16_t bits) {
    ChartLabelShows s;
    s.Value = bits & chlShowValue;
    s.Percent = bits & (chlShowPercent | chlShowLabelAndPercent);
    s.Category = bits & (chlShowLabel | chlShowLabelAndPercent);
    s.SeriesName = bits & chlShowSeriesName;
    s.BubbleSize = bits & chlShowBubbleSize;
    return s;
}

// Category with percent sets the pie's own switch as well, as the program writes it.
inline uint16_t LabelBits(const ChartLabelShows& s) {
    uint16_t bits = (s.Value ? chlShowValue : 0) | (s.Percent ? chlShowPercent : 0) | (s.Category ? chlShowLabel : 0) |
                    (s.SeriesName ? chlShowSeriesName : 0) | (s.BubbleSize ? chlShowBubbleSize : 0);
    if (s.Category && s.Percent) bits |= chlShowLabelAndPercent;
    return static_cast<uint16_t>(bits);
}

// LINEFORMAT's four widths (we): hairline, thin, medium, wide, as EMU (1/4, 3/4, 1.5 and 2.25
// points).
inline constexpr int kLineHairline = -1, kLineThin = 0, kLineMedium = 1, kLineWide = 2;
inline constexpr int64_t kLineWidthEmu[] = {3175, 9525, 19050, 28575};

inline int64_t LineWidthOfWeight(int weight) {
    return kLineWidthEmu[(weight < kLineHairline ? kLineHairline : weight > kLineWide ? kLineWide : weight) + 1];
}
// The nearest of the four widths (half-way between two: the wider).
inline int LineWeightOfWidth(int64_t emu) {
    if (emu < 6350) return kLineHairline; // under 1/2 point
    if (emu < 14288) return kLineThin;    // under 1 1/8 points
    if (emu < 23813) return kLineMedium;  // under 1 7/8 points
    return kLineWide;
}
// A line wider than the widest .xls width by more than rounding moves any other (3/8 point): it
// looks thinner in an .xls, and the save names it.
inline bool LineWidthCut(int64_t emu) { return emu > kLineWidthEmu[3] + 4763; }

} // namespace qm::xls
