#include "upgrade/StartHandShake.h"

#include "platform/Folders.h"
#include "platform/TextFile.h"
#include "upgrade/UpgradeHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

struct Record {
    qint64 helper = 0;
    int confirmed = 0;
    QByteArray pending; // "<pid>:<start time>" of the start that tries the new program
};

Record Parse(const QByteArray& text) {
    Record r;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1).trimmed();
        if (key == "helper") r.helper = value.toLongLong();
        if (key == "confirmed") r.confirmed = value.toInt();
        if (key == "pending") r.pending = value;
    }
    return r;
}

QByteArray Format(const Record& r) {
    QByteArray text =
        "helper=" + QByteArray::number(r.helper) + "\nconfirmed=" + QByteArray::number(r.confirmed) + "\n";
    if (!r.pending.isEmpty()) text += "pending=" + r.pending + "\n";
    return text;
}

// The start time of a process (clock ticks since boot), so that a reused process id is not taken
// for the start that wrote it; empty when there is no such process.
QByteArray StartTime(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return {};
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // After "pid (comm)": state is the first field, starttime the 20th.
    if (fields.size() < 20 || fields.at(0) == "Z") return {};
    return fields.at(19);
}

QByteArray SelfTag() {
    const qint64 pid = ::getpid();
    return QByteArray::number(pid) + ':' + StartTime(pid);
}

bool TagAlive(const QByteArray& tag) {
    const qsizetype colon = tag.indexOf(':');
    if (colon <= 0) return false;
    const QByteArray when = StartTime(tag.left(colon).toLongLong());
    return !when.isEmpty() && when == tag.mid(colon + 1);
}

// Opens the record (no link followed, never another account's); Why gets the reason it can't be
// used, empty when it is simply not there.
int OpenRecord(const QString& path, int flags, QString* why) {
    why->clear();
    const int fd = ::open(Native(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP)
            *why =
                QStringLiteral("“%1”是指向别处的链接；为了安全，程序没有使用它。").arg(QDir::toNativeSeparators(path));
        else if (flags & O_CREAT) *why = qm::SystemErrorText(err); // the swap's own reason: the folder takes no file
        else if (err != ENOENT)
            *why = QStringLiteral("无法读取升级记录“%1”：%2")
                       .arg(QDir::toNativeSeparators(path), qm::SystemErrorText(err));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !qm::IsOwnUid(st.st_uid)) {
        *why = S_ISREG(st.st_mode)
                   ? qm::ForeignFileText(path, st.st_uid)
                   : QStringLiteral("“%1”不是一个普通文件，程序没有使用它。").arg(QDir::toNativeSeparators(path));
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray ReadFd(int fd) {
    QByteArray text(4096, '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? n : 0);
    return text;
}

bool WriteFd(int fd, const QByteArray& text) {
    return ::pwrite(fd, text.constData(), static_cast<size_t>(text.size()), 0) == text.size() &&
           ::ftruncate(fd, text.size()) == 0 && ::fsync(fd) == 0;
}

// The record rewritten in place (the helper holds its lock on this very file).
void Update(const QString& path, const std::function<void(Record&)>& change) {
    QString why;
    const int fd = OpenRecord(path, O_RDWR, &why);
    if (fd < 0) return;
    Record r = Parse(ReadFd(fd));
    change(r);
    WriteFd(fd, Format(r));
    ::close(fd);
}

// Whether two names hold the same program: one file, or the same bytes.
bool SameProgram(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(Native(a).constData(), &sa) != 0 || ::stat(Native(b).constData(), &sb) != 0) return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
    if (sa.st_size != sb.st_size) return false;
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
    while (!fa.atEnd())
        if (fa.read(1 << 16) != fb.read(1 << 16)) return false;
    return true;
}

QString RuntimeFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

// Markers of helpers that are gone (killed while they waited): nothing will read them any more.
void RemoveStaleMarkers() {
    const QString dir = RuntimeFolder();
    for (const QString& name : QDir(dir).entryList({QStringLiteral("qilmora-upgrade-*")}, QDir::Files | QDir::System)) {
        bool ok = false;
        const qint64 pid = name.mid(int(qstrlen("qilmora-upgrade-"))).toLongLong(&ok);
        if (!ok || pid <= 0 || !StartTime(pid).isEmpty()) continue;
        struct stat st {};
        const QByteArray path = Native(dir + QLatin1Char('/') + name);
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && qm::IsOwnUid(st.st_uid))
            ::unlink(path.constData());
    }
}

void WriteMarker(qint64 helperPid, const char* mark) {
    if (helperPid <= 1) return;
    // Only a marker the helper made: none is created here.
    const int fd = ::open(Native(qm::UpgradeStartMarker(helperPid)).constData(),
                          O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    const ssize_t n = ::write(fd, mark, qstrlen(mark));
    (void)n;
    ::close(fd);
}

class ConfirmTimer final : public QObject {
public:
    ConfirmTimer(QWidget* window, qm::StartHandShake* shake) : QObject(window), shake_(shake) {}

private:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            shake_->NoteMainWindow();
            // A timer fires only while the event loop runs: a window that froze or died is no start.
            QTimer::singleShot(qm::kStartConfirmMs, this, [this] { shake_->Confirm(); });
        }
        return false;
    }
    qm::StartHandShake* shake_;
    bool seen_ = false;
};

} // namespace

namespace qm {

QString UpgradeStateFile(const QString& program) { return program + QStringLiteral(".upgrade"); }

QString StartHandShake::UpgradingMessage() { return QStringLiteral("正在升级程序，请在升级完成后再启动程序。"); }

QString StartHandShake::RestoreQuestion() {
    return QStringLiteral("上次升级的新版程序没有正常运行，是否恢复旧版程序？");
}

StartHandShake::StartHandShake(QString program) : program_(std::move(program)), helperPid_(::getppid()) {
    WriteMarker(helperPid_, kMarkRun);
    const int fd = OpenRecord(UpgradeStateFile(program_), O_RDONLY, &why_);
    if (fd < 0) {
        if (!why_.isEmpty()) verdict_ = Verdict::Unreadable;
        return;
    }
    const Record r = Parse(ReadFd(fd));
    const bool helperAtWork = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    helperChild_ = helperAtWork && r.helper > 0 && r.helper == helperPid_;
    if (helperAtWork && !helperChild_) {
        verdict_ = Verdict::Upgrading;
        return;
    }
    const QString old = program_ + QStringLiteral(".old");
    swapped_ = QFileInfo::exists(old) && !SameProgram(program_, old);
    confirmed_ = r.confirmed;
    // A try that began and ended before its confirmation: the new program did not run.
    if (swapped_ && !helperChild_ && !r.pending.isEmpty() && !TagAlive(r.pending)) verdict_ = Verdict::AskRestore;
}

bool StartHandShake::RestoreOld(QString* why) {
    const QByteArray old = Native(program_ + QStringLiteral(".old"));
    if (std::rename(old.constData(), Native(program_).constData()) != 0) {
        if (why) *why = RenameFromErrorText(program_ + QStringLiteral(".old"), errno);
        return false;
    }
    ::unlink(Native(UpgradeStateFile(program_)).constData());
    RemoveStaleMarkers();
    const int dir = ::open(Native(QFileInfo(program_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    swapped_ = false;
    return true;
}

void StartHandShake::BeginTry() {
    if (verdict_ == Verdict::Upgrading || verdict_ == Verdict::Unreadable) return;
    RemoveStaleMarkers();
    const QString record = UpgradeStateFile(program_);
    if (!swapped_) {
        // What a helper left before its swap (killed, or the program stayed as it was).
        if (helperChild_ || !QFileInfo::exists(record)) return;
        QString why;
        if (const int fd = OpenRecord(record, O_RDONLY, &why); fd >= 0) {
            ::close(fd);
            const QString old = program_ + QStringLiteral(".old");
            struct stat sp {
            }, so{};
            if (::stat(Native(program_).constData(), &sp) == 0 && ::lstat(Native(old).constData(), &so) == 0 &&
                sp.st_dev == so.st_dev && sp.st_ino == so.st_ino)
                ::unlink(Native(old).constData());
            ::unlink(Native(record).constData());
        }
        return;
    }
    Update(record, [](Record& r) { r.pending = SelfTag(); });
}

void StartHandShake::NoteLoginPrompt() { WriteMarker(helperPid_, kMarkLogin); }

void StartHandShake::NoteLoginRefused() {
    if (swapped_) Update(UpgradeStateFile(program_), [](Record& r) { r.pending.clear(); });
    WriteMarker(helperPid_, kMarkNoLogin);
}

void StartHandShake::NoteMainWindow() { WriteMarker(helperPid_, kMarkMain); }

SwapRecord::~SwapRecord() {
    if (fd_ < 0) return;
    ::unlink(Native(path_).constData());
    ::close(fd_);
}

bool SwapRecord::Take(const QString& program, QString* why, bool* busy) {
    *busy = false;
    path_ = UpgradeStateFile(program);
    const int fd = OpenRecord(path_, O_RDWR | O_CREAT, why);
    if (fd < 0) {
        if (why->isEmpty()) *why = SystemErrorText(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *busy = true;
        ::close(fd);
        return false;
    }
    Record r;
    r.helper = ::getpid();
    if (!WriteFd(fd, Format(r))) {
        *why = SystemErrorText(errno);
        ::unlink(Native(path_).constData());
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SwapRecord::Keep(bool confirmed) {
    if (fd_ < 0) return;
    Record r = Parse(ReadFd(fd_));
    if (confirmed) r.confirmed = std::max(r.confirmed, 1);
    r.pending.clear();
    WriteFd(fd_, Format(r));
    ::close(fd_);
    fd_ = -1;
}

void StartHandShake::ConfirmAfterFirstPaint(QWidget* window) {
    window->installEventFilter(new ConfirmTimer(window, this));
}

void StartHandShake::Confirm() {
    if (swapped_) {
        const QString record = UpgradeStateFile(program_);
        if (helperChild_ || confirmed_ < 1) {
            Update(record, [](Record& r) {
                r.confirmed = 1;
                r.pending.clear();
            });
        } else {
            // The new program came up at a later start too: the old one is no longer needed.
            ::unlink(Native(program_ + QStringLiteral(".old")).constData());
            ::unlink(Native(record).constData());
        }
        swapped_ = false;
    }
    // The helper reads the marker's absence as the confirmation.
    if (helperPid_ > 1) ::unlink(Native(UpgradeStartMarker(helperPid_)).constData());
    RemoveStaleMarkers();
}

} // namespace qm
