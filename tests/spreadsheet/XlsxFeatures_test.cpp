// Notes, pictures, the autofilter, validations and conditional formats through our own readers and writers:
// .xls -> .xlsx -> .xls keeps every one, and an .xlsx of another program's making with kinds the
// model has no form for opens with the rest.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSStrings.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsxFeaturesFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_features_test {

namespace {

// Opens the file through LoadWorkbookFromFile, which serves both the .xls and the .xlsx files of
// the first test. A load that does not return 1 is a non-fatal failure that carries the path and
// the error text. The workbook is returned anyway, so the comparisons that follow still report
// what came through.
std::shared_ptr<TXLSWorkbook> Reopen(const std::filesystem::path& file) {
    auto wb = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*wb, file.string(), &error), 1) << file << ": " << error;
    return wb;
}

// Gives "-" for an absent formula, so every dv and cf line keeps the same number of fields;
// otherwise gives the calculator's text of the compiled formula, converted from UTF-16.
std::string FormulaText(TXLSWorkbook& wb, const std::shared_ptr<qm::xls::TXLSCompiledFormula>& f) {
    if (!f) return "-";
    return qm::Utf16ToUtf8(wb.Calculator().GetExpressionText(*f, 0, 0));
}

// A rule's format as both file formats keep it: "not bold" and "not italic" go without saying in
// .xlsx, colours as the .xls palette's.
std::string Describe(TXLSWorkbook& wb, const TCondDxf& d) {
    // Colours print as their BIFF palette index, so a colour read as RGB from an .xlsx and one
    // read from the .xls palette describe alike when they map to the same entry.
    const auto color = [&wb](const TXLSStyleColor& c) { return std::to_string(wb.Colors().GetBIFFColorIndex(c)); };
    // An unset optional prints as "-", and a set one prints as its value cast to int.
    const auto num = [](const auto& v) { return v ? std::to_string(int(*v)) : std::string("-"); };
    std::string s;
    // Only a true Bold or Italic prints, so unset and explicit false give the same text, as the
    // comment above requires.
    if (d.Font.Bold.value_or(false)) s += " bold";
    if (d.Font.Italic.value_or(false)) s += " italic";
    // An escapement of 0 is left out like an unset one; the first test's first rule prints
    // "escapement 1".
    if (d.Font.Escapement.value_or(0)) s += " escapement " + num(d.Font.Escapement);
    if (d.Font.Height) s += " height " + num(d.Font.Height);
    if (d.Font.Color) s += " color " + color(*d.Font.Color);
    // Both number format forms may print, the id when it is set and the text when it is not empty,
    // as in "numFmt 0.0"元"" of the first test's second rule.
    if (d.NumFormatId) s += " numFmt " + std::to_string(*d.NumFormatId);
    if (!d.NumFormatText.empty()) s += " numFmt " + d.NumFormatText;
    // Prints pattern, foreground and background in that order, each "-" when unset; "fill 1/10/10"
    // is pattern 1 with both colours at palette index 10.
    if (d.Fill.Any())
        s += " fill " + num(d.Fill.Pattern) + "/" + (d.Fill.Foreground ? color(*d.Fill.Foreground) : "-") + "/" +
             (d.Fill.Background ? color(*d.Fill.Background) : "-");
    // Prints horizontal, vertical and wrap, and only when some alignment is set, as in "align
    // 2/1/1".
    if (d.Alignment.Any())
        s += " align " + num(d.Alignment.Horizontal) + "/" + num(d.Alignment.Vertical) + "/" + num(d.Alignment.Wrap);
    for (int i = 0; i < 5; ++i)
        if (d.Border.Lines[i].Style)
            s += " line " + std::to_string(i) + ":" + num(d.Border.Lines[i].Style) + "/" +
                 color(d.Border.Lines[i].Color);
    if (d.Protection.Any()) s += " locked " + num(d.Protection.Locked) + " hidden " + num(d.Protection.Hidden);
    return s;
}

// What the sheet keeps beside its cells, one line per item.
std::vector<std::string> Features(TXLSWorkbook& wb) {
    // Lines come in a fixed order: notes, pictures, filter, validations, then conditional format
    // rules. The tests can therefore compare whole vectors and pick single lines by position.
    std::vector<std::string> out;
    // Only the first sheet is read; the worksheet collection counts from 1.
    IXLSWorksheet& s = *wb.GetWorksheets().RawItem(1);
    for (int i = 1; i <= s.Comments().Count(); ++i) {
        const TXLSComment& n = *s.Comments().GetItem(i);
        out.push_back("note " + std::to_string(n.GetRow()) + "," + std::to_string(n.GetColumn()) +
                      (n.GetVisible() ? " shown " : " ") + qm::Utf16ToUtf8(n.GetAuthor()) + "|" + n.GetTextUtf8());
    }
    // A picture prints its anchor's two corners and its kind, plus " same" when its bytes equal
    // the fixture's TinyPng. "picture 6,3:9,5 type 5 same" is anchored from row 6, column 3 to row
    // 9, column 5.
    for (int i = 1; i <= s.Pictures().Count(); ++i) {
        const TXLSPicture& p = *s.Pictures().GetItem(i);
        const XLSShapeAnchor* a = p.Shape->GetAnchor();
        out.push_back("picture " + std::to_string(a->Row1) + "," + std::to_string(a->Col1) + ":" +
                      std::to_string(a->Row2) + "," + std::to_string(a->Col2) + " type " +
                      std::to_string(static_cast<int>(p.Picture()->Kind)) +
                      (p.Picture()->Data == qmtest::TinyPng() ? " same" : ""));
    }
    XLSSheetFeatures& f = s.Features();
    XLSArea a;
    // GetArea fills a and returns false when the sheet has no autofilter, and then no filter or
    // column line is written.
    if (f.Autofilter().GetArea(a)) {
        out.push_back("filter " + std::to_string(a.Row1) + "," + std::to_string(a.Column1) + ":" +
                      std::to_string(a.Row2) + "," + std::to_string(a.Column2));
        // Filter items count from 0, one per column of the range. An inactive column is skipped,
        // but the printed index stays its position, which is why the second test shows "column 1"
        // alone.
        for (int i = 0; i < f.Autofilter().GetCount(); ++i) {
            const TXLSAutofilterItem& it = *f.Autofilter().GetItem(i);
            if (!it.IsActive()) continue;
            std::string line = "column " + std::to_string(i) + " join " + std::to_string(it.Join);
            // Each present condition adds comparison:value, with the value taken as the double
            // alternative of its variant.
            for (const auto& c : {it.Condition1, it.Condition2})
                if (c) line += " " + std::to_string(c->Comparison) + ":" + std::to_string(std::get<double>(c->Value));
            out.push_back(line);
        }
    }
    for (int i = 0; i < f.Validations().GetCount(); ++i) {
        const TDataValidation& v = *f.Validations().GetItem(i);
        const TDataValidationOptions& o = v.Options;
        // The line holds type/operator/error style, one letter per set flag (L, B, N, P, E), both
        // formulas, the prompt and error text run together, then every area. The second test's
        // decimal rule over B1:B9 D4 gives "dv 2/4/0 0.5 - " and then " 0,1:8,1 3,3:3,3".
        std::string line = "dv " + std::to_string(o.Type) + "/" + std::to_string(o.Operator) + "/" +
                           std::to_string(o.ErrorStyle) + (o.ExplicitList ? "L" : "") + (o.AllowBlank ? "B" : "") +
                           (o.NoDropDown ? "N" : "") + (o.ShowPrompt ? "P" : "") + (o.ShowError ? "E" : "") + " " +
                           FormulaText(wb, v.Formula1) + " " + FormulaText(wb, v.Formula2) + " " +
                           qm::Utf16ToUtf8(v.PromptText + v.ErrorText);
        for (const XLSArea& r : v.Areas)
            line += " " + std::to_string(r.Row1) + "," + std::to_string(r.Column1) + ":" + std::to_string(r.Row2) +
                    "," + std::to_string(r.Column2);
        out.push_back(line);
    }
    // The rules of every conditional format are flattened into one list, and the ranges they apply
    // to are not printed.
    for (int i = 0; i < f.CondFormats().GetCount(); ++i)
        for (const TCondFormatRule& r : f.CondFormats().GetItem(i)->Rules) {
            // A rule without a formula prints "-", as the colour scale's "cf 16/0 -" does.
            // Describe adds nothing for an empty format, as in "cf 2/0 $A3>B3".
            std::string line =
                "cf " + std::to_string(r.Type) + "/" + std::to_string(r.Operator) + " " + FormulaText(wb, r.Formula1);
            line += Describe(wb, r.Format);
            out.push_back(line);
        }
    return out;
}

} // namespace

TEST(XlsxFeatures, XlsToXlsxToXlsKeepsNotesFilterValidationsAndFormats) {
    qmtest::TempDir dir;
    auto made = qmtest::FeatureBook();
    // The lines of the model as the fixture builds it, before any file is written, are the
    // reference for every full .xlsx round trip.
    const std::vector<std::string> expected = Features(*made);
    // The three lines pinned below are the picture and both conditional format rules. Together
    // their formats cover the font, fill, number format, alignment, border and protection branches
    // of Describe.
    ASSERT_EQ(expected.size(), 9u);
    EXPECT_EQ(expected[2], "picture 6,3:9,5 type 5 same");
    EXPECT_EQ(expected[7], "cf 1/5 20 bold escapement 1 height 240 fill 1/10/10");
    EXPECT_EQ(expected[8], "cf 1/6 15 numFmt 0.0\"元\" align 2/1/1 line 0:1/10 line 3:6/12 locked 0 hidden 1");

    // An .xls rule keeps its font, borders and fill: the rest is named when saved.
    std::vector<std::string> inXls = expected;
    // Only the second rule differs in .xls: its number format, alignment and protection go, and
    // its two border lines stay. The first rule's bold, escapement, height and fill all survive.
    inXls[8] = "cf 1/6 15 line 0:1/10 line 3:6/12";
    const auto xls = dir.path() / "a.xls", xlsx = dir.path() / "b.xlsx", back = dir.path() / "c.xls";
    // The .xls save must report exactly one loss, naming the sheet's conditional formats and the
    // three kinds of setting dropped.
    const std::vector<std::string> lost = {
        "工作表“数据”中条件格式的数字格式、对齐方式和保护设置未保存（.xls 文件只保存字体、边框和填充）"};
    ASSERT_EQ(made->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    EXPECT_EQ(made->GetSaveLosses(), lost);
    auto fromXls = Reopen(xls);
    EXPECT_EQ(Features(*fromXls), inXls) << "as the .xls reader gives them";
    // The .xls-shaped model goes to .xlsx with no loss, since every setting it still holds fits
    // there.
    ASSERT_EQ(fromXls->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    // The streamed message runs only when the check fails, so front() is read only from a
    // non-empty list.
    EXPECT_TRUE(fromXls->GetSaveLosses().empty()) << fromXls->GetSaveLosses().front();
    EXPECT_EQ(Features(*Reopen(xlsx)), inXls) << "as the .xlsx reader gives them";
    // This overwrites b.xlsx with the full model, so the .xlsx reader is checked once on the
    // reduced rule and once on the whole one.
    ASSERT_EQ(made->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    auto fromXlsx = Reopen(xlsx);
    EXPECT_EQ(Features(*fromXlsx), expected) << "the whole rule in an .xlsx";
    // The full .xlsx model written back to .xls must drop exactly what the first .xls save
    // dropped.
    ASSERT_EQ(fromXlsx->SaveAsFormat(back.string(), xlsFormatBIFF8), xlsOk);
    EXPECT_EQ(Features(*Reopen(back)), inXls) << "after the .xlsx, in .xls again";

    // Code names go with the .xlsx, and from it into both .xls versions.
    ASSERT_EQ(made->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    // The reopened .xlsx must carry the workbook and sheet code names.
    auto named = Reopen(xlsx);
    EXPECT_EQ(named->GetCodeName(), "ThisWorkbook");
    EXPECT_EQ(named->GetWorksheets().RawItem(1)->GetCodeName(), "Sheet1");
    named->GetWorksheets().RawItem(1)->SetCodeName("表一"); // not Latin-1: a wide string in BIFF8
    // Both BIFF versions are written in turn to the same path, and each file is reopened before
    // the next save overwrites it; SCOPED_TRACE tags any failure with the format.
    for (int format : {xlsFormatBIFF8, xlsFormatBIFF5}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(named->SaveAsFormat(back.string(), format), xlsOk);
        auto again = Reopen(back);
        EXPECT_EQ(again->GetCodeName(), "ThisWorkbook");
        EXPECT_EQ(again->GetWorksheets().RawItem(1)->GetCodeName(), "表一");
    }
}

// Filters by value lists are passed over, a rule whose format is missing keeps its formula; a
// colour scale, which an .xls file can't hold, is named when saved there.
TEST(XlsxFeatures, ForeignKindsArePassedOver) {
    qmtest::TempDir dir;
    // The autofilter over A1:B9 has a value list on column 0 and a top 10 on column 1. The
    // expression rule's dxfId 7 names a format for which the package holds no styles part. The
    // second validation's range "ZZZ" is no cell reference.
    const std::string sheet =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1"><v>1</v></c></row></sheetData>)"
        R"(<autoFilter ref="A1:B9"><filterColumn colId="0"><filters><filter val="1"/></filters></filterColumn>)"
        R"(<filterColumn colId="1"><top10 top="0" percent="1" val="3"/></filterColumn></autoFilter>)"
        R"(<conditionalFormatting sqref="B3:B9"><cfRule type="colorScale" priority="1"><colorScale>)"
        R"(<cfvo type="min"/><cfvo type="max"/><color rgb="FFFF0000"/><color rgb="FF00FF00"/></colorScale></cfRule>)"
        R"(<cfRule type="expression" dxfId="7" priority="2"><formula>$A3&gt;B3</formula></cfRule>)"
        R"(</conditionalFormatting>)"
        R"(<dataValidations count="2"><dataValidation type="decimal" operator="greaterThan" sqref="B1:B9 D4">)"
        R"(<formula1>0.5</formula1></dataValidation><dataValidation type="list" sqref="ZZZ"><formula1>"a"</formula1>)"
        R"(</dataValidation></dataValidations></worksheet>)";
    // The package is built in memory with three parts only, the workbook, its relationships and
    // this sheet, and the reader must load it as it is.
    qm::xls::MemorySink sink;
    qm::xls::ZipWriter zip(sink);
    // Each call writes one part as a complete entry; entries are begun and ended one at a time
    // before Finish.
    const auto entry = [&](const char* name, const std::string& text) {
        zip.BeginEntry(name);
        zip.Write(text.data(), text.size());
        zip.EndEntry();
    };
    entry("xl/workbook.xml", R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                             R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                             R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    entry("xl/_rels/workbook.xml.rels",
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
          R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)"
          R"(worksheet" Target="worksheets/sheet1.xml"/></Relationships>)");
    entry("xl/worksheets/sheet1.xml", sheet);
    zip.Finish();
    auto wb = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*wb, sink.Bytes, &error), xlsOk) << error;
    // The value list leaves column 0 inactive and the top 10 adds no condition, so column 1 prints
    // alone with join 0. The ZZZ validation gives no line. The colour scale keeps its type without
    // a formula, and the expression rule keeps its formula with an empty format.
    const std::vector<std::string> expected = {
        "filter 0,0:8,1", "column 1 join 0", "dv 2/4/0 0.5 - " + std::string(" 0,1:8,1 3,3:3,3"),
        "cf 16/0 -",      "cf 2/0 $A3>B3",
    };
    EXPECT_EQ(Features(*wb), expected);
    // The top 10 lives in fields of its own on item 1, column B, rather than in the conditions
    // printed above.
    EXPECT_EQ(wb->GetWorksheets().RawItem(1)->Features().Autofilter().GetItem(1)->TopNFlags, 1);
    EXPECT_TRUE(wb->GetWorksheets().RawItem(1)->Features().Autofilter().GetItem(1)->TopNPercent);

    // The relative references of a format away from A1 stay where they point through .xls and back.
    const auto xls = dir.path() / "f.xls", xlsx = dir.path() / "f.xlsx";
    // Saving to .xls drops the colour scale and names it in one loss line.
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    EXPECT_EQ(wb->GetSaveLosses(),
              std::vector<std::string>{"工作表“S”中的部分条件格式规则（色阶）未保存（.xls 文件不支持）"});
    auto again = Reopen(xls);
    ASSERT_EQ(again->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    std::string part;
    // The sheet part is read straight from the zip, so the written XML itself is checked.
    ASSERT_TRUE(qm::xls::ZipReader::FromFile(xlsx.string()).Read("xl/worksheets/sheet1.xml", part));
    // The expression rule is now the only rule, hence priority 1, with the same B3:B9 range and
    // the same relative formula as read, and ">" still escaped.
    EXPECT_NE(part.find("<conditionalFormatting sqref=\"B3:B9\"><cfRule type=\"expression\" priority=\"1\">"
                        "<formula>$A3&gt;B3</formula>"),
              std::string::npos)
        << part;
    // The bottom three percent, through the .xls and back.
    EXPECT_NE(part.find("<top10 top=\"0\" percent=\"1\" val=\"3\" />"), std::string::npos) << part;
}

} // namespace xlsx_features_test
