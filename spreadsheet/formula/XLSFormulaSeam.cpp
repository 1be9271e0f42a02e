// The formula engine's side of the model's seam.
#include "spreadsheet/model/XLSFormulaSeam.h"

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/formula/XLSEvaluator.h"
#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/formula/XLSWorkbookCalc.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

namespace qm::xls::engine {

namespace {

// A date value becomes the serial of the workbook's date system, as cells hold them.
XLSCalcValue ToCalcValue(const XLSVariant& v, bool date1904) {
    switch (v.index()) {
    case 1: return std::get<double>(v);
    case 2: return qm::Utf8ToUtf16(std::get<std::string>(v));
    case 3: return std::get<bool>(v);
    case 4: return ::DateToSerial(std::get<XLSDate>(v).Value, date1904);
    case 5: return XLSCalcError{std::get<XLSError>(v).Code};
    default: return std::monostate{};
    }
}

XLSVariant ToVariant(const XLSCalcValue& v) {
    switch (v.index()) {
    case 1: return std::get<double>(v);
    case 2: return static_cast<double>(std::get<int64_t>(v));
    case 3: return qm::Utf16ToUtf8(std::get<std::u16string>(v));
    case 4: return std::get<bool>(v);
    case 5: return XLSError{std::get<XLSCalcError>(v).Code};
    default: return XLSVariant{};
    }
}

} // namespace

void Deleter::operator()(TXLSExternSheet* p) const { delete p; }
void Deleter::operator()(TXLSCalculator* p) const { delete p; }
void Deleter::operator()(XLSWorkbookCalc* p) const { delete p; }

TXLSExternSheet* NewExternSheet(TXLSWorkbook& book) {
    XLSExternSheetCallbacks cb;
    TXLSWorkbook* b = &book;
    cb.SheetIdByName = [b](const std::u16string& name) {
        return b->GetWorksheets().GetSheetIdByName(qm::Utf16ToUtf8(name));
    };
    cb.SheetPositionById = [b](int id) { return b->GetWorksheets().GetIndexById(id); };
    cb.SheetNameByPosition = [b](int position) {
        IXLSWorksheet* s = b->GetWorksheets().RawItem(position);
        return s ? qm::Utf8ToUtf16(s->GetName()) : std::u16string();
    };
    cb.NameTextById = [b](int id) {
        const TXLSCustomName* n = b->Names().FindById(id);
        return n ? qm::Utf8ToUtf16(n->Name) : std::u16string();
    };
    // Outside an .xls save no name has a record (the save hands the encoder its own numbers).
    cb.NameSaveIndexById = [](int) { return -1; };
    cb.NameIdByText = [b](const std::u16string& text, int sheet) {
        IXLSWorksheet* s = b->GetWorksheets().RawItem(sheet);
        const int id = b->Names().NameIdByName(qm::Utf16ToUtf8(text), s ? s->GetId() : 0);
        return id > 0 ? id : -1;
    };
    return new TXLSExternSheet(std::move(cb));
}

TXLSCalculator* NewCalculator(TXLSWorkbook& book, TXLSExternSheet& externSheet, int codePage) {
    auto calc = std::make_unique<TXLSCalculator>(&externSheet);
    calc->SetCodePage(codePage);
    TXLSWorkbook* b = &book;
    calc->SetCellValueCallback([b](int sheet, int32_t row, int32_t column, bool& outside, XLSCalcValue& value) {
        IXLSWorksheet* s = b->GetWorksheets().RawItem(sheet);
        if (!s || !InGrid(row, column)) return -1;
        const TXLSCellHeap& h = s->Cells();
        outside = h.IsEmpty() || row > h.LastRow() || column > h.LastColumn();
        value = ToCalcValue(s->GetCellValue(row, column), b->GetDate1904());
        return 1;
    });
    return calc.release();
}

XLSWorkbookCalc* NewWorkbookCalc(TXLSWorkbook& book) { return new XLSWorkbookCalc(book); }

void SetCodePage(TXLSCalculator& calc, int codePage) { calc.SetCodePage(codePage); }

XLSVariant Evaluate(TXLSCalculator& calc, std::string_view text, int sheet) {
    // The text as formula texts are written: "," between arguments, "." in numbers.
    calc.UseInvariantSeparators();
    auto f = calc.CompileFormula(text, sheet);
    calc.RestoreSeparators();
    // A name that does not exist is what the spreadsheet shows for it.
    if (!f) return calc.Compiler().LastUnknownName() ? XLSVariant(XLSError{0x1D}) : XLSVariant();
    XLSCalcValue v;
    const int r = calc.CalcCellFormula(sheet, *f, 0, v, 0, 0);
    if (r != 1 && r <= 0) return {};
    return ToVariant(v);
}

FormulaPtr Compile(TXLSCalculator& calc, std::string_view text, int sheet) { return calc.CompileFormula(text, sheet); }

std::string FormulaText(TXLSCalculator& calc, const TXLSCompiledFormula& f, int32_t row, int sheet, int32_t column) {
    return qm::Utf16ToUtf8(calc.GetFormulaText(f, row, sheet, column));
}

std::string CopyFormulaText(TXLSCalculator& calc, const TXLSCompiledFormula& f, int32_t row, int sheet,
                            int32_t column) {
    calc.UseWholeConstants();
    std::string text = qm::Utf16ToUtf8(calc.GetFormulaText(f, row, sheet, column));
    calc.EndWholeConstants();
    return text;
}

std::string ExpressionText(TXLSCalculator& calc, const TXLSCompiledFormula& f, int32_t row, int32_t column) {
    return qm::Utf16ToUtf8(calc.GetExpressionText(f, row, column));
}

void UseInvariantSeparators(TXLSCalculator& calc) { calc.UseInvariantSeparators(); }
void RestoreSeparators(TXLSCalculator& calc) { calc.RestoreSeparators(); }

int CalcCell(TXLSCalculator& calc, int sheet, TXLSCompiledFormula& f, int passId, int32_t column, int32_t row,
             XLSVariant& value) {
    XLSCalcValue v;
    const int r = calc.CalcCellFormula(sheet, f, passId, v, column, row);
    value = ToVariant(v);
    return r;
}

bool FileResult(const TXLSCompiledFormula& f, XLSVariant& value) {
    if (!f.FromFile) return false;
    value = ToVariant(f.CachedValue);
    return true;
}

int EvaluateRanges(TXLSCalculator& calc, const TXLSCompiledFormula& f, int sheet, std::vector<TXLSCalcRange>& out) {
    if (!f.Tree) return -1;
    // The workbook's own evaluator is the one that reads its cells.
    auto* eval = dynamic_cast<XLSEvaluator*>(calc.GetEvaluator());
    if (!eval) return -1;
    return eval->EvaluateRanges(f, sheet, 0, 0, out);
}

FormulaPtr CloneOffset(const TXLSCompiledFormula& f, int32_t rows, int32_t columns) {
    return f.CloneOffset(rows, columns);
}

FormulaPtr CloneAdjusted(const TXLSCompiledFormula& f, const XLSFormulaShift& s) {
    return f.CloneAdjusted(s.FirstRow, s.FirstColumn, s.ColumnShift, s.RowShift, s.LastColumn, s.LastRow);
}

void AdjustInPlace(TXLSCompiledFormula& f, const XLSFormulaShift& s) {
    if (f.Tree)
        f.Tree =
            CopyTreeAdjusted(*f.Tree, s.FirstRow, s.FirstColumn, s.ColumnShift, s.RowShift, s.LastColumn, s.LastRow);
}

bool HasTree(const TXLSCompiledFormula& f) { return f.Tree != nullptr; }

bool IsPlain(const TXLSCompiledFormula& f) { return f.Tree && !f.ArrayFormula; }

FormulaPtr Clone(const TXLSCompiledFormula& f) { return f.Clone(); }

void TakeTree(TXLSCompiledFormula& f, TXLSCompiledFormula& from) { f.Tree = std::move(from.Tree); }

namespace {

void Redirect(TXLSSyntaxItem& n, TXLSExternSheet& ext, const CutMove& t, int plainSheet, int homeSheet) {
    if (n.Kind == nkReference && n.Range && !n.Range->Offsets && !n.Range->Invalid()) {
        TXLSRangeItem& r = *n.Range;
        int target = plainSheet;
        if (r.Is3d()) {
            int book = 0, first = 0, last = 0;
            target = ext.IsOwnWorkbook(r.ExtSheet) && ext.GetRefInfo(r.ExtSheet, book, first, last) == 1 &&
                             first == last && first == t.SourcePosition
                         ? t.SourceId
                         : 0;
        }
        const bool area = r.IsArea();
        const int32_t r2 = area ? r.LastRow : r.FirstRow, c2 = area ? r.LastCol : r.FirstCol;
        const XLSArea from{t.Row1, t.Column1, t.Row2, t.Column2};
        const bool inside =
            target != 0 && target == t.SourceId && from.Contains(r.FirstRow, r.FirstCol) && from.Contains(r2, c2);
        if (inside) {
            r.FirstRow += t.Dr;
            r.FirstCol += t.Dc;
            r.LastRow = r2 + t.Dr;
            r.LastCol = c2 + t.Dc;
            target = t.DestinationId;
        }
        const bool wasPlain = !r.Is3d();
        if (target != 0 && ((wasPlain && target != homeSheet) || (!wasPlain && inside))) {
            const int e = ext.GetSheetRefByIds(target, target);
            if (e > 0) {
                r.ExtSheet = e;
                if (wasPlain) r.Kind = area ? rkArea3d : rkCell3d;
            }
        }
    }
    for (auto& c : n.Children) Redirect(*c, ext, t, plainSheet, homeSheet);
}

} // namespace

void RedirectCut(TXLSWorkbook& book, TXLSCompiledFormula& f, const CutMove& cut, int plainSheet, int homeSheet) {
    if (f.Tree) Redirect(*f.Tree, book.ExternSheet(), cut, plainSheet, homeSheet);
}

void SetArrayMaster(TXLSCompiledFormula& f, const XLSArea& area) {
    auto af = std::make_unique<TXLSArrayFormula>();
    af->FirstRow = area.Row1;
    af->LastRow = area.Row2;
    af->FirstCol = area.Column1;
    af->LastCol = area.Column2;
    af->MasterRow = area.Row1;
    af->MasterCol = area.Column1;
    af->Master = true;
    f.SetArrayFormula(std::move(af));
}

FormulaPtr ArrayMember(const FormulaPtr& master) {
    auto member = std::make_shared<TXLSCompiledFormula>();
    auto link = std::make_unique<TXLSArrayFormula>(*master->ArrayFormula);
    link->Master = false;
    link->Link = master;
    member->SetArrayFormula(std::move(link));
    return member;
}

bool ArrayArea(const TXLSCompiledFormula& f, XLSArea& area) {
    if (!f.ArrayFormula) return false;
    const TXLSArrayFormula& a = *f.ArrayFormula;
    area = {a.FirstRow, a.FirstCol, a.LastRow, a.LastCol};
    return true;
}

FormulaPtr Decode(TXLSCalculator& calc, const uint8_t* data, size_t size, size_t& pos, int biff) {
    return calc.DecodeFormula(data, size, pos, biff);
}

FormulaPtr DecodeSized(TXLSCalculator& calc, const uint8_t* data, size_t size, size_t& pos, int biff,
                       size_t tokenSize) {
    return calc.DecodeFormulaSized(data, size, pos, biff, tokenSize);
}

int Encode(TXLSCalculator& calc, const TXLSCompiledFormula& f, std::vector<uint8_t>& out, int classMode, int sheet,
           int32_t column, int32_t row) {
    return calc.EncodeFormula(f, out, classMode, sheet, column, row);
}

char FormulaKind(TXLSCalculator& calc) { return calc.Compiler().FormulaKind(); }
void SetFormulaKind(TXLSCalculator& calc, char kind) { calc.SetFormulaKind(kind); }

} // namespace qm::xls::engine
