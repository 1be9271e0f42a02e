/*
 * Turns 0xAARRGGBB pixels into an 8-bit indexed PNG. ConvertTo8Bit feeds every pixel into an
 * Octree, which merges its deepest nodes whenever more than 256 leaves exist. It then builds the
 * palette from the leaves' average colours and, in a second pass, maps each pixel to its leaf's
 * index. WriteScreenshotPNG wraps the indices in IHDR, PLTE and zlib-compressed IDAT chunks, and
 * PutChunk frames each chunk with its length and CRC. SaveScreenshotToFile joins the two steps and
 * turns any exception into false.
 */
#include "crash/core/PngWriter.h"

#include "platform/core/SafeFile.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace qm::crash {

namespace {

// One octree node. A leaf sums the channels of every pixel that reached it, so its average becomes
// a palette colour. An inner node is chained through NextReducible into its depth's list until
// Reduce folds its children into it. PaletteIndex means something only after BuildPalette.
struct OctNode {
    bool Leaf = false;
    uint64_t Count = 0, Red = 0, Green = 0, Blue = 0;
    std::array<std::unique_ptr<OctNode>, 8> Children;
    OctNode* NextReducible = nullptr;
    int PaletteIndex = 0;
};

constexpr int kMaxColors = 256;
constexpr int kDepth = 8;

// At depth d the child index takes bit 7-d of red, green and blue with weights 4, 2 and 1, so
// 0xFF,0x00,0x80 goes to child 4+0+1 = 5 under the root. IndexOf relies on BuildPalette having set
// the leaves' indices.
class Octree {
public:
    void Add(uint8_t r, uint8_t g, uint8_t b) {
        OctNode* node = &root_;
        for (int level = 0;; ++level) {
            // A leaf made by Reduce absorbs every later colour on its path, so the walk can stop
            // above depth 8.
            if (node->Leaf) break;
            int bit = 7 - level;
            int idx = ((r >> bit) & 1) * 4 + ((g >> bit) & 1) * 2 + ((b >> bit) & 1);
            auto& child = node->Children[idx];
            if (!child) {
                child = std::make_unique<OctNode>();
                // Nodes at depth 8 hold one exact colour. Shallower new nodes join the front of
                // their depth's reducible list, which the root never does.
                if (level + 1 >= kDepth) {
                    child->Leaf = true;
                    ++leaves_;
                } else {
                    child->NextReducible = reducible_[level + 1];
                    reducible_[level + 1] = child.get();
                }
            }
            node = child.get();
        }
        // Counts are added before any reduction, so a merge keeps this pixel's weight. The loop
        // after this keeps the tree at no more than 256 leaves after each call.
        node->Count++;
        node->Red += r;
        node->Green += g;
        node->Blue += b;
        while (leaves_ > kMaxColors) Reduce();
    }

    int BuildPalette(std::array<PaletteEntry, 256>& palette) {
        int n = 0;
        Walk(&root_, palette, n);
        return n;
    }

    int IndexOf(uint8_t r, uint8_t g, uint8_t b) const {
        const OctNode* node = &root_;
        // Follows the same bit path Add took. Reductions only turn inner nodes into leaves, so the
        // walk ends on the leaf that absorbed this colour.
        for (int level = 0; !node->Leaf && level < kDepth; ++level) {
            int bit = 7 - level;
            int idx = ((r >> bit) & 1) * 4 + ((g >> bit) & 1) * 2 + ((b >> bit) & 1);
            if (!node->Children[idx]) break;
            node = node->Children[idx].get();
        }
        return node->PaletteIndex;
    }

private:
    void Reduce() {
        // The deepest reducible node is merged first; its children are leaves, since any deeper
        // inner node would sit on a deeper list. reducible_[0] is never filled, so reaching level
        // 0 means the root itself.
        int level = kDepth - 1;
        while (level > 0 && !reducible_[level]) --level;
        OctNode* node = reducible_[level];
        if (!node) { // only the root is left to merge
            node = &root_;
        } else {
            reducible_[level] = node->NextReducible;
        }
        int children = 0;
        for (auto& c : node->Children) {
            if (!c) continue;
            node->Count += c->Count;
            node->Red += c->Red;
            node->Green += c->Green;
            node->Blue += c->Blue;
            c.reset();
            ++children;
        }
        node->Leaf = true;
        // The children go and the node becomes one leaf: merging 3 leaves lowers the count by 2.
        leaves_ -= children - 1;
    }

    void Walk(OctNode* node, std::array<PaletteEntry, 256>& palette, int& n) {
        if (node->Leaf) {
            // Depth-first order over child indices 0..7 fixes the palette order. Leaves past the
            // 256th keep PaletteIndex 0.
            if (n < kMaxColors && node->Count > 0) {
                palette[n] = {static_cast<uint8_t>(node->Red / node->Count),
                              static_cast<uint8_t>(node->Green / node->Count),
                              static_cast<uint8_t>(node->Blue / node->Count)};
                node->PaletteIndex = n++;
            }
            return;
        }
        for (auto& c : node->Children)
            if (c) Walk(c.get(), palette, n);
    }

    OctNode root_;
    // Head of the not-yet-merged inner nodes of each depth, newest first.
    std::array<OctNode*, kDepth> reducible_{};
    // Leaves currently in the tree; Add keeps this at kMaxColors or fewer between calls.
    int leaves_ = 0;
};

void PutU32(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// Writes a big-endian length, the 4-byte type, the data and the CRC-32 of type plus data; typeAt
// marks where that CRC starts in out. IEND with no data comes out as 0, "IEND" and the CRC of
// those four letters.
void PutChunk(std::string& out, const char* type, const unsigned char* data, size_t size) {
    PutU32(out, static_cast<uint32_t>(size));
    size_t typeAt = out.size();
    out.append(type, 4);
    if (size) out.append(reinterpret_cast<const char*>(data), size);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + typeAt), static_cast<uInt>(4 + size));
    PutU32(out, static_cast<uint32_t>(crc));
}

} // namespace

IndexedImage ConvertTo8Bit(const uint32_t* pixels, int width, int height, size_t strideWords) {
    IndexedImage img;
    // With no pixels or a non-positive size the image is still at least 1x1, and every pixel reads
    // as 0, i.e. black.
    bool empty = !pixels || width <= 0 || height <= 0;
    img.Width = width > 0 ? width : 1;
    img.Height = height > 0 ? height : 1;
    auto px = [&](int x, int y) -> uint32_t { return empty ? 0u : pixels[size_t(y) * strideWords + size_t(x)]; };
    Octree tree;
    // The first pass only builds the tree. Indices need a second pass because later reductions can
    // fold away the leaf an earlier pixel landed on.
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) {
            uint32_t p = px(x, y);
            tree.Add(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
        }
    img.ColorCount = tree.BuildPalette(img.Palette);
    // Rows are packed Width bytes apart, whatever strideWords was.
    img.Indices.resize(size_t(img.Width) * size_t(img.Height));
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) {
            uint32_t p = px(x, y);
            img.Indices[size_t(y) * img.Width + x] =
                uint8_t(tree.IndexOf(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)));
        }
    return img;
}

std::string WriteScreenshotPNG(const IndexedImage& image) {
    // Rejects sizes that would make the row loop read past Indices.
    if (image.Width <= 0 || image.Height <= 0 || image.Indices.size() != size_t(image.Width) * size_t(image.Height))
        throw std::invalid_argument("bad indexed image");
    std::string out("\x89PNG\r\n\x1a\n", 8);
    // Bytes 10 to 12 (compression, filter, interlace) stay zero.
    unsigned char ihdr[13] = {};
    auto be = [](unsigned char* p, uint32_t v) {
        p[0] = uint8_t(v >> 24);
        p[1] = uint8_t(v >> 16);
        p[2] = uint8_t(v >> 8);
        p[3] = uint8_t(v);
    };
    be(ihdr, uint32_t(image.Width));
    be(ihdr + 4, uint32_t(image.Height));
    ihdr[8] = 8; // bit depth
    ihdr[9] = 3; // indexed colour
    PutChunk(out, "IHDR", ihdr, sizeof ihdr);
    // PLTE always carries 256 entries, including the zero ones past ColorCount.
    unsigned char plte[768];
    for (int i = 0; i < 256; ++i) {
        plte[i * 3] = image.Palette[i].Red;
        plte[i * 3 + 1] = image.Palette[i].Green;
        plte[i * 3 + 2] = image.Palette[i].Blue;
    }
    PutChunk(out, "PLTE", plte, sizeof plte);

    z_stream zs{};
    if (deflateInit(&zs, 9) != Z_OK) throw std::runtime_error("deflateInit failed");
    std::vector<unsigned char> buf(kPngIdatChunkSize);
    zs.next_out = buf.data();
    zs.avail_out = static_cast<uInt>(buf.size());
    // Each time deflate fills buf, it goes out as one IDAT chunk of exactly kPngIdatChunkSize
    // bytes and the buffer is reused.
    auto flushFull = [&] {
        if (zs.avail_out == 0) {
            PutChunk(out, "IDAT", buf.data(), buf.size());
            zs.next_out = buf.data();
            zs.avail_out = static_cast<uInt>(buf.size());
        }
    };
    auto feed = [&](const unsigned char* data, size_t n) {
        zs.next_in = const_cast<Bytef*>(data);
        zs.avail_in = static_cast<uInt>(n);
        while (zs.avail_in > 0) {
            deflate(&zs, Z_NO_FLUSH);
            flushFull();
        }
    };
    // Every row starts with filter type 0, so a 100x50 image feeds 50 x 101 = 5050 bytes to
    // deflate.
    const unsigned char filter = 0;
    for (int y = 0; y < image.Height; ++y) {
        feed(&filter, 1);
        feed(image.Indices.data() + size_t(y) * image.Width, size_t(image.Width));
    }
    int rc;
    // Z_FINISH is repeated while output space runs out (Z_OK) or no progress is possible until the
    // buffer drains (Z_BUF_ERROR). Z_STREAM_END or any other code ends the loop.
    do {
        rc = deflate(&zs, Z_FINISH);
        flushFull();
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    // The last, partly filled buffer becomes a shorter IDAT.
    size_t rest = buf.size() - zs.avail_out;
    if (rest) PutChunk(out, "IDAT", buf.data(), rest);
    // The stream is freed before the result check, so the throw leaves no zlib state behind.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

bool SaveScreenshotToFile(const std::string& fileName, const uint32_t* pixels, int width, int height,
                          size_t strideWords) {
    if (fileName.empty()) return false;
    try {
        std::string png = WriteScreenshotPNG(ConvertTo8Bit(pixels, width, height, strideWords));
        return WriteFileSafely(fileName, png);
    } catch (...) {
        return false;
    }
}

} // namespace qm::crash
