// Autofilter, data validations and conditional formats: their records byte for byte, reading them
// back (also truncated or crafted), the BIFF8 limits, and cutting and moving their areas.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSFeatureRecords.h"
#include "spreadsheet/formats/biff/XLSRecordIds.h"
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSHyperlinks.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"
#include "tests/spreadsheet/XlsRecords.h"

#include <gtest/gtest.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace sheet_features_test {

using namespace qmtest;
using qm::xls::rtAUTOFILTER;
using qm::xls::rtAUTOFILTERINFO;
using qm::xls::rtCF;
using qm::xls::rtCONDFMT;
using qm::xls::rtDIMENSIONS;
using qm::xls::rtDV;
using qm::xls::rtDVAL;
using qm::xls::rtNAME;

namespace {

// A workbook with one sheet and that sheet's features. Members initialise in declaration order, so
// wb must stay above sheet and sheet above the reference f.
struct Book {
    std::shared_ptr<TXLSWorkbook> wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> sheet = wb->GetWorksheets().Add();
    XLSSheetFeatures& f = sheet->Features();
};

// Wraps a record id and body in a Rec so its hex text can be compared. That text puts the id and
// the body length ahead of the body, which is why the tests drop its first 12 characters (four
// bytes) with substr(12) to look at a body alone.
std::string Hex(const std::pair<uint16_t, std::vector<uint8_t>>& r) { return Rec{r.first, r.second}.Hex(); }

// Keeps the low byte of each int, so a table can mix character literals and hex values.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> b;
    for (int x : v) b.push_back(uint8_t(x));
    return b;
}

// A list validation with the prompt "请选择" on A1:A10, as a file holds it.
const std::vector<uint8_t> kListDV = Bytes({
    0x83, 0x01, 0x0C, 0x00,                                                // list, explicit, blanks, both messages
    0x01, 0x00, 0x00, 0x00,                                                // prompt title: empty
    0x01, 0x00, 0x00, 0x00,                                                // error title: empty
    0x03, 0x00, 0x01, 0xF7, 0x8B, 0x09, 0x90, 0xE9, 0x62,                  // prompt "请选择"
    0x01, 0x00, 0x00, 0x00,                                                // error text: empty
    0x08, 0x00, 0x00, 0x00, 0x17, 0x05, 0x00, 'A',  0x00, 'B',  0x00, 'C', // "A" NUL "B" NUL "C"
    0x00, 0x00, 0x00, 0x00,                                                // no second formula
    0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00,            // A1:A10
});

// Takes the areas by value and returns them after CutAreas removes cut from each, or, with move,
// shifts the cut part by dr rows and dc columns. This lets expectations be written inline.
std::vector<XLSArea> Cut(std::vector<XLSArea> areas, XLSArea cut, bool move = false, int dr = 0, int dc = 0) {
    CutAreas(areas, cut, move, dr, dc);
    return areas;
}

} // namespace

// ---- autofilter -----------------------------------------------------------------------------

TEST(Autofilter, RecordsOfAFilterOverThreeColumns) {
    TXLSAutofilter a;
    // Columns 2 through 4 make three items. The filter is active at once but not filtered until a
    // condition is set.
    a.SetArea(1, 2, 10, 4);
    ASSERT_EQ(a.GetCount(), 3);
    EXPECT_TRUE(a.IsActive());
    EXPECT_FALSE(a.IsFiltered());
    XLSRecordOut out;
    qm::xls::WriteAutofilterRecords(a, out);
    ASSERT_EQ(out.size(), 1u) << "no FILTERMODE and no AUTOFILTER while nothing is filtered";
    EXPECT_EQ(Hex(out[0]), "9D 00 02 00 03 00");

    // One string condition filters the first column, so three records are written. The size counts
    // each 4-byte header with its body: 4 + 0, 4 + 2 and 4 + 31 make 45.
    a.GetItem(0)->Condition1 = TXLSAutofilterDOPER{afString, 2, std::string("abc")};
    EXPECT_TRUE(a.IsFiltered());
    out.clear();
    EXPECT_EQ(qm::xls::WriteAutofilterRecords(a, out), 4u + 6 + 35);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(Hex(out[0]), "9B 00 00 00");
    EXPECT_EQ(Hex(out[2]), "9E 00 1F 00 00 00 04 00 06 02 00 00 00 00 03 00 00 00 "
                           "00 00 00 00 00 00 00 00 00 00 01 61 00 62 00 63 00");

    TXLSAutofilter b;
    // The item count is set by hand because an AUTOFILTER body alone does not carry the area. The
    // condition lands in item 0, taken from the column at the start of the body.
    b.SetItemCount(3);
    ASSERT_EQ(qm::xls::ParseAutofilterRecord(b, out[2].second.data(), out[2].second.size()), 1);
    const auto& c = b.GetItem(0)->Condition1;
    ASSERT_TRUE(c);
    EXPECT_EQ(c->DataType, afString);
    EXPECT_EQ(c->Comparison, 2);
    EXPECT_EQ(std::get<std::string>(c->Value), "abc");
    // An unused second condition reads back as absent.
    EXPECT_FALSE(b.GetItem(0)->Condition2);
}

TEST(Autofilter, ConditionsOfEveryTypeReadBack) {
    TXLSAutofilter a;
    // Item 1 joins two conditions and keeps top-N settings by percent. Item 0 pairs a Boolean with
    // an RK value, and item 2 holds an error, so every value kind goes through the record.
    a.SetArea(1, 1, 0, 3);
    auto* i = a.GetItem(1);
    i->Join = 1;
    i->TopNFlags = 3;
    i->TopNCount = 25;
    i->TopNPercent = true;
    i->Condition1 = TXLSAutofilterDOPER{afNumber, 4, 2.5};
    i->Condition2 = TXLSAutofilterDOPER{afString, 6, std::string("金额")};
    auto* j = a.GetItem(0);
    j->Condition1 = TXLSAutofilterDOPER{afBoolErr, 2, uint8_t(1)};
    j->Condition2 = TXLSAutofilterDOPER{afRK, 1, uint32_t(0x3FF00000)};
    TXLSAutofilterDOPER error{afBoolErr, 2, uint8_t(0x07)}; // = #DIV/0!
    error.Error = true;
    a.GetItem(2)->Condition1 = error;
    XLSRecordOut out;
    qm::xls::WriteAutofilterRecords(a, out);
    // A Boolean or error: its value, then whether it is an error (the 2nd byte); top-N by percent.
    std::vector<std::vector<uint8_t>> bodies;
    // Only AUTOFILTER bodies are collected, in item order 0, 1, 2, which the indexes below rely
    // on.
    for (const auto& [id, body] : out)
        if (id == rtAUTOFILTER) bodies.push_back(body);
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(bodies[0].begin() + 4, bodies[0].begin() + 8), Bytes({0x08, 2, 1, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bodies[2].begin() + 4, bodies[2].begin() + 8), Bytes({0x08, 2, 0x07, 1}));
    EXPECT_EQ(bodies[1][2] & 0x40, 0x40);
    TXLSAutofilter b;
    b.SetItemCount(3);
    // Each body goes to the item its column names, so all three come back to the places they were
    // written from.
    for (const auto& [id, body] : out)
        if (id == rtAUTOFILTER) {
            ASSERT_EQ(qm::xls::ParseAutofilterRecord(b, body.data(), body.size()), 1);
        }
    auto* k = b.GetItem(1);
    EXPECT_EQ(k->Join, 1);
    EXPECT_EQ(k->TopNFlags, 3);
    EXPECT_EQ(k->TopNCount, 25);
    EXPECT_EQ(std::get<double>(k->Condition1->Value), 2.5);
    EXPECT_EQ(std::get<std::string>(k->Condition2->Value), "金额");
    EXPECT_TRUE(k->TopNPercent);
    EXPECT_EQ(std::get<uint8_t>(b.GetItem(0)->Condition1->Value), 1);
    EXPECT_FALSE(b.GetItem(0)->Condition1->Error);
    EXPECT_EQ(std::get<uint8_t>(b.GetItem(2)->Condition1->Value), 0x07);
    EXPECT_TRUE(b.GetItem(2)->Condition1->Error);
    // An RK value stays the raw 32-bit word that was read, not a double.
    EXPECT_EQ(std::get<uint32_t>(b.GetItem(0)->Condition2->Value), 0x3FF00000u);
}

TEST(Autofilter, ShortOrCraftedBodiesAreRefused) {
    TXLSAutofilter a;
    a.SetItemCount(2);
    // Column 0 and a string condition whose length byte, 200, runs past the one character at the
    // end.
    const auto body = Bytes({0, 0, 4, 0, 6, 2, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'a', 0});
    // Ten bytes stop short of the conditions the body announces, so the body is refused.
    EXPECT_EQ(qm::xls::ParseAutofilterRecord(a, body.data(), 10), -1);
    EXPECT_EQ(qm::xls::ParseAutofilterRecord(a, body.data(), body.size()), -1) << "a text length beyond the body";
    EXPECT_FALSE(a.GetItem(0)->Condition1) << "nothing half-read is kept";
    auto beyond = body;
    // Column 9 lies past both items and a length of 1 fits the character. So the body parses and
    // is skipped instead of refused.
    beyond[0] = 9, beyond[10] = 1;
    EXPECT_EQ(qm::xls::ParseAutofilterRecord(a, beyond.data(), beyond.size()), 1)
        << "a column beyond the items is passed over";
}

TEST(Autofilter, DropDownsAttachToTheirOwnColumn) {
    TXLSAutofilter a;
    a.SetItemCount(3);
    // Arrows at their 0-based anchors on the header row C1:E1.
    a.AttachDropDown(0, 2, 41);
    a.AttachDropDown(0, 3, 42);
    a.AttachDropDown(0, 4, 43);
    a.AttachDropDown(5, 3, 99);
    EXPECT_EQ(a.FirstRow, 1);
    EXPECT_EQ(a.FirstColumn, 3);
    EXPECT_EQ(a.GetItem(0)->DropDownShape, 41);
    EXPECT_EQ(a.GetItem(1)->DropDownShape, 42);
    EXPECT_EQ(a.GetItem(2)->DropDownShape, 43);
}

TEST(Autofilter, SheetAndWorkbookStreamsCarryTheFilter) {
    Book b;
    // The value at zero-based row 6 sets the last used row that the filter's area runs down to.
    b.sheet->SetCellValue(6, 2, 1.0);
    b.f.Autofilter().SetArea(2, 2, 0, 4);
    const auto sheet = Substream(*b.wb, 1);
    // AUTOFILTERINFO must come before DIMENSIONS in the sheet's records; info above zero also
    // shows it was found.
    size_t info = 0, dim = 0;
    for (size_t i = 0; i < sheet.size(); ++i) {
        if (sheet[i].Id == rtAUTOFILTERINFO) info = i;
        if (sheet[i].Id == rtDIMENSIONS) dim = i;
    }
    ASSERT_GT(info, 0u);
    EXPECT_LT(info, dim);
    // The hidden built-in name holds the area, down to the last used row.
    const auto names = OnlyId(Substream(*b.wb, 0), rtNAME);
    ASSERT_EQ(names.size(), 1u);
    const Rec& n = names[0];
    EXPECT_EQ(n.U16(0), 0x0021) << "hidden, built in";
    EXPECT_EQ(n.Body[15], 0x0D);
    // Area3d: rows 1..6, columns 1..3.
    EXPECT_EQ(n.U16(n.Body.size() - 8), 1);
    EXPECT_EQ(n.U16(n.Body.size() - 6), 6);
    EXPECT_EQ(n.U16(n.Body.size() - 4), 1);
    EXPECT_EQ(n.U16(n.Body.size() - 2), 3);

    // Rows from 70000 on lie past the 65536 rows of a BIFF8 sheet.
    b.f.Autofilter().SetArea(70000, 1, 70010, 3);
    EXPECT_TRUE(OnlyId(Substream(*b.wb, 1), rtAUTOFILTERINFO).empty()) << "a filter beyond the BIFF8 grid is left out";
}

// ---- areas ----------------------------------------------------------------------------------

TEST(FeatureAreas, CuttingAndMoving) {
    // An area lists row1, col1, row2, col2, zero-based. -1 on both column sides makes the cut
    // cover whole rows, and -1 on both row sides makes it cover whole columns.
    const int open = -1;
    // A1:B10 less rows 3-4: two pieces.
    EXPECT_EQ(Cut({{0, 0, 9, 1}}, {2, open, 3, open}), (std::vector<XLSArea>{{0, 0, 1, 1}, {4, 0, 9, 1}}));
    // A1:C3 less columns A-B: only column C, no piece left of A.
    EXPECT_EQ(Cut({{0, 0, 2, 2}}, {open, 0, open, 1}), (std::vector<XLSArea>{{0, 2, 2, 2}}));
    // B2:D4 less C3: top, right, bottom, left.
    EXPECT_EQ(Cut({{1, 1, 3, 3}}, {2, 2, 2, 2}),
              (std::vector<XLSArea>{{1, 1, 1, 3}, {2, 3, 3, 3}, {3, 1, 3, 2}, {2, 1, 2, 1}}));
    // Not meeting: kept as it is.
    EXPECT_EQ(Cut({{0, 0, 0, 0}}, {5, 5, 6, 6}), (std::vector<XLSArea>{{0, 0, 0, 0}}));
    // A1:A5 with A1:A2 moved one row down: the rest, then the moved part.
    EXPECT_EQ(Cut({{0, 0, 4, 0}}, {0, 0, 1, 0}, true, 1, 0), (std::vector<XLSArea>{{2, 0, 4, 0}, {1, 0, 2, 0}}));
    // Moved above the first row: raised to row 1; moved wholly off: dropped.
    EXPECT_EQ(Cut({{2, 0, 4, 0}}, {2, 0, 4, 0}, true, -3, 0), (std::vector<XLSArea>{{0, 0, 1, 0}}));
    // Ten rows up puts rows 2 to 4 at -8 to -6, all above row 0.
    EXPECT_TRUE(Cut({{2, 0, 4, 0}}, {2, 0, 4, 0}, true, -10, 0).empty());
}

TEST(FeatureAreas, ValidationLeftWithoutAreasGoes) {
    Book b;
    TDataValidator& dv = b.f.Validations();
    // The list validation covers A1:A10; the second one, added by hand, covers D1.
    ASSERT_EQ(qm::xls::ParseValidationRecord(dv, rtDV, kListDV.data(), kListDV.size()), 1);
    auto second = std::make_unique<TDataValidation>();
    second->Areas.push_back({0, 3, 0, 3});
    dv.Add(std::move(second));
    XLSRecordOut out;
    qm::xls::WriteValidationRecords(dv, out);
    EXPECT_EQ(out[0].second[14], 2) << "DVAL counts two";
    // Deleting A1:A10 takes the list validation's only area, so the validation itself goes and
    // DVAL then counts one.
    dv.DeleteArea({0, 0, 9, 0});
    EXPECT_EQ(dv.GetCount(), 1);
    out.clear();
    qm::xls::WriteValidationRecords(dv, out);
    EXPECT_EQ(out[0].second[14], 1);
    // Zero rows down and two columns right: D1 becomes F1.
    dv.MoveArea({0, 3, 0, 3}, 0, 2);
    EXPECT_EQ(dv.GetItem(0)->Areas, (std::vector<XLSArea>{{0, 5, 0, 5}}));
}

TEST(FeatureAreas, FollowInsertedAndDeletedCells) {
    Book b;
    auto v = std::make_unique<TDataValidation>();
    v->Areas = {{0, 0, 9, 1}};
    b.f.Validations().Add(std::move(v));
    auto cf = std::make_unique<TCondFormat>();
    cf->Areas = {{2, 0, 3, 0}};
    b.f.CondFormats().Add(std::move(cf));
    b.f.Hyperlinks().AddLink({4, 0, 4, 0}, "http://a.cn/", "", "", "");
    b.f.Hyperlinks().AddLink({2, 1, 2, 1}, "http://b.cn/", "", "", "");
    b.f.Hyperlinks().AddLink({1, 3, 2, 3}, "http://c.cn/", "", "", ""); // only meets the deleted rows
    // Deleting zero-based rows 2 and 3 splits the validation into rows 0-1 and rows 4-9, which
    // move up to 2-7. The link on B3 goes with its row. The one on D2:D3 goes too, though its
    // first row survives, and the A5 link moves to row 2.
    b.sheet->GetRangeByRef("A3:A4")->GetEntireRow()->Delete();
    EXPECT_EQ(b.f.Validations().GetItem(0)->Areas, (std::vector<XLSArea>{{0, 0, 1, 1}, {2, 0, 7, 1}}));
    EXPECT_EQ(b.f.CondFormats().GetCount(), 0) << "its only area was deleted";
    ASSERT_EQ(b.f.Hyperlinks().GetCount(), 1);
    // Links are numbered from 1.
    EXPECT_EQ(b.f.Hyperlinks().GetItem(1)->Area(), (XLSArea{2, 0, 2, 0}));
    // Inserting a column before A moves every area one column right.
    b.sheet->GetRangeByRef("A1")->GetEntireColumn()->Insert();
    EXPECT_EQ(b.f.Validations().GetItem(0)->Areas, (std::vector<XLSArea>{{0, 1, 1, 2}, {2, 1, 7, 2}}));
    EXPECT_EQ(b.f.Hyperlinks().GetItem(1)->Area(), (XLSArea{2, 1, 2, 1}));
}

// A cleared range takes its conditional formats, validations and links with it; those outside stay.
TEST(FeatureAreas, ClearedRangeTakesItsFeatures) {
    Book b;
    auto v = std::make_unique<TDataValidation>();
    v->Areas = {{0, 0, 9, 0}};
    b.f.Validations().Add(std::move(v));
    auto cf = std::make_unique<TCondFormat>();
    cf->Areas = {{2, 0, 3, 0}};
    b.f.CondFormats().Add(std::move(cf));
    b.f.Hyperlinks().AddLink({4, 0, 4, 0}, "http://a.cn/", "", "", "");
    b.f.Hyperlinks().AddLink({2, 1, 2, 1}, "http://b.cn/", "", "", "");
    // Clearing A1:A5 trims the validation to A6:A10 and removes the conditional format on A3:A4
    // and the link on A5. The link on B3 stays.
    b.sheet->GetRangeByRef("A1:A5")->Clear();
    ASSERT_EQ(b.f.Validations().GetCount(), 1);
    EXPECT_EQ(b.f.Validations().GetItem(0)->Areas, (std::vector<XLSArea>{{5, 0, 9, 0}}));
    EXPECT_EQ(b.f.CondFormats().GetCount(), 0);
    ASSERT_EQ(b.f.Hyperlinks().GetCount(), 1);
    EXPECT_EQ(b.f.Hyperlinks().GetItem(1)->Area(), (XLSArea{2, 1, 2, 1}));
}

// ---- validations ----------------------------------------------------------------------------

TEST(Validations, ListValidationRoundTrips) {
    Book b;
    TDataValidator& dv = b.f.Validations();
    // The DVAL record is read first, as a file holds it. Its last four bytes, 1 here, count the DV
    // records that follow; that is the field other tests read at byte 14.
    ASSERT_EQ(qm::xls::ParseValidationRecord(
                  dv, rtDVAL, Bytes({4, 0, 10, 0, 0, 0, 20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}).data(), 18),
              1);
    ASSERT_EQ(qm::xls::ParseValidationRecord(dv, rtDV, kListDV.data(), kListDV.size()), 1);
    ASSERT_EQ(dv.GetCount(), 1);
    const TDataValidation& v = *dv.GetItem(0);
    EXPECT_EQ(v.PromptText, u"请选择");
    EXPECT_EQ(v.PromptTitle, u"");
    EXPECT_EQ(v.Areas, (std::vector<XLSArea>{{0, 0, 9, 0}}));
    XLSRecordOut out;
    const size_t bytes = qm::xls::WriteValidationRecords(dv, out);
    ASSERT_EQ(out.size(), 2u);
    // Each record counts its 4-byte header: 4 + 18 for DVAL, and 4 plus the body for DV.
    EXPECT_EQ(bytes, 4u + 18 + 4 + out[1].second.size());
    EXPECT_EQ(Hex(out[0]), "B2 01 12 00 04 00 0A 00 00 00 14 00 00 00 FF FF FF FF 01 00 00 00");
    // Flags and texts, then the list as the formula engine writes a string (UTF-16), then the area.
    const auto& dvBody = out[1].second;
    // The first 25 bytes, the flags and the four texts, are written as they were read.
    EXPECT_EQ(std::vector<uint8_t>(dvBody.begin(), dvBody.begin() + 25),
              std::vector<uint8_t>(kListDV.begin(), kListDV.begin() + 25));
    EXPECT_EQ(Rec({0, std::vector<uint8_t>(dvBody.begin() + 25, dvBody.end() - 14)}).Hex().substr(12),
              "0D 00 00 00 17 05 01 41 00 00 00 42 00 00 00 43 00");
    // The last 14 bytes, the empty second formula (4) and the area list (10), match the file too.
    EXPECT_EQ(std::vector<uint8_t>(dvBody.end() - 14, dvBody.end()),
              std::vector<uint8_t>(kListDV.end() - 14, kListDV.end()));
    // What we write reads back to the same bytes.
    Book c;
    // Reading our own DV and writing it again gives the same bytes.
    ASSERT_EQ(qm::xls::ParseValidationRecord(c.f.Validations(), rtDV, dvBody.data(), dvBody.size()), 1);
    XLSRecordOut again;
    qm::xls::WriteValidationRecords(c.f.Validations(), again);
    EXPECT_EQ(Hex(again[1]), Hex(out[1]));
}

TEST(Validations, AreasBeyondTheBiff8GridAreLeftOutNeverWrapped) {
    Book b;
    TDataValidator& dv = b.f.Validations();
    ASSERT_EQ(qm::xls::ParseValidationRecord(dv, rtDV, kListDV.data(), kListDV.size()), 1);
    dv.GetItem(0)->Areas = {{70000, 0, 70010, 0}};
    auto wide = std::make_unique<TDataValidation>();
    // The first area crosses the grid's edge and is clipped. The second starts at column 256, past
    // BIFF8's last column 255, and is dropped.
    wide->Areas = {{65530, 250, 70000, 300}, {0, 256, 5, 256}};
    dv.Add(std::move(wide));
    XLSRecordOut out;
    qm::xls::WriteValidationRecords(dv, out);
    ASSERT_EQ(out.size(), 2u) << "the validation wholly beyond the grid is not written";
    // DVAL counts only the one validation still written.
    EXPECT_EQ(out[0].second[14], 1);
    const auto& body = out[1].second;
    // One area, clipped: rows 65530..65535, columns 250..255.
    EXPECT_EQ(Hex({0, std::vector<uint8_t>(body.end() - 10, body.end())}).substr(12), "01 00 FA FF FF FF FA 00 FF 00");
    EXPECT_EQ(b.f.Validations().GetItem(0)->Areas[0].Row1, 70000) << "kept in memory";
}

TEST(Validations, EmptyTextIsOneNulCharacter) {
    Book b;
    auto v = std::make_unique<TDataValidation>();
    // A default validation on A1 alone. The expected bytes fix the whole record, so a change to
    // any default flag or empty text shows.
    v->Areas.push_back({0, 0, 0, 0});
    b.f.Validations().Add(std::move(v));
    XLSRecordOut out;
    qm::xls::WriteValidationRecords(b.f.Validations(), out);
    EXPECT_EQ(Hex(out[1]), "BE 01 26 00 00 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 "
                           "00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00");
}

TEST(Validations, TruncatedCraftedAndContinuedRecordsAreRefused) {
    Book b;
    TDataValidator& dv = b.f.Validations();
    // Every prefix shorter than the whole body is refused, from zero bytes up.
    for (size_t n = 0; n < kListDV.size(); ++n)
        EXPECT_EQ(qm::xls::ParseValidationRecord(dv, rtDV, kListDV.data(), n), -1) << n;
    auto longText = kListDV;
    // The prompt title's character count is raised to 0x7FFF, far past the body.
    longText[4] = 0xFF, longText[5] = 0x7F;
    EXPECT_EQ(qm::xls::ParseValidationRecord(dv, rtDV, longText.data(), longText.size()), -1);
    auto badFormula = kListDV;
    badFormula[25] = 0xFF; // formula size beyond the body
    EXPECT_EQ(qm::xls::ParseValidationRecord(dv, rtDV, badFormula.data(), badFormula.size()), -1);
    auto badToken = kListDV;
    badToken[29] = 0xFF; // no such token: that validation is left out, the file still reads
    EXPECT_EQ(qm::xls::ParseValidationRecord(dv, rtDV, badToken.data(), badToken.size()), qm::xls::kValidationLeftOut);
    auto manyAreas = kListDV;
    // That byte is the low byte of the area count; 255 areas need far more than the 8 bytes left.
    manyAreas[kListDV.size() - 10] = 0xFF;
    EXPECT_EQ(qm::xls::ParseValidationRecord(dv, rtDV, manyAreas.data(), manyAreas.size()), -1);
    // A DVAL body needs all 18 bytes, so 17 is refused.
    EXPECT_EQ(qm::xls::ParseValidationRecord(dv, rtDVAL, kListDV.data(), 17), -1);
    // The extra argument marks the DV as continued: the call succeeds yet adds nothing.
    EXPECT_EQ(qm::xls::ParseValidationRecord(dv, rtDV, kListDV.data(), kListDV.size(), 2), 1)
        << "a continued DV is passed over";
    // None of the refused bodies, the left-out validation or the continued one added an item.
    EXPECT_EQ(dv.GetCount(), 0);
}

// ---- conditional formats --------------------------------------------------------------------

namespace {

// CF "cell value greater than 10" with the given format blocks.
std::vector<uint8_t> CFBody(uint32_t options, uint16_t options2, const std::vector<uint8_t>& blocks) {
    // Type 1 (cell value) and comparison 5, a first formula of 3 bytes and no second. Then come
    // options, options2, the blocks and the three formula bytes.
    std::vector<uint8_t> b = {1, 5, 3, 0, 0, 0};
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(options >> (8 * i)));
    b.push_back(uint8_t(options2));
    b.push_back(uint8_t(options2 >> 8));
    b.insert(b.end(), blocks.begin(), blocks.end());
    for (uint8_t t : {0x1E, 0x0A, 0x00}) b.push_back(t);
    return b;
}

// A CONDFMT header reused by every CF test, since a CF record with no CONDFMT before it is
// refused.
const std::vector<uint8_t> kCondFmt = Bytes({1, 0, 0, 0, 0, 0, 4, 0, 1, 0, 1, 0, 1, 0, 0, 0, 4, 0, 1, 0, 1, 0});

} // namespace

TEST(CondFormats, RecordsReadIntoTheRuleFormatAndWriteItBack) {
    const std::vector<uint8_t> pattern = {0x00, 0x04, 0x0A, 0x05}; // solid, colours 10 and 10
    // The user's own number format "0.0" in 8-bit characters (its block carries its size), then a
    // fill; and a built-in number format: two bytes.
    std::vector<uint8_t> own = {0x08, 0x00, 0x03, 0x00, 0x00, '0', '.', '0'};
    own.insert(own.end(), pattern.begin(), pattern.end());
    std::vector<uint8_t> builtIn = {0x00, 0x0A};
    builtIn.insert(builtIn.end(), pattern.begin(), pattern.end());
    // Written: the fill only (other readers step over no number block), with the flags of what
    // is not changed set.
    const uint32_t opts = (1u << 25) | (1u << 29), written = 0x2038FFFF;
    struct Case {
        uint16_t options2;
        std::vector<uint8_t> blocks, out;
    };
    // options2 1 goes with the user's own format block and 0 with a built-in id. Both cases must
    // write the same fill only.
    for (const Case& k : {Case{1, own, pattern}, Case{0, builtIn, pattern}}) {
        SCOPED_TRACE(k.options2);
        Book b;
        TCondFormatter& cf = b.f.CondFormats();
        ASSERT_EQ(qm::xls::ParseCondFormatRecord(cf, rtCONDFMT, kCondFmt.data(), kCondFmt.size()), 1);
        const auto body = CFBody(opts, k.options2, k.blocks);
        ASSERT_EQ(qm::xls::ParseCondFormatRecord(cf, rtCF, body.data(), body.size()), 1);
        ASSERT_EQ(cf.GetCount(), 1);
        ASSERT_EQ(cf.GetItem(0)->Rules.size(), 1u);
        const TCondFormatRule& r = cf.GetItem(0)->Rules[0];
        // A user format is kept as text; a built-in one is kept as its id, 10 here, taken from the
        // block's second byte.
        EXPECT_EQ(r.Format.NumFormatText, k.options2 ? "0.0" : "");
        EXPECT_EQ(r.Format.NumFormatId, k.options2 ? std::nullopt : std::optional<uint16_t>(10));
        EXPECT_EQ(r.Format.Fill.Pattern, 1);
        EXPECT_EQ(r.Format.Fill.Foreground, TXLSStyleColor(TXLSStyleColor::ctIndexed, 10));
        EXPECT_EQ(r.Format.Fill.Background, TXLSStyleColor(TXLSStyleColor::ctIndexed, 10));
        EXPECT_FALSE(r.Format.Font.Any() || r.Format.Border.Any() || r.Format.Alignment.Any());
        ASSERT_TRUE(r.Formula1);
        // The three formula bytes read back as =10.
        EXPECT_EQ(qm::Utf16ToUtf8(b.wb->Calculator().GetFormulaText(*r.Formula1, 0, 1, 0)), "=10");
        XLSRecordOut out;
        qm::xls::WriteCondFormatRecords(cf, out);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(Hex(out[0]), Hex({rtCONDFMT, kCondFmt}));
        // Type and comparison are kept, the first formula's size becomes 9 instead of 3, and there
        // is no second formula. The written options and a zero options2 come ahead of the fill.
        std::vector<uint8_t> expected = {1, 5, 9, 0, 0, 0};
        for (int i = 0; i < 4; ++i) expected.push_back(uint8_t(written >> (8 * i)));
        expected.insert(expected.end(), {0, 0});
        expected.insert(expected.end(), k.out.begin(), k.out.end());
        const auto& w = out[1].second;
        ASSERT_EQ(w.size(), expected.size() + 9) << "the number 10 as the engine writes it";
        EXPECT_EQ(Hex({rtCF, std::vector<uint8_t>(w.begin(), w.end() - 9)}), Hex({rtCF, expected}));
        Book c;
        ASSERT_EQ(qm::xls::ParseCondFormatRecord(c.f.CondFormats(), rtCONDFMT, kCondFmt.data(), kCondFmt.size()), 1);
        ASSERT_EQ(qm::xls::ParseCondFormatRecord(c.f.CondFormats(), rtCF, w.data(), w.size()), 1);
        // The re-read rule is compared with XlsCondDxf of the original, the part of the format an
        // .xls record keeps, because the number format was not written.
        EXPECT_EQ(c.f.CondFormats().GetItem(0)->Rules[0].Format, qm::xls::XlsCondDxf(r.Format));
        XLSRecordOut again;
        qm::xls::WriteCondFormatRecords(c.f.CondFormats(), again);
        // Our own record, read and written again, gives the same bytes.
        EXPECT_EQ(Hex(again[1]), Hex(out[1]));
    }
}

// Alignment, borders and protection as another program lays them out: each field at its place.
TEST(CondFormats, AlignmentBordersAndProtectionBlocksRead) {
    uint32_t options = 0x003FFFFF | (1u << 27) | (1u << 28) | (1u << 30) | (1u << 31);
    for (int bit : {0, 1, 2, 8, 9, 10, 13}) options &= ~(1u << bit);
    // The blocks come in record order, alignment 8 bytes, border 8 and protection 2, and each
    // field is read at its place.
    const std::vector<uint8_t> blocks = {
        0x1A, 0,    0,    0, 0, 0,    0, 0, // centre, centre, wrap
        0x01, 0x60, 0x0A, 0, 0, 0x06, 0, 0, // left thin in 10, bottom double in 12
        0x02, 0x00,                         // hidden, not locked
    };
    const TCondDxf d = qm::xls::ReadCondDxf(options, 0, blocks.data(), blocks.size());
    EXPECT_EQ(d.Alignment.Horizontal, 2);
    EXPECT_EQ(d.Alignment.Vertical, 1);
    EXPECT_EQ(d.Alignment.Wrap, true);
    EXPECT_FALSE(d.Alignment.Rotation || d.Alignment.Indent || d.Alignment.Shrink || d.Alignment.ReadingOrder);
    const auto& lines = d.Border.Lines;
    EXPECT_EQ(lines[TCondBorder::Left].Style, 1);
    EXPECT_EQ(lines[TCondBorder::Left].Color, TXLSStyleColor(TXLSStyleColor::ctIndexed, 10));
    EXPECT_EQ(lines[TCondBorder::Bottom].Style, 6);
    EXPECT_EQ(lines[TCondBorder::Bottom].Color, TXLSStyleColor(TXLSStyleColor::ctIndexed, 12));
    EXPECT_FALSE(lines[TCondBorder::Right].Style || lines[TCondBorder::Top].Style ||
                 lines[TCondBorder::Diagonal].Style);
    EXPECT_EQ(d.Protection.Locked, false);
    EXPECT_EQ(d.Protection.Hidden, true);
    EXPECT_FALSE(d.Font.Any() || d.Fill.Any() || d.HasNumFormat());
}

TEST(CondFormats, EveryPartOfARuleFormatSurvivesTheRecord) {
    TXLSColorManager palette;
    const auto indexed = [](uint32_t i) { return TXLSStyleColor(TXLSStyleColor::ctIndexed, i); };
    TCondDxf full;
    full.Font = {true, true, true, XLSUnderline::Double, uint8_t(1), 240u, indexed(12)};
    full.NumFormatText = "#,##0.00\"元\"";
    full.Alignment = {uint8_t(3), uint8_t(0), uint8_t(90), uint8_t(4), uint8_t(2), true, false};
    for (int i = 0; i < 5; ++i) full.Border.Lines[i] = {uint8_t(i + 1), indexed(uint32_t(8 + i))};
    full.Border.DiagonalUp = true;
    full.Border.DiagonalDown = false;
    full.Fill = {uint8_t(3), indexed(10), indexed(11)};
    full.Protection = {true, false};
    TCondDxf builtIn;
    builtIn.NumFormatId = 14;
    builtIn.Fill.Pattern = 0; // "no fill" is a change too
    TCondDxf italicOnly;      // one flag of the record covers both: the other becomes "not bold"
    italicOnly.Font.Italic = true;
    TCondDxf italicRead = italicOnly;
    italicRead.Font.Bold = false;
    TCondDxf rgb; // the palette's nearest
    rgb.Font.Color = TXLSStyleColor(TXLSStyleColor::ctRGB, 0x0000FF);
    rgb.Fill.Foreground = TXLSStyleColor(TXLSStyleColor::ctRGB, 0x00FF00);
    TCondDxf rgbRead;
    rgbRead.Font.Color = indexed(10);
    rgbRead.Fill.Foreground = indexed(11);
    // Each pair is a format and what reading its written bytes gives back; an empty format must
    // survive too.
    for (const auto& [in, back] :
         {std::pair{full, full}, std::pair{builtIn, builtIn}, std::pair{italicOnly, italicRead},
          std::pair{rgb, rgbRead}, std::pair{TCondDxf{}, TCondDxf{}}}) {
        std::vector<uint8_t> bytes;
        qm::xls::WriteCondDxf(in, palette, bytes);
        ASSERT_GE(bytes.size(), 6u);
        // The first six bytes are options (4, little-endian) and options2 (2). CFBlockLength must
        // then account for every byte after them, so the writer emits no block its flags do not
        // announce.
        const uint32_t options = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
        const uint16_t options2 = uint16_t(bytes[4] | bytes[5] << 8);
        EXPECT_EQ(qm::xls::CFBlockLength(options, options2, bytes.data() + 6, bytes.size() - 6),
                  long(bytes.size() - 6));
        EXPECT_EQ(qm::xls::ReadCondDxf(options, options2, bytes.data() + 6, bytes.size() - 6), back);
    }
}

// Other readers of the CF record step over its font, border and fill blocks only: an .xls save
// writes those and names the rest.
TEST(CondFormats, AnXlsSaveWritesFontBordersAndFillAndNamesTheRest) {
    qmtest::TempDir dir;
    Book b;
    // A bold, filled rule with a user number format on B1:B5, with B1 holding 20 so the rule
    // applies.
    b.sheet->SetCellValue(0, 1, XLSVariant(20.0));
    auto f = std::make_unique<TCondFormat>();
    f->Areas = {{0, 1, 4, 1}};
    TCondFormatRule rule;
    rule.Operator = coGreaterThan;
    rule.Formula1 = b.wb->Calculator().CompileFormula(std::string_view("10"), b.sheet->GetIndex());
    rule.Format.Fill.Pattern = 1;
    rule.Format.Font.Bold = true;
    rule.Format.NumFormatText = "0.00\"元\"";
    f->Rules.push_back(rule);
    b.f.CondFormats().Add(std::move(f));
    const auto own = dir.path() / "own.xls";
    ASSERT_EQ(b.wb->SaveAsFormat(own.string(), xlsFormatBIFF8), xlsOk);
    // The save succeeds, and the lost number format is reported once, naming the sheet.
    EXPECT_EQ(
        b.wb->GetSaveLosses(),
        std::vector<std::string>{"工作表“" + b.sheet->GetName() +
                                 "”中条件格式的数字格式、对齐方式和保护设置未保存（.xls 文件只保存字体、边框和填充）"});
    auto back = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromFile(*back, own.string(), &error), 1) << error;
    const auto& rules = back->GetWorksheets().RawItem(1)->Features().CondFormats().GetItem(0)->Rules;
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_FALSE(rules[0].Format.HasNumFormat());
    EXPECT_EQ(rules[0].Format.Fill.Pattern, 1) << "the rest of the format stays";
    EXPECT_EQ(rules[0].Format.Font.Bold, true);
}

TEST(CondFormats, BlockLengthsFollowTheFlags) {
    std::vector<uint8_t> zeros(200, 0);
    // Lengths follow the flags alone over zeroed data: the bit-26 block takes 118 bytes and the
    // bit-29 block 4, hence 122.
    EXPECT_EQ(qm::xls::CFBlockLength((1u << 26) | (1u << 29), 0, zeros.data(), zeros.size()), 122);
    EXPECT_EQ(qm::xls::CFBlockLength(0x7E000000u, 0, zeros.data(), zeros.size()), 2 + 118 + 8 + 8 + 4 + 2);
    // 117 bytes are one short of the 118 the bit-26 block needs.
    EXPECT_EQ(qm::xls::CFBlockLength(1u << 26, 0, zeros.data(), 117), -1);
    EXPECT_EQ(qm::xls::CFBlockLength(1u << 25, 1, zeros.data(), zeros.size()), -1) << "a user format size below 2";
}

TEST(CondFormats, NothingWrittenWithoutRulesOrInsideTheGrid) {
    Book b;
    TCondFormatter& cf = b.f.CondFormats();
    ASSERT_EQ(qm::xls::ParseCondFormatRecord(cf, rtCONDFMT, kCondFmt.data(), kCondFmt.size()), 1);
    XLSRecordOut out;
    // A CONDFMT with no rule writes nothing, not even its header.
    EXPECT_EQ(qm::xls::WriteCondFormatRecords(cf, out), 0u);
    const auto body = CFBody(1u << 29, 0, {0, 4, 10, 5});
    ASSERT_EQ(qm::xls::ParseCondFormatRecord(cf, rtCF, body.data(), body.size()), 1);
    // With a rule added, an area at column 300 alone still leaves nothing to write.
    cf.GetItem(0)->Areas = {{0, 300, 4, 300}};
    EXPECT_EQ(qm::xls::WriteCondFormatRecords(cf, out), 0u) << "areas beyond column 255 are left out";
    EXPECT_TRUE(out.empty());
}

// Every type and comparison a CF record holds, read into the rule's kind and operator and written
// back as they were; a comparison out of range reads as between, a type CF has not drops its rule.
TEST(CondFormats, TypesAndComparisonsOfTheRecordMapBothWays) {
    struct Case {
        uint8_t Type, Op;
        int KeptType; // -1: no rule
        TCondOperator Operator;
        uint8_t OutType, OutOp;
    };
    // Type 2 keeps no comparison and writes 0. Type 1 with comparison 0 or 9 reads as none or
    // between and writes 1. Types 0 and 3 drop the rule.
    std::vector<Case> cases = {{2, 0, cfExpression, coNone, 2, 0}, {2, 5, cfExpression, coNone, 2, 0},
                               {1, 0, cfCellIs, coNone, 1, 1},     {1, 9, cfCellIs, coBetween, 1, 1},
                               {0, 1, -1, coNone, 0, 0},           {3, 1, -1, coNone, 0, 0}};
    const TCondOperator ops[] = {coBetween,     coNotBetween, coEqual,          coNotEqual,
                                 coGreaterThan, coLessThan,   coGreaterOrEqual, coLessOrEqual};
    // Comparisons 1 to 8 map to the operators in order and are written back unchanged.
    for (uint8_t k = 0; k < 8; ++k) cases.push_back({1, uint8_t(k + 1), cfCellIs, ops[k], 1, uint8_t(k + 1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Type) + "/" + std::to_string(c.Op));
        Book b;
        TCondFormatter& cf = b.f.CondFormats();
        ASSERT_EQ(qm::xls::ParseCondFormatRecord(cf, rtCONDFMT, kCondFmt.data(), kCondFmt.size()), 1);
        // No format blocks: the rule has no format of its own, so only type and comparison differ
        // between cases.
        auto body = CFBody(0x003FFFFF, 0, {});
        body[0] = c.Type, body[1] = c.Op;
        ASSERT_EQ(qm::xls::ParseCondFormatRecord(cf, rtCF, body.data(), body.size()), 1);
        const auto& rules = cf.GetItem(0)->Rules;
        if (c.KeptType < 0) {
            EXPECT_TRUE(rules.empty());
            continue;
        }
        ASSERT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules[0].Type, c.KeptType);
        EXPECT_EQ(rules[0].Operator, c.Operator);
        XLSRecordOut out;
        qm::xls::WriteCondFormatRecords(cf, out);
        ASSERT_EQ(out.size(), 2u);
        ASSERT_GE(out[1].second.size(), 2u);
        EXPECT_EQ(out[1].second[0], c.OutType);
        EXPECT_EQ(out[1].second[1], c.OutOp);
    }
}

TEST(CondFormats, TruncatedCraftedAndOrphanRecordsAreRefused) {
    Book b;
    TCondFormatter& cf = b.f.CondFormats();
    // A user format 0.0 and a fill, a body that parses once a CONDFMT has been read. None has been
    // read here, so it is refused.
    const auto body = CFBody((1u << 25) | (1u << 29), 1, {0x08, 0x00, 0x03, 0x00, 0x00, '0', '.', '0', 0, 4, 10, 5});
    EXPECT_EQ(qm::xls::ParseCondFormatRecord(cf, rtCF, body.data(), body.size()), -1) << "no CONDFMT before it";
    for (size_t n = 0; n < kCondFmt.size(); ++n)
        EXPECT_EQ(qm::xls::ParseCondFormatRecord(cf, rtCONDFMT, kCondFmt.data(), n), -1) << n;
    auto many = kCondFmt;
    // Raising byte 12 to 0xFF gets this header refused as well, and no refused header leaves a
    // conditional format behind.
    many[12] = 0xFF;
    EXPECT_EQ(qm::xls::ParseCondFormatRecord(cf, rtCONDFMT, many.data(), many.size()), -1);
    EXPECT_EQ(cf.GetCount(), 0);
    ASSERT_EQ(qm::xls::ParseCondFormatRecord(cf, rtCONDFMT, kCondFmt.data(), kCondFmt.size()), 1);
    // With a CONDFMT read, each prefix of the CF body is still refused.
    for (size_t n = 0; n < body.size(); ++n)
        EXPECT_EQ(qm::xls::ParseCondFormatRecord(cf, rtCF, body.data(), n), -1) << n;
    auto bigFormat = body;
    bigFormat[12] = 0xFF; // the user format's size beyond the body
    EXPECT_EQ(qm::xls::ParseCondFormatRecord(cf, rtCF, bigFormat.data(), bigFormat.size()), -1);
    // No refused CF body added a rule to the conditional format.
    EXPECT_TRUE(cf.GetItem(0)->Rules.empty());
}

} // namespace sheet_features_test
