// The main window under a real window manager: a private X server (Xvfb) of a laptop's 1366 x 768,
// of 1024 x 768 and of 1000 x 720, openbox framing and placing the window as it likes, the program
// started from a fresh folder. The window, its frame included (_NET_FRAME_EXTENTS), ends within the
// work area, so its status bar is on the screen, and stays there. The test reads the server itself
// and waits on its events (a new client, a frame moved, a property set), each wait with a deadline.
#include "tests/common/Outside.h"
#include "tests/common/ProgramStart.h"
#include "tests/common/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

template <class T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

// One connection to the test's X server.
class XServer {
public:
    explicit XServer(const QString& display) : c_(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {
        if (!Ok()) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        // New clients, frames moved and resized, and the manager's root properties all wake a wait.
        Watch(root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    }
    ~XServer() {
        if (c_) xcb_disconnect(c_);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ok() const { return c_ && xcb_connection_has_error(c_) == 0; }
    xcb_window_t Root() const { return root_; }

    xcb_atom_t Atom(const char* name) {
        XReply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // A property of 32-bit items (CARDINAL, WINDOW); empty when it is not set.
    std::vector<uint32_t> Cards(xcb_window_t w, const char* name) {
        XReply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   nullptr),
            &std::free);
        if (!r || r->format != 32) return {};
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
        return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
    }
    void Watch(xcb_window_t w, uint32_t mask) {
        xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }
    // The window on the screen (root coordinates); empty when it is gone.
    QRect Geometry(xcb_window_t w) {
        XReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr), &std::free);
        XReply<xcb_translate_coordinates_reply_t> t(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr), &std::free);
        if (!g || !t) return {};
        return QRect(t->dst_x, t->dst_y, g->width, g->height);
    }
    // Waits until the server sends an event, at most until the deadline; every queued event is
    // taken. False at the deadline or when the connection broke.
    bool WaitForEvents(QDeadlineTimer deadline) {
        xcb_flush(c_);
        for (;;) {
            bool any = false;
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                std::free(e);
                any = true;
            }
            if (any) return true;
            if (!Ok() || deadline.hasExpired()) return false;
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), 1000)));
        }
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

// What the manager shows of the program: its client window (by _NET_WM_PID), the client's place
// and the frame around it once the manager has told its extents.
struct Framed {
    xcb_window_t client = XCB_WINDOW_NONE;
    QRect inner, frame;
    std::string Describe() const {
        std::ostringstream s;
        s << "client 0x" << std::hex << client << std::dec << " at " << inner.x() << "," << inner.y() << " "
          << inner.width() << "x" << inner.height() << ", frame " << frame.x() << "," << frame.y() << " "
          << frame.width() << "x" << frame.height();
        return s.str();
    }
};

Framed FindFramed(XServer& x, qint64 pid) {
    Framed f;
    for (const uint32_t id : x.Cards(x.Root(), "_NET_CLIENT_LIST")) {
        const std::vector<uint32_t> owner = x.Cards(id, "_NET_WM_PID");
        if (owner.empty() || owner[0] != uint32_t(pid)) continue;
        // Its moves and its frame extents wake the waits from now on.
        x.Watch(id, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
        f.client = id;
        f.inner = x.Geometry(id);
        const std::vector<uint32_t> ext = x.Cards(id, "_NET_FRAME_EXTENTS"); // left, right, top, bottom
        if (ext.size() == 4 && !f.inner.isEmpty())
            f.frame = f.inner.adjusted(-int(ext[0]), -int(ext[2]), int(ext[1]), int(ext[3]));
        if (!f.frame.isEmpty()) return f;
    }
    return f;
}

class WindowPlacement : public ::testing::TestWithParam<QSize> {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "openbox", "xwininfo", "xprop"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                if (qmtest::InCI()) FAIL() << tool << " missing under CI (Debian xvfb, openbox, x11-utils)";
                GTEST_SKIP() << tool << " not installed";
            }
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning && program.processId() > 0)
            ::kill(-pid_t(program.processId()), SIGKILL);
        for (QProcess* p : {&program, &wm, &server}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
    }
    // Starts Xvfb of the size; the display's name, or empty.
    QString StartServer(QSize screen) {
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QDeadlineTimer up(30000);
        QByteArray number;
        while (!number.contains('\n') && server.state() != QProcess::NotRunning && !up.hasExpired()) {
            server.waitForReadyRead(200);
            number += server.readAllStandardOutput();
        }
        return number.contains('\n') ? QStringLiteral(":") + QString::fromLatin1(number.trimmed()) : QString();
    }
    // A tool's standard output on the display.
    static QString Tool(const QString& display, const QString& tool, const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(env);
        p.start(tool, args);
        if (!p.waitForFinished(30000)) return {};
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    QProcess server, wm, program;
};

TEST_P(WindowPlacement, TheFramedWindowEndsWithinTheWorkArea) {
    const QSize screen = GetParam();
    const QString display = StartServer(screen);
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
    XServer x(display);
    ASSERT_TRUE(x.Ok()) << "no connection to " << display.toStdString();

    // A plain session: the manager without a configuration of its own (a home of its own), the
    // C locale in UTF-8.
    qmtest::TempDir wmHome;
    QProcessEnvironment xenv = QProcessEnvironment::systemEnvironment();
    xenv.insert(QStringLiteral("DISPLAY"), display);
    xenv.insert(QStringLiteral("HOME"), QString::fromStdString(wmHome.str()));
    xenv.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    xenv.remove(QStringLiteral("LC_ALL"));
    xenv.remove(QStringLiteral("XDG_CONFIG_HOME"));
    xenv.remove(QStringLiteral("XDG_CONFIG_DIRS"));
    wm.setProcessEnvironment(xenv);
    wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(wm.waitForStarted(10000));
    // The manager is up once it has said so on the root and published the work area.
    QDeadlineTimer managed(30000);
    while ((x.Cards(x.Root(), "_NET_SUPPORTING_WM_CHECK").empty() || x.Cards(x.Root(), "_NET_WORKAREA").size() < 4) &&
           wm.state() == QProcess::Running && x.WaitForEvents(managed)) {}
    const std::vector<uint32_t> area = x.Cards(x.Root(), "_NET_WORKAREA");
    ASSERT_GE(area.size(), 4u) << "openbox did not start";
    const QRect work{int(area[0]), int(area[1]), int(area[2]), int(area[3])};

    qmtest::TempDir dir;
    const QString root = QString::fromStdString(dir.str());
    ASSERT_TRUE(qmtest::MakeProgramFolders(root));
    const QString folder = root + QStringLiteral("/home/qilmora/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QM_STANDIN_PATH), folder + QStringLiteral("qilmora")));
    QProcessEnvironment env = qmtest::ProgramEnvironment(root);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    env.insert(QStringLiteral("QM_MESSAGE_LOG"), root + QStringLiteral("/messages.txt"));
    // No session bus: without one the accessibility bridge's bus library forks a launcher from a
    // second thread, and under the address sanitizer that child can spin for ever on a lock the
    // fork left taken, the window thread waiting on it: the window never came up.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus"));
    // A session of its own, so that whatever it started ends with it.
    program.setChildProcessModifier([] { ::setsid(); });
    qmtest::StartProgram(program, folder + QStringLiteral("qilmora"), env);
    ASSERT_TRUE(program.waitForStarted(10000));

    // The manager frames and places the window when it likes, and the program places it again:
    // every change is an event, each looked at, until the frame lies within the work area.
    Framed f;
    QDeadlineTimer placed(120000); // a first start on a loaded machine builds font caches
    for (;;) {
        f = FindFramed(x, program.processId());
        if (!f.frame.isEmpty() && work.contains(f.frame)) break;
        if (program.state() != QProcess::Running || !x.WaitForEvents(placed)) break;
    }
    ASSERT_EQ(program.state(), QProcess::Running);
    ASSERT_NE(f.client, XCB_WINDOW_NONE) << "no client window of the program among the manager's clients";
    ASSERT_FALSE(f.frame.isEmpty()) << "the manager never told the frame: " << f.Describe();
    EXPECT_TRUE(work.contains(f.frame)) << f.Describe() << " outside the work area " << work.x() << "," << work.y()
                                        << " " << work.width() << "x" << work.height();
    // And it stays there: whatever the manager or the program's later placements do in the next
    // seconds keeps the status bar on the screen (every move is looked at).
    const QDeadlineTimer watched(2000);
    while (x.WaitForEvents(watched)) {
        f = FindFramed(x, program.processId());
        EXPECT_TRUE(work.contains(f.frame)) << "moved: " << f.Describe();
    }
    f = FindFramed(x, program.processId());
    EXPECT_TRUE(work.contains(f.frame)) << "at the end: " << f.Describe();
    // As a user's own tools read it back: the client's place, the frame around it, the work area.
    const QString id = QStringLiteral("0x%1").arg(f.client, 0, 16);
    const QString info = Tool(display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    const auto field = [&](const char* name) {
        const QRegularExpressionMatch m =
            QRegularExpression(QString::fromLatin1(name) + QStringLiteral(":\\s*(-?\\d+)")).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -99999;
    };
    const QRect client(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    const auto numbers = [&](const QStringList& args) {
        QList<int> v;
        const QString text = Tool(display, QStringLiteral("xprop"), args).section(QLatin1Char('='), 1);
        for (const QString& n : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) v.append(n.trimmed().toInt());
        return v;
    };
    const QList<int> ext = numbers({QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QList<int> toldArea = numbers({QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    ASSERT_EQ(ext.size(), 4) << info.toStdString();
    ASSERT_GE(toldArea.size(), 4);
    const QRect told(toldArea[0], toldArea[1], toldArea[2], toldArea[3]);
    const QRect whole = client.adjusted(-ext[0], -ext[2], ext[1], ext[3]);
    EXPECT_TRUE(told.contains(whole)) << "xwininfo/xprop: frame " << whole.x() << "," << whole.y() << " "
                                      << whole.width() << "x" << whole.height();
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/messages.txt")));
}

INSTANTIATE_TEST_SUITE_P(Openbox, WindowPlacement,
                         ::testing::Values(QSize(1366, 768), QSize(1024, 768), QSize(1000, 720)), [](const auto& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

} // namespace
