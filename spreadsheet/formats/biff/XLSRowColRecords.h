// The row and column records of a sheet: ROW, DEFAULTROWHEIGHT, COLINFO, STANDARDWIDTH and
// DEFCOLWIDTH, built from the sheet's row and column lists. Records are whole (id, length, body).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TXLSBlob;
class TXLSColumnInfoList;
class TXLSRowInfoList;

namespace qm::xls {

// ROW record (20 bytes); nullptr for a row beyond the BIFF8 grid (left out). Needs the XF list's
// PrepareReferredLists.
std::unique_ptr<TXLSBlob> BuildRowRecord(const TXLSRowInfoList& rows, int row);
// The same into rec (header and body); false for a row beyond the grid. No allocation: a sheet
// writes one per row.
bool PutRowRecord(const TXLSRowInfoList& rows, int row, uint8_t (&rec)[20]);
std::unique_ptr<TXLSBlob> BuildDefaultRowHeightRecord(const TXLSRowInfoList& rows);

// COLINFO for count columns from first, with the settings of first; nullptr when first lies
// beyond the BIFF8 grid (the run is clipped at column 255).
std::unique_ptr<TXLSBlob> BuildColInfoRecord(const TXLSColumnInfoList& columns, int first, int count);
// nullptr for the default width 2340.
std::unique_ptr<TXLSBlob> BuildStandardWidthRecord(const TXLSColumnInfoList& columns);
std::unique_ptr<TXLSBlob> BuildDefColWidthRecord();
// DEFCOLWIDTH, then one COLINFO per run of equal consecutive columns within 0..255.
std::vector<std::unique_ptr<TXLSBlob>> BuildColumnRecords(const TXLSColumnInfoList& columns);

} // namespace qm::xls
