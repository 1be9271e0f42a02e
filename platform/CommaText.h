#pragma once
// The class library's comma-text convention, on decoded text (never on GBK bytes).
// Reading: items end at "," or at a blank/control character (U+0001..U+0020) outside quotes;
// blanks around items are dropped; an item that begins with '"' runs to its closing quote, "" = ".
// Writing: an item holding a blank/control character, '"' or ',' is quoted with inner quotes doubled;
// other items (Chinese text included) are bare; an empty item is written as nothing.
// U+3000 (ideographic space) is text, not a blank.
#include <QString>
#include <QStringList>

namespace qm {

QStringList CommaTextSplit(const QString& line);
// The same items appended to Items.
void CommaTextSplitInto(const QString& line, QStringList& items);
QString CommaTextJoin(const QStringList& items);

// True for U+0001..U+0020, the only characters the comma-text and profile rules treat as blanks.
inline bool IsBlankOrControl(QChar c) { return c.unicode() >= 1 && c.unicode() <= 0x20; }

} // namespace qm
