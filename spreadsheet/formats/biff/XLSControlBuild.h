// The .xls records of a form control the model holds as a value: drawing records, the OBJ record
// with the kind's sub-records, and the caption's TXO. An .xls save builds them into the shape's
// cache; a control read from an .xls has them as read.
#pragma once

#include <string>

class TXLSWorkbook;
class TMsoDrawing;
class TMsoShapeContainer;

namespace qm::xls {

// The records of k (its Control) in the drawing of the sheet at position sheet (1-based), its
// cache replaced. Links and input ranges compile with the workbook's calculator as it stands (the
// caller sets its separators). false, the cache untouched, for a kind that is not a form control,
// an anchor beyond the .xls grid, or a link that does not compile to a reference of this workbook.
bool BuildControlRecords(TMsoDrawing& drawing, TMsoShapeContainer& k, TXLSWorkbook& book, int sheet);

} // namespace qm::xls
