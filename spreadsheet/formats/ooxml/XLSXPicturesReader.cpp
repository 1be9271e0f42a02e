#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>

namespace qm::xls::xlsxin {

namespace {

// A cell corner of an anchor: col and row (0-based); false when either is missing.
bool ReadMarker(TXMLReader& r, int32_t& row, int32_t& col) {
    long long c = -1, rw = -1;
    Children(r, [&] {
        if (Is(r, "col")) c = std::atoll(ReadText(r).c_str());
        else if (Is(r, "row")) rw = std::atoll(ReadText(r).c_str());
        else SkipToEnd(r);
    });
    if (c < 0 || rw < 0 || c > MaxColumn || rw > MaxRow) return false;
    row = static_cast<int32_t>(rw);
    col = static_cast<int32_t>(c);
    return true;
}

uint8_t BlipTypeOf(const std::string& data) {
    if (data.size() > 8 && data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return TMSOPicture::btPNG;
    if (data.size() > 3 && static_cast<uint8_t>(data[0]) == 0xFF && static_cast<uint8_t>(data[1]) == 0xD8)
        return TMSOPicture::btJPEG;
    return TMSOPicture::btNone;
}

} // namespace

void SheetReader::ReadPictures(IXLSWorksheet& sheet) {
    std::string part;
    for (int i = 0; i < FSheetRels.Count() && part.empty(); ++i)
        if (EndsWith(FSheetRels.Item(i).Type, "/drawing")) part = FSheetRels.Item(i).Target;
    std::string data;
    if (part.empty() || !FPackage.ReadPart(part, data)) return;
    TXLSXRelations rels;
    FPackage.ReadRelations(part, rels);
    TXMLReader r(data);
    int pictures = 0;
    while (r.Read()) {
        if (r.NodeType() != ntElement || !Is(r, "twoCellAnchor")) continue;
        int32_t r1 = -1, c1 = -1, r2 = -1, c2 = -1;
        std::string embed;
        bool from = false, to = false;
        Children(r, [&] {
            if (Is(r, "from")) from = ReadMarker(r, r1, c1);
            else if (Is(r, "to")) to = ReadMarker(r, r2, c2);
            else if (Is(r, "pic"))
                Children(r, [&] {
                    if (!Is(r, "blipFill")) return SkipToEnd(r);
                    Children(r, [&] {
                        if (Is(r, "blip"))
                            for (int i = 0; i < r.AttributeCount(); ++i)
                                if (EndsWith(r.Attribute(i).Name, ":embed")) embed = r.Attribute(i).Value;
                        SkipToEnd(r);
                    });
                });
            else SkipToEnd(r);
        });
        const TXLSXRelation* rel = embed.empty() ? nullptr : rels.ById(embed);
        // Pictures are drawing objects, numbered in 16 bits.
        if (!from || !to || !rel || ++pictures > 65000) continue;
        std::string image;
        if (!FPackage.ReadPart(rel->Target, image)) continue;
        const uint8_t type = BlipTypeOf(image);
        if (type == TMSOPicture::btNone) {
            FBook.LoadLosses().push_back("工作表“" + sheet.GetName() + "”中的图片 " + rel->Target +
                                         " 不是 PNG 或 JPEG 图片，未读入");
            continue;
        }
        sheet.Pictures().InsertPicture(type, std::vector<uint8_t>(image.begin(), image.end()), r1, c1, std::max(r1, r2),
                                       std::max(c1, c2));
    }
}

} // namespace qm::xls::xlsxin
