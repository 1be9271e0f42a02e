#include "spreadsheet/formats/biff/XLSReadHooks.h"

namespace qm::xls {

// Until the feature stores read them, these records are passed over.
int ReadSheetFeatureRecord(const TXLSReadContext&, uint16_t, const TXLSRecordBodies&) { return 1; }

} // namespace qm::xls
