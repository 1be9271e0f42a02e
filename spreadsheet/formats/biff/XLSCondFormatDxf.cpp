// A conditional-format rule's format as the CF record holds it: an options word announcing the
// blocks that follow (number format, font, alignment, borders, fill, protection) and flags that
// say, field by field, "left unchanged".
#include "spreadsheet/formats/biff/XLSFeatureRecords.h"
#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordWriter.h"
#include "spreadsheet/formats/biff/XLSStyleRecords.h"

#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSStrings.h"

namespace qm::xls {

namespace {

// Blocks the options announce.
constexpr uint32_t kHasNumber = 1u << 25, kHasFont = 1u << 26, kHasAlignment = 1u << 27, kHasBorder = 1u << 28,
                   kHasFill = 1u << 29, kHasProtection = 1u << 30;
// Options bits that leave a field unchanged when set; the bits of what is not written stay set.
enum KeepBit : int {
    keepHorizontal = 0,
    keepVertical = 1,
    keepWrap = 2,
    keepRotation = 3,
    keepIndent = 5,
    keepShrink = 6,
    keepLocked = 8,
    keepHidden = 9,
    keepLeft = 10, // then right, top, bottom
    keepDiagonalDown = 14,
    keepDiagonalUp = 15,
    keepPattern = 16,
    keepForeground = 17,
    keepBackground = 18,
    keepNumber = 19,
    keepReadingOrder = 31,
};
constexpr uint32_t kKeepAll = 0x003FFFFF;
constexpr uint16_t kOwnNumber = 1; // second word: the number format is the user's own text

// The font block.
constexpr size_t kFontSize = 118;
enum FontField : size_t {
    fontHeight = 64,  // twips, or all ones
    fontOptions = 68, // italic, strike out
    fontWeight = 72,
    fontEscapement = 74,
    fontUnderline = 76, // one byte
    fontColor = 80,     // palette index, or all ones
    fontKeep = 88,      // style, outline, shadow, strike out: set when unchanged
    fontKeepEscapement = 92,
    fontKeepUnderline = 96,
    fontLastWord = 116, // always 1
};
constexpr uint32_t kItalic = 0x02, kStrike = 0x80, kKeepStyle = 0x02, kKeepOutlineShadow = 0x18, kKeepStrike = 0x80;
constexpr uint32_t kNoValue = 0xFFFFFFFFu;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | uint32_t(U16(p + 2)) << 16; }
void Set16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Set32(uint8_t* p, uint32_t v) {
    Set16(p, v);
    Set16(p + 2, v >> 16);
}

TXLSStyleColor Indexed(uint32_t index) { return TXLSStyleColor(TXLSStyleColor::ctIndexed, index); }

template <class T>
std::optional<T> If(bool changed, T v) {
    return changed ? std::optional<T>(v) : std::nullopt;
}

void ReadFont(const uint8_t* b, TCondFont& f) {
    const uint32_t options = U32(b + fontOptions), keep = U32(b + fontKeep);
    if (!(keep & kKeepStyle)) {
        f.Bold = U16(b + fontWeight) >= 700;
        f.Italic = (options & kItalic) != 0;
    }
    f.Strike = If<bool>(!(keep & kKeepStrike), options & kStrike);
    if (U32(b + fontKeepUnderline) == 0) UnderlineOfBiff(b[fontUnderline], f.Underline.emplace());
    f.Escapement = If<uint8_t>(U32(b + fontKeepEscapement) == 0, static_cast<uint8_t>(U16(b + fontEscapement)));
    if (const uint32_t h = U32(b + fontHeight); h != kNoValue) f.Height = h;
    if (const uint32_t c = U32(b + fontColor); c < icvFontAuto) f.Color = Indexed(c);
}

void WriteFont(const TCondFont& f, const TXLSColorManager& colors, Body& out) {
    uint8_t b[kFontSize] = {};
    Set32(b + fontHeight, f.Height.value_or(kNoValue));
    Set32(b + fontOptions, (f.Italic.value_or(false) ? kItalic : 0) | (f.Strike.value_or(false) ? kStrike : 0));
    Set16(b + fontWeight, f.Bold.value_or(false) ? 700 : 400);
    Set16(b + fontEscapement, f.Escapement.value_or(0));
    b[fontUnderline] = BiffUnderline(f.Underline.value_or(XLSUnderline::None));
    Set32(b + fontColor, f.Color ? colors.GetBIFFColorIndex(*f.Color) & 0x7F : kNoValue);
    Set32(b + fontKeep, (f.Bold || f.Italic ? 0 : kKeepStyle) | (f.Strike ? 0 : kKeepStrike) | kKeepOutlineShadow);
    Set32(b + fontKeepEscapement, f.Escapement ? 0 : 1);
    Set32(b + fontKeepUnderline, f.Underline ? 0 : 1);
    Set16(b + fontLastWord, 1);
    for (uint8_t v : b) out.U8(v);
}

// The user's own number format: its block size, then a string with a 16-bit count.
std::string OwnNumberText(const uint8_t* b, size_t size) {
    if (size < 5) return {};
    const size_t count = U16(b + 2);
    const bool wide = b[4] & 1;
    std::u16string u;
    for (size_t i = 0, p = 5; i < count && p + (wide ? 2 : 1) <= size; ++i, p += wide ? 2 : 1)
        u.push_back(wide ? static_cast<char16_t>(U16(b + p)) : static_cast<char16_t>(b[p]));
    return Utf16ToUtf8(u);
}

// Longer own texts than the format allows are left out of the file.
constexpr size_t kMaxNumberText = 255;

bool NumberWritable(const TCondDxf& d) {
    return d.NumFormatId || (!d.NumFormatText.empty() && Utf8ToUtf16(d.NumFormatText).size() <= kMaxNumberText);
}

void ReadAlignment(const uint8_t* b, uint32_t o, TCondAlignment& a) {
    const uint32_t v = U32(b);
    const auto changed = [o](int bit) { return !(o & (1u << bit)); };
    a.Horizontal = If<uint8_t>(changed(keepHorizontal), v & 7);
    a.Vertical = If<uint8_t>(changed(keepVertical), (v >> 4) & 7);
    a.Wrap = If<bool>(changed(keepWrap), v & 8);
    a.Rotation = If<uint8_t>(changed(keepRotation), (v >> 8) & 0xFF);
    a.Indent = If<uint8_t>(changed(keepIndent), (v >> 16) & 0xF);
    a.Shrink = If<bool>(changed(keepShrink), v & (1u << 20));
    a.ReadingOrder = If<uint8_t>(changed(keepReadingOrder), (v >> 22) & 3);
}

void WriteAlignment(const TCondAlignment& a, uint32_t& o, Body& out) {
    uint32_t v = 0;
    const auto put = [&o, &v](const auto& field, int bit, int shift, uint32_t mask) {
        if (!field) return;
        o &= ~(1u << bit);
        v |= (static_cast<uint32_t>(*field) & mask) << shift;
    };
    put(a.Horizontal, keepHorizontal, 0, 7);
    put(a.Vertical, keepVertical, 4, 7);
    put(a.Wrap, keepWrap, 3, 1);
    put(a.Rotation, keepRotation, 8, 0xFF);
    put(a.Indent, keepIndent, 16, 0xF);
    put(a.Shrink, keepShrink, 20, 1);
    put(a.ReadingOrder, keepReadingOrder, 22, 3);
    // 255: the indent above is the absolute one.
    out.U32(v).U32(a.Indent ? 255u : 0u);
}

// Line styles of left, right, top, bottom in the first word's nibbles; colours of left and right
// at bits 16 and 23 of the first word, top, bottom and the diagonal at 0, 7 and 14 of the second,
// the diagonal's style at 21.
void ReadBorder(const uint8_t* b, uint32_t o, TCondBorder& d) {
    const uint32_t d0 = U32(b), d1 = U32(b + 4);
    const uint32_t colors[5] = {(d0 >> 16) & 0x7F, (d0 >> 23) & 0x7F, d1 & 0x7F, (d1 >> 7) & 0x7F, (d1 >> 14) & 0x7F};
    for (int i = 0; i < 4; ++i) {
        if (o & (1u << (keepLeft + i))) continue;
        d.Lines[i].Style = static_cast<uint8_t>((d0 >> (4 * i)) & 0xF);
        d.Lines[i].Color = Indexed(colors[i]);
    }
    d.DiagonalDown = If<bool>(!(o & (1u << keepDiagonalDown)), d0 & (1u << 30));
    d.DiagonalUp = If<bool>(!(o & (1u << keepDiagonalUp)), d0 & (1u << 31));
    if (d.DiagonalDown.value_or(false) || d.DiagonalUp.value_or(false)) {
        d.Lines[TCondBorder::Diagonal].Style = static_cast<uint8_t>((d1 >> 21) & 0xF);
        d.Lines[TCondBorder::Diagonal].Color = Indexed(colors[4]);
    }
}

void WriteBorder(const TCondBorder& d, const TXLSColorManager& colors, uint32_t& o, Body& out) {
    const auto style = [&d](int i) { return static_cast<uint32_t>(d.Lines[i].Style.value_or(0) & 0xF); };
    const auto color = [&](int i) { return d.Lines[i].Style ? colors.GetBIFFColorIndex(d.Lines[i].Color) & 0x7F : 0u; };
    for (int i = 0; i < 4; ++i)
        if (d.Lines[i].Style) o &= ~(1u << (keepLeft + i));
    if (d.DiagonalDown) o &= ~(1u << keepDiagonalDown);
    if (d.DiagonalUp) o &= ~(1u << keepDiagonalUp);
    out.U32(style(0) | style(1) << 4 | style(2) << 8 | style(3) << 12 | color(0) << 16 | color(1) << 23 |
            uint32_t(d.DiagonalDown.value_or(false)) << 30 | uint32_t(d.DiagonalUp.value_or(false)) << 31);
    out.U32(color(2) | color(3) << 7 | color(4) << 14 | style(4) << 21);
}

// The pattern in the top six bits of the first word; foreground and background colours in the
// second.
void ReadFill(const uint8_t* b, uint32_t o, TCondFill& f) {
    const uint16_t pattern = U16(b), colors = U16(b + 2);
    f.Pattern = If<uint8_t>(!(o & (1u << keepPattern)), static_cast<uint8_t>(pattern >> 10));
    if (!(o & (1u << keepForeground))) f.Foreground = Indexed(colors & 0x7F);
    if (!(o & (1u << keepBackground))) f.Background = Indexed((colors >> 7) & 0x7F);
}

void WriteFill(const TCondFill& f, const TXLSColorManager& colors, uint32_t& o, Body& out) {
    if (f.Pattern) o &= ~(1u << keepPattern);
    if (f.Foreground) o &= ~(1u << keepForeground);
    if (f.Background) o &= ~(1u << keepBackground);
    const uint32_t fg = f.Foreground ? colors.GetBIFFColorIndex(*f.Foreground) & 0x7F : 64;
    const uint32_t bg = f.Background ? colors.GetBIFFColorIndex(*f.Background) & 0x7F : 65;
    out.U16(static_cast<uint32_t>(f.Pattern.value_or(0)) << 10).U16(fg | bg << 7);
}

} // namespace

long CFBlockLength(uint32_t options, uint16_t options2, const uint8_t* blocks, size_t avail) {
    size_t n = 0;
    if (options & kHasNumber) {
        // The number format: the user's own text with its size, or a built-in format index.
        if (options2 & kOwnNumber) {
            if (avail < 2) return -1;
            const size_t cb = U16(blocks);
            if (cb < 2) return -1;
            n += cb;
        } else {
            n += 2;
        }
    }
    if (options & kHasFont) n += kFontSize;
    if (options & kHasAlignment) n += 8;
    if (options & kHasBorder) n += 8;
    if (options & kHasFill) n += 4;
    if (options & kHasProtection) n += 2;
    return n <= avail ? static_cast<long>(n) : -1;
}

TCondDxf ReadCondDxf(uint32_t o, uint16_t options2, const uint8_t* b, size_t size) {
    TCondDxf d;
    if (CFBlockLength(o, options2, b, size) < 0) return d;
    if (o & kHasNumber) {
        if (options2 & kOwnNumber) {
            const size_t n = U16(b);
            d.NumFormatText = OwnNumberText(b, n);
            b += n;
        } else {
            d.NumFormatId = b[1];
            b += 2;
        }
    }
    if (o & kHasFont) ReadFont(b, d.Font), b += kFontSize;
    if (o & kHasAlignment) ReadAlignment(b, o, d.Alignment), b += 8;
    if (o & kHasBorder) ReadBorder(b, o, d.Border), b += 8;
    if (o & kHasFill) ReadFill(b, o, d.Fill), b += 4;
    if (o & kHasProtection) {
        const uint16_t p = U16(b);
        d.Protection.Locked = If<bool>(!(o & (1u << keepLocked)), p & 1);
        d.Protection.Hidden = If<bool>(!(o & (1u << keepHidden)), p & 2);
    }
    return d;
}

void WriteCondDxf(const TCondDxf& d, const TXLSColorManager& colors, std::vector<uint8_t>& out) {
    uint32_t o = kKeepAll;
    uint16_t options2 = 0;
    Body b;
    if (NumberWritable(d)) {
        o |= kHasNumber;
        o &= ~(1u << keepNumber);
        if (d.NumFormatId) {
            b.U8(0).U8(*d.NumFormatId);
        } else {
            const std::u16string text = Utf8ToUtf16(d.NumFormatText);
            options2 |= kOwnNumber;
            b.U16(static_cast<uint32_t>(5 + 2 * text.size())).U16(static_cast<uint32_t>(text.size())).U8(1);
            for (char16_t c : text) b.U16(c);
        }
    }
    if (d.Font.Any()) o |= kHasFont, WriteFont(d.Font, colors, b);
    if (d.Alignment.Any()) {
        o |= kHasAlignment | (1u << keepReadingOrder); // reading order unchanged unless given
        WriteAlignment(d.Alignment, o, b);
    }
    if (d.Border.Any()) o |= kHasBorder, WriteBorder(d.Border, colors, o, b);
    if (d.Fill.Any()) o |= kHasFill, WriteFill(d.Fill, colors, o, b);
    if (d.Protection.Any()) {
        o |= kHasProtection;
        if (d.Protection.Locked) o &= ~(1u << keepLocked);
        if (d.Protection.Hidden) o &= ~(1u << keepHidden);
        b.U16(uint32_t(d.Protection.Locked.value_or(false)) | uint32_t(d.Protection.Hidden.value_or(false)) << 1);
    }
    Body head;
    head.U32(o).U16(options2);
    out.insert(out.end(), head.Data().begin(), head.Data().end());
    out.insert(out.end(), b.Data().begin(), b.Data().end());
}

} // namespace qm::xls
