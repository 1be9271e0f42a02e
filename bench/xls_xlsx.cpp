// The .xlsx writer on one sheet of 60,000 rows x 10 columns (xls_xlsx_work.h: 300,000 different
// Chinese strings): building the sheet, and saving it in memory and to a file.
// bench_xls_xlsx_once saves it once for the comparison script.
#include "xls_xlsx_work.h"

#include "spreadsheet/formats/ooxml/XLSXWriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

using qmbench::BuildTextsAndNumbers;

void BM_Build(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(BuildTextsAndNumbers());
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

void BM_SaveXlsx(benchmark::State& state) {
    auto book = BuildTextsAndNumbers();
    for (auto _ : state) {
        std::string bytes;
        qm::xls::SaveXLSXToBytes(*book, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_SaveXlsx)->Unit(benchmark::kMillisecond);

// The same through the file save (temporary, sync, rename).
void BM_SaveXlsxFile(benchmark::State& state) {
    auto book = BuildTextsAndNumbers();
    const std::string file = (std::filesystem::temp_directory_path() / "qm_bench_xls_xlsx.xlsx").string();
    for (auto _ : state)
        if (qm::xls::SaveXLSXToFile(*book, file) != 1) state.SkipWithError("save failed");
    std::filesystem::remove(file);
}
BENCHMARK(BM_SaveXlsxFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
