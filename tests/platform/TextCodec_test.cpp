// The one text codec: tricky inputs and what every reader and writer of the program gets from them.
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string R = "\xEF\xBF\xBD"; // U+FFFD

TEST(TextCodec, Utf8ReadsInvalidSequencesAsReplacementOneByteAtATime) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"}, // é 中 😀
        {"\xEF\xBF\xBD", R},                                                                // a real U+FFFD
        {"\xFF", R},
        {"\x80x", R + "x"},                               // stray trail byte
        {"\xC0\xAF", R + R},                              // overlong "/"
        {"\xE0\x80\xAF", R + R + R},                      // overlong, three bytes
        {"\xED\xA0\x80", R + R + R},                      // an encoded surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},              // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", R + R + R + R + R},      // five-byte form
        {"\xE4\xB8", R + R},                              // cut off at the end
        {"\xE4\xB8z", R + R + "z"},                       // cut off before ASCII
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},         // U+10FFFF is a character
        {std::string("a\0b", 3), std::string("a\0b", 3)}, // NUL is text
    };
    for (const Case& c : cases) {
        const std::u16string u = qm::Utf8ToUtf16(c.in);
        EXPECT_EQ(qm::Utf16ToUtf8(u), c.out) << c.in;
        EXPECT_EQ(qm::Utf16Length(c.in), u.size()) << c.in;
    }
}

TEST(TextCodec, Utf16LoneSurrogatesBecomeReplacementPairsStayWhole) {
    struct Case {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {std::u16string{u'x', char16_t(0xD800), u'y'}, "x" + R + "y"},
        {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, R + R}, // reversed pair
        {std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}, R + "\xF0\x90\x80\x80"},
        {std::u16string{char16_t(0xDBFF)}, R}, // high surrogate at the end
    };
    for (const Case& c : cases) EXPECT_EQ(qm::Utf16ToUtf8(c.in), c.out);
}

TEST(TextCodec, GbkWritesWindowsBytesAndGb18030ForTheRest) {
    struct Case {
        std::string utf8, gbk;
    } cases[] = {
        {"中国银行", "\xD6\xD0\xB9\xFA\xD2\xF8\xD0\xD0"},
        {"€", "\x80"},
        {"乗亅", "\x81\x5C\x81\x7C"},             // trail bytes "\" and "|"
        {"😀", "\x94\x39\xFC\x36"},                // beyond the BMP
        {"\xF3\xA0\x81\xA7", "\xD3\x36\xA0\x31"}, // a tag character, once dropped
        {"\xEF\xBB\xBF", "\x84\x31\x95\x33"},     // U+FEFF is text
        {"\xC3\x80", "\x81\x30\x86\x38"},         // À: no GBK pair
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qm::Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
        EXPECT_EQ(qm::GbkToUtf8(c.gbk), c.utf8) << c.utf8;
        EXPECT_EQ(qm::Utf8ToCodePage(c.utf8, 936), c.gbk) << c.utf8;
    }
    // Broken bytes read as U+FFFD; a lone lead byte does not swallow what follows.
    EXPECT_EQ(qm::GbkToUtf8("a\xFF"
                            "b"),
              "a" + R + "b");
    EXPECT_EQ(qm::GbkToUtf8("\xD6 a"), R + " a");
    EXPECT_EQ(qm::GbkToUtf8("\x81\x30\x81"), R + "0" + R);
    // A broken UTF-8 sequence in text to save is one '?', the rest still converted.
    EXPECT_EQ(qm::Utf8ToCodePage("\xE4\xB8 中", 936), "?\xD6\xD0");
    EXPECT_EQ(qm::Utf8ToCodePage("中\xE4\xB8", 936), "\xD6\xD0?");
}

TEST(TextCodec, CodePagesReadAndWriteLikeTheSystem) {
    EXPECT_EQ(qm::Cp1252ToUtf8("\x80\x9F\xA0\xFF\x81"), "€Ÿ\u00A0ÿ\u0081");
    EXPECT_EQ(qm::Utf8ToCp1252("€Ÿÿ\u0081中"), "\x80\x9F\xFF\x81?");
    EXPECT_EQ(qm::CodePageToUtf8("\xD6\xD0\xFF", 936), "中" + R);
    EXPECT_EQ(qm::CodePageToUtf8("\x82\xA0", 932), "あ");
    EXPECT_EQ(qm::CodePageToUtf8("\xC0", 1251), "А");
    EXPECT_EQ(qm::CodePageToUtf8("a\xC3", 65001), "a" + R);
    EXPECT_EQ(qm::CodePageToUtf8("\x93hi\x94", 0), "“hi”"); // unknown: read as 1252
    EXPECT_EQ(qm::Utf8ToCodePage("А中", 1251), "\xC0?");
    EXPECT_EQ(qm::Utf8ToCodePage("\xFF", 65001), "\xFF"); // UTF-8 out is left as it is

    std::string out;
    EXPECT_TRUE(qm::Utf8ToCodePageExact("密码", 936, out));
    EXPECT_EQ(out, "\xC3\xDC\xC2\xEB");
    EXPECT_FALSE(qm::Utf8ToCodePageExact("😀", 936, out));
    EXPECT_FALSE(qm::Utf8ToCodePageExact("a", 12345, out));
    // Transliteration: many characters that grow on the way never cut the text short.
    std::string many;
    for (int i = 0; i < 200; ++i) many += "½";
    ASSERT_TRUE(qm::Utf8ToCodePageTranslit(many + "中", 936, out));
    EXPECT_EQ(out.substr(out.size() - 2), "\xD6\xD0");
    ASSERT_TRUE(qm::Utf8ToCodePageTranslit("a😀b", 936, out));
    EXPECT_EQ(out, "a?b");
}

} // namespace
