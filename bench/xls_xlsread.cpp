// The .xls reader on a 60,000 x 10 sheet (even columns numbers, odd columns 300,000 different
// Chinese texts).
//
//   bench_xls_xlsread                  Google Benchmark: reading our own BIFF8 stream from memory
//   bench_xls_xlsread --once FILE      reads an .xls file once and checks its 600,000 cells (timed
//                                      against xlrd by bench/xls_read_vs_xlrd.sh)
#include "xls_xlsx_work.h"

#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSBiffWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Stream() {
    auto book = qmbench::BuildTextsAndNumbers();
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
        const int loaded = qm::xls::LoadWorkbookFromFile(*book, argv[2], &error);
        qmbench::EndTimedRead(*book, loaded, error);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
