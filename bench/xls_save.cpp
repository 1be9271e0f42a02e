// Saving a 100,000 x 10 sheet of mixed cells as .xls (xls_save_work.h); bench_xls_save_once saves
// it once for the comparison script.
#include "xls_save_work.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

using qmbench::BuildMixed;

std::string TempFile() { return (std::filesystem::temp_directory_path() / "qm_bench_xls_save.xls").string(); }

// Both benchmarks write this one fixed name in the temporary directory, so each pass overwrites
// the last file.
void BM_SaveMixed(benchmark::State& state) {
    // The sheet is built once, outside the timed loop, so only the save is measured.
    auto wb = BuildMixed();
    const std::string file = TempFile();
    for (auto _ : state)
        if (wb->SaveAs(file) != 1) state.SkipWithError("save failed");
    // Each pass counts 100,000 x 10 = 1,000,000 cells, so the items rate is cells saved per
    // second.
    state.SetItemsProcessed(state.iterations() * qmbench::kSaveRows * qmbench::kSaveColumns);
    std::filesystem::remove(file);
}
BENCHMARK(BM_SaveMixed)->Unit(benchmark::kMillisecond);

void BM_BuildAndSaveMixed(benchmark::State& state) {
    const std::string file = TempFile();
    for (auto _ : state) {
        // Here the build is timed together with the save.
        auto wb = BuildMixed();
        if (wb->SaveAs(file) != 1) state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * qmbench::kSaveRows * qmbench::kSaveColumns);
    std::filesystem::remove(file);
}
BENCHMARK(BM_BuildAndSaveMixed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
