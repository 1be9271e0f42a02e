// The send-progress window fed from a delivering thread.
#include "crash/core/CoreHelpers.h"
#include "crash/core/Options.h"
#include "crash/core/OptionsIni.h"
#include "crash/delivery/Delivery.h"
#include "crash/ui/ReportFlow.h"
#include "crash/ui/SendProgressWindow.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace qm::crash;

namespace {
// Runs work on its own thread while this (GUI) thread keeps processing events; bounded.
void runWhilePumping(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        work();
        done = true;
    });
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    t.join();
    QApplication::processEvents();
}
} // namespace

TEST(SendProgressWindow, UpdatesFromAnotherThreadAndTheCorner) {
    SendProgressWindow w(false);
    w.show();
    auto sink = w.Sink();
    runWhilePumping([&] {
        sink.Status("Message 1/2: Sending message...");
        sink.Position(40);
    });
    EXPECT_EQ(w.StatusText(), QStringLiteral("Message 1/2: Sending message..."));
    EXPECT_EQ(w.Position(), 40);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Send."));
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w.frameGeometry().bottomRight(), area.bottomRight());
    runWhilePumping([&] { sink.Close(); });
    EXPECT_FALSE(w.isVisible());
}

// The delivering thread may finish after its window is gone. What its sink sends then reaches no
// window: not the dead one (updates queued before it went included; the sanitizer sees a use after
// free) and not a window that came after it, perhaps at the same address.
TEST(SendProgressWindow, ASinkOutlivingTheWindowDoesNothing) {
    auto gone = std::make_unique<SendProgressWindow>(true);
    gone->show();
    SendProgressSink sink = gone->Sink();
    sink.Status("queued while the window lived");
    sink.Position(30);
    gone.reset();
    SendProgressWindow next(true);
    next.show();
    runWhilePumping([&] {
        sink.Status("late");
        sink.Position(70);
        sink.Close();
    });
    EXPECT_EQ(next.StatusText(), QString());
    EXPECT_EQ(next.Position(), 0);
    EXPECT_TRUE(next.isVisible());
}

TEST(SendProgressWindow, ShownOnlyWhenAskedAndSomethingIsToBeSent) {
    TTrivaneModuleOptions o("Qilmora");
    o.Set(&ModuleOptionsData::AttachmentSet, uint16_t(0x0001));
    EXPECT_EQ(ShowSendDialog(o, true), nullptr); // nothing configured
    o.Set(&ModuleOptionsData::WebSendMode, uint8_t(1));
    auto w = ShowSendDialog(o, true);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    o.Set(&ModuleOptionsData::AttachmentSet, uint16_t(0x0000));
    EXPECT_EQ(ShowSendDialog(o, true), nullptr);
}

TEST(SendProgressWindow, ATimedOutDeliveryLeavesItsLastTextAndClosesTheWindow) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 2), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    qmtest::TempDir temp;
    TTrivaneModuleOptions o("Qilmora");
    o.Set(&ModuleOptionsData::AttachmentSet, uint16_t(0x0003));
    o.Set(&ModuleOptionsData::EmailSendMode, uint8_t(2));
    o.Set(&ModuleOptionsData::SMTPHost, "127.0.0.1");
    o.Set(&ModuleOptionsData::UserEmail, "bug@example.com");
    o.Set(&ModuleOptionsData::SMTPPort, ntohs(a.sin_port));
    o.Set(&ModuleOptionsData::EmailAddresses, "dev@example.com");
    DeliveryInput in;
    in.Options = &o;
    in.Names.Options = &o;
    in.Names.TempFolder = temp.str();
    in.Names.LogFileName = "Kelvanor.tvf";
    in.ReportText = "report";
    in.TimeoutMs = 500;
    auto w = ShowSendDialog(o, false);
    ASSERT_NE(w, nullptr);
    in.Hooks.Progress = w->Sink();
    std::string box;
    in.Hooks.ResultBox = [&](const std::string&, const std::string& t, bool) { box = t; };
    DeliveryResult r;
    runWhilePumping([&] { r = SendReportNow(in); });
    close(fd);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(w->StatusText(), QStringLiteral("Message 1/1: Connecting with server..."));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(box, "Sorry, sending the message didn't work.\r\n\r\nSMTP: The server did not answer in time.");
}

namespace {
// An SMTP server on loopback that accepts one message.
class AcceptingSMTPServer {
public:
    AcceptingSMTPServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 1);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~AcceptingSMTPServer() {
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }
    bool gotMessage() const { return gotMessage_; }

private:
    void serve() {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        timeval tv{10, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        auto say = [c](const std::string& s) { (void)!write(c, s.data(), s.size()); };
        say("220 test\r\n");
        std::string in;
        bool data = false;
        char buf[4096];
        for (;;) {
            long n = read(c, buf, sizeof buf);
            if (n <= 0) break;
            in.append(buf, static_cast<size_t>(n));
            for (;;) {
                if (data) {
                    size_t end = in.find("\r\n.\r\n");
                    if (end == std::string::npos) break;
                    in.erase(0, end + 5);
                    data = false;
                    gotMessage_ = true;
                    // A slow answer: the window stays up at the sending step for a while.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    say("250 queued\r\n");
                    continue;
                }
                size_t eol = in.find("\r\n");
                if (eol == std::string::npos) break;
                const std::string cmd = in.substr(0, 4);
                in.erase(0, eol + 2);
                if (cmd == "DATA") {
                    data = true;
                    say("354 go on\r\n");
                } else if (cmd == "QUIT") {
                    say("221 bye\r\n");
                    close(c);
                    return;
                } else {
                    say("250 ok\r\n");
                }
            }
        }
        close(c);
    }
    int fd_;
    uint16_t port_;
    std::thread thread_;
    std::atomic<bool> gotMessage_{false};
};

// A delivery of one report by mail to the server, with these attachment options.
DeliveryInput MailTo(const AcceptingSMTPServer& server, TTrivaneModuleOptions& o, const qmtest::TempDir& temp,
                     uint16_t attachments) {
    o.Set(&ModuleOptionsData::AttachmentSet, attachments);
    o.Set(&ModuleOptionsData::EmailSendMode, uint8_t(2));
    o.Set(&ModuleOptionsData::SMTPHost, "127.0.0.1");
    o.Set(&ModuleOptionsData::UserEmail, "bug@example.com");
    o.Set(&ModuleOptionsData::SMTPPort, server.port());
    o.Set(&ModuleOptionsData::EmailAddresses, "dev@example.com");
    DeliveryInput in;
    in.Options = &o;
    in.Names.Options = &o;
    in.Names.TempFolder = temp.str();
    in.Names.LogFileName = "Kelvanor.tvf";
    in.ReportText = "report";
    in.TimeoutMs = 5000;
    return in;
}
} // namespace

// The report helper's delivery: the window is up while a worker thread delivers, shows the steps
// the worker reports, and closes at the end.
TEST(SendProgressWindow, TheHelpersDeliveryShowsTheWindowUntilItEnds) {
    AcceptingSMTPServer server;
    qmtest::TempDir temp;
    TTrivaneModuleOptions o("Qilmora");
    DeliveryInput in = MailTo(server, o, temp, 0x0001);
    std::atomic<bool> workerThread{false};
    const auto gui = std::this_thread::get_id();
    in.Hooks.Action = [&](int, bool&) { workerThread = std::this_thread::get_id() != gui; };
    // What the window shows, sampled on this thread while the delivery runs.
    QStringList texts;
    int shownSamples = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = dynamic_cast<SendProgressWindow*>(w); s && s->isVisible()) {
                ++shownSamples;
                if (texts.isEmpty() || texts.back() != s->StatusText()) texts << s->StatusText();
            }
    });
    sampler.start(1);
    DeliveryResult r = DeliverWithProgressWindow(in);
    sampler.stop();
    EXPECT_TRUE(r.Success) << LastLogErrorMessage();
    EXPECT_TRUE(server.gotMessage());
    EXPECT_TRUE(workerThread);
    EXPECT_GT(shownSamples, 0);
    // A small message may go out between two samples: then the window goes on to the wait for the answer.
    const QString seen = texts.join("|");
    EXPECT_TRUE(seen.contains("Sending message") || seen.contains("Waiting for the server's answer"))
        << seen.toStdString();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<SendProgressWindow*>(w), nullptr) << "the window is gone at the end";

    // Not asked for: no window, the delivery still runs.
    o.Set(&ModuleOptionsData::AttachmentSet, uint16_t(0x0000));
    shownSamples = 0;
    AcceptingSMTPServer second;
    o.Set(&ModuleOptionsData::SMTPPort, second.port());
    sampler.start(1);
    r = DeliverWithProgressWindow(in);
    sampler.stop();
    EXPECT_TRUE(r.Success);
    EXPECT_EQ(shownSamples, 0);
}

// Options that send in a thread of their own: the helper delivers once on its worker, the window
// waits in the corner of the work area instead of in front of the program, the result box comes once.
TEST(SendProgressWindow, SendingInItsOwnThreadPutsTheWindowInTheCorner) {
    AcceptingSMTPServer server;
    qmtest::TempDir temp;
    TTrivaneModuleOptions o("Qilmora");
    DeliveryInput in = MailTo(server, o, temp, kAttachShowSendDialogs | kAttachSendInThread | kAttachResultBox);
    const auto gui = std::this_thread::get_id();
    std::atomic<int> emails{0}, boxes{0};
    std::atomic<bool> onWorker{true};
    int shown = 0, cornered = 0;
    // Where the window stands, looked at on the window's thread while the worker is about to mail.
    auto look = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = dynamic_cast<SendProgressWindow*>(w); s && s->isVisible()) {
                ++shown;
                if (s->frameGeometry().bottomRight() == s->screen()->availableGeometry().bottomRight()) ++cornered;
            }
    };
    in.Hooks.Action = [&](int action, bool&) {
        onWorker = onWorker && std::this_thread::get_id() != gui;
        if (action != 4) return;
        ++emails;
        QMetaObject::invokeMethod(qApp, look, Qt::BlockingQueuedConnection);
    };
    in.Hooks.ResultBox = [&](const std::string&, const std::string&, bool success) {
        EXPECT_TRUE(success);
        ++boxes;
    };
    const DeliveryResult r = DeliverWithProgressWindow(in);
    EXPECT_TRUE(r.Success) << LastLogErrorMessage();
    EXPECT_TRUE(server.gotMessage());
    EXPECT_EQ(emails, 1);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(cornered, 1);
}

// With the program's own options the window speaks Chinese: its title and every step of a mail
// and of an upload come from the options' texts.
TEST(SendProgressWindow, TheWindowShowsTheOptionsTexts) {
    TTrivaneModuleOptions o("Qilmora");
    uint8_t leaks = 0;
    std::string error;
    ASSERT_TRUE(ApplyOptionsIni(qmtest::TempDir::read(QM_CRASH_PROGRAM_INI), o, leaks, error)) << error;
    AcceptingSMTPServer server;
    qmtest::TempDir temp;
    DeliveryInput in = MailTo(server, o, temp, 0x0001);
    // Every change the worker sends the window arrives as a queued call: each is run here and the
    // window read right after it, so no text is missed however fast the next one follows.
    struct Sampler : QObject {
        QStringList seen;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* s = dynamic_cast<SendProgressWindow*>(o);
            if (!s || e->type() != QEvent::MetaCall) return false;
            static_cast<QObject*>(s)->event(e);
            if (s->isVisible())
                for (const QString& t : {s->windowTitle(), s->StatusText()})
                    if (!seen.contains(t)) seen << t;
            return true;
        }
    } sampler;
    qApp->installEventFilter(&sampler);
    DeliveryResult r = DeliverWithProgressWindow(in);
    qApp->removeEventFilter(&sampler);
    const QStringList& seen = sampler.seen;
    EXPECT_TRUE(r.Success) << LastLogErrorMessage();
    const std::string shown = seen.join("|").toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("发送"))) << shown;
    EXPECT_TRUE(seen.contains(QStringLiteral("消息 1/1: 正在发送..."))) << shown;
    EXPECT_FALSE(QRegularExpression("[A-Za-z]{3,}").match(seen.join("|")).hasMatch()) << shown;

    // An upload's steps.
    std::vector<std::string> statuses;
    SendProgressSink sink;
    sink.Status = [&](const std::string& t) { statuses.push_back(t); };
    ProgressTracker tracker(sink, &o);
    tracker.Upload(0, 10, 0);
    tracker.Upload(1, 10, 0);
    tracker.Upload(2, 10, 5);
    EXPECT_EQ(statuses, (std::vector<std::string>{"正在连接服务器...", "已连接服务器。", "正在发送..."}));
}
