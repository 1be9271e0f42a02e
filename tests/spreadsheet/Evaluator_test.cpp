// The formula evaluator on a small fixed workbook: the results the program pins (errors,
// circular references, deep chains, tolerance at the root), names and 3-D references, masks
// and number-format rendering.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/formula/XLSFormater.h"
#include "spreadsheet/formula/XLSMask.h"
#include "spreadsheet/formula/XLSWorkbookCalc.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/spreadsheet/EvalFixture.h"

using namespace qm::xls;
using namespace qm::xls::test;

namespace {

// W1: Sheet1 A1..A3 = 1, 3, 5; B1..B3 = a, b, c; C1..C3 = 2, 4, 6; A5..A8 = apple, Avocado,
// banana, TRUE; A10 empty inside the used area; Sheet2!B3 = 10; 'My Sheet'!A1 = 7.
struct W1 : EvalBook {
    // C12 holds 0 so that rows down to 12 belong to the used area. Sheet numbers follow the
    // EvalBook default names: 2 is Sheet2 and 3 is My Sheet.
    W1() {
        Put("A1", 1.0), Put("A2", 3.0), Put("A3", 5.0);
        Put("B1", u"a"), Put("B2", u"b"), Put("B3", u"c");
        Put("C1", 2.0), Put("C2", 4.0), Put("C3", 6.0);
        Put("A5", u"apple"), Put("A6", u"Avocado"), Put("A7", u"banana"), Put("A8", true);
        Put("C12", 0.0);
        Put("B3", 10.0, 2);
        Put("A1", 7.0, 3);
    }
};

// Any code but 1 is shown as "#" and the number, so "#7" in the tables below is the evaluator's
// code 7, not an error text. Doubles print with 15 significant digits, which is why a leftover
// such as -2.77555756156289e-17 shows in full.
std::string Show(int code, const XLSCalcValue& v) {
    if (code != 1) return "#" + std::to_string(code);
    if (std::holds_alternative<std::monostate>(v)) return "empty";
    if (const double* d = std::get_if<double>(&v)) {
        char b[40];
        std::snprintf(b, sizeof b, "%.15g", *d);
        return b;
    }
    if (const int64_t* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "TRUE" : "FALSE";
    if (const std::u16string* s = std::get_if<std::u16string>(&v)) return "\"" + U8(*s) + "\"";
    return "?";
}

// Evaluates on sheet 1 at 0-based row 40, column 9 by default, so ROW() there gives 41.
std::string Result(EvalBook& b, const std::u16string& text, int32_t row = 40, int32_t col = 9) {
    XLSCalcValue v;
    const int r = b.Calculate(text, v, row, col);
    return Show(r, v);
}

} // namespace

// Worked cases: $A$1+A$2 is 1+3 = 4; SUMIF adds C2 and C3 (4+6 = 10) because only A2 = 3 and A3 =
// 5 exceed 2; SUMPRODUCT is 1*2+3*4+5*6 = 44; SUM(A:A) adds 1+3+5 = 9, passing over the texts and
// TRUE; SUM(Sheet2:'My Sheet'!A1) is the empty Sheet2!A1 plus 7.
TEST(Evaluator, ResultsOnW1) {
    W1 b;
    // Precedence as pinned: -2^2 is 4, so the sign binds before the power, and 1&2+9 is "111", the
    // addition 2+9 = 11 running before the join. 0.1+0.2-0.3 comes out as 0, while the same kind
    // of leftover stays when a multiplication is at the root.
    const struct {
        // Dates: TEXT shows 45292 as 01.01.2024, so DATE(2024;1;0) = 45291 is the day before it,
        // and DATE(2024;13;1) = 45292+366 rolls month 13 into the next January. WEEKDAY of
        // 2024-01-07 is 1 with type 1, 7 with type 2 and 6 with type 3.
        const char16_t* f;
        // Lookups: an approximate VLOOKUP(2;...) stops at A1 = 1 and gives "a", and LOOKUP(4;...)
        // stops at 3 and gives "b"; exact lookups miss 2 and 3.00000001 alike. COUNTIF with
        // "<>apple" counts 7 cells of A1:A8, the blank A4 among them, and "a*" ignores case,
        // counting apple and Avocado.
        const char* want;
    } cases[] = {
        {u"1+2", "3"},
        {u"$A$1+A$2", "4"},
        {u"IF(A1>2;B1;B2)", "\"b\""},
        {u"Sheet2!B3", "10"},
        {u"'My Sheet'!A1", "7"},
        {u"SUM(Sheet2:'My Sheet'!A1)", "7"},
        {u"-2^2", "4"},
        {u"1&2+9", "\"111\""},
        {u"0.1+0.2-0.3", "0"},
        {u"1*(0.5-0.4-0.1)", "-2.77555756156289e-17"},
        {u"\"1\">2", "TRUE"},
        {u"TRUE>\"x\"", "TRUE"},
        {u"\"abc\"=\"ABC\"", "TRUE"},
        {u"COUNTIF(A5:A8;\"a*\")", "2"},
        {u"COUNTIF(A1:A3;\"<3\")", "1"},
        {u"COUNTIF(A1:A10;\"<3\")", "1"}, // blanks are not 0 here
        {u"COUNTIF(A1:A10;\"\")", "3"},   // A4, A9 and A10 are blank
        {u"COUNTIF(A1:A8;\"<>apple\")", "7"},
        {u"SUMIF(A1:A3;\">2\";C1:C3)", "10"},
        {u"VLOOKUP(2;A1:B3;2)", "\"a\""},
        {u"VLOOKUP(2;A1:B3;2;FALSE)", "#42"},
        {u"VLOOKUP(3.00000001;A1:B3;2;FALSE)", "#42"},
        {u"VLOOKUP(5;A1:B3;3)", "#15"},
        {u"HLOOKUP(\"b\";B1:C3;2;FALSE)", "#42"},
        {u"LOOKUP(4;A1:A3;B1:B3)", "\"b\""},
        {u"SUMPRODUCT(A1:A3;C1:C3)", "44"},
        {u"SUMPRODUCT(A1:A3;C1:C2)", "#15"},
        {u"ROWS(A1:B5)", "5"},
        {u"COLUMN(C1)", "3"},
        {u"ROW()", "41"},
        {u"ISBLANK(A10)", "TRUE"},
        {u"ISTEXT(B1)", "TRUE"},
        {u"SUM(A:A)", "9"},
        {u"A1:A3", "#15"},
        {u"IF(FALSE;1)", "FALSE"},
        {u"AVERAGE(B1:B3)", "#7"},
        {u"MIN(B1:B3)", "0"},
        {u"1/0", "#7"},
        {u"MOD(5;0)", "#7"},
        {u"SQRT(-1)", "#36"},
        {u"1E308*10", "#36"},
        {u"(-8)^(1/3)", "#36"},
        {u"EXP(1000)", "#36"},
        {u"NORMSINV(0)", "#36"},
        {u"OFFSET(A1;1;1)", "#-100"},
        {u"NA()", "#-100"},
        {u"DATE(2024;13;1)", "45658"},
        {u"DATE(2024;1;0)", "45291"},
        {u"WEEKDAY(DATE(2024;1;7))", "1"},
        {u"WEEKDAY(DATE(2024;1;7);2)", "7"},
        {u"WEEKDAY(DATE(2024;1;7);3)", "6"},
        {u"LEN(\"中文ab\")", "4"},
        {u"TEXT(45292;\"дд.ММ.гггг\")", "\"01.01.2024\""},
        {u"NOW()", "45292.75"},
        {u"TODAY()", "45292"},
    };
    // A1:A3 alone gives code 15 from row 40, which lies outside the range's rows 0 to 2; the check
    // after the loop puts it on row 1, inside them.
    for (const auto& c : cases) EXPECT_EQ(Result(b, c.f), c.want) << U8(c.f);
    // The multi-cell reference in a one-column range takes the formula's own row.
    EXPECT_EQ(Result(b, u"A1:A3", 1, 9), "3");
}

TEST(Evaluator, AverageIsTheRunningMean) {
    W1 b;
    XLSCalcValue v;
    ASSERT_EQ(b.Calculate(u"AVERAGE(0.1;0.2;0.3)", v), 1);
    // Pinned exactly, with no tolerance: the mean of 0.1, 0.2 and 0.3 must be the double 0.2.
    EXPECT_EQ(std::get<double>(v), 0.2);
    ASSERT_EQ(b.Calculate(u"SUM(0.1;0.2;-0.3)", v), 1);
    EXPECT_EQ(std::get<double>(v), 5.551115123125783e-17); // only the root of a formula is tidied
}

// The coupon rows check one another: COUPDAYBS 71 plus COUPDAYSNC 110 is COUPDAYS 181, and COUPNCD
// 40678 minus COUPPCD 40497 is 181 as well.
TEST(Evaluator, BondsAndStatistics) {
    W1 b;
    const struct {
        const char16_t* f;
        double want, tol;
    } cases[] = {
        {u"COUPDAYBS(DATE(2011;1;25);DATE(2011;11;15);2;1)", 71, 0},
        {u"COUPDAYS(DATE(2011;1;25);DATE(2011;11;15);2;1)", 181, 0},
        {u"COUPDAYSNC(DATE(2011;1;25);DATE(2011;11;15);2;1)", 110, 0},
        {u"COUPNCD(DATE(2011;1;25);DATE(2011;11;15);2;1)", 40678, 0},
        {u"COUPPCD(DATE(2011;1;25);DATE(2011;11;15);2;1)", 40497, 0},
        {u"COUPNUM(DATE(2011;1;25);DATE(2011;11;15);2;1)", 2, 0},
        {u"PRICE(DATE(2008;2;15);DATE(2017;11;15);0.0575;0.065;100;2;0)", 94.63436162132213, 1e-9},
        {u"YIELD(DATE(2008;2;15);DATE(2016;11;15);0.0575;95.04287;100;2;0)", 0.06500000688075479, 1e-12},
        {u"NPV(0.1;100;200)", 256.198347107438, 1e-12},
        {u"NORMSINV(0.975)", 1.959963984540054, 1e-14},
        {u"NORMSINV(0.01)", -2.326347874040841, 1e-14},
    };
    for (const auto& c : cases) {
        XLSCalcValue v;
        ASSERT_EQ(b.Calculate(c.f, v), 1) << U8(c.f);
        double got =
            std::holds_alternative<int64_t>(v) ? static_cast<double>(std::get<int64_t>(v)) : std::get<double>(v);
        EXPECT_NEAR(got, c.want, c.tol) << U8(c.f);
    }
    // Settlement after maturity, and a frequency of 3, each give code 36.
    EXPECT_EQ(Result(b, u"COUPNUM(DATE(2011;11;15);DATE(2011;1;25);2;1)"), "#36");
    EXPECT_EQ(Result(b, u"COUPNUM(DATE(2011;1;25);DATE(2011;11;15);3;1)"), "#36");
}

TEST(Evaluator, CircularDeepAndCached) {
    W1 b;
    // E1 and F1 read each other, so evaluating E1 through a formula gives code -101.
    ASSERT_TRUE(b.PutFormula("E1", u"F1+1"));
    ASSERT_TRUE(b.PutFormula("F1", u"E1"));
    EXPECT_EQ(Result(b, u"E1"), "#-101");
    // A running-balance chain far deeper than the nesting limit, read from its far end: the right
    // value, no stack overflow, and about one evaluation per cell (each step is cached).
    EvalBook chain;
    auto u = [](const std::string& t) { return std::u16string(t.begin(), t.end()); };
    chain.Put("A1", 1.0);
    // Row r holds A(r-1)+1 and A1 holds 1, so A2000 is 2000.
    for (int r = 2; r <= 2000; ++r)
        ASSERT_TRUE(chain.PutFormula("A" + std::to_string(r), u("A" + std::to_string(r - 1) + "+1")));
    chain.Reads = 0;
    // Evaluated from F1 (row 0, column 5), which lies outside the chain.
    EXPECT_EQ(Result(chain, u"A2000", 0, 5), "2000");
    EXPECT_LT(chain.Reads, 3 * 2000);
    // Within one pass every cell is then kept.
    XLSCalcValue v;
    chain.Reads = 0;
    // Sheet 1, row 999, column 0 is A1000. CellValue does not raise Pass, so the evaluator answers
    // from what the previous Calculate kept and reads only this one cell.
    ASSERT_EQ(chain.CellValue(1, 999, 0, v), 1);
    EXPECT_EQ(std::get<double>(v), 1000);
    EXPECT_EQ(chain.Reads, 1);
    // A circle longer than the limit is never whole on the stack: it ends as too deep.
    EvalBook ring;
    // A1 reads A900 and each later row reads the row above it, a circle of 900 cells; it ends as
    // code -103 rather than -101.
    ASSERT_TRUE(ring.PutFormula("A1", u"A900+1"));
    for (int r = 2; r <= 900; ++r)
        ASSERT_TRUE(ring.PutFormula("A" + std::to_string(r), u("A" + std::to_string(r - 1) + "+1")));
    EXPECT_EQ(Result(ring, u"A1", 0, 5), "#-103");
}

// A workbook keeps its formulas' results while nothing changes, so that reading a sheet computes
// each formula once; every edit that can change a result makes them computed again.
TEST(Evaluator, KeptResultsFollowTheEditsOfTheWorkbook) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    auto other = wb->GetWorksheets().Add();
    auto third = wb->GetWorksheets().Add();
    // -1e300 marks a cell whose value is not a double, an empty one among them.
    auto number = [&](int32_t row, int32_t col, IXLSWorksheet* sheet = nullptr) {
        const XLSVariant v = (sheet ? sheet : s.get())->GetCellValue(row, col);
        const double* d = std::get_if<double>(&v);
        return d ? *d : -1e300;
    };
    // A running total of 2000 rows under a header, read from the top as the import reads it.
    const int n = 2000;
    // 0-based row r gets =A(r+2)+1, the row below it in A1 terms, so row r is one more than row
    // r+1. With row n = 1, row r holds n+1-r, and row 1, under the empty header row 0, holds n.
    for (int r = 1; r < n; ++r) ASSERT_EQ(s->SetCellFormula(r, 0, "=A" + std::to_string(r + 2) + "+1"), 1);
    s->SetCellValue(n, 0, 1.0);
    for (int r = 1; r <= n; ++r) ASSERT_EQ(number(r, 0), n + 1 - r) << r;
    // A precedent written, through the sheet and through a range.
    s->SetCellValue(n, 0, 10.0);
    EXPECT_EQ(number(1, 0), n + 9);
    s->GetRangeByRef("A" + std::to_string(n + 1))->SetValue(XLSVariant(100.0));
    EXPECT_EQ(number(1, 0), n + 99);
    // Rows inserted above the chain move it; its results stay right.
    s->GetRangeByRef("A1:A3")->GetEntireRow()->Insert();
    EXPECT_EQ(number(4, 0), n + 99);
    EXPECT_EQ(number(1, 0), -1e300);
    // Sheets joining or leaving a 3-D reference, a name defined.
    for (auto* sheet : {s.get(), other.get(), third.get()}) sheet->SetCellValue(0, 5, 1.0);
    ASSERT_EQ(s->SetCellFormula(0, 6, "=SUM(Sheet1:Sheet3!F1)"), 1);
    EXPECT_EQ(number(0, 6), 3);
    wb->GetWorksheets().Delete(2);
    EXPECT_EQ(number(0, 6), 2);
    ASSERT_GT(wb->Names().Add("Rate", "=Sheet1!$F$1", true), 0);
    ASSERT_EQ(s->SetCellFormula(0, 7, "=Rate*2"), 1);
    EXPECT_EQ(number(0, 7), 2);
    s->SetCellValue(0, 5, 4.0);
    EXPECT_EQ(number(0, 7), 8);
    EXPECT_EQ(number(0, 6), 5);
}

TEST(Evaluator, NamesAndUnsupportedPieces) {
    W1 b;
    // Name ids count from 1 in the order of Names. Rate is 1 and reads C2 = 4, so Rate*2 = 8; Data
    // is 2 and spans A1:A3, which sums to 9.
    b.Names = {u"Rate", u"Data"};
    b.NameFormulas[2] = b.Compile(u"Sheet1!$A$1:$A$3");
    b.NameFormulas[1] = b.Compile(u"Sheet1!$C$2");
    EXPECT_EQ(Result(b, u"SUM(Data)"), "9");
    EXPECT_EQ(Result(b, u"Rate*2"), "8");
    TXLSCalcRangeList rs;
    // The name resolves to one range on sheet 1 whose last row is 2, the 0-based row of A3.
    ASSERT_EQ(b.Eval.EvaluateRanges(*b.NameFormulas[2], 1, 0, 0, rs), 1);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].LastRow, 2);
    EXPECT_EQ(rs[0].FirstSheet, 1);
    // A 3-D reference whose sheet went away.
    EXPECT_EQ(Result(b, u"SUM(Sheet1:Sheet2!A1)"), "1");
}

TEST(Mask, TheMatchingRules) {
    const struct {
        const char16_t *mask, *text;
        bool want;
    } cases[] = {
        {u"a*", u"ABC", true},        {u"a*", u"a", true},       {u"a*", u"ba", false},
        {u"?b", u"ab", true},         {u"?b", u"b", false},      {u"[a-c]x", u"Bx", true},
        {u"[!a-c]x", u"Bx", false},   {u"[!a-c]x", u"dx", true}, {u"a*?c", u"ac", false},
        {u"a*?c", u"abc", true},      {u"*?", u"", false},       {u"?", u"中", true},
        {u"??", u"中", false},        {u"*a", u"丄", false},     {u"", u"", true},
        {u"", u"x", false},           {u"*", u"", true},         {u"a*b*c", u"aXbYbZc", true},
        {u"a*b*c", u"aXbYbZ", false},
    };
    // MatchesMask takes the text first and the mask second, the reverse of the table's columns.
    // The rows pin that matching ignores case ("a*" takes "ABC", "[a-c]" takes "B") and that "?"
    // takes exactly one UTF-16 unit.
    for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.text, c.mask), c.want) << U8(c.mask) << " / " << U8(c.text);
    try {
        TMask m(u"[ab");
        FAIL();
    } catch (const MaskError& e) {
        // The position reported is 3, the length of the unclosed mask "[ab".
        EXPECT_STREQ(e.what(), "'[ab' is an invalid mask at (3)");
    }
    EXPECT_THROW(TMask(u"[]"), MaskError);
    EXPECT_THROW(TMask(u"[-a]"), MaskError);
    std::u16string thirty, thirtyOne;
    // The limit falls between 30 and 31 stars in one mask: thirty "*x" pieces compile, and one
    // more makes the constructor throw.
    for (int i = 0; i < 30; ++i) thirty += u"*x";
    thirtyOne = thirty + u"*x";
    EXPECT_NO_THROW(TMask{thirty});
    EXPECT_THROW(TMask{thirtyOne}, MaskError);
    // Criteria: "[" is an ordinary character and "~" escapes.
    EXPECT_TRUE(MatchesMask(u"[x]", u"[x]", TMask::Syntax::Criteria));
    // The mask "a~*" is the literal two characters a and *, so the text "a*" matches it and "ab"
    // does not.
    EXPECT_TRUE(MatchesMask(u"a*", u"a~*", TMask::Syntax::Criteria));
    EXPECT_FALSE(MatchesMask(u"ab", u"a~*", TMask::Syntax::Criteria));
}

// The plain definition of a match, by dynamic programming over (mask piece, text position): each
// piece other than "*" is checked on one character by a mask made of that piece alone.
bool ReferenceMatch(std::u16string_view text, std::u16string_view mask, TMask::Syntax syntax) {
    // Splits the mask into pieces, each taking one text unit, or any number of units for "*".
    // Under Criteria a "~" joins the next character when one follows; under Sets a "[" runs to the
    // next "]".
    std::vector<std::u16string> pieces;
    for (size_t i = 0; i < mask.size(); ++i) {
        size_t n = 1;
        if (mask[i] == u'~' && syntax == TMask::Syntax::Criteria && i + 1 < mask.size()) n = 2;
        else if (mask[i] == u'[' && syntax == TMask::Syntax::Sets) n = mask.find(u']', i + 1) - i + 1;
        pieces.emplace_back(mask.substr(i, n));
        i += n - 1;
    }
    // can[j]: the pieces so far match text[0, j).
    std::vector<bool> can(text.size() + 1, false);
    can[0] = true;
    for (const auto& p : pieces) {
        std::vector<bool> next(text.size() + 1, false);
        // A star keeps every end reached so far and extends each one by any number of units:
        // next[j] holds if can[j] or next[j-1] holds.
        if (p == u"*") {
            for (size_t j = 0; j <= text.size(); ++j) next[j] = can[j] || (j > 0 && next[j - 1]);
        } else {
            // Every other piece is compiled alone and tried on the single unit text[j-1]. For the
            // mask "a*b" on "aXb": after "a" only j = 1 holds, the star opens j = 1 to 3, and "b"
            // then makes j = 3 true.
            const TMask one(p, syntax);
            for (size_t j = 1; j <= text.size(); ++j) next[j] = can[j - 1] && one.Matches(text.substr(j - 1, 1));
        }
        can = std::move(next);
    }
    // The work is the number of pieces times the text length, with no backtracking, which lets
    // this judge the star-heavy masks below.
    return can[text.size()];
}

// The fuzz target's reading of its input: bytes after the first eight as Latin-1, high ones folded.
std::u16string FuzzFormatText(const std::string& bytes) {
    // Bytes below 0xC0 become the same code unit. From 0xC0 up, an odd byte b becomes 0x4E00+b and
    // an even one becomes 0x0430 plus its low five bits: 0xC1 gives 0x4EC1 and 0xC2 gives 0x0432.
    std::u16string r;
    for (size_t i = 8; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        r += b < 0xC0 ? char16_t(b) : char16_t(b & 1 ? 0x4E00 + b : 0x0430 + (b & 0x1F));
    }
    return r;
}

// The byte string is given its length, 126, explicitly so that its zero bytes stay in.
TEST(Mask, AgreesWithTheReferenceIncludingManyStars) {
    using S = TMask::Syntax;
    // The fuzz input (kept in its corpus) that once backtracked for minutes: "*" after "?" and "[".
    const std::u16string hostile =
        FuzzFormatText(std::string("\x00\x3a\x63\xad\xad\xad\x53\x5b\x00\xa0\xb3\xb0\x02\x60\x2a\x5b\xe7\xad\x53\x52"
                                   "\x52\x00\x00\x00\x18\xb0\xc1\x8d"
                                   "\x7f\x00\xc0\x60\x00\x00\x5d\x3f\x2a\x5b\x00\x00\x00\xb0\x00\x00\x00\x00\x00\xff"
                                   "\x0b\x00\x00\x00\x00\x00\x00\x0a"
                                   "\xf6\x00\x6d\x6d\x6d\x60\x6d\x2c\x6d\x6d\x6d\x6d\x6d\x09\x6d\x6d\x6d\x30\x2d\x00"
                                   "\x00\x00\x00\x00\x00\x00\x00\x00"
                                   "\x00\x00\x00\x00\xe7\x2d\x1c\x00\x64\x64\x2f\x5d\x3f\x2a\x3f\x2a\x5b\xe7\x21\x1c"
                                   "\x00\x00\x64\x2f\x5d\x3f\x2a\x3f"
                                   "\x2a\x5b\xe7\x21\x1c\x00\x00\x00\x00\x00\x00\x00\x5d\x3f",
                                   126));
    // stars is twenty-five "*a" pieces followed by "b", tried on 200 a's with and without a final
    // b.
    std::u16string stars, aaa;
    for (int i = 0; i < 25; ++i) stars += u"*a";
    stars += u"b";
    aaa.assign(200, u'a');
    const std::u16string masks[] = {u"*",  u"a*",     u"*a",        u"*a*",      u"a*b*c", u"a*?c",
                                    u"*?", u"??*",    u"*[a-c]?x*", u"[!a-c]*",  u"*~*",   u"~?*a",
                                    u"a~", u"*中*文", u"*[ab*",     u"*a*a*a*b", stars,    hostile};
    const std::u16string texts[] = {u"",     u"a",   u"ABC",    u"aXbYbZc", u"aXbYbZ", u"ab?a",    u"x*y",     u"*a",
                                    u"中文", u"[ab", u"dcbx12", u"aaab",    aaa,       aaa + u"b", u"ABC中文", hostile};
    // Every mask is tried under both syntaxes. One that throws while compiling under a syntax,
    // such as an unclosed set, is skipped for that syntax only.
    for (S syntax : {S::Sets, S::Criteria})
        for (const auto& m : masks) {
            std::unique_ptr<TMask> mask;
            try {
                mask = std::make_unique<TMask>(m, syntax);
            } catch (const MaskError&) {
                continue;
            }
            for (const auto& t : texts)
                EXPECT_EQ(mask->Matches(t), ReferenceMatch(t, m, syntax))
                    << U8(m) << " / " << U8(t) << " syntax " << int(syntax);
        }
    EXPECT_TRUE(MatchesMask(aaa + u"b", stars));
    EXPECT_FALSE(MatchesMask(aaa, stars));
}

TEST(Formater, SectionsColoursAndHtml) {
    // A formater built with 0 and one built with 1 differ on "_)": the first leaves a space for
    // the parenthesis, the second writes the parenthesis itself.
    TXLSFormater f0(0), f1(1);
    const struct {
        // Worked cases: 1.5 days under [h] is 36 hours; the trailing comma in #,##0, divides by
        // 1000, so 1234567 shows as 1,235; 0.75 of a day is 18:00, shown as 6:00 PM.
        double x;
        // Rounding: 2.5 under "0" gives 3, and 2.675 under "0.00" gives 2.68 although the double
        // nearest 2.675 lies just below it. [>100] picks the first section for 150 and the second
        // for 50.
        const char16_t* fmt;
        const char16_t* want;
    } cases[] = {
        {0.5, u"0%", u"50%"},
        {-3, u"0;(0)", u"(3)"},
        {-3, u"0", u"-3"},
        {1.5, u"[h]:mm", u"36:00"},
        {1234.5, u"#,##0.00", u"1,234.50"},
        {2.5, u"0", u"3"},
        {2.675, u"0.00", u"2.68"},
        {1234567, u"#,##0,", u"1,235"},
        {0, u"0.00;-0.00;\"zero\"", u"zero"},
        {45292, u"dddd mmm", u"Monday Jan"},
        {150, u"[>100]0;0.00", u"150"},
        {50, u"[>100]0;0.00", u"50.00"},
        {5, u"[Cyan]0", u"5"},
        {0.3, u"#.##", u".3"},
        {12345, u"0.00E+00", u"1.23E+04"},
        {45292.5, u"yyyy-mm-dd hh:mm:ss", u"2024-01-01 12:00:00"},
        {0.75, u"h:mm AM/PM", u"6:00 PM"},
    };
    for (const auto& c : cases) EXPECT_EQ(U8(f0.FormatValue(c.x, c.fmt)), U8(c.want)) << c.x << " " << U8(c.fmt);
    EXPECT_EQ(U8(f0.FormatValue(1234.0, u"#,##0_);(#,##0)")), "1,234 ");
    EXPECT_EQ(U8(f1.FormatValue(1234.0, u"#,##0_);(#,##0)")), "1,234)");
    // With the HTML flag, a colour wraps the text in a font tag, an empty value shows as &nbsp;,
    // "<" is escaped, and CR LF or a lone LF each become <br>.
    EXPECT_EQ(U8(f0.FormatVariant(2.0, u"[red]0", true)), "<font color=\"red\">2</font>");
    EXPECT_EQ(U8(f0.FormatVariant(XLSCalcValue{}, u"General", true)), "&nbsp;");
    EXPECT_EQ(U8(f0.FormatVariant(u"a<b", u"General", true)), "a&lt;b");
    EXPECT_EQ(U8(f0.FormatVariant(u"a\r\nb\nc", u"General", true)), "a<br>b<br>c");
    // A boolean ignores a number format, and text takes the fourth section, where @ stands for the
    // text.
    EXPECT_EQ(U8(f0.FormatValue(true, u"0.00")), "TRUE");
    EXPECT_EQ(U8(f0.FormatValue(u"x", u"0;0;0;\"<\"@\">\"")), "<x>");
    // A capital follows any non-letter, so the digit in "2nd" makes it "2Nd".
    EXPECT_EQ(U8(ProperText(u"hello wORLD 2nd")), "Hello World 2Nd");
}

TEST(WorkbookRecalc, FormulaCellsCarryTheirResults) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, XLSDate{qm::xls::DateValueOf(2024, 1, 7)});
    s->SetCellValue(1, 0, 2.5);
    s->SetCellValue(2, 0, std::string("中文"));
    ASSERT_EQ(s->SetCellFormula(0, 1, "=WEEKDAY(A1)"), 1);
    ASSERT_EQ(s->SetCellFormula(1, 1, "=A2*B1"), 1);
    ASSERT_EQ(s->SetCellFormula(2, 1, "=A3&\"x\""), 1);
    // Code 7 from 1/0 is stored as an XLSCalcError value.
    ASSERT_EQ(s->SetCellFormula(3, 1, "=1/0"), 1);
    ASSERT_EQ(s->SetCellFormula(4, 1, "=INDEX(A1:A3;2)"), 1);
    // B6 reads B5, so its result of 3.5 is INDEX's kept 2.5 plus 1.
    ASSERT_EQ(s->SetCellFormula(5, 1, "=B5+1"), 1);
    // INDEX has no evaluation here: the result it was read with stays.
    s->Cells().FindCell(4, 1)->Formula->SetCachedValue(2.5, 0);
    RecalculateWorkbook(*wb);
    auto cached = [&](int row) { return s->Cells().FindCell(row, 1)->Formula->CachedValue; };
    EXPECT_EQ(cached(0), XLSCalcValue(1.0)); // a Sunday
    EXPECT_EQ(cached(1), XLSCalcValue(2.5));
    EXPECT_EQ(cached(2), XLSCalcValue(std::u16string(u"中文x")));
    EXPECT_EQ(cached(3), XLSCalcValue(XLSCalcError{7}));
    EXPECT_EQ(cached(4), XLSCalcValue(2.5));
    EXPECT_EQ(cached(5), XLSCalcValue(3.5));
    // The recalculation's evaluator is gone again; the workbook's own one answers.
    XLSCalcValue v;
    // With pass 0, B2 evaluated again gives A2*B1 = 2.5*1.
    EXPECT_EQ(wb->Calculator().CalcCellFormula(1, *s->Cells().FindCell(1, 1)->Formula, 0, v, 1, 1), 1);
    EXPECT_EQ(v, XLSCalcValue(2.5));
}

TEST(WorkbookRecalc, FormulaCellsHaveValuesWithoutASave) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, 2.0);
    s->SetCellValue(1, 0, 3.0);
    // SUM(2;3)*2 = 10, and A4 joins that result with its text to give "10元".
    ASSERT_EQ(s->SetCellFormula(2, 0, "=SUM(A1:A2)*2"), 1);
    ASSERT_EQ(s->SetCellFormula(3, 0, "=A3&\"元\""), 1);
    EXPECT_EQ(s->GetCellValue(2, 0), XLSVariant(10.0));
    EXPECT_EQ(s->GetCellValue(3, 0), XLSVariant(std::string("10元")));
    s->SetCellValue(1, 0, 4.0); // a change is seen at once
    EXPECT_EQ(s->GetCellValue(2, 0), XLSVariant(12.0));
    RecalculateWorkbook(*wb); // and still after a recalculation came and went
    // (1+4)*2 = 10, where the 4 comes from the edit made before the recalculation.
    s->SetCellValue(0, 0, 1.0);
    EXPECT_EQ(s->GetCellValue(2, 0), XLSVariant(10.0));
}
