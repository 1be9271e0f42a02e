// The main window under a real window manager: a private X server (Xvfb) of a laptop's 1366 x 768
// and of 1000 x 720, openbox framing and placing the window as it likes, the program started from a
// fresh folder. The window, its frame included (read back through _NET_FRAME_EXTENTS), ends within
// the work area, so its status bar is on the screen.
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
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Standard output of an X client run on the display; empty when it failed.
QString XClient(const QString& display, const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(2000);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QList<long> Numbers(const QString& text) {
    QList<long> n;
    static const QRegularExpression number(QStringLiteral("(?:0x[0-9a-fA-F]+|-?\\d+)"));
    // "NAME(CARDINAL) = 1, 2" or "NAME(WINDOW): window id # 0x400006, 0x400010"
    qsizetype at = text.indexOf(QLatin1Char('='));
    if (at < 0) at = text.indexOf(QLatin1Char('#'));
    for (auto it = number.globalMatch(at < 0 ? QString() : text.mid(at + 1)); it.hasNext();) {
        const QString s = it.next().captured(0);
        n.append(s.startsWith(QLatin1String("0x")) ? s.mid(2).toLong(nullptr, 16) : s.toLong());
    }
    return n;
}

// The program's own top-level window (by _NET_WM_PID among the manager's clients) with its frame;
// an empty rectangle while there is none or its frame is not known yet.
QRect FramedWindow(const QString& display, qint64 pid) {
    for (long id : Numbers(XClient(display, QStringLiteral("xprop"),
                                   {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}))) {
        const QString hex = QStringLiteral("0x%1").arg(id, 0, 16);
        const QList<long> owner = Numbers(
            XClient(display, QStringLiteral("xprop"), {QStringLiteral("-id"), hex, QStringLiteral("_NET_WM_PID")}));
        if (owner.value(0, -1) != pid) continue;
        const QList<long> ext = Numbers(XClient(display, QStringLiteral("xprop"),
                                                {QStringLiteral("-id"), hex, QStringLiteral("_NET_FRAME_EXTENTS")}));
        const QString info = XClient(display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex});
        auto field = [&](const char* name) {
            const QRegularExpression re(QString::fromLatin1(name) + QStringLiteral(":\\s*(-?\\d+)"));
            return re.match(info).captured(1).toInt();
        };
        if (ext.size() != 4 || info.isEmpty()) return {};
        const QRect client(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                           field("Height"));
        return client.adjusted(int(-ext[0]), int(-ext[2]), int(ext[1]), int(ext[3]));
    }
    return {};
}

class WindowPlacement : public ::testing::TestWithParam<QSize> {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "openbox", "xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                if (qmtest::InCI()) FAIL() << tool << " missing under CI (Debian xvfb, openbox, x11-utils)";
                GTEST_SKIP() << tool << " not installed";
            }
    }
    void TearDown() override {
        for (QProcess* p : {&program, &wm, &server}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
    }
    QProcess server, wm, program;
};

TEST_P(WindowPlacement, TheFramedWindowEndsWithinTheWorkArea) {
    const QSize screen = GetParam();
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    QDeadlineTimer up(20000);
    QByteArray number;
    while (!number.contains('\n') && server.state() != QProcess::NotRunning && !up.hasExpired()) {
        server.waitForReadyRead(200);
        number += server.readAllStandardOutput();
    }
    ASSERT_TRUE(number.contains('\n')) << "Xvfb did not start";
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    QProcessEnvironment x = QProcessEnvironment::systemEnvironment();
    x.insert(QStringLiteral("DISPLAY"), display);
    wm.setProcessEnvironment(x);
    wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QDeadlineTimer managed(20000);
    while (Numbers(XClient(display, QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}))
               .isEmpty() &&
           !managed.hasExpired())
        QThread::msleep(100);
    ASSERT_FALSE(managed.hasExpired()) << "openbox did not start";

    qmtest::TempDir dir;
    const QString root = QString::fromStdString(dir.str());
    ASSERT_TRUE(qmtest::MakeProgramFolders(root));
    const QString folder = root + QStringLiteral("/home/qilmora/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QM_STANDIN_PATH), folder + QStringLiteral("qilmora")));
    QProcessEnvironment env = qmtest::ProgramEnvironment(root);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QM_MESSAGE_LOG"), root + QStringLiteral("/messages.txt"));
    qmtest::StartProgram(program, folder + QStringLiteral("qilmora"), env);
    ASSERT_TRUE(program.waitForStarted(10000));

    const QList<long> area =
        Numbers(XClient(display, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}));
    const QRect work =
        area.size() >= 4 ? QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3])) : QRect(QPoint(0, 0), screen);
    // The manager frames and places the window when it likes: waited for, never timed.
    QRect frame;
    QDeadlineTimer placed(180000); // a first start on a loaded machine builds font caches
    while (!placed.hasExpired() && program.state() == QProcess::Running) {
        frame = FramedWindow(display, program.processId());
        if (!frame.isEmpty() && work.contains(frame)) break;
        QThread::msleep(200);
    }
    ASSERT_EQ(program.state(), QProcess::Running);
    EXPECT_FALSE(frame.isEmpty()) << "no framed window of the program";
    EXPECT_TRUE(work.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " outside the work area " << work.width() << "x"
                                      << work.height();
    // And it stays there: nothing the manager does afterwards takes the status bar off the screen.
    for (int i = 0; i < 10 && work.contains(frame); ++i) {
        QThread::msleep(200);
        frame = FramedWindow(display, program.processId());
        EXPECT_TRUE(work.contains(frame)) << "moved out to " << frame.x() << "," << frame.y();
    }
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/messages.txt")));
}

INSTANTIATE_TEST_SUITE_P(Openbox, WindowPlacement, ::testing::Values(QSize(1366, 768), QSize(1000, 720)),
                         [](const auto& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

} // namespace
