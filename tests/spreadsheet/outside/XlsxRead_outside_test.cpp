// The .xlsx reader on files made by other programs (committed beside the scripts that made them,
// tests/spreadsheet/data/xlsxread/), compared cell by cell with python3-openpyxl; and our own
// writer's output of what was read, which openpyxl must read as the original.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/text/XLSNumberText.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_read_outside_test {

using namespace qm::xls;

namespace {

// Test files are looked up under the xlsxread test-data directory.
std::filesystem::path Data(const std::string& name) { return qmtest::DataFile("xlsxread") / name; }

// Every non-empty cell as "sheet!A1<TAB>kind<TAB>text": f formula ("=..."), s text, b boolean,
// n number (shortest text), d date ("yyyy-mm-dd[ hh:mm:ss]").
const char* kDump = R"(import sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None: continue
            if isinstance(v, bool): k, t = 'b', 'TRUE' if v else 'FALSE'
            elif isinstance(v, datetime.datetime):
                k, t = 'd', v.strftime('%Y-%m-%d') if v.time() == datetime.time(0) else v.strftime('%Y-%m-%d %H:%M:%S')
            elif isinstance(v, (int, float)): k, t = 'n', repr(float(v)).removesuffix('.0')
            elif isinstance(v, str) and v.startswith('='): k, t = 'f', v
            else: k, t = 's', str(v)
            print('%s!%s\t%s\t%s' % (ws.title, c.coordinate, k, t))
)";

// The dump is gathered into a set, so line order and duplicates don't count. A failed run is only
// an EXPECT and can return an empty set, so callers check for emptiness.
std::set<std::string> Openpyxl(const std::filesystem::path& file) {
    const qmtest::RunResult r = qmtest::RunPython(kDump, {file.string()});
    EXPECT_TRUE(r.ok()) << r.describe();
    std::set<std::string> lines;
    std::istringstream in(r.output);
    for (std::string l; std::getline(in, l);) lines.insert(l);
    return lines;
}

// Builds the same "sheet!ref TAB kind TAB text" lines as kDump from our model, so the two sets can
// be compared directly. Sheets are walked 1-based up to GetCount. For the sets to match,
// NumberToText and DateToText must give the same text as the Python side.
std::set<std::string> Ours(TXLSWorkbook& book) {
    std::set<std::string> lines;
    IXLSWorkSheets& sheets = book.GetWorksheets();
    for (int i = 1; i <= sheets.GetCount(); ++i) {
        IXLSWorksheet& s = *sheets.RawItem(i);
        s.Cells().ForEach([&](const TXLSCellRef& c) {
            std::string kind, text;
            if (c.HasFormula()) {
                kind = "f";
                // Formula text is prefixed with "=" to match openpyxl, which reports a formula
                // cell as a string starting with "=".
                text = "=" + s.GetCellFormulaText(c.Row, c.Column);
            } else {
                const XLSVariant v = s.GetCellValue(c.Row, c.Column);
                if (auto t = std::get_if<std::string>(&v)) {
                    kind = "s";
                    text = *t;
                } else if (auto b = std::get_if<bool>(&v)) {
                    kind = "b";
                    text = *b ? "TRUE" : "FALSE";
                } else if (auto d = std::get_if<double>(&v)) {
                    // A number becomes a date only when the cell's XF is a date/time format,
                    // mirroring openpyxl turning such cells into datetime values.
                    if (book.XFs().IsDateTimeXF(s.GetCellXF(c.Row, c.Column))) {
                        kind = "d";
                        text = DateToText(SerialToDate(*d));
                    } else {
                        kind = "n";
                        text = NumberToText(*d);
                    }
                } else {
                    // This return only leaves the lambda, so any other value kind (such as an
                    // empty cell) is skipped like openpyxl's None.
                    return;
                }
            }
            // CellToRef turns the zero-based row and column into A1 form, so (0, 1) becomes B1.
            lines.insert(s.GetName() + "!" + CellToRef(c.Row, c.Column) + "\t" + kind + "\t" + text);
        });
    }
    return lines;
}

// Loads through the .xlsx reader directly, not the format-detecting loader; Result is 1 on success
// and Error holds the message otherwise.
struct Read {
    std::shared_ptr<TXLSWorkbook> Book = TXLSWorkbook::Create();
    std::string Error;
    int Result = 0;
    explicit Read(const std::filesystem::path& f) { Result = LoadXLSXFromFile(*Book, f.string(), &Error); }
    // S takes a 1-based sheet index, defaulting to the first sheet.
    IXLSWorksheet& S(int i = 1) { return *Book->GetWorksheets().RawItem(i); }
    // Parses an A1 reference into zero-based row and column and returns that cell's XF index on
    // the first sheet; ParseCellRef's result is not checked, so refs must be valid literals.
    int XF(const char* ref) {
        int32_t r, c;
        ParseCellRef(ref, r, c);
        return S().GetCellXF(r, c);
    }
};

} // namespace

TEST(XlsxReadOutside, EveryCellAsOpenpyxlReadsItAndBackThroughOurWriter) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl);
    qmtest::TempDir dir;
    // The same two comparisons run on files from four different producers, including the streamed
    // variant.
    for (const char* name : {"openpyxl.xlsx", "lo.xlsx", "libxlsxwriter.xlsx", "streamed.xlsx"}) {
        SCOPED_TRACE(name);
        Read r(Data(name));
        ASSERT_EQ(r.Result, 1) << r.Error;
        const std::set<std::string> theirs = Openpyxl(Data(name));
        // The non-empty check stops the comparison passing trivially when the Python dump failed.
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(Ours(*r.Book), theirs);
        // Written by us from what we read: openpyxl sees the same cells.
        const auto again = dir.path() / (std::string("again-") + name);
        std::string error;
        // SaveXLSXToFile is called with default options ({}), and its result is compared to 1 like
        // the load.
        ASSERT_EQ(SaveXLSXToFile(*r.Book, again.string(), {}, &error), 1) << error;
        EXPECT_EQ(Openpyxl(again), theirs);
    }
}

// Only our reader is used, so no outside reader is required.
TEST(XlsxReadOutside, OpenpyxlFileStylesAndLayout) {
    Read r(Data("openpyxl.xlsx"));
    ASSERT_EQ(r.Result, 1) << r.Error;
    const TXLSStyleXFs& x = r.Book->XFs();
    const int a1 = r.XF("A1");
    EXPECT_TRUE(x.GetFontBold(a1));
    EXPECT_FLOAT_EQ(x.GetFontSize(a1), 14);
    EXPECT_EQ(x.GetFontColor(a1), 0x0000FFu);
    EXPECT_EQ(x.GetBorderLineStyleCode(r.XF("A2"), 1 << 3), 1);
    XLSArea m;
    EXPECT_TRUE(r.S().FindMerged(1, 5, m));
    EXPECT_EQ(m, (XLSArea{0, 4, 1, 5}));
    ASSERT_NE(r.S().GetPanes(), nullptr);
    EXPECT_TRUE(r.S().GetFrozenPanes());
    EXPECT_EQ(r.S().GetPanes()->VerticalSplit, 1);
    // The formula's cached value is empty (<v></v>), the formula is kept.
    auto f = r.S().GetCellCompiledFormula(0, 1);
    ASSERT_TRUE(f);
    // An empty <v></v> must read as no cached value (monostate), not as a number or an empty
    // string.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(f->CachedValue));
    // Info-ZIP's streamed copy (data descriptors) reads the same.
    Read s(Data("streamed.xlsx"));
    ASSERT_EQ(s.Result, 1) << s.Error;
    // The streamed copy must give exactly the same dump as the plain one, so data descriptors
    // change nothing.
    EXPECT_EQ(Ours(*s.Book), Ours(*r.Book));
}

TEST(XlsxReadOutside, LibreOfficeFileBooleansAndFormulas) {
    Read r(Data("lo.xlsx"));
    ASSERT_EQ(r.Result, 1) << r.Error;
    EXPECT_EQ(r.S().GetName(), "Data");
    // LibreOffice points A1 at its fifth font (openpyxl reads it the same way), not at the bold sixth.
    EXPECT_EQ(r.Book->XFs().GetFontName(r.XF("A1")), "Noto Sans CJK SC");
    EXPECT_FALSE(r.Book->XFs().GetFontBold(r.XF("A1")));
    EXPECT_TRUE(r.S().GetShowGridLines()); // showGridLines="true"
    EXPECT_TRUE(r.S().GetSelected());      // tabSelected="true"
    EXPECT_TRUE(r.S().GetShowZeros());
    EXPECT_EQ(r.S().GetCellValue(0, 0), XLSVariant(std::string("票据 hello")));
    EXPECT_EQ(r.S().GetCellValue(0, 1), XLSVariant(1.5));
    EXPECT_EQ(r.S().GetCellFormulaText(3, 1), "A4*2");
    // The cached value read from the file is kept as-is, as 8.0.
    EXPECT_EQ(r.S().GetCellCompiledFormula(3, 1)->CachedValue, XLSCalcValue(8.0));
    // "&C&"font"&12&A": the codes stay in the centre part.
    EXPECT_EQ(r.S().PageSetup().GetHeader(TXLSPageSetup::Center), "&\"DejaVu Serif,Book\"&12&A");
    EXPECT_EQ(r.S().PageSetup().HeaderText(), "&C&\"DejaVu Serif,Book\"&12&A");
}

TEST(XlsxReadOutside, LibxlsxwriterFileSheetsNamesLinksFormats) {
    Read r(Data("libxlsxwriter.xlsx"));
    ASSERT_EQ(r.Result, 1) << r.Error;
    ASSERT_EQ(r.Book->GetWorksheets().GetCount(), 3);
    EXPECT_EQ(r.S(2).GetVisible(), 1);
    // The active index is compared as 3, with the sheet count asserted as 3 just above.
    EXPECT_EQ(r.Book->GetWorksheets().GetActiveIndex(), 3);
    EXPECT_EQ(r.S().GetCellValue(0, 0), XLSVariant(std::string("票据")));
    EXPECT_EQ(r.S().GetCellFormulaText(1, 1), "B1*2");
    EXPECT_EQ(r.Book->XFs().GetNumFormat(r.XF("B1")), "#,##0.00");
    EXPECT_TRUE(r.Book->XFs().IsDateTimeXF(r.XF("C2")));
    XLSArea m;
    EXPECT_TRUE(r.S().FindMerged(3, 1, m));
    EXPECT_EQ(m, (XLSArea{3, 0, 3, 2}));
    ASSERT_NE(r.S().GetPanes(), nullptr);
    EXPECT_EQ(r.S().GetPanes()->VerticalSplit, 1);
    EXPECT_DOUBLE_EQ(r.S().Rows().GetRowHeight(9), 30);
    const TXLSCustomHyperlinks& links = r.S().Features().Hyperlinks();
    ASSERT_EQ(links.GetCount(), 1);
    EXPECT_EQ(links.GetItem(1)->Area(), (XLSArea{2, 0, 2, 0}));
    EXPECT_EQ(links.GetItem(1)->Address, "http://example.com/");
    ASSERT_EQ(r.Book->Names().Items().size(), 1u);
    EXPECT_EQ(r.Book->Names().Items()[0].Name, "Rate");
    // FormulaText takes the name's Id, not its position in Items().
    std::string text = r.Book->Names().FormulaText(r.Book->Names().Items()[0].Id);
    std::erase(text, '\''); // whether a plain sheet name is quoted is the formula writer's choice
    EXPECT_EQ(text, "=Data!$B$1");
}

// Defined names openpyxl writes with formulas we can't compute (a macro sheet's GET.CELL and
// EVALUATE, a number past double's range) are kept with their text: the load names them, an .xlsx
// save gives openpyxl the same names, scopes and texts, and an .xls save names what it leaves out.
TEST(XlsxReadOutside, NamesWhoseFormulaIsNotReadGoBackAsTheFileHadThem) {
    QM_NEED_READERS(qmtest::Reader::Python, qmtest::Reader::Openpyxl);
    qmtest::TempDir dir;
    const std::string src = (dir.path() / "names.xlsx").string(), out = (dir.path() / "again.xlsx").string();
    // In "write" mode the script makes a two-sheet book with four names; 求值 is local to
    // localSheetId 1, the second sheet. Any other mode compares sorted (name, scope, text) tuples
    // of two files; a failed assert exits non-zero, which makes r.ok() false.
    const char* kNames = R"PY(
import sys, openpyxl
def names(p):
    wb = openpyxl.load_workbook(p)
    return sorted((d.name, d.localSheetId, d.attr_text) for d in wb.defined_names.definedName)
if sys.argv[1] == "write":
    from openpyxl.workbook.defined_name import DefinedName
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws["A1"] = 5
    wb.create_sheet("二")
    for n, t, local in [("格式", "GET.CELL(7,Data!$A$1)", None), ("求值", 'EVALUATE("1+"&Data!$A$1)', 1),
                        ("大", "1e309", None), ("Rate", "Data!$A$1", None)]:
        wb.defined_names.append(DefinedName(n, localSheetId=local, attr_text=t))
    wb.save(sys.argv[2])
else:
    a, b = names(sys.argv[2]), names(sys.argv[3])
    assert a == b, (a, b)
    print("ok")
)PY";
    qmtest::RunResult r = qmtest::RunPython(kNames, {"write", src});
    ASSERT_TRUE(r.ok()) << r.describe();

    auto book = TXLSWorkbook::Create();
    std::string error;
    // Of the four names, only Rate has a formula we can compute. GET.CELL, EVALUATE and 1e309 are
    // not, which is why the loss line counts 3.
    ASSERT_EQ(LoadWorkbookFromFile(*book, src, &error), xlsOk) << error;
    EXPECT_TRUE(qmtest::AnyLineHolds(book->GetLoadLosses(), "3 个名称的公式无法识别，按文件中的原文保留"))
        << qmtest::Joined(book->GetLoadLosses());
    ASSERT_EQ(book->SaveAsFormat(out, xlsFormatXLSX), xlsOk);
    // The .xlsx save must report no loss mentioning names, since their texts are written back
    // unchanged.
    EXPECT_FALSE(qmtest::AnyLineHolds(book->GetSaveLosses(), "名称")) << qmtest::Joined(book->GetSaveLosses());
    // Compare mode checks the source and our save name by name, including scope and formula text.
    r = qmtest::RunPython(kNames, {"compare", src, out});
    EXPECT_TRUE(r.ok()) << r.describe();

    // The .xls save cannot carry text-only formulas, so its loss line names the same 3 names as
    // left out.
    ASSERT_EQ(book->SaveAsFormat((dir.path() / "again.xls").string(), xlsFormatBIFF8), xlsOk);
    EXPECT_TRUE(qmtest::AnyLineHolds(book->GetSaveLosses(), "3 个名称的公式无法识别，只有文字，未保存到 .xls 文件"))
        << qmtest::Joined(book->GetSaveLosses());
}

// A workbook whose own theme makes accent 1 red and accent 2 blue (openpyxl's file, its theme
// part changed): a fill in accent 1 and a font in accent 2 stay red and blue. The .xlsx save
// carries the file's theme part unchanged beside the cells' theme references (openpyxl, and
// LibreOffice's rendering of the save as HTML); the .xls save writes the colours the theme gives
// (xlrd's palette).
TEST(XlsxReadOutside, AWorkbooksOwnThemeColoursStayOnBothSaves) {
    QM_NEED_READERS(qmtest::Reader::Python, qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd,
                    qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const std::string src = (dir.path() / "themed.xlsx").string(), xlsx = (dir.path() / "again.xlsx").string(),
                      xls = (dir.path() / "again.xls").string();
    // The script saves to memory, then copies the package entry by entry, rewriting theme1.xml so
    // accent1 becomes FF0000 and accent2 becomes 0000FF. Asserting exactly one substitution each
    // makes a changed theme layout fail here instead of leaving the colours untouched. Theme
    // indexes 4 and 5 are accent1 and accent2.
    qmtest::RunResult r = qmtest::RunPython(R"PY(
import io, re, sys, zipfile, openpyxl
from openpyxl.styles import Font, PatternFill
from openpyxl.styles.colors import Color
wb = openpyxl.Workbook()
ws = wb.active
ws["A1"] = "红底"
ws["A1"].fill = PatternFill("solid", fgColor=Color(theme=4))
ws["A2"] = "蓝字"
ws["A2"].font = Font(color=Color(theme=5))
raw = io.BytesIO()
wb.save(raw)
with zipfile.ZipFile(raw) as zin, zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == "xl/theme/theme1.xml":
            t = data.decode()
            t, n1 = re.subn(r'(<a:accent1>\s*<a:srgbClr val=")[0-9A-F]{6}', r"\g<1>FF0000", t)
            t, n2 = re.subn(r'(<a:accent2>\s*<a:srgbClr val=")[0-9A-F]{6}', r"\g<1>0000FF", t)
            assert n1 == 1 and n2 == 1
            data = t.encode()
        zout.writestr(item, data)
)PY",
                                            {src});
    ASSERT_TRUE(r.ok()) << r.describe();

    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(LoadWorkbookFromFile(*book, src, &error), xlsOk) << error;
    // Neither the load nor either save may report any loss.
    EXPECT_EQ(book->GetLoadLosses(), std::vector<std::string>{});
    ASSERT_EQ(book->SaveAsFormat(xlsx, xlsFormatXLSX), xlsOk);
    EXPECT_EQ(book->GetSaveLosses(), std::vector<std::string>{});
    ASSERT_EQ(book->SaveAsFormat(xls, xlsFormatBIFF8), xlsOk);
    EXPECT_EQ(book->GetSaveLosses(), std::vector<std::string>{});

    // The theme part is found through the workbook's relationships; its target is resolved as
    // absolute or relative to xl/ and must be byte-identical to the source's. openpyxl must still
    // see theme references 4 and 5, and xlrd's colour_map must turn the .xls indexes into pure red
    // and pure blue.
    r = qmtest::RunPython(R"PY(
import posixpath, sys, zipfile, openpyxl, xlrd
import xml.etree.ElementTree as ET
src, xlsx, xls = sys.argv[1:4]
def theme(p):
    with zipfile.ZipFile(p) as z:
        rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        t = [r.get("Target") for r in rels if r.get("Type").endswith("/theme")]
        assert len(t) == 1, t
        name = t[0][1:] if t[0].startswith("/") else posixpath.normpath(posixpath.join("xl", t[0]))
        return z.read(name)
assert theme(xlsx) == theme(src), "theme part changed"
ws = openpyxl.load_workbook(xlsx).active
assert ws["A1"].fill.fgColor.theme == 4, ws["A1"].fill.fgColor
assert ws["A2"].font.color.theme == 5, ws["A2"].font.color
b = xlrd.open_workbook(xls, formatting_info=True)
s = b.sheet_by_index(0)
fill = b.xf_list[s.cell_xf_index(0, 0)].background.pattern_colour_index
font = b.font_list[b.xf_list[s.cell_xf_index(1, 0)].font_index].colour_index
assert b.colour_map[fill] == (255, 0, 0), b.colour_map[fill]
assert b.colour_map[font] == (0, 0, 255), b.colour_map[font]
print("ok")
)PY",
                          {src, xlsx, xls});
    EXPECT_TRUE(r.ok()) << r.describe();

    // LibreOffice renders our .xlsx as HTML, so the theme colours are checked as another program
    // resolves them.
    r = qmtest::ConvertWithLibreOffice({xlsx}, "html", dir.path() / "html");
    ASSERT_TRUE(r.ok()) << r.describe();
    std::string html = qmtest::TempDir::read(qmtest::Converted(xlsx, dir.path() / "html", "html"));
    // The HTML is lowercased so the hex colour match doesn't depend on how LibreOffice cases it.
    for (char& c : html) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(html.find("bgcolor=\"#ff0000\""), std::string::npos) << html;
    EXPECT_NE(html.find("color=\"#0000ff\""), std::string::npos) << html;
}

} // namespace xlsx_read_outside_test
