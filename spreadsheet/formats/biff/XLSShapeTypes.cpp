#include "spreadsheet/formats/biff/XLSShapeTypes.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"

#include "spreadsheet/formats/biff/XLSDrawingIds.h"
#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"

#include "platform/core/TextCodec.h"

#include <algorithm>
#include <cmath>

namespace qm::xls {

namespace {

struct Preset {
    uint16_t Type;
    const char* Name;
};

// The outlines both formats know, by the .xls drawing shape type.
constexpr Preset kPresets[] = {
    {1, "rect"},          {2, "roundRect"},      {3, "ellipse"},     {4, "diamond"},    {5, "triangle"},
    {6, "rtTriangle"},    {7, "parallelogram"},  {8, "trapezoid"},   {9, "hexagon"},    {10, "octagon"},
    {11, "plus"},         {12, "star5"},         {13, "rightArrow"}, {15, "homePlate"}, {16, "cube"},
    {20, "line"},         {21, "plaque"},        {22, "can"},        {23, "donut"},     {55, "chevron"},
    {56, "pentagon"},     {57, "noSmoking"},     {58, "star8"},      {59, "star16"},    {60, "star32"},
    {65, "foldedCorner"}, {66, "leftArrow"},     {67, "downArrow"},  {68, "upArrow"},   {69, "leftRightArrow"},
    {70, "upDownArrow"},  {73, "lightningBolt"}, {74, "heart"},      {84, "bevel"},     {92, "star24"},
    {96, "smileyFace"},   {183, "sun"},          {184, "moon"},      {187, "star4"},
};

uint16_t ShapeTypeOfPreset(std::string_view preset) {
    if (preset.empty() || preset.rfind("straightConnector", 0) == 0) return preset.empty() ? 1 : 20;
    for (const Preset& p : kPresets)
        if (preset == p.Name) return p.Type;
    return 0;
}

// The .xls coordinate space is 21600 a side; .xlsx guides count 100000 of the shorter side. Only
// the rounded rectangle's corner means the same in both.
constexpr double kXlsSpace = 21600, kXlsxSpace = 100000;
constexpr uint16_t kRoundRect = 2, kTrapezoid = 8;

bool AdjustsHeld(const XLSShapeValue& v, uint16_t shapeType) {
    if (v.Adjust.empty()) return true;
    return shapeType == kRoundRect && v.Adjust.size() == 1 && (v.Adjust[0].Name == "adj" || v.Adjust[0].Name == "adj1");
}

} // namespace

const char* PresetOfShapeType(uint16_t shapeType) {
    for (const Preset& p : kPresets)
        if (p.Type == shapeType) return p.Name;
    return nullptr;
}

uint16_t XlsShapeTypeOf(const TMsoShapeContainer& s) {
    const XLSShapeValue& v = s.Shape;
    switch (s.GetKind()) {
    case XLSShapeKind::Picture: return msosptPictureFrame;
    case XLSShapeKind::TextBox:
    case XLSShapeKind::Note: return msosptTextBox;
    case XLSShapeKind::Outline: {
        const uint16_t t = ShapeTypeOfPreset(v.Preset);
        return t ? t : msosptRectangle;
    }
    case XLSShapeKind::ChartFrame:
    case XLSShapeKind::FormControl:
    case XLSShapeKind::FilterArrow: return msosptHostControl;
    case XLSShapeKind::Group: // a group shape has no type of its own; its OBJ is a group's (0)
    case XLSShapeKind::Kept: return 0;
    }
    return 0;
}

uint16_t XlsObjTypeOf(const TMsoShapeContainer& s) {
    switch (s.GetKind()) {
    case XLSShapeKind::Picture: return otPicture;
    case XLSShapeKind::TextBox: return otTextBox;
    case XLSShapeKind::Note: return otNote;
    case XLSShapeKind::ChartFrame: return otChart;
    case XLSShapeKind::FilterArrow: return otComboBox;
    case XLSShapeKind::FormControl: return ObjTypeOfControlKind(s.ControlKind());
    case XLSShapeKind::Outline:
        switch (XlsShapeTypeOf(s)) {
        case msosptRectangle: return otRectangle;
        case msosptEllipse: return otOval;
        case msosptLine: return otLine;
        default: return otOfficeArt;
        }
    case XLSShapeKind::Group: // a group shape has no type of its own; its OBJ is a group's (0)
    case XLSShapeKind::Kept: return 0;
    }
    return 0;
}

uint32_t XlsFlipFlags(const XLSShapeValue& v, uint16_t shapeType) {
    return (v.FlipH ? kSpFlipH : 0) | ((v.FlipV != (shapeType == kTrapezoid)) ? kSpFlipV : 0);
}

void SetXlsRotation(const XLSShapeValue& v, TMsoFbtOpt& properties) {
    if (v.Rotation == 0) return;
    const int32_t turn = NormalizedRotation(v.FlipH != v.FlipV ? -static_cast<long long>(v.Rotation) : v.Rotation);
    // 60000ths of a degree into 65536ths: finer, so the angle comes back exactly.
    const long long fixed = std::llround(static_cast<double>(turn) * 65536.0 / 60000.0);
    properties.Set(opRotation, static_cast<uint32_t>(fixed));
}

int32_t XlsRotationOf(const TMsoFbtOpt& properties, bool flipH, bool flipV) {
    uint32_t x = 0;
    if (!properties.Get(opRotation, x)) return 0;
    const long long turn = std::llround(static_cast<double>(static_cast<int32_t>(x)) * 60000.0 / 65536.0);
    return NormalizedRotation(flipH != flipV ? -turn : turn);
}

namespace {
// The .xls dashing of each dash, in the order of XLSLineDash.
constexpr uint32_t kXlsDashing[kLineDashCount] = {0, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4};
} // namespace

uint32_t XlsLineDashing(XLSLineDash dash) {
    const auto i = static_cast<size_t>(dash);
    return i < kLineDashCount ? kXlsDashing[i] : 0;
}

XLSLineDash LineDashOfXls(uint32_t dashing) {
    for (int i = 0; i < kLineDashCount; ++i)
        if (kXlsDashing[i] == dashing) return static_cast<XLSLineDash>(i);
    return XLSLineDash::Solid;
}

namespace {

// The payload a kind read takes: the one held when it is of that kind already.
template <class T>
void Take(TMsoShapeContainer& s, T payload) {
    if (!std::holds_alternative<T>(s.Payload)) s.Payload = std::move(payload);
}

} // namespace

void ReadXlsShapeValue(TMsoShapeContainer& s, uint16_t shapeType, uint16_t objType, uint32_t flags,
                       const TMsoFbtOpt* properties) {
    XLSShapeValue& v = s.Shape;
    v.FlipH = flags & kSpFlipH;
    v.FlipV = ((flags & kSpFlipV) != 0) != (shapeType == kTrapezoid);
    v.Preset.clear();
    if (objType == otChart) Take(s, XLSPayload::Chart{});
    else if (const XLSControlKind c = ControlKindOfObjType(objType); c != XLSControlKind::None) {
        if (s.ControlKind() != c) s.Payload = XLSPayload::Control{c, {}, {}};
    } else if (shapeType == msosptPictureFrame && objType == otPicture) Take(s, XLSPayload::Picture{});
    else if (shapeType == msosptTextBox || objType == otTextBox) {
        s.Payload = XLSPayload::Drawn{.TextBox = true};
        v.Preset = "rect";
    } else if (const char* preset = PresetOfShapeType(shapeType);
               preset && (objType == otOfficeArt || objType == otRectangle || objType == otOval || objType == otLine)) {
        s.Payload = XLSPayload::Drawn{.TextBox = false};
        v.Preset = preset;
    } else if (objType == otLine || objType == otRectangle || objType == otOval) {
        // A drawn shape of another type: its OBJ says what it shows.
        s.Payload = XLSPayload::Drawn{.TextBox = false};
        v.Preset = objType == otLine ? "line" : objType == otOval ? "ellipse" : "rect";
    } else Take(s, XLSPayload::Kept{});
    v.Adjust.clear();
    v.AdjustUnread = false;
    v.Rotation = 0;
    if (!properties) return;
    // A control's name (the others' are not kept): UTF-16 up to its closing zero.
    if (const auto name = properties->Items.find(opShapeName);
        s.As<XLSPayload::Control>() && name != properties->Items.end() && name->second.Complex()) {
        std::u16string text;
        const std::vector<uint8_t>& b = name->second.Extra;
        for (size_t i = 0; i + 1 < b.size() && text.size() < 255; i += 2) {
            const char16_t ch = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
            if (!ch) break;
            text.push_back(ch);
        }
        s.As<XLSPayload::Control>()->Name = qm::Utf16ToUtf8(text);
    }
    v.Rotation = XlsRotationOf(*properties, v.FlipH, v.FlipV);
    uint32_t x = 0;
    for (uint16_t id = opAdjustValue; id <= opAdjust10Value; ++id) {
        if (!properties->Get(id, x)) continue;
        if (id == opAdjustValue && shapeType == kRoundRect)
            v.Adjust.push_back({"adj", std::llround(std::clamp<double>(static_cast<int32_t>(x), 0, kXlsSpace / 2) *
                                                    kXlsxSpace / kXlsSpace)});
        else v.AdjustUnread = true;
    }
}

bool SetXlsAdjust(const XLSShapeValue& v, uint16_t shapeType, TMsoFbtOpt& properties) {
    if (v.Adjust.empty()) return true;
    if (!AdjustsHeld(v, shapeType)) return false;
    const double adj = std::clamp<double>(static_cast<double>(v.Adjust[0].Value), 0, kXlsxSpace / 2);
    properties.Set(opAdjustValue, static_cast<uint32_t>(std::lround(adj * kXlsSpace / kXlsxSpace)));
    return true;
}

XlsShapeCuts CutsOf(const TMsoShapeContainer& s) {
    XlsShapeCuts c;
    const XLSShapeValue& v = s.Shape;
    if (!s.IsText()) return c;
    c.Outline =
        s.GetKind() == XLSShapeKind::Outline ? !ShapeTypeOfPreset(v.Preset) : !(v.Preset.empty() || v.Preset == "rect");
    c.Adjust = !c.Outline && !AdjustsHeld(v, XlsShapeTypeOf(s));
    if (c.Outline) c.Adjust = !v.Adjust.empty();
    return c;
}

XLSControlKind ControlKindOfObjType(uint16_t t) {
    switch (t) {
    case otButton: return XLSControlKind::Button;
    case otCheckBox: return XLSControlKind::CheckBox;
    case otOptionButton: return XLSControlKind::OptionButton;
    case otEditBox: return XLSControlKind::EditBox;
    case otLabel: return XLSControlKind::Label;
    case otGroupBox: return XLSControlKind::GroupBox;
    case otSpinner: return XLSControlKind::Spinner;
    case otScrollBar: return XLSControlKind::ScrollBar;
    case otListBox: return XLSControlKind::ListBox;
    case otComboBox: return XLSControlKind::ComboBox;
    default: return XLSControlKind::None;
    }
}

uint16_t ObjTypeOfControlKind(XLSControlKind k) {
    switch (k) {
    case XLSControlKind::Button: return otButton;
    case XLSControlKind::CheckBox: return otCheckBox;
    case XLSControlKind::OptionButton: return otOptionButton;
    case XLSControlKind::EditBox: return otEditBox;
    case XLSControlKind::Label: return otLabel;
    case XLSControlKind::GroupBox: return otGroupBox;
    case XLSControlKind::Spinner: return otSpinner;
    case XLSControlKind::ScrollBar: return otScrollBar;
    case XLSControlKind::ListBox: return otListBox;
    case XLSControlKind::ComboBox: return otComboBox;
    case XLSControlKind::None: return 0;
    }
    return 0;
}

XlsShapeNumbers XlsNumbersOf(const TMsoShapeContainer& s) {
    const XLSKeptShape& k = KeptOf(s);
    if (k.FromFile || HeldAsRecords(s, k)) return {k.ShapeType, k.ShapeFlags, k.ObjType, k.ObjFlags};
    XlsShapeNumbers n;
    n.ShapeType = XlsShapeTypeOf(s);
    n.ShapeFlags = kSpDrawn | XlsFlipFlags(s.Shape, n.ShapeType);
    n.ObjType = XlsObjTypeOf(s);
    n.ObjFlags = s.GetKind() == XLSShapeKind::FilterArrow ? kObjFilterFlags : kObjPrinted;
    return n;
}

int32_t XlsClipFormatOf(const TMsoShapeContainer& f) {
    const XLSKeptShape& k = KeptOf(f);
    return k.FromFile ? k.ClipFormat : kClipFormatBmp;
}

int32_t XlsPictureOptionsOf(const TMsoShapeContainer& f) {
    const XLSKeptShape& k = KeptOf(f);
    return k.FromFile ? k.PictureFlags : kPioAutoPict;
}

} // namespace qm::xls
