/*
 * Keeps the calculator's amount texts, one per data row, and does all its arithmetic on whole
 * cents. ParseCents reads a text through ReadAmountText after taking off one sign. LeaveCell,
 * CurrentValueText, TotalCents and BadAmounts build on it, and FormatCents turns cents back into
 * text. Row numbers count the header as row 0, so data row r lives at amounts_[r - 1]; Enter,
 * Insert and Delete grow and shrink that vector.
 */
#include "mainwindow/CalcSheet.h"

#include "print/ShareU.h"

namespace qm {

// At least one data row always exists, even for a count of 0 or less; Delete relies on this when
// it clears amounts_[0] instead of removing it.
CalcSheet::CalcSheet(int dataRows) : amounts_(std::max(1, dataRows)) {}

QString CalcSheet::Cell(int row, int column) const {
    // Row 0 is the header for any column, and every column other than 0 shows the amount.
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

namespace {
// The text without one leading sign (an item may be taken off the sum), and whether it was "-".
QString Unsigned(const QString& text, bool* negative = nullptr) {
    QString t = text.trimmed();
    const bool minus = t.startsWith(QLatin1Char('-'));
    if (minus || t.startsWith(QLatin1Char('+'))) t.remove(0, 1);
    if (negative) *negative = minus;
    return t;
}
} // namespace

std::optional<qint64> CalcSheet::ParseCents(const QString& text) {
    bool negative = false;
    const AmountReading amount = ReadAmountText(Unsigned(text, &negative));
    // A reading that is Ok but carries no text gives none as well, so an empty cell adds nothing
    // to the total.
    if (!amount.Ok || amount.Text.isEmpty()) return std::nullopt;
    QString digits = amount.Text;
    // The reading's text with separators and point removed is taken as the cents count. "1,234.50"
    // gives 123450, and "0.05" gives "005", which becomes 5 once the leading zeros go; "0.00"
    // keeps one "0".
    digits.remove(QLatin1Char(','));
    digits.remove(QLatin1Char('.'));
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
    if (digits.size() > 15) return std::nullopt; // beyond any amount a form can say
    const qint64 cents = digits.toLongLong();
    return negative ? -cents : cents;
}

QString CalcSheet::WhyNoAmount(const QString& text) {
    if (text.trimmed().isEmpty()) return {};
    const QString t = Unsigned(text);
    const AmountReading amount = ReadAmountText(t);
    if (!amount.Ok) return amount.Message;
    // A reading that is Ok but yields no cents here gets the too-many-digits message.
    if (!ParseCents(text)) return QStringLiteral("金额位数太多：%1").arg(t);
    return {};
}

QList<std::pair<int, QString>> CalcSheet::BadAmounts() const {
    QList<std::pair<int, QString>> bad;
    for (int r = 1; r < RowCount(); ++r)
        if (QString why = WhyNoAmount(amounts_[r - 1]); !why.isEmpty()) bad.append({r, std::move(why)});
    return bad;
}

QString CalcSheet::FormatCents(qint64 cents) {
    const bool negative = cents < 0;
    // The magnitude is computed as -(cents + 1) + 1 in unsigned arithmetic, so the most negative
    // qint64 does not overflow on negation.
    const quint64 abs = negative ? static_cast<quint64>(-(cents + 1)) + 1 : static_cast<quint64>(cents);
    QString whole = QString::number(abs / 100);
    // Commas go in from the right every three digits: "1234567" gets one at position 4, then one
    // at 1, giving "1,234,567". The loop stops before position 0.
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
    // -123450 gives "-1,234.50", and 5 gives "0.05".
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') +
           QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
}

void CalcSheet::LeaveCell(int row) {
    if (row < 1 || row >= RowCount()) return;
    const std::optional<qint64> cents = ParseCents(amounts_[row - 1]);
    // A text that is no amount stays, to be mended: the total can't be returned while it does.
    if (!cents) {
        // A cell holding only whitespace is emptied, so it doesn't look filled.
        if (amounts_[row - 1].trimmed().isEmpty()) amounts_[row - 1].clear();
        return;
    }
    // "-1234.5" becomes "-1,234.50", while "0.00" or "-0" empties the cell.
    amounts_[row - 1] = *cents != 0 ? FormatCents(*cents) : QString();
}

QString CalcSheet::CurrentValueText(int row) const {
    const std::optional<qint64> cents = ParseCents(Amount(row));
    return cents && *cents != 0 ? FormatCents(*cents) : QString();
}

qint64 CalcSheet::TotalCents() const {
    qint64 total = 0;
    // Cells that are not amounts are skipped here; BadAmounts is what reports them.
    for (const QString& a : amounts_)
        if (const std::optional<qint64> cents = ParseCents(a)) total += *cents;
    return total;
}

int CalcSheet::Enter(int row, bool* askDone) {
    // Row is clamped to the data rows, so Enter on the header acts on row 1.
    row = std::clamp(row, 1, RowCount() - 1);
    // Enter on the last row appends an empty row, so the returned next row always exists.
    if (row == RowCount() - 1) amounts_.append(QString());
    const int next = row + 1;
    if (askDone) {
        bool empty = true;
        // Looks at rows next, next - 1 and next - 2, stopping at the header. The header's "金额" is
        // not empty, so Enter on row 1 checks rows 2, 1 and 0 and never asks.
        for (int r = next; r >= next - 2 && r >= 0; --r)
            if (!Cell(r, 1).trimmed().isEmpty()) empty = false;
        *askDone = empty;
    }
    return next;
}

void CalcSheet::Insert(int row) {
    if (row < 1 || row >= RowCount()) return;
    // An empty text takes data row Row's place, and the rows from it move down.
    amounts_.insert(row - 1, QString());
}

void CalcSheet::Delete(int row) {
    // Fewer than 3 rows means a single data row, which is emptied rather than removed so the sheet
    // always keeps one.
    if (RowCount() < 3) {
        amounts_[0].clear();
        return;
    }
    if (row < 1 || row >= RowCount()) return;
    amounts_.remove(row - 1);
}

} // namespace qm
