#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorksheet.h"

namespace qm::xls::xlsxout {

namespace {

constexpr const char* kCtDrawing = "application/vnd.openxmlformats-officedocument.drawing+xml";
constexpr const char* kNsDrawing = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr const char* kNsDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
// An anchor keeps 1/1024 of a column and 1/256 of a row; the drawing takes English metric units,
// with a column taken as 64 pixels and a row as 20 (9525 units a pixel).
constexpr long long kColumnEmu = 64 * 9525, kRowEmu = 20 * 9525;

struct Placed {
    const TXLSPicture* Picture;
    const TMSOPicture* Image;
    const XLSShapeAnchor* Anchor;
};

// The pictures a save writes: PNG and JPEG images with an anchor on the grid of the file.
std::vector<Placed> PicturesOf(const IXLSWorksheet& sheet) {
    std::vector<Placed> out;
    const TMsoDrawing* d = sheet.GetDrawing();
    if (!d) return out;
    for (int i = 1; i <= d->Pictures().Count(); ++i) {
        const TXLSPicture* p = d->Pictures().GetItem(i);
        const TMSOPicture* image = p ? p->Picture() : nullptr;
        const XLSShapeAnchor* a = p && p->Shape ? p->Shape->GetAnchor() : nullptr;
        if (!image || !a || image->Data.empty() ||
            (image->BlipType != TMSOPicture::btPNG && image->BlipType != TMSOPicture::btJPEG))
            continue;
        out.push_back({p, image, a});
    }
    return out;
}

std::string DrawingName(int index) { return "drawing" + std::to_string(index) + ".xml"; }

void Marker(TXMLWriter& w, const char* name, int col, int dx, int row, int dy) {
    w.WriteStartElement(name);
    w.WriteElementString("xdr:col", std::to_string(col));
    w.WriteElementString("xdr:colOff", std::to_string(dx * kColumnEmu / 1024));
    w.WriteElementString("xdr:row", std::to_string(row));
    w.WriteElementString("xdr:rowOff", std::to_string(dy * kRowEmu / 256));
    w.WriteEndElement();
}

void WritePicture(TXMLWriter& w, const Placed& p, int id, const std::string& relId) {
    const XLSShapeAnchor& a = *p.Anchor;
    w.WriteStartElement("xdr:twoCellAnchor");
    w.WriteRawAttribute("editAs", "oneCell");
    Marker(w, "xdr:from", a.Col1, a.Dx1, a.Row1, a.Dy1);
    Marker(w, "xdr:to", a.Col2, a.Dx2, a.Row2, a.Dy2);
    w.WriteStartElement("xdr:pic");
    w.WriteStartElement("xdr:nvPicPr");
    w.WriteStartElement("xdr:cNvPr");
    w.WriteAttribute("id", id + 1);
    w.WriteAttributeString("name", "Picture " + std::to_string(id));
    w.WriteEndElement();
    w.WriteStartElement("xdr:cNvPicPr");
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("xdr:blipFill");
    w.WriteStartElement("a:blip");
    w.WriteAttributeString("r:embed", relId);
    w.WriteEndElement();
    w.WriteStartElement("a:stretch");
    w.WriteStartElement("a:fillRect");
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("xdr:spPr");
    w.WriteStartElement("a:xfrm");
    w.WriteStartElement("a:off");
    w.WriteAttribute("x", a.Col1 * kColumnEmu + a.Dx1 * kColumnEmu / 1024);
    w.WriteAttribute("y", a.Row1 * kRowEmu + a.Dy1 * kRowEmu / 256);
    w.WriteEndElement();
    w.WriteStartElement("a:ext");
    const long long cx = (a.Col2 - a.Col1) * kColumnEmu + (a.Dx2 - a.Dx1) * kColumnEmu / 1024;
    const long long cy = (a.Row2 - a.Row1) * kRowEmu + (a.Dy2 - a.Dy1) * kRowEmu / 256;
    w.WriteAttribute("cx", cx > 0 ? cx : kColumnEmu);
    w.WriteAttribute("cy", cy > 0 ? cy : kRowEmu);
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("a:prstGeom");
    w.WriteRawAttribute("prst", "rect");
    w.WriteStartElement("a:avLst");
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("xdr:clientData");
    w.WriteEndElement();
    w.WriteEndElement();
}

// The image's part, written the first time any sheet shows it.
std::string MediaPart(WriteContext& c, const TMSOPicture& image) {
    if (auto it = c.Media.find(&image); it != c.Media.end()) return it->second;
    const bool png = image.BlipType == TMSOPicture::btPNG;
    const std::string name = "xl/media/image" + std::to_string(c.Media.size() + 1) + (png ? ".png" : ".jpeg");
    c.AddDefault(png ? "png" : "jpeg", png ? "image/png" : "image/jpeg");
    ZipWriter& zip = c.Package.Zip();
    zip.BeginEntry(name);
    zip.Write(image.Data.data(), image.Data.size());
    zip.EndEntry();
    c.Media[&image] = name;
    return name;
}

} // namespace

std::string PlanDrawingPart(IXLSWorksheet& sheet, int index, TXLSXRelations& sheetRels) {
    if (PicturesOf(sheet).empty()) return {};
    return sheetRels.AddOrGet(RelType("drawing"), "../drawings/" + DrawingName(index));
}

void WriteDrawingParts(WriteContext& c, IXLSWorksheet& sheet, int index) {
    const std::vector<Placed> pictures = PicturesOf(sheet);
    if (pictures.empty()) return;
    TXLSXRelations rels;
    std::vector<std::string> ids;
    for (const Placed& p : pictures)
        ids.push_back(rels.AddOrGet(RelType("image"), "../media/" + MediaPart(c, *p.Image).substr(9)));
    const std::string part = "/xl/drawings/" + DrawingName(index);
    c.Package.AddOverride(part, kCtDrawing);
    auto xml = c.OpenPart(part);
    TXMLWriter& w = xml->Writer();
    w.WriteStartDocument();
    w.WriteStartElement("xdr", "wsDr", kNsDrawing);
    w.WriteRawAttribute("xmlns:a", kNsDrawingMain);
    w.WriteRawAttribute("xmlns:r", kNsRel);
    for (size_t i = 0; i < pictures.size(); ++i) WritePicture(w, pictures[i], static_cast<int>(i) + 1, ids[i]);
    w.WriteEndDocument();
    xml->Close();
    c.WriteRelsPart("/xl/drawings/_rels/" + DrawingName(index) + ".rels", rels);
}

} // namespace qm::xls::xlsxout
