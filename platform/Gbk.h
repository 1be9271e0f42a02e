#pragma once
// GBK (code page 936) for Qt strings: the program's one codec (platform/core/TextCodec.h) seen
// through QString. Byte-compatible with the Windows code page for every character it has;
// characters GBK lacks are written as their GB18030 four-byte sequences and read back as
// themselves; invalid bytes decode to U+FFFD.
#include <QByteArray>
#include <QString>

namespace qm {

QByteArray ToGbk(const QString& text);
QString FromGbk(const QByteArray& bytes);

// Table-driven paths for the common case, with the same results: text made only of ASCII and
// characters GBK has (bytes made only of ASCII and GBK pairs). False when the input holds anything
// else; out is then partly written and the caller uses ToGbk / FromGbk.
bool AppendGbkFast(QStringView text, QByteArray& out);
bool FromGbkFast(const char* bytes, qsizetype size, QString& out);
// The same into a caller's buffer of at least size units; the number of units written, or -1.
qsizetype FromGbkFast(const char* bytes, qsizetype size, QChar* out);
// The table behind AppendGbkFast: UTF-16 unit -> lead << 8 | trail, 0 where the fast path declines
// (65,536 entries; ASCII entries are 0 too).
const unsigned short* GbkPairTable();

} // namespace qm
