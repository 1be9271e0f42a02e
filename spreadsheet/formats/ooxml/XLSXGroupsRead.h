// Inside the .xlsx reader: a group shape of a drawing read as its pictures and shapes, each with
// its box as a share of the group's box (0..1 from the group's left and top edges), nested groups
// flattened.
#pragma once

#include "spreadsheet/formats/ooxml/XMLReader.h"

#include <string>
#include <vector>

namespace qm::xls::xlsxin {

struct GroupPiece {
    bool Picture = false;
    std::string Embed; // a picture's relationship id
    std::string Name, Geometry, Text;
    bool TextBox = false;
    double Left = 0, Top = 0, Right = 1, Bottom = 1;
    // Its own box in the group's child coordinates (of a piece of the outer group), and its flips.
    long long X = 0, Y = 0, Cx = 0, Cy = 0;
    bool FlipH = false, FlipV = false;
};

// The outer group's child coordinate box, and whether it holds a group of its own.
struct GroupFrame {
    long long ChX = 0, ChY = 0, ChCx = 0, ChCy = 0;
    bool Nested = false;
};

// The reader stands on the grpSp start tag and ends on its end tag. At most limit pieces are kept;
// pieces without a box are left out (counted in skipped).
void ReadGroupPieces(TXMLReader& r, std::vector<GroupPiece>& out, size_t limit, int& skipped,
                     GroupFrame* frame = nullptr);

} // namespace qm::xls::xlsxin
