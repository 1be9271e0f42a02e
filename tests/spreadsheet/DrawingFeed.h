#pragma once
// Feeds a workbook stream's drawing records to the reader hooks the way the .xls reader does:
// each record with its CONTINUE bodies, the globals' MSODRAWINGGROUP, every worksheet's drawing
// records, FinishSheetDrawing at the sheet's EOF, and the records of chart substreams inside a
// sheet to the chart hook.
#include "spreadsheet/formats/biff/XLSReadHooks.h"
#include "spreadsheet/formats/biff/XLSRecordStream.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/spreadsheet/XlsRecords.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace qmtest {

inline std::vector<Rec> RecordsOfFile(const std::filesystem::path& file) {
    TXLSReadStream s;
    std::vector<Rec> out;
    if (s.Open(file) != 1) return out;
    uint16_t id, len;
    while (s.ReadHeader(id, len) == 1) {
        std::unique_ptr<TXLSBlob> b;
        if (s.ReadBody(len, b) != 1) break;
        out.push_back({id, b ? b->Data() : std::vector<uint8_t>{}});
    }
    return out;
}

inline std::unique_ptr<TXLSBlob> BlobOf(const std::vector<uint8_t>& v) {
    if (v.empty()) return nullptr;
    auto b = std::make_unique<TXLSBlob>(static_cast<uint32_t>(v.size()));
    b->CopyBytesAt(v.data(), 0, static_cast<uint32_t>(v.size()), 0);
    return b;
}

// Fills book (which gets one sheet per worksheet substream); 1 or the first negative result.
inline int FeedDrawingRecords(TXLSWorkbook& book, const std::vector<Rec>& recs) {
    qm::xls::XLSReadContext ctx;
    ctx.Book = &book;
    int sheetNo = 0, depth = 0;
    bool inChart = false;
    for (size_t i = 0; i < recs.size(); ++i) {
        const Rec& r = recs[i];
        if (r.Id == 0x0809 || r.Id == 0x000A || inChart) {
            // Chart substreams of a sheet, BOF to EOF, go to the chart hook.
            const bool chartRecord = ctx.Sheet && r.Id != 0x003C && (inChart || (r.Id == 0x0809 && depth == 1));
            if (chartRecord) {
                qm::xls::XLSRecordBodies bodies;
                bodies.push_back(BlobOf(r.Body));
                for (size_t k = i + 1; k < recs.size() && recs[k].Id == 0x003C; ++k)
                    bodies.push_back(BlobOf(recs[k].Body));
                const int res = qm::xls::ReadSheetChartRecord(ctx, r.Id, bodies);
                if (res < 0) return res;
            }
        }
        if (r.Id == 0x0809) {
            ++depth;
            const uint16_t type = r.Body.size() >= 4 ? r.U16(2) : 0;
            if (depth == 1 && type == 0x0010) {
                ++sheetNo;
                while (book.GetWorksheets().GetCount() < sheetNo) book.GetWorksheets().Add();
                ctx.Sheet = book.GetWorksheets().RawItem(sheetNo);
            } else if (depth == 1) {
                ctx.Sheet = nullptr;
            }
            inChart = depth > 1;
            continue;
        }
        if (r.Id == 0x000A) {
            if (depth == 1 && ctx.Sheet) {
                const int res = qm::xls::FinishSheetDrawing(ctx);
                if (res < 0) return res;
                ctx.Sheet = nullptr;
            }
            --depth;
            inChart = depth > 1;
            continue;
        }
        if (r.Id == 0x003C || inChart) continue;
        qm::xls::XLSRecordBodies bodies;
        bodies.push_back(BlobOf(r.Body));
        for (size_t k = i + 1; k < recs.size() && recs[k].Id == 0x003C; ++k) bodies.push_back(BlobOf(recs[k].Body));
        int res = 1;
        if (r.Id == 0x00EB && !ctx.Sheet) res = qm::xls::ReadDrawingGroupRecord(ctx, bodies);
        else if (ctx.Sheet && (r.Id == 0x00EC || r.Id == 0x005D || r.Id == 0x01B6 || r.Id == 0x001C))
            res = qm::xls::ReadSheetDrawingRecord(ctx, r.Id, bodies);
        if (res < 0) return res;
    }
    return 1;
}

} // namespace qmtest
