#pragma once
// The helper mode of the program ("qilmora --apply-upgrade <program> <pid>"): waits for the old
// program to end, keeps it as "<program>.old", renames "<program>.new" over it and starts it. When
// the swap or the start fails, the old program is put back and started, and the clerk told why.
#include <QString>
#include <QStringList>

#include <atomic>

namespace qm {

inline const QString kApplyUpgradeArg = QStringLiteral("--apply-upgrade");
// The program answers it with its version alone (the upgrade asks a new program file before the swap).
inline constexpr char kVersionArg[] = "--version";
constexpr int kUpgradeWaitMs = 30000;

// StartFailed: the new program did not start and the old one is back in place; RestoreFailed: nor
// could the old one be put back (it stays as "<program>.old").
enum class SwapResult { Done, StillRunning, NoNewFile, KeepOldFailed, RenameFailed, StartFailed, RestoreFailed };

// A program counts as started once its first window (the login or the main window) is up, not when
// its process exists: the helper makes the marker UpgradeStartMarker(its own pid) in the user's
// runtime folder before it starts the program, and the program, once its first window has been
// painted, removes the marker named by its parent's pid (InstallWindowUpNotice).
QString UpgradeStartMarker(qint64 helperPid);
// Called once by the program before its first window: removes the marker at that window's first paint.
void InstallWindowUpNotice();
// Starts Program in a session of its own and waits until its window is up (true), it ends, or
// WaitMs pass; then its whole process group is ended. Why gets what happened, to follow
// "新版程序" or "旧版程序" ("启动后立即退出（退出代码1）").
bool StartAndWaitForWindow(const QString& program, int waitMs, QString* why);
// How long the helper waits for a started program's window, and how long the upgrade window waits
// for a new program's version answer; tests shorten them.
struct UpgradeWaits {
    int StartMs = 45000;
    int VersionMs = 20000;
};
UpgradeWaits& UpgradeWaitTimes();

// True once the process has ended (or is a zombie); false after TimeoutMs.
bool WaitForProcessEnd(qint64 pid, int timeoutMs);

// The swap itself; Error gets the reason of a failure in Chinese. After a failed start the old
// program is back in place.
SwapResult ApplyUpgrade(const QString& program, qint64 pid, int timeoutMs, QString* error = nullptr);

// Whether File is an executable of this machine (ELF of this word size, byte order and processor)
// that starts and answers "--version" with Version within TimeoutMs; Why gets the reason otherwise.
// The query runs in a process group of its own, ended whole afterwards (a program that forks leaves
// nothing running); Stop, when set, ends it early. Blocks: the window runs it on a thread.
enum class NewProgramCheck { Ok, NotAProgram, DoesNotStart, OtherVersion, Stopped };
NewProgramCheck CheckNewProgram(const QString& file, const QString& version, int timeoutMs, QString* why = nullptr,
                                const std::atomic<bool>* stop = nullptr);

// The helper mode: Args are the arguments after kApplyUpgradeArg. Needs a QApplication (it may
// show messages). Returns the process exit code.
int UpgradeHelperMain(const QStringList& args);

} // namespace qm
