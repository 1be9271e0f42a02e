// Inside the .xlsx reader: the parts of the package no model value describes, kept whole with the
// workbook (XLSKeptParts.h) so that an .xlsx save writes them back unchanged.
#pragma once

#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include <string>

class TXLSWorkbook;

namespace qm::xls::xlsxin {

// The printer settings the page setup of the sheet with sheetId names by relId.
void KeepPrinterSettings(PackageIn& package, const TXLSXRelations& sheetRels, const std::string& relId, int sheetId,
                         TXLSWorkbook& book);
// The threads of notes the sheet with sheetId names (their people are the workbook's).
void KeepThreadedComments(PackageIn& package, const TXLSXRelations& sheetRels, int sheetId, TXLSWorkbook& book);
// The document properties, the macro project, the custom XML parts and the threads' people, then the content types of
// every part kept (the printer settings read with the sheets included).
void KeepPackageParts(PackageIn& package, TXLSWorkbook& book, const TXLSXRelations& bookRels);

} // namespace qm::xls::xlsxin
