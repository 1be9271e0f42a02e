/*
 * Builds the function tables the formula code looks names and ids up in. THashFunc fills itself
 * from the generated rows (built-in rows and the extra rows here, or add-in rows), and Add indexes
 * each entry by name and by id into one entry vector. BuiltInFunctions links the built-in table to
 * the add-in table as its companion, so a caller holding only the built-in table can still resolve
 * add-in names. Functions newer than the format, and argument-count bounds for functions of a
 * variable count, are plain lookups by upper-case name after the "_xlfn." prefix is stripped.
 */
#include "spreadsheet/formula/XLSFunctions.h"

namespace qm::xls {

namespace {
struct FunctionRow {
    const char* Name;
    int Id;
    int Count;
    int DefaultClass;
    int ResultClass;
    // One digit per argument, each giving that argument's class; Add turns every character into
    // its digit value.
    const char* Classes;
};
#include "spreadsheet/formula/XLSFunctionTable.inc"

// Functions with a BIFF8 id that files carry but the generated list lacks (the byte-counting
// text functions of double-byte code pages and DATEDIF). They compile, decode and re-encode by
// id, so formulas using them are not dropped on import.
inline constexpr FunctionRow kExtraFunctions[] = {
    {"FINDB", 205, -1, 1, 1, ""},  {"SEARCHB", 206, -1, 1, 1, ""}, {"REPLACEB", 207, 4, 1, 1, ""},
    {"LEFTB", 208, -1, 1, 1, ""},  {"RIGHTB", 209, -1, 1, 1, ""},  {"MIDB", 210, 3, 1, 1, ""},
    {"LENB", 211, 1, 1, 1, ""},    {"ASC", 214, 1, 1, 1, ""},      {"DBCS", 215, 1, 1, 1, ""},
    {"DATEDIF", 351, 3, 1, 1, ""},
};

// Each byte becomes one UTF-16 unit of the same value, so ASCII names come out unchanged.
std::u16string Wide(std::string_view s) { return std::u16string(s.begin(), s.end()); }
} // namespace

// The kind decides which rows are added: built-in gets the generated list and then
// kExtraFunctions; add-in gets only the add-in list.
THashFunc::THashFunc(Kind kind) {
    if (kind == Kind::BuiltIn) {
        for (const auto& r : kBuiltinFunctions)
            Add(Wide(r.Name), r.Id, r.DefaultClass, r.Count, r.ResultClass, r.Classes);
        for (const auto& r : kExtraFunctions)
            Add(Wide(r.Name), r.Id, r.DefaultClass, r.Count, r.ResultClass, r.Classes);
    } else {
        for (const auto& r : kAddInFunctions) {
            // SQRTPI takes one argument; a count of 2 would make every SQRTPI(x) unencodable.
            const int count = std::string_view(r.Name) == "SQRTPI" ? 1 : r.Count;
            Add(Wide(r.Name), r.Id, r.DefaultClass, count, r.ResultClass, r.Classes);
        }
    }
}

// When a name or id is added twice, the maps point to the later entry while both stay in FEntries,
// so lookups find the newer row.
void THashFunc::Add(std::u16string_view name, int id, int defaultClass, int argCount, int resultClass,
                    std::string_view classes) {
    THashFuncEntry e;
    e.Name = std::u16string(name);
    e.Id = id;
    e.ArgCount = argCount;
    e.ResultClass = resultClass;
    e.DefaultClass = defaultClass;
    // "01" becomes {0, 1}: the first argument is reference class, the second value class.
    for (char c : classes) e.Classes.push_back(static_cast<uint8_t>(c - '0'));
    // The index is taken before push_back, so it is the position the new entry lands at.
    FByName[e.Name] = FEntries.size();
    FById[id] = FEntries.size();
    FEntries.push_back(std::move(e));
}

// Returns a pointer into FEntries, which stays valid only until the next Add, since push_back may
// reallocate the vector; a null result means the name is unknown.
const THashFuncEntry* THashFunc::Entry(std::u16string_view name) const {
    auto it = FByName.find(std::u16string(name));
    return it == FByName.end() ? nullptr : &FEntries[it->second];
}

const THashFuncEntry* THashFunc::EntryById(int id) const {
    auto it = FById.find(id);
    return it == FById.end() ? nullptr : &FEntries[it->second];
}

// An empty string stands for an unknown id.
std::u16string THashFunc::NameById(int id) const {
    const THashFuncEntry* e = EntryById(id);
    return e ? e->Name : std::u16string();
}

// The -2 for an unknown id keeps it apart from -1, which marks a variable count.
int THashFunc::ArgCountById(int id) const {
    const THashFuncEntry* e = EntryById(id);
    return e ? e->ArgCount : -2;
}

// argument is 1-based: with Classes {0, 1}, argument 1 gives 0, argument 2 gives 1, and argument 3
// (or 0) falls back to DefaultClass.
int THashFunc::ArgClass(const THashFuncEntry& e, int argument) {
    if (argument >= 1 && static_cast<size_t>(argument) <= e.Classes.size())
        return e.Classes[static_cast<size_t>(argument - 1)];
    return e.DefaultClass;
}

int THashFunc::AddInIdByName(std::u16string_view name) const {
    const THashFuncEntry* e = AddInEntry(name);
    return e ? e->Id : -1;
}

// Without a companion, which only the table from BuiltInFunctions has, no add-in name resolves and
// the result is null.
const THashFuncEntry* THashFunc::AddInEntry(std::u16string_view name) const {
    return FCompanion ? FCompanion->Entry(name) : nullptr;
}

// Built on the first call and kept for the life of the program, so the built-in table can keep a
// raw pointer to it.
const THashFunc& AddInFunctions() {
    static const THashFunc t(THashFunc::Kind::AddIn);
    return t;
}

// Lower-cases only ASCII A to Z in name before comparing, so "_XLFN.IFNA" becomes "IFNA". A name
// no longer than the prefix, "_xlfn." itself included, is left unchanged and gives false.
bool StripNewerPrefix(std::u16string_view& name) {
    if (name.size() <= kNewerFunctionPrefix.size()) return false;
    for (size_t i = 0; i < kNewerFunctionPrefix.size(); ++i) {
        char16_t c = name[i];
        // Adding 32 maps an ASCII capital to its small letter; the prefix is compared in lower
        // case.
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (c != kNewerFunctionPrefix[i]) return false;
    }
    name.remove_prefix(kNewerFunctionPrefix.size());
    return true;
}

// Entries are built once on the first call and searched in order, comparing the name exactly after
// an optional prefix. Every entry keeps the default result class 1, and its Classes list is empty,
// so each argument takes DefaultClass.
const THashFuncEntry* NewerFunctionEntry(std::u16string_view upperName) {
    // Ids are unused: these are always called by name.
    static const std::vector<THashFuncEntry> entries = [] {
        std::vector<THashFuncEntry> v;
        // A default class of 0 makes every argument a reference, which the range arguments of the
        // IFS functions need; 1 makes them values.
        auto add = [&](std::u16string_view name, int count, int defaultClass) {
            THashFuncEntry e;
            e.Name = std::u16string(name);
            e.Id = -1;
            e.ArgCount = count;
            e.DefaultClass = defaultClass;
            v.push_back(std::move(e));
        };
        add(u"IFERROR", 2, 1);
        // Ranges and criteria: the ranges must stay references.
        add(u"SUMIFS", -1, 0);
        add(u"COUNTIFS", -1, 0);
        add(u"AVERAGEIF", -1, 0);
        add(u"AVERAGEIFS", -1, 0);
        add(u"IFNA", 2, 1);
        add(u"XOR", -1, 0);
        return v;
    }();
    // upperName is a copy of the caller's view, so stripping here never changes the caller's text.
    StripNewerPrefix(upperName);
    for (const auto& e : entries)
        if (e.Name == upperName) return &e;
    return nullptr;
}

namespace {
// Min and Max count the arguments inclusively; 255 stands for the upper limit of the open-ended
// functions.
struct ArgBounds {
    std::u16string_view Name;
    int Min, Max;
};
// The least and most arguments of each function of a variable argument count.
constexpr ArgBounds kArgBounds[] = {{u"ACCRINT", 6, 8},
                                    {u"ACCRINTM", 4, 5},
                                    {u"ADDRESS", 2, 5},
                                    {u"AMORDEGRC", 6, 7},
                                    {u"AMORLINC", 6, 7},
                                    {u"AND", 1, 255},
                                    {u"AVEDEV", 1, 255},
                                    {u"AVERAGE", 1, 255},
                                    {u"AVERAGEA", 1, 255},
                                    {u"AVERAGEIF", 2, 3},
                                    {u"AVERAGEIFS", 3, 255},
                                    {u"BETADIST", 3, 5},
                                    {u"BETAINV", 3, 5},
                                    {u"BIN2HEX", 1, 2},
                                    {u"BIN2OCT", 1, 2},
                                    {u"CALL", 1, 255},
                                    {u"CELL", 1, 2},
                                    {u"CHOOSE", 2, 255},
                                    {u"COLUMN", 0, 1},
                                    {u"COMPLEX", 2, 3},
                                    {u"CONCATENATE", 1, 255},
                                    {u"COUNT", 1, 255},
                                    {u"COUNTA", 1, 255},
                                    {u"COUNTIFS", 2, 255},
                                    {u"COUPDAYBS", 3, 4},
                                    {u"COUPDAYS", 3, 4},
                                    {u"COUPDAYSNC", 3, 4},
                                    {u"COUPNCD", 3, 4},
                                    {u"COUPNUM", 3, 4},
                                    {u"COUPPCD", 3, 4},
                                    {u"DAYS360", 2, 3},
                                    {u"DB", 4, 5},
                                    {u"DDB", 4, 5},
                                    {u"DEC2BIN", 1, 2},
                                    {u"DEC2HEX", 1, 2},
                                    {u"DEC2OCT", 1, 2},
                                    {u"DELTA", 1, 2},
                                    {u"DEVSQ", 1, 255},
                                    {u"DISC", 4, 5},
                                    {u"DOLLAR", 1, 2},
                                    {u"DURATION", 5, 6},
                                    {u"ERF", 1, 2},
                                    {u"FIND", 2, 3},
                                    {u"FINDB", 2, 3},
                                    {u"LEFTB", 1, 2},
                                    {u"RIGHTB", 1, 2},
                                    {u"SEARCHB", 2, 3},
                                    {u"FIXED", 1, 3},
                                    {u"FV", 3, 5},
                                    {u"GCD", 1, 255},
                                    {u"GEOMEAN", 1, 255},
                                    {u"GESTEP", 1, 2},
                                    {u"GROWTH", 1, 4},
                                    {u"HARMEAN", 1, 255},
                                    {u"HEX2BIN", 1, 2},
                                    {u"HEX2OCT", 1, 2},
                                    {u"HLOOKUP", 3, 4},
                                    {u"HYPERLINK", 1, 2},
                                    {u"IF", 2, 3},
                                    {u"IMPRODUCT", 1, 255},
                                    {u"IMSUM", 1, 255},
                                    {u"INDEX", 2, 4},
                                    {u"INDIRECT", 1, 2},
                                    {u"INTRATE", 4, 5},
                                    {u"IPMT", 4, 6},
                                    {u"IRR", 1, 2},
                                    {u"KURT", 1, 255},
                                    {u"LCM", 1, 255},
                                    {u"LEFT", 1, 2},
                                    {u"LINEST", 1, 4},
                                    {u"LOG", 1, 2},
                                    {u"LOGEST", 1, 4},
                                    {u"LOOKUP", 2, 3},
                                    {u"MATCH", 2, 3},
                                    {u"MAX", 1, 255},
                                    {u"MAXA", 1, 255},
                                    {u"MDURATION", 5, 6},
                                    {u"MEDIAN", 1, 255},
                                    {u"MIN", 1, 255},
                                    {u"MINA", 1, 255},
                                    {u"MODE", 1, 255},
                                    {u"MULTINOMIAL", 1, 255},
                                    {u"NETWORKDAYS", 2, 3},
                                    {u"NPER", 3, 5},
                                    {u"NPV", 2, 255},
                                    {u"OCT2BIN", 1, 2},
                                    {u"OCT2HEX", 1, 2},
                                    {u"ODDFPRICE", 8, 9},
                                    {u"ODDFYIELD", 8, 9},
                                    {u"ODDLPRICE", 7, 8},
                                    {u"ODDLYIELD", 7, 8},
                                    {u"OFFSET", 3, 5},
                                    {u"OR", 1, 255},
                                    {u"PERCENTRANK", 2, 3},
                                    {u"PHONETIC", 1, 1},
                                    {u"PMT", 3, 5},
                                    {u"PPMT", 4, 6},
                                    {u"PRICE", 6, 7},
                                    {u"PRICEDISC", 4, 5},
                                    {u"PRICEMAT", 5, 6},
                                    {u"PROB", 3, 4},
                                    {u"PRODUCT", 1, 255},
                                    {u"PV", 3, 5},
                                    {u"RANK", 2, 3},
                                    {u"RATE", 3, 6},
                                    {u"RECEIVED", 4, 5},
                                    {u"REGISTER.ID", 2, 3},
                                    {u"RIGHT", 1, 2},
                                    {u"ROMAN", 1, 2},
                                    {u"ROW", 0, 1},
                                    {u"SEARCH", 2, 3},
                                    {u"SKEW", 1, 255},
                                    {u"STDEV", 1, 255},
                                    {u"STDEVA", 1, 255},
                                    {u"STDEVP", 1, 255},
                                    {u"STDEVPA", 1, 255},
                                    {u"SUBSTITUTE", 3, 4},
                                    {u"SUBTOTAL", 2, 255},
                                    {u"SUM", 1, 255},
                                    {u"SUMIF", 2, 3},
                                    {u"SUMIFS", 3, 255},
                                    {u"SUMPRODUCT", 1, 255},
                                    {u"SUMSQ", 1, 255},
                                    {u"TREND", 1, 4},
                                    {u"TRUNC", 1, 2},
                                    {u"VAR", 1, 255},
                                    {u"VARA", 1, 255},
                                    {u"VARP", 1, 255},
                                    {u"VARPA", 1, 255},
                                    {u"VDB", 5, 7},
                                    {u"VLOOKUP", 3, 4},
                                    {u"WEEKDAY", 1, 2},
                                    {u"WEEKNUM", 1, 2},
                                    {u"WORKDAY", 2, 3},
                                    {u"XIRR", 2, 3},
                                    {u"XOR", 1, 255},
                                    {u"YEARFRAC", 2, 3},
                                    {u"YIELD", 6, 7},
                                    {u"YIELDDISC", 4, 5},
                                    {u"YIELDMAT", 5, 6},
                                    {u"ZTEST", 2, 3}};
} // namespace

// A linear search with exact comparison: SUMIF with 4 arguments gives false, with 2 or 3 true, and
// a name not in kArgBounds (or one still carrying the prefix) gives true for any count.
bool ArgCountAllowed(std::u16string_view upperName, int count) {
    for (const auto& b : kArgBounds)
        if (b.Name == upperName) return count >= b.Min && count <= b.Max;
    return true;
}

// Only IFNA and XOR answer true, with or without the prefix; every other name, known or not, gives
// false.
bool NewerFunctionKeepsPrefix(std::u16string_view upperName) {
    StripNewerPrefix(upperName);
    return upperName == u"IFNA" || upperName == u"XOR";
}

// The lambda builds a local table and returns it; the companion is a plain pointer to the add-in
// static, so it survives that return unchanged.
const THashFunc& BuiltInFunctions() {
    static const THashFunc t = [] {
        THashFunc b(THashFunc::Kind::BuiltIn);
        // AddInFunctions() is called here first if it hasn't been, so the add-in table exists
        // before the built-in table points to it.
        b.SetCompanion(&AddInFunctions());
        return b;
    }();
    return t;
}

} // namespace qm::xls
