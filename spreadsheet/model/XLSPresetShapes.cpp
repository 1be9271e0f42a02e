/*
 * Pairs each .xls drawn shape type with the .xlsx preset name of the same outline in one table,
 * which both lookups scan linearly. The first adjust value is rescaled between the two coordinate
 * spaces only for type 2, after clamping it to half a side. ObjTypeOfShapeType gives the OBJ kind:
 * a switch for five types, 30 for members of the table and 0 for anything else.
 */
#include "spreadsheet/model/XLSPresetShapes.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qm::xls {

namespace {

struct Preset {
    uint16_t Type;
    const char* Name;
};

constexpr Preset kPresets[] = {
    {2, "roundRect"},   {4, "diamond"},         {5, "triangle"},      {6, "rtTriangle"},     {7, "parallelogram"},
    {8, "trapezoid"},   {9, "hexagon"},         {10, "octagon"},      {11, "plus"},          {12, "star5"},
    {13, "rightArrow"}, {15, "homePlate"},      {16, "cube"},         {21, "plaque"},        {22, "can"},
    {23, "donut"},      {55, "chevron"},        {56, "pentagon"},     {57, "noSmoking"},     {58, "star8"},
    {59, "star16"},     {60, "star32"},         {65, "foldedCorner"}, {66, "leftArrow"},     {67, "downArrow"},
    {68, "upArrow"},    {69, "leftRightArrow"}, {70, "upDownArrow"},  {73, "lightningBolt"}, {74, "heart"},
    {84, "bevel"},      {92, "star24"},         {96, "smileyFace"},   {183, "sun"},          {184, "moon"},
    {187, "star4"},
};

// The .xls coordinate space is 21600 a side; .xlsx guides count 100000 of the shorter side.
constexpr double kXlsSpace = 21600, kXlsxSpace = 100000;

} // namespace

const char* PresetOfShapeType(uint16_t shapeType) {
    for (const Preset& p : kPresets)
        if (p.Type == shapeType) return p.Name;
    return nullptr;
}

// An unknown name gives 0, which no table entry uses.
uint16_t ShapeTypeOfPreset(std::string_view preset) {
    for (const Preset& p : kPresets)
        if (preset == p.Name) return p.Type;
    return 0;
}

// Type 8 is the table's trapezoid.
bool PresetFlipsVertically(uint16_t shapeType) { return shapeType == 8; }

std::optional<long long> AdjustToXlsx(uint16_t shapeType, int32_t xls) {
    if (shapeType != 2) return std::nullopt;
    // Example: 3600 gives 3600 × 100000 / 21600 = 16666.67, rounded to 16667; 20000 is first
    // clamped to 10800 and gives 50000.
    return std::llround(std::clamp<double>(xls, 0, kXlsSpace / 2) * kXlsxSpace / kXlsSpace);
}

std::optional<int32_t> AdjustFromXlsx(uint16_t shapeType, long long adj) {
    // The inverse: 16667 gives 3600.07, rounded to 3600, so the example above round-trips.
    if (shapeType != 2) return std::nullopt;
    return static_cast<int32_t>(
        std::lround(std::clamp<double>(double(adj), 0, kXlsxSpace / 2) * kXlsSpace / kXlsxSpace));
}

uint16_t ObjTypeOfShapeType(uint16_t shapeType) {
    switch (shapeType) {
    case 1: return 2;                                      // rectangle
    case 3: return 3;                                      // oval
    case 20: return 1;                                     // line
    case 75: return 8;                                     // picture
    case 202: return 6;                                    // text box
    default: return PresetOfShapeType(shapeType) ? 30 : 0; // an Office drawing object
    }
}

} // namespace qm::xls
