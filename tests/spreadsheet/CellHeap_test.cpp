/*
 * Checks TXLSCellHeap, the store of a sheet's cells, and WriteRowCells, which writes one of its
 * rows as BIFF cell records. The Sheet fixture links a heap to a string table, a format list and
 * row and column lists. The tests can then see that making, setting, moving and deleting cells
 * keep string counts, format counts and row spans in step. Walk reads cells back through the row
 * directory and each row's links, apart from ForEach. One long test replays seeded random edits
 * against a std::map, and the last fills several stores side by side and then drops one.
 */
#include "spreadsheet/formats/biff/XLSCellRecords.h"
#include "spreadsheet/model/XLSBlob.h"
#include "spreadsheet/model/XLSCellHeap.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSStringTable.h"
#include "spreadsheet/model/XLSStyles.h"

#include "tests/spreadsheet/XlsTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {
using qmtest::Hex;

// Members are built in declaration order, so the format list exists before the row lists and the
// heap that point at it. They are destroyed in reverse, so the heap gives its string and format
// references back while sst and xfs are still alive.
struct Sheet {
    TXLSColorManager colors;
    TXLSStyleXFs xfs{colors};
    TXLSRowInfoList rows{xfs};
    TXLSColumnInfoList cols{xfs};
    TXLSStringTable sst;
    TXLSCellHeap heap{&sst, &xfs, &rows, &cols};
    // A non-default format index; the tests that count its holders read RefCount first rather than
    // assume a starting count.
    int bold = qmtest::UnheldBoldXF(xfs);
};

// NextUsedRow, resumed at r + 1 until it returns -1, gives the rows, and each row's first-cell and
// next-cell links give its cells. This checks the directory and the row chains apart from ForEach.
std::vector<std::pair<int, int>> Walk(const TXLSCellHeap& h) {
    std::vector<std::pair<int, int>> v;
    for (int r = h.NextUsedRow(0); r >= 0; r = h.NextUsedRow(r + 1))
        for (auto* c = h.GetFirstCellInRow(r); c; c = h.GetNextCellInRow(*c)) v.emplace_back(c->Row, int(c->Column));
    return v;
}
} // namespace

TEST(CellHeap, CellsAreCreatedOnceAndWalkedInOrder) {
    Sheet s;
    // Across block seams (64 columns) and out of order.
    std::vector<std::pair<int, int>> cells = {{5, 200}, {5, 0}, {0, 63}, {0, 64}, {1048575, 16383}, {5, 65}, {0, 0}};
    std::vector<TXLSCellRef*> made;
    // GetCell makes any missing cell; the order mixes rows and crosses the 63/64 column seam, so
    // sorted output cannot come from creation order.
    for (auto [r, c] : cells) made.push_back(s.heap.GetCell(r, c));
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(s.heap.GetCell(cells[i].first, cells[i].second), made[i]) << "no second cell at the same place";
        EXPECT_EQ(made[i]->Row, cells[i].first);
        EXPECT_EQ(made[i]->Column, cells[i].second);
    }
    // The walk is row-major whatever the creation order, and the cell at the grid's last row and
    // column is held like any other.
    EXPECT_EQ(Walk(s.heap), (std::vector<std::pair<int, int>>{
                                {0, 0}, {0, 63}, {0, 64}, {5, 0}, {5, 65}, {5, 200}, {1048575, 16383}}));
    EXPECT_EQ(s.heap.GetLastCellInRow(5)->Column, 200);
    EXPECT_EQ(s.heap.FindCell(5, 1), nullptr);
    EXPECT_EQ(s.heap.CellCount(), 7);
    EXPECT_EQ(std::make_tuple(s.heap.FirstRow(), s.heap.LastRow(), s.heap.FirstColumn(), s.heap.LastColumn()),
              std::make_tuple(0, 1048575, 0, 16383));
    // The row list keeps each row's span.
    EXPECT_EQ(s.rows.GetRow(5)->FirstColumn, 0);
    EXPECT_EQ(s.rows.GetRow(5)->LastColumn, 200);

    // The model grid is the limit; BIFF8's smaller grid only matters when writing.
    EXPECT_THROW(s.heap.GetCell(1048576, 0), std::out_of_range);
    EXPECT_THROW(s.heap.GetCell(0, 16384), std::out_of_range);
    EXPECT_THROW(s.heap.GetCell(-1, 0), std::out_of_range);
    // FindCell answers nullptr outside the grid, where GetCell throws.
    EXPECT_EQ(s.heap.FindCell(-1, 0), nullptr);
}

TEST(CellHeap, DeletingShrinksTheUsedArea) {
    Sheet s;
    for (auto [r, c] : {std::pair{2, 3}, {2, 9}, {7, 1}, {9, 5}}) s.heap.GetCell(r, c);
    struct Step {
        int r, c;
        int first, last, firstCol, lastCol;
    };
    // Starting from (2,3), (2,9), (7,1), (9,5): removing (2,9) leaves rows 2 to 9 and columns 1,
    // 3, 5, so 1 to 5; removing (9,5) leaves rows 2 to 7 and columns 1 to 3; removing (7,1) leaves
    // only (2,3).
    for (Step st : {Step{2, 9, 2, 9, 1, 5}, // last column goes back to the widest remaining row
                    Step{9, 5, 2, 7, 1, 3}, // last row and last column
                    Step{7, 1, 2, 2, 3, 3}}) {
        EXPECT_TRUE(s.heap.DeleteCell(st.r, st.c));
        EXPECT_EQ(std::make_tuple(s.heap.FirstRow(), s.heap.LastRow(), s.heap.FirstColumn(), s.heap.LastColumn()),
                  std::make_tuple(st.first, st.last, st.firstCol, st.lastCol))
            << "after deleting " << st.r << "," << st.c;
    }
    EXPECT_EQ(s.rows.GetRow(7), nullptr) << "a row record that only held the span goes with its last cell";
    EXPECT_FALSE(s.heap.DeleteCell(7, 1));
    EXPECT_TRUE(s.heap.DeleteCell(2, 3));
    EXPECT_TRUE(s.heap.IsEmpty());
    EXPECT_EQ(s.heap.RowCount(), 0);
    EXPECT_EQ(s.heap.NextUsedRow(0), -1);

    // A row with its own height keeps its record, with no span.
    s.rows.SetRowHeight(4, 30);
    s.heap.GetCell(4, 4);
    s.heap.DeleteCell(4, 4);
    ASSERT_NE(s.rows.GetRow(4), nullptr);
    // A FirstColumn of -1 marks a row record that keeps its height but spans no cells.
    EXPECT_EQ(s.rows.GetRow(4)->FirstColumn, -1);

    // Clear gives every reference back.
    s.heap.SetCellValue(4, 1, std::string("t"));
    s.heap.SetCellValue(8, 1, std::string("u"));
    s.heap.Clear();
    EXPECT_TRUE(s.heap.IsEmpty());
    // Clear releases the texts the cells held, so the shared table is empty, and drops row 8's
    // record, which only held a span.
    EXPECT_EQ(s.sst.UniqueCount(), 0);
    EXPECT_EQ(s.rows.GetRow(8), nullptr);
    EXPECT_EQ(s.heap.GetFirstCellInRow(4), nullptr);
    EXPECT_EQ(s.heap.GetCell(4, 1)->Kind, ckEmpty);

    // The row list drops a row record (or all of them) while its row is being filled: the next
    // cell gives the row a record again, with its span.
    s.heap.AddCell(6, 2, 0);
    s.rows.DeleteRow(6);
    s.heap.AddCell(6, 5, 0);
    ASSERT_NE(s.rows.GetRow(6), nullptr);
    EXPECT_EQ(s.rows.GetRow(6)->LastColumn, 5);
    s.rows.Clear();
    s.heap.AddCell(6, 7, 0);
    ASSERT_NE(s.rows.GetRow(6), nullptr);
    EXPECT_EQ(s.rows.GetRow(6)->LastColumn, 7);
}

TEST(CellHeap, ValuesByKind) {
    Sheet s;
    struct Case {
        XLSVariant in;
        uint8_t kind;
        double number;
        XLSVariant out;
    };
    const Case cases[] = {
        {42.5, ckNumber, 42.5, 42.5},
        {true, ckBoolean, 1, true},
        {false, ckBoolean, 0, false},
        {XLSDate{10}, ckDate, 9, XLSDate{10}}, // before 1 March 1900 the serial is one less
        {XLSDate{61}, ckDate, 61, XLSDate{61}},
        {std::string("中文 text"), ckString, 0, std::string("中文 text")},
        {std::string("=SUM(A1:A2)"), ckString, 0, std::string("=SUM(A1:A2)")}, // text stays text
        {std::string("'=1+2"), ckString, 0, std::string("=1+2")},              // apostrophe removed
        {std::string(""), ckEmpty, 0, XLSVariant{}},
        {XLSVariant{}, ckEmpty, 0, XLSVariant{}},
    };
    int col = 0;
    for (const Case& c : cases) {
        TXLSCellRef* cell = s.heap.GetCell(0, col++);
        // The kind is set to number first, so each case must overwrite it; the empty string and
        // the empty variant have to reset it to ckEmpty.
        cell->Kind = ckNumber; // something to replace
        EXPECT_EQ(s.heap.SetValue(*cell, c.in), 1);
        EXPECT_EQ(cell->Kind, c.kind) << col;
        if (c.kind != ckString) {
            EXPECT_EQ(cell->Number, c.number) << col;
        }
        EXPECT_EQ(s.heap.GetValue(*cell), c.out) << col;
    }
    EXPECT_EQ(s.heap.GetCellValue(50, 50), XLSVariant{}) << "a missing cell reads empty";
    EXPECT_EQ(s.heap.FindCell(50, 50), nullptr);
}

TEST(CellHeap, TextCellsHoldStringReferences) {
    Sheet s;
    std::vector<std::pair<int, int>> wrapped;
    // OnWrapText is called for a cell given text with a line break; the "same" texts below do not
    // call it.
    s.heap.OnWrapText = [&](int r, int c) { wrapped.emplace_back(r, c); };
    s.heap.SetCellValue(0, 0, std::string("same"));
    s.heap.SetCellValue(1, 0, std::string("same"));
    // Equal texts share one string-table entry, so both cells hold index id and its count is 2.
    int id = s.heap.FindCell(0, 0)->SSTIndex;
    EXPECT_EQ(s.heap.FindCell(1, 0)->SSTIndex, id);
    EXPECT_EQ(s.sst.RefCount(id), 2);

    s.heap.SetCellValue(0, 0, 5.0); // another value gives the reference back
    EXPECT_EQ(s.sst.RefCount(id), 1);
    EXPECT_EQ(s.heap.FindCell(0, 0)->SSTIndex, -1);
    s.heap.DeleteCell(1, 0);
    EXPECT_EQ(s.sst.UniqueCount(), 0);

    s.heap.SetCellValue(3, 2, std::string("两行\n文字"));
    EXPECT_EQ(wrapped, (std::vector<std::pair<int, int>>{{3, 2}}));

    {
        // A second heap built on the same table only: "x" adds an entry, and the two-line text
        // adds just a reference to the entry cell (3,2) already holds, so the count is 2, not 3.
        TXLSCellHeap other(&s.sst);
        other.SetCellValue(0, 0, std::string("x"));
        other.SetCellValue(0, 1, std::string("两行\n文字"));
        EXPECT_EQ(s.sst.UniqueCount(), 2);
    }
    EXPECT_EQ(s.sst.UniqueCount(), 1) << "a destroyed store gives its references back";
}

TEST(CellHeap, FormulasAreRefusedAndMergedCellsIgnoreWrites) {
    Sheet s;
    TXLSCellRef* c = s.heap.GetCell(0, 0);
    s.heap.SetValue(*c, std::string("keep"));
    std::string err;
    // SetFormula is refused with an error code and a message, and the cell keeps its text.
    EXPECT_EQ(s.heap.SetFormula(*c, "=1+2", &err), XLSErrFormulaUnsupported);
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(s.heap.GetValue(*c), XLSVariant(std::string("keep")));

    // B2 is the master of B2:C3; C3 is inside the area.
    TXLSCellRef* m = s.heap.GetCell(1, 1);
    TXLSCellRef* in = s.heap.GetCell(2, 2);
    ASSERT_TRUE(s.heap.Merges().Add({1, 1, 2, 2}));
    // Fields are set directly, past SetValue, to show that reads and writes of a covered cell
    // ignore what it holds.
    in->Kind = ckNumber;
    in->Number = 7;
    EXPECT_EQ(s.heap.GetValue(*in), XLSVariant{});
    // SetValue on a covered cell returns 0 and leaves Number at 7, while the master takes the
    // value and returns 1.
    EXPECT_EQ(s.heap.SetValue(*in, 3.0), 0);
    EXPECT_EQ(in->Number, 7);
    EXPECT_EQ(s.heap.SetValue(*m, 3.0), 1);
    EXPECT_EQ(s.heap.GetValue(*m), XLSVariant(3.0));
}

TEST(CellHeap, FormatsAreInheritedAndCounted) {
    Sheet s;
    s.cols.SetColumnXF(3, s.bold);
    // Counts are checked against this baseline, taken after the column setting.
    const int held = s.xfs.RefCount(s.bold);
    TXLSCellRef* c = s.heap.GetCell(0, 3);
    EXPECT_EQ(c->XF, s.bold) << "a new cell takes its column's format";
    EXPECT_EQ(s.xfs.RefCount(s.bold), held + 1);
    // Column 4 has no format, so its new cell gets 15, the index a cell without a row or column
    // format takes here.
    EXPECT_EQ(s.heap.GetCell(0, 4)->XF, 15);
    s.heap.SetXF(*s.heap.FindCell(0, 4), s.bold);
    EXPECT_EQ(s.xfs.RefCount(s.bold), held + 2);
    s.heap.DeleteCell(0, 3);
    s.heap.SetXF(*s.heap.FindCell(0, 4), 15);
    // Deleting the column-3 cell and setting the other back to 15 give both references back, so
    // the count returns to the baseline.
    EXPECT_EQ(s.xfs.RefCount(s.bold), held);

    // A row format wins over the column's.
    s.rows.SetRowXF(9, s.bold);
    EXPECT_EQ(s.heap.GetCell(9, 0)->XF, s.bold);
}

TEST(CellHeap, MoveCellCarriesValueAndFreesTarget) {
    Sheet s;
    s.heap.SetCellValue(0, 0, std::string("moved"));
    s.heap.SetCellValue(5, 5, std::string("overwritten"));
    // The moved cell replaces the target, whose "overwritten" text is released, leaving one
    // string.
    s.heap.MoveCell(0, 0, {}, 5, 5, false);
    EXPECT_EQ(s.heap.FindCell(0, 0), nullptr);
    EXPECT_EQ(s.heap.GetCellValue(5, 5), XLSVariant(std::string("moved")));
    EXPECT_EQ(s.sst.UniqueCount(), 1);
    EXPECT_EQ(std::make_tuple(s.heap.FirstRow(), s.heap.FirstColumn()), std::make_tuple(5, 5));

    // Detach and put back elsewhere: the cell keeps its string reference throughout.
    std::optional<TXLSCellRef> taken = s.heap.DetachCell(5, 5);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(s.heap.CellCount(), 0);
    EXPECT_EQ(s.sst.UniqueCount(), 1);
    TXLSCellRef* put = s.heap.PutCell(7, 1, std::move(*taken));
    EXPECT_EQ(std::make_tuple(put->Row, int(put->Column)), std::make_tuple(7, 1));
    EXPECT_EQ(s.heap.GetCellValue(7, 1), XLSVariant(std::string("moved")));
    EXPECT_FALSE(s.heap.DetachCell(5, 5).has_value());

    // An empty cell with nothing the target would not give anyway is not carried over.
    s.heap.GetCell(1, 1);
    s.heap.MoveCell(1, 1, {}, 2, 2, false);
    EXPECT_EQ(s.heap.FindCell(1, 1), nullptr);
    EXPECT_EQ(s.heap.FindCell(2, 2), nullptr);
}

TEST(CellRecords, RowIsWrittenAsRunsAndSingleRecords) {
    Sheet s;
    auto& h = s.heap;
    h.SetCellValue(1, 0, 1.0);
    h.SetCellValue(1, 1, 2.0);
    h.SetCellValue(1, 2, -3.0);             // A..C: one MULRK
    h.SetCellValue(1, 3, std::string("x")); // D: LABELSST
    h.SetCellValue(1, 4, true);             // E: BOOLERR
    h.SetCellValue(1, 5, 1e300);            // F: no RK form, NUMBER
    h.SetCellValue(1, 6, 0.25);             // G: single RK (25 / 100)
    h.SetXF(*h.GetCell(1, 8), s.bold);      // I, J: formatted empty cells, MULBLANK
    h.SetXF(*h.GetCell(1, 9), s.bold);
    h.GetCell(1, 11);                   // L: empty, default format: nothing
    h.SetXF(*h.GetCell(1, 13), s.bold); // N: BLANK
    h.SetCellValue(1, 300, 1.0);        // beyond column 255: left out
    // Strings get their save indexes and formats their written indexes before WriteRowCells, which
    // reads them through the options.
    s.sst.AssignSaveIndexes();
    s.xfs.PrepareReferredLists(0x600);
    XLSCellWriteOptions o;
    o.XFs = &s.xfs;
    o.Strings = &s.sst;
    TXLSBlob out;
    ASSERT_EQ(WriteRowCells(h, 1, o, out), 1);
    const int b = WrittenXF(&s.xfs, s.bold);
    // The bold format is written as 21 and format 0 as 15, the numbers the expected bytes below
    // use.
    EXPECT_EQ(b, 21);
    EXPECT_EQ(WrittenXF(&s.xfs, 0), 15);
    char want[512];
    // The expected records run in column order; the bold format's written index goes into the
    // MULBLANK and BLANK records through b.
    std::snprintf(want, sizeof want,
                  "BD 00 18 00 01 00 00 00 0F 00 06 00 00 00 0F 00 0A 00 00 00 0F 00 F6 FF FF FF 02 00 "
                  "FD 00 0A 00 01 00 03 00 0F 00 00 00 00 00 "
                  "05 02 08 00 01 00 04 00 0F 00 01 00 "
                  "03 02 0E 00 01 00 05 00 0F 00 %s "
                  "7E 02 0A 00 01 00 06 00 0F 00 67 00 00 00 "
                  "BE 00 0A 00 01 00 08 00 %02X 00 %02X 00 09 00 "
                  "01 02 06 00 01 00 0D 00 %02X 00",
                  "9C 75 00 88 3C E4 37 7E", b, b, b);
    EXPECT_EQ(Hex(out), want);

    TXLSBlob none;
    EXPECT_EQ(WriteRowCells(h, 0, o, none), 0);
    h.SetCellValue(70000, 0, 1.0); // beyond row 65535: left out
    EXPECT_EQ(WriteRowCells(h, 70000, o, none), 0);
    EXPECT_EQ(none.GetDataLength(), 0u);
}

TEST(CellRecords, DatesMergedCellsAndFailures) {
    Sheet s;
    auto& h = s.heap;
    // Kind and Number are set directly, so the serial 40000 is stored without the conversion
    // SetValue applies to dates.
    h.GetCell(0, 0)->Kind = ckDate;
    h.FindCell(0, 0)->Number = 40000;
    h.GetCell(0, 1); // inside a merged area: BLANK even without a format
    ASSERT_TRUE(h.Merges().Add({0, 0, 0, 1}));
    XLSCellWriteOptions o;
    TXLSBlob out;
    ASSERT_EQ(WriteRowCells(h, 0, o, out), 1);
    EXPECT_EQ(Hex(out), "7E 02 0A 00 00 00 00 00 0F 00 02 71 02 00 " // the serial 40000 as an integer RK
                        "01 02 06 00 00 00 01 00 0F 00");

    // BIFF5 writes the text itself, in code page 1252, at most 255 characters.
    h.SetCellValue(1, 0, std::string("Café"));
    h.SetCellValue(1, 1, std::string(300, 'x'));
    XLSCellWriteOptions b5;
    b5.Version = 1;
    b5.Strings = &s.sst;
    TXLSBlob label;
    ASSERT_EQ(WriteRowCells(h, 1, b5, label), 1);
    EXPECT_EQ(Hex(label).substr(0, 3 * 16 - 1), "04 02 0C 00 01 00 00 00 0F 00 04 00 43 61 66 E9");
    std::vector<uint8_t> d = label.Data();
    // The long text is cut: 16 bytes for the first record, then the second record's 12 fixed bytes
    // plus 255 text bytes instead of 300.
    ASSERT_EQ(d.size(), 16u + 12 + 255);
    // Bytes 18 and 19 hold the second record's little-endian length, which leaves out its 4-byte
    // header: 12 + 255 - 4 = 8 + 255.
    EXPECT_EQ(d[16 + 2] | d[16 + 3] << 8, 8 + 255);

    h.SetCellValue(2, 0, std::string("not indexed"));
    TXLSBlob t;
    // Under these options a text cell makes the row fail with XLSErrStringNotIndexed, and a
    // formula cell with XLSErrFormulaNotWritable.
    EXPECT_EQ(WriteRowCells(h, 2, o, t), XLSErrStringNotIndexed);
    h.GetCell(3, 0)->Kind = ckFormula;
    EXPECT_EQ(WriteRowCells(h, 3, o, t), XLSErrFormulaNotWritable);
}

// The row directory against a plain ordered map: rows at page seams and at the grid's end, rows
// that grow past one block and shrink again, deletes, moves and detaches in a fixed random order.
TEST(CellHeap, DirectoryMatchesAnOrderedMapUnderEdits) {
    Sheet s;
    std::map<std::pair<int, int>, TXLSCellRef*> model;
    const int rows[] = {0, 1, 1023, 1024, 1025, 2047, 2048, 500000, 1048574, 1048575};
    uint32_t seed = 12345;
    // A fixed linear congruential generator, so every run makes the same edits and a failure
    // repeats; the low 8 bits are dropped.
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    auto column = [&] {
        // Mostly a row's first blocks (long rows), sometimes far out.
        const uint32_t k = next(10);
        // Seven draws in ten pick columns 0 to 149, two pick any column, and one the last column,
        // 16383.
        return k < 7 ? int(next(150)) : k < 9 ? int(next(16384)) : 16383;
    };
    // Each check compares the heap with the map: the Walk and ForEach orders, the count, every
    // cell's address, the used area, and at each probe row the next used row and the last cell.
    auto check = [&](int step) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::vector<std::pair<int, int>> want;
        for (auto& [pos, cell] : model) want.push_back(pos);
        ASSERT_EQ(Walk(s.heap), want);
        std::vector<std::pair<int, int>> each;
        s.heap.ForEach([&](TXLSCellRef& c) { each.emplace_back(c.Row, int(c.Column)); });
        ASSERT_EQ(each, want);
        ASSERT_EQ(s.heap.CellCount(), int64_t(model.size()));
        if (model.empty()) {
            EXPECT_TRUE(s.heap.IsEmpty());
            return;
        }
        int lo = INT32_MAX, hi = -1;
        for (auto& [pos, cell] : model) {
            lo = std::min(lo, pos.second);
            hi = std::max(hi, pos.second);
            ASSERT_EQ(s.heap.FindCell(pos.first, pos.second), cell) << "a cell stays where it was made";
        }
        EXPECT_EQ(std::make_tuple(s.heap.FirstRow(), s.heap.LastRow(), s.heap.FirstColumn(), s.heap.LastColumn()),
                  std::make_tuple(model.begin()->first.first, model.rbegin()->first.first, lo, hi));
        for (int r : rows) {
            // lower_bound at (r, 0) finds the first cell in row r or later, whose row is what
            // NextUsedRow(r) must report.
            auto it = model.lower_bound({r, 0});
            EXPECT_EQ(s.heap.NextUsedRow(r), it == model.end() ? -1 : it->first.first);
            auto last = model.lower_bound({r + 1, 0});
            const bool has = it != model.end() && it->first.first == r;
            // The entry just before the first one of row r + 1 is row r's last cell, when row r
            // has any.
            EXPECT_EQ(s.heap.GetLastCellInRow(r), has ? std::prev(last)->second : nullptr);
        }
    };
    // Rows filled left to right as a reader fills them (their cells in one run each), then edited
    // at their ends and in between below.
    for (int r : {1, 1024, 1048575})
        for (int c = 0; c < 150; c += 1 + int(next(2))) model.emplace(std::pair{r, c}, s.heap.AddCell(r, c, 0));
    check(-3);
    for (int r : {1, 1024}) {
        for (int c : {0, 64, 149, 63, 70}) {
            EXPECT_EQ(s.heap.DeleteCell(r, c), model.erase({r, c}) == 1);
            check(-4);
        }
        for (int c : {0, 63, 70, 100}) model[{r, c}] = s.heap.GetCell(r, c);
        check(-5);
    }
    for (int step = 0; step < 6000; ++step) {
        const int r = rows[next(std::size(rows))], c = column();
        const uint32_t op = next(10);
        // Six in ten steps get or make a cell, two delete, one moves and one detaches.
        if (op < 6) {
            TXLSCellRef* cell = s.heap.GetCell(r, c);
            auto [it, made] = model.emplace(std::pair{r, c}, cell);
            ASSERT_EQ(it->second, cell);
        } else if (op < 8) {
            EXPECT_EQ(s.heap.DeleteCell(r, c), model.erase({r, c}) == 1);
        } else if (op < 9) {
            const int r2 = rows[next(std::size(rows))], c2 = column();
            auto from = model.find({r, c});
            if (from != model.end()) s.heap.SetCellValue(r, c, 1.0 + step); // kept by the move
            s.heap.MoveCell(r, c, XLSFormulaShift{}, r2, c2, false);
            if (r != r2 || c != c2) {
                // Whatever the source held, the target place is emptied; a source that existed
                // lands there and keeps its address.
                model.erase({r2, c2});
                if (from != model.end()) {
                    TXLSCellRef* moved = from->second;
                    model.erase(from);
                    model[{r2, c2}] = moved;
                    ASSERT_EQ(s.heap.FindCell(r2, c2), moved) << "a moved cell keeps its address";
                    EXPECT_EQ(moved->Row, r2);
                    EXPECT_EQ(moved->Column, c2);
                }
            }
        } else {
            EXPECT_EQ(s.heap.DetachCell(r, c).has_value(), model.erase({r, c}) == 1);
        }
        if (step % 500 == 499) check(step);
    }
    // Emptied row by row, the used area follows down to nothing.
    while (!model.empty()) {
        auto [pos, cell] = *model.begin();
        ASSERT_TRUE(s.heap.DeleteCell(pos.first, pos.second));
        model.erase(model.begin());
        if (model.size() % 97 == 0) check(-1);
    }
    check(-2);
    EXPECT_EQ(s.heap.NextUsedRow(0), -1);
}

TEST(CellHeap, StoresFilledSideBySideKeepTheirCellsWhenOneGoes) {
    // Large stores carve their cells, texts and row records from memory they share: filled in
    // turns, each keeps its own values, and dropping one leaves the others whole.
    auto fill = [](Sheet& s, int step, int tag) {
        // Each call fills 500 more rows of ten cells, numbers in even columns and texts in odd
        // ones, tagged so no two stores hold the same values.
        for (int r = step * 500; r < (step + 1) * 500; ++r)
            for (int c = 0; c < 10; ++c)
                s.heap.SetCellValue(r, c,
                                    c % 2 ? XLSVariant(std::to_string(tag) + ":" + std::to_string(r * 10 + c))
                                          : XLSVariant(double(tag * 1000000 + r * 10 + c)));
    };
    auto check = [](const Sheet& s, int rows, int tag) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 10; ++c) {
                const XLSVariant want = c % 2 ? XLSVariant(std::to_string(tag) + ":" + std::to_string(r * 10 + c))
                                              : XLSVariant(double(tag * 1000000 + r * 10 + c));
                ASSERT_EQ(s.heap.GetCellValue(r, c), want) << tag << " at " << r << "," << c;
            }
    };
    auto a = std::make_unique<Sheet>();
    auto b = std::make_unique<Sheet>();
    // The two stores are filled in turns, 500 rows at a time.
    for (int step = 0; step < 4; ++step) {
        fill(*a, step, 1);
        fill(*b, step, 2);
    }
    // After a is destroyed, b must still read all 2000 rows as written, and so must it after c is
    // filled.
    a.reset();
    check(*b, 2000, 2);
    Sheet c;
    for (int step = 0; step < 4; ++step) fill(c, step, 3);
    check(*b, 2000, 2);
    check(c, 2000, 3);
}
