// Cell store throughput: filling 1,000,000 mixed cells (100,000 rows x 10 columns: integers,
// decimals, repeated and unique texts, booleans, dates) and writing their cell records and the
// shared-string table.
#include <benchmark/benchmark.h>

#include <string>

#include "spreadsheet/formats/biff/XLSCellRecords.h"
#include "spreadsheet/formats/biff/XLSSSTRecords.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSStringTable.h"

namespace {
// 100,000 rows × 10 columns = 1,000,000 cells per fill.
constexpr int Rows = 100000;
constexpr int Columns = 10;

// Column 2 repeats 1,000 texts and column 8 repeats a single text, while column 3 is unique on
// every row. This exercises both shared and fresh strings in the string table.
void Fill(TXLSCellHeap& h) {
    for (int r = 0; r < Rows; ++r) {
        h.SetCellValue(r, 0, double(r));
        h.SetCellValue(r, 1, r * 1.25 + 0.001);
        h.SetCellValue(r, 2, "单位" + std::to_string(r % 1000));
        h.SetCellValue(r, 3, "账号 " + std::to_string(r));
        h.SetCellValue(r, 4, (r & 1) != 0);
        h.SetCellValue(r, 5, XLSDate{40000.0 + r % 3000});
        h.SetCellValue(r, 6, double(r % 97) * 100);
        h.SetCellValue(r, 7, -double(r) / 3);
        h.SetCellValue(r, 8, std::string("备注"));
        h.SetCellValue(r, 9, double(r) * 1000000.0);
    }
}

void BM_FillCells(benchmark::State& state) {
    for (auto _ : state) {
        TXLSStringTable sst;
        // The heap keeps its texts in sst. Both are rebuilt each iteration, so every fill starts
        // empty.
        TXLSCellHeap h(&sst);
        Fill(h);
        benchmark::DoNotOptimize(h.CellCount());
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
}
BENCHMARK(BM_FillCells)->Unit(benchmark::kMillisecond);

void BM_WriteCellRecords(benchmark::State& state) {
    TXLSStringTable sst;
    TXLSCellHeap h(&sst);
    Fill(h);
    // Runs once, after all texts are in and before any record is written, because the cell records
    // and the SST records are both written from this table.
    sst.AssignSaveIndexes();
    XLSCellWriteOptions o;
    o.Strings = &sst;
    int64_t bytes = 0;
    for (auto _ : state) {
        TXLSBlob out(1 << 16);
        bytes = 0;
        for (int r = 0; r < Rows; ++r) {
            WriteRowCells(h, r, o, out);
            // Every 32 rows (rows 0–31 are flushed at r = 31), the buffer's length is added to
            // bytes and the buffer is emptied, so it never grows past one block.
            if (r % 32 == 31) { // a row block's worth, as the sheet writer hands it on
                bytes += out.GetDataLength();
                out.Reset();
            }
        }
        // 100,000 is 3,125 × 32, so the last block was flushed at r = 99,999 and this adds 0.
        bytes += out.GetDataLength();
        TXLSBlobList sstRecords;
        qm::xls::WriteSSTRecords(sst, sstRecords, 0);
        bytes += sstRecords.GetTotalSize();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
    // Reports the byte total of the last iteration only.
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WriteCellRecords)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
