/*
 * Checks the colour helpers: HLS conversion on a 0..240 scale, tint and shade, style colours with
 * their validation and hash, the 64-entry palette with its 1-based colour indexes, nearest-colour
 * search, and the BIFF palette record. Expected colours are written as RRGGBB and turned into
 * COLORREF by RGBHex. Each table therefore reads in the usual notation, while the code under test
 * sees byte-swapped values.
 */
#include "spreadsheet/formats/biff/XLSStyleRecords.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSColors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// COLORREF from the usual RRGGBB notation.
constexpr uint32_t RGBHex(uint32_t rrggbb) {
    // Swaps the first and third bytes and keeps green in place, so 0x4F81BD becomes 0xBD814F.
    return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}

// Returns the text of an std::invalid_argument thrown by f, or "(no exception)" when f returns
// normally. Any other exception type passes through and fails the test.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(no exception)";
}
} // namespace

TEST(Colors, HLSConversionsOnATable) {
    struct Case {
        uint32_t rgb;
        int h, l, s;
        uint32_t back; // HLSToRGB of the HLS values
    };
    // Primaries land at hues 0, 80 and 160 with lightness 120 and saturation 240. White and black
    // have saturation 0, and the round trip is exact except where a row's back value differs from
    // its rgb.
    const Case cases[] = {
        {RGBHex(0xFF0000), 0, 120, 240, RGBHex(0xFF0000)},
        {RGBHex(0x00FF00), 80, 120, 240, RGBHex(0x00FF00)},
        {RGBHex(0x0000FF), 160, 120, 240, RGBHex(0x0000FF)},
        {RGBHex(0xFFFFFF), 160, 240, 0, RGBHex(0xFFFFFF)},
        {RGBHex(0x000000), 160, 0, 0, RGBHex(0x000000)},
        {RGBHex(0x808080), 160, 120, 0, RGBHex(0x7F7F7F)}, // grey loses one step on the 0..240 scale
        {RGBHex(0x993366), 220, 96, 120, RGBHex(0x993366)},
        {RGBHex(0x4F81BD), 142, 126, 109, RGBHex(0x4F81BD)},
        {RGBHex(0xC0504D), 1, 127, 115, RGBHex(0xC0514E)},
        {RGBHex(0xEEECE1), 34, 218, 66, RGBHex(0xEEECE1)},
    };
    for (const Case& c : cases) {
        int h, l, s;
        RGBToHLS(c.rgb, h, l, s);
        EXPECT_EQ(h, c.h) << std::hex << c.rgb;
        EXPECT_EQ(l, c.l) << std::hex << c.rgb;
        EXPECT_EQ(s, c.s) << std::hex << c.rgb;
        // HLSToRGB is fed the computed h, l and s rather than the table values, so it checks the
        // round trip of what RGBToHLS actually produced.
        EXPECT_EQ(HLSToRGB(h, l, s), c.back) << std::hex << c.rgb;
    }
    // Hue wraps around the circle.
    EXPECT_EQ(HueToRGB(0, 240, -80), HueToRGB(0, 240, 160));
    EXPECT_EQ(HueToRGB(0, 240, 280), HueToRGB(0, 240, 40));
}

TEST(Colors, TintAndShadeOnATable) {
    struct Case {
        uint32_t rgb;
        double t;
        uint32_t want;
    };
    // Positive values lighten toward white and negative ones darken toward black. As the last rows
    // show, 1 gives white and -1 gives black from any starting colour.
    const Case cases[] = {
        {RGBHex(0x4F81BD), 0, RGBHex(0x4F81BD)},
        {RGBHex(0x4F81BD), 0.7999816888943144, RGBHex(0xDCE6F1)},
        {RGBHex(0x4F81BD), 0.5999938962981048, RGBHex(0xB8CCE4)},
        {RGBHex(0x4F81BD), 0.3999755851924192, RGBHex(0x96B4D8)},
        {RGBHex(0x4F81BD), -0.249977111117893, RGBHex(0x376193)},
        {RGBHex(0x4F81BD), -0.499984740745262, RGBHex(0x244062)},
        {RGBHex(0xC0504D), 0.7999816888943144, RGBHex(0xF2DCDB)},
        {RGBHex(0x1F497D), -0.249977111117893, RGBHex(0x17375E)},
        {RGBHex(0xEEECE1), -0.499984740745262, RGBHex(0x948A54)},
        {RGBHex(0x000000), 0.5, RGBHex(0x7F7F7F)}, // lightness 120
        {RGBHex(0x000000), 1, RGBHex(0xFFFFFF)},
        {RGBHex(0x4F81BD), -1, RGBHex(0x000000)},
        {RGBHex(0xFFFFFF), -1, RGBHex(0x000000)},
    };
    for (const Case& c : cases) EXPECT_EQ(ApplyTintAndShade(c.rgb, c.t), c.want) << std::hex << c.rgb << " t=" << c.t;
}

TEST(Colors, StyleColorValidatesAndHashesAllThreeFields) {
    TXLSStyleColor c;
    EXPECT_TRUE(c.IsDefault());
    // SetColor throws for a ColorType of 3 and for a tint beyond ±1 or NaN; the bounds ±1
    // themselves are accepted below.
    EXPECT_EQ(messageOf([&] { c.SetColor(3, 0, 0); }), "Invalid ColorType value");
    EXPECT_EQ(messageOf([&] { c.SetColor(0, 0, 1.0001); }), "Invalid TintAndShade value");
    EXPECT_EQ(messageOf([&] { c.SetColor(0, 0, -1.0001); }), "Invalid TintAndShade value");
    EXPECT_EQ(messageOf([&] { c.SetColor(0, 0, std::nan("")); }), "Invalid TintAndShade value");
    EXPECT_TRUE(c.IsDefault()) << "a refused colour changes nothing";
    // The second call overwrites the first, so only tint -1 remains.
    c.SetColor(2, 0x123456, 1);
    c.SetColor(2, 0x123456, -1);
    EXPECT_TRUE(c.IsSame(2, 0x123456, -1));

    const TXLSStyleColor a(1, 4, 0.25), b(1, 4, 0.25), d(1, 4, -0.25), e(2, 4, 0.25);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_EQ(a.HashCode(), b.HashCode());
    // d differs from a only in the sign of its tint and e only in its type, so each field has to
    // feed the hash.
    EXPECT_NE(a.HashCode(), d.HashCode());
    EXPECT_NE(a.HashCode(), e.HashCode());
    // h1 = 33, h2 = (33 + 1) * 33 + 0 = 1122, t = 0, h3 = (1122 + 35) * 33 = 38181, + (38181 >> 5)
    EXPECT_EQ(TXLSStyleColor().HashCode(), 38181u + (38181u >> 5));
}

TEST(Colors, PaletteDefaultsAndColorIndexes) {
    TXLSColorManager cm;
    EXPECT_FALSE(cm.Modified());
    // Entries 0..7 repeat entries 8..15.
    for (int e = 0; e < 8; ++e) EXPECT_EQ(cm.GetPaletteEntry(e), cm.GetPaletteEntry(e + 8));
    // Colour index n reads palette entry n+7: index 1 is entry 8, index 56 is the last entry 63,
    // and SetColor(3, ...) below shows up at entry 10. Index 57 is past the palette and gives 0,
    // index 0 reads entry 0 itself, and the negative indexes and 80 map to system colours.
    EXPECT_EQ(cm.GetColor(1), RGBHex(0x000000));
    EXPECT_EQ(cm.GetColor(2), RGBHex(0xFFFFFF));
    EXPECT_EQ(cm.GetColor(3), RGBHex(0xFF0000));
    EXPECT_EQ(cm.GetColor(9), RGBHex(0x7F0000)) << "the dark colours use 7F";
    EXPECT_EQ(cm.GetColor(56), RGBHex(0x333333));
    EXPECT_EQ(cm.GetColor(57), 0u);
    EXPECT_EQ(cm.GetColor(0), cm.GetPaletteEntry(0));
    EXPECT_EQ(cm.GetColor(-4105), qm::SysColor(8));
    EXPECT_EQ(cm.GetColor(-4112), qm::SysColor(8));
    EXPECT_EQ(cm.GetColor(80), qm::SysColor(24));
    EXPECT_EQ(qm::SysColor(24), RGBHex(0xFFFFE1));

    // SetColor only takes indexes 1..56, while SetPaletteEntry ignores 64 and -1 without throwing.
    EXPECT_EQ(messageOf([&] { cm.SetColor(0, 1); }), "Invalid color index value! (0)");
    EXPECT_EQ(messageOf([&] { cm.SetColor(57, 1); }), "Invalid color index value! (57)");
    cm.SetPaletteEntry(64, 1);
    cm.SetPaletteEntry(-1, 1);
    cm.SetColor(3, RGBHex(0xFF0000));
    EXPECT_FALSE(cm.Modified()) << "same colour, ignored entries";
    cm.SetColor(3, RGBHex(0x123456));
    EXPECT_TRUE(cm.Modified());
    EXPECT_EQ(cm.GetPaletteEntry(10), RGBHex(0x123456));
    // SetDefaultPalette restores entry 10 to red and clears the modified flag.
    cm.SetDefaultPalette();
    EXPECT_FALSE(cm.Modified());
    EXPECT_EQ(cm.GetColor(3), RGBHex(0xFF0000));
}

TEST(Colors, NearestIndexSearchesEntries8To63FirstWins) {
    TXLSColorManager cm;
    // The result is a colour index, so 16 is entry 23 and 3 is entry 10. Entry 2 also holds red
    // but lies outside 8..63.
    EXPECT_EQ(cm.NearestIndex(RGBHex(0x808080)), 16); // 7F7F7F at distance 3, not 969696
    EXPECT_EQ(cm.NearestIndex(RGBHex(0xFF0000)), 3);  // entry 10, not entry 2
    EXPECT_EQ(cm.NearestIndex(RGBHex(0xFF00FF)), 7);  // also at entry 33: the first wins
    EXPECT_EQ(cm.NearestIndex(RGBHex(0x333333)), 56);
    EXPECT_EQ(cm.NearestIndex(RGBHex(0x010203)), 1);
}

TEST(Colors, StyleColorsResolveToRGBAndBIFFIndexes) {
    TXLSColorManager cm;
    using C = TXLSStyleColor;
    // For ctIndexed the value is a palette entry, not a colour index: 10 is red, 9 is white (so
    // tint 0.5 leaves it white), and 64 or 32767 give 0. ctRGB tints its own RGB, and ctTheme
    // reads the theme colours, with themes 0 and 1 taken from system colours 5 and 8.
    EXPECT_EQ(cm.GetStyleColorRGB(C(C::ctIndexed, 10)), RGBHex(0xFF0000));
    EXPECT_EQ(cm.GetStyleColorRGB(C(C::ctIndexed, 64)), 0u);
    EXPECT_EQ(cm.GetStyleColorRGB(C(C::ctIndexed, 32767)), 0u);
    EXPECT_EQ(cm.GetStyleColorRGB(C(C::ctIndexed, 9, 0.5)), RGBHex(0xFFFFFF));
    EXPECT_EQ(cm.GetStyleColorRGB(C(C::ctRGB, RGBHex(0x4F81BD), -0.499984740745262)), RGBHex(0x244062));
    EXPECT_EQ(cm.GetStyleColorRGB(C(C::ctTheme, 4)), RGBHex(0x4F81BD));
    EXPECT_EQ(cm.GetStyleColorRGB(C(C::ctTheme, 1)), qm::SysColor(8)) << "window text";
    EXPECT_EQ(cm.GetStyleColorRGB(C(C::ctTheme, 0)), qm::SysColor(5)) << "window background";
    EXPECT_TRUE(cm.ThemeColors().IsSysColor(1));
    EXPECT_EQ(cm.ThemeColors().GetSysColorIndex(1), 8);
    EXPECT_EQ(cm.ThemeColors().GetSysColorIndex(2), -1);
    EXPECT_EQ(cm.GetThemeIndex(C(C::ctTheme, 7)), 7);
    // GetThemeIndex answers 0 for a colour that is not a theme colour.
    EXPECT_EQ(cm.GetThemeIndex(C(C::ctRGB, 7)), 0);

    // The BIFF index keeps an untinted palette index and maps everything else to the nearest entry.
    EXPECT_EQ(cm.GetBIFFColorIndex(C(C::ctIndexed, 32767)), 32767u);
    // Indexed 10 with tint -1 resolves to black, whose palette entry is 8. RGB green and theme 10
    // land on entries 11 and 12.
    EXPECT_EQ(cm.GetBIFFColorIndex(C(C::ctIndexed, 10, -1)), 8u) << "tinted red is black";
    EXPECT_EQ(cm.GetNearestIndex(C(C::ctIndexed, 10, -1)), 10u) << "the nearest index ignores the tint";
    EXPECT_EQ(cm.GetBIFFColorIndex(C(C::ctRGB, RGBHex(0x00FF00))), 11u);
    EXPECT_EQ(cm.GetBIFFColorIndex(C(C::ctTheme, 10)), 12u); // 0000FF

    C c(C::ctRGB, RGBHex(0xFF0000), 0);
    // With 0x700 the colour stays RGB; with 0x600 it becomes indexed entry 10 (red's entry) with
    // tint 0.
    cm.ConvertToIndexed(c, 0x700);
    EXPECT_EQ(c.ColorType, C::ctRGB);
    cm.ConvertToIndexed(c, 0x600);
    EXPECT_TRUE(c.IsSame(C::ctIndexed, 10, 0));
}

TEST(Colors, PaletteRecordIsByteExactAndReadsBack) {
    TXLSColorManager cm;
    auto rec = qm::xls::BuildPaletteRecord(cm)->Data();
    // 230 bytes is a 4-byte record header, a 2-byte count and 56 four-byte entries: 4 + 2 + 224.
    ASSERT_EQ(rec.size(), 230u);
    const std::vector<uint8_t> head = {0x92, 0x00, 0xE2, 0x00, 0x38, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(rec.begin(), rec.begin() + 18), head);
    const std::vector<uint8_t> tail = {0x33, 0x33, 0x99, 0x00, 0x33, 0x33, 0x33, 0x00}; // entries 62, 63
    EXPECT_EQ(std::vector<uint8_t>(rec.end() - 8, rec.end()), tail);

    cm.SetColor(56, RGBHex(0x102030));
    rec = qm::xls::BuildPaletteRecord(cm)->Data();
    TXLSColorManager other;
    // The loader takes the body after the 4-byte header and returns 1. The other manager then
    // reports modified because entry 63 no longer holds its default.
    EXPECT_EQ(qm::xls::LoadPaletteRecord(other, rec.data() + 4, rec.size() - 4), 1);
    EXPECT_EQ(other.GetColor(56), RGBHex(0x102030));
    EXPECT_TRUE(other.Modified());

    TXLSColorManager third;
    // A body of 10 bytes holds the 2-byte count and two entries. A count of 57 is above 56, and an
    // empty body fails as well. None of the refused loads marks the manager modified.
    EXPECT_EQ(qm::xls::LoadPaletteRecord(third, rec.data() + 4, 10), -1) << "count says 56, body holds 2";
    const uint8_t tooMany[2] = {57, 0};
    EXPECT_EQ(qm::xls::LoadPaletteRecord(third, tooMany, 2), -1);
    EXPECT_EQ(qm::xls::LoadPaletteRecord(third, nullptr, 0), -1);
    EXPECT_FALSE(third.Modified());
}
