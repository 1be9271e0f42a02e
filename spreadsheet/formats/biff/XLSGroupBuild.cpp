/*
 * Builds the .xls drawing and OBJ records of a shape group that the model holds as a value, and
 * stores them as segments in the shape's kept cache. BuildShapeValueRecords walks every sheet's
 * drawing and hands each uncached group to BuildGroupRecords and each uncached form control to
 * BuildControlRecords. BuildGroupRecords checks the group, allocates its ids and starts
 * GroupBuilder. GroupBuilder::Group writes a group container and recurses through Child, which
 * calls Group again for nested groups. Each segment holds drawing bytes followed by the records
 * that must come after them.
 */
#include "spreadsheet/formats/biff/XLSGroupBuild.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"

#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/formats/biff/XLSControlBuild.h"
#include "spreadsheet/formats/biff/XLSDrawingIds.h"
#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formats/biff/XLSShapeBytes.h"
#include "spreadsheet/formats/biff/XLSShapeTypes.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>

namespace qm::xls {

namespace {

using GroupBuildBytes = XLSBytes;

// Appends the four coordinates as 32-bit values in left, top, right, bottom order. The casts keep
// the bit pattern, so -1 is written as 0xFFFFFFFF.
void Rect(std::vector<uint8_t>& out, int32_t l, int32_t t, int32_t r, int32_t b) {
    GroupBuildBytes x;
    x.U32(static_cast<uint32_t>(l))
        .U32(static_cast<uint32_t>(t))
        .U32(static_cast<uint32_t>(r))
        .U32(static_cast<uint32_t>(b));
    out.insert(out.end(), x.D.begin(), x.D.end());
}

// The object's common data, the kind's own sub-records, the end.
std::vector<uint8_t> GroupBuildObjBody(uint16_t objType, uint16_t objId) {
    GroupBuildBytes b;
    // The size 18 covers type, id and flags (6 bytes) plus the 12 zero bytes. The four trailing
    // zero bytes form a sub-record with id 0 and size 0, which ends the body.
    b.U16(ftCmo).U16(18).U16(objType).U16(objId).U16(kObjPrinted).Zeros(12);
    if (objType == 0) b.U16(ftGmo).U16(6).Zeros(6); // a group's data
    if (objType == otPicture) b.U16(ftCf).U16(2).U16(kClipFormatNone).U16(ftPioGrbit).U16(2).U16(kPioAutoPict);
    return b.Zeros(4).D;
}

struct GroupBuilder {
    TMsoDrawing& D;
    TMsoShapeContainer& K;
    XLSShapeIds& Ids;

    // The id comes from the drawing's range and is also appended to the kept shape's list. That
    // list ends up with the outer group's id first, then each child's in visiting order; a nested
    // group's id comes before its children's.
    uint32_t NewId() {
        const uint32_t id = Ids.AllocateShapeId(D.DrawingId);
        KeptOf(K).ShapeIds.push_back(id);
        return id;
    }

    // The group container: its own shape (box in its children's coordinates, then its place: the
    // sheet anchor of the outer group, the box in its parent's coordinates of a nested one), its
    // OBJ, then each child.
    void Group(const int32_t own[4], uint32_t shapeId, uint32_t flags, const XLSShapeValue& value,
               const TMsoFbtClientAnchor* anchor, const int32_t* place, uint16_t objId,
               const std::vector<std::unique_ptr<TMsoShapeContainer>>& children,
               std::vector<XLSKeptShape::Segment>& out) {
        // The own shape container's header needs this length, so these bytes are gathered before
        // any header is written.
        std::vector<uint8_t> ownBytes;
        PutDrawingHeader(ownBytes, 1, 0, msofbtSpgr, 16);
        Rect(ownBytes, own[0], own[1], own[2], own[3]);
        TMsoFbtSp sp;
        sp.ShapeId = shapeId;
        sp.Flags = flags;
        PutDrawingRecord(ownBytes, sp);
        TMsoFbtOpt groupProps;
        groupProps.Set(opGroupBooleans, kPrinted); // printed
        SetXlsRotation(value, groupProps);
        PutDrawingRecord(ownBytes, groupProps);
        if (anchor) PutDrawingRecord(ownBytes, *anchor);
        if (place) {
            PutDrawingHeader(ownBytes, 0, 0, msofbtChildAnchor, 16);
            Rect(ownBytes, place[0], place[1], place[2], place[3]);
        }
        PutDrawingHeader(ownBytes, 0, 0, msofbtClientData, 0);

        std::vector<XLSKeptShape::Segment> inner;
        for (const auto& c : children) Child(*c, inner);

        // The group container holds the 8-byte header of its own shape container, that container's
        // bytes and every child's drawing bytes, including a text child's separate text-box piece.
        // Example: 100 own bytes and two plain children of 90 give 8 + 100 + 180 = 288.
        uint32_t size = static_cast<uint32_t>(8 + ownBytes.size());
        for (const XLSKeptShape::Segment& s : inner) size += static_cast<uint32_t>(s.Drawing.size());
        XLSKeptShape::Segment first;
        PutDrawingHeader(first.Drawing, 0xF, 0, msofbtSpgrContainer, size);
        PutDrawingHeader(first.Drawing, 0xF, 0, msofbtSpContainer, static_cast<uint32_t>(ownBytes.size()));
        first.Drawing.insert(first.Drawing.end(), ownBytes.begin(), ownBytes.end());
        // The group's OBJ follows its client-data record in the same piece. The children's pieces
        // are appended after it, so each child's records follow its own drawing bytes.
        first.Records.push_back({rtOBJ, GroupBuildObjBody(0, objId)});
        out.push_back(std::move(first));
        for (XLSKeptShape::Segment& s : inner) out.push_back(std::move(s));
    }

    // A child: its shape, properties, box in the group's coordinates and object; a text's box
    // record goes in a piece of its own before its TXO.
    void Child(const TMsoShapeContainer& c, std::vector<XLSKeptShape::Segment>& out) {
        const TMsoShapeContainer::ChildBox& box = c.InGroup;
        if (c.IsGroup()) {
            const XLSShapeGroup& g = *c.GroupValue();
            const int32_t own[4] = {g.Left, g.Top, g.Right, g.Bottom};
            const int32_t place[4] = {box.Left, box.Top, box.Right, box.Bottom};
            const uint32_t id = NewId();
            // A nested group carries a child anchor (its place in the parent's coordinates)
            // instead of a sheet anchor. Its object id comes from the drawing.
            Group(own, id, kSpGroup | kSpChild | kSpHaveAnchor | XlsFlipFlags(c.Shape, 0), c.Shape, nullptr, place,
                  D.NextObjId(), g.Children, out);
            return;
        }
        const uint16_t type = XlsShapeTypeOf(c);
        // Lines never get a text box, even when they report text.
        const bool text = c.IsText() && !c.IsLine();
        TMsoFbtSp csp;
        csp.Header.Instance = type;
        csp.ShapeId = NewId();
        csp.Flags = kSpChild | kSpHaveAnchor | kSpHaveShapeType | XlsFlipFlags(c.Shape, type);
        TMsoFbtOpt props;
        if (c.GetKind() == XLSShapeKind::Picture) {
            props.Set(opLockAgainstGrouping, kLockAspectRatio);
            props.Set(kOpBlipId | opPictureIndex, c.Shape.PictureIndex);
        } else {
            SetXlsAdjust(c.Shape, type, props);
            props.Set(opTextId, 0);
            props.Set(opWrapText, 1);
            props.Set(opTextBooleans, kTextFitsShape);
            props.Set(opFillColor, kWindowColor);
            props.Set(opFillBooleans, c.IsLine() ? kNotFilled : kFilled);
            props.Set(opLineColor, kWindowTextColor);
            SetShapeLook(c.Shape.Look, props);
        }
        props.Set(opGroupBooleans, kPrinted);
        SetXlsRotation(c.Shape, props);
        XLSKeptShape::Segment seg;
        // The size counts the shape and property records, the child anchor (8-byte header plus
        // 16-byte box) and the client-data header. A text child adds the 8-byte text-box header,
        // which lives in the next piece, so the container spans both pieces.
        PutDrawingHeader(seg.Drawing, 0xF, 0, msofbtSpContainer, csp.Size() + props.Size() + 24 + 8 + (text ? 8 : 0));
        PutDrawingRecord(seg.Drawing, csp);
        PutDrawingRecord(seg.Drawing, props);
        PutDrawingHeader(seg.Drawing, 0, 0, msofbtChildAnchor, 16);
        Rect(seg.Drawing, box.Left, box.Top, box.Right, box.Bottom);
        PutDrawingHeader(seg.Drawing, 0, 0, msofbtClientData, 0);
        seg.Records.push_back({rtOBJ, GroupBuildObjBody(XlsObjTypeOf(c), D.NextObjId())});
        out.push_back(std::move(seg));
        // The text box goes in its own piece so its TXO records come after the text-box header,
        // while the OBJ stays right after the client data.
        if (text) {
            XLSKeptShape::Segment box;
            PutDrawingHeader(box.Drawing, 0, 0, msofbtClientTextbox, 0);
            AddTextRecords(box.Records, kTxoLeftTopLocked, c.Shape.Text);
            out.push_back(std::move(box));
        }
    }
};

} // namespace

bool BuildGroupRecords(TMsoDrawing& d, TMsoShapeContainer& k) {
    const XLSShapeGroup* held = k.GroupValue();
    // Every check runs before the kept shape is touched, so a false return leaves its cache as it
    // was.
    if (!held || !k.HasAnchor() || !IsHoldableGroup(*held, d)) return false;
    if (!AnchorInBiff8Grid(*k.GetAnchor())) return false;
    const TMsoFbtClientAnchor a = ClientAnchorOf(k);
    const XLSShapeGroup& g = *held;
    XLSShapeIds& ids = d.Group().ShapeIds();
    // A drawing without an id takes the next value of the shared counter before any shape id is
    // allocated from it.
    if (d.DrawingId == 0) d.DrawingId = ++ids.LastDrawingId;
    XLSKeptShape& kept = KeptOf(k);
    // Clearing drops ids from an earlier build; the outer group's id is pushed first.
    kept.ShapeIds.clear();
    kept.ShapeId = ids.AllocateShapeId(d.DrawingId);
    kept.ShapeIds.push_back(kept.ShapeId);
    kept.ShapeFlags = kSpGroup | kSpHaveAnchor;
    kept.ObjType = 0;
    kept.ObjFlags = kObjPrinted;
    GroupBuilder b{d, k, ids};
    const int32_t own[4] = {g.Left, g.Top, g.Right, g.Bottom};
    std::vector<XLSKeptShape::Segment> segments;
    // The outer group passes the sheet anchor and no place. Its OBJ keeps the shape's existing
    // object id.
    b.Group(own, kept.ShapeId, kept.ShapeFlags, k.Shape, &a, nullptr, k.ObjId, g.Children, segments);
    kept.Segments = std::move(segments);
    return true;
}

int BuildShapeValueRecords(TXLSWorkbook& book) {
    IXLSWorkSheets& sheets = book.GetWorksheets();
    int unbuilt = 0;
    bool invariant = false;
    // Worksheets are numbered from 1.
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet* s = sheets.RawItem(i);
        if (!s->GetDrawing()) continue;
        TMsoDrawing& d = s->Drawing();
        for (const auto& shape : d.Shapes().All()) {
            if (!shape->HeldAsRecords()) continue;
            auto& k = *shape;
            // Shapes that already have segments keep them; only groups and controls are built.
            if (!KeptOf(k).Segments.empty() || (!k.GroupValue() && !k.ControlValue())) continue;
            // The separators switch once, at the first control, and are restored after all sheets.
            // A workbook without controls never changes them.
            if (k.ControlValue() && !invariant) {
                // Links are kept in the invariant form the .xlsx gives them.
                book.Calculator().UseInvariantSeparators();
                invariant = true;
            }
            const bool built = k.GroupValue() ? BuildGroupRecords(d, k) : BuildControlRecords(d, k, book, i);
            // A failed build adds one to the count, and the loop goes on with the remaining
            // shapes.
            unbuilt += !built;
        }
    }
    if (invariant) book.Calculator().RestoreSeparators();
    return unbuilt;
}

} // namespace qm::xls
