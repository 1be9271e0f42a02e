// Tokens to syntax trees: the recursive-descent parser.
#include "spreadsheet/formula/XLSFormula.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/formula/XLSFormulaInternal.h"
#include "spreadsheet/formula/XLSFunctions.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStrings.h"

namespace qm::xls {

using namespace formula_detail;

namespace {

// The height of a tree, kept while the parser builds it: deeper trees are refused, so that no
// later walk over them recurses too deep.
int Height(const TXLSSyntaxItem& n) {
    int h = 0;
    for (const auto& c : n.Children) h = std::max(h, c->Height);
    return h + 1;
}
Node Sized(Node n) {
    if (!n) return nullptr;
    n->Height = Height(*n);
    return n->Height > MaxFormulaDepth ? nullptr : std::move(n);
}
Node Binary(int kind, Node l, Node r) {
    Node n = Make(kind);
    n->Children.push_back(std::move(l));
    n->Children.push_back(std::move(r));
    return Sized(std::move(n));
}

// Splits the sheet part of a qualified word ("Sheet1", "'My Sheet'", "A:B", "'A:B'", "'A':'B'")
// into first and last name, quotes removed and doubled quotes made single.
bool SplitSheets(std::u16string_view s, std::u16string& first, std::u16string& last) {
    std::vector<std::u16string> parts(1);
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == u'\'') {
            if (quoted && i + 1 < s.size() && s[i + 1] == u'\'') {
                parts.back().push_back(c);
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == u':') {
            // Sheet names cannot hold ":", so it separates the range also inside quotes.
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    if (quoted || parts.size() > 2) return false;
    for (auto& p : parts)
        if (p.empty()) return false;
    first = parts[0];
    last = parts.size() == 2 ? parts[1] : std::u16string();
    return true;
}

// The position of the "!" that ends the sheet part (outside quotes), npos when none.
size_t SheetBang(std::u16string_view s) {
    bool quoted = false;
    size_t bang = std::u16string_view::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'\'') quoted = !quoted;
        else if (s[i] == u'!' && !quoted) bang = i;
    }
    return bang;
}

// A number token's value; false when it is no finite number.
bool NumberOf(const std::u16string& text, double& v) {
    std::string a;
    for (char16_t c : text)
        a.push_back(c == u'.' || IsDigit(c) || c == u'e' || c == u'E' || c == u'+' || c == u'-' ? static_cast<char>(c)
                                                                                                : '.');
    v = 0;
    auto r = std::from_chars(a.data(), a.data() + a.size(), v);
    return r.ec == std::errc() && r.ptr == a.data() + a.size() && std::isfinite(v);
}

// Tokens that may open a reference operand of the intersection (a blank between two references).
bool OpensReference(int kind) { return kind == tkWord || kind == tkRefWord || kind == tkSheetWord || kind == tkOpen; }

class Parser {
public:
    Parser(const std::vector<TXLSToken>& t, TXLSExternSheet* ext, int sheet, TXLSFormulatArrays* arrays)
        : T(t), Ext(ext), Sheet(sheet), Arrays(arrays) {}

    Node Run() {
        Node n = Comparison();
        if (!n || Pos != T.size()) return nullptr;
        return n;
    }
    // A function or defined name that does not exist stopped the parse.
    bool UnknownName = false;

private:
    int Peek() const { return Pos < T.size() ? T[Pos].Kind : 0; }

    Node Comparison() {
        Node l = Concat();
        while (l && Peek() >= tkEQ && Peek() <= tkLE) {
            static constexpr int kinds[] = {nkEQ, nkNE, nkGT, nkLT, nkGE, nkLE};
            const int k = kinds[Peek() - tkEQ];
            ++Pos;
            Node r = Concat();
            if (!r) return nullptr;
            l = Binary(k, std::move(l), std::move(r));
        }
        return l;
    }
    Node Concat() {
        Node l = Additive();
        while (l && Peek() == tkConcat) {
            ++Pos;
            Node r = Additive();
            if (!r) return nullptr;
            l = Binary(nkConcat, std::move(l), std::move(r));
        }
        return l;
    }
    Node Additive() {
        Node l = Multiplicative();
        while (l && (Peek() == tkPlus || Peek() == tkMinus)) {
            const int k = Peek() == tkPlus ? nkAdd : nkSub;
            ++Pos;
            Node r = Multiplicative();
            if (!r) return nullptr;
            l = Binary(k, std::move(l), std::move(r));
        }
        return l;
    }
    Node Multiplicative() {
        Node l = PowerExpr();
        while (l && (Peek() == tkMul || Peek() == tkDiv)) {
            const int k = Peek() == tkMul ? nkMul : nkDiv;
            ++Pos;
            Node r = PowerExpr();
            if (!r) return nullptr;
            l = Binary(k, std::move(l), std::move(r));
        }
        return l;
    }
    Node PowerExpr() {
        Node l = PercentExpr();
        while (l && Peek() == tkPower) {
            ++Pos;
            Node r = PercentExpr();
            if (!r) return nullptr;
            l = Binary(nkPower, std::move(l), std::move(r));
        }
        return l;
    }
    Node PercentExpr() {
        Node l = UnionExpr();
        while (l && Peek() == tkPercent) {
            ++Pos;
            Node p = Make(nkPercent);
            p->Children.push_back(std::move(l));
            l = Sized(std::move(p));
        }
        return l;
    }

    // The reference operators bind tighter than any other: the union "~" of intersections, each
    // an intersection of operands that blanks separate ("A1:C3 B2:D4").
    Node UnionExpr() {
        Node l = IsectExpr();
        while (l && Peek() == tkUnion) {
            ++Pos;
            Node r = IsectExpr();
            if (!r) return nullptr;
            l = Binary(nkUnion, std::move(l), std::move(r));
        }
        return l;
    }
    Node IsectExpr() {
        Node l = Primary();
        while (l && Pos < T.size() && T[Pos].Blank && OpensReference(T[Pos].Kind)) {
            Node r = Primary();
            if (!r) return nullptr;
            l = Binary(nkIsect, std::move(l), std::move(r));
        }
        return l;
    }

    struct DepthGuard {
        int& D;
        explicit DepthGuard(int& d) : D(d) { ++D; }
        ~DepthGuard() { --D; }
    };

    Node Primary() {
        DepthGuard g(Depth);
        if (Depth > MaxFormulaDepth || Pos >= T.size()) return nullptr;
        const TXLSToken& t = T[Pos];
        switch (t.Kind) {
        case tkWord:
            if (Pos + 1 < T.size() && T[Pos + 1].Kind == tkOpen) return Function();
            ++Pos;
            return Word(t.Text);
        case tkRefWord:
        case tkSheetWord: ++Pos; return Word(t.Text);
        case tkNumber: {
            ++Pos;
            double v = 0;
            if (!NumberOf(t.Text, v)) return nullptr;
            Node n = Make(nkNumber);
            n->Number = v;
            return n;
        }
        case tkArrayOpen: return ArrayConstant();
        case tkErrorLiteral: {
            ++Pos;
            Node n = Make(nkError);
            n->Value = t.Text.empty() ? 0x2A : t.Text[0];
            return n;
        }
        case tkString: {
            // A BIFF8 string token holds at most 255 characters.
            if (t.Text.size() > 255) return nullptr;
            ++Pos;
            Node n = Make(nkString);
            n->Text = t.Text;
            return n;
        }
        case tkOpen: {
            ++Pos;
            Node c = Comparison();
            // The list separator inside parentheses is the union of references: "(A1,B2:C3)".
            bool united = false;
            while (c && Peek() == tkList) {
                ++Pos;
                Node r = Comparison();
                if (!r) return nullptr;
                c = Binary(nkUnion, std::move(c), std::move(r));
                united = true;
            }
            if (!c || Peek() != tkClose) return nullptr;
            ++Pos;
            // The union's text brings its parentheses.
            if (united) return c;
            Node n = Make(nkParen);
            n->Children.push_back(std::move(c));
            return Sized(std::move(n));
        }
        case tkPlus:
        case tkMinus: {
            ++Pos;
            Node c = Primary();
            if (!c) return nullptr;
            Node n = Make(t.Kind == tkPlus ? nkUPlus : nkUMinus);
            n->Children.push_back(std::move(c));
            return Sized(std::move(n));
        }
        default: return nullptr;
        }
    }

    Node Function() {
        const std::u16string name = UpperAscii(T[Pos].Text);
        Pos += 2;
        Node n = Make(nkFunction);
        n->Text = name;
        const THashFunc& f = BuiltInFunctions();
        std::u16string_view bare = name;
        const bool prefixed = StripNewerPrefix(bare);
        const THashFuncEntry* e = f.Entry(bare);
        const THashFuncEntry* addIn = nullptr;
        const THashFuncEntry* newer = nullptr;
        auto call = [&](const std::u16string& callName) {
            n->Value = 255;
            Node nm = Make(nkName);
            nm->Text = callName;
            nm->Value = Ext->AddInNameIndex(callName);
            nm->Range = std::make_unique<TXLSRangeItem>();
            nm->Range->ExtSheet = Ext->AddInRef();
            n->Children.push_back(std::move(nm));
        };
        if (e) {
            n->Value = e->Id;
        } else if ((addIn = f.AddInEntry(bare)) != nullptr && Ext) {
            call(std::u16string(bare));
        } else if (((newer = NewerFunctionEntry(bare)) != nullptr || prefixed) && Ext) {
            // A function the .xls format has no id for: called by its prefixed name, as other
            // programs do; one this library doesn't know keeps its name for the next save.
            call(std::u16string(kNewerFunctionPrefix) + std::u16string(bare));
        } else {
            // The arguments are still read, so that a syntax error is told as one.
            UnknownName = true;
        }
        int args = 0;
        if (Peek() == tkClose) {
            ++Pos;
        } else {
            for (;;) {
                // An argument left out ("IF(A1;1;)") is a missing argument.
                Node a = Peek() == tkList || Peek() == tkClose ? Make(nkMissingArg) : Comparison();
                if (!a) return nullptr;
                n->Children.push_back(std::move(a));
                ++args;
                if (Peek() == tkList) {
                    ++Pos;
                    continue;
                }
                if (Peek() != tkClose) return nullptr;
                ++Pos;
                break;
            }
        }
        // A fixed count is checked here, so that a formula that could never be written is refused
        // when it is typed rather than when the workbook is saved.
        const int want = e ? e->ArgCount : addIn ? addIn->ArgCount : newer ? newer->ArgCount : -1;
        if ((want >= 0 && args != want) || !ArgCountAllowed(bare, args)) return nullptr;
        return Sized(std::move(n));
    }

    // "{1,2;3,4}": numbers (signed), strings, booleans and error constants, rows of one length.
    Node ArrayConstant() {
        ++Pos;
        if (!Arrays) return nullptr;
        TXLSFormulatArray a;
        int inRow = 0;
        for (;;) {
            TXLSFormulatArrayItem it;
            if (!ArrayItem(it) || a.Items.size() >= MaxArrayItems) return nullptr;
            a.Items.push_back(std::move(it));
            ++inRow;
            const int k = Peek();
            ++Pos;
            if (k == tkArrayColumn) continue;
            if (k != tkArrayRow && k != tkArrayClose) return nullptr;
            if (a.Rows == 0) a.Columns = inRow;
            else if (inRow != a.Columns) return nullptr;
            ++a.Rows;
            inRow = 0;
            if (k == tkArrayClose) break;
        }
        if (a.Columns > 256 || a.Rows > 65536) return nullptr;
        Node n = Make(nkArray);
        n->Value = static_cast<int>(Arrays->size());
        Arrays->push_back(std::move(a));
        return n;
    }
    bool ArrayItem(TXLSFormulatArrayItem& it) {
        if (Pos >= T.size()) return false;
        const TXLSToken& t = T[Pos++];
        switch (t.Kind) {
        case tkPlus:
        case tkMinus:
            if (Pos >= T.size() || T[Pos].Kind != tkNumber || !NumberOf(T[Pos].Text, it.Number)) return false;
            ++Pos;
            if (t.Kind == tkMinus) it.Number = -it.Number;
            it.Type = 1;
            return true;
        case tkNumber: it.Type = 1; return NumberOf(t.Text, it.Number);
        case tkString:
            it.Type = 2;
            it.Text = t.Text;
            return t.Text.size() <= 255;
        case tkErrorLiteral:
            it.Type = 16;
            it.Number = t.Text.empty() ? 0x2A : t.Text[0];
            return true;
        case tkWord: {
            const std::u16string up = UpperAscii(t.Text);
            if (up != u"TRUE" && up != u"FALSE") return false;
            it.Type = 4;
            it.Number = up == u"TRUE";
            return true;
        }
        default: return false;
        }
    }

    Node Word(const std::u16string& text) {
        const std::u16string up = UpperAscii(text);
        if (up == u"TRUE" || up == u"FALSE") {
            Node n = Make(nkBool);
            n->Value = up == u"TRUE";
            return n;
        }
        if (Node r = Reference(text)) return r;
        return DefinedName(text);
    }

    bool RefPart(std::u16string_view s, TXLSRangeItem& r) {
        const size_t colon = s.find(u':');
        if (colon == std::u16string_view::npos) {
            XLSCellText c;
            if (!ParseCellText(s, c) || c.Form != 1) return false;
            r.FirstRow = r.LastRow = c.Row;
            r.FirstCol = r.LastCol = c.Col;
            r.FirstRowAbs = r.LastRowAbs = c.RowAbs;
            r.FirstColAbs = r.LastColAbs = c.ColAbs;
            r.Kind = rkCell;
            return true;
        }
        XLSCellText a, b;
        if (!ParseCellText(s.substr(0, colon), a) || !ParseCellText(s.substr(colon + 1), b) || a.Form != b.Form)
            return false;
        r.Kind = rkArea;
        r.FirstRowAbs = a.RowAbs;
        r.LastRowAbs = b.RowAbs;
        r.FirstColAbs = a.ColAbs;
        r.LastColAbs = b.ColAbs;
        r.FirstRow = a.Row;
        r.LastRow = b.Row;
        r.FirstCol = a.Col;
        r.LastCol = b.Col;
        if (a.Form == 2) {
            // Whole rows: the column axis is fixed, so copies never move it off the grid.
            r.FirstCol = 0;
            r.LastCol = MaxColumn;
            r.FirstColAbs = r.LastColAbs = true;
        } else if (a.Form == 3) {
            r.FirstRow = 0;
            r.LastRow = MaxRow;
            r.FirstRowAbs = r.LastRowAbs = true;
        }
        return true;
    }

    Node Reference(const std::u16string& text) {
        TXLSRangeItem r;
        const size_t bang = SheetBang(text);
        if (bang == std::u16string::npos) {
            if (!RefPart(text, r)) return nullptr;
        } else {
            if (!Ext || !RefPart(std::u16string_view(text).substr(bang + 1), r)) return nullptr;
            std::u16string first, last;
            if (!SplitSheets(std::u16string_view(text).substr(0, bang), first, last)) return nullptr;
            const int e = Ext->GetSheetRefByName(-1, first, last);
            if (e < 1) return nullptr;
            r.ExtSheet = e;
            r.Kind = r.Kind == rkCell ? rkCell3d : rkArea3d;
        }
        Node n = Make(nkReference);
        n->Range = std::make_unique<TXLSRangeItem>(r);
        return n;
    }

    Node DefinedName(const std::u16string& text) {
        if (!Ext || !Ext->Callbacks().NameIdByText) return nullptr;
        int ext = 0;
        std::u16string name = text;
        const size_t bang = SheetBang(text);
        if (bang != std::u16string::npos) {
            std::u16string first, last;
            if (!SplitSheets(std::u16string_view(text).substr(0, bang), first, last) || !last.empty()) return nullptr;
            ext = Ext->GetSheetRefByName(-1, first, {});
            if (ext < 1) return nullptr;
            name = text.substr(bang + 1);
        }
        if (name.empty()) return nullptr;
        const int id = Ext->Callbacks().NameIdByText(name, Sheet);
        if (id < 1) {
            // A stand-in, so that the rest of the text is still read; the compile fails.
            UnknownName = true;
            Node e = Make(nkError);
            e->Value = 0x1D;
            return e;
        }
        Node n = Make(nkName);
        n->Text = name;
        n->Value = id;
        n->Range = std::make_unique<TXLSRangeItem>();
        n->Range->ExtSheet = ext;
        return n;
    }

    // Past what one formula record could hold.
    static constexpr size_t MaxArrayItems = 1 << 16;

    const std::vector<TXLSToken>& T;
    TXLSExternSheet* Ext;
    int Sheet;
    TXLSFormulatArrays* Arrays;
    size_t Pos = 0;
    int Depth = 0;
};

} // namespace

TXLSFormula::TXLSFormula(TXLSExternSheet* externSheet) : FExtern(externSheet), FFuncs(&BuiltInFunctions()) {}

XLSSyntaxTree TXLSFormula::Compile(std::u16string_view text, int sheet, TXLSFormulatArrays* arrays) {
    // A compile inside a compile (a name resolved while parsing) gets a list of its own.
    std::vector<TXLSToken> own;
    std::vector<TXLSToken>& tokens = FTokensInUse ? own : FTokens;
    struct InUse {
        bool& Flag;
        const bool Was;
        explicit InUse(bool& f) : Flag(f), Was(f) { Flag = true; }
        ~InUse() { Flag = Was; }
    } inUse(FTokensInUse);
    FUnknownName = false;
    if (text.size() > MaxFormulaLength) return nullptr;
    if (!FLexer.Tokenize(text, tokens) || tokens.empty()) return nullptr;
    const size_t had = arrays ? arrays->size() : 0;
    Parser p(tokens, FExtern, sheet, arrays);
    XLSSyntaxTree tree = p.Run();
    FUnknownName = tree && p.UnknownName;
    if (FUnknownName) tree = nullptr;
    if (!tree && arrays) arrays->resize(had);
    if (tree) ChargeNodes(*tree);
    return tree;
}

} // namespace qm::xls
