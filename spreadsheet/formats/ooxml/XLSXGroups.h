// Groups of shapes of .xls files in an .xlsx drawing: a group shape holding its pictures and
// drawn shapes, each placed in the group's own coordinates.
#pragma once

#include "spreadsheet/formats/ooxml/XLSXImages.h"
#include "spreadsheet/model/XLSDrawing.h"

#include <string>
#include <vector>

namespace qm::xls {

class TXMLWriter;

struct XlsxGroupChild {
    const XLSGroupChild* Child = nullptr;
    const TMSOPicture* Image = nullptr; // a picture
    XLSXImageFile File;
    const char* Geometry = "rect"; // a drawn shape
    bool TextBox = false;
    std::vector<XlsxGroupChild> Children; // a group inside the group
};

struct XlsxGroup {
    XLSShapeGroup Shape;
    std::vector<XlsxGroupChild> Children;
};

// Each shape of the group that is no group, through every level, in the order they are written.
template <class F>
void ForEachGroupLeaf(const std::vector<XlsxGroupChild>& children, F&& f) {
    for (const XlsxGroupChild& c : children) {
        if (c.Child->IsGroup) ForEachGroupLeaf(c.Children, f);
        else f(c);
    }
}

// The group as an .xlsx drawing shows it; false when it, or one of its children, can't be shown.
bool XlsxGroupOf(const MSOShapeKept& k, const TMsoDrawing& d, XlsxGroup& out);

// Inside an open two-cell anchor: the group shape and its children (pictures take the image
// relationship ids in relIds, one per shape of ForEachGroupLeaf, empty for drawn shapes); ids go
// on from id.
void WriteXlsxGroup(TXMLWriter& w, const XlsxGroup& g, long long x, long long y, long long cx, long long cy,
                    const std::vector<std::string>& relIds, int& id);

} // namespace qm::xls
