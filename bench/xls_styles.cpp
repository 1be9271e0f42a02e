// Interning style changes: each item is one setter call on a cell's XF (a font, fill, border or
// alignment change that asks the lists for the index of the changed value and moves the reference).
#include <benchmark/benchmark.h>

#include <vector>

#include "spreadsheet/model/XLSStyles.h"

static void BM_InternStyleChanges(benchmark::State& state) {
    TXLSColorManager cm;
    TXLSStyleXFs xfs(cm);
    std::vector<int> cells(1000, 0);
    int64_t n = 0;
    size_t k = 0;
    for (auto _ : state) {
        // Each cell meets each kind of change every fourth pass, with a value that differs from the
        // one it set last time, so every call is a real change.
        const bool flip = (k >> 2) & 1;
        for (size_t i = 0; i < cells.size(); ++i) {
            int& x = cells[i];
            switch ((i + k) & 3) {
            case 0: x = xfs.SetFontBold(x, !xfs.GetFontBold(x)); break;
            case 1: x = xfs.SetFillColorIndex(x, 8 + static_cast<int>((i + k) % 40)); break;
            case 2: x = xfs.SetBorderLineStyle(x, 8, flip ? 1 : -4115); break;
            default: x = xfs.SetHorizontalAlignment(x, flip ? 2 : 3); break;
            }
        }
        n += static_cast<int64_t>(cells.size());
        ++k;
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_InternStyleChanges);

// The save-time side: recount and compact the lists for BIFF8.
static void BM_PrepareReferredLists(benchmark::State& state) {
    TXLSColorManager cm;
    TXLSStyleXFs xfs(cm);
    std::vector<int> cells(2000, 0);
    for (size_t i = 0; i < cells.size(); ++i) {
        cells[i] = xfs.SetFillColorIndex(cells[i], 8 + static_cast<int>(i % 56));
        cells[i] = xfs.SetFontSize(cells[i], 8 + static_cast<double>(i % 30));
    }
    for (auto _ : state) xfs.PrepareReferredLists(0x600);
    state.SetItemsProcessed(state.iterations() * xfs.Count());
}
BENCHMARK(BM_PrepareReferredLists);

BENCHMARK_MAIN();
