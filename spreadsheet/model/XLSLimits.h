// Grid limits of the spreadsheet model and the one policy for what a BIFF8 record cannot hold.
//
// The model keeps rows 0..1048575 and columns 0..16383. A BIFF8 record stores a row in 16 bits
// (0..65535) and a column in 8 bits of a 16-bit field (0..255). Policy, used by every BIFF8
// writer:
//   - a single cell, row or column beyond the BIFF8 grid is left out (refused), never written;
//   - an area whose first corner lies inside the BIFF8 grid is clipped to it (last row 65535,
//     last column 255); an area whose first corner lies beyond it is left out (NormalizeArea);
//   - any other 16-bit field (widths, heights, counts) is clamped to 0..65535 (ClampU16);
// so no value is ever wrapped into a 16-bit field.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qm::xls {

constexpr int32_t MaxRow = 1048575;  // last row index of the model
constexpr int32_t MaxColumn = 16383; // last column index of the model
constexpr int32_t RowCount = MaxRow + 1;
constexpr int32_t ColumnCount = MaxColumn + 1;
constexpr int32_t Biff8MaxRow = 65535;  // last row a BIFF8 record can hold
constexpr int32_t Biff8MaxColumn = 255; // last column a BIFF8 record can hold

inline bool InGrid(int64_t row, int64_t column) {
    return row >= 0 && row <= MaxRow && column >= 0 && column <= MaxColumn;
}
// True when a single cell, row or column can be written to BIFF8 (else it is left out).
inline bool InBiff8Grid(int64_t row, int64_t column) {
    return row >= 0 && row <= Biff8MaxRow && column >= 0 && column <= Biff8MaxColumn;
}
inline bool RowInBiff8(int64_t row) { return row >= 0 && row <= Biff8MaxRow; }
inline bool ColumnInBiff8(int64_t column) { return column >= 0 && column <= Biff8MaxColumn; }
// The last row / column of an area clipped to the BIFF8 grid.
inline uint16_t ClipBiff8Row(int64_t row) { return static_cast<uint16_t>(std::clamp<int64_t>(row, 0, Biff8MaxRow)); }
inline uint16_t ClipBiff8Column(int64_t column) {
    return static_cast<uint16_t>(std::clamp<int64_t>(column, 0, Biff8MaxColumn));
}
// Any other 16-bit field.
inline uint16_t ClampU16(int64_t value) { return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535)); }
inline int16_t ClampI16(int64_t value) { return static_cast<int16_t>(std::clamp<int64_t>(value, -32768, 32767)); }

} // namespace qm::xls
