#include "upgrade/UpgradeHelper.h"

#include "platform/Messages.h"
#include "platform/TextFile.h"
#include "upgrade/UpgradeConfig.h"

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

QString LastError() { return qm::SystemErrorText(errno); }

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

bool StartProgram(const QString& program) {
    return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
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
    if (!WaitForProcessEnd(pid, timeoutMs)) return fail(SwapResult::StillRunning, QStringLiteral("旧版程序没有退出"));
    if (!QFileInfo::exists(newFile)) return fail(SwapResult::NoNewFile, QStringLiteral("没有找到下载的新版程序"));
    if (QFileInfo::exists(program) && !KeepOld(program, oldFile)) return fail(SwapResult::KeepOldFailed, LastError());
    ::chmod(Native(newFile).constData(), 0755);
    // One rename replaces the program atomically: it is either the old or the new file.
    if (std::rename(Native(newFile).constData(), Native(program).constData()) != 0) {
        const QString why = LastError();
        if (!QFileInfo::exists(program)) std::rename(Native(oldFile).constData(), Native(program).constData());
        return fail(SwapResult::RenameFailed, why);
    }
    SyncDir(program);
    if (StartProgram(program)) return SwapResult::Done;
    // The old program goes back in its place, again in one rename.
    if (std::rename(Native(oldFile).constData(), Native(program).constData()) != 0)
        return fail(SwapResult::RestoreFailed, LastError());
    SyncDir(program);
    return fail(SwapResult::StartFailed, QStringLiteral("新版程序无法启动"));
}

NewProgramCheck CheckNewProgram(const QString& file, const QString& version, int timeoutMs, QString* why) {
    auto fail = [why](NewProgramCheck r, const QString& text) {
        if (why) *why = text;
        return r;
    };
    const QByteArray machine = ElfMachine(file);
    if (machine.isEmpty() || machine != ElfMachine(QStringLiteral("/proc/self/exe")))
        return fail(NewProgramCheck::NotAProgram, QStringLiteral("下载的文件不是这台电脑能运行的程序"));
    QFile::setPermissions(file, QFileInfo(file).permissions() | QFile::ExeOwner);
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.setStandardInputFile(QProcess::nullDevice());
    query.start(file, {QString::fromLatin1(kVersionArg)});
    if (!query.waitForStarted(timeoutMs))
        return fail(NewProgramCheck::DoesNotStart, QStringLiteral("下载的新版程序无法正常启动"));
    if (!query.waitForFinished(timeoutMs)) {
        query.kill();
        query.waitForFinished(5000);
        return fail(NewProgramCheck::DoesNotStart, QStringLiteral("下载的新版程序启动后没有回答它的版本"));
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return fail(NewProgramCheck::DoesNotStart, QStringLiteral("下载的新版程序无法正常启动"));
    const QString answer = QString::fromUtf8(query.readAllStandardOutput().left(256)).trimmed();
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
    const SwapResult result = ApplyUpgrade(program, pid, kUpgradeWaitMs, &why);
    // Whatever failed, the clerk is left with a running program where one can start.
    const auto oldStarts = [&program] {
        return StartProgram(program) ? QStringLiteral("\n已经重新启动旧版程序。")
                                     : QStringLiteral("\n旧版程序也无法启动，请手动启动。");
    };
    switch (result) {
    case SwapResult::Done: return 0;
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
        ShowWarning(QStringLiteral("新版程序无法启动，已经恢复旧版程序，升级没有完成。") + oldStarts());
        return 1;
    case SwapResult::RestoreFailed:
        ShowWarning(
            QStringLiteral("新版程序无法启动，旧版程序也没能恢复（%1）。旧版程序保存为 %2，请改回原名 %3 后启动。")
                .arg(why, program + QStringLiteral(".old"), QFileInfo(program).fileName()));
        return 1;
    }
    return 1;
}

} // namespace qm
