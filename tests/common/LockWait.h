#pragma once
// Steps two processes through a locked section without a timing: the test lets another process go
// and waits until it has either ended or is waiting for a lock on a given file (the kernel lists
// waiters in /proc/locks).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qmtest {

enum class StepEnd { Ended, WaitsForLock, Stuck };

// Whether some process waits for an flock on file (as /proc/locks names it: dev and inode).
inline bool SomeoneWaitsForLockOn(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%llu ", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find("-> FLOCK") != std::string::npos && (line + " ").find(id) != std::string::npos) return true;
    return false;
}

// Polls until pid ended (its wait status in *status) or waits for an flock on lockFile. Stuck after
// two minutes of neither: a guard against a hang, never reached when the program is right.
inline StepEnd EndedOrWaitingForLock(pid_t pid, const std::string& lockFile, int* status) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (::waitpid(pid, status, WNOHANG) == pid) return StepEnd::Ended;
        if (SomeoneWaitsForLockOn(lockFile)) return StepEnd::WaitsForLock;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return StepEnd::Stuck;
}

} // namespace qmtest
