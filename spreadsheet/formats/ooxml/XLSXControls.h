// Inside the .xlsx writer: the form controls of a sheet (legacy VML shapes and their
// control-properties parts) and its groups of shapes (in the drawing part).
#pragma once

#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"
#include "spreadsheet/model/XLSDrawing.h"

#include <vector>

namespace qm::xls::xlsxout {

// The controls a save writes, in the sheet's order.
std::vector<XLSFormControl> FormControlsOf(const IXLSWorksheet& sheet);
// Their control-properties relationships, before the sheet part is written.
void PlanControlParts(const std::vector<XLSFormControl>& controls, int index, TXLSXRelations& sheetRels);
// Their shapes inside the open VML drawing (shape ids go on from shapeId), placed by the sheet's
// column widths and row heights.
void WriteVmlControls(TXMLWriter& w, const IXLSWorksheet& sheet, const std::vector<XLSFormControl>& controls,
                      int& shapeId);
// Their control-properties parts, after the VML part is closed.
void WriteControlParts(WriteContext& c, const std::vector<XLSFormControl>& controls, int index);

} // namespace qm::xls::xlsxout
