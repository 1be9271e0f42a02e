// The .xlsx reader on the 60,000 x 10 sheet of bench/xls_xlsx.cpp (even columns numbers, odd
// columns 300,000 different Chinese texts), written once by our writer.
//
//   bench_xls_xlsxread                  Google Benchmark: reading the package from memory
//   bench_xls_xlsxread --make FILE      writes the package
//   bench_xls_xlsxread --once FILE      reads it once (timed against openpyxl by
//                                       bench/xls_xlsxread_vs_openpyxl.sh)
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kRows = 60000, kCols = 10;

std::string Package() {
    auto book = TXLSWorkbook::Create();
    auto sheet = book->GetWorksheets().Add();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            if (c % 2 == 0) sheet->SetCellValue(r, c, r * 10.0 + c + 0.25);
            else sheet->SetCellValue(r, c, "文本" + std::to_string(r) + "-" + std::to_string(c));
        }
    std::string bytes;
    qm::xls::SaveXLSXToBytes(*book, bytes);
    return bytes;
}

void BM_ReadXlsx(benchmark::State& state) {
    const std::string bytes = Package();
    for (auto _ : state) {
        auto book = TXLSWorkbook::Create();
        if (qm::xls::LoadXLSXFromBytes(*book, bytes) != 1) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(book.get());
    }
}
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
        const std::string bytes = Package();
        FILE* f = std::fopen(argv[2], "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 1;
        return std::fclose(f) == 0 ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        auto book = TXLSWorkbook::Create();
        std::string error;
        if (qm::xls::LoadXLSXFromFile(*book, argv[2], &error) != 1) {
            std::fprintf(stderr, "read failed: %s\n", error.c_str());
            return 1;
        }
        // The read is measured, not the teardown: the process ends as a program would, without
        // freeing the workbook cell by cell.
        std::fflush(nullptr);
        std::_Exit(book->GetWorksheets().RawItem(1)->Cells().CellCount() == int64_t(kRows) * kCols ? 0 : 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
