#include "spreadsheet/formats/biff/XLSShapeBytes.h"

#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSDrawing.h"

namespace qm::xls {

uint32_t NewShapeId(TMsoDrawing& d) {
    XLSShapeIds& ids = d.Group().ShapeIds();
    if (d.DrawingId == 0) d.DrawingId = ++ids.LastDrawingId;
    return ids.AllocateShapeId(d.DrawingId);
}

void PutDrawingRecord(std::vector<uint8_t>& out, const TMsoFbt& r) {
    TXLSBlob b;
    r.Write(b);
    out.insert(out.end(), b.GetBuff(), b.GetBuff() + b.GetDataLength());
}

void PutDrawingHeader(std::vector<uint8_t>& out, uint16_t version, uint16_t instance, uint16_t type, uint32_t length) {
    TMSOHeader h;
    h.Version = version;
    h.Instance = instance;
    h.Type = type;
    h.Length = length;
    h.Write(out);
}

std::unique_ptr<MSOShapeKept> NewHostShape(TMsoDrawing& d, const XLSShapeAnchor& a, uint16_t objType, uint16_t objId,
                                           uint16_t objFlags, const TMsoFbtOpt& props, uint32_t extra) {
    auto k = std::make_unique<MSOShapeKept>(&d);
    k->ObjType = objType;
    k->ObjId = objId;
    k->FAnchor = a;
    FillHostShape(d, *k, objFlags, props, extra);
    return k;
}

void FillHostShape(TMsoDrawing& d, MSOShapeKept& k, uint16_t objFlags, const TMsoFbtOpt& props, uint32_t extra) {
    // The shape's own id, from the drawing's cluster as a read drawing would carry it.
    k.ShapeId = NewShapeId(d);
    k.ShapeIds.assign(1, k.ShapeId);
    k.ShapeType = 201;
    k.ShapeFlags = 0x0A00;
    k.ObjFlags = objFlags;
    TMsoFbtSp sp;
    sp.Header.Instance = 201;
    sp.ShapeId = k.ShapeId;
    sp.Flags = k.ShapeFlags;
    const TMsoFbtClientAnchor anchor(k.Anchor());
    MSOShapeKept::Segment seg;
    PutDrawingHeader(seg.Drawing, 0xF, 0, msofbtSpContainer, sp.Size() + props.Size() + anchor.Size() + 8 + extra);
    PutDrawingRecord(seg.Drawing, sp);
    PutDrawingRecord(seg.Drawing, props);
    PutDrawingRecord(seg.Drawing, anchor);
    PutDrawingHeader(seg.Drawing, 0, 0, msofbtClientData, 0);
    k.Segments.assign(1, std::move(seg));
}

} // namespace qm::xls
