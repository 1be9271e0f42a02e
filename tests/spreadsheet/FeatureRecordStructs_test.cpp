// The .xls feature records read into their structs from bytes made by hand: each bit of an option
// word set alone gives its own field and no other (the bits as the file format places them, not as
// the code names them), the fields give the same word back, and a body too short gives nothing.
#include "spreadsheet/formats/biff/XLSFeatureRecordStructs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace feature_record_structs_test {

using qm::xls::featurerec::AutofilterHead;
using qm::xls::featurerec::Doper;
using qm::xls::featurerec::DvOptions;
using qm::xls::featurerec::HLinkHead;

// Each body is the column 0x0107 in two little-endian bytes, then the option word stored the same
// way. Bits 0-1 give Join, bits 2-6 the five flags, and bits 7-15 the top-N count: 0xFF80 >> 7 =
// 511. 0x0535 sets bits 0, 2, 4, 5, 8 and 10, which gives Join 1, Simple1, TopN, Top and a count
// of 0x0535 >> 7 = 10.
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
        // The head gives back the same word and, through Put, the same four bytes.
        EXPECT_EQ(h->Options(), r.Word);
        std::vector<uint8_t> again;
        h->Put(again);
        EXPECT_EQ(again, body);
    }
    // Three bytes, one short of a head, give nothing.
    const uint8_t shortBody[] = {0, 0, 0};
    EXPECT_FALSE(AutofilterHead::Of(shortBody, sizeof shortBody));
}

// One DOPER of each value type, its ten bytes as the format lays them out: vt, grbitSign, then the
// value: an RK and four reserved bytes; a double; four reserved, cch, fCompare, two reserved;
// bBoolErr, fError, six reserved.
TEST(FeatureRecordStructs, DoperValuesSitWhereTheirTypeSays) {
    struct Row {
        const char* What;
        std::vector<uint8_t> Bytes;
        Doper Want;
    };
    // Builds a Doper with only its type and comparison set, the rest left as default-constructed.
    const auto doper = [](uint8_t type, uint8_t sign) {
        Doper d;
        d.Type = type;
        d.Comparison = sign;
        return d;
    };
    Doper rk = doper(0x02, 1), number = doper(0x04, 4), text = doper(0x06, 2), boolean = doper(0x08, 2),
          error = doper(0x08, 5), blanks = doper(0x0C, 2), none = doper(0x00, 0);
    // 0x3FF00000 lies little-endian in bytes 2-5 as 00 00 F0 3F; 2.5 fills bytes 2-9 with its
    // double, whose last two bytes are 04 40.
    rk.Rk = 0x3FF00000;
    number.Number = 2.5;
    // Text keeps its length in byte 6 and the match-case flag in byte 7.
    text.TextLength = 7;
    text.MatchCase = true;
    boolean.BoolErr = 1;
    // Both use type 0x08: a boolean has BoolErr 1 with fError clear, and an error has BoolErr 7
    // with fError set in byte 3.
    error.BoolErr = 0x07;
    error.Error = true;
    const Row rows[] = {
        {"rk", {0x02, 0x01, 0x00, 0x00, 0xF0, 0x3F, 0, 0, 0, 0}, rk},
        {"number", {0x04, 0x04, 0, 0, 0, 0, 0, 0, 0x04, 0x40}, number},
        {"text", {0x06, 0x02, 0, 0, 0, 0, 0x07, 0x01, 0, 0}, text},
        {"true", {0x08, 0x02, 0x01, 0x00, 0, 0, 0, 0, 0, 0}, boolean},
        {"#DIV/0!", {0x08, 0x05, 0x07, 0x01, 0, 0, 0, 0, 0, 0}, error},
        {"blanks", {0x0C, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}, blanks},
        {"none", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, none},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.What);
        const auto d = Doper::Of(r.Bytes.data(), r.Bytes.size());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->Type, r.Want.Type);
        EXPECT_EQ(d->Comparison, r.Want.Comparison);
        EXPECT_EQ(d->Rk, r.Want.Rk);
        EXPECT_EQ(d->Number, r.Want.Number);
        EXPECT_EQ(d->TextLength, r.Want.TextLength);
        EXPECT_EQ(d->MatchCase, r.Want.MatchCase);
        EXPECT_EQ(d->BoolErr, r.Want.BoolErr);
        EXPECT_EQ(d->Error, r.Want.Error);
        std::vector<uint8_t> again;
        // Writing the wanted value back must give the same ten bytes, with the reserved bytes as
        // zeros.
        r.Want.Put(again);
        EXPECT_EQ(again, r.Bytes);
    }
    // Nine bytes, one short, give nothing.
    const std::vector<uint8_t> shortBody(9, 0);
    EXPECT_FALSE(Doper::Of(shortBody.data(), shortBody.size()));
}

TEST(FeatureRecordStructs, HLinkFlagBitsGiveTheirOwnFields) {
    using Field = bool HLinkHead::*;
    const std::pair<uint32_t, Field> bits[] = {
        {0x0001, &HLinkHead::HasMoniker},           {0x0002, &HLinkHead::IsAbsolute},
        {0x0004, &HLinkHead::SiteGaveDisplayName},  {0x0008, &HLinkHead::HasLocation},
        {0x0010, &HLinkHead::HasDisplayName},       {0x0020, &HLinkHead::HasGuid},
        {0x0040, &HLinkHead::HasCreationTime},      {0x0080, &HLinkHead::HasFrameName},
        {0x0100, &HLinkHead::MonikerSavedAsString}, {0x0200, &HLinkHead::AbsoluteFromRelative},
    };
    for (const auto& [bit, field] : bits) {
        SCOPED_TRACE(bit);
        // rwFirst 3, rwLast 4, colFirst 1, colLast 2, the standard link's class id, version 2, flags.
        std::vector<uint8_t> body = {3,    0,    4,    0,    1,    0,    2,    0,    0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA,
                                     0xCE, 0x11, 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B, 2,    0,    0,    0};
        // The flags go after the 28 fixed bytes in little-endian order, making a 32-byte body.
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(bit >> (8 * i)));
        const auto h = HLinkHead::Of(body.data(), body.size());
        ASSERT_TRUE(h);
        EXPECT_EQ(h->Row1, 3);
        EXPECT_EQ(h->Row2, 4);
        EXPECT_EQ(h->Column1, 1);
        EXPECT_EQ(h->Column2, 2);
        EXPECT_EQ(h->StreamVersion, 2u);
        // Only the field of the bit that was set may be true.
        for (const auto& [other, otherField] : bits) EXPECT_EQ((*h).*otherField, other == bit) << other;
        EXPECT_EQ(h->Flags(), bit);
        std::vector<uint8_t> again;
        h->Put(again);
        EXPECT_EQ(again, body);
    }
    // 31 bytes, one short of the 32 above, give nothing.
    const std::vector<uint8_t> shortBody(31, 0);
    EXPECT_FALSE(HLinkHead::Of(shortBody.data(), shortBody.size()));
}

// DV's option word: valType in bits 0-3, errStyle 4-6, fStrLookup 7, fAllowBlank 8, fSuppressCombo
// 9, mdImeMode 10-17, fShowInputMsg 18, fShowErrorMsg 19, typOperator 20-23.
TEST(FeatureRecordStructs, ValidationOptionBitsGiveTheirOwnFields) {
    struct Row {
        uint32_t Word;
        TDataValidationOptions Want;
    };
    // Starts from default options and changes one field, so each row differs from the defaults
    // only there; row 0 expects the defaults alone.
    const auto with = [](auto set) {
        TDataValidationOptions o;
        set(o);
        return o;
    };
    // Worked bits: errStyle 0x20 >> 4 = 2 is dvInformation and 0x10 >> 4 = 1 is dvWarning;
    // mdImeMode 0x0003FC00 >> 10 = 0xFF; typOperator 0x00700000 >> 20 = 7 is dvLessOrEqual and 1
    // is dvNotBetween; valType 7 is dvCustom and 3 is dvList.
    const Row rows[] = {
        {0x00000000, {}},
        {0x00000007, with([](auto& o) { o.Type = dvCustom; })},
        {0x00000003, with([](auto& o) { o.Type = dvList; })},
        {0x00000020, with([](auto& o) { o.ErrorStyle = dvInformation; })},
        {0x00000010, with([](auto& o) { o.ErrorStyle = dvWarning; })},
        {0x00000080, with([](auto& o) { o.ExplicitList = true; })},
        {0x00000100, with([](auto& o) { o.AllowBlank = true; })},
        {0x00000200, with([](auto& o) { o.NoDropDown = true; })},
        {0x00000400, with([](auto& o) { o.ImeMode = 1; })},
        {0x0003FC00, with([](auto& o) { o.ImeMode = 0xFF; })},
        {0x00040000, with([](auto& o) { o.ShowPrompt = true; })},
        {0x00080000, with([](auto& o) { o.ShowError = true; })},
        {0x00700000, with([](auto& o) { o.Operator = dvLessOrEqual; })},
        {0x00100000, with([](auto& o) { o.Operator = dvNotBetween; })},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Word);
        // Of reads a word into options and Word writes options back into a word; each row checks
        // both directions, so Word must give exactly the row's word.
        const TDataValidationOptions o = DvOptions::Of(r.Word);
        EXPECT_EQ(o.Type, r.Want.Type);
        EXPECT_EQ(o.ErrorStyle, r.Want.ErrorStyle);
        EXPECT_EQ(o.ExplicitList, r.Want.ExplicitList);
        EXPECT_EQ(o.AllowBlank, r.Want.AllowBlank);
        EXPECT_EQ(o.NoDropDown, r.Want.NoDropDown);
        EXPECT_EQ(o.ImeMode, r.Want.ImeMode);
        EXPECT_EQ(o.ShowPrompt, r.Want.ShowPrompt);
        EXPECT_EQ(o.ShowError, r.Want.ShowError);
        EXPECT_EQ(o.Operator, r.Want.Operator);
        EXPECT_EQ(DvOptions::Word(r.Want), r.Word);
    }
}

} // namespace feature_record_structs_test
