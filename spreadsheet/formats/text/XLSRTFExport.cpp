#include "spreadsheet/formats/text/XLSRTFExport.h"

#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/XLSAtomicSave.h"
#include "spreadsheet/formats/text/XLSExportCommon.h"
#include "spreadsheet/formats/text/XLSHTMLExport.h"
#include "spreadsheet/formats/text/XLSShownText.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace qm::xls {
namespace {

// These are the line style and weight values that the style table returns, which BorderText maps
// to RTF border words.
constexpr int kRTFExportLsNone = -4142, kRTFExportLsContinuous = 1, kRTFExportLsDash = -4115, kRTFExportLsDot = -4118,
              kRTFExportLsDouble = -4119, kRTFExportLsDashDot = 4, kRTFExportLsDashDotDot = 5,
              kRTFExportLsSlantDashDot = 13;
constexpr int kRTFExportWHairline = 1, kRTFExportWThin = 2, kRTFExportWMedium = -4138, kRTFExportWThick = 4;

// One character's GBK bytes; empty when GBK lacks it.
std::string GBKOf(const std::string& utf8Char) {
    std::string out;
    // A character that GBK cannot hold exactly gives an empty result, and the caller then writes
    // "?".
    return qm::Utf8ToCodePageExact(utf8Char, 936, out) ? out : std::string();
}

std::string HexBytes(const std::string& bytes) {
    std::string o;
    char b[8];
    for (unsigned char c : bytes) {
        // Each byte is written as \'hh, RTF's escape for a raw code-page byte.
        std::snprintf(b, sizeof b, "\\'%02x", c);
        o += b;
    }
    return o;
}

// \u takes a signed 16-bit number.
std::string UnicodeWord(uint32_t unit) {
    return "\\u" + std::to_string(unit > 32767 ? static_cast<long>(unit) - 65536 : static_cast<long>(unit));
}

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

struct Paper {
    int W, H;
};
bool PaperSize(int code, Paper& p) {
    // Width and height for each paper code. FitScale and the page block use them as twips, and an
    // unknown code has no entry.
    static const std::map<int, Paper> t = {
        {1, {12242, 15842}},  {2, {12242, 15842}},  {18, {12242, 15842}}, {3, {15842, 24482}},  {17, {15842, 24482}},
        {4, {24482, 15842}},  {5, {12242, 20162}},  {6, {7922, 12242}},   {7, {10802, 15122}},  {8, {16840, 23813}},
        {9, {11908, 16840}},  {10, {11908, 16840}}, {11, {8393, 11908}},  {13, {8393, 11908}},  {12, {14175, 20071}},
        {14, {12242, 18722}}, {40, {12242, 18722}}, {41, {12242, 18722}}, {15, {12191, 15593}}, {16, {14402, 20162}},
        {19, {5582, 12782}},  {20, {5942, 13682}},  {21, {6482, 14942}},  {22, {6482, 15842}},  {23, {7202, 16562}},
        {27, {6238, 12474}},  {28, {9186, 12985}},  {29, {18371, 25967}}, {30, {12985, 18371}}, {31, {6465, 9186}},
        {32, {6465, 12985}},  {33, {14175, 20015}}, {34, {9980, 14175}},  {35, {9980, 7089}},   {36, {6238, 13041}},
        {37, {5582, 10802}},  {38, {5222, 9362}},   {39, {21422, 15842}}};
    auto it = t.find(code);
    if (it == t.end()) return false;
    p = it->second;
    return true;
}

std::string Num(long long v) { return std::to_string(v); }
long long RoundLL(double v) { return static_cast<long long>(RoundEven(v)); }

void RTFExportWriteFile(const std::string& fileName, const std::string& bytes) {
    SaveBytesToFileOrThrow(fileName, bytes);
}

} // namespace

// Fonts and colours of one document; indices are 1-based positions, added on first use.
class TXLSRTFExport::Styles {
public:
    // Shrink factor of the sheet being written, set by sheetLines.
    double Scale = 1.0;
    // Page setup of the sheet last passed to sheetLines; document reads it for the page block.
    XLSExportPageSetup Page;

    int Font(const std::string& name, int charset) {
        std::string key = name;
        // Fonts are keyed by upper-cased name, so "Arial" and "ARIAL" share one index, and the
        // spelling seen first is kept.
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto it = FFontIds.find(key);
        if (it != FFontIds.end()) return it->second;
        // Charset 134 or any non-ASCII byte in the name marks the font for \fcharset134 and a GBK
        // name.
        FFonts.push_back({name, charset == 134 || !IsAscii(name)});
        return FFontIds[key] = static_cast<int>(FFonts.size());
    }
    int Color(uint32_t colorref) {
        // Only the low 24 bits count, so colours that differ only in the top byte share one entry.
        colorref &= 0xFFFFFF;
        auto it = FColorIds.find(colorref);
        if (it != FColorIds.end()) return it->second;
        FColors.push_back(colorref);
        // The index is the 1-based position, which matches the order Tables writes.
        return FColorIds[colorref] = static_cast<int>(FColors.size());
    }

    std::string Tables() const {
        std::string s;
        if (!FFonts.empty()) {
            s += "{\\fonttbl ";
            for (size_t i = 0; i < FFonts.size(); ++i) {
                s += "{\\f" + Num(static_cast<long long>(i + 1)) + " \\fnil " +
                     (FFonts[i].Chinese ? "\\fcharset134 " : "") + FontName(FFonts[i].Name, FFonts[i].Chinese) +
                     ";}\r\n";
            }
            s += "}\r\n";
        }
        if (!FColors.empty()) {
            // Entry 0 of the colour table is the empty ";", so the first colour added is entry 1,
            // as Color returned.
            s += "{\\colortbl ;";
            for (uint32_t c : FColors)
                s +=
                    "\\red" + Num(c & 0xFF) + "\\green" + Num((c >> 8) & 0xFF) + "\\blue" + Num((c >> 16) & 0xFF) + ";";
            s += "}\r\n";
        }
        return s;
    }

private:
    struct FontEntry {
        std::string Name;
        bool Chinese;
    };
    // Names come from files: ";" would end the entry and braces the table.
    static std::string FontName(const std::string& name, bool gbk) {
        std::string o;
        for (size_t i = 0; i < name.size();) {
            const size_t start = i;
            const uint32_t cp = qm::DecodeUtf8(name, i);
            // DecodeUtf8 has already moved i past the character, so continue drops it.
            if (cp == ';') continue;
            if (cp == '\\' || cp == '{' || cp == '}') {
                o += '\\';
                o += static_cast<char>(cp);
            } else if (cp < 0x20) {
                continue;
            } else if (cp < 0x80) {
                o += static_cast<char>(cp);
            } else {
                const std::string g = gbk ? GBKOf(name.substr(start, i - start)) : std::string();
                // A non-ASCII character becomes GBK bytes only in a font marked Chinese.
                // Elsewhere, or when GBK lacks the character, it becomes "?".
                o += g.empty() ? std::string("?") : HexBytes(g);
            }
        }
        return o;
    }

    std::vector<FontEntry> FFonts;
    std::unordered_map<std::string, int> FFontIds;
    std::vector<uint32_t> FColors;
    std::unordered_map<uint32_t, int> FColorIds;
};

std::vector<XLSExportPicture> SheetPictures(const IXLSWorksheet& sheet) {
    std::vector<XLSExportPicture> out;
    const TMsoDrawing* d = sheet.GetDrawing();
    if (!d) return out;
    // Pictures are numbered from 1. Those without picture data or an anchor are left out, and the
    // anchor's top-left cell places the picture.
    for (int i = 1; i <= d->Pictures().Count(); ++i) {
        const TXLSPicture* p = d->Pictures().GetItem(i);
        const TMSOPicture* pic = p->Picture();
        const XLSShapeAnchor* a = p->Shape->GetAnchor();
        if (!pic || !a) continue;
        XLSExportPicture e;
        e.Kind = pic->Kind == XLSPictureKind::JPEG  ? XLSExportPicture::pkJPEG
                 : pic->Kind == XLSPictureKind::PNG ? XLSExportPicture::pkPNG
                 : pic->Kind == XLSPictureKind::DIB ? XLSExportPicture::pkDIB
                                                    : 0;
        // Kinds other than JPEG, PNG and DIB are left out.
        if (e.Kind == 0) continue;
        e.Row = a->Row1;
        e.Column = a->Col1;
        e.Data = pic->Data;
        out.push_back(std::move(e));
    }
    return out;
}

std::string TXLSRTFExport::EscapeText(const std::string& utf8) {
    std::string o;
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t cp = qm::DecodeUtf8(utf8, i);
        switch (cp) {
        // continue goes back to the loop head, past the output at the end of the loop.
        case '\\': o += "\\\\"; continue;
        case '{': o += "\\{"; continue;
        case '}': o += "\\}"; continue;
        case '\t': o += "\\tab "; continue;
        case '\r':
            // i already points past the CR, so a following LF is consumed here and CR LF makes one
            // break.
            if (i < utf8.size() && utf8[i] == '\n') ++i;
            o += "\\line ";
            continue;
        case '\n': o += "\\line "; continue;
        default: break;
        }
        // One "?" after each \u (the default \uc1): readers that skip by their own count, or
        // ignore \uc, stay in step.
        if (cp < 0x80) {
            o += static_cast<char>(cp);
        } else if (cp < 0x10000) {
            o += UnicodeWord(cp) + "?";
        } else {
            const uint32_t v = cp - 0x10000;
            o += UnicodeWord(0xD800 + (v >> 10)) + "?" + UnicodeWord(0xDC00 + (v & 0x3FF)) + "?";
        }
    }
    return o;
}

namespace {

std::string BorderText(int style, int weight) {
    // Thin, medium and thick weights add a width, and any other weight leaves the word without
    // one.
    auto widths = [&](const char* s) -> std::string {
        switch (weight) {
        case kRTFExportWThin: return std::string(s) + "\\brdrw20";
        case kRTFExportWMedium: return std::string(s) + "\\brdrw40";
        case kRTFExportWThick: return std::string(s) + "\\brdrw60";
        default: return s;
        }
    };
    switch (style) {
    // A continuous hairline has a word of its own and no width.
    case kRTFExportLsContinuous: return weight == kRTFExportWHairline ? std::string("\\brdrhair") : widths("\\brdrs");
    case kRTFExportLsDash: return widths("\\brdrdashsm");
    case kRTFExportLsDot: return widths("\\brdrdot");
    case kRTFExportLsDashDot: return widths("\\brdrdashd");
    case kRTFExportLsDashDotDot: return widths("\\brdrdashdd");
    case kRTFExportLsSlantDashDot: return widths("\\brdrdashdotstr");
    // A double line is written only with the thick weight, and any other weight gives no border
    // word.
    case kRTFExportLsDouble: return weight == kRTFExportWThick ? std::string("\\brdrdb\\brdrw20") : std::string();
    default: return {};
    }
}

// cellParagraph right-aligns these two kinds under general alignment.
bool IsNumericKind(const XLSVariant& v) { return std::holds_alternative<double>(v) || std::holds_alternative<bool>(v); }

// Shrinks the sheet to the paper's printable width when the page asks for one page wide; a
// factor below 0.3 would be unreadable and is dropped.
double FitScale(const XLSExportPageSetup& ps, double totalChars) {
    double scale = 1.0;
    Paper paper{};
    // The scale is used only when zoom is off, the page asks for one page wide and the paper code
    // is known. Margins are in inches, at 1440 twips each.
    if (!ps.Zoom && ps.FitToPagesWide == 1 && PaperSize(ps.PaperSize, paper)) {
        // Landscape (2) uses the paper's height as the printable width.
        const double W = (ps.Orientation == 2 ? paper.H : paper.W) - RoundEven(ps.LeftMargin * 1440) -
                         RoundEven(ps.RightMargin * 1440);
        const double T = static_cast<double>(RTFColumnTwips(totalChars));
        // A sheet of 12000 twips on a printable width of 10000 gets a scale of 10000 / 12000 ≈
        // 0.83. A sheet that already fits keeps 1.
        if (W > 0 && T > W) {
            scale = W / T;
            if (scale < 0.3) scale = 1.0;
        }
    }
    return scale;
}

void AppendPictures(std::string& content, const std::vector<const XLSExportPicture*>& pictures) {
    for (const XLSExportPicture* p : pictures) {
        const char* head = p->Kind == XLSExportPicture::pkJPEG  ? "{\\pict\\jpegblip"
                           : p->Kind == XLSExportPicture::pkPNG ? "{\\pict\\pngblip"
                           : p->Kind == XLSExportPicture::pkDIB ? "{\\pict\\dibitmap0"
                                                                : nullptr;
        if (!head || p->Data.empty()) continue;
        content += head;
        char b[4];
        for (size_t i = 0; i < p->Data.size(); ++i) {
            // A line break every 127 bytes keeps the hex lines short, and the first byte also
            // starts a new line.
            if (i % 127 == 0) content += "\r\n";
            std::snprintf(b, sizeof b, "%02X", p->Data[i]);
            content += b;
        }
        content += "}\r\n";
    }
}

// How a cell takes part in a merged area.
struct MergeRole {
    bool Continuation = false; // not the area's first visible cell
    bool VMerge = false;       // first visible column of an area over several visible rows
    bool Cellx = true;         // the cell closes its column span
};

MergeRole MergedCell(const IXLSWorksheet& sheet, const XLSArea& area, int32_t last, int32_t r, int32_t c,
                     std::string& def) {
    MergeRole role;
    XLSArea m;
    // An unmerged cell keeps the default role: it is not a continuation, has no vertical merge,
    // and closes its own column.
    if (!sheet.FindMerged(r, c, m)) return role;
    const TXLSRowInfoList& rows = sheet.Rows();
    const TXLSColumnInfoList& cols = sheet.Columns();
    auto visibleRow = [&](int32_t row) { return !rows.IsHidden(row); };
    auto visibleCol = [&](int32_t col) { return !cols.IsHidden(col); };
    // The visible part of the area stands for it, and only as far as the row is written.
    int32_t r1 = m.Row1, r2 = std::min(m.Row2, area.Row2), c1 = m.Column1, c2 = std::min(m.Column2, last);
    while (r1 < r2 && !visibleRow(r1)) ++r1;
    while (r2 > r1 && !visibleRow(r2)) --r2;
    while (c1 < c2 && !visibleCol(c1)) ++c1;
    while (c2 > c1 && !visibleCol(c2)) --c2;
    if (r2 > r1 && c == c1) {
        // Vertical merging is marked only in the first visible column: \clvmgf on the first row
        // and \clvmrg on the rows below.
        def += r == r1 ? "\\clvmgf" : "\\clvmrg";
        role.VMerge = true;
    }
    // Only the last visible column writes \cellx, so the columns of a horizontal merge share one
    // cell boundary at that column's right edge.
    role.Cellx = c == c2;
    // Every cell except the visible top-left is a continuation. It gets no cell format and, unless
    // VMerge is set, no paragraph either.
    role.Continuation = !(r == r1 && c == c1);
    return role;
}

} // namespace

// Vertical alignment, borders and shading of a cell's definition.
std::string TXLSRTFExport::cellFormat(const TXLSStyleXFs& xfs, int xf, Styles& st) {
    std::string def;
    switch (xfs.GetVerticalAlignment(xf)) {
    // Code 0 gives top, 1 gives centre, and any other value gives bottom.
    case 0: def += "\\clvertalt"; break;
    case 1: def += "\\clvertalc"; break;
    default: def += "\\clvertalb"; break;
    }
    static const struct {
        int Mask;
        const char* Word;
    } edges[] = {{4, "\\clbrdrt "}, {2, "\\clbrdrr "}, {1, "\\clbrdrl "}, {8, "\\clbrdrb "}};
    for (const auto& e : edges) {
        const int style = xfs.GetBorderLineStyle(xf, e.Mask);
        if (style == kRTFExportLsNone || style == 0) continue;
        // The border colour is registered in Styles, so it appears in the colour table.
        def += e.Word + BorderText(style, xfs.GetBorderWeight(xf, e.Mask)) + "\\brdrcf" +
               Num(st.Color(xfs.GetBorderColor(xf, e.Mask))) + " ";
    }
    if (xfs.GetFillPattern(xf) != 0) def += "\\clcbpat" + Num(st.Color(xfs.GetFillColor(xf)));
    return def;
}

// Font, colour, underline, alignment and spacing of a cell's paragraph; formatColor is the
// number format's colour (RGB, or below 0 for none).
std::string TXLSRTFExport::cellParagraph(const TXLSStyleXFs& xfs, int xf, bool numeric, long formatColor, Styles& st,
                                         double scale) {
    // The font size is in half-points and scaled: 11pt at scale 0.84 gives RoundLL(18.48) = 18.
    std::string para = "\\f" + Num(st.Font(xfs.GetFontName(xf), xfs.GetFontCharset(xf))) + "\\fs" +
                       Num(RoundLL(xfs.GetFontSize(xf) * 2 * scale));
    if (xfs.GetFontItalic(xf)) para += "\\i";
    if (xfs.GetFontBold(xf)) para += "\\b";
    if (xfs.GetFontStrikethrough(xf)) para += "\\strike";
    if (formatColor >= 0) {
        const uint32_t rgb = static_cast<uint32_t>(formatColor);
        // formatColor is 0xRRGGBB, and the byte swap turns it into the low-byte-red order that
        // Color keeps, so 0xFF0000 is stored as 0x0000FF.
        para += "\\cf" + Num(st.Color(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16)));
    } else {
        const int ci2 = xfs.GetFontColorIndex(xf);
        // These two colour index values add no \cf, so the reader's default text colour applies.
        if (ci2 != -4105 && ci2 != -4142) para += "\\cf" + Num(st.Color(xfs.GetFontColor(xf)));
    }
    switch (xfs.GetFontUnderline(xf)) {
    case XLSUnderline::None: break;
    case XLSUnderline::Single:
    case XLSUnderline::SingleAccounting: para += "\\ul"; break;
    case XLSUnderline::Double:
    case XLSUnderline::DoubleAccounting: para += "\\uldb"; break;
    }
    // A 30-twip indent, scaled, on the side the text is aligned to.
    const std::string in = Num(RoundLL(30 * scale));
    switch (xfs.GetHorizontalAlignment(xf)) {
    case 3: para += "\\qr\\ri" + in; break;
    case 1: para += "\\ql\\li" + in; break;
    case 5: para += "\\qj"; break;
    case 2: para += "\\qc"; break;
    // Under general alignment, numbers and booleans go right with a right indent, and the rest get
    // a left indent without \ql.
    case 0: para += numeric ? "\\qr\\ri" + in : "\\li" + in; break;
    default: break;
    }
    // Top-aligned cells get 25 twips of space before the paragraph, scaled.
    if (xfs.GetVerticalAlignment(xf) == 0) para += "\\sb" + Num(RoundLL(25 * scale));
    return para;
}

void TXLSRTFExport::sheetLines(const IXLSWorksheet& sheet, Styles& st, std::vector<std::string>& lines) {
    const TXLSStyleXFs& xfs = sheet.GetWorkbook().XFs();
    const TXLSRowInfoList& rows = sheet.Rows();
    const TXLSColumnInfoList& cols = sheet.Columns();
    const XLSArea area = UsedAreaOf(sheet);
    // Without a PageSetupOf hook the default page setup is used, and the shared Styles carries it
    // to document.
    st.Page = PageSetupOf ? PageSetupOf(sheet) : XLSExportPageSetup();

    // Hidden rows and columns are not shown, so they are not written.
    std::vector<int32_t> visCols;
    std::vector<double> widths;
    double totalChars = 0;
    for (int32_t c = area.Column1; c <= area.Column2; ++c) {
        if (cols.IsHidden(c)) continue;
        visCols.push_back(c);
        // A ColumnWidth hook, when set, replaces the sheet's own column width.
        const double w = ColumnWidth ? ColumnWidth(sheet, c) : cols.GetColumnWidth(c);
        widths.push_back(w);
        totalChars += w;
    }

    // One scale per sheet, computed from the sum of the visible widths and applied below to
    // widths, heights, font sizes and indents.
    const double scale = FitScale(st.Page, totalChars);
    st.Scale = scale;

    std::map<std::pair<int32_t, int32_t>, std::vector<const XLSExportPicture*>> pictures;
    std::vector<XLSExportPicture> picList;
    if (PicturesOf) picList = PicturesOf(sheet);
    else picList = SheetPictures(sheet);
    for (const XLSExportPicture& p : picList)
        if (area.Contains(p.Row, p.Column)) pictures[{p.Row, p.Column}].push_back(&p);

    const bool sparse = SparseExportArea(area);
    for (int32_t r = area.Row1; r <= area.Row2; ++r) {
        if (rows.IsHidden(r)) continue;
        const int32_t last = sparse ? LastUsedColumn(sheet, r) : area.Column2;
        if (last < 0) continue;
        // Each row starts 36 twips in from the margin, and x tracks the right edge of each cell
        // from there.
        std::string def = "\\trowd\\trql\\trleft36";
        std::string content;
        long long x = 36;
        for (size_t ci = 0; ci < visCols.size(); ++ci) {
            const int32_t c = visCols[ci];
            if (c > last) break;
            // The minus sign in \trrh fixes the row at exactly that height. Only custom heights
            // are written.
            if (ci == 0 && rows.IsCustomHeight(r)) def += "\\trrh-" + Num(RTFRowTwips(rows.GetRowHeight(r), scale));
            def += "\r\n";
            // x advances for every written column, merged or not, so a merged cell's \cellx lands
            // at its last column's edge.
            x += RTFColumnTwips(widths[ci] * scale);

            // MergedCell appends this cell's vertical-merge words to def before its format.
            const MergeRole merge = MergedCell(sheet, area, last, r, c, def);
            const int xf = TXLSStyleXFs::Resolve(sheet.GetCellXF(r, c));
            if (!merge.Continuation) def += cellFormat(xfs, xf, st);
            if (merge.Cellx) def += "\\cellx" + Num(x);

            if (auto it = pictures.find({r, c}); it != pictures.end()) AppendPictures(content, it->second);

            // Continuation cells of a vertical merge still need an empty paragraph and \cell to
            // match their \cellx, while horizontal continuations write none.
            if (!merge.Continuation || merge.VMerge) {
                // The empty value gives a continuation cell its paragraph formatting but no text.
                const XLSVariant v = merge.Continuation ? XLSVariant{} : sheet.GetCellValue(r, c);
                const XLSShownText shown = CellShownText(v, xfs.GetNumFormat(xf), sheet.GetWorkbook().GetDate1904());
                const std::string para =
                    cellParagraph(xfs, xf, IsNumericKind(v), ShownColorRGB(shown.Color), st, scale);
                content += "\\pard\\intbl\\plain\r\n" + para + " \r\n";
                if (!merge.Continuation) content += EscapeText(shown.Text);
                content += "\\cell\r\n";
            }
        }
        content += "\\row\r\n";
        // Each row gives two lines, its definition and its content, which document ends with CR
        // LF.
        lines.push_back(std::move(def));
        lines.push_back(std::move(content));
    }
}

std::string TXLSRTFExport::document(const std::vector<const IXLSWorksheet*>& sheets) {
    Styles st;
    std::vector<std::string> lines;
    for (size_t i = 0; i < sheets.size(); ++i) {
        // A page break separates sheets.
        if (i > 0) lines.push_back("\\pard \\page \\par");
        sheetLines(*sheets[i], st, lines);
    }
    // \ansicpg936 declares GBK as the code page, which matches the bytes in the font table.
    std::string out = "{\\rtf1\\ansi\\ansicpg936\n\r";
    // The tables are written only after every sheet's lines exist, because Styles fills up while
    // the lines are built.
    out += st.Tables();
    // The page block describes the sheet written last.
    std::string page;
    Paper p{};
    const XLSExportPageSetup& ps = st.Page;
    if (PaperSize(ps.PaperSize, p)) {
        // Landscape swaps the width and height.
        if (ps.Orientation == 2) std::swap(p.W, p.H);
        page += "\\paperw" + Num(p.W) + "\\paperh" + Num(p.H);
    }
    const struct {
        const char* Word;
        double Inches;
    } margins[] = {{"\\margl", ps.LeftMargin},
                   {"\\margr", ps.RightMargin},
                   {"\\margt", ps.TopMargin},
                   {"\\margb", ps.BottomMargin}};
    for (const auto& m : margins) {
        const long long t = RoundLL(m.Inches * 1440);
        // Margins of zero or less are left out, so the reader's default applies.
        if (t > 0) page += m.Word + Num(t);
    }
    if (ps.Orientation == 2) page += "\\landscape";
    if (!page.empty()) out += page + "\r\n";
    for (const std::string& l : lines) out += l + "\r\n";
    out += "}";
    return out;
}

std::string TXLSRTFExport::WorkbookDocument(TXLSWorkbook& book) {
    std::vector<const IXLSWorksheet*> sheets;
    // Every sheet is added in order, starting from 1.
    for (int i = 1; i <= book.GetWorksheets().GetCount(); ++i) sheets.push_back(book.GetWorksheets().RawItem(i));
    return document(sheets);
}

std::string TXLSRTFExport::SheetDocument(const IXLSWorksheet& sheet) { return document({&sheet}); }

int TXLSRTFExport::SaveWorkbookToStream(TXLSWorkbook& book, ISequentialStream& stream) {
    // A refused write throws, so this method only ever returns 1.
    if (!WriteAll(stream, WorkbookDocument(book))) throw std::runtime_error("the stream refused the document");
    return 1;
}

int TXLSRTFExport::SaveWorkbookToFile(TXLSWorkbook& book, const std::string& fileName) {
    RTFExportWriteFile(fileName, WorkbookDocument(book));
    return 1;
}

int TXLSRTFExport::SaveSheetToStream(const IXLSWorksheet& sheet, ISequentialStream& stream) {
    if (!WriteAll(stream, SheetDocument(sheet))) throw std::runtime_error("the stream refused the document");
    return 1;
}

int TXLSRTFExport::SaveSheetToFile(const IXLSWorksheet& sheet, const std::string& fileName) {
    RTFExportWriteFile(fileName, SheetDocument(sheet));
    return 1;
}

int SaveRTF(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, std::string* error) {
    if (book.GetWorksheets().GetCount() == 0) return xlsNoTarget;
    try {
        TXLSRTFExport e;
        // The whole document is built before any byte is written, so a failure while building
        // writes nothing.
        const std::string doc = e.WorkbookDocument(book);
        // A stream receives the whole workbook, unlike the HTML save, which writes a single sheet
        // there.
        if (stream) return WriteAll(*stream, doc) ? xlsOk : xlsStreamFailed;
        RTFExportWriteFile(fileName, doc);
        return xlsOk;
    } catch (const std::exception& e) {
        // error is optional, and every exception gives xlsCannotCreate.
        if (error) *error = ExportFailureText(e);
        return xlsCannotCreate;
    }
}

} // namespace qm::xls
