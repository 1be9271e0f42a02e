/*
 * TXLSRange is a rectangular area of one worksheet: a shared sheet pointer, an area whose corners
 * the constructor orders and clamps into the grid, and a view that decides whether Count and
 * indexed items run over rows or columns. Values go cell by cell through writeCell and readCell.
 * Alignment, fill and protection setters pass a function to ApplyXF, which dispatches on the
 * range's shape and reaches cells through WalkCell, an XFWalkState caching the last old-to-new XF
 * pair. Insert and Delete dissolve crossing merged areas, move or delete cells, then shift merges,
 * formulas, sheet features, notes and row or column records.
 */
#include "spreadsheet/model/XLSRange.h"

#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>
#include <stdexcept>

using namespace qm::xls;

namespace {

// Notes go with the cells: those on deleted cells (gone) or pushed off the grid are removed, the
// rest of the moved block is shifted. A sheet without a drawing has none to move.
void NotesMoved(IXLSWorksheet& sheet, const XLSArea* gone, const XLSArea& moved, int32_t rowOffset,
                int32_t columnOffset) {
    if (!sheet.GetDrawing()) return;
    TXLSComments& notes = sheet.Comments();
    if (gone) notes.DeleteInArea(gone->Row1, gone->Column1, gone->Row2, gone->Column2);
    // A downward shift by rowOffset would push the notes in the last rowOffset rows of the moved
    // columns past MaxRow, so they are deleted before the move; with rowOffset 3 that is rows
    // MaxRow-2..MaxRow. Negative offsets, used for deletions, skip this step.
    if (rowOffset > 0) notes.DeleteInArea(MaxRow - rowOffset + 1, moved.Column1, MaxRow, moved.Column2);
    if (columnOffset > 0) notes.DeleteInArea(moved.Row1, MaxColumn - columnOffset + 1, moved.Row2, MaxColumn);
    // Runs after the deletions, so every note that remains lands inside the grid.
    notes.MoveInArea(moved.Row1, moved.Column1, moved.Row2, moved.Column2, rowOffset, columnOffset);
}

// Swaps reversed corners before clamping each coordinate into the grid, so {Row1 5, Column1 2,
// Row2 1, Column2 0} becomes {1, 0, 5, 2}, and a negative coordinate becomes 0.
XLSArea OrderedInSheet(XLSArea a) {
    if (a.Row1 > a.Row2) std::swap(a.Row1, a.Row2);
    if (a.Column1 > a.Column2) std::swap(a.Column1, a.Column2);
    a.Row1 = std::clamp(a.Row1, 0, MaxRow);
    a.Row2 = std::clamp(a.Row2, 0, MaxRow);
    a.Column1 = std::clamp(a.Column1, 0, MaxColumn);
    a.Column2 = std::clamp(a.Column2, 0, MaxColumn);
    return a;
}

// A value write over more cells than this is refused: it could only exhaust memory.
constexpr int64_t kMaxValueCells = int64_t(1) << 24;

// Written by the vector and 2-D SetValue overloads into cells that the supplied values do not
// reach.
const std::string kNotAvailable = "#N/D";

} // namespace

// ---- the sheet's ranges ------------------------------------------------------------------------

std::shared_ptr<IXLSRange> IXLSWorksheet::GetCells() {
    // Spans the whole grid, so GetShape reports it as Columns.
    return std::make_shared<TXLSRange>(Share(), XLSArea{0, 0, MaxRow, MaxColumn});
}

std::shared_ptr<IXLSRange> IXLSWorksheet::GetSelection() { return std::make_shared<TXLSRange>(Share(), FSelection); }

// A single argument containing a colon parses as an area; otherwise first and the optional last
// parse as corner cells. Any parse result other than 1 gives nullptr. Reversed corners such as
// ("C3", "A1") are ordered by the constructor into A1:C3.
std::shared_ptr<IXLSRange> IXLSWorksheet::GetRangeByRef(const std::string& first, const std::string& last) {
    XLSArea a;
    if (last.empty() && first.find(':') != std::string::npos) {
        if (ParseAreaRef(first, a.Row1, a.Column1, a.Row2, a.Column2) != 1) return nullptr;
        return std::make_shared<TXLSRange>(Share(), a);
    }
    if (ParseCellRef(first, a.Row1, a.Column1) != 1) return nullptr;
    a.Row2 = a.Row1;
    a.Column2 = a.Column1;
    if (!last.empty() && ParseCellRef(last, a.Row2, a.Column2) != 1) return nullptr;
    return std::make_shared<TXLSRange>(Share(), a);
}

std::shared_ptr<IXLSRange> IXLSWorksheet::GetRangeByIndex(int row1, int column1, int row2, int column2) {
    // Takes 1-based indices, clamps each into 1..count and converts to 0-based: row 0 becomes row
    // 0, and a row past RowCount becomes RowCount - 1.
    auto fix = [](int v, int count) { return std::clamp(v, 1, count) - 1; };
    XLSArea a{fix(row1, RowCount), fix(column1, ColumnCount), fix(row2, RowCount), fix(column2, ColumnCount)};
    return std::make_shared<TXLSRange>(Share(), a);
}

std::shared_ptr<IXLSRange> IXLSWorksheet::GetUsedRange() {
    XLSArea a;
    // Without a used area the range gets a value-initialized XLSArea.
    if (!GetUsedArea(a)) a = {};
    return std::make_shared<TXLSRange>(Share(), a);
}

// ---- the walker --------------------------------------------------------------------------------

void qm::xls::WalkCell(IXLSWorksheet& sheet, int32_t r, int32_t c, XFWalkState& st,
                       const std::function<int(TXLSStyleXFs&, int)>& fn, bool create, bool skipMerged) {
    // With create set, GetCell makes the cell if it is missing; otherwise only an existing cell is
    // touched. With skipMerged set, cells covered by a merged area are left alone.
    TXLSCellHeap& h = sheet.Cells();
    TXLSCellRef* cell = create ? h.GetCell(r, c) : h.FindCell(r, c);
    if (!cell || (skipMerged && sheet.Cells().IsCovered(*cell))) return;
    TXLSStyleXFs& x = sheet.GetWorkbook().XFs();
    int old = cell->XF;
    // A cell without its own XF takes the one GetPositionXF gives for its position, or 15 when
    // that is also unset, and gets a reference of its own, which the change below then moves.
    if (old <= 0) {
        old = h.GetPositionXF(r, c);
        if (old <= 0) old = 15;
        x.AddRef(old);
        cell->XF = old;
    }
    int nw;
    // Consecutive cells with the same old XF reuse the previous result and only move a reference
    // with ChangeRef; fn runs only when the old XF changes. A 100-cell block all on XF 20 calls fn
    // once and ChangeRef 99 times. On a miss the reference bookkeeping is left to fn.
    if (old == st.PrevOld) {
        nw = st.PrevNew;
        x.ChangeRef(old, nw);
    } else {
        nw = fn(x, old);
        st.PrevOld = old;
        st.PrevNew = nw;
    }
    cell->XF = nw;
}

TXLSRange::Shape TXLSRange::GetShape() const {
    // A range spanning all rows counts as Columns, one spanning all columns as Rows; the whole
    // sheet passes the first test and is Columns. The BIFF8 limits count as full too.
    if (FArea.Row1 == 0 && (FArea.Row2 == MaxRow || FArea.Row2 == Biff8MaxRow)) return Shape::Columns;
    if (FArea.Column1 == 0 && (FArea.Column2 == MaxColumn || FArea.Column2 == Biff8MaxColumn)) return Shape::Rows;
    return Shape::Block;
}

void TXLSRange::ApplyXF(const std::function<int(TXLSStyleXFs&, int)>& fn) {
    IXLSWorksheet& s = *FSheet;
    TXLSStyleXFs& x = s.GetWorkbook().XFs();
    TXLSCellHeap& h = s.Cells();
    XFWalkState st;
    // An own format of a row or column: a temporary reference keeps the old XF alive while the
    // setter moves it, then the list records the new one.
    auto viaHolder = [&](int old, auto&& store) {
        // No own format, 0 or below, is treated as XF 15.
        if (old <= 0) old = 15;
        x.AddRef(old);
        const int nw = fn(x, old);
        store(nw);
        x.ReleaseRef(nw);
    };
    // Existing cells of a row inside the range's columns.
    auto walkExisting = [&](int32_t r) {
        // Columns are collected before any cell is walked, so the row's cell list is not being
        // followed while WalkCell changes cells.
        std::vector<int32_t> cols;
        for (TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
            if (c->Column >= FArea.Column1 && c->Column <= FArea.Column2) cols.push_back(c->Column);
        for (int32_t c : cols) WalkCell(s, r, c, st, fn, false);
    };

    switch (GetShape()) {
    case Shape::Block:
        // Every cell of the area, through WalkCell with its default arguments.
        for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r)
            for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c) WalkCell(s, r, c, st, fn);
        break;
    case Shape::Columns: {
        // The range also spans every column, at least up to the BIFF8 limit, so row formats change
        // as well.
        const bool allColumns = FArea.Column1 == 0 && FArea.Column2 >= Biff8MaxColumn;
        for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c)
            viaHolder(s.Columns().GetColumnXF(c), [&](int nw) { s.Columns().SetColumnXF(c, nw); });
        // The rows to visit are the union of those holding cells and those with row records; when
        // both are empty, first stays -1 and the loop below does not run.
        int32_t first = -1, last = -1;
        if (!h.IsEmpty()) {
            first = h.FirstRow();
            last = h.LastRow();
        }
        if (s.Rows().RowCount() > 0) {
            first = first < 0 ? s.Rows().FirstRow() : std::min(first, s.Rows().FirstRow());
            last = std::max(last, s.Rows().LastRow());
        }
        for (int32_t r = first; first >= 0 && r <= last; ++r) {
            const TXLSRowInfo* ri = s.Rows().GetRow(r);
            // Under a row with its own format, the cells in the range's columns are created and
            // walked, so each holds the new format itself rather than showing the row's; a range
            // covering all columns changes the row format instead.
            if (ri && ri->HasXF) {
                if (allColumns) {
                    viaHolder(ri->XF, [&](int nw) { s.Rows().SetRowXF(r, nw); });
                    walkExisting(r);
                } else {
                    for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c) WalkCell(s, r, c, st, fn);
                }
            } else {
                walkExisting(r);
            }
        }
        break;
    }
    case Shape::Rows:
        for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r) {
            const int old = s.Rows().GetRowXF(r);
            // A row without its own XF starts from the sheet's default row XF.
            viaHolder(old > 0 ? old : s.Rows().DefaultRow().XF, [&](int nw) { s.Rows().SetRowXF(r, nw); });
            walkExisting(r);
        }
        break;
    }
    afterWrite();
}

void TXLSRange::afterWrite() { FSheet->GetWorkbook().Touch(); }

// ---- construction and views --------------------------------------------------------------------

TXLSRange::TXLSRange(std::shared_ptr<IXLSWorksheet> sheet, XLSArea area, XLSRangeView view)
    : FSheet(std::move(sheet)), FArea(OrderedInSheet(area)), FView(view) {
    // The area was already ordered and clamped by OrderedInSheet in the initializer list; only a
    // null sheet is rejected.
    if (!FSheet) throw std::invalid_argument("A range needs a worksheet");
}

std::shared_ptr<TXLSRange> TXLSRange::make(XLSArea a, XLSRangeView v) const {
    // Every derived range shares this range's sheet, and its area passes through the constructor
    // again.
    return std::make_shared<TXLSRange>(FSheet, a, v);
}

std::string TXLSRange::GetAddress() const {
    return CellAreaToRef(FArea.Row1, FArea.Column1, FArea.Row2, FArea.Column2);
}

std::shared_ptr<TXLSRange> TXLSRange::GetItem(int row, int column) const {
    // Indices are 1-based from the top-left and may point outside the range: with Row1 4, row 3
    // gives row 6 and row 0 gives row 3. The sum is taken in 64 bits, so it cannot overflow before
    // the InGrid check.
    const int64_t r = int64_t(FArea.Row1) + row - 1, c = int64_t(FArea.Column1) + column - 1;
    if (!InGrid(r, c)) throw std::out_of_range("Invalid row/column index");
    const auto r32 = static_cast<int32_t>(r), c32 = static_cast<int32_t>(c);
    return make({r32, c32, r32, c32});
}

std::shared_ptr<TXLSRange> TXLSRange::GetEntireRow() const {
    return make({FArea.Row1, 0, FArea.Row2, MaxColumn}, XLSRangeView::Rows);
}

std::shared_ptr<TXLSRange> TXLSRange::GetEntireColumn() const {
    return make({0, FArea.Column1, MaxRow, FArea.Column2}, XLSRangeView::Columns);
}

std::shared_ptr<TXLSRange> TXLSRange::GetRowsView() const { return make(FArea, XLSRangeView::Rows); }
std::shared_ptr<TXLSRange> TXLSRange::GetColumnsView() const { return make(FArea, XLSRangeView::Columns); }
std::shared_ptr<TXLSRange> TXLSRange::GetCells() const { return make(FArea, XLSRangeView::General); }

int TXLSRange::GetCount() const {
    // Columns and SingleRow views count columns; every other view counts rows.
    return FView == XLSRangeView::Columns || FView == XLSRangeView::SingleRow ? GetColumnCount() : GetRowCount();
}

std::shared_ptr<TXLSRange> TXLSRange::GetItemByIndex(int i) const {
    // Returns nullptr outside 1..Count. A row item comes back as a SingleRow view, so its own
    // Count and items run over its columns; item 2 of a range whose Row1 is 10 covers row 11.
    if (i < 1 || i > GetCount()) return nullptr;
    if (FView == XLSRangeView::Columns || FView == XLSRangeView::SingleRow) {
        const int32_t c = FArea.Column1 + i - 1;
        return make({FArea.Row1, c, FArea.Row2, c});
    }
    const int32_t r = FArea.Row1 + i - 1;
    return make({r, FArea.Column1, r, FArea.Column2}, XLSRangeView::SingleRow);
}

// ---- values ------------------------------------------------------------------------------------

XLSVariant TXLSRange::readCell(int32_t r, int32_t c) const {
    XLSVariant v = FSheet->Cells().GetCellValue(r, c);
    // A number under a date-time XF is returned as an XLSDate, converted with the workbook's 1904
    // setting.
    if (const double* d = std::get_if<double>(&v))
        if (FSheet->GetWorkbook().XFs().IsDateTimeXF(FSheet->GetCellXF(r, c)))
            return XLSDate{SerialToDate(*d, FSheet->GetWorkbook().GetDate1904())};
    return v;
}

void TXLSRange::writeCell(int32_t r, int32_t c, const XLSVariant& v) {
    if (FSheet->GetChart()) return; // a chart sheet's grid stays empty: its cells would not be saved
    TXLSCellHeap& h = FSheet->Cells();
    // GetCell creates the cell when it is missing; a SetValue result other than 1 ends the write
    // without touching the format.
    TXLSCellRef* cell = h.GetCell(r, c);
    if (h.SetValue(*cell, v) != 1) return;
    // The date format is applied through WalkCell with a fresh XFWalkState, so no cached mapping
    // carries over from other cells.
    if (std::holds_alternative<XLSDate>(v) && !FSheet->GetWorkbook().XFs().IsDateTimeXF(FSheet->GetCellXF(r, c))) {
        XFWalkState st;
        WalkCell(*FSheet, r, c, st, [](TXLSStyleXFs& x, int xf) { return x.SetNumFormatIndex(xf, 14); });
    }
}

void TXLSRange::SetValue(const XLSVariant& value) {
    // A range larger than kMaxValueCells, such as the whole sheet, is left unchanged without any
    // report.
    if (GetCellCount() > kMaxValueCells) return;
    for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r)
        for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c) writeCell(r, c, value);
    afterWrite();
}

void TXLSRange::SetValue(const std::vector<XLSVariant>& values) {
    // Values are laid along the columns and repeated down every row; a single value fills every
    // cell. With three values over a 2 × 5 range, each row gets v0, v1, v2, then kNotAvailable
    // twice. An empty vector writes nothing.
    if (values.empty() || GetCellCount() > kMaxValueCells) return;
    const size_t n = values.size();
    for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r)
        for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c) {
            const size_t j = static_cast<size_t>(c - FArea.Column1);
            writeCell(r, c, n == 1 ? values[0] : j < n ? values[j] : XLSVariant(kNotAvailable));
        }
    afterWrite();
}

void TXLSRange::SetValue(const XLSArray2& values) {
    // Items must hold exactly Rows × Columns values. A one-row source repeats down every row and a
    // one-column source across every column; cells beyond the source get kNotAvailable. A 1 × 2
    // source into a 3 × 3 range gives each row v0, v1, kNotAvailable.
    if (values.Rows < 1 || values.Columns < 1 || values.Items.size() != size_t(values.Rows) * size_t(values.Columns) ||
        GetCellCount() > kMaxValueCells)
        return;
    for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r)
        for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c) {
            const int i = r - FArea.Row1, j = c - FArea.Column1;
            const int ri = values.Rows == 1 ? 0 : i, cj = values.Columns == 1 ? 0 : j;
            writeCell(r, c, ri < values.Rows && cj < values.Columns ? values.At(ri, cj) : XLSVariant(kNotAvailable));
        }
    afterWrite();
}

// Only the top-left cell is read.
XLSVariant TXLSRange::GetValue() const { return readCell(FArea.Row1, FArea.Column1); }

XLSArray2 TXLSRange::GetValues() const {
    XLSArray2 a;
    // Reading past the used area gives empty values; only the used part is walked.
    a.Rows = GetRowCount();
    a.Columns = GetColumnCount();
    // Past kMaxValueCells the result has zero rows and columns and no items.
    if (GetCellCount() > kMaxValueCells) {
        a.Rows = a.Columns = 0;
        return a;
    }
    a.Items.assign(static_cast<size_t>(GetCellCount()), XLSVariant{});
    // Every cell of the area is read through readCell, so numbers under date formats come back as
    // XLSDate.
    for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r)
        for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c)
            a.At(r - FArea.Row1, c - FArea.Column1) = readCell(r, c);
    return a;
}

int TXLSRange::SetFormula(const std::string& formula, std::string* error) {
    // Only the top-left cell gets the formula; the sheet's result and any error text are passed
    // back.
    return FSheet->SetCellFormula(FArea.Row1, FArea.Column1, formula, error);
}

void TXLSRange::ClearContents() {
    // Existing cells in the range's columns get an empty value instead of being deleted as in
    // Clear; columns are collected first, and the walk stops once it reaches the heap's last row.
    TXLSCellHeap& h = FSheet->Cells();
    for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r) {
        std::vector<int32_t> cols;
        for (TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
            if (c->Column >= FArea.Column1 && c->Column <= FArea.Column2) cols.push_back(c->Column);
        for (int32_t c : cols)
            if (TXLSCellRef* cell = h.FindCell(r, c)) h.SetValue(*cell, std::monostate{});
        if (h.IsEmpty() || r >= h.LastRow()) break;
    }
    afterWrite();
}

void TXLSRange::Clear() {
    // Deletes the cells themselves, then the range's notes and, when the sheet has features, its
    // conditional formats, validations and hyperlinks.
    TXLSCellHeap& h = FSheet->Cells();
    // Merged areas go with their cells, so that no covered cell is left pointing at a lost master.
    FSheet->UnMerge(FArea);
    // Rows past the heap's last row are not visited.
    for (int32_t r = FArea.Row1; r <= FArea.Row2 && !h.IsEmpty() && r <= h.LastRow(); ++r) {
        std::vector<int32_t> cols;
        for (TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
            if (c->Column >= FArea.Column1 && c->Column <= FArea.Column2) cols.push_back(c->Column);
        for (int32_t c : cols) h.DeleteCell(r, c);
    }
    ClearComments();
    if (FSheet->HasFeatures()) {
        XLSSheetFeatures& f = FSheet->Features();
        f.CondFormats().DeleteArea(FArea);
        f.Validations().DeleteArea(FArea);
        f.Hyperlinks().DeleteInArea(FArea);
    }
    afterWrite();
}

// A note is tied to the top-left cell only.
TXLSComment* TXLSRange::AddComment() { return FSheet->Comments().GetOrAdd(FArea.Row1, FArea.Column1); }

TXLSComment* TXLSRange::AddCommentText(const std::string& utf8) {
    TXLSComment* n = AddComment();
    if (n) n->SetTextUtf8(utf8);
    return n;
}

TXLSComment* TXLSRange::GetComment() const {
    // Without a drawing, nullptr is returned without reaching Comments.
    return FSheet->GetDrawing() ? FSheet->Comments().Find(FArea.Row1, FArea.Column1) : nullptr;
}

void TXLSRange::AutoFilter() {
    // Acts as a toggle: an active filter is cleared and its bounds reset; otherwise the range
    // becomes the filter area, passed to SetArea 1-based.
    TXLSAutofilter& f = FSheet->Features().Autofilter();
    if (f.IsActive()) {
        f.ClearItems();
        f.FirstRow = f.FirstColumn = -1;
        f.LastRow = f.LastColumn = 0;
        return;
    }
    f.SetArea(FArea.Row1 + 1, FArea.Column1 + 1, FArea.Row2 + 1, FArea.Column2 + 1);
}

XLSVariant TXLSRange::GetFormula() const { return formulaOf(FArea.Row1, FArea.Column1); }

XLSVariant TXLSRange::formulaOf(int32_t r, int32_t c) const {
    // A formula cell gives its text with a leading "=", any other cell its raw value, with no date
    // conversion as in readCell.
    const TXLSCellRef* cell = FSheet->Cells().FindCell(r, c);
    if (cell && cell->HasFormula()) return "=" + FSheet->GetCellFormulaText(r, c);
    return FSheet->Cells().GetCellValue(r, c);
}

XLSArray2 TXLSRange::GetFormulas() const {
    XLSArray2 a;
    // Past kMaxValueCells the array is returned before its sizes are set.
    if (GetCellCount() > kMaxValueCells) return a;
    a.Rows = GetRowCount();
    a.Columns = GetColumnCount();
    a.Items.assign(static_cast<size_t>(GetCellCount()), XLSVariant{});
    const TXLSCellHeap& h = FSheet->Cells();
    if (h.IsEmpty()) return a;
    // Only the cells that exist are read.
    for (int32_t r = std::max(FArea.Row1, h.FirstRow()); r <= std::min(FArea.Row2, h.LastRow()); ++r)
        for (const TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
            if (c->Column >= FArea.Column1 && c->Column <= FArea.Column2)
                a.At(r - FArea.Row1, c->Column - FArea.Column1) = formulaOf(r, c->Column);
    return a;
}

void TXLSRange::ClearComments() {
    if (FSheet->GetDrawing()) FSheet->Comments().DeleteInArea(FArea.Row1, FArea.Column1, FArea.Row2, FArea.Column2);
}

// ---- formats -----------------------------------------------------------------------------------

namespace {
TXLSStyleXFs& RangeXFsOf(const IXLSWorksheet& s) { return s.GetWorkbook().XFs(); }

// Indexed by the alignment code stored in the XF; CodeOf searches the table in the other
// direction, from constant to code.
constexpr int kHAlign[8] = {xlHAlignGeneral,
                            xlHAlignLeft,
                            xlHAlignCenter,
                            xlHAlignRight,
                            xlHAlignFill,
                            xlHAlignJustify,
                            xlHAlignCenterAcrossSelection,
                            xlHAlignDistributed};
constexpr int kVAlign[5] = {xlVAlignTop, xlVAlignCenter, xlVAlignBottom, xlVAlignJustify, xlVAlignDistributed};

// Returns -1 for a constant not in the table, which the setters take as a reason to change
// nothing.
int CodeOf(const int* table, int n, int constant) {
    for (int i = 0; i < n; ++i)
        if (table[i] == constant) return i;
    return -1;
}

// Object-model pattern <-> BIFF fill pattern.
int PatternToBIFF(int p) {
    // 1 and xlAutomatic both give 1, values 9..18 pass through unchanged, and any other unlisted
    // value gives 0. Round trip: -4125 becomes 2 here, and PatternFromBIFF maps 2 back to -4125.
    switch (p) {
    case 1:
    case xlAutomatic: return 1;
    case -4125: return 2;
    case -4126: return 3;
    case -4124: return 4;
    case -4128: return 5;
    case -4166: return 6;
    case -4121: return 7;
    case -4162: return 8;
    default: return p >= 9 && p <= 18 ? p : 0;
    }
}
int PatternFromBIFF(int p) {
    // Codes 0..8 are looked up in kCodes, which inverts the listed cases of PatternToBIFF.
    static constexpr int kCodes[9] = {xlNone, 1, -4125, -4126, -4124, -4128, -4166, -4121, -4162};
    if (p >= 0 && p <= 8) return kCodes[p];
    return p <= 18 ? p : 0;
}
} // namespace

// Every getter reads the format of the top-left cell only.
int TXLSRange::GetXFIndex() const { return FSheet->GetCellXF(FArea.Row1, FArea.Column1); }

std::string TXLSRange::GetNumberFormat() const { return RangeXFsOf(*FSheet).GetNumFormat(GetXFIndex()); }
void TXLSRange::SetNumberFormat(const std::string& f) {
    ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetNumFormat(i, f); });
}

int TXLSRange::GetHorizontalAlignment() const {
    const int code = RangeXFsOf(*FSheet).GetHorizontalAlignment(GetXFIndex());
    // A stored code outside 0..7 reads as kHAlign[0].
    return kHAlign[code >= 0 && code < 8 ? code : 0];
}
void TXLSRange::SetHorizontalAlignment(int constant) {
    const int code = CodeOf(kHAlign, 8, constant);
    if (code >= 0) ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetHorizontalAlignment(i, code); });
}
int TXLSRange::GetVerticalAlignment() const {
    const int code = RangeXFsOf(*FSheet).GetVerticalAlignment(GetXFIndex());
    return kVAlign[code >= 0 && code < 5 ? code : 0];
}
void TXLSRange::SetVerticalAlignment(int constant) {
    const int code = CodeOf(kVAlign, 5, constant);
    if (code >= 0) ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetVerticalAlignment(i, code); });
}
int TXLSRange::GetReadingOrder() const { return RangeXFsOf(*FSheet).GetReadingOrder(GetXFIndex()); }
void TXLSRange::SetReadingOrder(int order) {
    if (order < 0 || order > 2) return;
    ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetReadingOrder(i, order); });
}
bool TXLSRange::GetWrapText() const { return RangeXFsOf(*FSheet).GetWrapText(GetXFIndex()); }
void TXLSRange::SetWrapText(bool v) {
    ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetWrapText(i, v); });
}
int TXLSRange::GetOrientation() const {
    const int r = RangeXFsOf(*FSheet).GetRotation(GetXFIndex());
    // Rotations 0..90 and 255 come back as stored; 91..180 stand for negative angles, 90 - r, so
    // 135 reads as -45; anything else reads as 0.
    if (r <= 90 || r == 255) return r;
    if (r <= 180) return 90 - r;
    return 0;
}
void TXLSRange::SetOrientation(int degrees) {
    // A negative angle is stored as 90 - degrees, so -45 becomes 135, the inverse of
    // GetOrientation. Results above 180 other than 255, such as -91 giving 181, are ignored.
    int v = degrees < 0 ? 90 - degrees : degrees;
    if (v > 180 && v != 255) return;
    ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetRotation(i, v); });
}
bool TXLSRange::GetLocked() const { return RangeXFsOf(*FSheet).GetLocked(GetXFIndex()); }
void TXLSRange::SetLocked(bool v) {
    ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetLocked(i, v); });
}
bool TXLSRange::GetFormulaHidden() const { return RangeXFsOf(*FSheet).GetHidden(GetXFIndex()); }
void TXLSRange::SetFormulaHidden(bool v) {
    ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetHidden(i, v); });
}
bool TXLSRange::GetShrinkToFit() const { return RangeXFsOf(*FSheet).GetShrinkToFit(GetXFIndex()); }
void TXLSRange::SetShrinkToFit(bool v) {
    ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetShrinkToFit(i, v); });
}
int TXLSRange::GetIndentLevel() const { return RangeXFsOf(*FSheet).GetIndent(GetXFIndex()); }
void TXLSRange::SetIndentLevel(int level) {
    if (level < 0 || level > 15) return;
    ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetIndent(i, level); });
}

uint32_t TXLSRange::GetInteriorColor() const { return RangeXFsOf(*FSheet).GetFillColor(GetXFIndex()); }
void TXLSRange::SetInteriorColor(uint32_t rgb) {
    ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFillColor(i, rgb); });
}
int TXLSRange::GetInteriorColorIndex() const { return RangeXFsOf(*FSheet).GetFillColorIndex(GetXFIndex()); }
void TXLSRange::SetInteriorColorIndex(int index) {
    int biff;
    // xlAutomatic maps to 65, xlNone and 0 to 0, and palette indices 1..56 to index + 7, so 3
    // becomes 10; any other value leaves the formats unchanged.
    if (index == xlAutomatic) biff = 65;
    else if (index == xlNone || index == 0) biff = 0;
    else if (index >= 1 && index <= 56) biff = index + 7;
    else return;
    ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFillColorIndex(i, biff); });
}
int TXLSRange::GetInteriorPattern() const { return PatternFromBIFF(RangeXFsOf(*FSheet).GetFillPattern(GetXFIndex())); }
void TXLSRange::SetInteriorPattern(int pattern) {
    const int p = PatternToBIFF(pattern);
    ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFillPattern(i, p); });
}

// The font and borders objects get their own copy of the range, so later changes to this range's
// area, from Select or MoveTo, do not move their target.
std::shared_ptr<IXLSFont> TXLSRange::GetFont() { return std::make_shared<TXLSFont>(make(FArea, FView)); }
std::shared_ptr<IXLSBorders> TXLSRange::GetBorders() { return std::make_shared<TXLSBorders>(make(FArea, FView)); }

// ---- merged areas ------------------------------------------------------------------------------

void TXLSRange::ExpandToMergeAreas() {
    // Grows the area to its union with each intersecting merged area, repeating until a pass adds
    // nothing, because growth can reach areas the earlier pass missed. From A1 with merged A1:B2
    // and B2:C3, the first pass gives A1:B2 and the second A1:C3.
    const qm::xls::MergedAreaIndex& index = FSheet->Cells().Merges();
    bool grown = true;
    while (grown) {
        grown = false;
        for (const XLSArea& m : index.Intersecting(FArea)) {
            XLSArea u{std::min(FArea.Row1, m.Row1), std::min(FArea.Column1, m.Column1), std::max(FArea.Row2, m.Row2),
                      std::max(FArea.Column2, m.Column2)};
            if (!(u == FArea)) {
                FArea = u;
                grown = true;
            }
        }
    }
}

void TXLSRange::MergeAcross(bool across) {
    // The area grows over intersecting merged areas before merging, and the range keeps that grown
    // area.
    ExpandToMergeAreas();
    FSheet->Merge(FArea, across);
}

void TXLSRange::UnMerge() { FSheet->UnMerge(FArea); }

bool TXLSRange::GetMergeCells() const {
    XLSArea m;
    // True only when the merged area at the top-left cell holds both corners of the range.
    return FSheet->FindMerged(FArea.Row1, FArea.Column1, m) && m.Contains(FArea.Row1, FArea.Column1) &&
           m.Contains(FArea.Row2, FArea.Column2);
}

std::shared_ptr<TXLSRange> TXLSRange::GetMergeArea() const {
    XLSArea m;
    // Otherwise a copy of this range, with its view.
    if (GetMergeCells() && FSheet->FindMerged(FArea.Row1, FArea.Column1, m)) return make(m);
    return make(FArea, FView);
}

// ---- rows and columns --------------------------------------------------------------------------

double TXLSRange::GetColumnWidth() const { return FSheet->Columns().GetColumnWidth(FArea.Column1); }

std::vector<double> TXLSRange::GetColumnWidths() const {
    std::vector<double> w;
    for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c) w.push_back(FSheet->Columns().GetColumnWidth(c));
    return w;
}

void TXLSRange::SetColumnWidth(double characters) {
    // A whole-row range sets every column up to MaxColumn.
    const double w = std::clamp(characters, 0.0, 255.0);
    for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c) FSheet->Columns().SetWidth(c, w);
}

void TXLSRange::SetColumnWidths(const std::vector<double>& widths) {
    if (widths.empty()) return;
    for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c) {
        const size_t j = static_cast<size_t>(c - FArea.Column1);
        // One width applies to every column; otherwise columns past the end of the list keep their
        // widths, unlike SetValue, which writes kNotAvailable.
        if (widths.size() == 1 || j < widths.size())
            FSheet->Columns().SetWidth(c, std::clamp(widths[widths.size() == 1 ? 0 : j], 0.0, 255.0));
    }
}

double TXLSRange::GetRowHeight() const { return FSheet->Rows().GetRowHeight(FArea.Row1); }

std::vector<double> TXLSRange::GetRowHeights() const {
    std::vector<double> h;
    // Ranges with more rows than kMaxValueCells give an empty list.
    if (GetRowCount() > kMaxValueCells) return h;
    for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r) h.push_back(FSheet->Rows().GetRowHeight(r));
    return h;
}

void TXLSRange::SetRowHeight(double points) {
    if (points < 0) return;
    // A range spanning all rows sets the default height and then each row that has a record,
    // instead of walking every row of the grid.
    if (GetShape() == Shape::Columns) {
        // Every row of the sheet: the default height, and each row that has settings of its own.
        TXLSRowInfoList& rows = FSheet->Rows();
        rows.SetDefaultHeight(points);
        TXLSRowInfo* info = nullptr;
        for (int r = rows.FindNextRow(0, info); r >= 0; r = rows.FindNextRow(r + 1, info)) rows.SetRowHeight(r, points);
        return;
    }
    for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r) FSheet->Rows().SetRowHeight(r, points);
}

void TXLSRange::SetRowHeights(const std::vector<double>& heights) {
    if (heights.empty()) return;
    for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r) {
        const size_t j = static_cast<size_t>(r - FArea.Row1);
        if (heights.size() == 1 || j < heights.size()) {
            const double v = heights[heights.size() == 1 ? 0 : j];
            // Negative heights are skipped one by one; the others still apply.
            if (v >= 0) FSheet->Rows().SetRowHeight(r, v);
        }
    }
}

bool TXLSRange::GetHidden() const {
    // Rows and SingleRow views ask about the first row; every other view, General included, asks
    // about the first column.
    if (FView == XLSRangeView::Rows || FView == XLSRangeView::SingleRow) return FSheet->Rows().IsHidden(FArea.Row1);
    return FSheet->Columns().IsHidden(FArea.Column1);
}

void TXLSRange::SetHidden(bool v) {
    if (FView == XLSRangeView::Rows || FView == XLSRangeView::SingleRow) {
        for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r) FSheet->Rows().SetHidden(r, v);
    } else {
        for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c) FSheet->Columns().SetHidden(c, v);
    }
}

void TXLSRange::Select() {
    // The area grows over merged areas first, and this range keeps the grown area.
    ExpandToMergeAreas();
    FSheet->SetSelectionArea(FArea);
}

// ---- inserting and deleting --------------------------------------------------------------------

// Moves the cells of columns c1..c2 in rows from..last used row by count rows (down: away from
// `from`; up: towards it, the cells in from..from+count-1 having been deleted first).
void TXLSRange::shiftRows(int32_t from, int32_t count, int32_t c1, int32_t c2, bool down) {
    // Cell positions move with an empty XLSFormulaShift; callers adjust formulas separately with
    // AdjustFormulas.
    TXLSCellHeap& h = FSheet->Cells();
    if (h.IsEmpty()) return;
    const int32_t last = h.LastRow();
    const XLSFormulaShift none{};
    auto colsOf = [&](int32_t r) {
        std::vector<int32_t> cols;
        for (TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
            if (c->Column >= c1 && c->Column <= c2) cols.push_back(c->Column);
        return cols;
    };
    if (down) {
        // Downward, rows are walked from the last one up, so a row moves only after the rows below
        // it have moved on; with count 2, row 9 moves to 11 before row 7 moves to 9.
        for (int32_t r = last; r >= from; --r)
            for (int32_t c : colsOf(r)) h.MoveCell(r, c, none, r + count, c, false);
    } else {
        // Upward, the walk starts just below the deleted rows and goes down: with from 5 and count
        // 2, row 7 moves to 5, then row 8 to 6.
        for (int32_t r = from + count; r <= last; ++r)
            for (int32_t c : colsOf(r)) h.MoveCell(r, c, none, r - count, c, false);
    }
}

void TXLSRange::shiftColumns(int32_t from, int32_t count, int32_t r1, int32_t r2, bool right) {
    TXLSCellHeap& h = FSheet->Cells();
    if (h.IsEmpty()) return;
    const XLSFormulaShift none{};
    // Only rows that hold cells are visited; unlike shiftRows, every column from the starting one
    // onwards moves, with no right bound.
    r1 = std::max(r1, h.FirstRow());
    r2 = std::min(r2, h.LastRow());
    for (int32_t r = r1; r <= r2; ++r) {
        std::vector<int32_t> cols;
        for (TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
            if (c->Column >= from) cols.push_back(c->Column);
        if (right) {
            // To the right, each row's columns are moved last first, so each target has already
            // been moved on.
            for (auto it = cols.rbegin(); it != cols.rend(); ++it) h.MoveCell(r, *it, none, r, *it + count, false);
        } else {
            // To the left, columns from..from+count-1 were deleted already and are skipped.
            for (int32_t c : cols)
                if (c >= from + count) h.MoveCell(r, c, none, r, c - count, false);
        }
    }
}

// Row settings (height, format, hidden, outline) follow their rows; inserted rows take the
// settings of the row above them.
void TXLSRange::moveRowRecords(int32_t from, int32_t count, bool down) {
    TXLSRowInfoList& rows = FSheet->Rows();
    if (rows.RowCount() == 0) return;
    const int32_t last = rows.LastRow();
    // A row without settings of its own: its record goes, or keeps only its cells' span.
    auto assign = [&](int32_t target, const TXLSRowInfo* src) {
        // Targets past MaxRow are dropped. With no source, a target without a cell span
        // (FirstColumn below 0) loses its record, and one with cells is reset to a copy of the
        // default row cleared of height, format, hidden and outline settings.
        if (target > MaxRow) return;
        if (src) {
            rows.AssignRow(target, src);
            return;
        }
        const TXLSRowInfo* t = rows.GetRow(target);
        if (!t) return;
        if (t->FirstColumn < 0) {
            rows.DeleteRow(target);
            return;
        }
        TXLSRowInfo plain = rows.DefaultRow();
        plain.CustomHeight = 0;
        plain.HasXF = 0;
        plain.XF = 15;
        plain.Hidden = 0;
        plain.OutlineLevel = 0;
        rows.AssignRow(target, &plain);
    };
    if (down) {
        // Records move from the bottom up, then the inserted rows copy the row above; at row 0
        // there is no row above and they get no source.
        for (int32_t r = last; r >= from; --r) assign(r + count, rows.GetRow(r));
        const TXLSRowInfo* above = from > 0 ? rows.GetRow(from - 1) : nullptr;
        for (int32_t r = from; r < from + count && r <= MaxRow; ++r) assign(r, above);
    } else {
        // Upward, each row from the starting one on takes the record count rows below it, or no
        // source past MaxRow.
        for (int32_t r = from; r <= last; ++r) assign(r, r + count <= MaxRow ? rows.GetRow(r + count) : nullptr);
    }
}

void TXLSRange::moveColumnRecords(int32_t from, int32_t count, bool right) {
    // Like moveRowRecords, but a missing source goes to AssignColumn as nullptr, and moves past
    // MaxColumn are skipped.
    TXLSColumnInfoList& cols = FSheet->Columns();
    if (cols.ColumnCount() == 0) return;
    const int32_t last = cols.LastColumn();
    if (right) {
        for (int32_t c = last; c >= from; --c)
            if (c + count <= MaxColumn) cols.AssignColumn(c + count, cols.GetColumn(c));
        const TXLSColumnInfo* left = from > 0 ? cols.GetColumn(from - 1) : nullptr;
        for (int32_t c = from; c < from + count && c <= MaxColumn; ++c) cols.AssignColumn(c, left);
    } else {
        for (int32_t c = from; c <= last; ++c)
            cols.AssignColumn(c, c + count <= MaxColumn ? cols.GetColumn(c + count) : nullptr);
    }
}

// Dissolves the merged areas that cross the border of the moved part, or of the deleted part.
void TXLSRange::dissolveCrossing(const XLSArea& moved, const XLSArea* gone) {
    // A merged area lying fully inside the moved part moves along with it, and one fully inside
    // the deleted part goes with it; only areas partly inside either one are unmerged.
    auto inside = [](const XLSArea& m, const XLSArea& a) {
        return m.Row1 >= a.Row1 && m.Column1 >= a.Column1 && m.Row2 <= a.Row2 && m.Column2 <= a.Column2;
    };
    for (const XLSArea& m : FSheet->MergedAreas())
        if ((m.Intersects(moved) && !inside(m, moved)) || (gone && m.Intersects(*gone) && !inside(m, *gone)))
            FSheet->UnMerge(m);
}

bool TXLSRange::Insert(int shift) {
    TXLSCellHeap& h = FSheet->Cells();
    const Shape shape = GetShape();
    const int32_t rows = GetRowCount(), cols = GetColumnCount();
    // Full-height ranges shift right by default and all others down; xlShiftDown or xlShiftToRight
    // overrides that.
    bool down = shape != Shape::Columns;
    if (shift == xlShiftDown) down = true;
    if (shift == xlShiftToRight) down = false;
    // Cells pushed off the sheet would be lost: refused before anything moves.
    if (!h.IsEmpty() && (down ? h.LastRow() + rows > MaxRow : h.LastColumn() + cols > MaxColumn)) return false;
    // Merged areas that would be torn apart are dissolved first.
    const XLSArea moved =
        down ? XLSArea{FArea.Row1, FArea.Column1, MaxRow, shape == Shape::Rows ? MaxColumn : FArea.Column2}
             : XLSArea{FArea.Row1, FArea.Column1, shape == Shape::Columns ? MaxRow : FArea.Row2, MaxColumn};
    // The moved part runs from the range to the grid's bottom or right edge; a Rows-shaped
    // downward insert moves all columns, and a Columns-shaped rightward one all rows.
    dissolveCrossing(moved, nullptr);
    if (down) {
        const int32_t c2 = shape == Shape::Rows ? MaxColumn : FArea.Column2;
        // Cells move first, then merged areas, formulas, sheet features and notes are told of the
        // same shift, and row records follow only for whole rows. Inserting 2 rows at row 5 moves
        // row 5 to row 7 in all of them.
        shiftRows(FArea.Row1, rows, FArea.Column1, c2, true);
        h.Merges().CellsMoved(nullptr, {FArea.Row1, FArea.Column1, MaxRow, c2}, rows, 0);
        FSheet->AdjustFormulas(XLSFormulaShift{FArea.Row1, FArea.Column1, MaxRow, c2, rows, 0});
        FSheet->Features().CellsMoved(nullptr, {FArea.Row1, FArea.Column1, MaxRow, c2}, rows, 0);
        NotesMoved(*FSheet, nullptr, {FArea.Row1, FArea.Column1, MaxRow, c2}, rows, 0);
        if (shape == Shape::Rows) moveRowRecords(FArea.Row1, rows, true);
        // Inserted cells take the format of the cell above them.
        if (FArea.Row1 > 0) {
            // Only columns where the row above has a cell with its own XF are copied; the inserted
            // cells of other columns are left as they are.
            std::vector<int32_t> cols;
            for (TXLSCellRef* c = h.GetFirstCellInRow(FArea.Row1 - 1); c; c = h.GetNextCellInRow(*c))
                if (c->Column >= FArea.Column1 && c->Column <= c2 && c->XF > 0) cols.push_back(c->Column);
            for (int32_t c : cols) {
                const int xf = FSheet->GetCellXF(FArea.Row1 - 1, c);
                for (int32_t r = FArea.Row1; r < FArea.Row1 + rows; ++r)
                    if (FSheet->GetCellXF(r, c) != xf) FSheet->SetCellXF(r, c, xf);
            }
        }
    } else {
        const int32_t r2 = shape == Shape::Columns ? MaxRow : FArea.Row2;
        shiftColumns(FArea.Column1, cols, FArea.Row1, r2, true);
        h.Merges().CellsMoved(nullptr, {FArea.Row1, FArea.Column1, r2, MaxColumn}, 0, cols);
        FSheet->AdjustFormulas(XLSFormulaShift{FArea.Row1, FArea.Column1, r2, MaxColumn, 0, cols});
        FSheet->Features().CellsMoved(nullptr, {FArea.Row1, FArea.Column1, r2, MaxColumn}, 0, cols);
        NotesMoved(*FSheet, nullptr, {FArea.Row1, FArea.Column1, r2, MaxColumn}, 0, cols);
        if (shape == Shape::Columns) moveColumnRecords(FArea.Column1, cols, true);
        // Inserted cells take the format of the cell to their left.
        if (FArea.Column1 > 0 && !h.IsEmpty()) {
            // Only rows that hold cells are visited, and only a left neighbour with its own XF is
            // copied.
            for (int32_t r = std::max(FArea.Row1, h.FirstRow()); r <= std::min(r2, h.LastRow()); ++r) {
                const TXLSCellRef* left = h.FindCell(r, FArea.Column1 - 1);
                if (!left || left->XF <= 0) continue;
                const int xf = left->XF;
                for (int32_t c = FArea.Column1; c < FArea.Column1 + cols; ++c)
                    if (FSheet->GetCellXF(r, c) != xf) FSheet->SetCellXF(r, c, xf);
            }
        }
    }
    afterWrite();
    return true;
}

bool TXLSRange::Delete(int shift) {
    TXLSCellHeap& h = FSheet->Cells();
    const Shape shape = GetShape();
    bool up = shape != Shape::Columns;
    if (shift == xlShiftUp) up = true;
    if (shift == xlShiftToLeft) up = false;
    // An empty sheet with a block range has nothing to delete or move, and true is returned before
    // anything else is touched.
    if (h.IsEmpty() && shape == Shape::Block) return true;
    {
        // gone spans the deleted rows across the moved columns when shifting up, or the deleted
        // columns across the moved rows when shifting left.
        const XLSArea moved =
            up ? XLSArea{FArea.Row1, FArea.Column1, MaxRow, shape == Shape::Rows ? MaxColumn : FArea.Column2}
               : XLSArea{FArea.Row1, FArea.Column1, shape == Shape::Columns ? MaxRow : FArea.Row2, MaxColumn};
        const XLSArea gone = up ? XLSArea{FArea.Row1, moved.Column1, FArea.Row2, moved.Column2}
                                : XLSArea{moved.Row1, FArea.Column1, moved.Row2, FArea.Column2};
        dissolveCrossing(moved, &gone);
    }
    // Whole-row deletes shifting up span every column, and whole-column deletes shifting left span
    // every row.
    const int32_t c2 = up && shape == Shape::Rows ? MaxColumn : FArea.Column2;
    const int32_t r2 = !up && shape == Shape::Columns ? MaxRow : FArea.Row2;
    // The deleted cells go first.
    for (int32_t r = FArea.Row1; !h.IsEmpty() && r <= std::min(r2, h.LastRow()); ++r) {
        std::vector<int32_t> doomed;
        for (TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
            if (c->Column >= FArea.Column1 && c->Column <= c2) doomed.push_back(c->Column);
        for (int32_t c : doomed) h.DeleteCell(r, c);
        if (h.IsEmpty()) break;
    }
    if (up) {
        // Unlike Insert, formulas are adjusted before merged areas, features and notes. Those are
        // given the deleted area, notes in it being deleted, and the moved part starting just past
        // it. Deleting rows 3..4 moves row 5 to row 3.
        shiftRows(FArea.Row1, GetRowCount(), FArea.Column1, c2, false);
        FSheet->AdjustFormulas(XLSFormulaShift{FArea.Row1, FArea.Column1, MaxRow, c2, -GetRowCount(), 0});
        const XLSArea gone{FArea.Row1, FArea.Column1, FArea.Row2, c2};
        h.Merges().CellsMoved(&gone, {FArea.Row2 + 1, FArea.Column1, MaxRow, c2}, -GetRowCount(), 0);
        FSheet->Features().CellsMoved(&gone, {FArea.Row2 + 1, FArea.Column1, MaxRow, c2}, -GetRowCount(), 0);
        NotesMoved(*FSheet, &gone, {FArea.Row2 + 1, FArea.Column1, MaxRow, c2}, -GetRowCount(), 0);
        if (shape == Shape::Rows) moveRowRecords(FArea.Row1, GetRowCount(), false);
    } else {
        shiftColumns(FArea.Column1, GetColumnCount(), FArea.Row1, r2, false);
        FSheet->AdjustFormulas(XLSFormulaShift{FArea.Row1, FArea.Column1, r2, MaxColumn, 0, -GetColumnCount()});
        const XLSArea gone{FArea.Row1, FArea.Column1, r2, FArea.Column2};
        h.Merges().CellsMoved(&gone, {FArea.Row1, FArea.Column2 + 1, r2, MaxColumn}, 0, -GetColumnCount());
        FSheet->Features().CellsMoved(&gone, {FArea.Row1, FArea.Column2 + 1, r2, MaxColumn}, 0, -GetColumnCount());
        NotesMoved(*FSheet, &gone, {FArea.Row1, FArea.Column2 + 1, r2, MaxColumn}, 0, -GetColumnCount());
        if (shape == Shape::Columns) moveColumnRecords(FArea.Column1, GetColumnCount(), false);
    }
    afterWrite();
    return true;
}

// ---- outline ----------------------------------------------------------------------------------

namespace {
// Row walks in the outline methods stop at this many rows; column walks have no such limit.
constexpr int64_t kMaxOutlineWalk = int64_t(1) << 21;
}

void TXLSRange::Group(bool byRows) {
    if (byRows) {
        if (GetRowCount() > kMaxOutlineWalk) return;
        // Each row's level rises by one, capped at 8, and the sheet's maximum level is recomputed
        // after the walk.
        for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r)
            FSheet->Rows().SetOutlineLevel(r, std::min(8, FSheet->Rows().GetOutlineLevel(r) + 1));
        FSheet->Rows().UpdateMaxOutlineLevel();
    } else {
        for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c)
            FSheet->Columns().SetOutlineLevel(c, std::min(8, FSheet->Columns().GetOutlineLevel(c) + 1));
        FSheet->Columns().UpdateMaxOutlineLevel();
    }
}

void TXLSRange::Ungroup(bool byRows) {
    if (byRows) {
        if (GetRowCount() > kMaxOutlineWalk) return;
        for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r)
            FSheet->Rows().SetOutlineLevel(r, std::max(1, FSheet->Rows().GetOutlineLevel(r) - 1));
        FSheet->Rows().UpdateMaxOutlineLevel();
    } else {
        for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c)
            FSheet->Columns().SetOutlineLevel(c, std::max(1, FSheet->Columns().GetOutlineLevel(c) - 1));
        FSheet->Columns().UpdateMaxOutlineLevel();
    }
}

int TXLSRange::GetRowOutlineLevel() const {
    int level = 1;
    // The highest level in the range, at least 1; a range with too many rows reports 1 without
    // walking.
    if (GetRowCount() > kMaxOutlineWalk) return level;
    for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r) level = std::max(level, FSheet->Rows().GetOutlineLevel(r));
    return level;
}

void TXLSRange::SetRowOutlineLevel(int level) {
    if (level < 1 || level > 8 || GetRowCount() > kMaxOutlineWalk) return;
    for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r) FSheet->Rows().SetOutlineLevel(r, level);
    FSheet->Rows().UpdateMaxOutlineLevel();
}

int TXLSRange::GetColumnOutlineLevel() const {
    int level = 1;
    for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c)
        level = std::max(level, FSheet->Columns().GetOutlineLevel(c));
    return level;
}

void TXLSRange::SetColumnOutlineLevel(int level) {
    if (level < 1 || level > 8) return;
    for (int32_t c = FArea.Column1; c <= FArea.Column2; ++c) FSheet->Columns().SetOutlineLevel(c, level);
    FSheet->Columns().UpdateMaxOutlineLevel();
}

void TXLSRange::ClearOutline() {
    // For a range with more rows than kMaxOutlineWalk, only the column levels are reset.
    SetColumnOutlineLevel(1);
    SetRowOutlineLevel(1);
}

// ---- moving the range itself ------------------------------------------------------------------

std::shared_ptr<TXLSRange> TXLSRange::GetOffset(int rows, int columns) {
    // Offsets are taken from the last offset range when there is one, so calls add up: from A1,
    // GetOffset(1, 0) gives A2 and a second call gives A3. The same FOffset object is returned and
    // changed each time, so earlier holders see the new area.
    const XLSArea base = FOffset ? FOffset->FArea : FArea;
    const int64_t r1 = int64_t(base.Row1) + rows, c1 = int64_t(base.Column1) + columns;
    const int64_t r2 = int64_t(base.Row2) + rows, c2 = int64_t(base.Column2) + columns;
    // If either corner would leave the grid, nullptr is returned and FOffset keeps its area.
    if (!InGrid(r1, c1) || !InGrid(r2, c2)) return nullptr;
    const XLSArea moved{int32_t(r1), int32_t(c1), int32_t(r2), int32_t(c2)};
    if (!FOffset) FOffset = make(moved);
    else FOffset->FArea = moved;
    return FOffset;
}

void TXLSRange::MoveTo(int32_t row, int32_t column) {
    // Keeps the size and clamps the top-left so the bottom-right stays inside: a 3-row range moved
    // to MaxRow starts at MaxRow - 2.
    const int32_t h = FArea.Row2 - FArea.Row1, w = FArea.Column2 - FArea.Column1;
    row = std::clamp(row, 0, MaxRow - h);
    column = std::clamp(column, 0, MaxColumn - w);
    FArea = {row, column, row + h, column + w};
}

void TXLSRange::ShrinkFromMergeAreas() {
    // Cuts the side a crossing merged area sticks out of, back past that area, and restarts the
    // scan after each cut. A1:C3 with merged B3:B5 sticking out below becomes A1:C2. If the cuts
    // empty the area, FArea is left as it was.
    XLSArea a = FArea;
    bool changed = true;
    const std::vector<XLSArea> areas = FSheet->MergedAreas();
    while (changed && a.Row1 <= a.Row2 && a.Column1 <= a.Column2) {
        changed = false;
        for (const XLSArea& m : areas) {
            if (!m.Intersects(a)) continue;
            const bool inside =
                m.Row1 >= a.Row1 && m.Row2 <= a.Row2 && m.Column1 >= a.Column1 && m.Column2 <= a.Column2;
            if (inside) continue;
            // Cut the side the area sticks out of.
            if (m.Row1 < a.Row1) a.Row1 = m.Row2 + 1;
            else if (m.Row2 > a.Row2) a.Row2 = m.Row1 - 1;
            else if (m.Column1 < a.Column1) a.Column1 = m.Column2 + 1;
            else a.Column2 = m.Column1 - 1;
            changed = true;
            break;
        }
    }
    if (a.Row1 <= a.Row2 && a.Column1 <= a.Column2) FArea = a;
}

bool TXLSRange::HasFormula() const {
    // Only existing cells in rows holding cells are checked.
    const TXLSCellHeap& h = FSheet->Cells();
    if (h.IsEmpty()) return false;
    for (int32_t r = std::max(FArea.Row1, h.FirstRow()); r <= std::min(FArea.Row2, h.LastRow()); ++r)
        for (const TXLSCellRef* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c))
            if (c->Column >= FArea.Column1 && c->Column <= FArea.Column2 && c->HasFormula()) return true;
    return false;
}

int TXLSRange::SaveAs(const std::string& fileName, int format) const {
    // SaveRange gets the file name and no stream; SaveAsStream passes an empty name and the
    // stream.
    return qm::xls::SaveRange(*this, fileName, nullptr, format);
}

int TXLSRange::SaveAsStream(ISequentialStream& stream, int format) const {
    return qm::xls::SaveRange(*this, {}, &stream, format);
}
