/*
 * Tests the font substitution table and two canvas implementations. QtCanvas draws through a
 * QPainter onto images or a PDF printer, and the tests check it by measuring the pixels that
 * result. RecordingCanvas uses fixed metrics and keeps a list of the calls made on it. WhiteImage
 * gives each image test a white surface at a chosen resolution, and Ink finds where anything was
 * drawn on it.
 */
#include "print/Canvas.h"
#include "print/FontMap.h"
#include "print/QtCanvas.h"
#include "print/RecordingCanvas.h"

#include "tests/common/TempDir.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <gtest/gtest.h>

namespace {

TEST(FontMap, WindowsFacesMapToInstalledCjkFaces) {
    struct Case {
        const char* windows;
        const char* face;
    };
    const Case cases[] = {
        {"黑体", "Noto Sans CJK SC"},
        {"微软雅黑", "Noto Sans CJK SC"},
        {"华文细黑", "Noto Sans CJK SC"},
        {"宋体", "Noto Serif CJK SC"},
        {"新宋体", "Noto Serif CJK SC"},
        {"仿宋", "Noto Serif CJK SC"},
        {"楷体", "Noto Serif CJK SC"},
        {"SimSun", "Noto Serif CJK SC"},
        {"PMingLiU", "Noto Serif CJK SC"},
        {"Arial", "Arial"},
        {"某字体", "某字体"},
    };
    // Windows CJK face names map to one sans or one serif family, and any name without a mapping,
    // known or not, comes back unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(qm::SubstituteFontFamily(QString::fromUtf8(c.windows)), QString::fromUtf8(c.face)) << c.windows;
    EXPECT_TRUE(qm::FontFamilyInstalled(QStringLiteral("黑体")));
    EXPECT_TRUE(qm::FontFamilyInstalled(QStringLiteral("新宋体")));
    EXPECT_FALSE(qm::FontFamilyInstalled(QStringLiteral("不存在的字体")));
}

// The ink of an image: the bounding box of its non-white pixels.
QRect Ink(const QImage& img) {
    // The box starts empty, with left and top at the far edges and right and bottom at -1, and
    // each dark pixel widens it. If r is still -1 at the end, there was no ink.
    int l = img.width(), t = img.height(), r = -1, b = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = std::max(b, y);
            }
    // A white image gives an invalid QRect, which the tests detect with isValid.
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

QImage WhiteImage(int w, int h, int dpi) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    // From dpi to dots per metre: 600 / 0.0254 + 0.5 = 23622.5, truncated to 23622, which reads
    // back as 600 dpi for the canvas.
    const int dpm = static_cast<int>(dpi / 0.0254 + 0.5);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    return img;
}

TEST(QtCanvas, EmHeightAnchoringAndPenOnAnImage) {
    QImage img = WhiteImage(800, 300, 600);
    QPainter p(&img);
    qm::QtCanvas c(p);
    EXPECT_EQ(c.DpiX(), 600);
    c.SetFontName(QStringLiteral("黑体"));
    c.SetFontSize(10);
    EXPECT_EQ(c.FontPixelHeight(), 83); // round(10 * 600 / 72)
    EXPECT_EQ(c.CurrentQFont().pixelSize(), 83);
    EXPECT_EQ(c.CurrentQFont().family(), QStringLiteral("Noto Sans CJK SC"));
    const int w = c.TextWidth(QStringLiteral("国国"));
    EXPECT_NEAR(w, 2 * 83, 2); // CJK glyphs are one em wide
    c.TextOut(40, 50, QStringLiteral("国国"));
    // TextOut moves the pen right by the measured width and leaves y where it was.
    EXPECT_EQ(c.PenPos(), QPoint(40 + w, 50));
    p.end();
    // The ink lies in the text cell below and right of the anchor, not above it (baseline anchoring
    // would put it above y).
    const QRect ink = Ink(img);
    ASSERT_TRUE(ink.isValid());
    EXPECT_GE(ink.top(), 50);
    EXPECT_LE(ink.bottom(), 50 + c.TextHeight(QStringLiteral("国")));
    EXPECT_GE(ink.left(), 40);
    // The first ink may lie a little right of x because of the glyph's side bearing, which allows
    // up to 12 pixels.
    EXPECT_LE(ink.left(), 40 + 12);
    // Ink taller than 58 px, seven tenths of the 83 px em, shows that the glyphs were drawn at the
    // full size.
    EXPECT_GT(ink.height(), 83 * 7 / 10);
}

TEST(QtCanvas, ClippedAndWrappedTextStayInsideTheirRectangles) {
    QImage img = WhiteImage(400, 400, 96);
    QPainter p(&img);
    qm::QtCanvas c(p);
    c.SetFontName(QStringLiteral("宋体"));
    c.SetFontSize(12); // 16 px
    const QString text = QStringLiteral("一二三四五六七八九十一二三四五六七八九十");
    // The clip is 50 px wide, room for about three 16 px characters, far less than the
    // 20-character text.
    const QRect clip(10, 10, 50, c.TextHeight(text));
    c.TextRect(clip, 10, 10, text);
    const QRect box(10, 100, 100, 3 * c.TextHeight(text));
    // This call is used only for the height it returns; the second call further down is the one
    // whose ink is checked.
    const int need = c.DrawTextWordBreak(box, text, true);
    EXPECT_EQ(need % c.TextHeight(text), 0);
    EXPECT_GE(need / c.TextHeight(text), 4); // 20 characters of 16 px in 100 px: at least 4 lines
    c.DrawTextWordBreak(box, text);
    p.end();
    // The top 90 rows can hold only the clipped text and the rest only the wrapped text, because
    // the box starts at y = 100.
    const QRect top = Ink(img.copy(0, 0, 400, 90));
    ASSERT_TRUE(top.isValid());
    EXPECT_LE(top.right(), clip.right());
    const QRect wrapped = Ink(img.copy(0, 90, 400, 310)).translated(0, 90);
    ASSERT_TRUE(wrapped.isValid());
    EXPECT_LE(wrapped.right(), box.right());
    EXPECT_LE(wrapped.bottom(), box.bottom()); // the fourth line would not fit whole: left out
}

TEST(QtCanvas, PrinterOffsetsAreThePrintableAreasCorner) {
    qmtest::TempDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((dir.path() / "o.pdf").string()));
    printer.setResolution(600);
    // At 600 dpi, margins of 36 and 18 points are 36 / 72 * 600 = 300 and 18 / 72 * 600 = 150
    // device pixels, the corner of the printable area.
    printer.setPageMargins(QMarginsF(36, 18, 36, 18), QPageLayout::Point);
    QPainter p;
    ASSERT_TRUE(p.begin(&printer));
    qm::QtCanvas c(p);
    EXPECT_EQ(c.DpiX(), 600);
    EXPECT_EQ(c.PhysicalOffsetX(), 300); // half an inch
    EXPECT_EQ(c.PhysicalOffsetY(), 150);
    p.end();
    // With full page on, the printable area starts at the sheet's edge, so the offset falls to 0.
    printer.setFullPage(true);
    ASSERT_TRUE(p.begin(&printer));
    qm::QtCanvas full(p);
    EXPECT_EQ(full.PhysicalOffsetX(), 0);
    p.end();
}

TEST(QtCanvas, TextTakesTheFontColourAndLinesKeepThePens) {
    QImage img = WhiteImage(400, 200, 300);
    QPainter p(&img);
    qm::QtCanvas c(p);
    // The pixel checks below show that 0x0000FF draws blue.
    EXPECT_EQ(c.FontColor(), 0u); // black unless asked otherwise
    c.SetFontName(QStringLiteral("黑体"));
    c.SetFontSize(20);
    c.SetFontColor(0x0000FF);
    c.TextOut(10, 10, QStringLiteral("国国"));
    c.MoveTo(0, 180);
    c.SetPenWidth(3);
    c.LineTo(399, 180); // the pen stays black
    p.end();
    int blue = 0, other = 0;
    // Only rows above 170 are scanned, so the black line at y = 180 is left out; every dark pixel
    // there must be blue text.
    for (int y = 0; y < 170; ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = img.pixel(x, y);
            if (qGray(px) >= 128) continue;
            if (qBlue(px) > 200 && qRed(px) < 60 && qGreen(px) < 60) ++blue;
            else if (qBlue(px) < 128) ++other;
        }
    EXPECT_GT(blue, 100);
    EXPECT_EQ(other, 0);
    // The line's pixel is dark and not blue, so the pen did not take on the font colour.
    const QRgb line = img.pixel(200, 180);
    EXPECT_LT(qBlue(line), 60);
    EXPECT_LT(qGray(line), 60);
}

TEST(RecordingCanvas, FixedMetricsAndRecordedCalls) {
    qm::RecordingCanvas c(600, 600);
    c.SetFontSize(10);
    // At 600 dpi and size 10 the fixed metrics give an em of 83, 41 for the Latin letter and 83
    // for the CJK one, so "a国" measures 124.
    EXPECT_EQ(c.TextWidth(QStringLiteral("a国")), 41 + 83);
    EXPECT_EQ(c.TextHeight(QStringLiteral("x")), 83);
    c.TextOut(5, 6, QStringLiteral("a国"));
    EXPECT_EQ(c.PenPos(), QPoint(5 + 124, 6));
    c.SetFontColor(0x0000FF);
    c.TextOut(0, 0, QStringLiteral("b"));
    ASSERT_EQ(c.Texts().size(), 2u);
    EXPECT_EQ(c.Texts()[0].font.Color, 0u);
    EXPECT_EQ(c.Texts()[1].font.Color, 0x0000FFu);
    c.Clear();
    c.TextOut(5, 6, QStringLiteral("a国"));
    c.SetPenWidth(3);
    c.LineTo(0, 0);
    ASSERT_EQ(c.Ops().size(), 2u);
    // The line starts from the pen position the text left behind, 5 + 124 = 129, and it ends by
    // moving the pen to its end point.
    EXPECT_EQ(c.Lines()[0].x, 129);
    EXPECT_EQ(c.Lines()[0].penWidth, 3);
    EXPECT_EQ(c.PenPos(), QPoint(0, 0));
}

} // namespace
