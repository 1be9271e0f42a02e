#include "platform/TableFile.h"

#include "platform/FileStamp.h"
#include "platform/Folders.h"
#include "platform/Gbk.h"
#include "platform/TextFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace qm {

namespace {

using Stamp = FileStamp;

// A digest of a file's bytes that can be extended by the bytes appended to it. Not meant to stand
// against forgery: it tells the file as known from one another copy of the program changed.
class RunningDigest {
public:
    void Add(const char* p, qsizetype n) {
        while (n > 0) {
            if (pending_ == 0 && n >= 8) {
                uint64_t w;
                std::memcpy(&w, p, 8);
                Mix(w);
                p += 8;
                n -= 8;
                continue;
            }
            buf_[pending_++] = static_cast<unsigned char>(*p++);
            --n;
            if (pending_ == 8) {
                uint64_t w;
                std::memcpy(&w, buf_, 8);
                Mix(w);
                pending_ = 0;
            }
        }
    }
    uint64_t Value() const {
        uint64_t h = h_;
        for (int i = 0; i < pending_; ++i) h = (h ^ buf_[i]) * 0x100000001b3ULL;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        return h ^ (h >> 33);
    }

private:
    void Mix(uint64_t w) {
        h_ ^= w * 0x9e3779b97f4a7c15ULL;
        h_ = (h_ << 27 | h_ >> 37) * 0xc2b2ae3d27d4eb4fULL + 0x165667b19e3779f9ULL;
    }
    uint64_t h_ = 0xcbf29ce484222325ULL;
    unsigned char buf_[8] = {};
    int pending_ = 0;
};

struct KnownTable {
    Stamp stamp;     // the file as known; a changed stamp sends a save to compare the content
    qint64 size = 0; // bytes known
    RunningDigest digest;
    RawLines raw;                 // lines the codec can't give back
    QList<QByteArray> ownAppends; // appended here while the file was not as known
};

std::mutex tablesMutex;
QHash<QString, KnownTable>& Tables() {
    static QHash<QString, KnownTable> tables;
    return tables;
}
QString TableKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

KnownTable Known(const QByteArray& bytes, const Stamp& stamp, RawLines raw) {
    KnownTable t;
    t.stamp = stamp;
    t.size = bytes.size();
    t.digest.Add(bytes.constData(), bytes.size());
    t.raw = std::move(raw);
    return t;
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The lines of bytes with their line ends, each as one piece.
QList<QByteArray> LinePieces(const QByteArray& bytes) {
    QList<QByteArray> pieces;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!IsLineEnd(bytes.at(i))) continue;
        if (bytes.at(i) == '\r' && i + 1 < n && bytes.at(i + 1) == '\n') ++i;
        pieces.append(bytes.mid(start, i + 1 - start));
        start = i + 1;
    }
    if (start < n) pieces.append(bytes.mid(start));
    return pieces;
}

QByteArray WithoutLineEnd(const QByteArray& piece) {
    qsizetype n = piece.size();
    while (n > 0 && IsLineEnd(piece.at(n - 1))) --n;
    return piece.left(n);
}

QString ChangedText(const QString& path) {
    return QStringLiteral("文件 %1 在程序读取之后已被另一个程序修改，为了不丢失其中的数据，没有保存。请关闭窗口，"
                          "重新打开后再修改。")
        .arg(QDir::toNativeSeparators(path));
}

// Marks as gone the first lines of pieces, not gone yet, that are own's lines whole, one after
// another (own: what this program appended, possibly after a line end of its own). A line of
// another copy that merely contains own's text is never touched.
void MarkOwnLines(const QList<QByteArray>& pieces, QList<bool>& gone, const QMultiHash<QByteArray, qsizetype>& at,
                  const QByteArray& own) {
    QList<QByteArray> lines;
    for (const QByteArray& piece : LinePieces(own)) {
        const QByteArray line = WithoutLineEnd(piece);
        if (lines.isEmpty() && line.isEmpty()) continue;
        lines.append(line);
    }
    if (lines.isEmpty()) return;
    // values() of a multi-hash come newest first: the last candidate found is the earliest line.
    qsizetype best = -1;
    for (auto it = at.constFind(lines.first()); it != at.constEnd() && it.key() == lines.first(); ++it) {
        const qsizetype i = it.value();
        if (i + lines.size() > pieces.size() || (best >= 0 && i > best)) continue;
        bool whole = true;
        for (qsizetype k = 0; k < lines.size() && whole; ++k)
            whole = !gone.at(i + k) && WithoutLineEnd(pieces.at(i + k)) == lines.at(k);
        if (whole) best = i;
    }
    if (best < 0) return;
    for (qsizetype k = 0; k < lines.size(); ++k) gone[best + k] = true;
}

// The lines appended to path since it was as known (its bytes now are current), without those
// this program appended itself; false when the file changed otherwise.
bool AppendedSince(const KnownTable& known, const QByteArray& current, QByteArray& tail) {
    if (current.size() < known.size) return false;
    RunningDigest d;
    d.Add(current.constData(), known.size);
    if (d.Value() != known.digest.Value()) return false;
    tail = current.mid(known.size);
    // A known last line without its line end: an append begins with one, or the line was changed.
    if (known.size > 0 && !IsLineEnd(current.at(known.size - 1)) && !tail.isEmpty()) {
        if (!IsLineEnd(tail.at(0))) return false;
        tail.remove(0, tail.startsWith("\r\n") ? 2 : 1);
    }
    if (known.ownAppends.isEmpty()) return true;
    const QList<QByteArray> pieces = LinePieces(tail);
    QList<bool> gone(pieces.size(), false);
    QMultiHash<QByteArray, qsizetype> at;
    for (qsizetype i = 0; i < pieces.size(); ++i) at.insert(WithoutLineEnd(pieces.at(i)), i);
    for (const QByteArray& own : known.ownAppends) MarkOwnLines(pieces, gone, at, own);
    tail.clear();
    for (qsizetype i = 0; i < pieces.size(); ++i)
        if (!gone.at(i)) tail += pieces.at(i);
    return true;
}

// A save of another copy holds the lock for as long as writing and syncing the table takes: a few
// seconds for the largest tables on a slow disk. Past this, the holder is taken for stuck.
std::atomic<int> lockWaitLimitMs{10000};

std::mutex lockWaitShowMutex;
TableLockWaitShow& LockWaitShow() {
    static TableLockWaitShow show;
    return show;
}

// The process holding an flock on the lock file, as the kernel lists it ("进程 123 “name”"), or
// an empty text when it can't be told (another namespace, gone meanwhile).
QString LockHolder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    const QByteArray id = QByteArray(" ") + QByteArray::number(::major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(::minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(static_cast<qulonglong>(st.st_ino)) + ' ';
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    for (QByteArray line = locks.readLine(); !line.isEmpty(); line = locks.readLine()) {
        // "1: FLOCK  ADVISORY  WRITE 123 08:01:4567 0 EOF"; waiters are marked "->".
        if (line.contains("->") || !line.contains(" FLOCK ") || !(line.trimmed() + ' ').contains(id)) continue;
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 5) continue;
        bool ok = false;
        const long pid = words.at(4).toLong(&ok);
        if (!ok || pid <= 0) continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QString name =
            comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        return name.isEmpty() ? QStringLiteral("进程 %1").arg(pid) : QStringLiteral("进程 %1 “%2”").arg(pid).arg(name);
    }
    return {};
}

QString HolderPart(const QString& holder) {
    return holder.isEmpty() ? QStringLiteral("另一个程序") : QStringLiteral("另一个程序（%1）").arg(holder);
}

// Says a wait for the lock while it lasts: through the set show, or a box on the window's thread.
class LockWaitNotice {
public:
    LockWaitNotice() {
        std::lock_guard<std::mutex> lock(lockWaitShowMutex);
        show_ = LockWaitShow();
    }
    ~LockWaitNotice() {
        if (show_) {
            if (shown_) show_(QString());
        } else if (box_) {
            delete box_.data();
        }
    }
    LockWaitNotice(const LockWaitNotice&) = delete;
    LockWaitNotice& operator=(const LockWaitNotice&) = delete;

    void Say(const QString& text, int waitedMs, int limitMs) {
        shown_ = true;
        if (show_) {
            show_(text);
            return;
        }
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app || QThread::currentThread() != app->thread()) return;
        if (!box_) {
            box_ = new QProgressDialog(text, QString(), 0, limitMs, QApplication::activeWindow());
            box_->setWindowTitle(QStringLiteral("Kelvanor"));
            box_->setCancelButton(nullptr);
            box_->setWindowModality(Qt::ApplicationModal);
            box_->setMinimumDuration(0);
            box_->show();
        }
        box_->setLabelText(text);
        box_->setValue(std::min(waitedMs, limitMs));
        // Drawn and kept drawn; what the clerk types waits for the end of the wait.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    TableLockWaitShow show_;
    QPointer<QProgressDialog> box_;
    bool shown_ = false;
};

// Waits up to the limit for the lock fd is found held by; false when it stayed held.
bool WaitForLock(int fd, const QString& path, QString* holder) {
    using Clock = std::chrono::steady_clock;
    const int limitMs = lockWaitLimitMs.load();
    const auto start = Clock::now();
    LockWaitNotice notice;
    auto pause = std::chrono::milliseconds(1);
    bool looked = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return true; // no locks here: go on as without them
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (waited.count() >= limitMs) break;
        if (!looked) *holder = LockHolder(fd), looked = true;
        notice.Say(QStringLiteral("文件 %1 正被%2写入，正在等待它写完……（已等待 %3 秒，最多等待 %4 秒）")
                       .arg(QDir::toNativeSeparators(path), HolderPart(*holder))
                       .arg(waited.count() / 1000)
                       .arg((limitMs + 999) / 1000),
                   int(waited.count()), limitMs);
        std::this_thread::sleep_for(std::min(pause, std::chrono::milliseconds(limitMs) - waited));
        pause = std::min(pause * 2, std::chrono::milliseconds(5));
    }
    const QString now = LockHolder(fd);
    if (!now.isEmpty()) *holder = now;
    return false;
}

} // namespace

int TableLockWaitLimitMs() { return lockWaitLimitMs.load(); }
void SetTableLockWaitLimitMs(int ms) { lockWaitLimitMs.store(std::max(ms, 0)); }

void SetTableLockWaitShow(TableLockWaitShow show) {
    std::lock_guard<std::mutex> lock(lockWaitShowMutex);
    LockWaitShow() = std::move(show);
}

QString DecodeTableLine(const char* data, qsizetype size, RawLines* raw) {
    QString line;
    if (FromGbkFast(data, size, line)) return line;
    line = FromGbk(QByteArray::fromRawData(data, size));
    if (raw && !EncodesBackTo(line, data, size)) raw->append(RawLine{line, QByteArray(data, size)});
    return line;
}

bool EncodesBackTo(const QString& text, const char* data, qsizetype size) {
    const QByteArray again = ToGbk(text);
    return again.size() == size && std::memcmp(again.constData(), data, size_t(size)) == 0;
}

void RememberTableRead(const QString& path, const QByteArray& bytes, RawLines raw) {
    Stamp stamp;
    struct stat st {};
    if (LastReadStat(path, &st)) stamp = StampOfStat(st);
    // Read grown or changed after its stat: the stamp can't vouch for the bytes.
    if (stamp.size != bytes.size()) stamp = Stamp{};
    std::lock_guard<std::mutex> lock(tablesMutex);
    Tables().insert(TableKey(path), Known(bytes, stamp, std::move(raw)));
}

void RememberTableMissing(const QString& path) {
    std::lock_guard<std::mutex> lock(tablesMutex);
    Tables().insert(TableKey(path), Known(QByteArray(), Stamp{}, {}));
}

void ForgetTable(const QString& path) {
    std::lock_guard<std::mutex> lock(tablesMutex);
    Tables().remove(TableKey(path));
}

void ForgetTablesForTesting() {
    std::lock_guard<std::mutex> lock(tablesMutex);
    Tables().clear();
}

RawLineFinder::RawLineFinder(const QString& path, const std::function<QString(const QString&)>& key) {
    {
        std::lock_guard<std::mutex> lock(tablesMutex);
        const auto it = Tables().constFind(TableKey(path));
        if (it != Tables().constEnd()) lines_ = it->raw;
    }
    used_.fill(false, lines_.size());
    // Inserted last first: values() of a multi-hash come newest first, and the first read is served first.
    for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
        index_.insert(lines_.at(i).text, int(i));
        if (key) {
            const QString k = key(lines_.at(i).text);
            if (k != lines_.at(i).text) index_.insert(k, int(i));
        }
    }
}

const QByteArray* RawLineFinder::Take(const QString& text) {
    if (index_.isEmpty()) return nullptr;
    for (auto it = index_.constFind(text); it != index_.constEnd() && it.key() == text; ++it) {
        const int i = it.value();
        if (used_.at(i)) continue;
        used_[i] = true;
        taken_.append(lines_.at(i));
        return &lines_.at(i).bytes;
    }
    return nullptr;
}

QByteArray TableLinesBytes(const QStringList& lines, RawLineFinder& finder) {
    QByteArray out;
    qsizetype total = 0;
    for (const QString& line : lines) total += line.size() * 2 + 2;
    out.reserve(total);
    for (const QString& line : lines) {
        if (!AppendGbkFast(line, out)) {
            const QByteArray* raw = finder.Take(line);
            out += raw ? *raw : ToGbk(line);
        }
        out += "\r\n";
    }
    return out;
}

TableWriteLock::TableWriteLock(const QString& path) {
    const QFileInfo info(path);
    const QString lockPath = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
    const QByteArray name = QFile::encodeName(lockPath);
    // Owner-only: another account able to open it could hold it and stop every save. The file stays
    // after the lock is let go: removed, a copy waiting on it would go on holding a lock on a file
    // no longer at the name while a third copy locks a new one, and both would write the table.
    // Non-blocking open: a pipe put at the name would otherwise hang the open.
    fd_ = ::open(name.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        const int err = errno;
        if (err == ELOOP) error_ = QStringLiteral("锁文件 %1 是指向别处的链接，为安全起见没有写入。").arg(lockPath);
        // A folder that takes no new file takes no save's temporary either: with no save there is
        // nothing to keep an append from, and the append itself reports what it meets.
        else if (err != EACCES && err != EROFS && err != EPERM && err != ENOENT && err != ENOTDIR)
            error_ = QStringLiteral("无法打开锁文件 %1：%2").arg(lockPath, SystemErrorText(err));
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = QStringLiteral("锁文件 %1 不是普通文件，为安全起见没有写入。").arg(lockPath);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Another account's lock beside the clerk's files could be held by it for ever: every save would wait.
    if (!IsOwnUid(st.st_uid) && (OwnFilesRequired(lockPath) || OwnFilesRequired(path))) {
        error_ = ForeignFileText(lockPath, st.st_uid);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    QString holder;
    // A file system without locks: the save and the append go on as they did before locks.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR) ||
        WaitForLock(fd_, path, &holder))
        return;
    error_ = QStringLiteral("文件 %1 正被%2占用，等待 %3 秒后仍未释放，没有写入（锁文件 %4）。请稍后再试。")
                 .arg(QDir::toNativeSeparators(path), HolderPart(holder))
                 .arg((lockWaitLimitMs.load() + 999) / 1000)
                 .arg(QDir::toNativeSeparators(lockPath));
    ::close(fd_);
    fd_ = -1;
}

TableWriteLock::~TableWriteLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

bool TableWriteLock::Ok(QString* error) const {
    if (error_.isEmpty()) return true;
    if (error) *error = error_;
    return false;
}

void NoteTableAppend(const QString& path, const struct stat* before, const QByteArray& bytes) {
    std::lock_guard<std::mutex> lock(tablesMutex);
    const auto it = Tables().find(TableKey(path));
    if (it == Tables().end()) return;
    KnownTable& t = it.value();
    const Stamp was = before ? StampOfStat(*before) : Stamp{};
    const bool asKnown = was.exists ? was == t.stamp : !t.stamp.exists && t.size == 0;
    if (!asKnown) {
        t.ownAppends.append(bytes);
        return;
    }
    t.digest.Add(bytes.constData(), bytes.size());
    t.size += bytes.size();
    const Stamp now = StampOfPath(path);
    // Another append right after ours: the stamp can't vouch for what is known.
    t.stamp = now.size == t.size ? now : Stamp{};
}

bool SaveTableBytes(const QString& path, const QByteArray& bytes, const RawLines& kept, QStringList* appended,
                    QString* error) {
    if (appended) appended->clear();
    const QString key = TableKey(path);
    // Taken before the table's entry, as an append takes it: no append falls between the read of
    // what was appended and the rename.
    const TableWriteLock fileLock(path);
    if (!fileLock.Ok(error)) return false;
    std::lock_guard<std::mutex> lock(tablesMutex);
    const auto it = Tables().constFind(key);
    QByteArray out = bytes;
    RawLines raw = kept;
    const Stamp now = StampOfPath(path);
    if (it != Tables().constEnd() && now.exists && !(now == it->stamp)) {
        QByteArray current, tail;
        if (!ReadFileBytes(path, current, error)) return false;
        if (!AppendedSince(*it, current, tail)) {
            if (error) *error = ChangedText(path);
            return false;
        }
        if (!tail.isEmpty() && !out.isEmpty() && !IsLineEnd(out.back())) out += "\r\n";
        for (const QByteArray& piece : LinePieces(tail)) {
            out += piece;
            const QByteArray line = WithoutLineEnd(piece);
            const QString text = DecodeTableLine(line.constData(), line.size(), &raw);
            if (appended) appended->append(text);
        }
    }
    if (!WriteFileAtomic(path, out, error)) return false;
    Stamp written = StampOfPath(path);
    if (written.size != out.size()) written = Stamp{};
    Tables().insert(key, Known(out, written, std::move(raw)));
    return true;
}

} // namespace qm
