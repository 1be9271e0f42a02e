// Headers and footers of even pages and of the first page, a footer longer than an .xls record
// holds, and the page setup's print flags, from an openpyxl workbook through our .xlsx (judged by
// openpyxl) and our .xls (judged by LibreOffice, opened and saved again as .xlsx for openpyxl).
#include "spreadsheet/model/XLSSettings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/Outside.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace headersfooters {

using qmtest::Reader;
namespace fs = std::filesystem;

// The odd footer's left part: 254 UTF-16 units with its "&L", then a character of two units the
// .xls save must not split, then more.
const char* kMake = R"PY(
import sys
from openpyxl import Workbook
wb = Workbook()
ws = wb.active
ws["A1"] = 1
ws.oddHeader.center.text = "奇数页"
ws.oddFooter.left.text = "页" + "a" * 251 + "\U0001F600" + "b" * 40
ws.evenHeader.center.text = "偶数页 &P"
ws.evenFooter.right.text = "偶"
ws.firstHeader.left.text = "首页"
ws.firstFooter.center.text = "第一页"
ws.HeaderFooter.differentOddEven = True
ws.HeaderFooter.differentFirst = True
ws.HeaderFooter.scaleWithDoc = False
ps = ws.page_setup
ps.pageOrder = "overThenDown"
ps.blackAndWhite = True
ps.draft = True
ps.copies = 2
ps.cellComments = "asDisplayed"
ps.firstPageNumber = 5
ps.useFirstPageNumber = True
wb.save(sys.argv[1])
)PY";

const char* kDump = R"PY(
import sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1]).active
hf = ws.HeaderFooter
print("flags", hf.differentOddEven, hf.differentFirst, hf.scaleWithDoc)
for name in ("oddHeader", "oddFooter", "evenHeader", "evenFooter", "firstHeader", "firstFooter"):
    h = getattr(ws, name)
    print(name, repr(h.left.text), repr(h.center.text), repr(h.right.text))
ps = ws.page_setup
print("setup", ps.pageOrder, ps.blackAndWhite, ps.draft, ps.copies, ps.cellComments, ps.firstPageNumber,
      ps.useFirstPageNumber)
)PY";

// The odd footer and header as another reader shows them.
const char* kOdd = R"PY(
import sys
from openpyxl import load_workbook
ws = load_workbook(sys.argv[1]).active
print(repr(ws.oddHeader.center.text))
print(repr(ws.oddFooter.left.text))
)PY";

} // namespace headersfooters

TEST(HeadersFootersOutside, EvenFirstAndLongOnesKeptThroughXlsxAndCutAndNamedByXls) {
    QM_NEED_READERS(qmtest::Reader::Openpyxl, qmtest::Reader::LibreOffice);
    qmtest::TempDir dir;
    const std::filesystem::path foreign = dir.path() / "foreign.xlsx", ours = dir.path() / "ours.xlsx",
                                xls = dir.path() / "ours.xls", lo = dir.path() / "lo";
    qmtest::PythonOutput(headersfooters::kMake, {foreign.string()});
    auto wb = TXLSWorkbook::Create();
    ASSERT_EQ(wb->Open(foreign.string()), xlsOk);
    EXPECT_TRUE(wb->GetLoadLosses().empty()) << qmtest::Joined(wb->GetLoadLosses());
    const TXLSPageSetup& p = wb->GetWorksheets().GetItem(1)->PageSetup();
    EXPECT_TRUE(p.DifferentOddEven && p.DifferentFirst && !p.ScaleWithDoc);
    EXPECT_GT(p.FooterText().size(), 255u);

    ASSERT_EQ(wb->SaveAsFormat(ours.string(), xlsFormatXLSX), xlsOk);
    EXPECT_TRUE(wb->GetSaveLosses().empty()) << qmtest::Joined(wb->GetSaveLosses());
    const std::string source = qmtest::PythonOutput(headersfooters::kDump, {foreign.string()});
    ASSERT_NE(source.find("'偶数页 &P'"), std::string::npos) << source;
    EXPECT_EQ(qmtest::PythonOutput(headersfooters::kDump, {ours.string()}), source);

    ASSERT_EQ(wb->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk);
    const std::vector<std::string> losses = wb->GetSaveLosses();
    EXPECT_TRUE(qmtest::AnyLineHolds(losses, "的偶数页和首页页眉页脚未保存到 .xls 文件")) << qmtest::Joined(losses);
    EXPECT_TRUE(qmtest::AnyLineHolds(losses, "页眉或页脚超过 255 个字符，超出部分未保存到 .xls 文件"))
        << qmtest::Joined(losses);
    EXPECT_TRUE(qmtest::AnyLineHolds(losses, "随文档缩放")) << qmtest::Joined(losses);

    // The .xls footer stops before the character it can't hold whole.
    const qmtest::RunResult r = qmtest::ConvertWithLibreOffice({xls}, "xlsx", lo);
    ASSERT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(qmtest::PythonOutput(headersfooters::kOdd, {qmtest::Converted(xls, lo, "xlsx").string()}),
              "'奇数页'\n'页" + std::string(251, 'a') + "'\n");
    // What the .xls keeps of the page setup comes back.
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(back->Open(xls.string()), xlsOk);
    const TXLSPageSetup& q = back->GetWorksheets().GetItem(1)->PageSetup();
    EXPECT_EQ(q.GetOrder(), xlsOverThenDown);
    EXPECT_TRUE(q.BlackAndWhite && q.Draft && q.PrintNotes);
    EXPECT_EQ(q.FirstPageNumber, 5);
}
