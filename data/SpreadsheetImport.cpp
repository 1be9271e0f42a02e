#include "data/SpreadsheetImport.h"

#include "data/CsvImport.h"
#include "data/DataGridModel.h"
#include "data/FrmData.h"
#include "platform/Messages.h"
#include "platform/NetworklessChild.h"
#include "print/ShareU.h"
#include "spreadsheet/Spreadsheet.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSFormulaSeam.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string_view>
#include <thread>

namespace qm {

namespace {

ImportOpenDialog& SpreadsheetImportDialog() {
    static ImportOpenDialog d;
    return d;
}

QString& OfficeProgram() {
    static QString p = QStringLiteral("soffice");
    return p;
}

int& OfficeTimeout() {
    static int t = 120000;
    return t;
}

bool RunOpenDialog(QWidget* parent, QString& file) {
    if (SpreadsheetImportDialog()) return SpreadsheetImportDialog()(parent, file);
    file = QFileDialog::getOpenFileName(parent, QStringLiteral("打开"), QString(),
                                        QStringLiteral("Microsoft Excel 工作簿 (*.xlsx *.xls);;CSV 文件 (*.csv)"));
    return !file.isEmpty();
}

// Blanks are U+0001..U+0020; the ideographic space is text.
QString SpreadsheetImportTrimBlanks(const QString& s) {
    int b = 0, e = static_cast<int>(s.size());
    while (b < e && s[b].unicode() >= 1 && s[b].unicode() <= 0x20) ++b;
    while (e > b && s[e - 1].unicode() >= 1 && s[e - 1].unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

std::shared_ptr<TXLSWorkbook> TryOpen(const QString& file, qm::xls::OpenFailure& failure, QString& reason) {
    qm::xls::OpenedWorkbook opened = qm::xls::OpenWorkbook(QFile::encodeName(file).toStdString());
    failure = opened.Failure;
    reason = QString::fromStdString(opened.Reason);
    return std::move(opened.Book);
}

// The file is sound but too large, or was being changed: the reader's own reason says so, and
// neither a copy nor a repair would help.
bool IsRefusedWhole(qm::xls::OpenFailure failure) {
    return failure == qm::xls::OpenFailure::TooLarge || failure == qm::xls::OpenFailure::Changed;
}

// Asks for the password of a protected file until it opens or the prompt is cancelled. The office
// suite is not tried: it would wait headless on a password dialog of its own.
ImportOpenResult OpenProtected(const QString& file, qm::xls::OpenFailure failure) {
    using qm::xls::OpenFailure;
    ImportOpenResult r;
    if (failure == OpenFailure::UnknownEncryption) {
        r.Message = QStringLiteral("此文件的加密方式不受支持，无法打开。");
        r.Warning = true;
        return r;
    }
    const std::string path = QFile::encodeName(file).toStdString();
    for (;;) {
        QString password;
        if (!InputTextDialog(kMsgCaption, kImportPasswordPrompt, password, true)) {
            r.Cancelled = true;
            return r;
        }
        std::string utf8 = password.toStdString();
        qm::xls::OpenedWorkbook opened = qm::xls::OpenWorkbook(path, utf8);
        // Kept no longer than the attempt.
        std::fill(utf8.begin(), utf8.end(), '\0');
        password.fill(QChar(u' '));
        if (opened.Book) {
            r.Book = std::move(opened.Book);
            return r;
        }
        if (opened.Failure == OpenFailure::NoPassword || opened.Failure == OpenFailure::WrongPassword) {
            ShowWarning(kImportWrongPassword);
        } else if (opened.Failure == OpenFailure::PasswordTooLong) {
            ShowWarning(QStringLiteral("密码过长，请重新输入。"));
        } else {
            // The password fitted but the file behind it could not be read.
            r.Message = opened.Reason.empty() ? kImportNotExcel : QString::fromStdString(opened.Reason);
            return r;
        }
    }
}

// The cell's value; for a formula the result its file carried, else its result computed here (an
// error as the error). A file that asks for its formulas to be computed again on opening has its
// results computed here, its own kept only where they can't be. uncomputed: a formula without any
// result.
XLSVariant CellValue(const IXLSWorksheet& sheet, int row, int col, bool& uncomputed) {
    uncomputed = false;
    const TXLSCellRef* c = sheet.Cells().FindCell(row, col);
    if (!c || c->Kind != ckFormula) return sheet.GetCellValue(row, col);
    XLSVariant v;
    if (c->Formula && !sheet.GetWorkbook().GetResultsToRecompute() && qm::xls::engine::FileResult(*c->Formula, v))
        return v;
    const int r = sheet.Cells().GetFormulaResult(*c, v);
    uncomputed = r < 0 && std::holds_alternative<std::monostate>(v);
    return v;
}

bool IsDateCell(const IXLSWorksheet& sheet, int row, int col) {
    return sheet.GetWorkbook().XFs().IsDateTimeXF(sheet.GetCellXF(row, col));
}

QString TimeOfDay(double dateValue) {
    double frac = dateValue - std::floor(dateValue);
    long secs = std::lround(frac * 86400.0) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600, 2, 10, QLatin1Char('0'))
        .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

// The version the suite's configuration names ("7.4"), read from the installation beside its
// program (program/../share/registry/main.xcd); empty where there is none or it can't be read.
QString OfficeSuiteVersion(const QString& program) {
    static QHash<QString, QString> known;
    const QString real = QFileInfo(program).canonicalFilePath();
    if (const auto it = known.constFind(real); it != known.constEnd()) return *it;
    QString version;
    QFile xcd(QFileInfo(real).absolutePath() + QStringLiteral("/../share/registry/main.xcd"));
    if (!real.isEmpty() && xcd.open(QIODevice::ReadOnly)) {
        const QByteArray text = xcd.read(64 << 20);
        // The schema declares the setting (with an empty default); the data node that follows gives
        // the value, and a later node overrides an earlier one. Only "digits.digits": it goes into
        // the profile's XML as it is.
        static const QRegularExpression node(QStringLiteral("^\\s*<value>([^<]*)</value>\\s*$"));
        static const QRegularExpression form(QStringLiteral("^\\d{1,4}\\.\\d{1,4}$"));
        const QByteArray name = "oor:name=\"ooSetupVersion\"";
        for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + name.size())) {
            const qsizetype open = text.indexOf('>', at);
            const qsizetype close = open < 0 ? -1 : text.indexOf("</prop>", open);
            if (close < 0) break;
            const auto m = node.match(QString::fromUtf8(text.mid(open + 1, close - open - 1)));
            if (m.hasMatch())
                version = form.match(m.captured(1).trimmed()).hasMatch() ? m.captured(1).trimmed() : QString();
        }
    }
    known.insert(real, version);
    return version;
}

// A fresh profile for one conversion. At the first start of a version in a profile the suite runs
// its drawing self-tests (6-30 s), and a headless start never records that it ran them: the profile
// says this version has started before. Without a known version the profile is left empty.
void PrepareSuiteProfile(const QString& program, const QString& profile) {
    const QString version = OfficeSuiteVersion(program);
    if (version.isEmpty() || !QDir().mkpath(profile + QStringLiteral("/user"))) return;
    QFile f(profile + QStringLiteral("/user/registrymodifications.xcu"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
            "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
            "oor:op=\"fuse\"><value>" +
            version.toLatin1() + "</value></prop></item>\n</oor:items>\n");
}

// What became of a conversion.
struct Conversion {
    QString File;           // the converted file, or empty
    bool Isolated = true;   // false: the suite could not be cut off from the network and never ran
    bool Cancelled = false; // the clerk stopped it: the suite and its helpers were ended
};

// The waiting box of a repair, shown at once: the suite takes seconds to start.
class SuiteProgress : public QProgressDialog {
public:
    explicit SuiteProgress(QWidget* parent)
        : QProgressDialog(QStringLiteral("正在用办公软件修复并转换文件……"), QStringLiteral("取消"), 0, 0, parent) {
        setWindowTitle(kMsgCaption);
        setWindowModality(Qt::WindowModal);
        setMinimumDuration(0);
        setAutoClose(false);
        setAutoReset(false);
        show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
};

// Waits for the suite behind the progress dialog whose cancel ends it; the window's thread keeps
// its events. Whether it finished by itself within the time limit.
bool WaitForSuite(QProgressDialog& progress, QProcess& p, bool& cancelled) {
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(OfficeTimeout());
    // Also a cancel that came as a call, not as the button's signal; and a suite that ended before
    // the loop began waiting.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        cancelled = progress.wasCanceled();
        if (cancelled || p.state() == QProcess::NotRunning) loop.quit();
    });
    poll.start(50);
    loop.exec();
    cancelled = cancelled || progress.wasCanceled();
    return !cancelled && p.state() == QProcess::NotRunning;
}

// Converts the copy with the office suite into outDir.
Conversion ConvertWithOfficeSuite(QWidget* parent, const QString& program, const QString& copy, const QString& workDir,
                                  const QString& format) {
    Conversion c;
    SuiteProgress progress(parent);
    const QString outDir = workDir + QStringLiteral("/out");
    QDir().mkpath(outDir);
    PrepareSuiteProfile(program, workDir + QStringLiteral("/profile"));
    NetworklessChild isolation; // outlives the suite's process
    QProcess p;
    p.setProgram(program);
    // An argument list (no shell), a private profile, absolute paths.
    p.setArguments({QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                    QStringLiteral("-env:UserInstallation=") +
                        QUrl::fromLocalFile(workDir + QStringLiteral("/profile")).toString(),
                    QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir,
                    QFileInfo(copy).absoluteFilePath()});
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A process group of its own, so that a suite stopped at the time limit or by the clerk takes
    // the helper processes it started with it; never started with the network.
    if (!isolation.Ready()) {
        c.Isolated = false;
        return c;
    }
    isolation.Prepare(p);
    p.start();
    const bool finished = p.waitForStarted(10000) && WaitForSuite(progress, p, c.Cancelled);
    if (!finished && p.state() != QProcess::NotRunning) {
        NetworklessChild::EndGroup(p);
        p.waitForFinished(5000);
    }
    c.Isolated = isolation.Refused() == 0;
    const QString out = outDir + QLatin1Char('/') + QFileInfo(copy).completeBaseName() + QLatin1Char('.') + format;
    if (finished && c.Isolated && QFileInfo::exists(out)) c.File = out;
    return c;
}

} // namespace

void SetImportOpenDialog(ImportOpenDialog dialog) { SpreadsheetImportDialog() = std::move(dialog); }

void SetImportOfficeProgram(const QString& program, int timeoutMs) {
    OfficeProgram() = program.isEmpty() ? QStringLiteral("soffice") : program;
    OfficeTimeout() = timeoutMs > 0 ? timeoutMs : 120000;
}

ImportOpenResult OpenWorkbookForImport(const QString& file, QWidget* parent) {
    ImportOpenResult r;
    if (IsCsvFile(file)) { // read here, every field as text: no conversion makes numbers of them
        // A long file shows how far the reading is (the bar appears only after half a second).
        QProgressDialog bar(QStringLiteral("正在读取CSV文件……"), QString(), 0, 100, QApplication::activeWindow());
        bar.setWindowModality(Qt::WindowModal);
        bar.setMinimumDuration(500);
        bar.setAutoClose(true);
        CsvWorkbook csv = ReadCsvWorkbook(file, [&bar](qint64 done, qint64 total) {
            bar.setValue(total > 0 ? static_cast<int>(done * 100 / total) : 100);
        });
        r.Book = std::move(csv.Book);
        r.Message = csv.Error;
        r.Warning = true;
        r.TextFile = true;
        return r;
    }
    // A bank's export is often an HTML table or plain text under an .xls name: read here as text
    // cells, as a CSV is, since the suite's repair would make numbers of its accounts.
    if (QFile head(file); head.open(QIODevice::ReadOnly) && IsTextSpreadsheet(head.read(4096))) {
        CsvWorkbook text = ReadTextSpreadsheet(file);
        r.Book = std::move(text.Book);
        r.Message = text.Error;
        r.Warning = true;
        r.TextFile = true;
        return r;
    }
    qm::xls::OpenFailure failure = qm::xls::OpenFailure::None;
    QString reason;
    if ((r.Book = TryOpen(file, failure, reason))) return r;
    if (qm::xls::IsProtected(failure)) return OpenProtected(file, failure);
    if (IsRefusedWhole(failure)) {
        r.Message = reason;
        r.Warning = true;
        return r;
    }
    // A sound file in a form the reader does not take: the suite may re-save it; where it can't,
    // the reader's reason is what the user reads, not "not an Excel file".
    const QString notRead = failure == qm::xls::OpenFailure::FormNotRead ? reason : QString();
    // A private copy under the file's own name (a file held open elsewhere may still be read).
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qilmora-import-XXXXXX"));
    if (!dir.isValid()) {
        r.Message = notRead.isEmpty() ? kImportNotExcel : notRead;
        return r;
    }
    const QString copy = dir.path() + QLatin1Char('/') + QFileInfo(file).fileName();
    if (QFile::copy(file, copy)) {
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if ((r.Book = TryOpen(copy, failure, reason))) return r;
        if (qm::xls::IsProtected(failure)) return OpenProtected(copy, failure);
    }
    const bool biff = failure == qm::xls::OpenFailure::FormatNotSupported;
    const QString program =
        QFileInfo(OfficeProgram()).isAbsolute() ? OfficeProgram() : QStandardPaths::findExecutable(OfficeProgram());
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        // No suite to repair with: an .xls this build cannot read says so plainly.
        r.Message = !notRead.isEmpty() ? notRead
                    : biff             ? QString::fromUtf8(qm::xls::XlsNotSupportedMessage())
                                       : kImportNoOfficeSuite;
        r.Warning = true;
        return r;
    }
    // Re-saved by the suite: an .xls as .xls, anything else (and every file while no .xls reader
    // is installed) as .xlsx.
    const QString format = qm::xls::ReadsXls() ? QFileInfo(file).suffix().toLower() == QStringLiteral("xls")
                                                     ? QStringLiteral("xls")
                                                     : QStringLiteral("xlsx")
                                               : QStringLiteral("xlsx");
    const Conversion converted =
        QFile::exists(copy) ? ConvertWithOfficeSuite(parent, program, copy, dir.path(), format) : Conversion{};
    QCoreApplication::processEvents();
    if (converted.Cancelled) {
        r.Cancelled = true;
        return r;
    }
    if (!converted.Isolated) {
        r.Message = notRead.isEmpty() ? kImportNoIsolation : notRead;
        r.Warning = true;
        return r;
    }
    if (!converted.File.isEmpty() && (r.Book = TryOpen(converted.File, failure, reason))) return r;
    r.Message = notRead.isEmpty() ? kImportNotExcel : notRead;
    r.Warning = !notRead.isEmpty();
    return r;
}

QString ImportCellText(const IXLSWorksheet& sheet, int row, int col) {
    bool uncomputed = false;
    const XLSVariant v = CellValue(sheet, row, col, uncomputed);
    if (uncomputed) return kImportUncomputed;
    if (auto s = std::get_if<std::string>(&v)) return SpreadsheetImportTrimBlanks(QString::fromStdString(*s));
    if (auto d = std::get_if<double>(&v); d && IsDateCell(sheet, row, col) && *d >= 0 && *d < 2958466)
        return QString::fromStdString(qm::xls::ShownText(XLSDate{SerialToDate(*d, sheet.GetWorkbook().GetDate1904())}));
    if (std::holds_alternative<std::monostate>(v)) return {};
    return QString::fromStdString(qm::xls::ShownText(v));
}

bool ImportTimeText(const IXLSWorksheet& sheet, int row, int col, QString& out) {
    bool uncomputed = false;
    const XLSVariant v = CellValue(sheet, row, col, uncomputed);
    if (std::holds_alternative<std::monostate>(v) && !uncomputed) {
        out.clear();
        return true;
    }
    if (auto t = std::get_if<XLSDate>(&v)) {
        out = TimeOfDay(t->Value);
        return true;
    }
    if (auto d = std::get_if<double>(&v)) {
        if (*d < 0 || *d >= 2958466) {
            out = QString::fromStdString(qm::xls::ShownText(*d));
            return false;
        }
        out = TimeOfDay(*d);
        return true;
    }
    const QString text = ImportCellText(sheet, row, col);
    out = text;
    if (text.isEmpty()) return true;
    for (const char* f :
         {"H:m:s", "H:m", "yyyy-M-d H:m:s", "yyyy/M/d H:m:s", "yyyy-M-d H:m", "yyyy/M/d H:m", "yyyy-M-dTH:m:s"}) {
        const QString fmt = QString::fromLatin1(f);
        if (fmt.contains(QLatin1Char('y'))) {
            const QDateTime dt = QDateTime::fromString(text, fmt);
            if (dt.isValid()) {
                out = dt.time().toString(QStringLiteral("hh:mm:ss"));
                return true;
            }
        } else {
            const QTime t = QTime::fromString(text, fmt);
            if (t.isValid()) {
                out = t.toString(QStringLiteral("hh:mm:ss"));
                return true;
            }
        }
    }
    return false;
}

bool IsDigitStringColumn(const QString& header) {
    for (const char* k : {"账号", "行号", "号码", "密码", "电话", "手机", "传真", "邮编", "邮政编码"})
        if (header.contains(QString::fromUtf8(k))) return true;
    return false;
}

namespace {
// A whole number a spreadsheet holds to 15 significant digits only: its last digits are lost.
bool LostDigitsAt(const IXLSWorksheet& sheet, int row, int col) {
    bool uncomputed = false;
    const XLSVariant v = CellValue(sheet, row, col, uncomputed);
    const double* d = std::get_if<double>(&v);
    return d && std::isfinite(*d) && std::fabs(*d) >= 1e15 && std::floor(*d) == *d;
}

// A whole number in a digit-string column. Its text is the cell's shown text when the cell's format
// writes the zeros the number cannot hold ("000000" shows 10010 as "010010"), else the general
// text; Padded then.
struct DigitNumber {
    bool Number = false;
    bool Padded = false;
    QString Text;
};

// Whether a number format decides its section by a condition ("[>=1000]"): by the value itself.
bool HasCondition(const std::string& format) {
    for (size_t i = format.find('['); i != std::string::npos && i + 1 < format.size(); i = format.find('[', i + 1))
        if (std::string_view("<>=").find(format[i + 1]) != std::string_view::npos) return true;
    return false;
}

// What whole numbers of digit-string columns look like under a format, found once per format and
// value kind: the width the format pads them to with zeros, or none (-1). Without a condition a
// format lays out every whole number of one digit count alike (zero apart: a third section shows
// it), so a column of a million numbers under one long format is formatted a few times, not a
// million. Key: the format's index, then the digit count (0 for zero).
using DigitFormats = QHash<quint64, int>;

DigitNumber DigitNumberAt(const IXLSWorksheet& sheet, int row, int col, const QString& general, DigitFormats& formats) {
    DigitNumber n;
    n.Text = general;
    bool uncomputed = false;
    const XLSVariant v = CellValue(sheet, row, col, uncomputed);
    const double* d = std::get_if<double>(&v);
    if (!d || !std::isfinite(*d) || *d < 0 || std::floor(*d) != *d || IsDateCell(sheet, row, col)) return n;
    n.Number = true;
    const TXLSWorkbook& book = sheet.GetWorkbook();
    const int xf = sheet.GetCellXF(row, col);
    const bool digits = !general.isEmpty() && std::all_of(general.cbegin(), general.cend(), [](QChar ch) {
        return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
    });
    const quint64 key =
        quint64(uint32_t(book.XFs().GetNumFormatIndex(xf))) << 32 | quint64(*d == 0 ? 0 : general.size());
    qm::xls::XLSReadAccount::Step(1, qm::xls::XLSWorkKind::Format);
    if (const auto it = formats.constFind(key); digits && it != formats.constEnd()) {
        if (*it >= 0) {
            n.Text = general.rightJustified(*it, QLatin1Char('0'));
            n.Padded = true;
        }
        return n;
    }
    const std::string format = book.XFs().GetNumFormat(xf);
    QString shown;
    if (!format.empty() && format.find_first_not_of('0') == std::string::npos) {
        // Zeros only, as clerks pad their numbers: the digits padded to the format's width.
        shown = general.rightJustified(qsizetype(format.size()), QLatin1Char('0'));
    } else {
        // Formatting costs what the format's text does: a long format over a large column is
        // work on the import's account like a formula's.
        qm::xls::XLSReadAccount::Step(format.size() + 1, qm::xls::XLSWorkKind::Format);
        shown = QString::fromStdString(qm::xls::FormattedText(v, format, book.GetDate1904()));
    }
    const qsizetype zeros = shown.size() - general.size();
    if (zeros > 0 && shown.endsWith(general) && shown.left(zeros).count(QLatin1Char('0')) == zeros) {
        n.Text = shown;
        n.Padded = true;
    }
    if (digits && !HasCondition(format)) formats.insert(key, n.Padded ? int(shown.size()) : -1);
    return n;
}

// Why a number of a digit-string column may have lost its leading zeros ("" when nothing says so):
// a postcode has six digits, and a telephone with its area code starts with 0.
QString LostZeroReason(const QString& header, const QString& digits) {
    auto has = [&](const char* k) { return header.contains(QString::fromUtf8(k)); };
    if ((has("邮编") || has("邮政编码")) && digits.size() < 6) return QStringLiteral("邮编不足6位");
    const bool mobile = digits.size() == 11 && digits.startsWith(QLatin1Char('1'));
    if ((has("电话") || has("传真")) && digits.size() >= 9 && digits.size() <= 11 && !mobile)
        return QStringLiteral("带区号的电话号码应以0开头");
    return {};
}

// Numbers of a digit-string column shorter than most of the column's values: their leading zeros
// were lost. Cells: (index into rows, column) of the numbers not padded by their format.
void NameShortNumbers(const QList<QStringList>& rows, const QList<std::pair<int, int>>& cells,
                      const std::function<QString(int, int)>& name, QStringList& out) {
    QHash<int, QHash<qsizetype, int>> lengths; // column -> length -> count
    for (const QStringList& r : rows)
        for (int f = 0; f < r.size(); ++f)
            if (!r[f].isEmpty()) ++lengths[f][r[f].size()];
    for (const auto& [i, f] : cells) {
        qsizetype usual = 0;
        int most = 0;
        for (auto it = lengths[f].cbegin(); it != lengths[f].cend(); ++it)
            if (it.value() > most || (it.value() == most && it.key() > usual)) most = it.value(), usual = it.key();
        if (most >= 2 && rows[i][f].size() < usual) out << name(i, f) + QStringLiteral("（比这一列的其他号码短）");
    }
}
} // namespace

int AppendSheetRows(DataGridModel& model, const IXLSWorksheet& sheet, int* badTimes) {
    ImportRowCounts counts;
    const int last = AppendSheetRows(model, sheet, ImportRowRules{}, counts);
    if (badTimes) *badTimes = counts.BadTimes;
    return last;
}

namespace {

// Rows compare without their number (column 0), trailing empty fields included, or by their key.
QStringList RowKey(const ImportRowRules& rules, const QStringList& fields) {
    if (rules.KeyFields.isEmpty()) return fields;
    QStringList k;
    for (int f : rules.KeyFields) k << (f < fields.size() ? fields[f].trimmed() : QString());
    return k;
}

// What the rows an import makes keep besides their texts (2 bytes a character): a grid cell's
// string and its slot in the row, and a row's list with its node in the set of rows seen (the
// duplicate check's, about 32 bytes a row).
constexpr uint64_t kImportCellCost = 32;
constexpr uint64_t kImportRowCost = 96;

// One cell of a digit-string column (sheet row s, column c): its text as the number's format shows
// it; a number past 15 digits, or one that may have lost its leading zeros, named in counts.
// numberFields: the fields whose numbers no format padded, for the column-length check.
void DigitCellText(const IXLSWorksheet& sheet, int s, int c, const QString& header, const QStringList& fields,
                   DigitFormats& formats, ImportRowCounts& counts, QList<int>& numberFields, QString& text) {
    if (LostDigitsAt(sheet, s - 1, c - 1)) {
        // Named by every digit the cell holds, not the 15 a spreadsheet shows.
        bool uncomputed = false;
        const XLSVariant v = CellValue(sheet, s - 1, c - 1, uncomputed);
        counts.LostDigits
            << QStringLiteral("第%1行“%2”：%3").arg(s).arg(header, QString::number(std::get<double>(v), 'f', 0));
        return;
    }
    const DigitNumber number = DigitNumberAt(sheet, s - 1, c - 1, text, formats);
    text = number.Text;
    if (!number.Number || number.Padded) return;
    const QString cell = QStringLiteral("第%1行“%2”：%3").arg(s).arg(header, text);
    // A payment password printed without its zeros is refused by the bank.
    if (header.contains(QStringLiteral("密码"))) counts.LostZeros << cell;
    else if (const QString why = LostZeroReason(header, text); !why.isEmpty())
        counts.ZerosToCheck << cell + QStringLiteral("（%1）").arg(why);
    else numberFields << int(fields.size());
}

// A digit string as spreadsheets protect it in a text file: ="0012345", =0012345 (the same once a
// CSV's quotes are read) or '6222...: the digits alone. Anything else stays as it is.
QString UnwrapDigitText(const QString& text) {
    static const QRegularExpression wrapped(
        QStringLiteral(R"re(^(?:="([0-9][0-9 -]*)"|=([0-9][0-9 -]*)|'([0-9][0-9 -]*))$)re"));
    const QRegularExpressionMatch m = wrapped.match(text);
    if (!m.hasMatch()) return text;
    for (int i = 1; i <= 3; ++i)
        if (m.capturedLength(i) > 0) return m.captured(i).trimmed();
    return text;
}

// What the rows of one import share: the texts of shared strings (one copy each) and how formats
// show digit-string numbers.
struct RowCaches {
    QHash<int32_t, QString> Shared;
    DigitFormats Formats;
};

// One sheet row's fields.
QStringList MakeRow(const IXLSWorksheet& sheet, int s, const ImportTableShape& shape, const QSet<int>& digitCols,
                    bool unwrap, int timeCol, int amountCol, RowCaches& caches, ImportRowCounts& counts, int& badTimes,
                    QList<int>& numberFields) {
    QHash<int32_t, QString>& shared = caches.Shared;
    const int cols = static_cast<int>(shape.Headers.size());
    QStringList fields;
    fields.reserve(cols - 1);
    for (int c = 1; c < cols; ++c) {
        QString text;
        if (c == timeCol) {
            if (!ImportTimeText(sheet, s - 1, c - 1, text)) ++badTimes;
        } else if (const TXLSCellRef* cell = sheet.Cells().FindCell(s - 1, c - 1);
                   cell && cell->Kind == ckString && cell->SSTIndex > 0) {
            const auto it = shared.constFind(cell->SSTIndex);
            text = it != shared.constEnd() ? *it : *shared.insert(cell->SSTIndex, ImportCellText(sheet, s - 1, c - 1));
            if (unwrap && digitCols.contains(c)) text = UnwrapDigitText(text);
        } else {
            text = ImportCellText(sheet, s - 1, c - 1);
            if (digitCols.contains(c)) {
                if (unwrap) text = UnwrapDigitText(text);
                DigitCellText(sheet, s, c, shape.Headers.at(c), fields, caches.Formats, counts, numberFields, text);
            }
        }
        // An amount is read as the page reads it, or named: never taken as 0.00.
        if (c == amountCol)
            if (const AmountReading amount = ReadAmountText(text); !amount.Ok)
                counts.BadAmounts << QStringLiteral("第%1行“%2”：%3").arg(s).arg(shape.Headers.at(c), amount.Message);
        qm::xls::XLSReadAccount::Spend(kImportCellCost + 2 * uint64_t(text.size()), qm::xls::XLSReadKind::Grid);
        fields.append(text);
    }
    qm::xls::XLSReadAccount::Spend(kImportRowCost, qm::xls::XLSReadKind::Grid);
    return fields;
}

// The last sheet row (1-based) holding anything but a blank in the first columns sheet columns:
// a format left far below a table (a styled blank cell) or a value in a column the table doesn't
// take adds no rows to walk. One step of work a stored cell.
int LastRowOfValues(const IXLSWorksheet& sheet, int columns) {
    int last = 0;
    sheet.Cells().ForEach([&](const TXLSCellRef& c) {
        if (c.Kind != ckEmpty && c.Column < columns) last = std::max(last, c.Row + 1);
    });
    qm::xls::XLSReadAccount::Step(uint64_t(sheet.Cells().CellCount()), qm::xls::XLSWorkKind::Row);
    return last;
}

} // namespace

ImportTableShape ShapeForImport(const DataGridModel& model, const ImportRowRules& rules) {
    ImportTableShape shape;
    const DataTable& t = model.Table();
    for (int c = 0; c < t.ColCount(); ++c) shape.Headers << t.Cell(0, c);
    if (!t.IsEmpty())
        for (int r = 1; r <= t.LastRow(); ++r) shape.Keys.insert(RowKey(rules, t.RowFields(r)));
    return shape;
}

QList<QStringList> MakeSheetRows(const IXLSWorksheet& sheet, const ImportTableShape& shape, const ImportRowRules& rules,
                                 ImportRowCounts& counts) {
    counts = {};
    XLSArea used;
    if (!sheet.GetUsedArea(used)) return {};
    const int timeCol = static_cast<int>(shape.Headers.indexOf(QStringLiteral("打印时间")));
    const int amountCol = static_cast<int>(shape.Headers.indexOf(QStringLiteral("金额")));
    QSet<int> digitCols;
    for (int c = 1; c < shape.Headers.size(); ++c)
        if (IsDigitStringColumn(shape.Headers.at(c))) digitCols.insert(c);
    QSet<QStringList> seen = shape.Keys;
    RowCaches caches;
    QList<QStringList> rows;
    QList<int> sheetRows;                       // the sheet row of each taken row
    QList<std::pair<int, int>> numbersInDigits; // (taken row, field) of numbers a format did not pad
    try {
        // The rows, and what formulas compute for them, are paid as the read was.
        const qm::xls::XLSReadAccount account(static_cast<uint64_t>(std::max<qint64>(rules.FileBytes, 0)));
        // Sheet rows 1..n; row 1 is the header.
        const int n = LastRowOfValues(sheet, int(shape.Headers.size()) - 1);
        int at = 2;
        // A long formula is cancelled from inside its evaluation (the account charged may be an
        // outer one: it asks no longer than the rows are made).
        qm::xls::XLSReadAccount& charged = *qm::xls::XLSReadAccount::Current();
        // Every row to make charges at least its list and an empty field a column: when that alone
        // is past the account, the import is refused now rather than after making every row.
        const uint64_t fields = uint64_t(std::max<qsizetype>(shape.Headers.size() - 1, 0));
        if (const uint64_t least = uint64_t(std::max(n - 1, 0)) * (kImportRowCost + kImportCellCost * fields);
            least > charged.Limit() - std::min(charged.Limit(), charged.Used()))
            charged.Refuse(qm::xls::XLSReadKind::Grid, {});
        charged.SetCancel([&] { return rules.Progress && !rules.Progress(at - 2, n - 1); });
        struct Unset {
            qm::xls::XLSReadAccount& A;
            ~Unset() { A.SetCancel({}); }
        } unset{charged};
        for (int s = 2; s <= n; at = ++s) {
            if (rules.Progress && (s - 2) % 256 == 0 && !rules.Progress(s - 2, n - 1)) {
                counts.Cancelled = true;
                return {};
            }
            int badTimes = 0;
            QList<int> numberFields;
            qm::xls::XLSReadAccount::Step(1, qm::xls::XLSWorkKind::Row);
            QStringList fields = MakeRow(sheet, s, shape, digitCols, rules.TextFile, timeCol, amountCol, caches, counts,
                                         badTimes, numberFields);
            if (rules.RequireFirstField && (fields.isEmpty() || fields.first().isEmpty())) {
                ++counts.NoFirst;
                continue;
            }
            if (const QStringList k = RowKey(rules, fields); seen.contains(k)) {
                ++counts.Duplicates;
                if (rules.DropDuplicates) continue;
            } else {
                seen.insert(k);
            }
            counts.BadTimes += badTimes;
            for (int f : std::as_const(numberFields)) numbersInDigits.append({int(rows.size()), f});
            rows.append(std::move(fields));
            sheetRows.append(s);
        }
    } catch (const qm::xls::XLSReadRefused& e) {
        counts.TooLarge = QString::fromStdString(e.what());
        return {};
    } catch (const qm::xls::XLSReadCancelled&) {
        counts.Cancelled = true;
        return {};
    }
    NameShortNumbers(
        rows, numbersInDigits,
        [&](int i, int f) {
            return QStringLiteral("第%1行“%2”：%3").arg(sheetRows[i]).arg(shape.Headers.at(f + 1), rows[i][f]);
        },
        counts.ZerosToCheck);
    if (!counts.LostDigits.isEmpty() || !counts.LostZeros.isEmpty() || !counts.BadAmounts.isEmpty()) return {};
    return rows;
}

QList<QStringList> MakeSheetRowsShown(QWidget* parent, const IXLSWorksheet& sheet, const ImportTableShape& shape,
                                      ImportRowRules rules, ImportRowCounts& counts) {
    std::atomic<int> done{0}, total{0};
    std::atomic<bool> cancel{false}, finished{false};
    QProgressDialog progress(QStringLiteral("正在导入数据…"), QStringLiteral("取消"), 0, 0, parent);
    progress.setWindowTitle(kMsgCaption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QObject::connect(&progress, &QProgressDialog::canceled, [&cancel] { cancel = true; });
    const auto outer = rules.Progress;
    rules.Progress = [&](int d, int t) {
        done = d;
        total = t;
        return !cancel && (!outer || outer(d, t));
    };
    QList<QStringList> rows;
    QEventLoop loop;
    std::thread worker;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (progress.wasCanceled()) cancel = true;
        if (finished) return loop.quit();
        progress.setMaximum(total);
        progress.setValue(std::min(done.load(), total.load()));
    });
    // Started from the loop: a cancel asked for before it ran takes no row.
    QTimer::singleShot(0, &loop, [&] {
        if (cancel || progress.wasCanceled()) {
            counts = {};
            counts.Cancelled = true;
            return loop.quit();
        }
        worker = std::thread([&] {
            rows = MakeSheetRows(sheet, shape, rules, counts);
            finished = true;
        });
        poll.start(50);
    });
    loop.exec();
    if (worker.joinable()) worker.join();
    poll.stop();
    return rows;
}

int PutSheetRows(DataGridModel& model, const QList<QStringList>& rows) {
    if (rows.isEmpty()) return 0;
    const DataTable& t = model.Table();
    const int first = t.IsEmpty() ? 1 : t.LastRow() + 1;
    model.PutRows(first, rows);
    return first + static_cast<int>(rows.size()) - 1;
}

int AppendSheetRows(DataGridModel& model, const IXLSWorksheet& sheet, const ImportRowRules& rules,
                    ImportRowCounts& counts) {
    const QList<QStringList> rows = MakeSheetRows(sheet, ShapeForImport(model, rules), rules, counts);
    return PutSheetRows(model, rows);
}

QString ImportHeaderDifference(const IXLSWorksheet& sheet, const QStringList& headers) {
    XLSArea used;
    QStringList file;
    if (sheet.GetUsedArea(used) && used.Row1 == 0)
        for (int c = 0; c <= used.Column2; ++c) file << ImportCellText(sheet, 0, c).trimmed();
    while (!file.isEmpty() && file.last().isEmpty()) file.removeLast();
    const QStringList table = headers.mid(1);
    // A first row naming none of the table's headings tells nothing of where its columns stand.
    if (std::none_of(file.begin(), file.end(), [&](const QString& h) { return !h.isEmpty() && table.contains(h); }))
        return {};
    QStringList lines;
    constexpr int kNamed = 6;
    int differing = 0;
    for (int c = 0; c < file.size(); ++c) {
        if (c < table.size() && file[c] == table[c]) continue;
        if (++differing > kNamed) continue;
        lines << (c < table.size()
                      ? QStringLiteral("第%1列：文件为“%2”，表格为“%3”").arg(c + 1).arg(file[c], table[c])
                      : QStringLiteral("第%1列：文件为“%2”，表格没有这一列，不会导入").arg(c + 1).arg(file[c]));
    }
    if (differing == 0) return {};
    if (differing > kNamed) lines << QStringLiteral("……共%1列不同").arg(differing);
    QString text =
        QStringLiteral("文件第一行的列标题与表格的列标题不一致：\r\n%1\r\n").arg(lines.join(QStringLiteral("\r\n")));
    // The commonest case told by name: a leading column the table lacks shifts every column.
    if (!file.isEmpty() && file.mid(1, table.size()) == table.mid(0, file.size() - 1) && file.size() > 1)
        text += QStringLiteral("文件多了第一列“%1”，其余各列都会错后一列。\r\n").arg(file.first());
    return text + QStringLiteral("数据按列的位置导入，不同的列会放到表格的其他列中。");
}

QString ImportRowsNote(const ImportRowRules& rules, const ImportRowCounts& counts) {
    QStringList notes;
    if (counts.NoFirst > 0) notes << QStringLiteral("有%1行没有单位名称，没有导入。").arg(counts.NoFirst);
    if (counts.Duplicates > 0)
        notes << (!rules.KeyFields.isEmpty()
                      ? QStringLiteral("有%1行的单位名称和银行账号与已有的数据相同，没有导入。").arg(counts.Duplicates)
                  : rules.DropDuplicates
                      ? QStringLiteral("有%1行与已有的数据完全相同，没有导入。").arg(counts.Duplicates)
                      : QStringLiteral("有%1行与已有的数据完全相同，已经导入，请检查。").arg(counts.Duplicates));
    return notes.join(QStringLiteral("\r\n"));
}

} // namespace qm

namespace {
QString NamedCells(const QStringList& cells) {
    constexpr qsizetype kNamed = 10;
    QStringList named = cells.mid(0, kNamed);
    if (cells.size() > kNamed) named << QStringLiteral("……共%1处").arg(cells.size());
    return named.join(QStringLiteral("\r\n"));
}

// Digit strings a spreadsheet kept as numbers, or amounts that are none: the import takes nothing
// and names the cells.
void ShowLostDigitsOrZeros(const qm::ImportRowCounts& counts) {
    QString text;
    if (!counts.LostDigits.isEmpty())
        // A number past 15 digits may hold what the file wrote, but a spreadsheet keeps only 15
        // digits of a typed one: the cell can't vouch for the number.
        text += QStringLiteral("以下号码在电子表格中是超过15位的数字，电子表格只能准确保存15位数字"
                               "（输入时超出的部分会变成0），无法确认是原来的号码：\r\n%1\r\n")
                    .arg(NamedCells(counts.LostDigits));
    if (!counts.LostZeros.isEmpty())
        text += QStringLiteral("以下密码在电子表格中是数字，数字开头的0不会保存，无法确认是原来的密码：\r\n%1\r\n")
                    .arg(NamedCells(counts.LostZeros));
    if (counts.LostDigits.isEmpty() && counts.LostZeros.isEmpty()) {
        qm::ShowError(QStringLiteral("以下金额无法识别：\r\n%1\r\n所以没有导入任何数据。请在文件中改正这些金额"
                                     "（只用半角数字和小数点，如1234.56或1,234.56）后再导入。")
                          .arg(NamedCells(counts.BadAmounts)));
        return;
    }
    if (!counts.BadAmounts.isEmpty())
        text += QStringLiteral("以下金额无法识别：\r\n%1\r\n").arg(NamedCells(counts.BadAmounts));
    qm::ShowError(text + QStringLiteral("所以没有导入任何数据。请把这些列设为文本格式，重新输入完整的号码"
                                        "（或用“000000”这样的数字格式显示开头的0）后再导入。"));
}
} // namespace

void TFrmData::BtnInputClick() {
    QString file;
    if (!qm::RunOpenDialog(this, file)) return;
    const qm::ImportOpenResult opened = qm::OpenWorkbookForImport(file, this);
    if (!opened.Book) {
        if (opened.Cancelled) return;
        if (opened.Warning) qm::ShowWarning(opened.Message);
        else qm::ShowError(opened.Message);
        return;
    }
    auto sheet = opened.Book->GetWorksheets().GetItem(1);
    const DataKind kind = Tag();
    qm::ImportRowRules rules;
    rules.RequireFirstField = rules.DropDuplicates = kind == dkKhdw;
    if (kind == dkKhdw) rules.KeyFields = {0, 2}; // 单位名称, 银行账号
    rules.FileBytes = QFileInfo(file).size();
    rules.TextFile = opened.TextFile;
    // Columns come in by their place: a file whose headings stand elsewhere is told before anything
    // is taken, and the clerk may stop.
    const qm::ImportTableShape shape = qm::ShapeForImport(*SgData->GridModel(), rules);
    if (sheet) {
        const QString differs = qm::ImportHeaderDifference(*sheet, shape.Headers);
        if (!differs.isEmpty() && !qm::AskYesNo(differs + QStringLiteral("\r\n是否仍然导入？"))) return;
    }
    qm::ImportRowCounts counts;
    const QList<QStringList> rows =
        sheet ? qm::MakeSheetRowsShown(this, *sheet, shape, rules, counts) : QList<QStringList>{};
    if (counts.Cancelled) return;
    if (!counts.TooLarge.isEmpty()) {
        qm::ShowWarning(QStringLiteral("文件 %1 没有导入：%2").arg(QDir::toNativeSeparators(file), counts.TooLarge));
        return;
    }
    const int last = qm::PutSheetRows(*SgData->GridModel(), rows);
    if (!counts.LostDigits.isEmpty() || !counts.LostZeros.isEmpty() || !counts.BadAmounts.isEmpty()) {
        ShowLostDigitsOrZeros(counts);
        SgData->setFocus();
        return;
    }
    const int bad = counts.BadTimes;
    if (last > 0) SgData->SetCurrent(last, SgData->Col());
    if (kind == dkPrintRecords || kind == dkBatchData || kind == dkSummary) ChangeJeCol();
    SgData->FitColumns();
    if (bad > 0) qm::ShowWarning(QStringLiteral("“打印时间”列有%1个值不是有效的时间，已按原文导入，请检查。").arg(bad));
    if (const QString note = qm::ImportRowsNote(rules, counts); !note.isEmpty()) qm::ShowWarning(note);
    if (!counts.ZerosToCheck.isEmpty())
        qm::ShowWarning(QStringLiteral("以下号码在电子表格中是数字，数字开头的0不会保存，可能已经丢失了开头的0，"
                                       "已按数字导入，请检查并改正后再保存：\r\n%1")
                            .arg(NamedCells(counts.ZerosToCheck)));
    // What the reader could not take from the file is told, as an export tells what it could not save.
    const std::vector<std::string>& losses = opened.Book->GetLoadLosses();
    if (losses.empty()) {
        qm::ShowInformation(qm::kImportDone);
    } else {
        QString text = QStringLiteral("数据导入完成，但文件中以下内容未能读入：");
        for (const std::string& l : losses) text += QStringLiteral("\r\n") + QString::fromStdString(l);
        qm::ShowWarning(text + QStringLiteral("\r\n检查无误后请点击保存！"));
    }
    SgData->setFocus();
}
