// Form controls (the model's control values, whichever file they came from) in an .xlsx: legacy
// shapes in the sheet's VML drawing (beside the notes) and a control-properties part each. Readers of every age take
// these; the sheet's list in its newer alternate-content form adds their names.
#include "spreadsheet/formats/ooxml/XLSXControls.h"

#include "spreadsheet/formats/ooxml/XLSXSheetGrid.h"

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace qm::xls::xlsxout {

namespace {

constexpr const char* kCtCtrlProp = "application/vnd.ms-excel.controlproperties+xml";
constexpr const char* kControlsWriterNsX14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";

struct ControlKind {
    const char* Vml;      // x:ClientData ObjectType
    const char* CtrlProp; // formControlPr objectType
};

using K = XLSControlKind;

ControlKind KindOf(K kind) {
    switch (kind) {
    case K::Button: return {"Button", "Button"};
    case K::CheckBox: return {"Checkbox", "CheckBox"};
    case K::OptionButton: return {"Radio", "Radio"};
    case K::EditBox: return {"Edit", "EditBox"};
    case K::Label: return {"Label", "Label"};
    case K::Spinner: return {"Spin", "Spin"};
    case K::ScrollBar: return {"Scroll", "Scroll"};
    case K::ListBox: return {"List", "List"};
    case K::GroupBox: return {"GBox", "GBox"};
    case K::ComboBox:
    case K::None: break;
    }
    return {"Drop", "Drop"};
}

bool Lists(K t) { return t == K::ListBox || t == K::ComboBox; }
bool Scrolls(K t) { return Lists(t) || t == K::Spinner || t == K::ScrollBar; }
bool Checks(K t) { return t == K::CheckBox || t == K::OptionButton; }
bool Links(K t) { return Checks(t) || Scrolls(t); }
// Kinds whose caption is locked against editing.
bool LocksText(K t) { return t == K::Button || Checks(t) || t == K::Label || t == K::GroupBox; }
// Kinds drawn flat unless asked otherwise (all but buttons and labels).
bool Flat(K t) { return t != K::Button && t != K::Label; }

// A name as an XML identifier: what no name character is (a blank, say), and an underscore that
// would read as such an escape, as _xHHHH_.
std::string VmlIdOf(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(name[i]);
        const bool plain = ch >= 0x80 || std::isalpha(ch) || (i > 0 && (std::isdigit(ch) || ch == '-' || ch == '.')) ||
                           (ch == '_' && !(i + 1 < name.size() && name[i + 1] == 'x'));
        if (plain) {
            out += static_cast<char>(ch);
            continue;
        }
        char b[10];
        std::snprintf(b, sizeof b, "_x%04X_", static_cast<unsigned>(ch));
        out += b;
    }
    return out;
}

const char* SelTypeVml(int t) { return t == 1 ? "Multi" : t == 2 ? "Extend" : "Single"; }

using Drop = XLSControlValue::DropStyle;
const char* DropVml(Drop d) { return d == Drop::Open ? "Simple" : d == Drop::Editable ? "ComboEdit" : "Combo"; }
const char* DropProp(Drop d) { return d == Drop::Open ? "simple" : d == Drop::Editable ? "comboedit" : "combo"; }

// The items a list of several selections has chosen: "1,3".
std::string Selected(const XLSFormControl& c) {
    std::string s;
    if (c.Kind != K::ListBox || c.SelType == 0) return s;
    for (int i : c.MultiSel) s += (s.empty() ? "" : ",") + std::to_string(i);
    return s;
}
const char* SelTypeProp(int t) { return t == 1 ? "multi" : t == 2 ? "extended" : "single"; }

std::string CtrlPropName(int index, size_t n) {
    return "ctrlProp" + std::to_string(index * 1024 + static_cast<int>(n) + 1) + ".xml";
}

// A corner's position from the sheet's corner in English metric units, and its offset into the
// cell in the nearest whole pixels (as the legacy drawing counts them).
struct Corner {
    long long X, Y, Dx, Dy;
};

Corner CornerOf(const SheetGrid& g, int32_t col, int64_t dxEmu, int32_t row, int64_t dyEmu) {
    return {g.X(col, dxEmu), g.Y(row, dyEmu), std::llround(double(dxEmu) / SheetGrid::kEmuPerPixel),
            std::llround(double(dyEmu) / SheetGrid::kEmuPerPixel)};
}

// The box as the legacy drawing gives it: columns and rows with pixel offsets by the sheet's sizes.
std::string Anchor(const XLSShapeAnchor& a, const SheetGrid& g) {
    const Corner p = CornerOf(g, a.Col1, a.Dx1Emu, a.Row1, a.Dy1Emu),
                 q = CornerOf(g, a.Col2, a.Dx2Emu, a.Row2, a.Dy2Emu);
    std::string s;
    for (long long v :
         {(long long)a.Col1, p.Dx, (long long)a.Row1, p.Dy, (long long)a.Col2, q.Dx, (long long)a.Row2, q.Dy})
        s += (s.empty() ? "" : ", ") + std::to_string(v);
    return s;
}

} // namespace

// A position style for readers that place the shape by it rather than by the anchor.
std::string VmlBoxStyle(const XLSShapeAnchor& a, const SheetGrid& g, int z) {
    const Corner p = CornerOf(g, a.Col1, a.Dx1Emu, a.Row1, a.Dy1Emu),
                 q = CornerOf(g, a.Col2, a.Dx2Emu, a.Row2, a.Dy2Emu);
    constexpr double kPt = SheetGrid::kEmuPerPoint;
    const double left = double(p.X) / kPt, top = double(p.Y) / kPt, right = double(q.X) / kPt,
                 bottom = double(q.Y) / kPt;
    auto pt = [](double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s + "pt";
    };
    return "position:absolute;margin-left:" + pt(left) + ";margin-top:" + pt(top) +
           ";width:" + pt(std::max(right - left, 1.0)) + ";height:" + pt(std::max(bottom - top, 1.0)) +
           ";z-index:" + std::to_string(z);
}

namespace {

void Flag(TXMLWriter& w, const char* name) {
    w.WriteStartElement(name);
    w.WriteEndElement();
}

void WriteShapeType(TXMLWriter& w) {
    w.WriteStartElement("v:shapetype");
    w.WriteRawAttribute("id", "_x0000_t201");
    w.WriteRawAttribute("coordsize", "21600,21600");
    w.WriteRawAttribute("o:spt", "201");
    w.WriteRawAttribute("path", "m,l,21600r21600,l21600,xe");
    w.WriteStartElement("v:stroke");
    w.WriteRawAttribute("joinstyle", "miter");
    w.WriteEndElement();
    w.WriteStartElement("v:path");
    w.WriteRawAttribute("shadowok", "f");
    w.WriteRawAttribute("o:extrusionok", "f");
    w.WriteRawAttribute("strokeok", "f");
    w.WriteRawAttribute("fillok", "f");
    w.WriteRawAttribute("o:connecttype", "rect");
    w.WriteEndElement();
    w.WriteStartElement("o:lock");
    w.WriteRawAttribute("v:ext", "edit");
    w.WriteRawAttribute("shapetype", "t");
    w.WriteEndElement();
    w.WriteEndElement();
}

void WriteControlShape(TXMLWriter& w, const SheetGrid& g, const XLSFormControl& c, int id, int z) {
    const K t = c.Kind;
    const bool button = t == K::Button, boxed = t == K::ListBox || t == K::EditBox;
    w.WriteStartElement("v:shape");
    // A named control goes by its name, its number beside it, as the office programs write it.
    if (c.Name.empty()) w.WriteRawAttribute("id", "_x0000_s" + std::to_string(id));
    else w.WriteAttributeString("id", VmlIdOf(c.Name)), w.WriteRawAttribute("o:spid", "_x0000_s" + std::to_string(id));
    w.WriteRawAttribute("type", "#_x0000_t201");
    w.WriteRawAttribute("style", VmlBoxStyle(*c.Anchor, g, z) + (c.Hidden ? ";visibility:hidden" : ""));
    if (button) w.WriteRawAttribute("o:button", "t");
    w.WriteRawAttribute("fillcolor", button ? "buttonFace [67]" : "window [65]");
    w.WriteRawAttribute("strokecolor", "windowText [64]");
    w.WriteRawAttribute("o:insetmode", "auto");
    if (!button && !boxed) w.WriteRawAttribute("filled", "f");
    if (!boxed) w.WriteRawAttribute("stroked", "f");
    if (!c.Text.empty()) {
        w.WriteStartElement("v:textbox");
        w.WriteRawAttribute("style", "mso-direction-alt:auto");
        w.WriteRawAttribute("o:singleclick", "f");
        w.WriteStartElement("div");
        w.WriteRawAttribute("style", button ? "text-align:center" : "text-align:left");
        // Readers take the caption from the font runs.
        w.WriteStartElement("font");
        w.WriteRawAttribute("face", "Tahoma");
        w.WriteRawAttribute("size", "160");
        w.WriteRawAttribute("color", "auto");
        const std::string text = Utf16ToUtf8(c.Text);
        size_t at = 0;
        while (true) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            w.WriteString(line);
            if (end == std::string::npos) break;
            Flag(w, "br");
            at = end + 1;
        }
        w.WriteEndElement();
        w.WriteEndElement();
        w.WriteEndElement();
    }
    w.WriteStartElement("x:ClientData");
    w.WriteRawAttribute("ObjectType", KindOf(t).Vml);
    // Each flag says what the control does not do, as readers take them.
    if (c.Anchor->Placement == XLSPlacement::Absolute) Flag(w, "x:MoveWithCells");
    if (c.Anchor->Placement != XLSPlacement::MoveAndSize) Flag(w, "x:SizeWithCells");
    WriteTextElement(w, "x:Anchor", Anchor(*c.Anchor, g));
    if (!c.Printed) WriteTextElement(w, "x:PrintObject", "False");
    if (c.Disabled) Flag(w, "x:Disabled");
    WriteTextElement(w, "x:AutoFill", "False");
    if (LocksText(t)) WriteTextElement(w, "x:AutoLine", "False");
    // A macro of this workbook, as the office programs name one.
    if (!c.Macro.empty()) WriteTextElement(w, "x:FmlaMacro", "[0]!" + c.Macro);
    if (button) {
        WriteTextElement(w, "x:TextHAlign", "Center");
        WriteTextElement(w, "x:TextVAlign", "Center");
    } else if (Checks(t)) {
        WriteTextElement(w, "x:TextVAlign", "Center");
    }
    if (Lists(t) && !c.Range.empty()) WriteTextElement(w, "x:FmlaRange", c.Range);
    if (Links(t) && !c.Link.empty()) WriteTextElement(w, "x:FmlaLink", c.Link);
    if (Checks(t) && c.Checked) WriteTextElement(w, "x:Checked", std::to_string(c.Checked));
    if (Scrolls(t)) {
        WriteTextElement(w, "x:Val", std::to_string(c.Val));
        WriteTextElement(w, "x:Min", std::to_string(c.Min));
        WriteTextElement(w, "x:Max", std::to_string(c.Max));
        WriteTextElement(w, "x:Inc", std::to_string(c.Inc));
        WriteTextElement(w, "x:Page", std::to_string(c.Page));
        if (t == K::ScrollBar && c.Horizontal) Flag(w, "x:Horiz");
        if (t == K::Spinner || t == K::ScrollBar) WriteTextElement(w, "x:Dx", "16");
    }
    if (t == K::ListBox) {
        WriteTextElement(w, "x:SelType", SelTypeVml(c.SelType));
        if (c.Sel > 0) WriteTextElement(w, "x:Sel", std::to_string(c.Sel));
        if (const std::string sel = Selected(c); !sel.empty()) WriteTextElement(w, "x:MultiSel", sel);
    }
    if (t == K::ComboBox) {
        WriteTextElement(w, "x:DropStyle", DropVml(c.Drop));
        WriteTextElement(w, "x:DropLines", std::to_string(c.DropLines));
        if (c.Sel > 0) WriteTextElement(w, "x:Sel", std::to_string(c.Sel));
    }
    if (Flat(t)) Flag(w, "x:NoThreeD");
    w.WriteEndElement();
    w.WriteEndElement();
}

void WriteCtrlProp(WriteContext& c, const XLSFormControl& x, const std::string& name) {
    const std::string part = "/xl/ctrlProps/" + name;
    c.Package.AddOverride(part, kCtCtrlProp);
    auto xml = c.OpenPart(part);
    TXMLWriter& w = xml->Writer();
    const K t = x.Kind;
    w.WriteStartDocument();
    w.WriteStartElement({}, "formControlPr", kControlsWriterNsX14);
    w.WriteRawAttribute("objectType", KindOf(t).CtrlProp);
    if (Checks(t)) w.WriteRawAttribute("checked", x.Checked == 1 ? "Checked" : x.Checked == 2 ? "Mixed" : "Unchecked");
    if (t == K::ComboBox) {
        w.WriteRawAttribute("dropStyle", DropProp(x.Drop));
        w.WriteAttribute("dropLines", x.DropLines);
    }
    if (!x.Macro.empty()) w.WriteAttributeString("fmlaMacro", "[0]!" + x.Macro);
    if (Lists(t) && !x.Range.empty()) w.WriteAttributeString("fmlaRange", x.Range);
    if (Links(t) && !x.Link.empty()) w.WriteAttributeString("fmlaLink", x.Link);
    if (Scrolls(t)) {
        w.WriteAttribute("val", x.Val);
        w.WriteAttribute("min", x.Min);
        w.WriteAttribute("max", x.Max);
        w.WriteAttribute("inc", x.Inc);
        w.WriteAttribute("page", x.Page);
        if (t == K::ScrollBar && x.Horizontal) w.WriteRawAttribute("horiz", "1");
    }
    if (t == K::ListBox) w.WriteRawAttribute("selType", SelTypeProp(x.SelType));
    if (const std::string sel = Selected(x); !sel.empty()) w.WriteAttributeString("multiSel", sel);
    if (Lists(t) && x.Sel > 0) w.WriteAttribute("sel", x.Sel);
    if (LocksText(t)) w.WriteRawAttribute("lockText", "1");
    if (Flat(t)) w.WriteRawAttribute("noThreeD", "1");
    w.WriteEndElement();
    w.WriteEndDocument();
    xml->Close();
}

} // namespace

std::vector<XLSFormControl> FormControlsOf(const IXLSWorksheet& sheet) {
    std::vector<XLSFormControl> out;
    const TMsoDrawing* d = sheet.GetDrawing();
    if (!d) return out;
    for (const auto& s : d->Shapes().All()) {
        if (!s->HasAnchor()) continue;
        std::optional<XLSFormControl> c = FormControlOf(*s);
        if (!c) continue;
        c->Anchor = *s->GetAnchor();
        out.push_back(std::move(*c));
    }
    return out;
}

void PlanControlParts(const std::vector<XLSFormControl>& controls, int index, TXLSXRelations& sheetRels) {
    for (size_t i = 0; i < controls.size(); ++i)
        sheetRels.AddOrGet(RelType("ctrlProp"), "../ctrlProps/" + CtrlPropName(index, i));
}

void WriteVmlControls(TXMLWriter& w, const IXLSWorksheet& sheet, const std::vector<XLSFormControl>& controls,
                      int& shapeId) {
    if (controls.empty()) return;
    WriteShapeType(w);
    const SheetGrid grid(sheet);
    for (size_t i = 0; i < controls.size(); ++i)
        WriteControlShape(w, grid, controls[i], shapeId++, static_cast<int>(i) + 1);
}

void WriteControlList(TXMLWriter& w, const std::vector<XLSFormControl>& controls, int index, int firstShapeId,
                      TXLSXRelations& sheetRels) {
    if (controls.empty()) return;
    // In a 2010 choice, as files of this format carry the list, which readers that take the
    // controls from the legacy drawing alone pass over.
    w.WriteStartElement("mc:AlternateContent");
    w.WriteRawAttribute("xmlns:mc", "http://schemas.openxmlformats.org/markup-compatibility/2006");
    w.WriteStartElement("mc:Choice");
    w.WriteRawAttribute("xmlns:x14", kControlsWriterNsX14);
    w.WriteRawAttribute("Requires", "x14");
    w.WriteStartElement("controls");
    for (size_t i = 0; i < controls.size(); ++i) {
        const XLSFormControl& x = controls[i];
        w.WriteStartElement("control");
        w.WriteAttribute("shapeId", firstShapeId + static_cast<int>(i));
        w.WriteAttributeString("r:id",
                               sheetRels.AddOrGet(RelType("ctrlProp"), "../ctrlProps/" + CtrlPropName(index, i)));
        if (!x.Name.empty()) w.WriteAttributeString("name", x.Name);
        w.WriteEndElement();
    }
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteEndElement();
}

void WriteControlParts(WriteContext& c, const std::vector<XLSFormControl>& controls, int index) {
    for (size_t i = 0; i < controls.size(); ++i) WriteCtrlProp(c, controls[i], CtrlPropName(index, i));
}

} // namespace qm::xls::xlsxout
