#include "spreadsheet/formats/ooxml/XLSXSheetGrid.h"

#include "spreadsheet/formats/autofit/XLSAutoFit.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace qm::xls {

namespace {

long long ShownColumnEmu(const TXLSColumnInfoList& cols, int32_t c) {
    return std::max(0, ColumnCharsToPixels(cols.GetColumnWidth(c))) * SheetGrid::kEmuPerPixel;
}

long long ShownRowEmu(const TXLSRowInfoList& rows, int32_t r) {
    const TXLSRowInfo* info = r >= 0 ? rows.GetRow(r) : nullptr;
    const double points = RowHeightToPoints((info ? *info : rows.DefaultRow()).Height);
    return std::isfinite(points) && points > 0 ? std::llround(points * SheetGrid::kEmuPerPoint) : 0;
}

long long ColumnEmu(const TXLSColumnInfoList& cols, int32_t c) {
    return cols.IsHidden(c) ? 0 : ShownColumnEmu(cols, c);
}

long long RowEmu(const TXLSRowInfoList& rows, int32_t r) { return rows.IsHidden(r) ? 0 : ShownRowEmu(rows, r); }

long long Offset(long long size, uint16_t units, long long whole) {
    return size * std::min<long long>(units, whole - 1) / whole;
}

uint16_t Units(long long size, long long emu, long long whole) {
    if (size <= 0) return 0;
    emu = std::clamp(emu, 0LL, size);
    return static_cast<uint16_t>(std::clamp<long long>((emu * whole + size / 2) / size, 0, whole - 1));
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

// The line a position lies in and the part of it before the position in units.
void LineAt(const std::vector<long long>& starts, long long defaultSize, int32_t limit, long long pos, long long unit,
            int32_t& line, uint16_t& offset, const std::function<long long(int32_t)>& size) {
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
        offset = static_cast<uint16_t>(unit - 1);
        return;
    }
    line = static_cast<int32_t>(i);
    const long long start = i <= known ? starts[static_cast<size_t>(i)] : starts.back() + (i - known) * defaultSize;
    const long long w = size(line);
    offset = w <= 0 ? 0 : static_cast<uint16_t>(std::clamp<long long>((pos - start) * unit / w, 0, unit - 1));
}

} // namespace

SheetGrid::SheetGrid(const IXLSWorksheet& sheet) : FSheet(sheet) {
    const TXLSColumnInfoList& cols = sheet.Columns();
    const TXLSRowInfoList& rows = sheet.Rows();
    const int32_t lastCol = std::clamp<int32_t>(cols.LastColumn(), -1, MaxColumn - 1);
    const int32_t lastRow = std::clamp<int32_t>(rows.LastRow(), -1, MaxRow - 1);
    FColumnStarts = Starts(lastCol, [&cols](int32_t c) { return ColumnEmu(cols, c); });
    FRowStarts = Starts(lastRow, [&rows](int32_t r) { return RowEmu(rows, r); });
    FDefaultWidth = ColumnEmu(cols, lastCol + 1);
    FDefaultHeight = RowEmu(rows, lastRow + 1);
}

long long SheetGrid::ColumnWidth(int32_t col) const { return ColumnEmu(FSheet.Columns(), col); }

long long SheetGrid::RowHeight(int32_t row) const { return RowEmu(FSheet.Rows(), row); }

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

void SheetGrid::CornerAt(long long x, long long y, int32_t& row, int32_t& col, uint16_t& dy, uint16_t& dx) const {
    LineAt(FColumnStarts, FDefaultWidth, MaxColumn, x, 1024, col, dx, [this](int32_t c) { return ColumnWidth(c); });
    LineAt(FRowStarts, FDefaultHeight, MaxRow, y, 256, row, dy, [this](int32_t r) { return RowHeight(r); });
}

long long SheetGrid::ColumnOffset(int32_t col, uint16_t dx) const {
    return Offset(ShownColumnEmu(FSheet.Columns(), col), dx, 1024);
}

long long SheetGrid::RowOffset(int32_t row, uint16_t dy) const {
    return Offset(ShownRowEmu(FSheet.Rows(), row), dy, 256);
}

uint16_t SheetGrid::ColumnUnits(int32_t col, long long emu) const {
    return Units(ShownColumnEmu(FSheet.Columns(), col), emu, 1024);
}

uint16_t SheetGrid::RowUnits(int32_t row, long long emu) const {
    return Units(ShownRowEmu(FSheet.Rows(), row), emu, 256);
}

long long SheetGrid::X(int32_t col, uint16_t dx) const {
    return ColumnStart(col) + (FSheet.Columns().IsHidden(col) ? 0 : ColumnOffset(col, dx));
}

long long SheetGrid::Y(int32_t row, uint16_t dy) const {
    return RowStart(row) + (FSheet.Rows().IsHidden(row) ? 0 : RowOffset(row, dy));
}

} // namespace qm::xls
