// Borders of cell formats: five lines (the two diagonals share one line) and two diagonal flags.
#pragma once

#include "spreadsheet/model/InternedList.h"
#include "spreadsheet/model/XLSColors.h"

#include <cstdint>

class TXLSStyleBorderLine {
public:
    uint8_t Code = 0; // BIFF8 line style code 0..13
    TXLSStyleColor Color;

    uint32_t HashCode() const;
    bool Equals(const TXLSStyleBorderLine& o) const { return Code == o.Code && (Code == 0 || Color == o.Color); }
    bool operator==(const TXLSStyleBorderLine& o) const { return Equals(o); }
};

class TXLSStyleBorder {
public:
    TXLSStyleBorderLine Bottom, Right, Left, Top, Diagonal;
    uint8_t DiagonalUp = 0;   // bottom left to top right
    uint8_t DiagonalDown = 0; // top left to bottom right

    uint32_t HashCode() const;
    bool Equals(const TXLSStyleBorder& o) const {
        return Bottom == o.Bottom && Right == o.Right && Left == o.Left && Top == o.Top && Diagonal == o.Diagonal &&
               DiagonalUp == o.DiagonalUp && DiagonalDown == o.DiagonalDown;
    }
    bool operator==(const TXLSStyleBorder& o) const { return Equals(o); }
    TXLSStyleBorder CopyForBIFF8(const TXLSColorManager& cm) const;
    TXLSStyleBorder CopyForBIFF5(const TXLSColorManager& cm) const;
};

// Edges as the XF-level border operations name them (mask bits 1, 2, 4, 8, 16, 32).
enum XLSBorderEdge { beLeft = 0, beRight, beTop, beBottom, beDiagonalDown, beDiagonalUp };

// Line style and weight of a line code, and the code for a new style or weight.
int LineStyleOfCode(int code);
int WeightOfCode(int code);
int CodeForLineStyle(int lineStyle, int weight);
int CodeForWeight(int weight, int lineStyle);
// Object-model colour index -> BIFF index: 0 / -4142 -> 0, -4105 -> 64, 1..56 -> + 7, else 0.
uint32_t ColorIndexToBIFF(int colorIndex);

using XLSBorderList = TXLSObjectKeyList<TXLSStyleBorder, qm::StyleHash>;

class TXLSStyleBorders {
public:
    explicit TXLSStyleBorders(const TXLSColorManager& cm) : FColors(cm), FList(0) {}

    const TXLSStyleBorder& GetBorder(int index) const { return FList.GetObject(index); }
    int Count() const { return FList.Count(); }
    XLSBorderList& List() { return FList; }
    const XLSBorderList& List() const { return FList; }
    void Clear() { FList.Clear(); }
    // Index of the border equal to b, added when new (references are kept by the XF list).
    int Intern(const TXLSStyleBorder& b);

    // Per-edge getters.
    int GetColorIndex(int index, XLSBorderEdge e) const;
    uint32_t GetColor(int index, XLSBorderEdge e) const;
    int GetThemeColor(int index, XLSBorderEdge e) const;
    double GetTintAndShade(int index, XLSBorderEdge e) const;
    int GetLineStyleCode(int index, XLSBorderEdge e) const;
    int GetLineStyle(int index, XLSBorderEdge e) const;
    int GetWeight(int index, XLSBorderEdge e) const;

    // Per-edge setters: the index of the border that differs in that one attribute.
    int SetColorIndex(int index, XLSBorderEdge e, int colorIndex);
    int SetColor(int index, XLSBorderEdge e, uint32_t rgb);
    int SetThemeColor(int index, XLSBorderEdge e, int slot);
    int SetTintAndShade(int index, XLSBorderEdge e, double t);
    int SetLineStyle(int index, XLSBorderEdge e, int lineStyle);
    int SetWeight(int index, XLSBorderEdge e, int weight);

    TXLSStyleBorder CopyKey(const TXLSStyleBorder& b, int version) const;

private:
    enum class Change { Color, Other, ColorCleared };
    template <class Fn>
    int change(int index, XLSBorderEdge e, Change kind, Fn fn);
    // An RGB or theme colour on one edge: unchanged when the edge already shows it.
    int setColor(int index, XLSBorderEdge e, const TXLSStyleColor& c);

    const TXLSColorManager& FColors;
    XLSBorderList FList;
};
