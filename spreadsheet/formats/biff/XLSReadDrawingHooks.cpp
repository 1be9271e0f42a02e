#include "spreadsheet/formats/biff/XLSChartRecords.h"
#include "spreadsheet/formats/biff/XLSDrawingIds.h"
#include "spreadsheet/formats/biff/XLSDrawingRecords.h"
#include "spreadsheet/formats/biff/XLSReadHooks.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qm::xls {

namespace {
std::vector<const TXLSBlob*> Raw(const XLSRecordBodies& bodies) {
    std::vector<const TXLSBlob*> out;
    for (const auto& b : bodies) out.push_back(b.get());
    return out;
}
} // namespace

int ReadDrawingGroupRecord(const XLSReadContext& Ctx, const XLSRecordBodies& Bodies) {
    if (!Ctx.Book) return 1;
    std::vector<uint8_t> all;
    for (const auto& b : Bodies)
        if (b && b->GetDataLength()) all.insert(all.end(), b->GetBuff(), b->GetBuff() + b->GetDataLength());
    int unread = 0;
    const int r = ReadDrawingGroup(Ctx.Book->DrawingGroup(), all.data(), all.size(), &unread);
    if (unread > 0) Ctx.Book->AddLoadLossOnce(std::to_string(unread) + " 幅图片的数据已损坏或格式无法识别，未读入");
    return r < 0 ? -1 : 1;
}

int ReadSheetDrawingRecord(const XLSReadContext& Ctx, uint16_t Id, const XLSRecordBodies& Bodies) {
    // BIFF5 objects are not read: named once a sheet, except the filter arrows every reader makes
    // again from the filter.
    if (Ctx.Sheet && Ctx.BiffVersion < kBiff8Version && Id == qm::xls::rtOBJ && Ctx.Book && !Bodies.empty() &&
        Bodies[0] && Bodies[0]->GetDataLength() >= 6) {
        const uint8_t* p = Bodies[0]->GetBuff();
        if ((p[4] | (p[5] << 8)) != 0x14) {
            const std::string lost = "工作表“" + Ctx.Sheet->GetName() + "”中的图表、图片等对象未读入（Excel 5.0 文件）";
            Ctx.Book->AddLoadLossOnce(lost);
        }
    }
    if (!Ctx.Sheet || Ctx.BiffVersion < kBiff8Version) return 1;
    TMsoDrawing& d = Ctx.Sheet->Drawing();
    switch (Id) {
    case qm::xls::rtMSODRAWING: return ReadMsoDrawing(d, Raw(Bodies));
    case qm::xls::rtOBJ: return ReadObj(d, Raw(Bodies));
    case qm::xls::rtTXO: {
        bool dropped = false;
        const int r = ReadTxo(d, Raw(Bodies), Ctx.TextProtected, &dropped, Ctx.Fonts);
        if (dropped && Ctx.Book) {
            const std::string lost =
                "工作表“" + Ctx.Sheet->GetName() + "”中有批注或图形的文字无法读出（受保护的工作簿），未读入";
            Ctx.Book->AddLoadLossOnce(lost);
        }
        return r;
    }
    case qm::xls::rtNOTE: return ReadNote(d, Bodies.empty() ? nullptr : Bodies[0].get());
    default: return 1;
    }
}

int ReadSheetChartRecord(const XLSReadContext& Ctx, uint16_t Id, const XLSRecordBodies& Bodies) {
    if (!Ctx.Sheet || Ctx.BiffVersion < kBiff8Version) return 1;
    TXLSCalculator* calc = Ctx.Book ? &Ctx.Book->Calculator() : nullptr;
    const int r =
        ReadChartRecord(Ctx.Sheet->Drawing(), Id, Raw(Bodies), calc, static_cast<uint16_t>(Ctx.Sheet->GetIndex()));
    if (r != kChartLeftOut) return r;
    if (Ctx.Book) {
        const std::string lost = "工作表“" + Ctx.Sheet->GetName() + "”中的图表未读入";
        Ctx.Book->AddLoadLossOnce(lost);
    }
    return 1;
}

int FinishSheetDrawing(const XLSReadContext& Ctx) {
    if (!Ctx.Sheet || !Ctx.Sheet->GetDrawing()) return 1;
    return FinishDrawing(Ctx.Sheet->Drawing());
}

} // namespace qm::xls
