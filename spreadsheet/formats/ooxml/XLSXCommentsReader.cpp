#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace qm::xls::xlsxin {

// A note's text with its runs: <t> straight under <text> shows the plain font, each <r> the font
// its <rPr> gives on the workbook's plain font. Phonetic guides are named: the model has none.
void SheetReader::ReadNoteText(TXMLReader& r, NoteText& out) {
    const TXLSStyleFont& plain = FBook.XFs().Fonts().GetFont(0);
    uint64_t runs = 0;
    const auto add = [&](std::optional<TXLSStyleFont> font, const std::string& text) {
        XLSReadBudget::Runs(++runs);
        XLSReadAccount::Spend(sizeof(XLSNoteRun) + (font ? font->Name.size() : 0), XLSReadKind::Shape);
        out.Runs.push_back({static_cast<uint32_t>(out.Text.size()), std::move(font)});
        out.Text += Utf8ToUtf16(text);
    };
    Children(r, [&] {
        if (Is(r, "t")) return add(std::nullopt, ReadText(r));
        if (Is(r, "r")) {
            std::optional<TXLSStyleFont> font;
            std::string text;
            Children(r, [&] {
                if (Is(r, "rPr")) {
                    // The plain font's name and size; a run without a colour shows the automatic one.
                    font = plain;
                    font->Color = TXLSStyleColor(TXLSStyleColor::ctIndexed, 32767);
                    Children(r, [&] {
                        ReadFontChild(r, *font);
                        SkipToEnd(r);
                    });
                } else if (Is(r, "t")) {
                    text += ReadText(r);
                } else {
                    SkipToEnd(r);
                }
            });
            return add(std::move(font), text);
        }
        if (Is(r, "rPh") || Is(r, "phoneticPr")) {
            r.TakeWhole();
            Dropped("批注的注音（拼音指南）");
        }
        SkipToEnd(r);
    });
}

void SheetReader::ReadComments(IXLSWorksheet& sheet) {
    std::string part;
    for (int i = 0; i < FSheetRels.Count() && part.empty(); ++i)
        if (EndsWith(FSheetRels.Item(i).Type, "/comments")) part = FSheetRels.Item(i).Target;
    std::string data;
    // The legacy drawing may hold form controls without any note.
    if (part.empty() || !FPackage.ReadPart(part, data)) return ReadNoteVisibility(sheet);
    TXMLReader r(data);
    // What the part holds beyond notes, authors and texts is named as the sheet's is.
    WatchPassedOver(r);
    std::vector<std::string> authors;
    while (r.Read()) {
        if (r.NodeType() != ntElement) continue;
        if (Is(r, "comments") || Is(r, "authors") || Is(r, "commentList")) continue;
        if (Is(r, "author")) {
            if (authors.size() < 65536) authors.push_back(ReadText(r));
            else SkipToEnd(r);
        } else if (Is(r, "comment")) {
            int32_t r1, c1, r2, c2;
            const bool cell = ParseXlsxRange(Str(r, "ref"), r1, c1, r2, c2);
            const long long author = Int(r, "authorId", -1);
            // A number the format itself calls unused.
            r.Use(r.IndexOfAttribute("shapeId"));
            NoteText text;
            Children(r, [&] {
                if (Is(r, "text")) ReadNoteText(r, text);
                else SkipToEnd(r);
            });
            if (!cell) continue;
            TXLSComment* note = sheet.Comments().GetOrAdd(r1, c1);
            if (!note) continue;
            note->SetText(std::move(text.Text));
            note->SetRuns(std::move(text.Runs));
            if (author >= 0 && author < static_cast<long long>(authors.size()) && note->NoteShape())
                note->NoteShape()->Note()->Author =
                    XLSReadAccount::Kept(XLSReadKind::Shape, Utf8ToUtf16(authors[static_cast<size_t>(author)]));
        }
    }
    ReadNoteVisibility(sheet);
}

namespace {

// The caption of a legacy shape: the text of its paragraphs, lines broken at <br>.
std::string VmlText(TXMLReader& r) {
    std::string text;
    int paragraphs = 0;
    Children(r, [&] {
        if (!Is(r, "div") && !Is(r, "p")) return SkipToEnd(r);
        if (paragraphs++) text += '\n';
        if (r.IsEmptyElement()) return;
        const int depth = r.Depth();
        while (r.Read()) {
            if (r.NodeType() == ntEndElement && r.Depth() == depth) break;
            if (r.NodeType() == ntText || r.NodeType() == ntCDATA) text += r.Value();
            else if (r.NodeType() == ntElement && Is(r, "br")) text += '\n';
        }
    });
    return text;
}

// "#ffffe1", "#f00" or "#ffffe1 [80]" as 0xRRGGBB; none for a named system colour or anything else.
std::optional<uint32_t> VmlColor(std::string t) {
    if (const size_t space = t.find(' '); space != std::string::npos) t.resize(space);
    if (t.size() == 4 && t[0] == '#') t = std::string("#") + t[1] + t[1] + t[2] + t[2] + t[3] + t[3];
    if (t.size() != 7 || t[0] != '#' || t.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        return std::nullopt;
    return static_cast<uint32_t>(std::strtoul(t.c_str() + 1, nullptr, 16));
}

void ReadClientData(TXMLReader& r, VmlShape& s) {
    s.Type = Str(r, "ObjectType");
    int at = 0, anchor = -1, move = -1, size = -1;
    Children(r, [&] {
        std::string name(r.LocalName());
        if (name == "Anchor") anchor = at;
        else if (name == "MoveWithCells") move = at;
        else if (name == "SizeWithCells") size = at;
        ++at;
        s.Data[name] = XLSReadAccount::Kept(XLSReadKind::Shape, ReadText(r), XLSReadAccount::kObjectCost + name.size());
    });
    s.OldFlagOrder = anchor >= 0 && anchor < size && size < move;
}

} // namespace

// A note's shown flag lives in the legacy drawing: <x:Visible/> in the shape's client data; form
// controls live there too. The drawing is old-style markup that other programs write loosely; one
// that does not parse leaves the notes hidden and its controls unread.
void SheetReader::ReadNoteVisibility(IXLSWorksheet& sheet) {
    std::string part;
    for (int i = 0; i < FSheetRels.Count() && part.empty(); ++i)
        if (EndsWith(FSheetRels.Item(i).Type, "/vmlDrawing")) part = FSheetRels.Item(i).Target;
    std::string data;
    if (part.empty() || !FPackage.ReadPart(part, data)) return;
    const auto take = [&](const VmlShape& s) {
        if (s.Type.empty()) return;
        // The stand-in picture of an embedded object or an ActiveX control: named with its object.
        if (s.Type == "Pict" && (FDropped.Contains("嵌入对象") || FOtherControls)) return;
        if (s.Type != "Note") {
            // Kinds the model can't hold are named.
            if (!AddVmlControl(s, sheet)) Dropped("控件");
            return;
        }
        auto number = [&](const char* name) {
            const auto it = s.Data.find(name);
            if (it == s.Data.end()) return -1LL;
            char* end = nullptr;
            const long long v = std::strtoll(it->second.c_str(), &end, 10);
            return end != it->second.c_str() ? v : -1LL;
        };
        const long long row = number("Row"), column = number("Column");
        // Present is shown; some writers spell the value out.
        const auto v = s.Data.find("Visible");
        const bool visible =
            v != s.Data.end() && v->second != "False" && v->second != "false" && v->second != "f" && v->second != "0";
        if (row < 0 || column < 0 || row > INT32_MAX || column > INT32_MAX) return;
        TXLSComment* n = sheet.Comments().Find(static_cast<int32_t>(row), static_cast<int32_t>(column));
        if (!n) return;
        n->SetVisible(visible);
        // The box's place and size, and its fill.
        if (TMsoShapeContainer* k = n->NoteShape()) {
            if (XLSShapeAnchor a; ReadVmlAnchor(s, Grid(sheet), a)) k->Anchor() = a;
            if (const std::optional<uint32_t> fill = VmlColor(s.Fill)) k->Shape.Look.Fill = fill;
        }
    };
    try {
        TXMLReader r(data);
        while (r.Read()) {
            if (r.NodeType() != ntElement) continue;
            VmlShape s;
            if (Is(r, "shape")) {
                s.Id = Str(r, "o:spid", Str(r, "id"));
                s.Style = Str(r, "style");
                s.Fill = Str(r, "fillcolor");
                Children(r, [&] {
                    if (Is(r, "textbox")) s.Text = VmlText(r);
                    else if (Is(r, "ClientData")) ReadClientData(r, s);
                    else SkipToEnd(r);
                });
            } else if (Is(r, "ClientData")) {
                ReadClientData(r, s);
            } else {
                continue;
            }
            take(s);
        }
    } catch (const XmlReadError&) {}
}

} // namespace qm::xls::xlsxin
