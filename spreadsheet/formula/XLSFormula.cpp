/*
 * Compiles formula text into a syntax tree, writes such trees as BIFF8 or BIFF5 token bytes, reads
 * token bytes back into trees, and copies trees with their references moved. Text goes through
 * TXLSLexer::Tokenize and then the recursive-descent Parser. Encoding is a postfix walk by
 * Generator that writes the token stream and then the array constants it met, in order. Decoding
 * is the reverse: a stack machine (Decoder) whose Trailer list tells ReadArrays which blocks
 * follow the tokens. A TXLSExternSheet, which may be null, resolves sheets and names on every
 * path; without it, 3-D references, qualified names and add-in calls are refused.
 */
#include "spreadsheet/formula/XLSFormula.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/formula/XLSFormulaTokens.h"
#include "spreadsheet/formula/XLSFunctions.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStrings.h"

namespace qm::xls {

// Deep copy: the range is copied into a new object and each child is cloned recursively. Trees
// built by Compile and Decode are capped at MaxFormulaDepth, so this recursion has a bounded
// depth.
std::unique_ptr<TXLSSyntaxItem> TXLSSyntaxItem::Clone() const {
    auto n = std::make_unique<TXLSSyntaxItem>(Kind);
    n->Text = Text;
    n->Number = Number;
    n->Value = Value;
    n->Height = Height;
    if (Range) n->Range = std::make_unique<TXLSRangeItem>(*Range);
    for (const auto& c : Children) n->Children.push_back(c->Clone());
    return n;
}

namespace {

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
// Only ASCII a-z are raised. Other letters pass through unchanged, so name comparisons built on
// UpperAscii ignore case for ASCII only.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
std::u16string UpperAscii(std::u16string_view s) {
    std::u16string r(s);
    for (auto& c : r) c = Upper(c);
    return r;
}

} // namespace

// ---- lexer ---------------------------------------------------------------------------------

namespace {
// An error constant ("#DIV/0!") in formula text; its token holds the error code.
constexpr int tkErrorLiteral = 100;

// Matches an error constant at text[i], ignoring case, and returns its code with length set. It
// returns -1 when nothing matches. Entries are tried in table order, and none is a prefix of
// another, so at most one can match.
int ErrorLiteralAt(std::u16string_view text, size_t i, size_t& length) {
    static const struct {
        const char16_t* Text;
        int Code;
    } literals[] = {{u"#NULL!", 0x00}, {u"#DIV/0!", 0x07}, {u"#VALUE!", 0x0F}, {u"#REF!", 0x17},
                    {u"#NAME?", 0x1D}, {u"#NUM!", 0x24},   {u"#N/A", 0x2A}};
    for (const auto& l : literals) {
        const std::u16string_view t = l.Text;
        // The caller passes i < size, so the subtraction cannot wrap. A literal that would run
        // past the end of the text is skipped.
        if (text.size() - i < t.size()) continue;
        bool same = true;
        for (size_t k = 0; k < t.size() && same; ++k) {
            char16_t c = text[i + k];
            // Lowering the case of the table texts is never needed, because they hold no
            // lower-case letters; only the input is raised, so "#div/0!" matches.
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
            same = c == t[k];
        }
        if (same) {
            length = t.size();
            return l.Code;
        }
    }
    return -1;
}
} // namespace

// A character state machine. State 0 is between tokens, 1 a plain word, 2 a double-quoted string,
// 3 a number, 4 a reference word (after "$" or ":"), 5 a sheet-qualified word (after "!"), 6 a
// single-quoted sheet name, 7 just after an exponent letter, and 8 exponent digits. FList and
// FDecimal are the separator and decimal characters it was set up with. It returns false for an
// unterminated string or quoted name, or for an exponent letter at the very end.
bool TXLSLexer::Tokenize(std::u16string_view text, std::vector<TXLSToken>& out) const {
    out.clear();
    int state = 0;
    std::u16string cur;
    // Emitting resets to state 0. Branches that then `continue` without ++i make state 0 read the
    // same character again as the start of the next token.
    auto emit = [&](int kind) {
        out.push_back({kind, cur});
        cur.clear();
        state = 0;
    };
    // The list separator is tested before the switch, so it wins when it equals an operator
    // character. Returning 0 for other characters lets callers use the result as a condition.
    auto single = [&](char16_t c) -> int {
        if (c == FList) return tkList;
        switch (c) {
        case u'(': return tkOpen;
        case u')': return tkClose;
        case u'+': return tkPlus;
        case u'-': return tkMinus;
        case u'/': return tkDiv;
        case u'*': return tkMul;
        case u'^': return tkPower;
        case u'=': return tkEQ;
        case u'&': return tkConcat;
        case u'%': return tkPercent;
        default: return 0;
        }
    };
    size_t i = 0;
    const size_t n = text.size();
    // The loop runs one extra pass with i == n and end set, so that whatever token is pending gets
    // flushed or rejected.
    while (i <= n) {
        const bool end = i == n;
        const char16_t c = end ? 0 : text[i];
        switch (state) {
        case 0:
            if (end) return true;
            if (IsLetter(c)) {
                cur.push_back(c);
                state = 1;
            } else if (IsDigit(c) || c == FDecimal) {
                cur.push_back(c);
                state = 3;
            } else if (IsBlank(c)) {
            } else if (c == u'"') {
                state = 2;
            } else if (c == u'\'') {
                cur.push_back(c);
                state = 6;
            } else if (int k = single(c)) {
                out.push_back({k, {}});
            } else if (c == u'$') {
                cur.push_back(c);
                state = 4;
            } else if (c == u'>') {
                if (i + 1 < n && text[i + 1] == u'=') {
                    out.push_back({tkGE, {}});
                    ++i;
                } else {
                    out.push_back({tkGT, {}});
                }
            } else if (c == u'<') {
                if (i + 1 < n && text[i + 1] == u'=') {
                    out.push_back({tkLE, {}});
                    ++i;
                } else if (i + 1 < n && text[i + 1] == u'>') {
                    out.push_back({tkNE, {}});
                    ++i;
                } else {
                    out.push_back({tkLT, {}});
                }
            } else if (size_t length = 0; c == u'#' && ErrorLiteralAt(text, i, length) >= 0) {
                out.push_back(
                    {tkErrorLiteral, std::u16string(1, static_cast<char16_t>(ErrorLiteralAt(text, i, length)))});
                i += length - 1;
            } else {
                cur.push_back(c);
                state = 1;
            }
            ++i;
            continue;
        case 1:
            if (end) {
                emit(tkWord);
                continue;
            }
            if (IsLetter(c) || IsDigit(c) || c == u'_' || c == u'.') {
                // "." belongs to the word: ERROR.TYPE and names with a dot.
                cur.push_back(c);
            } else if (c == u'$' || c == u':') {
                cur.push_back(c);
                state = 4;
            } else if (c == u'!') {
                cur.push_back(c);
                state = 5;
            } else if (c == u'\'') {
                cur.push_back(c);
                state = 6;
            } else if (IsBlank(c) || c == u'"' || single(c) || c == u'>' || c == u'<' || c == FDecimal) {
                emit(tkWord);
                continue;
            } else {
                cur.push_back(c);
            }
            ++i;
            continue;
        // Inside a string, a doubled quote adds one quote character, and a single quote closes and
        // emits the string. Reaching the end of the text here fails the whole tokenize.
        case 2:
            if (end) return false;
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    cur.push_back(c);
                    i += 2;
                    continue;
                }
                emit(tkString);
                ++i;
                continue;
            }
            cur.push_back(c);
            ++i;
            continue;
        case 3:
            if (end) {
                emit(tkNumber);
                continue;
            }
            if (IsDigit(c) || c == FDecimal) {
                cur.push_back(c);
            } else if (c == u'e' || c == u'E') {
                cur.push_back(c);
                state = 7;
            } else if (c == u':') {
                cur.push_back(c);
                state = 4;
            } else {
                emit(tkNumber);
                continue;
            }
            ++i;
            continue;
        // Reference and sheet words accept letters, digits, "_", "$", ":", "." and any non-ASCII
        // character. A later "!" switches to state 5: "Sheet1:Sheet2!A1" runs 1, 4, 5 and becomes
        // one tkSheetWord.
        case 4:
        case 5:
            if (end) {
                // At the end of the text, the token kind depends only on whether a "!" was seen.
                emit(state == 4 ? tkRefWord : tkSheetWord);
                continue;
            }
            if (IsLetter(c) || IsDigit(c) || c == u'_' || c == u'$' || c == u':' || c == u'.' || c >= 0x80) {
                cur.push_back(c);
            } else if (c == u'!') {
                cur.push_back(c);
                state = 5;
            } else if (c == u'\'') {
                cur.push_back(c);
                state = 6;
            } else {
                emit(state == 4 ? tkRefWord : tkSheetWord);
                continue;
            }
            ++i;
            continue;
        // Characters of a quoted sheet name are kept verbatim, and a doubled quote stays doubled
        // for SplitSheets to undo. The closing quote moves to state 5, which accepts the "!" or a
        // ":" of "'A':'B'".
        case 6:
            if (end) return false;
            cur.push_back(c);
            if (c == u'\'') {
                if (i + 1 < n && text[i + 1] == u'\'') {
                    cur.push_back(c);
                    i += 2;
                    continue;
                }
                state = 5;
            }
            ++i;
            continue;
        // After "e", a digit or one sign must follow, as in "1e+5". Otherwise the number is
        // emitted with its bare "e", and Primary then rejects it because from_chars stops before
        // the "e".
        case 7:
            if (!end && (IsDigit(c) || c == u'+' || c == u'-')) {
                cur.push_back(c);
                state = 8;
                ++i;
                continue;
            }
            if (end) return false;
            emit(tkNumber);
            continue;
        case 8:
            // Only digits follow the sign or first digit of an exponent. Anything else ends the
            // number without being consumed.
            if (!end && IsDigit(c)) {
                cur.push_back(c);
                ++i;
                continue;
            }
            emit(tkNumber);
            continue;
        }
    }
    return state == 0;
}

std::u16string Decode8Bit(std::string_view bytes, int codePage) {
    // Only code page 936 goes through the general code-page converter. Every other code page value
    // is read as cp1252.
    return Utf8ToUtf16(codePage == 936 ? CodePageToUtf8(bytes, 936) : Cp1252ToUtf8(bytes));
}

std::string Encode8Bit(std::u16string_view text, int codePage) { return Utf8To8Bit(Utf16ToUtf8(text), codePage); }

std::string Utf8To8Bit(std::string_view utf8, int codePage) {
    std::string out;
    // For code page 936, a failed transliterating conversion falls back to cp1252. All other code
    // pages always use cp1252.
    if (codePage == 936 && Utf8ToCodePageTranslit(utf8, 936, out)) return out;
    return Utf8ToCp1252(utf8);
}

// ---- cell text -------------------------------------------------------------------------------

std::u16string ColumnLetters(int32_t column) {
    // Column numbers use bijective base 26. Tracing 26: 26 % 26 = 0 gives "A" and c becomes 0,
    // then "A" again with c = -1, so the result is "AA". Likewise 701 gives "ZZ" and 25 gives "Z".
    std::u16string s;
    int64_t c = column;
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'A' + c % 26));
        c = c / 26 - 1;
    } while (c >= 0);
    return s;
}

// Reads "A1" or "$A$1" as Form 1, a row alone ("3", "$3") as Form 2, and a column alone ("A",
// "$A") as Form 3, storing zero-based Row and Col. It fails on empty text, row 0, a row above
// RowCount, a column beyond ColumnCount, or any trailing character.
bool ParseCellText(std::u16string_view text, TXLSCellText& out) {
    out = {};
    size_t i = 0;
    if (text.empty()) return false;
    bool firstAbs = false;
    if (text[0] == u'$') {
        firstAbs = true;
        ++i;
    }
    if (i < text.size() && IsDigit(text[i])) {
        // The row form ("3", "$3").
        int64_t row = 0;
        for (; i < text.size(); ++i) {
            if (!IsDigit(text[i])) return false;
            row = row * 10 + (text[i] - u'0');
            // The check runs after each digit, so a long digit run stops at RowCount and cannot
            // overflow.
            if (row > RowCount) return false;
        }
        if (row < 1) return false;
        out.Row = static_cast<int32_t>(row - 1);
        out.RowAbs = firstAbs;
        out.Form = 2;
        return true;
    }
    out.ColAbs = firstAbs;
    int64_t col = 0;
    size_t letters = 0;
    // Accumulation stops once col passes ColumnCount, so a long run of letters cannot overflow;
    // the test below then fails. For example, "AA" gives 1 * 26 + 1 = 27, which becomes Col 26.
    while (i < text.size() && IsLetter(text[i]) && col <= ColumnCount) {
        col = col * 26 + (Upper(text[i]) - u'A' + 1);
        ++i;
        ++letters;
    }
    if (letters == 0 || col > ColumnCount) return false;
    out.Col = static_cast<int32_t>(col - 1);
    bool rowAbs = false;
    if (i < text.size() && text[i] == u'$') {
        rowAbs = true;
        ++i;
    }
    // Letters alone form a column. "A$" fails because a "$" there must be followed by a row.
    if (i == text.size()) {
        if (rowAbs) return false;
        out.Form = 3;
        return true;
    }
    // For "B$12", Col is 1, RowAbs is true, and Row is 11.
    int64_t row = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return false;
        row = row * 10 + (text[i] - u'0');
        if (row > RowCount) return false;
    }
    if (row < 1) return false;
    out.Row = static_cast<int32_t>(row - 1);
    out.RowAbs = rowAbs;
    out.Form = 1;
    return true;
}

// ---- parser ----------------------------------------------------------------------------------

namespace {

using Node = std::unique_ptr<TXLSSyntaxItem>;

Node Make(int kind) { return std::make_unique<TXLSSyntaxItem>(kind); }
// The height of a tree, kept while the parser builds it: deeper trees are refused, so that no
// later walk over them recurses too deep.
int Height(const TXLSSyntaxItem& n) {
    // The height is one more than the largest Height stored in the children. It reads only those
    // stored values, so children must be sized before their parent, which the bottom-up parser
    // ensures.
    int h = 0;
    for (const auto& c : n.Children) h = std::max(h, c->Height);
    return h + 1;
}
// A null input stays null, so a failure anywhere below reaches the root. A node over
// MaxFormulaDepth is discarded along with its whole subtree.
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
    // For example, "'A':'B'" gives "A" and "B", and "'It''s'" gives "It's". It fails on an
    // unclosed quote, on more than one ":", or on an empty part such as "A:". When there is a
    // single sheet, last is empty.
    std::vector<std::u16string> parts(1);
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c == u'\'') {
            // Inside quotes, a doubled quote is one literal quote. Any other quote toggles
            // quoting.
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
    // Returns the last "!" outside quotes. A doubled quote toggles twice and cancels out, so in
    // "'a!b'!C1" the result is 5.
    bool quoted = false;
    size_t bang = std::u16string_view::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'\'') quoted = !quoted;
        else if (s[i] == u'!' && !quoted) bang = i;
    }
    return bang;
}

// Recursive descent, from lowest to highest precedence: comparisons, "&", "+ -", "* /", "^",
// postfix "%", then a primary that takes unary signs. Every binary level associates to the left. A
// unary sign binds tighter than "^", so "-2^2" parses as (-2)^2. The parser holds the token vector
// by reference.
class Parser {
public:
    Parser(const std::vector<TXLSToken>& t, TXLSExternSheet* ext, int sheet) : T(t), Ext(ext), Sheet(sheet) {}

    // Every token must be used. A trailing ")" or a stray operand left over makes the parse fail.
    Node Run() {
        Node n = Comparison();
        if (!n || Pos != T.size()) return nullptr;
        return n;
    }

private:
    // Past the end it returns 0, which matches no operator kind, so every operator loop stops
    // there.
    int Peek() const { return Pos < T.size() ? T[Pos].Kind : 0; }

    Node Comparison() {
        Node l = Concat();
        // The kinds table is indexed by Peek() - tkEQ. This needs the token kinds from tkEQ to
        // tkLE to be consecutive, in the order EQ, NE, GT, LT, GE, LE.
        while (l && Peek() >= tkEQ && Peek() <= tkLE) {
            static constexpr int kinds[] = {nkEQ, nkNE, nkGT, nkLT, nkGE, nkLE};
            const int k = kinds[Peek() - tkEQ];
            ++Pos;
            Node r = Concat();
            // A missing right operand fails the whole parse rather than returning the left side
            // alone. If Binary returns null for depth, the loop condition ends the loop and null
            // is returned.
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
        // "2^3^2" parses as (2^3)^2, since the loop folds to the left.
        while (l && Peek() == tkPower) {
            ++Pos;
            Node r = PercentExpr();
            if (!r) return nullptr;
            l = Binary(nkPower, std::move(l), std::move(r));
        }
        return l;
    }
    Node PercentExpr() {
        Node l = Primary();
        // Each "%" wraps the operand once more, so "50%%" yields two percent nodes.
        while (l && Peek() == tkPercent) {
            ++Pos;
            Node p = Make(nkPercent);
            p->Children.push_back(std::move(l));
            l = Sized(std::move(p));
        }
        return l;
    }

    // Counts the nesting of Primary calls: parentheses, unary signs, and arguments through
    // Comparison. Recursion therefore stops at MaxFormulaDepth even before Sized can measure a
    // tree. The destructor undoes the count on every return path.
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
            // A word followed by "(" is a function call. Function consumes both tokens itself.
            if (Pos + 1 < T.size() && T[Pos + 1].Kind == tkOpen) return Function();
            ++Pos;
            return Word(t.Text);
        case tkRefWord:
        case tkSheetWord: ++Pos; return Word(t.Text);
        case tkNumber: {
            ++Pos;
            // Builds ASCII text for from_chars. Any character outside digits, ".", "e", "E", "+"
            // and "-" becomes ".", so with FDecimal set to ",", "1,5" reads as 1.5. "1.2.3" fails
            // because parsing stops before the end, and "1e400" fails as out of range or not
            // finite.
            std::string a;
            for (char16_t c : t.Text)
                a.push_back(c == u'.' || IsDigit(c) || c == u'e' || c == u'E' || c == u'+' || c == u'-'
                                ? static_cast<char>(c)
                                : '.');
            double v = 0;
            auto r = std::from_chars(a.data(), a.data() + a.size(), v);
            if (r.ec != std::errc() || r.ptr != a.data() + a.size() || !std::isfinite(v)) return nullptr;
            Node n = Make(nkNumber);
            n->Number = v;
            return n;
        }
        case tkErrorLiteral: {
            ++Pos;
            Node n = Make(nkError);
            // The code is carried in the token's single character. An empty text falls back to
            // 0x2A, the same code the table gives "#N/A".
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
        // The parenthesis becomes its own node, so the encoder writes a parenthesis token back.
        case tkOpen: {
            ++Pos;
            Node c = Comparison();
            if (!c || Peek() != tkClose) return nullptr;
            ++Pos;
            Node n = Make(nkParen);
            n->Children.push_back(std::move(c));
            return Sized(std::move(n));
        }
        // The operand is another Primary, so "-A1%" parses as (-A1)% and "--1" nests twice.
        case tkPlus:
        case tkMinus: {
            ++Pos;
            Node c = Primary();
            if (!c) return nullptr;
            Node n = Make(t.Kind == tkPlus ? nkUPlus : nkUMinus);
            n->Children.push_back(std::move(c));
            return Sized(std::move(n));
        }
        // A ")", a binary operator or a list separator in operand position fails the parse. This
        // also rejects an empty argument such as "F(1,,2)".
        default: return nullptr;
        }
    }

    // Pos points at the name, and += 2 skips it and the "(". A prefixed name is first stripped,
    // then looked up among built-ins, then add-ins, then the newer-function table; any prefixed
    // name is also accepted. Add-in and newer calls need Ext. Those calls get Value 255 and a
    // first child that names the function, and this hidden child is not counted as an argument.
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
        // Called only on branches that have already checked Ext, so the unguarded Ext use here
        // depends on that.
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
            return nullptr;
        }
        int args = 0;
        // An empty argument list, as in "NOW()", is allowed here. The count check below still
        // applies.
        if (Peek() == tkClose) {
            ++Pos;
        } else {
            for (;;) {
                Node a = Comparison();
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
        if (want >= 0 && args != want) return nullptr;
        return Sized(std::move(n));
    }

    // TRUE and FALSE are matched ignoring ASCII case. Next comes a cell reference, and only then a
    // defined name, so a name spelled like a cell such as "AB1" is always read as the cell. A word
    // that is none of these fails.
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

    // Without a colon only the cell form counts, so "A" or "3" alone is not a reference. With a
    // colon, both halves must share one form ("A1:B2", "3:5", "A:C"), so "A1:C" fails. Corners
    // keep the order they were typed in: "B2:A1" stays first B2.
    bool RefPart(std::u16string_view s, TXLSRangeItem& r) {
        const size_t colon = s.find(u':');
        if (colon == std::u16string_view::npos) {
            TXLSCellText c;
            if (!ParseCellText(s, c) || c.Form != 1) return false;
            r.FirstRow = r.LastRow = c.Row;
            r.FirstCol = r.LastCol = c.Col;
            r.FirstRowAbs = r.LastRowAbs = c.RowAbs;
            r.FirstColAbs = r.LastColAbs = c.ColAbs;
            r.Kind = rkCell;
            return true;
        }
        TXLSCellText a, b;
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

    // An unqualified reference needs no Ext. A sheet part needs Ext and a sheet entry found by
    // name; an entry below 1 means the sheet is unknown and the word fails.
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
            // A sheet prefix turns a cell into a 3-D cell and an area into a 3-D area.
            r.Kind = r.Kind == rkCell ? rkCell3d : rkArea3d;
        }
        Node n = Make(nkReference);
        n->Range = std::make_unique<TXLSRangeItem>(r);
        return n;
    }

    // This needs Ext and a NameIdByText callback, or no word can become a name. "Sheet1!Total"
    // resolves the sheet entry, but a sheet range or an empty name after "!" fails. The lookup
    // passes the parser's sheet, and an id below 1 means no such name.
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
        if (id < 1) return nullptr;
        Node n = Make(nkName);
        n->Text = name;
        n->Value = id;
        n->Range = std::make_unique<TXLSRangeItem>();
        n->Range->ExtSheet = ext;
        return n;
    }

    const std::vector<TXLSToken>& T;
    TXLSExternSheet* Ext;
    int Sheet;
    size_t Pos = 0;
    int Depth = 0;
};

} // namespace

TXLSFormula::TXLSFormula(TXLSExternSheet* externSheet) : FExtern(externSheet), FFuncs(&BuiltInFunctions()) {}

// Text with no tokens, such as empty or all-blank text, gives a null tree, as does any lexing or
// parsing failure. The parser works on the local token vector, which outlives it.
TXLSSyntaxTree TXLSFormula::Compile(std::u16string_view text, int sheet) {
    std::vector<TXLSToken> tokens;
    if (!FLexer.Tokenize(text, tokens) || tokens.empty()) return nullptr;
    return Parser(tokens, FExtern, sheet).Run();
}

// ---- code generator --------------------------------------------------------------------------

namespace {

constexpr int32_t Biff5MaxRow = 16383; // last row of the BIFF5 grid

void Put8(std::vector<uint8_t>& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
// Little-endian: 0x1234 is written as 34 12.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    Put8(b, v);
    Put8(b, v >> 8);
}
void PutF64(std::vector<uint8_t>& b, double v) {
    // The IEEE-754 bits of the double are written least significant byte first: 8 bytes.
    const uint64_t u = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) Put8(b, static_cast<uint32_t>(u >> (8 * i)));
}

// Returns 0 for node kinds that are not binary operators. Gen's default case treats 0 as "not an
// operator".
int BinaryToken(int kind) {
    switch (kind) {
    case nkMul: return ptg::Mul;
    case nkDiv: return ptg::Div;
    case nkAdd: return ptg::Add;
    case nkSub: return ptg::Sub;
    case nkConcat: return ptg::Concat;
    case nkEQ: return ptg::EQ;
    case nkNE: return ptg::NE;
    case nkGT: return ptg::GT;
    case nkLT: return ptg::LT;
    case nkGE: return ptg::GE;
    case nkLE: return ptg::LE;
    case nkPower: return ptg::Power;
    case nkUnion: return ptg::Union;
    case nkIsect: return ptg::Isect;
    case nkRange: return ptg::Range;
    default: return 0;
    }
}

// Walks a syntax tree in postfix order and appends token bytes to Out. Row and Col are the
// formula's own cell, added to relative offsets except under Kind 'B', where offset ranges are
// written as RefN/AreaN tokens. ArrayMode and Forced steer operand classes inside array formulas.
// ArrayOrder lists array constants in token order, so their data can follow the tokens.
struct Generator {
    TXLSExternSheet* Ext;
    const THashFunc& F;
    const TXLSFormulatArrays* Arrays;
    char Kind;
    int32_t Row, Col;
    bool ArrayMode = false;
    bool Forced = false;
    std::vector<uint8_t> Out;
    std::vector<int> ArrayOrder;
    // BIFF5: shorter references, 3-D forms by sheet number, 8-bit strings in the code page.
    bool Biff5 = false;
    int CodePage = 1252;

    // The function entry of a call node: by id, the add-in entry for 255, a stand-in for an id
    // the table lacks (written back by id with a variable count).
    bool CallEntry(const TXLSSyntaxItem& n, THashFuncEntry& e, bool& addIn) {
        // For an add-in call, the first child must be a name node with a range. Its text comes
        // from the extern sheet when that gives one, otherwise from the node. The text is looked
        // up as an add-in, then as a newer function, and otherwise gets a blank entry.
        addIn = n.Value == 255;
        if (addIn) {
            if (n.Children.empty() || n.Children[0]->Kind != nkName || !n.Children[0]->Range) return false;
            std::u16string name =
                Ext ? Ext->ExternalNameText(n.Children[0]->Range->ExtSheet, n.Children[0]->Value) : std::u16string();
            if (name.empty()) name = n.Children[0]->Text;
            const std::u16string upper = UpperAscii(name);
            if (const THashFuncEntry* a = F.AddInEntry(upper)) {
                e = *a;
            } else if (const THashFuncEntry* nf = NewerFunctionEntry(upper)) {
                e = *nf;
            } else {
                e = THashFuncEntry{};
                e.DefaultClass = 1;
            }
            return true;
        }
        if (const THashFuncEntry* b = F.EntryById(n.Value)) {
            e = *b;
            return true;
        }
        // An id absent from the table is accepted only within 0..0x7FFF, the range a 15-bit id
        // field can carry.
        if (n.Value < 0 || n.Value > 0x7FFF) return false;
        e = THashFuncEntry{};
        e.Id = n.Value;
        e.DefaultClass = 1;
        return true;
    }

    // Writes operands before operators, so the bytes are in reverse Polish order. cls is the class
    // the parent asks for, and WithClass combines it into each token id. Class 0 keeps a
    // reference, 1 a value, and 2 an array (Forced turns 1 into 2). Returning false at any node
    // fails the whole encode.
    bool Gen(const TXLSSyntaxItem& n, int cls) {
        switch (n.Kind) {
        case nkNumber:
            Put8(Out, ptg::Num);
            PutF64(Out, n.Number);
            return true;
        case nkBool:
            Put8(Out, ptg::Bool);
            Put8(Out, n.Value ? 1 : 0);
            return true;
        case nkString: {
            // BIFF5 strings are written as a length byte and 8-bit code-page bytes. The limit is
            // on encoded bytes, so a text whose encoding exceeds 255 bytes fails.
            if (Biff5) {
                const std::string t = Encode8Bit(n.Text, CodePage);
                if (t.size() > 255) return false;
                Put8(Out, ptg::Str);
                Put8(Out, static_cast<uint32_t>(t.size()));
                for (char c : t) Put8(Out, static_cast<uint8_t>(c));
                return true;
            }
            // BIFF8 strings have a length byte, a flag byte of 1 meaning 16-bit characters, and
            // then UTF-16 units. The 255 limit counts code units.
            if (n.Text.size() > 255) return false;
            Put8(Out, ptg::Str);
            Put8(Out, static_cast<uint32_t>(n.Text.size()));
            Put8(Out, 1);
            for (char16_t c : n.Text) Put16(Out, c);
            return true;
        }
        case nkMissingArg: Put8(Out, ptg::MissArg); return true;
        case nkError:
            Put8(Out, ptg::Err);
            Put8(Out, static_cast<uint32_t>(n.Value));
            return true;
        case nkArray:
            if (!Arrays || n.Value < 0 || n.Value >= static_cast<int>(Arrays->size())) return false;
            // Only a placeholder is written here: a token byte chosen by class, then 7 zero bytes.
            // The array's data is appended after all tokens, in ArrayOrder order.
            Put8(Out, cls == 1 ? 0x40 : 0x60);
            for (int i = 0; i < 7; ++i) Put8(Out, 0);
            ArrayOrder.push_back(n.Value);
            return true;
        case nkParen:
        case nkUMinus:
        case nkUPlus:
        case nkPercent:
            // The single operand is always generated as a value (class 1), whatever class the
            // parent wants.
            if (n.Children.size() != 1 || !Gen(*n.Children[0], 1)) return false;
            Put8(Out, n.Kind == nkParen    ? ptg::Paren
                      : n.Kind == nkUMinus ? ptg::UMinus
                      : n.Kind == nkUPlus  ? ptg::UPlus
                                           : ptg::Percent);
            return true;
        case nkMemFunc: {
            if (n.Children.size() != 1) return false;
            Put8(Out, ptg::MemFunc);
            // The two length bytes are written as zero and patched once the child is known. They
            // count only the child's bytes; for an 11-byte child they become 0B 00.
            const size_t at = Out.size();
            Put16(Out, 0);
            if (!Gen(*n.Children[0], cls)) return false;
            const size_t len = Out.size() - at - 2;
            if (len > 0xFFFF) return false;
            Out[at] = static_cast<uint8_t>(len);
            Out[at + 1] = static_cast<uint8_t>(len >> 8);
            return true;
        }
        case nkReference: return n.Range && Reference(*n.Range, cls);
        case nkName: return n.Range ? Name(n, cls) : false;
        case nkFunction: return Function(n, cls);
        default:
            if (const int t = BinaryToken(n.Kind)) {
                // Union, intersection and range operands stay references.
                const int oc = t == ptg::Union || t == ptg::Isect || t == ptg::Range ? 0 : 1;
                if (n.Children.size() != 2 || !Gen(*n.Children[0], oc) || !Gen(*n.Children[1], oc)) return false;
                Put8(Out, static_cast<uint32_t>(t));
                return true;
            }
            return false;
        }
    }

    // Resolves one coordinate; false when it makes the reference invalid.
    bool Coord(int64_t& v, bool rel, bool offsets, int64_t own, int64_t max, bool first, bool isRow) {
        if (Kind == 'B' && offsets && rel) {
            const int64_t lo = isRow ? -32768 : -128, hi = isRow ? 32767 : 127;
            if (v < lo || v > hi) {
                v = std::clamp(v, lo, hi);
                return false;
            }
            return true;
        }
        if (offsets && rel) v += own;
        if (v < 0) {
            v = 0;
            return false;
        }
        if (v > max) {
            v = max;
            return !first;
        }
        return true;
    }

    bool Reference(const TXLSRangeItem& r, int cls) {
        // Under Forced, a value request becomes an array request for the reference.
        if (Forced && cls == 1) cls = 2;
        if (Biff5) return Reference5(r, cls);
        const bool area = r.IsArea();
        const bool is3d = r.Is3d();
        bool valid = !r.Invalid();
        int sheetIndex = 0;
        if (is3d) {
            if (!Ext) return false;
            // The saved sheet index is written zero-based. A deleted sheet still writes the 3-D
            // error form with that index.
            const int save = Ext->GetSaveIndex(r.ExtSheet);
            if (save < 1) return false;
            sheetIndex = save - 1;
            int sb, a, b;
            if (Ext->GetRefInfo(r.ExtSheet, sb, a, b) != 1) valid = false; // the sheet was deleted
        }
        int64_t r1 = r.FirstRow, r2 = area ? r.LastRow : r.FirstRow, c1 = r.FirstCol,
                c2 = area ? r.LastCol : r.FirstCol;
        const bool r1rel = !r.FirstRowAbs, c1rel = !r.FirstColAbs;
        const bool r2rel = area ? !r.LastRowAbs : r1rel, c2rel = area ? !r.LastColAbs : c1rel;
        valid &= Coord(r1, r1rel, r.Offsets, Row, Biff8MaxRow, true, true);
        valid &= Coord(c1, c1rel, r.Offsets, Col, Biff8MaxColumn, true, false);
        if (area) {
            valid &= Coord(r2, r2rel, r.Offsets, Row, Biff8MaxRow, false, true);
            valid &= Coord(c2, c2rel, r.Offsets, Col, Biff8MaxColumn, false, false);
        }
        // The offset forms are chosen only for a valid 2-D reference under Kind 'B'.
        const bool asN = Kind == 'B' && r.Offsets && valid && !is3d;
        uint8_t base;
        if (!valid) base = is3d ? (area ? ptg::AreaErr3d : ptg::RefErr3d) : (area ? ptg::AreaErr : ptg::RefErr);
        else if (is3d) base = area ? ptg::Area3d : ptg::Ref3d;
        else base = area ? (asN ? ptg::AreaN : ptg::Area) : (asN ? ptg::RefN : ptg::Ref);
        Put8(Out, ptg::WithClass(base, cls));
        if (is3d) Put16(Out, static_cast<uint32_t>(sheetIndex));
        const int body = area ? 8 : 4;
        // An error form keeps the token length of the good form, with zero coordinates: 4 bytes
        // for a cell, 8 for an area.
        if (!valid) {
            for (int i = 0; i < body; ++i) Put8(Out, 0);
            return true;
        }
        // The column occupies the low 8 bits, with bit 15 set for a relative row and bit 14 for a
        // relative column. For C5 relative on both axes, row 4 is written with column word 0xC002.
        // A row offset of -1 is masked to 0xFFFF.
        auto colWord = [](int64_t c, bool rowRel, bool colRel) {
            return static_cast<uint32_t>((c & 0xFF) | (rowRel ? 0x8000 : 0) | (colRel ? 0x4000 : 0));
        };
        if (area) {
            Put16(Out, static_cast<uint32_t>(r1 & 0xFFFF));
            Put16(Out, static_cast<uint32_t>(r2 & 0xFFFF));
            Put16(Out, colWord(c1, r1rel, c1rel));
            Put16(Out, colWord(c2, r2rel, c2rel));
        } else {
            Put16(Out, static_cast<uint32_t>(r1 & 0xFFFF));
            Put16(Out, colWord(c1, r1rel, c1rel));
        }
        return true;
    }

    // BIFF5: the relative flags in the row word (bits 15 and 14, row in bits 0-13), a one-byte
    // column; 3-D forms carry the negated EXTERNSHEET number of their first sheet, eight unused
    // bytes and the 0-based first and last sheet. The grid has 16384 rows: a reference below it
    // cannot be written (the cell keeps its value), a whole column ends at the grid's last row.
    bool Reference5(const TXLSRangeItem& r, int cls) {
        const bool area = r.IsArea();
        bool is3d = r.Is3d();
        bool valid = !r.Invalid();
        int first = 0, last = 0;
        if (is3d) {
            int sb;
            // Only references into the own workbook can be written. Any other sheet reference
            // fails the whole encode.
            if (!Ext || !Ext->IsOwnWorkbook(r.ExtSheet)) return false;
            if (Ext->GetRefInfo(r.ExtSheet, sb, first, last) != 1 || first < 1 || last < 1) {
                // The sheet was deleted: #REF! without a sheet.
                is3d = false;
                valid = false;
            }
        }
        int64_t r1 = r.FirstRow, r2 = area ? r.LastRow : r.FirstRow, c1 = r.FirstCol,
                c2 = area ? r.LastCol : r.FirstCol;
        const bool r1rel = !r.FirstRowAbs, c1rel = !r.FirstColAbs;
        const bool r2rel = area ? !r.LastRowAbs : r1rel, c2rel = area ? !r.LastColAbs : c1rel;
        // The Kind 'B' offset form is used only for 2-D references, matching the BIFF8 path.
        const bool offsets = Kind == 'B' && r.Offsets && !is3d;
        if (valid && !offsets) {
            valid &= Coord(r1, r1rel, r.Offsets, Row, Biff8MaxRow, true, true);
            valid &= Coord(c1, c1rel, r.Offsets, Col, Biff8MaxColumn, true, false);
            if (area) {
                valid &= Coord(r2, r2rel, r.Offsets, Row, Biff8MaxRow, false, true);
                valid &= Coord(c2, c2rel, r.Offsets, Col, Biff8MaxColumn, false, false);
            }
            // Coord has already clamped a whole-column area's last row to the BIFF8 grid; that row
            // is mapped to the BIFF5 grid's last row. So "A:A" is written with rows 0..16383, and
            // any other row past 16383 fails.
            if (valid && area && r2 == Biff8MaxRow) r2 = Biff5MaxRow;
            if (valid && (r1 > Biff5MaxRow || r2 > Biff5MaxRow)) return false;
        } else if (valid) {
            // Shared-formula offsets: 14-bit signed rows, 8-bit signed columns.
            for (int64_t v : {r1, r2})
                if (v < -8192 || v > 8191) return false;
            for (int64_t v : {c1, c2})
                if (v < -128 || v > 127) return false;
        }
        uint8_t base;
        if (!valid) base = is3d ? (area ? ptg::AreaErr3d : ptg::RefErr3d) : (area ? ptg::AreaErr : ptg::RefErr);
        else if (is3d) base = area ? ptg::Area3d : ptg::Ref3d;
        else base = area ? (offsets ? ptg::AreaN : ptg::Area) : (offsets ? ptg::RefN : ptg::Ref);
        Put8(Out, ptg::WithClass(base, cls));
        if (is3d) {
            // The first sheet number is negated as 16 bits: first = 2 becomes 0xFFFE. The
            // zero-based first and last sheet follow after the eight zero bytes.
            Put16(Out, static_cast<uint32_t>(-first) & 0xFFFF);
            for (int i = 0; i < 8; ++i) Put8(Out, 0);
            Put16(Out, static_cast<uint32_t>(first - 1));
            Put16(Out, static_cast<uint32_t>(last - 1));
        }
        if (!valid) {
            // An error form keeps the BIFF5 body length: 3 zero bytes for a cell, 6 for an area.
            for (int i = 0; i < (area ? 6 : 3); ++i) Put8(Out, 0);
            return true;
        }
        auto rowWord = [](int64_t v, bool rowRel, bool colRel) {
            // The row keeps its low 14 bits, so an offset of -1 becomes 0x3FFF, and the two
            // relative flags sit above it.
            return static_cast<uint32_t>((v & 0x3FFF) | (rowRel ? 0x8000 : 0) | (colRel ? 0x4000 : 0));
        };
        Put16(Out, rowWord(r1, r1rel, c1rel));
        if (area) Put16(Out, rowWord(r2, r2rel, c2rel));
        Put8(Out, static_cast<uint32_t>(c1 & 0xFF));
        if (area) Put8(Out, static_cast<uint32_t>(c2 & 0xFF));
        return true;
    }

    bool Name(const TXLSSyntaxItem& n, int cls) {
        const int ext = n.Range->ExtSheet;
        // Maps a name id to its index in the saved file through the callback when one is set,
        // otherwise keeping the id itself. A negative result becomes 0.
        auto ownIndex = [&](int id) {
            int v = Ext && Ext->Callbacks().NameSaveIndexById ? Ext->Callbacks().NameSaveIndexById(id) : id;
            return v < 0 ? 0 : v;
        };
        if (Biff5) {
            // External names are not written to BIFF5 files; own names take 12 unused bytes.
            if (ext > 0) return false;
            Put8(Out, ptg::WithClass(ptg::Name, cls));
            Put16(Out, static_cast<uint32_t>(ownIndex(n.Value)));
            for (int i = 0; i < 12; ++i) Put8(Out, 0);
            return true;
        }
        // Names qualified by a sheet or workbook entry are written as NameX with the zero-based
        // entry. Names of the own workbook are mapped with ownIndex, while external names keep
        // their index as read.
        if (ext > 0) {
            if (!Ext) return false;
            const int save = Ext->GetSaveIndex(ext);
            if (save < 1) return false;
            Put8(Out, ptg::WithClass(ptg::NameX, cls));
            Put16(Out, static_cast<uint32_t>(save - 1));
            const bool own = Ext->IsOwnWorkbook(ext);
            Put16(Out, static_cast<uint32_t>(own ? ownIndex(n.Value) : n.Value));
            Put16(Out, 0);
            return true;
        }
        Put8(Out, ptg::WithClass(ptg::Name, cls));
        Put16(Out, static_cast<uint32_t>(ownIndex(n.Value)));
        Put16(Out, 0);
        return true;
    }

    // The hidden name child of an add-in call is not counted as an argument, but it is written as
    // the first operand, with class 0. Each other argument gets the class ArgClass gives for its
    // 1-based position. A fixed-count built-in is written as Func with its id. Every other call is
    // written as FuncVar with a count byte that includes the name child, and id 255 for add-ins.
    bool Function(const TXLSSyntaxItem& n, int cls) {
        THashFuncEntry e;
        bool addIn = false;
        if (!CallEntry(n, e, addIn)) return false;
        const int args = static_cast<int>(n.Children.size()) - (addIn ? 1 : 0);
        if (e.ArgCount >= 0 && args != e.ArgCount) return false;
        if (addIn && n.Children.empty()) return false;
        for (size_t i = 0; i < n.Children.size(); ++i) {
            int ac;
            if (addIn && i == 0) ac = 0;
            else ac = THashFunc::ArgClass(e, static_cast<int>(i) + (addIn ? 0 : 1));
            // In array mode, an argument that wants a reference, or a value under a function with
            // reference result, sets Forced for its whole subtree. Only the call that set the flag
            // clears it, so an outer forcing is never undone by an inner call.
            const bool force = ArrayMode && !Forced && (ac == 0 || (ac == 1 && e.ResultClass == 0));
            if (force) Forced = true;
            const bool ok = Gen(*n.Children[i], ac);
            if (force) Forced = false;
            if (!ok) return false;
        }
        int tc = e.ResultClass;
        // Under Forced, a value result asked for as class 0 or 1, or a reference result asked for
        // as a value, is written as an array. Without forcing, a reference result in value
        // position is written as a value.
        if (Forced && ((e.ResultClass == 1 && (cls == 0 || cls == 1)) || (e.ResultClass == 0 && cls == 1))) tc = 2;
        else if (e.ResultClass == 0 && cls == 1) tc = 1;
        if (e.ArgCount >= 0 && !addIn) {
            Put8(Out, ptg::WithClass(ptg::Func, tc));
            Put16(Out, static_cast<uint32_t>(e.Id));
        } else {
            // The count must fit the low 7 bits of the count byte. The decoder masks off bit 7, so
            // 128 or more arguments fail.
            if (n.Children.size() > 0x7F) return false;
            Put8(Out, ptg::WithClass(ptg::FuncVar, tc));
            Put8(Out, static_cast<uint32_t>(n.Children.size()));
            Put16(Out, static_cast<uint32_t>(addIn ? 255 : e.Id));
        }
        return true;
    }
};

// BIFF5 keeps the counts themselves (256 columns as 0) and 8-bit texts.
void PutArray(std::vector<uint8_t>& b, const TXLSFormulatArray& a, bool biff5, int codePage) {
    // BIFF8 stores columns - 1 and rows - 1, so a 3 by 2 array is written as 02 01 00. Each item
    // is a type byte followed by 8 bytes, except strings, which have their own length.
    Put8(b, static_cast<uint32_t>(biff5 ? a.Columns & 0xFF : a.Columns - 1));
    Put16(b, static_cast<uint32_t>(biff5 ? a.Rows : a.Rows - 1));
    for (const auto& it : a.Items) {
        Put8(b, it.Type);
        switch (it.Type) {
        case 1: PutF64(b, it.Number); break;
        case 2: {
            if (biff5) {
                std::string t = Encode8Bit(it.Text, codePage);
                // Array strings that are too long are cut rather than refused, at 255 bytes in
                // BIFF5 and 0xFFFF units in BIFF8. Gen refuses string tokens over 255 instead.
                t.resize(std::min<size_t>(t.size(), 255));
                Put8(b, static_cast<uint32_t>(t.size()));
                for (char c : t) Put8(b, static_cast<uint8_t>(c));
                break;
            }
            const size_t n = std::min<size_t>(it.Text.size(), 0xFFFF);
            Put16(b, static_cast<uint32_t>(n));
            Put8(b, 1);
            for (size_t i = 0; i < n; ++i) Put16(b, it.Text[i]);
            break;
        }
        case 4:
        case 16:
            // Types 4 and 16 hold one byte taken from Number, padded to 8 bytes like numbers.
            Put8(b, static_cast<uint32_t>(it.Number));
            for (int i = 0; i < 7; ++i) Put8(b, 0);
            break;
        default:
            for (int i = 0; i < 8; ++i) Put8(b, 0);
            break;
        }
    }
}

} // namespace

// FFormat 1 selects BIFF5 and 2 selects BIFF8; any other value fails. classMode 2 means array mode
// with a value class at the top, and any other mode is the top class itself. The output is a
// 2-byte token length, the tokens, and then the array constants. On failure out is left empty.
bool TXLSFormula::Encode(const TXLSSyntaxItem& tree, const TXLSFormulatArrays* arrays, std::vector<uint8_t>& out,
                         int classMode, int /*sheet*/, int32_t column, int32_t row) {
    out.clear();
    if (FFormat != 1 && FFormat != 2) return false;
    // The aggregate follows the member order of Generator, so row goes into Row before column goes
    // into Col.
    Generator g{FExtern, *FFuncs, arrays, FKind, row, column, false, false, {}, {}, FFormat == 1, FCodePage};
    g.ArrayMode = classMode == 2;
    const int top = classMode == 2 ? 1 : classMode;
    Put16(g.Out, 0);
    if (!g.Gen(tree, top)) return false;
    // The length counts the token bytes only, not the array data appended below. An empty token
    // stream and one over 0xFFFF bytes are both refused.
    const size_t cce = g.Out.size() - 2;
    if (cce < 1 || cce > 0xFFFF) return false;
    g.Out[0] = static_cast<uint8_t>(cce);
    g.Out[1] = static_cast<uint8_t>(cce >> 8);
    for (int idx : g.ArrayOrder) {
        // Gen writes an index into ArrayOrder only after checking arrays and the index, so arrays
        // is non-null and the index valid here.
        const TXLSFormulatArray& a = (*arrays)[static_cast<size_t>(idx)];
        // BIFF5 stores the row count itself in 16 bits, so 65535 is its maximum. BIFF8 stores rows
        // - 1, so 65536 fits.
        if (a.Rows < 1 || a.Columns < 1 || a.Columns > 256 || a.Rows > (g.Biff5 ? 65535 : 65536) ||
            a.Items.size() != static_cast<size_t>(a.Rows) * static_cast<size_t>(a.Columns))
            return false;
        PutArray(g.Out, a, g.Biff5, FCodePage);
    }
    out = std::move(g.Out);
    return true;
}

// ---- decoder ---------------------------------------------------------------------------------

namespace {

// The reads are unchecked: each caller must call Has first. Has stays false once Pos has passed
// End, so an overrun is never reported as room.
struct Reader {
    const uint8_t* P;
    size_t End;
    size_t Pos;
    bool Has(size_t n) const { return Pos <= End && End - Pos >= n; }
    uint8_t U8() { return P[Pos++]; }
    uint16_t U16() {
        const uint16_t v = static_cast<uint16_t>(P[Pos] | (P[Pos + 1] << 8));
        Pos += 2;
        return v;
    }
    double F64() {
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(P[Pos + i]) << (8 * i);
        Pos += 8;
        return std::bit_cast<double>(u);
    }
};

// Rebuilds a tree from reverse-Polish tokens on a stack of nodes with their depths. Trailer
// records, in token order, which blocks follow the token stream, so ReadArrays can read them in
// the same order. ArrayCount numbers each array node by its position in the arrays vector.
struct Decoder {
    TXLSExternSheet* Ext;
    const THashFunc& F;
    const uint8_t* Data;
    bool Biff5 = false;
    int CodePage = 1252;
    // Trailer consumers in token order: true an array constant, false a MemArea range list.
    std::vector<bool> Trailer;
    int ArrayCount = 0;

    struct Item {
        Node N;
        int Depth;
    };

    // Pops `pop` items and makes them children in their original order, leftmost operand first.
    // For "1+2", two leaves of depth 1 become Add(1, 2) with depth 2. Stack underflow or a depth
    // over MaxFormulaDepth fails.
    bool Push(std::vector<Item>& st, Node n, size_t pop) {
        if (st.size() < pop) return false;
        int d = 0;
        for (size_t i = st.size() - pop; i < st.size(); ++i) {
            d = std::max(d, st[i].Depth);
            n->Children.push_back(std::move(st[i].N));
        }
        st.resize(st.size() - pop);
        if (d + 1 > MaxFormulaDepth) return false;
        n->Height = d + 1;
        st.push_back({std::move(n), d + 1});
        return true;
    }

    bool Ref(Reader& r, uint8_t base, Node& out) {
        if (Biff5) return Ref5(r, base, out);
        auto n = Make(nkReference);
        auto ri = std::make_unique<TXLSRangeItem>();
        // 3-D forms are recognized by a token id at or above NameX, which assumes the 3-D
        // reference tokens are numbered after NameX. Entries are stored as the file index + 1 and
        // must exist in Ext.
        const bool threeD = base >= ptg::NameX;
        if (threeD) {
            const int entry = r.U16() + 1;
            if (!Ext || !Ext->HasEntry(entry)) return false;
            ri->ExtSheet = entry;
        }
        const bool area = base == ptg::Area || base == ptg::AreaErr || base == ptg::AreaN || base == ptg::Area3d ||
                          base == ptg::AreaErr3d;
        const bool err = base == ptg::RefErr || base == ptg::AreaErr || base == ptg::RefErr3d || base == ptg::AreaErr3d;
        ri->Offsets = base == ptg::RefN || base == ptg::AreaN;
        ri->Kind = threeD ? (area ? rkArea3d : rkCell3d) : (area ? rkArea : rkCell);
        if (err) ri->Kind += rkInvalid;
        // A set bit 15 or 14 means relative, so the absolute flags are the cleared bits. In offset
        // ranges, relative parts are sign-extended: row 0xFFFF gives -1 and column byte 0xFE gives
        // -2.
        auto corner = [&](uint16_t row, uint16_t cw, int32_t& rr, int32_t& cc, bool& ra, bool& ca) {
            ra = !(cw & 0x8000);
            ca = !(cw & 0x4000);
            rr = row;
            cc = cw & 0xFF;
            if (ri->Offsets) {
                if (!ra) rr = static_cast<int16_t>(row);
                if (!ca) cc = static_cast<int8_t>(cw & 0xFF);
            }
        };
        if (area) {
            const uint16_t r1 = r.U16(), r2 = r.U16(), c1 = r.U16(), c2 = r.U16();
            corner(r1, c1, ri->FirstRow, ri->FirstCol, ri->FirstRowAbs, ri->FirstColAbs);
            corner(r2, c2, ri->LastRow, ri->LastCol, ri->LastRowAbs, ri->LastColAbs);
            // A whole column or row of the BIFF8 grid is the whole column or row of the model.
            if (!ri->Offsets && !err) {
                if (ri->FirstRow == 0 && ri->LastRow == Biff8MaxRow && ri->FirstRowAbs && ri->LastRowAbs)
                    ri->LastRow = MaxRow;
                if (ri->FirstCol == 0 && ri->LastCol == Biff8MaxColumn && ri->FirstColAbs && ri->LastColAbs)
                    ri->LastCol = MaxColumn;
            }
        } else {
            const uint16_t r1 = r.U16(), c1 = r.U16();
            corner(r1, c1, ri->FirstRow, ri->FirstCol, ri->FirstRowAbs, ri->FirstColAbs);
            ri->LastRow = ri->FirstRow;
            ri->LastCol = ri->FirstCol;
            ri->LastRowAbs = ri->FirstRowAbs;
            ri->LastColAbs = ri->FirstColAbs;
        }
        // An error reference is kept with the invalid kind and zeroed corners, so nothing reads
        // stale coordinates from it.
        if (err) {
            ri->FirstRow = ri->LastRow = ri->FirstCol = ri->LastCol = 0;
        }
        n->Range = std::move(ri);
        out = std::move(n);
        return true;
    }

    // BIFF5: the relative flags sit in the row word (bits 15 and 14, row in bits 0-13), the column
    // is one byte; 3-D forms carry a sheet range of the own workbook.
    bool Ref5(Reader& r, uint8_t base, Node& out) {
        auto n = Make(nkReference);
        auto ri = std::make_unique<TXLSRangeItem>();
        const bool threeD = base >= ptg::NameX;
        if (threeD) {
            // The index is read as signed: positive values are refused, and zero or negative
            // values refer to the own workbook. The 8 bytes that follow are skipped unread.
            const int16_t ixals = static_cast<int16_t>(r.U16());
            r.Pos += 8;
            const uint16_t first = r.U16(), last = r.U16();
            // A positive index points into another workbook; 0xFFFF is a sheet that is gone.
            if (ixals > 0 || first > 65534 || last > 65534 || !Ext) return false;
            // Turns a BIFF5 sheet number into a sheet position through the callback when one is
            // set, otherwise number + 1.
            auto position = [&](int number) {
                return Ext->Callbacks().Biff5SheetByNumber ? Ext->Callbacks().Biff5SheetByNumber(number) : number + 1;
            };
            const int entry = Ext->GetSheetRef(position(first), position(last));
            if (entry < 1) return false;
            ri->ExtSheet = entry;
        }
        const bool area = base == ptg::Area || base == ptg::AreaErr || base == ptg::AreaN || base == ptg::Area3d ||
                          base == ptg::AreaErr3d;
        const bool err = base == ptg::RefErr || base == ptg::AreaErr || base == ptg::RefErr3d || base == ptg::AreaErr3d;
        ri->Offsets = base == ptg::RefN || base == ptg::AreaN;
        ri->Kind = threeD ? (area ? rkArea3d : rkCell3d) : (area ? rkArea : rkCell);
        if (err) ri->Kind += rkInvalid;
        auto corner = [&](uint16_t rw, uint8_t col, int32_t& rr, int32_t& cc, bool& ra, bool& ca) {
            ra = !(rw & 0x8000);
            ca = !(rw & 0x4000);
            rr = rw & 0x3FFF;
            cc = col;
            if (ri->Offsets) {
                // The 14-bit row is sign-extended when bit 13 is set: 0x3FFF gives 0x3FFF - 0x4000
                // = -1.
                if (!ra) rr = (rw & 0x2000) ? static_cast<int32_t>(rw & 0x3FFF) - 0x4000 : rw & 0x3FFF;
                if (!ca) cc = static_cast<int8_t>(col);
            }
        };
        if (area) {
            const uint16_t r1 = r.U16(), r2 = r.U16();
            const uint8_t c1 = r.U8(), c2 = r.U8();
            corner(r1, c1, ri->FirstRow, ri->FirstCol, ri->FirstRowAbs, ri->FirstColAbs);
            corner(r2, c2, ri->LastRow, ri->LastCol, ri->LastRowAbs, ri->LastColAbs);
            // A whole column or row of the BIFF5 grid is the whole column or row of the model.
            if (!ri->Offsets && !err) {
                if (ri->FirstRow == 0 && ri->LastRow == Biff5MaxRow && ri->FirstRowAbs && ri->LastRowAbs)
                    ri->LastRow = MaxRow;
                if (ri->FirstCol == 0 && ri->LastCol == Biff8MaxColumn && ri->FirstColAbs && ri->LastColAbs)
                    ri->LastCol = MaxColumn;
            }
        } else {
            const uint16_t r1 = r.U16();
            const uint8_t c1 = r.U8();
            corner(r1, c1, ri->FirstRow, ri->FirstCol, ri->FirstRowAbs, ri->FirstColAbs);
            ri->LastRow = ri->FirstRow;
            ri->LastCol = ri->FirstCol;
            ri->LastRowAbs = ri->FirstRowAbs;
            ri->LastColAbs = ri->FirstColAbs;
        }
        if (err) ri->FirstRow = ri->LastRow = ri->FirstCol = ri->LastCol = 0;
        n->Range = std::move(ri);
        out = std::move(n);
        return true;
    }

    // Decodes [pos, end) into exactly one node.
    Node Expr(size_t pos, size_t end, int level, int* depth = nullptr) {
        // Each nested MemFunc adds a level, and more than 8 levels fail.
        if (level > 8) return nullptr;
        std::vector<Item> st;
        Reader r{Data, end, pos};
        while (r.Pos < end) {
            const uint8_t id = r.U8();
            // Token ids with bit 7 set are refused outright.
            if (id & 0x80) return nullptr;
            const uint8_t base = ptg::Base(id);
            const int size = Biff5 ? ptg::Size5(id) : ptg::Size(id);
            if (size == 0) return nullptr;
            // A positive size is the token's full length including its id byte, so size - 1 bytes
            // must remain. A negative size is for tokens whose own case checks their length.
            if (size > 0 && !r.Has(static_cast<size_t>(size - 1))) return nullptr;
            switch (base) {
            case ptg::Add:
            case ptg::Sub:
            case ptg::Mul:
            case ptg::Div:
            case ptg::Power:
            case ptg::Concat:
            case ptg::LT:
            case ptg::LE:
            case ptg::EQ:
            case ptg::GE:
            case ptg::GT:
            case ptg::NE:
            case ptg::Isect:
            case ptg::Union:
            case ptg::Range: {
                // Indexed by base - ptg::Add. This needs the token ids from Add through Range to
                // be consecutive in this table's order; the next table likewise needs UPlus
                // through Paren.
                static constexpr int kinds[] = {nkAdd, nkSub, nkMul, nkDiv, nkPower, nkConcat, nkLT,   nkLE,
                                                nkEQ,  nkGE,  nkGT,  nkNE,  nkIsect, nkUnion,  nkRange};
                if (!Push(st, Make(kinds[base - ptg::Add]), 2)) return nullptr;
                break;
            }
            case ptg::UPlus:
            case ptg::UMinus:
            case ptg::Percent:
            case ptg::Paren: {
                static constexpr int kinds[] = {nkUPlus, nkUMinus, nkPercent, nkParen};
                if (!Push(st, Make(kinds[base - ptg::UPlus]), 1)) return nullptr;
                break;
            }
            case ptg::MissArg:
                if (!Push(st, Make(nkMissingArg), 0)) return nullptr;
                break;
            case ptg::Str: {
                if (Biff5) {
                    if (!r.Has(1)) return nullptr;
                    const size_t n = r.U8();
                    if (!r.Has(n)) return nullptr;
                    Node s5 = Make(nkString);
                    s5->Text = Decode8Bit(std::string_view(reinterpret_cast<const char*>(Data + r.Pos), n), CodePage);
                    r.Pos += n;
                    if (!Push(st, std::move(s5), 0)) return nullptr;
                    break;
                }
                if (!r.Has(2)) return nullptr;
                const size_t n = r.U8();
                const bool wide = r.U8() & 1;
                if (!r.Has(n * (wide ? 2 : 1))) return nullptr;
                Node s = Make(nkString);
                // Eight-bit characters are widened unit by unit, as Latin-1.
                for (size_t i = 0; i < n; ++i) s->Text.push_back(wide ? static_cast<char16_t>(r.U16()) : r.U8());
                if (!Push(st, std::move(s), 0)) return nullptr;
                break;
            }
            case ptg::Attr: {
                if (!r.Has(3)) return nullptr;
                const uint8_t opt = r.U8();
                const uint16_t data = r.U16();
                // With bit 0x04 set, data + 1 two-byte words follow, and they are skipped. With
                // bit 0x10 set, the operand on top of the stack becomes a one-argument SUM call.
                // Any other option adds no node.
                if (opt & 0x04) {
                    const size_t skip = (static_cast<size_t>(data) + 1) * 2;
                    if (!r.Has(skip)) return nullptr;
                    r.Pos += skip;
                } else if (opt & 0x10) {
                    Node f = Make(nkFunction);
                    f->Value = 4;
                    f->Text = u"SUM";
                    if (!Push(st, std::move(f), 1)) return nullptr;
                }
                break;
            }
            case ptg::Err: {
                Node e = Make(nkError);
                e->Value = r.U8();
                if (!Push(st, std::move(e), 0)) return nullptr;
                break;
            }
            case ptg::Bool: {
                Node b = Make(nkBool);
                b->Value = r.U8() ? 1 : 0;
                if (!Push(st, std::move(b), 0)) return nullptr;
                break;
            }
            case ptg::Int: {
                Node v = Make(nkNumber);
                // The integer token is unsigned, so it gives 0..65535.
                v->Number = r.U16();
                if (!Push(st, std::move(v), 0)) return nullptr;
                break;
            }
            case ptg::Num: {
                Node v = Make(nkNumber);
                v->Number = r.F64();
                if (!Push(st, std::move(v), 0)) return nullptr;
                break;
            }
            case ptg::Array: {
                // The array's data is not here but after the token stream. Only its place in the
                // trailer order is recorded.
                r.Pos += 7;
                Node a = Make(nkArray);
                a->Value = ArrayCount++;
                Trailer.push_back(true);
                if (!Push(st, std::move(a), 0)) return nullptr;
                break;
            }
            case ptg::Func:
            case ptg::FuncVar: {
                int count;
                int fid;
                if (base == ptg::Func) {
                    // A fixed-count function takes its argument count from the table, and an id
                    // the table lacks fails the decode.
                    fid = r.U16();
                    count = F.ArgCountById(fid);
                    if (count < 0) return nullptr;
                } else {
                    count = r.U8() & 0x7F;  // bit 7: prompt for arguments
                    fid = r.U16() & 0x7FFF; // bit 15: command equivalent
                }
                Node f = Make(nkFunction);
                f->Value = fid;
                f->Text = F.NameById(fid);
                if (!Push(st, std::move(f), static_cast<size_t>(count))) return nullptr;
                // The top of the stack is the call just built. Its first child must be a name, or
                // the decode fails.
                if (fid == 255) {
                    const TXLSSyntaxItem& top = *st.back().N;
                    if (top.Children.empty() || top.Children[0]->Kind != nkName) return nullptr;
                    // A function called through one of the file's own names (how newer functions
                    // are written by other programs) becomes the add-in call it stands for.
                    TXLSSyntaxItem& nm = *top.Children[0];
                    // Only a name of the own workbook (entry 0) that the extern sheet knows as a
                    // macro is rewritten. The result looks like a call built by Compile, so
                    // CallEntry later finds it through the add-in path.
                    if (Ext && nm.Range && nm.Range->ExtSheet == 0)
                        if (const std::u16string* macro = Ext->MacroName(nm.Value)) {
                            nm.Text = *macro;
                            nm.Range->ExtSheet = Ext->AddInRef();
                            nm.Value = Ext->AddInNameIndex(*macro);
                        }
                }
                break;
            }
            case ptg::Name: {
                Node nm = Make(nkName);
                nm->Value = r.U16();
                // After the 16-bit index, 2 bytes are skipped in BIFF8 and 12 in BIFF5.
                r.Pos += Biff5 ? 12 : 2;
                nm->Range = std::make_unique<TXLSRangeItem>();
                if (!Push(st, std::move(nm), 0)) return nullptr;
                break;
            }
            case ptg::NameX: {
                // BIFF5 external names point through the file's own EXTERNSHEET list, which this
                // library does not keep: the formula is left out rather than misread.
                if (Biff5) return nullptr;
                const int entry = r.U16() + 1;
                if (!Ext || !Ext->HasEntry(entry)) return nullptr;
                Node nm = Make(nkName);
                nm->Value = r.U16();
                r.Pos += 2;
                nm->Range = std::make_unique<TXLSRangeItem>();
                nm->Range->ExtSheet = entry;
                nm->Text = Ext->ExternalNameText(entry, nm->Value);
                if (!Push(st, std::move(nm), 0)) return nullptr;
                break;
            }
            case ptg::MemArea:
            case ptg::MemErr:
            case ptg::MemNoMem:
                // The reference expression that follows computes the same reference: the cached
                // area list is not needed.
                r.Pos += 6;
                if (base == ptg::MemArea) Trailer.push_back(false);
                break;
            case ptg::MemFunc: {
                if (!r.Has(2)) return nullptr;
                const size_t len = r.U16();
                // The nested expression is decoded on its own and must yield exactly one node. Its
                // depth is carried over, so Push still enforces MaxFormulaDepth across the
                // nesting.
                if (!r.Has(len) || len == 0) return nullptr;
                int innerDepth = 0;
                Node inner = Expr(r.Pos, r.Pos + len, level + 1, &innerDepth);
                if (!inner) return nullptr;
                r.Pos += len;
                st.push_back({std::move(inner), innerDepth});
                if (!Push(st, Make(nkMemFunc), 1)) return nullptr;
                break;
            }
            case ptg::Ref:
            case ptg::Area:
            case ptg::RefErr:
            case ptg::AreaErr:
            case ptg::RefN:
            case ptg::AreaN:
            case ptg::Ref3d:
            case ptg::Area3d:
            case ptg::RefErr3d:
            case ptg::AreaErr3d: {
                Node n;
                if (!Ref(r, base, n) || !Push(st, std::move(n), 0)) return nullptr;
                break;
            }
            default: return nullptr;
            }
        }
        // Every byte up to end must be used and exactly one node must remain. Leftover operands,
        // as from a missing operator, fail the decode.
        if (r.Pos != end || st.size() != 1) return nullptr;
        if (depth) *depth = st[0].Depth;
        return std::move(st[0].N);
    }
};

// Reads trailer blocks from pos, just after the tokens, up to avail, in the order Decoder met
// them. A MemArea block is a 16-bit count followed by count items of 8 bytes, all skipped. pos is
// advanced only when everything read succeeds.
bool ReadArrays(const uint8_t* p, size_t avail, size_t& pos, const std::vector<bool>& trailer,
                TXLSFormulatArrays& arrays, bool biff5, int codePage) {
    Reader r{p, avail, pos};
    for (bool isArray : trailer) {
        if (!isArray) {
            if (!r.Has(2)) return false;
            const size_t n = r.U16();
            if (!r.Has(n * 8)) return false;
            r.Pos += n * 8;
            continue;
        }
        if (!r.Has(3)) return false;
        TXLSFormulatArray a;
        if (biff5) {
            const int c = r.U8();
            // In BIFF5 a column byte of 0 means 256, and a row count of 0 is refused. BIFF8 stores
            // both counts minus one, so 02 01 00 is 3 columns and 2 rows.
            a.Columns = c == 0 ? 256 : c;
            a.Rows = r.U16();
            if (a.Rows == 0) return false;
        } else {
            a.Columns = r.U8() + 1;
            a.Rows = r.U16() + 1;
        }
        const size_t count = static_cast<size_t>(a.Rows) * static_cast<size_t>(a.Columns);
        // Every item takes at least 4 bytes: never allocate more than the bytes left can hold.
        if (count > (avail - r.Pos) / 4) return false;
        a.Items.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            if (!r.Has(1)) return false;
            TXLSFormulatArrayItem it;
            it.Type = r.U8();
            switch (it.Type) {
            case 0:
                if (!r.Has(8)) return false;
                r.Pos += 8;
                break;
            case 1:
                if (!r.Has(8)) return false;
                it.Number = r.F64();
                break;
            case 2: {
                if (biff5) {
                    if (!r.Has(1)) return false;
                    const size_t n = r.U8();
                    if (!r.Has(n)) return false;
                    it.Text = Decode8Bit(std::string_view(reinterpret_cast<const char*>(p + r.Pos), n), codePage);
                    r.Pos += n;
                    break;
                }
                if (!r.Has(3)) return false;
                const size_t n = r.U16();
                const bool wide = r.U8() & 1;
                if (!r.Has(n * (wide ? 2 : 1))) return false;
                for (size_t k = 0; k < n; ++k) it.Text.push_back(wide ? static_cast<char16_t>(r.U16()) : r.U8());
                break;
            }
            // Types 4 and 16 hold one byte and 7 unused bytes. A type-4 value is reduced to 1 when
            // the byte is exactly 1 and to 0 otherwise. An unknown item type fails the whole read.
            case 4:
            case 16:
                if (!r.Has(8)) return false;
                it.Number = it.Type == 4 ? (r.U8() == 1 ? 1 : 0) : r.U8();
                r.Pos += 7;
                break;
            default: return false;
            }
            a.Items.push_back(std::move(it));
        }
        arrays.push_back(std::move(a));
    }
    pos = r.Pos;
    return true;
}

} // namespace

// size is the length of the token stream; the array and range trailers may follow up to avail. Any
// biff value below 0x600 selects the BIFF5 layouts. consumed receives the bytes used through the
// end of the trailer. On failure, arrays is emptied and null is returned.
TXLSSyntaxTree TXLSFormula::Decode(const uint8_t* data, size_t avail, size_t size, int biff, TXLSFormulatArrays& arrays,
                                   size_t* consumed) {
    arrays.clear();
    if (!data || size == 0 || size > avail) return nullptr;
    Decoder d{FExtern, *FFuncs, data, biff < 0x600, FCodePage, {}, 0};
    Node tree = d.Expr(0, size, 0);
    if (!tree) return nullptr;
    size_t pos = size;
    if (!ReadArrays(data, avail, pos, d.Trailer, arrays, d.Biff5, FCodePage)) {
        arrays.clear();
        return nullptr;
    }
    if (consumed) *consumed = pos;
    return tree;
}

// ---- copies ----------------------------------------------------------------------------------

namespace {

// Ranges already invalid, and offset ranges (whose negative values are allowed), are left alone.
// Any corner off the grid, or corners in reverse order, add rkInvalid once.
void MarkInvalidOutside(TXLSRangeItem& r) {
    if (r.Invalid() || r.Offsets) return;
    if (r.FirstRow < 0 || r.LastRow > MaxRow || r.FirstCol < 0 || r.LastCol > MaxColumn || r.FirstRow > r.LastRow ||
        r.FirstCol > r.LastCol || r.LastRow < 0 || r.FirstCol > MaxColumn || r.FirstRow > MaxRow || r.LastCol < 0)
        r.Kind += rkInvalid;
}

// Each coordinate is swapped together with its absolute flag, so every corner keeps its own "$".
void OrderCorners(TXLSRangeItem& r) {
    if (r.Offsets) return;
    if (r.FirstRow > r.LastRow) {
        std::swap(r.FirstRow, r.LastRow);
        std::swap(r.FirstRowAbs, r.LastRowAbs);
    }
    if (r.FirstCol > r.LastCol) {
        std::swap(r.FirstCol, r.LastCol);
        std::swap(r.FirstColAbs, r.LastColAbs);
    }
}

template <class F>
void ForEachRange(TXLSSyntaxItem& n, F f) {
    if (n.Kind == nkReference && n.Range) f(*n.Range);
    for (auto& c : n.Children) ForEachRange(*c, f);
}

} // namespace

// Relative coordinates move and absolute ones stay. For example, B2:C3 moved by one column and two
// rows becomes C4:D5. A relative A1 moved up one row goes to row -1 and becomes invalid. Zero
// offsets return a plain clone.
TXLSSyntaxTree CopyTreeOffset(const TXLSSyntaxItem& tree, int32_t rowOffset, int32_t columnOffset) {
    TXLSSyntaxTree t = tree.Clone();
    if (rowOffset == 0 && columnOffset == 0) return t;
    ForEachRange(*t, [&](TXLSRangeItem& r) {
        if (r.Offsets || r.Invalid()) return;
        auto move = [](int32_t& v, bool abs, int32_t by) {
            // Clamping to -1 .. 2^30 keeps the sum within int32. A result of -1 is then marked
            // invalid by MarkInvalidOutside.
            if (!abs) v = static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + by, -1, int64_t{1} << 30));
        };
        move(r.FirstRow, r.FirstRowAbs, rowOffset);
        move(r.FirstCol, r.FirstColAbs, columnOffset);
        if (r.IsArea()) {
            move(r.LastRow, r.LastRowAbs, rowOffset);
            move(r.LastCol, r.LastColAbs, columnOffset);
        } else {
            r.LastRow = r.FirstRow;
            r.LastCol = r.FirstCol;
        }
        OrderCorners(r);
        MarkInvalidOutside(r);
    });
    return t;
}

// Adjusts references for rows or columns inserted (positive shift) or deleted (negative shift) at
// firstRow or firstColumn. Rows move only for references whose columns lie within
// firstColumn..lastColumn. Columns move only if the rows, already moved, lie within
// firstRow..lastRow. Areas covering whole columns are never moved by rows, and areas covering
// whole rows never by columns.
TXLSSyntaxTree CopyTreeAdjusted(const TXLSSyntaxItem& tree, int32_t firstRow, int32_t firstColumn, int32_t columnShift,
                                int32_t rowShift, int32_t lastColumn, int32_t lastRow) {
    TXLSSyntaxTree t = tree.Clone();
    ForEachRange(*t, [&](TXLSRangeItem& r) {
        // 3-D references name their sheets: whether the shifted block is on them is the caller's
        // business, so they stay.
        if (r.Offsets || r.Invalid() || r.Is3d()) return;
        const bool area = r.IsArea();
        int64_t r1 = r.FirstRow, r2 = area ? r.LastRow : r.FirstRow, c1 = r.FirstCol,
                c2 = area ? r.LastCol : r.FirstCol;
        // first / last coordinate of an axis moved by a shift of the block starting at `from`; a
        // negative shift deletes [from, from - shift - 1].
        auto first = [](int64_t v, int64_t from, int64_t shift) {
            // With rows 5..7 deleted (from 5, shift -3), a first row of 6 becomes max(3, 5) = 5,
            // and a first row of 3 stays. With 2 rows inserted at 5, row 5 becomes 7.
            if (v < from) return v;
            return shift < 0 ? std::max(v + shift, from) : v + shift;
        };
        auto last = [](int64_t v, int64_t from, int64_t shift) {
            if (v < from) return v;
            // With rows 5..7 deleted, a last row of 9 becomes 6, and a last row inside the deleted
            // block becomes 4. So a reference to 5..7 ends as 5..4, which is caught as gone.
            if (shift < 0 && v <= from - shift - 1) return from - 1;
            return v + shift;
        };
        if (rowShift != 0 && !(r.FirstRow == 0 && r.LastRow == MaxRow && area) && c1 >= firstColumn &&
            c2 <= lastColumn) {
            r1 = first(r1, firstRow, rowShift);
            r2 = last(r2, firstRow, rowShift);
            // An insertion that pushes the last row past the grid cuts it to MaxRow. A first row
            // pushed past the grid is caught by MarkInvalidOutside.
            if (rowShift > 0) r2 = std::min<int64_t>(r2, MaxRow);
        }
        if (columnShift != 0 && !(r.FirstCol == 0 && r.LastCol == MaxColumn && area) && r1 >= firstRow &&
            r2 <= lastRow) {
            c1 = first(c1, firstColumn, columnShift);
            c2 = last(c2, firstColumn, columnShift);
            if (columnShift > 0) c2 = std::min<int64_t>(c2, MaxColumn);
        }
        const bool gone = r1 > r2 || c1 > c2;
        // Values are clamped to one past each side of the grid, so the cast to int32 is exact and
        // a coordinate off the grid is still detected as such.
        r.FirstRow = static_cast<int32_t>(std::clamp<int64_t>(r1, -1, MaxRow + 1));
        r.LastRow = static_cast<int32_t>(std::clamp<int64_t>(r2, -1, MaxRow + 1));
        r.FirstCol = static_cast<int32_t>(std::clamp<int64_t>(c1, -1, MaxColumn + 1));
        r.LastCol = static_cast<int32_t>(std::clamp<int64_t>(c2, -1, MaxColumn + 1));
        if (gone) {
            r.Kind += rkInvalid; // every row (column) it covered was deleted
            return;
        }
        // An area that shrank to one cell, with matching "$" flags, becomes a plain cell
        // reference.
        if (area && r.FirstRow == r.LastRow && r.FirstCol == r.LastCol && r.FirstRowAbs == r.LastRowAbs &&
            r.FirstColAbs == r.LastColAbs)
            r.Kind = r.Kind == rkArea ? rkCell : rkCell3d;
        MarkInvalidOutside(r);
    });
    return t;
}

} // namespace qm::xls
