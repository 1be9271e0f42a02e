// The .xls records of a group of pictures and drawn shapes the model holds as a value: the group's
// drawing records with each child's, its OBJ records and its texts' TXO. An .xls save builds them
// into the shape's cache; a group read from an .xls has them as read, and ReadShapeGroup reads
// its value from them.
#pragma once

class TMsoDrawing;
class TMsoShapeContainer;
class TXLSWorkbook;

namespace qm::xls {

// The records of k (its Group) in the drawing, its cache replaced. false, the cache untouched, for
// a group the model can't hold or an anchor beyond the .xls grid.
bool BuildGroupRecords(TMsoDrawing& drawing, TMsoShapeContainer& k);

// Before an .xls save: the records of every group and form control of the workbook that has a
// value and no cache. Returns how many could not be built (the save leaves them out).
int BuildShapeValueRecords(TXLSWorkbook& book);

} // namespace qm::xls
