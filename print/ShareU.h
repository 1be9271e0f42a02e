#pragma once
// Shared helper unit: the program folder, the shared in-memory tables and word/print settings,
// the nine template categories, and small routines for comma lines, delimited fields, bill
// numbers, pinyin initials, amount and date formats, folders, desktop launchers, administrator
// rights and embedded resources. Main thread only.
//
// Paths: the routines keep their names, but the delimiter on Linux is "/" (AddTrailingBackslash
// appends "/"). The template-list routines live in print/TemplateList.h.
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QDate;
class QIODevice;

// ---- shared state ----------------------------------------------------------------------------

// The program folder with trailing "/" (the executable's folder; tests point it elsewhere with
// qm::SetProgramDirForTesting).
QString AppDir();

extern QStringList KhdwList;     // counterpart-unit table, one text-table line per unit
extern QStringList UsageList;    // purpose texts
extern QStringList MoreInfoList; // extra-information texts

extern int JedxType;       // [Main] 金额大写类型, amount-in-words style, 0
extern int MinFontSize;    // [Main] 自动缩小时最小字号, 0 until read (read default 6)
extern int EnDateStyle;    // [Main] 日期小写格式: 0 "yyyy-mm-dd", 1 "yyyy-m-d"
extern bool DateDxType;    // [Main] 日期大写加零
extern bool IsDirectPrint; // [Main] 是否直接打印

// The nine template categories; the index is the template editor's category index and the index
// of the built-in field tables.
inline const QStringList BillCategories = {
    QStringLiteral("支票类"),   QStringLiteral("现金支票背书"), QStringLiteral("转账支票背书"),
    QStringLiteral("进账单类"), QStringLiteral("普通电汇类"),   QStringLiteral("业务委托书类"),
    QStringLiteral("信封类"),   QStringLiteral("快递单类"),     QStringLiteral("实时通类"),
};
// The same categories by name, in that order.
enum BillCategory : int { bcChk = 0, bcXjBs, bcZzBs, bcJzd, bcDh, bcWts, bcLetter, bcEms, bcSST };

// Section of a template's settings file holding its print settings, and its paper key.
inline const QString PrintSettingsSection = QStringLiteral("打印设置");
inline const QString OtherPaperIndexKey = QStringLiteral("其他纸张索引");
// Section of the main settings file holding the program-wide settings, and its key holding the
// login password's digest.
inline const QString MainSettingsSection = QStringLiteral("Main");
inline const QString LoginPasswordKey = QStringLiteral("登录密码");

// ---- folders and files -----------------------------------------------------------------------

// True when the folder exists; otherwise creates it (one level, no parents) and returns whether
// that worked.
bool EnsureDir(const QString& path);
// The path with "/" appended, unless it is empty or already ends in "/".
QString AddTrailingBackslash(const QString& path);
// The system's temporary folder with trailing "/".
QString GetTempDir();
// The user's desktop folder (XDG lookup, in place of the Windows shell-folder registry value) with
// trailing "/"; "/" alone when it is unknown.
QString GetDesktopDir();
// Writes a ".desktop" launcher for Target (working folder = Target's folder) at LinkPath with its
// extension replaced by ".desktop"; when that file exists, "name(1).desktop", "name(2).desktop" ...
// Returns false when the launcher could not be written; *written (if given) gets the file name.
bool CreateDesktopShortcut(const QString& target, const QString& linkPath, const QString& description,
                           QString* written = nullptr);
// Writes the raw bytes of a Qt resource (":/...") to stream; false when the stream is missing or not
// writable, the resource is missing or empty, or the write fails.
bool SaveResourceToStream(const QString& resourceName, QIODevice* stream);
// Root, or a member of the sudo / wheel / admin group.
bool IsUserAdmin();

// ---- text routines ---------------------------------------------------------------------------

// Item Index (0-based) of Text split by the comma-text rules; empty when Index is outside.
QString GetCommaItem(const QString& text, int index);
// 0 when Text is empty or blank (U+0001..U+0020 only), else the number of "," plus 1 (quotes not
// honoured).
int CommaItemCount(const QString& text);
// The Index-th (0-based) piece of Text between Delimiter characters; empty when outside. No quotes.
QString GetDelimitedField(const QString& text, int index, QChar delimiter);
// Text enclosed in QuoteChar with every QuoteChar inside doubled.
QString QuoteField(const QString& text, QChar quoteChar = QLatin1Char('"'));
// Text with every "," removed.
QString StripCommas(const QString& text);
// Whether every "," of an amount text is a thousands separator: left of the decimal point, between
// groups of three digits after a first group of one to three ("1,234.5", "12,345,678"). A comma
// typed for the decimal point ("1234,56", "0,5") is not, so the amount is refused, never read
// with the comma dropped. True for a text without commas.
bool AmountCommasAreGrouping(const QString& text);
// StripCommas, read as a number (0 when it is none), written with "," thousands separators and two
// decimals after "." (the number format of a Chinese Windows system, independent of the locale),
// rounded half away from zero on the decimal digits ("1.005" -> "1.01").
QString FormatAmountText(const QString& text);
// A plain decimal amount whose digits past the cents are not all zero ("1234.567"): formatting
// would round it, so it is told, never formatted silently.
bool AmountHasExtraDecimals(const QString& text);
// The amount as ReadAmountText formats it; a text it refuses stays as it is (to be told when it is
// printed or left), and an empty one stays empty.
QString FormatAmountKeepingExtraDecimals(const QString& text);
// The one reading of an amount text, on every road that turns text into an amount (the page's
// edits and print, a batch row, the data window's import, grid and totals, the calculator): blanks
// around it, digits, at most one "." with at most two decimals, "," only between groups of three.
// Ok: Text is the amount formatted (FormatAmountText), empty for an empty text (blanks alone are
// refused: the page's edit refuses them). Otherwise Message
// says why, naming the character not taken, and ends with the text; nothing is read as 0.00.
struct AmountReading {
    bool Ok = false;
    QString Text;
    QString Message;
};
AmountReading ReadAmountText(const QString& text);
// "yyyy-mm-dd" (the program's short date format), or "yyyy-m-d" when EnDateStyle = 1. The letters
// follow the program's date-format notation (m = month, n = minute), not Qt's.
QString GetDateFormatSetting();
// Date in the format GetDateFormatSetting names ("2010-08-03" or "2010-8-3"); empty when invalid.
QString FormatShortDate(const QDate& date);
// Steps the trailing decimal run of Text by Step, keeping its width with leading zeros
// ("A0099" + 1 = "A0100", "999" + 1 = "1000", "0000" - 1 = "00-1"). Text without a trailing digit is
// returned unchanged (*ok = true). A run beyond the signed 64-bit range, or a sum that overflows, leaves
// Text unchanged and sets *ok = false.
QString IncTrailingNumber(const QString& text, int step, bool* ok = nullptr);
// Pinyin initials (A..Z) of the Han characters of Text: a first-level GB2312 character by its code's
// letter range, every other one (second level, GBK, four-byte codes) by its common reading;
// characters up to U+00FF add nothing; any other character without a reading (symbols, the euro
// sign) adds the character U+0000. A character with several readings gives the one usual in names:
// 中国银行 gives "ZGYH", 重庆 "CQ".
QString PinyinInitials(const QString& text);
// Per character of PinyinInitials, every initial it may be read with (the one PinyinInitials gives
// first); "\0" for a character without one.
QStringList PinyinInitialReadings(const QString& text);
// Whether Key (any letter case) matches a run of Text's characters, each letter against any of its
// readings: "yh" and "yx" both match 中国银行. An empty key matches.
bool PinyinInitialsContain(const QString& text, const QString& key);
// The first character of Text where Key matches as PinyinInitialsContain matches it; -1 for none.
qsizetype PinyinInitialsMatchAt(const QString& text, const QString& key);
// Index of the first line of KhdwList whose comma item FieldIndex equals Value exactly; -1 when none.
int FindKhdwIndex(const QString& value, int fieldIndex);

// Among controls, in order, the first whose text() equals Caption gets checked; when it was not
// checked yet, its clicked(true) signal is emitted as well, so that its click handler runs (also for a
// disabled control). The others are left alone. Callers pass the array's sub-range (e.g. ChbDH 1..2).
void CheckControlByCaption(const QList<QAbstractButton*>& controls, const QString& caption);
template <typename Range>
void CheckControlByCaption(const Range& controls, const QString& caption) {
    QList<QAbstractButton*> list;
    for (auto* c : controls) list.append(c);
    CheckControlByCaption(list, caption);
}
