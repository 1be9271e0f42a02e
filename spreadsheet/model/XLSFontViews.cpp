/*
 * Font and border views of a range. Getters ask the workbook's XF list about the range's XF index.
 * Setters hand the range's ApplyXF a lambda that maps each cell's XF index to the index of a
 * changed XF. Border reads go through ReadEdge, which probes the cells on both sides of an edge.
 * Border writes go through ApplyIndex or ApplyAll: they set sides on the range's cells with
 * ApplyArea, clear the facing sides of neighbours with ClearArea, then touch the workbook.
 * TXLSBorders reads only the first cell's four outer sides.
 */
#include "spreadsheet/model/XLSFontViews.h"

#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>
#include <functional>

using namespace qm::xls;

namespace {

// Each call reaches the XF list through range, sheet and workbook; no view caches it.
TXLSStyleXFs& XFsOf(const TXLSRange& r) { return r.GetWorksheet().GetWorkbook().XFs(); }

using XFFn = std::function<int(TXLSStyleXFs&, int)>;

// The underline constants in the order of XLSUnderline.
constexpr int kUnderlineConst[5] = {xlNone, 2, -4119, 4, 5};

} // namespace

// ---- font ----

int TXLSFont::xf() const { return FRange->GetXFIndex(); }

std::string TXLSFont::GetName() const { return XFsOf(*FRange).GetFontName(xf()); }
float TXLSFont::GetSize() const { return XFsOf(*FRange).GetFontSize(xf()); }
int TXLSFont::GetColorIndex() const { return XFsOf(*FRange).GetFontColorIndex(xf()); }
uint32_t TXLSFont::GetColor() const { return XFsOf(*FRange).GetFontColor(xf()); }
int TXLSFont::GetThemeColor() const { return XFsOf(*FRange).GetFontThemeColor(xf()); }
double TXLSFont::GetTintAndShade() const { return XFsOf(*FRange).GetFontTintAndShade(xf()); }
bool TXLSFont::GetBold() const { return XFsOf(*FRange).GetFontBold(xf()); }
bool TXLSFont::GetItalic() const { return XFsOf(*FRange).GetFontItalic(xf()); }
bool TXLSFont::GetStrikethrough() const { return XFsOf(*FRange).GetFontStrikethrough(xf()); }
bool TXLSFont::GetOutline() const { return XFsOf(*FRange).GetFontOutline(xf()); }
bool TXLSFont::GetShadow() const { return XFsOf(*FRange).GetFontShadow(xf()); }
int TXLSFont::GetUnderline() const {
    // The stored XLSUnderline value indexes kUnderlineConst, e.g. stored value 2 yields -4119.
    return kUnderlineConst[static_cast<size_t>(XFsOf(*FRange).GetFontUnderline(xf()))];
}
bool TXLSFont::GetSubscript() const { return XFsOf(*FRange).GetFontSubscript(xf()); }
bool TXLSFont::GetSuperscript() const { return XFsOf(*FRange).GetFontSuperscript(xf()); }
int TXLSFont::GetCharset() const { return XFsOf(*FRange).GetFontCharset(xf()); }
int TXLSFont::GetFamily() const { return XFsOf(*FRange).GetFontFamily(xf()); }

void TXLSFont::SetName(const std::string& v) {
    // The lambda returns the index of the XF that differs only in the font name; ApplyXF runs it
    // for the covered cells.
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontName(i, v); });
}
void TXLSFont::SetSize(float v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontSize(i, v); });
}
void TXLSFont::SetColorIndex(int v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontColorIndex(i, v); });
}
void TXLSFont::SetColor(uint32_t v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontColor(i, v); });
}
void TXLSFont::SetThemeColor(int v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontThemeColor(i, v); });
}
void TXLSFont::SetTintAndShade(double v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontTintAndShade(i, v); });
}
void TXLSFont::SetBold(bool v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontBold(i, v); });
}
void TXLSFont::SetItalic(bool v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontItalic(i, v); });
}
void TXLSFont::SetStrikethrough(bool v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontStrikethrough(i, v); });
}
void TXLSFont::SetOutline(bool v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontOutline(i, v); });
}
void TXLSFont::SetShadow(bool v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontShadow(i, v); });
}
void TXLSFont::SetUnderline(int constant) {
    // Maps the constant back to its table position by linear search, e.g. -4119 gives position 2.
    // An unknown constant finds no match, so no XF walk happens.
    for (int k = 0; k < 5; ++k)
        if (kUnderlineConst[k] == constant) {
            const auto u = static_cast<XLSUnderline>(k);
            FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontUnderline(i, u); });
            return;
        }
}
void TXLSFont::SetSubscript(bool v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontSubscript(i, v); });
}
void TXLSFont::SetSuperscript(bool v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontSuperscript(i, v); });
}
void TXLSFont::SetCharset(int v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontCharset(i, v); });
}
void TXLSFont::SetFamily(int v) {
    FRange->ApplyXF([&](TXLSStyleXFs& x, int i) { return x.SetFontFamily(i, v); });
}

// ---- borders ----

namespace {

// Side bits combine with |, e.g. mLeft | mRight for the middle columns of an inside vertical edge.
enum : int { mLeft = 1, mRight = 2, mTop = 4, mBottom = 8, mDiagDown = 16, mDiagUp = 32 };

// Where an edge is read: the first cell of a pair on the far side of the edge, the second on
// this side; with the sides read at each.
struct EdgeRead {
    int32_t r1, c1;
    int side1;
    // For diagonals the second cell is -1, -1 with side 0, meaning there is no second cell.
    int32_t r2, c2;
    int side2;
    // False for an unknown index, or for an inside edge of a range one column wide or one row
    // high.
    bool valid;
};

// Only the first row or column along the edge is probed. For rows 2..5 and columns 3..6,
// xlEdgeLeft reads the right side of (2,2) first, then the left side of (3 column) at (2,3).
// xlAround is read like xlEdgeTop.
EdgeRead ReadPlan(const XLSArea& a, int index) {
    switch (index) {
    case xlDiagonalDown: return {a.Row1, a.Column1, mDiagDown, -1, -1, 0, true};
    case xlDiagonalUp: return {a.Row1, a.Column1, mDiagUp, -1, -1, 0, true};
    case xlEdgeLeft: return {a.Row1, a.Column1 - 1, mRight, a.Row1, a.Column1, mLeft, true};
    case xlEdgeTop:
    case xlAround: return {a.Row1 - 1, a.Column1, mBottom, a.Row1, a.Column1, mTop, true};
    case xlEdgeBottom: return {a.Row2, a.Column2, mBottom, a.Row2 + 1, a.Column2, mTop, true};
    case xlEdgeRight: return {a.Row2, a.Column2, mRight, a.Row2, a.Column2 + 1, mLeft, true};
    case xlInsideVertical: return {a.Row1, a.Column1, mRight, a.Row1, a.Column1 + 1, mLeft, a.Column2 > a.Column1};
    case xlInsideHorizontal: return {a.Row1, a.Column1, mBottom, a.Row1 + 1, a.Column1, mTop, a.Row2 > a.Row1};
    default: return {0, 0, 0, 0, 0, 0, false};
    }
}

// Selects which attribute ReadEdge returns, so one reader serves all six border getters.
enum class Prop { LineStyle, Weight, Color, ColorIndex, Theme, Tint };

double ReadEdge(const TXLSRange& range, int index, Prop p) {
    const IXLSWorksheet& s = range.GetWorksheet();
    const TXLSStyleXFs& x = XFsOf(range);
    // The value returned when no cell has the edge: no line for style, thin for weight, and 0 for
    // the rest.
    const double none = p == Prop::LineStyle ? xlLineStyleNone : p == Prop::Weight ? xlThin : 0;
    // For style, weight and colour index, xlInside combines both inside directions. Equal values
    // give that value; unequal ones give -1, or 0 for colour index.
    if (index == xlInside && (p == Prop::LineStyle || p == Prop::Weight || p == Prop::ColorIndex)) {
        const double h = ReadEdge(range, xlInsideHorizontal, p), v = ReadEdge(range, xlInsideVertical, p);
        return h == v ? h : (p == Prop::ColorIndex ? 0 : -1);
    }
    // Colour, theme and tint of xlInside are read from the vertical inside edge alone.
    if (index == xlInside) index = xlInsideVertical;
    const EdgeRead e = ReadPlan(range.Area(), index);
    // An inside edge of a single row or column gives -1 for style and weight. Every other case
    // gives the none value.
    if (!e.valid)
        return (index == xlInsideVertical || index == xlInsideHorizontal) && p != Prop::Color && p != Prop::Theme &&
                       p != Prop::Tint && p != Prop::ColorIndex
                   ? -1
                   : none;
    auto value = [&](int xf, int side) -> double {
        switch (p) {
        case Prop::LineStyle: return x.GetBorderLineStyle(xf, side);
        case Prop::Weight: return x.GetBorderWeight(xf, side);
        case Prop::Color: return x.GetBorderColor(xf, side);
        case Prop::ColorIndex: return x.GetBorderColorIndex(xf, side);
        case Prop::Theme: return x.GetBorderThemeColor(xf, side);
        case Prop::Tint: return x.GetBorderTintAndShade(xf, side);
        }
        return 0;
    };
    // A cell counts only if its XF applies borders. For style and weight, the far-side cell counts
    // only when its side differs from the default, while the range's own cell counts as it is. For
    // the colour properties, a side counts only when it has a line.
    auto counts = [&](int xf, int side, bool first) {
        if (!x.GetApplyBorder(xf)) return false;
        if (p == Prop::LineStyle) return !first || x.GetBorderLineStyle(xf, side) != xlLineStyleNone;
        if (p == Prop::Weight) return !first || x.GetBorderWeight(xf, side) != xlThin;
        return x.GetBorderLineStyle(xf, side) != xlLineStyleNone;
    };
    // Neighbours off the grid, e.g. row -1 above a range starting at row 0, are skipped.
    if (InGrid(e.r1, e.c1)) {
        const int xf = s.GetCellXF(e.r1, e.c1);
        if (counts(xf, e.side1, true)) return value(xf, e.side1);
    }
    // side2 is 0 only for diagonals, which have no second cell to try.
    if (e.side2 && InGrid(e.r2, e.c2)) {
        const int xf = s.GetCellXF(e.r2, e.c2);
        if (counts(xf, e.side2, false)) return value(xf, e.side2);
    }
    return none;
}

// Applies a border property over an area: cells of the area get the value on the mask's sides,
// (existing) neighbour cells lose the facing side.
void ApplyArea(TXLSRange& range, XLSArea a, int mask, const std::function<int(TXLSStyleXFs&, int, int)>& set) {
    // The area is clipped to the sheet; an area left empty after clipping changes nothing.
    a.Row1 = std::max(a.Row1, 0);
    a.Column1 = std::max(a.Column1, 0);
    a.Row2 = std::min(a.Row2, MaxRow);
    a.Column2 = std::min(a.Column2, MaxColumn);
    if (a.Row1 > a.Row2 || a.Column1 > a.Column2) return;
    IXLSWorksheet& s = range.GetWorksheet();
    XFWalkState st;
    // The mask is bound into a two-argument walker function, and one walk state serves every cell
    // of the area.
    const XFFn fn = [&](TXLSStyleXFs& x, int xf) { return set(x, xf, mask); };
    for (int32_t r = a.Row1; r <= a.Row2; ++r)
        for (int32_t c = a.Column1; c <= a.Column2; ++c) WalkCell(s, r, c, st, fn, true, false);
}

void ClearArea(TXLSRange& range, XLSArea a, int side) {
    // Unlike ApplyArea, any part off the grid skips the whole area. So clearing the row above a
    // range at row 0 does nothing.
    if (a.Row1 < 0 || a.Column1 < 0 || a.Row2 > MaxRow || a.Column2 > MaxColumn) return;
    IXLSWorksheet& s = range.GetWorksheet();
    XFWalkState st;
    const XFFn fn = [&](TXLSStyleXFs& xs, int xf) {
        // XFs that do not apply borders are returned unchanged.
        return xs.GetApplyBorder(xf) ? xs.SetBorderLineStyle(xf, side, xlLineStyleNone) : xf;
    };
    for (int32_t r = a.Row1; r <= a.Row2; ++r)
        for (int32_t c = a.Column1; c <= a.Column2; ++c)
            if (s.Cells().FindCell(r, c)) WalkCell(s, r, c, st, fn, false, false);
}

using SetFn = std::function<int(TXLSStyleXFs&, int, int)>;

// Each outer edge is set on the range's cells, and the facing side of the neighbour strip is
// cleared. Without that clear, ReadEdge would still return the neighbour's old line, because it
// reads the far-side cell first.
void ApplyIndex(TXLSRange& range, int index, const SetFn& set) {
    const XLSArea a = range.Area();
    switch (index) {
    case xlDiagonalDown: ApplyArea(range, a, mDiagDown, set); break;
    case xlDiagonalUp: ApplyArea(range, a, mDiagUp, set); break;
    case xlEdgeLeft:
        ApplyArea(range, {a.Row1, a.Column1, a.Row2, a.Column1}, mLeft, set);
        ClearArea(range, {a.Row1, a.Column1 - 1, a.Row2, a.Column1 - 1}, mRight);
        break;
    case xlEdgeTop:
        ApplyArea(range, {a.Row1, a.Column1, a.Row1, a.Column2}, mTop, set);
        ClearArea(range, {a.Row1 - 1, a.Column1, a.Row1 - 1, a.Column2}, mBottom);
        break;
    case xlEdgeBottom:
        ApplyArea(range, {a.Row2, a.Column1, a.Row2, a.Column2}, mBottom, set);
        ClearArea(range, {a.Row2 + 1, a.Column1, a.Row2 + 1, a.Column2}, mTop);
        break;
    case xlEdgeRight:
        ApplyArea(range, {a.Row1, a.Column2, a.Row2, a.Column2}, mRight, set);
        ClearArea(range, {a.Row1, a.Column2 + 1, a.Row2, a.Column2 + 1}, mLeft);
        break;
    case xlInsideVertical:
        // A single column has no inside vertical edge, though the workbook is still touched.
        if (a.Column2 == a.Column1) break;
        // The first column gets its right side and the last column its left side. For columns
        // 3..6, columns 4 and 5 get both sides.
        ApplyArea(range, {a.Row1, a.Column1, a.Row2, a.Column1}, mRight, set);
        ApplyArea(range, {a.Row1, a.Column2, a.Row2, a.Column2}, mLeft, set);
        if (a.Column2 - a.Column1 > 1)
            ApplyArea(range, {a.Row1, a.Column1 + 1, a.Row2, a.Column2 - 1}, mLeft | mRight, set);
        break;
    case xlInsideHorizontal:
        if (a.Row2 == a.Row1) break;
        ApplyArea(range, {a.Row1, a.Column1, a.Row1, a.Column2}, mBottom, set);
        ApplyArea(range, {a.Row2, a.Column1, a.Row2, a.Column2}, mTop, set);
        if (a.Row2 - a.Row1 > 1) ApplyArea(range, {a.Row1 + 1, a.Column1, a.Row2 - 1, a.Column2}, mTop | mBottom, set);
        break;
    case xlAround:
        // Each recursive call does its own neighbour clearing and its own Touch.
        for (int i : {xlEdgeRight, xlEdgeTop, xlEdgeBottom, xlEdgeLeft}) ApplyIndex(range, i, set);
        break;
    case xlInside:
        for (int i : {xlInsideHorizontal, xlInsideVertical}) ApplyIndex(range, i, set);
        break;
    default: break;
    }
    range.GetWorksheet().GetWorkbook().Touch();
}

// Sets all four sides of every cell, shared inner edges included, then clears the facing sides of
// the four neighbouring strips.
void ApplyAll(TXLSRange& range, const SetFn& set) {
    const XLSArea a = range.Area();
    ApplyArea(range, a, mLeft | mRight | mTop | mBottom, set);
    ClearArea(range, {a.Row1 - 1, a.Column1, a.Row1 - 1, a.Column2}, mBottom);
    ClearArea(range, {a.Row2 + 1, a.Column1, a.Row2 + 1, a.Column2}, mTop);
    ClearArea(range, {a.Row1, a.Column1 - 1, a.Row2, a.Column1 - 1}, mRight);
    ClearArea(range, {a.Row1, a.Column2 + 1, a.Row2, a.Column2 + 1}, mLeft);
    range.GetWorksheet().GetWorkbook().Touch();
}

// Keeps tints within -1..1, e.g. 1.5 becomes 1.0.
double ClampTint(double t) { return std::clamp(t, -1.0, 1.0); }

} // namespace

// ReadEdge returns a double, so the markers -1 and -4142 survive the cast to int.
int TXLSBorder::GetLineStyle() const { return static_cast<int>(ReadEdge(*FRange, FIndex, Prop::LineStyle)); }
int TXLSBorder::GetWeight() const { return static_cast<int>(ReadEdge(*FRange, FIndex, Prop::Weight)); }
uint32_t TXLSBorder::GetColor() const { return static_cast<uint32_t>(ReadEdge(*FRange, FIndex, Prop::Color)); }
int TXLSBorder::GetColorIndex() const { return static_cast<int>(ReadEdge(*FRange, FIndex, Prop::ColorIndex)); }
int TXLSBorder::GetThemeColor() const { return static_cast<int>(ReadEdge(*FRange, FIndex, Prop::Theme)); }
double TXLSBorder::GetTintAndShade() const { return ReadEdge(*FRange, FIndex, Prop::Tint); }

void TXLSBorder::SetLineStyle(int v) {
    ApplyIndex(*FRange, FIndex, [v](TXLSStyleXFs& x, int xf, int m) { return x.SetBorderLineStyle(xf, m, v); });
}
void TXLSBorder::SetWeight(int v) {
    ApplyIndex(*FRange, FIndex, [v](TXLSStyleXFs& x, int xf, int m) { return x.SetBorderWeight(xf, m, v); });
}
void TXLSBorder::SetColor(uint32_t v) {
    ApplyIndex(*FRange, FIndex, [v](TXLSStyleXFs& x, int xf, int m) { return x.SetBorderColor(xf, m, v); });
}
void TXLSBorder::SetColorIndex(int v) {
    ApplyIndex(*FRange, FIndex, [v](TXLSStyleXFs& x, int xf, int m) { return x.SetBorderColorIndex(xf, m, v); });
}
void TXLSBorder::SetThemeColor(int v) {
    ApplyIndex(*FRange, FIndex, [v](TXLSStyleXFs& x, int xf, int m) { return x.SetBorderThemeColor(xf, m, v); });
}
void TXLSBorder::SetTintAndShade(double t) {
    const double v = ClampTint(t);
    ApplyIndex(*FRange, FIndex, [v](TXLSStyleXFs& x, int xf, int m) { return x.SetBorderTintAndShade(xf, m, v); });
}

namespace {
// The first cell's raw common code of its four outer edges: 0 without borders, -1 when mixed.
int CommonCode(const TXLSRange& r) {
    // Only the range's first XF is read; its four raw side codes are compared with the top code.
    const TXLSStyleXFs& x = XFsOf(r);
    const int xf = r.GetXFIndex();
    if (!x.GetApplyBorder(xf)) return 0;
    const int top = x.GetBorderLineStyleCode(xf, mTop);
    for (int m : {mBottom, mLeft, mRight})
        if (x.GetBorderLineStyleCode(xf, m) != top) return -1;
    return top;
}
} // namespace

int TXLSBorders::GetLineStyle() const {
    const int code = CommonCode(*FRange);
    // A mixed result stays -1; otherwise the shared code is mapped to an object-model line style.
    return code < 0 ? -1 : LineStyleOfCode(code);
}
int TXLSBorders::GetWeight() const {
    const int code = CommonCode(*FRange);
    return code < 0 ? -1 : WeightOfCode(code);
}
int TXLSBorders::GetColorIndex() const {
    const TXLSStyleXFs& x = XFsOf(*FRange);
    const int xf = FRange->GetXFIndex();
    if (!x.GetApplyBorder(xf)) return xlNone;
    const int code = CommonCode(*FRange);
    // Mixed line styles already make the colour index 0, before the colours are compared.
    if (code < 0) return 0;
    const int ci = x.GetBorderColorIndex(xf, mTop);
    for (int m : {mBottom, mLeft, mRight})
        if (x.GetBorderColorIndex(xf, m) != ci) return 0;
    return ci;
}
uint32_t TXLSBorders::GetColor() const {
    const int ci = GetColorIndex();
    // Only palette indexes 1..56 give an RGB; -4142 and 0 give 0.
    return ci >= 1 && ci <= 56 ? FRange->GetWorksheet().GetWorkbook().GetPaletteColor(ci) : 0;
}
// Theme colour and tint come from the top edge view, so they follow ReadEdge, which reads the cell
// above the range first.
int TXLSBorders::GetThemeColor() const { return TXLSBorder(FRange, xlEdgeTop).GetThemeColor(); }
double TXLSBorders::GetTintAndShade() const { return TXLSBorder(FRange, xlEdgeTop).GetTintAndShade(); }

void TXLSBorders::SetLineStyle(int v) {
    // Unlike TXLSBorder, every cell of the range gets all four sides.
    ApplyAll(*FRange, [v](TXLSStyleXFs& x, int xf, int m) { return x.SetBorderLineStyle(xf, m, v); });
}
void TXLSBorders::SetWeight(int v) {
    ApplyAll(*FRange, [v](TXLSStyleXFs& x, int xf, int m) { return x.SetBorderWeight(xf, m, v); });
}
void TXLSBorders::SetColor(uint32_t v) {
    ApplyAll(*FRange, [v](TXLSStyleXFs& x, int xf, int m) { return x.SetBorderColor(xf, m, v); });
}
void TXLSBorders::SetColorIndex(int v) {
    ApplyAll(*FRange, [v](TXLSStyleXFs& x, int xf, int m) { return x.SetBorderColorIndex(xf, m, v); });
}
void TXLSBorders::SetThemeColor(int v) {
    ApplyAll(*FRange, [v](TXLSStyleXFs& x, int xf, int m) { return x.SetBorderThemeColor(xf, m, v); });
}
void TXLSBorders::SetTintAndShade(double t) {
    const double v = ClampTint(t);
    ApplyAll(*FRange, [v](TXLSStyleXFs& x, int xf, int m) { return x.SetBorderTintAndShade(xf, m, v); });
}
