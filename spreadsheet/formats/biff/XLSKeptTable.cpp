#include "spreadsheet/formats/biff/XLSKeptTable.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qm::xls {

bool XLSKeptTable::WritesBack(uint32_t key) const {
    const XLSKeptShape* k = Find(key);
    return k && !k->Segments.empty();
}

void XLSKeptTable::Forget(uint32_t key) {
    if (key < FByKey.size()) FByKey[key].reset();
}

XLSKeptShape& XLSKeptTable::Get(uint32_t key) {
    if (key >= FByKey.size()) FByKey.resize(std::max<size_t>(key + 1, FByKey.size() * 2));
    if (!FByKey[key]) FByKey[key] = std::make_unique<XLSKeptShape>();
    return *FByKey[key];
}

const XLSKeptShape* XLSKeptTable::Find(uint32_t key) const { return key < FByKey.size() ? FByKey[key].get() : nullptr; }

namespace {

// The drawing's table (only this format makes one).
const XLSKeptTable* TableOf(const TMsoShapeContainer& s) {
    return s.Drawing ? static_cast<const XLSKeptTable*>(s.Drawing->FormatKept.get()) : nullptr;
}

} // namespace

XLSKeptShape& KeptOf(TMsoShapeContainer& s) {
    // Every shape is made for a drawing, which holds the table.
    if (!s.Drawing) throw std::logic_error("a shape without its drawing");
    if (!s.Drawing->FormatKept) s.Drawing->FormatKept = std::make_unique<XLSKeptTable>();
    return static_cast<XLSKeptTable&>(*s.Drawing->FormatKept).Get(s.Key);
}

const XLSKeptShape& KeptOf(const TMsoShapeContainer& s) {
    static const XLSKeptShape none;
    const XLSKeptTable* t = TableOf(s);
    const XLSKeptShape* k = t ? t->Find(s.Key) : nullptr;
    return k ? *k : none;
}

uint32_t KeptDrawingSize(const TMsoShapeContainer& s) {
    uint32_t n = 0;
    for (const XLSKeptShape::Segment& seg : KeptOf(s).Segments) n += static_cast<uint32_t>(seg.Drawing.size());
    return n;
}

void AssignShapeIds(TMsoDrawing& d, const std::vector<TMsoShapeContainer*>& written) {
    XLSShapeIds& dgg = d.Group().ShapeIds();
    dgg.RegisterDrawing(d.DrawingId);
    // Ids that kept shapes carry stay theirs; new ones skip them.
    std::vector<uint32_t> taken;
    for (TMsoShapeContainer* s : written) {
        const XLSKeptShape& k = KeptOf(std::as_const(*s));
        if (s->HeldAsRecords()) {
            taken.insert(taken.end(), k.ShapeIds.begin(), k.ShapeIds.end());
        } else if (k.ShapeId) {
            taken.push_back(k.ShapeId);
        }
    }
    auto fresh = [&] {
        for (int guard = 0; guard < 1 << 20; ++guard) {
            const uint32_t id = dgg.AllocateShapeId(d.DrawingId);
            if (std::find(taken.begin(), taken.end(), id) == taken.end() && id != d.GroupShapeId) return id;
        }
        return uint32_t(0);
    };
    if (d.GroupShapeId == 0) d.GroupShapeId = fresh();
    dgg.RegisterShapeId(d.GroupShapeId);
    d.LastShapeId = d.GroupShapeId;
    for (TMsoShapeContainer* s : written) {
        if (s->HeldAsRecords()) {
            for (uint32_t id : KeptOf(std::as_const(*s)).ShapeIds) {
                dgg.RegisterShapeId(id);
                d.LastShapeId = std::max(d.LastShapeId, id);
            }
            continue;
        }
        XLSKeptShape& k = KeptOf(*s);
        if (k.ShapeId == 0) {
            k.ShapeId = fresh();
            taken.push_back(k.ShapeId);
        }
        dgg.RegisterShapeId(k.ShapeId);
        d.LastShapeId = std::max(d.LastShapeId, k.ShapeId);
    }
}

} // namespace qm::xls
