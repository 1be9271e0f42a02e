#include "crash/ui/Screenshot.h"
#include "platform/SecretFields.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>
#include <unistd.h>

using namespace qm::crash;

TEST(Screenshot, FocusFrameIsTwoRedPixelsInside) {
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    DrawFocusFrame(img, QRect(10, 10, 40, 20));
    EXPECT_EQ(img.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(11, 11), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(12, 12), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(49, 29), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(50, 30), qRgb(255, 255, 255));
}

TEST(Screenshot, OwnWindowsWithFocusFrameWrittenAsPng) {
    QWidget win;
    win.setGeometry(100, 100, 200, 120);
    auto* lay = new QVBoxLayout(&win);
    auto* edit = new QLineEdit("x");
    lay->addWidget(edit);
    win.show();
    QApplication::processEvents();
    ScreenshotRequest req;
    req.Focus = edit;
    QImage shot = TakeScreenshot(req);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), win.geometry().size());
    QPoint at = edit->mapTo(&win, QPoint(0, 0));
    EXPECT_EQ(shot.pixel(at), qRgb(255, 0, 0));
    std::string file = testing::TempDir() + "qm_shot_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(SaveScreenshotToFile(file, shot));
    QImage back(QString::fromStdString(file));
    ASSERT_EQ(back.size(), shot.size());
    EXPECT_EQ(back.pixel(at) & 0xFFFFFF, 0xFF0000u);
    std::filesystem::remove(file);
    win.hide();
    QApplication::processEvents();
}

// A field marked secret (a payment password) is white in the program's picture of its windows;
// another field keeps its text.
TEST(Screenshot, SecretFieldsAreBlank) {
    QWidget win;
    win.setGeometry(100, 100, 240, 100);
    auto* lay = new QVBoxLayout(&win);
    auto* secret = new QLineEdit(QStringLiteral("8888123456789012"));
    auto* plain = new QLineEdit(QStringLiteral("8888123456789012"));
    lay->addWidget(secret);
    lay->addWidget(plain);
    qm::MarkSecretField(secret);
    win.show();
    QApplication::processEvents();
    const QImage shot = TakeScreenshot({});
    ASSERT_EQ(shot.size(), win.size());
    const auto otherThanWhite = [&](const QWidget* field) {
        const QRect r(field->mapTo(&win, QPoint(0, 0)), field->size());
        for (int y = r.top() + 3; y <= r.bottom() - 3; ++y)
            for (int x = r.left() + 3; x <= r.right() - 3; ++x)
                if ((shot.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return true;
        return false;
    };
    EXPECT_FALSE(otherThanWhite(secret));
    EXPECT_TRUE(otherThanWhite(plain));
    win.hide();
    QApplication::processEvents();
}
