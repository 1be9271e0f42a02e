// The zip layer: what the writer stores, and what the reader accepts and refuses.
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSReadBudget.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using namespace qm::xls;

namespace {

void Put16(std::string& s, uint32_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

std::string RawDeflate(const std::string& in) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, in.size()) + 16, '\0');
    z.next_in = (Bytef*)in.data();
    z.avail_in = (uInt)in.size();
    z.next_out = (Bytef*)out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The central directory of a one-entry archive whose local header is at offset 0, and the end
// record.
void AppendDirectory(std::string& z, const std::string& name, uint16_t flags, uint16_t method, uint32_t crc,
                     uint32_t compressed, uint32_t size, const std::string& comment = {}) {
    const uint32_t dir = (uint32_t)z.size();
    Put32(z, 0x02014B50);
    Put16(z, 20);
    Put16(z, 20);
    Put16(z, flags);
    Put16(z, method);
    Put32(z, 0);
    Put32(z, crc);
    Put32(z, compressed);
    Put32(z, size);
    Put16(z, (uint32_t)name.size());
    Put32(z, 0); // extra and comment lengths
    Put32(z, 0); // disk and internal attributes
    Put32(z, 0x20);
    Put32(z, 0);
    z += name;
    const uint32_t dirSize = (uint32_t)z.size() - dir;
    Put32(z, 0x06054B50);
    Put32(z, 0);
    Put16(z, 1);
    Put16(z, 1);
    Put32(z, dirSize);
    Put32(z, dir);
    Put16(z, (uint32_t)comment.size());
    z += comment;
}

// An archive as streaming writers make it: local sizes and CRC 0, flag bit 3, a data descriptor
// after the data; only the central directory has the sizes.
std::string StreamedZip(const std::string& name, const std::string& content, const std::string& comment = {}) {
    const std::string data = RawDeflate(content);
    const uint32_t crc = (uint32_t)crc32(0, (const Bytef*)content.data(), (uInt)content.size());
    std::string z;
    Put32(z, 0x04034B50);
    Put16(z, 20);
    Put16(z, 8);
    Put16(z, 8);
    Put32(z, 0);
    Put32(z, 0);
    Put32(z, 0);
    Put32(z, 0);
    Put16(z, (uint32_t)name.size());
    Put16(z, 0);
    z += name + data;
    Put32(z, 0x08074B50);
    Put32(z, crc);
    Put32(z, (uint32_t)data.size());
    Put32(z, (uint32_t)content.size());
    AppendDirectory(z, name, 8, 8, crc, (uint32_t)data.size(), (uint32_t)content.size(), comment);
    return z;
}

std::string Written(const std::vector<std::pair<std::string, std::string>>& entries) {
    MemorySink sink;
    ZipWriter w(sink);
    w.SetTimeStamp(0x5A210000);
    for (const auto& [n, c] : entries) {
        w.BeginEntry(n);
        w.Write(c);
        w.EndEntry();
    }
    w.Finish();
    return sink.Bytes;
}

} // namespace

TEST(Zip, WrittenEntriesReadBackWithFoldersBeforeThem) {
    std::string big(200000, 'x');
    for (size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
    const std::string z = Written({{"C:\\a\\b.xml", "<b/>"}, {"xl/workbook.xml", big}, {"xl/styles.xml", ""}});
    ZipReader r(z);
    std::vector<std::string> names;
    for (size_t i = 0; i < r.Count(); ++i) names.push_back(r.Entry(i).Name);
    EXPECT_EQ(names, (std::vector<std::string>{"a/", "a/b.xml", "xl/", "xl/workbook.xml", "xl/styles.xml"}));
    std::string out;
    ASSERT_TRUE(r.Read("A/B.XML", out));
    EXPECT_EQ(out, "<b/>");
    ASSERT_TRUE(r.Read("/xl/workbook.xml", out));
    EXPECT_EQ(out, big);
    EXPECT_EQ(r.EntrySize("xl/workbook.xml"), big.size());
    ASSERT_TRUE(r.Read("xl/styles.xml", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(r.Read("missing.xml", out));
    EXPECT_EQ(r.EntrySize("missing.xml"), 0u);
    EXPECT_THROW(r.Read(0), ZipError); // the folder "a/"
    // Local headers carry the sizes (no data descriptor, flag bit 3 clear).
    EXPECT_EQ(r.Entry(3).Flags, 0);
}

TEST(Zip, WriterRefusesBadNamesAndMisuse) {
    MemorySink sink;
    ZipWriter w(sink);
    EXPECT_THROW(w.BeginEntry("  "), ZipError);
    EXPECT_THROW(w.BeginEntry("xl/ "), ZipError);
    w.BeginEntry("xl/a.xml");
    EXPECT_THROW(w.BeginEntry("xl/b.xml"), ZipError); // the entry is still open
    w.EndEntry();
    EXPECT_THROW(w.BeginEntry("XL/A.xml"), ZipError); // same name in another case
    try {
        w.BeginEntry("xl/a.xml");
    } catch (const ZipError& e) {
        EXPECT_STREQ(e.what(), "file already exist");
    }
}

TEST(Zip, SizesComeFromTheCentralDirectory) {
    const std::string content = "<worksheet>" + std::string(5000, 'q') + "</worksheet>";
    ZipReader r(StreamedZip("xl/worksheets/sheet1.xml", content));
    std::string out;
    ASSERT_TRUE(r.Read("xl/worksheets/sheet1.xml", out));
    EXPECT_EQ(out, content);
}

TEST(Zip, EndRecordFoundBehindAComment) {
    ZipReader r(StreamedZip("a.txt", "hello", std::string(300, 'c')));
    std::string out;
    ASSERT_TRUE(r.Read("a.txt", out));
    EXPECT_EQ(out, "hello");
}

TEST(Zip, DamagedArchivesAreRefused) {
    const std::string good = Written({{"a.txt", std::string(1000, 'z')}});
    EXPECT_THROW(ZipReader(""), ZipError);
    EXPECT_THROW(ZipReader(std::string(100, 'P')), ZipError);
    EXPECT_THROW(ZipReader(good.substr(0, good.size() - 30)), ZipError);
    // A directory offset pointing past the end.
    std::string bad = good;
    bad[bad.size() - 6] = char(0xFF);
    EXPECT_THROW(ZipReader{bad}, ZipError);
    // Damaged data: inflate fails or the CRC does not match; never a crash or a wrong entry.
    std::string flipped = good;
    flipped[40] ^= 0x55;
    ZipReader r(flipped);
    EXPECT_THROW(r.Read(0), ZipError);
    // A declared size beyond the reader's bound: too large, not damaged.
    ZipReader small(good, 10);
    EXPECT_THROW(small.Read(0), qm::xls::XLSReadRefused);
}

namespace {

// A one-entry archive with the given method, stored bytes and declared CRC and size.
std::string OneEntry(uint16_t method, const std::string& data, uint32_t crc, uint32_t size) {
    const std::string name = "p.xml";
    std::string z;
    Put32(z, 0x04034B50);
    Put16(z, 20);
    Put16(z, 0);
    Put16(z, method);
    Put32(z, 0);
    Put32(z, crc);
    Put32(z, (uint32_t)data.size());
    Put32(z, size);
    Put16(z, (uint32_t)name.size());
    Put16(z, 0);
    z += name + data;
    AppendDirectory(z, name, 0, method, crc, (uint32_t)data.size(), size);
    return z;
}

// The entry's bytes, or "error: " and the message.
std::string Whole(const ZipReader& r) {
    try {
        return r.Read(0);
    } catch (const std::runtime_error& e) { // damage, or a refusal for size
        return std::string("error: ") + e.what();
    }
}

std::string Pieces(const ZipReader& r, size_t chunk) {
    try {
        ZipEntryStream in(r, 0);
        std::string out, buf(chunk, '\0');
        while (const size_t n = in.Read(buf.data(), chunk)) out.append(buf, 0, n);
        EXPECT_EQ(in.Read(buf.data(), chunk), 0u);
        return out;
    } catch (const std::runtime_error& e) {
        return std::string("error: ") + e.what();
    }
}

} // namespace

// An entry read piece by piece gives what the whole read gives: its bytes, or the same error for
// damaged data, a wrong CRC or size, a truncated stream, an unknown method.
TEST(Zip, EntryReadInPiecesChecksAsTheWholeRead) {
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7) + "</v></c>";
    const std::string packed = RawDeflate(text);
    const uint32_t crc = (uint32_t)crc32(0, (const Bytef*)text.data(), (uInt)text.size());
    const uint32_t size = (uint32_t)text.size();
    std::string flipped = packed;
    flipped[packed.size() / 2] ^= 0x5A;
    const struct {
        const char* What;
        std::string Archive;
        const char* Expected; // nullptr: the text
    } cases[] = {
        {"deflated", OneEntry(8, packed, crc, size), nullptr},
        {"stored", OneEntry(0, text, crc, size), nullptr},
        {"empty deflated", OneEntry(8, RawDeflate(""), 0, 0), ""},
        {"empty stored", OneEntry(0, "", 0, 0), ""},
        {"wrong CRC", OneEntry(8, packed, crc ^ 1, size), "error: CRC error"},
        {"stored, wrong CRC", OneEntry(0, text, crc ^ 1, size), "error: CRC error"},
        {"declared too small", OneEntry(8, packed, crc, size - 1),
         "error: Decompression error: truncated or damaged data"},
        {"declared too large", OneEntry(8, packed, crc, size + 1),
         "error: Decompression error: truncated or damaged data"},
        {"empty declared but not", OneEntry(8, RawDeflate("x"), 0, 0),
         "error: Decompression error: truncated or damaged data"},
        {"truncated stream", OneEntry(8, packed.substr(0, packed.size() / 2), crc, size),
         "error: Decompression error: truncated or damaged data"},
        {"stored sizes differ", OneEntry(0, text, crc, size - 1), "error: Decompression error: stored sizes differ"},
        {"unknown method", OneEntry(12, packed, crc, size), "error: Unsupported compression method"},
    };
    for (const auto& c : cases) {
        const ZipReader r(c.Archive);
        const std::string whole = Whole(r);
        EXPECT_EQ(whole, c.Expected ? std::string(c.Expected) : text) << c.What;
        for (const size_t chunk : {1, 7, 1 << 16}) EXPECT_EQ(Pieces(r, chunk), whole) << c.What << " chunk " << chunk;
    }
    // Damaged data fails the same way (whichever check finds it first) and never yields the text.
    const ZipReader bad(OneEntry(8, flipped, crc, size));
    EXPECT_EQ(Whole(bad).rfind("error: ", 0), 0u);
    EXPECT_EQ(Pieces(bad, 1 << 16), Whole(bad));
    // A declared size beyond the reader's bound is refused as too large before any inflating.
    const ZipReader bounded(OneEntry(8, packed, crc, size), 100);
    EXPECT_EQ(Pieces(bounded, 7), Whole(bounded));
    EXPECT_EQ(Whole(bounded).rfind("error: 文件过大：", 0), 0u) << Whole(bounded);
}
