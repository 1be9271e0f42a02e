// Form controls held as values: an .xlsx keeps what an .xls can't (a caption past 255 characters,
// a link or input range beyond the .xls grid), and only the .xls save cuts or leaves it out,
// naming what it leaves out.
#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/XLSSaveLosses.h"
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXControls.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/ControlValuesFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Kind, caption length, link and input range of each control.
std::vector<std::string> Controls(TXLSWorkbook& book) {
    std::vector<std::string> out;
    for (const qm::xls::XLSFormControl& c : qm::xls::xlsxout::FormControlsOf(*book.GetWorksheets().RawItem(1)))
        out.push_back(qmtest::controls::KindNumber(c.Kind) + " " + std::to_string(c.Text.size()) + " " + c.Link + " " +
                      c.Range);
    return out;
}

} // namespace

TEST(ControlValues, XlsxKeepsWhatTheXlsSaveCutsAndNames) {
    const std::vector<std::string> all = {"7 300  ", "11 2 $IW$1 ", "18 0 $B$1 $A$70000:$A$70002"};
    std::string error;
    auto book = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*book, qmtest::controls::WideControlsXlsx(), &error), 1) << error;
    EXPECT_TRUE(book->GetLoadLosses().empty());
    EXPECT_EQ(Controls(*book), all);

    // .xlsx to .xlsx: nothing is cut, nothing named.
    EXPECT_TRUE(qm::xls::PlannedSaveLosses(*book, xlsFormatXLSX).empty());
    std::string again;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, again, {}, &error), 1) << error;
    std::string vml;
    ASSERT_TRUE(qm::xls::ZipReader(again).Read("xl/drawings/vmlDrawing1.vml", vml));
    EXPECT_NE(vml.find(qm::Utf16ToUtf8(std::u16string(300, u'按'))), std::string::npos);
    EXPECT_NE(vml.find("<x:FmlaLink>$IW$1</x:FmlaLink>"), std::string::npos) << vml;
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*back, again, &error), 1) << error;
    EXPECT_EQ(Controls(*back), all);

    // The .xls cuts the caption and leaves out the two controls it can't link, naming them; a
    // second save writes the same.
    qmtest::TempDir dir;
    const auto xls = dir.path() / "wide.xls";
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
        EXPECT_EQ(book->GetSaveLosses(),
                  (std::vector<std::string>{"工作表“Sheet1”中有 1 个控件的标题超过 255 个字符，超出部分未保存",
                                            "工作表“Sheet1”中有 2 个组合图形或控件超出 .xls 文件的范围，未保存"}));
        auto fromXls = TXLSWorkbook::Create();
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*fromXls, xls.string(), &error), xlsOk) << error;
        EXPECT_EQ(Controls(*fromXls), (std::vector<std::string>{"7 255  "})) << pass;
    }
    // The model itself still holds all three.
    EXPECT_EQ(Controls(*book), all);
}
