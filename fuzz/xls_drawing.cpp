// Drawing records from arbitrary bytes through the reader hooks (MSODRAWINGGROUP, MSODRAWING,
// OBJ, TXO, NOTE with CONTINUE bodies), then the workbook saved with what was read.
//
// Input: records of [kind byte][16-bit length][body]; kind % 8 picks 0x00EB, 0x00EC, 0x005D,
// 0x01B6, 0x001C, CONTINUE (joined to the record before it), or a chart's BOF or series
// reference (to the chart hook). 0x00EB goes to the globals, every other one to the sheet. What
// was read is saved as .xls and .xlsx.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/formats/XLSSaveLosses.h"
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/formats/biff/XLSReadHooks.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

namespace {

struct Record {
    uint16_t Id;
    qm::xls::XLSRecordBodies Bodies;
};

std::unique_ptr<TXLSBlob> Blob(const uint8_t* p, size_t n) {
    if (n == 0) return nullptr;
    auto b = std::make_unique<TXLSBlob>(static_cast<uint32_t>(n));
    b->CopyBytesAt(p, 0, static_cast<uint32_t>(n), 0);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    static const uint16_t ids[] = {0x00EB, 0x00EC, 0x005D, 0x01B6, 0x001C, 0x003C, 0x0809, 0x1051};
    std::vector<Record> recs;
    for (size_t p = 0; p + 3 <= size;) {
        const uint16_t id = ids[data[p] % 8];
        size_t len = static_cast<size_t>(data[p + 1] | (data[p + 2] << 8));
        p += 3;
        if (len > size - p) len = size - p;
        if (id == 0x003C) {
            if (!recs.empty()) recs.back().Bodies.push_back(Blob(data + p, len));
        } else {
            recs.push_back({id, {}});
            recs.back().Bodies.push_back(Blob(data + p, len));
        }
        p += len;
    }

    auto book = TXLSWorkbook::Create();
    auto sheet = book->GetWorksheets().Add();
    qm::xls::XLSReadContext globals;
    globals.Book = book.get();
    qm::xls::XLSReadContext ctx = globals;
    ctx.Sheet = sheet.get();
    bool ok = true;
    for (const Record& r : recs) {
        const int res = r.Id == 0x00EB                     ? qm::xls::ReadDrawingGroupRecord(globals, r.Bodies)
                        : r.Id == 0x0809 || r.Id == 0x1051 ? qm::xls::ReadSheetChartRecord(ctx, r.Id, r.Bodies)
                                                           : qm::xls::ReadSheetDrawingRecord(ctx, r.Id, r.Bodies);
        if (res < 0) {
            ok = false;
            break;
        }
    }
    if (ok && qm::xls::FinishSheetDrawing(ctx) == 1) {
        std::vector<uint8_t> out;
        qm::xls::BuildWorkbookStream(*book, out);
        // Kept groups and controls are read again for the .xlsx drawing and its loss list.
        std::string xlsx;
        qm::xls::PlannedSaveLosses(*book, xlsFormatXLSX);
        qm::xls::SaveXLSXToBytes(*book, xlsx);
    }
    return 0;
}
