/*
 * Converts colours between packed RGB, a 0..240 HLS scale, theme slots, system colours and a
 * 64-entry palette, and resolves style colours to RGB or palette indexes. Colours are packed with
 * red in the low byte. TXLSColorManager holds the palette and a theme: GetStyleColorRGB resolves a
 * theme, RGB or indexed colour with its tint to RGB. NearestIndex maps any RGB back to the closest
 * palette entry, which ConvertToIndexed uses to turn a colour into an indexed one.
 * TXLSStyleColor::SetColor checks a colour's type and tint, and HashCode mixes all three fields.
 */
#include "spreadsheet/model/XLSColors.h"

#include "spreadsheet/model/XLSContainers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {
// Packs as 0x00BBGGRR with red in the low byte, so hex(0x1F497D) gives 0x7D491F.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }
constexpr uint32_t hex(uint32_t rrggbb) { return rgb((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF); }
// A theme slot with this bit set holds a system colour number in bits 24..28 instead of RGB.
constexpr uint32_t kSys = 0x80000000u;

// Entries 8..63 of the default palette, as RRGGBB.
constexpr uint32_t kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x7F0000, 0x007F00,
    0x00007F, 0x7F7F00, 0x7F007F, 0x007F7F, 0xC0C0C0, 0x7F7F7F, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF7F7F, 0x0066CC, 0xCCCCFF, 0x00007F, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x7F007F, 0x7F0000,
    0x007F7F, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

int red(uint32_t c) { return c & 0xFF; }
int green(uint32_t c) { return (c >> 8) & 0xFF; }
int blue(uint32_t c) { return (c >> 16) & 0xFF; }
int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
} // namespace

namespace qm {
uint32_t SysColor(int index) {
    // The standard default colour scheme of the Windows desktop, by system colour number.
    static constexpr uint32_t table[31] = {
        0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
        0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969,
        0xE3E3E3, 0x000000, 0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
    };
    // Numbers outside 0..30 give black (0).
    if (index < 0 || index >= 31) return 0;
    return hex(table[index]);
}
} // namespace qm

// ---- HLS ---------------------------------------------------------------------------------

void RGBToHLS(uint32_t c, int& H, int& L, int& S) {
    const int R = red(c), G = green(c), B = blue(c);
    const int mx = std::max(R, std::max(G, B));
    const int mn = std::min(R, std::min(G, B));
    // Lightness on 0..240, rounded by adding half the divisor. Example: pure red has mx 255 and mn
    // 0, giving L = (61200 + 255) / 510 = 120.
    L = ((mx + mn) * 240 + 255) / 510;
    // Greys have no saturation, and their hue is set to 160.
    if (mx == mn) {
        S = 0;
        H = 160;
        return;
    }
    const int d = mx - mn;
    // Saturation divides by the sum, or above mid lightness by 510 minus it, rounded; pure red
    // gives S = (61200 + 127) / 255 = 240.
    if (L <= 120) S = (d * 240 + (mx + mn) / 2) / (mx + mn);
    else S = (d * 240 + (510 - mx - mn) / 2) / (510 - mx - mn);
    // Each channel's distance below the maximum, scaled to 40 steps, one sixth of the 240-step hue
    // circle.
    const int Rd = ((mx - R) * 40 + d / 2) / d;
    const int Gd = ((mx - G) * 40 + d / 2) / d;
    const int Bd = ((mx - B) * 40 + d / 2) / d;
    // Hue starts at 0, 80 or 160 by the largest channel; pure red has Gd = Bd = 40, so H = 0.
    if (R == mx) H = Bd - Gd;
    else if (G == mx) H = 80 + Rd - Bd;
    else H = 160 + Gd - Rd;
    if (H < 0) H += 240;
    if (H > 240) H -= 240;
}

// One channel from the two levels M1 and M2 by hue: rising over 0..40, at M2 up to 120, falling to
// 160, then M1.
int HueToRGB(int M1, int M2, int h) {
    if (h < 0) h += 240;
    if (h > 240) h -= 240;
    if (h < 40) return M1 + ((M2 - M1) * h + 20) / 40;
    if (h < 120) return M2;
    if (h < 160) return M1 + ((M2 - M1) * (160 - h) + 20) / 40;
    return M1;
}

uint32_t HLSToRGB(int H, int L, int S) {
    if (S == 0) {
        const int v = clampByte(L * 255 / 240);
        return rgb(v, v, v);
    }
    // M2 is the higher level and M1 its mirror about L; channels come out on 0..240 and are scaled
    // to 0..255 with rounding.
    const int M2 = L <= 120 ? (L * (240 + S) + 120) / 240 : L + S - (L * S + 120) / 240;
    const int M1 = 2 * L - M2;
    // Red, green and blue sample the hue 80 ahead, at it, and 80 behind.
    const int R = clampByte((HueToRGB(M1, M2, H + 80) * 255 + 120) / 240);
    const int G = clampByte((HueToRGB(M1, M2, H) * 255 + 120) / 240);
    const int B = clampByte((HueToRGB(M1, M2, H - 80) * 255 + 120) / 240);
    return rgb(R, G, B);
}

uint32_t ApplyTintAndShade(uint32_t c, double t) {
    if (t == 0) return c;
    int H, L, S;
    RGBToHLS(c, H, L, S);
    // A positive t moves lightness towards 240 by that fraction, a negative one towards 0: L 120
    // with t 0.5 gives 180, with t -0.5 gives 60. Hue and saturation are kept.
    const double nl = t > 0 ? L * (1 - t) + 240 * t : L * (1 + t);
    double r = std::nearbyint(nl); // default rounding mode: nearest, ties to even
    if (r > 240) r = 240;
    if (r < 0) r = 0;
    return HLSToRGB(H, static_cast<int>(r), S);
}

// ---- TXLSStyleColor ------------------------------------------------------------------------

void TXLSStyleColor::SetColor(int type, uint32_t value, double tint) {
    if (type < 0 || type > 2) throw std::invalid_argument("Invalid ColorType value");
    // Written negated so that a NaN tint also fails.
    if (!(tint >= -1 && tint <= 1)) throw std::invalid_argument("Invalid TintAndShade value");
    ColorType = static_cast<uint8_t>(type);
    Value = value;
    TintAndShade = tint;
}

uint32_t TXLSStyleColor::HashCode() const {
    uint64_t bits;
    // The tint is hashed by its bit pattern, both 32-bit halves.
    std::memcpy(&bits, &TintAndShade, sizeof bits);
    const uint32_t t = HashCombine(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
    const uint32_t h1 = ColorType + 33u;
    // ColorType and Value are folded in with multiply-by-33 and shift-by-5 steps, then the tint's
    // hash is added.
    const uint32_t h2 = (h1 + (h1 >> 5)) * 33u + Value;
    const uint32_t h3 = t + (h2 + (h2 >> 5)) * 33u;
    return h3 + (h3 >> 5);
}

// ---- TXLSThemeColors -----------------------------------------------------------------------

void TXLSThemeColors::SetDefaults() {
    // Slots 0 and 1 are system colours 5 and 8 (kSys with the number in the top byte); the other
    // ten are RGB.
    Slots = {kSys | (5u << 24), kSys | (8u << 24), hex(0xEEECE1), hex(0x1F497D), hex(0x4F81BD), hex(0xC0504D),
             hex(0x9BBB59),     hex(0x8064A2),     hex(0x4BACC6), hex(0xF79646), hex(0x0000FF), hex(0x800080)};
}

bool TXLSThemeColors::IsSysColor(int slot) const { return validSlot(slot) && (Slots[slot] & kSys) != 0; }

int TXLSThemeColors::GetSysColorIndex(int slot) const {
    return IsSysColor(slot) ? static_cast<int>((Slots[slot] >> 24) & 0x1F) : -1;
}

uint32_t TXLSThemeColors::GetRGB(int slot) const {
    if (!validSlot(slot)) return 0;
    if (IsSysColor(slot)) return qm::SysColor(GetSysColorIndex(slot));
    return Slots[slot] & 0xFFFFFF;
}

uint32_t TXLSThemeColors::GetTintedRGB(int slot, double tint) const {
    const uint32_t c = GetRGB(slot);
    return tint == 0 ? c : ApplyTintAndShade(c, tint);
}

// ---- TXLSColorManager ----------------------------------------------------------------------

void TXLSColorManager::SetDefaultPalette() {
    // Entries 8..63 come from the table and 0..7 repeat entries 8..15; a freshly set palette
    // counts as unmodified.
    for (int i = 0; i < 56; ++i) Palette[8 + i] = hex(kDefaultPalette[i]);
    for (int i = 0; i < 8; ++i) Palette[i] = Palette[8 + i];
    FModified = false;
}

void TXLSColorManager::SetPaletteEntry(int entry, uint32_t c) {
    // Entries outside 0..63 are ignored, and FModified is raised only by a real change.
    if (entry < 0 || entry >= 64) return;
    if (Palette[entry] != c) {
        Palette[entry] = c;
        FModified = true;
    }
}

void TXLSColorManager::SetColor(int colorIndex, uint32_t c) {
    if (colorIndex < 1 || colorIndex > 56)
        throw std::invalid_argument("Invalid color index value! (" + std::to_string(colorIndex) + ")");
    // Colour index 1 is palette entry 8, and 56 is entry 63.
    SetPaletteEntry(colorIndex + 7, c);
}

uint32_t TXLSColorManager::GetColor(int colorIndex) const {
    if (colorIndex == 0) return Palette[0];
    if (colorIndex >= 1 && colorIndex <= 56) return Palette[colorIndex + 7];
    const uint32_t low = static_cast<uint32_t>(colorIndex) & 0xFFFF;
    // Indexes whose low 16 bits are 0xEFF0 or 0xEFF7 give system colour 8, and index 80 gives
    // system colour 24; any other index gives black.
    if (low == 0xEFF0 || low == 0xEFF7) return qm::SysColor(8);
    if (colorIndex == 80) return qm::SysColor(24);
    return 0;
}

int TXLSColorManager::NearestIndex(uint32_t c) const {
    // 768 exceeds the largest distance, 3 × 255, so some entry always replaces it. Ties keep the
    // earlier entry, an exact match stops the search, and the result is a colour index 1..56.
    int best = 768, result = 1;
    for (int e = 8; e < 64; ++e) {
        const uint32_t p = Palette[e];
        const int d = std::abs(red(p) - red(c)) + std::abs(green(p) - green(c)) + std::abs(blue(p) - blue(c));
        if (d < best) {
            best = d;
            result = e - 7;
            if (d == 0) break;
        }
    }
    return result;
}

uint32_t TXLSColorManager::GetStyleColorRGB(const TXLSStyleColor& c) const {
    switch (c.ColorType) {
    case TXLSStyleColor::ctTheme: return FTheme.GetTintedRGB(static_cast<int>(c.Value), c.TintAndShade);
    case TXLSStyleColor::ctRGB: return ApplyTintAndShade(c.Value & 0xFFFFFF, c.TintAndShade);
    default: {
        int idx;
        // Palette entries 8..63 become colour indexes 1..56; Value 0 goes to GetColor as -4142,
        // which matches none of its cases and yields 0 before tinting.
        if (c.Value >= 8 && c.Value <= 63) idx = static_cast<int>(c.Value) - 7;
        else if (c.Value == 0) idx = -4142;
        else idx = static_cast<int>(c.Value);
        return ApplyTintAndShade(GetColor(idx), c.TintAndShade);
    }
    }
}

int TXLSColorManager::GetThemeIndex(const TXLSStyleColor& c) const {
    return c.ColorType == TXLSStyleColor::ctTheme ? static_cast<int>(c.Value) : 0;
}

uint32_t TXLSColorManager::GetNearestIndex(const TXLSStyleColor& c) const {
    // An indexed colour is returned as its entry even with a tint; GetBIFFColorIndex instead
    // re-matches tinted ones.
    if (c.ColorType == TXLSStyleColor::ctIndexed) return c.Value;
    // Adding 7 turns the colour index into a palette entry, 8..63.
    return 7 + NearestIndex(GetStyleColorRGB(c));
}

uint32_t TXLSColorManager::GetBIFFColorIndex(const TXLSStyleColor& c) const {
    if (c.ColorType == TXLSStyleColor::ctIndexed && c.TintAndShade == 0) return c.Value;
    return 7 + NearestIndex(GetStyleColorRGB(c));
}

void TXLSColorManager::ConvertToIndexed(TXLSStyleColor& c, int version) const {
    // Only versions 0x500 to 0x600 are converted; any other version leaves the colour as it is.
    if (version < 0x500 || version > 0x600) return;
    const uint32_t v = GetBIFFColorIndex(c);
    c.ColorType = TXLSStyleColor::ctIndexed;
    c.Value = v;
    // The tint is cleared because the chosen entry was matched against the already tinted RGB.
    c.TintAndShade = 0;
}
