#pragma once
// The canvas on a QPainter: printers (QPrinter, also PDF output), preview widgets and images.
// The font's pixel size is the Windows integer em height, round(size * dpiY / 72), and text is
// anchored at its top-left corner through the ascent of the font's em box (its typographic
// ascender), the character cell of the Chinese faces the templates were made with. On a QPrinter whose origin is the
// printable area, the physical offsets are that area's distance from the paper's corner.
#include "print/Canvas.h"

#include <QFont>
#include <QHash>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QFontMetrics;

namespace qm {

class QtCanvas : public Canvas {
public:
    // Construct after painter.begin(): the resolution and the printer offsets come from its device.
    // dpiX/dpiY 0: the device's logical resolution (others, e.g. for a zoomed preview).
    explicit QtCanvas(QPainter& painter, int dpiX = 0, int dpiY = 0);
    ~QtCanvas() override;

    int DpiX() const override { return dpiX_; }
    int DpiY() const override { return dpiY_; }
    int PhysicalOffsetX() const override { return offX_; }
    int PhysicalOffsetY() const override { return offY_; }
    bool FontAvailable(const QString& name) const override;

    int TextWidth(const QString& text) override;
    int TextHeight(const QString& text) override;

    // The Qt font for the current canvas font.
    QFont CurrentQFont();
    // The em-box ascent and descent of a font in its pixel size; 0/0 when the font has no such data.
    static void CellMetrics(const QFont& font, int& ascent, int& descent);

protected:
    void DrawTextAt(int x, int y, const QString& text, const QRect* clip) override;
    void DrawLine(int x1, int y1, int x2, int y2) override;

private:
    // A face the canvas drew with: its Qt font, metrics and character cell.
    struct Face {
        CanvasFont font; // its name, size and style count (the colour doesn't)
        QFont qfont;
        std::unique_ptr<QFontMetrics> metrics;
        int cellAscent = 0, cellDescent = 0;
    };
    const Face& Current();
    const QFontMetrics& Metrics() { return *Current().metrics; }

    QPainter& painter_;
    int dpiX_ = 96, dpiY_ = 96, offX_ = 0, offY_ = 0;
    // A form switches between a handful of faces for every field: each is made once per canvas.
    std::vector<std::unique_ptr<Face>> faces_;
    const Face* current_ = nullptr;
    // Asking the font system is what a form's drawing spends most of its time on: the answers are
    // kept for the canvas's life (one print job).
    mutable QHash<QString, bool> available_;
    QHash<QString, std::pair<int, int>> cells_;
};

} // namespace qm
