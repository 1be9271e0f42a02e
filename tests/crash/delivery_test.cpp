// Delivery pieces that need no outside server: replies, DNS answers, MIME and upload layouts,
// the mail-client launch, the kept zips and the flow's decisions.
#include "crash/core/Base64.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/Options.h"
#include "crash/core/OptionsIni.h"
#include "crash/delivery/Delivery.h"
#include "crash/delivery/Email.h"
#include "crash/delivery/HostNames.h"
#include "crash/delivery/HttpConnection.h"
#include "crash/delivery/Socket.h"
#include "crash/delivery/Upload.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

using namespace qm::crash;
using namespace std::string_literals;

namespace {

// A one-connection TCP server on loopback that runs script(fd) on the accepted socket.
class FakeServer {
public:
    explicit FakeServer(std::function<void(int)> script) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 1);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, script] {
            int c = accept(fd_, nullptr, nullptr);
            if (c >= 0) {
                script(c);
                close(c);
            }
        });
    }
    ~FakeServer() {
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    int fd_;
    uint16_t port_;
    std::thread thread_;
};

void say(int fd, const std::string& s) { (void)!write(fd, s.data(), s.size()); }
std::string hear(int fd) {
    char buf[4096];
    long n = read(fd, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// DNS answer builder for the parser tests.
struct Packet {
    std::string b;
    void u16(unsigned v) { b += char(v >> 8), b += char(v & 255); }
    void u32(unsigned v) { u16(v >> 16), u16(v & 0xFFFF); }
    void name(const std::string& n) {
        size_t a = 0;
        while (a < n.size()) {
            size_t d = n.find('.', a);
            if (d == std::string::npos) d = n.size();
            b += char(d - a);
            b += n.substr(a, d - a);
            a = d + 1;
        }
        b += '\0';
    }
    // Header and the question for domain (type MX unless told).
    Packet(uint16_t id, unsigned answers, const std::string& domain, unsigned qtype = 15) {
        u16(id), u16(0x8180), u16(1), u16(answers), u16(0), u16(0);
        name(domain);
        u16(qtype), u16(1);
    }
    void mx(unsigned pref, const std::string& host, unsigned type = 15) {
        u16(0xC00C), u16(type), u16(1), u32(60);
        Packet tmp(0, 0, "x");
        tmp.b.clear();
        tmp.name(host);
        u16(unsigned(tmp.b.size() + 2));
        u16(pref);
        b += tmp.b;
    }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(b.data()); }
};

} // namespace

TEST(DeliverySocket, ReplyCodesAndCompleteReplies) {
    EXPECT_EQ(ReplyCode("250 OK\r\n"), 250);
    EXPECT_EQ(ReplyCode("334"), 334);
    EXPECT_EQ(ReplyCode("OK"), -1);
    EXPECT_TRUE(ReplyComplete("250 b\r\n"));
    EXPECT_TRUE(ReplyComplete("250-a\r\n250 b\r\n"));
    EXPECT_FALSE(ReplyComplete("250-a\r\n"));
    EXPECT_FALSE(ReplyComplete("250 b"));
}

TEST(DeliverySocket, AMultiLineReplyArrivingInPiecesIsOneReply) {
    FakeServer srv([](int fd) {
        say(fd, "220 hi\r\n");
        hear(fd);
        say(fd, "250-a\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        say(fd, "250 b\r\n");
        hear(fd);
    });
    TTrivaneClientSMTP s("127.0.0.1", srv.port(), 5000);
    s.Connect();
    EXPECT_TRUE(s.SendCommand("EHLO x", {250}));
    EXPECT_EQ(s.LastReply(), "250-a\r\n250 b\r\n");
    EXPECT_EQ(s.SocketLog().rfind("Connected to 127.0.0.1 port ", 0), 0u);
}

TEST(DeliverySocket, ASilentServerGivesSocketTimeoutWithTheLogAndSecretsStayHidden) {
    FakeServer srv([](int fd) {
        say(fd, "220 hi\r\n");
        hear(fd);
        say(fd, "334 VXNlcm5hbWU6\r\n");
        hear(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
    });
    TTrivaneClientSMTP s("127.0.0.1", srv.port(), 400);
    s.Connect();
    s.SendCommand("AUTH LOGIN", {334});
    std::string error;
    auto start = std::chrono::steady_clock::now();
    try {
        s.SendCommand(Base64Encode("topsecret"), {334}, true);
    } catch (const ETrivaneSocketError& e) {
        error = e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(error.rfind("Socket timeout.\r\n\r\nError log:\r\n", 0), 0u) << error;
    EXPECT_NE(error.find("Socket log:\r\nConnected to 127.0.0.1"), std::string::npos) << error;
    EXPECT_NE(error.find("AUTH LOGIN\r\n334 VXNlcm5hbWU6\r\n<hidden>\r\n"), std::string::npos) << error;
    EXPECT_EQ(error.find(Base64Encode("topsecret")), std::string::npos);
}

TEST(DeliverySocket, ARefusedConnectionIsAnError) {
    uint16_t port;
    {
        FakeServer srv([](int) {});
        port = srv.port();
        TTrivaneClientSocket s("127.0.0.1", port, 1000);
        s.Connect(); // lets the server thread end
    }
    TTrivaneClientSocket s("127.0.0.1", port, 1000);
    EXPECT_THROW(s.Connect(), ETrivaneSocketError);
    TTrivaneClientSocket bad("no-such-host.invalid", 25, 1000);
    EXPECT_THROW(bad.Connect(), ETrivaneSocketError);
}

TEST(DeliveryDns, MxAnswersAreCheckedAndSortedByPreference) {
    Packet p(0x1234, 3, "example.test");
    p.mx(20, "backup.example.test");
    p.mx(10, "mail.example.test");
    p.mx(5, "alias.example.test", 5); // a CNAME is not an exchanger
    auto list = ParseMXAnswer(p.data(), p.b.size(), "example.test", 0x1234);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Host, "mail.example.test");
    EXPECT_EQ(list[0].Preference, 10);
    EXPECT_EQ(list[1].Host, "backup.example.test");
    EXPECT_THROW(ParseMXAnswer(p.data(), p.b.size(), "example.test", 0x4141), ETrivaneSocketError); // foreign id
    EXPECT_THROW(ParseMXAnswer(p.data(), p.b.size(), "other.test", 0x1234), ETrivaneSocketError);   // other question
    Packet a(1, 1, "example.test", 1);
    EXPECT_THROW(ParseMXAnswer(a.data(), a.b.size(), "example.test", 1), ETrivaneSocketError); // not an MX question
    EXPECT_THROW(ParseMXAnswer(p.data(), 20, "example.test", 0x1234), ETrivaneSocketError);    // cut short
}

TEST(DeliveryDns, CompressedNamesAreExpandedAndPointerLoopsRefused) {
    // Exchange name "mail" + pointer to the question's "example.test".
    Packet p(7, 1, "example.test");
    p.u16(0xC00C), p.u16(15), p.u16(1), p.u32(60), p.u16(2 + 5 + 2), p.u16(10);
    p.b += "\x04mail";
    p.u16(0xC00C);
    auto list = ParseMXAnswer(p.data(), p.b.size(), "example.test", 7);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Host, "mail.example.test");
    // A pointer that points at itself.
    Packet loop(7, 1, "example.test");
    loop.u16(0xC00C), loop.u16(15), loop.u16(1), loop.u32(60), loop.u16(4), loop.u16(10);
    loop.u16(0xC000 | unsigned(loop.b.size()));
    EXPECT_THROW(ParseMXAnswer(loop.data(), loop.b.size(), "example.test", 7), ETrivaneSocketError);
}

TEST(DeliveryDns, PerTryTimeouts) {
    EXPECT_EQ(MXTryTimeout(30000, 0), 10050);
    EXPECT_EQ(MXTryTimeout(30000, 1), 10150);
    EXPECT_EQ(MXTryTimeout(30000, 2), 10250);
}

TEST(DeliveryUrl, SplitURLAndFieldEncoding) {
    struct Case {
        const char* url;
        const char *scheme, *user, *password, *host, *path;
        int port;
    } cases[] = {
        {"https://u:p@h.example:8443/bt/", "https", "u", "p", "h.example", "/bt", 8443},
        {"https://h.example/upload.php", "https", "", "", "h.example", "/upload.php", 443},
        {"http://127.0.0.1/", "http", "", "", "127.0.0.1", "", 80},
        {"ftp://127.0.0.1:2121/in", "ftp", "", "", "127.0.0.1", "/in", 2121},
        {"  host.example  ", "", "", "", "host.example", "", 80},
    };
    for (const auto& c : cases) {
        SplitURLResult r;
        ASSERT_TRUE(SplitURL(c.url, r)) << c.url;
        EXPECT_EQ(r.Scheme, c.scheme) << c.url;
        EXPECT_EQ(r.User, c.user) << c.url;
        EXPECT_EQ(r.Password, c.password) << c.url;
        EXPECT_EQ(r.Host, c.host) << c.url;
        EXPECT_EQ(r.Path, c.path) << c.url;
        EXPECT_EQ(r.Port, c.port) << c.url;
    }
    SplitURLResult r;
    EXPECT_FALSE(SplitURL("http://h:port/", r));
    EXPECT_FALSE(SplitURL("http://h:70000/", r));
    EXPECT_EQ(EncodeField("a b-c.d_e"), "a%20b%2Dc%2Ed%5Fe");
}

TEST(DeliveryUpload, MultipartBodyLayoutKeepsIndexesOfMissingFiles) {
    qmtest::TempDir dir;
    auto f = dir.write("b.bin", std::string("x\0y", 3));
    int parts = 0;
    std::string body =
        BuildUploadBody("--B", {"k=v"}, {"a.zip", "b.bin"}, {(dir.path() / "a.zip").string(), f.string()}, &parts);
    EXPECT_EQ(parts, 1);
    EXPECT_EQ(body, "----B\r\nContent-Disposition: form-data; name=\"k\";\r\n\r\nv\r\n"
                    "----B\r\nContent-Disposition: form-data; name=\"tv_upload_file_1\"; filename=\"b.bin\";\r\n"
                    "Content-Type: application/octet-stream\r\n\r\nx\0y\r\n----B--\r\n"s);
    std::string b = NewMultipartBoundary();
    EXPECT_EQ(b.size(), 39u);
    EXPECT_EQ(b.substr(0, 27), std::string(27, '-'));
    EXPECT_EQ(b.find_first_not_of("0123456789ABCDEF", 27), std::string::npos);
    // Nothing to upload is not a success.
    std::string error;
    EXPECT_EQ(HTTPUploadFiles({"127.0.0.1", "/", "", "", 9}, false, error, {}, {}, {}, {}), -1);
    EXPECT_EQ(error, "No file to upload.");
    EXPECT_EQ(FTPUploadFiles({"127.0.0.1", "/", "", "", 9}, error, {}, {"x"}, {(dir.path() / "none").string()}), -1);
}

TEST(DeliveryMail, SenderMailtoAndBase64Lines) {
    std::string from, envelope;
    SplitSender("bug@example.com", "Owner", from, envelope);
    EXPECT_EQ(from, "\"Owner\" <bug@example.com>");
    EXPECT_EQ(envelope, "bug@example.com");
    SplitSender("\"Dev Team\" <dev@example.com>", "Owner", from, envelope);
    EXPECT_EQ(from, "\"Dev Team\" <dev@example.com>");
    EXPECT_EQ(envelope, "dev@example.com");
    EXPECT_EQ(EncodeMailtoText("Crash 崩"), "Crash%20崩");
    EXPECT_EQ(EncodeMailtoText("a.b?c"), "a%2Eb%3Fc");
    std::string lines = EncodeBase64Lines(std::string(120, 'x'));
    EXPECT_EQ(lines.size(), 164u);
    EXPECT_EQ(lines.substr(80, 2), "\r\n");
    EXPECT_EQ(lines.substr(162), "\r\n");
    EXPECT_EQ(EncodeBase64Lines("abc"), "YWJj");
    qmtest::TempDir dir;
    auto f = dir.write("shot.png", std::string(120, 'x'));
    std::string part = BuildMIMEAttachmentPart(f.string(), nullptr);
    EXPECT_EQ(part.rfind(
                  "\r\n--=_xcjvnxkbhvfkxzhfdbvzldjhfv\r\nContent-Type: image/png;\r\n        name=\"shot.png\"\r\n", 0),
              0u)
        << part;
    EXPECT_EQ(part.substr(part.size() - 4), "\r\n\r\n");
    EXPECT_EQ(BuildMIMEAttachmentPart((dir.path() / "gone.zip").string(), nullptr), "");
    EXPECT_EQ(EncodeHeaderWord("plain"), "plain");
    EXPECT_EQ(EncodeHeaderWord("崩溃"), "=?UTF-8?B?" + Base64Encode("崩溃") + "?=");
}

TEST(DeliveryMail, MessageNeverEndsDataEarly) {
    SMTPMessage m;
    m.Sender = "a@b.c";
    m.OwnerName = "O";
    m.Subject = "s\r\nBcc: x@y.z"; // control characters can't add header lines
    m.OwnerName = "O\r\nBcc: o@y.z\"";
    m.Body = ".\r\n..\n.x";
    std::string msg = BuildMIMEMessage(m, "d@e.f", "Tue, 5 Mar 2024 07:08:09 +0800", "1");
    EXPECT_EQ(msg.find("\r\n.\r\n"), std::string::npos);
    EXPECT_EQ(msg.find("\r\nBcc:"), std::string::npos);
    EXPECT_NE(msg.find("From: \"" + EncodeHeaderWord(m.OwnerName) + "\" <a@b.c>\r\n"), std::string::npos) << msg;
    EXPECT_EQ(EncodeHeaderWord("a\r\nb.zip"), "=?UTF-8?B?" + Base64Encode("a\r\nb.zip") + "?=");
    EXPECT_NE(msg.find("Subject: s Bcc: x@y.z\r\n"), std::string::npos) << msg;
    EXPECT_NE(msg.find("Content-Type: multipart/mixed; boundary=\"=_xcjvnxkbhvfkxzhfdbvzldjhfv\";\r\n"),
              std::string::npos);
    EXPECT_NE(msg.find(Base64Encode(".\r\n..\r\n.x")), std::string::npos) << msg;
    EXPECT_EQ(SplitRecipients(" a@b.c ;; d@e.f,"), (std::vector<std::string>{"a@b.c", "d@e.f"}));
    EXPECT_EQ(SplitRecipients("a@b.c\r\nRCPT TO:<x@y.z>"), (std::vector<std::string>{"a@b.c RCPT TO:<x@y.z>"}));
}

namespace {

// An SMTP server on loopback that writes down every command line it hears and answers each
// connection by itself: the first `busy` connections refuse the sender for now (451, naming a
// delay of one second), later ones take the message.
class BusySmtp {
public:
    explicit BusySmtp(int busy) : busy_(busy) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (int n = 0; !stop_;) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const int c = accept(fd_, nullptr, nullptr);
                if (c < 0) continue;
                talk(c, n++ < busy_);
                close(c);
            }
        });
    }
    ~BusySmtp() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }
    std::vector<std::string> heard() {
        std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    void talk(int c, bool busy) {
        say(c, "220 test ESMTP\r\n");
        std::string buffer;
        bool data = false;
        while (true) {
            const size_t end = buffer.find(data ? "\r\n.\r\n" : "\r\n");
            if (end == std::string::npos) {
                const std::string more = hear(c);
                if (more.empty()) return;
                buffer += more;
                continue;
            }
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + (data ? 5 : 2));
            if (data) {
                data = false;
                say(c, "250 queued\r\n");
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                heard_.push_back(line);
            }
            if (line.rfind("MAIL FROM", 0) == 0 && busy) say(c, "451 4.7.1 Greylisted, try again in 1 seconds\r\n");
            else if (line == "DATA") {
                data = true;
                say(c, "354 go on\r\n");
            } else if (line == "QUIT") {
                say(c, "221 bye\r\n");
                return;
            } else say(c, "250 ok\r\n");
        }
    }
    int busy_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> heard_;
    std::thread thread_;
};

SMTPMessage plainMessage() {
    SMTPMessage m;
    m.Sender = "bug@example.com";
    m.OwnerName = "Owner";
    m.Subject = "Crash";
    m.Body = "report";
    m.HeloName = "qilmora.test";
    return m;
}

} // namespace

// A temporary refusal (4xx) is tried again after the delay the server names; refused on every
// try, it ends as the server's being busy, not as a refused sender.
TEST(DeliveryMail, ATemporaryRefusalIsTriedAgainAfterTheServersDelay) {
    {
        BusySmtp server(1);
        ClearDeliveryFailures();
        EXPECT_TRUE(
            SendBySMTP(false, {"127.0.0.1", "", "", server.port(), 10000}, plainMessage(), "dev@example.com", {}))
            << LastLogErrorMessage();
        const std::vector<std::string> heard = server.heard();
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "MAIL FROM:<bug@example.com>"), 2);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "DATA"), 1);
    }
    BusySmtp server(100);
    ClearDeliveryFailures();
    EXPECT_FALSE(SendBySMTP(false, {"127.0.0.1", "", "", server.port(), 10000}, plainMessage(), "dev@example.com", {}));
    const std::vector<std::string> heard = server.heard();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "MAIL FROM:<bug@example.com>"), 3);
    ASSERT_EQ(DeliveryFailures().size(), 1u);
    EXPECT_EQ(DeliveryFailures()[0].Kind, Failure::ServerBusy);
    EXPECT_EQ(FailureLine(DeliveryFailures()[0], true), "SMTP：服务器暂时不能接收。");
}

// Every value that goes into an SMTP line: the greeting's host name never carries a command of its
// own; an option with a control character, and the placeholder sender, refuse the option set by
// name before any server is asked.
TEST(DeliveryMail, NoValueAddsAProtocolLineAndThePlaceholderSenderIsRefused) {
    {
        BusySmtp server(0);
        SMTPMessage m = plainMessage();
        m.HeloName = "pc.example\r\nVRFY root";
        EXPECT_TRUE(SendBySMTP(false, {"127.0.0.1", "", "", server.port(), 10000}, m, "dev@example.com", {}));
        const std::vector<std::string> heard = server.heard();
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard[0], "HELO localhost");
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "VRFY root"), 0);
    }
    struct Case {
        const char* Option;
        std::function<void(SMTPServer&, SMTPMessage&, std::string&)> Set;
        Failure Kind;
    };
    const Case cases[] = {
        {"UserEmail", [](SMTPServer&, SMTPMessage& m, std::string&) { m.Sender = "a@b.c\r\nRCPT TO:<x@y.z>"; },
         Failure::FieldUnsafe},
        {"EmailAddresses", [](SMTPServer&, SMTPMessage&, std::string& to) { to = "d@e.f\nRCPT TO:<x@y.z>"; },
         Failure::FieldUnsafe},
        {"SMTPUser", [](SMTPServer& s, SMTPMessage&, std::string&) { s.User = "u\r\nx", s.Password = "p"; },
         Failure::FieldUnsafe},
        {"SMTPHost", [](SMTPServer& s, SMTPMessage&, std::string&) { s.Host += "\r\n"; }, Failure::FieldUnsafe},
        {"UserEmail", [](SMTPServer&, SMTPMessage& m, std::string&) { m.Sender = ModuleOptionsData().UserEmail; },
         Failure::SenderMissing},
        {"UserEmail", [](SMTPServer&, SMTPMessage& m, std::string&) { m.Sender.clear(); }, Failure::SenderMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Option);
        BusySmtp server(0);
        SMTPServer to{"127.0.0.1", "", "", server.port(), 10000};
        SMTPMessage m = plainMessage();
        std::string recipients = "dev@example.com";
        c.Set(to, m, recipients);
        ClearDeliveryFailures();
        EXPECT_FALSE(SendBySMTP(false, to, m, recipients, {}));
        ASSERT_EQ(DeliveryFailures().size(), 1u);
        EXPECT_EQ(DeliveryFailures()[0].Kind, c.Kind);
        EXPECT_NE(FailureLine(DeliveryFailures()[0], true).find(c.Option), std::string::npos)
            << FailureLine(DeliveryFailures()[0], true);
        EXPECT_TRUE(server.heard().empty());
    }
}

namespace {
std::string stub(const qmtest::TempDir& dir, const std::string& name, int exitCode, const std::string& out) {
    auto p =
        dir.write(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + "'\nexit " + std::to_string(exitCode) + "\n");
    chmod(p.c_str(), 0700);
    return p.string();
}
} // namespace

TEST(DeliveryMail, MailClientGetsAnArgumentListAndIsTimeLimited) {
    qmtest::TempDir dir;
    auto out = (dir.path() / "args.txt").string();
    auto zip = dir.write("BugReport.zip", "z");
    SetMailLaunchersForTests(stub(dir, "email.sh", 0, out), "xdg-open");
    EXPECT_TRUE(
        SendByMailClient("a@b.c; d@e.f", "Subj $(x)", "Body;`y`", {zip.string(), (dir.path() / "none").string()}));
    EXPECT_EQ(qmtest::TempDir::read(out),
              "--utf8\n--subject\nSubj $(x)\n--body\nBody;`y`\n--attach\n" + zip.string() + "\na@b.c\nd@e.f\n");
    SetMailLaunchersForTests("xdg-email", "xdg-open");
    // Ended by the limit: a sleep left to its end would have taken its whole 30 s, however slow the
    // machine.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunWithTimeLimit({"sleep", "30"}, 200), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(RunWithTimeLimit({"/no/such/program"}, 200), -1);
}

TEST(DeliveryFlow, KeptZipsArePurgedToTenAndOtherZipsAreLeftAlone) {
    qmtest::TempDir dir;
    for (int i = 0; i < 12; ++i) dir.write("BugReport__PC_01__202403050708" + std::to_string(10 + i) + ".zip", "z");
    dir.write("mine.zip", "user data");
    PurgeOldZipFiles(dir.str());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "BugReport__PC_01__20240305070810.zip"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "BugReport__PC_01__20240305070811.zip"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "BugReport__PC_01__20240305070812.zip"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "mine.zip"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
              11);
}

TEST(DeliveryFlow, WebResultsAndTrackerTexts) {
    ClearLastLogError();
    RecordWebResult(static_cast<int>(TTrivaneLogErrorCode::eeWebHTTPError), "HTTP", 404, "Not Found");
    EXPECT_EQ(LastLogErrorMessage(), "HTTP error code: 404 (Not Found)");
    EXPECT_EQ(LastLogErrorCode(), TTrivaneLogErrorCode::eeWebHTTPError);
    RecordWebResult(static_cast<int>(TTrivaneLogErrorCode::eeWebFTPError), "FTP", -7, "");
    EXPECT_EQ(LastLogErrorMessage(), "FTP error code: -7");
    RecordWebResult(0, "HTTP", 0, "");
    EXPECT_TRUE(LastReportSent());
    EXPECT_EQ(TrackerResultText(3, 403, "Forbidden"),
              "Invalid login request.\r\n\r\nError Code: 403\r\nError Message: \"Forbidden\"");
    EXPECT_EQ(TrackerResultText(5, 200, "OK").substr(0, 24), "Invalid search request.\r");
    // With the program's own options the texts and their labels are Chinese.
    TTrivaneModuleOptions program;
    uint8_t leaks = 0;
    std::string error;
    ASSERT_TRUE(ApplyOptionsIni(qmtest::TempDir::read(QM_CRASH_PROGRAM_INI), program, leaks, error)) << error;
    EXPECT_EQ(TrackerResultText(3, 403, "Forbidden", &program),
              "登录请求无效。\r\n\r\n错误代码：403\r\n错误信息：“Forbidden”");
}

// The last byte out is not the end: the bar stays short of it, and says so, until the server answers.
TEST(DeliveryFlow, ProgressNeverMovesBackwardsAndUploadStagesShowTheirTexts) {
    std::vector<std::string> texts;
    std::vector<int> positions;
    SendProgressSink sink;
    sink.Status = [&](const std::string& t) { texts.push_back(t); };
    sink.Position = [&](int p) { positions.push_back(p); };
    ProgressTracker p(sink);
    p.Upload(0, 0, 0);
    p.Upload(1, 100, 0);
    p.Upload(2, 200, 101);
    p.Upload(2, 200, 50);
    p.Upload(2, 200, 199);
    p.Upload(2, 200, 200);
    p.Upload(3, 200, 200);
    EXPECT_EQ(texts, (std::vector<std::string>{"Connecting with server...", "Connected with server.",
                                               "Sending message...", "Sending message...", "Sending message...",
                                               "Waiting for the server's answer...", "Message sent."}));
    EXPECT_EQ(positions, (std::vector<int>{0, 51, 99, 100}));
}

namespace {
struct Flow {
    qmtest::TempDir temp;
    TTrivaneModuleOptions options{"Qilmora"};
    DeliveryInput in;
    std::vector<std::string> boxes;
    std::vector<int> actions;
    Flow() {
        in.Options = &options;
        in.Names.Options = &options;
        in.Names.TempFolder = temp.str();
        in.Names.LogFileName = "Kelvanor.tvf";
        in.ReportText = "report";
        in.Hooks.ResultBox = [this](const std::string&, const std::string& t, bool) { boxes.push_back(t); };
        in.Hooks.Action = [this](int a, bool&) { actions.push_back(a); };
        options.Set(&ModuleOptionsData::AttachmentSet, uint16_t(0x0002));
    }
};
} // namespace

TEST(DeliveryFlow, NothingConfiguredIsNotReportedAsSent) {
    Flow f;
    auto r = SendReportNow(f.in);
    EXPECT_FALSE(r.Success);
    EXPECT_FALSE(r.EmailTried || r.WebTried);
    // The box says why.
    EXPECT_EQ(f.boxes, (std::vector<std::string>{
                           "Sorry, sending the message didn't work.\r\n\r\nNo delivery method is configured."}));
    EXPECT_TRUE(std::filesystem::is_empty(f.temp.path()));
}

TEST(DeliveryFlow, WithoutAReportFileThereIsNothingToSendAndNothingIsSent) {
    Flow f;
    f.in.Names.LogFileName.clear(); // no copy of the report, so no zip
    f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(1));
    f.options.Set(&ModuleOptionsData::WebURL, "http://127.0.0.1:9/upload");
    auto r = SendReportNow(f.in);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(LastLogErrorMessage(), "The report could not be packed for sending.");
    EXPECT_TRUE(f.actions.empty()); // the web delivery never started
    EXPECT_EQ(f.boxes, (std::vector<std::string>{"Sorry, sending the message didn't work.\r\n\r\nThe report could "
                                                 "not be packed for sending."}));
}

TEST(DeliveryFlow, AVetoedEmailStillLetsTheWebRunAndMailtoFollowsAFailedClient) {
    Flow f;
    qmtest::TempDir bin;
    auto mailto = (bin.path() / "mailto.txt").string();
    SetMailLaunchersForTests(stub(bin, "email.sh", 3, (bin.path() / "client.txt").string()),
                             stub(bin, "open.sh", 0, mailto));
    f.options.Set(&ModuleOptionsData::EmailSendMode, uint8_t(1));
    f.options.Set(&ModuleOptionsData::EmailAddresses, "dev@example.com");
    f.options.Set(&ModuleOptionsData::EmailSubject, "Bug");
    f.options.Set(&ModuleOptionsData::EmailMessage, "Hello world");
    auto r = SendReportNow(f.in);
    EXPECT_TRUE(r.Success) << LastLogErrorMessage();
    EXPECT_TRUE(std::filesystem::exists(bin.path() / "client.txt"));
    EXPECT_EQ(qmtest::TempDir::read(mailto),
              "mailto:dev%40example%2Ecom?Subject=Bug&Body=Hello%20world%0D%0A%0D%0A%0D%0Areport\n");
    EXPECT_EQ(f.actions, (std::vector<int>{4, 5}));

    // Now the host vetoes the e-mail; the (failing) web delivery still runs.
    f.actions.clear();
    std::filesystem::remove(mailto);
    f.in.Hooks.Action = [&](int a, bool& execute) {
        f.actions.push_back(a);
        if (a == 4) execute = false;
    };
    f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(3));
    f.options.Set(&ModuleOptionsData::WebURL, "ftp://127.0.0.1:9/in");
    r = SendReportNow(f.in);
    SetMailLaunchersForTests("xdg-email", "xdg-open");
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.WebTried);
    EXPECT_FALSE(std::filesystem::exists(mailto));
    EXPECT_EQ(f.actions, (std::vector<int>{4, 6, 7}));
    EXPECT_EQ(LastLogErrorCode(), TTrivaneLogErrorCode::eeWebFTPError);
}

namespace {

// A proxy on loopback that writes down everything it hears and answers every connection with one
// answer, then closes it.
class ListeningProxy {
public:
    explicit ListeningProxy(std::string answer) : answer_(std::move(answer)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const int c = accept(fd_, nullptr, nullptr);
                if (c < 0) continue;
                std::string got;
                for (int i = 0; i < 20; ++i) {
                    pollfd q{c, POLLIN, 0};
                    if (poll(&q, 1, 100) <= 0) {
                        if (got.find("\r\n\r\n") != std::string::npos) break;
                        continue;
                    }
                    char b[65536];
                    const long n = read(c, b, sizeof b);
                    if (n <= 0) break;
                    got.append(b, static_cast<size_t>(n));
                }
                {
                    std::lock_guard lock(mutex_);
                    heard_ += got;
                }
                say(c, answer_);
                close(c);
            }
        });
    }
    ~ListeningProxy() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }
    std::string heard() {
        std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    std::string answer_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string heard_;
    std::thread thread_;
};

} // namespace

// A proxy that asks for its password in clear gets none, on every road (an upload over plain HTTP,
// one over HTTPS through a tunnel, FTP with a password, the tracker's pages), nor any password of
// the servers behind it; the failure names the proxy.
TEST(DeliveryProxy, NoPasswordReachesAProxyInClear) {
    qmtest::TempDir dir;
    const std::string zip = dir.write("BugReport.zip", "PK\x03\x04 report bytes").string();
    ListeningProxy proxy("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"corp\"\r\n"
                         "Content-Length: 0\r\nConnection: close\r\n\r\n");
    const std::string where = "127.0.0.1:" + std::to_string(proxy.port());
    SetHTTPProxy("127.0.0.1", proxy.port());
    SetHTTPProxyLogin("pu", "proxy-pw");
    struct Road {
        const char* What;
        std::function<Failure()> Send;
    };
    const Road roads[] = {{"upload over HTTP",
                           [&] {
                               DeliveryFailure why;
                               std::string error;
                               HTTPUploadFiles({"reports.example.com", "/up", "", "", 80}, false, error, {}, {},
                                               {"BugReport.zip"}, {zip}, &why);
                               return why.Kind;
                           }},
                          {"upload over HTTPS with a login",
                           [&] {
                               DeliveryFailure why;
                               std::string error;
                               HTTPUploadFiles({"reports.example.com", "/up", "bob", "web-pw", 443}, true, error, {},
                                               {}, {"BugReport.zip"}, {zip}, &why);
                               return why.Kind;
                           }},
                          {"FTP with a password",
                           [&] {
                               DeliveryFailure why;
                               std::string error;
                               FTPUploadFiles({"files.example.com", "/in", "bob", "ftppw", 21}, error, {},
                                              {"BugReport.zip"}, {zip}, &why);
                               return why.Kind;
                           }},
                          {"tracker pages", [&] {
                               THTTPConnectionBase c("https://bob:web-pw@tracker.example.com/bt",
                                                     "pu:proxy-pw@" + where);
                               c.Open();
                               THTTPResponse r;
                               EXPECT_FALSE(c.SendRequest(r, false));
                               EXPECT_EQ(r.WhyDetail, where);
                               return r.Why;
                           }}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.What);
        const size_t before = proxy.heard().size();
        EXPECT_EQ(road.Send(), Failure::ProxyLoginUnsafe);
        const std::string heard = proxy.heard().substr(before);
        EXPECT_FALSE(heard.empty());
        for (const std::string& secret :
             {std::string("proxy-pw"), Base64Encode("pu:proxy-pw"), std::string("ftppw"), Base64Encode("bob:ftppw"),
              std::string("web-pw"), Base64Encode("bob:web-pw"), std::string("Basic ")})
            EXPECT_EQ(heard.find(secret), std::string::npos) << secret << " in\n" << heard;
    }
    EXPECT_EQ(FailureReasonText(Failure::ProxyLoginUnsafe, where, true),
              "代理服务器 " + where + " 只接受明文密码，代理密码未发送");
    SetHTTPProxy("", 0);
    SetHTTPProxyLogin("", "");
}

// Host names beyond ASCII go out in their ASCII form, as Python's IDNA codec writes them (labels
// of ASCII kept, the ideographic full stop a separator); mail addresses keep their local part.
TEST(DeliveryHosts, HostNamesBeyondAsciiGoOutInTheirAsciiForm) {
    for (const char* host : {"票据.example.com", "中国银行.中国", "www.打印-软件.cn", "Qilmora票据.Example",
                             "bücher.de", "票据。公司", "plain.Example.com", "ex-ample.αβγ-δ.gr"}) {
        SCOPED_TRACE(host);
        FILE* p = popen(("/usr/bin/python3 -c \"import sys; print(sys.argv[1].encode('idna').decode())\" '" +
                         std::string(host) + "'")
                            .c_str(),
                        "r");
        ASSERT_NE(p, nullptr);
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, p) != nullptr;
        ASSERT_EQ(pclose(p), 0) << "python3 with its IDNA codec is required";
        ASSERT_TRUE(read);
        std::string expected = line;
        expected.erase(expected.find_last_not_of("\n") + 1);
        EXPECT_EQ(AsciiHostName(host), expected);
    }
    EXPECT_EQ(AsciiMailAddress("Dev.Team@票据.example.com"), "Dev.Team@xn--vxu120c.example.com");
    EXPECT_EQ(AsciiHostName("\xff.example"), "");
}

// An upload to an address with a Chinese host name reaches the host by its ASCII form (any name
// below "localhost" is the loopback).
TEST(DeliveryHosts, AnUploadReachesAChineseHostName) {
    std::string request;
    FakeServer web([&](int fd) {
        while (request.find("\r\n\r\n") == std::string::npos) {
            const std::string more = hear(fd);
            if (more.empty()) break;
            request += more;
        }
        say(fd, "HTTP/1.1 500 No\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    Flow f;
    f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(1));
    f.options.Set(&ModuleOptionsData::WebURL, "http://票据.localhost:" + std::to_string(web.port()) + "/up");
    f.options.Set(&ModuleOptionsData::WebPort, uint16_t(web.port()));
    SendReportNow(f.in);
    EXPECT_NE(request.find("\r\nHost: xn--vxu120c.localhost:" + std::to_string(web.port()) + "\r\n"), std::string::npos)
        << request;
}

// A proxy of a kind that carries its login in clear (every SOCKS kind) gets no connection on any
// web way while a proxy login is set: the failure names the option. Without a login it is used.
TEST(DeliveryProxy, AProxyKindThatCarriesThePasswordInClearIsRefused) {
    ListeningProxy socks("");
    const std::string where = "127.0.0.1";
    for (const char* kind : {"socks4://", "socks4a://", "socks5://", "SOCKS5H://"})
        for (int mode : {1, 2, 3, 6}) {
            SCOPED_TRACE(std::string(kind) + " way " + std::to_string(mode));
            Flow f;
            f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(mode));
            f.options.Set(&ModuleOptionsData::WebURL, std::string(mode == 3   ? "ftp"
                                                                  : mode == 1 ? "http"
                                                                              : "https") +
                                                          "://reports.example.com/up");
            f.options.Set(&ModuleOptionsData::WebPort, uint16_t(0));
            f.options.Set(&ModuleOptionsData::ProxyHost, kind + where);
            f.options.Set(&ModuleOptionsData::ProxyPort, uint32_t(socks.port()));
            f.options.Set(&ModuleOptionsData::ProxyUser, std::string("pu"));
            f.options.Set(&ModuleOptionsData::ProxyPassword, std::string("proxy-pw"));
            const DeliveryResult r = SendReportNow(f.in);
            EXPECT_FALSE(r.Success);
            ASSERT_EQ(r.Failures.size(), 1u);
            EXPECT_EQ(r.Failures[0].Kind, Failure::ProxyKindUnsafe);
            EXPECT_NE(FailureLine(r.Failures[0], true).find("ProxyHost"), std::string::npos);
            EXPECT_EQ(socks.heard(), "");
        }
    // The kinds that keep the login safe are not refused for it, nor a SOCKS proxy without a login.
    for (const char* proxy : {"127.0.0.1", "http://127.0.0.1", "https://127.0.0.1"})
        EXPECT_TRUE(ProxyKeepsPasswordSafe(proxy)) << proxy;
    Flow f;
    f.options.Set(&ModuleOptionsData::WebSendMode, uint8_t(1));
    f.options.Set(&ModuleOptionsData::WebURL, std::string("http://reports.example.com/up"));
    f.options.Set(&ModuleOptionsData::ProxyHost, "socks5h://" + where);
    f.options.Set(&ModuleOptionsData::ProxyPort, uint32_t(socks.port()));
    const DeliveryResult r = SendReportNow(f.in);
    EXPECT_FALSE(r.Success);
    ASSERT_EQ(r.Failures.size(), 1u);
    EXPECT_NE(r.Failures[0].Kind, Failure::ProxyKindUnsafe);
}

// A tracker that takes the connection and never answers ends within the uploads' no-progress
// time, as a stalled transfer (not as the tracker's refusal).
TEST(DeliveryProxy, ASilentTrackerEndsAsAStalledTransfer) {
    SetStallSecondsForTesting(1);
    FakeServer silent([](int fd) {
        char b[4096];
        while (read(fd, b, sizeof b) > 0) {}
    });
    THTTPConnectionBase c("http://127.0.0.1:" + std::to_string(silent.port()) + "/bt", ":");
    c.Open();
    THTTPResponse r;
    EXPECT_FALSE(c.SendRequest(r, false));
    EXPECT_EQ(r.Why, Failure::Stalled) << r.ErrorText;
    EXPECT_EQ(FailureReasonText(r.Why, r.WhyDetail, true), "传输中断：服务器长时间没有应答");

    // Through the delivery, as the helper sends to a tracker: the standard error's line and the
    // last-error record say what the box says, not that the login was refused.
    qmtest::TempDir temp;
    TTrivaneModuleOptions options("Qilmora");
    options.Set(&ModuleOptionsData::Language, std::string("Chinese"));
    options.Set(&ModuleOptionsData::WebSendMode, uint8_t(6));
    options.Set(&ModuleOptionsData::WebURL, "http://127.0.0.1:" + std::to_string(silent.port()) + "/bt/");
    options.Set(&ModuleOptionsData::WebPort, uint16_t(0));
    options.Set(&ModuleOptionsData::AttachmentSet, uint16_t(0x0002));
    DeliveryInput in;
    in.Options = &options;
    in.Names.Options = &options;
    in.Names.TempFolder = temp.str();
    in.Names.LogFileName = "Kelvanor.tvf";
    in.ReportText = "report";
    const DeliveryResult sent = SendReportNow(in);
    EXPECT_FALSE(sent.Success);
    ASSERT_EQ(sent.Failures.size(), 1u);
    EXPECT_EQ(sent.Failures[0].Kind, Failure::Stalled);
    EXPECT_EQ(sent.Failures[0].Technical.rfind("传输中断：服务器长时间没有应答", 0), 0u) << sent.Failures[0].Technical;
    EXPECT_EQ(LastLogErrorMessage().rfind("传输中断：服务器长时间没有应答", 0), 0u) << LastLogErrorMessage();
    SetStallSecondsForTesting(0);
}
