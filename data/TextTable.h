#pragma once
// The system's text tables: one record per line (GBK, CR LF, no header, no row number), read as
// comma text, written with every field quoted (inner quotes doubled) and joined by ",".
// A field's line breaks become blanks on writing, so that one record stays one line.
// Every write replaces the file atomically.
#include "platform/TextFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace qm {

// The fields quoted and joined; CR LF, CR and LF inside a field become one blank each.
QString TextTableLine(const QStringList& fields);
// One line read back (comma text: quotes honoured, unquoted blanks split items).
QStringList TextTableFields(const QString& line);

// The work of reading one text table, whatever its road (the data window's tables and lists, print
// records, batch files, a text file imported): each byte scanned, line and item made is a step,
// and what they keep is memory, paid from the read account in progress on the thread (an import's)
// or from one opened for the file. Past the account, or past the lines and items any text table
// may make (kMaxTextLines, kMaxTextItems), the read is refused: Refused() says so ("文件 … 过大"),
// naming the file.
class TextTableWork {
public:
    TextTableWork(const QString& path, qint64 fileBytes);
    ~TextTableWork();
    TextTableWork(const TextTableWork&) = delete;
    TextTableWork& operator=(const TextTableWork&) = delete;
    // False once refused (then always).
    bool Charge(qint64 bytes, qint64 lines, qint64 items);
    const QString& Refused() const { return refused_; }

private:
    QString path_;
    qint64 lines_ = 0, items_ = 0;
    QString refused_;
    struct Own;
    std::unique_ptr<Own> own_;
};

// Why bytes read (or text decoded) as a text table are none: a NUL, which no text holds (the first
// line with one named), or not one character besides blanks, tabs, control characters and line
// ends (a file of bare line ends is an empty table). Empty when they are a table.
QString NotATextTable(const QString& path, const QByteArray& bytes);
QString NotATextTable(const QString& path, QStringView text);

// A text table's bytes, read within the whole-file and text limits and paid as TextTableWork pays
// before anything is split or decoded; counts tells its lines and items. False with the reason,
// also for bytes that are no text table (NotATextTable).
bool ReadTextTableBytes(const QString& path, QByteArray& bytes, QString* error = nullptr, TextCounts* counts = nullptr);

// Whole files. False (with the reason) when the file cannot be read / written.
// Read so, a table's lines are what its next save starts from (ReadGbkLines); Peek only shows them.
bool ReadTextTableLines(const QString& path, QStringList& lines, QString* error = nullptr);
bool PeekTextTableLines(const QString& path, QStringList& lines, QString* error = nullptr);
// ReadTableOrDefaults read so.
QStringList ReadTextTableOrDefaults(const QString& path, const QStringList& defaults);
bool WriteTextTableLines(const QString& path, const QStringList& lines, QString* error = nullptr);
bool WriteTextTable(const QString& path, const QList<QStringList>& rows, QString* error = nullptr);

} // namespace qm
