// The run-time hooks' activation (the detours of dlopen, pthread_create and write, the import
// patches of every loaded module) as the program pays it: the first one in a fresh process, with
// the program's libraries loaded (Qt's widgets, printing and their dependencies). Each measured
// activation runs in a process of its own (this program again); the median of their CPU times is
// printed, with the reads of the process's mappings each made. Goal: the first activation under
// 3 ms of CPU.
//
//   bench_crash_activation [runs=31]
#include "crash/core/CodeHook.h"
#include "crash/core/ImportHooks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

void loadProgramLibraries() {
    for (const char* lib : {"libQt6Widgets.so.6", "libQt6PrintSupport.so.6", "libQt6Gui.so.6"})
        dlopen(lib, RTLD_NOW | RTLD_GLOBAL);
}

int moduleCount() {
    int n = 0;
    dl_iterate_phdr(
        [](dl_phdr_info*, size_t, void* data) {
            ++*static_cast<int*>(data);
            return 0;
        },
        &n);
    return n;
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One activation in this fresh process: "<cpu ms> <maps reads> <modules>" on the standard output.
int measureOne() {
    loadProgramLibraries();
    const unsigned long reads = qm::crash::MappingsReadCount();
    const double start = cpuMs();
    qm::crash::InstallRuntimeHooks(true);
    const double cpu = cpuMs() - start;
    std::printf("%.3f %lu %d\n", cpu, qm::crash::MappingsReadCount() - reads, moduleCount());
    qm::crash::RemoveRuntimeHooks();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--one") == 0) return measureOne();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    std::vector<double> cpu;
    unsigned long reads = 0;
    int modules = 0;
    for (int i = 0; i < runs; ++i) {
        int out[2];
        if (pipe(out) != 0) return 1;
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl("/proc/self/exe", argv[0], "--one", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string text;
        char buf[256];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        double ms = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(text.c_str(), "%lf %lu %d", &ms, &reads, &modules) != 3) {
            std::fprintf(stderr, "run %d failed: %s\n", i, text.c_str());
            return 1;
        }
        cpu.push_back(ms);
    }
    std::sort(cpu.begin(), cpu.end());
    std::printf("first activation in a fresh process, %d runs, %d modules: median %.2f ms CPU (min %.2f, max "
                "%.2f); mappings read %lu times\n",
                runs, modules, cpu[cpu.size() / 2], cpu.front(), cpu.back(), reads);
    return 0;
}
