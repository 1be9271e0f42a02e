// The .xlsx writer: a workbook of the model as an Office Open XML spreadsheet package (shared
// strings, styles, worksheets, workbook, relationships, content types).
//
// Sheet and workbook settings the model does not hold yet (defined names, hyperlinks, page setup,
// headers and footers, manual breaks, protection, code names) come in through XlsxExtras; a
// caller that has none passes nothing and gets the defaults.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ISequentialStream;
class IXLSWorksheet;
class TXLSWorkbook;
struct TXLSCellRef;

namespace qm::xls {

class TXLSXFileWriter;
class TXLSXRelations;
class TXMLWriter;
class XmlPart;

struct XlsxDefinedName {
    std::string Name;
    std::string Formula; // with or without the leading "="
    int LocalSheet = 0;  // 1-based sheet of a sheet-level name; 0 = workbook level
    bool Hidden = false;
};

struct XlsxHyperlink {
    std::string Ref; // "A1" or "A1:B2"
    std::string Address, SubAddress, Display, ScreenTip;
};

struct XlsxPageSetup {
    double Left = 0.7, Right = 0.7, Top = 0.75, Bottom = 0.75, Header = 0.3, Footer = 0.3; // inches
    int Orientation = 0; // 1 portrait, 2 landscape, else not written
    int PaperSize = 0;   // paper code; written when above 1 and not 256
    int Scale = 100;
    bool FitToPage = false;
    int FitToWidth = 1, FitToHeight = 1;
    bool PrintGridLines = false, PrintHeadings = false, CenterHorizontally = false, CenterVertically = false;
    std::string PrintArea, PrintTitleRows, PrintTitleColumns;
    std::string LeftHeader, CenterHeader, RightHeader, LeftFooter, CenterFooter, RightFooter;
};

struct XlsxSheetExtras {
    XlsxPageSetup PageSetup;
    std::vector<XlsxHyperlink> Hyperlinks;
    std::vector<int> RowBreaks, ColumnBreaks; // 1-based: the first row / column of a new page
    bool Protected = false;
    uint16_t PasswordHash = 0; // 0 = no password
    std::string CodeName;
    bool SummaryBelow = true, SummaryRight = true;
    int ViewMode = 0; // 1 page break preview, 2 page layout
};

struct XlsxExtras {
    std::vector<XlsxDefinedName> Names;
    bool Protected = false;
    uint16_t PasswordHash = 0;
    std::string CodeName;
    std::map<int, XlsxSheetExtras> Sheets; // by 1-based sheet index
};

// Formula cells: the formula text comes from the cell store's formula-text hook and the value
// from its evaluator (TXLSCellHeap::FormulaText / FormulaEvaluator), which the formula engine sets.
struct XlsxOptions {
    const XlsxExtras* Extras = nullptr;
    int CompressionLevel = 6;
    // Fixed DOS time stamp for every entry (golden files); 0 = now.
    uint32_t TimeStamp = 0;
};

class TXLSXWriter {
public:
    TXLSXWriter(TXLSWorkbook& book, TXLSXFileWriter& package, const XlsxOptions& options);
    ~TXLSXWriter();
    TXLSXWriter(const TXLSXWriter&) = delete;
    TXLSXWriter& operator=(const TXLSXWriter&) = delete;
    // Writes every part; throws on failure (ZipError, XmlError, std::runtime_error).
    void Save();

private:
    void WriteSharedStringsPart();
    void WriteStylesPart();
    void WriteSheetPart(int index);
    void WriteWorkbookPart();
    void WriteRelsPart(const std::string& name, const TXLSXRelations& rels);
    void WritePanes(TXMLWriter& w, const IXLSWorksheet& sheet, std::string& activePane);
    void WriteCells(TXMLWriter& w, IXLSWorksheet& sheet, std::vector<std::pair<int, int>>& masters);
    void WriteSheetTail(TXMLWriter& w, int index, const XlsxSheetExtras& x, TXLSXRelations& sheetRels);
    int MappedXF(int xf) const;
    std::unique_ptr<XmlPart> OpenPart(const std::string& name);

    TXLSWorkbook& FBook;
    TXLSXFileWriter& FPackage;
    XlsxOptions FOptions;
    std::unique_ptr<TXLSXRelations> FBookRels;
    std::vector<int> FStyleMap;
    bool FFullCalcOnLoad = false;
};

// Saves the workbook as .xlsx. The file is written beside its final name and renamed over it
// only when complete, so a failed save leaves an existing file as it was. 1 (xlsOk) or a
// negative result (xlsNoTarget, xlsCannotCreate, xlsStreamFailed); error receives the reason.
int SaveXLSXToFile(TXLSWorkbook& book, const std::string& fileName, const XlsxOptions& options = {},
                   std::string* error = nullptr);
int SaveXLSXToStream(TXLSWorkbook& book, ISequentialStream& stream, const XlsxOptions& options = {},
                     std::string* error = nullptr);
// The package in memory (tests, fuzzing, streams).
int SaveXLSXToBytes(TXLSWorkbook& book, std::string& bytes, const XlsxOptions& options = {},
                    std::string* error = nullptr);

// "A".."Z", "AA".. for a 0-based column.
std::string XlsxColumnName(int column);

} // namespace qm::xls
