#include "spreadsheet/formats/ooxml/XLSXImages.h"

#include "spreadsheet/model/XLSDrawing.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace qm::xls {

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// A compressed metafile never inflates past this.
constexpr uint32_t kMaxMetafile = 256u << 20;

// A stored metafile's bytes: inflated when compressed (zlib stream, else raw deflate).
bool MetafileBytes(const TMSOPicture& p, std::string& out) {
    if (p.Compression != 0) {
        out.assign(p.Data.begin(), p.Data.end());
        return true;
    }
    if (p.MetaSize == 0 || p.MetaSize > kMaxMetafile) return false;
    for (int bits : {15, -15}) {
        z_stream z{};
        if (inflateInit2(&z, bits) != Z_OK) return false;
        out.assign(p.MetaSize, '\0');
        z.next_in = const_cast<Bytef*>(p.Data.data());
        z.avail_in = static_cast<uInt>(p.Data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&z, Z_FINISH);
        const size_t n = out.size() - z.avail_out;
        inflateEnd(&z);
        if (r == Z_STREAM_END || (r == Z_BUF_ERROR && z.avail_out == 0)) {
            out.resize(n);
            return true;
        }
    }
    return false;
}

// A bitmap file header before the stored device-independent bitmap.
bool BmpOf(const std::vector<uint8_t>& dib, std::string& out) {
    if (dib.size() < 12) return false;
    const uint32_t header = U32(dib.data());
    uint32_t bits = 0, colours = 0, masks = 0;
    if (header == 12) {
        bits = U16(dib.data() + 10);
        colours = bits <= 8 ? (1u << bits) * 3 : 0;
    } else {
        if (header < 40 || dib.size() < header) return false;
        bits = U16(dib.data() + 14);
        const uint32_t compression = U32(dib.data() + 16);
        const uint32_t used = U32(dib.data() + 32);
        colours = (used ? used : bits <= 8 ? (1u << bits) : 0) * 4;
        if (header == 40 && (compression == 3 || compression == 6)) masks = compression == 3 ? 12 : 16;
    }
    const uint64_t offset = 14ull + header + masks + colours;
    if (offset > 14ull + dib.size()) return false;
    out.clear();
    out += "BM";
    Put32(out, static_cast<uint32_t>(14 + dib.size()));
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(offset));
    out.append(dib.begin(), dib.end());
    return true;
}

} // namespace

bool ImageFileOf(const TMSOPicture& p, XLSXImageFile& out) {
    if (p.Data.empty()) return false;
    switch (p.BlipType) {
    case TMSOPicture::btPNG: out = {std::string(p.Data.begin(), p.Data.end()), "png", "image/png"}; return true;
    case TMSOPicture::btJPEG: out = {std::string(p.Data.begin(), p.Data.end()), "jpeg", "image/jpeg"}; return true;
    case TMSOPicture::btTIFF: out = {std::string(p.Data.begin(), p.Data.end()), "tiff", "image/tiff"}; return true;
    case TMSOPicture::btDIB:
        out.Extension = "bmp";
        out.ContentType = "image/bmp";
        return BmpOf(p.Data, out.Bytes);
    case TMSOPicture::btEMF:
        out.Extension = "emf";
        out.ContentType = "image/x-emf";
        return MetafileBytes(p, out.Bytes);
    case TMSOPicture::btWMF: {
        out.Extension = "wmf";
        out.ContentType = "image/x-wmf";
        std::string wmf;
        if (!MetafileBytes(p, wmf)) return false;
        if (wmf.size() >= 4 && U32(reinterpret_cast<const uint8_t*>(wmf.data())) == kPlaceableKey) {
            out.Bytes = std::move(wmf);
            return true;
        }
        // The placeable header gives the picture its size: bounds in its units, units per inch
        // from the stored size (English metric units, 914400 an inch).
        const int32_t l = static_cast<int32_t>(p.Bounds[0]), t = static_cast<int32_t>(p.Bounds[1]);
        const int32_t r = static_cast<int32_t>(p.Bounds[2]), b = static_cast<int32_t>(p.Bounds[3]);
        uint32_t inch = 1440;
        if (r > l && p.MetaWidth > 0)
            inch = static_cast<uint32_t>(std::clamp<uint64_t>(uint64_t(r - l) * 914400 / p.MetaWidth, 1, 0xFFFF));
        std::string h;
        Put32(h, kPlaceableKey);
        Put16(h, 0);
        for (int32_t v : {l, t, r > l ? r : l + 1440, b > t ? b : t + 1440}) Put16(h, static_cast<uint16_t>(v));
        Put16(h, inch);
        Put32(h, 0);
        uint16_t check = 0;
        for (size_t i = 0; i + 1 < h.size(); i += 2) check ^= U16(reinterpret_cast<const uint8_t*>(h.data() + i));
        Put16(h, check);
        out.Bytes = h + wmf;
        return true;
    }
    case TMSOPicture::btPICT: {
        out.Extension = "pict";
        out.ContentType = "image/pict";
        std::string pict;
        if (!MetafileBytes(p, pict)) return false;
        // A picture file starts with 512 bytes for the application.
        out.Bytes = std::string(512, '\0') + pict;
        return true;
    }
    default: return false;
    }
}

XLSXStoredImage StoredImageOf(const std::string& bytes, const std::string& partName) {
    XLSXStoredImage out;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    auto as = [&](uint8_t type, size_t from = 0) {
        out.BlipType = type;
        out.Data.assign(p + from, p + n);
    };
    auto endsWith = [&](const char* tail) {
        const size_t k = std::strlen(tail);
        std::string low = partName;
        std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
        return low.size() >= k && low.compare(low.size() - k, k, tail) == 0;
    };
    if (n > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) as(TMSOPicture::btPNG);
    else if (n > 3 && p[0] == 0xFF && p[1] == 0xD8) as(TMSOPicture::btJPEG);
    else if (n > 8 && (bytes.compare(0, 4, "II*\0", 4) == 0 || bytes.compare(0, 4, "MM\0*", 4) == 0))
        as(TMSOPicture::btTIFF);
    else if (n > 54 && p[0] == 'B' && p[1] == 'M') as(TMSOPicture::btDIB, 14); // the store keeps no file header
    else if (n >= 88 && U32(p) == 1 && bytes.compare(40, 4, " EMF") == 0) {
        as(TMSOPicture::btEMF);
        out.Metafile = true;
        for (int i = 0; i < 4; ++i) out.Bounds[i] = U32(p + 8 + 4 * i);
        // The frame is in hundredths of a millimetre; 360 units each.
        const int32_t fl = static_cast<int32_t>(U32(p + 24)), ft = static_cast<int32_t>(U32(p + 28));
        const int32_t fr = static_cast<int32_t>(U32(p + 32)), fb = static_cast<int32_t>(U32(p + 36));
        out.Width = fr > fl ? static_cast<uint32_t>(int64_t(fr - fl) * 360) : 0;
        out.Height = fb > ft ? static_cast<uint32_t>(int64_t(fb - ft) * 360) : 0;
    } else if (n > 40 && U32(p) == kPlaceableKey) {
        as(TMSOPicture::btWMF, 22); // the store keeps the size in its own header
        out.Metafile = true;
        const int16_t l = static_cast<int16_t>(U16(p + 6)), t = static_cast<int16_t>(U16(p + 8));
        const int16_t r = static_cast<int16_t>(U16(p + 10)), b = static_cast<int16_t>(U16(p + 12));
        const uint16_t inch = U16(p + 14);
        out.Bounds[0] = static_cast<uint32_t>(int32_t(l));
        out.Bounds[1] = static_cast<uint32_t>(int32_t(t));
        out.Bounds[2] = static_cast<uint32_t>(int32_t(r));
        out.Bounds[3] = static_cast<uint32_t>(int32_t(b));
        if (inch) {
            out.Width = r > l ? static_cast<uint32_t>(int64_t(r - l) * 914400 / inch) : 0;
            out.Height = b > t ? static_cast<uint32_t>(int64_t(b - t) * 914400 / inch) : 0;
        }
    } else if (n > 18 && (U16(p) == 1 || U16(p) == 2) && U16(p + 2) == 9) {
        as(TMSOPicture::btWMF);
        out.Metafile = true;
    } else if (endsWith(".pict") || endsWith(".pct")) {
        as(TMSOPicture::btPICT, n > 512 ? 512 : 0);
        out.Metafile = true;
    } else if (n > 6 && (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0)) {
        out.Kind = "GIF";
    } else {
        out.Kind = "未知格式";
    }
    return out;
}

const char* XlsxGeometryOf(const TMsoShapeContainer& s, bool& textBox) {
    // Of the shapes read from a file, the drawn ones only: lines, rectangles, ellipses, text boxes.
    if (s.GetKind() == TMsoShapeContainer::skKept &&
        (s.ObjType < 1 || s.ObjType > 6 || s.ObjType == 4 || s.ObjType == 5))
        return nullptr;
    textBox = s.ShapeType == XLSDrawnShape::gTextBox || s.ObjType == 6;
    switch (s.ShapeType) {
    case XLSDrawnShape::gRectangle: return "rect";
    case 2: return "roundRect";
    case XLSDrawnShape::gEllipse: return "ellipse";
    case XLSDrawnShape::gLine: return "line";
    case XLSDrawnShape::gTextBox: return "rect";
    default: break;
    }
    switch (s.ObjType) {
    case 1: return "line";
    case 2: return "rect";
    case 3: return "ellipse";
    case 6: return "rect";
    default: return nullptr;
    }
}

} // namespace qm::xls
