#pragma once
// Tables the program holds in memory and writes back whole (the counterpart table and the lists,
// the data window's files): what each file was when this program last read or wrote it, so that a
// save loses neither the lines another copy of the program appended meanwhile nor the bytes of
// lines the GBK codec can't give back.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct stat;

namespace qm {

// A line as read whose bytes the codec does not give back (bytes that are no GBK character decode
// to U+FFFD): saved unedited, it is written as it was read.
struct RawLine {
    QString text;
    QByteArray bytes;
};
using RawLines = QList<RawLine>;

// One line's bytes decoded; a line the codec can't give back is added to raw (when given).
QString DecodeTableLine(const char* data, qsizetype size, RawLines* raw);
// Whether text, encoded, gives bytes back (no undecodable bytes were lost on reading).
bool EncodesBackTo(const QString& text, const char* data, qsizetype size);

// Remembers path as just read (by ReadTextFileBytes on this thread): its identity, size, time and a
// digest of bytes, with its raw lines. A missing file is remembered as missing.
void RememberTableRead(const QString& path, const QByteArray& bytes, RawLines raw);
void RememberTableMissing(const QString& path);
// Forgets path: the next save replaces the file whatever it holds (a batch file generated anew
// over the old one at the user's word).
void ForgetTable(const QString& path);
// Forgets every remembered table: what a second copy of the program, started now, knows.
void ForgetTablesForTesting();

// The raw lines of path as last read or written, each serving one line of a save: a line of the
// save whose text, or whose key (the caller's form of a raw line's text, such as its fields quoted
// again), is a raw line's is written as that line's bytes.
class RawLineFinder {
public:
    explicit RawLineFinder(const QString& path, const std::function<QString(const QString&)>& key = {});
    // The bytes of an unused raw line for text, or nullptr.
    const QByteArray* Take(const QString& text);
    // The raw lines taken, in the order taken (they stay raw lines of the file saved).
    const RawLines& Taken() const { return taken_; }

private:
    RawLines lines_;
    QList<bool> used_;
    QMultiHash<QString, int> index_;
    RawLines taken_;
};

// Lines as a table's bytes (GBK, each ended by CR LF); a line the finder has is written as read.
QByteArray TableLinesBytes(const QStringList& lines, RawLineFinder& finder);

// Writes a table's bytes over path atomically. When this program read or wrote path before and the
// file changed since (size, time or identity): when the file still begins with what was known,
// the lines appended after it are kept after bytes, as they were, and given back decoded in
// appended; any other change refuses the save with the reason and leaves the file as it is.
// kept: the raw lines of bytes (RawLineFinder::Taken).
bool SaveTableBytes(const QString& path, const QByteArray& bytes, const RawLines& kept, QStringList* appended,
                    QString* error);

// Held by every append to a table and every save of one, in every copy of the program: a save
// reads what was appended, writes its temporary and renames it over the file with no append in
// between. The lock is a hidden file beside the table (".<name>.lock"), kept there: removing it
// would let a waiting copy lock a file no longer at the name.
// A lock another process holds is waited for a bounded time (TableLockWaitLimit), said while it
// lasts (a box on the window's thread), then refused naming the file and, where the system tells,
// the process holding it.
class TableWriteLock {
public:
    explicit TableWriteLock(const QString& path);
    ~TableWriteLock();
    TableWriteLock(const TableWriteLock&) = delete;
    TableWriteLock& operator=(const TableWriteLock&) = delete;
    // False with the reason when the lock file is a link, can't be locked or stayed held past the wait.
    bool Ok(QString* error) const;

private:
    int fd_ = -1;
    QString error_;
};

// How long a save or an append waits for another process's lock on a table before it refuses.
int TableLockWaitLimitMs();
void SetTableLockWaitLimitMs(int ms);
// What a wait for another process's lock shows: called on the waiting thread while it waits, with
// what is waited for, and once with an empty text when the wait ends. Unset, a box says it on the
// window's thread (nothing elsewhere).
using TableLockWaitShow = std::function<void(const QString& text)>;
void SetTableLockWaitShow(TableLockWaitShow show);

// AppendFileSynced tells of an append of bytes to path; before: the file as it was opened (nullptr
// when the append created it). When that is not the file as known, the next save finds these bytes
// among the appended lines and leaves them out (the program has them already).
void NoteTableAppend(const QString& path, const struct stat* before, const QByteArray& bytes);

} // namespace qm
