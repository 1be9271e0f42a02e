/*
 * Exercises TXLSBlob, a byte buffer whose data length is kept apart from its capacity, with reads
 * bounded by the data length. The tests cover numbers in either byte order, NUL-cut and raw
 * strings, BIFF string forms, copies, and writes to a stream. TXLSBlobList is tested too: it packs
 * appended data into 4048-byte blocks and must read values and strings straddling a block seam.
 * The remaining tests fix the growth steps of the string builders and the code page 1252 and
 * UTF-8/UTF-16 conversions, including how bad input becomes U+FFFD.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSStrings.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Builds a blob whose data is exactly b, so any read past b.size() must fail.
TXLSBlob BlobOf(const Bytes& b) {
    TXLSBlob blob;
    blob.CopyBytesAt(b.data(), 0, static_cast<uint32_t>(b.size()), 0);
    return blob;
}

// Accepts up to Limit bytes in all, then reports short writes.
struct SinkStream : ISequentialStream {
    Bytes Got;
    size_t Limit = SIZE_MAX;
    bool Write(const void* Data, uint32_t Count, uint32_t& Written) override {
        // The inner min keeps Limit − size from wrapping once Got already holds Limit bytes. Write
        // still returns true on a short write; only Written shows the shortfall, so the caller
        // must compare it with Count.
        size_t n = std::min<size_t>(Count, Limit - std::min(Limit, Got.size()));
        auto p = static_cast<const uint8_t*>(Data);
        Got.insert(Got.end(), p, p + n);
        Written = static_cast<uint32_t>(n);
        return true;
    }
};
} // namespace

TEST(Blob, GrowsExactlyAndKeepsDataLengthApartFromCapacity) {
    TXLSBlob b;
    EXPECT_EQ(b.GetBuff(), nullptr);
    b.AddWord(0x1234);
    EXPECT_EQ(b.GetBuffSize(), 2u);
    // Little-endian by default: 0x1234 is stored as 34 12.
    EXPECT_EQ(b.Data(), (Bytes{0x34, 0x12}));

    TXLSBlob s;
    // Writing a word at offset 10 grows the capacity to 10 + 2 = 12 but leaves the data length at
    // 0.
    s.SetWord(7, 10);
    EXPECT_EQ(s.GetBuffSize(), 12u);
    EXPECT_EQ(s.GetDataLength(), 0u);

    TXLSBlob c(40);
    // The data length is clamped to the 40-byte capacity.
    c.SetDataLength(100);
    EXPECT_EQ(c.GetDataLength(), 40u);
    c.Reset();
    EXPECT_EQ(c.GetDataLength(), 0u);
    EXPECT_EQ(c.GetBuffSize(), 40u);
}

TEST(Blob, NumbersRoundTripInBothByteOrders) {
    for (bool big : {false, true}) {
        TXLSBlob b;
        b.SetBigEndian(big);
        b.AddByte(0xAB);
        b.AddWord(0x1234);
        b.AddDWord(0x89ABCDEF);
        b.AddDouble(-1.5);
        // 1 + 2 + 4 + 8 bytes, so the reads below use offsets 0, 1, 3 and 7.
        EXPECT_EQ(b.GetDataLength(), 15u);
        // Byte 1 is the word's first byte: 0x12 in big-endian order, 0x34 otherwise.
        if (big) EXPECT_EQ(b.Data()[1], 0x12);
        else EXPECT_EQ(b.Data()[1], 0x34);
        uint8_t v8;
        uint16_t v16;
        uint32_t v32;
        double d;
        ASSERT_TRUE(b.GetByte(0, v8) && b.GetWord(1, v16) && b.GetDWord(3, v32) && b.GetDouble(7, d));
        EXPECT_EQ(v8, 0xAB);
        EXPECT_EQ(v16, 0x1234);
        EXPECT_EQ(v32, 0x89ABCDEFu);
        EXPECT_EQ(d, -1.5);
    }
    // Wide strings are UTF-16LE whatever the flag says.
    TXLSBlob w;
    w.SetBigEndian(true);
    w.AddWideString(std::string("A"));
    EXPECT_EQ(w.Data(), (Bytes{0x41, 0x00}));
}

TEST(Blob, ReadsNeverPassTheDataLength) {
    TXLSBlob b = BlobOf({1, 2, 3});
    b.SetByte(9, 20); // capacity beyond the data: still not readable
    uint8_t v8 = 7;
    uint16_t v16 = 7;
    uint32_t v32 = 7;
    double d = 7;
    std::string s = "x";
    EXPECT_TRUE(b.GetByte(2, v8));
    EXPECT_FALSE(b.GetByte(3, v8));
    EXPECT_FALSE(b.GetByte(20, v8));
    // The word at offset 2 needs bytes 2–3, but only 3 bytes are data. A failed read sets its
    // output to zero or empty.
    EXPECT_FALSE(b.GetWord(2, v16));
    EXPECT_EQ(v16, 0);
    EXPECT_FALSE(b.GetDWord(0, v32));
    EXPECT_FALSE(b.GetDouble(0, d));
    // offset + 2 wraps around to 1 in 32 bits; the check must not be fooled by that.
    EXPECT_FALSE(b.GetWord(std::numeric_limits<uint32_t>::max(), v16)); // offset + size wraps
    EXPECT_FALSE(b.GetString(1, 3, s));
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(b.GetWideString(0, 4, s));
    EXPECT_FALSE(b.GetRawString(0xFFFFFFFF, 2, s));
    EXPECT_TRUE(b.GetString(0, 3, s));
    EXPECT_EQ(s, std::string("\x01\x02\x03"));
}

TEST(Blob, TextReadersCutAtNulUnlessRaw) {
    TXLSBlob b = BlobOf({'a', 'b', 0, 'c', 'X', 0, 0, 0, 'Y', 0});
    std::string s;
    ASSERT_TRUE(b.GetString(0, 4, s));
    EXPECT_EQ(s, "ab");
    ASSERT_TRUE(b.GetRawString(0, 4, s));
    EXPECT_EQ(s, std::string("ab\0c", 4));
    // Bytes X 0, 0 0, Y 0 form the units X, NUL and Y, so the text is cut after X.
    ASSERT_TRUE(b.GetWideString(4, 6, s));
    EXPECT_EQ(s, "X");
    ASSERT_TRUE(b.GetRawWideString(4, 6, s));
    EXPECT_EQ(s, std::string("X\0Y", 3));
    ASSERT_TRUE(b.GetWideString(4, 5, s)); // odd byte count: whole units only
    EXPECT_EQ(s, "X");
}

// byteLength picks a 1-byte count over a 2-byte one; hasFlags says an option byte follows the
// count, with bit 0 meaning UTF-16LE and otherwise 8-bit code page 1252. On success pos moves past
// every counted byte; on failure text and pos are left as they were.
TEST(Blob, ReadBIFFStringForms) {
    struct Case {
        Bytes data;
        bool byteLength, hasFlags;
        bool ok;
        std::string text;
        uint32_t end;
    } cases[] = {
        {{3, 0, 0, 'A', 'B', 'C'}, false, true, true, "ABC", 6},
        {{2, 1, 0x2D, 0x4E, 0x87, 0x65}, true, true, true, "中文", 6},
        {{2, 0x80, 0xE9}, true, false, true, "€é", 3},         // code page 1252
        {{3, 0, 'A', 0, 'B'}, false, false, true, "A", 5},     // cut at NUL, Pos past all 3
        {{5, 0, 0, 'A', 'B', 'C'}, false, true, false, "", 0}, // count runs past the data
        {{2, 1, 'A', 0, 'B'}, true, true, false, "", 0},       // UTF-16 needs 4 bytes
        {{1}, false, true, false, "", 0},                      // count cut short
        {{1, 0}, false, true, false, "", 0},                   // option byte missing
        {{0}, true, false, true, "", 1},
    };
    for (const auto& c : cases) {
        TXLSBlob b = BlobOf(c.data);
        uint32_t pos = 0;
        std::string text = "unchanged";
        EXPECT_EQ(b.ReadBIFFString(pos, c.byteLength, text, c.hasFlags), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(pos, c.end);
        } else {
            EXPECT_EQ(text, "unchanged");
            EXPECT_EQ(pos, 0u);
        }
    }
    TXLSBlob raw = BlobOf({3, 'A', 0, 'B'});
    uint32_t pos = 0;
    std::string t;
    ASSERT_TRUE(raw.ReadBIFFStringRaw(pos, true, t, false));
    EXPECT_EQ(t, std::string("A\0B", 3));
}

TEST(Blob, WritesBIFFStringsAndCutsToTheCountField) {
    TXLSBlob b;
    // The count is returned in characters. The bytes are one count byte, option byte 1, then
    // UTF-16LE units, even for plain ASCII.
    EXPECT_EQ(b.AddBIFF8String("Arial", true), 5u);
    EXPECT_EQ(b.Data(), (Bytes{5, 1, 'A', 0, 'r', 0, 'i', 0, 'a', 0, 'l', 0}));

    TXLSBlob c;
    c.AddBIFF5String("€x中", false); // 中 is not in code page 1252
    // A 2-byte count and no option byte; 中 cannot be written in code page 1252 and becomes '?'.
    EXPECT_EQ(c.Data(), (Bytes{3, 0, 0x80, 'x', '?'}));

    // 254 letters then a surrogate pair: the pair is not split at the 255-unit limit.
    std::string longText(254, 'a');
    longText += "\xF0\x9F\x98\x80";
    TXLSBlob d;
    // 254 letters plus the two-unit pair would make 256 units. The pair would cross the 255 limit,
    // so it is left out whole and 254 units are written.
    EXPECT_EQ(d.AddBIFF8String(longText, true), 254u);
    uint32_t pos = 0;
    std::string back;
    ASSERT_TRUE(d.ReadBIFFString(pos, true, back, true));
    EXPECT_EQ(back, std::string(254, 'a'));
    // pos ends exactly at the data length, so no stray bytes follow the cut string.
    EXPECT_EQ(pos, d.GetDataLength());
}

TEST(Blob, CopiesCheckTheSourceAndGrowTheTarget) {
    TXLSBlob src = BlobOf({1, 2, 3, 4});
    TXLSBlob dst;
    // Offset 2 plus 3 bytes needs 5 of the 4 source bytes; the target stays empty.
    EXPECT_FALSE(dst.AppendBlobPart(src, 2, 3)); // past the source's data
    EXPECT_EQ(dst.GetDataLength(), 0u);
    EXPECT_TRUE(dst.AppendBlobPart(src, 1, 2));
    dst.AppendWholeBlob(src);
    dst.AppendBlob(nullptr);
    EXPECT_EQ(dst.Data(), (Bytes{2, 3, 1, 2, 3, 4}));
    // Writing 2 bytes at offset 8 extends the data from 6 to 10 bytes, leaving a gap at 6–7.
    EXPECT_TRUE(dst.CopyBlobPartAt(src, 0, 2, 8));
    EXPECT_EQ(dst.GetDataLength(), 10u);
    EXPECT_TRUE(dst.CopyBlobPartAt(src, 0, 1, 0)); // inside: the length stays
    EXPECT_EQ(dst.GetDataLength(), 10u);
    // Appending a blob to itself doubles it, 10 to 20 bytes, even though the source and target
    // buffers are the same.
    dst.AppendWholeBlob(dst); // itself
    EXPECT_EQ(dst.GetDataLength(), 20u);
    // Fill reaches offset 32 and grows the capacity to match, but, like the Set writes, it leaves
    // the data length unchanged.
    dst.Fill(30, 2, 0xEE);
    EXPECT_EQ(dst.GetBuffSize(), 32u);
    EXPECT_EQ(dst.GetDataLength(), 20u);
}

TEST(Blob, WriteToStreamReportsShortWrites) {
    TXLSBlob b = BlobOf({1, 2, 3});
    SinkStream ok;
    EXPECT_EQ(b.WriteToIStream(ok), 1);
    EXPECT_EQ(ok.Got, (Bytes{1, 2, 3}));
    SinkStream shortSink;
    shortSink.Limit = 2;
    // Only 2 of 3 bytes are taken, so -1.
    EXPECT_EQ(b.WriteToIStream(shortSink), -1);
}

TEST(BlobList, FillsBlocksOf4048BeforeStartingTheNext) {
    TXLSBlobList list;
    TXLSBlob big;
    for (int i = 0; i < 5000; ++i) big.AddByte(static_cast<uint8_t>(i));
    list.AppendBlobData(big);
    // 5000 bytes make a full 4048-byte block plus 5000 − 4048 = 952 bytes.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetBlob(0)->GetDataLength(), 4048u);
    EXPECT_EQ(list.GetBlob(1)->GetDataLength(), 952u);
    EXPECT_EQ(list.GetTotalSize(), 5000u);
    // The 10 bytes fit in the last block's free room (952 + 10 ≤ 4048), so they join it instead of
    // adding a third block.
    list.TakeBlob(std::make_unique<TXLSBlob>(BlobOf(Bytes(10, 0x55))));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetBlob(1)->GetDataLength(), 962u);
    EXPECT_EQ(list.GetBlob(2), nullptr);
    EXPECT_EQ(list.GetBlob(-1), nullptr);

    TXLSBlobList copy;
    copy.AppendList(list);
    EXPECT_EQ(copy.Data(), list.Data());
    SinkStream s;
    EXPECT_EQ(list.WriteToIStream(s), 1);
    EXPECT_EQ(s.Got, list.Data());
    SinkStream shortSink;
    shortSink.Limit = 100;
    EXPECT_EQ(list.WriteToIStream(shortSink), -1);
    // 100 bytes, cut short inside the first 4048-byte block; no later block is written.
    EXPECT_EQ(shortSink.Got.size(), 100u); // stopped at the first block
}

TEST(BlobList, CopyDataAcrossSeamsAndPastTheEnd) {
    TXLSBlobList list;
    TXLSBlob big;
    for (int i = 0; i < 5000; ++i) big.AddByte(static_cast<uint8_t>(i % 251));
    list.AppendBlobData(big);

    TXLSBlob out;
    // 4040 + 20 crosses the seam at 4048: 8 bytes come from block 0 and 12 from block 1. i % 251
    // keeps every byte position distinguishable.
    ASSERT_EQ(list.CopyData(4040, 20, out), 1);
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(out.Data()[i], (4040 + i) % 251);

    TXLSBlob none;
    // An offset equal to the total size is rejected even with a count of 0.
    EXPECT_EQ(list.CopyData(5000, 0, none), -1);  // offset at the total size
    EXPECT_EQ(list.CopyData(4990, 11, none), -1); // runs past the last block
    EXPECT_EQ(none.GetDataLength(), 0u);

    std::unique_ptr<TXLSBlob> piece;
    EXPECT_EQ(list.ExtractBlob(4999, 1, piece), 1);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->GetDataLength(), 1u);
    // On failure piece is reset to nullptr.
    EXPECT_EQ(list.ExtractBlob(4000, 0xFFFFFFFF, piece), -1);
    EXPECT_EQ(piece, nullptr);
}

TEST(BlobList, ReadUnicodeStringStraddlingABlockSeam) {
    // Case 10 lies inside block 0. For 4042, the option byte sits at 4042 and the data at
    // 4043–4050 crosses the seam at 4048. For 4047, the option byte is the last byte of block 0.
    for (uint32_t at : {10u, 4042u, 4047u}) { // inside a block, data across the seam, option byte last
        TXLSBlobList list;
        TXLSBlob pad;
        // Fill plus SetDataLength makes `at` zero bytes of data, so the string starts exactly at
        // offset `at`.
        pad.Fill(0, at, 0);
        pad.SetDataLength(at);
        list.AppendBlobData(pad);
        list.AppendBlobData(BlobOf({1, 'x', 0, 'y', 0, 'z', 0, 0xFF, 0}));
        uint32_t byteCount = 0;
        std::string text;
        ASSERT_EQ(list.ReadUnicodeString(at, 3, byteCount, text), 1) << at;
        // One option byte plus 3 units of 2 bytes is 7.
        EXPECT_EQ(byteCount, 7u);
        EXPECT_EQ(text, "xyz");
        ASSERT_EQ(list.ReadUnicodeString(at, 4, byteCount, text), 1); // last unit 0x00FF
        EXPECT_EQ(text, "xyzÿ");
        byteCount = 99;
        // 5 units would need 11 bytes, but only 9 exist. On failure byteCount is left as it was.
        EXPECT_EQ(list.ReadUnicodeString(at, 5, byteCount, text), -1); // one unit too many
        EXPECT_EQ(byteCount, 99u);
    }
    TXLSBlobList eight;
    eight.AppendBlobData(BlobOf({0, 0x80, 'a', 0, 'b'}));
    uint32_t n;
    std::string t;
    ASSERT_EQ(eight.ReadUnicodeString(0, 4, n, t), 1);
    EXPECT_EQ(t, "€a"); // cut at the NUL
    // Option 0 means 8-bit code page 1252. The count covers 4 bytes after the option byte even
    // though the text stops at the NUL, so n is 5.
    EXPECT_EQ(n, 5u);
    TXLSBlobList wide;
    wide.AppendBlobData(BlobOf({5, 'a', 0})); // bit 0 decides, whatever the other bits say
    ASSERT_EQ(wide.ReadUnicodeString(0, 1, n, t), 1);
    EXPECT_EQ(t, "a");
    EXPECT_EQ(n, 3u);
}

TEST(BlobList, PutBlobKeepsTheTotalAndLaterAppendsSafe) {
    TXLSBlobList list;
    list.PutBlob(0, std::make_unique<TXLSBlob>(BlobOf({1, 2, 3})));
    // PutBlob accepts only an existing index or the next one; index 5 on a one-block list is
    // ignored.
    list.PutBlob(5, std::make_unique<TXLSBlob>(BlobOf({9}))); // not the next index: ignored
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetTotalSize(), 3u);
    // The put blob is exactly 3 bytes: the next append must not write into it.
    list.AppendBlobData(BlobOf({4, 5}));
    EXPECT_EQ(list.Count(), 2);
    // Replacing block 0 with a 1-byte blob recalculates the total as 1 + 2 = 3.
    list.PutBlob(0, std::make_unique<TXLSBlob>(BlobOf({7})));
    EXPECT_EQ(list.GetTotalSize(), 3u);
    EXPECT_EQ(list.Data(), (Bytes{7, 4, 5}));
}

TEST(StringBuilder, GrowthStepsAndContent) {
    TStringBuilder b(0);
    b.AppendChar('x');
    // A step of 0 or below falls back to 2000, the capacity reached on the first append.
    EXPECT_EQ(b.Capacity(), 2000);
    b.Grow(2001);
    // 2001 exceeds the 2000 capacity, which then grows by half a step to 3000. 5000 is more than
    // that, so the capacity grows to exactly 5000.
    EXPECT_EQ(b.Capacity(), 3000);
    b.Grow(5000);
    EXPECT_EQ(b.Capacity(), 5000);
    b.Append("yz");
    EXPECT_EQ(b.ToString(), "xyz");
    b.SetText("");
    // Setting empty text leaves the content unchanged; only non-empty text replaces it.
    EXPECT_EQ(b.ToString(), "xyz");
    b.SetText("ab");
    EXPECT_EQ(b.ToString(), "ab");
    b.Clear();
    EXPECT_EQ(b.ToString(), "");
    EXPECT_EQ(b.Capacity(), 5000);

    TStringBuilder small(4);
    small.Append("abcdefghij"); // more than the step: exactly what is needed
    EXPECT_EQ(small.Capacity(), 10);
    small.AppendChar('k'); // full: capacity + step / 2
    EXPECT_EQ(small.Capacity(), 12);
    EXPECT_EQ(small.ToString(), "abcdefghijk");

    TWideStringBuilder w(-5);
    w.AppendChar(u'中');
    w.AppendUtf8("文A");
    EXPECT_EQ(w.Capacity(), 2000);
    EXPECT_EQ(w.ToString(), u"中文A");
    EXPECT_EQ(w.ToUtf8(), "中文A");
}

TEST(TextConversion, CodePage1252AndUtf16) {
    EXPECT_EQ(qm::Cp1252ToUtf8("\x80\x9F\xA0\xFF\x81"), "€Ÿ\u00A0ÿ\u0081");
    EXPECT_EQ(qm::Utf8ToCp1252("€Ÿÿ\u0081中"), "\x80\x9F\xFF\x81?");
    // 0x93 and 0x94 are the curly double quotes in code page 1252.
    EXPECT_EQ(AnsiToWideStringCP("\x93hi\x94", 1252), "“hi”");
    // Bad UTF-8 and lone surrogates become U+FFFD, never dropped or passed through.
    EXPECT_EQ(qm::Utf8ToUtf16("a\xFF"
                              "b\xE4\xB8"),
              u"a\uFFFDb\uFFFD\uFFFD");
    EXPECT_EQ(qm::Utf16ToUtf8(std::u16string{u'x', char16_t(0xD800), u'y'}), "x\xEF\xBF\xBDy");
    EXPECT_EQ(qm::Utf16ToUtf8(u"😀"), "\xF0\x9F\x98\x80");
    // 1 + 2 + 1 UTF-16 units: the emoji needs a surrogate pair.
    EXPECT_EQ(qm::Utf16Length("a😀中"), 4u);
}
