#include "spreadsheet/formula/XLSWorkbookCalc.h"

#include "platform/core/TextCodec.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

namespace qm::xls {

XLSWorkbookCalc::XLSWorkbookCalc(TXLSWorkbook& book) : FBook(book), FEval(book.Calculator(), *this) {
    FPrev = FBook.Calculator().GetEvaluator();
    FBook.Calculator().SetEvaluator(&FEval);
}

// The workbook's own evaluator (the one cell values are read through) comes back after a
// recalculation's.
XLSWorkbookCalc::~XLSWorkbookCalc() { FBook.Calculator().SetEvaluator(FPrev); }

int XLSWorkbookCalc::CellValue(int sheet, int32_t row, int32_t column, XLSCalcValue& value) {
    value = std::monostate{};
    IXLSWorksheet* s = FBook.GetWorksheets().RawItem(sheet);
    if (!s) return 1;
    TXLSCellHeap& cells = s->Cells();
    TXLSCellRef* c = cells.FindCell(row, column);
    if (!c) return 1;
    if (cells.IsCovered(*c)) return 1;
    if (c->HasFormula() && c->Formula) {
        TXLSCompiledFormula& f = *c->Formula;
        // Results are kept until the workbook changes: the cell values read the same pass.
        const int pass = static_cast<int>(FBook.GetChangeCounter());
        const int r = FBook.Calculator().CalcCellFormula(sheet, f, pass, value, column, row);
        // A formula computed elsewhere (its file's result) reads as that value; one refused for
        // depth is computed later, from the far end of its chain.
        if (r < 0 && r != CalcCircular && r != CalcTooDeep && f.FromFile) return 1;
        return r;
    }
    switch (c->Kind) {
    case ckNumber:
    case ckDate: value = c->Number; break; // dates as their serial numbers
    case ckBoolean: value = c->Number != 0; break;
    case ckError: value = XLSCalcError{static_cast<uint8_t>(c->Number)}; break;
    case ckString:
        if (const XLSVariant v = cells.GetValue(*c); const std::string* t = std::get_if<std::string>(&v))
            value = Utf8ToUtf16(*t);
        break;
    default: break;
    }
    return 1;
}

bool XLSWorkbookCalc::Date1904() const { return FBook.GetDate1904(); }

bool XLSWorkbookCalc::UsedArea(int sheet, int32_t& lastRow, int32_t& lastColumn) {
    IXLSWorksheet* s = FBook.GetWorksheets().RawItem(sheet);
    if (!s || s->Cells().IsEmpty()) return false;
    lastRow = s->Cells().LastRow();
    lastColumn = s->Cells().LastColumn();
    return true;
}

void XLSWorkbookCalc::StoredCells(int sheet, const TXLSCalcRange& range,
                                  const std::function<bool(int32_t, int32_t)>& f) {
    IXLSWorksheet* s = FBook.GetWorksheets().RawItem(sheet);
    if (!s || s->Cells().IsEmpty() || range.FirstRow < 0 || range.FirstCol < 0) return;
    const TXLSCellHeap& cells = s->Cells();
    const int32_t last = std::min(range.LastRow, cells.LastRow());
    for (int32_t row = cells.NextUsedRow(range.FirstRow); row >= 0 && row <= last;
         row = row < last ? cells.NextUsedRow(row + 1) : -1) {
        XLSReadAccount::Step(1, XLSWorkKind::Walk);
        const TXLSCellRef* c = nullptr;
        if (range.FirstCol == 0) {
            c = cells.GetFirstCellInRow(row);
        } else {
            TXLSCellRef before;
            before.Row = row;
            before.Column = range.FirstCol - 1;
            c = cells.GetNextCellInRow(before);
        }
        for (; c && c->Column <= range.LastCol; c = cells.GetNextCellInRow(*c))
            if (!f(row, c->Column)) return;
    }
}

uint64_t XLSWorkbookCalc::Generation() const { return FBook.GetChangeCounter(); }

std::string XLSWorkbookCalc::SheetName(int sheet) const {
    const IXLSWorksheet* s = FBook.GetWorksheets().RawItem(sheet);
    return s ? s->GetName() : std::string();
}

const TXLSCustomName* ResolveName(TXLSWorkbook& book, int nameId, int sheet) {
    TXLSCustomNames& names = book.Names();
    const TXLSCustomName* n = names.FindById(nameId);
    if (!n || n->SheetId != 0) return n;
    // A workbook-level name is hidden on a sheet that has its own name of the same text.
    const IXLSWorksheet* s = book.GetWorksheets().RawItem(sheet);
    if (const int local = s ? names.FindInScope(n->Name, s->GetId()) : 0) return names.FindById(local);
    return n;
}

namespace {
// A local name is evaluated on its own sheet, a workbook-level one on the formula's.
int NameSheet(TXLSWorkbook& book, const TXLSCustomName& n, int sheet) {
    return n.SheetId > 0 ? book.GetWorksheets().GetIndexById(n.SheetId) : sheet;
}

bool IsReferenceNode(const TXLSSyntaxItem& n) {
    return n.Kind == nkReference || n.Kind == nkName || n.Kind == nkUnion || n.Kind == nkRange || n.Kind == nkIsect;
}
} // namespace

int XLSWorkbookCalc::NameRanges(int nameId, int sheet, TXLSCalcRangeList& out) {
    const TXLSCustomName* n = ResolveName(FBook, nameId, sheet);
    if (!n || !n->Formula || !n->Formula->Tree) return 29; // #NAME?
    if (!IsReferenceNode(*n->Formula->Tree)) return CalcNotReference;
    return FEval.EvaluateRanges(*n->Formula, NameSheet(FBook, *n, sheet), 0, 0, out);
}

int XLSWorkbookCalc::NameValue(int nameId, int sheet, int32_t row, int32_t column, XLSCalcValue& out) {
    const TXLSCustomName* n = ResolveName(FBook, nameId, sheet);
    if (!n || !n->Formula || !n->Formula->Tree) return 29;
    return FEval.Evaluate(*n->Formula, NameSheet(FBook, *n, sheet), row, column, false, out);
}

int XLSWorkbookCalc::Recalculate() {
    // A new pass: every formula is computed afresh (NOW and RAND included).
    FBook.Touch();
    IXLSWorkSheets& sheets = FBook.GetWorksheets();
    int done = 0;
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet* s = sheets.RawItem(i);
        std::vector<std::pair<int32_t, int32_t>> formulas;
        s->Cells().ForEach([&](TXLSCellRef& c) {
            if (c.HasFormula() && c.Formula) formulas.emplace_back(c.Row, int32_t(c.Column));
        });
        // Each formula caches its result (an error included); one that cannot be computed keeps
        // the result its file carried.
        for (const auto& [row, col] : formulas) {
            XLSCalcValue v;
            const int r = CellValue(i, row, col, v);
            if (r == 1 || r > 0) ++done;
        }
    }
    return done;
}

void RecalculateWorkbook(TXLSWorkbook& book) {
    if (!book.HasCalculator()) return;
    XLSWorkbookCalc calc(book);
    calc.Recalculate();
}

} // namespace qm::xls
