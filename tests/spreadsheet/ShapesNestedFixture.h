// An .xlsx as another writer draws it: a group holding a picture, a rounded rectangle and a group
// of a diamond, a trapezoid, a star and the picture again; beside it a flipped right arrow alone.
// The package is ours (one picture, so the image part and its relationship are there) with the
// drawing part written here by hand.
#pragma once

#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/spreadsheet/XlsxFeaturesFixture.h"

#include <string>

namespace qmtest::nested {

// Decimal text for every numeric attribute the builders below write; std::to_string keeps a minus
// sign, so negative offsets and angles pass through unchanged.
inline std::string Num(long long v) { return std::to_string(v); }

// A transform with offset and extent in the parent's coordinates and no rotation. flips is pasted
// right after the element name as it stands, so a caller passes whole attribute text with its
// leading space, as the arrow in NestedDrawing does.
inline std::string Xfrm(long long x, long long y, long long cx, long long cy, const std::string& flips = "") {
    return "<a:xfrm" + flips + "><a:off x=\"" + Num(x) + "\" y=\"" + Num(y) + "\"/><a:ext cx=\"" + Num(cx) +
           "\" cy=\"" + Num(cy) + "\"/></a:xfrm>";
}

// A preset shape with a fixed solid fill and one text run. Every shape built here has the same id
// and is named by its preset followed by " 9". avLst goes inside the adjustment list as raw XML
// and is empty for the preset's defaults. An empty text still writes an empty run.
inline std::string Shape(const std::string& prst, long long x, long long y, long long cx, long long cy,
                         const std::string& text, const std::string& avLst = "", const std::string& flips = "") {
    return "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"9\" name=\"" + prst +
           " 9\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>" + Xfrm(x, y, cx, cy, flips) + "<a:prstGeom prst=\"" + prst +
           "\"><a:avLst>" + avLst +
           "</a:avLst></a:prstGeom><a:solidFill><a:srgbClr val=\"4472C4\"/></a:solidFill></xdr:spPr>"
           "<xdr:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>" +
           text + "</a:t></a:r></a:p></xdr:txBody></xdr:sp>";
}

// A picture filled from relationship rId1. The reference resolves only because NestedXlsx starts
// from a package holding one saved picture and keeps its relationships when the drawing part is
// swapped.
inline std::string Picture(long long x, long long y, long long cx, long long cy) {
    return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"8\" name=\"Picture "
           "8\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip "
           "r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>" +
           Xfrm(x, y, cx, cy) + "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>";
}

// The group's transform maps its child space (chOff, chExt) onto its box (off, ext), so children
// are placed in child units. With a 10000-wide box over a 100000-wide child space, as the inner
// group below has, a child at x 40000 sits 4000 into the box.
inline std::string Group(long long x, long long y, long long cx, long long cy, long long chX, long long chY,
                         long long chCx, long long chCy, const std::string& inner) {
    return "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"2\" name=\"Group 2\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>"
           "<xdr:grpSpPr><a:xfrm><a:off x=\"" +
           Num(x) + "\" y=\"" + Num(y) + "\"/><a:ext cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) + "\"/><a:chOff x=\"" +
           Num(chX) + "\" y=\"" + Num(chY) + "\"/><a:chExt cx=\"" + Num(chCx) + "\" cy=\"" + Num(chCy) +
           "\"/></a:xfrm></xdr:grpSpPr>" + inner + "</xdr:grpSp>";
}

// Puts one shape in a two-cell anchor. The arguments give the column before the row, each corner
// has zero offset, and the clientData element closes every anchor after the shape.
inline std::string Anchor(int col1, int row1, int col2, int row2, const std::string& inner) {
    const auto marker = [](const char* name, int col, int row) {
        return std::string("<xdr:") + name + "><xdr:col>" + Num(col) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
               Num(row) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:" + name + ">";
    };
    return "<xdr:twoCellAnchor>" + marker("from", col1, row1) + marker("to", col2, row2) + inner +
           "<xdr:clientData/></xdr:twoCellAnchor>";
}

// The whole drawing part: the XML declaration and a root declaring the xdr, a and r prefixes that
// every builder here uses. anchors is inserted as it is, so it must already be well-formed XML.
inline std::string Drawing(const std::string& anchors) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<xdr:wsDr "
           "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
           anchors + "</xdr:wsDr>";
}

// The two-level group and the arrow. The inner group's child space is 10 times finer than its box.
inline std::string NestedDrawing() {
    // The box is 10000 by 5000 at (0, 5000) of the outer group, over a child space of 100000 by
    // 50000, so every child coordinate shrinks tenfold. The picture at (40000, 25000) lands at
    // (4000, 7500) in the outer group.
    const std::string inner =
        Group(0, 5000, 10000, 5000, 0, 0, 100000, 50000,
              Shape("diamond", 0, 0, 40000, 50000, "菱形") + Shape("trapezoid", 40000, 0, 30000, 25000, "梯形") +
                  Shape("star5", 70000, 0, 30000, 25000, "") + Picture(40000, 25000, 60000, 25000));
    // The child space equals the box, so the picture, the rounded rectangle and the inner group
    // keep their own coordinates.
    const std::string outer =
        Group(0, 0, 10000, 10000, 0, 0, 10000, 10000,
              Picture(0, 0, 4000, 4500) +
                  Shape("roundRect", 5000, 0, 5000, 4500, "圆角", "<a:gd name=\"adj\" fmla=\"val 25000\"/>") + inner);
    return Drawing(Anchor(1, 1, 7, 21, outer) +
                   Anchor(8, 1, 10, 5, Shape("rightArrow", 0, 0, 100, 100, "箭头", "", " flipH=\"1\"")));
}

// The package with the drawing part replaced.
inline std::string WithDrawing(const std::string& xlsx, const std::string& drawing) {
    const qm::xls::ZipReader in(xlsx);
    qm::xls::MemorySink sink;
    qm::xls::ZipWriter out(sink);
    for (size_t i = 0; i < in.Count(); ++i) {
        const std::string name = in.Entry(i).Name;
        if (name.back() == '/') continue;
        out.BeginEntry(name);
        // Entry names and order are kept and only the drawing part's body changes, so the saved
        // package's content types and relationships still point at it.
        out.Write(name == "xl/drawings/drawing1.xml" ? drawing : in.Read(i));
        out.EndEntry();
    }
    out.Finish();
    return sink.Bytes;
}

// Our package of a sheet with one picture, its drawing part replaced.
inline std::string NestedXlsx(const std::string& drawing = NestedDrawing()) {
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& sheet = *book->GetWorksheets().Add();
    TMsoDrawing& d = sheet.Drawing();
    // A tiny picture is enough. Its own anchor and look do not matter; what matters is that the
    // package gets the image part and relationship the hand-written drawing uses.
    d.Pictures().AddPicture(d.AddPictureShape(XLSPictureKind::PNG, TinyPng(), 0, 0, 1, 1));
    std::string xlsx, error;
    // A failed save gives an empty string instead of a package, and WriteTurnsXlsx treats that as
    // failure.
    if (qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error) != 1) return {};
    return WithDrawing(xlsx, drawing);
}

} // namespace qmtest::nested
