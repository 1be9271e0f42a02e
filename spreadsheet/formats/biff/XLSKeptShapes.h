// What other formats can show of shapes an .xls file gave and the model keeps as bytes: form
// controls (from their OBJ sub-records and TXO text) and groups of shapes (from their drawing
// records). Every reader is bounded by the bytes it was given; what it can't read makes it fail.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/model/XLSDrawing.h"

class TXLSWorkbook;

namespace qm::xls {

// A form control of the sheet: check box 11, option button 12, edit box 13, label 14, spinner
// 16, scroll bar 17, list box 18, group box 19, combo box 20, button 7.
struct XLSFormControl {
    uint16_t ObjType = 0;
    const XLSShapeAnchor* Anchor = nullptr;
    std::string Link;  // linked cell, "$B$2" or "'Sheet'!$B$2"; empty when none
    std::string Range; // input range of list and combo boxes
    int Checked = 0;   // 0 off, 1 on, 2 mixed
    int Val = 0, Min = 0, Max = 100, Inc = 1, Page = 10;
    bool Horizontal = false;
    int DropLines = 8, Sel = 0, SelType = 0; // SelType: 0 single, 1 multi, 2 extend
    std::u16string Text;
    bool Hidden = false;
    std::string Macro;           // the macro run on a click, by its name in this workbook
    bool MacroElsewhere = false; // one of another workbook, or one that can't be read
};

// The form control a kept shape is; false for any other shape, an auto-filter or validation
// drop-down, or one whose records can't be read. book names the sheets of 3-D references.
bool ReadFormControl(const MSOShapeKept& k, const TXLSWorkbook& book, XLSFormControl& out);

// The object kinds of form controls (check box, option button, list, combo and group boxes, ...).
bool IsFormControl(uint16_t objType);

// A group of shapes: the group's own rectangle in its children's coordinates and each child's
// rectangle in them. A child may be a group of its own.
struct XLSGroupChild {
    uint16_t ShapeType = 0; // 75 picture, 202 text box, 1 rectangle, 3 ellipse, 20 line, other outlines
    uint16_t ObjType = 0;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    uint32_t PictureIndex = 0; // 1-based in the store, 0 when none
    std::u16string Text;
    bool FlipH = false, FlipV = false;
    std::optional<int32_t> Adjust; // the outline's first adjust value
    bool OtherAdjust = false;      // it has more
    // A group inside the group: its own box in its children's coordinates, and its children.
    bool IsGroup = false;
    int32_t ChLeft = 0, ChTop = 0, ChRight = 0, ChBottom = 0;
    std::vector<XLSGroupChild> Children;
};

struct XLSShapeGroup {
    XLSShapeAnchor Anchor;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::vector<XLSGroupChild> Children;
};

// Levels of groups in groups read and made, the outer group counted.
constexpr int kMaxGroupDepth = 16;

// false when the group nests deeper than kMaxGroupDepth, holds a child without its rectangle or
// an empty group, or its records are damaged.
bool ReadShapeGroup(const MSOShapeKept& k, XLSShapeGroup& out);

// A name a control's macro can go by in an .xls (it becomes a NAME record of its own): 1..255
// characters, none of them blank, a control character or one formulas give a meaning to.
bool IsMacroName(const std::string& name);

// The macro the shape's OBJ record names (a kept shape's own, a picture's as read), read into
// s.Macro (or s.MacroElsewhere): ownNames are the file's macro names by NAME record number.
void ResolveShapeMacro(TMsoShapeContainer& s, TXLSWorkbook& book, const std::map<int, std::string>& ownNames);

// A macro as an .xlsx names it: "[0]!Name" (this workbook) or a bare name are this workbook's;
// false for another workbook's ("[1]!Name") or a text no .xls name can hold.
bool OwnMacroName(std::string text, std::string& name);

// The macro's sub-record naming NAME record number record through external-sheet entry xti (the
// file's, from 0: this workbook as a whole).
std::vector<uint8_t> MacroSubRecord(uint16_t xti, uint16_t record);

// An OBJ body with its macro naming NAME record number record (through entry xti); record 0 drops
// the macro. The body itself when it names no macro or already names that record.
std::vector<uint8_t> ObjWithMacroRecord(const std::vector<uint8_t>& obj, uint16_t xti, uint16_t record);

} // namespace qm::xls
