// The shapes of an .xlsx drawing: a drawn shape or picture, written the same alone or in a group,
// and a group shape holding its pictures, drawn shapes and groups, each placed in the group's
// own coordinates.
#pragma once

#include "spreadsheet/formats/ooxml/XLSXImages.h"
#include "spreadsheet/model/XLSDrawing.h"

#include <string>
#include <vector>

namespace qm::xls {

class TXMLWriter;

// A drawn shape or picture as its element says it: ids, name, box (in the sheet's or its group's
// coordinates) and, for a drawn shape, its value with its text.
struct XlsxShapeOut {
    int Id = 0;
    std::string Name, Macro;
    long long X = 0, Y = 0, Cx = 0, Cy = 0;
    const XLSShapeValue* Value = nullptr;
    bool TextBox = false, Line = false; // a drawn shape's kind
};

// A drawn shape (text box or outline): its flips, outline with every adjust value, fill, line
// and font (by default a white fill, a thin black line, the plain font), its text a paragraph a
// line.
void WriteXlsxShape(TXMLWriter& w, const XlsxShapeOut& s);
// A picture of the image relationship relId, stretched over its box.
void WriteXlsxPicture(TXMLWriter& w, const XlsxShapeOut& s, const std::string& relId);

struct XlsxGroupChild {
    const TMsoShapeContainer* Child = nullptr;
    const TMSOPicture* Image = nullptr; // a picture
    XLSXImageFile File;
    std::vector<XlsxGroupChild> Children; // a group inside the group
};

struct XlsxGroup {
    const XLSShapeGroup* Shape = nullptr;
    XLSShapeAnchor Anchor; // the group shape's
    int32_t Rotation = 0;  // the group's own
    bool FlipH = false, FlipV = false;
    std::vector<XlsxGroupChild> Children;
};

// Each shape of the group that is no group, through every level, in the order they are written.
template <class F>
void ForEachGroupLeaf(const std::vector<XlsxGroupChild>& children, F&& f) {
    for (const XlsxGroupChild& c : children) {
        if (c.Child->IsGroup()) ForEachGroupLeaf(c.Children, f);
        else f(c);
    }
}

// The group as an .xlsx drawing shows it; false when it, or one of its children, can't be shown.
bool XlsxGroupOf(const TMsoShapeContainer& k, const TMsoDrawing& d, XlsxGroup& out);

// Inside an open two-cell anchor: the group shape and its children (pictures take the image
// relationship ids in relIds, one per shape of ForEachGroupLeaf, empty for drawn shapes); ids go
// on from id.
void WriteXlsxGroup(TXMLWriter& w, const XlsxGroup& g, long long x, long long y, long long cx, long long cy,
                    const std::vector<std::string>& relIds, int& id);

} // namespace qm::xls
