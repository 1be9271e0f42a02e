#include "data/CsvImport.h"

#include "platform/Gbk.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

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
    int row = 0, col = 0;
    QString field;
    QString error;

    bool put() {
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
    void endRow() {
        ++row;
        col = 0;
    }
};

} // namespace

bool IsCsvFile(const QString& file) {
    return QFileInfo(file).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
}

CsvWorkbook ReadCsvWorkbook(const QString& file, const std::function<void(qint64, qint64)>& progress) {
    CsvWorkbook r;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        r.Error = QStringLiteral("无法打开文件：%1").arg(f.errorString());
        return r;
    }
    if (f.size() > kMaxCsvBytes) {
        r.Error = QStringLiteral("CSV文件太大（超过%1MB），无法导入。").arg(kMaxCsvBytes / 1024 / 1024);
        return r;
    }
    const QString text = DecodeCsv(f.readAll());
    auto book = TXLSWorkbook::Create();
    auto sheet = book->GetWorksheets().Add();
    CsvSheet out{*sheet, 0, 0, {}, {}};
    const qsizetype n = text.size();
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
        } else if (c == QLatin1Char(',')) {
            if (!out.put()) break;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
            if (!out.put()) break;
            out.endRow();
        } else {
            out.field += c;
        }
    }
    if (out.error.isEmpty() && (!out.field.isEmpty() || out.col > 0)) out.put();
    if (!out.error.isEmpty()) {
        r.Error = out.error;
        return r;
    }
    if (progress) progress(n, n);
    r.Book = std::move(book);
    return r;
}

} // namespace qm
