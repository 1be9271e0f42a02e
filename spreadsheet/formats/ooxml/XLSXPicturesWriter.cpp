#include "spreadsheet/formats/ooxml/XLSXGroups.h"
#include "spreadsheet/formats/ooxml/XLSXImages.h"
#include "spreadsheet/formats/ooxml/XLSXSheetGrid.h"
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <cstdio>
#include <cstdlib>

namespace qm::xls::xlsxout {

namespace {

constexpr const char* kPicturesWriterCtDrawing = "application/vnd.openxmlformats-officedocument.drawing+xml";
constexpr const char* kPicturesWriterNsDrawing = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr const char* kPicturesWriterNsDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";

// What a drawing part shows, in the order of the sheet's shapes: pictures, drawn text boxes and
// simple shapes, and groups of these, each by its kind.
struct Placed {
    const TMsoShapeContainer* Shape = nullptr;
    const XLSShapeAnchor* Anchor = nullptr;
    const TMSOPicture* Image = nullptr; // a picture
    XLSXImageFile File;
    std::shared_ptr<XlsxGroup> Group; // a group of pictures and shapes
};

std::vector<Placed> PlacedShapes(const IXLSWorksheet& sheet) {
    std::vector<Placed> out;
    const TMsoDrawing* d = sheet.GetDrawing();
    if (!d) return out;
    for (const auto& sp : d->Shapes().All()) {
        const TMsoShapeContainer& s = *sp;
        Placed p;
        p.Shape = &s;
        p.Anchor = s.GetAnchor();
        // Notes, controls and charts have parts of their own; arrows are made by readers; a shape
        // kept as another format gave it has no element here (the save names it).
        const bool placed =
            std::visit(XLSOverloads{
                           [&](const XLSPayload::Group&) {
                               p.Group = std::make_shared<XlsxGroup>();
                               if (!XlsxGroupOf(s, *d, *p.Group)) return false;
                               p.Anchor = &p.Group->Anchor;
                               return true;
                           },
                           [&](const XLSPayload::Picture&) {
                               const uint32_t index = s.Shape.PictureIndex;
                               p.Image = index ? d->Group().Pictures().Get(static_cast<int>(index) - 1) : nullptr;
                               return p.Anchor && p.Image && ImageFileOf(*p.Image, p.File);
                           },
                           [&](const XLSPayload::Drawn&) { return p.Anchor != nullptr; },
                           [](const XLSPayload::Note&) { return false; },
                           [](const XLSPayload::Control&) { return false; },
                           [](const XLSPayload::Chart&) { return false; },
                           [](const XLSPayload::FilterArrow&) { return false; },
                           [](const XLSPayload::Kept&) { return false; },
                       },
                       s.Payload);
        if (placed) out.push_back(std::move(p));
    }
    return out;
}

void PicturesWriterEmpty(TXMLWriter& w, const char* name) {
    w.WriteStartElement(name);
    w.WriteEndElement();
}

std::string DrawingName(int index) { return "drawing" + std::to_string(index) + ".xml"; }

// A corner's cell and its offsets into it, in English metric units.
void PicturesWriterMarker(TXMLWriter& w, const char* name, int32_t col, int64_t dx, int32_t row, int64_t dy) {
    w.WriteStartElement(name);
    w.WriteElementString("xdr:col", std::to_string(col));
    w.WriteElementString("xdr:colOff", std::to_string(dx));
    w.WriteElementString("xdr:row", std::to_string(row));
    w.WriteElementString("xdr:rowOff", std::to_string(dy));
    w.WriteEndElement();
}

struct Box {
    long long X, Y, Cx, Cy;
};

// The box on the sheet; an empty one (in hidden lines, say) is given a plain cell's size.
Box BoxOf(const XLSShapeAnchor& a, const SheetGrid& g) {
    const long long x = g.X(a.Col1, a.Dx1Emu), y = g.Y(a.Row1, a.Dy1Emu);
    const long long cx = g.X(a.Col2, a.Dx2Emu) - x, cy = g.Y(a.Row2, a.Dy2Emu) - y;
    return {x, y, cx > 0 ? cx : 64 * SheetGrid::kEmuPerPixel, cy > 0 ? cy : 20 * SheetGrid::kEmuPerPixel};
}

// The macro the object runs, as the office programs name one of this workbook; empty for none.
std::string MacroText(const Placed& p) {
    return p.Shape && !p.Shape->Macro.empty() ? "[0]!" + p.Shape->Macro : std::string();
}

// A picture or drawn shape over its anchor's box.
XlsxShapeOut ShapeOut(const SheetGrid& g, const Placed& p, int id) {
    XlsxShapeOut out;
    out.Id = id + 1;
    out.TextBox = p.Shape->GetKind() == XLSShapeKind::TextBox;
    out.Line = p.Shape->IsLine();
    out.Name = (p.Image ? "Picture " : out.TextBox ? "TextBox " : "Shape ") + std::to_string(id);
    out.Macro = MacroText(p);
    const Box b = BoxOf(*p.Anchor, g);
    out.X = b.X, out.Y = b.Y, out.Cx = b.Cx, out.Cy = b.Cy;
    out.Value = &p.Shape->Shape;
    return out;
}

void WritePlaced(TXMLWriter& w, const SheetGrid& g, const Placed& p, int id, const std::vector<std::string>& relIds) {
    const XLSShapeAnchor& a = *p.Anchor;
    w.WriteStartElement("xdr:twoCellAnchor");
    w.WriteRawAttribute("editAs", EditAs(a.Placement));
    PicturesWriterMarker(w, "xdr:from", a.Col1, a.Dx1Emu, a.Row1, a.Dy1Emu);
    PicturesWriterMarker(w, "xdr:to", a.Col2, a.Dx2Emu, a.Row2, a.Dy2Emu);
    if (p.Group) {
        // Ids of a group's shapes stay clear of the other shapes' and the charts'.
        const Box b = BoxOf(a, g);
        int next = 100000 + id * 1000;
        WriteXlsxGroup(w, *p.Group, b.X, b.Y, b.Cx, b.Cy, relIds, next);
    } else if (p.Image) {
        WriteXlsxPicture(w, ShapeOut(g, p, id), relIds.front());
    } else {
        WriteXlsxShape(w, ShapeOut(g, p, id));
    }
    PicturesWriterEmpty(w, "xdr:clientData");
    w.WriteEndElement();
}

// The image's part, written the first time any sheet shows it.
std::string MediaPart(WriteContext& c, const TMSOPicture* image, const XLSXImageFile& file) {
    if (auto it = c.Media.find(image); it != c.Media.end()) return it->second;
    const std::string name = "xl/media/image" + std::to_string(c.Media.size() + 1) + "." + file.Extension;
    c.AddDefault(file.Extension, file.ContentType);
    ZipWriter& zip = c.Package.Zip();
    zip.BeginEntry(name);
    zip.Write(file.Bytes.data(), file.Bytes.size());
    zip.EndEntry();
    c.Media[image] = name;
    return name;
}

// A kept anchor with the ids of its shapes clear of those this drawing gives its own (1 to used,
// and from 100000 in groups); the rest stays as the file had it.
std::string FreeShapeIds(std::string frame, int used) {
    for (size_t at = frame.find("cNvPr "); at != std::string::npos; at = frame.find("cNvPr ", at + 1)) {
        const size_t end = frame.find('>', at), id = frame.find(" id=\"", at);
        if (id == std::string::npos || id > end) continue;
        const size_t from = id + 5, to = frame.find('"', from);
        const long long n = std::atoll(frame.substr(from, to - from).c_str());
        if ((n >= 1 && n <= used) || n >= 100000) frame.replace(from, to - from, std::to_string(90000 + n % 10000));
    }
    return frame;
}

} // namespace

const char* EditAs(XLSPlacement placement) {
    switch (placement) {
    case XLSPlacement::MoveAndSize: return "twoCell";
    case XLSPlacement::MoveOnly: return "oneCell";
    case XLSPlacement::Absolute: return "absolute";
    }
    return "twoCell";
}

std::string PlanDrawingPart(IXLSWorksheet& sheet, int index, TXLSXRelations& sheetRels, bool slicers) {
    if (PlacedShapes(sheet).empty() && !HasChartFrames(sheet) && !slicers) return {};
    return sheetRels.AddOrGet(RelType("drawing"), "../drawings/" + DrawingName(index));
}

void WriteDrawingParts(WriteContext& c, IXLSWorksheet& sheet, int index) {
    const std::vector<Placed> shapes = PlacedShapes(sheet);
    const std::vector<std::string> slicers = SlicerFrames(c, sheet);
    if (shapes.empty() && !HasChartFrames(sheet) && slicers.empty()) return;
    TXLSXRelations rels;
    std::vector<std::vector<std::string>> ids;
    auto image = [&](const TMSOPicture* picture, const XLSXImageFile& file) {
        return rels.AddOrGet(RelType("image"), "../media/" + MediaPart(c, picture, file).substr(9));
    };
    for (const Placed& p : shapes) {
        std::vector<std::string>& mine = ids.emplace_back();
        if (p.Group) {
            ForEachGroupLeaf(p.Group->Children, [&](const XlsxGroupChild& child) {
                mine.push_back(child.Image ? image(child.Image, child.File) : std::string());
            });
        } else {
            mine.push_back(p.Image ? image(p.Image, p.File) : std::string());
        }
    }
    const SheetGrid grid(sheet);
    const std::vector<ChartFrame> charts = WriteSheetCharts(c, sheet, grid, rels);
    const std::string part = "/xl/drawings/" + DrawingName(index);
    c.Package.AddOverride(part, kPicturesWriterCtDrawing);
    auto xml = c.OpenPart(part);
    TXMLWriter& w = xml->Writer();
    w.WriteStartDocument();
    w.WriteStartElement("xdr", "wsDr", kPicturesWriterNsDrawing);
    w.WriteRawAttribute("xmlns:a", kPicturesWriterNsDrawingMain);
    w.WriteRawAttribute("xmlns:r", kNsRel);
    for (size_t i = 0; i < shapes.size(); ++i) WritePlaced(w, grid, shapes[i], static_cast<int>(i) + 1, ids[i]);
    WriteChartFrames(w, charts, static_cast<int>(shapes.size()) + 1);
    const int used = static_cast<int>(shapes.size() + charts.size());
    for (const std::string& frame : slicers) w.WriteRaw(FreeShapeIds(frame, used));
    w.WriteEndDocument();
    xml->Close();
    c.WriteRelsPart("/xl/drawings/_rels/" + DrawingName(index) + ".rels", rels);
}

} // namespace qm::xls::xlsxout
