// The formula compiler: lexer, recursive-descent parser, code generator (formula text to BIFF
// token arrays), decoder (token arrays to trees) and the copies of trees with moved references.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/formula/XLSFormulaTree.h"

namespace qm::xls {

class TXLSExternSheet;
class THashFunc;

// Lexer token kinds.
enum XLSTokenKind : int {
    tkWord = 1,
    tkNumber = 2,
    tkString = 3,
    tkOpen = 4,
    tkClose = 5,
    tkList = 6,
    tkPlus = 7,
    tkMinus = 8,
    tkMul = 9,
    tkDiv = 10,
    tkRefWord = 11,
    tkConcat = 12,
    tkEQ = 13,
    tkNE = 14,
    tkGT = 15,
    tkLT = 16,
    tkGE = 17,
    tkLE = 18,
    tkPower = 19,
    tkPercent = 20,
    tkSheetWord = 21,
    tkArrayOpen = 22,   // "{"
    tkArrayClose = 23,  // "}"
    tkArrayColumn = 24, // "," between the items of an array constant's row
    tkArrayRow = 25,    // ";" between its rows
    tkUnion = 26,       // "~", the union operator as another spreadsheet program writes it
};

struct TXLSToken {
    int Kind = 0;
    std::u16string Text;
    bool Blank = false; // blanks stood before it (an intersection between two references)
};

class TXLSLexer {
public:
    void SetDecimalSeparator(char16_t c) { FDecimal = c; }
    void SetListSeparator(char16_t c) { FList = c; }
    char16_t DecimalSeparator() const { return FDecimal; }
    char16_t ListSeparator() const { return FList; }
    // False on an unterminated string, quoted name or exponent. Sheet-qualified words keep their
    // quotes (doubled quotes included), so that a quoted name may hold "!" or ":".
    bool Tokenize(std::u16string_view text, std::vector<TXLSToken>& out) const;

private:
    char16_t FDecimal = u'.';
    char16_t FList = u';';
};

// One cell half of a reference text ("$A$1", "A", "3"). Form: 1 cell, 2 row only, 3 column only.
struct XLSCellText {
    int32_t Row = 0, Col = 0;
    bool RowAbs = false, ColAbs = false;
    int Form = 0;
};
bool ParseCellText(std::u16string_view text, XLSCellText& out);
// 8-bit text of a BIFF5 file in its code page (936 GBK, else 1252) as UTF-16.
std::u16string Decode8Bit(std::string_view bytes, int codePage);
// The inverse: characters the code page lacks become '?'.
std::string Encode8Bit(std::u16string_view text, int codePage);
std::string Utf8To8Bit(std::string_view utf8, int codePage);
// Column letters of a 0-based column (0 A, 25 Z, 26 AA).
std::u16string ColumnLetters(int32_t column);

struct XLSEncodeResult {
    std::vector<uint8_t> Bytes; // cce, tokens, then the array-constant trailer
};

class TXLSFormula {
public:
    explicit TXLSFormula(TXLSExternSheet* externSheet);

    void SetDecimalSeparator(char16_t c) { FLexer.SetDecimalSeparator(c); }
    void SetListSeparator(char16_t c) { FLexer.SetListSeparator(c); }
    char16_t DecimalSeparator() const { return FLexer.DecimalSeparator(); }
    char16_t ListSeparator() const { return FLexer.ListSeparator(); }
    void SetFormulaKind(char kind) { FKind = kind; }
    char FormulaKind() const { return FKind; }
    void SetTargetFormat(int format) { FFormat = format; } // 2 BIFF8, 1 BIFF5
    // Code page of 8-bit strings in BIFF5 token arrays (936 GBK, else 1252).
    void SetCodePage(int codePage) { FCodePage = codePage; }

    // Text without the leading "="; sheet is the formula's 1-based sheet position (names). The
    // array constants of the text go to arrays; without it a text that has one does not compile.
    XLSSyntaxTree Compile(std::u16string_view text, int sheet, TXLSFormulatArrays* arrays = nullptr);
    // The last Compile failed on a function or defined name that does not exist.
    bool LastUnknownName() const { return FUnknownName; }

    // Class mode 1 value, 2 array formula, else the top class itself. Row and column are the
    // formula's own cell. Arrays are the formula's array constants (written as the trailer).
    // Returns false when the tree cannot be written (the out bytes are then cleared).
    bool Encode(const TXLSSyntaxItem& tree, const TXLSFormulatArrays* arrays, std::vector<uint8_t>& out, int classMode,
                int sheet, int32_t column, int32_t row);

    // Decodes Size token bytes from Data (Avail bytes readable in all, which bounds the trailer).
    // Biff is the stream version (below 0x600 BIFF5). Nothing on any fault.
    XLSSyntaxTree Decode(const uint8_t* data, size_t avail, size_t size, int biff, TXLSFormulatArrays& arrays,
                         size_t* consumed = nullptr);

    TXLSExternSheet* ExternSheet() const { return FExtern; }
    const THashFunc& Functions() const { return *FFuncs; }

private:
    TXLSLexer FLexer;
    // The tokens of the text compiled last, kept so that a reader compiling formula after formula
    // does not allocate (and fault in) a fresh token list for each.
    std::vector<TXLSToken> FTokens;
    bool FTokensInUse = false;
    TXLSExternSheet* FExtern;
    const THashFunc* FFuncs;
    char FKind = 'A';
    int FFormat = 2;
    int FCodePage = 1252;
    bool FUnknownName = false;
};

// Copy with relative parts moved by the offsets (shared formulas, copied cells). Items that hold
// offsets are kept.
XLSSyntaxTree CopyTreeOffset(const TXLSSyntaxItem& tree, int32_t rowOffset, int32_t columnOffset);
// Copy with the references into a shifted block moved (cells inserted or deleted). A reference
// whose rows (columns) were all deleted becomes invalid (#REF!). 3-D references are kept.
XLSSyntaxTree CopyTreeAdjusted(const TXLSSyntaxItem& tree, int32_t firstRow, int32_t firstColumn, int32_t columnShift,
                               int32_t rowShift, int32_t lastColumn, int32_t lastRow);

} // namespace qm::xls
