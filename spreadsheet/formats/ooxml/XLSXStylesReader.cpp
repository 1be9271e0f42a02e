/*
 * Reads the workbook's styles part into the model: number formats, fonts, fills, borders, cell and
 * style format records, named styles, the indexed palette and differential formats. Read hands
 * each child of the root to ReadTopChild, which fills the reader's lists in file order so that
 * file indices still find their entries; PlaceNamedStyles then sizes the maps from file records to
 * model XFs and places the named styles. CellXF and StyleXF build model XFs on first request
 * through FullState and remember them, so they need Read to have run first. Elements and
 * attributes passed over are collected and written to the book's load losses, except those a table
 * marks as saying nothing.
 */
#include "spreadsheet/formats/ooxml/XLSXReadParts.h"
#include "spreadsheet/formats/ooxml/XMLReader.h"

#include "spreadsheet/formats/ooxml/XLSXUnderline.h"

#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>
#include <cmath>

namespace qm::xls::xlsxin {

namespace {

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

// Unlike the sparkline IndexOf, an unknown name gives the caller's default rather than 0, so a
// vertical alignment can default to 2.
template <size_t N>
int StylesReaderIndexOfName(const char* const (&names)[N], std::string_view v, int def) {
    for (size_t i = 0; i < N; ++i)
        if (v == names[i]) return static_cast<int>(i);
    return def;
}

// The text of a built-in number format a file names only by its id: the model's own list (the
// dates and times of ids 14 and 22 follow the system), then the East Asian date and time ids a
// Chinese system gives, then "General".
std::string BuiltInFormat(const TXLSNumFormatList& list, int id) {
    // Ids 1 to 49 take the model's text when it has one. Only an id the model gives no text for
    // reaches the switch, so 31 falls to its own East Asian text only when the list is empty
    // there, while 50 to 58 always use the switch.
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
    // Id 0, negative ids and any id listed nowhere end here, on the model's built-in text for 0,
    // or on "General" when the model has none.
    const char* general = TXLSNumFormatList::BuiltInText(0);
    return general ? general : "General";
}

// Cap on entries in the named style, fill, border and differential format lists; entries beyond
// 65536 are dropped without a report.
constexpr size_t kMaxList = 1 << 16;

} // namespace

// The checks run in order: auto, then indexed, rgb and theme. An indexed or theme value that is
// not an integer or is out of range is ignored and the next kind is tried, and with none of them
// the colour stays at the indexed default.
TXLSStyleColor ReadColor(const TXMLReader& r, uint32_t defaultIndex) {
    TXLSStyleColor c{TXLSStyleColor::ctIndexed, defaultIndex};
    long long v = 0;
    // The automatic colour is the default index the caller gives.
    if (Bool(r, "auto", false)) return c;
    // For example indexed="70000" fails the range test, so a rgb beside it is used instead.
    if (const int i = r.IndexOfAttribute("indexed"); i >= 0 && r.Attribute(i).AsInteger(v) && v >= 0 && v < 65536) {
        c.Value = static_cast<uint32_t>(v);
    } else if (const std::string* rgb = AttrOf(r, "rgb")) {
        const uint32_t argb = Hex(*rgb, 0);
        c.ColorType = TXLSStyleColor::ctRGB;
        // The hex is read as ARGB and stored with red in the low byte and alpha dropped:
        // "FF112233" gives 0x332211.
        c.Value = ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
    } else if (const int t = r.IndexOfAttribute("theme"); t >= 0 && r.Attribute(t).AsInteger(v) && v >= 0 && v < 64) {
        c.ColorType = TXLSStyleColor::ctTheme;
        c.Value = static_cast<uint32_t>(v);
    }
    // The tint is read for every kind of colour except the automatic one; a tint outside -1 to 1
    // is ignored, leaving the colour's default.
    const double tint = Float(r, "tint", 0);
    if (tint >= -1 && tint <= 1) c.TintAndShade = tint;
    return c;
}

namespace {

// Attributes that hold nothing a save could lose: counts made again from what is written, the
// styles new tables and pivot tables start with (no table of the file names them), and values
// that say what is so anyway.
constexpr SaysNothingRow kStylesReaderSaysNothing[] = {
    {nullptr, "count", nullptr},
    {"tableStyles", "defaultTableStyle", nullptr},
    {"tableStyles", "defaultPivotStyle", nullptr},
    {"border", "outline", "1"},
    {"xf", "quotePrefix", "0"},
    {"xf", "pivotButton", "0"},
    {"color", "auto", "0"},
};

// Elements named as the user knows them; the others by their tag.
struct Known {
    const char* Element;
    const char* What;
};
constexpr Known kKnown[] = {
    {"gradientFill", "渐变填充"},     {"tableStyle", "自定义表格样式"}, {"mruColors", "最近使用的颜色"},
    {"condense", "字体的压缩"},       {"extend", "字体的扩展"},         {"vertical", "区域内部的竖线"},
    {"horizontal", "区域内部的横线"},
};

void NameOnce(XLSPassedOverList& dropped, std::string what) { dropped.Add(std::move(what)); }

// What the dispatchers pass over, named among dropped unless it says nothing.
void StylesReaderPassedOver(const TXMLReader& r, XLSPassedOverList& dropped, std::string_view element,
                            std::string_view attribute) {
    // An empty attribute means the whole element was passed over: it is named by its label from
    // kKnown, or by the generic label, and always with its tag.
    const std::string_view e = LocalPart(element);
    if (attribute.empty()) {
        const auto* k =
            std::find_if(std::begin(kKnown), std::end(kKnown), [&](const Known& x) { return e == x.Element; });
        return NameOnce(dropped, std::string(k != std::end(kKnown) ? k->What : "内容") + " <" + std::string(e) + ">");
    }
    const std::string_view a = LocalPart(attribute);
    const std::string_view value = PassedOverValue(r, attribute);
    // For example quotePrefix="0" on an xf is not reported, but quotePrefix="1" is named as a lost
    // attribute of xf.
    const bool nothing = SaysNothing(kStylesReaderSaysNothing, e, a, value);
    if (!nothing) NameOnce(dropped, "<" + std::string(e) + "> 的属性 " + std::string(a));
}

// An extension list that holds only the default slicer and timeline styles (every file of the
// office suite has them) says nothing; anything else in it is named whole.
void ReadStylesExtensions(TXMLReader& r, XLSPassedOverList& dropped) {
    // The list is taken whole, and its contents are judged here: at the second level, inside each
    // ext, anything other than an empty slicerStyles or timelineStyles makes the list count as
    // content.
    r.TakeWhole();
    bool any = false;
    Children(r, [&] {
        Children(r, [&] {
            const std::string_view inner = r.LocalName();
            // A slicerStyles or timelineStyles with children also counts, since only the empty
            // form is the default.
            if ((inner != "slicerStyles" && inner != "timelineStyles") || !r.IsEmptyElement()) any = true;
            SkipToEnd(r);
        });
    });
    if (any) NameOnce(dropped, "扩展内容");
}

} // namespace

// A missing part returns at once. The root is taken, and every other element reached is handed to
// ReadTopChild, which leaves the reader on that child's end, so the next Read finds its sibling.
void StylesReader::Read(PackageIn& package, const std::string& part) {
    std::string data;
    if (!package.ReadPart(part, data)) return; // optional: everything keeps the default format
    TXMLReader r(data);
    XLSPassedOverList dropped;
    // The callback holds r and dropped by reference, and both live until Read returns.
    r.SetPassedOver([&r, &dropped](std::string_view element, std::string_view attribute) {
        StylesReaderPassedOver(r, dropped, element, attribute);
    });
    std::vector<FileStyle> fileStyles;
    while (r.Read()) {
        if (r.NodeType() != ntElement) continue;
        if (r.Depth() == 0) {
            r.Take();
            continue;
        }
        ReadTopChild(r, fileStyles, dropped);
    }
    // Runs only after every list is read, since it sizes FXfMap and FStyleXfMap from the finished
    // format lists and builds styles from the fonts, fills and borders.
    PlaceNamedStyles(fileStyles);
    for (const std::string& what : dropped) FBook.LoadLosses().push_back("样式中的" + what + "未读入");
    // When the list counted more than it holds, one summary line stands for the rest.
    if (dropped.More() > 0) FBook.LoadLosses().push_back(dropped.MoreLine("样式中"));
}

// One child of the style sheet; the reader ends on its end.
void StylesReader::ReadTopChild(TXMLReader& r, std::vector<FileStyle>& fileStyles, XLSPassedOverList& dropped) {
    if (Is(r, "numFmts")) {
        Children(r, [&] {
            if (Is(r, "numFmt")) {
                // Ids outside 0 to 65535 are ignored. A repeated id replaces the earlier code, and
                // the budget is checked against the map's size, so a repeat does not grow the
                // count.
                const long long id = Int(r, "numFmtId", -1);
                if (id >= 0 && id < 0x10000) {
                    FNumFmts[static_cast<int>(id)] = Str(r, "formatCode");
                    XLSReadBudget::NumberFormats(FNumFmts.size());
                }
            }
            SkipToEnd(r);
        });
    } else if (Is(r, "fonts")) {
        ReadFonts(r);
        // The file's first font is the workbook's normal font.
        if (!FFonts.empty()) FBook.XFs().Fonts().SetDefaultFont(FFonts.front());
    } else if (Is(r, "fills")) {
        ReadFills(r);
    } else if (Is(r, "borders")) {
        ReadBorders(r);
    } else if (Is(r, "cellXfs")) {
        // Only cell records read xfId as their parent style; style records keep their default
        // parent.
        ReadXfList(r, FCellXfs, true);
    } else if (Is(r, "cellStyleXfs")) {
        ReadXfList(r, FStyleXfs, false);
    } else if (Is(r, "cellStyles")) {
        Children(r, [&] {
            if (Is(r, "cellStyle")) {
                FileStyle st;
                st.Name = Str(r, "name");
                // -1 means no built-in id. Values are held in range, so builtinId="300" gives 255
                // and iLevel="9" gives 7.
                st.BuiltInId = static_cast<int>(std::clamp<long long>(Int(r, "builtinId", -1), -1, 255));
                st.Level = static_cast<int>(std::clamp<long long>(Int(r, "iLevel", -1), -1, 7));
                st.XfId = static_cast<int>(std::clamp<long long>(Int(r, "xfId", 0), 0, 1 << 20));
                st.Custom = Bool(r, "customBuiltin", false);
                st.Hidden = Bool(r, "hidden", false);
                // Styles past kMaxList are dropped without a report.
                if (fileStyles.size() < kMaxList) fileStyles.push_back(std::move(st));
            }
            SkipToEnd(r);
        });
    } else if (Is(r, "colors")) {
        Children(r, [&] {
            if (Is(r, "indexedColors")) ReadIndexedColors(r);
            else SkipToEnd(r);
        });
    } else if (Is(r, "dxfs")) {
        ReadDxfs(r);
    } else if (Is(r, "tableStyles")) {
        // The defaults it names are for new tables; a style of the file's own is named.
        Children(r, [&] { SkipToEnd(r); });
    } else if (Is(r, "extLst")) {
        ReadStylesExtensions(r, dropped);
    } else {
        SkipToEnd(r);
    }
}

// One child of a font or of a run's properties into f; false (nothing taken) for one the font
// holds no value for. The reader stays on the child.
bool ReadFontChild(TXMLReader& r, TXLSStyleFont& f) {
    // Shared by fonts and by a run's properties. Flags such as b default to true when val is
    // absent, so <b/> sets bold. A name without val keeps the name already set, and an unknown
    // underline name falls to single. Only a recognised child is taken.
    const std::string_view n = r.LocalName();
    if (n == "name" || n == "rFont") {
        f.Name = Str(r, "val", f.Name);
    } else if (n == "sz") {
        const double sz = Float(r, "val", 11);
        // Sizes are held in twentieths of a point: 10.5 gives 210. A size of 0 or of 410 and above
        // leaves the height as it was.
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
        // An absent val means "single", and a name UnderlineNamed does not know also gives single.
        f.Underline = xlsx::UnderlineNamed(Str(r, "val", "single")).value_or(XLSUnderline::Single);
    } else {
        return false;
    }
    r.Take();
    return true;
}

// Each font starts as Calibri at height 220 (11 points) before its children. The budget is checked
// against the count the list will have, before the font is added.
void StylesReader::ReadFonts(TXMLReader& r) {
    Children(r, [&] {
        if (!Is(r, "font")) return SkipToEnd(r);
        TXLSStyleFont f;
        f.Name = "Calibri";
        f.Height = 220;
        Children(r, [&] {
            // A theme font: the name beside it is the theme's at the time of writing.
            if (!ReadFontChild(r, f) && Is(r, "scheme")) r.Use(r.IndexOfAttribute("val"));
            SkipToEnd(r);
        });
        XLSReadBudget::Fonts(FFonts.size() + 1);
        FFonts.push_back(std::move(f));
    });
}

// Each fill element is added even when nothing in it was read, so a fillId still finds the entry
// at its file position until kMaxList. Only a patternFill that is the first child is read; after a
// gradientFill or any other first child, a later patternFill is skipped.
void StylesReader::ReadFills(TXMLReader& r) {
    Children(r, [&] {
        if (!Is(r, "fill")) return SkipToEnd(r);
        TXLSStyleFill fill;
        bool first = true;
        Children(r, [&] {
            if (first && Is(r, "patternFill")) {
                fill.Pattern =
                    static_cast<uint8_t>(StylesReaderIndexOfName(kPatternNames, Str(r, "patternType", "none"), 0));
                Children(r, [&] {
                    // An automatic foreground gives index 64 and an automatic background gives 65.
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
}

// Each border element is added even when empty, keeping borderId positions. The start and end
// edges are read as left and right. A vertical or horizontal line is not stored, since the border
// has no slot for it.
void StylesReader::ReadBorders(TXMLReader& r) {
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
                r.Take();
                line->Code = static_cast<uint8_t>(StylesReaderIndexOfName(kLineNames, Str(r, "style", "none"), 0));
                // A line without a colour of its own is drawn in the automatic one.
                line->Color = TXLSStyleColor{TXLSStyleColor::ctIndexed, 64};
                Children(r, [&] {
                    if (Is(r, "color")) line->Color = ReadColor(r, 64);
                    SkipToEnd(r);
                });
            } else {
                // An inner line without a style draws nothing (some writers give both, empty).
                if ((n == "vertical" || n == "horizontal") && Str(r, "style", "none") == "none") r.TakeWhole();
                SkipToEnd(r);
            }
        });
        if (FBorders.size() < kMaxList) FBorders.push_back(b);
    });
}

// The rgbColor entries fill palette entries 0 to 63 in order, and any after the 64th are skipped.
// Each hex value is byte-swapped as in ReadColor.
void StylesReader::ReadIndexedColors(TXMLReader& r) {
    int entry = 0;
    Children(r, [&] {
        if (Is(r, "rgbColor") && entry < 64) {
            const uint32_t argb = Hex(Str(r, "rgb"), 0);
            FBook.Colors().SetPaletteEntry(entry++, ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF));
        }
        SkipToEnd(r);
    });
}

// Both maps start at -1, meaning not yet built. The first pass puts the non-custom built-ins 3 to
// 7 at fixed model positions and records those positions in FStyleXfMap, so StyleXF returns them
// later. The second pass adds a style entry for custom styles, for built-ins 1 and 2, for ids
// outside 0 to 7 and for -1.
void StylesReader::PlaceNamedStyles(const std::vector<FileStyle>& fileStyles) {
    FXfMap.assign(FCellXfs.size(), -1);
    FStyleXfMap.assign(FStyleXfs.size(), -1);
    // Named styles: the normal style (built-in 0) is the model's own; the comma, currency and
    // percent styles (built-in 3..7) take the model's fixed records; the others are added.
    TXLSStyleXFs& xfs = FBook.XFs();
    for (const FileStyle& st : fileStyles) {
        if (st.Custom || st.BuiltInId < 3 || st.BuiltInId > 7) continue;
        // The record 0 and out-of-range records are skipped, leaving the fixed record as the model
        // has it.
        if (st.XfId <= 0 || st.XfId >= static_cast<int>(FStyleXfs.size())) continue;
        // Built-in 3 goes to position 19, 4 to 16, 5 to 18, 6 to 20 and 7 to 17.
        static const int kFixed[] = {19, 16, 18, 20, 17};
        const int pos = kFixed[st.BuiltInId - 3];
        // AddFullState finds or adds the XF; a copy of it, marked as a style, is then written over
        // the fixed position.
        TXLSStyleXF x = xfs.GetXF(xfs.AddFullState(FullState(FStyleXfs[static_cast<size_t>(st.XfId)])));
        x.SetIsStyle(true);
        xfs.PutXF(pos, x);
        FStyleXfMap[static_cast<size_t>(st.XfId)] = pos;
    }
    for (const FileStyle& st : fileStyles) {
        if (!st.Custom && st.BuiltInId >= 0 && st.BuiltInId <= 7 && st.BuiltInId != 1 && st.BuiltInId != 2) continue;
        const int xf = StyleXF(st.XfId);
        // A style whose record is 0 or out of range has no XF of its own and is not added.
        if (xf <= 0) continue;
        TXLSStyleEntry e;
        e.XFIndex = xf;
        e.Name = st.Name;
        e.BuiltInId = st.BuiltInId;
        e.OutlineLevel = st.Level;
        // A style without a built-in id counts as user-defined even without customBuiltin.
        e.UserDefined = st.Custom || st.BuiltInId < 0;
        e.Hidden = st.Hidden;
        xfs.Styles().Add(e);
    }
}

// Each xf becomes one FileXF whose position is its index in the file. Ids are held to their
// ranges, and each apply flag sets its bit only when true. Protection starts as locked, so a
// record without a protection child stays locked.
void StylesReader::ReadXfList(TXMLReader& r, std::vector<FileXF>& list, bool cells) {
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
        // A style record has no style of its own to name.
        if (cells) x.ParentId = static_cast<int>(std::clamp<long long>(Int(r, "xfId", 0), 0, 1 << 20));
        x.XF.Protection = TXLSStyleXF::prLocked;
        Children(r, [&] {
            if (Is(r, "alignment")) {
                // An absent or unknown horizontal gives general (0); an unknown vertical gives 2,
                // which is bottom in kVAlignNames.
                x.XF.HorizontalAlignment =
                    static_cast<uint8_t>(StylesReaderIndexOfName(kHAlignNames, Str(r, "horizontal"), 0));
                x.XF.VerticalAlignment =
                    static_cast<uint8_t>(StylesReaderIndexOfName(kVAlignNames, Str(r, "vertical"), 2));
                x.XF.Indent = static_cast<uint8_t>(std::clamp<long long>(Int(r, "indent", 0), 0, 15));
                x.XF.ReadingOrder = static_cast<uint8_t>(std::clamp<long long>(Int(r, "readingOrder", 0), 0, 2));
                x.XF.RelativeIndent = static_cast<int32_t>(std::clamp<long long>(Int(r, "relativeIndent", 0), -15, 15));
                x.XF.Rotation = static_cast<uint8_t>(std::clamp<long long>(Int(r, "textRotation", 0), 0, 255));
                x.XF.JustifyLastLine = Bool(r, "justifyLastLine", false);
                x.XF.ShrinkToFit = Bool(r, "shrinkToFit", false);
                x.XF.WrapText = Bool(r, "wrapText", false);
            } else if (Is(r, "protection")) {
                // Within protection, locked defaults to true and hidden to false, so <protection
                // hidden="1"/> gives both bits.
                x.XF.Protection = static_cast<uint8_t>((Bool(r, "locked", true) ? TXLSStyleXF::prLocked : 0) |
                                                       (Bool(r, "hidden", false) ? TXLSStyleXF::prHidden : 0));
            }
            SkipToEnd(r);
        });
        // The budget is checked against the count the list will have, before the record is added.
        XLSReadBudget::CellFormats(list.size() + 1);
        list.push_back(x);
    });
}

// The model's XF of a file cell format (0 for the default or an index the file does not have).
TXLSStyleXFFullState StylesReader::FullState(const FileXF& f) {
    // Starts from the model's XF 15 and takes the file's flags. Font, fill and border replace XF
    // 15's only when their index is within the lists read, so an out-of-range fontId keeps XF 15's
    // font.
    TXLSStyleXFs& xfs = FBook.XFs();
    TXLSStyleXFFullState st = xfs.GetFullState(15);
    st.XF = f.XF;
    if (f.FontId < static_cast<int>(FFonts.size())) st.Font = FFonts[static_cast<size_t>(f.FontId)];
    if (f.FillId < static_cast<int>(FFills.size())) st.Fill = FFills[static_cast<size_t>(f.FillId)];
    if (f.BorderId < static_cast<int>(FBorders.size())) st.Border = FBorders[static_cast<size_t>(f.BorderId)];
    // A code the file defines wins over the built-in text for the same id.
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
int StylesReader::StyleXF(int i) {
    // Returns 0 for record 0 or an index outside the list. Otherwise the result is built once and
    // remembered in FStyleXfMap, so PlaceNamedStyles must have sized that map before this is
    // called.
    if (i <= 0 || i >= static_cast<int>(FStyleXfs.size())) return 0;
    int& m = FStyleXfMap[static_cast<size_t>(i)];
    if (m >= 0) return m;
    TXLSStyleXFs& xfs = FBook.XFs();
    TXLSStyleXF x = xfs.GetXF(xfs.AddFullState(FullState(FStyleXfs[static_cast<size_t>(i)])));
    x.SetIsStyle(true);
    // The index ReplaceXF returns is kept in the map, so later calls for the same record return it
    // without adding again.
    m = xfs.ReplaceXF(-1, x);
    return m;
}

// The model's XF of a file cell format (0 for the default or an index the file does not have).
int StylesReader::CellXF(long long s) {
    // Format 0 and out-of-range indices map to model XF 0. A record with a parent style is added
    // once without it and then once more with ParentIndex set, and only the second index is
    // remembered.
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

namespace {

// Only the children present set their fields, so anything left unset keeps the cell's own value. A
// b or i with no val turns the style on.
void ReadDxfFont(TXMLReader& r, TCondFont& f) {
    Children(r, [&] {
        if (Is(r, "b") || Is(r, "i")) {
            (Is(r, "b") ? f.Bold : f.Italic) = Bool(r, "val", true);
        } else if (Is(r, "strike")) {
            f.Strike = Bool(r, "val", true);
        } else if (Is(r, "u")) {
            f.Underline = xlsx::UnderlineNamed(Str(r, "val", "single")).value_or(XLSUnderline::Single);
        } else if (Is(r, "vertAlign")) {
            const std::string v = Str(r, "val", "baseline");
            f.Escapement = static_cast<uint8_t>(v == "superscript" ? 1 : v == "subscript" ? 2 : 0);
        } else if (Is(r, "sz")) {
            const double points = Float(r, "val", 0);
            // Points from 1 to 409 become twentieths, rounded: 10.53 gives 211. Sizes outside that
            // range leave the height unset.
            if (points >= 1 && points <= 409) f.Height = static_cast<uint32_t>(points * 20 + 0.5);
        } else if (Is(r, "color")) {
            // The automatic colour leaves the cell's own.
            const TXLSStyleColor c = ReadColor(r, 0x7FFF);
            // An indexed colour of 0x7F or above, such as the automatic 0x7FFF, clears the colour;
            // indexed 10 or any rgb or theme colour is kept.
            if (c.ColorType != TXLSStyleColor::ctIndexed || c.Value < 0x7F) f.Color = c;
            else f.Color.reset();
        }
        SkipToEnd(r);
    });
}

void ReadDxfAlignment(TXMLReader& r, TCondAlignment& a) {
    // Only attributes that are present set their optional fields, held to their ranges:
    // indent="20" gives 15, and an absent indent stays unset.
    const auto num = [&](std::string_view name, std::optional<uint8_t>& out, long long lo, long long hi) {
        if (AttrOf(r, name)) out = static_cast<uint8_t>(std::clamp<long long>(Int(r, name, 0), lo, hi));
    };
    const auto flag = [&](std::string_view name, std::optional<bool>& out) {
        if (AttrOf(r, name)) out = Bool(r, name, false);
    };
    if (const std::string* h = AttrOf(r, "horizontal"))
        a.Horizontal = static_cast<uint8_t>(StylesReaderIndexOfName(kHAlignNames, *h, 0));
    if (const std::string* v = AttrOf(r, "vertical"))
        a.Vertical = static_cast<uint8_t>(StylesReaderIndexOfName(kVAlignNames, *v, 2));
    num("textRotation", a.Rotation, 0, 255);
    num("indent", a.Indent, 0, 15);
    num("readingOrder", a.ReadingOrder, 0, 2);
    flag("wrapText", a.Wrap);
    flag("shrinkToFit", a.Shrink);
    SkipToEnd(r);
}

void ReadDxfBorder(TXMLReader& r, TCondBorder& b) {
    // Edges are indexed left 0, right 1, top 2, bottom 3 and diagonal 4, with start and end read
    // as left and right.
    const bool up = Bool(r, "diagonalUp", false), down = Bool(r, "diagonalDown", false);
    Children(r, [&] {
        static const char* const kEdges[] = {"left", "right", "top", "bottom", "diagonal"};
        int edge = StylesReaderIndexOfName(kEdges, r.LocalName(), -1);
        if (edge < 0) edge = r.LocalName() == "start" ? 0 : r.LocalName() == "end" ? 1 : -1;
        // An edge without a style leaves the cell's line as it is.
        if (edge < 0) return SkipToEnd(r);
        r.Take();
        // An edge element without a style attribute is taken whole and leaves that line unset.
        if (!AttrOf(r, "style")) {
            r.TakeWhole();
            return SkipToEnd(r);
        }
        TCondBorderLine& line = b.Lines[edge];
        line.Style = static_cast<uint8_t>(StylesReaderIndexOfName(kLineNames, Str(r, "style"), 0));
        Children(r, [&] {
            if (Is(r, "color")) line.Color = ReadColor(r, 64);
            SkipToEnd(r);
        });
    });
    // The diagonal line is drawn only in a direction the border names.
    TCondBorderLine& diagonal = b.Lines[TCondBorder::Diagonal];
    // A diagonal styled none (code 0) or without diagonalUp or diagonalDown is cleared whole,
    // colour included, and the direction flags stay unset.
    if (!diagonal.Style || !(up || down)) {
        diagonal = TCondBorderLine{};
        return;
    }
    if (up) b.DiagonalUp = true;
    if (down) b.DiagonalDown = true;
}

// Unlike ReadFills, every patternFill child is read, and a later one overrides an earlier one. The
// pattern is set only when patternType is present, so a fill giving only colours leaves the cell's
// pattern.
void ReadDxfFill(TXMLReader& r, TCondFill& f) {
    Children(r, [&] {
        if (!Is(r, "patternFill")) return SkipToEnd(r);
        if (const std::string* t = AttrOf(r, "patternType"))
            f.Pattern = static_cast<uint8_t>(StylesReaderIndexOfName(kPatternNames, *t, 0));
        Children(r, [&] {
            if (Is(r, "fgColor")) f.Foreground = ReadColor(r, 64);
            if (Is(r, "bgColor")) f.Background = ReadColor(r, 65);
            SkipToEnd(r);
        });
    });
}

} // namespace

// Reads one dxf's children into a TCondDxf and leaves each absent part at its default. A numFmt
// with an id from 0 to 49 keeps only the id; a higher id keeps its formatCode text instead, so id
// 164 with "0.0%" keeps "0.0%", and a higher id with an empty code keeps nothing.
TCondDxf ReadDxf(TXMLReader& r) {
    TCondDxf d;
    Children(r, [&] {
        if (Is(r, "font")) {
            ReadDxfFont(r, d.Font);
        } else if (Is(r, "numFmt")) {
            const long long id = Int(r, "numFmtId", -1);
            std::string code = Str(r, "formatCode");
            if (id >= 0 && id < 50) d.NumFormatId = static_cast<uint16_t>(id);
            else if (!code.empty()) d.NumFormatText = std::move(code);
            SkipToEnd(r);
        } else if (Is(r, "alignment")) {
            ReadDxfAlignment(r, d.Alignment);
        } else if (Is(r, "border")) {
            ReadDxfBorder(r, d.Border);
        } else if (Is(r, "protection")) {
            // Each flag is set only when its attribute is present, so an absent flag leaves the
            // cell's own.
            if (AttrOf(r, "locked")) d.Protection.Locked = Bool(r, "locked", true);
            if (AttrOf(r, "hidden")) d.Protection.Hidden = Bool(r, "hidden", false);
            SkipToEnd(r);
        } else if (Is(r, "fill")) {
            ReadDxfFill(r, d.Fill);
        } else {
            SkipToEnd(r);
        }
    });
    return d;
}

// Formats are kept in file order, so a position in FDxfs is the file's dxf position, up to
// kMaxList; the rest are dropped.
void StylesReader::ReadDxfs(TXMLReader& r) {
    Children(r, [&] {
        if (!Is(r, "dxf")) return SkipToEnd(r);
        TCondDxf d = ReadDxf(r);
        if (FDxfs.size() < kMaxList) FDxfs.push_back(std::move(d));
    });
}

} // namespace qm::xls::xlsxin
