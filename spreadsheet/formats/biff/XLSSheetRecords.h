// Records that the BIFF8 and the BIFF5 writers share: the workbook window and style tables, and
// per sheet the calculation and layout settings, the page setup, protection, the used area, merged
// areas and formula cells. BIFF5 takes its texts as 8-bit bytes from the encoder it is given;
// without one the records are BIFF8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class IXLSWorksheet;
class TXLSBlob;
class TXLSCellHeap;
class TXLSColorManager;
class TXLSStyleXFs;
class TXLSPageSetup;
class TXLSProtect;
class TXLSWorkbook;
struct XLSArea;
struct TXLSCellRef;

namespace qm::xls {

class RecordSink;

// Option bits of SETUP, as the sheet reader and writer share them.
enum SetupOption : uint16_t {
    setupOverThenDown = 0x0001,
    setupPortrait = 0x0002,
    setupNoPrinter = 0x0004, // paper size, copies and orientation undefined
    setupBlackAndWhite = 0x0008,
    setupDraft = 0x0010,
    setupNotes = 0x0020,
    setupNoOrientation = 0x0040,
    setupFirstPageNumber = 0x0080,
};
// Most pages SETUP fits a sheet to, either way.
inline constexpr int kXlsMaxFitPages = 32767;
// Option bits of WINDOW2.
enum Window2Option : uint16_t {
    windowFormulas = 0x0001,
    windowGridLines = 0x0002,
    windowHeaders = 0x0004,
    windowFrozen = 0x0008,
    windowZeros = 0x0010,
    windowDefaultGridColor = 0x0020,
    windowRightToLeft = 0x0040,
    windowOutlineSymbols = 0x0080,
    windowSelected = 0x0200,
    windowPageBreakPreview = 0x0800,
};
// Option bits of WSBOOL.
enum WsBoolOption : uint16_t {
    wsAutoBreaks = 0x0001,
    wsSummaryRowBelow = 0x0040,
    wsSummaryColumnRight = 0x0080,
    wsFitToPage = 0x0100,
    wsOutlineSymbols = 0x0400,
};

using Encode8 = std::function<std::string(std::string_view)>;

// WINDOW1 (active sheet as a 1-based position, 0 for none), BACKUP, DATEMODE, PRECISION, REFMODE.
// The book's other windows are not written: readers take the last WINDOW1's sheet as the active one.
void WriteBookWindow(RecordSink& sink, int activeSheet, int firstVisibleTab, int selectedSheets, bool date1904,
                     int refMode, const TXLSWorkbook& book);
// FONT, FORMAT, XF and STYLE records of the prepared style tables, then PALETTE; format is
// xlsFormatBIFF5 or xlsFormatBIFF8.
void WriteStyleTables(RecordSink& sink, TXLSStyleXFs& xfs, TXLSColorManager& colors, int format);
// CODENAME of the workbook (in the globals) or of a sheet, when it has one: BIFF8 as a Unicode
// string, BIFF5 as 8-bit bytes; at most 255 characters.
void WriteCodeName(RecordSink& sink, const std::string& name, const Encode8* encode);
// CALCMODE, CALCCOUNT, REFMODE, ITERATION, DELTA, SAVERECALC.
void WriteCalcSettings(RecordSink& sink);
// PRINTHEADERS, PRINTGRIDLINES, GRIDSET, GUTS, WSBOOL and the page breaks.
void WriteSheetLayout(RecordSink& sink, IXLSWorksheet& sheet, bool biff5);
// HEADER, FOOTER, HCENTER, VCENTER, the margins and SETUP.
void WritePageSetup(RecordSink& sink, const TXLSPageSetup& p, const Encode8* encode);
// PROTECT, SCENPROTECT, OBJPROTECT and PASSWORD of a protected sheet.
void WriteSheetProtect(RecordSink& sink, const TXLSProtect& p);
// The workbook's protection records (WINDOWPROTECT too when windowRecord: BIFF5 files have none
// in our writer).
void WriteBookProtect(RecordSink& sink, const TXLSProtect& p, bool windowRecord);
// FEATHEADR of the sheet protection's option bits, only when they differ from the defaults.
void WriteProtectionOptions(RecordSink& sink, const TXLSProtect& p);
// DIMENSIONS: the used area with last row and column + 1 (BIFF8 rows are 32-bit).
void WriteDimensions(RecordSink& sink, const TXLSCellHeap& cells, bool biff5);
// MERGEDCELLS records (at most 1026 areas each), areas clipped to the BIFF8 grid. BIFF5 readers
// that know the record take it too; older ones pass over it.
void WriteMerged(RecordSink& sink, const std::vector<XLSArea>& areas);
// FORMULA (with STRING for a text result, ARRAY after an array formula's master) of one cell.
// A formula that the file cannot express is written as its value and reported by the workbook.
int WriteFormulaCell(TXLSWorkbook& book, IXLSWorksheet& sheet, const TXLSCellRef& c, uint16_t xf, TXLSBlob& out,
                     const Encode8* encode);

// EXTERNCOUNT and EXTERNSHEET: one a sheet (their numbers are what BIFF5 3-D references and
// sheet-level names negate or carry), then the entry for the sheet itself.
void WriteBiff5ExternSheets(RecordSink& sink, TXLSWorkbook& book, const Encode8& encode);
// The NAME record each name is written as in one .xls save. The numbers belong to the save, not
// to the model: while it lasts, the formula encoder takes them from here (a formula names a name
// by its record), and when it ends the encoder is given back what it had.
class XLSNameNumbers {
public:
    explicit XLSNameNumbers(TXLSWorkbook& book) : FBook(book) {}
    XLSNameNumbers(const XLSNameNumbers&) = delete;
    XLSNameNumbers& operator=(const XLSNameNumbers&) = delete;
    ~XLSNameNumbers();
    // Numbers given from now on are the ones the encoder sees (the workbook's formula engine
    // exists by then).
    void Install();
    void Set(int nameId, int record) { FRecords[nameId] = record; }
    // The record of a name; -1 when the save writes none for it.
    int Of(int nameId) const {
        const auto it = FRecords.find(nameId);
        return it == FRecords.end() ? -1 : it->second;
    }

private:
    TXLSWorkbook& FBook;
    std::unordered_map<int, int> FRecords;
    std::function<int(int)> FBefore;
    bool FInstalled = false;
};

// The NAME records of a BIFF5 workbook: the workbook's and sheets' names, then the built-in ones.
void WriteBiff5Names(TXLSWorkbook& book, RecordSink& sink, const Encode8& encode, XLSNameNumbers& numbers);

} // namespace qm::xls
