// A chart's BIFF8 records made from its plain value: the .xls save makes them for a chart that
// holds none (read from another format), and BuildChart gives a chart as an .xls holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/formats/biff/XLSChartRead.h"

class TXLSCustomChart;
class TXLSWorkbook;
class TMsoDrawing;
class TMsoShapeContainer;
class TMsoShapeContainer;
struct XLSShapeAnchor;

namespace qm::xls {

// The chart substream (BOF to EOF) of info for the sheet at position sheet (1-based). Series
// references compile with the workbook's calculator as it stands (the caller sets its
// separators); fonts and number formats go into the workbook's lists. nullptr when a reference
// does not compile (another workbook, say); why then names it. The chart's value is what its
// records read as, as for a chart read from an .xls.
std::unique_ptr<TXLSCustomChart> BuildChart(const ChartInfo& info, TXLSWorkbook& book, int sheet, bool chartSheet,
                                            std::string* why = nullptr);

// Before an .xls save: every chart that holds no records (read from another format) gets them
// made from its value, an embedded one its drawing records as well (beyond the .xls grid it is
// left out). Its texts are cut to what an .xls holds (FitXlsChartTexts). The charts given records
// now, which the save gives up again when it ends (ForgetMadeRecords).
std::vector<TXLSCustomChart*> PrepareXlsCharts(TXLSWorkbook& book);
// The records made for the charts go: each holds its value alone again.
void ForgetMadeRecords(const std::vector<TXLSCustomChart*>& charts);
// Whether an .xls save writes the shape as an embedded chart: one holding its drawing records,
// or one made from its value inside the .xls grid.
bool XlsWritesChart(const TMsoShapeContainer& shape);
// Cuts what an .xls chart cannot hold: texts past 255 characters, series past 255 (trend lines and
// error bars among them), points past 32,000, the colours and size of automatic markers; the kinds
// cut, named as losses, with lines drawn thinner than they are (an .xls has four widths, the
// widest 2.25 points).
std::vector<std::string> FitXlsChartTexts(ChartInfo& info);

// The chart as a shape of the sheet's drawing over the anchor: the drawing records, the OBJ
// record and the chart's records, as an .xls holds an embedded chart. nullptr beyond the .xls grid.
TMsoShapeContainer* AddChartShape(TMsoDrawing& drawing, const XLSShapeAnchor& anchor,
                                  std::unique_ptr<TXLSCustomChart> chart);

} // namespace qm::xls
