// The dialogs' own pictures come from the library's resources and are what the windows show.
#include "crash/core/Options.h"
#include "crash/ui/CrashDialogs.h"
#include "crash/ui/CrashIcons.h"
#include "crash/ui/SendProgressWindow.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTreeView>

using namespace qm::crash;

namespace {
// Both pixmaps are converted to ARGB32 before comparing, so two copies of one picture stored in
// different formats still match; a null first pixmap always fails, so two null pixmaps never count
// as the same.
bool SameImage(const QPixmap& a, const QPixmap& b) {
    return !a.isNull() &&
           a.toImage().convertToFormat(QImage::Format_ARGB32) == b.toImage().convertToFormat(QImage::Format_ARGB32);
}
} // namespace

TEST(CrashIcons, EachPictureHasItsSizeAndAClearBackground) {
    struct Case {
        CrashIcon Icon;
        int Size;
    };
    // The two dialog pictures are 32 pixels square, the plus and minus glyphs 13, and the four
    // list-row icons 16.
    for (const Case& c : {Case{CrashIcon::Error, 32}, Case{CrashIcon::Send, 32}, Case{CrashIcon::Plus, 13},
                          Case{CrashIcon::Minus, 13}, Case{CrashIcon::Library, 16}, Case{CrashIcon::Package, 16},
                          Case{CrashIcon::Program, 16}, Case{CrashIcon::Unit, 16}}) {
        SCOPED_TRACE(int(c.Icon));
        // CrashIconPixmap is asserted non-null before anything else, so a missing resource fails
        // here rather than at the size check.
        const QImage image = CrashIconPixmap(c.Icon).toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.Size, c.Size));
        // The top-left pixel is see-through, as the dialogs drew their bitmaps.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
    EXPECT_TRUE(SameImage(RowIconPixmap(0), CrashIconPixmap(CrashIcon::Library)));
    EXPECT_TRUE(SameImage(RowIconPixmap(3), CrashIconPixmap(CrashIcon::Unit)));
    // Valid row-icon indexes run from 0 (Library) to 3 (Unit); -1 and 4 just outside that range
    // give a null pixmap instead of a picture.
    EXPECT_TRUE(RowIconPixmap(-1).isNull());
    EXPECT_TRUE(RowIconPixmap(4).isNull());
}

TEST(CrashIcons, WindowsAndListRowsShowThem) {
    qmtest::TempDir dir;
    TTrivaneModuleOptions options;
    CrashDialogData data;
    data.IniFile = dir.str() + "/TrivaneLog.ini";
    CrashStackRow block;
    block.IsBlock = true;
    block.Caption = "*Exception Thread: ID=7";
    block.Data = 3;
    CrashStackRow frame;
    frame.Texts = {"00401000", "qilmora", "main.cpp", "", "main", "12[0]"};
    data.CallStack = {block, frame};
    CrashDialogState state;
    state.DialogType = 3;
    state.ShownAgain = true; // with its pages
    CrashDialogEvents events;
    DetailedCrashDialog dialog(data, options, state, events);
    auto* icon = dialog.findChild<QLabel*>("icon");
    ASSERT_NE(icon, nullptr);
    // The dialog's picture is found by its object name "icon", so renaming that label breaks this
    // lookup.
    EXPECT_TRUE(SameImage(icon->pixmap(), CrashIconPixmap(CrashIcon::Error)));

    SendProgressWindow send(true);
    auto* sendIcon = send.findChild<QLabel*>("icon");
    ASSERT_NE(sendIcon, nullptr);
    EXPECT_TRUE(SameImage(sendIcon->pixmap(), CrashIconPixmap(CrashIcon::Send)));

    // The call-stack page: the block's minus glyph and the frame's source-unit icon, painted.
    dialog.resize(745, 468);
    auto* tabs = dialog.findChild<QTabWidget*>("tabs");
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    // Showing the dialog and processing events lets the list lay out and paint its rows before the
    // viewport is grabbed.
    dialog.show();
    QApplication::processEvents();
    auto* list = tabs->widget(1)->findChild<QTreeView*>("list");
    ASSERT_NE(list, nullptr);
    const QImage shot = list->viewport()->grab().toImage();
    // visualRect is in viewport coordinates, the same ones as the grabbed image, so these offsets
    // index the shot directly.
    const QRect blockRect = list->visualRect(list->model()->index(0, 0));
    const QRect frameRect = list->visualRect(list->model()->index(1, 0));
    // Glyph at (1, 1): its grey border at (2, 2), black bar in the middle.
    EXPECT_EQ(QColor(shot.pixel(blockRect.topLeft() + QPoint(3, 3))), QColor(0x7A, 0x7A, 0x7A));
    EXPECT_EQ(QColor(shot.pixel(blockRect.topLeft() + QPoint(7, 7))), QColor(Qt::black));
    // The page icon at (2, centred): its dark edge at (3, 8).
    const QPoint iconAt = frameRect.topLeft() + QPoint(2, (frameRect.height() - 16) / 2);
    EXPECT_EQ(QColor(shot.pixel(iconAt + QPoint(3, 8))), QColor(0x50, 0x50, 0x50));
    dialog.hide();
}
