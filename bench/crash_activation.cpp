// The run-time hooks' activation (the detours of dlopen and write, the import patches of every
// loaded module) and their removal, in a process with the program's libraries loaded (Qt's
// widgets, printing and their dependencies). Goal: activation under 5 ms.
#include "crash/core/ImportHooks.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <link.h>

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

void BM_RuntimeHooksActivation(benchmark::State& state) {
    loadProgramLibraries();
    const bool keepOutput = state.range(0) != 0;
    for (auto _ : state) {
        qm::crash::InstallRuntimeHooks(keepOutput);
        state.PauseTiming();
        qm::crash::RemoveRuntimeHooks();
        state.ResumeTiming();
    }
    state.counters["modules"] = moduleCount();
}
BENCHMARK(BM_RuntimeHooksActivation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RuntimeHooksRemoval(benchmark::State& state) {
    loadProgramLibraries();
    for (auto _ : state) {
        state.PauseTiming();
        qm::crash::InstallRuntimeHooks(true);
        state.ResumeTiming();
        qm::crash::RemoveRuntimeHooks();
    }
}
BENCHMARK(BM_RuntimeHooksRemoval)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
