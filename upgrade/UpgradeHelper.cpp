#include "upgrade/UpgradeHelper.h"

#include "platform/Messages.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

QString LastError() { return QString::fromLocal8Bit(std::strerror(errno)); }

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
    const int dir = ::open(Native(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

// The old program under "<program>.old": a second name for the same file where the file system
// allows it, else a copy.
bool KeepOld(const QString& program, const QString& old) {
    ::unlink(Native(old).constData());
    if (::link(Native(program).constData(), Native(old).constData()) == 0) return true;
    if (!QFile::copy(program, old)) return false;
    QFile::setPermissions(old, QFileInfo(program).permissions());
    return true;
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

SwapResult ApplyUpgrade(const QString& program, qint64 pid, int timeoutMs, QString* error) {
    const QString newFile = program + QStringLiteral(".new");
    const QString oldFile = program + QStringLiteral(".old");
    auto fail = [error](SwapResult r, const QString& why) {
        if (error) *error = why;
        return r;
    };
    if (!WaitForProcessEnd(pid, timeoutMs))
        return fail(SwapResult::StillRunning, QStringLiteral("old program still running"));
    if (!QFileInfo::exists(newFile)) return fail(SwapResult::NoNewFile, QStringLiteral("no new program"));
    if (QFileInfo::exists(program) && !KeepOld(program, oldFile)) return fail(SwapResult::KeepOldFailed, LastError());
    ::chmod(Native(newFile).constData(), 0755);
    // One rename replaces the program atomically: it is either the old or the new file.
    if (std::rename(Native(newFile).constData(), Native(program).constData()) != 0) {
        const QString why = LastError();
        if (!QFileInfo::exists(program)) std::rename(Native(oldFile).constData(), Native(program).constData());
        return fail(SwapResult::RenameFailed, why);
    }
    SyncDir(program);
    if (!QProcess::startDetached(program, {}, QFileInfo(program).absolutePath()))
        return fail(SwapResult::StartFailed, QStringLiteral("cannot start"));
    return SwapResult::Done;
}

int UpgradeHelperMain(const QStringList& args) {
    const QString log = qEnvironmentVariable("QM_UPGRADE_MESSAGE_LOG");
    if (!log.isEmpty()) SetMessageHandler(MakeFileMessageLog(log));

    bool pidOk = false;
    const qint64 pid = args.size() == 2 ? args.at(1).toLongLong(&pidOk) : 0;
    if (args.size() != 2 || args.at(0).isEmpty() || !pidOk || pid <= 0) {
        ShowMessage(MsgKind::Information, QStringLiteral("Qilmora软件升级专用程序"), QStringLiteral("提示"));
        return args.isEmpty() ? 0 : 2;
    }
    QString why;
    switch (ApplyUpgrade(args.at(0), pid, kUpgradeWaitMs, &why)) {
    case SwapResult::Done: return 0;
    case SwapResult::StillRunning:
        ShowWarning(QStringLiteral("旧版程序没有退出，升级没有完成。请关闭程序后重新升级。"));
        return 1;
    case SwapResult::NoNewFile: ShowWarning(QStringLiteral("没有找到下载的新版程序，升级没有完成。")); return 1;
    case SwapResult::KeepOldFailed:
    case SwapResult::RenameFailed:
        ShowWarning(QStringLiteral("新版程序无法替换旧版程序，升级没有完成：") + why);
        return 1;
    case SwapResult::StartFailed:
        ShowWarning(QStringLiteral("程序已经升级，但无法启动新版程序，请手动启动。"));
        return 1;
    }
    return 1;
}

} // namespace qm
