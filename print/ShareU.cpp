/*
 * Collects helpers used by the printing code: module-wide globals, folder and file wrappers over
 * the platform layer, comma- and delimiter-separated fields, amount checking and formatting,
 * dates, trailing serial numbers and pinyin initials of Chinese text. Amount text passes through
 * ReadAmountText, which checks characters, dots, comma grouping and decimals before
 * FormatAmountText. FormatAmountText rounds on the decimal digits themselves and falls back to a
 * double only for other numeric forms. Pinyin lookups build a set of possible initials for each
 * character from a polyphone table, the GB2312 code ranges and HanInitial, and key matching tests
 * each key letter against its character's set.
 */
#include "print/ShareU.h"

#include "platform/CommaText.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "print/CounterpartIndex.h"
#include "print/HanInitials.h"

#include <QAbstractButton>
#include <QDate>
#include <QFile>
#include <QIODevice>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

QStringList KhdwList;
QStringList UsageList;
QStringList MoreInfoList;
int JedxType = 0;
int MinFontSize = 0;
// EnDateStyle 1 selects month and day without leading zeros in the date routines below; any other
// value gives zero-padded ones.
int EnDateStyle = 0;
bool DateDxType = false;
bool IsDirectPrint = false;

QString AppDir() { return qm::ProgramDir(); }

// ---- folders and files -----------------------------------------------------------------------

bool EnsureDir(const QString& path) { return qm::EnsureDir(path); }

// Appends "/" rather than a backslash unless the path is empty or already ends with one, so a file
// name can be joined directly; an empty path stays empty.
QString AddTrailingBackslash(const QString& path) {
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) return path;
    return path + QLatin1Char('/');
}

// Both folders come back ending in "/", ready for a file name to be appended.
QString GetTempDir() { return AddTrailingBackslash(qm::SystemTempDir()); }

QString GetDesktopDir() { return AddTrailingBackslash(qm::DesktopDir()); }

// Success is judged only by whether the platform call returned a file path; that path is passed
// back through written when it is given.
bool CreateDesktopShortcut(const QString& target, const QString& linkPath, const QString& description,
                           QString* written) {
    const QString file = qm::CreateDesktopLauncher(target, linkPath, description);
    if (written) *written = file;
    return !file.isEmpty();
}

// Copies a whole resource or file into an open, writable stream. Returns false for a missing,
// unreadable or empty source, or when fewer bytes were written than were read.
bool SaveResourceToStream(const QString& resourceName, QIODevice* stream) {
    if (!stream || !stream->isWritable()) return false;
    QFile res(resourceName);
    if (!res.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = res.readAll();
    if (bytes.isEmpty()) return false;
    return stream->write(bytes) == bytes.size();
}

bool IsUserAdmin() { return qm::IsUserAdmin(); }

// ---- text routines ---------------------------------------------------------------------------

QString GetCommaItem(const QString& text, int index) {
    // An index out of range, including a negative one, gives an empty string rather than an error.
    const QStringList items = qm::CommaTextSplit(text);
    return index >= 0 && index < items.size() ? items.at(index) : QString();
}

// Counts items by their commas alone, without regard to quoting. Text made only of characters at
// or below 0x20 counts as 0 items, but any other text counts commas plus one.
int CommaItemCount(const QString& text) {
    bool blank = true;
    for (QChar c : text)
        if (c.unicode() > 0x20) {
            blank = false;
            break;
        }
    if (blank) return 0;
    return static_cast<int>(text.count(QLatin1Char(','))) + 1;
}

// Empty parts are kept, so in "a,,b" index 1 is empty and index 2 is "b".
QString GetDelimitedField(const QString& text, int index, QChar delimiter) {
    if (text.isEmpty() || index < 0) return {};
    const QStringList pieces = text.split(delimiter, Qt::KeepEmptyParts);
    return index < pieces.size() ? pieces.at(index) : QString();
}

// Doubles each quote character inside the text and wraps the whole in quotes: with '"', a"b
// becomes "a""b".
QString QuoteField(const QString& text, QChar quoteChar) {
    QString out(quoteChar);
    for (QChar c : text) {
        if (c == quoteChar) out += quoteChar;
        out += c;
    }
    out += quoteChar;
    return out;
}

QString StripCommas(const QString& text) {
    QString s = text;
    s.remove(QLatin1Char(','));
    return s;
}

// True when the commas can only be thousands separators in the integer part, and always true for
// text without commas. One leading sign is ignored. "1,234.56" and "-12,345" pass; "1,23" fails
// the pattern, and "1.234,5" fails because a comma follows the dot.
bool AmountCommasAreGrouping(const QString& text) {
    if (!text.contains(QLatin1Char(','))) return true;
    QString s = text.trimmed();
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) s.remove(0, 1);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0 && s.indexOf(QLatin1Char(','), dot) >= 0) return false;
    static const QRegularExpression grouped(QStringLiteral("^[0-9]{1,3}(,[0-9]{3})+$"));
    return grouped.match(dot < 0 ? s : s.left(dot)).hasMatch();
}

// Only a non-zero digit from the third decimal on counts, after commas are removed: "1.2300" has
// no extra decimals, "1.001" has.
bool AmountHasExtraDecimals(const QString& text) {
    const QString s = StripCommas(text).trimmed();
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    const QString decimals = s.mid(dot + 1);
    for (qsizetype i = 2; i < decimals.size(); ++i)
        if (decimals.at(i) >= QLatin1Char('1') && decimals.at(i) <= QLatin1Char('9')) return true;
    return false;
}

// Empty text comes back empty, because ReadAmountText accepts it with an empty Text.
QString FormatAmountKeepingExtraDecimals(const QString& text) {
    // Any text that is no amount stays: formatting would drop a misplaced comma and multiply the
    // amount, round extra decimals, or make 0.00 of "¥1234.56".
    const AmountReading amount = ReadAmountText(text);
    return amount.Ok ? amount.Text : text;
}

namespace {

// Removes leading and trailing characters that qm::IsBlankOrControl accepts; those inside the text
// stay.
QString TrimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && qm::IsBlankOrControl(s.at(b))) ++b;
    while (e > b && qm::IsBlankOrControl(s.at(e - 1))) --e;
    return s.mid(b, e - b);
}

// Rounds a plain decimal (digits, optional "." and digits, no sign) to two decimals, half away from
// zero, on the digits themselves so that "1.005" gives "1.01" as a person expects.
QString RoundDecimalText(const QString& intPart, const QString& fracPart) {
    // digits holds the integer part followed by exactly two decimals, padded with zeros, so "12"
    // and "5" give "1250". Rounding adds one at the last place and carries: for "9.995", "999"
    // becomes "1000", which reads 10.00.
    QString digits = (intPart.isEmpty() ? QStringLiteral("0") : intPart) + (fracPart + QStringLiteral("00")).left(2);
    const bool up = fracPart.size() > 2 && fracPart.at(2) >= QLatin1Char('5');
    if (up) {
        qsizetype i = digits.size() - 1;
        while (i >= 0 && digits.at(i) == QLatin1Char('9')) digits[i--] = QLatin1Char('0');
        if (i >= 0) digits[i] = QChar(digits.at(i).unicode() + 1);
        else digits.prepend(QLatin1Char('1'));
    }
    while (digits.size() > 3 && digits.at(0) == QLatin1Char('0')) digits.remove(0, 1);
    return digits; // at least three digits: integer part and two decimals
}

} // namespace

// Commas and outer blanks are removed and one sign is taken off before the body is read. The minus
// sign appears only on a non-zero result, so "-0.001" gives "0.00".
QString FormatAmountText(const QString& text) {
    const QString s = TrimBlanks(StripCommas(text));
    bool negative = false;
    QString body = s;
    if (body.startsWith(QLatin1Char('-')) || body.startsWith(QLatin1Char('+'))) {
        negative = body.at(0) == QLatin1Char('-');
        body.remove(0, 1);
    }
    QString digits; // integer digits followed by two decimals
    static const QRegularExpression plain(QStringLiteral("^([0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch m = plain.match(body);
    if (m.hasMatch() && (!m.captured(1).isEmpty() || !m.captured(2).isEmpty())) {
        digits = RoundDecimalText(m.captured(1), m.captured(2));
    } else {
        // Exponent forms and the like: through a double, rounded at 15 significant digits.
        bool ok = false;
        const double v = QLocale::c().toDouble(body, &ok);
        // A body that still starts with a sign (a second sign was given), contains a space or does
        // not parse to a finite number becomes 0.00, and its sign is dropped.
        if (!ok || !std::isfinite(v) || body.contains(QLatin1Char(' ')) || body.startsWith(QLatin1Char('-')) ||
            body.startsWith(QLatin1Char('+'))) {
            negative = false;
            digits = QStringLiteral("000");
        } else {
            // The number of decimals keeps about 15 significant digits in all, never fewer than
            // two. For example, 1.5e3 has four integer digits and gets 11 decimals, then goes
            // through the same digit rounding.
            const QString f = QString::number(v, 'f', std::max(2, 15 - (v < 1 ? 1 : int(std::log10(v)) + 1)));
            const qsizetype dot = f.indexOf(QLatin1Char('.'));
            digits = dot < 0 ? RoundDecimalText(f, QString()) : RoundDecimalText(f.left(dot), f.mid(dot + 1));
        }
    }
    // A comma goes before each group of three integer digits counted from the right: "1234567"
    // becomes "1,234,567".
    const QString intDigits = digits.left(digits.size() - 2);
    QString grouped;
    for (qsizetype i = 0; i < intDigits.size(); ++i) {
        if (i > 0 && (intDigits.size() - i) % 3 == 0) grouped += QLatin1Char(',');
        grouped += intDigits.at(i);
    }
    const bool zero = digits.count(QLatin1Char('0')) == digits.size();
    return (negative && !zero ? QStringLiteral("-") : QString()) + grouped + QLatin1Char('.') + digits.right(2);
}

namespace {

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Why Character (at Index of the trimmed text S) is no part of an amount.
QString WhyNotAmountCharacter(const QString& s, qsizetype index) {
    const QChar c = s.at(index);
    const char16_t u = c.unicode();
    // A character beyond the BMP is named whole, never by half of its pair.
    const bool pair = c.isHighSurrogate() && index + 1 < s.size() && s.at(index + 1).isLowSurrogate();
    const QString quoted = QStringLiteral("“%1”").arg(pair ? s.mid(index, 2) : QString(c));
    // The checks run from specific cases to general ones, so full-width digits, commas and dots
    // get their own advice, and any character not matched falls to the last message.
    if (u >= 0xFF10 && u <= 0xFF19) return QStringLiteral("%1是全角数字，请用半角数字0-9").arg(quoted);
    if (u == 0xFF0C || u == 0x3001 || u == 0xFE50)
        return QStringLiteral("%1是全角逗号，千位分隔符请用半角“,”，小数点请用“.”").arg(quoted);
    if (u == 0xFF0E || u == 0x3002 || u == 0xFF61) return QStringLiteral("%1不是小数点，小数点请用半角“.”").arg(quoted);
    if (c.isSpace() || c.category() == QChar::Other_Control) return QStringLiteral("金额中间不能有空格");
    if (u == '+' || u == '-' || u == 0xFF0B || u == 0xFF0D || u == 0x2212)
        return QStringLiteral("金额不能带正负号%1").arg(quoted);
    // An e or E counts as an exponent only right after a digit or a dot: "1e5" is reported as
    // scientific notation, while a leading "e" gets the generic message.
    if ((u == 'e' || u == 'E') && index > 0 && (IsAsciiDigit(s.at(index - 1)) || s.at(index - 1) == QLatin1Char('.')))
        return QStringLiteral("金额不能用科学计数法（%1）").arg(quoted);
    if (c.category() == QChar::Symbol_Currency || u == u'元' || u == u'圆' || u == u'角' || u == u'分' || u == u'整')
        return QStringLiteral("金额只填数字，不能带货币符号或单位%1").arg(quoted);
    return QStringLiteral("%1不是数字，金额只能由数字和小数点组成").arg(quoted);
}

AmountReading RefusedAmount(const QString& why, const QString& text) {
    return {false, QString(), QStringLiteral("金额无效！%1：%2").arg(why, text.trimmed())};
}

} // namespace

// The order of the checks decides which message appears: the first bad character ends the scan
// before dots, comma grouping, the digit count and decimals are looked at. Empty text is accepted
// with an empty Text, while text made only of blanks is refused.
AmountReading ReadAmountText(const QString& text) {
    if (text.isEmpty()) return {true, QString(), QString()};
    const QString s = text.trimmed();
    if (s.isEmpty()) return {false, QString(), QStringLiteral("金额无效！金额只有空格，没有数字")};
    qsizetype dots = 0, digits = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (IsAsciiDigit(c)) ++digits;
        else if (c == QLatin1Char('.')) ++dots;
        else if (c != QLatin1Char(',')) return RefusedAmount(WhyNotAmountCharacter(s, i), text);
    }
    if (dots > 1) return RefusedAmount(QStringLiteral("金额只能有一个小数点"), text);
    if (!AmountCommasAreGrouping(s))
        return RefusedAmount(QStringLiteral("逗号只能用作千位分隔符（如1,234.56），小数点请用“.”"), text);
    if (digits == 0) return RefusedAmount(QStringLiteral("没有数字"), text);
    // Extra decimals refuse the amount instead of rounding it, so "1.005" is rejected here even
    // though FormatAmountText alone would give 1.01.
    if (AmountHasExtraDecimals(s))
        return {false, QString(),
                QStringLiteral("金额只能有两位小数（到分）：%1，请修改金额（不会自动四舍五入）。").arg(s)};
    return {true, FormatAmountText(s), QString()};
}

// Keyed on EnDateStyle like FormatShortDate, which uses its own Qt patterns for the same two
// styles.
QString GetDateFormatSetting() { return EnDateStyle == 1 ? QStringLiteral("yyyy-m-d") : QStringLiteral("yyyy-mm-dd"); }

// An invalid date gives empty text; otherwise style 1 drops the leading zeros of month and day.
QString FormatShortDate(const QDate& date) {
    if (!date.isValid()) return {};
    return EnDateStyle == 1 ? date.toString(QStringLiteral("yyyy-M-d")) : date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Adds step to the run of ASCII digits at the end and pads back to the run's width: "DH0099" plus
// 1 gives "DH0100", and "A99" plus 1 gives "A100". Text without trailing digits comes back
// unchanged with ok still true. A run too long for qint64, or a sum that overflows, returns the
// text unchanged with ok false.
QString IncTrailingNumber(const QString& text, int step, bool* ok) {
    if (ok) *ok = true;
    qsizetype start = text.size();
    while (start > 0 && text.at(start - 1) >= QLatin1Char('0') && text.at(start - 1) <= QLatin1Char('9')) --start;
    const qsizetype runLength = text.size() - start;
    if (runLength == 0) return text;
    bool fits = false;
    const qint64 value = QStringView(text).mid(start).toLongLong(&fits, 10);
    qint64 next = 0;
    if (!fits || __builtin_add_overflow(value, static_cast<qint64>(step), &next)) {
        if (ok) *ok = false;
        return text;
    }
    QString s = QString::number(next);
    while (s.size() < runLength) s.prepend(QLatin1Char('0'));
    return text.left(start) + s;
}

namespace {

struct LetterRange {
    quint16 first, last;
    char letter;
};

// First-level GB2312 characters by their GBK code, in pinyin order.
constexpr std::array<LetterRange, 23> kPinyinRanges{{
    {0xB0A1, 0xB0C4, 'A'}, {0xB0C5, 0xB2C0, 'B'}, {0xB2C1, 0xB4ED, 'C'}, {0xB4EE, 0xB6E9, 'D'}, {0xB6EA, 0xB7A1, 'E'},
    {0xB7A2, 0xB8C0, 'F'}, {0xB8C1, 0xB9FD, 'G'}, {0xB9FE, 0xBBF6, 'H'}, {0xBBF7, 0xBFA5, 'J'}, {0xBFA6, 0xC0AB, 'K'},
    {0xC0AC, 0xC2E7, 'L'}, {0xC2E8, 0xC4C2, 'M'}, {0xC4C3, 0xC5B5, 'N'}, {0xC5B6, 0xC5BD, 'O'}, {0xC5BE, 0xC6D9, 'P'},
    {0xC6DA, 0xC8BA, 'Q'}, {0xC8BB, 0xC8F5, 'R'}, {0xC8F6, 0xCBF9, 'S'}, {0xCBFA, 0xCDD9, 'T'}, {0xCDDA, 0xCEF3, 'W'},
    {0xCEF4, 0xD1B8, 'X'}, {0xD1B9, 0xD4D0, 'Y'}, {0xD4D1, 0xD7F9, 'Z'},
}};

struct Polyphone {
    char16_t ch;
    const char* letters; // the reading usual in unit and place names first
};

// Characters with several readings whose code or common reading is another than the one in names:
// 银行 is yínháng, 长沙 Chángshā, 重庆 Chóngqìng, 西藏 Xīzàng, 厦门 Xiàmén, 犍为 Qiánwéi.
constexpr Polyphone kPolyphones[] = {
    {u'行', "HX"},  {u'长', "CZ"}, {u'重', "CZ"}, {u'乐', "LY"}, {u'朝', "CZ"}, {u'藏', "ZC"}, {u'厦', "XS"},
    {u'单', "DSC"}, {u'会', "HK"}, {u'曾', "ZC"}, {u'解', "JX"}, {u'查', "CZ"}, {u'仇', "CQ"}, {u'区', "QO"},
    {u'番', "FP"},  {u'调', "DT"}, {u'传', "CZ"}, {u'盛', "SC"}, {u'秘', "MB"}, {u'尉', "WY"}, {u'宿', "SX"},
    {u'贾', "JG"},  {u'奇', "QJ"}, {u'系', "XJ"}, {u'强', "QJ"}, {u'给', "GJ"}, {u'率', "LS"}, {u'蔚', "WY"},
    {u'晟', "SC"},  {u'犍', "QJ"}, {u'靓', "LJ"},
};

// Returns the letter of the range that a character's two-byte GBK code falls in, or QChar(0) when
// the character has no such code or lies outside every range.
QChar RangeLetter(char32_t cp) {
    const QByteArray g = qm::ToGbk(QString::fromUcs4(&cp, 1));
    // Only two-byte codes can be first-level characters; single-byte (the euro sign) and
    // four-byte codes fall with the other non-letters. A GBK code whose second byte is below A1 is
    // no GB2312 character, though its number may fall inside a range (翀 is C141).
    if (g.size() != 2 || quint8(g[1]) < 0xA1) return QChar(0);
    const quint16 code = static_cast<quint16>((quint8(g[0]) << 8) | quint8(g[1]));
    for (const LetterRange& r : kPinyinRanges)
        if (code >= r.first && code <= r.last) return QLatin1Char(r.letter);
    return QChar(0);
}

} // namespace

// Gives one entry for each character above U+00FF; ASCII and Latin-1 characters are skipped, so
// entries do not line up with positions in text. Each entry lists the initials the character may
// be read with: any polyphone letters first, then the range letter and HanInitial's letter when
// not already present. A character with none gets a single QChar(0), which no letter of a key
// matches.
QStringList PinyinInitialReadings(const QString& text) {
    QStringList out;
    for (char32_t cp : QStringView(text).toUcs4()) {
        if (cp <= 0xFF) continue;
        QString letters;
        for (const Polyphone& p : kPolyphones)
            if (p.ch == cp) letters = QLatin1String(p.letters);
        // The first-level code's letter stays first, as names were searched by it; the common
        // reading of every Han character (second level, GBK, beyond) comes from the table.
        for (const QChar letter : {RangeLetter(cp), QChar(QLatin1Char(qm::HanInitial(cp)))})
            if (!letter.isNull() && !letters.contains(letter)) letters += letter;
        out.append(letters.isEmpty() ? QString(QChar(0)) : letters);
    }
    return out;
}

// Takes the first reading of each kept character, so a polyphone's preferred letter wins: 行 gives
// H.
QString PinyinInitials(const QString& text) {
    QString out;
    for (const QString& letters : PinyinInitialReadings(text)) out += letters.front();
    return out;
}

// Slides the upper-cased key over the readings and returns the first start at which every key
// letter is among the readings of its character. The index counts only characters above U+00FF.
// Returns -1 when there is no match; an empty key matches at 0.
qsizetype PinyinInitialsMatchAt(const QString& text, const QString& key) {
    const QStringList readings = PinyinInitialReadings(text);
    const QString upper = key.toUpper();
    for (qsizetype start = 0; start + upper.size() <= readings.size(); ++start) {
        qsizetype j = 0;
        while (j < upper.size() && readings.at(start + j).contains(upper.at(j))) ++j;
        if (j == upper.size()) return start;
    }
    return -1;
}

bool PinyinInitialsContain(const QString& text, const QString& key) { return PinyinInitialsMatchAt(text, key) >= 0; }

int FindKhdwIndex(const QString& value, int fieldIndex) { return qm::FindKhdwLine(fieldIndex, value); }

// Acts only on the first button whose text equals caption. An unchecked match is checked and its
// clicked(true) signal is emitted by hand, because setChecked alone emits no clicked, so handlers
// tied to clicks run as they would for a user click. An already checked match, or no match,
// changes nothing.
void CheckControlByCaption(const QList<QAbstractButton*>& controls, const QString& caption) {
    for (QAbstractButton* b : controls) {
        if (!b || b->text() != caption) continue;
        if (!b->isChecked()) {
            b->setChecked(true);
            Q_EMIT b->clicked(true);
        }
        return;
    }
}
