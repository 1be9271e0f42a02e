// HTML export: a cell range as one page (a style block with one class per distinct cell look,
// then a fixed-layout table), a workbook as one page (one sheet) or as a frameset with a sheet
// tab strip and one page per sheet in a "<name>.files" folder beside the file.
// Pages are UTF-8 and say so; every text from the workbook is escaped.
#pragma once

#include "spreadsheet/model/XLSWorksheet.h"

#include <string>

class ISequentialStream;
class TXLSWorkbook;

namespace qm::xls {

class TXLSHTMLExport {
public:
    // The page of an area (0-based) of the sheet.
    std::string RangePage(const IXLSWorksheet& sheet, const XLSArea& area);
    // The page of the range into the stream: 1. Throws std::runtime_error when the stream fails.
    int SaveRangeToStream(const IXLSRange& range, ISequentialStream& stream);
    // The page of the range (of the sheet's used range) as a file: 1. Throws std::runtime_error
    // when the file cannot be written (an existing file is then kept).
    int SaveRangeToFile(const IXLSRange& range, const std::string& fileName);
    int SaveSheetToFile(const IXLSWorksheet& sheet, const std::string& fileName);
    // One sheet: its page. More: "<folder>/<name>.files/" with tabstrip.htm and Sheet001.htm ...,
    // then the frameset in fileName, whose frames point at the active sheet and the tab strip.
    // 1; nothing is written for a workbook without sheets. Throws std::runtime_error on failure.
    int SaveWorkbookToFile(TXLSWorkbook& book, const std::string& fileName);

    // The tab strip and frameset pages of a workbook saved as baseName (no folder, no extension).
    static std::string TabStrip(TXLSWorkbook& book);
    static std::string Frameset(TXLSWorkbook& book, const std::string& baseName);
};

// The used area of a sheet (A1 for an empty sheet).
XLSArea UsedAreaOf(const IXLSWorksheet& sheet);
// "&", "<", ">", double quote escaped; CR LF, CR and LF become "<br>".
std::string HTMLEscape(const std::string& text);

// The save dispatcher's format 3: the workbook as a file; into a stream, the active sheet's page.
// A failure says why in *error (the system's reason for a file or folder it could not make).
int SaveHTML(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, std::string* error = nullptr);

} // namespace qm::xls
