#include "spreadsheet/formats/biff/XLSStyleRecords.h"
#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"

#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSBorders.h"
#include "spreadsheet/model/XLSColors.h"
#include "spreadsheet/model/XLSFills.h"
#include "spreadsheet/model/XLSFonts.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStyles.h"

#include <algorithm>
#include <string>

namespace qm::xls {

namespace {

uint32_t col7(const TXLSStyleBorderLine& l) { return l.Color.Value & 127; }

// The border fields of an XF record (format 1 BIFF5, else BIFF8).
void WriteXFBorder(const TXLSStyleBorders& borders, const TXLSStyleBorder& border, TXLSBlob& blob, int format) {
    const TXLSStyleBorder b = borders.CopyKey(border, format == 1 ? 0x500 : 0x600);
    uint32_t v = 0;
    if (format == 1) {
        blob.GetDWord(12, v);
        v = (v & 0x003FFFFFu) | (static_cast<uint32_t>(b.Bottom.Code & 7) << 22) | (col7(b.Bottom) << 25);
        blob.SetDWord(v, 12);
        v = (b.Top.Code & 7u) | ((b.Left.Code & 7u) << 3) | ((b.Right.Code & 7u) << 6) | (col7(b.Top) << 9) |
            (col7(b.Left) << 16) | (col7(b.Right) << 23);
        blob.SetDWord(v, 16);
        return;
    }
    v = (b.Left.Code & 15u) | ((b.Right.Code & 15u) << 4) | ((b.Top.Code & 15u) << 8) | ((b.Bottom.Code & 15u) << 12) |
        (col7(b.Left) << 16) | (col7(b.Right) << 23) | (b.DiagonalDown ? 1u << 30 : 0) | (b.DiagonalUp ? 1u << 31 : 0);
    blob.SetDWord(v, 14);
    uint32_t w = 0;
    blob.GetDWord(18, w);
    w = (w & ~0x01FFFFFFu) | col7(b.Top) | (col7(b.Bottom) << 7) | (col7(b.Diagonal) << 14) |
        (static_cast<uint32_t>(b.Diagonal.Code & 15) << 21);
    blob.SetDWord(w, 18);
}

// The fill fields of an XF record (format 1 BIFF5, else BIFF8).
void WriteXFFill(const TXLSStyleFills& fills, const TXLSStyleFill& fill, TXLSBlob& blob, int format) {
    const TXLSStyleFill f = fills.CopyKey(fill, format == 1 ? 0x500 : 0x600);
    const uint32_t pc = f.PatternColor.Value & 127, bg = f.BgColor.Value & 127;
    uint32_t v = 0;
    if (format == 1) {
        blob.GetDWord(12, v);
        v = (v & ~0x003FFFFFu) | pc | (bg << 7) | (static_cast<uint32_t>(f.Pattern & 0x3F) << 16);
        blob.SetDWord(v, 12);
    } else {
        blob.GetDWord(18, v);
        v = (v & 0x03FFFFFFu) | (static_cast<uint32_t>(f.Pattern & 0x3F) << 26);
        blob.SetDWord(v, 18);
        blob.SetWord(static_cast<uint16_t>(pc | (bg << 7)), 22);
    }
}

} // namespace

std::unique_ptr<TXLSBlob> BuildFontRecord(const TXLSStyleFont& font, const TXLSColorManager& colors, int format) {
    const bool biff5 = format == 1;
    auto b =
        std::make_unique<TXLSBlob>(static_cast<uint32_t>(biff5 ? font.Name.size() + 19 : 2 * font.Name.size() + 20));
    b->AddWord(rtFONT);
    b->AddWord(0);
    b->AddWord(font.Height);
    b->AddWord(static_cast<uint16_t>((font.Italic ? fontItalic : 0) | (font.Strikethrough ? fontStrikeout : 0) |
                                     (font.Outline ? fontOutline : 0) | (font.Shadow ? fontShadow : 0)));
    uint32_t color = colors.GetBIFFColorIndex(font.Color);
    if (static_cast<uint16_t>(color) == 0) color = icvFontAuto;
    b->AddWord(static_cast<uint16_t>(color));
    b->AddWord(font.Bold ? 700 : 400);
    b->AddWord(font.Superscript ? 1 : font.Subscript ? 2 : 0);
    b->AddByte(font.Underline);
    b->AddByte(font.Family);
    b->AddByte(font.Charset);
    b->AddByte(0);
    if (biff5) b->AddBIFF5String(font.Name, true);
    else b->AddBIFF8String(font.Name, true);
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
    auto b = std::make_unique<TXLSBlob>(biff5 ? 20 : 24);
    b->AddWord(rtXF);
    b->AddWord(biff5 ? 16 : 20);
    for (int k = 0; k < (biff5 ? 4 : 5); ++k) b->AddDWord(0);
    b->SetWord(qm::xls::ClampU16(xfs.GetFontReferredIndex(x.FontIndex)), 4);
    b->SetWord(qm::xls::ClampU16(x.NumFormatIndex), 6);
    uint16_t prot = x.Protection & 3;
    if (x.ParentIndex == -1) {
        prot |= static_cast<uint16_t>(xfParentNone << xfParentShift | xfStyle);
    } else {
        // Parents are written as the record number of the parent (the same as the stored index for
        // the fixed style XFs); a parent that is not written falls back to the Normal style.
        const int parent = std::max(0, xfs.GetReferredIndex(x.ParentIndex) - 1);
        prot |= static_cast<uint16_t>((parent & xfParentMask) << xfParentShift);
    }
    b->SetWord(prot, 8);
    b->SetByte(
        static_cast<uint8_t>((x.HorizontalAlignment & 7) | (x.WrapText ? 8 : 0) | ((x.VerticalAlignment & 7) << 4)),
        10);
    const uint8_t apply = static_cast<uint8_t>((x.Apply << 2) & 0xFF);
    if (biff5) {
        b->SetByte(static_cast<uint8_t>(apply | (xfs.CopyKey(x, 0x500).Rotation & 3)), 11);
    } else {
        b->SetByte(x.Rotation, 11);
        b->SetByte(static_cast<uint8_t>((x.Indent & 15) | (x.ShrinkToFit ? 16 : 0) | ((x.ReadingOrder & 3) << 6)), 12);
        b->SetByte(apply, 13);
    }
    WriteXFBorder(xfs.Borders(), xfs.Borders().GetBorder(x.BorderIndex), *b, format);
    WriteXFFill(xfs.Fills(), xfs.Fills().GetFill(x.FillIndex), *b, format);
    return b;
}

std::unique_ptr<TXLSBlob> BuildStyleRecord(const TXLSStyleXFs& xfs, int index, int format) {
    const TXLSStyles& styles = xfs.Styles();
    if (index < 0 || index >= styles.Count()) return nullptr;
    const TXLSStyleEntry& e = styles.GetItem(index);
    const uint16_t xf = static_cast<uint16_t>((xfs.GetReferredIndex(e.XFIndex) - 1) & styleXFMask);
    auto b = std::make_unique<TXLSBlob>();
    b->AddWord(rtSTYLE);
    b->AddWord(0);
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

std::unique_ptr<TXLSBlob> BuildPaletteRecord(const TXLSColorManager& colors) {
    auto b = std::make_unique<TXLSBlob>(4 + 2 + 56 * 4);
    b->AddWord(rtPALETTE);
    b->AddWord(2 + 56 * 4);
    b->AddWord(56);
    for (int e = 8; e < 64; ++e) b->AddDWord(colors.GetPaletteEntry(e) & 0xFFFFFF);
    return b;
}

int LoadPaletteRecord(TXLSColorManager& colors, const uint8_t* data, size_t size) {
    if (!data || size < 2) return -1;
    const size_t count = data[0] | (static_cast<size_t>(data[1]) << 8);
    if (count > 56 || size < 2 + count * 4) return -1;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = data + 2 + i * 4;
        colors.SetPaletteEntry(static_cast<int>(8 + i),
                               uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
    }
    return 1;
}

} // namespace qm::xls
