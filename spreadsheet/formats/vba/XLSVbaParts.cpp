#include "spreadsheet/formats/vba/XLSVbaParts.h"

namespace qm::xls {

// Macros are not kept yet.
int KeepVbaParts(const qm::CompoundFile&, TXLSWorkbook&, uint16_t) { return -1; }

} // namespace qm::xls
