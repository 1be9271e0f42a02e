// The committed table of token bytes that LibreOffice writes into .xls for a fixed list of
// formulas (scripts/xls_formula_golden.py makes it): our FORMULA, ARRAY, EXTERNSHEET and
// SUPBOOK bytes for the same workbook must equal them, apart from the listed choices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/FormulaFixture.h"

// Its own names, apart from those of the files compiled with it in one batch.
namespace formula_golden_test {

using qm::xls::test::ToHex;

namespace {

struct Row {
    std::vector<std::string> F;
};

// Splits each line on tabs and skips empty lines and lines starting with '#'. A missing file
// yields no rows, which the size check in the test then reports.
std::vector<Row> Table() {
    std::ifstream in(qmtest::DataFile("formula_golden.tsv"));
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        Row r;
        std::stringstream ss(line);
        std::string f;
        while (std::getline(ss, f, '\t')) r.F.push_back(f);
        rows.push_back(r);
    }
    return rows;
}

struct Rec {
    uint16_t Id;
    std::vector<uint8_t> Body;
};

// Rows where this library chooses differently from LibreOffice, and why.
const std::map<int, const char*> kDiffer = {
    {7, "an area past row 65536 is clipped to the BIFF8 grid (LibreOffice writes #REF!)"},
    {19, "a 3-D single cell stays Ref3d (LibreOffice writes Area3d)"},
    {45, "whole rows are clipped to column IV (LibreOffice writes #REF!)"},
};

} // namespace

TEST(FormulaGolden, SameBytesAsLibreOffice) {
    const auto table = Table();
    ASSERT_GT(table.size(), 50u) << "tests/spreadsheet/data/formula_golden.tsv missing";
    auto wb = TXLSWorkbook::Create();
    auto s1 = wb->GetWorksheets().Add();
    wb->GetWorksheets().Add();
    wb->GetWorksheets().Add()->SetName("My Sheet");
    for (const Row& r : table) {
        // Column 1 is read as a base-10 number. For "global" rows it holds a record id rather than
        // a row.
        const int row = std::stoi(r.F[1]), col = std::stoi(r.F[2]);
        if (r.F[0] == "cell") {
            // Cell formulas in the table have no leading "="; array formulas are passed unchanged.
            ASSERT_EQ(s1->SetCellFormula(row, col, "=" + r.F[3]), 1) << r.F[3];
        } else if (r.F[0] == "array") {
            // Columns 5 and 6 give the area's last row and last column.
            ASSERT_EQ(s1->SetCellArrayFormula(XLSArea{row, col, std::stoi(r.F[5]), std::stoi(r.F[6])}, r.F[3]), 1)
                << r.F[3];
        }
    }
    std::vector<uint8_t> s;
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*wb, s), 1);
    std::map<std::pair<int, int>, std::string> formula, array;
    std::map<int, std::vector<std::string>> globals;
    int sheet = 0;
    std::pair<int, int> last;
    // One pass over the stream sorts the records into global record bodies, FORMULA token bytes
    // keyed by (row, column), and ARRAY bodies.
    for (size_t p = 0; p + 4 <= s.size();) {
        const uint16_t id = uint16_t(s[p] | (s[p + 1] << 8)), len = uint16_t(s[p + 2] | (s[p + 3] << 8));
        const std::vector<uint8_t> body(s.begin() + p + 4, s.begin() + p + 4 + len);
        p += 4 + len;
        // sheet stays 0 until the first such record. Globals are therefore only gathered before
        // it, and cell records only while sheet is 1, the first worksheet.
        if (id == 0x0809 && body[2] == 0x10) ++sheet;
        if (sheet == 0 && (id == 0x0017 || id == 0x01AE)) globals[id].push_back(ToHex(body));
        if (sheet == 1 && id == 0x0006) {
            // The row and column are read little-endian from the first four body bytes.
            last = {body[0] | (body[1] << 8), body[2] | (body[3] << 8)};
            // Keeps the bytes from offset 20 on, the part the table's column 4 holds.
            formula[last] = ToHex(std::vector<uint8_t>(body.begin() + 20, body.end()));
        }
        // Stored under the cell of the FORMULA record just before it, so an array row must name
        // that cell in the table.
        if (sheet == 1 && id == 0x0221) array[last] = ToHex(body);
    }
    int compared = 0;
    for (const Row& r : table) {
        const int row = std::stoi(r.F[1]), col = std::stoi(r.F[2]);
        if (r.F[0] == "global") {
            const auto& g = globals[row];
            // A global row passes if any record with that id has the expected bytes; order and
            // count are not checked.
            EXPECT_NE(std::find(g.begin(), g.end(), r.F[4]), g.end()) << "record " << row << ": " << r.F[4];
            continue;
        }
        const std::string ours = r.F[0] == "array" ? array[{row, col}] : formula[{row, col}];
        // A listed row must still differ from the table. Once it matches, the test fails and asks
        // for the entry to be dropped.
        if (r.F[0] == "cell" && kDiffer.count(row)) {
            EXPECT_NE(ours, r.F[4]) << r.F[3] << " now matches: drop it from the list (" << kDiffer.at(row) << ")";
            continue;
        }
        EXPECT_EQ(ours, r.F[4]) << r.F[0] << " " << r.F[3];
        ++compared;
    }
    // A shrunken table or rows wrongly skipped cannot pass with only a few comparisons.
    EXPECT_GE(compared, 40);
}

} // namespace formula_golden_test
