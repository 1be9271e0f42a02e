/*
 * Implements the worksheet on top of a cell heap that shares the workbook's string table and XF
 * list and this sheet's row and column lists. The constructor gives the heap callbacks that send
 * formula compiling, text, evaluation and shifting to the workbook's calculator, always passing
 * this sheet's index. Cell setters check the grid, refuse chart sheets, and call FBook.Touch() so
 * kept formula results are computed again. Merged areas live in the heap's merge index, and array
 * formulas link their cells to one master that ClearArrayAt dissolves when one of its cells is
 * overwritten. Optional parts (panes, features, drawing) are created on first use, and the
 * destructor releases them in a set order.
 */
#include "spreadsheet/model/XLSWorksheet.h"
#include "spreadsheet/model/XLSDrawing.h"

#include "spreadsheet/model/XLSFormulaSeam.h"
#include "spreadsheet/model/XLSStrings.h"

#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>

using namespace qm::xls;

// Accepts -1 (not set) or 0..MaxRow. Any other value leaves TopRow as it was.
void TXLSPanes::SetTopRow(int32_t row) {
    if (row >= -1 && row <= MaxRow) TopRow = row;
}

void TXLSPanes::SetLeftColumn(int32_t column) {
    if (column >= -1 && column <= MaxColumn) LeftColumn = column;
}

// FRows and FColumns are built before FCells because the heap keeps raw pointers to them. The
// lambdas capture this, so the heap must not outlive the sheet.
IXLSWorksheet::IXLSWorksheet(IXLSWorkSheets& list, TXLSWorkbook& book, int id) : FList(list), FBook(book), FId(id) {
    FRows = std::make_unique<TXLSRowInfoList>(book.XFs());
    FColumns = std::make_unique<TXLSColumnInfoList>(book.XFs());
    FCells = std::make_unique<TXLSCellHeap>(&book.Strings(), &book.XFs(), FRows.get(), FColumns.get());
    FRowBreaks.Limit = qm::xls::Biff8MaxRow;
    FColumnBreaks.Limit = qm::xls::Biff8MaxColumn;
    // Asked on each call, so a later change of the workbook's date system reaches every cell.
    FCells->IsDate1904 = [this] { return FBook.GetDate1904(); };
    // The row and column are ignored. Compiling against GetIndex() makes sheet-relative references
    // resolve from this sheet.
    FCells->FormulaCompiler = [this](int32_t, int32_t, std::string_view text) {
        return qm::xls::engine::Compile(FBook.Calculator(), text, GetIndex());
    };
    FCells->FormulaText = [this](const TXLSCellRef& cell) -> std::string {
        if (!cell.Formula) return {};
        std::string t =
            qm::xls::engine::FormulaText(FBook.Calculator(), *cell.Formula, cell.Row, GetIndex(), cell.Column);
        // Drops one leading '=': "=A1+1" gives "A1+1".
        if (!t.empty() && t.front() == '=') t.erase(0, 1);
        return t;
    };
    // A formula cell's value: evaluated once per change of the workbook (its change counter is
    // the pass id); an error result as the error; the result its file carried when it cannot be
    // evaluated.
    FCells->FormulaEvaluator = [this](const TXLSCellRef& cell, XLSVariant& value) {
        // The value is reset first, so a cell with no formula returns -1 together with an empty
        // value.
        value = XLSVariant{};
        if (!cell.Formula) return -1;
        return qm::xls::engine::CalcCell(FBook.Calculator(), GetIndex(), *cell.Formula,
                                         static_cast<int>(FBook.GetChangeCounter()), cell.Column, cell.Row, value);
    };
    FCells->FormulaAdjuster = [](const std::shared_ptr<TXLSCompiledFormula>& f, const XLSFormulaShift& s) {
        // A zero shift returns the same shared pointer, so the cells keep sharing it. Otherwise an
        // adjusted clone is returned and the original stays untouched.
        if (!f || (s.RowShift == 0 && s.ColumnShift == 0)) return f;
        return qm::xls::engine::CloneAdjusted(*f, s);
    };
}

// The chart and drawing go first. The drawing's PlaceNote lambda captures this and reads the row
// and column sizes.
IXLSWorksheet::~IXLSWorksheet() {
    FChart.reset();
    FDrawing.reset();
    // Cells first: they give their references back while the row list still exists.
    FCells.reset();
    // Runs only after FCells is gone, so no cell still refers to a row or column entry.
    FRows->Clear();
    FColumns->Clear();
}

std::shared_ptr<IXLSWorksheet> IXLSWorksheet::Share() { return FBook.ShareSheet(this); }

XLSSheetFeatures& IXLSWorksheet::Features() {
    // Created lazily. HasFeatures stays false until the first call.
    if (!FFeatures) FFeatures = std::make_unique<XLSSheetFeatures>(*this);
    return *FFeatures;
}

TMsoDrawing& IXLSWorksheet::Drawing() {
    if (!FDrawing) {
        FDrawing = std::make_unique<TMsoDrawing>(FBook.DrawingGroup());
        FDrawing->Sheet = this;
        // Converts the grid anchor's fractional offsets to EMU. Example: a column of 609600 EMU
        // with Dx1 = 512 gives Dx1Emu = 609600 * 512 / 1024 = 304800, halfway across.
        FDrawing->PlaceNote = [this](int32_t row, int32_t column, double width, double height, XLSShapeAnchor& a) {
            const XLSAnchor b = GetDefaultCommentAnchor(row, column, width, height);
            a.Col1 = b.Col1, a.Row1 = b.Row1, a.Col2 = b.Col2, a.Row2 = b.Row2;
            a.Dx1Emu = DrawingColumnEmu(b.Col1) * b.Dx1 / 1024;
            a.Dy1Emu = DrawingRowEmu(b.Row1) * b.Dy1 / 256;
            a.Dx2Emu = DrawingColumnEmu(b.Col2) * b.Dx2 / 1024;
            a.Dy2Emu = DrawingRowEmu(b.Row2) * b.Dy2 / 256;
        };
    }
    return *FDrawing;
}

TXLSComments& IXLSWorksheet::Comments() { return Drawing().Comments(); }

TXLSShapes& IXLSWorksheet::Pictures() { return Drawing().Pictures(); }

void IXLSWorksheet::SetName(const std::string& name) {
    // An unchanged name returns before Touch, so results are not recomputed for nothing.
    if (name == FName || !FList.IsValidSheetName(FIndex, name)) return;
    FName = name;
    // Formulas find sheets by name too: kept results are computed again.
    FBook.Touch();
}

// Only 0..2 is accepted. When a visible sheet with a nonzero index is hidden, another visible
// sheet must exist, or the call fails and nothing changes.
bool IXLSWorksheet::SetVisible(int v) {
    if (v < 0 || v > 2) return false;
    if (v != 0 && FVisible == 0 && FIndex > 0) {
        IXLSWorksheet* other = nullptr;
        for (int i = 1; i <= FList.GetCount() && !other; ++i) {
            // Walks the list as a ring starting just after this sheet. With 3 sheets and FIndex 3
            // it visits 1, 2, then 3 (itself, skipped).
            IXLSWorksheet* s = FList.RawItem((FIndex - 1 + i) % FList.GetCount() + 1);
            if (s != this && s->GetVisible() == 0) other = s;
        }
        if (!other) return false;
        // Activation moves to the found sheet before this one is hidden.
        if (FList.GetActiveIndex() == FIndex) other->Activate();
    }
    FVisible = static_cast<uint8_t>(v);
    return true;
}

int IXLSWorksheet::MakeActiveTab() {
    FList.SetActive(this);
    return 1;
}

void IXLSWorksheet::Activate() {
    // A sheet that is already selected keeps the other selected sheets. Otherwise it becomes the
    // only selected sheet.
    if (!FSelected) {
        FList.ClearSelected();
        FSelected = 1;
    }
    FList.SetActive(this);
}

void IXLSWorksheet::Select(bool replace) {
    // Without replace, the sheet joins the selection and the active sheet stays as it was.
    if (replace) {
        FList.ClearSelected();
        FList.SetActive(this);
    }
    FSelected = 1;
}

void IXLSWorksheet::SetTopRow(int row) {
    // 1-based input stored 0-based. Values outside 1..RowCount are ignored.
    if (row >= 1 && row <= RowCount) FTopRow = row - 1;
}

void IXLSWorksheet::SetLeftColumn(int column) {
    if (column >= 1 && column <= ColumnCount) FLeftColumn = column - 1;
}

void IXLSWorksheet::SetZoom(int zoom) {
    if (zoom >= 10 && zoom <= 400) FZoom = static_cast<uint16_t>(zoom);
}

// A negative count keeps the previous split. Frozen rows go to VerticalSplit and frozen columns to
// HorizontalSplit. The top row and left column go through the TXLSPanes range checks.
int IXLSWorksheet::SetPanes(int frozenRows, int frozenColumns, int topRow, int leftColumn) {
    if (!FPanes) FPanes = std::make_unique<TXLSPanes>();
    if (frozenRows >= 0) FPanes->VerticalSplit = static_cast<float>(frozenRows);
    if (frozenColumns >= 0) FPanes->HorizontalSplit = static_cast<float>(frozenColumns);
    FPanes->SetTopRow(topRow);
    FPanes->SetLeftColumn(leftColumn);
    FPanes->Frozen = 1;
    FFrozen = 1;
    return 1;
}

int IXLSWorksheet::SetSplitPanes(int topRow, int leftColumn, float horizontal, float vertical) {
    if (!FPanes) FPanes = std::make_unique<TXLSPanes>();
    // The setters ignore negative bar positions.
    FPanes->SetHorizontalSplit(horizontal);
    FPanes->SetVerticalSplit(vertical);
    FPanes->SetTopRow(topRow);
    FPanes->SetLeftColumn(leftColumn);
    FPanes->Frozen = 0;
    FFrozen = 0;
    return 1;
}

int IXLSWorksheet::GetActivePane() const {
    if (!FPanes) return 3;
    // Example: VerticalSplit 2 with HorizontalSplit 0 gives pane 2. Both positive gives 0.
    const bool rows = FPanes->VerticalSplit > 0, cols = FPanes->HorizontalSplit > 0;
    if (rows && cols) return 0;
    if (rows) return 2;
    if (cols) return 1;
    return 3;
}

double IXLSWorksheet::GetStandardHeight() const { return FRows->GetDefaultHeight(); }
void IXLSWorksheet::SetStandardHeight(double points) { FRows->SetDefaultHeight(static_cast<float>(points)); }
double IXLSWorksheet::GetStandardWidth() const { return FColumns->GetDefaultWidth(); }
void IXLSWorksheet::SetStandardWidth(double characters) { FColumns->SetDefaultWidth(characters); }

XLSVariant IXLSWorksheet::GetCellValue(int32_t row, int32_t column) const { return FCells->GetCellValue(row, column); }

void IXLSWorksheet::SetChart(std::unique_ptr<TXLSCustomChart> chart) { FChart = std::move(chart); }

bool IXLSWorksheet::WritesAsBiff8Chart() const { return FChart && FChart->BiffVersion == 0x0600; }

int IXLSWorksheet::SetCellValue(int32_t row, int32_t column, const XLSVariant& value) {
    if (!InGrid(row, column) || FChart) return -1;
    const int r = FCells->SetCellValue(row, column, value);
    // A date shows as a date only with a date format: cells without one get the short date.
    if (r == 1 && std::holds_alternative<XLSDate>(value) && !FBook.XFs().IsDateTimeXF(GetCellXF(row, column))) {
        qm::xls::XFWalkState st;
        qm::xls::WalkCell(*this, row, column, st, [](TXLSStyleXFs& x, int xf) { return x.SetNumFormatIndex(xf, 14); });
    }
    // Touches even when the store returned 0 or 2.
    FBook.Touch();
    return r;
}

int IXLSWorksheet::SetCellError(int32_t row, int32_t column, uint8_t code) {
    if (!InGrid(row, column) || !IsCellErrorCode(code) || FChart) return -1;
    const int r = FCells->SetCellValue(row, column, XLSError{code});
    FBook.Touch();
    return r;
}

int IXLSWorksheet::GetCellError(int32_t row, int32_t column) const {
    const TXLSCellRef* c = FCells->FindCell(row, column);
    // A covered cell of a merged area reads -1 even if it still holds an error.
    return c && c->Kind == ckError && !FCells->IsCovered(*c) ? static_cast<int>(c->Number) : -1;
}

int IXLSWorksheet::SetCellFormula(int32_t row, int32_t column, const std::string& formula, std::string* error,
                                  bool invariantSeparators) {
    if (!InGrid(row, column) || FChart) return -1;
    // A covered cell returns 0 before anything is compiled. An array formula under an existing
    // cell is dissolved before the new formula is written.
    if (TXLSCellRef* c = FCells->FindCell(row, column)) {
        if (FCells->IsCovered(*c)) return 0;
        ClearArrayAt(row, column);
    }
    qm::xls::TXLSCalculator& calc = FBook.Calculator();
    // The separator switch changes the workbook-wide calculator, so it is undone right after the
    // compile.
    if (invariantSeparators) qm::xls::engine::UseInvariantSeparators(calc);
    const int r = FCells->SetCellFormula(row, column, formula, error);
    if (invariantSeparators) qm::xls::engine::RestoreSeparators(calc);
    // Touch only on success, so a syntax error leaves kept results valid.
    if (r == 1) FBook.Touch();
    return r;
}

void IXLSWorksheet::ClearArrayAt(int32_t row, int32_t column) {
    // Writing into an array formula's area dissolves the whole array formula, so that no cell is
    // left linking to a master that is gone.
    XLSArea a;
    // Every formula cell of the array area except (row, column) is emptied. The caller overwrites
    // that one.
    if (!GetCellArrayArea(row, column, a)) return;
    for (int32_t r = a.Row1; r <= a.Row2; ++r)
        for (int32_t c = a.Column1; c <= a.Column2; ++c)
            if (TXLSCellRef* cell = FCells->FindCell(r, c))
                if (cell->Kind == ckFormula && (r != row || c != column)) FCells->SetValue(*cell, XLSVariant{});
}

int IXLSWorksheet::SetCellArrayFormula(const XLSArea& area, const std::string& formula, std::string* error) {
    if (!InGrid(area.Row1, area.Column1) || !InGrid(area.Row2, area.Column2) || area.Row1 > area.Row2 ||
        area.Column1 > area.Column2 || FChart)
        return -1;
    // Strips leading spaces, then one pair of braces, then one '='. For example, "  {=SUM(A1:B2)}"
    // becomes "SUM(A1:B2)".
    std::string_view text = formula;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = text.substr(1, text.size() - 2);
    if (!text.empty() && text.front() == '=') text.remove_prefix(1);
    auto master = qm::xls::engine::Compile(FBook.Calculator(), text, GetIndex());
    if (!master) {
        if (error) *error = "公式有误：" + formula;
        return XLSErrFormulaSyntax;
    }
    // Dissolves every older array formula that touches the area, including arrays that reach
    // beyond it, before any cell is linked to the new master.
    for (int32_t r = area.Row1; r <= area.Row2; ++r)
        for (int32_t c = area.Column1; c <= area.Column2; ++c) ClearArrayAt(r, c);
    qm::xls::engine::SetArrayMaster(*master, area);
    for (int32_t r = area.Row1; r <= area.Row2; ++r)
        for (int32_t c = area.Column1; c <= area.Column2; ++c) {
            // GetCell creates missing cells. The top-left cell holds the master, and every other
            // cell gets a member that links back to it.
            TXLSCellRef* cell = FCells->GetCell(r, c);
            if (r == area.Row1 && c == area.Column1) {
                FCells->PutFormula(*cell, master);
                continue;
            }
            FCells->PutFormula(*cell, qm::xls::engine::ArrayMember(master));
        }
    FBook.Touch();
    return 1;
}

std::string IXLSWorksheet::GetCellFormulaText(int32_t row, int32_t column, bool invariantSeparators) {
    const TXLSCellRef* c = FCells->FindCell(row, column);
    // Requires both a formula kind and a compiled formula. Cells with formula kind but no compiled
    // form give empty text.
    if (!c || !c->HasFormula() || !c->Formula) return {};
    qm::xls::TXLSCalculator& calc = FBook.Calculator();
    if (invariantSeparators) qm::xls::engine::UseInvariantSeparators(calc);
    std::string t = qm::xls::engine::ExpressionText(calc, *c->Formula, row, column);
    if (invariantSeparators) qm::xls::engine::RestoreSeparators(calc);
    return t;
}

IXLSNames IXLSWorksheet::GetNames() { return IXLSNames(FBook.weak_from_this(), FId); }

void IXLSWorksheet::AdjustFormulas(const XLSFormulaShift& s) {
    // A zero shift moves nothing, so neither the breaks nor the formulas are touched.
    if (s.RowShift == 0 && s.ColumnShift == 0) return;
    // Manual breaks move with whole rows / columns inserted or deleted.
    if (s.RowShift != 0 && s.FirstColumn == 0 && s.LastColumn >= qm::xls::MaxColumn)
        FRowBreaks.Shift(s.FirstRow, s.RowShift);
    // Breaks move only for whole-line shifts: column breaks when the shift spans every row.
    if (s.ColumnShift != 0 && s.FirstRow == 0 && s.LastRow >= qm::xls::MaxRow)
        FColumnBreaks.Shift(s.FirstColumn, s.ColumnShift);
    // Uses AdjustInPlace rather than FormulaAdjuster's clone. Cloning would split array members
    // from their master.
    FCells->ForEach([&](TXLSCellRef& c) {
        // In place: the cells of an array formula keep linking to the same master.
        if (c.Kind == ckFormula && c.Formula) qm::xls::engine::AdjustInPlace(*c.Formula, s);
    });
}

std::shared_ptr<TXLSCompiledFormula> IXLSWorksheet::GetCellCompiledFormula(int32_t row, int32_t column) const {
    const TXLSCellRef* c = FCells->FindCell(row, column);
    return c && c->Kind == ckFormula ? c->Formula.Shared() : nullptr;
}

void IXLSWorksheet::SetCellCompiledFormula(int32_t row, int32_t column, std::shared_ptr<TXLSCompiledFormula> formula) {
    if (!InGrid(row, column)) return;
    // A nullptr empties only formula cells. Any other cell is left as it is.
    if (!formula) {
        if (TXLSCellRef* c = FCells->FindCell(row, column))
            if (c->Kind == ckFormula) FCells->SetValue(*c, XLSVariant{});
        return;
    }
    TXLSCellRef* c = FCells->GetCell(row, column);
    // A covered cell of a merged area is skipped silently, without Touch.
    if (FCells->IsCovered(*c)) return;
    FCells->PutFormula(*c, std::move(formula));
    FBook.Touch();
}

bool IXLSWorksheet::GetCellArrayArea(int32_t row, int32_t column, XLSArea& area) const {
    const TXLSCellRef* c = FCells->FindCell(row, column);
    return c && c->Kind == ckFormula && c->Formula && qm::xls::engine::ArrayArea(*c->Formula, area);
}

int IXLSWorksheet::GetCellXF(int32_t row, int32_t column, bool* own) const {
    const TXLSCellRef* c = FCells->FindCell(row, column);
    // An XF of 0 counts as no own format, so the position's XF (row, then column) is used.
    if (own) *own = c && c->XF > 0;
    if (c && c->XF > 0) return c->XF;
    return FCells->GetPositionXF(row, column);
}

void IXLSWorksheet::SetCellXF(int32_t row, int32_t column, int xf) {
    if (!InGrid(row, column)) return;
    FCells->SetXF(*FCells->GetCell(row, column), xf);
}

bool IXLSWorksheet::GetUsedArea(XLSArea& area) const {
    if (FCells->IsEmpty()) return false;
    area = {FCells->FirstRow(), FCells->FirstColumn(), FCells->LastRow(), FCells->LastColumn()};
    return true;
}

// ---- merged areas ----

int IXLSWorksheet::Merge(const XLSArea& a, bool across) {
    // A single cell, or an across merge of one column, returns 1 without changing anything.
    if (!InGrid(a.Row1, a.Column1) || !InGrid(a.Row2, a.Column2) || a.Row1 > a.Row2 || a.Column1 > a.Column2) return -1;
    if (a.Row1 == a.Row2 && a.Column1 == a.Column2) return 1;
    if (across && a.Column1 == a.Column2) return 1;
    UnMerge(a);
    for (int32_t r = a.Row1; r <= a.Row2; ++r) {
        // mr is the row whose first cell keeps its value. Example: rows 2..3, columns 1..3 across
        // keeps (2,1) and (3,1), empties the other four cells, and adds two one-row areas.
        const int32_t mr = across ? r : a.Row1;
        for (int32_t c = a.Column1; c <= a.Column2; ++c) {
            TXLSCellRef* cell = FCells->GetCell(r, c);
            if (r != mr || c != a.Column1) FCells->SetValue(*cell, std::monostate{});
        }
        if (across) FCells->Merges().Add({r, a.Column1, r, a.Column2});
    }
    if (!across) FCells->Merges().Add(a);
    FBook.Touch();
    return 1;
}

int IXLSWorksheet::AddMergedArea(const XLSArea& a, int64_t* visitBudget) {
    if (!InGrid(a.Row1, a.Column1) || !InGrid(a.Row2, a.Column2) || a.Row1 > a.Row2 || a.Column1 > a.Column2) return -1;
    if (a.Row1 == a.Row2 && a.Column1 == a.Column2) return 0;
    UnMerge(a);
    // Only the cells that exist can hold a value to empty.
    for (int32_t r = FCells->IsEmpty() ? -1 : FCells->NextUsedRow(std::max(a.Row1, FCells->FirstRow()));
         r >= 0 && r <= a.Row2 && (!visitBudget || *visitBudget > 0);
         r = r < MaxRow ? FCells->NextUsedRow(r + 1) : -1) {
        // Walks the row's existing cells in column order and stops past Column2. Cells left of
        // Column1 still use up budget. The budget is checked only before each row, so one row can
        // take it below zero.
        for (TXLSCellRef* c = FCells->GetFirstCellInRow(r); c && c->Column <= a.Column2;
             c = FCells->GetNextCellInRow(*c)) {
            if (visitBudget) --*visitBudget;
            if (c->Column >= a.Column1 && (r != a.Row1 || c->Column != a.Column1))
                FCells->SetValue(*c, std::monostate{});
        }
    }
    // The area is recorded even when the budget ran out, so covered cells read as empty anyway.
    FCells->Merges().Add(a);
    return 1;
}

bool IXLSWorksheet::FindMerged(int32_t row, int32_t column, XLSArea& area) const {
    const XLSArea* m = FCells->Merges().Find(row, column);
    if (!m) return false;
    area = *m;
    return true;
}

std::vector<XLSArea> IXLSWorksheet::MergedAreas() const { return FCells->Merges().All(); }

void IXLSWorksheet::UnMerge(const XLSArea& a) {
    // UnMerge only removes index entries: covered cells keep whatever they hold.
    FCells->Merges().RemoveIntersecting(a);
    // Cells that were covered read as values again.
    FBook.Touch();
}

int IXLSWorksheet::SaveAs(const std::string& fileName, int format) {
    // A file name with no stream. SaveAsStream passes an empty name and the stream instead.
    return qm::xls::SaveSheet(*this, fileName, nullptr, format);
}

int IXLSWorksheet::SaveAsStream(ISequentialStream& stream, int format) {
    return qm::xls::SaveSheet(*this, {}, &stream, format);
}
