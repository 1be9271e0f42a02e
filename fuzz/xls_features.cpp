// Arbitrary bytes as a run of sheet-feature records (CONDFMT, CF, DVAL, DV, AUTOFILTERINFO,
// AUTOFILTER, HLINK, HLINKTOOLTIP) through the reader's hook; then the records of what was kept are
// written, areas cut and moved, and the records read again by a fresh sheet. Each record is a
// selector byte, a 16-bit length and the body; the selector's high bit splits the body in two
// pieces (a record with a CONTINUE). No crash and no sanitizer report.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "spreadsheet/formats/biff/XLSFeatureRecords.h"
#include "spreadsheet/formats/biff/XLSReadHooks.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

namespace {

const uint16_t kIds[] = {0x01B0, 0x01B1, 0x01B2, 0x01BE, 0x009D, 0x009E, 0x01B8, 0x0800};

std::unique_ptr<TXLSBlob> Piece(const uint8_t* p, size_t n) {
    auto b = std::make_unique<TXLSBlob>(static_cast<uint32_t>(n));
    b->AddString(std::string_view(reinterpret_cast<const char*>(p), n));
    return b;
}

void Feed(const qm::xls::XLSReadContext& ctx, uint16_t id, const uint8_t* p, size_t n, bool split) {
    qm::xls::XLSRecordBodies bodies;
    if (split && n > 1) {
        bodies.push_back(Piece(p, n / 2));
        bodies.push_back(Piece(p + n / 2, n - n / 2));
    } else {
        bodies.push_back(Piece(p, n));
    }
    qm::xls::ReadSheetFeatureRecord(ctx, id, bodies);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    auto wb = TXLSWorkbook::Create();
    auto sheet = wb->GetWorksheets().Add();
    qm::xls::XLSReadContext ctx;
    ctx.Book = wb.get();
    ctx.Sheet = sheet.get();
    for (size_t i = 0; i + 3 <= size;) {
        const uint8_t sel = data[i];
        size_t n = static_cast<size_t>(data[i + 1] | (data[i + 2] << 8));
        i += 3;
        if (n > size - i) n = size - i;
        ctx.BiffVersion = (sel & 0x40) ? 0x0500 : 0x0600;
        Feed(ctx, kIds[sel & 7], data + i, n, (sel & 0x80) != 0);
        i += n;
    }
    // Whatever was kept is written, and read back by a fresh sheet.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> records;
    XLSSheetFeatures& f = sheet->Features();
    qm::xls::WriteFeatureSettingsRecords(f, records);
    qm::xls::WriteFeatureTailRecords(f, records);
    f.Validations().DeleteArea({1, -1, 3, -1});
    f.CondFormats().MoveArea({-1, 0, -1, 2}, 5, -1);
    auto wb2 = TXLSWorkbook::Create();
    auto sheet2 = wb2->GetWorksheets().Add();
    qm::xls::XLSReadContext ctx2;
    ctx2.Book = wb2.get();
    ctx2.Sheet = sheet2.get();
    for (const auto& [id, body] : records) Feed(ctx2, id, body.data(), body.size(), false);
    return 0;
}
