/*
 * Tests the print preview window against a temporary program folder that holds a 300x200 yellow
 * background picture and a model with print offsets 15 and -7. Presenting with that picture zeroes
 * the model's offsets while it shows, and closing the window puts them back. Another test shows
 * that presenting again reuses the same widgets. Further tests cover the centimetre ruler step,
 * that painting calls DrawForm for the screen, and that the print button asks CanPrint before it
 * closes and calls PrintRequested. A last test shows that picked points write left, top and width
 * into the editor's current row.
 */
#include "mainwindow/PreviewForm.h"

#include "platform/Folders.h"
#include "print/FormSet.h"
#include "print/ShareU.h"
#include "print/TemplateFieldTable.h"
#include "print/TemplateModel.h"
#include "tests/common/QText.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using qmtest::Q;

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program folder is passed with its trailing slash; the picture below goes in the
        // template subfolder under it, where the preview finds BackPictureFile (Background() then
        // has the picture's 300x200 size).
        qm::SetProgramDirForTesting(Q(dir.path()) + QStringLiteral("/"));
        QDir(Q(dir.path())).mkpath(QStringLiteral("票据模版"));
        QImage pic(300, 200, QImage::Format_RGB32);
        pic.fill(Qt::yellow);
        ASSERT_TRUE(pic.save(Q(dir.path() / "票据模版" / "bg.jpg"), "JPG"));
        model.Rows = qm::BuiltinFieldRows(0);
        model.Print.OffsetX = 15;
        model.Print.OffsetY = -7;
        model.Print.ShowBackPicture = true;
        model.Print.BackPictureFile = QStringLiteral("bg.jpg");
    }
    // Clearing the program folder keeps later tests from resolving files inside this test's
    // temporary folder.
    void TearDown() override { qm::SetProgramDirForTesting(QString()); }
    qmtest::TempDir dir;
    qmtest::ScriptedMessages msgs;
    TemplateModel model;
};

// The step is dots per inch over 2.54, rounded to nearest: 96/2.54 = 37.8 gives 38, 120/2.54 =
// 47.2 gives 47, 254/2.54 gives exactly 100.
TEST(PreviewRuler, OneCentimetreInPixels) {
    EXPECT_EQ(FormPreview::RulerStep(96), 38);
    EXPECT_EQ(FormPreview::RulerStep(120), 47);
    EXPECT_EQ(FormPreview::RulerStep(254), 100);
}

TEST_F(PreviewTest, BuiltOnceAndNeverShowsThePreviousTemplatesPicture) {
    FormPreview preview;
    preview.Model = &model;
    // Widget pointers are kept so that after a second Present the test can show the window was not
    // built again.
    QWidget* box = preview.PaintBox;
    QPushButton* button = preview.BtnPrint;
    preview.Present(false);
    ASSERT_TRUE(preview.isVisible());
    EXPECT_TRUE(preview.BackgroundShown());
    EXPECT_EQ(preview.Background().size(), QSize(300, 200));
    // Offsets are written into the model itself, so anything reading the model while the picture
    // is up sees 0, not 15 and -7.
    EXPECT_EQ(model.Print.OffsetX, 0); // held while the picture shows
    EXPECT_EQ(model.Print.OffsetY, 0);
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("打印预览"));
    EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("当前打印机：")));

    // Esc closes it; the offsets come back.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&preview, &esc);
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(model.Print.OffsetX, 15);
    EXPECT_EQ(model.Print.OffsetY, -7);

    // Another template without a picture: the same window, no picture, offsets untouched.
    TemplateModel plain = model;
    plain.Print.BackPictureFile.clear();
    preview.Model = &plain;
    preview.Present(false);
    EXPECT_FALSE(preview.BackgroundShown());
    EXPECT_EQ(plain.Print.OffsetX, 15);
    EXPECT_EQ(preview.PaintBox, box);
    EXPECT_EQ(preview.BtnPrint, button);
    // A single push button after two Present calls shows that presenting adds no controls.
    EXPECT_EQ(preview.findChildren<QPushButton*>().size(), 1);
    preview.close();
}

TEST_F(PreviewTest, PaintDrawsTheFormForTheScreen) {
    FormPreview preview;
    preview.Model = &model;
    int calls = 0;
    bool toPrinter = true;
    // DrawForm is replaced by a counter; its bool is the to-printer flag, which a screen preview
    // must pass as false.
    preview.DrawForm = [&](qm::Canvas&, bool p) {
        ++calls;
        toPrinter = p;
    };
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        preview.DrawPreview(painter, image.size());
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(toPrinter);
    // Without a picture the dotted centimetre grid shows: some blue pixels on the first ruler line.
    const int x = FormPreview::RulerStep(preview.PaintBox->logicalDpiX());
    int blue = 0;
    // A pixel counts as grid blue when its blue channel is above 200 and its red below 100.
    for (int y = 50; y < 300; ++y) blue += image.pixelColor(x, y).blue() > 200 && image.pixelColor(x, y).red() < 100;
    EXPECT_GT(blue, 0);
}

TEST_F(PreviewTest, PrintButtonChecksFirstThenClosesAndPrints) {
    FormPreview preview;
    preview.Model = &model;
    bool allowed = false;
    int prints = 0;
    int offsetAtPrint = -1;
    // CanPrint is read on each click, so flipping allowed between the clicks shows the check runs
    // every time.
    preview.CanPrint = [&] { return allowed; };
    preview.PrintRequested = [&] {
        ++prints;
        // The offset is captured inside the callback to show the held offsets are restored before
        // printing starts, not after.
        offsetAtPrint = model.Print.OffsetX;
    };
    preview.Present(false);
    preview.BtnPrint->click();
    EXPECT_TRUE(preview.isVisible()); // a failed check keeps the preview open
    EXPECT_EQ(prints, 0);
    allowed = true;
    preview.BtnPrint->click();
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(offsetAtPrint, 15); // printed with the real offsets
}

TEST_F(PreviewTest, ClicksMeasureAndWriteTheEditorsCurrentRow) {
    TFormSet editor(nullptr);
    editor.show();
    editor.Model().Rows = qm::BuiltinFieldRows(0);
    editor.Model().Print = model.Print;
    editor.SeX->setValue(15);
    // The current index chooses the row the picked geometry is written to; row 1 is read back
    // below.
    editor.SGset->setCurrentIndex(editor.SGset->model()->index(1, fcLeft));

    FormPreview preview;
    // Given FormSet instead of Model, the preview holds the offsets through the editor: the spin
    // box drops to 0 and the editor keeps 15 in HeldOffsetX.
    preview.FormSet = &editor;
    preview.Present(false);
    ASSERT_TRUE(preview.BackgroundShown());
    EXPECT_EQ(editor.SeX->value(), 0);
    EXPECT_TRUE(editor.PreviewHoldsOffsets);
    EXPECT_EQ(editor.HeldOffsetX, 15);

    // A cursor position becomes the picked point in tenths of a millimetre and is shown in the
    // title.
    preview.ShowCursorPosition(QPoint(100, 40));
    const int x = preview.PixelsToTenthMM(100), y = preview.PixelsToTenthMM(40);
    EXPECT_EQ(preview.PickedPoint(), QPoint(x, y));
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("(单位:0.1毫米)当前位置 距左端:%1   距上端:%2").arg(x).arg(y));
    // A second point gives the width as the absolute horizontal distance from the first, and
    // writes left and top from the first point into the row as decimal text.
    preview.PickFieldGeometry(QPoint(60, 90));
    const int w = std::abs(preview.PixelsToTenthMM(60) - x);
    const TTemplateFieldRow& row = editor.Model().Rows[1];
    EXPECT_EQ(row[fcLeft], QString::number(x));
    EXPECT_EQ(row[fcTop], QString::number(y));
    EXPECT_EQ(row[fcWidth], QString::number(w));
    EXPECT_TRUE(preview.windowTitle().endsWith(QStringLiteral("  宽度:%1").arg(w)));

    preview.close();
    EXPECT_EQ(editor.SeX->value(), 15);
    EXPECT_FALSE(editor.PreviewHoldsOffsets);
}

} // namespace
