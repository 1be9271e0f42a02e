// The formula engine as the model calls it. Model files name the engine's objects only through
// this header; the formula library defines these calls (formula/XLSFormulaSeam.cpp), so the
// engine's lexer, parser, trees and evaluator stay out of the model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/model/XLSCellHeap.h"

class TXLSWorkbook;
struct XLSArea;

namespace qm::xls {

class TXLSCalculator;
class TXLSCompiledFormula;
class TXLSExternSheet;
class XLSWorkbookCalc;

// One rectangle on a run of sheets (1-based positions), rows and columns 0-based: what a name
// or a reference evaluates to.
struct TXLSCalcRange {
    int FirstSheet = 1, LastSheet = 1;
    int32_t FirstRow = 0, FirstCol = 0, LastRow = 0, LastCol = 0;
};

namespace engine {

using FormulaPtr = std::shared_ptr<TXLSCompiledFormula>;

// ---- a workbook's engine objects (made on first use, owned by the workbook) ----
struct Deleter {
    void operator()(TXLSExternSheet* p) const;
    void operator()(TXLSCalculator* p) const;
    void operator()(XLSWorkbookCalc* p) const;
};
// The external-sheet table over the workbook's sheets and names.
TXLSExternSheet* NewExternSheet(TXLSWorkbook& book);
// The calculator over that table, reading cell values from the workbook.
TXLSCalculator* NewCalculator(TXLSWorkbook& book, TXLSExternSheet& externSheet, int codePage);
// Evaluates formula cells whenever their value is asked for.
XLSWorkbookCalc* NewWorkbookCalc(TXLSWorkbook& book);
void SetCodePage(TXLSCalculator& calc, int codePage);
// A formula text without "=" ("," between arguments) on a 1-based sheet position, compiled and
// evaluated; #NAME? for a function or name that does not exist, empty when it cannot be compiled
// otherwise or computed.
XLSVariant Evaluate(TXLSCalculator& calc, std::string_view text, int sheet);

// ---- formula text ----
// Text without "=" (UTF-8); nothing on a syntax error.
FormulaPtr Compile(TXLSCalculator& calc, std::string_view text, int sheet);
// "=" and the text (UTF-8); empty when it cannot be written.
std::string FormulaText(TXLSCalculator& calc, const TXLSCompiledFormula& f, int32_t row, int sheet, int32_t column);
// The same with number constants whole (not cut to 15 digits): the text a copy into another
// workbook compiles.
std::string CopyFormulaText(TXLSCalculator& calc, const TXLSCompiledFormula& f, int32_t row, int sheet, int32_t column);
// The expression alone (no "=", no braces).
std::string ExpressionText(TXLSCalculator& calc, const TXLSCompiledFormula& f, int32_t row, int32_t column);
// Texts read and written with "." and "," whatever the user's separators are, until restored.
void UseInvariantSeparators(TXLSCalculator& calc);
void RestoreSeparators(TXLSCalculator& calc);

// ---- values ----
// A cell's formula computed (pass id: the workbook's change counter); the calculator's result
// code, the value as the model holds it.
int CalcCell(TXLSCalculator& calc, int sheet, TXLSCompiledFormula& f, int passId, int32_t column, int32_t row,
             XLSVariant& value);
// The result the formula's file carried for it, while nothing computed here replaced it; false
// when the file carried none.
bool FileResult(const TXLSCompiledFormula& f, XLSVariant& value);
// The rectangles a name's formula refers to, evaluated by the workbook's own evaluator; -1 when
// there is none or the formula has no tree.
int EvaluateRanges(TXLSCalculator& calc, const TXLSCompiledFormula& f, int sheet, std::vector<TXLSCalcRange>& out);

// ---- copies and moves ----
// Relative references moved (copied cells).
FormulaPtr CloneOffset(const TXLSCompiledFormula& f, int32_t rows, int32_t columns);
// References into a shifted block moved (cells inserted or deleted).
FormulaPtr CloneAdjusted(const TXLSCompiledFormula& f, const XLSFormulaShift& shift);
// The same, in place (the cells of an array formula keep linking to the same master).
void AdjustInPlace(TXLSCompiledFormula& f, const XLSFormulaShift& shift);
// A formula with a tree of its own (array members have none).
bool HasTree(const TXLSCompiledFormula& f);
// A formula with a tree of its own that is no part of an array formula.
bool IsPlain(const TXLSCompiledFormula& f);
// A copy of the formula, kept while its cells move.
FormulaPtr Clone(const TXLSCompiledFormula& f);
// Takes the tree of a copy made by Clone.
void TakeTree(TXLSCompiledFormula& f, TXLSCompiledFormula& from);

// A cut block: references wholly inside From on the source sheet follow it by (Dr, Dc) to the
// destination sheet; the rest stay where they point.
struct CutMove {
    int SourcePosition; // the cut block's sheet
    int DestinationId;  // and the sheet it lands on
    int SourceId;
    int32_t Row1, Column1, Row2, Column2; // the cut block
    int32_t Dr, Dc;
};
// plainSheet is the sheet id plain references read on (0: none, as in a name), homeSheet the
// sheet the formula lives on now: a reference that ends up on another sheet becomes a 3-D one.
void RedirectCut(TXLSWorkbook& book, TXLSCompiledFormula& f, const CutMove& cut, int plainSheet, int homeSheet);

// ---- array formulas ----
// Makes f the master of an array formula over the area.
void SetArrayMaster(TXLSCompiledFormula& f, const XLSArea& area);
// A member cell's formula, linking to the master.
FormulaPtr ArrayMember(const FormulaPtr& master);
// The area of the array formula f belongs to; false when none.
bool ArrayArea(const TXLSCompiledFormula& f, XLSArea& area);

// ---- BIFF token arrays (validations, conditional formats, chart series) ----
// A cce-prefixed blob at pos; pos moves past what was read.
FormulaPtr Decode(TXLSCalculator& calc, const uint8_t* data, size_t size, size_t& pos, int biff);
FormulaPtr DecodeSized(TXLSCalculator& calc, const uint8_t* data, size_t size, size_t& pos, int biff, size_t tokenSize);
// cce, tokens and array trailer. 1 or -1.
int Encode(TXLSCalculator& calc, const TXLSCompiledFormula& f, std::vector<uint8_t>& out, int classMode, int sheet,
           int32_t column, int32_t row);
// The kind of formula the generator writes ('A' cell, 'B' validation and conditional format).
char FormulaKind(TXLSCalculator& calc);
void SetFormulaKind(TXLSCalculator& calc, char kind);

} // namespace engine
} // namespace qm::xls
