#include "mainwindow/AmountChecks.h"

#include "mainwindow/PageInputs.h"
#include "platform/DateText.h"
#include "platform/Messages.h"
#include "print/ShareU.h"

#include <QSet>

namespace qm {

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
    if (text.isEmpty()) return true;
    if (!AmountCommasAreGrouping(text)) {
        ShowError(
            QStringLiteral("金额无效！逗号只能用作千位分隔符（如1,234.56），小数点请用“.”：%1").arg(text.trimmed()));
        return false;
    }
    if (!IsValidAmountText(text)) {
        ShowError(QStringLiteral("金额无效！"));
        return false;
    }
    if (AmountHasExtraDecimals(text)) {
        ShowError(
            QStringLiteral("金额只能有两位小数（到分）：%1，请修改金额（不会自动四舍五入）。").arg(text.trimmed()));
        return false;
    }
    if (AmountFigureDigitCount(text) > boxes) {
        ShowError(QStringLiteral("金额位数太多：票据的小写金额栏只有%1格（到亿位、含角分），请修改金额！").arg(boxes));
        return false;
    }
    return true;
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
    if (!g_askFarDates || !date.isValid() || (date >= today.addYears(-1) && date <= today.addYears(1))) return true;
    if (confirmed.contains(date)) return true;
    const bool meant = AskYesNo(QStringLiteral("日期%1离今天超过一年，确定要使用这个日期吗？")
                                    .arg(date.toString(QStringLiteral("yyyy-MM-dd"))));
    if (meant) confirmed.insert(date);
    return meant;
}

} // namespace qm
