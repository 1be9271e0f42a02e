// The syntax tree of a formula: what the parser builds, the decoder rebuilds from tokens, the
// code generator writes and the text writer prints.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qm::xls {

// Deeper trees are refused by the parser and the decoder, so that every recursive walk over a
// tree (generation, text, copies, freeing) stays well inside the stack.
constexpr int MaxFormulaDepth = 256;
// A longer formula text (UTF-16 units, without the "=") is refused before it is read: no
// spreadsheet program stores one.
constexpr size_t MaxFormulaLength = 8192;

enum XLSNodeKind : int {
    nkReference = 1,
    nkNumber = 2,
    nkString = 3,
    nkMissingArg = 4, // an omitted argument read from a file (IF(A1,,1))
    nkParen = 5,
    nkBool = 6,
    nkArray = 7, // Value = index into the formula's array constants
    nkError = 8, // an error constant read from a file; Value = the error code
    nkUMinus = 1000,
    nkUPlus = 1001,
    nkMul = 1002,
    nkDiv = 1003,
    nkAdd = 1004,
    nkSub = 1005,
    nkConcat = 1006,
    nkEQ = 1007,
    nkNE = 1008,
    nkGT = 1009,
    nkLT = 1010,
    nkGE = 1011,
    nkLE = 1012,
    nkPower = 1013,
    nkPercent = 1014,
    nkUnion = 1015,
    nkIsect = 1016, // read from files only
    nkRange = 1017, // read from files only
    nkFunction = 2000,
    nkMemFunc = 2001,
    nkName = 2002,
};

// Reference kinds; + 8 marks the reference invalid.
enum XLSRefKind : int { rkCell = 1, rkCell3d = 2, rkArea = 3, rkArea3d = 4, rkInvalid = 8 };

struct TXLSRangeItem {
    int32_t FirstRow = 0, LastRow = 0, FirstCol = 0, LastCol = 0;
    bool FirstRowAbs = false, LastRowAbs = false, FirstColAbs = false, LastColAbs = false;
    int Kind = rkCell;
    int ExtSheet = 0;     // external-sheet entry number (3-D kinds and names)
    bool Offsets = false; // relative parts are offsets from the formula's cell (RefN/AreaN)

    int BaseKind() const { return Kind > rkInvalid ? Kind - rkInvalid : Kind; }
    bool Invalid() const { return Kind > rkInvalid; }
    bool Is3d() const { return BaseKind() == rkCell3d || BaseKind() == rkArea3d; }
    bool IsArea() const { return BaseKind() == rkArea || BaseKind() == rkArea3d; }
};

struct TXLSSyntaxItem {
    int Kind = 0;
    std::u16string Text;
    double Number = 0;
    int Value = 0;  // function id, name index, boolean, array index or error code
    int Height = 1; // of the subtree, as the parser and the decoder build it
    std::vector<std::unique_ptr<TXLSSyntaxItem>> Children;
    std::unique_ptr<TXLSRangeItem> Range;

    explicit TXLSSyntaxItem(int kind = 0) : Kind(kind) {}
    std::unique_ptr<TXLSSyntaxItem> Clone() const;
};
using XLSSyntaxTree = std::unique_ptr<TXLSSyntaxItem>;

// Array constant items: type codes 0 empty, 1 number, 2 string, 4 boolean, 16 error.
struct TXLSFormulatArrayItem {
    uint8_t Type = 0;
    double Number = 0; // number; 1/0 for a boolean; the code of an error
    std::u16string Text;
};
struct TXLSFormulatArray {
    int Rows = 0, Columns = 0;
    std::vector<TXLSFormulatArrayItem> Items; // row by row
};
using TXLSFormulatArrays = std::vector<TXLSFormulatArray>;

} // namespace qm::xls
