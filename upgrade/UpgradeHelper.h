#pragma once
// The helper mode of the program ("qilmora --apply-upgrade <program> <pid>"): waits for the old
// program to end, keeps it as "<program>.old", renames "<program>.new" over it and starts it. When
// the swap or the start fails, the old program is put back and started, and the clerk told why.
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace qm {

inline const QString kApplyUpgradeArg = QStringLiteral("--apply-upgrade");
// The program answers it with its version alone (the upgrade asks a new program file before the swap).
inline constexpr char kVersionArg[] = "--version";
constexpr int kUpgradeWaitMs = 30000;

// StartFailed: the new program did not start and the old one is back in place; RestoreFailed: nor
// could the old one be put back (it stays as "<program>.old").
// NotLoggedIn: swapped, but the new program ended at its login prompt (not judged: the next start
// tries it); Busy: another helper holds the program's record.
enum class SwapResult {
    Done,
    NotLoggedIn,
    Busy,
    StillRunning,
    NoNewFile,
    KeepOldFailed,
    RenameFailed,
    StartFailed,
    RestoreFailed
};

// A program counts as started once its main window has been up with its event loop running for a
// few seconds, not when its process exists nor at its first paint: the helper makes the marker
// UpgradeStartMarker(its own pid) in the user's runtime folder before it starts the program, and the
// program (StartHandShake) reports its login prompt and main window in it and removes it once the
// start is confirmed.
QString UpgradeStartMarker(qint64 helperPid);
// Starts Program in a session of its own and waits until its start is confirmed (true), it ends, or
// WaitMs pass without a step (the login prompt waits for the clerk); then its whole process group is
// ended. Why gets what happened, to follow "新版程序" or "旧版程序" ("启动后立即退出（退出代码1）").
// NotLoggedIn, when given, tells that it ended at its login prompt.
bool StartAndWaitForWindow(const QString& program, int waitMs, QString* why, bool* notLoggedIn);
// The helper's steps, for tests that end it at one of them.
enum class SwapStep { OldEnd, OldKept, Swapped, StartWait };
// How long the helper waits for a started program's window, and how long the upgrade window waits
// for a new program's version answer; tests shorten them (and may stop the helper at a step).
struct UpgradeWaits {
    int StartMs = 45000;
    int VersionMs = 20000;
    std::function<void(SwapStep)> AtStep;
};
UpgradeWaits& UpgradeWaitTimes();

// True once the process has ended (or is a zombie); false after TimeoutMs.
bool WaitForProcessEnd(qint64 pid, int timeoutMs);

// The swap itself; Error gets the reason of a failure in Chinese. After a failed start the old
// program is back in place.
// Record, when given, is the helper's hold on the swap record (else one of its own).
class SwapRecord;
SwapResult ApplyUpgrade(const QString& program, qint64 pid, int timeoutMs, QString* error = nullptr,
                        SwapRecord* record = nullptr);

// Whether File is an executable of this machine (ELF of this word size, byte order and processor)
// that starts and answers "--version" with Version within TimeoutMs; Why gets the reason otherwise.
// The query runs in a process group of its own, ended whole afterwards (a program that forks leaves
// nothing running); Stop, when set, ends it early. Blocks: the window runs it on a thread.
enum class NewProgramCheck { Ok, NotAProgram, DoesNotStart, OtherVersion, Stopped };
NewProgramCheck CheckNewProgram(const QString& file, const QString& version, int timeoutMs, QString* why = nullptr,
                                const std::atomic<bool>* stop = nullptr);

// Why renaming From failed: a file that is gone is named as such (not "文件夹不存在").
QString RenameFromErrorText(const QString& from, int err);

// The helper mode: Args are the arguments after kApplyUpgradeArg. Needs a QApplication (it may
// show messages). Returns the process exit code.
int UpgradeHelperMain(const QStringList& args);

} // namespace qm
