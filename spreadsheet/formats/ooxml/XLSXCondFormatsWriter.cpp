#include "spreadsheet/formats/ooxml/XLSXCondNames.h"
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/formula/XLSFeatureFormulaKind.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qm::xls::xlsxout {

namespace {

// Every colour of a differential format is written out, the indexed ones included.
constexpr uint32_t kNoDefault = 0xFFFFFFFFu;

void Empty(TXMLWriter& w, const char* name) {
    w.WriteStartElement(name);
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

void WriteDxfFont(TXMLWriter& w, const TCondFont& f) {
    w.WriteStartElement("font");
    if (f.Bold.value_or(false)) Empty(w, "b");
    if (f.Italic.value_or(false)) Empty(w, "i");
    if (f.Strike.value_or(false)) Empty(w, "strike");
    if (f.Underline.value_or(0) != 0) {
        w.WriteStartElement("u");
        if (*f.Underline == 2) w.WriteRawAttribute("val", "double");
        w.WriteEndElement();
    }
    if (f.Escapement.value_or(0) == 1 || f.Escapement.value_or(0) == 2) {
        w.WriteStartElement("vertAlign");
        w.WriteRawAttribute("val", *f.Escapement == 1 ? "superscript" : "subscript");
        w.WriteEndElement();
    }
    if (f.Height) {
        w.WriteStartElement("sz");
        FloatAttr(w, "val", *f.Height / 20.0);
        w.WriteEndElement();
    }
    if (f.Color) WriteColor(w, "color", *f.Color, kNoDefault);
    w.WriteEndElement();
}

void WriteDxfNumFormat(TXMLWriter& w, const TXLSStyleXFs& xfs, const TCondDxf& d, std::map<std::string, int>& own) {
    const int id = d.NumFormatId ? *d.NumFormatId : OwnFormatId(xfs, d.NumFormatText, own);
    w.WriteStartElement("numFmt");
    w.WriteAttribute("numFmtId", id);
    w.WriteAttributeString("formatCode", d.NumFormatId ? xfs.NumFormats().GetItem(id) : d.NumFormatText);
    w.WriteEndElement();
}

void WriteDxfFill(TXMLWriter& w, const TCondFill& f) {
    static const char* const kNames[] = {"none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
                                         "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
                                         "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
                                         "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
    w.WriteStartElement("fill");
    w.WriteStartElement("patternFill");
    if (f.Pattern) w.WriteRawAttribute("patternType", *f.Pattern <= 18 ? kNames[*f.Pattern] : "solid");
    if (f.Foreground) WriteColor(w, "fgColor", *f.Foreground, kNoDefault);
    if (f.Background) WriteColor(w, "bgColor", *f.Background, kNoDefault);
    w.WriteEndElement();
    w.WriteEndElement();
}

void WriteDxfAlignment(TXMLWriter& w, const TCondAlignment& a) {
    w.WriteStartElement("alignment");
    if (a.Horizontal) w.WriteRawAttribute("horizontal", HAlignName(*a.Horizontal));
    if (a.Vertical) w.WriteRawAttribute("vertical", VAlignName(*a.Vertical));
    if (a.Rotation.value_or(0)) w.WriteAttribute("textRotation", *a.Rotation);
    if (a.Wrap) w.WriteRawAttribute("wrapText", *a.Wrap ? "1" : "0");
    if (a.Indent.value_or(0)) w.WriteAttribute("indent", *a.Indent);
    if (a.Shrink) w.WriteRawAttribute("shrinkToFit", *a.Shrink ? "1" : "0");
    if (a.ReadingOrder.value_or(0)) w.WriteAttribute("readingOrder", *a.ReadingOrder);
    w.WriteEndElement();
}

void WriteDxfBorder(TXMLWriter& w, const TCondBorder& b) {
    const bool up = b.DiagonalUp.value_or(false), down = b.DiagonalDown.value_or(false);
    w.WriteStartElement("border");
    if (up) w.WriteRawAttribute("diagonalUp", "1");
    if (down) w.WriteRawAttribute("diagonalDown", "1");
    static const char* const kEdges[] = {"left", "right", "top", "bottom", "diagonal"};
    for (int i = 0; i <= TCondBorder::Diagonal; ++i) {
        const TCondBorderLine& line = b.Lines[i];
        if (!line.Style || (i == TCondBorder::Diagonal && !up && !down)) continue;
        w.WriteStartElement(kEdges[i]);
        w.WriteRawAttribute("style", LineStyleName(*line.Style));
        if (line.Color.ColorType == TXLSStyleColor::ctIndexed && line.Color.Value >= 64) {
            w.WriteStartElement("color");
            w.WriteRawAttribute("auto", "1");
            w.WriteEndElement();
        } else {
            WriteColor(w, "color", line.Color, kNoDefault);
        }
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

void WriteDxfProtection(TXMLWriter& w, const TCondProtection& p) {
    w.WriteStartElement("protection");
    if (p.Locked) w.WriteRawAttribute("locked", *p.Locked ? "1" : "0");
    if (p.Hidden) w.WriteRawAttribute("hidden", *p.Hidden ? "1" : "0");
    w.WriteEndElement();
}

// A rule's format as a differential format, each part only with what the rule changes.
void WriteDxf(TXMLWriter& w, const TXLSStyleXFs& xfs, const TCondDxf& d, std::map<std::string, int>& ownFormats) {
    w.WriteStartElement("dxf");
    if (d.Font.Any()) WriteDxfFont(w, d.Font);
    if (d.HasNumFormat()) WriteDxfNumFormat(w, xfs, d, ownFormats);
    if (d.Fill.Any()) WriteDxfFill(w, d.Fill);
    if (d.Alignment.Any()) WriteDxfAlignment(w, d.Alignment);
    if (d.Border.Any()) WriteDxfBorder(w, d.Border);
    if (d.Protection.Any()) WriteDxfProtection(w, d.Protection);
    w.WriteEndElement();
}

// By TCondOperator.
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
                if (rule.Format.Any()) c.DxfIds[&rule] = count++;
    }
    w.WriteAttribute("count", count);
    std::map<std::string, int> ownFormats;
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet& s = *sheets.RawItem(i);
        if (!s.HasFeatures()) continue;
        TCondFormatter& cf = s.Features().CondFormats();
        for (int k = 0; k < cf.GetCount(); ++k)
            for (const TCondFormatRule& rule : cf.GetItem(k)->Rules)
                if (c.DxfIds.count(&rule)) WriteDxf(w, c.Book.XFs(), rule.Format, ownFormats);
    }
    w.WriteEndElement();
}

namespace {

const char* const kTextOperators[] = {"containsText", "notContains", "beginsWith", "endsWith"};

void WriteThresholds(TXMLWriter& w, const TCondScale& s) {
    for (const TCondThreshold& t : s.Thresholds) {
        w.WriteStartElement("cfvo");
        w.WriteRawAttribute("type", xlsx::kCondThresholdTypes[t.Type <= TCondThreshold::Percentile ? t.Type : 3]);
        if (!t.Value.empty()) w.WriteAttributeString("val", t.Value);
        if (!t.Gte) w.WriteRawAttribute("gte", "0");
        w.WriteEndElement();
    }
}

// The colour scale, data bar or icon set a rule draws.
void WriteScale(TXMLWriter& w, const TCondFormatRule& rule) {
    const TCondScale& s = rule.Scale;
    if (rule.Type == cfColorScale) {
        w.WriteStartElement("colorScale");
        WriteThresholds(w, s);
        for (const TXLSStyleColor& color : s.Colors) WriteColor(w, "color", color, kNoDefault);
    } else if (rule.Type == cfDataBar) {
        w.WriteStartElement("dataBar");
        if (s.MinLength) w.WriteAttribute("minLength", *s.MinLength);
        if (s.MaxLength) w.WriteAttribute("maxLength", *s.MaxLength);
        if (!s.ShowValue) w.WriteRawAttribute("showValue", "0");
        WriteThresholds(w, s);
        for (const TXLSStyleColor& color : s.Colors) WriteColor(w, "color", color, kNoDefault);
    } else {
        w.WriteStartElement("iconSet");
        w.WriteAttributeString("iconSet", s.IconSet);
        if (!s.ShowValue) w.WriteRawAttribute("showValue", "0");
        if (!s.IconPercent) w.WriteRawAttribute("percent", "0");
        if (s.Reverse) w.WriteRawAttribute("reverse", "1");
        WriteThresholds(w, s);
    }
    w.WriteEndElement();
}

// The attributes of a rule's own kind (after its type, format and priority).
void WriteKindAttributes(TXMLWriter& w, const TCondFormatRule& rule) {
    if (rule.StopIfTrue) w.WriteRawAttribute("stopIfTrue", "1");
    switch (rule.Type) {
    case cfCellIs:
        w.WriteRawAttribute("operator", rule.Operator >= coBetween && rule.Operator <= coLastOperator
                                            ? kOperators[rule.Operator]
                                            : "between");
        break;
    case cfContainsText:
    case cfNotContainsText:
    case cfBeginsWith:
    case cfEndsWith:
        w.WriteRawAttribute("operator", kTextOperators[rule.Type - cfContainsText]);
        w.WriteAttributeString("text", Utf16ToUtf8(rule.Text));
        break;
    case cfTimePeriod:
        w.WriteRawAttribute("timePeriod", xlsx::kCondTimePeriods[rule.TimePeriod < 10 ? rule.TimePeriod : 0]);
        break;
    case cfAboveAverage:
        if (!rule.AboveAverage) w.WriteRawAttribute("aboveAverage", "0");
        if (rule.EqualAverage) w.WriteRawAttribute("equalAverage", "1");
        if (rule.StdDev) w.WriteAttribute("stdDev", rule.StdDev);
        break;
    case cfTop10:
        if (rule.Percent) w.WriteRawAttribute("percent", "1");
        if (rule.Bottom) w.WriteRawAttribute("bottom", "1");
        w.WriteAttribute("rank", rule.Rank);
        break;
    default: break;
    }
}

// Priorities 1, 2, ... in the order the rules' own priorities give, those without one last.
std::map<const TCondFormatRule*, int> Priorities(const TCondFormatter& cf) {
    std::vector<const TCondFormatRule*> all;
    for (int k = 0; k < cf.GetCount(); ++k)
        for (const TCondFormatRule& rule : cf.GetItem(k)->Rules) all.push_back(&rule);
    std::stable_sort(all.begin(), all.end(), [](const TCondFormatRule* a, const TCondFormatRule* b) {
        const unsigned pa = a->Priority > 0 ? static_cast<unsigned>(a->Priority) : ~0u;
        const unsigned pb = b->Priority > 0 ? static_cast<unsigned>(b->Priority) : ~0u;
        return pa < pb;
    });
    std::map<const TCondFormatRule*, int> out;
    for (size_t i = 0; i < all.size(); ++i) out[all[i]] = static_cast<int>(i) + 1;
    return out;
}

} // namespace

void WriteConditionalFormats(WriteContext& c, TXMLWriter& w, IXLSWorksheet& sheet) {
    if (!sheet.HasFeatures() || sheet.Features().CondFormats().GetCount() == 0) return;
    TCondFormatter& cf = sheet.Features().CondFormats();
    TXLSCalculator& calc = c.Book.Calculator();
    XLSValidationEncoding mode(calc);
    const std::map<const TCondFormatRule*, int> priorities = Priorities(cf);
    for (int k = 0; k < cf.GetCount(); ++k) {
        const TCondFormat& f = *cf.GetItem(k);
        XLSArea box;
        if (!AreasBox(f.Areas, box) || f.Rules.empty()) continue;
        w.WriteStartElement("conditionalFormatting");
        w.WriteAttributeString("sqref", AreaList(f.Areas));
        for (const TCondFormatRule& rule : f.Rules) {
            const TCondType type = rule.Type >= cfCellIs && rule.Type <= cfLastType ? rule.Type : cfCellIs;
            w.WriteStartElement("cfRule");
            w.WriteRawAttribute("type", xlsx::kCondRuleTypes[type]);
            if (auto it = c.DxfIds.find(&rule); it != c.DxfIds.end()) w.WriteAttribute("dxfId", it->second);
            w.WriteAttribute("priority", priorities.at(&rule));
            WriteKindAttributes(w, rule);
            const std::pair<const TXLSCompiledFormula*, const std::string*> formulas[] = {
                {rule.Formula1.get(), &rule.FormulaText1}, {rule.Formula2.get(), &rule.FormulaText2}};
            for (const auto& [formula, kept] : formulas) {
                if (!formula) {
                    // Kept as the text another program wrote: written back as it came.
                    if (!kept->empty()) WriteTextElement(w, "formula", *kept);
                    continue;
                }
                std::string text = Utf16ToUtf8(calc.GetExpressionText(*formula, box.Row1, box.Column1));
                if (!text.empty() && text[0] == '=') text.erase(0, 1);
                WriteTextElement(w, "formula", text);
            }
            if (type == cfColorScale || type == cfDataBar || type == cfIconSet) WriteScale(w, rule);
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
}

} // namespace qm::xls::xlsxout
