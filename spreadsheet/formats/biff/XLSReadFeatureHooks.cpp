#include "spreadsheet/formats/biff/XLSFeatureRecords.h"
#include "spreadsheet/formats/biff/XLSReadHooks.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"

#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qm::xls {

int ReadSheetFeatureRecord(const XLSReadContext& Ctx, uint16_t Id, const XLSRecordBodies& Bodies) {
    if (!Ctx.Sheet) return 1;
    std::vector<uint8_t> body;
    for (const auto& b : Bodies)
        if (b && b->GetBuff()) body.insert(body.end(), b->GetBuff(), b->GetBuff() + b->GetDataLength());
    const uint8_t* data = body.data();
    const size_t size = body.size();
    const size_t pieces = Bodies.size();
    XLSSheetFeatures& f = Ctx.Sheet->Features();
    switch (Id) {
    case rtCONDFMT:
    case rtCF: return ParseCondFormatRecord(f.CondFormats(), Id, data, size, pieces);
    case rtDVAL:
    case rtDV: {
        const int r = ParseValidationRecord(f.Validations(), Id, data, size, pieces);
        if (r != kValidationLeftOut) return r;
        if (Ctx.Book) {
            const std::string lost = "工作表“" + Ctx.Sheet->GetName() + "”中有数据有效性的公式无法解读，该有效性未读入";
            Ctx.Book->AddLoadLossOnce(lost);
        }
        return 1;
    }
    case rtAUTOFILTERINFO:
        if (size < 2) return -1;
        f.Autofilter().SetItemCount(data[0] | (data[1] << 8));
        return 1;
    case rtAUTOFILTER: return ParseAutofilterRecord(f.Autofilter(), data, size, Ctx.BiffVersion);
    case rtHLINK:
        // A link that continued is passed over.
        if (pieces != 1) return 1;
        return LoadHLinkRecord(f.Hyperlinks(), data, size) > 0 ? 1 : -1;
    case rtHLINKTOOLTIP: return LoadTooltipRecord(f.Hyperlinks(), data, size);
    default: return 1;
    }
}

} // namespace qm::xls
