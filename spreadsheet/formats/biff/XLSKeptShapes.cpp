#include "spreadsheet/formats/biff/XLSKeptShapes.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"

#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/formats/biff/XLSDrawingIds.h"
#include "spreadsheet/formats/biff/XLSDrawingRecords.h"
#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSShapeTypes.h"
#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/formula/XLSFormulaTokens.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <cstring>
#include <optional>

namespace qm::xls {

namespace {

uint16_t W(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int16_t S(const uint8_t* p) { return static_cast<int16_t>(W(p)); }
int32_t D(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

std::string Column(int c) {
    std::string s;
    for (++c; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

std::string KeptShapesCell(int row, int col) {
    std::string s = "$";
    s += Column(col);
    s += '$';
    s += std::to_string(row + 1);
    return s;
}

std::string SheetPrefix(const TXLSWorkbook& book, uint16_t ixti, bool& ok) {
    int supBook = 0, first = 0, last = 0;
    auto& book2 = const_cast<TXLSWorkbook&>(book);
    ok = false;
    // The file's entries count from 0, the model's from 1.
    const int entry = ixti + 1;
    if (book2.ExternSheet().GetRefInfo(entry, supBook, first, last) != 1 || !book2.ExternSheet().IsOwnWorkbook(entry) ||
        first != last || first < 1)
        return {};
    IXLSWorksheet* s = book2.GetWorksheets().RawItem(first);
    if (!s) return {};
    ok = true;
    std::string name = s->GetName(), quoted = "'";
    for (char ch : name) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    return quoted + "'!";
}

// A cell or area reference of an object's formula (tokens of size n); empty for anything else.
std::string KeptShapesReference(const TXLSWorkbook& book, const uint8_t* t, size_t n) {
    if (n < 1) return {};
    const uint8_t token = ptg::Base(t[0]);
    const uint8_t* p = t + 1;
    bool ok = true;
    switch (token) {
    case ptg::Ref:
        if (n < 5) return {};
        return KeptShapesCell(W(p), W(p + 2) & kRefColumnMask);
    case ptg::Area:
        if (n < 9) return {};
        return KeptShapesCell(W(p), W(p + 4) & kRefColumnMask) + ":" +
               KeptShapesCell(W(p + 2), W(p + 6) & kRefColumnMask);
    case ptg::Ref3d: {
        if (n < 7) return {};
        const std::string s = SheetPrefix(book, W(p), ok);
        return ok ? s + KeptShapesCell(W(p + 2), W(p + 4) & kRefColumnMask) : std::string();
    }
    case ptg::Area3d: {
        if (n < 11) return {};
        const std::string s = SheetPrefix(book, W(p), ok);
        return ok ? s + KeptShapesCell(W(p + 2), W(p + 6) & kRefColumnMask) + ":" +
                        KeptShapesCell(W(p + 4), W(p + 8) & kRefColumnMask)
                  : std::string();
    }
    default: return {};
    }
}

// An object's link formula: either a formula size, four unused bytes and the tokens, or the same
// after a size of the whole (writers differ).
std::string LinkFormula(const TXLSWorkbook& book, const uint8_t* d, size_t n) {
    if (n < 6) return {};
    const size_t whole = W(d);
    if (n >= 8 && whole >= 6 && whole <= n - 2) {
        const size_t cce = W(d + 2) & kObjFormulaSizeMask;
        if (cce > 0 && cce + 6 <= whole)
            if (std::string ref = KeptShapesReference(book, d + 8, cce); !ref.empty()) return ref;
    }
    const size_t cce = W(d) & kObjFormulaSizeMask;
    if (cce + 6 <= n) return KeptShapesReference(book, d + 6, cce);
    return {};
}

const std::vector<uint8_t>* FirstRecord(const TMsoShapeContainer& k, uint16_t id) {
    for (const auto& seg : KeptOf(k).Segments)
        for (const XLSKeptRecord& r : seg.Records)
            if (r.Id == id) return &r.Body;
    return nullptr;
}

// List data: the input range, then lines, selection, its type and, for a combo box, the drop
// lines. false for a drop-down that belongs to a filter or a validation.
bool ReadListData(const TXLSWorkbook& book, const uint8_t* d, size_t n, bool combo, XLSFormControl& c) {
    if (n < 2) return true;
    const size_t cb = W(d);
    if (cb > 0 && cb + 2 <= n && cb >= 6) {
        const size_t cce = W(d + 2) & kObjFormulaSizeMask;
        if (cce + 6 <= cb) c.Range = KeptShapesReference(book, d + 8, cce);
    }
    size_t at = 2 + cb;
    if (at + 8 > n) return true;
    const size_t lines = W(d + at);
    c.Sel = W(d + at + 2);
    const uint16_t flags = W(d + at + 4);
    c.SelType = (flags >> 4) & 3;
    const uint8_t lct = static_cast<uint8_t>(flags >> 8);
    if (lct >= 2) return false; // pivot field, filter, validation or other owner's list
    at += 8;
    if (combo && at + 4 <= n) {
        const uint16_t style = W(d + at) & 3;
        c.Drop = style == 2   ? XLSControlValue::DropStyle::Open
                 : style == 1 ? XLSControlValue::DropStyle::Editable
                              : XLSControlValue::DropStyle::Folded;
        c.DropLines = W(d + at + 2);
    }
    // A list of several selections: a byte per item, after the items' own texts when the list
    // holds them (these are not read, nor the selections after them).
    if (!combo && c.SelType != 0 && !(flags & kLbsValidPlex) && at + lines <= n)
        for (size_t i = 0; i < lines; ++i)
            if (d[at + i]) c.MultiSel.push_back(static_cast<int>(i + 1));
    return true;
}

// Where the OBJ body's sub-record ft starts and its size; false when there is none.
bool FindSub(const std::vector<uint8_t>& obj, uint16_t ft, size_t& at, size_t& cb) {
    const size_t len = obj.size();
    for (size_t pos = 0; len - pos >= 4;) {
        const uint16_t id = W(obj.data() + pos);
        const size_t n = W(obj.data() + pos + 2);
        // The end, list data (which runs to the record's end) or a damaged size.
        if (id == 0 || id == ftLbsData || n > len - pos - 4) return false;
        if (id == ft) {
            at = pos;
            cb = n;
            return true;
        }
        pos += 4 + n;
    }
    return false;
}

// The name token of a macro formula (its offset in d): a name of this workbook by NAME record
// number (ixti -1), or one an external-sheet entry holds.
bool MacroToken(const uint8_t* d, size_t n, size_t& offset, int& ixti, int& number) {
    // The token size, four unused bytes and the token; some writers lead with a size of the whole.
    for (size_t skip : {size_t(0), size_t(2)}) {
        if (n < skip + 7) break;
        const size_t cce = W(d + skip) & kObjFormulaSizeMask;
        const uint8_t* t = d + skip + 6;
        if (cce > n - skip - 6) continue;
        const uint8_t ptg = t[0] & 0x1F;
        if (ptg == 0x03 && cce >= 5) {
            offset = skip + 6, ixti = -1, number = W(t + 1);
            return true;
        }
        if (ptg == 0x19 && cce >= 7) {
            offset = skip + 6, ixti = W(t + 1), number = W(t + 3);
            return true;
        }
    }
    return false;
}

} // namespace

void ResolveShapeMacro(TMsoShapeContainer& s, TXLSWorkbook& book, const std::map<int, std::string>& ownNames) {
    s.Macro.clear();
    s.MacroElsewhere = false;
    const std::vector<uint8_t>* obj = s.HeldAsRecords() ? FirstRecord(s, rtOBJ) : &KeptOf(s).MacroRead;
    size_t at = 0, cb = 0, offset = 0;
    const bool found = obj && FindSub(*obj, ftMacro, at, cb) && cb > 0;
    if (found) {
        s.MacroElsewhere = true;
        int ixti = -1, number = 0;
        // The file's external-sheet entries count from 0, the model's from 1.
        if (MacroToken(obj->data() + at + 4, cb, offset, ixti, number) &&
            (ixti < 0 || book.ExternSheet().IsOwnWorkbook(ixti + 1)))
            if (const auto it = ownNames.find(number); it != ownNames.end() && IsMacroName(it->second)) {
                s.Macro = it->second;
                s.MacroElsewhere = false;
            }
    }
    KeptOf(s).MacroRead.clear();
}

std::vector<uint8_t> MacroSubRecord(uint16_t xti, uint16_t record) {
    // The token size, four unused bytes, the external name (reference class): its sheet entry, its
    // number and two unused bytes; a padding byte.
    const uint8_t x0 = uint8_t(xti), x1 = uint8_t(xti >> 8), r0 = uint8_t(record), r1 = uint8_t(record >> 8);
    return {0x04, 0x00, 14, 0, 7, 0, 0, 0, 0, 0, 0x39, x0, x1, r0, r1, 0, 0, 0};
}

std::vector<uint8_t> ObjWithMacroRecord(const std::vector<uint8_t>& obj, uint16_t xti, uint16_t record) {
    size_t at = 0, cb = 0, offset = 0;
    if (!FindSub(obj, ftMacro, at, cb)) return obj;
    int ixti = -1, number = 0;
    if (record && MacroToken(obj.data() + at + 4, cb, offset, ixti, number)) {
        // The token as the file has it, its numbers made the ones just written.
        if (number == record && (ixti < 0 || ixti == xti)) return obj;
        std::vector<uint8_t> out = obj;
        uint8_t* t = out.data() + at + 4 + offset;
        if (ixti >= 0) {
            t[1] = static_cast<uint8_t>(xti), t[2] = static_cast<uint8_t>(xti >> 8);
            t += 2;
        }
        t[1] = static_cast<uint8_t>(record), t[2] = static_cast<uint8_t>(record >> 8);
        return out;
    }
    std::vector<uint8_t> out(obj.begin(), obj.begin() + static_cast<std::ptrdiff_t>(at));
    if (record) {
        const std::vector<uint8_t> sub = MacroSubRecord(xti, record);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    out.insert(out.end(), obj.begin() + static_cast<std::ptrdiff_t>(at + 4 + cb), obj.end());
    return out;
}

bool ReadFormControl(const TMsoShapeContainer& k, const TXLSWorkbook& book, XLSFormControl& c) {
    const XLSControlKind kind = ControlKindOfObjType(KeptOf(k).ObjType);
    if (k.GetKind() == XLSShapeKind::Group || k.GetKind() == XLSShapeKind::ChartFrame || kind == XLSControlKind::None ||
        !k.HasAnchor())
        return false;
    const std::vector<uint8_t>* obj = FirstRecord(k, rtOBJ);
    if (!obj) return false;
    c = {};
    c.Kind = kind;
    c.Anchor = *k.GetAnchor();
    c.Text = k.Shape.Text;
    c.Hidden = k.Hidden;
    if (const auto* control = k.As<XLSPayload::Control>()) c.Name = control->Name;
    if (KeptOf(k).ObjType == otComboBox && (KeptOf(k).ObjFlags & kObjFilterArrow)) return false; // a filter's arrow
    const uint8_t* p = obj->data();
    const size_t len = obj->size();
    size_t pos = 0;
    while (len - pos >= 4) {
        const uint16_t ft = W(p + pos);
        size_t cb = W(p + pos + 2);
        if (ft == 0) break;
        const uint8_t* d = p + pos + 4;
        // List data runs to the end of the record whatever its length says.
        if (ft == ftLbsData) cb = len - pos - 4;
        if (cb > len - pos - 4) return false;
        switch (ft) {
        case ftCmo: // common data: a filter's arrow is no control of the sheet's
            if (cb >= 6 && KeptOf(k).ObjType == otComboBox && (W(d + 4) & kObjFilterArrow)) return false;
            if (cb >= 6) {
                c.Printed = W(d + 4) & kObjPrint;
                c.Disabled = W(d + 4) & kObjDisabled;
            }
            break;
        case ftSbs: // scroll-bar data
            if (cb >= 18) {
                c.Val = S(d + 4), c.Min = S(d + 6), c.Max = S(d + 8), c.Inc = S(d + 10), c.Page = S(d + 12);
                c.Horizontal = W(d + 14) != 0;
            }
            break;
        case ftSbsFmla:  // scroll-bar link (the selection's cell of a list)
        case ftCblsFmla: // check box link
            c.Link = LinkFormula(book, d, cb);
            break;
        case ftCbls: // check box data as some writers give it
        case ftCblsData:
            if (cb == 8) c.Checked = W(d) > 2 ? 1 : W(d);
            break;
        case ftLbsData:
            if (!ReadListData(book, d, cb, kind == XLSControlKind::ComboBox, c)) return false;
            break;
        case ftMacro: // the macro run on a click, read with the file's names
            if (cb > 0) {
                c.Macro = k.Macro;
                c.MacroElsewhere = k.Macro.empty();
            }
            break;
        default: break;
        }
        if (ft == ftLbsData) break;
        pos += 4 + cb;
    }
    if (c.Min > c.Max) std::swap(c.Min, c.Max);
    if (c.Val < c.Min) c.Val = c.Min;
    if (c.Val > c.Max) c.Val = c.Max;
    if (c.Inc <= 0) c.Inc = 1;
    if (c.Page <= 0) c.Page = 10;
    return true;
}

namespace {

std::u16string KeptShapesTxoText(const std::vector<XLSKeptRecord>& records, size_t at, size_t& next) {
    std::u16string text;
    next = at + 1;
    const std::vector<uint8_t>& txo = records[at].Body;
    if (txo.size() < 14) return text;
    const size_t cch = W(txo.data() + 10);
    while (text.size() < cch && next < records.size() && records[next].Id == rtCONTINUE) {
        const std::vector<uint8_t>& b = records[next++].Body;
        if (b.empty()) break;
        const bool wide = b[0] & 1;
        const size_t step = wide ? 2 : 1;
        for (size_t i = 1; i + step <= b.size() && text.size() < cch; i += step)
            text.push_back(wide ? static_cast<char16_t>(W(b.data() + i)) : static_cast<char16_t>(b[i]));
    }
    return text;
}

} // namespace

namespace {

// Reads a group's drawing bytes into its value: one open group per frame.
struct GroupReader {
    // One open group: the list its children go to, the child it is (none for the outer group),
    // the depth of its container and the shape containers seen in it (the first is its own).
    struct Frame {
        std::vector<std::unique_ptr<TMsoShapeContainer>>* List;
        TMsoShapeContainer* Owner;
        int Depth;
        int Shapes = 0;
    };
    GroupReader(XLSShapeGroup& g, TMsoDrawing* d, const TXLSColorManager* colors, const TextFontReader* textFont)
        : G(g), Drawing(d), Colors(colors), TextFont(textFont) {}
    XLSShapeGroup& G;
    TMsoDrawing* Drawing; // the children's
    const TXLSColorManager* Colors;
    const TextFontReader* TextFont;
    // The shape the bytes are in, as its records gave it until its OBJ says what it is.
    uint16_t CurType = 0;
    uint32_t CurFlags = 0;
    std::optional<TMsoFbtOpt> CurProps;
    std::vector<Frame> Frames;
    int Depth = 0, SpDepth = -1, Missing = 0;
    bool Damaged = false, HasGroupRect = false, HasAnchor = false, Own = false, RectSeen = true;
    TMsoFbtClientAnchor Client;        // the group's own anchor
    int32_t Rotation = 0;              // the outer group's own turn
    TMsoShapeContainer* Cur = nullptr; // the shape the bytes are in (a nested group's own shape: the group)

    int Begin(const TMSOHeader& h, bool container) {
        if (!container) return 1;
        ++Depth;
        if (h.Type == msofbtSpgrContainer) {
            if (Frames.empty()) {
                Frames.push_back({&G.Children, nullptr, Depth});
                return 1;
            }
            if (Depth != Frames.back().Depth + 1 || Frames.size() >= size_t(kMaxGroupDepth)) {
                Damaged = true;
                return -1;
            }
            TMsoShapeContainer& child = NewChild();
            child.Payload = XLSPayload::Group{XLSShapeGroup{}};
            Missing += 2; // its box in ours and its own box
            Frames.push_back({&child.GroupValue()->Children, &child, Depth});
            Cur = nullptr;
        } else if (h.Type == msofbtSpContainer && !Frames.empty() && Depth == Frames.back().Depth + 1) {
            Frame& f = Frames.back();
            SpDepth = Depth;
            Own = f.Shapes++ == 0;
            if (Own) {
                Cur = f.Owner;
            } else {
                Cur = &NewChild();
                ++Missing;
            }
            RectSeen = false;
            CurType = 0, CurFlags = 0, CurProps.reset();
        }
        return 1;
    }

    // A child of the innermost open group, a shape of the group's drawing.
    TMsoShapeContainer& NewChild() {
        return *Frames.back().List->emplace_back(std::make_unique<TMsoShapeContainer>(Drawing));
    }

    void OwnRect(const uint8_t* p) {
        XLSShapeGroup& g = Cur ? *Cur->GroupValue() : G;
        int32_t* box[] = {&g.Left, &g.Top, &g.Right, &g.Bottom};
        for (int i = 0; i < 4; ++i) *box[i] = D(p + 4 * i);
        if (Cur) --Missing;
        else HasGroupRect = true;
    }

    int Atom(const TMSOHeader& h, const uint8_t* p, uint32_t n) {
        if (Depth != SpDepth || Frames.empty()) return 1;
        switch (h.Type) {
        case msofbtSpgr: // a group's own rectangle
            if (Own && n >= 16) OwnRect(p);
            break;
        case msofbtSp:
            if (Cur && n >= 8) {
                CurType = h.Instance;
                CurFlags = static_cast<uint32_t>(D(p + 4));
                Cur->Shape.FlipH = CurFlags & kSpFlipH;
                Cur->Shape.FlipV = CurFlags & kSpFlipV;
            }
            break;
        case msofbtOPT:
            if (Own) {
                // A group's own properties: its turn (a nested group's into its child).
                TMsoFbtOpt o;
                if (o.Read(h, p, n) > 0)
                    (Cur ? Cur->Shape.Rotation : Rotation) =
                        Cur ? XlsRotationOf(o, Cur->Shape.FlipH, Cur->Shape.FlipV) : XlsRotationOf(o, false, false);
            } else if (Cur) {
                TMsoFbtOpt o;
                uint32_t v = 0;
                if (o.Read(h, p, n) > 0) {
                    if (o.Get(opPictureIndex, v)) Cur->Shape.PictureIndex = v;
                    CurProps = std::move(o);
                }
            }
            break;
        case msofbtChildAnchor: // a child's rectangle in its group's coordinates
            if (Cur && n >= 16 && !RectSeen) {
                Cur->InGroup = {D(p), D(p + 4), D(p + 8), D(p + 12)};
                RectSeen = true;
                --Missing;
            }
            break;
        case msofbtClientAnchor:
            if (Own && !Cur && Frames.size() == 1) {
                if (Client.Read(h, p, n) < 0) return -1;
                HasAnchor = true;
            }
            break;
        default: break;
        }
        return 1;
    }

    int End(const TMSOHeader& h, bool container) {
        if (!container) return 1;
        if (h.Type == msofbtSpgrContainer && !Frames.empty() && Frames.back().Depth == Depth) Frames.pop_back();
        if (Depth == SpDepth) SpDepth = -1;
        --Depth;
        return 1;
    }

    // The records after a piece of drawing bytes: the object kind and text of the shape they end in.
    void Records(const std::vector<XLSKeptRecord>& records) {
        for (size_t i = 0; i < records.size(); ++i) {
            const XLSKeptRecord& r = records[i];
            if (r.Id == rtOBJ && Cur && !Cur->IsGroup() && r.Body.size() >= 6 && W(r.Body.data()) == ftCmo) {
                const TMsoFbtOpt* props = CurProps ? &*CurProps : nullptr;
                ReadXlsShapeValue(*Cur, CurType, W(r.Body.data() + 4), CurFlags, props);
                if (props && Colors) ReadShapeLook(*props, *Colors, Cur->Shape.Look);
            }
            if (r.Id == rtTXO && Cur) {
                if (TextFont && *TextFont) (*TextFont)(records, i, Cur->Shape.Look);
                size_t next = i;
                Cur->Shape.Text = KeptShapesTxoText(records, i, next);
                i = next - 1;
            }
        }
    }

    bool Complete() const {
        if (Damaged || Missing != 0 || !HasGroupRect || !HasAnchor || G.Children.empty()) return false;
        const auto filled = [](const auto& self, const std::vector<std::unique_ptr<TMsoShapeContainer>>& list) -> bool {
            for (const auto& c : list)
                if (const XLSShapeGroup* g = c->GroupValue();
                    c->IsGroup() && (!g || g->Children.empty() || !self(self, g->Children)))
                    return false;
            return true;
        };
        return filled(filled, G.Children);
    }
};

} // namespace

bool ReadShapeGroup(const TMsoShapeContainer& k, XLSShapeGroup& g, const TXLSColorManager* colors,
                    TMsoFbtClientAnchor* client, const TextFontReader* textFont, int32_t* rotation) {
    if (k.GetKind() != XLSShapeKind::Group) return false;
    g = {};
    GroupReader reader(g, k.Drawing, colors, textFont);
    TXLSDrawingParser parser;
    parser.OnBegin = [&](const TMSOHeader& h, bool container, bool&) { return reader.Begin(h, container); };
    parser.OnAtom = [&](const TMSOHeader& h, const uint8_t* p, uint32_t n) { return reader.Atom(h, p, n); };
    parser.OnEnd = [&](const TMSOHeader& h, bool container) { return reader.End(h, container); };
    // Drawing bytes, then the records that belong to the shape the bytes ended in.
    for (const XLSKeptShape::Segment& seg : KeptOf(k).Segments) {
        if (!seg.Drawing.empty() && parser.Feed(seg.Drawing.data(), seg.Drawing.size()) < 0) return false;
        reader.Records(seg.Records);
    }
    if (!reader.Complete()) return false;
    if (client) *client = reader.Client;
    if (rotation) *rotation = reader.Rotation;
    return true;
}

void ReadKeptValues(TMsoShapeContainer& k, const TXLSWorkbook& book, const TextFontReader& textFont) {
    if (k.GetKind() == XLSShapeKind::ChartFrame) return;
    if (auto* group = k.As<XLSPayload::Group>()) {
        TMsoFbtClientAnchor client;
        int32_t rotation = 0;
        if (XLSShapeGroup g; ReadShapeGroup(k, g, &book.XFs().Colors(), &client, &textFont, &rotation)) {
            k.Shape.Rotation = rotation;
            // The group's anchor lies inside its own shape, where the drawing reader doesn't look.
            if (!k.HasAnchor()) SetReadAnchor(k, client);
            if (IsHoldableGroup(g, *k.Drawing)) group->Value = std::move(g);
        }
        return;
    }
    if (XLSFormControl c; ReadFormControl(k, book, c))
        k.Payload = XLSPayload::Control{c.Kind, static_cast<const XLSControlValue&>(c), c.Name};
}

} // namespace qm::xls
