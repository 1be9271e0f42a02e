// What a save in a given format cannot hold of the workbook, told to the user in Chinese.
#pragma once

#include <string>
#include <vector>

class TXLSWorkbook;

namespace qm::xls {

// One line per kind of loss, found before the file is written: cells past the format's grid,
// merged areas and links a BIFF5 file has no record for, objects the .xlsx writer does not
// write, parts kept from a read .xlsx package. Formulas written as values and formats past the
// limit come from the writers. macroEnabled: an .xlsx save writes a macro-enabled (.xlsm) package.
std::vector<std::string> PlannedSaveLosses(TXLSWorkbook& book, int format, bool macroEnabled = false);

} // namespace qm::xls
