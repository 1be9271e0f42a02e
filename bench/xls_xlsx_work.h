// The sheet the .xlsx save is timed on: 10 columns, even columns numbers, odd columns the Chinese
// texts "文本{r}-{c}" (all different). Shared by bench_xls_xlsx (Google Benchmark) and
// bench_xls_xlsx_once (timed against libxlsxwriter by xls_xlsx_vs_libxlsxwriter.sh).
#pragma once

#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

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

} // namespace qmbench
