/*
 * Writes a worksheet's autofilter and data validations as XLSX elements, using the same tables and
 * numbering as the reader so that values read back unchanged. WriteAutoFilter clips the model's
 * filter area through FilterArea and writes one filterColumn for each active item inside it.
 * WriteDataValidations writes each validation that has areas, turning compiled formulas back into
 * text with the workbook's calculator. Several attributes are left out when they hold the reader's
 * default, such as operator equal or errorStyle stop.
 */
#include "spreadsheet/formats/ooxml/XLSXWriteParts.h"

#include "spreadsheet/formats/text/XLSNumberText.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/formula/XLSFeatureFormulaKind.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <algorithm>

namespace qm::xls::xlsxout {

bool FilterArea(IXLSWorksheet& sheet, XLSArea& area) {
    if (!sheet.HasFeatures()) return false;
    const TXLSAutofilter& f = sheet.Features().Autofilter();
    if (!f.IsActive() || !f.GetArea(area)) return false;
    XLSArea used;
    // When LastRow is 0 the area runs down to the used area's last row, never above Row1; e.g. a
    // filter on row 0 over data to row 120 gets Row2 = 120.
    if (f.LastRow == 0 && sheet.GetUsedArea(used)) area.Row2 = std::max(area.Row1, used.Row2);
    // Clipped to the sheet's limits; false when nothing is left.
    area.Row2 = std::min(area.Row2, MaxRow);
    area.Column2 = std::min(area.Column2, MaxColumn);
    return area.Row1 <= area.Row2 && area.Column1 <= area.Column2;
}

std::string AreaList(const std::vector<XLSArea>& areas) {
    std::string s;
    // Space-separated, the form ParseAreaList reads back.
    for (const XLSArea& a : areas) {
        if (!s.empty()) s += ' ';
        s += CellAreaToRef(a.Row1, a.Column1, a.Row2, a.Column2);
    }
    return s;
}

namespace {

const char* const kFeaturesWriterFilterOperators[] = {
    "", "lessThan", "equal", "lessThanOrEqual", "greaterThan", "notEqual", "greaterThanOrEqual"};

// One condition of a filter column; false when it has no form in the file.
bool WriteFilterCondition(TXMLWriter& w, const TXLSAutofilterDOPER& d) {
    std::string value;
    // Comparisons outside 1..6 are written as equal.
    const char* op = d.Comparison >= 1 && d.Comparison <= 6 ? kFeaturesWriterFilterOperators[d.Comparison] : "equal";
    switch (d.DataType) {
    case afRK: value = NumberToText(DecodeRK(std::get<uint32_t>(d.Value))); break;
    case afNumber: value = NumberToText(std::get<double>(d.Value)); break;
    case afString: value = std::get<std::string>(d.Value); break;
    // Written as notEqual to a single blank, which FilterCondition reads back as afNonBlanks.
    case afNonBlanks:
        op = "notEqual";
        value = " ";
        break;
    // Other data types have no customFilter form, so nothing is written.
    default: return false;
    }
    w.WriteStartElement("customFilter");
    // equal is the reader's default operator, so it is left out.
    if (std::string_view(op) != "equal") w.WriteRawAttribute("operator", op);
    w.WriteAttributeString("val", value);
    w.WriteEndElement();
    return true;
}

void WriteFilterColumn(TXMLWriter& w, int column, const TXLSAutofilterItem& item) {
    w.WriteStartElement("filterColumn");
    w.WriteAttribute("colId", column);
    // Same bits as the reader: 1 marks top-N, 2 the top end.
    if (item.TopNFlags & 1) {
        w.WriteStartElement("top10");
        if (!(item.TopNFlags & 2)) w.WriteRawAttribute("top", "0");
        if (item.TopNPercent) w.WriteRawAttribute("percent", "1");
        w.WriteAttribute("val", item.TopNCount);
        w.WriteEndElement();
    } else if (item.Condition1 && item.Condition1->DataType == afBlanks) {
        w.WriteStartElement("filters");
        w.WriteRawAttribute("blank", "1");
        w.WriteEndElement();
    } else {
        w.WriteStartElement("customFilters");
        // and is written only when there is a second condition and Join bit 0 is clear.
        if (item.Condition2 && (item.Join & 1) == 0) w.WriteRawAttribute("and", "1");
        if (item.Condition1) WriteFilterCondition(w, *item.Condition1);
        if (item.Condition2) WriteFilterCondition(w, *item.Condition2);
        w.WriteEndElement();
    }
    w.WriteEndElement();
}

const char* const kFeaturesWriterValidationTypes[] = {"none", "whole", "decimal",    "list",
                                                      "date", "time",  "textLength", "custom"};
const char* const kValidationOperators[] = {
    "between", "notBetween", "equal", "notEqual", "greaterThan", "lessThan", "greaterThanOrEqual", "lessThanOrEqual"};

// A validation formula as the file takes it: relative to the first cell of its areas; an explicit
// list's items, which the model keeps apart by NUL, joined by commas.
std::string ValidationText(TXLSCalculator& calc, const TXLSCompiledFormula& f, const XLSArea& first, bool list) {
    // Rendered relative to the first area's top-left cell, with a leading "=" dropped.
    std::string text = Utf16ToUtf8(calc.GetExpressionText(f, first.Row1, first.Column1));
    if (!text.empty() && text[0] == '=') text.erase(0, 1);
    if (list) std::replace(text.begin(), text.end(), '\0', ',');
    return text;
}

void WriteValidation(TXMLWriter& w, TXLSCalculator& calc, const TDataValidation& v) {
    const TDataValidationOptions& o = v.Options;
    const uint32_t type = o.Type, op = o.Operator;
    w.WriteStartElement("dataValidation");
    // Type 0 (none), operator index 0 (between) and errorStyle stop are the reader's defaults and
    // are left out.
    if (type > 0 && type <= 7) w.WriteRawAttribute("type", kFeaturesWriterValidationTypes[type]);
    if (o.ErrorStyle == dvWarning) w.WriteRawAttribute("errorStyle", "warning");
    if (o.ErrorStyle == dvInformation) w.WriteRawAttribute("errorStyle", "information");
    if (op > 0 && op <= 7) w.WriteRawAttribute("operator", kValidationOperators[op]);
    if (o.AllowBlank) w.WriteRawAttribute("allowBlank", "1");
    if (o.NoDropDown) w.WriteRawAttribute("showDropDown", "1");
    if (o.ShowPrompt) w.WriteRawAttribute("showInputMessage", "1");
    if (o.ShowError) w.WriteRawAttribute("showErrorMessage", "1");
    const auto text = [&](const char* name, const std::u16string& t) {
        if (!t.empty()) w.WriteAttributeString(name, Utf16ToUtf8(t));
    };
    text("errorTitle", v.ErrorTitle);
    text("error", v.ErrorText);
    text("promptTitle", v.PromptTitle);
    text("prompt", v.PromptText);
    // sqref is the last attribute, written before any child element.
    w.WriteAttributeString("sqref", AreaList(v.Areas));
    const bool list = type == dvList && o.ExplicitList;
    // Areas.front() needs at least one area, which WriteDataValidations ensures.
    if (v.Formula1) WriteTextElement(w, "formula1", ValidationText(calc, *v.Formula1, v.Areas.front(), list));
    // Only a range (between, not between) of a comparing kind has a second value: a list or a
    // formula given one (an .xls file may carry a "0" there) loses its drop-down in other readers.
    const bool range = type != dvAny && type != dvList && type != dvCustom && op <= 1;
    if (v.Formula2 && range) WriteTextElement(w, "formula2", ValidationText(calc, *v.Formula2, v.Areas.front(), false));
    w.WriteEndElement();
}

} // namespace

void WriteAutoFilter(TXMLWriter& w, IXLSWorksheet& sheet) {
    XLSArea area;
    if (!FilterArea(sheet, area)) return;
    TXLSAutofilter& f = sheet.Features().Autofilter();
    w.WriteStartElement("autoFilter");
    w.WriteRawAttribute("ref", CellAreaToRef(area.Row1, area.Column1, area.Row2, area.Column2));
    // colId counts from the area's left edge; items past the area's width are not written.
    for (int i = 0; i < f.GetCount() && i <= area.Column2 - area.Column1; ++i)
        if (const TXLSAutofilterItem* item = f.GetItem(i); item && item->IsActive()) WriteFilterColumn(w, i, *item);
    w.WriteEndElement();
}

void WriteDataValidations(WriteContext& c, TXMLWriter& w, IXLSWorksheet& sheet) {
    if (!sheet.HasFeatures() || sheet.Features().Validations().GetCount() == 0) return;
    TDataValidator& dv = sheet.Features().Validations();
    TXLSCalculator& calc = c.Book.Calculator();
    XLSValidationEncoding mode(calc);
    w.WriteStartElement("dataValidations");
    w.WriteAttribute("count", dv.GetCount());
    // Validations without areas are skipped.
    for (int i = 0; i < dv.GetCount(); ++i)
        if (const TDataValidation* v = dv.GetItem(i); v && !v->Areas.empty()) WriteValidation(w, calc, *v);
    w.WriteEndElement();
}

} // namespace qm::xls::xlsxout
