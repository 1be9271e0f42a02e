/*
 * Builds the workbook globals' style records as TXLSBlob objects: FONT, FORMAT, XF, XFEXT, XFCRC,
 * STYLE and PALETTE. Each blob holds the 4-byte record header (id, then length) followed by the
 * body. A format of 1 means BIFF5; any other value means BIFF8. Most builders write a zero length
 * first and patch it at offset 2 once the body is done. Builders taking a pos map it to a stored
 * index through the model's ref lists, and return null when nothing is there to write. XF bodies
 * go through stylerec::XfRecord::Put. LoadPaletteRecord and MsoCrc32 serve the reading side and
 * the XFCRC record.
 */
#include "spreadsheet/formats/biff/XLSStyleRecords.h"
#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSStyleRecordStructs.h"

#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSBorders.h"
#include "spreadsheet/model/XLSColors.h"
#include "spreadsheet/model/XLSFills.h"
#include "spreadsheet/model/XLSFonts.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStyles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace qm::xls {

namespace {

stylerec::XfRecord::Line StyleRecordsLineOf(const TXLSStyleBorderLine& l) {
    // Only 7 bits of colour fit a line in the record; Value 200 is written as 72.
    return {l.Code, static_cast<uint8_t>(l.Color.Value & 127)};
}

// The lines of an XF record as the version holds them.
void PutXFBorder(const TXLSStyleBorders& borders, const TXLSStyleBorder& border, stylerec::XfRecord& x, bool biff5) {
    // CopyKey gives the border as the version can hold it; BIFF5 has no diagonal, so the diagonal
    // fields are skipped there.
    const TXLSStyleBorder b = borders.CopyKey(border, biff5 ? biffVersion5 : biffVersion8);
    x.Left = StyleRecordsLineOf(b.Left);
    x.Right = StyleRecordsLineOf(b.Right);
    x.Top = StyleRecordsLineOf(b.Top);
    x.Bottom = StyleRecordsLineOf(b.Bottom);
    if (biff5) return;
    x.Diagonal = StyleRecordsLineOf(b.Diagonal);
    x.DiagonalDown = b.DiagonalDown;
    x.DiagonalUp = b.DiagonalUp;
}

// The fill of an XF record as the version holds it.
void PutXFFill(const TXLSStyleFills& fills, const TXLSStyleFill& fill, stylerec::XfRecord& x, bool biff5) {
    const TXLSStyleFill f = fills.CopyKey(fill, biff5 ? biffVersion5 : biffVersion8);
    x.Pattern = f.Pattern;
    x.Fore = static_cast<uint8_t>(f.PatternColor.Value & 127);
    x.Back = static_cast<uint8_t>(f.BgColor.Value & 127);
}

} // namespace

namespace {
// The record's codes in the order of XLSUnderline.
constexpr uint8_t kUnderlineCodes[] = {0, 1, 2, 0x21, 0x22};
} // namespace

// Indexes by the enum's value, so it relies on every XLSUnderline value being below the table's 5
// entries.
uint8_t BiffUnderline(XLSUnderline u) { return kUnderlineCodes[static_cast<size_t>(u)]; }

bool UnderlineOfBiff(uint8_t code, XLSUnderline& u) {
    for (size_t k = 0; k < std::size(kUnderlineCodes); ++k)
        if (kUnderlineCodes[k] == code) {
            u = static_cast<XLSUnderline>(k);
            return true;
        }
    // An unknown code still leaves u usable as Single; the false return tells the caller the code
    // was not recognised.
    u = XLSUnderline::Single;
    return false;
}

std::unique_ptr<TXLSBlob> BuildFontRecord(const TXLSStyleFont& font, const TXLSColorManager& colors, int format) {
    const bool biff5 = format == 1;
    auto b =
        std::make_unique<TXLSBlob>(static_cast<uint32_t>(biff5 ? font.Name.size() + 19 : 2 * font.Name.size() + 20));
    b->AddWord(rtFONT);
    // Length placeholder, filled in at the end from the finished size.
    b->AddWord(0);
    b->AddWord(font.Height);
    b->AddWord(static_cast<uint16_t>((font.Italic ? fontItalic : 0) | (font.Strikethrough ? fontStrikeout : 0) |
                                     (font.Outline ? fontOutline : 0) | (font.Shadow ? fontShadow : 0)));
    uint32_t color = colors.GetBIFFColorIndex(font.Color);
    // A colour whose low 16 bits are zero is written as icvFontAuto.
    if (static_cast<uint16_t>(color) == 0) color = icvFontAuto;
    b->AddWord(static_cast<uint16_t>(color));
    b->AddWord(font.Bold ? 700 : 400);
    // Superscript wins when both flags are set.
    b->AddWord(font.Superscript ? 1 : font.Subscript ? 2 : 0);
    b->AddByte(BiffUnderline(font.Underline));
    b->AddByte(font.Family);
    b->AddByte(font.Charset);
    b->AddByte(0);
    if (biff5) b->AddBIFF5String(font.Name, true);
    else b->AddBIFF8String(font.Name, true);
    // Body length is the total minus the 4-byte header: a 30-byte blob gets 26.
    b->SetWord(static_cast<uint16_t>(b->GetDataLength() - 4), 2);
    return b;
}

std::unique_ptr<TXLSBlob> BuildFontRecord(const TXLSStyleXFs& xfs, int pos, int format) {
    const int idx = xfs.FontRefs().IndexAt(pos);
    if (idx < 0) return nullptr;
    return BuildFontRecord(xfs.Fonts().GetFont(idx), xfs.Colors(), format);
}

bool IsLocaleFormatId(int id) { return (id >= 5 && id <= 8) || (id >= 41 && id <= 44); }

std::unique_ptr<TXLSBlob> BuildFormatRecord(const TXLSNumFormatList& formats, int id, int format) {
    // Own texts are written, and the currency and accounting formats, whose text readers take
    // from the file (without a record they show General); other built-in ids are known by number.
    std::string text = formats.GetOwnItem(id);
    // Only the ids 5-8 and 41-44 fall back to built-in text; any other id without its own text
    // gives null, and no record is written.
    if (text.empty() && IsLocaleFormatId(id)) text = TXLSNumFormatList::BuiltInText(id);
    if (text.empty()) return nullptr;
    auto b = std::make_unique<TXLSBlob>();
    b->AddWord(rtFORMAT);
    b->AddWord(0);
    b->AddWord(qm::xls::ClampU16(id));
    if (format == 1) b->AddBIFF5String(text, true);
    else b->AddBIFF8String(text, false);
    b->SetWord(static_cast<uint16_t>(b->GetDataLength() - 4), 2);
    return b;
}

std::unique_ptr<TXLSBlob> BuildXFRecord(const TXLSStyleXFs& xfs, int pos, int format) {
    const int idx = xfs.XFRefs().IndexAt(pos);
    if (idx < 0) return nullptr;
    const TXLSStyleXF& x = xfs.GetXF(idx);
    const bool biff5 = format == 1;
    stylerec::XfRecord r;
    r.Font = qm::xls::ClampU16(xfs.GetFontReferredIndex(x.FontIndex));
    r.Format = qm::xls::ClampU16(x.NumFormatIndex);
    r.Locked = (x.Protection & 1) != 0;
    r.Hidden = (x.Protection & 2) != 0;
    // ParentIndex -1 marks a style XF: the Style flag is set and the parent field is 0x0FFF.
    if (x.ParentIndex == -1) {
        r.Style = true;
        r.Parent = stylerec::XfRecord::kNoParent;
    } else {
        // Parents are written as the record number of the parent (the same as the stored index for
        // the fixed style XFs); a parent that is not written falls back to the Normal style.
        r.Parent = static_cast<uint16_t>(std::max(0, xfs.GetReferredIndex(x.ParentIndex) - 1) & xfParentMask);
    }
    r.HAlign = x.HorizontalAlignment;
    r.Wrap = x.WrapText;
    r.VAlign = x.VerticalAlignment;
    r.Used = x.Apply;
    if (biff5) {
        // BIFF5 keeps an orientation code, so the rotation comes from the XF copied to BIFF5;
        // BIFF8 writes the stored value as is.
        r.Rotation = xfs.CopyKey(x, biffVersion5).Rotation;
    } else {
        r.Rotation = x.Rotation;
        r.Indent = x.Indent;
        r.Shrink = x.ShrinkToFit;
        r.ReadingOrder = x.ReadingOrder;
    }
    PutXFBorder(xfs.Borders(), xfs.Borders().GetBorder(x.BorderIndex), r, biff5);
    PutXFFill(xfs.Fills(), xfs.Fills().GetFill(x.FillIndex), r, biff5);
    std::vector<uint8_t> body;
    r.Put(body, biff5);
    // Put has made the whole body, so its length is written directly rather than patched.
    auto b = std::make_unique<TXLSBlob>(static_cast<uint32_t>(body.size() + 4));
    b->AddWord(rtXF);
    b->AddWord(static_cast<uint16_t>(body.size()));
    for (uint8_t c : body) b->AddByte(c);
    return b;
}

namespace {

// A future record's id and FrtHeader.
void FrtHead(TXLSBlob& b, uint16_t id) {
    // Record id, length placeholder, then the id again and ten zero bytes: 16 bytes in all.
    b.AddWord(id);
    b.AddWord(0);
    b.AddWord(id);
    for (int i = 0; i < 5; ++i) b.AddWord(0);
}

} // namespace

std::unique_ptr<TXLSBlob> BuildXFExtRecord(const TXLSStyleXFs& xfs, int pos, int number) {
    const int idx = xfs.XFRefs().IndexAt(pos);
    if (idx < 0) return nullptr;
    const TXLSStyleXF& x = xfs.GetXF(idx);
    const TXLSStyleFill& fill = xfs.Fills().GetFill(x.FillIndex);
    const TXLSStyleBorder& border = xfs.Borders().GetBorder(x.BorderIndex);
    std::vector<std::pair<uint16_t, const TXLSStyleColor*>> colors;
    // Fill colours count only when there is a pattern, line colours only when the line has a code,
    // and the font colour always does.
    if (fill.Pattern != 0) {
        colors.emplace_back(4, &fill.PatternColor);
        colors.emplace_back(5, &fill.BgColor);
    }
    const std::pair<uint16_t, const TXLSStyleBorderLine*> lines[] = {
        {7, &border.Top}, {8, &border.Bottom}, {9, &border.Left}, {10, &border.Right}, {11, &border.Diagonal}};
    for (const auto& [type, line] : lines)
        if (line->Code != 0) colors.emplace_back(type, &line->Color);
    colors.emplace_back(13, &xfs.Fonts().GetFont(x.FontIndex).Color);
    // Palette colours without a tint are the XF record's own.
    std::erase_if(colors, [](const auto& c) {
        return c.second->ColorType == TXLSStyleColor::ctIndexed &&
               (c.second->TintAndShade == 0 || c.second->Value > 65);
    });
    if (colors.empty()) return nullptr;
    // 24 header bytes plus 20 per colour property; three colours make 84.
    auto b = std::make_unique<TXLSBlob>(static_cast<uint32_t>(24 + 20 * colors.size()));
    FrtHead(*b, rtXFEXT);
    b->AddWord(0);
    b->AddWord(static_cast<uint16_t>(number));
    b->AddWord(0);
    b->AddWord(static_cast<uint16_t>(colors.size()));
    for (const auto& [type, c] : colors) {
        b->AddWord(type);
        b->AddWord(20);
        // Colour type word: 3 for theme, 2 for RGB, 1 for anything else.
        b->AddWord(c->ColorType == TXLSStyleColor::ctTheme ? 3 : c->ColorType == TXLSStyleColor::ctRGB ? 2 : 1);
        // Tint scaled by 32767 and rounded: 0.5 gives 16384, and -0.25 gives -8192, stored as
        // 0xE000.
        b->AddWord(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c->TintAndShade * 32767))));
        // RGB: red, green, blue, then an opaque alpha.
        b->AddDWord(c->ColorType == TXLSStyleColor::ctRGB ? (c->Value & 0xFFFFFF) | 0xFF000000u : c->Value);
        b->AddDWord(0);
        b->AddDWord(0);
    }
    b->SetWord(static_cast<uint16_t>(b->GetDataLength() - 4), 2);
    return b;
}

std::unique_ptr<TXLSBlob> BuildXFCrcRecord(int count, uint32_t crc) {
    auto b = std::make_unique<TXLSBlob>(24);
    FrtHead(*b, rtXFCRC);
    b->AddWord(0);
    b->AddWord(static_cast<uint16_t>(count));
    b->AddDWord(crc);
    b->SetWord(static_cast<uint16_t>(b->GetDataLength() - 4), 2);
    return b;
}

std::unique_ptr<TXLSBlob> BuildStyleRecord(const TXLSStyleXFs& xfs, int index, int format) {
    const TXLSStyles& styles = xfs.Styles();
    if (index < 0 || index >= styles.Count()) return nullptr;
    const TXLSStyleEntry& e = styles.GetItem(index);
    // The STYLE's XF is the referred index minus one, masked to the field's bits.
    const uint16_t xf = static_cast<uint16_t>((xfs.GetReferredIndex(e.XFIndex) - 1) & styleXFMask);
    auto b = std::make_unique<TXLSBlob>();
    b->AddWord(rtSTYLE);
    b->AddWord(0);
    // Ids 0-9 use the built-in form: id byte, then outline level, with 255 for a negative level.
    // Any other id is written with its name.
    if (e.BuiltInId < 0 || e.BuiltInId > 9) {
        b->AddWord(xf);
        if (format == 1) b->AddBIFF5String(e.Name, true);
        else b->AddBIFF8String(e.Name, false);
    } else {
        b->AddWord(static_cast<uint16_t>(xf | styleBuiltIn));
        b->AddByte(static_cast<uint8_t>(e.BuiltInId));
        b->AddByte(e.OutlineLevel < 0 ? 255 : static_cast<uint8_t>(e.OutlineLevel));
    }
    b->SetWord(static_cast<uint16_t>(b->GetDataLength() - 4), 2);
    return b;
}

uint32_t MsoCrc32(uint32_t crc, const uint8_t* p, size_t n) {
    // The table is built once, on first call; crc is the caller's running value, so calls can be
    // chained over pieces of data.
    static const std::array<uint32_t, 256> kCache = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i << 24;
            for (int bit = 0; bit < 8; ++bit) v = v & 0x80000000u ? (v << 1) ^ 0xAFu : v << 1;
            t[i] = v;
        }
        return t;
    }();
    // Most significant byte first: the top byte of crc, combined with the next data byte, picks
    // the table entry.
    for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ kCache[((crc >> 24) ^ p[i]) & 0xFF];
    return crc;
}

std::unique_ptr<TXLSBlob> BuildPaletteRecord(const TXLSColorManager& colors) {
    auto b = std::make_unique<TXLSBlob>(4 + 2 + 56 * 4);
    b->AddWord(rtPALETTE);
    b->AddWord(2 + 56 * 4);
    b->AddWord(56);
    // Writes palette entries 8 to 63, 56 in all, each as a 24-bit value in a DWORD; the body is 2
    // + 224 = 226 bytes.
    for (int e = 8; e < 64; ++e) b->AddDWord(colors.GetPaletteEntry(e) & 0xFFFFFF);
    return b;
}

int LoadPaletteRecord(TXLSColorManager& colors, const uint8_t* data, size_t size) {
    if (!data || size < 2) return -1;
    const size_t count = data[0] | (static_cast<size_t>(data[1]) << 8);
    // More than 56 entries, or fewer bytes than the count needs, gives -1: a count of 3 needs at
    // least 14 bytes.
    if (count > 56 || size < 2 + count * 4) return -1;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = data + 2 + i * 4;
        // Entry i sets palette index 8 + i; entries past the count keep their values.
        colors.SetPaletteEntry(static_cast<int>(8 + i),
                               uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
    }
    return 1;
}

} // namespace qm::xls
