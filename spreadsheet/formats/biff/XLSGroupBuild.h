// A group of pictures and drawn shapes read from another format made into the group an .xls
// holds: the group's drawing records with each child's, its OBJ records and its texts' TXO. The
// model keeps it as it keeps a group read from an .xls, so every save writes it and
// ReadShapeGroup reads it.
#pragma once

#include "spreadsheet/formats/biff/XLSKeptShapes.h"

class TMsoDrawing;
class MSOShapeKept;

namespace qm::xls {

// Children a group made here holds at most.
constexpr size_t kMaxGroupChildren = 1000;

// Children are pictures (ShapeType 75, PictureIndex naming a picture of the store, 1-based), text
// boxes (202), rectangles (1), ellipses (3), lines (20), the other outlines both formats know, and
// groups of these (kMaxGroupDepth levels with the outer one). nullptr for no child or too many
// (counted through every level), another kind, an empty box or group, or an anchor beyond the .xls
// grid.
MSOShapeKept* AddShapeGroup(TMsoDrawing& drawing, const XLSShapeGroup& g);

} // namespace qm::xls
