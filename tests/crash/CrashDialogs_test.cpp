// The crash dialogs, driven by timers on the offscreen platform.
#include "crash/core/Options.h"
#include "crash/ui/CrashDialogs.h"
#include "crash/ui/IniHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace qm::crash;

namespace {

// Runs f on the modal window that is up after ms milliseconds.
// Runs f on the next modal dialog to open: the one that is active once at least ms have passed
// and that was not active when Drive was called (a loaded machine may open it late).
void Drive(int ms, std::function<void(QWidget*)> f) {
    // The modal widget that is up now is kept so that only a newly opened dialog counts. A
    // QPointer turns null if that widget is destroyed, so a new dialog at the same address is not
    // taken for the old one.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto deadline = std::make_shared<QElapsedTimer>();
    deadline->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [f, before, deadline, poll] {
        QWidget* w = QApplication::activeModalWidget();
        if ((!w || w == before.data() || !w->isVisible()) && deadline->elapsed() < 20000) {
            // QTimer::singleShot takes a copy of the stored function, so the copy that runs is not
            // the one reset below.
            QTimer::singleShot(20, qApp, *poll);
            return;
        }
        *poll = nullptr; // no cycle left behind
        // ASSERT only returns from this lambda, so a missing dialog fails the test without calling
        // f. The dialog is then left for the caller's own guards to close.
        ASSERT_NE(w, nullptr);
        f(w);
    };
    // The first check fires only once an event loop runs, normally the dialog's own exec started
    // after Drive returns.
    QTimer::singleShot(ms, qApp, *poll);
}

// A dialog not painted yet counts as never shown: on a loaded machine the first paint may come
// after the dialog is up, so a test waits for it before answering.
void WaitPainted(QWidget* w) {
    // Events are pumped in 20 ms slices for at most 10 seconds. The cast requires w to be a
    // CrashDialogBase.
    QElapsedTimer painting;
    painting.start();
    while (!static_cast<CrashDialogBase*>(w)->WasPainted() && painting.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Records a failure naming the missing child but still returns, so the test goes on with a null
// pointer.
template <class T>
T* Child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Counts beeps and restart requests. Each pending veto turns down exactly one request: with Vetoes
// = 1 the first request becomes false and later ones pass.
struct CountingEvents : CrashDialogEvents {
    int Beeps = 0, RestartCalls = 0, Vetoes = 0;
    void Beep() override { ++Beeps; }
    void RestartRequested(bool& request) override {
        ++RestartCalls;
        if (Vetoes > 0) {
            --Vetoes;
            request = false;
        }
    }
};

class CrashDialogsTest : public testing::Test {
protected:
    // The folder name joins the process id and the test name, so parallel runs and separate tests
    // never share an ini file.
    void SetUp() override {
        dir_ = testing::TempDir() + "qm_dialogs_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(dir_);
        data.IniFile = dir_ + "/TrivaneLog.ini";
        data.ExceptionMessage = "Access violation at address 0000000000401000";
        // A loaded machine may paint a first window late; only the paint-check test wants it short.
        savedPaintCheck_ = CrashDialogBase::PaintCheckMs;
        // PaintCheckMs is static and shared by every dialog, so TearDown must restore it or later
        // tests inherit the long value.
        CrashDialogBase::PaintCheckMs = 60000;
    }
    void TearDown() override {
        CrashDialogBase::PaintCheckMs = savedPaintCheck_;
        std::filesystem::remove_all(dir_);
    }
    int savedPaintCheck_ = 0;
    // Turns on web sending and preselects Send. The tests that call this expect the send button
    // and email field to be visible.
    void Configure() {
        options.Set(&ModuleOptionsData::WebSendMode, uint8_t(1));
        state.Send = true;
    }
    std::string dir_;
    TTrivaneModuleOptions options;
    CrashDialogData data;
    CrashDialogState state;
    CountingEvents events;
};

} // namespace

TEST(DialogServices, PureHelpers) {
    // Each character is 10 units wide, so "aaaa bbbb" (90) overflows the 56 limit and wraps to two
    // 15-high lines (30). "aaaa" (40) fits on one line (15), and "a\r\n\r\nb" yields three lines
    // (45).
    auto width = [](const std::string& s) { return int(s.size()) * 10; };
    EXPECT_EQ(MeasureTextHeight(width, 15, "aaaa bbbb", 56), 30);
    EXPECT_EQ(MeasureTextHeight(width, 15, "aaaa", 56), 15);
    EXPECT_EQ(MeasureTextHeight(width, 15, "a\r\n\r\nb", 56), 45);
    // std::tm counts years from 1900 and months from zero, so 124 and 2 give 2024-03.
    std::tm t{};
    t.tm_year = 124, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 7, t.tm_min = 8, t.tm_sec = 9;
    EXPECT_EQ(DateTimeToReportStr(t), "2024-03-05 07:08:09");
    EXPECT_FALSE(IsValidEmail("a@b"));
    EXPECT_TRUE(IsValidEmail("a@b.c"));
    struct Case {
        std::string In, Email, Out;
    };
    // The email line is rewritten only in the first case. Without a following CRLF, or with
    // different spacing around the label, the report stays as it was.
    for (const auto& c : {Case{"x\r\n  3.3 Email   : old\r\ny", "n@e.w", "x\r\n  3.3 Email   : n@e.w\r\ny"},
                          Case{"x\r\n  3.3 Email   : old", "n@e.w", "x\r\n  3.3 Email   : old"},
                          Case{"x\r\n 3.3 Email: old\r\n", "n@e.w", "x\r\n 3.3 Email: old\r\n"}}) {
        std::string s = c.In;
        UpdateReportEmail(s, c.Email);
        EXPECT_EQ(s, c.Out);
    }
    EXPECT_EQ(DetailedBottomHeight(false, false, false, false), 0);
    EXPECT_EQ(DetailedBottomHeight(true, true, false, false), 34);
    EXPECT_EQ(DetailedBottomHeight(true, false, false, false), 20);
    EXPECT_EQ(DetailedBottomHeight(false, false, true, true), 34);
    // The expected page lists follow from the LogSet bits passed in. With no bits only pages 0 and
    // 1 remain.
    EXPECT_EQ(DetailedPageKinds(0x20), (std::vector<int>{0, 1, 4, 5}));
    EXPECT_EQ(DetailedPageKinds(0x30), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(DetailedPageKinds(0x00), (std::vector<int>{0, 1}));
    // Local files, bare paths and script URLs are all refused.
    EXPECT_FALSE(OpenSupportPage("file:///bin/sh"));
    EXPECT_FALSE(OpenSupportPage("/usr/bin/xterm"));
    EXPECT_FALSE(OpenSupportPage("javascript:alert(1)"));
}

TEST_F(CrashDialogsTest, MessageBoxTypeShowsOnceWithoutBeep) {
    // Type 1 shows a plain message box. The test expects no beep, exactly one showing, and the
    // type reset to 0 afterwards.
    state.DialogType = 1;
    int shown = 0;
    Drive(300, [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        ++shown;
        EXPECT_EQ(box->text().toStdString(), data.ExceptionMessage);
        EXPECT_EQ(box->windowTitle(), "Error occurred");
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        box->accept();
    });
    DefaultCrashDialogs().ShowExceptionDialog(true, data, options, state, events);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(events.Beeps, 0);
    EXPECT_EQ(state.DialogType, 0);
}

TEST_F(CrashDialogsTest, ClassicWithoutSendingOffersOnlyOk) {
    state.DialogType = 2;
    Drive(300, [&](QWidget* w) {
        EXPECT_FALSE(Child<QPushButton>(w, "send")->isVisible());
        auto* ok = Child<QPushButton>(w, "dontSend");
        EXPECT_EQ(ok->text(), "&OK");
        EXPECT_TRUE(ok->isDefault());
        // Focus is checked on the dialog's focus widget rather than the application's, because the
        // window may not be active yet when the callback runs.
        EXPECT_EQ(w->focusWidget(), ok); // the window itself may not be active yet
        EXPECT_FALSE(Child<QLabel>(w, "invitation")->isVisible());
        EXPECT_FALSE(Child<QLineEdit>(w, "email")->isVisible());
        ok->click();
    });
    DefaultCrashDialogs().ShowExceptionDialog(true, data, options, state, events);
    // The classic dialog beeps once when it opens.
    EXPECT_EQ(events.Beeps, 1);
    EXPECT_FALSE(state.Send);
    EXPECT_FALSE(state.Cancelled);
}

TEST_F(CrashDialogsTest, ClassicEmailIsCheckedStoredAndPutIntoTheReport) {
    Configure();
    state.DialogType = 2;
    std::string report = "x\r\n  3.3 Email   : old\r\ny";
    data.ReportTexts = {&report};
    bool sawError = false;
    // A first send with "a@b" must raise the "Invalid email." box. The inner Drive is set up
    // before the click because that click blocks in the box's own modal loop.
    Drive(300, [&](QWidget* w) {
        EXPECT_TRUE(Child<QLineEdit>(w, "email")->isVisible());
        Child<QLineEdit>(w, "email")->setText("a@b");
        Drive(300, [&](QWidget* box) {
            auto* mb = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(mb, nullptr);
            sawError = mb->text() == "Invalid email." && mb->windowTitle() == "Error.";
            mb->accept();
        });
        // This fires after the error box has been answered: it types a padded valid address and
        // sends again. The test expects the stored address to be trimmed.
        QTimer::singleShot(900, w, [w] {
            Child<QLineEdit>(w, "email")->setText(" a@b.c ");
            Child<QPushButton>(w, "send")->click();
        });
        // The click must come last, since it does not return until the error box is closed.
        Child<QPushButton>(w, "send")->click();
    });
    DefaultCrashDialogs().ShowExceptionDialog(false, data, options, state, events);
    EXPECT_TRUE(sawError);
    EXPECT_TRUE(state.Send);
    EXPECT_EQ(options.data().UserEmail, "a@b.c");
    EXPECT_EQ(ReadIniString(data.IniFile, "User", "Email", ""), "a@b.c");
    // The stored email is also written into each report text in data.ReportTexts.
    EXPECT_EQ(report, "x\r\n  3.3 Email   : a@b.c\r\ny");
}

TEST_F(CrashDialogsTest, ClassicEscapeInReproduceBoxCancelsEvenWithABadAddress) {
    Configure();
    options.Set(&ModuleOptionsData::LogSet, uint8_t(0x32));
    options.Set(&ModuleOptionsData::TerminateType, uint8_t(2));
    data.ExceptionsHandled = 10;
    state.DialogType = 2;
    // Escape is pressed inside the reproduce editor with a bad address typed in. The test expects
    // a plain cancel with no email error box.
    Drive(300, [&](QWidget* w) {
        Child<QCheckBox>(w, "restart")->setChecked(true);
        Child<QLineEdit>(w, "email")->setText("not-an-address");
        auto* repro = Child<QPlainTextEdit>(w, "reproduce");
        repro->setFocus();
        repro->setPlainText("  clicked print  ");
        QTest::keyClick(repro, Qt::Key_Escape);
    });
    DefaultCrashDialogs().ShowExceptionDialog(false, data, options, state, events);
    EXPECT_TRUE(state.Cancelled);
    EXPECT_FALSE(state.Send);
    // Restart was ticked, yet a cancel leaves RestartRequested false. The reproduce text is still
    // saved, trimmed.
    EXPECT_FALSE(state.RestartRequested);
    EXPECT_EQ(options.data().ReproduceText, "clicked print");
}

TEST_F(CrashDialogsTest, RestartVetoShowsTheDialogAgain) {
    Configure();
    options.Set(&ModuleOptionsData::TerminateType, uint8_t(2));
    data.ExceptionsHandled = 10;
    // Round 0 closes once; in round 1 the single veto makes the dialog come back, so the test
    // expects two showings.
    for (int vetoes : {0, 1}) {
        // Resetting events clears the beep and restart counts left by the previous round.
        events = {};
        events.Vetoes = vetoes;
        state.DialogType = 2;
        state.Send = true;
        state.RestartRequested = false;
        int shown = 0;
        // The callback refers to itself by reference. This works because answer lives until the
        // end of the loop body, after ShowExceptionDialog returns.
        std::function<void(QWidget*)> answer = [&](QWidget* w) {
            ++shown;
            Child<QCheckBox>(w, "restart")->setChecked(true);
            // The second Drive is scheduled before the click, so it is already waiting when the
            // vetoed dialog opens again.
            if (shown == 1 && vetoes) Drive(600, answer);
            Child<QPushButton>(w, "dontSend")->click();
        };
        Drive(300, answer);
        DefaultCrashDialogs().ShowExceptionDialog(true, data, options, state, events);
        EXPECT_EQ(shown, 1 + vetoes);
        EXPECT_FALSE(state.Send);
        EXPECT_TRUE(state.RestartRequested);
    }
}

TEST_F(CrashDialogsTest, AutoCloseCountsInactivity) {
    // Two seconds leave a loaded machine time to find the dialog before it closes; the click's
    // own moment is measured, so a late click doesn't make the test fail.
    options.Set(&ModuleOptionsData::AutoCloseTime, int32_t(2));
    // Without a click the dialog must close by itself after at least about 2 s, with 50 ms of
    // timer slack. With a click the 2 s count restarts from the click.
    for (bool click : {false, true}) {
        state.DialogType = 2;
        QElapsedTimer t;
        qint64 clickedAt = -1;
        // The Drive callback reads t, which is started below. This is still in time, because the
        // timer cannot fire before ShowExceptionDialog runs its event loop.
        if (click)
            Drive(300, [&](QWidget* w) {
                clickedAt = t.elapsed();
                QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
            });
        t.start();
        DefaultCrashDialogs().ShowExceptionDialog(false, data, options, state, events);
        qint64 ms = t.elapsed();
        if (click) {
            ASSERT_GE(clickedAt, 0);
            EXPECT_GE(ms - clickedAt, 1950);
        } else {
            EXPECT_GE(ms, 1950);
            EXPECT_LT(ms, 20000); // it does close by itself (a loaded machine may be slow)
        }
        EXPECT_EQ(state.DialogType, 0);
    }
}

TEST_F(CrashDialogsTest, DetailedTabsFollowTheLogSet) {
    // With this LogSet the detailed dialog shows four tabs: General, Call Stack, Assembler and
    // CPU.
    options.Set(&ModuleOptionsData::LogSet, uint8_t(0x20));
    options.Set(&ModuleOptionsData::ExceptionDialogOptions, uint16_t(0x019F)); // details open
    data.GeneralText = "Application:\r\n  1.1 Start Date : 2024-03-05\r\n";
    // The first entry is a block header (the leading true), and the second is one frame inside it.
    // The list therefore starts with two rows.
    data.CallStack = {{true, 1, "Main thread: ID=1", {}, 3},
                      {false, 0, "", {"00401000", "qilmora", "main.cpp", "", "main", "12[3]"}, 3}};
    state.DialogType = 3;
    Drive(300, [&](QWidget* w) {
        auto* tabs = Child<QTabWidget>(w, "tabs");
        ASSERT_EQ(tabs->count(), 4);
        EXPECT_EQ(tabs->tabText(0), "General");
        EXPECT_EQ(tabs->tabText(1), "Call Stack");
        EXPECT_EQ(tabs->tabText(2), "Assembler");
        EXPECT_EQ(tabs->tabText(3), "CPU");
        tabs->setCurrentIndex(1);
        auto* list = w->findChild<QTreeView*>("list");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->model()->rowCount(), 2);
        EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "Address");
        // A click on the block's glyph collapses it; a click beside the glyph does nothing.
        QRect row0 = list->visualRect(list->model()->index(0, 0));
        // A click 40 px into the header row misses the glyph and leaves both rows. A click 5 px in
        // hits the glyph and collapses the block to one row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row0.topLeft() + QPoint(40, 5));
        EXPECT_EQ(list->model()->rowCount(), 2);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row0.topLeft() + QPoint(5, 5));
        EXPECT_EQ(list->model()->rowCount(), 1);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    DefaultCrashDialogs().ShowExceptionDialog(false, data, options, state, events);
    EXPECT_TRUE(state.Cancelled);
    EXPECT_FALSE(state.Send);
    EXPECT_FALSE(state.CopyToClipboard);
    EXPECT_EQ(state.DialogType, 0);
    // Column widths of the call stack are kept.
    EXPECT_EQ(ReadIniString(data.IniFile, "Coordinates", "Col0", ""), "89");
}

TEST_F(CrashDialogsTest, DetailedUncheckingSendDisablesScreenshotAndClearsTheBit) {
    Configure();
    // AttachmentSet and a preselected screenshot make the screenshot box start checked and
    // enabled.
    options.Set(&ModuleOptionsData::AttachmentSet, uint16_t(0x0051));
    options.Set(&ModuleOptionsData::ExceptionDialogOptions, uint16_t(399));
    state.DialogType = 3;
    state.AttachScreenshot = true;
    Drive(300, [&](QWidget* w) {
        auto* send = Child<QCheckBox>(w, "send");
        auto* shot = Child<QCheckBox>(w, "screenshot");
        EXPECT_TRUE(send->isChecked());
        EXPECT_TRUE(shot->isChecked());
        EXPECT_TRUE(shot->isEnabled());
        // Unticking Send only disables the screenshot box and leaves it checked. The test still
        // expects AttachScreenshot to come back false.
        send->click();
        EXPECT_FALSE(shot->isEnabled());
        EXPECT_TRUE(shot->isChecked());
        Child<QPushButton>(w, "ok")->click();
    });
    DefaultCrashDialogs().ShowExceptionDialog(false, data, options, state, events);
    EXPECT_FALSE(state.Send);
    EXPECT_FALSE(state.AttachScreenshot);
    // Closing with Send unticked clears the lowest bit of ExceptionDialogOptions: 399 becomes 398.
    EXPECT_EQ(options.data().ExceptionDialogOptions, 398);
}

TEST_F(CrashDialogsTest, DetailedOffScreenPositionIsCentred) {
    // A stored Left of -5000 lies outside the work area, so the saved position is ignored.
    WriteIniString(data.IniFile, "Coordinates", "Left", "-5000");
    WriteIniString(data.IniFile, "Coordinates", "Top", "10");
    options.Set(&ModuleOptionsData::ExceptionDialogOptions, uint16_t(0x019F));
    state.DialogType = 3;
    QRect area;
    QPoint pos;
    Drive(300, [&](QWidget* w) {
        area = ForegroundWorkArea();
        pos = w->pos();
        Child<QPushButton>(w, "ok")->click();
    });
    DefaultCrashDialogs().ShowExceptionDialog(false, data, options, state, events);
    // The expected x centres a 745-wide window in the work area. For example, a 1920-wide area at
    // left 0 gives (1920 - 745) / 2 = 587. The ini afterwards holds a new Left.
    EXPECT_EQ(pos.x(), area.left() + (area.width() - 745) / 2);
    EXPECT_NE(ReadIniString(data.IniFile, "Coordinates", "Left", ""), "-5000");
}

TEST_F(CrashDialogsTest, ReproduceKeepsTypedTextAndStoresBlanksAsEmpty) {
    Configure();
    options.Set(&ModuleOptionsData::LogSet, uint8_t(0x32));
    options.Set(&ModuleOptionsData::ReproduceText, std::string("typed in the classic dialog"));
    QString seen;
    // The reproduce dialog opens filled with the earlier text. Whitespace-only input is saved as
    // an empty string.
    Drive(300, [&](QWidget* w) {
        auto* e = Child<QPlainTextEdit>(w, "reproduce");
        seen = e->toPlainText();
        e->setPlainText("   \n  ");
        Child<QPushButton>(w, "ok")->click();
    });
    DefaultCrashDialogs().ShowReproduceDialog(data, options, state);
    EXPECT_EQ(seen, "typed in the classic dialog");
    EXPECT_EQ(options.data().ReproduceText, "");
    // Not asked for: nothing shows.
    options.Set(&ModuleOptionsData::LogSet, uint8_t(0x30));
    options.Set(&ModuleOptionsData::ReproduceText, std::string("kept"));
    DefaultCrashDialogs().ShowReproduceDialog(data, options, state);
    EXPECT_EQ(options.data().ReproduceText, "kept");
}

TEST_F(CrashDialogsTest, SendProgressWindow) {
    // With this AttachmentSet no window is made and the call returns at once. The next value
    // differs only in the lowest bit and does produce a window.
    options.Set(&ModuleOptionsData::AttachmentSet, uint16_t(0x0050));
    options.Set(&ModuleOptionsData::WebSendMode, uint8_t(1));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ShowSendDialog(options, state, false), nullptr);
    EXPECT_LT(t.elapsed(), 100);
    options.Set(&ModuleOptionsData::AttachmentSet, uint16_t(0x0051));
    std::unique_ptr<SendProgressDialog> d(ShowSendDialog(options, state, false));
    ASSERT_NE(d, nullptr);
    QApplication::processEvents();
    QRect area = ForegroundWorkArea();
    // The window sits in the bottom-right corner of the foreground work area.
    EXPECT_EQ(d->frameGeometry().bottomRight(), area.bottomRight());
    // The status, progress and finish calls are made from another thread. Their effects are
    // checked only after processEvents has run on this thread.
    std::thread worker([&] {
        d->SetStatus("Connecting to server...");
        d->SetProgress(40);
        d->SetProgress(20); // never moves back
        d->Finish();
    });
    worker.join();
    QApplication::processEvents();
    EXPECT_EQ(d->Status(), "Connecting to server...");
    // Progress went 40 then 20, but only the larger value is kept, and Finish hid the window.
    EXPECT_EQ(d->Progress(), 40);
    EXPECT_FALSE(d->isVisible());
}

#include "crash/core/Lists.h"
#include "crash/ui/DialogRows.h"

TEST(DialogRows, FramesModulesAndProcesses) {
    TrivaneStackEntry e;
    e.Address = 0x401000;
    e.ModuleFileName = "/opt/qilmora/qilmora";
    e.UnitName = "main.cpp";
    e.ClassName = "Printer";
    e.ProcedureName = "draw";
    e.LineNumber = 12;
    e.LineOffset = 3;
    CrashStackRow r = StackFrameRow(e);
    // The address is shown in upper-case hex padded to 8 digits, and the module is reduced to its
    // file name. Line and offset are written as "12[3]".
    EXPECT_EQ(r.Texts, (std::array<std::string, 6>{"00401000", "qilmora", "main.cpp", "Printer", "draw", "12[3]"}));
    e.LineNumber = 0;
    e.Address = 0x7f0011223344;
    // Line number 0 leaves the line column empty. A 12-digit address is shown without padding.
    EXPECT_EQ(StackFrameRow(e).Texts[5], "");
    EXPECT_EQ(StackFrameRow(e).Texts[0], "7F0011223344");
    TTrivaneProcessInfo p;
    p.ProcessID = 42;
    p.FileName = "/usr/bin/bash";
    p.MemoryUsage = 1536;
    p.ThreadCount = 3;
    CrashProcessRow pr = ProcessRow(p);
    EXPECT_EQ(pr.Name, "bash");
    // 1536 bytes is shown as "2 Kb", so 1.5 Kb rounds up. The process name is the file name of its
    // path.
    EXPECT_EQ(pr.Memory, "2 Kb");
    EXPECT_EQ(pr.Threads, "3");
}

TEST_F(CrashDialogsTest, NeverPaintedDialogClosesWithoutSending) {
    Configure();
    state.DialogType = 2;
    int saved = CrashDialogBase::PaintCheckMs;
    // The short paint check lets an unpainted dialog close within the 2 s bound. The old value is
    // restored after exec, though TearDown also restores it.
    CrashDialogBase::PaintCheckMs = 200;
    SimpleCrashDialog d(data, options, state, events);
    // Stands in for a window that is never exposed: its paint events never arrive.
    struct NoPaint : QObject {
        // The filter swallows every paint event, so WasPainted never turns true.
        bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::Paint; }
    } noPaint;
    d.installEventFilter(&noPaint);
    // The reject only ends exec if the paint check never fires. A 3 s run would then fail the
    // elapsed-time check.
    QTimer::singleShot(3000, &d, [&d] { d.reject(); }); // a guard only
    QElapsedTimer t;
    t.start();
    d.exec();
    CrashDialogBase::PaintCheckMs = saved;
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_FALSE(d.WasPainted());
    EXPECT_FALSE(state.Send);
    EXPECT_FALSE(state.Cancelled);
    // A dialog closed by the paint check counts neither as sent nor as cancelled, and the type is
    // still reset to 0.
    EXPECT_EQ(state.DialogType, 0);
}

TEST_F(CrashDialogsTest, ClassicLinkOpensTheDetailsKeepingTheTypedText) {
    Configure();
    options.Set(&ModuleOptionsData::LogSet, uint8_t(0x32));
    state.DialogType = 2;
    bool detailsShown = false;
    Drive(300, [&](QWidget* w) {
        // Text is typed only after the first paint, so the dialog is not already closing as never
        // shown.
        WaitPainted(w);
        Child<QLineEdit>(w, "email")->setText("me@example.com");
        Child<QPlainTextEdit>(w, "reproduce")->setPlainText("printed a cheque");
        // The details dialog is caught by a Drive set up before the link is emitted, because the
        // emit opens it modally and blocks.
        Drive(400, [&](QWidget* d) {
            WaitPainted(d);
            detailsShown = Child<QTabWidget>(d, "tabs")->isVisible();
            Child<QPushButton>(d, "ok")->click();
        });
        emit Child<QLabel>(w, "detailsLink")->linkActivated("details");
    });
    DefaultCrashDialogs().ShowExceptionDialog(true, data, options, state, events);
    EXPECT_TRUE(detailsShown);
    EXPECT_EQ(state.DialogType, 0);
    EXPECT_TRUE(state.Send);
    EXPECT_EQ(options.data().UserEmail, "me@example.com");
    EXPECT_EQ(options.data().ReproduceText, "printed a cheque");
    // The email and reproduce text typed in the classic dialog reach the options after OK in the
    // details dialog. Only the classic dialog beeps.
    EXPECT_EQ(events.Beeps, 1);
}

TEST_F(CrashDialogsTest, ForegroundKeeperWinsBackTheFrontABoundedNumberOfTimes) {
    QDialog dialog;
    auto* keeper = new ForegroundKeeper(&dialog, 300, 3);
    QWidget other;
    dialog.show();
    other.show();
    // Each time the other window takes the front, the keeper raises the dialog once more. The test
    // expects one raise per round, three in total.
    for (int round = 1; round <= 3; ++round) {
        other.activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(keeper->Raises(), round, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isActiveWindow(), 2000);
    }
    // After the third raise the keeper stops. The other window then stays in front for 700 ms, and
    // the count stays at 3.
    EXPECT_FALSE(keeper->Running());
    other.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), 2000);
    QTest::qWait(700);
    EXPECT_TRUE(other.isActiveWindow());
    EXPECT_EQ(keeper->Raises(), 3);
}
