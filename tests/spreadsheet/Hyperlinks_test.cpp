// Hyperlinks: link kinds, adding and removing (cell text and formats), the views, and the HLINK
// and HLINKTOOLTIP records written and read back.
#include "spreadsheet/formats/biff/XLSFeatureRecords.h"
#include "spreadsheet/formats/biff/XLSReadHooks.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/formats/ooxml/XLSZip.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSFontViews.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/spreadsheet/XlsRecords.h"

#include <gtest/gtest.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace hyperlinks_test {

using namespace qmtest;

namespace {

// Members initialise in declaration order: the workbook first, then a sheet added to it, then a
// reference to that sheet's link list. Reordering the fields would read one before it exists. View
// makes a fresh view over all of the sheet's links, found by the sheet's id.
struct Book {
    std::shared_ptr<TXLSWorkbook> wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> sheet = wb->GetWorksheets().Add();
    TXLSCustomHyperlinks& links = sheet->Features().Hyperlinks();
    IXLSHyperLinks View() { return IXLSHyperLinks(wb, sheet->GetId()); }
    std::shared_ptr<TXLSRange> Range(const char* ref) { return sheet->GetRangeByRef(ref); }
};

// An area of one cell, given as first row, first column, last row, last column.
XLSArea Cell(int32_t r, int32_t c) { return {r, c, r, c}; }

// Keeps what follows the first 12 characters of Rec's hex text; the comparisons below treat that
// part as the body's bytes alone, space-separated.
std::string HexOf(const std::vector<uint8_t>& body) { return Rec{0, body}.Hex().substr(12); }

} // namespace

TEST(Hyperlinks, KindOfAddress) {
    const struct {
        const char* address;
        uint8_t kind;
    } cases[] = {
        {"HTTP://A.CN", xlsLinkURL}, {"https://a.cn", xlsLinkURL},  {"mailto:a@b.cn", xlsLinkURL},
        {"www.a.cn", xlsLinkURL},    {"ftp.a.cn", xlsLinkURL},      {"\\\\srv\\share\\a.xls", xlsLinkUNC},
        {"docs/a.xls", xlsLinkURL},  {"C:\\a\\b.xls", xlsLinkFile}, {"sub\\a.xls", xlsLinkFile},
        {"", xlsLinkNone},
    };
    for (const auto& c : cases) EXPECT_EQ(HyperlinkKindOf(c.address), c.kind) << c.address;
    Book b;
    // A link given only a place in the workbook, with no address, also has no kind.
    auto* l = b.links.AddLink(Cell(0, 0), "", "Sheet2!A1", "", "");
    EXPECT_EQ(l->Kind, xlsLinkNone);
}

TEST(Hyperlinks, HLinkForUrlHasExactBytes) {
    Book b;
    b.links.AddLink(Cell(0, 0), "http://a.cn/", "", "", "");
    XLSRecordOut out;
    qm::xls::WriteHyperlinkRecords(b.links, out);
    ASSERT_EQ(out.size(), 1u) << "no tip, no tooltip record";
    EXPECT_EQ(out[0].first, 0x01B8);
    EXPECT_EQ(out[0].second.size(), 78u);
    std::string url;
    // Each character of the URL is written as two bytes, the character then zero.
    for (char c : std::string("http://a.cn/")) url += HexOf({uint8_t(c), 0}) + " ";
    // The URL's bytes close the body, followed by two zero bytes.
    EXPECT_EQ(HexOf(out[0].second), "00 00 00 00 00 00 00 00 D0 C9 EA 79 F9 BA CE 11 8C 82 00 AA 00 4B A9 0B "
                                    "02 00 00 00 03 00 00 00 E0 C9 EA 79 F9 BA CE 11 8C 82 00 AA 00 4B A9 0B "
                                    "1A 00 00 00 " +
                                        url + "00 00");
}

TEST(Hyperlinks, AddShowsTextAndMarksTheCellsOwnFont) {
    Book b;
    auto cell = b.Range("B2");
    cell->GetFont()->SetName("宋体");
    cell->GetFont()->SetSize(12);
    cell->GetFont()->SetBold(true);
    const int before = b.sheet->GetCellXF(1, 1);
    // Adding through the view records the link and also changes the cell: with no display text,
    // the cell shows the address, "#" and the sub-address.
    auto link = b.View().Add(*cell, "http://a.cn/", "Sheet2!A1", "", "");
    ASSERT_TRUE(link);
    EXPECT_EQ(std::get<std::string>(b.sheet->GetCellValue(1, 1)), "http://a.cn/#Sheet2!A1");
    auto font = cell->GetFont();
    // The link sets underline 2 and colour index 5 on the cell's font, and keeps its name, size
    // and bold.
    EXPECT_EQ(font->GetUnderline(), 2);
    EXPECT_EQ(font->GetColorIndex(), 5);
    EXPECT_EQ(font->GetName(), "宋体") << "the cell keeps its own font";
    EXPECT_EQ(font->GetSize(), 12);
    EXPECT_TRUE(font->GetBold());

    link->Delete();
    EXPECT_EQ(b.links.GetCount(), 0);
    // Deleting the link gives back the exact format index the cell had before, not just a font
    // that looks the same.
    EXPECT_EQ(b.sheet->GetCellXF(1, 1), before) << "the cell's own format comes back";
    EXPECT_EQ(cell->GetFont()->GetUnderline(), xlNone);
    EXPECT_EQ(cell->GetFont()->GetName(), "宋体");
}

TEST(Hyperlinks, TextDefaultsAndKinds) {
    Book b;
    // Add writes cell text: the sub-address when there is no address, and the display text when
    // one is given.
    b.links.Add(Cell(0, 0), "", "Sheet2!A1", "", "");
    b.links.Add(Cell(1, 0), "http://a.cn/", "", "提示", "主页");
    EXPECT_EQ(std::get<std::string>(b.sheet->GetCellValue(0, 0)), "Sheet2!A1");
    EXPECT_EQ(std::get<std::string>(b.sheet->GetCellValue(1, 0)), "主页");
    // Items count from 1, so the second link is item 2.
    EXPECT_EQ(b.links.GetItem(2)->ScreenTip, "提示");
}

TEST(Hyperlinks, ViewsOfARangeAndStaleViews) {
    Book b;
    b.links.Add(Cell(0, 0), "http://a.cn/", "", "", "");
    b.links.Add(Cell(4, 2), "http://b.cn/", "", "", "");
    const XLSArea a1b2{0, 0, 1, 1};
    // A view limited to A1:B2 sees the link on A1 but not the one on C5.
    IXLSHyperLinks part(b.wb, b.sheet->GetId(), true, a1b2);
    EXPECT_EQ(part.GetCount(), 1);
    // Two views of item 1 are made separately, to check that deleting through one reaches the
    // other.
    auto first = b.View().GetItem(1);
    auto again = b.View().GetItem(1);
    auto second = b.View().GetItem(2);
    EXPECT_EQ(second->GetAddress(), "http://b.cn/");

    // Deleted through one view: every other view of it answers empty, the other link stays.
    first->Delete();
    EXPECT_FALSE(again->IsValid());
    EXPECT_EQ(again->GetAddress(), "");
    EXPECT_EQ(again->GetRange(), nullptr);
    // Setting or deleting through a dead view changes nothing, so the count stays 1.
    again->SetScreenTip("x");
    again->Delete();
    EXPECT_EQ(b.links.GetCount(), 1);
    EXPECT_EQ(second->GetAddress(), "http://b.cn/") << "views hold ids, not positions";
    EXPECT_EQ(part.GetCount(), 0);

    // B1 lies inside the part view's A1:B2, so part.Delete removes that link and leaves the one on
    // C5.
    b.links.Add(Cell(0, 1), "http://c.cn/", "", "", "");
    part.Delete();
    EXPECT_EQ(b.links.GetCount(), 1);
    EXPECT_EQ(b.links.GetItem(1)->Address, "http://b.cn/");
    // An index past the end still yields a view, and that view answers an empty address.
    EXPECT_EQ(b.View().GetItem(7)->GetAddress(), "");

    // A view outliving its workbook answers empty too.
    auto orphan = second;
    // The test drops its own shared pointers to the sheet and the workbook, and the view kept from
    // before then answers empty.
    b.sheet.reset();
    b.wb.reset();
    EXPECT_EQ(orphan->GetAddress(), "");
}

TEST(Hyperlinks, SetRangeMovesTheLinkAndItsFormat) {
    Book b;
    auto link = b.View().Add(*b.Range("A1"), "http://a.cn/", "", "", "");
    const int plain = b.sheet->GetCellXF(5, 5);
    // Moving the link to C3:D4 takes its font marks off A1 and puts them on the new cells.
    link->SetRange(*b.Range("C3:D4"));
    EXPECT_EQ(link->GetRange()->GetAddress(), b.Range("C3:D4")->GetAddress());
    EXPECT_EQ(b.Range("A1")->GetFont()->GetUnderline(), xlNone);
    bool own = true;
    // The third argument reports whether the cell has a format of its own.
    b.sheet->GetCellXF(0, 0, &own);
    EXPECT_FALSE(own) << "a cell without a format of its own gets none back";
    EXPECT_EQ(b.Range("D4")->GetFont()->GetUnderline(), 2);
    // F6, outside both ranges, keeps its format index.
    EXPECT_EQ(b.sheet->GetCellXF(5, 5), plain);
}

TEST(Hyperlinks, ShiftKeepsLinksBeyondTheBiff8GridInMemory) {
    Book b;
    b.links.AddLink(Cell(10, 0), "http://a.cn/", "", "tip", "");
    b.links.AddLink(Cell(20, 0), "http://b.cn/", "", "", "");
    // Only rows 0 to 15 in columns A to F move, so the link on row 10 goes to 70010 and the one on
    // row 20 stays.
    b.links.ShiftInArea({0, 0, 15, 5}, 70000, 0);
    ASSERT_EQ(b.links.GetCount(), 2);
    EXPECT_EQ(b.links.GetItem(1)->Row1, 70010);
    XLSRecordOut out;
    // The moved link lies past the last BIFF8 row, so only the unmoved one is written, and the
    // moved link's tip is left out with it.
    qm::xls::WriteHyperlinkRecords(b.links, out);
    ASSERT_EQ(out.size(), 1u) << "neither HLINK nor tooltip for the link beyond row 65535";
    EXPECT_EQ(out[0].first, 0x01B8);
    // Another 1,000,000 rows would put the links at 1,070,010 and 1,000,020. Only one is pushed
    // out, so it is the farther one, and the other stays in memory.
    b.links.ShiftInArea({0, 0, qm::xls::MaxRow, 5}, 1000000, 0);
    EXPECT_EQ(b.links.GetCount(), 1) << "the link pushed out of the grid goes";
    // Deleting over column A in every row removes the link that stayed.
    b.links.DeleteInArea({0, 0, qm::xls::MaxRow, 0});
    EXPECT_EQ(b.links.GetCount(), 0);
}

// Written links of every kind read back through the reader's hook.
TEST(Hyperlinks, RecordsRoundTrip) {
    Book b;
    // A relative path is written with "/" (readers on every system follow it), an absolute one as it is.
    const struct {
        const char *address, *sub, *tip, *text, *back;
    } links[] = {
        {"http://a.cn/", "", "提示", "主页", "http://a.cn/"},
        {"\\\\srv\\share\\a.xls", "", "", "", "\\\\srv\\share\\a.xls"},
        {"C:\\a\\b.xls", "Sheet1!B2", "", "文件", "C:\\a\\b.xls"},
        {"sub\\a.xls", "", "", "", "sub/a.xls"},
        {"", "Sheet2!A1", "t", "", ""},
    };
    // Link i spans columns A:B of row i, so each area read back can be checked by its index.
    for (int i = 0; i < 5; ++i)
        b.links.AddLink({i, 0, i, 1}, links[i].address, links[i].sub, links[i].tip, links[i].text);
    b.links.GetItem(1)->Frame = "_blank";
    XLSRecordOut out;
    qm::xls::WriteHyperlinkRecords(b.links, out);
    // Five HLINK records, plus a tooltip for each of the two links with a tip ("提示" and "t"), make
    // seven.
    ASSERT_EQ(out.size(), 7u);
    // The relative path is not flagged absolute.
    EXPECT_EQ(out[4].second[28], 0x01) << HexOf(out[4].second);
    // Each tooltip follows its link, so link 0's tip sits at index 1. Index 3 is therefore the C:
    // file link and index 4 the relative one; only byte 28 is compared.
    EXPECT_EQ(out[3].second[28], 0x1F);

    Book c;
    qm::xls::XLSReadContext ctx;
    ctx.Book = c.wb.get();
    ctx.Sheet = c.sheet.get();
    for (auto& [id, body] : out) {
        qm::xls::XLSRecordBodies bodies;
        // Each record body is copied into a blob and passed, as the only body of its record, to
        // the reader's hook, which must return 1.
        bodies.push_back(std::make_unique<TXLSBlob>(uint32_t(body.size())));
        bodies[0]->AddString(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        ASSERT_EQ(qm::xls::ReadSheetFeatureRecord(ctx, id, bodies), 1);
    }
    ASSERT_EQ(c.links.GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const TXLSCustomHyperlink& l = *c.links.GetItem(i + 1);
        EXPECT_EQ(l.Address, links[i].back) << i;
        EXPECT_EQ(l.SubAddress, links[i].sub) << i;
        EXPECT_EQ(l.ScreenTip, links[i].tip) << i;
        EXPECT_EQ(l.TextToDisplay, links[i].text) << i;
        // The kind read back equals the kind of the address as given, so "sub/a.xls" comes back as
        // a file link, though a forward-slash path on its own would count as a URL.
        EXPECT_EQ(l.Kind, HyperlinkKindOf(links[i].address)) << i;
        EXPECT_EQ(l.Area(), (XLSArea{i, 0, i, 1}));
    }
    EXPECT_EQ(c.links.GetItem(1)->Frame, "_blank");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(c.sheet->GetCellValue(0, 0))) << "reading touches no cell";
}

TEST(Hyperlinks, ReaderTakesDisplayTextOnFlag10AloneAndIgnoresStrayTips) {
    Book b;
    b.links.AddLink(Cell(0, 0), "http://a.cn/", "", "", "主页");
    XLSRecordOut out;
    qm::xls::WriteHyperlinkRecords(b.links, out);
    std::vector<uint8_t> body = out[0].second;
    // One flag bit of byte 28 is cleared, while the display name stays in the body.
    body[28] &= ~0x04; // only "has display name"
    Book c;
    // LoadHLinkRecord returns 1 on a record it takes and -1, as below, on one it refuses.
    ASSERT_EQ(qm::xls::LoadHLinkRecord(c.links, body.data(), body.size()), 1);
    EXPECT_EQ(c.links.GetItem(1)->TextToDisplay, "主页");
    EXPECT_EQ(c.links.GetItem(1)->Address, "http://a.cn/");

    // A tip for another area is ignored.
    const std::vector<uint8_t> tip = {0x00, 0x08, 1, 0, 1, 0, 0, 0, 0, 0, 'x', 0, 0, 0};
    // The tip is consumed (it returns 1) but not attached, so the link's tip stays empty.
    EXPECT_EQ(qm::xls::LoadTooltipRecord(c.links, tip.data(), tip.size()), 1);
    EXPECT_EQ(c.links.GetItem(1)->ScreenTip, "");
}

TEST(Hyperlinks, TruncatedOrCraftedRecordsAreRefused) {
    Book b;
    b.links.AddLink(Cell(0, 0), "C:\\a\\b.xls", "Sheet1!A1", "", "文件");
    XLSRecordOut out;
    qm::xls::WriteHyperlinkRecords(b.links, out);
    const std::vector<uint8_t> good = out[0].second;
    Book c;
    // Every cut shorter than the full body, from zero bytes up, is refused.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(qm::xls::LoadHLinkRecord(c.links, good.data(), n), -1) << "cut at " << n;
    EXPECT_EQ(c.links.GetCount(), 0) << "nothing half-read is kept";
    // Counts far beyond the body.
    std::vector<uint8_t> crafted = good;
    // Bytes 32 to 35, read as a little-endian 32-bit count, give 0x7FFFFFFF, far past the record's
    // end.
    crafted[32] = 0xFF, crafted[33] = 0xFF, crafted[34] = 0xFF, crafted[35] = 0x7F;
    EXPECT_EQ(qm::xls::LoadHLinkRecord(c.links, crafted.data(), crafted.size()), -1);
    // Four bytes are too few for a tooltip record.
    const std::vector<uint8_t> shortTip = {0x00, 0x08, 0, 0};
    EXPECT_EQ(qm::xls::LoadTooltipRecord(c.links, shortTip.data(), shortTip.size()), -1);
}

TEST(Hyperlinks, SheetStreamCarriesLinksAfterTheWindowSettings) {
    Book b;
    b.links.Add(Cell(0, 0), "http://a.cn/", "", "提示", "主页");
    // The link on row 70000 lies past the BIFF8 rows, so neither it nor its tip "far" reaches the
    // sheet stream, leaving one HLINK and one tooltip.
    b.links.AddLink(Cell(70000, 0), "http://far.cn/", "", "far", "");
    const auto recs = Substream(*b.wb, 1);
    ASSERT_EQ(OnlyId(recs, 0x01B8).size(), 1u);
    ASSERT_EQ(OnlyId(recs, 0x0800).size(), 1u);
    // Each loop keeps the last index seen for its record id.
    size_t window = 0, hlink = 0;
    for (size_t i = 0; i < recs.size(); ++i) {
        if (recs[i].Id == 0x023E) window = i;
        if (recs[i].Id == 0x01B8) hlink = i;
    }
    EXPECT_LT(window, hlink);
    EXPECT_EQ(recs[hlink + 1].Id, 0x0800) << "the tip right after its link";
}

TEST(Hyperlinks, XlsxTakesTheSheetsLinks) {
    Book b;
    b.links.AddLink({1, 1, 2, 2}, "http://a.cn/", "", "提示", "主页");
    b.links.AddLink(Cell(0, 0), "", "Sheet1!C9", "", "");
    std::string bytes, sheet, rels, error;
    // On failure, the text in error is printed with the assertion.
    ASSERT_EQ(qm::xls::SaveXLSXToBytes(*b.wb, bytes, {}, &error), 1) << error;
    const qm::xls::ZipReader zip(bytes);
    ASSERT_TRUE(zip.Read("xl/worksheets/sheet1.xml", sheet));
    ASSERT_TRUE(zip.Read("xl/worksheets/_rels/sheet1.xml.rels", rels));
    // An external address goes through the sheet's relationships as rId1, with display text and
    // tooltip as attributes; area {1,1,2,2} is B2:C3.
    EXPECT_NE(sheet.find("<hyperlink ref=\"B2:C3\" r:id=\"rId1\" display=\"主页\" tooltip=\"提示\""), std::string::npos)
        << sheet;
    // A link with only a sub-address is written as a location, with no relationship.
    EXPECT_NE(sheet.find("<hyperlink ref=\"A1\" location=\"Sheet1!C9\""), std::string::npos) << sheet;
    EXPECT_NE(rels.find("Target=\"http://a.cn/\" TargetMode=\"External\""), std::string::npos) << rels;
}

TEST(Hyperlinks, ARangeSeesTheLinksMeetingItAndDeletesItsOwn) {
    Book b;
    b.Range("A1")->GetHyperlinks().Add(*b.Range("A1"), "http://a.cn/", "", "", "甲");
    b.Range("B2:C3")->GetHyperlinks().Add(*b.Range("B2:C3"), "", "Sheet1!A1", "", "");
    b.Range("E5")->GetHyperlinks().Add(*b.Range("E5"), "http://e.cn/", "", "", "");
    EXPECT_EQ(b.View().GetCount(), 3);

    // A link only meeting the range is seen by its view but not deleted through it.
    b.Range("C3:D4")->GetHyperlinks().Add(*b.Range("C3:D4"), "http://c.cn/", "", "", "");
    // C3:D4 meets A1:C3 only at C3. A1, B2:C3 and C3:D4 meet the range and E5 does not, so the
    // view counts 3.
    EXPECT_EQ(b.Range("A1:C3")->GetHyperlinks().GetCount(), 3);
    // Deleting through the range view removes only A1 and B2:C3, the links lying wholly inside it.
    b.Range("A1:C3")->GetHyperlinks().Delete();
    ASSERT_EQ(b.View().GetCount(), 2);
    // The remaining links keep the order they were added in, E5's first and C3:D4's second.
    EXPECT_EQ(b.View().GetItem(2)->GetAddress(), "http://c.cn/");
    EXPECT_EQ(b.Range("C3:D4")->GetHyperlinks().GetCount(), 1);
    b.Range("C3:D4")->GetHyperlinks().Delete();
    // The two deleted links are put back, so the range views below start from three links again.
    b.Range("A1")->GetHyperlinks().Add(*b.Range("A1"), "http://a.cn/", "", "", "甲");
    b.Range("B2:C3")->GetHyperlinks().Add(*b.Range("B2:C3"), "", "Sheet1!A1", "", "");
    EXPECT_EQ(b.View().GetCount(), 3);

    IXLSHyperLinks part = b.Range("A1:C2")->GetHyperlinks();
    EXPECT_EQ(part.GetCount(), 2); // A1 and the link over B2:C3 meet it
    EXPECT_EQ(part.GetItem(1)->GetAddress(), "http://a.cn/");
    EXPECT_EQ(part.GetItem(2)->GetSubAddress(), "Sheet1!A1");
    EXPECT_EQ(b.Range("D4")->GetHyperlinks().GetCount(), 0);

    b.Range("A1:C3")->GetHyperlinks().Delete();
    // The earlier part view now sees none, and only E5's link is left.
    EXPECT_EQ(part.GetCount(), 0);
    ASSERT_EQ(b.View().GetCount(), 1);
    EXPECT_EQ(b.View().GetItem(1)->GetAddress(), "http://e.cn/");
}

} // namespace hyperlinks_test
