#include "mainwindow/PageInputs.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QVariant>

namespace qm {

bool IsValidAmountText(const QString& text) {
    if (text.isEmpty()) return true;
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

QDate ParseDateText(const QString& text, const QDate& today) {
    static const QRegularExpression ymd(QStringLiteral("^(\\d{1,4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression md(QStringLiteral("^(\\d{1,2})-(\\d{1,2})$"));
    const QString s = text.trimmed();
    int y = 0, m = 0, d = 0;
    if (const auto a = ymd.match(s); a.hasMatch()) {
        y = a.captured(1).toInt();
        if (a.captured(1).size() <= 2) y += y < 50 ? 2000 : 1900;
        m = a.captured(2).toInt();
        d = a.captured(3).toInt();
    } else if (const auto b = md.match(s); b.hasMatch()) {
        y = today.year();
        m = b.captured(1).toInt();
        d = b.captured(2).toInt();
    } else {
        return {};
    }
    if (y < 1) return {};
    return QDate(y, m, d); // invalid when the day does not exist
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
