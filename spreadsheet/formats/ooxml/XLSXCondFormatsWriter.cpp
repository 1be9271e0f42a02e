#include "spreadsheet/formats/ooxml/XLSXCondNames.h"
#include "spreadsheet/formats/ooxml/XLSXUnderline.h"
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
#include <cstdio>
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
    if (f.Underline.value_or(XLSUnderline::None) != XLSUnderline::None) {
        w.WriteStartElement("u");
        w.WriteRawAttribute("val", xlsx::UnderlineName(*f.Underline));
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
        // The first form has no automatic ends: the plain ones are the nearest.
        const TCondThreshold::Kind kind = t.Type == TCondThreshold::AutoMax      ? TCondThreshold::Max
                                          : t.Type <= TCondThreshold::Percentile ? t.Type
                                                                                 : TCondThreshold::Min;
        w.WriteRawAttribute("type", xlsx::kCondThresholdTypes[kind]);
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
        // A bar drawn the newer way gives its lengths in that form only.
        if (s.MinLength && !s.BarLook) w.WriteAttribute("minLength", *s.MinLength);
        if (s.MaxLength && !s.BarLook) w.WriteAttribute("maxLength", *s.MaxLength);
        if (!s.ShowValue) w.WriteRawAttribute("showValue", "0");
        WriteThresholds(w, s);
        for (const TXLSStyleColor& color : s.Colors) WriteColor(w, "color", color, kNoDefault);
        // The first form needs a colour; a bar read without one is drawn in the usual blue.
        if (s.Colors.empty()) WriteColor(w, "color", TXLSStyleColor(TXLSStyleColor::ctRGB, 0xC68E63), kNoDefault);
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

// The icon sets the first form names; any other, or icons chosen one by one, need the 2010 form.
const char* const kFirstIconSets[] = {
    "3Arrows",        "3ArrowsGray", "3Flags",      "3TrafficLights1", "3TrafficLights2", "3Signs",
    "3Symbols",       "3Symbols2",   "4Arrows",     "4ArrowsGray",     "4RedToBlack",     "4Rating",
    "4TrafficLights", "5Arrows",     "5ArrowsGray", "5Rating",         "5Quarters"};

bool HasAutoEnd(const TCondScale& s) {
    return std::any_of(s.Thresholds.begin(), s.Thresholds.end(), [](const TCondThreshold& t) {
        return t.Type == TCondThreshold::AutoMin || t.Type == TCondThreshold::AutoMax;
    });
}

// Which forms a rule is written in.
enum class RuleForm { First, Both, Only2010 };

RuleForm FormOf(const TCondFormatRule& rule) {
    const TCondScale& s = rule.Scale;
    if (rule.Type == cfDataBar && (s.BarLook || HasAutoEnd(s))) return RuleForm::Both;
    if (rule.Type == cfIconSet &&
        (!s.Icons.empty() || std::find_if(std::begin(kFirstIconSets), std::end(kFirstIconSets),
                                          [&](const char* n) { return s.IconSet == n; }) == std::end(kFirstIconSets)))
        return RuleForm::Only2010;
    return RuleForm::First;
}

// The id that ties a rule's two forms, by its priority (one a rule in the sheet).
std::string RuleId(int priority) {
    char b[48];
    std::snprintf(b, sizeof b, "{7A5C0E10-0000-4000-8000-%012X}", static_cast<unsigned>(priority));
    return b;
}

constexpr const char* kExtRuleId = "{B025F937-C7B1-47D3-B67F-A62EFF666E3E}";
constexpr const char* kNsX14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
constexpr const char* kNsXm = "http://schemas.microsoft.com/office/excel/2006/main";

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
        if (!AreasBox(f.Areas, box) || std::all_of(f.Rules.begin(), f.Rules.end(), [](const TCondFormatRule& rule) {
                return FormOf(rule) == RuleForm::Only2010;
            }))
            continue;
        w.WriteStartElement("conditionalFormatting");
        w.WriteAttributeString("sqref", AreaList(f.Areas));
        for (const TCondFormatRule& rule : f.Rules) {
            if (FormOf(rule) == RuleForm::Only2010) continue;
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
            if (FormOf(rule) == RuleForm::Both) {
                w.WriteStartElement("extLst");
                w.WriteStartElement("ext");
                w.WriteRawAttribute("uri", kExtRuleId);
                w.WriteRawAttribute("xmlns:x14", kNsX14);
                w.WriteElementString("x14:id", RuleId(priorities.at(&rule)));
                w.WriteEndElement();
                w.WriteEndElement();
            }
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
}

namespace {

void WriteThresholds2010(TXMLWriter& w, const TCondScale& s) {
    for (const TCondThreshold& t : s.Thresholds) {
        w.WriteStartElement("x14:cfvo");
        w.WriteRawAttribute("type", xlsx::kCondThresholdTypes[t.Type <= TCondThreshold::AutoMax ? t.Type : 3]);
        if (!t.Gte) w.WriteRawAttribute("gte", "0");
        if (!t.Value.empty()) w.WriteElementString("xm:f", t.Value);
        w.WriteEndElement();
    }
}

const char* const kBarDirections[] = {"context", "leftToRight", "rightToLeft"};
const char* const kBarAxes[] = {"automatic", "middle", "none"};

void WriteBar2010(TXMLWriter& w, const TCondScale& s) {
    const TCondBarLook b = s.BarLook.value_or(TCondBarLook{});
    w.WriteStartElement("x14:dataBar");
    w.WriteAttribute("minLength", s.MinLength.value_or(10));
    w.WriteAttribute("maxLength", s.MaxLength.value_or(90));
    w.WriteRawAttribute("border", b.Border ? "1" : "0");
    w.WriteRawAttribute("gradient", b.Gradient ? "1" : "0");
    w.WriteRawAttribute("direction", kBarDirections[b.Dir <= TCondBarLook::RightToLeft ? b.Dir : 0]);
    w.WriteRawAttribute("negativeBarColorSameAsPositive", b.NegativeSameAsPositive ? "1" : "0");
    w.WriteRawAttribute("negativeBarBorderColorSameAsPositive", b.NegativeBorderSameAsPositive ? "1" : "0");
    w.WriteRawAttribute("axisPosition", kBarAxes[b.AxisPosition <= TCondBarLook::AxisNone ? b.AxisPosition : 0]);
    WriteThresholds2010(w, s);
    if (b.BorderColor) WriteColor(w, "x14:borderColor", *b.BorderColor, kNoDefault);
    if (b.NegativeFillColor) WriteColor(w, "x14:negativeFillColor", *b.NegativeFillColor, kNoDefault);
    if (b.NegativeBorderColor) WriteColor(w, "x14:negativeBorderColor", *b.NegativeBorderColor, kNoDefault);
    if (b.AxisColor) WriteColor(w, "x14:axisColor", *b.AxisColor, kNoDefault);
    w.WriteEndElement();
}

void WriteIconSet2010(TXMLWriter& w, const TCondScale& s) {
    w.WriteStartElement("x14:iconSet");
    w.WriteAttributeString("iconSet", s.IconSet);
    if (!s.ShowValue) w.WriteRawAttribute("showValue", "0");
    if (!s.IconPercent) w.WriteRawAttribute("percent", "0");
    if (s.Reverse) w.WriteRawAttribute("reverse", "1");
    if (!s.Icons.empty()) w.WriteRawAttribute("custom", "1");
    WriteThresholds2010(w, s);
    for (const TCondIcon& icon : s.Icons) {
        w.WriteStartElement("x14:cfIcon");
        w.WriteAttributeString("iconSet", icon.IconSet);
        w.WriteAttribute("iconId", icon.Id);
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

} // namespace

bool HasCondFormats2010(IXLSWorksheet& sheet) {
    if (!sheet.HasFeatures()) return false;
    const TCondFormatter& cf = sheet.Features().CondFormats();
    for (int k = 0; k < cf.GetCount(); ++k)
        for (const TCondFormatRule& rule : cf.GetItem(k)->Rules)
            if (FormOf(rule) != RuleForm::First) return true;
    return false;
}

void WriteCondFormats2010(TXMLWriter& w, IXLSWorksheet& sheet) {
    TCondFormatter& cf = sheet.Features().CondFormats();
    const std::map<const TCondFormatRule*, int> priorities = Priorities(cf);
    w.WriteStartElement("x14:conditionalFormattings");
    for (int k = 0; k < cf.GetCount(); ++k) {
        const TCondFormat& f = *cf.GetItem(k);
        XLSArea box;
        if (!AreasBox(f.Areas, box)) continue;
        bool open = false;
        for (const TCondFormatRule& rule : f.Rules) {
            const RuleForm form = FormOf(rule);
            if (form == RuleForm::First) continue;
            if (!open) {
                w.WriteStartElement("x14:conditionalFormatting");
                w.WriteRawAttribute("xmlns:xm", kNsXm);
                open = true;
            }
            w.WriteStartElement("x14:cfRule");
            w.WriteRawAttribute("type", xlsx::kCondRuleTypes[rule.Type]);
            // A rule in both forms takes its priority and kind's settings from the first.
            if (form == RuleForm::Only2010) w.WriteAttribute("priority", priorities.at(&rule));
            if (form == RuleForm::Only2010 && rule.StopIfTrue) w.WriteRawAttribute("stopIfTrue", "1");
            w.WriteAttributeString("id", RuleId(priorities.at(&rule)));
            if (rule.Type == cfDataBar) WriteBar2010(w, rule.Scale);
            else WriteIconSet2010(w, rule.Scale);
            w.WriteEndElement();
        }
        if (!open) continue;
        w.WriteElementString("xm:sqref", AreaList(f.Areas));
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

} // namespace qm::xls::xlsxout
