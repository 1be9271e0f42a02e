#pragma once
// Opens a workbook file in a child process whose address space may grow by at most limitBytes
// beyond what it has at the fork (a sanitizer's reservations are already there) and whose CPU time
// is capped far past any goal (a hang or a grossly slow read ends it); what the open gave comes back.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qmtest {

struct LimitedOpen {
    int Result = 0;
    bool Exited = false;  // on its own, without a crash, a signal or running out of memory
    long MaxRssKb = 0;    // growth of the resident size during the open
    long CpuMs = 0;       // CPU time the open took
    long MergedAreas = 0; // of the first sheet
    long Losses = 0;
    std::string Error;
};

// An open running in its child process (StartOpenLimited); FinishOpenLimited waits for it. Several
// may run at once, started from one thread: a process forked while another thread allocates can
// find the allocator's lock held for good.
struct StartedOpen {
    pid_t Pid = -1;
    int Fd = -1;
};

inline StartedOpen StartOpenLimited(const std::string& file, uint64_t limitBytes, unsigned cpuSeconds = 120) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const uint64_t now = uint64_t(pages) * uint64_t(::sysconf(_SC_PAGESIZE));
        struct rlimit lim {};
        lim.rlim_cur = lim.rlim_max = now + limitBytes;
        ::setrlimit(RLIMIT_AS, &lim);
        struct rlimit cpu {};
        cpu.rlim_cur = cpu.rlim_max = cpuSeconds;
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::alarm(cpuSeconds * 2); // a hang that spends no CPU
        struct rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        auto book = TXLSWorkbook::Create();
        std::string error;
        const int r = qm::xls::LoadWorkbookFromFile(*book, file, &error);
        struct rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        const long grown = after.ru_maxrss - before.ru_maxrss;
        const auto ms = [](const timeval& t) { return long(t.tv_sec) * 1000 + long(t.tv_usec) / 1000; };
        const long cpuMs = ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime);
        IXLSWorksheet* first = r == xlsOk ? book->GetWorksheets().RawItem(1) : nullptr;
        const size_t areas = first ? first->MergedAreas().size() : 0;
        const std::string line = std::to_string(r) + " " + std::to_string(grown) + " " + std::to_string(cpuMs) + " " +
                                 std::to_string(areas) + " " + std::to_string(book->GetLoadLosses().size()) + " " +
                                 error;
        if (::write(fds[1], line.data(), line.size()) < 0) _exit(3);
        _exit(0);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

inline LimitedOpen FinishOpenLimited(const StartedOpen& started) {
    if (started.Pid < 0) return {};
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(started.Fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(started.Fd);
    int status = 0;
    ::waitpid(started.Pid, &status, 0);
    LimitedOpen o;
    o.Exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%d %ld %ld %ld %ld %n", &o.Result, &o.MaxRssKb, &o.CpuMs, &o.MergedAreas, &o.Losses,
                    &used) < 5)
        o.Exited = false;
    else o.Error = text.substr(static_cast<size_t>(used));
    return o;
}

inline LimitedOpen OpenLimited(const std::string& file, uint64_t limitBytes, unsigned cpuSeconds = 120) {
    return FinishOpenLimited(StartOpenLimited(file, limitBytes, cpuSeconds));
}

} // namespace qmtest
