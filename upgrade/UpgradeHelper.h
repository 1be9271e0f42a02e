#pragma once
// The helper mode of the program ("qilmora --apply-upgrade <program> <pid>"): waits for the old
// program to end, keeps it as "<program>.old", renames "<program>.new" over it and starts it.
#include <QString>
#include <QStringList>

namespace qm {

inline const QString kApplyUpgradeArg = QStringLiteral("--apply-upgrade");
constexpr int kUpgradeWaitMs = 30000;

enum class SwapResult { Done, StillRunning, NoNewFile, KeepOldFailed, RenameFailed, StartFailed };

// True once the process has ended (or is a zombie); false after TimeoutMs.
bool WaitForProcessEnd(qint64 pid, int timeoutMs);

// The swap itself; Error gets the reason of a failure.
SwapResult ApplyUpgrade(const QString& program, qint64 pid, int timeoutMs, QString* error = nullptr);

// The helper mode: Args are the arguments after kApplyUpgradeArg. Needs a QApplication (it may
// show messages). Returns the process exit code.
int UpgradeHelperMain(const QStringList& args);

} // namespace qm
