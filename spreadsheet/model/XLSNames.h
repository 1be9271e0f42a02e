// Defined names: one store per workbook holding the workbook-level names and every sheet's local
// names, all sharing one id space. A local name hides a global one of the same name on its sheet.
// Names compare without regard to letter case.
//
// The views (IXLSNames, IXLSName) hold the workbook weakly and the name by id: a name deleted
// through one view leaves every other view answering empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace qm::xls {
class TXLSCompiledFormula;
struct TXLSCalcRange;
} // namespace qm::xls
class TXLSRange;
using IXLSRange = TXLSRange;
class TXLSWorkbook;

// Built-in name codes (stored as a one-character name).
enum : uint8_t { xlsNamePrintArea = 0x06, xlsNamePrintTitles = 0x07, xlsNameFilterDatabase = 0x0D };

struct TXLSCustomName {
    int Id = 0;
    std::string Name;
    std::shared_ptr<qm::xls::TXLSCompiledFormula> Formula;
    int SheetId = 0; // 0: workbook level
    bool Hidden = false;
};

// A name whose formula the reader could not read (a macro sheet's function, one unknown here),
// kept with its text as the file stored it, without "=": an .xlsx save writes it back; an .xls
// save has no token form for it and names it.
struct TXLSKeptName {
    std::string Name;
    std::string Text;
    int SheetId = 0; // 0: workbook level
    bool Hidden = false;
};

class TXLSCustomNames {
public:
    explicit TXLSCustomNames(TXLSWorkbook& book) : FBook(book) {}

    // 1 when the text can be a name: 1..255 characters, a letter, "_" or "\" first, then letters,
    // digits, "_" or "\"; no cell reference ("A1", "XFD1048576") and no R1C1 form ("R1C1", "R",
    // "C"). -1 otherwise.
    static int IsValidName(const std::string& name);

    // A name with its formula text ("=Sheet1!$A$1"); sheetId 0 for a workbook-level name. Its id,
    // or 0 when the name is invalid, already in that scope, or its formula does not compile.
    int Add(const std::string& name, const std::string& formula, bool visible, int sheetId = 0,
            std::string* error = nullptr);
    // A name read from a file with its id as stored there; later ids follow it. knownNew: the
    // reader has checked the id and the name against the names it added (a file of tens of
    // thousands of names is not searched once per name).
    int AddCompiled(int id, const std::string& name, std::shared_ptr<qm::xls::TXLSCompiledFormula> formula, bool hidden,
                    int sheetId, bool knownNew = false);
    bool Delete(int id);
    // Drops the local names of a sheet (the sheet is being deleted).
    void DeleteSheetNames(int sheetId);
    const TXLSCustomName* FindById(int id) const;
    TXLSCustomName* FindById(int id);
    // The id of the name as seen from the sheet (local first, then global); 0 when none.
    int NameIdByName(const std::string& name, int sheetId) const;
    // The id of the name in exactly that scope; 0 when none.
    int FindInScope(const std::string& name, int sheetId) const;
    // Ids of one scope, in order of creation.
    std::vector<int> Ids(int sheetId) const;
    const std::vector<TXLSCustomName>& Items() const { return FItems; }
    std::vector<TXLSCustomName>& Items() { return FItems; }
    const std::vector<TXLSKeptName>& Kept() const { return FKept; }
    // False when its scope already keeps the name (the reader keeps only names that Add refused
    // for their formula, so no name of the model has it).
    bool Keep(TXLSKeptName name);
    // "=Sheet1!$A$1" (the formula text of the name), empty when it has none.
    std::string FormulaText(int id);
    // Renames a name: false when the text is invalid or another name of its scope has it.
    bool SetName(int id, const std::string& name);
    // A new formula ("=..."): false when it is empty, lacks the "=" or does not compile.
    bool SetFormula(int id, const std::string& formula);
    // The 1-based index of the name among the names of its scope; 0 when there is no such name.
    int GetIndex(int id) const;
    // The areas the name refers to, evaluated on its own sheet (a local name) or on the given
    // sheet position: 1, -1 for an unknown name, one without a formula or one that refers to no
    // cells, else the calculator's code.
    int EvaluateName(int id, int sheetPosition, std::vector<qm::xls::TXLSCalcRange>& out);

private:
    TXLSWorkbook& FBook;
    bool KeptInScope(const std::string& name, int sheetId) const;

    std::vector<TXLSCustomName> FItems;
    std::vector<TXLSKeptName> FKept;
    std::unordered_set<std::u16string> FKeptKeys; // folded name and scope of each kept name
    int FLastId = 0;
};

class IXLSName;

// The names of one scope (workbook or one sheet).
class IXLSNames {
public:
    IXLSNames(std::weak_ptr<TXLSWorkbook> book, int sheetId) : FBook(std::move(book)), FSheetId(sheetId) {}
    int GetCount() const;
    // 1-based; nullptr outside 1..Count.
    std::shared_ptr<IXLSName> GetItem(int index) const;
    std::shared_ptr<IXLSName> GetItemByName(const std::string& name) const;
    // nullptr when refused (see TXLSCustomNames::Add).
    std::shared_ptr<IXLSName> Add(const std::string& name, const std::string& refersTo, bool visible = true);
    int Delete(int index);

private:
    std::weak_ptr<TXLSWorkbook> FBook;
    int FSheetId;
};

class IXLSName {
public:
    IXLSName(std::weak_ptr<TXLSWorkbook> book, int id) : FBook(std::move(book)), FId(id) {}
    bool IsValid() const;
    int GetId() const { return FId; }
    std::string GetName() const;
    std::string GetRefersTo() const;
    bool GetVisible() const;
    void SetVisible(bool v);
    // 1-based sheet position of a local name; 0 for a global name or a deleted one.
    int GetSheetIndex() const;
    // The one area the name refers to, on its sheet (a local name's own, else the active sheet's
    // when the formula names none); nullptr when it refers to no single area.
    std::shared_ptr<IXLSRange> GetRefersToRange() const;
    bool SetName(const std::string& name);
    bool SetRefersTo(const std::string& formula);
    // 1-based index among the names of its scope; 0 for a deleted name.
    int GetIndex() const;
    int Delete();

private:
    TXLSCustomName* Item() const;
    std::weak_ptr<TXLSWorkbook> FBook;
    int FId;
};
