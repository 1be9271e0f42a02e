// Formula engine core: lexer, parser, code generator, decoder, function table, text and copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "spreadsheet/formula/XLSFormula.h"
#include "spreadsheet/formula/XLSFunctions.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/FormulaFixture.h"

using namespace qm::xls;
using namespace qm::xls::test;

namespace {

// Renders a syntax tree as a compact string. Numbers print with '.', references as R, booleans as
// T or F, and strings as S. Any other node prints its numeric Kind followed by its children in
// parentheses, so nesting shows grouping: in "K(K(R,R),R)" the first two operands were combined
// first. Children of R, T and S nodes are never printed.
std::string Shape(const TXLSSyntaxItem& n) {
    std::string s;
    switch (n.Kind) {
    case nkNumber: {
        std::u16string t = FloatToStrSep(u'.', n.Number);
        return U8(t);
    }
    case nkReference: return "R";
    case nkBool: return n.Value ? "T" : "F";
    case nkString: return "S";
    default: s = std::to_string(n.Kind);
    }
    s += "(";
    for (size_t i = 0; i < n.Children.size(); ++i) s += (i ? "," : "") + Shape(*n.Children[i]);
    return s + ")";
}

} // namespace

TEST(FormulaLexer, TokensAndFailures) {
    TXLSLexer lx;
    std::vector<TXLSToken> t;
    // The six tokens are a word, '(', the range as one reference word, the ';' list separator, a
    // number and ')'. Tokens 1 and 5 are not checked.
    ASSERT_TRUE(lx.Tokenize(u"SUM(A1:B2;3)", t));
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].Kind, tkWord);
    EXPECT_EQ(t[2].Kind, tkRefWord);
    EXPECT_EQ(t[2].Text, u"A1:B2");
    EXPECT_EQ(t[3].Kind, tkList);
    EXPECT_EQ(t[4].Kind, tkNumber);
    // A doubled quote inside a string collapses to a single quote, and the whole string stays one
    // token.
    ASSERT_TRUE(lx.Tokenize(u"\"a\"\"b\"", t));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Text, u"a\"b");
    ASSERT_TRUE(lx.Tokenize(u"Sheet1:Sheet3!A1", t));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Kind, tkSheetWord);
    ASSERT_TRUE(lx.Tokenize(u"'My Sheet'!A1", t));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Kind, tkSheetWord);
    // Line breaks and tabs between tokens are blanks.
    ASSERT_TRUE(lx.Tokenize(u"1\r\n+\t2", t));
    EXPECT_EQ(t.size(), 3u);
    // An exponent with no digits, an unclosed string and an unclosed quoted sheet name each fail
    // the whole tokenization.
    EXPECT_FALSE(lx.Tokenize(u"1E", t));
    EXPECT_FALSE(lx.Tokenize(u"\"abc", t));
    EXPECT_FALSE(lx.Tokenize(u"'abc!A1", t));
}

// A left-nested shape means left-to-right grouping. "-2^2" puts the negation inside the power,
// giving 4, and "2^3^2" is (2^3)^2 = 64. The "&" operator binds looser than "+" on either side.
// Explicit parentheses keep a node of their own. Function names are matched case-insensitively,
// and "TRUE()" becomes a function call rather than a boolean.
TEST(FormulaParser, PrecedenceAsOtherSpreadsheetPrograms) {
    FakeBook b;
    const struct {
        const char16_t* text;
        const char* shape;
    } cases[] = {
        {u"A1=B1=C1", "1007(1007(R,R),R)"},
        {u"2=2=TRUE", "1007(1007(2,2),T)"},
        {u"1+2&3", "1006(1004(1,2),3)"},
        {u"1&2+9", "1006(1,1004(2,9))"},
        {u"-2^2", "1013(1000(2),2)"},
        {u"2^3^2", "1013(1013(2,3),2)"},
        {u"50%%", "1014(1014(50))"},
        {u"1-2-3", "1005(1005(1,2),3)"},
        {u"1+2*3", "1004(1,1002(2,3))"},
        {u"(1+2)*3", "1002(5(1004(1,2)),3)"},
        {u"TRUE", "T"},
        {u"False", "F"},
        {u"TRUE()", "2000()"},
        {u"sum(a1)", "2000(R)"},
        {u"ERROR.TYPE(1/0)", "2000(1003(1,0))"},
        {u"SUM(1;2)\r\n", "2000(1,2)"},
    };
    for (const auto& c : cases) {
        auto f = b.Compile(c.text);
        ASSERT_TRUE(f) << U8(c.text);
        EXPECT_EQ(Shape(*f->Tree), c.shape) << U8(c.text);
    }
    EXPECT_EQ(b.Compile(u"ERROR.TYPE(1/0)")->Tree->Value, 261);
}

TEST(FormulaParser, RefusedTexts) {
    FakeBook b;
    // These cover an unknown function, an unclosed or nested array constant, an unknown error
    // constant, a missing sheet, the ',' separator under default settings, a bare word, a column
    // past XFD, row 0 or a row past 1048576, wrong fixed argument counts, and dangling operators
    // or parentheses.
    for (const char16_t* t : {u"FOO(1)", u"{1;2", u"{1;{2}}", u"#N/B", u"Sheet9!A1", u"SUM(A1,B1)", u"TRUEX", u"XFE1",
                              u"A0", u"A1048577", u"ABS(1;2)", u"SQRTPI(1;2)", u"RANDBETWEEN(1)", u"1+", u"(1", u")"}) {
        EXPECT_FALSE(b.Compile(t)) << U8(t);
    }
    // Error constants are constants like any other.
    for (const char16_t* t : {u"IF(A1;#N/A;#DIV/0!)", u"#REF!+1", u"#NULL!", u"#VALUE!&#NAME?&#NUM!"}) {
        auto f = b.Compile(t);
        ASSERT_TRUE(f) << U8(t);
        // Error constants come back as text unchanged, and a lowercase one comes back uppercased.
        EXPECT_EQ(b.Text(*f), u"=" + std::u16string(t));
    }
    EXPECT_EQ(b.Text(*b.Compile(u"#n/a")), u"=#N/A");
    // Fixed counts are checked when the formula is typed.
    EXPECT_TRUE(b.Compile(u"SQRTPI(1)"));
    EXPECT_TRUE(b.Compile(u"RANDBETWEEN(1;6)"));
    // A string constant holds at most 255 characters.
    EXPECT_TRUE(b.Compile(u"\"" + std::u16string(255, u'x') + u"\""));
    EXPECT_FALSE(b.Compile(u"\"" + std::u16string(256, u'x') + u"\""));
}

TEST(FormulaParser, NestingIsBounded) {
    FakeBook b;
    // Depth is refused rather than recursed into without limit, whether it comes from parentheses
    // or from a chain of unary minus signs.
    EXPECT_TRUE(b.Compile(std::u16string(200, u'(') + u"1" + std::u16string(200, u')')));
    EXPECT_FALSE(b.Compile(std::u16string(5000, u'(') + u"1" + std::u16string(5000, u')')));
    EXPECT_FALSE(b.Compile(std::u16string(5000, u'-') + u"1"));
    // Long chains make deep trees too: whatever compiles must also decode after encoding.
    std::u16string sum = u"1";
    for (int i = 0; i < 300; ++i) sum += u"+1";
    EXPECT_FALSE(b.Compile(sum));
    // The bound lies between the 200 and 300 cases: 200 percent signs compile and 300 do not.
    EXPECT_FALSE(b.Compile(u"1" + std::u16string(300, u'%')));
    EXPECT_TRUE(b.Compile(u"1" + std::u16string(200, u'%')));
}

TEST(FormulaParser, References) {
    FakeBook b;
    auto range = [&](const char16_t* t) {
        auto f = b.Compile(t);
        EXPECT_TRUE(f) << U8(t);
        return f ? *f->Tree->Range : TXLSRangeItem{};
    };
    // A whole column spans rows 0 to 1048575 with both row ends absolute.
    TXLSRangeItem r = range(u"A:A");
    EXPECT_EQ(r.Kind, rkArea);
    EXPECT_EQ(r.FirstRow, 0);
    EXPECT_EQ(r.LastRow, 1048575);
    EXPECT_TRUE(r.FirstRowAbs && r.LastRowAbs);
    EXPECT_FALSE(r.FirstColAbs);
    r = range(u"3:3");
    // Rows are zero-based, so row 3 is index 2, and a whole row spans columns 0 to 16383.
    EXPECT_EQ(r.FirstRow, 2);
    EXPECT_FALSE(r.FirstRowAbs);
    EXPECT_EQ(r.LastCol, 16383);
    EXPECT_TRUE(r.FirstColAbs && r.LastColAbs); // the unused axis is absolute
    EXPECT_EQ(range(u"XFD1").FirstCol, 16383);
    // Absolute flags are kept for each end separately, and a lowercase column is accepted: "c" is
    // column 2.
    r = range(u"$B$2:c3");
    EXPECT_TRUE(r.FirstRowAbs && r.FirstColAbs && !r.LastRowAbs && !r.LastColAbs);
    EXPECT_EQ(r.LastCol, 2);
    // Sheet ranges share one entry in either order; a quoted name may hold "!" and "'".
    EXPECT_FALSE(b.Compile(u"Sheet3:Sheet2!A1")); // no Sheet3 in this book
    FakeBook c({u"Sheet1", u"Sheet2", u"Sheet3", u"a!b", u"O'Brien"});
    auto r1 = c.Compile(u"Sheet3:Sheet2!A1"), r2 = c.Compile(u"Sheet2:Sheet3!B1");
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->Tree->Range->ExtSheet, r2->Tree->Range->ExtSheet);
    auto q = c.Compile(u"'a!b'!A1+'O''Brien'!B2");
    ASSERT_TRUE(q);
    // Quoting is kept where a sheet name needs it, with an embedded quote written doubled.
    EXPECT_EQ(c.Text(*q), u"='a!b'!A1+'O''Brien'!B2");
    auto range3 = c.Compile(u"SUM('Sheet1:Sheet3'!A1)");
    ASSERT_TRUE(range3);
    // Quotes around a sheet range are dropped when neither name needs them.
    EXPECT_EQ(c.Text(*range3), u"=SUM(Sheet1:Sheet3!A1)");
}

TEST(FormulaFunctions, Tables) {
    const THashFunc& f = BuiltInFunctions();
    // 234 generated built-ins and ten byte-counting / DATEDIF functions known by id.
    EXPECT_EQ(f.Count(), 244u);
    EXPECT_EQ(AddInFunctions().Count(), 93u);
    const THashFuncEntry* sum = f.Entry(u"SUM");
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->Id, 4);
    // An ArgCount of -1 marks a variable argument count.
    EXPECT_EQ(sum->ArgCount, -1);
    EXPECT_EQ(sum->ResultClass, 1);
    EXPECT_EQ(sum->DefaultClass, 0);
    EXPECT_FALSE(f.Entry(u"sum"));
    const THashFuncEntry* iff = f.Entry(u"IF");
    ASSERT_TRUE(iff);
    EXPECT_EQ(iff->ResultClass, 0);
    // Argument classes are looked up by 1-based position. For IF, position 4 reads class 1, the
    // same as position 1.
    EXPECT_EQ(THashFunc::ArgClass(*iff, 1), 1);
    EXPECT_EQ(THashFunc::ArgClass(*iff, 2), 0);
    EXPECT_EQ(THashFunc::ArgClass(*iff, 3), 0);
    EXPECT_EQ(THashFunc::ArgClass(*iff, 4), 1);
    const THashFuncEntry* vl = f.Entry(u"VLOOKUP");
    ASSERT_TRUE(vl);
    const int vlClasses[] = {1, 0, 1, 1, 0};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(THashFunc::ArgClass(*vl, i), vlClasses[i - 1]) << i;
    EXPECT_EQ(f.ArgCountById(53), -2);
    EXPECT_EQ(f.ArgCountById(24), 1);
    EXPECT_EQ(f.ArgCountById(1), -1);
    EXPECT_EQ(f.ArgCountById(34), 0);
    // An id with no name gives empty text rather than failing.
    EXPECT_EQ(f.NameById(255), u"");
    EXPECT_EQ(f.AddInIdByName(u"RANDBETWEEN"), 78);
    EXPECT_EQ(f.AddInIdByName(u"COUPNUM"), 17);
    // SUM is a built-in rather than an add-in, so the add-in lookup gives -1.
    EXPECT_EQ(f.AddInIdByName(u"SUM"), -1);
    // SQRTPI takes one fixed argument, which is why "SQRTPI(1;2)" is refused when the formula is
    // typed.
    EXPECT_EQ(f.AddInEntry(u"SQRTPI")->ArgCount, 1);
}

TEST(FormulaEncode, ByteRows) {
    const struct {
        const char16_t* text;
        const char* bytes;
        int row = 0, col = 0;
    } cases[] = {
        {u"1+2", "13 00 1F 00 00 00 00 00 00 F0 3F 1F 00 00 00 00 00 00 00 40 03"},
        {u"\"ab\"", "07 00 17 02 01 61 00 62 00"},
        {u"\"中文\"", "07 00 17 02 01 2D 4E 87 65"},
        {u"SUM(A:A)", "0D 00 25 00 00 FF FF 00 40 00 40 42 01 04 00"},
        {u"IF(A1>2;B1;B2)",
         "1D 00 44 00 00 00 C0 1F 00 00 00 00 00 00 00 40 0D 24 00 00 01 C0 24 01 00 01 C0 42 03 01 00"},
        {u"SUMPRODUCT(A1:A3;C1:C3)", "16 00 65 00 00 02 00 00 C0 00 C0 65 00 00 02 00 02 C0 02 C0 42 02 E4 00"},
        {u"COLUMN(C1)", "09 00 24 00 00 02 C0 42 01 09 00"},
        {u"A1:A70000", "09 00 45 00 00 FF FF 00 C0 00 C0"},
        {u"A70000", "05 00 4A 00 00 00 00"},
        {u"A1:A3", "09 00 45 00 00 02 00 00 C0 00 C0"},
        {u"ROW()", "04 00 42 00 08 00"},
        {u"IF(FALSE;1)", "0F 00 1D 00 1F 00 00 00 00 00 00 F0 3F 42 02 01 00"},
        {u"ISBLANK(A10)", "08 00 44 09 00 00 C0 41 81 00"},
        {u"ROWS(A1:B5)", "0C 00 25 00 00 04 00 00 C0 01 C0 41 4C 00"},
        {u"VLOOKUP(2;A1:B3;2)",
         "1F 00 1F 00 00 00 00 00 00 00 40 25 00 00 02 00 00 C0 01 C0 1F 00 00 00 00 00 00 00 40 42 03 66 00"},
        {u"COUNTIF(A5:A8;\"a*\")", "13 00 25 04 00 07 00 00 C0 00 C0 17 02 01 61 00 2A 00 41 5A 01"},
        {u"ABS(A1)", "08 00 44 00 00 00 C0 41 18 00"},
        {u"LENB(A1)", "08 00 44 00 00 00 C0 41 D3 00"},
        {u"$A$1+A1", "0B 00 44 00 00 00 00 44 00 00 00 C0 03"},
        {u"3:3", "09 00 45 02 00 02 00 00 80 FF 80"},
    };
    // A fresh book is used for each case, so no extern-sheet or name state carries over from one
    // case to the next. Row and column default to 0.
    for (const auto& c : cases) {
        FakeBook b;
        EXPECT_EQ(ToHex(b.Bytes(c.text, c.row, c.col)), c.bytes) << U8(c.text);
    }
}

TEST(FormulaEncode, ExternSheetsAndAddIns) {
    FakeBook b;
    const char16_t* texts[] = {u"Sheet2!B3", u"'My Sheet'!A1", u"SUM(Sheet2:'My Sheet'!A1)",
                               u"COUPNUM(DATE(2011;1;25);DATE(2011;11;15);2;1)"};
    std::vector<std::shared_ptr<TXLSCompiledFormula>> fs;
    // Compiling registers the referenced sheets and the add-in in b.Ext. PrepareSave must run
    // after that and before ExternSheetBody or WriteSupBookRecords read the state.
    for (auto t : texts) {
        fs.push_back(b.Compile(t));
        ASSERT_TRUE(fs.back()) << U8(t);
    }
    b.Ext.PrepareSave();
    EXPECT_EQ(ToHex(b.Ext.ExternSheetBody()),
              "04 00 00 00 01 00 01 00 00 00 02 00 02 00 00 00 01 00 02 00 01 00 FE FF FE FF");
    std::vector<uint8_t> recs;
    b.Ext.WriteSupBookRecords(recs, 3);
    EXPECT_EQ(ToHex(recs), "AE 01 04 00 03 00 01 04 "
                           "AE 01 04 00 01 00 01 3A "
                           "23 00 1A 00 00 00 00 00 00 00 07 01 43 00 4F 00 55 00 50 00 4E 00 55 00 4D 00 02 00 1C 17");
    std::vector<uint8_t> out;
    // EncodeCellFormula returns 1 on success.
    ASSERT_EQ(b.Calc.EncodeCellFormula(*fs[0], out, 1, 0, 0), 1);
    EXPECT_EQ(ToHex(out), "07 00 5A 00 00 02 00 01 C0");
    ASSERT_EQ(b.Calc.EncodeCellFormula(*fs[3], out, 1, 0, 0), 1);
    EXPECT_EQ(
        ToHex(out),
        "59 00 39 03 00 01 00 00 00 1F 00 00 00 00 00 6C 9F 40 1F 00 00 00 00 00 00 F0 3F 1F 00 00 00 00 00 00 39 40 "
        "41 41 00 1F 00 00 00 00 00 6C 9F 40 1F 00 00 00 00 00 00 26 40 1F 00 00 00 00 00 00 2E 40 41 41 00 1F 00 "
        "00 00 00 00 00 00 40 1F 00 00 00 00 00 00 F0 3F 42 05 FF 00");
    EXPECT_EQ(b.Text(*fs[3]), u"=COUPNUM(DATE(2011;1;25);DATE(2011;11;15);2;1)");
    // A plain sheet name comes back quoted when the formula is turned into text.
    EXPECT_EQ(b.Text(*fs[0]), u"='Sheet2'!B3");
    EXPECT_EQ(b.Text(*fs[2]), u"=SUM(Sheet2:'My Sheet'!A1)");
}

TEST(FormulaEncode, SheetsMovedAndDeleted) {
    FakeBook b;
    auto f = b.Compile(u"Sheet2!A1");
    auto g = b.Compile(u"Sheet2!B5");
    ASSERT_TRUE(f && g);
    // Two references to the same sheet share one extern-sheet entry.
    EXPECT_EQ(f->Tree->Range->ExtSheet, g->Tree->Range->ExtSheet);
    std::swap(b.Sheets[0], b.Sheets[1]); // Sheet2 moves in front of Sheet1
    // PrepareSave is run again after the sheets change, so entries follow the sheet's new
    // position.
    b.Ext.PrepareSave();
    EXPECT_EQ(ToHex(b.Ext.ExternSheetBody()), "01 00 00 00 00 00 00 00");
    // Deleting the sheet: the formula is still written, as a 3-D #REF!, so the save goes on.
    b.Sheets.erase(b.Sheets.begin());
    b.Ext.PrepareSave();
    std::vector<uint8_t> out;
    ASSERT_EQ(b.Calc.EncodeCellFormula(*f, out, 1, 0, 0), 1);
    EXPECT_EQ(ToHex(out), "07 00 5C 00 00 00 00 00 00");
    EXPECT_EQ(ToHex(b.Ext.ExternSheetBody()), "01 00 00 00 FF FF FF FF");
    // Once the sheet is gone, the text also shows #REF! in place of the reference.
    EXPECT_EQ(b.Text(*f), u"=#REF!");
}

TEST(FormulaEncode, WorkbookWithoutReferencesWritesOwnSupBook) {
    FakeBook b({u"Sheet1", u"Sheet2"});
    b.Ext.PrepareSave();
    std::vector<uint8_t> recs;
    b.Ext.WriteSupBookRecords(recs, 2);
    EXPECT_EQ(ToHex(recs), "AE 01 04 00 02 00 01 04");
}

TEST(FormulaEncode, ArrayFormulas) {
    FakeBook b;
    auto master = b.Compile(u"SUM(A1:A3*C1:C3)");
    ASSERT_TRUE(master);
    auto af = std::make_unique<TXLSArrayFormula>();
    // The master cell is row 29, column 4. EncodeCellFormula is given the same cell as (column 4,
    // row 29).
    af->FirstRow = af->LastRow = af->MasterRow = 29;
    af->FirstCol = af->LastCol = af->MasterCol = 4;
    af->Master = true;
    master->SetArrayFormula(std::move(af));
    b.Ext.PrepareSave();
    std::vector<uint8_t> out;
    ASSERT_EQ(b.Calc.EncodeCellFormula(*master, out, 1, 4, 29), 1);
    EXPECT_EQ(ToHex(out), "05 00 01 1D 00 04 00");
    // The cell record holds only the short link, while EncodeArrayFormula writes the token array
    // itself.
    ASSERT_EQ(b.Calc.EncodeArrayFormula(*master, out, 1), 1);
    EXPECT_EQ(ToHex(out), "1D 00 1D 00 04 04 02 00 00 00 00 00 17 00 65 00 00 02 00 00 C0 00 C0 65 00 00 02 00 02 C0 "
                          "02 C0 05 42 01 04 00");
    EXPECT_EQ(b.Text(*master, 29, 4), u"{=SUM(A1:A3*C1:C3)}");

    auto m2 = b.Compile(u"A1:A3*2");
    auto a2 = std::make_unique<TXLSArrayFormula>();
    a2->FirstRow = 0;
    a2->LastRow = 2;
    a2->FirstCol = a2->LastCol = a2->MasterCol = 5;
    a2->Master = true;
    m2->SetArrayFormula(std::move(a2));
    ASSERT_EQ(b.Calc.EncodeArrayFormula(*m2, out, 1), 1);
    // The first 12 bytes are skipped, so only the tokens are compared.
    EXPECT_EQ(ToHex(std::vector<uint8_t>(out.begin() + 12, out.end())),
              "13 00 45 00 00 02 00 00 C0 00 C0 1F 00 00 00 00 00 00 00 40 05");

    // A member cell links to the master and prints the master's text.
    TXLSCompiledFormula member;
    // The member copies the master's range, clears Master and points Link at the master formula.
    auto link = std::make_unique<TXLSArrayFormula>(*m2->ArrayFormula);
    link->Master = false;
    link->Link = m2;
    member.SetArrayFormula(std::move(link));
    EXPECT_TRUE(member.IsArrayLink());
    ASSERT_EQ(b.Calc.EncodeCellFormula(member, out, 1, 5, 1), 1);
    EXPECT_EQ(ToHex(out), "05 00 01 00 00 05 00");
    EXPECT_EQ(b.Text(member, 1, 5), u"{=A1:A3*2}");
}

TEST(FormulaDecode, ReadsAndWritesBack) {
    const struct {
        const char* in;
        const char* out; // re-encoded bytes
        const char16_t* text;
    } cases[] = {
        {"03 00 1E 07 00", "09 00 1F 00 00 00 00 00 00 1C 40", u"=7"},
        {"07 00 1E 05 00 19 10 00 00", "0D 00 1F 00 00 00 00 00 00 14 40 42 01 04 00", u"=SUM(5)"},
        {"0C 00 60 01 01 00 00 00 00 00 42 01 A9 00 01 01 00 01 00 00 00 00 00 00 F0 3F 02 01 00 00 61 04 01 00 00 00 "
         "00 00 00 00 04 00 00 00 00 00 00 00 00",
         "0C 00 60 00 00 00 00 00 00 00 42 01 A9 00 01 01 00 01 00 00 00 00 00 00 F0 3F 02 01 00 01 61 00 04 01 00 00 "
         "00 "
         "00 00 00 00 04 00 00 00 00 00 00 00 00",
         u"=COUNTA({1,\"a\";TRUE,FALSE})"},
        // Err, MissArg, LENB, prompt and command bits, whole column from the BIFF8 grid.
        {"02 00 1C 07", "02 00 1C 07", u"=#DIV/0!"},
        {"0A 00 1D 01 16 1E 01 00 42 03 01 00", "10 00 1D 01 16 1F 00 00 00 00 00 00 F0 3F 42 03 01 00",
         u"=IF(TRUE;;1)"},
        {"08 00 44 00 00 00 C0 41 D3 00", "08 00 44 00 00 00 C0 41 D3 00", u"=LENB(A1)"},
        {"09 00 44 00 00 00 C0 42 81 04 80", "09 00 24 00 00 00 C0 42 01 04 00", u"=SUM(A1)"},
        {"09 00 25 00 00 FF FF 00 40 00 40", "09 00 45 00 00 FF FF 00 40 00 40", u"=A:A"},
        // An unknown variable-count id keeps its id; intersection and union keep their tokens and
        // are written as text (a blank, the list separator in parentheses).
        {"0C 00 24 00 00 00 C0 24 01 00 01 C0 0F 15", "0C 00 24 00 00 00 C0 24 01 00 01 C0 0F 15", u"=(A1 B2)"},
        // A MemArea wrapper is read past (its area list in the trailer too).
        {"16 00 26 00 00 00 00 0B 00 24 00 00 00 C0 24 01 00 01 C0 10 42 01 04 00 01 00 00 00 00 00 00 00 01 00",
         "0F 00 24 00 00 00 C0 24 01 00 01 C0 10 42 01 04 00", u"=SUM((A1;B2))"},
        {"0F 00 24 00 00 00 C0 24 01 00 01 C0 10 22 01 70 01", "0F 00 24 00 00 00 C0 24 01 00 01 C0 10 42 01 70 01",
         u""},
    };
    // Each case is decoded as version 0x600 and must consume exactly its input. It is then
    // re-encoded, and its text is compared.
    for (const auto& c : cases) {
        FakeBook b;
        const auto in = Hex(c.in);
        size_t pos = 0;
        auto f = b.Calc.DecodeFormula(in.data(), in.size(), pos, 0x600);
        ASSERT_TRUE(f) << c.in;
        EXPECT_EQ(pos, in.size()) << c.in;
        std::vector<uint8_t> out;
        ASSERT_EQ(b.Calc.EncodeFormula(*f, out, 1, 1, 0, 0), 1) << c.in;
        EXPECT_EQ(ToHex(out), c.out);
        EXPECT_EQ(b.Text(*f), c.text) << c.in;
    }
}

// Tokens written without parenthesis tokens (as some programs do) still print as the formula
// they compute.
TEST(FormulaDecode, ParenthesesTheTokensLeaveOut) {
    const struct {
        const char* in;
        const char16_t* text;
    } cases[] = {
        {"0B 00 1E 01 00 1E 02 00 03 1E 03 00 05", u"=(1+2)*3"}, // (1+2)*3
        {"0B 00 1E 01 00 1E 02 00 1E 03 00 04 04", u"=1-(2-3)"}, // 1-(2-3)
        {"0B 00 1E 01 00 1E 02 00 04 1E 03 00 04", u"=1-2-3"},   // (1-2)-3
        {"0B 00 1E 02 00 1E 03 00 1E 02 00 07 07", u"=2^(3^2)"}, {"08 00 1E 02 00 1E 02 00 07 13", u"=-(2^2)"},
        {"08 00 1E 01 00 1E 02 00 03 14", u"=(1+2)%"},           {"0B 00 1E 01 00 1E 02 00 08 1E 03 00 0B", u"=1&2=3"},
        {"0B 00 1E 01 00 1E 02 00 1E 03 00 0B 08", u"=1&(2=3)"},
    };
    // Parentheses are put back only where the tree needs them: 1-(2-3) keeps them, while (1-2)-3
    // prints as 1-2-3.
    for (const auto& c : cases) {
        FakeBook b;
        const auto in = Hex(c.in);
        size_t pos = 0;
        auto f = b.Calc.DecodeFormula(in.data(), in.size(), pos, 0x600);
        ASSERT_TRUE(f) << c.in;
        EXPECT_EQ(b.Text(*f), c.text) << c.in;
    }
}

TEST(FormulaDecode, Refusals) {
    for (const char* in :
         {"06 00 1E 01 00 1E 02 00", "01 00 03", "03 00 41 35 00", "02 00 18 00", "01 00 FF", "05 00 1F 00 00 00 00",
          "03 00 17 05 01", "0A 00 60 00 00 00 00 00 00 00 41 4C 00", "07 00 3A 05 00 00 00 00 00", "03 00 42 01 04"}) {
        // On refusal, pos stays at 0 rather than pointing part way into the input.
        FakeBook b;
        const auto bytes = Hex(in);
        size_t pos = 0;
        EXPECT_FALSE(b.Calc.DecodeFormula(bytes.data(), bytes.size(), pos, 0x600)) << in;
        EXPECT_EQ(pos, 0u);
    }
    // A huge array size announced by a short trailer is refused without allocating it.
    FakeBook b;
    const auto big = Hex("08 00 60 00 00 00 00 00 00 00 FF FF FF 01 00 00 00 00 00 00 F0 3F");
    size_t pos = 0;
    EXPECT_FALSE(b.Calc.DecodeFormula(big.data(), big.size(), pos, 0x600));
}

TEST(FormulaDecode, Biff5TokenArrays) {
    const struct {
        const char* in;
        const char16_t* text;
        const char* biff8;
    } cases[] = {
        {"09 00 44 00 C0 00 44 01 00 01 03", u"=A1+$B$2", "0B 00 44 00 00 00 C0 44 01 00 01 00 03"},
        // 8-bit strings follow the file's code page (936: GBK).
        {"06 00 17 04 D6 D0 CE C4", u"=\"中文\"", "07 00 17 02 01 2D 4E 87 65"},
        {"19 00 3B FF FF 00 00 00 00 00 00 00 00 01 00 02 00 00 C0 01 C0 00 01 42 01 04 00",
         u"=SUM(Sheet2:'My Sheet'!A1:B2)", "0F 00 3B 00 00 00 00 01 00 00 C0 01 C0 42 01 04 00"},
        // RefN offsets sign-extend from 14 bits.
        {"04 00 4C FF FF 00", u"=A4", "05 00 44 03 00 00 C0"},
    };
    for (const auto& c : cases) {
        FakeBook b;
        // Code page 936 must be set before decoding, since it decides how 8-bit strings become
        // text.
        b.Calc.SetCodePage(936);
        const auto in = Hex(c.in);
        size_t pos = 0;
        auto f = b.Calc.DecodeFormula(in.data(), in.size(), pos, 0x500);
        ASSERT_TRUE(f) << c.in;
        // Text is printed at row 4, column 0, the same cell that is passed to EncodeCellFormula
        // below, so the relative case resolves against the same position both times.
        EXPECT_EQ(b.Text(*f, 4, 0), c.text) << c.in;
        // Decoding can register sheets, so PrepareSave must run before encoding.
        b.Ext.PrepareSave();
        std::vector<uint8_t> out;
        ASSERT_EQ(b.Calc.EncodeCellFormula(*f, out, 1, 0, 4), 1);
        EXPECT_EQ(ToHex(out), c.biff8) << c.in;
    }
    // Another workbook's sheets and BIFF5 external names are left out, never misread.
    FakeBook b;
    for (const char* in : {"12 00 3A 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C0 00",
                           "19 00 39 FF FF 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00"}) {
        const auto bytes = Hex(in);
        size_t pos = 0;
        // Both inputs are refused as a whole rather than decoded with a wrong sheet or name.
        EXPECT_FALSE(b.Calc.DecodeFormula(bytes.data(), bytes.size(), pos, 0x500)) << in;
    }
}

// BIFF5 token arrays: the inverse of the decoder above (references with their flags in the row
// word, 3-D forms through the negated EXTERNSHEET number, 8-bit strings, 15-byte names); what
// BIFF5 cannot hold is refused so that the cell keeps its value.
TEST(FormulaEncode, Biff5ByteRows) {
    const struct {
        const char16_t* text;
        const char* bytes;
    } cases[] = {
        {u"A1+$B$2", "09 00 44 00 C0 00 44 01 00 01 03"},
        {u"\"中文\"", "06 00 17 04 D6 D0 CE C4"},
        {u"SUM(Sheet2:'My Sheet'!A1:B2)",
         "19 00 3B FE FF 00 00 00 00 00 00 00 00 01 00 02 00 00 C0 01 C0 00 01 42 01 04 00"},
        {u"Sheet2!A1", "12 00 5A FE FF 00 00 00 00 00 00 00 00 01 00 01 00 00 C0 00"},
        {u"SUM(A:A)", "0B 00 25 00 40 FF 7F 00 00 42 01 04 00"},
        {u"Rate*2", "19 00 43 01 00 00 00 00 00 00 00 00 00 00 00 00 00 1F 00 00 00 00 00 00 00 40 05"},
        {u"A20000", ""},
        {u"A1*A16385", ""},
    };
    for (const auto& c : cases) {
        FakeBook b;
        // Each case uses a fresh book with one defined name, "Rate", which the "Rate*2" case
        // refers to.
        b.Names = {u"Rate"};
        b.Calc.SetBiffVersion(1);
        b.Calc.SetCodePage(936);
        const std::vector<uint8_t> out = b.Bytes(c.text);
        // An empty expected string means the text cannot be written in this version, and Bytes
        // gives no bytes.
        if (*c.bytes) {
            EXPECT_EQ(ToHex(out), c.bytes) << U8(c.text);
        }
        if (!*c.bytes) {
            EXPECT_TRUE(out.empty()) << U8(c.text); // below the BIFF5 grid
            continue;
        }
        ASSERT_FALSE(out.empty()) << U8(c.text);
        size_t pos = 0;
        auto back = b.Calc.DecodeFormula(out.data(), out.size(), pos, 0x500);
        ASSERT_TRUE(back) << U8(c.text);
        EXPECT_EQ(pos, out.size()) << U8(c.text);
        // The decoded formula is compared with the text of a fresh compile rather than with the
        // input, so any normalisation in printing, such as quoting, applies to both sides.
        EXPECT_EQ(b.Text(*back), b.Text(*b.Compile(c.text))) << U8(c.text);
    }
    // An array constant read from a BIFF5 file goes back as it came: counts as they are, 8-bit text.
    FakeBook b;
    b.Calc.SetBiffVersion(1);
    const char* array = "0C 00 60 00 00 00 00 00 00 00 42 01 04 00 02 01 00 01 00 00 00 00 00 00 F0 3F 02 02 61 62";
    const auto in = Hex(array);
    size_t pos = 0;
    auto f = b.Calc.DecodeFormula(in.data(), in.size(), pos, 0x500);
    ASSERT_TRUE(f);
    std::vector<uint8_t> out;
    ASSERT_EQ(b.Calc.EncodeCellFormula(*f, out, 1, 0, 0), 1);
    // The bytes written must match the bytes read exactly.
    EXPECT_EQ(ToHex(out), array);
}

// The test builds a token array from the bytes 0x1D 0x01 followed by n bytes of 0x15, with the
// little-endian byte count after the two length bytes stored in front of them. For n = 100 the
// vector is 104 bytes long, so v[0] = 102 and v[1] = 0. Only n = 100 must decode.
TEST(FormulaDecode, DepthIsBounded) {
    FakeBook b;
    for (int n : {100, 2000}) {
        std::vector<uint8_t> v{0, 0, 0x1D, 1};
        for (int i = 0; i < n; ++i) v.push_back(0x15);
        v[0] = static_cast<uint8_t>((v.size() - 2) & 0xFF);
        v[1] = static_cast<uint8_t>((v.size() - 2) >> 8);
        size_t pos = 0;
        EXPECT_EQ(static_cast<bool>(b.Calc.DecodeFormula(v.data(), v.size(), pos, 0x600)), n == 100) << n;
    }
}

TEST(FormulaDecode, KindBOffsets) {
    FakeBook b;
    const auto in = Hex("05 00 4C FF FF 00 C0");
    size_t pos = 0;
    auto f = b.Calc.DecodeFormula(in.data(), in.size(), pos, 0x600);
    ASSERT_TRUE(f);
    // With kind 'B', the same bytes are written back unchanged.
    b.Calc.SetFormulaKind('B');
    std::vector<uint8_t> out;
    ASSERT_EQ(b.Calc.EncodeFormula(*f, out, 1, 1, 0, 0), 1);
    EXPECT_EQ(ToHex(out), "05 00 4C FF FF 00 C0");
    // Absolute references far down the sheet are not held to the offset range.
    auto g = b.Compile(u"$A$40000:$A$40010");
    ASSERT_EQ(b.Calc.EncodeFormula(*g, out, 0, 1, 0, 0), 1);
    EXPECT_EQ(ToHex(out), "09 00 25 3F 9C 49 9C 00 00 00 00");
    // Kind 'A' is restored before printing, so the offset below resolves against the cell at row
    // 5, column 2.
    b.Calc.SetFormulaKind('A');
    // In a cell formula the offset resolves against the cell.
    EXPECT_EQ(b.Text(*f, 5, 2), u"=C5");
}

TEST(FormulaText, SeparatorsNumbersAndColumns) {
    FakeBook b;
    auto f = b.Compile(u"SUM(A1:B2;3)");
    ASSERT_TRUE(f);
    EXPECT_EQ(b.Text(*f), u"=SUM(A1:B2;3)");
    // The separator setting affects both printing and parsing. "SUM(A1,B1)" compiles only while
    // the ',' separator is in force.
    b.Calc.UseInvariantSeparators();
    EXPECT_EQ(b.Text(*f), u"=SUM(A1:B2,3)");
    EXPECT_TRUE(b.Compile(u"SUM(A1,B1)"));
    b.Calc.RestoreSeparators();
    EXPECT_FALSE(b.Compile(u"SUM(A1,B1)"));
    auto s = b.Compile(u"\"a\"\"b\"");
    EXPECT_EQ(b.Text(*s), u"=\"a\"\"b\"");
    EXPECT_EQ(b.Text(*b.Compile(u"1/3")), u"=1/3");
    // Numbers print with 15 significant digits. An exponent always carries a sign and at least two
    // digits, so 1e-5 prints as "1E-05".
    EXPECT_EQ(FloatToStrSep(u'.', 1.0 / 3), u"0.333333333333333");
    EXPECT_EQ(FloatToStrSep(u',', 2.5), u"2,5");
    EXPECT_EQ(FloatToStrSep(u'.', 1e20), u"1E+20");
    EXPECT_EQ(FloatToStrSep(u'.', 1e-5), u"1E-05");
    EXPECT_EQ(FloatToStrSep(u'.', 1.5e-200), u"1.5E-200");
    EXPECT_EQ(FloatToStrSep(u'.', 123456789012345678.0), u"1.23456789012346E+17");
    EXPECT_EQ(FloatToStrSep(u'.', -0.5), u"-0.5");
    double v = 0;
    EXPECT_TRUE(StrToFloatSep(u"2,5", u',', v));
    EXPECT_EQ(v, 2.5);
    EXPECT_FALSE(StrToFloatSep(u"2.5", u',', v));
    EXPECT_FALSE(StrToFloatSep(u"", u'.', v));
    EXPECT_TRUE(b.Compile(u"1E+20+1E-5"));
    const struct {
        int c;
        const char16_t* t;
    } cols[] = {{0, u"A"}, {25, u"Z"}, {26, u"AA"}, {701, u"ZZ"}, {702, u"AAA"}, {16383, u"XFD"}};
    for (auto c : cols) EXPECT_EQ(ColumnLetters(c.c), c.t);
    for (const char16_t* t : {u"SUM($A:$C)", u"SUM(1:3)", u"$A$1:B$2", u"-A1%", u"IF(A1<>\"\";1;0)"}) {
        auto g = b.Compile(t);
        ASSERT_TRUE(g) << U8(t);
        EXPECT_EQ(b.Text(*g), u"=" + std::u16string(t));
    }
}

TEST(FormulaCopy, OffsetAndAdjusted) {
    FakeBook b;
    auto text = [&](const std::shared_ptr<TXLSCompiledFormula>& f) { return b.Text(*f); };
    auto f = b.Compile(u"A1+$B$2");
    // The first argument shifts rows and the second shifts columns, as the SUM(3:3) cases below
    // show. Absolute parts such as $B$2 stay where they are.
    EXPECT_EQ(text(f->CloneOffset(1, 1)), u"=B2+$B$2");
    EXPECT_EQ(text(b.Compile(u"A1")->CloneOffset(-1, 0)), u"=#REF!");
    // A reference moved off the sheet in either direction becomes #REF!. It is still encoded
    // without failing, as the next lines show.
    EXPECT_EQ(text(b.Compile(u"A1")->CloneOffset(0, 16384)), u"=#REF!");
    std::vector<uint8_t> out;
    ASSERT_EQ(b.Calc.EncodeCellFormula(*b.Compile(u"A1")->CloneOffset(-1, 0), out, 1, 0, 0), 1);
    EXPECT_EQ(ToHex(out), "05 00 4A 00 00 00 00");
    // A whole row ignores a column shift because its columns are absolute.
    EXPECT_EQ(text(b.Compile(u"SUM(3:3)")->CloneOffset(0, 1)), u"=SUM(3:3)");
    EXPECT_EQ(text(b.Compile(u"SUM(3:3)")->CloneOffset(2, 1)), u"=SUM(5:5)");
    EXPECT_EQ(text(b.Compile(u"B2:A1")->CloneOffset(0, 0)), u"=B2:A1");
    // The fields follow CloneAdjusted's argument order, and firstRow is zero-based. In the first
    // row, rows 3 to 5 are deleted (firstRow 2, rowShift -3), which moves A10:A20 up by three to
    // A7:A17. Deleting rows inside a range only pulls its end up (A20 becomes A17), and deleting
    // exactly its rows leaves #REF!.
    const struct {
        const char16_t* in;
        int firstRow, firstCol, colShift, rowShift, lastCol, lastRow;
        const char16_t* out;
    } adj[] = {
        {u"SUM(A10:A20)", 2, 0, 0, -3, 16383, 1048575, u"=SUM(A7:A17)"},   // rows 3-5 deleted
        {u"SUM(A10:A20)", 9, 0, 0, -11, 16383, 1048575, u"=SUM(#REF!)"},   // exactly its rows deleted
        {u"SUM(A10:A20)", 12, 0, 0, -3, 16383, 1048575, u"=SUM(A10:A17)"}, // rows 13-15 deleted
        {u"SUM(A10:A20)", 4, 0, 0, 2, 16383, 1048575, u"=SUM(A12:A22)"},   // rows inserted above
        {u"A3", 2, 0, 0, -1, 16383, 1048575, u"=#REF!"},
        {u"C1+A1", 0, 1, -1, 0, 16383, 1048575, u"=B1+A1"},
        {u"SUM(A:A)", 0, 0, 0, 5, 16383, 1048575, u"=SUM(A:A)"},
    };
    for (const auto& a : adj) {
        auto g = b.Compile(a.in);
        ASSERT_TRUE(g) << U8(a.in);
        EXPECT_EQ(text(g->CloneAdjusted(a.firstRow, a.firstCol, a.colShift, a.rowShift, a.lastCol, a.lastRow)), a.out)
            << U8(a.in);
    }
}

namespace {
// A stub evaluator that returns a fixed Result and Code. It counts its calls, so the tests can
// tell a cached result from a new evaluation.
struct CountingEvaluator : IXLSEvaluator {
    int Calls = 0;
    XLSCalcValue Result = 0.0;
    int Code = 1;
    int Evaluate(const TXLSCompiledFormula&, int, int32_t, int32_t, bool, XLSCalcValue& out) override {
        ++Calls;
        out = Result;
        return Code;
    }
};
} // namespace

TEST(FormulaCalc, PassesBusyFlagAndEmptyResults) {
    FakeBook b;
    auto f = b.Compile(u"B9");
    XLSCalcValue v;
    // The third argument is the pass number. Without an evaluator the call gives -100 and leaves
    // Busy unset.
    EXPECT_EQ(b.Calc.CalcCellFormula(1, *f, 0, v, 0, 0), -100); // no evaluator yet
    EXPECT_FALSE(f->Busy);
    CountingEvaluator e;
    b.Calc.SetEvaluator(&e);
    e.Result = std::monostate{};
    ASSERT_EQ(b.Calc.CalcCellFormula(1, *f, 7, v, 0, 0), 1);
    // An empty evaluator result comes back as an integer value.
    EXPECT_TRUE(std::holds_alternative<int64_t>(v));
    ASSERT_EQ(b.Calc.CalcCellFormula(1, *f, 7, v, 0, 0), 1);
    // A second call in the same pass, 7, reuses the cached result instead of evaluating again.
    EXPECT_EQ(e.Calls, 1);
    f->Busy = true;
    // A formula already marked Busy gives -101 without calling the evaluator.
    EXPECT_EQ(b.Calc.CalcCellFormula(1, *f, 8, v, 0, 0), -101);
    f->Busy = false;
    e.Code = 7;
    EXPECT_EQ(b.Calc.CalcCellFormula(1, *f, 9, v, 0, 0), 7);
    EXPECT_FALSE(f->Busy);
    // An error is the formula's result for the pass like any value.
    EXPECT_EQ(v, XLSCalcValue(XLSCalcError{7}));
    EXPECT_EQ(b.Calc.CalcCellFormula(1, *f, 9, v, 0, 0), 7);
    EXPECT_EQ(e.Calls, 2);
    // What cannot be computed has no value (no file gave one).
    e.Code = -100;
    // A result that cannot be computed clears the value and resets PassId to 0, so a later pass
    // evaluates the formula again instead of using a cache.
    EXPECT_EQ(b.Calc.CalcCellFormula(1, *f, 10, v, 0, 0), -100);
    EXPECT_EQ(v, XLSCalcValue());
    EXPECT_EQ(f->PassId, 0);
}

// The committed cross-check of the built-in table against the ids LibreOffice writes
// (scripts/xls_function_ids.py): 228 of 234 agree; the other six LibreOffice writes otherwise.
TEST(FormulaFunctions, IdsAgreeWithLibreOffice) {
    // The file's columns are name, id, argument kind, "Func" or "FuncVar", and LibreOffice's id.
    // Names are widened character by character, which suits ASCII names. A missing file gives zero
    // rows and fails the row count below.
    std::ifstream in(qmtest::DataFile("function_ids_lo.tsv"));
    std::string line;
    int agree = 0, rows = 0;
    std::set<std::string> other;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream ss(line);
        std::string name, id, count, kind, lo;
        std::getline(ss, name, '\t');
        std::getline(ss, id, '\t');
        std::getline(ss, count, '\t');
        std::getline(ss, kind, '\t');
        std::getline(ss, lo, '\t');
        ++rows;
        const THashFuncEntry* e = BuiltInFunctions().Entry(std::u16string(name.begin(), name.end()));
        ASSERT_TRUE(e) << name;
        EXPECT_EQ(e->Id, std::stoi(id)) << name;
        // A name agrees only when both the id and the argument kind match: a fixed ArgCount must
        // go with "Func" and a negative one with "FuncVar".
        const bool same =
            std::stoi(lo) == e->Id && ((e->ArgCount >= 0 && kind == "Func") || (e->ArgCount < 0 && kind == "FuncVar"));
        if (same) ++agree;
        else other.insert(name);
    }
    EXPECT_EQ(rows, 234);
    EXPECT_EQ(agree, 228);
    // TRUE and FALSE become Bool tokens; the others LibreOffice does not export as such.
    EXPECT_EQ(other, (std::set<std::string>{"TRUE", "FALSE", "CALL", "REGISTER.ID", "PHONETIC", "ERROR.TYPE"}));
}
