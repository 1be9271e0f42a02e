#include "tests/common/SmallDisk.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qmtest {

bool CanMountSmallDisks() { return ::geteuid() == 0; }

bool MountSmallDisk(const std::filesystem::path& at, const char* size) {
    const std::string options = std::string("size=") + size;
    return CanMountSmallDisks() && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("qm-small-disk", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool MountAnotherSmallDisk(const std::filesystem::path& at, const char* options) {
    return ::mount("qm-small-disk", at.c_str(), "tmpfs", 0, options) == 0;
}

int FillDisk(const std::filesystem::path& folder) {
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    const std::string chunk(4096, 'x');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {}
    const int refused = errno;
    // A part page may still be free.
    while (::write(fd, chunk.data(), 1) > 0) {}
    ::close(fd);
    return refused;
}

bool RemountReadOnly(const std::filesystem::path& at) {
    return ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

SmallDisk::SmallDisk(const std::filesystem::path& at, const char* size) : At(at) {
    std::filesystem::create_directories(at);
    ok_ = MountSmallDisk(at, size);
}

SmallDisk::~SmallDisk() {
    if (ok_) ::umount2(At.c_str(), MNT_DETACH);
}

::testing::AssertionResult InChildWithSmallDisk(const std::filesystem::path& at, const char* size,
                                                const std::function<void(ChildChecks& check)>& body) {
    int out[2];
    if (::pipe(out) != 0) return ::testing::AssertionFailure() << "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return ::testing::AssertionFailure() << "no child process";
    if (pid == 0) {
        ::close(out[0]);
        ChildChecks check;
        if (!MountSmallDisk(at, size)) check(false, "cannot mount a small file system");
        else body(check);
        const std::string& report = check.Report();
        if (!report.empty() && ::write(out[1], report.data(), report.size()) < 0) {}
        ::_exit(report.empty() ? 0 : 1);
    }
    ::close(out[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return ::testing::AssertionFailure() << "lost the child process";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << report << "(child status " << status << ")";
}

} // namespace qmtest
