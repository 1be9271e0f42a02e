/*
 * Builds HTML pages from sheet cells and writes them to a stream or to files. RangePage walks the
 * visible rows and columns of an area once. It appends each table cell to the body and adds the
 * class for each new format key to the head, and it closes the head only after the body is
 * finished. A workbook with several sheets is saved as a folder of per-sheet pages plus a tab
 * strip, and the frameset file that points at them is written last. SaveHTML is the entry point
 * that turns stream refusals and exceptions into result codes and error text.
 */
#include "spreadsheet/formats/text/XLSHTMLExport.h"

#include "platform/core/SafeFile.h"
#include "spreadsheet/formats/XLSAtomicSave.h"
#include "spreadsheet/formats/text/XLSExportCommon.h"
#include "spreadsheet/formats/text/XLSShownText.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace qm::xls {
namespace {

// These are the line style and weight values that the style table returns. BorderWord and
// BorderWidth map them to CSS, and any value not listed gets no keyword and zero width.
constexpr int kLsNone = -4142, kLsContinuous = 1, kLsDash = -4115, kLsDot = -4118, kLsDouble = -4119, kLsDashDot = 4,
              kLsDashDotDot = 5, kLsSlantDashDot = 13;
constexpr int kWHairline = 1, kWThin = 2, kWMedium = -4138, kWThick = 4;

std::string Hex6(uint32_t colorref) {
    char b[8];
    // The low byte is red, so a colorref of 0x0000FF prints as FF0000 in CSS order.
    std::snprintf(b, sizeof b, "%02X%02X%02X", colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
    return b;
}

// Font names come from files: nothing in them may end the declaration or the style block.
std::string CssFontName(const std::string& name) {
    std::string out;
    for (char c : name)
        if (c != '<' && c != '>' && c != '{' && c != '}' && c != ';') out += c;
    return out;
}

const char* BorderWord(int style) {
    switch (style) {
    case kLsContinuous: return "solid";
    case kLsDouble: return "double";
    case kLsDot: return "dotted";
    case kLsDash:
    case kLsDashDot:
    case kLsDashDotDot:
    case kLsSlantDashDot: return "dashed";
    // Styles with no CSS equivalent give an empty word, so the declaration then carries only a
    // width and a colour.
    default: return "";
    }
}

double BorderWidth(int style, int weight) {
    double w = 0;
    switch (weight) {
    case kWHairline: w = 0.1; break;
    case kWThin: w = 0.5; break;
    case kWMedium: w = 1.5; break;
    case kWThick: w = 2.0; break;
    default: break;
    }
    // A double line gets 1.5pt more, so a thin double border is 2pt wide.
    return style == kLsDouble ? w + 1.5 : w;
}

// mask: 1 left, 2 right, 4 top, 8 bottom.
void AddBorder(std::string& css, const TXLSStyleXFs& xfs, int xf, int mask, const char* name) {
    const int style = xfs.GetBorderLineStyle(xf, mask);
    // Both kLsNone and 0 mean no border, so no declaration is written for them.
    if (style == kLsNone || style == 0) return;
    css += name;
    css += FloatToDotStr(BorderWidth(style, xfs.GetBorderWeight(xf, mask)));
    css += "pt ";
    css += BorderWord(style);
    css += " #" + Hex6(xfs.GetBorderColor(xf, mask)) + "; ";
}

std::string ClassText(const TXLSStyleXFs& xfs, const std::string& key, int xf, int rightXF, int bottomXF) {
    // The class is named "f" followed by the key. The font size is rounded to whole points with
    // ties to even, so 10.5pt becomes 10pt.
    std::string c = " td.f" + key + " {font-family: " + CssFontName(xfs.GetFontName(xf)) +
                    "; font-size: " + std::to_string(static_cast<long long>(RoundEven(xfs.GetFontSize(xf)))) +
                    "pt; padding:1px; ";
    if (xfs.GetFontBold(xf)) c += "font-weight: bold; ";
    if (xfs.GetFontItalic(xf)) c += "font-style: italic; ";
    // Alignment 0 and any unlisted code add nothing here. For 0, RangePage adds an align attribute
    // per cell instead.
    switch (xfs.GetHorizontalAlignment(xf)) {
    case 3: c += "text-align: right; padding-left: 0;"; break;
    case 1: c += "text-align: left; padding-right: 0; "; break;
    case 5: c += "text-align: justify; "; break;
    case 2: c += "text-align: center; "; break;
    default: break;
    }
    switch (xfs.GetVerticalAlignment(xf)) {
    case 2: c += "vertical-align: bottom; padding-top: 0; "; break;
    case 0: c += "vertical-align: top; padding-bottom: 0;"; break;
    case 1: c += "vertical-align: middle; "; break;
    default: break;
    }
    c += "color: #" + Hex6(xfs.GetFontColor(xf)) + "; ";
    if (xfs.GetFillPattern(xf) != 0) c += "background-color: #" + Hex6(xfs.GetFillColor(xf)) + "; ";
    // Without wrapping, the text is kept on one line as the sheet shows it.
    if (!xfs.GetWrapText(xf)) c += "white-space: nowrap; ";
    AddBorder(c, xfs, xf, 4, "border-top: ");
    AddBorder(c, xfs, xf, 1, "border-left: ");
    // The bottom and right edges come from the merged area's bottom-left and top-right cells, so a
    // merged cell shows the borders of its far edges. For an unmerged cell both are xf itself.
    AddBorder(c, xfs, bottomXF, 8, "border-bottom: ");
    AddBorder(c, xfs, rightXF, 2, "border-right: ");
    c += "}";
    return c;
}

// General alignment: numbers, booleans and empty cells to the right, the rest to the left.
bool AlignsRight(const XLSVariant& v) {
    return std::holds_alternative<std::monostate>(v) || std::holds_alternative<double>(v) ||
           std::holds_alternative<bool>(v);
}

std::string CellHTML(const XLSVariant& v, const std::string& numFormat, bool date1904) {
    const XLSShownText shown = CellShownText(v, numFormat, date1904);
    std::string t = HTMLEscape(shown.Text);
    // An empty td collapses in the browser, and a non-breaking space keeps the cell's height and
    // borders.
    if (t.empty()) t = "&nbsp;";
    if (!shown.Color.empty()) t = "<font color=\"" + shown.Color + "\">" + t + "</font>";
    return t;
}

std::string Sheet000(int i) {
    // Sheet 1 gives Sheet001.htm. %03d only pads, so sheet 1000 gives Sheet1000.htm.
    char b[32]; // room for any int
    std::snprintf(b, sizeof b, "Sheet%03d.htm", i);
    return b;
}

void WriteFile(const std::string& fileName, const std::string& bytes) { SaveBytesToFileOrThrow(fileName, bytes); }

} // namespace

XLSArea UsedAreaOf(const IXLSWorksheet& sheet) {
    XLSArea a;
    // If the lookup fails, a default-constructed area replaces whatever GetUsedArea left in a.
    if (!sheet.GetUsedArea(a)) a = XLSArea{};
    return a;
}

std::string HTMLEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r':
            out += "<br>";
            // CR LF is one break, so the LF is skipped and does not add a second <br>.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            break;
        case '\n': out += "<br>"; break;
        default: out += c;
        }
    }
    return out;
}

// The head and body grow side by side. Each format key seen for the first time adds its class to
// the head while the cell goes into the body, and the two are joined only at the end.
std::string TXLSHTMLExport::RangePage(const IXLSWorksheet& sheet, const XLSArea& area) {
    const TXLSStyleXFs& xfs = sheet.GetWorkbook().XFs();
    const TXLSRowInfoList& rows = sheet.Rows();
    const TXLSColumnInfoList& cols = sheet.Columns();
    std::string head = "<html><head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n"
                       "<STYLE TYPE=\"text/css\">\r\n<!--\r\n";
    std::string body;
    // These are the keys that already have a class; insert().second is true only the first time a
    // key is seen.
    std::unordered_set<std::string> keys;

    // Hidden columns and rows are left out, as the sheet does not show them.
    std::vector<int32_t> visibleCols;
    // Sum of the visible columns' pixel widths, used as the table's fixed width.
    long long tableWidth = 0;
    std::string colLines;
    for (int32_t c = area.Column1; c <= area.Column2; ++c) {
        if (cols.IsHidden(c)) continue;
        visibleCols.push_back(c);
        const ExportWidth w = HTMLColumnWidth(cols.GetColumnWidth(c));
        tableWidth += w.Pixels;
        colLines +=
            " <col width=" + std::to_string(w.Pixels) + " style='width:" + FloatToDotStr(w.Points) + "pt' >\r\n";
    }
    body += "<table border=0 cellpadding=0 cellspacing=0 width=" + std::to_string(tableWidth) +
            " style='border-collapse:collapse;table-layout:fixed'>\r\n" + colLines;

    // In a sparse area each row stops at its own last cell and rows without cells are skipped.
    // Otherwise every visible row runs to Column2, whether or not it has cells.
    const bool sparse = SparseExportArea(area);
    for (int32_t r = area.Row1; r <= area.Row2; ++r) {
        if (rows.IsHidden(r)) continue;
        const int32_t last = sparse ? LastUsedColumn(sheet, r) : area.Column2;
        if (last < 0) continue;
        body += "<tr>\r\n";
        bool first = true;
        for (int32_t c : visibleCols) {
            if (c > last) break;
            std::string attrs;
            // Only the first cell of the row carries the row height, because a custom height
            // applies to the whole row.
            if (first && rows.IsCustomHeight(r)) {
                const double h = rows.GetRowHeight(r);
                attrs += " height=" + std::to_string(HTMLRowPixels(h)) + " style='height:" + FloatToDotStr(h) + "pt' ";
            }
            first = false;
            const int xf = TXLSStyleXFs::Resolve(sheet.GetCellXF(r, c));
            std::string key = std::to_string(xf);
            int rightXF = xf, bottomXF = xf;
            XLSArea m;
            if (sheet.FindMerged(r, c, m)) {
                // Cells inside a merged area, other than its top-left cell, are covered by its
                // spans and get no td.
                if (m.Row1 != r || m.Column1 != c) continue;
                // An area reaching past what is written spans only the written part.
                m.Row2 = std::min(m.Row2, area.Row2);
                m.Column2 = std::min(m.Column2, area.Column2);
                int spanC = 0, spanR = 0;
                // Spans count only visible columns and rows, to match the cells actually written:
                // a merge over B:D with C hidden gets colspan=2.
                for (int32_t k = m.Column1; k <= m.Column2; ++k) spanC += cols.IsHidden(k) ? 0 : 1;
                for (int32_t k = m.Row1; k <= m.Row2; ++k) spanR += rows.IsHidden(k) ? 0 : 1;
                if (spanC > 1) attrs += "colspan=" + std::to_string(spanC) + " ";
                if (spanR > 1) attrs += "rowspan=" + std::to_string(spanR) + " ";
                rightXF = TXLSStyleXFs::Resolve(sheet.GetCellXF(m.Row1, m.Column2));
                bottomXF = TXLSStyleXFs::Resolve(sheet.GetCellXF(m.Row2, m.Column1));
                // A merged cell whose far edges use other formats needs a class of its own, so
                // those formats are added to the key: xf 5 with right 7 and bottom 5 gives the key
                // "5r7b5".
                if (rightXF != xf || bottomXF != xf)
                    key += "r" + std::to_string(rightXF) + "b" + std::to_string(bottomXF);
            }
            const XLSVariant v = sheet.GetCellValue(r, c);
            // General alignment is decided per cell rather than in the class, because one class
            // can serve cells holding different value types.
            if (xfs.GetHorizontalAlignment(xf) == 0) attrs += AlignsRight(v) ? "align=right " : "align=left ";
            // A class is built from the first cell that uses its key, and later cells with the
            // same key reuse it.
            if (keys.insert(key).second) head += ClassText(xfs, key, xf, rightXF, bottomXF);
            body += " <td " + attrs + " class=f" + key + ">" +
                    CellHTML(v, xfs.GetNumFormat(xf), sheet.GetWorkbook().GetDate1904()) + "</td>";
        }
        body += "</tr>\r\n";
    }
    body += "</table></body></html>";
    // The style block is closed only now, after the body has added every class it needs.
    head += "-->\r\n</STYLE>\r\n</head><body>\r\n";
    return head + body;
}

int TXLSHTMLExport::SaveRangeToStream(const IXLSRange& range, ISequentialStream& stream) {
    const std::string page = RangePage(range.GetWorksheet(), range.Area());
    // A refused write throws instead of returning a code, so this method only ever returns 1.
    if (!WriteAll(stream, page)) throw std::runtime_error("the stream refused the page");
    return 1;
}

int TXLSHTMLExport::SaveRangeToFile(const IXLSRange& range, const std::string& fileName) {
    WriteFile(fileName, RangePage(range.GetWorksheet(), range.Area()));
    return 1;
}

int TXLSHTMLExport::SaveSheetToFile(const IXLSWorksheet& sheet, const std::string& fileName) {
    // The page covers the sheet's used area.
    WriteFile(fileName, RangePage(sheet, UsedAreaOf(sheet)));
    return 1;
}

std::string TXLSHTMLExport::TabStrip(TXLSWorkbook& book) {
    std::string s =
        "<html>\r\n<head>\r\n <meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n<style>\r\n"
        "<!--\r\nA {\r\n    text-decoration:none;\r\n    color:#000000;\r\n    font-size:9pt;\r\n}\r\n-->\r\n"
        "</style>\r\n</head>\r\n<body topmargin=0 leftmargin=0 bgcolor=\"#808080\">\r\n<table border=0 "
        "cellspacing=1>\r\n"
        " <tr>\r\n";
    IXLSWorkSheets& list = book.GetWorksheets();
    // Sheets are numbered from 1. Each tab links its page into the frame named "frSheet", the name
    // that Frameset gives the sheet frame, and each sheet name is escaped.
    for (int i = 1; i <= list.GetCount(); ++i)
        s += "<td bgcolor=\"#FFFFFF\" nowrap><b><small><small>&nbsp;<a href=\"" + Sheet000(i) +
             "\" target=\"frSheet\"><font face=\"Arial\" color=\"#000000\">" + HTMLEscape(list.RawItem(i)->GetName()) +
             "</font></a>&nbsp;</small></small></b></td>\r\n";
    s += " </tr>\r\n</table>\r\n</body>\r\n</html>\r\n";
    return s;
}

std::string TXLSHTMLExport::Frameset(TXLSWorkbook& book, const std::string& baseName) {
    int active = book.GetWorksheets().GetActiveIndex();
    // If no active sheet is reported (an index below 1), the frameset opens the first sheet's
    // page.
    if (active < 1) active = 1;
    // The frames name the folder relatively, so the page and its folder can move together.
    const std::string folder = URLPart(baseName) + ".files";
    return "<html>\r\n<head>\r\n  <meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n</head>\r\n"
           "<frameset rows=\"*,39\" border=0 width=0 frameborder=no framespacing=0>\r\n"
           "<frame src=\"" +
           folder + "/" + Sheet000(active) +
           "\" name=\"frSheet\">\r\n"
           "<frame src=\"" +
           folder +
           "/tabstrip.htm\" name=\"frTabs\" marginwidth=0 marginheight=0>\r\n"
           "<noframes>\r\n<body>\r\n<p>This page uses the frames. Your browser does not support frames.</p>\r\n"
           "</body>\r\n</noframes>\r\n</frameset>\r\n</html>\r\n";
}

int TXLSHTMLExport::SaveWorkbookToFile(TXLSWorkbook& book, const std::string& fileName) {
    IXLSWorkSheets& list = book.GetWorksheets();
    // A workbook without sheets writes nothing and still returns 1.
    if (list.GetCount() == 0) return 1;
    // A single sheet is written as a plain page at fileName, with no folder and no frameset.
    if (list.GetCount() == 1) return SaveSheetToFile(*list.RawItem(1), fileName);
    namespace fs = std::filesystem;
    const fs::path target(fileName);
    // stem drops the folder and the extension, so "out/book.htm" gives "book" and the folder
    // "out/book.files".
    const std::string base = target.stem().string();
    // Built from the base name alone, so every file stays in the target's folder.
    const fs::path folder = target.parent_path() / (base + ".files");
    std::error_code ec;
    fs::create_directories(folder, ec);
    // If no error code came back but the path is still not a folder, the failure is reported with
    // ENOTDIR's text.
    if (ec || !fs::is_directory(folder))
        throw std::runtime_error("无法建立文件夹 " + folder.string() + "：" +
                                 qm::FileErrorText(ec ? ec.value() : ENOTDIR));
    WriteFile((folder / "tabstrip.htm").string(), TabStrip(book));
    for (int i = 1; i <= list.GetCount(); ++i) {
        const IXLSWorksheet& s = *list.RawItem(i);
        WriteFile((folder / Sheet000(i)).string(), RangePage(s, UsedAreaOf(s)));
    }
    // The frameset is written last, after the pages it points at exist.
    WriteFile(fileName, Frameset(book, base));
    return 1;
}

int SaveHTML(TXLSWorkbook& book, const std::string& fileName, ISequentialStream* stream, std::string* error) {
    // A workbook without sheets returns xlsNoTarget and nothing is written.
    if (book.GetWorksheets().GetCount() == 0) return xlsNoTarget;
    try {
        TXLSHTMLExport e;
        if (stream) {
            std::shared_ptr<IXLSWorksheet> s = book.GetActiveSheet();
            // Without an active sheet, the first sheet's page goes to the stream. Only one page is
            // written there, never the frameset or tab strip.
            if (!s) s = book.GetWorksheets().GetItem(1);
            return WriteAll(*stream, e.RangePage(*s, UsedAreaOf(*s))) ? xlsOk : xlsStreamFailed;
        }
        // SaveWorkbookToFile either returns 1 or throws, so a failed file write reaches the catch
        // with its text.
        return e.SaveWorkbookToFile(book, fileName) == 1 ? xlsOk : xlsCannotCreate;
    } catch (const std::exception& e) {
        // error is optional, and every exception gives xlsCannotCreate.
        if (error) *error = ExportFailureText(e);
        return xlsCannotCreate;
    }
}

} // namespace qm::xls
