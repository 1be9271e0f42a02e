#include "data/TextTable.h"

#include "platform/CommaText.h"
#include "platform/TextFile.h"
#include "print/ShareU.h"

namespace qm {

QString TextTableLine(const QStringList& fields) {
    QString out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) out += QLatin1Char(',');
        QString f = fields.at(i);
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

bool ReadTextTableLines(const QString& path, QStringList& lines, QString* error) {
    return ReadGbkLines(path, lines, error);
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
