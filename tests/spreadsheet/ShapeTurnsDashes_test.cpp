// Turned shapes and dashed lines: another writer's .xlsx with drawn shapes in every preset dash,
// a text box, a picture and a group (its children: a shape, a picture, a group) each turned,
// comes in with each turn and dash, and goes through our .xlsx, our .xls and from that .xls to
// .xlsx unchanged; a dash pattern of the shape's own is named when read.
#include "spreadsheet/formats/XLSWorkbookOpen.h"
#include "spreadsheet/formats/ooxml/XLSXReader.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"
#include "tests/spreadsheet/ShapeTurnsFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace qmtest::turns;

std::shared_ptr<TXLSWorkbook> TurnsLoaded(const std::filesystem::path& path) {
    auto book = TXLSWorkbook::Create();
    std::string error;
    EXPECT_EQ(qm::xls::LoadWorkbookFromFile(*book, path.string(), &error), 1) << error;
    return book;
}

// Saved as format the way the user saves, its save losses, and read back.
std::shared_ptr<TXLSWorkbook> TurnsThrough(TXLSWorkbook& book, const std::filesystem::path& path, int format,
                                           std::vector<std::string>& losses) {
    EXPECT_EQ(book.SaveAsFormat(path.string(), format), xlsOk) << book.GetLastSaveError();
    losses = book.GetSaveLosses();
    return TurnsLoaded(path);
}

} // namespace

TEST(ShapeTurnsDashes, EveryKindTurnedAndEveryDashThroughXlsxAndXls) {
    qmtest::TempDir dir;
    const std::vector<std::string> dashes = {"solid",   "dot",        "dash",         "lgDash",
                                             "dashDot", "lgDashDot",  "lgDashDotDot", "sysDash",
                                             "sysDot",  "sysDashDot", "sysDashDotDot"};
    ASSERT_EQ(dashes.size(), size_t(kLineDashCount));
    const std::filesystem::path source = dir.path() / "source.xlsx";
    ASSERT_TRUE(WriteTurnsXlsx(source, dashes));
    auto book = TurnsLoaded(source);
    const std::vector<std::string> want = ExpectedTurns(dashes);
    EXPECT_EQ(Turns(*book), want);
    ASSERT_EQ(book->GetLoadLosses().size(), 1u);
    EXPECT_NE(book->GetLoadLosses()[0].find("图形“custom 5”的自定义线条虚线样式未读入，按实线读入"), std::string::npos)
        << book->GetLoadLosses()[0];

    std::vector<std::string> losses;
    auto xlsx = TurnsThrough(*book, dir.path() / "ours.xlsx", xlsFormatXLSX, losses);
    EXPECT_EQ(losses, std::vector<std::string>{});
    EXPECT_EQ(Turns(*xlsx), want);
    auto xls = TurnsThrough(*book, dir.path() / "ours.xls", xlsFormatBIFF8, losses);
    EXPECT_EQ(losses, std::vector<std::string>{});
    EXPECT_EQ(Turns(*xls), want);
    // An .xls read (its shapes kept as records) to .xls and to .xlsx.
    auto again = TurnsThrough(*xls, dir.path() / "again.xls", xlsFormatBIFF8, losses);
    EXPECT_EQ(losses, std::vector<std::string>{});
    EXPECT_EQ(Turns(*again), want);
    auto fromXls = TurnsThrough(*xls, dir.path() / "from_xls.xlsx", xlsFormatXLSX, losses);
    EXPECT_EQ(losses, std::vector<std::string>{});
    EXPECT_EQ(Turns(*fromXls), want);
}

// Angles outside one turn are the same turn; the .xls holds 65536ths of a degree, so every
// angle of the .xlsx comes back exactly.
TEST(ShapeTurnsDashes, AnglesNormalizedAndExactThroughXls) {
    EXPECT_EQ(NormalizedRotation(-5400000), 16200000);
    EXPECT_EQ(NormalizedRotation(kFullTurn), 0);
    EXPECT_EQ(NormalizedRotation(3LL * kFullTurn + 7), 7);
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& sheet = *book->GetWorksheets().Add();
    const std::vector<int32_t> angles = {1, 59999, 60000, 5400001, 10799999, 21599999};
    for (size_t i = 0; i < angles.size(); ++i) {
        XLSShapeValue v;
        v.Preset = "ellipse";
        v.Rotation = angles[i];
        XLSShapeAnchor a;
        a.Row1 = static_cast<int32_t>(i) * 3, a.Col1 = 1, a.Row2 = a.Row1 + 2, a.Col2 = 3;
        ASSERT_TRUE(sheet.Drawing().AddDrawnShape({}, v, a));
    }
    std::vector<std::string> losses;
    auto back = TurnsThrough(*book, dir.path() / "angles.xls", xlsFormatBIFF8, losses);
    EXPECT_EQ(losses, std::vector<std::string>{});
    std::vector<int32_t> got;
    for (const auto& s : back->GetWorksheets().RawItem(1)->Drawing().Shapes().All()) got.push_back(s->Shape.Rotation);
    EXPECT_EQ(got, angles);
}

// A control an .xls turned has no turn in an .xlsx: the save says so.
TEST(ShapeTurnsDashes, XlsxSaveNamesATurnedControl) {
    qmtest::TempDir dir;
    auto book = TXLSWorkbook::Create();
    IXLSWorksheet& sheet = *book->GetWorksheets().Add();
    qm::xls::XLSFormControl c;
    c.Kind = XLSControlKind::Button;
    c.Text = u"运行";
    XLSShapeAnchor a;
    a.Row1 = 1, a.Col1 = 1, a.Row2 = 3, a.Col2 = 3;
    c.Anchor = a;
    TMsoShapeContainer* s = sheet.Drawing().AddFormControl(c);
    ASSERT_TRUE(s);
    s->Shape.Rotation = 5400000;
    std::vector<std::string> losses;
    TurnsThrough(*book, dir.path() / "control.xlsx", xlsFormatXLSX, losses);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_NE(losses[0].find("1 个图表或控件的旋转角度未保存"), std::string::npos) << losses[0];
}
