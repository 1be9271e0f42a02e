// RTF export: units and their rounding, escaping and Chinese text, font and colour tables, merged
// cells, sheets, fit-to-width scaling, pictures and the page block.
#include "spreadsheet/formats/text/XLSRTFExport.h"
#include "spreadsheet/model/XLSCellRef.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSeams.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

// Its own names, apart from those of the files compiled with it in one batch.
namespace rtf_export_test {

using qm::xls::TXLSRTFExport;

// A1 holds text and B1 a number, so one cell is laid out as text and the other as a number. The
// \cellx values are right edges counted from \trleft36: 36 + 960 = 996, then 996 + 90 = 1086. The
// minus sign in \trrh marks an exact height.
TEST(RTFExport, RowHeightsAndColumnEdges) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("x"));
    s->SetCellValue(0, 1, 2.0);
    s->GetRangeByRef("A1")->SetColumnWidth(8.43);
    s->GetRangeByRef("B1")->SetColumnWidth(0.5);
    s->GetRangeByRef("A1")->SetRowHeight(15);
    // SheetDocument returns one complete RTF document for the sheet, from the header to the
    // closing brace.
    const std::string d = TXLSRTFExport().SheetDocument(*s);
    // 15 pt × 19.5 = 292.5 -> 292 (ties to even); 8.43 characters -> 64 px -> 960 twips; 0.5 -> 6 px -> 90.
    EXPECT_NE(d.find("\\trowd\\trql\\trleft36\\trrh-292\r\n\\clvertalb\\cellx996\r\n\\clvertalb\\cellx1086\r\n"),
              std::string::npos)
        << d;
    // Text to the left with an indent, numbers to the right.
    EXPECT_NE(d.find("\\pard\\intbl\\plain\r\n\\f1\\fs20\\li30 \r\nx\\cell\r\n"), std::string::npos) << d;
    // The last cell of the row is followed directly by \row, which closes the table row.
    EXPECT_NE(d.find("\\pard\\intbl\\plain\r\n\\f1\\fs20\\qr\\ri30 \r\n2\\cell\r\n\\row\r\n"), std::string::npos);
    // rfind(x, 0) == 0 is a starts-with test. The header must open the document byte for byte,
    // including its "\n\r" pair, with Arial as the only font entry, \f1.
    EXPECT_EQ(d.rfind("{\\rtf1\\ansi\\ansicpg936\n\r{\\fonttbl {\\f1 \\fnil Arial;}\r\n}\r\n", 0), 0u) << d;
    // No cell here uses a colour, so no colour table is written at all.
    EXPECT_EQ(d.find("\\colortbl"), std::string::npos);
    EXPECT_EQ(d.back(), '}');
}

TEST(RTFExport, EscapingAndChineseText) {
    // \r\n, a lone \n and a lone \r each become one \line, so a CRLF pair never yields two breaks.
    // Backslash and braces are escaped because they are RTF syntax.
    EXPECT_EQ(TXLSRTFExport::EscapeText("a\\b{c}\td\r\ne\nf\rg"), "a\\\\b\\{c\\}\\tab d\\line e\\line f\\line g");
    // 票 = U+7968, 据 = U+636E; above U+7FFF the number is negative; beyond the BMP a surrogate
    // pair; a broken byte is U+FFFD.
    EXPECT_EQ(TXLSRTFExport::EscapeText("票据金"), "\\u31080?\\u25454?\\u-28207?");
    // U+1F600 splits into the surrogates D83D and DE00. 55357 − 65536 = −10179 and 56832 − 65536 =
    // −8704.
    EXPECT_EQ(TXLSRTFExport::EscapeText("😀"), "\\u-10179?\\u-8704?");
    // The literal is split so that the hex escape ends at ff; "\xffa" would read 'a' as a hex
    // digit. The byte 0xFF becomes U+FFFD, 65533 − 65536 = −3, and the 'a' after it is still
    // decoded.
    EXPECT_EQ(TXLSRTFExport::EscapeText("\xff"
                                        "a"),
              "\\u-3?a");

    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("金额"));
    auto a1 = s->GetRangeByRef("A1");
    // The name mixes Chinese with ; } { and \. The font table must escape the RTF specials and
    // write the non-ASCII name as \'hh GBK bytes under \fcharset134.
    a1->GetFont()->SetName("宋体;}{\\");
    a1->GetFont()->SetBold(true);
    // In a COLORREF the low byte is red, so 0x0000FF must come out as \red255\green0\blue0.
    a1->GetFont()->SetColor(0x0000FF); // red as COLORREF
    const std::string d = TXLSRTFExport().SheetDocument(*s);
    // 宋体 = CB CE CC E5 in GBK.
    EXPECT_NE(d.find("{\\fonttbl {\\f1 \\fnil \\fcharset134 \\'cb\\'ce\\'cc\\'e5\\}\\{\\\\;}\r\n}\r\n"),
              std::string::npos)
        << d;
    // The colour table opens with an empty entry, so the first real colour is \cf1.
    EXPECT_NE(d.find("{\\colortbl ;\\red255\\green0\\blue0;}\r\n"), std::string::npos) << d;
    EXPECT_NE(d.find("\\f1\\fs20\\b\\cf1\\li30 \r\n\\u-28207?"), std::string::npos) << d;
}

TEST(RTFExport, BordersShadingAndFormatColour) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, -5.0);
    auto a1 = s->GetRangeByRef("A1");
    a1->GetBorders()->SetLineStyle(xlContinuous);
    a1->SetInteriorColor(0x00FFFF); // yellow
    a1->SetNumberFormat("0;[Red]-0");
    a1->SetVerticalAlignment(xlVAlignTop);
    const std::string d = TXLSRTFExport().SheetDocument(*s);
    // The black border is colour 1 on every side and the yellow fill is \clcbpat2. \clvertalt
    // comes first, from the top alignment.
    EXPECT_NE(d.find("\\clvertalt\\clbrdrt \\brdrs\\brdrw20\\brdrcf1 \\clbrdrr \\brdrs\\brdrw20\\brdrcf1 "
                     "\\clbrdrl \\brdrs\\brdrw20\\brdrcf1 \\clbrdrb \\brdrs\\brdrw20\\brdrcf1 \\clcbpat2\\cellx"),
              std::string::npos)
        << d;
    // The expected order is border colour, then fill, then the red from the number format: indexes
    // 1, 2 and 3.
    EXPECT_NE(d.find("{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green255\\blue0;\\red255\\green0\\blue0;}"),
              std::string::npos)
        << d;
    // −5 takes the negative section "[Red]-0", so the text gets \cf3. It is still right-aligned as
    // a number, and top alignment adds \sb25.
    EXPECT_NE(d.find("\\cf3\\qr\\ri30\\sb25 \r\n-5\\cell"), std::string::npos) << d;
}

TEST(RTFExport, MergedAreaAndSheets) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("top"));
    s->SetCellValue(0, 2, std::string("c1"));
    s->SetCellValue(1, 2, std::string("c2"));
    s->GetRangeByRef("A1:B2")->Merge();
    TXLSRTFExport e;
    const std::string d = e.SheetDocument(*s);
    // Vertical merging marks the area's first row with \clvmgf and the second with \clvmrg. A and
    // B are joined into one cell, so each row has two \cellx (area and C), four in all.
    EXPECT_EQ(qmtest::CountOf(d, "\\clvmgf"), 1u);
    EXPECT_EQ(qmtest::CountOf(d, "\\clvmrg"), 1u);
    EXPECT_EQ(qmtest::CountOf(d, "\\cellx"), 4u) << d; // area + C per row
    EXPECT_EQ(qmtest::CountOf(d, "\\cell\r\n"), 4u);
    EXPECT_EQ(qmtest::CountOf(d, "top"), 1u);
    // 1956 − 36 = 1920, twice the 960 twips an 8.43-character column gives in the first test. So
    // on row 2 the area still spans A and B together.
    EXPECT_NE(d.find("\\clvmrg\r\n\\cellx1956"), std::string::npos) << d;
    // A single sheet gets no page break.
    EXPECT_EQ(qmtest::CountOf(d, "\\pard \\page \\par"), 0u);

    wb->GetWorksheets().Add();
    wb->GetWorksheets().Add();
    // Three sheets are separated by two breaks, with none after the last.
    EXPECT_EQ(qmtest::CountOf(e.WorkbookDocument(*wb), "\\pard \\page \\par\r\n"), 2u);
}

TEST(RTFExport, HiddenRowsAndColumnsAreLeftOut) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s->SetCellValue(r, c, std::string(1, char('a' + r * 3 + c)));
    s->GetRangeByRef("B1")->GetEntireColumn()->SetHidden(true);
    s->GetRangeByRef("A2")->GetEntireRow()->SetHidden(true);
    const std::string d = TXLSRTFExport().SheetDocument(*s);
    EXPECT_EQ(qmtest::CountOf(d, "\\row\r\n"), 2u);
    // Rows 1 and 3 stay, with columns A and C each: two rows of two \cellx.
    EXPECT_EQ(qmtest::CountOf(d, "\\cellx"), 4u);
    for (const char* gone : {"\r\nb\\cell", "\r\nd\\cell", "\r\ne\\cell"}) EXPECT_EQ(d.find(gone), std::string::npos);
    for (const char* kept : {"\r\na\\cell", "\r\nc\\cell", "\r\ng\\cell", "\r\ni\\cell"})
        EXPECT_NE(d.find(kept), std::string::npos);
}

TEST(RTFExport, PageBlockScalingAndPictures) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("wide"));
    s->SetCellValue(0, 4, std::string("end"));
    s->GetRangeByRef("A1:E1")->SetColumnWidth(40); // 200 characters: 1405 px = 21075 twips
    s->GetRangeByRef("A1")->SetRowHeight(20);
    TXLSRTFExport e;
    qm::xls::XLSExportPageSetup ps;
    // Orientation 2 gives the landscape paper block below. With Zoom off, the content is scaled to
    // the printable width, as the following checks expect.
    ps.Orientation = 2;
    ps.Zoom = false;
    // PageSetupOf and PicturesOf are called per sheet; here each returns fixed values whatever
    // sheet is passed.
    e.PageSetupOf = [&](const IXLSWorksheet&) { return ps; };
    e.PicturesOf = [](const IXLSWorksheet&) {
        qm::xls::XLSExportPicture p;
        p.Row = 0;
        p.Column = 1;
        p.Kind = qm::xls::XLSExportPicture::pkPNG;
        p.Data.assign(200, 0xAB);
        return std::vector<qm::xls::XLSExportPicture>{p, qm::xls::XLSExportPicture{5, 5, 2, {1}}};
    };
    const std::string d = e.SheetDocument(*s);
    // In landscape the paper width is the larger side, 16840 twips, and \landscape is written
    // after the margins.
    EXPECT_NE(d.find("\\paperw16840\\paperh11908\\margl1080\\margr1080\\margt1440\\margb1440\\landscape\r\n"),
              std::string::npos)
        << d;
    // Printable width 16840 - 2160 = 14680 of 21075: scale 0.6966.
    const double scale = 14680.0 / 21075.0;
    // The expected height is recomputed with the same scale and ties-to-even rounding: 20 ×
    // 0.69656 × 19.5 = 271.66 → 272.
    EXPECT_NE(d.find("\\trrh-" + std::to_string(static_cast<long long>(std::nearbyint(20 * scale * 19.5))) + "\r\n"),
              std::string::npos);
    EXPECT_NE(d.find("\\fs14"), std::string::npos); // 10 pt × 2 × 0.687 = 13.7
    // The 30-twip text indent is scaled too: 30 × 0.69656 = 20.9 → 21.
    EXPECT_NE(d.find("\\li21 "), std::string::npos);
    // One picture group (the second anchor is outside the range); a line break before bytes 0 and 127.
    EXPECT_EQ(qmtest::CountOf(d, "{\\pict\\pngblip"), 1u);
    const size_t p = d.find("{\\pict\\pngblip\r\n");
    ASSERT_NE(p, std::string::npos);
    // The offset 16 skips "{\pict\pngblip\r\n". 200 bytes are written as 127 × 2 hex digits, a
    // CRLF, 73 × 2 digits and then "}\r\n".
    const std::string hex = d.substr(p + 16, 127 * 2 + 2 + 73 * 2 + 3);
    EXPECT_EQ(hex.substr(0, 4), "ABAB");
    // The break falls after 127 bytes, at character 254 of the hex.
    EXPECT_EQ(hex.substr(254, 2), "\r\n");
    EXPECT_EQ(hex.substr(hex.size() - 3), "}\r\n");

    // A scale below 0.3 is not applied.
    s->SetCellValue(0, 25, std::string("far"));
    s->GetRangeByRef("A1:Z1")->SetColumnWidth(100);
    // Twenty-six columns of width 100 push the computed scale under 0.3, so the 10-point font
    // stays \fs20.
    EXPECT_NE(e.SheetDocument(*s).find("\\fs20"), std::string::npos);
}

TEST(RTFExport, SaveDispatch) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("票据"));
    qmtest::TextStream st;
    // The stream carries the escaped text, so the RTF writer is reached through the workbook's
    // format dispatch.
    EXPECT_EQ(wb->SaveToStreamFormat(st, xlsFormatRTF), xlsOk);
    EXPECT_NE(st.Bytes.find("\\u31080"), std::string::npos);
    const auto p = dir.path() / "x.rtf";
    EXPECT_EQ(wb->SaveAsFormat(p.string(), xlsFormatRTF), xlsOk);
    // Saving to a file must give exactly the bytes written to the stream.
    EXPECT_EQ(qmtest::TempDir::read(p), st.Bytes);
    EXPECT_EQ(wb->SaveAsFormat((dir.path() / "none" / "x.rtf").string(), xlsFormatRTF), xlsCannotCreate);
    // A missing folder fails with xlsCannotCreate and leaves a Chinese message that quotes the
    // full path.
    EXPECT_EQ(wb->GetLastSaveError(), "无法保存文件 " + (dir.path() / "none" / "x.rtf").string() + "：文件夹不存在");
}

TEST(RTFExport, EmptySheetIsOneEmptyCell) {
    auto wb = TXLSWorkbook::Create();
    auto s = wb->GetWorksheets().Add();
    const std::string d = TXLSRTFExport().SheetDocument(*s);
    // A sheet with no cells still yields one row holding a single empty cell.
    EXPECT_EQ(qmtest::CountOf(d, "\\row\r\n"), 1u);
    EXPECT_NE(d.find("\\f1\\fs20\\li30 \r\n\\cell\r\n\\row"), std::string::npos) << d; // empty: not numeric
}

} // namespace rtf_export_test
