#pragma once
// The one GBK (code page 936) codec of the program. Byte-compatible with the Windows code page for
// every character it has; characters GBK lacks are written as their GB18030 four-byte sequences and
// read back as themselves; invalid bytes decode to U+FFFD.
#include <QByteArray>
#include <QString>

namespace qm {

QByteArray ToGbk(const QString& text);
QString FromGbk(const QByteArray& bytes);

} // namespace qm
