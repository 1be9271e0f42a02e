// The workbook's save dispatcher reaches the .xlsx and delimited-text writers through these (the
// sheet and range exports are declared with the model's seams).
#pragma once

#include "spreadsheet/model/XLSSeams.h"

#include <string>

class ISequentialStream;
class IXLSWorksheet;
class TXLSWorkbook;

namespace qm::xls {

// Whether an .xlsx save to the file writes a macro-enabled package (its name ends ".xlsm").
bool XlsxMacroEnabledName(const std::string& fileName);
// The stream when given, else the file (written atomically). xlsOk or a failure code.
int SaveXLSX(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, std::string* error = nullptr);
// Format codes 5 CSV, 6 TSV, 7 CSV Unicode, 8 TSV Unicode: the active sheet's used range.
int SaveDelimited(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, int format);

} // namespace qm::xls
