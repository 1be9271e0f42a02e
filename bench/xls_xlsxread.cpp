// The .xlsx reader on the 60,000 x 10 sheet of xls_xlsx_work.h (even columns numbers, odd
// columns 300,000 different Chinese texts), written once by our writer.
//
//   bench_xls_xlsxread                  Google Benchmark: reading the package from memory
//   bench_xls_xlsxread --make FILE      writes the package
//   bench_xls_xlsxread --once FILE      reads it once (timed against openpyxl by
//                                       bench/xls_xlsxread_vs_openpyxl.sh)
#include "xls_xlsx_work.h"

#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Package() {
    auto book = qmbench::BuildTextsAndNumbers();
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
        const int loaded = qm::xls::LoadXLSXFromFile(*book, argv[2], &error);
        qmbench::EndTimedRead(*book, loaded, error);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
