// What reading a file may cost, as the user meets it: a text longer than a cell holds is cut and
// named in the load losses (in both formats); a file over a budget is "too large" with a reason
// naming it, never "damaged"; a file rewritten while it is read is never read half old, half new.
#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/HostileWorkbooks.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace read_budgets_test {

namespace {

using qmtest::hostile::BiffBook;
using qmtest::hostile::Le;
using qmtest::hostile::Part;
using qmtest::hostile::Record;
using qmtest::hostile::Repeat;

// A string table of one string of single-byte characters, spread over CONTINUE records as a
// spreadsheet program writes it, and a sheet whose A1 shows it.
std::string XlsWithString(const std::string& latin) {
    std::string globals, body = Le(1, 4) + Le(1, 4) + Le(static_cast<uint32_t>(latin.size()), 2) + Le(0, 1);
    size_t at = 0;
    uint16_t id = 0x00FC;
    for (;;) {
        const size_t take = std::min(latin.size() - at, size_t(8224) - body.size());
        body += latin.substr(at, take);
        at += take;
        Record(globals, id, body);
        if (at == latin.size()) break;
        id = 0x003C;
        body = Le(0, 1); // each continuation starts with its characters' width
    }
    std::string sheet;
    Record(sheet, 0x00FD, Le(0, 2) + Le(0, 2) + Le(15, 2) + Le(0, 4));
    return BiffBook({sheet}, globals);
}

std::string CellText(TXLSWorkbook& book, int row, int col) {
    const XLSVariant v = book.GetWorksheets().RawItem(1)->GetCellValue(row, col);
    const std::string* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
}

bool LossNamesCut(const TXLSWorkbook& book) {
    const auto& losses = book.GetLoadLosses();
    return std::any_of(losses.begin(), losses.end(),
                       [](const std::string& l) { return l.find("32,767 个字符") != std::string::npos; });
}

} // namespace

TEST(ReadBudgets, TextsLongerThanACellHoldsAreCutWholeAndNamed) {
    qmtest::TempDir dir;
    // 20,000 characters outside the basic plane are 40,000 UTF-16 units: the cut falls between
    // two of them (32,766 units), never inside one.
    std::string wide;
    for (int i = 0; i < 20000; ++i) wide += "\xF0\xA0\x80\x80";
    const std::string chinese = Repeat("好", 40000);
    const std::string xlsx = qmtest::hostile::Xlsx(
        {"", "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>" + chinese +
                 "</t></is></c><c r=\"C1\" t=\"s\"><v>1</v></c></row></sheetData>"},
        {"", "<si><t>" + wide + "</t></si><si><r><t>ab</t></r><r><t>c</t></r></si>"});
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::pair<int, size_t>> cells; // column, UTF-16 units it holds
    } cases[] = {
        {"long.xlsx", xlsx, {{0, 32766}, {1, 32767}, {2, 3}}},
        {"long.xls", XlsWithString(std::string(40000, 'x')), {{0, 32767}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write(c.name, c.bytes);
        auto book = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, file.string(), &error), xlsOk) << error;
        for (const auto& [col, units] : c.cells) EXPECT_EQ(qm::Utf16Length(CellText(*book, 0, col)), units) << col;
        EXPECT_TRUE(LossNamesCut(*book));
    }
    auto book = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, dir.write("short.xls", XlsWithString("abc")).string()), xlsOk);
    EXPECT_EQ(CellText(*book, 0, 0), "abc");
    EXPECT_TRUE(book->GetLoadLosses().empty());
}

// Each budget refuses its kind of hostile file as too large, naming the file, in both formats.
TEST(ReadBudgets, FilesOverABudgetAreTooLargeNotDamaged) {
    qmtest::TempDir dir;
    for (const char* name : {"sheets.xlsx", "sheets.xls", "long-string.xlsx", "rich-runs.xlsx"}) {
        SCOPED_TRACE(name);
        const std::string bytes = qmtest::hostile::Workbook(name);
        ASSERT_FALSE(bytes.empty());
        const auto file = dir.write(name, bytes);
        auto book = TXLSWorkbook::Create();
        std::string error;
        EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*book, file.string(), &error), qm::xls::xlsFileTooLarge);
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        // A limit of the format ("过多"), or the read's account.
        EXPECT_TRUE(error.find("过多") != std::string::npos || error.find("文件过大") != std::string::npos) << error;
        EXPECT_EQ(error.find("损坏"), std::string::npos) << error;
    }
}

// Another program rewrites the file in place, again and again, while it is read: every open
// either gives one whole version or says the file was changed.
TEST(ReadBudgets, AFileRewrittenWhileReadIsNeverReadMixed) {
    qmtest::TempDir dir;
    const auto version = [](double value) {
        std::string sheet;
        for (uint32_t r = 0; r < 40000; ++r)
            for (uint32_t c = 0; c < 2; ++c) {
                std::string number(8, '\0');
                std::memcpy(number.data(), &value, 8);
                Record(sheet, 0x0203, Le(r, 2) + Le(c, 2) + Le(15, 2) + number);
            }
        return BiffBook({sheet});
    };
    const std::string one = version(1), two = version(2);
    ASSERT_EQ(one.size(), two.size());
    const auto file = dir.write("busy.xls", one);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (unsigned round = 0; !stop; ++round) {
            // In pieces, as a program saving in place writes; now and then a pause.
            const std::string& bytes = round % 2 ? two : one;
            for (size_t at = 0; at < bytes.size() && !stop; at += 65536)
                ASSERT_GT(::pwrite(fd, bytes.data() + at, std::min<size_t>(65536, bytes.size() - at), off_t(at)), 0);
            if (round % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300 + 40 * (round % 5)));
        }
        ::close(fd);
    });
    int whole = 0, changed = 0;
    for (int i = 0; i < 16; ++i) {
        auto book = TXLSWorkbook::Create();
        std::string error;
        const int r = qm::xls::LoadWorkbookFromFile(*book, file.string(), &error);
        if (r == qm::xls::xlsFileChanged) {
            ++changed;
            EXPECT_NE(error.find("被其他程序改动，请稍后再试"), std::string::npos) << error;
            EXPECT_NE(error.find(file.string()), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(r, xlsOk) << error;
        ++whole;
        const IXLSWorksheet& sheet = *book->GetWorksheets().RawItem(1);
        const XLSVariant first = sheet.GetCellValue(0, 0);
        for (int row = 0; row < 40000; ++row)
            for (int col = 0; col < 2; ++col)
                ASSERT_EQ(sheet.GetCellValue(row, col), first) << "mixed at row " << row << " of open " << i;
    }
    stop = true;
    writer.join();
    RecordProperty("whole", whole);
    RecordProperty("changed", changed);
    // When nothing changes, the file opens.
    auto book = TXLSWorkbook::Create();
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*book, dir.write("still.xls", one).string()), xlsOk);
}

} // namespace read_budgets_test
