#include "spreadsheet/formats/ooxml/XLSXGroups.h"
#include "spreadsheet/formats/ooxml/XLSXImages.h"
#include "spreadsheet/formats/ooxml/XLSXSheetGrid.h"
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"
#include "spreadsheet/model/XLSPresetShapes.h"

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <cstdio>

namespace qm::xls::xlsxout {

namespace {

constexpr const char* kCtDrawing = "application/vnd.openxmlformats-officedocument.drawing+xml";
constexpr const char* kNsDrawing = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr const char* kNsDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";

// What a drawing part shows, in the order of the sheet's shapes: pictures, and drawn text boxes
// and simple shapes.
struct Placed {
    const TMsoShapeContainer* Shape = nullptr;
    const XLSShapeAnchor* Anchor = nullptr;
    const TMSOPicture* Image = nullptr; // a picture
    XLSXImageFile File;
    std::u16string Text; // a shape
    const char* Geometry = "rect";
    bool TextBox = false;
    std::shared_ptr<XlsxGroup> Group; // a group of pictures and shapes
};

std::vector<Placed> PlacedShapes(const IXLSWorksheet& sheet) {
    std::vector<Placed> out;
    const TMsoDrawing* d = sheet.GetDrawing();
    if (!d) return out;
    for (const auto& sp : d->Shapes().All()) {
        const TMsoShapeContainer& s = *sp;
        const XLSShapeAnchor* a = s.GetAnchor();
        Placed p;
        p.Shape = &s;
        if (s.GetKind() == TMsoShapeContainer::skKept && static_cast<const MSOShapeKept&>(s).IsGroup) {
            p.Group = std::make_shared<XlsxGroup>();
            if (!XlsxGroupOf(static_cast<const MSOShapeKept&>(s), *d, *p.Group)) continue;
            p.Anchor = &p.Group->Shape.Anchor;
            out.push_back(std::move(p));
            continue;
        }
        if (!a) continue;
        p.Anchor = a;
        if (s.GetKind() == TMsoShapeContainer::skPictureFrame) {
            const uint32_t index = static_cast<const TMSOShapePictureFrame&>(s).PictureIndex;
            p.Image = index ? d->Group().Pictures().Get(static_cast<int>(index) - 1) : nullptr;
            if (!p.Image || !ImageFileOf(*p.Image, p.File)) continue;
        } else if (s.GetKind() == TMsoShapeContainer::skDrawn) {
            p.Text = static_cast<const XLSDrawnShape&>(s).Text;
            if (!(p.Geometry = XlsxGeometryOf(s, p.TextBox))) continue;
        } else if (s.GetKind() == TMsoShapeContainer::skKept) {
            const auto& k = static_cast<const MSOShapeKept&>(s);
            if (k.IsGroup || k.Chart || !(p.Geometry = XlsxGeometryOf(s, p.TextBox))) continue;
            p.Text = k.Text;
        } else {
            continue;
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::string DrawingName(int index) { return "drawing" + std::to_string(index) + ".xml"; }

// A corner's cell and its offsets into it, in English metric units.
void Marker(TXMLWriter& w, const char* name, int32_t col, int64_t dx, int32_t row, int64_t dy) {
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

void Xfrm(TXMLWriter& w, const SheetGrid& g, const XLSShapeAnchor& a, bool flipH = false, bool flipV = false) {
    const Box b = BoxOf(a, g);
    w.WriteStartElement("a:xfrm");
    if (flipH) w.WriteRawAttribute("flipH", "1");
    if (flipV) w.WriteRawAttribute("flipV", "1");
    w.WriteStartElement("a:off");
    w.WriteAttribute("x", b.X);
    w.WriteAttribute("y", b.Y);
    w.WriteEndElement();
    w.WriteStartElement("a:ext");
    w.WriteAttribute("cx", b.Cx);
    w.WriteAttribute("cy", b.Cy);
    w.WriteEndElement();
    w.WriteEndElement();
}

void Geometry(TXMLWriter& w, const char* prst, std::optional<long long> adj = std::nullopt) {
    w.WriteStartElement("a:prstGeom");
    w.WriteRawAttribute("prst", prst);
    w.WriteStartElement("a:avLst");
    if (adj) {
        w.WriteStartElement("a:gd");
        w.WriteRawAttribute("name", "adj");
        w.WriteAttributeString("fmla", "val " + std::to_string(*adj));
        w.WriteEndElement();
    }
    w.WriteEndElement();
    w.WriteEndElement();
}

// A drawn outline's first adjust value as the .xlsx says it.
std::optional<long long> AdjustOf(const TMsoShapeContainer& s) {
    return s.Adjust ? AdjustToXlsx(s.ShapeType, *s.Adjust) : std::nullopt;
}

void Empty(TXMLWriter& w, const char* name) {
    w.WriteStartElement(name);
    w.WriteEndElement();
}

void SolidFill(TXMLWriter& w, uint32_t rgb) {
    char hex[7];
    std::snprintf(hex, sizeof hex, "%06X", rgb & 0xFFFFFFu);
    w.WriteStartElement("a:solidFill");
    w.WriteStartElement("a:srgbClr");
    w.WriteRawAttribute("val", hex);
    w.WriteEndElement();
    w.WriteEndElement();
}

// A text run's font: the shape's, else the plain 11-point one.
void RunFont(TXMLWriter& w, const XLSShapeLook& look) {
    w.WriteStartElement("a:rPr");
    w.WriteRawAttribute("lang", "zh-CN");
    w.WriteAttribute("sz", look.FontHeight ? look.FontHeight * 5 : 1100);
    if (look.Bold) w.WriteRawAttribute("b", "1");
    if (look.Italic) w.WriteRawAttribute("i", "1");
    if (look.FontColor) SolidFill(w, *look.FontColor);
    if (!look.FontName.empty()) {
        for (const char* script : {"a:latin", "a:ea"}) {
            w.WriteStartElement(script);
            w.WriteAttributeString("typeface", look.FontName);
            w.WriteEndElement();
        }
    }
    w.WriteEndElement();
}

// The macro the object runs, as the office programs name one of this workbook; empty for none.
std::string MacroText(const Placed& p) {
    return p.Shape && !p.Shape->Macro.empty() ? "[0]!" + p.Shape->Macro : std::string();
}

void WritePicture(TXMLWriter& w, const SheetGrid& g, const Placed& p, int id, const std::string& relId) {
    w.WriteStartElement("xdr:pic");
    if (const std::string macro = MacroText(p); !macro.empty()) w.WriteAttributeString("macro", macro);
    w.WriteStartElement("xdr:nvPicPr");
    w.WriteStartElement("xdr:cNvPr");
    w.WriteAttribute("id", id + 1);
    w.WriteAttributeString("name", "Picture " + std::to_string(id));
    w.WriteEndElement();
    Empty(w, "xdr:cNvPicPr");
    w.WriteEndElement();
    w.WriteStartElement("xdr:blipFill");
    w.WriteStartElement("a:blip");
    w.WriteAttributeString("r:embed", relId);
    w.WriteEndElement();
    w.WriteStartElement("a:stretch");
    Empty(w, "a:fillRect");
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("xdr:spPr");
    Xfrm(w, g, *p.Anchor);
    Geometry(w, "rect");
    w.WriteEndElement();
    w.WriteEndElement();
}

// A text box or simple shape: its fill, line and font (by default a white fill, a thin black
// line, the plain font), its text one paragraph a line.
void WriteShape(TXMLWriter& w, const SheetGrid& g, const Placed& p, int id) {
    const bool line = std::string_view(p.Geometry) == "line";
    w.WriteStartElement("xdr:sp");
    w.WriteAttributeString("macro", MacroText(p));
    w.WriteRawAttribute("textlink", "");
    w.WriteStartElement("xdr:nvSpPr");
    w.WriteStartElement("xdr:cNvPr");
    w.WriteAttribute("id", id + 1);
    w.WriteAttributeString("name", (p.TextBox ? "TextBox " : "Shape ") + std::to_string(id));
    w.WriteEndElement();
    w.WriteStartElement("xdr:cNvSpPr");
    if (p.TextBox) w.WriteRawAttribute("txBox", "1");
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("xdr:spPr");
    const uint32_t flags = p.Shape->ShapeFlags;
    Xfrm(w, g, *p.Anchor, flags & 0x40, ((flags & 0x80) != 0) != PresetFlipsVertically(p.Shape->ShapeType));
    Geometry(w, p.Geometry, AdjustOf(*p.Shape));
    const XLSShapeLook& look = p.Shape->Look;
    if (!line && look.NoFill) Empty(w, "a:noFill");
    else if (!line) SolidFill(w, look.Fill.value_or(0xFFFFFF));
    w.WriteStartElement("a:ln");
    w.WriteAttribute("w", look.LineWidth.value_or(9525));
    if (look.NoLine) Empty(w, "a:noFill");
    else SolidFill(w, look.Line.value_or(0));
    w.WriteEndElement();
    w.WriteEndElement();
    if (!line) {
        w.WriteStartElement("xdr:txBody");
        w.WriteStartElement("a:bodyPr");
        w.WriteRawAttribute("vertOverflow", "clip");
        w.WriteRawAttribute("wrap", "square");
        w.WriteRawAttribute("anchor", "t");
        w.WriteEndElement();
        Empty(w, "a:lstStyle");
        const std::string text = qm::Utf16ToUtf8(p.Text);
        size_t at = 0;
        do {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string para = text.substr(at, end - at);
            if (!para.empty() && para.back() == '\r') para.pop_back();
            w.WriteStartElement("a:p");
            if (!para.empty()) {
                w.WriteStartElement("a:r");
                RunFont(w, look);
                WriteTextElement(w, "a:t", para);
                w.WriteEndElement();
            }
            w.WriteEndElement();
            at = end + 1;
        } while (at <= text.size());
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

void WritePlaced(TXMLWriter& w, const SheetGrid& g, const Placed& p, int id, const std::vector<std::string>& relIds) {
    const XLSShapeAnchor& a = *p.Anchor;
    w.WriteStartElement("xdr:twoCellAnchor");
    w.WriteRawAttribute("editAs", EditAs(a.Placement));
    Marker(w, "xdr:from", a.Col1, a.Dx1Emu, a.Row1, a.Dy1Emu);
    Marker(w, "xdr:to", a.Col2, a.Dx2Emu, a.Row2, a.Dy2Emu);
    if (p.Group) {
        // Ids of a group's shapes stay clear of the other shapes' and the charts'.
        const Box b = BoxOf(a, g);
        int next = 100000 + id * 1000;
        WriteXlsxGroup(w, *p.Group, b.X, b.Y, b.Cx, b.Cy, relIds, next);
    } else if (p.Image) {
        WritePicture(w, g, p, id, relIds.front());
    } else {
        WriteShape(w, g, p, id);
    }
    Empty(w, "xdr:clientData");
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

} // namespace

const char* EditAs(XLSPlacement placement) {
    switch (placement) {
    case XLSPlacement::MoveAndSize: return "twoCell";
    case XLSPlacement::MoveOnly: return "oneCell";
    case XLSPlacement::Absolute: return "absolute";
    }
    return "twoCell";
}

std::string PlanDrawingPart(IXLSWorksheet& sheet, int index, TXLSXRelations& sheetRels) {
    if (PlacedShapes(sheet).empty() && !HasChartFrames(sheet)) return {};
    return sheetRels.AddOrGet(RelType("drawing"), "../drawings/" + DrawingName(index));
}

void WriteDrawingParts(WriteContext& c, IXLSWorksheet& sheet, int index) {
    const std::vector<Placed> shapes = PlacedShapes(sheet);
    if (shapes.empty() && !HasChartFrames(sheet)) return;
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
    c.Package.AddOverride(part, kCtDrawing);
    auto xml = c.OpenPart(part);
    TXMLWriter& w = xml->Writer();
    w.WriteStartDocument();
    w.WriteStartElement("xdr", "wsDr", kNsDrawing);
    w.WriteRawAttribute("xmlns:a", kNsDrawingMain);
    w.WriteRawAttribute("xmlns:r", kNsRel);
    for (size_t i = 0; i < shapes.size(); ++i) WritePlaced(w, grid, shapes[i], static_cast<int>(i) + 1, ids[i]);
    WriteChartFrames(w, charts, static_cast<int>(shapes.size()) + 1);
    w.WriteEndDocument();
    xml->Close();
    c.WriteRelsPart("/xl/drawings/_rels/" + DrawingName(index) + ".rels", rels);
}

} // namespace qm::xls::xlsxout
