// A form control read from another format made into the shape an .xls holds: drawing records,
// the OBJ record with the kind's sub-records, and the caption's TXO. The model keeps it as it
// keeps a control read from an .xls, so every save writes it and ReadFormControl reads it.
#pragma once

#include <string>

#include "spreadsheet/formats/biff/XLSKeptShapes.h"

class TXLSWorkbook;
class TMsoDrawing;
class MSOShapeKept;

namespace qm::xls {

// The control over c.Anchor in the drawing of the sheet at position sheet (1-based). Links and
// input ranges compile with the workbook's calculator as it stands (the caller sets its
// separators). nullptr for a kind that is not a form control, an anchor beyond the .xls grid, or a
// link that does not compile to a reference of this workbook.
MSOShapeKept* AddFormControlShape(TMsoDrawing& drawing, const XLSFormControl& c, TXLSWorkbook& book, int sheet);

} // namespace qm::xls
