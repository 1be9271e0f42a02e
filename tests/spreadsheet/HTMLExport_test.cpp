// HTML export: table sizes and their rounding, merged cells, classes, alignment, escaping,
// hidden rows and columns, and the frameset of a workbook with several sheets.
#include "spreadsheet/formats/text/XLSExportCommon.h"
#include "spreadsheet/formats/text/XLSHTMLExport.h"
#include "spreadsheet/formats/text/XLSRTFExport.h"
#include "spreadsheet/formats/text/XLSShownText.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSStyles.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsTestHelpers.h"

#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>

using qm::xls::TXLSHTMLExport;

namespace {

std::string Page(const std::shared_ptr<IXLSWorksheet>& s) {
    TXLSHTMLExport e;
    return e.RangePage(*s, qm::xls::UsedAreaOf(*s));
}

} // namespace

TEST(HTMLExport, SizesRoundTiesToEvenOnFixedPointFactors) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("x"));
    // The expected page pairs 66 px with 49.5pt for this column and 20 px with 15pt for the row.
    // Points are pixels times 3/4 in both cases: 66 × 0.75 = 49.5 and 20 × 0.75 = 15.
    s->GetRangeByRef("A1")->SetColumnWidth(8.43);
    s->GetRangeByRef("A1")->SetRowHeight(15);
    const std::string p = Page(s);
    // With a single column, the table's width attribute equals that column's 66 px, and each row
    // and cell line ends with CRLF.
    EXPECT_NE(
        p.find("<table border=0 cellpadding=0 cellspacing=0 width=66 "
               "style='border-collapse:collapse;table-layout:fixed'>\r\n <col width=66 style='width:49.5pt' >\r\n"),
        std::string::npos)
        << p;
    EXPECT_NE(p.find("<tr>\r\n <td  height=20 style='height:15pt' align=left  class=f15>x</td></tr>\r\n"),
              std::string::npos)
        << p;
    // rfind with start position 0 can match only at the very beginning, so this checks that the
    // page opens with the head and the UTF-8 meta line.
    EXPECT_EQ(p.rfind("<html><head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">", 0), 0u);
    // The closing tags take 22 characters ("</table>" 8, "</body>" 7, "</html>" 7), so the page
    // ends with them and nothing after, not even a line break.
    EXPECT_EQ(p.substr(p.size() - 22), "</table></body></html>");
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where rounding half up would
    // give 3 for the first.
    EXPECT_EQ(qm::xls::RoundEven(2.5), 2);
    EXPECT_EQ(qm::xls::RoundEven(3.5), 4);
    // A 15pt row is 20 px, the same height the page wrote for row 1 above.
    EXPECT_EQ(qm::xls::HTMLRowPixels(15), 20);
}

TEST(HTMLExport, MergedAreaIsOneCellWithEdgeKey) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("合并"));
    // C3 stretches the used range to A1:C3, so the page has three rows and three columns around
    // the merged A1:B2.
    s->SetCellValue(2, 2, 1.0);
    s->GetRangeByRef("B1")->GetBorders()->SetLineStyle(xlContinuous); // right edge of the area differs
    s->GetRangeByRef("A1:B2")->Merge();
    const std::string p = Page(s);
    EXPECT_EQ(qmtest::CountOf(p, "<td "), 6u) << p; // the area, C1, C2 and row 3
    // Exactly one cell carries both spans, the two-by-two area.
    EXPECT_EQ(qmtest::CountOf(p, "colspan=2 rowspan=2 "), 1u);
    // The row 1 cell C1 still follows the merged area.
    const int a1 = TXLSStyleXFs::Resolve(s->GetCellXF(0, 0));
    const int b1 = TXLSStyleXFs::Resolve(s->GetCellXF(0, 1));
    const int a2 = TXLSStyleXFs::Resolve(s->GetCellXF(1, 0));
    ASSERT_NE(a1, b1);
    // Each cell's format index is resolved first. The merged cell's class then joins the top-left
    // format, "r" with the format of B1 on the area's right column, and "b" with that of A2 on its
    // bottom row; with, say, 15, 16 and 15 it would read f15r16b15. The ASSERT_NE above makes the
    // "r" part differ from the first.
    const std::string key = std::to_string(a1) + "r" + std::to_string(b1) + "b" + std::to_string(a2);
    EXPECT_NE(p.find("class=f" + key + ">合并</td>"), std::string::npos) << p;
    EXPECT_NE(p.find(" td.f" + key + " {"), std::string::npos);
    // B1's border reaches the merged cell as its right edge, in that class's style line.
    EXPECT_NE(p.find("border-right: .5pt solid #000000; }"), std::string::npos) << p;
}

// A merged area read from a file may reach far past the used range: the page and the document
// span only what they write.
TEST(HTMLExport, MergedAreaPastTheUsedRangeSpansTheWrittenPart) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("a"));
    s->SetCellValue(0, 1, std::string("b"));
    s->SetCellValue(1, 0, std::string("m"));
    // The area runs from A2 to row index MaxRow - 1 and column MaxColumn, and the call must report
    // 1.
    ASSERT_EQ(s->AddMergedArea({1, 0, qm::xls::MaxRow - 1, qm::xls::MaxColumn}), 1);
    const std::string p = Page(s);
    // The used range is A1:B2, so only A1, B1 and the clipped area are written.
    EXPECT_EQ(qmtest::CountOf(p, "<td "), 3u) << p;
    EXPECT_EQ(qmtest::CountOf(p, "colspan=2 "), 1u) << p;
    // Clipped to two written columns, the area spans 2; clipped to one written row, it carries no
    // rowspan at all.
    EXPECT_EQ(qmtest::CountOf(p, "rowspan="), 0u) << p;
    const std::string d = qm::xls::TXLSRTFExport().SheetDocument(*s);
    // The RTF document likewise has two rows and no vertical-merge start, since the area covers
    // only one written row.
    EXPECT_EQ(qmtest::CountOf(d, "\\trowd"), 2u) << d;
    EXPECT_EQ(qmtest::CountOf(d, "\\cellx"), 3u) << d; // A1, B1, and the area once in row 2
    EXPECT_EQ(qmtest::CountOf(d, "\\clvmgf"), 0u) << d;
}

TEST(HTMLExport, ClassesAlignmentAndEscaping) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, XLSDate{qm::xls::DateValueOf(2024, 2, 29)});
    // Markup characters become entities and the newline becomes a <br>, as checked below.
    s->SetCellValue(0, 1, std::string("<b>&\"\n"));
    s->SetCellValue(0, 2, -3.0);
    s->SetCellValue(0, 3, true);
    // A1..D1 plus the empty E1 of a wider used range.
    s->SetCellValue(1, 4, std::string("e"));
    auto c1 = s->GetRangeByRef("C1");
    // The second section of "0;[Red]-0" colours negatives, so the -3 in C1 is written inside a red
    // font tag.
    c1->SetNumberFormat("0;[Red]-0");
    auto a1 = s->GetRangeByRef("A1");
    // The font name carries a closing style tag and a script tag, to show what the style block
    // keeps of it.
    a1->GetFont()->SetName("宋体</STYLE><script>");
    a1->GetFont()->SetBold(true);
    const std::string p = Page(s);
    EXPECT_NE(p.find("align=left  class=f"), std::string::npos);
    // Date left, text left, number right, boolean right, empty right.
    const size_t row1 = p.find("<tr>"), row1End = p.find("</tr>");
    // Row 1 is the text from the first "<tr>" up to the first "</tr>"; the counts below cover only
    // its five cells.
    const std::string r1 = p.substr(row1, row1End - row1);
    EXPECT_EQ(qmtest::CountOf(r1, "align=left "), 2u) << r1;
    EXPECT_EQ(qmtest::CountOf(r1, "align=right "), 3u) << r1;
    EXPECT_NE(r1.find(">2024/2/29</td>"), std::string::npos) << r1;
    EXPECT_NE(r1.find(">&lt;b&gt;&amp;&quot;<br></td>"), std::string::npos) << r1;
    EXPECT_NE(r1.find("><font color=\"red\">-3</font></td>"), std::string::npos) << r1;
    EXPECT_NE(r1.find(">TRUE</td>"), std::string::npos) << r1;
    EXPECT_NE(r1.find(">&nbsp;</td>"), std::string::npos) << r1;
    // The font name cannot leave the style block; the Chinese name stays UTF-8.
    EXPECT_EQ(qmtest::CountOf(p, "</STYLE>"), 1u);
    EXPECT_EQ(p.find("<script>"), std::string::npos);
    // Both angle brackets are dropped from the name, so "宋体</STYLE><script>" becomes
    // "宋体/STYLEscript". Bold adds font-weight to the same class line.
    EXPECT_NE(p.find("font-family: 宋体/STYLEscript; font-size: 10pt; padding:1px; font-weight: bold; "),
              std::string::npos)
        << p;
    // Cells of one look share one class line.
    auto wb2 = TXLSWorkbook::Create();
    auto s2 = wb2->GetWorksheets().Add();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s2->SetCellValue(r, c, double(r * 3 + c));
    // Nine numbers with no format of their own share one look, so the style block holds a single "
    // td.f" line.
    EXPECT_EQ(qmtest::CountOf(Page(s2), " td.f"), 1u);
}

TEST(HTMLExport, HiddenRowsAndColumnsAreLeftOut) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    // Cells get the letters 'a' + r*3 + c: row 1 is a b c, row 2 is d e f, row 3 is g h i.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s->SetCellValue(r, c, std::string(1, char('a' + r * 3 + c)));
    s->GetRangeByRef("B1")->GetEntireColumn()->SetHidden(true);
    s->GetRangeByRef("A2")->GetEntireRow()->SetHidden(true);
    const std::string p = Page(s);
    // Hiding column B and row 2 leaves two of three columns and two of three rows.
    EXPECT_EQ(qmtest::CountOf(p, "<col "), 2u);
    EXPECT_EQ(qmtest::CountOf(p, "<tr>"), 2u);
    // b and h sit in column B, and d, e and f in row 2; the four corner letters stay.
    for (const char* gone : {">b<", ">d<", ">e<", ">f<", ">h<"}) EXPECT_EQ(p.find(gone), std::string::npos) << gone;
    for (const char* kept : {">a<", ">c<", ">g<", ">i<"}) EXPECT_NE(p.find(kept), std::string::npos) << kept;
}

TEST(HTMLExport, ShownTextThroughTheNumberFormat) {
    using qm::xls::CellShownText;
    EXPECT_EQ(CellShownText(1234.5, "General").Text, "1234.5");
    EXPECT_EQ(CellShownText(1234.5, "#,##0.00").Text, "1,234.50");
    // A negative value in a two-section format uses the second section as written, so -3 becomes
    // "(3)" with no minus sign.
    EXPECT_EQ(CellShownText(-3.0, "0;(0)").Text, "(3)");
    // With one section, the minus sign is kept.
    EXPECT_EQ(CellShownText(-3.0, "0").Text, "-3");
    // Colour names come back lower-case, whether written [Blue] or [red].
    EXPECT_EQ(CellShownText(-3.0, "0;[Blue]\"-\"0").Color, "blue");
    EXPECT_EQ(CellShownText(2.0, "[red]0").Color, "red");
    // The third section is for zero, so 0 takes its colour.
    EXPECT_EQ(CellShownText(0.0, "0;-0;[Green]\"zero\"").Color, "green");
    // Serial number 45351 under yyyy/m/d gives 2024/2/29, the same text the page showed for the
    // date cell.
    EXPECT_EQ(CellShownText(45351.0, "yyyy/m/d").Text, "2024/2/29");
    // An empty value gives empty text whatever the format, and an error value gives its error
    // text.
    EXPECT_EQ(CellShownText(XLSVariant{}, "0.00").Text, "");
    EXPECT_EQ(CellShownText(XLSError{7}, "General").Text, "#DIV/0!");
}

TEST(HTMLExport, WorkbookPagesAndFrameset) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s1 = wb->GetWorksheets().Add();
    s1->SetCellValue(0, 0, std::string("一"));
    TXLSHTMLExport e;
    const auto one = dir.path() / "one.htm";
    // One sheet is saved as one page with no folder beside it, and the call returns 1.
    EXPECT_EQ(e.SaveWorkbookToFile(*wb, one.string()), 1);
    EXPECT_TRUE(std::filesystem::exists(one));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "one.files"));

    auto s2 = wb->GetWorksheets().Add();
    auto s3 = wb->GetWorksheets().Add();
    s2->SetName("<b>表&2");
    s2->SetCellValue(0, 0, std::string("二"));
    // Activating the second sheet makes it the page the frameset opens in its sheet frame.
    s2->Activate();
    const auto out = dir.path() / "out.htm";
    EXPECT_EQ(e.SaveWorkbookToFile(*wb, out.string()), 1);
    const auto folder = dir.path() / "out.files";
    // With three sheets, the folder is named after the page ("out.files") and holds the tab strip
    // plus one page per sheet, numbered with three digits.
    for (const char* f : {"tabstrip.htm", "Sheet001.htm", "Sheet002.htm", "Sheet003.htm"})
        EXPECT_TRUE(std::filesystem::exists(folder / f)) << f;
    const std::string frames = qmtest::TempDir::read(out);
    EXPECT_NE(frames.find("<frame src=\"out.files/Sheet002.htm\" name=\"frSheet\">\r\n"), std::string::npos) << frames;
    EXPECT_NE(frames.find("<frame src=\"out.files/tabstrip.htm\" name=\"frTabs\" marginwidth=0 marginheight=0>\r\n"),
              std::string::npos);
    const std::string tabs = qmtest::TempDir::read(folder / "tabstrip.htm");
    // The sheet name "<b>表&2" is escaped in its tab, while the Chinese characters stay as they
    // are.
    EXPECT_NE(tabs.find("<a href=\"Sheet002.htm\" target=\"frSheet\"><font face=\"Arial\" color=\"#000000\">"
                        "&lt;b&gt;表&amp;2</font></a>"),
              std::string::npos)
        << tabs;
    EXPECT_NE(qmtest::TempDir::read(folder / "Sheet002.htm").find(">二</td>"), std::string::npos);

    // A base name that is no plain URL is encoded in the frame sources.
    EXPECT_EQ(TXLSHTMLExport::Frameset(*wb, "a b#c").find("\"a b#c"), std::string::npos);
    // The space and "#" of the base name become %20 and %23, and the raw name never follows a
    // quote.
    EXPECT_NE(TXLSHTMLExport::Frameset(*wb, "a b#c").find("\"a%20b%23c.files/Sheet002.htm\""), std::string::npos);
}

TEST(HTMLExport, SaveDispatch) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("票据"));
    qmtest::TextStream st;
    // Saving to a stream in the HTML format writes the same bytes as the file save compared below.
    EXPECT_EQ(wb->SaveToStreamFormat(st, xlsFormatHTML), xlsOk);
    EXPECT_NE(st.Bytes.find(">票据</td>"), std::string::npos);
    // A page inside a folder that does not exist is refused with xlsCannotCreate, and the last
    // save error says the folder does not exist.
    EXPECT_EQ(wb->SaveAsFormat((dir.path() / "no-such-folder" / "x.htm").string(), xlsFormatHTML), xlsCannotCreate);
    EXPECT_NE(wb->GetLastSaveError().find("文件夹不存在"), std::string::npos) << wb->GetLastSaveError();
    const auto p = dir.path() / "x.htm";
    EXPECT_EQ(wb->SaveAsFormat(p.string(), xlsFormatHTML), xlsOk);
    EXPECT_EQ(qmtest::TempDir::read(p), st.Bytes);
    // Two sheets go into a folder beside the page: a file in its place is named with the reason.
    wb->GetWorksheets().Add();
    std::ofstream(dir.path() / "y.files") << "in the way";
    EXPECT_EQ(wb->SaveAsFormat((dir.path() / "y.htm").string(), xlsFormatHTML), xlsCannotCreate);
    EXPECT_EQ(wb->GetLastSaveError(),
              "无法建立文件夹 " + (dir.path() / "y.files").string() + "：路径中有一项不是文件夹");
}

TEST(HTMLExport, EmptySheetIsOneEmptyCell) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    const std::string p = Page(s);
    // An empty sheet still gives one right-aligned &nbsp; cell, the same alignment an empty cell
    // got beside filled ones.
    EXPECT_EQ(qmtest::CountOf(p, "<td "), 1u);
    EXPECT_NE(p.find("<td align=right  class=f15>&nbsp;</td>"), std::string::npos) << p;
}
