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
// XFEXT record (BIFF8) for the written format at 0-based position pos, written as XF record number
// number: its fill, line and text colours that are theme colours, RGB colours or tinted; nullptr
// when the XF record's palette colours say all.
std::unique_ptr<TXLSBlob> BuildXFExtRecord(const TXLSStyleXFs& xfs, int pos, int number);
// XFCRC record for count XF records whose bodies have the checksum crc (MsoCrc32 from 0).
std::unique_ptr<TXLSBlob> BuildXFCrcRecord(int count, uint32_t crc);
// STYLE record of named style entry index.
std::unique_ptr<TXLSBlob> BuildStyleRecord(const TXLSStyleXFs& xfs, int index, int format);
// The checksum of the format's shared documents (polynomial 0xAF, most significant bit first),
// continued from crc over n bytes: XFCRC's over the XF records' bodies.
uint32_t MsoCrc32(uint32_t crc, const uint8_t* p, size_t n);
// PALETTE record: 56 colours, entries 8..63.
std::unique_ptr<TXLSBlob> BuildPaletteRecord(const TXLSColorManager& colors);
// Reads a PALETTE record body into entries 8..; 1 on success, -1 for a short or malformed body.
int LoadPaletteRecord(TXLSColorManager& colors, const uint8_t* data, size_t size);

} // namespace qm::xls
