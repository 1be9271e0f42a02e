// The program's stand-in, linked like Qilmora with the program's own options and configured only as
// a deployer does it (`qm_crash_symbols <copy> --options-ini`), crashes for real; what its report
// helper shows, sends and leaves behind is read by the servers on 127.0.0.1, unzip and python.
#include "Outside.h"

#include "Servers.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace program_flow_outside_test {

namespace {

namespace fs = std::filesystem;
using crashtest::ServerProcess;
using crashtest::Shell;
using qmtest::TempDir;

const char* kPy = "/usr/bin/python3";

// A copy of the program in a folder of its own, with the deployer's INI applied over the options
// it was built with; its log lands beside it.
struct Program {
    TempDir dir;
    std::string exe, tmp;
    std::vector<std::string> env;
    bool configured = false;
    explicit Program(const std::string& ini) {
        exe = dir.str() + "/qilmora";
        tmp = dir.str() + "/tmp";
        fs::copy_file(QM_CRASH_APP_FIXTURE, exe);
        fs::permissions(exe, fs::perms::owner_all);
        for (const char* sub : {"tmp", "home", "runtime"}) fs::create_directories(dir.path() / sub);
        fs::permissions(dir.path() / "runtime", fs::perms::owner_all);
        env = {"TMPDIR=" + tmp,
               "HOME=" + dir.str() + "/home",
               "XDG_CONFIG_HOME=" + dir.str() + "/config",
               "XDG_DATA_HOME=" + dir.str() + "/data",
               "XDG_RUNTIME_DIR=" + dir.str() + "/runtime",
               "QM_CRASH_DIALOG_SEEN=" + dir.str() + "/seen.txt",
               "QT_QPA_PLATFORM=offscreen"};
        const std::string file = dir.write("options.ini", ini).string();
        const pid_t tool = qmtest::Spawn({QM_CRASH_SYMBOLS_TOOL, exe, "--options-ini", file},
                                         qmtest::CrashProgramEnvironment({}), dir.str() + "/tool.txt", "", true);
        const qmtest::ChildEnd end = qmtest::WaitForChild(tool, 60);
        configured = end.Finished && end.ExitCode == 0;
    }
    // The signal that ended it (negative) or its exit code; INT_MIN when it ran past the limit.
    int run(const std::string& mode, std::vector<std::string> extra = {}) const {
        return finish(start(mode, std::move(extra)));
    }
    // run in two steps, for runs side by side.
    pid_t start(const std::string& mode, std::vector<std::string> extra = {}) const {
        extra.insert(extra.begin(), env.begin(), env.end());
        return qmtest::Spawn({exe, mode}, qmtest::CrashProgramEnvironment(extra), "", dir.str() + "/stderr.txt");
    }
    static int finish(pid_t pid) {
        const qmtest::ChildEnd end = qmtest::WaitForChild(pid, 90);
        if (!end.Finished) return INT_MIN;
        return end.Signal ? -end.Signal : end.ExitCode;
    }
    std::string read(const std::string& name) const { return TempDir::read(dir.path() / name); }
    std::string log() const { return read("qilmora.tvf"); }
    std::vector<std::string> leftInTmp() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(tmp)) out.push_back(e.path().string());
        return out;
    }
};

using crashtest::ReportItem;

// A received upload's zip (into out): its file name, its test by unzip and its entries.
struct Upload {
    std::string Name, Entries;
    bool Tested = false;
};
Upload received(const fs::path& folder, const fs::path& out) {
    Upload u;
    u.Name = crashtest::UploadedFile(folder.string(), out.string());
    int rc = -1;
    Shell("unzip -t '" + out.string() + "' >/dev/null 2>&1", &rc);
    u.Tested = rc == 0;
    u.Entries = Shell(std::string(kPy) +
                      " -c \"import zipfile,sys; print(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))\" '" +
                      out.string() + "'");
    return u;
}

bool waitFor(const fs::path& p, int ms = 60000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (fs::exists(p)) return true;
        usleep(20000);
    }
    return false;
}

std::string httpOptions(const ServerProcess& server, const std::string& scheme = "http") {
    // The port in the URL, as a deployer writes it; WebPort stays at its default (the URL's).
    return "WebSendMode=" + std::string(scheme == "https" ? "2" : "1") + "\nWebURL=" + scheme +
           "://127.0.0.1:" + std::to_string(server.port()) + "/upload\n";
}

} // namespace

// A crash whose helper never ran (the program file was replaced) is found at the next start and,
// as the options say, offered in the dialog and sent, with the parameters the crashed run had.
TEST(ProgramFlowOutside, ACrashFoundAtTheNextStartIsOfferedAndSent) {
    REQUIRE_TOOL(std::string(kPy) + " -c 'import aiosmtpd, pyftpdlib'");
    REQUIRE_TOOL("unzip -v");
    TempDir got;
    ServerProcess server({kPy, crashtest::ServersScript(), "http", "--out", got.str()});
    ASSERT_TRUE(server.ok());
    Program p("[Options]\nDialogType=2\n" + httpOptions(server));
    ASSERT_TRUE(p.configured) << p.read("tool.txt");
    EXPECT_EQ(p.run("moved-segv"), -SIGSEGV);
    EXPECT_EQ(p.log(), "");
    fs::copy_file(p.exe + ".moved", p.exe);
    EXPECT_EQ(p.run("start", {"QM_CRASH_DIALOG_ANSWER=send"}), 0);
    // Offered, then the result box of the shipped options.
    EXPECT_EQ(p.read("seen.txt"), "classic\nresult\nresult: 错误报告已成功发送。\nbutton: 确定\n");
    const std::string log = p.log();
    EXPECT_EQ(ReportItem(log, "2.5"), "EAccessViolation");
    EXPECT_EQ(ReportItem(log, "1.4"), "moved-segv");
    ASSERT_TRUE(waitFor(got.path() / "request.bin"));
    const Upload u = received(got.path(), got.path() / "got.zip");
    EXPECT_EQ(u.Name, "BugReport.zip\n");
    EXPECT_TRUE(u.Tested);
    EXPECT_NE(u.Entries.find("qilmora.tvf"), std::string::npos) << u.Entries;
    EXPECT_EQ(p.leftInTmp(), std::vector<std::string>{});
}

// Without a dialog the attachment set alone decides: the screenshot it asks for goes along.
TEST(ProgramFlowOutside, NoDialogSendsTheScreenshotTheAttachmentSetAsksFor) {
    REQUIRE_TOOL("unzip -v");
    TempDir got;
    ServerProcess server({kPy, crashtest::ServersScript(), "http", "--out", got.str()});
    ASSERT_TRUE(server.ok());
    Program p("[Options]\nDialogType=0\nAttachmentSet=0x11\n" + httpOptions(server));
    ASSERT_TRUE(p.configured) << p.read("tool.txt");
    // An exception in an event handler while the program's window is shown.
    EXPECT_EQ(p.run("slot"), 0);
    ASSERT_TRUE(waitFor(got.path() / "request.bin"));
    const Upload u = received(got.path(), got.path() / "got.zip");
    EXPECT_TRUE(u.Tested);
    EXPECT_NE(u.Entries.find(".png"), std::string::npos) << u.Entries;
}

// A CGI program's page, written through stdio, goes with its report: the upload's zip holds it
// without the header lines.
TEST(ProgramFlowOutside, ACGIProgramsLastPageGoesWithItsReport) {
    REQUIRE_TOOL("unzip -v");
    TempDir got;
    ServerProcess server({kPy, crashtest::ServersScript(), "http", "--out", got.str()});
    ASSERT_TRUE(server.ok());
    Program p("[Options]\nDialogType=0\nAttachmentSet=0x40\n" + httpOptions(server));
    ASSERT_TRUE(p.configured) << p.read("tool.txt");
    EXPECT_EQ(p.run("cgi", {"REQUEST_METHOD=GET"}), 1);
    ASSERT_TRUE(waitFor(got.path() / "request.bin"));
    const Upload u = received(got.path(), got.path() / "got.zip");
    EXPECT_TRUE(u.Tested);
    EXPECT_NE(u.Entries.find("LastHTMLPage.html"), std::string::npos) << u.Entries;
    EXPECT_EQ(Shell("unzip -p '" + (got.path() / "got.zip").string() + "' LastHTMLPage.html"),
              "<html><body><p>转账支票 42</p></body></html>\n");
}

// The shipped options offer the restart after the first crash; the program's handlers see the
// request (the first one refused: the dialog shows again) and the custom button.
TEST(ProgramFlowOutside, TheRestartIsOfferedAndItsRequestGoesThroughTheHandlers) {
    Program p("[Options]\nExceptionDialogOptions=0x038F\n");
    ASSERT_TRUE(p.configured) << p.read("tool.txt");
    EXPECT_EQ(p.run("throw", {"QM_CRASH_DIALOG_ANSWER=send", "QM_CRASH_DIALOG_RESTART=1", "QM_CRASH_DIALOG_CUSTOM=1"}),
              1);
    EXPECT_EQ(p.read("seen.txt"), "classic\nclassic\n");
    EXPECT_EQ(p.read("events.txt"), "notify std::runtime_error boom\n"
                                    "custom button for std::runtime_error\n"
                                    "restart asked, refused for std::runtime_error\n"
                                    "custom button for std::runtime_error\n"
                                    "restart asked, allowed for std::runtime_error\n");
    ASSERT_TRUE(waitFor(p.dir.path() / "restarted.txt", 120000));
    // The copy creates the file before it writes its line.
    for (int waited = 0; waited < 120000 && p.read("restarted.txt").find('\n') == std::string::npos; waited += 20)
        usleep(20000);
    EXPECT_EQ(p.read("restarted.txt").substr(0, 9), "restarted");
}

// The detailed dialog of the shipped program speaks Chinese: its pages, and a signal's message under
// the apology (the report keeps the message as it is).
TEST(ProgramFlowOutside, TheDetailedDialogShowsChinesePagesAndMessage) {
    Program p("[Options]\nDialogType=3\n");
    ASSERT_TRUE(p.configured) << p.read("tool.txt");
    const std::string pages = p.dir.str() + "/pages.txt";
    EXPECT_EQ(p.run("wait-segv", {"QM_CRASH_DIALOG_ANSWER=dontsend", "QM_CRASH_DIALOG_PAGES=" + pages}), -SIGSEGV);
    const std::string shown = p.read("pages.txt");
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "常规|调用栈|模块|进程|汇编|处理器|");
    EXPECT_NE(shown.find("\n进程 "), std::string::npos) << shown;
    EXPECT_NE(shown.find("向程序发送了信号 11（SIGSEGV）。"), std::string::npos) << shown;
    EXPECT_NE(ReportItem(p.log(), "2.6").find("Signal 11 (SIGSEGV) sent by process "), std::string::npos);
}

// What went wrong on the way to a report the user didn't send is shown too, not only on the
// helper's standard error.
TEST(ProgramFlowOutside, TheUserSeesWhatWentWrongOnTheWay) {
    TempDir plain;
    plain.write("plain-file", "x");
    Program p("[Options]\nOutputPath=" + plain.str() + "/plain-file/logs\n");
    ASSERT_TRUE(p.configured) << p.read("tool.txt");
    const fs::path secrets = p.dir.write("config/TrivaneLog/Secrets", "WebPassword=pw\n");
    fs::permissions(secrets, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(p.run("throw", {"QM_CRASH_DIALOG_ANSWER=dontsend"}), 1);
    const std::string stored = p.dir.str() + "/data/TrivaneLog/qilmora.tvf";
    EXPECT_NE(TempDir::read(stored).find("boom."), std::string::npos);
    EXPECT_EQ(p.read("seen.txt"), "classic\nresult\nresult: 未使用密码文件 " + secrets.string() +
                                      "：它必须是当前用户的文件，且只有当前用户可读（权限 0600）。\r\n"
                                      "日志文件夹无法写入，错误报告已保存到 " +
                                      stored + "。\nbutton: 确定\n");
}

// A failure inside the helper (here the program's own handler) is the component's to report: a
// dump of where it failed beside the program, the stored report kept, no std::terminate.
TEST(ProgramFlowOutside, AFailureInsideTheHelperLeavesADumpNotATerminate) {
    Program p("[Options]\nDialogType=1\n");
    ASSERT_TRUE(p.configured) << p.read("tool.txt");
    EXPECT_EQ(p.run("throw", {"QM_FIXTURE_HANDLER_THROWS=1"}), 1);
    EXPECT_EQ(ReportItem(p.log(), "2.5"), "std::runtime_error");
    const std::string dump = p.read("qilmora.log");
    EXPECT_NE(dump.find("Section   : 13"), std::string::npos) << dump;
    EXPECT_NE(dump.find("handler failed"), std::string::npos) << dump;
    const std::string err = p.read("stderr.txt");
    EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
    EXPECT_EQ(p.leftInTmp(), std::vector<std::string>{});
}

// A refused certificate: the Chinese result box says why, with Qt's own button in Chinese, and the
// unsent zip kept beside the log is the owner's alone.
TEST(ProgramFlowOutside, ARefusedCertificateIsNamedInTheResultBoxAndTheKeptZipIsPrivate) {
    REQUIRE_TOOL("openssl version");
    crashtest::TestCA ca;
    ASSERT_TRUE(ca.ok);
    TempDir got;
    ServerProcess server(
        {kPy, crashtest::ServersScript(), "http", "--out", got.str(), "--cert", ca.wrongCert, "--key", ca.wrongKey});
    ASSERT_TRUE(server.ok());
    Program p("[Options]\nDialogType=1\nAttachmentSet=0x53\nBehaviourOptions=0x78\n" + httpOptions(server, "https"));
    ASSERT_TRUE(p.configured) << p.read("tool.txt");
    EXPECT_EQ(p.run("segv", {"QM_CRASH_DIALOG_ANSWER=send", "SSL_CERT_FILE=" + ca.ca}), -SIGSEGV);
    const std::string seen = p.read("seen.txt");
    EXPECT_NE(seen.find("result: 抱歉，错误报告未能发送。\r\n\r\nHTTPS：服务器证书与主机名不符。\n"), std::string::npos)
        << seen;
    EXPECT_NE(seen.find("button: 确定"), std::string::npos) << seen;
    // The message box shows the component's own message in Chinese (the report keeps it as it is).
    EXPECT_NE(seen.find("text: 模块“"), std::string::npos) << seen;
    EXPECT_NE(ReportItem(p.log(), "2.6").find("Access violation at address "), std::string::npos);
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(p.dir.path()))
        if (e.path().extension() == ".zip") kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(kept[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Why a report did not go out: one Chinese line for the clerk; the servers' answers go to the
// helper's standard error only. A password never reaches a server that offers no TLS. (The other
// reasons are told the same way: DeliveryOutside.FlowNamesEachFailureInOneChineseLine.)
TEST(ProgramFlowOutside, AFailedDeliveryIsExplainedInOneChineseLine) {
    REQUIRE_TOOL(std::string(kPy) + " -c 'import aiosmtpd, pyftpdlib'");
    REQUIRE_TOOL("openssl version");
    crashtest::TestCA ca;
    ASSERT_TRUE(ca.ok);
    const std::string smtp = "EmailSendMode=2\nSMTPHost=127.0.0.1\nSMTPPort=%p\nUserEmail=bug@example.com\n"
                             "EmailAddresses=dev@example.com\n";
    const std::string ftp = "WebSendMode=3\nWebURL=ftp://127.0.0.1:%p/\n";
    struct Case {
        std::vector<std::string> Server; // after the script; --out is added
        std::string Options;             // %p: the server's port
        std::string Secrets;
        std::string Reason;
    };
    const Case cases[] = {
        {{"hangup", "--greeting", "220 fake\\r\\n"}, smtp, "", "SMTP：连接被服务器关闭。"},
        {{"smtp", "--mode", "auth", "--user", "alice", "--password", "S3cret-pw"},
         smtp + "SMTPUser=alice\n",
         "SMTPPassword=S3cret-pw\n",
         "SMTP：服务器不支持加密连接（TLS），密码未发送。"},
        {{"http", "--status", "500"},
         "WebSendMode=1\nWebURL=http://127.0.0.1:%p/upload\n",
         "",
         "HTTP：服务器内部错误（500）。"},
        {{"http", "--cert", ca.expiredCert, "--key", ca.expiredKey},
         "WebSendMode=2\nWebURL=https://127.0.0.1:%p/upload\n",
         "",
         "HTTPS：服务器证书已过期。"},
        {{"ftp", "--mode", "tls-readonly", "--cert", ca.goodCert, "--key", ca.goodKey, "--user", "u", "--password",
          "S3cret-pw"},
         ftp + "WebUser=u\n",
         "WebPassword=S3cret-pw\n",
         "FTP：服务器拒绝接收文件。"},
        {{"ftp", "--mode", "plain", "--user", "u", "--password", "S3cret-pw"},
         ftp + "WebUser=u\n",
         "WebPassword=S3cret-pw\n",
         "FTP：服务器不支持加密连接（TLS），密码未发送。"},
    };
    // Each case with a server and a program folder of its own: all of them side by side.
    constexpr size_t kCases = std::size(cases);
    std::vector<TempDir> gots(kCases);
    std::vector<std::unique_ptr<ServerProcess>> servers;
    std::vector<std::unique_ptr<Program>> programs;
    std::vector<pid_t> pids;
    for (size_t i = 0; i < kCases; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Reason);
        std::vector<std::string> argv{kPy, crashtest::ServersScript()};
        argv.insert(argv.end(), c.Server.begin(), c.Server.end());
        argv.insert(argv.end(), {"--out", gots[i].str()});
        servers.push_back(std::make_unique<ServerProcess>(argv));
        ASSERT_TRUE(servers.back()->ok());
        std::string options = "[Options]\nDialogType=1\n" + c.Options;
        options.replace(options.find("%p"), 2, std::to_string(servers.back()->port()));
        programs.push_back(std::make_unique<Program>(options));
        const Program& p = *programs.back();
        ASSERT_TRUE(p.configured) << p.read("tool.txt");
        if (!c.Secrets.empty()) {
            const fs::path secrets = p.dir.write("config/TrivaneLog/Secrets", c.Secrets);
            fs::permissions(secrets, fs::perms::owner_read | fs::perms::owner_write);
        }
        pids.push_back(p.start("throw", {"QM_CRASH_DIALOG_ANSWER=send", "SSL_CERT_FILE=" + ca.ca}));
    }
    std::vector<int> ends;
    for (const pid_t pid : pids) ends.push_back(Program::finish(pid));
    for (size_t i = 0; i < kCases; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Reason);
        const TempDir& got = gots[i];
        const Program& p = *programs[i];
        EXPECT_EQ(ends[i], 1);
        const std::string seen = p.read("seen.txt");
        EXPECT_NE(seen.find("result: 抱歉，错误报告未能发送。\r\n\r\n" + c.Reason + "\nbutton: 确定\n"),
                  std::string::npos)
            << seen;
        // The technical story is in the helper's standard error, not in the box.
        const std::string err = p.read("stderr.txt");
        EXPECT_NE(err.find("The crash report was not sent ("), std::string::npos) << err;
        EXPECT_EQ(seen.find("Socket log"), std::string::npos) << seen;
        if (c.Reason.find("Socket") == std::string::npos && c.Reason.rfind("SMTP：连接", 0) == 0) {
            EXPECT_NE(err.find("Socket log:"), std::string::npos) << err;
        }
        // No password, in any form, reached the server in clear.
        std::string received = got.read(got.path() / "headers.txt");
        std::istringstream commands(got.read(got.path() / "commands.txt"));
        for (std::string line; std::getline(commands, line);)
            if (line.rfind("tls ", 0) != 0) received += line + "\n";
        for (const std::string& secret :
             {std::string("AUTH LOGIN"), std::string("PASS"), std::string("S3cret-pw"), std::string("UzNjcmV0LXB3")})
            EXPECT_EQ(received.find(secret), std::string::npos) << received;
    }
}

} // namespace program_flow_outside_test
