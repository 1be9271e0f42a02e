// The .xls reader on files made by other programs: xlwt (python3-xlwt) and LibreOffice (from an
// .xlsx made by python3-openpyxl), generated at test time. Every cell is compared with what
// python3-xlrd reads from the same file; formats and layout are checked against what the script
// set; and what we read, saved again by our writer, must give xlrd and LibreOffice the same values.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/HostileWorkbooks.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xls_read_outside_test {

using namespace qm::xls;

namespace {

using qmtest::Reader;

// Every non-empty cell as "sheet!row,col<TAB>kind<TAB>text": s text, n number (shortest text),
// b boolean. Rows listed in argv[2] ("sheet:row,sheet:row") are left out (formulas whose cached
// value the writing program did not compute).
const char* kXlrdDump = R"PY(
import sys, xlrd
skip = set(sys.argv[2].split(",")) if len(sys.argv) > 2 and sys.argv[2] else set()
b = xlrd.open_workbook(sys.argv[1])
out = []
for s in b.sheets():
    for r in range(s.nrows):
        if "%s:%d" % (s.name, r) in skip: continue
        for c in range(s.ncols):
            cell = s.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK, xlrd.XL_CELL_ERROR): continue
            if cell.ctype == xlrd.XL_CELL_TEXT:
                if cell.value == "": continue
                k, t = "s", cell.value
            elif cell.ctype == xlrd.XL_CELL_BOOLEAN: k, t = "b", "TRUE" if cell.value else "FALSE"
            else:
                k, t = "n", repr(float(cell.value))
                if t.endswith(".0"): t = t[:-2]
            out.append("%s!%d,%d\t%s\t%s" % (s.name, r, c, k, t))
sys.stdout.buffer.write("\n".join(out).encode("utf-8"))
)PY";

std::set<std::string> Xlrd(const std::filesystem::path& file, const std::string& skip = {}) {
    std::set<std::string> lines;
    for (const std::string& l : qmtest::Lines(qmtest::PythonOutput(kXlrdDump, {file.string(), skip})))
        if (!l.empty()) lines.insert(l);
    return lines;
}

std::string NumberText(double d) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, res.ptr);
    if (s.find('e') != std::string::npos && s.find('.') == std::string::npos) {
        // Python writes "1e+20" as "1e+20" too; nothing to change.
    }
    return s;
}

// The same listing from our workbook (formula cells give their values).
std::set<std::string> Ours(TXLSWorkbook& book, const std::set<std::string>& skipRows = {}) {
    std::set<std::string> lines;
    IXLSWorkSheets& sheets = book.GetWorksheets();
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet& s = *sheets.RawItem(i);
        if (s.Cells().IsEmpty()) continue;
        for (int32_t r = s.Cells().FirstRow(); r <= s.Cells().LastRow(); ++r) {
            if (skipRows.count(s.GetName() + ":" + std::to_string(r))) continue;
            for (int32_t c = s.Cells().FirstColumn(); c <= s.Cells().LastColumn(); ++c) {
                const XLSVariant v = s.GetCellValue(r, c);
                std::string k, t;
                if (auto* x = std::get_if<std::string>(&v)) {
                    if (x->empty()) continue;
                    k = "s", t = *x;
                } else if (auto* d = std::get_if<double>(&v)) {
                    k = "n", t = NumberText(*d);
                } else if (auto* dt = std::get_if<XLSDate>(&v)) {
                    k = "n", t = NumberText(DateToSerial(dt->Value));
                } else if (auto* b = std::get_if<bool>(&v)) {
                    k = "b", t = *b ? "TRUE" : "FALSE";
                } else {
                    continue;
                }
                lines.insert(s.GetName() + "!" + std::to_string(r) + "," + std::to_string(c) + "\t" + k + "\t" + t);
            }
        }
    }
    return lines;
}

std::shared_ptr<TXLSWorkbook> Read(const std::filesystem::path& file) {
    auto book = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(LoadWorkbookFromFile(*book, file.string(), &error), xlsOk) << error;
    return book;
}

const char* kXlwtScript = R"PY(
import sys, xlwt
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("S1")
ws.write(0, 0, "x"); ws.write(0, 1, 0); ws.write(1, 1, 1.5); ws.write(2, 1, 3.0)
ws.write(3, 1, 123456789); ws.write(4, 1, -0.01); ws.write(4, 2, 1e20)
ws.write(1, 0, "中文文本"); ws.write(2, 0, "x")
ws.write(5, 0, xlwt.Formula("B2*2")); ws.write(5, 1, xlwt.Formula("SUM(B1:B4)"))
ws.write_merge(6, 7, 0, 2, "合并")
style = xlwt.easyxf("font: bold on, height 280; pattern: pattern solid, fore_colour yellow", num_format_str="0.00")
ws.write(8, 0, 2.5, style)
ws.col(0).width = 256 * 20
ws.row(9).height_mismatch = True
ws.row(9).height = 600
ws.write(9, 0, True)
ws2 = wb.add_sheet("第二页")
ws2.write(0, 0, False); ws2.write(1, 1, "二")
wb.save(sys.argv[1])
)PY";

} // namespace

TEST(XlsReadOutside, XlwtFileEveryValueFormatAndLayout) {
    QM_NEED_READERS(Reader::Xlrd, Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto file = dir.path() / "xlwt.xls";
    {
        const qmtest::RunResult r = qmtest::RunPython(std::string(kXlwtScript), {file.string()});
        ASSERT_TRUE(r.ok()) << r.describe();
    }
    auto book = Read(file);
    ASSERT_EQ(book->GetWorksheets().GetCount(), 2);
    // xlwt stores no formula results: those rows are compared by their formulas.
    const std::set<std::string> skip{"S1:5"};
    const std::set<std::string> expected = Xlrd(file, "S1:5");
    ASSERT_GT(expected.size(), 12u);
    EXPECT_EQ(Ours(*book, skip), expected);

    IXLSWorksheet& s = *book->GetWorksheets().RawItem(1);
    EXPECT_EQ(book->GetWorksheets().RawItem(2)->GetName(), "第二页");
    EXPECT_EQ(s.GetCellFormulaText(5, 0), "B2*2");
    EXPECT_EQ(s.GetCellFormulaText(5, 1), "SUM(B1:B4)");
    EXPECT_EQ(s.GetCellValue(5, 0), XLSVariant(3.0));
    XLSArea m;
    ASSERT_TRUE(s.FindMerged(7, 2, m));
    EXPECT_EQ(m, (XLSArea{6, 0, 7, 2}));
    const TXLSStyleXFs& xfs = book->XFs();
    const int xf = s.GetCellXF(8, 0);
    EXPECT_TRUE(xfs.GetFontBold(xf));
    EXPECT_FLOAT_EQ(xfs.GetFontSize(xf), 14);
    EXPECT_EQ(xfs.GetNumFormat(xf), "0.00");
    EXPECT_EQ(xfs.GetFillPattern(xf), 1);
    EXPECT_EQ(xfs.GetFillColorIndex(xf), 6); // yellow
    ASSERT_TRUE(s.Columns().GetColumn(0));
    EXPECT_EQ(s.Columns().GetColumn(0)->Width, 256 * 20);
    EXPECT_DOUBLE_EQ(s.Rows().GetRowHeight(9), 30);
    // xlwt's default header and footer carry no section marker: they are the centre parts.
    EXPECT_EQ(s.PageSetup().GetHeader(TXLSPageSetup::Center), "&P");
    EXPECT_EQ(s.PageSetup().GetFooter(TXLSPageSetup::Center), "&F");

    // Saved again by our writer: xlrd reads the same values, LibreOffice shows the same sheet.
    const auto again = dir.path() / "again.xls";
    ASSERT_EQ(book->SaveAsFormat(again.string(), xlsFormatBIFF8), xlsOk);
    EXPECT_EQ(Xlrd(again, "S1:5"), expected);
    const auto out = dir.path() / "csv";
    qmtest::ConvertWithLibreOffice({file, again}, "csv:Text - txt - csv (StarCalc):44,34,76,1", out);
    auto first = qmtest::Lines(qmtest::TempDir::read(qmtest::Converted(file, out, "csv")));
    auto second = qmtest::Lines(qmtest::TempDir::read(qmtest::Converted(again, out, "csv")));
    ASSERT_GT(first.size(), 8u);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        if (i != 5) {
            EXPECT_EQ(first[i], second[i]) << "line " << i;
        }
}

namespace {

const char* kOpenpyxlScript = R"PY(
import sys, datetime, openpyxl
from openpyxl.styles import Font, PatternFill, Alignment
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "数据"
ws.append(["名称", "金额", "日期", "两倍"])
rows = [("甲公司", 1234.5, datetime.date(2024, 1, 31)), ("乙公司", -20, datetime.date(1999, 12, 31)),
        ("丙", 0.125, datetime.date(2000, 2, 29))]
for i, (n, v, d) in enumerate(rows, start=2):
    ws.cell(i, 1, n); ws.cell(i, 2, v); ws.cell(i, 3, d); ws.cell(i, 4, "=B%d*2" % i)
    ws.cell(i, 2).number_format = "#,##0.00"
    ws.cell(i, 3).number_format = "yyyy-mm-dd"
ws["A5"] = "合计"; ws["B5"] = "=SUM(B2:B4)"; ws["C5"] = '=IF(B5>0,"正","负")'; ws["D5"] = True
ws["A1"].font = Font(name="宋体", bold=True, italic=True, size=14)
ws["B1"].fill = PatternFill("solid", fgColor="FFFF00")
ws["C1"].alignment = Alignment(horizontal="center", wrap_text=True)
ws.merge_cells("A7:C8"); ws["A7"] = "合并单元格"
ws.freeze_panes = "B2"
ws.column_dimensions["A"].width = 25
ws.row_dimensions[6].height = 30
ws2 = wb.create_sheet("Other")
ws2["A1"] = 5; ws2["A2"] = "='数据'!B2+A1"; ws2["B1"] = "第二页"
wb.defined_names.append(DefinedName("Total", attr_text="'数据'!$B$2:$B$4"))
wb.save(sys.argv[1])
)PY";

const char* kXlrdLayout = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
f = b.font_list[b.xf_list[s.cell_xf_index(0, 0)].font_index]
out = "font %s %d %d %d\n" % (f.name, f.weight >= 401, f.italic, f.height)
out += "frozen %d %d %d\n" % (s.panes_are_frozen, s.horz_split_pos, s.vert_split_pos)
out += "merged" + "".join(" %d,%d,%d,%d" % m for m in sorted(s.merged_cells)) + "\n"
out += "colA %d\n" % (s.colinfo_map[0].width if 0 in s.colinfo_map else -1)
out += "row5 %d\n" % (s.rowinfo_map[5].height if 5 in s.rowinfo_map else -1)
sys.stdout.buffer.write(out.encode("utf-8"))
)PY";

} // namespace

TEST(XlsReadOutside, LibreOfficeFileEveryValueFormatAndLayout) {
    QM_NEED_READERS(Reader::Xlrd, Reader::Openpyxl, Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto xlsx = dir.path() / "lo.xlsx";
    {
        const qmtest::RunResult r = qmtest::RunPython(std::string(kOpenpyxlScript), {xlsx.string()});
        ASSERT_TRUE(r.ok()) << r.describe();
    }
    const auto conv = dir.path() / "conv";
    const qmtest::RunResult c = qmtest::ConvertWithLibreOffice({xlsx}, "xls", conv);
    const auto file = qmtest::Converted(xlsx, conv, "xls");
    ASSERT_TRUE(std::filesystem::exists(file)) << c.describe();

    auto book = Read(file);
    IXLSWorkSheets& sheets = book->GetWorksheets();
    ASSERT_EQ(sheets.GetCount(), 2);
    EXPECT_EQ(sheets.RawItem(1)->GetName(), "数据");
    EXPECT_EQ(sheets.RawItem(2)->GetName(), "Other");
    const std::set<std::string> expected = Xlrd(file);
    ASSERT_GT(expected.size(), 20u);
    EXPECT_EQ(Ours(*book), expected);

    IXLSWorksheet& s = *sheets.RawItem(1);
    EXPECT_EQ(s.GetCellFormulaText(2, 3), "B3*2");
    EXPECT_EQ(s.GetCellFormulaText(4, 1), "SUM(B2:B4)");
    EXPECT_EQ(sheets.RawItem(2)->GetCellFormulaText(1, 0), "'数据'!B2+A1");
    const TXLSStyleXFs& xfs = book->XFs();
    EXPECT_EQ(xfs.GetFillPattern(s.GetCellXF(0, 1)), 1);
    EXPECT_EQ(xfs.GetFillColor(s.GetCellXF(0, 1)) & 0xFFFFFF, 0x00FFFFu); // yellow as 0xBBGGRR
    EXPECT_EQ(xfs.GetHorizontalAlignment(s.GetCellXF(0, 2)), 2);
    EXPECT_TRUE(xfs.GetWrapText(s.GetCellXF(0, 2)));
    EXPECT_EQ(xfs.GetNumFormat(s.GetCellXF(1, 1)), "#,##0.00");
    EXPECT_TRUE(xfs.IsDateTimeXF(s.GetCellXF(1, 2)));
    XLSArea m;
    ASSERT_TRUE(s.FindMerged(7, 1, m));
    EXPECT_EQ(m, (XLSArea{6, 0, 7, 2}));
    // Font, panes, merged areas and sizes as xlrd reads them from the same file.
    {
        const qmtest::RunResult r = qmtest::RunPython(kXlrdLayout, {file.string()});
        ASSERT_TRUE(r.ok()) << r.describe();
        const int a1 = s.GetCellXF(0, 0);
        std::ostringstream o;
        o << "font " << xfs.GetFontName(a1) << " " << xfs.GetFontBold(a1) << " " << xfs.GetFontItalic(a1) << " "
          << std::lround(xfs.GetFontSize(a1) * 20) << "\n";
        o << "frozen " << s.GetFrozenPanes() << " " << (s.GetPanes() ? std::lround(s.GetPanes()->VerticalSplit) : 0)
          << " " << (s.GetPanes() ? std::lround(s.GetPanes()->HorizontalSplit) : 0) << "\n";
        o << "merged";
        for (const XLSArea& a : s.MergedAreas())
            o << " " << a.Row1 << "," << a.Row2 + 1 << "," << a.Column1 << "," << a.Column2 + 1;
        o << "\n";
        o << "colA " << (s.Columns().GetColumn(0) ? s.Columns().GetColumn(0)->Width : -1) << "\n";
        o << "row5 " << (s.Rows().GetRow(5) ? s.Rows().GetRow(5)->Height : -1) << "\n";
        EXPECT_EQ(o.str(), r.output);
    }
    const int total = book->Names().NameIdByName("Total", 0);
    ASSERT_GT(total, 0);
    EXPECT_NE(book->Names().FormulaText(total).find("$B$2:$B$4"), std::string::npos);

    // Saved again by our writer: xlrd reads the same values, LibreOffice the same sheet.
    const auto again = dir.path() / "again.xls";
    ASSERT_EQ(book->SaveAsFormat(again.string(), xlsFormatBIFF8), xlsOk);
    EXPECT_EQ(Xlrd(again), expected);
    const auto out = dir.path() / "csv";
    qmtest::ConvertWithLibreOffice({file, again}, "csv:Text - txt - csv (StarCalc):44,34,76,1", out);
    const std::string first = qmtest::TempDir::read(qmtest::Converted(file, out, "csv"));
    EXPECT_GT(first.size(), 40u);
    EXPECT_EQ(qmtest::TempDir::read(qmtest::Converted(again, out, "csv")), first);
}

// Shared strings a CONTINUE record parts between two whole characters, each continuation with its
// own flag byte (one-byte to two-byte characters and back, a two-byte run on in two-byte, a header
// with its characters all in the next record, a rich string's runs in the next): xlrd reads the
// same texts as we do, and nothing is named.
TEST(XlsReadOutside, SharedStringsPartedByContinueRecordsReadAsXlrdReadsThem) {
    QM_NEED_READERS(Reader::Xlrd);
    using qmtest::hostile::Le;
    const auto wide = [](std::u16string_view t) {
        std::string s;
        for (char16_t c : t) s += Le(c, 2);
        return s;
    };
    // Six strings over four records.
    std::string sst = Le(6, 4) + Le(6, 4);
    sst += Le(4, 2) + std::string("\x00", 1) + "ab";       // "abcd": "ab" one-byte ...
    std::string c1 = std::string("\x01", 1) + wide(u"cd"); // ... "cd" two-byte
    c1 += Le(3, 2) + std::string("\x01", 1) + wide(u"中"); // "中xy": "中" two-byte ...
    std::string c2 = std::string("\x00", 1) + "xy";        // ... "xy" one-byte
    c2 += Le(2, 2) + std::string("\x01", 1) + wide(u"文"); // "文字": two-byte on in two-byte
    std::string c3 = std::string("\x01", 1) + wide(u"字");
    c3 += Le(3, 2) + std::string("\x01", 1);                   // "表格a": the header alone ...
    std::string c4 = std::string("\x01", 1) + wide(u"表格a");  // ... its characters after a flag
    c4 += Le(2, 2) + std::string("\x08", 1) + Le(1, 2) + "ok"; // "ok" with one run ...
    std::string c5 = Le(0, 2) + Le(0, 2);                      // ... its run in the next record
    c5 += Le(1, 2) + std::string("\x00", 1) + "z";
    std::string globals;
    qmtest::hostile::Record(globals, 0x00FC, sst);
    for (const std::string* c : {&c1, &c2, &c3, &c4, &c5}) qmtest::hostile::Record(globals, 0x003C, *c);
    std::string sheet;
    for (uint32_t i = 0; i < 6; ++i) qmtest::hostile::Record(sheet, 0x00FD, Le(i, 2) + Le(0, 2) + Le(15, 2) + Le(i, 4));
    qmtest::TempDir dir;
    const auto file = dir.write("parted.xls", qmtest::hostile::BiffBook({sheet}, globals));
    const auto book = Read(file);
    const std::set<std::string> ours = Ours(*book);
    EXPECT_EQ(ours, Xlrd(file));
    std::string texts;
    for (const std::string& l : ours) texts += l.substr(l.rfind('\t') + 1) + "|";
    EXPECT_EQ(texts, "abcd|中xy|文字|表格a|ok|z|");
    EXPECT_TRUE(book->GetLoadLosses().empty() ||
                book->GetLoadLosses().front().find("拆在两个记录之间") == std::string::npos);
}

} // namespace xls_read_outside_test
