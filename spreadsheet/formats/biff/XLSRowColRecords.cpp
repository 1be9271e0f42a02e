#include "spreadsheet/formats/biff/XLSRowColRecords.h"
#include "spreadsheet/formats/biff/XLSRecordFields.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"

#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSStyles.h"

#include <algorithm>

namespace qm::xls {

namespace {
// A row of no height of its own has the sheet's default one.
uint16_t DefaultRowTwips(const TXLSRowInfoList& rows) {
    return rows.DefaultRow().CustomHeight ? rows.DefaultRow().Height : 255;
}
} // namespace

bool PutRowRecord(const TXLSRowInfoList& rows, int row, uint8_t (&rec)[20]) {
    if (!RowInBiff8(row)) return false;
    size_t n = 0;
    const auto word = [&](uint16_t v) {
        rec[n++] = static_cast<uint8_t>(v);
        rec[n++] = static_cast<uint8_t>(v >> 8);
    };
    word(rtROW);
    word(16);
    word(static_cast<uint16_t>(row));
    const TXLSRowInfo* r = rows.GetRow(row);
    if (!r) {
        for (uint16_t w : {uint16_t{0}, uint16_t{0}, DefaultRowTwips(rows), uint16_t{0}, uint16_t{0},
                           static_cast<uint16_t>(rowAlwaysSet), uint16_t{15}})
            word(w);
        return true;
    }
    const bool cells = r->FirstColumn >= 0 && r->LastColumn >= 0;
    word(cells ? ClipBiff8Column(r->FirstColumn) : 0);
    word(cells ? static_cast<uint16_t>(ClipBiff8Column(r->LastColumn) + 1) : 0);
    word(r->CustomHeight ? r->Height : DefaultRowTwips(rows));
    word(0);
    word(0);
    const int level = r->GetOutlineLevel();
    uint16_t options = rowAlwaysSet | (r->OutlineLevel & rowOutlineMask);
    if (level != rows.GetOutlineLevel(row - 1) || level != rows.GetOutlineLevel(row + 1)) options |= rowCollapsed;
    if (r->Hidden) options |= rowHidden;
    if (r->CustomHeight && !r->Hidden && r->Unsynced) options |= rowUnsynced;
    if (r->HasXF) options |= rowHasXF;
    word(options);
    uint16_t xf = 15;
    if (r->HasXF) xf = r->XF == 0 ? 0 : ClampU16(rows.XFs().GetReferredIndex(r->XF) - 1);
    word(xf);
    return true;
}

std::unique_ptr<TXLSBlob> BuildRowRecord(const TXLSRowInfoList& rows, int row) {
    uint8_t rec[20];
    if (!PutRowRecord(rows, row, rec)) return nullptr;
    auto b = std::make_unique<TXLSBlob>(20);
    b->AddString(std::string_view(reinterpret_cast<const char*>(rec), sizeof rec));
    return b;
}

std::unique_ptr<TXLSBlob> BuildDefaultRowHeightRecord(const TXLSRowInfoList& rows) {
    auto b = std::make_unique<TXLSBlob>(8);
    b->AddWord(rtDEFAULTROWHEIGHT);
    b->AddWord(4);
    b->AddWord(0);
    b->AddWord(DefaultRowTwips(rows));
    return b;
}

std::unique_ptr<TXLSBlob> BuildColInfoRecord(const TXLSColumnInfoList& columns, int first, int count) {
    if (!ColumnInBiff8(first) || count < 1) return nullptr;
    const TXLSColumnInfo& c = columns.GetColumn(first) ? *columns.GetColumn(first) : columns.DefaultColumn();
    int last = ClipBiff8Column(static_cast<int64_t>(first) + count - 1);
    if (last == 255 && last > first) last = 256;
    auto b = std::make_unique<TXLSBlob>(16);
    b->AddWord(rtCOLINFO);
    b->AddWord(12);
    b->AddWord(static_cast<uint16_t>(first));
    b->AddWord(static_cast<uint16_t>(last));
    b->AddWord(c.Width);
    const int r = columns.XFs().GetReferredIndex(c.XF);
    b->AddWord(r >= 1 ? ClampU16(r - 1) : 0);
    b->AddWord(static_cast<uint16_t>((c.Hidden ? 1 : 0) | 2 | ((c.OutlineLevel & 7) << 8)));
    b->AddWord(2);
    return b;
}

std::unique_ptr<TXLSBlob> BuildStandardWidthRecord(const TXLSColumnInfoList& columns) {
    if (columns.DefaultColumn().Width == 2340) return nullptr;
    auto b = std::make_unique<TXLSBlob>(6);
    b->AddWord(rtSTANDARDWIDTH);
    b->AddWord(2);
    b->AddWord(columns.DefaultColumn().Width);
    return b;
}

std::unique_ptr<TXLSBlob> BuildDefColWidthRecord() {
    auto b = std::make_unique<TXLSBlob>(6);
    b->AddWord(rtDEFCOLWIDTH);
    b->AddWord(2);
    b->AddWord(8);
    return b;
}

std::vector<std::unique_ptr<TXLSBlob>> BuildColumnRecords(const TXLSColumnInfoList& columns) {
    std::vector<std::unique_ptr<TXLSBlob>> out;
    out.push_back(BuildDefColWidthRecord());
    for (int c = 0; c <= Biff8MaxColumn;) {
        const TXLSColumnInfo* s = columns.GetColumn(c);
        if (!s) {
            ++c;
            continue;
        }
        int last = c;
        while (last < Biff8MaxColumn && s->SameAs(columns.GetColumn(last + 1))) ++last;
        out.push_back(BuildColInfoRecord(columns, c, last - c + 1));
        c = last + 1;
    }
    return out;
}

} // namespace qm::xls
