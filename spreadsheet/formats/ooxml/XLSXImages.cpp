/*
 * Converts pictures between the workbook's store and the files of an .xlsx package, in both
 * directions. ImageFileOf builds a file from a stored picture: PNG, JPEG, TIFF and EMF pass
 * through unchanged, a bitmap gets a 14-byte file header, a metafile without a placeable header
 * gets one built from its frame, and a PICT gets 512 zero bytes in front. StoredImageOf goes the
 * other way: it picks the kind from the file's leading bytes, strips those headers, and fills the
 * frame for EMF and placeable WMF. A GIF has no kind in the store, so its first image is decoded
 * and re-encoded as PNG through zlib.
 */
#include "spreadsheet/formats/ooxml/XLSXImages.h"

#include "spreadsheet/model/XLSDrawing.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace qm::xls {

namespace {

// Little-endian reads with no bounds check: each caller checks the length before reading.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Both writers emit the low byte first, so Put32 (low half, then high half) is little-endian as
// well.
void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// Leading four bytes of a placeable metafile header: StoredImageOf tests for them and ImageFileOf
// writes them.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

// A bitmap file header before the stored device-independent bitmap.
bool BmpOf(const std::vector<uint8_t>& dib, std::string& out) {
    // Twelve bytes are enough to read a 12-byte core header, whose bit count sits at offset 10.
    if (dib.size() < 12) return false;
    const uint32_t header = U32(dib.data());
    uint32_t bits = 0, colours = 0, masks = 0;
    if (header == 12) {
        bits = U16(dib.data() + 10);
        // Core headers use 3-byte colour entries: 8 bits gives 256 × 3 = 768 bytes.
        colours = bits <= 8 ? (1u << bits) * 3 : 0;
    } else {
        // Larger headers must lie wholly inside the data; the used-colour count at offset 32 wins
        // over 2^bits, and entries are 4 bytes each.
        if (header < 40 || dib.size() < header) return false;
        bits = U16(dib.data() + 14);
        const uint32_t compression = U32(dib.data() + 16);
        const uint32_t used = U32(dib.data() + 32);
        colours = (used ? used : bits <= 8 ? (1u << bits) : 0) * 4;
        // Only a 40-byte header with compression 3 or 6 is followed by masks, of 12 or 16 bytes.
        if (header == 40 && (compression == 3 || compression == 6)) masks = compression == 3 ? 12 : 16;
    }
    // Pixel offset, for example: a 40-byte header, 8 bits and no used count give 14 + 40 + 0 +
    // 1024 = 1078.
    const uint64_t offset = 14ull + header + masks + colours;
    if (offset > 14ull + dib.size()) return false;
    out.clear();
    out += "BM";
    // The file size is the 14-byte header plus the DIB; the Put32 of 0 that follows fills both
    // reserved words.
    Put32(out, static_cast<uint32_t>(14 + dib.size()));
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(offset));
    out.append(dib.begin(), dib.end());
    return true;
}

// ---- GIF, which the store cannot hold: its first picture as PNG ----

constexpr uint64_t kMaxGifPixels = 16u << 20;

void PutBE32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 3; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// The CRC covers the type and the data but not the length, which is why start is taken after the
// length is written.
void PngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    PutBE32(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBE32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// 8-bit RGBA rows as a PNG file.
bool EncodePng(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba, std::vector<uint8_t>& png) {
    std::vector<uint8_t> raw;
    // Each row gets a leading filter byte of 0 (no filter); rgba must hold at least w × h × 4
    // bytes.
    raw.reserve(size_t(h) * (size_t(w) * 4 + 1));
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + ptrdiff_t(size_t(y) * w * 4),
                   rgba.begin() + ptrdiff_t(size_t(y + 1) * w * 4));
    }
    // compressBound gives the worst-case size, and compress2 sets n to the bytes it actually
    // wrote.
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(n);
    if (compress2(z.data(), &n, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    z.resize(n);
    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, w);
    PutBE32(ihdr, h);
    // Bit depth 8, colour type 6 (RGBA), then zero compression, filter and interlace methods.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PngChunk(png, "IHDR", ihdr);
    PngChunk(png, "IDAT", z);
    PngChunk(png, "IEND", {});
    return true;
}

// LZW: codes of growing width, with clear and end codes; at most pixels indices. False when damaged.
bool DecodeLzw(const std::vector<uint8_t>& data, int minBits, size_t pixels, std::vector<uint8_t>& index) {
    index.reserve(pixels);
    // With minBits 8: clear is 256, end is 257, the first free entry is 258, and codes start 9
    // bits wide.
    const int clear = 1 << minBits, end = clear + 1;
    std::vector<uint16_t> prefix(4096);
    std::vector<uint8_t> suffix(4096), stack;
    int bits = minBits + 1, next = end + 1, old = -1;
    uint8_t first = 0;
    uint32_t acc = 0;
    int have = 0;
    // Decoding stops when the data runs out or pixels indices are out; any codes left over are
    // ignored.
    for (size_t i = 0; i < data.size() && index.size() < pixels;) {
        while (have < bits && i < data.size()) acc |= uint32_t(data[i++]) << have, have += 8;
        // When the data runs out part-way through a code, the indices so far are kept and the
        // result is true.
        if (have < bits) break;
        // Codes are packed from the least significant bit of each byte upward.
        int code = static_cast<int>(acc & ((1u << bits) - 1));
        acc >>= bits;
        have -= bits;
        if (code == clear) {
            bits = minBits + 1, next = end + 1, old = -1;
            continue;
        }
        if (code == end) break;
        // The first code after a clear must be a literal; it adds no table entry.
        if (old < 0) {
            if (code >= clear) return false;
            index.push_back(static_cast<uint8_t>(code));
            old = code, first = static_cast<uint8_t>(code);
            continue;
        }
        const int in = code;
        stack.clear();
        // A code equal to next names the entry being built: the previous string followed by its
        // own first byte.
        if (code >= next) {
            if (code > next) return false;
            stack.push_back(first);
            code = old;
        }
        // The prefix chain is walked back to a literal, so the bytes are stacked in reverse and
        // popped in order.
        while (code >= clear) {
            stack.push_back(suffix[size_t(code)]);
            code = prefix[size_t(code)];
        }
        first = static_cast<uint8_t>(code);
        stack.push_back(first);
        for (size_t k = stack.size(); k-- > 0 && index.size() < pixels;) index.push_back(stack[k]);
        // The table stops at 4096 entries; the width grows when next reaches 2^bits, for example
        // from 9 to 10 bits at entry 512, and never beyond 12 bits.
        if (next < 4096) {
            prefix[size_t(next)] = static_cast<uint16_t>(old);
            suffix[size_t(next)] = first;
            if (++next == (1 << bits) && bits < 12) ++bits;
        }
        // The code as read becomes old, not the one the KwKwK case rewrote.
        old = in;
    }
    return true;
}

// Where a frame lies on the logical screen, and whether its rows arrive interlaced.
struct GifFrame {
    uint32_t Left, Top, Width, Height;
    bool Interlaced;
};

// The frame's colour indices onto the RGBA screen (sw × sh).
void PaintFrame(const GifFrame& f, const std::vector<uint8_t>& index, const std::vector<uint8_t>& table,
                int transparent, uint32_t sw, uint32_t sh, std::vector<uint8_t>& rgba) {
    const uint32_t left = f.Left, top = f.Top, w = f.Width, h = f.Height;
    // Interlaced rows come in four passes.
    std::vector<uint32_t> rows;
    if (f.Interlaced) {
        // Passes take rows 0, 8, …; then 4, 12, …; then 2, 6, …; then 1, 3, …; h = 5 gives the
        // order 0, 4, 2, 1, 3.
        for (auto [start, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}})
            for (uint32_t y = start; y < h; y += step) rows.push_back(y);
    } else {
        for (uint32_t y = 0; y < h; ++y) rows.push_back(y);
    }
    // Index k lands at column k % w of row rows[k / w]; index never exceeds w × h entries, so rows
    // is never overrun.
    for (size_t k = 0; k < index.size(); ++k) {
        const uint32_t x = left + uint32_t(k % w), y = top + rows[k / w];
        const uint8_t c = index[k];
        // Pixels off the screen, with the transparent index, or past the colour table are skipped
        // and stay zero, which is transparent black; a transparent value of -1 never matches.
        if (x >= sw || y >= sh || c == transparent || size_t(c) * 3 + 2 >= table.size()) continue;
        uint8_t* o = &rgba[(size_t(y) * sw + x) * 4];
        o[0] = table[size_t(c) * 3], o[1] = table[size_t(c) * 3 + 1], o[2] = table[size_t(c) * 3 + 2], o[3] = 255;
    }
}

// The first picture of a GIF on its screen (transparent where it does not cover); false when
// damaged or larger than kMaxGifPixels.
bool GifToPng(const uint8_t* p, size_t n, std::vector<uint8_t>& png) {
    // Thirteen bytes cover the six-byte signature and the seven-byte screen descriptor, whose
    // width and height sit at 6 and 8.
    if (n < 13) return false;
    const uint32_t sw = U16(p + 6), sh = U16(p + 8);
    if (!sw || !sh || uint64_t(sw) * sh > kMaxGifPixels) return false;
    size_t at = 13;
    std::vector<uint8_t> global;
    if (p[10] & 0x80) {
        // The table holds 3 × 2^(k+1) bytes, so k = 7 gives 768.
        const size_t len = 3u << ((p[10] & 7) + 1);
        if (n - at < len) return false;
        global.assign(p + at, p + at + len);
        at += len;
    }
    int transparent = -1;
    // Skips data sub-blocks up to and including the zero terminator; false when that runs past the
    // end.
    auto skipBlocks = [&] {
        while (at < n && p[at]) {
            at += 1 + size_t(p[at]);
        }
        ++at;
        return at <= n;
    };
    while (at < n) {
        const uint8_t kind = p[at++];
        if (kind == 0x21) {
            if (at >= n) return false;
            const uint8_t label = p[at++];
            // A graphic control block of at least 4 bytes with its low flag bit set gives the
            // transparent index at its fourth byte; it applies to the image that follows.
            if (label == 0xF9 && at + 5 <= n && p[at] >= 4 && (p[at + 1] & 1)) transparent = p[at + 4];
            if (!skipBlocks()) return false;
            continue;
        }
        // Any other introducer, the trailer included, ends with false, because no image was
        // decoded.
        if (kind != 0x2C || n - at < 10) return false;
        const uint32_t left = U16(p + at), top = U16(p + at + 2), w = U16(p + at + 4), h = U16(p + at + 6);
        const uint8_t flags = p[at + 8];
        at += 9;
        // A local colour table replaces the global one for this frame only.
        std::vector<uint8_t> table = global;
        if (flags & 0x80) {
            const size_t len = 3u << ((flags & 7) + 1);
            if (n - at < len) return false;
            table.assign(p + at, p + at + len);
            at += len;
        }
        if (at >= n) return false;
        const int minBits = p[at++];
        // Bounds of 2 to 11 keep the clear and end codes inside the 4096-entry table.
        if (minBits < 2 || minBits > 11) return false;
        std::vector<uint8_t> data;
        // The image's sub-blocks are joined into one code stream; a missing terminator simply ends
        // the data at n.
        while (at < n && p[at]) {
            const size_t len = p[at];
            if (n - at - 1 < len) return false;
            data.insert(data.end(), p + at + 1, p + at + 1 + len);
            at += 1 + len;
        }
        // A frame is bounded as its screen is: its indices are held before they are clipped.
        if (uint64_t(w) * h > kMaxGifPixels) return false;
        std::vector<uint8_t> index;
        if (!DecodeLzw(data, minBits, size_t(w) * h, index)) return false;
        // The screen starts fully transparent, and only the first image is painted onto it.
        std::vector<uint8_t> rgba(size_t(sw) * sh * 4, 0);
        PaintFrame(GifFrame{left, top, w, h, (flags & 0x40) != 0}, index, table, transparent, sw, sh, rgba);
        return EncodePng(sw, sh, rgba, png);
    }
    return false;
}

} // namespace

bool ImageFileOf(const TMSOPicture& p, XLSXImageFile& out) {
    if (p.Data.empty()) return false;
    // A copy for the kinds that pass through unchanged.
    const std::string bytes(p.Data.begin(), p.Data.end());
    switch (p.Kind) {
    case XLSPictureKind::None: return false;
    case XLSPictureKind::PNG: out = {bytes, "png", "image/png"}; return true;
    case XLSPictureKind::JPEG: out = {bytes, "jpeg", "image/jpeg"}; return true;
    case XLSPictureKind::TIFF: out = {bytes, "tiff", "image/tiff"}; return true;
    case XLSPictureKind::DIB:
        // Extension and type are set even when BmpOf fails; Bytes changes only when it succeeds.
        out.Extension = "bmp";
        out.ContentType = "image/bmp";
        return BmpOf(p.Data, out.Bytes);
    case XLSPictureKind::EMF: out = {bytes, "emf", "image/x-emf"}; return true;
    case XLSPictureKind::WMF: {
        out.Extension = "wmf";
        out.ContentType = "image/x-wmf";
        // Data that already starts with a placeable header is written as it is.
        if (p.Data.size() >= 4 && U32(p.Data.data()) == kPlaceableKey) {
            out.Bytes = bytes;
            return true;
        }
        // The placeable header gives the picture its size: bounds in its units, units per inch
        // from the frame's size (English metric units, 914400 an inch).
        const int32_t l = p.Frame.Left, t = p.Frame.Top, r = p.Frame.Right, b = p.Frame.Bottom;
        // Units per inch fall back to 1440. For example, a width of 2880 units on a frame 1828800
        // EMU wide gives 2880 × 914400 / 1828800 = 1440; the result is clamped to 1…65535.
        uint32_t inch = 1440;
        if (r > l && p.Frame.WidthEmu > 0)
            inch = static_cast<uint32_t>(
                std::clamp<uint64_t>(uint64_t(int64_t(r) - l) * 914400 / p.Frame.WidthEmu, 1, 0xFFFF));
        std::string h;
        Put32(h, kPlaceableKey);
        // A zero handle; the bounds are truncated to 16 bits, and an empty width or height becomes
        // 1440 units.
        Put16(h, 0);
        for (int32_t v : {l, t, r > l ? r : l + 1440, b > t ? b : t + 1440}) Put16(h, static_cast<uint16_t>(v));
        Put16(h, inch);
        Put32(h, 0);
        uint16_t check = 0;
        // The checksum is the XOR of the ten 16-bit words written so far (20 bytes).
        for (size_t i = 0; i + 1 < h.size(); i += 2) check ^= U16(reinterpret_cast<const uint8_t*>(h.data() + i));
        Put16(h, check);
        // The header is 22 bytes, which is exactly what StoredImageOf strips from a placeable
        // metafile.
        out.Bytes = h + bytes;
        return true;
    }
    case XLSPictureKind::PICT:
        // A picture file starts with 512 bytes for the application.
        out = {std::string(512, '\0') + bytes, "pict", "image/pict"};
        return true;
    }
    return false;
}

// Tests run in order: PNG, JPEG, TIFF, bitmap, EMF, placeable WMF, plain WMF, PICT by name, then
// GIF. Bytes that match none leave Kind None and FileKind empty.
XLSXStoredImage StoredImageOf(const std::string& bytes, const std::string& partName) {
    XLSXStoredImage out;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    // Copies the bytes from offset from to the end and sets the kind.
    auto as = [&](XLSPictureKind kind, size_t from = 0) {
        out.Kind = kind;
        out.Data.assign(p + from, p + n);
    };
    // The suffix test ignores case, so ".PICT" matches as well.
    auto endsWith = [&](const char* tail) {
        const size_t k = std::strlen(tail);
        std::string low = partName;
        std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
        return low.size() >= k && low.compare(low.size() - k, k, tail) == 0;
    };
    if (n > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) as(XLSPictureKind::PNG);
    else if (n > 3 && p[0] == 0xFF && p[1] == 0xD8) as(XLSPictureKind::JPEG);
    else if (n > 8 && (bytes.compare(0, 4, "II*\0", 4) == 0 || bytes.compare(0, 4, "MM\0*", 4) == 0))
        as(XLSPictureKind::TIFF);
    else if (n > 54 && p[0] == 'B' && p[1] == 'M') as(XLSPictureKind::DIB, 14); // the store keeps no file header
    else if (n >= 88 && U32(p) == 1 && bytes.compare(40, 4, " EMF") == 0) {
        // The bounds at 8–20 are copied as they are; the frame at 24–36 becomes a size in EMU:
        // 2540 hundredths of a millimetre × 360 = 914400, one inch.
        as(XLSPictureKind::EMF);
        XLSMetafileFrame& f = out.Frame;
        f.Left = static_cast<int32_t>(U32(p + 8));
        f.Top = static_cast<int32_t>(U32(p + 12));
        f.Right = static_cast<int32_t>(U32(p + 16));
        f.Bottom = static_cast<int32_t>(U32(p + 20));
        // The frame is in hundredths of a millimetre; 360 units each.
        const int32_t fl = static_cast<int32_t>(U32(p + 24)), ft = static_cast<int32_t>(U32(p + 28));
        const int32_t fr = static_cast<int32_t>(U32(p + 32)), fb = static_cast<int32_t>(U32(p + 36));
        f.WidthEmu = fr > fl ? static_cast<uint32_t>((int64_t(fr) - fl) * 360) : 0;
        f.HeightEmu = fb > ft ? static_cast<uint32_t>((int64_t(fb) - ft) * 360) : 0;
    } else if (n > 40 && U32(p) == kPlaceableKey) {
        // The bounds are 16-bit signed values at 6–12 and the units per inch sit at 14: 1440 units
        // at 1440 per inch give 914400 EMU.
        as(XLSPictureKind::WMF, 22); // its placeable header becomes the frame
        const int16_t l = static_cast<int16_t>(U16(p + 6)), t = static_cast<int16_t>(U16(p + 8));
        const int16_t r = static_cast<int16_t>(U16(p + 10)), b = static_cast<int16_t>(U16(p + 12));
        const uint16_t inch = U16(p + 14);
        out.Frame = {l, t, r, b, 0, 0};
        // When the units per inch are zero, both sizes stay 0.
        if (inch) {
            out.Frame.WidthEmu = r > l ? static_cast<uint32_t>(int64_t(r - l) * 914400 / inch) : 0;
            out.Frame.HeightEmu = b > t ? static_cast<uint32_t>(int64_t(b - t) * 914400 / inch) : 0;
        }
    } else if (n > 18 && (U16(p) == 1 || U16(p) == 2) && U16(p + 2) == 9) {
        // A metafile without a placeable header is kept whole, with a zero frame.
        as(XLSPictureKind::WMF);
    } else if (endsWith(".pict") || endsWith(".pct")) {
        // The 512 leading bytes are dropped only when the file is longer than that.
        as(XLSPictureKind::PICT, n > 512 ? 512 : 0);
    } else if (n > 6 && (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0)) {
        // The store has no GIF: its first picture goes in as PNG.
        out.FileKind = "GIF";
        // FileKind stays "GIF" even when conversion fails, and Kind then stays None.
        if (GifToPng(p, n, out.Data)) out.Kind = XLSPictureKind::PNG;
    }
    return out;
}

} // namespace qm::xls
