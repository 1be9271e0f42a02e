// The .xlsx reader: an Office Open XML spreadsheet package into a workbook of the model (sheets,
// cells with values, formulas and styles, columns, rows, panes, merged cells, defined names,
// print areas and titles, page setup, headers and footers, manual breaks, hyperlinks,
// protection), the same model the .xls reader fills and every writer reads.
//
// Hostile input is expected: every size is bounded (entries, inflation ratio, nesting, row and
// column numbers, style indices, column ranges), and no failure escapes as an exception.
#pragma once

#include "spreadsheet/formats/XLSFileRead.h"

#include <cstdint>
#include <string>
#include <string_view>

class TXLSWorkbook;

namespace qm::xls {

struct XlsxReadOptions {
    uint64_t MaxEntrySize = uint64_t(1) << 30;   // what one part may inflate to
    uint64_t MaxTotalSize = uint64_t(3) << 30;   // all parts together
    uint64_t MaxCells = 200'000'000;             // cells of the whole workbook
    uint64_t MaxMergedAreas = uint64_t(1) << 20; // merged areas of the whole workbook
};

// Result codes besides xlsOk.
enum : int {
    xlsxDamaged = -1, // not a readable package, or a part is damaged
};

// Reads a package into a workbook that has no sheets yet. xlsOk, xlsxDamaged with the reason in
// error (English, for logs), or xlsFileTooLarge (XLSReadBudget.h) with the reason in Chinese: the
// file is over a reading budget or the memory ran out; xlsFormNotRead with the reason in Chinese: a
// sound package in a form not read (ZIP64).
int LoadXLSXFromBytes(TXLSWorkbook& book, std::string bytes, std::string* error = nullptr,
                      const XlsxReadOptions& options = {});
int LoadXLSXFromFile(TXLSWorkbook& book, const std::string& fileName, std::string* error = nullptr,
                     const XlsxReadOptions& options = {});
// The same over size bytes of a file already read, which the reader then owns.
int LoadXLSXFromBuffer(TXLSWorkbook& book, FileBuffer bytes, size_t size, std::string* error = nullptr,
                       const XlsxReadOptions& options = {});

// An .xls workbook's theme: its THEME record holds a theme package (a zip archive as a theme file
// is). Its colours become the workbook's theme colours and its theme part is kept for an .xlsx
// save, as an .xlsx package's own theme is. False when the package is not read; the load line is
// given then, and when the theme has parts of its own (pictures) that are not kept.
bool KeepXlsTheme(TXLSWorkbook& book, std::string package);
// The theme package an .xls THEME record holds for a workbook's kept theme part.
std::string XlsThemePackage(const std::string& themeXml);

// Helpers shared with tests.
// A relationship target as a part name without the leading "/": absolute targets from the
// package root, others relative to the folder of the source part ("." and ".." resolved).
std::string ResolveXlsxTarget(std::string_view sourcePart, std::string_view target);
// "A1", "$B$2", "A1:C3", "A:B" (all rows), "1:2" (all columns). 0-based, inclusive; false when
// the text is no reference of the sheet grid.
bool ParseXlsxRange(std::string_view text, int32_t& row1, int32_t& col1, int32_t& row2, int32_t& col2);
// "&L", "&C", "&R" sections of a header or footer; text before any marker is the centre part.
void SplitHeaderFooter(std::string_view text, std::string& left, std::string& centre, std::string& right);
// A cell's number: blanks around it and a leading "+" allowed, "." the decimal separator, an
// exponent allowed; false for anything else, infinities and NaN included.
bool ParseXlsxNumber(std::string_view s, double& v);
// The "_xHHHH_" escapes of SpreadsheetML strings decoded ("_x005F_" keeps a literal "_x").
std::string DecodeXlsxEscapes(std::string_view s);

} // namespace qm::xls
