// Fills of cell formats: one immutable value per distinct fill, shared through an interned list.
#pragma once

#include "spreadsheet/model/InternedList.h"
#include "spreadsheet/model/XLSColors.h"

#include <cstdint>

class TXLSStyleFill {
public:
    uint8_t Pattern = 0;                                        // BIFF8 pattern 0..18
    TXLSStyleColor BgColor{TXLSStyleColor::ctIndexed, 65};      // background
    TXLSStyleColor PatternColor{TXLSStyleColor::ctIndexed, 64}; // the pattern's foreground

    uint32_t HashCode() const;
    bool Equals(const TXLSStyleFill& o) const;
    bool operator==(const TXLSStyleFill& o) const { return Equals(o); }
    TXLSStyleFill CopyForBIFF8(const TXLSColorManager& cm) const;
    TXLSStyleFill CopyForBIFF5(const TXLSColorManager& cm) const { return CopyForBIFF8(cm); }
    // The interior colour is the pattern colour field of a solid fill, the background otherwise;
    // the object model's pattern colour is the other one.
    const TXLSStyleColor& Interior() const { return Pattern == 1 ? PatternColor : BgColor; }
    const TXLSStyleColor& PatternFore() const { return Pattern == 1 ? BgColor : PatternColor; }
    TXLSStyleColor& Interior() { return Pattern == 1 ? PatternColor : BgColor; }
    TXLSStyleColor& PatternFore() { return Pattern == 1 ? BgColor : PatternColor; }
};

// Object-model colour index of a BIFF palette index: 0 -> -4142, 64/65 -> -4105, < 8 kept, else - 7.
int BIFFToColorIndex(uint32_t n);

using XLSFillList = TXLSObjectKeyList<TXLSStyleFill, qm::StyleHash>;

class TXLSStyleFills {
public:
    explicit TXLSStyleFills(const TXLSColorManager& cm) : FColors(cm), FList(0) {}

    const TXLSStyleFill& GetFill(int index) const { return FList.GetObject(index); }
    int Count() const { return FList.Count(); }
    XLSFillList& List() { return FList; }
    const XLSFillList& List() const { return FList; }

    // The two fixed fills: 0 the empty fill, 1 the 12.5 % grey pattern (17).
    void InitFixed();
    void Clear() { FList.Clear(); }
    // Index of the fill equal to f, added when new. Fills are held by XFs; the XF list keeps
    // their reference counts, so this adds none.
    int Intern(const TXLSStyleFill& f);

    int GetPattern(int index) const { return GetFill(index).Pattern; }
    int GetColorIndex(int index) const;
    uint32_t GetColor(int index) const;
    int GetThemeColor(int index) const;
    double GetTintAndShade(int index) const;
    int GetPatternColorIndex(int index) const;
    uint32_t GetPatternColor(int index) const;
    int GetPatternThemeColor(int index) const;
    double GetPatternTintAndShade(int index) const;

    // Setters return the index of the fill that differs in that one attribute. The colour-index
    // setters take a BIFF palette index (kept within 7 bits); 0 resets the fill.
    int SetPattern(int index, int pattern);
    int SetColorIndex(int index, int biffIndex);
    int SetColor(int index, uint32_t rgb);
    int SetThemeColor(int index, int slot);
    int SetTintAndShade(int index, double t);
    int SetPatternColorIndex(int index, int biffIndex);
    int SetPatternColor(int index, uint32_t rgb);
    int SetPatternThemeColor(int index, int slot);
    int SetPatternTintAndShade(int index, double t);

    // The fill as the target version stores it (0x600 BIFF8, 0x500 BIFF5, else unchanged).
    TXLSStyleFill CopyKey(const TXLSStyleFill& f, int version) const;

private:
    template <class Fn>
    int changeInterior(int index, Fn fn);
    template <class Fn>
    int changePatternFore(int index, Fn fn);

    const TXLSColorManager& FColors;
    XLSFillList FList;
};
