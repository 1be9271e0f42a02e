// A chart sheet's BIFF8 substream: the chart records kept from the file it was read from.
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/biff/XLSChartIds.h"
#include "spreadsheet/formats/biff/XLSChartRecords.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSStreamSpill.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

namespace qm::xls {

int WriteChartSheetBiff8(const IXLSWorksheet& sheet, std::vector<uint8_t>& out, XLSStreamSpill* spill) {
    const TXLSCustomChart* chart = sheet.GetChart();
    if (!chart) return -1;
    const bool active = sheet.GetWorkbook().GetWorksheets().GetActiveIndex() == sheet.GetIndex();
    for (int i = 0; i < chart->Count(); ++i) {
        const std::unique_ptr<TXLSBlob> rec = ChartRecord(*chart, i);
        if (!rec) continue;
        const size_t at = out.size();
        out.insert(out.end(), rec->GetBuff(), rec->GetBuff() + rec->GetDataLength());
        // The tab's selected and active state follows the workbook, not the file it came from:
        // a kept WINDOW2 would otherwise leave two sheets active.
        if (chart->Items[static_cast<size_t>(i)].Id == rtWINDOW2 && rec->GetDataLength() >= 6) {
            uint16_t options = static_cast<uint16_t>(out[at + 4] | (out[at + 5] << 8));
            options = static_cast<uint16_t>(options & ~(window2Selected | window2Paged));
            if (sheet.GetSelected() || active) options |= window2Selected;
            if (active) options |= window2Paged;
            out[at + 4] = static_cast<uint8_t>(options);
            out[at + 5] = static_cast<uint8_t>(options >> 8);
        }
        if (spill && !spill->Flush(out)) return xlsStreamFailed;
    }
    return 1;
}

} // namespace qm::xls
