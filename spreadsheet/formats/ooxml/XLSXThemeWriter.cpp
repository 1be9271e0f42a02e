// The workbook's theme part: the colours our reader assumes for a package without one, the model's
// default font, and plain line and fill styles. A chart's automatic lines and fills (its area,
// automatic grid lines) are drawn from it; without a theme other programs leave them out.
#include "spreadsheet/formats/ooxml/XLSXChartsReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <cstdio>

namespace qm::xls::xlsxout {

namespace {

constexpr const char* kCtTheme = "application/vnd.openxmlformats-officedocument.theme+xml";
constexpr const char* kThemeWriterNsDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kName = "Qilmora";

void Start(TXMLWriter& w, const char* name) {
    w.WriteStartElement(name);
    w.WriteRawAttribute("name", kName);
}

void Face(TXMLWriter& w, const char* script, const char* typeface) {
    w.WriteStartElement(script);
    w.WriteAttributeString("typeface", typeface);
    w.WriteEndElement();
}

void Font(TXMLWriter& w, const char* name) {
    w.WriteStartElement(name);
    Face(w, "a:latin", "Calibri");
    Face(w, "a:ea", "");
    Face(w, "a:cs", "");
    w.WriteEndElement();
}

// A solid fill in the colour the style is used with.
void PlaceholderFill(TXMLWriter& w) {
    w.WriteStartElement("a:solidFill");
    w.WriteStartElement("a:schemeClr");
    w.WriteRawAttribute("val", "phClr");
    w.WriteEndElement();
    w.WriteEndElement();
}

// Three of each style: subtle, moderate, intense.
void FormatScheme(TXMLWriter& w) {
    Start(w, "a:fmtScheme");
    w.WriteStartElement("a:fillStyleLst");
    for (int i = 0; i < 3; ++i) PlaceholderFill(w);
    w.WriteEndElement();
    w.WriteStartElement("a:lnStyleLst");
    for (long long width : {9525, 19050, 28575}) {
        w.WriteStartElement("a:ln");
        w.WriteAttribute("w", width);
        PlaceholderFill(w);
        w.WriteEndElement();
    }
    w.WriteEndElement();
    w.WriteStartElement("a:effectStyleLst");
    for (int i = 0; i < 3; ++i) {
        w.WriteStartElement("a:effectStyle");
        w.WriteStartElement("a:effectLst");
        w.WriteEndElement();
        w.WriteEndElement();
    }
    w.WriteEndElement();
    w.WriteStartElement("a:bgFillStyleLst");
    for (int i = 0; i < 3; ++i) PlaceholderFill(w);
    w.WriteEndElement();
    w.WriteEndElement();
}

} // namespace

void WriteThemePart(WriteContext& c) {
    static const char* const kSlots[12] = {"a:dk1",     "a:lt1",     "a:dk2",     "a:lt2",
                                           "a:accent1", "a:accent2", "a:accent3", "a:accent4",
                                           "a:accent5", "a:accent6", "a:hlink",   "a:folHlink"};
    // A read workbook's own theme goes back as it was.
    for (const XLSKeptPart& kept : c.Book.KeptParts())
        if (kept.What == XLSKeptPart::Kind::Theme) {
            WriteKept(c, kept);
            c.BookRels.AddOrGet(RelType("theme"), RelativeTarget("xl/workbook.xml", kept.Name));
            return;
        }
    const std::string part = "/xl/theme/theme1.xml";
    c.Package.AddOverride(part, kCtTheme);
    c.BookRels.AddOrGet(RelType("theme"), "theme/theme1.xml");
    auto xml = c.OpenPart(part);
    TXMLWriter& w = xml->Writer();
    w.WriteStartDocument();
    w.WriteStartElement("a", "theme", kThemeWriterNsDrawingMain);
    w.WriteRawAttribute("name", kName);
    w.WriteStartElement("a:themeElements");
    Start(w, "a:clrScheme");
    const XlsxThemeColors colors = DefaultXlsxTheme();
    for (size_t i = 0; i < colors.size(); ++i) {
        char rgb[8];
        std::snprintf(rgb, sizeof rgb, "%06X", static_cast<unsigned>(colors[i] & 0xFFFFFF));
        w.WriteStartElement(kSlots[i]);
        w.WriteStartElement("a:srgbClr");
        w.WriteRawAttribute("val", rgb);
        w.WriteEndElement();
        w.WriteEndElement();
    }
    w.WriteEndElement();
    Start(w, "a:fontScheme");
    Font(w, "a:majorFont");
    Font(w, "a:minorFont");
    w.WriteEndElement();
    FormatScheme(w);
    w.WriteEndElement();
    w.WriteEndDocument();
    xml->Close();
}

} // namespace qm::xls::xlsxout
