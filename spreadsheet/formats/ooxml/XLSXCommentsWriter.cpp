#include "spreadsheet/formats/ooxml/XLSXControls.h"
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace qm::xls::xlsxout {

namespace {

constexpr const char* kCtComments = "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
constexpr const char* kCtVml = "application/vnd.openxmlformats-officedocument.vmlDrawing";

// The notes a save writes: those on the grid of the file.
std::vector<const TXLSComment*> NotesOf(const IXLSWorksheet& sheet) {
    std::vector<const TXLSComment*> out;
    const TMsoDrawing* d = sheet.GetDrawing();
    if (!d) return out;
    const TXLSComments& list = d->Comments();
    for (int i = 1; i <= list.Count(); ++i)
        if (const TXLSComment* n = list.GetItem(i);
            n && n->GetRow() >= 0 && n->GetRow() <= MaxRow && n->GetColumn() >= 0 && n->GetColumn() <= MaxColumn)
            out.push_back(n);
    return out;
}

std::string CommentsPart(int index) { return "/xl/comments" + std::to_string(index) + ".xml"; }
std::string VmlPart(int index) { return "/xl/drawings/vmlDrawing" + std::to_string(index) + ".vml"; }

// The note's text: one plain text, or its runs each with its font.
void WriteNoteText(TXMLWriter& w, const TXLSComment& n) {
    const std::vector<XLSNoteRun>& runs = n.GetRuns();
    if (runs.empty()) return WriteTextElement(w, "t", n.GetTextUtf8());
    const std::u16string text = n.GetText();
    for (size_t i = 0; i < runs.size(); ++i) {
        const size_t from = std::min<size_t>(runs[i].First, text.size());
        const size_t to = i + 1 < runs.size() ? std::min<size_t>(runs[i + 1].First, text.size()) : text.size();
        w.WriteStartElement("r");
        if (runs[i].Font) WriteFont(w, *runs[i].Font, "rPr", "rFont");
        WriteTextElement(w, "t", Utf16ToUtf8(std::u16string_view(text).substr(from, to - from)));
        w.WriteEndElement();
    }
}

// The id of the thread a note mirrors: its author is "tc=" and the id; empty for other notes.
std::string ThreadId(const TXLSComment& n) {
    const std::u16string author = n.GetAuthor();
    return author.size() > 5 && author.rfind(u"tc={", 0) == 0 && author.back() == u'}'
               ? Utf16ToUtf8(std::u16string_view(author).substr(3))
               : std::string();
}

void WriteCommentsXml(WriteContext& c, const std::vector<const TXLSComment*>& notes, int index) {
    c.Package.AddOverride(CommentsPart(index), kCtComments);
    auto part = c.OpenPart(CommentsPart(index));
    TXMLWriter& w = part->Writer();
    w.WriteStartDocument();
    w.WriteStartElement({}, "comments", kNsMain);
    // A note that mirrors a thread carries the thread's id as its uid, as the threads' writer gives it.
    if (std::any_of(notes.begin(), notes.end(), [](const TXLSComment* n) { return !ThreadId(*n).empty(); })) {
        w.WriteRawAttribute("xmlns:mc", "http://schemas.openxmlformats.org/markup-compatibility/2006");
        w.WriteRawAttribute("mc:Ignorable", "xr");
        w.WriteRawAttribute("xmlns:xr", "http://schemas.microsoft.com/office/spreadsheetml/2014/revision");
    }
    std::map<std::u16string, int> authors;
    std::vector<std::u16string> order;
    for (const TXLSComment* n : notes)
        if (authors.emplace(n->GetAuthor(), static_cast<int>(order.size())).second) order.push_back(n->GetAuthor());
    w.WriteStartElement("authors");
    for (const std::u16string& a : order) WriteTextElement(w, "author", Utf16ToUtf8(a));
    w.WriteEndElement();
    w.WriteStartElement("commentList");
    for (const TXLSComment* n : notes) {
        w.WriteStartElement("comment");
        w.WriteRawAttribute("ref", CellToRef(n->GetRow(), n->GetColumn()));
        w.WriteAttribute("authorId", authors[n->GetAuthor()]);
        if (const std::string id = ThreadId(*n); !id.empty()) w.WriteAttributeString("xr:uid", id);
        w.WriteStartElement("text");
        WriteNoteText(w, *n);
        w.WriteEndElement();
        w.WriteEndElement();
    }
    w.WriteEndElement();
    w.WriteEndDocument();
    part->Close();
}

std::string HexColor(uint32_t rgb) {
    char b[8];
    std::snprintf(b, sizeof b, "#%06x", rgb & 0xFFFFFF);
    return b;
}

// The note's box as the legacy drawing gives it: columns and rows with offsets in the nearest
// whole pixels.
std::string VmlAnchor(const TXLSComment& n) {
    const XLSShapeAnchor* a = n.NoteShape() ? n.NoteShape()->GetAnchor() : nullptr;
    long long c1 = n.GetColumn() + 1, dx1 = 15, r1 = std::max(0, n.GetRow() - 1), dy1 = 10;
    long long c2 = c1 + 2, dx2 = 15, r2 = r1 + 4, dy2 = 4;
    if (c2 > MaxColumn) c1 = std::max(0, n.GetColumn() - 3), c2 = c1 + 2;
    if (r2 > MaxRow) r1 = MaxRow - 4, r2 = MaxRow;
    if (a && (a->Col2 > a->Col1 || a->Row2 > a->Row1)) {
        const auto px = [](long long emu) { return std::llround(double(emu) / SheetGrid::kEmuPerPixel); };
        c1 = a->Col1, dx1 = px(a->Dx1Emu), r1 = a->Row1, dy1 = px(a->Dy1Emu);
        c2 = a->Col2, dx2 = px(a->Dx2Emu), r2 = a->Row2, dy2 = px(a->Dy2Emu);
    }
    std::string s;
    for (long long v : {c1, dx1, r1, dy1, c2, dx2, r2, dy2}) s += (s.empty() ? "" : ", ") + std::to_string(v);
    return s;
}

void WriteVml(WriteContext& c, const IXLSWorksheet& sheet, const std::vector<const TXLSComment*>& notes,
              const std::vector<XLSFormControl>& controls, int index) {
    c.AddDefault("vml", kCtVml);
    auto part = c.OpenPart(VmlPart(index));
    TXMLWriter& w = part->Writer();
    w.WriteStartElement("xml");
    w.WriteRawAttribute("xmlns:v", "urn:schemas-microsoft-com:vml");
    w.WriteRawAttribute("xmlns:o", "urn:schemas-microsoft-com:office:office");
    w.WriteRawAttribute("xmlns:x", "urn:schemas-microsoft-com:office:excel");
    w.WriteStartElement("o:shapelayout");
    w.WriteRawAttribute("v:ext", "edit");
    w.WriteStartElement("o:idmap");
    w.WriteRawAttribute("v:ext", "edit");
    w.WriteAttribute("data", index);
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("v:shapetype");
    w.WriteRawAttribute("id", "_x0000_t202");
    w.WriteRawAttribute("coordsize", "21600,21600");
    w.WriteRawAttribute("o:spt", "202");
    w.WriteRawAttribute("path", "m,l,21600r21600,l21600,xe");
    w.WriteStartElement("v:stroke");
    w.WriteRawAttribute("joinstyle", "miter");
    w.WriteEndElement();
    w.WriteStartElement("v:path");
    w.WriteRawAttribute("gradientshapeok", "t");
    w.WriteRawAttribute("o:connecttype", "rect");
    w.WriteEndElement();
    w.WriteEndElement();
    // Shape ids are unique in the workbook: 1024 per sheet.
    int id = index * 1024 + 1;
    const SheetGrid grid(sheet);
    for (const TXLSComment* n : notes) {
        const bool visible = n->GetVisible();
        w.WriteStartElement("v:shape");
        w.WriteRawAttribute("id", "_x0000_s" + std::to_string(id++));
        w.WriteRawAttribute("type", "#_x0000_t202");
        // The box where the note holds one, else the usual place beside its cell.
        const XLSShapeAnchor* a = n->NoteShape() ? n->NoteShape()->GetAnchor() : nullptr;
        const std::string place = a && (a->Col2 > a->Col1 || a->Row2 > a->Row1)
                                      ? VmlBoxStyle(*a, grid, 1)
                                      : "position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:108pt;"
                                        "height:59.25pt;z-index:1";
        w.WriteRawAttribute("style", place + ";visibility:" + (visible ? "visible" : "hidden"));
        const std::optional<uint32_t> fill = n->NoteShape() ? n->NoteShape()->Shape.Look.Fill : std::nullopt;
        const std::string colour = fill ? HexColor(*fill) : "#ffffe1";
        w.WriteRawAttribute("fillcolor", colour);
        w.WriteRawAttribute("o:insetmode", "auto");
        w.WriteStartElement("v:fill");
        w.WriteRawAttribute("color2", colour);
        w.WriteEndElement();
        w.WriteStartElement("v:shadow");
        w.WriteRawAttribute("on", "t");
        w.WriteRawAttribute("color", "black");
        w.WriteRawAttribute("obscured", "t");
        w.WriteEndElement();
        w.WriteStartElement("v:path");
        w.WriteRawAttribute("o:connecttype", "none");
        w.WriteEndElement();
        w.WriteStartElement("v:textbox");
        w.WriteRawAttribute("style", "mso-direction-alt:auto");
        w.WriteStartElement("div");
        w.WriteRawAttribute("style", "text-align:left");
        w.WriteString("");
        w.WriteEndElement();
        w.WriteEndElement();
        w.WriteStartElement("x:ClientData");
        w.WriteRawAttribute("ObjectType", "Note");
        w.WriteStartElement("x:MoveWithCells");
        w.WriteEndElement();
        w.WriteStartElement("x:SizeWithCells");
        w.WriteEndElement();
        WriteTextElement(w, "x:Anchor", VmlAnchor(*n));
        WriteTextElement(w, "x:AutoFill", "False");
        WriteTextElement(w, "x:Row", std::to_string(n->GetRow()));
        WriteTextElement(w, "x:Column", std::to_string(n->GetColumn()));
        if (visible) {
            w.WriteStartElement("x:Visible");
            w.WriteEndElement();
        }
        w.WriteEndElement();
        w.WriteEndElement();
    }
    WriteVmlControls(w, sheet, controls, id);
    w.WriteEndElement();
    part->Close();
    WriteControlParts(c, controls, index);
}

} // namespace

// The VML drawing also holds the sheet's form controls.
std::string PlanCommentParts(IXLSWorksheet& sheet, int index, TXLSXRelations& sheetRels) {
    const bool notes = !NotesOf(sheet).empty();
    const std::vector<XLSFormControl> controls = FormControlsOf(sheet);
    if (!notes && controls.empty()) return {};
    if (notes) sheetRels.AddOrGet(RelType("comments"), "../comments" + std::to_string(index) + ".xml");
    PlanControlParts(controls, index, sheetRels);
    return sheetRels.AddOrGet(RelType("vmlDrawing"), "../drawings/vmlDrawing" + std::to_string(index) + ".vml");
}

void WriteSheetControlList(TXMLWriter& w, IXLSWorksheet& sheet, int index, TXLSXRelations& sheetRels) {
    // The VML drawing numbers the notes first, then the controls.
    WriteControlList(w, FormControlsOf(sheet), index, index * 1024 + 1 + static_cast<int>(NotesOf(sheet).size()),
                     sheetRels);
}

void WriteCommentParts(WriteContext& c, IXLSWorksheet& sheet, int index) {
    const std::vector<const TXLSComment*> notes = NotesOf(sheet);
    const std::vector<XLSFormControl> controls = FormControlsOf(sheet);
    if (notes.empty() && controls.empty()) return;
    if (!notes.empty()) WriteCommentsXml(c, notes, index);
    WriteVml(c, sheet, notes, controls, index);
}

} // namespace qm::xls::xlsxout
