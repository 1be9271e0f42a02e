// The .xls feature records read into their structs from bytes made by hand: each bit of an option
// word set alone gives its own field and no other (the bits as the file format places them, not as
// the code names them), the fields give the same word back, and a body too short gives nothing.
#include "spreadsheet/formats/biff/XLSFeatureRecordStructs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace feature_record_structs_test {

using qm::xls::featurerec::AutofilterHead;

TEST(FeatureRecordStructs, AutofilterOptionBitsGiveTheirOwnFields) {
    struct Row {
        uint16_t Word;
        uint8_t Join;
        bool Simple1, Simple2, TopN, Top, Percent;
        uint16_t Count;
    };
    const Row rows[] = {
        {0x0000, 0, false, false, false, false, false, 0}, {0x0001, 1, false, false, false, false, false, 0},
        {0x0002, 2, false, false, false, false, false, 0}, {0x0004, 0, true, false, false, false, false, 0},
        {0x0008, 0, false, true, false, false, false, 0},  {0x0010, 0, false, false, true, false, false, 0},
        {0x0020, 0, false, false, false, true, false, 0},  {0x0040, 0, false, false, false, false, true, 0},
        {0x0080, 0, false, false, false, false, false, 1}, {0xFF80, 0, false, false, false, false, false, 511},
        {0x0535, 1, true, false, true, true, false, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Word);
        const std::vector<uint8_t> body{0x07, 0x01, static_cast<uint8_t>(r.Word), static_cast<uint8_t>(r.Word >> 8)};
        const auto h = AutofilterHead::Of(body.data(), body.size());
        ASSERT_TRUE(h);
        EXPECT_EQ(h->Column, 0x0107);
        EXPECT_EQ(h->Join, r.Join);
        EXPECT_EQ(h->Simple1, r.Simple1);
        EXPECT_EQ(h->Simple2, r.Simple2);
        EXPECT_EQ(h->TopN, r.TopN);
        EXPECT_EQ(h->Top, r.Top);
        EXPECT_EQ(h->Percent, r.Percent);
        EXPECT_EQ(h->TopNCount, r.Count);
        EXPECT_EQ(h->Options(), r.Word);
        std::vector<uint8_t> again;
        h->Put(again);
        EXPECT_EQ(again, body);
    }
    const uint8_t shortBody[] = {0, 0, 0};
    EXPECT_FALSE(AutofilterHead::Of(shortBody, sizeof shortBody));
}

} // namespace feature_record_structs_test
