// Packages for the small-parts tests: our .xlsx with parts replaced, and a sheet with one wide
// column and one tall row holding another writer's legacy drawing or drawing.
#pragma once

#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/formats/ooxml/XLSXControls.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qmtest::smallparts {

inline std::string Part(const std::string& xlsx, const std::string& name) {
    std::string out;
    EXPECT_TRUE(qm::xls::ZipReader(xlsx).Read(name, out)) << name;
    return out;
}

// The package with parts replaced or added (an empty text drops the part).
inline std::string WithParts(const std::string& xlsx, const std::map<std::string, std::string>& parts) {
    const qm::xls::ZipReader in(xlsx);
    qm::xls::MemorySink sink;
    qm::xls::ZipWriter out(sink);
    for (size_t i = 0; i < in.Count(); ++i) {
        const std::string name = in.Entry(i).Name;
        if (name.back() == '/' || parts.count(name)) continue;
        out.BeginEntry(name);
        out.Write(in.Read(i));
        out.EndEntry();
    }
    for (const auto& [name, text] : parts) {
        if (text.empty()) continue;
        out.BeginEntry(name);
        out.Write(text);
        out.EndEntry();
    }
    out.Finish();
    return sink.Bytes;
}

inline std::string WithRelation(std::string rels, const std::string& type, const std::string& target) {
    rels.insert(rels.rfind("</Relationships>"),
                "<Relationship Id=\"rIdX" + std::to_string(rels.size()) +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type +
                    "\" Target=\"" + target + "\"/>");
    return rels;
}

inline const char* kVmlHead =
    R"(<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" )"
    R"(xmlns:x="urn:schemas-microsoft-com:office:excel"><o:shapelayout v:ext="edit"><o:idmap )"
    R"(v:ext="edit" data="1"/></o:shapelayout><v:shapetype id="_x0000_t201" coordsize="21600,21600" )"
    R"(o:spt="201" path="m,l,21600r21600,l21600,xe"/>)";

// A check box of the legacy drawing with the client data's elements as given.
inline std::string VmlCheckBox(int id, const std::string& clientData) {
    return "<v:shape id=\"_x0000_s" + std::to_string(id) +
           "\" type=\"#_x0000_t201\" style=\"position:absolute;z-index:1\" filled=\"f\" stroked=\"f\">"
           "<v:textbox><div style=\"text-align:left\"><font face=\"Tahoma\" size=\"160\">C" +
           std::to_string(id) + "</font></div></v:textbox><x:ClientData ObjectType=\"Checkbox\">" + clientData +
           "</x:ClientData></v:shape>";
}

// Our package of a sheet whose column B is 30 characters (215 pixels) wide and whose third row is
// 45 points (60 pixels) high, with a legacy drawing and a drawing part as given.
inline std::string SizedSheetPackage(const std::string& vml, const std::string& drawing = {}) {
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& s = *book->GetWorksheets().Add();
    s.SetCellValue(0, 0, 1.0);
    s.Columns().SetWidth(1, 30);
    s.Rows().SetRowHeight(2, 45);
    std::string xlsx, error;
    EXPECT_EQ(qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error), 1) << error;
    std::string sheet = Part(xlsx, "xl/worksheets/sheet1.xml");
    if (sheet.find("xmlns:r=") == std::string::npos)
        sheet.insert(sheet.find("<worksheet ") + 11,
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" ");
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::string rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.)"
                       R"(openxmlformats.org/package/2006/relationships">)";
    std::map<std::string, std::string> parts;
    if (!drawing.empty()) {
        sheet.insert(sheet.rfind("</worksheet>"), "<drawing r:id=\"rIdD\"/>");
        rels += "<Relationship Id=\"rIdD\" Type=\"" + rel + "drawing\" Target=\"../drawings/drawing1.xml\"/>";
        parts["xl/drawings/drawing1.xml"] = drawing;
    }
    if (!vml.empty()) {
        sheet.insert(sheet.rfind("</worksheet>"), "<legacyDrawing r:id=\"rIdV\"/>");
        rels += "<Relationship Id=\"rIdV\" Type=\"" + rel + "vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/>";
        parts["xl/drawings/vmlDrawing1.vml"] = std::string(kVmlHead) + vml + "</xml>";
    }
    parts["xl/worksheets/sheet1.xml"] = sheet;
    parts["xl/worksheets/_rels/sheet1.xml.rels"] = rels + "</Relationships>";
    return WithParts(xlsx, parts);
}

// Placement (0 moves and sizes, 1 moves only, 2 neither), then each corner's column, offset, row
// and offset (English metric units).
inline std::string AnchorText(const XLSShapeAnchor& a) {
    std::string s;
    for (int64_t v : {int64_t(a.Placement), int64_t(a.Col1), a.Dx1Emu, int64_t(a.Row1), a.Dy1Emu, int64_t(a.Col2),
                      a.Dx2Emu, int64_t(a.Row2), a.Dy2Emu})
        s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
}

// The anchor as an .xls of the sheet holds it: flags, then each corner's column, offset (1/1024 of
// the column), row and offset (1/256 of the row).
inline std::string XlsAnchorText(const XLSShapeAnchor& a, const IXLSWorksheet& sheet) {
    const qm::xls::TMsoFbtClientAnchor c = qm::xls::ClientOfAnchor(a, sheet);
    std::string s;
    for (int v : {c.Flags, c.Col1, c.Dx1, c.Row1, c.Dy1, c.Col2, c.Dx2, c.Row2, c.Dy2})
        s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
}

// Each control's caption and anchor (as an .xls holds it, with xls).
inline std::vector<std::string> ControlAnchors(TXLSWorkbook& book, bool xls = false) {
    std::vector<std::string> out;
    const IXLSWorksheet& sheet = *book.GetWorksheets().RawItem(1);
    for (const qm::xls::XLSFormControl& c : qm::xls::xlsxout::FormControlsOf(sheet))
        out.push_back(qm::Utf16ToUtf8(c.Text) + " " +
                      (xls ? XlsAnchorText(c.Anchor.value(), sheet) : AnchorText(c.Anchor.value())));
    return out;
}

// A 2 x 2 PNG image.
inline std::string TwoPixelPng() {
    const unsigned char b[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49,
                               0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02,
                               0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44,
                               0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xC0, 0x00, 0xC2, 0x50, 0xE2,
                               0xFF, 0x7F, 0x00, 0x2B, 0xE6, 0x05, 0xFB, 0x4F, 0x78, 0xD4, 0x3F, 0x00, 0x00,
                               0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// A drawing corner: cell and offsets in pixels (9525 units each).
inline std::string DrawingCorner(const char* name, int col, int colPx, int row, int rowPx) {
    return std::string("<xdr:") + name + "><xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>" +
           std::to_string(colPx * 9525) + "</xdr:colOff><xdr:row>" + std::to_string(row) + "</xdr:row><xdr:rowOff>" +
           std::to_string(rowPx * 9525) + "</xdr:rowOff></xdr:" + name + ">";
}

// Another writer's sheet of SizedSheetPackage with a picture from 100 pixels into the wide column B
// and 30 into the tall third row to 200 and 59 pixels into them, and a chart from the same corner
// to E11.
inline std::string PictureAndChartPackage() {
    const std::string from = DrawingCorner("from", 1, 100, 2, 30);
    const std::string drawing =
        R"(<?xml version="1.0" encoding="UTF-8"?><xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/)"
        R"(drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<xdr:twoCellAnchor editAs="oneCell">)" +
        from + DrawingCorner("to", 1, 200, 2, 59) +
        R"(<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="P"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill>)"
        R"(<a:blip r:embed="rIdP"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm>)"
        R"(<a:off x="0" y="0"/><a:ext cx="952500" cy="276225"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/>)"
        R"(</a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:twoCellAnchor><xdr:twoCellAnchor>)" +
        from + DrawingCorner("to", 4, 0, 10, 0) +
        R"(<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="3" name="C"/><xdr:cNvGraphicFramePr/>)"
        R"(</xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic>)"
        R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart xmlns:c="http://)"
        R"(schemas.openxmlformats.org/drawingml/2006/chart" r:id="rIdC"/></a:graphicData></a:graphic>)"
        R"(</xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>)";
    const std::string rels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/)"
        R"(package/2006/relationships"><Relationship Id="rIdP" Type="http://schemas.openxmlformats.org/)"
        R"(officeDocument/2006/relationships/image" Target="../media/image1.png"/><Relationship Id="rIdC" )"
        R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart" )"
        R"(Target="../charts/chart1.xml"/></Relationships>)";
    const std::string chart =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
        R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:plotArea><c:barChart>)"
        R"(<c:barDir val="col"/><c:grouping val="clustered"/><c:ser><c:idx val="0"/><c:order val="0"/>)"
        R"(<c:val><c:numRef><c:f>Sheet1!$A$1:$A$3</c:f></c:numRef></c:val></c:ser><c:axId val="7"/>)"
        R"(<c:axId val="8"/></c:barChart><c:catAx><c:axId val="7"/><c:crossAx val="8"/></c:catAx><c:valAx>)"
        R"(<c:axId val="8"/><c:crossAx val="7"/></c:valAx></c:plotArea></c:chart></c:chartSpace>)";
    const std::string pkg = SizedSheetPackage({}, drawing);
    std::string types = Part(pkg, "[Content_Types].xml");
    const std::string ct = "application/vnd.openxmlformats-officedocument.drawing";
    types.insert(types.rfind("</Types>"),
                 "<Default Extension=\"png\" ContentType=\"image/png\"/><Override PartName=\"/xl/drawings/"
                 "drawing1.xml\" ContentType=\"" +
                     ct + "+xml\"/><Override PartName=\"/xl/charts/chart1.xml\" ContentType=\"" + ct +
                     "ml.chart+xml\"/>");
    return WithParts(pkg, {{"[Content_Types].xml", types},
                           {"xl/drawings/_rels/drawing1.xml.rels", rels},
                           {"xl/media/image1.png", TwoPixelPng()},
                           {"xl/charts/chart1.xml", chart}});
}

// Each picture's and chart's anchor on the first sheet, in the order of its shapes (as an .xls
// holds it, with xls).
inline std::vector<std::string> PictureAndChartAnchors(TXLSWorkbook& book, bool xls = false) {
    std::vector<std::string> out;
    const IXLSWorksheet& sheet = *book.GetWorksheets().RawItem(1);
    const TMsoDrawing* d = sheet.GetDrawing();
    if (!d) return out;
    const auto text = [&](const XLSShapeAnchor& a) { return xls ? XlsAnchorText(a, sheet) : AnchorText(a); };
    for (const auto& s : d->Shapes().All()) {
        if (s->Is(XLSShapeKind::Picture)) out.push_back("picture " + text(*s->GetAnchor()));
        else if (s->HeldAsRecords() && s->ChartValue()) out.push_back("chart " + text(*s->GetAnchor()));
    }
    return out;
}

} // namespace qmtest::smallparts

namespace qmtest::smallparts {

// A bare BIFF5 workbook (code page 936): the sheet "Data" with 1, 2, 3 in B1:B3 and the chart sheet
// "Chart" holding one column series named "收入" (GBK bytes) over Data!$B$1:$B$3, its records
// in the BIFF5 layout.
inline std::string Biff5ChartSheetWorkbook() {
    auto rec = [](std::string& s, uint16_t id, std::vector<uint8_t> body) {
        s += char(id), s += char(id >> 8), s += char(body.size()), s += char(body.size() >> 8);
        s.append(body.begin(), body.end());
    };
    auto bof = [&](std::string& s, uint8_t type) { rec(s, 0x0809, {0x00, 0x05, type, 0, 0, 0, 0, 0}); };
    std::string s;
    bof(s, 0x05);
    rec(s, 0x0042, {0xA8, 0x03});
    const size_t data = s.size() + 4;
    rec(s, 0x0085, {0, 0, 0, 0, 0, 0, 4, 'D', 'a', 't', 'a'});
    const size_t chart = s.size() + 4;
    rec(s, 0x0085, {0, 0, 0, 0, 0, 2, 5, 'C', 'h', 'a', 'r', 't'});
    rec(s, 0x000A, {});
    const auto here = [&](size_t at) {
        for (int k = 0; k < 4; ++k) s[at + size_t(k)] = char(uint32_t(s.size()) >> (8 * k));
    };
    here(data);
    bof(s, 0x10);
    // NUMBER cells 1.0, 2.0 and 3.0 (the doubles' two high bytes).
    const uint8_t high[3][2] = {{0xF0, 0x3F}, {0x00, 0x40}, {0x08, 0x40}};
    for (uint8_t r = 0; r < 3; ++r) rec(s, 0x0203, {r, 0, 1, 0, 15, 0, 0, 0, 0, 0, 0, 0, high[r][0], high[r][1]});
    rec(s, 0x000A, {});
    here(chart);
    bof(s, 0x20);
    rec(s, 0x1002, std::vector<uint8_t>(16, 0)); // CHART
    rec(s, 0x1033, {});
    rec(s, 0x1003, {1, 0, 1, 0, 3, 0, 3, 0}); // SERIES
    rec(s, 0x1033, {});
    rec(s, 0x1051, {0, 1, 0, 0, 0, 0, 0, 0});                  // AI: the name, a text
    rec(s, 0x100D, {0, 0, 4, 0xCA, 0xD5, 0xC8, 0xEB});         // SERIESTEXT "收入"
    rec(s, 0x1051, {1,    2,    0,    0, 0, 0, 21, 0,          // AI: the values, a reference:
                    0x3B, 0xFF, 0xFF, 0, 0, 0, 0,  0, 0, 0, 0, // the BIFF5 3-D area,
                    0,    0,    0,    0, 0, 0, 2,  0, 1, 1});  // sheet 0, rows 0-2, column B
    rec(s, 0x1045, {0, 0});                                    // SERTOCRT
    rec(s, 0x1034, {});
    std::vector<uint8_t> axisParent(18, 0);
    rec(s, 0x1041, axisParent);
    rec(s, 0x1033, {});
    rec(s, 0x1014, std::vector<uint8_t>(20, 0)); // CHARTFORMAT
    rec(s, 0x1033, {});
    rec(s, 0x1017, {0, 0, 150, 0, 0, 0}); // BAR
    rec(s, 0x1034, {});
    rec(s, 0x1034, {});
    rec(s, 0x1034, {});
    rec(s, 0x000A, {});
    return s;
}

} // namespace qmtest::smallparts
