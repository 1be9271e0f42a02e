// Notes, the autofilter, data validations and conditional formats of a workbook made through the
// library, saved as .xlsx: openpyxl reads each back (the picture's drawing part is read as XML),
// and LibreOffice opens the file and carries the notes and the picture on into an .xls.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsxFeaturesFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_features_outside_test {

namespace {

using qmtest::Lines;
using qmtest::Reader;
namespace fs = std::filesystem;

} // namespace

TEST(XlsxFeaturesOutside, OpenpyxlAndLibreOfficeReadNotesFilterValidationsAndFormats) {
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice, Reader::Xlrd);
    qmtest::TempDir dir;
    auto wb = qmtest::FeatureBook();
    const auto file = dir.path() / "features.xlsx";
    ASSERT_EQ(wb->SaveAsFormat(file.string(), xlsFormatXLSX), xlsOk);
    // The streamed front() is only reached when the list is non-empty, because gtest evaluates a
    // streamed message only when the check fails.
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << wb->GetSaveLosses().front();

    // The script prints one line per fact in a fixed order: notes in row-major order, code names,
    // the filter range, each custom filter column, each validation, then each rule with its dxf
    // blocks as two-space-indented lines. After that come defined names and picture anchors taken
    // from the raw package XML, and the image size. Newlines in note text become "/" so each note
    // stays on one line. Output is written as UTF-8 bytes, so the CJK text does not depend on the
    // console's encoding.
    const char* script = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
out = []
for row in ws.iter_rows():
    for c in row:
        if c.comment:
            out.append("note %s %s|%s" % (c.coordinate, c.comment.author, c.comment.text.replace("\n", "/")))
out.append("code names %s %s" % (wb.code_name, ws.sheet_properties.codeName))
out.append("filter %s" % ws.auto_filter.ref)
for fc in ws.auto_filter.filterColumn:
    cfs = fc.customFilters
    out.append("column %d and=%s %s" % (fc.colId, cfs._and, " ".join("%s:%s" % (x.operator, x.val) for x in cfs.customFilter)))
for dv in ws.data_validations.dataValidation:
    out.append("dv %s %s %s %s %s %s %s" % (dv.type, dv.sqref, dv.formula1, dv.formula2, dv.errorStyle, dv.prompt, dv.error))
for rng, rules in ws.conditional_formatting._cf_rules.items():
    for r in rules:
        d = r.dxf
        out.append("cf %s %s %s %s bold=%s fill=%s" % (rng.sqref, r.type, r.operator, r.formula, d.font and d.font.b,
                   d.fill.fgColor.indexed if d.fill and d.fill.patternType == "solid" else None))
        if d.font:
            out.append("  font %s %s" % (d.font.sz, d.font.vertAlign))
        if d.numFmt:
            out.append("  numFmt %s" % d.numFmt.formatCode)
        if d.alignment:
            out.append("  alignment %s %s wrap=%s" % (d.alignment.horizontal, d.alignment.vertical, d.alignment.wrapText))
        if d.border:
            out.append("  border left=%s/%s bottom=%s/%s top=%s" % (d.border.left.style, d.border.left.color.indexed,
                       d.border.bottom.style, d.border.bottom.color.indexed, d.border.top and d.border.top.style))
        if d.protection:
            out.append("  protection locked=%s hidden=%s" % (d.protection.locked, d.protection.hidden))
import re, zipfile
z = zipfile.ZipFile(sys.argv[1])
book = z.read("xl/workbook.xml").decode("utf-8")
out += ["name " + m for m in re.findall(r"<definedName [^>]*>[^<]*</definedName>", book)]
# openpyxl reads pictures only with an imaging library: the drawing part is read here.
drawing = z.read("xl/drawings/drawing1.xml").decode("utf-8")
out += ["picture from %s,%s to %s,%s" % tuple(re.findall(r"<xdr:(?:col|row)>(\d+)<", drawing)[i] for i in (0, 1, 2, 3))]
out.append("image %d bytes" % len(z.read("xl/media/image1.png")))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";
    // The list is compared as a vector, so its order must follow the script's print order. The C4
    // note has no author and prints None. Filter "column 1" is openpyxl's zero-based colId, so it
    // is column B. The hidden _xlnm._FilterDatabase name is the autofilter's built-in range,
    // scoped to the first sheet (localSheetId 0); it spans A1:C5 like the filter. The picture line
    // takes the first four xdr:col/xdr:row values: the from-anchor's column and row, then the
    // to-anchor's column and row.
    const std::vector<std::string> expected = {
        "note B2 张三|请核对金额",
        "note C4 None|second line/of a note",
        "code names ThisWorkbook Sheet1",
        "filter A1:C5",
        "column 1 and=True greaterThan:15 lessThan:45",
        "dv list A6:A10 \"A,B,C\" None None 请选择 None",
        "dv whole B6:B10 C6:C7 1 100 warning None 只能填 1 到 100",
        "cf B2:B5 cellIs greaterThan ['20'] bold=True fill=10",
        "  font 12.0 superscript",
        "cf B2:B5 cellIs lessThan ['15'] bold=None fill=None",
        "  numFmt 0.0\"元\"",
        "  alignment center center wrap=True",
        "  border left=thin/10 bottom=double/12 top=None",
        "  protection locked=False hidden=True",
        "name <definedName hidden=\"1\" localSheetId=\"0\" "
        "name=\"_xlnm._FilterDatabase\">'数据'!$A$1:$C$5</definedName>",
        "picture from 3,6 to 5,9",
        "image 75 bytes",
    };
    // PythonOutput passes the saved file as argv[1], and Lines splits the output, so every printed
    // line must match in content and position.
    EXPECT_EQ(Lines(qmtest::PythonOutput(script, {file.string()})), expected);

    // The same workbook as .xls files of both versions, which carry the code names in their own
    // records: xlrd reads ours, and LibreOffice opens them (below, in the same run).
    const auto coded8 = dir.path() / "coded8.xls", coded5 = dir.path() / "coded5.xls";
    // Both BIFF saves reuse the same in-memory workbook after the .xlsx save; LibreOffice converts
    // these files further down.
    ASSERT_EQ(wb->SaveAsFormat(coded8.string(), xlsFormatBIFF8), xlsOk);
    ASSERT_EQ(wb->SaveAsFormat(coded5.string(), xlsFormatBIFF5), xlsOk);
    const char* valuesScript = R"PY(
import sys, xlrd
for f in sys.argv[1:]:
    s = xlrd.open_workbook(f).sheet_by_index(0)
    print("%s %d %d %s" % (s.name, s.nrows, s.ncols, s.cell_value(4, 2)))
)PY";
    // Each line is "sheet rows columns C5": cell_value(4, 2) is zero-based, so it is row 5, column
    // C. Both files give the same line, which is why the one list serves both.
    const std::vector<std::string> values = {"数据 5 3 40.0", "数据 5 3 40.0"};
    EXPECT_EQ(Lines(qmtest::PythonOutput(valuesScript, {coded8.string(), coded5.string()})), values);

    // LibreOffice opens the package (the notes from their legacy drawing and comments part) and
    // writes them on into an .xls, where xlrd finds them.
    const auto outDir = dir.path() / "lo";
    // One LibreOffice run converts all three files; its result is shown only if the converted
    // features file is missing.
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({file, coded8, coded5}, "xls", outDir);
    const auto xls = qmtest::Converted(file, outDir, "xls");
    ASSERT_TRUE(fs::exists(xls)) << r.describe();
    // png=True means the PNG header chunk name IHDR occurs somewhere in the converted file's
    // bytes, so the picture was carried into the .xls. Notes are sorted by zero-based (row,
    // column); " shown" marks a note xlrd reports as visible.
    const char* xlrdScript = R"PY(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0)
out = ["%d %d %s png=%s" % (s.nrows, s.ncols, s.cell_value(4, 2), b"IHDR" in open(sys.argv[1], "rb").read())]
for (r, c), n in sorted(s.cell_note_map.items()):
    out.append("note %d %d%s %s" % (r, c, " shown" if n.show else "", n.text.replace("\n", "/")))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";
    // "note 1 1" is B2 and "note 3 2" is C4. Only C4's note is marked shown; note authors are not
    // printed here.
    const std::vector<std::string> notes = {"5 3 40.0 png=True", "note 1 1 请核对金额",
                                            "note 3 2 shown second line/of a note"};
    EXPECT_EQ(Lines(qmtest::PythonOutput(xlrdScript, {xls.string()})), notes);
    // LibreOffice's re-saves of our BIFF8 and BIFF5 files must give the same sheet name, size and
    // C5 value as our own files.
    EXPECT_EQ(Lines(qmtest::PythonOutput(valuesScript, {qmtest::Converted(coded8, outDir, "xls").string(),
                                                        qmtest::Converted(coded5, outDir, "xls").string()})),
              values);

    // LibreOffice's own .xlsx of our .xls: its legacy drawing tells which note is shown.
    const auto xlsxDir = dir.path() / "lo-xlsx";
    // rx is not checked here; its description only appears if loading LibreOffice's .xlsx fails.
    const qmtest::RunResult rx = qmtest::ConvertWithLibreOffice({coded8}, "xlsx", xlsxDir);
    auto theirs = TXLSWorkbook::Create();
    std::string error;
    // This load reports success as 1.
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*theirs, qmtest::Converted(coded8, xlsxDir, "xlsx").string(), &error), 1)
        << error << rx.describe();
    // RawItem is 1-based (the first sheet is 1), while Comments().Find takes zero-based row and
    // column.
    TXLSComments& comments = theirs->GetWorksheets().RawItem(1)->Comments();
    // Both notes are checked for presence first, so the visibility checks below never dereference
    // null.
    ASSERT_NE(comments.Find(1, 1), nullptr);
    ASSERT_NE(comments.Find(3, 2), nullptr);
    // B2's note must come back hidden and C4's shown; this visibility comes from LibreOffice's
    // legacy drawing.
    EXPECT_FALSE(comments.Find(1, 1)->GetVisible());
    EXPECT_TRUE(comments.Find(3, 2)->GetVisible());
}

// A conditional format of openpyxl's making with borders, alignment, protection and an own number
// format goes whole through our .xlsx reader and writer; through an .xls its borders stay.
TEST(XlsxFeaturesOutside, ForeignRuleFormatsSurviveXlsAndXlsx) {
    // Only openpyxl is used: it makes the file and reads every save; no LibreOffice or xlrd step
    // follows.
    QM_NEED_READERS(Reader::Openpyxl);
    qmtest::TempDir dir;
    const auto source = dir.path() / "openpyxl.xlsx";
    // The rule's dxf has all four blocks that an .xls CF record cannot hold beyond borders: a
    // custom number format, alignment, protection, and a border with only its left and top sides.
    const char* make = R"PY(
import sys, openpyxl
from openpyxl.formatting.rule import Rule
from openpyxl.styles import Alignment, Border, Color, Protection, Side
from openpyxl.styles.differential import DifferentialStyle
from openpyxl.styles.numbers import NumberFormat
wb = openpyxl.Workbook()
ws = wb.active
ws["A1"] = 5
dxf = DifferentialStyle(numFmt=NumberFormat(numFmtId=170, formatCode='#,##0.00"元"'),
                        alignment=Alignment(horizontal="right", vertical="top", wrapText=True),
                        border=Border(left=Side(style="thin", color=Color(indexed=10)),
                                      top=Side(style="medium", color=Color(indexed=12))),
                        protection=Protection(locked=False, hidden=True))
ws.conditional_formatting.add("A1:A9", Rule(type="cellIs", operator="lessThan", formula=["15"], dxf=dxf))
wb.save(sys.argv[1])
)PY";
    // The maker's output is ignored; if it failed, the baseline read below fails.
    qmtest::PythonOutput(make, {source.string()});
    // Each `d.x and (...)` prints None when that dxf block is absent, which is how the .xls round
    // trip shows what it dropped. stdout is reconfigured to UTF-8 so the format code's CJK
    // character prints.
    const char* read = R"PY(
import sys, openpyxl
sys.stdout.reconfigure(encoding="utf-8")
ws = openpyxl.load_workbook(sys.argv[1]).active
for rng, rules in ws.conditional_formatting._cf_rules.items():
    for r in rules:
        d = r.dxf
        print("cf", rng.sqref, r.type, r.operator, r.formula)
        print("numFmt", d.numFmt and d.numFmt.formatCode)
        print("alignment", d.alignment and (d.alignment.horizontal, d.alignment.vertical, d.alignment.wrapText))
        print("border", d.border and (d.border.left.style, d.border.left.color.indexed,
                                      d.border.top.style, d.border.top.color.indexed))
        print("protection", d.protection and (d.protection.locked, d.protection.hidden))
)PY";
    const std::vector<std::string> expected = {
        "cf A1:A9 cellIs lessThan ['15']",   "numFmt #,##0.00\"元\"",    "alignment ('right', 'top', True)",
        "border ('thin', 10, 'medium', 12)", "protection (False, True)",
    };
    // This is an ASSERT because the later comparisons reuse `expected`, which is only meaningful
    // if openpyxl reads its own file this way.
    ASSERT_EQ(Lines(qmtest::PythonOutput(read, {source.string()})), expected) << "as openpyxl wrote it";

    std::string error;
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*wb, source.string(), &error), 1) << error;
    const auto xls = dir.path() / "via.xls", back = dir.path() / "back.xlsx";
    const auto direct = dir.path() / "direct.xlsx";
    // The save is straight from the loaded book, so a mismatch here lies in our .xlsx reader or
    // writer, not in BIFF.
    ASSERT_EQ(wb->SaveAsFormat(direct.string(), xlsFormatXLSX), xlsOk);
    EXPECT_EQ(Lines(qmtest::PythonOutput(read, {direct.string()})), expected) << "after our reader and writer";
    // The .xls CF record keeps the blocks every reader of it steps over: the rest is named.
    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    EXPECT_EQ(wb->GetSaveLosses(),
              std::vector<std::string>{"工作表“Sheet”中条件格式的数字格式、对齐方式和保护设置未保存"
                                       "（.xls 文件只保存字体、边框和填充）"});
    // A fresh book reads the .xls back, so only what the CF record kept can reach back.xlsx.
    auto again = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*again, xls.string(), &error), 1) << error;
    ASSERT_EQ(again->SaveAsFormat(back.string(), xlsFormatXLSX), xlsOk);
    // Losses already taken in the .xls step are not reported again by the .xlsx save.
    EXPECT_TRUE(again->GetSaveLosses().empty()) << again->GetSaveLosses().front();
    // After the .xls round trip only the border, with both sides' styles and indexed colours,
    // survives; the other blocks print None.
    const std::vector<std::string> viaXls = {"cf A1:A9 cellIs lessThan ['15']", "numFmt None", "alignment None",
                                             "border ('thin', 10, 'medium', 12)", "protection None"};
    EXPECT_EQ(Lines(qmtest::PythonOutput(read, {back.string()})), viaXls) << "after our reader, an .xls and our writer";
}

// A rule's colours of openpyxl's making (RGB, a theme slot with a tint) stay as they are through
// our .xlsx reader and writer; an .xls takes the palette's nearest.
TEST(XlsxFeaturesOutside, RuleColoursStayThroughXlsxAndTakeThePaletteInXls) {
    QM_NEED_READERS(Reader::Openpyxl);
    qmtest::TempDir dir;
    const auto source = dir.path() / "colours.xlsx";
    // The rule mixes three colour kinds: an RGB foreground fill, a theme-slot background with tint
    // 0.4, and an RGB red font.
    const char* make = R"PY(
import sys, openpyxl
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Color, Font, PatternFill
wb = openpyxl.Workbook()
ws = wb.active
ws["A1"] = 5
fill = PatternFill(fill_type="solid", fgColor=Color(rgb="FF123456"), bgColor=Color(theme=4, tint=0.4))
ws.conditional_formatting.add("A1:A9", CellIsRule(operator="lessThan", formula=["15"], fill=fill,
                                                  font=Font(color="FFFF0000")))
wb.save(sys.argv[1])
)PY";
    qmtest::PythonOutput(make, {source.string()});
    // The tint is rounded to two places so float noise in the stored tint doesn't break the text
    // match.
    const char* read = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for rng, rules in ws.conditional_formatting._cf_rules.items():
    for r in rules:
        f = r.dxf.fill
        print(r.dxf.font.color.rgb, f.fgColor.rgb, f.bgColor.theme, round(f.bgColor.tint, 2))
)PY";
    std::string error;
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*wb, source.string(), &error), 1) << error;
    const auto back = dir.path() / "back.xlsx", xls = dir.path() / "colours.xls";
    ASSERT_EQ(wb->SaveAsFormat(back.string(), xlsFormatXLSX), xlsOk);
    // Through our reader and writer each colour keeps its own kind: RGB stays RGB, and the theme
    // slot 4 with tint 0.4 stays a theme reference.
    EXPECT_EQ(Lines(qmtest::PythonOutput(read, {back.string()})), std::vector<std::string>{"FFFF0000 FF123456 4 0.4"});

    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    auto again = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*again, xls.string(), &error), 1) << error;
    // CondFormats().GetItem is zero-based here, unlike RawItem; the first rule's Format is the dxf
    // read back from the .xls.
    const TCondDxf& d = again->GetWorksheets().RawItem(1)->Features().CondFormats().GetItem(0)->Rules[0].Format;
    // All three colours are asserted present before they are dereferenced.
    ASSERT_TRUE(d.Font.Color && d.Fill.Foreground && d.Fill.Background);
    // The red font is expected as indexed colour 10.
    EXPECT_EQ(*d.Font.Color, TXLSStyleColor(TXLSStyleColor::ctIndexed, 10)) << "red";
    // `before` is the colour read from openpyxl's file, and its palette index is computed from
    // that.
    const TCondDxf& before = wb->GetWorksheets().RawItem(1)->Features().CondFormats().GetItem(0)->Rules[0].Format;
    // The expected fill indexes come from the workbook's own palette lookup on the original
    // colours, so the test follows whatever nearest entry GetBIFFColorIndex picks instead of
    // hard-coding it.
    EXPECT_EQ(*d.Fill.Foreground,
              TXLSStyleColor(TXLSStyleColor::ctIndexed, wb->Colors().GetBIFFColorIndex(*before.Fill.Foreground)));
    EXPECT_EQ(*d.Fill.Background,
              TXLSStyleColor(TXLSStyleColor::ctIndexed, wb->Colors().GetBIFFColorIndex(*before.Fill.Background)));
    // Requiring an index below 64 tells apart a real palette entry from the automatic colour.
    EXPECT_LT(d.Fill.Foreground->Value, 64u) << "a colour of the palette, not the automatic one";
}

// A drop-down list LibreOffice saved in an .xls (its record carries a second formula), read by us
// and saved as .xlsx: one formula, and LibreOffice and openpyxl keep the list.
TEST(XlsxFeaturesOutside, AListFromAnXlsKeepsItsDropDownInTheXlsx) {
    // openpyxl makes the source and reads our save; LibreOffice makes the .xls and re-saves our
    // .xlsx.
    QM_NEED_READERS(Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto source = dir.path() / "list.xlsx", ours = dir.path() / "ours.xlsx";
    qmtest::PythonOutput(R"PY(
import sys, openpyxl
from openpyxl.worksheet.datavalidation import DataValidation
wb = openpyxl.Workbook()
dv = DataValidation(type="list", formula1='"甲,乙,丙"', allow_blank=True)
dv.add("B2:B5")
wb.active.add_data_validation(dv)
wb.save(sys.argv[1])
)PY",
                         {source.string()});
    const auto lo = dir.path() / "lo";
    // LibreOffice's .xls is the input under test: its validation record carries a second formula
    // next to the list.
    const qmtest::RunResult conv = qmtest::ConvertWithLibreOffice({source}, "xls", lo);
    ASSERT_TRUE(conv.ok()) << conv.describe();
    std::string error;
    auto wb = TXLSWorkbook::Create();
    // This is our load of LibreOffice's .xls, not of openpyxl's source.
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*wb, qmtest::Converted(source, lo, "xls").string(), &error), 1) << error;
    ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk);
    const char* read = R"PY(
import sys, openpyxl
for dv in openpyxl.load_workbook(sys.argv[1]).active.data_validations.dataValidation:
    print(dv.type, dv.sqref, dv.formula1, dv.formula2)
)PY";
    // Exactly one validation must come out, with the quoted list as formula1 and formula2 None:
    // the .xls record's second formula is not written into our .xlsx.
    EXPECT_EQ(Lines(qmtest::PythonOutput(read, {ours.string()})),
              std::vector<std::string>{"list B2:B5 \"甲,乙,丙\" None"});
    const auto again = dir.path() / "again";
    const qmtest::RunResult back = qmtest::ConvertWithLibreOffice({ours}, "xlsx", again);
    ASSERT_TRUE(back.ok()) << back.describe();
    // LibreOffice's own .xlsx gives every list a second formula of its own: the list is what counts.
    const std::vector<std::string> lines =
        Lines(qmtest::PythonOutput(read, {qmtest::Converted(ours, again, "xlsx").string()}));
    // Exactly one validation must survive LibreOffice's re-save.
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 is a starts-with test. It checks type, range and list formula, and
    // accepts whatever formula2 text LibreOffice adds after them.
    EXPECT_EQ(lines[0].rfind("list B2:B5 \"甲,乙,丙\" ", 0), 0u) << lines[0];
}

} // namespace xlsx_features_outside_test
