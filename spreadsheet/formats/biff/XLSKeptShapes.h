// The values of shapes an .xls file gave as records: form controls (from their OBJ sub-records and
// TXO text) and groups of shapes (from their drawing records). Every reader is bounded by the bytes it was given; what
// it can't read makes it fail.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/formats/biff/XLSKeptTable.h"
#include "spreadsheet/model/XLSDrawing.h"

class TXLSColorManager;
class TXLSWorkbook;

namespace qm::xls {

class TMsoFbtClientAnchor;

// The form control a kept shape is; false for any other shape, an auto-filter or validation
// drop-down, or one whose records can't be read. book names the sheets of 3-D references.
bool ReadFormControl(const TMsoShapeContainer& k, const TXLSWorkbook& book, XLSFormControl& out);

// Gives look the font of the text whose TXO is records[txo] (its first run's, by the file's font
// numbers), as the workbook reader knows the file's fonts.
using TextFontReader = std::function<void(const std::vector<XLSKeptRecord>& records, size_t txo, XLSShapeLook& look)>;

// false when the group nests deeper than kMaxGroupDepth, holds a child without its rectangle or
// an empty group, or its records are damaged. Each child's look by colors and its text's font by
// textFont (none without); client receives the group's own .xls anchor, rotation its own turn.
bool ReadShapeGroup(const TMsoShapeContainer& k, XLSShapeGroup& out, const TXLSColorManager* colors = nullptr,
                    TMsoFbtClientAnchor* client = nullptr, const TextFontReader* textFont = nullptr,
                    int32_t* rotation = nullptr);

// After the workbook is read (its macros resolved): the value of a group the model can hold
// (IsHoldableGroup; any other stays its records alone) or of a form control read as records (the
// records stay as the .xls writer's cache).
void ReadKeptValues(TMsoShapeContainer& k, const TXLSWorkbook& book, const TextFontReader& textFont = {});

// The macro the shape's OBJ record names (a kept shape's own, a picture's as read), read into
// s.Macro (or s.MacroElsewhere): ownNames are the file's macro names by NAME record number.
void ResolveShapeMacro(TMsoShapeContainer& s, TXLSWorkbook& book, const std::map<int, std::string>& ownNames);

// The macro's sub-record naming NAME record number record through external-sheet entry xti (the
// file's, from 0: this workbook as a whole).
std::vector<uint8_t> MacroSubRecord(uint16_t xti, uint16_t record);

// An OBJ body with its macro naming NAME record number record (through entry xti); record 0 drops
// the macro. The body itself when it names no macro or already names that record.
std::vector<uint8_t> ObjWithMacroRecord(const std::vector<uint8_t>& obj, uint16_t xti, uint16_t record);

} // namespace qm::xls
