// The drop-down arrows of a sheet's autofilter: one combo-box object per filter column, written
// with the sheet's drawing, kept through a file round trip without doubling.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/biff/XLSBiffWriter.h"
#include "spreadsheet/model/XLSAutofilter.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSSheetFeatures.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"
#include "tests/spreadsheet/XlsRecords.h"

#include <gtest/gtest.h>

using namespace qmtest;

namespace {

std::string StreamOf(TXLSWorkbook& wb) {
    std::vector<uint8_t> s;
    EXPECT_EQ(qm::xls::BuildWorkbookStream(wb, s), 1);
    return std::string(s.begin(), s.end());
}

// The combo-box OBJ records of sheet 1.
std::vector<Rec> Arrows(TXLSWorkbook& wb) {
    std::vector<Rec> out;
    for (const Rec& r : OnlyId(Substream(wb, 1), 0x005D))
        if (r.Body.size() >= 6 && r.U16(0) == 0x0015 && r.U16(4) == 20) out.push_back(r);
    return out;
}

} // namespace

TEST(FilterArrows, OneComboBoxPerColumnOnTheHeaderCells) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(5, 2, 1.0);
    TXLSAutofilter& f = sh->Features().Autofilter();
    f.SetArea(2, 2, 0, 4); // B2:D2 down to the used rows
    const auto objs = Arrows(*wb);
    ASSERT_EQ(objs.size(), 3u);
    // Common data (combo box, locked, filter arrow), scroll-bar data, list data to the end.
    const uint16_t id = objs[0].U16(6);
    EXPECT_EQ(objs[0].Hex().substr(0, 12), "5D 00 46 00 ");
    std::vector<uint8_t> want = {0x15, 0, 18, 0, 20, 0, uint8_t(id), uint8_t(id >> 8), 0x01, 0x21};
    want.insert(want.end(), 12, 0);
    for (int w : {0x0C, 20, 0, 0, 0, 0, 100, 1, 10, 0, 16, 1, 0x13, 0x1FEE, 0, 0, 4, 769, 0, 2, 8, 162, 0, 0})
        want.push_back(uint8_t(w)), want.push_back(uint8_t(w >> 8));
    EXPECT_EQ(objs[0].Body, want);
    // Each item names its arrow, which sits on its own column's header cell.
    for (int i = 0; i < 3; ++i) {
        const int shapeId = f.GetItem(i)->DropDownShape;
        EXPECT_EQ(objs[size_t(i)].U16(6), shapeId);
        const TMsoShapeContainer* s = sh->Drawing().Shapes().FindObj(uint16_t(shapeId));
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->Is(XLSShapeKind::FilterArrow));
        const XLSShapeAnchor& a = *s->GetAnchor();
        EXPECT_EQ(std::vector<int>({a.Row1, a.Col1, a.Row2, a.Col2}), std::vector<int>({1, 1 + i, 2, 2 + i}));
    }
    // Saving again reuses them; a new area replaces them; no filter, no arrows.
    EXPECT_EQ(Arrows(*wb).size(), 3u);
    f.SetArea(3, 3, 0, 4);
    const auto moved = Arrows(*wb);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(sh->Drawing().Shapes().FindObj(moved[0].U16(6))->GetAnchor()->Row1, 2);
    EXPECT_EQ(sh->Drawing().Shapes().FindObj(moved[0].U16(6))->GetAnchor()->Col1, 2);
    f.ClearItems();
    EXPECT_TRUE(Arrows(*wb).empty());
    f.SetArea(70000, 1, 70010, 3);
    EXPECT_TRUE(Arrows(*wb).empty()) << "a filter beyond the file's grid has none";
}

TEST(FilterArrows, ARoundTripKeepsTheArrowsOnce) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(3, 0, 1.0);
    sh->Comments().GetOrAdd(3, 0)->SetTextUtf8("note");
    sh->Features().Autofilter().SetArea(1, 1, 0, 2);
    const std::string bytes = StreamOf(*wb);

    auto back = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromBytes(*back, bytes, &error, {}), 1) << error;
    // The filter comes back with its area, and its arrows read at the header cells serve it.
    IXLSWorksheet& s2 = *back->GetWorksheets().RawItem(1);
    XLSArea area;
    ASSERT_TRUE(s2.Features().Autofilter().GetArea(area));
    EXPECT_EQ(area, (XLSArea{0, 0, 3, 1}));
    EXPECT_EQ(Arrows(*back).size(), 2u);
    EXPECT_EQ(s2.Drawing().Shapes().Count(), 3) << "two arrows and the note, nothing added";
    // The program sets the same filter again: still the arrows read.
    s2.Features().Autofilter().SetArea(1, 1, 0, 2);
    const auto again = Arrows(*back);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(s2.Features().Autofilter().GetItem(1)->DropDownShape, again[1].U16(6));
    EXPECT_EQ(s2.Comments().Count(), 1);
}

// An Excel 5.0 file carries the filter as BIFF8 does: its name and its records, read back.
TEST(FilterArrows, Biff5FileKeepsTheFilter) {
    auto wb = TXLSWorkbook::Create();
    auto sh = wb->GetWorksheets().Add();
    sh->SetCellValue(0, 0, std::string("h"));
    sh->SetCellValue(3, 0, 1.0);
    sh->Features().Autofilter().SetArea(1, 1, 0, 2);
    std::vector<uint8_t> s;
    ASSERT_EQ(qm::xls::BuildBiff5Stream(*wb, s), 1);
    const std::vector<Rec> recs = ReadRecords(s);
    size_t info = 0;
    for (const Rec& r : recs) info += r.Id == 0x009D ? 1 : 0;
    EXPECT_EQ(info, 1u);
    auto back = TXLSWorkbook::Create();
    std::string error;
    ASSERT_EQ(qm::xls::LoadWorkbookFromBytes(*back, std::string(s.begin(), s.end()), &error, {}), 1) << error;
    XLSArea area;
    ASSERT_TRUE(back->GetWorksheets().RawItem(1)->Features().Autofilter().GetArea(area));
    EXPECT_EQ(area, (XLSArea{0, 0, 3, 1}));
}
