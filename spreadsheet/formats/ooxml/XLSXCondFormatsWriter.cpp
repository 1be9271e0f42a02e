#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/formats/biff/XLSFeatureRecords.h"

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <cstdint>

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

// The format blocks of a rule as a differential format: the font's style, underline and colour,
// a built-in number format and the fill. False when the rule changes none of them.
bool WriteDxf(TXMLWriter& w, const TXLSStyleXFs& xfs, const TCondFormatRule& rule) {
    const std::vector<uint8_t>& b = rule.Blocks;
    size_t at = 0;
    int numFmt = -1;
    if (rule.Options & (1u << 25)) {
        if (rule.Options2 & 1) at += U16At(b, 0);
        else {
            numFmt = at + 1 < b.size() ? b[at + 1] : -1;
            at += 2;
        }
    }
    const size_t font = rule.Options & (1u << 26) ? at : SIZE_MAX;
    if (font != SIZE_MAX) at += 118;
    if (rule.Options & (1u << 27)) at += 8;
    if (rule.Options & (1u << 28)) at += 8;
    const size_t pattern = rule.Options & (1u << 29) ? at : SIZE_MAX;
    if (font == SIZE_MAX && pattern == SIZE_MAX && numFmt < 0) return false;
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
        w.WriteAttributeString("formatCode", xfs.NumFormats().GetItem(numFmt));
        w.WriteEndElement();
    }
    if (pattern != SIZE_MAX && pattern + 4 <= b.size()) {
        const uint16_t style = U16At(b, pattern), colors = U16At(b, pattern + 2);
        w.WriteStartElement("fill");
        w.WriteStartElement("patternFill");
        if (!(rule.Options & (1u << 16))) {
            static const char* const kNames[] = {"none",          "solid",          "mediumGray",   "darkGray",
                                                 "lightGray",     "darkHorizontal", "darkVertical", "darkDown",
                                                 "darkUp",        "darkGrid",       "darkTrellis",  "lightHorizontal",
                                                 "lightVertical", "lightDown",      "lightUp",      "lightGrid",
                                                 "lightTrellis",  "gray125",        "gray0625"};
            const unsigned p = style >> 10;
            w.WriteRawAttribute("patternType", p <= 18 ? kNames[p] : "solid");
        }
        if (!(rule.Options & (1u << 17))) IndexedColor(w, "fgColor", colors & 0x7F);
        if (!(rule.Options & (1u << 18))) IndexedColor(w, "bgColor", (colors >> 7) & 0x7F);
        w.WriteEndElement();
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
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet& s = *sheets.RawItem(i);
        if (!s.HasFeatures()) continue;
        TCondFormatter& cf = s.Features().CondFormats();
        for (int k = 0; k < cf.GetCount(); ++k)
            for (const TCondFormatRule& rule : cf.GetItem(k)->Rules)
                if (c.DxfIds.count(&rule) && !WriteDxf(w, c.Book.XFs(), rule)) Empty(w, "dxf");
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
