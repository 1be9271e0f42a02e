// A shape value in an .xls drawing's terms: its drawing shape type, its OBJ type, its flip flag
// bits and its adjust values in the shape's own units. The .xls reader makes the value from them
// and the .xls writer them from the value; what an .xls can't hold of it is named by CutsOf.
#pragma once

#include "spreadsheet/model/XLSDrawing.h"

#include <cstdint>
#include <string_view>

namespace qm::xls {

class TMsoFbtOpt;

// The preset outline of an .xls drawing shape type (rectangle, ellipse, line and the other
// outlines both formats know); nullptr for another.
const char* PresetOfShapeType(uint16_t shapeType);

// The drawing shape type of a shape: 75 a picture, 202 a text box, the outline's type (a
// rectangle for an outline the .xls has no type for), 201 a control or filter arrow, 0 another.
uint16_t XlsShapeTypeOf(const TMsoShapeContainer& s);

// The OBJ type that goes with the shape (0 when it has none of its own).
uint16_t XlsObjTypeOf(const TMsoShapeContainer& s);

// The value's flips as the drawing's flag bits (the .xls trapezoid stands the other way up).
uint32_t XlsFlipFlags(const XLSShapeValue& v, uint16_t shapeType);

// A shape read from an .xls drawing: its kind (payload) and preset by the shape and OBJ types,
// its flips by the flag bits, its adjust values by the properties (those the .xlsx can't say are
// AdjustUnread). A payload of the kind already held is kept.
void ReadXlsShapeValue(TMsoShapeContainer& s, uint16_t shapeType, uint16_t objType, uint32_t flags,
                       const TMsoFbtOpt* properties);

// The value's adjust values as the .xls properties of its shape type hold them; false when some
// can't be held (they are left out).
bool SetXlsAdjust(const XLSShapeValue& v, uint16_t shapeType, TMsoFbtOpt& properties);

// The value's turn as the .xls rotation property holds it (none for an unturned shape), and the
// value's turn of a shape read (its flips set). An .xls turns a shape flipped one way the other
// way round.
void SetXlsRotation(const XLSShapeValue& v, TMsoFbtOpt& properties);
int32_t XlsRotationOf(const TMsoFbtOpt& properties, bool flipH, bool flipV);

// A line dash as the .xls line dashing property's value and back (a value of no pattern is
// solid).
uint32_t XlsLineDashing(XLSLineDash dash);
XLSLineDash LineDashOfXls(uint32_t dashing);

// What an .xls save can't hold of the value: its outline (saved as a rectangle) or adjust values.
struct XlsShapeCuts {
    bool Outline = false, Adjust = false;
};
XlsShapeCuts CutsOf(const TMsoShapeContainer& s);

// The control kind of an OBJ type and back (0 / None for another).
XLSControlKind ControlKindOfObjType(uint16_t objType);
uint16_t ObjTypeOfControlKind(XLSControlKind kind);

// A shape's .xls numbers: its drawing shape type and flag bits, its OBJ type and flags.
struct XlsShapeNumbers {
    uint16_t ShapeType = 0;
    uint32_t ShapeFlags = 0;
    uint16_t ObjType = 0, ObjFlags = 0;
};

// The numbers the .xls writer gives the shape: a shape an .xls gave, or one whose records were
// built (a kept shape), has them in its cache; a note, picture, filter arrow or drawn shape made
// here gets those of its value.
XlsShapeNumbers XlsNumbersOf(const TMsoShapeContainer& s);

// A picture's clipboard format and picture options (ftCf, ftPioGrbit) as the .xls writer gives
// them: as read from an .xls (-1 when it had none), a bitmap redrawn by itself for one made here.
int32_t XlsClipFormatOf(const TMsoShapeContainer& f);
int32_t XlsPictureOptionsOf(const TMsoShapeContainer& f);

} // namespace qm::xls
