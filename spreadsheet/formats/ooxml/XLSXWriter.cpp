#include "spreadsheet/formats/ooxml/XLSXWriter.h"

#include "spreadsheet/formats/XLSAtomicSave.h"
#include "spreadsheet/formats/ooxml/XLSXPackage.h"
#include "spreadsheet/formats/text/XLSNumberText.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace qm::xls {

namespace {

constexpr const char* kNsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kNsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kCtSheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr const char* kCtBook = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr const char* kCtStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr const char* kCtStrings = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

std::string RelType(const char* tail) { return std::string(kRelTypeBase) + "/" + tail; }

std::string Hex4(uint32_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

bool NeedsPreserve(std::string_view t) {
    if (t.empty()) return false;
    const auto edge = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
    return edge(t.front()) || edge(t.back());
}

// <t> (or another text element) with xml:space="preserve" when the text starts or ends with blanks.
void WriteTextElement(TXMLWriter& w, const char* name, std::string_view text) {
    w.WriteStartElement(name);
    if (NeedsPreserve(text)) w.WriteRawAttribute("xml:space", "preserve");
    w.WriteString(text, true);
    w.WriteEndElement();
}

// "$A$1" or "$A$1:$C$9".
std::string AbsoluteArea(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
    std::string s;
    const auto cell = [&s](int32_t r, int32_t c) {
        s.append(1, '$').append(XlsxColumnName(c)).append(1, '$').append(std::to_string(r + 1));
    };
    cell(r1, c1);
    if (r1 != r2 || c1 != c2) {
        s.append(1, ':');
        cell(r2, c2);
    }
    return s;
}

// Names the page setup writes itself ("Print_Area", "_xlnm.Print_Titles", any case).
bool IsPrintName(std::string_view n) {
    std::string key(n);
    for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (key.rfind("_xlnm.", 0) == 0) key.erase(0, 6);
    return key == "print_area" || key == "print_titles";
}

void BoolAttr(TXMLWriter& w, const char* name, bool v) { w.WriteRawAttribute(name, v ? "1" : "0"); }
void FloatAttr(TXMLWriter& w, const char* name, double v) { w.WriteRawAttribute(name, NumberToText(v)); }

const char* PatternName(int code) {
    static const char* names[] = {"none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
                                  "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
                                  "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
                                  "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
    return code >= 0 && code <= 18 ? names[code] : "none";
}

const char* LineStyleName(int code) {
    static const char* names[] = {
        "none",         "thin",    "medium",        "dashed",     "dotted",           "thick",       "double", "hair",
        "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
    return code >= 0 && code <= 13 ? names[code] : "none";
}

const char* HAlignName(int code) {
    static const char* names[] = {"general", "left",    "center",           "right",
                                  "fill",    "justify", "centerContinuous", "distributed"};
    return code >= 0 && code <= 7 ? names[code] : "general";
}

const char* VAlignName(int code) {
    static const char* names[] = {"top", "center", "bottom", "justify", "distributed"};
    return code >= 0 && code <= 4 ? names[code] : "bottom";
}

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

// The colour element: nothing for the indexed default of its place.
void WriteColor(TXMLWriter& w, const char* name, const TXLSStyleColor& c, uint32_t defaultIndex) {
    if (c.ColorType == TXLSStyleColor::ctIndexed && c.Value == defaultIndex && c.TintAndShade == 0) return;
    w.WriteStartElement(name);
    switch (c.ColorType) {
    case TXLSStyleColor::ctIndexed:
        if (c.Value == defaultIndex) w.WriteRawAttribute("auto", "1");
        else w.WriteAttribute("indexed", c.Value);
        break;
    case TXLSStyleColor::ctTheme: w.WriteAttribute("theme", c.Value); break;
    default: {
        char b[16];
        std::snprintf(b, sizeof b, "FF%02X%02X%02X", c.Value & 0xFF, (c.Value >> 8) & 0xFF, (c.Value >> 16) & 0xFF);
        w.WriteRawAttribute("rgb", b);
    }
    }
    if (c.TintAndShade != 0) FloatAttr(w, "tint", c.TintAndShade);
    w.WriteEndElement();
}

std::string FirstErrorLine(const std::exception& e) { return e.what(); }

} // namespace

std::string XlsxColumnName(int column) {
    std::string s;
    int n = column + 1;
    while (n > 0) {
        const int r = (n - 1) % 26;
        s.insert(s.begin(), static_cast<char>('A' + r));
        n = (n - 1) / 26;
    }
    return s;
}

// ---- the writer --------------------------------------------------------------------------------

TXLSXWriter::TXLSXWriter(TXLSWorkbook& book, TXLSXFileWriter& package, const XlsxOptions& options)
    : FBook(book), FPackage(package), FOptions(options), FBookRels(std::make_unique<TXLSXRelations>()) {}

TXLSXWriter::~TXLSXWriter() = default;

std::unique_ptr<XmlPart> TXLSXWriter::OpenPart(const std::string& name) {
    try {
        return FPackage.NewXmlWriter(name);
    } catch (const std::exception& e) {
        throw std::runtime_error("Can't create " + name + ": " + e.what());
    }
}

int TXLSXWriter::MappedXF(int xf) const {
    const int pos = FBook.XFs().GetReferredIndex(TXLSStyleXFs::Resolve(xf)) - 1;
    if (pos < 0 || pos >= static_cast<int>(FStyleMap.size())) return 0;
    return FStyleMap[static_cast<size_t>(pos)];
}

void TXLSXWriter::Save() {
    IXLSWorkSheets& sheets = FBook.GetWorksheets();
    if (sheets.GetCount() == 0) sheets.Add();
    FFullCalcOnLoad = false;
    // Formula text in the file takes "," between arguments, whatever separators the user works
    // with; theirs come back however the save ends.
    TXLSCalculator& calc = FBook.Calculator();
    calc.UseInvariantSeparators();
    struct Restore {
        TXLSCalculator& C;
        ~Restore() { C.RestoreSeparators(); }
    } restore{calc};
    FBookRels->Clear();
    FPackage.AddDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
    FPackage.AddDefault("xml", "application/xml");
    FPackage.AddDefault("bin", "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings");
    WriteSharedStringsPart();
    WriteStylesPart();
    for (int i = 1; i <= sheets.GetCount(); ++i) WriteSheetPart(i);
    WriteWorkbookPart();
    WriteRelsPart("/xl/_rels/workbook.xml.rels", *FBookRels);
    TXLSXRelations root;
    root.AddOrGet(RelType("officeDocument"), "xl/workbook.xml");
    WriteRelsPart("/_rels/.rels", root);
}

void TXLSXWriter::WriteRelsPart(const std::string& name, const TXLSXRelations& rels) {
    auto part = OpenPart(name);
    rels.WriteTo(part->Writer());
    part->Close();
}

// ---- shared strings ----------------------------------------------------------------------------

void TXLSXWriter::WriteSharedStringsPart() {
    TXLSStringTable& st = FBook.Strings();
    st.AssignSaveIndexes();
    if (st.UniqueCount() == 0) return;
    FPackage.AddOverride("/xl/sharedStrings.xml", kCtStrings);
    FBookRels->AddOrGet(RelType("sharedStrings"), "sharedStrings.xml");
    auto part = OpenPart("/xl/sharedStrings.xml");
    TXMLWriter& w = part->Writer();
    w.WriteStartDocument();
    w.WriteStartElement({}, "sst", kNsMain);
    w.WriteAttribute("count", st.TotalRefs());
    w.WriteAttribute("uniqueCount", st.UniqueCount());
    std::string buf;
    for (int32_t id = 1; id <= st.Count(); ++id) {
        if (st.GetSaveIndex(id) < 0) continue;
        const std::string_view s = st.GetString(id);
        buf.assign(NeedsPreserve(s) ? "<si><t xml:space=\"preserve\">" : "<si><t>");
        XmlEscape(s, false, true, buf);
        buf += "</t></si>";
        w.WriteRaw(buf);
    }
    w.WriteEndDocument();
    part->Close();
}

// ---- styles ------------------------------------------------------------------------------------

void TXLSXWriter::WriteStylesPart() {
    TXLSStyleXFs& xfs = FBook.XFs();
    xfs.PrepareReferredLists(0);
    FBookRels->AddOrGet(RelType("styles"), "styles.xml");
    FPackage.AddOverride("/xl/styles.xml", kCtStyles);
    auto part = OpenPart("/xl/styles.xml");
    TXMLWriter& w = part->Writer();
    w.WriteStartDocument();
    w.WriteStartElement({}, "styleSheet", kNsMain);

    // Number formats of our own (built-in ones are known to every reader by id).
    std::vector<int> own;
    for (int id : xfs.NumFormats().OwnIds())
        if (xfs.NumFormats().IsUserDefined(id) && !xfs.NumFormats().GetItem(id).empty()) own.push_back(id);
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

    const TXLSReferredList& fonts = xfs.FontRefs();
    if (fonts.Count() > 0) {
        w.WriteStartElement("fonts");
        w.WriteAttribute("count", fonts.Count());
        for (int k = 0; k < fonts.Count(); ++k) {
            const TXLSStyleFont& f = xfs.Fonts().GetFont(fonts.IndexAt(k));
            w.WriteStartElement("font");
            w.WriteStartElement("name");
            w.WriteAttributeString("val", f.Name);
            w.WriteEndElement();
            if (f.Charset) {
                w.WriteStartElement("charset");
                w.WriteAttribute("val", f.Charset);
                w.WriteEndElement();
            }
            if (f.Family) {
                w.WriteStartElement("family");
                w.WriteAttribute("val", f.Family);
                w.WriteEndElement();
            }
            const auto flag = [&](bool on, const char* n) {
                if (!on) return;
                w.WriteStartElement(n);
                w.WriteEndElement();
            };
            flag(f.Bold, "b");
            flag(f.Italic, "i");
            flag(f.Strikethrough, "strike");
            flag(f.Outline, "outline");
            flag(f.Shadow, "shadow");
            WriteColor(w, "color", f.Color, 32767);
            w.WriteStartElement("sz");
            FloatAttr(w, "val", f.Height / 20.0);
            w.WriteEndElement();
            if (f.Underline) {
                w.WriteStartElement("u");
                if (f.Underline == 2) w.WriteRawAttribute("val", "double");
                else if (f.Underline == 0x21) w.WriteRawAttribute("val", "singleAccounting");
                else if (f.Underline == 0x22) w.WriteRawAttribute("val", "doubleAccounting");
                w.WriteEndElement();
            }
            if (f.Subscript || f.Superscript) {
                w.WriteStartElement("vertAlign");
                w.WriteRawAttribute("val", f.Subscript ? "subscript" : "superscript");
                w.WriteEndElement();
            }
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }

    const TXLSReferredList& fills = xfs.FillRefs();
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

    const TXLSReferredList& borders = xfs.BorderRefs();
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

    // The style map: a style XF gets the next style-record number, a cell XF the next cell one.
    const int xfCount = xfs.ReferredCount();
    FStyleMap.assign(static_cast<size_t>(xfCount), 0);
    int styles = 0, cells = 0;
    for (int k = 0; k < xfCount; ++k)
        FStyleMap[static_cast<size_t>(k)] = xfs.GetReferredItem(k).IsStyle() ? styles++ : cells++;

    const auto writeXF = [&](const TXLSStyleXF& x, bool cellForm) {
        w.WriteStartElement("xf");
        w.WriteAttribute("numFmtId", x.NumFormatIndex);
        w.WriteAttribute("fontId", std::max(0, fonts.GetReferredIndex(x.FontIndex) - 1));
        w.WriteAttribute("fillId", std::max(0, fills.GetReferredIndex(x.FillIndex) - 1));
        w.WriteAttribute("borderId", std::max(0, borders.GetReferredIndex(x.BorderIndex) - 1));
        if (cellForm) {
            const int parent = MappedXF(std::max(0, x.ParentIndex));
            if (parent > 0) w.WriteAttribute("xfId", parent);
        }
        if (x.Apply & TXLSStyleXF::apNumFormat) w.WriteRawAttribute("applyNumberFormat", "1");
        if (x.Apply & TXLSStyleXF::apFont) w.WriteRawAttribute("applyFont", "1");
        if (x.Apply & TXLSStyleXF::apFill) w.WriteRawAttribute("applyFill", "1");
        if (x.Apply & TXLSStyleXF::apBorder) w.WriteRawAttribute("applyBorder", "1");
        if (x.Apply & TXLSStyleXF::apAlignment) w.WriteRawAttribute("applyAlignment", "1");
        if (x.Apply & TXLSStyleXF::apProtection) w.WriteRawAttribute("applyProtection", "1");
        const bool defaultAlignment = x.VerticalAlignment == 2 && x.HorizontalAlignment == 0 && x.Indent == 0 &&
                                      !x.JustifyLastLine && x.ReadingOrder == 0 && x.RelativeIndent < 1 &&
                                      !x.ShrinkToFit && x.Rotation == 0 && !x.WrapText;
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
        const bool locked = x.Protection & TXLSStyleXF::prLocked, hidden = x.Protection & TXLSStyleXF::prHidden;
        if ((x.Apply & TXLSStyleXF::apProtection) && !(locked && !hidden)) {
            w.WriteStartElement("protection");
            if (hidden) w.WriteRawAttribute("hidden", "1");
            if (!locked) w.WriteRawAttribute("locked", "0");
            w.WriteEndElement();
        }
        w.WriteEndElement();
    };
    const auto defaultXF = [&]() {
        w.WriteStartElement("xf");
        w.WriteRawAttribute("numFmtId", "0");
        w.WriteRawAttribute("fontId", "0");
        w.WriteRawAttribute("fillId", "0");
        w.WriteRawAttribute("borderId", "0");
        w.WriteEndElement();
    };
    w.WriteStartElement("cellStyleXfs");
    w.WriteAttribute("count", styles > 0 ? styles : 1);
    for (int k = 0; k < xfCount; ++k)
        if (xfs.GetReferredItem(k).IsStyle()) writeXF(xfs.GetReferredItem(k), false);
    if (styles == 0) defaultXF();
    w.WriteEndElement();
    w.WriteStartElement("cellXfs");
    w.WriteAttribute("count", cells > 0 ? cells : 1);
    for (int k = 0; k < xfCount; ++k)
        if (!xfs.GetReferredItem(k).IsStyle()) writeXF(xfs.GetReferredItem(k), true);
    if (cells == 0) defaultXF();
    w.WriteEndElement();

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
            if (name.empty()) name = "Style " + std::to_string(i + 1);
            w.WriteAttributeString("name", name);
            const int pos = xfs.GetReferredIndex(s.XFIndex) - 1;
            w.WriteAttribute("xfId", pos >= 0 && pos < xfCount ? FStyleMap[static_cast<size_t>(pos)] : 0);
            if (s.OutlineLevel >= 0) w.WriteAttribute("iLevel", s.OutlineLevel);
            if (s.UserDefined && s.BuiltInId >= 0) w.WriteRawAttribute("customBuiltin", "1");
            if (s.Hidden) w.WriteRawAttribute("hidden", "1");
            if (s.BuiltInId >= 0) w.WriteAttribute("builtinId", s.BuiltInId);
            w.WriteEndElement();
        }
    }
    w.WriteEndElement();
    w.WriteStartElement("dxfs");
    w.WriteRawAttribute("count", "0");
    w.WriteEndElement();
    w.WriteStartElement("tableStyles");
    w.WriteRawAttribute("count", "0");
    w.WriteRawAttribute("defaultTableStyle", "TableStyleMedium9");
    w.WriteRawAttribute("defaultPivotStyle", "PivotStyleLight16");
    w.WriteEndElement();
    if (FBook.Colors().Modified()) {
        w.WriteStartElement("colors");
        w.WriteStartElement("indexedColors");
        for (int i = 0; i < 64; ++i) {
            const uint32_t c = FBook.Colors().GetPaletteEntry(i);
            char b[16];
            std::snprintf(b, sizeof b, "00%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            w.WriteStartElement("rgbColor");
            w.WriteRawAttribute("rgb", b);
            w.WriteEndElement();
        }
        w.WriteEndElement();
        w.WriteEndElement();
    }
    w.WriteEndDocument();
    part->Close();
}

// ---- worksheets --------------------------------------------------------------------------------

void TXLSXWriter::WritePanes(TXMLWriter& w, const IXLSWorksheet& sheet, std::string& activePane) {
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

void TXLSXWriter::WriteCells(TXMLWriter& w, IXLSWorksheet& sheet) {
    TXLSCellHeap& heap = sheet.Cells();
    const TXLSRowInfoList& rows = sheet.Rows();
    TXLSStyleXFs& xfs = FBook.XFs();
    TXLSStringTable& st = FBook.Strings();
    const bool date1904 = FBook.GetDate1904();
    const double defaultHeight = rows.GetDefaultHeight();
    std::vector<std::string> letters;
    std::string buf;
    buf.reserve(1 << 12);
    // Rows come from the row list (every row with cells or own settings) and from the cells.
    int r = -1;
    for (;;) {
        TXLSRowInfo* info = nullptr;
        const int nextInfo = rows.FindNextRow(r + 1, info);
        const int nextCells = heap.IsEmpty() ? -1 : heap.NextUsedRow(r + 1);
        if (nextInfo < 0 && nextCells < 0) break;
        r = nextInfo < 0 ? nextCells : nextCells < 0 ? nextInfo : std::min(nextInfo, nextCells);
        if (nextInfo != r) info = nullptr;
        const std::string rowNumber = std::to_string(r + 1);
        buf.assign("<row r=\"");
        buf += rowNumber;
        buf += '"';
        if (info) {
            if (info->HasXF) {
                buf += " customFormat=\"1\"";
                if (const int s = MappedXF(info->XF); s > 0) buf += " s=\"" + std::to_string(s) + '"';
            }
            if (info->CustomHeight) buf += " customHeight=\"1\"";
            // Heights the row shares with the sheet's default are left to the reader.
            if (info->CustomHeight || info->Hidden || RowHeightToPoints(info->Height) != defaultHeight)
                buf += " ht=\"" + NumberToText(RowHeightToPoints(info->Height)) + '"';
            if (info->Hidden) buf += " hidden=\"1\"";
            if (info->OutlineLevel > 0) buf += " outlineLevel=\"" + std::to_string(info->OutlineLevel) + '"';
        }
        TXLSCellRef* c = heap.GetFirstCellInRow(r);
        if (!c) {
            buf += " />";
            w.WriteRaw(buf);
            continue;
        }
        buf += '>';
        for (; c; c = heap.GetNextCellInRow(*c)) {
            if (static_cast<size_t>(c->Column) >= letters.size()) {
                const size_t from = letters.size();
                letters.resize(static_cast<size_t>(c->Column) + 1);
                for (size_t k = from; k < letters.size(); ++k) letters[k] = XlsxColumnName(static_cast<int>(k));
            }
            buf += "<c r=\"";
            buf += letters[static_cast<size_t>(c->Column)];
            buf += rowNumber;
            buf += '"';
            if (c->XF > 0)
                if (const int s = MappedXF(c->XF); s > 0) {
                    buf += " s=\"";
                    buf += std::to_string(s);
                    buf += '"';
                }
            const auto numberValue = [&](double v) {
                if (date1904 && xfs.IsDateTimeXF(c->XF > 0 ? c->XF : heap.GetPositionXF(c->Row, c->Column))) v -= 1462;
                return NumberToText(v);
            };
            switch (heap.IsCovered(*c) ? static_cast<uint8_t>(ckEmpty) : c->Kind) {
            case ckString: {
                const int32_t idx = st.GetSaveIndex(c->SSTIndex);
                if (idx < 0) {
                    buf += " />";
                    break;
                }
                buf += " t=\"s\"><v>";
                buf += std::to_string(idx);
                buf += "</v></c>";
                break;
            }
            case ckNumber:
            case ckDate:
                buf += "><v>";
                buf += numberValue(c->Number);
                buf += "</v></c>";
                break;
            case ckBoolean: buf += c->Number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>"; break;
            case ckError:
                buf += " t=\"e\"><v>";
                buf += ErrorLiteral(static_cast<int>(c->Number));
                buf += "</v></c>";
                break;
            case ckFormula: {
                std::string text;
                if (auto f = heap.GetFormula(*c); std::holds_alternative<std::string>(f))
                    text = std::get<std::string>(f);
                if (!text.empty() && text[0] == '=') text.erase(0, 1);
                // An array formula: its first cell carries the text over the whole area, the
                // other cells only their results.
                const TXLSArrayFormula* array = c->Formula ? c->Formula->ArrayFormula.get() : nullptr;
                if (array && text.size() >= 3 && text.compare(0, 2, "{=") == 0 && text.back() == '}')
                    text = text.substr(2, text.size() - 3);
                if (text.empty()) {
                    buf += " />";
                    break;
                }
                std::string ftext;
                if (!array) {
                    ftext = "<f>";
                } else if (array->Master) {
                    ftext =
                        "<f t=\"array\" ref=\"" + XlsxColumnName(array->FirstCol) + std::to_string(array->FirstRow + 1);
                    if (array->LastRow != array->FirstRow || array->LastCol != array->FirstCol)
                        ftext += ":" + XlsxColumnName(array->LastCol) + std::to_string(array->LastRow + 1);
                    ftext += "\">";
                }
                if (!array || array->Master) {
                    XmlEscape(text, false, false, ftext);
                    ftext += "</f>";
                }
                TXLSVariant value;
                // An error result is stored as the error; a formula computed elsewhere keeps the
                // result its file carried, one never computed gets no value; both are computed
                // again when the file is opened.
                const int ok = heap.GetFormulaResult(*c, value);
                if (ok != 1 && !std::holds_alternative<TXLSError>(value)) FFullCalcOnLoad = true;
                if (std::holds_alternative<TXLSError>(value)) {
                    buf += " t=\"e\">" + ftext + "<v>" + ErrorLiteral(std::get<TXLSError>(value).Code) + "</v></c>";
                } else if (auto d = std::get_if<double>(&value)) {
                    buf += ">" + ftext + "<v>" + numberValue(*d) + "</v></c>";
                } else if (auto t = std::get_if<TXLSDate>(&value)) {
                    buf += ">" + ftext + "<v>" + numberValue(DateToSerial(t->Value)) + "</v></c>";
                } else if (auto b = std::get_if<bool>(&value)) {
                    buf += " t=\"b\">" + ftext + "<v>" + (*b ? "1" : "0") + "</v></c>";
                } else if (auto s = std::get_if<std::string>(&value); s && !s->empty()) {
                    buf += " t=\"str\">" + ftext + "<v";
                    if (NeedsPreserve(*s)) buf += " xml:space=\"preserve\"";
                    buf += '>';
                    XmlEscape(*s, false, true, buf);
                    buf += "</v></c>";
                } else {
                    buf += ">" + ftext + "</c>";
                }
                break;
            }
            default: buf += " />";
            }
            if (buf.size() > 3000) {
                w.WriteRaw(buf);
                buf.clear();
            }
        }
        buf += "</row>";
        w.WriteRaw(buf);
    }
}

void TXLSXWriter::WriteSheetPart(int index) {
    IXLSWorksheet& sheet = *FBook.GetWorksheets().RawItem(index);
    const TXLSPageSetup& page = sheet.PageSetup();
    const std::string file = "sheet" + std::to_string(index) + ".xml";
    const std::string name = "/xl/worksheets/" + file;
    FPackage.AddOverride(name, kCtSheet);
    TXLSXRelations sheetRels;
    auto part = OpenPart(name);
    TXMLWriter& w = part->Writer();
    w.WriteStartDocument();
    w.WriteStartElement({}, "worksheet", kNsMain);
    w.WriteRawAttribute("xmlns:r", kNsRel);

    w.WriteStartElement("sheetPr");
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

    TXLSArea used;
    w.WriteStartElement("dimension");
    w.WriteRawAttribute("ref", sheet.GetUsedArea(used) ? CellAreaToRef(used.Row1, used.Column1, used.Row2, used.Column2)
                                                       : std::string("A1"));
    w.WriteEndElement();

    w.WriteStartElement("sheetViews");
    w.WriteStartElement("sheetView");
    if (sheet.GetRightToLeft()) w.WriteRawAttribute("rightToLeft", "1");
    if (!sheet.GetShowGridLines()) w.WriteRawAttribute("showGridLines", "0");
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
    const TXLSArea& sel = sheet.GetSelectionArea();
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

    w.WriteStartElement("sheetFormatPr");
    const double dw = sheet.Columns().GetDefaultWidth();
    if (dw > 0) FloatAttr(w, "defaultColWidth", (dw * 7 + 5) / 7);
    const double dh = sheet.Rows().GetDefaultHeight();
    FloatAttr(w, "defaultRowHeight", dh > 0 ? dh : 15);
    if (sheet.Columns().MaxOutlineLevel()) w.WriteAttribute("outlineLevelCol", sheet.Columns().MaxOutlineLevel());
    if (sheet.Rows().MaxOutlineLevel()) w.WriteAttribute("outlineLevelRow", sheet.Rows().MaxOutlineLevel());
    w.WriteEndElement();

    {
        const TXLSColumnInfoList& cols = sheet.Columns();
        int first = -1, last = -1;
        bool open = false;
        for (int c = 0; cols.FindNextRange(c, first, last); c = last + 1) {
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
            if (const int s = MappedXF(ci->XF); s > 0) w.WriteAttribute("style", s);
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

    w.WriteStartElement("sheetData");
    WriteCells(w, sheet);
    w.WriteEndElement();

    if (sheet.Protection().GetProtected()) {
        w.WriteStartElement("sheetProtection");
        if (const uint16_t hash = sheet.Protection().GetPasswordHash()) w.WriteRawAttribute("password", Hex4(hash));
        w.WriteRawAttribute("sheet", "1");
        w.WriteRawAttribute("objects", "1");
        w.WriteRawAttribute("scenarios", "1");
        w.WriteEndElement();
    }
    // Every area, also one whose master cell holds nothing, in master order.
    if (const std::vector<TXLSArea> merged = sheet.MergedAreas(); !merged.empty()) {
        w.WriteStartElement("mergeCells");
        w.WriteAttribute("count", static_cast<long long>(merged.size()));
        for (const TXLSArea& m : merged) {
            w.WriteStartElement("mergeCell");
            w.WriteRawAttribute("ref", CellAreaToRef(m.Row1, m.Column1, m.Row2, m.Column2));
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
    WriteSheetTail(w, sheet, sheetRels);
    w.WriteEndDocument();
    part->Close();
    if (sheetRels.Count() > 0) WriteRelsPart("/xl/worksheets/_rels/" + file + ".rels", sheetRels);
}

void TXLSXWriter::WriteSheetTail(TXMLWriter& w, IXLSWorksheet& sheet, TXLSXRelations& sheetRels) {
    if (sheet.HasFeatures() && sheet.Features().Hyperlinks().GetCount() > 0) {
        const TXLSCustomHyperlinks& links = sheet.Features().Hyperlinks();
        w.WriteStartElement("hyperlinks");
        for (int k = 1; k <= links.GetCount(); ++k) {
            const TXLSCustomHyperlink& h = *links.GetItem(k);
            const TXLSArea& a = h.Area();
            w.WriteStartElement("hyperlink");
            w.WriteRawAttribute("ref", CellAreaToRef(a.Row1, a.Column1, a.Row2, a.Column2));
            if (!h.Address.empty())
                w.WriteAttributeString("r:id", sheetRels.AddOrGet(RelType("hyperlink"), h.Address, "External"));
            if (!h.TextToDisplay.empty()) w.WriteAttributeString("display", h.TextToDisplay);
            if (!h.SubAddress.empty()) w.WriteAttributeString("location", h.SubAddress);
            if (!h.ScreenTip.empty()) w.WriteAttributeString("tooltip", h.ScreenTip);
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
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
    w.WriteStartElement("pageMargins");
    FloatAttr(w, "left", p.LeftMargin);
    FloatAttr(w, "right", p.RightMargin);
    FloatAttr(w, "top", p.TopMargin);
    FloatAttr(w, "bottom", p.BottomMargin);
    FloatAttr(w, "header", p.HeaderMargin);
    FloatAttr(w, "footer", p.FooterMargin);
    w.WriteEndElement();
    const int paper = p.GetPaperCode();
    const int scale = p.GetZoomOn() ? p.GetZoom() : 100;
    const bool fit = p.IsFitToPages();
    const bool landscape = p.GetOrientation() == xlsLandscape;
    if (scale != 100 || fit || landscape || paper > 1) {
        w.WriteStartElement("pageSetup");
        if (scale != 100) w.WriteAttribute("scale", scale);
        if (fit) {
            w.WriteAttribute("fitToHeight", p.GetFitToPagesTall());
            w.WriteAttribute("fitToWidth", p.GetFitToPagesWide());
        }
        if (landscape) w.WriteRawAttribute("orientation", "landscape");
        if (paper > 1) w.WriteAttribute("paperSize", paper);
        w.WriteEndElement();
    }
    const std::string header = p.HeaderText(), footer = p.FooterText();
    if (!header.empty() || !footer.empty()) {
        w.WriteStartElement("headerFooter");
        if (!header.empty()) WriteTextElement(w, "oddHeader", header);
        if (!footer.empty()) WriteTextElement(w, "oddFooter", footer);
        w.WriteEndElement();
    }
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

// ---- workbook ----------------------------------------------------------------------------------

void TXLSXWriter::WriteWorkbookPart() {
    IXLSWorkSheets& sheets = FBook.GetWorksheets();
    FPackage.AddOverride("/xl/workbook.xml", kCtBook);
    auto part = OpenPart("/xl/workbook.xml");
    TXMLWriter& w = part->Writer();
    w.WriteStartDocument();
    w.WriteStartElement({}, "workbook", kNsMain);
    w.WriteRawAttribute("xmlns:r", kNsRel);
    w.WriteStartElement("fileVersion");
    w.WriteRawAttribute("appName", "xl");
    w.WriteRawAttribute("lastEdited", "4");
    w.WriteRawAttribute("lowestEdited", "4");
    w.WriteRawAttribute("rupBuild", "4505");
    w.WriteEndElement();
    w.WriteStartElement("workbookPr");
    if (FBook.GetDate1904()) w.WriteRawAttribute("date1904", "1");
    w.WriteRawAttribute("defaultThemeVersion", "124226");
    w.WriteEndElement();
    if (FBook.Protection().GetProtected()) {
        w.WriteStartElement("workbookProtection");
        if (const uint16_t hash = FBook.Protection().GetPasswordHash())
            w.WriteRawAttribute("workbookPassword", Hex4(hash));
        w.WriteRawAttribute("lockStructure", "1");
        w.WriteRawAttribute("lockWindows", "1");
        w.WriteEndElement();
    }
    w.WriteStartElement("bookViews");
    w.WriteStartElement("workbookView");
    const int active = sheets.GetActiveIndex();
    if (active > 1) w.WriteAttribute("activeTab", active - 1);
    if (FBook.GetFirstVisibleTab() > 0) w.WriteAttribute("firstSheet", FBook.GetFirstVisibleTab());
    w.WriteRawAttribute("xWindow", "120");
    w.WriteRawAttribute("yWindow", "120");
    w.WriteRawAttribute("windowWidth", "17040");
    w.WriteRawAttribute("windowHeight", "10560");
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("sheets");
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        const IXLSWorksheet& s = *sheets.RawItem(i);
        w.WriteStartElement("sheet");
        w.WriteAttributeString("name", s.GetName());
        w.WriteAttribute("sheetId", s.GetId());
        if (s.GetVisible() == 1) w.WriteRawAttribute("state", "hidden");
        if (s.GetVisible() == 2) w.WriteRawAttribute("state", "veryHidden");
        w.WriteRawAttribute("r:id",
                            FBookRels->AddOrGet(RelType("worksheet"), "worksheets/sheet" + std::to_string(i) + ".xml"));
        w.WriteEndElement();
    }
    w.WriteEndElement();

    bool namesOpen = false;
    const auto name = [&](const std::string& n, int localSheet, bool hidden, std::string text) {
        if (!namesOpen) {
            w.WriteStartElement("definedNames");
            namesOpen = true;
        }
        if (!text.empty() && text[0] == '=') text.erase(0, 1);
        w.WriteStartElement("definedName");
        if (hidden) w.WriteRawAttribute("hidden", "1");
        if (localSheet > 0) w.WriteAttribute("localSheetId", localSheet - 1);
        w.WriteAttributeString("name", n);
        w.WriteString(text);
        w.WriteEndElement();
    };
    // The model's names as formula text; the print area and titles come from the page setup, so a
    // name of the same meaning is not written twice.
    struct NameText {
        std::string Name, Text;
        int LocalSheet;
        bool Hidden;
    };
    std::vector<NameText> names;
    if (!FBook.Names().Items().empty()) {
        TXLSCalculator& calc = FBook.Calculator();
        calc.UseInvariantSeparators();
        for (const TXLSCustomName& n : FBook.Names().Items()) {
            const int local = n.SheetId > 0 ? sheets.GetIndexById(n.SheetId) : 0;
            if (!n.Formula || local < 0 || IsPrintName(n.Name)) continue;
            std::string text = Utf16ToUtf8(calc.GetExpressionText(*n.Formula, 0, 0));
            if (!text.empty()) names.push_back({n.Name, std::move(text), local, n.Hidden});
        }
        calc.RestoreSeparators();
    }
    for (const NameText& n : names)
        if (n.LocalSheet <= 0) name(n.Name, 0, n.Hidden, n.Text);
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        std::string quoted = sheets.RawItem(i)->GetName();
        for (size_t p = 0; (p = quoted.find('\'', p)) != std::string::npos; p += 2) quoted.insert(p, 1, '\'');
        quoted = "'" + quoted + "'!";
        const TXLSPageSetup& p = sheets.RawItem(i)->PageSetup();
        if (p.HasPrintArea())
            name("_xlnm.Print_Area", i, false,
                 quoted + AbsoluteArea(p.AreaRow1, p.AreaColumn1, p.AreaRow2, p.AreaColumn2));
        const std::string rows = p.GetPrintTitleRows(), columns = p.GetPrintTitleColumns();
        if (!rows.empty() || !columns.empty()) {
            std::string t;
            if (!rows.empty()) t = quoted + rows;
            if (!columns.empty()) t += (t.empty() ? "" : ",") + quoted + columns;
            name("_xlnm.Print_Titles", i, false, t);
        }
        for (const NameText& n : names)
            if (n.LocalSheet == i) name(n.Name, i, n.Hidden, n.Text);
    }
    if (namesOpen) w.WriteEndElement();

    w.WriteStartElement("calcPr");
    w.WriteRawAttribute("calcId", "124519");
    if (FFullCalcOnLoad) w.WriteRawAttribute("fullCalcOnLoad", "1");
    if (!FBook.GetRefModeA1()) w.WriteRawAttribute("refMode", "R1C1");
    w.WriteEndElement();
    w.WriteEndDocument();
    part->Close();
}

// ---- entry points ------------------------------------------------------------------------------

namespace {

void Run(TXLSWorkbook& book, TXLSXFileWriter& package, const XlsxOptions& options) {
    if (options.TimeStamp) package.Zip().SetTimeStamp(options.TimeStamp);
    TXLSXWriter writer(book, package, options);
    writer.Save();
    package.Finish();
}

} // namespace

int SaveXLSXToBytes(TXLSWorkbook& book, std::string& bytes, const XlsxOptions& options, std::string* error) {
    MemorySink sink;
    try {
        TXLSXFileWriter package(options.CompressionLevel);
        package.CreateStream(sink);
        Run(book, package, options);
    } catch (const std::exception& e) {
        if (error) *error = FirstErrorLine(e);
        return xlsStreamFailed;
    }
    bytes = std::move(sink.Bytes);
    return xlsOk;
}

int SaveXLSXToStream(TXLSWorkbook& book, ISequentialStream& stream, const XlsxOptions& options, std::string* error) {
    std::string bytes;
    const int r = SaveXLSXToBytes(book, bytes, options, error);
    if (r != xlsOk) return r;
    size_t done = 0;
    while (done < bytes.size()) {
        const uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
        uint32_t written = 0;
        if (!stream.Write(bytes.data() + done, chunk, written) || written != chunk) {
            if (error) *error = "The stream refused the data";
            return xlsStreamFailed;
        }
        done += chunk;
    }
    return xlsOk;
}

int SaveXLSXToFile(TXLSWorkbook& book, const std::string& fileName, const XlsxOptions& options, std::string* error) {
    if (std::all_of(fileName.begin(), fileName.end(), [](unsigned char c) { return c <= ' '; })) return xlsNoTarget;
    try {
        TXLSXFileWriter package(options.CompressionLevel);
        package.CreateFile(fileName);
        Run(book, package, options);
    } catch (const SaveFailure& e) {
        if (error) *error = e.what();
        return xlsCannotCreate;
    } catch (const std::exception& e) {
        // The writer's own failures in English are internal: the user gets a sentence instead.
        const std::string what = e.what();
        const bool plain = std::all_of(what.begin(), what.end(), [](unsigned char c) { return c < 0x80; });
        if (error) *error = plain ? "工作簿无法写成 .xlsx 文件，没有保存：" + fileName : what;
        return xlsCannotCreate;
    }
    return xlsOk;
}

} // namespace qm::xls
