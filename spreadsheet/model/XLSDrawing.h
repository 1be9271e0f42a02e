// The workbook's pictures and each sheet's drawing as plain values: shapes (cell notes, pictures,
// filter arrows, drawn text boxes and simple shapes, groups of shapes, form controls, and every
// other shape kept as the bytes it was read as) with their anchors and ids. The file formats read
// and write them (formats/); record bytes held here are the .xls writer's cache.
//
// Ownership: the sheet owns its TMsoDrawing, the drawing owns its shapes (TMsoShapeList) and a
// group its children (shapes of the same drawing), the workbook owns the drawing group. The
// comment and picture lists (XLSShapes.h) hold wrappers that point at shapes of the drawing; they
// never free a shape themselves.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "spreadsheet/model/XLSFonts.h"
#include "spreadsheet/model/XLSShapes.h"

class IXLSWorksheet;
class TMsoDrawing;
class TMsoShapeContainer;

// How a shape follows the cells under it when they move or change size.
enum class XLSPlacement : uint8_t { MoveAndSize, MoveOnly, Absolute };

// Where a shape sits: its first and last cell (0-based, anywhere in the model's grid) and how far
// its corners lie into them, in English metric units (914400 an inch, 12700 a point).
struct XLSShapeAnchor {
    static constexpr int64_t kEmuPerPoint = 12700, kEmuPerPixel = 9525;
    XLSPlacement Placement = XLSPlacement::MoveAndSize;
    int32_t Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
    int64_t Dx1Emu = 0, Dy1Emu = 0, Dx2Emu = 0, Dy2Emu = 0;
    bool operator==(const XLSShapeAnchor&) const = default;
};

// Shape ids of the workbook: clusters of 1024 ids per sheet drawing.
struct XLSShapeIdCluster {
    uint32_t DrawingId = 0;
    uint32_t Used = 0;
};

class XLSShapeIds {
public:
    // Counts the drawing; id 0 gets last drawing id + 1, another raises the last drawing id.
    void RegisterDrawing(uint32_t& drawingId);
    uint32_t AllocateShapeId(uint32_t drawingId);
    void RegisterShapeId(uint32_t shapeId);
    // A freed drawing gives its clusters up.
    void ReleaseDrawing(uint32_t drawingId);
    uint32_t MaxShapeId = 0, ShapesSaved = 0, DrawingsSaved = 0, LastDrawingId = 0;
    std::vector<XLSShapeIdCluster> Clusters;
};

// What a stored picture's bytes are. Each file format writes its own code and wrapping for it.
enum class XLSPictureKind : uint8_t { None, EMF, WMF, PICT, JPEG, PNG, DIB, TIFF };

// Where a metafile draws: its bounds in its own units and its size in English metric units.
struct XLSMetafileFrame {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    uint32_t WidthEmu = 0, HeightEmu = 0;
    bool operator==(const XLSMetafileFrame&) const = default;
};

// One picture of the workbook's store.
class TMSOPicture {
public:
    XLSPictureKind Kind = XLSPictureKind::None; // None: an entry without its picture
    uint32_t RefCount = 0;
    // The picture itself, never compressed: a bitmap without its file header, a metafile without
    // a placeable header or a picture file's 512 leading bytes; the other kinds as their files.
    std::vector<uint8_t> Data;
    XLSMetafileFrame Frame;    // metafiles (EMF, WMF, PICT)
    std::vector<uint8_t> Name; // as read (UTF-16 bytes)
    int Index = 0;             // 0-based position in the store
    bool IsMetafile() const {
        return Kind == XLSPictureKind::EMF || Kind == XLSPictureKind::WMF || Kind == XLSPictureKind::PICT;
    }
};

class TMSOPictureList {
public:
    int Count() const { return static_cast<int>(Items.size()); }
    TMSOPicture* Get(int index) const; // 0-based, nullptr outside
    // Appends as read (no sharing: the store's positions are what the shapes name).
    TMSOPicture* AddRead(std::unique_ptr<TMSOPicture> p);
    // The picture with these bytes: an existing one with the same bytes gets one more reference.
    TMSOPicture* AddData(XLSPictureKind kind, std::vector<uint8_t> data, const XLSMetafileFrame& frame = {});
    void Clear() { Items.clear(); }

private:
    std::vector<std::unique_ptr<TMSOPicture>> Items;
};

// The workbook's drawing group: its pictures, its shape ids, and its default shape properties as
// the file gave them (kept bytes, empty for the defaults).
class TMSODrawingGroup {
public:
    TMSODrawingGroup() { Clear(); }
    void Clear();
    // Maximum shape id, shapes saved and drawings saved become 0 before a save numbers the shapes.
    void ResetCounters();
    XLSShapeIds& ShapeIds() { return FIds; }
    const XLSShapeIds& ShapeIds() const { return FIds; }
    TMSOPictureList& Pictures() { return *FPictures; }
    const TMSOPictureList& Pictures() const { return *FPictures; }
    // The .xls writer's cache: the default shape properties an .xls gave, written back as read.
    std::vector<uint8_t> KeptProperties;

private:
    XLSShapeIds FIds;
    std::unique_ptr<TMSOPictureList> FPictures;
};

// How a line is dashed: the preset patterns both formats name (the .xlsx names in XLSLineDashName).
enum class XLSLineDash : uint8_t {
    Solid,
    Dot,
    Dash,
    LongDash,
    DashDot,
    LongDashDot,
    LongDashDotDot,
    SysDash,
    SysDot,
    SysDashDot,
    SysDashDotDot,
};
inline constexpr int kLineDashCount = 11;
// The .xlsx name of a dash ("solid", "dot", "lgDash", "sysDashDot", ...) and back; false for a
// name that is none of them.
const char* XLSLineDashName(XLSLineDash d);
bool XLSLineDashOfName(std::string_view name, XLSLineDash& out);

// How a drawn text box or shape looks: its fill, its line and the font of its text. An unset
// value is the format's default (a white fill, a thin black line, the plain font).
struct XLSShapeLook {
    std::optional<uint32_t> Fill; // 0xRRGGBB
    bool NoFill = false;
    std::optional<uint32_t> Line; // 0xRRGGBB
    bool NoLine = false;
    std::optional<uint32_t> LineWidth; // English metric units (12700 a point)
    XLSLineDash Dash = XLSLineDash::Solid;
    bool Bold = false, Italic = false;
    std::optional<uint32_t> FontColor; // 0xRRGGBB
    uint16_t FontHeight = 0;           // twips; 0 the default
    std::string FontName;              // empty: the default
    bool HasFont() const { return Bold || Italic || FontColor || FontHeight || !FontName.empty(); }
    bool operator==(const XLSShapeLook&) const = default;
};

// What a shape is, in no file's terms.
enum class XLSShapeKind : uint8_t {
    Kept,        // a shape of a kind no other format shows, kept as the file gave it
    Picture,     // a picture of the store
    TextBox,     // a text box (its outline in Preset)
    Outline,     // a drawn outline with its text: Preset names it
    ChartFrame,  // the frame of an embedded chart
    FormControl, // a form control: Control says which
    Note,        // a cell note
    FilterArrow, // a filter column's drop-down arrow
    Group,       // a group of shapes: the shape's Group holds its box and children
};

enum class XLSControlKind : uint8_t {
    None,
    Button,
    CheckBox,
    OptionButton,
    EditBox,
    Label,
    GroupBox,
    Spinner,
    ScrollBar,
    ListBox,
    ComboBox,
};

// One adjust value of an outline, as the outline's guides name it ("adj", "adj1", "adj2", ...);
// lengths in 100000ths of the shape's shorter side, angles in 60000ths of a degree.
struct XLSAdjustValue {
    std::string Name;
    long long Value = 0;
    bool operator==(const XLSAdjustValue&) const = default;
};

inline constexpr int32_t kFullTurn = 21600000;
// An angle in 60000ths of a degree brought into 0 <= angle < kFullTurn.
int32_t NormalizedRotation(long long angle);

// How every shape, group child, picture and chart frame is drawn: flips, adjust values, look, text
// and picture. What it is comes from the shape's payload (TMsoShapeContainer::Payload). The file
// formats turn it into their own numbers (formats/).
struct XLSShapeValue {
    // A text box or outline: the preset outline's name ("rect", "ellipse", "line", "roundRect",
    // "rightArrow", "wedgeRectCallout", ...: the names of the .xlsx preset geometries).
    std::string Preset;
    bool FlipH = false, FlipV = false;
    // Turned clockwise about its centre, in 60000ths of a degree, 0 <= Rotation < kFullTurn.
    int32_t Rotation = 0;
    std::vector<XLSAdjustValue> Adjust;
    bool AdjustUnread = false; // the file had adjust values no guide name holds
    XLSShapeLook Look;
    // The text it shows (a note's, a text box's or outline's, a control's caption).
    std::u16string Text;
    // The picture it shows: 1-based in the workbook's store, 0 when none.
    uint32_t PictureIndex = 0;
};

namespace qm::xls {

// What a form control holds of its own: its link, range and state. Its kind, place, caption,
// visibility and macro are the shape's.
struct XLSControlValue {
    std::string Link;  // linked cell, "$B$2" or "'Sheet'!$B$2"; empty when none
    std::string Range; // input range of list and combo boxes
    int Checked = 0;   // 0 off, 1 on, 2 mixed
    int Val = 0, Min = 0, Max = 100, Inc = 1, Page = 10;
    bool Horizontal = false;
    int DropLines = 8, Sel = 0, SelType = 0; // SelType: 0 single, 1 multi, 2 extend
    // The items (1-based, rising) a list box of several selections has chosen.
    std::vector<int> MultiSel;
    // How a drop-down shows its list: folded under its box, folded under a box one can type in,
    // or always open.
    enum class DropStyle : uint8_t { Folded, Editable, Open };
    DropStyle Drop = DropStyle::Folded;
    bool Disabled = false; // greyed: the user can't change it
    bool Printed = true;   // comes out on paper with the sheet
    bool operator==(const XLSControlValue&) const = default;
};

// A form control as handed to the sheet (AddFormControl) or taken out of it (FormControlOf): its
// own value with what its shape holds.
struct XLSFormControl : XLSControlValue {
    XLSControlKind Kind = XLSControlKind::None;
    std::optional<XLSShapeAnchor> Anchor; // empty when taken out of the sheet
    std::u16string Text;
    bool Hidden = false;
    std::string Macro;           // the macro run on a click, by its name in this workbook
    bool MacroElsewhere = false; // one of another workbook, or one that can't be read
    std::string Name;            // the shape's name ("Check Box 1"); empty: a save makes one
};

// A control's link or input range taken apart: the sheet it names (unquoted; empty for the
// control's own) and its cells. false for another workbook's, or a sheet part that is empty or
// names a range of sheets.
bool SplitControlReference(std::string_view text, std::string& sheet, std::string_view& cells);

// A group of shapes: the group's own box in its children's coordinates and its children, shapes
// of the same drawing (each with its rectangle in that box, InGroup). A child may be a group of
// its own. The outer group's place in the sheet is its shape's anchor.
struct XLSShapeGroup {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::vector<std::unique_ptr<TMsoShapeContainer>> Children;
};

// Levels of groups in groups read and made, the outer group counted.
constexpr int kMaxGroupDepth = 16;
// Shapes a group made here holds at most, counted through every level.
constexpr size_t kMaxGroupChildren = 1000;

// A group the drawing holds: a box of its own, children of the drawing of the kinds both formats
// draw (pictures naming a picture of the store, text boxes and outlines) and groups of these, none
// empty, kMaxGroupDepth levels at most.
bool IsHoldableGroup(const XLSShapeGroup& g, const TMsoDrawing& drawing);

// A name a control's macro can go by (a workbook name of its own): 1..255 characters, none of
// them blank, a control character or one formulas give a meaning to.
bool IsMacroName(const std::string& name);

// A macro as an .xlsx names it: "[0]!Name" (this workbook) or a bare name are this workbook's;
// false for another workbook's ("[1]!Name") or a text no name can hold.
bool OwnMacroName(std::string text, std::string& name);

} // namespace qm::xls

// What a file format keeps of a drawing's shapes to write them back as they were read: a side
// table of that format's own (formats/), keyed by the shapes' Key. The model holds it with the
// drawing and frees it with the drawing, but never looks into it.
class XLSFormatKept {
public:
    virtual ~XLSFormatKept() = default;
    // Whether the format writes the shape from records it keeps for it.
    virtual bool WritesBack(uint32_t key) const = 0;
    // The shape is gone: what was kept for it goes too.
    virtual void Forget(uint32_t key) = 0;
};

// A stretch of a note's text in a font of its own: from First (in UTF-16 units) to the next run's
// First or the text's end. A run without a font shows the note's plain font.
struct XLSNoteRun {
    uint32_t First = 0;
    std::optional<TXLSStyleFont> Font;
    bool operator==(const XLSNoteRun& o) const { return First == o.First && Font == o.Font; }
};

// What each kind of shape holds of its own. A group, control or chart an .xls gave whose records
// could not be read holds no value: the .xls writer writes it back from what it kept.
namespace XLSPayload {
struct Kept {};    // a shape of a kind no other format shows, kept as the file gave it
struct Picture {}; // a picture of the store (the shape's PictureIndex)
struct Drawn {     // a text box, else an outline (the shape's Preset names it)
    bool TextBox = false;
};
struct Note { // a cell note (model grid: a note beyond the file's grid is left out on save)
    int32_t Row = 0, Column = 0;
    uint16_t Options = 0;
    std::u16string Author;
    // Its formatted runs, the first at 0; empty when the whole text shows the plain font.
    std::vector<XLSNoteRun> Runs;
};
struct FilterArrow { // a filter column's drop-down arrow on its cell
    int32_t Row = 0, Column = 0;
};
struct Group {
    std::optional<qm::xls::XLSShapeGroup> Value;
};
struct Control {
    XLSControlKind Kind = XLSControlKind::None;
    std::optional<qm::xls::XLSControlValue> Value;
    std::string Name; // as the file named it ("Check Box 1"); empty: a save makes one
};
struct Chart {
    std::unique_ptr<TXLSCustomChart> Value;
};
} // namespace XLSPayload

using XLSShapePayload =
    std::variant<XLSPayload::Kept, XLSPayload::Picture, XLSPayload::Drawn, XLSPayload::Note, XLSPayload::FilterArrow,
                 XLSPayload::Group, XLSPayload::Control, XLSPayload::Chart>;

// Visits with one callable per alternative.
template <class... F>
struct XLSOverloads : F... {
    using F::operator()...;
};
template <class... F>
XLSOverloads(F...) -> XLSOverloads<F...>;

// The kind a payload makes a shape.
XLSShapeKind KindOfPayload(const XLSShapePayload& p);

// A shape of the sheet: a note, a picture, a filter arrow, a drawn text box or outline, a group, a
// form control, a chart's frame or a shape kept as a file gave it. One type for every kind: the
// payload says which and holds what that kind has; place, caption, visibility and macro are the
// shape's own.
class TMsoShapeContainer {
public:
    explicit TMsoShapeContainer(TMsoDrawing* owner);
    ~TMsoShapeContainer();
    TMsoShapeContainer(const TMsoShapeContainer&) = delete;
    TMsoShapeContainer& operator=(const TMsoShapeContainer&) = delete;
    XLSShapeKind GetKind() const { return KindOfPayload(Payload); }
    // A note is shown by its options; any other shape unless hidden.
    bool Visible() const;
    void SetVisible(bool v);
    XLSShapeAnchor& Anchor();
    bool HasAnchor() const { return FAnchor.has_value(); }
    const XLSShapeAnchor* GetAnchor() const { return FAnchor ? &*FAnchor : nullptr; }
    // Both anchor rows by rows, both columns by columns (clamped to the model's grid).
    void OffsetAnchor(int rows, int columns);
    // A filter arrow: puts it on the cell (0-based); the anchor covers the cell and reaches the next ones.
    void PlaceAt(int32_t row, int32_t column);
    // 1-based position of its picture in the store, 0 when none.
    uint32_t BlipIndex() const { return Shape.PictureIndex; }
    // Whether a format writes it from what it keeps for it: a shape kept as a file gave it, or a
    // group, a form control or a chart, whose records a save builds.
    bool HeldAsRecords() const { return HeldByKind() || KeptByFormat(); }
    // Whether its kind alone makes a format write it from records.
    bool HeldByKind() const {
        return std::holds_alternative<XLSPayload::Group>(Payload) ||
               std::holds_alternative<XLSPayload::Control>(Payload) ||
               std::holds_alternative<XLSPayload::Chart>(Payload) || std::holds_alternative<XLSPayload::Kept>(Payload);
    }
    // A made-here or typed shape of the kind (not one written from records).
    bool Is(XLSShapeKind kind) const { return GetKind() == kind && !HeldAsRecords(); }
    // A drawn text box or outline made here.
    bool IsDrawn() const { return IsText() && !HeldAsRecords(); }
    // A text box or outline, and an outline that is a line.
    bool IsText() const { return std::holds_alternative<XLSPayload::Drawn>(Payload); }
    bool IsLine() const;
    bool IsGroup() const { return std::holds_alternative<XLSPayload::Group>(Payload); }

    // The payload of a kind; nullptr for a shape of another.
    template <class T>
    T* As() {
        return std::get_if<T>(&Payload);
    }
    template <class T>
    const T* As() const {
        return std::get_if<T>(&Payload);
    }
    XLSPayload::Note* Note() { return As<XLSPayload::Note>(); }
    const XLSPayload::Note* Note() const { return As<XLSPayload::Note>(); }
    // A group's box and children, a control's value, a chart: nullptr for another kind or one kept unread.
    qm::xls::XLSShapeGroup* GroupValue();
    const qm::xls::XLSShapeGroup* GroupValue() const;
    const qm::xls::XLSControlValue* ControlValue() const;
    TXLSCustomChart* ChartValue() const;
    // A form control's kind; None for another shape.
    XLSControlKind ControlKind() const;

    // The shape's own number in its drawing, never given to another shape of it: what a format
    // keeps of the shape (XLSFormatKept) goes by it.
    const uint32_t Key;
    // What it is and what its kind holds.
    XLSShapePayload Payload;
    // How it is drawn: flips, adjust values, look, text and picture.
    XLSShapeValue Shape;
    std::optional<XLSShapeAnchor> FAnchor;
    bool Hidden = false;
    // The macro its object runs, by its name in this workbook.
    std::string Macro;
    bool MacroElsewhere = false; // names a macro of another workbook or one that can't be read
    TMsoDrawing* Drawing;
    // The object's number in the sheet (32-bit; notes and cells refer to it).
    uint32_t ObjId = 0;
    // A group's child: its rectangle in the group's coordinates.
    struct ChildBox {
        int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    } InGroup;

private:
    bool KeptByFormat() const;
};

namespace qm::xls {
// A form control with its shape's kind, caption, visibility and macro (no anchor); empty for
// another shape or a control kept unread.
std::optional<XLSFormControl> FormControlOf(const TMsoShapeContainer& s);
} // namespace qm::xls

class TMsoShapeList {
public:
    int Count() const { return static_cast<int>(Items.size()); }
    TMsoShapeContainer* Get(int index) const { return Items[static_cast<size_t>(index)].get(); }
    TMsoShapeContainer* Add(std::unique_ptr<TMsoShapeContainer> s);
    TMsoShapeContainer* FindObj(uint32_t objId) const;
    // Frees the shape; false when it is not in the list.
    bool Remove(TMsoShapeContainer* s);
    const std::vector<std::unique_ptr<TMsoShapeContainer>>& All() const { return Items; }

private:
    std::vector<std::unique_ptr<TMsoShapeContainer>> Items;
    std::unordered_map<uint32_t, TMsoShapeContainer*> ByObj;
};

// Reader state a file format keeps in the drawing while a sheet is loaded.
class XLSDrawingLoadState {
public:
    virtual ~XLSDrawingLoadState() = default;
};

class TMsoDrawing {
public:
    explicit TMsoDrawing(TMSODrawingGroup& group);
    ~TMsoDrawing();
    TMsoDrawing(const TMsoDrawing&) = delete;
    TMsoDrawing& operator=(const TMsoDrawing&) = delete;

    TMSODrawingGroup& Group() { return FGroup; }
    const TMSODrawingGroup& Group() const { return FGroup; }
    TMsoShapeList& Shapes() { return FShapes; }
    const TMsoShapeList& Shapes() const { return FShapes; }
    TXLSComments& Comments() { return *FComments; }
    const TXLSComments& Comments() const { return *FComments; }
    TXLSShapes& Pictures() { return *FPictures; }
    const TXLSShapes& Pictures() const { return *FPictures; }

    // A hidden note shape for the cell (not yet in the comment list).
    TMsoShapeContainer* AddCommentShape(int32_t row, int32_t column);
    // Set by the owner sheet: fills the box of a new note of the cell (row, column, width and
    // height in points). Without it a new note covers fixed cells beside its cell.
    std::function<void(int32_t, int32_t, double, double, XLSShapeAnchor&)> PlaceNote;
    // A picture shape over the cells (0-based, last cell included); nullptr for an empty picture
    // or an anchor beyond the model's grid.
    TMsoShapeContainer* AddPictureShape(XLSPictureKind kind, std::vector<uint8_t> data, int32_t row1, int32_t column1,
                                        int32_t row2, int32_t column2);
    // The same for a picture of the store that counted this use (AddData).
    TMsoShapeContainer* AddPictureShape(TMSOPicture& picture, const XLSShapeAnchor& anchor);
    // A drawn text box or outline (preset, flips, adjust values, look) at the anchor; nullptr
    // beyond the model's grid.
    TMsoShapeContainer* AddDrawnShape(XLSPayload::Drawn kind, XLSShapeValue value, const XLSShapeAnchor& anchor);
    // A group of shapes (IsHoldableGroup, its children made for this drawing) at the anchor;
    // nullptr for another.
    TMsoShapeContainer* AddShapeGroup(qm::xls::XLSShapeGroup g, const XLSShapeAnchor& anchor);
    // A form control of a kind (not None) at its anchor; nullptr for another or no anchor.
    TMsoShapeContainer* AddFormControl(const qm::xls::XLSFormControl& c);
    // A filter's drop-down arrow on the header cell (0-based); nullptr beyond the model's grid.
    TMsoShapeContainer* AddComboBox(int32_t row, int32_t column);
    // Removes and frees the shape.
    void RemoveShape(TMsoShapeContainer* shape);
    uint32_t NextObjId() { return ++FLastObjId; }
    void SeenObjId(uint32_t id) {
        if (id > FLastObjId) FLastObjId = id;
    }
    // A number for a new shape of this drawing (TMsoShapeContainer::Key).
    uint32_t NextShapeKey() { return ++FLastKey; }

    // The sheet that owns the drawing: its column widths and row heights measure the anchors.
    const IXLSWorksheet* Sheet = nullptr;
    uint32_t DrawingId = 0;
    uint32_t GroupShapeId = 0;
    uint32_t LastShapeId = 0;
    std::unique_ptr<XLSDrawingLoadState> LoadState;
    // What a format keeps of the shapes (see XLSFormatKept); nullptr when none.
    std::unique_ptr<XLSFormatKept> FormatKept;

private:
    TMSODrawingGroup& FGroup;
    TMsoShapeList FShapes;
    std::unique_ptr<TXLSComments> FComments;
    std::unique_ptr<TXLSShapes> FPictures;
    uint32_t FLastObjId = 0;
    uint32_t FLastKey = 0;
};

// Asked for every shape on every pass of a save: inline.
inline bool TMsoShapeContainer::KeptByFormat() const {
    return Drawing && Drawing->FormatKept && Drawing->FormatKept->WritesBack(Key);
}
