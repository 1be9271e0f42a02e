// Tricky text through the .xls and .xlsx writers and readers: each keeps what the codec reads from
// it (bad bytes and lone surrogates as U+FFFD, everything else unchanged).
#include "platform/core/TextCodec.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextRoundTrip, CellTextKeepsWhatTheCodecReads) {
    const std::vector<std::string> texts{
        "中国银行 ￥1,234.50",
        "😀𠫗 beyond the BMP",
        "\xEF\xBB\xBF"
        "leading U+FEFF",
        "bad \xFF byte, cut \xE4\xB8",
        "encoded surrogate \xED\xA0\x80 and overlong \xC0\xAF",
        "control \x01 and tab\tend",
        "€Ÿ 1252 specials",
    };
    for (const int format : {xlsFormatBIFF8, xlsFormatXLSX}) {
        qmtest::TempDir dir;
        const std::string file = dir.str() + (format == xlsFormatXLSX ? "/t.xlsx" : "/t.xls");
        auto wb = TXLSWorkbook::Create();
        std::shared_ptr<IXLSWorksheet> sheet = wb->GetWorksheets().Add();
        sheet->SetName("票据😀");
        for (size_t i = 0; i < texts.size(); ++i) sheet->SetCellValue(static_cast<int>(i), 0, texts[i]);
        ASSERT_EQ(wb->SaveAsFormat(file, format), xlsOk);
        auto back = TXLSWorkbook::Create();
        ASSERT_EQ(back->Open(file), xlsOk);
        IXLSWorksheet* got = back->GetWorksheets().RawItem(1);
        EXPECT_EQ(got->GetName(), "票据😀");
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string want = qm::Utf16ToUtf8(qm::Utf8ToUtf16(texts[i]));
            EXPECT_EQ(got->GetCellValue(static_cast<int>(i), 0), TXLSVariant(want)) << format << " row " << i;
        }
    }
}

} // namespace
