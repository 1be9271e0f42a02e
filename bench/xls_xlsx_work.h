// The sheet the .xlsx save and the .xls and .xlsx reads are timed on: 10 columns, even columns
// numbers, odd columns the Chinese texts "文本{r}-{c}" (all different). Shared by bench_xls_xlsx and
// bench_xls_xlsx_once (timed against libxlsxwriter by xls_xlsx_vs_libxlsxwriter.sh), and by the
// readers bench_xls_xlsread and bench_xls_xlsxread.
#pragma once

#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace qmbench {

constexpr int kXlsxRows = 60000, kXlsxColumns = 10;

inline std::shared_ptr<TXLSWorkbook> BuildTextsAndNumbers(int rows = kXlsxRows) {
    auto book = TXLSWorkbook::Create();
    auto sheet = book->GetWorksheets().Add();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kXlsxColumns; ++c) {
            if (c % 2 == 0) sheet->SetCellValue(r, c, r * 10.0 + c + 0.25);
            else sheet->SetCellValue(r, c, "文本" + std::to_string(r) + "-" + std::to_string(c));
        }
    return book;
}

// Ends a timed read in a process of its own: 1 when the read failed, else 0 when the first sheet holds
// every cell of the whole sheet above. The read is measured, not the teardown: the process ends as a
// program would, without freeing the workbook cell by cell.
[[noreturn]] inline void EndTimedRead(TXLSWorkbook& book, int loaded, const std::string& error) {
    if (loaded != 1) {
        std::fprintf(stderr, "read failed: %s\n", error.c_str());
        std::exit(1);
    }
    std::fflush(nullptr);
    std::_Exit(book.GetWorksheets().RawItem(1)->Cells().CellCount() == int64_t(kXlsxRows) * kXlsxColumns ? 0 : 1);
}

} // namespace qmbench
