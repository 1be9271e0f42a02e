// Hyperlinks, autofilter, validations and conditional formats of our .xls files as outside readers
// see them: xlrd reads the links; LibreOffice converts to .xlsx, which openpyxl reads. A LibreOffice
// .xls with a validation and a conditional format is read through the reader's hook and saved
// again, and LibreOffice still finds both.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSReadHooks.h"
#include "spreadsheet/formats/biff/XLSRecordStream.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using qmtest::Lines;
using qmtest::Reader;
namespace fs = std::filesystem;

fs::path Convert(const qmtest::TempDir& dir, const fs::path& file, const std::string& filter, const std::string& ext,
                 const std::string& sub) {
    const auto outDir = dir.path() / sub;
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({file}, filter, outDir);
    const auto result = qmtest::Converted(file, outDir, ext);
    EXPECT_TRUE(fs::exists(result)) << r.describe();
    return result;
}

// Every record of the first worksheet of an .xls file that the feature hook takes, with its
// CONTINUE bodies, fed to the hook for the sheet. The number fed, or -1.
int FeedFeatureRecords(const fs::path& file, TXLSWorkbook& book, IXLSWorksheet& sheet) {
    TXLSReadStream rs;
    if (rs.Open(file) != 1) return -1;
    std::vector<std::pair<uint16_t, qm::xls::XLSRecordBodies>> records;
    int bofs = 0;
    uint16_t id = 0, len = 0;
    while (rs.ReadHeader(id, len) == 1) {
        std::unique_ptr<TXLSBlob> body;
        if (rs.ReadBody(len, body) != 1) return -1;
        if (id == 0x0809) ++bofs;
        if (bofs != 2) continue;
        if (id == 0x000A) break;
        if (id == 0x003C) {
            if (!records.empty()) records.back().second.push_back(std::move(body));
            continue;
        }
        records.emplace_back(id, qm::xls::XLSRecordBodies{});
        records.back().second.push_back(std::move(body));
    }
    qm::xls::XLSReadContext ctx;
    ctx.Book = &book;
    ctx.Sheet = &sheet;
    int fed = 0;
    for (const auto& [rid, bodies] : records) {
        switch (rid) {
        case 0x01B0:
        case 0x01B1:
        case 0x01B2:
        case 0x01BE:
        case 0x009D:
        case 0x009E:
        case 0x01B8:
        case 0x0800:
            if (qm::xls::ReadSheetFeatureRecord(ctx, rid, bodies) != 1) return -1;
            ++fed;
            break;
        default: break;
        }
    }
    return fed;
}

} // namespace

TEST(FeaturesOutside, XlrdReadsHyperlinksOfEveryKind) {
    QM_NEED_READERS(Reader::Xlrd);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    wb->GetWorksheets().Add();
    IXLSHyperLinks links(wb, s->GetId());
    links.Add(*s->GetRangeByRef("A1"), "http://a.cn/", "", "提示", "主页");
    links.Add(*s->GetRangeByRef("A2"), "mailto:a@b.cn", "", "", "写信");
    links.Add(*s->GetRangeByRef("A3"), "\\\\srv\\share\\a.xls", "", "共享", "");
    links.Add(*s->GetRangeByRef("A4"), "C:\\a\\b.xls", "Sheet1!B2", "", "文件");
    links.Add(*s->GetRangeByRef("A5:B6"), "", "Sheet2!A1", "内部", "");
    const auto file = dir.path() / "links.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    const char* script = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
for h in s.hyperlink_list:
    line = "|".join([h.type, h.url_or_path or "", h.desc or "", h.textmark or "", h.quicktip or "",
                     "%d,%d,%d,%d" % (h.frowx, h.lrowx, h.fcolx, h.lcolx)])
    sys.stdout.buffer.write((line + "\n").encode("utf-8"))
sys.stdout.buffer.write((s.cell_value(0, 0) + "\n").encode("utf-8"))
)PY";
    const std::vector<std::string> expected = {
        "url|http://a.cn/|主页||提示|0,0,0,0",
        "url|mailto:a@b.cn|写信|||1,1,0,0",
        "unc|\\\\srv\\share\\a.xls|\\\\srv\\share\\a.xls||共享|2,2,0,0",
        "local file|C:\\a\\b.xls|文件|Sheet1!B2||3,3,0,0",
        "workbook||Sheet2!A1|Sheet2!A1|内部|4,5,0,1",
        "主页",
    };
    EXPECT_EQ(Lines(qmtest::PythonOutput(script, {file.string()})), expected);
}

// LibreOffice's .xls with a relative file link (one folder up) and a link to a place of the
// workbook: we read them as such, and LibreOffice finds both where they were in our .xls and .xlsx,
// and in the .xls we save from that .xlsx.
TEST(FeaturesOutside, RelativeAndInDocumentLinksStayWhereTheyPoint) {
    QM_NEED_READERS(Reader::Python, Reader::LibreOffice);
    qmtest::TempDir dir;
    std::string error;
    const auto open = [&](const fs::path& file) {
        auto wb = TXLSWorkbook::Create();
        EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*wb, file.string(), &error), 1) << error;
        EXPECT_TRUE(wb->GetLoadLosses().empty()) << file;
        return wb;
    };
    auto wb = open(qmtest::DataFile("foreign/lo_links.xls"));
    const TXLSCustomHyperlinks& links = wb->GetWorksheets().RawItem(1)->Features().Hyperlinks();
    ASSERT_EQ(links.GetCount(), 2);
    EXPECT_EQ(links.GetItem(1)->Address, "../src/f.xlsx");
    EXPECT_EQ(links.GetItem(1)->SubAddress, "'第二'!B2");
    EXPECT_EQ(links.GetItem(2)->Address, "");
    EXPECT_EQ(links.GetItem(2)->SubAddress, "'第二'!B2");
    // The same place without a text to display of its own (the cell shows the place).
    TXLSCustomHyperlink* own =
        wb->GetWorksheets().RawItem(1)->Features().Hyperlinks().Add(XLSArea{0, 2, 0, 2}, "", "'第二'!B2", "", "");
    ASSERT_NE(own, nullptr);
    own->TextToDisplay.clear();
    const fs::path xls = dir.path() / "xls.xls", xlsx = dir.path() / "xlsx.xlsx", again = dir.path() / "again.xls";
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    ASSERT_EQ(open(xlsx)->SaveAsFormat(again.string(), xlsFormatBIFF8), xlsOk);

    // LibreOffice's .xlsx of each: "cell target location" (the place's quotes left out, which
    // LibreOffice writes or not); its folder is one below ours.
    const fs::path out = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({xls, xlsx, again}, "xlsx", out);
    for (const fs::path& f : {xls, xlsx, again}) {
        const fs::path lo = qmtest::Converted(f, out, "xlsx");
        ASSERT_TRUE(fs::exists(lo)) << conv.describe();
        EXPECT_EQ(qmtest::XlsxLinkLines(lo),
                  (std::vector<std::string>{"A1 ../../src/f.xlsx 第二!B2", "B1 - 第二!B2", "C1 - 第二!B2"}))
            << f;
    }
}

TEST(FeaturesOutside, LibreOfficeKeepsAutofilterValidationAndConditionalFormat) {
    QM_NEED_READERS(Reader::LibreOffice, Reader::Openpyxl);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    for (int r = 0; r < 5; ++r)
        for (int c = 4; c < 7; ++c)
            s->SetCellValue(r, c, r == 0 ? XLSVariant(std::string("H") + char('0' + c)) : XLSVariant(double(r)));
    XLSSheetFeatures& f = s->Features();
    f.Autofilter().SetArea(1, 5, 5, 7);

    // A list of the texts "A", "B", "C" as its token bytes (a string with NUL between items).
    auto& calc = wb->Calculator();
    const uint8_t list[] = {0x17, 0x05, 0x00, 'A', 0x00, 'B', 0x00, 'C'};
    size_t pos = 0;
    auto v = std::make_unique<TDataValidation>();
    v->Options.Type = dvList;
    v->Options.ExplicitList = v->Options.AllowBlank = v->Options.ShowPrompt = v->Options.ShowError = true;
    v->Formula1 = calc.DecodeFormulaSized(list, sizeof list, pos, 0x0600, sizeof list);
    ASSERT_TRUE(v->Formula1);
    v->PromptText = u"请选择";
    v->Areas.push_back({0, 0, 9, 0});
    ASSERT_TRUE(f.Validations().Add(std::move(v)));

    auto cf = std::make_unique<TCondFormat>();
    cf->Areas.push_back({0, 1, 4, 1});
    TCondFormatRule rule;
    rule.Type = cfCellIs;
    rule.Operator = coGreaterThan;
    rule.Formula1 = calc.CompileFormula(std::string_view("10"), s->GetIndex());
    ASSERT_TRUE(rule.Formula1);
    // Bold blue text on a solid red fill, a thin green bottom line: every other part of the format
    // left unchanged.
    rule.Format.Font.Bold = true;
    rule.Format.Font.Color = TXLSStyleColor(TXLSStyleColor::ctIndexed, 12);
    const TXLSStyleColor red(TXLSStyleColor::ctRGB, 0x0000FF);
    rule.Format.Fill = {uint8_t(1), red, red};
    rule.Format.Border.Lines[TCondBorder::Bottom] = {uint8_t(1), TXLSStyleColor(TXLSStyleColor::ctIndexed, 11)};
    cf->Rules.push_back(rule);
    ASSERT_TRUE(f.CondFormats().Add(std::move(cf)));

    const auto file = dir.path() / "features.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    const auto xlsx = Convert(dir, file, "xlsx", "xlsx", "out");
    const char* script = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print("filter", ws.auto_filter.ref)
for dv in ws.data_validations.dataValidation:
    print("dv", dv.type, dv.sqref, dv.formula1)
for rng, rules in ws.conditional_formatting._cf_rules.items():
    for r in rules:
        print("cf", rng.sqref, r.type, r.operator, r.formula)
        d = r.dxf
        print("dxf", d.font.b, d.font.color.rgb, d.fill.bgColor.rgb, d.border.bottom.style, d.border.left.style)
)PY";
    const std::vector<std::string> expected = {
        "filter E1:G5",
        "dv list A1:A10 \"A,B,C\"",
        "cf B1:B5 cellIs greaterThan ['10']",
        // LibreOffice's .xlsx gives a rule's solid fill as its background and leaves border colours out.
        "dxf True FF0000FF FFFF0000 thin None",
    };
    EXPECT_EQ(Lines(qmtest::PythonOutput(script, {xlsx.string()})), expected);
}

TEST(FeaturesOutside, LibreOfficeValidationAndConditionalFormatSurviveOurRoundTrip) {
    QM_NEED_READERS(Reader::LibreOffice, Reader::Openpyxl);
    qmtest::TempDir dir;
    const auto source = dir.path() / "lo.xlsx";
    const char* make = R"PY(
import sys, openpyxl
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import PatternFill, Font
wb = openpyxl.Workbook()
ws = wb.active
for r in range(1, 6):
    ws.cell(r, 2, r * 5)
dv = DataValidation(type="list", formula1='"A,B,C"', allow_blank=True)
ws.add_data_validation(dv)
dv.add("A1:A10")
ws.conditional_formatting.add("B1:B5", CellIsRule(operator="greaterThan", formula=["10"],
    fill=PatternFill(start_color="FFFF0000", end_color="FFFF0000", fill_type="solid"), font=Font(bold=True)))
wb.save(sys.argv[1])
)PY";
    qmtest::PythonOutput(make, {source.string()});
    const auto xls = Convert(dir, source, "xls", "xls", "xls");

    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    ASSERT_GT(FeedFeatureRecords(xls, *wb, *s), 0);
    XLSSheetFeatures& f = s->Features();
    ASSERT_EQ(f.Validations().GetCount(), 1);
    EXPECT_EQ(f.Validations().GetItem(0)->Areas[0], (XLSArea{0, 0, 9, 0}));
    ASSERT_EQ(f.CondFormats().GetCount(), 1);
    EXPECT_EQ(f.CondFormats().GetItem(0)->Rules.size(), 1u);

    const auto again = dir.path() / "again.xls";
    ASSERT_EQ(wb->SaveAs(again.string()), xlsOk);
    const auto xlsx = Convert(dir, again, "xlsx", "xlsx", "back");
    const char* script = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for dv in ws.data_validations.dataValidation:
    print("dv", dv.type, dv.sqref, dv.formula1)
for rng, rules in ws.conditional_formatting._cf_rules.items():
    for r in rules:
        print("cf", rng.sqref, r.type, r.operator, r.formula, r.dxf.font.b if r.dxf and r.dxf.font else None)
)PY";
    const std::vector<std::string> expected = {
        "dv list A1:A10 \"A,B,C\"",
        "cf B1:B5 cellIs greaterThan ['10'] True",
    };
    EXPECT_EQ(Lines(qmtest::PythonOutput(script, {xlsx.string()})), expected);
}

// The filter's drop-down arrows are drawing objects beside a note: xlrd walks the drawing records,
// and LibreOffice still finds the filter and the note after our reader and writer had the file.
TEST(FeaturesOutside, FilterArrowsBesideANoteReadByXlrdAndLibreOffice) {
    QM_NEED_READERS(Reader::Xlrd, Reader::LibreOffice, Reader::Openpyxl);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    for (int r = 0; r < 4; ++r)
        for (int c = 1; c < 4; ++c)
            s->SetCellValue(r, c, r == 0 ? XLSVariant(std::string("H") + char('0' + c)) : XLSVariant(double(r * c)));
    s->Comments().GetOrAdd(2, 2)->SetTextUtf8("备注");
    s->Features().Autofilter().SetArea(1, 2, 4, 4);
    const auto file = dir.path() / "arrows.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    const char* xlrdScript = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
print(s.nrows, s.ncols, s.cell_value(3, 3))
for (r, c), n in sorted(s.cell_note_map.items()):
    sys.stdout.buffer.write(("note %d %d %s\n" % (r, c, n.text)).encode("utf-8"))
)PY";
    EXPECT_EQ(Lines(qmtest::PythonOutput(xlrdScript, {file.string()})),
              (std::vector<std::string>{"4 4 9.0", "note 2 2 备注"}));

    // Through our reader and writer again: the arrows are kept once, not added a second time.
    auto back = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*back, file.string(), &error), 1) << error;
    const auto again = dir.path() / "again.xls";
    ASSERT_EQ(back->SaveAs(again.string()), xlsOk);
    const auto xlsx = Convert(dir, again, "xlsx", "xlsx", "out");
    const char* script = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print("filter", ws.auto_filter.ref)
print("note", ws["C3"].comment.text if ws["C3"].comment else None)
)PY";
    EXPECT_EQ(Lines(qmtest::PythonOutput(script, {xlsx.string()})),
              (std::vector<std::string>{"filter B1:D4", "note 备注"}));
}

// The top-N filters of our .xls as LibreOffice reads them: by percent and by count, from the top
// and from the bottom.
TEST(FeaturesOutside, LibreOfficeReadsTheTopNFiltersOfOurXls) {
    QM_NEED_READERS(Reader::LibreOffice, Reader::Openpyxl);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c)
            s->SetCellValue(r, c, r == 0 ? XLSVariant(std::string("H") + char('0' + c)) : XLSVariant(double(r)));
    TXLSAutofilter& af = s->Features().Autofilter();
    af.SetArea(1, 1, 6, 4);
    TXLSAutofilterItem& percent = *af.GetItem(0);
    percent.TopNFlags = 3;
    percent.TopNCount = 20;
    percent.TopNPercent = true;
    TXLSAutofilterItem& count = *af.GetItem(1);
    count.TopNFlags = 1;
    count.TopNCount = 3;
    const auto file = dir.path() / "filters.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    const auto xlsx = Convert(dir, file, "xlsx", "xlsx", "out");
    const char* script = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print("filter", ws.auto_filter.ref)
for c in ws.auto_filter.filterColumn:
    t = c.top10
    if t is not None:
        print(c.colId, "top10", t.top, t.percent, t.val)
)PY";
    const std::vector<std::string> expected = {"filter A1:D6", "0 top10 True True 20.0", "1 top10 False False 3.0"};
    EXPECT_EQ(Lines(qmtest::PythonOutput(script, {xlsx.string()})), expected);
}
