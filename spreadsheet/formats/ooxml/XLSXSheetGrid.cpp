#include "spreadsheet/formats/ooxml/XLSXSheetGrid.h"

#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <functional>

namespace qm::xls {

namespace {

long long ColumnEmu(const IXLSWorksheet& sheet, int32_t c) {
    return sheet.Columns().IsHidden(c) ? 0 : sheet.DrawingColumnEmu(c);
}

long long RowEmu(const IXLSWorksheet& sheet, int32_t r) {
    return sheet.Rows().IsHidden(r) ? 0 : sheet.DrawingRowEmu(r);
}

// Lines 0..last and the one after: their start positions (last + 2 entries).
template <class Size>
std::vector<long long> Starts(int32_t last, Size size) {
    std::vector<long long> starts;
    starts.reserve(static_cast<size_t>(last) + 2);
    long long at = 0;
    for (int32_t i = 0; i <= last + 1; ++i) {
        starts.push_back(at);
        at += size(i);
    }
    return starts;
}

// The line a position lies in and the part of it before the position.
void LineAt(const std::vector<long long>& starts, long long defaultSize, int32_t limit, long long pos, int32_t& line,
            int64_t& offset, const std::function<long long(int32_t)>& size) {
    pos = std::max(0LL, pos);
    const long long known = static_cast<long long>(starts.size()) - 1; // the first line of default size
    long long i;
    if (pos < starts.back() || defaultSize <= 0) {
        i = std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin() - 1;
        i = std::clamp<long long>(i, 0, known);
    } else {
        i = known + (pos - starts.back()) / defaultSize;
    }
    if (i > limit) {
        line = limit;
        offset = size(limit);
        return;
    }
    line = static_cast<int32_t>(i);
    const long long start = i <= known ? starts[static_cast<size_t>(i)] : starts.back() + (i - known) * defaultSize;
    offset = std::clamp<long long>(pos - start, 0, size(line));
}

} // namespace

SheetGrid::SheetGrid(const IXLSWorksheet& sheet) : FSheet(sheet) {
    const int32_t lastCol = std::clamp<int32_t>(sheet.Columns().LastColumn(), -1, MaxColumn - 1);
    const int32_t lastRow = std::clamp<int32_t>(sheet.Rows().LastRow(), -1, MaxRow - 1);
    FColumnStarts = Starts(lastCol, [&sheet](int32_t c) { return ColumnEmu(sheet, c); });
    FRowStarts = Starts(lastRow, [&sheet](int32_t r) { return RowEmu(sheet, r); });
    FDefaultWidth = ColumnEmu(sheet, lastCol + 1);
    FDefaultHeight = RowEmu(sheet, lastRow + 1);
}

long long SheetGrid::ColumnWidth(int32_t col) const { return ColumnEmu(FSheet, col); }

long long SheetGrid::RowHeight(int32_t row) const { return RowEmu(FSheet, row); }

long long SheetGrid::ColumnStart(int32_t col) const {
    const long long known = static_cast<long long>(FColumnStarts.size()) - 1;
    if (col <= known) return FColumnStarts[static_cast<size_t>(std::max(col, 0))];
    return FColumnStarts.back() + (col - known) * FDefaultWidth;
}

long long SheetGrid::RowStart(int32_t row) const {
    const long long known = static_cast<long long>(FRowStarts.size()) - 1;
    if (row <= known) return FRowStarts[static_cast<size_t>(std::max(row, 0))];
    return FRowStarts.back() + (row - known) * FDefaultHeight;
}

void SheetGrid::CornerAt(long long x, long long y, int32_t& row, int32_t& col, int64_t& dy, int64_t& dx) const {
    LineAt(FColumnStarts, FDefaultWidth, MaxColumn, x, col, dx, [this](int32_t c) { return ColumnWidth(c); });
    LineAt(FRowStarts, FDefaultHeight, MaxRow, y, row, dy, [this](int32_t r) { return RowHeight(r); });
}

long long SheetGrid::X(int32_t col, int64_t dx) const {
    return ColumnStart(col) + (FSheet.Columns().IsHidden(col) ? 0 : dx);
}

long long SheetGrid::Y(int32_t row, int64_t dy) const { return RowStart(row) + (FSheet.Rows().IsHidden(row) ? 0 : dy); }

} // namespace qm::xls
