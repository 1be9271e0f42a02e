/*
 * Tests four things: that the built-in bill templates fit A4 in their feed direction, how a
 * template's feed direction is kept across settings files and saved tables, how texts reaching
 * past the paper edge are found, and how the PDF text layer maps shared glyphs back to the printed
 * characters. The TemplateTest fixture provides the template folder these tests read and write.
 * Load puts the category on a fresh model before LoadTemplate fills in the rest.
 */
#include "TemplateFixture.h"

#include "print/PaperFit.h"
#include "print/PdfTextLayer.h"
#include "print/RecordingCanvas.h"
#include "print/ShareU.h"
#include "print/TemplateModel.h"
#include "print/TemplateSettings.h"

using namespace qm;

namespace {

// Paper sizes are in tenth millimetres, so 2100 x 2970 is 210 x 297 mm; landscape swaps the two.
const QSize kA4Portrait(2100, 2970);
const QSize kA4Landscape(2970, 2100);

TemplateModel Load(int category, const QString& name) {
    TemplateModel m;
    m.Category = category;
    LoadTemplate(m, name);
    return m;
}

} // namespace

TEST_F(TemplateTest, BuiltinTablesOnTheirDefaultSettingsFitTheirA4Direction) {
    for (int c = 0; c < BillCategories.size(); ++c) {
        SCOPED_TRACE(BillCategories[c].toStdString());
        // Each category's built-in table is named after the category with a fixed suffix.
        const TemplateModel m = Load(c, BillCategories[c] + QStringLiteral("模版"));
        ASSERT_FALSE(m.Rows.empty());
        EXPECT_EQ(m.Print.PaperSize, 0);
        // Feed direction 1 turns the sheet, so that table's extent is checked against the
        // landscape size.
        const QSize paper = m.Print.FeedDirection == 1 ? kA4Landscape : kA4Portrait;
        // The extent of the field rows is in the same tenth-millimetre units as the paper, so the
        // two compare directly.
        const QSize extent = FieldRowsExtent(m);
        EXPECT_LE(extent.width(), paper.width());
        EXPECT_LE(extent.height(), paper.height());
    }
    // The cheque's fen box stands at 210.0 mm: the cheque is fed lengthwise.
    EXPECT_EQ(Load(0, QStringLiteral("支票")).Print.FeedDirection, 1);
}

TEST_F(TemplateTest, AChosenPaperOrASavedTableKeepsItsFeedDirection) {
    struct Case {
        const char* name;
        const char* ini; // "" : no settings file
        bool ownTable;
        int feed;
    };
    // The default direction is 1. Only an explicit direction, a chosen paper or a saved own table
    // changes it; a settings file that sets only the template type leaves it at 1.
    const Case cases[] = {
        {"无设置", "", false, 1},
        {"只有类型", "[选项设置]\r\n模版类型=0\r\n", false, 1},
        {"选了横向", "[打印设置]\r\n进纸方向=0\r\n", false, 0},
        {"选了纸张", "[打印设置]\r\n纸张尺寸=2\r\n", false, 0},
        {"自己的表", "", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        // The settings file is written in GBK into the template folder, named after the case.
        if (*c.ini) WriteGbk(QStringLiteral("票据模版/") + name + QStringLiteral(".ini"), QString::fromUtf8(c.ini));
        if (c.ownTable) {
            // Loading, changing and saving under the case's name makes the table the template's
            // own, and the next load must keep its direction 0.
            TemplateModel m = Load(0, name);
            m.Print.FeedDirection = 0;
            ASSERT_TRUE(SaveTemplate(m, name, true));
        }
        EXPECT_EQ(Load(0, name).Print.FeedDirection, c.feed);
    }
}

TEST(PaperFit, TextsReachingPastTheEdgeAreFoundAndParkedOnesLeftOut) {
    // The paper is given in pixels of the 254 dpi recording canvas, where one pixel is a tenth
    // millimetre, so it matches A4 in tenth millimetres.
    const QSize paper(2100, 2970);
    const QStringList outside = TextsOutsidePaper(
        [](Canvas& c) {
            c.SetFontSize(10);                              // 35 px em at 254 dpi, 17 px per ASCII character
            c.TextOut(2000, 100, QStringLiteral("inside")); // 2000 + 102 > 2100
            c.TextOut(2083, 200, QStringLiteral("6"));      // 2083 + 17 = 2100: just fits
            c.TextOut(2084, 300, QStringLiteral("7"));      // one pixel over
            c.TextOut(100, 2940, QStringLiteral("底"));     // 2940 + 35 > 2970
            c.TextOut(-5, 400, QStringLiteral("左"));
            c.TextOut(9900, 9900, QStringLiteral("parked")); // kept off every paper on purpose
            c.TextOut(100, 100, QStringLiteral("ok"));
        },
        paper);
    // Offending texts come back in drawing order. The one at 9900 is taken as parked and left out,
    // and "ok" lies wholly inside.
    EXPECT_EQ(outside, (QStringList{"inside", "7", "底", "左"}));
    // An empty paper size reports nothing, even for a text drawn at the corner.
    EXPECT_TRUE(TextsOutsidePaper([](Canvas& c) { c.TextOut(1, 1, QStringLiteral("x")); }, QSize()).isEmpty());
}

TEST(PdfTextLayer, SharedGlyphsMapBackToThePrintedCharacters) {
    struct Case {
        char16_t in, out;
    };
    // Code points that share a glyph with an ideograph map to that ideograph, and the tab becomes
    // a space. Ideographs, ASCII and codes no ideograph shares pass through unchanged.
    const Case cases[] = {
        {0x2EC6, u'角'}, {0x2F70, u'示'}, {0x2F8F, u'行'}, {0x2FA6, u'金'},  {0x2F40, u'支'},
        {0x0009, u' '},  {u'角', u'角'},  {u'A', u'A'},    {0x2E80, 0x2E80}, // no ideograph shares it
    };
    for (const Case& c : cases) EXPECT_EQ(TextLayerCharacter(c.in), c.out) << int(c.in);
}

TEST(PdfTextLayer, RepairRewritesDestinationsInPlace) {
    // Qt's ToUnicode map: arrays, single codes and running ranges; bfchar as other writers use it.
    const QByteArray before = "stream\n/CIDInit /ProcSet findresource begin\n"
                              "3 beginbfrange\n"
                              "<0000> <0000> <0000>\n"
                              "<0001> <0004> [<2EC6> <2F70> <0009> <652F> ]\n"
                              "<0005> <0005> <2F8F>\n"
                              "<0010> <0019> <2F00>\n"
                              "endbfrange\n"
                              "1 beginbfchar\n<0020> <2FA6>\nendbfchar\nendcmap\nendstream\n"
                              "<2EC6> outside any map\n";
    QByteArray pdf = before;
    // Five destinations change: three inside the array, the single-code range and the bfchar
    // entry. The 652F in the array stays as it is.
    EXPECT_EQ(RepairPdfTextLayerBytes(pdf), 5);
    EXPECT_EQ(pdf.size(), before.size()); // offsets and /Length stay right
    EXPECT_TRUE(pdf.contains("<0001> <0004> [<89D2> <793A> <0020> <652F> ]\n"));
    EXPECT_TRUE(pdf.contains("<0005> <0005> <884C>\n"));
    EXPECT_TRUE(pdf.contains("<0010> <0019> <2F00>\n")); // a running range is left alone
    EXPECT_TRUE(pdf.contains("<0020> <91D1>\n"));
    EXPECT_TRUE(pdf.contains("<2EC6> outside any map\n"));
    // A second pass finds nothing left to change, so the repair can safely run on its own output.
    EXPECT_EQ(RepairPdfTextLayerBytes(pdf), 0);
}
