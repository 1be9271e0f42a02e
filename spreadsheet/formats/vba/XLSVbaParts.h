// The VBA project storage and the "Ctls" stream of a workbook with macros: copied into the
// workbook when an .xls file is read, written back unchanged when it is saved as BIFF8.
#pragma once

#include <cstdint>

class TXLSWorkbook;

namespace qm {
class CompoundFile;
}

namespace qm::xls {

// Copies "_VBA_PROJECT_CUR" (BIFF8) or "_VBA_PROJECT" (BIFF5) and "Ctls" from the opened file
// into the workbook: 1 when a project was kept, -1 when there is none (the load goes on).
int KeepVbaParts(const qm::CompoundFile& File, TXLSWorkbook& Book, uint16_t BiffVersion);

} // namespace qm::xls
