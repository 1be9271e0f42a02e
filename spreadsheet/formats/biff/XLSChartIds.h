// The numbers of the .xls chart records besides their ids (XLSRecordIds.h): flag bits, codes and
// fixed values, one name each, and the chart values' .xls encodings (label switches, line widths).
#pragma once

#include <cstdint>

#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/model/XLSChart.h"

namespace qm::xls {

// BOF of a chart substream as programs write it: the version, the build and year of the writer.
inline constexpr uint16_t biffVersion8 = 0x0600, biffVersion5 = 0x0500;
inline constexpr uint16_t bofBuild = 0x0E1C, bofYear = 0x07CC;
// SETUP's options: portrait, no printer settings.
inline constexpr uint16_t setupPortrait = 0x0002, setupNoPrinter = 0x0004;
// WINDOW2 of a chart sheet: its options, the selected and the shown sheet's bits among them.
inline constexpr uint16_t window2ChartSheet = 0x06B6;
inline constexpr uint16_t window2Selected = 0x0200, window2Paged = 0x0400;
// PLOTGROWTH: no growth, 1.0 in 16.16 fixed point.
inline constexpr uint32_t plotGrowthOne = 0x10000;
// SHTPROPS: only visible cells plotted; the plot area placed by hand.
inline constexpr uint16_t shtPlotVisibleOnly = 0x0002, shtManualPlotArea = 0x0008;
// A DATAFORMAT of the whole series (not of a point); an OBJECTLINK to no point.
inline constexpr uint16_t chWholeSeries = 0xFFFF, chNoPoint = 0xFFFF;
// The nil number (an intercept left to the program): a NaN's bit pattern, each half; its top 16 bits.
inline constexpr uint32_t chNilHalf = 0xFFFFFFFF;
inline constexpr uint16_t chNilTop = 0xFFFF;

// LINEFORMAT's flags.
inline constexpr uint16_t chlfAuto = 0x0001, chlfAxisOn = 0x0004, chlfAutoColor = 0x0008;
// The palette indexes of the chart's own line and fill colours.
inline constexpr uint16_t kIcvAutoLine = 0x4D, kIcvAutoFill = 0x4E;
// MARKERFORMAT's flags: automatic, no interior, no border.
inline constexpr uint16_t chmfAuto = 0x0001, chmfNoInterior = 0x0010, chmfNoBorder = 0x0020;
// SERFMT's flags: a curve, bubbles as balls, a shadow.
inline constexpr uint16_t chsfSmooth = 0x0001, chsf3DBubbles = 0x0002, chsfShadow = 0x0004;
// BAR's flags: across, stacked, percent (LINE's and AREA's: stacked, percent, shifted by one).
inline constexpr uint16_t chbrHorizontal = 0x0001, chbrStacked = 0x0002, chbrPercent = 0x0004;
inline constexpr uint16_t chlnStacked = 0x0001, chlnPercent = 0x0002;
// SCATTER's flags: bubbles, negative bubbles shown, shadow; its bubbles' sizes as widths.
inline constexpr uint16_t chscBubbles = 0x0001, chscNegativeBubbles = 0x0002, chscShadow = 0x0004;
inline constexpr uint16_t chscSizeIsWidth = 2;
// RADAR's flags: spokes labelled, shadow. SURF's: filled, shaded.
inline constexpr uint16_t chrdAxisLabels = 0x0001, chrdShadow = 0x0002;
inline constexpr uint16_t chsuFilled = 0x0001, chsuShaded = 0x0002;
// CATSERRANGE's flags: between categories, crossing at the maximum, reversed.
inline constexpr uint16_t chcsBetween = 0x0001, chcsCrossesMax = 0x0002, chcsReversed = 0x0004;
// AREAFORMAT's flags; its fill patterns none and solid.
inline constexpr uint16_t chafAuto = 0x0001;
inline constexpr uint16_t chafNone = 0, chafSolid = 1;
// LINEFORMAT's patterns past the dashes: none, then three gray ones.
inline constexpr uint16_t chlfNone = 5, chlfFirstGray = 6, chlfLastGray = 8;
// TEXT's options; the rotation field's value for words turned upright.
inline constexpr uint16_t chtxAutoColor = 0x0001, chtxAutoText = 0x0010, chtxDeleted = 0x0040, chtxAutoMode = 0x0080,
                          chtxUpright = 0x0200, chtxShowLabel = 0x4000;
// TICK's options.
inline constexpr uint16_t chtkAutoColor = 0x0001, chtkAutoMode = 0x0002, chtkAutoRotation = 0x0020;
// AXCEXT: every value of the date axis chosen by the program.
inline constexpr uint16_t chaxcAllAuto = 0x00EF;
// LEGEND's options: its place and size automatic; the entries one below another.
inline constexpr uint16_t chlgAuto = 0x000F, chlgVertical = 0x0010;

// The drawing of an embedded chart: its OBJ kind and flags (locked, printed, fill and line
// automatic).
inline constexpr uint16_t objChart = 5;
inline constexpr uint16_t objChartFlags = 0x6011;
// The host shape's drawing properties, as programs write them for a chart.
inline constexpr uint16_t opLockAgainstGrouping = 0x007F, opTextBooleans = 0x00BF, opFillColor = 0x0181,
                          opFillBackColor = 0x0183, opFillBooleans = 0x01BF, opLineColor = 0x01C0,
                          opLineBooleans = 0x01FF, opShadowBooleans = 0x023F, opGroupBooleans = 0x03BF;
// A property id within its 16 bits (the others flag blips and complex values); the fill type.
inline constexpr uint16_t opIdMask = 0x3FFF, opFillType = 0x0180;

// A colour as 0xRRGGBB from the palette's 0xBBGGRR, and back.
inline constexpr uint32_t SwapRedBlue(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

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

// MARKERFORMAT's kinds (imk): none, square, diamond, triangle, x, star (an asterisk in a square),
// short bar, long bar, circle, plus; an automatic marker is none with chmfAuto set.
inline constexpr uint16_t kMarkerKinds = 10;
inline constexpr ChartMarker kMarkerOfKind[kMarkerKinds] = {
    ChartMarker::None, ChartMarker::Square, ChartMarker::Diamond, ChartMarker::Triangle, ChartMarker::X,
    ChartMarker::Star, ChartMarker::Dot,    ChartMarker::Dash,    ChartMarker::Circle,   ChartMarker::Plus};

// The marker of a kind past the known ones: a plus, the last (as before).
inline ChartMarker MarkerOfKind(uint16_t imk) { return kMarkerOfKind[imk < kMarkerKinds ? imk : kMarkerKinds - 1]; }
// The kind of a marker that is not automatic.
inline uint16_t KindOfMarker(ChartMarker m) {
    for (uint16_t k = 0; k < kMarkerKinds; ++k)
        if (kMarkerOfKind[k] == m) return k;
    return 0;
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
