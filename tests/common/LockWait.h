#pragma once
// Steps two processes through a locked section without a timing: the test lets another process go
// and waits until it has either ended or is waiting for a table's lock (the child says its wait
// through a pipe: the wait polls, so the kernel lists no waiter).
#include "platform/TableFile.h"

#include <QProcess>
#include <QString>

#include <chrono>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qmtest {

enum class StepEnd { Ended, WaitsForLock, Stuck };

// Made before the fork; the child calls InChild before its step, the parent InParent after the fork.
class LockWaitSignal {
public:
    LockWaitSignal() {
        if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~LockWaitSignal() {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    LockWaitSignal(const LockWaitSignal&) = delete;
    LockWaitSignal& operator=(const LockWaitSignal&) = delete;

    // The child waits as long as the parent holds the lock and tells its first wait.
    void InChild() {
        ::close(fds_[0]);
        fds_[0] = -1;
        const int fd = fds_[1];
        qm::SetTableLockWaitLimitMs(120000);
        qm::SetTableLockWaitShow([fd, told = false](const QString& text) mutable {
            if (text.isEmpty() || told) return;
            told = true;
            if (::write(fd, "w", 1) != 1) return;
        });
    }
    void InParent() {
        ::close(fds_[1]);
        fds_[1] = -1;
    }
    bool Told(int timeoutMs) const {
        struct pollfd p {
            fds_[0], POLLIN, 0
        };
        char c = 0;
        return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN) && ::read(fds_[0], &c, 1) == 1;
    }

private:
    int fds_[2] = {-1, -1};
};

// Polls until pid ended (its wait status in *status) or told it waits for a lock. Stuck after two
// minutes of neither: a guard against a hang, never reached when the program is right.
inline StepEnd EndedOrWaitingForLock(pid_t pid, const LockWaitSignal& signal, int* status) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (signal.Told(1)) return StepEnd::WaitsForLock;
        if (::waitpid(pid, status, WNOHANG) == pid) return StepEnd::Ended;
    }
    return StepEnd::Stuck;
}

// Another process holding a table's lock: the system's flock program, holding it until the test lets
// go (its command reads standard input to the end, so a test that dies lets go too).
class OutsideLockHolder {
public:
    // lockFile: the table's ".<name>.lock". Held() is false when flock could not be started.
    explicit OutsideLockHolder(const QString& lockFile) {
        process_.start(QStringLiteral("flock"), {QStringLiteral("-o"), QStringLiteral("-x"), lockFile,
                                                 QStringLiteral("-c"), QStringLiteral("echo locked; exec cat")});
        held_ = process_.waitForStarted(30000) && process_.waitForReadyRead(60000) &&
                process_.readLine().trimmed() == "locked";
    }
    ~OutsideLockHolder() { LetGo(); }
    OutsideLockHolder(const OutsideLockHolder&) = delete;
    OutsideLockHolder& operator=(const OutsideLockHolder&) = delete;

    bool Held() const { return held_; }
    qint64 Pid() const { return process_.processId(); }
    // Ends the holder; the lock is free when this returns.
    void LetGo() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(60000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

private:
    QProcess process_;
    bool held_ = false;
};

} // namespace qmtest
