#include "spreadsheet/model/XLSAutofilter.h"

#include "spreadsheet/model/XLSLimits.h"

using namespace qm::xls;

void TXLSAutofilter::ClearItems() { FItems.clear(); }

void TXLSAutofilter::SetItemCount(int n) {
    ClearItems();
    if (n > 0) FItems.resize(static_cast<size_t>(std::min(n, ColumnCount)));
}

void TXLSAutofilter::SetArea(int32_t firstRow, int32_t firstColumn, int32_t lastRow, int32_t lastColumn) {
    if (firstColumn > lastColumn) std::swap(firstColumn, lastColumn);
    if (lastRow != 0 && firstRow > lastRow) std::swap(firstRow, lastRow);
    if (firstRow < 1 || firstColumn < 1 || lastColumn > ColumnCount || firstRow > RowCount) return;
    ClearItems();
    FirstRow = firstRow;
    FirstColumn = firstColumn;
    LastRow = lastRow;
    LastColumn = lastColumn;
    SetItemCount(lastColumn - firstColumn + 1);
}

void TXLSAutofilter::SetOrigin(int32_t row, int32_t column) {
    FirstRow = row + 1;
    FirstColumn = column + 1;
}

void TXLSAutofilter::AttachDropDown(int32_t row, int32_t column, int shape) {
    if (!IsActive() && FirstRow < 1) SetOrigin(row, column);
    if (row + 1 != FirstRow) return;
    // The arrow of a column sits on the header row in that column.
    const int32_t position = column + 1 - FirstColumn;
    if (position >= 0 && position < GetCount()) FItems[static_cast<size_t>(position)].DropDownShape = shape;
}

const TXLSAutofilterItem* TXLSAutofilter::GetItem(int index) const {
    return index >= 0 && index < GetCount() ? &FItems[static_cast<size_t>(index)] : nullptr;
}

TXLSAutofilterItem* TXLSAutofilter::GetItem(int index) {
    return index >= 0 && index < GetCount() ? &FItems[static_cast<size_t>(index)] : nullptr;
}

bool TXLSAutofilter::IsFiltered() const {
    if (!IsActive()) return false;
    for (const auto& i : FItems)
        if (i.IsActive()) return true;
    return false;
}

bool TXLSAutofilter::GetArea(XLSArea& area) const {
    if (FirstRow < 1 || FirstColumn < 1 || GetCount() < 1) return false;
    area.Row1 = FirstRow - 1;
    area.Column1 = FirstColumn - 1;
    area.Row2 = LastRow >= FirstRow ? LastRow - 1 : area.Row1;
    area.Column2 = area.Column1 + GetCount() - 1;
    return true;
}

namespace {

// Where the span [first, last] goes when the lines from `from` on shift by `by` (an insert when
// positive; a delete of the -by lines at from .. from - by - 1 when negative). Inserting at the
// span's first line moves it; inserting inside it grows it. False when the whole span is deleted.
bool ShiftSpan(int32_t& first, int32_t& last, bool open, int32_t from, int32_t by) {
    if (by > 0) {
        if (from <= first) {
            first += by;
            if (!open) last += by;
        } else if (!open && from <= last) {
            last += by;
        }
        return true;
    }
    const int32_t n = -by, gone2 = from + n - 1;
    auto map = [&](int32_t v, bool upper) {
        if (v < from) return v;
        if (v > gone2) return v - n;
        return upper ? from - 1 : from;
    };
    if (open) {
        if (first >= from && first <= gone2) return false;
        first = map(first, false);
        return true;
    }
    const int32_t f = map(first, false), l = map(last, true);
    if (l < f) return false;
    first = f;
    last = l;
    return true;
}

} // namespace

void TXLSAutofilter::CellsMoved(const XLSArea* gone, const XLSArea& moved, int32_t rowOffset, int32_t columnOffset) {
    XLSArea a;
    if (!GetArea(a) || (rowOffset != 0) == (columnOffset != 0)) return;
    const bool rows = rowOffset != 0;
    // Only a shift across the filter's whole width (rows) or height (columns) moves it.
    if (rows ? (moved.Column1 > a.Column1 || moved.Column2 < a.Column2)
             : (moved.Row1 > a.Row1 || (LastRow != 0 && moved.Row2 < a.Row2)))
        return;
    const int32_t from = gone ? (rows ? gone->Row1 : gone->Column1) : (rows ? moved.Row1 : moved.Column1);
    const int32_t by = rows ? rowOffset : columnOffset;
    if (rows) {
        int32_t first = a.Row1, last = a.Row2;
        if (!ShiftSpan(first, last, LastRow == 0, from, by)) {
            *this = TXLSAutofilter();
            return;
        }
        FirstRow = first + 1;
        if (LastRow != 0) LastRow = last + 1;
        if (FirstRow > RowCount || LastRow > RowCount) *this = TXLSAutofilter();
        return;
    }
    int32_t first = a.Column1, last = a.Column2;
    if (!ShiftSpan(first, last, false, from, by)) {
        *this = TXLSAutofilter();
        return;
    }
    // The items follow their columns: new ones for inserted columns, none for deleted ones.
    if (by > 0 && from > a.Column1 && from <= a.Column2)
        FItems.insert(FItems.begin() + (from - a.Column1), static_cast<size_t>(by), TXLSAutofilterItem());
    if (by < 0) {
        const int32_t lo = std::max(from, a.Column1), hi = std::min(from - by - 1, a.Column2);
        if (lo <= hi) FItems.erase(FItems.begin() + (lo - a.Column1), FItems.begin() + (hi - a.Column1 + 1));
    }
    if (last >= ColumnCount || static_cast<int32_t>(FItems.size()) > ColumnCount) {
        *this = TXLSAutofilter();
        return;
    }
    FirstColumn = first + 1;
    LastColumn = last + 1;
}
