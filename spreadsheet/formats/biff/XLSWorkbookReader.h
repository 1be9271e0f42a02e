// The .xls reader: a BIFF8 or BIFF5 workbook (inside a compound file, or a bare BIFF stream) read
// record by record into the model. The workbook globals are read here, the records of each
// worksheet substream in XLSSheetReader.cpp, both on the same reader object.
//
// Hostile input is expected: every record body is checked for its length before a field is read,
// every index taken from the file is checked against what it points into, and a damaged file ends
// with a result code and a message, never an exception, a crash or a hang.
#pragma once

#include "spreadsheet/formats/XLSLoadLosses.h"
#include "spreadsheet/formats/biff/XLSReadHooks.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSBigMemory.h"
#include "spreadsheet/model/XLSBorders.h"
#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSFills.h"
#include "spreadsheet/model/XLSFonts.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStyles.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

class IXLSWorksheet;
class TXLSBlob;
class TXLSReadStream;
class TXLSWorkbook;

class TXLSComment;
class TMsoShapeContainer;
struct XLSKeptRecord;
struct XLSShapeLook;

namespace qm {
class CompoundFile;
}

namespace qm::xls {

class TXLSExternSheet;

// Result codes of a BIFF load besides xlsOk (1); the decryption set-up adds -1001 .. -1005.
enum : int {
    xlsBiffDamaged = -1,     // unsupported version, a bad record, or the file ends early
    xlsBiffNotBiff = -3,     // neither a compound file with a workbook stream nor bare BIFF
    xlsBiffNoEndOfFile = -4, // the stream ends inside a substream (records read so far are kept)
};

// A built-in name (print area, print titles, filter database) applied to its sheet after loading.
struct TXLSSystemName {
    int Kind = 0;  // 6 print area, 7 print titles, 13 filter database
    int Sheet = 0; // 1-based
    int32_t Row1 = -1, Row2 = -1, Column1 = -1, Column2 = -1;
};

// A little-endian view of one record body; every read is checked by the caller with Has().
struct XLSBody {
    const uint8_t* P = nullptr;
    size_t N = 0;
    bool Has(size_t offset, size_t count) const { return offset <= N && count <= N - offset; }
    uint8_t U8(size_t o) const { return P[o]; }
    uint16_t U16(size_t o) const { return static_cast<uint16_t>(P[o] | (P[o + 1] << 8)); }
    uint32_t U32(size_t o) const { return U16(o) | (static_cast<uint32_t>(U16(o + 2)) << 16); }
    double F64(size_t o) const;
};

// A record's body followed by its joined CONTINUE bodies, where the stream holds them.
using XLSBodyViews = std::vector<XLSBody>;
// Copies of the bodies, for the handlers that keep or join blobs (drawings, features, charts).
XLSRecordBodies Blobs(const XLSBodyViews& Bodies);

class TXLSReader {
public:
    TXLSReader(TXLSWorkbook& Book, std::u16string Password);
    ~TXLSReader();
    TXLSReader(const TXLSReader&) = delete;
    TXLSReader& operator=(const TXLSReader&) = delete;

    // Reads the file held in memory into the workbook (which must have no sheets yet): xlsOk or
    // a negative result; Error() tells why.
    int Load(std::vector<uint8_t> Bytes);
    // The same for bytes the caller keeps; Opened (when set) is called once the bytes are no
    // longer read (the stream is copied out), so that the caller may free them early. A stream
    // read in place keeps them to the end: Opened is then not called.
    // With Discardable, the caller will not read the bytes again: pages the reader has passed
    // may be handed back to the system.
    int Load(const uint8_t* P, size_t N, const std::function<void()>& Opened = {}, bool Discardable = false);
    const std::string& Error() const { return FError; }
    uint16_t BiffVersion() const { return FBiff; }
    int CodePage() const { return FCodePage; }

    // Dispatches one record with its joined CONTINUE bodies (the record loop; also for tests).
    int Dispatch(uint16_t Id, const XLSBodyViews& Bodies);
    int Dispatch(uint16_t Id, const XLSRecordBodies& Bodies);

    // ---- text ----
    // 8-bit text of a BIFF5 file in its code page.
    std::string Decode8(std::string_view Bytes) const;
    // A string at Pos: count (8- or 16-bit), BIFF8 flags byte (with its rich-text and extended
    // blocks), characters. False when it runs past the body. Pos moves past the string.
    bool ReadString(const XLSBody& B, size_t& Pos, bool ByteCount, std::string& Utf8) const;

private:
    // The rest of Load once the stream is opened (Opened: its result).
    int Load(TXLSReadStream& stream, int Opened);
    int RecordLoop(TXLSReadStream& Stream);
    int Bof(const XLSBody& B);
    int ChartSheetRecord(uint16_t Id, const XLSBodyViews& Bodies);
    int EndOfSubstream();
    int Globals(uint16_t Id, const XLSBodyViews& Bodies);
    int Sheet(uint16_t Id, const XLSBodyViews& Bodies);
    void Finish();
    void ReadKeptLook(TMsoShapeContainer& k);
    void ReadTextFont(const std::vector<XLSKeptRecord>& records, size_t txo, XLSShapeLook& look) const;
    void KeepTextFonts(TMsoShapeContainer& k);
    bool RunsChangeLook(const std::vector<std::pair<uint16_t, uint16_t>>& runs) const;
    void AttachChartStyles();

    int ReadFont(const XLSBody& B);
    // WINDOW1: the first window's sheets, a further one kept as the book's.
    void ReadBookWindow(const XLSBody& b);
    void ReadXF(const XLSBody& B);
    void ReadXFExt(const XLSBody& B);
    void ReadTheme(const XLSBodyViews& Bodies);
    void ReadStyle(const XLSBody& B);
    void ReadBoundSheet(const XLSBody& B);
    void ReadSST(const XLSBodyViews& Bodies);
    void ReadName(const XLSBody& B);
    void DecodeName(int Number, const XLSBody& B);
    void DecodeBuiltInName(const XLSBody& B, size_t pos, size_t cce, uint8_t code);
    void ReadBiff5Note(const XLSBody& B);
    void ReadExternSheet(const XLSBody& B);

    // The model's XF for a file XF number (0 for the default cell format or a number the file
    // does not have).
    int CellXF(int FileXF);
    int StyleXF(int FileXF);
    TXLSStyleXFFullState FullState(int FileXF);

    // ---- worksheet records (XLSSheetReader.cpp) ----
    void SetNumber(int32_t Row, int32_t Column, int FileXF, double Value);
    void SetText(int32_t Row, int32_t Column, int FileXF, const std::string& Utf8);
    // Fresh (when given): the cell was made by this call.
    TXLSCellRef* CellAt(int32_t Row, int32_t Column, int FileXF, bool* Fresh = nullptr);
    // The records of cell values and rows, the bulk of a sheet: read in a loop of their own.
    static bool IsValueRecord(uint16_t Id);
    void ValueRecord(uint16_t Id, const XLSBody& B);
    // Reads such records from the stream position on while they follow one another (a sheet's
    // records in the clear only); the record loop goes on from where this stops.
    void ValueRecords(TXLSReadStream& Stream);
    void ReadFormula(const XLSBody& B);
    void ReadSharedFormula(const XLSBody& B, bool Array);
    // A formula whose tokens can't be read (too deep, unknown tokens) keeps its cached result as
    // the cell's value and is named among the load losses when the sheet ends.
    void KeepFormulaResult(int32_t Row, int32_t Column, const XLSCalcValue& Cached, bool PendingString);
    void ReadPageSetupRecord(uint16_t Id, const XLSBody& B);
    void ReadWindowRecord(uint16_t Id, const XLSBody& B);
    void ReadRowColRecord(uint16_t Id, const XLSBody& B);
    // The records of Sheet that are not value records, by concern.
    void ReadCellRecord(uint16_t Id, const XLSBody& B);
    void ReadMergedCells(const XLSBody& B);
    void ReadProtectionRecord(uint16_t Id, const XLSBody& B);
    void FinishSheet();
    XLSReadContext Context() const;

    struct FileXFEntry {
        TXLSStyleXF XF;
        int Font = 0, Format = 0, Parent = 0;
        TXLSStyleBorder Border;
        TXLSStyleFill Fill;
        bool Style = false;
        // The text colour of its XFEXT record, in place of its font's.
        std::optional<TXLSStyleColor> FontColor;
    };

    TXLSWorkbook& FBook;
    std::u16string FPassword;
    TXLSReadStream* FStream = nullptr;
    std::string FError;
    // The BIFF5 note whose text further NOTE records continue.
    TXLSComment* FBiff5Note = nullptr;
    std::string FBiff5NoteBytes;
    uint16_t FBiff = 0;
    int FState = 0; // 0 none, 1 globals, 2 worksheet, 3 chart sheet, 4 chart in a worksheet
    int FCodePage = 1252;
    int FFirstVisibleTab = 0, FActiveTab = 0;
    int FWindows = 0;     // WINDOW1 records read
    int FSheetNumber = 0; // 1-based: every worksheet and chart BOF
    IXLSWorksheet* FSheet = nullptr;
    // The chart sheet being read; its sheet gets it at its EOF.
    std::unique_ptr<TXLSCustomChart> FChart;
    int FChartSeries = 0; // its SERIES records so far; past the limit the chart is left out
    bool FFrozen = false, FFitToPage = false;
    int FNameCount = 0;
    uint16_t FDefaultRowTwips = 255;
    int64_t FMergedAreas = 0;
    int64_t FMergeVisits = int64_t(1) << 22; // cells merged areas may look at (see AddMergedArea)

    std::vector<TXLSStyleFont> FFonts;
    std::map<int, std::string> FFormats;
    std::vector<FileXFEntry> FXFs;
    std::vector<int> FXFMap, FStyleXFMap;
    // The XF records' checksum so far, and the XFCRC record's count and checksum: XFEXT records
    // are for the XF records they were written with.
    uint32_t FXFCrc = 0, FXFCrcFile = 0;
    size_t FXFCrcCount = 0;
    bool FHasXFCrc = false;
    // The file XF of the cell before and its model XF (a sheet's cells mostly share a few).
    int FLastFileXF = -1, FLastXF = 0;
    // SST index -> string table id (the reader holds one reference)
    XLSFileStringIds FStrings;
    // What the file's text, strings and sheets may cost.
    XLSReadBudget FBudget;
    // The string table is damaged: a string ran past its data or a header is impossible, or a
    // cell refers to a string the table does not have.
    bool FStringsDamaged = false;
    std::vector<std::string> FBiff5ExternNames;
    std::vector<std::pair<int, std::vector<uint8_t>>> FBiff5Names;
    std::vector<TXLSSystemName> FSystemNames;
    std::map<int, std::string> FProcNames;          // macro names by NAME record number
    std::unordered_set<std::u16string> FNameScopes; // the names added: folded, then the sheet's id
    // What the dispatchers passed over, named once each when the file ends.
    void PassOver(uint16_t Id, const XLSBody& B);
    void PassOverWhat(std::string What);
    void NameStorageEntries(const qm::CompoundFile& File);
    std::vector<std::string> FPassedOver;
    XLSLostCells FLostNames;       // First: the first one's name
    std::set<int> FOtherBookNames; // numbers of names into other workbooks

    // Formulas waiting for their SHRFMLA / ARRAY record or their STRING record.
    int32_t FAnchorRow = -1, FAnchorColumn = -1;
    XLSCalcValue FAnchorCached;
    int32_t FStringRow = -1, FStringColumn = -1;
    bool FStringOfLostFormula = false;              // the STRING record awaited is a lost formula's result
    using LostFormulas = XLSLostCells;              // First: the first one's cell
    LostFormulas FLostFormulas, FLostWithoutResult; // of the sheet being read
    // Shared formulas of the sheet by anchor (row << 8 | column).
    std::map<int64_t, std::shared_ptr<TXLSCompiledFormula>> FShared;
    struct BoundSheet {
        uint32_t Offset = 0;
        int Position = 0; // model sheet position
    };
    std::vector<BoundSheet> FBound;
    uint32_t FRecordPos = 0; // stream position of the record being dispatched
};

// A reference or name of the formula points into another workbook, whose cells this library
// cannot reach; otherNames: numbers of the file's own names that do.
bool RefersToOtherWorkbook(const TXLSCompiledFormula& formula, const TXLSExternSheet& ext,
                           const std::set<int>& otherNames);

// The writer lost what the formula referred to (a #REF! constant or reference in its tokens,
// Gnumeric's form of a reference into another workbook) while the file holds a result: that
// result is the cell's value.
bool LostReferenceWithResult(const TXLSCompiledFormula& formula, const XLSCalcValue& cached);

// The loader installed for .xls files: bytes of a compound file or bare BIFF stream.
int LoadBiffWorkbook(TXLSWorkbook& Book, const std::string& Bytes, const std::string& Password, std::string* Error,
                     int* FileFormat = nullptr);
// The same on bytes held elsewhere (read in place; the caller keeps them until it returns).
// Done (when set) is called once the bytes are no longer needed. Discardable: the caller's bytes
// are private memory it will not read again, which the reader may hand back as it passes it.
int LoadBiffWorkbookData(TXLSWorkbook& Book, const uint8_t* Data, size_t Size, const std::string& Password,
                         std::string* Error, int* FileFormat = nullptr, const std::function<void()>& Done = {},
                         bool Discardable = false);

} // namespace qm::xls
