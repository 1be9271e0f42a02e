// The sheet the .xls save is timed on: 100,000 x 10 mixed cells. A BIFF8 sheet holds 65,536 rows,
// so the rows past that go on a second sheet (the reference writer in xls_save_vs_xlwt.sh does the
// same). Shared by bench_xls_save (Google Benchmark) and bench_xls_save_once (timed by the script).
#pragma once

#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <memory>
#include <string>

namespace qmbench {

constexpr int kSaveRows = 100000;
constexpr int kSaveColumns = 10;
constexpr int kSaveSheetRows = 65536;

inline std::shared_ptr<TXLSWorkbook> BuildMixed() {
    auto wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> sheet;
    for (int r = 0; r < kSaveRows; ++r) {
        if (r % kSaveSheetRows == 0) sheet = wb->GetWorksheets().Add();
        const int row = r % kSaveSheetRows;
        sheet->SetCellValue(row, 0, "单位" + std::to_string(r % 1000));
        sheet->SetCellValue(row, 1, "Item " + std::to_string(r));
        sheet->SetCellValue(row, 2, double(r));
        sheet->SetCellValue(row, 3, r * 1.25 + 0.01);
        sheet->SetCellValue(row, 4, -(r % 977) * 3.5);
        sheet->SetCellValue(row, 5, r * 1e9);
        sheet->SetCellValue(row, 6, r % 2 == 0);
        sheet->SetCellValue(row, 7, XLSDate{45000.0 + r % 3650});
        sheet->SetCellValue(row, 8, r / 7.0);
        sheet->SetCellValue(row, 9, double(r % 100));
    }
    return wb;
}

} // namespace qmbench
