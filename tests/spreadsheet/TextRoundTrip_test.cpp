// Tricky text through the .xls and .xlsx writers and readers: each keeps what the codec reads from
// it (bad bytes and lone surrogates as U+FFFD, everything else unchanged).
#include "platform/core/TextCodec.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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
            EXPECT_EQ(got->GetCellValue(static_cast<int>(i), 0), XLSVariant(want)) << format << " row " << i;
        }
    }
}

// A .xls from another program may hold broken UTF-16: each lone surrogate reads as U+FFFD and a
// pair after one still reads as its character (it once came out as bytes no UTF-8 reader takes).
TEST(TextRoundTrip, XlsWithBrokenSurrogatesReadsAsReplacement) {
    qmtest::TempDir dir;
    const std::string file = dir.str() + "/broken.xls";
    auto wb = TXLSWorkbook::Create();
    wb->GetWorksheets().Add()->SetCellValue(0, 0, std::string("a😀😀b"));
    ASSERT_EQ(wb->SaveAsFormat(file, xlsFormatBIFF8), xlsOk);
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first pair's low half becomes a high surrogate: D83D D83D D83D DE00.
    const std::string pairs("\x3D\xD8\x00\xDE\x3D\xD8\x00\xDE", 8);
    const size_t at = bytes.find(pairs);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(pairs, at + 1), std::string::npos);
    bytes[at + 2] = '\x3D';
    bytes[at + 3] = '\xD8';
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(back->Open(file), xlsOk);
    EXPECT_EQ(back->GetWorksheets().RawItem(1)->GetCellValue(0, 0),
              XLSVariant(std::string("a\xEF\xBF\xBD\xEF\xBF\xBD😀b")));
}

} // namespace
