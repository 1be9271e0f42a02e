#include "spreadsheet/formats/ooxml/XLSXGroups.h"

#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"
#include "spreadsheet/formats/ooxml/XMLWriter.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSPresetShapes.h"
#include "spreadsheet/model/XLSStrings.h"

#include <algorithm>
#include <memory>

namespace qm::xls {

namespace {

const char* ChildGeometry(const XLSGroupChild& c, bool& textBox) {
    textBox = c.ShapeType == 202 || c.ObjType == 6;
    switch (c.ShapeType) {
    case 1: return "rect";
    case 2: return "roundRect";
    case 3: return "ellipse";
    case 20: return "line";
    case 202: return "rect";
    default: break;
    }
    if (const char* preset = PresetOfShapeType(c.ShapeType)) return preset;
    switch (c.ObjType) {
    case 1: return "line";
    case 2: return "rect";
    case 3: return "ellipse";
    case 6: return "rect";
    default: return nullptr;
    }
}

void Empty(TXMLWriter& w, const char* name) {
    w.WriteStartElement(name);
    w.WriteEndElement();
}

void Xfrm(TXMLWriter& w, const char* name, long long x, long long y, long long cx, long long cy, bool flipH = false,
          bool flipV = false) {
    w.WriteStartElement(name);
    if (flipH) w.WriteRawAttribute("flipH", "1");
    if (flipV) w.WriteRawAttribute("flipV", "1");
    w.WriteStartElement("a:off");
    w.WriteAttribute("x", x);
    w.WriteAttribute("y", y);
    w.WriteEndElement();
    w.WriteStartElement("a:ext");
    w.WriteAttribute("cx", cx);
    w.WriteAttribute("cy", cy);
    w.WriteEndElement();
}

void ChildXfrm(TXMLWriter& w, const XLSGroupChild& c) {
    Xfrm(w, "a:xfrm", c.Left, c.Top, std::max<long long>(0, c.Right - c.Left), std::max<long long>(0, c.Bottom - c.Top),
         c.FlipH, c.FlipV != PresetFlipsVertically(c.ShapeType));
    w.WriteEndElement();
}

void Geometry(TXMLWriter& w, const char* prst, const XLSGroupChild* c = nullptr) {
    w.WriteStartElement("a:prstGeom");
    w.WriteRawAttribute("prst", prst);
    const std::optional<long long> adj = c && c->Adjust ? AdjustToXlsx(c->ShapeType, *c->Adjust) : std::nullopt;
    if (adj) {
        w.WriteStartElement("a:avLst");
        w.WriteStartElement("a:gd");
        w.WriteRawAttribute("name", "adj");
        w.WriteAttributeString("fmla", "val " + std::to_string(*adj));
        w.WriteEndElement();
        w.WriteEndElement();
    } else {
        Empty(w, "a:avLst");
    }
    w.WriteEndElement();
}

void SolidFill(TXMLWriter& w, const char* rgb) {
    w.WriteStartElement("a:solidFill");
    w.WriteStartElement("a:srgbClr");
    w.WriteRawAttribute("val", rgb);
    w.WriteEndElement();
    w.WriteEndElement();
}

void NonVisual(TXMLWriter& w, const char* name, int id, const std::string& label) {
    w.WriteStartElement(name);
    w.WriteAttribute("id", id);
    w.WriteAttributeString("name", label);
    w.WriteEndElement();
}

void WriteChildPicture(TXMLWriter& w, const XlsxGroupChild& c, int id, const std::string& relId) {
    w.WriteStartElement("xdr:pic");
    w.WriteStartElement("xdr:nvPicPr");
    NonVisual(w, "xdr:cNvPr", id, "Picture " + std::to_string(id));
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
    ChildXfrm(w, *c.Child);
    Geometry(w, "rect");
    w.WriteEndElement();
    w.WriteEndElement();
}

void WriteChildShape(TXMLWriter& w, const XlsxGroupChild& c, int id) {
    const bool line = std::string_view(c.Geometry) == "line";
    w.WriteStartElement("xdr:sp");
    w.WriteRawAttribute("macro", "");
    w.WriteRawAttribute("textlink", "");
    w.WriteStartElement("xdr:nvSpPr");
    NonVisual(w, "xdr:cNvPr", id, (c.TextBox ? "TextBox " : "Shape ") + std::to_string(id));
    w.WriteStartElement("xdr:cNvSpPr");
    if (c.TextBox) w.WriteRawAttribute("txBox", "1");
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("xdr:spPr");
    ChildXfrm(w, *c.Child);
    Geometry(w, c.Geometry, c.Child);
    if (!line) SolidFill(w, "FFFFFF");
    w.WriteStartElement("a:ln");
    w.WriteRawAttribute("w", "9525");
    SolidFill(w, "000000");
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
        const std::string text = Utf16ToUtf8(c.Child->Text);
        size_t at = 0;
        do {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string para = text.substr(at, end - at);
            if (!para.empty() && para.back() == '\r') para.pop_back();
            w.WriteStartElement("a:p");
            if (!para.empty()) {
                w.WriteStartElement("a:r");
                w.WriteStartElement("a:rPr");
                w.WriteRawAttribute("lang", "zh-CN");
                w.WriteRawAttribute("sz", "1100");
                w.WriteEndElement();
                xlsxout::WriteTextElement(w, "a:t", para);
                w.WriteEndElement();
            }
            w.WriteEndElement();
            at = end + 1;
        } while (at <= text.size());
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

} // namespace

namespace {

bool ChildrenOf(const std::vector<XLSGroupChild>& in, const TMsoDrawing& d, std::vector<XlsxGroupChild>& out) {
    for (const XLSGroupChild& c : in) {
        XlsxGroupChild x;
        x.Child = &c;
        if (c.IsGroup) {
            if (!ChildrenOf(c.Children, d, x.Children)) return false;
        } else if (c.ShapeType == 75) {
            x.Image = c.PictureIndex ? d.Group().Pictures().Get(static_cast<int>(c.PictureIndex) - 1) : nullptr;
            if (!x.Image || !ImageFileOf(*x.Image, x.File)) return false;
        } else if (!(x.Geometry = ChildGeometry(c, x.TextBox))) {
            return false;
        }
        out.push_back(std::move(x));
    }
    return true;
}

void GroupStart(TXMLWriter& w, int& id, long long x, long long y, long long cx, long long cy, long long chX,
                long long chY, long long chCx, long long chCy, bool flipH, bool flipV) {
    w.WriteStartElement("xdr:grpSp");
    w.WriteStartElement("xdr:nvGrpSpPr");
    NonVisual(w, "xdr:cNvPr", id, "Group " + std::to_string(id));
    ++id;
    Empty(w, "xdr:cNvGrpSpPr");
    w.WriteEndElement();
    w.WriteStartElement("xdr:grpSpPr");
    Xfrm(w, "a:xfrm", x, y, cx, cy, flipH, flipV);
    w.WriteStartElement("a:chOff");
    w.WriteAttribute("x", chX);
    w.WriteAttribute("y", chY);
    w.WriteEndElement();
    w.WriteStartElement("a:chExt");
    w.WriteAttribute("cx", std::max<long long>(1, chCx));
    w.WriteAttribute("cy", std::max<long long>(1, chCy));
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteEndElement();
}

void WriteChildren(TXMLWriter& w, const std::vector<XlsxGroupChild>& children, const std::vector<std::string>& relIds,
                   size_t& leaf, int& id) {
    for (const XlsxGroupChild& c : children) {
        const XLSGroupChild& s = *c.Child;
        if (s.IsGroup) {
            GroupStart(w, id, s.Left, s.Top, std::max<long long>(0, static_cast<long long>(s.Right) - s.Left),
                       std::max<long long>(0, static_cast<long long>(s.Bottom) - s.Top), s.ChLeft, s.ChTop,
                       static_cast<long long>(s.ChRight) - s.ChLeft, static_cast<long long>(s.ChBottom) - s.ChTop,
                       s.FlipH, s.FlipV);
            WriteChildren(w, c.Children, relIds, leaf, id);
            w.WriteEndElement();
            continue;
        }
        if (c.Image) WriteChildPicture(w, c, id, leaf < relIds.size() ? relIds[leaf] : std::string());
        else WriteChildShape(w, c, id);
        ++leaf;
        ++id;
    }
}

} // namespace

bool XlsxGroupOf(const MSOShapeKept& k, const TMsoDrawing& d, XlsxGroup& out) {
    out = {};
    if (!k.Group || !k.HasAnchor()) return false;
    out.Shape = *k.Group;
    out.Shape.Anchor = *k.GetAnchor();
    return ChildrenOf(out.Shape.Children, d, out.Children);
}

void WriteXlsxGroup(TXMLWriter& w, const XlsxGroup& g, long long x, long long y, long long cx, long long cy,
                    const std::vector<std::string>& relIds, int& id) {
    const XLSShapeGroup& s = g.Shape;
    GroupStart(w, id, x, y, cx, cy, s.Left, s.Top, static_cast<long long>(s.Right) - s.Left,
               static_cast<long long>(s.Bottom) - s.Top, false, false);
    size_t leaf = 0;
    WriteChildren(w, g.Children, relIds, leaf, id);
    w.WriteEndElement();
}

} // namespace qm::xls
