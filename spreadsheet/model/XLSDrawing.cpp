#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSReadBudget.h"

#include "platform/core/TextCodec.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>

// ---- shape values ----

namespace {
constexpr const char* kDashNames[kLineDashCount] = {"solid",   "dot",        "dash",         "lgDash",
                                                    "dashDot", "lgDashDot",  "lgDashDotDot", "sysDash",
                                                    "sysDot",  "sysDashDot", "sysDashDotDot"};
} // namespace

const char* XLSLineDashName(XLSLineDash d) {
    const auto i = static_cast<size_t>(d);
    return i < kLineDashCount ? kDashNames[i] : kDashNames[0];
}

bool XLSLineDashOfName(std::string_view name, XLSLineDash& out) {
    for (int i = 0; i < kLineDashCount; ++i)
        if (name == kDashNames[i]) {
            out = static_cast<XLSLineDash>(i);
            return true;
        }
    return false;
}

int32_t NormalizedRotation(long long angle) {
    const long long turn = kFullTurn;
    return static_cast<int32_t>(((angle % turn) + turn) % turn);
}

// ---- shape ids ----

void XLSShapeIds::RegisterDrawing(uint32_t& drawingId) {
    ++DrawingsSaved;
    if (drawingId == 0) drawingId = ++LastDrawingId;
    else LastDrawingId = std::max(LastDrawingId, drawingId);
}

uint32_t XLSShapeIds::AllocateShapeId(uint32_t drawingId) {
    size_t k = Clusters.size();
    for (size_t i = Clusters.size(); i-- > 0;)
        if (Clusters[i].DrawingId == drawingId && Clusters[i].Used < 1024) {
            k = i;
            break;
        }
    if (k == Clusters.size()) Clusters.push_back({drawingId, 0});
    const uint32_t id = static_cast<uint32_t>(k + 1) * 1024 + Clusters[k].Used;
    ++Clusters[k].Used;
    return id;
}

void XLSShapeIds::RegisterShapeId(uint32_t shapeId) {
    MaxShapeId = std::max(MaxShapeId, shapeId);
    if (shapeId != 0) ++ShapesSaved;
}

void XLSShapeIds::ReleaseDrawing(uint32_t drawingId) {
    if (drawingId == 0) return;
    for (XLSShapeIdCluster& c : Clusters)
        if (c.DrawingId == drawingId) c.DrawingId = 0;
}

// ---- pictures ----

TMSOPicture* TMSOPictureList::Get(int index) const {
    return index >= 0 && index < Count() ? Items[static_cast<size_t>(index)].get() : nullptr;
}

TMSOPicture* TMSOPictureList::AddRead(std::unique_ptr<TMSOPicture> p) {
    p->Index = Count();
    Items.push_back(std::move(p));
    return Items.back().get();
}

TMSOPicture* TMSOPictureList::AddData(XLSPictureKind kind, std::vector<uint8_t> data, const XLSMetafileFrame& frame) {
    const XLSMetafileFrame f =
        kind == XLSPictureKind::EMF || kind == XLSPictureKind::WMF || kind == XLSPictureKind::PICT ? frame
                                                                                                   : XLSMetafileFrame{};
    for (const auto& old : Items)
        if (old->Kind == kind && old->Frame == f && old->Data == data) {
            ++old->RefCount;
            return old.get();
        }
    auto p = std::make_unique<TMSOPicture>();
    p->Kind = kind;
    p->Data = std::move(data);
    p->Frame = f;
    p->RefCount = 1;
    return AddRead(std::move(p));
}

void TMSODrawingGroup::Clear() {
    FIds = {};
    KeptProperties.clear();
    FPictures = std::make_unique<TMSOPictureList>();
}

void TMSODrawingGroup::ResetCounters() {
    FIds.MaxShapeId = 0;
    FIds.ShapesSaved = 0;
    FIds.DrawingsSaved = 0;
}

// ---- shapes ----

XLSShapeKind KindOfPayload(const XLSShapePayload& p) {
    return std::visit(
        XLSOverloads{
            [](const XLSPayload::Kept&) { return XLSShapeKind::Kept; },
            [](const XLSPayload::Picture&) { return XLSShapeKind::Picture; },
            [](const XLSPayload::Drawn& d) { return d.TextBox ? XLSShapeKind::TextBox : XLSShapeKind::Outline; },
            [](const XLSPayload::Note&) { return XLSShapeKind::Note; },
            [](const XLSPayload::FilterArrow&) { return XLSShapeKind::FilterArrow; },
            [](const XLSPayload::Group&) { return XLSShapeKind::Group; },
            [](const XLSPayload::Control&) { return XLSShapeKind::FormControl; },
            [](const XLSPayload::Chart&) { return XLSShapeKind::ChartFrame; },
        },
        p);
}

bool TMsoShapeContainer::Visible() const {
    const XLSPayload::Note* n = Note();
    return n ? (n->Options & 2) != 0 : !Hidden;
}

bool TMsoShapeContainer::IsLine() const {
    const auto* d = As<XLSPayload::Drawn>();
    return d && !d->TextBox && Shape.Preset == "line";
}

qm::xls::XLSShapeGroup* TMsoShapeContainer::GroupValue() {
    auto* g = As<XLSPayload::Group>();
    return g && g->Value ? &*g->Value : nullptr;
}

const qm::xls::XLSShapeGroup* TMsoShapeContainer::GroupValue() const {
    const auto* g = As<XLSPayload::Group>();
    return g && g->Value ? &*g->Value : nullptr;
}

const qm::xls::XLSControlValue* TMsoShapeContainer::ControlValue() const {
    const auto* c = As<XLSPayload::Control>();
    return c && c->Value ? &*c->Value : nullptr;
}

TXLSCustomChart* TMsoShapeContainer::ChartValue() const {
    const auto* c = As<XLSPayload::Chart>();
    return c ? c->Value.get() : nullptr;
}

XLSControlKind TMsoShapeContainer::ControlKind() const {
    const auto* c = As<XLSPayload::Control>();
    return c ? c->Kind : XLSControlKind::None;
}

TMsoShapeContainer::TMsoShapeContainer(TMsoDrawing* owner) : Key(owner ? owner->NextShapeKey() : 0), Drawing(owner) {}

TMsoShapeContainer::~TMsoShapeContainer() {
    // What a format kept of it goes with it.
    if (Drawing && Drawing->FormatKept) Drawing->FormatKept->Forget(Key);
}

XLSShapeAnchor& TMsoShapeContainer::Anchor() {
    if (!FAnchor) FAnchor.emplace();
    return *FAnchor;
}

void TMsoShapeContainer::OffsetAnchor(int rows, int columns) {
    if (!FAnchor) return;
    auto row = [&](int32_t& r) {
        r = static_cast<int32_t>(std::clamp<int64_t>(int64_t(r) + rows, 0, qm::xls::MaxRow));
    };
    auto col = [&](int32_t& c) {
        c = static_cast<int32_t>(std::clamp<int64_t>(int64_t(c) + columns, 0, qm::xls::MaxColumn));
    };
    row(FAnchor->Row1), row(FAnchor->Row2), col(FAnchor->Col1), col(FAnchor->Col2);
}

void TMsoShapeContainer::SetVisible(bool v) {
    if (XLSPayload::Note* n = Note()) n->Options = v ? (n->Options | 2) : (n->Options & ~2);
    Hidden = !v;
}

TMsoShapeContainer* TMsoShapeList::Add(std::unique_ptr<TMsoShapeContainer> s) {
    qm::xls::XLSReadAccount::SpendObject(qm::xls::XLSReadKind::Shape);
    TMsoShapeContainer* raw = s.get();
    Items.push_back(std::move(s));
    if (raw->ObjId) ByObj[raw->ObjId] = raw;
    return raw;
}

TMsoShapeContainer* TMsoShapeList::FindObj(uint32_t objId) const {
    auto it = ByObj.find(objId);
    return it == ByObj.end() ? nullptr : it->second;
}

bool TMsoShapeList::Remove(TMsoShapeContainer* s) {
    auto it = std::find_if(Items.begin(), Items.end(), [&](const auto& p) { return p.get() == s; });
    if (it == Items.end()) return false;
    auto o = ByObj.find(s->ObjId);
    if (o != ByObj.end() && o->second == s) ByObj.erase(o);
    Items.erase(it);
    return true;
}

// ---- the sheet's drawing ----

TMsoDrawing::TMsoDrawing(TMSODrawingGroup& group)
    : FGroup(group), FComments(std::make_unique<TXLSComments>(*this)), FPictures(std::make_unique<TXLSShapes>(*this)) {}

TMsoDrawing::~TMsoDrawing() {
    // Wrappers before the shapes they point at.
    FComments.reset();
    FPictures.reset();
    LoadState.reset();
    FGroup.ShapeIds().ReleaseDrawing(DrawingId);
}

TMsoShapeContainer* TMsoDrawing::AddCommentShape(int32_t row, int32_t column) {
    if (!qm::xls::InGrid(row, column)) return nullptr;
    auto s = std::make_unique<TMsoShapeContainer>(this);
    XLSPayload::Note note;
    note.Row = row, note.Column = column;
    s->Payload = std::move(note);
    s->Hidden = true;
    s->ObjId = NextObjId();
    XLSShapeAnchor& a = s->Anchor();
    a.Placement = XLSPlacement::Absolute;
    if (PlaceNote) {
        PlaceNote(row, column, 96, 55.5, a);
        return FShapes.Add(std::move(s));
    }
    // About 96 x 55.5 points beside the cell: two default columns and four default rows.
    a.Col1 = std::min(column + 1, qm::xls::MaxColumn);
    a.Dx1Emu = 8929;
    a.Row1 = std::max(row - 1, 0);
    a.Dy1Emu = 7441;
    a.Col2 = std::min(column + 3, qm::xls::MaxColumn);
    a.Dx2Emu = 8929;
    a.Row2 = std::min(row + 3, qm::xls::MaxRow);
    a.Dy2Emu = 2976;
    return FShapes.Add(std::move(s));
}

void TMsoShapeContainer::PlaceAt(int32_t row, int32_t column) {
    if (auto* f = As<XLSPayload::FilterArrow>()) f->Row = row, f->Column = column;
    XLSShapeAnchor& a = Anchor();
    a.Placement = XLSPlacement::Absolute;
    a.Row1 = std::clamp(row, 0, qm::xls::MaxRow);
    a.Col1 = std::clamp(column, 0, qm::xls::MaxColumn);
    a.Row2 = std::min(a.Row1 + 1, qm::xls::MaxRow);
    a.Col2 = std::min(a.Col1 + 1, qm::xls::MaxColumn);
    a.Dx1Emu = a.Dy1Emu = a.Dx2Emu = a.Dy2Emu = 0;
}

TMsoShapeContainer* TMsoDrawing::AddShapeGroup(qm::xls::XLSShapeGroup g, const XLSShapeAnchor& anchor) {
    if (!qm::xls::IsHoldableGroup(g, *this)) return nullptr;
    auto k = std::make_unique<TMsoShapeContainer>(this);
    k->ObjId = NextObjId();
    k->FAnchor = anchor;
    k->Payload = XLSPayload::Group{std::move(g)};
    return FShapes.Add(std::move(k));
}

TMsoShapeContainer* TMsoDrawing::AddFormControl(const qm::xls::XLSFormControl& c) {
    if (c.Kind == XLSControlKind::None || !c.Anchor) return nullptr;
    auto k = std::make_unique<TMsoShapeContainer>(this);
    k->Payload = XLSPayload::Control{c.Kind, static_cast<const qm::xls::XLSControlValue&>(c), c.Name};
    k->ObjId = NextObjId();
    k->FAnchor = *c.Anchor;
    k->Shape.Text = c.Text;
    k->Hidden = c.Hidden;
    if (qm::xls::IsMacroName(c.Macro)) k->Macro = c.Macro;
    k->MacroElsewhere = c.MacroElsewhere;
    return FShapes.Add(std::move(k));
}

TMsoShapeContainer* TMsoDrawing::AddComboBox(int32_t row, int32_t column) {
    if (!qm::xls::InGrid(row, column)) return nullptr;
    auto s = std::make_unique<TMsoShapeContainer>(this);
    s->Payload = XLSPayload::FilterArrow{};
    s->ObjId = NextObjId();
    s->PlaceAt(row, column);
    return FShapes.Add(std::move(s));
}

TMsoShapeContainer* TMsoDrawing::AddPictureShape(XLSPictureKind kind, std::vector<uint8_t> data, int32_t row1,
                                                 int32_t column1, int32_t row2, int32_t column2) {
    if (data.empty() || row2 < row1 || column2 < column1 || !qm::xls::InGrid(row1, column1) ||
        !qm::xls::InGrid(row2, column2))
        return nullptr;
    XLSShapeAnchor a;
    a.Placement = XLSPlacement::MoveOnly;
    a.Col1 = column1;
    a.Row1 = row1;
    a.Col2 = column2;
    a.Row2 = row2;
    // To the last cell's far edge, short of its last 1/1024 (1/256 of a row) as pictures have always been.
    const int64_t width = Sheet ? Sheet->DrawingColumnEmu(column2) : 64 * XLSShapeAnchor::kEmuPerPixel;
    const int64_t height = Sheet ? Sheet->DrawingRowEmu(row2) : 15 * XLSShapeAnchor::kEmuPerPoint;
    a.Dx2Emu = width * 1023 / 1024;
    a.Dy2Emu = height * 255 / 256;
    return AddPictureShape(*FGroup.Pictures().AddData(kind, std::move(data)), a);
}

TMsoShapeContainer* TMsoDrawing::AddPictureShape(TMSOPicture& picture, const XLSShapeAnchor& anchor) {
    if (!qm::xls::InGrid(anchor.Row1, anchor.Col1) || !qm::xls::InGrid(anchor.Row2, anchor.Col2)) return nullptr;
    auto s = std::make_unique<TMsoShapeContainer>(this);
    s->Payload = XLSPayload::Picture{};
    s->ObjId = NextObjId();
    s->Shape.PictureIndex = static_cast<uint32_t>(picture.Index + 1);
    s->Anchor() = anchor;
    return FShapes.Add(std::move(s));
}

TMsoShapeContainer* TMsoDrawing::AddDrawnShape(XLSPayload::Drawn kind, XLSShapeValue value,
                                               const XLSShapeAnchor& anchor) {
    if (!qm::xls::InGrid(anchor.Row1, anchor.Col1) || !qm::xls::InGrid(anchor.Row2, anchor.Col2)) return nullptr;
    auto s = std::make_unique<TMsoShapeContainer>(this);
    if (value.Preset.empty()) value.Preset = "rect";
    s->Payload = kind;
    s->Shape = std::move(value);
    s->ObjId = NextObjId();
    s->Anchor() = anchor;
    return FShapes.Add(std::move(s));
}

void TMsoDrawing::RemoveShape(TMsoShapeContainer* shape) {
    // Wrappers first, so none is left pointing at a freed shape.
    if (FComments) FComments->Forget(shape);
    if (FPictures) FPictures->Forget(shape);
    FShapes.Remove(shape);
}

// ---- shape values ----

namespace qm::xls {

namespace {

// count adds up every shape inside.
bool HoldableChildren(const std::vector<std::unique_ptr<TMsoShapeContainer>>& children, const TMsoDrawing& d, int level,
                      size_t& count) {
    if (children.empty() || level > kMaxGroupDepth) return false;
    for (const auto& child : children) {
        if (!child || ++count > kMaxGroupChildren || child->Drawing != &d) return false;
        const TMsoShapeContainer& c = *child;
        if (c.IsGroup()) {
            const XLSShapeGroup* g = c.GroupValue();
            if (!g || g->Right <= g->Left || g->Bottom <= g->Top || !HoldableChildren(g->Children, d, level + 1, count))
                return false;
        } else if (c.GetKind() == XLSShapeKind::Picture ? !c.Shape.PictureIndex : !c.IsText()) {
            return false;
        }
    }
    return true;
}

} // namespace

bool IsHoldableGroup(const XLSShapeGroup& g, const TMsoDrawing& drawing) {
    size_t count = 0;
    return g.Right > g.Left && g.Bottom > g.Top && HoldableChildren(g.Children, drawing, 1, count);
}

std::optional<XLSFormControl> FormControlOf(const TMsoShapeContainer& s) {
    const auto* k = s.As<XLSPayload::Control>();
    if (!k || !k->Value) return std::nullopt;
    XLSFormControl c;
    static_cast<XLSControlValue&>(c) = *k->Value;
    c.Kind = k->Kind;
    c.Text = s.Shape.Text;
    c.Hidden = s.Hidden;
    c.Macro = s.Macro;
    c.MacroElsewhere = s.MacroElsewhere;
    c.Name = k->Name;
    return c;
}

bool SplitControlReference(std::string_view text, std::string& sheet, std::string_view& cells) {
    sheet.clear();
    cells = text;
    if (text.find('[') != std::string_view::npos) return false;
    const size_t bang = text.rfind('!');
    if (bang == std::string_view::npos) return true;
    const std::string_view prefix = text.substr(0, bang);
    cells = text.substr(bang + 1);
    if (prefix.size() >= 2 && prefix.front() == '\'' && prefix.back() == '\'') {
        for (size_t i = 1; i + 1 < prefix.size(); ++i) {
            sheet += prefix[i];
            if (prefix[i] == '\'' && i + 2 < prefix.size() && prefix[i + 1] == '\'') ++i;
        }
    } else {
        sheet = prefix;
    }
    return !sheet.empty() && sheet.find(':') == std::string::npos;
}

bool IsMacroName(const std::string& name) {
    if (name.empty() || qm::Utf8ToUtf16(name).size() > 255) return false;
    if ((name[0] >= '0' && name[0] <= '9') || name[0] == '.') return false;
    for (unsigned char ch : name) {
        if (ch >= 0x80 || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) continue;
        if (ch != '_' && ch != '.' && ch != '\\' && ch != '?') return false;
    }
    return true;
}

bool OwnMacroName(std::string text, std::string& name) {
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    size_t from = 0;
    while (from < text.size() && blank(text[from])) ++from;
    text.erase(0, from);
    if (text.rfind("[0]!", 0) == 0) text.erase(0, 4);
    if (!IsMacroName(text)) return false;
    name = std::move(text);
    return true;
}

} // namespace qm::xls
