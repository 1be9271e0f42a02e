// What the worksheet's dispatchers pass over below its top level: an element none of them took,
// or an attribute of a taken element none of them looked at, named among the sheet's load losses.
#include "spreadsheet/formats/ooxml/XLSXReadParts.h"
#include "spreadsheet/formats/ooxml/XMLReader.h"

#include "spreadsheet/model/XLSSettings.h"

#include <algorithm>
#include <iterator>

namespace qm::xls::xlsxin {

namespace {

// Attributes that hold nothing a save could lose: counts and spans made again from what is
// written, revision ids, the font's descent hint, the one workbook view every sheet view names,
// parts found through the sheet's relationships (the printer settings are named as a part), a
// filter's flag its criteria say again, outline buttons made again from the levels, and values
// that say what is so anyway.
constexpr SaysNothingRow kSheetPassedOverSaysNothing[] = {
    {nullptr, "count", nullptr},
    {nullptr, "uid", nullptr},
    {nullptr, "dyDescent", nullptr},
    {"row", "spans", nullptr},
    {"dimension", "ref", nullptr},
    {"sheetView", "workbookViewId", nullptr},
    {"selection", "activeCell", nullptr},
    {"selection", "activeCellId", nullptr},
    {"selection", "pane", nullptr},
    {"pageSetup", "id", nullptr},
    {"drawing", "id", nullptr},
    {"legacyDrawing", "id", nullptr},
    {"sheetPr", "filterMode", nullptr},
    {"pageSetup", "horizontalDpi", nullptr},
    {"pageSetup", "verticalDpi", nullptr},
    {"pageSetup", "errors", "displayed"},
    {"rowBreaks", "manualBreakCount", nullptr},
    {"colBreaks", "manualBreakCount", nullptr},
    {"brk", "min", nullptr},
    {"brk", "max", nullptr},
    {"brk", "man", "1"},
    {"col", "customWidth", nullptr},
    {"row", "customFormat", nullptr},
    {"row", "collapsed", nullptr},
    {"col", "collapsed", nullptr},
    {"Choice", "Requires", nullptr},
    {"sheetView", "showFormulas", "0"},
    {"sheetView", "showOutlineSymbols", "1"},
    {"sheetView", "showRuler", "1"},
    {"sheetView", "showWhiteSpace", "1"},
    {"sheetView", "windowProtection", "0"},
    {"sheetView", "defaultGridColor", "1"},
    {"sheetView", "colorId", "64"},
    {"sheetView", "zoomScaleNormal", "0"},
    {"sheetView", "zoomScaleNormal", "100"},
    {"sheetView", "zoomScalePageLayoutView", "0"},
    {"sheetView", "zoomScalePageLayoutView", "100"},
    {"sheetView", "zoomScalePageLayoutView", "60"}, // another writer's own default
    {"sheetView", "zoomScaleSheetLayoutView", "0"},
    {"sheetView", "zoomScaleSheetLayoutView", "100"},
    {"sheetFormatPr", "outlineLevelRow", nullptr},
    {"sheetFormatPr", "outlineLevelCol", nullptr},
    {"sheetFormatPr", "customHeight", "0"},
    {"sheetFormatPr", "zeroHeight", "0"},
};

} // namespace

void SheetReader::ReadPrintFlags(TXMLReader& r, TXLSPageSetup& p) {
    p.SetOrder(Str(r, "pageOrder") == "overThenDown" ? xlsOverThenDown : xlsDownThenOver);
    p.Copies = static_cast<int>(std::clamp<long long>(Int(r, "copies", 1), 1, 32767));
    p.Draft = Bool(r, "draft", false);
    p.BlackAndWhite = Bool(r, "blackAndWhite", false);
    const std::string notes = Str(r, "cellComments", "none");
    p.PrintNotes = notes == "asDisplayed" || notes == "atEnd";
    // Notes printed at the end of the sheet: the model prints them where they are shown.
    if (notes == "atEnd") Dropped("批注打印在工作表末尾的设置");
    const long long first = Int(r, "firstPageNumber", 1);
    if (Bool(r, "useFirstPageNumber", false))
        p.FirstPageNumber = static_cast<int>(std::clamp<long long>(first, -32768, 32767));
}

void SheetReader::WatchPassedOver(TXMLReader& r) {
    r.SetPassedOver([this, &r](std::string_view element, std::string_view attribute) {
        if (attribute.empty()) return Dropped("内容 <" + std::string(element) + ">");
        const std::string_view e = LocalPart(element), a = LocalPart(attribute);
        const std::string_view value = PassedOverValue(r, attribute);
        const bool nothing = SaysNothing(kSheetPassedOverSaysNothing, e, a, value);
        if (!nothing) Dropped("<" + std::string(e) + "> 的属性 " + std::string(a));
    });
}

} // namespace qm::xls::xlsxin
