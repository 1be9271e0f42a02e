// Everyday workbooks of other writers (openpyxl, the XlsxWriter libraries, the office suite and
// Gnumeric, each a typical report: merged title, frozen header row, borders, number formats,
// filter, validation, note, text box, print settings) name nothing: not on load, not on either
// save, not when our saves are read again, beyond what they hold that the model has no place
// for. A line here teaches clerks to ignore the lines that matter.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace everyday_files_test {

namespace fs = std::filesystem;
using namespace qm::xls;

namespace {

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

} // namespace

TEST(EverydayFiles, OtherWritersReportsNameNothingOnLoadAndOnEverySave) {
    // What these files hold that the model does not, and so is named on load: Gnumeric turns
    // iteration on in every workbook and sets its web-publishing options; XlsxWriter's text box is
    // filled and outlined in theme colours. Nothing else may be named.
    const std::map<std::string, std::vector<std::string>> held = {
        {"xlsxwriter_report.xlsx", {"工作表“报表”中的图形“TextBox 1”的主题颜色、渐变或图案填充未读入"}},
        {"gnumeric_report.xlsx", {"工作簿中的<calcPr> 的属性 iterate未读入", "工作簿中的网页发布设置未读入"}},
        {"gnumeric_report.xls", {"文件中的迭代计算设置未读入"}},
        // One embedded object, named once: not again for its stand-in picture, its drawing shape
        // or its bytes.
        {"ole_object.xlsx", {"工作表“报表”中的嵌入对象未读入"}},
    };
    qmtest::TempDir dir;
    for (const char* name :
         {"openpyxl_report.xlsx", "xlsxwriter_report.xlsx", "libxlsxwriter_report.xlsx", "lo_report.xlsx",
          "lo_report.xls", "gnumeric_report.xlsx", "gnumeric_report.xls", "ole_object.xlsx"}) {
        SCOPED_TRACE(name);
        auto book = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(LoadWorkbookFromFile(*book, qmtest::DataFile(std::string("everyday/") + name).string(), &error),
                  xlsOk)
            << error;
        const auto it = held.find(name);
        EXPECT_EQ(book->GetLoadLosses(), it == held.end() ? std::vector<std::string>{} : it->second)
            << Joined(book->GetLoadLosses());
        ASSERT_EQ(book->GetWorksheets().GetCount(), 2);
        for (const auto& [format, ext] : {std::pair{xlsFormatXLSX, ".xlsx"}, std::pair{xlsFormatBIFF8, ".xls"}}) {
            const fs::path out = dir.path() / (std::string(name) + ext);
            ASSERT_EQ(book->SaveAsFormat(out.string(), format), xlsOk) << ext;
            EXPECT_TRUE(book->GetSaveLosses().empty()) << ext << "\n" << Joined(book->GetSaveLosses());
            auto again = TXLSWorkbook::Create();
            ASSERT_EQ(LoadWorkbookFromFile(*again, out.string(), &error), xlsOk) << ext << error;
            EXPECT_TRUE(again->GetLoadLosses().empty()) << ext << "\n" << Joined(again->GetLoadLosses());
        }
    }
}

} // namespace everyday_files_test
