// The upgrade's hand-shake with real processes: the program's helper mode swaps the files and starts
// the new program (the program's stand-in, its real start-up), which counts as working only once its
// main window has been up with its event loop running; later starts of the program finish or undo
// the upgrade. The old program is the small test program (it tells that it runs by its ".started"
// file), except where a start of the old program itself is looked at.
#include "mainwindow/LoginPassword.h"
#include "platform/IniFile.h"
#include "tests/common/ProgramStart.h"
#include "tests/mainwindow/outside/UpgradeSite.h"
#include "upgrade/StartHandShake.h"
#include "upgrade/UpgradeHelper.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <vector>

namespace {

using qmtest::Md5Sum;
using qmtest::QS;
using qmtest::ReadAll;
using qmtest::WaitUntil;

const QString kRestoreQuestion = QStringLiteral("上次升级的新版程序没有正常运行，是否恢复旧版程序？");
const QString kUpgrading = QStringLiteral("正在升级程序，请在升级完成后再启动程序。");

bool ProcessRuns(qint64 pid) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() && stat.at(close + 2) != 'Z';
}

class UpgradeHandShake : public ::testing::Test {
protected:
    void SetUp() override {
        root = QS(dir.path());
        ASSERT_TRUE(qmtest::MakeProgramFolders(root));
        folder = root + "/bin";
        ASSERT_TRUE(QDir().mkpath(folder));
        program = folder + "/qilmora";
        log = root + "/messages.log";
        up = root + "/up";
    }
    void TearDown() override {
        for (const qint64 pid : {UpPid(), OldPid()})
            if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
        for (QProcess* p : started) {
            p->kill();
            p->waitForFinished(10000);
            delete p;
        }
    }

    static void Copy(const char* from, const QString& to, bool changed = false) {
        QFile::remove(to);
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(from), to));
        // The new program differs from the old one even where both are the stand-in.
        if (changed) {
            QFile f(to);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("a newer build\n");
        }
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The old program in place and the new one downloaded beside it.
    void Place(const char* oldProgram, const char* newProgram) {
        Copy(oldProgram, program);
        Copy(newProgram, program + ".new", true);
        oldSum = Md5Sum(program);
        newSum = Md5Sum(program + ".new");
    }

    QProcessEnvironment Env(const QList<QPair<QString, QString>>& extra = {}) const {
        QProcessEnvironment env = qmtest::ProgramEnvironment(root);
        env.insert("QM_MESSAGE_LOG", log);
        env.insert("QM_UP_FILE", up);
        env.insert("QM_UPGRADE_START_MS", "60000");
        for (const auto& [name, value] : extra) env.insert(name, value);
        return env;
    }

    QProcess* Start(const QString& exe, const QStringList& args, const QProcessEnvironment& env) {
        auto* p = new QProcess;
        started.push_back(p);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(folder);
        // The programs the helper starts inherit these; a pipe would outlive the test.
        p->setStandardOutputFile(root + "/output.log", QIODevice::Append);
        p->setStandardErrorFile(root + "/output.log", QIODevice::Append);
        p->start(exe, args);
        return p;
    }
    // Runs Exe to its end; its exit code (-1 when it did not end or crashed).
    int Run(const QString& exe, const QStringList& args, const QProcessEnvironment& env) {
        QProcess* p = Start(exe, args, env);
        if (!p->waitForFinished(150000) || p->exitStatus() != QProcess::NormalExit) return -1;
        return p->exitCode();
    }
    QProcess* StartHelper(const QProcessEnvironment& env, qint64 oldPid = 999999999) {
        return Start(QStringLiteral(QM_STANDIN_PATH), {qm::kApplyUpgradeArg, program, QString::number(oldPid)}, env);
    }
    int RunHelper(const QProcessEnvironment& env) {
        return Run(QStringLiteral(QM_STANDIN_PATH), {qm::kApplyUpgradeArg, program, "999999999"}, env);
    }
    int RunProgram(const QProcessEnvironment& env) { return Run(program, {}, env); }

    QString Said() const { return QString::fromUtf8(ReadAll(log)); }
    qint64 UpPid() const { return ReadAll(up).trimmed().toLongLong(); }
    qint64 OldPid() const { return ReadAll(program + ".started").trimmed().toLongLong(); }
    QString Record() const { return QString::fromUtf8(ReadAll(qm::UpgradeStateFile(program))); }
    bool HasOld() const { return QFileInfo::exists(program + ".old"); }
    // The old program, put back and started.
    void ExpectOldRestoredAndRunning() {
        EXPECT_EQ(Md5Sum(program), oldSum);
        EXPECT_FALSE(HasOld());
        EXPECT_FALSE(QFileInfo::exists(qm::UpgradeStateFile(program)));
        EXPECT_TRUE(WaitUntil([&] { return ProcessRuns(OldPid()); }, 60000)) << Said().toStdString();
        // Nothing is left of a helper that was killed while it waited.
        EXPECT_TRUE(MarkersLeft().isEmpty()) << MarkersLeft().join(' ').toStdString();
    }
    // Waits until the stand-in that last showed its main window has ended.
    void WaitForUpProgramToEnd() {
        ASSERT_TRUE(WaitUntil([&] { return UpPid() > 0; }, 90000)) << Said().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return !ProcessRuns(UpPid()); }, 60000));
    }
    void SetLoginPassword(const QString& password) {
        qm::IniFile ini(folder + "/Tessarin.ini");
        ASSERT_TRUE(ini.WriteString("Main", QStringLiteral("登录密码"), qm::MakeLoginHash(password, 1000)));
    }
    QStringList MarkersLeft() const {
        return QDir(root + "/run").entryList({"qilmora-upgrade-*"}, QDir::Files | QDir::System);
    }

    qmtest::TempDir dir;
    QString root, folder, program, log, up, oldSum, newSum;
    std::vector<QProcess*> started;
};

// The helper's start of the new program: the program that ends after its main window or at its
// login prompt is replaced by the old one again and the clerk told how far it came; one whose clerk
// takes longer at the login prompt than the helper's wait is kept.
TEST_F(UpgradeHandShake, TheNewProgramCountsOnlyOnceItsMainWindowHasBeenUpAWhile) {
    const struct {
        const char* die;
        bool login;
        QString said; // after "新版程序"
    } cases[] = {
        {"main", false, "打开主窗口后不久退出（退出代码1）"},
        {"main", true, "打开主窗口后不久退出（退出代码1）"},
        {"login", true, "在登录窗口打开后退出（退出代码1）"},
        {"start", false, "启动后立即退出（退出代码1）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.die) + (c.login ? " with a login" : ""));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile::remove(log);
        QFile::remove(up);
        Place(QM_NEW_PROGRAM_PATH, QM_STANDIN_PATH);
        if (c.login) SetLoginPassword("pw");
        EXPECT_EQ(RunHelper(Env({{"QM_TEST_DIE", c.die}, {"QM_LOGIN_PASSWORD", "pw"}})), 1);
        EXPECT_EQ(Said(),
                  "Kelvanor\t新版程序" + c.said + "，已经恢复旧版程序，升级没有完成。\n已经重新启动旧版程序。\n");
        ExpectOldRestoredAndRunning();
        EXPECT_TRUE(MarkersLeft().isEmpty()) << MarkersLeft().join(' ').toStdString();
        ::kill(static_cast<pid_t>(OldPid()), SIGKILL);
    }
}

// A clerk slow at the new program's login prompt: the helper waits (its limit is 10 s here), and a
// start meanwhile is told the upgrade runs instead of taking the program's place; the upgrade is
// kept with the old program beside it until a later start has reached its main window too.
TEST_F(UpgradeHandShake, ALoginPromptWaitsForTheClerkAndTheOldProgramGoesAfterALaterStart) {
    Place(QM_NEW_PROGRAM_PATH, QM_STANDIN_PATH);
    SetLoginPassword("pw");
    const auto env =
        Env({{"QM_LOGIN_PASSWORD", "pw"}, {"QM_LOGIN_WAIT_MS", "13000"}, {"QM_UPGRADE_START_MS", "10000"}});
    QProcess* helper = StartHelper(env);
    // The new program's login prompt is up once it has told the helper.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QStringList m = MarkersLeft();
            return m.size() == 1 && ReadAll(root + "/run/" + m.first()) == "login";
        },
        90000));
    EXPECT_EQ(RunProgram(Env()), 0);
    EXPECT_EQ(Said(), "Kelvanor\t" + kUpgrading + "\n");
    ASSERT_TRUE(helper->waitForFinished(120000));
    EXPECT_EQ(helper->exitCode(), 0) << Said().toStdString();
    EXPECT_EQ(Said(), "Kelvanor\t" + kUpgrading + "\n");
    EXPECT_EQ(Md5Sum(program), newSum);
    EXPECT_EQ(Md5Sum(program + ".old"), oldSum);
    EXPECT_TRUE(Record().contains("confirmed=1")) << Record().toStdString();
    EXPECT_TRUE(ProcessRuns(UpPid()));
    ::kill(static_cast<pid_t>(UpPid()), SIGKILL);

    // The next start that reaches its main window ends the upgrade: the old program goes.
    QFile::remove(up);
    Start(program, {}, Env({{"QM_LOGIN_PASSWORD", "pw"}}));
    ASSERT_TRUE(WaitUntil([&] { return UpPid() > 0; }, 90000));
    EXPECT_TRUE(WaitUntil([&] { return !HasOld() && !QFileInfo::exists(qm::UpgradeStateFile(program)); }, 30000));
    EXPECT_EQ(Md5Sum(program), newSum);
    EXPECT_TRUE(MarkersLeft().isEmpty());
}

// Kept by the helper, the new program dies at its next start: the start after that asks, and Yes
// puts the old program back and runs it, No goes on with the new one (which, once up, is kept).
TEST_F(UpgradeHandShake, ANewProgramThatDiesAtALaterStartIsOfferedBack) {
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restored" : "kept");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile::remove(log);
        QFile::remove(up);
        Place(QM_NEW_PROGRAM_PATH, QM_STANDIN_PATH);
        ASSERT_EQ(RunHelper(Env()), 0) << Said().toStdString();
        ::kill(static_cast<pid_t>(UpPid()), SIGKILL);
        EXPECT_TRUE(WaitUntil([&] { return !ProcessRuns(UpPid()); }));
        EXPECT_EQ(RunProgram(Env({{"QM_TEST_DIE", "main"}})), 1);
        EXPECT_TRUE(HasOld());
        EXPECT_EQ(Said(), "");

        QFile::remove(up);
        QProcess* next = Start(program, {}, Env({{"QM_MESSAGE_ANSWER", restore ? "yes" : "no"}}));
        ASSERT_TRUE(WaitUntil([&] { return !Said().isEmpty(); }, 90000));
        EXPECT_EQ(Said(), "Kelvanor\t" + kRestoreQuestion + "\n");
        if (restore) {
            // The old program took this start's place.
            ExpectOldRestoredAndRunning();
            EXPECT_EQ(OldPid(), next->processId());
        } else {
            ASSERT_TRUE(
                WaitUntil([&] { return !HasOld() && !QFileInfo::exists(qm::UpgradeStateFile(program)); }, 60000));
            EXPECT_EQ(Md5Sum(program), newSum);
        }
        next->kill();
    }
}

// The helper killed at each step of its work: the next start finds what it left. Before the
// rename the old program stays and runs as it was; after it, the next start of the new program is
// the one judged (a start that dies leaves the offer to the one after); a new program started just
// before the helper died goes on and confirms itself.
TEST_F(UpgradeHandShake, AHelperKilledAtAnyStepLeavesTheNextStartToJudge) {
    const struct {
        const char* step;
        bool swapped;
        const char* die; // the new program, started by the helper or at the next start
    } cases[] = {
        {"OldEnd", false, ""},       {"OldKept", false, ""},  {"Swapped", true, "main"},
        {"StartWait", true, "main"}, {"StartWait", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + c.die);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile::remove(log);
        QFile::remove(up);
        // Before the swap the program at its name is the old one: then it is the stand-in.
        if (c.swapped) Place(QM_NEW_PROGRAM_PATH, QM_STANDIN_PATH);
        else Place(QM_STANDIN_PATH, QM_NEW_PROGRAM_PATH);
        const auto dying = Env({{"QM_TEST_DIE", c.die}, {"QM_UPGRADE_STOP_AT", c.step}});
        EXPECT_EQ(Run(QStringLiteral(QM_STANDIN_PATH), {qm::kApplyUpgradeArg, program, "999999999"}, dying), -1);
        if (!c.swapped) {
            EXPECT_EQ(Md5Sum(program), oldSum);
            EXPECT_EQ(RunProgram(Env({{"QM_TEST_DIE", "main"}})), 1);
            EXPECT_EQ(Said(), "");
            EXPECT_FALSE(HasOld());
            EXPECT_FALSE(QFileInfo::exists(qm::UpgradeStateFile(program)));
            EXPECT_TRUE(QFileInfo::exists(program + ".new"));
            continue;
        }
        EXPECT_EQ(Md5Sum(program), newSum);
        if (qstrcmp(c.step, "StartWait") == 0) {
            if (*c.die) {
                WaitForUpProgramToEnd();
            } else {
                // Left alone, the new program confirms its own start; the helper's marker goes too.
                ASSERT_TRUE(WaitUntil([&] { return Record().contains("confirmed=1"); }, 90000));
                EXPECT_TRUE(WaitUntil([&] { return MarkersLeft().isEmpty(); }, 10000))
                    << MarkersLeft().join(' ').toStdString();
                EXPECT_TRUE(HasOld());
                EXPECT_EQ(Said(), "");
                continue;
            }
        } else {
            // Not started by the helper: this start is the one judged, and it dies.
            EXPECT_EQ(RunProgram(Env({{"QM_TEST_DIE", c.die}})), 1);
            EXPECT_EQ(Said(), "");
        }
        Start(program, {}, Env({{"QM_MESSAGE_ANSWER", "yes"}}));
        ASSERT_TRUE(WaitUntil([&] { return !Said().isEmpty(); }, 90000));
        EXPECT_EQ(Said(), "Kelvanor\t" + kRestoreQuestion + "\n");
        ExpectOldRestoredAndRunning();
        ::kill(static_cast<pid_t>(OldPid()), SIGKILL);
    }
}

// A start while the helper waits for the old program to end is told the upgrade runs; the swap then
// goes on and the new program is up without a word of failure.
TEST_F(UpgradeHandShake, AStartWhileTheOldProgramEndsIsToldTheUpgradeRuns) {
    Place(QM_STANDIN_PATH, QM_NEW_PROGRAM_PATH);
    QProcess old;
    old.start("sleep", {"60"});
    ASSERT_TRUE(old.waitForStarted());
    QProcess* helper = StartHelper(Env(), old.processId());
    ASSERT_TRUE(WaitUntil([&] { return Record().contains("helper="); }, 60000));
    EXPECT_EQ(RunProgram(Env()), 0);
    EXPECT_EQ(Said(), "Kelvanor\t" + kUpgrading + "\n");
    old.kill();
    old.waitForFinished();
    ASSERT_TRUE(helper->waitForFinished(120000));
    EXPECT_EQ(helper->exitCode(), 0) << Said().toStdString();
    EXPECT_EQ(Said(), "Kelvanor\t" + kUpgrading + "\n");
    EXPECT_EQ(Md5Sum(program), newSum);
    EXPECT_EQ(Md5Sum(program + ".old"), oldSum);
    EXPECT_TRUE(ProcessRuns(OldPid())); // the small program is the new one here
}

} // namespace
