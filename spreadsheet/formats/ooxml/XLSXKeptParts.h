// Inside the .xlsx reader: the parts of the package no model value describes, kept whole with the
// workbook (XLSKeptParts.h) so that an .xlsx save writes them back unchanged.
#pragma once

#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include <string>
#include <vector>

class TXLSWorkbook;

namespace qm::xls::xlsxin {

// The printer settings the page setup of the sheet with sheetId names by relId.
void KeepPrinterSettings(PackageIn& package, const TXLSXRelations& sheetRels, const std::string& relId, int sheetId,
                         TXLSWorkbook& book);
// The threads of notes the sheet with sheetId names (their people are the workbook's).
void KeepThreadedComments(PackageIn& package, const TXLSXRelations& sheetRels, int sheetId, TXLSWorkbook& book);
// The slicers part a sheet's extension list names by relId, listed as XLSKeptPart::ListedIn says;
// false when there is none to keep.
bool KeepSlicers(PackageIn& package, const TXLSXRelations& sheetRels, const std::string& relId, int sheetId,
                 const std::string& listedIn, TXLSWorkbook& book);
// The slicer caches the workbook's extension list names, once every sheet's tables are read:
// those that filter a table's column are kept (a pivot table's are named: pivot tables are not
// kept), and a sheet's slicers showing a cache not kept are named and left out.
void KeepSlicerCaches(PackageIn& package, const TXLSXRelations& bookRels, const std::vector<SlicerCacheRef>& refs,
                      TXLSWorkbook& book);
// The document properties, the macro project, the custom XML parts and the threads' people, then the content types of
// every part kept (the printer settings read with the sheets included).
void KeepPackageParts(PackageIn& package, TXLSWorkbook& book, const TXLSXRelations& bookRels);

} // namespace qm::xls::xlsxin
