#include "spreadsheet/model/XLSSheetFeatures.h"

#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSValidation.h"

XLSSheetFeatures::XLSSheetFeatures(IXLSWorksheet& sheet)
    : FHyperlinks(std::make_unique<TXLSCustomHyperlinks>(sheet)), FAutofilter(std::make_unique<TXLSAutofilter>()),
      FValidations(std::make_unique<TDataValidator>(sheet)), FCondFormats(std::make_unique<TCondFormatter>(sheet)) {}

XLSSheetFeatures::~XLSSheetFeatures() = default;

void XLSSheetFeatures::CellsMoved(const XLSArea* gone, const XLSArea& moved, int32_t rowOffset, int32_t columnOffset) {
    if (gone) {
        FHyperlinks->DeleteInArea(*gone);
        FValidations->DeleteArea(*gone);
        FCondFormats->DeleteArea(*gone);
    }
    FHyperlinks->ShiftInArea(moved, rowOffset, columnOffset);
    FValidations->MoveArea(moved, rowOffset, columnOffset);
    FCondFormats->MoveArea(moved, rowOffset, columnOffset);
    FAutofilter->CellsMoved(gone, moved, rowOffset, columnOffset);
    // A table moves with a block that holds it whole; deleted cells take it along.
    std::vector<XLSTable> kept;
    for (XLSTable& t : FTables) {
        if (gone && gone->Intersects(t.Area)) continue;
        if (moved.Contains(t.Area.Row1, t.Area.Column1) && moved.Contains(t.Area.Row2, t.Area.Column2)) {
            t.Area.Row1 += rowOffset;
            t.Area.Row2 += rowOffset;
            t.Area.Column1 += columnOffset;
            t.Area.Column2 += columnOffset;
        }
        if (t.Area.Row1 < 0 || t.Area.Column1 < 0 || t.Area.Row2 > qm::xls::MaxRow ||
            t.Area.Column2 > qm::xls::MaxColumn)
            continue;
        kept.push_back(std::move(t));
    }
    FTables = std::move(kept);
}
