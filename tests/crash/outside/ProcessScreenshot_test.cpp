// The report helper's picture of the crashed program's windows, read back from a real X server
// (Xvfb) while windows of another X client lie over and under them.
#include "Outside.h"

#include "crash/ui/Screenshot.h"
#include "platform/SecretFields.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <filesystem>
#include <unistd.h>

using namespace qm::crash;

namespace {

QWidget* solidWindow(const QRect& geometry, const QColor& colour) {
    auto* w = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setGeometry(geometry);
    w->show();
    return w;
}

// A window of another X client (its own connection, no process number of ours).
xcb_window_t foreignWindow(xcb_connection_t* c, const QRect& r, uint32_t pixel, bool below) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                      uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
    const uint32_t stack[] = {below ? uint32_t(XCB_STACK_MODE_BELOW) : uint32_t(XCB_STACK_MODE_ABOVE)};
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, stack);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip: done on the server
    return w;
}

} // namespace

// Runs in the child under Xvfb only (started by the test below).
TEST(ProcessScreenshotChild, DISABLED_OtherWindowsOverOursStayBlack) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    qm::crash::PublishSecretFields(); // as the program's application does
    // Ours: a green window and a blue one partly over it, and a form with a payment password.
    std::unique_ptr<QWidget> green(solidWindow({100, 100, 200, 200}, QColor(0, 200, 0)));
    std::unique_ptr<QWidget> blue(solidWindow({250, 100, 100, 100}, QColor(0, 0, 200)));
    std::unique_ptr<QWidget> form(solidWindow({400, 300, 200, 80}, QColor(0, 200, 0)));
    auto* secret = new QLineEdit(QStringLiteral("8888123456789012"), form.get());
    auto* plain = new QLineEdit(QStringLiteral("8888123456789012"), form.get());
    secret->setGeometry(10, 10, 180, 25);
    plain->setGeometry(10, 45, 180, 25);
    qm::MarkSecretField(secret);
    secret->show();
    plain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(green.get()) && QTest::qWaitForWindowExposed(blue.get()) &&
                QTest::qWaitForWindowExposed(form.get()));
    // Another program's: a magenta window over both of ours, a yellow one under the green one.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    foreignWindow(other, {150, 150, 80, 80}, 0xFF00FF, false);
    foreignWindow(other, {280, 180, 100, 100}, 0xFF00FF, false);
    foreignWindow(other, {50, 50, 100, 100}, 0xFFFF00, true);
    QTest::qWait(300);

    const QImage shot = TakeProcessScreenshot(getpid(), false);
    ASSERT_EQ(shot.size(), QSize(500, 280)); // the union of our windows
    const auto at = [&](int screenX, int screenY) { return QColor(shot.pixel(screenX - 100, screenY - 100)); };
    struct Spot {
        int X, Y;
        QColor Want;
        const char* What;
    };
    const Spot spots[] = {
        {190, 190, Qt::black, "ours under the other program's window"},
        {229, 229, Qt::black, "the covered part's last pixel"},
        {300, 190, Qt::black, "the blue window under the second one"},
        {240, 240, QColor(0, 200, 0), "ours beside it"},
        {120, 120, QColor(0, 200, 0), "ours over the other program's window"},
        {275, 120, QColor(0, 0, 200), "our window over our own"},
    };
    for (const Spot& s : spots) EXPECT_EQ(at(s.X, s.Y), s.Want) << s.What;
    // The payment password is blank, the other field keeps its text.
    const auto blank = [&](const QRect& field) {
        for (int y = field.top(); y <= field.bottom(); ++y)
            for (int x = field.left(); x <= field.right(); ++x)
                if (at(x, y) != QColor(Qt::white)) return false;
        return true;
    };
    EXPECT_TRUE(blank({410, 310, 180, 25}));
    EXPECT_FALSE(blank({413, 348, 174, 19}));
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c(shot.pixel(x, y));
            ASSERT_FALSE(c == QColor(255, 0, 255) || c == QColor(255, 255, 0))
                << "another program's pixel at " << x << "," << y;
        }
    xcb_disconnect(other);
}

// Runs in the child under Xvfb only: the form with the payment password first, then a second
// window of each kind shown after it (beside it, or partly over the field); the field's pixels stay
// white wherever no other window of ours lies over them.
TEST(ProcessScreenshotChild, DISABLED_SecretFieldsBlankWhateverElseIsOpen) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    qm::crash::PublishSecretFields();
    std::unique_ptr<QWidget> form(solidWindow({20, 20, 260, 100}, QColor(0, 200, 0)));
    auto* secret = new QLineEdit(QStringLiteral("987654321098"), form.get());
    secret->setGeometry(10, 10, 200, 30);
    qm::MarkSecretField(secret);
    secret->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    struct Second {
        const char* What;
        Qt::WindowFlags Flags;
        QRect Geometry;
        bool Modal;
    };
    const Second seconds[] = {
        {"a window beside it", Qt::Window, {350, 250, 200, 150}, false},
        {"a modal dialog", Qt::Dialog, {300, 200, 250, 200}, true},
        {"a tool window", Qt::Tool, {400, 50, 150, 100}, false},
        {"a frameless window", Qt::Window | Qt::FramelessWindowHint, {100, 300, 300, 120}, false},
        {"a dialog over part of the field", Qt::Dialog, {150, 35, 200, 200}, false},
        {"a popup", Qt::Popup, {300, 60, 120, 160}, false},
    };
    for (const Second& s : seconds) {
        SCOPED_TRACE(s.What);
        auto* second = new QWidget(nullptr, s.Flags);
        second->setAutoFillBackground(true);
        QPalette p = second->palette();
        p.setColor(QPalette::Window, QColor(0, 0, 200));
        second->setPalette(p);
        second->setGeometry(s.Geometry);
        if (s.Modal) second->setWindowModality(Qt::ApplicationModal);
        second->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
        QTest::qWait(200);
        const QImage shot = TakeProcessScreenshot(getpid(), false);
        ASSERT_FALSE(shot.isNull());
        const QRect area = QRect(form->geometry()) | second->geometry();
        const QRect field(form->geometry().topLeft() + QPoint(10, 10), QSize(200, 30));
        int white = 0;
        for (int y = field.top(); y <= field.bottom(); ++y)
            for (int x = field.left(); x <= field.right(); ++x) {
                const QPoint at = QPoint(x, y) - area.topLeft();
                if (QColor(shot.pixel(at)) == QColor(Qt::white)) ++white;
                else EXPECT_TRUE(second->geometry().contains(x, y)) << x << "," << y;
            }
        EXPECT_GT(white, 0);
        delete second;
        QTest::qWait(100);
    }
}

TEST(ProcessScreenshotOutside, OtherProgramsWindowsOverOursStayBlackUnderXvfb) {
    REQUIRE_TOOL("command -v Xvfb");
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    int rc = 0;
    // The xcb platform plugin leaves a D-Bus allocation behind at exit; not ours.
    const std::string out = crashtest::Shell(
        "ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 QT_QPA_PLATFORM=xcb " + qmtest::PrivateXvfbShell("640x480x24") +
            "'" + std::string(self) + "' --gtest_also_run_disabled_tests --gtest_filter=ProcessScreenshotChild.* 2>&1",
        &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out;
}
