// Our evaluator against the values LibreOffice computes for the same formulas over the same
// workbook (tests/spreadsheet/data/formula_values.tsv, made by scripts/xls_formula_values.py),
// and our number-format rendering against LibreOffice's formatted text
// (tests/spreadsheet/data/format_values.tsv, scripts/xls_format_values.py). A row that carries
// our own result documents a deliberate difference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/text/XLSShownText.h"
#include "spreadsheet/formula/XLSFormater.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/EvalFixture.h"

using namespace qm::xls;
using namespace qm::xls::test;

namespace {

// Reads a tab-separated data file into rows, skipping blank lines and lines that start with '#'.
// Each field is unescaped: backslash-t, -n and -r become tab, newline and carriage return, and any
// other escaped character stands for itself, so a doubled backslash yields one. A backslash at the
// very end of a field is kept as it is. A file that cannot be opened gives no rows, which each
// caller's row-count assertion reports.
std::vector<std::vector<std::string>> ReadTable(const char* name) {
    std::ifstream in(qmtest::DataFile(name));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) {
            std::string u;
            for (size_t i = 0; i < x.size(); ++i) {
                if (x[i] == '\\' && i + 1 < x.size()) {
                    const char c = x[++i];
                    u += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
                } else {
                    u += x[i];
                }
            }
            f.push_back(u);
        }
        // Splitting with std::getline drops an empty final field, so "a\tb\t" yields only two
        // fields and the third is added here. The line cannot be empty at this point because empty
        // lines were skipped above.
        if (line.back() == '\t') f.emplace_back(); // an empty last field
        // Padding to five fields lets callers index r[0] to r[4] without bounds checks, with
        // missing fields read as empty strings.
        if (f.size() < 5) f.resize(5);
        rows.push_back(f);
    }
    return rows;
}

std::u16string U16(const std::string& s) { return qm::Utf8ToUtf16(s); }

// Builds a cell value from a table kind and text. "n" goes through std::stod, which throws on text
// that is not a number. "b" is true only for the exact text "TRUE". "s" becomes UTF-16 text. Any
// other kind, an empty one included, gives a default-constructed value.
XLSCalcValue FromTable(const std::string& kind, const std::string& value) {
    if (kind == "n") return std::stod(value);
    if (kind == "b") return value == "TRUE";
    if (kind == "s") return U16(value);
    return {};
}

// Our result as the table writes it.
void Ours(int code, const XLSCalcValue& v, std::string& kind, std::string& value) {
    // Code 1 means a computed value. Any other code is written as kind "e" with the error's text,
    // or as "code N" when CalcErrorText has none.
    if (code != 1) {
        const std::u16string e = CalcErrorText(code);
        kind = "e";
        value = e.empty() ? "code " + std::to_string(code) : U8(e);
        return;
    }
    // std::to_string writes six decimals (0.5 becomes "0.500000"), so numbers must never be
    // compared as text; Same compares them as doubles instead. A result holding none of these
    // alternatives is written as the number 0.
    if (const double* d = std::get_if<double>(&v)) kind = "n", value = std::to_string(*d);
    else if (const int64_t* i = std::get_if<int64_t>(&v)) kind = "n", value = std::to_string(*i);
    else if (const bool* b = std::get_if<bool>(&v)) kind = "b", value = *b ? "TRUE" : "FALSE";
    else if (const std::u16string* s = std::get_if<std::u16string>(&v)) kind = "s", value = U8(*s);
    else kind = "n", value = "0";
}

// The kinds must agree first. Errors, booleans and strings then compare as exact text, while
// numbers compare the table's text, parsed, against our actual double or integer rather than its
// rounded text.
bool Same(const std::string& k1, const std::string& v1, int code, const XLSCalcValue& v) {
    std::string k2, v2;
    Ours(code, v, k2, v2);
    if (k1 != k2) return false;
    if (k1 != "n") return v1 == v2;
    const double a = std::stod(v1);
    // Only number kinds reach this point. A result that holds neither a double nor an integer
    // counts as 0 here.
    const double b = std::holds_alternative<double>(v)    ? std::get<double>(v)
                     : std::holds_alternative<int64_t>(v) ? static_cast<double>(std::get<int64_t>(v))
                                                          : 0;
    // A whole result stays whole (INT(1E+15+0.5) is no half, however close in relative terms).
    if (a == std::floor(a) && std::fabs(a - b) >= 0.25) return false;
    // The tolerance is absolute near zero and relative elsewhere. For a = 1000 the bound is
    // max(1e-15, 1e-9) = 1e-9, so 1000.0000000005 passes; for a = 0 the bound is 1e-15.
    return std::fabs(a - b) <= std::max(1e-15, 1e-12 * std::max(std::fabs(a), std::fabs(b)));
}

} // namespace

// Every "data" row is loaded before any formula is evaluated, so a formula may refer to cells that
// appear later in the file. An "f" row then gives the formula text in r[2] and the row to evaluate
// it at in r[1].
TEST(FormulaValues, AsLibreOfficeComputesThem) {
    const auto rows = ReadTable("formula_values.tsv");
    // A missing file reads as zero rows, so a low count reports the absent or truncated file
    // instead of passing vacuously.
    ASSERT_GT(rows.size(), 300u) << "tests/spreadsheet/data/formula_values.tsv missing";
    EvalBook b;
    for (const auto& r : rows) {
        if (r[0] != "data") continue;
        const int sheet = std::stoi(r[1]);
        if (r[3] == "f") ASSERT_TRUE(b.PutFormula(r[2], U16(r[4]), sheet)) << r[4];
        else b.Put(r[2], FromTable(r[3], r[4]), sheet);
    }
    int formulas = 0, deliberate = 0;
    std::string failures;
    for (const auto& r : rows) {
        if (r[0] != "f") continue;
        ++formulas;
        const int32_t row = std::stoi(r[1]);
        XLSCalcValue v;
        // A return code of -999 marks a formula that did not compile; it is reported as "no
        // compile" rather than as a wrong value.
        const int code = b.Calculate(U16(r[2]), v, row, 9);
        // A row with eight or more fields carries our own expected kind and value in r[5] and
        // r[6], and these replace LibreOffice's r[3] and r[4].
        const bool ours = r.size() >= 8;
        deliberate += ours;
        const std::string& kind = ours ? r[5] : r[3];
        const std::string& value = ours ? r[6] : r[4];
        std::string k, got;
        Ours(code, v, k, got);
        // Failures are collected into one message, so a single run lists every mismatch. Entries
        // checked against LibreOffice's own value are marked as such.
        if (code == -999 || !Same(kind, value, code, v))
            failures += r[2] + "\twant " + kind + " " + value + "\tgot " +
                        (code == -999 ? "no compile" : k + " " + got) + (ours ? "" : "\t(LibreOffice)") + "\n";
    }
    EXPECT_TRUE(failures.empty()) << failures;
    std::printf("%d formulas, %d deliberate differences\n", formulas, deliberate);
}

// Each format is checked twice against the same expected text: once through the formatter and once
// through CellShownText, which the exports use. A row with six or more fields expects our text in
// r[4] instead of LibreOffice's r[3].
TEST(FormatValues, AsLibreOfficeShowsThem) {
    const auto rows = ReadTable("format_values.tsv");
    ASSERT_GE(rows.size(), 60u) << "tests/spreadsheet/data/format_values.tsv missing";
    TXLSFormater f(0);
    std::string failures;
    for (const auto& r : rows) {
        // value kind, value, format, LibreOffice text[, our text, reason]
        const XLSCalcValue v = FromTable(r[0], r[1]);
        const std::string want = r.size() >= 6 ? r[4] : r[3];
        const std::string got = U8(f.FormatValue(v, U16(r[2])));
        if (got != want) failures += r[1] + "\t" + r[2] + "\twant [" + want + "]\tgot [" + got + "]\n";
        // The HTML and RTF exports show the same text.
        const XLSVariant cell = r[0] == "s" ? XLSVariant(r[1]) : XLSVariant(std::stod(r[1]));
        const std::string page = CellShownText(cell, r[2]).Text;
        if (page != want) failures += r[1] + "\t" + r[2] + "\twant [" + want + "]\tpage [" + page + "]\n";
    }
    EXPECT_TRUE(failures.empty()) << failures;
}
