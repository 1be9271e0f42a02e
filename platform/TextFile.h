#pragma once
// Whole-file reads and atomic whole-file writes (temporary file beside the target, then rename).
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qm {

// Reads the whole file; false when it does not exist or cannot be read.
bool ReadFileBytes(const QString& path, QByteArray& bytes, QString* error = nullptr);
// Writes bytes to a temporary file in the target's folder and renames it over the target.
// On failure the old file is untouched and error (if given) says why.
bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// GBK text split into lines at CR LF, LF or CR; a final line end adds no empty line.
bool ReadGbkLines(const QString& path, QStringList& lines, QString* error = nullptr);
// Lines written in GBK, each ended by CR LF, atomically.
bool WriteGbkLines(const QString& path, const QStringList& lines, QString* error = nullptr);

// The same in memory: a file's bytes split and decoded line by line (no GBK byte sequence holds
// CR or LF), and lines as a file's bytes.
QStringList SplitGbkLines(const QByteArray& bytes);
QByteArray GbkLinesBytes(const QStringList& lines);

} // namespace qm
