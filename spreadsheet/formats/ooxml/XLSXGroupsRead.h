// Inside the .xlsx reader: a group shape of a drawing read as its pictures, shapes and the groups
// inside it, each with its box as a share of its group's box (0..1 from the group's left and top
// edges) and in its group's child coordinates.
#pragma once

#include "spreadsheet/formats/ooxml/XMLReader.h"
#include "spreadsheet/model/XLSDrawing.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::xls::xlsxin {

// A drawn shape (sp, cxnSp) as read: its value (a text box or outline with its preset, flips,
// adjust values and look), name, text, macro and box.
struct ShapeRead {
    bool Found = false;
    XLSShapeValue Value;
    XLSPayload::Drawn Kind;
    bool LookLost = false; // a theme colour, a gradient or a pattern the model does not hold
    bool DashLost = false; // a dash pattern of its own (custDash) or of no preset name
    bool RunsLost = false; // a later run of its text in another font than the first
    std::string Name, Text;
    std::string Macro; // of this workbook
    bool HasBox = false;
    long long X = 0, Y = 0, Cx = 0, Cy = 0;
};

// The reader stands on the sp or cxnSp start tag and ends on its end tag.
void ReadShape(TXMLReader& r, ShapeRead& s);

// An extension list: those that hold nothing a save loses are taken, any other is left to the
// drawing's watcher to name. The reader stands on extLst and ends on its end tag.
void ReadExtensions(TXMLReader& r);
// The non-visual properties of a shape, picture, group or frame (nv*Pr): its name, which the
// caller keeps or names (without name, the drawing's watcher names a name of the user's), and
// whether it is a text box. The reader stands on the element and ends on its end tag.
// A picture in a group, and a group in a group, keep their names in Shape.Name of their piece.
void ReadNonVisual(TXMLReader& r, std::string* name = nullptr, bool* textBox = nullptr);
// A picture's fill: the relationship id of its image into embed.
void ReadBlipFill(TXMLReader& r, std::string& embed);

// A picture's properties (spPr): its flips and rotation into v. The reader stands on the spPr
// start tag and ends on its end tag.
void ReadPictureProperties(TXMLReader& r, XLSShapeValue& v);

// The name a program gives a shape it makes: a word, a space and a number ("Picture 3", "Chart 1",
// "图片 2"). Any other is the user's.
bool MadeShapeName(std::string_view name);

struct GroupPiece {
    bool Picture = false;
    std::string Embed; // a picture's relationship id
    ShapeRead Shape;   // a drawn shape
    double Left = 0, Top = 0, Right = 1, Bottom = 1;
    // Its own box in the group's child coordinates (of a piece of the outer group), and its flips.
    long long X = 0, Y = 0, Cx = 0, Cy = 0;
    bool FlipH = false, FlipV = false;
    int32_t Rotation = 0;
    // A group inside the group: its child coordinate box and its pieces.
    bool Group = false;
    long long ChX = 0, ChY = 0, ChCx = 0, ChCy = 0;
    std::vector<GroupPiece> Pieces;
};

// The outer group's child coordinate box, whether it holds a group of its own, and the levels of
// groups in it (1 for none).
struct GroupFrame {
    long long ChX = 0, ChY = 0, ChCx = 0, ChCy = 0;
    bool Nested = false;
    int Depth = 1;
    int32_t Rotation = 0; // the outer group's own
    bool FlipH = false, FlipV = false;
    std::string Name; // the outer group's own
};

// Levels of groups read (deeper than a group can be kept: to be taken apart).
constexpr int kMaxGroupReadDepth = 64;

// The reader stands on the grpSp start tag and ends on its end tag. At most limit pieces are kept
// (groups inside counted with their pieces); pieces without a box, and groups deeper than
// kMaxGroupReadDepth, are left out (counted in skipped).
void ReadGroupPieces(TXMLReader& r, std::vector<GroupPiece>& out, size_t limit, int& skipped,
                     GroupFrame* frame = nullptr);

// The pictures and shapes of the pieces, groups inside taken apart: each with its box as a share
// of the outer group's box.
std::vector<GroupPiece> FlatGroupPieces(const std::vector<GroupPiece>& pieces);

} // namespace qm::xls::xlsxin
