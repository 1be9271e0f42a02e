// Recalculation throughput: a sheet of 100,000 formulas (row sums over ranges, approximate
// lookups into a 1,000-row table, nested IF chains) evaluated as before an .xls save. Reported
// as formulas per second (items_per_second).
#include <benchmark/benchmark.h>

#include <string>

#include "spreadsheet/formula/XLSWorkbookCalc.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

namespace {

constexpr int Rows = 33334; // three formulas a row: 100,002 formulas

std::shared_ptr<TXLSWorkbook> Build() {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    for (int r = 0; r < 1000; ++r) {
        s->SetCellValue(r, 10, double(r * 100));
        s->SetCellValue(r, 11, "档" + std::to_string(r));
    }
    for (int r = 0; r < Rows; ++r) {
        const std::string n = std::to_string(r + 1);
        s->SetCellValue(r, 0, double(r % 100000));
        s->SetCellValue(r, 1, double(r % 7) * 1.5);
        s->SetCellValue(r, 2, double(r % 13));
        s->SetCellFormula(r, 3, "=SUM(A" + n + ":C" + n + ")");
        s->SetCellFormula(r, 4, "=VLOOKUP(A" + n + ";$K$1:$L$1000;2)");
        s->SetCellFormula(r, 5,
                          "=IF(B" + n + ">6;IF(B" + n + ">8;\"high\";\"mid\");IF(C" + n + "=0;\"zero\";\"low\"))");
    }
    return wb;
}

void BM_Recalculate(benchmark::State& state) {
    auto wb = Build();
    int done = 0;
    for (auto _ : state) {
        qm::xls::XLSWorkbookCalc calc(*wb);
        done = calc.Recalculate();
        benchmark::DoNotOptimize(done);
    }
    state.SetItemsProcessed(state.iterations() * done);
    state.counters["formulas"] = done;
}
BENCHMARK(BM_Recalculate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
