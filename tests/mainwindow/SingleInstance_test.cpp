#include "platform/SingleInstance.h"

#include "tests/common/ProgramStart.h"
#include "tests/common/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using qm::SingleInstance;

QString Str(const qmtest::TempDir& d) { return QString::fromStdString(d.str()); }

// Where no copy listens, a new copy need not keep trying for long before it decides.
constexpr SingleInstance::Retries kQuick{2, 10};

// Runs the event loop until done() or the deadline.
bool SpinUntil(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs a second guard in a thread (its request blocks) while the first one's event loop turns.
SingleInstance::Result RunSecond(const QString& name, const QStringList& folders) {
    std::atomic<bool> finished{false};
    SingleInstance::Result result{};
    std::thread t([&] {
        SingleInstance second(name, folders);
        result = second.CheckInstance();
        finished = true;
    });
    SpinUntil([&] { return finished.load(); }, 30000);
    t.join();
    return result;
}

TEST(SingleInstance, SecondCopyAsksTheFirstOnceAndIsTold) {
    qmtest::TempDir dir;
    SingleInstance first(QStringLiteral("guard-a"), Str(dir));
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activateRequested, [&] { ++activations; });
    ASSERT_EQ(first.CheckInstance(), SingleInstance::Result::First);
    ASSERT_TRUE(first.IsListening());

    // Another name is another program: it runs too.
    SingleInstance other(QStringLiteral("guard-b"), Str(dir));
    EXPECT_EQ(other.CheckInstance(), SingleInstance::Result::First);

    EXPECT_EQ(RunSecond(QStringLiteral("guard-a"), {Str(dir)}), SingleInstance::Result::AnotherRuns);
    EXPECT_TRUE(SpinUntil([&] { return activations > 0; }));
    SpinUntil([] { return false; }, 200);
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, IgnoresAnythingButTheRequest) {
    qmtest::TempDir dir;
    SingleInstance first(QStringLiteral("guard"), Str(dir));
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activateRequested, [&] { ++activations; });
    ASSERT_EQ(first.CheckInstance(), SingleInstance::Result::First);

    const QByteArray token = SingleInstance::RequestToken();
    const QList<QByteArray> junk = {
        QByteArray(),                 // connect and leave
        token.left(token.size() - 1), // the request cut short
        token.toUpper(),              // same length, other bytes
        QByteArray("quit\n"),         // a command the guard does not know
        QByteArray(1 << 20, 'x'),     // a flood
    };
    for (const QByteArray& bytes : junk) {
        QLocalSocket s;
        s.connectToServer(first.ServerPath());
        ASSERT_TRUE(s.waitForConnected(2000));
        s.write(bytes);
        s.flush();
        // The guard hangs up once it has seen the request's length (or the peer leaves).
        SpinUntil([&] { return s.state() == QLocalSocket::UnconnectedState || bytes.size() < token.size(); }, 3000);
        s.abort();
    }
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(activations, 0);

    // It still answers the real request afterwards.
    EXPECT_EQ(RunSecond(QStringLiteral("guard"), {Str(dir)}), SingleInstance::Result::AnotherRuns);
    EXPECT_TRUE(SpinUntil([&] { return activations == 1; }));
}

TEST(SingleInstance, TakesOverTheLockOfACrashedCopy) {
    qmtest::TempDir dir;
    SingleInstance probe(QStringLiteral("guard"), Str(dir));
    // A lock whose owner process no longer exists, and the socket file it left behind.
    QFile lock(probe.LockFilePath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("2147483646\nqilmora\n\n");
    lock.close();
    QFile sock(probe.ServerPath());
    ASSERT_TRUE(sock.open(QIODevice::WriteOnly));
    sock.close();

    SingleInstance first(QStringLiteral("guard"), Str(dir));
    first.SetRetries(kQuick);
    EXPECT_EQ(first.CheckInstance(), SingleInstance::Result::First);
    EXPECT_TRUE(first.IsListening());
}

// Locks that no running copy holds: a crash between the lock's creation and its write, a dead or
// unrelated process, a copy on another host (a shared home). Each is taken over, with and without
// a leftover socket file; the owners are real processes.
TEST(SingleInstance, TakesOverEveryLockNoCopyAnswersFor) {
    QProcess dead;
    dead.start(QStringLiteral("/usr/bin/true"), {});
    ASSERT_TRUE(dead.waitForFinished(10000));
    const QByteArray deadPid = QByteArray::number(dead.processId() ? dead.processId() : 2147483646);
    QProcess live;
    live.start(QStringLiteral("/usr/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(live.waitForStarted(10000));
    const QByteArray livePid = QByteArray::number(live.processId());
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());

    struct Case {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("\x01\xff garbage\nno pid here")},
        {"dead process", deadPid + "\nqilmora\n\n"},
        {"live unrelated process", livePid + "\nqilmora\n\n"},
        {"live process, its own name", livePid + "\nsleep\n\n"},
        {"this very process", self + "\nqilmora\n\n"},
        {"other host", self + "\nqilmora\nsome-other-host\n"},
    };
    for (const Case& c : cases) {
        for (bool socketLeft : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (socketLeft ? ", socket left" : ""));
            qmtest::TempDir dir;
            SingleInstance probe(QStringLiteral("guard"), Str(dir));
            QFile lock(probe.LockFilePath());
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            lock.write(c.content);
            lock.close();
            if (socketLeft) {
                QFile sock(probe.ServerPath());
                ASSERT_TRUE(sock.open(QIODevice::WriteOnly));
                sock.close();
            }
            SingleInstance first(QStringLiteral("guard"), Str(dir));
            first.SetRetries(kQuick);
            EXPECT_EQ(first.CheckInstance(), SingleInstance::Result::First);
            EXPECT_TRUE(first.IsListening());
            // And it answers the next copy.
            EXPECT_EQ(RunSecond(QStringLiteral("guard"), {Str(dir)}), SingleInstance::Result::AnotherRuns);
        }
    }
    live.kill();
    live.waitForFinished(10000);
}

// A live process holds the lock but answers nothing: the lock stays, and the caller is told.
TEST(SingleInstance, ReportsALockHeldByAProcessThatDoesNotAnswer) {
    qmtest::TempDir dir;
    SingleInstance probe(QStringLiteral("guard"), Str(dir));
    QProcess holder; // holds the lock file the way a running copy does
    holder.start(QStringLiteral("/usr/bin/flock"),
                 {probe.LockFilePath(), QStringLiteral("/usr/bin/sleep"), QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted(10000));
    ASSERT_TRUE(SpinUntil([&] { return QFileInfo::exists(probe.LockFilePath()); }));
    QThread::msleep(200);

    SingleInstance second(QStringLiteral("guard"), Str(dir));
    second.SetRetries(kQuick);
    EXPECT_EQ(second.CheckInstance(), SingleInstance::Result::Unresponsive);
    EXPECT_TRUE(QFileInfo::exists(probe.LockFilePath()));
    EXPECT_TRUE(second.UnresponsiveMessage().contains(probe.LockFilePath()));
    holder.kill();
    holder.waitForFinished(10000);
}

// A folder that takes no lock file passes the lock to the next (made owner-only when it is tried);
// a copy started once the first folder takes files again still finds the one that holds it there.
TEST(SingleInstance, ALaterFolderHoldsTheLockWhenAnEarlierTakesNone) {
    qmtest::TempDir dir;
    const QStringList folders{Str(dir) + "/full", Str(dir) + "/fallback/run"};
    SingleInstance first(QStringLiteral("guard"), folders);
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activateRequested, [&] { ++activations; });
    ASSERT_EQ(first.CheckInstance(), SingleInstance::Result::First);
    EXPECT_EQ(first.LockFilePath(), folders[1] + "/guard.lock");
    EXPECT_TRUE(first.IsListening());
    EXPECT_EQ(QFileInfo(folders[1]).permissions() & 0x0077, QFileDevice::Permissions());
    ASSERT_TRUE(QDir().mkdir(folders[0]));
    EXPECT_EQ(RunSecond(QStringLiteral("guard"), folders), SingleInstance::Result::AnotherRuns);
    EXPECT_TRUE(SpinUntil([&] { return activations == 1; }));
    EXPECT_FALSE(QFileInfo::exists(folders[0] + "/guard.lock"));
}

TEST(SingleInstance, WithoutFolderRunsUnguarded) {
    SingleInstance g(QStringLiteral("guard"), QStringLiteral("/nonexistent-folder/xyz"));
    EXPECT_EQ(g.CheckInstance(), SingleInstance::Result::Unavailable);
}

TEST(SingleInstance, BringToFrontRestoresButNeverShows) {
    QWidget w;
    w.show();
    w.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    qm::BringToFront(&w);
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isMaximized());

    QWidget hidden; // still in its login: must stay hidden
    qm::BringToFront(&hidden);
    EXPECT_FALSE(hidden.isVisible());
    qm::BringToFront(nullptr);
}

// Two copies of the real program: the second ends at once with code 0 while the first runs on.
TEST(SingleInstance, SecondProgramCopyEnds) {
    const QString program = QStringLiteral(QM_QILMORA_PATH);
    ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
    qmtest::TempDir dir;
    const QString root = Str(dir);
    ASSERT_TRUE(qmtest::MakeProgramFolders(root));
    ASSERT_TRUE(QDir(root).mkdir("prog"));
    const QString copy = root + "/prog/qilmora";
    ASSERT_TRUE(QFile::copy(program, copy));

    const QProcessEnvironment env = qmtest::ProgramEnvironment(root);

    QProcess first;
    qmtest::StartProgram(first, copy, env);
    ASSERT_TRUE(first.waitForStarted(10000));
    struct Killer {
        QProcess& p;
        ~Killer() {
            p.kill();
            p.waitForFinished(10000);
        }
    } killer{first};

    // Ready once it listens.
    ASSERT_TRUE(qmtest::WaitWhileRunningFor(first, root + "/run/qilmora.sock", 30000));

    QProcess second;
    qmtest::StartProgram(second, copy, env);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
}

// The program itself over an empty lock (what a crash between its creation and its write leaves):
// it starts and listens instead of ending without a word.
TEST(SingleInstance, ProgramStartsOverAnEmptyLock) {
    const QString program = QStringLiteral(QM_QILMORA_PATH);
    ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
    qmtest::TempDir dir;
    const QString root = Str(dir);
    ASSERT_TRUE(qmtest::MakeProgramFolders(root));
    ASSERT_TRUE(QDir(root).mkdir("prog"));
    const QString copy = root + "/prog/qilmora";
    ASSERT_TRUE(QFile::copy(program, copy));
    QFile lock(root + "/run/qilmora.lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();

    const QProcessEnvironment env = qmtest::ProgramEnvironment(root);
    QProcess first;
    qmtest::StartProgram(first, copy, env);
    ASSERT_TRUE(first.waitForStarted(10000));
    EXPECT_TRUE(qmtest::WaitWhileRunningFor(first, root + "/run/qilmora.sock", 30000));
    first.kill();
    first.waitForFinished(10000);
}

} // namespace
