#pragma once
// The helper mode of the program ("qilmora --apply-upgrade <program> <pid>"): waits for the old
// program to end, keeps it as "<program>.old", renames "<program>.new" over it and starts it. When
// the swap or the start fails, the old program is put back and started, and the clerk told why.
#include <QString>
#include <QStringList>

namespace qm {

inline const QString kApplyUpgradeArg = QStringLiteral("--apply-upgrade");
// The program answers it with its version alone (the upgrade asks a new program file before the swap).
inline constexpr char kVersionArg[] = "--version";
constexpr int kUpgradeWaitMs = 30000;

// StartFailed: the new program did not start and the old one is back in place; RestoreFailed: nor
// could the old one be put back (it stays as "<program>.old").
enum class SwapResult { Done, StillRunning, NoNewFile, KeepOldFailed, RenameFailed, StartFailed, RestoreFailed };

// True once the process has ended (or is a zombie); false after TimeoutMs.
bool WaitForProcessEnd(qint64 pid, int timeoutMs);

// The swap itself; Error gets the reason of a failure in Chinese. After a failed start the old
// program is back in place.
SwapResult ApplyUpgrade(const QString& program, qint64 pid, int timeoutMs, QString* error = nullptr);

// Whether File is an executable of this machine (ELF of this word size, byte order and processor)
// that starts and answers "--version" with Version within TimeoutMs; Why gets the reason otherwise.
enum class NewProgramCheck { Ok, NotAProgram, DoesNotStart, OtherVersion };
NewProgramCheck CheckNewProgram(const QString& file, const QString& version, int timeoutMs, QString* why = nullptr);
constexpr int kVersionQueryMs = 20000;

// The helper mode: Args are the arguments after kApplyUpgradeArg. Needs a QApplication (it may
// show messages). Returns the process exit code.
int UpgradeHelperMain(const QStringList& args);

} // namespace qm
