#include "spreadsheet/model/XLSSheetFeatures.h"

#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSHyperlinks.h"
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
}
