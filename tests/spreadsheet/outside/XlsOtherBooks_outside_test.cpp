// An .xls whose formulas refer to another workbook (LibreOffice's and Gnumeric's): the cells keep
// the results the file holds, the formulas and the link are named, and every save carries the
// numbers, as the programs reading our files show them.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace qm::xls;
namespace fs = std::filesystem;

namespace {

std::string FileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

double Number(IXLSWorksheet& s, int32_t row, int32_t column) {
    const XLSVariant v = s.GetCellValue(row, column);
    const double* d = std::get_if<double>(&v);
    return d ? *d : -1;
}

} // namespace

TEST(XlsOtherBooksOutside, ReferencesIntoAnotherWorkbookKeepTheirResultsOnEveryPath) {
    QM_NEED_READERS(qmtest::Reader::Xlrd, qmtest::Reader::Openpyxl);
    // LibreOffice writes the link (SUPBOOK, EXTERNSHEET, 3-D references into it); Gnumeric, which
    // reads no link, writes =#REF! with the result the file had.
    const struct {
        const char* File;
        std::vector<std::string> Losses;
    } files[] = {
        {"foreign/lo_extref.xls",
         {"工作表“汇总”中 2 个公式未读入，只保留了计算结果（第一个在 C1）", "文件中的外部链接未读入"}},
        {"foreign/gnumeric_extref.xls", {"工作表“汇总”中 2 个公式未读入，只保留了计算结果（第一个在 C1）"}},
    };
    for (const auto& [name, expected] : files) {
        SCOPED_TRACE(name);
        qmtest::TempDir dir;
        auto book = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(LoadWorkbookFromFile(*book, qmtest::DataFile(name).string(), &error), xlsOk) << error;
        IXLSWorksheet& s = *book->GetWorksheets().RawItem(1);
        EXPECT_EQ(Number(s, 0, 2), 7.5);
        EXPECT_EQ(Number(s, 1, 2), 72);
        // The workbook's own formula stays one, and computes from the kept value.
        EXPECT_EQ(s.GetCellFormulaText(2, 2), "C1*2");
        EXPECT_EQ(Number(s, 2, 2), 15);
        EXPECT_EQ(book->GetLoadLosses(), expected);

        const fs::path xlsx = dir.path() / "a.xlsx", xls = dir.path() / "a.xls";
        ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk);
        ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
        const std::string read = qmtest::PythonOutput(R"PY(
import sys, openpyxl, xlrd
ws = openpyxl.load_workbook(sys.argv[1], data_only=True).active
print("xlsx", ws["C1"].value, ws["C2"].value, ws["C3"].value)
s = xlrd.open_workbook(sys.argv[2]).sheet_by_index(0)
print("xls", s.cell_value(0, 2), s.cell_value(1, 2), s.cell_value(2, 2))
)PY",
                                                      {xlsx.string(), xls.string()});
        EXPECT_EQ(read, "xlsx 7.5 72 15\nxls 7.5 72.0 15.0\n");
        for (int format : {xlsFormatCSV, xlsFormatHTML, xlsFormatRTF}) {
            const fs::path out = dir.path() / ("out" + std::to_string(format));
            ASSERT_EQ(book->SaveAsFormat(out.string(), format), xlsOk) << format;
            const std::string text = FileText(out);
            EXPECT_EQ(text.find("#REF!"), std::string::npos) << format << text;
            EXPECT_NE(text.find("72"), std::string::npos) << format << text;
            EXPECT_NE(text.find("7.5"), std::string::npos) << format << text;
        }
    }
}
