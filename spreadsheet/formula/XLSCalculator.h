// The calculator: the one formula service of a workbook. Compiles formula text into compiled
// formulas, writes them as BIFF8 token blobs, decodes blobs read from files, prints formula
// text, and evaluates through an evaluator interface.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "spreadsheet/formula/XLSFormula.h"
#include "spreadsheet/formula/XLSFormulaTree.h"

namespace qm::xls {

class TXLSCompiledFormula;
class TXLSExternSheet;

struct TXLSArrayFormula {
    int32_t FirstRow = 0, FirstCol = 0, LastRow = 0, LastCol = 0;
    int32_t MasterRow = 0, MasterCol = 0;
    bool Master = false;
    // Member cells: the master's formula.
    std::shared_ptr<TXLSCompiledFormula> Link;
};

// Cell values the calculator caches and returns.
struct XLSCalcError {
    uint8_t Code = 0;
    bool operator==(const XLSCalcError&) const = default;
};
using XLSCalcValue = std::variant<std::monostate, double, int64_t, std::u16string, bool, XLSCalcError>;

class TXLSCompiledFormula {
public:
    XLSSyntaxTree Tree;
    std::unique_ptr<TXLSFormulatArrays> Arrays;
    bool Busy = false;
    XLSCalcValue CachedValue;
    int PassId = 0;
    std::unique_ptr<TXLSArrayFormula> ArrayFormula;

    std::shared_ptr<TXLSCompiledFormula> Clone() const;
    // Relative references moved (shared formulas, copied cells).
    std::shared_ptr<TXLSCompiledFormula> CloneOffset(int32_t rows, int32_t columns) const;
    // References into a shifted block moved (cells inserted or deleted).
    std::shared_ptr<TXLSCompiledFormula> CloneAdjusted(int32_t firstRow, int32_t firstColumn, int32_t columnShift,
                                                       int32_t rowShift, int32_t lastColumn, int32_t lastRow) const;
    // A member cell of an array formula other than its master.
    bool IsArrayLink() const { return ArrayFormula && !ArrayFormula->Master; }
    void SetArrayFormula(std::unique_ptr<TXLSArrayFormula> a) { ArrayFormula = std::move(a); }
    // The result a file carried for the formula: kept as the formula's value while the
    // evaluator cannot compute it.
    // Nothing non-finite is kept: an infinity or NaN another program stored is the error it stands for.
    void SetCachedValue(const XLSCalcValue& v, int passId) {
        const double* d = std::get_if<double>(&v);
        if (d && !std::isfinite(*d)) CachedValue = XLSCalcError{36};
        else CachedValue = v;
        PassId = passId;
        FromFile = !std::holds_alternative<std::monostate>(v);
    }
    // The cached value is the one a file carried, not one computed here.
    bool FromFile = false;
};

// Evaluates a tree (the evaluator lands later). Result codes: 1 success, -100 unsupported,
// -101 circular, -102 inconsistent tree, > 0 spreadsheet error codes.
class IXLSEvaluator {
public:
    virtual ~IXLSEvaluator() = default;
    virtual int Evaluate(const TXLSCompiledFormula& formula, int sheet, int32_t row, int32_t column, bool referenceMode,
                         XLSCalcValue& out) = 0;
};

class TXLSCalculator {
public:
    explicit TXLSCalculator(TXLSExternSheet* externSheet);

    // Text without "="; sheet is the formula's 1-based sheet position. Nothing on a syntax error.
    std::shared_ptr<TXLSCompiledFormula> CompileFormula(std::u16string_view text, int sheet);
    std::shared_ptr<TXLSCompiledFormula> CompileFormula(std::string_view utf8, int sheet);
    // A cce-prefixed blob at pos (the trailer follows the tokens when the bytes hold it). Pos
    // moves past what was read.
    std::shared_ptr<TXLSCompiledFormula> DecodeFormula(const uint8_t* data, size_t size, size_t& pos, int biff);
    std::shared_ptr<TXLSCompiledFormula> DecodeFormulaSized(const uint8_t* data, size_t size, size_t& pos, int biff,
                                                            size_t tokenSize);

    // cce, tokens and array trailer. 1 or -1.
    int EncodeFormula(const TXLSCompiledFormula& f, std::vector<uint8_t>& out, int classMode, int sheet, int32_t column,
                      int32_t row);
    // The token part of a FORMULA record (an array member gives the Exp link).
    int EncodeCellFormula(const TXLSCompiledFormula& f, std::vector<uint8_t>& out, int sheet, int32_t column,
                          int32_t row);
    // The ARRAY record body of an array formula's master.
    int EncodeArrayFormula(const TXLSCompiledFormula& f, std::vector<uint8_t>& out, int sheet);

    // "=" and the text ("{=...}" for a cell of an array formula); empty when it cannot be written.
    std::u16string GetFormulaText(const TXLSCompiledFormula& f, int32_t row, int sheet, int32_t column);
    // The expression alone (no "=", no braces; the master's text for an array member).
    std::u16string GetExpressionText(const TXLSCompiledFormula& f, int32_t row, int32_t column);

    void SetBiffVersion(int v) { FFormula.SetTargetFormat(v == 1 ? 1 : 2); }
    void SetFormulaKind(char k) { FFormula.SetFormulaKind(k); }
    // Code page of 8-bit strings read from BIFF5 token arrays (936 GBK, else 1252).
    void SetCodePage(int codePage) { FFormula.SetCodePage(codePage); }
    void UseInvariantSeparators();
    void RestoreSeparators();
    // Formula text as an .xlsx file holds it (the latest functions with their "_xlfn." prefix,
    // number constants in the shortest text that reads back as them), between these two calls;
    // they nest.
    void UseFileText() { ++FFileTextDepth; }
    void EndFileText() {
        if (FFileTextDepth > 0) --FFileTextDepth;
    }
    // Number constants in the shortest text that reads back as them (a copy into another
    // workbook computes with the same numbers), between these two calls; they nest.
    void UseWholeConstants() { ++FWholeConstantsDepth; }
    void EndWholeConstants() {
        if (FWholeConstantsDepth > 0) --FWholeConstantsDepth;
    }
    char16_t DecimalSeparator() const { return FDecimal; }
    char16_t ListSeparator() const { return FList; }

    void SetEvaluator(IXLSEvaluator* e) { FEvaluator = e; }
    IXLSEvaluator* GetEvaluator() const { return FEvaluator; }
    // How the evaluator reads a cell: 1 with the value, -1 for a sheet position or cell outside
    // the workbook; outside is set for a cell beyond its sheet's used rows or columns.
    using CellValueFn = std::function<int(int sheet, int32_t row, int32_t column, bool& outside, XLSCalcValue& value)>;
    void SetCellValueCallback(CellValueFn f) { FCellValue = std::move(f); }
    const CellValueFn& CellValueCallback() const { return FCellValue; }
    // 1 with the computed value; a spreadsheet error code (> 0) with the error as the value; a
    // code below 0 when it cannot be computed, with the result its file carried as the value
    // (empty when there is none).
    int CalcCellFormula(int sheet, TXLSCompiledFormula& f, int passId, XLSCalcValue& out, int32_t column, int32_t row);
    int CalcNameFormula(int sheet, TXLSCompiledFormula& f, int passId, XLSCalcValue& out, int32_t column, int32_t row);

    TXLSFormula& Compiler() { return FFormula; }
    TXLSExternSheet* ExternSheet() const { return FExtern; }

private:
    bool Text(const TXLSSyntaxItem& n, int32_t row, int32_t column, std::u16string& out) const;
    bool ArrayText(int index, std::u16string& out) const;
    std::u16string ConstantText(double value) const;
    int Calc(int sheet, TXLSCompiledFormula& f, int passId, XLSCalcValue& out, int32_t column, int32_t row, bool name);

    TXLSExternSheet* FExtern;
    TXLSFormula FFormula;
    IXLSEvaluator* FEvaluator = nullptr;
    const TXLSFormulatArrays* FTextArrays = nullptr; // of the formula whose text is being written
    CellValueFn FCellValue;
    char16_t FDecimal = u'.', FList = u';';
    char16_t FSavedDecimal = u'.', FSavedList = u';';
    int FInvariantDepth = 0;
    int FFileTextDepth = 0;
    int FWholeConstantsDepth = 0;
};

// Number text with 15 significant digits and the given decimal character ("0.1", "1E+20").
std::u16string FloatToStrSep(char16_t decimal, double value);
// False when the text is no number.
bool StrToFloatSep(std::u16string_view text, char16_t decimal, double& value);

} // namespace qm::xls
