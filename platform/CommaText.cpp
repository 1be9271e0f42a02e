/*
 * Splits a comma-text line into a string list and joins a list back into one line. Splitting
 * copies the line into a private buffer, lets the in-place splitter move each item's text to the
 * buffer's front, and makes a QString from each reported offset and size. Joining quotes only the
 * items that need it.
 */
#include "platform/CommaText.h"

namespace qm {

QStringList CommaTextSplit(const QString& line) {
    QStringList items;
    items.reserve(16);
    CommaTextSplitInto(line, items);
    return items;
}

void CommaTextSplitInto(const QString& line, QStringList& items) {
    // A copy, because the in-place splitter overwrites the text it reads.
    QString buffer(line.constData(), line.size());
    QChar* const base = buffer.data();
    CommaTextSplitInPlace(base, buffer.size(), [&](qsizetype at, qsizetype size) {
        items.append(size > 0 ? QString(base + at, size) : QString());
    });
}

QString CommaTextJoin(const QStringList& items) {
    // A lone empty item is written as "" so that it reads back as one item.
    if (items.size() == 1 && items.first().isEmpty()) return QStringLiteral("\"\"");
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) out += QLatin1Char(',');
        const QString& s = items.at(i);
        bool quote = false;
        for (QChar c : s) {
            if (IsBlankOrControl(c) || c == QLatin1Char('"') || c == QLatin1Char(',')) {
                quote = true;
                break;
            }
        }
        if (!quote) {
            out += s;
            continue;
        }
        out += QLatin1Char('"');
        for (QChar c : s) {
            if (c == QLatin1Char('"')) out += QLatin1Char('"');
            out += c;
        }
        out += QLatin1Char('"');
    }
    return out;
}

} // namespace qm
