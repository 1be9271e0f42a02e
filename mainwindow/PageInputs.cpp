#include "mainwindow/PageInputs.h"

#include "print/ShareU.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QVariant>

namespace qm {

bool IsValidAmountText(const QString& text) {
    if (text.isEmpty()) return true;
    if (!AmountCommasAreGrouping(text)) return false;
    QString s = text;
    s.remove(QLatin1Char(','));
    s = s.trimmed();
    // Digits with an optional decimal point: no sign (a negative amount prints nothing while its
    // record would keep it) and no exponent ("1e5" is no amount a clerk types).
    static const QRegularExpression number(QStringLiteral("^([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    return number.match(s).hasMatch();
}

bool IsItemNumberText(const QString& text, int count) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= count;
}

int Tag(const QObject* object) { return object ? object->property("Tag").toInt() : 0; }

void SetTag(QObject* object, int tag) {
    if (object) object->setProperty("Tag", tag);
}

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setMouseTracking(true); }

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void ClickLabel::mouseMoveEvent(QMouseEvent* event) {
    QLabel::mouseMoveEvent(event);
    emit mouseMoved();
}

void ClickLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    emit mouseEntered();
}

void ClickLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    emit mouseLeft();
}

} // namespace qm
