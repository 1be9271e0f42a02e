// Inside the .xlsx reader: the tables a sheet's tableParts name (XLSXTablesReader.cpp).
#pragma once

#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include <string>
#include <vector>

class IXLSWorksheet;

namespace qm::xls::xlsxin {

// The reader on <tableParts>: each table part its relationships name, read into the sheet's
// tables; what is not kept goes into lost, in words.
void ReadTableParts(TXMLReader& r, PackageIn& package, const TXLSXRelations& sheetRels, IXLSWorksheet& sheet,
                    std::vector<std::string>& lost);

} // namespace qm::xls::xlsxin
