#include "mainwindow/CalcSheet.h"

#include <QRegularExpression>

namespace qm {

CalcSheet::CalcSheet(int dataRows) : amounts_(std::max(1, dataRows)) {}

QString CalcSheet::Cell(int row, int column) const {
    if (row == 0) return column == 0 ? QStringLiteral("序号") : QStringLiteral("金额");
    if (row < 0 || row >= RowCount()) return {};
    return column == 0 ? QString::number(row) : amounts_[row - 1];
}

QString CalcSheet::Amount(int row) const { return row >= 1 && row < RowCount() ? amounts_[row - 1] : QString(); }

void CalcSheet::SetAmount(int row, const QString& text) {
    if (row >= 1 && row < RowCount()) amounts_[row - 1] = text;
}

void CalcSheet::ClearAmounts() {
    for (QString& a : amounts_) a.clear();
}

std::optional<qint64> CalcSheet::ParseCents(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char(','));
    t.remove(QLatin1Char(' '));
    t.remove(QLatin1Char('\t'));
    static const QRegularExpression number(QStringLiteral("^([+-]?)([0-9]+)(?:\\.([0-9]+))?$"));
    const QRegularExpressionMatch m = number.match(t);
    if (!m.hasMatch()) return std::nullopt;
    QString whole = m.captured(2);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0'))) whole.remove(0, 1);
    if (whole.size() > 13) return std::nullopt; // beyond any amount a form can say
    const QString decimals = m.captured(3);
    qint64 cents = whole.toLongLong() * 100;
    cents += decimals.isEmpty() ? 0 : decimals.left(1).toInt() * 10;
    if (decimals.size() > 1) cents += decimals.mid(1, 1).toInt();
    if (decimals.size() > 2 && decimals[2] >= QLatin1Char('5')) cents += 1; // half away from zero
    return m.captured(1) == QLatin1String("-") ? -cents : cents;
}

QString CalcSheet::FormatCents(qint64 cents) {
    const bool negative = cents < 0;
    const quint64 abs = negative ? static_cast<quint64>(-(cents + 1)) + 1 : static_cast<quint64>(cents);
    QString whole = QString::number(abs / 100);
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') +
           QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
}

void CalcSheet::LeaveCell(int row) {
    if (row < 1 || row >= RowCount()) return;
    const std::optional<qint64> cents = ParseCents(amounts_[row - 1]);
    amounts_[row - 1] = cents && *cents != 0 ? FormatCents(*cents) : QString();
}

QString CalcSheet::CurrentValueText(int row) const {
    const std::optional<qint64> cents = ParseCents(Amount(row));
    return cents && *cents != 0 ? FormatCents(*cents) : QString();
}

qint64 CalcSheet::TotalCents() const {
    qint64 total = 0;
    for (const QString& a : amounts_)
        if (const std::optional<qint64> cents = ParseCents(a)) total += *cents;
    return total;
}

int CalcSheet::Enter(int row, bool* askDone) {
    row = std::clamp(row, 1, RowCount() - 1);
    if (row == RowCount() - 1) amounts_.append(QString());
    const int next = row + 1;
    if (askDone) {
        bool empty = true;
        for (int r = next; r >= next - 2 && r >= 0; --r)
            if (!Cell(r, 1).trimmed().isEmpty()) empty = false;
        *askDone = empty;
    }
    return next;
}

void CalcSheet::Insert(int row) {
    if (row < 1 || row >= RowCount()) return;
    amounts_.insert(row - 1, QString());
}

void CalcSheet::Delete(int row) {
    if (RowCount() < 3) {
        amounts_[0].clear();
        return;
    }
    if (row < 1 || row >= RowCount()) return;
    amounts_.remove(row - 1);
}

} // namespace qm
