#include "platform/CommaText.h"

namespace qm {

QStringList CommaTextSplit(const QString& line) {
    QStringList items;
    items.reserve(16);
    CommaTextSplitInto(line, items);
    return items;
}

void CommaTextSplitInto(const QString& line, QStringList& items) {
    const QChar* p = line.constData();
    const QChar* const end = p + line.size();
    auto skipBlanks = [&] {
        while (p < end && IsBlankOrControl(*p)) ++p;
    };
    skipBlanks();
    while (p < end) {
        QString item;
        if (*p == QLatin1Char('"')) {
            // Runs to the matching closing quote; "" stands for one quote. An unterminated quote
            // takes the rest of the line.
            ++p;
            const QChar* run = p;
            while (p < end) {
                if (*p == QLatin1Char('"')) {
                    if (p + 1 < end && p[1] == QLatin1Char('"')) {
                        item.append(run, p + 1 - run); // the run and one quote
                        p += 2;
                        run = p;
                        continue;
                    }
                    break;
                }
                ++p;
            }
            if (item.isEmpty()) {
                if (p > run) item = QString(run, p - run);
            } else {
                item.append(run, p - run);
            }
            if (p < end) ++p; // the closing quote
        } else {
            const QChar* start = p;
            while (p < end && !IsBlankOrControl(*p) && *p != QLatin1Char(',')) ++p;
            item = QString(start, p - start);
        }
        items.append(std::move(item));
        skipBlanks();
        if (p < end && *p == QLatin1Char(',')) {
            if (p + 1 == end) items.append(QString()); // a trailing comma ends with an empty item
            ++p;
            skipBlanks();
        }
    }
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
