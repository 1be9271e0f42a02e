// Inside the .xlsx writer: the form controls of a sheet (legacy VML shapes and their
// control-properties parts) and its groups of shapes (in the drawing part).
#pragma once

#include "spreadsheet/formats/ooxml/XLSXSheetGrid.h"
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"
#include "spreadsheet/model/XLSDrawing.h"

#include <string>
#include <vector>

namespace qm::xls::xlsxout {

// A legacy shape's position style for the box, by the sheet's column widths and row heights.
std::string VmlBoxStyle(const XLSShapeAnchor& a, const SheetGrid& g, int z);
// The controls a save writes, in the sheet's order.
std::vector<XLSFormControl> FormControlsOf(const IXLSWorksheet& sheet);
// Their control-properties relationships, before the sheet part is written.
void PlanControlParts(const std::vector<XLSFormControl>& controls, int index, TXLSXRelations& sheetRels);
// Their shapes inside the open VML drawing (shape ids go on from shapeId), placed by the sheet's
// column widths and row heights.
void WriteVmlControls(TXMLWriter& w, const IXLSWorksheet& sheet, const std::vector<XLSFormControl>& controls,
                      int& shapeId);
// The sheet's list of them (shape ids from firstShapeId, as the VML drawing numbers them): what
// ties each to its properties part and gives its name.
void WriteControlList(TXMLWriter& w, const std::vector<XLSFormControl>& controls, int index, int firstShapeId,
                      TXLSXRelations& sheetRels);
// Their control-properties parts, after the VML part is closed.
void WriteControlParts(WriteContext& c, const std::vector<XLSFormControl>& controls, int index);

} // namespace qm::xls::xlsxout
