#pragma once
// The drawing surface of the print engine and the page builders: what they use of a Windows
// device canvas, in device pixels. Text is anchored at its top-left corner, and text output
// moves the pen position to the end of the text, as the form layouts rely on.
#include <QPoint>
#include <QRect>
#include <QString>

namespace qm {

enum CanvasFontStyle : int { fsNone = 0, fsBold = 1, fsItalic = 2, fsUnderline = 4 };

struct CanvasFont {
    QString Name = QStringLiteral("宋体");
    int Size = 9; // points; the pixel height is the integer em height round(Size * dpiY / 72)
    int Style = fsNone;
    unsigned Color = 0; // 0xRRGGBB; black unless a builder asks otherwise (the preview's blue)
    bool operator==(const CanvasFont&) const = default;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // Device resolution and, for a printer, the offset of the printable area from the paper's
    // corner (device pixels; 0 elsewhere).
    virtual int DpiX() const = 0;
    virtual int DpiY() const = 0;
    virtual int PhysicalOffsetX() const { return 0; }
    virtual int PhysicalOffsetY() const { return 0; }

    // Whether a face of this name can be drawn (after substitution of the Windows names).
    virtual bool FontAvailable(const QString& name) const = 0;

    const CanvasFont& Font() const { return font_; }
    void SetFont(const CanvasFont& f) { font_ = f; }
    void SetFontName(const QString& name) { font_.Name = name; }
    void SetFontSize(int points) { font_.Size = points; }
    void SetFontStyle(int style) { font_.Style = style; }
    unsigned FontColor() const { return font_.Color; }
    void SetFontColor(unsigned rgb) { font_.Color = rgb & 0xFFFFFFu; }
    // The font's em height in device pixels (Windows rounding: MulDiv).
    int FontPixelHeight() const;

    int PenWidth() const { return penWidth_; }
    void SetPenWidth(int w) { penWidth_ = w; }
    unsigned PenColor() const { return penColor_; } // 0xRRGGBB
    void SetPenColor(unsigned rgb) { penColor_ = rgb; }

    QPoint PenPos() const { return pen_; }
    void MoveTo(int x, int y) { pen_ = QPoint(x, y); }
    // A line from the pen position to (x, y) in the pen's width and colour; the pen moves there.
    void LineTo(int x, int y);

    // Text measured in the current font.
    virtual int TextWidth(const QString& text) = 0;
    virtual int TextHeight(const QString& text) = 0;

    // Text with its top-left corner at (x, y); the pen moves to (x + TextWidth(text), y).
    void TextOut(int x, int y, const QString& text);
    // One line of text at (x, y), clipped to rect.
    void TextRect(const QRect& rect, int x, int y, const QString& text);
    // Text broken into lines at word boundaries (between CJK characters, after blanks, inside a
    // word that is wider than the rectangle, at line breaks), line under line from the rectangle's
    // top-left corner; lines that do not fit whole into the rectangle are not drawn. Returns the
    // height of all the lines. With calcOnly nothing is drawn.
    virtual int DrawTextWordBreak(const QRect& rect, const QString& text, bool calcOnly = false);

protected:
    // Draws one line of text with its top-left at (x, y), clipped to *clip when given.
    virtual void DrawTextAt(int x, int y, const QString& text, const QRect* clip) = 0;
    virtual void DrawLine(int x1, int y1, int x2, int y2) = 0;

private:
    CanvasFont font_;
    QPoint pen_;
    int penWidth_ = 1;
    unsigned penColor_ = 0;
};

// Windows' MulDiv: a * b / c rounded half away from zero (clamped to int).
int MulDivRound(int a, int b, int c);

} // namespace qm
