// The .xls reader: records built by hand in bare BIFF streams, and our own writer's streams read
// back; damaged streams end with a result code, never a crash.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/biff/XLSPassedOverRecords.h"
#include "spreadsheet/formats/biff/XLSStyleRecords.h"
#include "spreadsheet/formats/biff/XLSWorkbookReader.h"
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSKeptParts.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "spreadsheet/formats/XLSFileRead.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xls_reader_test {

using namespace qm::xls;

namespace {

// A bare BIFF stream built record by record.
struct Stream {
    std::string Bytes;
    Stream& Rec(uint16_t id, const std::vector<uint8_t>& body) {
        Bytes += static_cast<char>(id & 0xFF);
        Bytes += static_cast<char>(id >> 8);
        Bytes += static_cast<char>(body.size() & 0xFF);
        Bytes += static_cast<char>(body.size() >> 8);
        Bytes.append(body.begin(), body.end());
        return *this;
    }
    // Globals BOF (version), an SST when given, EOF, then one worksheet's BOF.
    static Stream Book(uint16_t version = 0x0600) {
        Stream s;
        s.Rec(0x0809, B().W(version).W(5).W(0).W(0).D(0).D(0).V);
        s.Rec(0x0085, B().D(0).U(0).U(0).U(2).U(0).Raw("S1").V);
        return s;
    }
    Stream& SheetStart(uint16_t version = 0x0600) {
        Rec(0x000A, {});
        return Rec(0x0809, B().W(version).W(0x10).W(0).W(0).D(0).D(0).V);
    }
    Stream& End() { return Rec(0x000A, {}); }

    struct B {
        std::vector<uint8_t> V;
        B& U(uint32_t x) {
            V.push_back(static_cast<uint8_t>(x));
            return *this;
        }
        B& W(uint32_t x) { return U(x).U(x >> 8); }
        B& D(uint32_t x) { return W(x).W(x >> 16); }
        B& F(double d) {
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            return D(static_cast<uint32_t>(bits)).D(static_cast<uint32_t>(bits >> 32));
        }
        B& Raw(const char* s) {
            V.insert(V.end(), s, s + std::strlen(s));
            return *this;
        }
        // BIFF8 string with a 16-bit count, 8-bit characters.
        B& Str16(const char* s) { return W(static_cast<uint32_t>(std::strlen(s))).U(0).Raw(s); }
    };
};

struct Loaded {
    std::shared_ptr<TXLSWorkbook> Book = TXLSWorkbook::Create();
    int Result = 0;
    std::string Error;
    explicit Loaded(const std::string& bytes, const std::string& password = {}) {
        Result = LoadWorkbookFromBytes(*Book, bytes, &Error, password);
    }
    IXLSWorksheet& Sheet(int i = 1) { return *Book->GetWorksheets().RawItem(i); }
    XLSVariant Value(int32_t r, int32_t c, int sheet = 1) { return Sheet(sheet).GetCellValue(r, c); }
};

double Num(const XLSVariant& v) { return std::holds_alternative<double>(v) ? std::get<double>(v) : -9999; }
std::string Text(const XLSVariant& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "?";
}

using B = Stream::B;

} // namespace

TEST(XlsReader, CellRecordsAndRKValues) {
    Stream s = Stream::Book();
    s.SheetStart();
    const uint32_t rks[] = {0x3FF00000, 0x3FF00001, 0x000001EE, 0x0000C0E7, 0xFFFFFFEE, 0x00000002};
    const double want[] = {1.0, 0.01, 123, 123.45, -5, 0};
    for (int i = 0; i < 6; ++i) s.Rec(0x027E, B().W(i).W(0).W(15).D(rks[i]).V);
    s.Rec(0x0203, B().W(0).W(1).W(15).F(2.5).V);
    s.Rec(0x00BD, B().W(1).W(1).W(15).D(0x3FF00000).W(15).D(0x000001EE).W(2).V); // B2:C2
    s.Rec(0x0205, B().W(2).W(1).W(15).U(1).U(0).V);                              // TRUE
    s.Rec(0x0205, B().W(2).W(2).W(15).U(7).U(1).V);                              // #DIV/0!
    s.Rec(0x0204, B().W(3).W(1).W(15).Str16("label").V);
    s.Rec(0x00BE, B().W(0).W(2).W(15).W(15).W(3).V); // MULBLANK of length 10: C1, D1
    s.End();
    Loaded l(s.Bytes);
    ASSERT_EQ(l.Result, 1) << l.Error;
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(Num(l.Value(i, 0)), want[i]) << i;
    EXPECT_DOUBLE_EQ(Num(l.Value(0, 1)), 2.5);
    EXPECT_DOUBLE_EQ(Num(l.Value(1, 1)), 1.0);
    EXPECT_DOUBLE_EQ(Num(l.Value(1, 2)), 123);
    EXPECT_EQ(l.Value(2, 1), XLSVariant(true));
    EXPECT_EQ(l.Value(2, 2), XLSVariant(XLSError{7}));
    EXPECT_EQ(Text(l.Value(3, 1)), "label");
    EXPECT_TRUE(l.Sheet().Cells().FindCell(0, 2));
    EXPECT_TRUE(l.Sheet().Cells().FindCell(0, 3));
    EXPECT_FALSE(l.Sheet().Cells().FindCell(0, 4));
}

// Cells come in any order and more than once; each record sets the cell as it says, whether the
// cell is new or already there, at a row's end or before cells it has. Read from bytes and from
// a file (mapped), alike.
TEST(XlsReader, CellRecordsInAnyOrderAndRepeated) {
    Stream s = Stream::Book();
    s.Rec(0x00FC, B().D(2).D(2).Str16("x").Str16("y").V);
    s.SheetStart();
    s.Rec(0x0208, B().W(0).W(0).W(200).W(300).W(0).W(0).D(0x0100).V);
    s.Rec(0x0203, B().W(0).W(70).W(15).F(70).V); // a second block first
    s.Rec(0x0203, B().W(0).W(5).W(15).F(5).V);   // then before it
    s.Rec(0x003C, B().D(0xDEADBEEF).V);          // a CONTINUE after a cell changes nothing
    s.Rec(0x00FD, B().W(0).W(3).W(15).D(1).V);   // before the row's last cell
    s.Rec(0x0203, B().W(0).W(3).W(15).F(3.5).V); // the text replaced by a number
    s.Rec(0x00FD, B().W(0).W(5).W(15).D(0).V);   // the number replaced by a text
    s.Rec(0x0201, B().W(0).W(70).W(15).V);       // blanked
    s.Rec(0x00BD, B().W(1).W(8).W(15).D(0x000001EE).W(15).D(0x3FF00000).W(9).V); // I2:J2
    s.Rec(0x027E, B().W(1).W(2).W(15).D(0x00000006).V);                          // C2 after them
    for (int c = 0; c < 70; ++c) s.Rec(0x027E, B().W(2).W(c).W(15).D(uint32_t(c) << 2 | 2).V);
    s.End();
    const qmtest::TempDir dir;
    const std::string file = dir.write("cells.xls", s.Bytes).string();
    for (bool fromFile : {false, true}) {
        auto book = TXLSWorkbook::Create();
        std::string error;
        const int r =
            fromFile ? LoadWorkbookFromFile(*book, file, &error) : LoadWorkbookFromBytes(*book, s.Bytes, &error);
        ASSERT_EQ(r, 1) << error;
        IXLSWorksheet& sh = *book->GetWorksheets().RawItem(1);
        const auto v = [&](int32_t row, int32_t c) { return sh.GetCellValue(row, c); };
        EXPECT_EQ(v(0, 3), XLSVariant(3.5)) << fromFile;
        EXPECT_EQ(Text(v(0, 5)), "x") << fromFile;
        EXPECT_EQ(v(0, 70), XLSVariant{}) << fromFile;
        EXPECT_TRUE(sh.Cells().FindCell(0, 70)) << fromFile;
        EXPECT_EQ(v(1, 2), XLSVariant(1.0)) << fromFile;
        EXPECT_EQ(v(1, 8), XLSVariant(123.0)) << fromFile;
        EXPECT_EQ(v(1, 9), XLSVariant(1.0)) << fromFile;
        for (int c = 0; c < 70; ++c) EXPECT_EQ(v(2, c), XLSVariant(double(c))) << c;
        EXPECT_EQ(sh.Cells().CellCount(), 3 + 3 + 70) << fromFile;
        // The row and the sheet know where their cells are.
        ASSERT_TRUE(sh.Rows().GetRow(0)) << fromFile;
        EXPECT_EQ(sh.Rows().GetRow(0)->FirstColumn, 3) << fromFile;
        EXPECT_EQ(sh.Rows().GetRow(0)->LastColumn, 70) << fromFile;
        EXPECT_EQ(sh.Cells().LastColumn(), 70) << fromFile;
        // Walking a row gives its cells in column order.
        std::vector<int32_t> columns;
        for (const TXLSCellRef* c = sh.Cells().GetFirstCellInRow(1); c; c = sh.Cells().GetNextCellInRow(*c))
            columns.push_back(c->Column);
        EXPECT_EQ(columns, (std::vector<int32_t>{2, 8, 9})) << fromFile;
    }
}

// A cell of a formatted row or column keeps the format it was saved with: its own, or the
// default one where the row's or column's would show otherwise.
TEST(XlsReader, CellsOfFormattedRowsKeepTheirOwnFormat) {
    const qmtest::TempDir dir;
    const std::string file = (dir.path() / "formats.xls").string();
    {
        auto book = TXLSWorkbook::Create();
        IXLSWorksheet& s = *book->GetWorksheets().Add();
        const int bold = qmtest::UnheldBoldXF(book->XFs());
        s.Rows().SetRowXF(1, bold);
        s.Columns().SetColumnXF(4, bold);
        s.SetCellValue(1, 0, 1.0); // takes the row's format
        s.SetCellValue(0, 4, 2.0); // takes the column's
        s.SetCellValue(1, 1, 3.0);
        s.SetCellXF(1, 1, 15);     // the default format in a bold row
        s.SetCellValue(0, 0, 4.0); // no format anywhere
        ASSERT_EQ(book->SaveAs(file), 1);
    }
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*book, file, &error), 1) << error;
    IXLSWorksheet& s = *book->GetWorksheets().RawItem(1);
    const TXLSStyleXFs& xfs = book->XFs();
    const auto bold = [&](int32_t r, int32_t c) { return xfs.GetXF(s.GetCellXF(r, c)).FontIndex != 0; };
    EXPECT_TRUE(bold(1, 0));
    EXPECT_TRUE(bold(0, 4));
    EXPECT_FALSE(bold(1, 1));
    EXPECT_FALSE(bold(0, 0));
    EXPECT_EQ(s.GetCellValue(1, 1), XLSVariant(3.0));
}

TEST(XlsReader, SharedStringsAcrossContinueWithEncodingSwitch) {
    Stream s = Stream::Book();
    // "ab" 8-bit then "cd" continued as UTF-16; then "中" in UTF-16, whose header lies in a third body.
    s.Rec(0x00FC, B().D(2).D(2).W(4).U(0).Raw("ab").V);
    s.Rec(0x003C, B().U(1).W('c').W('d').V);
    s.Rec(0x003C, B().W(1).U(1).W(0x4E2D).V);
    s.SheetStart();
    s.Rec(0x00FD, B().W(0).W(0).W(15).D(0).V);
    s.Rec(0x00FD, B().W(0).W(1).W(15).D(1).V);
    s.End();
    Loaded l(s.Bytes);
    ASSERT_EQ(l.Result, 1) << l.Error;
    EXPECT_EQ(Text(l.Value(0, 0)), "abcd");
    EXPECT_EQ(Text(l.Value(0, 1)), "中");
}

// A string table whose lengths are wrong loses text: the file is reported as damaged rather
// than opened with strings swallowed or missing.
TEST(XlsReader, DamagedStringTableIsReported) {
    const struct {
        const char* what;
        std::vector<uint8_t> sst;
        uint32_t cell;
    } cases[] = {
        // "ab" claims 9 characters: it swallows "cd" and runs past the table.
        {"length past the end", B().D(2).D(2).W(9).U(0).Raw("ab").W(2).U(0).Raw("cd").V, 0},
        // "a" claims 3 characters: the rest of the table is read from the wrong place.
        {"length into the next", B().D(3).D(3).W(3).U(0).Raw("a").W(2).U(0).Raw("cd").W(2).U(0).Raw("ef").V, 0},
        // A cell refers to a string the table does not have.
        {"index past the table", B().D(1).D(1).W(2).U(0).Raw("ab").V, 7},
    };
    for (const auto& c : cases) {
        Stream s = Stream::Book();
        s.Rec(0x00FC, c.sst);
        s.SheetStart();
        s.Rec(0x00FD, B().W(0).W(0).W(15).D(c.cell).V);
        s.End();
        Loaded l(s.Bytes);
        EXPECT_EQ(l.Result, xlsBiffDamaged) << c.what;
        EXPECT_EQ(l.Error, "文件已损坏（共享字符串表有误，部分文字无法正确读出），无法读取。") << c.what;
    }
}

// Strings read whole from one record: 8-bit characters above 127, surrogate pairs, lone
// surrogates, rich-text runs and extended data passed over.
TEST(XlsReader, SharedStringCharacters) {
    Stream s = Stream::Book();
    B sst;
    sst.D(6).D(6);
    sst.W(2).U(0).U(0xE9).U('a');                  // "éa" in 8 bits
    sst.W(3).U(1).W('a').W(0xD83D).W(0xDE00);      // "a😀"
    sst.W(2).U(1).W(0xDE00).W('b');                // a lone low surrogate
    sst.W(2).U(1).W('c').W(0xD83D);                // a lone high one at the end
    sst.W(2).U(0x08).W(1).Raw("ri").D(0x00050000); // rich text: one run
    sst.W(1).U(0x04).D(3).Raw("e").U(1).U(2).U(3); // extended data: 3 bytes
    s.Rec(0x00FC, sst.V);
    s.SheetStart();
    for (int i = 0; i < 6; ++i) s.Rec(0x00FD, B().W(0).W(i).W(15).D(i).V);
    s.End();
    Loaded l(s.Bytes);
    ASSERT_EQ(l.Result, 1) << l.Error;
    const char* want[] = {"\xC3\xA9"
                          "a",
                          "a\xF0\x9F\x98\x80",
                          "\xEF\xBF\xBD"
                          "b",
                          "c\xEF\xBF\xBD",
                          "ri",
                          "e"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Text(l.Value(0, i)), want[i]) << i;
}

TEST(XlsReader, HeaderSectionsAndUnmarkedText) {
    const struct {
        const char* text;
        const char* left;
        const char* centre;
        const char* right;
    } cases[] = {
        {"&LLeft&CMid&RRight", "Left", "Mid", "Right"},
        {"&P", "", "&P", ""}, // no marker: the centre part
        {"a&&Rb", "", "a&Rb", ""},
    };
    for (const auto& c : cases) {
        Stream s = Stream::Book();
        s.SheetStart().Rec(0x0014, B().Str16(c.text).V).End();
        Loaded l(s.Bytes);
        ASSERT_EQ(l.Result, 1) << l.Error;
        const TXLSPageSetup& p = l.Sheet().PageSetup();
        EXPECT_EQ(p.GetHeader(TXLSPageSetup::Left), c.left) << c.text;
        EXPECT_EQ(p.GetHeader(TXLSPageSetup::Center), c.centre) << c.text;
        EXPECT_EQ(p.GetHeader(TXLSPageSetup::Right), c.right) << c.text;
    }
}

TEST(XlsReader, Biff5TextFollowsTheCodePage) {
    Stream s;
    s.Rec(0x0809, B().W(0x0500).W(5).W(0).W(0).V);
    s.Rec(0x0042, B().W(936).V);
    s.Rec(0x0085, B().D(0).U(0).U(0).U(4).Raw("\xB1\xED\xD2\xBB").V); // 表一
    s.SheetStart(0x0500);
    s.Rec(0x0204, B().W(0).W(0).W(15).W(4).Raw("\xD6\xD0\xCE\xC4").V); // 中文
    s.Rec(0x0014, B().U(2).Raw("&P").V);
    s.End();
    Loaded l(s.Bytes);
    ASSERT_EQ(l.Result, 1) << l.Error;
    EXPECT_EQ(l.Sheet().GetName(), "表一");
    EXPECT_EQ(Text(l.Value(0, 0)), "中文");
    EXPECT_EQ(l.Sheet().PageSetup().GetHeader(TXLSPageSetup::Center), "&P");
}

TEST(XlsReader, DatesOfA1904Workbook) {
    Stream s = Stream::Book();
    s.Rec(0x0022, B().W(1).V);
    for (int i = 0; i < 16; ++i)
        s.Rec(0x00E0, B().W(0).W(i == 15 ? 0 : 14).W(i < 15 ? 0xFFF5 : 0).W(0x20).D(0).D(0).D(0).W(0).V);
    s.Rec(0x00E0, B().W(0).W(14).W(0).W(0x20).D(0).D(0).D(0).W(0).V); // XF 16: date
    s.SheetStart();
    s.Rec(0x0203, B().W(0).W(0).W(16).F(100).V);
    s.Rec(0x0203, B().W(0).W(1).W(15).F(100).V);
    s.End();
    Loaded l(s.Bytes);
    ASSERT_EQ(l.Result, 1) << l.Error;
    const TXLSCellRef* a = l.Sheet().Cells().FindCell(0, 0);
    const TXLSCellRef* b = l.Sheet().Cells().FindCell(0, 1);
    ASSERT_TRUE(a && b);
    // The file's serials as they are, for date cells too.
    EXPECT_DOUBLE_EQ(a->Number, 100);
    EXPECT_DOUBLE_EQ(b->Number, 100);
    EXPECT_EQ(l.Sheet().GetCellValue(0, 0), XLSVariant(100.0));
}

TEST(XlsReader, WindowSelectionAndOutlineSettings) {
    Stream s = Stream::Book();
    s.SheetStart();
    s.Rec(0x0081, B().W(0x0040 | 0x0100).V); // summary rows below, summary columns left, fit to pages
    s.Rec(0x00A1, B().W(9).W(100).W(1).W(1).W(2).W(0).W(600).W(600).F(0.3).F(0.4).W(1).V);
    s.Rec(0x023E, B().W(0x0002 | 0x0008 | 0x0200).W(0).W(0).W(64).W(0).W(0).W(0).D(0).V);
    s.Rec(0x0041, B().W(1).W(2).W(2).W(1).W(0).V);
    s.Rec(0x001D, B().U(3).W(0).W(0).W(0).W(1).W(0).W(16383).U(0).U(0).V);
    s.Rec(0x00A0, B().W(3).W(2).V);
    s.Rec(0x001D, B().U(3).W(0).W(0).W(5).W(1).W(0).W(0).U(0).U(0).V); // active index past the list
    s.End();
    Loaded l(s.Bytes);
    ASSERT_EQ(l.Result, 1) << l.Error;
    IXLSWorksheet& sh = l.Sheet();
    EXPECT_TRUE(sh.Outline().GetSummaryRowBelow());
    EXPECT_FALSE(sh.Outline().GetSummaryColumnRight());
    EXPECT_TRUE(sh.PageSetup().IsFitToPages());
    EXPECT_EQ(sh.PageSetup().GetFitToPagesWide(), 1);
    EXPECT_EQ(sh.PageSetup().GetFitToPagesTall(), 2);
    EXPECT_EQ(sh.PageSetup().GetPaperCode(), 9);
    EXPECT_EQ(sh.PageSetup().GetOrientation(), xlsLandscape);
    EXPECT_DOUBLE_EQ(sh.PageSetup().HeaderMargin, 0.3);
    EXPECT_TRUE(sh.GetFrozenPanes());
    EXPECT_TRUE(sh.GetSelected());
    EXPECT_EQ(sh.GetSelectionArea(), (XLSArea{0, 0, 65535, 0}));
    EXPECT_EQ(sh.GetZoom(), 150);
}

TEST(XlsReader, SharedAndArrayFormulas) {
    Stream s = Stream::Book();
    s.SheetStart();
    auto exp = [](int r, int c) { return B().W(5).U(1).W(r).W(c).V; };
    auto formula = [&](int r, int c, double v, int ar, int ac) {
        B b;
        b.W(r).W(c).W(15).F(v).W(0x0008).D(0);
        auto t = exp(ar, ac);
        b.V.insert(b.V.end(), t.begin(), t.end());
        return b.V;
    };
    for (int r = 1; r <= 3; ++r) s.Rec(0x0203, B().W(r).W(0).W(15).F(r).V);
    s.Rec(0x0006, formula(1, 1, 2, 1, 1));
    // SHRFMLA B2:B4: RefN(-0 rows, -1 column) * 2 -> A?*2
    s.Rec(0x04BC, B().W(1).W(3).U(1).U(1).U(0).U(3).W(9).U(0x4C).W(0).W(0xFFFF | 0xC000).U(0x1E).W(2).U(0x05).V);
    s.Rec(0x0006, formula(2, 1, 4, 1, 1));
    s.Rec(0x0006, formula(3, 1, 6, 1, 1));
    // An array formula over C2:C3: {=A2:A3*10}
    s.Rec(0x0006, formula(1, 2, 10, 1, 2));
    s.Rec(0x0221,
          B().W(1).W(2).U(2).U(2).W(0).D(0).W(13).U(0x65).W(1).W(2).W(0xC000).W(0xC000).U(0x1E).W(10).U(0x05).V);
    s.Rec(0x0006, formula(2, 2, 20, 1, 2));
    s.End();
    Loaded l(s.Bytes);
    ASSERT_EQ(l.Result, 1) << l.Error;
    IXLSWorksheet& sh = l.Sheet();
    EXPECT_EQ(sh.GetCellFormulaText(1, 1), "A2*2");
    EXPECT_EQ(sh.GetCellFormulaText(2, 1), "A3*2");
    EXPECT_EQ(sh.GetCellFormulaText(3, 1), "A4*2");
    EXPECT_DOUBLE_EQ(Num(l.Value(3, 1)), 6);
    XLSArea a;
    ASSERT_TRUE(sh.GetCellArrayArea(2, 2, a));
    EXPECT_EQ(a, (XLSArea{1, 2, 2, 2}));
    // The member links to the master's formula (the model evaluates the master).
    EXPECT_EQ(sh.GetCellFormulaText(2, 2), "A2:A3*10");
    EXPECT_DOUBLE_EQ(Num(l.Value(1, 2)), 10);
}

TEST(XlsReader, FormulaResultsFromStringRecordsAndOptions) {
    Stream s = Stream::Book();
    s.SheetStart();
    // ="x"&"y" with a text result in STRING; options bit 0 set on the second: no cached value kept.
    const std::vector<uint8_t> tokens = {9, 0, 0x17, 1, 0, 'x', 0x17, 1, 0, 'y', 0x08};
    auto rec = [&](int c, uint16_t options) {
        B b;
        b.W(0).W(c).W(15).U(0).U(0).D(0).W(0xFFFF).W(options).D(0);
        b.V.insert(b.V.end(), tokens.begin(), tokens.end());
        return b.V;
    };
    s.Rec(0x0006, rec(0, 0)).Rec(0x0207, B().Str16("xy").V);
    s.Rec(0x0006, rec(1, 1));
    s.End();
    Loaded l(s.Bytes);
    ASSERT_EQ(l.Result, 1) << l.Error;
    auto f0 = l.Sheet().GetCellCompiledFormula(0, 0);
    auto f1 = l.Sheet().GetCellCompiledFormula(0, 1);
    ASSERT_TRUE(f0 && f1);
    EXPECT_EQ(f0->CachedValue, XLSCalcValue(std::u16string(u"xy")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(f1->CachedValue));
}

TEST(XlsReader, ResultCodesOfBadFiles) {
    // Unknown types.
    {
        Loaded l(std::string("\x01\x02\x03", 3));
        EXPECT_EQ(l.Result, xlsUnknownType);
    }
    // A globals BOF of version 0x0400: nothing is read.
    {
        Stream s;
        s.Rec(0x0809, B().W(0x0400).W(5).W(0).W(0).V).End();
        Loaded l(s.Bytes);
        EXPECT_EQ(l.Result, xlsBiffDamaged);
        EXPECT_EQ(l.Book->GetWorksheets().GetCount(), 0);
        EXPECT_FALSE(l.Error.empty());
    }
    // A stream that stops inside its sheet keeps what it read and says so.
    {
        Stream s = Stream::Book();
        s.SheetStart().Rec(0x0203, B().W(0).W(0).W(15).F(7).V);
        Loaded l(s.Bytes);
        EXPECT_EQ(l.Result, xlsBiffNoEndOfFile);
        EXPECT_DOUBLE_EQ(Num(l.Value(0, 0)), 7);
    }
    // A protected file without a password.
    {
        Stream s = Stream::Book();
        s.Rec(0x002F, B().W(1).W(1).W(1).V).SheetStart().End();
        Loaded l(s.Bytes);
        EXPECT_LT(l.Result, -1000);
        EXPECT_FALSE(l.Error.empty());
    }
}

TEST(XlsReader, ShortRecordsAndOutOfRangeIndexesAreSafe) {
    // Every record of a small workbook cut to every shorter length, and a WINDOW1 whose active tab
    // lies past the sheets: loads end with a result, never a crash.
    const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> records = {
        {0x0031, B().W(200).W(0).W(0x7FFF).W(400).W(0).U(0).U(0).U(0).U(0).U(5).U(0).Raw("Arial").V},
        {0x00E0, B().W(0).W(0).W(0).W(0x20).D(0).D(0).D(0).W(0).V},
        {0x0092, B().W(2).D(0xFF).D(0xFF00).V},
        {0x003D, B().W(0).W(0).W(100).W(100).W(0x38).W(7).W(9).W(1).W(600).V},
        {0x0018, B().W(0).U(0).U(1).W(3).W(0).W(0).D(0).U(0).Raw("x").U(0x1E).W(1).V},
        {0x0017, B().W(3).W(0).W(0).W(0).V},
        {0x041E, B().W(164).Str16("0.00").V},
    };
    const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> sheet = {
        {0x00E5, B().W(2).W(3).W(4).W(0).W(1).V},
        {0x001B, B().W(3).W(5).W(0).W(255).V},
        {0x001D, B().U(3).W(0).W(0).W(0).W(1).W(0).W(2).U(0).U(1).V},
        {0x0208, B().W(3).W(0).W(3).W(300).W(0).W(0).D(0x000F0080).V},
        {0x007D, B().W(0).W(300).W(2048).W(15).W(1).W(0).V},
        {0x00A1, B().W(9).W(100).W(1).W(1).W(1).W(0).W(600).W(600).F(0.5).F(0.5).W(1).V},
        {0x0006, B().W(0).W(0).W(15).F(1).W(0).D(0).W(3).U(0x1E).W(1).V},
        {0x00FD, B().W(0).W(1).W(15).D(0).V},
    };
    auto build = [&](size_t cutRecord, size_t cutLength, bool inSheet) {
        Stream s;
        s.Rec(0x0809, B().W(0x0600).W(5).W(0).W(0).D(0).D(0).V);
        s.Rec(0x0085, B().D(0).U(0).U(0).U(2).U(0).Raw("S1").V);
        for (size_t i = 0; i < records.size(); ++i) {
            auto body = records[i].second;
            if (!inSheet && i == cutRecord) body.resize(cutLength);
            s.Rec(records[i].first, body);
        }
        s.Rec(0x00FC, B().D(1).D(5).W(1).U(0).Raw("a").V); // promises five strings, holds one
        s.SheetStart();
        for (size_t i = 0; i < sheet.size(); ++i) {
            auto body = sheet[i].second;
            if (inSheet && i == cutRecord) body.resize(cutLength);
            s.Rec(sheet[i].first, body);
        }
        return s.End().Bytes;
    };
    for (bool inSheet : {false, true}) {
        const auto& list = inSheet ? sheet : records;
        for (size_t r = 0; r < list.size(); ++r)
            for (size_t n = 0; n <= list[r].second.size(); ++n) {
                Loaded l(build(r, n, inSheet));
                EXPECT_TRUE(l.Result == 1 || l.Result == xlsBiffDamaged) << r << " " << n << " " << l.Result;
            }
    }
    Loaded l(build(99, 0, false));
    ASSERT_EQ(l.Result, 1) << l.Error;
    EXPECT_EQ(l.Book->GetWorksheets().GetActiveIndex(), 1);
    EXPECT_EQ(Text(l.Value(0, 1)), "a");
}

TEST(XlsReader, OwnWorkbookReadsBack) {
    auto wb = TXLSWorkbook::Create();
    auto s1 = wb->GetWorksheets().Add();
    auto s2 = wb->GetWorksheets().Add();
    s1->SetName("数据");
    s2->SetName("Other");
    s1->SetCellValue(0, 0, std::string("中文文本"));
    s1->SetCellValue(0, 1, 3.25);
    s1->SetCellValue(1, 0, 70000.0);
    s1->SetCellValue(1, 1, true);
    s1->SetCellFormula(2, 0, "=A2*2");
    s1->SetCellFormula(2, 1, "=Other!A1&\"x\"");
    s2->SetCellValue(0, 0, std::string("o"));
    TXLSStyleXFs& xfs = wb->XFs();
    int xf = xfs.SetFontBold(0, true);
    xf = xfs.SetNumFormat(xf, "0.000");
    xf = xfs.SetFillColorIndex(xf, 6);
    s1->SetCellXF(0, 1, xf);
    xfs.ReleaseRef(xf);
    s1->Merge(XLSArea{4, 0, 5, 2});
    s1->SetPanes(1, 1, 1, 1);
    s1->Rows().SetRowHeight(3, 30);
    s1->Columns().SetWidth(2, 20);
    s1->Columns().SetHidden(3, true);
    s1->PageSetup().SetHeader(TXLSPageSetup::Center, "&P / &N");
    s1->PageSetup().SetPrintAreaByIndex(0, 0, 5, 2);
    s1->PageSetup().SetPrintTitleRowsByIndex(1, 1);
    s1->PageSetup().SetOrientation(xlsLandscape);
    s1->RowBreaks().Add(10);
    wb->GetNames().Add("Total", "=数据!$A$2");
    s2->Activate();

    std::vector<uint8_t> stream;
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*wb, stream), 1);
    Loaded l(std::string(stream.begin(), stream.end()));
    ASSERT_EQ(l.Result, 1) << l.Error;
    ASSERT_EQ(l.Book->GetWorksheets().GetCount(), 2);
    IXLSWorksheet& r1 = l.Sheet(1);
    EXPECT_EQ(r1.GetName(), "数据");
    EXPECT_EQ(l.Sheet(2).GetName(), "Other");
    EXPECT_EQ(l.Book->GetWorksheets().GetActiveIndex(), 2);
    EXPECT_EQ(Text(l.Value(0, 0)), "中文文本");
    EXPECT_DOUBLE_EQ(Num(l.Value(0, 1)), 3.25);
    EXPECT_DOUBLE_EQ(Num(l.Value(1, 0)), 70000);
    EXPECT_EQ(l.Value(1, 1), XLSVariant(true));
    EXPECT_EQ(r1.GetCellFormulaText(2, 0), "A2*2");
    EXPECT_EQ(r1.GetCellFormulaText(2, 1), s1->GetCellFormulaText(2, 1));
    EXPECT_DOUBLE_EQ(Num(l.Value(2, 0)), 140000);
    EXPECT_EQ(Text(l.Value(2, 1)), "ox");
    const TXLSStyleXFs& rx = l.Book->XFs();
    const int cx = r1.GetCellXF(0, 1);
    EXPECT_TRUE(rx.GetFontBold(cx));
    EXPECT_EQ(rx.GetNumFormat(cx), "0.000");
    EXPECT_EQ(rx.GetFillColorIndex(cx), 6);
    EXPECT_FALSE(rx.GetFontBold(r1.GetCellXF(0, 0)));
    EXPECT_EQ(rx.CheckStyleRefs(), "");
    XLSArea m;
    ASSERT_TRUE(r1.FindMerged(5, 1, m));
    EXPECT_EQ(m, (XLSArea{4, 0, 5, 2}));
    EXPECT_TRUE(r1.GetFrozenPanes());
    EXPECT_DOUBLE_EQ(r1.Rows().GetRowHeight(3), 30);
    EXPECT_NEAR(r1.Columns().GetColumnWidth(2), 20, 0.01);
    EXPECT_TRUE(r1.Columns().IsHidden(3));
    EXPECT_EQ(r1.PageSetup().GetHeader(TXLSPageSetup::Center), "&P / &N");
    EXPECT_EQ(r1.PageSetup().GetPrintArea(), s1->PageSetup().GetPrintArea());
    EXPECT_EQ(r1.PageSetup().GetPrintTitleRows(), s1->PageSetup().GetPrintTitleRows());
    EXPECT_EQ(r1.PageSetup().GetOrientation(), xlsLandscape);
    EXPECT_EQ(r1.RowBreaks().Items(), std::vector<int32_t>{10});
    EXPECT_EQ(l.Book->Names().FormulaText(l.Book->Names().NameIdByName("Total", 0)),
              wb->Names().FormulaText(wb->Names().NameIdByName("Total", 0)));

    // Written again, the same stream comes out.
    std::vector<uint8_t> again;
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*l.Book, again), 1);
    Loaded l2(std::string(again.begin(), again.end()));
    ASSERT_EQ(l2.Result, 1) << l2.Error;
    EXPECT_EQ(Text(l2.Value(0, 0)), "中文文本");
    EXPECT_EQ(l2.Sheet(1).GetCellFormulaText(2, 1), s1->GetCellFormulaText(2, 1));
}

TEST(XlsReader, ChartSubstreamsArePassedOverAndSheetsFollowTheirOffsets) {
    // Globals naming a worksheet and a chart sheet; the chart sheet's substream comes first in the
    // stream, and the worksheet holds an embedded chart whose records must not reach its cells.
    Stream s;
    s.Rec(0x0809, B().W(0x0600).W(5).W(0).W(0).D(0).D(0).V);
    const size_t bound1 = s.Bytes.size() + 4;
    s.Rec(0x0085, B().D(0).U(0).U(0).U(4).U(0).Raw("Data").V);
    const size_t bound2 = s.Bytes.size() + 4;
    s.Rec(0x0085, B().D(0).U(0).U(2).U(5).U(0).Raw("Chart").V);
    s.End();
    const uint32_t chartPos = static_cast<uint32_t>(s.Bytes.size());
    s.Rec(0x0809, B().W(0x0600).W(0x20).W(0).W(0).D(0).D(0).V);
    s.Rec(0x0203, B().W(0).W(0).W(15).F(99).V); // chart records are not cells
    s.End();
    const uint32_t sheetPos = static_cast<uint32_t>(s.Bytes.size());
    s.Rec(0x0809, B().W(0x0600).W(0x10).W(0).W(0).D(0).D(0).V);
    s.Rec(0x0203, B().W(0).W(0).W(15).F(1).V);
    s.Rec(0x0809, B().W(0x0600).W(0x20).W(0).W(0).D(0).D(0).V);
    s.Rec(0x0203, B().W(0).W(0).W(15).F(77).V);
    s.Rec(0x003C, B().U(1).V);
    s.End();
    s.Rec(0x0203, B().W(1).W(0).W(15).F(2).V);
    s.End();
    for (int k = 0; k < 4; ++k) {
        s.Bytes[bound1 + k] = static_cast<char>(sheetPos >> (8 * k));
        s.Bytes[bound2 + k] = static_cast<char>(chartPos >> (8 * k));
    }
    Loaded l(s.Bytes);
    ASSERT_EQ(l.Result, 1) << l.Error;
    ASSERT_EQ(l.Book->GetWorksheets().GetCount(), 2);
    EXPECT_EQ(l.Sheet(1).GetName(), "Data");
    EXPECT_DOUBLE_EQ(Num(l.Value(0, 0, 1)), 1);
    EXPECT_DOUBLE_EQ(Num(l.Value(1, 0, 1)), 2);
    EXPECT_TRUE(l.Sheet(2).Cells().IsEmpty());
}

TEST(XlsReader, OwnBiff5StreamReadsBack) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetName("表一");
    sh->SetCellValue(0, 0, std::string("中文"));
    sh->SetCellValue(0, 1, 2.75);
    sh->SetCellValue(1, 0, std::string("plain"));
    const int xf = wb->XFs().SetFontItalic(0, true);
    sh->SetCellXF(1, 0, xf);
    wb->XFs().ReleaseRef(xf);
    ASSERT_EQ(sh->SetPanes(1, 2, 1, 2), 1);
    std::vector<uint8_t> stream;
    ASSERT_EQ(qm::xls::BuildBiff5Stream(*wb, stream), 1);
    Loaded l(std::string(stream.begin(), stream.end()));
    ASSERT_EQ(l.Result, 1) << l.Error;
    EXPECT_EQ(l.Sheet().GetName(), "表一");
    // Frozen panes go out as PANE beside the window flags.
    EXPECT_TRUE(l.Sheet().GetFrozenPanes());
    ASSERT_NE(l.Sheet().GetPanes(), nullptr);
    EXPECT_EQ(l.Sheet().GetPanes()->VerticalSplit, 1);
    EXPECT_EQ(l.Sheet().GetPanes()->HorizontalSplit, 2);
    EXPECT_EQ(Text(l.Value(0, 0)), "中文");
    EXPECT_DOUBLE_EQ(Num(l.Value(0, 1)), 2.75);
    EXPECT_EQ(Text(l.Value(1, 0)), "plain");
    EXPECT_TRUE(l.Book->XFs().GetFontItalic(l.Sheet().GetCellXF(1, 0)));
}

// BIFF5 formulas and names: our save writes BIFF5 tokens and NAME records, our reader gives the
// same formula texts, array formulas, names, print area and titles (and the merged areas) back. A reference below the
// BIFF5 grid cannot be written: that cell keeps its value and is reported.
TEST(XlsReader, Biff5FormulasAndNamesReadBack) {
    for (const bool chinese : {false, true}) {
        auto wb = TXLSWorkbook::Create();
        auto s1 = wb->GetWorksheets().Add();
        auto s2 = wb->GetWorksheets().Add();
        s1->SetName(chinese ? "数据" : "Data");
        s2->SetName("Sheet2");
        for (int r = 0; r < 3; ++r) s1->SetCellValue(r, 0, double(r + 1));
        s2->SetCellValue(1, 1, 21.0);
        const std::string data = chinese ? "数据" : "Data";
        ASSERT_GT(wb->Names().Add("Rate", "=0.5", true), 0);
        ASSERT_GT(wb->Names().Add("Block", "=" + data + "!$A$1:$A$3", false), 0);
        ASSERT_GT(wb->Names().Add("Local", "=Sheet2!$B$2", true, s2->GetId()), 0);
        // Column B, row by row.
        const std::vector<std::string> formulas{
            "=SUM(A1:A3)",
            "=Sheet2!B2*2",
            chinese ? "=IF(A1>1,\"大\",\"小\")" : "=IF(A1>1,\"big\",\"small\")",
            "=A1*Rate+SUM(Block)",
            "=$A$1+A$2+$A3",
            "=SUM(A:A)",
            "=IF(A1=1,\"\",\"x\")",
            "=SUM(" + data + "!A1:A2)-Sheet2!B2",
            "=A1%-TRUE",
        };
        for (size_t i = 0; i < formulas.size(); ++i)
            ASSERT_EQ(s1->SetCellFormula(int32_t(i), 1, formulas[i], nullptr, true), 1) << formulas[i];
        s1->SetCellFormula(9, 1, "=A20000");
        ASSERT_EQ(s1->SetCellArrayFormula(XLSArea{0, 2, 2, 2}, "=A1:A3*2"), 1);
        s1->SetCellValue(0, 3, std::string("合并"));
        ASSERT_EQ(s1->Merge(XLSArea{0, 3, 1, 4}), 1);
        ASSERT_EQ(s2->PageSetup().SetPrintArea("A1:C10"), 1);
        ASSERT_EQ(s2->PageSetup().SetPrintTitleRows("$1:$2"), 1);
        ASSERT_EQ(s2->PageSetup().SetPrintTitleColumns("$A:$B"), 1);
        ASSERT_EQ(s1->PageSetup().SetPrintTitleRows("$3:$3"), 1);
        std::vector<uint8_t> stream;
        ASSERT_EQ(qm::xls::BuildBiff5Stream(*wb, stream), 1);
        ASSERT_EQ(wb->GetFormulaLosses().size(), 1u);
        EXPECT_EQ(wb->GetFormulaLosses()[0].Row, 9);

        Loaded l(std::string(stream.begin(), stream.end()));
        ASSERT_EQ(l.Result, 1) << l.Error;
        IXLSWorksheet& d = l.Sheet(1);
        // The texts as the model gives them before the save (sheet names quoted).
        for (size_t i = 0; i < formulas.size(); ++i)
            EXPECT_EQ(d.GetCellFormulaText(int32_t(i), 1), s1->GetCellFormulaText(int32_t(i), 1)) << formulas[i];
        EXPECT_EQ(d.GetCellFormulaText(1, 1), "'Sheet2'!B2*2");
        EXPECT_DOUBLE_EQ(Num(l.Value(0, 1)), 6);
        EXPECT_EQ(Text(l.Value(2, 1)), chinese ? "小" : "small");
        EXPECT_DOUBLE_EQ(Num(l.Value(9, 1)), 0);
        // Read from BIFF5, the workbook saves its formulas as BIFF8 tokens again.
        {
            std::vector<uint8_t> biff8;
            ASSERT_EQ(qm::xls::BuildWorkbookStream(*l.Book, biff8), 1);
            EXPECT_TRUE(l.Book->GetFormulaLosses().empty());
        }
        XLSArea array;
        ASSERT_TRUE(d.GetCellArrayArea(1, 2, array));
        EXPECT_EQ(array, (XLSArea{0, 2, 2, 2}));
        EXPECT_EQ(d.GetCellFormulaText(2, 2), "A1:A3*2");
        EXPECT_EQ(d.MergedAreas(), (std::vector<XLSArea>{{0, 3, 1, 4}}));
        EXPECT_EQ(d.GetCellFormulaText(9, 1), "");
        TXLSCustomNames& names = l.Book->Names();
        const int rate = names.FindInScope("Rate", 0), block = names.FindInScope("Block", 0);
        const int local = names.FindInScope("Local", l.Sheet(2).GetId());
        ASSERT_GT(rate, 0);
        ASSERT_GT(block, 0);
        ASSERT_GT(local, 0);
        EXPECT_EQ(names.FormulaText(rate), "=0.5");
        EXPECT_EQ(names.FormulaText(block), "='" + data + "'!$A$1:$A$3");
        EXPECT_TRUE(names.FindById(block)->Hidden);
        EXPECT_EQ(names.FormulaText(local), "='Sheet2'!$B$2");
        const TXLSPageSetup& p2 = l.Sheet(2).PageSetup();
        EXPECT_EQ(p2.GetPrintArea(), "A1:C10");
        EXPECT_EQ(p2.TitleRow1, 1);
        EXPECT_EQ(p2.TitleRow2, 2);
        EXPECT_EQ(p2.TitleColumn1, 1);
        EXPECT_EQ(p2.TitleColumn2, 2);
        EXPECT_EQ(l.Sheet(1).PageSetup().TitleRow1, 3);
        EXPECT_EQ(l.Sheet(1).PageSetup().TitleColumn1, 0);
    }
}

// A Chinese text only inside a formula (or a name) still makes the file GBK.
TEST(XlsReader, Biff5FormulaTextChoosesTheCodePage) {
    for (const bool inName : {false, true}) {
        auto wb = TXLSWorkbook::Create();
        auto sh = wb->GetWorksheets().Add();
        if (inName) {
            ASSERT_GT(wb->Names().Add("Word", "=\"金额\"", true), 0);
        }
        ASSERT_EQ(sh->SetCellFormula(0, 0, inName ? "=Word" : "=IF(TRUE;\"金额\")"), 1);
        std::vector<uint8_t> stream;
        ASSERT_EQ(qm::xls::BuildBiff5Stream(*wb, stream), 1);
        // CODEPAGE follows the 8-byte BOF record.
        ASSERT_GT(stream.size(), 18u);
        EXPECT_EQ(stream[12] | (stream[13] << 8), 0x0042);
        EXPECT_EQ(stream[16] | (stream[17] << 8), 936) << inName;
        Loaded l(std::string(stream.begin(), stream.end()));
        ASSERT_EQ(l.Result, 1) << l.Error;
        EXPECT_EQ(l.Sheet().GetCellFormulaText(0, 0), inName ? "Word" : "IF(TRUE,\"金额\")");
        if (inName) {
            EXPECT_EQ(l.Book->Names().FormulaText(l.Book->Names().FindInScope("Word", 0)), "=\"金额\"");
        }
    }
}

// BIFF5 notes: the text follows the code page, and a long one goes on in records of row 0xFFFF.
TEST(XlsReader, Biff5NotesReadBackWhole) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    std::string long_;
    for (int i = 0; i < 1500; ++i) long_ += "注释";
    const std::vector<std::tuple<int, int, std::string>> notes{{0, 0, "短注释"}, {4, 2, long_}, {9, 1, "plain"}};
    for (const auto& [r, c, t] : notes) sh->Comments().GetOrAdd(r, c)->SetTextUtf8(t);
    std::vector<uint8_t> stream;
    ASSERT_EQ(qm::xls::BuildBiff5Stream(*wb, stream), 1);
    Loaded l(std::string(stream.begin(), stream.end()));
    ASSERT_EQ(l.Result, 1) << l.Error;
    ASSERT_EQ(l.Sheet().Comments().Count(), 3);
    for (const auto& [r, c, t] : notes) {
        const TXLSComment* n = l.Sheet().Comments().Find(r, c);
        ASSERT_NE(n, nullptr) << r << "," << c;
        EXPECT_EQ(n->GetTextUtf8(), t) << r << "," << c;
    }
}

TEST(XlsReader, Biff5NamesResolveTheirSheetAfterTheExternSheetRecords) {
    Stream s;
    s.Rec(0x0809, B().W(0x0500).W(5).W(0).W(0).V);
    s.Rec(0x0085, B().D(0).U(0).U(0).U(2).Raw("S1").V);
    // A local name of S1 (through EXTERNSHEET entry 1, which follows it): =$A$1.
    s.Rec(0x0018, B().W(0).U(0).U(2).W(4).W(1).W(1).U(0).U(0).U(0).U(0).Raw("Nm").U(0x24).W(0).U(0).V);
    s.Rec(0x0017, B().U(2).U(3).Raw("S1").V);
    s.SheetStart(0x0500).End();
    Loaded l(s.Bytes);
    ASSERT_EQ(l.Result, 1) << l.Error;
    const int id = l.Book->Names().FindInScope("Nm", l.Sheet().GetId());
    ASSERT_GT(id, 0);
    EXPECT_EQ(l.Book->Names().FormulaText(id), "=$A$1");
}

TEST(XlsReader, ProtectedFilesOpenWithTheirPassword) {
    const auto dir = qmtest::DataFile("xlscrypt");
    auto cells = [](TXLSWorkbook& book) {
        std::vector<std::string> out;
        IXLSWorksheet& s = *book.GetWorksheets().RawItem(1);
        s.Cells().ForEach([&](TXLSCellRef& c) {
            const XLSVariant v = s.GetCellValue(c.Row, c.Column);
            out.push_back(std::to_string(c.Row) + "," + std::to_string(c.Column) + "=" +
                          (std::holds_alternative<double>(v) ? std::to_string(std::get<double>(v)) : Text(v)));
        });
        return out;
    };
    auto plain = TXLSWorkbook::Create();
    ASSERT_EQ(LoadWorkbookFromFile(*plain, (dir / "plain.xls").string()), 1);
    const auto want = cells(*plain);
    ASSERT_FALSE(want.empty());
    // Its writer puts every protection switch, off, in the globals and in each sheet: nothing to name.
    EXPECT_TRUE(plain->GetLoadLosses().empty()) << plain->GetLoadLosses().front();
    const struct {
        const char* file;
        const char* password;
        int result;
    } cases[] = {{"lo_rc4.xls", "secret", 1},       {"lo_rc4.xls", "", -1003}, {"lo_rc4.xls", "Secret", -1005},
                 {"cryptoapi128.xls", "secret", 1}, {"xor.xls", "secret", 1},  {"xor.xls", "secreT", -1005}};
    for (const auto& c : cases) {
        auto book = TXLSWorkbook::Create();
        std::string error;
        EXPECT_EQ(LoadWorkbookFromFile(*book, (dir / c.file).string(), &error, c.password), c.result)
            << c.file << " " << c.password;
        if (c.result == 1) {
            EXPECT_EQ(cells(*book), want) << c.file;
            EXPECT_EQ(book->GetLoadLosses(), plain->GetLoadLosses()) << c.file;
        } else EXPECT_FALSE(error.empty());
    }
}

// A file whose workbook stream spans several huge pages: the reader hands pages back as it
// passes them, and every value must still come from bytes it had not passed yet.
TEST(XlsReader, LargeFileReadWhereItLiesKeepsEveryValue) {
    constexpr int rows = 60000;
    const qmtest::TempDir dir;
    const std::string file = (dir.path() / "large.xls").string();
    const auto text = [](int r, int c) { return "文本" + std::to_string(r) + "-" + std::to_string(c); };
    {
        auto book = TXLSWorkbook::Create();
        IXLSWorksheet& s = *book->GetWorksheets().Add();
        for (int r = 0; r < rows; ++r) {
            s.SetCellValue(r, 0, r + 0.5);
            s.SetCellValue(r, 1, text(r, 1));
            s.SetCellValue(r, 2, text(r, 2));
        }
        ASSERT_EQ(book->SaveAs(file), 1);
    }
    ASSERT_GT(std::filesystem::file_size(file), 4u << 20);
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*book, file, &error), 1) << error;
    IXLSWorksheet& s = *book->GetWorksheets().RawItem(1);
    ASSERT_EQ(s.Cells().CellCount(), 3 * rows);
    int wrong = 0;
    for (int r = 0; r < rows; ++r) {
        if (s.GetCellValue(r, 0) != XLSVariant(r + 0.5)) ++wrong;
        for (int c = 1; c <= 2; ++c)
            if (s.GetCellValue(r, c) != XLSVariant(text(r, c))) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// A file cut short by another program while it is mapped: the lost pages read as zeros instead of
// ending the program, and the mapping says so (the reader then reports the file as unreadable).
TEST(XlsReader, FileCutShortUnderItsMappingReadsAsZeros) {
    const qmtest::TempDir dir;
    const std::string bytes(3 * 4096, 'x');
    const std::string file = dir.write("cut.xls", bytes).string();
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    MappedFile mapped;
    ASSERT_TRUE(mapped.Map(fd, bytes.size()));
    EXPECT_FALSE(mapped.Cut());
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    ::close(fd);
    const volatile uint8_t* p = mapped.Data();
    EXPECT_EQ(p[10], 'x');
    EXPECT_EQ(p[2 * 4096 + 7], 0);
    EXPECT_EQ(p[4096], 0);
    EXPECT_TRUE(mapped.Cut());
    mapped.Unmap();
    EXPECT_TRUE(mapped.Cut());
    // A new mapping starts clean.
    const std::string again = dir.write("again.xls", bytes).string();
    const int fd2 = ::open(again.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd2, 0);
    ASSERT_TRUE(mapped.Map(fd2, bytes.size()));
    ::close(fd2);
    EXPECT_EQ(mapped.Data()[3 * 4096 - 1], 'x');
    EXPECT_FALSE(mapped.Cut());
}

// Every record of the format's list (workbook globals and worksheets) is either taken by the
// reader's dispatch or has a row saying what it holds or why it says nothing; a stream holding
// records the reader passes over names each kind once, and those that say nothing stay quiet.
TEST(XlsReader, RecordsPassedOverAreNamedByTheFormatsList) {
    // The records the dispatchers take (cells, formats, names, views, page setup, protection,
    // drawings, features, links), then the rest of the format's list.
    const std::set<uint16_t> taken = {
        0x0006, 0x000A, 0x000F, 0x0012, 0x0013, 0x0014, 0x0015, 0x0017, 0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D,
        0x0022, 0x0023, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002F, 0x0031, 0x003C, 0x003D, 0x0041, 0x0042,
        0x0055, 0x005D, 0x0063, 0x007D, 0x0081, 0x0083, 0x0084, 0x0085, 0x0092, 0x0099, 0x009D, 0x009E, 0x00A0, 0x00A1,
        0x00BD, 0x00BE, 0x00D6, 0x00DD, 0x00E0, 0x00E5, 0x00EB, 0x00EC, 0x00FC, 0x00FD, 0x01AE, 0x01B0, 0x01B1, 0x01B2,
        0x01B6, 0x01B8, 0x01BA, 0x01BE, 0x0201, 0x0203, 0x0204, 0x0205, 0x0207, 0x0208, 0x0221, 0x0225, 0x023E, 0x027E,
        0x0293, 0x041E, 0x04BC, 0x0800, 0x0809, 0x0862, 0x0867, 0x087C, 0x087D, 0x0896};
    const uint16_t others[] = {
        0x000C, 0x000D, 0x000E, 0x0010, 0x0011, 0x0016, 0x0033, 0x0040, 0x004D, 0x0050, 0x0051, 0x0052, 0x0059, 0x005A,
        0x005B, 0x005C, 0x005F, 0x0060, 0x0080, 0x0082, 0x0086, 0x0087, 0x0088, 0x0089, 0x008C, 0x008D, 0x0090, 0x0091,
        0x0094, 0x009B, 0x009C, 0x00A9, 0x00AB, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B4, 0x00B5, 0x00B6, 0x00B8,
        0x00B9, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C5, 0x00C6, 0x00CD, 0x00D3, 0x00D5, 0x00D7, 0x00DA, 0x00DC,
        0x00DE, 0x00DF, 0x00E1, 0x00E2, 0x00E3, 0x00E9, 0x00ED, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F4, 0x00F5, 0x00F6,
        0x00F7, 0x00F8, 0x00F9, 0x00FB, 0x00FF, 0x0100, 0x0103, 0x0122, 0x0138, 0x013D, 0x015F, 0x0160, 0x0161, 0x0162,
        0x0194, 0x0195, 0x0196, 0x0197, 0x01A5, 0x01A9, 0x01AA, 0x01AB, 0x01AD, 0x01AF, 0x01B5, 0x01B7, 0x01BB, 0x01BC,
        0x01C0, 0x01C1, 0x0200, 0x020B, 0x0236, 0x0801, 0x0802, 0x0803, 0x0804, 0x0805, 0x0806, 0x0807, 0x080A, 0x080B,
        0x080C, 0x080D, 0x080E, 0x080F, 0x0810, 0x0812, 0x0813, 0x0850, 0x0851, 0x0852, 0x0853, 0x0854, 0x0855, 0x0858,
        0x0859, 0x0863, 0x0864, 0x0865, 0x0866, 0x0868, 0x086C, 0x0871, 0x0872, 0x0874, 0x0875, 0x0876, 0x0877, 0x0878,
        0x0879, 0x087A, 0x087B, 0x087E, 0x087F, 0x0884, 0x0885, 0x0886, 0x0887, 0x0888, 0x0889, 0x088A, 0x088B, 0x088C,
        0x088D, 0x088E, 0x088F, 0x0890, 0x0892, 0x0893, 0x0894, 0x0895, 0x0897, 0x0898, 0x0899, 0x089A, 0x089B, 0x089C,
        0x08A3, 0x08A4, 0x08A5, 0x08A6};
    for (uint16_t id : others) {
        EXPECT_FALSE(taken.count(id)) << std::hex << id;
        EXPECT_NE(PassedOverRecord(id), nullptr) << "no row for record 0x" << std::hex << id;
    }
    for (const XLSPassedOverRecord& row : PassedOverRecords())
        EXPECT_TRUE(taken.count(row.Id) || std::find(std::begin(others), std::end(others), row.Id) != std::end(others))
            << row.Name << " is not in the format's list";

    // In the globals: a pivot table's view and a routing slip; in the sheet: iteration on, a
    // scenario, a record of no list, and quiet ones (INDEX, CALCMODE, iteration off in the next).
    Stream s = Stream::Book();
    s.Rec(0x00B0, B().W(0).W(0).W(0).W(0).V).Rec(0x00B8, B().W(0).W(0).V).Rec(0x00E1, B().W(0x04B0).V);
    s.SheetStart().Rec(0x020B, B().D(0).D(0).D(1).D(0).V).Rec(0x000D, B().W(1).V).Rec(0x0011, B().W(1).V);
    s.Rec(0x00AF, B().W(0).W(0).V).Rec(0x7777, B().W(0).V).Rec(0x0203, B().W(0).W(0).W(15).F(2.5).V).End();
    Loaded l(s.Bytes);
    ASSERT_EQ(l.Result, 1) << l.Error;
    EXPECT_EQ(Num(l.Value(0, 0)), 2.5);
    const std::vector<std::string> expected = {"文件中的数据透视表未读入", "文件中的传送名单未读入",
                                               "文件中的迭代计算设置未读入", "文件中的方案未读入",
                                               "文件中的记录 0x7777未读入"};
    EXPECT_EQ(l.Book->GetLoadLosses(), expected);
    Stream quiet = Stream::Book();
    quiet.SheetStart().Rec(0x0011, B().W(0).V).Rec(0x000C, B().W(50).V).Rec(0x000E, B().W(1).V).End();
    Loaded q(quiet.Bytes);
    ASSERT_EQ(q.Result, 1) << q.Error;
    EXPECT_TRUE(q.Book->GetLoadLosses().empty()) << q.Book->GetLoadLosses().front();
}

// The storages and streams of the file beside the workbook stream: the macro project, its controls,
// the file kind's class and an older copy of the workbook say nothing or are kept; document
// properties are named when their user wrote some (a title), not for the author and dates every
// writer puts there; a pivot table's cache, an embedded object and a stream of no known kind are
// named, each kind once.
TEST(XlsReader, StorageEntriesBesideTheWorkbookAreKeptOrNamed) {
    Stream s = Stream::Book();
    s.SheetStart().Rec(0x0203, B().W(0).W(0).W(15).F(2.5).V).End();
    // A property set: its header, one section of the given format id holding a text property.
    const auto propertySet = [](const std::vector<uint8_t>& formatId, uint32_t pid, const char* text) {
        B b;
        b.W(0xFFFE).W(0).D(0x00020006);
        for (int i = 0; i < 16; ++i) b.U(0);
        b.D(1);
        b.V.insert(b.V.end(), formatId.begin(), formatId.end());
        b.D(48);
        const uint32_t n = static_cast<uint32_t>(std::strlen(text)) + 1;
        b.D(16 + 8 + n).D(1).D(pid).D(16).D(0x1E).D(n).Raw(text).U(0);
        return b.V;
    };
    const std::vector<uint8_t> summary = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                          0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
    struct Case {
        const char* What;
        std::function<void(qm::CompoundEntry&)> Add;
        std::vector<std::string> Losses;
    };
    const auto stream = [](qm::CompoundEntry& root, std::u16string_view name, const std::vector<uint8_t>& bytes) {
        root.createStream(name)->append(bytes.data(), bytes.size());
    };
    const std::vector<Case> cases = {
        {"what every writer puts beside the workbook",
         [&](qm::CompoundEntry& root) {
             stream(root, u"\u0001CompObj", {1, 2, 3});
             stream(root, u"\u0005SummaryInformation", propertySet(summary, 4, "张三")); // the author
             stream(root, u"Book", {9, 0, 0, 0});
         },
         {}},
        {"a title, a pivot cache, an embedded object, an unknown stream",
         [&](qm::CompoundEntry& root) {
             stream(root, u"\u0005SummaryInformation", propertySet(summary, 2, "月报"));
             root.createStorage(u"_SX_DB_CUR")->createStream(u"0001")->append("x", 1);
             root.createStorage(u"MBD0001A2B3")->createStream(u"\u0001Ole")->append("x", 1);
             stream(root, u"Foo\u0003", {1});
         },
         {"文件中的流 Foo\\x03未读入", "文件中的数据透视表未读入", "文件中的嵌入对象未读入",
          "文件中的文档属性（标题、主题等）未读入"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        qm::CompoundFile cf;
        cf.root().createStream(u"Workbook")->append(s.Bytes.data(), s.Bytes.size());
        c.Add(cf.root());
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(cf.toBytes(bytes));
        Loaded l(std::string(bytes.begin(), bytes.end()));
        ASSERT_EQ(l.Result, 1) << l.Error;
        EXPECT_EQ(Num(l.Value(0, 0)), 2.5);
        EXPECT_EQ(l.Book->GetLoadLosses(), c.Losses);
    }
}

// XFEXT: every extension the format lists, each taken into the XF it refines or named (a gradient,
// an indent past 15 levels, an extension of no list), a font scheme quiet; the whole record passed
// over and named when the XFCRC checksum no longer matches the XF records; THEME versions and a
// damaged package.
TEST(XlsReader, XfExtensionsAndThemeRecords) {
    // XF 16: a solid fill in palette blue on automatic, a thin bottom line in blue.
    const std::vector<uint8_t> xf16 =
        B().W(0).W(0).W(0).W(0x20).W(0).D(0x1001 | (12u << 16)).D((12u << 7) | (1u << 26)).W(12 | (65 << 7)).V;
    const auto color = [](uint16_t ext, uint16_t kind, double tint, uint32_t value) {
        return B()
            .W(ext)
            .W(20)
            .W(kind)
            .W(static_cast<uint16_t>(static_cast<int16_t>(tint * 32767)))
            .D(value)
            .D(0)
            .D(0)
            .V;
    };
    const auto frt = [](uint16_t id) { return B().W(id).W(0).D(0).D(0); };
    const auto xfext = [&](uint16_t xf, const std::vector<std::vector<uint8_t>>& props) {
        B b = frt(0x087D).W(0).W(xf).W(0).W(static_cast<uint32_t>(props.size()));
        for (const auto& p : props) b.V.insert(b.V.end(), p.begin(), p.end());
        return b.V;
    };
    struct Case {
        const char* What;
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Records; // after the XF records
        std::vector<std::string> Losses;
        std::function<void(const TXLSStyleXFs&, const TXLSStyleXF&)> Check;
    };
    uint32_t crc = 0;
    std::vector<std::vector<uint8_t>> xfBodies;
    for (int i = 0; i < 16; ++i) xfBodies.push_back(B().W(0).W(0).W(i < 15 ? 0xFFF5 : 0).W(0x20).D(0).D(0).D(0).W(0).V);
    xfBodies.push_back(xf16);
    for (const auto& x : xfBodies) crc = MsoCrc32(crc, x.data(), x.size());
    const auto fill = [](const TXLSStyleXFs& xfs, const TXLSStyleXF& x) { return xfs.Fills().GetFill(x.FillIndex); };
    const std::vector<Case> cases = {
        {"theme, RGB and tinted palette colours of fills, lines and text",
         {{0x087C, frt(0x087C).W(0).W(17).D(crc).V},
          {0x087D, xfext(16, {color(4, 3, 0.5, 4), color(5, 2, 0, 0xFF563412), color(7, 1, -0.5, 10),
                              color(8, 3, -0.25, 5), color(9, 1, 0, 10), color(10, 0, 0, 0), color(11, 4, 0, 0),
                              color(13, 2, 0, 0xFF00FF00), color(14, 0, 0, 0)})}},
         {},
         [&](const TXLSStyleXFs& xfs, const TXLSStyleXF& x) {
             EXPECT_EQ(fill(xfs, x).PatternColor,
                       TXLSStyleColor(TXLSStyleColor::ctTheme, 4, static_cast<int16_t>(0.5 * 32767) / 32767.0));
             EXPECT_EQ(fill(xfs, x).BgColor, TXLSStyleColor(TXLSStyleColor::ctRGB, 0x563412));
             const TXLSStyleBorder& b = xfs.Borders().GetBorder(x.BorderIndex);
             EXPECT_EQ(b.Bottom.Color,
                       TXLSStyleColor(TXLSStyleColor::ctTheme, 5, static_cast<int16_t>(-0.25 * 32767) / 32767.0));
             EXPECT_EQ(b.Top.Color,
                       TXLSStyleColor(TXLSStyleColor::ctIndexed, 10, static_cast<int16_t>(-0.5 * 32767) / 32767.0));
             EXPECT_EQ(b.Left.Color, TXLSStyleColor(TXLSStyleColor::ctIndexed, 12)); // no tint: the XF's own
             EXPECT_EQ(xfs.Fonts().GetFont(x.FontIndex).Color, TXLSStyleColor(TXLSStyleColor::ctRGB, 0x00FF00));
         }},
        {"a gradient, an indent past 15 levels, an extension of no list",
         {{0x087D, xfext(16, {B().W(6).W(8).D(0).V, B().W(15).W(6).W(20).V, B().W(12).W(4).V})}},
         {"有单元格的缩进超过 15 级，按 15 级读入", "文件中的单元格的渐变填充未读入",
          "文件中的单元格格式的扩展属性未读入"},
         [](const TXLSStyleXFs&, const TXLSStyleXF& x) { EXPECT_EQ(x.Indent, 15); }},
        {"XF records changed since: the palette colours stand",
         {{0x087C, frt(0x087C).W(0).W(17).D(crc ^ 1).V}, {0x087D, xfext(16, {color(4, 3, 0, 4)})}},
         {"文件中的单元格的主题颜色和 RGB 颜色（格式记录已被其他程序改动）未读入"},
         [&](const TXLSStyleXFs& xfs, const TXLSStyleXF& x) {
             EXPECT_EQ(fill(xfs, x).PatternColor, TXLSStyleColor(TXLSStyleColor::ctIndexed, 12));
         }},
        {"an XFEXT of no XF, the default theme, a theme of another version, a damaged theme package",
         {{0x087D, xfext(99, {color(4, 3, 0, 4)})},
          {0x0896, frt(0x0896).D(124226).V},
          {0x0896, frt(0x0896).D(7).Raw("PK").V},
          {0x0896, frt(0x0896).D(0).Raw("PK\x03\x04 not a zip").V}},
         {"工作簿的主题无法读入，使用默认主题", "文件中的工作簿的主题未读入"},
         [&](const TXLSStyleXFs& xfs, const TXLSStyleXF& x) {
             EXPECT_EQ(fill(xfs, x).PatternColor, TXLSStyleColor(TXLSStyleColor::ctIndexed, 12));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Stream s = Stream::Book();
        for (const auto& x : xfBodies) s.Rec(0x00E0, x);
        for (const auto& [id, body] : c.Records) s.Rec(id, body);
        s.SheetStart().Rec(0x0203, B().W(0).W(0).W(16).F(1).V).End();
        Loaded l(s.Bytes);
        ASSERT_EQ(l.Result, 1) << l.Error;
        EXPECT_EQ(l.Book->GetLoadLosses(), c.Losses) << l.Book->GetLoadLosses().size();
        const TXLSStyleXFs& xfs = l.Book->XFs();
        c.Check(xfs, xfs.GetXF(l.Sheet().GetCellXF(0, 0)));
    }
}

// Our THEME record: a package larger than a record goes on in CONTINUEFRT12 records, each within
// the record size and behind its FrtHeader, and reads back as the theme it was.
TEST(XlsReader, OurThemeRecordSpansContinuationsAndReadsBack) {
    std::string xml =
        "<?xml version=\"1.0\"?><a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "name=\"T\"><a:themeElements><a:clrScheme name=\"T\">";
    const char* slots[] = {"dk1",     "lt1",     "dk2",     "lt2",     "accent1", "accent2",
                           "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
    for (const char* slot : slots)
        xml += std::string("<a:") + slot + "><a:srgbClr val=\"" +
               (std::string(slot) == "accent1" ? "FF0000" : "123456") + "\"/></a:" + slot + ">";
    xml += "</a:clrScheme></a:themeElements><!--";
    // Text that does not compress: the package outgrows one record.
    uint32_t seed = 1;
    for (int i = 0; i < 30000; ++i) {
        seed = seed * 1103515245 + 12345;
        xml += static_cast<char>('a' + (seed >> 16) % 26);
    }
    xml += "--></a:theme>";
    auto wb = TXLSWorkbook::Create();
    wb->GetWorksheets().Add();
    XLSKeptPart theme;
    theme.What = XLSKeptPart::Kind::Theme;
    theme.Name = "xl/theme/theme1.xml";
    theme.Bytes = xml;
    wb->KeptParts().push_back(theme);
    std::vector<uint8_t> stream;
    ASSERT_EQ(BuildWorkbookStream(*wb, stream), 1);
    std::vector<uint16_t> ids;
    for (size_t p = 0; p + 4 <= stream.size();) {
        const uint16_t id = uint16_t(stream[p] | (stream[p + 1] << 8)),
                       n = uint16_t(stream[p + 2] | (stream[p + 3] << 8));
        if (id == 0x0896 || id == 0x087F) {
            ids.push_back(id);
            EXPECT_LE(n, 8224);
            EXPECT_EQ(stream[p + 4] | (stream[p + 5] << 8), id);
        }
        p += 4 + size_t(n);
    }
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids.front(), 0x0896);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x087F), static_cast<long>(ids.size()) - 1);
    Loaded l(std::string(stream.begin(), stream.end()));
    ASSERT_EQ(l.Result, 1) << l.Error;
    EXPECT_TRUE(l.Book->GetLoadLosses().empty()) << l.Book->GetLoadLosses().size();
    ASSERT_EQ(l.Book->KeptParts().size(), 1u);
    EXPECT_EQ(l.Book->KeptParts()[0].Bytes, xml);
    EXPECT_EQ(l.Book->Colors().ThemeColors().GetRGB(4), 0x0000FFu); // accent 1: red
}

} // namespace xls_reader_test
