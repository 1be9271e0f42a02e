// The send-progress window fed from a delivering thread.
#include "crash/core/CoreHelpers.h"
#include "crash/core/Options.h"
#include "crash/delivery/Delivery.h"
#include "crash/ui/SendProgressWindow.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

TEST(SendProgressWindow, ASinkOutlivingTheWindowDoesNothing) {
    SendProgressSink sink;
    {
        SendProgressWindow w(true);
        sink = w.Sink();
    }
    sink.Status("late");
    sink.Close();
    QApplication::processEvents();
    SUCCEED();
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
    EXPECT_EQ(box, "Sorry, sending the message didn't work.");
}
