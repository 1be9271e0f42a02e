// What a chart kept as its BIFF records shows, as plain values.
#pragma once

#include "spreadsheet/model/XLSChart.h"

class TXLSCustomChart;

namespace qm::xls {

// Reads the chart's records; false when the chart holds something ChartInfo cannot say (a 3-D
// view of several groups or of a scatter, radar, bubble or bar-of-pie chart, a radar, bubble, pie,
// surface or bar-of-pie chart beside other groups, a scatter chart sharing its axis pair with
// another group, bars across beside groups that are not, values without a reference
// to cells, trend lines or error bars of a series that is not there, a chart of a BIFF5 file,
// damaged records).
bool ReadChartInfo(const TXLSCustomChart& chart, ChartInfo& info);

} // namespace qm::xls
