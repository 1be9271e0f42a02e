// What a user reads when a workbook can't be opened: a Chinese sentence for a damaged .xlsx as
// for a damaged .xls, never the reader's internal English.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Deletes every occurrence of name from the copy first, because the path may contain letters of
// its own. It then returns true only if no ASCII letter is left; in the default "C" locale isalpha
// ignores the UTF-8 bytes of Chinese text. The empty-name guard is needed because find("") matches
// at 0, so the erase loop would never end.
bool NoEnglishBesides(std::string text, const std::string& name) {
    for (size_t at; !name.empty() && (at = text.find(name)) != std::string::npos;) text.erase(at, name.size());
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); });
}

} // namespace

// Two damaged copies of one saved workbook must each yield exactly the damage sentence. A path
// that doesn't exist must yield the not-found phrase, with no English around the path.
TEST(OpenErrors, DamagedAndMissingFilesAreToldInChinese) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    for (int r = 0; r < 200; ++r) s->SetCellValue(r, 0, "文本" + std::to_string(r));
    const auto good = dir.path() / "good.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(good.string(), xlsFormatXLSX), xlsOk);
    std::string bytes = qmtest::TempDir::read(good);
    std::string flipped = bytes;
    flipped[flipped.size() / 2] ^= 0x55; // inside a deflated part
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"cut.xlsx", bytes.substr(0, bytes.size() / 2)}, {"flipped.xlsx", flipped}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.write(c.name, c.bytes);
        auto book = TXLSWorkbook::Create();
        std::string error;
        EXPECT_NE(qm::xls::LoadWorkbookFromFile(*book, file.string(), &error), xlsOk);
        EXPECT_EQ(error, "文件已损坏，无法读取。");
    }
    auto book = TXLSWorkbook::Create();
    std::string error;
    const auto missing = dir.path() / "missing.xlsx";
    EXPECT_NE(qm::xls::LoadWorkbookFromFile(*book, missing.string(), &error), xlsOk);
    // Only the phrase is required, because the message may also quote the path. That is why the
    // next check removes the path before looking for letters.
    EXPECT_NE(error.find("文件不存在"), std::string::npos) << error;
    EXPECT_TRUE(NoEnglishBesides(error, missing.string())) << error;
}
