#include "platform/SingleInstance.h"

#include "tests/common/Outside.h"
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Its own names, apart from those of the files compiled with it in one batch.
namespace single_instance_test {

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

// The second account of the tests that plant files; none when files can't be given away (not root).
struct OtherAccount {
    uid_t uid = 0;
    gid_t gid = 0;
    QString name;
};

std::optional<OtherAccount> Nobody() {
    if (::geteuid() != 0) return std::nullopt;
    const passwd* pw = ::getpwnam("nobody");
    if (!pw) return std::nullopt;
    return OtherAccount{pw->pw_uid, pw->pw_gid, QString::fromLocal8Bit(pw->pw_name)};
}

#define REQUIRE_OTHER_ACCOUNT(account)                                                                                 \
    const std::optional<OtherAccount> account = Nobody();                                                              \
    if (!account) {                                                                                                    \
        if (qmtest::InCI()) FAIL() << "the test needs root (to give files away) and the account nobody";               \
        GTEST_SKIP() << "needs root (to give files away) and the account nobody";                                      \
    }

// A process of the other account: it holds the lock file (made with its pid, owned by it) and/or
// listens at the socket's name, and counts the connections and bytes that reach it. The socket is
// bound before the process becomes the other account; not given to it, only its peer credentials
// tell whose it is.
class OtherAccountProcess {
public:
    OtherAccountProcess(const OtherAccount& who, const QString& lockPath, const QString& socketPath,
                        bool giveSocket = true) {
        int stop[2], result[2], ready[2];
        if (::pipe2(stop, O_CLOEXEC) != 0 || ::pipe2(result, O_CLOEXEC) != 0 || ::pipe2(ready, O_CLOEXEC) != 0) return;
        const QByteArray lock = QFile::encodeName(lockPath), sock = QFile::encodeName(socketPath);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(stop[1]);
            ::close(result[0]);
            ::close(ready[0]);
            int lfd = -1, sfd = -1;
            if (!lock.isEmpty()) {
                lfd = ::open(lock.constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
                char text[32];
                const int n = std::snprintf(text, sizeof text, "%d\nqilmora\n\n", int(::getpid()));
                if (lfd < 0 || ::write(lfd, text, size_t(n)) != n || ::fchown(lfd, who.uid, who.gid) != 0 ||
                    ::flock(lfd, LOCK_EX) != 0)
                    _exit(2);
            }
            if (!sock.isEmpty()) {
                sfd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                std::strncpy(addr.sun_path, sock.constData(), sizeof addr.sun_path - 1);
                if (sfd < 0 || ::bind(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                    (giveSocket && ::chown(sock.constData(), who.uid, who.gid) != 0) ||
                    ::chmod(sock.constData(), 0777) != 0)
                    _exit(2);
            }
            if (::setresgid(who.gid, who.gid, who.gid) != 0 || ::setresuid(who.uid, who.uid, who.uid) != 0) _exit(2);
            if (sfd >= 0 && ::listen(sfd, 16) != 0) _exit(2);
            if (::write(ready[1], "r", 1) != 1) _exit(2);
            int counts[2] = {0, 0};
            for (;;) {
                pollfd fds[2] = {{stop[0], POLLIN, 0}, {sfd, POLLIN, 0}};
                if (::poll(fds, sfd >= 0 ? 2 : 1, -1) < 0) continue;
                if (fds[0].revents) break;
                const int c = ::accept(sfd, nullptr, nullptr);
                if (c < 0) continue;
                ++counts[0];
                pollfd in{c, POLLIN, 0};
                char buf[256];
                for (ssize_t got; ::poll(&in, 1, 300) > 0 && (got = ::read(c, buf, sizeof buf)) > 0;)
                    counts[1] += int(got);
                ::close(c);
            }
            if (::write(result[1], counts, sizeof counts) != sizeof counts) _exit(2);
            _exit(0);
        }
        ::close(stop[0]);
        ::close(result[1]);
        ::close(ready[1]);
        stop_ = stop[1];
        result_ = result[0];
        char r = 0;
        ready_ = pid_ > 0 && ::read(ready[0], &r, 1) == 1;
        ::close(ready[0]);
    }
    ~OtherAccountProcess() { Stop(); }
    bool Ready() const { return ready_; }
    // Ends the process: the connections it accepted and the bytes it read.
    std::pair<int, int> Stop() {
        if (pid_ <= 0) return counts_;
        ::close(stop_);
        int counts[2] = {-1, -1};
        if (::read(result_, counts, sizeof counts) == sizeof counts) counts_ = {counts[0], counts[1]};
        ::close(result_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return counts_;
    }

private:
    pid_t pid_ = -1;
    int stop_ = -1, result_ = -1;
    bool ready_ = false;
    std::pair<int, int> counts_{-1, -1};
};

// What a new copy decided, run in a thread while this one's event loop turns.
struct Outcome {
    SingleInstance::Result result{};
    QString lockPath;
    QStringList passedOver;
};

Outcome RunCopy(const QString& name, const QStringList& folders) {
    std::atomic<bool> finished{false};
    Outcome out;
    std::thread t([&] {
        SingleInstance copy(name, folders);
        copy.SetRetries(kQuick);
        out.result = copy.CheckInstance();
        out.lockPath = copy.LockFilePath();
        out.passedOver = copy.PassedOver();
        finished = true;
    });
    SpinUntil([&] { return finished.load(); }, 30000);
    t.join();
    return out;
}

// Another account can neither keep the clerk's copy from starting nor receive its requests: a
// folder, lock or socket the guard meets must be the clerk's own (a real owner-only folder, a peer
// running as the clerk). Each planted folder is tried where the guard takes its lock (first) and
// where it only asks (after the folder that took it, as /dev/shm after the runtime folder).
TEST(SingleInstance, AnotherAccountsFoldersLocksAndSocketsArePassedOverAndSaid) {
    REQUIRE_OTHER_ACCOUNT(other);
    enum Plant { ForeignLock, ForeignListening, LinkToForeign, OwnHeldByCopy, OwnWithForeignPeer };
    struct Case {
        const char* name;
        Plant plant;
        SingleInstance::Result expected;
    } cases[] = {
        {"another uid's folder with a lock only", ForeignLock, SingleInstance::Result::First},
        {"another uid's folder with a lock and a listening socket", ForeignListening, SingleInstance::Result::First},
        {"a link to another uid's folder", LinkToForeign, SingleInstance::Result::First},
        {"the clerk's folder held by a live copy", OwnHeldByCopy, SingleInstance::Result::AnotherRuns},
        // A live process of the clerk's holds the lock, the socket answers as another account: not
        // asked; the clerk is told of both, and may remove only the own lock.
        {"the clerk's folder with a socket whose peer is another uid", OwnWithForeignPeer,
         SingleInstance::Result::Unresponsive},
    };
    for (const Case& c : cases) {
        for (const bool plantedFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (plantedFirst ? ", tried first" : ", asked after"));
            qmtest::TempDir dir;
            const QString planted = Str(dir) + "/planted", own = Str(dir) + "/own", theirs = Str(dir) + "/theirs";
            const QString folder = c.plant == LinkToForeign ? theirs : planted;
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QDir().mkpath(own)); // the runtime folder is there; a later one is made when tried
            ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
            const QByteArray f = QFile::encodeName(folder);
            const bool foreign = c.plant == ForeignLock || c.plant == ForeignListening || c.plant == LinkToForeign;
            if (foreign) {
                ASSERT_EQ(::chown(f.constData(), other->uid, other->gid), 0);
                ASSERT_EQ(::chmod(f.constData(), 0777), 0);
            } else {
                ASSERT_EQ(::chmod(f.constData(), 0700), 0);
            }
            if (c.plant == LinkToForeign) {
                ASSERT_TRUE(QFile::link(theirs, planted));
            }
            const QString lock = folder + "/guard.lock", sock = folder + "/guard.sock";

            std::optional<OtherAccountProcess> process;
            std::unique_ptr<SingleInstance> copy;
            QProcess holder; // the clerk's own process holding the lock file, as a running copy does
            struct Killer {
                QProcess& p;
                ~Killer() {
                    p.kill();
                    p.waitForFinished(10000);
                }
            } killer{holder};
            int activations = 0;
            if (c.plant == OwnHeldByCopy) {
                copy = std::make_unique<SingleInstance>(QStringLiteral("guard"), planted);
                QObject::connect(copy.get(), &SingleInstance::activateRequested, [&] { ++activations; });
                ASSERT_EQ(copy->CheckInstance(), SingleInstance::Result::First);
            } else if (c.plant == OwnWithForeignPeer) {
                holder.start(QStringLiteral("/usr/bin/flock"),
                             {lock, QStringLiteral("/usr/bin/sleep"), QStringLiteral("60")});
                ASSERT_TRUE(holder.waitForStarted(10000));
                ASSERT_TRUE(SpinUntil([&] { return QFileInfo::exists(lock); }));
                process.emplace(*other, QString(), sock, false);
            } else {
                process.emplace(*other, lock, c.plant == ForeignLock ? QString() : sock);
            }
            if (process) {
                ASSERT_TRUE(process->Ready());
            }

            const QStringList folders = plantedFirst ? QStringList{planted, own} : QStringList{own, planted};
            const Outcome out = RunCopy(QStringLiteral("guard"), folders);
            EXPECT_EQ(out.result, c.expected);
            const QString said = out.passedOver.join('|');
            if (c.plant == OwnHeldByCopy) {
                EXPECT_TRUE(SpinUntil([&] { return activations == 1; }));
                EXPECT_TRUE(said.isEmpty()) << said.toStdString();
                continue;
            }
            // Not asked, not offered for deletion; said once, naming the folder or the peer.
            if (c.plant == OwnWithForeignPeer) EXPECT_EQ(out.lockPath, lock);
            else EXPECT_EQ(out.lockPath, own + "/guard.lock");
            EXPECT_EQ(out.passedOver.size(), 1) << said.toStdString();
            if (c.plant == LinkToForeign)
                EXPECT_TRUE(said.contains(planted) && said.contains("链接")) << said.toStdString();
            else if (c.plant == OwnWithForeignPeer)
                EXPECT_TRUE(said.contains(sock) && said.contains(other->name)) << said.toStdString();
            else EXPECT_TRUE(said.contains(folder) && said.contains(other->name)) << said.toStdString();
            const auto [connections, bytes] = process->Stop();
            EXPECT_EQ(bytes, 0);
            if (foreign) {
                EXPECT_EQ(connections, 0);
            }
            EXPECT_TRUE(QFileInfo::exists(lock)); // the lock of a live process stays where it is
        }
    }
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

// The program itself, its runtime folder holding a lock no process holds and a socket that another
// account answers: it neither sends that socket its request nor ends without a word; it starts,
// says whose socket it passed over, and listens in its place.
TEST(SingleInstance, ProgramPassesOverASocketOfAnotherAccount) {
    REQUIRE_OTHER_ACCOUNT(other);
    const QString program = QStringLiteral(QM_STANDIN_PATH);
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
    const QString sock = root + "/run/qilmora.sock";
    OtherAccountProcess planted(*other, QString(), sock, false);
    ASSERT_TRUE(planted.Ready());

    QProcessEnvironment env = qmtest::ProgramEnvironment(root);
    const QString log = root + "/messages.txt";
    env.insert("QM_MESSAGE_LOG", log);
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
    const auto said = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // Ready once the socket at the name answers as the program.
    const auto peerPid = [&]() -> qint64 {
        QLocalSocket s;
        s.connectToServer(sock);
        if (!s.waitForConnected(500)) return -1;
        ucred peer{};
        socklen_t size = sizeof peer;
        const int got = ::getsockopt(int(s.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size);
        s.abort();
        return got == 0 ? peer.pid : -1;
    };
    QDeadlineTimer ready(60000);
    while (first.state() == QProcess::Running && peerPid() != first.processId() && !ready.hasExpired())
        first.waitForFinished(100);
    ASSERT_EQ(first.state(), QProcess::Running) << said().toStdString();
    EXPECT_EQ(peerPid(), first.processId());
    // The program may say it after it listens: its line is waited for.
    const auto told = [&] { return said().contains(QDir::toNativeSeparators(sock)) && said().contains(other->name); };
    for (QDeadlineTimer until(60000); !told() && first.state() == QProcess::Running && !until.hasExpired();)
        first.waitForFinished(100);
    EXPECT_TRUE(told()) << said().toStdString();
    EXPECT_EQ(said().count(other->name), 1) << said().toStdString();
    EXPECT_EQ(planted.Stop().second, 0);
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

} // namespace single_instance_test
#undef REQUIRE_OTHER_ACCOUNT
