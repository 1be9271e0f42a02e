// Inside the .xlsx reader: the package as the part readers see it, the attribute helpers, and one
// reader per part (shared strings, styles, workbook, worksheet, the sheet's comments). Only the
// reader's own files include this.
#pragma once

#include "spreadsheet/formats/XLSLoadLosses.h"
#include "spreadsheet/formats/ooxml/XLSXPackage.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXSheetGrid.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/formats/ooxml/XMLReader.h"
#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSReadBudget.h"
#include "spreadsheet/model/XLSSettings.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStyles.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class IXLSWorksheet;
class TXLSWorkbook;
struct XLSShapeAnchor;
struct XLSNoteRun;

namespace qm::xls {

class TXLSCompiledFormula;

namespace xlsxin {

// ---- attributes and elements -------------------------------------------------------------------

// The readers name every element they dispatch on through Is(): the hostile-file test lists the
// names from here, each with a flooded file or the reason it keeps nothing that grows.
// A match takes the element: what a dispatcher matches is its to read or to name.
template <size_t N>
bool Is(const TXMLReader& r, const char (&local)[N]) {
    if (r.LocalName() != std::string_view(local, N - 1)) return false;
    r.Take();
    return true;
}
// An attribute a part's dispatchers pass over that holds nothing a save could lose.
struct SaysNothingRow {
    const char* Element; // nullptr: on every element
    const char* Attribute;
    const char* Value; // nullptr: whatever its value; else only this value says nothing
};
// The attribute's value as the rows compare it (a Boolean as 1 or 0).
inline std::string_view PassedOverValue(const TXMLReader& r, std::string_view attribute) {
    // The attribute the reader is telling of is read by its index: a look-up by name would cost a
    // hash of every name passed over.
    const int told = r.PassedOverIndex();
    const int i = told >= 0 && r.Attribute(told).Name == attribute ? told : r.IndexOfAttribute(attribute);
    std::string_view value = i >= 0 ? std::string_view(r.Attribute(i).Value) : std::string_view();
    if (value == "true" || value == "false") value = value == "true" ? "1" : "0";
    return value;
}
template <size_t N>
bool SaysNothing(const SaysNothingRow (&rows)[N], std::string_view element, std::string_view attribute,
                 std::string_view value) {
    // The first character first: each passed-over attribute is compared with every row.
    const char first = attribute.empty() ? '\0' : attribute.front();
    for (const SaysNothingRow& u : rows)
        if (u.Attribute[0] == first && attribute == u.Attribute && (!u.Element || element == u.Element) &&
            (!u.Value || value == u.Value))
            return true;
    return false;
}
inline const std::string* AttrOf(const TXMLReader& r, std::string_view name) { return r.Attr(name); }
// The relationship id: "r:id" under whatever prefix the file bound to the relationships namespace.
const std::string* RelIdOf(const TXMLReader& r);
std::string Str(const TXMLReader& r, std::string_view name, std::string def = {});
// A code name as the file gives it (an .xls save cuts what is longer than it holds).
std::string CodeNameAttr(const TXMLReader& r);
// The i-th attribute's integer (none when i < 0).
long long IntAt(const TXMLReader& r, int i, long long def);
long long Int(const TXMLReader& r, std::string_view name, long long def);
double Float(const TXMLReader& r, std::string_view name, double def);
bool Bool(const TXMLReader& r, std::string_view name, bool def);
uint32_t Hex(std::string_view s, uint32_t def);
// A password hash in the current form from the attributes algorithmName, hashValue, saltValue and
// spinCount, or with a prefix ("workbook": workbookAlgorithmName ...), as the file wrote them.
XLSProtectionHash ReadStrongHash(const TXMLReader& r, std::string_view prefix);
// A colour element of the styles part (indexed, rgb or theme, with its tint).
TXLSStyleColor ReadColor(const TXMLReader& r, uint32_t defaultIndex);
// One child of a font (styles) or of a run's properties (rPr) into f; false, nothing taken, for
// one the font holds no value for. The reader stays on the child.
bool ReadFontChild(TXMLReader& r, TXLSStyleFont& f);

// A differential format (a dxf element of the styles part, or one a rule holds itself).
TCondDxf ReadDxf(TXMLReader& r);

// What a chart part's dispatchers passed over (an element, or an attribute of a taken one), named
// as the clerk knows it; empty for what holds nothing a chart could lose (XLSXChartPassedOver.cpp).
std::string ChartPassedOver(const TXMLReader& r, std::string_view element, std::string_view attribute);

// Passes over the element the reader stands on (start tag), ending on its end tag (or on the
// element itself when it is empty).
void SkipToEnd(TXMLReader& r);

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

// The text of the current element, which holds nothing but text, into out, whose buffer a cell
// loop reuses. The text is charged to the budget as it is read, and kept up to what a cell holds
// (cut set when more was there).
void ReadTextInto(TXMLReader& r, std::string& out, XLSReadBudget* budget = nullptr, bool* cut = nullptr);
// A string item (a shared string, a cell's inline string) into out as ReadTextInto does, its runs
// joined and phonetic guides left out: rich set when its runs differ in look, phonetic when it
// held a guide's text. What else it holds is passed over to the reader's dispatcher.
void ReadStringItem(TXMLReader& r, std::string& out, XLSReadBudget* budget, bool* cut, bool& rich, bool& phonetic);
// Names once among the load losses that formatted runs of cell texts were joined.
void NoteRichTextJoined(TXLSWorkbook& book);
// Names once among the load losses that phonetic guides of cell texts were left out.
void NotePhoneticDropped(TXLSWorkbook& book);
std::string ReadText(TXMLReader& r);

std::string Folder(std::string_view part);
std::string RelsPartOf(std::string_view part);
bool EndsWith(std::string_view s, std::string_view tail);

// ---- the package -------------------------------------------------------------------------------

// A part that holds more than its packed size could carry: damaged, but refused without
// inflating the rest of it.
class PartRefused : public XmlReadError {
public:
    using XmlReadError::XmlReadError;
};

// The archive with the sizes every part adds to the whole checked against the options.
class PackageIn {
public:
    PackageIn(const ZipReader& zip, const XlsxReadOptions& options) : FZip(zip), FOptions(options) {}
    const XlsxReadOptions& Options() const { return FOptions; }
    const ZipReader& Zip() const { return FZip; }
    XLSReadBudget& Budget() { return FBudget; }
    // The part's entry, its sizes checked and counted; -1 when there is none.
    long FindPart(const std::string& name);
    bool ReadPart(const std::string& name, std::string& out);
    // Parses a large part as it inflates; when parsing fails, damage in the rest of the part is
    // what gets reported.
    template <class Parse>
    void StreamPart(long entry, Parse parse) {
        ZipEntryStream in(FZip, static_cast<size_t>(entry));
        try {
            TXMLReader r([&in](char* dest, size_t size) { return in.Read(dest, size); });
            parse(r);
        } catch (const XLSReadRefused&) {
            throw; // a budget, not damage: the rest of the part is not read
        } catch (const PartRefused&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            in.Finish();
            throw;
        }
        in.Finish();
    }
    // The relationships of a part (absent: none).
    void ReadRelations(const std::string& part, TXLSXRelations& rels);
    // Whether the entry was looked up by a reader.
    bool Seen(size_t entry) const { return entry < FSeen.size() && FSeen[entry]; }
    // The tables read so far by the ids the file gave them (slicers name a table and its column so).
    struct TableIds {
        std::string Name;
        std::map<long long, std::string> Columns;
    };
    std::map<long long, TableIds>& Tables() { return FTables; }

private:
    const ZipReader& FZip;
    XlsxReadOptions FOptions;
    uint64_t FTotal = 0;
    XLSReadBudget FBudget;
    std::vector<bool> FSeen;
    std::map<long long, TableIds> FTables;
};

// ---- shared strings ----------------------------------------------------------------------------

// Shared strings, interned in the workbook's string table as they are read (one reference each,
// given back by Release): cells then take an id without hashing their text again.
class SharedStringsReader {
public:
    explicit SharedStringsReader(TXLSWorkbook& book) : FBook(book) {}
    // A failed read's workbook is thrown away whole: giving the references back then may need
    // memory that is not there.
    ~SharedStringsReader() {
        if (std::uncaught_exceptions() == 0) Release();
    }
    void Read(PackageIn& package, const std::string& part);
    bool Present() const { return FPresent; }
    size_t size() const { return FIds.size(); }
    int32_t At(size_t i) const { return FIds.At(i); }
    void Release();

private:
    TXLSWorkbook& FBook;
    XLSFileStringIds FIds;
    bool FPresent = false;
};

// ---- styles ------------------------------------------------------------------------------------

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

// The styles part into the workbook's style lists; cell formats become model XFs on first use.
class StylesReader {
public:
    explicit StylesReader(TXLSWorkbook& book) : FBook(book) {}
    void Read(PackageIn& package, const std::string& part);
    // The model's XF of a file cell format (0 for the default or an index the file does not have).
    int CellXF(long long s);
    const TCondDxf* Dxf(long long i) const {
        return i >= 0 && i < static_cast<long long>(FDxfs.size()) ? &FDxfs[static_cast<size_t>(i)] : nullptr;
    }

private:
    void ReadFonts(TXMLReader& r);
    void ReadFills(TXMLReader& r);
    void ReadBorders(TXMLReader& r);
    void ReadXfList(TXMLReader& r, std::vector<FileXF>& list, bool cells);
    void ReadIndexedColors(TXMLReader& r);
    void ReadDxfs(TXMLReader& r);
    void ReadTopChild(TXMLReader& r, std::vector<FileStyle>& fileStyles, XLSPassedOverList& dropped);
    void PlaceNamedStyles(const std::vector<FileStyle>& fileStyles);
    TXLSStyleXFFullState FullState(const FileXF& f);
    int StyleXF(int i);

    TXLSWorkbook& FBook;
    std::map<int, std::string> FNumFmts;
    std::vector<TXLSStyleFont> FFonts;
    std::vector<TXLSStyleFill> FFills;
    std::vector<TXLSStyleBorder> FBorders;
    std::vector<FileXF> FCellXfs, FStyleXfs;
    std::vector<TCondDxf> FDxfs;
    std::vector<int> FXfMap;      // file cell format -> model XF; -1 not made yet
    std::vector<int> FStyleXfMap; // file style record -> model style XF; -1 not made yet
};

// ---- workbook ----------------------------------------------------------------------------------

// A defined name as the workbook part gives it; added once the sheets exist.
struct FileName {
    std::string Name, Formula;
    int LocalSheet = -1; // 0-based; -1 workbook level
    bool Hidden = false;
};

// ---- slicers (XLSXSlicersReader.cpp) ------------------------------------------------------------

// The namespace declarations of the element the reader stands on.
std::vector<TXMLAttribute> NamespacesOf(const TXMLReader& r);
// The namespace of a prefixed name among the declarations in scope (innermost last).
std::string NamespaceOfName(std::string_view name, const std::vector<TXMLAttribute>& scope);
// A slicer cache the workbook's extension list names, with the extension that listed it (as
// XLSKeptPart::ListedIn says).
struct SlicerCacheRef {
    std::string RelId, ListedIn;
};
// An anchor of a drawing part that shows a slicer: its place among the part's anchors, the
// slicer's name, and the anchor whole as XML text with the namespaces of the part's root declared.
struct SlicerFrameIn {
    int Anchor = 0;
    std::string Name, Xml;
};
std::vector<SlicerFrameIn> SlicerFramesOf(const std::string& drawing);

struct SheetEntry {
    std::string Name, RelId;
    int Visible = 0;
};

class WorkbookReader {
public:
    explicit WorkbookReader(TXLSWorkbook& book) : FBook(book) {}
    void Read(PackageIn& package, const std::string& part);
    // The names, once the sheets exist: print areas and titles into the page setups, the others
    // as names of the model.
    void AddNames();
    const std::vector<SheetEntry>& Sheets() const { return FSheets; }
    long long ActiveTab() const { return FActiveTab; }
    long long FirstSheet() const { return FFirstSheet; }
    const std::vector<SlicerCacheRef>& SlicerCaches() const { return FSlicerCaches; }

private:
    void ReadWorkbookProtection(TXMLReader& r);
    // false for a name it can't keep (a macro function's).
    bool ReadDefinedName(TXMLReader& r, XLSPassedOverList& dropped);
    // Names among dropped what the part's dispatchers pass over below its top level.
    static void PassedOver(const TXMLReader& r, XLSPassedOverList& dropped, std::string_view element,
                           std::string_view attribute);

    // The extension list: slicer caches listed; false when it holds nothing else the reader has no use for.
    bool ReadExtensions(TXMLReader& r, const std::vector<TXMLAttribute>& scope);
    // The slicer caches a list of the extension with uri names.
    void ReadSlicerCacheList(TXMLReader& r, const std::string& uri, std::vector<TXMLAttribute> scope);

    TXLSWorkbook& FBook;
    std::vector<SheetEntry> FSheets;
    std::vector<SlicerCacheRef> FSlicerCaches;
    std::vector<FileName> FNames;
    long long FActiveTab = 0, FFirstSheet = 0;
};

// ---- worksheets --------------------------------------------------------------------------------

// A shape of a sheet's legacy drawing: its id, position style, caption and client data (each
// child's text by its local name).
struct VmlShape {
    std::string Id, Style, Text, Type, Fill;
    std::map<std::string, std::string> Data;
    // Both move and size flags after the anchor, size first: how our earlier files said "moves
    // and sizes with the cells".
    bool OldFlagOrder = false;
};

// A legacy shape's box from its x:Anchor (and its position style, finer), by the sheet's sizes;
// false when it has none that reads (XLSXControlsReader.cpp).
bool ReadVmlAnchor(const VmlShape& s, const SheetGrid& grid, XLSShapeAnchor& a);

struct SharedMaster {
    int32_t Row = 0, Column = 0;
    std::shared_ptr<TXLSCompiledFormula> Formula;
};

class SheetReader {
public:
    SheetReader(TXLSWorkbook& book, PackageIn& package, const SharedStringsReader& strings, StylesReader& styles)
        : FBook(book), FPackage(package), FStrings(strings), FStyles(styles) {}
    // The worksheet part of sheet index (1-based), with its relationships and the parts they name;
    // a chart sheet's part is read the same way, its chart told as lost.
    void Read(int index, const std::string& part, bool chartSheet = false);
    // The theme part the workbook's relationships name; none: the default theme.
    void SetThemePart(std::string part) { FThemePart = std::move(part); }

private:
    void ReadParts(TXMLReader& r, int index, IXLSWorksheet& sheet);
    void ReadSheetPr(TXMLReader& r, IXLSWorksheet& sheet, bool& fitToPage);
    void ReadSheetViews(TXMLReader& r, IXLSWorksheet& sheet);
    void ReadPane(TXMLReader& r, IXLSWorksheet& sheet);
    void ReadSheetFormat(TXMLReader& r, IXLSWorksheet& sheet);
    void ReadCols(TXMLReader& r, IXLSWorksheet& sheet);
    void ReadSheetData(TXMLReader& r, IXLSWorksheet& sheet, int index);
    void ReadMergeCell(TXMLReader& r, IXLSWorksheet& sheet);
    void ReadBreaks(TXMLReader& r, IXLSWorksheet& sheet, bool rows);
    void ReadPageSetup(TXMLReader& r, IXLSWorksheet& sheet);
    void ReadHeaderFooter(TXMLReader& r, IXLSWorksheet& sheet);
    // The page setup's order, copies, draft, black-and-white, notes and first page number.
    void ReadPrintFlags(TXMLReader& r, TXLSPageSetup& p);
    void ReadHyperlink(TXMLReader& r, IXLSWorksheet& sheet);
    void ReadProtection(TXMLReader& r, IXLSWorksheet& sheet);
    void ReadProtectedRange(TXMLReader& r, IXLSWorksheet& sheet);
    // Autofilter, data validations and conditional formats (XLSXFeaturesReader.cpp).
    void ReadAutoFilter(TXMLReader& r, IXLSWorksheet& sheet);
    void ReadDataValidation(TXMLReader& r, IXLSWorksheet& sheet, int index);
    void ReadConditionalFormatting(TXMLReader& r, IXLSWorksheet& sheet, int index);
    // Their 2010 forms in the sheet's extension list: rules of their own, and the newer look of
    // data bars whose first form names them by id.
    void ReadCondFormats2010(TXMLReader& r, IXLSWorksheet& sheet, int index);
    void ReadRule2010(TXMLReader& r, TCondFormatRule& rule, std::string& id, int index);
    void ReadValidations2010(TXMLReader& r, IXLSWorksheet& sheet, int index);
    // Sparkline groups of the extension list (XLSXSparklinesReader.cpp).
    void ReadSparklineGroups(TXMLReader& r, IXLSWorksheet& sheet);
    // The formulas of a rule read from the file; false (named) when one could not be kept.
    bool TakeRuleFormulas(TCondFormatRule& rule, std::vector<std::string>& formulas, int index);
    // The notes of the comments part the sheet's relationships name (XLSXCommentsReader.cpp).
    void ReadComments(IXLSWorksheet& sheet);
    struct NoteText {
        std::u16string Text;
        std::vector<XLSNoteRun> Runs;
    };
    void ReadNoteText(TXMLReader& r, NoteText& out);
    void ReadNoteVisibility(IXLSWorksheet& sheet);
    // Form controls (XLSXControlsReader.cpp): the sheet's list of them with their properties
    // parts, each legacy drawing shape that is one, and a word for those not read.
    void ReadControls(TXMLReader& r);
    bool AddVmlControl(const VmlShape& shape, IXLSWorksheet& sheet);
    void FinishControls();
    // The PNG and JPEG pictures of the drawing part they name (XLSXPicturesReader.cpp).
    void ReadPictures(IXLSWorksheet& sheet);
    // Tells the sheet's load losses what the drawing part's dispatchers pass over
    // (XLSXDrawingPassedOver.cpp).
    void WatchDrawingPassedOver(TXMLReader& r);
    // What the sheet holds and the model cannot (charts, embedded objects), told once a kind.
    void Dropped(const char* what) { Dropped(std::string(what)); }
    void Dropped(const std::string& what);
    // A child of <worksheet> the reader does not take: named (the schema's list says how).
    void PassOver(TXMLReader& r);
    void ReadSheetExtensions(TXMLReader& r, IXLSWorksheet& sheet, int index);
    // A slicer list of the extension with uri: the slicers parts it names, kept with the sheet.
    void ReadSlicerList(TXMLReader& r, const std::string& uri, std::vector<TXMLAttribute> scope, IXLSWorksheet& sheet);
    // The drawing's slicer anchors, each kept with the sheet's slicers part that holds its slicer.
    void KeepSlicerFrames(std::vector<SlicerFrameIn>& frames, IXLSWorksheet& sheet);
    // Tells the sheet's load losses what its dispatchers pass over below the top level
    // (XLSXSheetPassedOver.cpp).
    void WatchPassedOver(TXMLReader& r);
    // The tables of tableParts (XLSXTablesReader.cpp).
    void ReadTables(TXMLReader& r, IXLSWorksheet& sheet);
    // The sheet's columns and rows as drawings measure them, made once its sizes are read.
    const SheetGrid& Grid(const IXLSWorksheet& sheet);
    // The chart part a frame names: a chart shape over the anchor, or the chart sheet's chart
    // (anchor nullptr); false when it was not read (XLSXChartsReader.cpp).
    bool ReadChartFrame(IXLSWorksheet& sheet, const std::string& part, const XLSShapeAnchor* anchor);

    // Cells (XLSXCellReader.cpp): a c element as read, its value, then the cell of the model.
    struct CellInput {
        int32_t Row = 0, Column = 0;
        int XF = 0;
        enum Type { tNumber, tShared, tInline, tStr, tBool, tError, tDate } ValueType = tNumber;
        enum FormulaType { fNormal, fShared, fArray, fOther } Kind = fNormal;
        bool HasV = false, HasInline = false, HasF = false;
        long long SharedIndex = -1;
        std::string ArrayRef;
    };
    void ReadCell(TXMLReader& r, IXLSWorksheet& sheet, int index, int32_t row, int32_t& lastColumn);
    // The value as it was cached or stored; a shared string's id (0 for none).
    int32_t CellValue(const CellInput& c, XLSVariant& value);
    void StoreCell(IXLSWorksheet& sheet, int index, const CellInput& c, XLSVariant& value, int32_t stringId);
    // An array formula over its area; false when it could not be set.
    bool StoreArrayFormula(IXLSWorksheet& sheet, const CellInput& c, const XLSVariant& value, int32_t stringId);

    TXLSWorkbook& FBook;
    PackageIn& FPackage;
    const SharedStringsReader& FStrings;
    StylesReader& FStyles;
    uint64_t FCells = 0;
    uint64_t FMergedAreas = 0; // merged areas read so far
    // Cells the merged areas may look at to empty what they cover: overlapping areas over many
    // cells must not cost areas times cells.
    int64_t FMergeVisits = int64_t(1) << 22;
    std::string FVText, FInlineText, FFText; // a cell's texts
    std::map<long long, SharedMaster> FMasters;
    TXLSXRelations FSheetRels;
    bool FChartSheet = false;
    XLSPassedOverList FDropped;        // of the sheet being read
    using LostFormulas = XLSLostCells; // First: the first one's cell and text
    LostFormulas FLostFormulas;        // formulas of the sheet kept only as their values
    LostFormulas FLostWithoutResult;   // formulas of the sheet lost with no value to keep
    LostFormulas FNonFinite;           // numbers no double holds, read as #NUM!
    LostFormulas FUnreadValues;        // values whose text reads as nothing of their type
    LostFormulas FUnknownErrors;       // error texts the model has no code for, read as #VALUE!
    XLSPassedOverList FChartLosses;    // formatting its charts could not keep
    long long FColumnVisits = 0;       // columns the sheet's column lists may still set
    std::vector<uint32_t> FTheme;      // the theme's colours, read with the first chart
    std::string FThemePart;
    std::unique_ptr<SheetGrid> FGrid;
    const IXLSWorksheet* FGridSheet = nullptr;
    int FIndex = 0;                                 // the sheet being read (1-based)
    std::map<long long, std::string> FControlParts; // a control's shape id -> its properties part
    std::unordered_set<long long> FControlsRead;    // shape ids of the controls read
    bool FOtherControls = false;                    // controls of another kind (ActiveX)
    // A control's macro as its rich form in the sheet names it, by shape id.
    std::map<long long, std::string> FControlMacros;
    // What the sheet's list says of a control beside its drawing: its name, whether it prints
    // and whether it is greyed, by shape id.
    struct ControlListed {
        std::string Name;
        std::optional<bool> Printed, Disabled;
    };
    std::map<long long, ControlListed> FControlListed;
    std::map<std::string, TCondFormatRule*> FRuleIds; // the sheet's rules a 2010 form names by id
    std::vector<TXMLAttribute> FRootNs;               // the namespaces the sheet part's root declares
};

} // namespace xlsxin
} // namespace qm::xls
