// The shared-string table as a BIFF8 save writes it: SST (+ CONTINUE) and EXTSST (+ CONTINUE).
#pragma once

#include <cstdint>

class TXLSBlobList;
class TXLSStringTable;

namespace qm::xls {

// Appends SST (+ CONTINUE) and EXTSST (+ CONTINUE) to Dest; StreamOffset is the stream position at
// which the SST record starts. Nothing is written when no string is referenced. Call the table's
// AssignSaveIndexes first. Returns 1.
int WriteSSTRecords(const TXLSStringTable& table, TXLSBlobList& Dest, uint32_t StreamOffset);

} // namespace qm::xls
