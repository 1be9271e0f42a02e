// Picture files of an .xlsx package and the pictures of the workbook's store: which kind a file
// is, and the file a stored picture is written as (a bitmap gets its file header, a compressed
// metafile is inflated, a Windows metafile gets its placeable header).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TMSOPicture;
class TMsoShapeContainer;

namespace qm::xls {

struct XLSXImageFile {
    std::string Bytes;
    std::string Extension;   // "png", "jpeg", "bmp", "tiff", "emf", "wmf", "pict"
    std::string ContentType; // "image/png", ...
};

// The file of a stored picture; false when it has none (no data, a damaged compressed metafile).
bool ImageFileOf(const TMSOPicture& p, XLSXImageFile& out);

// A picture file read from a package, as the store holds it.
struct XLSXStoredImage {
    uint8_t BlipType = 0; // 0: a kind the store cannot hold
    std::vector<uint8_t> Data;
    bool Metafile = false;
    uint32_t Bounds[4] = {0, 0, 0, 0};
    uint32_t Width = 0, Height = 0; // English metric units
    std::string Kind;               // what the file is ("GIF") when the store cannot hold it; empty: unknown
};

// By the file's bytes (the part's name decides only for PICT, which has no signature).
XLSXStoredImage StoredImageOf(const std::string& bytes, const std::string& partName);

} // namespace qm::xls
