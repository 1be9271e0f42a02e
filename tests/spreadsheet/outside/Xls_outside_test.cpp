// Our .xls files checked by outside readers: Debian's python3-xlrd reads every cell and format
// back, LibreOffice converts them to CSV and to .xlsx (which python3-openpyxl then reads), and
// our own compound-file reader reads back every file we write.
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xls_outside_test {

namespace {

using qmtest::Lines;
using qmtest::Reader;

// LibreOffice converts the file into the folder; the converted file's path.
std::filesystem::path Convert(const qmtest::TempDir& dir, const std::filesystem::path& file, const std::string& filter,
                              const std::string& ext) {
    // Every call uses the same "out" folder, so converting two files with the same stem in one
    // test would replace the first.
    const auto outDir = dir.path() / "out";
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({file}, filter, outDir);
    const auto result = qmtest::Converted(file, outDir, ext);
    // This is a check, not an assertion, so a missing file still returns its path and the failure
    // shows up again when the caller reads it.
    EXPECT_TRUE(std::filesystem::exists(result)) << r.describe();
    return result;
}

// Our own reader must read back every file we write.
void ExpectOwnReaderReads(const std::filesystem::path& file) {
    qm::CompoundFile cf;
    std::string err;
    // ASSERT in a void helper ends only this helper, not the calling test; the failure is still
    // recorded.
    ASSERT_TRUE(cf.loadFile(file, &err)) << err;
    // The "Workbook" stream must sit directly under the root and hold at least one byte.
    const qm::CompoundEntry* s = cf.root().openStream(std::string_view("Workbook"));
    ASSERT_NE(s, nullptr);
    EXPECT_GT(s->size(), 0u);
}

// Prints "row col ctype value" for each cell of the first sheet. Dates are turned into YYYY-MM-DD
// with the workbook's datemode, and numbers go through repr, so 42 shows as "42.0". The output is
// written as UTF-8 bytes so the Chinese text does not depend on the console's encoding.
const char* kCellsScript = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
for r in range(s.nrows):
    for c in range(s.ncols):
        cell = s.cell(r, c)
        v = cell.value
        if cell.ctype == xlrd.XL_CELL_DATE:
            v = "%04d-%02d-%02d" % xlrd.xldate_as_tuple(v, b.datemode)[:3]
        elif cell.ctype == xlrd.XL_CELL_NUMBER:
            v = repr(v)
        sys.stdout.buffer.write(("%d %d %d %s\n" % (r, c, cell.ctype, v)).encode("utf-8"))
)PY";

} // namespace

TEST(XlsOutside, CellsOfEveryKindReadBack) {
    QM_NEED_READERS(Reader::Xlrd, Reader::LibreOffice);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetName("数据");
    // clang-format off
    const XLSArray2 values{4, 4, {
        std::string("收款人名称"), std::string("Latin text"), 42.0, -17.0,
        3.25, -0.5, 123456789012.0, 1e15,
        true, false, XLSDate{qm::xls::DateValueOf(2024, 2, 29)}, XLSDate{qm::xls::DateValueOf(1999, 12, 31)},
        std::string("中文, with \"quotes\""), std::monostate{}, std::string("=not a formula"), 0.1,
    }};
    // clang-format on
    s->GetRangeByRef("A1", "D4")->SetValue(values);
    // Because the script opens with formatting_info=True, xlrd lists this cell as ctype 6 with an
    // empty value ("3 1 6 "). Without the colour the cell would not be written.
    s->GetRangeByRef("B4")->SetInteriorColorIndex(6); // a formatted blank
    const auto file = dir.path() / "cells.xls";
    // In the expected lines, ctype 1 is text, 2 number, 3 date, 4 boolean and 6 blank. "=not a
    // formula" must stay text.
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    ExpectOwnReaderReads(file);

    {
        // clang-format off
        const std::vector<std::string> expected = {
            "0 0 1 收款人名称",         "0 1 1 Latin text",  "0 2 2 42.0",          "0 3 2 -17.0",
            "1 0 2 3.25",               "1 1 2 -0.5",        "1 2 2 123456789012.0", "1 3 2 1000000000000000.0",
            "2 0 4 1",                  "2 1 4 0",           "2 2 3 2024-02-29",    "2 3 3 1999-12-31",
            "3 0 1 中文, with \"quotes\"", "3 1 6 ",           "3 2 1 =not a formula", "3 3 2 0.1",
        };
        // clang-format on
        EXPECT_EQ(Lines(qmtest::PythonOutput(kCellsScript, {file.string()})), expected);
    }
    {
        // The CSV quotes text cells and leaves numbers bare, as the next lines expect.
        const auto csv = Convert(dir, file, "csv:Text - txt - csv (StarCalc):44,34,76,1", "csv");
        const auto lines = Lines(qmtest::TempDir::read(csv));
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "\"收款人名称\",\"Latin text\",42,-17");
        // Whole numbers come out without ".0", and 1e15 is written in full with no exponent.
        EXPECT_EQ(lines[1], "3.25,-0.5,123456789012,1000000000000000");
        // Booleans come out as LibreOffice shows them; dates in the short date format.
        EXPECT_TRUE(lines[2].rfind("1,0,", 0) == 0 || lines[2].rfind("TRUE,FALSE,", 0) == 0) << lines[2];
        // Only the years are checked, since the short date format varies.
        EXPECT_NE(lines[2].find("2024"), std::string::npos) << lines[2];
        EXPECT_NE(lines[2].find("1999"), std::string::npos) << lines[2];
        // Quotes inside a text are doubled, and the blank B4 leaves an empty field between two
        // commas.
        EXPECT_EQ(lines[3], "\"中文, with \"\"quotes\"\"\",,\"=not a formula\",0.1");
    }
}

TEST(XlsOutside, FormatsMergesSizesAndFrozenHeader) {
    QM_NEED_READERS(Reader::Xlrd, Reader::LibreOffice, Reader::Openpyxl);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->GetRangeByRef("A1", "C1")
        ->SetValue(std::vector<XLSVariant>{std::string("Name"), std::string("金额"), std::string("Merged")});
    auto head = s->GetRangeByRef("A1", "C1");
    head->GetFont()->SetBold(true);
    head->GetFont()->SetSize(14);
    head->GetFont()->SetName("Courier New");
    head->GetFont()->SetItalic(true);
    head->SetInteriorColorIndex(6); // yellow
    head->GetBorders()->SetLineStyle(xlContinuous);
    head->SetHorizontalAlignment(xlHAlignCenter);
    auto amounts = s->GetRangeByRef("B2", "B3");
    amounts->SetValue(1234.5);
    amounts->SetNumberFormat("#,##0.00");
    s->GetRangeByRef("C2", "D3")->Merge();
    // xlrd's width is in 1/256 of a character: here 30*256+182 = 7862.
    s->GetRangeByRef("A1")->GetEntireColumn()->SetColumnWidth(30);
    // xlrd reports row heights in twentieths of a point: 24 × 20 = 480.
    s->GetRangeByRef("A1")->GetEntireRow()->SetRowHeight(24);
    // This setting freezes one row and no columns, which xlrd reads as "frozen 1 1 0" and openpyxl
    // as "A2".
    s->SetPanes(1, 0, 1, 0);
    const auto file = dir.path() / "formats.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    ExpectOwnReaderReads(file);

    {
        const char* script = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
def xf(r, c): return b.xf_list[s.cell_xf_index(r, c)]
x = xf(0, 0); f = b.font_list[x.font_index]
print("font", f.name, f.height, f.weight, f.italic)
print("fill", x.background.fill_pattern, b.colour_map[x.background.pattern_colour_index])
print("border", x.border.top_line_style, x.border.bottom_line_style, x.border.left_line_style, x.border.right_line_style)
print("align", x.alignment.hor_align)
print("numfmt", b.format_map[xf(1, 1).format_key].format_str, s.cell_value(1, 1))
print("merged", s.merged_cells)
print("width", s.colinfo_map[0].width)
print("height", s.rowinfo_map[0].height)
print("frozen", s.panes_are_frozen, s.horz_split_pos, s.vert_split_pos)
)PY";
        // Size 14 gives height 280 (14 × 20) and bold gives weight 700. Fill pattern 1 with index
        // 6 maps to (255, 255, 0), border style 1 is thin on each side, and alignment 2 is centre.
        // xlrd lists C2:D3 as half-open rows 1–3 and columns 2–4.
        const std::vector<std::string> expected = {
            "font Courier New 280 700 1",
            "fill 1 (255, 255, 0)",
            "border 1 1 1 1",
            "align 2",
            "numfmt #,##0.00 1234.5",
            "merged [(1, 3, 2, 4)]",
            "width " + std::to_string(30 * 256 + 182),
            "height 480",
            "frozen 1 1 0",
        };
        EXPECT_EQ(Lines(qmtest::PythonOutput(script, {file.string()})), expected);
    }
    {
        // The .xls is first made into an .xlsx by LibreOffice, so openpyxl sees our formats only
        // as LibreOffice carried them over.
        const auto xlsx = Convert(dir, file, "xlsx", "xlsx");
        const char* script = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
a = ws["A1"]
print("font", a.font.name, a.font.sz, a.font.b, a.font.i)
print("fill", a.fill.fill_type, a.fill.fgColor.rgb)
print("border", a.border.top.style, a.border.bottom.style, a.border.left.style, a.border.right.style)
print("align", a.alignment.horizontal)
print("numfmt", ws["B2"].number_format, ws["B2"].value)
print("merged", [str(r) for r in ws.merged_cells.ranges])
print("width", round(ws.column_dimensions["A"].width))
print("height", ws.row_dimensions[1].height)
print("frozen", ws.freeze_panes)
)PY";
        // The width is rounded and expected as 31 rather than the 30 that was set, so the
        // converted width needs only to land near it.
        const std::vector<std::string> expected = {
            "font Courier New 14.0 True True",
            "fill solid FFFFFF00",
            "border thin thin thin thin",
            "align center",
            "numfmt #,##0.00 1234.5",
            "merged ['C2:D3']",
            "width 31",
            "height 24.0",
            "frozen A2",
        };
        EXPECT_EQ(Lines(qmtest::PythonOutput(script, {xlsx.string()})), expected);
    }
}

TEST(XlsOutside, SeveralNamedSheets) {
    QM_NEED_READERS(Reader::Xlrd);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    const char* names[] = {"往来单位", "Purposes", "打印记录 2026"};
    // Sheet i holds its name at (i, i), so its used area is i+1 rows by i+1 columns. The third
    // sheet reads "3 3".
    for (int i = 0; i < 3; ++i) {
        auto s = wb->GetWorksheets().Add();
        s->SetName(names[i]);
        s->SetCellValue(i, i, std::string(names[i]));
    }
    wb->GetWorksheets().GetItem(2)->Activate();
    const auto file = dir.path() / "sheets.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    ExpectOwnReaderReads(file);
    const char* script = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
for i, s in enumerate(b.sheets()):
    sys.stdout.buffer.write(("%s %d %d %s\n" % (s.name, s.nrows, s.ncols, s.cell_value(i, i))).encode("utf-8"))
)PY";
    const std::vector<std::string> expected = {"往来单位 1 1 往来单位", "Purposes 2 2 Purposes",
                                               "打印记录 2026 3 3 打印记录 2026"};
    EXPECT_EQ(Lines(qmtest::PythonOutput(script, {file.string()})), expected);
}

TEST(XlsOutside, Date1904HiddenRowsColumnsAndFrozenCorner) {
    QM_NEED_READERS(Reader::Xlrd);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    // With 1904 dates, 2024-02-29 must read back as the same calendar date under xlrd's datemode
    // 1.
    wb->SetDate1904(true);
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, XLSDate{qm::xls::DateValueOf(2024, 2, 29)});
    // Row B3 and column C both have index 2 in xlrd's maps.
    s->GetRangeByRef("B3")->GetEntireRow()->SetHidden(true);
    s->GetRangeByRef("C1")->GetEntireColumn()->SetHidden(true);
    // xlrd must see a horizontal split of 2 and a vertical split of 1.
    s->SetPanes(2, 1, 2, 1);
    const auto file = dir.path() / "d1904.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    const char* script = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
print("datemode", b.datemode, "%04d-%02d-%02d" % xlrd.xldate_as_tuple(s.cell_value(0, 0), b.datemode)[:3])
print("hidden", s.rowinfo_map[2].hidden, s.colinfo_map[2].hidden)
print("frozen", s.panes_are_frozen, s.horz_split_pos, s.vert_split_pos)
)PY";
    const std::vector<std::string> expected = {"datemode 1 2024-02-29", "hidden 1 1", "frozen 1 2 1"};
    EXPECT_EQ(Lines(qmtest::PythonOutput(script, {file.string()})), expected);
}

TEST(XlsOutside, LargeWorkbookAndThousandsOfStrings) {
    QM_NEED_READERS(Reader::Xlrd, Reader::Olefile);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    // Over 7 MB: the compound file needs DIFAT sectors. Numbers without an RK form make NUMBER
    // records; 20,000 distinct texts make an SST that continues over many CONTINUE records.
    auto big = wb->GetWorksheets().Add();
    big->SetName("Numbers");
    // 500,000 cells, each of value r*10+c+1/3. The last one, (49999, 9), holds 499990+9+1/3 =
    // 499999+1/3.
    const int rows = 50000, cols = 10;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) big->SetCellValue(r, c, r * 10 + c + 1.0 / 3);
    auto texts = wb->GetWorksheets().Add();
    texts->SetName("Texts");
    // Each text differs by its row number, so all 20,000 go into the shared string table
    // separately.
    for (int r = 0; r < 20000; ++r)
        texts->SetCellValue(r, 0, "第" + std::to_string(r) + "行 text " + std::to_string(r * 7));
    const auto file = dir.path() / "large.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    // The size is checked in bytes: 7 MiB = 7,340,032.
    EXPECT_GT(std::filesystem::file_size(file), 7u * 1024 * 1024);
    ExpectOwnReaderReads(file);
    const char* script = R"PY(
import sys, xlrd, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
print("ole", ole.exists("Workbook"))
b = xlrd.open_workbook(sys.argv[1], on_demand=True)
n = b.sheet_by_name("Numbers")
total = sum(n.cell_value(r, c) for r in range(n.nrows) for c in range(n.ncols))
print("numbers", n.nrows, n.ncols, n.cell_value(49999, 9) == 499999 + 1.0 / 3, round(total, 3))
t = b.sheet_by_name("Texts")
bad = [r for r in range(t.nrows) if t.cell_value(r, 0) != "第%d行 text %d" % (r, r * 7)]
print("texts", t.nrows, len(bad))
)PY";
    // The same sum in C++ comes to about 124,999,916,666.67 (124,999,750,000 plus 500,000/3).
    // Python prints it rounded to three places, and the order of adding differs, so it is compared
    // within 1.0.
    double total = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) total += r * 10 + c + 1.0 / 3;
    const auto lines = Lines(qmtest::PythonOutput(script, {file.string()}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ole True");
    // Everything before the last space is compared as text, and the total after it as a number.
    EXPECT_EQ(lines[1].substr(0, lines[1].rfind(' ')), std::string("numbers 50000 10 True"));
    EXPECT_NEAR(std::stod(lines[1].substr(lines[1].rfind(' ') + 1)), total, 1.0);
    // A count of 0 means no text came back different from the one written.
    EXPECT_EQ(lines[2], "texts 20000 0");
}

} // namespace xls_outside_test
