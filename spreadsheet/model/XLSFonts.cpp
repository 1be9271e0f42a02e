/*
 * Implements font values (hash, equality, per-version copies) and a table of interned fonts over
 * an indexed list whose first four entries are fixed copies of the default font. Every setter
 * edits a copy of the font at an index and returns the index of the resulting font, so existing
 * entries are never changed in place. Colours are read and converted through the colour manager
 * the table was built with.
 */
#include "spreadsheet/model/XLSFonts.h"

#include "spreadsheet/model/XLSContainers.h"
#include "spreadsheet/model/XLSLimits.h"

#include <algorithm>
#include <cmath>

// Mixes in each field that Equals compares, with multiply-by-33 steps; the flag weights 1..64 keep
// each flag distinct only while it holds 0 or 1. For example, Height 200 gives h1 = 233.
uint32_t TXLSStyleFont::HashCode() const {
    const uint32_t h1 = Height + 33u;
    const uint32_t f =
        Bold + 2u * Italic + 4u * Strikethrough + 8u * Outline + 16u * Subscript + 32u * Superscript + 64u * Shadow;
    const uint32_t h2 = f + (h1 + (h1 >> 5)) * 33u;
    const uint32_t u = static_cast<uint32_t>(Underline) + 256u * Family + 65536u * Charset;
    const uint32_t h3 = WideStringHash(Name) + (u + (h2 + (h2 >> 5)) * 33u) * 33u;
    const uint32_t h4 = Color.HashCode() + h3 * 33u;
    return h4 + (h4 >> 5) + ((h4 + (h4 >> 5)) >> 5);
}

bool TXLSStyleFont::Equals(const TXLSStyleFont& o) const {
    return Height == o.Height && Bold == o.Bold && Italic == o.Italic && Outline == o.Outline &&
           Strikethrough == o.Strikethrough && Subscript == o.Subscript && Superscript == o.Superscript &&
           Shadow == o.Shadow && Underline == o.Underline && Family == o.Family && Charset == o.Charset &&
           Color == o.Color && Name == o.Name;
}

// Works on a copy, so the font held in the list keeps its colour; CopyKey picks this copy for
// version 0x600.
TXLSStyleFont TXLSStyleFont::CopyForBIFF8(const TXLSColorManager& cm) const {
    TXLSStyleFont c = *this;
    cm.ConvertToIndexed(c.Color, 0x600);
    return c;
}

TXLSStyleFont TXLSStyleFont::CopyForBIFF5(const TXLSColorManager& cm) const {
    TXLSStyleFont c = *this;
    cm.ConvertToIndexed(c.Color, 0x500);
    return c;
}

// Mapping the key to 0 makes interning a font equal to the default return 0 rather than one of the
// copies at 1..3.
void TXLSStyleFonts::InitFixed() {
    const TXLSStyleFont def = FList.GetDefaultObject();
    for (int i = 0; i < 4; ++i) FList.PutObject(i, def);
    FList.SetKeyIndex(def, 0);
}

// Unlike InitFixed, this also replaces the list's default object, so later InitFixed calls copy
// this font.
void TXLSStyleFonts::SetDefaultFont(const TXLSStyleFont& f) {
    for (int i = 0; i < 4; ++i) FList.PutObject(i, f);
    FList.SetDefaultObject(f);
    FList.SetKeyIndex(f, 0);
}

int TXLSStyleFonts::Intern(const TXLSStyleFont& f) { return FList.Intern(f); }

// Inverse of SetColorIndex: nearest indices 8..63 become 1..56 (8 gives 1, 63 gives 56), 0 gives
// -4142, 32767 gives -4105, and any other index is returned as it stands.
int TXLSStyleFonts::GetColorIndex(int i) const {
    const uint32_t n = FColors.GetNearestIndex(GetFont(i).Color);
    if (n >= 8 && n <= 63) return static_cast<int>(n) - 7;
    if (n == 0) return -4142;
    if (n == 32767) return -4105;
    return static_cast<int>(n);
}

// Returns i when the edit leaves the font equal, so a no-op setter adds nothing; otherwise the
// edited font is interned and the old entry stays for whoever still refers to it.
template <class Fn>
int TXLSStyleFonts::change(int i, Fn fn) {
    TXLSStyleFont f = GetFont(i);
    fn(f);
    return f == GetFont(i) ? i : Intern(f);
}

int TXLSStyleFonts::SetName(int i, const std::string& name) {
    return change(i, [&](TXLSStyleFont& f) { f.Name = name; });
}
int TXLSStyleFonts::SetSize(int i, double points) {
    // NaN is rejected first because clamp and nearbyint give no usable height for it.
    if (std::isnan(points)) return i;
    // Twips, ties to even; a height the 16-bit field cannot hold is clamped.
    const double h = std::nearbyint(std::clamp(points * 20, -1.0, 70000.0));
    return change(i, [&](TXLSStyleFont& f) { f.Height = qm::xls::ClampU16(static_cast<int64_t>(h)); });
}
int TXLSStyleFonts::SetBold(int i, bool v) {
    return change(i, [&](TXLSStyleFont& f) { f.Bold = v; });
}
int TXLSStyleFonts::SetItalic(int i, bool v) {
    return change(i, [&](TXLSStyleFont& f) { f.Italic = v; });
}
int TXLSStyleFonts::SetStrikethrough(int i, bool v) {
    return change(i, [&](TXLSStyleFont& f) { f.Strikethrough = v; });
}
int TXLSStyleFonts::SetOutline(int i, bool v) {
    return change(i, [&](TXLSStyleFont& f) { f.Outline = v; });
}
int TXLSStyleFonts::SetShadow(int i, bool v) {
    return change(i, [&](TXLSStyleFont& f) { f.Shadow = v; });
}
int TXLSStyleFonts::SetUnderline(int i, XLSUnderline u) {
    return change(i, [&](TXLSStyleFont& f) { f.Underline = u; });
}
// Turning one of subscript and superscript on turns the other off; turning it off leaves the other
// as it was.
int TXLSStyleFonts::SetSubscript(int i, bool v) {
    return change(i, [&](TXLSStyleFont& f) {
        f.Subscript = v;
        if (v) f.Superscript = 0;
    });
}
int TXLSStyleFonts::SetSuperscript(int i, bool v) {
    return change(i, [&](TXLSStyleFont& f) {
        f.Superscript = v;
        if (v) f.Subscript = 0;
    });
}
int TXLSStyleFonts::SetFamily(int i, int v) {
    return change(i, [&](TXLSStyleFont& f) { f.Family = static_cast<uint8_t>(v); });
}
int TXLSStyleFonts::SetCharset(int i, int v) {
    return change(i, [&](TXLSStyleFont& f) { f.Charset = static_cast<uint8_t>(v); });
}
// Only the low 24 bits are kept, and the tint goes back to 0 with each new colour.
int TXLSStyleFonts::SetColor(int i, uint32_t rgb) {
    return change(i, [&](TXLSStyleFont& f) { f.Color.SetColor(TXLSStyleColor::ctRGB, rgb & 0xFFFFFF, 0); });
}
// 1..56 becomes 8..63 (3 gives 10), -4105 becomes 32767, 0 and -4142 become 0; any other value
// returns i without a change.
int TXLSStyleFonts::SetColorIndex(int i, int ci) {
    uint32_t v;
    if (ci >= 1 && ci <= 56) v = static_cast<uint32_t>(ci + 7);
    else if (ci == -4105) v = 32767;
    else if (ci == 0 || ci == -4142) v = 0;
    else return i;
    return change(i, [&](TXLSStyleFont& f) { f.Color.SetColor(TXLSStyleColor::ctIndexed, v, 0); });
}
int TXLSStyleFonts::SetThemeColor(int i, int slot) {
    return change(i,
                  [&](TXLSStyleFont& f) { f.Color.SetColor(TXLSStyleColor::ctTheme, static_cast<uint32_t>(slot), 0); });
}
// Keeps the colour's type and value and replaces only its tint.
int TXLSStyleFonts::SetTintAndShade(int i, double t) {
    return change(i, [&](TXLSStyleFont& f) { f.Color.SetColor(f.Color.ColorType, f.Color.Value, t); });
}

// Versions other than 0x600 and 0x500 get the font as it stands.
TXLSStyleFont TXLSStyleFonts::CopyKey(const TXLSStyleFont& f, int version) const {
    if (version == 0x600) return f.CopyForBIFF8(FColors);
    if (version == 0x500) return f.CopyForBIFF5(FColors);
    return f;
}
