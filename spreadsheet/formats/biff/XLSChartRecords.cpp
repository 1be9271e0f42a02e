/*
 * Keeps a chart's records as items in the order they are added and writes them back out as
 * records: a 2-byte id, a 2-byte length, then the body. A series reference carries its formula
 * twice: the raw bytes as read and, when the chart has a calculator, a decoded formula. On the way
 * out, the decoded formula replaces everything after the six leading bytes. Writing any chart
 * record goes through ChartItemRecord.
 */
#include "spreadsheet/formats/biff/XLSChartRecords.h"

#include "spreadsheet/formats/biff/XLSChartIds.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSShapes.h"

#include <vector>

namespace qm::xls {

namespace {
constexpr uint16_t kSeriesText = rtCHAI; // a series reference: its formula follows the sheets
} // namespace

int AddChartRecord(TXLSCustomChart& chart, uint16_t id, uint32_t length, const uint8_t* data) {
    TXLSCustomChart::Item it;
    it.Id = id;
    if (length > 0 && data) {
        it.Data = std::make_unique<TXLSBlob>(length);
        it.Data->CopyBytesAt(data, 0, length, 0);
    }
    // The series reference's formula starts at offset 6 with its token size, in either version.
    if (id == kSeriesText && chart.Calculator && length >= 8 && data) {
        size_t pos = 6;
        // Any version below BIFF8 is decoded as BIFF5.
        it.Formula = chart.Calculator->DecodeFormula(data, length, pos,
                                                     chart.BiffVersion < biffVersion8 ? biffVersion5 : biffVersion8);
    }
    chart.Items.push_back(std::move(it));
    return chart.Count() - 1;
}

std::unique_ptr<TXLSBlob> ChartItemRecord(const TXLSCustomChart::Item& item, TXLSCalculator* calc, uint16_t sheet) {
    const TXLSBlob* data = item.Data.get();
    const uint32_t n = data ? data->GetDataLength() : 0;
    std::vector<uint8_t> encoded;
    if (item.Id == kSeriesText && item.Formula && calc && n >= 6 &&
        calc->EncodeFormula(*item.Formula, encoded, 0, sheet, 0, 0) == 1 && 6 + encoded.size() <= 8224) {
        // 10 bytes are the 4-byte header plus the 6 kept bytes.
        auto b = std::make_unique<TXLSBlob>(static_cast<uint32_t>(10 + encoded.size()));
        b->AddWord(item.Id);
        b->AddWord(static_cast<uint16_t>(6 + encoded.size()));
        b->AppendBlobPart(*data, 0, 6);
        b->CopyBytesAt(encoded.data(), 0, static_cast<uint32_t>(encoded.size()), b->GetDataLength());
        return b;
    }
    auto b = std::make_unique<TXLSBlob>(4 + n);
    b->AddWord(item.Id);
    b->AddWord(static_cast<uint16_t>(n));
    if (n) b->AppendBlob(data);
    return b;
}

std::unique_ptr<TXLSBlob> ChartRecord(const TXLSCustomChart& chart, int index) {
    if (index < 0 || index >= chart.Count()) return nullptr;
    return ChartItemRecord(chart.Items[static_cast<size_t>(index)], chart.Calculator, chart.SheetIndex);
}

int WriteChartRecords(const TXLSCustomChart& chart, TXLSBlobList& out) {
    for (int i = 0; i < chart.Count(); ++i) out.TakeBlob(ChartRecord(chart, i));
    // Returns 1 whatever the items hold.
    return 1;
}

} // namespace qm::xls
