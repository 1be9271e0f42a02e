#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/formats/biff/XLSFeatureRecords.h"

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

namespace qm::xls::xlsxout {

namespace {

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return at + 4 <= b.size()
               ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
               : 0xFFFFFFFFu;
}
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
    return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}

void Empty(TXMLWriter& w, const char* name) {
    w.WriteStartElement(name);
    w.WriteEndElement();
}

void IndexedColor(TXMLWriter& w, const char* name, uint32_t index) {
    w.WriteStartElement(name);
    w.WriteAttribute("indexed", index);
    w.WriteEndElement();
}

// The id a differential format gives its own number format: the workbook's id for the same text,
// else a new one past the ids the styles part uses, one for each text.
int OwnFormatId(const TXLSStyleXFs& xfs, const std::string& text, std::map<std::string, int>& extra) {
    const TXLSNumFormatList& list = xfs.NumFormats();
    for (int id : list.OwnIds())
        if (list.GetOwnItem(id) == text) return id;
    for (int id = 0; id < 50; ++id)
        if (const char* t = TXLSNumFormatList::BuiltInText(id); t && text == t) return id;
    if (auto it = extra.find(text); it != extra.end()) return it->second;
    int next = 164;
    for (int id : list.OwnIds()) next = std::max(next, id + 1);
    for (const auto& [t, used] : extra) next = std::max(next, used + 1);
    return extra[text] = next;
}

// The text of an own number format block: its size, then a string with a 16-bit count.
std::string OwnFormatText(const std::vector<uint8_t>& b, size_t at, size_t size) {
    const size_t end = std::min(b.size(), at + size);
    if (at + 5 > end) return {};
    const size_t count = U16At(b, at + 2);
    const bool wide = b[at + 4] & 1;
    std::u16string u;
    for (size_t i = 0, p = at + 5; i < count && p + (wide ? 2 : 1) <= end; ++i, p += wide ? 2 : 1)
        u.push_back(wide ? static_cast<char16_t>(U16At(b, p)) : static_cast<char16_t>(b[p]));
    return Utf16ToUtf8(u);
}

void BorderLine(TXMLWriter& w, const char* name, uint32_t style, uint32_t color) {
    w.WriteStartElement(name);
    w.WriteRawAttribute("style", LineStyleName(static_cast<int>(style)));
    if (color < 64) IndexedColor(w, "color", color);
    else {
        w.WriteStartElement("color");
        w.WriteRawAttribute("auto", "1");
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

// The format blocks of a rule as a differential format: the font's style, underline and colour,
// the number format, the fill, the alignment, the borders and the protection, each part only
// with what the rule changes. False when the rule changes none of them.
bool WriteDxf(TXMLWriter& w, const TXLSStyleXFs& xfs, const TCondFormatRule& rule,
              std::map<std::string, int>& ownFormats) {
    const std::vector<uint8_t>& b = rule.Blocks;
    const uint32_t o = rule.Options;
    const auto changed = [o](int bit) { return !(o & (1u << bit)); };
    size_t at = 0;
    int numFmt = -1;
    std::string numText;
    if (o & (1u << 25)) {
        if (rule.Options2 & 1) {
            const size_t size = U16At(b, 0);
            numText = OwnFormatText(b, 0, size);
            if (!numText.empty()) numFmt = OwnFormatId(xfs, numText, ownFormats);
            at += size;
        } else {
            numFmt = at + 1 < b.size() ? b[at + 1] : -1;
            if (numFmt >= 0) numText = xfs.NumFormats().GetItem(numFmt);
            at += 2;
        }
    }
    const size_t font = o & (1u << 26) ? at : SIZE_MAX;
    if (font != SIZE_MAX) at += 118;
    const size_t align = o & (1u << 27) ? at : SIZE_MAX;
    if (align != SIZE_MAX) at += 8;
    const size_t border = o & (1u << 28) ? at : SIZE_MAX;
    if (border != SIZE_MAX) at += 8;
    const size_t pattern = o & (1u << 29) ? at : SIZE_MAX;
    if (pattern != SIZE_MAX) at += 4;
    const size_t protect = o & (1u << 30) ? at : SIZE_MAX;
    if (font == SIZE_MAX && pattern == SIZE_MAX && numFmt < 0 && align == SIZE_MAX && border == SIZE_MAX &&
        protect == SIZE_MAX)
        return false;
    w.WriteStartElement("dxf");
    if (font != SIZE_MAX && font + 118 <= b.size()) {
        const uint32_t options = U32At(b, font + 68), weight = U16At(b, font + 72), color = U32At(b, font + 80);
        const uint32_t modified = U32At(b, font + 88), underlineModified = U32At(b, font + 96);
        w.WriteStartElement("font");
        if (!(modified & 2)) {
            if (weight >= 700) Empty(w, "b");
            if (options & 2) Empty(w, "i");
        }
        if (!(modified & 0x80) && (options & 0x80)) Empty(w, "strike");
        if (underlineModified == 0 && b[font + 76] != 0) {
            w.WriteStartElement("u");
            if (b[font + 76] == 2) w.WriteRawAttribute("val", "double");
            w.WriteEndElement();
        }
        if (color != 0xFFFFFFFFu && color < 0x7FFF) IndexedColor(w, "color", color);
        w.WriteEndElement();
    }
    if (numFmt >= 0) {
        w.WriteStartElement("numFmt");
        w.WriteAttribute("numFmtId", numFmt);
        w.WriteAttributeString("formatCode", numText);
        w.WriteEndElement();
    }
    if (pattern != SIZE_MAX && pattern + 4 <= b.size()) {
        const uint16_t style = U16At(b, pattern), colors = U16At(b, pattern + 2);
        w.WriteStartElement("fill");
        w.WriteStartElement("patternFill");
        if (changed(16)) {
            static const char* const kNames[] = {"none",          "solid",          "mediumGray",   "darkGray",
                                                 "lightGray",     "darkHorizontal", "darkVertical", "darkDown",
                                                 "darkUp",        "darkGrid",       "darkTrellis",  "lightHorizontal",
                                                 "lightVertical", "lightDown",      "lightUp",      "lightGrid",
                                                 "lightTrellis",  "gray125",        "gray0625"};
            const unsigned p = style >> 10;
            w.WriteRawAttribute("patternType", p <= 18 ? kNames[p] : "solid");
        }
        if (changed(17)) IndexedColor(w, "fgColor", colors & 0x7F);
        if (changed(18)) IndexedColor(w, "bgColor", (colors >> 7) & 0x7F);
        w.WriteEndElement();
        w.WriteEndElement();
    }
    if (align != SIZE_MAX && align + 8 <= b.size()) {
        const uint32_t a = U32At(b, align);
        w.WriteStartElement("alignment");
        if (changed(0)) w.WriteRawAttribute("horizontal", HAlignName(static_cast<int>(a & 7)));
        if (changed(1)) w.WriteRawAttribute("vertical", VAlignName(static_cast<int>((a >> 4) & 7)));
        if (changed(3) && ((a >> 8) & 0xFF)) w.WriteAttribute("textRotation", (a >> 8) & 0xFF);
        if (changed(2)) w.WriteRawAttribute("wrapText", (a & 8) ? "1" : "0");
        if (changed(5) && ((a >> 16) & 0xF)) w.WriteAttribute("indent", (a >> 16) & 0xF);
        if (changed(6)) w.WriteRawAttribute("shrinkToFit", (a & (1u << 20)) ? "1" : "0");
        if (changed(31) && ((a >> 22) & 3)) w.WriteAttribute("readingOrder", (a >> 22) & 3);
        w.WriteEndElement();
    }
    if (border != SIZE_MAX && border + 8 <= b.size()) {
        const uint32_t d0 = U32At(b, border), d1 = U32At(b, border + 4);
        const bool down = changed(14) && (d0 & (1u << 30)), up = changed(15) && (d0 & (1u << 31));
        w.WriteStartElement("border");
        if (up) w.WriteRawAttribute("diagonalUp", "1");
        if (down) w.WriteRawAttribute("diagonalDown", "1");
        if (changed(10)) BorderLine(w, "left", d0 & 0xF, (d0 >> 16) & 0x7F);
        if (changed(11)) BorderLine(w, "right", (d0 >> 4) & 0xF, (d0 >> 23) & 0x7F);
        if (changed(12)) BorderLine(w, "top", (d0 >> 8) & 0xF, d1 & 0x7F);
        if (changed(13)) BorderLine(w, "bottom", (d0 >> 12) & 0xF, (d1 >> 7) & 0x7F);
        if (up || down) BorderLine(w, "diagonal", (d1 >> 21) & 0xF, (d1 >> 14) & 0x7F);
        w.WriteEndElement();
    }
    if (protect != SIZE_MAX && protect + 2 <= b.size() && (changed(8) || changed(9))) {
        const uint16_t p = U16At(b, protect);
        w.WriteStartElement("protection");
        if (changed(8)) w.WriteRawAttribute("locked", (p & 1) ? "1" : "0");
        if (changed(9)) w.WriteRawAttribute("hidden", (p & 2) ? "1" : "0");
        w.WriteEndElement();
    }
    w.WriteEndElement();
    return true;
}

const char* const kOperators[] = {"",
                                  "between",
                                  "notBetween",
                                  "equal",
                                  "notEqual",
                                  "greaterThan",
                                  "lessThan",
                                  "greaterThanOrEqual",
                                  "lessThanOrEqual"};

} // namespace

void WriteDxfs(WriteContext& c, TXMLWriter& w) {
    c.DxfIds.clear();
    IXLSWorkSheets& sheets = c.Book.GetWorksheets();
    w.WriteStartElement("dxfs");
    // Numbered first: the count comes before the formats.
    int count = 0;
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet& s = *sheets.RawItem(i);
        if (!s.HasFeatures()) continue;
        TCondFormatter& cf = s.Features().CondFormats();
        for (int k = 0; k < cf.GetCount(); ++k)
            for (const TCondFormatRule& rule : cf.GetItem(k)->Rules)
                if (rule.Options & (0x3Fu << 25)) c.DxfIds[&rule] = count++;
    }
    w.WriteAttribute("count", count);
    std::map<std::string, int> ownFormats;
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet& s = *sheets.RawItem(i);
        if (!s.HasFeatures()) continue;
        TCondFormatter& cf = s.Features().CondFormats();
        for (int k = 0; k < cf.GetCount(); ++k)
            for (const TCondFormatRule& rule : cf.GetItem(k)->Rules)
                if (c.DxfIds.count(&rule) && !WriteDxf(w, c.Book.XFs(), rule, ownFormats)) Empty(w, "dxf");
    }
    w.WriteEndElement();
}

void WriteConditionalFormats(WriteContext& c, TXMLWriter& w, IXLSWorksheet& sheet) {
    if (!sheet.HasFeatures() || sheet.Features().CondFormats().GetCount() == 0) return;
    TCondFormatter& cf = sheet.Features().CondFormats();
    TXLSCalculator& calc = c.Book.Calculator();
    XLSValidationEncoding mode(calc);
    int priority = 1;
    for (int k = 0; k < cf.GetCount(); ++k) {
        const TCondFormat& f = *cf.GetItem(k);
        XLSArea box;
        if (!AreasBox(f.Areas, box) || f.Rules.empty()) continue;
        w.WriteStartElement("conditionalFormatting");
        w.WriteAttributeString("sqref", AreaList(f.Areas));
        for (const TCondFormatRule& rule : f.Rules) {
            w.WriteStartElement("cfRule");
            w.WriteRawAttribute("type", rule.Type == 2 ? "expression" : "cellIs");
            if (auto it = c.DxfIds.find(&rule); it != c.DxfIds.end()) w.WriteAttribute("dxfId", it->second);
            w.WriteAttribute("priority", priority++);
            if (rule.Type != 2)
                w.WriteRawAttribute("operator",
                                    rule.Operator >= 1 && rule.Operator <= 8 ? kOperators[rule.Operator] : "between");
            for (const auto* formula : {rule.Formula1.get(), rule.Formula2.get()}) {
                if (!formula) continue;
                std::string text = Utf16ToUtf8(calc.GetExpressionText(*formula, box.Row1, box.Column1));
                if (!text.empty() && text[0] == '=') text.erase(0, 1);
                WriteTextElement(w, "formula", text);
            }
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
}

} // namespace qm::xls::xlsxout
