/*
 * Draws a diagonal line across the widget, falling or rising, with optional filled arrowheads and
 * a centred caption, and reacts to the mouse only near that line. Both ends are recomputed from
 * the current size and margin_, which SetArrowLength sets to half the arrow length. Every setter
 * returns early on an unchanged value and otherwise schedules a repaint. HitTest is shared by the
 * three mouse handlers: an event off the line is ignored, so it reaches the widget below.
 */
#include "mainwindow/VtLine.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

TVtLine::TVtLine(QWidget* parent) : QWidget(parent), lineColor_(palette().color(QPalette::WindowText)) {}

// Computed from the current size, so the line follows every resize (layouts, anchors).
QPoint TVtLine::StartPoint() const {
    // A falling line runs from top-left to bottom-right; a rising one runs from bottom-left to
    // top-right. Both are inset by margin_ on each side.
    return lineSlope_ == lsDown ? QPoint(margin_, margin_) : QPoint(margin_, height() - margin_);
}

QPoint TVtLine::EndPoint() const {
    return lineSlope_ == lsDown ? QPoint(width() - margin_, height() - margin_) : QPoint(width() - margin_, margin_);
}

void TVtLine::SetArrowLength(int value) {
    if (value == arrowLength_) return;
    arrowLength_ = value;
    margin_ = value / 2;
    const int least = 2 * margin_;
    // The widget grows to twice the margin each way, so the inset ends cannot cross. For example,
    // an arrow length of 10 gives margin 5 and a least size of 10 by 10.
    if (width() < least || height() < least) resize(std::max(width(), least), std::max(height(), least));
    update();
}

void TVtLine::SetLineColor(const QColor& value) {
    if (value == lineColor_) return;
    lineColor_ = value;
    update();
}

void TVtLine::SetLineSlope(TVtLineSlope value) {
    if (value == lineSlope_) return;
    lineSlope_ = value;
    update();
}

void TVtLine::SetLineStyle(Qt::PenStyle value) {
    if (value == lineStyle_) return;
    lineStyle_ = value;
    update();
}

void TVtLine::SetLineWidth(int value) {
    if (value == lineWidth_) return;
    // With arrows the width stays odd, so that the line runs through the middle of the heads' tips.
    if (showArrows_ != saNone && value % 2 == 0) value = value > lineWidth_ ? value + 1 : value - 1;
    if (value == lineWidth_) return;
    lineWidth_ = value;
    update();
}

void TVtLine::SetShowArrows(TVtShowArrows value) {
    if (value == showArrows_) return;
    showArrows_ = value;
    update();
}

void TVtLine::SetCaption(const QString& value) {
    if (value == caption_) return;
    caption_ = value;
    update();
}

void TVtLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPoint start = StartPoint();
    const QPoint end = EndPoint();
    const double pi = std::numbers::pi;
    // In screen coordinates y grows downward, so a falling line has a positive angle and a rising
    // one a negative angle.
    const double theta =
        start.x() == end.x() ? pi / 2 : std::atan(double(end.y() - start.y()) / double(end.x() - start.x()));
    // A vertical rising line points up, not down as its angle says.
    const int sign = (lineSlope_ == lsUp && theta == pi / 2) ? -1 : 1;
    // This returns a vector of the given length along the angle, rounded to whole pixels and
    // flipped by sign.
    const auto offset = [sign](double angle, int length) {
        return QPoint(sign * int(std::lround(std::cos(angle) * length)),
                      sign * int(std::lround(std::sin(angle) * length)));
    };

    QPoint from = start;
    QPoint to = end;
    const bool arrows = showArrows_ != saNone;
    if (arrows) {
        // The line is pulled back by half an arrow at each end that has a head, so its end lies
        // inside the head rather than at the tip.
        const QPoint d = offset(theta, arrowLength_ / 2);
        if (showArrows_ == saStart || showArrows_ == saBoth) from += d;
        if (showArrows_ == saEnd || showArrows_ == saBoth) to -= d;
    }

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(lineColor_, lineWidth_, lineStyle_));
    p.drawLine(from, to);

    if (arrows) {
        // The head's two sides lie 22.5 degrees either side of the line, each arrowLength long.
        // The start head opens toward the end, and the end head opens back toward the start.
        const QPoint a = offset(theta - pi / 8, arrowLength_);
        const QPoint b = offset(theta + pi / 8, arrowLength_);
        p.setBrush(lineColor_);
        // The heads are outlined with a 1-pixel pen, so their size does not grow with the line
        // width.
        p.setPen(QPen(lineColor_, 1));
        if (showArrows_ == saStart || showArrows_ == saBoth) p.drawPolygon(QPolygon({start, start + b, start + a}));
        if (showArrows_ == saEnd || showArrows_ == saBoth) p.drawPolygon(QPolygon({end, end - b, end - a}));
    }

    if (!caption_.isEmpty()) {
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
    }
}

bool TVtLine::HitTest(const QPoint& point) const {
    // For example, width 1 gives a tolerance of 4, and width 11 gives 5.
    const int t = std::max(lineWidth_ / 2, 4);
    const int grow = t - margin_;
    // This is a quick reject: points outside the widget rectangle, adjusted on each side by t
    // minus margin_, cannot be on the line.
    if (!rect().adjusted(-grow, -grow, grow, grow).contains(point)) return false;
    const QPoint s = StartPoint();
    const QPoint e = EndPoint();
    // The ends share an x only when the width is exactly twice the margin.
    if (s.x() == e.x()) return std::abs(point.x() - s.x()) <= t;
    // Between the line's two parallels shifted across it by t each way.
    const double k = double(e.y() - s.y()) / double(e.x() - s.x());
    const QPoint shift = lineSlope_ == lsDown ? QPoint(t, -t) : QPoint(-t, -t);
    const auto heightAt = [&](const QPoint& d) {
        return int(std::lround(s.y() + d.y() + k * (point.x() - s.x() - d.x())));
    };
    // These are the heights of the two shifted lines at the point's x. The point hits when its y
    // lies between them.
    const int a = heightAt(shift), b = heightAt(-shift);
    return point.y() >= std::min(a, b) && point.y() <= std::max(a, b);
}

void TVtLine::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps the following release with this widget, which is where clicked is
    // emitted.
    if (!HitTest(event->position().toPoint())) return event->ignore();
    event->accept();
}

void TVtLine::mouseReleaseEvent(QMouseEvent* event) {
    if (!HitTest(event->position().toPoint())) return event->ignore();
    event->accept();
    // Only a left-button release on the line emits clicked. Where the press happened is not
    // checked.
    if (event->button() == Qt::LeftButton) emit clicked();
}

void TVtLine::mouseMoveEvent(QMouseEvent* event) {
    if (!HitTest(event->position().toPoint())) return event->ignore();
    event->accept();
}
