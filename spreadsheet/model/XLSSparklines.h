// A sheet's sparklines: small charts drawn in one cell each, in groups that share their kind and
// look. The data ranges are kept as the file wrote them and follow inserted and deleted cells.
#pragma once

#include "spreadsheet/model/XLSColors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct XLSSparkline {
    std::string Formula;         // the data ("Sheet1!A1:E1")
    int32_t Row = 0, Column = 0; // the cell it is drawn in (0-based)
    bool operator==(const XLSSparkline&) const = default;
};

struct XLSSparklineGroup {
    enum Kind : uint8_t { Line, Column, Stacked };           // stacked: win/loss
    enum Empty : uint8_t { EmptyZero, EmptyGap, EmptySpan }; // how empty cells are drawn
    enum AxisScale : uint8_t { Individual, Group, Custom };
    Kind Type = Line;
    Empty DisplayEmptyCellsAs = EmptyZero;
    AxisScale MinAxisType = Individual, MaxAxisType = Individual;
    std::optional<double> ManualMin, ManualMax; // for a custom scale
    double LineWeight = 0.75;                   // in points
    bool DateAxis = false, Markers = false, High = false, Low = false, First = false, Last = false, Negative = false,
         DisplayXAxis = false, DisplayHidden = false, RightToLeft = false;
    std::optional<TXLSStyleColor> ColorSeries, ColorNegative, ColorAxis, ColorMarkers, ColorFirst, ColorLast, ColorHigh,
        ColorLow;
    std::string DateRange; // the dates of a date axis, as written
    std::vector<XLSSparkline> Sparklines;
    bool operator==(const XLSSparklineGroup&) const = default;
};
