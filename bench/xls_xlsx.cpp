// The .xlsx writer on one sheet of 60,000 rows x 10 columns: even columns numbers, odd columns
// Chinese texts "文本{r}-{c}" (300,000 different strings).
//
//   bench_xls_xlsx                 Google Benchmark: building the sheet, and saving it (in memory
//                                  and to a file)
//   bench_xls_xlsx --once FILE [ROWS]  builds and saves once, 60,000 rows or ROWS (timed against
//                                      libxlsxwriter and openpyxl by bench/xls_xlsx_vs_libxlsxwriter.sh)
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr int kRows = 60000, kCols = 10;

std::shared_ptr<TXLSWorkbook> Build(int rows = kRows) {
    auto book = TXLSWorkbook::Create();
    auto sheet = book->GetWorksheets().Add();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kCols; ++c) {
            if (c % 2 == 0) sheet->SetCellValue(r, c, r * 10.0 + c + 0.25);
            else sheet->SetCellValue(r, c, "文本" + std::to_string(r) + "-" + std::to_string(c));
        }
    return book;
}

void BM_Build(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Build());
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

void BM_SaveXlsx(benchmark::State& state) {
    auto book = Build();
    for (auto _ : state) {
        std::string bytes;
        qm::xls::SaveXLSXToBytes(*book, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_SaveXlsx)->Unit(benchmark::kMillisecond);

// The same through the file save (temporary, sync, rename).
void BM_SaveXlsxFile(benchmark::State& state) {
    auto book = Build();
    const std::string file = (std::filesystem::temp_directory_path() / "qm_bench_xls_xlsx.xlsx").string();
    for (auto _ : state)
        if (qm::xls::SaveXLSXToFile(*book, file) != 1) state.SkipWithError("save failed");
    std::filesystem::remove(file);
}
BENCHMARK(BM_SaveXlsxFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--once") == 0) {
        const int rows = argc == 4 ? std::atoi(argv[3]) : kRows;
        if (rows <= 0) return 2;
        auto book = Build(rows);
        std::string error;
        if (qm::xls::SaveXLSXToFile(*book, argv[2], {}, &error) != 1) {
            std::fprintf(stderr, "save failed: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
