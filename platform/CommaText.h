#pragma once
// The class library's comma-text convention, on decoded text (never on GBK bytes).
// Reading: items end at "," or at a blank/control character (U+0001..U+0020) outside quotes;
// blanks around items are dropped; an item that begins with '"' runs to its closing quote, "" = ".
// Writing: an item holding a blank/control character, '"' or ',' is quoted with inner quotes doubled;
// other items (Chinese text included) are bare; an empty item is written as nothing.
// U+3000 (ideographic space) is text, not a blank.
#include <QString>
#include <QStringList>

#include <algorithm>

namespace qm {

QStringList CommaTextSplit(const QString& line);
// The same items appended to Items.
void CommaTextSplitInto(const QString& line, QStringList& items);
QString CommaTextJoin(const QStringList& items);

// True for U+0001..U+0020, the only characters the comma-text and profile rules treat as blanks.
inline bool IsBlankOrControl(QChar c) { return c.unicode() >= 1 && c.unicode() <= 0x20; }

// The same split without a string per item: the items' texts are moved to the front of the
// buffer, back to back (an item never grows, so nothing is overwritten before it is read), and
// item(offset, size) is called for each, offsets from begin. Returns the length used.
template <class Item>
qsizetype CommaTextSplitInPlace(QChar* begin, qsizetype size, Item&& item) {
    const QChar* p = begin;
    const QChar* const end = begin + size;
    QChar* w = begin;
    auto skipBlanks = [&] {
        while (p < end && IsBlankOrControl(*p)) ++p;
    };
    skipBlanks();
    while (p < end) {
        QChar* const start = w;
        if (*p == QLatin1Char('"')) {
            // Runs to the matching closing quote; "" stands for one quote. An unterminated quote
            // takes the rest of the line.
            ++p;
            while (p < end) {
                if (*p == QLatin1Char('"')) {
                    if (p + 1 < end && p[1] == QLatin1Char('"')) {
                        *w++ = *p;
                        p += 2;
                        continue;
                    }
                    break;
                }
                *w++ = *p++;
            }
            if (p < end) ++p; // the closing quote
        } else {
            const QChar* const from = p;
            while (p < end && !IsBlankOrControl(*p) && *p != QLatin1Char(',')) ++p;
            if (w != from) std::copy(from, p, w);
            w += p - from;
        }
        item(start - begin, w - start);
        skipBlanks();
        if (p < end && *p == QLatin1Char(',')) {
            if (p + 1 == end) item(w - begin, qsizetype(0)); // a trailing comma ends with an empty item
            ++p;
            skipBlanks();
        }
    }
    return w - begin;
}

} // namespace qm
