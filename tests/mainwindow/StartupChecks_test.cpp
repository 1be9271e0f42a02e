#include "mainwindow/StartupChecks.h"

#include "platform/Folders.h"
#include "platform/Messages.h"
#include "tests/common/ProgramStart.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/TempDir.h"
#include "upgrade/UpgradeConfig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <vector>

namespace {

QByteArray ReadFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct LocationCase {
    const char* app;
    const char* temp;
    const char* desktop;
    const char* home;
    QString expected;
    bool writable = true;
};

TEST(StartupChecks, RefusesArchiveManagerAndDesktopFolders) {
    const QString none;
    const LocationCase cases[] = {
        {"/tmp/.fr-Xb12Qz/", "/tmp/", "/home/u/Desktop/", "/home/u/", qm::RunFromTempMessage},
        {"/tmp/ark-aB3dEf/qilmora/bin/", "/tmp/", "/home/u/Desktop/", "/home/u/", qm::RunFromTempMessage},
        {"/tmp/.ark-aB3dEf/", "/tmp/", "/home/u/Desktop/", "/home/u/", qm::RunFromTempMessage},
        {"/TMP/xa-91KQ2w/", "/tmp", "/home/u/Desktop", "/home/u", qm::RunFromTempMessage}, // letter case
        {"/tmp/qilmora/build/release/", "/tmp/", "/home/u/Desktop/", "/home/u/", none},    // a checkout in /tmp
        {"/tmp/", "/tmp/", "/home/u/Desktop/", "/home/u/", none},
        {"/tmp/ark/", "/tmp/", "/home/u/Desktop/", "/home/u/", none}, // no prefix, only a name
        {"/tmp/my.fr-copy/", "/tmp/", "/home/u/Desktop/", "/home/u/", none},
        {"/opt/xa-tools/", "/tmp/", "/home/u/Desktop/", "/home/u/", none}, // not below the temporary folder
        // Read-only: its own reason first, the archive's hint after it; in an archive manager's folder
        // the hint alone.
        {"/opt/qilmora/", "/tmp/", "/home/u/Desktop/", "/home/u/", qm::ReadOnlyFolderMessage("/opt/qilmora/", none),
         false},
        {"/tmp/unpacked/", "/tmp/", "/home/u/Desktop/", "/home/u/", qm::ReadOnlyFolderMessage("/tmp/unpacked/", none),
         false},
        {"/tmp/.fr-Xb12Qz/", "/tmp/", "/home/u/Desktop/", "/home/u/", qm::RunFromTempMessage, false},
        {"/tmpfiles/.fr-x/", "/tmp/", "/home/u/Desktop/", "/home/u/", none}, // whole folder names
        {"/home/u/Desktop/prog/", "/tmp/", "/home/u/Desktop/", "/home/u/", qm::RunFromDesktopMessage},
        {"/home/u/Desktop/", "/tmp/", "/home/u/Desktop/", "/home/u/", qm::RunFromDesktopMessage},
        {"/home/u/Desktop/../prog/", "/tmp/", "/home/u/Desktop/", "/home/u/", none},
        {"/home/u/prog/", "/tmp/", "/home/u/", "/home/u/", none},     // desktop = home
        {"/home/u/prog/", "/tmp/", "/", "/home/u/", none},            // desktop unknown
        {"/home/u/prog/", "/", "/home/u/Desktop/", "/home/u/", none}, // odd TMPDIR
        {"/opt/qilmora/", "/tmp/", "/home/u/Desktop/", "/home/u/", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::StartLocationProblem(c.app, c.temp, c.desktop, c.home, c.writable), c.expected)
            << c.app << " " << c.temp;
}

// Sets environment variables for a scope.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->wasSet ? qputenv(it->name, it->value) : qunsetenv(it->name);
    }
    void Set(const char* name, const QString& value) {
        saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, QFile::encodeName(value));
    }

private:
    struct Saved {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

TEST(StartupChecks, ShowsTheRefusalAsWarning) {
    // Temporary and home folders of its own, side by side: where the machine keeps them (a home
    // below the temporary folder, say) must not decide the outcome.
    qmtest::TempDir dir;
    const QString root = QString::fromStdString(dir.str());
    ScopedEnv env;
    env.Set("TMPDIR", root + "/tmp");
    env.Set("HOME", root + "/home");
    env.Set("XDG_CONFIG_HOME", root + "/home/.config");
    ASSERT_TRUE(QDir().mkpath(root + "/home/Desktop"));
    const QString unpacked = root + "/tmp/.fr-Q7x2Lm/";
    ASSERT_TRUE(QDir().mkpath(unpacked));
    qm::SetProgramDirForTesting(unpacked);
    qmtest::ScriptedMessages msgs;
    EXPECT_FALSE(qm::CheckStartLocation());
    qm::SetProgramDirForTesting(QString());
    ASSERT_EQ(msgs.All().size(), 1u);
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Warning);
    EXPECT_EQ(msgs.Last().text, qm::RunFromTempMessage);
    EXPECT_EQ(msgs.Last().caption, qm::kMsgCaption);
}

// The program's start-up (its stand-in, whose messages go to a file): a copy in an ordinary folder
// below the temporary folder starts (it creates its data folders and keeps running); a copy in an
// archive manager's folder ends with the message.
TEST(StartupChecks, ProgramRunsFromTemporaryFolderButNotFromArchiveManagerFolder) {
    const QString program = QStringLiteral(QM_STANDIN_PATH);
    ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
    qmtest::TempDir dir;
    const QString root = QString::fromStdString(dir.str());
    ASSERT_TRUE(qmtest::MakeProgramFolders(root));
    QProcessEnvironment env = qmtest::ProgramEnvironment(root);
    env.insert("QM_MESSAGE_LOG", root + "/messages.txt");

    // Started by the upgrade's helper (here: this process), the program removes the helper's marker
    // once its window is up, and only then.
    const QString marker = root + "/run/qilmora-upgrade-" + QString::number(QCoreApplication::applicationPid());
    ASSERT_TRUE(QFile(marker).open(QIODevice::WriteOnly));

    // The archive manager's folder first: the program ends at once, having said why.
    const QString unpacked = root + "/tmp/.fr-K2w9Zq/";
    ASSERT_TRUE(QDir().mkpath(unpacked));
    ASSERT_TRUE(QFile::copy(program, unpacked + "qilmora"));
    QProcess refused;
    qmtest::StartProgram(refused, unpacked + "qilmora", env);
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_EQ(refused.exitCode(), 0);
    QFile log(root + "/messages.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()), qm::kMsgCaption + "\t" + qm::RunFromTempMessage + "\n");
    log.close();
    EXPECT_FALSE(QFileInfo::exists(unpacked + "票据模版"));
    EXPECT_TRUE(QFileInfo::exists(marker));
    ASSERT_TRUE(QFile::remove(unpacked + "qilmora"));

    // A checkout in the temporary folder: the main window comes up and makes its folders.
    const QString checkout = root + "/tmp/qilmora/build/";
    ASSERT_TRUE(QDir().mkpath(checkout));
    ASSERT_TRUE(QFile::copy(program, checkout + "qilmora"));
    ASSERT_TRUE(QFile::remove(root + "/messages.txt"));
    QProcess runs;
    qmtest::StartProgram(runs, checkout + "qilmora", env);
    ASSERT_TRUE(runs.waitForStarted(10000));
    EXPECT_TRUE(qmtest::WaitWhileRunningFor(runs, checkout + "打印记录", 60000));
    QDeadlineTimer painted(60000);
    while (QFileInfo::exists(marker) && runs.state() == QProcess::Running && !painted.hasExpired())
        runs.waitForFinished(50);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(runs.state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo::exists(root + "/messages.txt"));
    runs.kill();
    runs.waitForFinished(10000);
}

// The program run by an account that can't write its folder, or can't read its own settings file:
// one box, naming the folder or the file and why, before anything else (the account here is
// "nobody", the folder and files made by this process).
TEST(StartupChecks, AFolderOrSettingsFileTheClerkCantUseIsSaidOnceWithItsReason) {
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (!nobody) {
        if (std::getenv("CI")) FAIL() << "the test needs root (to run as another account) and the account nobody";
        GTEST_SKIP() << "needs root and the account nobody";
    }
    const QString program = QStringLiteral(QM_STANDIN_PATH);
    for (const bool folderWritable : {false, true}) {
        SCOPED_TRACE(folderWritable ? "unreadable settings" : "read-only folder");
        qmtest::TempDir dir;
        const QString root = QString::fromStdString(dir.str());
        ASSERT_TRUE(qmtest::MakeProgramFolders(root));
        const QString folder = root + "/opt/";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(program, folder + "qilmora"));
        const QString log = root + "/messages.txt";
        ASSERT_TRUE(QFile(log).open(QIODevice::WriteOnly));
        const QString ini = folder + "Tessarin.ini";
        for (const QString& p : {root, root + "/run", root + "/tmp", root + "/home", log})
            ASSERT_EQ(::chown(QFile::encodeName(p).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        ::chmod(QFile::encodeName(root).constData(), 0755);
        if (folderWritable) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Main]\r\n");
            f.close();
            ASSERT_EQ(::chown(QFile::encodeName(ini).constData(), nobody->pw_uid, nobody->pw_gid), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0), 0);
        }
        QProcessEnvironment env = qmtest::ProgramEnvironment(root);
        env.insert("QM_MESSAGE_LOG", log);
        env.insert("QM_STARTUP_PROBE", "1");
        QProcess run;
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(root);
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        run.setChildProcessModifier([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
                _exit(97);
        });
        run.start(folder + "qilmora", {});
        ASSERT_TRUE(run.waitForFinished(120000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        const QString said = QString::fromUtf8(ReadFileBytes(log));
        if (!folderWritable) {
            EXPECT_EQ(said, qm::kMsgCaption + "\t" + qm::ReadOnlyFolderMessage(folder, "没有写入的权限") + "\n");
        } else {
            EXPECT_EQ(said.count(qm::kMsgCaption + "\t"), 1) << said.toStdString();
            EXPECT_TRUE(said.startsWith(qm::kMsgCaption + QStringLiteral("\t配置文件“%1”没有读取").arg(ini)))
                << said.toStdString();
        }
    }
}

// The start-up as the speed script times it: the printers asked for on a thread while the windows
// are built, the main window painted once, the data window built right after it, then the program
// ends (QM_STARTUP_PROBE) with the time and the CPU seconds it took to the first paint and whether
// the data window was there, having made its folders and shown no message.
TEST(StartupChecks, ProgramPaintsItsWindowUnderTheStartupProbe) {
    const QString program = QStringLiteral(QM_STANDIN_PATH);
    ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
    qmtest::TempDir dir;
    const QString root = QString::fromStdString(dir.str());
    ASSERT_TRUE(qmtest::MakeProgramFolders(root));
    QProcessEnvironment env = qmtest::ProgramEnvironment(root);
    env.insert("QM_MESSAGE_LOG", root + "/messages.txt");
    env.insert("QM_STARTUP_PROBE", "1");
    const QString folder = root + "/home/qilmora/";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(program, folder + "qilmora"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::SeparateChannels);
    run.start(folder + "qilmora", {});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QStringList fields = lines.last().split(' ');
    ASSERT_EQ(fields.size(), 3) << lines.last().toStdString();
    EXPECT_EQ(fields[2], "1");
    bool wall = false, cpu = false;
    EXPECT_GT(fields[0].toDouble(&wall), 1e9);
    EXPECT_GT(fields[1].toDouble(&cpu), 0.0);
    EXPECT_TRUE(wall && cpu);
    EXPECT_TRUE(QFileInfo::exists(folder + "打印记录"));
    EXPECT_FALSE(QFileInfo::exists(root + "/messages.txt"));
}

// Test switches are the stand-in's alone: the program carries none of their names, and it answers a
// version query (which the upgrade asks a new program file) without a window.
TEST(StartupChecks, TheProgramReadsNoTestSwitchAndTellsItsVersion) {
    const QByteArray program = ReadFileBytes(QStringLiteral(QM_QILMORA_PATH));
    const QByteArray standIn = ReadFileBytes(QStringLiteral(QM_STANDIN_PATH));
    ASSERT_FALSE(program.isEmpty());
    for (const char* name :
         {"QM_UPGRADE_HOST", "QM_UPGRADE_CA_FILE", "QM_UPGRADE_PUBLIC_KEY", "QM_UPGRADE_MESSAGE_LOG", "QM_MESSAGE_LOG",
          "QM_STARTUP_PROBE", "QM_PDF_OUT", "QILMORA_PDF_OUT", "QM_UPGRADE_START_MS", "QM_UPGRADE_VERSION_MS",
          "QM_END_FAULT", "QM_TEST_DIE", "QM_UP_FILE", "QM_UPGRADE_STOP_AT", "QM_LOGIN_PASSWORD", "QM_MESSAGE_ANSWER"})
        EXPECT_FALSE(program.contains(name)) << name;
    for (const char* name : {"QM_MESSAGE_LOG", "QM_UPGRADE_HOST", "QM_PDF_OUT", "QM_UPGRADE_START_MS"})
        EXPECT_TRUE(standIn.contains(name)) << name;

    QProcess version;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    version.setProcessEnvironment(env);
    version.start(QStringLiteral(QM_QILMORA_PATH), {"--version"});
    ASSERT_TRUE(version.waitForFinished(30000));
    EXPECT_EQ(version.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(version.readAllStandardOutput()).trimmed(), qm::ProgramVersion());
}

TEST(StartupChecks, NoAdministratorRightsNeededOnLinux) {
    qmtest::ScriptedMessages msgs;
    EXPECT_TRUE(qm::CheckAdminRights());
    EXPECT_TRUE(msgs.Empty());
}

} // namespace
