#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace qm::xls::xlsxin {

void SheetReader::ReadComments(IXLSWorksheet& sheet) {
    std::string part;
    for (int i = 0; i < FSheetRels.Count() && part.empty(); ++i)
        if (EndsWith(FSheetRels.Item(i).Type, "/comments")) part = FSheetRels.Item(i).Target;
    std::string data;
    // The legacy drawing may hold form controls without any note.
    if (part.empty() || !FPackage.ReadPart(part, data)) return ReadNoteVisibility(sheet);
    TXMLReader r(data);
    std::vector<std::string> authors;
    int notes = 0;
    while (r.Read()) {
        if (r.NodeType() != ntElement) continue;
        if (Is(r, "author")) {
            if (authors.size() < 65536) authors.push_back(ReadText(r));
            else SkipToEnd(r);
        } else if (Is(r, "comment")) {
            int32_t r1, c1, r2, c2;
            const bool cell = ParseXlsxRange(Str(r, "ref"), r1, c1, r2, c2);
            const long long author = Int(r, "authorId", -1);
            std::string text;
            Children(r, [&] {
                if (Is(r, "text")) text = ReadText(r);
                else SkipToEnd(r);
            });
            // Notes are drawing objects, numbered in 16 bits.
            if (!cell || ++notes > 65000) continue;
            TXLSComment* note = sheet.Comments().GetOrAdd(r1, c1);
            if (!note) continue;
            note->SetTextUtf8(text);
            if (author >= 0 && author < static_cast<long long>(authors.size()) && note->NoteShape())
                note->NoteShape()->Author = Utf8ToUtf16(authors[static_cast<size_t>(author)]);
        }
    }
    ReadNoteVisibility(sheet);
}

// A note's shown flag lives in the legacy drawing: <x:Visible/> in the shape's client data (the
// form controls beside the notes are named as left out). The
// drawing is old-style markup that other programs write loosely; one that does not parse leaves
// the notes hidden.
void SheetReader::ReadNoteVisibility(IXLSWorksheet& sheet) {
    std::string part;
    for (int i = 0; i < FSheetRels.Count() && part.empty(); ++i)
        if (EndsWith(FSheetRels.Item(i).Type, "/vmlDrawing")) part = FSheetRels.Item(i).Target;
    std::string data;
    if (part.empty() || !FPackage.ReadPart(part, data)) return;
    try {
        TXMLReader r(data);
        while (r.Read()) {
            if (r.NodeType() != ntElement || !Is(r, "ClientData")) continue;
            const std::string type = Str(r, "ObjectType");
            const bool note = type == "Note";
            // Form controls are not read; the user is told.
            if (!note && !type.empty()) Dropped("控件");
            long long row = -1, column = -1;
            bool visible = false;
            Children(r, [&] {
                if (Is(r, "Row") || Is(r, "Column")) {
                    const bool isRow = Is(r, "Row");
                    const std::string text = ReadText(r);
                    char* end = nullptr;
                    const long long v = std::strtoll(text.c_str(), &end, 10);
                    if (end != text.c_str()) (isRow ? row : column) = v;
                } else if (Is(r, "Visible")) {
                    // Present is shown; some writers spell the value out.
                    const std::string text = ReadText(r);
                    visible = text != "False" && text != "false" && text != "f" && text != "0";
                } else {
                    SkipToEnd(r);
                }
            });
            if (!note || row < 0 || column < 0 || row > INT32_MAX || column > INT32_MAX) continue;
            if (TXLSComment* n = sheet.Comments().Find(static_cast<int32_t>(row), static_cast<int32_t>(column)))
                n->SetVisible(visible);
        }
    } catch (const XmlReadError&) {}
}

} // namespace qm::xls::xlsxin
