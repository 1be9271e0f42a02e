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
    // The cell a point lies in, with the point's offsets into it; cells end at the model's last
    // column and row (a point beyond lies at the last one's far edge).
    void CornerAt(long long x, long long y, int32_t& row, int32_t& col, int64_t& dy, int64_t& dx) const;
    // A corner of an anchor from the sheet's corner (in a hidden line: where the line is).
    long long X(int32_t col, int64_t dx) const;
    long long Y(int32_t row, int64_t dy) const;

private:
    const IXLSWorksheet& FSheet;
    std::vector<long long> FColumnStarts, FRowStarts; // up to one past the last set line
    long long FDefaultWidth = 0, FDefaultHeight = 0;
};

} // namespace qm::xls
