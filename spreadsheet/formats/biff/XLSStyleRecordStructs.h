// The XF record as the workbook reader and the style writer take it: its fields named, made from a
// record's body by Of and turned back into one by Put, in BIFF8's layout or BIFF5's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::xls::stylerec {

// XF. Both versions begin with the font (ifnt), the number format (ifmt), the protection word
// (fLocked, fHidden, fStyle, f123Prefix, then the parent XF, ixfParent, in twelve bits) and the
// alignment byte (alc three bits, fWrap, alcV three bits, fJustLast).
// BIFF8 goes on with the rotation (trot), the indent byte (cIndent four bits, fShrinkToFit, a
// reserved bit, iReadOrder two bits), the used-attribute byte (two reserved bits, then the six
// fAtr bits), the lines (dgLeft, dgRight, dgTop, dgBottom four bits each, icvLeft and icvRight seven,
// grbitDiag two; icvTop, icvBottom, icvDiag seven each, dgDiag four, fHasXFExt, fls six) and the
// fill's colours (icvFore, icvBack seven bits each, fSxButton).
// BIFF5 goes on with the orientation (two bits) and the six fAtr bits, then two words: the fill's
// colours (icvFore bits 0-6, icvBack 7-13), its pattern (fls 16-21) and the bottom line (style
// 22-24, colour 25-31); the top, left and right lines' styles (three bits each from bit 0) and
// colours (icvTop 9-15, icvLeft 16-22, icvRight 23-29).
struct XfRecord {
    static constexpr uint16_t kNoParent = 0x0FFF;
    static constexpr size_t kBiff8Size = 20, kBiff5Size = 16;

    struct Line {
        uint8_t Style = 0, Color = 0;
    };

    uint16_t Font = 0, Format = 0;
    bool Locked = false, Hidden = false, Style = false, Prefix123 = false;
    uint16_t Parent = 0;
    uint8_t HAlign = 0, VAlign = 0;
    bool Wrap = false, JustifyLast = false;
    uint8_t Rotation = 0; // BIFF8: trot; BIFF5: the orientation's code
    uint8_t Indent = 0, ReadingOrder = 0;
    bool Shrink = false;
    uint8_t Used = 0; // the six fAtr bits
    Line Left, Right, Top, Bottom, Diagonal;
    bool DiagonalDown = false, DiagonalUp = false, HasXFExt = false, SxButton = false;
    uint8_t Pattern = 0, Fore = 0, Back = 0;

    static std::optional<XfRecord> Of(const uint8_t* p, size_t n, bool biff5) {
        if (n < (biff5 ? kBiff5Size : kBiff8Size)) return std::nullopt;
        const auto u16 = [p](size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); };
        const auto u32 = [&](size_t at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
        const auto bits = [](uint32_t w, int at, int count) {
            return static_cast<uint8_t>((w >> at) & ((1u << count) - 1));
        };
        XfRecord x;
        x.Font = u16(0);
        x.Format = u16(2);
        const uint16_t prot = u16(4);
        x.Locked = (prot & 0x0001) != 0;
        x.Hidden = (prot & 0x0002) != 0;
        x.Style = (prot & 0x0004) != 0;
        x.Prefix123 = (prot & 0x0008) != 0;
        x.Parent = static_cast<uint16_t>(prot >> 4);
        x.HAlign = bits(p[6], 0, 3);
        x.Wrap = (p[6] & 0x08) != 0;
        x.VAlign = bits(p[6], 4, 3);
        x.JustifyLast = (p[6] & 0x80) != 0;
        if (biff5) {
            x.Rotation = bits(p[7], 0, 2);
            x.Used = bits(p[7], 2, 6);
            const uint32_t fill = u32(8), lines = u32(12);
            x.Fore = bits(fill, 0, 7);
            x.Back = bits(fill, 7, 7);
            x.Pattern = bits(fill, 16, 6);
            x.Bottom = {bits(fill, 22, 3), bits(fill, 25, 7)};
            x.Top = {bits(lines, 0, 3), bits(lines, 9, 7)};
            x.Left = {bits(lines, 3, 3), bits(lines, 16, 7)};
            x.Right = {bits(lines, 6, 3), bits(lines, 23, 7)};
            return x;
        }
        x.Rotation = p[7];
        x.Indent = bits(p[8], 0, 4);
        x.Shrink = (p[8] & 0x10) != 0;
        x.ReadingOrder = bits(p[8], 6, 2);
        x.Used = bits(p[9], 2, 6);
        const uint32_t d1 = u32(10), d2 = u32(14);
        const uint16_t colors = u16(18);
        x.Left = {bits(d1, 0, 4), bits(d1, 16, 7)};
        x.Right = {bits(d1, 4, 4), bits(d1, 23, 7)};
        x.Top = {bits(d1, 8, 4), bits(d2, 0, 7)};
        x.Bottom = {bits(d1, 12, 4), bits(d2, 7, 7)};
        x.Diagonal = {bits(d2, 21, 4), bits(d2, 14, 7)};
        x.DiagonalDown = (d1 & 0x40000000u) != 0;
        x.DiagonalUp = (d1 & 0x80000000u) != 0;
        x.HasXFExt = (d2 & 0x02000000u) != 0;
        x.Pattern = bits(d2, 26, 6);
        x.Fore = bits(colors, 0, 7);
        x.Back = bits(colors, 7, 7);
        x.SxButton = (colors & 0x4000) != 0;
        return x;
    }

    void Put(std::vector<uint8_t>& b, bool biff5) const {
        const auto put16 = [&b](uint32_t v) {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        };
        const auto put32 = [&](uint32_t v) {
            put16(v);
            put16(v >> 16);
        };
        put16(Font);
        put16(Format);
        put16((Locked ? 0x0001u : 0) | (Hidden ? 0x0002u : 0) | (Style ? 0x0004u : 0) | (Prefix123 ? 0x0008u : 0) |
              (uint32_t(Parent & kNoParent) << 4));
        b.push_back(
            static_cast<uint8_t>((HAlign & 7) | (Wrap ? 0x08 : 0) | ((VAlign & 7) << 4) | (JustifyLast ? 0x80 : 0)));
        const auto line = [](const Line& l, int styleBits, int styleAt, int colorAt) {
            return (uint32_t(l.Style) & ((1u << styleBits) - 1)) << styleAt | (uint32_t(l.Color) & 0x7F) << colorAt;
        };
        if (biff5) {
            b.push_back(static_cast<uint8_t>((Rotation & 3) | ((Used & 0x3F) << 2)));
            put32((Fore & 0x7Fu) | ((Back & 0x7Fu) << 7) | ((Pattern & 0x3Fu) << 16) | line(Bottom, 3, 22, 25));
            put32(line(Top, 3, 0, 9) | line(Left, 3, 3, 16) | line(Right, 3, 6, 23));
            return;
        }
        b.push_back(Rotation);
        b.push_back(static_cast<uint8_t>((Indent & 15) | (Shrink ? 0x10 : 0) | ((ReadingOrder & 3) << 6)));
        b.push_back(static_cast<uint8_t>((Used & 0x3F) << 2));
        put32(line(Left, 4, 0, 16) | line(Right, 4, 4, 23) | (uint32_t(Top.Style & 15) << 8) |
              (uint32_t(Bottom.Style & 15) << 12) | (DiagonalDown ? 0x40000000u : 0) | (DiagonalUp ? 0x80000000u : 0));
        put32((Top.Color & 0x7Fu) | ((Bottom.Color & 0x7Fu) << 7) | line(Diagonal, 4, 21, 14) |
              (HasXFExt ? 0x02000000u : 0) | ((Pattern & 0x3Fu) << 26));
        put16((Fore & 0x7Fu) | ((Back & 0x7Fu) << 7) | (SxButton ? 0x4000u : 0));
    }
};

} // namespace qm::xls::stylerec
