/*
 * Writes the workbook's styles part and registers its content type and workbook relationship. The
 * model's referred lists are prepared first; fonts, fills and borders are then written in their
 * order, and each XF record points into them by position. WriteXfs numbers every referred XF
 * within its kind (style or cell) in c.StyleMap, and WriteCellStyles reads that map, so WriteXfs
 * must run first. The children follow one fixed order, from number formats down to the palette.
 * WriteColor counts the theme colours it writes in a per-thread counter that ThemeColorsWritten
 * reads and can reset.
 */
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/formats/ooxml/XLSXUnderline.h"

#include "spreadsheet/formats/text/XLSNumberText.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>
#include <cstdio>

namespace qm::xls::xlsxout {

// Maps a border line code to its name; codes 0 to 13 index the table, for example 8 gives
// "mediumDashed", and any other code gives "none".
const char* LineStyleName(int code) {
    static const char* names[] = {
        "none",         "thin",    "medium",        "dashed",     "dotted",           "thick",       "double", "hair",
        "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
    // The bound 13 is the last index of the 14-entry table, so growing the table needs this bound
    // changed too.
    return code >= 0 && code <= 13 ? names[code] : "none";
}

const char* HAlignName(int code) {
    static const char* names[] = {"general", "left",    "center",           "right",
                                  "fill",    "justify", "centerContinuous", "distributed"};
    // Codes 0 to 7 index the table; anything else falls back to "general", which code 0 also
    // gives.
    return code >= 0 && code <= 7 ? names[code] : "general";
}

const char* VAlignName(int code) {
    static const char* names[] = {"top", "center", "bottom", "justify", "distributed"};
    // Out-of-range codes give "bottom", the same as code 2, which WriteXF treats as the default
    // vertical alignment.
    return code >= 0 && code <= 4 ? names[code] : "bottom";
}

namespace {

// Codes 0 to 18 index the table, for example 17 gives "gray125"; any other code gives "none".
const char* PatternName(int code) {
    static const char* names[] = {"none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
                                  "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
                                  "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
                                  "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
    return code >= 0 && code <= 18 ? names[code] : "none";
}

// Ids 1, 2 and anything above 9 give null, so a caller must test the result before using it, as
// WriteCellStyles does.
const char* BuiltInStyleName(int id) {
    switch (id) {
    case 0: return "Normal";
    case 3: return "Comma";
    case 4: return "Currency";
    case 5: return "Percent";
    case 6: return "Comma [0]";
    case 7: return "Currency [0]";
    case 8: return "Hyperlink";
    case 9: return "Followed Hyperlink";
    default: return nullptr;
    }
}

} // namespace

// The colour element: nothing for the indexed default of its place.
namespace {

// Counts the theme colours WriteColor writes on this thread. Being thread_local, saves running on
// separate threads keep separate counts.
thread_local int tThemeColors = 0;

} // namespace

// Returns the count gathered since the last reset; passing true also sets it back to zero.
int ThemeColorsWritten(bool reset) {
    const int n = tThemeColors;
    if (reset) tThemeColors = 0;
    return n;
}

void WriteColor(TXMLWriter& w, const char* name, const TXLSStyleColor& c, uint32_t defaultIndex) {
    // An indexed colour equal to its place's default with no tint writes nothing, so callers pass
    // the default that the format assumes for that element.
    if (c.ColorType == TXLSStyleColor::ctIndexed && c.Value == defaultIndex && c.TintAndShade == 0) return;
    // Counted only after the skip above, so only colours actually written are counted.
    tThemeColors += c.ColorType == TXLSStyleColor::ctTheme;
    w.WriteStartElement(name);
    switch (c.ColorType) {
    case TXLSStyleColor::ctIndexed:
        // An indexed default that does reach here carries a tint, and it is written as auto plus
        // the tint.
        if (c.Value == defaultIndex) w.WriteRawAttribute("auto", "1");
        else w.WriteAttribute("indexed", c.Value);
        break;
    case TXLSStyleColor::ctTheme: w.WriteAttribute("theme", c.Value); break;
    default: {
        char b[16];
        // The low byte of Value is taken as red and FF is prefixed as alpha; for example Value
        // 0x00FF8000 gives "FF0080FF".
        std::snprintf(b, sizeof b, "FF%02X%02X%02X", c.Value & 0xFF, (c.Value >> 8) & 0xFF, (c.Value >> 16) & 0xFF);
        w.WriteRawAttribute("rgb", b);
    }
    }
    if (c.TintAndShade != 0) FloatAttr(w, "tint", c.TintAndShade);
    w.WriteEndElement();
}

// Writes one font: its name, then charset and family when nonzero, the flag elements, colour,
// size, underline and vertical alignment. The caller picks the wrapper and name element names.
void WriteFont(TXMLWriter& w, const TXLSStyleFont& f, const char* element, const char* nameElement) {
    w.WriteStartElement(element);
    const auto value = [&](const char* name, const std::string& v) {
        w.WriteStartElement(name);
        w.WriteAttributeString("val", v);
        w.WriteEndElement();
    };
    const auto flag = [&](bool on, const char* name) {
        if (!on) return;
        w.WriteStartElement(name);
        w.WriteEndElement();
    };
    value(nameElement, f.Name);
    if (f.Charset) value("charset", std::to_string(f.Charset));
    if (f.Family) value("family", std::to_string(f.Family));
    flag(f.Bold, "b");
    flag(f.Italic, "i");
    flag(f.Strikethrough, "strike");
    flag(f.Outline, "outline");
    flag(f.Shadow, "shadow");
    // Index 32767 is this element's default, so an untinted font colour of that index writes no
    // colour element.
    WriteColor(w, "color", f.Color, 32767);
    w.WriteStartElement("sz");
    // Height is in twentieths of a point: 220 gives 11 and 230 gives 11.5.
    FloatAttr(w, "val", f.Height / 20.0);
    w.WriteEndElement();
    if (f.Underline != XLSUnderline::None) value("u", xlsx::UnderlineName(f.Underline));
    // When both flags are set, subscript wins.
    if (f.Subscript || f.Superscript) value("vertAlign", f.Subscript ? "subscript" : "superscript");
    w.WriteEndElement();
}

namespace {

// Number formats of our own, and the accounting formats 41-44 a format uses: their texts
// depend on the locale, and a reader that has none for them shows General.
void WriteNumFmts(TXMLWriter& w, TXLSStyleXFs& xfs) {
    std::vector<int> own;
    // An accounting format 41 to 44 is listed only if it is not user-defined and at least one
    // referred XF uses it. The break keeps each id to one entry.
    for (int id = 41; id <= 44; ++id)
        if (!xfs.NumFormats().IsUserDefined(id))
            for (int k = 0; k < xfs.ReferredCount(); ++k)
                if (xfs.GetReferredItem(k).NumFormatIndex == id) {
                    own.push_back(id);
                    break;
                }
    // This loop takes only user-defined ids and the one above only others, so the two never add
    // the same id; empty texts are left out.
    for (int id : xfs.NumFormats().OwnIds())
        if (xfs.NumFormats().IsUserDefined(id) && !xfs.NumFormats().GetItem(id).empty()) own.push_back(id);
    // Sorted so numFmt records come out in ascending id order whatever order OwnIds gives.
    std::sort(own.begin(), own.end());
    // With nothing to list, the numFmts element is left out entirely.
    if (!own.empty()) {
        w.WriteStartElement("numFmts");
        w.WriteAttribute("count", static_cast<long long>(own.size()));
        for (int id : own) {
            w.WriteStartElement("numFmt");
            w.WriteAttribute("numFmtId", id);
            w.WriteAttributeString("formatCode", xfs.NumFormats().GetItem(id));
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
}

// Fonts are written in referred-list order. WriteXF computes fontId as GetReferredIndex minus one,
// floored at 0, so that mapping and this order must agree.
void WriteFonts(TXMLWriter& w, TXLSStyleXFs& xfs) {
    const XLSReferredList& fonts = xfs.FontRefs();
    if (fonts.Count() > 0) {
        w.WriteStartElement("fonts");
        w.WriteAttribute("count", fonts.Count());
        for (int k = 0; k < fonts.Count(); ++k) {
            WriteFont(w, xfs.Fonts().GetFont(fonts.IndexAt(k)), "font", "name");
        }
        w.WriteEndElement();
    }
}

// Every fill writes its patternType. Only patterns 1 to 18 write colours, with 64 and 65 as the
// foreground and background defaults that WriteColor may omit. A negative or larger pattern writes
// "none" with no colours.
void WriteFills(TXMLWriter& w, TXLSStyleXFs& xfs) {
    const XLSReferredList& fills = xfs.FillRefs();
    if (fills.Count() > 0) {
        w.WriteStartElement("fills");
        w.WriteAttribute("count", fills.Count());
        for (int k = 0; k < fills.Count(); ++k) {
            const TXLSStyleFill& f = xfs.Fills().GetFill(fills.IndexAt(k));
            w.WriteStartElement("fill");
            w.WriteStartElement("patternFill");
            w.WriteRawAttribute("patternType", PatternName(f.Pattern));
            if (f.Pattern != 0 && f.Pattern <= 18) {
                WriteColor(w, "fgColor", f.PatternColor, 64);
                WriteColor(w, "bgColor", f.BgColor, 65);
            }
            w.WriteEndElement();
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
}

// Each border writes all five side elements in the order left, right, top, bottom, diagonal, even
// when empty. A side gets a style and colour only when its Code is nonzero.
void WriteBorders(TXMLWriter& w, TXLSStyleXFs& xfs) {
    const XLSReferredList& borders = xfs.BorderRefs();
    if (borders.Count() > 0) {
        w.WriteStartElement("borders");
        w.WriteAttribute("count", borders.Count());
        for (int k = 0; k < borders.Count(); ++k) {
            const TXLSStyleBorder& b = xfs.Borders().GetBorder(borders.IndexAt(k));
            w.WriteStartElement("border");
            if (b.DiagonalUp) w.WriteRawAttribute("diagonalUp", "1");
            if (b.DiagonalDown) w.WriteRawAttribute("diagonalDown", "1");
            const std::pair<const char*, const TXLSStyleBorderLine*> sides[] = {{"left", &b.Left},
                                                                                {"right", &b.Right},
                                                                                {"top", &b.Top},
                                                                                {"bottom", &b.Bottom},
                                                                                {"diagonal", &b.Diagonal}};
            for (const auto& [name, line] : sides) {
                w.WriteStartElement(name);
                if (line->Code != 0) {
                    w.WriteRawAttribute("style", LineStyleName(line->Code));
                    WriteColor(w, "color", line->Color, 64);
                }
                w.WriteEndElement();
            }
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
}

// Writes one XF record. Font, fill and border ids are referred positions minus one, and an index
// not found maps to 0, the first entry. Only cell XFs name a parent style record. A negative
// ParentIndex is treated as 0, and a mapped parent of 0 is left out.
void WriteXF(WriteContext& c, TXMLWriter& w, const TXLSStyleXF& x, bool cellForm) {
    TXLSStyleXFs& xfs = c.Book.XFs();
    const XLSReferredList &fonts = xfs.FontRefs(), &fills = xfs.FillRefs(), &borders = xfs.BorderRefs();
    w.WriteStartElement("xf");
    w.WriteAttribute("numFmtId", x.NumFormatIndex);
    w.WriteAttribute("fontId", std::max(0, fonts.GetReferredIndex(x.FontIndex) - 1));
    w.WriteAttribute("fillId", std::max(0, fills.GetReferredIndex(x.FillIndex) - 1));
    w.WriteAttribute("borderId", std::max(0, borders.GetReferredIndex(x.BorderIndex) - 1));
    if (cellForm) {
        const int parent = c.MappedXF(std::max(0, x.ParentIndex));
        if (parent > 0) w.WriteAttribute("xfId", parent);
    }
    if (x.Apply & TXLSStyleXF::apNumFormat) w.WriteRawAttribute("applyNumberFormat", "1");
    if (x.Apply & TXLSStyleXF::apFont) w.WriteRawAttribute("applyFont", "1");
    if (x.Apply & TXLSStyleXF::apFill) w.WriteRawAttribute("applyFill", "1");
    if (x.Apply & TXLSStyleXF::apBorder) w.WriteRawAttribute("applyBorder", "1");
    if (x.Apply & TXLSStyleXF::apAlignment) w.WriteRawAttribute("applyAlignment", "1");
    if (x.Apply & TXLSStyleXF::apProtection) w.WriteRawAttribute("applyProtection", "1");
    // Vertical code 2 (bottom) and horizontal 0 (general) are the defaults. A RelativeIndent below
    // 1 counts as default, matching the attribute being written only when positive.
    const bool defaultAlignment = x.VerticalAlignment == 2 && x.HorizontalAlignment == 0 && x.Indent == 0 &&
                                  !x.JustifyLastLine && x.ReadingOrder == 0 && x.RelativeIndent < 1 && !x.ShrinkToFit &&
                                  x.Rotation == 0 && !x.WrapText;
    // Alignment needs both the apply flag and some non-default value; with the flag set and all
    // defaults, only applyAlignment is written.
    if ((x.Apply & TXLSStyleXF::apAlignment) && !defaultAlignment) {
        w.WriteStartElement("alignment");
        if (x.VerticalAlignment != 2) w.WriteRawAttribute("vertical", VAlignName(x.VerticalAlignment));
        if (x.HorizontalAlignment != 0) w.WriteRawAttribute("horizontal", HAlignName(x.HorizontalAlignment));
        if (x.Indent) w.WriteAttribute("indent", x.Indent);
        if (x.JustifyLastLine) w.WriteRawAttribute("justifyLastLine", "1");
        if (x.ReadingOrder) w.WriteAttribute("readingOrder", x.ReadingOrder);
        if (x.RelativeIndent > 0) w.WriteAttribute("relativeIndent", x.RelativeIndent);
        if (x.ShrinkToFit) w.WriteRawAttribute("shrinkToFit", "1");
        if (x.Rotation) w.WriteAttribute("textRotation", x.Rotation);
        if (x.WrapText) w.WriteRawAttribute("wrapText", "1");
        w.WriteEndElement();
    }
    // Locked and not hidden is the default and writes no element. Otherwise hidden="1" and/or
    // locked="0" are written; for example, neither flag set writes just locked="0".
    const bool locked = x.Protection & TXLSStyleXF::prLocked, hidden = x.Protection & TXLSStyleXF::prHidden;
    if ((x.Apply & TXLSStyleXF::apProtection) && !(locked && !hidden)) {
        w.WriteStartElement("protection");
        if (hidden) w.WriteRawAttribute("hidden", "1");
        if (!locked) w.WriteRawAttribute("locked", "0");
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

// A record with every id 0, used so that a list with no model XFs of its kind still holds one
// record to match its count of 1.
void WriteDefaultXF(TXMLWriter& w) {
    w.WriteStartElement("xf");
    w.WriteRawAttribute("numFmtId", "0");
    w.WriteRawAttribute("fontId", "0");
    w.WriteRawAttribute("fillId", "0");
    w.WriteRawAttribute("borderId", "0");
    w.WriteEndElement();
}

// The style records, then the cell records; the style map gives each model XF its number among
// its kind.
void WriteXfs(WriteContext& c, TXMLWriter& w) {
    TXLSStyleXFs& xfs = c.Book.XFs();
    // The style map: a style XF gets the next style-record number, a cell XF the next cell one.
    const int xfCount = xfs.ReferredCount();
    // The map covers every referred XF. Entry k is its position among its own kind; for example,
    // kinds style, cell, style, cell give 0, 0, 1, 1.
    c.StyleMap.assign(static_cast<size_t>(xfCount), 0);
    int styles = 0, cells = 0;
    for (int k = 0; k < xfCount; ++k)
        c.StyleMap[static_cast<size_t>(k)] = xfs.GetReferredItem(k).IsStyle() ? styles++ : cells++;

    w.WriteStartElement("cellStyleXfs");
    // With no style XFs the count is 1, because WriteDefaultXF supplies that one record below.
    w.WriteAttribute("count", styles > 0 ? styles : 1);
    // Records are written in the same k order used for numbering, so each record's position equals
    // its StyleMap entry.
    for (int k = 0; k < xfCount; ++k)
        if (xfs.GetReferredItem(k).IsStyle()) WriteXF(c, w, xfs.GetReferredItem(k), false);
    if (styles == 0) WriteDefaultXF(w);
    w.WriteEndElement();
    w.WriteStartElement("cellXfs");
    w.WriteAttribute("count", cells > 0 ? cells : 1);
    for (int k = 0; k < xfCount; ++k)
        if (!xfs.GetReferredItem(k).IsStyle()) WriteXF(c, w, xfs.GetReferredItem(k), true);
    if (cells == 0) WriteDefaultXF(w);
    w.WriteEndElement();
}

// Writes the named cell styles. With none in the model, a single General entry pointing at style
// record 0 is written instead.
void WriteCellStyles(WriteContext& c, TXMLWriter& w) {
    TXLSStyleXFs& xfs = c.Book.XFs();
    const int xfCount = xfs.ReferredCount();
    const TXLSStyles& named = xfs.Styles();
    w.WriteStartElement("cellStyles");
    if (named.Count() == 0) {
        w.WriteRawAttribute("count", "1");
        w.WriteStartElement("cellStyle");
        w.WriteRawAttribute("name", "General");
        w.WriteRawAttribute("xfId", "0");
        w.WriteRawAttribute("builtinId", "0");
        w.WriteEndElement();
    } else {
        w.WriteAttribute("count", named.Count());
        for (int i = 0; i < named.Count(); ++i) {
            const TXLSStyleEntry& s = named.GetItem(i);
            w.WriteStartElement("cellStyle");
            // Readers require a name: a built-in style stored without one gets its standard name.
            std::string name = s.Name;
            if (name.empty() && s.BuiltInId >= 0 && BuiltInStyleName(s.BuiltInId)) name = BuiltInStyleName(s.BuiltInId);
            // Names are numbered from 1 by position; for example, the third entry with neither a
            // name nor a known built-in name becomes "Style 3".
            if (name.empty()) name = "Style " + std::to_string(i + 1);
            w.WriteAttributeString("name", name);
            // The style's XF is found by referred index minus one and mapped through StyleMap. A
            // position outside the map gives xfId 0.
            const int pos = xfs.GetReferredIndex(s.XFIndex) - 1;
            w.WriteAttribute("xfId", pos >= 0 && pos < xfCount ? c.StyleMap[static_cast<size_t>(pos)] : 0);
            if (s.OutlineLevel >= 0) w.WriteAttribute("iLevel", s.OutlineLevel);
            // customBuiltin is written only for a user-defined style that also carries a built-in
            // id.
            if (s.UserDefined && s.BuiltInId >= 0) w.WriteRawAttribute("customBuiltin", "1");
            if (s.Hidden) w.WriteRawAttribute("hidden", "1");
            if (s.BuiltInId >= 0) w.WriteAttribute("builtinId", s.BuiltInId);
            w.WriteEndElement();
        }
    }
    w.WriteEndElement();
}

// Writes the palette only when the model's colours were modified. All 64 entries are written in
// order, with the low byte as red and 00 as the alpha prefix.
void WriteColors(WriteContext& c, TXMLWriter& w) {
    if (!c.Book.Colors().Modified()) return;
    w.WriteStartElement("colors");
    w.WriteStartElement("indexedColors");
    for (int i = 0; i < 64; ++i) {
        const uint32_t rgb = c.Book.Colors().GetPaletteEntry(i);
        char b[16];
        std::snprintf(b, sizeof b, "00%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
        w.WriteStartElement("rgbColor");
        w.WriteRawAttribute("rgb", b);
        w.WriteEndElement();
    }
    w.WriteEndElement();
    w.WriteEndElement();
}

} // namespace

void WriteStylesPart(WriteContext& c) {
    TXLSStyleXFs& xfs = c.Book.XFs();
    // Must come first, since every list and referred index read below depends on the lists it
    // prepares.
    xfs.PrepareReferredLists(0);
    c.BookRels.AddOrGet(RelType("styles"), "styles.xml");
    c.Package.AddOverride("/xl/styles.xml", kCtStyles);
    auto part = c.OpenPart("/xl/styles.xml");
    TXMLWriter& w = part->Writer();
    w.WriteStartDocument();
    // The children below are written in one fixed order: number formats, fonts, fills, borders, XF
    // records, cell styles, differential formats, table styles and palette.
    w.WriteStartElement({}, "styleSheet", kNsMain);
    WriteNumFmts(w, xfs);
    WriteFonts(w, xfs);
    WriteFills(w, xfs);
    WriteBorders(w, xfs);
    WriteXfs(c, w);
    WriteCellStyles(c, w);
    WriteDxfs(c, w);
    // No table styles of its own are written; only the default table and pivot style names are
    // given.
    w.WriteStartElement("tableStyles");
    w.WriteRawAttribute("count", "0");
    w.WriteRawAttribute("defaultTableStyle", "TableStyleMedium9");
    w.WriteRawAttribute("defaultPivotStyle", "PivotStyleLight16");
    w.WriteEndElement();
    WriteColors(c, w);
    w.WriteEndDocument();
    part->Close();
}

} // namespace qm::xls::xlsxout
