#pragma once
// Runs a step of the program in a forked child, as another copy of the program would run it, or
// with the child's address space capped (what a read may cost, without a timing). The child
// writes its answer to a pipe; the parent gets it back with how the child ended.
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qmtest {

struct ChildAnswer {
    bool Exited = false; // returned on its own: no crash, no signal, no running out of memory
    std::string Text;
};

// Step runs in the child; limitBytes > 0 caps its address space at that much beyond what it has
// now (a sanitizer's reservations are already there).
inline ChildAnswer InChild(const std::function<std::string()>& step, unsigned long long limitBytes = 0) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (limitBytes > 0) {
            long pages = 0;
            if (FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
                std::fclose(f);
            }
            struct rlimit lim {};
            lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + limitBytes;
            ::setrlimit(RLIMIT_AS, &lim);
        }
        ::alarm(120); // a hang ends
        const std::string text = step();
        if (::write(fds[1], text.data(), text.size()) < 0) _exit(3);
        _exit(0);
    }
    ::close(fds[1]);
    ChildAnswer a;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) a.Text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    a.Exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return a;
}

} // namespace qmtest
