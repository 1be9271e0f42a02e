// What a .xls file cannot hold: signed zero and non-finite numbers, over-long texts, more cell
// formats than readers accept; and why a save failed.
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

// Its own names, apart from those of the files compiled with it in one batch.
namespace save_limits_test {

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
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*wb, s), 1);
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

// Every cell written with the default format counts, also neighbours that share a format.
TEST(SaveLimits, EveryCellPastTheFormatLimitIsCounted) {
    const auto fallbacks = [](int sharing) {
        auto wb = TXLSWorkbook::Create();
        auto sh = wb->GetWorksheets().Add();
        for (int r = 0; r < 4100; ++r)
            sh->GetRangeByIndex(r + 1, 1, r + 1, 1)->SetNumberFormat("0.0\" f" + std::to_string(r) + "\"");
        const std::string last = "0.0\" f4099\"";
        for (int c = 0; c < sharing; ++c) {
            auto cell = sh->GetRangeByIndex(4100, c + 2, 4100, c + 2);
            cell->SetValue(double(c));
            cell->SetNumberFormat(last);
        }
        std::vector<uint8_t> s;
        EXPECT_EQ(qm::xls::BuildWorkbookStream(*wb, s), 1);
        return wb->GetXFLimitFallbacks();
    };
    EXPECT_EQ(fallbacks(5) - fallbacks(0), 5);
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

// Every save says what its file cannot hold; a format that holds it all says nothing.
TEST(SaveLimits, LossesOfEachFormatAreListed) {
    TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetName("数据");
    sh->SetCellValue(0, 0, std::string("a"));
    sh->SetCellValue(70000, 0, 1.0); // past the .xls rows
    sh->SetCellValue(5, 300, 2.0);   // past the .xls columns
    sh->SetCellValue(20000, 1, 3.0); // past the Excel 5.0 rows only
    sh->GetRangeByRef("B2:C3")->Merge();
    const auto save = [&](const char* name, int format) {
        EXPECT_EQ(wb->SaveAsFormat((dir.path() / name).string(), format), xlsOk) << name;
        return wb->GetSaveLosses();
    };
    const auto xls = save("a.xls", xlsFormatBIFF8);
    ASSERT_EQ(xls.size(), 1u);
    EXPECT_EQ(xls[0], "工作表“数据”中有 2 个单元格超出.xls 文件的范围（最多 65536 行、256 列），未保存");
    const auto biff5 = save("a5.xls", xlsFormatBIFF5);
    ASSERT_EQ(biff5.size(), 2u);
    EXPECT_NE(biff5[0].find("3 个单元格超出Excel 5.0 文件的范围（最多 16384 行"), std::string::npos) << biff5[0];
    EXPECT_EQ(biff5[1], "工作表“数据”的合并单元格未保存（Excel 5.0 文件不支持）");
    EXPECT_TRUE(save("a.xlsx", xlsFormatXLSX).empty());
    // Notes, the filter, validations, conditional formats and pictures go into .xlsx; a picture
    // whose bytes make no file does not: that save says so, the .xls keeps it.
    sh->Comments().GetOrAdd(0, 0)->SetTextUtf8("备注");
    sh->Features().Autofilter().SetArea(1, 1, 3, 2);
    EXPECT_TRUE(save("b.xlsx", xlsFormatXLSX).empty());
    ASSERT_TRUE(sh->Drawing().Pictures().InsertPicture(XLSPictureKind::DIB, std::vector<uint8_t>(64, 1), 4, 4, 6, 6));
    const auto xlsx = save("c.xlsx", xlsFormatXLSX);
    ASSERT_EQ(xlsx.size(), 1u);
    EXPECT_EQ(xlsx[0], "工作表“数据”的无法转换的图片未保存（.xlsx 文件暂不保存这些对象）");
    EXPECT_EQ(save("c.xls", xlsFormatBIFF8).size(), 1u);
}

// One cell far from the others: the text exports write what the cells hold, in bounded size.
TEST(SaveLimits, AStrayFarCellKeepsTheTextExportsBounded) {
    TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(0, 0, std::string("名称"));
    sh->SetCellValue(0, 1, 1.5);
    sh->SetCellValue(1, 0, std::string("b c"));
    sh->SetCellValue(200000, 9000, 7.0);
    const auto csv = dir.path() / "far.csv";
    ASSERT_EQ(wb->SaveAsFormat(csv.string(), xlsFormatCSV), xlsOk);
    const std::string text = TempDir::read(csv);
    ASSERT_EQ(text.rfind("\xC3\xFB\xB3\xC6,1.5\r\n\"b c\"\r\n\r\n", 0), 0u) << text.substr(0, 40);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 200001);
    EXPECT_EQ(text.substr(text.size() - 4), ",7\r\n");
    EXPECT_EQ(text.size(), 17u + 199998 * 2 + 9003);

    for (const auto& [name, format] :
         {std::pair<const char*, int>{"far.htm", xlsFormatHTML}, {"far.rtf", xlsFormatRTF}}) {
        const auto file = dir.path() / name;
        ASSERT_EQ(wb->SaveAsFormat(file.string(), format), xlsOk) << name;
        const auto size = std::filesystem::file_size(file);
        EXPECT_LT(size, 8u << 20) << name; // the empty rectangle is not written cell by cell
        const std::string page = TempDir::read(file);
        EXPECT_NE(page.find(format == xlsFormatHTML ? ">7</td>" : " \r\n7\\cell"), std::string::npos) << name;
    }
}

} // namespace save_limits_test
