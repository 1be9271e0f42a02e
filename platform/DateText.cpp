#include "platform/DateText.h"

#include "platform/Messages.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>

namespace qm {

QDate ParseDateText(const QString& text, const QDate& today) {
    static const QRegularExpression ymd(QStringLiteral("^(\\d{1,4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression md(QStringLiteral("^(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression digits8(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString s = text.trimmed();
    int y = 0, m = 0, d = 0;
    if (const auto a = ymd.match(s); a.hasMatch()) {
        y = a.captured(1).toInt();
        if (a.captured(1).size() <= 2) y += y < 50 ? 2000 : 1900;
        m = a.captured(2).toInt();
        d = a.captured(3).toInt();
    } else if (const auto c = digits8.match(s); c.hasMatch()) {
        y = c.captured(1).toInt();
        m = c.captured(2).toInt();
        d = c.captured(3).toInt();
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

TypedDateEdit::TypedDateEdit(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    lineEdit()->installEventFilter(this); // clicks land on the line edit
}

QValidator::State TypedDateEdit::validate(QString& input, int& pos) const {
    // Free text while typed: what it means is read on leaving.
    static const QRegularExpression typing(QStringLiteral("^[0-9-]{0,10}$"));
    if (!typing.match(input).hasMatch()) return QValidator::Invalid;
    if (input.size() == 10 && QDate::fromString(input, QStringLiteral("yyyy-MM-dd")).isValid())
        return QDateEdit::validate(input, pos);
    return QValidator::Intermediate;
}

bool TypedDateEdit::Commit() {
    const QString text = lineEdit()->text();
    if (text == date().toString(displayFormat())) return true;
    const QDate d = ParseDateText(text);
    if (d.isValid()) {
        setDate(d);
        lineEdit()->setText(d.toString(displayFormat())); // also when the date was the same
        return true;
    }
    if (committing_) return false;
    committing_ = true;
    ShowError(QStringLiteral("日期无效或者格式错误"));
    setFocus();
    committing_ = false;
    return false;
}

void TypedDateEdit::keyPressEvent(QKeyEvent* event) {
    QLineEdit* e = lineEdit();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!Commit()) return;
        QDateEdit::keyPressEvent(event);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int cursor = e->cursorPosition();
        if (!Commit()) return;
        e->setCursorPosition(cursor); // the section stepped is the one at the cursor
        QDateEdit::keyPressEvent(event);
        return;
    }
    case Qt::Key_Backspace:
        // A separator stays: the digits typed next go into the emptied section.
        if (!e->hasSelectedText() && e->cursorPosition() > 0 && e->text().at(e->cursorPosition() - 1) == u'-') return;
        QAbstractSpinBox::keyPressEvent(event);
        return;
    case Qt::Key_Delete: QAbstractSpinBox::keyPressEvent(event); return;
    default: break;
    }
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        // Plain text input: the line edit and the free validator, not the section parser.
        QAbstractSpinBox::keyPressEvent(event);
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void TypedDateEdit::focusOutEvent(QFocusEvent* event) {
    Commit();
    QDateEdit::focusOutEvent(event);
}

bool TypedDateEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText())
        SelectSectionAtCursor();
    return QDateEdit::eventFilter(watched, event);
}

void TypedDateEdit::SelectSectionAtCursor() {
    // The section under the click is selected: digits typed replace it.
    const QString t = lineEdit()->text();
    const int at = lineEdit()->cursorPosition();
    int from = at, to = at;
    while (from > 0 && t.at(from - 1) != u'-') --from;
    while (to < t.size() && t.at(to) != u'-') ++to;
    lineEdit()->setSelection(from, to - from);
}

} // namespace qm
