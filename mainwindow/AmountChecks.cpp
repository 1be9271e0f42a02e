/*
 * Checks the amount and date typed for a form before it prints, showing an error or asking a
 * yes/no question. An amount must read correctly and have no more figure digits than the form has
 * boxes. A zero amount, and a date more than a year from today, need the user's confirmation.
 * Those answers are kept in file-level state until ForgetZeroAmountAnswer or
 * SetFarDateQuestionForTesting clears them.
 */
#include "mainwindow/AmountChecks.h"

#include "mainwindow/PageInputs.h"
#include "platform/DateText.h"
#include "platform/Messages.h"
#include "print/ShareU.h"

#include <QRegularExpression>
#include <QSet>

namespace qm {

// Counts the digits after formatting, with separators and leading zeros dropped. If the formatted
// text is 1,234.50, the digits are 123450, so the count is six.
int AmountFigureDigitCount(const QString& text) {
    if (text.trimmed().isEmpty() || !IsValidAmountText(text)) return 0;
    QString digits = FormatAmountText(text);
    digits.remove(QLatin1Char(','));
    digits.remove(QLatin1Char('.'));
    qsizetype i = 0;
    while (i < digits.size() && digits.at(i) == QLatin1Char('0')) ++i;
    return static_cast<int>(digits.size() - i);
}

bool CheckAmountBeforePrint(const QString& text, int boxes) {
    // An empty amount passes without any message.
    if (text.isEmpty()) return true;
    const AmountReading amount = ReadAmountText(text);
    if (!amount.Ok) {
        ShowError(amount.Message);
        return false;
    }
    if (AmountFigureDigitCount(text) > boxes) {
        ShowError(QStringLiteral("金额位数太多：票据的小写金额栏只有%1格（到亿位、含角分），请修改金额！").arg(boxes));
        return false;
    }
    return true;
}

namespace {
bool g_zeroConfirmed = false;
} // namespace

void ForgetZeroAmountAnswer() { g_zeroConfirmed = false; }

bool CheckAmountAtPrint(const QString& text) {
    if (!CheckAmountBeforePrint(text)) return false;
    const AmountReading amount = ReadAmountText(text);
    // A zero prints a form with no amount in words or figures, which the bank takes as blank.
    if (amount.Text.isEmpty() || amount.Text.contains(QRegularExpression(QStringLiteral("[1-9]")))) return true;
    if (g_zeroConfirmed) return true;
    // Only a yes is remembered; after a no, the next print asks again.
    return g_zeroConfirmed = AskYesNo(
               QStringLiteral("金额为%1，票据上将不打印大写和小写金额。\r\n\r\n确定要打印吗？").arg(amount.Text));
}

bool CheckDateBeforePrint(const QString& text) {
    const QDate date = ParseDateText(text);
    if (!date.isValid()) {
        ShowError(QStringLiteral("日期无效或者格式错误"));
        return false;
    }
    return ConfirmFarDate(date);
}

namespace {
bool g_askFarDates = true;
QSet<QDate>& ConfirmedFarDates() {
    static QSet<QDate> confirmed;
    return confirmed;
}
} // namespace

void SetFarDateQuestionForTesting(bool on) {
    g_askFarDates = on;
    ConfirmedFarDates().clear();
}

bool ConfirmFarDate(const QDate& date, const QDate& today) {
    // A mistyped year (0026, 2062) prints a form no bank takes; a year either way is asked once.
    QSet<QDate>& confirmed = ConfirmedFarDates();
    // Dates from a year before today to a year after, both ends included, pass without asking.
    if (!g_askFarDates || !date.isValid() || (date >= today.addYears(-1) && date <= today.addYears(1))) return true;
    if (confirmed.contains(date)) return true;
    const bool meant = AskYesNo(QStringLiteral("日期%1离今天超过一年，确定要使用这个日期吗？")
                                    .arg(date.toString(QStringLiteral("yyyy-MM-dd"))));
    // Only a confirmed date is remembered; a refused one is asked about again.
    if (meant) confirmed.insert(date);
    return meant;
}

} // namespace qm
