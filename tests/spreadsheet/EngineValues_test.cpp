// Our values and shown texts against two independent spreadsheet programs, LibreOffice and
// Gnumeric (tests/spreadsheet/data/engine_values.tsv, made by scripts/xls_engine_values.py): where
// both agree we give their result, where they differ one of theirs. The formulas stand in a
// workbook as the user's own (the 1904 ones in a workbook of that date system); the constants
// are also copied into another workbook and computed there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/text/XLSShownText.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/formula/XLSEvaluator.h"
#include "spreadsheet/formula/XLSFormater.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"

using namespace qm::xls;

namespace {

std::string EvUnescape(const std::string& x) {
    std::string u;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] == '\\' && i + 1 < x.size()) {
            const char c = x[++i];
            u += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            u += x[i];
        }
    }
    return u;
}

std::vector<std::vector<std::string>> EvTable() {
    const auto table = qmtest::DataFile("engine_values.tsv");
    std::ifstream in(table);
    if (!in) ADD_FAILURE() << "cannot read " << table;
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) f.push_back(EvUnescape(x));
        if (line.back() == '\t') f.emplace_back();
        f.resize(std::max<size_t>(f.size(), 7));
        rows.push_back(f);
    }
    return rows;
}

// A cell value as the table writes it: kind and text.
std::pair<std::string, std::string> EvKindValue(const XLSVariant& v) {
    if (const double* d = std::get_if<double>(&v)) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        return {"n", buf};
    }
    if (const bool* b = std::get_if<bool>(&v)) return {"b", *b ? "TRUE" : "FALSE"};
    if (const std::string* s = std::get_if<std::string>(&v)) return {"s", *s};
    if (const XLSError* e = std::get_if<XLSError>(&v)) return {"e", qm::Utf16ToUtf8(CalcErrorText(e->Code))};
    return {"s", ""};
}

bool EvSame(const std::string& kind, const std::string& value, const std::pair<std::string, std::string>& ours) {
    if (kind != ours.first) return false;
    if (kind != "n") return value == ours.second;
    const double a = std::stod(value), b = std::stod(ours.second);
    return std::fabs(a - b) <= std::max(1e-15, 1e-15 * std::max(std::fabs(a), std::fabs(b)));
}

// The table's verdict on our result: empty when it holds.
std::string EvJudge(const std::vector<std::string>& r, size_t at, const std::pair<std::string, std::string>& ours) {
    const bool agree = EvSame(r[at], r[at + 1], {r[at + 2], r[at + 3]});
    if (EvSame(r[at], r[at + 1], ours) || (!agree && EvSame(r[at + 2], r[at + 3], ours))) return {};
    return r[2] + "\tLibreOffice " + r[at] + " " + r[at + 1] + "\tGnumeric " + r[at + 2] + " " + r[at + 3] + "\tours " +
           ours.first + " " + ours.second + "\n";
}

// The table's formula text (arguments after ",") as the workbook's formulas are typed (";").
std::string EvTyped(const std::string& f) {
    std::string t = f;
    bool quoted = false;
    for (char& c : t) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) c = ';';
    }
    return t;
}

struct EvFormulaBook {
    std::shared_ptr<TXLSWorkbook> wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> sh = wb->GetWorksheets().Add();
    std::vector<const std::vector<std::string>*> formulas;
};

// The table's formulas of one date system in column J of a workbook, over the table's data.
void EvFill(EvFormulaBook& b, const std::vector<std::vector<std::string>>& rows, bool date1904) {
    b.wb->SetDate1904(date1904);
    for (const auto& r : rows) {
        if (r[0] == "data" && !date1904) {
            int32_t row = 0, col = 0;
            ASSERT_EQ(ParseCellRef(r[1], row, col), 1) << r[1];
            if (r[2] == "f") ASSERT_EQ(b.sh->SetCellFormula(row, col, "=" + EvTyped(r[3])), 1) << r[3];
            else if (r[2] == "n") b.sh->SetCellValue(row, col, std::stod(r[3]));
            else if (r[2] == "e") b.sh->SetCellValue(row, col, XLSError{0x2A}); // "#N/A", the only one
            else b.sh->SetCellValue(row, col, r[3]);
        } else if (r[0] == "f" && (r[1] == "date1904") == date1904) {
            const int32_t row = static_cast<int32_t>(b.formulas.size());
            ASSERT_EQ(b.sh->SetCellFormula(row, 9, "=" + EvTyped(r[2])), 1) << r[2];
            b.formulas.push_back(&r);
        }
    }
}

} // namespace

TEST(EngineValues, ShownTextsAsBothProgramsShowThem) {
    const auto rows = EvTable();
    TXLSFormater f(0);
    std::string failures;
    int formats = 0;
    for (const auto& r : rows) {
        if (r[0] != "fmt") continue;
        ++formats;
        // value kind, value, format, LibreOffice text, Gnumeric text
        const std::vector<std::string> judged = {r[0], r[1], r[2] + " " + r[3], "s", r[4], "s", r[5]};
        const std::string text = qm::Utf16ToUtf8(f.FormatValue(std::stod(r[2]), qm::Utf8ToUtf16(r[3])));
        failures += EvJudge(judged, 3, {"s", text});
        // The HTML and RTF exports show the same text.
        failures += EvJudge(judged, 3, {"s", CellShownText(XLSVariant(std::stod(r[2])), r[3]).Text});
    }
    EXPECT_GE(formats, 30) << "tests/spreadsheet/data/engine_values.tsv missing";
    EXPECT_TRUE(failures.empty()) << failures;
}

TEST(EngineValues, FormulasAsBothProgramsComputeThem) {
    const auto rows = EvTable();
    std::string failures;
    size_t count = 0;
    for (bool date1904 : {false, true}) {
        EvFormulaBook b;
        EvFill(b, rows, date1904);
        count += b.formulas.size();
        for (size_t i = 0; i < b.formulas.size(); ++i)
            failures += EvJudge(*b.formulas[i], 3, EvKindValue(b.sh->GetCellValue(static_cast<int32_t>(i), 9)));
    }
    EXPECT_GE(count, 300u) << "tests/spreadsheet/data/engine_values.tsv missing";
    EXPECT_TRUE(failures.empty()) << failures;
}

// FLOOR and CEILING of every number of the table: never past the number, whatever its digits.
TEST(EngineValues, FloorNeverPassesTheNumberAndCeilingNeverFallsShort) {
    const auto rows = EvTable();
    EvFormulaBook b;
    EvFill(b, rows, false);
    std::string failures;
    for (size_t i = 0; i < b.formulas.size(); ++i) {
        const std::string& f = (*b.formulas[i])[2];
        if ((*b.formulas[i])[1] != "floor") continue;
        const bool floor = f.starts_with("FLOOR");
        const std::string args = f.substr(f.find('(') + 1);
        const double x = std::stod(args), s = std::stod(args.substr(args.find(',') + 1));
        const double r = std::get<double>(b.sh->GetCellValue(static_cast<int32_t>(i), 9));
        // FLOOR moves toward minus infinity for a positive significance, toward zero for a negative one.
        if (floor == (s > 0) ? r > x : r < x) failures += f + " = " + std::to_string(r) + "\n";
    }
    EXPECT_TRUE(failures.empty()) << failures;
}

// Formulas copied into another workbook compute with the numbers they hold there, not with the 15
// digits their text shows.
TEST(EngineValues, CopiesIntoAnotherWorkbookKeepEveryDigit) {
    const auto rows = EvTable();
    EvFormulaBook a, b;
    EvFill(a, rows, false);
    const int32_t last = static_cast<int32_t>(a.formulas.size()) - 1;
    ASSERT_GT(last, 0);
    ASSERT_TRUE(a.sh->GetRangeByRef("J1", "J" + std::to_string(last + 1))->Copy(*b.sh->GetRangeByRef("J1")));
    std::string failures;
    int copies = 0;
    for (int32_t i = 0; i <= last; ++i) {
        if ((*a.formulas[static_cast<size_t>(i)])[1] != "copy") continue;
        ++copies;
        const XLSVariant here = a.sh->GetCellValue(i, 9), there = b.sh->GetCellValue(i, 9);
        failures += EvJudge(*a.formulas[static_cast<size_t>(i)], 3, EvKindValue(there));
        if (EvKindValue(here) != EvKindValue(there))
            failures += (*a.formulas[static_cast<size_t>(i)])[2] + "\tsource " + EvKindValue(here).second + "\tcopy " +
                        EvKindValue(there).second + "\n";
    }
    EXPECT_GE(copies, 8);
    EXPECT_TRUE(failures.empty()) << failures;
    EXPECT_TRUE(b.wb->GetFormulaLosses().empty());
}
