#include "data/CsvImport.h"

#include "data/TextTable.h"
#include "platform/Gbk.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace qm {

namespace {

// Larger files are refused: the grid holds every field, and a table of this size is no
// counterpart or batch list.
constexpr qint64 kMaxCsvBytes = 64LL * 1024 * 1024;
constexpr int kMaxCellChars = 32767; // what a cell holds

QString DecodeCsv(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        return utf16.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return FromGbk(bytes); // the Chinese Windows default of the office programs
}

// The parser's place: a row and a field being built.
struct CsvSheet {
    IXLSWorksheet& sheet;
    TextTableWork& work; // every field and row is paid as any text table's
    bool paid = false;   // paid before the parse (separated text: its separators and line ends)
    int row = 0, col = 0;
    QString field;
    QString error;

    bool put() {
        if (!paid && !work.Charge(0, 0, 1)) {
            error = work.Refused();
            return false;
        }
        if (field.size() > kMaxCellChars) {
            error = QStringLiteral("第%1行第%2列的内容超过%3个字符，无法导入。")
                        .arg(row + 1)
                        .arg(col + 1)
                        .arg(kMaxCellChars);
            return false;
        }
        // "'" keeps the text a text: digits stay digits.
        std::string text(1, '\'');
        text.append(field.toStdString());
        if (!field.isEmpty() && sheet.SetCellValue(row, col, text) < 0) {
            error = QStringLiteral("第%1行第%2列超出了电子表格的行数或列数，无法导入。").arg(row + 1).arg(col + 1);
            return false;
        }
        field.clear();
        ++col;
        return true;
    }
    bool endRow() {
        ++row;
        col = 0;
        if (paid || work.Charge(0, 1, 0)) return true;
        error = work.Refused();
        return false;
    }
};

} // namespace

bool IsCsvFile(const QString& file) {
    return QFileInfo(file).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
}

namespace {

// The file's text, or why it can't be read (kind names the file in the message).
// The bytes scanned are paid to work.
bool ReadText(const QString& file, const QString& kind, QString& text, QString& error, TextTableWork& work) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法打开文件：%1").arg(f.errorString());
        return false;
    }
    if (f.size() > kMaxCsvBytes) {
        error = QStringLiteral("%1文件过大（超过%2MB），无法导入。").arg(kind).arg(kMaxCsvBytes / 1024 / 1024);
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (!work.Charge(bytes.size(), 0, 0)) {
        error = work.Refused();
        return false;
    }
    text = DecodeCsv(bytes);
    // Binary data or nothing but blanks would come in as a row of nothing, without a word.
    error = NotATextTable(file, text);
    return error.isEmpty();
}

// Separated text into the sheet: quoted fields with doubled quotes and line breaks inside.
void ParseSeparated(const QString& text, QChar separator, CsvSheet& out,
                    const std::function<void(qint64, qint64)>& progress) {
    const qsizetype n = text.size();
    // Paid before a cell is made: at most a field per separator and line end, a row per line end.
    const qsizetype lines = text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r')) + 1;
    if (!out.work.Charge(0, lines, lines + text.count(separator))) {
        out.error = out.work.Refused();
        return;
    }
    out.paid = true;
    bool quoted = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (progress && (i & 0xFFFF) == 0) progress(i, n);
        if (quoted) {
            if (c != QLatin1Char('"')) out.field += c;
            else if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) out.field += text.at(++i);
            else quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == separator) {
            if (!out.put()) break;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
            if (!out.put() || !out.endRow()) break;
        } else {
            out.field += c;
        }
    }
    if (out.error.isEmpty() && (!out.field.isEmpty() || out.col > 0)) out.put();
    if (progress && out.error.isEmpty()) progress(n, n);
}

QString DecodeEntity(QStringView name) {
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'))
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QStringLiteral(" ")},
        {QStringLiteral("yen"), QStringLiteral("¥")},
    };
    return named.value(name.toString().toLower());
}

// A cell's text: entities decoded, runs of white space one blank (a <br> stays a line break).
QString CellText(const QString& raw) {
    QString out;
    bool blank = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QChar c = raw.at(i);
        if (c == QLatin1Char('&')) {
            const qsizetype semi = raw.indexOf(QLatin1Char(';'), i + 1);
            if (semi > i && semi - i <= 10) {
                const QString decoded = DecodeEntity(QStringView(raw).mid(i + 1, semi - i - 1));
                if (!decoded.isEmpty()) {
                    out += decoded;
                    blank = false;
                    i = semi;
                    continue;
                }
            }
        }
        if (c == QChar(0x2028)) { // a <br>
            if (out.endsWith(QLatin1Char(' '))) out.chop(1);
            out += QLatin1Char('\n');
            blank = true;
            continue;
        }
        if (c.isSpace()) {
            if (!blank) out += QLatin1Char(' ');
            blank = true;
            continue;
        }
        out += c;
        blank = false;
    }
    return out.trimmed();
}

// The rows of the HTML tables: <tr> a row, <td>/<th> a cell (colspan: empty cells after it).
void ParseHtmlTable(const QString& text, CsvSheet& out) {
    const qsizetype n = text.size();
    bool inCell = false, rowOpen = false;
    int span = 1;
    QString raw;
    auto closeCell = [&] {
        if (!inCell) return true;
        inCell = false;
        out.field = CellText(raw);
        raw.clear();
        if (!out.put()) return false;
        for (int k = 1; k < span; ++k)
            if (!out.put()) return false;
        return true;
    };
    auto closeRow = [&] {
        if (!closeCell()) return false;
        const bool ended = !rowOpen || out.endRow();
        rowOpen = false;
        return ended;
    };
    for (qsizetype i = 0; i < n && out.error.isEmpty(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('<')) {
            if (inCell) raw += c;
            continue;
        }
        if (QStringView(text).mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 2;
            continue;
        }
        const qsizetype close = text.indexOf(QLatin1Char('>'), i + 1);
        if (close < 0) break;
        const QString tag = text.mid(i + 1, close - i - 1).trimmed();
        i = close;
        const bool end = tag.startsWith(QLatin1Char('/'));
        QString name;
        for (qsizetype k = end ? 1 : 0; k < tag.size() && tag.at(k).isLetterOrNumber(); ++k)
            name += tag.at(k).toLower();
        if (name == QLatin1String("script") || name == QLatin1String("style")) {
            if (!end) {
                const qsizetype stop = text.indexOf(QStringLiteral("</") + name, i + 1, Qt::CaseInsensitive);
                i = stop < 0 ? n : stop - 1;
            }
        } else if (name == QLatin1String("tr")) {
            if (!closeRow()) break;
            rowOpen = !end;
        } else if (name == QLatin1String("table")) {
            if (!closeRow()) break;
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            if (!closeCell()) break;
            if (end) continue;
            rowOpen = true;
            inCell = true;
            static const QRegularExpression colspan(QStringLiteral(R"(colspan\s*=\s*["']?(\d+))"),
                                                    QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = colspan.match(tag);
            span = m.hasMatch() ? std::clamp(m.captured(1).toInt(), 1, 256) : 1;
        } else if (name == QLatin1String("br") && inCell) {
            raw += QChar(0x2028);
        } else if (inCell && (name == QLatin1String("p") || name == QLatin1String("div")) && end) {
            raw += QLatin1Char(' ');
        }
    }
    if (out.error.isEmpty()) closeRow();
}

} // namespace

CsvWorkbook ReadCsvWorkbook(const QString& file, const std::function<void(qint64, qint64)>& progress) {
    CsvWorkbook r;
    QString text;
    TextTableWork work(file, QFileInfo(file).size());
    if (!ReadText(file, QStringLiteral("CSV"), text, r.Error, work)) return r;
    auto book = TXLSWorkbook::Create();
    auto sheet = book->GetWorksheets().Add();
    CsvSheet out{*sheet, work, false, 0, 0, {}, {}};
    ParseSeparated(text, QLatin1Char(','), out, progress);
    if (!out.error.isEmpty()) {
        r.Error = out.error;
        return r;
    }
    r.Book = std::move(book);
    return r;
}

namespace {
bool IsHtml(QStringView head) {
    // An HTML table tag, not an element of another vocabulary that starts so (a flat spreadsheet
    // document's <table:table>); an XML document is HTML only when it holds an html element.
    static const QRegularExpression tableTag(QStringLiteral("<table[\\s>/]"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QStringView t = head.trimmed();
    if (t.startsWith(QLatin1String("<?xml"), Qt::CaseInsensitive) &&
        !head.contains(QLatin1String("<html"), Qt::CaseInsensitive))
        return false;
    return tableTag.match(head).hasMatch() || t.startsWith(QLatin1String("<htm"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("<!doctype html"), Qt::CaseInsensitive);
}
} // namespace

bool IsTextSpreadsheet(const QByteArray& head) {
    if (head.size() < 4 || head.contains('\0')) return false; // .xls, .xlsx and every other binary
    const QString text = DecodeCsv(head);
    if (IsHtml(text)) return true;
    // Text is a table when its first line holds separated fields (and is no XML).
    const QString first = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    return !first.startsWith(QLatin1Char('<')) && !first.startsWith(QChar(0xFEFF)) &&
           (first.contains(QLatin1Char('\t')) || first.contains(QLatin1Char(',')));
}

CsvWorkbook ReadTextSpreadsheet(const QString& file) {
    CsvWorkbook r;
    QString text;
    TextTableWork work(file, QFileInfo(file).size());
    if (!ReadText(file, QFileInfo(file).fileName(), text, r.Error, work)) return r;
    auto book = TXLSWorkbook::Create();
    auto sheet = book->GetWorksheets().Add();
    CsvSheet out{*sheet, work, false, 0, 0, {}, {}};
    if (IsHtml(QStringView(text).left(4096))) {
        ParseHtmlTable(text, out);
    } else {
        const QString first = text.section(QLatin1Char('\n'), 0, 0);
        ParseSeparated(text, first.contains(QLatin1Char('\t')) ? QLatin1Char('\t') : QLatin1Char(','), out, {});
    }
    if (!out.error.isEmpty()) {
        r.Error = out.error;
        return r;
    }
    r.Book = std::move(book);
    return r;
}

} // namespace qm
