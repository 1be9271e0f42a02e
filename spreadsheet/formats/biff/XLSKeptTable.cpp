/*
 * Keeps the .xls side table of a drawing's shapes, and numbers the shapes before a save. The table
 * is a vector of owned entries indexed by shape key: Make grows it on demand and Forget empties
 * one slot. MakeKeptTable installs the table once in the drawing's format slot. AssignShapeIds
 * first gathers every id the kept shapes already carry, then gives fresh ids only to shapes that
 * have none.
 */
#include "spreadsheet/formats/biff/XLSKeptTable.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qm::xls {

void XLSKeptTable::Forget(uint32_t key) {
    // A key past the end has nothing to forget. The emptied slot stays in the vector, so later
    // keys keep their index.
    if (key < FByKey.size()) FByKey[key].reset();
}

XLSKeptShape& XLSKeptTable::Make(uint32_t key) {
    // Grows to at least twice the old size, so keys met one by one don't reallocate each time:
    // with 8 slots, key 9 grows the table to 16; with 4 slots, key 9 grows it to 10.
    if (key >= FByKey.size()) FByKey.resize(std::max<size_t>(key + 1, FByKey.size() * 2));
    if (!FByKey[key]) FByKey[key] = std::make_unique<XLSKeptShape>();
    return *FByKey[key];
}

XLSKeptTable& MakeKeptTable(TMsoDrawing* d) {
    if (!d) throw std::logic_error("a shape without its drawing");
    if (XLSKeptTable* t = KeptTableOf(d)) return *t;
    // Throws rather than replacing a slot that another format filled.
    if (d->FormatKept) throw std::logic_error("the drawing keeps another format's table");
    auto made = std::make_unique<XLSKeptTable>();
    XLSKeptTable& t = *made;
    d->FormatKept = std::move(made);
    return t;
}

const XLSKeptShape& NothingKept() {
    static const XLSKeptShape none;
    return none;
}

uint32_t KeptDrawingSize(const XLSKeptShape& k) {
    uint32_t n = 0;
    for (const XLSKeptShape::Segment& seg : k.Segments) n += static_cast<uint32_t>(seg.Drawing.size());
    return n;
}

void AssignShapeIds(TMsoDrawing& d, const std::vector<TMsoShapeContainer*>& written) {
    XLSShapeIds& dgg = d.Group().ShapeIds();
    dgg.RegisterDrawing(d.DrawingId);
    // Ids that kept shapes carry stay theirs; new ones skip them.
    std::vector<uint32_t> taken;
    for (TMsoShapeContainer* s : written) {
        const XLSKeptShape& k = KeptOf(std::as_const(*s));
        if (HeldAsRecords(*s, k)) {
            taken.insert(taken.end(), k.ShapeIds.begin(), k.ShapeIds.end());
        } else if (k.ShapeId) {
            taken.push_back(k.ShapeId);
        }
    }
    // Draws ids from the drawing's allocator, skipping ids that kept shapes own and the group
    // shape's id; after 2^20 draws it gives 0.
    auto fresh = [&] {
        for (int guard = 0; guard < 1 << 20; ++guard) {
            const uint32_t id = dgg.AllocateShapeId(d.DrawingId);
            if (std::find(taken.begin(), taken.end(), id) == taken.end() && id != d.GroupShapeId) return id;
        }
        return uint32_t(0);
    };
    // The group shape is numbered before its children and starts LastShapeId, which then rises to
    // the highest id registered.
    if (d.GroupShapeId == 0) d.GroupShapeId = fresh();
    dgg.RegisterShapeId(d.GroupShapeId);
    d.LastShapeId = d.GroupShapeId;
    for (TMsoShapeContainer* s : written) {
        XLSKeptShape& k = KeptOf(*s);
        // A shape written from its records keeps every id inside them, so each one is registered
        // but none is allocated.
        if (HeldAsRecords(*s, k)) {
            for (uint32_t id : k.ShapeIds) {
                dgg.RegisterShapeId(id);
                d.LastShapeId = std::max(d.LastShapeId, id);
            }
            continue;
        }
        if (k.ShapeId == 0) {
            k.ShapeId = fresh();
            taken.push_back(k.ShapeId);
        }
        dgg.RegisterShapeId(k.ShapeId);
        d.LastShapeId = std::max(d.LastShapeId, k.ShapeId);
    }
}

} // namespace qm::xls
