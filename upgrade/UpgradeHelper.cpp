#include "upgrade/UpgradeHelper.h"

#include "platform/Messages.h"
#include "platform/TextFile.h"
#include "upgrade/StartHandShake.h"
#include "upgrade/UpgradeConfig.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

QByteArray UpgradeHelperNative(const QString& path) { return QFile::encodeName(path); }

QString LastError() { return qm::SystemErrorText(errno); }

} // namespace

namespace qm {

QString RenameFromErrorText(const QString& from, int err) {
    // ENOENT names a missing folder only when the folder is missing.
    if (err == ENOENT && QFileInfo(from).absoluteDir().exists())
        return QStringLiteral("文件“%1”已经不存在").arg(QDir::toNativeSeparators(from));
    return SystemErrorText(err);
}

} // namespace qm

namespace {

// The ELF identification (class, byte order) and processor of a file; empty when it is no ELF file.
QByteArray ElfMachine(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = f.read(20);
    if (head.size() < 20 || !head.startsWith("\x7f"
                                             "ELF"))
        return {};
    // EI_CLASS, EI_DATA; e_type (16, 2 bytes) must be an executable or a position-independent one;
    // e_machine (18, 2 bytes).
    const bool little = head.at(5) == 1;
    const int type =
        little ? quint8(head.at(16)) | (quint8(head.at(17)) << 8) : (quint8(head.at(16)) << 8) | quint8(head.at(17));
    if (type != 2 && type != 3) return {};
    return head.mid(4, 2) + head.mid(18, 2);
}

// Program as the leader of a new session (so that its whole process group can be ended), in its folder.
pid_t SpawnInOwnSession(const QString& program, int* err) {
    const QByteArray path = UpgradeHelperNative(program);
    const QByteArray dir = UpgradeHelperNative(QFileInfo(program).absolutePath());
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    // Nothing of the helper's but its standard streams goes with it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = -1;
    *err = posix_spawn(&pid, path.constData(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return *err == 0 ? pid : -1;
}

// The status of a child that has ended, in words; When says how far it had come ("启动后立即").
QString EndedText(int status, const QString& when) {
    if (WIFEXITED(status)) return when + QStringLiteral("退出（退出代码%1）").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return when + QStringLiteral("异常退出（信号%1：%2）")
                          .arg(WTERMSIG(status))
                          .arg(QString::fromLocal8Bit(::strsignal(WTERMSIG(status))));
    return when + QStringLiteral("退出");
}

QByteArray ReadMarker(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    char buf[16];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
}

// Ends the group the program leads, then the program itself (reaped).
void EndGroup(pid_t pid) {
    ::kill(-pid, SIGTERM);
    for (int i = 0; i < 20; ++i) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

bool IsZombie(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.read(4096);
    // "pid (comm) S ...": the state follows the last ')', since comm may hold one.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'Z';
}

bool ProcessGone(qint64 pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
    return IsZombie(pid);
}

void SyncDir(const QString& file) {
    const int dir =
        ::open(UpgradeHelperNative(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

// A copy of From at To (created new, with From's mode, synced); Err gets the reason of a failure.
bool CopyFile(const QString& from, const QString& to, int* err) {
    const int in = ::open(UpgradeHelperNative(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *err = errno;
        return false;
    }
    struct stat st {};
    const int out = ::fstat(in, &st) == 0 ? ::open(UpgradeHelperNative(to).constData(),
                                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777)
                                          : -1;
    if (out < 0) {
        *err = errno;
        ::close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            *err = errno;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                *err = w < 0 ? errno : ENOSPC;
            } else {
                done += w;
            }
        }
        if (!ok) break;
    }
    if (ok && ::fsync(out) != 0) {
        ok = false;
        *err = errno;
    }
    if (::close(out) != 0 && ok) {
        ok = false;
        *err = errno;
    }
    ::close(in);
    if (!ok) ::unlink(UpgradeHelperNative(to).constData());
    return ok;
}

// The old program under "<program>.old": a second name for the same file where the file system
// allows it, else a copy. Err gets the reason of the failure that counts (the copy's, not the link's).
bool KeepOld(const QString& program, const QString& old, int* err) {
    ::unlink(UpgradeHelperNative(old).constData());
    if (::link(UpgradeHelperNative(program).constData(), UpgradeHelperNative(old).constData()) == 0) return true;
    const int linkErr = errno;
    // A disk that can't be written gets no copy either: its own reason is the one to give.
    if (linkErr == EROFS || linkErr == ENOSPC || linkErr == EDQUOT || linkErr == EACCES) {
        *err = linkErr;
        return false;
    }
    return CopyFile(program, old, err);
}

// The children of this (single-threaded) process, from /proc; at most Max. Only what a forked
// child may call.
int ChildrenOfSelf(pid_t* out, int max) {
    char path[64];
    const pid_t self = ::getpid();
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", int(self), int(self));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[4096];
    int count = 0;
    long value = -1;
    for (ssize_t n; count < max && (n = ::read(fd, buf, sizeof buf)) > 0;) {
        for (ssize_t i = 0; i < n && count < max; ++i) {
            if (buf[i] >= '0' && buf[i] <= '9') {
                value = (value < 0 ? 0 : value * 10) + (buf[i] - '0');
            } else if (value >= 0) {
                out[count++] = pid_t(value);
                value = -1;
            }
        }
    }
    if (value >= 0 && count < max) out[count++] = pid_t(value);
    ::close(fd);
    return count;
}

struct VersionQuery {
    bool started = false;
    bool finished = false; // ended on its own within the time
    int status = 0;
    QByteArray output; // its first 256 bytes
};

// Runs "File --version" under a reaper: a forked process that is the subreaper of everything the
// query starts (a child that leaves its session with setsid() as well) and, once the query has
// ended, been stopped or run out of time, ends all of it before it reports. Nothing the query
// started outlives the check.
VersionQuery RunVersionQuery(const QString& file, int timeoutMs, const std::atomic<bool>* stop) {
    VersionQuery q;
    int out[2], halt[2], report[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return q;
    if (::pipe2(halt, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return q;
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        for (int fd : {out[0], out[1], halt[0], halt[1]}) ::close(fd);
        return q;
    }
    const QByteArray path = UpgradeHelperNative(file);
    const QByteArray arg(qm::kVersionArg);
    const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t reaper = ::fork();
    if (reaper == 0) {
        // Only what a forked child of a threaded process may call from here on.
        for (int fd : {out[0], halt[1], report[0]}) ::close(fd);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        const pid_t query = ::fork();
        if (query == 0) {
            ::setpgid(0, 0);
            if (devnull >= 0) ::dup2(devnull, 0);
            ::dup2(out[1], 1);
            char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(arg.constData()), nullptr};
            ::execv(path.constData(), argv);
            _exit(127);
        }
        int result[3] = {query > 0 ? 1 : 0, 0, 0}; // started, finished, status
        while (query > 0) {
            pollfd p{halt[0], POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) break; // told to stop (or the program is gone)
            if (::waitpid(query, &result[2], WNOHANG) == query) {
                result[1] = 1;
                break;
            }
        }
        // Every descendant is ours now, or becomes ours when its parent ends: end them all.
        for (;;) {
            pid_t children[256];
            const int n = ChildrenOfSelf(children, 256);
            for (int i = 0; i < n; ++i) ::kill(children[i], SIGKILL);
            int status = 0;
            const pid_t ended = ::waitpid(-1, &status, 0);
            if (ended < 0 && errno == EINTR) continue;
            if (ended < 0) break; // no child left
        }
        const ssize_t w = ::write(report[1], result, sizeof result);
        _exit(w == sizeof result ? 0 : 1);
    }
    for (int fd : {out[1], halt[0], report[1]}) ::close(fd);
    if (devnull >= 0) ::close(devnull);
    if (reaper < 0) {
        for (int fd : {out[0], halt[1], report[0]}) ::close(fd);
        return q;
    }
    QElapsedTimer waited;
    waited.start();
    bool halted = false;
    int result[3] = {0, 0, 0};
    for (bool reported = false; !reported;) {
        if (!halted && ((stop && stop->load()) || waited.elapsed() >= timeoutMs)) {
            ::close(halt[1]);
            halted = true;
        }
        pollfd fds[2] = {{report[0], POLLIN, 0}, {out[0], POLLIN, 0}};
        if (::poll(fds, out[0] >= 0 ? 2 : 1, 100) <= 0) continue;
        if (fds[1].revents) {
            char buf[512];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n > 0 && q.output.size() < 256) q.output.append(buf, std::min<qsizetype>(n, 256 - q.output.size()));
            if (n == 0) {
                ::close(out[0]);
                out[0] = -1;
            }
        }
        if (fds[0].revents) {
            if (::read(report[0], result, sizeof result) != sizeof result) result[0] = result[1] = 0;
            reported = true;
        }
    }
    if (out[0] >= 0) {
        // What it wrote just before it ended.
        char buf[512];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0 && q.output.size() < 256;)
            q.output.append(buf, std::min<qsizetype>(n, 256 - q.output.size()));
        ::close(out[0]);
    }
    if (!halted) ::close(halt[1]);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(reaper, &status, 0) < 0 && errno == EINTR) {}
    q.started = result[0] != 0;
    q.finished = result[1] != 0;
    q.status = result[2];
    return q;
}

} // namespace

namespace qm {

bool WaitForProcessEnd(qint64 pid, int timeoutMs) {
    if (pid <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ProcessGone(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

QString UpgradeStartMarker(qint64 helperPid) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir + QStringLiteral("/qilmora-upgrade-%1").arg(helperPid);
}

UpgradeWaits& UpgradeWaitTimes() {
    static UpgradeWaits waits;
    return waits;
}

bool StartAndWaitForWindow(const QString& program, int waitMs, QString* why, bool* notLoggedIn) {
    const auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    if (notLoggedIn) *notLoggedIn = false;
    const QByteArray marker = UpgradeHelperNative(UpgradeStartMarker(::getpid()));
    ::unlink(marker.constData());
    const int made = ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
    int err = 0;
    const pid_t pid = SpawnInOwnSession(program, &err);
    if (pid <= 0) {
        ::unlink(marker.constData());
        return fail(QStringLiteral("无法启动（%1）")
                        .arg(err == ENOEXEC ? QStringLiteral("文件不是这台电脑能运行的程序") : SystemErrorText(err)));
    }
    if (UpgradeWaitTimes().AtStep) UpgradeWaitTimes().AtStep(SwapStep::StartWait);
    QElapsedTimer waited;
    waited.start();
    // Without a marker (no runtime folder) a program that still runs after a few seconds counts.
    const int limit = made >= 0 ? waitMs : std::min(waitMs, 5000);
    QByteArray mark;
    for (;;) {
        if (made >= 0 && ::access(marker.constData(), F_OK) != 0) return true;
        // Each step the program reports starts the wait anew; the login prompt waits for the clerk.
        if (const QByteArray now = made >= 0 ? ReadMarker(marker) : QByteArray(); now != mark) {
            mark = now;
            waited.restart();
        }
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
            // Anything it forked goes with it.
            ::kill(-pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            // The marker may have gone just before it ended.
            const bool confirmed = made >= 0 && ::access(marker.constData(), F_OK) != 0;
            mark = made >= 0 ? ReadMarker(marker) : mark;
            ::unlink(marker.constData());
            if (confirmed) return true;
            if (mark == kMarkNoLogin) {
                if (notLoggedIn) *notLoggedIn = true;
                return fail(QStringLiteral("没有登录就退出了"));
            }
            const QString when = mark == kMarkMain    ? QStringLiteral("打开主窗口后不久")
                                 : mark == kMarkLogin ? QStringLiteral("在登录窗口打开后")
                                                      : QStringLiteral("启动后立即");
            return fail(EndedText(status, when));
        }
        if (mark != kMarkLogin && waited.elapsed() >= limit) {
            if (made < 0) return true;
            EndGroup(pid);
            ::unlink(marker.constData());
            const int seconds = (waitMs + 999) / 1000;
            return fail(mark == kMarkMain ? QStringLiteral("打开主窗口后%1秒内没有正常运行（已经结束它）").arg(seconds)
                                          : QStringLiteral("启动后%1秒内没有打开窗口（已经结束它）").arg(seconds));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

SwapResult ApplyUpgrade(const QString& program, qint64 pid, int timeoutMs, QString* error, SwapRecord* record) {
    const QString newFile = program + QStringLiteral(".new");
    const QString oldFile = program + QStringLiteral(".old");
    auto fail = [error](SwapResult r, const QString& why) {
        if (error) *error = why;
        return r;
    };
    // The record is held from before the old program's end to the new program's hand-shake: a
    // start meanwhile says the upgrade runs instead of taking the program's place.
    SwapRecord own;
    if (!record) record = &own;
    QString why;
    if (bool busy = false; !record->Take(program, &why, &busy))
        return busy ? fail(SwapResult::Busy, QStringLiteral("另一个升级正在进行"))
                    : fail(SwapResult::KeepOldFailed, why);
    const auto step = [](SwapStep s) {
        if (UpgradeWaitTimes().AtStep) UpgradeWaitTimes().AtStep(s);
    };
    step(SwapStep::OldEnd);
    if (!WaitForProcessEnd(pid, timeoutMs)) return fail(SwapResult::StillRunning, QStringLiteral("旧版程序没有退出"));
    if (!QFileInfo::exists(newFile)) return fail(SwapResult::NoNewFile, QStringLiteral("没有找到下载的新版程序"));
    int err = 0;
    if (QFileInfo::exists(program) && !KeepOld(program, oldFile, &err))
        return fail(SwapResult::KeepOldFailed, SystemErrorText(err));
    step(SwapStep::OldKept);
    ::chmod(UpgradeHelperNative(newFile).constData(), 0755);
    // One rename replaces the program atomically: it is either the old or the new file.
    if (std::rename(UpgradeHelperNative(newFile).constData(), UpgradeHelperNative(program).constData()) != 0) {
        why = LastError();
        if (!QFileInfo::exists(program))
            std::rename(UpgradeHelperNative(oldFile).constData(), UpgradeHelperNative(program).constData());
        return fail(SwapResult::RenameFailed, why);
    }
    SyncDir(program);
    step(SwapStep::Swapped);
    // Started means its main window has been up with its event loop running: a program that ends,
    // crashes or shows nothing is replaced by the old one again.
    bool notLoggedIn = false;
    if (StartAndWaitForWindow(program, UpgradeWaitTimes().StartMs, &why, &notLoggedIn)) {
        record->Keep(true);
        return SwapResult::Done;
    }
    // Not judged: the next start tries it (the old program stays until one does).
    if (notLoggedIn) {
        record->Keep(false);
        return SwapResult::NotLoggedIn;
    }
    // The old program goes back in its place, again in one rename.
    if (std::rename(UpgradeHelperNative(oldFile).constData(), UpgradeHelperNative(program).constData()) != 0)
        return fail(SwapResult::RestoreFailed,
                    why + QStringLiteral("，旧版程序也没能恢复（%1）").arg(RenameFromErrorText(oldFile, errno)));
    SyncDir(program);
    return fail(SwapResult::StartFailed, why);
}

NewProgramCheck CheckNewProgram(const QString& file, const QString& version, int timeoutMs, QString* why,
                                const std::atomic<bool>* stop) {
    auto fail = [why](NewProgramCheck r, const QString& text) {
        if (why) *why = text;
        return r;
    };
    const QByteArray machine = ElfMachine(file);
    if (machine.isEmpty() || machine != ElfMachine(QStringLiteral("/proc/self/exe")))
        return fail(NewProgramCheck::NotAProgram, QStringLiteral("下载的文件不是这台电脑能运行的程序"));
    QFile::setPermissions(file, QFileInfo(file).permissions() | QFile::ExeOwner);
    const VersionQuery query = RunVersionQuery(file, timeoutMs, stop);
    if (query.started && !query.finished) {
        if (stop && stop->load()) return fail(NewProgramCheck::Stopped, QString());
        return fail(NewProgramCheck::DoesNotStart,
                    QStringLiteral("下载的新版程序启动后%1秒内没有回答它的版本").arg((timeoutMs + 999) / 1000));
    }
    if (!query.started || !WIFEXITED(query.status) || WEXITSTATUS(query.status) != 0)
        return fail(NewProgramCheck::DoesNotStart, QStringLiteral("下载的新版程序无法正常启动"));
    const QString answer = QString::fromUtf8(query.output).trimmed();
    // The same version however written ("2.1" and "2.1.0").
    if (answer.isEmpty() || CompareVersions(answer, version) != 0)
        return fail(
            NewProgramCheck::OtherVersion,
            QStringLiteral("下载的新版程序的版本（%1）与升级信息中的版本（%2）不符").arg(answer, version.trimmed()));
    return NewProgramCheck::Ok;
}

int UpgradeHelperMain(const QStringList& args) {
    bool pidOk = false;
    const qint64 pid = args.size() == 2 ? args.at(1).toLongLong(&pidOk) : 0;
    if (args.size() != 2 || args.at(0).isEmpty() || !pidOk || pid <= 0) {
        ShowMessage(MsgKind::Information, QStringLiteral("Qilmora软件升级专用程序"), QStringLiteral("提示"));
        return args.isEmpty() ? 0 : 2;
    }
    const QString program = args.at(0);
    QString why;
    // Held (and a start meanwhile told the upgrade runs) until the old program is up again too.
    SwapRecord record;
    const SwapResult result = ApplyUpgrade(program, pid, kUpgradeWaitMs, &why, &record);
    // Whatever failed, the clerk is left with a running program where one can start; "restarted"
    // is said only once its window is up.
    const auto oldStarts = [&program] {
        QString oldWhy;
        return StartAndWaitForWindow(program, UpgradeWaitTimes().StartMs, &oldWhy, nullptr)
                   ? QStringLiteral("\n已经重新启动旧版程序。")
                   : QStringLiteral("\n旧版程序也没有正常启动（%1），请手动启动。").arg(oldWhy);
    };
    switch (result) {
    case SwapResult::Done: return 0;
    case SwapResult::NotLoggedIn:
        ShowInformation(QStringLiteral("新版程序已经安装，但这次启动没有登录，还不能确认它能正常运行；"
                                       "旧版程序保留到新版程序正常运行为止。"));
        return 0;
    case SwapResult::Busy: ShowWarning(QStringLiteral("另一个升级正在进行，这次升级没有进行。")); return 1;
    case SwapResult::StillRunning:
        ShowWarning(QStringLiteral("旧版程序没有退出，升级没有完成。请关闭程序后重新升级。"));
        return 1;
    case SwapResult::NoNewFile:
        ShowWarning(QStringLiteral("没有找到下载的新版程序，升级没有完成。") + oldStarts());
        return 1;
    case SwapResult::KeepOldFailed:
    case SwapResult::RenameFailed:
        ShowWarning(QStringLiteral("新版程序无法替换旧版程序，升级没有完成：") + why + oldStarts());
        return 1;
    case SwapResult::StartFailed:
        ShowWarning(QStringLiteral("新版程序") + why + QStringLiteral("，已经恢复旧版程序，升级没有完成。") +
                    oldStarts());
        return 1;
    case SwapResult::RestoreFailed:
        if (!QFileInfo::exists(program + QStringLiteral(".old"))) {
            ShowWarning(QStringLiteral("新版程序%1。请重新安装程序。").arg(why));
            return 1;
        }
        ShowWarning(QStringLiteral("新版程序%1。旧版程序保存为 %2，请改回原名 %3 后启动。")
                        .arg(why, program + QStringLiteral(".old"), QFileInfo(program).fileName()));
        return 1;
    }
    return 1;
}

} // namespace qm
