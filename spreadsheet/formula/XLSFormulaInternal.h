// Helpers shared by the formula compiler's lexer, parser, generator and decoder.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/formula/XLSFormulaTree.h"
#include "spreadsheet/model/XLSReadBudget.h"

namespace qm::xls::formula_detail {

inline bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
inline char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
inline std::u16string UpperAscii(std::u16string_view s) {
    std::u16string r(s);
    for (auto& c : r) c = Upper(c);
    return r;
}

// An error constant ("#DIV/0!") in formula text; its token holds the error code.
constexpr int tkErrorLiteral = 100;

constexpr int32_t Biff5MaxRow = 16383; // last row of the BIFF5 grid

using Node = std::unique_ptr<TXLSSyntaxItem>;
inline Node Make(int kind) { return std::make_unique<TXLSSyntaxItem>(kind); }

// A tree a read keeps (compiled from text or decoded from tokens) costs the read its nodes: a
// character of text or a token of one byte makes a node of a hundred.
inline void ChargeNodes(const TXLSSyntaxItem& tree) {
    if (!XLSReadAccount::Current()) return;
    size_t nodes = 0;
    for (std::vector<const TXLSSyntaxItem*> open{&tree}; !open.empty();) {
        const TXLSSyntaxItem* n = open.back();
        open.pop_back();
        ++nodes;
        for (const auto& c : n->Children) open.push_back(c.get());
    }
    XLSReadAccount::Spend(XLSReadAccount::kNodeCost * nodes, XLSReadKind::Formula);
}

} // namespace qm::xls::formula_detail
