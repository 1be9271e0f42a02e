/*
 * Turns amounts and dates into capital Chinese words using table lookups and text rewriting. An
 * amount becomes a string of cent digits, and each digit is paired with a unit from kUnits by its
 * position from the right. A fixed sequence of replacements then folds the zeros together.
 * AmountTextToWords checks the commas and parses the text before converting it.
 * AmountWordsWithZero and DollarCentWords rewrite words that are already finished. Dates use fixed
 * month and day tables indexed from 1.
 */
#include "print/Words.h"

#include "print/ShareU.h"

#include <QStringList>
#include <cmath>

namespace {

// Indexed by a digit's value; kUnits has 15 units, so at most 15 digits of cents can be said.
const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
// Units by position counted from the right of the amount in cents.
const QString kUnits = QStringLiteral("分角元拾佰仟万拾佰仟亿拾佰仟万");

// The plain month table writes months 3 to 9 without a leading 零; the zero-style table prefixes
// every single-digit month. Both are indexed by month - 1.
const QStringList& MonthsPlain() {
    static const QStringList t =
        QStringLiteral("零壹,零贰,叁,肆,伍,陆,柒,捌,玖,零壹拾,壹拾壹,壹拾贰").split(QLatin1Char(','));
    return t;
}
const QStringList& MonthsZero() {
    static const QStringList t =
        QStringLiteral("零壹,零贰,零叁,零肆,零伍,零陆,零柒,零捌,零玖,零壹拾,壹拾壹,壹拾贰").split(QLatin1Char(','));
    return t;
}
const QStringList& Days() {
    static const QStringList t =
        QStringLiteral("零壹,零贰,零叁,零肆,零伍,零陆,零柒,零捌,零玖,零壹拾,壹拾壹,壹拾贰,壹拾叁,壹拾肆,壹拾伍,"
                       "壹拾陆,壹拾柒,壹拾捌,壹拾玖,零贰拾,贰拾壹,贰拾贰,贰拾叁,贰拾肆,贰拾伍,贰拾陆,贰拾柒,"
                       "贰拾捌,贰拾玖,零叁拾,叁拾壹")
            .split(QLatin1Char(','));
    return t;
}

void Rep(QString& s, const char* from, const char* to) {
    s = StrReplaceAll(s, QString::fromUtf8(from), QString::fromUtf8(to));
}

} // namespace

// An empty Old returns Text unchanged instead of calling replace.
QString StrReplaceAll(const QString& Text, const QString& Old, const QString& New) {
    if (Old.isEmpty()) return Text;
    QString r = Text;
    r.replace(Old, New); // left to right, replaced text not scanned again
    return r;
}

AmountWords AmountToChineseWords(double Amount) {
    AmountWords res;
    if (!std::isfinite(Amount)) {
        res.Error = QStringLiteral("金额不是有效的数字，无法转换为中文大写");
        return res;
    }
    const bool negative = Amount < 0;
    // std::round rounds halves away from zero. The absolute value is taken here and the sign is
    // added back at the end.
    const double cents = std::round(std::fabs(Amount) * 100.0); // halves away from zero
    // 1e15 cents would need 16 digits, one more than kUnits has units.
    if (cents >= 1e15) {
        res.Error = QStringLiteral("金额超出中文大写的范围（最大为9,999,999,999,999.99），无法转换为大写");
        return res;
    }
    // A negative amount that rounds to zero cents also gives empty Words and no error.
    if (cents == 0) return res; // also a tiny negative amount: no "负整"
    const QString c = QString::number(static_cast<qint64>(cents));
    const int n = static_cast<int>(c.size());
    QString w;
    // Example: 1204.5 becomes cents "120450", with n = 6 and units 仟佰拾元角分. This yields
    // 壹仟贰佰零拾肆元伍角零分, and the steps below turn it into 壹仟贰佰零肆元伍角整.
    for (int i = 0; i < n; ++i) {
        w += kDigits[c[i].unicode() - u'0'];
        w += kUnits[n - 1 - i];
    }
    Rep(w, "零仟", "零");
    Rep(w, "零佰", "零");
    Rep(w, "零拾", "零");
    Rep(w, "零角", "零");
    Rep(w, "零分", "整");
    // Each pass halves every run of zeros without rescanning what it replaced, so two passes fold
    // runs of up to four zeros into one.
    Rep(w, "零零", "零");
    Rep(w, "零零", "零");
    Rep(w, "零亿", "亿");
    Rep(w, "零万", "万");
    Rep(w, "零元", "元");
    if (w == QStringLiteral("整")) return res;
    // This step handles a 万 group that is all zeros. For 100000000 the steps reach 壹亿万元零整, which
    // becomes 壹亿零元零整 here and 壹亿元整 after the last three steps.
    Rep(w, "亿万", "亿零");
    Rep(w, "零整", "整");
    Rep(w, "零零", "零");
    Rep(w, "零元", "元");
    res.Words = negative ? QStringLiteral("负") + w : w;
    return res;
}

// 零 is added after each unit group, then doubled zeros and zeros before 整 or 元 are removed again,
// so "壹拾元整" comes back unchanged.
QString AmountWordsWithZero(const QString& Words) {
    QString w = Words;
    static const char* const groups[][2] = {
        {"拾元", "拾元零"}, {"佰元", "佰元零"}, {"仟元", "仟元零"}, {"万元", "万元零"}, {"亿元", "亿元零"},
        {"拾万", "拾万零"}, {"佰万", "佰万零"}, {"仟万", "仟万零"}, {"拾亿", "拾亿零"}, {"佰亿", "佰亿零"},
        {"仟亿", "仟亿零"}, {"万亿", "万亿零"}, {"零整", "整"},     {"零元", "元"},     {"零零", "零"}};
    for (const auto& g : groups) Rep(w, g[0], g[1]);
    return w;
}

AmountWords AmountTextToWords(const QString& AmountText, bool WithZero) {
    bool number = false;
    // Commas are checked only when the text is a number once they are removed. Text that cannot be
    // read converts as 0, which gives empty Words and no error.
    StripCommas(AmountText).trimmed().toDouble(&number);
    if (number && !AmountCommasAreGrouping(AmountText)) {
        // Dropping a comma typed for the decimal point would say a far larger amount.
        AmountWords refused;
        refused.Error = QStringLiteral("金额中的逗号只能用作千位分隔符，无法转换为中文大写");
        return refused;
    }
    QString t = AmountText;
    t.remove(QLatin1Char(','));
    bool ok = false;
    double v = t.trimmed().toDouble(&ok);
    if (!ok) v = 0;
    AmountWords r = AmountToChineseWords(v);
    if (WithZero && !r.Refused()) r.Words = AmountWordsWithZero(r.Words);
    return r;
}

// Example: 壹元伍角整 becomes 壹元伍拾整 after 角 is replaced, then 壹元伍拾美分.
QString DollarCentWords(const QString& Words) {
    QString w = Words;
    Rep(w, "角", "拾");
    Rep(w, "分", "美分");
    Rep(w, "拾整", "拾美分");
    return w;
}

// Each year character must be a digit and is looked up by itself. Month and day are trimmed and
// range-checked; day 31 is accepted for every month, and fields past the third are ignored.
QString DateToChineseWords(const QString& DateText, bool ZeroStyle, bool WithUnits) {
    if (DateText.isEmpty()) return {};
    const QStringList parts = DateText.split(QLatin1Char('-'));
    if (parts.size() < 3) return {};
    const QString year = parts[0];
    if (year.isEmpty()) return {};
    QString y;
    for (QChar ch : year) {
        if (ch < u'0' || ch > u'9') return {};
        y += kDigits[ch.unicode() - u'0'];
    }
    bool okM = false, okD = false;
    const int month = parts[1].trimmed().toInt(&okM);
    const int day = parts[2].trimmed().toInt(&okD);
    if (!okM || !okD || month < 1 || month > 12 || day < 1 || day > 31) return {};
    const QString m = (ZeroStyle ? MonthsZero() : MonthsPlain())[month - 1];
    const QString d = Days()[day - 1];
    if (WithUnits) return y + QStringLiteral("年") + m + QStringLiteral("月") + d + QStringLiteral("日");
    return y + QLatin1Char('-') + m + QLatin1Char('-') + d;
}

QString DateToChineseDigits(const QString& DateText) {
    if (DateText.isEmpty()) return {};
    const QStringList parts = DateText.split(QLatin1Char('-'));
    // Missing fields become empty, so "2024" gives "2024年月日".
    auto field = [&](int i) { return i < parts.size() ? parts[i] : QString(); };
    return field(0) + QStringLiteral("年") + field(1) + QStringLiteral("月") + field(2) + QStringLiteral("日");
}
