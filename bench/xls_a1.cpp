// A1 parsing, reference writing, RK encoding and style interning throughput.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "spreadsheet/model/InternedList.h"
#include "spreadsheet/model/XLSCellRef.h"

// Samples the sheet's grid every 4099 rows and every 1021 columns, which gives 256 × 17 = 4,352
// references. One absolute reference and one lower-case reference to the last cell are added to
// them.
static std::vector<std::string> SomeRefs() {
    std::vector<std::string> refs;
    for (int32_t r = 0; r < 1048576; r += 4099)
        for (int32_t c = 0; c < 16384; c += 1021) refs.push_back(CellToRef(r, c));
    refs.push_back("$A$1");
    refs.push_back("xfd1048576");
    return refs;
}

static void BM_ParseCellRef(benchmark::State& state) {
    auto refs = SomeRefs();
    // r and c are only output slots: every call overwrites them.
    int32_t r, c;
    for (auto _ : state)
        for (const auto& s : refs) benchmark::DoNotOptimize(ParseCellRef(s, r, c));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(refs.size()));
}
BENCHMARK(BM_ParseCellRef);

static void BM_CellToRef(benchmark::State& state) {
    // n counts every call across all iterations, so it already holds the total that
    // SetItemsProcessed needs.
    int64_t n = 0;
    for (auto _ : state)
        for (int32_t r = 0; r < 1048576; r += 65537)
            for (int32_t c = 0; c < 16384; c += 997, ++n) benchmark::DoNotOptimize(CellToRef(r, c));
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_CellToRef);

static void BM_EncodeRK(benchmark::State& state) {
    // Four values are added for each i, 4,000 in all, so each pass mixes the kinds evenly.
    std::vector<double> values;
    for (int i = 0; i < 1000; ++i) {
        values.push_back(i);             // integers
        values.push_back(i / 100.0);     // hundredths
        values.push_back(i * 0.125);     // short floats
        values.push_back(i / 3.0 + 0.1); // full doubles (no RK form)
    }
    uint32_t rk;
    for (auto _ : state)
        for (double v : values) benchmark::DoNotOptimize(EncodeRK(rk, v));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_EncodeRK);

// One million setter calls on a list of small style values, as cells change formats.
static void BM_InternStyleChanges(benchmark::State& state) {
    // The defaulted == together with StyleHash lets the list find a value equal to one it already
    // holds.
    struct Style {
        int font, fill, border;
        bool operator==(const Style&) const = default;
    };
    struct StyleHash {
        size_t operator()(const Style& s) const { return (s.font * 31u + s.fill) * 31u + s.border; }
    };
    for (auto _ : state) {
        // Each iteration starts from an empty list, so every pass does the same work.
        TXLSObjectKeyList<Style, StyleHash> list(0);
        // The first value goes in with -1 in place of an existing index.
        int index = list.ReplaceRef(-1, Style{0, 0, 0});
        // font cycles through 37 values and fill through 11, and the two cycle lengths share no
        // factor. The pairs therefore repeat every 407 calls, so only 407 distinct styles ever
        // occur across the million changes.
        for (int i = 0; i < 1000000; ++i) {
            Style s = list.GetObject(index);
            s.font = i % 37;
            s.fill = i % 11;
            index = list.ReplaceRef(index, s);
        }
        // Builds the list's final form once per pass, inside the timing.
        benchmark::DoNotOptimize(list.CreateReferredList());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_InternStyleChanges)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
