/*
 * Moves the references in formula text when rows or columns of a sheet are inserted or deleted,
 * without compiling the formula. ShiftRefText scans the text once. It copies strings, quoted names
 * and bracketed parts whole, and remembers whether the last sheet prefix names the home sheet.
 * Each other word is parsed by ParseEnd, paired with a following ':' end of the same kind, moved
 * by MovedRef through MovedFirstLine and MovedLastLine, and written back by EndText. Whatever
 * fails to parse or names another sheet is copied as written.
 */
#include "spreadsheet/model/XLSRefTextShift.h"

#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStrings.h"

#include <algorithm>
#include <cstdint>
#include <optional>

using qm::xls::MaxColumn;
using qm::xls::MaxRow;

namespace {

// Bytes at or above 0x80 are parts of non-ASCII UTF-8 characters, so a sheet name in another
// script stays one word. '.' keeps a number such as 1.5 one word, which ParseEnd then refuses.
bool WordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$' || c == '\\' || u >= 0x80;
}

// One end of a reference as written: a column, a row, or both, each maybe absolute.
struct RefEnd {
    int64_t Row = -1, Column = -1; // -1: not written
    bool RowAbs = false, ColumnAbs = false;
};

// Letters count in base 26 with 'A' or 'a' as 1, so "AB12" gives column 1*26+2-1 = 27 and row 11,
// both zero-based. More than three letters, a second row "$", trailing text, row 0 or a value past
// MaxColumn or MaxRow gives nullopt.
std::optional<RefEnd> ParseEnd(std::string_view w) {
    RefEnd e;
    size_t p = 0;
    if (p < w.size() && w[p] == '$') e.ColumnAbs = true, ++p;
    const size_t letters = p;
    int64_t col = 0;
    while (p < w.size() && ((w[p] >= 'A' && w[p] <= 'Z') || (w[p] >= 'a' && w[p] <= 'z'))) {
        if (p - letters < 3) col = col * 26 + (w[p] & 0x1F);
        ++p;
    }
    if (p - letters > 3) return std::nullopt;
    if (p > letters) e.Column = col - 1;
    else if (e.ColumnAbs) e.RowAbs = true, e.ColumnAbs = false; // "$5": the "$" was the row's
    if (p < w.size() && w[p] == '$') {
        if (e.RowAbs || e.Column < 0) return std::nullopt;
        e.RowAbs = true, ++p;
    }
    const size_t digits = p;
    // Digits stop adding once the row passes MaxRow + 1, so a long digit run cannot overflow; it
    // fails the end check or the range check instead.
    int64_t row = 0;
    while (p < w.size() && w[p] >= '0' && w[p] <= '9' && row <= MaxRow + 1) row = row * 10 + (w[p++] - '0');
    if (p != w.size() || (p == digits && e.Column < 0)) return std::nullopt;
    if (p > digits) e.Row = row - 1;
    if (e.Column > MaxColumn || e.Row > MaxRow || (p > digits && e.Row < 0)) return std::nullopt;
    return e;
}

std::string EndText(const RefEnd& e) {
    std::string t;
    if (e.Column >= 0) t = (e.ColumnAbs ? "$" : "") + ColumnToLetters(static_cast<int32_t>(e.Column + 1));
    if (e.Row >= 0) t += (e.RowAbs ? "$" : "") + std::to_string(e.Row + 1);
    return t;
}

// The reference a..b moved; empty when all its cells were deleted.
std::string MovedRef(RefEnd a, RefEnd b, bool area, const XLSFormulaShift& s) {
    // Whole rows ("3:5") span every column and whole columns span every row. Reversed ends are put
    // in order together with their "$" flags.
    const bool rows = a.Column < 0, columns = a.Row < 0; // "3:5", "A:C"
    int64_t r1 = columns ? 0 : a.Row, r2 = columns ? MaxRow : b.Row;
    int64_t c1 = rows ? 0 : a.Column, c2 = rows ? MaxColumn : b.Column;
    if (r1 > r2) std::swap(r1, r2), std::swap(a.RowAbs, b.RowAbs);
    if (c1 > c2) std::swap(c1, c2), std::swap(a.ColumnAbs, b.ColumnAbs);
    // A whole column does not move with rows, nor a whole row with columns.
    if (s.RowShift != 0 && !(r1 == 0 && r2 == MaxRow && area) && c1 >= s.FirstColumn && c2 <= s.LastColumn) {
        // Deleting rows 3 and 4 (from 3, shift -2) turns rows 2..5 into 2..3. It turns rows 3..4
        // into first 3 past last 2, which counts as deleted.
        r1 = MovedFirstLine(r1, s.FirstRow, s.RowShift);
        r2 = std::min<int64_t>(MovedLastLine(r2, s.FirstRow, s.RowShift), MaxRow);
    }
    if (s.ColumnShift != 0 && !(c1 == 0 && c2 == MaxColumn && area) && r1 >= s.FirstRow && r2 <= s.LastRow) {
        c1 = MovedFirstLine(c1, s.FirstColumn, s.ColumnShift);
        c2 = std::min<int64_t>(MovedLastLine(c2, s.FirstColumn, s.ColumnShift), MaxColumn);
    }
    // An insert can push the first line past the sheet's edge; only the last line is cut to the
    // edge.
    if (r1 > r2 || c1 > c2 || r1 > MaxRow || c1 > MaxColumn) return {};
    a.Row = columns ? -1 : r1, b.Row = columns ? -1 : r2;
    a.Column = rows ? -1 : c1, b.Column = rows ? -1 : c2;
    return area ? EndText(a) + ":" + EndText(b) : EndText(a);
}

} // namespace

// As compiled formulas move their references.
int64_t MovedFirstLine(int64_t v, int64_t from, int64_t shift) {
    if (v < from) return v;
    // A first line inside the deleted span lands on from, the first line left after the span.
    return shift < 0 ? std::max(v + shift, from) : v + shift;
}
int64_t MovedLastLine(int64_t v, int64_t from, int64_t shift) {
    if (v < from) return v;
    if (shift < 0 && v <= from - shift - 1) return from - 1;
    return v + shift;
}

std::string ShiftRefText(std::string_view t, const XLSRefTextShift& s) {
    std::string out;
    out.reserve(t.size());
    const std::u16string home = qm::FoldCase(s.Sheet);
    int onSheet = -1;       // the sheet name just written: -1 none, 1 ours, 0 another
    bool afterBook = false; // a "[book]" just written: its sheet is another workbook's
    size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '"' || c == '\'' || c == '[') {
            // A string, a quoted sheet name or a bracket is copied whole.
            const char close = c == '[' ? ']' : c;
            size_t j = i + 1;
            for (int depth = 1; j < t.size(); ++j) {
                if (c == '[' && t[j] == '[') ++depth;
                if (t[j] != close) continue;
                // A doubled quote is an escaped quote, not the end. Brackets nest instead, and an
                // unclosed part runs to the end of the text.
                if (c != '[' && j + 1 < t.size() && t[j + 1] == close) {
                    ++j;
                    continue;
                }
                if (c != '[' || --depth == 0) break;
            }
            j = std::min(j + 1, t.size());
            out.append(t.substr(i, j - i));
            if (c == '\'' && j < t.size() && t[j] == '!') {
                std::string name(t.substr(i + 1, j - i - 2));
                for (size_t q = name.find("''"); q != std::string::npos; q = name.find("''", q + 1)) name.erase(q, 1);
                // A quoted name holding ']' carries a workbook, so it never counts as the home
                // sheet. Names compare case-folded.
                onSheet = qm::FoldCase(name) == home && name.find(']') == std::string::npos ? 1 : 0;
                out += '!';
                ++j;
            } else {
                onSheet = -1;
            }
            afterBook = c == '[';
            i = j;
            continue;
        }
        if (!WordChar(c)) {
            out += c;
            onSheet = -1;
            afterBook = false;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < t.size() && WordChar(t[j])) ++j;
        const std::string_view w = t.substr(i, j - i);
        if (j < t.size() && t[j] == '!') {
            // After a "[book]" the sheet belongs to another workbook even when its name matches.
            onSheet = !afterBook && qm::FoldCase(w) == home ? 1 : 0;
            afterBook = false;
            out.append(w);
            out += '!';
            i = j + 1;
            continue;
        }
        afterBook = false;
        const bool applies = onSheet < 0 ? s.HomeIsSheet : onSheet == 1;
        onSheet = -1;
        // A word before '(' is a function. "A1:B2" takes its second end only when both ends are of
        // one kind, so in "A1:B" the cell moves alone and "B" is later copied as a lone word.
        std::optional<RefEnd> a = j < t.size() && t[j] == '(' ? std::nullopt : ParseEnd(w), b;
        size_t end = j;
        if (a && j + 1 < t.size() && t[j] == ':') {
            size_t k = j + 1;
            while (k < t.size() && WordChar(t[k])) ++k;
            b = ParseEnd(t.substr(j + 1, k - j - 1));
            // Both ends of one kind: two cells, two columns or two rows.
            if (b && (a->Row < 0) == (b->Row < 0) && (a->Column < 0) == (b->Column < 0)) end = k;
            else b.reset();
        }
        // A lone column or row is a name, not a reference.
        if (a && !b && (a->Row < 0 || a->Column < 0)) a.reset();
        if (!a || !applies) {
            out.append(t.substr(i, end - i));
        } else {
            const std::string moved = MovedRef(*a, b ? *b : *a, b.has_value(), s.Shift);
            out += moved.empty() ? "#REF!" : moved;
        }
        i = end;
    }
    return out;
}
