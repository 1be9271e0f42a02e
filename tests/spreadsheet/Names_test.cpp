// Defined names: validity, scopes, ids, the views, and the NAME records (user and built-in).
#include "spreadsheet/formula/XLSCalculator.h"
#include "spreadsheet/model/XLSNames.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/spreadsheet/XlsRecords.h"

#include <gtest/gtest.h>

using namespace qmtest;

// Each case pairs a name with the value IsValidName should return: 1 if accepted, -1 if refused.
// Names that read as cell references in A1 or R1C1 form are refused, and so are names over 255
// characters; ABCD1 passes while XFD1048576, the grid's last cell, does not.
TEST(Names, Validity) {
    const struct {
        std::string name;
        int result;
    } cases[] = {
        {"Sales-2024", -1},
        {"1st", -1},
        {"my name", -1},
        {"", -1},
        {"a.b", -1},
        {"_x1", 1},
        {"金额", 1},
        {"A1", -1},
        {"XFD1048576", -1},
        {"r1c1", -1},
        {"R", -1},
        {"C", -1},
        {"RC2", -1},
        {"Rate", 1},
        {"ABCD1", 1},
        {std::string(255, 'n'), 1},
        {std::string(256, 'n'), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(TXLSCustomNames::IsValidName(c.name), c.result) << c.name;
}

TEST(Names, ScopesHideAndCompareWithoutCase) {
    auto wb = TXLSWorkbook::Create();
    auto s1 = wb->GetWorksheets().Add();
    auto s2 = wb->GetWorksheets().Add();
    TXLSCustomNames& names = wb->Names();
    // Add returns the new name's id, which is above 0, or 0 if it refuses the name. It refuses a
    // name already in the same scope under any letter case, a formula without a leading "=", and a
    // formula that does not compile.
    const int global = names.Add("Rate", "=Sheet1!$A$1", true);
    ASSERT_GT(global, 0);
    EXPECT_EQ(names.Add("RATE", "=Sheet1!$A$2", true), 0); // same name, other letter case
    EXPECT_EQ(names.Add("X", "Sheet1!A1", true), 0);       // no "="
    EXPECT_EQ(names.Add("Y", "=1+", true), 0);             // does not compile
    // Giving a sheet id puts the same text in that sheet's own scope. A lookup from that sheet
    // finds the local name, and a lookup from any other sheet falls back to the global one.
    const int local = names.Add("Rate", "=Sheet2!$B$2", true, s2->GetId());
    ASSERT_GT(local, 0);
    EXPECT_EQ(names.NameIdByName("rate", s2->GetId()), local);
    EXPECT_EQ(names.NameIdByName("rate", s1->GetId()), global);
    const std::string text = names.FormulaText(global);
    EXPECT_EQ(text.front(), '=');
    // The text must hold "Sheet1'!$A$1", so the sheet part is written in quotes.
    EXPECT_NE(text.find("Sheet1'!$A$1"), std::string::npos) << text;

    // A formula naming the name sees the local one on its sheet.
    EXPECT_EQ(s2->SetCellFormula(0, 0, "=Rate*2"), 1);
    EXPECT_EQ(s2->GetCellFormulaText(0, 0), "Rate*2");
}

TEST(Names, DeletedThroughOneViewLeavesOthersEmpty) {
    auto wb = TXLSWorkbook::Create();
    wb->GetWorksheets().Add();
    IXLSNames view = wb->GetNames();
    ASSERT_TRUE(view.Add("One", "=Sheet1!$A$1"));
    ASSERT_TRUE(view.Add("Two", "=Sheet1!$A$2"));
    ASSERT_TRUE(view.Add("Three", "=Sheet1!$A$3", false));
    auto two = view.GetItemByName("two");
    auto three = view.GetItem(3);
    ASSERT_TRUE(two && three);
    const int threeId = three->GetId();
    // Delete takes a 1-based position. The handle already taken for that name turns invalid, gives
    // empty strings and refuses a second Delete, and the later names close up.
    EXPECT_EQ(view.Delete(2), 1);
    EXPECT_FALSE(two->IsValid());
    EXPECT_EQ(two->GetName(), "");
    EXPECT_EQ(two->GetRefersTo(), "");
    EXPECT_EQ(two->Delete(), 0);
    EXPECT_EQ(view.GetCount(), 2);
    EXPECT_EQ(view.GetItem(2)->GetId(), threeId);
    EXPECT_FALSE(view.GetItem(2)->GetVisible());
    EXPECT_EQ(wb->Names().FindById(threeId)->Name, "Three");

    // The workbook gone: views answer empty.
    wb.reset();
    EXPECT_EQ(view.GetCount(), 0);
    EXPECT_FALSE(three->IsValid());
}

TEST(Names, CompiledNamesKeepTheirIds) {
    auto wb = TXLSWorkbook::Create();
    wb->GetWorksheets().Add();
    auto f = wb->Calculator().CompileFormula(std::string_view("Sheet1!$A$1"), 1);
    // A compiled name keeps the id it is given, and the next plain Add takes the id one above it.
    EXPECT_EQ(wb->Names().AddCompiled(40, "Read", f, false, 0), 40);
    EXPECT_EQ(wb->Names().Add("Next", "=Sheet1!$B$1", true), 41);
}

TEST(Names, NameRecordBytes) {
    auto wb = TXLSWorkbook::Create();
    auto s1 = wb->GetWorksheets().Add();
    auto s2 = wb->GetWorksheets().Add();
    ASSERT_GT(wb->Names().Add("Rate", "=Sheet1!$A$1", true), 0);
    ASSERT_GT(wb->Names().Add("Hid", "=Sheet2!$B$2:$C$3", false, s2->GetId()), 0);
    // Only the NAME records (id 0x0018) of the workbook's first substream are kept, in the order
    // written.
    const auto names = OnlyId(Substream(*wb, 0), 0x0018);
    ASSERT_EQ(names.size(), 2u);
    // Length 14 + 2n + 1 (the flag byte) + cce: 30 for "Rate" with a 7-byte tRef3d.
    EXPECT_EQ(names[0].Hex(),
              "18 00 1E 00 00 00 00 04 07 00 00 00 00 00 00 00 00 00 01 52 00 61 00 74 00 65 00 3A 00 00 00 00 00 00");
    // Hidden, local to sheet 2, tArea3d through the second XTI.
    EXPECT_EQ(names[1].U16(0), 0x0001);
    // U16(8) is the 1-based sheet index, so 2 here. The formula starts at body offset 21: 14 fixed
    // bytes, one flag byte, then six bytes for the three UTF-16 characters of Hid.
    EXPECT_EQ(names[1].U16(8), 2);
    EXPECT_EQ(names[1].Body.at(21), 0x3B);
}

TEST(Names, PrintAreaAndTitlesBecomeBuiltInNames) {
    auto wb = TXLSWorkbook::Create();
    auto s1 = wb->GetWorksheets().Add();
    ASSERT_GT(wb->Names().Add("User", "=Sheet1!$A$1", true), 0);
    ASSERT_EQ(s1->PageSetup().SetPrintArea("A1:C10"), 1);
    ASSERT_EQ(s1->PageSetup().SetPrintTitleRows("$1:$2"), 1);
    ASSERT_EQ(s1->PageSetup().SetPrintTitleColumns("$A:$A"), 1);
    const auto names = OnlyId(Substream(*wb, 0), 0x0018);
    ASSERT_EQ(names.size(), 3u);
    // Built-in Print_Area after the user name: option 0x20, one-character name 0x06.
    EXPECT_EQ(names[1].U16(0), 0x0020);
    EXPECT_EQ(names[1].U16(8), 1);
    EXPECT_EQ(names[1].Body.at(15), 0x06);
    // The formula starts at offset 17: 14 fixed bytes, the flag byte, then two bytes for the
    // one-character name.
    EXPECT_EQ(names[1].Body.at(17), 0x3B);
    // The tArea3d holds first row, last row, first column and last column, all 0-based. A1:C10
    // therefore reads 0, 9, 0, 2.
    EXPECT_EQ(names[1].U16(20), 0);
    EXPECT_EQ(names[1].U16(22), 9);
    EXPECT_EQ(names[1].U16(24), 0);
    EXPECT_EQ(names[1].U16(26), 2);
    // Print_Titles: columns, rows, then tList.
    EXPECT_EQ(names[2].Body.at(15), 0x07);
    // cce 23 is two tArea3d tokens of 11 bytes each, plus the one-byte tList at the end.
    EXPECT_EQ(names[2].U16(4), 23);
    EXPECT_EQ(names[2].Body.back(), 0x10);
}
