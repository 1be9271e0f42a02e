#pragma once
// The system's text tables: one record per line (GBK, CR LF, no header, no row number), read as
// comma text, written with every field quoted (inner quotes doubled) and joined by ",".
// A field's line breaks become blanks on writing, so that one record stays one line.
// Every write replaces the file atomically.
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

// The fields quoted and joined; CR LF, CR and LF inside a field become one blank each.
QString TextTableLine(const QStringList& fields);
// One line read back (comma text: quotes honoured, unquoted blanks split items).
QStringList TextTableFields(const QString& line);

// Whole files. False (with the reason) when the file cannot be read / written.
bool ReadTextTableLines(const QString& path, QStringList& lines, QString* error = nullptr);
bool WriteTextTableLines(const QString& path, const QStringList& lines, QString* error = nullptr);
bool WriteTextTable(const QString& path, const QList<QStringList>& rows, QString* error = nullptr);

} // namespace qm
