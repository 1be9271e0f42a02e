/*
 * Checks the conversions between cell positions and their text forms (cells, areas, whole rows and
 * columns, column letters), the clipping of areas to the 65536 by 256 BIFF8 grid, the RK number
 * encoding, serial dates in the 1900 and 1904 systems, one-decimal number formatting and the
 * directory test. Each test builds a table of inputs with expected outputs and checks every row of
 * it, and some also check that a written form parses back to the same value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSLimits.h"

// The failure codes by case: -1 for an empty or one-part text, -2 for digits with no column
// letters, -3 for letters with no row, -4 for stray or doubled characters, -5 for a row outside 1
// to 1048576, and -6 for a column past XFD, whatever the row.
TEST(CellRef, ParseCellRefTable) {
    struct Case {
        const char* text;
        int result;
        int32_t row, col;
    } cases[] = {
        {"a1", 1, 0, 0},
        {"$A$1", 1, 0, 0},
        {"A$1", 1, 0, 0},
        {"$b2", 1, 1, 1},
        {"XFD1048576", 1, 1048575, 16383},
        {"iv65536", 1, 65535, 255},
        {"A", -1, 0, 0},
        {"1", -1, 0, 0},
        {"", -1, 0, 0},
        {"11", -2, 0, 0},
        {"$1", -2, 0, 0},
        {"$$1", -2, 0, 0},
        {"AB", -3, 0, 0},
        {"A$", -3, 0, 0},
        {"A1B", -4, 0, 0},
        {"A 1", -4, 0, 0},
        {"A$$1", -4, 0, 0},
        {"A-1", -4, 0, 0},
        {"A0", -5, 0, 0},
        {"A1048577", -5, 0, 0},
        {"A99999999999999999999", -5, 0, 0},
        {"XFE1", -6, 0, 0},
        {"XFE0", -6, 0, 0},
        {"ZZZZZZZZZZZZZZZZ1", -6, 0, 0},
    };
    for (const auto& c : cases) {
        // -7 is a value no parse can produce, so any output written on failure shows up.
        int32_t row = -7, col = -7;
        EXPECT_EQ(ParseCellRef(c.text, row, col), c.result) << c.text;
        if (c.result == 1) {
            EXPECT_EQ(row, c.row) << c.text;
            EXPECT_EQ(col, c.col) << c.text;
        } else {
            EXPECT_EQ(row, -7) << "outputs set on failure: " << c.text;
        }
    }
}

TEST(CellRef, AreasAndFormatting) {
    int32_t r1, c1, r2, c2;
    ASSERT_EQ(ParseAreaRef("B3:A1", r1, c1, r2, c2), 1);
    // The parse keeps the corners in the order written (B3 is row 2, column 1), while
    // CellAreaToRef puts the smaller corner first.
    EXPECT_EQ((std::vector<int32_t>{r1, c1, r2, c2}), (std::vector<int32_t>{2, 1, 0, 0})); // not ordered
    EXPECT_EQ(CellAreaToRef(r1, c1, r2, c2), "A1:B3");
    // A single cell gives an area whose two corners are the same cell.
    ASSERT_EQ(ParseAreaRef("$C$5", r1, c1, r2, c2), 1);
    EXPECT_EQ((std::vector<int32_t>{r1, c1, r2, c2}), (std::vector<int32_t>{4, 2, 4, 2}));
    EXPECT_EQ(ParseAreaRef("A1:", r1, c1, r2, c2), -1);
    EXPECT_EQ(ParseAreaRef("A0:B2", r1, c1, r2, c2), -5);
    // A third part counts as stray text (-4), not as a missing part.
    EXPECT_EQ(ParseAreaRef("A1:B2:C3", r1, c1, r2, c2), -4);

    EXPECT_EQ(CellToRef(0, 0), "A1");
    EXPECT_EQ(CellToRef(1048575, 16383), "XFD1048576");
    // Row 1048576 (0-based) is one past the last row, so no text is written.
    EXPECT_EQ(CellToRef(1048576, 0), "");
    EXPECT_EQ(CellAreaToRef(4, 2, 4, 2), "C5");
    EXPECT_EQ(CellAreaToRef(0, 0, 0, 16384), "");
    EXPECT_EQ(CellAreaToRef(-1, 0, 0, 0), "");

    // Column numbers here are 1-based, in bijective base 26: 27 = 1·26 + 1 is "AA", and 703 =
    // 26·26 + 26 + 1 is "AAA".
    struct Col {
        int32_t n;
        const char* letters;
    } cols[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& c : cols) {
        EXPECT_EQ(ColumnToLetters(c.n), c.letters);
        EXPECT_EQ(LettersToColumn(c.letters), c.n);
    }
    EXPECT_EQ(ColumnToLetters(0), "");
    EXPECT_EQ(ColumnToLetters(16385), "");
    // A leading $ and lowercase letters are accepted.
    EXPECT_EQ(LettersToColumn("$xfd"), 16384);
    for (const char* bad : {"", "$", "XFE", "A1", "$$A", "AAAAAAAAAAAAAAAAAAAAAA"})
        EXPECT_EQ(LettersToColumn(bad), -1) << bad;

    // Every reference written parses back to the same cell.
    for (int32_t row : {0, 9, 65535, 1048575})
        for (int32_t col : {0, 25, 26, 255, 701, 16383}) {
            int32_t r, c;
            ASSERT_EQ(ParseCellRef(CellToRef(row, col), r, c), 1);
            EXPECT_EQ(r, row);
            EXPECT_EQ(c, col);
        }
}

TEST(CellRef, WholeRowsAndColumns) {
    int32_t a, b;
    // Row numbers are 1-based and come back in ascending order, whatever order they were written
    // in.
    ASSERT_TRUE(ParseRowsRef("$5:$1", a, b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 5);
    ASSERT_TRUE(ParseRowsRef(" 3 : $7 ", a, b));
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 7);
    // Row 1048576 is the last row and is still in range.
    ASSERT_TRUE(ParseRowsRef("$1048576:$1", a, b)); // the last row
    EXPECT_EQ(b, 1048576);
    for (const char* bad : {"5", "$0:$3", "-1:2", "-2:2", "$1:$1048577", "A:3", "$1:", "$$1:$2"})
        EXPECT_FALSE(ParseRowsRef(bad, a, b)) << bad;
    EXPECT_EQ(RowsToAbsRef(1, 5), "$1:$5");
    EXPECT_EQ(RowsToAbsRef(0, 5), "");

    ASSERT_TRUE(ParseColumnsRef("$C:$a", a, b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    ASSERT_TRUE(ParseColumnsRef("A:XFD", a, b));
    EXPECT_EQ(b, 16384);
    for (const char* bad : {"A", "A:XFE", "A1:B", ":B"}) EXPECT_FALSE(ParseColumnsRef(bad, a, b)) << bad;
    EXPECT_EQ(ColumnsToAbsRef(1, 3), "$A:$C");
    EXPECT_EQ(ColumnsToAbsRef(0, 3), "");
    EXPECT_EQ(ColumnsToAbsRef(1, 16385), "");
}

// NormalizeArea orders the corners and then clamps each one to the grid. It returns false when the
// area starts outside the grid, even though the corners are still clamped: {65536,0} ends as row
// 65535, which is above its own start.
TEST(CellRef, NormalizeAreaClipsToTheBiff8Grid) {
    struct Case {
        int32_t in[4];
        bool ok;
        int32_t out[4];
    } cases[] = {
        {{5, 3, 1, 0}, true, {1, 0, 5, 3}},
        {{0, 0, 1048575, 16383}, true, {0, 0, 65535, 255}},
        {{65535, 255, 70000, 300}, true, {65535, 255, 65535, 255}},
        {{65536, 0, 65536, 0}, false, {65536, 0, 65535, 0}},
        {{0, 256, 0, 300}, false, {0, 256, 0, 255}},
    };
    for (const auto& c : cases) {
        int32_t r1 = c.in[0], c1 = c.in[1], r2 = c.in[2], c2 = c.in[3];
        EXPECT_EQ(NormalizeArea(r1, c1, r2, c2), c.ok);
        EXPECT_EQ((std::vector<int32_t>{r1, c1, r2, c2}), (std::vector<int32_t>(c.out, c.out + 4)));
    }
    // The one policy for single 16-bit fields: clamped, never wrapped.
    EXPECT_EQ(qm::xls::ClipBiff8Row(70000), 65535);
    EXPECT_EQ(qm::xls::ClipBiff8Column(16383), 255);
    EXPECT_EQ(qm::xls::ClampU16(65536), 65535);
    EXPECT_EQ(qm::xls::ClampU16(-3), 0);
    EXPECT_FALSE(qm::xls::InBiff8Grid(65536, 0));
    EXPECT_TRUE(qm::xls::InBiff8Grid(65535, 255));
}

TEST(CellRef, RKEncodingTable) {
    struct Case {
        double value;
        int ok;
        uint32_t rk;
    } cases[] = {
        {0, 1, 0x00000002},
        {1, 1, 6},
        {-1, 1, 0xFFFFFFFE},
        {0.01, 1, 7},
        {0.5, 1, 203},
        {-0.25, 1, 0xFFFFFF9F}, // -25 << 2 | 3
        {0.125, 1, 0x3FC00000},
        {536870911, 1, 0x7FFFFFFE},
        {536870912, 1, 0x41C00000},   // 2^29: out of the integer range, a float with a short mantissa
        {-536870912, 1, 0x80000002},  // -2^29: still an integer
        {1e-3, 0, 0},                 // needs the whole mantissa
        {1.1, 1, (110u << 2) | 3u},   // hundredths
        {32212254.72, 1, 0x41E80001}, // 3 * 2^30 / 100: the float form of the hundredfold
        {2147483648.0, 0, 0},         // 2^31: no RK form
        {0.1 + 0.2, 0, 0},            // not exactly 0.3: must stay a double
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {std::numeric_limits<double>::infinity(), 0, 0},
    };
    for (const auto& c : cases) {
        // A filler value, so a result left unwritten is caught.
        uint32_t rk = 0xDEADBEEF;
        EXPECT_EQ(EncodeRK(rk, c.value), c.ok) << c.value;
        EXPECT_EQ(CanEncodeRK(c.value), c.ok == 1) << c.value;
        if (c.ok) {
            EXPECT_EQ(rk, c.rk) << c.value;
            EXPECT_EQ(DecodeRK(rk), c.value) << c.value; // the encoding reproduces the number exactly
        }
    }
    // 0x3FF00000 is the float form of 1.0, and bit 0 divides it by 100.
    EXPECT_EQ(DecodeRK(0x3FF00001), 0.01); // 1.0 (float form) / 100
}

// The 1904 serial is the 1900 serial minus 1462. The 1900 serials before 1 March 1900 are one
// lower than the date value, because that system counts a 29 February 1900.
TEST(CellRef, SerialDatesInBothSystems) {
    struct Case {
        int y, m, d;
        double serial1900, serial1904;
    } cases[] = {
        {1900, 1, 1, 1, -1460}, {1900, 2, 28, 59, -1402},     {1900, 3, 1, 61, -1401},  {1904, 1, 1, 1462, 0},
        {1904, 1, 2, 1463, 1},  {2026, 12, 12, 46368, 44906}, {1899, 12, 31, 0, -1461},
    };
    for (const auto& c : cases) {
        double date = qm::xls::DateValueOf(c.y, c.m, c.d);
        EXPECT_EQ(DateToSerial(date), c.serial1900) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(SerialToDate(c.serial1900), date);
        EXPECT_EQ(DateToSerial(date, true), c.serial1904);
        EXPECT_EQ(SerialToDate(c.serial1904, true), date);
        int y, m, d;
        qm::xls::YearMonthDayOf(date, y, m, d);
        EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{c.y, c.m, c.d}));
    }
    // The 1900 quirk: serial 60 is the nonexistent 29 February 1900, the date value 60 is 28 February.
    EXPECT_EQ(SerialToDate(59), 60);
    EXPECT_EQ(SerialToDate(60), 60);
    EXPECT_EQ(SerialToDate(61), 61);
    // 60.5 is 28 February at noon: the fraction is kept, and only the day shifts.
    EXPECT_EQ(DateToSerial(60.5), 59.5); // times of day move with their day
    EXPECT_EQ(DateToSerial(61), 61);
}

TEST(CellRef, FloatToDotStrAndIsDirectory) {
    struct Case {
        double v;
        const char* s;
    } cases[] = {{12.34, "12.3"},  {0.5, ".5"},   {10, "10"},
                 {10.04, "10"},    {1.25, "1.3"}, {-2.5, "-2.5"},
                 {0, "0"},         {0.04, "0"},   {1e20, "100000000000000000000"},
                 {-1e300, nullptr}};
    for (const auto& c : cases) {
        // Huge values once overflowed an int conversion; only their leading digits matter.
        if (c.s) EXPECT_EQ(FloatToDotStr(c.v), c.s) << c.v;
        else EXPECT_EQ(FloatToDotStr(c.v).substr(0, 3), "-10") << c.v;
    }
    // 1.7e308 is written out in full as its 309 digits.
    EXPECT_EQ(FloatToDotStr(1.7e308).size(), 309u); // ×10 would overflow to infinity
    auto dir = std::filesystem::temp_directory_path();
    EXPECT_TRUE(IsDirectory(dir.string()));
    // A path under the temporary directory that does not exist is not a directory.
    EXPECT_FALSE(IsDirectory((dir / "no-such-folder-xlsbase").string()));
}
