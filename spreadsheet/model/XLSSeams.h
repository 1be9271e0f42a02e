// Interfaces through which the model's base calls code that lives elsewhere.
// (The calculator, extern-sheet table, string table and drawing layer are not called by the
// buffers, containers or reference helpers; their interfaces come with their users.)
#pragma once

#include <cstdint>

// A sequential output stream: the in-memory compound-file stream, a file, a test sink.
class ISequentialStream {
public:
    virtual ~ISequentialStream() = default;
    // Writes Count bytes from Data; Written receives how many were written. False on failure.
    virtual bool Write(const void* Data, uint32_t Count, uint32_t& Written) = 0;
};

#include <string>
#include <vector>

class IXLSWorksheet;
class TXLSRange;
class TXLSWorkbook;

namespace qm::xls {

// The file formats, linked in from the formats folder: the model's save and open calls end here,
// so a new format is added behind them without touching the model.

// The save dispatcher: the stream when given, else the file. losses receives what the format
// cannot hold (found before writing), error why a failed save failed. xlsOk or a failure code.
int SaveWorkbookAs(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, int format,
                   std::vector<std::string>& losses, std::string& error);
// The open dispatcher for a workbook without sheets; fileFormat receives the format code read.
int OpenWorkbookFile(TXLSWorkbook& book, const std::string& fileName, int& fileFormat);
// One sheet: 4 rich text, 3 HTML and 5..8 delimited text of its used range; xlsExportRefused for
// any other format.
int SaveSheet(IXLSWorksheet& sheet, const std::string& fileName, ISequentialStream* stream, int format);
// A range: 3 HTML, 5..8 delimited text; xlsExportRefused for any other format.
int SaveRange(const TXLSRange& range, const std::string& fileName, ISequentialStream* stream, int format);

} // namespace qm::xls
