// Colours of the spreadsheet model: one style colour (palette index, theme slot or RGB, with a
// lightness factor), the workbook's 64-entry palette and its 12 theme colours.
// RGB values are COLORREF-style: red in bits 0-7, green 8-15, blue 16-23.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qm {
// Default system colours of the Windows desktop, fixed: this program has no system palette to ask.
// Numbers are the classic system colour numbers (5 window background, 8 window text, 24 tooltip
// background ...); an unknown number gives 0.
uint32_t SysColor(int index);

// Hash functor for the style values (each has HashCode()).
struct StyleHash {
    template <class T>
    size_t operator()(const T& v) const {
        return v.HashCode();
    }
};
} // namespace qm

// 0..240 scale conversions used for tints.
void RGBToHLS(uint32_t rgb, int& H, int& L, int& S);
uint32_t HLSToRGB(int H, int L, int S);
int HueToRGB(int M1, int M2, int h);
// t in -1..1: > 0 lightens towards white, < 0 darkens towards black, 0 keeps the colour.
uint32_t ApplyTintAndShade(uint32_t rgb, double t);

class TXLSStyleColor {
public:
    enum : uint8_t { ctIndexed = 0, ctTheme = 1, ctRGB = 2 };

    uint8_t ColorType = ctIndexed;
    uint32_t Value = 0;
    double TintAndShade = 0;

    TXLSStyleColor() = default;
    TXLSStyleColor(uint8_t type, uint32_t value, double tint = 0) { SetColor(type, value, tint); }

    // Throws std::invalid_argument ("Invalid ColorType value" / "Invalid TintAndShade value").
    void SetColor(int type, uint32_t value, double tint);
    bool IsSame(int type, uint32_t value, double tint) const {
        return ColorType == type && Value == value && TintAndShade == tint;
    }
    bool Equals(const TXLSStyleColor& o) const { return IsSame(o.ColorType, o.Value, o.TintAndShade); }
    void Assign(const TXLSStyleColor& o) { *this = o; }
    bool IsDefault() const { return ColorType == ctIndexed && Value == 0 && TintAndShade == 0; }
    uint32_t HashCode() const;
    bool operator==(const TXLSStyleColor& o) const { return Equals(o); }
};

class TXLSThemeColors {
public:
    TXLSThemeColors() { SetDefaults(); }
    void SetDefaults();
    bool IsSysColor(int slot) const;
    int GetSysColorIndex(int slot) const; // -1 for an RGB slot
    uint32_t GetRGB(int slot) const;
    uint32_t GetTintedRGB(int slot, double tint) const;
    uint32_t GetSlot(int slot) const { return validSlot(slot) ? Slots[slot] : 0; }
    void SetSlot(int slot, uint32_t v) {
        if (validSlot(slot)) Slots[slot] = v;
    }

private:
    static bool validSlot(int s) { return s >= 0 && s < 12; }
    std::array<uint32_t, 12> Slots{};
};

class TXLSColorManager {
public:
    TXLSColorManager() { SetDefaultPalette(); }

    void SetDefaultPalette();
    uint32_t GetPaletteEntry(int entry) const { return entry >= 0 && entry < 64 ? Palette[entry] : 0; }
    void SetPaletteEntry(int entry, uint32_t rgb);
    // Object-model colour index 1..56 (= palette entry index + 7). Throws std::invalid_argument.
    void SetColor(int colorIndex, uint32_t rgb);
    uint32_t GetColor(int colorIndex) const;
    int NearestIndex(uint32_t rgb) const;

    uint32_t GetStyleColorRGB(const TXLSStyleColor& c) const;
    int GetThemeIndex(const TXLSStyleColor& c) const;
    uint32_t GetNearestIndex(const TXLSStyleColor& c) const;
    uint32_t GetBIFFColorIndex(const TXLSStyleColor& c) const;
    void ConvertToIndexed(TXLSStyleColor& c, int version) const;

    bool Modified() const { return FModified; }
    TXLSThemeColors& ThemeColors() { return FTheme; }
    const TXLSThemeColors& ThemeColors() const { return FTheme; }

private:
    std::array<uint32_t, 64> Palette{};
    bool FModified = false;
    TXLSThemeColors FTheme;
};
