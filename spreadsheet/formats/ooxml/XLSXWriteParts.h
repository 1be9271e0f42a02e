// Inside the .xlsx writer: what the part writers share (the workbook, the package, the workbook's
// relationships, the style map) and one writer per part. Only the writer's own files include this.
#pragma once

#include "spreadsheet/formats/ooxml/XLSXPackage.h"
#include "spreadsheet/formats/ooxml/XLSXSheetGrid.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSSettings.h"
#include "spreadsheet/model/XLSStyles.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class IXLSWorksheet;
class TXLSWorkbook;
struct XLSArea;

namespace qm::xls::xlsxout {

inline constexpr const char* kNsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kNsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kCtSheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr const char* kCtBook = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline constexpr const char* kCtMacroBook = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
inline constexpr const char* kCtStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
inline constexpr const char* kCtStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

std::string RelType(const char* tail);
// "%04X" of the low 16 bits.
std::string Hex4(uint32_t v);
// A password hash in the current form as the attributes algorithmName, hashValue, saltValue and
// spinCount, or with a prefix ("workbook": workbookAlgorithmName ...); nothing when empty.
void WriteStrongHash(TXMLWriter& w, const XLSProtectionHash& hash, std::string_view prefix);
// True when the text starts or ends with blanks a reader would drop.
bool NeedsPreserve(std::string_view t);
// <t> (or another text element) with xml:space="preserve" when the text starts or ends with blanks.
void WriteTextElement(TXMLWriter& w, const char* name, std::string_view text);
// "$A$1" or "$A$1:$C$9".
std::string AbsoluteArea(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
// A sheet name as a reference takes it: "'Name'!" with quotes doubled.
std::string QuotedSheet(const std::string& name);
void BoolAttr(TXMLWriter& w, const char* name, bool v);
void FloatAttr(TXMLWriter& w, const char* name, double v);

// What every part writer of one save shares.
struct WriteContext {
    WriteContext(TXLSWorkbook& book, TXLSXFileWriter& package, const XlsxOptions& options)
        : Book(book), Package(package), Options(options) {}
    TXLSWorkbook& Book;
    TXLSXFileWriter& Package;
    XlsxOptions Options;
    TXLSXRelations BookRels;
    std::vector<int> StyleMap; // model XF (by referred position) -> file record
    bool FullCalcOnLoad = false;
    std::map<const void*, int> DxfIds;        // conditional-format rule -> its differential format
    std::map<const void*, std::string> Media; // picture of the store -> its part
    std::set<std::string> Defaults;           // extensions with a content type
    int Charts = 0;                           // chart parts written
    int Tables = 0;                           // table parts written
    std::map<std::string, int> TableIds;      // a table's name -> the id the save gave it
    XlsxSlicers Slicers;                      // the kept slicers the save writes

    std::unique_ptr<XmlPart> OpenPart(const std::string& name);
    // A content type by extension, once per package.
    void AddDefault(const std::string& extension, const std::string& type);
    void WriteRelsPart(const std::string& name, const TXLSXRelations& rels);
    // The file's cell record of a model XF (0 for the default).
    int MappedXF(int xf) const;
};

void WriteSharedStringsPart(WriteContext& c);
// Also fills the style map.
void WriteStylesPart(WriteContext& c);
void WriteSheetPart(WriteContext& c, int index);
void WriteWorkbookPart(WriteContext& c);
// The theme part (named by the workbook's relationships).
void WriteThemePart(WriteContext& c);
// A chart sheet's part: sheetPr, sheetViews and sheetProtection; then pageMargins, pageSetup and
// headerFooter (before its drawing).
void WriteChartSheetHead(TXMLWriter& w, IXLSWorksheet& sheet, bool selected);
void WriteChartSheetPage(TXMLWriter& w, IXLSWorksheet& sheet);

// The autofilter's area (up to the last used row when the filter runs to the end of the data);
// false without a filter.
bool FilterArea(IXLSWorksheet& sheet, XLSArea& area);
// autoFilter, conditionalFormatting and dataValidations (XLSXFeaturesWriter.cpp).
void WriteAutoFilter(TXMLWriter& w, IXLSWorksheet& sheet);
void WriteConditionalFormats(WriteContext& c, TXMLWriter& w, IXLSWorksheet& sheet);
// Rules that need the 2010 form (newer data bars, icon sets the first form lacks), written into
// the sheet's extension list; the data bars' first form names them by id.
bool HasCondFormats2010(IXLSWorksheet& sheet);
void WriteCondFormats2010(TXMLWriter& w, IXLSWorksheet& sheet);
// A slicer listed in an extension list: the listing (XLSKeptPart::ListedIn) and the relationship id.
using SlicerListing = std::pair<std::string, std::string>;
// The sheet's extension list, when it has something for it (XLSXSheetExtensionsWriter.cpp), with
// the lists of the sheet's slicers.
void WriteSheetExtensions(TXMLWriter& w, IXLSWorksheet& sheet, const std::vector<SlicerListing>& slicers = {});

// ---- kept parts and slicers (XLSXKeptPartsWriter.cpp, XLSXSlicersWriter.cpp) --------------------

// A relationship's target from the part from (empty: the package) to the part to, relative.
std::string RelativeTarget(std::string_view from, std::string_view to);
// A kept part and the parts it names, each with its content type; its own relationships beside it.
void WriteKept(WriteContext& c, const XLSKeptPart& part);
// The sheet's slicers parts the save writes, their relationships added to the sheet's.
std::vector<SlicerListing> WriteSlicerParts(WriteContext& c, const IXLSWorksheet& sheet, TXLSXRelations& sheetRels);
// The drawing anchors that show them, for the sheet's drawing part.
std::vector<std::string> SlicerFrames(const WriteContext& c, const IXLSWorksheet& sheet);
// The slicer caches the save writes, each filtering its table by the id and column this save gave
// it, their relationships added to the workbook's.
std::vector<SlicerListing> WriteSlicerCaches(WriteContext& c);
// Lists of an extension list by listing: one extension per uri, list and item elements named
// list and item in the namespaces the listing gives.
void WriteSlicerLists(TXMLWriter& w, const std::vector<SlicerListing>& listed, const char* list, const char* item);
// The differential formats of every sheet's conditional formats, in the styles part.
void WriteDxfs(WriteContext& c, TXMLWriter& w);
// A colour element (XLSXStylesWriter.cpp): nothing for the indexed defaultIndex.
void WriteColor(TXMLWriter& w, const char* name, const TXLSStyleColor& c, uint32_t defaultIndex);
// A font as the styles part's font element (element "font", its name in "name") or a run's
// properties ("rPr", "rFont") give it: both take their children in any order.
void WriteFont(TXMLWriter& w, const TXLSStyleFont& f, const char* element, const char* nameElement);
// How many theme colours WriteColor wrote on this thread (since the last reset).
int ThemeColorsWritten(bool reset = false);
// The names of border line styles (0..13) and alignments in the styles part.
const char* LineStyleName(int code);
const char* HAlignName(int code);
const char* VAlignName(int code);
void WriteDataValidations(WriteContext& c, TXMLWriter& w, IXLSWorksheet& sheet);
// "A1:B2 C3": a list of areas as sqref takes it.
std::string AreaList(const std::vector<XLSArea>& areas);

// The notes of sheet index: the relationships of its comments part and VML drawing go into
// sheetRels before the sheet part is written (the id of the drawing for legacyDrawing, empty
// without notes); the parts themselves after it.
std::string PlanCommentParts(IXLSWorksheet& sheet, int index, TXLSXRelations& sheetRels);
void WriteCommentParts(WriteContext& c, IXLSWorksheet& sheet, int index);
// The sheet part's list of its form controls (after legacyDrawing), with their names.
void WriteSheetControlList(TXMLWriter& w, IXLSWorksheet& sheet, int index, TXLSXRelations& sheetRels);

// The pictures of sheet index, the same way: the drawing's relationship id (empty without
// pictures), then the drawing part, its relationships and the images not yet written.
std::string PlanDrawingPart(IXLSWorksheet& sheet, int index, TXLSXRelations& sheetRels, bool slicers = false);
void WriteDrawingParts(WriteContext& c, IXLSWorksheet& sheet, int index);

// An embedded chart's place in the drawing (offsets and box in drawing units, by the sheet's real
// sizes) and its relationship.
struct ChartFrame {
    XLSPlacement Placement = XLSPlacement::MoveAndSize;
    int Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
    long long Dx1 = 0, Dy1 = 0, Dx2 = 0, Dy2 = 0;
    long long X = 0, Y = 0, Cx = 0, Cy = 0;
    std::string RelId;
};
// A drawing anchor's editAs: how the shape follows its cells.
const char* EditAs(XLSPlacement placement);
// The chart parts of the sheet's embedded charts, their relationships added to the drawing's;
// written before the drawing part, whose frames they get from WriteChartFrames.
bool HasChartFrames(const IXLSWorksheet& sheet);
std::vector<ChartFrame> WriteSheetCharts(WriteContext& c, const IXLSWorksheet& sheet, const SheetGrid& grid,
                                         TXLSXRelations& rels);
void WriteChartFrames(TXMLWriter& w, const std::vector<ChartFrame>& frames, int firstId);
// A chart sheet: its part, its drawing and its chart (for a sheet XlsxWritesChartSheet accepts).
void WriteChartSheetPart(WriteContext& c, int index);

// The parts kept whole from the package read (XLSKeptParts.h; XLSXKeptPartsWriter.cpp): the
// document properties named by the package's relationships, custom XML parts and, in a
// macro-enabled package, the macro project by the workbook's.
void WriteKeptBookParts(WriteContext& c, TXLSXRelations& rootRels);
// The printer settings kept for the sheet, written before the sheet part: the id its page setup
// names them by (empty: none).
std::string WriteKeptSheetParts(WriteContext& c, const IXLSWorksheet& sheet, TXLSXRelations& sheetRels);

// The sheet's tables (XLSXTablesWriter.cpp): their parts, written before the sheet part, with the
// relationships the sheet's tableParts then names (WriteTablePartList).
std::vector<std::string> WriteTableParts(WriteContext& c, IXLSWorksheet& sheet, TXLSXRelations& sheetRels);
void WriteTablePartList(TXMLWriter& w, const std::vector<std::string>& ids);

// The sheetData rows (covered cells of merged areas written empty).
void WriteCells(WriteContext& c, TXMLWriter& w, IXLSWorksheet& sheet);

} // namespace qm::xls::xlsxout
