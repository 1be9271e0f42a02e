// Our .xlsx, CSV and TSV files checked by outside readers: unzip, zipinfo and xmllint check the
// container and every part, python3-openpyxl reads cells, formats and sheet settings back,
// LibreOffice converts them to CSV, and Python's csv module reads our delimited text.
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/formats/text/XLSCSVSaver.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_outside_test {

namespace {

using qmtest::Lines;

// LibreOffice converts the files into dir/out (one start for all of them).
void Convert(const qmtest::TempDir& dir, const std::vector<std::filesystem::path>& files, const std::string& filter,
             const std::string& infilter = {}) {
    // Failure is recorded with EXPECT rather than ASSERT, because an ASSERT in a void helper only
    // returns from the helper; each caller then checks that the converted file exists.
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice(files, filter, dir.path() / "out", 300, false, infilter);
    EXPECT_TRUE(r.ok()) << r.describe();
}

// A workbook with every kind of cell and the formats the writer knows.
std::shared_ptr<TXLSWorkbook> RichBook() {
    auto wb = TXLSWorkbook::Create();
    // Only this first sheet is renamed; the second sheet added below keeps its default name, which
    // the openpyxl test expects as Sheet2.
    auto s = wb->GetWorksheets().Add();
    s->SetName("数据");
    // Rows and columns count from 0, so (0, 0) is A1 and (1, 2) is C2; the expected lines in the
    // tests name these cells by address.
    s->SetCellValue(0, 0, std::string("单位名称"));
    s->SetCellValue(0, 1, 1234.5);
    s->SetCellValue(0, 2, true);
    // A leap day, so a wrong date serial would show up as 2024-02-28 or 2024-03-01 in openpyxl's
    // datetime.
    s->SetCellValue(0, 3, XLSDate{qm::xls::DateValueOf(2024, 2, 29)});
    s->SetCellValue(0, 4, std::string("'=1+2")); // the apostrophe keeps it text
    // The spaces at both ends must come back unchanged from openpyxl and from LibreOffice's CSV.
    s->SetCellValue(0, 5, std::string(" 前后空格 "));
    // Ampersand, angle brackets and quotes need escaping in XML; the newline makes LibreOffice's
    // CSV split this one record over two physical lines.
    s->SetCellValue(1, 0, std::string("a & <b> \"q\"\nline"));
    s->SetCellValue(1, 1, -0.1);
    // Thirteen digits in C2, which gets the text format "@" below: openpyxl still reads a number,
    // and LibreOffice's CSV quotes it.
    s->SetCellValue(1, 2, 6222021234567.0);
    // A formula cell as the formula engine makes them; its text and value come through the store's hooks.
    TXLSCellRef f;
    f.Kind = ckFormula;
    // (1, 3) is D2; the cell only carries ckFormula, and its text and value come from the two
    // hooks set next.
    s->Cells().PutCell(1, 3, f);
    // The hooks belong to the sheet's cell store and ignore the cell passed in, so every formula
    // cell of this sheet would give B1*2; openpyxl reads it back as '=B1*2'.
    s->Cells().FormulaText = [](const TXLSCellRef&) { return std::string("B1*2"); };
    s->Cells().FormulaEvaluator = [](const TXLSCellRef&, XLSVariant& v) {
        // 2469 is B1's 1234.5 times 2, which LibreOffice writes into the CSV for D2.
        v = 2469.0;
        return 1;
    };
    auto a1 = s->GetRangeByRef("A1");
    a1->GetFont()->SetBold(true);
    a1->GetFont()->SetItalic(true);
    a1->GetFont()->SetSize(14);
    a1->GetFont()->SetName("宋体");
    // openpyxl reads 0x0000FF back as FFFF0000, so the low byte is the red part; likewise 0x00FFFF
    // below becomes the fill FFFFFF00.
    a1->GetFont()->SetColor(0x0000FF);
    a1->SetInteriorColor(0x00FFFF);
    // One line style for the range gives all four sides, which openpyxl reads as thin.
    a1->GetBorders()->SetLineStyle(xlContinuous);
    a1->SetHorizontalAlignment(xlHAlignCenter);
    // LibreOffice's CSV then shows B1 as the formatted, quoted "1,234.50".
    s->GetRangeByRef("B1")->SetNumberFormat("#,##0.00");
    s->GetRangeByRef("C2")->SetNumberFormat("@");
    s->GetRangeByRef("E3:F4")->Merge();
    // openpyxl reads this width back as 30.7143, not 30.
    s->GetRangeByRef("A1")->GetEntireColumn()->SetColumnWidth(30);
    // openpyxl reads this as panes frozen at A2, one row held at the top.
    s->SetPanes(1, 0, 1, 0);
    s->GetRangeByRef("A2")->Select();
    // Sheet-qualified absolute reference; openpyxl must return exactly this text for Rate.
    wb->Names().Add("Rate", "='数据'!$B$1", true);
    // {0, 5, 0, 5} is F1 alone; the ampersand in the address must survive escaping, and the
    // tooltip must read back as "tip".
    s->Features().Hyperlinks().AddLink(XLSArea{0, 5, 0, 5}, "http://example.com/?a=1&b=2", "", "tip", "");
    // openpyxl moves this print area from the defined names to the sheet as $A$1:$F$4.
    s->PageSetup().SetPrintArea("A1:F4");
    s->PageSetup().SetOrientation(xlsLandscape);
    // "&P" is the page-number code; openpyxl must return it as the center header text.
    s->PageSetup().SetHeaderCodes(TXLSPageSetup::Center, "&P");
    s->RowBreaks().Add(2);
    auto s2 = wb->GetWorksheets().Add();
    s2->SetCellValue(0, 0, 1.0);
    // Every character XML 1.0 forbids or needs escaped, and bytes that are not UTF-8.
    std::string nasty = "]]> & < > \" ' \t \r\n end";
    // Codes 1 to 0x1F, tab, line feed and carriage return included; code 0 is left out.
    for (char c = 1; c < 0x20; ++c) nasty += c;
    nasty += "\xEF\xBF\xBE \xEF\xBF\xBF \xC3 \xED\xA0\x80 _x0041_";
    // No expectation names this cell: the XML part holding it must still pass xmllint, and
    // openpyxl and LibreOffice must still open the workbook.
    s2->SetCellValue(0, 1, nasty);
    return wb;
}

} // namespace

TEST(XlsxOutside, ContainerAndEveryPartAreStandard) {
    QM_NEED_READERS(qmtest::Reader::Unzip, qmtest::Reader::Xmllint);
    qmtest::TempDir dir;
    auto wb = RichBook();
    const auto file = dir.path() / "rich.xlsx";
    std::string err;
    ASSERT_EQ(qm::xls::SaveXLSXToFile(*wb, file.string(), {}, &err), xlsOk) << err;
    // unzip -t unpacks every entry in memory and checks its CRC.
    qmtest::RunResult r = qmtest::Run({"unzip", "-t", file.string()});
    EXPECT_TRUE(r.ok()) << r.describe();
    EXPECT_NE(r.output.find("No errors detected"), std::string::npos) << r.describe();
    // Every entry deflated (files) or stored (folders), version 2.0, no data descriptor.
    r = qmtest::Run({"zipinfo", file.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    int files = 0;
    for (const auto& l : Lines(r.output)) {
        // rfind with position 0 is a prefix test: zipinfo starts file lines with "-rw" and folder
        // lines with "drw".
        if (l.rfind("-rw", 0) == 0) {
            ++files;
            EXPECT_NE(l.find(" 2.0 fat "), std::string::npos) << l;
            EXPECT_NE(l.find(" b- defN "), std::string::npos) << l;
        } else if (l.rfind("drw", 0) == 0) {
            EXPECT_NE(l.find(" b- stor "), std::string::npos) << l;
        }
    }
    // The package built from RichBook has nine file entries; a part the writer adds or drops
    // changes this count.
    EXPECT_EQ(files, 9);
    r = qmtest::Run({"zipinfo", "-v", file.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    // zipinfo -v prints this line for an entry whose sizes follow in a data descriptor, so its
    // absence means no entry uses one.
    EXPECT_EQ(r.output.find("extended local header:                          yes"), std::string::npos);
    r = qmtest::Run({"unzip", "-Z1", file.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    int part = 0;
    for (const auto& name : Lines(r.output)) {
        // Folder entries end in '/' and have no XML to check.
        if (name.empty() || name.back() == '/') continue;
        std::string pattern;
        // unzip reads [ and ] in a name as a wildcard class, so "[Content_Types].xml" must be
        // passed as "\[Content_Types\].xml" or no entry matches.
        for (char c : name) pattern += c == '[' || c == ']' ? std::string("\\") + c : std::string(1, c);
        const qmtest::RunResult bytes = qmtest::Run({"unzip", "-p", file.string(), pattern});
        ASSERT_TRUE(bytes.ok()) << name << ": " << bytes.describe();
        // Entry names contain slashes, so each part is copied out under a numbered flat name.
        const auto copy = dir.write("part" + std::to_string(++part) + ".xml", bytes.output);
        // --noout makes xmllint only parse, so a nonzero exit means the part is not well-formed
        // XML.
        const qmtest::RunResult lint = qmtest::Run({"xmllint", "--noout", copy.string()});
        EXPECT_TRUE(lint.ok()) << name << ": " << lint.describe();
    }
}

TEST(XlsxOutside, OpenpyxlReadsCellsFormatsAndSheetSettings) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    qmtest::TempDir dir;
    auto wb = RichBook();
    const auto file = dir.path() / "rich.xlsx";
    ASSERT_EQ(qm::xls::SaveXLSXToFile(*wb, file.string()), xlsOk);
    const char* script = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["数据"]
out = []
for row in ws.iter_rows(min_row=1, max_row=2):
    for c in row:
        if c.value is not None:
            out.append("%s %s %r" % (c.coordinate, c.data_type, c.value))
a1 = ws["A1"]
f = a1.font
out.append("font %s %s %s %s %s" % (f.name, f.sz, f.b, f.i, f.color.rgb))
out.append("fill %s %s" % (a1.fill.patternType, a1.fill.fgColor.rgb))
out.append("border %s %s %s %s" % (a1.border.left.style, a1.border.right.style, a1.border.top.style, a1.border.bottom.style))
out.append("align %s" % a1.alignment.horizontal)
out.append("numfmt %s %s" % (ws["B1"].number_format, ws["C2"].number_format))
out.append("merged %s" % " ".join(str(r) for r in ws.merged_cells.ranges))
out.append("width %.4f" % ws.column_dimensions["A"].width)
out.append("freeze %s %s" % (ws.freeze_panes, ws.sheet_view.pane.state))
out.append("selection %s" % ws.sheet_view.selection[0].sqref)
out.append("names %s" % ",".join("%s=%s" % (n.name, n.attr_text) for n in wb.defined_names.definedName))
out.append("printarea %s" % ws.print_area)
out.append("link %s %s" % (ws["F1"].hyperlink.target, ws["F1"].hyperlink.tooltip))
out.append("orientation %s" % ws.page_setup.orientation)
out.append("header %s" % ws.oddHeader.center.text)
out.append("breaks %s" % [b.id for b in ws.row_breaks.brk])
out.append("sheets %s active %s" % (wb.sheetnames, wb.active.title))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";
    const std::vector<std::string> expected = {
        "A1 s '单位名称'",
        "B1 n 1234.5",
        "C1 b True",
        "D1 d datetime.datetime(2024, 2, 29, 0, 0)",
        "E1 s '=1+2'",
        "F1 s ' 前后空格 '",
        "A2 s 'a & <b> \"q\"\\nline'",
        "B2 n -0.1",
        "C2 n 6222021234567",
        "D2 f '=B1*2'",
        "font 宋体 14.0 True True FFFF0000",
        "fill solid FFFFFF00",
        "border thin thin thin thin",
        "align center",
        "numfmt #,##0.00 @",
        "merged E3:F4",
        "width 30.7143",
        "freeze A2 frozen",
        "selection A2",
        "names Rate='数据'!$B$1", // openpyxl moves the print area to the sheet
        "printarea ['$A$1:$F$4']",
        "link http://example.com/?a=1&b=2 tip",
        "orientation landscape",
        "header &P",
        "breaks [2]", // 0-based: the page breaks above row 3
        "sheets ['数据', 'Sheet2'] active 数据",
    };
    const auto got = Lines(qmtest::PythonOutput(script, {file.string()}));
    // Each expected line is searched for anywhere in the output, so order does not matter and
    // extra lines do not fail the test.
    for (const auto& e : expected)
        EXPECT_NE(std::find(got.begin(), got.end(), e), got.end()) << e << "\n" << ::testing::PrintToString(got);
}

TEST(XlsxOutside, LibreOfficeConvertsToTheSameValues) {
    QM_NEED_READERS(qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    auto wb = RichBook();
    const auto file = dir.path() / "rich.xlsx";
    ASSERT_EQ(qm::xls::SaveXLSXToFile(*wb, file.string()), xlsOk);
    // 44 and 34 are the character codes of the comma and the double quote.
    Convert(dir, {file}, "csv:Text - txt - csv (StarCalc):44,34,76,1");
    const auto lines = Lines(qmtest::TempDir::read(dir.path() / "out" / "rich.csv"));
    ASSERT_GE(lines.size(), 3u);
    // The number is written as its formatted text, the date as month/day/year, and E1 without its
    // apostrophe.
    EXPECT_EQ(lines[0], "\"单位名称\",\"1,234.50\",TRUE,2/29/2024,\"=1+2\",\" 前后空格 \"");
    // Embedded quotes are doubled, and the cell's newline ends this physical line inside the
    // quoted field.
    EXPECT_EQ(lines[1], "\"a & <b> \"\"q\"\"");
    // The quoted field closes here; D2 shows the evaluated 2469, and the merged E and F cells are
    // empty.
    EXPECT_EQ(lines[2], "line\",-0.1,\"6222021234567\",2469,,"); // text format "@": quoted

    // LibreOffice's own .xlsx streams its entries (sizes in data descriptors, zeros in the local
    // headers): our reader takes the sizes from the central directory and reads every entry intact.
    Convert(dir, {file}, "xlsx:Calc MS Excel 2007 XML");
    const auto lo = dir.path() / "out" / "rich.xlsx";
    ASSERT_TRUE(std::filesystem::exists(lo));
    const qm::xls::ZipReader r = qm::xls::ZipReader::FromFile(lo.string());
    bool descriptors = false;
    for (size_t i = 0; i < r.Count(); ++i) {
        // Bit 3 (value 8) of a ZIP entry's general-purpose flags marks a data descriptor after the
        // data.
        descriptors = descriptors || (r.Entry(i).Flags & 8);
        if (!r.Entry(i).IsFolder()) {
            EXPECT_NO_THROW(r.Read(i)) << r.Entry(i).Name;
        }
    }
    // Without this the loop above would pass without covering the streamed case, if LibreOffice
    // wrote plain local headers.
    EXPECT_TRUE(descriptors);
    std::string sst;
    ASSERT_TRUE(r.Read("xl/sharedStrings.xml", sst));
    EXPECT_NE(sst.find("单位名称"), std::string::npos);
}

TEST(DelimitedOutside, PythonAndLibreOfficeReadTheSameCells) {
    QM_NEED_READERS(qmtest::Reader::Python, qmtest::Reader::LibreOffice, qmtest::Reader::Openpyxl);
    qmtest::TempDir dir;
    // Three rows of four values, row by row, matching the three expected lines.
    const XLSArray2 a{3,
                      4,
                      {std::string("收款人"), std::string("He said \"hi\", ok"), std::string("two\r\nlines"),
                       std::string("a b"), 1234.5, -0.25, 6222021234567.0,
                       XLSDate{qm::xls::DateValueOf(2024, 3, 5) + 0.5}, true, std::monostate{},
                       std::string("票据\t制表"), std::string("x")}};
    const auto csv = dir.path() / "t.csv", tsv = dir.path() / "t.tsv", ucsv = dir.path() / "u.csv";
    ASSERT_EQ(TXLSCSVSaver().SaveToFile(csv.string(), a), 1);
    ASSERT_EQ(TXLSTSVSaver().SaveToFile(tsv.string(), a), 1);
    // The script reads u.csv as UTF-16 and the other two as GBK, so the flag set here selects the
    // UTF-16 output.
    ASSERT_EQ(TXLSCSVSaver(true).SaveToFile(ucsv.string(), a), 1);
    // Python's csv reader, opened with newline="", keeps the CR LF inside the quoted field.
    const std::vector<std::string> expected = {
        "['收款人', 'He said \"hi\", ok', 'two\\r\\nlines', 'a b']",
        "['1234.5', '-0.25', '6222021234567', '2024-03-05 12:00:00']",
        "['True', '', '票据\\t制表', 'x']",
    };
    const char* script = R"PY(
import sys, csv
name = sys.argv[1]
enc = "utf-16" if name.endswith("u.csv") else "gbk"
delim = "\t" if name.endswith(".tsv") else ","
with open(name, encoding=enc, newline="") as f:
    for row in csv.reader(f, delimiter=delim):
        sys.stdout.buffer.write((repr(row) + "\n").encode("utf-8"))
)PY";
    // All three files must give the same rows, whatever their delimiter and encoding.
    EXPECT_EQ(Lines(qmtest::PythonOutput(script, {csv.string()})), expected);
    EXPECT_EQ(Lines(qmtest::PythonOutput(script, {tsv.string()})), expected);
    EXPECT_EQ(Lines(qmtest::PythonOutput(script, {ucsv.string()})), expected);

    // LibreOffice imports the GBK CSV (character set GB 18030, which holds GBK) and writes it back as UTF-8 CSV.
    Convert(dir, {csv}, "xlsx", "Text - txt - csv (StarCalc):44,34,85,1");
    const auto xlsx = dir.path() / "out" / "t.xlsx";
    ASSERT_TRUE(std::filesystem::exists(xlsx));
    const char* back = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows(values_only=True):
    sys.stdout.buffer.write((repr([("" if v is None else str(v)) for v in row]) + "\n").encode("utf-8"))
)PY";
    const auto got = Lines(qmtest::PythonOutput(back, {xlsx.string()}));
    ASSERT_EQ(got.size(), 3u);
    // After LibreOffice's round trip the CR LF inside the cell comes back as a lone line feed.
    EXPECT_EQ(got[0], "['收款人', 'He said \"hi\", ok', 'two\\nlines', 'a b']");
    EXPECT_EQ(got[2].substr(0, 2), "['");
    // Row two is only searched for these numbers, so how LibreOffice renders -0.25 and the date is
    // not fixed.
    EXPECT_NE(got[1].find("1234.5"), std::string::npos) << got[1];
    EXPECT_NE(got[1].find("6222021234567"), std::string::npos) << got[1];
    EXPECT_NE(got[2].find("票据\\t制表"), std::string::npos) << got[2];
}

TEST(XlsxOutside, GoldenPackageIsConfirmed) {
    QM_NEED_READERS(qmtest::Reader::Unzip, qmtest::Reader::Openpyxl);
    const auto golden = qmtest::SourceDir() / "tests/spreadsheet/golden/small.xlsx";
    const qmtest::RunResult test = qmtest::Run({"unzip", "-tq", golden.string()});
    EXPECT_TRUE(test.ok()) << test.describe();
    qmtest::TempDir dir;
    const auto copy = dir.path() / "small.xlsx";
    // openpyxl reads a copy in the temporary folder, so the golden file in the source tree stays
    // untouched.
    std::filesystem::copy_file(golden, copy);
    const char* script = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(ws["A1"].value == "单位名称", ws["A1"].font.b, ws["B1"].value, ws["B1"].number_format, ws["C1"].value)
print(ws["D1"].value.date(), ws["A2"].value, ws.merged_cells.ranges[0], ws.freeze_panes, round(ws.column_dimensions["A"].width, 2))
)PY";
    // The golden file is not RichBook's output: its merge is C2:D3, column A is 16.71 wide, and A2
    // holds the text =1+2.
    EXPECT_EQ(qmtest::PythonOutput(script, {copy.string()}),
              "True True 1234.5 #,##0.00 True\n2024-02-29 =1+2 C2:D3 A2 16.71\n");
}

} // namespace xlsx_outside_test
