// Form controls and grouped shapes kept from .xls files, in the .xlsx the user saves: the legacy
// drawing's control shapes and their properties parts, the drawing's group shape, the loss lists
// both ways, and an .xlsx group read back as its pieces.
#include "spreadsheet/formats/XLSSaveLosses.h"
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/FormControlsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace qmtest::controls;

std::filesystem::path Fixture() { return qmtest::SourceDir() / "tests/spreadsheet/data/drawing/lo_controls.xls"; }

std::string FileBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string Part(const std::string& xlsx, const std::string& name) {
    std::string out;
    EXPECT_TRUE(qm::xls::ZipReader(xlsx).Read(name, out)) << name;
    return out;
}

bool Has(const std::vector<std::string>& list, const std::string& line) {
    return std::find(list.begin(), list.end(), line) != list.end();
}

} // namespace

TEST(FormControls, LibreOfficeFixtureGoesToXlsxAndComesBackAsPieces) {
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, Fixture().string(), &error), xlsOk) << error;
    EXPECT_TRUE(qm::xls::PlannedSaveLosses(*book, xlsFormatXLSX).empty());
    qmtest::TempDir dir;
    const auto path = dir.path() / "c.xlsx";
    ASSERT_EQ(book->SaveAsFormat(path.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    const std::string xlsx = FileBytes(path);

    const std::string vml = Part(xlsx, "xl/drawings/vmlDrawing1.vml");
    for (const char* piece : {"ObjectType=\"Checkbox\"", "<x:FmlaLink>$B$2</x:FmlaLink>", "ObjectType=\"List\"",
                              "<x:FmlaRange>$D$1:$D$4</x:FmlaRange>", "<x:FmlaLink>$B$3</x:FmlaLink>",
                              "ObjectType=\"Drop\"", "<x:DropLines>5</x:DropLines>", "ObjectType=\"Button\"",
                              ">按钮</font>", "ObjectType=\"Radio\"", "<x:FmlaLink>$B$5</x:FmlaLink>"})
        EXPECT_NE(vml.find(piece), std::string::npos) << piece << "\n" << vml;
    const std::string types = Part(xlsx, "[Content_Types].xml");
    EXPECT_NE(types.find("<Override PartName=\"/xl/ctrlProps/ctrlProp1025.xml\" "
                         "ContentType=\"application/vnd.ms-excel.controlproperties+xml\""),
              std::string::npos)
        << types;
    EXPECT_NE(Part(xlsx, "xl/ctrlProps/ctrlProp1026.xml").find("objectType=\"List\""), std::string::npos);
    EXPECT_NE(Part(xlsx, "xl/worksheets/_rels/sheet1.xml.rels").find("../ctrlProps/ctrlProp1029.xml"),
              std::string::npos);
    const std::string drawing = Part(xlsx, "xl/drawings/drawing1.xml");
    for (const char* piece : {"<xdr:grpSp>", "<a:chOff ", "<xdr:pic>", "<a:t>组内文字</a:t>"})
        EXPECT_NE(drawing.find(piece), std::string::npos) << piece << "\n" << drawing;

    // Read back: the group as a picture and a text box inside the group's box, the controls named.
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*back, path.string(), &error), xlsOk) << error;
    const auto losses = back->GetLoadLosses();
    EXPECT_TRUE(Has(losses, "工作表“Sheet1”中的组合图形已拆开")) << testing::PrintToString(losses);
    EXPECT_TRUE(Has(losses, "工作表“Sheet1”中的控件未读入")) << testing::PrintToString(losses);
    const TMsoDrawing& d = back->GetWorksheets().RawItem(1)->Drawing();
    const MSOShapeKept* group = nullptr;
    for (const auto& s : book->GetWorksheets().RawItem(1)->Drawing().Shapes().All())
        if (s->GetKind() == TMsoShapeContainer::skKept && static_cast<const MSOShapeKept&>(*s).IsGroup)
            group = static_cast<const MSOShapeKept*>(s.get());
    ASSERT_TRUE(group);
    int pictures = 0, boxes = 0;
    for (const auto& s : d.Shapes().All()) {
        const XLSShapeAnchor& a = *s->GetAnchor();
        if (s->GetKind() == TMsoShapeContainer::skPictureFrame) ++pictures;
        else if (s->GetKind() == TMsoShapeContainer::skDrawn) {
            ++boxes;
            EXPECT_EQ(static_cast<const XLSDrawnShape&>(*s).Text, u"组内文字");
        } else continue;
        // Within the columns the group spans (C..E).
        EXPECT_GE(a.Col1, 2);
        EXPECT_LE(a.Col2, 4);
    }
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(back->SaveAsFormat((dir.path() / "again.xls").string(), xlsFormatBIFF8), xlsOk);
}

TEST(FormControls, EachKindWritesItsSettings) {
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& s = *book->GetWorksheets().Add();
    book->GetWorksheets().Add()->SetName("其它 表");
    const int entry = book->ExternSheet().GetSheetRef(2, 2);
    ASSERT_GE(entry, 0);
    // Scroll-bar data: value, min, max, step, page, horizontal; then its link (3-D, other sheet).
    const auto sbs = [](uint16_t val, uint16_t min, uint16_t max, uint16_t inc, uint16_t page, uint16_t horiz) {
        return Sub(0x000C, {0, 0, val, min, max, inc, page, horiz, 16, 1});
    };
    // Token size, four unused bytes, a 3-D reference (C5 of the second sheet), a padding byte.
    const auto link3d =
        SubBytes(0x000E, {7, 0, 0, 0, 0, 0, 0x3A, uint8_t(entry), uint8_t(entry >> 8), 4, 0, 2, 0xC0, 0});
    struct Case {
        uint16_t Type;
        std::vector<uint8_t> Body;
        std::u16string Text;
        std::vector<std::string> Want;
    } cases[] = {
        {17,
         Obj(17, 1, {sbs(3, 0, 50, 2, 5, 1), link3d}),
         u"",
         {"ObjectType=\"Scroll\"", "<x:FmlaLink>'其它 表'!$C$5</x:FmlaLink>", "<x:Val>3</x:Val>", "<x:Max>50</x:Max>",
          "<x:Inc>2</x:Inc>", "<x:Page>5</x:Page>", "<x:Horiz />"}},
        {16, Obj(16, 2, {sbs(4, 1, 9, 1, 1, 0)}), u"", {"ObjectType=\"Spin\"", "<x:Min>1</x:Min>", "<x:Val>4</x:Val>"}},
        {19, Obj(19, 3, {}), u"分组", {"ObjectType=\"GBox\"", ">分组</font>"}},
        {14, Obj(14, 4, {}), u"标签", {"ObjectType=\"Label\"", ">标签</font>"}},
        // A check box of the BIFF8 layout: its link with a size of the whole, then its data (checked).
        {11,
         Obj(11, 5, {SubBytes(0x0014, {12, 0, 5, 0, 0, 0, 0, 0, 0x24, 2, 0, 3, 0xC0, 0}), Sub(0x0012, {1, 0, 0, 0})}),
         u"是\n否",
         {"ObjectType=\"Checkbox\"", "<x:FmlaLink>$D$3</x:FmlaLink>", "<x:Checked>1</x:Checked>",
          ">是<br />否</font>"}},
    };
    for (Case& c : cases) AddControl(s, c.Type, c.Body, c.Text);
    // A filter's arrow and a validation's list are not form controls of the sheet.
    AddControl(s, 20, Obj(20, 6, {}, 0x0100));
    AddControl(s, 20, Obj(20, 7, {Sub(0x0013, {0, 0, 0, 0x0600, 0, 0, 8, 0})}));
    EXPECT_TRUE(qm::xls::PlannedSaveLosses(*book, xlsFormatXLSX).empty());
    std::string xlsx, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error), 1) << error;
    const std::string vml = Part(xlsx, "xl/drawings/vmlDrawing1.vml");
    for (const Case& c : cases)
        for (const std::string& piece : c.Want) EXPECT_NE(vml.find(piece), std::string::npos) << piece << "\n" << vml;
    EXPECT_EQ(vml.find("ObjectType=\"Drop\""), std::string::npos) << vml;
    EXPECT_NE(Part(xlsx, "xl/ctrlProps/ctrlProp1025.xml").find("fmlaLink=\"'其它 表'!$C$5\""), std::string::npos);
    EXPECT_NE(Part(xlsx, "xl/ctrlProps/ctrlProp1029.xml").find("checked=\"Checked\""), std::string::npos);
}
