#include "spreadsheet/model/XLSAutofilter.h"

#include "spreadsheet/model/XLSBodyReader.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStrings.h"

#include <cstring>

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

TXLSAutofilterItem* TXLSAutofilter::GetItem(int index) {
    return index >= 0 && index < GetCount() ? &FItems[static_cast<size_t>(index)] : nullptr;
}

bool TXLSAutofilter::IsFiltered() const {
    if (!IsActive()) return false;
    for (const auto& i : FItems)
        if (i.IsActive()) return true;
    return false;
}

bool TXLSAutofilter::GetArea(TXLSArea& area) const {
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

void TXLSAutofilter::CellsMoved(const TXLSArea* gone, const TXLSArea& moved, int32_t rowOffset, int32_t columnOffset) {
    TXLSArea a;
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

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}

// Type, comparison and the 8 value bytes of a condition; the text of a string condition is
// returned for after the two conditions.
void PutDOPER(std::vector<uint8_t>& b, const std::optional<TXLSAutofilterDOPER>& d, std::u16string& text) {
    text.clear();
    if (!d) {
        b.insert(b.end(), 10, 0);
        return;
    }
    b.push_back(d->DataType);
    b.push_back(d->Comparison);
    switch (d->DataType) {
    case afRK: {
        const uint32_t* v = std::get_if<uint32_t>(&d->Value);
        Put32(b, v ? *v : 0);
        Put32(b, 0);
        break;
    }
    case afNumber: {
        const double* v = std::get_if<double>(&d->Value);
        const double x = v ? *v : 0;
        uint8_t raw[8];
        std::memcpy(raw, &x, 8);
        b.insert(b.end(), raw, raw + 8);
        break;
    }
    case afString: {
        const std::string* v = std::get_if<std::string>(&d->Value);
        text = qm::Utf8ToUtf16(v ? *v : std::string()).substr(0, 255);
        Put32(b, 0);
        b.push_back(static_cast<uint8_t>(text.size()));
        Put16(b, 0);
        b.push_back(0);
        break;
    }
    case afBoolErr: {
        const uint8_t* v = std::get_if<uint8_t>(&d->Value);
        b.push_back(0);
        b.push_back(v ? *v : 0);
        Put32(b, 0);
        Put16(b, 0);
        break;
    }
    default: b.insert(b.end(), 8, 0); break;
    }
}

bool Equal(const std::optional<TXLSAutofilterDOPER>& d) { return d && d->DataType != afNone && d->Comparison == 2; }

} // namespace

size_t TXLSAutofilter::WriteRecords(TXLSRecordOut& out, bool biff5) const {
    if (!IsActive() || !RowInBiff8(FirstRow - 1) || !ColumnInBiff8(FirstColumn - 1)) return 0;
    // Columns past the BIFF8 grid stay out.
    const int count = std::min(GetCount(), Biff8MaxColumn + 2 - FirstColumn);
    size_t bytes = 0;
    if (IsFiltered()) {
        out.emplace_back(0x009B, std::vector<uint8_t>());
        bytes += 4;
    }
    std::vector<uint8_t> info;
    Put16(info, static_cast<uint32_t>(count));
    bytes += 4 + info.size();
    out.emplace_back(0x009D, std::move(info));
    for (int i = 0; i < count; ++i) {
        const TXLSAutofilterItem& it = FItems[static_cast<size_t>(i)];
        if (!it.IsActive()) continue;
        uint32_t flags = it.Join & 3;
        if (Equal(it.Condition1)) flags |= 0x04;
        if (Equal(it.Condition2)) flags |= 0x08;
        if (!biff5) {
            flags |= (it.TopNFlags & 3u) << 4;
            if (it.TopNFlags) flags |= (it.TopNCount & 0x1FFu) << 7;
        }
        std::vector<uint8_t> b;
        Put16(b, static_cast<uint32_t>(i));
        Put16(b, flags);
        std::u16string t1, t2;
        PutDOPER(b, it.Condition1, t1);
        PutDOPER(b, it.Condition2, t2);
        for (const std::u16string* t : {&t1, &t2}) {
            if (t->empty()) continue;
            if (biff5) {
                for (char16_t c : *t) b.push_back(static_cast<uint8_t>(c));
            } else {
                b.push_back(1);
                for (char16_t c : *t) Put16(b, c);
            }
        }
        bytes += 4 + b.size();
        out.emplace_back(0x009E, std::move(b));
    }
    return bytes;
}

int TXLSAutofilter::ParseAUTOFILTER(const uint8_t* data, size_t size, uint16_t biffVersion) {
    TBodyReader r(data, size);
    const uint16_t column = r.U16();
    const uint16_t flags = r.U16();
    TXLSAutofilterDOPER d[2];
    size_t lengths[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        TXLSAutofilterDOPER& x = d[k];
        x.DataType = r.U8();
        x.Comparison = r.U8();
        if (!r.Has(8)) return -1;
        const uint8_t* v = r.Here();
        switch (x.DataType) {
        case afRK: x.Value = uint32_t(v[0] | (v[1] << 8) | (v[2] << 16) | (uint32_t(v[3]) << 24)); break;
        case afNumber: {
            double n;
            std::memcpy(&n, v, 8);
            x.Value = n;
            break;
        }
        case afString: lengths[k] = v[4]; break;
        case afBoolErr: x.Value = v[1]; break;
        default: break;
        }
        r.Skip(8);
    }
    // The texts follow in condition order.
    for (int k = 0; k < 2; ++k) {
        if (d[k].DataType != afString) continue;
        const std::u16string text = biffVersion == 0x0500 ? r.Latin1(lengths[k]) : r.Biff8Chars(lengths[k]);
        if (!r.Ok()) return -1;
        d[k].Value = qm::Utf16ToUtf8(text);
    }
    if (!r.Ok()) return -1;
    TXLSAutofilterItem* it = GetItem(column);
    if (!it) return 1;
    it->Join = flags & 3;
    it->TopNFlags = (flags >> 4) & 3;
    it->TopNCount = static_cast<uint16_t>(flags >> 7);
    it->Condition1 = d[0];
    it->Condition2 = d[1];
    if (d[0].DataType == afNone && d[0].Comparison == 0) it->Condition1.reset();
    if (d[1].DataType == afNone && d[1].Comparison == 0) it->Condition2.reset();
    return 1;
}
