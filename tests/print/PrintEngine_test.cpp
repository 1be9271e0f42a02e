/*
 * Exercises the template-driven drawing routines against recording canvases. It covers the
 * conversion from tenth millimetres to device pixels, field lookup with defaults, and drawing of
 * plain, shrunk, wrapped, overflowing, spaced, amount, date and cross-line fields. The
 * PrintEngineTest fixture fills a template model with known rows, saves and sets the shared
 * MinFontSize, JedxType and DateDxType values, and registers the model with SetPrintTemplate.
 * TearDown unregisters it and restores those values, so no test leaks settings to the next. Each
 * expected position comes from adding the template offsets to the row, converting to pixels, and,
 * only when drawing for the printer, subtracting the printable-area origin.
 */
#include "print/PrintEngine.h"

#include "print/RecordingCanvas.h"
#include "print/ShareU.h"
#include "print/TemplateModel.h"

#include <gtest/gtest.h>

using qm::RecordedOp;
using qm::RecordingCanvas;

namespace {

// Builds one template row holding every cell the routines read. The print cell is set to print,
// and auto-shrink is on unless a caller passes the no value.
TTemplateFieldRow MakeRow(const char* name, int left, int top, int width, int spacing, int size,
                          const char* font = "黑体", const char* shrink = "是") {
    TTemplateFieldRow r;
    r[fcName] = QString::fromUtf8(name);
    r[fcPrint] = QStringLiteral("打印");
    r[fcLeft] = QString::number(left);
    r[fcTop] = QString::number(top);
    r[fcWidth] = QString::number(width);
    r[fcSpacing] = QString::number(spacing);
    r[fcFontSize] = QString::number(size);
    r[fcFontName] = QString::fromUtf8(font);
    r[fcAutoShrink] = QString::fromUtf8(shrink);
    return r;
}

// A cheque-like template with overall offsets +2 mm right, -1 mm up, and the shared word and
// shrink settings in a known state.
class PrintEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared settings are globals, so their previous values are kept here for TearDown to
        // put back.
        saved_ = {MinFontSize, JedxType, DateDxType};
        MinFontSize = 6;
        JedxType = 0;
        DateDxType = false;
        // Offsets are in tenth millimetres and are added to every field position, both for the
        // printer and in preview.
        model_.Print.OffsetX = 20;
        model_.Print.OffsetY = -10;
        model_.Print.CurrencySign = QStringLiteral("￥");
        model_.Rows = {
            MakeRow("收款人", 790, 210, 750, 0, 10),
            MakeRow("长文本", 1000, 400, 330, 0, 12),
            MakeRow("窄文本", 1000, 400, 200, 0, 12),
            MakeRow("存根收款人", 230, 505, 300, 0, 10, "黑体", "否"),
            MakeRow("存根收款人换行", 120, 555, 420, 0, 10),
            MakeRow("小写金额（分位）", 2100, 312, 0, 39, 10),
            MakeRow("出票日期", 945, 155, 0, 50, 10),
            MakeRow("双斜线标记", 450, 0, 200, 20, 10),
            MakeRow("小写金额", 1000, 300, 500, 0, 10),
            MakeRow("大写金额", 810, 290, 800, 0, 13),
            MakeRow("不缩小", 1000, 400, 200, 0, 12, "黑体", "否"),
            MakeRow("小字号", 1000, 400, 200, 0, 5),
            MakeRow("大写分位", 2100, 312, 2, 39, 10),
        };
        // Registers the model as the template that the lookup and drawing routines read by row
        // number.
        SetPrintTemplate(&model_);
    }
    void TearDown() override {
        SetPrintTemplate(nullptr);
        MinFontSize = saved_.min;
        JedxType = saved_.jedx;
        DateDxType = saved_.date;
    }
    // FindFieldRow gives 1-based row numbers; that is why tests subtract one wherever they index
    // Rows directly.
    int Row(const char* name) const { return model_.FindFieldRow(QString::fromUtf8(name)); }

    struct {
        int min, jedx;
        bool date;
    } saved_{};
    TemplateModel model_;
    // A 600-dpi printer whose printable area starts 100 px right and 80 px down of the paper's
    // corner, and a 96-dpi screen.
    RecordingCanvas printer_{600, 600, 100, 80};
    RecordingCanvas screen_{96, 96};
};

struct Expect {
    int x, y;
    const char* text;
    int size;
};

// Compares the recorded text draws in order by position, text and font size. An extra or missing
// draw fails the size check before any field is compared.
void ExpectTexts(const RecordingCanvas& c, std::initializer_list<Expect> want) {
    const auto got = c.Texts();
    ASSERT_EQ(got.size(), want.size());
    size_t i = 0;
    for (const Expect& w : want) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].x, w.x);
        EXPECT_EQ(got[i].y, w.y);
        EXPECT_EQ(got[i].text, QString::fromUtf8(w.text));
        EXPECT_EQ(got[i].font.Size, w.size);
        ++i;
    }
}

TEST(PrintEngineUnits, TenthMillimetresToPixelsRoundHalvesToEven) {
    RecordingCanvas c127(127, 127), c600(600, 600);
    // 127 dpi turns every odd value into an exact half.
    const int halves[][2] = {{1, 0}, {3, 2}, {5, 2}, {7, 4}, {-1, 0}, {-3, -2}, {0, 0}};
    // Each odd value lands on a half, which rounds to the even neighbour: 3 gives 1.5 → 2, 5 gives
    // 2.5 → 2, and -3 gives -1.5 → -2.
    for (auto [v, px] : halves) {
        EXPECT_EQ(TenthMMToPixelsX(c127, v, false), px) << v;
        EXPECT_EQ(TenthMMToPixelsY(c127, v, true), px) << v;
    }
    // At 600 dpi, 254 tenth millimetres is one inch, which is 600 px. 330 gives 779.5, rounded to
    // the even 780.
    EXPECT_EQ(TenthMMToPixelsX(c600, 254, true), 600);
    EXPECT_EQ(TenthMMToPixelsX(c600, 330, true), 780);
    EXPECT_EQ(PixelsToTenthMM(c600, 1813, true), 768); // 767.5 -> 768
    // 83 px is 35.1 tenth millimetres, rounded down to 35.
    EXPECT_EQ(PixelsToTenthMM(c600, 83, true), 35);
    // Far-out values from a damaged template neither overflow nor wrap around.
    EXPECT_GT(TenthMMToPixelsX(c600, 2000000000, true), 0);
}

TEST_F(PrintEngineTest, FieldLookupGivesDefaultsForMissingRowsAndBadCells) {
    const int r = Row("收款人");
    // Field names match regardless of case.
    EXPECT_EQ(GetTemplateFieldValue(QStringLiteral("LEFT"), r), 790);
    EXPECT_EQ(GetTemplateFieldValue(QStringLiteral("top"), r), 210);
    EXPECT_EQ(GetTemplateFieldValue(QStringLiteral("Width"), r), 750);
    // "split" reads the spacing cell.
    EXPECT_EQ(GetTemplateFieldValue(QStringLiteral("split"), Row("出票日期")), 50);
    // A name the lookup does not know, such as Height, gives 0.
    EXPECT_EQ(GetTemplateFieldValue(QStringLiteral("Height"), r), 0);
    // Row 0, a negative row and one past the last all fall back to left 0, size 10, the default
    // face and auto-shrink on.
    for (int missing : {0, -1, model_.RowCount() + 1}) {
        EXPECT_EQ(GetTemplateFieldValue(QStringLiteral("Left"), missing), 0);
        EXPECT_EQ(GetTemplateFieldFontSize(missing), 10);
        EXPECT_EQ(GetTemplateFieldFontName(printer_, missing), QStringLiteral("黑体"));
        EXPECT_TRUE(GetTemplateFieldAutoShrink(missing));
    }
    // Cells that are not whole numbers read as 0. An empty auto-shrink cell counts as on; only the
    // explicit no value turns it off.
    model_.Rows[0][fcLeft] = QStringLiteral("12a");
    model_.Rows[0][fcFontSize] = QStringLiteral("x");
    model_.Rows[0][fcFontName] = QStringLiteral("宋体");
    model_.Rows[0][fcAutoShrink] = QString();
    EXPECT_EQ(GetTemplateFieldValue(QStringLiteral("Left"), r), 0);
    EXPECT_EQ(GetTemplateFieldFontSize(r), 0);
    EXPECT_TRUE(GetTemplateFieldAutoShrink(r));
    EXPECT_FALSE(GetTemplateFieldAutoShrink(Row("存根收款人")));
    EXPECT_EQ(GetTemplateFieldFontName(printer_, r), QStringLiteral("宋体"));
    // A face the canvas reports as missing is replaced by the default face.
    printer_.SetMissingFonts({QStringLiteral("宋体")});
    EXPECT_EQ(GetTemplateFieldFontName(printer_, r), QStringLiteral("黑体"));
}

TEST_F(PrintEngineTest, DamagedLengthsAreClampedNotOverflowed) {
    auto& row = model_.Rows[static_cast<size_t>(Row("出票日期") - 1)];
    row[fcLeft] = QStringLiteral("2147483647");
    row[fcSpacing] = QStringLiteral("2147483647");
    model_.Print.OffsetX = 2147483647;
    // A left cell of INT_MAX is held at 1000000 tenth millimetres.
    EXPECT_EQ(GetTemplateFieldValue(QStringLiteral("Left"), Row("出票日期")), 1000000);
    PrintTextField(printer_, true, QStringLiteral("一二三"), Row("出票日期"));
    ASSERT_EQ(printer_.Texts().size(), 3u);
    // The test expects left plus offset to come to 2000000 tenth millimetres, converted and less
    // the 100 px printable margin.
    EXPECT_EQ(printer_.Texts()[0].x, TenthMMToPixelsX(printer_, 2000000, true) - 100);
    // The huge spacing still moves the next character right instead of wrapping back to the left.
    EXPECT_LT(printer_.Texts()[0].x, printer_.Texts()[1].x);
}

TEST_F(PrintEngineTest, PlainFieldOnPrinterAndScreen) {
    // Left 790 + 20 = 810 tenth mm is 1913 px at 600 dpi, and less the 100 px margin that gives
    // 1813. Top 210 - 10 = 200 gives 472 - 80 = 392.
    PrintTextField(printer_, true, QStringLiteral("某某公司"), Row("收款人"));
    ExpectTexts(printer_, {{1813, 392, "某某公司", 10}});
    EXPECT_EQ(printer_.Texts()[0].font.Name, QStringLiteral("黑体"));
    PrintTextField(screen_, false, QStringLiteral("某某公司"), Row("收款人"));
    // At 96 dpi the same 810 and 200 give 306 and 76, with no margin to subtract.
    ExpectTexts(screen_, {{306, 76, "某某公司", 10}});
    // The preview never subtracts offsets, even on a canvas that has them.
    printer_.Clear();
    PrintTextFieldInWidth(printer_, false, QStringLiteral("某某公司"), Row("收款人"));
    ExpectTexts(printer_, {{1913, 472, "某某公司", 10}});
    // A field printed with a size that is no number is drawn at the smallest size, never 0.
    model_.Rows[0][fcFontSize] = QStringLiteral("abc");
    screen_.Clear();
    // The 0 read from a non-numeric size is raised to MinFontSize, which is 6 here.
    PrintTextField(screen_, false, QStringLiteral("某"), Row("收款人"));
    ExpectTexts(screen_, {{306, 76, "某", 6}});
}

TEST_F(PrintEngineTest, AutoShrinkTakesTheLargestFittingSize) {
    const QString ten = QStringLiteral("一二三四五六七八九十");
    // Width 330 is 780 px. Size 10 takes about 83 px per character at 600 dpi, 830 for ten, which
    // is too wide; size 9 takes 75, 750 in all, which fits.
    PrintTextField(printer_, true, ten, Row("长文本"));
    // 1000 + 20 and 400 - 10 give 2309 and 841 after the margin.
    ExpectTexts(printer_, {{2309, 841, "一二三四五六七八九十", 9}});
    PrintTextField(screen_, false, ten, Row("长文本"));
    ExpectTexts(screen_, {{386, 147, "一二三四五六七八九十", 9}});
    EXPECT_EQ(FitFontSize(printer_, true, ten, 330, 12, QStringLiteral("黑体")), 9);
    // A damaged template's huge size still shrinks to the fitting size (from a drawable maximum).
    EXPECT_EQ(FitFontSize(printer_, true, ten, 330, 2000000000, QStringLiteral("黑体")), 9);
    // A row size below the smallest size never shrinks.
    EXPECT_EQ(FitFontSize(printer_, true, QStringLiteral("一"), 5000, 5, QStringLiteral("黑体")), 0);
    // 300 tenth mm is 709 px. At size 10, eight 83 px characters take 664 and a ninth would reach
    // 747, so eight fit.
    EXPECT_EQ(FittingPrefixLength(printer_, true, ten, 300, 10, QStringLiteral("黑体")), 8);
    // When the whole text fits, its full length is returned.
    EXPECT_EQ(FittingPrefixLength(printer_, true, ten, 5000, 10, QStringLiteral("黑体")), 10);
}

TEST_F(PrintEngineTest, WrapFallBackAtTheSmallestSizeInFiveLines) {
    // Twelve characters fit neither row at any size down to 6 (nor the size-5 row at 5).
    const QString twelve = QStringLiteral("一二三四五六七八九十甲乙");
    struct Case {
        RecordingCanvas* c;
        bool toPrinter;
        int x, y, w, lineH;
    };
    // Each case gives the wrap box origin, its width in pixels and the line height at size 6: 200
    // tenth mm is 472 px with 50 px lines at 600 dpi, and 76 px with 8 px lines at 96 dpi.
    for (const Case& k : {Case{&printer_, true, 2309, 841, 472, 50}, Case{&screen_, false, 386, 147, 76, 8}}) {
        for (const char* row : {"窄文本", "小字号"}) {
            SCOPED_TRACE(row);
            k.c->Clear();
            PrintTextFieldInWidth(*k.c, k.toPrinter, twelve, Row(row));
            const auto& ops = k.c->Ops();
            // A wrap box record comes first, then one text per line. The box is five lines tall
            // even though only two are used.
            ASSERT_EQ(ops.size(), 3u);
            EXPECT_EQ(ops[0].kind, RecordedOp::WrapBox);
            EXPECT_EQ(ops[0].x, k.x);
            EXPECT_EQ(ops[0].y, k.y);
            EXPECT_EQ(ops[0].x2 - ops[0].x, k.w);
            EXPECT_EQ(ops[0].y2 - ops[0].y, 5 * k.lineH);
            // Nine characters fit a line at size 6: 9 × 50 = 450 ≤ 472 at 600 dpi, and 9 × 8 = 72
            // ≤ 76 at 96 dpi.
            ExpectTexts(*k.c, {{k.x, k.y, "一二三四五六七八九", 6}, {k.x, k.y + k.lineH, "十甲乙", 6}});
        }
    }
    // Auto-shrink off: wrapped at the row's own size (12 -> 100 px per character at 600 dpi).
    printer_.Clear();
    PrintTextFieldInWidth(printer_, true, QStringLiteral("一二三四五六七八九十"), Row("不缩小"));
    const auto t = printer_.Texts();
    ASSERT_EQ(t.size(), 3u); // 4 + 4 + 2 characters
    EXPECT_EQ(t[0].text, QStringLiteral("一二三四"));
    // Lines at size 12 are 100 px apart, so the third line sits 200 px below the first.
    EXPECT_EQ(t[2].y - t[0].y, 200);
    EXPECT_EQ(t[2].font.Size, 12);
}

TEST_F(PrintEngineTest, WordBreakKeepsWordsAndDropsLinesBeyondTheRectangle) {
    screen_.SetFontSize(10); // em 13, ASCII 6
    // At 40 px wide, "ab cd" takes 30 px and "efghijkl" at 48 px must be broken, which gives three
    // 13 px lines; 39 is the height the text needs.
    EXPECT_EQ(screen_.DrawTextWordBreak(QRect(0, 0, 40, 100), QStringLiteral("ab cd efghijkl"), true), 39);
    EXPECT_TRUE(screen_.Ops().empty()) << "calculate-only draws nothing";
    // A height of only 26 px holds two lines, so the third is dropped rather than drawn past the
    // rectangle.
    screen_.DrawTextWordBreak(QRect(0, 0, 40, 26), QStringLiteral("ab cd efghijkl"));
    ExpectTexts(screen_, {{0, 0, "ab cd", 10}, {0, 13, "efghij", 10}});
    EXPECT_TRUE(screen_.Texts()[0].clipped);
}

TEST_F(PrintEngineTest, TwoRowSplitOfTheStubPayee) {
    const int first = Row("存根收款人"), cont = Row("存根收款人换行");
    // 8 characters fit the first field at its size; the rest, however long, go on.
    PrintTextFieldWithOverflow(printer_, true, QStringLiteral("  北京市某某科技发展有限责任公司  "), first, cont);
    // 230 + 20 and 505 - 10 give 491, 1089 on the printer. The continuation row at 120 and 555
    // gives 231, 1207.
    ExpectTexts(printer_, {{491, 1089, "北京市某某科技发", 10}, {231, 1207, "展有限责任公司", 10}});
    PrintTextFieldWithOverflow(screen_, false, QStringLiteral("北京市某某科技发展有限责任公司"), first, cont);
    ExpectTexts(screen_, {{94, 187, "北京市某某科技发", 10}, {53, 206, "展有限责任公司", 10}});
    // A text that fits stays in the first field; a first character that does not fit sends all on.
    screen_.Clear();
    PrintTextFieldWithOverflow(screen_, false, QStringLiteral("某公司"), first, cont);
    ExpectTexts(screen_, {{94, 187, "某公司", 10}});
    // Width 30 is about 71 px, narrower than one character, so the whole text moves to the
    // continuation row.
    model_.Rows[static_cast<size_t>(first - 1)][fcWidth] = QStringLiteral("30");
    printer_.Clear();
    PrintTextFieldWithOverflow(printer_, true, QStringLiteral("北京某某"), first, cont);
    ExpectTexts(printer_, {{231, 1207, "北京某某", 10}});
}

TEST_F(PrintEngineTest, SpacedCharactersOnePerBox) {
    // Each character's left edge is 5 mm after the previous one.
    PrintTextField(printer_, true, QStringLiteral("A1中文"), Row("出票日期"));
    // Each 5 mm step is about 118 px at 600 dpi, so after rounding the edges advance by 118 or
    // 119. ASCII and ideographs are spaced alike.
    ExpectTexts(printer_, {{2180, 263, "A", 10}, {2298, 263, "1", 10}, {2417, 263, "中", 10}, {2535, 263, "文", 10}});
    PrintTextField(screen_, false, QStringLiteral("A1中文"), Row("出票日期"));
    // At 96 dpi the same step is about 19 px.
    ExpectTexts(screen_, {{365, 55, "A", 10}, {384, 55, "1", 10}, {403, 55, "中", 10}, {422, 55, "文", 10}});
}

TEST_F(PrintEngineTest, BoxedAmountWithYuanSign) {
    const int r = Row("小写金额（分位）");
    // The grouping comma does not matter: the digits, fractional ones included, are placed one per
    // box from the right.
    EXPECT_TRUE(PrintAmountField(printer_, true, QStringLiteral("1,234.56"), r, false));
    // The fen digit in the field's box, the others leftward, the sign one box before the first
    // digit with a half-box correction (round((92 - 41) / 2) = 26, a half to even).
    ExpectTexts(printer_, {{4908, 633, "6", 10},
                           {4817, 633, "5", 10},
                           {4724, 633, "4", 10},
                           {4632, 633, "3", 10},
                           {4540, 633, "2", 10},
                           {4448, 633, "1", 10},
                           {4330, 633, "￥", 10}});
    // The sign is drawn in a face of its own, not in the row's face.
    EXPECT_EQ(printer_.Texts()[6].font.Name, QStringLiteral("华文细黑"));
    EXPECT_TRUE(PrintAmountField(screen_, false, QStringLiteral("1234.56"), r, false));
    ExpectTexts(screen_, {{801, 114, "6", 10},
                          {786, 114, "5", 10},
                          {771, 114, "4", 10},
                          {757, 114, "3", 10},
                          {742, 114, "2", 10},
                          {727, 114, "1", 10},
                          {708, 114, "￥", 10}}); // half = round(4.5) = 4
    // "￥" takes the next installed face of its list.
    screen_.Clear();
    screen_.SetMissingFonts({QStringLiteral("华文细黑")});
    PrintAmountField(screen_, false, QStringLiteral("1"), r, false);
    // A whole amount still fills both fractional boxes with zeros before the sign.
    ASSERT_EQ(screen_.Texts().size(), 4u); // 1 0 0 ￥
    EXPECT_EQ(screen_.Texts()[3].font.Name, QStringLiteral("微软雅黑"));
}

TEST_F(PrintEngineTest, AmountWithoutSpacingAndInFigures) {
    // Spacing 0: the sign, then the formatted amount right where it ended.
    EXPECT_TRUE(PrintAmountField(printer_, true, QStringLiteral("1234.5"), Row("大写金额"), false));
    const auto t = printer_.Texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, QStringLiteral("￥"));
    EXPECT_EQ(t[1].text, QStringLiteral("1,234.50"));
    // 108 px is the em of size 13 at 600 dpi: 13 × 600 / 72 = 108.3, rounded.
    EXPECT_EQ(t[1].x, t[0].x + 108); // one em at size 13
    EXPECT_EQ(t[1].font.Name, QStringLiteral("黑体"));

    // In figures with the sign: the sign at the field, the amount after the sign's width in 0.1 mm.
    printer_.Clear();
    PrintAmountFigures(printer_, true, QStringLiteral("1234.56"), Row("小写金额"), true);
    // 1000 + 20 and 300 - 10 give 2309, 605. The amount starts 83 px later, the sign's width at
    // size 10.
    ExpectTexts(printer_, {{2309, 605, "￥", 10}, {2392, 605, "1,234.56", 10}});
    screen_.Clear();
    PrintAmountFigures(screen_, false, QStringLiteral("1234.56"), Row("小写金额"), false);
    // With the sign flag false, only the formatted amount is drawn, at the field's own position.
    ExpectTexts(screen_, {{386, 110, "1,234.56", 10}});
    // Nothing fits even at the smallest size: the sign is drawn at the smallest size, never 0.
    model_.Rows[static_cast<size_t>(Row("小写金额") - 1)][fcWidth] = QStringLiteral("10");
    printer_.Clear();
    PrintAmountFigures(printer_, true, QStringLiteral("1234.56"), Row("小写金额"), true);
    for (const auto& op : printer_.Texts()) EXPECT_EQ(op.font.Size, 6) << op.text.toStdString();
}

TEST_F(PrintEngineTest, AmountInWordsInEveryCurrencyStyle) {
    const int r = Row("大写金额");
    struct Case {
        const char* currency;
        int jedx;
        const char* want;
    };
    // Each case sets the currency name and JedxType before drawing 10.50 in words at size 13. The
    // position is the row's 810 + 20 and 290 - 10, converted for the screen.
    const Case cases[] = {
        {"", 0, "壹拾元伍角整"},
        {"人民币", 0, "人民币壹拾元伍角整"},
        {"", 1, "壹拾元零伍角整"},
        {"美元美分", 0, "美元壹拾元伍拾美分"},
    };
    for (const Case& c : cases) {
        model_.Print.CurrencyName = QString::fromUtf8(c.currency);
        JedxType = c.jedx;
        screen_.Clear();
        EXPECT_TRUE(PrintAmountField(screen_, false, QStringLiteral("10.50"), r, true));
        ExpectTexts(screen_,
                    {{TenthMMToPixelsX(screen_, 830, false), TenthMMToPixelsY(screen_, 280, false), c.want, 13}});
    }
    // Boxed capital digits from the right, K = 宽度 trailing digits left out.
    EXPECT_EQ(AmountCapitalDigits(QStringLiteral("1,234.56"), 0), QStringLiteral("※壹贰叁肆伍陆"));
    EXPECT_EQ(AmountCapitalDigits(QStringLiteral("1,234.56"), 2), QStringLiteral("※壹贰叁肆"));
    // Zero and negative amounts give no capitals at all.
    EXPECT_EQ(AmountCapitalDigits(QStringLiteral("0"), 0), QString());
    EXPECT_EQ(AmountCapitalDigits(QStringLiteral("-5"), 0), QString());
    screen_.Clear();
    // Width 2 drops the last two capitals. The rest are drawn from the right, starting in the fen
    // box at 801, and the marker is drawn last.
    PrintAmountField(screen_, false, QStringLiteral("1234.56"), Row("大写分位"), true);
    ASSERT_EQ(screen_.Texts().size(), 5u);
    EXPECT_EQ(screen_.Texts()[0].text, QStringLiteral("肆"));
    EXPECT_EQ(screen_.Texts()[0].x, 801);
    EXPECT_EQ(screen_.Texts()[4].text, QStringLiteral("※"));
}

TEST_F(PrintEngineTest, DatePartsLineUpWhateverTheMonthLength) {
    const int r = Row("出票日期");
    // In words: 叁 (1 char), 零叁 (2) and 壹拾壹 (3) all put the day at the same place.
    struct Case {
        const char* date;
        bool zero;
        const char* month;
    };
    // Month words of one, two and three characters all leave the day at 2997 px on the printer and
    // 494 on screen, so the day's place does not depend on the month's length.
    for (const Case& c :
         {Case{"2024-03-20", false, "叁"}, Case{"2024-03-20", true, "零叁"}, Case{"2024-11-20", false, "壹拾壹"}}) {
        SCOPED_TRACE(c.month);
        // With DateDxType true the month takes a leading zero word, as the second case expects.
        DateDxType = c.zero;
        printer_.Clear();
        PrintDateField(printer_, true, QString::fromUtf8(c.date), r, true, false);
        ExpectTexts(printer_, {{2180, 263, "贰零贰肆", 10}, {2630, 263, c.month, 10}, {2997, 263, "零贰拾", 10}});
        screen_.Clear();
        PrintDateField(screen_, false, QString::fromUtf8(c.date), r, true, false);
        ExpectTexts(screen_, {{365, 55, "贰零贰肆", 10}, {436, 55, c.month, 10}, {494, 55, "零贰拾", 10}});
    }
    // In figures: after "1" the day starts one "1"-width later, lined up with two-digit months.
    for (const char* d : {"2024-1-5", "2024-10-5"}) {
        screen_.Clear();
        PrintDateField(screen_, false, QString::fromUtf8(d), r, false, false);
        ASSERT_EQ(screen_.Texts().size(), 3u);
        // The month is at 408 and the day at 439 for both a one-digit and a two-digit month.
        EXPECT_EQ(screen_.Texts()[1].x, 408);
        EXPECT_EQ(screen_.Texts()[2].x, 439) << d;
    }
    // Parts mode: the same places, only the chosen parts drawn.
    DateDxType = false;
    printer_.Clear();
    // The trailing flags pick year, month and day. Here the year is left out, while month and day
    // keep their usual places.
    PrintDateField(printer_, true, QStringLiteral("2024-03-20"), r, true, true, false, true, true);
    ExpectTexts(printer_, {{2630, 263, "叁", 10}, {2997, 263, "零贰拾", 10}});
    screen_.Clear();
    // Figures in parts mode with only the year chosen: just the year, at the field's left edge.
    PrintDateField(screen_, false, QStringLiteral("2024-1-5"), r, false, true, true, false, false);
    ExpectTexts(screen_, {{365, 55, "2024", 10}});
}

TEST_F(PrintEngineTest, CrossLinesWithOffsets) {
    printer_.SetPenWidth(5);
    // Left 450 + 20 becomes 1010 px after the margin, and top 0 - 10 becomes -104. Width 200 runs
    // the first diagonal from (1010, 369) to (1483, -104). Spacing 20 raises the second line's
    // lower end and pulls its upper end left by 2 mm each.
    PrintCrossLines(printer_, true, Row("双斜线标记"));
    const auto l = printer_.Lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ((std::array{l[0].x, l[0].y, l[0].x2, l[0].y2}), (std::array{1010, 369, 1483, -104}));
    EXPECT_EQ((std::array{l[1].x, l[1].y, l[1].x2, l[1].y2}), (std::array{1010, 322, 1435, -104}));
    // The lines use a 2 px black pen, whatever pen the canvas had.
    EXPECT_EQ(l[0].penWidth, 2);
    EXPECT_EQ(l[0].penColor, 0u);
    EXPECT_EQ(printer_.PenWidth(), 5) << "the previous pen width is restored";
    PrintCrossLines(screen_, false, Row("双斜线标记"));
    const auto s = screen_.Lines();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ((std::array{s[1].x, s[1].y, s[1].x2, s[1].y2}), (std::array{178, 64, 246, -4}));
}

TEST_F(PrintEngineTest, NothingDrawnForEmptyOrInvalidValues) {
    const int text = Row("收款人"), boxes = Row("小写金额（分位）"), words = Row("大写金额"), date = Row("出票日期");
    // Empty, zero, negative, non-numeric and sub-fen amounts all count as success with nothing
    // drawn.
    for (const char* a : {"", "0", "0.00", "-12.30", "abc", "0.001"}) {
        const QString v = QString::fromUtf8(a);
        EXPECT_TRUE(PrintAmountField(printer_, true, v, boxes, false));
        EXPECT_TRUE(PrintAmountField(printer_, true, v, words, true));
        PrintAmountFigures(printer_, true, v, words, true);
    }
    for (const char* t : {"", "   "}) {
        PrintTextField(printer_, true, QString(), text);
        PrintTextFieldInWidth(printer_, true, QString(), text);
        PrintTextField(printer_, true, QString(), date);
        PrintTextFieldWithOverflow(printer_, true, QString::fromUtf8(t), Row("存根收款人"), Row("存根收款人换行"));
    }
    // Out-of-range months and days, non-numeric years and a year alone draw nothing, whether in
    // words or in parts mode.
    for (const char* d : {"", "2024-13-01", "2024-02-32", "abcd-01-01", "2024"}) {
        PrintDateField(printer_, true, QString::fromUtf8(d), date, true, false);
        PrintDateField(printer_, true, QString::fromUtf8(d), date, true, true);
    }
    PrintDateField(printer_, true, QString(), date, false, false);
    // This one check covers every call above: none of them recorded any operation.
    EXPECT_TRUE(printer_.Ops().empty());
    // An amount too large to say in words is refused and nothing is drawn.
    EXPECT_FALSE(PrintAmountField(printer_, true, QStringLiteral("99,999,999,999,999.00"), words, true));
    EXPECT_TRUE(printer_.Ops().empty());
}

} // namespace
