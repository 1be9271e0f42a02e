// The worksheet's extension list: what the first form of the file can't say (rules in the 2010
// form, sparklines, slicers kept from a read file), each in the extension its readers look for by uri.
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qm::xls::xlsxout {

namespace {

constexpr const char* kSheetExtensionsWriterNsX14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
constexpr const char* kSheetExtensionsWriterNsXm = "http://schemas.microsoft.com/office/excel/2006/main";
constexpr const char* kExtCondFormats = "{78C0D931-6437-407d-A8EE-F0AAD7539E65}";
constexpr const char* kExtSparklines = "{05C60535-1F16-4fd2-B633-F4F36F0B64E0}";
// Every colour is written, the indexed ones included.
constexpr uint32_t kSheetExtensionsWriterNoDefault = 0xFFFFFFFFu;

void StartExtension(TXMLWriter& w, const char* uri) {
    w.WriteStartElement("ext");
    w.WriteRawAttribute("uri", uri);
    w.WriteRawAttribute("xmlns:x14", kSheetExtensionsWriterNsX14);
}

const char* const kSheetExtensionsWriterKinds[] = {"line", "column", "stacked"};
const char* const kEmpty[] = {"zero", "gap", "span"};
const char* const kAxes[] = {"individual", "group", "custom"};

void SheetExtensionsWriterFlag(TXMLWriter& w, const char* name, bool on) {
    if (on) w.WriteRawAttribute(name, "1");
}

void WriteGroupAttributes(TXMLWriter& w, const XLSSparklineGroup& g) {
    if (g.ManualMax) FloatAttr(w, "manualMax", *g.ManualMax);
    if (g.ManualMin) FloatAttr(w, "manualMin", *g.ManualMin);
    if (g.LineWeight != 0.75) FloatAttr(w, "lineWeight", g.LineWeight);
    if (g.Type != XLSSparklineGroup::Line)
        w.WriteRawAttribute("type", kSheetExtensionsWriterKinds[g.Type <= 2 ? g.Type : 0]);
    SheetExtensionsWriterFlag(w, "dateAxis", g.DateAxis);
    if (g.DisplayEmptyCellsAs != XLSSparklineGroup::EmptyZero)
        w.WriteRawAttribute("displayEmptyCellsAs", kEmpty[g.DisplayEmptyCellsAs <= 2 ? g.DisplayEmptyCellsAs : 0]);
    SheetExtensionsWriterFlag(w, "markers", g.Markers);
    SheetExtensionsWriterFlag(w, "high", g.High);
    SheetExtensionsWriterFlag(w, "low", g.Low);
    SheetExtensionsWriterFlag(w, "first", g.First);
    SheetExtensionsWriterFlag(w, "last", g.Last);
    SheetExtensionsWriterFlag(w, "negative", g.Negative);
    SheetExtensionsWriterFlag(w, "displayXAxis", g.DisplayXAxis);
    SheetExtensionsWriterFlag(w, "displayHidden", g.DisplayHidden);
    if (g.MinAxisType != XLSSparklineGroup::Individual)
        w.WriteRawAttribute("minAxisType", kAxes[g.MinAxisType <= 2 ? g.MinAxisType : 0]);
    if (g.MaxAxisType != XLSSparklineGroup::Individual)
        w.WriteRawAttribute("maxAxisType", kAxes[g.MaxAxisType <= 2 ? g.MaxAxisType : 0]);
    SheetExtensionsWriterFlag(w, "rightToLeft", g.RightToLeft);
}

void WriteSparklineGroups(TXMLWriter& w, IXLSWorksheet& sheet) {
    w.WriteStartElement("x14:sparklineGroups");
    w.WriteRawAttribute("xmlns:xm", kSheetExtensionsWriterNsXm);
    for (const XLSSparklineGroup& g : sheet.Features().Sparklines()) {
        if (g.Sparklines.empty()) continue;
        w.WriteStartElement("x14:sparklineGroup");
        WriteGroupAttributes(w, g);
        // In the schema's order.
        const std::pair<const char*, const std::optional<TXLSStyleColor>*> colors[] = {
            {"x14:colorSeries", &g.ColorSeries}, {"x14:colorNegative", &g.ColorNegative},
            {"x14:colorAxis", &g.ColorAxis},     {"x14:colorMarkers", &g.ColorMarkers},
            {"x14:colorFirst", &g.ColorFirst},   {"x14:colorLast", &g.ColorLast},
            {"x14:colorHigh", &g.ColorHigh},     {"x14:colorLow", &g.ColorLow}};
        for (const auto& [name, color] : colors)
            if (*color) WriteColor(w, name, **color, kSheetExtensionsWriterNoDefault);
        if (!g.DateRange.empty()) w.WriteElementString("xm:f", g.DateRange);
        w.WriteStartElement("x14:sparklines");
        for (const XLSSparkline& s : g.Sparklines) {
            w.WriteStartElement("x14:sparkline");
            w.WriteElementString("xm:f", s.Formula);
            w.WriteElementString("xm:sqref", CellToRef(s.Row, s.Column));
            w.WriteEndElement();
        }
        w.WriteEndElement();
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

bool HasSparklines(IXLSWorksheet& sheet) {
    if (!sheet.HasFeatures()) return false;
    const std::vector<XLSSparklineGroup>& groups = sheet.Features().Sparklines();
    return std::any_of(groups.begin(), groups.end(), [](const XLSSparklineGroup& g) { return !g.Sparklines.empty(); });
}

} // namespace

void WriteSheetExtensions(TXMLWriter& w, IXLSWorksheet& sheet, const std::vector<SlicerListing>& slicers) {
    const bool rules = HasCondFormats2010(sheet), sparklines = HasSparklines(sheet);
    if (!rules && !sparklines && slicers.empty()) return;
    w.WriteStartElement("extLst");
    if (rules) {
        StartExtension(w, kExtCondFormats);
        WriteCondFormats2010(w, sheet);
        w.WriteEndElement();
    }
    if (sparklines) {
        StartExtension(w, kExtSparklines);
        WriteSparklineGroups(w, sheet);
        w.WriteEndElement();
    }
    WriteSlicerLists(w, slicers, "slicerList", "slicer");
    w.WriteEndElement();
}

} // namespace qm::xls::xlsxout
