#include "platform/NetworklessChild.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

namespace qm {

namespace {

// Run in the child between fork and exec: only async-signal-safe calls. The user keeps its own
// ids inside. The errno of a refused unshare, else 0.
int LeaveTheNetwork(const QByteArray& uidMap, const QByteArray& gidMap) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return errno != 0 ? errno : EPERM;
    auto put = [](const char* file, const char* text, size_t size) {
        const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        [[maybe_unused]] const ssize_t n = ::write(fd, text, size);
        ::close(fd);
    };
    // Without a map the child would see itself as the overflow user; the network is gone either way.
    put("/proc/self/uid_map", uidMap.constData(), static_cast<size_t>(uidMap.size()));
    put("/proc/self/setgroups", "deny", 4);
    put("/proc/self/gid_map", gidMap.constData(), static_cast<size_t>(gidMap.size()));
    return 0;
}

} // namespace

NetworklessChild::NetworklessChild()
    : FUidMap(QByteArray::number(::getuid()) + ' ' + QByteArray::number(::getuid()) + " 1\n"),
      FGidMap(QByteArray::number(::getgid()) + ' ' + QByteArray::number(::getgid()) + " 1\n") {
    // The child tells a refused namespace through a page it shares with this process.
    void* page = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return;
    FRefused = static_cast<volatile int*>(page);
    *FRefused = 0;
}

NetworklessChild::~NetworklessChild() {
    if (FRefused) ::munmap(const_cast<int*>(FRefused), sizeof(int));
}

void NetworklessChild::Prepare(QProcess& p) {
    volatile int* refused = FRefused;
    const QByteArray uidMap = FUidMap, gidMap = FGidMap;
    p.setChildProcessModifier([refused, uidMap, gidMap] {
        ::setpgid(0, 0);
        if (const int error = LeaveTheNetwork(uidMap, gidMap)) {
            if (refused) *refused = error;
            ::_exit(127);
        }
    });
}

void NetworklessChild::EndGroup(QProcess& p) {
    const qint64 pid = p.processId();
    if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
    p.kill();
}

} // namespace qm
