// Positions of note and picture boxes over the grid: columns and rows walked in hundredths of a
// point, so that sums of two-decimal widths compare exactly.
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cmath>

using namespace qm::xls;

namespace {

// Characters to points: 225/40 points (7.5 pixels at 96 per inch) a character.
int64_t ColumnHundredths(const TXLSColumnInfoList& cols, int32_t column) {
    if (cols.IsHidden(column)) return 0;
    const int64_t chars = std::llround(cols.GetColumnWidth(column) * 100);
    return (chars * 225 + 20) / 40;
}

int64_t RowHundredths(const TXLSRowInfoList& rows, int32_t row) {
    if (rows.IsHidden(row)) return 0;
    return std::llround(rows.GetRowHeight(row) * 100);
}

bool ToHundredths(double points, int64_t& out) {
    if (!std::isfinite(points) || std::fabs(points) > 1e12) return false;
    out = std::llround(std::fabs(points) * 100);
    return true;
}

// Walks from the neighbour of start (upwards for dir 1, downwards for -1) until the running sum of
// sizes reaches distance; the offset is the part of the found line covered, in units, measured
// from its far edge when walking down.
template <class Size>
bool Walk(int64_t start, int dir, int64_t distance, int64_t modelLimit, int64_t fileLimit, int64_t unit, Size size,
          int32_t& found, int32_t& offset) {
    int64_t sum = 0;
    for (int64_t i = start + dir;; i += dir) {
        if (i < 0 || i > modelLimit) return false;
        if (dir > 0 && i > fileLimit) return false; // every later line lies beyond too
        const int64_t w = size(static_cast<int32_t>(i));
        const int64_t prev = sum;
        sum += w;
        if (sum < distance) continue;
        if (i > fileLimit) return false;
        // A line of no size can be reached only exactly on its border.
        const int64_t covered = w == 0 ? 0 : ((distance - prev) * unit * 2 + w) / (2 * w);
        const int64_t part = w == 0 ? unit : covered;
        found = static_cast<int32_t>(i);
        offset = static_cast<int32_t>(dir > 0 ? part : unit - part);
        return true;
    }
}

} // namespace

int64_t IXLSWorksheet::DrawingColumnEmu(int32_t column) const {
    return std::max(0, ColumnCharsToPixels(Columns().GetColumnWidth(column))) * int64_t{9525};
}

int64_t IXLSWorksheet::DrawingRowEmu(int32_t row) const {
    const TXLSRowInfo* info = row >= 0 ? Rows().GetRow(row) : nullptr;
    const double points = RowHeightToPoints((info ? *info : Rows().DefaultRow()).Height);
    return std::isfinite(points) && points > 0 ? std::llround(points * 12700) : 0;
}

double IXLSWorksheet::GetColumnWidthPoints(int32_t column) const {
    return static_cast<double>(ColumnHundredths(Columns(), column)) / 100;
}

double IXLSWorksheet::GetRowHeightPoints(int32_t row) const {
    return static_cast<double>(RowHundredths(Rows(), row)) / 100;
}

bool IXLSWorksheet::FindColumnOffset(int32_t column, double distance, int32_t& found, int32_t& offset) const {
    int64_t d = 0;
    if (!ToHundredths(distance, d)) return false;
    const TXLSColumnInfoList& cols = Columns();
    return Walk(
        column, distance >= 0 ? 1 : -1, d, MaxColumn, Biff8MaxColumn, 1024,
        [&cols](int32_t c) { return ColumnHundredths(cols, c); }, found, offset);
}

bool IXLSWorksheet::FindRowOffset(int32_t row, double distance, int32_t& found, int32_t& offset) const {
    int64_t d = 0;
    if (!ToHundredths(distance, d)) return false;
    const TXLSRowInfoList& rows = Rows();
    return Walk(
        row, distance >= 0 ? 1 : -1, d, MaxRow, Biff8MaxRow, 256, [&rows](int32_t r) { return RowHundredths(rows, r); },
        found, offset);
}

XLSAnchor IXLSWorksheet::GetDefaultCommentAnchor(int32_t row, int32_t column, double width, double height) const {
    XLSAnchor a;
    // Beside the cell on its right, else on its left, else fixed cells.
    if (!(FindColumnOffset(column, 10.5, a.Col1, a.Dx1) && FindColumnOffset(column, 10.5 + width, a.Col2, a.Dx2)) &&
        !(FindColumnOffset(column, -10.5, a.Col2, a.Dx2) && FindColumnOffset(column, -(10.5 + width), a.Col1, a.Dx1))) {
        a.Col1 = column < 253 ? column + 1 : column - 1;
        a.Dx1 = 192;
        a.Col2 = a.Col1 + 1;
        a.Dx2 = 806;
    }
    // A little above the cell's top, else below the cell, else above it, else fixed rows.
    if (!(FindRowOffset(row, -10.5, a.Row1, a.Dy1) && FindRowOffset(row - 1, height - 10.5, a.Row2, a.Dy2)) &&
        !(FindRowOffset(row, 0, a.Row1, a.Dy1) && FindRowOffset(row, height, a.Row2, a.Dy2)) &&
        !(FindRowOffset(row, -(height + 5), a.Row1, a.Dy1) && FindRowOffset(row, -5, a.Row2, a.Dy2))) {
        a.Row1 = row >= 65532 ? row - 4 : std::max(row - 1, 0);
        a.Dy1 = 105;
        a.Row2 = a.Row1 + 4;
        a.Dy2 = 196;
    }
    return a;
}

bool IXLSWorksheet::AnchorToPoints(const XLSAnchor& a, double& left, double& top, double& width, double& height) const {
    auto bad = [](int32_t line, int32_t off, int32_t lineLimit, int32_t unit) {
        return line < 0 || line > lineLimit || off < 0 || off > unit;
    };
    if (bad(a.Col1, a.Dx1, MaxColumn, 1024) || bad(a.Col2, a.Dx2, MaxColumn, 1024) || bad(a.Row1, a.Dy1, MaxRow, 256) ||
        bad(a.Row2, a.Dy2, MaxRow, 256))
        return false;
    if (a.Col2 < a.Col1 || (a.Col2 == a.Col1 && a.Dx2 < a.Dx1) || a.Row2 < a.Row1 ||
        (a.Row2 == a.Row1 && a.Dy2 < a.Dy1))
        return false;
    const TXLSColumnInfoList& cols = Columns();
    const TXLSRowInfoList& rows = Rows();
    // Hundredths of a point from the grid's origin.
    auto x = [&cols](int32_t col, int32_t dx) {
        int64_t sum = 0;
        for (int32_t c = 0; c < col; ++c) sum += ColumnHundredths(cols, c);
        return static_cast<double>(sum) + static_cast<double>(ColumnHundredths(cols, col)) * dx / 1024;
    };
    auto y = [&rows](int32_t row, int32_t dy) {
        int64_t sum = 0;
        for (int32_t r = 0; r < row; ++r) sum += RowHundredths(rows, r);
        return static_cast<double>(sum) + static_cast<double>(RowHundredths(rows, row)) * dy / 256;
    };
    const double x1 = x(a.Col1, a.Dx1), y1 = y(a.Row1, a.Dy1);
    left = x1 / 100;
    top = y1 / 100;
    width = (x(a.Col2, a.Dx2) - x1) / 100;
    height = (y(a.Row2, a.Dy2) - y1) / 100;
    return true;
}

bool IXLSWorksheet::PointsToAnchor(double left, double top, double width, double height, XLSAnchor& anchor) const {
    if (!(left >= 0 && top >= 0 && width >= 0 && height >= 0)) return false;
    XLSAnchor a;
    // From the neighbour of line -1: the first column / row of the grid.
    if (!FindColumnOffset(-1, left, a.Col1, a.Dx1) || !FindColumnOffset(-1, left + width, a.Col2, a.Dx2) ||
        !FindRowOffset(-1, top, a.Row1, a.Dy1) || !FindRowOffset(-1, top + height, a.Row2, a.Dy2))
        return false;
    anchor = a;
    return true;
}
