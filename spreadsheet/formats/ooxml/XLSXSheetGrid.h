// Where drawings sit on a sheet of an .xlsx: positions in English metric units from the sheet's
// corner by the sheet's real column widths and row heights.
#pragma once

#include <cstdint>
#include <vector>

class IXLSWorksheet;

namespace qm::xls {

// The sheet's columns and rows as drawings measure them, in English metric units: a column its
// width in screen pixels (hidden: none), a row its height in points. Lines past the last one the
// sheet sets all have the default size and are not walked.
class SheetGrid {
public:
    static constexpr long long kEmuPerPixel = 9525, kEmuPerPoint = 12700;
    explicit SheetGrid(const IXLSWorksheet& sheet);
    long long ColumnWidth(int32_t col) const;
    long long RowHeight(int32_t row) const;
    // The left edge of a column / top edge of a row from the sheet's corner.
    long long ColumnStart(int32_t col) const;
    long long RowStart(int32_t row) const;
    // The cell a point lies in, with the offsets of an .xls anchor (1/1024 of the column, 1/256
    // of the row); cells end at the model's last column and row.
    void CornerAt(long long x, long long y, int32_t& row, int32_t& col, uint16_t& dy, uint16_t& dx) const;
    // An anchor's offset into its cell (1/1024 of the column, 1/256 of the row) in English metric
    // units and back. A hidden line counts by the size it has when shown, so the offset survives.
    // Units to metric round down and metric to units to the nearest, so units come back unchanged.
    long long ColumnOffset(int32_t col, uint16_t dx) const;
    long long RowOffset(int32_t row, uint16_t dy) const;
    uint16_t ColumnUnits(int32_t col, long long emu) const;
    uint16_t RowUnits(int32_t row, long long emu) const;
    // A corner of an anchor from the sheet's corner (in a hidden line: where the line is).
    long long X(int32_t col, uint16_t dx) const;
    long long Y(int32_t row, uint16_t dy) const;

private:
    const IXLSWorksheet& FSheet;
    std::vector<long long> FColumnStarts, FRowStarts; // up to one past the last set line
    long long FDefaultWidth = 0, FDefaultHeight = 0;
};

} // namespace qm::xls
