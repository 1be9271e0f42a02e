// Formulas checked with LibreOffice and python3-xlrd: the committed golden tables are what
// LibreOffice writes today, our .xls formula cells open in xlrd on the right cells, and
// LibreOffice reads our tokens back as formulas that compile to the same tokens here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

// Its own names, apart from those of the files compiled with it in one batch.
namespace formula_outside_test {

namespace {

using qmtest::kPython;

std::vector<std::vector<std::string>> Table(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
        rows.push_back(f);
    }
    return rows;
}

// LibreOffice's spelling of what our tokens mean: Bool tokens read as TRUE() / FALSE(), a 3-D
// single cell as a one-cell area.
std::string Canonical(std::string t) {
    // Drops the empty parentheses after TRUE or FALSE, so "IF(TRUE(),1,2)" becomes "IF(TRUE,1,2)".
    t = std::regex_replace(t, std::regex(R"(\b(TRUE|FALSE)\(\))"), "$1");
    // Collapses an area whose two ends are spelled the same into one cell: "Sheet2.$B$3:$B$3"
    // gives "Sheet2.$B$3". The backreference needs identical spelling, so "$B$3:B3" stays, and the
    // \b stops "A1:A12" from being cut to "A12".
    return std::regex_replace(t, std::regex(R"((\$?[A-Z]+\$?[0-9]+):\1\b)"), "$1");
}

} // namespace

// Reruns both generator scripts and requires byte-for-byte the committed tables, so a LibreOffice
// that writes differently fails here first.
TEST(FormulaOutside, CommittedTablesAreWhatLibreOfficeWrites) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Olefile, qmtest::Reader::Xlrd,
                    qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto src = qmtest::SourceDir();
    for (const char* name : {"xls_formula_golden.py", "xls_function_ids.py"}) {
        const auto out = dir.path() / (std::string(name) + ".tsv");
        const qmtest::RunResult log = qmtest::Run({kPython, (src / "scripts" / name).string(), out.string()});
        ASSERT_TRUE(log.ok()) << log.describe();
        const std::string committed = qmtest::TempDir::read(
            src / "tests/spreadsheet/data" /
            (std::string(name) == "xls_formula_golden.py" ? "formula_golden.tsv" : "function_ids_lo.tsv"));
        EXPECT_EQ(qmtest::TempDir::read(out), committed) << name << ": regenerate the table and review the difference";
    }
}

// Builds a workbook from the golden "cell" and "array" rows, saves it as .xls and checks it three
// ways: the reported losses, the cells xlrd sees, and LibreOffice's formula texts compiled back to
// our tokens.
TEST(FormulaOutside, OurFormulaCellsReadBack) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Olefile, qmtest::Reader::Xlrd,
                    qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    // Columns: kind, row, column, formula text without "=", and for "array" rows the last row and
    // column in fields 5 and 6.
    const auto rows = Table(qmtest::TempDir::read(qmtest::DataFile("formula_golden.tsv")));
    auto wb = TXLSWorkbook::Create();
    auto s1 = wb->GetWorksheets().Add();
    auto s2 = wb->GetWorksheets().Add();
    // The sheet names and the input values below exist so that formulas naming Sheet2 or 'My
    // Sheet', or reading the inputs, compile and refer to real cells.
    wb->GetWorksheets().Add()->SetName("My Sheet");
    // Column 0 gets 2, 3, 4 and column 2 gets 5, 6, 7 in rows 0 to 2.
    for (int i = 0; i < 3; ++i) {
        s1->SetCellValue(i, 0, 2.0 + i);
        s1->SetCellValue(i, 2, 5.0 + i);
    }
    s2->SetCellValue(2, 1, 10.0);
    std::map<std::pair<int, int>, std::string> formulas; // cells that hold a formula
    for (const auto& r : rows) {
        const int row = std::stoi(r[1]), col = std::stoi(r[2]);
        if (r[0] == "cell") {
            ASSERT_EQ(s1->SetCellFormula(row, col, "=" + r[3]), 1) << r[3];
            formulas[{row, col}] = r[3];
        } else if (r[0] == "array") {
            ASSERT_EQ(s1->SetCellArrayFormula(XLSArea{row, col, std::stoi(r[5]), std::stoi(r[6])}, r[3]), 1);
            // Each row of the area's first column is recorded under the array's text.
            for (int k = row; k <= std::stoi(r[5]); ++k) formulas[{k, col}] = r[3];
        }
    }
    const auto file = dir.path() / "formulas.xls";
    ASSERT_EQ(wb->SaveAs(file.string()), xlsOk);
    // Only the references past the .xls grid are reported, as cut to it.
    std::set<std::string> lost, past;
    // Each loss is mapped back to its formula text; the set keeps one entry for the several cells
    // of an array.
    for (const auto& l : wb->GetFormulaLosses()) lost.insert(formulas[{l.Row, l.Column}]);
    for (const auto& [cell, f] : formulas)
        if (f.find("70000") != std::string::npos) past.insert(f);
    EXPECT_EQ(lost, past);

    // xlrd: a cell on every formula position (FORMULA records on the right cells), nothing else.
    const auto py = dir.path() / "cells.py";
    {
        // Prints "row column" for each non-empty cell of the first sheet.
        std::ofstream(py) << "import sys, xlrd\n"
                             "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                             "for r in range(s.nrows):\n"
                             "    for c in range(s.ncols):\n"
                             "        if s.cell(r, c).ctype != xlrd.XL_CELL_EMPTY: print(r, c)\n";
    }
    const qmtest::RunResult read = qmtest::Run({kPython, py.string(), file.string()});
    ASSERT_TRUE(read.ok()) << read.describe();
    std::string out = read.output;
    std::istringstream cells(out);
    int formulaCells = 0;
    for (int r, c; cells >> r >> c;)
        if (c >= 4) {
            EXPECT_TRUE(formulas.count({r, c})) << r << " " << c;
            ++formulaCells;
        }
    // With every counted cell in the map, equal counts mean no formula cell is missing and none is
    // extra.
    EXPECT_EQ(formulaCells, static_cast<int>(formulas.size()));

    // LibreOffice: converted to .xlsx, every formula text it writes compiles here to our tokens.
    const auto outDir = dir.path() / "out";
    const qmtest::RunResult lo = qmtest::ConvertWithLibreOffice({file}, "xlsx", outDir);
    ASSERT_TRUE(lo.ok()) << lo.describe();
    const auto readPy = dir.path() / "read.py";
    {
        // Writes zero-based row and column and the formula without its "=", as UTF-8, for each
        // formula cell of Sheet1.
        std::ofstream(readPy) << "import sys, openpyxl\n"
                                 "ws = openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
                                 "for row in ws.iter_rows():\n"
                                 "    for c in row:\n"
                                 "        if isinstance(c.value, str) and c.value.startswith('='):\n"
                                 "            sys.stdout.buffer.write(('%d\\t%d\\t%s\\n' % (c.row - 1, c.column - 1, "
                                 "c.value[1:])).encode())\n";
    }
    const qmtest::RunResult back = qmtest::Run({kPython, readPy.string(), (outDir / "formulas.xlsx").string()});
    ASSERT_TRUE(back.ok()) << back.describe();
    out = back.output;
    auto& calc = wb->Calculator();
    int same = 0;
    for (const auto& f : Table(out)) {
        const int row = std::stoi(f[0]), col = std::stoi(f[1]);
        // Only cells we set a formula in are compared.
        if (!formulas.count({row, col})) continue;
        {
            // Error references have no formula text this parser reads: both sides show #REF!.
            auto ours = calc.CompileFormula(std::string_view(formulas[{row, col}]), 1);
            ASSERT_TRUE(ours);
            // If either side shows #REF!, there is no text to compile, so we only require that
            // LibreOffice's text shows it too.
            if (calc.GetExpressionText(*ours, row, col).find(u"#REF!") != std::u16string::npos ||
                f[2].find("#REF!") != std::string::npos) {
                std::vector<uint8_t> bytes;
                calc.EncodeFormula(*ours, bytes, 1, 1, col, row);
                EXPECT_NE(f[2].find("#REF!"), std::string::npos) << formulas[{row, col}] << " came back as " << f[2];
                ++same;
                continue;
            }
        }
        // LibreOffice writes invariant separators. They are switched on only for its text and
        // restored before ours is compiled, or ours would be read with the wrong separators.
        calc.UseInvariantSeparators();
        auto theirs = calc.CompileFormula(std::string_view(Canonical(f[2])), 1);
        calc.RestoreSeparators();
        auto ours = calc.CompileFormula(std::string_view(formulas[{row, col}]), 1);
        ASSERT_TRUE(ours);
        ASSERT_TRUE(theirs) << "LibreOffice's text does not compile here: " << f[2];
        std::vector<uint8_t> a, b;
        // Both are encoded at the same cell, so relative references give the same bytes only if
        // they mean the same cells.
        calc.EncodeFormula(*ours, a, 1, 1, col, row);
        calc.EncodeFormula(*theirs, b, 1, 1, col, row);
        EXPECT_EQ(a, b) << formulas[{row, col}] << " came back as " << f[2];
        ++same;
    }
    // A floor of 50 compared formulas keeps the test from passing when the conversion drops most
    // of them.
    EXPECT_GE(same, 50);
}

// The text form we give the .xlsx writer: LibreOffice reads every formula of the golden list
// from an .xlsx (written by openpyxl with our texts) without a #NAME? or parse error.
TEST(FormulaOutside, OurTextsReadInLibreOffice) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Olefile, qmtest::Reader::Xlrd,
                    qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto rows = Table(qmtest::TempDir::read(qmtest::DataFile("formula_golden.tsv")));
    auto wb = TXLSWorkbook::Create();
    auto s1 = wb->GetWorksheets().Add();
    wb->GetWorksheets().Add();
    wb->GetWorksheets().Add()->SetName("My Sheet");
    // The fourth sheet's quoted name lets the extra formulas test the doubled quote.
    auto s4 = wb->GetWorksheets().Add();
    s4->SetName("O'Brien");
    // Opened as binary so each text ends in a bare "\n" for Python's splitlines.
    std::ofstream list(dir.path() / "formulas.txt", std::ios::binary);
    int n = 0;
    for (const auto& r : rows) {
        if (r[0] != "cell") continue;
        // Every golden "cell" formula goes to column 4 at the next row, whatever its golden
        // position, and the text we produce for it is listed.
        ASSERT_EQ(s1->SetCellFormula(n, 4, "=" + r[3]), 1);
        list << s1->GetCellFormulaText(n, 4) << "\n";
        ++n;
    }
    // Extra cases: a sheet name with a doubled quote, a 3-D range ending at that sheet, and two
    // more functions.
    for (const char* extra : {"='O''Brien'!A1+1", "=SUM(Sheet2:'O''Brien'!A1)", "=ERROR.TYPE(1/0)", "=SQRTPI(2)"}) {
        ASSERT_EQ(s1->SetCellFormula(n, 4, extra), 1) << extra;
        list << s1->GetCellFormulaText(n, 4) << "\n";
        ++n;
    }
    list.close();
    const auto py = dir.path() / "write.py";
    {
        // Builds an .xlsx with the same sheet names and each listed text in column E at row i + 1,
        // the same cell as our zero-based row i and column 4.
        std::ofstream(py) << "import sys, openpyxl\n"
                             "wb = openpyxl.Workbook(); s = wb.active; s.title = 'Sheet1'\n"
                             "for t in ('Sheet2', 'My Sheet', \"O'Brien\"): wb.create_sheet(t)['A1'] = 1\n"
                             "for i, f in enumerate(open(sys.argv[1], encoding='utf-8').read().splitlines()):\n"
                             "    s.cell(i + 1, 5, '=' + f)\n"
                             "wb.save(sys.argv[2])\n";
    }
    const auto xlsx = dir.path() / "texts.xlsx";
    const qmtest::RunResult made =
        qmtest::Run({kPython, py.string(), (dir.path() / "formulas.txt").string(), xlsx.string()});
    ASSERT_TRUE(made.ok()) << made.describe();
    const qmtest::RunResult lo = qmtest::ConvertWithLibreOffice(
        {xlsx}, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", dir.path());
    ASSERT_TRUE(lo.ok()) << lo.describe();
    std::istringstream csv(qmtest::TempDir::read(dir.path() / "texts.csv"));
    // The listed texts are read back so each failure message can show the formula behind a CSV
    // line.
    const std::vector<std::string> texts = [&] {
        std::vector<std::string> t;
        std::istringstream in(qmtest::TempDir::read(dir.path() / "formulas.txt"));
        for (std::string l; std::getline(in, l);) t.push_back(l);
        return t;
    }();
    int i = 0;
    // Line i of the CSV belongs to text i; texts.at throws if LibreOffice wrote more lines than we
    // listed.
    for (std::string line; std::getline(csv, line); ++i) {
        EXPECT_EQ(line.find("#NAME?"), std::string::npos) << texts.at(static_cast<size_t>(i)) << " -> " << line;
        // "Err:" starts LibreOffice's own error values, such as a parse error.
        EXPECT_EQ(line.find("Err:"), std::string::npos) << texts.at(static_cast<size_t>(i)) << " -> " << line;
    }
    // The line count must match the number of formulas, so no row goes missing.
    EXPECT_EQ(i, n);
}

} // namespace formula_outside_test
