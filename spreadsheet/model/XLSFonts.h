// Fonts of cell formats.
#pragma once

#include "spreadsheet/model/InternedList.h"
#include "spreadsheet/model/XLSColors.h"

#include <cstdint>
#include <memory>
#include <string>

// How text is underlined; each file format writes its own code for it.
enum class XLSUnderline : uint8_t { None, Single, Double, SingleAccounting, DoubleAccounting };

class TXLSStyleFont {
public:
    std::string Name = "Arial"; // UTF-8
    uint16_t Height = 200;      // twips
    uint8_t Bold = 0, Italic = 0, Strikethrough = 0, Outline = 0;
    XLSUnderline Underline = XLSUnderline::None;
    uint8_t Subscript = 0, Superscript = 0;
    uint8_t Family = 0, Charset = 0, Shadow = 0;
    TXLSStyleColor Color{TXLSStyleColor::ctIndexed, 32767}; // automatic

    uint32_t HashCode() const;
    bool Equals(const TXLSStyleFont& o) const;
    bool operator==(const TXLSStyleFont& o) const { return Equals(o); }
    TXLSStyleFont CopyForBIFF8(const TXLSColorManager& cm) const;
    TXLSStyleFont CopyForBIFF5(const TXLSColorManager& cm) const;
};

using XLSFontList = TXLSObjectKeyList<TXLSStyleFont, qm::StyleHash>;

class TXLSStyleFonts {
public:
    explicit TXLSStyleFonts(const TXLSColorManager& cm) : FColors(cm), FList(0) { FList.SetFixedCount(4); }

    const TXLSStyleFont& GetFont(int index) const { return FList.GetObject(index); }
    int Count() const { return FList.Count(); }
    XLSFontList& List() { return FList; }
    const XLSFontList& List() const { return FList; }
    void SetFixedCount(int n) { FList.SetFixedCount(n); }
    void Clear() { FList.Clear(); }
    // Fonts 0..3: copies of the default font, which the key index maps to 0.
    void InitFixed();
    // A file's first font becomes the default font and the four fixed fonts (file readers).
    void SetDefaultFont(const TXLSStyleFont& f);
    // Index of the font equal to f, added when new (references are kept by the XF list).
    int Intern(const TXLSStyleFont& f);

    std::string GetName(int i) const { return GetFont(i).Name; }
    float GetSize(int i) const { return static_cast<float>(GetFont(i).Height / 20.0); }
    bool GetBold(int i) const { return GetFont(i).Bold != 0; }
    bool GetItalic(int i) const { return GetFont(i).Italic != 0; }
    bool GetStrikethrough(int i) const { return GetFont(i).Strikethrough != 0; }
    bool GetOutline(int i) const { return GetFont(i).Outline != 0; }
    bool GetShadow(int i) const { return GetFont(i).Shadow != 0; }
    XLSUnderline GetUnderline(int i) const { return GetFont(i).Underline; }
    bool GetSubscript(int i) const { return GetFont(i).Subscript != 0; }
    bool GetSuperscript(int i) const { return GetFont(i).Superscript != 0; }
    int GetFamily(int i) const { return GetFont(i).Family; }
    int GetCharset(int i) const { return GetFont(i).Charset; }
    uint32_t GetColor(int i) const { return FColors.GetStyleColorRGB(GetFont(i).Color); }
    int GetColorIndex(int i) const;
    int GetThemeColor(int i) const { return FColors.GetThemeIndex(GetFont(i).Color); }
    double GetTintAndShade(int i) const { return GetFont(i).Color.TintAndShade; }

    // Setters: the index of the font that differs in that one attribute.
    int SetName(int i, const std::string& name);
    int SetSize(int i, double points);
    int SetBold(int i, bool v);
    int SetItalic(int i, bool v);
    int SetStrikethrough(int i, bool v);
    int SetOutline(int i, bool v);
    int SetShadow(int i, bool v);
    int SetUnderline(int i, XLSUnderline u);
    int SetSubscript(int i, bool v);
    int SetSuperscript(int i, bool v);
    int SetFamily(int i, int v);
    int SetCharset(int i, int v);
    int SetColor(int i, uint32_t rgb);
    int SetColorIndex(int i, int colorIndex); // 0, -4142, -4105 or 1..56; others ignored
    int SetThemeColor(int i, int slot);
    int SetTintAndShade(int i, double t);

    TXLSStyleFont CopyKey(const TXLSStyleFont& f, int version) const;
    // BIFF font index of a written font: written numbers 1..4 become 0..3, the rest keep their
    // number (BIFF font index 4 is never used).
    static int BIFFFontIndex(int referred) { return referred >= 1 && referred <= 4 ? referred - 1 : referred; }

private:
    template <class Fn>
    int change(int i, Fn fn);

    const TXLSColorManager& FColors;
    XLSFontList FList;
};
