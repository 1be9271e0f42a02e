// Picture files of an .xlsx package and the pictures of the workbook's store: which kind a file
// is, and the file a stored picture is written as (a bitmap gets its file header, a Windows
// metafile its placeable header, a picture file its 512 leading bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spreadsheet/model/XLSDrawing.h"

class TMsoShapeContainer;

namespace qm::xls {

struct XLSXImageFile {
    std::string Bytes;
    std::string Extension;   // "png", "jpeg", "bmp", "tiff", "emf", "wmf", "pict"
    std::string ContentType; // "image/png", ...
};

// The file of a stored picture; false when it has none (no data).
bool ImageFileOf(const TMSOPicture& p, XLSXImageFile& out);

// A picture file read from a package, as the store holds it.
struct XLSXStoredImage {
    XLSPictureKind Kind = XLSPictureKind::None; // None: a kind the store cannot hold
    std::vector<uint8_t> Data;
    XLSMetafileFrame Frame;
    std::string FileKind; // what the file is ("GIF") when the store cannot hold it; empty: unknown
};

// By the file's bytes (the part's name decides only for PICT, which has no signature).
XLSXStoredImage StoredImageOf(const std::string& bytes, const std::string& partName);

} // namespace qm::xls
