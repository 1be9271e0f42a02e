// Array constants, the union and intersection of references and left-out arguments in the files we
// save, judged by LibreOffice (computing our files again), openpyxl (our .xlsx formulas and results)
// and xlrd (our .xls results): from LibreOffice's own files read by us, and typed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

namespace {

using qmtest::kPython;

// Column F of sheet 数据, rows 1..13: "LO" as LibreOffice computes the file, "cached" the results the
// file carries, "f" its formulas (.xlsx), each as one line joined by "|".
const char* kReadBack = R"PY(
import sys, openpyxl, xlrd
def fmt(v):
    if v is None: return ''
    if isinstance(v, bool): return 'TRUE' if v else 'FALSE'
    if isinstance(v, float) and v.is_integer(): return str(int(v))
    return str(v)
def column(path, formulas=False):
    if path.endswith('.xls'):
        s = xlrd.open_workbook(path).sheet_by_index(0)
        out = []
        for r in range(13):
            c = s.cell(r, 5) if r < s.nrows and s.ncols > 5 else None
            if c is None: out.append('')
            elif c.ctype == xlrd.XL_CELL_ERROR: out.append(xlrd.error_text_from_code[c.value])
            elif c.ctype == xlrd.XL_CELL_BOOLEAN: out.append('TRUE' if c.value else 'FALSE')
            else: out.append(fmt(c.value))
        return out
    s = openpyxl.load_workbook(path, data_only=not formulas).worksheets[0]
    return [fmt(s.cell(row=r, column=6).value) for r in range(1, 14)]
for ours, lo in zip(sys.argv[1::2], sys.argv[2::2]):
    name = ours.rsplit('/', 1)[-1]
    print(name, 'LO', '|'.join(column(lo)))
    print(name, 'cached', '|'.join(column(ours)))
    if ours.endswith('.xlsx'): print(name, 'f', '|'.join(column(ours, True)))
)PY";

// The .xls of the other program holds the unknown name and sheet as text constants plus 1.
const char* kValues = "6|110|32|110|64|0|{error}|10|c|12|{error}|4.25|66";
const char* kTypedValues = "6|110|32|110|64|0||10|c|12||4.25|66";
const char* kTypedCached = "6|110|32|110|64|0||10||||4.25|66";
const char* kFormulas = "=SUM({1,2,3})|=SUM('数据'!A1:C3 '数据'!B2:D4)|=SUM(('数据'!A1,'数据'!A2))|=SUM(A1:C3 B2:D4)|"
                        "=SUM((A1,A2,B3))|=IF({false},1,)|{name}|=SUM({1,2;3,4})|"
                        "=INDEX({\"a\",\"b\";\"c\",\"d\"},2,1)|=SUM({1,2,3}*2)|{sheet}|"
                        "=MAX({-1.5,2.25})+COUNT({1,\"x\",3})|=B2:C3 C3:D4*2";

// Every {key} of the text replaced by its value.
std::string Fill(std::string s, const std::vector<std::pair<std::string, std::string>>& with) {
    for (const auto& [key, value] : with)
        for (size_t at; (at = s.find("{" + key + "}")) != std::string::npos;) s.replace(at, key.size() + 2, value);
    return s;
}

} // namespace

// LibreOffice's files read by us and saved as .xls and .xlsx, and the same formulas typed here:
// LibreOffice computes every one of our files to its own results, our .xlsx holds the formulas,
// and the results we carry are LibreOffice's (the typed ones we cannot compute carry none).
TEST(FormulaSyntaxOutside, OurSavesKeepFormulasAndResults) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto data = qmtest::DataFile("foreign");
    std::vector<std::filesystem::path> ours;
    for (const char* src : {"lo_syntax.xlsx", "lo_syntax.xls"}) {
        auto book = TXLSWorkbook::Create();
        ASSERT_EQ(book->Open((data / src).string()), xlsOk) << src;
        const std::string tag = std::string(src).ends_with(".xls") ? "b" : "x";
        for (const char* ext : {".xls", ".xlsx"}) {
            ours.push_back(dir.path() / ("from_" + tag + ext));
            ASSERT_EQ(book->SaveAs(ours.back().string()), xlsOk) << ours.back();
            EXPECT_TRUE(book->GetFormulaLosses().empty()) << ours.back();
        }
    }
    auto typed = TXLSWorkbook::Create();
    auto s = typed->GetWorksheets().Add();
    s->SetName("数据");
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) s->SetCellValue(r, c, 10.0 * (r + 1) + (c + 1));
    const std::string formulas = Fill(kFormulas, {{"name", ""}, {"sheet", ""}, {"false", "FALSE"}});
    size_t row = 0;
    for (size_t at = 0; at <= formulas.size(); ++row) {
        const size_t bar = std::min(formulas.find('|', at), formulas.size());
        const std::string f = formulas.substr(at, bar - at);
        if (!f.empty()) {
            ASSERT_EQ(s->SetCellFormula(static_cast<int32_t>(row), 5, f, nullptr, true), 1) << f;
        }
        at = bar + 1;
    }
    for (const char* ext : {".xls", ".xlsx"}) {
        ours.push_back(dir.path() / (std::string("typed") + ext));
        ASSERT_EQ(typed->SaveAs(ours.back().string()), xlsOk);
    }
    // Excel 5.0: the formula without a result gets none there either (not 0).
    ours.push_back(dir.path() / "typed5.xls");
    ASSERT_EQ(typed->SaveAsFormat(ours.back().string(), xlsFormatBIFF5), xlsOk);
    EXPECT_TRUE(typed->GetSaveLosses().empty());
    const auto lo = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice(ours, "xlsx", lo, 300, true);
    ASSERT_TRUE(conv.ok()) << conv.describe();
    std::vector<std::string> args;
    for (const auto& f : ours) {
        args.push_back(f.string());
        args.push_back(qmtest::Converted(f, lo, "xlsx").string());
    }
    const auto r = qmtest::RunPython(kReadBack, args);
    ASSERT_TRUE(r.ok()) << r.describe();
    // FALSE is a function call in the other program's .xlsx, a constant in its .xls.
    const std::string fromX = Fill(kValues, {{"error", "#NAME?"}}), fromB = Fill(kValues, {{"error", "#VALUE!"}});
    const std::vector<std::string> want = {
        "from_x.xls LO " + fromX,
        "from_x.xls cached " + fromX,
        "from_x.xlsx LO " + fromX,
        "from_x.xlsx cached " + fromX,
        "from_x.xlsx f " + Fill(kFormulas, {{"name", "#NAME?"}, {"sheet", "#NAME?"}, {"false", "FALSE()"}}),
        "from_b.xls LO " + fromB,
        "from_b.xls cached " + fromB,
        "from_b.xlsx LO " + fromB,
        "from_b.xlsx cached " + fromB,
        "from_b.xlsx f " +
            Fill(kFormulas, {{"name", "=\"nosuchname\"+1"}, {"sheet", "=\"缺表!a1\"+1"}, {"false", "FALSE"}}),
        std::string("typed.xls LO ") + kTypedValues,
        std::string("typed.xls cached ") + kTypedCached,
        std::string("typed.xlsx LO ") + kTypedValues,
        std::string("typed.xlsx cached ") + kTypedCached,
        "typed.xlsx f " + formulas,
        std::string("typed5.xls LO ") + kTypedValues,
        std::string("typed5.xls cached ") + kTypedCached,
    };
    EXPECT_EQ(qmtest::Lines(r.output), want);
}

// Notes on cells past the .xls grid keep their cells in our .xlsx and in LibreOffice's save of it
// (the notes parts read directly: openpyxl would walk every cell of the sheet's far corner); the
// .xls save names them. SaveAs writes the format its name says.
TEST(SaveTargetsOutside, NotesPastTheXlsGridAndFormatsByExtension) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    s->SetCellValue(0, 0, 1.5);
    for (const auto& [row, column, text] :
         {std::tuple{1, 1, "近"}, std::tuple{65600, 10, "远"}, std::tuple{100, 300, "宽"}})
        s->Comments().GetOrAdd(row, column)->SetTextUtf8(text);
    const auto xlsx = dir.path() / "n.xlsx", xls = dir.path() / "n.xls", csv = dir.path() / "n.csv";
    ASSERT_EQ(book->SaveAs(xlsx.string()), xlsOk);
    EXPECT_EQ(book->GetSaveLosses(), std::vector<std::string>{});
    ASSERT_EQ(book->SaveAs(xls.string()), xlsOk);
    EXPECT_EQ(book->GetSaveLosses(),
              std::vector<std::string>{
                  "工作表“Sheet1”中有 2 个批注所在的单元格超出.xls 文件的范围（最多 65536 行、256 列），未保存"});
    ASSERT_EQ(book->SaveAs(csv.string()), xlsOk);
    const auto lo = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({xlsx}, "xlsx", lo);
    ASSERT_TRUE(conv.ok()) << conv.describe();
    const auto r =
        qmtest::RunPython(R"PY(
import re, sys, zipfile, openpyxl, xlrd
import xml.etree.ElementTree as ET
T = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
for p in sys.argv[1:3]:
    openpyxl.load_workbook(p, read_only=True).close()
    z = zipfile.ZipFile(p)
    notes = []
    for n in z.namelist():
        if re.match(r'xl/comments[^/]*\.xml$', n):
            for c in ET.fromstring(z.read(n)).iter(T + 'comment'):
                notes.append((c.get('ref'), ''.join(t.text or '' for t in c.iter(T + 't')).strip()))
    print(sorted(notes))
    # Each note's box starts within a few rows and columns of its cell.
    for n in z.namelist():
        if n.endswith('.vml'):
            vml = z.read(n).decode('utf-8', 'replace')
            for d in re.findall(r'<x:ClientData[^>]*>(.*?)</x:ClientData>', vml, re.S):
                a = [int(v) for v in re.search(r'<x:Anchor>([^<]*)<', d).group(1).split(',')]
                row, col = (int(re.search(r'<x:%s>\s*(\d+)' % k, d).group(1)) for k in ('Row', 'Column'))
                print(row, col, 'beside' if abs(a[2] - row) <= 5 and abs(a[0] - col) <= 5 else a)
print(xlrd.open_workbook(sys.argv[3]).sheet_by_index(0).cell_value(0, 0))
print(open(sys.argv[4], 'rb').read())
)PY",
                          {xlsx.string(), qmtest::Converted(xlsx, lo, "xlsx").string(), xls.string(), csv.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    const std::string notes = "[('B2', '近'), ('K65601', '远'), ('KO101', '宽')]";
    const std::vector<std::string> boxes = {"1 1 beside", "100 300 beside", "65600 10 beside"};
    std::vector<std::string> want = {notes};
    for (int copy = 0; copy < 2; ++copy) {
        if (copy) want.push_back(notes);
        want.insert(want.end(), boxes.begin(), boxes.end());
    }
    want.insert(want.end(), {"1.5", "b'1.5\\r\\n'"});
    std::vector<std::string> got = qmtest::Lines(r.output);
    // The order of the notes in a drawing is the writer's.
    for (size_t at : {size_t(1), size_t(5)})
        if (got.size() >= at + 3) std::sort(got.begin() + at, got.begin() + at + 3);
    EXPECT_EQ(got, want);
}
