// The style records of the workbook globals: FONT, FORMAT, XF, STYLE and PALETTE. format is 1 for
// BIFF5, else BIFF8. Records are whole (id, length, body); the XF list must be prepared
// (PrepareReferredLists) for the positions and numbers to hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "spreadsheet/model/XLSFonts.h"

class TXLSBlob;
class TXLSColorManager;
class TXLSNumFormatList;
class TXLSStyleXFs;
class TXLSStyleFont;

namespace qm::xls {

// The underline byte of a FONT record (and of a conditional format's font).
uint8_t BiffUnderline(XLSUnderline u);
// The underline a byte names; false for a byte naming none (read as a single underline).
bool UnderlineOfBiff(uint8_t code, XLSUnderline& u);
// FONT record of a font.
std::unique_ptr<TXLSBlob> BuildFontRecord(const TXLSStyleFont& font, const TXLSColorManager& colors, int format);
// FONT record of the written font at 0-based position pos; nullptr past the written fonts.
std::unique_ptr<TXLSBlob> BuildFontRecord(const TXLSStyleXFs& xfs, int pos, int format);
// The currency (5-8) and accounting (41-44) formats: written as FORMAT records even without own text.
bool IsLocaleFormatId(int id);
// FORMAT record, nullptr when the id has no own text and is not one of those.
std::unique_ptr<TXLSBlob> BuildFormatRecord(const TXLSNumFormatList& formats, int id, int format);
// XF record of the written format at 0-based position pos; nullptr past the written ones.
std::unique_ptr<TXLSBlob> BuildXFRecord(const TXLSStyleXFs& xfs, int pos, int format);
// STYLE record of named style entry index.
std::unique_ptr<TXLSBlob> BuildStyleRecord(const TXLSStyleXFs& xfs, int index, int format);
// PALETTE record: 56 colours, entries 8..63.
std::unique_ptr<TXLSBlob> BuildPaletteRecord(const TXLSColorManager& colors);
// Reads a PALETTE record body into entries 8..; 1 on success, -1 for a short or malformed body.
int LoadPaletteRecord(TXLSColorManager& colors, const uint8_t* data, size_t size);

} // namespace qm::xls
