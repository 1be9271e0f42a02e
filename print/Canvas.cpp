/*
 * Implements the non-virtual parts of Canvas on top of its drawing primitives: pen-moving line and
 * text output, MulDiv-style rounding for the font's pixel height, and word-wrapped text.
 * DrawTextWordBreak splits text at line breaks, lets BreakParagraph wrap each paragraph by
 * measuring ever longer prefixes with TextWidth, then draws the lines top down through DrawTextAt.
 */
#include "print/Canvas.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <climits>

namespace qm {

int MulDivRound(int a, int b, int c) {
    if (c == 0) return -1;
    const long long p = static_cast<long long>(a) * b;
    // Adding or subtracting half the divisor before the truncating division rounds half away from
    // zero: 3*3/2 gives (9+1)/2 = 5, and -3*3/2 gives (-9-1)/2 = -5.
    const long long q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return static_cast<int>(std::clamp<long long>(q, INT_MIN, INT_MAX));
}

int Canvas::FontPixelHeight() const { return MulDivRound(font_.Size, DpiY(), 72); }

void Canvas::LineTo(int x, int y) {
    DrawLine(pen_.x(), pen_.y(), x, y);
    pen_ = QPoint(x, y);
}

void Canvas::TextOut(int x, int y, const QString& text) {
    DrawTextAt(x, y, text, nullptr);
    pen_ = QPoint(x + TextWidth(text), y);
}

void Canvas::TextRect(const QRect& rect, int x, int y, const QString& text) { DrawTextAt(x, y, text, &rect); }

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }
// Characters between which a line may break without a blank: the CJK ranges.
bool IsIdeographic(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFFEF);
}

// Splits one paragraph into lines no wider than width (a line holds at least one character).
QStringList BreakParagraph(Canvas& c, const QString& p, int width) {
    QStringList lines;
    int start = 0;
    const int n = static_cast<int>(p.size());
    while (start < n) {
        int lastBreak = -1; // index where the next line may start
        int end = start;
        while (end < n) {
            if (end > start) {
                const QChar prev = p[end - 1], cur = p[end];
                if (IsBlank(prev) && !IsBlank(cur)) lastBreak = end;
                else if (!IsBlank(cur) && (IsIdeographic(prev) || IsIdeographic(cur))) lastBreak = end;
            }
            // Only a non-blank character can overflow the line, so trailing blanks never force a
            // break.
            if (!IsBlank(p[end]) && c.TextWidth(p.mid(start, end - start + 1)) > width) break;
            ++end;
        }
        if (end >= n) {
            lines << p.mid(start);
            break;
        }
        // Prefer the last break point after start; otherwise cut before the overflowing character;
        // if even the first character is too wide, take it alone so the loop always advances.
        int next = lastBreak > start ? lastBreak : (end > start ? end : start + 1);
        QString line = p.mid(start, next - start);
        while (!line.isEmpty() && IsBlank(line.back())) line.chop(1);
        lines << line;
        start = next;
        while (start < n && IsBlank(p[start])) ++start;
    }
    // An empty paragraph still yields one empty line, so blank lines keep their height.
    if (lines.isEmpty()) lines << QString();
    return lines;
}

} // namespace

int Canvas::DrawTextWordBreak(const QRect& rect, const QString& text, bool calcOnly) {
    static const QRegularExpression kBreaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    for (const QString& para : text.split(kBreaks)) lines += BreakParagraph(*this, para, rect.width());
    // One height, measured on the whole text, serves every line.
    const int lineHeight = TextHeight(text);
    int y = rect.top();
    for (const QString& line : lines) {
        if (calcOnly) break;
        if (y + lineHeight > rect.top() + rect.height()) break; // a partly visible line is left out
        if (!line.isEmpty()) DrawTextAt(rect.left(), y, line, &rect);
        y += lineHeight;
    }
    // Counts every line, drawn or not, so calcOnly still gives the full height.
    return static_cast<int>(lines.size()) * lineHeight;
}

} // namespace qm
