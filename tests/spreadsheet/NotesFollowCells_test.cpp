// Cell notes follow row and column inserts and deletes, clears, copies and cuts.
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/spreadsheet/DrawingFeed.h"
#include "tests/spreadsheet/XlsRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

// Its own names, apart from those of the files compiled with it in one batch.
namespace notes_follow_cells_test {

namespace {

using Note = std::tuple<int32_t, int32_t, std::string>; // row, column, text

struct Book {
    std::shared_ptr<TXLSWorkbook> wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> sh = wb->GetWorksheets().Add();
    std::shared_ptr<TXLSRange> R(const char* a) { return sh->GetRangeByRef(a); }
    void Add(int32_t r, int32_t c, const std::string& text) { sh->Comments().GetOrAdd(r, c)->SetTextUtf8(text); }
    // The notes as the list holds them, each checked to be found under its own cell and to have
    // exactly one shape in the drawing.
    std::set<Note> Notes() {
        std::set<Note> out;
        TXLSComments& list = sh->Comments();
        for (int i = 1; i <= list.Count(); ++i) {
            TXLSComment* n = list.GetItem(i);
            EXPECT_EQ(list.Find(n->GetRow(), n->GetColumn()), n);
            const auto& all = sh->Drawing().Shapes().All();
            EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const auto& p) { return p.get() == n->NoteShape(); }),
                      1);
            out.insert({n->GetRow(), n->GetColumn(), n->GetTextUtf8()});
        }
        // No shape is left behind by a note that went.
        EXPECT_EQ(sh->Drawing().Shapes().Count(), list.Count());
        return out;
    }
};

} // namespace

TEST(NotesFollowCells, InsertDeleteClearCopyAndCut) {
    // Notes at A1 "a", B3 "b", D2 "d"; a value at B3 so cell-based operations have a cell there.
    struct Case {
        const char* name;
        std::function<void(Book&)> op;
        std::set<Note> want;
    };
    const std::vector<Case> cases = {
        {"insert rows 2:3",
         [](Book& b) { b.R("A2:A3")->GetEntireRow()->Insert(); },
         {{0, 0, "a"}, {4, 1, "b"}, {3, 3, "d"}}},
        {"delete row 3", [](Book& b) { b.R("A3")->GetEntireRow()->Delete(); }, {{0, 0, "a"}, {1, 3, "d"}}},
        {"delete row 1", [](Book& b) { b.R("A1")->GetEntireRow()->Delete(); }, {{1, 1, "b"}, {0, 3, "d"}}},
        {"insert column B",
         [](Book& b) { b.R("B1")->GetEntireColumn()->Insert(); },
         {{0, 0, "a"}, {2, 2, "b"}, {1, 4, "d"}}},
        {"delete columns A:B", [](Book& b) { b.R("A1:B1")->GetEntireColumn()->Delete(); }, {{1, 1, "d"}}},
        // A block moves only its own columns (rows).
        {"block B1 down", [](Book& b) { b.R("B1")->Insert(xlShiftDown); }, {{0, 0, "a"}, {3, 1, "b"}, {1, 3, "d"}}},
        {"block A2:B2 up", [](Book& b) { b.R("A2:B2")->Delete(xlShiftUp); }, {{0, 0, "a"}, {1, 1, "b"}, {1, 3, "d"}}},
        {"block A1 left", [](Book& b) { b.R("A1")->Delete(xlShiftToLeft); }, {{2, 1, "b"}, {1, 3, "d"}}},
        {"clear B2:D3", [](Book& b) { b.R("B2:D3")->Clear(); }, {{0, 0, "a"}}},
        {"clear contents keeps notes",
         [](Book& b) { b.R("A1:D3")->ClearContents(); },
         {{0, 0, "a"}, {2, 1, "b"}, {1, 3, "d"}}},
        {"clear cell flag 16 (no cell)",
         [](Book& b) { EXPECT_EQ(b.sh->ClearCellContent(1, 3, xlsCopyNote), 1); },
         {{0, 0, "a"}, {2, 1, "b"}}},
        {"clear cell flag 2 keeps",
         [](Book& b) { b.sh->ClearCellContent(2, 1, xlsCopyValue); },
         {{0, 0, "a"}, {2, 1, "b"}, {1, 3, "d"}}},
        {"clear cell 23", [](Book& b) { b.sh->ClearCellContent(2, 1, xlsCopyAll); }, {{0, 0, "a"}, {1, 3, "d"}}},
        // Copy: the target's notes become the source's; the source keeps its own.
        {"copy A1:B3 to C1",
         [](Book& b) { b.R("A1:B3")->Copy(*b.R("C1")); },
         {{0, 0, "a"}, {2, 1, "b"}, {0, 2, "a"}, {2, 3, "b"}}},
        {"copy without notes",
         [](Book& b) { b.R("A1:B3")->PasteFrom(*b.R("C1"), xlsCopyValue); },
         {{0, 0, "a"}, {2, 1, "b"}, {1, 3, "d"}}},
        {"copy A1 tiled over A5:A6",
         [](Book& b) { b.R("A1")->Copy(*b.R("A5:A6")); },
         {{0, 0, "a"}, {2, 1, "b"}, {1, 3, "d"}, {4, 0, "a"}, {5, 0, "a"}}},
        {"copy overlapping A1:B3 to A2",
         [](Book& b) { b.R("A1:B3")->Copy(*b.R("A2")); },
         {{0, 0, "a"}, {1, 0, "a"}, {3, 1, "b"}, {1, 3, "d"}}},
        // Cut: the notes move with the cells.
        {"cut A1:B3 to E1", [](Book& b) { b.R("A1:B3")->Cut(*b.R("E1")); }, {{0, 4, "a"}, {2, 5, "b"}, {1, 3, "d"}}},
        {"cut A1:B3 to A2", [](Book& b) { b.R("A1:B3")->Cut(*b.R("A2")); }, {{1, 0, "a"}, {3, 1, "b"}, {1, 3, "d"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Book b;
        b.sh->SetCellValue(2, 1, 5.0);
        b.Add(0, 0, "a");
        b.Add(2, 1, "b");
        b.Add(1, 3, "d");
        c.op(b);
        EXPECT_EQ(b.Notes(), c.want);
    }
}

TEST(NotesFollowCells, MovedNotesKeepTheirAnchorAndInsertsDropNotesOffTheGrid) {
    Book b;
    b.Add(2, 1, "b");
    b.Add(qm::xls::MaxRow, 0, "last");
    b.R("A1")->GetEntireRow()->Insert();
    EXPECT_EQ(b.Notes(), (std::set<Note>{{3, 1, "b"}}));
    // The shape went along, so the file writes the note at its new cell.
    std::vector<uint8_t> saved;
    ASSERT_EQ(qm::xls::BuildWorkbookStream(*b.wb, saved), 1);
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(qmtest::FeedDrawingRecords(*back, qmtest::ReadRecords(saved)), 1);
    TXLSComment* n = back->GetWorksheets().GetItem(1)->Comments().Find(3, 1);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetTextUtf8(), "b");
}

TEST(NotesFollowCells, ASheetWithoutDrawingGetsNoneFromCellOperations) {
    Book b;
    b.sh->SetCellValue(0, 0, 1.0);
    b.R("A1")->GetEntireRow()->Insert();
    b.R("A2")->Copy(*b.R("C3"));
    b.R("A1:C3")->Clear();
    EXPECT_EQ(b.sh->GetDrawing(), nullptr);
}

} // namespace notes_follow_cells_test
