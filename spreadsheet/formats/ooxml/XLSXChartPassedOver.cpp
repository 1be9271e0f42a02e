// What the chart part's dispatchers pass over: an element none of them took, or an attribute of a
// taken element none of them looked at, named as the clerk knows the part of the chart it shapes.
#include "spreadsheet/formats/ooxml/XLSXReadParts.h"
#include "spreadsheet/formats/ooxml/XMLReader.h"

#include <algorithm>
#include <iterator>

namespace qm::xls::xlsxin {

namespace {

struct Unread {
    const char* Element;
    const char* Attribute; // "": the element itself (its "val" compared)
    const char* Value;     // nullptr: whatever its value; "": only when empty; else only this value says nothing
};

// What holds nothing a chart could lose: ids, hints and editing marks, what the chart's values make
// again (an axis' side, its partner, a series' number), and values that say what is so anyway.
constexpr Unread kSaysNothing[] = {
    {"lang", "", nullptr},
    {"date1904", "", "0"},
    {"roundedCorners", "", "0"},
    {"style", "", "2"},
    {"AlternateContent", "", nullptr}, // the chart style of the 2010 form and its fallback
    {"plotVisOnly", "", "1"},
    {"dispBlanksAs", "", "gap"},
    {"showDLblsOverMax", "", "0"},
    {"axPos", "", nullptr},
    {"crossAx", "", nullptr},
    {"auto", "", "1"},
    {"lblAlgn", "", "ctr"},
    {"lblOffset", "", "100"},
    {"noMultiLvlLbl", "", nullptr},
    {"idx", "", nullptr},
    {"invertIfNegative", "", "0"},
    {"showLegendKey", "", "0"},
    {"showLeaderLines", "", nullptr},
    {"overlay", "", "0"},
    {"ptCount", "", nullptr},
    {"formatCode", "", "General"},
    {"lstStyle", "", ""},
    {"endParaRPr", "", nullptr},
    {"extLst", "", nullptr},
    {"explosion", "", "0"},
    {"bubble3D", "", "0"},
    {"orientation", "", "minMax"},
    {"numFmt", "sourceLinked", nullptr},
    {"numFmt", "formatCode", "General"},
    {"pt", "formatCode", nullptr},
    {"pt", "idx", nullptr},
    {"defRPr", "kern", nullptr},
    {"defRPr", "baseline", "0"},
    {"defRPr", "spc", "0"},
    {"defRPr", "spc", "-1"}, // a hundredth of a point: another writer's own default
    {"defRPr", "lang", nullptr},
    {"defRPr", "altLang", nullptr},
    {"rPr", "lang", nullptr},
    {"rPr", "altLang", nullptr},
    {"rPr", "dirty", nullptr},
    {"rPr", "err", nullptr},
    {"rPr", "noProof", nullptr},
    {"rPr", "smtClean", nullptr},
    {"rPr", "baseline", "0"},
    {"latin", "panose", nullptr},
    {"latin", "pitchFamily", nullptr},
    {"latin", "charset", nullptr},
    {"ea", "panose", nullptr},
    {"ea", "pitchFamily", nullptr},
    {"ea", "charset", nullptr},
    {"fld", "id", nullptr},
    {"fld", "type", nullptr},
    {"bodyPr", "spcFirstLastPara", nullptr},
    {"bodyPr", "vertOverflow", "ellipsis"},
    {"bodyPr", "horzOverflow", "overflow"},
    {"bodyPr", "wrap", nullptr}, // a chart's words are laid out by whoever draws it
    {"bodyPr", "anchor", "ctr"},
    {"bodyPr", "anchorCtr", "1"},
    {"ln", "cap", nullptr}, // the ends of a chart's lines, under its markers and axes
    {"ln", "cmpd", "sng"},
    {"ln", "algn", "ctr"},
    {"round", "", nullptr},
    {"bevel", "", nullptr},
    {"miter", "", nullptr},
    {"userShapes", "id", nullptr},
};

// The part of the chart an element shapes, as the clerk knows it; nullptr for one not listed.
struct Named {
    const char* Element;
    const char* Name;
};
constexpr Named kNames[] = {
    {"pivotSource", "数据透视图"},
    {"pivotFmts", "数据透视图"},
    {"protection", "图表保护"},
    {"printSettings", "图表的打印设置"},
    {"externalData", "图表的内嵌数据"},
    {"clrMapOvr", "配色方案"},
    {"style", "图表样式"},
    {"date1904", "1904 日期系统"},
    {"roundedCorners", "圆角"},
    {"dispBlanksAs", "空单元格的显示方式"},
    {"plotVisOnly", "隐藏单元格中的数据"},
    {"showDLblsOverMax", "超出刻度的数据标签"},
    {"legendEntry", "图例项"},
    {"legend", "图例"},
    {"title", "标题"},
    {"tx", "文字"},
    {"dLbls", "数据标签"},
    {"dLbl", "单个数据标签"},
    {"dLblPos", "数据标签的位置"},
    {"separator", "数据标签的分隔符"},
    {"leaderLines", "引导线"},
    {"trendline", "趋势线"},
    {"trendlineLbl", "趋势线标签"},
    {"errBars", "误差线"},
    {"dPt", "单个数据点的格式"},
    {"marker", "标记"},
    {"invertIfNegative", "负值反色"},
    {"explosion", "饼图分离"},
    {"shape", "三维格式"},
    {"view3D", "三维格式"},
    {"floor", "三维格式"},
    {"sideWall", "三维格式"},
    {"backWall", "三维格式"},
    {"thickness", "三维格式"},
    {"scene3d", "三维格式"},
    {"sp3d", "三维格式"},
    {"pictureOptions", "三维格式"},
    {"dTable", "数据表"},
    {"dispUnits", "显示单位"},
    {"baseTimeUnit", "日期坐标轴的时间单位"},
    {"majorTimeUnit", "日期坐标轴的时间单位"},
    {"minorTimeUnit", "日期坐标轴的时间单位"},
    {"lblOffset", "坐标轴标签的距离"},
    {"lblAlgn", "坐标轴标签的对齐"},
    {"auto", "日期坐标轴"},
    {"scaling", "坐标轴刻度"},
    {"layout", "位置"},
    {"manualLayout", "位置"},
    {"upDownBars", "涨跌柱线"},
    {"bandFmts", "曲面图的色带格式"},
    {"ln", "线条格式"},
    {"prstDash", "线条格式"},
    {"custDash", "线条格式"},
    {"headEnd", "箭头"},
    {"tailEnd", "箭头"},
    {"gradFill", "渐变填充"},
    {"pattFill", "图案填充"},
    {"blipFill", "图片填充"},
    {"grpFill", "组合填充"},
    {"effectLst", "效果"},
    {"effectDag", "效果"},
    {"xfrm", "形状"},
    {"custGeom", "形状"},
    {"prstGeom", "形状"},
    {"bodyPr", "文字方向"},
    {"defRPr", "文字格式"},
    {"rPr", "文字格式"},
    {"pPr", "段落格式"},
    {"lstStyle", "段落格式"},
    {"cs", "文字格式"},
    {"sym", "文字格式"},
    {"hlinkClick", "超链接"},
    {"hlinkMouseOver", "超链接"},
    {"highlight", "文字格式"},
    {"uLn", "文字格式"},
    {"uLnTx", "文字格式"},
    {"uFill", "文字格式"},
    {"uFillTx", "文字格式"},
    {"rtl", "文字格式"},
    {"multiLvlStrRef", "多级分类"},
    {"extLst", "扩展内容"},
    {"userShapes", "图表中的图形"},
};

constexpr const char* kColorChanges[] = {"hue",      "hueOff", "hueMod",  "sat",      "satOff",  "satMod",
                                         "lum",      "red",    "redOff",  "redMod",   "green",   "greenOff",
                                         "greenMod", "blue",   "blueOff", "blueMod",  "gamma",   "invGamma",
                                         "comp",     "inv",    "gray",    "alphaOff", "alphaMod"};

} // namespace

std::string ChartPassedOver(const TXMLReader& r, std::string_view element, std::string_view attribute) {
    const std::string_view e = LocalPart(element), a = LocalPart(attribute);
    const std::string* val = r.Attr(attribute.empty() ? std::string_view("val") : attribute);
    std::string value = val ? *val : "";
    if (value == "true" || value == "false") value = value == "true" ? "1" : "0";
    const bool nothing = std::any_of(std::begin(kSaysNothing), std::end(kSaysNothing), [&](const Unread& u) {
        if (e != u.Element || a != u.Attribute) return false;
        if (!u.Value) return true;
        return *u.Value ? value == u.Value : a.empty() && r.IsEmptyElement();
    });
    if (nothing) return {};
    if (std::any_of(std::begin(kColorChanges), std::end(kColorChanges), [&](const char* c) { return e == c; }))
        return "颜色的调整";
    const auto* n = std::find_if(std::begin(kNames), std::end(kNames), [&](const Named& x) { return e == x.Element; });
    if (n != std::end(kNames)) return n->Name;
    // One nobody listed is named by its tag the day it is met.
    if (a.empty()) return "内容 <" + std::string(e) + ">";
    return "<" + std::string(e) + "> 的属性 " + std::string(a);
}

} // namespace qm::xls::xlsxin
