// The .xls reader on a 60,000 x 10 sheet (even columns numbers, odd columns 300,000 different
// Chinese texts).
//
//   bench_xls_xlsread                  Google Benchmark: reading our own BIFF8 stream from memory
//   bench_xls_xlsread --once FILE      reads an .xls file once and checks its 600,000 cells (timed
//                                      against xlrd by bench/xls_read_vs_xlrd.sh)
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 60000, kCols = 10;

std::string Stream() {
    auto book = TXLSWorkbook::Create();
    auto sheet = book->GetWorksheets().Add();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            if (c % 2 == 0) sheet->SetCellValue(r, c, r * 10.0 + c + 0.25);
            else sheet->SetCellValue(r, c, "文本" + std::to_string(r) + "-" + std::to_string(c));
        }
    std::vector<uint8_t> out;
    qm::xls::BuildWorkbookStream(*book, out);
    return std::string(out.begin(), out.end());
}

void BM_ReadXls(benchmark::State& state) {
    const std::string bytes = Stream();
    for (auto _ : state) {
        auto book = TXLSWorkbook::Create();
        if (qm::xls::LoadWorkbookFromBytes(*book, bytes) != 1) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(book.get());
    }
}
BENCHMARK(BM_ReadXls)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        auto book = TXLSWorkbook::Create();
        std::string error;
        if (qm::xls::LoadWorkbookFromFile(*book, argv[2], &error) != 1) {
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
