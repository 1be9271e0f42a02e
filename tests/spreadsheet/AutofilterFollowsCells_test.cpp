// An autofilter's area follows whole-row and whole-column inserts and deletes; its items follow
// their columns.
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Each Book is a fresh workbook with one worksheet, so every case starts from the same state. R
// fetches a range by reference and F the sheet's autofilter.
struct Book {
    std::shared_ptr<TXLSWorkbook> wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> sh = wb->GetWorksheets().Add();
    std::shared_ptr<TXLSRange> R(const char* a) { return sh->GetRangeByRef(a); }
    TXLSAutofilter& F() { return sh->Features().Autofilter(); }
    // "first row, first column, last row, last column" 1-based, then each item's first
    // condition comparison ("-" for none); "none" without a filter.
    std::string State() {
        TXLSAutofilter& f = F();
        // A FirstRow below 1 means no filter area is set.
        if (f.FirstRow < 1) return "none";
        std::string s = std::to_string(f.FirstRow) + "," + std::to_string(f.FirstColumn) + "," +
                        std::to_string(f.LastRow) + "," + std::to_string(f.LastColumn) + " ";
        // One character per item, in item order. A column inserted inside the area therefore shows
        // as "-" between its neighbours, and a deleted column's item disappears.
        for (int i = 0; i < f.GetCount(); ++i)
            s += f.GetItem(i)->Condition1 ? std::to_string(f.GetItem(i)->Condition1->Comparison) : "-";
        return s;
    }
};

} // namespace

TEST(AutofilterFollowsCells, RowAndColumnInsertsAndDeletes) {
    // Filter B3:D10 (header row 3); the items of B, C, D carry comparisons 1, 2, 3.
    struct Case {
        const char* name;
        std::function<void(Book&)> op;
        const char* want;
    };
    // Example traces for area rows 3–10, columns 2–4. Two rows inserted above add 2 to both bounds
    // (5–12). An insert at the header row moves the whole area. Rows inserted inside grow only the
    // last row. Deleting A8:A20 clips the last row to 7. Deleting rows that include the header, or
    // every filtered column, removes the filter.
    const std::vector<Case> cases = {
        {"rows above", [](Book& b) { b.R("A1:A2")->GetEntireRow()->Insert(); }, "5,2,12,4 123"},
        {"row at the header", [](Book& b) { b.R("A3")->GetEntireRow()->Insert(); }, "4,2,11,4 123"},
        {"rows inside", [](Book& b) { b.R("A5:A7")->GetEntireRow()->Insert(); }, "3,2,13,4 123"},
        {"row below", [](Book& b) { b.R("A11")->GetEntireRow()->Insert(); }, "3,2,10,4 123"},
        {"delete rows above", [](Book& b) { b.R("A1")->GetEntireRow()->Delete(); }, "2,2,9,4 123"},
        {"delete rows inside", [](Book& b) { b.R("A4:A6")->GetEntireRow()->Delete(); }, "3,2,7,4 123"},
        {"delete the tail", [](Book& b) { b.R("A8:A20")->GetEntireRow()->Delete(); }, "3,2,7,4 123"},
        {"delete every row", [](Book& b) { b.R("A2:A12")->GetEntireRow()->Delete(); }, "none"},
        {"column left", [](Book& b) { b.R("A1")->GetEntireColumn()->Insert(); }, "3,3,10,5 123"},
        {"column at the first", [](Book& b) { b.R("B1")->GetEntireColumn()->Insert(); }, "3,3,10,5 123"},
        {"columns inside", [](Book& b) { b.R("C1:D1")->GetEntireColumn()->Insert(); }, "3,2,10,6 1--23"},
        {"column right", [](Book& b) { b.R("E1")->GetEntireColumn()->Insert(); }, "3,2,10,4 123"},
        {"delete column inside", [](Book& b) { b.R("C1")->GetEntireColumn()->Delete(); }, "3,2,10,3 13"},
        {"delete columns across", [](Book& b) { b.R("A1:B1")->GetEntireColumn()->Delete(); }, "3,1,10,2 23"},
        {"delete every column", [](Book& b) { b.R("B1:D1")->GetEntireColumn()->Delete(); }, "none"},
        // A block shifted inside part of the filter's width leaves it where it is.
        {"block down", [](Book& b) { b.R("C5")->Insert(xlShiftDown); }, "3,2,10,4 123"},
        {"block left", [](Book& b) { b.R("C5")->Delete(xlShiftToLeft); }, "3,2,10,4 123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Book b;
        // Zero-based (2,1) is B3, the header cell, while SetArea takes 1-based rows and columns.
        b.sh->SetCellValue(2, 1, std::string("h"));
        b.F().SetArea(3, 2, 10, 4);
        // Items 0–2 belong to columns B, C and D. Comparisons 1–3 let State show where each item
        // ended up after columns move.
        for (int i = 0; i < 3; ++i) {
            b.F().GetItem(i)->Condition1 = TXLSAutofilterDOPER{afNumber, static_cast<uint8_t>(i + 1), 1.0};
        }
        c.op(b);
        EXPECT_EQ(b.State(), c.want);
    }
}

TEST(AutofilterFollowsCells, FilterToTheEndOfTheData) {
    Book b;
    b.F().SetArea(2, 1, 0, 2); // A2:B2 down to the last used row
    b.R("A1")->GetEntireRow()->Insert();
    // A LastRow of 0 stays 0 through both the insert and the delete below the header; only
    // FirstRow moves. "--" shows two items without conditions, one each for columns A and B.
    EXPECT_EQ(b.State(), "3,1,0,2 --");
    b.R("A5:A9")->GetEntireRow()->Delete();
    EXPECT_EQ(b.State(), "3,1,0,2 --");
    // After the insert the header is row 3. Deleting it removes the filter even though the last
    // row is open-ended.
    b.R("A3")->GetEntireRow()->Delete(); // the header row
    EXPECT_EQ(b.State(), "none");
}
