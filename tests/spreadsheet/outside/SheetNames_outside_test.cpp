// Sheet names in the formulas of our .xlsx: a plain name goes bare, a name that needs them keeps
// its quotes. Gnumeric, which reads no quoted name inside an intersection, computes both.
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

TEST(SheetNamesOutside, GnumericComputesIntersectionsOfOurXlsx) {
    QM_NEED_READERS(qmtest::Reader::Ssconvert);
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& first = *book->GetWorksheets().Add();
    for (const char* name : {"Sheet2", "My Sheet"}) {
        IXLSWorksheet& s = *book->GetWorksheets().Add();
        s.SetName(name);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c) s.SetCellValue(r, c, XLSVariant(double((r + 1) * 10 + c + 1)));
    }
    ASSERT_EQ(first.SetCellFormula(0, 0, "=SUM(Sheet2!A1:B2 Sheet2!B1:B3)"), 1);
    ASSERT_EQ(first.SetCellFormula(1, 0, "='My Sheet'!B3*2"), 1);
    const std::filesystem::path xlsx = dir.path() / "names.xlsx", csv = dir.path() / "names.csv";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
    const qmtest::RunResult r = qmtest::Run({"ssconvert", "--recalc", xlsx.string(), csv.string()});
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(r.output.find("Invalid"), std::string::npos) << r.output;
    std::ifstream in(csv);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(qmtest::Lines(text.str()), (std::vector<std::string>{"34", "64"}));
}
