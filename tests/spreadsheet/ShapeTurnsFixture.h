// An .xlsx as another writer draws it: a drawn shape for each line dash asked for (the second a
// connector line), a text box, a picture and a group holding a shape, a picture and a group of its
// own, each turned; and a shape whose dash is a pattern of its own. Our package of one picture,
// its drawing part written here by hand.
#pragma once

#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/spreadsheet/ShapesNestedFixture.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qmtest::turns {

using qmtest::nested::Num;

inline std::string Xfrm(long long rot, const std::string& flips = "") {
    return "<a:xfrm rot=\"" + Num(rot) + "\"" + flips +
           "><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1000000\" cy=\"500000\"/></a:xfrm>";
}

// A group's box (x, y, width, height), its child space the same size from 0, 0.
inline std::string GroupXfrm(long long rot, long long x, long long y, long long cx, long long cy) {
    return "<a:xfrm rot=\"" + Num(rot) + "\"><a:off x=\"" + Num(x) + "\" y=\"" + Num(y) + "\"/><a:ext cx=\"" + Num(cx) +
           "\" cy=\"" + Num(cy) + "\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) +
           "\"/></a:xfrm>";
}

// A drawn shape; dash is the line's dash element (prstDash or custDash), empty for none.
inline std::string Sp(const std::string& name, const std::string& prst, long long rot, const std::string& dash,
                      const std::string& text, bool textBox = false, const std::string& box = "") {
    return "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"5\" name=\"" + name + " 5\"/><xdr:cNvSpPr" +
           (textBox ? " txBox=\"1\"" : "") + "/></xdr:nvSpPr><xdr:spPr>" + (box.empty() ? Xfrm(rot) : box) +
           "<a:prstGeom prst=\"" + prst +
           "\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"FFF2CC\"/></a:solidFill><a:ln w=\"19050\">"
           "<a:solidFill><a:srgbClr val=\"1F4E79\"/></a:solidFill>" +
           dash + "</a:ln></xdr:spPr><xdr:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>" + text +
           "</a:t></a:r></a:p></xdr:txBody></xdr:sp>";
}

inline std::string Line(long long rot, const std::string& dash) {
    return "<xdr:cxnSp macro=\"\"><xdr:nvCxnSpPr><xdr:cNvPr id=\"6\" name=\"line 6\"/><xdr:cNvCxnSpPr/></xdr:nvCxnSpPr>"
           "<xdr:spPr>" +
           Xfrm(rot) +
           "<a:prstGeom prst=\"line\"><a:avLst/></a:prstGeom><a:ln w=\"19050\"><a:solidFill><a:srgbClr "
           "val=\"1F4E79\"/></a:solidFill>" +
           dash + "</a:ln></xdr:spPr></xdr:cxnSp>";
}

inline std::string Pic(const std::string& xfrm) {
    return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"7\" name=\"Picture "
           "7\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip "
           "r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>" +
           xfrm + "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>";
}

inline std::string Grp(const std::string& xfrm, const std::string& inner) {
    return "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"2\" name=\"Group "
           "2\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr><xdr:grpSpPr>" +
           xfrm + "</xdr:grpSpPr>" + inner + "</xdr:grpSp>";
}

inline std::string PrstDash(const std::string& val) { return "<a:prstDash val=\"" + val + "\"/>"; }

// A box in a group's child space: x, y, width, height.
inline std::string ChildBox(long long rot, long long x, long long y, long long cx, long long cy) {
    return "<a:xfrm rot=\"" + Num(rot) + "\"><a:off x=\"" + Num(x) + "\" y=\"" + Num(y) + "\"/><a:ext cx=\"" + Num(cx) +
           "\" cy=\"" + Num(cy) + "\"/></a:xfrm>";
}

// A turn for the dash's shape: one in each quarter, none a whole degree.
inline long long DashTurn(size_t i) { return static_cast<long long>(i) * 1963000 + 17; }

inline std::string TurnsDrawing(const std::vector<std::string>& dashes) {
    using qmtest::nested::Anchor;
    std::string anchors;
    int row = 1;
    for (size_t i = 0; i < dashes.size(); ++i, row += 3)
        anchors += Anchor(1, row, 3, row + 2,
                          i == 1 ? Line(DashTurn(i), PrstDash(dashes[i]))
                                 : Sp("dash " + dashes[i], "rect", DashTurn(i), PrstDash(dashes[i]), dashes[i]));
    anchors += Anchor(5, 1, 8, 4, Sp("tb", "rect", -5400000, PrstDash("sysDot"), "文本框", true));
    anchors += Anchor(5, 6, 8, 12, Pic(Xfrm(2400000, " flipH=\"1\"")));
    const std::string inner =
        Grp(GroupXfrm(16200000, 0, 500000, 1000000, 500000),
            Sp("内层", "rect", 0, PrstDash("dashDot"), "内层", false, ChildBox(300000, 0, 0, 1000000, 500000)));
    const std::string group =
        Grp(GroupXfrm(1800000, 0, 0, 1000000, 1000000),
            Sp("组内", "ellipse", 0, PrstDash("lgDash"), "组内", false, ChildBox(600000, 0, 0, 500000, 500000)) +
                Pic(ChildBox(12000000, 500000, 0, 500000, 500000)) + inner);
    anchors += Anchor(10, 1, 16, 16, group);
    anchors += Anchor(10, 20, 13, 23,
                      Sp("custom", "rect", 0, "<a:custDash><a:ds d=\"400000\" sp=\"100000\"/></a:custDash>", "自定"));
    return qmtest::nested::Drawing(anchors);
}

inline bool WriteTurnsXlsx(const std::filesystem::path& path, const std::vector<std::string>& dashes) {
    const std::string bytes = qmtest::nested::NestedXlsx(TurnsDrawing(dashes));
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && out.good();
}

inline std::string TurnOf(XLSShapeKind kind, const XLSShapeValue& v) {
    std::string s = kind == XLSShapeKind::Picture   ? "picture"
                    : kind == XLSShapeKind::TextBox ? "textbox"
                    : kind == XLSShapeKind::Group   ? "group"
                                                    : v.Preset;
    s += " rot=" + std::to_string(v.Rotation);
    if (v.Look.Dash != XLSLineDash::Solid) s += " " + std::string(XLSLineDashName(v.Look.Dash));
    if (v.FlipH) s += " flipH";
    if (!v.Text.empty()) s += " " + qm::Utf16ToUtf8(v.Text);
    return s;
}

inline std::string ChildTurns(const std::vector<std::unique_ptr<TMsoShapeContainer>>& children) {
    std::string s;
    for (const auto& c : children)
        s += " [" + TurnOf(c->GetKind(), c->Shape) + (c->GroupValue() ? ChildTurns(c->GroupValue()->Children) : "") +
             "]";
    return s;
}

// Each shape of the first sheet: its kind, turn, dash, horizontal flip and text; a group's
// children through every level.
inline std::vector<std::string> Turns(TXLSWorkbook& book) {
    std::vector<std::string> out;
    for (const auto& s : book.GetWorksheets().RawItem(1)->Drawing().Shapes().All()) {
        XLSShapeValue v = s->Shape;
        // A group shows no text of its own (the .xls reader leaves its last child's there).
        if (s->GetKind() == XLSShapeKind::Group) v.Text.clear();
        out.push_back(TurnOf(s->GetKind(), v) + (s->GroupValue() ? ChildTurns(s->GroupValue()->Children) : ""));
    }
    return out;
}

inline std::vector<std::string> ExpectedTurns(const std::vector<std::string>& dashes) {
    std::vector<std::string> want;
    for (size_t i = 0; i < dashes.size(); ++i) {
        const std::string dash = dashes[i] == "solid" ? "" : " " + dashes[i];
        want.push_back((i == 1 ? "line" : "rect") + std::string(" rot=") + std::to_string(DashTurn(i)) + dash +
                       (i == 1 ? "" : " " + dashes[i]));
    }
    want.push_back("textbox rot=16200000 sysDot 文本框");
    want.push_back("picture rot=2400000 flipH");
    want.push_back("group rot=1800000 [ellipse rot=600000 lgDash 组内] [picture rot=12000000] [group rot=16200000 "
                   "[rect rot=300000 dashDot 内层]]");
    want.push_back("rect rot=0 自定");
    return want;
}

} // namespace qmtest::turns
