// Copies of syntax trees, with references moved for copied cells and shifted blocks.
#include "spreadsheet/formula/XLSFormula.h"

#include <algorithm>

#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSReadBudget.h"

namespace qm::xls {

std::unique_ptr<TXLSSyntaxItem> TXLSSyntaxItem::Clone() const {
    // A read copies one tree for every cell of a shared formula: each copy is kept, so each costs
    // the read (the text it was compiled from was paid once).
    XLSReadAccount::Spend(XLSReadAccount::kNodeCost, XLSReadKind::Formula);
    auto n = std::make_unique<TXLSSyntaxItem>(Kind);
    n->Text = Text;
    n->Number = Number;
    n->Value = Value;
    n->Height = Height;
    if (Range) n->Range = std::make_unique<TXLSRangeItem>(*Range);
    for (const auto& c : Children) n->Children.push_back(c->Clone());
    return n;
}

namespace {

void MarkInvalidOutside(TXLSRangeItem& r) {
    if (r.Invalid() || r.Offsets) return;
    if (r.FirstRow < 0 || r.LastRow > MaxRow || r.FirstCol < 0 || r.LastCol > MaxColumn || r.FirstRow > r.LastRow ||
        r.FirstCol > r.LastCol || r.LastRow < 0 || r.FirstCol > MaxColumn || r.FirstRow > MaxRow || r.LastCol < 0)
        r.Kind += rkInvalid;
}

void OrderCorners(TXLSRangeItem& r) {
    if (r.Offsets) return;
    if (r.FirstRow > r.LastRow) {
        std::swap(r.FirstRow, r.LastRow);
        std::swap(r.FirstRowAbs, r.LastRowAbs);
    }
    if (r.FirstCol > r.LastCol) {
        std::swap(r.FirstCol, r.LastCol);
        std::swap(r.FirstColAbs, r.LastColAbs);
    }
}

template <class F>
void ForEachRange(TXLSSyntaxItem& n, F f) {
    if (n.Kind == nkReference && n.Range) f(*n.Range);
    for (auto& c : n.Children) ForEachRange(*c, f);
}

} // namespace

XLSSyntaxTree CopyTreeOffset(const TXLSSyntaxItem& tree, int32_t rowOffset, int32_t columnOffset) {
    XLSSyntaxTree t = tree.Clone();
    if (rowOffset == 0 && columnOffset == 0) return t;
    ForEachRange(*t, [&](TXLSRangeItem& r) {
        if (r.Offsets || r.Invalid()) return;
        auto move = [](int32_t& v, bool abs, int32_t by) {
            if (!abs) v = static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + by, -1, int64_t{1} << 30));
        };
        move(r.FirstRow, r.FirstRowAbs, rowOffset);
        move(r.FirstCol, r.FirstColAbs, columnOffset);
        if (r.IsArea()) {
            move(r.LastRow, r.LastRowAbs, rowOffset);
            move(r.LastCol, r.LastColAbs, columnOffset);
        } else {
            r.LastRow = r.FirstRow;
            r.LastCol = r.FirstCol;
        }
        OrderCorners(r);
        MarkInvalidOutside(r);
    });
    return t;
}

XLSSyntaxTree CopyTreeAdjusted(const TXLSSyntaxItem& tree, int32_t firstRow, int32_t firstColumn, int32_t columnShift,
                               int32_t rowShift, int32_t lastColumn, int32_t lastRow) {
    XLSSyntaxTree t = tree.Clone();
    ForEachRange(*t, [&](TXLSRangeItem& r) {
        // 3-D references name their sheets: whether the shifted block is on them is the caller's
        // business, so they stay.
        if (r.Offsets || r.Invalid() || r.Is3d()) return;
        const bool area = r.IsArea();
        int64_t r1 = r.FirstRow, r2 = area ? r.LastRow : r.FirstRow, c1 = r.FirstCol,
                c2 = area ? r.LastCol : r.FirstCol;
        // first / last coordinate of an axis moved by a shift of the block starting at `from`; a
        // negative shift deletes [from, from - shift - 1].
        auto first = [](int64_t v, int64_t from, int64_t shift) {
            if (v < from) return v;
            return shift < 0 ? std::max(v + shift, from) : v + shift;
        };
        auto last = [](int64_t v, int64_t from, int64_t shift) {
            if (v < from) return v;
            if (shift < 0 && v <= from - shift - 1) return from - 1;
            return v + shift;
        };
        if (rowShift != 0 && !(r.FirstRow == 0 && r.LastRow == MaxRow && area) && c1 >= firstColumn &&
            c2 <= lastColumn) {
            r1 = first(r1, firstRow, rowShift);
            r2 = last(r2, firstRow, rowShift);
            if (rowShift > 0) r2 = std::min<int64_t>(r2, MaxRow);
        }
        if (columnShift != 0 && !(r.FirstCol == 0 && r.LastCol == MaxColumn && area) && r1 >= firstRow &&
            r2 <= lastRow) {
            c1 = first(c1, firstColumn, columnShift);
            c2 = last(c2, firstColumn, columnShift);
            if (columnShift > 0) c2 = std::min<int64_t>(c2, MaxColumn);
        }
        const bool gone = r1 > r2 || c1 > c2;
        r.FirstRow = static_cast<int32_t>(std::clamp<int64_t>(r1, -1, MaxRow + 1));
        r.LastRow = static_cast<int32_t>(std::clamp<int64_t>(r2, -1, MaxRow + 1));
        r.FirstCol = static_cast<int32_t>(std::clamp<int64_t>(c1, -1, MaxColumn + 1));
        r.LastCol = static_cast<int32_t>(std::clamp<int64_t>(c2, -1, MaxColumn + 1));
        if (gone) {
            r.Kind += rkInvalid; // every row (column) it covered was deleted
            return;
        }
        if (area && r.FirstRow == r.LastRow && r.FirstCol == r.LastCol && r.FirstRowAbs == r.LastRowAbs &&
            r.FirstColAbs == r.LastColAbs)
            r.Kind = r.Kind == rkArea ? rkCell : rkCell3d;
        MarkInvalidOutside(r);
    });
    return t;
}

} // namespace qm::xls
