// Formula text to tokens.
#include "spreadsheet/formula/XLSFormula.h"

#include "spreadsheet/formula/XLSFormulaInternal.h"

namespace qm::xls {

using namespace formula_detail;

namespace {

// Compares the text at i with each literal, upper-casing ASCII letters, and returns the first
// match's code with its length. It returns −1 when none matches. For example, "#n/a" gives 0x2A
// and length 4.
int ErrorLiteralAt(std::u16string_view text, size_t i, size_t& length) {
    static const struct {
        const char16_t* Text;
        int Code;
    } literals[] = {{u"#NULL!", 0x00}, {u"#DIV/0!", 0x07}, {u"#VALUE!", 0x0F}, {u"#REF!", 0x17},
                    {u"#NAME?", 0x1D}, {u"#NUM!", 0x24},   {u"#N/A", 0x2A}};
    for (const auto& l : literals) {
        const std::u16string_view t = l.Text;
        if (text.size() - i < t.size()) continue;
        bool same = true;
        for (size_t k = 0; k < t.size() && same; ++k) {
            char16_t c = text[i + k];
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

// The lexer's state machine; each step reads the character at Pos (0 at the end of the text)
// and moves Pos past what it consumed.
struct Scanner {
    std::u16string_view Text;
    std::vector<TXLSToken>& Out;
    char16_t List, Decimal;
    std::u16string Cur;
    int State = 0;
    size_t Pos = 0;
    int Braces = 0;     // inside an array constant
    bool Blank = false; // blanks since the last token
    bool Failed = false;

    void Fail() { Failed = true; }
    // Each token records whether blanks came before it, and the flag is then cleared for the next
    // one.
    void Push(int kind, std::u16string text = {}) {
        Out.push_back({kind, std::move(text), Blank});
        Blank = false;
    }
    void Emit(int kind) {
        Push(kind, Cur);
        Cur.clear();
        State = 0;
    }
    // Characters that end a word or reference besides the operators: the braces and separators
    // of array constants, and the union operator.
    bool Delimits(char16_t c) const {
        return c == u'{' || c == u'}' || c == u'~' || (Braces > 0 && (c == u',' || c == u';'));
    }
    void Keep(char16_t c, int state) {
        Cur.push_back(c);
        State = state;
    }
    bool NextIs(char16_t c) const { return Pos + 1 < Text.size() && Text[Pos + 1] == c; }
    int Single(char16_t c) const {
        // Inside braces, a comma or semicolon is a column or row separator. This is checked before
        // List, so the list separator loses its meaning there. Any character that is not a
        // single-character operator gives 0.
        if (Braces > 0 && (c == u',' || c == u';')) return c == u',' ? tkArrayColumn : tkArrayRow;
        if (c == List) return tkList;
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
        case u'~': return tkUnion;
        default: return 0;
        }
    }

    // "<", ">" and their pairs.
    void Comparison(char16_t c) {
        // A pair consumes its second character here, and Start's final ++Pos consumes the first;
        // "<>" gives tkNE.
        if (c == u'>') {
            if (NextIs(u'=')) {
                Push(tkGE);
                ++Pos;
            } else {
                Push(tkGT);
            }
        } else if (NextIs(u'=')) {
            Push(tkLE);
            ++Pos;
        } else if (NextIs(u'>')) {
            Push(tkNE);
            ++Pos;
        } else {
            Push(tkLT);
        }
    }

    // Between tokens.
    void Start(char16_t c) {
        if (IsLetter(c)) {
            Keep(c, 1);
        } else if (IsDigit(c) || c == Decimal) {
            Keep(c, 3);
        } else if (IsBlank(c)) {
            Blank = true;
        } else if (c == u'{' || c == u'}') {
            // Array constants do not nest.
            if ((c == u'{') == (Braces > 0)) return Fail();
            Braces = c == u'{' ? 1 : 0;
            Push(c == u'{' ? tkArrayOpen : tkArrayClose);
        } else if (c == u'"') {
            State = 2;
        } else if (c == u'\'') {
            Keep(c, 6);
        } else if (int k = Single(c)) {
            Push(k);
        } else if (c == u'$') {
            Keep(c, 4);
        } else if (c == u'>' || c == u'<') {
            Comparison(c);
        } else if (size_t length = 0; c == u'#' && ErrorLiteralAt(Text, Pos, length) >= 0) {
            // The token text is one character holding the error code. Pos skips the rest of the
            // literal, and the final ++Pos covers its first character.
            Push(tkErrorLiteral, std::u16string(1, static_cast<char16_t>(ErrorLiteralAt(Text, Pos, length))));
            Pos += length - 1;
        } else {
            // Any other character starts a word.
            Keep(c, 1);
        }
        ++Pos;
    }

    // A character that ends the word is not consumed, so state 0 reads it again as a token of its
    // own. "$" and ":" turn the word into a reference ("A$1", "A1:B2"), and "!" makes it a
    // sheet-qualified word ("Sheet1!A1").
    void Word(char16_t c, bool end) {
        if (end) return Emit(tkWord);
        if (IsLetter(c) || IsDigit(c) || c == u'_' || c == u'.') {
            // "." belongs to the word: ERROR.TYPE and names with a dot.
            Cur.push_back(c);
        } else if (c == u'$' || c == u':') {
            Keep(c, 4);
        } else if (c == u'!') {
            Keep(c, 5);
        } else if (c == u'\'') {
            Keep(c, 6);
        } else if (IsBlank(c) || c == u'"' || Single(c) || c == u'>' || c == u'<' || c == Decimal || Delimits(c)) {
            return Emit(tkWord);
        } else {
            Cur.push_back(c);
        }
        ++Pos;
    }

    // Inside a string constant (the caller stops at the end of the text).
    void String(char16_t c) {
        // A doubled quote adds one quote to the text. The opening quote never enters Cur, and the
        // closing one ends the token.
        if (c == u'"') {
            if (NextIs(u'"')) {
                Cur.push_back(c);
                Pos += 2;
                return;
            }
            Emit(tkString);
        } else {
            Cur.push_back(c);
        }
        ++Pos;
    }

    void Number(char16_t c, bool end) {
        if (end) return Emit(tkNumber);
        // "E" moves to the exponent states, and ":" makes a row range such as "1:3" a reference.
        // Any other character ends the number without being consumed.
        if (IsDigit(c) || c == Decimal) {
            Cur.push_back(c);
        } else if (c == u'e' || c == u'E') {
            Keep(c, 7);
        } else if (c == u':') {
            Keep(c, 4);
        } else {
            return Emit(tkNumber);
        }
        ++Pos;
    }

    // A reference (state 4) or a sheet-qualified word (state 5).
    void Reference(char16_t c, bool end) {
        // Characters from 0x80 upward stay in the token, so sheet and name text beyond ASCII is
        // kept. A quote starts a quoted sheet name inside it.
        const int kind = State == 4 ? tkRefWord : tkSheetWord;
        if (end) return Emit(kind);
        if (IsLetter(c) || IsDigit(c) || c == u'_' || c == u'$' || c == u':' || c == u'.' || c >= 0x80) {
            Cur.push_back(c);
        } else if (c == u'!') {
            Keep(c, 5);
        } else if (c == u'\'') {
            Keep(c, 6);
        } else {
            return Emit(kind);
        }
        ++Pos;
    }

    // Inside a quoted sheet name (the caller stops at the end of the text).
    void Quoted(char16_t c) {
        // The quotes stay in Cur, and a doubled quote is kept as two characters. The closing quote
        // moves to state 5 so that "!A1" can follow.
        Cur.push_back(c);
        if (c == u'\'') {
            if (NextIs(u'\'')) {
                Cur.push_back(c);
                Pos += 2;
                return;
            }
            State = 5;
        }
        ++Pos;
    }

    // After "E": false when the exponent has no digits or sign at the end of the text.
    bool Exponent(char16_t c, bool end) {
        // A digit or sign after "E" continues the exponent, while reaching the end right after "E"
        // fails, as "1E" does.
        if (!end && (IsDigit(c) || c == u'+' || c == u'-')) {
            Keep(c, 8);
            ++Pos;
            return true;
        }
        if (end) return false;
        Emit(tkNumber);
        return true;
    }

    void ExponentDigits(char16_t c, bool end) {
        if (!end && IsDigit(c)) {
            Cur.push_back(c);
            ++Pos;
            return;
        }
        Emit(tkNumber);
    }
};

} // namespace

// The loop runs until Pos equals n, so every state gets one final step with c = 0 to emit its
// pending token. State 0 then succeeds only with every brace closed, and an unclosed string or
// quoted name fails. Failed is checked before each step, and once more at the end for a Fail in
// the last step.
bool TXLSLexer::Tokenize(std::u16string_view text, std::vector<TXLSToken>& out) const {
    out.clear();
    Scanner s{text, out, FList, FDecimal, {}, 0, 0};
    const size_t n = text.size();
    while (s.Pos <= n) {
        const bool end = s.Pos == n;
        const char16_t c = end ? 0 : text[s.Pos];
        if (s.Failed) return false;
        switch (s.State) {
        case 0:
            if (end) return s.Braces == 0;
            s.Start(c);
            break;
        case 1: s.Word(c, end); break;
        case 2:
            if (end) return false;
            s.String(c);
            break;
        case 3: s.Number(c, end); break;
        case 4:
        case 5: s.Reference(c, end); break;
        case 6:
            if (end) return false;
            s.Quoted(c);
            break;
        case 7:
            if (!s.Exponent(c, end)) return false;
            break;
        case 8: s.ExponentDigits(c, end); break;
        }
    }
    return s.State == 0 && s.Braces == 0 && !s.Failed;
}

} // namespace qm::xls
