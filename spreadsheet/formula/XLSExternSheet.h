// External-sheet entries (EXTERNSHEET XTIs) and supporting workbooks (SUPBOOK, EXTERNNAME):
// how formulas refer to other sheets, sheet ranges, sheet-level names and add-in functions.
// The table reaches the workbook's sheets and names only through callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qm::xls {

struct XLSExternSheetCallbacks {
    std::function<int(const std::u16string& name)> SheetIdByName; // < 1: not found
    std::function<int(int id)> SheetPositionById;                 // 1-based, < 1: not found
    std::function<std::u16string(int position)> SheetNameByPosition;
    std::function<std::u16string(int id)> NameTextById;
    std::function<int(int id)> NameSaveIndexById;                           // 1-based NAME record
    std::function<int(const std::u16string& text, int sheet)> NameIdByText; // < 1: not found
    std::function<int(int number)> Biff5SheetByNumber;
    std::function<int()> Biff5Count;
};

struct TXLSSupBookItem {
    bool Own = true;
    bool AddIn = false;
    std::u16string DocumentName;
    std::vector<std::u16string> SheetNames;
    std::vector<std::u16string> Names; // external names, index + 1 is the name index
};

struct TXLSExternSheetItem {
    int FirstSheet = 0, LastSheet = 0; // own workbook: sheet ids; add-in entry: -1
    int RefCount = 1;
    int SavePosition = -1;
    int FirstPosition = -1, LastPosition = -1;
    int SupBook = 0;
};

class TXLSExternSheet {
public:
    explicit TXLSExternSheet(XLSExternSheetCallbacks callbacks = {});
    XLSExternSheetCallbacks& Callbacks() { return FCb; }
    const XLSExternSheetCallbacks& Callbacks() const { return FCb; }

    // Own workbook: sheets are 1-based positions. Others: sheet numbers as read. -1 on failure.
    int AddRef(int entry, int supBook, int firstSheet, int lastSheet);
    // An empty last name means the first. -1 when a name does not resolve.
    int GetSheetRefByName(int entry, const std::u16string& first, const std::u16string& last);
    int GetSheetRef(int firstPosition, int lastPosition);
    int GetSheetRefByIds(int firstId, int lastId);
    int AddInRef();
    // The entry of this workbook as a whole (no sheet), through which objects name its macros.
    int OwnBookRef();
    int AddInNameIndex(const std::u16string& name);
    std::u16string ExternalNameText(int entry, int nameIndex) const;
    bool IsOwnWorkbook(int entry) const;
    int GetSaveIndex(int entry) const;
    // Own workbook: sheets as current positions (-1 for a sheet that is gone). 1 or -1.
    int GetRefInfo(int entry, int& supBook, int& firstSheet, int& lastSheet) const;
    int GetRefInfoByPos(int savePosition, int& supBook, int& firstSheet, int& lastSheet) const;
    // The sheet part of a reference ("Sheet1", "'My Sheet'", "Sheet1:Sheet3"), quoted when the
    // name needs it, with a doubled "'" inside quotes; empty when it cannot be written.
    std::u16string SheetRefText(int entry) const;
    int DoGetSheetIndex(int sheetId) const;
    bool HasEntry(int entry) const { return FItems.count(entry) != 0; }
    int EntryCount() const { return static_cast<int>(FItems.size()); }

    // --- saving ---
    void PrepareSave();
    // EXTERNSHEET body from the save order (count, then SUPBOOK index, first, last per XTI).
    std::vector<uint8_t> ExternSheetBody() const;
    // Records (id, length, body) of SUPBOOK and EXTERNNAME, appended to out.
    void WriteSupBookRecords(std::vector<uint8_t>& out, int sheetCount);
    int SaveCount() const { return static_cast<int>(FSaveOrder.size()); }

    // --- reading (BIFF8, in file order) ---
    bool ReadSupBook(const uint8_t* body, size_t size);
    bool ReadExternName(const uint8_t* body, size_t size);
    // One XTI read from EXTERNSHEET: entry number = order of reading.
    int ReadXti(int supBook, int first, int last);

    const std::vector<TXLSSupBookItem>& SupBooks() const { return FSupBooks; }

    // Names of a file being read that only stand for functions it calls, by the file's name
    // number; such calls are read as add-in calls.
    void SetMacroName(int number, std::u16string name) { FMacroNames[number] = std::move(name); }
    const std::u16string* MacroName(int number) const {
        auto it = FMacroNames.find(number);
        return it == FMacroNames.end() ? nullptr : &it->second;
    }
    void ClearMacroNames() { FMacroNames.clear(); }

private:
    int EnsureOwnSupBook();
    int EnsureAddInSupBook();
    int Create(int entry, const std::string& key, int supBook, int first, int last);
    int Lookup(int entry, const std::string& key);

    XLSExternSheetCallbacks FCb;
    std::map<int, TXLSExternSheetItem> FItems;
    std::map<std::string, int> FKeys;
    int FHighest = 0;
    std::vector<int> FSaveOrder;
    std::vector<TXLSSupBookItem> FSupBooks;
    int FOwn = -1, FAddIn = -1;
    std::map<int, std::u16string> FMacroNames;
};

// True when a sheet name must be quoted in formula text.
bool SheetNameNeedsQuotes(const std::u16string& name);

} // namespace qm::xls
