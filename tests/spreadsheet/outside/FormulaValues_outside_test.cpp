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

#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

namespace {

const char* kPython = "/usr/bin/python3";

int Shell(const std::string& cmd, std::string& out) {
    out.clear();
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = ::pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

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

} // namespace

// One LibreOffice run per table (xlsx for the values, CSV for the formats).
TEST(FormulaValuesOutside, CommittedTablesAreWhatLibreOfficeComputes) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto src = qmtest::SourceDir();
    for (const auto& [script, table] : {std::pair{"xls_formula_values.py", "formula_values.tsv"},
                                        std::pair{"xls_format_values.py", "format_values.tsv"}}) {
        const auto out = dir.path() / table;
        std::string log;
        ASSERT_EQ(Shell(std::string(kPython) + " " + Quote((src / "scripts" / script).string()) + " " +
                            Quote(out.string()) + " 2>&1",
                        log),
                  0)
            << log;
        EXPECT_EQ(ReadFile(out), ReadFile(src / "tests/spreadsheet/data" / table))
            << script << ": regenerate the table and review the difference";
    }
}

// The table's workbook saved as .xls by us: xlrd reads every formula's cached result, and it is
// the table's value (LibreOffice's, or ours where the table documents a difference).
TEST(FormulaValuesOutside, SavedXlsCarriesTheResults) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const auto rows = Rows(ReadFile(qmtest::SourceDir() / "tests/spreadsheet/data/formula_values.tsv"));
    auto wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> sheets[3] = {wb->GetWorksheets().Add(), wb->GetWorksheets().Add(),
                                                wb->GetWorksheets().Add()};
    sheets[2]->SetName("My Sheet");
    std::vector<std::pair<int, std::string>> formulas;
    for (const auto& r : rows) {
        if (r[0] == "data") {
            IXLSWorksheet& s = *sheets[std::stoi(r[1]) - 1];
            int32_t col = 0;
            size_t i = 0;
            while (i < r[2].size() && std::isalpha(static_cast<unsigned char>(r[2][i])))
                col = col * 26 + (r[2][i++] - 'A' + 1);
            const int32_t row = std::stoi(r[2].substr(i)) - 1;
            const std::string v = Unescape(r[4]);
            if (r[3] == "f") ASSERT_EQ(s.SetCellFormula(row, col - 1, "=" + v), 1) << v;
            else if (r[3] == "n") s.SetCellValue(row, col - 1, std::stod(v));
            else if (r[3] == "b") s.SetCellValue(row, col - 1, v == "TRUE");
            else s.SetCellValue(row, col - 1, v);
        } else if (r[0] == "f") {
            const int row = std::stoi(r[1]);
            const std::string f = Unescape(r[2]);
            // Formulas whose value changes from run to run are left out of the file comparison.
            if (f.find("RAND") != std::string::npos || f.find("NOW") != std::string::npos) continue;
            ASSERT_EQ(sheets[0]->SetCellFormula(row, 9, "=" + f), 1) << f;
            formulas.emplace_back(row, f);
        }
    }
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
    std::string out;
    ASSERT_EQ(Shell(std::string(kPython) + " " + Quote(py.string()) + " " + Quote(file.string()) + " 2>&1", out), 0)
        << out;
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
