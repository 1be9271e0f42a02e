#include "spreadsheet/formats/ooxml/XLSXProtectionOptions.h"
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/formats/text/XLSNumberText.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cmath>

namespace qm::xls::xlsxout {

namespace {

void WritePanes(TXMLWriter& w, const IXLSWorksheet& sheet, std::string& activePane) {
    const TXLSPanes* p = sheet.GetPanes();
    if (!p) return;
    long xSplit = 0, ySplit = 0, top = 0, left = 0;
    if (p->Frozen) {
        xSplit = std::lround(p->HorizontalSplit);
        ySplit = std::lround(p->VerticalSplit);
        top = p->TopRow >= 0 ? p->TopRow : ySplit;
        left = p->LeftColumn >= 0 ? p->LeftColumn : xSplit;
    } else {
        if (p->VerticalSplit > 0 || p->HorizontalSplit > 0) {
            ySplit = std::lround(20.0 * p->VerticalSplit + 255);
            xSplit = std::lround(113.879 * p->HorizontalSplit + 390);
        }
        top = p->TopRow > 0 ? p->TopRow : 0;
        left = p->LeftColumn > 0 ? p->LeftColumn : 0;
    }
    if (!(xSplit > 0 || ySplit >= 1)) return;
    activePane = xSplit > 0 && ySplit > 0 ? "bottomRight" : xSplit > 0 ? "topRight" : "bottomLeft";
    w.WriteStartElement("pane");
    w.WriteRawAttribute("activePane", activePane);
    w.WriteRawAttribute("state", p->Frozen ? "frozen" : "split");
    w.WriteRawAttribute("topLeftCell", CellToRef(static_cast<int32_t>(top), static_cast<int32_t>(left)));
    if (xSplit > 0) w.WriteAttribute("xSplit", xSplit);
    if (ySplit > 0) w.WriteAttribute("ySplit", ySplit);
    w.WriteEndElement();
}

void WriteSheetPr(TXMLWriter& w, IXLSWorksheet& sheet) {
    const TXLSPageSetup& page = sheet.PageSetup();
    w.WriteStartElement("sheetPr");
    if (!sheet.GetCodeName().empty()) w.WriteAttributeString("codeName", sheet.GetCodeName());
    if (const std::optional<TXLSStyleColor>& tab = sheet.GetTabColor()) WriteColor(w, "tabColor", *tab, 0x7FFF);
    w.WriteStartElement("outlinePr");
    BoolAttr(w, "summaryBelow", sheet.Outline().GetSummaryRowBelow());
    BoolAttr(w, "summaryRight", sheet.Outline().GetSummaryColumnRight());
    w.WriteEndElement();
    if (page.IsFitToPages()) {
        w.WriteStartElement("pageSetUpPr");
        w.WriteRawAttribute("fitToPage", "1");
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

void WriteDimension(TXMLWriter& w, IXLSWorksheet& sheet) {
    XLSArea used;
    w.WriteStartElement("dimension");
    w.WriteRawAttribute("ref", sheet.GetUsedArea(used) ? CellAreaToRef(used.Row1, used.Column1, used.Row2, used.Column2)
                                                       : std::string("A1"));
    w.WriteEndElement();
}

void WriteSheetViews(TXMLWriter& w, IXLSWorksheet& sheet) {
    w.WriteStartElement("sheetViews");
    w.WriteStartElement("sheetView");
    if (sheet.GetRightToLeft()) w.WriteRawAttribute("rightToLeft", "1");
    if (!sheet.GetShowGridLines()) w.WriteRawAttribute("showGridLines", "0");
    if (!sheet.GetShowHeaders()) w.WriteRawAttribute("showRowColHeaders", "0");
    if (!sheet.GetShowZeros()) w.WriteRawAttribute("showZeros", "0");
    if (sheet.GetSelected()) w.WriteRawAttribute("tabSelected", "1");
    if (sheet.GetTopRow() != 1 || sheet.GetLeftColumn() != 1)
        w.WriteRawAttribute("topLeftCell", CellToRef(sheet.GetTopRow() - 1, sheet.GetLeftColumn() - 1));
    if (sheet.GetViewMode() == 1) w.WriteRawAttribute("view", "pageBreakPreview");
    if (sheet.GetViewMode() == 2) w.WriteRawAttribute("view", "pageLayout");
    w.WriteRawAttribute("workbookViewId", "0");
    if (sheet.GetZoom() != 100) w.WriteAttribute("zoomScale", sheet.GetZoom());
    std::string activePane;
    WritePanes(w, sheet, activePane);
    const XLSArea& sel = sheet.GetSelectionArea();
    const std::string address = CellAreaToRef(sel.Row1, sel.Column1, sel.Row2, sel.Column2);
    if (!address.empty() && address != "A1") {
        w.WriteStartElement("selection");
        if (!activePane.empty()) w.WriteRawAttribute("pane", activePane);
        w.WriteRawAttribute("activeCell", CellToRef(sel.Row1, sel.Column1));
        w.WriteRawAttribute("sqref", address);
        w.WriteEndElement();
    }
    w.WriteEndElement();
    w.WriteEndElement();
}

void WriteSheetFormat(TXMLWriter& w, IXLSWorksheet& sheet) {
    w.WriteStartElement("sheetFormatPr");
    const double dw = sheet.Columns().GetDefaultWidth();
    if (dw > 0) FloatAttr(w, "defaultColWidth", (dw * 7 + 5) / 7);
    const double dh = sheet.Rows().GetDefaultHeight();
    FloatAttr(w, "defaultRowHeight", dh > 0 ? dh : 15);
    if (sheet.Columns().MaxOutlineLevel()) w.WriteAttribute("outlineLevelCol", sheet.Columns().MaxOutlineLevel());
    if (sheet.Rows().MaxOutlineLevel()) w.WriteAttribute("outlineLevelRow", sheet.Rows().MaxOutlineLevel());
    w.WriteEndElement();
}

void WriteCols(WriteContext& c, TXMLWriter& w, IXLSWorksheet& sheet) {
    const TXLSColumnInfoList& cols = sheet.Columns();
    int first = -1, last = -1;
    bool open = false;
    for (int col = 0; cols.FindNextRange(col, first, last); col = last + 1) {
        const TXLSColumnInfo* ci = cols.GetColumn(first);
        if (!ci) continue;
        if (!open) {
            w.WriteStartElement("cols");
            open = true;
        }
        w.WriteStartElement("col");
        w.WriteAttribute("min", first + 1);
        w.WriteAttribute("max", last + 1);
        if (ci->OutlineLevel > 0) w.WriteAttribute("outlineLevel", ci->OutlineLevel);
        if (const int s = c.MappedXF(ci->XF); s > 0) w.WriteAttribute("style", s);
        const double width = ci->GetWidth();
        if (width > 0) {
            FloatAttr(w, "width", (width * 7 + 5) / 7);
            w.WriteRawAttribute("customWidth", "1");
        }
        if (ci->Hidden) w.WriteRawAttribute("hidden", "1");
        w.WriteEndElement();
    }
    if (open) w.WriteEndElement();
}

void WriteProtection(TXMLWriter& w, IXLSWorksheet& sheet) {
    const TXLSProtect& p = sheet.Protection();
    if (p.GetProtected()) {
        w.WriteStartElement("sheetProtection");
        if (const uint16_t hash = p.GetPasswordHash()) w.WriteRawAttribute("password", Hex4(hash));
        WriteStrongHash(w, p.StrongHash, "");
        w.WriteRawAttribute("sheet", "1");
        if (p.Objects) w.WriteRawAttribute("objects", "1");
        if (p.Scenarios) w.WriteRawAttribute("scenarios", "1");
        // Only what differs from the defaults, which are the sheet's defaults too.
        const uint16_t options = p.GetOptions();
        for (const XLSXProtectionOption& o : kXlsxProtectionOptions) {
            const bool forbidden = !(options & o.Bit);
            if (forbidden != o.Forbidden) w.WriteRawAttribute(o.Attribute, forbidden ? "1" : "0");
        }
        w.WriteEndElement();
    }
    if (p.Ranges.empty()) return;
    w.WriteStartElement("protectedRanges");
    for (const XLSProtectedRange& range : p.Ranges) {
        w.WriteStartElement("protectedRange");
        if (range.Password) w.WriteRawAttribute("password", Hex4(range.Password));
        WriteStrongHash(w, range.Hash, "");
        w.WriteAttributeString("sqref", range.Ranges);
        w.WriteAttributeString("name", range.Name);
        if (!range.SecurityDescriptor.empty()) w.WriteAttributeString("securityDescriptor", range.SecurityDescriptor);
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

// Every area, also one whose master cell holds nothing, in master order.
void WriteMerges(TXMLWriter& w, IXLSWorksheet& sheet) {
    if (const std::vector<XLSArea> merged = sheet.MergedAreas(); !merged.empty()) {
        w.WriteStartElement("mergeCells");
        w.WriteAttribute("count", static_cast<long long>(merged.size()));
        for (const XLSArea& m : merged) {
            w.WriteStartElement("mergeCell");
            w.WriteRawAttribute("ref", CellAreaToRef(m.Row1, m.Column1, m.Row2, m.Column2));
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
}

// A link's target as a relationship names it: a relative file path ("..\\src\\f.xls", as an .xls
// gives it) with forward slashes, which every reader takes.
std::string LinkTarget(const TXLSCustomHyperlink& h) {
    std::string t = h.Address;
    const bool relative = t.find(':') == std::string::npos && t.rfind('\\', 0) != 0;
    if (h.Kind == xlsLinkFile && relative) std::replace(t.begin(), t.end(), '\\', '/');
    return t;
}

void WriteHyperlinks(TXMLWriter& w, IXLSWorksheet& sheet, TXLSXRelations& sheetRels) {
    if (sheet.HasFeatures() && sheet.Features().Hyperlinks().GetCount() > 0) {
        const TXLSCustomHyperlinks& links = sheet.Features().Hyperlinks();
        w.WriteStartElement("hyperlinks");
        for (int k = 1; k <= links.GetCount(); ++k) {
            const TXLSCustomHyperlink& h = *links.GetItem(k);
            const XLSArea& a = h.Area();
            w.WriteStartElement("hyperlink");
            w.WriteRawAttribute("ref", CellAreaToRef(a.Row1, a.Column1, a.Row2, a.Column2));
            if (!h.Address.empty())
                w.WriteAttributeString("r:id", sheetRels.AddOrGet(RelType("hyperlink"), LinkTarget(h), "External"));
            if (!h.TextToDisplay.empty()) w.WriteAttributeString("display", h.TextToDisplay);
            if (!h.SubAddress.empty()) w.WriteAttributeString("location", h.SubAddress);
            if (!h.ScreenTip.empty()) w.WriteAttributeString("tooltip", h.ScreenTip);
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
}

// Odd pages' header and footer, and those of even pages and the first page.
void WriteHeaderFooter(TXMLWriter& w, const TXLSPageSetup& p) {
    const std::string header = p.HeaderText(), footer = p.FooterText();
    if (header.empty() && footer.empty() && !p.HasEvenOrFirst() && p.ScaleWithDoc && p.AlignWithMargins) return;
    w.WriteStartElement("headerFooter");
    if (p.DifferentOddEven) w.WriteRawAttribute("differentOddEven", "1");
    if (p.DifferentFirst) w.WriteRawAttribute("differentFirst", "1");
    if (!p.ScaleWithDoc) w.WriteRawAttribute("scaleWithDoc", "0");
    if (!p.AlignWithMargins) w.WriteRawAttribute("alignWithMargins", "0");
    const std::pair<const char*, const std::string*> texts[] = {
        {"oddHeader", &header},        {"oddFooter", &footer},          {"evenHeader", &p.EvenHeader},
        {"evenFooter", &p.EvenFooter}, {"firstHeader", &p.FirstHeader}, {"firstFooter", &p.FirstFooter}};
    for (const auto& [name, text] : texts)
        if (!text->empty()) WriteTextElement(w, name, *text);
    w.WriteEndElement();
}

void WritePageMargins(TXMLWriter& w, const TXLSPageSetup& p) {
    w.WriteStartElement("pageMargins");
    FloatAttr(w, "left", p.LeftMargin);
    FloatAttr(w, "right", p.RightMargin);
    FloatAttr(w, "top", p.TopMargin);
    FloatAttr(w, "bottom", p.BottomMargin);
    FloatAttr(w, "header", p.HeaderMargin);
    FloatAttr(w, "footer", p.FooterMargin);
    w.WriteEndElement();
}

// printOptions, pageMargins, pageSetup and headerFooter.
// printerRelId: the relationship of the printer settings kept for the sheet (empty: none).
void WritePageSetup(TXMLWriter& w, IXLSWorksheet& sheet, const std::string& printerRelId) {
    const TXLSPageSetup& p = sheet.PageSetup();
    if (p.PrintGridLines || p.PrintHeadings || p.CenterHorizontally || p.CenterVertically) {
        w.WriteStartElement("printOptions");
        if (p.PrintGridLines) {
            w.WriteRawAttribute("gridLines", "1");
            w.WriteRawAttribute("gridLinesSet", "1");
        }
        if (p.PrintHeadings) w.WriteRawAttribute("headings", "1");
        if (p.CenterHorizontally) w.WriteRawAttribute("horizontalCentered", "1");
        if (p.CenterVertically) w.WriteRawAttribute("verticalCentered", "1");
        w.WriteEndElement();
    }
    WritePageMargins(w, p);
    const int paper = p.GetPaperCode();
    const int scale = p.GetZoomOn() ? p.GetZoom() : 100;
    const bool fit = p.IsFitToPages();
    const bool landscape = p.GetOrientation() == xlsLandscape;
    const bool flags = p.GetOrder() == xlsOverThenDown || p.Copies > 1 || p.Draft || p.BlackAndWhite || p.PrintNotes ||
                       p.FirstPageNumber != 1;
    if (scale != 100 || fit || landscape || paper > 1 || flags || !printerRelId.empty()) {
        w.WriteStartElement("pageSetup");
        if (scale != 100) w.WriteAttribute("scale", scale);
        if (fit) {
            w.WriteAttribute("fitToHeight", p.GetFitToPagesTall());
            w.WriteAttribute("fitToWidth", p.GetFitToPagesWide());
        }
        if (landscape) w.WriteRawAttribute("orientation", "landscape");
        if (paper > 1) w.WriteAttribute("paperSize", paper);
        if (p.FirstPageNumber != 1) w.WriteAttribute("firstPageNumber", p.FirstPageNumber);
        if (p.GetOrder() == xlsOverThenDown) w.WriteRawAttribute("pageOrder", "overThenDown");
        if (p.BlackAndWhite) w.WriteRawAttribute("blackAndWhite", "1");
        if (p.Draft) w.WriteRawAttribute("draft", "1");
        if (p.PrintNotes) w.WriteRawAttribute("cellComments", "asDisplayed");
        if (p.FirstPageNumber != 1) w.WriteRawAttribute("useFirstPageNumber", "1");
        if (p.Copies > 1) w.WriteAttribute("copies", p.Copies);
        if (!printerRelId.empty()) w.WriteAttributeString("r:id", printerRelId);
        w.WriteEndElement();
    }
    WriteHeaderFooter(w, p);
}

void WriteBreaks(TXMLWriter& w, IXLSWorksheet& sheet) {
    const auto breaks = [&](const char* name, const TXLSPageBreaks& list, int max) {
        if (list.Items().empty()) return;
        w.WriteStartElement(name);
        w.WriteAttribute("count", static_cast<long long>(list.Items().size()));
        w.WriteAttribute("manualBreakCount", static_cast<long long>(list.Items().size()));
        for (int32_t b : list.Items()) {
            w.WriteStartElement("brk");
            w.WriteAttribute("id", b);
            w.WriteAttribute("max", max);
            w.WriteRawAttribute("man", "1");
            w.WriteEndElement();
        }
        w.WriteEndElement();
    };
    breaks("rowBreaks", sheet.RowBreaks(), 16383);
    breaks("colBreaks", sheet.ColumnBreaks(), 1048575);
}

} // namespace

// A chart sheet's settings, in its part's order around the drawing: what a chart sheet has of a
// sheet's (its tab colour, zoom, protection, margins, page and headers) and nothing else.
void WriteChartSheetHead(TXMLWriter& w, IXLSWorksheet& sheet, bool selected) {
    w.WriteStartElement("sheetPr");
    if (!sheet.GetCodeName().empty()) w.WriteAttributeString("codeName", sheet.GetCodeName());
    if (const std::optional<TXLSStyleColor>& tab = sheet.GetTabColor()) WriteColor(w, "tabColor", *tab, 0x7FFF);
    w.WriteEndElement();
    w.WriteStartElement("sheetViews");
    w.WriteStartElement("sheetView");
    if (selected) w.WriteRawAttribute("tabSelected", "1");
    if (sheet.GetZoom() != 100) w.WriteAttribute("zoomScale", sheet.GetZoom());
    w.WriteRawAttribute("workbookViewId", "0");
    w.WriteEndElement();
    w.WriteEndElement();
    const TXLSProtect& p = sheet.Protection();
    if (p.GetProtected()) {
        w.WriteStartElement("sheetProtection");
        if (const uint16_t hash = p.GetPasswordHash()) w.WriteRawAttribute("password", Hex4(hash));
        WriteStrongHash(w, p.StrongHash, "");
        w.WriteRawAttribute("content", "1");
        if (p.Objects) w.WriteRawAttribute("objects", "1");
        w.WriteEndElement();
    }
}

void WriteChartSheetPage(TXMLWriter& w, IXLSWorksheet& sheet) {
    const TXLSPageSetup& p = sheet.PageSetup();
    WritePageMargins(w, p);
    const int paper = p.GetPaperCode();
    const bool landscape = p.GetOrientation() == xlsLandscape;
    if (paper > 1 || landscape || p.FirstPageNumber != 1 || p.BlackAndWhite || p.Draft || p.Copies > 1) {
        w.WriteStartElement("pageSetup");
        if (paper > 1) w.WriteAttribute("paperSize", paper);
        if (p.FirstPageNumber != 1) w.WriteAttribute("firstPageNumber", p.FirstPageNumber);
        if (landscape) w.WriteRawAttribute("orientation", "landscape");
        if (p.BlackAndWhite) w.WriteRawAttribute("blackAndWhite", "1");
        if (p.Draft) w.WriteRawAttribute("draft", "1");
        if (p.FirstPageNumber != 1) w.WriteRawAttribute("useFirstPageNumber", "1");
        if (p.Copies > 1) w.WriteAttribute("copies", p.Copies);
        w.WriteEndElement();
    }
    WriteHeaderFooter(w, p);
}

void WriteSheetPart(WriteContext& c, int index) {
    IXLSWorksheet& sheet = *c.Book.GetWorksheets().RawItem(index);
    const std::string file = "sheet" + std::to_string(index) + ".xml";
    const std::string name = "/xl/worksheets/" + file;
    c.Package.AddOverride(name, kCtSheet);
    TXLSXRelations sheetRels;
    const std::string drawing = PlanDrawingPart(sheet, index, sheetRels, !SlicerFrames(c, sheet).empty());
    const std::string legacyDrawing = PlanCommentParts(sheet, index, sheetRels);
    const std::string printer = WriteKeptSheetParts(c, sheet, sheetRels);
    const std::vector<std::string> tables = WriteTableParts(c, sheet, sheetRels);
    const std::vector<SlicerListing> slicers = WriteSlicerParts(c, sheet, sheetRels);
    auto part = c.OpenPart(name);
    TXMLWriter& w = part->Writer();
    w.WriteStartDocument();
    w.WriteStartElement({}, "worksheet", kNsMain);
    w.WriteRawAttribute("xmlns:r", kNsRel);
    WriteSheetPr(w, sheet);
    WriteDimension(w, sheet);
    WriteSheetViews(w, sheet);
    WriteSheetFormat(w, sheet);
    WriteCols(c, w, sheet);
    w.WriteStartElement("sheetData");
    WriteCells(c, w, sheet);
    w.WriteEndElement();
    WriteProtection(w, sheet);
    WriteAutoFilter(w, sheet);
    WriteMerges(w, sheet);
    WriteConditionalFormats(c, w, sheet);
    WriteDataValidations(c, w, sheet);
    WriteHyperlinks(w, sheet, sheetRels);
    WritePageSetup(w, sheet, printer);
    WriteBreaks(w, sheet);
    if (!drawing.empty()) {
        w.WriteStartElement("drawing");
        w.WriteAttributeString("r:id", drawing);
        w.WriteEndElement();
    }
    if (!legacyDrawing.empty()) {
        w.WriteStartElement("legacyDrawing");
        w.WriteAttributeString("r:id", legacyDrawing);
        w.WriteEndElement();
        WriteSheetControlList(w, sheet, index, sheetRels);
    }
    WriteTablePartList(w, tables);
    WriteSheetExtensions(w, sheet, slicers);
    w.WriteEndDocument();
    part->Close();
    WriteCommentParts(c, sheet, index);
    WriteDrawingParts(c, sheet, index);
    if (sheetRels.Count() > 0) c.WriteRelsPart("/xl/worksheets/_rels/" + file + ".rels", sheetRels);
}

} // namespace qm::xls::xlsxout
