// What the drawing part's dispatchers pass over: an element none of them took, or an attribute of
// a taken element none of them looked at, named among the sheet's load losses.
#include "spreadsheet/formats/ooxml/XLSXGroupsRead.h"
#include "spreadsheet/formats/ooxml/XLSXReadParts.h"
#include "spreadsheet/formats/ooxml/XMLReader.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace qm::xls::xlsxin {

namespace {

// Attributes that hold nothing a save could lose: ids the save gives again, hints of the program
// that wrote the part (compression state, spelling language, editing flags, font matching hints),
// the two locks every writer puts on a picture (its aspect and arrowheads while it is dragged in
// that program), and values that say what is so anyway (what our save writes, or the format's
// default).
constexpr SaysNothingRow kDrawingPassedOverSaysNothing[] = {
    {"cNvPr", "id", nullptr},
    {"blip", "cstate", nullptr},
    {"picLocks", "noChangeAspect", nullptr},
    {"picLocks", "noChangeArrowheads", nullptr},
    {"rPr", "lang", nullptr},
    {"rPr", "altLang", nullptr},
    {"rPr", "dirty", nullptr},
    {"rPr", "err", nullptr},
    {"rPr", "noProof", nullptr},
    {"rPr", "smtClean", nullptr},
    {"rPr", "smtId", nullptr},
    {"endParaRPr", "lang", nullptr},
    {"endParaRPr", "altLang", nullptr},
    {"endParaRPr", "dirty", nullptr},
    {"endParaRPr", "err", nullptr},
    {"endParaRPr", "noProof", nullptr},
    {"endParaRPr", "smtClean", nullptr},
    {"endParaRPr", "smtId", nullptr},
    {"cs", "panose", nullptr},
    {"cs", "pitchFamily", nullptr},
    {"cs", "charset", nullptr},
    {"latin", "panose", nullptr},
    {"latin", "pitchFamily", nullptr},
    {"latin", "charset", nullptr},
    {"ea", "panose", nullptr},
    {"ea", "pitchFamily", nullptr},
    {"ea", "charset", nullptr},
    {"clientData", "fLocksWithSheet", "1"},
    {"clientData", "fPrintsWithSheet", "1"},
    {"sp", "textlink", ""},
    {"sp", "fLocksText", "1"},
    {nullptr, "fPublished", "0"},
    {nullptr, "macro", ""},
    {"Choice", "Requires", nullptr},
    {"cNvPr", "hidden", "0"},
    {"cNvPr", "descr", ""},
    {"cNvPr", "descr", "Picture"}, // openpyxl's placeholder on every picture it writes
    {"cNvPr", "title", ""},
    {"cNvPicPr", "preferRelativeResize", "1"},
    {"blipFill", "rotWithShape", "1"},
    {"blipFill", "dpi", "0"},
    {"spPr", "bwMode", "auto"},
    {"grpSpPr", "bwMode", "auto"},
    {"bodyPr", "vertOverflow", "clip"},
    {"bodyPr", "horzOverflow", "overflow"},
    {"bodyPr", "wrap", "square"},
    {"bodyPr", "anchor", "t"},
    {"bodyPr", "rtlCol", "0"},
    {"bodyPr", "rot", "0"},
    {"bodyPr", "lIns", "91440"},
    {"bodyPr", "rIns", "91440"},
    {"bodyPr", "tIns", "45720"},
    {"bodyPr", "bIns", "45720"},
    // Another writer's own defaults: a few hundredths of a millimetre from the format's.
    {"bodyPr", "lIns", "90000"},
    {"bodyPr", "rIns", "90000"},
    {"bodyPr", "tIns", "45000"},
    {"bodyPr", "bIns", "45000"},
    {"rPr", "spc", "-1"},
    {"bodyPr", "upright", "0"},
    {"bodyPr", "vert", "horz"},
    {"bodyPr", "anchorCtr", "0"},
    {"bodyPr", "compatLnSpc", "1"},
    {"bodyPr", "numCol", "1"},
    {"pPr", "algn", "l"},
    {"pPr", "lvl", "0"},
    {"pPr", "indent", "0"},
    {"pPr", "marL", "0"},
    {"pPr", "rtl", "0"},
    {"rPr", "baseline", "0"},
    {"rPr", "spc", "0"},
    {"rPr", "u", "none"},
    {"rPr", "strike", "noStrike"},
    {"rPr", "cap", "none"},
    {"rPr", "kern", "0"},
    {"endParaRPr", "baseline", "0"},
    {"endParaRPr", "spc", "0"},
    {"endParaRPr", "u", "none"},
    {"endParaRPr", "strike", "noStrike"},
    {"endParaRPr", "cap", "none"},
    {"endParaRPr", "kern", "0"},
    {"ln", "cmpd", "sng"},
    {"ln", "algn", "ctr"},
    {"srcRect", "l", "0"},
    {"srcRect", "t", "0"},
    {"srcRect", "r", "0"},
    {"srcRect", "b", "0"},
    {"fillRect", "l", "0"},
    {"fillRect", "t", "0"},
    {"fillRect", "r", "0"},
    {"fillRect", "b", "0"},
};

} // namespace

bool MadeShapeName(std::string_view v) {
    const size_t space = v.rfind(' ');
    if (space == std::string_view::npos || space == 0 || space + 1 == v.size()) return false;
    return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(space + 1), v.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

void SheetReader::WatchDrawingPassedOver(TXMLReader& r) {
    r.SetPassedOver([this, &r](std::string_view element, std::string_view attribute) {
        const std::string_view e = LocalPart(element);
        if (attribute.empty()) return Dropped("绘图中的内容 <" + std::string(e) + ">");
        const std::string_view a = LocalPart(attribute);
        const std::string_view value = PassedOverValue(r, attribute);
        if (e == "cNvPr" && a == "name" && MadeShapeName(value)) return;
        const bool nothing = SaysNothing(kDrawingPassedOverSaysNothing, e, a, value);
        if (!nothing) Dropped("绘图中 <" + std::string(e) + "> 的属性 " + std::string(a));
    });
}

} // namespace qm::xls::xlsxin
