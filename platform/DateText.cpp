/*
 * Reads typed dates and keeps a line-edit date input in step with them. ParseDateText tries dashed
 * year-month-day, then eight digits, then month-day. TypedDateEdit keeps the last good date in
 * date_ apart from its free text, and Commit turns the text into date_ on Enter, on Up or Down,
 * and when the focus leaves; a failed Commit leaves date_ unchanged.
 */
#include "platform/DateText.h"

#include "platform/Messages.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace qm {

QDate ParseDateText(const QString& text, const QDate& today) {
    static const QRegularExpression ymd(QStringLiteral("^(\\d{1,4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression md(QStringLiteral("^(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression digits8(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString s = text.trimmed();
    int y = 0, m = 0, d = 0;
    if (const auto a = ymd.match(s); a.hasMatch()) {
        y = a.captured(1).toInt();
        // A one- or two-digit year is moved into 1950..2049: 26 gives 2026 and 75 gives 1975; a
        // three- or four-digit year stays as typed.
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
    // 2026-02-30, for example, gives an invalid date, which callers treat as no date.
    return QDate(y, m, d); // invalid when the day does not exist
}

namespace {
const QString kFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

TypedDateEdit::TypedDateEdit(QWidget* parent) : QLineEdit(parent), date_(QDate::currentDate()) {
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]{0,10}")), this));
    setText(date_.toString(kFormat));
}

void TypedDateEdit::setDate(const QDate& date) {
    // An invalid date is ignored, so date_ stays a valid date.
    if (!date.isValid()) return;
    date_ = date;
    setText(date.toString(kFormat));
}

bool TypedDateEdit::Commit() {
    if (text() == date_.toString(kFormat)) return true;
    const QDate d = ParseDateText(text());
    if (d.isValid()) {
        setDate(d);
        return true;
    }
    // Stops a nested Commit, such as one from focusOutEvent while the message is up or the focus
    // moves, from showing the message a second time.
    if (committing_) return false;
    committing_ = true;
    ShowError(QStringLiteral("日期无效或者格式错误"));
    setFocus();
    committing_ = false;
    return false;
}

void TypedDateEdit::SelectSectionAt(int position) {
    const QString t = text();
    // Widens to the neighbouring '-' marks: in 2026-12-15 position 6 selects 12.
    int from = std::clamp(position, 0, static_cast<int>(t.size())), to = from;
    while (from > 0 && t.at(from - 1) != u'-') --from;
    while (to < t.size() && t.at(to) != u'-') ++to;
    setSelection(from, to - from);
}

void TypedDateEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!Commit()) return;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The section at the cursor steps: year, month or day.
        const int at = hasSelectedText() ? selectionStart() : cursorPosition();
        if (!Commit()) return;
        const int step = event->key() == Qt::Key_Up ? 1 : -1;
        // Position 0..4 is the year, 5..7 the month and anything later the day; Up at position 6
        // on 2026-01-31 gives 2026-02-28.
        setDate(at <= 4 ? date_.addYears(step) : at <= 7 ? date_.addMonths(step) : date_.addDays(step));
        SelectSectionAt(at);
        return;
    }
    case Qt::Key_Backspace:
        // A separator stays: the digits typed next go into the emptied section.
        if (!hasSelectedText() && cursorPosition() > 0 && text().at(cursorPosition() - 1) == u'-') return;
        break;
    default: break;
    }
    QLineEdit::keyPressEvent(event);
}

void TypedDateEdit::focusOutEvent(QFocusEvent* event) {
    Commit();
    QLineEdit::focusOutEvent(event);
}

void TypedDateEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && !hasSelectedText()) SelectSectionAt(cursorPosition());
}

} // namespace qm
