// A chart's BIFF8 records made from its plain values (a chart read from another format), so that
// the model holds it as it holds a chart read from an .xls: written back by every save, read by
// ReadChartInfo.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "spreadsheet/formats/biff/XLSChartRead.h"

class TXLSCustomChart;
class TXLSWorkbook;
class TMsoDrawing;
class MSOShapeKept;
struct XLSShapeAnchor;

namespace qm::xls {

// The chart substream (BOF to EOF) of info for the sheet at position sheet (1-based). Series
// references compile with the workbook's calculator as it stands (the caller sets its
// separators); fonts and number formats go into the workbook's lists. nullptr when a reference
// does not compile (another workbook, say); why then names it.
std::unique_ptr<TXLSCustomChart> BuildChart(const ChartInfo& info, TXLSWorkbook& book, int sheet, bool chartSheet,
                                            std::string* why = nullptr);

// The chart as a shape of the sheet's drawing over the anchor: the drawing records, the OBJ
// record and the chart's records, as an .xls holds an embedded chart. nullptr beyond the .xls grid.
MSOShapeKept* AddChartShape(TMsoDrawing& drawing, const XLSShapeAnchor& anchor, std::unique_ptr<TXLSCustomChart> chart);

} // namespace qm::xls
