// The workbook: root of the spreadsheet model. It owns the sheet list, the cell formats with
// their fonts, fills, borders and number formats, the palette and the shared strings, and it is
// the one place where a whole file is saved.
//
// Lifetime: a workbook is always held by std::shared_ptr (TXLSWorkbook::Create). Every sheet or
// range handed out keeps the workbook alive, so no view can outlive what it points into.
#pragma once

#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSColors.h"
#include "spreadsheet/model/XLSFormulaSeam.h"
#include "spreadsheet/model/XLSKeptParts.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class ISequentialStream;
namespace qm::xls {
class TXLSCalculator;
class XLSWorkbookCalc;
class TXLSExternSheet;
} // namespace qm::xls
class IXLSWorksheet;
class TXLSStyleXFs;
class TXLSStringTable;
class TXLSWorkbook;
class TXLSFileStorage;
class TXLSFileStream;
class TMSODrawingGroup;

// Result codes of the workbook's save and open operations.
enum : int {
    xlsOk = 1,
    xlsNoTarget = -1,      // neither a non-blank file name nor a stream (also: no sheet)
    xlsCannotCreate = -2,  // the file could not be written
    xlsStreamFailed = -3,  // the stream refused the bytes
    xlsNoStoredName = -4,  // Save without a stored name or with a stored format other than 1..3
    xlsNotSupported = -10, // a format not written or read: a save's format code outside 1..9 or a file
                           // extension no save writes (nothing is written)
    xlsExportRefused = -1, // a sheet's or range's export to a format it does not write
};

// File format codes.
enum : int {
    xlsFormatBIFF5 = 1,
    xlsFormatBIFF8 = 2,
    xlsFormatHTML = 3,
    xlsFormatRTF = 4,
    xlsFormatCSV = 5,
    xlsFormatTSV = 6,
    xlsFormatCSVUnicode = 7,
    xlsFormatTSVUnicode = 8,
    xlsFormatXLSX = 9,
};

// The ordered list of a workbook's worksheets; positions are 1-based.
class IXLSWorkSheets {
public:
    explicit IXLSWorkSheets(TXLSWorkbook& book);
    IXLSWorkSheets(const IXLSWorkSheets&) = delete;
    IXLSWorkSheets& operator=(const IXLSWorkSheets&) = delete;
    ~IXLSWorkSheets();

    // A new sheet at the end, named "Sheet" + the first free number from Count + 1.
    std::shared_ptr<IXLSWorksheet> Add();
    // A new sheet at position 1 .. Count + 1 (others are clamped into that range).
    std::shared_ptr<IXLSWorksheet> AddAt(int position);
    // nullptr outside 1 .. Count.
    std::shared_ptr<IXLSWorksheet> GetItem(int index) const;
    int GetCount() const { return static_cast<int>(FSheets.size()); }
    std::shared_ptr<IXLSWorksheet> GetActiveSheet() const;
    // The active sheet's position, 0 when there is none.
    int GetActiveIndex() const;
    // A name is valid for the sheet at index (0: a new sheet) when it has 1..31 UTF-16 units, none
    // of [ ] : * ? / \, and no other sheet has the same name in any letter case.
    bool IsValidSheetName(int index, const std::string& name) const;
    // The id of the sheet with that name (letter case ignored), -1 when none.
    int GetSheetIdByName(const std::string& name) const;
    // The 1-based position of the sheet with that id, -1 when none.
    int GetIndexById(int id) const;
    void ClearSelected();
    int NextSheetId() { return ++FLastId; }
    // Deletes the sheet at the position. False for the only sheet or a position outside 1..Count.
    // References of other sheets' formulas into it become #REF!, its local names go. A sheet
    // handed out earlier stays a valid, empty object that belongs to no list (index 0).
    bool Delete(int index);
    // Moves the sheet at position from to position to (both 1..Count). Formulas keep pointing at
    // the same sheets.
    bool Move(int from, int to);

    // For the sheet itself.
    void SetActive(IXLSWorksheet* sheet) { FActive = sheet; }
    IXLSWorksheet* RawItem(int index) const;

private:
    TXLSWorkbook& FBook;
    std::vector<std::unique_ptr<IXLSWorksheet>> FSheets;
    std::vector<std::unique_ptr<IXLSWorksheet>> FDeleted;
    IXLSWorksheet* FActive = nullptr;
    int FLastId = 0;
};

// What the data window and the file formats use of a workbook.
class IXLSWorkbook {
public:
    virtual ~IXLSWorkbook() = default;
    // Object-model colour index 1..56; other indexes throw std::invalid_argument.
    virtual uint32_t GetPaletteColor(int index) const = 0;
    virtual void SetPaletteColor(int index, uint32_t rgb) = 0;
    virtual int SetCodePage(int codePage) = 0;
    virtual IXLSWorkSheets& GetWorksheets() = 0;
    virtual std::shared_ptr<IXLSWorksheet> GetActiveSheet() = 0;
    virtual int ResetPalette() = 0;
    virtual int SaveAs(const std::string& fileName) = 0;
    virtual int SaveAsFormat(const std::string& fileName, int format) = 0;
    virtual int SaveToStream(ISequentialStream& stream) = 0;
    virtual int SaveToStreamFormat(ISequentialStream& stream, int format) = 0;
    virtual int Save() = 0;
    virtual bool GetRefModeA1() const = 0;
    virtual void SetRefModeA1(bool a1) = 0;
    // The date system. Every number of the workbook (a cell's, a formula's result, a number
    // typed in a formula) is a serial of this system, kept as its file holds it: in the 1904
    // system serial 0 is 1 January 1904 (43830.5 is 2024-01-01 12:00), in the 1900 system
    // serial 1 is 1 January 1900. Numbers are not shifted when the flag changes. Date values
    // (XLSDate) are the model's days whatever the system: they go into and come out of cells
    // through the workbook's serials.
    virtual bool GetDate1904() const = 0;
    virtual void SetDate1904(bool v) = 0;
    // Reads a file into a workbook that has no sheets yet (LoadWorkbookFromFile); a workbook with
    // sheets is left as it is and gets xlsBookNotEmpty.
    virtual int Open(const std::string& fileName) = 0;
};

class TXLSWorkbook : public IXLSWorkbook, public std::enable_shared_from_this<TXLSWorkbook> {
    struct Key {};

public:
    static std::shared_ptr<TXLSWorkbook> Create();
    explicit TXLSWorkbook(Key);
    ~TXLSWorkbook() override;
    TXLSWorkbook(const TXLSWorkbook&) = delete;
    TXLSWorkbook& operator=(const TXLSWorkbook&) = delete;

    // ---- IXLSWorkbook ----
    uint32_t GetPaletteColor(int index) const override;
    void SetPaletteColor(int index, uint32_t rgb) override;
    int SetCodePage(int codePage) override;
    IXLSWorkSheets& GetWorksheets() override { return *FSheets; }
    std::shared_ptr<IXLSWorksheet> GetActiveSheet() override { return FSheets->GetActiveSheet(); }
    int ResetPalette() override;
    // The name's extension picks the format: .xls the default format, .xlsx, .htm/.html, .rtf,
    // .csv and .tsv theirs; a name without one gets the default format. Any other extension is
    // refused (xlsNotSupported), so that no file is written in a format its name belies.
    int SaveAs(const std::string& fileName) override;
    // format: one of the file format codes 1..9 below; any other code writes nothing and gives
    // xlsNotSupported, GetLastSaveError saying why (SaveToStreamFormat too).
    int SaveAsFormat(const std::string& fileName, int format) override {
        return SaveToFormat(fileName, nullptr, format);
    }
    int SaveToStream(ISequentialStream& stream) override { return SaveToFormat({}, &stream, FDefaultSaveFormat); }
    int SaveToStreamFormat(ISequentialStream& stream, int format) override { return SaveToFormat({}, &stream, format); }
    int Save() override;
    bool GetRefModeA1() const override { return FRefMode == 1; }
    void SetRefModeA1(bool a1) override { FRefMode = a1 ? 1 : 0; }
    bool GetDate1904() const override { return FDate1904 != 0; }
    void SetDate1904(bool v) override { FDate1904 = v ? 1 : 0; }
    int Open(const std::string& fileName) override;

    // ---- the rest of the model ----
    // The save dispatcher: the stream when given, else the file.
    int SaveToFormat(const std::string& fileName, ISequentialStream* stream, int format);
    void Touch() { FChangeCounter = FChangeCounter == 0xFFFFFFFFu ? 1 : FChangeCounter + 1; }
    uint32_t GetChangeCounter() const { return FChangeCounter; }
    // The file asked for its formulas to be computed again when opened: the results it carries
    // may be placeholders, so a result computed here comes first.
    bool GetResultsToRecompute() const { return FResultsToRecompute; }
    void SetResultsToRecompute(bool v) { FResultsToRecompute = v; }

    TXLSStyleXFs& XFs() { return *FXFs; }
    const TXLSStyleXFs& XFs() const { return *FXFs; }
    TXLSColorManager& Colors() { return FColors; }
    TXLSStringTable& Strings() { return *FStrings; }
    const std::string& GetSheetNamePrefix() const { return FSheetPrefix; }
    int GetCodePage() const { return FCodePage; }
    int GetFileFormat() const { return FFileFormat; }
    const std::string& GetFileName() const { return FFileName; }
    int GetFirstVisibleTab() const { return FFirstVisibleTab; }
    void SetFirstVisibleTab(int tab) { FFirstVisibleTab = static_cast<uint16_t>(tab); }
    // A window on the workbook beside its first (whose active sheet and first tab are the
    // workbook's own): its sheets by 0-based position, its place and size in twips.
    struct Window {
        int ActiveTab = 0, FirstTab = 0;
        int X = 0, Y = 0, Width = 0, Height = 0;
        bool Hidden = false, Minimized = false;
        bool operator==(const Window&) const = default;
    };
    std::vector<Window> MoreWindows;
    // Whether the program that opens the file keeps recovery copies of it while it is edited.
    bool AutoRecover = true;
    // The user's own function groups, by name, in their order.
    std::vector<std::string> FunctionGroups;
    // The name macros know the workbook by (empty when none).
    const std::string& GetCodeName() const { return FCodeName; }
    void SetCodeName(std::string name) { FCodeName = std::move(name); }
    // Largest record body of the format being written (set by the writer).
    uint16_t GetRecordSizeLimit() const { return FRecordSizeLimit; }
    void SetRecordSizeLimit(uint16_t limit) { FRecordSizeLimit = limit; }
    int GetDefaultSaveFormat() const { return FDefaultSaveFormat; }
    // Number of selected sheets, counted by the writer before the workbook window goes out.
    int GetSelectedSheets() const { return FSelectedSheets; }
    void SetSelectedSheets(int count) { FSelectedSheets = static_cast<uint16_t>(count); }
    // 1 for A1 references, 0 for R1C1.
    int GetRefMode() const { return FRefMode; }

    // ---- formulas ----
    // The workbook's formula service and external-sheet table, created on first use.
    qm::xls::TXLSCalculator& Calculator();
    qm::xls::TXLSExternSheet& ExternSheet();
    bool HasCalculator() const { return FCalculator != nullptr; }
    // Formula cells that the last save wrote without their formula (their value was written in
    // its place, because the formula cannot be expressed in the file).
    struct FormulaLoss {
        std::string Sheet;
        int32_t Row = 0, Column = 0;
    };
    const std::vector<FormulaLoss>& GetFormulaLosses() const { return FFormulaLosses; }
    // Cells, rows and columns that the last .xls save wrote with the default format because the
    // file holds no more than BIFF8XFLimit formats.
    static constexpr int BIFF8XFLimit = 4050;
    int GetXFLimitFallbacks() const { return FXFLimitFallbacks; }
    void SetXFLimitFallbacks(int count) { FXFLimitFallbacks = count; }
    // What the last save could not hold, one line each for the user (Chinese): cells past the
    // format's grid, formulas written as values, formats past the limit, objects and settings the
    // format has no place for. Empty when the file holds the whole workbook.
    std::vector<std::string> GetSaveLosses() const;
    // What the reader of the opened file left out (Chinese, one line each): parts it could not
    // take into the model without unbounded memory.
    const std::vector<std::string>& GetLoadLosses() const { return FLoadLosses; }
    std::vector<std::string>& LoadLosses() { return FLoadLosses; }
    // Adds the line unless it is there already, looked up by hash (a reader telling the same loss
    // for each of many objects must not search the list each time).
    void AddLoadLossOnce(const std::string& line);
    // Why the last save failed (empty after a success).
    const std::string& GetLastSaveError() const { return FLastSaveError; }
    std::vector<FormulaLoss>& FormulaLosses() { return FFormulaLosses; }

    // The value of a formula text (with or without "="; "," between arguments, as formula texts
    // are written), compiled for the workbook and evaluated on the active sheet; the error #NAME?
    // for a function or name that does not exist; empty when it does not compile otherwise or
    // cannot be evaluated. An error result is the error.
    XLSVariant Evaluate(const std::string& text);

    // ---- names and protection ----
    TXLSCustomNames& Names() { return *FNames; }
    const TXLSCustomNames& Names() const { return *FNames; }
    // The workbook-level names as a view.
    IXLSNames GetNames() { return IXLSNames(weak_from_this(), 0); }
    TXLSProtect& Protection() { return FProtect; }
    const TXLSProtect& Protection() const { return FProtect; }

    // An aliasing pointer to a sheet that also keeps this workbook alive.
    std::shared_ptr<IXLSWorksheet> ShareSheet(IXLSWorksheet* sheet);

    // ---- macros ----
    // The VBA project storage and the "Ctls" stream of a read .xls file, kept as they were and
    // written back unchanged by a save in the same BIFF version (the file formats fill and write
    // them).
    void SetVbaParts(std::shared_ptr<TXLSFileStorage> project, std::shared_ptr<TXLSFileStream> ctls) {
        FVbaProject = std::move(project);
        FVbaCtls = std::move(ctls);
    }
    const std::shared_ptr<TXLSFileStorage>& GetVbaProject() const { return FVbaProject; }
    const std::shared_ptr<TXLSFileStream>& GetVbaCtls() const { return FVbaCtls; }
    bool HasVBA() const { return FVbaProject != nullptr; }
    // The macros are dropped: the next save writes none.
    void ClearVBA() {
        FVbaProject.reset();
        FVbaCtls.reset();
    }
    // The parts of a read .xlsx package kept as they were (XLSKeptParts.h): an .xlsx save writes
    // them back, the macro project only into a macro-enabled (.xlsm) file.
    std::vector<XLSKeptPart>& KeptParts() { return FKeptParts; }
    const std::vector<XLSKeptPart>& KeptParts() const { return FKeptParts; }
    // How a read .xls file was encrypted: its FILEPASS body as read and the password that opened
    // it. An .xls save encrypts again with them; any other save names what it leaves open. Empty
    // for a file that was not encrypted.
    struct OpenEncryption {
        std::vector<uint8_t> FilePass;
        std::u16string Password;
    };
    const OpenEncryption& GetOpenEncryption() const { return FOpenEncryption; }
    void SetOpenEncryption(OpenEncryption e) { FOpenEncryption = std::move(e); }
    // When set before an open, the .xls reader passes over the drawing records (notes, pictures,
    // shapes) and reads only cells and settings.
    bool GetSkipDrawings() const { return FSkipDrawings; }
    void SetSkipDrawings(bool skip) { FSkipDrawings = skip; }
    // ---- drawings ----
    // The drawing group: shape-id clusters and the picture store (created on first use).
    TMSODrawingGroup& DrawingGroup();
    bool HasDrawingGroup() const { return FDrawingGroup != nullptr; }

private:
    TXLSColorManager FColors;
    std::unique_ptr<TXLSStyleXFs> FXFs;
    std::unique_ptr<TXLSStringTable> FStrings;
    std::unique_ptr<IXLSWorkSheets> FSheets;
    std::unique_ptr<TXLSCustomNames> FNames;
    TXLSProtect FProtect;
    std::unique_ptr<qm::xls::TXLSExternSheet, qm::xls::engine::Deleter> FExternSheet;
    std::unique_ptr<qm::xls::TXLSCalculator, qm::xls::engine::Deleter> FCalculator;
    // Evaluates formula cells whenever their value is asked for (after FCalculator: gone first).
    std::unique_ptr<qm::xls::XLSWorkbookCalc, qm::xls::engine::Deleter> FCalc;
    std::vector<FormulaLoss> FFormulaLosses;
    std::vector<std::string> FSaveLosses; // found before the last save was written
    std::vector<std::string> FLoadLosses;
    std::unordered_set<std::string> FLoadLossSet; // the first FLoadLossesHashed lines of FLoadLosses
    size_t FLoadLossesHashed = 0;
    int FXFLimitFallbacks = 0;
    std::string FLastSaveError;
    std::string FSheetPrefix = "Sheet";
    std::string FFileName;
    std::string FCodeName;
    uint16_t FCodePage = 1252;
    uint16_t FRecordSizeLimit = 8224;
    uint16_t FFirstVisibleTab = 0;
    uint16_t FSelectedSheets = 0;
    uint8_t FDate1904 = 0;
    int FRefMode = 1;
    int FDefaultSaveFormat = xlsFormatBIFF8;
    int FFileFormat = 0;
    uint32_t FChangeCounter = 1;
    std::shared_ptr<TXLSFileStorage> FVbaProject;
    std::shared_ptr<TXLSFileStream> FVbaCtls;
    std::vector<XLSKeptPart> FKeptParts;
    OpenEncryption FOpenEncryption;
    bool FSkipDrawings = false;
    bool FResultsToRecompute = false;
    std::unique_ptr<TMSODrawingGroup> FDrawingGroup;
};
