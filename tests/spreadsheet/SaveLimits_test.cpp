// What a .xls file cannot hold: signed zero and non-finite numbers, over-long texts, more cell
// formats than readers accept; and why a save failed.
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace qmtest;

TEST(SaveLimits, SignedZeroAndNonFiniteNumbers) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(0, 0, -0.0);
    sh->SetCellValue(0, 2, std::numeric_limits<double>::quiet_NaN());
    sh->SetCellValue(0, 3, std::numeric_limits<double>::infinity());
    sh->SetCellValue(0, 4, -std::numeric_limits<double>::infinity());
    const auto rs = Substream(*wb, 1);
    const auto numbers = OnlyId(rs, 0x0203);
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_TRUE(std::signbit(numbers[0].F64(6)));
    const auto errors = OnlyId(rs, 0x0205);
    ASSERT_EQ(errors.size(), 3u);
    for (const Rec& e : errors) {
        EXPECT_EQ(e.Body.at(6), 0x24); // #NUM!
        EXPECT_EQ(e.Body.at(7), 1);
    }
}

TEST(SaveLimits, TextsAreCutAtTheCellLimitAndTheCallerIsTold) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    EXPECT_EQ(sh->SetCellValue(0, 0, std::string(32767, 'a')), 1);
    EXPECT_EQ(sh->SetCellValue(1, 0, std::string(40000, 'b')), XLSTextCut);
    EXPECT_EQ(std::get<std::string>(sh->GetCellValue(1, 0)).size(), 32767u);
    // A character outside the BMP is not split at the limit.
    std::string emoji = std::string(32766, 'c') + "\xF0\x9F\x98\x80";
    EXPECT_EQ(sh->SetCellValue(2, 0, emoji), XLSTextCut);
    EXPECT_EQ(qm::Utf16Length(std::get<std::string>(sh->GetCellValue(2, 0))), 32766u);
    // Chinese text counts UTF-16 units, not bytes.
    std::string han;
    for (int i = 0; i < 20000; ++i) han += "汉";
    EXPECT_EQ(sh->SetCellValue(3, 0, han), 1);
}

TEST(SaveLimits, FormatsPastTheLimitFallBackToTheDefault) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    // 4,600 distinct number formats, each on its own row and cell.
    for (int r = 0; r < 4600; ++r) {
        const std::string format = "0.00\" r" + std::to_string(r) + "\"";
        auto cell = sh->GetRangeByIndex(r + 1, 1, r + 1, 1);
        cell->SetValue(double(r));
        cell->GetEntireRow()->SetNumberFormat(format);
        cell->SetNumberFormat(format);
    }
    std::vector<uint8_t> s;
    ASSERT_EQ(wb->BuildWorkbookStream(s), 1);
    const auto all = ReadRecords(s);
    size_t xfCount = 0;
    int maxCellXF = 0, maxRowXF = 0;
    for (const Rec& r : all) {
        if (r.Id == 0x00E0) ++xfCount;
        if (r.Id == 0x0201 || r.Id == 0x0203 || r.Id == 0x027E) maxCellXF = std::max<int>(maxCellXF, r.U16(4));
        if (r.Id == 0x0208) maxRowXF = std::max<int>(maxRowXF, r.U16(14) & 0x0FFF);
    }
    EXPECT_LE(xfCount, size_t(TXLSWorkbook::BIFF8XFLimit));
    EXPECT_LT(maxCellXF, TXLSWorkbook::BIFF8XFLimit);
    EXPECT_LT(maxRowXF, TXLSWorkbook::BIFF8XFLimit);
    EXPECT_GT(wb->GetXFLimitFallbacks(), 0);
    // No limit left behind for the next writer.
    EXPECT_GT(wb->XFs().ReferredCount(), TXLSWorkbook::BIFF8XFLimit);
}

TEST(SaveLimits, ReadOnlyTargetsAreRefusedWithAReason) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    wb->GetWorksheets().Add()->SetCellValue(0, 0, 1.0);
    const auto file = dir.path() / "locked.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    EXPECT_TRUE(wb->GetLastSaveError().empty());
    const auto size = std::filesystem::file_size(file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    wb->GetWorksheets().GetItem(1)->SetCellValue(5, 5, std::string("more"));
    for (int format : {xlsFormatBIFF8, xlsFormatXLSX, xlsFormatCSV}) {
        EXPECT_EQ(wb->SaveAsFormat(file.string(), format), xlsCannotCreate) << format;
        EXPECT_NE(wb->GetLastSaveError().find("只读"), std::string::npos) << wb->GetLastSaveError();
    }
    EXPECT_EQ(std::filesystem::file_size(file), size);
    EXPECT_EQ(wb->SaveAs((dir.path() / "missing" / "x.xls").string()), xlsCannotCreate);
    EXPECT_FALSE(wb->GetLastSaveError().empty());
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}
