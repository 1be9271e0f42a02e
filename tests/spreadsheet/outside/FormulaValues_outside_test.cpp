// Formula values and number formats checked with LibreOffice and python3-xlrd: the committed
// tables are what LibreOffice computes and shows today, and the .xls files we save carry, as
// cached results, the values of the table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/TextCodec.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

namespace {

using qmtest::kPython;

std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
        if (line.back() == '\t') f.emplace_back();
        if (f.size() < 5) f.resize(5);
        rows.push_back(f);
    }
    return rows;
}

std::string Unescape(const std::string& x) {
    std::string u;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] == '\\' && i + 1 < x.size()) {
            const char c = x[++i];
            u += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            u += x[i];
        }
    }
    return u;
}

// The table's workbook: its data on Sheet1, Sheet2 and "My Sheet", every formula in Sheet1 column J
// on its row (those whose value changes from run to run left out), listed in formulas.
std::shared_ptr<TXLSWorkbook> TableWorkbook(const std::vector<std::vector<std::string>>& rows,
                                            std::vector<std::pair<int, std::string>>& formulas) {
    auto wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> sheets[3] = {wb->GetWorksheets().Add(), wb->GetWorksheets().Add(),
                                                wb->GetWorksheets().Add()};
    sheets[2]->SetName("My Sheet");
    for (const auto& r : rows) {
        if (r[0] == "data") {
            IXLSWorksheet& s = *sheets[std::stoi(r[1]) - 1];
            int32_t col = 0;
            size_t i = 0;
            while (i < r[2].size() && std::isalpha(static_cast<unsigned char>(r[2][i])))
                col = col * 26 + (r[2][i++] - 'A' + 1);
            const int32_t row = std::stoi(r[2].substr(i)) - 1;
            const std::string v = Unescape(r[4]);
            if (r[3] == "f") {
                if (s.SetCellFormula(row, col - 1, "=" + v) != 1) return nullptr;
            } else if (r[3] == "n") {
                s.SetCellValue(row, col - 1, std::stod(v));
            } else if (r[3] == "b") {
                s.SetCellValue(row, col - 1, v == "TRUE");
            } else {
                s.SetCellValue(row, col - 1, v);
            }
        } else if (r[0] == "f") {
            const int row = std::stoi(r[1]);
            const std::string f = Unescape(r[2]);
            if (f.find("RAND") != std::string::npos || f.find("NOW") != std::string::npos) continue;
            if (sheets[0]->SetCellFormula(row, 9, "=" + f) != 1) return nullptr;
            formulas.emplace_back(row, f);
        }
    }
    return wb;
}

} // namespace

// One LibreOffice run per table (xlsx for the values, CSV for the formats).
TEST(FormulaValuesOutside, CommittedTablesAreWhatLibreOfficeComputes) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto src = qmtest::SourceDir();
    for (const auto& [script, table] : {std::pair{"xls_formula_values.py", "formula_values.tsv"},
                                        std::pair{"xls_format_values.py", "format_values.tsv"}}) {
        const auto out = dir.path() / table;
        const qmtest::RunResult log = qmtest::Run({kPython, (src / "scripts" / script).string(), out.string()});
        ASSERT_TRUE(log.ok()) << log.describe();
        EXPECT_EQ(qmtest::TempDir::read(out), qmtest::TempDir::read(src / "tests/spreadsheet/data" / table))
            << script << ": regenerate the table and review the difference";
    }
}

// The table's workbook saved as .xls by us: xlrd reads every formula's cached result, and it is
// the table's value (LibreOffice's, or ours where the table documents a difference).
TEST(FormulaValuesOutside, SavedXlsCarriesTheResults) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto rows = Rows(qmtest::TempDir::read(qmtest::DataFile("formula_values.tsv")));
    std::vector<std::pair<int, std::string>> formulas;
    auto wb = TableWorkbook(rows, formulas);
    ASSERT_TRUE(wb);
    const auto file = dir.path() / "values.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);

    const auto py = dir.path() / "cached.py";
    std::ofstream(py)
        << "import sys, xlrd\n"
           "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
           "for r in range(s.nrows):\n"
           "    if s.ncols <= 9: break\n"
           "    c = s.cell(r, 9)\n"
           "    if c.ctype == xlrd.XL_CELL_NUMBER: print(r, 'n', repr(c.value), sep='\\t')\n"
           "    elif c.ctype == xlrd.XL_CELL_TEXT: print(r, 's', c.value.replace('\\\\', '\\\\\\\\').replace('\\n', "
           "'\\\\n'), sep='\\t')\n"
           "    elif c.ctype == xlrd.XL_CELL_BOOLEAN: print(r, 'b', 'TRUE' if c.value else 'FALSE', sep='\\t')\n"
           "    elif c.ctype == xlrd.XL_CELL_ERROR: print(r, 'e', xlrd.error_text_from_code[c.value], sep='\\t')\n"
           "    elif c.ctype == xlrd.XL_CELL_EMPTY: print(r, 's', '', sep='\\t')\n";
    const qmtest::RunResult read = qmtest::Run({kPython, py.string(), file.string()});
    ASSERT_TRUE(read.ok()) << read.describe();
    const std::string& out = read.output;
    std::map<int, std::pair<std::string, std::string>> cached;
    {
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            std::stringstream ss(line);
            std::string row, kind, value;
            std::getline(ss, row, '\t');
            std::getline(ss, kind, '\t');
            std::getline(ss, value);
            cached[std::stoi(row)] = {kind, Unescape(value)};
        }
    }
    std::map<int, const std::vector<std::string>*> byRow;
    for (const auto& r : rows)
        if (r[0] == "f") byRow[std::stoi(r[1])] = &r;
    std::string failures;
    for (const auto& [row, f] : formulas) {
        const auto& r = *byRow[row];
        const bool ours = r.size() >= 8;
        const std::string kind = ours ? r[5] : r[3], value = Unescape(ours ? r[6] : r[4]);
        auto it = cached.find(row);
        if (it == cached.end()) {
            failures += f + "\tno cached value\n";
            continue;
        }
        bool same = it->second.first == kind;
        if (same && kind == "n") {
            const double a = std::stod(value), b = std::stod(it->second.second);
            same = std::fabs(a - b) <= std::max(1e-15, 1e-12 * std::max(std::fabs(a), std::fabs(b)));
        } else if (same) {
            same = it->second.second == value;
        }
        if (!same)
            failures +=
                f + "\twant " + kind + " " + value + "\tgot " + it->second.first + " " + it->second.second + "\n";
    }
    EXPECT_TRUE(failures.empty()) << failures;
}

namespace {

// Prints "label TAB row TAB kind TAB value" for column J of the first sheet of each file (kind n, s,
// b, e; numbers as repr), and for an .xlsx also "label TAB row TAB f TAB formula" from the formulas.
const char* kReadColumnJ = R"PY(
import datetime, sys, openpyxl, xlrd
def esc(s): return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n')
def kv(v):
    if v is None or v == '': return None
    # A result LibreOffice shows as a date or time is its serial number.
    if isinstance(v, datetime.datetime): v = (v - datetime.datetime(1899, 12, 30)).total_seconds() / 86400
    elif isinstance(v, datetime.time): v = (v.hour * 3600 + v.minute * 60 + v.second + v.microsecond / 1e6) / 86400
    if isinstance(v, bool): return 'b', 'TRUE' if v else 'FALSE'
    if isinstance(v, (int, float)): return 'n', repr(float(v))
    if isinstance(v, str) and v[:1] == '#' and v[-1:] in '!?A' and ' ' not in v: return 'e', v
    return 's', esc(str(v))
args = sys.argv[1:]
for label, path in zip(args[0::2], args[1::2]):
    if path.endswith('.xls'):
        s = xlrd.open_workbook(path).sheet_by_index(0)
        for r in range(s.nrows):
            if s.ncols <= 9: break
            c = s.cell(r, 9)
            if c.ctype == xlrd.XL_CELL_ERROR: print(label, r, 'e', xlrd.error_text_from_code[c.value], sep='\t')
            elif c.ctype == xlrd.XL_CELL_BOOLEAN: print(label, r, 'b', 'TRUE' if c.value else 'FALSE', sep='\t')
            elif c.ctype == xlrd.XL_CELL_NUMBER: print(label, r, 'n', repr(c.value), sep='\t')
            elif c.ctype == xlrd.XL_CELL_TEXT and c.value: print(label, r, 's', esc(c.value), sep='\t')
        continue
    values = openpyxl.load_workbook(path, data_only=True).worksheets[0]
    formulas = openpyxl.load_workbook(path).worksheets[0]
    for r in range(1, values.max_row + 1):
        x = kv(values.cell(row=r, column=10).value)
        if x: print(label, r - 1, x[0], x[1], sep='\t')
        f = formulas.cell(row=r, column=10).value
        if isinstance(f, str) and f.startswith('='): print(label, r - 1, 'f', esc(f), sep='\t')
)PY";

struct Cell {
    std::string Kind, Value;
};
using Columns = std::map<std::string, std::map<int, Cell>>;

// The formula lines (kind f) or the value lines of the reader's output, by label and row.
Columns ReadColumns(const std::string& output, bool formulaLines) {
    Columns out;
    for (const std::string& line : qmtest::Lines(output)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
        if (f.size() == 3) f.emplace_back();
        if (f.size() != 4 || (f[2] == "f") != formulaLines) continue;
        out[f[0]][std::stoi(f[1])] = {f[2], Unescape(f[3])};
    }
    return out;
}

// Equal as the spreadsheet shows them: numbers to 15 significant digits; an empty text is no
// value; a truth value equals the number LibreOffice keeps for it when it reads an .xls.
bool SameValue(Cell a, Cell b) {
    for (Cell* c : {&a, &b}) {
        if (c->Kind == "s" && c->Value.empty()) c->Kind.clear();
        if (c->Kind == "b") *c = {"n", c->Value == "TRUE" ? "1" : "0"};
    }
    if (a.Kind != b.Kind) return false;
    if (a.Kind != "n") return a.Value == b.Value;
    const double x = std::stod(a.Value), y = std::stod(b.Value);
    char p[40], q[40];
    std::snprintf(p, sizeof p, "%.15g", x);
    std::snprintf(q, sizeof q, "%.15g", y);
    return std::string(p) == q || std::fabs(x - y) <= 1e-15;
}

// ";" outside quoted text.
bool HasSemicolon(const std::string& f) {
    bool quoted = false;
    for (char c : f) {
        if (c == '"') quoted = !quoted;
        else if (c == ';' && !quoted) return true;
    }
    return false;
}

} // namespace

// The table's workbook, with a sheet of a Chinese name, 3-D references onto it and defined names,
// saved as .xls and .xlsx by us: openpyxl reads every formula of the .xlsx with "," between
// arguments; LibreOffice opens both, computes every formula again and gets what it computes for the
// table's own formulas, no error for ours, and the result we stored wherever we compute one.
TEST(FormulaValuesOutside, OurFilesOpenInLibreOfficeWithOurResults) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto rows = Rows(qmtest::TempDir::read(qmtest::DataFile("formula_values.tsv")));
    std::vector<std::pair<int, std::string>> formulas;
    auto wb = TableWorkbook(rows, formulas);
    ASSERT_TRUE(wb);
    std::map<int, const std::vector<std::string>*> byRow;
    for (const auto& r : rows)
        if (r[0] == "f") byRow[std::stoi(r[1])] = &r;

    // A sheet with a Chinese name, names on it and 3-D references (not in the table: checked against
    // LibreOffice's own recalculation only).
    auto cn = wb->GetWorksheets().Add();
    cn->SetName("数据表");
    cn->SetCellValue(0, 0, 100.0);
    cn->SetCellValue(1, 0, 250.5);
    cn->SetCellValue(2, 0, std::string("元"));
    cn->SetCellValue(0, 1, 0.03);
    IXLSNames names = wb->GetNames();
    ASSERT_TRUE(names.Add("汇率", "='数据表'!$B$1"));
    ASSERT_TRUE(names.Add("Block", "='数据表'!$A$1:$A$2"));
    ASSERT_TRUE(names.Add("Fee", "=6*7"));
    ASSERT_TRUE(IXLSNames(wb, cn->GetId()).Add("Local", "='数据表'!$A$2"));
    const char* extra[] = {"'数据表'!A1*2",
                           "SUM('数据表'!A1:A2)",
                           "SUM(Sheet2:'数据表'!A1)",
                           "'数据表'!A2-'数据表'!A1",
                           "'数据表'!A3&\"整\"",
                           "A2*汇率",
                           "SUM(Block)",
                           "SUM(Block)*汇率",
                           "COUNT(Block)",
                           "AVERAGE(Block)",
                           "MAX(Block)-MIN(Block)",
                           "Fee+1",
                           "IF(SUM(Block)>300;\"多\";\"少\")",
                           "ROUND(SUM(Block)*汇率;2)",
                           "VLOOKUP(100;'数据表'!A1:B2;2;FALSE)",
                           "ISBLANK('数据表'!C9)",
                           "1/0",
                           "NA()",
                           "STDEV(A1:A3)",
                           "INDEX(A1:A3;2)",
                           "IFERROR(1/0;\"零\")",
                           "IFERROR(SUM(Block)*汇率;0)+1",
                           "IFERROR(NA();\"无\")&\"!\"",
                           "SUMIFS('数据表'!A1:A2;'数据表'!A1:A2;\">100\")",
                           "COUNTIFS(A1:A3;\">0\")"};
    int next = 0;
    for (const auto& [row, f] : formulas) next = std::max(next, row + 1);
    const int firstExtra = next;
    for (const char* f : extra) {
        ASSERT_EQ(wb->GetWorksheets().GetItem(1)->SetCellFormula(next, 9, std::string("=") + f), 1) << f;
        formulas.emplace_back(next++, f);
    }

    const auto xls = dir.path() / "ours_b.xls", xlsx = dir.path() / "ours_x.xlsx";
    ASSERT_EQ(wb->SaveAs(xls.string()), xlsOk);
    ASSERT_EQ(wb->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    const auto lo = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice({xls, xlsx}, "xlsx", lo, 300, true);
    ASSERT_TRUE(conv.ok()) << conv.describe();
    const auto read =
        qmtest::RunPython(kReadColumnJ, {"ours-x", xlsx.string(), "ours-b", xls.string(), "lo-x",
                                         (lo / "ours_x.xlsx").string(), "lo-b", (lo / "ours_b.xlsx").string()});
    ASSERT_TRUE(read.ok()) << read.describe();
    Columns fs = ReadColumns(read.output, true), v = ReadColumns(read.output, false);
    ASSERT_FALSE(v["ours-x"].empty() || v["ours-b"].empty() || v["lo-x"].empty() || v["lo-b"].empty()) << read.output;

    std::string failures;
    for (const auto& [row, f] : formulas) {
        // Formula texts of the .xlsx as another program reads them.
        auto ft = fs["ours-x"].find(row);
        if (ft == fs["ours-x"].end()) failures += f + "\tno formula in the .xlsx\n";
        else if (HasSemicolon(ft->second.Value)) failures += f + "\t.xlsx formula " + ft->second.Value + "\n";
    }
    for (const auto& [row, f] : formulas) {
        const bool table = row < firstExtra;
        const std::vector<std::string>* t = table ? byRow[row] : nullptr;
        const bool oursDiffers = t && t->size() >= 8;
        for (const char* file : {"x", "b"}) {
            const std::string tag = std::string(".") + (file[0] == 'x' ? "xlsx" : "xls");
            auto got = v[std::string("lo-") + file].find(row);
            const Cell none{"", ""};
            const Cell& l = got == v[std::string("lo-") + file].end() ? none : got->second;
            // LibreOffice writes a date past the year 9999 (its result formatted as a date) as #VALUE!.
            if (table && f == "DATE(10000;1;1)") continue;
            if (table) {
                // LibreOffice reads our formula as the one it computed the table from.
                const Cell want{(*t)[3], Unescape((*t)[4])};
                if (!SameValue(l, want))
                    failures += f + "\tLibreOffice on our " + tag + ": " + l.Kind + " " + l.Value +
                                ", on the table's " + want.Kind + " " + want.Value + "\n";
            } else if (l.Kind == "e" && f.find('/') == std::string::npos && f != "NA()") {
                failures += f + "\tLibreOffice on our " + tag + ": " + l.Value + "\n";
            }
            auto mine = v[std::string("ours-") + file].find(row);
            if (mine == v[std::string("ours-") + file].end() || oursDiffers) continue;
            if (!SameValue(mine->second, l))
                failures += f + "\tour " + tag + " stores " + mine->second.Kind + " " + mine->second.Value +
                            ", LibreOffice computes " + l.Kind + " " + l.Value + "\n";
        }
    }
    EXPECT_TRUE(failures.empty()) << failures;
}

namespace {

// Compares workbooks: argv = [original, copy, copy, ...]. Prints one line per cell whose value
// (xlrd for .xls, openpyxl data_only for .xlsx; numbers to 15 significant digits) differs from the
// original's, and per formula (between .xlsx files, sheet names unquoted) that differs; nothing
// when all agree.
const char* kCompareBooks = R"PY(
import datetime, re, sys, openpyxl, xlrd
def kv(v):
    if v is None or v == '': return None
    if isinstance(v, datetime.datetime): v = (v - datetime.datetime(1899, 12, 30)).total_seconds() / 86400
    elif isinstance(v, datetime.time): v = (v.hour * 3600 + v.minute * 60 + v.second + v.microsecond / 1e6) / 86400
    if isinstance(v, bool): return ('b', v)
    if isinstance(v, (int, float)): return ('n', '%.15g' % v)
    if isinstance(v, str) and v[:1] == '#' and v[-1:] in '!?A' and ' ' not in v: return ('e', v)
    return ('s', v)
def values(path):
    out = {}
    if path.endswith('.xls'):
        b = xlrd.open_workbook(path)
        for s in b.sheets():
            for r in range(s.nrows):
                for c in range(s.ncols):
                    x = s.cell(r, c)
                    if x.ctype == xlrd.XL_CELL_ERROR: v = ('e', xlrd.error_text_from_code[x.value])
                    elif x.ctype == xlrd.XL_CELL_BOOLEAN: v = ('b', bool(x.value))
                    else: v = kv(x.value)
                    if v: out[(s.name, r, c)] = v
        return out
    for s in openpyxl.load_workbook(path, data_only=True).worksheets:
        for row in s.iter_rows():
            for x in row:
                v = kv(x.value)
                if v: out[(s.title, x.row - 1, x.column - 1)] = v
    return out
# Spellings that mean the same: quoted sheet names, TRUE() for TRUE, a one-cell area for its cell.
def canon(f):
    f = re.sub(r"'([^'!]+)'!", r'\1!', f)
    return re.sub(r'\b(TRUE|FALSE)\(\)', r'\1', f)
def formulas(path):
    out = {}
    b = openpyxl.load_workbook(path)
    for s in b.worksheets:
        for row in s.iter_rows():
            for x in row:
                if isinstance(x.value, str) and x.value.startswith('='):
                    out[(s.title, x.row - 1, x.column - 1)] = canon(x.value)
        for k, a in s.formula_attributes.items():
            ref = a.get('ref', k)
            out[(s.title, 'array', k)] = re.sub(r'^([A-Z]+[0-9]+):\1$', r'\1', ref)
    for n in b.defined_names.definedName:
        out[('name', n.name)] = canon(n.attr_text)
    return out
orig = sys.argv[1]
ov = values(orig)
of = formulas(orig) if orig.endswith('.xlsx') else None
for copy in sys.argv[2:]:
    cv = values(copy)
    for k in sorted(set(ov) | set(cv), key=str):
        if ov.get(k) != cv.get(k): print(copy, k, 'value', ov.get(k), '->', cv.get(k))
    if of is not None and copy.endswith('.xlsx'):
        cf = formulas(copy)
        for k in sorted(set(of) | set(cf), key=str):
            if of.get(k) != cf.get(k): print(copy, k, 'formula', of.get(k), '->', cf.get(k))
)PY";

} // namespace

// Workbooks LibreOffice wrote, with formulas we do not compute, errors, array formulas and names:
// opened, every cell read, saved as .xls and .xlsx. xlrd and openpyxl see the results LibreOffice
// stored and the same formulas, and LibreOffice computing our files again gets its own results.
TEST(FormulaValuesOutside, ForeignResultsAndFormulasSurviveOurSaves) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto data = qmtest::DataFile("foreign");
    const auto origX = data / "lo_formulas.xlsx", origB = data / "lo_formulas.xls";
    std::vector<std::filesystem::path> ours;
    for (const auto& [orig, tag] : {std::pair{origX, "x"}, std::pair{origB, "b"}}) {
        auto book = TXLSWorkbook::Create();
        ASSERT_EQ(book->Open(orig.string()), xlsOk) << orig;
        for (int i = 1; i <= book->GetWorksheets().GetCount(); ++i) {
            auto s = book->GetWorksheets().GetItem(i);
            XLSArea used;
            if (!s->GetUsedArea(used)) continue;
            for (int32_t r = used.Row1; r <= used.Row2; ++r)
                for (int32_t c = used.Column1; c <= used.Column2; ++c) (void)s->GetCellValue(r, c);
        }
        const auto xls = dir.path() / (std::string("from_") + tag + "_b.xls");
        const auto xlsx = dir.path() / (std::string("from_") + tag + "_x.xlsx");
        ASSERT_EQ(book->SaveAs(xls.string()), xlsOk);
        ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
        EXPECT_TRUE(book->GetFormulaLosses().empty());
        ours.push_back(xls);
        ours.push_back(xlsx);
    }
    const auto lo = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice(ours, "xlsx", lo, 300, true);
    ASSERT_TRUE(conv.ok()) << conv.describe();
    std::vector<std::string> args = {origX.string()};
    for (const auto& f : ours) args.push_back(f.string());
    for (const auto& f : ours) args.push_back(qmtest::Converted(f, lo, "xlsx").string());
    // LibreOffice's own .xls of the same workbook carries the same results as its .xlsx.
    args.push_back(origB.string());
    const auto cmp = qmtest::RunPython(kCompareBooks, args);
    ASSERT_TRUE(cmp.ok()) << cmp.describe();
    EXPECT_EQ(cmp.output, "");
}

// A workbook in the 1904 date system saved as .xls and .xlsx: xlrd and openpyxl read the date a
// formula computes and the date a file carried for a formula as the same days, not 1,462 days on.
TEST(FormulaValuesOutside, Date1904FormulaDatesKeepTheirDay) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd);
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    book->SetDate1904(true);
    const int date = book->XFs().SetNumFormat(15, "yyyy-mm-dd");
    ASSERT_EQ(s->SetCellFormula(0, 0, "=DATE(2024;1;31)"), 1);
    s->SetCellXF(0, 0, date);
    s->SetCellValue(0, 1, 43860.0); // 2024-01-31 in the workbook's 1904 serials
    s->SetCellXF(0, 1, date);
    ASSERT_EQ(s->SetCellFormula(0, 2, "=B1+1"), 1);
    s->SetCellXF(0, 2, date);
    const auto xls = dir.path() / "d1904.xls", xlsx = dir.path() / "d1904.xlsx";
    ASSERT_EQ(book->SaveAs(xls.string()), xlsOk);
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    // Read back by us, saved again: the results carried by the file keep their day too.
    auto again = TXLSWorkbook::Create();
    ASSERT_EQ(again->Open(xls.string()), xlsOk);
    const auto xls2 = dir.path() / "d1904_again.xls";
    ASSERT_EQ(again->SaveAs(xls2.string()), xlsOk);
    const auto r = qmtest::RunPython(R"PY(
import sys, xlrd, openpyxl
for p in sys.argv[1:]:
    if p.endswith('.xls'):
        b = xlrd.open_workbook(p); s = b.sheet_by_index(0)
        print(p[-12:], [xlrd.xldate_as_tuple(s.cell_value(0, c), b.datemode)[:3] for c in range(3)])
    else:
        s = openpyxl.load_workbook(p, data_only=True).worksheets[0]
        print(p[-12:], [tuple(s.cell(row=1, column=c).value.timetuple())[:3] for c in range(1, 4)])
)PY",
                                     {xls.string(), xlsx.string(), xls2.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    for (const std::string& line : qmtest::Lines(r.output))
        EXPECT_NE(line.find("[(2024, 1, 31), (2024, 1, 31), (2024, 2, 1)]"), std::string::npos) << line;
    EXPECT_EQ(qmtest::Lines(r.output).size(), 3u) << r.output;
}

// LibreOffice's 1904 workbook (tests/spreadsheet/data/foreign/lo_dates_1904.*) read by us and saved
// as .xls and .xlsx: xlrd and openpyxl read the same days and results, the .xlsx calls ERROR.TYPE
// and WEEKNUM plainly and IFNA with its prefix, and LibreOffice computing our files again gets the
// same results (no #NAME?).
TEST(FormulaValuesOutside, Date1904WorkbookOfLibreOfficeThroughOurSaves) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto data = qmtest::DataFile("foreign");
    std::vector<std::filesystem::path> ours;
    for (const auto& [orig, tag] : {std::pair{"lo_dates_1904.xls", "b"}, std::pair{"lo_dates_1904.xlsx", "x"}}) {
        auto book = TXLSWorkbook::Create();
        ASSERT_EQ(book->Open((data / orig).string()), xlsOk) << orig;
        for (const char* ext : {"xls", "xlsx"}) {
            const auto file = dir.path() / (std::string("from_") + tag + "_" + ext + "." + ext);
            ASSERT_EQ(book->SaveAsFormat(file.string(), ext[3] ? xlsFormatXLSX : xlsFormatBIFF8), xlsOk) << file;
            ours.push_back(file);
        }
    }
    const auto lo = dir.path() / "lo";
    const auto conv = qmtest::ConvertWithLibreOffice(ours, "xlsx", lo, 300, true);
    ASSERT_TRUE(conv.ok()) << conv.describe();
    std::vector<std::string> args;
    for (const auto& f : ours) args.insert(args.end(), {f.filename().string(), f.string()});
    for (const auto& f : ours)
        args.insert(args.end(), {"lo-" + f.filename().string(), qmtest::Converted(f, lo, "xlsx").string()});
    const auto r = qmtest::RunPython(R"PY(
import sys, datetime, openpyxl, xlrd
def show(v):
    if isinstance(v, datetime.datetime): return v.strftime('%Y-%m-%d %H:%M')
    if isinstance(v, float) and v == int(v): v = int(v)
    return str(v)
cells = ((0, 0), (7, 1), (0, 1), (2, 1), (4, 1), (18, 1), (19, 1), (16, 1))
for label, p in zip(sys.argv[1::2], sys.argv[2::2]):
    if p.endswith('.xls'):
        b = xlrd.open_workbook(p); s = b.sheet_by_index(0)
        def cell(r, c):
            x = s.cell(r, c)
            if x.ctype == xlrd.XL_CELL_DATE: return show(xlrd.xldate_as_datetime(x.value, b.datemode))
            if x.ctype == xlrd.XL_CELL_ERROR: return xlrd.error_text_from_code[x.value]
            return show(x.value)
        mode = b.datemode
    else:
        w = openpyxl.load_workbook(p, data_only=True); s = w.worksheets[0]
        def cell(r, c): return show(s.cell(row=r + 1, column=c + 1).value)
        mode = 1 if w.epoch.year == 1904 else 0
        f = openpyxl.load_workbook(p).worksheets[0]
        print(label, 'f', '|'.join(str(f.cell(row=r, column=2).value) for r in (17, 19, 20)))
    print(label, 'v', mode, '|'.join(cell(r, c) for r, c in cells))
)PY",
                                     args);
    ASSERT_TRUE(r.ok()) << r.describe();
    int values = 0;
    for (const std::string& line : qmtest::Lines(r.output)) {
        if (line.find(" v ") != std::string::npos) {
            ++values;
            EXPECT_NE(line.find(" v 1 2024-01-01 12:00|2024-01-02 12:00|1904|1|2024-01-01|2|1|2"), std::string::npos)
                << line;
        } else {
            EXPECT_NE(line.find("=ERROR.TYPE(1/0)|=WEEKNUM("), std::string::npos) << line;
            EXPECT_NE(line.find(" f =_xlfn.IFNA("), std::string::npos) << line;
        }
    }
    EXPECT_EQ(values, 8) << r.output;
}

// UPPER and LOWER over every character of the Basic Multilingual Plane, typed into cells and
// computed through formulas, against Python's str.upper and str.lower (a character whose mapping
// is more than one character, as "ß" to "SS", stays as it is: one maps to one).
TEST(FormulaValuesOutside, CaseFunctionsMapEveryCharacterAsPythonDoes) {
    QM_NEED_READERS(qmtest::Reader::Python);
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    std::vector<std::u16string> chunks(1);
    for (char32_t c = 0x20; c <= 0xFFFD; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        if (chunks.back().size() == 2048) chunks.emplace_back();
        chunks.back().push_back(static_cast<char16_t>(c));
    }
    for (size_t i = 0; i < chunks.size(); ++i) {
        const auto row = static_cast<int32_t>(i);
        s->SetCellValue(row, 0, qm::Utf16ToUtf8(chunks[i]));
        ASSERT_EQ(s->SetCellFormula(row, 1, "=UPPER(A" + std::to_string(i + 1) + ")"), 1);
        ASSERT_EQ(s->SetCellFormula(row, 2, "=LOWER(A" + std::to_string(i + 1) + ")"), 1);
    }
    const auto table = dir.path() / "cases.txt";
    {
        std::ofstream out(table);
        for (size_t i = 0; i < chunks.size(); ++i) {
            const auto row = static_cast<int32_t>(i);
            const XLSVariant up = s->GetCellValue(row, 1), low = s->GetCellValue(row, 2);
            ASSERT_TRUE(std::holds_alternative<std::string>(up) && std::holds_alternative<std::string>(low)) << i;
            const std::u16string u = qm::Utf8ToUtf16(std::get<std::string>(up));
            const std::u16string l = qm::Utf8ToUtf16(std::get<std::string>(low));
            ASSERT_EQ(u.size(), chunks[i].size());
            ASSERT_EQ(l.size(), chunks[i].size());
            for (size_t k = 0; k < u.size(); ++k)
                out << std::hex << int(chunks[i][k]) << ' ' << int(u[k]) << ' ' << int(l[k]) << '\n';
        }
    }
    const auto r = qmtest::RunPython(R"PY(
import sys
def one(c, m):
    return ord(m) if len(m) == 1 else ord(c)
bad = 0
for line in open(sys.argv[1]):
    c, u, l = (int(x, 16) for x in line.split())
    ch = chr(c)
    want = (one(ch, ch.upper()), one(ch, ch.lower()))
    if (u, l) != want:
        bad += 1
        if bad <= 20: print('U+%04X: upper U+%04X lower U+%04X, Python U+%04X U+%04X' % (c, u, l, *want))
print(bad, 'differ')
)PY",
                                     {table.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(r.output, "0 differ\n");
}
