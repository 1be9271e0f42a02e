// Sheet list and worksheet: names, view settings, panes, used range, and the sheet's BIFF8
// record stream read back record by record.
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace worksheet_test {

namespace {

struct Rec {
    uint16_t Id;
    uint32_t Pos; // stream position of the record header
    std::vector<uint8_t> Body;
    // Assembles the low byte first, so body bytes 0x09, 0x08 give 0x0809; Body.at throws
    // std::out_of_range for an offset past the body, so a short record fails the test instead of
    // reading past it.
    uint16_t U16(size_t o) const { return uint16_t(Body.at(o) | (Body.at(o + 1) << 8)); }
    // Two 16-bit halves with the lower one first, matching the stream's little-endian layout.
    uint32_t U32(size_t o) const { return U16(o) | (uint32_t(U16(o + 2)) << 16); }
    // Takes eight little-endian body bytes as the host's double bit pattern; memcpy copies the
    // bits without breaking aliasing rules.
    double F64(size_t o) const {
        uint64_t b = U32(o) | (uint64_t(U32(o + 4)) << 32);
        double d;
        std::memcpy(&d, &b, 8);
        return d;
    }
};

// Splits a stream into records, each a 4-byte header (id, body length) and its body; from sets the
// offset of the first header.
std::vector<Rec> Records(const std::vector<uint8_t>& s, uint32_t from = 0) {
    std::vector<Rec> out;
    // The walk ends once fewer than four bytes remain for a header.
    for (uint32_t p = from; p + 4 <= s.size();) {
        Rec r{uint16_t(s[p] | (s[p + 1] << 8)), p, {}};
        const uint16_t len = uint16_t(s[p + 2] | (s[p + 3] << 8));
        // A record whose stated length runs past the end stops the walk; it and everything after
        // it are dropped without an error.
        if (p + 4 + len > s.size()) break;
        r.Body.assign(s.begin() + p + 4, s.begin() + p + 4 + len);
        out.push_back(r);
        // The next header follows the body: a header at 0 with length 16 puts the next one at 20.
        p += 4 + len;
    }
    return out;
}

// The records of sheet k (1-based), from its BOF to its EOF.
std::vector<Rec> SheetRecords(TXLSWorkbook& wb, int k) {
    std::vector<uint8_t> s;
    // The whole workbook stream is rebuilt on every call; 1 is the success result.
    EXPECT_EQ(qm::xls::BuildWorkbookStream(wb, s), 1);
    int seen = 0;
    std::vector<Rec> out;
    for (const Rec& r : Records(s)) {
        // Only BOF records carrying 0x0010 at offset 2 advance the count, so k picks the k-th of
        // those and a BOF with another value there is never counted.
        if (r.Id == 0x0809 && r.U16(2) == 0x0010) ++seen;
        if (seen == k) {
            out.push_back(r);
            // Stops at the first EOF after the chosen BOF and keeps it, so back() is that EOF; the
            // result is empty when fewer than k counted BOFs exist.
            if (r.Id == 0x000A) break;
        }
    }
    return out;
}

// Keeps the records with the given id in their stream order.
std::vector<Rec> Only(const std::vector<Rec>& rs, uint16_t id) {
    std::vector<Rec> out;
    for (const Rec& r : rs)
        if (r.Id == id) out.push_back(r);
    return out;
}

struct Book {
    std::shared_ptr<TXLSWorkbook> wb = TXLSWorkbook::Create();
    // Declared after wb, so it is initialized after it and can add its sheet to that workbook.
    std::shared_ptr<IXLSWorksheet> sh = wb->GetWorksheets().Add();
};

} // namespace

TEST(SheetList, DefaultNamesSkipTakenOnesAndFirstSheetIsActive) {
    auto wb = TXLSWorkbook::Create();
    IXLSWorkSheets& list = wb->GetWorksheets();
    auto s1 = list.Add();
    EXPECT_EQ(s1->GetName(), "Sheet1");
    EXPECT_EQ(wb->GetActiveSheet().get(), s1.get());
    EXPECT_TRUE(s1->GetSelected());
    auto s2 = list.Add();
    EXPECT_EQ(s2->GetName(), "Sheet2");
    s2->SetName("Sheet3");
    // Sheet2 is free yet Sheet4 is expected, so a new name is not the lowest free number: with two
    // sheets Sheet3 is the candidate, and it is taken.
    EXPECT_EQ(list.Add()->GetName(), "Sheet4");
    EXPECT_EQ(wb->GetActiveSheet().get(), s1.get());
    // Positions are 1-based: 0 and one past the count (4 with three sheets) both give nullptr.
    EXPECT_EQ(list.GetItem(0), nullptr);
    EXPECT_EQ(list.GetItem(4), nullptr);
    EXPECT_EQ(list.GetItem(2)->GetName(), "Sheet3");
    // Inserting in front renumbers the positions.
    auto front = list.AddAt(1);
    // The sheet added at 1 pushes s1 to position 2, and the lookup by id follows it, so ids stay
    // with a sheet while positions shift.
    EXPECT_EQ(front->GetIndex(), 1);
    EXPECT_EQ(s1->GetIndex(), 2);
    EXPECT_EQ(list.GetIndexById(s1->GetId()), 2);
}

TEST(SheetList, NameRules) {
    Book b;
    auto other = b.wb->GetWorksheets().Add();
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {std::string(31, 'x'), true},
        {std::string(32, 'x'), false},
        {"收款单位往来数据表", true},
        {"a/b", false},
        {"a[1]", false},
        {"a:b", false},
        {"a?", false},
        {"", false},
        {"SHEET2", false}, // another sheet's name in other letter case
        {"Sheet1", true},  // its own name
    };
    // Each name is checked for the sheet at position 1, so that sheet's own name passes while
    // another sheet's name fails in any letter case.
    for (const Case& c : cases) EXPECT_EQ(b.wb->GetWorksheets().IsValidSheetName(1, c.name), c.ok) << c.name;
    b.sh->SetName("sheet2");
    // A refused name is ignored without a result, and the old name stays.
    EXPECT_EQ(b.sh->GetName(), "Sheet1");
    // The lookup ignores letter case, and -1 means no sheet has the name.
    EXPECT_EQ(b.wb->GetWorksheets().GetSheetIdByName("sheet2"), other->GetId());
    EXPECT_EQ(b.wb->GetWorksheets().GetSheetIdByName("none"), -1);
}

TEST(Worksheet, ViewSettingsIgnoreValuesOutsideTheirRange) {
    Book b;
    b.sh->SetZoom(9);
    b.sh->SetZoom(401);
    // Both out-of-range zooms are refused, so the default 100 stays.
    EXPECT_EQ(b.sh->GetZoom(), 100);
    b.sh->SetZoom(250);
    b.sh->SetZoom(true);
    // After 250, SetZoom(true) is expected to leave 100.
    EXPECT_EQ(b.sh->GetZoom(), 100);
    b.sh->SetTopRow(0);
    b.sh->SetTopRow(1048577);
    // Row 0 and 1048577 are both refused, leaving the default top row 1.
    EXPECT_EQ(b.sh->GetTopRow(), 1);
    b.sh->SetVisible(3);
    // 3 lies outside the accepted states 0 to 2, so the sheet stays at 0.
    EXPECT_EQ(b.sh->GetVisible(), 0);
    // The only visible sheet stays visible.
    EXPECT_FALSE(b.sh->SetVisible(false));
    EXPECT_EQ(b.sh->GetVisible(), 0);
    auto second = b.wb->GetWorksheets().Add();
    b.sh->Activate();
    EXPECT_TRUE(b.sh->SetVisible(false));
    EXPECT_EQ(b.sh->GetVisible(), 1);
    // Hiding the active sheet succeeds once another sheet is visible, and activation moves to that
    // sheet.
    EXPECT_EQ(b.wb->GetActiveSheet().get(), second.get());
    // While b.sh is hidden, second is the only visible sheet and cannot take state 2; once b.sh is
    // visible again the same call succeeds.
    EXPECT_FALSE(second->SetVisible(2));
    EXPECT_TRUE(b.sh->SetVisible(true));
    EXPECT_TRUE(second->SetVisible(2));
    EXPECT_EQ(second->GetVisible(), 2);
}

TEST(Worksheet, UsedRangeAndRangeByIndex) {
    Book b;
    // An empty sheet reports A1 as its used range.
    EXPECT_EQ(b.sh->GetUsedRange()->GetAddress(), "A1");
    b.sh->SetCellValue(4, 2, 1.0);
    b.sh->SetCellValue(1, 5, std::string("x"));
    // Indices are zero-based: (4,2) is C5 and (1,5) is F2, and the range spans both cells.
    EXPECT_EQ(b.sh->GetUsedRange()->GetAddress(), "C2:F5");
    EXPECT_EQ(b.sh->GetRangeByIndex(0, 0, 5, 3)->GetAddress(), "A1:C5");
    // The corner order does not matter: both calls give A1:C5.
    EXPECT_EQ(b.sh->GetRangeByIndex(5, 3, 1, 1)->GetAddress(), "A1:C5");
    EXPECT_EQ(b.sh->GetRangeByRef("B2", "A1")->GetAddress(), "A1:B2");
    EXPECT_EQ(b.sh->GetRangeByRef("nonsense"), nullptr);
    b.sh->Cells().DeleteCell(4, 2);
    b.sh->Cells().DeleteCell(1, 5);
    // The range shrinks back once the cells are deleted, so it follows the cells that are present.
    EXPECT_EQ(b.sh->GetUsedRange()->GetAddress(), "A1");
}

TEST(Worksheet, TextStaysTextAndBadFormulasAreRefused) {
    Book b;
    // A text that compiles becomes a formula; one that does not stays text with its "=".
    b.sh->SetCellValue(0, 0, std::string("=1+2"));
    EXPECT_EQ(b.sh->GetCellFormulaText(0, 0), "1+2");
    b.sh->SetCellValue(0, 3, std::string("=1+"));
    EXPECT_EQ(std::get<std::string>(b.sh->GetCellValue(0, 3)), "=1+");
    b.sh->SetCellValue(0, 1, std::string("'=A1"));
    // A leading apostrophe forces text and is not kept in the value.
    EXPECT_EQ(std::get<std::string>(b.sh->GetCellValue(0, 1)), "=A1");
    std::string err;
    EXPECT_EQ(b.sh->SetCellFormula(0, 2, "=1+", &err), XLSErrFormulaSyntax);
    EXPECT_FALSE(err.empty());
    // A refused formula leaves no cell behind.
    EXPECT_EQ(b.sh->Cells().FindCell(0, 2), nullptr);
}

TEST(SheetStream, EmptySheetFrameAndDimensions) {
    Book b;
    const auto rs = SheetRecords(*b.wb, 1);
    ASSERT_FALSE(rs.empty());
    EXPECT_EQ(rs.front().Id, 0x0809);
    // The frame starts with a BOF whose version field is checked.
    EXPECT_EQ(rs.front().U16(0), 0x0600);
    EXPECT_EQ(rs.back().Id, 0x000A);
    // One dimensions record even for an empty sheet.
    const auto dim = Only(rs, 0x0200);
    ASSERT_EQ(dim.size(), 1u);
    EXPECT_EQ(dim[0].U32(0), 0u);
    EXPECT_EQ(dim[0].U32(4), 0u);
    EXPECT_EQ(dim[0].U16(8), 0);
    EXPECT_EQ(dim[0].U16(10), 256);
    EXPECT_TRUE(Only(rs, 0x0041).empty()); // no panes, no PANE
}

TEST(SheetStream, NumbersBecomeRKRunsAndTheWrittenAreaFollowsTheCells) {
    Book b;
    for (int c = 1; c <= 3; ++c) b.sh->SetCellValue(2, c, double(c));
    b.sh->SetCellValue(5, 0, 7.0);
    // Three adjacent numbers in row 2 make one run, the lone 7.0 makes one single RK record, and
    // 1/3 makes a full double record.
    b.sh->SetCellValue(6, 0, 1.0 / 3); // no exact RK form
    const auto rs = SheetRecords(*b.wb, 1);
    const auto mulrk = Only(rs, 0x00BD);
    ASSERT_EQ(mulrk.size(), 1u);
    EXPECT_EQ(mulrk[0].U16(0), 2);                        // row
    EXPECT_EQ(mulrk[0].U16(2), 1);                        // first column
    EXPECT_EQ(mulrk[0].U16(mulrk[0].Body.size() - 2), 3); // last column
    // Each run entry starts with a 16-bit format index, the first one at offset 4.
    EXPECT_EQ(mulrk[0].U16(4), 15);                       // default cell format
    EXPECT_EQ(Only(rs, 0x027E).size(), 1u);
    const auto num = Only(rs, 0x0203);
    ASSERT_EQ(num.size(), 1u);
    // The double's eight bytes begin at offset 6, after the row, column and format.
    EXPECT_DOUBLE_EQ(num[0].F64(6), 1.0 / 3);
    const auto dim = Only(rs, 0x0200)[0];
    // Rows 2 to 6 are stored as 2 and one past the last, 7; columns 0 to 3 are stored as 0 and 4.
    EXPECT_EQ(dim.U32(0), 2u);
    EXPECT_EQ(dim.U32(4), 7u);
    EXPECT_EQ(dim.U16(8), 0);
    EXPECT_EQ(dim.U16(10), 4);
}

TEST(SheetStream, IndexPointsAtEachDBCell) {
    Book b;
    for (int r = 0; r < 100; ++r) b.sh->SetCellValue(r, 0, double(r));
    std::vector<uint8_t> s;
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*b.wb, s), 1);
    const auto all = Records(s);
    // Maps each header position to its id, so the index's offsets can be checked against record
    // starts.
    std::map<uint32_t, uint16_t> idAt;
    for (const Rec& r : all) idAt[r.Pos] = r.Id;
    const auto idx = Only(all, 0x020B);
    ASSERT_EQ(idx.size(), 1u);
    EXPECT_EQ(idx[0].U32(4), 0u);
    // The first row is 0 and one past the last row is 100.
    EXPECT_EQ(idx[0].U32(8), 100u);
    // A 16-byte fixed part, then one 4-byte offset per row block.
    const size_t n = (idx[0].Body.size() - 16) / 4;
    EXPECT_EQ(n, 4u); // rows 0..99 in blocks of 32
    // Each offset must be the exact position of a DBCell header; any other position maps to 0 and
    // fails.
    for (size_t k = 0; k < n; ++k) EXPECT_EQ(idAt[idx[0].U32(16 + 4 * k)], 0x00D7) << k;
    EXPECT_EQ(Only(all, 0x0208).size(), 100u); // one ROW per row
}

TEST(SheetStream, MergedAreaWritesMasterBlanksAndOneRecord) {
    Book b;
    b.sh->SetCellValue(1, 1, std::string("m"));
    b.sh->GetRangeByRef("B2", "C3")->Merge();
    const auto rs = SheetRecords(*b.wb, 1);
    EXPECT_EQ(Only(rs, 0x00FD).size(), 1u); // B2 keeps its text
    size_t blanks = Only(rs, 0x0201).size();
    // Multi-blank runs hold 2 bytes per cell after 6 bytes of row, first column and last column.
    for (const Rec& r : Only(rs, 0x00BE)) blanks += (r.Body.size() - 6) / 2;
    // B2:C3 has four cells: the master keeps its text and the other three are blanks.
    EXPECT_EQ(blanks, 3u);
    const auto m = Only(rs, 0x00E5);
    ASSERT_EQ(m.size(), 1u);
    // One area: first row 1, last row 2, first column 1, last column 2, zero-based and inclusive,
    // unlike the dimensions' end values.
    EXPECT_EQ(m[0].U16(0), 1);
    EXPECT_EQ(m[0].U16(2), 1);
    EXPECT_EQ(m[0].U16(4), 2);
    EXPECT_EQ(m[0].U16(6), 1);
    EXPECT_EQ(m[0].U16(8), 2);
}

TEST(SheetStream, CellsBeyondTheBiff8GridAreLeftOutAndAreasClipped) {
    Book b;
    b.sh->SetCellValue(0, 0, 1.0);
    b.sh->SetCellValue(70000, 0, 2.0);
    b.sh->SetCellValue(0, 300, 3.0);
    b.sh->GetRangeByRef("IU1", "IW2")->Merge();       // columns 254..256: clipped at 255
    b.sh->GetRangeByRef("A70001", "B70002")->Merge(); // first row beyond: left out
    const auto rs = SheetRecords(*b.wb, 1);
    size_t numbers = Only(rs, 0x027E).size() + Only(rs, 0x0203).size();
    // Row 70000 and column 300 lie outside the 65536-by-256 grid, so only A1's number is written.
    EXPECT_EQ(numbers, 1u);
    const auto dim = Only(rs, 0x0200)[0];
    EXPECT_EQ(dim.U32(4), 65536u);
    EXPECT_EQ(dim.U16(10), 256);
    const auto m = Only(rs, 0x00E5);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].U16(0), 1);
    // IU is zero-based column 254 and IW is 256, so the area is clipped to 254..255.
    EXPECT_EQ(m[0].U16(6), 254);
    EXPECT_EQ(m[0].U16(8), 255);
}

// A date value goes into a 1904 workbook as that system's serial, and is written as it is held
// (a day before 1904 as the negative serial it is, not lost).
TEST(SheetStream, Date1904WritesTheWorkbooksSerials) {
    Book b;
    b.wb->SetDate1904(true);
    b.sh->SetCellValue(0, 0, XLSDate{40000});
    // In the 1904 system the serials move down by 1462: 40000 becomes 38538 and 1000 becomes -462.
    b.sh->SetCellValue(0, 2, XLSDate{1000});
    const auto rs = SheetRecords(*b.wb, 1);
    std::vector<double> values;
    for (const Rec& r : Only(rs, 0x027E)) {
        const uint32_t rk = r.U32(6);
        double d;
        // Without the integer flag, the top 30 bits are the high half of a double whose low bits
        // are zero.
        uint64_t bits = uint64_t(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&d, &bits, 8);
        // Bit 1 marks a signed 30-bit integer; the arithmetic shift keeps the sign, as -462 needs.
        if (rk & 2) d = double(int32_t(rk) >> 2);
        // Bit 0 divides the value by 100.
        if (rk & 1) d /= 100;
        values.push_back(d);
    }
    EXPECT_EQ(values, (std::vector<double>{38538, -462}));
    // The cell still holds 40000, so the shift happens only when the stream is written.
    EXPECT_EQ(b.sh->GetCellValue(0, 0), XLSVariant(XLSDate{40000}));
}

TEST(SheetStream, FrozenHeaderRowWritesWindowPaneAndSelection) {
    Book b;
    b.sh->SetPanes(1, 0, 1, 0); // the data window's call: one frozen row
    const auto rs = SheetRecords(*b.wb, 1);
    const auto w2 = Only(rs, 0x023E);
    ASSERT_EQ(w2.size(), 1u);
    // A flag bit of the window's first option word is expected to be set for frozen panes.
    EXPECT_TRUE(w2[0].U16(0) & 0x0008);
    const auto pane = Only(rs, 0x0041);
    ASSERT_EQ(pane.size(), 1u);
    EXPECT_EQ(pane[0].U16(0), 0); // no frozen column
    EXPECT_EQ(pane[0].U16(2), 1); // one frozen row
    EXPECT_EQ(pane[0].U16(4), 1); // lower pane starts at row 2
    EXPECT_EQ(pane[0].U16(6), 0);
    EXPECT_EQ(pane[0].U16(8), 2); // the lower pane is active
    const auto sel = Only(rs, 0x001D);
    ASSERT_EQ(sel.size(), 1u);
    // The selection's first byte names the same pane as the pane record's active pane, 2.
    EXPECT_EQ(sel[0].Body[0], 2);
}

TEST(SheetStream, OutlineDepthGoesIntoGuts) {
    Book b;
    b.sh->GetRangeByRef("A2", "A5")->Group(true);
    // A3 lies inside the grouped rows, so that row reaches depth 2.
    b.sh->GetRangeByRef("A3")->Group(true);
    const auto guts = Only(SheetRecords(*b.wb, 1), 0x0080);
    ASSERT_EQ(guts.size(), 1u);
    // Depth 2 is expected as a width of 2*29 at offset 0 and as 3, one more than the depth, at
    // offset 4; no column outline gives 0 at offset 6.
    EXPECT_EQ(guts[0].U16(0), 2 * 29);
    EXPECT_EQ(guts[0].U16(4), 3);
    EXPECT_EQ(guts[0].U16(6), 0);
}

TEST(SheetStream, ColumnWidthsAndRowHeightsAreWritten) {
    Book b;
    b.sh->GetRangeByRef("B1", "C1")->GetEntireColumn()->SetColumnWidth(20);
    b.sh->GetRangeByRef("A3")->GetEntireRow()->SetRowHeight(30);
    const auto rs = SheetRecords(*b.wb, 1);
    const auto ci = Only(rs, 0x007D);
    ASSERT_EQ(ci.size(), 1u);
    EXPECT_EQ(ci[0].U16(0), 1);
    EXPECT_EQ(ci[0].U16(2), 2);
    // Columns B and C share one record covering zero-based 1 to 2, with the width in the units
    // from ColumnWidthToUnits.
    EXPECT_EQ(ci[0].U16(4), ColumnWidthToUnits(20));
    const auto rows = Only(rs, 0x0208);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].U16(0), 2);
    // Row 3 is zero-based 2, and height 30 is stored in twentieths, 30 * 20 = 600; it is the only
    // row written.
    EXPECT_EQ(rows[0].U16(6), 600);
}

} // namespace worksheet_test
