// Delivery against real servers on 127.0.0.1: aiosmtpd, dnsmasq, python http.server (with a test
// CA made here by openssl) and pyftpdlib.
#include "Outside.h"

#include "Servers.h"
#include "crash/core/Base64.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/Options.h"
#include "crash/delivery/Delivery.h"
#include "crash/delivery/Email.h"
#include "crash/delivery/HttpConnection.h"
#include "crash/delivery/Socket.h"
#include "crash/delivery/Upload.h"
#include "platform/core/SafeFile.h"
#include "tests/common/TempDir.h"
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

// Its own names, apart from those of the files compiled with it in one batch.
namespace delivery_outside_test {

using namespace qm::crash;
using crashtest::ServerProcess;
using crashtest::Shell;
using crashtest::TestCA;

namespace {

// Runs the crash delivery code against real servers on loopback and checks what arrived with
// outside parsers. Each server is a ServerProcess started from the servers script, or dnsmasq, and
// given an --out folder where it records files such as commands.txt, headers.txt, request.bin and
// message.eml. The tests read those files directly or through Python's email, multipart or
// werkzeug parsers run by Shell. Calls go straight to SendBySMTP, HTTPUploadFiles, FTPUploadFiles
// and ResolveMXHost, or through SendReportNow with a FlowFixture whose hooks record statuses and
// result boxes. Global settings such as the trusted CA file, the DNS server and the MX port are
// set just before the calls that need them and set back just after.
const char* kPy = "/usr/bin/python3";

// The same seed gives the same bytes: each byte is the low eight bits of one mt19937 output, so a
// test can compare what a server stored with the sample exactly.
std::string sample(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

std::string readAll(const std::filesystem::path& p) { return qmtest::TempDir::read(p); }

// Waits (bounded) for a file a server writes after the client has finished.
std::string waitForFile(const std::filesystem::path& p, int ms = 60000) {
    // Returns an empty string when the file has not appeared within ms, which the callers assert
    // against; once it exists, 50 ms more pass before reading, so the server can finish writing
    // it.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (std::filesystem::exists(p)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return readAll(p);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

// Splits on LF only and keeps any CR; a final LF adds no empty line, so "a\nb\n" gives {"a", "b"},
// while "a\n\nb" keeps the empty middle line.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    size_t a = 0;
    while (a < s.size()) {
        size_t b = s.find('\n', a);
        if (b == std::string::npos) b = s.size();
        out.push_back(s.substr(a, b - a));
        a = b + 1;
    }
    return out;
}

// Python's own e-mail parser reads the received message; one "key: value" per line, the
// attachment written to a file.
std::string parseMail(const std::filesystem::path& eml, const std::filesystem::path& attachmentOut) {
    // The first part's text is printed with repr so CR LF shows as \r\n; each later part's decoded
    // payload is written to attachmentOut, a later one replacing an earlier one.
    std::string script = R"(
import email, email.policy, sys
m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
print('from:', m['From'])
print('to:', m['To'])
print('subject:', str(m['Subject']))
print('type:', m.get_content_type())
print('boundary:', m.get_boundary())
parts = list(m.iter_parts())
print('text:', repr(parts[0].get_content()))
for p in parts[1:]:
    print('attachment:', p.get_filename())
    open(sys.argv[2], 'wb').write(p.get_payload(decode=True))
)";
    qmtest::TempDir d;
    auto py = d.write("parse.py", script);
    return Shell(std::string(kPy) + " '" + py.string() + "' '" + eml.string() + "' '" + attachmentOut.string() + "'");
}

// The subject and body hold Chinese, and the body has a line starting with a dot, a line of a lone
// dot and printf-style %s%d, so the tests see whether dot handling and format expansion leave the
// text alone.
SMTPMessage chineseMessage(const std::string& zip) {
    SMTPMessage m;
    m.Sender = "bug@example.com";
    m.OwnerName = "Owner";
    m.Subject = "崩溃报告 Crash";
    m.Body = "第一行\r\n.starts with a dot\r\n.\r\n结束 %s%d";
    m.Files = {zip};
    m.HeloName = "qilmora.test";
    return m;
}

// The servers script needs aiosmtpd and pyftpdlib importable, and the TLS tests need openssl for
// TestCA.
#define REQUIRE_SERVERS()                                                                                              \
    REQUIRE_TOOL(std::string(kPy) + " -c 'import aiosmtpd, pyftpdlib'");                                               \
    REQUIRE_TOOL("openssl version")

} // namespace

TEST(DeliveryOutside, SmtpWithoutCredentialsFollowsTheDialogueAndDeliversChineseMime) {
    REQUIRE_SERVERS();
    qmtest::TempDir dir;
    // The server prints its port as its first line, which ServerProcess reads before ok() can be
    // true.
    ServerProcess srv({kPy, crashtest::ServersScript(), "smtp", "--out", dir.str(), "--mode", "plain"});
    ASSERT_TRUE(srv.ok());
    std::string zipBytes = sample(5000, 1);
    auto zip = dir.write("files/BugReport.zip", zipBytes);
    // Empty user and password, so the server is asked for no login.
    SMTPServer server{"127.0.0.1", "", "", srv.port(), 10000};
    std::vector<std::string> statuses;
    SendProgressSink sink;
    sink.Status = [&](const std::string& s) { statuses.push_back(s); };
    // The error is cleared first, so a failure message shown below comes from this send.
    ClearLastLogError();
    // The first argument is false here; only the MX test passes true.
    ASSERT_TRUE(SendBySMTP(false, server, chineseMessage(zip.string()), "dev@example.com", sink))
        << LastLogErrorMessage();
    std::string eml = waitForFile(dir.path() / "message.eml");
    ASSERT_FALSE(eml.empty());
    // The server prefixes each received command with plain or tls; with no credentials the client
    // greets with HELO and sends RSET before MAIL FROM.
    EXPECT_EQ(lines(readAll(dir.path() / "commands.txt")),
              (std::vector<std::string>{"plain HELO qilmora.test", "plain RSET", "plain MAIL FROM:<bug@example.com>",
                                        "plain RCPT TO:<dev@example.com>", "plain DATA", "plain QUIT"}));
    auto parsed = parseMail(dir.path() / "message.eml", dir.path() / "got.zip");
    EXPECT_NE(parsed.find("from: Owner <bug@example.com>"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("to: dev@example.com"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("subject: 崩溃报告 Crash"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("type: multipart/mixed"), std::string::npos) << parsed;
    // The multipart boundary is a fixed string.
    EXPECT_NE(parsed.find("boundary: =_xcjvnxkbhvfkxzhfdbvzldjhfv"), std::string::npos) << parsed;
    // Dots at line starts survive, and the report's percent signs are not expanded.
    EXPECT_NE(parsed.find(R"(text: '第一行\r\n.starts with a dot\r\n.\r\n结束 %s%d')"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("attachment: BugReport.zip"), std::string::npos) << parsed;
    // The attachment as decoded by Python must equal the 5000 sample bytes.
    EXPECT_EQ(readAll(dir.path() / "got.zip"), zipBytes);
    EXPECT_EQ(statuses.front(), "Message 1/1: Connecting with server...");
}

// A password goes only over TLS: a server that offers none (or offers AUTH without it) gets no
// login at all, and the failure names the missing TLS.
TEST(DeliveryOutside, APasswordNeverReachesAServerWithoutTls) {
    REQUIRE_SERVERS();
    struct Case {
        const char* Kind;
        const char* Mode;
    };
    const Case cases[] = {{"smtp", "noauth"}, {"smtp", "auth"}, {"ftp", "plain"}, {"http", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + " " + c.Mode);
        qmtest::TempDir dir;
        std::vector<std::string> argv{kPy, crashtest::ServersScript(), c.Kind, "--out", dir.str()};
        // The http case has no mode, so --mode is left out of its arguments.
        if (*c.Mode) argv.insert(argv.end(), {"--mode", c.Mode});
        argv.insert(argv.end(), {"--user", "alice", "--password", "S3cret-pw"});
        ServerProcess srv(argv);
        ASSERT_TRUE(srv.ok());
        auto zip = dir.write("files/BugReport.zip", sample(300, 2));
        // SendBySMTP leaves its own failure in the list, while the FTP and HTTP calls hand theirs
        // back through why. That failure is added here, so every case reads the same list.
        ClearDeliveryFailures();
        std::string error;
        bool sent;
        if (std::string(c.Kind) == "smtp") {
            sent = SendBySMTP(false, {"127.0.0.1", "alice", "S3cret-pw", srv.port(), 10000},
                              chineseMessage(zip.string()), "dev@example.com", {});
        } else if (std::string(c.Kind) == "ftp") {
            DeliveryFailure why;
            sent = FTPUploadFiles({"127.0.0.1", "/", "alice", "S3cret-pw", srv.port()}, error, {}, {"BugReport.zip"},
                                  {zip.string()}, &why) == 0;
            AddDeliveryFailure(why);
        } else {
            DeliveryFailure why;
            sent = HTTPUploadFiles({"127.0.0.1", "/up", "alice", "S3cret-pw", srv.port()}, false, error, {}, {},
                                   {"BugReport.zip"}, {zip.string()}, &why) == 0;
            AddDeliveryFailure(why);
        }
        EXPECT_FALSE(sent);
        // Both records are searched together, so a secret in either a command or a header fails
        // the case.
        std::string got = readAll(dir.path() / "commands.txt") + readAll(dir.path() / "headers.txt");
        // The Base64 forms are searched as well, since AUTH LOGIN would carry the user and
        // password in that form.
        for (const std::string& secret :
             {std::string("AUTH LOGIN"), std::string("USER"), std::string("PASS"), std::string("Authorization"),
              Base64Encode("alice"), Base64Encode("S3cret-pw"), std::string("S3cret-pw")})
            EXPECT_EQ(got.find(secret), std::string::npos) << got;
        auto failures = DeliveryFailures();
        ASSERT_FALSE(failures.empty());
        // An http:// address is refused before any server is asked; the others were asked.
        const bool http = std::string(c.Kind) == "http";
        EXPECT_EQ(failures.back().Kind, http ? Failure::PasswordNeedsHttps : Failure::TlsMissing)
            << failures.back().Technical << error;
        EXPECT_EQ(FailureReasonText(failures.back().Kind, failures.back().Detail, true),
                  http ? "地址不是 https://，密码未发送" : "服务器不支持加密连接（TLS），密码未发送");
    }
}

TEST(DeliveryOutside, SmtpCredentialsGoOnlyAfterStartTls) {
    REQUIRE_SERVERS();
    TestCA ca;
    ASSERT_TRUE(ca.ok);
    qmtest::TempDir dir;
    ServerProcess srv({kPy, crashtest::ServersScript(), "smtp", "--out", dir.str(), "--mode", "tls", "--cert",
                       ca.goodCert, "--key", ca.goodKey, "--user", "alice", "--password", "S3cret-pw"});
    ASSERT_TRUE(srv.ok());
    // The test CA is trusted only around the send and cleared right after, so later tests start
    // without it.
    SetTrustedCAFile(ca.ca);
    auto zip = dir.write("files/BugReport.zip", sample(2000, 3));
    SMTPServer server{"127.0.0.1", "alice", "S3cret-pw", srv.port(), 10000};
    bool sent = SendBySMTP(false, server, chineseMessage(zip.string()), "dev@example.com", {});
    SetTrustedCAFile("");
    ASSERT_TRUE(sent) << LastLogErrorMessage();
    ASSERT_FALSE(waitForFile(dir.path() / "message.eml").empty());
    auto got = lines(readAll(dir.path() / "commands.txt"));
    // The expected dialogue has EHLO and STARTTLS in plain, EHLO again over TLS, then RSET and
    // AUTH LOGIN with the Base64 user and password only inside TLS. "auth tls ok" is the server's
    // own record of the accepted login.
    std::vector<std::string> want{"plain EHLO qilmora.test",
                                  "plain STARTTLS",
                                  "tls EHLO qilmora.test",
                                  "tls RSET",
                                  "tls AUTH LOGIN",
                                  "tls " + Base64Encode("alice"),
                                  "tls " + Base64Encode("S3cret-pw"),
                                  "auth tls ok",
                                  "tls MAIL FROM:<bug@example.com>",
                                  "tls RCPT TO:<dev@example.com>",
                                  "tls DATA",
                                  "tls QUIT"};
    EXPECT_EQ(got, want);
}

// The SMTPS port speaks TLS from the first byte: the whole session, the login among it, is encrypted.
TEST(DeliveryOutside, SmtpImplicitTlsCarriesTheWholeSession) {
    REQUIRE_SERVERS();
    TestCA ca;
    ASSERT_TRUE(ca.ok);
    qmtest::TempDir dir;
    ServerProcess srv({kPy, crashtest::ServersScript(), "smtp", "--out", dir.str(), "--mode", "implicit", "--cert",
                       ca.goodCert, "--key", ca.goodKey, "--user", "alice", "--password", "S3cret-pw"});
    ASSERT_TRUE(srv.ok());
    SetTrustedCAFile(ca.ca);
    auto zip = dir.write("files/BugReport.zip", sample(900, 9));
    // The sixth field set to true gives the connection that speaks TLS from the first byte, which
    // this test expects.
    SMTPServer server{"127.0.0.1", "alice", "S3cret-pw", srv.port(), 10000, true};
    bool sent = SendBySMTP(false, server, chineseMessage(zip.string()), "dev@example.com", {});
    SetTrustedCAFile("");
    ASSERT_TRUE(sent) << LastLogErrorMessage();
    ASSERT_FALSE(waitForFile(dir.path() / "message.eml").empty());
    auto got = lines(readAll(dir.path() / "commands.txt"));
    ASSERT_FALSE(got.empty());
    // The very first command already arrives over TLS.
    EXPECT_EQ(got.front(), "tls EHLO qilmora.test");
    EXPECT_NE(std::find(got.begin(), got.end(), "auth tls ok"), got.end());
    // No command at all may arrive in plain.
    for (const auto& l : got) EXPECT_EQ(l.rfind("plain", 0), std::string::npos) << l;
}

TEST(DeliveryOutside, SmtpStartTlsWithACertificateForAnotherHostIsRefusedWithoutLeakingTheLogin) {
    REQUIRE_SERVERS();
    TestCA ca;
    ASSERT_TRUE(ca.ok);
    qmtest::TempDir dir;
    ServerProcess srv({kPy, crashtest::ServersScript(), "smtp", "--out", dir.str(), "--mode", "tls", "--cert",
                       ca.wrongCert, "--key", ca.wrongKey});
    ASSERT_TRUE(srv.ok());
    SetTrustedCAFile(ca.ca);
    auto zip = dir.write("files/BugReport.zip", sample(100, 4));
    ClearLastLogError();
    bool sent = SendBySMTP(false, {"127.0.0.1", "alice", "S3cret-pw", srv.port(), 10000}, chineseMessage(zip.string()),
                           "dev@example.com", {});
    SetTrustedCAFile("");
    EXPECT_FALSE(sent);
    EXPECT_EQ(LastLogErrorCode(), TTrivaneLogErrorCode::eeEmailSMTPError);
    std::string error = LastLogErrorMessage();
    // The error must name TLS and hold the password in neither plain nor Base64 form, and the
    // server must have received no AUTH.
    EXPECT_NE(error.find("TLS error"), std::string::npos) << error;
    EXPECT_EQ(error.find("S3cret-pw"), std::string::npos);
    EXPECT_EQ(error.find(Base64Encode("S3cret-pw")), std::string::npos);
    EXPECT_EQ(readAll(dir.path() / "commands.txt").find("AUTH"), std::string::npos);
}

TEST(DeliveryOutside, MxModeAsksDnsmasqAndSendsToTheExchangerWithoutAuth) {
    REQUIRE_SERVERS();
    REQUIRE_TOOL("/usr/sbin/dnsmasq --version");
    qmtest::TempDir dir;
    ServerProcess smtp({kPy, crashtest::ServersScript(), "smtp", "--out", dir.str(), "--mode", "noauth"});
    ASSERT_TRUE(smtp.ok());
    uint16_t dnsPort = crashtest::FreePort(SOCK_DGRAM);
    // dnsmasq answers two MX records for example.test, with preference 10 and 20, plus address
    // records for both hosts. It listens on a port taken from FreePort, because it prints no port,
    // so readPort is false. ok() would be false without a read port, so it is not asserted.
    ServerProcess dns({"/usr/sbin/dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv",
                       "--no-hosts", "--listen-address=127.0.0.1", "--bind-interfaces", "--pid-file",
                       "--port=" + std::to_string(dnsPort), "--mx-host=example.test,mail.example.test,10",
                       "--mx-host=example.test,backup.example.test,20", "--host-record=mail.example.test,127.0.0.1",
                       "--host-record=backup.example.test,127.0.0.2"},
                      false);
    SetDNSServer("127.0.0.1", dnsPort);
    std::string host;
    // dnsmasq may not be answering yet, so the lookup is retried up to 50 times, 100 ms apart,
    // while it throws ETrivaneSocketError.
    for (int i = 0; i < 50 && host.empty(); ++i) {
        try {
            host = ResolveMXHost("dev@example.test", 600);
        } catch (const ETrivaneSocketError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_EQ(host, "mail.example.test"); // lowest preference first
    // The exchanger is reached on the test SMTP server's port; port 25 and the default DNS server
    // are restored right after the send.
    SetMXPortForTests(smtp.port());
    auto zip = dir.write("files/BugReport.zip", sample(700, 5));
    // The message goes to the exchanger found by the lookup rather than to the host given here.
    // Although credentials are set, the server must see no AUTH.
    bool sent = SendBySMTP(true, {"ignored.example", "alice", "S3cret-pw", 2525, 10000}, chineseMessage(zip.string()),
                           "dev@example.test", {});
    SetMXPortForTests(25);
    SetDNSServer("", 53);
    ASSERT_TRUE(sent) << LastLogErrorMessage();
    ASSERT_FALSE(waitForFile(dir.path() / "message.eml").empty());
    std::string commands = readAll(dir.path() / "commands.txt");
    EXPECT_EQ(commands.find("AUTH"), std::string::npos) << commands;
    EXPECT_NE(commands.find("RCPT TO:<dev@example.test>"), std::string::npos) << commands;
}

TEST(DeliveryOutside, AnMxAnswerWithACompressionLoopFailsWithinTheTimeLimit) {
    REQUIRE_SERVERS();
    // The dnsloop server sends an MX answer with a name compression loop.
    ServerProcess dns({kPy, crashtest::ServersScript(), "dnsloop"});
    ASSERT_TRUE(dns.ok());
    SetDNSServer("127.0.0.1", dns.port());
    auto start = std::chrono::steady_clock::now();
    std::string error;
    try {
        // With a 1500 ms limit, the lookup must throw with the domain in its message rather than
        // follow the loop, and the whole call must return in under 10 s.
        ResolveMXHost("dev@example.test", 1500);
    } catch (const ETrivaneSocketError& e) {
        error = e.what();
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    SetDNSServer("", 53);
    EXPECT_EQ(error, "Cannot resolve the \"example.test\" MX record.");
    EXPECT_LT(ms, 10000); // the time limit holds (well below the resolver's own)
}

namespace {
// Python's multipart parser over the received upload: "name filename size" per part and the
// parts' bytes in files named after the parts.
std::string parseUpload(const std::filesystem::path& folder) {
    // The recorded Content-Type header is put in front of the body, so the email package parses it
    // as a multipart message; each part's data is written to part_<name> in the folder.
    std::string script = R"(
import email, email.policy, sys, os
d = sys.argv[1]
h = open(os.path.join(d, 'headers.txt')).read()
ct = [l for l in h.splitlines() if l.lower().startswith('content-type:')][0]
raw = ct.encode() + b'\r\n\r\n' + open(os.path.join(d, 'request.bin'), 'rb').read()
m = email.message_from_bytes(raw, policy=email.policy.HTTP)
print('boundary:', m.get_boundary())
for p in m.iter_parts():
    name = p.get_param('name', header='content-disposition')
    data = p.get_payload(decode=True)
    print('part:', name, p.get_filename(), len(data))
    open(os.path.join(d, 'part_' + name), 'wb').write(data)
)";
    qmtest::TempDir d;
    auto py = d.write("parse.py", script);
    return Shell(std::string(kPy) + " '" + py.string() + "' '" + folder.string() + "'");
}
} // namespace

TEST(DeliveryOutside, HttpUploadSendsTheFilePartsWithIdenticalBytes) {
    REQUIRE_SERVERS();
    qmtest::TempDir dir;
    ServerProcess srv({kPy, crashtest::ServersScript(), "http", "--out", dir.str()});
    ASSERT_TRUE(srv.ok());
    std::string bytes = sample(70000, 6);
    auto file = dir.write("files/BugReport.zip", bytes);
    std::string error;
    std::vector<int> stages;
    UploadProgress progress = [&](int stage, uint64_t, uint64_t) { stages.push_back(stage); };
    // missing.txt does not exist, so its part tv_upload_file_0 is left out. The existing file
    // keeps index 1, which shows the index follows the list position. The app=Qilmora field
    // becomes the part app with 7 bytes.
    int rc = HTTPUploadFiles({"127.0.0.1", "/upload.php", "", "", srv.port()}, false, error, progress, {"app=Qilmora"},
                             {"missing.txt", "BugReport__PC_01.zip"},
                             {(dir.path() / "missing.txt").string(), file.string()});
    EXPECT_EQ(rc, 0) << error;
    auto parsed = parseUpload(dir.path());
    // The boundary is 27 dashes followed by 12 upper-case hex digits.
    EXPECT_THAT(parsed, ::testing::MatchesRegex("boundary: -{27}[0-9A-F]{12}\n.*"));
    EXPECT_NE(parsed.find("part: app None 7"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("part: tv_upload_file_1 BugReport__PC_01.zip 70000"), std::string::npos) << parsed;
    EXPECT_EQ(parsed.find("tv_upload_file_0"), std::string::npos) << parsed;
    EXPECT_EQ(readAll(dir.path() / "part_tv_upload_file_1"), bytes);
    ASSERT_FALSE(stages.empty());
    // Progress begins with stage 0 and passes through stage 2.
    EXPECT_EQ(stages.front(), 0);
    EXPECT_NE(std::find(stages.begin(), stages.end(), 2), stages.end());
}

TEST(DeliveryOutside, HttpUploadAnswered302IsReportedAs302) {
    REQUIRE_SERVERS();
    qmtest::TempDir dir;
    ServerProcess srv({kPy, crashtest::ServersScript(), "http", "--out", dir.str(), "--status", "302"});
    ASSERT_TRUE(srv.ok());
    auto file = dir.write("BugReport.zip", "zip");
    std::string error;
    int rc = HTTPUploadFiles({"127.0.0.1", "/up", "", "", srv.port()}, false, error, {}, {}, {"BugReport.zip"},
                             {file.string()});
    // The status code is returned as rc and the reason phrase as error.
    EXPECT_EQ(rc, 302);
    EXPECT_EQ(error, "Found");
    ClearLastLogError();
    // RecordWebResult builds the log error text from the code and the reason, here "HTTP error
    // code: 302 (Found)".
    RecordWebResult(static_cast<int>(TTrivaneLogErrorCode::eeWebHTTPError), "HTTP", rc, error);
    EXPECT_EQ(LastLogErrorMessage(), "HTTP error code: 302 (Found)");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "next"));
}

TEST(DeliveryOutside, HttpsUploadTrustsTheTestCaAndRefusesACertificateForAnotherHost) {
    REQUIRE_SERVERS();
    TestCA ca;
    ASSERT_TRUE(ca.ok);
    qmtest::TempDir good, wrong;
    ServerProcess ok(
        {kPy, crashtest::ServersScript(), "http", "--out", good.str(), "--cert", ca.goodCert, "--key", ca.goodKey});
    ServerProcess bad(
        {kPy, crashtest::ServersScript(), "http", "--out", wrong.str(), "--cert", ca.wrongCert, "--key", ca.wrongKey});
    ASSERT_TRUE(ok.ok() && bad.ok());
    std::string bytes = sample(3000, 7);
    auto file = good.write("in/BugReport.zip", bytes);
    SetTrustedCAFile(ca.ca);
    std::string error1, error2, error3;
    // The second argument is true for the servers started with a certificate.
    int rc1 = HTTPUploadFiles({"127.0.0.1", "/u", "", "", ok.port()}, true, error1, {}, {}, {"BugReport.zip"},
                              {file.string()});
    int rc2 = HTTPUploadFiles({"127.0.0.1", "/u", "", "", bad.port()}, true, error2, {}, {}, {"BugReport.zip"},
                              {file.string()});
    SetTrustedCAFile("");
    // Without the test CA the genuine server is not trusted either.
    int rc3 = HTTPUploadFiles({"127.0.0.1", "/u", "", "", ok.port()}, true, error3, {}, {}, {"BugReport.zip"},
                              {file.string()});
    EXPECT_EQ(rc1, 0) << error1;
    parseUpload(good.path());
    EXPECT_EQ(readAll(good.path() / "part_tv_upload_file_0"), bytes);
    // A certificate for another host fails with a negative rc and an error text, and that server
    // records no request body.
    EXPECT_LT(rc2, 0);
    EXPECT_FALSE(error2.empty());
    EXPECT_FALSE(std::filesystem::exists(wrong.path() / "request.bin"));
    // Once the test CA is cleared, the genuine server's certificate no longer verifies either.
    EXPECT_LT(rc3, 0);
}

// With a password the upload logs in only after AUTH TLS.
TEST(DeliveryOutside, FtpUploadStoresTheFileInTheConfiguredFolder) {
    REQUIRE_SERVERS();
    TestCA ca;
    ASSERT_TRUE(ca.ok);
    qmtest::TempDir root;
    std::filesystem::create_directories(root.path() / "in");
    ServerProcess srv({kPy, crashtest::ServersScript(), "ftp", "--out", root.str(), "--mode", "tls", "--cert",
                       ca.goodCert, "--key", ca.goodKey, "--user", "u", "--password", "p"});
    ASSERT_TRUE(srv.ok());
    SetTrustedCAFile(ca.ca);
    qmtest::TempDir files;
    std::string bytes = sample(50000, 8);
    auto file = files.write("BugReport.zip", bytes);
    SplitURLResult u;
    ASSERT_TRUE(SplitURL("ftp://127.0.0.1:" + std::to_string(srv.port()) + "/in", u));
    std::string error;
    uint64_t lastDone = 0;
    // The progress callback's third value is the bytes done; its last value must equal the file's
    // size.
    int rc = FTPUploadFiles({u.Host, u.Path, "u", "p", u.Port}, error, [&](int, uint64_t, uint64_t d) { lastDone = d; },
                            {"BugReport.zip"}, {file.string()});
    EXPECT_EQ(rc, 0) << error;
    EXPECT_TRUE(readAll(root.path() / "in/BugReport.zip") == bytes);
    EXPECT_EQ(lastDone, bytes.size());
    auto commands = lines(readAll(root.path() / "commands.txt"));
    ASSERT_GE(commands.size(), 3u);
    // The first command is AUTH in plain and the next one is already in TLS; PASS appears only as
    // a tls line.
    EXPECT_EQ(commands[0].rfind("plain AUTH ", 0), 0u) << commands[0];
    EXPECT_EQ(commands[1].substr(0, 4), "tls ");
    EXPECT_NE(std::find(commands.begin(), commands.end(), "tls PASS p"), commands.end());
    // Wrong password: a failure with curl's text, which never holds the password, and the reason.
    DeliveryFailure why;
    // why receives the failure kind, and the error text must not carry the wrong password.
    rc = FTPUploadFiles({u.Host, u.Path, "u", "wrong-pw", u.Port}, error, {}, {"BugReport.zip"}, {file.string()}, &why);
    SetTrustedCAFile("");
    EXPECT_LT(rc, 0);
    EXPECT_EQ(error.find("wrong-pw"), std::string::npos) << error;
    EXPECT_EQ(why.Kind, Failure::LoginRefused) << error;
}

namespace {
struct FlowFixture {
    qmtest::TempDir temp, logs;
    TTrivaneModuleOptions options{"Qilmora"};
    DeliveryInput in;
    std::vector<std::string> statuses, boxes;
    FlowFixture() {
        in.Options = &options;
        in.Names.Options = &options;
        in.Names.TempFolder = temp.str();
        in.Names.ComputerName = "PC_01";
        in.Names.LogFileName = "Kelvanor.tvf";
        in.ReportText = "Report 报告 %PATH% text";
        in.LogFolder = logs.str();
        in.Hooks.Progress.Status = [this](const std::string& s) { statuses.push_back(s); };
        in.Hooks.ResultBox = [this](const std::string& c, const std::string& t, bool) { boxes.push_back(c + "|" + t); };
        options.Set(&ModuleOptionsData::AttachmentSet,
                    uint16_t(kAttachResultBox | kAttachXmlReport)); // result box, XML log
    }
};
} // namespace

TEST(DeliveryOutside, FlowUploadsTheZippedReportAndShowsTheSuccessBox) {
    REQUIRE_SERVERS();
    FlowFixture f;
    qmtest::TempDir dir;
    ServerProcess srv({kPy, crashtest::ServersScript(), "http", "--out", dir.str()});
    ASSERT_TRUE(srv.ok());
    // Web send mode 1 is the HTTP upload, as in the per-way failure cases (1 HTTP, 2 HTTPS, 3
    // FTP); the port comes from WebPort because the address has none.
    f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(1));
    f.options.Set(&ModuleOptionsData::WebURL, "http://127.0.0.1/upload");
    f.options.Set(&ModuleOptionsData::WebPort, srv.port());
    // With XML text given, the zip holds Kelvanor.xml beside Kelvanor.tvf.
    f.in.XMLLogText = "<log/>";
    auto r = SendReportNow(f.in);
    EXPECT_TRUE(r.Success) << LastLogErrorMessage();
    EXPECT_TRUE(LastReportSent());
    auto parsed = parseUpload(dir.path());
    EXPECT_NE(parsed.find("part: tv_upload_file_0 BugReport.zip"), std::string::npos) << parsed;
    // Python's zipfile lists the uploaded zip's entries and prints the log entry's text, which
    // must keep the Chinese and the unexpanded %PATH%.
    std::string listing = Shell(std::string(kPy) +
                                " -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                "print(sorted(z.namelist())); print(z.read('Kelvanor.tvf').decode())\" '" +
                                (dir.path() / "part_tv_upload_file_0").string() + "'");
    EXPECT_NE(listing.find("['Kelvanor.tvf', 'Kelvanor.xml']"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Report 报告 %PATH% text"), std::string::npos) << listing;
    EXPECT_EQ(f.boxes, (std::vector<std::string>{"Information.|The message was sent successfully."}));
    EXPECT_EQ(f.statuses.front(), "Connecting with server...");
    // A small zip goes out in one piece: then the answer is awaited, and it came.
    EXPECT_NE(std::find(f.statuses.begin(), f.statuses.end(), "Waiting for the server's answer..."), f.statuses.end());
    EXPECT_EQ(f.statuses.back(), "Message sent.");
    // Every temporary file is gone.
    EXPECT_TRUE(std::filesystem::is_empty(f.temp.path()));
}

TEST(DeliveryOutside, FlowRefusedUploadKeepsTheZipAndShowsTheFailureBox) {
    REQUIRE_SERVERS();
    FlowFixture f;
    qmtest::TempDir dir;
    ServerProcess srv({kPy, crashtest::ServersScript(), "http", "--out", dir.str(), "--status", "403"});
    ASSERT_TRUE(srv.ok());
    f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(1));
    f.options.Set(&ModuleOptionsData::WebURL, "http://127.0.0.1:" + std::to_string(srv.port()) + "/upload");
    // WebPort 0, since the port is in the address.
    f.options.Set(&ModuleOptionsData::WebPort, uint16_t(0));
    // Keeps the unsent zip and copies the report to the clipboard on failure.
    f.options.Set(&ModuleOptionsData::BehaviourOptions,
                  uint16_t(kBehaviourKeepUnsentZip | kBehaviourClipboardOnFailure));
    std::string clip;
    f.in.Hooks.CopyToClipboard = [&](const std::string& t) { clip = t; };
    int retries = 0;
    // The hook asks for one retry: the first call sets retry and the second does not, so the
    // upload is tried twice and retries ends at 2.
    f.in.Hooks.Error = [&](int action, bool& retry) {
        EXPECT_EQ(action, 7);
        retry = ++retries < 2;
    };
    auto r = SendReportNow(f.in);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(retries, 2);
    EXPECT_EQ(LastLogErrorMessage(), "HTTP error code: 403 (Forbidden)");
    // The box says why in one line; the retried failure is named once.
    EXPECT_EQ(f.boxes, (std::vector<std::string>{"Information.|Sorry, sending the message didn't work.\r\n\r\n"
                                                 "HTTP: The server refused the file (403)."}));
    ASSERT_EQ(r.Failures.size(), 1u);
    EXPECT_EQ(r.Failures[0].Technical, "HTTP error code: 403 (Forbidden)");
    EXPECT_EQ(clip, f.in.ReportText);
    ASSERT_FALSE(r.KeptZip.empty());
    // The kept zip goes to the log folder, and the temporary folder is left empty.
    EXPECT_EQ(std::filesystem::path(r.KeptZip).parent_path(), f.logs.path());
    EXPECT_TRUE(std::filesystem::exists(r.KeptZip));
    EXPECT_TRUE(std::filesystem::is_empty(f.temp.path()));
}

namespace {
// The sync observer's records, "file:<path>" or "folder:<path>", cleared before each send.
std::vector<std::string> g_syncs;
void RecordSync(const std::string& what) { g_syncs.push_back(what); }
} // namespace

// A report that could not be sent is kept in the log folder as every save is: synced with its
// folder, also when that folder lies on another file system than the temporary one.
TEST(DeliveryOutside, KeptZipIsSyncedIntoTheLogFolderOnAnyFileSystem) {
    char shm[] = "/dev/shm/qmtest-XXXXXX";
    // The folder under /dev/shm serves as a second file system beside the temporary one.
    ASSERT_NE(mkdtemp(shm), nullptr) << "a tmpfs beside the temporary folder";
    for (const bool otherFs : {false, true}) {
        SCOPED_TRACE(otherFs ? "another file system" : "the same file system");
        FlowFixture f;
        if (otherFs) f.in.LogFolder = std::string(shm) + "/logs";
        // A port nobody listens on refuses at once.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        // The socket was bound but never listened on, so closing it leaves the port with no
        // listener and a connect is refused at once.
        close(fd);
        f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(1));
        f.options.Set(&ModuleOptionsData::WebURL, "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/up");
        f.options.Set(&ModuleOptionsData::WebPort, uint16_t(0));
        f.options.Set(&ModuleOptionsData::BehaviourOptions, uint16_t(1u << 5));
        // No retry, so the single refused attempt leads straight to keeping the zip.
        f.in.Hooks.Error = [](int, bool& retry) { retry = false; };
        g_syncs.clear();
        // The observer is installed only around the send.
        qm::SetSaveSyncObserverForTesting(RecordSync);
        auto r = SendReportNow(f.in);
        qm::SetSaveSyncObserverForTesting(nullptr);
        EXPECT_FALSE(r.Success);
        ASSERT_FALSE(r.KeptZip.empty());
        const std::filesystem::path kept(r.KeptZip);
        EXPECT_EQ(kept.parent_path(), std::filesystem::path(f.in.LogFolder));
        // A zip file starts with the bytes "PK".
        EXPECT_EQ(readAll(kept).substr(0, 2), "PK");
        EXPECT_THAT(g_syncs, ::testing::Contains("file:" + r.KeptZip));
        EXPECT_THAT(g_syncs, ::testing::Contains("folder:" + kept.parent_path().string()));
        EXPECT_TRUE(std::filesystem::is_empty(f.temp.path())) << "the zip left the temporary folder";
        // No file in the log folder may still carry a save's temporary name.
        for (const auto& e : std::filesystem::directory_iterator(kept.parent_path()))
            EXPECT_FALSE(qm::IsSaveTemporaryName(e.path().filename().string())) << e.path();
    }
    std::filesystem::remove_all(shm);
}

TEST(DeliveryOutside, FlowSmtpTimeoutIsAFailureWithTheSocketLog) {
    // A server that accepts the connection and never greets.
    FlowFixture f;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // listen without accept: the kernel completes the connection from its backlog, so the client
    // connects and then hears nothing.
    ASSERT_EQ(listen(fd, 4), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    f.options.Set(&ModuleOptionsData::EmailSendMode, uint8_t(2));
    f.options.Set(&ModuleOptionsData::SMTPHost, "127.0.0.1");
    f.options.Set(&ModuleOptionsData::SMTPPort, ntohs(a.sin_port));
    f.options.Set(&ModuleOptionsData::EmailAddresses, "dev@example.com");
    f.options.Set(&ModuleOptionsData::UserEmail, "bug@example.com");
    // An 800 ms timeout; the send must fail well inside 10 s.
    f.in.TimeoutMs = 800;
    auto start = std::chrono::steady_clock::now();
    auto r = SendReportNow(f.in);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    close(fd);
    EXPECT_FALSE(r.Success);
    EXPECT_LT(ms, 10000); // the time limit holds
    EXPECT_EQ(LastLogErrorCode(), TTrivaneLogErrorCode::eeEmailSMTPError);
    // The error text starts with the timeout and carries the socket log, which the box leaves out.
    EXPECT_EQ(LastLogErrorMessage().rfind("[SMTP] Socket timeout.", 0), 0u) << LastLogErrorMessage();
    EXPECT_NE(LastLogErrorMessage().find("Socket log:\r\nConnected to 127.0.0.1 port "), std::string::npos);
    EXPECT_EQ(f.statuses.front(), "Message 1/1: Connecting with server...");
    // The box names the reason in one line; the socket log stays out of it.
    EXPECT_EQ(f.boxes, (std::vector<std::string>{"Information.|Sorry, sending the message didn't work.\r\n\r\n"
                                                 "SMTP: The server did not answer in time."}));
    ASSERT_EQ(r.Failures.size(), 1u);
    // The failure's technical text equals the logged error.
    EXPECT_EQ(r.Failures[0].Technical, LastLogErrorMessage());
}

TEST(DeliveryOutside, TrackerHttpClientRepeatsA302OnTheNewPageWithoutTheFields) {
    REQUIRE_SERVERS();
    qmtest::TempDir dir;
    ServerProcess srv({kPy, crashtest::ServersScript(), "http", "--out", dir.str(), "--status", "302"});
    ASSERT_TRUE(srv.ok());
    // The credentials in the address become the Basic Authorization header the server records.
    THTTPConnectionBase c("http://u:pw@127.0.0.1:" + std::to_string(srv.port()) + "/", ":");
    c.Open();
    c.SetRequest("form.php", THTTPConnectionBase::PostForm);
    c.AddField("a", "b c");
    THTTPResponse r;
    // SendRequest's second argument true lets the client follow the 302, so the result is the page
    // at /next with status 200 and body "ok".
    ASSERT_TRUE(c.SendRequest(r, true)) << r.ErrorText;
    EXPECT_EQ(r.StatusCode, 200);
    EXPECT_EQ(r.URL, "/next");
    EXPECT_EQ(r.Body, "ok");
    // The server recorded the first POST with a 7-byte body and the repeat to /next with none.
    EXPECT_EQ(readAll(dir.path() / "requests.txt"), "POST /form.php 7\nPOST /next 0\n");
    EXPECT_NE(readAll(dir.path() / "headers.txt").find("Authorization: Basic " + Base64Encode("u:pw")),
              std::string::npos);
    c.Close();
}

TEST(DeliveryOutside, FlowSendsByMailAndWebWithTheSameZip) {
    REQUIRE_SERVERS();
    FlowFixture f;
    qmtest::TempDir mail, web;
    ServerProcess smtp({kPy, crashtest::ServersScript(), "smtp", "--out", mail.str(), "--mode", "plain"});
    ServerProcess http({kPy, crashtest::ServersScript(), "http", "--out", web.str()});
    ASSERT_TRUE(smtp.ok() && http.ok());
    f.options.Set(&ModuleOptionsData::EmailSendMode, uint8_t(2));
    f.options.Set(&ModuleOptionsData::SMTPHost, "127.0.0.1");
    f.options.Set(&ModuleOptionsData::SMTPPort, smtp.port());
    f.options.Set(&ModuleOptionsData::UserEmail, "bug@example.com");
    f.options.Set(&ModuleOptionsData::EmailAddresses, "dev@example.com");
    f.options.Set(&ModuleOptionsData::EmailSubject, "Qilmora 崩溃");
    f.options.Set(&ModuleOptionsData::EmailMessage, "See the attachment.");
    f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(1));
    f.options.Set(&ModuleOptionsData::WebURL, "http://127.0.0.1:" + std::to_string(http.port()) + "/upload");
    f.options.Set(&ModuleOptionsData::WebPort, uint16_t(0));
    std::vector<int> actions;
    // The hook records each action number; the combined mail and web send reports 4, 5, 6 and 7 in
    // that order.
    f.in.Hooks.Action = [&](int a, bool&) { actions.push_back(a); };
    auto r = SendReportNow(f.in);
    EXPECT_TRUE(r.Success) << LastLogErrorMessage();
    EXPECT_EQ(actions, (std::vector<int>{4, 5, 6, 7}));
    ASSERT_FALSE(waitForFile(mail.path() / "message.eml").empty());
    auto parsed = parseMail(mail.path() / "message.eml", mail.path() / "got.zip");
    EXPECT_NE(parsed.find("subject: Qilmora 崩溃"), std::string::npos) << parsed;
    parseUpload(web.path());
    std::string viaMail = readAll(mail.path() / "got.zip"), viaWeb = readAll(web.path() / "part_tv_upload_file_0");
    EXPECT_FALSE(viaMail.empty());
    // The zip received by mail must equal the one uploaded, byte for byte.
    EXPECT_EQ(viaMail, viaWeb);
    EXPECT_EQ(f.boxes, (std::vector<std::string>{"Information.|The message was sent successfully."}));
}

// The bar reaches its end only with the server's answer: once the last byte is out, the window says
// that the answer is awaited. Servers that wait a second after the whole message or file.
TEST(DeliveryOutside, TheBarReachesItsEndOnlyWithTheServersAnswer) {
    REQUIRE_SERVERS();
    TestCA ca;
    ASSERT_TRUE(ca.ok);
    struct Way {
        const char* Name;
        std::vector<std::string> Server;
    };
    const Way ways[] = {{"SMTP", {"smtp", "--mode", "plain"}},
                        {"HTTP", {"http"}},
                        {"FTP", {"ftp", "--mode", "tls", "--cert", ca.goodCert, "--key", ca.goodKey}}};
    for (const Way& w : ways) {
        SCOPED_TRACE(w.Name);
        FlowFixture f;
        f.options.Set(&ModuleOptionsData::Language, "Chinese");
        qmtest::TempDir dir;
        std::vector<std::string> argv{kPy, crashtest::ServersScript()};
        argv.insert(argv.end(), w.Server.begin(), w.Server.end());
        // --delay 1 makes the server wait a second after the whole message or file before it
        // answers.
        argv.insert(argv.end(), {"--out", dir.str(), "--delay", "1"});
        ServerProcess srv(argv);
        ASSERT_TRUE(srv.ok());
        const std::string port = std::to_string(srv.port());
        if (w.Name == std::string("SMTP")) {
            f.options.Set(&ModuleOptionsData::EmailSendMode, uint8_t(2));
            f.options.Set(&ModuleOptionsData::SMTPHost, "127.0.0.1");
            f.options.Set(&ModuleOptionsData::SMTPPort, srv.port());
            f.options.Set(&ModuleOptionsData::UserEmail, "bug@example.com");
            f.options.Set(&ModuleOptionsData::EmailAddresses, "dev@example.com");
        } else {
            const bool ftp = w.Name == std::string("FTP");
            // Mode 3 is FTP, with user u and password p carried in the address; mode 1 is the HTTP
            // upload.
            f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(ftp ? 3 : 1));
            f.options.Set(&ModuleOptionsData::WebURL,
                          std::string(ftp ? "ftp://u:p@" : "http://") + "127.0.0.1:" + port + (ftp ? "/" : "/upload"));
            f.options.Set(&ModuleOptionsData::WebPort, uint16_t(0));
        }
        // What the window is told, and whether the server had begun its answer at each step.
        std::vector<std::string> steps;
        const std::filesystem::path answering = dir.path() / "answering";
        f.in.Hooks.Progress.Status = [&](const std::string& s) { steps.push_back(s); };
        f.in.Hooks.Progress.Position = [&](int p) {
            // Each position is recorded with " answered" once the server has created the answering
            // file.
            steps.push_back(std::to_string(p) + (std::filesystem::exists(answering) ? " answered" : ""));
        };
        SetTrustedCAFile(ca.ca);
        auto r = SendReportNow(f.in);
        SetTrustedCAFile("");
        EXPECT_TRUE(r.Success) << LastLogErrorMessage();
        std::string all;
        for (const std::string& s : steps) all += s + "|";
        const auto awaited = std::find_if(steps.begin(), steps.end(), [](const std::string& s) {
            // The waiting status is in Chinese because the options' language is Chinese.
            return s.find("正在等待服务器应答…") != std::string::npos;
        });
        const auto whole = std::find(steps.begin(), steps.end(), "100 answered");
        // The waiting status has to come before the bar's 100 recorded with the answer begun, and
        // no 100 may be recorded while the answering file is absent.
        EXPECT_TRUE(awaited != steps.end() && whole != steps.end() && awaited < whole) << all;
        EXPECT_EQ(std::find(steps.begin(), steps.end(), "100"), steps.end()) << all;
    }
}

// Every kind of failure is told in one line of the options' language, the technical text kept
// for the log.
TEST(DeliveryOutside, FlowNamesEachFailureInOneChineseLine) {
    REQUIRE_SERVERS();
    TestCA ca;
    ASSERT_TRUE(ca.ok);
    struct Case {
        std::vector<std::string> Server; // empty: nobody listens
        int Way;                         // 0 SMTP, 1 HTTP, 2 HTTPS, 3 FTP
        const char* Reason;
    };
    const Case cases[] = {
        {{"hangup", "--greeting", "220 fake\\r\\n"}, 0, "SMTP：连接被服务器关闭。"},
        {{"hangup", "--greeting", "554 no service\\r\\n"}, 0, "SMTP：服务器拒绝了请求。"},
        {{"smtp", "--mode", "rcpt550"}, 0, "SMTP：服务器拒绝收件人 dev@example.com。"},
        {{}, 0, "SMTP：服务器拒绝连接。"},
        {{"hangup"}, 1, "HTTP：连接被服务器关闭。"},
        {{"http", "--status", "404"}, 1, "HTTP：服务器上没有这个地址（404）。"},
        {{"http", "--status", "302"}, 1, "HTTP：服务器要求转到别的地址（302）。"},
        {{"http", "--status", "413"}, 1, "HTTP：文件太大，服务器拒绝接收（413）。"},
        {{"http", "--status", "503"}, 1, "HTTP：服务器内部错误（503）。"},
        {{"http", "--cert", ca.wrongCert, "--key", ca.wrongKey}, 2, "HTTPS：服务器证书与主机名不符。"},
        {{"http", "--cert", ca.expiredCert, "--key", ca.expiredKey}, 2, "HTTPS：服务器证书已过期。"},
        {{"hangup", "--greeting", "220 fake\\r\\n"}, 3, "FTP：连接被服务器关闭。"},
        {{}, 3, "FTP：服务器拒绝连接。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reason);
        FlowFixture f;
        f.options.Set(&ModuleOptionsData::Language, "Chinese");
        // No retries, so each case makes one attempt and yields one failure.
        f.in.Hooks.Error = [](int, bool& retry) { retry = false; };
        qmtest::TempDir dir;
        std::unique_ptr<ServerProcess> srv;
        // With no server, this port has no listener, so the connection is refused.
        uint16_t port = crashtest::FreePort(SOCK_STREAM);
        if (!c.Server.empty()) {
            std::vector<std::string> argv{kPy, crashtest::ServersScript()};
            argv.insert(argv.end(), c.Server.begin(), c.Server.end());
            argv.insert(argv.end(), {"--out", dir.str()});
            srv = std::make_unique<ServerProcess>(argv);
            ASSERT_TRUE(srv->ok());
            port = srv->port();
        }
        if (c.Way == 0) {
            f.options.Set(&ModuleOptionsData::EmailSendMode, uint8_t(2));
            f.options.Set(&ModuleOptionsData::SMTPHost, "127.0.0.1");
            f.options.Set(&ModuleOptionsData::SMTPPort, port);
            f.options.Set(&ModuleOptionsData::UserEmail, "bug@example.com");
            f.options.Set(&ModuleOptionsData::EmailAddresses, "dev@example.com");
            // A 5000 ms bound, so the hang-up and rejection cases finish promptly.
            f.in.TimeoutMs = 5000;
        } else {
            const char* scheme = c.Way == 1 ? "http" : c.Way == 2 ? "https" : "ftp";
            f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(c.Way));
            f.options.Set(&ModuleOptionsData::WebURL,
                          std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/upload");
            f.options.Set(&ModuleOptionsData::WebPort, uint16_t(0));
        }
        SetTrustedCAFile(ca.ca);
        auto r = SendReportNow(f.in);
        SetTrustedCAFile("");
        EXPECT_FALSE(r.Success);
        ASSERT_EQ(f.boxes.size(), 1u);
        // The box carries a fixed apology line, a blank line and the one-line reason for the case.
        EXPECT_EQ(f.boxes[0], std::string("Information.|Sorry, sending the message didn't work.\r\n\r\n") + c.Reason);
        ASSERT_EQ(r.Failures.size(), 1u);
        // The technical text is kept for the log even though the box shows only the reason.
        EXPECT_FALSE(r.Failures[0].Technical.empty());
    }
}

namespace {
// json.dumps(s, ensure_ascii=False) of a text.
std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += std::string("\\") + static_cast<char>(c);
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 32) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

// A web framework's form reader (werkzeug, as a server reads an upload) over a received body: a
// JSON line [name, value] per field, then [name, file name, size] per file.
std::vector<std::string> formParts(const std::string& contentType, const std::filesystem::path& body) {
    // werkzeug parses the body from a WSGI environ built here. Fields print before files whatever
    // their order in the body, so file lines come last. stderr is merged, so a parse error shows
    // up as extra lines.
    qmtest::TempDir d;
    auto py = d.write("form.py", R"(
import io, json, sys
from werkzeug.formparser import parse_form_data
data = open(sys.argv[2], 'rb').read()
env = {'REQUEST_METHOD': 'POST', 'CONTENT_TYPE': sys.argv[1], 'CONTENT_LENGTH': str(len(data)),
       'wsgi.input': io.BytesIO(data)}
_, form, files = parse_form_data(env)
for k, v in form.items(multi=True): print(json.dumps([k, v], ensure_ascii=False))
for k, f in files.items(multi=True): print(json.dumps([k, f.filename, len(f.read())], ensure_ascii=False))
)");
    std::vector<std::string> out =
        lines(Shell(std::string(kPy) + " '" + py.string() + "' '" + contentType + "' '" + body.string() + "' 2>&1"));
    return out;
}

std::string formField(const std::string& name, const std::string& value) {
    return "[" + jsonText(name) + ", " + jsonText(value) + "]";
}
std::string formFile(const std::string& name, const std::string& fileName, size_t size) {
    return "[" + jsonText(name) + ", " + jsonText(fileName) + ", " + std::to_string(size) + "]";
}
// A file part's line whatever its size.
bool isFormFile(const std::string& line, const std::string& name, const std::string& fileName) {
    // Matches the name and file name and accepts any size.
    return line.rfind("[" + jsonText(name) + ", " + jsonText(fileName) + ", ", 0) == 0;
}

// Takes the first header line starting exactly with "Content-Type: ", or empty when there is none.
std::string contentTypeOf(const std::filesystem::path& headers) {
    for (const std::string& l : lines(readAll(headers)))
        if (l.rfind("Content-Type: ", 0) == 0) return l.substr(14);
    return {};
}

// The options of a web way that carry a control character, each refused by name before any server
// is asked.
struct UnsafeOption {
    // Option is both the expected failure Detail and the name in the Chinese message; Set writes
    // the unsafe value, given the base address.
    const char* Option;
    std::function<void(TTrivaneModuleOptions&, const std::string& base)> Set;
};

void expectRefusedByName(const UnsafeOption& c, int way, const std::string& base, const std::string& recorded,
                         const std::function<void(FlowFixture&)>& prepare = {}) {
    SCOPED_TRACE(c.Option);
    FlowFixture f;
    f.options.Set(&ModuleOptionsData::Language, "Chinese");
    f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(way));
    f.options.Set(&ModuleOptionsData::WebURL, base);
    f.options.Set(&ModuleOptionsData::WebPort, uint16_t(0));
    // prepare runs before c.Set, so a case's own value overrides what prepare set, as the
    // ProxyHost case does.
    if (prepare) prepare(f);
    c.Set(f.options, base);
    // The recorded file is read before and after the send; an unchanged file shows the server was
    // not asked.
    const std::string before = readAll(recorded);
    const DeliveryResult r = SendReportNow(f.in);
    EXPECT_FALSE(r.Success);
    ASSERT_EQ(r.Failures.size(), 1u) << LastLogErrorMessage();
    EXPECT_EQ(r.Failures[0].Kind, Failure::FieldUnsafe) << r.Failures[0].Technical;
    EXPECT_EQ(r.Failures[0].Detail, c.Option);
    EXPECT_NE(FailureLine(r.Failures[0], true).find(std::string("选项 ") + c.Option + " 含有控制字符"),
              std::string::npos)
        << FailureLine(r.Failures[0], true);
    EXPECT_EQ(readAll(recorded), before) << "the server was asked";
}
} // namespace

// An upload's form: a field name or a file name can't end its quoted string or add a header (it is
// percent-encoded as browsers send it, and a file name follows exactly as filename*); field values
// are the part's data; the address's path and query go out percent-encoded. An option holding a
// control character that would go into the request or the proxy's lines as it is refuses the way
// by name, before the server is asked.
TEST(DeliveryOutside, HttpUploadFieldsNeverAddALineAndUnsafeOptionsAreRefusedByName) {
    REQUIRE_SERVERS();
    REQUIRE_TOOL(std::string(kPy) + " -c 'import werkzeug'");
    qmtest::TempDir dir;
    ServerProcess srv({kPy, crashtest::ServersScript(), "http", "--out", dir.str()});
    ASSERT_TRUE(srv.ok());
    const std::string base = "http://127.0.0.1:" + std::to_string(srv.port());
    // Through the flow: the host's fields and an address with a Chinese path and query.
    {
        FlowFixture f;
        f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(1));
        // The path holds Chinese and a space, and the query holds Chinese and a space.
        f.options.Set(&ModuleOptionsData::WebURL, base + "/上传 目录/up.php?who=票据&x=a b");
        f.options.Set(&ModuleOptionsData::WebPort, uint16_t(0));
        // Each custom field is name=value. The names carry CR LF, a quote and a backslash, or a
        // NUL, and one value spans lines and holds a "--x" line.
        f.in.Hooks.CustomWebFields = [](std::vector<std::string>& fields) {
            fields = {"名称=值", "a\r\nX-Injected: 1=v", "q\"uote\\=v", std::string("nul\0x=v", 7),
                      "multi=第一行\r\n第二行\r\n--x"};
        };
        const DeliveryResult r = SendReportNow(f.in);
        ASSERT_TRUE(r.Success) << LastLogErrorMessage();
        const std::string target = lines(readAll(dir.path() / "headers.txt"))[0];
        // The request target must be printable ASCII with no space, and percent-decoding it must
        // give back the address's path and query.
        EXPECT_TRUE(std::all_of(target.begin(), target.end(), [](char c) { return c > 32 && c < 127; })) << target;
        EXPECT_EQ(Shell(std::string(kPy) +
                        " -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1]))' '" + target + "'"),
                  "/上传 目录/up.php?who=票据&x=a b\n");
        const std::vector<std::string> parts =
            formParts(contentTypeOf(dir.path() / "headers.txt"), dir.path() / "request.bin");
        // Five fields plus the report's file part.
        ASSERT_EQ(parts.size(), 6u) << ::testing::PrintToString(parts);
        EXPECT_EQ(parts[0], formField("名称", "值"));
        // Names come back percent-encoded, with CR LF as %0D%0A, a quote as %22, a backslash as
        // %5C and NUL as %00; values are kept byte for byte.
        EXPECT_EQ(parts[1], formField("a%0D%0AX-Injected: 1", "v"));
        EXPECT_EQ(parts[2], formField("q%22uote%5C", "v"));
        EXPECT_EQ(parts[3], formField("nul%00x", "v"));
        EXPECT_EQ(parts[4], formField("multi", "第一行\r\n第二行\r\n--x"));
        EXPECT_TRUE(isFormFile(parts[5], "tv_upload_file_0", "BugReport.zip")) << parts[5];
    }
    // File names of every kind arrive as they are, each part with its own headers only.
    {
        const std::vector<std::string> names = {"BugReport__PC_01.zip",
                                                "报告 1.zip",
                                                "a\"b.zip",
                                                "c\r\nContent-Type: text/html\r\n\r\n.zip",
                                                "d\\",
                                                std::string("e\x01\x7f\0.zip", 8),
                                                "f%20.zip"};
        std::vector<std::string> files;
        for (size_t i = 0; i < names.size(); ++i)
            files.push_back(dir.write("files/" + std::to_string(i), std::string(i + 1, 'z')).string());
        std::string error;
        ASSERT_EQ(HTTPUploadFiles({"127.0.0.1", "/u", "", "", srv.port()}, false, error, {}, {}, names, files), 0)
            << error;
        const std::vector<std::string> parts =
            formParts(contentTypeOf(dir.path() / "headers.txt"), dir.path() / "request.bin");
        ASSERT_EQ(parts.size(), names.size()) << ::testing::PrintToString(parts);
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(parts[i], formFile("tv_upload_file_" + std::to_string(i), names[i], i + 1));
        // A reader that knows no filename* gets the name as a browser sends it.
        EXPECT_NE(readAll(dir.path() / "request.bin")
                      .find("filename=\"c%0D%0AContent-Type: text/html%0D%0A%0D%0A.zip\"; filename*=UTF-8''c%0D%0A"),
                  std::string::npos);
    }
    // Control characters in the address's path, query and host, in the proxy host and in the proxy
    // user.
    const UnsafeOption cases[] = {
        {"WebURL", [](TTrivaneModuleOptions& o,
                      const std::string& b) { o.Set(&ModuleOptionsData::WebURL, b + "/up\r\nX-Injected: 1"); }},
        {"WebURL",
         [](TTrivaneModuleOptions& o, const std::string& b) { o.Set(&ModuleOptionsData::WebURL, b + "/up?a=\nb"); }},
        {"WebURL", [](TTrivaneModuleOptions& o,
                      const std::string& b) { o.Set(&ModuleOptionsData::WebURL, b + std::string("/u\0p", 4)); }},
        {"WebURL", [](TTrivaneModuleOptions& o,
                      const std::string&) { o.Set(&ModuleOptionsData::WebURL, std::string("http://127.0.0.1\t/up")); }},
        {"ProxyHost", [](TTrivaneModuleOptions& o,
                         const std::string&) { o.Set(&ModuleOptionsData::ProxyHost, std::string("127.0.0.1\r\n")); }},
        {"ProxyUser",
         [](TTrivaneModuleOptions& o, const std::string&) {
             o.Set(&ModuleOptionsData::ProxyUser, std::string("pu\r\nX-Injected: 1"));
         }},
    };
    for (const UnsafeOption& c : cases)
        expectRefusedByName(c, 1, base + "/up", (dir.path() / "requests.txt").string(), [&](FlowFixture& f) {
            // A proxy that is the recording server: whatever went out would reach it.
            f.options.Set(&ModuleOptionsData::ProxyHost, std::string("127.0.0.1"));
            f.options.Set(&ModuleOptionsData::ProxyPort, uint32_t(srv.port()));
        });
}

// FTP's USER, PASS, CWD and STOR carry their arguments as they are: a control character in the
// user name, the password, the folder or the proxy's fields refuses the way by name, and a file name
// holding one is refused, all before the server hears a command. A folder beyond ASCII goes as it
// is.
TEST(DeliveryOutside, FtpRefusesEveryCommandArgumentWithAControlCharacter) {
    REQUIRE_SERVERS();
    TestCA ca;
    ASSERT_TRUE(ca.ok);
    qmtest::TempDir root;
    // The target folder has a Chinese name.
    std::filesystem::create_directories(root.path() / "报告");
    ServerProcess srv({kPy, crashtest::ServersScript(), "ftp", "--out", root.str(), "--mode", "tls", "--cert",
                       ca.goodCert, "--key", ca.goodKey, "--user", "u", "--password", "p"});
    ASSERT_TRUE(srv.ok());
    const std::string base = "ftp://127.0.0.1:" + std::to_string(srv.port());
    const std::string commands = (root.path() / "commands.txt").string();
    // The FTP login u/p, set in every flow that goes to this server.
    const auto login = [](FlowFixture& f) {
        f.options.Set(&ModuleOptionsData::WebUser, std::string("u"));
        f.options.Set(&ModuleOptionsData::WebPassword, std::string("p"));
    };
    SetTrustedCAFile(ca.ca);
    {
        FlowFixture f;
        f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(3));
        f.options.Set(&ModuleOptionsData::WebURL, base + "/报告");
        f.options.Set(&ModuleOptionsData::WebPort, uint16_t(0));
        login(f);
        const DeliveryResult r = SendReportNow(f.in);
        EXPECT_TRUE(r.Success) << LastLogErrorMessage();
        // A folder name beyond ASCII goes through as it is.
        EXPECT_TRUE(std::filesystem::exists(root.path() / "报告" / "BugReport.zip"));
    }
    // CR LF or NUL in the user, LF in the password, CR LF in the folder or in the address's user
    // part, and CR in the proxy user.
    const UnsafeOption cases[] = {
        {"WebUser", [](TTrivaneModuleOptions& o,
                       const std::string&) { o.Set(&ModuleOptionsData::WebUser, std::string("u\r\nDELE x")); }},
        {"WebUser", [](TTrivaneModuleOptions& o,
                       const std::string&) { o.Set(&ModuleOptionsData::WebUser, std::string("u\0x", 3)); }},
        {"WebPassword", [](TTrivaneModuleOptions& o,
                           const std::string&) { o.Set(&ModuleOptionsData::WebPassword, std::string("p\nSITE x")); }},
        {"WebURL", [](TTrivaneModuleOptions& o,
                      const std::string& b) { o.Set(&ModuleOptionsData::WebURL, b + "/报告\r\nDELE x"); }},
        {"WebURL", [](TTrivaneModuleOptions& o,
                      const std::string& b) { o.Set(&ModuleOptionsData::WebURL, "ftp://u\r\nx:p@" + b.substr(6)); }},
        {"ProxyUser", [](TTrivaneModuleOptions& o,
                         const std::string&) { o.Set(&ModuleOptionsData::ProxyUser, std::string("pu\rx")); }},
    };
    for (const UnsafeOption& c : cases)
        expectRefusedByName(c, 3, base + "/报告", commands, [&](FlowFixture& f) {
            login(f);
            // Only the proxy user case sets a proxy, pointed at the FTP server, so a sent command
            // would be recorded.
            if (std::string(c.Option) == "ProxyUser") {
                f.options.Set(&ModuleOptionsData::ProxyHost, std::string("127.0.0.1"));
                f.options.Set(&ModuleOptionsData::ProxyPort, uint32_t(srv.port()));
            }
        });
    // A file name never becomes two commands.
    qmtest::TempDir files;
    const std::string zip = files.write("BugReport.zip", "zip").string();
    const std::string before = readAll(commands);
    std::string error;
    DeliveryFailure why;
    // A file name with CR LF is refused with -1 and kind NameUnsafe.
    EXPECT_EQ(FTPUploadFiles({"127.0.0.1", "/报告", "u", "p", srv.port()}, error, {}, {"BugReport\r\nDELE x.zip"},
                             {zip}, &why),
              -1);
    SetTrustedCAFile("");
    EXPECT_EQ(why.Kind, Failure::NameUnsafe);
    EXPECT_EQ(FailureReasonText(why.Kind, why.Detail, true),
              "文件名 BugReport DELE x.zip 含有控制字符（如换行），未发送");
    // No command reached the server.
    EXPECT_EQ(readAll(commands), before);
}

// The tracker's fields (login, project, category, the steps to reproduce, the host's own fields)
// reach its pages exactly: url-encoded in its forms, as part data in its multipart form, whose field
// names can't add a header; nothing adds a request. An address or proxy user with a control
// character refuses the way by name.
TEST(DeliveryOutside, TrackerFieldsArriveExactlyAndUnsafeOptionsAreRefusedByName) {
    REQUIRE_SERVERS();
    REQUIRE_TOOL(std::string(kPy) + " -c 'import werkzeug'");
    qmtest::TempDir dir;
    ServerProcess srv({kPy, crashtest::ServersScript(), "tracker", "--out", dir.str()});
    ASSERT_TRUE(srv.ok());
    const std::string base = "http://127.0.0.1:" + std::to_string(srv.port()) + "/bt/";
    // The user setting carries CR LF, and the steps carry CR LF and a NUL.
    const std::string user = "bob\r\nX-Injected: 1", steps = std::string("步骤一\r\n步骤二") + '\0' + "尾";
    // The address's login holds every character that could split an address.
    const std::string login = "a/b@c:d%41?#";
    {
        FlowFixture f;
        // Web send mode 6 talks to the tracker's pages.
        f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(6));
        f.options.Set(&ModuleOptionsData::WebURL, base);
        f.options.Set(&ModuleOptionsData::WebPort, uint16_t(0));
        f.options.Set(&ModuleOptionsData::WebUser, login);
        f.options.SetWebSetting(1, user);
        f.options.SetWebSetting(4, "Crash");
        f.options.Set(&ModuleOptionsData::ReproduceText, steps);
        // The exception class with CR LF ends up inside the summary field's data.
        f.in.ExceptionClass = "EAccessViolation\r\nX-Injected: 1";
        f.in.Hooks.CustomWebFields = [](std::vector<std::string>& fields) {
            fields = {"x\r\nContent-Type: text/html=v\r\nw", "名称=值"};
        };
        const DeliveryResult r = SendReportNow(f.in);
        ASSERT_TRUE(r.Success) << LastLogErrorMessage();
    }
    // The tracker receives exactly these six requests in order, so nothing in a field added one.
    EXPECT_EQ(readAll(dir.path() / "requests.txt"),
              "POST /bt/login.php\nPOST /bt/my_view_page.php\nPOST /bt/view_all_set.php?f=3\n"
              "POST /bt/view_all_bug_page.php\nGET /bt/bug_report_advanced_page.php\nPOST /bt/bug_report.php\n");
    // Every request carries the login as it was set.
    const std::string logins = readAll(dir.path() / "logins.txt");
    EXPECT_EQ(logins, [&] {
        std::string each;
        // Every request carries Basic credentials built from the login and an empty password, that
        // is the login followed by ":".
        for (int i = 0; i < 6; ++i) each += "Basic " + Base64Encode(login + ":") + "\n";
        return each;
    }());
    // The login form's body is url-encoded; parse_qs gives the username back with its CR LF
    // intact.
    EXPECT_EQ(Shell(std::string(kPy) +
                    " -c 'import sys, json, urllib.parse; "
                    "print(json.dumps(urllib.parse.parse_qs(open(sys.argv[1]).read())[\"username\"], "
                    "ensure_ascii=False))' '" +
                    (dir.path() / "body-1.bin").string() + "'"),
              "[" + jsonText(user) + "]\n");
    const std::string report = readAll(dir.path() / "body-6.bin");
    const std::vector<std::string> parts = formParts(
        "multipart/form-data; boundary=" + report.substr(2, report.find("\r\n") - 2), dir.path() / "body-6.bin");
    for (const std::string& expected :
         {formField("steps_to_reproduce", steps), formField("summary", "[v - 1]: EAccessViolation\r\nX-Injected: 1 ()"),
          formField("category_id", "4"), formField("x%0D%0AContent-Type: text/html", "v\r\nw"),
          formField("名称", "值")})
        EXPECT_NE(std::find(parts.begin(), parts.end(), expected), parts.end())
            << expected << " in " << ::testing::PrintToString(parts);
    ASSERT_FALSE(parts.empty());
    // formParts prints files after fields, so the file part is the last line.
    EXPECT_TRUE(isFormFile(parts.back(), "file", "BugReport.zip")) << parts.back();
    // An address with CR LF and a proxy user with LF.
    const UnsafeOption cases[] = {
        {"WebURL", [](TTrivaneModuleOptions& o,
                      const std::string& b) { o.Set(&ModuleOptionsData::WebURL, b + "\r\nX-Injected: 1/"); }},
        {"ProxyUser", [](TTrivaneModuleOptions& o,
                         const std::string&) { o.Set(&ModuleOptionsData::ProxyUser, std::string("pu\nx")); }},
    };
    for (const UnsafeOption& c : cases)
        expectRefusedByName(c, 6, base, (dir.path() / "requests.txt").string(), [&](FlowFixture& f) {
            // Both cases use the recording tracker as the proxy, so anything sent would show in
            // requests.txt.
            f.options.Set(&ModuleOptionsData::ProxyHost, std::string("127.0.0.1"));
            f.options.Set(&ModuleOptionsData::ProxyPort, uint32_t(srv.port()));
        });
}

} // namespace delivery_outside_test
#undef REQUIRE_SERVERS
