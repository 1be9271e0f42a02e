// Notes, the autofilter, data validations and conditional formats of a workbook made through the
// library, saved as .xlsx: openpyxl reads each back, and LibreOffice opens the file and carries
// the notes on into an .xls that xlrd reads.
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSDrawing.h"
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

std::string Python(const std::string& script, const std::vector<std::string>& args) {
    const qmtest::RunResult r = qmtest::RunPython(script, args);
    EXPECT_TRUE(r.ok()) << r.describe();
    return r.output;
}

// A sheet with a header row and numbers, two notes, a filter on its second column, a list and a
// whole-number validation, and a conditional format in bold on a red fill.
std::shared_ptr<TXLSWorkbook> FeatureBook() {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetName("数据");
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            s->SetCellValue(r, c,
                            r == 0 ? TXLSVariant(std::string("列") + char('A' + c)) : TXLSVariant(double(r * 10)));
    TXLSComment* a = s->Comments().GetOrAdd(1, 1);
    a->SetTextUtf8("请核对金额");
    a->NoteShape()->Author = u"张三";
    TXLSComment* b = s->Comments().GetOrAdd(3, 2);
    b->SetTextUtf8("second line\nof a note");
    b->SetVisible(true);

    TXLSSheetFeatures& f = s->Features();
    f.Autofilter().SetArea(1, 1, 5, 3);
    TXLSAutofilterItem& item = *f.Autofilter().GetItem(1);
    item.Condition1 = TXLSAutofilterDOPER{afNumber, 4, 15.0}; // > 15
    item.Condition2 = TXLSAutofilterDOPER{afNumber, 1, 45.0}; // < 45, both

    auto& calc = wb->Calculator();
    const uint8_t list[] = {0x17, 0x05, 0x00, 'A', 0x00, 'B', 0x00, 'C'};
    size_t pos = 0;
    auto v = std::make_unique<TDataValidation>();
    v->Flags = dvList | 0x80 | 0x100 | 0x40000 | 0x80000;
    v->Formula1 = calc.DecodeFormulaSized(list, sizeof list, pos, 0x0600, sizeof list);
    v->PromptText = u"请选择";
    v->Areas.push_back({5, 0, 9, 0});
    f.Validations().Add(std::move(v));
    auto whole = std::make_unique<TDataValidation>();
    whole->Flags = dvWhole | (1u << 4) | 0x80000; // warning, between
    whole->Formula1 = calc.CompileFormula(std::string_view("1"), s->GetIndex());
    whole->Formula2 = calc.CompileFormula(std::string_view("100"), s->GetIndex());
    whole->ErrorText = u"只能填 1 到 100";
    whole->Areas = {{5, 1, 9, 1}, {5, 2, 6, 2}};
    f.Validations().Add(std::move(whole));

    auto cf = std::make_unique<TCondFormat>();
    cf->Areas.push_back({1, 1, 4, 1});
    TCondFormatRule rule;
    rule.Type = 1;
    rule.Operator = 5; // greater than
    rule.Formula1 = calc.CompileFormula(std::string_view("20"), s->GetIndex());
    rule.Options = (0x003FFFFF & ~((1u << 16) | (1u << 17) | (1u << 18) | 2u)) | (1u << 26) | (1u << 29);
    std::vector<uint8_t> font(118, 0);
    font[64] = font[65] = font[66] = font[67] = 0xFF; // height unchanged
    font[72] = 700 & 0xFF, font[73] = 700 >> 8;       // bold
    font[80] = font[81] = font[82] = font[83] = 0xFF; // colour unchanged
    font[88] = 0x98;                                  // style changed, strike out not
    font[92] = font[96] = 1;
    font[116] = 1;
    rule.Blocks = font;
    rule.Blocks.insert(rule.Blocks.end(), {0x00, 0x04, 0x0A, 0x05}); // solid, red (10)
    cf->Rules.push_back(rule);
    f.CondFormats().Add(std::move(cf));
    return wb;
}

} // namespace

TEST(XlsxFeaturesOutside, OpenpyxlAndLibreOfficeReadNotesFilterValidationsAndFormats) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice, Reader::Xlrd);
    qmtest::TempDir dir;
    auto wb = FeatureBook();
    const auto file = dir.path() / "features.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(file.string(), xlsFormatXLSX), xlsOk);
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();

    const char* script = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
out = []
for row in ws.iter_rows():
    for c in row:
        if c.comment:
            out.append("note %s %s|%s" % (c.coordinate, c.comment.author, c.comment.text.replace("\n", "/")))
out.append("filter %s" % ws.auto_filter.ref)
for fc in ws.auto_filter.filterColumn:
    cfs = fc.customFilters
    out.append("column %d and=%s %s" % (fc.colId, cfs._and, " ".join("%s:%s" % (x.operator, x.val) for x in cfs.customFilter)))
for dv in ws.data_validations.dataValidation:
    out.append("dv %s %s %s %s %s %s %s" % (dv.type, dv.sqref, dv.formula1, dv.formula2, dv.errorStyle, dv.prompt, dv.error))
for rng, rules in ws.conditional_formatting._cf_rules.items():
    for r in rules:
        out.append("cf %s %s %s %s bold=%s fill=%s" % (rng.sqref, r.type, r.operator, r.formula, r.dxf.font.b,
                   r.dxf.fill.fgColor.indexed if r.dxf.fill.patternType == "solid" else None))
import re, zipfile
book = zipfile.ZipFile(sys.argv[1]).read("xl/workbook.xml").decode("utf-8")
out += ["name " + m for m in re.findall(r"<definedName [^>]*>[^<]*</definedName>", book)]
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";
    const std::vector<std::string> expected = {
        "note B2 张三|请核对金额",
        "note C4 None|second line/of a note",
        "filter A1:C5",
        "column 1 and=True greaterThan:15 lessThan:45",
        "dv list A6:A10 \"A,B,C\" None None 请选择 None",
        "dv whole B6:B10 C6:C7 1 100 warning None 只能填 1 到 100",
        "cf B2:B5 cellIs greaterThan ['20'] bold=True fill=10",
        "name <definedName hidden=\"1\" localSheetId=\"0\" "
        "name=\"_xlnm._FilterDatabase\">'数据'!$A$1:$C$5</definedName>",
    };
    EXPECT_EQ(Lines(Python(script, {file.string()})), expected);

    // LibreOffice opens the package (the notes from their legacy drawing and comments part) and
    // writes them on into an .xls, where xlrd finds them.
    const auto outDir = dir.path() / "lo";
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({file}, "xls", outDir);
    const auto xls = qmtest::Converted(file, outDir, "xls");
    ASSERT_TRUE(fs::exists(xls)) << r.describe();
    const char* xlrdScript = R"PY(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0)
out = ["%d %d %s" % (s.nrows, s.ncols, s.cell_value(4, 2))]
for (r, c), n in sorted(s.cell_note_map.items()):
    out.append("note %d %d %s" % (r, c, n.text.replace("\n", "/")))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";
    const std::vector<std::string> notes = {"5 3 40.0", "note 1 1 请核对金额", "note 3 2 second line/of a note"};
    EXPECT_EQ(Lines(Python(xlrdScript, {xls.string()})), notes);
}
