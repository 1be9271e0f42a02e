#include "platform/TextFile.h"

#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/Messages.h"
#include "platform/TableFile.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {
void SetError(QString* error, const QString& text) {
    if (error) *error = text;
}

void (*syncObserver)(const QString&) = nullptr;

std::mutex guardMutex;
QSet<QString>& Guarded() {
    static QSet<QString> set;
    return set;
}
QString GuardKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

void Unguard(const QString& path) {
    std::lock_guard<std::mutex> lock(guardMutex);
    if (!Guarded().isEmpty()) Guarded().remove(GuardKey(path));
}

std::mutex ownerOnlyMutex;
QSet<QString>& OwnerOnlyFiles() {
    static QSet<QString> files;
    return files;
}

bool MarkedOwnerOnly(const QString& path) {
    const std::lock_guard<std::mutex> lock(ownerOnlyMutex);
    return !OwnerOnlyFiles().isEmpty() && OwnerOnlyFiles().contains(QFileInfo(path).absoluteFilePath());
}

// A file of the clerk's (beside the program, in a private folder, or one that holds a secret) that
// another user owns: it is neither read nor written; error names it and its owner.
bool ForeignOwnFile(const QString& path, const struct stat& st, QString* error) {
    if (IsOwnUid(st.st_uid) || !(MarkedOwnerOnly(path) || OwnFilesRequired(path))) return false;
    SetError(error, ForeignFileText(path, st.st_uid));
    return true;
}

// The folder of path is owner-only (its files are written owner-only too), or the file is marked so.
bool InPrivateFolder(const QString& path) {
    return MarkedOwnerOnly(path) || IsOwnerOnlyFolder(QFileInfo(path).absolutePath());
}

bool SyncFd(int fd, const QString& what) {
    if (syncObserver) syncObserver(what);
    // EINVAL: a special file that can't be synced (nothing to lose there).
    return ::fsync(fd) == 0 || errno == EINVAL;
}

// After a rename or a new file: the folder's entry is what a power cut would otherwise lose.
void SyncFolderOf(const QString& path) {
    const QString dir = QFileInfo(path).absolutePath();
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    SyncFd(fd, QStringLiteral("folder:") + dir);
    ::close(fd);
}

// The files (and folders of new files) the open sync group still has to sync.
struct PendingSyncs {
    QStringList files;
    QStringList folders;
};
thread_local PendingSyncs* pendingSyncs = nullptr;

void NoteForLater(QStringList& list, const QString& path) {
    if (!list.contains(path)) list.append(path);
}

// Writes all of bytes to fd; false with errno set when a write failed or wrote nothing.
bool WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}
} // namespace

QString SystemErrorText(int err) { return QString::fromStdString(FileErrorText(err)); }

void GuardUnreadFile(const QString& path) {
    std::lock_guard<std::mutex> lock(guardMutex);
    Guarded().insert(GuardKey(path));
}

bool IsGuardedUnreadFile(const QString& path) {
    std::lock_guard<std::mutex> lock(guardMutex);
    return !Guarded().isEmpty() && Guarded().contains(GuardKey(path));
}

void SetSyncObserverForTesting(void (*observer)(const QString&)) {
    syncObserver = observer;
    // Whole-file saves sync in the core layer.
    SetSaveSyncObserverForTesting(observer ? +[](const std::string& what) {
        if (syncObserver) syncObserver(QString::fromStdString(what));
    }
                                           : nullptr);
}

void AdviseLargeBuffer(void* data, qsizetype size) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (size < qsizetype(4 * kHuge)) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + uintptr_t(size)) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

namespace {

// The file the last read on this thread opened, as it was then.
thread_local struct {
    QString path;
    struct stat st;
} lastRead;

// ReadFileBytes without lifting the guard of an unread file.
bool ReadBytes(const QString& path, QByteArray& bytes, QString* error, qint64 limit) {
    bytes.clear();
    lastRead.path.clear();
    if (RefusedOwnFolder(path, error)) return false;
    QFile f(path);
    if (!QFileInfo(path).isFile()) {
        SetError(error, QStringLiteral("文件不存在：%1").arg(path));
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        SetError(error, QStringLiteral("无法打开文件 %1：%2").arg(path, f.errorString()));
        return false;
    }
    const auto tooLarge = [&](qint64 size) {
        SetError(error, QStringLiteral("文件 %1 太大（%2 MB），超过了能打开的 %3 MB，没有读取。")
                            .arg(path)
                            .arg((size + (1 << 20) - 1) >> 20)
                            .arg(limit >> 20));
        bytes.clear();
        return false;
    };
    if (::fstat(f.handle(), &lastRead.st) == 0) {
        lastRead.path = path;
        if (ForeignOwnFile(path, lastRead.st, error)) {
            lastRead.path.clear();
            return false;
        }
        // A secret an earlier version left readable by others is made owner-only on its first read.
        if ((lastRead.st.st_mode & 077) != 0 && S_ISREG(lastRead.st.st_mode) && MarkedOwnerOnly(path) &&
            ::fchmod(f.handle(), lastRead.st.st_mode & 0700) == 0)
            ::fstat(f.handle(), &lastRead.st);
    }
    if (f.size() > limit) return tooLarge(f.size());
    // At most one byte past the limit, in case the file grows while it is read.
    const qint64 expected = std::min(f.size(), limit) + 1;
    bytes.resize(expected);
    AdviseLargeBuffer(bytes.data(), bytes.size());
    qint64 got = 0;
    while (got <= limit) {
        if (got == bytes.size()) bytes.resize(std::min(bytes.size() * 2, limit + 1));
        const qint64 n = f.read(bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += n;
    }
    bytes.truncate(got);
    if (f.error() != QFileDevice::NoError) {
        SetError(error, QStringLiteral("读取文件 %1 出错：%2").arg(path, f.errorString()));
        bytes.clear();
        return false;
    }
    if (bytes.size() > limit) return tooLarge(bytes.size());
    return true;
}

} // namespace

bool LastReadStat(const QString& path, struct stat* st) {
    if (lastRead.path.isEmpty() || lastRead.path != path) return false;
    *st = lastRead.st;
    return true;
}

bool ReadFileBytes(const QString& path, QByteArray& bytes, QString* error, qint64 limit) {
    if (!ReadBytes(path, bytes, error, limit)) return false;
    Unguard(path);
    return true;
}

qsizetype CountTextLines(const QByteArray& bytes, qsizetype limit) {
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    qsizetype lines = 0;
    for (; p < end && lines <= limit; ++p) {
        if (*p != '\r' && *p != '\n') continue;
        ++lines;
        if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
    }
    // A last line without its line end.
    if (p == end && !bytes.isEmpty() && bytes.back() != '\r' && bytes.back() != '\n') ++lines;
    return lines;
}

namespace {

// At least as many as the comma-text items of all lines: one per line, comma and run of blanks;
// counted up to limit + 1.
qsizetype CountItems(const QByteArray& bytes, qsizetype limit) {
    qsizetype items = 0;
    bool blank = false;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        const bool isBlank = u >= 1 && u <= 0x20 && c != '\r' && c != '\n';
        if (c == ',' || c == '\n' || c == '\r' || (isBlank && !blank)) ++items;
        blank = isBlank;
        if (items > limit) break;
    }
    return items;
}

} // namespace

QString TextTooLargeText(const QString& path, qint64 lines, qint64 keep, qint64 fileBytes) {
    return QStringLiteral("文件 %1 过大：它的 %2 行读入要占用约 %3 MB 内存，超过了这样大小的文件所允许的 %4 MB，"
                          "没有读取。")
        .arg(path)
        .arg(lines)
        .arg((keep + (1 << 20) - 1) >> 20)
        .arg(TextKeepAllowance(fileBytes) >> 20);
}

bool ReadTextFileBytes(const QString& path, QByteArray& bytes, QString* error, bool items, TextCounts* counts) {
    if (!ReadBytes(path, bytes, error, kMaxWholeFileBytes)) return false;
    QString why;
    const qsizetype lines = CountTextLines(bytes);
    const qint64 keep = 3 * qint64(bytes.size()) + kTextLineCost * lines;
    const qsizetype itemCount = items && lines <= kMaxTextLines ? CountItems(bytes, kMaxTextItems) : 0;
    if (lines > kMaxTextLines)
        why = QStringLiteral("文件 %1 过大：超过 %2 行，超过了能打开的行数，没有读取。").arg(path).arg(kMaxTextLines);
    else if (keep > TextKeepAllowance(bytes.size())) why = TextTooLargeText(path, lines, keep, bytes.size());
    else if (itemCount > kMaxTextItems)
        why =
            QStringLiteral("文件 %1 过大：栏目超过 %2 个，超过了能打开的数目，没有读取。").arg(path).arg(kMaxTextItems);
    if (counts) *counts = {lines, itemCount};
    if (!why.isEmpty()) {
        SetError(error, why);
        bytes.clear();
        return false;
    }
    Unguard(path);
    return true;
}

void MarkOwnerOnlyFile(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const std::lock_guard<std::mutex> lock(ownerOnlyMutex);
    OwnerOnlyFiles().insert(absolute);
}

bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error) {
    if (IsGuardedUnreadFile(path)) {
        SetError(error, QStringLiteral("文件 %1 没能读取，为了不覆盖其中的数据，没有写入。").arg(path));
        return false;
    }
    if (RefusedOwnFolder(path, error)) return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && ForeignOwnFile(path, st, error)) return false;
    int err = 0;
    if (!WriteFileSafely(QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), bytes.size()), &err,
                         InPrivateFolder(path) ? 0600 : -1)) {
        SetError(error, QStringLiteral("写入文件 %1 出错：%2").arg(path, SystemErrorText(err)));
        return false;
    }
    return true;
}

namespace {

// ownLine: bytes begin a line of their own; a file whose last line has no line end gets one first,
// looked at under the lock so that another copy's append can't come between the look and the write.
bool AppendSynced(const QString& path, QByteArray bytes, bool ownLine, QString* error) {
    const auto fail = [&](int err) {
        SetError(error, QStringLiteral("写入文件 %1 出错：%2").arg(path, SystemErrorText(err)));
        return false;
    };
    if (IsGuardedUnreadFile(path)) {
        SetError(error, QStringLiteral("文件 %1 没能读取，为了不覆盖其中的数据，没有写入。").arg(path));
        return false;
    }
    if (RefusedOwnFolder(path, error)) return false;
    // Held until the append is noted: a save of the table in another copy waits for it.
    const TableWriteLock fileLock(path);
    if (!fileLock.Ok(error)) return false;
    const bool isPrivate = InPrivateFolder(path);
    const QByteArray name = QFile::encodeName(path);
    bool created = false;
    // A link at the name is never followed: appending through it would write (and, in a private
    // folder, change the mode of) whatever file it points to.
    int fd = ::open(name.constData(), (ownLine ? O_RDWR : O_WRONLY) | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    isPrivate ? 0600 : 0666);
        created = fd >= 0;
    }
    if (fd < 0 && errno == ELOOP) {
        SetError(error, QStringLiteral("写入文件 %1 出错：它是指向别处的链接，为安全起见没有写入").arg(path));
        return false;
    }
    if (fd < 0) return fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    // Another user's file at the clerk's name (made before the clerk's first start) is not written:
    // that user would read what goes into it.
    if (ForeignOwnFile(path, st, error)) {
        ::close(fd);
        return false;
    }
    if (isPrivate && (st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    if (char last = 0;
        ownLine && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n' && last != '\r')
        bytes.prepend("\r\n");
    const bool later = pendingSyncs != nullptr;
    if (!WriteAll(fd, bytes) || (!later && !SyncFd(fd, QStringLiteral("file:") + path))) {
        const int err = errno;
        if (::ftruncate(fd, st.st_size) != 0) { /* the short line stays; the error is reported */
        }
        ::close(fd);
        if (created) ::unlink(name.constData());
        return fail(err);
    }
    if (::close(fd) != 0 && errno != EINTR) return fail(errno);
    NoteTableAppend(path, created ? nullptr : &st, bytes);
    if (later) {
        NoteForLater(pendingSyncs->files, path);
        if (created) NoteForLater(pendingSyncs->folders, path);
    } else if (created) {
        SyncFolderOf(path);
    }
    return true;
}

} // namespace

bool AppendFileSynced(const QString& path, const QByteArray& bytes, QString* error) {
    return AppendSynced(path, bytes, false, error);
}

bool AppendLineSynced(const QString& path, const QByteArray& bytes, QString* error) {
    return AppendSynced(path, bytes, true, error);
}

AppendSyncGroup::AppendSyncGroup() {
    if (pendingSyncs) return;
    pendingSyncs = new PendingSyncs;
    outermost_ = true;
}

AppendSyncGroup::~AppendSyncGroup() { Finish(); }

bool AppendSyncGroup::Finish(QString* error) {
    if (!outermost_ || !pendingSyncs) return true;
    const PendingSyncs pending = *pendingSyncs;
    delete pendingSyncs;
    pendingSyncs = nullptr;
    outermost_ = false;
    bool ok = true;
    for (const QString& path : pending.files) {
        // A file saved whole since (renamed over) was synced by that save; a new descriptor syncs
        // whatever was written through the old ones.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (!SyncFd(fd, QStringLiteral("file:") + path) && ok) {
            ok = false;
            SetError(error, QStringLiteral("写入文件 %1 出错：%2").arg(path, SystemErrorText(errno)));
        }
        ::close(fd);
    }
    for (const QString& path : pending.folders) SyncFolderOf(path);
    return ok;
}

QStringList SplitGbkLines(const QByteArray& bytes, RawLines* raw) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    const char* const data = bytes.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            lines.append(DecodeTableLine(data + start, i - start, raw));
            if (c == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) lines.append(DecodeTableLine(data + start, n - start, raw));
    return lines;
}

QByteArray GbkLinesBytes(const QStringList& lines) {
    QByteArray out;
    qsizetype total = 0;
    for (const QString& line : lines) total += line.size() * 2 + 2;
    out.reserve(total);
    for (const QString& line : lines) {
        if (!AppendGbkFast(line, out)) out += ToGbk(line);
        out += "\r\n";
    }
    return out;
}

bool ReadGbkLines(const QString& path, QStringList& lines, QString* error) {
    lines.clear();
    QByteArray bytes;
    if (!ReadTextFileBytes(path, bytes, error, true)) return false;
    RawLines raw;
    lines = SplitGbkLines(bytes, &raw);
    RememberTableRead(path, bytes, std::move(raw));
    return true;
}

bool PeekGbkLines(const QString& path, QStringList& lines, QString* error) {
    lines.clear();
    QByteArray bytes;
    if (!ReadTextFileBytes(path, bytes, error, true)) return false;
    lines = SplitGbkLines(bytes);
    return true;
}

QStringList ReadTableOrDefaults(const QString& path, const QStringList& defaults,
                                bool (*read)(const QString&, QStringList&, QString*)) {
    if (!QFileInfo::exists(path)) {
        RememberTableMissing(path);
        return defaults;
    }
    QStringList lines;
    QString why;
    if (read(path, lines, &why)) return lines;
    GuardUnreadFile(path);
    ShowError(QStringLiteral("文件“%1”无法读取：\n%2\n程序暂时使用内置的数据；在这个文件能够读取之前，程序不会写入它。")
                  .arg(QDir::toNativeSeparators(path), why));
    return defaults;
}

bool WriteGbkLines(const QString& path, const QStringList& lines, QString* error, QStringList* appended) {
    RawLineFinder finder(path);
    const QByteArray bytes = TableLinesBytes(lines, finder);
    return SaveTableBytes(path, bytes, finder.Taken(), appended, error);
}

} // namespace qm
