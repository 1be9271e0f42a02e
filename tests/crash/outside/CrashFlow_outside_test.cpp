// A program linked like Qilmora crashes; its report helper stores the report, asks as the dialog
// type says (the test answers) and sends it to real servers on 127.0.0.1. What arrives is read by
// python, unzip and the servers themselves.
#include "Outside.h"

#include "Servers.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace crash_flow_outside_test {

namespace {

namespace fs = std::filesystem;
using crashtest::ServerProcess;
using crashtest::Shell;

// Every Python step in these tests runs through this interpreter.
const char* kPy = "/usr/bin/python3";
// The fixture's segv and throw modes leave these messages in the report; the throw message is
// non-ASCII to check the text survives every path.
const char* kSegvMessage = "Access violation at address ";
const char* kThrowMessage = "账户余额不足 account 6222 overdrawn.";

// The fixture program's path is fixed when the test is compiled; tests first check it is not
// empty.
std::string fixture() { return QM_CRASH_FLOW_FIXTURE; }

// A folder per run: the program's log, its temporary folder, its home and the files the test reads.
struct FlowRun {
    qmtest::TempDir dir;
    std::string tmp, log;
    std::vector<std::string> env;
    // Each run gets fresh folders, so no report, capture or options file carries over between
    // cases.
    FlowRun() {
        tmp = dir.str() + "/tmp";
        log = dir.str() + "/logs";
        fs::create_directories(tmp);
        fs::create_directories(log);
        fs::create_directories(dir.path() / "home");
        fs::create_directories(dir.path() / "runtime");
        // The runtime folder is made owner-only, as the XDG runtime directory must be.
        fs::permissions(dir.path() / "runtime", fs::perms::owner_all);
        // Every place the program and its helper could write or read (temp, home, config, data,
        // runtime) points into the run folder. QM_FLOW_OPTIONS names the fixture's options file,
        // QM_CRASH_DIALOG_SEEN the file where shown dialogs are recorded. The offscreen Qt
        // platform lets dialogs run without a display.
        env = {"TMPDIR=" + tmp,
               "HOME=" + dir.str() + "/home",
               "XDG_CONFIG_HOME=" + dir.str() + "/config",
               "XDG_DATA_HOME=" + dir.str() + "/data",
               "QM_FLOW_OPTIONS=" + dir.str() + "/options.txt",
               "QM_CRASH_DIALOG_SEEN=" + dir.str() + "/seen.txt",
               "XDG_RUNTIME_DIR=" + dir.str() + "/runtime",
               "QT_QPA_PLATFORM=offscreen"};
    }
    void options(const std::string& text) { dir.write("options.txt", text); }
    // The owner-only secrets file the helper reads the passwords from.
    void secrets(const std::string& text) {
        auto p = dir.write("config/TrivaneLog/Secrets", text);
        // Sets the mode to exactly 0600; ASecretsFileOthersCanReadIsRefused then adds read bits to
        // see it refused.
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    }
    // Reads the report the fixture stores in the run's log folder.
    std::string logText() const { return qmtest::TempDir::read(log + "/qm_crash_flow_fixture.tvf"); }
    std::string seen() const { return qmtest::TempDir::read(dir.path() / "seen.txt"); }
    // Nothing of the component's is left in the temporary folder.
    std::vector<std::string> leftInTmp() const {
        std::vector<std::string> out;
        // Lists every file and folder at any depth, so an empty vector means the temporary folder
        // is fully empty.
        for (const auto& e : fs::recursive_directory_iterator(tmp)) out.push_back(e.path().string());
        return out;
    }
};

// The executable becomes argv[0]; the extra variables go through CrashProgramEnvironment before
// the child starts.
pid_t spawn(const std::string& exe, std::vector<std::string> args, const std::vector<std::string>& extraEnv,
            const std::string& stderrFile = "") {
    args.insert(args.begin(), exe);
    return qmtest::Spawn(args, qmtest::CrashProgramEnvironment(extraEnv), "", stderrFile);
}

// The child's end: the signal that ended it (negative) or its exit code; INT_MIN when it ran past
// the limit (then it is killed).
int waitFor(pid_t pid, int limitSeconds = 300) {
    const qmtest::ChildEnd end = qmtest::WaitForChild(pid, limitSeconds);
    if (!end.Finished) return INT32_MIN;
    // A segfault gives -SIGSEGV and exit(1) gives 1, so callers can tell a signal from an exit
    // code in one int.
    return end.Signal ? -end.Signal : end.ExitCode;
}

int crash(FlowRun& run, const std::string& mode, std::vector<std::string> env = {},
          const std::string& stderrFile = "") {
    // The run's own variables come first, then the case's extras.
    env.insert(env.begin(), run.env.begin(), run.env.end());
    // The fixture takes its mode and then the log folder as arguments.
    return waitFor(spawn(fixture(), {mode, run.log}, env, stderrFile));
}

// Polls every 20 ms until the file appears, then waits 50 ms more so a writer still finishing can
// complete before the read. It returns empty on timeout, the same as for an empty file.
std::string waitForFile(const fs::path& p, int ms = 60000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(p)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return qmtest::TempDir::read(p);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

// The zip's test by unzip, then its one report file's text by python.
struct ZipCheck {
    bool Tested = false;
    std::string Names, Report;
};
// Tested comes only from unzip's exit status. Names is Python's printed sorted list. Report is the
// raw bytes of the report entry, read with the given password (empty for an unencrypted zip).
ZipCheck checkZip(const fs::path& zip, const std::string& password = "") {
    ZipCheck z;
    int rc = -1;
    Shell("unzip -t " + (password.empty() ? std::string() : "-P '" + password + "' ") + "'" + zip.string() +
              "' >/dev/null 2>&1",
          &rc);
    z.Tested = rc == 0;
    z.Names = Shell(std::string(kPy) +
                    " -c \"import zipfile,sys; print(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))\" '" +
                    zip.string() + "'");
    z.Report = Shell(std::string(kPy) +
                     " -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); z.setpassword(sys.argv[2].encode()); "
                     "sys.stdout.buffer.write(z.read('qm_crash_flow_fixture.tvf'))\" '" +
                     zip.string() + "' '" + password + "'");
    return z;
}

// The subject and attachment of a received mail; the attachment's bytes into out.
std::string mailAttachment(const fs::path& eml, const fs::path& out) {
    // Prints "subject: ..." and "attachment: <name>" lines and writes the first attachment's
    // decoded bytes to out; without attachments the name is empty and nothing is written.
    return Shell(std::string(kPy) +
                 " -c \"import email,email.policy,sys; m=email.message_from_bytes(open(sys.argv[1],'rb')"
                 ".read(),policy=email.policy.default); p=list(m.iter_attachments()); "
                 "print('subject:', str(m['Subject'])); "
                 "print('attachment:', p[0].get_filename() if p else ''); "
                 "p and open(sys.argv[2],'wb').write(p[0].get_payload(decode=True))\" '" +
                 eml.string() + "' '" + out.string() + "'");
}

// The first file part of a received upload, into out.
std::string uploadedFile(const fs::path& folder, const fs::path& out) {
    return crashtest::UploadedFile(folder.string(), out.string());
}

// The server script needs aiosmtpd and pyftpdlib, the TLS cases openssl, and checkZip needs unzip.
#define REQUIRE_SERVERS()                                                                                              \
    REQUIRE_TOOL(std::string(kPy) + " -c 'import aiosmtpd, pyftpdlib'");                                               \
    REQUIRE_TOOL("openssl version");                                                                                   \
    REQUIRE_TOOL("unzip -v")

// The tests read item 2.6 as the exception message, 2.7 as the four-character id and 1.3 as the
// program version.
std::string item(const std::string& log, const std::string& number) { return crashtest::ReportItem(log, number); }

struct SendCase {
    const char* Name;
    const char* Mode;   // segv or throw
    int DialogType;     // as the options number it
    const char* Answer; // how the test answers the dialogs
    const char* Server; // smtp, smtp-tls, http, https, ftp, refusing-http
    const char* Extra;  // more options
    const char* Seen;   // the dialogs answered (%m: the exception message)
};

} // namespace

TEST(CrashFlowOutside, EveryDialogTypeSendsTheStoredReportToARealServer) {
    REQUIRE_SERVERS();
    ASSERT_FALSE(fixture().empty());
    crashtest::TestCA ca;
    ASSERT_TRUE(ca.ok);
    // Each case pairs a dialog type and answer with one delivery. An Extra containing 0x5B also
    // makes the test expect the XML file in the zip.
    const SendCase cases[] = {
        {"no dialog, mail without a login", "segv", 0, "", "smtp", "", ""},
        {"no dialog, mail with AUTH after STARTTLS, the message in the subject", "throw", 0, "", "smtp-tls",
         "EmailSubject=Qilmora: %_ExceptMsg%\n", ""},
        {"message box, HTTP upload and the result box", "throw", 1, "send", "http", "AttachmentSet=0x53\n",
         "messagebox\ntext: %m\nresult\nresult: The message was sent successfully.\nbutton: OK\n"},
        {"message box, refused upload: failure box, the zip kept in the log folder", "segv", 1, "send", "refusing-http",
         "AttachmentSet=0x53\nBehaviourOptions=0x78\n",
         "messagebox\ntext: %m\nresult\nresult: Sorry, sending the message didn't work.\r\n\r\n"
         "HTTP: The server refused the file (403).\nbutton: OK\n"},
        {"classic dialog, HTTPS upload", "segv", 2, "send", "https", "", "classic\n"},
        {"classic dialog, FTP with a password, the zip under a password", "throw", 2, "send", "ftp-zip-password", "",
         "classic\n"},
        {"detailed dialog, FTP with a password", "throw", 3, "send", "ftp", "", "detailed\n"},
        {"detailed dialog, HTTP upload with the XML copy", "segv", 3, "send", "http", "AttachmentSet=0x5B\n",
         "detailed\nresult\nresult: The message was sent successfully.\nbutton: OK\n"},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FlowRun run;
        qmtest::TempDir received;
        std::string options = "DialogType=" + std::to_string(c.DialogType) + "\n" + c.Extra;
        // The test CA is trusted, so certificates the TLS servers present from ca.goodCert
        // validate.
        std::vector<std::string> env{"SSL_CERT_FILE=" + ca.ca};
        // An empty answer leaves the variable unset; only the dialog type 0 cases use that.
        if (*c.Answer) env.push_back(std::string("QM_CRASH_DIALOG_ANSWER=") + c.Answer);
        std::unique_ptr<ServerProcess> server;
        const std::string kind = c.Server;
        // rfind(prefix, 0) == 0 is a starts-with test, so both smtp kinds count as mail; only
        // refusing-http is expected to fail.
        const bool mail = kind.rfind("smtp", 0) == 0, fails = kind == "refusing-http";
        if (mail) {
            std::vector<std::string> argv{kPy,
                                          crashtest::ServersScript(),
                                          "smtp",
                                          "--out",
                                          received.str(),
                                          "--user",
                                          "alice",
                                          "--password",
                                          "S3cret-pw",
                                          "--mode"};
            // Only smtp-tls logs in, after TLS; the plain server is run with no login at all.
            const bool login = kind == "smtp-tls";
            if (login) argv.insert(argv.end(), {"tls", "--cert", ca.goodCert, "--key", ca.goodKey});
            else argv.push_back("plain");
            server = std::make_unique<ServerProcess>(argv);
            options += "EmailSendMode=2\nSMTPHost=127.0.0.1\nSMTPPort=" + std::to_string(server->port()) +
                       "\nUserEmail=bug@example.com\nEmailAddresses=dev@example.com\n"
                       "EmailMessage=See the attachment.\n";
            if (login) options += "SMTPUser=alice\n";
            // A case that sets its own subject keeps it; the others get a fixed one.
            if (!std::strstr(c.Extra, "EmailSubject")) options += "EmailSubject=Qilmora crash\n";
            // The SMTP password comes only from the secrets file, never from the options.
            if (login) run.secrets("SMTPPassword=S3cret-pw\n");
        } else if (kind.rfind("ftp", 0) == 0) {
            // The upload URL's path is /in, so the server's folder for it must exist first.
            fs::create_directories(received.path() / "in");
            // A password goes only over TLS.
            server = std::make_unique<ServerProcess>(std::vector<std::string>{
                kPy, crashtest::ServersScript(), "ftp", "--out", received.str(), "--user", "u", "--password", "ftp-pw",
                "--mode", "tls", "--cert", ca.goodCert, "--key", ca.goodKey});
            options +=
                "WebSendMode=3\nWebURL=ftp://127.0.0.1/in\nWebPort=" + std::to_string(server->port()) + "\nWebUser=u\n";
            // ftp-zip-password also sets ZipPassword, which later makes checkZip need "zip-pw".
            run.secrets(kind == "ftp" ? "WebPassword=ftp-pw\n" : "WebPassword=ftp-pw\nZipPassword=zip-pw\n");
        } else {
            const bool tls = kind == "https";
            std::vector<std::string> argv{kPy, crashtest::ServersScript(), "http", "--out", received.str()};
            if (tls) argv.insert(argv.end(), {"--cert", ca.goodCert, "--key", ca.goodKey});
            // The refusing server answers 403, which the failure box text in that case quotes.
            if (fails) argv.insert(argv.end(), {"--status", "403"});
            server = std::make_unique<ServerProcess>(argv);
            options += std::string("WebSendMode=") + (tls ? "2" : "1") + "\nWebURL=" + (tls ? "https" : "http") +
                       "://127.0.0.1/upload\nWebPort=" + std::to_string(server->port()) + "\n";
        }
        ASSERT_TRUE(server->ok());
        run.options(options);
        const int end = crash(run, c.Mode, env);
        // segv ends by the signal; throw ends with exit code 1.
        EXPECT_EQ(end, std::string(c.Mode) == "segv" ? -SIGSEGV : 1);
        // Stored, owner-only.
        const std::string log = run.logText();
        std::string seen = c.Seen;
        // %m is filled with the message the report itself stored, so the dialog text is compared
        // with item 2.6.
        if (size_t m = seen.find("%m"); m != std::string::npos) seen.replace(m, 2, item(log, "2.6"));
        EXPECT_EQ(run.seen(), seen);
        const std::string message = std::string(c.Mode) == "segv" ? kSegvMessage : kThrowMessage;
        EXPECT_NE(log.find(message), std::string::npos) << log.substr(0, 2000);
        struct stat st {};
        ASSERT_EQ(stat((run.log + "/qm_crash_flow_fixture.tvf").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        // Received: one zip holding the report.
        fs::path zip = received.path() / "got.zip";
        if (mail) {
            ASSERT_FALSE(waitForFile(received.path() / "message.eml").empty());
            const std::string parsed = mailAttachment(received.path() / "message.eml", zip);
            EXPECT_NE(parsed.find("attachment: BugReport.zip\n"), std::string::npos) << parsed;
            const std::string commands = qmtest::TempDir::read(received.path() / "commands.txt");
            // The server's command log must show a login over TLS in the tls case, and contain no
            // AUTH at all in the plain one.
            if (kind == "smtp-tls") EXPECT_NE(commands.find("auth tls ok"), std::string::npos) << commands;
            else EXPECT_EQ(commands.find("AUTH"), std::string::npos) << commands;
            if (kind == "smtp-tls") {
                EXPECT_NE(parsed.find(std::string("subject: Qilmora: ") + message), std::string::npos) << parsed;
            }
        } else if (kind.rfind("ftp", 0) == 0) {
            zip = received.path() / "in/BugReport.zip";
            // The FTP server stores the upload by its own name under in/.
            waitForFile(zip);
        } else {
            ASSERT_FALSE(waitForFile(received.path() / "request.bin").empty());
            // uploadedFile returns the uploaded part's file name, one per line.
            EXPECT_EQ(uploadedFile(received.path(), zip), "BugReport.zip\n");
        }
        // After a refused upload the test expects exactly one zip in the log folder and checks
        // that kept copy.
        if (fails) {
            // Refused: the zip that went out is kept beside the log.
            std::vector<std::string> kept;
            for (const auto& e : fs::directory_iterator(run.log))
                if (e.path().extension() == ".zip") kept.push_back(e.path().string());
            ASSERT_EQ(kept.size(), 1u);
            zip = kept[0];
        }
        const std::string zipPassword = kind == "ftp-zip-password" ? "zip-pw" : "";
        ZipCheck z = checkZip(zip, zipPassword);
        EXPECT_TRUE(z.Tested);
        if (!zipPassword.empty()) {
            // The same archive must fail unzip -t under a wrong password.
            EXPECT_FALSE(checkZip(zip, "wrong").Tested); // not readable without it
        }
        EXPECT_NE(z.Names.find("qm_crash_flow_fixture.tvf"), std::string::npos) << z.Names;
        EXPECT_NE(z.Report.find(message), std::string::npos) << z.Report.substr(0, 2000);
        if (std::strstr(c.Extra, "0x5B")) {
            EXPECT_NE(z.Names.find("qm_crash_flow_fixture.xml"), std::string::npos) << z.Names;
            const std::string xml =
                Shell(std::string(kPy) +
                      " -c \"import zipfile,sys,xml.etree.ElementTree as E; "
                      "E.fromstring(zipfile.ZipFile(sys.argv[1]).read('qm_crash_flow_fixture.xml'));"
                      " print('parsed')\" '" +
                      zip.string() + "'");
            EXPECT_EQ(xml, "parsed\n");
        }
        // Every case must leave the temporary folder empty after delivery.
        EXPECT_EQ(run.leftInTmp(), std::vector<std::string>{});
    }
}

TEST(CrashFlowOutside, AnsweredDontSendStoresTheReportAndSendsNothing) {
    REQUIRE_SERVERS();
    FlowRun run;
    qmtest::TempDir received;
    ServerProcess server({kPy, crashtest::ServersScript(), "http", "--out", received.str()});
    ASSERT_TRUE(server.ok());
    run.options(
        "DialogType=2\nWebSendMode=1\nWebURL=http://127.0.0.1/upload\nWebPort=" + std::to_string(server.port()) + "\n");
    // The classic dialog is shown and answered "dontsend", so the report is stored but not sent.
    EXPECT_EQ(crash(run, "throw", {"QM_CRASH_DIALOG_ANSWER=dontsend"}), 1);
    EXPECT_EQ(run.seen(), "classic\n");
    EXPECT_NE(run.logText().find(kThrowMessage), std::string::npos);
    // The pause gives any late upload time to reach the server before its request log is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(received.path() / "requests.txt"));
    EXPECT_EQ(run.leftInTmp(), std::vector<std::string>{});
}

TEST(CrashFlowOutside, AKilledHelperHasStoredTheReportAndLeavesNothing) {
    ASSERT_FALSE(fixture().empty());
    FlowRun run;
    // A dialog nobody answers: the helper waits in it until the test kills it.
    run.options("DialogType=2\n");
    std::vector<std::string> env = run.env;
    env.push_back("QM_CRASH_DIALOG_ANSWER=wait");
    const pid_t crashed = spawn(fixture(), {"segv", run.log}, env);
    ASSERT_GT(crashed, 0);
    ASSERT_EQ(waitForFile(run.dir.path() / "seen.txt", 60000), "classic\n");
    // The helper is the crashed process's child.
    pid_t helper = 0;
    // Finds the helper as the process whose parent is the crashed pid. A /proc stat line reads
    // "pid (comm) state ppid ...", so the ppid starts four characters past the last ')'. In "812
    // (helper) S 800", atoi at that offset gives 800.
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string stat = qmtest::TempDir::read(e.path() / "stat");
        const size_t paren = stat.rfind(')');
        // rfind finds the last ')', so a process name that itself holds ')' still parses; an
        // unreadable entry gives an empty string and is skipped.
        if (paren == std::string::npos) continue;
        if (std::atoi(stat.c_str() + paren + 4) == crashed) helper = std::atoi(e.path().filename().c_str());
    }
    ASSERT_GT(helper, 0);
    // SIGKILL gives the helper no chance to clean up, yet the report must already be stored and
    // the temporary folder empty.
    kill(helper, SIGKILL);
    // The crashed process still ends by its own SIGSEGV once its helper is gone.
    EXPECT_EQ(waitFor(crashed), -SIGSEGV);
    EXPECT_NE(run.logText().find(kSegvMessage), std::string::npos);
    EXPECT_EQ(run.leftInTmp(), std::vector<std::string>{});
}

TEST(CrashFlowOutside, ACaptureNoHelperReportedIsStoredAtTheNextStart) {
    ASSERT_FALSE(fixture().empty());
    FlowRun run;
    // A copy of the program that moves itself away before it crashes: its helper can't start.
    const std::string exe = run.dir.str() + "/qm_crash_flow_fixture";
    fs::copy_file(fixture(), exe);
    fs::permissions(exe, fs::perms::owner_all);
    run.options("DialogType=3\n");
    std::vector<std::string> env = run.env;
    // In moved-segv mode the copy renames itself to exe.moved before crashing, so no helper starts
    // and no report is stored.
    EXPECT_EQ(waitFor(spawn(exe, {"moved-segv", run.log}, env)), -SIGSEGV);
    EXPECT_TRUE(run.logText().empty());
    // The capture made at the crash stays in the temporary folder for the next start.
    EXPECT_FALSE(run.leftInTmp().empty()); // the capture waits
    // Put back (the moved file stays where the crashed process had it mapped).
    fs::copy_file(exe + ".moved", exe);
    // The start mode finds the waiting capture, stores it as a report (with the crashing
    // function's name) and exits with 0, leaving the folder empty.
    EXPECT_EQ(waitFor(spawn(exe, {"start", run.log}, env)), 0);
    const std::string log = run.logText();
    EXPECT_NE(log.find(kSegvMessage), std::string::npos);
    EXPECT_NE(log.find("crashNullWrite"), std::string::npos);
    EXPECT_EQ(run.leftInTmp(), std::vector<std::string>{});
}

TEST(CrashFlowOutside, ALogFolderThatCantBeWrittenFallsBackToTheDataFolderAndSaysSo) {
    ASSERT_FALSE(fixture().empty());
    FlowRun run;
    // Below a file: no folder can be made there, whoever runs the test.
    run.dir.write("plain-file", "x");
    // OutputPath lies below a plain file, so creating the log folder fails for any user, root
    // included.
    run.options("OutputPath=" + run.dir.str() + "/plain-file/logs\n");
    const std::string err = run.dir.str() + "/stderr.txt";
    EXPECT_EQ(crash(run, "throw", {}, err), 1);
    // The fallback is the TrivaneLog folder under XDG_DATA_HOME, and stderr names the path it
    // used.
    const std::string stored = run.dir.str() + "/data/TrivaneLog/qm_crash_flow_fixture.tvf";
    EXPECT_NE(qmtest::TempDir::read(stored).find(kThrowMessage), std::string::npos);
    EXPECT_NE(qmtest::TempDir::read(err).find("saved to " + stored), std::string::npos) << qmtest::TempDir::read(err);
    EXPECT_EQ(run.leftInTmp(), std::vector<std::string>{});
}

TEST(CrashFlowOutside, ASecretsFileOthersCanReadIsRefused) {
    REQUIRE_SERVERS();
    FlowRun run;
    qmtest::TempDir received;
    // The server accepts a login from alice, and its command log records "auth plain ok" when that
    // succeeds.
    ServerProcess server({kPy, crashtest::ServersScript(), "smtp", "--out", received.str(), "--mode", "auth", "--user",
                          "alice", "--password", "S3cret-pw"});
    ASSERT_TRUE(server.ok());
    run.options("EmailSendMode=2\nSMTPHost=127.0.0.1\nSMTPPort=" + std::to_string(server.port()) +
                "\nSMTPUser=alice\nEmailAddresses=dev@example.com\n");
    run.secrets("SMTPPassword=S3cret-pw\n");
    fs::permissions(run.dir.path() / "config/TrivaneLog/Secrets", fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::add);
    const std::string err = run.dir.str() + "/stderr.txt";
    EXPECT_EQ(crash(run, "throw", {}, err), 1);
    // The helper refuses the secrets file, names the mode it wants on stderr and sends no
    // password.
    EXPECT_NE(qmtest::TempDir::read(err).find("mode 0600"), std::string::npos) << qmtest::TempDir::read(err);
    // The report is kept; the password never went anywhere.
    EXPECT_NE(run.logText().find(kThrowMessage), std::string::npos);
    EXPECT_EQ(qmtest::TempDir::read(received.path() / "commands.txt").find("auth plain ok"), std::string::npos);
}

TEST(CrashFlowOutside, TheTrackerGetsTitleSearchTextAndDescriptionOfTheRealException) {
    REQUIRE_SERVERS();
    crashtest::TestCA ca;
    ASSERT_TRUE(ca.ok);
    FlowRun run;
    qmtest::TempDir received;
    // The tracker's password goes only over HTTPS.
    ServerProcess server({kPy, crashtest::ServersScript(), "tracker", "--out", received.str(), "--cert", ca.goodCert,
                          "--key", ca.goodKey});
    ASSERT_TRUE(server.ok());
    // WebSendMode=6 selects the tracker delivery at the /bt path; the WebSetting values give the
    // reporter name and project fields.
    run.options("WebSendMode=6\nWebURL=https://127.0.0.1/bt\nWebPort=" + std::to_string(server.port()) +
                "\nWebSetting1=reporter\nWebSetting3=Qilmora\nWebSetting4=Crash\n");
    run.secrets("TrackerPassword=trpw123\n");
    EXPECT_EQ(crash(run, "throw", {"SSL_CERT_FILE=" + ca.ca}), 1);
    const std::string log = run.logText();
    const std::string id = item(log, "2.7"), version = item(log, "1.3");
    // The report id is four characters; it is part of both the search text and the title.
    ASSERT_EQ(id.size(), 4u) << log.substr(0, 1500);
    const std::string requests = qmtest::TempDir::read(received.path() / "requests.txt");
    EXPECT_NE(requests.find("POST /bt/bug_report.php"), std::string::npos) << requests;
    std::string login, search, filed;
    // Reads the numbered bodies from body-1.bin up to the first missing one. Each body is classed
    // by a marker it contains, and a later match overwrites an earlier one.
    for (int i = 1; fs::exists(received.path() / ("body-" + std::to_string(i) + ".bin")); ++i) {
        const std::string body = qmtest::TempDir::read(received.path() / ("body-" + std::to_string(i) + ".bin"));
        if (body.find("username=") != std::string::npos) login = body;
        if (body.find("search=") != std::string::npos) search = body;
        if (body.find("name=\"summary\"") != std::string::npos) filed = body;
    }
    EXPECT_NE(login.find("password=trpw123"), std::string::npos) << login;
    // The search text "std::runtime_error (<id>)" is URL-encoded; with id ab12 it reads
    // std%3A%3Aruntime%5Ferror%20%28ab12%29.
    EXPECT_NE(search.find("search=std%3A%3Aruntime%5Ferror%20%28" + id + "%29"), std::string::npos) << search;
    // The multipart summary field is "[v<version> - 1]: " followed by the exception class and id.
    EXPECT_NE(filed.find("name=\"summary\";\r\n\r\n[v" + version + " - 1]: std::runtime_error (" + id + ")\r\n"),
              std::string::npos)
        << filed.substr(0, 3000);
    EXPECT_NE(filed.find(std::string("name=\"description\";\r\n\r\n") + kThrowMessage + "\r\n"), std::string::npos)
        << filed.substr(0, 3000);
    EXPECT_NE(filed.find("filename=\"BugReport.zip\""), std::string::npos);
    EXPECT_EQ(run.leftInTmp(), std::vector<std::string>{});
}

TEST(CrashFlowOutside, AFilterChoosesTheDialogAndTheMessageShown) {
    ASSERT_FALSE(fixture().empty());
    struct {
        const char* FilterDialog;
        const char* Seen;
    } cases[] = {
        // The options ask for the detailed dialog; the filter knows better.
        {"2", "messagebox\ntext: 余额不足，请联系管理员\n"},
        {"0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FilterDialog);
        FlowRun run;
        run.options(std::string("DialogType=3\nFilterClass=std::runtime_error\nFilterDialogType=") + c.FilterDialog +
                    "\nFilterMessage=余额不足，请联系管理员\n");
        EXPECT_EQ(crash(run, "throw", {"QM_CRASH_DIALOG_ANSWER=dontsend"}), 1);
        EXPECT_EQ(run.seen(), c.Seen);
        // The report keeps the exception's own message.
        EXPECT_EQ(item(run.logText(), "2.6"), kThrowMessage);
    }
    // A filter that leaves its class to the program: nothing is reported, nothing is left.
    FlowRun run;
    // FilterHandlerType=0 leaves std::runtime_error to the program, so no dialog is shown and the
    // log stays empty.
    run.options("DialogType=3\nFilterClass=std::runtime_error\nFilterHandlerType=0\n");
    EXPECT_EQ(crash(run, "throw", {"QM_CRASH_DIALOG_ANSWER=dontsend"}), 1);
    EXPECT_EQ(run.seen(), "");
    EXPECT_EQ(run.logText(), "");
    EXPECT_EQ(run.leftInTmp(), std::vector<std::string>{});
}

TEST(CrashFlowOutside, TheProgramsHandlersSeeTheDeliveryAndAddToIt) {
    REQUIRE_SERVERS();
    FlowRun run;
    qmtest::TempDir received;
    ServerProcess server({kPy, crashtest::ServersScript(), "http", "--out", received.str()});
    ASSERT_TRUE(server.ok());
    // The fixture's handler adds this file to the zip, so its non-ASCII name and text must arrive
    // intact.
    auto extra = run.dir.write("printer-state.txt", "纸张：A4 横向");
    run.options("WebSendMode=1\nWebURL=http://127.0.0.1/upload\nWebPort=" + std::to_string(server.port()) + "\n");
    const std::string events = run.dir.str() + "/events.txt";
    // QM_FLOW_EVENTS names the file where the fixture's handlers record each callback in order;
    // QM_FLOW_ATTACH names the file they add.
    EXPECT_EQ(crash(run, "throw", {"QM_FLOW_EVENTS=" + events, "QM_FLOW_ATTACH=" + extra.string()}), 1);
    // Stored first (2, 3), then the files asked for, the web delivery (6, 7) with its fields.
    EXPECT_EQ(qmtest::TempDir::read(events),
              "action 2\naction 3\nattachments std::runtime_error\naction 6\nweb fields\naction 7\n");
    ASSERT_FALSE(waitForFile(received.path() / "request.bin").empty());
    const fs::path zip = received.path() / "got.zip";
    EXPECT_EQ(uploadedFile(received.path(), zip), "BugReport.zip\n");
    EXPECT_NE(checkZip(zip).Names.find("printer-state.txt"), std::string::npos);
    // The "tester" field with value "flow" reaches the upload only through the handler's web
    // fields callback.
    EXPECT_NE(qmtest::TempDir::read(received.path() / "request.bin").find("name=\"tester\";\r\n\r\nflow\r\n"),
              std::string::npos);
}

TEST(CrashFlowOutside, ALogOfAnotherProgramVersionIsStartedAfresh) {
    ASSERT_FALSE(fixture().empty());
    {
        FlowRun run;
        // The LogSet value is taken as given; the test only needs item 1.3, the version, in the
        // stored report.
        run.options("LogSet=0x34\n");
        EXPECT_EQ(crash(run, "throw"), 1);
        // The first report as an older version of the program wrote it.
        std::string log = run.logText();
        const std::string version = item(log, "1.3");
        ASSERT_FALSE(version.empty());
        // The version appears after ": " and before CRLF; at + 2 skips the ": " so only the
        // version text is replaced.
        const size_t at = log.find(": " + version + "\r\n");
        ASSERT_NE(at, std::string::npos);
        log.replace(at + 2, version.size(), "0.9.0");
        run.dir.write("logs/qm_crash_flow_fixture.tvf", log);
        // The second crash finds the report claims version 0.9.0, so it starts the log afresh: the
        // old version is gone and the current one is written.
        EXPECT_EQ(crash(run, "throw"), 1);
        log = run.logText();
        EXPECT_EQ(log.find("0.9.0"), std::string::npos);
        EXPECT_EQ(item(log, "1.3"), version);
        EXPECT_NE(log.find(kThrowMessage), std::string::npos);
    }
}

TEST(CrashFlowOutside, TheRestartOfferAppearsAfterTheOptionsCountAndRestarts) {
    ASSERT_FALSE(fixture().empty());
    for (const char* offerCount : {"0", "3"}) {
        SCOPED_TRACE(offerCount);
        FlowRun run;
        // A count of 0 means this first report already exceeds it, so the restart offer appears;
        // with 3 it does not.
        run.options(std::string("DialogType=2\nTerminateOfferCount=") + offerCount + "\n");
        // QM_CRASH_DIALOG_RESTART=1 makes the test accept the offer whenever it is shown.
        EXPECT_EQ(crash(run, "throw", {"QM_CRASH_DIALOG_ANSWER=send", "QM_CRASH_DIALOG_RESTART=1"}), 1);
        const bool offered = std::string(offerCount) == "0"; // more reports than the count
        // The restarted program writes restarted.txt, which the test gives 30 s to appear. Without
        // an offer it checks for 1 s that the file stays absent.
        EXPECT_EQ(waitForFile(run.log + "/restarted.txt", offered ? 30000 : 1000), offered ? "restarted" : "");
        EXPECT_NE(run.logText().find(kThrowMessage), std::string::npos);
    }
}

} // namespace crash_flow_outside_test
#undef REQUIRE_SERVERS
