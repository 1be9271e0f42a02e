#pragma once
// Whole-file reads and atomic whole-file writes (temporary file beside the target, then rename).
#include <QByteArray>
#include <QString>
#include <QStringList>

struct stat;

namespace qm {

struct RawLine;

// Whole-file reads refuse files above this size: no table, profile or batch file of a real office comes
// near it, and a bigger one would only fill the memory.
inline constexpr qint64 kMaxWholeFileBytes = qint64(64) << 20;

// A hint that a large buffer (a whole table's text or bytes) be backed by huge pages: filled page
// by page it otherwise takes thousands of page faults, which cost more than the filling. Buffers
// below a few megabytes, and systems that refuse, are left as they are.
void AdviseLargeBuffer(void* data, qsizetype size);

// Reads the whole file; false when it does not exist, cannot be read or is larger than limit.
bool ReadFileBytes(const QString& path, QByteArray& bytes, QString* error = nullptr, qint64 limit = kMaxWholeFileBytes);

// Texts read as lines (tables, profiles, batch files) cost memory per line, however short: a
// file of bare line ends under the byte limit would still make tens of millions of them. No
// table of a real office comes near this many lines.
inline constexpr qsizetype kMaxTextLines = 1000000;
// The lines SplitGbkLines makes of bytes, counted up to limit + 1.
qsizetype CountTextLines(const QByteArray& bytes, qsizetype limit = kMaxTextLines);
// Lines split into comma-text items cost a string per item, however short: a file of nothing but
// commas or single letters between blanks would make tens of millions.
inline constexpr qsizetype kMaxTextItems = 4000000;
// What a text read as lines (table, profile, batch file) may keep in memory: a fixed multiple of the
// file's size plus a floor, however its bytes are laid out. Reading keeps the bytes, their decoded
// text and an entry per line: at most 3 bytes per byte and kTextLineCost per line.
inline constexpr qint64 kTextKeepPerByte = 8;
inline constexpr qint64 kTextKeepFloor = qint64(16) << 20;
inline constexpr qint64 kTextLineCost = 64;
inline qint64 TextKeepAllowance(qint64 fileBytes) { return kTextKeepPerByte * fileBytes + kTextKeepFloor; }
// Why a text whose lines would keep more than its allowance is not read.
QString TextTooLargeText(const QString& path, qint64 lines, qint64 keep, qint64 fileBytes);
// What a text read as lines makes: its lines and (when counted) at least its comma-text items.
struct TextCounts {
    qsizetype Lines = 0, Items = 0;
};
// ReadFileBytes for a text read as lines: also refuses a file of more than kMaxTextLines lines
// and, when items is set, one whose lines would split into more than kMaxTextItems comma-text
// items, or one whose lines would keep more than TextKeepAllowance; the message says which file is
// too large ("过大") and why. counts, when given, tells what was counted.
bool ReadTextFileBytes(const QString& path, QByteArray& bytes, QString* error = nullptr, bool items = false,
                       TextCounts* counts = nullptr);
// Writes bytes to a temporary file in the target's folder, syncs it, renames it over the target and
// syncs the folder, so that a power cut leaves the old or the new file. On failure the old file is
// untouched and error (if given) says why in the system's words. A file in an owner-only folder
// (EnsurePrivateDir) is written owner-only (0600), an existing one tightened.
bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// Path is written owner-only (0600) wherever it lies, an existing file tightened on its next save
// (a file that holds a secret, such as the login digest).
void MarkOwnerOnlyFile(const QString& path);
// Appends bytes to the file (created when missing, owner-only in an owner-only folder) and syncs
// it (and the folder when the file is new). A failed or short write is cut back off. Inside an
// AppendSyncGroup the bytes are written at once and the syncing is left to the group's end.
bool AppendFileSynced(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// The same for bytes that begin a line: a last line without its line end gets one first.
bool AppendLineSynced(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The appends made on this thread while one is alive are synced at its end, once per file, so that
// a batch of forms waits for the disk once instead of once per form. Nested groups join the
// outermost one. Finish syncs and reports the first failure; the destructor finishes a group that
// was not finished.
class AppendSyncGroup {
public:
    AppendSyncGroup();
    ~AppendSyncGroup();
    AppendSyncGroup(const AppendSyncGroup&) = delete;
    AppendSyncGroup& operator=(const AppendSyncGroup&) = delete;
    bool Finish(QString* error = nullptr);

private:
    bool outermost_ = false;
};

// The reason for a failed file operation in plain Chinese: a full disk, a quota, the size limit, a
// read-only disk, no permission ... ; never the system's English text.
QString SystemErrorText(int err);

// A file the program fell back from because it exists but could not be read: until it reads
// successfully, no write replaces it (the user's data would be lost under the defaults).
void GuardUnreadFile(const QString& path);
bool IsGuardedUnreadFile(const QString& path);

// The lines of a table the program keeps (counterpart table, lists) or, when the file is missing,
// the defaults. A file that exists but can't be read is reported, guarded and replaced by the
// defaults on screen only.
// read: how the lines are read (a reader that also pays the read's account).
bool ReadGbkLines(const QString& path, QStringList& lines, QString* error);
QStringList ReadTableOrDefaults(const QString& path, const QStringList& defaults,
                                bool (*read)(const QString&, QStringList&, QString*) = ReadGbkLines);

// Called with "file:<path>" or "folder:<path>" for every sync (tests check what reaches the disk).
void SetSyncObserverForTesting(void (*observer)(const QString& what));

// The stat of path as the last read on this thread opened it; false when that read was of another
// file or opened nothing.
bool LastReadStat(const QString& path, struct stat* st);

// GBK text split into lines at CR LF, LF or CR; a final line end adds no empty line. Read as the
// lines a table's next save starts from (TableFile.h): only the holder of those lines reads so.
bool ReadGbkLines(const QString& path, QStringList& lines, QString* error = nullptr);
// The same lines, read only to be shown or counted: what the next save of the file takes as known
// stays as the holder last read or wrote it, so lines another copy appended since are still kept.
bool PeekGbkLines(const QString& path, QStringList& lines, QString* error = nullptr);
// Lines written in GBK, each ended by CR LF, atomically, as a table's save (TableFile.h): an
// unedited line whose bytes the codec could not give back is written as it was read; lines another
// program appended since the file was read here are kept after these and given back in appended; a
// file changed otherwise is not written (false with the reason).
bool WriteGbkLines(const QString& path, const QStringList& lines, QString* error = nullptr,
                   QStringList* appended = nullptr);

// The same in memory: a file's bytes split and decoded line by line (no GBK byte sequence holds
// CR or LF), and lines as a file's bytes.
// Lines whose bytes the codec can't give back are added to raw when given.
QStringList SplitGbkLines(const QByteArray& bytes, QList<RawLine>* raw = nullptr);
QByteArray GbkLinesBytes(const QStringList& lines);

} // namespace qm
