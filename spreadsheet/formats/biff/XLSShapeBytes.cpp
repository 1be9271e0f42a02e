#include "spreadsheet/formats/biff/XLSShapeBytes.h"
#include "spreadsheet/formats/biff/XLSKeptTable.h"

#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/formats/biff/XLSDrawingIds.h"
#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSDrawing.h"

#include <algorithm>

namespace qm::xls {

uint32_t NewShapeId(TMsoDrawing& d) {
    XLSShapeIds& ids = d.Group().ShapeIds();
    if (d.DrawingId == 0) d.DrawingId = ++ids.LastDrawingId;
    return ids.AllocateShapeId(d.DrawingId);
}

void PutDrawingRecord(std::vector<uint8_t>& out, const TMsoFbt& r) {
    TXLSBlob b(r.Size());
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

std::unique_ptr<TMsoShapeContainer> NewHostShape(TMsoDrawing& d, const XLSShapeAnchor& a, uint16_t objType,
                                                 uint16_t objId, uint16_t objFlags, const TMsoFbtOpt& props,
                                                 uint32_t extra) {
    auto k = std::make_unique<TMsoShapeContainer>(&d);
    KeptOf(*k).ObjType = objType;
    k->ObjId = objId;
    k->FAnchor = a;
    FillHostShape(d, *k, objFlags, props, extra);
    return k;
}

void FillHostShape(TMsoDrawing& d, TMsoShapeContainer& k, uint16_t objFlags, const TMsoFbtOpt& props, uint32_t extra) {
    // The shape's own id, from the drawing's cluster as a read drawing would carry it.
    XLSKeptShape& kept = KeptOf(k);
    kept.ShapeId = NewShapeId(d);
    kept.ShapeIds.assign(1, kept.ShapeId);
    kept.ShapeType = msosptHostControl;
    kept.ShapeFlags = kSpDrawn;
    kept.ObjFlags = objFlags;
    TMsoFbtSp sp;
    sp.Header.Instance = msosptHostControl;
    sp.ShapeId = kept.ShapeId;
    sp.Flags = kept.ShapeFlags;
    const TMsoFbtClientAnchor anchor = ClientAnchorOf(k);
    XLSKeptShape::Segment seg;
    PutDrawingHeader(seg.Drawing, 0xF, 0, msofbtSpContainer, sp.Size() + props.Size() + anchor.Size() + 8 + extra);
    PutDrawingRecord(seg.Drawing, sp);
    PutDrawingRecord(seg.Drawing, props);
    PutDrawingRecord(seg.Drawing, anchor);
    PutDrawingHeader(seg.Drawing, 0, 0, msofbtClientData, 0);
    kept.Segments.assign(1, std::move(seg));
}

void AddTextRecords(std::vector<XLSKeptRecord>& records, uint16_t options, std::u16string text) {
    if (text.size() > 65535) text.resize(qm::IsHighSurrogate(text[65534]) ? 65534 : 65535);
    records.push_back({rtTXO, XLSBytes()
                                  .U16(options)
                                  .U16(0)
                                  .Zeros(6)
                                  .U16(static_cast<uint32_t>(text.size()))
                                  .U16(text.empty() ? 0 : 16)
                                  .Zeros(4)
                                  .D});
    if (text.empty()) return;
    // A CONTINUE holds at most 8224 bytes: its flags byte and the characters.
    constexpr size_t perRecord = 4000;
    for (size_t at = 0; at < text.size();) {
        size_t n = std::min(perRecord, text.size() - at);
        if (at + n < text.size() && qm::IsHighSurrogate(text[at + n - 1])) --n;
        XLSBytes t;
        t.D.push_back(1);
        for (size_t i = at; i < at + n; ++i) t.U16(text[i]);
        records.push_back({rtCONTINUE, std::move(t.D)});
        at += n;
    }
    records.push_back(
        {rtCONTINUE, XLSBytes().U16(0).U16(0).Zeros(4).U16(static_cast<uint32_t>(text.size())).U16(0).Zeros(4).D});
}

} // namespace qm::xls
