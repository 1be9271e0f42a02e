// Form controls of an .xlsx: shapes of the sheet's legacy drawing whose client data names a
// control kind, with the control-properties part the sheet's list of controls gives each. The
// model holds each as a value, its links as absolute references.
#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace qm::xls::xlsxin {

namespace {

struct Kind {
    const char* Vml;
    XLSControlKind Control;
};

constexpr Kind kKinds[] = {{"Button", XLSControlKind::Button},      {"Checkbox", XLSControlKind::CheckBox},
                           {"Radio", XLSControlKind::OptionButton}, {"Edit", XLSControlKind::EditBox},
                           {"Label", XLSControlKind::Label},        {"Spin", XLSControlKind::Spinner},
                           {"Scroll", XLSControlKind::ScrollBar},   {"List", XLSControlKind::ListBox},
                           {"GBox", XLSControlKind::GroupBox},      {"Drop", XLSControlKind::ComboBox}};

XLSControlKind ControlKindOfVml(std::string_view s) {
    for (const Kind& k : kKinds)
        if (s == k.Vml) return k.Control;
    return XLSControlKind::None;
}

// The number a shape id ends in ("_x0000_s1025" -> 1025); -1 when none.
long long ShapeNumber(std::string_view id) {
    const size_t s = id.rfind('s');
    if (s == std::string_view::npos || s + 1 >= id.size()) return -1;
    long long v = 0;
    for (char ch : id.substr(s + 1)) {
        if (ch < '0' || ch > '9' || v > 100000000) return -1;
        v = v * 10 + (ch - '0');
    }
    return v;
}

bool Integer(const std::string& text, long long& v) {
    char* end = nullptr;
    const long long x = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) return false;
    v = x;
    return true;
}

int Clamped(long long v) { return static_cast<int>(std::clamp<long long>(v, -30000, 30000)); }

bool FlagText(const std::string& t) { return t != "False" && t != "false" && t != "f" && t != "0"; }

// A length of the position style in points; -1 when absent or not in points.
double StylePoints(const std::string& style, std::string_view name) {
    size_t at = 0;
    while ((at = style.find(name, at)) != std::string::npos) {
        if ((at == 0 || style[at - 1] == ';' || style[at - 1] == ' ') && at + name.size() < style.size() &&
            style[at + name.size()] == ':') {
            const char* p = style.c_str() + at + name.size() + 1;
            char* end = nullptr;
            const double v = std::strtod(p, &end);
            if (end != p && std::string_view(end).substr(0, 2) == "pt" && std::isfinite(v)) return v;
            return -1;
        }
        at += name.size();
    }
    return -1;
}

// A flag of the client data: present without a value or with a true one.
bool FlagOf(const VmlShape& s, const char* name) {
    const auto it = s.Data.find(name);
    if (it == s.Data.end()) return false;
    const std::string& t = it->second;
    return t.find_first_not_of(" \t\r\n") == std::string::npos || FlagText(t);
}

} // namespace

// The anchor from x:Anchor: columns and rows with pixel offsets into them, by the sheet's real
// column widths and row heights; the position style, when it agrees, gives the offsets finer than
// a pixel.
bool ReadVmlAnchor(const VmlShape& s, const SheetGrid& grid, XLSShapeAnchor& a) {
    const auto it = s.Data.find("Anchor");
    if (it == s.Data.end()) return false;
    long long v[8];
    const char* p = it->second.c_str();
    for (long long& x : v) {
        while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        char* end = nullptr;
        x = std::strtoll(p, &end, 10);
        if (end == p || x < 0 || x > 1048576) return false;
        p = end;
    }
    if (v[0] > MaxColumn || v[2] > MaxRow || v[4] > MaxColumn || v[6] > MaxRow) return false;
    constexpr long long kPixel = SheetGrid::kEmuPerPixel;
    a.Col1 = static_cast<int32_t>(v[0]), a.Dx1Emu = v[1] * kPixel;
    a.Row1 = static_cast<int32_t>(v[2]), a.Dy1Emu = v[3] * kPixel;
    a.Col2 = static_cast<int32_t>(v[4]), a.Dx2Emu = v[5] * kPixel;
    a.Row2 = static_cast<int32_t>(v[6]), a.Dy2Emu = v[7] * kPixel;
    const double left = StylePoints(s.Style, "margin-left"), top = StylePoints(s.Style, "margin-top");
    const double width = StylePoints(s.Style, "width"), height = StylePoints(s.Style, "height");
    // An offset the style gives, if it falls in the pixel the anchor names.
    const auto finer = [](double points, long long start, long long pixel, int64_t& out) {
        if (!(points >= 0 && points < 1e12)) return;
        const long long offset = std::llround(points * SheetGrid::kEmuPerPoint) - start;
        if (offset >= 0 && std::llround(double(offset) / kPixel) == pixel) out = offset;
    };
    finer(left, grid.ColumnStart(a.Col1), v[1], a.Dx1Emu);
    finer(top, grid.RowStart(a.Row1), v[3], a.Dy1Emu);
    if (left >= 0 && width >= 0) finer(left + width, grid.ColumnStart(a.Col2), v[5], a.Dx2Emu);
    if (top >= 0 && height >= 0) finer(top + height, grid.RowStart(a.Row2), v[7], a.Dy2Emu);
    // The flags name what the object does NOT do: an office program reads them the reverse of
    // their names, and so do other readers. A drawing that keeps the shape from moving but lets it
    // size (no such setting exists) was written by the name: our own earlier files, among others.
    const bool move = FlagOf(s, "MoveWithCells"), size = FlagOf(s, "SizeWithCells");
    a.Placement = move && size && !s.OldFlagOrder ? XLSPlacement::Absolute
                  : move != size                  ? XLSPlacement::MoveOnly
                                                  : XLSPlacement::MoveAndSize;
    return true;
}

namespace {

// A cell ("B2", "$B$2") as an absolute reference; false for anything else.
bool AbsoluteCell(std::string_view t, std::string& out) {
    size_t at = t.size() > 0 && t[0] == '$' ? 1 : 0;
    int64_t col = 0, row = 0;
    size_t letters = 0;
    for (; at < t.size() && std::isalpha(static_cast<unsigned char>(t[at])) && letters < 3; ++at, ++letters)
        col = col * 26 + (std::toupper(static_cast<unsigned char>(t[at])) - 'A' + 1);
    if (at < t.size() && t[at] == '$') ++at;
    const size_t digits = at;
    for (; at < t.size() && t[at] >= '0' && t[at] <= '9' && at - digits < 8; ++at) row = row * 10 + (t[at] - '0');
    if (!letters || at == digits || at != t.size() || col - 1 > MaxColumn || row < 1 || row - 1 > MaxRow) return false;
    std::string c;
    for (int64_t n = col; n > 0; n = (n - 1) / 26) c.insert(c.begin(), static_cast<char>('A' + (n - 1) % 26));
    out += "$" + c + "$" + std::to_string(row);
    return true;
}

// A link or input range as the model keeps it: "$B$2", "$A$1:$A$5", "'Sheet 2'!$B$2", of a sheet
// of this workbook; false for anything else (a name, another workbook, a sheet that isn't there).
bool ControlReference(TXLSWorkbook& book, std::string_view text, std::string& out) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    out.clear();
    std::string name;
    std::string_view cells;
    if (!SplitControlReference(text, name, cells)) return false;
    if (!name.empty()) {
        if (book.GetWorksheets().GetSheetIdByName(name) < 0) return false;
        out = "'";
        for (char ch : name) out += ch == '\'' ? std::string("''") : std::string(1, ch);
        out += "'!";
    }
    const size_t colon = cells.find(':');
    if (colon == std::string_view::npos) return AbsoluteCell(cells, out);
    if (!AbsoluteCell(cells.substr(0, colon), out)) return false;
    out += ':';
    return AbsoluteCell(cells.substr(colon + 1), out);
}

// Links of the kinds that have one (checks, options, spinners, scroll bars, lists) and input
// ranges of lists, as the model keeps them; false when one names no cell of this workbook.
bool ControlReferences(TXLSWorkbook& book, XLSFormControl& c) {
    using K = XLSControlKind;
    const K t = c.Kind;
    const bool list = t == K::ListBox || t == K::ComboBox;
    const bool linked = list || t == K::CheckBox || t == K::OptionButton || t == K::Spinner || t == K::ScrollBar;
    std::string link, range;
    if (linked && !c.Link.empty() && !ControlReference(book, c.Link, link)) return false;
    if (list && !c.Range.empty() && !ControlReference(book, c.Range, range)) return false;
    c.Link = std::move(link);
    c.Range = std::move(range);
    return true;
}

// "1,3,4": the items chosen, 1-based and rising, each once; what is no item number is passed over.
std::vector<int> SelectedItems(const std::string& text) {
    std::vector<int> out;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        if (v >= 1 && v <= 0x7FFF && out.size() < 0x7FFF) out.push_back(static_cast<int>(v));
        p = end;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

XLSControlValue::DropStyle DropStyleOf(std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t == "simple"      ? XLSControlValue::DropStyle::Open
           : t == "comboedit" ? XLSControlValue::DropStyle::Editable
                              : XLSControlValue::DropStyle::Folded;
}

} // namespace

void SheetReader::ReadControls(TXMLReader& r) {
    // Files wrap each control in alternate content, the plain form repeating
    // the rich one: the shape id is what ties them.
    const int depth = r.Depth();
    // What the list holds is named by the controls it makes (or fails to make), not piece by piece.
    r.TakeWhole();
    if (r.IsEmptyElement()) return;
    long long last = -1;
    while (r.Read()) {
        if (r.NodeType() == ntEndElement && r.Depth() == depth) return;
        if (r.NodeType() != ntElement) continue;
        // The rich form's own properties carry the macro too.
        if (Is(r, "controlPr") && last >= 0) {
            if (const std::string* m = AttrOf(r, "macro")) FControlMacros.emplace(last, *m);
            ControlListed& listed = FControlListed[last];
            if (AttrOf(r, "print")) listed.Printed = Bool(r, "print", true);
            if (AttrOf(r, "disabled")) listed.Disabled = Bool(r, "disabled", false);
        }
        if (!Is(r, "control")) continue;
        const long long id = last = Int(r, "shapeId", -1);
        if (const std::string* name = AttrOf(r, "name"); name && id >= 0)
            FControlListed[id].Name = XLSReadAccount::Kept(XLSReadKind::Shape, *name);
        const std::string* rel = RelIdOf(r);
        const TXLSXRelation* target = rel ? FSheetRels.ById(*rel) : nullptr;
        // Each control keeps its own copy of the part's name.
        if (id >= 0 && target && EndsWith(target->Type, "/ctrlProp"))
            FControlParts[id] = XLSReadAccount::Kept(XLSReadKind::Shape, target->Target);
        else if (id >= 0 && FControlParts.find(id) == FControlParts.end()) FOtherControls = true;
    }
}

bool SheetReader::AddVmlControl(const VmlShape& s, IXLSWorksheet& sheet) {
    // Objects are numbered in 16 bits within the sheet's drawing.
    if (const TMsoDrawing* d = sheet.GetDrawing(); d && d->Shapes().Count() >= 65000) return false;
    XLSFormControl c;
    c.Kind = ControlKindOfVml(s.Type);
    XLSShapeAnchor anchor;
    if (c.Kind == XLSControlKind::None || !ReadVmlAnchor(s, Grid(sheet), anchor)) return false;
    c.Anchor = anchor;
    const auto field = [&](const char* name) -> const std::string* {
        const auto it = s.Data.find(name);
        return it == s.Data.end() ? nullptr : &it->second;
    };
    const auto number = [&](const char* name, int& out) {
        long long v = 0;
        if (const std::string* t = field(name); t && Integer(*t, v)) out = Clamped(v);
    };
    if (const std::string* t = field("FmlaLink")) c.Link = *t;
    const std::string* macro = field("FmlaMacro");
    if (const std::string* t = field("FmlaRange")) c.Range = *t;
    number("Checked", c.Checked);
    number("Val", c.Val);
    number("Min", c.Min);
    number("Max", c.Max);
    number("Inc", c.Inc);
    number("Page", c.Page);
    number("DropLines", c.DropLines);
    number("Sel", c.Sel);
    if (const std::string* t = field("Horiz")) c.Horizontal = FlagText(*t);
    if (const std::string* t = field("SelType")) c.SelType = *t == "Multi" ? 1 : *t == "Extend" ? 2 : 0;
    if (const std::string* t = field("MultiSel")) c.MultiSel = SelectedItems(*t);
    if (const std::string* t = field("DropStyle")) c.Drop = DropStyleOf(*t);
    c.Disabled = FlagOf(s, "Disabled");
    // Printed unless it says otherwise.
    if (field("PrintObject")) c.Printed = FlagOf(s, "PrintObject");
    c.Text = Utf8ToUtf16(s.Text);
    c.Hidden = s.Style.find("visibility:hidden") != std::string::npos;
    // The properties part, where the sheet names one, holds the newer form of the same settings.
    const long long id = ShapeNumber(s.Id);
    if (const auto m = FControlMacros.find(id); m != FControlMacros.end()) macro = &m->second;
    const auto part = FControlParts.find(id);
    std::string data, macroProp;
    if (part != FControlParts.end() && FPackage.ReadPart(part->second, data)) {
        try {
            TXMLReader r(data);
            while (r.Read()) {
                if (r.NodeType() != ntElement || !Is(r, "formControlPr")) continue;
                const auto number2 = [&](const char* name, int& out) {
                    if (AttrOf(r, name)) out = Clamped(Int(r, name, out));
                };
                if (const std::string* v = AttrOf(r, "fmlaLink")) c.Link = *v;
                if (const std::string* v = AttrOf(r, "fmlaRange")) c.Range = *v;
                if (const std::string* v = AttrOf(r, "fmlaMacro")) macroProp = *v, macro = &macroProp;
                if (const std::string* v = AttrOf(r, "checked"))
                    c.Checked = *v == "Checked" ? 1 : *v == "Mixed" ? 2 : 0;
                number2("val", c.Val);
                number2("min", c.Min);
                number2("max", c.Max);
                number2("inc", c.Inc);
                number2("page", c.Page);
                number2("dropLines", c.DropLines);
                number2("sel", c.Sel);
                if (AttrOf(r, "horiz")) c.Horizontal = Bool(r, "horiz", false);
                if (const std::string* v = AttrOf(r, "selType"))
                    c.SelType = *v == "multi" ? 1 : *v == "extended" ? 2 : 0;
                if (const std::string* v = AttrOf(r, "multiSel")) c.MultiSel = SelectedItems(*v);
                if (const std::string* v = AttrOf(r, "dropStyle")) c.Drop = DropStyleOf(*v);
                break;
            }
        } catch (const XmlReadError&) {}
    }
    if (c.Checked < 0 || c.Checked > 2) c.Checked = c.Checked ? 1 : 0;
    if (const auto l = FControlListed.find(id); l != FControlListed.end()) {
        c.Name = l->second.Name;
        if (l->second.Printed) c.Printed = *l->second.Printed;
        if (l->second.Disabled) c.Disabled = *l->second.Disabled;
    }
    // Only a list of several selections holds more than one.
    if (c.Kind != XLSControlKind::ListBox || c.SelType == 0) c.MultiSel.clear();
    // Another workbook's macro has no name in this one: the control comes in without it.
    if (macro && !macro->empty() && !OwnMacroName(*macro, c.Macro)) Dropped("控件所指定的宏");
    if (!ControlReferences(FBook, c) || !sheet.Drawing().AddFormControl(c)) return false;
    if (id >= 0) FControlsRead.insert(id);
    return true;
}

void SheetReader::FinishControls() {
    bool missing = FOtherControls;
    for (const auto& [id, part] : FControlParts)
        if (!FControlsRead.contains(id)) missing = true;
    if (missing) Dropped("控件");
}

} // namespace qm::xls::xlsxin
