/*
 * Records each drawing call as a RecordedOp, in call order, instead of painting, using the fixed
 * metrics from the header so that positions come out the same on every machine. Text and lines
 * arrive through the base Canvas's protected drawing hooks. A word-wrapped box is also logged
 * whole as a WrapBox, then handed to Canvas::DrawTextWordBreak, whose result is returned
 * unchanged. Texts() and Lines() filter the log, and Clear() empties it between checks.
 */
#include "print/RecordingCanvas.h"

namespace qm {

// Worked example: at size 12 and dpiY 96 the em is 16, so "AB中" measures 8 + 8 + 16 = 32. With an
// odd em such as 15, each ASCII character gets 7 because of the integer division.
int RecordingCanvas::TextWidth(const QString& text) {
    const int em = FontPixelHeight();
    int w = 0;
    for (QChar c : text) w += c.unicode() < 0x80 ? em / 2 : em;
    return w;
}

int RecordingCanvas::TextHeight(const QString&) { return FontPixelHeight(); }

// With calcOnly set nothing is recorded, so measuring a box leaves the log untouched. x2/y2 hold
// the exclusive right and bottom edges.
int RecordingCanvas::DrawTextWordBreak(const QRect& rect, const QString& text, bool calcOnly) {
    if (!calcOnly) {
        RecordedOp op;
        op.kind = RecordedOp::WrapBox;
        op.x = rect.left();
        op.y = rect.top();
        op.x2 = rect.left() + rect.width();
        op.y2 = rect.top() + rect.height();
        op.text = text;
        op.font = Font();
        ops_.push_back(op);
    }
    return Canvas::DrawTextWordBreak(rect, text, calcOnly);
}

// shown keeps each character whose span [cx, cx+w) overlaps the clip's columns, provided the
// text's row band overlaps the clip's rows. Example: x 0, em 16, clip left 10 and width 10, text
// "AB" at 8 each: A spans 0–8 and is dropped, B spans 8–16 and shows, so shown is "B".
void RecordingCanvas::DrawTextAt(int x, int y, const QString& text, const QRect* clip) {
    RecordedOp op;
    op.kind = RecordedOp::Text;
    op.x = x;
    op.y = y;
    op.text = text;
    op.font = Font();
    op.shown = text;
    if (clip) {
        op.clipped = true;
        op.clip = *clip;
        op.shown.clear();
        const int h = TextHeight(text);
        // A clip of zero width, or one lying wholly above or below the text's row, hides every
        // character.
        const bool rowsShow = clip->width() > 0 && y < clip->top() + clip->height() && y + h > clip->top();
        int cx = x;
        for (QChar ch : text) {
            const int w = TextWidth(QString(ch));
            if (rowsShow && cx < clip->left() + clip->width() && cx + w > clip->left()) op.shown += ch;
            cx += w;
        }
    }
    ops_.push_back(op);
}

void RecordingCanvas::DrawLine(int x1, int y1, int x2, int y2) {
    RecordedOp op;
    op.kind = RecordedOp::Line;
    op.x = x1;
    op.y = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.font = Font();
    op.penWidth = PenWidth();
    op.penColor = PenColor();
    ops_.push_back(op);
}

// A clipped text with nothing shown is left out because it never reaches the paper. Unclipped
// texts stay even when empty.
std::vector<RecordedOp> RecordingCanvas::Texts() const {
    std::vector<RecordedOp> r;
    for (const auto& o : ops_)
        if (o.kind == RecordedOp::Text && !(o.clipped && o.shown.isEmpty())) r.push_back(o);
    return r;
}

std::vector<RecordedOp> RecordingCanvas::Lines() const {
    std::vector<RecordedOp> r;
    for (const auto& o : ops_)
        if (o.kind == RecordedOp::Line) r.push_back(o);
    return r;
}

} // namespace qm
