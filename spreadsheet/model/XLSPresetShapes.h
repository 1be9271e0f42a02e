// The drawn shape kinds an .xls drawing and an .xlsx drawing both know: the .xls shape type and
// the .xlsx preset geometry of the same outline, and the adjust value both can say alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::xls {

// Rectangles, ellipses, lines and text boxes are the plain kinds; these are the others.
// nullptr / 0 when the other format has no such kind.
const char* PresetOfShapeType(uint16_t shapeType);
uint16_t ShapeTypeOfPreset(std::string_view preset);

// The .xls trapezoid has its long side on top, the .xlsx one below: the same outline needs the
// vertical flip the other way round.
bool PresetFlipsVertically(uint16_t shapeType);

// The first adjust value (property 0x0147 of the .xls, guide "adj" of the .xlsx) of kinds whose
// two scales are proportional; nullopt for the other kinds.
std::optional<long long> AdjustToXlsx(uint16_t shapeType, int32_t xls);
std::optional<int32_t> AdjustFromXlsx(uint16_t shapeType, long long adj);

// The object kind of an .xls OBJ record that goes with a drawn shape of this type.
uint16_t ObjTypeOfShapeType(uint16_t shapeType);

} // namespace qm::xls
