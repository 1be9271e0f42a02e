#include "spreadsheet/formats/ooxml/XLSXReader.h"

#include "spreadsheet/formats/ooxml/XLSXPackage.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/formats/ooxml/XMLReader.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::xls {

namespace {

// ---- small helpers -----------------------------------------------------------------------------

template <size_t N>
bool Is(const TXMLReader& r, const char (&local)[N]) {
    return r.LocalName() == std::string_view(local, N - 1);
}

const std::string* AttrOf(const TXMLReader& r, std::string_view name) { return r.Attr(name); }

// The relationship id: "r:id" under whatever prefix the file bound to the relationships namespace.
const std::string* RelIdOf(const TXMLReader& r) {
    for (int i = 0; i < r.AttributeCount(); ++i) {
        const std::string& n = r.Attribute(i).Name;
        if (n.size() > 3 && n.compare(n.size() - 3, 3, ":id") == 0) return &r.Attribute(i).Value;
    }
    return nullptr;
}

std::string Str(const TXMLReader& r, std::string_view name, std::string def = {}) {
    const std::string* v = AttrOf(r, name);
    return v ? *v : def;
}

// The i-th attribute's integer (none when i < 0).
long long IntAt(const TXMLReader& r, int i, long long def) {
    long long v = 0;
    if (i >= 0 && r.Attribute(i).AsInteger(v)) return v;
    if (i >= 0) { // "3.0" and the like
        double d = 0;
        if (r.Attribute(i).AsFloat(d) && std::isfinite(d) && std::fabs(d) < 9e15) return static_cast<long long>(d);
    }
    return def;
}

long long Int(const TXMLReader& r, std::string_view name, long long def) {
    return IntAt(r, r.IndexOfAttribute(name), def);
}

double Float(const TXMLReader& r, std::string_view name, double def) {
    const int i = r.IndexOfAttribute(name);
    double v = 0;
    if (i >= 0 && r.Attribute(i).AsFloat(v) && std::isfinite(v)) return v;
    return def;
}

bool Bool(const TXMLReader& r, std::string_view name, bool def) {
    const int i = r.IndexOfAttribute(name);
    return i >= 0 ? r.Attribute(i).AsBoolean(def) : def;
}

uint32_t Hex(std::string_view s, uint32_t def) {
    uint32_t v = 0;
    if (s.empty()) return def;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return res.ec == std::errc() ? v : def;
}

// Passes over the element the reader stands on (start tag), ending on its end tag (or on the
// element itself when it is empty).
void SkipToEnd(TXMLReader& r) {
    if (r.NodeType() != ntElement || r.IsEmptyElement()) return;
    const int depth = r.Depth();
    while (r.Read())
        if (r.NodeType() == ntEndElement && r.Depth() == depth) return;
}

// Iterates the children of the current element: calls f for every child start tag (the reader
// on it). f must leave the reader on the child's end (or the empty child).
template <class F>
void Children(TXMLReader& r, F f) {
    if (r.NodeType() != ntElement || r.IsEmptyElement()) return;
    const int depth = r.Depth();
    while (r.Read()) {
        if (r.NodeType() == ntEndElement && r.Depth() == depth) return;
        if (r.NodeType() == ntElement) f();
    }
}

// All text inside the current element (runs joined) into out, whose buffer a cell loop reuses;
// phonetic guides are left out.
void ReadTextInto(TXMLReader& r, std::string& out) {
    out.clear();
    if (r.NodeType() != ntElement || r.IsEmptyElement()) return;
    const int depth = r.Depth();
    while (r.Read()) {
        if (r.NodeType() == ntEndElement && r.Depth() == depth) break;
        if (r.NodeType() == ntText || r.NodeType() == ntCDATA) out += r.Value();
        if (r.NodeType() == ntElement && (Is(r, "rPh") || Is(r, "phoneticPr"))) SkipToEnd(r);
    }
    if (out.find("_x") != std::string::npos) out = DecodeXlsxEscapes(out);
}

std::string ReadText(TXMLReader& r) {
    std::string out;
    ReadTextInto(r, out);
    return out;
}

std::string Folder(std::string_view part) {
    const size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

std::string RelsPartOf(std::string_view part) {
    const size_t slash = part.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return Folder(part) + "_rels/" + std::string(name) + ".rels";
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

const char* const kPatternNames[] = {"none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
                                     "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
                                     "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
                                     "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
const char* const kLineNames[] = {
    "none",         "thin",    "medium",        "dashed",     "dotted",           "thick",       "double", "hair",
    "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
const char* const kHAlignNames[] = {"general", "left",    "center",           "right",
                                    "fill",    "justify", "centerContinuous", "distributed"};
const char* const kVAlignNames[] = {"top", "center", "bottom", "justify", "distributed"};

template <size_t N>
int IndexOfName(const char* const (&names)[N], std::string_view v, int def) {
    for (size_t i = 0; i < N; ++i)
        if (v == names[i]) return static_cast<int>(i);
    return def;
}

TXLSStyleColor ReadColor(const TXMLReader& r, uint32_t defaultIndex) {
    TXLSStyleColor c{TXLSStyleColor::ctIndexed, defaultIndex};
    long long v = 0;
    if (const int i = r.IndexOfAttribute("indexed"); i >= 0 && r.Attribute(i).AsInteger(v) && v >= 0 && v < 65536) {
        c.Value = static_cast<uint32_t>(v);
    } else if (const std::string* rgb = AttrOf(r, "rgb")) {
        const uint32_t argb = Hex(*rgb, 0);
        c.ColorType = TXLSStyleColor::ctRGB;
        c.Value = ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
    } else if (const int t = r.IndexOfAttribute("theme"); t >= 0 && r.Attribute(t).AsInteger(v) && v >= 0 && v < 64) {
        c.ColorType = TXLSStyleColor::ctTheme;
        c.Value = static_cast<uint32_t>(v);
    }
    const double tint = Float(r, "tint", 0);
    if (tint >= -1 && tint <= 1) c.TintAndShade = tint;
    return c;
}

// ISO 8601 date-time ("2024-01-31", "2024-01-31T12:30:00") as a serial number (1900 system).
bool ParseIsoDate(std::string_view s, double& serial) {
    int y = 0, m = 0, d = 0, hh = 0, mm = 0;
    double ss = 0;
    auto num = [&](std::string_view t, int& out) {
        const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
        return r.ec == std::errc() && r.ptr == t.data() + t.size();
    };
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
    if (!num(s.substr(0, 4), y) || !num(s.substr(5, 2), m) || !num(s.substr(8, 2), d)) return false;
    if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    if (s.size() >= 16 && s[10] == 'T' && s[13] == ':') {
        if (!num(s.substr(11, 2), hh) || !num(s.substr(14, 2), mm)) return false;
        if (s.size() >= 19 && s[16] == ':') {
            std::string_view sec = s.substr(17);
            size_t e = 0;
            while (e < sec.size() && ((sec[e] >= '0' && sec[e] <= '9') || sec[e] == '.')) ++e;
            if (!ParseXlsxNumber(sec.substr(0, e), ss)) ss = 0;
        }
    }
    serial = DateValueOf(y, m, d) + (hh * 3600 + mm * 60 + ss) / 86400.0;
    return true;
}

uint8_t ErrorCodeOf(std::string_view t) {
    if (t == "#NULL!") return 0x00;
    if (t == "#DIV/0!") return 0x07;
    if (t == "#VALUE!") return 0x0F;
    if (t == "#REF!") return 0x17;
    if (t == "#NAME?") return 0x1D;
    if (t == "#NUM!") return 0x24;
    if (t == "#N/A") return 0x2A;
    return 0x0F;
}

// The text of a built-in number format a file names only by its id: the model's own list (the
// dates and times of ids 14 and 22 follow the system), then the East Asian date and time ids a
// Chinese system gives, then "General".
std::string BuiltInFormat(const TXLSNumFormatList& list, int id) {
    if (id > 0 && id < 50)
        if (std::string t = list.GetItem(id); !t.empty()) return t;
    static const char* const kYearMonth = "yyyy\"年\"m\"月\"";
    static const char* const kMonthDay = "m\"月\"d\"日\"";
    switch (id) {
    case 27:
    case 36:
    case 50:
    case 52:
    case 57: return kYearMonth;
    case 28:
    case 29:
    case 51:
    case 53:
    case 54:
    case 58: return kMonthDay;
    case 30: return "m-d-yy";
    case 31: return "yyyy\"年\"m\"月\"d\"日\"";
    case 32: return "h\"时\"mm\"分\"";
    case 33: return "h\"时\"mm\"分\"ss\"秒\"";
    case 34:
    case 55: return "上午/下午h\"时\"mm\"分\"";
    case 35:
    case 56: return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
    default: break;
    }
    const char* general = TXLSNumFormatList::BuiltInText(0);
    return general ? general : "General";
}

// ---- the loader --------------------------------------------------------------------------------

struct FileXF {
    TXLSStyleXF XF;
    int FontId = 0, FillId = 0, BorderId = 0, NumFmtId = 0;
    int ParentId = 0; // cell formats: the named style's record
};

struct FileStyle {
    std::string Name;
    int BuiltInId = -1, Level = -1, XfId = 0;
    bool Custom = false, Hidden = false;
};

// A defined name as the workbook part gives it; added once the sheets exist.
struct FileName {
    std::string Name, Formula;
    int LocalSheet = -1; // 0-based; -1 workbook level
    bool Hidden = false;
};

struct SharedMaster {
    int32_t Row = 0, Column = 0;
    std::shared_ptr<TXLSCompiledFormula> Formula;
};

class Loader {
public:
    Loader(TXLSWorkbook& book, const ZipReader& zip, const XlsxReadOptions& options)
        : FBook(book), FZip(zip), FOptions(options) {}

    void Load();

private:
    // The part's entry, its sizes checked and counted; -1 when there is none.
    long FindPart(const std::string& name);
    bool ReadPart(const std::string& name, std::string& out);
    // Parses a large part as it inflates; when parsing fails, damage in the rest of the part is
    // what gets reported.
    template <class Parse>
    void StreamPart(long entry, Parse parse);
    void ReadRelations(const std::string& part, TXLSXRelations& rels);
    void ReadSharedStrings(const std::string& part);
    void ReadWorkbook(const std::string& part);
    void ReadDefinedName(TXMLReader& r);
    void AddNames();
    void ReadStyles(const std::string& part);
    void ReadSheet(int index, const std::string& part);
    void ReadSheetParts(TXMLReader& r, int index, IXLSWorksheet& sheet);
    void ReadSheetViews(TXMLReader& r, IXLSWorksheet& sheet);
    void ReadCols(TXMLReader& r, IXLSWorksheet& sheet);
    void ReadSheetData(TXMLReader& r, IXLSWorksheet& sheet, int index);
    void ReadCell(TXMLReader& r, IXLSWorksheet& sheet, int index, int32_t row, int32_t& lastColumn);
    int CellXF(long long s);
    TXLSStyleXFFullState FullState(const FileXF& f);
    int StyleXF(int i);
    void ReadXfList(TXMLReader& r, std::vector<FileXF>& list);

    TXLSWorkbook& FBook;
    const ZipReader& FZip;
    XlsxReadOptions FOptions;
    uint64_t FTotal = 0;
    uint64_t FCells = 0;
    std::string FVText, FInlineText, FFText; // a cell's texts

    // Shared strings, interned in the workbook's string table as they are read (one reference
    // each, given back at the end): cells then take an id without hashing their text again.
    TXLSFileStringIds FStrings;
    struct SheetEntry {
        std::string Name, RelId;
        int Visible = 0;
    };
    std::vector<SheetEntry> FSheetList;
    std::vector<FileName> FNames;
    bool FHaveStrings = false;
    uint64_t FMergedAreas = 0; // merged areas read so far
    // Cells the merged areas may look at to empty what they cover: overlapping areas over many
    // cells must not cost areas times cells.
    int64_t FMergeVisits = int64_t(1) << 22;
    long long FActiveTab = 0, FFirstSheet = 0;

    // Styles.
    std::map<int, std::string> FNumFmts;
    std::vector<TXLSStyleFont> FFonts;
    std::vector<TXLSStyleFill> FFills;
    std::vector<TXLSStyleBorder> FBorders;
    std::vector<FileXF> FCellXfs, FStyleXfs;
    std::vector<int> FXfMap;      // file cell format -> model XF; -1 not made yet
    std::vector<int> FStyleXfMap; // file style record -> model style XF; -1 not made yet

    std::map<long long, SharedMaster> FMasters;
    TXLSXRelations FSheetRels;
};

long Loader::FindPart(const std::string& name) {
    const long i = FZip.Find(name);
    if (i < 0) return -1;
    const ZipEntryInfo& e = FZip.Entry(static_cast<size_t>(i));
    if (e.Size > FOptions.MaxEntrySize) throw ZipError("Entry too large: " + name);
    // Deflate cannot shrink data beyond about 1:1032; a declared size beyond that is a lie.
    if (e.Method == 8 && e.Size > uint64_t(e.CompressedSize) * 1040 + 4096)
        throw ZipError("Entry size does not fit its data: " + name);
    FTotal += e.Size;
    if (FTotal > FOptions.MaxTotalSize) throw ZipError("Package too large when unpacked");
    return i;
}

bool Loader::ReadPart(const std::string& name, std::string& out) {
    const long i = FindPart(name);
    if (i < 0) return false;
    out = FZip.Read(static_cast<size_t>(i));
    return true;
}

template <class Parse>
void Loader::StreamPart(long entry, Parse parse) {
    ZipEntryStream in(FZip, static_cast<size_t>(entry));
    try {
        TXMLReader r([&in](char* dest, size_t size) { return in.Read(dest, size); });
        parse(r);
    } catch (...) {
        in.Finish();
        throw;
    }
    in.Finish();
}

void Loader::ReadRelations(const std::string& part, TXLSXRelations& rels) {
    std::string data;
    if (!ReadPart(RelsPartOf(part), data)) return;
    TXMLReader r(data);
    while (r.Read()) {
        if (r.NodeType() != ntElement || !Is(r, "Relationship")) continue;
        const std::string* id = AttrOf(r, "Id");
        const std::string* target = AttrOf(r, "Target");
        if (!id || !target) continue;
        const std::string mode = Str(r, "TargetMode");
        rels.Add(*id, Str(r, "Type"), mode == "External" ? *target : ResolveXlsxTarget(part, *target));
    }
}

void Loader::ReadSharedStrings(const std::string& part) {
    const long entry = FindPart(part);
    if (entry < 0) return;
    FHaveStrings = true;
    // Every string costs the table memory whatever its text: a part may hold no more strings
    // than its packed bytes could carry, so a small part of millions of empty strings is refused.
    const ZipEntryInfo& info = FZip.Entry(static_cast<size_t>(entry));
    const uint64_t limit = std::min<uint64_t>(uint64_t(info.CompressedSize) * 2 + 65536, uint64_t(1) << 26);
    bool sst = false;
    StreamPart(entry, [&](TXMLReader& r) {
        while (r.Read()) {
            if (r.NodeType() != ntElement) continue;
            if (Is(r, "sst")) {
                sst = true;
                // uniqueCount is only a hint: every si is read.
                const long long n = Int(r, "uniqueCount", 0);
                if (n > 0) {
                    const size_t hint = static_cast<size_t>(std::min<long long>(n, 1 << 20));
                    FStrings.Reserve(hint);
                }
            } else if (sst && Is(r, "si")) {
                if (FStrings.size() >= limit)
                    throw XmlReadError("The shared-strings part holds more strings than its size allows "
                                       "(the file is damaged)");
                const std::string text = ReadText(r);
                FStrings.Add(text.empty() ? 0 : FBook.Strings().AddFileString(text));
            }
        }
    });
    if (!sst) throw XmlReadError("ParseSST: 'sst' tag not found!");
}

void Loader::ReadDefinedName(TXMLReader& r) {
    FileName n;
    n.Name = Str(r, "name");
    n.Hidden = Bool(r, "hidden", false);
    const bool function = Bool(r, "function", false);
    const long long local = Int(r, "localSheetId", -1);
    n.Formula = ReadText(r);
    if (n.Name.empty() || n.Formula.empty() || function || FNames.size() >= 65535) return;
    if (local >= 4096) return; // no such sheet
    if (local >= 0) n.LocalSheet = static_cast<int>(local);
    FNames.push_back(std::move(n));
}

// The names go into the model once the sheets exist: the print area and titles into the
// sheet's page setup, the others as names with their formula. A name that refers to a name
// defined after it compiles on the second pass.
void Loader::AddNames() {
    IXLSWorkSheets& sheets = FBook.GetWorksheets();
    const auto afterBang = [](std::string_view s) {
        const size_t bang = s.rfind('!');
        std::string t(bang == std::string_view::npos ? s : s.substr(bang + 1));
        while (!t.empty() && t.front() == ' ') t.erase(0, 1);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };
    const auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return t;
    };
    std::vector<const FileName*> pending;
    for (const FileName& n : FNames) {
        if (n.LocalSheet >= sheets.GetCount()) continue; // names whose sheet does not exist
        std::string key = lower(n.Name);
        if (key.rfind("_xlnm.", 0) == 0) key.erase(0, 6);
        if (key == "print_area" || key == "print_titles") {
            if (n.LocalSheet < 0) continue;
            TXLSPageSetup& p = sheets.RawItem(n.LocalSheet + 1)->PageSetup();
            const std::string& text = n.Formula;
            if (key == "print_area") {
                int32_t r1, c1, r2, c2;
                if (ParseXlsxRange(afterBang(text.substr(0, text.find(','))), r1, c1, r2, c2))
                    p.SetPrintAreaByIndex(r1, c1, r2, c2);
                continue;
            }
            size_t from = 0;
            while (from <= text.size()) {
                size_t comma = text.find(',', from);
                if (comma == std::string::npos) comma = text.size();
                int32_t r1, c1, r2, c2;
                if (ParseXlsxRange(afterBang(std::string_view(text).substr(from, comma - from)), r1, c1, r2, c2)) {
                    if (r1 == 0 && r2 == MaxRow) p.SetPrintTitleColumnsByIndex(c1 + 1, c2 + 1);
                    else if (c1 == 0 && c2 == MaxColumn) p.SetPrintTitleRowsByIndex(r1 + 1, r2 + 1);
                }
                from = comma + 1;
            }
            continue;
        }
        if (n.Name.rfind("_xlnm.", 0) == 0) continue; // other built-in names have no place in the model
        pending.push_back(&n);
    }
    for (int pass = 0; pass < 2 && !pending.empty(); ++pass) {
        std::vector<const FileName*> failed;
        for (const FileName* n : pending) {
            const int sheetId = n->LocalSheet >= 0 ? sheets.RawItem(n->LocalSheet + 1)->GetId() : 0;
            if (FBook.Names().Add(n->Name, "=" + n->Formula, !n->Hidden, sheetId) == 0) failed.push_back(n);
        }
        pending = std::move(failed);
    }
}

void Loader::ReadWorkbook(const std::string& part) {
    std::string data;
    if (!ReadPart(part, data)) throw ZipError("Can't open /" + part);
    TXMLReader r(data);
    while (r.Read()) {
        if (r.NodeType() != ntElement) continue;
        if (Is(r, "sheets")) {
            Children(r, [&] {
                if (Is(r, "sheet")) {
                    SheetEntry e;
                    e.Name = Str(r, "name");
                    if (const std::string* id = RelIdOf(r)) e.RelId = *id;
                    const std::string state = Str(r, "state", "visible");
                    e.Visible = state == "hidden" ? 1 : state == "veryHidden" ? 2 : 0;
                    if (FSheetList.size() < 4096) FSheetList.push_back(std::move(e));
                }
                SkipToEnd(r);
            });
        } else if (Is(r, "workbookView")) {
            FActiveTab = Int(r, "activeTab", 0);
            FFirstSheet = Int(r, "firstSheet", 0);
            SkipToEnd(r);
        } else if (Is(r, "calcPr")) {
            FBook.SetRefModeA1(Str(r, "refMode", "A1") != "R1C1");
        } else if (Is(r, "workbookPr")) {
            FBook.SetDate1904(Bool(r, "date1904", false));
        } else if (Is(r, "definedName")) {
            ReadDefinedName(r);
        } else if (Is(r, "workbookProtection")) {
            if (const std::string* pw = AttrOf(r, "workbookPassword"); pw && !pw->empty())
                FBook.Protection().SetPasswordHash(static_cast<uint16_t>(Hex(*pw, 0)));
            FBook.Protection().SetProtected(Bool(r, "lockStructure", false) || Bool(r, "lockWindows", false));
        }
    }
}

void Loader::ReadStyles(const std::string& part) {
    std::string data;
    if (!ReadPart(part, data)) return; // optional: everything keeps the default format
    TXMLReader r(data);
    constexpr size_t kMaxList = 1 << 16;
    std::vector<FileStyle> fileStyles;
    while (r.Read()) {
        if (r.NodeType() != ntElement) continue;
        if (Is(r, "numFmt")) {
            const long long id = Int(r, "numFmtId", -1);
            if (id >= 0 && id < 0x10000 && FNumFmts.size() < kMaxList)
                FNumFmts[static_cast<int>(id)] = Str(r, "formatCode");
        } else if (Is(r, "fonts")) {
            Children(r, [&] {
                if (!Is(r, "font")) return SkipToEnd(r);
                TXLSStyleFont f;
                f.Name = "Calibri";
                f.Height = 220;
                Children(r, [&] {
                    const std::string_view n = r.LocalName();
                    if (n == "name") {
                        f.Name = Str(r, "val", f.Name);
                    } else if (n == "sz") {
                        const double sz = Float(r, "val", 11);
                        if (sz > 0 && sz < 410) f.Height = static_cast<uint16_t>(std::lround(sz * 20));
                    } else if (n == "family") {
                        f.Family = static_cast<uint8_t>(std::clamp<long long>(Int(r, "val", 0), 0, 255));
                    } else if (n == "charset") {
                        f.Charset = static_cast<uint8_t>(std::clamp<long long>(Int(r, "val", 0), 0, 255));
                    } else if (n == "b") {
                        f.Bold = Bool(r, "val", true);
                    } else if (n == "i") {
                        f.Italic = Bool(r, "val", true);
                    } else if (n == "strike") {
                        f.Strikethrough = Bool(r, "val", true);
                    } else if (n == "outline") {
                        f.Outline = Bool(r, "val", true);
                    } else if (n == "shadow") {
                        f.Shadow = Bool(r, "val", true);
                    } else if (n == "color") {
                        f.Color = ReadColor(r, 32767);
                    } else if (n == "vertAlign") {
                        const std::string v = Str(r, "val", "baseline");
                        f.Subscript = v == "subscript";
                        f.Superscript = v == "superscript";
                    } else if (n == "u") {
                        const std::string v = Str(r, "val", "single");
                        if (v == "none") f.Underline = 0;
                        else if (v == "single") f.Underline = 1;
                        else if (v == "double") f.Underline = 2;
                        else if (v == "singleAccounting") f.Underline = 0x21;
                        else if (v == "doubleAccounting") f.Underline = 0x22;
                    }
                    SkipToEnd(r);
                });
                if (FFonts.size() < kMaxList) FFonts.push_back(std::move(f));
            });
        } else if (Is(r, "fills")) {
            Children(r, [&] {
                if (!Is(r, "fill")) return SkipToEnd(r);
                TXLSStyleFill fill;
                bool first = true;
                Children(r, [&] {
                    if (first && Is(r, "patternFill")) {
                        fill.Pattern =
                            static_cast<uint8_t>(IndexOfName(kPatternNames, Str(r, "patternType", "none"), 0));
                        Children(r, [&] {
                            if (Is(r, "fgColor")) fill.PatternColor = ReadColor(r, 64);
                            if (Is(r, "bgColor")) fill.BgColor = ReadColor(r, 65);
                            SkipToEnd(r);
                        });
                    } else {
                        SkipToEnd(r);
                    }
                    first = false;
                });
                if (FFills.size() < kMaxList) FFills.push_back(fill);
            });
        } else if (Is(r, "borders")) {
            Children(r, [&] {
                if (!Is(r, "border")) return SkipToEnd(r);
                TXLSStyleBorder b;
                b.DiagonalUp = Bool(r, "diagonalUp", false);
                b.DiagonalDown = Bool(r, "diagonalDown", false);
                Children(r, [&] {
                    const std::string_view n = r.LocalName();
                    TXLSStyleBorderLine* line = n == "left" || n == "start"  ? &b.Left
                                                : n == "right" || n == "end" ? &b.Right
                                                : n == "top"                 ? &b.Top
                                                : n == "bottom"              ? &b.Bottom
                                                : n == "diagonal"            ? &b.Diagonal
                                                                             : nullptr;
                    if (line) {
                        line->Code = static_cast<uint8_t>(IndexOfName(kLineNames, Str(r, "style", "none"), 0));
                        Children(r, [&] {
                            if (Is(r, "color")) line->Color = ReadColor(r, 64);
                            SkipToEnd(r);
                        });
                    } else {
                        SkipToEnd(r);
                    }
                });
                if (FBorders.size() < kMaxList) FBorders.push_back(b);
            });
        } else if (Is(r, "cellXfs")) {
            ReadXfList(r, FCellXfs);
        } else if (Is(r, "cellStyleXfs")) {
            ReadXfList(r, FStyleXfs);
        } else if (Is(r, "cellStyle")) {
            FileStyle st;
            st.Name = Str(r, "name");
            st.BuiltInId = static_cast<int>(std::clamp<long long>(Int(r, "builtinId", -1), -1, 255));
            st.Level = static_cast<int>(std::clamp<long long>(Int(r, "iLevel", -1), -1, 7));
            st.XfId = static_cast<int>(std::clamp<long long>(Int(r, "xfId", 0), 0, 1 << 20));
            st.Custom = Bool(r, "customBuiltin", false);
            st.Hidden = Bool(r, "hidden", false);
            if (fileStyles.size() < kMaxList) fileStyles.push_back(std::move(st));
        } else if (Is(r, "indexedColors")) {
            int entry = 0;
            Children(r, [&] {
                if (Is(r, "rgbColor") && entry < 64) {
                    const uint32_t argb = Hex(Str(r, "rgb"), 0);
                    FBook.Colors().SetPaletteEntry(entry++,
                                                   ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF));
                }
                SkipToEnd(r);
            });
        } else if (Is(r, "dxfs") || Is(r, "extLst")) {
            SkipToEnd(r);
        }
    }
    FXfMap.assign(FCellXfs.size(), -1);
    FStyleXfMap.assign(FStyleXfs.size(), -1);
    // Named styles: the normal style (built-in 0) is the model's own; the comma, currency and
    // percent styles (built-in 3..7) take the model's fixed records; the others are added.
    TXLSStyleXFs& xfs = FBook.XFs();
    for (const FileStyle& st : fileStyles) {
        if (st.Custom || st.BuiltInId < 3 || st.BuiltInId > 7) continue;
        if (st.XfId <= 0 || st.XfId >= static_cast<int>(FStyleXfs.size())) continue;
        static const int kFixed[] = {19, 16, 18, 20, 17};
        const int pos = kFixed[st.BuiltInId - 3];
        TXLSStyleXF x = xfs.GetXF(xfs.AddFullState(FullState(FStyleXfs[static_cast<size_t>(st.XfId)])));
        x.SetIsStyle(true);
        xfs.PutXF(pos, x);
        FStyleXfMap[static_cast<size_t>(st.XfId)] = pos;
    }
    for (const FileStyle& st : fileStyles) {
        if (!st.Custom && st.BuiltInId >= 0 && st.BuiltInId <= 7 && st.BuiltInId != 1 && st.BuiltInId != 2) continue;
        const int xf = StyleXF(st.XfId);
        if (xf <= 0) continue;
        TXLSStyleEntry e;
        e.XFIndex = xf;
        e.Name = st.Name;
        e.BuiltInId = st.BuiltInId;
        e.OutlineLevel = st.Level;
        e.UserDefined = st.Custom || st.BuiltInId < 0;
        e.Hidden = st.Hidden;
        xfs.Styles().Add(e);
    }
}

void Loader::ReadXfList(TXMLReader& r, std::vector<FileXF>& list) {
    constexpr size_t kMaxList = 1 << 16;
    Children(r, [&] {
        if (!Is(r, "xf")) return SkipToEnd(r);
        FileXF x;
        x.NumFmtId = static_cast<int>(std::clamp<long long>(Int(r, "numFmtId", 0), 0, 0xFFFF));
        x.FontId = static_cast<int>(std::clamp<long long>(Int(r, "fontId", 0), 0, 1 << 20));
        x.FillId = static_cast<int>(std::clamp<long long>(Int(r, "fillId", 0), 0, 1 << 20));
        x.BorderId = static_cast<int>(std::clamp<long long>(Int(r, "borderId", 0), 0, 1 << 20));
        const auto apply = [&](const char* n, uint8_t bit) {
            if (Bool(r, n, false)) x.XF.Apply |= bit;
        };
        apply("applyNumberFormat", TXLSStyleXF::apNumFormat);
        apply("applyFont", TXLSStyleXF::apFont);
        apply("applyFill", TXLSStyleXF::apFill);
        apply("applyBorder", TXLSStyleXF::apBorder);
        apply("applyAlignment", TXLSStyleXF::apAlignment);
        apply("applyProtection", TXLSStyleXF::apProtection);
        x.ParentId = static_cast<int>(std::clamp<long long>(Int(r, "xfId", 0), 0, 1 << 20));
        x.XF.Protection = TXLSStyleXF::prLocked;
        Children(r, [&] {
            if (Is(r, "alignment")) {
                x.XF.HorizontalAlignment = static_cast<uint8_t>(IndexOfName(kHAlignNames, Str(r, "horizontal"), 0));
                x.XF.VerticalAlignment = static_cast<uint8_t>(IndexOfName(kVAlignNames, Str(r, "vertical"), 2));
                x.XF.Indent = static_cast<uint8_t>(std::clamp<long long>(Int(r, "indent", 0), 0, 15));
                x.XF.ReadingOrder = static_cast<uint8_t>(std::clamp<long long>(Int(r, "readingOrder", 0), 0, 2));
                x.XF.RelativeIndent = static_cast<int32_t>(std::clamp<long long>(Int(r, "relativeIndent", 0), -15, 15));
                x.XF.Rotation = static_cast<uint8_t>(std::clamp<long long>(Int(r, "textRotation", 0), 0, 255));
                x.XF.JustifyLastLine = Bool(r, "justifyLastLine", false);
                x.XF.ShrinkToFit = Bool(r, "shrinkToFit", false);
                x.XF.WrapText = Bool(r, "wrapText", false);
            } else if (Is(r, "protection")) {
                x.XF.Protection = static_cast<uint8_t>((Bool(r, "locked", true) ? TXLSStyleXF::prLocked : 0) |
                                                       (Bool(r, "hidden", false) ? TXLSStyleXF::prHidden : 0));
            }
            SkipToEnd(r);
        });
        if (list.size() < kMaxList) list.push_back(x);
    });
}

// The model's XF of a file cell format (0 for the default or an index the file does not have).
TXLSStyleXFFullState Loader::FullState(const FileXF& f) {
    TXLSStyleXFs& xfs = FBook.XFs();
    TXLSStyleXFFullState st = xfs.GetFullState(15);
    st.XF = f.XF;
    if (f.FontId < static_cast<int>(FFonts.size())) st.Font = FFonts[static_cast<size_t>(f.FontId)];
    if (f.FillId < static_cast<int>(FFills.size())) st.Fill = FFills[static_cast<size_t>(f.FillId)];
    if (f.BorderId < static_cast<int>(FBorders.size())) st.Border = FBorders[static_cast<size_t>(f.BorderId)];
    if (auto it = FNumFmts.find(f.NumFmtId); it != FNumFmts.end()) {
        st.NumFormat = it->second;
    } else {
        st.NumFormat = BuiltInFormat(xfs.NumFormats(), f.NumFmtId);
    }
    // The file's first font is its normal font: formats that use it keep the model's default.
    if (f.FontId == 0 && !(f.XF.Apply & TXLSStyleXF::apFont)) st.Font = xfs.GetFullState(15).Font;
    return st;
}

// The model's style XF of a file style record (0 for the normal style or a record the file does
// not have).
int Loader::StyleXF(int i) {
    if (i <= 0 || i >= static_cast<int>(FStyleXfs.size())) return 0;
    int& m = FStyleXfMap[static_cast<size_t>(i)];
    if (m >= 0) return m;
    TXLSStyleXFs& xfs = FBook.XFs();
    TXLSStyleXF x = xfs.GetXF(xfs.AddFullState(FullState(FStyleXfs[static_cast<size_t>(i)])));
    x.SetIsStyle(true);
    m = xfs.ReplaceXF(-1, x);
    return m;
}

// The model's XF of a file cell format (0 for the default or an index the file does not have).
int Loader::CellXF(long long s) {
    if (s <= 0 || s >= static_cast<long long>(FCellXfs.size())) return 0;
    int& m = FXfMap[static_cast<size_t>(s)];
    if (m >= 0) return m;
    const FileXF& f = FCellXfs[static_cast<size_t>(s)];
    TXLSStyleXFs& xfs = FBook.XFs();
    int xf = xfs.AddFullState(FullState(f));
    if (const int parent = StyleXF(f.ParentId); parent > 0) {
        TXLSStyleXF x = xfs.GetXF(xf);
        x.ParentIndex = parent;
        xf = xfs.ReplaceXF(-1, x);
    }
    FXfMap[static_cast<size_t>(s)] = xf;
    return xf;
}

void Loader::ReadSheetViews(TXMLReader& r, IXLSWorksheet& sheet) {
    bool first = true;
    Children(r, [&] {
        if (!first || !Is(r, "sheetView")) return SkipToEnd(r);
        first = false;
        sheet.SetRightToLeft(Bool(r, "rightToLeft", false));
        sheet.SetShowGridLines(Bool(r, "showGridLines", true));
        sheet.SetShowZeros(Bool(r, "showZeros", true));
        sheet.SetSelectedFlag(Bool(r, "tabSelected", false));
        int32_t r1, c1, r2, c2;
        if (ParseXlsxRange(Str(r, "topLeftCell", "A1"), r1, c1, r2, c2)) {
            sheet.SetTopRow(r1 + 1);
            sheet.SetLeftColumn(c1 + 1);
        }
        const std::string view = Str(r, "view", "normal");
        sheet.SetViewMode(view == "pageBreakPreview" ? 1 : view == "pageLayout" ? 2 : 0);
        const long long zoom = Int(r, "zoomScale", 0);
        if (zoom >= 10 && zoom <= 400) sheet.SetZoom(static_cast<int>(zoom));
        Children(r, [&] {
            if (Is(r, "pane")) {
                const std::string state = Str(r, "state", "split");
                int32_t tr = -1, tc = -1, x2, y2;
                if (!ParseXlsxRange(Str(r, "topLeftCell"), tr, tc, x2, y2)) tr = tc = -1;
                const double xs = Float(r, "xSplit", 0), ys = Float(r, "ySplit", 0);
                if (state == "split") {
                    sheet.SetSplitPanes(tr, tc, static_cast<float>(xs > 0 ? (xs - 390) / 113.879 : 0),
                                        static_cast<float>(ys > 0 ? (ys - 255) / 20 : 0));
                } else {
                    const long ry = std::lround(std::clamp(ys, 0.0, double(MaxRow))),
                               rx = std::lround(std::clamp(xs, 0.0, double(MaxColumn)));
                    sheet.SetPanes(static_cast<int>(ry), static_cast<int>(rx), tr, tc);
                }
            } else if (Is(r, "selection")) {
                std::string sq = Str(r, "sqref");
                sq = sq.substr(0, sq.find(' '));
                int32_t a, b, c, d;
                if (ParseXlsxRange(sq, a, b, c, d)) sheet.SetSelectionArea(TXLSArea{a, b, c, d});
            }
            SkipToEnd(r);
        });
    });
}

void Loader::ReadCols(TXMLReader& r, IXLSWorksheet& sheet) {
    long long budget = 4LL * ColumnCount; // hostile files repeat wide ranges
    Children(r, [&] {
        if (!Is(r, "col")) return SkipToEnd(r);
        const long long lo = std::clamp<long long>(Int(r, "min", 1), 1, ColumnCount);
        const long long hi = std::clamp<long long>(Int(r, "max", 1), 1, ColumnCount);
        const bool hidden = Bool(r, "hidden", false);
        const long long level = std::clamp<long long>(Int(r, "outlineLevel", 0), 0, 7);
        const int xf = CellXF(Int(r, "style", 0));
        const double w = Float(r, "width", -1);
        for (long long c = lo; c <= hi && budget > 0; ++c, --budget) {
            const int col = static_cast<int>(c - 1);
            TXLSColumnInfoList& cols = sheet.Columns();
            if (w > 0 && w < 256) cols.SetWidth(col, std::ceil((w * 7 - 5) / 7 * 256) / 256);
            if (hidden) cols.SetHidden(col, true);
            if (xf > 0) cols.SetColumnXF(col, xf);
            if (level > 0) cols.SetOutlineLevel(col, static_cast<int>(level));
        }
        SkipToEnd(r);
    });
}

void Loader::ReadCell(TXMLReader& r, IXLSWorksheet& sheet, int index, int32_t row, int32_t& lastColumn) {
    int32_t col = lastColumn + 1;
    // "r", "s" and "t" found in one pass over the attributes (the first of each, as by name).
    int iRef = -1, iStyle = -1, iType = -1, other = -1;
    for (int i = 0; i < r.AttributeCount(); ++i) {
        const std::string& n = r.Attribute(i).Name;
        if (n.size() != 1) continue;
        int& at = n[0] == 'r' ? iRef : n[0] == 's' ? iStyle : n[0] == 't' ? iType : other;
        if (at < 0) at = i;
    }
    if (iRef >= 0) {
        const std::string* ref = &r.Attribute(iRef).Value;
        int32_t r1, c1, r2, c2;
        if (!ParseXlsxRange(*ref, r1, c1, r2, c2) || r1 != r2 || c1 != c2) return SkipToEnd(r);
        row = r1;
        col = c1;
    }
    if (col > MaxColumn) return SkipToEnd(r);
    lastColumn = col;
    const int xf = CellXF(IntAt(r, iStyle, 0));
    // The type is told before the children overwrite the attributes.
    enum { tNumber, tShared, tInline, tStr, tBool, tError, tDate } type = tNumber;
    if (iType >= 0) {
        const std::string* t = &r.Attribute(iType).Value;
        if (*t == "s") type = tShared;
        else if (*t == "inlineStr") type = tInline;
        else if (*t == "str") type = tStr;
        else if (*t == "b") type = tBool;
        else if (*t == "e") type = tError;
        else if (*t == "d") type = tDate;
    }
    // Texts go to the loader's buffers, reused from cell to cell.
    std::string &vText = FVText, &inlineText = FInlineText, &fText = FFText;
    vText.clear();
    inlineText.clear();
    fText.clear();
    bool hasV = false, hasInline = false, hasF = false;
    enum { fNormal, fShared, fArray, fOther } fType = fNormal;
    long long si = -1;
    std::string arrayRef;
    Children(r, [&] {
        if (Is(r, "v")) {
            hasV = true;
            ReadTextInto(r, vText);
        } else if (Is(r, "is")) {
            hasInline = true;
            ReadTextInto(r, inlineText);
        } else if (Is(r, "f")) {
            hasF = true;
            const std::string* t = AttrOf(r, "t");
            fType = !t || *t == "normal" ? fNormal : *t == "shared" ? fShared : *t == "array" ? fArray : fOther;
            si = Int(r, "si", -1);
            if (fType == fArray)
                if (const std::string* ref = AttrOf(r, "ref")) arrayRef = *ref;
            ReadTextInto(r, fText);
        } else {
            SkipToEnd(r);
        }
    });
    if (++FCells > FOptions.MaxCells) throw XmlReadError("Too many cells");

    // The value as it was cached or stored.
    TXLSVariant value;
    int32_t stringId = 0;
    if (type == tShared) {
        long long k = -1;
        if (hasV && std::from_chars(vText.data(), vText.data() + vText.size(), k).ec == std::errc() && k >= 0 &&
            k < static_cast<long long>(FStrings.size()))
            stringId = FStrings.At(static_cast<size_t>(k));
        else if (hasV)
            // The text is gone: opening the sheet without it would lose it silently.
            throw XmlReadError(FHaveStrings ? "Cell " + CellToRef(row, col) + " refers to shared string " + vText +
                                                  ", which the shared-strings part does not have (the file is damaged)"
                                            : "Cell " + CellToRef(row, col) +
                                                  " refers to the shared-strings part, which is missing (the file "
                                                  "is damaged)");
        const std::string_view text = FBook.Strings().GetString(stringId);
        // A plain text cell takes the interned id; a formula needs the text for its cached value.
        if (stringId > 0 && (hasF || text.find('\n') != std::string_view::npos)) value = std::string(text);
    } else if (type == tInline) {
        if (hasInline) value = inlineText;
        else if (hasV) value = vText;
    } else if (type == tStr) {
        if (hasV) value = vText;
    } else if (type == tBool) {
        if (hasV && !vText.empty()) value = vText == "1" || vText == "true";
    } else if (type == tError) {
        if (hasV && !vText.empty()) value = TXLSError{ErrorCodeOf(vText)};
    } else if (type == tDate) {
        double serial = 0;
        if (hasV && ParseIsoDate(vText, serial)) value = FBook.GetDate1904() ? serial - 1462 : serial;
    } else {
        double d = 0;
        if (hasV && ParseXlsxNumber(vText, d)) value = d;
    }

    TXLSCellHeap& heap = sheet.Cells();
    TXLSCellRef* cell = heap.GetCell(row, col);
    if (!cell) return;
    if (xf > 0) heap.SetXF(*cell, xf);
    const auto cachedOf = [&]() -> TXLSCalcValue {
        if (auto* d = std::get_if<double>(&value)) return *d;
        if (auto* s = std::get_if<std::string>(&value)) return Utf8ToUtf16(*s);
        if (auto* b = std::get_if<bool>(&value)) return *b;
        if (auto* e = std::get_if<TXLSError>(&value)) return TXLSCalcError{e->Code};
        if (stringId > 0) return Utf8ToUtf16(FBook.Strings().GetString(stringId));
        return {};
    };
    // A cell inside an array formula's area carries that formula's result for it.
    if (!hasF && cell->Kind == ckFormula && cell->Formula && cell->Formula->IsArrayLink()) {
        if (auto* d = std::get_if<double>(&value); d && FBook.GetDate1904()) {
            const int eff = xf > 0 ? xf : heap.GetPositionXF(row, col);
            if (FBook.XFs().IsDateTimeXF(eff)) *d += 1462;
        }
        cell->Formula->SetCachedValue(cachedOf(), 0);
        return;
    }
    if (stringId > 0 && std::holds_alternative<std::monostate>(value) && !hasF) {
        if (cell->Kind != ckEmpty) heap.SetValue(*cell, TXLSVariant{});
        FBook.Strings().ReplaceRef(0, stringId);
        cell->Kind = ckString;
        cell->SSTIndex = stringId;
        cell->Number = 0;
        return;
    }
    if (auto* d = std::get_if<double>(&value); d && FBook.GetDate1904()) {
        const int eff = xf > 0 ? xf : heap.GetPositionXF(row, col);
        if (FBook.XFs().IsDateTimeXF(eff)) *d += 1462;
    }

    std::shared_ptr<TXLSCompiledFormula> formula;
    if (hasF) {
        if (fType == fShared) {
            if (si >= 0) {
                auto it = FMasters.find(si);
                if (it != FMasters.end() && it->second.Formula) {
                    formula = it->second.Formula->CloneOffset(row - it->second.Row, col - it->second.Column);
                } else if (!fText.empty()) {
                    formula = FBook.Calculator().CompileFormula(std::string_view(fText), index);
                    if (formula && FMasters.size() < (1u << 20)) FMasters[si] = SharedMaster{row, col, formula};
                }
            }
        } else if (fType == fNormal && !fText.empty()) {
            formula = FBook.Calculator().CompileFormula(std::string_view(fText), index);
        } else if (fType == fArray && !fText.empty()) {
            // The area (the cell alone without one) starts at this cell; every other cell of it
            // links to this one.
            int32_t r1 = row, c1 = col, r2 = row, c2 = col;
            if (!arrayRef.empty() && (!ParseXlsxRange(arrayRef, r1, c1, r2, c2) || r1 != row || c1 != col))
                r1 = r2 = row, c1 = c2 = col;
            if ((int64_t{r2} - r1 + 1) * (int64_t{c2} - c1 + 1) > (1 << 16)) r2 = row, c2 = col;
            if (sheet.SetCellArrayFormula(TXLSArea{r1, c1, r2, c2}, fText) == 1) {
                if (auto f = sheet.GetCellCompiledFormula(row, col)) f->SetCachedValue(cachedOf(), 0);
                if (xf > 0) heap.SetXF(*heap.GetCell(row, col), xf);
                return;
            }
        }
    }
    if (formula) {
        formula->SetCachedValue(cachedOf(), 0);
        heap.PutFormula(*cell, std::move(formula));
        return;
    }
    // A formula that does not compile keeps its cached value as the cell's value.
    if (auto* s = std::get_if<std::string>(&value)) {
        if (!s->empty()) heap.SetValue(*cell, "'" + *s);
    } else if (!std::holds_alternative<std::monostate>(value)) {
        heap.SetValue(*cell, value);
    }
}

void Loader::ReadSheetData(TXMLReader& r, IXLSWorksheet& sheet, int index) {
    int32_t lastRow = -1;
    const double defaultHeight = sheet.Rows().GetDefaultHeight();
    Children(r, [&] {
        if (!Is(r, "row")) return SkipToEnd(r);
        int32_t row = lastRow + 1;
        if (const long long n = Int(r, "r", -1); n >= 1)
            row = static_cast<int32_t>(std::min<long long>(n - 1, MaxRow + 1LL));
        if (row > MaxRow) return SkipToEnd(r);
        lastRow = row;
        const long long s = Int(r, "s", 0);
        const bool customFormat = Bool(r, "customFormat", false);
        const bool customHeight = Bool(r, "customHeight", false);
        const bool hidden = Bool(r, "hidden", false);
        const double ht = Float(r, "ht", -1);
        const long long level = std::clamp<long long>(Int(r, "outlineLevel", 0), 0, 7);
        const int xf = customFormat ? CellXF(s) : 0;
        const bool ownHeight = ht > 0 && ht < 410 && (customHeight || std::fabs(ht - defaultHeight) > 0.01);
        if (ownHeight || hidden || xf > 0 || level > 0)
            sheet.Rows().SetRowData(row, ownHeight ? PointsToRowHeight(ht) : PointsToRowHeight(defaultHeight), false,
                                    static_cast<int>(level), hidden, xf > 0, xf, customHeight && ownHeight);
        int32_t lastColumn = -1;
        Children(r, [&] {
            if (Is(r, "c")) ReadCell(r, sheet, index, row, lastColumn);
            else SkipToEnd(r);
        });
    });
}

void Loader::ReadSheet(int index, const std::string& part) {
    const long entry = FindPart(part);
    if (entry < 0) throw ZipError("Can't open /" + part);
    FSheetRels.Clear();
    ReadRelations(part, FSheetRels);
    FMasters.clear();
    IXLSWorksheet& sheet = *FBook.GetWorksheets().RawItem(index);
    StreamPart(entry, [&](TXMLReader& r) { ReadSheetParts(r, index, sheet); });
    FMasters.clear();
}

void Loader::ReadSheetParts(TXMLReader& r, int index, IXLSWorksheet& sheet) {
    TXLSPageSetup& p = sheet.PageSetup();
    bool fitToPage = false;
    // The page setup's scale and fit counts take effect only with the flag of the sheet's
    // properties, which may come before or after them.
    struct FitFlag {
        TXLSPageSetup& P;
        bool& Fit;
        ~FitFlag() { P.SetZoom(!Fit); }
    } fitFlag{p, fitToPage};
    while (r.Read()) {
        if (r.NodeType() != ntElement) continue;
        const std::string_view n = r.LocalName();
        if (n == "sheetPr") {
            Children(r, [&] {
                if (Is(r, "outlinePr")) {
                    sheet.Outline().SetSummaryRow(Bool(r, "summaryBelow", true));
                    sheet.Outline().SetSummaryColumn(Bool(r, "summaryRight", true));
                } else if (Is(r, "pageSetUpPr")) {
                    fitToPage = Bool(r, "fitToPage", false);
                }
                SkipToEnd(r);
            });
        } else if (n == "sheetViews") {
            ReadSheetViews(r, sheet);
        } else if (n == "sheetFormatPr") {
            // The base width (characters of the normal font, without padding) gives the default
            // width when no default width is stated.
            const double base = Float(r, "baseColWidth", -1);
            if (base > 0 && base < 256) sheet.Columns().SetDefaultWidth(base * 296 / 256);
            const double dw = Float(r, "defaultColWidth", -1);
            if (dw > 0 && dw < 256) sheet.Columns().SetDefaultWidth(std::ceil((dw * 7 - 5) / 7 * 256) / 256);
            const double dh = Float(r, "defaultRowHeight", -1);
            if (dh > 0 && dh < 410) sheet.Rows().SetDefaultHeight(dh);
        } else if (n == "cols") {
            ReadCols(r, sheet);
        } else if (n == "sheetData") {
            ReadSheetData(r, sheet, index);
        } else if (n == "mergeCell") {
            int32_t a, b, c, d;
            if (ParseXlsxRange(Str(r, "ref"), a, b, c, d) && (a != c || b != d)) {
                // Areas are kept as areas, so their size costs nothing; only their number is bounded.
                if (FMergedAreas < FOptions.MaxMergedAreas) {
                    FMergedAreas += sheet.AddMergedArea(TXLSArea{a, b, c, d}, &FMergeVisits) > 0;
                } else if (FMergedAreas++ == FOptions.MaxMergedAreas) {
                    FBook.LoadLosses().push_back("工作表“" + sheet.GetName() + "”的合并区域过多（超过 " +
                                                 std::to_string(FOptions.MaxMergedAreas) + " 个），其余未合并");
                }
            }
        } else if (n == "rowBreaks" || n == "colBreaks") {
            const bool rows = n == "rowBreaks";
            Children(r, [&] {
                if (Is(r, "brk") && !Bool(r, "pt", false)) {
                    const long long id = Int(r, "id", 0);
                    if (id > 0 && id <= (rows ? MaxRow : MaxColumn))
                        (rows ? sheet.RowBreaks() : sheet.ColumnBreaks()).Add(static_cast<int32_t>(id));
                }
                SkipToEnd(r);
            });
        } else if (n == "printOptions") {
            p.PrintGridLines = Bool(r, "gridLines", false) && Bool(r, "gridLinesSet", true);
            p.PrintHeadings = Bool(r, "headings", false);
            p.CenterHorizontally = Bool(r, "horizontalCentered", false);
            p.CenterVertically = Bool(r, "verticalCentered", false);
        } else if (n == "pageMargins") {
            p.SetMargin(p.LeftMargin, Float(r, "left", 0.75));
            p.SetMargin(p.RightMargin, Float(r, "right", 0.75));
            p.SetMargin(p.TopMargin, Float(r, "top", 1.0));
            p.SetMargin(p.BottomMargin, Float(r, "bottom", 1.0));
            p.SetMargin(p.HeaderMargin, Float(r, "header", 0.5));
            p.SetMargin(p.FooterMargin, Float(r, "footer", 0.5));
        } else if (n == "pageSetup") {
            p.SetZoom(static_cast<int>(std::clamp<long long>(Int(r, "scale", 100), 10, 400)));
            p.SetFitToPagesTall(static_cast<int>(std::clamp<long long>(Int(r, "fitToHeight", 1), 0, 32767)));
            p.SetFitToPagesWide(static_cast<int>(std::clamp<long long>(Int(r, "fitToWidth", 1), 0, 32767)));
            const std::string o = Str(r, "orientation");
            if (o == "portrait") p.SetOrientation(xlsPortrait);
            if (o == "landscape") p.SetOrientation(xlsLandscape);
            if (const long long paper = Int(r, "paperSize", 0); paper >= 1 && paper <= 255)
                p.SetPaperSize(static_cast<int>(paper));
        } else if (n == "headerFooter") {
            Children(r, [&] {
                const bool header = Is(r, "oddHeader");
                if (!header && !Is(r, "oddFooter")) return SkipToEnd(r);
                std::string parts[3];
                SplitHeaderFooter(ReadText(r), parts[0], parts[1], parts[2]);
                for (int i = 0; i < 3; ++i) {
                    const auto part = static_cast<TXLSPageSetup::Part>(i);
                    if (header) p.SetHeaderCodes(part, parts[i]);
                    else p.SetFooterCodes(part, parts[i]);
                }
            });
        } else if (n == "hyperlink") {
            std::string address;
            if (const std::string* id = RelIdOf(r))
                if (const TXLSXRelation* rel = FSheetRels.ById(*id)) address = rel->Target;
            const std::string sub = Str(r, "location");
            int32_t a, b, c, d;
            TXLSCustomHyperlinks& links = sheet.Features().Hyperlinks();
            if (ParseXlsxRange(Str(r, "ref"), a, b, c, d) && (!address.empty() || !sub.empty()) &&
                links.GetCount() < 65530)
                links.AddLink(TXLSArea{a, b, c, d}, address, sub, Str(r, "tooltip"), Str(r, "display"));
        } else if (n == "sheetProtection") {
            if (const std::string* pw = AttrOf(r, "password"); pw && !pw->empty())
                sheet.Protection().SetPasswordHash(static_cast<uint16_t>(Hex(*pw, 0)));
            sheet.Protection().SetProtected(Bool(r, "sheet", false));
        } else if (n == "extLst" || n == "conditionalFormatting" || n == "dataValidations" || n == "drawing") {
            SkipToEnd(r);
        }
    }
}

void Loader::Load() {
    // The workbook part: from the package relationships, else the usual name.
    std::string bookPart = "xl/workbook.xml";
    {
        TXLSXRelations root;
        ReadRelations("", root);
        for (int i = 0; i < root.Count(); ++i)
            if (EndsWith(root.Item(i).Type, "/officeDocument")) {
                bookPart = root.Item(i).Target;
                break;
            }
    }
    TXLSXRelations bookRels;
    ReadRelations(bookPart, bookRels);
    std::string stringsPart = Folder(bookPart) + "sharedStrings.xml", stylesPart = Folder(bookPart) + "styles.xml";
    for (int i = 0; i < bookRels.Count(); ++i) {
        if (EndsWith(bookRels.Item(i).Type, "/sharedStrings")) stringsPart = bookRels.Item(i).Target;
        if (EndsWith(bookRels.Item(i).Type, "/styles")) stylesPart = bookRels.Item(i).Target;
    }
    TXLSCalculator& calc = FBook.Calculator();
    calc.UseInvariantSeparators();
    struct Restore {
        TXLSCalculator& C;
        ~Restore() { C.RestoreSeparators(); }
    } restore{calc};

    ReadSharedStrings(stringsPart);
    ReadWorkbook(bookPart);
    ReadStyles(stylesPart);
    IXLSWorkSheets& sheets = FBook.GetWorksheets();
    for (const SheetEntry& e : FSheetList) {
        auto sheet = sheets.Add();
        if (!e.Name.empty()) sheet->SetName(e.Name);
        sheet->SetVisible(e.Visible);
    }
    AddNames();
    for (size_t i = 0; i < FSheetList.size(); ++i) {
        const TXLSXRelation* rel = bookRels.ById(FSheetList[i].RelId);
        if (!rel) continue; // the sheet stays empty
        ReadSheet(static_cast<int>(i) + 1, rel->Target);
    }
    for (size_t i = 0; i < FStrings.size(); ++i)
        if (const int32_t id = FStrings.At(i); id > 0) FBook.Strings().Release(id);
    FStrings = {};
    const long long count = static_cast<long long>(FSheetList.size());
    if (FFirstSheet > 0 && FFirstSheet < count) FBook.SetFirstVisibleTab(static_cast<int>(FFirstSheet));
    if (FActiveTab >= 0 && FActiveTab < count) sheets.RawItem(static_cast<int>(FActiveTab) + 1)->Activate();
}

} // namespace

// ---- public helpers ----------------------------------------------------------------------------

std::string ResolveXlsxTarget(std::string_view sourcePart, std::string_view target) {
    std::string path;
    if (!target.empty() && target.front() == '/') {
        path = std::string(target.substr(1));
    } else {
        if (!sourcePart.empty() && sourcePart.front() == '/') sourcePart.remove_prefix(1);
        path = Folder(sourcePart) + std::string(target);
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        const std::string seg = path.substr(from, slash - from);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        from = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

namespace {

// One side of a reference: letters then digits, "$" skipped. -1 for a missing part.
bool ParseRefPart(std::string_view s, int32_t& row, int32_t& col) {
    size_t i = 0;
    int64_t c = 0, r = 0;
    bool letters = false, digits = false;
    if (i < s.size() && s[i] == '$') ++i;
    while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
        const char ch = static_cast<char>(s[i] & ~0x20);
        c = c * 26 + (ch - 'A' + 1);
        if (c > ColumnCount) return false;
        letters = true;
        ++i;
    }
    if (i < s.size() && s[i] == '$') ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        r = r * 10 + (s[i] - '0');
        if (r > RowCount) return false;
        digits = true;
        ++i;
    }
    if (i != s.size() || (!letters && !digits)) return false;
    if (digits && r < 1) return false;
    col = letters ? static_cast<int32_t>(c - 1) : -1;
    row = digits ? static_cast<int32_t>(r - 1) : -1;
    return true;
}

} // namespace

bool ParseXlsxRange(std::string_view text, int32_t& row1, int32_t& col1, int32_t& row2, int32_t& col2) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (!ParseRefPart(text, row1, col1) || row1 < 0 || col1 < 0) return false;
        row2 = row1;
        col2 = col1;
        return true;
    }
    int32_t ra, ca, rb, cb;
    if (!ParseRefPart(text.substr(0, colon), ra, ca) || !ParseRefPart(text.substr(colon + 1), rb, cb)) return false;
    if ((ra < 0) != (rb < 0) || (ca < 0) != (cb < 0)) return false;
    row1 = ra < 0 ? 0 : ra;
    row2 = rb < 0 ? MaxRow : rb;
    col1 = ca < 0 ? 0 : ca;
    col2 = cb < 0 ? MaxColumn : cb;
    if (row1 > row2) std::swap(row1, row2);
    if (col1 > col2) std::swap(col1, col2);
    return true;
}

void SplitHeaderFooter(std::string_view text, std::string& left, std::string& centre, std::string& right) {
    left.clear();
    centre.clear();
    right.clear();
    std::string* part = &centre;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            const char m = text[i + 1];
            if (m == 'L' || m == 'C' || m == 'R') {
                part = m == 'L' ? &left : m == 'C' ? &centre : &right;
                ++i;
                continue;
            }
            // Any other code ("&&", "&P", "&\"font\"") stays in the text whole.
            *part += text[i];
            *part += m;
            ++i;
            continue;
        }
        *part += text[i];
    }
}

bool ParseXlsxNumber(std::string_view s, double& v) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    // Most cell values are short decimals ("12.25"): with the digits an exact integer below 2^53
    // and at most 22 of them after the point, one division by an exact power of ten rounds
    // correctly, to the same double the general parser gives.
    {
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        size_t i = 0;
        const bool negative = s[0] == '-';
        if (negative) ++i;
        uint64_t m = 0;
        size_t intDigits = 0, fracDigits = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && intDigits < 19; ++i, ++intDigits)
            m = m * 10 + static_cast<uint64_t>(s[i] - '0');
        bool plain = intDigits > 0;
        if (plain && i < s.size() && s[i] == '.') {
            ++i;
            for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && intDigits + fracDigits < 19; ++i, ++fracDigits)
                m = m * 10 + static_cast<uint64_t>(s[i] - '0');
            plain = fracDigits > 0;
        }
        if (plain && i == s.size() && m <= (uint64_t(1) << 53) && fracDigits <= 22) {
            const double d = static_cast<double>(m) / kPow10[fracDigits];
            v = negative ? -d : d;
            return true;
        }
    }
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    return res.ec == std::errc() && res.ptr == s.data() + s.size() && std::isfinite(v);
}

std::string DecodeXlsxEscapes(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) && hex(s[i + 3]) && hex(s[i + 4]) &&
            hex(s[i + 5]) && s[i + 6] == '_') {
            const uint32_t cp = Hex(s.substr(i + 2, 4), 0xFFFD);
            if (cp == '_') {
                out += '_';
            } else if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else {
                out +=
                    Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp)));
            }
            i += 6;
            continue;
        }
        out += s[i];
    }
    return out;
}

namespace {

// The loader over the archive makeZip opens; every failure becomes the result code.
template <class MakeZip>
int LoadXLSX(TXLSWorkbook& book, MakeZip makeZip, std::string* error, const XlsxReadOptions& options) {
    try {
        if (book.GetWorksheets().GetCount() > 0) throw std::runtime_error("Workbook is not empty");
        const ZipReader zip = makeZip();
        Loader loader(book, zip, options);
        loader.Load();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return xlsxDamaged;
    }
    return xlsOk;
}

} // namespace

int LoadXLSXFromBytes(TXLSWorkbook& book, std::string bytes, std::string* error, const XlsxReadOptions& options) {
    return LoadXLSX(
        book, [&] { return ZipReader(std::move(bytes), options.MaxEntrySize); }, error, options);
}

int LoadXLSXFromBuffer(TXLSWorkbook& book, TFileBuffer bytes, size_t size, std::string* error,
                       const XlsxReadOptions& options) {
    return LoadXLSX(
        book, [&] { return ZipReader(std::move(bytes), size, options.MaxEntrySize); }, error, options);
}

int LoadXLSXFromFile(TXLSWorkbook& book, const std::string& fileName, std::string* error,
                     const XlsxReadOptions& options) {
    // A regular file is read whole in one call into memory nobody zeroes first.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "Cannot open file " + fileName;
        return xlsxDamaged;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        TFileBuffer buffer;
        size_t got = 0;
        const bool ok = uint64_t(st.st_size) <= SIZE_MAX && ReadRegularFile(fd, size_t(st.st_size), buffer, got);
        ::close(fd);
        if (!ok) {
            if (error) *error = "Cannot read file " + fileName;
            return xlsxDamaged;
        }
        return LoadXLSXFromBuffer(book, std::move(buffer), got, error, options);
    }
    ::close(fd);
    std::ifstream f(fileName, std::ios::binary);
    if (!f) {
        if (error) *error = "Cannot open file " + fileName;
        return xlsxDamaged;
    }
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return LoadXLSXFromBytes(book, std::move(bytes), error, options);
}

} // namespace qm::xls
