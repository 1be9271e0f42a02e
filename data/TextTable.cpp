/*
 * Reads and writes the system's comma-text tables, one record per line, encoded as GBK. Every read
 * goes through ReadTextTableBytes. It reads the file and pays for its bytes, lines and items
 * through a TextTableWork. Only after that payment is accepted does it reject content holding a
 * NUL or nothing but blanks. After that, Read or Peek splits the lines. TextTableWork opens its
 * own read account only when the thread has none in progress; otherwise the read is paid from the
 * current one. Writing quotes each field and joins the fields with commas.
 */
#include "data/TextTable.h"

#include "platform/CommaText.h"
#include "platform/TableFile.h"
#include "platform/TextFile.h"
#include "print/ShareU.h"
#include "spreadsheet/model/XLSReadBudget.h"

#include <optional>

namespace qm {

QString TextTableLine(const QStringList& fields) {
    QString out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) out += QLatin1Char(',');
        QString f = fields.at(i);
        // "\r\n" is replaced before the lone CR and LF, so a CR LF pair becomes one blank and not
        // two.
        if (f.contains(QLatin1Char('\r')) || f.contains(QLatin1Char('\n'))) {
            f.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            f.replace(QLatin1Char('\r'), QLatin1Char(' '));
            f.replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        out += QuoteField(f);
    }
    return out;
}

QStringList TextTableFields(const QString& line) { return CommaTextSplit(line); }

struct TextTableWork::Own {
    std::optional<xls::XLSReadAccount> Account;
};

TextTableWork::TextTableWork(const QString& path, qint64 fileBytes) : path_(path), own_(std::make_unique<Own>()) {
    // An account sized to the file is opened only when none is current, with a negative size taken
    // as 0. The optional keeps that account alive exactly as long as this work.
    if (!xls::XLSReadAccount::Current()) own_->Account.emplace(static_cast<uint64_t>(std::max<qint64>(fileBytes, 0)));
}

TextTableWork::~TextTableWork() = default;

bool TextTableWork::Charge(qint64 bytes, qint64 lines, qint64 items) {
    // Once the work is refused, later charges add nothing to the totals, so Refused() keeps the
    // first reason given.
    if (!refused_.isEmpty()) return false;
    lines_ += lines;
    items_ += items;
    // The line and item limits are checked on the running totals before anything is paid from the
    // account.
    if (lines_ > kMaxTextLines) {
        refused_ =
            QStringLiteral("文件 %1 过大：超过 %2 行，超过了能打开的行数，没有读取。").arg(path_).arg(kMaxTextLines);
        return false;
    }
    if (items_ > kMaxTextItems) {
        refused_ = QStringLiteral("文件 %1 过大：栏目超过 %2 个，超过了能打开的数目，没有读取。")
                       .arg(path_)
                       .arg(kMaxTextItems);
        return false;
    }
    try {
        // A step a byte scanned, a line or an item made; kept: the bytes with their decoded text,
        // an entry per line and a span per item.
        xls::XLSReadAccount::Step(uint64_t(bytes + lines + items), xls::XLSWorkKind::Row);
        // For example, 1000 bytes, 10 lines and 50 items make 1060 steps and cost 3000 +
        // 10·kTextLineCost + 800 of memory.
        xls::XLSReadAccount::Spend(uint64_t(3 * bytes + kTextLineCost * lines + 16 * items), xls::XLSReadKind::Grid);
    } catch (const xls::XLSReadRefused& e) {
        QString why = QString::fromStdString(e.what());
        // The account's own "文件过大：" prefix (five characters) is dropped, so the message names the
        // file without repeating the prefix.
        if (why.startsWith(QStringLiteral("文件过大："))) why = why.mid(5);
        refused_ = QStringLiteral("文件 %1 过大：%2").arg(path_, why);
        return false;
    }
    return true;
}

namespace {

template <class C>
QString NotText(const QString& path, const C* p, qsizetype n) {
    qsizetype line = 1;
    bool blanks = false, text = false;
    for (qsizetype i = 0; i < n; ++i) {
        // The value is masked to the code unit's width, so a char byte such as 0xFF compares as
        // 255 even where char is signed.
        const auto c = static_cast<uint32_t>(p[i]) & (sizeof(C) == 1 ? 0xFFu : 0xFFFFu);
        if (c == 0)
            return QStringLiteral("文件 %1 不是文本表格：第%2行含有空字节（NUL），没有读取。").arg(path).arg(line);
        // A CR followed by LF counts as one line, counted at the LF. Line ends set neither flag,
        // so a file of bare line ends passes as an empty table.
        if (c == '\n' || (c == '\r' && (i + 1 == n || p[i + 1] != C('\n')))) ++line;
        else if (c != '\r' && (c <= 0x20 || c == 0x7F)) blanks = true;
        else if (c != '\r') text = true;
    }
    if (blanks && !text)
        return QStringLiteral("文件 %1 中没有任何数据（只有空格、制表符或控制字符），没有读取。").arg(path);
    return {};
}

} // namespace

QString NotATextTable(const QString& path, const QByteArray& bytes) {
    return NotText(path, bytes.constData(), bytes.size());
}

QString NotATextTable(const QString& path, QStringView text) {
    return NotText(path, reinterpret_cast<const char16_t*>(text.data()), text.size());
}

bool ReadTextTableBytes(const QString& path, QByteArray& bytes, QString* error, TextCounts* counts) {
    TextCounts counted;
    if (!ReadTextFileBytes(path, bytes, error, true, &counted)) return false;
    if (counts) *counts = counted;
    TextTableWork work(path, bytes.size());
    // A refusal by the account is reported before the content is looked at. On any failure the
    // bytes are cleared.
    QString why = work.Charge(bytes.size(), counted.Lines, counted.Items) ? NotATextTable(path, bytes) : work.Refused();
    if (why.isEmpty()) return true;
    if (error) *error = why;
    bytes.clear();
    return false;
}

bool ReadTextTableLines(const QString& path, QStringList& lines, QString* error) {
    lines.clear();
    QByteArray bytes;
    if (!ReadTextTableBytes(path, bytes, error)) return false;
    RawLines raw;
    lines = SplitGbkLines(bytes, &raw);
    // The raw lines are remembered for this path so that its next save starts from them;
    // PeekTextTableLines skips this step.
    RememberTableRead(path, bytes, std::move(raw));
    return true;
}

bool PeekTextTableLines(const QString& path, QStringList& lines, QString* error) {
    lines.clear();
    QByteArray bytes;
    if (!ReadTextTableBytes(path, bytes, error)) return false;
    lines = SplitGbkLines(bytes);
    return true;
}

QStringList ReadTextTableOrDefaults(const QString& path, const QStringList& defaults) {
    return ReadTableOrDefaults(path, defaults, [](const QString& p, QStringList& lines, QString* error) {
        return ReadTextTableLines(p, lines, error);
    });
}

bool WriteTextTableLines(const QString& path, const QStringList& lines, QString* error) {
    return WriteGbkLines(path, lines, error);
}

bool WriteTextTable(const QString& path, const QList<QStringList>& rows, QString* error) {
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList& r : rows) lines.append(TextTableLine(r));
    return WriteGbkLines(path, lines, error);
}

} // namespace qm
