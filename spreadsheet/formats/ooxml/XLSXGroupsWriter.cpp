/*
 * Writes a drawing's pictures, drawn shapes and group shapes as DrawingML elements. XlsxGroupOf
 * gathers a group's tree from the model and fails if any child is not a group, a picture with an
 * image file, or a text shape. WriteXlsxGroup then walks that tree: it writes each group's frame
 * with its child coordinate box, then each leaf in turn. A leaf index and an id counter are shared
 * by reference through the recursion, so relIds must follow the leaf order of ForEachGroupLeaf,
 * and ids rise by one per group and one per leaf.
 */
#include "spreadsheet/formats/ooxml/XLSXGroups.h"

#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"
#include "spreadsheet/formats/ooxml/XMLWriter.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSStrings.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace qm::xls {

namespace {

void GroupsWriterEmpty(TXMLWriter& w, const char* name) {
    w.WriteStartElement(name);
    w.WriteEndElement();
}

// Leaves the element open after off and ext, so a group can add chOff and chExt before the caller
// closes it.
void GroupsWriterXfrm(TXMLWriter& w, const char* name, long long x, long long y, long long cx, long long cy,
                      bool flipH = false, bool flipV = false, int32_t rot = 0) {
    w.WriteStartElement(name);
    // rot and the flips are written only when set, since zero and false are what their absence
    // means.
    if (rot) w.WriteAttribute("rot", rot);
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

// avLst is written even when empty; each adjust value becomes a "val n" guide, the one formula
// ReadAdjust reads back.
void Geometry(TXMLWriter& w, const std::string& prst, const std::vector<XLSAdjustValue>& adjust = {}) {
    w.WriteStartElement("a:prstGeom");
    w.WriteAttributeString("prst", prst);
    w.WriteStartElement("a:avLst");
    for (const XLSAdjustValue& a : adjust) {
        w.WriteStartElement("a:gd");
        w.WriteAttributeString("name", a.Name);
        w.WriteAttributeString("fmla", "val " + std::to_string(a.Value));
        w.WriteEndElement();
    }
    w.WriteEndElement();
    w.WriteEndElement();
}

void GroupsWriterSolidFill(TXMLWriter& w, uint32_t rgb) {
    char hex[7];
    // Masked to 24 bits so six digits and the terminator fill the buffer exactly: 0x12ABCDEF is
    // written "ABCDEF".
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
    // sz is in hundredths of a point and FontHeight is a fifth of that: FontHeight 220 gives 1100,
    // 11 points, which is also the value written for 0 and the one the reader turns back to 0.
    w.WriteAttribute("sz", look.FontHeight ? look.FontHeight * 5 : 1100);
    if (look.Bold) w.WriteRawAttribute("b", "1");
    if (look.Italic) w.WriteRawAttribute("i", "1");
    if (look.FontColor) GroupsWriterSolidFill(w, *look.FontColor);
    if (!look.FontName.empty()) {
        // The same typeface goes to both scripts; the reader takes an ea typeface equal to the
        // latin one as the same font.
        for (const char* script : {"a:latin", "a:ea"}) {
            w.WriteStartElement(script);
            w.WriteAttributeString("typeface", look.FontName);
            w.WriteEndElement();
        }
    }
    w.WriteEndElement();
}

void TextBody(TXMLWriter& w, const std::u16string& body, const XLSShapeLook& look) {
    w.WriteStartElement("xdr:txBody");
    w.WriteStartElement("a:bodyPr");
    w.WriteRawAttribute("vertOverflow", "clip");
    w.WriteRawAttribute("wrap", "square");
    w.WriteRawAttribute("anchor", "t");
    w.WriteEndElement();
    GroupsWriterEmpty(w, "a:lstStyle");
    const std::string text = Utf16ToUtf8(body);
    size_t at = 0;
    // A do-while so empty text still gives one paragraph. Running while at <= size turns a
    // trailing newline into a last empty paragraph: "ab\ncd\n" gives "ab", "cd" and "".
    do {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string para = text.substr(at, end - at);
        // A trailing carriage return is dropped so CRLF text splits the same as LF text.
        if (!para.empty() && para.back() == '\r') para.pop_back();
        w.WriteStartElement("a:p");
        // An empty line gets a paragraph without a run.
        if (!para.empty()) {
            w.WriteStartElement("a:r");
            RunFont(w, look);
            xlsxout::WriteTextElement(w, "a:t", para);
            w.WriteEndElement();
        }
        w.WriteEndElement();
        at = end + 1;
    } while (at <= text.size());
    w.WriteEndElement();
}

void NonVisual(TXMLWriter& w, const char* name, int id, const std::string& label) {
    w.WriteStartElement(name);
    w.WriteAttribute("id", id);
    w.WriteAttributeString("name", label);
    w.WriteEndElement();
}

} // namespace

void WriteXlsxPicture(TXMLWriter& w, const XlsxShapeOut& s, const std::string& relId) {
    w.WriteStartElement("xdr:pic");
    if (!s.Macro.empty()) w.WriteAttributeString("macro", s.Macro);
    w.WriteStartElement("xdr:nvPicPr");
    NonVisual(w, "xdr:cNvPr", s.Id, s.Name);
    GroupsWriterEmpty(w, "xdr:cNvPicPr");
    w.WriteEndElement();
    w.WriteStartElement("xdr:blipFill");
    w.WriteStartElement("a:blip");
    w.WriteAttributeString("r:embed", relId);
    w.WriteEndElement();
    w.WriteStartElement("a:stretch");
    GroupsWriterEmpty(w, "a:fillRect");
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("xdr:spPr");
    // With no value, the picture is written unflipped and unrotated.
    const bool flipH = s.Value && s.Value->FlipH, flipV = s.Value && s.Value->FlipV;
    GroupsWriterXfrm(w, "a:xfrm", s.X, s.Y, s.Cx, s.Cy, flipH, flipV, s.Value ? s.Value->Rotation : 0);
    w.WriteEndElement();
    Geometry(w, "rect");
    w.WriteEndElement();
    w.WriteEndElement();
}

// s.Value must not be null; it is dereferenced here.
void WriteXlsxShape(TXMLWriter& w, const XlsxShapeOut& s) {
    const XLSShapeValue& v = *s.Value;
    const bool line = s.Line, textBox = s.TextBox;
    w.WriteStartElement("xdr:sp");
    // macro is written even when empty, unlike a picture's.
    w.WriteAttributeString("macro", s.Macro);
    w.WriteRawAttribute("textlink", "");
    w.WriteStartElement("xdr:nvSpPr");
    NonVisual(w, "xdr:cNvPr", s.Id, s.Name);
    w.WriteStartElement("xdr:cNvSpPr");
    if (textBox) w.WriteRawAttribute("txBox", "1");
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("xdr:spPr");
    GroupsWriterXfrm(w, "a:xfrm", s.X, s.Y, s.Cx, s.Cy, v.FlipH, v.FlipV, v.Rotation);
    w.WriteEndElement();
    Geometry(w, v.Preset.empty() ? std::string("rect") : v.Preset, v.Adjust);
    const XLSShapeLook& look = v.Look;
    // A line gets no fill element; otherwise the fill defaults to white, and the line below to
    // 9525 wide and black, the values ReadShape drops back to unset.
    if (!line && look.NoFill) GroupsWriterEmpty(w, "a:noFill");
    else if (!line) GroupsWriterSolidFill(w, look.Fill.value_or(0xFFFFFF));
    w.WriteStartElement("a:ln");
    w.WriteAttribute("w", look.LineWidth.value_or(9525));
    if (look.NoLine) GroupsWriterEmpty(w, "a:noFill");
    else GroupsWriterSolidFill(w, look.Line.value_or(0));
    // A dash is written only for a drawn, non-solid line.
    if (!look.NoLine && look.Dash != XLSLineDash::Solid) {
        w.WriteStartElement("a:prstDash");
        w.WriteRawAttribute("val", XLSLineDashName(look.Dash));
        w.WriteEndElement();
    }
    w.WriteEndElement();
    w.WriteEndElement();
    // A line gets no text body.
    if (!line) TextBody(w, v.Text, look);
    w.WriteEndElement();
}

namespace {

// Stops at the first child that can't be written and returns false; out may then hold the children
// before it.
bool ChildrenOf(const XLSShapeGroup& in, const TMsoDrawing& d, std::vector<XlsxGroupChild>& out) {
    for (const auto& child : in.Children) {
        const TMsoShapeContainer& c = *child;
        XlsxGroupChild x;
        x.Child = &c;
        if (c.IsGroup()) {
            if (!c.GroupValue() || !ChildrenOf(*c.GroupValue(), d, x.Children)) return false;
        } else if (c.GetKind() == XLSShapeKind::Picture) {
            // PictureIndex counts from 1, with 0 meaning no picture, hence the minus one.
            x.Image =
                c.Shape.PictureIndex ? d.Group().Pictures().Get(static_cast<int>(c.Shape.PictureIndex) - 1) : nullptr;
            if (!x.Image || !ImageFileOf(*x.Image, x.File)) return false;
        } else if (!c.IsText()) {
            return false;
        }
        out.push_back(std::move(x));
    }
    return true;
}

// Takes an id for the "Group n" name and leaves grpSp open for the children; the caller closes it.
void GroupStart(TXMLWriter& w, int& id, long long x, long long y, long long cx, long long cy, long long chX,
                long long chY, long long chCx, long long chCy, bool flipH, bool flipV, int32_t rot) {
    w.WriteStartElement("xdr:grpSp");
    w.WriteStartElement("xdr:nvGrpSpPr");
    NonVisual(w, "xdr:cNvPr", id, "Group " + std::to_string(id));
    ++id;
    GroupsWriterEmpty(w, "xdr:cNvGrpSpPr");
    w.WriteEndElement();
    w.WriteStartElement("xdr:grpSpPr");
    GroupsWriterXfrm(w, "a:xfrm", x, y, cx, cy, flipH, flipV, rot);
    w.WriteStartElement("a:chOff");
    w.WriteAttribute("x", chX);
    w.WriteAttribute("y", chY);
    w.WriteEndElement();
    w.WriteStartElement("a:chExt");
    // A child extent of at least 1: with 0 the reader's Place would reject every piece of the
    // group.
    w.WriteAttribute("cx", std::max<long long>(1, chCx));
    w.WriteAttribute("cy", std::max<long long>(1, chCy));
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteEndElement();
}

void WriteChildren(TXMLWriter& w, const std::vector<XlsxGroupChild>& children, const std::vector<std::string>& relIds,
                   size_t& leaf, int& id) {
    for (const XlsxGroupChild& c : children) {
        const TMsoShapeContainer& s = *c.Child;
        const TMsoShapeContainer::ChildBox& box = s.InGroup;
        if (s.IsGroup()) {
            const XLSShapeGroup& g = *s.GroupValue();
            // A child group's box is its InGroup box in the parent's child coordinates, with its
            // extent clamped to 0 when Right is below Left; its own child box comes from its group
            // value. The subtractions are widened to long long before they are made.
            GroupStart(w, id, box.Left, box.Top, std::max<long long>(0, static_cast<long long>(box.Right) - box.Left),
                       std::max<long long>(0, static_cast<long long>(box.Bottom) - box.Top), g.Left, g.Top,
                       static_cast<long long>(g.Right) - g.Left, static_cast<long long>(g.Bottom) - g.Top,
                       s.Shape.FlipH, s.Shape.FlipV, s.Shape.Rotation);
            WriteChildren(w, c.Children, relIds, leaf, id);
            w.WriteEndElement();
            continue;
        }
        XlsxShapeOut out;
        out.Id = id;
        out.TextBox = s.GetKind() == XLSShapeKind::TextBox;
        out.Line = s.IsLine();
        // Names as word, space and id ("Picture 7"), the form MadeShapeName takes as program-made.
        out.Name = (c.Image ? "Picture " : out.TextBox ? "TextBox " : "Shape ") + std::to_string(id);
        out.X = box.Left, out.Y = box.Top;
        out.Cx = std::max<long long>(0, static_cast<long long>(box.Right) - box.Left);
        out.Cy = std::max<long long>(0, static_cast<long long>(box.Bottom) - box.Top);
        out.Value = &s.Shape;
        // A leaf with no matching relationship id is written with an empty embed.
        if (c.Image) WriteXlsxPicture(w, out, leaf < relIds.size() ? relIds[leaf] : std::string());
        else WriteXlsxShape(w, out);
        // Drawn shapes advance the leaf index too, so relIds holds an entry, empty for them, for
        // every leaf.
        ++leaf;
        ++id;
    }
}

} // namespace

// out is cleared first; false for a shape with no group value or no anchor.
bool XlsxGroupOf(const TMsoShapeContainer& k, const TMsoDrawing& d, XlsxGroup& out) {
    out = {};
    if (!k.GroupValue() || !k.HasAnchor()) return false;
    out.Shape = k.GroupValue();
    out.Rotation = k.Shape.Rotation;
    out.FlipH = k.Shape.FlipH, out.FlipV = k.Shape.FlipV;
    out.Anchor = *k.GetAnchor();
    return ChildrenOf(*k.GroupValue(), d, out.Children);
}

void WriteXlsxGroup(TXMLWriter& w, const XlsxGroup& g, long long x, long long y, long long cx, long long cy,
                    const std::vector<std::string>& relIds, int& id) {
    const XLSShapeGroup& s = *g.Shape;
    // The outer group's child box is its group value's bounds; x, y, cx and cy are its frame's box
    // given by the caller.
    GroupStart(w, id, x, y, cx, cy, s.Left, s.Top, static_cast<long long>(s.Right) - s.Left,
               static_cast<long long>(s.Bottom) - s.Top, g.FlipH, g.FlipV, g.Rotation);
    size_t leaf = 0;
    WriteChildren(w, g.Children, relIds, leaf, id);
    w.WriteEndElement();
}

} // namespace qm::xls
