/*
 * Keeps one entry per distinct fill in an interned list, addressed by index. A stored fill is
 * never edited: each setter builds a changed copy, interns it and returns its index, so whoever
 * holds the old index swaps it for the new one. Hashing and equality ignore both colours when the
 * pattern is 0, so every unpatterned fill falls into one entry. Getters and setters reach colours
 * through Interior and PatternFore, which trade the two colour fields for the solid pattern 1.
 * InitFixed places the empty fill at 0 and pattern 17 at 1 as fixed entries.
 */
#include "spreadsheet/model/XLSFills.h"

uint32_t TXLSStyleFill::HashCode() const {
    // Seeded with 33 plus the pattern and mixed by multiplying by 33. For pattern 0, h is 33 and
    // the result is 33 + (33 >> 5) = 34.
    uint32_t h = 33u + Pattern;
    // Colours are left out here to match Equals, which treats any two pattern-0 fills as equal.
    if (Pattern == 0) return h + (h >> 5);
    h = PatternColor.HashCode() + h * 33u;
    h = BgColor.HashCode() + h * 33u;
    return h + (h >> 5);
}

bool TXLSStyleFill::Equals(const TXLSStyleFill& o) const {
    if (Pattern != o.Pattern) return false;
    // Leftover colours of an unpatterned fill must not split it into separate interned entries.
    if (Pattern == 0) return true;
    return BgColor == o.BgColor && PatternColor == o.PatternColor;
}

TXLSStyleFill TXLSStyleFill::CopyForBIFF8(const TXLSColorManager& cm) const {
    TXLSStyleFill c = *this;
    // Only the copy's colours go through the colour manager with target 0x600, so the stored fill
    // is left as it is.
    cm.ConvertToIndexed(c.BgColor, 0x600);
    cm.ConvertToIndexed(c.PatternColor, 0x600);
    return c;
}

int BIFFToColorIndex(uint32_t n) {
    if (n == 0) return -4142;
    if (n == 64 || n == 65) return -4105;
    if (n < 8) return static_cast<int>(n);
    // Palette indexes from 8 upward shift down by 7, e.g. 8 gives 1 and 10 gives 3.
    return static_cast<int>(n) - 7;
}

void TXLSStyleFills::InitFixed() {
    TXLSStyleFill grey;
    grey.Pattern = 17;
    // Two fixed slots are reserved first, so the empty fill and the grey fill keep indexes 0 and
    // 1.
    FList.SetFixedCount(2);
    FList.PutObject(0, TXLSStyleFill());
    FList.PutObject(1, grey);
}

int TXLSStyleFills::Intern(const TXLSStyleFill& f) { return FList.Intern(f); }

int TXLSStyleFills::GetColorIndex(int index) const {
    const TXLSStyleFill& f = GetFill(index);
    // With pattern 0, this getter and every one below return 0 without reading colours, because
    // those colours are not part of the fill's identity.
    return f.Pattern == 0 ? 0 : BIFFToColorIndex(FColors.GetNearestIndex(f.Interior()));
}
uint32_t TXLSStyleFills::GetColor(int index) const {
    const TXLSStyleFill& f = GetFill(index);
    return f.Pattern == 0 ? 0 : FColors.GetStyleColorRGB(f.Interior());
}
int TXLSStyleFills::GetThemeColor(int index) const {
    const TXLSStyleFill& f = GetFill(index);
    return f.Pattern == 0 ? 0 : FColors.GetThemeIndex(f.Interior());
}
double TXLSStyleFills::GetTintAndShade(int index) const {
    const TXLSStyleFill& f = GetFill(index);
    return f.Pattern == 0 ? 0 : f.Interior().TintAndShade;
}
int TXLSStyleFills::GetPatternColorIndex(int index) const {
    const TXLSStyleFill& f = GetFill(index);
    return f.Pattern == 0 ? 0 : BIFFToColorIndex(FColors.GetNearestIndex(f.PatternFore()));
}
uint32_t TXLSStyleFills::GetPatternColor(int index) const {
    const TXLSStyleFill& f = GetFill(index);
    return f.Pattern == 0 ? 0 : FColors.GetStyleColorRGB(f.PatternFore());
}
int TXLSStyleFills::GetPatternThemeColor(int index) const {
    const TXLSStyleFill& f = GetFill(index);
    return f.Pattern == 0 ? 0 : FColors.GetThemeIndex(f.PatternFore());
}
double TXLSStyleFills::GetPatternTintAndShade(int index) const {
    const TXLSStyleFill& f = GetFill(index);
    return f.Pattern == 0 ? 0 : f.PatternFore().TintAndShade;
}

int TXLSStyleFills::SetPattern(int index, int pattern) {
    const TXLSStyleFill& cur = GetFill(index);
    // An unchanged pattern returns the same index and interns nothing.
    if (cur.Pattern == pattern) return index;
    // When the new pattern is 0, f stays default-constructed, so the old colours are dropped and
    // the result is the empty fill.
    TXLSStyleFill f;
    if (pattern != 0) {
        f = cur;
        // Only the low 7 bits are kept, e.g. 129 becomes 1.
        const uint8_t p = static_cast<uint8_t>(pattern & 127);
        // Moving into or out of the solid pattern 1 swaps the two fields so Interior() still
        // returns the same colour. For example, pattern 17 with BgColor red moved to 1 puts red in
        // PatternColor, which is the solid fill's interior.
        if ((cur.Pattern == 1) != (p == 1)) std::swap(f.BgColor, f.PatternColor); // keep the interior
        f.Pattern = p;
    }
    return Intern(f);
}

// A fill without pattern becomes solid first; the interior of a solid fill is its pattern colour
// field, which starts as the old pattern colour.
template <class Fn>
int TXLSStyleFills::changeInterior(int index, Fn fn) {
    TXLSStyleFill f = GetFill(index);
    if (f.Pattern == 0) {
        f.Pattern = 1;
        f.BgColor = f.PatternColor;
    }
    fn(f.Interior());
    // Comparing with the stored fill avoids an intern when the change is a no-op and returns the
    // original index.
    return f == GetFill(index) ? index : Intern(f);
}

template <class Fn>
int TXLSStyleFills::changePatternFore(int index, Fn fn) {
    TXLSStyleFill f = GetFill(index);
    // Under pattern 1 the foreground is BgColor, which keeps its value. The interior field
    // PatternColor takes the old background.
    if (f.Pattern == 0) {
        f.Pattern = 1;
        f.PatternColor = f.BgColor;
    }
    fn(f.PatternFore());
    return f == GetFill(index) ? index : Intern(f);
}

int TXLSStyleFills::SetColorIndex(int index, int biffIndex) {
    // Index 0 yields the empty fill whatever fill index was given.
    if (biffIndex == 0) return Intern(TXLSStyleFill());
    return changeInterior(index, [&](TXLSStyleColor& c) {
        // The palette index keeps its low 7 bits, e.g. 200 becomes 72. Setting the colour also
        // resets the tint to 0.
        c.SetColor(TXLSStyleColor::ctIndexed, static_cast<uint32_t>(biffIndex) & 127, 0);
    });
}
int TXLSStyleFills::SetColor(int index, uint32_t rgb) {
    // Only the low 24 bits of rgb are stored; the top byte is dropped.
    return changeInterior(index, [&](TXLSStyleColor& c) { c.SetColor(TXLSStyleColor::ctRGB, rgb & 0xFFFFFF, 0); });
}
int TXLSStyleFills::SetThemeColor(int index, int slot) {
    return changeInterior(
        index, [&](TXLSStyleColor& c) { c.SetColor(TXLSStyleColor::ctTheme, static_cast<uint32_t>(slot), 0); });
}
int TXLSStyleFills::SetTintAndShade(int index, double t) {
    // Colour type and value are kept and only the tint changes, whereas the other setters reset
    // the tint to 0.
    return changeInterior(index, [&](TXLSStyleColor& c) { c.SetColor(c.ColorType, c.Value, t); });
}
int TXLSStyleFills::SetPatternColorIndex(int index, int biffIndex) {
    // Unlike SetColorIndex, 0 is not special here: it is stored as indexed colour 0.
    return changePatternFore(index, [&](TXLSStyleColor& c) {
        c.SetColor(TXLSStyleColor::ctIndexed, static_cast<uint32_t>(biffIndex) & 127, 0);
    });
}
int TXLSStyleFills::SetPatternColor(int index, uint32_t rgb) {
    return changePatternFore(index, [&](TXLSStyleColor& c) { c.SetColor(TXLSStyleColor::ctRGB, rgb & 0xFFFFFF, 0); });
}
int TXLSStyleFills::SetPatternThemeColor(int index, int slot) {
    return changePatternFore(
        index, [&](TXLSStyleColor& c) { c.SetColor(TXLSStyleColor::ctTheme, static_cast<uint32_t>(slot), 0); });
}
int TXLSStyleFills::SetPatternTintAndShade(int index, double t) {
    return changePatternFore(index, [&](TXLSStyleColor& c) { c.SetColor(c.ColorType, c.Value, t); });
}

TXLSStyleFill TXLSStyleFills::CopyKey(const TXLSStyleFill& f, int version) const {
    if (version == 0x600) return f.CopyForBIFF8(FColors);
    if (version == 0x500) return f.CopyForBIFF5(FColors);
    return f;
}
