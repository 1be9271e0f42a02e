// Opening a workbook file: the type is told by the file's first bytes, a zip package goes to the
// .xlsx reader, a compound file or bare BIFF stream to the .xls reader (built in; tests may put
// another in its place).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class TXLSWorkbook;

namespace qm::xls {

enum : int {
    xlsUnknownType = -3000,    // not a spreadsheet file this program knows
    xlsHtmlType = -3001,       // an HTML page saved as a spreadsheet
    xlsXmlType = -3002,        // an XML spreadsheet
    xlsBiffNotSupported = -10, // .xls while no .xls reader is installed (= xlsNotSupported)
    xlsBookNotEmpty = -3003,   // the workbook already has sheets: a file is opened into a new one
};

// 1 compound file, 2 zip, 3 bare BIFF, 4 HTML, 5 XML; -1 anything else (or fewer than 4 bytes).
int DetectFileType(const uint8_t* data, size_t size);

// The .xls reader plugs in here; without one .xls files give xlsBiffNotSupported. The password
// (UTF-8, may be empty) opens a protected file; fileFormat (when given) receives the format code
// read (xlsFormatBIFF5 or xlsFormatBIFF8).
using BiffLoader = std::function<int(TXLSWorkbook& book, const std::string& bytes, const std::string& password,
                                     std::string* error, int* fileFormat)>;
void SetBiffLoader(BiffLoader loader);
bool HasBiffLoader();

// The message shown for xlsBiffNotSupported.
extern const char* const kBiffNotSupportedMessage;

// Reads a file into a workbook without sheets: xlsOk or a negative result; error gets the
// reason (for logs; for an .xls file a message for the user). A file over a reading budget or
// too large for the memory gives xlsFileTooLarge, one another program changed while it was read
// xlsFileChanged (XLSReadBudget.h), each with a message for the user that names the file. Never throws. The password
// opens a protected .xls file; fileFormat receives the format code of what was read (xlsFormatBIFF5, xlsFormatBIFF8 or
// xlsFormatXLSX). A workbook that already has sheets is left as it is and gets xlsBookNotEmpty: the readers add to a
// workbook, so its sheets, names and styles would mix with the file's. After any other failure the workbook may hold
// part of the file and is discarded.
int LoadWorkbookFromFile(TXLSWorkbook& book, const std::string& fileName, std::string* error = nullptr,
                         const std::string& password = {}, int* fileFormat = nullptr);
int LoadWorkbookFromBytes(TXLSWorkbook& book, std::string bytes, std::string* error = nullptr,
                          const std::string& password = {}, int* fileFormat = nullptr);

} // namespace qm::xls
