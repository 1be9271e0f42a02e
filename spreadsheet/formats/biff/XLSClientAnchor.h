// A shape's anchor between the model and the .xls. The model keeps cells of its own grid and
// offsets in English metric units; an .xls client anchor keeps cells of the .xls grid (65,536
// rows, 256 columns) and offsets in 1/1024 of the column's width and 1/256 of the row's height.
// Offsets convert by the sheet's column widths and row heights (a hidden line by its size when
// shown), rounding so that an .xls offset comes back unchanged; an anchor read from an .xls is
// also kept as read and written back while the model's anchor is unchanged (an offset into a line
// of no width has no size of its own to come back from).
#pragma once

#include "spreadsheet/formats/biff/XLSOfficeDrawing.h"

class IXLSWorksheet;

namespace qm::xls {

// Whether both of the anchor's cells lie in the .xls grid; a shape beyond it is left out of an
// .xls save (and named in its losses).
bool AnchorInBiff8Grid(const XLSShapeAnchor& a);

// The model's anchor of a client anchor, measured by the sheet's lines.
XLSShapeAnchor AnchorOfClient(const TMsoFbtClientAnchor& c, const IXLSWorksheet& sheet);
// The client anchor of a model anchor inside the .xls grid.
TMsoFbtClientAnchor ClientOfAnchor(const XLSShapeAnchor& a, const IXLSWorksheet& sheet);

// A shape read from an .xls takes its anchor from the client anchor, which it keeps as read.
void SetReadAnchor(TMsoShapeContainer& s, const TMsoFbtClientAnchor& c);
// Once the sheet is read: the anchors read measured again by its final sizes (the default column
// width comes after the drawing).
void MeasureReadAnchors(TMsoDrawing& d);
// The client anchor a shape is written with: as read while its anchor is the one read, else
// made from the anchor. The shape has an anchor in the .xls grid.
TMsoFbtClientAnchor ClientAnchorOf(const TMsoShapeContainer& s);

} // namespace qm::xls
