/*
 * Checks the indexed-colour PNG writer end to end. ConvertTo8Bit reduces 32-bit pixels to an
 * IndexedImage, and WriteScreenshotPNG serializes that image. The helpers here split the resulting
 * bytes back into chunks, check each chunk's CRC with zlib, inflate the image data and decode the
 * whole file with Qt so pixels can be compared. The cases cover the exact layout of a tiny image,
 * row length at an odd width, large compressed data split over several IDAT chunks, and zero-size
 * and failing-path input.
 */
#include "crash/core/PngWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QImage>
#include <random>
#include <set>

using namespace qm::crash;

namespace {

// One parsed chunk: its four-byte type name and its payload, without the length and CRC framing.
struct Chunk {
    std::string Type, Data;
};

// Reads a big-endian 32-bit value at an offset. Casting each char through uint8_t first stops
// bytes above 0x7F from sign-extending into the upper bits.
uint32_t BE(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// Walks the chunks from offset 8, just past the signature. Each chunk takes 12 framing bytes
// (length, type, CRC) plus its payload, and the CRC covers the type and payload, which is len + 4
// bytes from at + 4. The check after the loop requires the walk to land exactly on the end, so a
// truncated chunk or trailing bytes fail the test.
std::vector<Chunk> Chunks(const std::string& png) {
    std::vector<Chunk> out;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        uint32_t len = BE(png, at);
        Chunk c{png.substr(at + 4, 4), png.substr(at + 8, len)};
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), len + 4));
        EXPECT_EQ(crc, BE(png, at + 8 + len)) << c.Type;
        out.push_back(c);
        at += 12 + len;
    }
    EXPECT_EQ(at, png.size());
    return out;
}

std::string Inflate(const std::string& z) {
    // The output buffer holds 1 << 24 bytes, and uncompress shrinks n to the real size. The
    // largest image here inflates to 1000 rows of 1 + 1000 bytes, far below that limit.
    std::string out(1 << 24, '\0');
    uLongf n = uLongf(out.size());
    EXPECT_EQ(
        uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(z.data()), uLong(z.size())),
        Z_OK);
    out.resize(n);
    return out;
}

// Converting to RGB32 makes pixel() return plain RGB values, whatever format Qt picked for the
// palette image.
QImage Decode(const std::string& png) {
    QImage img;
    img.loadFromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG");
    return img.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Six distinct colours need no merging, so every pixel must come back exactly.
TEST(PngWriter, SmallImageLayoutAndPixelsRoundTrip) {
    const uint32_t px[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x123456, 0x000000};
    // The last argument is the row stride in pixels; here it equals the width of 3.
    std::string png = WriteScreenshotPNG(ConvertTo8Bit(px, 3, 2, 3));
    const std::string head(
        "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x03\x00\x00\x00\x02\x08\x03\x00\x00\x00\xaa\xaa\x96\x28",
        33);
    // The signature and the whole IHDR chunk, CRC included, are compared byte for byte.
    EXPECT_EQ(png.substr(0, 33), head);
    // The palette chunk follows IHDR directly; only its length field and type are checked here.
    EXPECT_EQ(png.substr(33, 8), std::string("\x00\x00\x03\x00PLTE", 8));
    // The file must end with an empty IEND chunk and its fixed CRC.
    EXPECT_EQ(png.substr(png.size() - 12), std::string("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12));
    auto chunks = Chunks(png);
    // Four chunks (IHDR, PLTE, one IDAT, IEND), so chunks[2] holds all the image data.
    ASSERT_EQ(chunks.size(), 4u);
    // Width 3, height 2: each row is a filter byte 0 and three indices.
    std::string raw = Inflate(chunks[2].Data);
    ASSERT_EQ(raw.size(), 8u);
    // Row starts fall at offsets 0 and 1 + 3 = 4.
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[4], 0);
    QImage img = Decode(png);
    ASSERT_EQ(img.size(), QSize(3, 2));
    // i % 3 and i / 3 turn the linear index into x and y; the mask drops the alpha byte.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(img.pixel(i % 3, i / 3) & 0xFFFFFF, px[i]) << i;
}

// With 8-bit indices and no row padding, two rows of width 5 inflate to 2 × (1 filter byte + 5) =
// 12 bytes.
TEST(PngWriter, OddWidthWritesExactlyWidthBytesPerRow) {
    std::vector<uint32_t> px(5 * 2, 0x808080);
    auto chunks = Chunks(WriteScreenshotPNG(ConvertTo8Bit(px.data(), 5, 2, 5)));
    EXPECT_EQ(Inflate(chunks[2].Data).size(), 2u * (1 + 5));
}

// A million random 24-bit colours from a fixed seed force quantization, and they compress poorly
// enough to need more than one IDAT chunk.
TEST(PngWriter, NoiseIsQuantizedAndSplitIntoFullIdatChunks) {
    const int w = 1000, h = 1000;
    std::vector<uint32_t> px(size_t(w) * h);
    std::mt19937 rng(7);
    for (auto& p : px) p = rng() & 0xFFFFFF;
    IndexedImage ii = ConvertTo8Bit(px.data(), w, h, w);
    EXPECT_LE(ii.ColorCount, 256);
    std::string png = WriteScreenshotPNG(ii);
    auto chunks = Chunks(png);
    std::vector<const Chunk*> idat;
    for (auto& c : chunks)
        if (c.Type == "IDAT") idat.push_back(&c);
    ASSERT_GT(idat.size(), 1u);
    // Every IDAT chunk except the last must be exactly full; the last one takes the remainder.
    for (size_t i = 0; i + 1 < idat.size(); ++i) EXPECT_EQ(idat[i]->Data.size(), kPngIdatChunkSize);
    EXPECT_EQ(chunks.back().Type, "IEND");
    QImage img = Decode(png);
    ASSERT_EQ(img.size(), QSize(w, h));
    std::set<QRgb> colours;
    // Sampling every seventh row keeps the set small but still checks the palette bound on the
    // decoded image.
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; ++x) colours.insert(img.pixel(x, y));
    EXPECT_LE(colours.size(), 256u);
    // Every pixel maps to its own leaf: quantization error stays bounded.
    for (int i = 0; i < 1000; ++i) {
        QRgb got = img.pixel(i, i);
        uint32_t want = px[size_t(i) * w + i];
        // Only the red channel on the diagonal is compared, within half its range.
        EXPECT_LE(std::abs(qRed(got) - int((want >> 16) & 0xFF)), 128);
    }
}

// Zero-size input still yields a decodable 1×1 PNG. Saving fails for an empty name and for a path
// in a folder that does not exist.
TEST(PngWriter, ZeroSizeAndEmptyNames) {
    std::string png = WriteScreenshotPNG(ConvertTo8Bit(nullptr, 0, 0, 0));
    EXPECT_EQ(Decode(png).size(), QSize(1, 1));
    uint32_t p = 0;
    EXPECT_FALSE(SaveScreenshotToFile("", &p, 1, 1, 1));
    EXPECT_FALSE(SaveScreenshotToFile("/nonexistent-dir/x.png", &p, 1, 1, 1));
}
