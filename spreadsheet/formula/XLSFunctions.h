// The worksheet function tables: built-in functions (called by their BIFF id) and add-in
// functions (called as id 255 with their name as an external name).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::xls {

struct THashFuncEntry {
    std::u16string Name;
    int Id = 0;
    int ArgCount = -1;    // -1: variable
    int ResultClass = 1;  // 0 reference, 1 value, 2 array
    int DefaultClass = 0; // class of an argument past the class string
    std::vector<uint8_t> Classes;
};

class THashFunc {
public:
    // Which of the generated lists fills the table.
    enum class Kind { BuiltIn, AddIn };
    explicit THashFunc(Kind kind);

    void Add(std::u16string_view name, int id, int defaultClass, int argCount, int resultClass,
             std::string_view classes = {});
    // name must be upper case.
    const THashFuncEntry* Entry(std::u16string_view name) const;
    const THashFuncEntry* EntryById(int id) const;
    std::u16string NameById(int id) const;
    // -2 when the id is unknown.
    int ArgCountById(int id) const;
    static int ArgClass(const THashFuncEntry& e, int argument);
    size_t Count() const { return FEntries.size(); }

    void SetCompanion(const THashFunc* addIns) { FCompanion = addIns; }
    int AddInIdByName(std::u16string_view name) const;
    const THashFuncEntry* AddInEntry(std::u16string_view name) const;

private:
    std::vector<THashFuncEntry> FEntries;
    std::unordered_map<std::u16string, size_t> FByName;
    std::unordered_map<int, size_t> FById;
    const THashFunc* FCompanion = nullptr;
};

// The shared, immutable tables (built once).
const THashFunc& BuiltInFunctions();
const THashFunc& AddInFunctions();

// Functions newer than the .xls format. A .xls file calls them as add-ins named with this prefix;
// an .xlsx file writes the ones this list knows plainly and any later one with the prefix.
inline constexpr std::u16string_view kNewerFunctionPrefix = u"_xlfn.";
// The entry of a known newer function by its upper-case name, with or without the prefix.
const THashFuncEntry* NewerFunctionEntry(std::u16string_view upperName);
// False when a function of a variable argument count is given too few or too many (SUMIF takes 2
// or 3); true for any count of a function this list doesn't bound. upperName without the prefix.
bool ArgCountAllowed(std::u16string_view upperName, int count);
// True for the known newer functions an .xlsx file still calls with the prefix (IFNA, XOR).
bool NewerFunctionKeepsPrefix(std::u16string_view upperName);
// name without the prefix, when it starts with it (any case).
bool StripNewerPrefix(std::u16string_view& name);

} // namespace qm::xls
