// Saving a 100,000 x 10 sheet of mixed cells as .xls. A BIFF8 sheet holds 65,536 rows, so the
// rows past that go on a second sheet (the reference writer in xls_save_vs_xlwt.sh does the same).
//
//   bench_xls_save                 Google Benchmark runs
//   bench_xls_save --once FILE     builds and saves once (for timing and peak memory by the script)
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 10;
constexpr int kSheetRows = 65536;

std::shared_ptr<TXLSWorkbook> BuildMixed() {
    auto wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> sheet;
    for (int r = 0; r < kRows; ++r) {
        if (r % kSheetRows == 0) sheet = wb->GetWorksheets().Add();
        const int row = r % kSheetRows;
        sheet->SetCellValue(row, 0, "单位" + std::to_string(r % 1000));
        sheet->SetCellValue(row, 1, "Item " + std::to_string(r));
        sheet->SetCellValue(row, 2, double(r));
        sheet->SetCellValue(row, 3, r * 1.25 + 0.01);
        sheet->SetCellValue(row, 4, -(r % 977) * 3.5);
        sheet->SetCellValue(row, 5, r * 1e9);
        sheet->SetCellValue(row, 6, r % 2 == 0);
        sheet->SetCellValue(row, 7, XLSDate{45000.0 + r % 3650});
        sheet->SetCellValue(row, 8, r / 7.0);
        sheet->SetCellValue(row, 9, double(r % 100));
    }
    return wb;
}

std::string TempFile() { return (std::filesystem::temp_directory_path() / "qm_bench_xls_save.xls").string(); }

void BM_SaveMixed(benchmark::State& state) {
    auto wb = BuildMixed();
    const std::string file = TempFile();
    for (auto _ : state)
        if (wb->SaveAs(file) != 1) state.SkipWithError("save failed");
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
    std::filesystem::remove(file);
}
BENCHMARK(BM_SaveMixed)->Unit(benchmark::kMillisecond);

void BM_BuildAndSaveMixed(benchmark::State& state) {
    const std::string file = TempFile();
    for (auto _ : state) {
        auto wb = BuildMixed();
        if (wb->SaveAs(file) != 1) state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
    std::filesystem::remove(file);
}
BENCHMARK(BM_BuildAndSaveMixed)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        const int rc = BuildMixed()->SaveAs(argv[2]);
        if (rc != 1) std::fprintf(stderr, "save failed: %d\n", rc);
        return rc == 1 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
