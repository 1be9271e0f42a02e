// Cell reference texts ("$A$1") and column letters.
#include "spreadsheet/formula/XLSFormula.h"

#include "spreadsheet/formula/XLSFormulaInternal.h"
#include "spreadsheet/model/XLSLimits.h"

namespace qm::xls {

using namespace formula_detail;

// Builds the letters from the right in bijective base 26, subtracting one after each division so
// that there is no zero digit. For example, 27 gives 'B' (27 % 26 = 1), then c = 27 / 26 - 1 = 0
// gives 'A', then c = -1 ends the loop: "AB".
std::u16string ColumnLetters(int32_t column) {
    std::u16string s;
    int64_t c = column;
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'A' + c % 26));
        c = c / 26 - 1;
    } while (c >= 0);
    return s;
}

// A single leading "$" belongs to whichever half comes first. Text that starts with a digit is
// read as a row alone, otherwise as letters followed by an optional "$" and row. For example,
// "$B3" gives ColAbs, Col 1, Row 2 and Form 1.
bool ParseCellText(std::u16string_view text, XLSCellText& out) {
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
            // The running value is checked after every digit, so a long digit run fails as soon as
            // it passes the grid instead of overflowing.
            if (row > RowCount) return false;
        }
        // Rows in the text are 1-based, so "0" is rejected; they are stored 0-based.
        if (row < 1) return false;
        out.Row = static_cast<int32_t>(row - 1);
        out.RowAbs = firstAbs;
        out.Form = 2;
        return true;
    }
    out.ColAbs = firstAbs;
    int64_t col = 0;
    size_t letters = 0;
    // The col <= ColumnCount guard stops a long letter run early, and the check below then rejects
    // it.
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
    if (i == text.size()) {
        // A column followed by a "$" and no row ("A$") is not a valid column form.
        if (rowAbs) return false;
        out.Form = 3;
        return true;
    }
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

} // namespace qm::xls
