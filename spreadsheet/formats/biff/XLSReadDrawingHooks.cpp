#include "spreadsheet/formats/biff/XLSReadHooks.h"

namespace qm::xls {

// Until the drawing layer reads them, drawing records are passed over.
int ReadDrawingGroupRecord(const TXLSReadContext&, const TXLSRecordBodies&) { return 1; }
int ReadSheetDrawingRecord(const TXLSReadContext&, uint16_t, const TXLSRecordBodies&) { return 1; }
int FinishSheetDrawing(const TXLSReadContext&) { return 1; }

} // namespace qm::xls
