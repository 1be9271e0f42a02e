// The data window's import of an .xlsx whose chart labels single points: the chart and its
// points' labels reach the workbook the import reads, with nothing named as left out.
#include "data/SpreadsheetImport.h"
#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/biff/XLSChartBuild.h"
#include "spreadsheet/formats/biff/XLSChartRead.h"
#include "spreadsheet/formats/ooxml/XLSXWriter.h"
#include "spreadsheet/model/XLSDrawing.h"
#include "spreadsheet/model/XLSShapes.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace qm::xls;

// The chart is built in memory, saved as .xlsx and reopened through the import path, so every
// check after the save sees only what survived that round trip.
TEST(ChartLabelsImport, PointLabelsOfAnXlsxReachTheImportedWorkbook) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    IXLSWorksheet& data = *wb->GetWorksheets().Add();
    data.SetName("数据");
    data.SetCellValue(0, 0, "'月份");
    data.SetCellValue(0, 1, "'收入");
    // Rows 1 to 4 get the categories and the values 10, 20, 30 and 40, which the one-based ranges
    // $A$2:$A$5 and $B$2:$B$5 below cover exactly.
    for (int r = 1; r <= 4; ++r) {
        data.SetCellValue(r, 0, "'" + std::to_string(r) + "月");
        data.SetCellValue(r, 1, 10.0 * r);
    }
    ChartInfo info;
    info.Groups = {ChartGroupInfo{}};
    // The group names series 0, the one series assigned to info.Series further down.
    info.Groups[0].Series = {0};
    ChartSeriesInfo s;
    s.Values.Ref = "'数据'!$B$2:$B$5";
    s.Categories.Ref = "'数据'!$A$2:$A$5";
    s.Labels.Value = true;
    ChartSeriesInfo::PointLabel best;
    // Index 3 is the fourth point: the fourth month with value 40, the largest.
    best.Index = 3;
    best.Shows.Value = true;
    best.Text = "全年最高";
    ChartSeriesInfo::PointLabel removed;
    removed.Index = 0;
    removed.Deleted = true;
    // The deleted label is listed first, and the checks after reading back expect the same order.
    s.PointLabels = {removed, best};
    info.Series = {s};
    std::string why;
    // When no chart comes back, why carries the reason, and the assertion prints it.
    auto chart = BuildChart(info, *wb, 1, false, &why);
    ASSERT_TRUE(chart) << why;
    XLSShapeAnchor anchor;
    anchor.Col1 = 3, anchor.Row1 = 1, anchor.Col2 = 9, anchor.Row2 = 14;
    ASSERT_TRUE(AddChartShape(data.Drawing(), anchor, std::move(chart)));
    const std::string file = (dir.path() / "labels.xlsx").string();
    std::string error;
    // A result of 1 means the file was written; otherwise error holds the message printed here.
    ASSERT_EQ(SaveXLSXToFile(*wb, file, {}, &error), 1) << error;

    const qm::ImportOpenResult opened = qm::OpenWorkbookForImport(QString::fromStdString(file));
    ASSERT_TRUE(opened.Book) << opened.Message.toStdString();
    // The streamed message is evaluated only when the expectation fails, so front() is reached
    // only when the list of losses is not empty.
    EXPECT_TRUE(opened.Book->GetLoadLosses().empty()) << opened.Book->GetLoadLosses().front();
    const TMsoDrawing* d = opened.Book->GetWorksheets().RawItem(1)->GetDrawing();
    // Exactly one shape is expected, the chart, so a lost or duplicated shape fails here.
    ASSERT_TRUE(d && d->Shapes().Count() == 1);
    const auto& kept = *d->Shapes().All().front();
    ChartInfo back;
    // GetInfo fills back from the imported chart; a shape that is not a chart, or a false return,
    // stops the test.
    ASSERT_TRUE(kept.ChartValue() && kept.ChartValue()->GetInfo(back));
    ASSERT_EQ(back.Series.size(), 1u);
    const auto& labels = back.Series[0].PointLabels;
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_TRUE(labels[0].Deleted);
    EXPECT_EQ(labels[0].Index, 0);
    EXPECT_EQ(labels[1].Index, 3);
    EXPECT_EQ(labels[1].Text, "全年最高");
    // Shows is compared as a whole, so any flag other than Value that is switched on after import
    // fails.
    EXPECT_EQ(labels[1].Shows, ChartLabelShows{.Value = true});
}

// A chart below row 65,536 and a picture right of column IV reach the workbook the data window's
// import reads, where the .xlsx has them, with nothing named as left out.
TEST(ChartLabelsImport, ObjectsPastTheXlsGridReachTheImportedWorkbook) {
    qmtest::TempDir dir;
    auto wb = TXLSWorkbook::Create();
    IXLSWorksheet& data = *wb->GetWorksheets().Add();
    for (int r = 0; r < 4; ++r) data.SetCellValue(r, 0, 1.0 + r);
    ChartInfo info;
    info.Groups = {ChartGroupInfo{}};
    info.Groups[0].Series = {0};
    ChartSeriesInfo s;
    s.Values.Ref = "'Sheet1'!$A$1:$A$4";
    info.Series = {s};
    std::string why;
    auto chart = BuildChart(info, *wb, 1, false, &why);
    ASSERT_TRUE(chart) << why;
    XLSShapeAnchor anchor;
    // Dx1Emu 95250 is an offset inside the first column in EMUs: 9525 EMUs make one pixel at 96
    // dpi, so this is 10 pixels.
    anchor.Col1 = 1, anchor.Row1 = 1, anchor.Col2 = 6, anchor.Row2 = 14, anchor.Dx1Emu = 95250;
    TMsoShapeContainer* k = AddChartShape(data.Drawing(), anchor, std::move(chart));
    ASSERT_TRUE(k);
    // The first argument moves the rows: rows 1 and 14 become 70001 and 70014, which the expected
    // string confirms. Columns 1 and 6 and the offset of 95250 are unchanged.
    k->OffsetAnchor(70000, 0);
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // The anchor reads as row 3, column 300 to row 6, column 302, which lies right of column IV,
    // the last of the 256 columns in an .xls sheet.
    TXLSPicture* p = data.Pictures().InsertPicture(XLSPictureKind::PNG, png, 3, 300, 6, 302);
    ASSERT_TRUE(p);
    const std::string file = (dir.path() / "far.xlsx").string();
    std::string error;
    ASSERT_EQ(SaveXLSXToFile(*wb, file, {}, &error), 1) << error;

    const qm::ImportOpenResult opened = qm::OpenWorkbookForImport(QString::fromStdString(file));
    ASSERT_TRUE(opened.Book) << opened.Message.toStdString();
    EXPECT_TRUE(opened.Book->GetLoadLosses().empty()) << opened.Book->GetLoadLosses().front();
    const TMsoDrawing* d = opened.Book->GetWorksheets().RawItem(1)->GetDrawing();
    // There are two shapes, the chart and the picture.
    ASSERT_TRUE(d && d->Shapes().Count() == 2);
    std::vector<std::string> got;
    for (const auto& shape : d->Shapes().All()) {
        const XLSShapeAnchor& a = *shape->GetAnchor();
        got.push_back(std::string(shape->GetKind() == XLSShapeKind::Picture ? "picture" : "chart") + " " +
                      std::to_string(a.Row1) + "," + std::to_string(a.Col1) + "+" + std::to_string(a.Dx1Emu) + ":" +
                      std::to_string(a.Row2) + "," + std::to_string(a.Col2));
    }
    // Sorting keeps the comparison independent of the order in which shapes come back; "chart"
    // sorts before "picture".
    std::sort(got.begin(), got.end());
    // The picture's "+0" is the offset it was given none of.
    EXPECT_EQ(got, (std::vector<std::string>{"chart 70001,1+95250:70014,6", "picture 3,300+0:6,302"}));
}

// LibreOffice's .xls of a grouped rectangle and ellipse reaches the workbook the data window's
// import reads as one group, each shape with its kind, text, fill, line and text font, with nothing
// named as left out.
TEST(ChartLabelsImport, AnotherProgramsXlsGroupReachesTheImportedWorkbook) {
    const auto file = qmtest::DataFile("drawing/lo_grouped_shapes_ods.xls");
    const qm::ImportOpenResult opened = qm::OpenWorkbookForImport(QString::fromStdString(file.string()));
    ASSERT_TRUE(opened.Book) << opened.Message.toStdString();
    EXPECT_TRUE(opened.Book->GetLoadLosses().empty()) << opened.Book->GetLoadLosses().front();
    const TMsoDrawing* d = opened.Book->GetWorksheets().RawItem(1)->GetDrawing();
    ASSERT_TRUE(d && d->Shapes().Count() == 1);
    const auto& kept = *d->Shapes().All().front();
    // Children are compared in their stored order, rectangle then ellipse, and are not sorted.
    ASSERT_TRUE(kept.GroupValue());
    std::vector<std::string> got;
    for (const auto& child : kept.GroupValue()->Children) {
        const TMsoShapeContainer& c = *child;
        const XLSShapeLook& l = c.Shape.Look;
        char look[64];
        // value_or(0) prints zeros for an attribute that is absent, so a missing fill, line or
        // font colour shows up as a mismatch instead of a crash.
        std::snprintf(look, sizeof look, "%06X %06X %u %06X %u", l.Fill.value_or(0), l.Line.value_or(0),
                      l.LineWidth.value_or(0), l.FontColor.value_or(0), unsigned(l.FontHeight));
        // Utf16ToUtf8 turns the shape's text into UTF-8 so that it can be joined with the
        // std::string parts.
        got.push_back(c.Shape.Preset + " " + qm::Utf16ToUtf8(c.Shape.Text) + " " + look + " " + l.FontName);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"rect 甲 FFC000 0070C0 25200 FF0000 240 DejaVu Sans",
                                             "ellipse 乙 92D050 7030A0 12600 00AA00 240 DejaVu Sans"}));
}
