// The online upgrade against a local HTTPS update site (Python's http.server with a test CA), with
// real processes for the swap: the helper mode of the program and a stand-in old program.
#include "mainwindow/Unit1.h"
#include "mainwindow/UpgradeChecker.h"
#include "platform/Folders.h"
#include "tests/common/ScriptedMessages.h"
#include "tests/common/SmallDisk.h"
#include "tests/mainwindow/outside/UpgradeSite.h"
#include "upgrade/UpgradeCheck.h"
#include "upgrade/UpgradeConfig.h"
#include "upgrade/UpgradeHelper.h"
#include "upgrade/UpgradeHttp.h"
#include "upgrade/Upgrader.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern "C" char** environ;

namespace {

using qmtest::Md5Sum;
using qmtest::QS;
using qmtest::ReadAll;
using qmtest::UpgradeSite;
using qmtest::WaitUntil;
using qmtest::WriteAll;

const QString kInfoPath = QStringLiteral("/Tessarin/TessarinUpInfo.txt");
const QString kProgramPath = QStringLiteral("/Tessarin/Tessarin.exe");
const QString kNoNewVersion = QStringLiteral("没有发现新版本!");
const QString kNoInfo = QStringLiteral("未能取得升级文件信息!");
const QString kOffer = QStringLiteral("发现新版本，是否需要升级？");
// The site can't be reached or gave no usable answer: the message and the reason on a second line.
QString CheckError(const char* reason) { return qm::kUpgradeCheckError + "\n" + QString::fromUtf8(reason); }
const QString kAgent =
    QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; CIBA)");

QByteArray Pattern(int size) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * 131 + 7) & 0xff);
    return b;
}

QString Md5Hex(const QByteArray& b) {
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
}

QJsonObject Route(const QString& path, const QJsonObject& behaviour) { return QJsonObject{{path, behaviour}}; }

void DoubleClick(QWidget* w) {
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

bool Alive(qint64 pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() && stat.at(close + 2) != 'Z';
}

class UpgradeTest : public ::testing::Test {
protected:
    // The window's check as the program installs it.
    static void SetUpTestSuite() {
        site = new UpgradeSite;
        qm::SetUpgradeCheckerFactory(qm::MakeOnlineUpgradeCheck);
    }
    static void TearDownTestSuite() {
        qm::SetUpgradeCheckerFactory({});
        delete site;
        site = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(site->Ok()) << "the test update site did not start (openssl, /usr/bin/python3)";
        site->ClearSite();
        site->Use();
        folder = QS(dir.path()) + "/bin";
        QDir().mkpath(folder);
        program = folder + "/prog";
        WriteAll(program, "the running program");
        qm::SetUpgradeProgramForTesting(program);
        QDir().mkpath(QS(dir.path()) + "/app");
        qm::SetProgramDirForTesting(QS(dir.path()) + "/app");
        saved = UpgradeHandOver();
        UpgradeHandOver().StartHelper = [this](const QString& p, qint64 pid) {
            helperCalls.append(p + " " + QString::number(pid));
            return true;
        };
        UpgradeHandOver().Terminate = [this] { ++terminated; };
    }
    void TearDown() override {
        UpgradeHandOver() = saved;
        qm::SetUpgradeProgramForTesting(QString());
        qm::SetProgramDirForTesting(QString());
    }

    // An owner-only runtime folder for the programs a test starts (the program and the upgrade's
    // helper meet there).
    QString RuntimeFolder() const {
        const QString run = QS(dir.path()) + "/run";
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return run;
    }

    QStringList FolderEntries() const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    // Runs the upgrade window (non-modal) until it closes.
    void RunUpgrader(TFormUpgrader& form) {
        form.show();
        EXPECT_TRUE(WaitUntil([&] { return !form.isVisible(); }, 30000));
        QCoreApplication::processEvents();
    }

    static UpgradeSite* site;
    qmtest::TempDir dir;
    QString folder;
    QString program;
    qmtest::ScriptedMessages msgs;
    UpgradeHandOverRunner saved;
    QStringList helperCalls;
    int terminated = 0;
};

UpgradeSite* UpgradeTest::site = nullptr;

// ---- the check -----------------------------------------------------------------------------------

TEST_F(UpgradeTest, CheckRequestsTheSignedInformationFileAndFindsNoNewVersion) {
    site->Put(kInfoPath, "Version=1.0.0\r\nMD5String=" + Md5Sum(program).toLatin1() + "\r\n");
    TForm1 form(nullptr, [] { return true; });
    DoubleClick(form.StatusB[2]);
    ASSERT_TRUE(form.UpgradeCheckRunning());
    DoubleClick(form.StatusB[2]); // a second double click while the check runs starts nothing
    ASSERT_TRUE(WaitUntil([&] { return !form.UpgradeCheckRunning(); }));

    EXPECT_EQ(msgs.Texts(), QStringList{kNoNewVersion});
    for (const auto& m : msgs.All()) EXPECT_EQ(m.caption, QStringLiteral("Kelvanor"));
    const auto requests = site->Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].requestLine, QStringLiteral("GET /Tessarin/TessarinUpInfo.txt HTTP/1.0"));
    EXPECT_EQ(requests[0].scheme, QStringLiteral("https"));
    EXPECT_EQ(requests[0].Header("User-Agent"), kAgent);
    EXPECT_EQ(requests[0].Header("Accept"), QStringLiteral("*/*"));
    EXPECT_EQ(requests[0].Header("Cache-Control"), QStringLiteral("no-cache"));
    EXPECT_EQ(requests[1].requestLine, QStringLiteral("GET /Tessarin/TessarinUpInfo.txt.sig HTTP/1.0"));

    // Outside the version panel a double click starts nothing.
    site->ClearLog();
    DoubleClick(form.StatusB[3]);
    DoubleClick(form.StatusB[1]);
    EXPECT_FALSE(form.UpgradeCheckRunning());
    QThread::msleep(200);
    EXPECT_TRUE(site->Requests().isEmpty());
}

TEST_F(UpgradeTest, CheckMessages) {
    const QByteArray own = Md5Sum(program).toLatin1();
    const QByteArray other = Md5Hex("another program").toLatin1();
    struct Case {
        const char* name;
        QByteArray body;
        bool sign;
        QJsonObject routes;
        QStringList texts;
    };
    const QList<Case> cases = {
        {"upper-case digest of the running program", "MD5String=" + own.toUpper() + "\r\n", true, {}, {kNoNewVersion}},
        {"no MD5String", "Version=1\r\n", true, {}, {kNoInfo}},
        {"another digest without a version is not offered", "MD5String=" + other + "\r\n", true, {}, {kNoNewVersion}},
        {"another digest of the same version is not offered",
         "Version=1.0.0\r\nMD5String=" + other + "\r\n",
         true,
         {},
         {kNoNewVersion}},
        {"a newer version is offered", "Version=99.1\r\nMD5String=" + other + "\r\n", true, {}, {kOffer}},
        {"a newer patch level is offered", "Version=1.0.1\r\nMD5String=" + other + "\r\n", true, {}, {kOffer}},
        {"an older version is never offered",
         "Version=0.9.9\r\nMD5String=" + other + "\r\n",
         true,
         {},
         {kNoNewVersion}},
        {"blanks and case in the name", " version = 2 \r\n  md5string = " + other + " \r\n", true, {}, {kOffer}},
        {"unsigned information", "Version=2\r\nMD5String=" + other + "\r\n", false, {}, {kNoInfo}},
        {"information without a length",
         "MD5String=" + own + "\r\n",
         true,
         Route(kInfoPath, {{"mode", "nolength"}}),
         {kNoNewVersion}},
        {"information file missing (404 with a length)", {}, false, {}, {CheckError("升级网站回答：HTTP 404")}},
        {"information without a length over the cap",
         "MD5String=" + other + "\r\n" + QByteArray(70 * 1024, '#'),
         true,
         Route(kInfoPath, {{"mode", "nolength"}}),
         {CheckError("升级网站送来的数据超出允许的大小")}},
        {"information with a length over the cap",
         "MD5String=" + other + "\r\n" + QByteArray(70 * 1024, '#'),
         true,
         {},
         {CheckError("升级网站送来的数据超出允许的大小")}},
        {"truncated information",
         "MD5String=" + other + "\r\n",
         true,
         Route(kInfoPath, {{"mode", "truncate"}}),
         {CheckError("连接中断，数据没有收全")}},
        {"redirect to http",
         "MD5String=" + other + "\r\n",
         true,
         Route(kInfoPath, {{"mode", "redirect"}, {"location", site->PlainUrl(kInfoPath)}}),
         {CheckError("升级网站转到了不安全的网址（不是https）")}},
    };
    TForm1 form(nullptr, [] { return true; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site->ClearSite();
        if (!c.body.isNull()) site->Put(kInfoPath, c.body, c.sign);
        site->SetRoutes(c.routes);
        msgs.Clear();
        DoubleClick(form.StatusB[2]);
        ASSERT_TRUE(WaitUntil([&] { return !form.UpgradeCheckRunning(); }));
        EXPECT_EQ(msgs.Texts(), c.texts);
        for (const auto& r : site->Requests()) EXPECT_EQ(r.scheme, QStringLiteral("https"));
    }

    // Addresses that are no https, and a site that answers no HTTP: the real reason, in Chinese.
    site->ClearSite();
    site->Put(kInfoPath, "Version=2\r\nMD5String=" + other + "\r\n");
    const QString hostPort = site->Host().mid(QStringLiteral("https://").size());
    const struct {
        QString host;
        const char* reason;
    } addresses[] = {
        {"http://" + hostPort, "升级网站的地址不是安全的 https:// 地址，不能安全地下载"},
        {hostPort, "升级网站的地址没有以 https:// 开头，不能安全地下载"},
    };
    for (const auto& a : addresses) {
        SCOPED_TRACE(a.host.toStdString());
        site->Use(a.host);
        msgs.Clear();
        DoubleClick(form.StatusB[2]);
        ASSERT_TRUE(WaitUntil([&] { return !form.UpgradeCheckRunning(); }));
        EXPECT_EQ(msgs.Texts(), QStringList{CheckError(a.reason)});
    }
    site->Use();
    EXPECT_TRUE(site->Requests().isEmpty());
    site->SetRoutes(Route(kInfoPath, {{"mode", "garbage"}}));
    msgs.Clear();
    DoubleClick(form.StatusB[2]);
    ASSERT_TRUE(WaitUntil([&] { return !form.UpgradeCheckRunning(); }));
    EXPECT_EQ(msgs.Texts(), QStringList{CheckError("升级网站的回答无法识别")});

    // A signature made for other bytes.
    site->ClearSite();
    site->Put(kInfoPath, "MD5String=" + other + "\r\n");
    site->PutRaw(kInfoPath, "MD5String=" + own + "0\r\n");
    msgs.Clear();
    DoubleClick(form.StatusB[2]);
    ASSERT_TRUE(WaitUntil([&] { return !form.UpgradeCheckRunning(); }));
    EXPECT_EQ(msgs.Texts(), QStringList{kNoInfo});

    // A certificate no trusted authority signed.
    site->ClearSite();
    site->Put(kInfoPath, "Version=2\r\nMD5String=" + other + "\r\n");
    site->Use(QString(), site->PublicKey()); // no authority at all
    msgs.Clear();
    DoubleClick(form.StatusB[2]);
    ASSERT_TRUE(WaitUntil([&] { return !form.UpgradeCheckRunning(); }));
    EXPECT_EQ(msgs.Texts(), QStringList{CheckError("升级网站的安全证书无效（已过期、不受信任或与网址不符）")});
    EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Warning);
    site->Use();
}

TEST_F(UpgradeTest, ServerDownIsSaidAndASecondDoubleClickAsksAgain) {
    site->Put(kInfoPath, "MD5String=" + Md5Sum(program).toLatin1() + "\r\n");
    TForm1 form(nullptr, [] { return true; });
    site->Use("https://127.0.0.1:1"); // nothing listens there
    DoubleClick(form.StatusB[2]);
    ASSERT_TRUE(WaitUntil([&] { return !form.UpgradeCheckRunning(); }));
    EXPECT_EQ(msgs.Texts(), QStringList{CheckError("无法连接升级网站，请检查网络连接")});
    EXPECT_TRUE(site->Requests().isEmpty());
    msgs.Clear();

    site->Use();
    DoubleClick(form.StatusB[2]);
    ASSERT_TRUE(WaitUntil([&] { return !form.UpgradeCheckRunning(); }));
    EXPECT_EQ(site->RequestLines().value(0), QStringLiteral("https GET /Tessarin/TessarinUpInfo.txt HTTP/1.0"));
    EXPECT_EQ(msgs.Texts(), QStringList{kNoNewVersion});
}

TEST_F(UpgradeTest, PostQuerySendsAFormBody) {
    site->SetRoutes(Route("/post", {{"body", "ok"}}));
    THTTPGet get;
    get.URL = site->Host() + "/post";
    get.PostQuery = "a=1&b=2";
    get.Referer = "https://example.invalid/";
    get.WaitThread = true;
    QByteArray result;
    get.OnDoneString = [&](THTTPGet*, const QByteArray& r) { result = r; };
    get.GetString();
    EXPECT_TRUE(get.LastSuccess());
    EXPECT_EQ(result, QByteArray("ok"));
    const auto requests = site->Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].requestLine, QStringLiteral("POST /post HTTP/1.0"));
    EXPECT_EQ(requests[0].Header("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
    EXPECT_EQ(requests[0].Header("User-Agent"), QStringLiteral("Corvath HTTPGet"));
    EXPECT_EQ(requests[0].Header("Referer"), QStringLiteral("https://example.invalid/"));
    EXPECT_EQ(requests[0].body, QStringLiteral("a=1&b=2"));
}

// What stands at the download's name and is no plain file is named as what it is; a FIFO without
// a reader can't hold the transfer, and a link is not followed (its target stays as it was).
TEST_F(UpgradeTest, ADownloadsNameTakenByAFifoOrALinkIsNamedAsSuch) {
    site->SetRoutes(Route("/file", {{"body", "data"}}));
    const QString target = folder + "/elsewhere";
    WriteAll(target, "kept");
    const struct {
        const char* name;
        std::function<void(const QByteArray&)> plant;
        QString reason;
    } cases[] = {
        {"fifo", [](const QByteArray& at) { ASSERT_EQ(::mkfifo(at.constData(), 0600), 0); },
         "这个名字是一个命名管道（FIFO），不是普通文件"},
        {"link",
         [&](const QByteArray& at) { ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), at.constData()), 0); },
         "这个名字是指向别处的链接，程序不跟随它"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString at = folder + "/download-" + c.name;
        c.plant(QFile::encodeName(at));
        THTTPGet get;
        get.URL = site->Host() + "/file";
        get.FileName = at;
        get.WaitThread = true;
        bool errorSaid = false;
        get.OnError = [&](THTTPGet*) { errorSaid = true; };
        get.GetFile();
        EXPECT_TRUE(errorSaid);
        EXPECT_EQ(get.LastResult().Reason, QStringLiteral("无法写入下载的文件：") + c.reason);
    }
    EXPECT_EQ(ReadAll(target), QByteArray("kept"));
}

TEST_F(UpgradeTest, PlainHttpAndUntrustedCertificatesAreRefused) {
    site->SetRoutes(Route("/x", {{"body", "x"}}));
    std::atomic<bool> stop{false};
    HttpRequest r;
    r.URL = site->PlainUrl("/x");
    EXPECT_FALSE(qm::HttpTransfer(r, stop).Success);
    r.URL = site->Host() + "/x";
    EXPECT_TRUE(qm::HttpTransfer(r, stop).Success);
    site->Use(QString(), site->PublicKey()); // no authority at all
    EXPECT_FALSE(qm::HttpTransfer(r, stop).Success);
    site->Use();
    EXPECT_EQ(site->RequestLines(), QStringList{"https GET /x HTTP/1.0"});
}

// ---- the upgrade window --------------------------------------------------------------------------

TEST_F(UpgradeTest, DownloadChecksAndKeepsTheNewProgramThenHandsOver) {
    const QByteArray served = ReadAll(QStringLiteral(QM_NEW_PROGRAM_PATH));
    ASSERT_GT(served.size(), 2048);
    const QString servedFile = site->Put(kProgramPath, served);
    WriteAll(program + ".new", "stale");
    TFormUpgrader form;
    EXPECT_FALSE(QFileInfo::exists(program + ".new")); // a stale ".new" goes when the window opens
    EXPECT_EQ(form.windowTitle(), QStringLiteral("软件升级"));
    form.ExpectedDigest = Md5Hex(served).toUpper();
    form.ExpectedVersion = "99.0"; // the program answers "99"
    RunUpgrader(form);

    EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join('|').toStdString();
    const QString kb = QString::number(served.size() / 1024) + "KByte";
    EXPECT_EQ(form.LblTSizeValue->text(), kb);
    EXPECT_EQ(form.lblReaded->text(), kb);
    EXPECT_EQ(form.pbUpgrader->value(), served.size());
    EXPECT_EQ(Md5Sum(program + ".new"), Md5Sum(servedFile));
    EXPECT_TRUE(QFileInfo(program + ".new").permissions() & QFile::ExeOwner);
    EXPECT_EQ(FolderEntries(), (QStringList{"prog", "prog.new"}));
    EXPECT_EQ(helperCalls, QStringList{program + " " + QString::number(QCoreApplication::applicationPid())});
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(form.HandedOver());
    EXPECT_EQ(site->RequestLines(), (QStringList{"https GET /Tessarin/Tessarin.exe HTTP/1.0",
                                                 "https GET /Tessarin/Tessarin.exe.sig HTTP/1.0"}));
    EXPECT_EQ(site->Requests().value(0).Header("User-Agent"), kAgent);
}

TEST_F(UpgradeTest, FailedDownloadsAndChecksLeaveNothingBehind) {
    const QByteArray served = Pattern(5000);
    struct Case {
        const char* name;
        std::function<void()> setUp;
        QString expected; // digest given to the window
        QString message;
        qint64 size = 5000; // what the information gives; 0: nothing (the cap follows the running program)
    };
    const QString good = Md5Hex(served);
    const QList<Case> cases = {
        {"digest mismatch", [&] { site->Put(kProgramPath, served); }, Md5Hex("other"), qm::kUpgradeDigestError},
        {"wrong signature",
         [&] {
             site->Put(kProgramPath, served);
             site->PutRaw(kProgramPath + ".sig", QByteArray(64, 'x'));
         },
         good, qm::kUpgradeSignatureError},
        {"signature of another file",
         [&] {
             site->Put(kProgramPath, "another program");
             site->PutRaw(kProgramPath, served);
         },
         good, qm::kUpgradeSignatureError},
        {"missing signature", [&] { site->Put(kProgramPath, served, false); }, good, qm::kUpgradeDownloadError},
        {"no Content-Length",
         [&] {
             site->Put(kProgramPath, served);
             site->SetRoutes(Route(kProgramPath, {{"mode", "nolength"}}));
         },
         good, qm::kUpgradeDownloadError + "\n升级网站没有给出数据的长度"},
        {"a length over the size the information gives",
         [&] {
             site->Put(kProgramPath, served);
             site->SetRoutes(Route(kProgramPath, {{"mode", "oversize"}, {"length", 400.0 * 1024 * 1024}}));
         },
         good, qm::kUpgradeDownloadError + "\n升级网站送来的数据超出允许的大小"},
        {"a length far over the running program's size, no size given",
         [&] {
             site->Put(kProgramPath, served);
             site->SetRoutes(Route(kProgramPath, {{"mode", "oversize"}, {"length", 100.0 * 1024 * 1024}}));
         },
         good, qm::kUpgradeDownloadError + "\n升级网站送来的数据超出允许的大小", 0},
        {"redirect to http",
         [&] {
             site->Put(kProgramPath, served);
             site->SetRoutes(Route(kProgramPath, {{"mode", "redirect"}, {"location", site->PlainUrl(kProgramPath)}}));
         },
         good, qm::kUpgradeDownloadError},
        {"404 page with a length",
         [&] {
             site->Put(kProgramPath, served);
             site->SetRoutes(Route(kProgramPath, {{"status", 404}}));
         },
         good, qm::kUpgradeDownloadError},
        {"truncated body",
         [&] {
             site->Put(kProgramPath, served);
             site->SetRoutes(Route(kProgramPath, {{"mode", "truncate"}}));
         },
         good, qm::kUpgradeDownloadError},
        {"body over the cap",
         [&] {
             site->Put(kProgramPath, served);
             site->SetRoutes(Route(kProgramPath, {{"mode", "oversize"}, {"length", 600.0 * 1024 * 1024}}));
         },
         good, qm::kUpgradeDownloadError},
        {"server drops the connection",
         [&] {
             site->Put(kProgramPath, served);
             site->SetRoutes(Route(kProgramPath, {{"mode", "drop"}}));
         },
         good, qm::kUpgradeDownloadError},
    };
    const QString before = Md5Sum(program);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site->ClearSite();
        c.setUp();
        msgs.Clear();
        TFormUpgrader form;
        form.ExpectedDigest = c.expected;
        form.ExpectedSize = c.size > 0 ? c.size : -1;
        RunUpgrader(form);
        ASSERT_EQ(msgs.Texts().size(), 1);
        EXPECT_TRUE(msgs.Texts().front().startsWith(c.message)) << msgs.Texts().front().toStdString();
        for (const auto& m : msgs.All()) EXPECT_EQ(m.caption, QStringLiteral("Kelvanor"));
        EXPECT_EQ(FolderEntries(), QStringList{"prog"});
        EXPECT_TRUE(helperCalls.isEmpty());
        EXPECT_EQ(terminated, 0);
        EXPECT_EQ(Md5Sum(program), before);
        for (const auto& r : site->Requests()) EXPECT_EQ(r.scheme, QStringLiteral("https"));
    }
}

// A correctly signed file is swapped in only when it is a program of this machine that starts and
// answers the version offered; otherwise the clerk is told why and the old program stays.
TEST_F(UpgradeTest, ASignedFileThatIsNoProgramOfThisMachineIsNotSwappedIn) {
    const QByteArray native = ReadAll(QStringLiteral(QM_NEW_PROGRAM_PATH));
    QByteArray otherMachine = native;
    otherMachine[18] = 40; // e_machine: ARM
    otherMachine[19] = 0;
    QByteArray mz = "MZ" + Pattern(2000).mid(2);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* version; // what the program answers
        QString message;
    } cases[] = {
        {"a Windows program", mz, "99", "下载的文件不是这台电脑能运行的程序，没有升级，旧版程序保持不变。"},
        {"a program of another processor", otherMachine, "99",
         "下载的文件不是这台电脑能运行的程序，没有升级，旧版程序保持不变。"},
        {"a damaged program", native.left(4096), "99", "下载的新版程序无法正常启动，没有升级，旧版程序保持不变。"},
        {"another version", native, "98",
         "下载的新版程序的版本（98）与升级信息中的版本（99）不符，没有升级，旧版程序保持不变。"},
    };
    const QString before = Md5Sum(program);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site->ClearSite();
        site->Put(kProgramPath, c.bytes);
        qputenv("QM_TEST_VERSION", c.version);
        msgs.Clear();
        TFormUpgrader form;
        form.ExpectedDigest = Md5Hex(c.bytes);
        form.ExpectedVersion = "99";
        RunUpgrader(form);
        EXPECT_EQ(msgs.Texts().join('|').toStdString(), c.message.toStdString());
        EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Warning);
        if (c.bytes.size() == 2000) {
            EXPECT_EQ(form.LblTSizeValue->text(), QStringLiteral("1KByte"));
        }
        EXPECT_EQ(FolderEntries(), QStringList{"prog"});
        EXPECT_TRUE(helperCalls.isEmpty());
        EXPECT_EQ(Md5Sum(program), before);
    }
    qunsetenv("QM_TEST_VERSION");
}

// The new program's version query runs beside the window: a program that never answers leaves the
// window working (and its time limit names the wait); one that forks leaves nothing running.
TEST_F(UpgradeTest, VersionQueryRunsBesideTheWindowAndEndsItsWholeGroup) {
    struct Waits {
        qm::UpgradeWaits saved = qm::UpgradeWaitTimes();
        ~Waits() {
            qm::UpgradeWaitTimes() = saved;
            qunsetenv("QM_TEST_NEW_MODE");
        }
    } restore;
    qm::UpgradeWaitTimes().VersionMs = 2000;
    const QByteArray native = ReadAll(QStringLiteral(QM_NEW_PROGRAM_PATH));
    site->Put(kProgramPath, native);

    qputenv("QM_TEST_NEW_MODE", "versionhang");
    {
        TFormUpgrader form;
        form.ExpectedDigest = Md5Hex(native);
        form.ExpectedVersion = "99";
        form.show();
        ASSERT_TRUE(WaitUntil([&] { return form.LblWaiting->isVisible(); }));
        EXPECT_EQ(form.LblWaiting->text(), QStringLiteral("正在检查下载的新版程序……"));
        int ticks = 0; // the window's own timers run while the query waits
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(100);
        EXPECT_TRUE(WaitUntil([&] { return !form.isVisible(); }, 20000));
        EXPECT_GE(ticks, 5);
        EXPECT_EQ(msgs.Texts(), QStringList{"下载的新版程序启动后2秒内没有回答它的版本，没有升级，旧版程序保持不变。"});
        EXPECT_EQ(FolderEntries(), QStringList{"prog"});
        EXPECT_TRUE(helperCalls.isEmpty());
    }

    // This program answers: the limit is only a hang guard (a sanitized start on a busy machine may
    // take longer than 2 s). What it leaves behind, in its group or in a session of its own, is ended.
    qm::UpgradeWaitTimes().VersionMs = 120000;
    for (const char* mode : {"fork", "setsid"}) {
        SCOPED_TRACE(mode);
        msgs.Clear();
        helperCalls.clear();
        QFile::remove(program + ".new.forked");
        qputenv("QM_TEST_NEW_MODE", mode);
        {
            TFormUpgrader form;
            form.ExpectedDigest = Md5Hex(native);
            form.ExpectedVersion = "99";
            RunUpgrader(form);
            EXPECT_TRUE(msgs.Empty()) << msgs.Texts().join('|').toStdString();
            EXPECT_EQ(helperCalls.size(), 1);
        }
        const QList<QByteArray> forked = ReadAll(program + ".new.forked").trimmed().split('\n');
        ASSERT_FALSE(forked.value(0).isEmpty());
        // Gone by the time the check has answered, not later.
        for (const QByteArray& pid : forked) EXPECT_FALSE(Alive(pid.toLongLong())) << pid.toStdString();
    }
}

// A site that sends a trickle (2 bytes every 0.9 s) ends at the limit its size gives, having said
// that it is too slow and when it gives up.
TEST_F(UpgradeTest, DripDownloadEndsAtItsLimitAfterSayingItIsTooSlow) {
    struct Limits {
        qm::TransferLimits saved = qm::HttpTransferLimits();
        ~Limits() { qm::HttpTransferLimits() = saved; }
    } restore;
    qm::HttpTransferLimits() = {4, 1000}; // 4 s + 3 s for 3,000 bytes
    site->Put(kProgramPath, Pattern(3000));
    site->SetRoutes(Route(kProgramPath, {{"mode", "slow"}, {"delay", 0.9}, {"chunk", 2}}));
    TFormUpgrader form;
    form.ExpectedDigest = Md5Hex(Pattern(3000));
    form.ExpectedVersion = "99";
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.LblWaiting->isVisible(); }, 15000));
    const QString notice = form.LblWaiting->text();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("下载速度太慢，已经下载"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("（共2KByte）；再过"))) << notice.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return !form.isVisible(); }, 20000));
    EXPECT_EQ(msgs.Texts(), QStringList{qm::kUpgradeDownloadError + "\n下载速度太慢，7秒内没有下载完"});
    EXPECT_EQ(FolderEntries(), QStringList{"prog"});
}

TEST_F(UpgradeTest, CancelStopsTheDownloadAndRemovesThePartialFile) {
    site->Put(kProgramPath, Pattern(300 * 1024));
    site->SetRoutes(Route(kProgramPath, {{"mode", "slow"}, {"delay", 0.02}}));
    TFormUpgrader form;
    form.ExpectedDigest = Md5Hex(Pattern(300 * 1024));
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return !form.lblReaded->text().isEmpty(); }));
    EXPECT_EQ(form.LblTSizeValue->text(), QStringLiteral("300KByte"));
    form.BtnCancel->click();
    EXPECT_FALSE(form.isVisible());
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(msgs.Empty());
    EXPECT_EQ(FolderEntries(), QStringList{"prog"});
    EXPECT_TRUE(helperCalls.isEmpty());
}

// A download killed with the program leaves its partial file; the next check removes it, but never
// the file of a download that still runs (it holds its file locked).
TEST_F(UpgradeTest, CheckSweepsStaleDownloadsOnly) {
    WriteAll(folder + "/.prog.download-Ab12Cd", QByteArray(4096, 'x'));
    WriteAll(folder + "/.prog.download-Running", QByteArray(10, 'y'));
    WriteAll(folder + "/.other.download-Ab12Cd", "not ours");
    QFile running(folder + "/.prog.download-Running");
    ASSERT_TRUE(running.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(running.handle(), LOCK_EX | LOCK_NB), 0);
    site->Put(kInfoPath, "Version=1.0.0\r\nMD5String=" + Md5Sum(program).toLatin1() + "\r\n");
    TForm1 form(nullptr, [] { return true; });
    DoubleClick(form.StatusB[2]);
    ASSERT_TRUE(WaitUntil([&] { return !form.UpgradeCheckRunning(); }));
    EXPECT_EQ(msgs.Texts(), QStringList{kNoNewVersion});
    EXPECT_EQ(FolderEntries(), (QStringList{".other.download-Ab12Cd", ".prog.download-Running", "prog"}));
    running.close();
    DoubleClick(form.StatusB[2]);
    ASSERT_TRUE(WaitUntil([&] { return !form.UpgradeCheckRunning(); }));
    EXPECT_EQ(FolderEntries(), (QStringList{".other.download-Ab12Cd", "prog"}));
}

// A site that stops sending: the window says it waits and how long until it gives up, and shows what
// came so far even when it is less than a kilobyte.
TEST_F(UpgradeTest, StalledDownloadShowsItIsWaiting) {
    site->Put(kProgramPath, Pattern(3 * 1024));
    site->SetRoutes(Route(kProgramPath, {{"mode", "slow"}, {"delay", 8.0}, {"chunk", 300}}));
    TFormUpgrader form;
    form.ExpectedDigest = Md5Hex(Pattern(3 * 1024));
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.LblWaiting->isVisible(); }, 20000));
    const QString text = form.LblWaiting->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("正在等待升级网站的数据，已经等待"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("秒仍没有数据就放弃下载"))) << text.toStdString();
    EXPECT_EQ(form.lblReaded->text(), QStringLiteral("300Byte"));
    EXPECT_EQ(form.LblTSizeValue->text(), QStringLiteral("3KByte"));
    form.BtnCancel->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(msgs.Empty());
}

TEST_F(UpgradeTest, ClosingWindowsWhileTransfersRunDropsTheirResults) {
    const QByteArray other = Md5Hex("another program").toLatin1();
    site->Put(kInfoPath, "MD5String=" + other + "\r\n" + QByteArray(8 * 1024, '#'));
    site->Put(kProgramPath, Pattern(300 * 1024));
    site->SetRoutes(QJsonObject{{kInfoPath, QJsonObject{{"mode", "slow"}, {"delay", 0.05}}},
                                {kProgramPath, QJsonObject{{"mode", "slow"}, {"delay", 0.02}}}});
    auto form = std::make_unique<TForm1>(nullptr, [] { return true; });
    DoubleClick(form->StatusB[2]);
    ASSERT_TRUE(WaitUntil([&] { return !site->Requests().isEmpty(); }));
    form.reset(); // stops and joins the check
    auto upgrader = std::make_unique<TFormUpgrader>();
    upgrader->ExpectedDigest = Md5Hex(Pattern(300 * 1024));
    upgrader->show();
    ASSERT_TRUE(WaitUntil([&] { return !upgrader->lblReaded->text().isEmpty(); }));
    upgrader.reset();
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(msgs.Empty());
    EXPECT_EQ(FolderEntries(), QStringList{"prog"});
    EXPECT_TRUE(helperCalls.isEmpty());
}

// ---- the swap ------------------------------------------------------------------------------------

TEST_F(UpgradeTest, HelperModeWithoutArgumentsSaysWhatItIs) {
    const QString log = QS(dir.path()) + "/messages.log";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM_MESSAGE_LOG", log);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QM_STANDIN_PATH), {qm::kApplyUpgradeArg});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.exitStatus() << p.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(ReadAll(log)), QStringLiteral("提示\tQilmora软件升级专用程序\n"));
}

TEST_F(UpgradeTest, HelperWaitsForTheOldProcessAndKeepsNewWhenItDoesNotEnd) {
    QProcess old;
    old.start("sleep", {"30"});
    ASSERT_TRUE(old.waitForStarted());
    WriteAll(program + ".new", "new program");
    QString why;
    EXPECT_EQ(qm::ApplyUpgrade(program, old.processId(), 300, &why), qm::SwapResult::StillRunning);
    EXPECT_EQ(ReadAll(program), QByteArray("the running program"));
    EXPECT_EQ(FolderEntries(), (QStringList{"prog", "prog.new"}));

    ::kill(static_cast<pid_t>(old.processId()), SIGKILL); // not reaped yet: a zombie counts as ended
    EXPECT_TRUE(qm::WaitForProcessEnd(old.processId(), 5000));
    old.waitForFinished();
    EXPECT_FALSE(qm::WaitForProcessEnd(0, 100));
}

// The helper (the program's own helper mode) after a swap that fails, or a new program that does
// not start: the old program is in place and running, and the clerk is told why.
TEST_F(UpgradeTest, FailedSwapOrStartRunsTheOldProgramAndSaysWhy) {
    const struct {
        const char* name;
        std::function<void()> makeNew;
        QString message;
    } cases[] = {
        {"a folder named as the new program can't replace it",
         [&] {
             QDir().mkpath(program + ".new");
             WriteAll(program + ".new/x", "x");
         },
         "新版程序无法替换旧版程序，升级没有完成：路径中有一项不是文件夹\n已经重新启动旧版程序。"},
        {"the new program does not start", [&] { WriteAll(program + ".new", "no program at all\n"); },
         "新版程序无法启动（文件不是这台电脑能运行的程序），已经恢复旧版程序，升级没有完成。\n已经重新启动旧版程序。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::copy(QStringLiteral(QM_NEW_PROGRAM_PATH), program));
        const QString before = Md5Sum(program);
        c.makeNew();
        const qint64 ended = 999999999; // no such process: the old program has ended
        const QString log = QS(dir.path()) + "/messages.log";
        QFile::remove(log);
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QM_MESSAGE_LOG", log);
        env.insert("XDG_RUNTIME_DIR", RuntimeFolder());
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(QM_STANDIN_PATH), {qm::kApplyUpgradeArg, program, QString::number(ended)});
        ASSERT_TRUE(helper.waitForFinished(40000));
        EXPECT_EQ(helper.exitCode(), 1) << helper.readAllStandardError().toStdString();
        EXPECT_EQ(ReadAll(log).toStdString(), ("Kelvanor\t" + c.message + "\n").toStdString());
        EXPECT_EQ(Md5Sum(program), before);
        ASSERT_TRUE(WaitUntil([&] { return !ReadAll(program + ".started").isEmpty(); }, 20000));
        const qint64 pid = ReadAll(program + ".started").trimmed().toLongLong();
        EXPECT_TRUE(Alive(pid));
        if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
}

// The kept old program gone when it is to be put back: said as a file that is gone (not as a
// missing folder), and the clerk is not sent to rename it.
TEST_F(UpgradeTest, AVanishedOldProgramIsNamedAsGone) {
    QFile::remove(program);
    ASSERT_TRUE(QFile::copy(QStringLiteral(QM_NEW_PROGRAM_PATH), program));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QM_NEW_PROGRAM_PATH), program + ".new"));
    const QString log = QS(dir.path()) + "/messages.log";
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM_MESSAGE_LOG", log);
    env.insert("QM_TEST_NEW_MODE", "dropold");
    env.insert("XDG_RUNTIME_DIR", RuntimeFolder());
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(QM_STANDIN_PATH), {qm::kApplyUpgradeArg, program, "999999999"});
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(ReadAll(log)),
              "Kelvanor\t新版程序启动后立即退出（退出代码1），旧版程序也没能恢复（文件“" + program +
                  ".old”已经不存在）。请重新安装程序。\n");
}

// A signed new program that answers its version but does not come up when started for real (it
// ends, crashes, can't load its platform plugin, shows nothing, or forks and ends): the helper puts
// the old program back under its name and starts it, and the clerk is told why; nothing of the new
// program keeps running.
// A suite of its own (it starts the program stand-in a dozen times): it runs beside the others.
class UpgradeStartTest : public UpgradeTest {};

TEST_F(UpgradeStartTest, ANewProgramThatDoesNotComeUpIsReplacedByTheOldOneAgain) {
    const struct {
        const char* mode;
        QString reason;
    } cases[] = {
        {"exit1", "新版程序启动后立即退出（退出代码1）"},
        {"crash", "新版程序启动后立即"},
        {"noplatform", "新版程序启动后立即"},
        {"hang", "新版程序启动后6秒内没有打开窗口（已经结束它）"},
        {"fork", "新版程序启动后立即退出（退出代码0）"},
    };
    const QString runtime = RuntimeFolder();
    const QString servedFile = site->Put(kProgramPath, ReadAll(QStringLiteral(QM_NEW_PROGRAM_PATH)));
    site->Put(kInfoPath, "Version=99\r\nMD5String=" + Md5Sum(servedFile).toLatin1() + "\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString old = folder + "/qilmora";
        ASSERT_TRUE(QFile::copy(QStringLiteral(QM_UPGRADE_DRIVER_PATH), old));
        QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString oldSum = Md5Sum(old);
        const QString log = QS(dir.path()) + "/messages.log";
        QFile::remove(log);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QM_MESSAGE_LOG", log);
        env.insert("QM_TEST_NEW_MODE", c.mode);
        // Only the program that never comes up waits out the limit its message names; for the others
        // it is a hang guard that a busy machine's slow start must not reach.
        env.insert("QM_UPGRADE_START_MS", QString::fromLatin1(qstrcmp(c.mode, "hang") == 0 ? "6000" : "120000"));
        env.insert("XDG_RUNTIME_DIR", runtime);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder);
        const QString output = QS(dir.path()) + "/output.log";
        p.setStandardOutputFile(output);
        p.setStandardErrorFile(output, QIODevice::Append);
        p.start(old, {});
        ASSERT_TRUE(p.waitForFinished(90000));
        EXPECT_EQ(p.exitCode(), 0) << QString::fromUtf8(ReadAll(log) + ReadAll(output)).toStdString();

        // The helper's message comes once the old program is up again.
        ASSERT_TRUE(WaitUntil([&] { return ReadAll(log).contains("已经重新启动旧版程序。"); }, 60000))
            << QString::fromUtf8(ReadAll(log)).toStdString();
        const QString said = QString::fromUtf8(ReadAll(log));
        EXPECT_TRUE(said.startsWith("Kelvanor\t" + kOffer + "\nKelvanor\t" + c.reason)) << said.toStdString();
        EXPECT_TRUE(said.endsWith("，已经恢复旧版程序，升级没有完成。\n已经重新启动旧版程序。\n"))
            << said.toStdString();
        EXPECT_EQ(Md5Sum(old), oldSum);
        EXPECT_FALSE(QFileInfo::exists(old + ".new"));
        const qint64 pid = ReadAll(old + ".started").trimmed().toLongLong();
        EXPECT_TRUE(pid > 0 && Alive(pid));
        if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
        for (const QString& leftovers : {old + ".forked", old + ".new.forked"})
            for (const QByteArray& child : ReadAll(leftovers).split('\n')) {
                if (!child.trimmed().isEmpty()) {
                    EXPECT_TRUE(WaitUntil([&] { return !Alive(child.trimmed().toLongLong()); }, 5000))
                        << leftovers.toStdString();
                }
            }
        EXPECT_TRUE(QDir(runtime).isEmpty())
            << QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
}

// Runs Program with Args and Env added to this process's environment, its output discarded; its
// exit code, or -1. For a forked child, where QProcess has no event loop to rely on.
int RunAndWait(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> all(args);
    all.insert(all.begin(), program);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars(env);
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3); // the child's report pipe stays the child's
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program folder on a read-only or a full disk: nothing is swapped, the reason named is the disk's,
// and the old program is said to run again only when its window is up.
TEST_F(UpgradeTest, ReadOnlyOrFullDiskIsNamedAndARestartIsSaidOnlyWhenItRuns) {
    QMTEST_NEED_SMALL_DISK(qmtest::CanMountSmallDisks());
    const std::string base = dir.str(), disk = base + "/disk", log = base + "/messages.log";
    const std::string runtime = RuntimeFolder().toStdString();
    std::filesystem::create_directory(disk);
    const struct {
        const char* mode; // of the old program
        bool full;        // else read-only
        const char* said;
    } cases[] = {
        {"", false, "磁盘是只读的\n已经重新启动旧版程序。\n"},
        {"exit1", false, "磁盘是只读的\n旧版程序也没有正常启动（启动后立即退出（退出代码1）），请手动启动。\n"},
        // No inode left: a second name for the old program can't be made (nor a copy).
        {"", true, "磁盘空间不足\n已经重新启动旧版程序。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::filesystem::remove(log);
        std::filesystem::remove(base + "/started");
        // The root folder and the two programs take the three inodes of the full disk.
        EXPECT_TRUE(
            qmtest::InChildWithSmallDisk(disk, c.full ? "32m,nr_inodes=3" : "32m", [&](qmtest::ChildChecks& check) {
                const std::string prog = disk + "/prog";
                std::filesystem::copy_file(QM_NEW_PROGRAM_PATH, prog);
                std::filesystem::copy_file(QM_NEW_PROGRAM_PATH, prog + ".new");
                if (!c.full) check(qmtest::RemountReadOnly(disk), "read-only");
                const int rc = RunAndWait(QM_STANDIN_PATH, {qm::kApplyUpgradeArg.toStdString(), prog, "999999999"},
                                          {"QM_MESSAGE_LOG=" + log, "QM_TEST_NEW_MODE=" + std::string(c.mode),
                                           "XDG_RUNTIME_DIR=" + runtime, "QM_UPGRADE_START_MS=120000",
                                           "QM_TEST_STARTED_FILE=" + base + "/started"});
                check(rc == 1, "helper exit code " + std::to_string(rc));
                const std::string said = qmtest::TempDir::read(log);
                check(said == std::string("Kelvanor\t新版程序无法替换旧版程序，升级没有完成：") + c.said,
                      "message: " + said);
                check(!std::filesystem::exists(prog + ".old"), "no .old on the disk");
                check(std::filesystem::exists(prog + ".new"), "the new program kept for a later try");
            }));
        const qint64 pid = QString::fromStdString(qmtest::TempDir::read(base + "/started")).trimmed().toLongLong();
        if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
}

TEST_F(UpgradeTest, EndToEndTheOldProgramIsReplacedAndTheNewOneRuns) {
    // The old program: a copy of the stand-in program in a folder of its own.
    const QString old = folder + "/qilmora";
    ASSERT_TRUE(QFile::copy(QStringLiteral(QM_UPGRADE_DRIVER_PATH), old));
    QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString oldSum = Md5Sum(old);
    // The new program answers its version, tells where it runs from and keeps running.
    const QString servedFile = site->Put(kProgramPath, ReadAll(QStringLiteral(QM_NEW_PROGRAM_PATH)));
    // The information gives the program's size too, which bounds the download.
    site->Put(kInfoPath, "Version=99\r\nMD5String=" + Md5Sum(servedFile).toLatin1() +
                             "\r\nSize=" + QByteArray::number(QFileInfo(servedFile).size()) + "\r\n");

    const QString log = QS(dir.path()) + "/messages.log";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM_MESSAGE_LOG", log);
    // The new program tells the helper its window is up through the runtime folder.
    env.insert("XDG_RUNTIME_DIR", RuntimeFolder());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    // The helper and the new program inherit these; a pipe would outlive the test.
    const QString output = QS(dir.path()) + "/output.log";
    p.setStandardOutputFile(output);
    p.setStandardErrorFile(output, QIODevice::Append);
    p.start(old, {});
    ASSERT_TRUE(p.waitForFinished(90000));
    EXPECT_EQ(p.exitCode(), 0) << QString::fromUtf8(ReadAll(log) + ReadAll(output)).toStdString();
    EXPECT_EQ(QString::fromUtf8(ReadAll(log)), QStringLiteral("Kelvanor\t") + kOffer + "\n");

    // The helper swaps once the old process has ended, then starts the new program.
    ASSERT_TRUE(WaitUntil([&] { return !ReadAll(old + ".started").isEmpty(); }, 40000));
    const qint64 pid = ReadAll(old + ".started").trimmed().toLongLong();
    EXPECT_TRUE(Alive(pid));
    EXPECT_EQ(Md5Sum(old), Md5Sum(servedFile));
    EXPECT_FALSE(QFileInfo::exists(old + ".new"));
    EXPECT_EQ(Md5Sum(old + ".old"), oldSum);
    EXPECT_TRUE(QDir(folder).entryList({".*download*"}, QDir::Hidden | QDir::Files).isEmpty());
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_EQ(site->RequestLines(), (QStringList{"https GET /Tessarin/TessarinUpInfo.txt HTTP/1.0",
                                                 "https GET /Tessarin/TessarinUpInfo.txt.sig HTTP/1.0",
                                                 "https GET /Tessarin/Tessarin.exe HTTP/1.0",
                                                 "https GET /Tessarin/Tessarin.exe.sig HTTP/1.0"}));
}

} // namespace
