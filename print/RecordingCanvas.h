#pragma once
// A canvas with fixed, simple metrics that records every drawing call, so that layouts can be
// checked to the pixel on any machine. The em height is round(size * dpiY / 72); an ASCII
// character is half an em wide (integer division), any other character one em; a line of text
// is one em high.
#include "print/Canvas.h"

#include <QSet>
#include <QStringList>
#include <vector>

namespace qm {

struct RecordedOp {
    enum Kind { Text, Line, WrapBox } kind = Text;
    int x = 0, y = 0;     // Text: top-left; Line: start; WrapBox: rectangle's corner
    int x2 = 0, y2 = 0;   // Line: end; WrapBox: right/bottom (exclusive)
    QString text;         // Text: the text drawn; WrapBox: the whole text
    CanvasFont font;      // font in force
    bool clipped = false; // Text: drawn with a clip rectangle
    QRect clip;
    // Text: the characters the clip lets show at least in part (all of them without a clip); a text
    // the clip hides whole is kept among Ops() but left out of Texts(), as it is off the paper.
    QString shown;
    int penWidth = 0;      // Line
    unsigned penColor = 0; // Line
};

class RecordingCanvas : public Canvas {
public:
    RecordingCanvas(int dpiX, int dpiY, int offsetX = 0, int offsetY = 0)
        : dpiX_(dpiX), dpiY_(dpiY), offX_(offsetX), offY_(offsetY) {}

    int DpiX() const override { return dpiX_; }
    int DpiY() const override { return dpiY_; }
    int PhysicalOffsetX() const override { return offX_; }
    int PhysicalOffsetY() const override { return offY_; }
    bool FontAvailable(const QString& name) const override { return !missing_.contains(name); }
    // Names that FontAvailable denies (every other name is available).
    void SetMissingFonts(const QStringList& names) { missing_ = QSet<QString>(names.begin(), names.end()); }

    int TextWidth(const QString& text) override;
    int TextHeight(const QString& text) override;
    int DrawTextWordBreak(const QRect& rect, const QString& text, bool calcOnly = false) override;

    const std::vector<RecordedOp>& Ops() const { return ops_; }
    // Only the text outputs that show, in order.
    std::vector<RecordedOp> Texts() const;
    std::vector<RecordedOp> Lines() const;
    void Clear() { ops_.clear(); }

protected:
    void DrawTextAt(int x, int y, const QString& text, const QRect* clip) override;
    void DrawLine(int x1, int y1, int x2, int y2) override;

private:
    int dpiX_, dpiY_, offX_, offY_;
    QSet<QString> missing_;
    std::vector<RecordedOp> ops_;
};

} // namespace qm
