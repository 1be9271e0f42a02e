// What the .xls reader keeps of a sheet's shapes to write them back unchanged, and the numbers the
// .xls save gives them: a side table of this format's own, held by the sheet's drawing as its
// XLSFormatKept and keyed by the shape's Key. The model never looks into it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include "spreadsheet/model/XLSDrawing.h"

// A record of the sheet stream kept with a shape: its id and its body (CONTINUE bodies follow as
// their own records).
struct XLSKeptRecord {
    uint16_t Id = 0;
    std::vector<uint8_t> Body;
};

namespace qm::xls {

// What is kept of one shape.
struct XLSKeptShape {
    // Drawing bytes and the records that followed them, alternating.
    struct Segment {
        std::vector<uint8_t> Drawing;
        std::vector<XLSKeptRecord> Records;
    };
    // The shape id the drawing gives it (0 until a save numbers it).
    uint32_t ShapeId = 0;
    // The drawing shape type and flag bits, the OBJ type and flags of a shape an .xls gave
    // (FromFile) or whose records were built here; 0 for a shape made in the model, whose numbers
    // come from its value (XlsNumbersOf).
    uint16_t ShapeType = 0;
    uint32_t ShapeFlags = 0;
    uint16_t ObjType = 0, ObjFlags = 0;
    // Properties as an .xls gave them; a shape made here has none and FromFile false.
    std::vector<uint8_t> KeptProperties, KeptTertiary;
    bool FromFile = false;
    // The client anchor an .xls gave (its record's bytes) and the anchor read from it, written
    // back as read while the shape's anchor is still that one.
    std::optional<std::array<uint8_t, 18>> KeptAnchor;
    XLSShapeAnchor KeptAnchorOf;
    // The name number and external-sheet entry the save wrote the shape's macro under.
    uint16_t MacroRecord = 0, MacroXti = 0;
    // A picture's macro sub-record as read, until the file's names are known.
    std::vector<uint8_t> MacroRead;
    // A picture object's clipboard format and picture options as an .xls gave them, -1 when it
    // had none, and its link formula as read, written back unchanged.
    int32_t ClipFormat = -1, PictureFlags = -1;
    std::vector<uint8_t> FormulaSubRecord;
    // A group, a control, a chart or a shape no other format shows: the records it was read as, or
    // was last built into (a group or control is its value; the save builds them when empty), and
    // every shape id inside. A chart's records follow those of segment ChartSegment (its object).
    std::vector<Segment> Segments;
    std::vector<uint32_t> ShapeIds;
    int ChartSegment = -1;
    // A note's: the font number each of its runs is written under.
    std::vector<uint16_t> NoteRunFonts;
};

class XLSKeptTable final : public XLSFormatKept {
public:
    bool WritesBack(uint32_t key) const override {
        const XLSKeptShape* k = Find(key);
        return k && !k->Segments.empty();
    }
    void Forget(uint32_t key) override;
    // Looked up on every record a shape is read or written with: inline, one index.
    XLSKeptShape& Get(uint32_t key) {
        if (key < FByKey.size() && FByKey[key]) return *FByKey[key];
        return Make(key);
    }
    const XLSKeptShape* Find(uint32_t key) const { return key < FByKey.size() ? FByKey[key].get() : nullptr; }

private:
    XLSKeptShape& Make(uint32_t key);
    // By key (keys are numbered from 1 in their drawing).
    std::vector<std::unique_ptr<XLSKeptShape>> FByKey;
};

// The drawing's table when this format made it; nullptr when the drawing has none (or a slot
// another format filled, which is never taken for this one's).
inline XLSKeptTable* KeptTableOf(const TMsoDrawing* d) {
    XLSFormatKept* t = d ? d->FormatKept.get() : nullptr;
    return t && typeid(*t) == typeid(XLSKeptTable) ? static_cast<XLSKeptTable*>(t) : nullptr;
}
// The drawing's table, made on first use (every shape is made for a drawing); throws for a
// drawing whose slot holds another format's.
XLSKeptTable& MakeKeptTable(TMsoDrawing* d);
// What a shape with nothing kept reads as.
const XLSKeptShape& NothingKept();

// What is kept of the shape, made empty on first use.
inline XLSKeptShape& KeptOf(TMsoShapeContainer& s) {
    if (XLSKeptTable* t = KeptTableOf(s.Drawing)) return t->Get(s.Key);
    return MakeKeptTable(s.Drawing).Get(s.Key);
}
// What is kept of the shape; an empty one when nothing is.
inline const XLSKeptShape& KeptOf(const TMsoShapeContainer& s) {
    const XLSKeptTable* t = KeptTableOf(s.Drawing);
    const XLSKeptShape* k = t ? t->Find(s.Key) : nullptr;
    return k ? *k : NothingKept();
}

// The shape's HeldAsRecords, its kept entry k already looked up (a save asks per shape and pass).
inline bool HeldAsRecords(const TMsoShapeContainer& s, const XLSKeptShape& k) {
    return s.HeldByKind() || !k.Segments.empty();
}

// Bytes of the drawing records kept for the shape.
uint32_t KeptDrawingSize(const XLSKeptShape& k);
inline uint32_t KeptDrawingSize(const TMsoShapeContainer& s) { return KeptDrawingSize(KeptOf(s)); }

// Shape ids before a save (only when the sheet has shapes to write): kept shapes keep theirs, the
// others get new ones of the drawing's clusters.
void AssignShapeIds(TMsoDrawing& d, const std::vector<TMsoShapeContainer*>& written);

} // namespace qm::xls
