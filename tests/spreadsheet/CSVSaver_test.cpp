// Delimited text: quoting, code pages, number and date texts, and saves that never lose a file.
#include "spreadsheet/formats/text/XLSCSVSaver.h"
#include "spreadsheet/formats/text/XLSNumberText.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/FileSizeLimit.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsTestHelpers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

// Items run row by row, as the expected texts show: in a 2 by 3 grid the first three items make
// the first line.
XLSArray2 Grid(int rows, int cols, std::vector<XLSVariant> items) {
    XLSArray2 a;
    a.Rows = rows;
    a.Columns = cols;
    a.Items = std::move(items);
    return a;
}

} // namespace

TEST(NumberText, ShortestRoundTripWithoutLocale) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{0, "0"},
                 {-0.0, "0"},
                 {1.5, "1.5"},
                 {0.1 + 0.2, "0.30000000000000004"},
                 {1e15, "1000000000000000"},
                 {6222021234567.0, "6222021234567"},
                 {-12.25, "-12.25"},
                 {1e21, "1e+21"},
                 {1.5e-8, "1.5e-8"},
                 {0.000001, "0.000001"},
                 {123456789012345680000.0, "123456789012345680000"},
                 {999999999999999.0, "999999999999999"},
                 {-42, "-42"},
                 {1e20, "100000000000000000000"},
                 {1e-7, "0.0000001"},
                 {1.5e-7, "0.00000015"},
                 {-0.25, "-0.25"},
                 {0.1, "0.1"},
                 {-0.0025, "-0.0025"},
                 {123456.78, "123456.78"},
                 {450359962737049.5, "450359962737049.5"},
                 {0.00001, "0.00001"},
                 {1.7976931348623157e308, "1.7976931348623157e+308"},
                 {5e-324, "5e-324"}};
    // Each case is checked three ways: the exact text; that strtod reads it back to the same
    // double, so no digit was lost; and that AppendNumberText adds the same text after what the
    // string already holds.
    for (const auto& c : cases) {
        EXPECT_EQ(qm::xls::NumberToText(c.v), c.text);
        EXPECT_EQ(std::strtod(qm::xls::NumberToText(c.v).c_str(), nullptr), c.v);
        std::string appended = "<v>";
        qm::xls::AppendNumberText(appended, c.v);
        EXPECT_EQ(appended, std::string("<v>") + c.text);
    }
    // Dates are day serials: adding 0.5 gives noon and 1.0 / 86400 one more second, so the text
    // gains the time part 12:00:01, while a whole serial prints the date alone.
    const double d = qm::xls::DateValueOf(2024, 3, 5);
    EXPECT_EQ(qm::xls::DateToText(d), "2024-03-05");
    EXPECT_EQ(qm::xls::DateToText(d + 0.5 + 1.0 / 86400), "2024-03-05 12:00:01");
}

// Amounts and rates (up to four decimals) take a shortcut; it must give the shortest text too.
TEST(NumberText, AmountsAreTheShortestFixedText) {
    std::mt19937_64 random(2024);
    for (int i = 0; i < 200000; ++i) {
        const double scale[] = {1, 10, 100, 1000, 10000, 100000};
        const int bits = static_cast<int>(random() % 41); // small and large magnitudes alike
        // random() % (2 << bits) gives 0 to 2^(bits+1) - 1, and subtracting 2^bits centres it:
        // with bits 3 the mantissa runs from -8 to 7, so negatives and zero occur too.
        const long long m = static_cast<long long>(random() % (2ULL << bits)) - (1LL << bits);
        const double v = double(m) / scale[random() % 6];
        char buf[64];
        // The expected text comes from std::to_chars in fixed form; a zero is passed as 0.0, so
        // -0.0 is expected as "0", as in the table above.
        const auto r = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v, std::chars_format::fixed);
        ASSERT_EQ(qm::xls::NumberToText(v), std::string(buf, r.ptr)) << m;
    }
}

TEST(CSVSaver, QuotingFollowsTheSeparator) {
    // The CSV saver quotes a field holding a space, a comma or a quote, and doubles inner quotes;
    // true prints as True, and an empty variant as an empty last field.
    const XLSArray2 a = Grid(2, 3, {std::string("a b"), std::string("x,y"), std::string("\"x\""), 1.5, true, {}});
    EXPECT_EQ(TXLSCSVSaver().ToBytes(a), "\"a b\",\"x,y\",\"\"\"x\"\"\"\r\n1.5,True,\r\n");
    const XLSArray2 t = Grid(1, 2, {std::string("a,b"), std::string("c\td")});
    EXPECT_EQ(TXLSTSVSaver().ToBytes(t), "a,b\t\"c\td\"\r\n");
    EXPECT_EQ(TXLSCSVSaver().ToBytes(Grid(1, 1, {std::string("l1\nl2")})), "\"l1\nl2\"\r\n");
    EXPECT_EQ(TXLSCSVSaver().ToBytes(Grid(1, 1, {{}})), "\r\n");
    // Passing true writes UTF-16 little-endian text behind the FF FE byte-order mark, even for a
    // grid whose only cell is empty.
    EXPECT_EQ(TXLSCSVSaver(true).ToBytes(Grid(1, 1, {{}})), std::string("\xFF\xFE\r\0\n\0", 6));
}

TEST(CSVSaver, CodePages) {
    EXPECT_EQ(TXLSCSVSaver(true).ToBytes(Grid(1, 1, {std::string("票")})), std::string("\xFF\xFE\x68\x79\r\0\n\0", 8));
    // Without arguments the saver converts to a code page other than UTF-8, so the two characters
    // become four other bytes; 65001 below passes the UTF-8 text through unchanged.
    EXPECT_EQ(TXLSCSVSaver().ToBytes(Grid(1, 1, {std::string("票据")})), "\xC6\xB1\xBE\xDD\r\n");
    EXPECT_EQ(TXLSCSVSaver(false, 65001).ToBytes(Grid(1, 1, {std::string("票据")})), "票据\r\n");
    // A character GBK lacks keeps its GB18030 form instead of becoming "?".
    EXPECT_EQ(qm::xls::EncodeCodePage("a\xF0\x9F\x98\x80"
                                      "b",
                                      936),
              "a\x94\x39\xFC\x36"
              "b");
}

TEST(CSVSaver, StreamAppendsAndFileSaveKeepsTheOldFileOnFailure) {
    qmtest::TextStream s;
    s.Bytes = "XY";
    // SaveToStream takes a single value and appends to the bytes already there, mark included: 2
    // old bytes + 2 for the mark + 6 for the text = 10.
    EXPECT_EQ(TXLSCSVSaver(true).SaveToStream(s, XLSVariant(std::string("a"))), 1);
    EXPECT_EQ(s.Bytes, std::string("XY\xFF\xFE"
                                   "a\0\r\0\n\0",
                                   10));

    qmtest::TempDir dir;
    const auto file = dir.write("ro/out.csv", "old");
    EXPECT_EQ(TXLSCSVSaver().SaveToFile(file.string(), Grid(1, 1, {std::string("new")})), 1);
    EXPECT_EQ(qmtest::TempDir::read(file), "new\r\n");
    // With the directory readable but not writable, the save below must return -1 and the file
    // must keep its last content.
    std::filesystem::permissions(file.parent_path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root is not stopped by these permission bits, so the failing save is only expected for other
    // users.
    if (::geteuid() != 0) {
        EXPECT_EQ(TXLSCSVSaver().SaveToFile(file.string(), Grid(1, 1, {std::string("newer")})), -1);
        EXPECT_EQ(qmtest::TempDir::read(file), "new\r\n");
    }
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all);
    {
        // The limit holds only inside this block; the save under it returns -1, and the read after
        // the block still finds the earlier text.
        qmtest::FileSizeLimit full(3);
        EXPECT_EQ(TXLSCSVSaver().SaveToFile(file.string(), Grid(1, 1, {std::string("longer text")})), -1);
    }
    EXPECT_EQ(qmtest::TempDir::read(file), "new\r\n");
}

TEST(CSVSaver, WorkbookSavesTheActiveSheetAsDelimitedText) {
    auto book = TXLSWorkbook::Create();
    auto sheet = book->GetWorksheets().Add();
    sheet->SetCellValue(0, 0, std::string("名称"));
    sheet->SetCellValue(0, 1, 3.0);
    sheet->SetCellValue(1, 1, XLSDate{qm::xls::DateValueOf(2023, 12, 31)});
    qmtest::TextStream s;
    ASSERT_EQ(book->SaveToStreamFormat(s, xlsFormatTSV), xlsOk);
    // Row 1 has no cell in column 0, so its line starts with a tab, and the date cell prints in
    // the same form DateToText gives.
    EXPECT_EQ(s.Bytes, "\xC3\xFB\xB3\xC6\t3\r\n\t2023-12-31\r\n");
}
