#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

namespace qm::xls::xlsxin {

void SheetReader::ReadComments(IXLSWorksheet& sheet) {
    std::string part;
    for (int i = 0; i < FSheetRels.Count() && part.empty(); ++i)
        if (EndsWith(FSheetRels.Item(i).Type, "/comments")) part = FSheetRels.Item(i).Target;
    std::string data;
    if (part.empty() || !FPackage.ReadPart(part, data)) return;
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
}

} // namespace qm::xls::xlsxin
