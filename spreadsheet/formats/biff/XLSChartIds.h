// The numbers of the .xls chart records besides their ids (XLSRecordIds.h): flag bits, codes and
// fixed values, one name each, and the chart values' .xls encodings (label switches, line widths).
#pragma once

#include <cstdint>

#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSSheetRecords.h"
#include "spreadsheet/model/XLSChart.h"

namespace qm::xls {

// BOF of a chart substream as programs write it: the build and year of the writer (the version and
// the SETUP and WINDOW2 bits: XLSRecordFields.h, XLSSheetRecords.h).
inline constexpr uint16_t bofBuild = 0x0E1C, bofYear = 0x07CC;
// WINDOW2 of a chart sheet: its options.
inline constexpr uint16_t window2ChartSheet = 0x06B6;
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
// SCATTER's flags: bubbles, negative bubbles shown, shadow; its bubbles' sizes as areas or widths.
inline constexpr uint16_t chscBubbles = 0x0001, chscNegativeBubbles = 0x0002, chscShadow = 0x0004;
inline constexpr uint16_t chscSizeIsArea = 1, chscSizeIsWidth = 2;
// RADAR's flags: spokes labelled, shadow. SURF's: filled, shaded.
inline constexpr uint16_t chrdAxisLabels = 0x0001, chrdShadow = 0x0002;
inline constexpr uint16_t chsuFilled = 0x0001, chsuShaded = 0x0002;
// CATSERRANGE's flags: between categories, crossing at the maximum, reversed.
inline constexpr uint16_t chcsBetween = 0x0001, chcsCrossesMax = 0x0002, chcsReversed = 0x0004;
// AREAFORMAT's flags; its fill patterns none and solid.
inline constexpr uint16_t chafAuto = 0x0001;
inline constexpr uint16_t chafNone = 0, chafSolid = 1;
// LINEFORMAT's patterns: solid, the dashes, none, then three gray ones.
inline constexpr uint16_t chlfSolid = 0, chlfDash = 1, chlfDot = 2, chlfDashDot = 3, chlfDashDotDot = 4;
inline constexpr uint16_t chlfNone = 5, chlfFirstGray = 6, chlfLastGray = 8;
// TEXT's options; the rotation field's value for words turned upright.
inline constexpr uint16_t chtxAutoColor = 0x0001, chtxAutoText = 0x0010, chtxDeleted = 0x0040, chtxAutoMode = 0x0080,
                          chtxUpright = 0x0200, chtxShowLabel = 0x4000;
// TEXT's and TICK's background: transparent. TEXT's alignments: left, centred.
inline constexpr uint8_t chBkgTransparent = 1;
inline constexpr uint8_t chtxAlignLeft = 1, chtxAlignCenter = 2;
// TICK's options; the words' orientation (three bits of them).
inline constexpr uint16_t chtkAutoColor = 0x0001, chtkAutoMode = 0x0002, chtkAutoRotation = 0x0020;
inline constexpr uint16_t chtkOrientMask = 0x001C;
inline constexpr int chtkOrientShift = 2;
// TICK's tick marks and its labels' places.
inline constexpr uint8_t chtkNone = 0, chtkInside = 1, chtkOutside = 2, chtkCross = 3;
inline constexpr uint8_t chtlNone = 0, chtlLow = 1, chtlHigh = 2, chtlNextTo = 3;
// VALUERANGE's options: which values the program chooses, a log scale, reversed, the other axis
// crossing at the maximum.
inline constexpr uint16_t chvrAutoMin = 0x0001, chvrAutoMax = 0x0002, chvrAutoMajor = 0x0004, chvrAutoMinor = 0x0008,
                          chvrAutoCross = 0x0010, chvrLog = 0x0020, chvrReversed = 0x0040, chvrMaxCross = 0x0080;
// CHART3D's options (fPerspective, fCluster, f3DScaling, fNotPieChart).
inline constexpr uint16_t ch3dPerspective = 0x0001, ch3dCluster = 0x0002, ch3dAutoScale = 0x0004, ch3dNotPie = 0x0010;
// AXIS' types.
inline constexpr uint16_t chaxCategory = 0, chaxValue = 1, chaxSeries = 2;
// AXCEXT: every value of the date axis chosen by the program.
inline constexpr uint16_t chaxcAllAuto = 0x00EF;
// LEGEND's options: its place and size automatic; the entries one below another.
inline constexpr uint16_t chlgAuto = 0x000F, chlgVertical = 0x0010;
// LEGEND's places (placed by hand: none of them) and the space between its entries.
inline constexpr uint8_t chlgBottom = 0, chlgCorner = 1, chlgTop = 2, chlgRight = 3, chlgLeft = 4, chlgByHand = 7;
inline constexpr uint8_t chlgSpaceMedium = 1;

// SERIES: the kind of its categories, values and bubble sizes.
inline constexpr uint16_t chsdtNumeric = 1, chsdtText = 3;
// AI: what it links (a series' name or a text's words, a series' values, categories, bubble
// sizes), how (the program's own, kept in the chart, a reference); its own number format.
inline constexpr uint8_t chaiName = 0, chaiValues = 1, chaiCategories = 2, chaiBubbles = 3;
inline constexpr uint8_t chaiAuto = 0, chaiLiteral = 1, chaiRef = 2;
inline constexpr uint16_t chaiCustomFormat = 0x0001;
// POS: a corner placed relative to its parent's place, or to the chart.
inline constexpr uint16_t chposParent = 2, chposChart = 5;
// FRAME: its border plain or shadowed; its size and place chosen by the program.
inline constexpr uint16_t chfrPlain = 0, chfrShadow = 4;
inline constexpr uint16_t chfrAutoSize = 0x0001, chfrAutoPosition = 0x0002;
// OBJECTLINK: what a text belongs to (none: a legend's or the chart's default text).
inline constexpr uint16_t chlkNone = 0, chlkTitle = 1, chlkValueAxis = 2, chlkCategoryAxis = 3, chlkDataLabel = 4,
                          chlkSeriesAxis = 7;
// DEFAULTTEXT: the default text of the whole chart (writers use either id).
inline constexpr uint16_t chdtChartText = 2, chdtChartTextAlt = 3;
// CHARTLINE: drop lines, high-low lines, series lines, a pie's leader lines.
inline constexpr uint16_t chclDrop = 0, chclHighLow = 1, chclSeries = 2, chclLeader = 3;
// AXISLINEFORMAT: the line that follows is the axis', the major or minor grid lines', the walls'.
inline constexpr uint16_t chalAxis = 0, chalMajorGrid = 1, chalMinorGrid = 2, chalWalls = 3;
// AXISPARENT: the first or the second axis pair.
inline constexpr uint16_t chapPrimary = 0, chapSecondary = 1;
// CHARTFORMAT's options: a colour a point.
inline constexpr uint16_t chcfVaried = 0x0001;
// SIINDEX: what the cached cells after it hold of the series.
inline constexpr uint16_t chsiValues = 1, chsiCategories = 2, chsiBubbles = 3;
// SERIESTEXT's and a cached LABEL's characters in UTF-16 (else one byte each).
inline constexpr uint8_t chstWide = 0x01;

// PIE's options: none.
inline constexpr uint16_t chpiNone = 0;
// BOPPOP: a pie or bars as the second plot; how points go there (by position, by value, by
// percent, each chosen by hand); its shadow.
inline constexpr uint8_t chbpPie = 1, chbpBar = 2;
inline constexpr uint16_t chbpSplitPosition = 0, chbpSplitValue = 1, chbpSplitPercent = 2, chbpSplitCustom = 3;
inline constexpr uint16_t chbpShadow = 0x0001;
// SERAUXTREND's kinds (a polynomial of order 1 is a straight line).
inline constexpr uint8_t chtrPoly = 0, chtrExp = 1, chtrLog = 2, chtrPower = 3, chtrMovingAverage = 4;
// SERAUXERRBAR's sides, and where its values come from.
inline constexpr uint8_t chebXPlus = 1, chebXMinus = 2, chebYPlus = 3, chebYMinus = 4;
inline constexpr uint8_t chebPercent = 1, chebFixed = 2, chebStdDev = 3, chebCustom = 4, chebStdError = 5;
// CRTLAYOUT12A: the inner plot area placed (not the outer); a value's mode: the program's own,
// a size as a fraction of the chart, the far edge.
inline constexpr uint16_t chlyInner = 0x0001;
inline constexpr uint16_t chlyAuto = 0, chlyFactor = 1, chlyEdge = 2;
// The fill types of a GELFRAME's opFillType: a pattern, a texture, a picture, the shades (gradients).
inline constexpr uint32_t msofillPattern = 1, msofillTexture = 2, msofillPicture = 3, msofillShade = 4,
                          msofillShadeTitle = 8;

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

// LINEFORMAT's pattern of a line style.
inline uint16_t LinePatternCode(ChartLine::Pattern p) {
    switch (p) {
    case ChartLine::Dash: return chlfDash;
    case ChartLine::Dot: return chlfDot;
    case ChartLine::DashDot: return chlfDashDot;
    case ChartLine::DashDotDot: return chlfDashDotDot;
    case ChartLine::None: return chlfNone;
    default: return chlfSolid;
    }
}

// TICK's tick marks and label places as the model's values, and back.
inline ChartAxisFormat::Tick TickOfCode(uint8_t code) {
    switch (code) {
    case chtkNone: return ChartAxisFormat::TickNone;
    case chtkInside: return ChartAxisFormat::TickInside;
    case chtkCross: return ChartAxisFormat::TickCross;
    default: return ChartAxisFormat::TickOutside;
    }
}
inline uint8_t TickCode(ChartAxisFormat::Tick t) {
    switch (t) {
    case ChartAxisFormat::TickNone: return chtkNone;
    case ChartAxisFormat::TickInside: return chtkInside;
    case ChartAxisFormat::TickCross: return chtkCross;
    default: return chtkOutside;
    }
}
inline ChartAxisFormat::LabelPosition LabelsOfCode(uint8_t code) {
    switch (code) {
    case chtlNone: return ChartAxisFormat::LabelNone;
    case chtlLow: return ChartAxisFormat::LabelLow;
    case chtlHigh: return ChartAxisFormat::LabelHigh;
    default: return ChartAxisFormat::LabelNextTo;
    }
}
inline uint8_t LabelsCode(ChartAxisFormat::LabelPosition p) {
    switch (p) {
    case ChartAxisFormat::LabelNone: return chtlNone;
    case ChartAxisFormat::LabelLow: return chtlLow;
    case ChartAxisFormat::LabelHigh: return chtlHigh;
    default: return chtlNextTo;
    }
}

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
