/*
 * Reads a worksheet's autofilter, data validations and conditional formats from the XML reader
 * into the sheet's feature model, compiling their formulas with the workbook's calculator. Child
 * handlers end the element they are given with a nested Children, ReadText or SkipToEnd call, so a
 * branch that has already read its children returns before the closing SkipToEnd. Conditional
 * formats come in two forms. ReadConditionalFormatting reads the first form and records in
 * FRuleIds each kept rule that names an extension id. ReadCondFormats2010 then merges a 2010 rule
 * whose id and kind match into that recorded rule, or keeps it as a format of its own, so the
 * first form must be read before the 2010 one for any merge to happen.
 */
#include "spreadsheet/formats/ooxml/XLSXCondNames.h"
#include "spreadsheet/formats/ooxml/XLSXReadParts.h"

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>
#include <cstring>

namespace qm::xls::xlsxin {

namespace {

// Per-sheet cap: a validation or conditional format is not added once the sheet already holds this
// many.
constexpr int kMaxItems = 65530; // validations or conditional formats of one sheet

// Returns the position of v in names, so a table's order is the model's numbering; a value not in
// the table gives def, e.g. "decimal" in kValidationTypes gives 2.
template <size_t N>
int IndexOfName(const char* const (&names)[N], std::string_view v, int def) {
    for (size_t i = 0; i < N; ++i)
        if (v == names[i]) return static_cast<int>(i);
    return def;
}

// Entry 0 is empty so that comparisons 1 to 6 line up with their names; the writer holds the same
// table.
const char* const kFilterOperators[] = {"",         "lessThan",          "equal", "lessThanOrEqual", "greaterThan",
                                        "notEqual", "greaterThanOrEqual"};
const char* const kValidationTypes[] = {"none", "whole", "decimal", "list", "date", "time", "textLength", "custom"};
const char* const kFeaturesReaderOperators[] = {
    "between", "notBetween", "equal", "notEqual", "greaterThan", "lessThan", "greaterThanOrEqual", "lessThanOrEqual"};

// "A1:B2 C3" as areas; areas that do not parse are left out.
std::vector<XLSArea> ParseAreaList(std::string_view s) {
    std::vector<XLSArea> out;
    size_t from = 0;
    // At most 1024 areas are taken. A doubled blank yields an empty piece, which blank > from
    // skips, and from = blank + 1 stepping past the end stops the loop.
    while (from < s.size() && out.size() < 1024) {
        size_t blank = s.find(' ', from);
        if (blank == std::string_view::npos) blank = s.size();
        int32_t r1, c1, r2, c2;
        if (blank > from && ParseXlsxRange(s.substr(from, blank - from), r1, c1, r2, c2))
            out.push_back(XLSArea{r1, c1, r2, c2});
        from = blank + 1;
    }
    return out;
}

TXLSAutofilterDOPER FilterCondition(const TXMLReader& r) {
    TXLSAutofilterDOPER d;
    // An unknown operator gives 2 (equal), and an empty one, index 0, is raised to 1; e.g.
    // "greaterThan" gives 4.
    d.Comparison = static_cast<uint8_t>(std::max(1, IndexOfName(kFilterOperators, Str(r, "operator", "equal"), 2)));
    const std::string v = Str(r, "val");
    double number = 0;
    // notEqual to a single blank is the form the writer's afNonBlanks case emits; any other value
    // that parses as a number is kept as a number, the rest as text.
    if (d.Comparison == 5 && v == " ") {
        d.DataType = afNonBlanks;
    } else if (ParseXlsxNumber(v, number)) {
        d.DataType = afNumber;
        d.Value = number;
    } else {
        d.DataType = afString;
        d.Value = v;
    }
    return d;
}

// A formula of a validation or conditional format; an explicit list's items ("a,b") are kept
// apart by NUL, as the model holds them.
std::shared_ptr<TXLSCompiledFormula> CompileFeatureFormula(TXLSCalculator& calc, std::string text, int sheet,
                                                           bool list) {
    // Some writers pass their user's text on with its leading "=".
    if (!text.empty() && text.front() == '=') text.erase(0, 1);
    // Empty text, including a lone "=", gives nullptr without calling the calculator.
    if (text.empty()) return nullptr;
    // Only the part between the outer quotes changes: "Yes,No" in quotes becomes quote, Yes, NUL,
    // No, quote.
    if (list && text.size() >= 2 && text.front() == '"' && text.back() == '"')
        std::replace(text.begin() + 1, text.end() - 1, ',', '\0');
    return calc.CompileFormula(std::string_view(text), sheet);
}

} // namespace

void SheetReader::ReadAutoFilter(TXMLReader& r, IXLSWorksheet& sheet) {
    int32_t r1, c1, r2, c2;
    // A filter without a readable ref is skipped whole, children included.
    if (!ParseXlsxRange(Str(r, "ref"), r1, c1, r2, c2)) return SkipToEnd(r);
    TXLSAutofilter& f = sheet.Features().Autofilter();
    // Each parsed bound goes to the model one higher than ParseXlsxRange gives it.
    f.SetArea(r1 + 1, c1 + 1, r2 + 1, c2 + 1);
    Children(r, [&] {
        if (!Is(r, "filterColumn")) return SkipToEnd(r);
        // colId is clamped before the int cast so a huge value cannot wrap; when GetItem gives no
        // item, the column is reported and its conditions skipped.
        TXLSAutofilterItem* item = f.GetItem(static_cast<int>(std::clamp<long long>(Int(r, "colId", -1), -1, 1 << 20)));
        if (!item) {
            Dropped("筛选区域以外的列的筛选条件");
            r.TakeWhole();
            return SkipToEnd(r);
        }
        Children(r, [&] {
            if (Is(r, "top10")) {
                // Bit 1 marks a top-N filter and bit 2 the top end, so top="0" gives 1; the writer
                // tests the same bits. The count is kept within 1..500.
                item->TopNFlags = static_cast<uint8_t>(1 | (Bool(r, "top", true) ? 2 : 0));
                item->TopNCount = static_cast<uint16_t>(std::clamp<long long>(Int(r, "val", 10), 1, 500));
                item->TopNPercent = Bool(r, "percent", false);
            } else if (Is(r, "filters") && Bool(r, "blank", false)) {
                // Only a blank-cells filter of a filters element is kept; other filters elements
                // fall to SkipToEnd.
                item->Condition1 = TXLSAutofilterDOPER{afBlanks, 2, {}};
            } else if (Is(r, "customFilters")) {
                // Join 0 means and, 1 means or; the writer writes and="1" only when Join bit 0 is
                // clear.
                item->Join = Bool(r, "and", false) ? 0 : 1;
                int n = 0;
                Children(r, [&] {
                    // The first two customFilter children fill Condition1 and Condition2 in order;
                    // later ones are skipped.
                    if (Is(r, "customFilter") && n < 2)
                        (n++ == 0 ? item->Condition1 : item->Condition2) = FilterCondition(r);
                    SkipToEnd(r);
                });
                // The nested Children has already consumed customFilters, so the SkipToEnd below
                // must not run.
                return;
            }
            SkipToEnd(r);
        });
    });
}

void SheetReader::ReadDataValidation(TXMLReader& r, IXLSWorksheet& sheet, int index) {
    TDataValidator& dv = sheet.Features().Validations();
    auto v = std::make_unique<TDataValidation>();
    // Areas come first from the attribute; a sqref child of the 2010 form replaces them.
    v->Areas = ParseAreaList(Str(r, "sqref"));
    TDataValidationOptions& o = v->Options;
    // Unknown names fall back to index 0 of each table (none, between), and an unknown errorStyle
    // to stop.
    o.Type = static_cast<uint8_t>(IndexOfName(kValidationTypes, Str(r, "type", "none"), 0));
    const std::string style = Str(r, "errorStyle", "stop");
    o.ErrorStyle = style == "warning" ? dvWarning : style == "information" ? dvInformation : dvStop;
    o.Operator = static_cast<uint8_t>(IndexOfName(kFeaturesReaderOperators, Str(r, "operator", "between"), 0));
    o.AllowBlank = Bool(r, "allowBlank", false);
    // The attribute's name says the opposite of what it does: set, the list has no drop-down.
    o.NoDropDown = Bool(r, "showDropDown", false);
    o.ShowPrompt = Bool(r, "showInputMessage", false);
    o.ShowError = Bool(r, "showErrorMessage", false);
    v->ErrorTitle = Utf8ToUtf16(Str(r, "errorTitle"));
    v->ErrorText = Utf8ToUtf16(Str(r, "error"));
    v->PromptTitle = Utf8ToUtf16(Str(r, "promptTitle"));
    v->PromptText = Utf8ToUtf16(Str(r, "prompt"));
    std::string f1, f2;
    // The 2010 form holds each formula in an f element (read as its text), and its areas in an
    // element of their own.
    Children(r, [&] {
        if (Is(r, "formula1")) {
            f1 = ReadText(r);
        } else if (Is(r, "formula2")) {
            f2 = ReadText(r);
        } else if (Is(r, "sqref")) {
            v->Areas = ParseAreaList(ReadText(r));
        } else {
            SkipToEnd(r);
        }
    });
    // Checked only after the children were read, so the reader still moves past the element; a
    // validation with no areas or over kMaxItems costs no compiling.
    if (v->Areas.empty() || dv.GetCount() >= kMaxItems) return;
    TXLSCalculator& calc = FBook.Calculator();
    // An explicit list is a list type whose first formula starts with a quote; a list taken from a
    // range such as $A$1:$A$5 compiles as a plain formula.
    const bool list = o.Type == dvList && f1.size() >= 2 && f1.front() == '"';
    o.ExplicitList = list;
    v->Formula1 = CompileFeatureFormula(calc, f1, index, list);
    v->Formula2 = CompileFeatureFormula(calc, f2, index, false);
    // A rule whose formula the engine cannot read is not kept half: it is named.
    if ((!f1.empty() && !v->Formula1) || (!f2.empty() && !v->Formula2)) return Dropped("公式无法解读的数据有效性");
    dv.Add(std::move(v));
}

namespace {

// The threshold of a colour scale, data bar or icon set; the 2010 form holds its value in a
// formula element.
TCondThreshold ReadThreshold(TXMLReader& r) {
    TCondThreshold t;
    // An unknown type falls back to entry 3 of kCondThresholdTypes.
    t.Type = static_cast<TCondThreshold::Kind>(IndexOfName(xlsx::kCondThresholdTypes, Str(r, "type", "min"), 3));
    t.Value = Str(r, "val");
    t.Gte = Bool(r, "gte", true);
    Children(r, [&] {
        // In the 2010 form the f child's text replaces the val attribute.
        if (Is(r, "f")) t.Value = ReadText(r);
        else SkipToEnd(r);
    });
    return t;
}

// The children of a colorScale, dataBar or iconSet element, in either form.
void ReadScale(TXMLReader& r, TCondScale& s) {
    Children(r, [&] {
        if (Is(r, "cfvo")) {
            TCondThreshold t = ReadThreshold(r);
            // ReadThreshold runs even past the cap of 16 so the cfvo element is consumed; for that
            // reason the branch returns before SkipToEnd.
            if (s.Thresholds.size() < 16) s.Thresholds.push_back(std::move(t));
            return;
        }
        // Colours and icons past 16 fall through to SkipToEnd unread.
        if ((Is(r, "color") || Is(r, "fillColor")) && s.Colors.size() < 16) {
            s.Colors.push_back(ReadColor(r, 0x7FFF));
        } else if (Is(r, "cfIcon") && s.Icons.size() < 16) {
            // The icon set name is cut to 32 characters and the icon id kept within 0..4.
            s.Icons.push_back(TCondIcon{Str(r, "iconSet", "3TrafficLights1").substr(0, 32),
                                        static_cast<uint32_t>(std::clamp<long long>(Int(r, "iconId", 0), 0, 4))});
        } else if (s.BarLook && (Is(r, "borderColor") || Is(r, "negativeFillColor") || Is(r, "negativeBorderColor") ||
                                 Is(r, "axisColor"))) {
            TCondBarLook& b = *s.BarLook;
            const std::string_view name = r.LocalName();
            (name == "borderColor"           ? b.BorderColor
             : name == "negativeFillColor"   ? b.NegativeFillColor
             : name == "negativeBorderColor" ? b.NegativeBorderColor
                                             : b.AxisColor) = ReadColor(r, 0x7FFF);
        }
        // Reached after a colour or icon was taken from its attributes, and for unknown children;
        // either way the element ends here.
        SkipToEnd(r);
    });
}

const char* const kFeaturesReaderBarDirections[] = {"context", "leftToRight", "rightToLeft"};
const char* const kFeaturesReaderBarAxes[] = {"automatic", "middle", "none"};

// A dataBar element: the first form's attributes, and the newer look the 2010 form adds.
void ReadDataBar(TXMLReader& r, TCondScale& s, bool form2010) {
    s.ShowValue = Bool(r, "showValue", true);
    // Set only when present, so an absent length leaves the field as it was; MergeScale2010 copies
    // only nonzero lengths and keeps the first form's otherwise.
    if (r.IndexOfAttribute("minLength") >= 0) s.MinLength = static_cast<uint32_t>(Int(r, "minLength", 10));
    if (r.IndexOfAttribute("maxLength") >= 0) s.MaxLength = static_cast<uint32_t>(Int(r, "maxLength", 90));
    if (form2010) {
        TCondBarLook b;
        b.Gradient = Bool(r, "gradient", true);
        b.Border = Bool(r, "border", false);
        b.Dir = static_cast<TCondBarLook::Direction>(IndexOfName(kFeaturesReaderBarDirections, Str(r, "direction"), 0));
        b.AxisPosition =
            static_cast<TCondBarLook::Axis>(IndexOfName(kFeaturesReaderBarAxes, Str(r, "axisPosition"), 0));
        b.NegativeSameAsPositive = Bool(r, "negativeBarColorSameAsPositive", false);
        b.NegativeBorderSameAsPositive = Bool(r, "negativeBarBorderColorSameAsPositive", true);
        s.BarLook = b;
        // Thresholds restart from this element's own cfvo children.
        s.Thresholds.clear();
    }
    ReadScale(r, s);
}

void ReadIconSet(TXMLReader& r, TCondScale& s) {
    s.IconSet = Str(r, "iconSet", "3TrafficLights1").substr(0, 32);
    s.ShowValue = Bool(r, "showValue", true);
    s.IconPercent = Bool(r, "percent", true);
    s.Reverse = Bool(r, "reverse", false);
    const bool custom = Bool(r, "custom", false);
    ReadScale(r, s);
    // Icons read from cfIcon children are kept only when custom is set.
    if (!custom) s.Icons.clear();
}

// A rule's own attributes (either form); its kind's number, 0 for a kind the schema lacks.
int ReadRuleAttributes(const TXMLReader& r, TCondFormatRule& rule) {
    // An unknown or missing type gives 0, which both callers treat as a rule to drop.
    const int type = IndexOfName(xlsx::kCondRuleTypes, Str(r, "type"), 0);
    rule.Type = static_cast<TCondType>(type);
    // The schema's operators in TCondOperator's order; a text rule's says its kind again.
    const std::string op = Str(r, "operator", "between");
    // Only a cellIs rule keeps an operator: e.g. "greaterThan" gives coBetween + 4, and an unknown
    // name gives coBetween.
    rule.Operator = type == cfCellIs
                        ? static_cast<TCondOperator>(coBetween + IndexOfName(kFeaturesReaderOperators, op, 0))
                        : coNone;
    // Priority, rank and stdDev are clamped before narrowing; text is cut to 32767 UTF-16 units.
    rule.Priority = static_cast<int>(std::clamp<long long>(Int(r, "priority", 0), 0, 1 << 30));
    rule.StopIfTrue = Bool(r, "stopIfTrue", false);
    rule.Text = Utf8ToUtf16(Str(r, "text")).substr(0, 32767);
    rule.TimePeriod = static_cast<uint8_t>(IndexOfName(xlsx::kCondTimePeriods, Str(r, "timePeriod", "today"), 0));
    rule.Rank = static_cast<uint32_t>(std::clamp<long long>(Int(r, "rank", 10), 0, 1000));
    rule.Percent = Bool(r, "percent", false);
    rule.Bottom = Bool(r, "bottom", false);
    rule.AboveAverage = Bool(r, "aboveAverage", true);
    rule.EqualAverage = Bool(r, "equalAverage", false);
    rule.StdDev = static_cast<int>(std::clamp<long long>(Int(r, "stdDev", 0), 0, 3));
    return type;
}

// The id a first-form rule's extension gives its 2010 form.
std::string ReadRuleExtensionId(TXMLReader& r) {
    std::string id;
    Children(r, [&] {
        if (!Is(r, "ext")) return SkipToEnd(r);
        r.Use(r.IndexOfAttribute("uri"));
        Children(r, [&] {
            // The id is cut to 64 characters; when several ext elements carry one, the last read
            // wins.
            if (Is(r, "id")) id = ReadText(r).substr(0, 64);
            else SkipToEnd(r);
        });
    });
    return id;
}

// The dataBar or iconSet a 2010 form gives a rule its first form already holds.
void MergeScale2010(TCondFormatRule& into, TCondFormatRule& from) {
    TCondScale& s = into.Scale;
    TCondScale& n = from.Scale;
    // Only what the 2010 form actually holds replaces the first form's, but for an icon set the
    // name, icons and flags are replaced whole, even when empty.
    if (!n.Thresholds.empty()) s.Thresholds = std::move(n.Thresholds);
    if (!n.Colors.empty()) s.Colors = std::move(n.Colors);
    if (n.BarLook) s.BarLook = n.BarLook;
    if (n.MinLength) s.MinLength = n.MinLength;
    if (n.MaxLength) s.MaxLength = n.MaxLength;
    if (into.Type == cfIconSet) {
        s.IconSet = n.IconSet;
        s.Icons = std::move(n.Icons);
        s.ShowValue = n.ShowValue;
        s.IconPercent = n.IconPercent;
        s.Reverse = n.Reverse;
    }
}

} // namespace

bool SheetReader::TakeRuleFormulas(TCondFormatRule& rule, std::vector<std::string>& formulas, int index) {
    TXLSCalculator& calc = FBook.Calculator();
    // Both formulas compile against this sheet's index; callers pass at most two.
    if (!formulas.empty()) rule.Formula1 = CompileFeatureFormula(calc, formulas[0], index, false);
    if (formulas.size() > 1) rule.Formula2 = CompileFeatureFormula(calc, formulas[1], index, false);
    // A formula the engine can't read stays as the file's text (bounded as the part's text is).
    if (!formulas.empty() && !rule.Formula1) rule.FormulaText1 = std::move(formulas[0]);
    if (formulas.size() > 1 && !rule.Formula2) rule.FormulaText2 = std::move(formulas[1]);
    // A rule is refused only when a formula failed to compile and left no text, i.e. its text was
    // empty: an empty formula element drops the rule, while "=" alone is kept as text.
    if ((!formulas.empty() && rule.FormulaText1.empty() && !rule.Formula1) ||
        (formulas.size() > 1 && rule.FormulaText2.empty() && !rule.Formula2)) {
        Dropped("公式无法解读的条件格式规则");
        return false;
    }
    return true;
}

void SheetReader::ReadConditionalFormatting(TXMLReader& r, IXLSWorksheet& sheet, int index) {
    auto cf = std::make_unique<TCondFormat>();
    cf->Areas = ParseAreaList(Str(r, "sqref"));
    // Pairs of extension id and the rule's index in cf->Rules; indexes rather than pointers,
    // because push_back on Rules may move its elements.
    std::vector<std::pair<std::string, size_t>> ids;
    Children(r, [&] {
        if (!Is(r, "cfRule")) return SkipToEnd(r);
        TCondFormatRule rule;
        const int type = ReadRuleAttributes(r, rule);
        // Looked up before the children are read; when Dxf gives null the rule keeps its default
        // format.
        const TCondDxf* dxf = FStyles.Dxf(Int(r, "dxfId", -1));
        std::vector<std::string> formulas;
        std::string id;
        Children(r, [&] {
            if (Is(r, "formula") && formulas.size() < 2) {
                formulas.push_back(ReadText(r));
                return;
            }
            TCondScale& s = rule.Scale;
            // A scale child is read only when it matches the rule's own type; others are skipped.
            if (Is(r, "colorScale") && type == cfColorScale) ReadScale(r, s);
            else if (Is(r, "dataBar") && type == cfDataBar) ReadDataBar(r, s, false);
            else if (Is(r, "iconSet") && type == cfIconSet) ReadIconSet(r, s);
            else if (Is(r, "extLst")) id = ReadRuleExtensionId(r);
            else SkipToEnd(r);
        });
        // A rule of a kind the schema does not know, or a comparison without its value, says nothing.
        if (type == 0 || ((type == cfCellIs || type == cfExpression) && formulas.empty())) return;
        // A refused rule is dropped and its id is not recorded.
        if (!TakeRuleFormulas(rule, formulas, index)) return;
        if (dxf) rule.Format = *dxf;
        if (!id.empty()) ids.emplace_back(id, cf->Rules.size());
        cf->Rules.push_back(std::move(rule));
    });
    // A format with no rules, or one over the cap, is not added and its ids are not recorded, so
    // 2010 rules naming them become formats of their own.
    if (cf->Rules.empty() || sheet.Features().CondFormats().GetCount() >= kMaxItems) return;
    TCondFormat& added = *cf;
    sheet.Features().CondFormats().Add(std::move(cf));
    // Pointers are taken after Add, into the format the sheet now holds (moving the unique_ptr
    // leaves the object in place); ReadCondFormats2010 looks them up.
    for (auto& [id, at] : ids) FRuleIds[id] = &added.Rules[at];
}

void SheetReader::ReadRule2010(TXMLReader& r, TCondFormatRule& rule, std::string& id, int index) {
    const int type = ReadRuleAttributes(r, rule);
    // Cut to 64 characters just as ReadRuleExtensionId cuts the first form's id, so the two can
    // match.
    id = Str(r, "id").substr(0, 64);
    std::vector<std::string> formulas;
    Children(r, [&] {
        TCondScale& s = rule.Scale;
        if (Is(r, "f")) {
            std::string f = ReadText(r);
            if (formulas.size() < 2) formulas.push_back(std::move(f));
        } else if (Is(r, "colorScale") && type == cfColorScale) {
            ReadScale(r, s);
        } else if (Is(r, "dataBar") && type == cfDataBar) {
            ReadDataBar(r, s, true);
        } else if (Is(r, "iconSet") && type == cfIconSet) {
            ReadIconSet(r, s);
        } else if (Is(r, "dxf")) {
            // The 2010 form carries its format inline instead of by dxfId.
            rule.Format = ReadDxf(r);
        } else {
            SkipToEnd(r);
        }
    });
    if (type == 0 || ((type == cfCellIs || type == cfExpression) && formulas.empty())) {
        // cfNone tells ReadCondFormats2010 to drop the rule.
        rule.Type = cfNone;
        return;
    }
    if (!TakeRuleFormulas(rule, formulas, index)) rule.Type = cfNone;
}

void SheetReader::ReadCondFormats2010(TXMLReader& r, IXLSWorksheet& sheet, int index) {
    Children(r, [&] {
        if (!Is(r, "conditionalFormatting")) return SkipToEnd(r);
        auto cf = std::make_unique<TCondFormat>();
        std::vector<std::pair<TCondFormatRule, std::string>> rules;
        Children(r, [&] {
            if (Is(r, "sqref")) {
                cf->Areas = ParseAreaList(ReadText(r));
            } else if (Is(r, "cfRule")) {
                TCondFormatRule rule;
                std::string id;
                ReadRule2010(r, rule, id, index);
                // At most 64 rules of one element are kept.
                if (rule.Type != cfNone && rules.size() < 64) rules.emplace_back(std::move(rule), std::move(id));
            } else {
                SkipToEnd(r);
            }
        });
        for (auto& [rule, id] : rules) {
            // The newer look of a rule the first form holds; else a rule of its own.
            const auto first = FRuleIds.find(id);
            // Merged only when the id was recorded and both kinds agree; a merged rule takes no
            // room in cf, so a format whose rules all merged is not added.
            if (!id.empty() && first != FRuleIds.end() && first->second->Type == rule.Type)
                MergeScale2010(*first->second, rule);
            else cf->Rules.push_back(std::move(rule));
        }
        // A standalone 2010 format needs its own sqref areas.
        if (cf->Rules.empty() || cf->Areas.empty()) return;
        if (sheet.Features().CondFormats().GetCount() >= kMaxItems) return;
        sheet.Features().CondFormats().Add(std::move(cf));
    });
}

void SheetReader::ReadValidations2010(TXMLReader& r, IXLSWorksheet& sheet, int index) {
    Children(r, [&] {
        if (!Is(r, "dataValidation")) return SkipToEnd(r);
        // 2010 validations take the same path as first-form ones; ReadDataValidation reads their
        // sqref and formula children.
        ReadDataValidation(r, sheet, index);
    });
}

} // namespace qm::xls::xlsxin
