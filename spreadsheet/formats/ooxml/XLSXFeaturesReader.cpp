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

constexpr int kMaxItems = 65530; // validations or conditional formats of one sheet

template <size_t N>
int IndexOfName(const char* const (&names)[N], std::string_view v, int def) {
    for (size_t i = 0; i < N; ++i)
        if (v == names[i]) return static_cast<int>(i);
    return def;
}

const char* const kFilterOperators[] = {"",         "lessThan",          "equal", "lessThanOrEqual", "greaterThan",
                                        "notEqual", "greaterThanOrEqual"};
const char* const kValidationTypes[] = {"none", "whole", "decimal", "list", "date", "time", "textLength", "custom"};
const char* const kOperators[] = {"between",  "notBetween",         "equal",          "notEqual", "greaterThan",
                                  "lessThan", "greaterThanOrEqual", "lessThanOrEqual"};

// "A1:B2 C3" as areas; areas that do not parse are left out.
std::vector<XLSArea> ParseAreaList(std::string_view s) {
    std::vector<XLSArea> out;
    size_t from = 0;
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
    d.Comparison = static_cast<uint8_t>(std::max(1, IndexOfName(kFilterOperators, Str(r, "operator", "equal"), 2)));
    const std::string v = Str(r, "val");
    double number = 0;
    if (d.Comparison == 5 && v == " ") {
        d.DataType = afNonBlanks;
    } else if (ParseXlsxNumber(v, number)) {
        d.DataType = afNumber;
        d.Value = number;
    } else {
        d.DataType = afString;
        d.Value = v.substr(0, 255);
    }
    return d;
}

// A formula of a validation or conditional format; an explicit list's items ("a,b") are kept
// apart by NUL, as the model holds them.
std::shared_ptr<TXLSCompiledFormula> CompileFeatureFormula(TXLSCalculator& calc, std::string text, int sheet,
                                                           bool list) {
    if (text.empty()) return nullptr;
    if (list && text.size() >= 2 && text.front() == '"' && text.back() == '"')
        std::replace(text.begin() + 1, text.end() - 1, ',', '\0');
    return calc.CompileFormula(std::string_view(text), sheet);
}

void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    PutU16(b, at, v);
    PutU16(b, at + 2, v >> 16);
}

void PushU16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PushU32(std::vector<uint8_t>& b, uint32_t v) {
    PushU16(b, v);
    PushU16(b, v >> 16);
}

// The format blocks of a rule from a differential format, in the order the record keeps them:
// the number format (built-in or own), the font's style and colour, the alignment, the borders,
// the fill and the protection; what the format leaves out stays unchanged.
void SetRuleFormat(TCondFormatRule& rule, const FileDxf& d) {
    rule.Options = 0x003FFFFF;
    rule.Options2 = 0;
    rule.Blocks.clear();
    const auto change = [&rule](int bit) { rule.Options &= ~(1u << bit); };
    if (d.NumFmtId >= 0 || !d.NumFmtCode.empty()) {
        rule.Options |= 1u << 25;
        change(19);
        if (d.NumFmtId >= 0) {
            rule.Blocks.push_back(0);
            rule.Blocks.push_back(static_cast<uint8_t>(d.NumFmtId));
        } else {
            // Its size, then the text with a 16-bit count in UTF-16.
            const std::u16string text = Utf8ToUtf16(d.NumFmtCode);
            rule.Options2 |= 1;
            PushU16(rule.Blocks, static_cast<uint32_t>(5 + 2 * text.size()));
            PushU16(rule.Blocks, static_cast<uint32_t>(text.size()));
            rule.Blocks.push_back(1);
            for (char16_t c : text) PushU16(rule.Blocks, c);
        }
    }
    if (d.FontStyle || d.HasStrike || d.Underline >= 0 || d.FontColor >= 0) {
        rule.Options |= 1u << 26;
        std::vector<uint8_t> f(118, 0);
        PutU32(f, 64, 0xFFFFFFFFu);
        PutU32(f, 68, (d.Italic ? 2u : 0u) | (d.Strike ? 0x80u : 0u));
        PutU16(f, 72, d.Bold ? 700 : 400);
        f[76] = static_cast<uint8_t>(std::max(0, d.Underline));
        PutU32(f, 80, d.FontColor >= 0 ? static_cast<uint32_t>(d.FontColor) : 0xFFFFFFFFu);
        PutU32(f, 88, (d.FontStyle ? 0u : 2u) | (d.HasStrike ? 0u : 0x80u) | 0x18u);
        PutU32(f, 92, 1);
        PutU32(f, 96, d.Underline >= 0 ? 0u : 1u);
        PutU16(f, 116, 1);
        rule.Blocks.insert(rule.Blocks.end(), f.begin(), f.end());
    }
    if (d.HAlign >= 0 || d.VAlign >= 0 || d.Wrap >= 0 || d.Rotation >= 0 || d.Indent >= 0 || d.Shrink >= 0 ||
        d.ReadingOrder >= 0) {
        rule.Options |= 1u << 27;
        rule.Options |= 1u << 31; // reading order unchanged unless given
        uint32_t a = 0;
        if (d.HAlign >= 0) change(0), a |= static_cast<uint32_t>(d.HAlign & 7);
        if (d.VAlign >= 0) change(1), a |= static_cast<uint32_t>(d.VAlign & 7) << 4;
        if (d.Wrap >= 0) change(2), a |= static_cast<uint32_t>(d.Wrap & 1) << 3;
        if (d.Rotation >= 0) change(3), a |= static_cast<uint32_t>(d.Rotation & 0xFF) << 8;
        if (d.Indent >= 0) change(5), a |= static_cast<uint32_t>(d.Indent & 0xF) << 16;
        if (d.Shrink >= 0) change(6), a |= static_cast<uint32_t>(d.Shrink & 1) << 20;
        if (d.ReadingOrder >= 0) change(31), a |= static_cast<uint32_t>(d.ReadingOrder & 3) << 22;
        PushU32(rule.Blocks, a);
        // 255: the indent above is the absolute one.
        PushU32(rule.Blocks, d.Indent >= 0 ? 255u : 0u);
    }
    const bool diagonal = d.LineStyle[4] >= 0 && (d.DiagonalUp || d.DiagonalDown);
    if (d.LineStyle[0] >= 0 || d.LineStyle[1] >= 0 || d.LineStyle[2] >= 0 || d.LineStyle[3] >= 0 || diagonal) {
        rule.Options |= 1u << 28;
        const auto style = [&d](int i) { return static_cast<uint32_t>(std::max(0, d.LineStyle[i]) & 0xF); };
        const auto color = [&d](int i) {
            return d.LineStyle[i] >= 0 ? static_cast<uint32_t>(d.LineColor[i] & 0x7F) : 0u;
        };
        for (int i = 0; i < 4; ++i)
            if (d.LineStyle[i] >= 0) change(10 + i);
        if (diagonal && d.DiagonalDown) change(14);
        if (diagonal && d.DiagonalUp) change(15);
        PushU32(rule.Blocks, style(0) | style(1) << 4 | style(2) << 8 | style(3) << 12 | color(0) << 16 |
                                 color(1) << 23 | uint32_t(diagonal && d.DiagonalDown) << 30 |
                                 uint32_t(diagonal && d.DiagonalUp) << 31);
        PushU32(rule.Blocks, color(2) | color(3) << 7 | (diagonal ? color(4) << 14 | style(4) << 21 : 0u));
    }
    if (d.Pattern >= 0 || d.FgColor >= 0 || d.BgColor >= 0) {
        rule.Options |= 1u << 29;
        if (d.Pattern >= 0) change(16);
        if (d.FgColor >= 0) change(17);
        if (d.BgColor >= 0) change(18);
        const uint32_t pattern = static_cast<uint32_t>(std::max(0, d.Pattern)) << 10;
        const uint32_t colors = static_cast<uint32_t>(d.FgColor >= 0 ? d.FgColor : 64) |
                                static_cast<uint32_t>(d.BgColor >= 0 ? d.BgColor : 65) << 7;
        PushU16(rule.Blocks, pattern);
        PushU16(rule.Blocks, colors);
    }
    if (d.Locked >= 0 || d.Hidden >= 0) {
        rule.Options |= 1u << 30;
        if (d.Locked >= 0) change(8);
        if (d.Hidden >= 0) change(9);
        PushU16(rule.Blocks, static_cast<uint32_t>(std::max(0, d.Locked)) | static_cast<uint32_t>(std::max(0, d.Hidden))
                                                                                << 1);
    }
}

} // namespace

void SheetReader::ReadAutoFilter(TXMLReader& r, IXLSWorksheet& sheet) {
    int32_t r1, c1, r2, c2;
    if (!ParseXlsxRange(Str(r, "ref"), r1, c1, r2, c2)) return SkipToEnd(r);
    TXLSAutofilter& f = sheet.Features().Autofilter();
    f.SetArea(r1 + 1, c1 + 1, r2 + 1, c2 + 1);
    Children(r, [&] {
        TXLSAutofilterItem* item = Is(r, "filterColumn") ? f.GetItem(static_cast<int>(Int(r, "colId", -1))) : nullptr;
        if (!item) return SkipToEnd(r);
        Children(r, [&] {
            if (Is(r, "top10")) {
                item->TopNFlags = static_cast<uint8_t>(1 | (Bool(r, "top", true) ? 2 : 0));
                item->TopNCount = static_cast<uint16_t>(std::clamp<long long>(Int(r, "val", 10), 1, 500));
            } else if (Is(r, "filters") && Bool(r, "blank", false)) {
                item->Condition1 = TXLSAutofilterDOPER{afBlanks, 2, {}};
            } else if (Is(r, "customFilters")) {
                item->Join = Bool(r, "and", false) ? 0 : 1;
                int n = 0;
                Children(r, [&] {
                    if (Is(r, "customFilter") && n < 2)
                        (n++ == 0 ? item->Condition1 : item->Condition2) = FilterCondition(r);
                    SkipToEnd(r);
                });
                return;
            }
            SkipToEnd(r);
        });
    });
}

void SheetReader::ReadDataValidation(TXMLReader& r, IXLSWorksheet& sheet, int index) {
    TDataValidator& dv = sheet.Features().Validations();
    auto v = std::make_unique<TDataValidation>();
    v->Areas = ParseAreaList(Str(r, "sqref"));
    const uint32_t type = static_cast<uint32_t>(IndexOfName(kValidationTypes, Str(r, "type", "none"), 0));
    const std::string style = Str(r, "errorStyle", "stop");
    v->Flags = type |
               (style == "warning"       ? 1u << 4
                : style == "information" ? 2u << 4
                                         : 0u) |
               static_cast<uint32_t>(IndexOfName(kOperators, Str(r, "operator", "between"), 0)) << 20;
    if (Bool(r, "allowBlank", false)) v->Flags |= 0x100;
    if (Bool(r, "showDropDown", false)) v->Flags |= 0x200;
    if (Bool(r, "showInputMessage", false)) v->Flags |= 0x40000;
    if (Bool(r, "showErrorMessage", false)) v->Flags |= 0x80000;
    v->ErrorTitle = Utf8ToUtf16(Str(r, "errorTitle")).substr(0, 255);
    v->ErrorText = Utf8ToUtf16(Str(r, "error")).substr(0, 255);
    v->PromptTitle = Utf8ToUtf16(Str(r, "promptTitle")).substr(0, 255);
    v->PromptText = Utf8ToUtf16(Str(r, "prompt")).substr(0, 255);
    std::string f1, f2;
    Children(r, [&] {
        if (Is(r, "formula1")) f1 = ReadText(r);
        else if (Is(r, "formula2")) f2 = ReadText(r);
        else SkipToEnd(r);
    });
    if (v->Areas.empty() || dv.GetCount() >= kMaxItems) return;
    TXLSCalculator& calc = FBook.Calculator();
    const bool list = type == dvList && f1.size() >= 2 && f1.front() == '"';
    if (list) v->Flags |= 0x80;
    v->Formula1 = CompileFeatureFormula(calc, f1, index, list);
    v->Formula2 = CompileFeatureFormula(calc, f2, index, false);
    // A rule whose formula the engine cannot read is not kept half.
    if ((!f1.empty() && !v->Formula1) || (!f2.empty() && !v->Formula2)) return;
    dv.Add(std::move(v));
}

void SheetReader::ReadConditionalFormatting(TXMLReader& r, IXLSWorksheet& sheet, int index) {
    auto cf = std::make_unique<TCondFormat>();
    cf->Areas = ParseAreaList(Str(r, "sqref"));
    TXLSCalculator& calc = FBook.Calculator();
    Children(r, [&] {
        if (!Is(r, "cfRule")) return SkipToEnd(r);
        const std::string type = Str(r, "type");
        TCondFormatRule rule;
        rule.Type = type == "expression" ? 2 : 1;
        rule.Operator = static_cast<uint8_t>(IndexOfName(kOperators, Str(r, "operator", "between"), 0) + 1);
        const FileDxf* dxf = FStyles.Dxf(Int(r, "dxfId", -1));
        std::vector<std::string> formulas;
        Children(r, [&] {
            if (Is(r, "formula") && formulas.size() < 2) formulas.push_back(ReadText(r));
            else SkipToEnd(r);
        });
        // Colour scales, data bars and the other kinds have no form in the model.
        if ((type != "cellIs" && type != "expression") || formulas.empty()) return;
        rule.Formula1 = CompileFeatureFormula(calc, formulas[0], index, false);
        if (formulas.size() > 1) rule.Formula2 = CompileFeatureFormula(calc, formulas[1], index, false);
        if (!rule.Formula1 || (formulas.size() > 1 && !rule.Formula2)) return;
        if (dxf) SetRuleFormat(rule, *dxf);
        else rule.Options = 0x003FFFFF;
        if (cf->Rules.size() < 3) cf->Rules.push_back(std::move(rule));
    });
    if (cf->Rules.empty() || sheet.Features().CondFormats().GetCount() >= kMaxItems) return;
    sheet.Features().CondFormats().Add(std::move(cf));
}

} // namespace qm::xls::xlsxin
