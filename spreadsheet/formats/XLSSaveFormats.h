// The workbook's save dispatcher reaches the .xlsx and delimited-text writers through these.
#pragma once

#include <string>

class ISequentialStream;
class IXLSWorksheet;
class TXLSWorkbook;

namespace qm::xls {

// The stream when given, else the file (written atomically). xlsOk or a failure code.
int SaveXLSX(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, std::string* error = nullptr);
// Format codes 5 CSV, 6 TSV, 7 CSV Unicode, 8 TSV Unicode: the active sheet's used range.
int SaveDelimited(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, int format);
// One sheet: 4 rich text, 3 HTML and 5..8 delimited text of its used range; xlsNotSupported for
// any other format.
int SaveSheet(IXLSWorksheet& sheet, const std::string& fileName, ISequentialStream* stream, int format);

} // namespace qm::xls
