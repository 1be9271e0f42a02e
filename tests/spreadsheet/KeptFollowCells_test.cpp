// What an .xlsx keeps beside its cells follows inserted and deleted rows and columns: sparklines
// (on their own sheet and on others), rule and validation formulas (compiled or kept as text),
// thresholds and tables; a table cells were moved through is named by the save, not written.
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSCondFormat.h"
#include "spreadsheet/model/XLSLimits.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRefTextShift.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSValidation.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using qm::xls::MaxColumn;
using qm::xls::MaxRow;

TEST(KeptFollowCells, ReferencesInTextMoveAsCompiledOnesDo) {
    // The block moved: rows from 3 (index 2) down by 2 over every column, or rows 3:4 deleted, or
    // columns from C down by 1 over every row, or column C deleted; the moved sheet is "Data".
    const XLSFormulaShift insertRows{2, 0, MaxRow, MaxColumn, 2, 0};
    // Each shift gives the first row, first column, last row and last column of the block, then
    // how far its rows and columns move. Here the same block moves up by 2, which is what deleting
    // rows 3:4 does.
    const XLSFormulaShift deleteRows{2, 0, MaxRow, MaxColumn, -2, 0};
    const XLSFormulaShift insertColumns{0, 2, MaxRow, MaxColumn, 0, 1};
    const XLSFormulaShift deleteColumn{0, 2, MaxRow, MaxColumn, 0, -1};
    const XLSFormulaShift blockDown{2, 0, MaxRow, 1, 1, 0}; // cells of A:B only
    struct Case {
        const char* text;
        XLSFormulaShift shift;
        bool home;
        const char* want;
    };
    // home is true when the text lives on Data itself, so references without a sheet name shift
    // too; with false, "A3" stays. Sheet names match regardless of case, and quoted ones shift
    // like bare ones. A string literal keeps its "A3", and LOG10 and ISOWEEKNUM are read as
    // functions, not cells. Rows 3:4 become 5:6, while the whole column A and the full-height
    // A1:A1048576 stay. Structured references, references into another workbook ([1]) and the
    // exponent of 1.5E+3 are not cells.
    const std::vector<Case> cases = {
        {"Data!A1:E1", insertRows, false, "Data!A1:E1"},
        {"Data!A3:E3", insertRows, false, "Data!A5:E5"},
        {"Data!A1:A5", insertRows, false, "Data!A1:A7"},
        {"'data'!$A$3:$E$3", insertRows, false, "'data'!$A$5:$E$5"},
        {"Other!A3:E3", insertRows, false, "Other!A3:E3"},
        {"A3", insertRows, false, "A3"},
        {"A3+$B$4*C$5-$D6", insertRows, true, "A5+$B$6*C$7-$D8"},
        {"ISOWEEKNUM(H3+45000)=1", insertRows, true, "ISOWEEKNUM(H5+45000)=1"},
        {"LOG10(A3)&\"A3\"&'Data'!A3", insertRows, true, "LOG10(A5)&\"A3\"&'Data'!A5"},
        {"SUM(3:4)+SUM(A:A)+SUM(A1:A1048576)", insertRows, true, "SUM(5:6)+SUM(A:A)+SUM(A1:A1048576)"},
        {"Table1[Amount]+[1]Data!A3+ABS(1.5E+3)+TRUE", insertRows, true, "Table1[Amount]+[1]Data!A3+ABS(1.5E+3)+TRUE"},
        {"Data!A3:E3", deleteRows, false, "Data!#REF!"},
        {"Data!A3", deleteRows, false, "Data!#REF!"},
        {"Data!A1:A10", deleteRows, false, "Data!A1:A8"},
        {"Data!A4:A10", deleteRows, false, "Data!A3:A8"},
        {"Data!B1:E1", insertColumns, false, "Data!B1:F1"},
        {"Data!$C$1:$E$1", deleteColumn, false, "Data!$C$1:$D$1"},
        {"Data!C1", deleteColumn, false, "Data!#REF!"},
        {"SUM(C:C)+SUM(1:1)", insertColumns, true, "SUM(D:D)+SUM(1:1)"},
        {"A3+B3+C3", blockDown, true, "A4+B4+C3"},
        {"A2:B5", blockDown, true, "A2:B6"},
        {"\"unclosed A3", insertRows, true, "\"unclosed A3"},
        {"'unclosed!A3", insertRows, true, "'unclosed!A3"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ3+A99999999999999999999999+XFE3+A1048577", insertRows, true,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ3+A99999999999999999999999+XFE3+A1048577"},
        {"Data!A1048575", insertRows, false, "Data!#REF!"},
    };
    // Deleting rows 3:4 has three effects. A range lying wholly in them becomes #REF!, one
    // spanning them shrinks by 2 (A1:A10 to A1:A8), and one starting in them begins on the first
    // row after (A4:A10 to A3:A8). With only A:B moving, A3 and B3 go down while C3 stays, and
    // A2:B5, which starts above the block, grows only at its end. Unclosed quotes, names past XFD
    // and rows past 1048576 leave the text unchanged. Row 1048575 moved down 2 would be 1048577,
    // so it becomes #REF!.
    for (const Case& c : cases)
        EXPECT_EQ(ShiftRefText(c.text, XLSRefTextShift{"Data", c.home, c.shift}), c.want) << c.text;
}

namespace keptfollow {

// Data holds 10 rows by 5 columns of r*10+c, with three sparklines in column F (rows 1, 3 and 5)
// drawing on those rows and a date axis on row 10. Sum has one sparkline drawing on Data's row 5.
// Both sheets keep rules and validations naming Data, and Data keeps a three-column table, so
// every test starts from the same book.
struct Book {
    std::shared_ptr<TXLSWorkbook> wb = TXLSWorkbook::Create();
    std::shared_ptr<IXLSWorksheet> data = wb->GetWorksheets().Add(), sum = wb->GetWorksheets().Add();
    Book() {
        data->SetName("Data");
        sum->SetName("Sum");
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 5; ++c) data->SetCellValue(r, c, XLSVariant(double(r * 10 + c)));
        XLSSparklineGroup g;
        g.DateAxis = true;
        g.DateRange = "Data!A10:E10";
        g.Sparklines = {{"Data!A1:E1", 0, 5}, {"Data!A3:E3", 2, 5}, {"Data!A5:E5", 4, 5}};
        data->Features().Sparklines().push_back(g);
        XLSSparklineGroup other;
        other.Sparklines = {{"Data!A5:E5", 0, 0}};
        sum->Features().Sparklines().push_back(other);
        // A rule on A4:A8 compiled, one kept as text, a threshold; a validation on B4:B8.
        auto rules = std::make_unique<TCondFormat>();
        rules->Areas = {{3, 0, 7, 0}};
        TCondFormatRule compiled;
        compiled.Type = cfExpression;
        compiled.Formula1 = wb->Calculator().CompileFormula(std::string_view("A4>$H$5"), 1);
        TCondFormatRule text = compiled;
        // A copy of the compiled rule with its compiled formula dropped, so only the text is left
        // for the shift to rewrite.
        text.Formula1.reset();
        text.FormulaText1 = "ISOWEEKNUM(H4+45000)=1";
        TCondFormatRule bar;
        bar.Type = cfDataBar;
        // One threshold is a formula that must move; the other is a number that must not.
        bar.Scale.Thresholds = {{TCondThreshold::Formula, "$H$5"}, {TCondThreshold::Number, "100"}};
        rules->Rules = {compiled, text, bar};
        data->Features().CondFormats().Add(std::move(rules));
        auto list = std::make_unique<TDataValidation>();
        list->Areas = {{3, 1, 7, 1}};
        list->Options.Type = dvList;
        list->Formula1 = wb->Calculator().CompileFormula(std::string_view("$H$4:$H$8"), 1);
        data->Features().Validations().Add(std::move(list));
        // On Sum, a list drawn from Data and a rule comparing with it.
        auto fromData = std::make_unique<TDataValidation>();
        fromData->Areas = {{0, 0, 0, 0}};
        fromData->Options.Type = dvList;
        fromData->Formula1 = wb->Calculator().CompileFormula(std::string_view("Data!$A$3:$A$5"), 2);
        sum->Features().Validations().Add(std::move(fromData));
        auto onData = std::make_unique<TCondFormat>();
        onData->Areas = {{0, 1, 0, 1}};
        onData->Rules = {compiled};
        onData->Rules[0].Formula1 = wb->Calculator().CompileFormula(std::string_view("Data!$B$3>B1"), 2);
        sum->Features().CondFormats().Add(std::move(onData));
        // A table over C4:E8 (header row 4, totals row 8).
        XLSTable t;
        t.Name = t.DisplayName = "表1";
        t.Area = {3, 2, 7, 4};
        t.TotalsRows = 1;
        // The second column's formula names $H$4, which moves with rows like the other formulas.
        t.Columns = {{"甲", "sum", "", "", ""}, {"乙", "", "", "", "$H$4*2"}, {"丙", "", "", "", ""}};
        data->Features().Tables().push_back(t);
    }
    XLSSheetFeatures& F() { return data->Features(); }
    // Prints a compiled formula as read from the given cell, so relative references come out for
    // that cell.
    std::string Text(const std::shared_ptr<qm::xls::TXLSCompiledFormula>& f, int32_t row, int32_t column) {
        return qm::Utf16ToUtf8(wb->Calculator().GetExpressionText(*f, row, column));
    }
    // One entry per sparkline group, on Data then Sum. Each entry is the sheet name, the date
    // range in brackets, then each sparkline as formula@row,column, ending with ";". A sheet with
    // no groups adds nothing.
    std::string Lines() {
        std::string s;
        for (IXLSWorksheet* sh : {data.get(), sum.get()})
            for (const XLSSparklineGroup& g : sh->Features().Sparklines()) {
                s += sh->GetName() + "[" + g.DateRange + "]";
                for (const XLSSparkline& l : g.Sparklines)
                    s += " " + l.Formula + "@" + std::to_string(l.Row) + "," + std::to_string(l.Column);
                s += ";";
            }
        return s;
    }
};

} // namespace keptfollow

TEST(KeptFollowCells, InsertedRowsMoveEverythingKeptOnTheSheet) {
    keptfollow::Book b;
    // Inserting entire rows 2:3 moves everything from row 2 down by 2. A3:E3 and A5:E5 become
    // A5:E5 and A7:E7 at rows 4 and 6, the date row 10 becomes 12 and row 1 stays. Sum's sparkline
    // keeps its place on Sum while its data moves.
    ASSERT_TRUE(b.data->GetRangeByRef("A2:A3")->GetEntireRow()->Insert());
    EXPECT_EQ(b.Lines(), "Data[Data!A12:E12] Data!A1:E1@0,5 Data!A5:E5@4,5 Data!A7:E7@6,5;Sum[] Data!A7:E7@0,0;");
    // The rule's area is A6:A10 now; its formulas name the moved cells.
    const TCondFormat& cf = *b.F().CondFormats().GetItem(0);
    // A4:A8 moved down 2 begins at index 5. Read from A6, the relative A4 reads A6, and the
    // absolute $H$5 reads $H$7.
    ASSERT_EQ(cf.Areas.size(), 1u);
    EXPECT_EQ(cf.Areas[0].Row1, 5);
    EXPECT_EQ(b.Text(cf.Rules[0].Formula1, 5, 0), "A6>$H$7");
    EXPECT_EQ(cf.Rules[1].FormulaText1, "ISOWEEKNUM(H6+45000)=1");
    // The formula threshold moves; the number threshold does not.
    EXPECT_EQ(cf.Rules[2].Scale.Thresholds[0].Value, "$H$7");
    EXPECT_EQ(cf.Rules[2].Scale.Thresholds[1].Value, "100");
    const TDataValidation& v = *b.F().Validations().GetItem(0);
    EXPECT_EQ(b.Text(v.Formula1, 5, 1), "$H$6:$H$10");
    XLSSheetFeatures& sum = b.sum->Features();
    // Formulas on Sum that point at Data move too, and come back with the sheet name quoted.
    EXPECT_EQ(b.Text(sum.Validations().GetItem(0)->Formula1, 0, 0), "'Data'!$A$5:$A$7");
    EXPECT_EQ(b.Text(sum.CondFormats().GetItem(0)->Rules.at(0).Formula1, 0, 1), "'Data'!$B$5>B1");
    const XLSTable& t = b.F().Tables().at(0);
    // The table's rows 4 to 8 (indices 3 to 7) become 6 to 10 (indices 5 to 9). The whole table
    // moved, so it is not torn.
    EXPECT_EQ(t.Area.Row1, 5);
    EXPECT_EQ(t.Area.Row2, 9);
    EXPECT_EQ(t.Columns[1].ColumnFormula, "$H$6*2");
    EXPECT_FALSE(t.Torn);

    // Rows inserted inside the table make it longer.
    ASSERT_TRUE(b.data->GetRangeByRef("A8")->GetEntireRow()->Insert());
    // Row 8 (index 7) lies inside the table's indices 5 to 9, so its end grows to 10.
    EXPECT_EQ(b.F().Tables().at(0).Area.Row2, 10);
}

TEST(KeptFollowCells, DeletedRowsAndColumnsTakeWhatLivesOnThem) {
    struct Case {
        const char* name;
        std::function<void(keptfollow::Book&)> op;
        const char* lines; // the sparklines after it
        int tables;        // the tables left
        const char* table; // "row1,column1,row2,column2 columns", or torn
    };
    // Deleting row 3 takes the sparkline drawing on it, and deleting row 5 takes the two drawing
    // on A5:E5, after which Sum's emptied group is gone from the list. Deleting the header row
    // drops the table, and deleting the date row clears the date range. Deleting column D narrows
    // every range and leaves the table two columns; deleting A:F leaves nothing. A column inserted
    // inside the table, or C:D cells moved down under part of it, tears the table, while ranges
    // across A:E stay as written.
    const std::vector<Case> cases = {
        {"delete row 3: its sparkline goes",
         [](keptfollow::Book& b) { b.data->GetRangeByRef("A3")->GetEntireRow()->Delete(); },
         "Data[Data!A9:E9] Data!A1:E1@0,5 Data!A4:E4@3,5;Sum[] Data!A4:E4@0,0;", 1, "2,2,6,4 3"},
        {"delete row 5: the data of two sparklines go, the table loses a data row",
         [](keptfollow::Book& b) { b.data->GetRangeByRef("A5")->GetEntireRow()->Delete(); },
         "Data[Data!A9:E9] Data!A1:E1@0,5 Data!A3:E3@2,5;", 1, "3,2,6,4 3"},
        {"delete the table's header row",
         [](keptfollow::Book& b) { b.data->GetRangeByRef("A4")->GetEntireRow()->Delete(); },
         "Data[Data!A9:E9] Data!A1:E1@0,5 Data!A3:E3@2,5 Data!A4:E4@3,5;Sum[] Data!A4:E4@0,0;", 0, ""},
        {"delete the date row: the axis spaces evenly",
         [](keptfollow::Book& b) { b.data->GetRangeByRef("A10")->GetEntireRow()->Delete(); },
         "Data[] Data!A1:E1@0,5 Data!A3:E3@2,5 Data!A5:E5@4,5;Sum[] Data!A5:E5@0,0;", 1, "3,2,7,4 3"},
        {"delete column D: the table loses a column",
         [](keptfollow::Book& b) { b.data->GetRangeByRef("D1")->GetEntireColumn()->Delete(); },
         "Data[Data!A10:D10] Data!A1:D1@0,4 Data!A3:D3@2,4 Data!A5:D5@4,4;Sum[] Data!A5:D5@0,0;", 1, "3,2,7,3 2"},
        {"delete columns A:F: every sparkline goes",
         [](keptfollow::Book& b) { b.data->GetRangeByRef("A1:F1")->GetEntireColumn()->Delete(); }, "", 0, ""},
        {"insert column D: inside the table",
         [](keptfollow::Book& b) { b.data->GetRangeByRef("D1")->GetEntireColumn()->Insert(); },
         "Data[Data!A10:F10] Data!A1:F1@0,6 Data!A3:F3@2,6 Data!A5:F5@4,6;Sum[] Data!A5:F5@0,0;", 1, "torn"},
        {"cells of C:D shifted down", [](keptfollow::Book& b) { b.data->GetRangeByRef("C2:D2")->Insert(xlShiftDown); },
         "Data[Data!A10:E10] Data!A1:E1@0,5 Data!A3:E3@2,5 Data!A5:E5@4,5;Sum[] Data!A5:E5@0,0;", 1, "torn"},
    };
    // Each case starts from a new book, so one case's changes never reach the next.
    for (const Case& c : cases) {
        keptfollow::Book b;
        c.op(b);
        EXPECT_EQ(b.Lines(), c.lines) << c.name;
        const std::vector<XLSTable>& tables = b.F().Tables();
        ASSERT_EQ(static_cast<int>(tables.size()), c.tables) << c.name;
        if (tables.empty()) continue;
        const XLSTable& t = tables[0];
        // A torn table is checked only by its flag; otherwise its area and column count form the
        // text compared.
        EXPECT_EQ(t.Torn ? "torn"
                         : std::to_string(t.Area.Row1) + "," + std::to_string(t.Area.Column1) + "," +
                               std::to_string(t.Area.Row2) + "," + std::to_string(t.Area.Column2) + " " +
                               std::to_string(t.Columns.size()),
                  c.table)
            << c.name;
    }
}

TEST(KeptFollowCells, ATornTableIsNamedAndNotWritten) {
    keptfollow::Book b;
    ASSERT_TRUE(b.data->GetRangeByRef("D1")->GetEntireColumn()->Insert());
    qmtest::TempDir dir;
    const std::string path = (dir.path() / "torn.xlsx").string();
    // The save still succeeds with a torn table, and what it left out is reported through
    // GetSaveLosses.
    ASSERT_EQ(b.wb->SaveAsFormat(path, xlsFormatXLSX), xlsOk);
    const std::vector<std::string> losses = b.wb->GetSaveLosses();
    ASSERT_EQ(losses.size(), 1u);
    // The one loss names the table by its name, 表1.
    EXPECT_NE(losses[0].find("表格“表1”"), std::string::npos) << losses[0];
    auto back = TXLSWorkbook::Create();
    ASSERT_EQ(back->Open(path), xlsOk);
    // The reopened Data sheet has no table, but its sparkline group was written.
    EXPECT_TRUE(back->GetWorksheets().GetItem(1)->Features().Tables().empty());
    EXPECT_EQ(back->GetWorksheets().GetItem(1)->Features().Sparklines().size(), 1u);
}
