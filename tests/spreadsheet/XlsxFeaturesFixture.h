// A workbook made through the library with what .xlsx and .xls both keep beside the cells:
// notes, a PNG picture, an autofilter with conditions, validations and a conditional format.
#pragma once

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <memory>
#include <string>
#include <vector>

namespace qmtest {

// A sheet with a header row and numbers, two notes, a filter on its second column, a list and a
// whole-number validation, and a conditional format in bold on a red fill.
// A 2 x 2 PNG image.
inline std::vector<uint8_t> TinyPng() {
    return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
            0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD,
            0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8,
            0xCF, 0xC0, 0xC0, 0x00, 0xC2, 0x50, 0xE2, 0xFF, 0x7F, 0x00, 0x2B, 0xE6, 0x05, 0xFB, 0x4F,
            0x78, 0xD4, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

inline std::shared_ptr<TXLSWorkbook> FeatureBook() {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetName("数据");
    wb->SetCodeName("ThisWorkbook");
    s->SetCodeName("Sheet1");
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            s->SetCellValue(r, c, r == 0 ? XLSVariant(std::string("列") + char('A' + c)) : XLSVariant(double(r * 10)));
    TXLSComment* a = s->Comments().GetOrAdd(1, 1);
    a->SetTextUtf8("请核对金额");
    a->NoteShape()->Note()->Author = u"张三";
    TXLSComment* b = s->Comments().GetOrAdd(3, 2);
    b->SetTextUtf8("second line\nof a note");
    b->SetVisible(true);

    XLSSheetFeatures& f = s->Features();
    f.Autofilter().SetArea(1, 1, 5, 3);
    TXLSAutofilterItem& item = *f.Autofilter().GetItem(1);
    item.Condition1 = TXLSAutofilterDOPER{afNumber, 4, 15.0}; // > 15
    item.Condition2 = TXLSAutofilterDOPER{afNumber, 1, 45.0}; // < 45, both

    auto& calc = wb->Calculator();
    const uint8_t list[] = {0x17, 0x05, 0x00, 'A', 0x00, 'B', 0x00, 'C'};
    size_t pos = 0;
    auto v = std::make_unique<TDataValidation>();
    v->Options.Type = dvList;
    v->Options.ExplicitList = v->Options.AllowBlank = v->Options.ShowPrompt = v->Options.ShowError = true;
    v->Formula1 = calc.DecodeFormulaSized(list, sizeof list, pos, 0x0600, sizeof list);
    v->PromptText = u"请选择";
    v->Areas.push_back({5, 0, 9, 0});
    f.Validations().Add(std::move(v));
    auto whole = std::make_unique<TDataValidation>();
    whole->Options.Type = dvWhole;
    whole->Options.ErrorStyle = dvWarning;
    whole->Options.ShowError = true;
    whole->Formula1 = calc.CompileFormula(std::string_view("1"), s->GetIndex());
    whole->Formula2 = calc.CompileFormula(std::string_view("100"), s->GetIndex());
    whole->ErrorText = u"只能填 1 到 100";
    whole->Areas = {{5, 1, 9, 1}, {5, 2, 6, 2}};
    f.Validations().Add(std::move(whole));

    auto cf = std::make_unique<TCondFormat>();
    cf->Areas.push_back({1, 1, 4, 1});
    TCondFormatRule rule;
    rule.Type = cfCellIs;
    rule.Operator = coGreaterThan;
    rule.Formula1 = calc.CompileFormula(std::string_view("20"), s->GetIndex());
    rule.Format.Font.Bold = true;
    rule.Format.Font.Italic = false;
    rule.Format.Font.Escapement = 1; // superscript
    rule.Format.Font.Height = 240;
    rule.Format.Fill = {uint8_t(1), TXLSStyleColor(TXLSStyleColor::ctIndexed, 10),
                        TXLSStyleColor(TXLSStyleColor::ctIndexed, 10)}; // solid red
    cf->Rules.push_back(rule);

    // A second rule with its own number format, centred wrapped text, a thin red left line and a
    // double bottom line, hidden and unlocked.
    TCondFormatRule own;
    own.Type = cfCellIs;
    own.Operator = coLessThan;
    own.Formula1 = calc.CompileFormula(std::string_view("15"), s->GetIndex());
    own.Format.NumFormatText = "0.0\"元\"";
    own.Format.Alignment.Horizontal = 2;
    own.Format.Alignment.Vertical = 1;
    own.Format.Alignment.Wrap = true;
    own.Format.Border.Lines[TCondBorder::Left] = {uint8_t(1), TXLSStyleColor(TXLSStyleColor::ctIndexed, 10)};
    own.Format.Border.Lines[TCondBorder::Bottom] = {uint8_t(6), TXLSStyleColor(TXLSStyleColor::ctIndexed, 12)};
    own.Format.Protection = {false, true};
    cf->Rules.push_back(own);
    f.CondFormats().Add(std::move(cf));
    s->Pictures().InsertPicture(XLSPictureKind::PNG, TinyPng(), 6, 3, 9, 5);
    return wb;
}

} // namespace qmtest
