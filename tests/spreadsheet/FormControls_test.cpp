// Form controls and grouped shapes kept from .xls files, in the .xlsx the user saves: the legacy
// drawing's control shapes and their properties parts, the drawing's group shape, the loss lists
// both ways, an .xlsx group read back as a group (one holding what can't come in as its pieces),
// and the controls of an .xlsx (ours and another writer's) read back into the model and saved
// again.
#include "spreadsheet/formats/XLSSaveLosses.h"
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSClientAnchor.h"
#include "spreadsheet/formats/biff/XLSKeptShapes.h"
#include "spreadsheet/formats/ooxml/XLSXControls.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/formula/XLSExternSheet.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/FormControlsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace form_controls_test {

namespace {

using namespace qmtest::controls;

// Three tests start from this one .xls fixture; they expect its first sheet to hold the form
// controls and the picture-and-text-box group checked below.
std::filesystem::path Fixture() { return qmtest::DataFile("drawing/lo_controls.xls"); }

// Reads the whole file in binary mode through stream iterators. A file that cannot be opened gives
// an empty string, with no error of its own.
std::string FileBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A part absent from the package is a non-fatal failure that names it. The caller then gets an
// empty string, so its later find checks fail instead of crashing.
std::string Part(const std::string& xlsx, const std::string& name) {
    std::string out;
    EXPECT_TRUE(qm::xls::ZipReader(xlsx).Read(name, out)) << name;
    return out;
}

// The package with one part's text replaced.
std::string WithPart(const std::string& xlsx, const std::string& part, const std::string& text) {
    const qm::xls::ZipReader in(xlsx);
    qm::xls::MemorySink sink;
    qm::xls::ZipWriter out(sink);
    for (size_t i = 0; i < in.Count(); ++i) {
        const std::string name = in.Entry(i).Name;
        // Directory entries (names ending in '/') are skipped; only file entries are copied into
        // the new archive.
        if (name.back() == '/') continue;
        out.BeginEntry(name);
        // The replaced part keeps its place in the archive order. A part name not already in the
        // package is never added; WithParts below does that.
        out.Write(name == part ? text : in.Read(i));
        out.EndEntry();
    }
    // Finish closes the archive before its bytes are taken from the sink.
    out.Finish();
    return sink.Bytes;
}

} // namespace

namespace {

// Each group of the sheet as every writer sees it: its anchor, its box and each child's kind, box,
// picture bytes and text.
std::vector<std::string> Groups(TXLSWorkbook& book) {
    std::vector<std::string> out;
    const TMsoDrawing& d = book.GetWorksheets().RawItem(1)->Drawing();
    for (const auto& s : d.Shapes().All()) {
        // Only shapes held as records and carrying a group value count; single shapes and controls
        // are left out.
        if (!s->HeldAsRecords() || !s->GroupValue()) continue;
        const qm::xls::XLSShapeGroup& g = *s->GroupValue();
        const XLSShapeAnchor& a = *s->GetAnchor();
        std::string line;
        // The anchor's placement, cells and EMU offsets, then the group's own coordinate box, each
        // followed by a comma. For example "0,1,0,1,0,5,0,9,0,0,0,100,100," is placement 0, from
        // column 1 row 1 to column 5 row 9 with zero offsets, and a box from 0,0 to 100,100.
        for (int64_t v :
             {int64_t(a.Placement), int64_t(a.Col1), a.Dx1Emu, int64_t(a.Row1), a.Dy1Emu, int64_t(a.Col2), a.Dx2Emu,
              int64_t(a.Row2), a.Dy2Emu, int64_t(g.Left), int64_t(g.Top), int64_t(g.Right), int64_t(g.Bottom)})
            line += std::to_string(v) + ",";
        for (const auto& child : g.Children) {
            const TMsoShapeContainer& c = *child;
            // A child's box is its InGroup rectangle in the group's coordinates, not in cells.
            // That is why it survives the trips between formats unchanged.
            const TMsoShapeContainer::ChildBox& box = c.InGroup;
            // A child is labelled "picture" or "textbox" by its kind, or else by its preset
            // geometry name such as "rect". Its text follows in UTF-8.
            line += " [" +
                    (c.GetKind() == XLSShapeKind::Picture   ? std::string("picture")
                     : c.GetKind() == XLSShapeKind::TextBox ? std::string("textbox")
                                                            : c.Shape.Preset) +
                    " " + std::to_string(box.Left) + "," + std::to_string(box.Top) + "," + std::to_string(box.Right) +
                    "," + std::to_string(box.Bottom) + " " + qm::Utf16ToUtf8(c.Shape.Text);
            // PictureIndex counts from 1, and 0 means no picture, so index minus one goes to the
            // pictures store. Only the byte count is recorded, so pictures from different writers
            // compare by size.
            if (const TMSOPicture* p =
                    c.Shape.PictureIndex ? d.Group().Pictures().Get(int(c.Shape.PictureIndex) - 1) : nullptr)
                line += " picture " + std::to_string(p->Data.size());
            line += "]";
        }
        // One line per group, in the order of Shapes().All(), so comparing two vectors also checks
        // the order.
        out.push_back(line);
    }
    return out;
}

} // namespace

TEST(FormControls, LibreOfficeFixtureGoesToXlsxAndComesBackAsAGroup) {
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, Fixture().string(), &error), xlsOk) << error;
    // The fixture holds nothing the .xlsx writer plans to drop. An empty planned-loss list is
    // required before the save.
    EXPECT_TRUE(qm::xls::PlannedSaveLosses(*book, xlsFormatXLSX).empty());
    qmtest::TempDir dir;
    const auto path = dir.path() / "c.xlsx";
    ASSERT_EQ(book->SaveAsFormat(path.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    const std::string xlsx = FileBytes(path);

    // Each piece is searched on its own, so order in the part does not matter. Together they
    // require the check box, list, drop-down, button with its caption, and radio button, with
    // their linked cells and the list's source range.
    const std::string vml = Part(xlsx, "xl/drawings/vmlDrawing1.vml");
    for (const char* piece : {"ObjectType=\"Checkbox\"", "<x:FmlaLink>$B$2</x:FmlaLink>", "ObjectType=\"List\"",
                              "<x:FmlaRange>$D$1:$D$4</x:FmlaRange>", "<x:FmlaLink>$B$3</x:FmlaLink>",
                              "ObjectType=\"Drop\"", "<x:DropLines>5</x:DropLines>", "ObjectType=\"Button\"",
                              ">按钮</font>", "ObjectType=\"Radio\"", "<x:FmlaLink>$B$5</x:FmlaLink>"})
        EXPECT_NE(vml.find(piece), std::string::npos) << piece << "\n" << vml;
    // The content-types part must declare the first control-properties part with its own content
    // type, or readers would not know it.
    const std::string types = Part(xlsx, "[Content_Types].xml");
    EXPECT_NE(types.find("<Override PartName=\"/xl/ctrlProps/ctrlProp1025.xml\" "
                         "ContentType=\"application/vnd.ms-excel.controlproperties+xml\""),
              std::string::npos)
        << types;
    // The properties parts here are numbered from 1025. The list's part is 1026, and the sheet's
    // relationships reach as far as 1029.
    EXPECT_NE(Part(xlsx, "xl/ctrlProps/ctrlProp1026.xml").find("objectType=\"List\""), std::string::npos);
    EXPECT_NE(Part(xlsx, "xl/worksheets/_rels/sheet1.xml.rels").find("../ctrlProps/ctrlProp1029.xml"),
              std::string::npos);
    // The DrawingML part must carry the group: the group shape, its child offset, a picture, and
    // the text box's text.
    const std::string drawing = Part(xlsx, "xl/drawings/drawing1.xml");
    for (const char* piece : {"<xdr:grpSp>", "<a:chOff ", "<xdr:pic>", "<a:t>组内文字</a:t>"})
        EXPECT_NE(drawing.find(piece), std::string::npos) << piece << "\n" << drawing;

    // Read back: the group stays one group of a picture and a text box, with nothing named lost;
    // saved again, its drawing part is the same, and the .xls made of it holds the group too.
    auto back = TXLSWorkbook::Create();
    // The .xlsx just written loads with an empty load-loss list.
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*back, path.string(), &error), xlsOk) << error;
    EXPECT_EQ(back->GetLoadLosses(), std::vector<std::string>{});
    // The reference lines come from the book loaded from the .xls. Both the .xlsx read-back and
    // the later .xls read-back must match the source, not just each other.
    const auto want = Groups(*book);
    // The fixture has exactly one group. The pieces check that it holds a picture with bytes and a
    // text box with its text.
    ASSERT_EQ(want.size(), 1u);
    for (const char* piece : {"[picture ", " picture ", "[textbox ", " 组内文字]"})
        EXPECT_NE(want[0].find(piece), std::string::npos) << piece << " " << want[0];
    EXPECT_EQ(Groups(*back), want);
    std::string again;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*back, again, {}, &error), 1) << error;
    // Saving the read-back book again must give a byte-identical drawing part.
    EXPECT_EQ(Part(again, "xl/drawings/drawing1.xml"), drawing);
    const auto xls = dir.path() / "again.xls";
    ASSERT_EQ(back->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << back->GetLastSaveError();
    auto third = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*third, xls.string(), &error), xlsOk) << error;
    // A third trip, through BIFF8 and back, still gives the same group lines.
    EXPECT_EQ(Groups(*third), want);
    // The text's font (LibreOffice's, read from its first run) is what the .xls made here cuts, named.
    EXPECT_EQ(back->GetSaveLosses(), std::vector<std::string>{"工作表“Sheet1”中图形文字的字体未保存"});
    // fourth is the .xlsx of the book read from the .xls. Its drawing should differ from the first
    // only in the text run's properties.
    std::string fourth, plain = drawing;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*third, fourth, {}, &error), 1) << error;
    const std::string font = "<a:rPr lang=\"zh-CN\" sz=\"1200\"><a:latin typeface=\"DejaVu Sans\" /><a:ea "
                             "typeface=\"DejaVu Sans\" /></a:rPr>";
    // This assertion guards the replace below: if the font run were absent, find would return npos
    // and replace would throw.
    ASSERT_NE(plain.find(font), std::string::npos) << plain;
    // After the .xls trip the run loses its DejaVu font elements, and size 1200 becomes a bare
    // size 1100.
    plain.replace(plain.find(font), font.size(), "<a:rPr lang=\"zh-CN\" sz=\"1100\" />");
    EXPECT_EQ(Part(fourth, "xl/drawings/drawing1.xml"), plain);
}

TEST(FormControls, EachKindWritesItsSettings) {
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& s = *book->GetWorksheets().Add();
    // A second sheet whose name has a space, so a link to it must come out quoted in the VML.
    book->GetWorksheets().Add()->SetName("其它 表");
    // GetSheetRef(2, 2) gives an extern-sheet entry for the second sheet alone. The 3-D reference
    // stores entry minus one, hence the check that entry is at least 1.
    const int entry = book->ExternSheet().GetSheetRef(2, 2);
    ASSERT_GE(entry, 1);
    // Scroll-bar data: value, min, max, step, page, horizontal; then its link (3-D, other sheet).
    const auto sbs = [](uint16_t val, uint16_t min, uint16_t max, uint16_t inc, uint16_t page, uint16_t horiz) {
        // The six parameters fill word positions 2 to 7 of the sub-record. The first case passes
        // value 3, min 0, max 50, inc 2, page 5 and horizontal 1, so the VML must show Val 3, Max
        // 50, Inc 2, Page 5 and Horiz.
        return Sub(0x000C, {0, 0, val, min, max, inc, page, horiz, 16, 1});
    };
    // Token size, four unused bytes, a 3-D reference (C5 of the second sheet), a padding byte.
    const auto link3d =
        SubBytes(0x000E, {7, 0, 0, 0, 0, 0, 0x3A, uint8_t(entry - 1), uint8_t((entry - 1) >> 8), 4, 0, 2, 0xC0, 0});
    // Each case pairs an OBJ type and body with caption text and the VML fragments that control
    // must produce.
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
    // AddControl stacks each new shape two rows below the previous one, using the current shape
    // count, so the controls never share an anchor.
    for (Case& c : cases) AddControl(s, c.Type, c.Body, c.Text);
    // A filter's arrow and a validation's list are not form controls of the sheet.
    AddControl(s, 20, Obj(20, 6, {}, 0x0100));
    AddControl(s, 20, Obj(20, 7, {Sub(0x0013, {0, 0, 0, 0x0600, 0, 0, 8, 0})}));
    // Notes share the legacy drawing.
    s.Comments().GetOrAdd(0, 0)->SetTextUtf8("备注");
    // With the five controls, two skipped objects and a note, nothing is planned to be lost.
    EXPECT_TRUE(qm::xls::PlannedSaveLosses(*book, xlsFormatXLSX).empty());
    std::string xlsx, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error), 1) << error;
    const std::string vml = Part(xlsx, "xl/drawings/vmlDrawing1.vml");
    for (const Case& c : cases)
        for (const std::string& piece : c.Want) EXPECT_NE(vml.find(piece), std::string::npos) << piece << "\n" << vml;
    // Both type-20 objects were added, yet no drop-down appears in the VML.
    EXPECT_EQ(vml.find("ObjectType=\"Drop\""), std::string::npos) << vml;
    // The note shares the legacy drawing with the controls, and its text still goes to the
    // comments part.
    EXPECT_NE(vml.find("ObjectType=\"Note\""), std::string::npos) << vml;
    EXPECT_NE(Part(xlsx, "xl/comments1.xml").find("备注"), std::string::npos);
    // One shape id each.
    std::vector<std::string> ids;
    // Collects each ` id="_x0000_s…` attribute. Searching for '"' from at+6 starts past the
    // opening quote of the 5-character ` id="`, so it finds the closing quote.
    for (size_t at = vml.find(" id=\"_x0000_s"); at != std::string::npos; at = vml.find(" id=\"_x0000_s", at + 1))
        ids.push_back(vml.substr(at, vml.find('"', at + 6) - at));
    // Six ids: the five controls plus the note. The two type-20 objects get no shape.
    EXPECT_EQ(ids.size(), 6u);
    std::sort(ids.begin(), ids.end());
    // After sorting, unique returning end means no id appears twice.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    // The properties parts follow the order the controls were added: 1025 is the scroll bar with
    // its quoted cross-sheet link, and 1029 is the fifth control, the check box.
    EXPECT_NE(Part(xlsx, "xl/ctrlProps/ctrlProp1025.xml").find("fmlaLink=\"'其它 表'!$C$5\""), std::string::npos);
    EXPECT_NE(Part(xlsx, "xl/ctrlProps/ctrlProp1029.xml").find("checked=\"Checked\""), std::string::npos);
    // A button's macro that names no macro of the file's can't be written: the save says so.
    AddControl(s, 7, Obj(7, 8, {Sub(0x0004, {5, 0, 0})}), u"运行");
    // Exactly one planned loss now, for the control macro that cannot be written.
    EXPECT_EQ(qm::xls::PlannedSaveLosses(*book, xlsFormatXLSX),
              (std::vector<std::string>{"工作表“Sheet1”的控件所指定的宏未保存（.xlsx 文件暂不保存这些对象）"}));
}

// Another program's group: with a nested group and an object the reader can't take, each piece
// lands at its share of the anchor's box (4 columns, 8 rows from B2).
TEST(FormControls, XlsxGroupPiecesLandAtTheirShareOfTheBox) {
    auto book = TXLSWorkbook::Create();
    std::string error, xlsx;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*book, Fixture().string(), &error), xlsOk) << error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error), 1) << error;
    // Builds a shape whose offset and extent are in its parent's child coordinates, with one text
    // run. Every shape here shares id 5.
    const auto sp = [](const char* geometry, int x, int y, int cx, int cy, const char* text) {
        return std::string(
                   "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"5\" name=\"Shape 5\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>") +
               "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" +
               std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm><a:prstGeom prst=\"" + geometry +
               "\"/></xdr:spPr><xdr:txBody><a:bodyPr/><a:p><a:r><a:t>" + text +
               "</a:t></a:r></a:p></xdr:txBody></xdr:sp>";
    };
    // A group with child offset 0,0 and child extent chCx by chCy. A child's share of the group's
    // box is its offset and extent divided by that extent.
    const auto group = [](int x, int y, int cx, int cy, int chCx, int chCy, const std::string& inner) {
        return "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"2\" name=\"Group 2\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>"
               "<xdr:grpSpPr><a:xfrm><a:off x=\"" +
               std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(cx) +
               "\" cy=\"" + std::to_string(cy) + "\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"" + std::to_string(chCx) +
               "\" cy=\"" + std::to_string(chCy) + "\"/></a:xfrm></xdr:grpSpPr>" + inner + "</xdr:grpSp>";
    };
    // The anchor spans columns 1 to 5 and rows 1 to 9. The rect at 0..50 of 100 takes columns 1 to
    // 3 and rows 1 to 5. The ellipse fills its nested group, which sits at 50..100, so it takes
    // columns 3 to 5 and rows 5 to 9. The empty graphicFrame is the object the reader cannot take.
    const std::string drawing =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xdr:wsDr "
        "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor><xdr:from><xdr:col>1</"
        "xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></"
        "xdr:from><xdr:to><xdr:col>5</"
        "xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>" +
        group(0, 0, 1000, 1000, 100, 100,
              sp("rect", 0, 0, 50, 50, "左上") + group(50, 50, 50, 50, 10, 10, sp("ellipse", 0, 0, 10, 10, "右下")) +
                  "<xdr:graphicFrame/>") +
        "<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>";
    auto back = TXLSWorkbook::Create();
    // Only the drawing part of the package saved above is replaced; its relationships and other
    // parts stay as written.
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*back, WithPart(xlsx, "xl/drawings/drawing1.xml", drawing), &error), 1)
        << error;
    const auto losses = back->GetLoadLosses();
    // The first loss reports that the group was taken apart, and the second counts the one object
    // not read in.
    EXPECT_EQ(losses[0], "工作表“Sheet1”中的组合图形已拆开");
    EXPECT_EQ(losses[1], "工作表“Sheet1”中的组合图形中有 1 个对象未读入");
    std::vector<std::string> got;
    for (const auto& s : back->GetWorksheets().RawItem(1)->Drawing().Shapes().All()) {
        // Only drawn shapes count, so the control shapes read from the same book stay out of the
        // list.
        if (!s->IsDrawn()) continue;
        const XLSShapeAnchor& a = *s->GetAnchor();
        got.push_back(qm::Utf16ToUtf8(s->Shape.Text) + " " + s->Shape.Preset + " " + std::to_string(a.Col1) + "," +
                      std::to_string(a.Row1) + ":" + std::to_string(a.Col2) + "," + std::to_string(a.Row2));
    }
    // These are the cells traced in the drawing's worked example, each piece now a shape of its
    // own.
    EXPECT_EQ(got, (std::vector<std::string>{"左上 rect 1,1:3,5", "右下 ellipse 3,5:5,9"}));

    // Without the nested group and the stranger, the group stays one: a rectangle, an ellipse and
    // a flipped line in its own coordinates, the same in the .xls made of it.
    std::string line = sp("line", 10, 20, 30, 0, "");
    line.replace(line.find("<a:xfrm>"), 8, "<a:xfrm flipH=\"1\">");
    std::string flat = drawing;
    // From the first group opening to the end of the last group closing tag (12 characters), so
    // the outer group with its nested group and frame is replaced whole.
    const size_t from = flat.find("<xdr:grpSp>"), to = flat.rfind("</xdr:grpSp>") + 12;
    flat.replace(from, to - from,
                 group(0, 0, 1000, 1000, 100, 100,
                       sp("rect", 0, 0, 50, 50, "左上") + sp("ellipse", 50, 50, 50, 50, "右下") + line));
    auto kept = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*kept, WithPart(xlsx, "xl/drawings/drawing1.xml", flat), &error), 1) << error;
    EXPECT_EQ(kept->GetLoadLosses(), std::vector<std::string>{});
    // The line's box ends at 10+30 and 20+0, giving 10,20,40,20. The ellipse runs from 50,50 to
    // 100,100. The group keeps the anchor from column 1 row 1 to column 5 row 9.
    const std::vector<std::string> want = {"0,1,0,1,0,5,0,9,0,0,0,100,100, [rect 0,0,50,50 左上] "
                                           "[ellipse 50,50,100,100 右下] [line 10,20,40,20 ]"};
    EXPECT_EQ(Groups(*kept), want);
    qmtest::TempDir dir;
    const auto xls = dir.path() / "flat.xls";
    // The kept group goes through BIFF8 and back and must give the same lines.
    ASSERT_EQ(kept->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << kept->GetLastSaveError();
    auto again = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*again, xls.string(), &error), xlsOk) << error;
    EXPECT_EQ(Groups(*again), want);
    std::string out;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*again, out, {}, &error), 1) << error;
    const std::string part = Part(out, "xl/drawings/drawing1.xml");
    // The horizontal flip and the line's offset survive the .xls trip, back into the .xlsx
    // drawing.
    EXPECT_NE(part.find("<a:xfrm flipH=\"1\"><a:off x=\"10\" y=\"20\" />"), std::string::npos) << part;
}

namespace {

// Each form control of the sheet as the model gives it to every writer (its anchor as an .xls holds
// it, with xls).
std::vector<std::string> Controls(TXLSWorkbook& book, int sheet = 1, bool xls = false) {
    std::vector<std::string> out;
    const IXLSWorksheet& ws = *book.GetWorksheets().RawItem(sheet);
    // FormControlsOf gives the sheet's controls in the order every writer uses, so comparing lines
    // also compares order.
    for (const qm::xls::XLSFormControl& c : qm::xls::xlsxout::FormControlsOf(ws)) {
        // Every control here is expected to carry an anchor; value() throws on an empty optional.
        const XLSShapeAnchor& a = c.Anchor.value();
        // The kind is mapped back to its OBJ type number, so lines read 11 for a check box, 20 for
        // a drop-down and 17 for a scroll bar.
        std::string line =
            std::to_string(qm::xls::ObjTypeOfControlKind(c.Kind)) + " link=" + c.Link + " range=" + c.Range;
        // Eleven settings in a fixed order: checked, value, min, max, inc, page, horizontal, drop
        // lines, selection, selection type, hidden.
        for (int v : {c.Checked, c.Val, c.Min, c.Max, c.Inc, c.Page, int(c.Horizontal), c.DropLines, c.Sel, c.SelType,
                      int(c.Hidden)})
            line += " " + std::to_string(v);
        // The .xls client anchor is computed from the model anchor and the sheet. Its offsets are
        // fractions of the cell: 1/1024 of a column width and 1/256 of a row height.
        const qm::xls::TMsoFbtClientAnchor x = qm::xls::ClientOfAnchor(a, ws);
        if (xls)
            for (int v : {x.Flags, x.Col1, x.Dx1, x.Row1, x.Dy1, x.Col2, x.Dx2, x.Row2, x.Dy2})
                line += "," + std::to_string(v);
        else
            for (int64_t v : {int64_t(a.Placement), int64_t(a.Col1), a.Dx1Emu, int64_t(a.Row1), a.Dy1Emu,
                              int64_t(a.Col2), a.Dx2Emu, int64_t(a.Row2), a.Dy2Emu})
                line += "," + std::to_string(v);
        // The macro is appended only when present, so controls without one end at their text.
        out.push_back(line + " text=" + qm::Utf16ToUtf8(c.Text) + (c.Macro.empty() ? "" : " macro=" + c.Macro));
    }
    return out;
}

// Keeps names starting with the prefix, tested with rfind at position 0. Directory entries are
// dropped, and archive order is kept.
std::vector<std::string> PartNames(const std::string& xlsx, const std::string& prefix) {
    std::vector<std::string> names;
    const qm::xls::ZipReader z(xlsx);
    for (size_t i = 0; i < z.Count(); ++i)
        if (z.Entry(i).Name.rfind(prefix, 0) == 0 && z.Entry(i).Name.back() != '/') names.push_back(z.Entry(i).Name);
    return names;
}

// The kinds LibreOffice leaves out of its .xls files, as another program's .xls gives them.
std::shared_ptr<TXLSWorkbook> KindsBook() {
    // The first sheet gets the controls; the second exists only to be linked to by name.
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& s = *book->GetWorksheets().Add();
    book->GetWorksheets().Add()->SetName("其它 表");
    // The same extern-sheet entry as in EachKindWritesItsSettings, stored minus one in the scroll
    // bar's 3-D link.
    const int entry = book->ExternSheet().GetSheetRef(2, 2);
    const auto link =
        SubBytes(0x000E, {7, 0, 0, 0, 0, 0, 0x3A, uint8_t(entry - 1), uint8_t((entry - 1) >> 8), 4, 0, 2, 0xC0, 0});
    // Scroll bar, spin button, group box, label and check box, with the same bodies as the earlier
    // test's cases.
    AddControl(s, 17, Obj(17, 1, {Sub(0x000C, {0, 0, 3, 0, 50, 2, 5, 1, 16, 1}), link}));
    AddControl(s, 16, Obj(16, 2, {Sub(0x000C, {0, 0, 4, 1, 9, 1, 1, 0, 16, 1})}));
    AddControl(s, 19, Obj(19, 3, {}), u"分组");
    AddControl(s, 14, Obj(14, 4, {}), u"标签");
    AddControl(
        s, 11,
        Obj(11, 5, {SubBytes(0x0014, {12, 0, 5, 0, 0, 0, 0, 0, 0x24, 2, 0, 3, 0xC0, 0}), Sub(0x0012, {1, 0, 0, 0})}),
        u"是\n否");
    s.Drawing().Shapes().Get(4)->Anchor().Dx1Emu = 307781; // not a whole pixel: 517/1024 of the column
    s.Drawing().Shapes().Get(4)->Anchor().Dy2Emu = 63252;  // 100/256 of the row
    return book;
}

} // namespace

// Our .xlsx read back: every control comes in with its cells and settings, saves to the same
// control parts again, and an .xls made of it reads as the same controls.
TEST(FormControls, XlsxControlsComeInAndSaveAlike) {
    auto lo = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*lo, Fixture().string(), &error), xlsOk) << error;
    // The same round trips run for the fixture's controls and for the built kinds.
    for (const auto& book : {lo, KindsBook()}) {
        // Both the EMU and .xls forms are taken before any save, from the source book.
        const std::vector<std::string> want = Controls(*book), wantXls = Controls(*book, 1, true);
        ASSERT_GE(want.size(), 4u);
        std::string first, second;
        ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, first, {}, &error), 1) << error;
        auto back = TXLSWorkbook::Create();
        ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*back, first, &error), 1) << error;
        // No load loss may name the controls, or a control was dropped on reading.
        for (const std::string& loss : back->GetLoadLosses()) EXPECT_EQ(loss.find("控件"), std::string::npos) << loss;
        EXPECT_EQ(Controls(*back), want);

        ASSERT_EQ(qm::xls::SaveXLSXToBytes(*back, second, {}, &error), 1) << error;
        // The second .xlsx has a VML part identical to the first's.
        EXPECT_EQ(Part(second, "xl/drawings/vmlDrawing1.vml"), Part(first, "xl/drawings/vmlDrawing1.vml"));
        const auto parts = PartNames(first, "xl/ctrlProps/");
        // One properties part per control, with the same names in the same order on the second
        // save, and each part byte-identical.
        EXPECT_EQ(parts.size(), want.size());
        EXPECT_EQ(PartNames(second, "xl/ctrlProps/"), parts);
        for (const std::string& p : parts) EXPECT_EQ(Part(second, p), Part(first, p)) << p;

        qmtest::TempDir dir;
        const auto xls = dir.path() / "again.xls";
        ASSERT_EQ(back->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << back->GetLastSaveError();
        auto again = TXLSWorkbook::Create();
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*again, xls.string(), &error), xlsOk) << error;
        // The .xls read-back is compared in .xls anchor units. That is what the file stores, so
        // the EMU offsets may round, as with KindsBook's check box.
        EXPECT_EQ(Controls(*again, 1, true), wantXls);
    }
}

// A caption from an .xlsx longer than an .xls control holds is cut there, and the save says so.
TEST(FormControls, ALongCaptionCutForXlsIsNamed) {
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& s = *book->GetWorksheets().Add();
    // A 300-character label and a 255-character button: only the first is over the limit.
    AddControl(s, 14, Obj(14, 1, {}), std::u16string(300, u'字'));
    AddControl(s, 7, Obj(7, 2, {}), std::u16string(255, u'钮'));
    std::string bytes, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, bytes, {}, &error), 1) << error;
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*back, bytes, &error), 1) << error;
    qmtest::TempDir dir;
    const auto xls = dir.path() / "long.xls";
    ASSERT_EQ(back->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << back->GetLastSaveError();
    // Exactly one loss, counting one control, so a caption of exactly 255 characters is not cut.
    EXPECT_EQ(back->GetSaveLosses(), std::vector<std::string>{"工作表“" + s.GetName() +
                                                              "”中有 1 个控件的标题超过 255 个字符，超出部分未保存"});
    auto again = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*again, xls.string(), &error), xlsOk) << error;
    const auto controls = qm::xls::xlsxout::FormControlsOf(*again->GetWorksheets().RawItem(1));
    ASSERT_EQ(controls.size(), 2u);
    // The long caption is cut to its first 255 characters; the button's caption is unchanged.
    EXPECT_EQ(controls[0].Text, std::u16string(255, u'字'));
    EXPECT_EQ(controls[1].Text, std::u16string(255, u'钮'));
}

namespace {

// The package with parts replaced or added.
std::string WithParts(const std::string& xlsx, const std::map<std::string, std::string>& parts) {
    // Unlike WithPart, replaced parts are skipped in the copy. Every given part is then written
    // after the copied ones, so new parts get added too, in the map's name order.
    const qm::xls::ZipReader in(xlsx);
    qm::xls::MemorySink sink;
    qm::xls::ZipWriter out(sink);
    for (size_t i = 0; i < in.Count(); ++i) {
        const std::string name = in.Entry(i).Name;
        if (name.back() == '/' || parts.count(name)) continue;
        out.BeginEntry(name);
        out.Write(in.Read(i));
        out.EndEntry();
    }
    for (const auto& [name, text] : parts) {
        out.BeginEntry(name);
        out.Write(text);
        out.EndEntry();
    }
    out.Finish();
    return sink.Bytes;
}

// Namespace of the markup-compatibility AlternateContent wrapper.
const char* kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// A control of the sheet's list as files of this format carry it: the rich form for readers
// that know it, inside alternate content.
std::string ControlEntry(int shapeId, int rel, const char* name, const std::string& macro = {}) {
    // The Choice carries the full controlPr with an anchor from B2 to C3 and an optional macro.
    // The Fallback carries only the shape id, relationship and name.
    return std::string("<mc:AlternateContent xmlns:mc=\"") + kMc +
           "\"><mc:Choice Requires=\"x14\"><control shapeId=\"" + std::to_string(shapeId) + "\" r:id=\"rId" +
           std::to_string(rel) + "\" name=\"" + name +
           "\"><controlPr defaultSize=\"0\" autoFill=\"0\" autoLine=\"0\" autoPict=\"0\"" +
           (macro.empty() ? "" : " macro=\"" + macro + "\"") +
           "><anchor "
           "moveWithCells=\"1\"><from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</"
           "xdr:row><xdr:rowOff>0</xdr:rowOff></from><to><xdr:col>2</xdr:col><xdr:colOff>0</"
           "xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff></to></anchor></controlPr></control></"
           "mc:Choice><mc:Fallback><control shapeId=\"" +
           std::to_string(shapeId) + "\" r:id=\"rId" + std::to_string(rel) + "\" name=\"" + name +
           "\"/></mc:Fallback></mc:AlternateContent>";
}

// A legacy VML control shape with id and spid from shapeId and a fixed style. An optional text box
// holds its caption. ClientData holds the object type, the anchor string and the extra data lines.
std::string VmlControl(int shapeId, const char* type, const char* anchor, const std::string& data,
                       const char* text = nullptr) {
    std::string s = "<v:shape id=\"Control_x0020_" + std::to_string(shapeId) + "\" o:spid=\"_x0000_s" +
                    std::to_string(shapeId) +
                    "\" type=\"#_x0000_t201\" style='position:absolute;margin-left:77.25pt;margin-top:16.5pt;"
                    "width:80pt;height:18pt;z-index:1;mso-wrap-style:tight' filled=\"f\" fillcolor=\"window [65]\" "
                    "stroked=\"f\" strokecolor=\"windowText [64]\" o:insetmode=\"auto\">\n"
                    "  <v:path shadowok=\"f\" o:extrusionok=\"f\" strokeok=\"f\" fillok=\"f\" "
                    "o:connecttype=\"rect\"/>\n  <o:lock v:ext=\"edit\" shapetype=\"t\"/>\n";
    if (text)
        s += std::string("  <v:textbox style='mso-direction-alt:auto' o:singleclick=\"f\">\n   <div "
                         "style='text-align:left'><font face=\"Tahoma\" size=\"160\" color=\"auto\">") +
             text + "</font></div>\n  </v:textbox>\n";
    return s + "  <x:ClientData ObjectType=\"" + type + "\">\n   <x:Anchor>\n    " + anchor +
           "</x:Anchor>\n   <x:AutoFill>False</x:AutoFill>\n" + data +
           "   <x:NoThreeD/>\n  </x:ClientData>\n </v:shape>\n";
}

} // namespace

// Another program's controls: alternate content in the sheet, legacy shapes with loose markup,
// and properties parts holding what the shapes leave out, a macro. An ActiveX control stays named.
TEST(FormControls, AnotherWritersControlsComeIn) {
    auto book = TXLSWorkbook::Create();
    // A value on the first sheet; the second sheet exists so the scroll bar's Sheet2 link
    // resolves.
    book->GetWorksheets().Add()->SetCellValue(0, 0, 1.0);
    book->GetWorksheets().Add();
    std::string xlsx, error;
    // The package starts as this program's own save; the foreign parts are then spliced in.
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error), 1) << error;
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string ctrlRel = "http://schemas.microsoft.com/office/2006/relationships/ctrlProp";
    std::string sheet = Part(xlsx, "xl/worksheets/sheet1.xml");
    const size_t end = sheet.rfind("</worksheet>");
    ASSERT_NE(end, std::string::npos);
    // The legacy drawing and the four controls go just before the closing worksheet tag.
    // CommandButton1's relationship rId6 is of the control type, aimed at an ActiveX part.
    sheet.insert(end, std::string("<legacyDrawing r:id=\"rId2\"/><mc:AlternateContent xmlns:mc=\"") + kMc +
                          "\"><mc:Choice Requires=\"x14\"><controls xmlns:xdr=\"http://schemas.openxmlformats.org/"
                          "drawingml/2006/spreadsheetDrawing\">" +
                          ControlEntry(1025, 3, "Check Box 1") +
                          ControlEntry(1026, 4, "Drop Down 2", "[0]!Drop_Change") +
                          ControlEntry(1027, 5, "Scroll Bar 3") + ControlEntry(1028, 6, "CommandButton1") +
                          "</controls></mc:Choice></mc:AlternateContent>");
    // The sheet needs the relationships namespace for its r:id attributes. It is added, without
    // the trailing slash of rel, only if the saved sheet lacks it.
    if (sheet.find("xmlns:r=") == std::string::npos)
        sheet.insert(sheet.find("<worksheet ") + 11, "xmlns:r=\"" + rel.substr(0, rel.size() - 1) + "\" ");
    // rId2 is the VML drawing, rId3 to rId5 the three properties parts, and rId6 the control
    // relationship.
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId2\" Type=\"" +
        rel + "vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/><Relationship Id=\"rId3\" Type=\"" + ctrlRel +
        "\" Target=\"../ctrlProps/ctrlProp1.xml\"/><Relationship Id=\"rId4\" Type=\"" + ctrlRel +
        "\" Target=\"../ctrlProps/ctrlProp2.xml\"/><Relationship Id=\"rId5\" Type=\"" + ctrlRel +
        "\" Target=\"../ctrlProps/ctrlProp3.xml\"/><Relationship Id=\"rId6\" Type=\"" + rel +
        "control\" Target=\"../activeX/activeX1.xml\"/></Relationships>";
    // Four VML shapes, 1025 to 1028, matching the sheet's shape ids. The last is a Pict with no
    // data lines, standing for the ActiveX control.
    const std::string vml =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\"\n xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n <o:shapelayout v:ext=\"edit\">\n  <o:idmap "
        "v:ext=\"edit\" data=\"1\"/>\n </o:shapelayout><v:shapetype id=\"_x0000_t201\" coordsize=\"21600,21600\" "
        "o:spt=\"201\" path=\"m,l,21600r21600,l21600,xe\">\n  <v:stroke joinstyle=\"miter\"/>\n </v:shapetype>\n" +
        VmlControl(1025, "Checkbox", "1, 16, 1, 0, 2, 60, 2, 4",
                   "   <x:AutoLine>False</x:AutoLine>\n   <x:FmlaLink>$C$2</x:FmlaLink>\n", "Check Box 1") +
        VmlControl(1026, "Drop", "1, 0, 3, 0, 3, 0, 4, 0",
                   "   <x:FmlaLink>$C$3</x:FmlaLink>\n   <x:FmlaRange>$D$1:$D$3</x:FmlaRange>\n   "
                   "<x:Sel>2</x:Sel>\n   <x:DropStyle>Combo</x:DropStyle>\n") +
        VmlControl(1027, "Scroll", "1, 0, 5, 0, 3, 0, 6, 0",
                   "   <x:Val>5</x:Val>\n   <x:Max>20</x:Max>\n   <x:FmlaMacro>[0]!Step</x:FmlaMacro>\n") +
        VmlControl(1028, "Pict", "1, 0, 7, 0, 3, 0, 8, 0", "") + "</xml>";
    const auto prop = [](const std::string& attrs) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<formControlPr "
               "xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" " +
               attrs + "/>";
    };
    // A vml extension default, so the VML part has a content type.
    std::string types = Part(xlsx, "[Content_Types].xml");
    types.insert(
        types.rfind("</Types>"),
        "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>");
    // The properties parts add what the VML leaves out: the check box's checked state and macro,
    // the drop-down's three lines, and the scroll bar's page and its Sheet2 link.
    const std::string foreign = WithParts(
        xlsx,
        {{"[Content_Types].xml", types},
         {"xl/worksheets/sheet1.xml", sheet},
         {"xl/worksheets/_rels/sheet1.xml.rels", rels},
         {"xl/drawings/vmlDrawing1.vml", vml},
         {"xl/ctrlProps/ctrlProp1.xml", prop("objectType=\"CheckBox\" checked=\"Checked\" fmlaLink=\"$C$2\" "
                                             "fmlaMacro=\"[0]!Check_Click\" lockText=\"1\" noThreeD=\"1\"")},
         {"xl/ctrlProps/ctrlProp2.xml", prop("objectType=\"Drop\" dropLines=\"3\" dropStyle=\"combo\" "
                                             "fmlaLink=\"$C$3\" fmlaRange=\"$D$1:$D$3\" sel=\"2\" noThreeD=\"1\"")},
         {"xl/ctrlProps/ctrlProp3.xml",
          prop("objectType=\"Scroll\" dx=\"16\" fmlaLink=\"Sheet2!$A$1\" max=\"20\" page=\"4\" val=\"5\"")}});

    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*back, foreign, &error), 1) << error;
    // One loss only: the ActiveX control, named as controls not read in. The three form controls
    // come in whole.
    EXPECT_EQ(back->GetLoadLosses(), (std::vector<std::string>{"工作表“Sheet1”中的控件未读入"}));
    // Kind, cells, state and settings, and the anchor's cells and pixel offsets (16, 60 and 4); no
    // move or size flag: moves and sizes.
    const std::vector<std::string> want = {
        "11 link=$C$2 range= 1 0 0 100 1 10 0 8 0 0 0,0,1,152400,1,0,2,571500,2,38100 text=Check Box 1 "
        "macro=Check_Click",
        "20 link=$C$3 range=$D$1:$D$3 0 0 0 100 1 10 0 3 2 0 0,0,1,0,3,0,3,0,4,0 text= macro=Drop_Change",
        "17 link='Sheet2'!$A$1 range= 0 5 0 20 1 4 0 8 0 0 0,0,1,0,5,0,3,0,6,0 text= macro=Step",
    };
    EXPECT_EQ(Controls(*back), want);
    // The .xls made of it holds the same controls: offsets in 1/1024 of the 64-pixel columns and
    // 1/256 of the 17-pixel rows.
    const std::vector<std::string> wantXls = Controls(*back, 1, true);
    // 16 of 64 pixels is 16×1024/64 = 256, and 60 pixels gives 960. 4 of 17 row pixels is 4×256/17
    // ≈ 60.2, which truncates to 60.
    EXPECT_NE(wantXls[0].find(" 0,0,1,256,1,0,2,960,2,60 "), std::string::npos) << wantXls[0];
    qmtest::TempDir dir;
    const auto xls = dir.path() / "foreign.xls";
    ASSERT_EQ(back->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << back->GetLastSaveError();
    auto again = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*again, xls.string(), &error), xlsOk) << error;
    // The BIFF8 trip keeps these .xls anchor values exactly.
    EXPECT_EQ(Controls(*again, 1, true), wantXls);
}

} // namespace form_controls_test
