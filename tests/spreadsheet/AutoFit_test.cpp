// Auto-fit with a measurer of fixed metrics: every character 7 px wide (wide characters 12 px),
// lines 17 px high, at 96 DPI.
#include "spreadsheet/formats/autofit/XLSAutoFit.h"
#include "spreadsheet/model/XLSRange.h"
#include "spreadsheet/model/XLSRowCol.h"
#include "spreadsheet/model/XLSWorkbook.h"
#include "spreadsheet/model/XLSWorksheet.h"

#include <gtest/gtest.h>

using namespace qm::xls;

namespace {

// Test measurer whose results depend only on the text, so the widths and heights expected below
// can be worked out by hand; the FontSpec arguments are ignored.
class FixedMeasurer : public ITextMeasurer {
public:
    int LogPixelsY() override { return 96; }
    // Each character's byte length is read from its first UTF-8 byte: below 0x80 one byte, below
    // 0xE0 two, below 0xF0 three, otherwise four. One-byte characters count 7 px and all longer
    // ones 12 px, so "单位名称" is 4 × 12 = 48 px.
    static int Width(std::string_view s) {
        int w = 0;
        for (size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            w += n == 1 ? 7 : 12;
            i += n;
        }
        return w;
    }
    TextExtent MeasureLine(const FontSpec&, std::string_view s) override { return {Width(s), 17}; }
    // Breaks at blanks only.
    TextExtent MeasureWrapped(const FontSpec& f, std::string_view s, int width) override {
        int lines = 1, line = 0, widest = 0;
        size_t p = 0;
        while (p <= s.size()) {
            size_t q = s.find(' ', p);
            if (q == std::string_view::npos) q = s.size();
            const int w = Width(s.substr(p, q - p));
            const int add = line == 0 ? w : line + 7 + w;
            if (line > 0 && add > width) {
                ++lines;
                line = w;
            } else {
                line = add;
            }
            // A word wider than width still sits alone on its own line, so widest can exceed
            // width.
            widest = std::max(widest, line);
            p = q + 1;
        }
        (void)f;
        return {widest, lines * 17};
    }
    FontLineMetrics Metrics(const FontSpec&) override { return {17, 4, 2}; }
};

} // namespace

TEST(AutoFit, Conversions) {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    FixedMeasurer m;
    TXLSAutoFit fit(*s->GetCells(), m);
    EXPECT_EQ(fit.DefaultCharWidth(), 7);
    // One character is the 7 px character width plus 5 px, which is 12. For 8.43: 8.43 × 7 = 59.01
    // becomes 59, plus 5 gives 64. Below one character the expectation is proportional to those 12
    // px, so 0.5 gives 6.
    EXPECT_EQ(fit.CharsToPixels(1), 12);
    EXPECT_EQ(fit.CharsToPixels(0.5), 6);
    EXPECT_EQ(fit.CharsToPixels(8.43), 64);
    // (64 − 5) / 7 = 8.428…, which is expected as 8.43, so the result is kept to hundredths. 6 px
    // is half of 12 px, giving 0.5.
    EXPECT_DOUBLE_EQ(fit.PixelsToChars(64), 8.43);
    EXPECT_DOUBLE_EQ(fit.PixelsToChars(6), 0.5);
    EXPECT_DOUBLE_EQ(fit.PixelsToChars(12), 1.0);
    // Points and pixels convert at 72 / 96, from LogPixelsY: 20 px is 15 pt.
    EXPECT_DOUBLE_EQ(fit.PixelsToPoints(20), 15.0);
    EXPECT_EQ(fit.PointsToPixels(15), 20);
    // 11.99 pt is 15.99 px and the expectation is 15, so this conversion truncates rather than
    // rounds.
    EXPECT_EQ(fit.PointsToPixels(11.99), 15);
}

TEST(AutoFit, ColumnsFollowTheWidestTextAndEmptyColumnsKeepTheirWidth) {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("WWWWWWWW"));
    // "ii" is 14 px, narrower than the eight W's at 56 px; only the widest cell in column A sets
    // its width.
    s->SetCellValue(1, 0, std::string("ii"));
    s->SetCellValue(0, 1, std::string("单位名称"));
    s->SetCellValue(0, 3, 1234.5);
    // Column C's one cell is empty and gives no width, so auto-fit must keep the 20 characters set
    // here.
    s->GetRangeByRef("C1")->SetColumnWidth(20);
    s->SetCellValue(5, 2, std::string()); // an empty cell: no width
    FixedMeasurer m;
    TXLSAutoFit(*s->GetCells(), m).AutoFitColumns();
    // 8 × 7 px + round(7 / 3) + 5 = 63 px -> (63 - 5) / 7 characters.
    EXPECT_DOUBLE_EQ(s->Columns().GetColumnWidth(0), 8.29);
    EXPECT_DOUBLE_EQ(s->Columns().GetColumnWidth(1), 7.14); // 48 + 2 + 5 = 55 px
    EXPECT_DOUBLE_EQ(s->Columns().GetColumnWidth(2), 20);
    EXPECT_DOUBLE_EQ(s->Columns().GetColumnWidth(3), 6.29); // "1234.5": 42 + 2 + 5 = 49 px
    // A range wholly outside the used range changes nothing.
    const double before = s->Columns().GetColumnWidth(5);
    TXLSAutoFit(*s->GetRangeByRef("F10:G20"), m).AutoFitColumns();
    EXPECT_EQ(s->Columns().GetColumnWidth(5), before);
}

TEST(AutoFit, RotatedCellsGiveTheirHeightAndWrappedTextFittingOneLineStaysOneLine) {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("a long rotated text"));
    s->GetRangeByRef("A1")->SetOrientation(90);
    s->SetCellValue(0, 1, std::string("short"));
    // B1 wraps and C1 does not, with the same text. Because "short" fits on one line, both columns
    // must come out equal.
    s->GetRangeByRef("B1")->SetWrapText(true);
    s->SetCellValue(0, 2, std::string("short"));
    FixedMeasurer m;
    TXLSAutoFit(*s->GetCells(), m).AutoFitColumns();
    EXPECT_DOUBLE_EQ(s->Columns().GetColumnWidth(0), 2.71); // 17 + 2 + 5 = 24 px
    EXPECT_EQ(s->Columns().GetColumnWidth(1), s->Columns().GetColumnWidth(2));
}

TEST(AutoFit, RowsFromLineMetricsAndWrapping) {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    s->SetCellValue(0, 0, std::string("x"));
    s->SetCellValue(1, 0, std::string("one two three four"));
    s->GetRangeByRef("A2")->SetWrapText(true);
    s->GetRangeByRef("A1")->SetColumnWidth(7); // 54 px: "one two" / "three" / "four"
    FixedMeasurer m;
    TXLSAutoFit(*s->GetCells(), m).AutoFitRows();
    // Line height 17 + 4 - 2 + 1 = 20 px = 15 pt; the wrapped text takes 3 lines.
    EXPECT_DOUBLE_EQ(s->Rows().GetRowHeight(0), 15);
    EXPECT_DOUBLE_EQ(s->Rows().GetRowHeight(1), 45);
}

TEST(AutoFit, NeedsAnInstalledMeasurer) {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    // AutoFit uses the measurer installed process-wide by SetTextMeasurer and returns -1 without
    // one. Each test that installs a measurer puts nullptr back at its end, so later tests start
    // with none.
    SetTextMeasurer(nullptr);
    EXPECT_EQ(AutoFit(*s->GetCells(), true), -1);
    SetTextMeasurer(std::make_shared<FixedMeasurer>());
    s->SetCellValue(0, 0, std::string("abc"));
    EXPECT_EQ(AutoFit(*s->GetCells(), true), 1);
    // "abc" is 21 + 2 + 5 = 28 px, and (28 − 5) / 7 = 3.29 characters.
    EXPECT_DOUBLE_EQ(s->Columns().GetColumnWidth(0), 3.29);
    SetTextMeasurer(nullptr);
}

TEST(AutoFit, RangeWidthInPixelsAndPoints) {
    auto book = TXLSWorkbook::Create();
    auto s = book->GetWorksheets().Add();
    SetTextMeasurer(nullptr);
    // Without a measurer the pixel width cannot be computed, so -1 comes back.
    EXPECT_EQ(s->GetRangeByRef("A1:B1")->GetWidthPixels(), -1);
    SetTextMeasurer(std::make_shared<FixedMeasurer>());
    s->Columns().SetWidth(0, 8.43); // 64 pixels
    s->Columns().SetWidth(1, 1);    // 12 pixels
    s->Columns().SetWidth(2, 1);
    s->Columns().SetHidden(2, true);
    // 64 px for A plus 12 px for B; the hidden C adds nothing even though its width is 1.
    EXPECT_EQ(s->GetRangeByRef("A1:C1")->GetWidthPixels(), 76);
    EXPECT_DOUBLE_EQ(s->GetRangeByRef("A1:C1")->GetWidth(), 57.0); // 76 pixels at 96 per inch
    SetTextMeasurer(nullptr);
}
