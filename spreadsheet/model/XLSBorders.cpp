/*
 * Keeps cell-format borders as interned values. Each getter reads one edge of the border at an
 * index. Each setter builds a changed copy and returns the index of an equal stored border, adding
 * it when new. Object-model line styles and weights are converted to and from one line code per
 * edge through tables and switches. Both diagonals share one line and show only while their own
 * flag is set, so `change` keeps those flags and the shared line consistent.
 */
#include "spreadsheet/model/XLSBorders.h"

#include "spreadsheet/model/XLSFills.h"

namespace {
// Object-model line style values; lsNone is also what LineStyleOfCode returns for codes outside
// 0..13.
constexpr int lsNone = -4142, lsContinuous = 1, lsDash = -4115, lsDot = -4118, lsDouble = -4119, lsDashDot = 4,
              lsDashDotDot = 5, lsSlantDashDot = 13;
constexpr int wHairline = 1, wThin = 2, wMedium = -4138, wThick = 4;

// Both diagonal edges map to the single Diagonal line; callers check the edge's flag to tell which
// diagonal is shown.
const TXLSStyleBorderLine& lineOf(const TXLSStyleBorder& b, XLSBorderEdge e) {
    switch (e) {
    case beLeft: return b.Left;
    case beRight: return b.Right;
    case beTop: return b.Top;
    case beBottom: return b.Bottom;
    default: return b.Diagonal;
    }
}
// Reuses the const lookup for a border the caller already holds as non-const.
TXLSStyleBorderLine& lineOf(TXLSStyleBorder& b, XLSBorderEdge e) {
    return const_cast<TXLSStyleBorderLine&>(lineOf(static_cast<const TXLSStyleBorder&>(b), e));
}
bool isDiagonal(XLSBorderEdge e) { return e == beDiagonalDown || e == beDiagonalUp; }
// Only meaningful for diagonal edges: any other edge selects DiagonalDown.
uint8_t& flagOf(TXLSStyleBorder& b, XLSBorderEdge e) { return e == beDiagonalUp ? b.DiagonalUp : b.DiagonalDown; }
uint8_t& otherFlagOf(TXLSStyleBorder& b, XLSBorderEdge e) { return e == beDiagonalUp ? b.DiagonalDown : b.DiagonalUp; }
bool flagSet(const TXLSStyleBorder& b, XLSBorderEdge e) {
    return e == beDiagonalUp ? b.DiagonalUp != 0 : b.DiagonalDown != 0;
}

// A drawn line with the default colour is drawn in the automatic colour; an empty line keeps no colour.
void colorFollowsCode(TXLSStyleBorderLine& l) {
    if (l.Code > 0 && l.Color.IsDefault()) l.Color = TXLSStyleColor(TXLSStyleColor::ctIndexed, 64);
    else if (l.Code == 0 && !l.Color.IsDefault()) l.Color = TXLSStyleColor();
}
// After a colour change: a coloured empty line is drawn thin; a line with the default colour is not drawn.
void matchColor(TXLSStyleBorderLine& l) {
    if (!l.Color.IsDefault() && l.Code == 0) l.Code = 1;
    else if (l.Color.IsDefault()) l.Code = 0;
}
} // namespace

uint32_t TXLSStyleBorderLine::HashCode() const {
    uint32_t h = 33u + Code;
    // An undrawn line hashes by its code alone, matching Equals, which ignores the colour when
    // Code is 0; equal borders must hash equal for interning to find them.
    if (Code == 0) return h + (h >> 5);
    h = Color.HashCode() + h * 33u;
    return h + (h >> 5);
}

uint32_t TXLSStyleBorder::HashCode() const {
    uint32_t h = Bottom.HashCode() + 33u;
    h = Left.HashCode() + h * 33u;
    h = Right.HashCode() + h * 33u;
    h = Top.HashCode() + h * 33u;
    h = Diagonal.HashCode() + h * 33u;
    h = h * 33u + DiagonalUp;
    h = h * 33u + DiagonalDown;
    return h + (h >> 5);
}

TXLSStyleBorder TXLSStyleBorder::CopyForBIFF8(const TXLSColorManager& cm) const {
    TXLSStyleBorder c = *this;
    // Every line's colour, the diagonal included, is converted to indexed form for version 0x600.
    for (TXLSStyleBorderLine* l : {&c.Bottom, &c.Right, &c.Left, &c.Top, &c.Diagonal})
        cm.ConvertToIndexed(l->Color, 0x600);
    // A diagonal that is undrawn or has neither flag set is reset, so borders differing only in a
    // hidden diagonal compare and hash equal.
    if (c.Diagonal.Code == 0 || (!c.DiagonalUp && !c.DiagonalDown)) {
        c.DiagonalUp = c.DiagonalDown = 0;
        c.Diagonal = TXLSStyleBorderLine(); // an invisible diagonal is not stored
    }
    return c;
}

TXLSStyleBorder TXLSStyleBorder::CopyForBIFF5(const TXLSColorManager& cm) const {
    TXLSStyleBorder c = *this;
    for (TXLSStyleBorderLine* l : {&c.Bottom, &c.Right, &c.Left, &c.Top}) {
        cm.ConvertToIndexed(l->Color, 0x500);
        // Codes above 7 become 3: for example, medium dash 8 is stored as plain dash 3. The
        // diagonal is then removed entirely.
        if (l->Code > 7) l->Code = 3;
    }
    c.DiagonalUp = c.DiagonalDown = 0;
    c.Diagonal = TXLSStyleBorderLine();
    return c;
}

int LineStyleOfCode(int code) {
    // Indexed by line code: code 8 gives lsDash here and wMedium from WeightOfCode.
    static constexpr int t[14] = {lsNone,       lsContinuous, lsContinuous, lsDash,        lsDot,
                                  lsContinuous, lsDouble,     lsContinuous, lsDash,        lsDashDot,
                                  lsDashDot,    lsDashDotDot, lsDashDotDot, lsSlantDashDot};
    return code >= 0 && code <= 13 ? t[code] : lsNone;
}

int WeightOfCode(int code) {
    static constexpr int t[14] = {wThin,     wThin,   wMedium, wThin,   wThin, wThick,  wThick,
                                  wHairline, wMedium, wThin,   wMedium, wThin, wMedium, wMedium};
    return code >= 0 && code <= 13 ? t[code] : wThin;
}

// Picks the code with style s that keeps weight w where that style has it: lsDash with wMedium
// gives 8, with any other weight 3. lsDot and lsDouble ignore the weight, and unknown styles give
// 0.
int CodeForLineStyle(int s, int w) {
    switch (s) {
    case lsNone: return 0;
    case lsDouble: return 6;
    case lsDot: return 4;
    case lsDash: return w == wMedium ? 8 : 3;
    case lsContinuous: return w == wMedium ? 2 : w == wHairline ? 7 : w == wThick ? 5 : 1;
    case lsDashDot: return w == wMedium ? 10 : 9;
    case lsDashDotDot: return w == wMedium ? 12 : 11;
    case lsSlantDashDot: return 13;
    default: return 0;
    }
}

// Keeps style s where it exists at weight w: wThin with lsDot gives 4. wHairline always gives 7
// and wThick with anything but lsDouble gives 5, dropping the style; unknown weights give 0, no
// line.
int CodeForWeight(int w, int s) {
    switch (w) {
    case wMedium: return s == lsDash ? 8 : s == lsDashDot ? 10 : s == lsDashDotDot ? 12 : s == lsSlantDashDot ? 13 : 2;
    case wHairline: return 7;
    case wThin: return s == lsDot ? 4 : s == lsDash ? 3 : s == lsDashDot ? 9 : s == lsDashDotDot ? 11 : 1;
    case wThick: return s == lsDouble ? 6 : 5;
    default: return 0;
    }
}

// -4105 maps to 64 and 1..56 shift up by 7 (1 becomes 8); anything else, -4142 included, becomes
// 0.
uint32_t ColorIndexToBIFF(int ci) {
    if (ci == -4105) return 64;
    if (ci >= 1 && ci <= 56) return static_cast<uint32_t>(ci + 7);
    return 0;
}

int TXLSStyleBorders::Intern(const TXLSStyleBorder& b) { return FList.Intern(b); }

// ---- getters ----

int TXLSStyleBorders::GetColorIndex(int index, XLSBorderEdge e) const {
    const TXLSStyleBorder& b = GetBorder(index);
    // A diagonal whose flag is clear reads as no line, whatever the shared Diagonal line holds.
    if (isDiagonal(e) && !flagSet(b, e)) return e == beDiagonalUp ? -4142 : 0;
    const uint32_t n = FColors.GetNearestIndex(lineOf(b, e).Color);
    // Inverse of ColorIndexToBIFF applied to the nearest palette index: 0 gives -4142, 64 gives
    // -4105 and 8 gives 1; indexes below 8 pass through unchanged.
    if (n == 0) return -4142;
    if (n == 64) return -4105;
    if (n < 8) return static_cast<int>(n);
    return static_cast<int>(n) - 7;
}
uint32_t TXLSStyleBorders::GetColor(int index, XLSBorderEdge e) const {
    const TXLSStyleBorder& b = GetBorder(index);
    if (isDiagonal(e) && !flagSet(b, e)) return 0;
    return FColors.GetStyleColorRGB(lineOf(b, e).Color);
}
int TXLSStyleBorders::GetThemeColor(int index, XLSBorderEdge e) const {
    const TXLSStyleBorder& b = GetBorder(index);
    if (isDiagonal(e) && !flagSet(b, e)) return 0;
    return FColors.GetThemeIndex(lineOf(b, e).Color);
}
double TXLSStyleBorders::GetTintAndShade(int index, XLSBorderEdge e) const {
    const TXLSStyleBorder& b = GetBorder(index);
    if (isDiagonal(e) && !flagSet(b, e)) return 0;
    return lineOf(b, e).Color.TintAndShade;
}
int TXLSStyleBorders::GetLineStyleCode(int index, XLSBorderEdge e) const {
    const TXLSStyleBorder& b = GetBorder(index);
    if (isDiagonal(e) && !flagSet(b, e)) return 0;
    return lineOf(b, e).Code;
}
int TXLSStyleBorders::GetLineStyle(int index, XLSBorderEdge e) const {
    const TXLSStyleBorder& b = GetBorder(index);
    if (isDiagonal(e) && !flagSet(b, e)) return lsNone;
    return LineStyleOfCode(lineOf(b, e).Code);
}
int TXLSStyleBorders::GetWeight(int index, XLSBorderEdge e) const {
    const TXLSStyleBorder& b = GetBorder(index);
    if (isDiagonal(e) && !flagSet(b, e)) return wThin;
    return WeightOfCode(lineOf(b, e).Code);
}

// ---- setters ----

template <class Fn>
int TXLSStyleBorders::change(int index, XLSBorderEdge e, Change kind, Fn fn) {
    // Works on a copy, so the stored border is untouched until the result is interned.
    TXLSStyleBorder b = GetBorder(index);
    TXLSStyleBorderLine& l = lineOf(b, e);
    if (!isDiagonal(e)) {
        fn(l);
    } else if (kind == Change::ColorCleared) {
        flagOf(b, e) = 0;
        if (!otherFlagOf(b, e)) b.Diagonal = TXLSStyleBorderLine();
    } else {
        fn(l);
        // A drawn line turns this diagonal on; an undrawn one hides both, since they share the
        // line.
        if (l.Code > 0) flagOf(b, e) = 1;
        else b.DiagonalUp = b.DiagonalDown = 0;
    }
    // An unchanged border returns the same index; otherwise the border equal to the result is
    // found or added.
    return b == GetBorder(index) ? index : Intern(b);
}

int TXLSStyleBorders::SetColorIndex(int index, XLSBorderEdge e, int ci) {
    if (GetColorIndex(index, e) == ci) return index;
    const uint32_t biff = ColorIndexToBIFF(ci);
    // Colour index 0 on a diagonal hides that diagonal rather than recolouring the line it shares
    // with the other one.
    const Change kind = biff == 0 && isDiagonal(e) ? Change::ColorCleared : Change::Color;
    return change(index, e, kind, [&](TXLSStyleBorderLine& l) {
        l.Color = TXLSStyleColor(TXLSStyleColor::ctIndexed, biff);
        matchColor(l);
    });
}
int TXLSStyleBorders::SetColor(int index, XLSBorderEdge e, uint32_t rgb) {
    return setColor(index, e, TXLSStyleColor(TXLSStyleColor::ctRGB, rgb & 0xFFFFFF));
}
int TXLSStyleBorders::SetThemeColor(int index, XLSBorderEdge e, int slot) {
    return setColor(index, e, TXLSStyleColor(TXLSStyleColor::ctTheme, static_cast<uint32_t>(slot)));
}
int TXLSStyleBorders::setColor(int index, XLSBorderEdge e, const TXLSStyleColor& c) {
    // Returns early only when the edge is visible, already has c and is drawn; an undrawn line
    // that has c still gets drawn through matchColor.
    if ((!isDiagonal(e) || flagSet(GetBorder(index), e)) && lineOf(GetBorder(index), e).Color == c &&
        lineOf(GetBorder(index), e).Code > 0)
        return index;
    return change(index, e, Change::Color, [&](TXLSStyleBorderLine& l) {
        l.Color = c;
        matchColor(l);
    });
}
int TXLSStyleBorders::SetTintAndShade(int index, XLSBorderEdge e, double t) {
    if (GetTintAndShade(index, e) == t) return index;
    return change(index, e, Change::Color, [&](TXLSStyleBorderLine& l) {
        // Keeps the colour type and value and changes only the tint.
        l.Color.SetColor(l.Color.ColorType, l.Color.Value, t);
        matchColor(l);
    });
}
int TXLSStyleBorders::SetLineStyle(int index, XLSBorderEdge e, int s) {
    if (GetLineStyle(index, e) == s) return index;
    // Removing one diagonal clears just its flag; the other diagonal keeps the shared line.
    if (isDiagonal(e) && s == lsNone) {
        return change(index, e, Change::ColorCleared, [](TXLSStyleBorderLine&) {});
    }
    return change(index, e, Change::Other, [&](TXLSStyleBorderLine& l) {
        // Keeps the current weight; colorFollowsCode gives a newly drawn line the automatic
        // colour.
        l.Code = static_cast<uint8_t>(CodeForLineStyle(s, WeightOfCode(l.Code)));
        colorFollowsCode(l);
    });
}
int TXLSStyleBorders::SetWeight(int index, XLSBorderEdge e, int w) {
    // The drawn check matters: an undrawn line reports wThin, so without it SetWeight with wThin
    // on an empty edge would return early and draw nothing.
    if (GetLineStyleCode(index, e) > 0 && GetWeight(index, e) == w) return index;
    return change(index, e, Change::Other, [&](TXLSStyleBorderLine& l) {
        l.Code = static_cast<uint8_t>(CodeForWeight(w, LineStyleOfCode(l.Code)));
        colorFollowsCode(l);
    });
}

TXLSStyleBorder TXLSStyleBorders::CopyKey(const TXLSStyleBorder& b, int version) const {
    // Other versions use the border as stored.
    if (version == 0x600) return b.CopyForBIFF8(FColors);
    if (version == 0x500) return b.CopyForBIFF5(FColors);
    return b;
}
