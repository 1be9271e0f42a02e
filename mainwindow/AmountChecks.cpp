#include "mainwindow/AmountChecks.h"

#include "mainwindow/PageInputs.h"
#include "platform/DateText.h"
#include "platform/Messages.h"
#include "print/ShareU.h"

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
    if (ParseDateText(text).isValid()) return true;
    ShowError(QStringLiteral("日期无效或者格式错误"));
    return false;
}

} // namespace qm
