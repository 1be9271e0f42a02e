// RTF export: a sheet's used range, or every sheet of a workbook one after another, as RTF table
// rows with fonts, colours, borders, shading, merged cells, row heights, column widths, the page
// block and the pictures anchored in the range.
// Text beyond ASCII is written as \uN? (the document says \ansicpg936), and fonts with Chinese
// names or the GB2312 character set carry \fcharset134 with their names in GBK, so readers show
// the Chinese text whatever their own code page.
#pragma once

#include "spreadsheet/model/XLSWorksheet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ISequentialStream;
class TXLSWorkbook;
class TXLSStyleXFs;

namespace qm::xls {

// A picture handed to the export: its top-left anchor cell (0-based) and its bytes.
struct XLSExportPicture {
    enum : int { pkJPEG = 1, pkPNG = 2, pkDIB = 3 };
    int32_t Row = 0, Column = 0;
    int Kind = 0;
    std::vector<uint8_t> Data;
};

// The sheet's own PNG, JPEG and DIB pictures, at their anchors' first cells.
std::vector<XLSExportPicture> SheetPictures(const IXLSWorksheet& sheet);

// The page settings the RTF page block and the fit-to-width scaling read.
struct XLSExportPageSetup {
    int PaperSize = 9;                                                                 // paper-size code; 9 = A4
    int Orientation = 1;                                                               // 1 portrait, 2 landscape
    double LeftMargin = 0.75, RightMargin = 0.75, TopMargin = 1.0, BottomMargin = 1.0; // inches
    bool Zoom = true;                                                                  // false: fit to pages
    int FitToPagesWide = 1;
};

class TXLSRTFExport {
public:
    // Optional: the width in characters of a column (0-based) in place of the sheet's own.
    std::function<double(const IXLSWorksheet&, int32_t column)> ColumnWidth;
    // Optional: a sheet's page settings (else the defaults above).
    std::function<XLSExportPageSetup(const IXLSWorksheet&)> PageSetupOf;
    // Optional: a sheet's pictures in place of its own (SheetPictures).
    std::function<std::vector<XLSExportPicture>(const IXLSWorksheet&)> PicturesOf;

    // The documents as bytes.
    std::string WorkbookDocument(TXLSWorkbook& book);
    std::string SheetDocument(const IXLSWorksheet& sheet);

    // 1; throw std::runtime_error when the stream or file fails (an existing file is then kept).
    int SaveWorkbookToStream(TXLSWorkbook& book, ISequentialStream& stream);
    int SaveWorkbookToFile(TXLSWorkbook& book, const std::string& fileName);
    int SaveSheetToStream(const IXLSWorksheet& sheet, ISequentialStream& stream);
    int SaveSheetToFile(const IXLSWorksheet& sheet, const std::string& fileName);

    // Cell text as RTF: "\" "{" "}" escaped, line breaks as "\line ", tabs as "\tab ", characters
    // beyond ASCII as \uN? (two of them for a character beyond the BMP).
    static std::string EscapeText(const std::string& utf8);

private:
    class Styles;
    std::string document(const std::vector<const IXLSWorksheet*>& sheets);
    void sheetLines(const IXLSWorksheet& sheet, Styles& st, std::vector<std::string>& lines);
    static std::string cellFormat(const TXLSStyleXFs& xfs, int xf, Styles& st);
    static std::string cellParagraph(const TXLSStyleXFs& xfs, int xf, bool numeric, long formatColor, Styles& st,
                                     double scale);
};

// The save dispatcher's format 4: every sheet in one document. A failure says why in *error.
int SaveRTF(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, std::string* error = nullptr);

} // namespace qm::xls
