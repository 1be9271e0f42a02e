// Small parts of an .xlsx that depend on the rest of the package: the theme the workbook's
// relationships name, form controls and group pieces placed by the sheet's real column widths and
// row heights, and the move/size flags of legacy drawing shapes as readers take them.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSChartRead.h"
#include "spreadsheet/formats/biff/XLSKeptShapes.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/FormControlsFixture.h"
#include "tests/spreadsheet/XlsxSmallPartsFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace xlsx_small_parts_test {

namespace {

using namespace qmtest::smallparts;
using qm::xls::ChartInfo;

// Opens the bytes as the user opens a file: from disk, by its content.
// Empty bytes open the file already there.
std::shared_ptr<TXLSWorkbook> Open(const std::string& bytes, const qmtest::TempDir& dir, const char* name) {
    const auto path = dir.path() / name;
    if (!bytes.empty()) std::ofstream(path, std::ios::binary) << bytes;
    auto book = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*book, path.string(), &error), xlsOk) << error;
    return book;
}

ChartInfo FirstChart(TXLSWorkbook& wb) {
    ChartInfo info;
    if (const TMsoDrawing* d = wb.GetWorksheets().RawItem(1)->GetDrawing())
        for (const auto& s : d->Shapes().All())
            if (s->HeldAsRecords())
                if (const auto& k = *s; k.ChartValue()) {
                    EXPECT_TRUE(k.ChartValue()->GetInfo(info));
                    break;
                }
    return info;
}

std::string Theme(const char* accent2) {
    return std::string(R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements>)"
                       R"(<a:clrScheme name="X"><a:accent2><a:srgbClr val=")") +
           accent2 + R"("/></a:accent2></a:clrScheme></a:themeElements></a:theme>)";
}

// One column series filled with the theme's second accent.
const char* kChart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:plotArea><c:barChart>)"
    R"(<c:barDir val="col"/><c:grouping val="clustered"/><c:ser><c:idx val="0"/><c:order val="0"/><c:spPr>)"
    R"(<a:solidFill><a:schemeClr val="accent2"/></a:solidFill></c:spPr><c:val><c:numRef><c:f>Sheet1!$A$1:$A$3</c:f>)"
    R"(</c:numRef></c:val></c:ser><c:axId val="7"/><c:axId val="8"/></c:barChart><c:catAx><c:axId val="7"/>)"
    R"(<c:crossAx val="8"/></c:catAx><c:valAx><c:axId val="8"/><c:crossAx val="7"/></c:valAx></c:plotArea>)"
    R"(</c:chart></c:chartSpace>)";

// A sheet with one chart saved by us, as the base of packages other writers make.
std::string ChartPackage() {
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& s = *book->GetWorksheets().Add();
    for (int r = 0; r < 3; ++r) s.SetCellValue(r, 0, double(r + 1));
    std::string xlsx, error;
    EXPECT_EQ(qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error), 1) << error;
    // Our chart part replaced, the sheet given a drawing that holds it.
    const std::string drawing =
        R"(<?xml version="1.0" encoding="UTF-8"?><xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/)"
        R"(drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><xdr:twoCellAnchor>)"
        R"(<xdr:from><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff>)"
        R"(</xdr:from><xdr:to><xdr:col>8</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>15</xdr:row>)"
        R"(<xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="2" )"
        R"(name="C"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm/><a:graphic><a:graphicData )"
        R"(uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart xmlns:c="http://schemas.)"
        R"(openxmlformats.org/drawingml/2006/chart" r:id="rId1"/></a:graphicData></a:graphic></xdr:graphicFrame>)"
        R"(<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>)";
    std::string sheet = Part(xlsx, "xl/worksheets/sheet1.xml");
    if (sheet.find("xmlns:r=") == std::string::npos)
        sheet.insert(sheet.find("<worksheet ") + 11,
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" ");
    sheet.insert(sheet.rfind("</worksheet>"), "<drawing r:id=\"rIdD\"/>");
    const std::string rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.)"
                             R"(openxmlformats.org/package/2006/relationships"></Relationships>)";
    std::string sheetRels = WithRelation(rels, "drawing", "../drawings/drawing1.xml");
    sheetRels.replace(sheetRels.find("rIdX"), sheetRels.find('"', sheetRels.find("rIdX")) - sheetRels.find("rIdX"),
                      "rIdD");
    std::string drawingRels = WithRelation(rels, "chart", "../charts/chart1.xml");
    drawingRels.replace(drawingRels.find("rIdX"),
                        drawingRels.find('"', drawingRels.find("rIdX")) - drawingRels.find("rIdX"), "rId1");
    return WithParts(xlsx, {{"xl/worksheets/sheet1.xml", sheet},
                            {"xl/worksheets/_rels/sheet1.xml.rels", sheetRels},
                            {"xl/drawings/drawing1.xml", drawing},
                            {"xl/drawings/_rels/drawing1.xml.rels", drawingRels},
                            {"xl/charts/chart1.xml", kChart}});
}

} // namespace

// The theme is the part the workbook's relationships name, wherever it lies; a theme part nothing
// names, or a named one that is missing or damaged, leaves the default colours.
TEST(XlsxSmallParts, ChartColoursComeFromTheThemeTheWorkbookNames) {
    const std::string base = ChartPackage();
    const std::string bookRels = Part(base, "xl/_rels/workbook.xml.rels");
    struct Case {
        const char* Name;
        std::map<std::string, std::string> Parts;
        uint32_t Fill;
    };
    const Case cases[] = {
        {"named at another path, beside an unnamed usual one",
         {{"xl/_rels/workbook.xml.rels", WithRelation(bookRels, "theme", "looks/../looks/colours.xml")},
          {"xl/looks/colours.xml", Theme("123456")},
          {"xl/theme/theme1.xml", Theme("ABCDEF")}},
         0x123456},
        {"only the usual path, named by nothing", {{"xl/theme/theme1.xml", Theme("ABCDEF")}}, 0xC0504D},
        {"named but missing",
         {{"xl/_rels/workbook.xml.rels", WithRelation(bookRels, "theme", "theme/none.xml")}},
         0xC0504D},
        {"named but damaged",
         {{"xl/_rels/workbook.xml.rels", WithRelation(bookRels, "theme", "/xl/t.xml")},
          {"xl/t.xml", Theme("123456").substr(0, 90)}},
         0xC0504D},
    };
    qmtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto book = Open(WithParts(base, c.Parts), dir, "theme.xlsx");
        const ChartInfo info = FirstChart(*book);
        ASSERT_EQ(info.Series.size(), 1u);
        EXPECT_EQ(info.Series[0].Fill.Color, c.Fill);
    }
}

// Another writer's control anchor counts pixels of the real column and row: 100 of the 215-pixel
// column B, 30 of the 60-pixel third row; our .xlsx and .xls keep the place, and our .xlsx says it
// in the same pixels.
TEST(XlsxSmallParts, ControlsArePlacedByTheSheetsColumnWidthsAndRowHeights) {
    const std::string foreign = SizedSheetPackage(
        VmlCheckBox(1025, "<x:Anchor>1, 100, 2, 30, 1, 200, 2, 59</x:Anchor><x:AutoFill>False</x:AutoFill>") +
        VmlCheckBox(1026, "<x:Anchor>3, 32, 5, 10, 4, 0, 6, 0</x:Anchor>"));
    qmtest::TempDir dir;
    auto book = Open(foreign, dir, "foreign.xlsx");
    // 100, 30, 200 and 59 pixels; 32 and 10. An .xls holds 100/215, 30/60, 200/215 and 59/60 of the
    // wide and tall cells, 32/64 and 10/17 of plain ones.
    const std::vector<std::string> want = {"C1025 0,1,952500,2,285750,1,1905000,2,561975",
                                           "C1026 0,3,304800,5,95250,4,0,6,0"};
    const std::vector<std::string> wantXls = {"C1025 0,1,476,2,128,1,953,2,252", "C1026 0,3,512,5,151,4,0,6,0"};
    EXPECT_EQ(ControlAnchors(*book), want);
    EXPECT_EQ(ControlAnchors(*book, true), wantXls);

    std::string xlsx, error;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error), 1) << error;
    const std::string vml = Part(xlsx, "xl/drawings/vmlDrawing1.vml");
    EXPECT_NE(vml.find("<x:Anchor>1, 100, 2, 30, 1, 200, 2, 59</x:Anchor>"), std::string::npos) << vml;
    for (const auto& [name, format] : {std::pair{"back.xlsx", xlsFormatXLSX}, std::pair{"back.xls", xlsFormatBIFF8}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(book->SaveAsFormat((dir.path() / name).string(), format), xlsOk) << book->GetLastSaveError();
        auto again = TXLSWorkbook::Create();
        ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*again, (dir.path() / name).string(), &error), xlsOk) << error;
        if (format == xlsFormatXLSX) {
            EXPECT_EQ(ControlAnchors(*again), want);
        }
        EXPECT_EQ(ControlAnchors(*again, true), wantXls);
    }

    // An offset that is no whole pixel comes back exact from our own file.
    TMsoDrawing& d = book->GetWorksheets().RawItem(1)->Drawing();
    d.Shapes().Get(0)->Anchor().Dx1Emu = 1000000;
    d.Shapes().Get(0)->Anchor().Dy2Emu = 450000;
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error), 1) << error;
    auto exact = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*exact, xlsx, &error), 1) << error;
    EXPECT_EQ(ControlAnchors(*exact)[0], "C1025 0,1,1000000,2,285750,1,1905000,2,450000");
}

// Another writer's picture and chart start 100 pixels into the 215-pixel column B and 30 into the
// 60-pixel third row: the anchors count those pixels of the real column and row, and our .xls and
// .xlsx of the file give the same anchors back.
TEST(XlsxSmallParts, PicturesAndChartsAreAnchoredByTheRealColumnAndRow) {
    qmtest::TempDir dir;
    auto book = Open(PictureAndChartPackage(), dir, "foreign.xlsx");
    // 100, 30, 200 and 59 pixels; an .xls holds 100/215, 30/60, 200/215 and 59/60 of the wide and
    // tall cells.
    const std::vector<std::string> want = {"picture 1,1,952500,2,285750,1,1905000,2,561975",
                                           "chart 0,1,952500,2,285750,4,0,10,0"};
    const std::vector<std::string> wantXls = {"picture 2,1,476,2,128,1,953,2,252", "chart 0,1,476,2,128,4,0,10,0"};
    EXPECT_EQ(PictureAndChartAnchors(*book), want);
    EXPECT_EQ(PictureAndChartAnchors(*book, true), wantXls);
    for (const auto& [name, format] : {std::pair{"back.xls", xlsFormatBIFF8}, std::pair{"back.xlsx", xlsFormatXLSX}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(book->SaveAsFormat((dir.path() / name).string(), format), xlsOk) << book->GetLastSaveError();
        auto back = Open(std::string(), dir, name);
        if (format == xlsFormatXLSX) {
            EXPECT_EQ(PictureAndChartAnchors(*back), want);
        }
        EXPECT_EQ(PictureAndChartAnchors(*back, true), wantXls);
    }
    // Offsets into a hidden column and row survive too.
    IXLSWorksheet& s = *book->GetWorksheets().RawItem(1);
    s.Columns().SetHidden(1, true);
    s.Rows().SetHidden(2, true);
    ASSERT_EQ(book->SaveAsFormat((dir.path() / "hidden.xlsx").string(), xlsFormatXLSX), xlsOk);
    EXPECT_EQ(PictureAndChartAnchors(*Open(std::string(), dir, "hidden.xlsx")), want);
}

// Our .xlsx of an .xls with a picture and a note in the wide column B and tall third row: the drawing
// gives the offsets in the real column's and row's units (476/1024 and 953/1024 of 215 pixels,
// 128/256 and 252/256 of 60), the picture's box from the sheet's corner (column A of 64 pixels,
// rows of 20), and the note's legacy anchor the same place in whole pixels.
TEST(XlsxSmallParts, OurXlsxOfAnXlsGivesOffsetsInTheRealColumnAndRow) {
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& s = *book->GetWorksheets().Add();
    s.Columns().SetWidth(0, 8.43);
    s.Columns().SetWidth(1, 30);
    s.Rows().SetRowHeight(0, 15);
    s.Rows().SetRowHeight(1, 15);
    s.Rows().SetRowHeight(2, 45);
    XLSShapeAnchor a;
    // 476/1024 and 953/1024 of the column, 128/256 and 252/256 of the row.
    a.Col1 = 1, a.Dx1Emu = 951941, a.Row1 = 2, a.Dy1Emu = 285750, a.Col2 = 1, a.Dx2Emu = 1905883, a.Row2 = 2,
    a.Dy2Emu = 562570;
    TMsoDrawing& d = s.Drawing();
    TMSOPicture* pic = d.Group().Pictures().AddData(XLSPictureKind::PNG, [] {
        const std::string png = TwoPixelPng();
        return std::vector<uint8_t>(png.begin(), png.end());
    }());
    ASSERT_NE(pic, nullptr);
    d.Pictures().AddPicture(d.AddPictureShape(*pic, a));
    TXLSComment* note = s.Comments().GetOrAdd(0, 0);
    note->SetTextUtf8("备注");
    XLSShapeAnchor box = a;
    box.Col2 = 2, box.Dx2Emu = 0, box.Row2 = 4, box.Dy2Emu = 0;
    note->NoteShape()->Anchor() = box;
    qmtest::TempDir dir;
    const auto xls = dir.path() / "ours.xls";
    ASSERT_EQ(book->SaveAsFormat(xls.string(), xlsFormatBIFF8), xlsOk) << book->GetLastSaveError();
    auto fromXls = Open(std::string(), dir, "ours.xls");
    ASSERT_EQ(fromXls->SaveAsFormat((dir.path() / "ours.xlsx").string(), xlsFormatXLSX), xlsOk)
        << fromXls->GetLastSaveError();
    std::ifstream in(dir.path() / "ours.xlsx", std::ios::binary);
    const std::string xlsx((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string drawing = Part(xlsx, "xl/drawings/drawing1.xml");
    // 215 pixels are 2,047,875 units, 60 pixels 571,500.
    EXPECT_NE(drawing.find("<xdr:from><xdr:col>1</xdr:col><xdr:colOff>951941</xdr:colOff><xdr:row>2</xdr:row>"
                           "<xdr:rowOff>285750</xdr:rowOff></xdr:from><xdr:to><xdr:col>1</xdr:col>"
                           "<xdr:colOff>1905883</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>562570</xdr:rowOff>"),
              std::string::npos)
        << drawing;
    EXPECT_NE(drawing.find("<a:off x=\"1561541\" y=\"666750\" /><a:ext cx=\"953942\" cy=\"276820\" />"),
              std::string::npos)
        << drawing;
    const std::string vml = Part(xlsx, "xl/drawings/vmlDrawing1.vml");
    EXPECT_NE(vml.find("<x:Anchor>1, 100, 2, 30, 2, 0, 4, 0</x:Anchor>"), std::string::npos) << vml;
    auto back = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*back, xlsx, &error), 1) << error;
    EXPECT_EQ(PictureAndChartAnchors(*back), std::vector<std::string>{"picture " + AnchorText(a)});
}

// A sheet that states only the base width (as openpyxl writes it): 10 characters and their padding,
// rounded up to whole 8 pixels, make 80-pixel columns; 40 pixels are half of one.
TEST(XlsxSmallParts, TheBaseWidthGivesTheColumnsTheirPixels) {
    std::string pkg = SizedSheetPackage(VmlCheckBox(1025, "<x:Anchor>3, 40, 0, 0, 4, 20, 1, 0</x:Anchor>"));
    std::string sheet = Part(pkg, "xl/worksheets/sheet1.xml");
    const size_t at = sheet.find("<sheetFormatPr");
    ASSERT_NE(at, std::string::npos) << sheet;
    sheet.replace(at, sheet.find("/>", at) + 2 - at, "<sheetFormatPr baseColWidth=\"10\" defaultRowHeight=\"15\"/>");
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*book, WithParts(pkg, {{"xl/worksheets/sheet1.xml", sheet}}), &error), 1)
        << error;
    EXPECT_DOUBLE_EQ(book->GetWorksheets().RawItem(1)->Columns().GetDefaultWidth(), 10.71);
    EXPECT_EQ(ControlAnchors(*book), std::vector<std::string>{"C1025 0,3,381000,0,0,4,190500,1,0"});
    EXPECT_EQ(ControlAnchors(*book, true), std::vector<std::string>{"C1025 0,3,512,0,0,4,256,1,0"});
}

// A group that must be taken apart (it holds a kind of shape groups cannot keep) spans the wide column B and the plain
// column C (215 + 64 pixels) and rows 2 and 3 (17 + 60 pixels): each piece lands at its share of that box.
TEST(XlsxSmallParts, PiecesOfAGroupAreShareOfTheRealBox) {
    const auto sp = [](int x, int y, int cx, int cy, const char* geometry, const char* text) {
        return "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"5\" name=\"S\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:xfrm>"
               "<a:off x=\"" +
               std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(cx) +
               "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm><a:prstGeom prst=\"" + geometry +
               "\"/></xdr:spPr><xdr:txBody><a:bodyPr/><a:p><a:r><a:t>" + text +
               "</a:t></a:r></a:p></xdr:txBody></xdr:sp>";
    };
    const auto group = [](int x, int y, int cx, int cy, const std::string& inner) {
        return "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"2\" name=\"G\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>"
               "<xdr:grpSpPr><a:xfrm><a:off x=\"" +
               std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(cx) +
               "\" cy=\"" + std::to_string(cy) + "\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"" + std::to_string(cx) +
               "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm></xdr:grpSpPr>" + inner + "</xdr:grpSp>";
    };
    const std::string drawing =
        R"(<?xml version="1.0" encoding="UTF-8"?><xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/)"
        R"(drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)"
        R"(<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>)"
        R"(<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff>)"
        R"(<xdr:row>3</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>)" +
        group(0, 0, 100, 100,
              sp(0, 0, 50, 50, "flowChartProcess", "左上") +
                  group(50, 50, 50, 50, sp(0, 0, 50, 50, "ellipse", "右下")) + "<xdr:graphicFrame/>") +
        "<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>";
    qmtest::TempDir dir;
    auto book = Open(SizedSheetPackage({}, drawing), dir, "group.xlsx");
    std::vector<std::string> got;
    for (const auto& s : book->GetWorksheets().RawItem(1)->Drawing().Shapes().All())
        if (s->IsDrawn()) got.push_back(qm::Utf16ToUtf8(s->Shape.Text) + " " + AnchorText(*s->GetAnchor()));
    // Half the box is 139.5 pixels across (1328737 of column B's 2047875) and 38.5 down (204787 of
    // row 3's 571500).
    EXPECT_EQ(got,
              (std::vector<std::string>{"左上 0,1,0,1,0,1,1328737,2,204787", "右下 0,1,1328737,2,204787,3,0,3,0"}));
}

// The move and size flags name what the shape does NOT do, as readers take them; a shape that
// would size but not move (no such setting) is our own earlier file's "moves only", and both
// flags after the anchor, size first, its "moves and sizes".
TEST(XlsxSmallParts, MoveAndSizeFlagsMeanWhatReadersTakeThemFor) {
    const std::string anchor = "<x:Anchor>1, 0, 1, 0, 2, 0, 2, 0</x:Anchor>";
    struct Case {
        std::string Data;
        int Flags;
    };
    const Case cases[] = {
        {anchor, 0},
        {"<x:SizeWithCells/>" + anchor, 1},
        {"<x:MoveWithCells/><x:SizeWithCells/>" + anchor, 2},
        {"<x:MoveWithCells>False</x:MoveWithCells><x:SizeWithCells>True</x:SizeWithCells>" + anchor, 1},
        {"<x:MoveWithCells>False</x:MoveWithCells><x:SizeWithCells>0</x:SizeWithCells>" + anchor, 0},
        {anchor + "<x:MoveWithCells/>", 1},
        {anchor + "<x:SizeWithCells/><x:MoveWithCells/>", 0},
        {anchor + "<x:MoveWithCells/><x:SizeWithCells/>", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Data);
        auto book = TXLSWorkbook::Create();
        std::string error;
        ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*book, SizedSheetPackage(VmlCheckBox(1025, c.Data)), &error), 1) << error;
        const auto got = ControlAnchors(*book);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].substr(6, got[0].find(',') - 6), std::to_string(c.Flags));
    }

    // What we write for each setting, and read back.
    using namespace qmtest::controls;
    for (const auto& [flags, elements] : {std::pair<uint16_t, const char*>{0, "<x:Anchor>"},
                                          {1, "<x:SizeWithCells /><x:Anchor>"},
                                          {2, "<x:MoveWithCells /><x:SizeWithCells /><x:Anchor>"}}) {
        SCOPED_TRACE(flags);
        auto book = TXLSWorkbook::Create();
        IXLSWorksheet& s = *book->GetWorksheets().Add();
        AddControl(s, 11, Obj(11, 1, {}), u"选").Anchor().Placement = XLSPlacement(flags);
        std::string xlsx, error;
        ASSERT_EQ(qm::xls::SaveXLSXToBytes(*book, xlsx, {}, &error), 1) << error;
        const std::string vml = Part(xlsx, "xl/drawings/vmlDrawing1.vml");
        EXPECT_NE(vml.find(std::string("ObjectType=\"Checkbox\">") + elements), std::string::npos) << vml;
        auto back = TXLSWorkbook::Create();
        ASSERT_EQ(qm::xls::LoadXLSXFromBytes(*back, xlsx, &error), 1) << error;
        ASSERT_EQ(ControlAnchors(*back).size(), 1u);
        EXPECT_EQ(ControlAnchors(*back)[0].substr(4, 1), std::to_string(flags));
    }
}

// A chart sheet of an Excel 5/95 workbook is read as a BIFF8 one: its series name in the file's
// code page, its BIFF5 reference; the .xlsx saved of it holds the chart and gives it back.
TEST(XlsxSmallParts, ChartSheetsOfBiff5WorkbooksReachTheXlsx) {
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromBytes(*book, Biff5ChartSheetWorkbook(), &error), 1) << error;
    ASSERT_EQ(book->GetWorksheets().GetCount(), 2);
    const TXLSCustomChart* chart = book->GetWorksheets().RawItem(2)->GetChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->BiffVersion, 0x0500);
    const auto describe = [](const TXLSCustomChart& c) {
        ChartInfo info;
        if (!c.GetInfo(info) || info.Groups.size() != 1 || info.Series.size() != 1) return std::string();
        return std::to_string(info.Groups[0].Kind) + " " + info.Series[0].Name.Text + " " + info.Series[0].Values.Ref;
    };
    const std::string want = std::to_string(qm::xls::ChartGroupInfo::Bar) + " 收入 'Data'!$B$1:$B$3";
    EXPECT_EQ(describe(*chart), want);

    qmtest::TempDir dir;
    const auto xlsx = dir.path() / "biff5.xlsx";
    ASSERT_EQ(book->SaveAsFormat(xlsx.string(), xlsFormatXLSX), xlsOk) << book->GetLastSaveError();
    EXPECT_EQ(book->GetSaveLosses(), std::vector<std::string>{});
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*back, xlsx.string(), &error), xlsOk) << error;
    ASSERT_NE(back->GetWorksheets().RawItem(2)->GetChart(), nullptr);
    EXPECT_EQ(describe(*back->GetWorksheets().RawItem(2)->GetChart()), want);

    // An .xls save keeps the sheet but not its BIFF5 chart records, and says so.
    ASSERT_EQ(book->SaveAsFormat((dir.path() / "biff5.xls").string(), xlsFormatBIFF8), xlsOk);
    EXPECT_EQ(book->GetSaveLosses(), std::vector<std::string>{"工作表“Chart”是图表工作表，图表未保存"});
}

// The objects of an Excel 5/95 sheet (an embedded chart here) are not read, and the load says so
// once for the sheet; a filter's arrow, which every reader makes again, is not named.
TEST(XlsxSmallParts, ObjectsOfBiff5SheetsAreNamedAsNotRead) {
    auto rec = [](std::string& s, uint16_t id, std::vector<uint8_t> body) {
        s += char(id), s += char(id >> 8), s += char(body.size()), s += char(body.size() >> 8);
        s.append(body.begin(), body.end());
    };
    auto obj = [](uint8_t kind) {
        std::vector<uint8_t> b(36, 0);
        b[0] = 1, b[4] = kind, b[6] = 1;
        return b;
    };
    std::string s;
    rec(s, 0x0809, {0x00, 0x05, 0x05, 0, 0, 0, 0, 0});
    std::vector<size_t> bounds;
    for (const char* name : {"A", "B"}) {
        bounds.push_back(s.size() + 4);
        rec(s, 0x0085, {0, 0, 0, 0, 0, 0, 1, uint8_t(name[0])});
    }
    rec(s, 0x000A, {});
    for (size_t k = 0; k < 2; ++k) {
        for (int i = 0; i < 4; ++i) s[bounds[k] + size_t(i)] = char(uint32_t(s.size()) >> (8 * i));
        rec(s, 0x0809, {0x00, 0x05, 0x10, 0, 0, 0, 0, 0});
        rec(s, 0x005D, obj(k == 0 ? 5 : 0x14)); // a chart on A, a filter arrow on B
        rec(s, 0x005D, obj(k == 0 ? 8 : 0x14)); // a picture on A
        rec(s, 0x000A, {});
    }
    auto book = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromBytes(*book, s, &error), 1) << error;
    EXPECT_EQ(book->GetLoadLosses(), std::vector<std::string>{"工作表“A”中的图表、图片等对象未读入（Excel 5.0 文件）"});
}

} // namespace xlsx_small_parts_test
