// Font and border views of a range. They hold the range (and so the sheet and workbook) and no
// style data of their own: getters read the first cell's effective format, setters change every
// covered cell through the range's format walker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TXLSRange;
class TXLSBorder;
using IXLSBorder = TXLSBorder;

// Border indexes of the object model.
enum : int {
    xlDiagonalDown = 5,
    xlDiagonalUp = 6,
    xlEdgeLeft = 7,
    xlEdgeTop = 8,
    xlEdgeBottom = 9,
    xlEdgeRight = 10,
    xlInsideVertical = 11,
    xlInsideHorizontal = 12,
    xlAround = 13, // all outside edges
    xlInside = 14, // all inside edges
};

// Line styles and weights of the object model.
enum : int {
    xlContinuous = 1,
    xlDash = -4115,
    xlDot = -4118,
    xlDouble = -4119,
    xlDashDot = 4,
    xlDashDotDot = 5,
    xlSlantDashDot = 13,
    xlLineStyleNone = -4142,
    xlHairline = 1,
    xlThin = 2,
    xlMedium = -4138,
    xlThick = 4,
};

class TXLSFont {
public:
    explicit TXLSFont(std::shared_ptr<TXLSRange> range) : FRange(std::move(range)) {}

    std::string GetName() const;
    float GetSize() const;
    int GetColorIndex() const;
    uint32_t GetColor() const;
    int GetThemeColor() const;
    double GetTintAndShade() const;
    bool GetBold() const;
    bool GetItalic() const;
    bool GetStrikethrough() const;
    bool GetOutline() const;
    bool GetShadow() const;
    // Object-model constant: -4142 none, 2 single, -4119 double, 4 / 5 single / double accounting.
    int GetUnderline() const;
    bool GetSubscript() const;
    bool GetSuperscript() const;
    int GetCharset() const;
    int GetFamily() const;

    void SetName(const std::string& name);
    void SetSize(float points);
    void SetColorIndex(int index);
    void SetColor(uint32_t rgb);
    void SetThemeColor(int slot);
    void SetTintAndShade(double t);
    void SetBold(bool v);
    void SetItalic(bool v);
    void SetStrikethrough(bool v);
    void SetOutline(bool v);
    void SetShadow(bool v);
    // Constants outside the table are ignored.
    void SetUnderline(int constant);
    void SetSubscript(bool v);
    void SetSuperscript(bool v);
    void SetCharset(int v);
    void SetFamily(int v);

private:
    int xf() const;
    std::shared_ptr<TXLSRange> FRange;
};

// One border index (5..14) of a range.
class TXLSBorder {
public:
    TXLSBorder(std::shared_ptr<TXLSRange> range, int index) : FRange(std::move(range)), FIndex(index) {}

    int GetLineStyle() const;
    int GetWeight() const;
    uint32_t GetColor() const;
    int GetColorIndex() const;
    int GetThemeColor() const;
    double GetTintAndShade() const;

    void SetLineStyle(int style);
    void SetWeight(int weight);
    void SetColor(uint32_t rgb);
    void SetColorIndex(int index);
    void SetThemeColor(int slot);
    // Clamped to -1..1.
    void SetTintAndShade(double t);

private:
    std::shared_ptr<TXLSRange> FRange;
    int FIndex;
};

// The four outer edges of every cell of a range.
class TXLSBorders {
public:
    explicit TXLSBorders(std::shared_ptr<TXLSRange> range) : FRange(std::move(range)) {}

    // The first cell's common line style of its four edges; -1 when they differ.
    int GetLineStyle() const;
    int GetWeight() const;
    uint32_t GetColor() const;
    // -4142 without borders, 0 when the edges differ, else the common colour index.
    int GetColorIndex() const;
    int GetThemeColor() const;
    double GetTintAndShade() const;

    void SetLineStyle(int style);
    void SetWeight(int weight);
    void SetColor(uint32_t rgb);
    void SetColorIndex(int index);
    void SetThemeColor(int slot);
    void SetTintAndShade(double t);

    std::shared_ptr<IXLSBorder> GetItem(int index) const { return std::make_shared<TXLSBorder>(FRange, index); }

private:
    std::shared_ptr<TXLSRange> FRange;
};
