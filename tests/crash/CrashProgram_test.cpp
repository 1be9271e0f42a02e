// The program's side of crash reporting, through a copy of the program's stand-in (started and
// linked as the program is) with options applied from an INI text by the build tool, as a deployer
// applies them: the options round trip, crashes and signals sent by other processes, a library
// that hands its exception over through the program's exports, the leak catcher's switches.
#include "crash/core/Options.h"
#include "crash/core/OptionsIni.h"
#include "crash/ui/CrashDialogs.h"
#include "crash/ui/ReportDialogData.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/Outside.h"
#include "tests/common/SmallDisk.h"
#include "tests/common/TempDir.h"
#include "tests/crash/ReportLog.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

// Its own names, apart from those of the files compiled with it in one batch.
namespace crash_program_test {

namespace {

using qmtest::TempDir;

// A hang guard, not a time limit: a sanitized start on two busy cores may take minutes.
constexpr int kHangSeconds = 300;

struct ChildRun {
    bool Finished = false;
    int ExitCode = -1;
    int Signal = 0;
    std::string Output; // standard output and error
};

// The component's own handlers see the fatal signals, not the sanitizer's.
std::vector<std::string> childEnvironment(const std::string& folder, const std::vector<std::string>& extra) {
    std::vector<std::string> settings{"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + folder, "HOME=" + folder};
    settings.insert(settings.end(), extra.begin(), extra.end());
    return qmtest::CrashProgramEnvironment(settings);
}

pid_t start(const std::vector<std::string>& args, const std::string& folder, const std::string& outFile,
            const std::vector<std::string>& extraEnv = {}) {
    return qmtest::Spawn(args, childEnvironment(folder, extraEnv), outFile, "", true);
}

ChildRun finish(pid_t pid, const std::string& outFile) {
    ChildRun r;
    if (pid <= 0) return r;
    const qmtest::ChildEnd end = qmtest::WaitForChild(pid, kHangSeconds);
    r.Finished = end.Finished;
    r.ExitCode = end.ExitCode;
    r.Signal = end.Signal;
    r.Output = TempDir::read(outFile);
    return r;
}

ChildRun run(const std::vector<std::string>& args, const std::string& folder,
             const std::vector<std::string>& extraEnv = {}) {
    const std::string out = folder + "/output.txt";
    return finish(start(args, folder, out, extraEnv), out);
}

// A copy of the program's stand-in in the folder, with the options of the INI text applied.
std::string programWithOptions(const TempDir& dir, const std::string& ini,
                               const std::string& program = QM_CRASH_APP_FIXTURE) {
    const std::string exe = dir.str() + "/qilmora";
    std::filesystem::copy_file(program, exe);
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    const std::string iniFile = dir.write("options.ini", ini).string();
    ChildRun tool = run({QM_CRASH_SYMBOLS_TOOL, exe, "--options-ini", iniFile}, dir.str());
    EXPECT_EQ(tool.ExitCode, 0) << tool.Output;
    return exe;
}

// Reports into the log beside the program, without dialogs.
const char* kQuietIni = "[Options]\nDialogType=0\n";

std::string logBeside(const TempDir& dir) { return TempDir::read(dir.path() / "qilmora.tvf"); }

using crashtest::CountReports;

std::string item(const std::string& log, const std::string& number) {
    std::regex re("\r\n  " + std::regex_replace(number, std::regex("\\."), "\\.") + " [^:]*: ([^\r]*)");
    std::smatch m;
    // Without the mark of threads the capture could not wait for (a loaded machine).
    return std::regex_search(log, m, re) ? crashtest::WithoutThreadsMissingMark(m[1].str()) : std::string("<missing>");
}

std::string dump(const std::string& program, const TempDir& dir) {
    ChildRun r = run({QM_CRASH_SYMBOLS_TOOL, program, "--dump-options"}, dir.str());
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.Output;
}

// The program started to wait, then sent sig by this process once it is ready.
ChildRun signalledWhileWaiting(const TempDir& dir, const std::string& exe, int sig) {
    const std::string out = dir.str() + "/output.txt";
    const pid_t pid = start({exe, "wait"}, dir.str(), out);
    if (pid <= 0) return {};
    for (int i = 0; i < kHangSeconds * 100 && !std::filesystem::exists(dir.path() / "ready"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "ready"));
    EXPECT_EQ(kill(pid, sig), 0);
    return finish(pid, out);
}

} // namespace

// A deployer's INI goes into the program and comes back out of it unchanged; the dump, edited and
// applied again, gives the same options.
TEST(CrashProgram, OptionsIniRoundTripThroughTheProgram) {
    TempDir dir;
    const std::string ini = "; written by hand\n"
                            "[Options]\n"
                            "dialog type = 0\n"
                            "SMTPPort=587\n"
                            "EmailAddresses=support@example.invalid;ops@example.invalid\n"
                            "EmailMessage=第一行\\r\\n第二行\n"
                            "AttachmentSet=0x0053\n"
                            "MaximumReports=0\n"
                            "FreezeSwitch=1\n"
                            "LeakCatcher=0x11\n"
                            "[Texts]\n"
                            "Text3=\"  发生错误 \"\n"
                            "Text26=a \\\\ b\n"
                            "[Filter1]\n"
                            "ExceptionClassName=std::logic_error\n"
                            "DialogType=3\n"
                            "Action=2\n";
    const std::string exe = programWithOptions(dir, ini);
    const std::string dumped = dump(exe, dir);
    for (const char* line :
         {"DialogType=0\n", "SMTPPort=587\n", "EmailAddresses=support@example.invalid;ops@example.invalid\n",
          "EmailMessage=第一行\\r\\n第二行\n", "AttachmentSet=0x53\n", "MaximumReports=1\n", "FreezeSwitch=1\n",
          "LeakCatcher=0x11\n", "Text3=\"  发生错误 \"\n", "Text26=a \\\\ b\n",
          "[Filter1]\nKind=0\nExceptionClassName=std::logic_error\nExceptionMessage=\nFurtherByte=0\n",
          "\nDialogType=3\n", "\nHandlerType=2\n", "\nAction=2\n",
          // What the INI doesn't name keeps the program's own value, not the default.
          "Text0=提示\n", "Language=Chinese\n", "EmailSubject=Qilmora 错误报告\n", "UserEmail=name@domain.com\n",
          // Each value's meaning above its key.
          "; 0 none, 1 HTTP, 2 HTTPS, 3 FTP, 4 Bugzilla, 5 FogBugz, 6 Mantis (the trackers at WebURL)\nWebSendMode=0\n",
          "; 0 the port in WebURL (another port must be the one WebURL names)\nWebPort=0\n",
          "\n; 0 none (sent without asking when a send mode is set), 1 message box, 2 classic send dialog, 3 "
          "detailed dialog\nDialogType=0\n",
          "; 0x01 the leak catcher on, 0x10 overruns and blocks freed twice reported\nLeakCatcher=0x11\n"})
        EXPECT_NE(dumped.find(line), std::string::npos) << line << "\n" << dumped.substr(0, 3000);

    // The dump is itself an INI that gives back the same options: the program's own with the INI over them.
    qm::crash::TTrivaneModuleOptions first("qilmora"), second("qilmora");
    uint8_t leak1 = 0, leak2 = 0;
    std::string error;
    ASSERT_TRUE(qm::crash::ApplyOptionsIni(TempDir::read(QM_CRASH_PROGRAM_INI), first, leak1, error)) << error;
    ASSERT_TRUE(qm::crash::ApplyOptionsIni(ini, first, leak1, error)) << error;
    ASSERT_TRUE(qm::crash::ApplyOptionsIni(dumped, second, leak2, error)) << error;
    EXPECT_EQ(first.data(), second.data());
    EXPECT_EQ(leak1, 0x11);
    EXPECT_EQ(leak2, 0x11);
    EXPECT_EQ(second.data().Texts[qm::crash::msg::Caption], "  发生错误 ");
    EXPECT_EQ(second.data().EmailMessage, "第一行\r\n第二行");
}

// A wrong INI is refused with the line and the reason, and the program keeps its options.
TEST(CrashProgram, BadOptionsIniLeavesTheProgramAsItWas) {
    TempDir dir;
    const std::string exe = programWithOptions(dir, "[Options]\nDialogType=0\nOutputPath=/nowhere\n");
    const std::string before = dump(exe, dir);
    struct Case {
        const char* Ini;
        const char* Says;
    };
    for (const Case& c :
         {Case{"[Options]\nDialogTyp=1\n", "line 2: unknown option \"DialogTyp\""},
          Case{"[Options]\nDialogType=300\n", "line 2: bad value for DialogType: 300"},
          // Every value against what its option takes, with what it takes.
          Case{"[Options]\nDialogType=9\n", "line 2: bad value for DialogType: 9 (0 none"},
          Case{"[Options]\n\nWebSendMode=7\n", "line 3: bad value for WebSendMode: 7 (0 none, 1 HTTP"},
          Case{"[Options]\nEmailSendMode=200\n", "line 2: bad value for EmailSendMode: 200 (0 none, 1 the mail"},
          Case{"[Options]\nTerminateType=3\n", "bad value for TerminateType: 3"},
          Case{"[Options]\nInitialPage=6\n", "bad value for InitialPage: 6"},
          Case{"[Options]\nAutomaticAction=3\n", "bad value for AutomaticAction: 3"},
          Case{"[Options]\nSaveLogSwitch=2\n", "bad value for SaveLogSwitch: 2"},
          Case{"[Options]\nAttachmentSet=0x400\n", "bad value for AttachmentSet: 0x400 (0x001 show"},
          Case{"[Options]\nLogSet=0x40\n", "bad value for LogSet: 0x40"},
          Case{"[Options]\nExceptionDialogOptions=0x418F\n", "bad value for ExceptionDialogOptions: 0x418F"},
          Case{"[Options]\nCallStackSet=0x10\n", "bad value for CallStackSet: 0x10"},
          Case{"[Options]\nBehaviourOptions=0x200\n", "bad value for BehaviourOptions: 0x200"},
          Case{"[Options]\nMaximumReports=-1\n", "bad value for MaximumReports: -1"},
          Case{"[Options]\nTerminateOfferCount=-2\n", "bad value for TerminateOfferCount: -2"},
          Case{"[Options]\nLeakCatcher=0x02\n", "line 2: bad value for LeakCatcher: 0x02 (0x01 the leak"},
          Case{"[Filter1]\nExceptionClassName=E\nDialogType=5\n", "line 3: bad value for DialogType: 5 (0 none, 1 as"},
          Case{"[Filter1]\nAction=3\n", "line 2: bad value for Action: 3"},
          Case{"[Filter1]\nHandlerType=3\n", "line 2: bad value for HandlerType: 3"},
          // The port in the URL and another WebPort: the report would go to the wrong one.
          Case{"[Options]\nWebURL=http://h.example:18080/upload\nWebPort=8080\n",
               "line 3: WebPort=8080 differs from the port of WebURL (18080)"},
          Case{"[Options]\nWebPort=21\n\nWebURL=ftp://u@[::1]:2121/in\n",
               "line 4: WebPort=21 differs from the port of WebURL (2121)"},
          // The watchdog counts milliseconds in 32 bits.
          Case{"[Options]\nFreezeTimeout=4294968\n", "line 2: bad value for FreezeTimeout: 4294968"},
          Case{"[Options]\nSMTPPort=25\nSMTPPassword=hunter2\n", "is a password"},
          Case{"[Texts]\nText158=x\n", "Text0 to Text157"}, Case{"DialogType=1\n", "before any section"},
          Case{"[Options]\nEmailMessage=a\\qb\n", "bad value for EmailMessage"}}) {
        SCOPED_TRACE(c.Ini);
        const std::string file = dir.write("bad.ini", c.Ini).string();
        ChildRun r = run({QM_CRASH_SYMBOLS_TOOL, exe, "--options-ini", file}, dir.str());
        EXPECT_NE(r.ExitCode, 0);
        EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
        EXPECT_EQ(r.Output.find("hunter2"), std::string::npos) << "a password is never echoed";
    }
    EXPECT_EQ(dump(exe, dir), before);
}

// The build gave the program its own options: Chinese dialog texts, nothing sent, no leak catcher,
// the classic dialog.
TEST(CrashProgram, TheProgramCarriesItsOwnOptions) {
    TempDir dir;
    const std::string dumped = dump(QM_QILMORA, dir);
    for (const char* line :
         {"DialogType=2\n", "EmailSendMode=0\n", "WebSendMode=0\n", "LeakCatcher=0x0\n", "Language=Chinese\n",
          "Text3=发生错误\n", "Text35=发送错误报告(&S)\n", "ActiveSwitch=1\n", "TerminateType=2\n",
          "TerminateOfferCount=0\n", "WebPort=0\n", "Text5=常规\n", "Text7=调用栈\n"})
        EXPECT_NE(dumped.find(line), std::string::npos) << line;
    // What the build applies is the file in the source tree.
    qm::crash::TTrivaneModuleOptions fromFile("qilmora"), fromProgram("qilmora");
    uint8_t l1 = 0, l2 = 0;
    std::string error;
    ASSERT_TRUE(qm::crash::ApplyOptionsIni(TempDir::read(QM_CRASH_PROGRAM_INI), fromFile, l1, error)) << error;
    ASSERT_TRUE(qm::crash::ApplyOptionsIni(dumped, fromProgram, l2, error)) << error;
    EXPECT_EQ(fromFile.data(), fromProgram.data());
}

// A WebPort equal to the URL's, or 0, is taken; a partial INI changes only what it names.
TEST(CrashProgram, APartialOptionsIniGoesOverTheProgramsOptions) {
    TempDir dir;
    const std::string exe = programWithOptions(dir, "[Options]\nDialogType=1\n");
    const std::string before = dump(exe, dir);
    EXPECT_NE(before.find("\nDialogType=1\n"), std::string::npos);
    for (const char* line : {"Language=Chinese\n", "Text26=程序遇到问题，给您带来不便，我们深表歉意。\n",
                             "EmailSubject=Qilmora 错误报告\n", "TerminateOfferCount=0\n"})
        EXPECT_NE(before.find(line), std::string::npos) << line;
    const std::string file =
        dir.write("port.ini", "[Options]\nWebURL=http://127.0.0.1:18080/upload\nWebPort=18080\n").string();
    ChildRun r = run({QM_CRASH_SYMBOLS_TOOL, exe, "--options-ini", file}, dir.str());
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    const std::string after = dump(exe, dir);
    EXPECT_NE(after.find("\nWebPort=18080\n"), std::string::npos);
    EXPECT_NE(after.find("\nDialogType=1\n"), std::string::npos);
}

// Whether a file holds the bytes of text (mapped: the program is large).
bool fileHolds(const char* file, const std::string& text) {
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) {
        if (fd >= 0) close(fd);
        ADD_FAILURE() << "cannot read " << file;
        return false;
    }
    void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (p == MAP_FAILED) return false;
    const bool found = memmem(p, static_cast<size_t>(st.st_size), text.data(), text.size()) != nullptr;
    munmap(p, static_cast<size_t>(st.st_size));
    return found;
}

// Test switches are the fixtures' alone: the program carries none.
TEST(CrashProgram, TheProgramReadsNoTestSwitch) {
    EXPECT_FALSE(fileHolds(QM_QILMORA, "QM_CRASH_DIALOG"));
    EXPECT_TRUE(fileHolds(QM_CRASH_APP_FIXTURE, "QM_CRASH_DIALOG_ANSWER"));
}

// Ended by SIGTERM (a logout) or Ctrl+C, the program leaves nothing in $TMPDIR.
TEST(CrashProgram, AnEndSignalLeavesNoPrivateFolder) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        const std::string exe = programWithOptions(dir, kQuietIni);
        ChildRun r = signalledWhileWaiting(dir, exe, sig);
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.Signal, sig);
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(e.path().filename().string().rfind("TrivaneLog-", 0), 0u) << e.path();
        EXPECT_EQ(CountReports(logBeside(dir)), 0);
    }
}

// The program's stand-in crashes as the program would; the report is in the log beside it.
TEST(CrashProgram, CrashesLeaveAReportBesideTheProgram) {
    struct Case {
        const char* Mode;
        int Signal, ExitCode;
        const char* Type;
        const char* Procedure;
    };
    const Case cases[] = {Case{"segv", SIGSEGV, -1, "EAccessViolation", "|nullWrite"},
                          Case{"throw", 0, 1, "std::runtime_error", "|throwBoom"},
                          Case{"throw-number", 0, 1, "Unknown exception type", "|throwNumber"},
                          // A worker's exception, handed on by the pool in a wrapper: its own class.
                          // (The worker's own stack has ended by then: no procedure is asked.)
                          Case{"pool-throw", 0, 1, "std::runtime_error", ""},
                          Case{"pool-slot", 0, 0, "std::runtime_error", ""}};
    // Each case in a folder of its own: all of them side by side.
    std::vector<TempDir> dirs(std::size(cases));
    std::vector<pid_t> pids;
    for (size_t i = 0; i < std::size(cases); ++i)
        pids.push_back(start({programWithOptions(dirs[i], kQuietIni), cases[i].Mode}, dirs[i].str(),
                             dirs[i].str() + "/output.txt"));
    std::vector<ChildRun> ends;
    for (size_t i = 0; i < pids.size(); ++i) ends.push_back(finish(pids[i], dirs[i].str() + "/output.txt"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Mode);
        const TempDir& dir = dirs[i];
        const ChildRun& r = ends[i];
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.Signal, c.Signal);
        if (c.ExitCode >= 0) {
            EXPECT_EQ(r.ExitCode, c.ExitCode);
        }
        const std::string log = logBeside(dir);
        EXPECT_EQ(CountReports(log), 1);
        EXPECT_EQ(item(log, "2.5"), c.Type);
        if (c.Type == std::string("std::runtime_error")) {
            EXPECT_EQ(item(log, "2.6"), "boom.");
        }
        EXPECT_NE(log.find(c.Procedure), std::string::npos);
        EXPECT_NE(log.find("app_fixture.cpp"), std::string::npos);
        // The file name, not where it lies.
        EXPECT_EQ(item(log, "1.2"), "qilmora");
        // The helper runs with no signal blocked, whatever the handler that started it had blocked.
        EXPECT_EQ(TempDir::read(dir.path() / "helper.txt"), "SigBlk:\t0000000000000000\n");
    }
}

// On X11 the helper reads the crashed or frozen program's window back from the screen (also when
// a worker thread's exception ended it), and nothing else of it.
TEST(CrashProgram, HelperCapturesTheProgramWindowOnX11) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) {
        if (qmtest::InCI()) FAIL() << "Xvfb missing";
        GTEST_SKIP() << "Xvfb missing";
    }
    // Each mode on a display and in a folder of its own: all of them side by side.
    const char* const modes[] = {"window-segv", "window-thread-throw", "freeze", "segv"};
    std::vector<TempDir> dirs(std::size(modes));
    std::vector<pid_t> pids;
    for (size_t i = 0; i < std::size(modes); ++i) {
        const TempDir& dir = dirs[i];
        const std::string freeze = std::string(modes[i]) == "freeze" ? "FreezeSwitch=1\nFreezeTimeout=1\n" : "";
        const std::string exe = programWithOptions(dir, kQuietIni + freeze);
        // The display's wrapper keeps its own files in /tmp; the program gets the test's folder.
        pids.push_back(start({qmtest::PrivateXvfb("1024x768x24")[0], "1024x768x24", "sh", "-c",
                              "TMPDIR=\"$1\" exec \"$0\" \"$2\"", exe, dir.str(), modes[i]},
                             dir.str(), dir.str() + "/output.txt",
                             {"QT_QPA_PLATFORM=xcb", "TMPDIR=/tmp", qmtest::NoSessionBus(dir.str())}));
    }
    std::vector<ChildRun> ends;
    for (size_t i = 0; i < pids.size(); ++i) ends.push_back(finish(pids[i], dirs[i].str() + "/output.txt"));
    for (size_t i = 0; i < std::size(modes); ++i) {
        const char* mode = modes[i];
        SCOPED_TRACE(mode);
        const TempDir& dir = dirs[i];
        const ChildRun& r = ends[i];
        ASSERT_TRUE(r.Finished) << r.Output;
        const std::string log = logBeside(dir);
        ASSERT_EQ(CountReports(log), 1) << r.Output;
        EXPECT_EQ(item(log, "2.5"), std::string(mode) == "freeze"                ? "EFrozenApplication"
                                    : std::string(mode) == "window-thread-throw" ? "std::runtime_error"
                                                                                 : "EAccessViolation");
        // Nothing of the screen when the program has no window on it.
        if (std::string(mode) == "segv") {
            EXPECT_FALSE(std::filesystem::exists(dir.path() / "screenshot.png"));
            continue;
        }
        QImage shot((dir.path() / "screenshot.png").string().c_str());
        ASSERT_FALSE(shot.isNull());
        // The window alone (320 x 200, no window manager to frame it), in its own colour.
        EXPECT_EQ(shot.size(), QSize(320, 200));
        EXPECT_EQ(shot.pixelColor(4, 4), QColor(0x30, 0x50, 0xc0));
    }
}

namespace {

// Under a window manager on a display of its own: Xvfb and openbox are required under CI.
bool DisplayToolsThere() {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox"})
        if (access(tool, X_OK) != 0) {
            if (qmtest::InCI()) ADD_FAILURE() << tool << " missing under CI (Debian xvfb, openbox)";
            return false;
        }
    return true;
}

// Starts the program in mode on an X server of its own with a window manager, in dir; with
// grabbing, beside another program that holds the pointer and the keyboard (it writes "grabbed"
// into dir once it holds them).
pid_t startOnDisplay(const TempDir& dir, const std::string& exe, const std::string& mode,
                     const std::vector<std::string>& env, bool grabbing = false) {
    std::vector<std::string> all{"QT_QPA_PLATFORM=xcb", "TMPDIR=/tmp", qmtest::NoSessionBus(dir.str())};
    all.insert(all.end(), env.begin(), env.end());
    return start({qmtest::PrivateXvfb("1024x768x24")[0], "1024x768x24", "sh", "-c",
                  std::string("openbox --sm-disable >/dev/null 2>&1 & ") +
                      (grabbing ? "\"$3\" \"$1/grabbed\" & " : "") + "TMPDIR=\"$1\" exec \"$0\" \"$2\"",
                  exe, dir.str(), mode, QM_CRASH_GRAB_CLIENT},
                 dir.str(), dir.str() + "/output.txt", all);
}

} // namespace

// A crash while a menu or a combo list of the program is open (they hold the pointer and the
// keyboard): every window of the helper gets the input, whatever the dialog type (the dialog, the
// message box, the box that tells how the sending went), and the picture of the program was taken
// before its display went.
TEST(CrashProgram, ACrashWithAnOpenMenuOrListLeavesTheInputToEveryWindowOfTheHelper) {
    if (!DisplayToolsThere()) GTEST_SKIP() << "Xvfb or openbox missing";
    // A send way that fails at once: the failure box shows after every dialog type.
    const std::string sendWay = "WebSendMode=1\nWebURL=http://127.0.0.1:1/upload\nWebPort=1\n";
    struct Case {
        const char* Mode;
        int DialogType;
        bool Sends;
        const char* Windows; // what the helper showed, in order
    };
    const Case cases[] = {
        {"menu-segv", 0, true, "result"},
        {"menu-segv", 1, true, "messagebox result"},
        {"combo-segv", 2, false, "classic"},
        {"menu-segv", 3, true, "detailed result"},
    };
    // All side by side, each on a display and in a folder of its own.
    std::vector<TempDir> dirs(std::size(cases));
    std::vector<pid_t> pids;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const TempDir& dir = dirs[i];
        const std::string exe = programWithOptions(dir, "[Options]\nDialogType=" + std::to_string(c.DialogType) + "\n" +
                                                            (c.Sends ? sendWay : ""));
        pids.push_back(startOnDisplay(dir, exe, c.Mode,
                                      {std::string("QM_CRASH_DIALOG_ANSWER=") + (c.Sends ? "send" : "dontsend"),
                                       "QM_CRASH_DIALOG_SEEN=" + dir.str() + "/seen.txt",
                                       "QM_CRASH_DIALOG_INPUT=" + dir.str() + "/input.txt"}));
    }
    std::vector<ChildRun> ends;
    for (size_t i = 0; i < pids.size(); ++i) ends.push_back(finish(pids[i], dirs[i].str() + "/output.txt"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.Mode) + ", dialog type " + std::to_string(c.DialogType));
        const TempDir& dir = dirs[i];
        const ChildRun& r = ends[i];
        ASSERT_TRUE(r.Finished) << r.Output;
        // The windows' lines (a box's text lines follow its own).
        std::string shown, input;
        std::istringstream seen(TempDir::read(dir.path() / "seen.txt"));
        for (std::string line; std::getline(seen, line);) {
            const std::string window = line.substr(0, line.find(' '));
            for (const char* kind : {"messagebox", "result", "box", "classic", "detailed", "reproduce", "other"})
                if (window == kind) {
                    shown += (shown.empty() ? "" : " ") + window;
                    input += "input free\n";
                }
        }
        EXPECT_EQ(shown, c.Windows) << r.Output;
        EXPECT_EQ(TempDir::read(dir.path() / "input.txt"), input) << r.Output;
        EXPECT_EQ(CountReports(logBeside(dir)), 1) << r.Output;
        EXPECT_FALSE(QImage((dir.path() / "screenshot.png").string().c_str()).isNull());
    }
}

// A freeze while the input is held, by a menu of the program or by another program (as a screen
// locker holds it): the program wakes with its display and goes on after its report, and its end by
// exit() while the freeze watch runs is no second crash. The helper's dialog gets no input then,
// so a dialog left open does not hold the program past the helper's time limit.
TEST(CrashProgram, AFrozenProgramWithAnOpenMenuKeepsItsDisplayAndEndsQuietly) {
    if (!DisplayToolsThere()) GTEST_SKIP() << "Xvfb or openbox missing";
    struct Case {
        const char* Mode;
        const char* Answer;
        int LimitMs; // 0: the helper's own
    };
    // The shortened limit must still let a sanitized helper beside three others on two busy cores
    // put up its dialog: a helper ended before that leaves no report to check.
    const Case cases[] = {{"menu-freeze", "dontsend", 0},
                          {"menu-freeze", "wait", 60000},
                          {"grab-freeze", "dontsend", 0},
                          {"grab-freeze", "wait", 60000}};
    std::vector<TempDir> dirs(std::size(cases));
    std::vector<pid_t> pids;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TempDir& dir = dirs[i];
        const std::string exe = programWithOptions(dir, "[Options]\nDialogType=2\nFreezeSwitch=1\nFreezeTimeout=5\n");
        std::vector<std::string> env{std::string("QM_CRASH_DIALOG_ANSWER=") + cases[i].Answer,
                                     "QM_CRASH_DIALOG_SEEN=" + dir.str() + "/seen.txt",
                                     "QM_CRASH_DIALOG_INPUT=" + dir.str() + "/input.txt"};
        if (cases[i].LimitMs) env.push_back("QM_FIXTURE_HELPER_LIMIT_MS=" + std::to_string(cases[i].LimitMs));
        pids.push_back(startOnDisplay(dir, exe, cases[i].Mode, env, std::string(cases[i].Mode) == "grab-freeze"));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].Mode) + ", " + cases[i].Answer);
        const TempDir& dir = dirs[i];
        const ChildRun r = finish(pids[i], dir.str() + "/output.txt");
        ASSERT_TRUE(r.Finished) << r.Output;
        EXPECT_EQ(r.Signal, 0) << r.Output;
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
        EXPECT_EQ(TempDir::read(dir.path() / "recovered.txt"), "recovered\n") << r.Output;
        const std::string log = logBeside(dir);
        EXPECT_EQ(CountReports(log), 1) << r.Output;
        EXPECT_EQ(item(log, "2.5"), "EFrozenApplication");
        // At most the one dialog: no second report of the end.
        const std::string seen = TempDir::read(dir.path() / "seen.txt");
        EXPECT_LE(std::count(seen.begin(), seen.end(), '\n'), 1) << seen;
        // The dialog showed while the input was held (the case is the one it names).
        EXPECT_EQ(TempDir::read(dir.path() / "input.txt"), seen.empty() ? "" : "input held\n") << r.Output;
    }
}

// A fault on the program's own way out (the main window's destructor, which saves the settings
// and tables; an atexit handler; the destructor of a static object) is reported like any other,
// and the private folder with its reserve goes.
TEST(CrashProgram, AFaultOnTheProgramsWayOutIsReported) {
    const char* const places[] = {"window", "atexit", "static"};
    std::vector<TempDir> dirs(std::size(places));
    std::vector<pid_t> pids;
    for (size_t i = 0; i < std::size(places); ++i) {
        const TempDir& dir = dirs[i];
        const std::string exe = programWithOptions(dir, kQuietIni, QM_STANDIN);
        std::filesystem::create_directory(dir.path() / "run");
        std::filesystem::permissions(dir.path() / "run", std::filesystem::perms::owner_all);
        pids.push_back(start({exe}, dir.str(), dir.str() + "/output.txt",
                             {std::string("QM_END_FAULT=") + places[i], "XDG_RUNTIME_DIR=" + dir.str() + "/run",
                              "QM_MESSAGE_LOG=" + dir.str() + "/messages.txt", qmtest::NoSessionBus(dir.str())}));
    }
    for (size_t i = 0; i < std::size(places); ++i) {
        SCOPED_TRACE(places[i]);
        const TempDir& dir = dirs[i];
        const ChildRun r = finish(pids[i], dir.str() + "/output.txt");
        ASSERT_TRUE(r.Finished) << r.Output;
        EXPECT_EQ(r.Signal, SIGSEGV) << r.Output;
        const std::string log = logBeside(dir);
        ASSERT_EQ(CountReports(log), 1) << r.Output;
        EXPECT_EQ(item(log, "2.5"), "EAccessViolation");
        for (const auto& folder : {dir.path(), dir.path() / "run"})
            for (const auto& e : std::filesystem::directory_iterator(folder))
                EXPECT_NE(e.path().filename().string().rfind("TrivaneLog-", 0), 0u) << e.path();
    }
}

namespace {

// A process's parent, state and start (milliseconds of the boot clock) from /proc/<pid>/stat.
struct ProcessStat {
    long Parent = 0;
    std::string State;
    int64_t StartMs = 0;
};

std::optional<ProcessStat> processStat(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(paren + 2));
    ProcessStat s;
    std::string skip;
    fields >> s.State >> s.Parent;
    for (int i = 0; i < 17; ++i) fields >> skip; // to field 22, the start in clock ticks
    long long ticks = 0;
    if (!(fields >> ticks)) return std::nullopt;
    s.StartMs = ticks * 1000 / sysconf(_SC_CLK_TCK);
    return s;
}

int64_t bootClockMs() {
    timespec t{};
    clock_gettime(CLOCK_BOOTTIME, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The live child of parent (the program's report helper), 0 when none.
pid_t liveChild(pid_t parent) {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto s = processStat(std::stoi(name));
        if (s && s->Parent == parent && s->State != "Z") return std::stoi(name);
    }
    return 0;
}

} // namespace

// A caught exception stays handled whatever becomes of its report: its dialog may stay open past
// the helper's time limit, and when the helper is killed the program runs on (no second report, no
// end by the exception).
TEST(CrashProgram, ACaughtExceptionStaysHandledWhateverBecameOfItsReport) {
    // The helper must put up its dialog within its limit. A machine too busy for that ends the helper
    // first and the program ends with no dialog seen: that run shows nothing either way, and it is
    // made again with a longer limit.
    for (int limitMs = 10000;; limitMs *= 4) {
        SCOPED_TRACE("helper limit " + std::to_string(limitMs) + " ms");
        TempDir dir;
        const std::string exe = programWithOptions(dir, "[Options]\nDialogType=2\n");
        const std::string seen = dir.str() + "/seen.txt", out = dir.str() + "/output.txt";
        const int64_t startedMs = bootClockMs();
        const pid_t program = start({exe, "slot"}, dir.str(), out,
                                    {"QM_CRASH_DIALOG_ANSWER=wait", "QM_CRASH_DIALOG_SEEN=" + seen,
                                     "QM_FIXTURE_HELPER_LIMIT_MS=" + std::to_string(limitMs)});
        ASSERT_GT(program, 0);
        int status = 0;
        bool ended = false;
        const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs + 120000);
        while (TempDir::read(seen).find("classic") == std::string::npos && std::chrono::steady_clock::now() < bound) {
            if (waitpid(program, &status, WNOHANG) == program) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended && TempDir::read(seen).find("classic") == std::string::npos) {
            ASSERT_LT(limitMs, 160000) << "the helper never put up its dialog: " << TempDir::read(out);
            continue;
        }
        ASSERT_FALSE(ended) << "the program ended while the dialog waited: " << TempDir::read(out);
        ASSERT_NE(TempDir::read(seen).find("classic"), std::string::npos) << TempDir::read(out);
        // With the dialog open the helper still waits for the user past its limit, which the program
        // counts from the helper's start: watched until the limit and the program's next look at the
        // dialog's mark (every second) have passed, or until the helper is ended.
        const pid_t helper = liveChild(program);
        const auto helperStat = processStat(helper);
        ASSERT_TRUE(helper > 0 && helperStat) << "the helper was ended while its dialog waited: " << TempDir::read(out);
        // The helper's start on the clock watched (whole clock ticks): after the program's, before now.
        ASSERT_GE(helperStat->StartMs + 20, startedMs);
        ASSERT_LE(helperStat->StartMs, bootClockMs());
        const auto sameHelper = [&] {
            const auto s = processStat(helper);
            return s && s->Parent == program && s->State != "Z" && s->StartMs == helperStat->StartMs;
        };
        while (bootClockMs() < helperStat->StartMs + limitMs + 2000 && sameHelper())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(sameHelper()) << "the helper was ended while its dialog waited: " << TempDir::read(out);
        kill(helper, SIGKILL);
        const ChildRun r = finish(program, out);
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.Signal, 0) << r.Output;
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
        EXPECT_EQ(CountReports(logBeside(dir)), 1) << r.Output;
        EXPECT_EQ(item(logBeside(dir), "2.5"), "std::runtime_error");
        return;
    }
}

namespace {

// An X display on loopback that takes every connection and closes it at once, as a display that
// went with the session leaves its clients.
class GoneDisplay {
public:
    GoneDisplay() {
        for (int number = 100; number < 400 && display_.empty(); ++number) {
            fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(6000 + number));
            if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0)
                display_ = "127.0.0.1:" + std::to_string(number);
            else close(fd_);
        }
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const int c = accept(fd_, nullptr, nullptr);
                if (c >= 0) close(c);
            }
        });
    }
    ~GoneDisplay() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    const std::string& display() const { return display_; }

private:
    int fd_ = -1;
    std::string display_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

// The display gone at the crash (a logout, a lost remote session): no dialog can show; the report
// is stored and goes by the configured way without one, and the standard error says so (not the
// window system's own last words).
TEST(CrashProgram, WithTheDisplayGoneTheReportIsStoredAndSentWithoutADialog) {
    GoneDisplay gone;
    ASSERT_FALSE(gone.display().empty());
    TempDir dir;
    const std::string exe = programWithOptions(
        dir, "[Options]\nDialogType=2\nWebSendMode=1\nWebURL=http://127.0.0.1:1/upload\nWebPort=1\n");
    const ChildRun r = run({exe, "gone-display-segv"}, dir.str(), {"QM_FIXTURE_GONE_DISPLAY=" + gone.display()});
    ASSERT_TRUE(r.Finished) << r.Output;
    EXPECT_EQ(r.Signal, SIGSEGV) << r.Output;
    EXPECT_EQ(CountReports(logBeside(dir)), 1) << r.Output;
    EXPECT_NE(r.Output.find("No display for the crash dialog: the report is stored and sent without asking."),
              std::string::npos)
        << r.Output;
    EXPECT_NE(r.Output.find("The crash report was not sent (HTTP)"), std::string::npos) << r.Output;
    EXPECT_EQ(r.Output.find("Reinstalling"), std::string::npos) << r.Output;
}

// The helper dies while it delivers (a second crash on the way): the report was stored but not
// sent; the next start offers it again and sends it, without storing it twice.
TEST(CrashProgram, AReportStoredButNotSentIsOfferedAgainAtTheNextStart) {
    TempDir dir;
    const std::string exe = programWithOptions(dir, std::string(kQuietIni) +
                                                        "WebSendMode=1\nWebURL=http://127.0.0.1:1/upload\nWebPort=1\n");
    const auto privateFolders = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("TrivaneLog-", 0) == 0) ++n;
        return n;
    };
    const ChildRun first = run({exe, "segv"}, dir.str(), {"QM_FIXTURE_HELPER_DIES_SENDING=1"});
    ASSERT_TRUE(first.Finished) << first.Output;
    EXPECT_EQ(first.Signal, SIGSEGV) << first.Output;
    EXPECT_EQ(CountReports(logBeside(dir)), 1) << first.Output;
    EXPECT_EQ(first.Output.find("was not sent"), std::string::npos) << first.Output;
    EXPECT_EQ(privateFolders(), 1);
    const ChildRun second = run({exe, "start"}, dir.str());
    ASSERT_TRUE(second.Finished) << second.Output;
    EXPECT_EQ(second.ExitCode, 0) << second.Output;
    EXPECT_NE(second.Output.find("The crash report was not sent (HTTP)"), std::string::npos) << second.Output;
    EXPECT_EQ(CountReports(logBeside(dir)), 1) << second.Output;
    EXPECT_EQ(privateFolders(), 0);
}

// A SIGSEGV sent by another process is reported as sent by it, not as a memory fault.
TEST(CrashProgram, SignalSentByAnotherProcessNamesTheSender) {
    TempDir dir;
    const std::string exe = programWithOptions(dir, kQuietIni);
    ChildRun r = signalledWhileWaiting(dir, exe, SIGSEGV);
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Signal, SIGSEGV);
    const std::string log = logBeside(dir);
    ASSERT_EQ(CountReports(log), 1);
    const std::string message = item(log, "2.6");
    EXPECT_NE(message.find("sent by process " + std::to_string(getpid())), std::string::npos) << message;
    EXPECT_EQ(message.find("of address"), std::string::npos) << message;
}

// A library loaded into the program reaches the component only through the program's exports:
// the program's handlers answer its events, and its exception is reported once.
TEST(CrashProgram, LibraryHandsItsExceptionToTheProgram) {
    TempDir dir;
    const std::string exe = programWithOptions(dir, kQuietIni);
    ChildRun r = run({exe, "library", QM_CRASH_EXPORT_LIBRARY}, dir.str());
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_EQ(TempDir::read(dir.path() / "library.txt"), "custom data: Library=probe\nProgram=fixture\n"
                                                         "language exception: 1\n"
                                                         "caller shows it: 0\n"
                                                         "version: 6024\n"
                                                         "signal: EAccessViolation, language exception: 0\n");
    EXPECT_EQ(TempDir::read(dir.path() / "events.txt"),
              "notify ELibraryEvent asked by the library\nnotify std::runtime_error raised in the library\n");
    const std::string log = logBeside(dir);
    ASSERT_EQ(CountReports(log), 1);
    EXPECT_EQ(item(log, "2.5"), "std::runtime_error");
    EXPECT_EQ(item(log, "2.6"), "raised in the library.");
    EXPECT_NE(log.find("failInLibrary"), std::string::npos) << log.substr(0, 4000);
}

// A library that carries its own copy of the component publishes its options under its name; what
// goes wrong in it (a caught exception it hands over, a throw out of it, a fault, a throw in its
// thread) is reported by the program with the library's options: here into the library's own log.
// Its mapping goes with the library; one a crash left behind goes at the program's next start.
TEST(CrashProgram, LibraryWithItsOwnComponentIsReportedWithItsOptions) {
    struct Case {
        const char* How;
        int Signal, ExitCode; // how the program ends
        bool RunsOn;          // the report leaves the program running (its finalization runs)
        const char* ClassName;
        const char* Message; // how item 2.6 begins
        const char* Frame;   // a procedure of the library the call stack names
    };
    // The run time raising or faulting for the library (std::vector::at, libc's strlen) counts as
    // the library: its first caller outside the run time is.
    const char* range = "vector::_M_range_check: __n (which is 3) >= this->size() (which is 0)";
    for (const Case& c :
         {Case{"caught", 0, 0, true, "std::runtime_error", "caught in the module.", "failInModule"},
          Case{"at-caught", 0, 0, true, "std::out_of_range", range, "outOfRangeInModule"},
          Case{"throw", 0, 1, false, "std::runtime_error", "thrown out of the module.", "failInModule"},
          Case{"at-throw", 0, 1, false, "std::out_of_range", range, "outOfRangeInModule"},
          Case{"fault", SIGSEGV, -1, false, "EAccessViolation", nullptr, "faultInModule"},
          Case{"libc-fault", SIGSEGV, -1, false, "EAccessViolation", nullptr, "libcFaultInModule"},
          Case{"thread", 0, 1, false, "std::runtime_error", "thrown in the module's thread.", "failInModule"}}) {
        SCOPED_TRACE(c.How);
        TempDir dir;
        const std::string exe = programWithOptions(dir, kQuietIni);
        const std::string lib = dir.str() + "/libmodule.so", moduleLog = dir.str() + "/module.tvf";
        std::filesystem::copy_file(QM_CRASH_MODULE_LIBRARY, lib);
        const std::string ini =
            dir.write("module.ini", "[Options]\nDialogType=0\nBehaviourOptions=0x50\nOutputPath=" + moduleLog + "\n")
                .string();
        ChildRun tool = run({QM_CRASH_SYMBOLS_TOOL, lib, "--options-ini", ini}, dir.str());
        ASSERT_EQ(tool.ExitCode, 0) << tool.Output;

        const std::string out = dir.str() + "/output.txt";
        const pid_t pid = start({exe, "module", lib, c.How}, dir.str(), out);
        const ChildRun r = finish(pid, out);
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.Signal, c.Signal) << r.Output;
        if (c.ExitCode >= 0) {
            EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Output;
        }
        const std::string notes = TempDir::read(dir.path() / "module.txt");
        std::smatch m;
        ASSERT_TRUE(
            std::regex_search(notes, m, std::regex("active: 1\nmapping: /([0-9A-F]{8})([0-9A-F]{16})\nnote: \n")))
            << notes;
        EXPECT_EQ(std::stoi(m[1].str(), nullptr, 16), pid);
        const std::string name = "/dev/shm/" + m[1].str() + m[2].str();

        const std::string log = TempDir::read(moduleLog);
        ASSERT_EQ(CountReports(log), 1) << r.Output;
        EXPECT_EQ(CountReports(logBeside(dir)), 0);
        EXPECT_EQ(item(log, "2.5"), c.ClassName);
        if (c.Message) {
            EXPECT_EQ(item(log, "2.6").rfind(c.Message, 0), 0u) << item(log, "2.6");
        }
        EXPECT_NE(log.find(c.Frame), std::string::npos) << log.substr(0, 4000);
        if (c.RunsOn) {
            EXPECT_FALSE(std::filesystem::exists(name));
        } else {
            // A crashed run leaves its mapping for the next start to remove. Any start of the
            // program on this machine may be that one (tests beside this one start it too), so
            // only what a start leaves is asserted: the mapping existed while the run lived (its
            // note names it).
            EXPECT_EQ(run({exe, "start"}, dir.str()).ExitCode, 0);
            EXPECT_FALSE(std::filesystem::exists(name));
        }
    }
}

// Two libraries that each carry their own copy of the component, built as an author builds them
// (both export the same probe) and loaded RTLD_GLOBAL one after the other: each copy stays its
// library's own (its own mapping and options), and the second's caught exception is reported with
// the second's options alone.
namespace {

// The two author libraries copied into dir, each with its options applied as the README says and
// its own log ("copy0.tvf", "copy1.tvf").
void placeLibraryCopies(const TempDir& dir, std::vector<std::string>& libs, std::vector<std::string>& logs) {
    for (const char* copy : {QM_CRASH_MODULE_COPY_A, QM_CRASH_MODULE_COPY_B}) {
        const std::string n = std::to_string(libs.size());
        libs.push_back(dir.str() + "/libcopy" + n + ".so");
        logs.push_back(dir.str() + "/copy" + n + ".tvf");
        std::filesystem::copy_file(copy, libs.back());
        const std::string ini =
            dir.write("copy" + n + ".ini",
                      "[Options]\nDialogType=0\nBehaviourOptions=0x50\nOutputPath=" + logs.back() + "\n")
                .string();
        ChildRun tool = run({QM_CRASH_SYMBOLS_TOOL, libs.back(), "--options-ini", ini}, dir.str());
        ASSERT_EQ(tool.ExitCode, 0) << tool.Output;
    }
}

} // namespace

TEST(CrashProgram, TwoLibrariesCarryingTheComponentKeepTheirOwnCopies) {
    TempDir dir;
    const std::string exe = programWithOptions(dir, kQuietIni);
    std::vector<std::string> libs, logs;
    ASSERT_NO_FATAL_FAILURE(placeLibraryCopies(dir, libs, logs));
    const std::string out = dir.str() + "/output.txt";
    const ChildRun r = finish(start({exe, "modules", libs[0], libs[1], "caught"}, dir.str(), out), out);
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Signal, 0) << r.Output;
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<std::string> names;
    for (const char* notes : {"module-first.txt", "module.txt"}) {
        const std::string text = TempDir::read(dir.path() / notes);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, std::regex("active: 1\nmapping: (/[0-9A-F]{24})\nnote: \n"))) << text;
        names.push_back(m[1].str());
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(CountReports(TempDir::read(logs[0])), 0);
    EXPECT_EQ(CountReports(logBeside(dir)), 0);
    const std::string log = TempDir::read(logs[1]);
    ASSERT_EQ(CountReports(log), 1) << r.Output;
    EXPECT_EQ(item(log, "2.6"), "caught in the module.");
}

// A library changes its own options at run time (its log's path, in one update or through one
// setter) and goes wrong: the report follows the change, to the new path alone. The other library's
// options stay as they were: its caught exception afterwards still goes to its own log. A change too
// large to publish is named by the library's note, and the report keeps the options before it.
TEST(CrashProgram, LibraryChangesItsOptionsAtRunTime) {
    struct Case {
        const char* How;
        int Signal, ExitCode;
        int FirstReports; // the other library's, in its own log
        const char* Message;
        bool Published = true;
    };
    const Case cases[] = {Case{"moved-caught", 0, 0, 1, "caught in the module."},
                          Case{"moved-throw", 0, 1, 0, "thrown out of the module."},
                          Case{"moved-fault", SIGSEGV, -1, 0, nullptr},
                          Case{"oversized-caught", 0, 0, 1, "caught in the module.", false}};
    std::vector<TempDir> dirs(std::size(cases));
    std::vector<std::vector<std::string>> libs(std::size(cases)), logs(std::size(cases));
    std::vector<pid_t> pids;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string exe = programWithOptions(dirs[i], kQuietIni);
        ASSERT_NO_FATAL_FAILURE(placeLibraryCopies(dirs[i], libs[i], logs[i]));
        pids.push_back(start({exe, "modules", libs[i][0], libs[i][1], cases[i].How}, dirs[i].str(),
                             dirs[i].str() + "/output.txt"));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.How);
        const TempDir& dir = dirs[i];
        const ChildRun r = finish(pids[i], dir.str() + "/output.txt");
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.Signal, c.Signal) << r.Output;
        if (c.ExitCode >= 0) {
            EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Output;
        }
        const std::string notes = TempDir::read(dir.path() / "module.txt");
        EXPECT_EQ(notes.find("未能发布") == std::string::npos, c.Published) << notes;
        EXPECT_EQ(CountReports(logBeside(dir)), 0);
        const std::string before = TempDir::read(logs[i][1]), after = TempDir::read(dir.path() / "moved.tvf");
        EXPECT_EQ(CountReports(c.Published ? before : after), 0);
        const std::string& reported = c.Published ? after : before;
        ASSERT_EQ(CountReports(reported), 1) << r.Output;
        EXPECT_EQ(item(reported, "2.5"), c.Message ? "std::runtime_error" : "EAccessViolation");
        if (c.Message) {
            EXPECT_EQ(item(reported, "2.6"), c.Message);
        }
        const std::string first = TempDir::read(logs[i][0]);
        EXPECT_EQ(CountReports(first), c.FirstReports);
        if (c.FirstReports) {
            EXPECT_EQ(item(first, "2.6"), "caught in the module.");
        }
    }
}

// The leak catcher runs only when the program's options switch it on, and reports overruns and
// blocks freed twice only when they ask for that too.
TEST(CrashProgram, LeakCatcherFollowsTheOptions) {
    struct Case {
        const char* Mode;
        const char* Switches;
        const char* Type; // nullptr: no report
    };
    const Case cases[] = {Case{"leak", "0x00", nullptr}, Case{"leak", "0x01", "EMemoryLeak"},
                          Case{"overrun", "0x01", nullptr}, Case{"overrun", "0x11", "EMemoryOverrun"},
                          Case{"doublefree", "0x11", "EMultiFree"}};
    // Each case in a folder of its own: all of them side by side.
    std::vector<TempDir> dirs(std::size(cases));
    std::vector<pid_t> pids;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string exe =
            programWithOptions(dirs[i], std::string(kQuietIni) + "LeakCatcher=" + cases[i].Switches + "\n");
        pids.push_back(start({exe, cases[i].Mode}, dirs[i].str(), dirs[i].str() + "/output.txt"));
    }
    std::vector<ChildRun> ends;
    for (size_t i = 0; i < pids.size(); ++i) ends.push_back(finish(pids[i], dirs[i].str() + "/output.txt"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.Mode) + " " + c.Switches);
        const TempDir& dir = dirs[i];
        const ChildRun& r = ends[i];
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.ExitCode, 0) << r.Output;
        const std::string log = logBeside(dir);
        // The report of the kind the case is about (leaks of the start-up may come along at exit).
        const std::string type = c.Type ? c.Type : std::string(c.Mode) == "leak" ? "EMemoryLeak" : "EMemoryOverrun";
        const bool reported = std::regex_search(log, std::regex("\r\n  2\\.5 [^:]*: " + type + "\r\n"));
        EXPECT_EQ(reported, c.Type != nullptr) << log.substr(0, 3000);
    }
}

namespace {

// The program's stand-in waiting in Dir with Env; once it is ready, before() runs, then the test
// sends it SIGSEGV.
ChildRun crashedWhileWaiting(const TempDir& dir, const std::string& exe, const std::vector<std::string>& env,
                             const std::function<void()>& before, const char* mode = "wait") {
    const std::string out = dir.str() + "/output.txt";
    std::filesystem::remove(dir.path() / "ready");
    const pid_t pid = qmtest::Spawn({exe, mode}, env, out, "", true);
    if (pid <= 0) return {};
    for (int i = 0; i < kHangSeconds * 100 && !std::filesystem::exists(dir.path() / "ready"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    before();
    kill(pid, SIGSEGV);
    return finish(pid, out);
}

std::vector<std::string> privateFolders(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("TrivaneLog-", 0) == 0) found.push_back(e.path().string());
    return found;
}

} // namespace

// The crash's files never depend on room in $TMPDIR: room is reserved there at start, a folder
// full at start sends them to the runtime folder, and a capture that could not be written at all
// still leaves the program, the signal and the time in the log, and says so. In a child process
// with a small file system as $TMPDIR.
TEST(CrashProgram, AFullTemporaryFolderLosesNoCrash) {
    QMTEST_NEED_SMALL_DISK(qmtest::CanMountSmallDisks());
    struct Case {
        const char* Name;
        const char* Size;
        bool FullAtStart, RuntimeFolder, Whole;
        const char* Mode = "wait"; // "wait-threads": 50 threads more
        bool Marked = false;       // the report says its crash data is incomplete
    };
    for (const Case& c :
         {Case{"filled after start", "8m", false, false, true}, Case{"full at start", "8m", true, true, true},
          Case{"no room for the reserve, filled after start", "1m", false, false, false},
          Case{"filled after start, 50 threads", "8m", false, false, true, "wait-threads", true}}) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::string exe = programWithOptions(dir, kQuietIni);
        const std::string temp = dir.str() + "/tmp", runtime = dir.str() + "/run";
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(temp);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        std::vector<std::string> settings{"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + temp, "HOME=" + dir.str()};
        if (c.RuntimeFolder) settings.push_back("XDG_RUNTIME_DIR=" + runtime);
        const std::vector<std::string> env = qmtest::CrashProgramEnvironment(settings, {"XDG_RUNTIME_DIR="});
        EXPECT_TRUE(qmtest::InChildWithSmallDisk(temp, c.Size, [&](qmtest::ChildChecks& check) {
            if (c.FullAtStart) qmtest::FillDisk(temp);
            const ChildRun r = crashedWhileWaiting(
                dir, exe, env,
                [&] {
                    if (!c.FullAtStart) qmtest::FillDisk(temp);
                },
                c.Mode);
            check(r.Finished && r.Signal == SIGSEGV, "ended by its signal: " + r.Output);
            const std::string log = logBeside(dir);
            check(CountReports(log) == 1, "one report: " + r.Output);
            check(item(log, "2.5") == "EAccessViolation", "type " + item(log, "2.5"));
            const bool stack = log.find("app_fixture.cpp") != std::string::npos;
            const bool told = item(log, "2.6").find("could not be written or read") != std::string::npos &&
                              r.Output.find("could not be written or read") != std::string::npos;
            check(stack == c.Whole, "call stack: " + std::to_string(stack));
            check(told != c.Whole, "the missing capture said: " + item(log, "2.6") + "\n" + r.Output);
            const bool marked = item(log, "2.6").find("[现场数据不完整：") != std::string::npos &&
                                r.Output.find("The crash data is incomplete") != std::string::npos;
            check(marked == c.Marked, "incomplete data said: " + item(log, "2.6") + "\n" + r.Output);
            check(log.find("libc.so") != std::string::npos || !c.Whole, "modules listed");
            check(privateFolders(temp).empty() && privateFolders(runtime).empty(), "private folders left");
        }));
    }
}

// Both temporary folders full at start: the crash's files go to /dev/shm, else to a folder of the
// user's data, and the single-instance lock follows them there, so a second start still finds the
// first. With every folder full the program says at start that no report can be kept. In a child
// process with small file systems at $TMPDIR, the runtime folder, /dev/shm and the data folder.
TEST(CrashProgram, BothTemporaryFoldersFullAtStartLoseNoCrash) {
    QMTEST_NEED_SMALL_DISK(qmtest::CanMountSmallDisks());
    struct Case {
        const char* Name;
        bool ShmFull, DataFull;
    };
    for (const Case& c : {Case{"both temporary folders full", false, false}, Case{"/dev/shm full too", true, false},
                          Case{"every folder full", true, true}}) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::string exe = programWithOptions(dir, kQuietIni);
        const std::string temp = dir.str() + "/tmp", runtime = dir.str() + "/run", data = dir.str() + "/data";
        for (const std::string& f : {temp, runtime, data}) std::filesystem::create_directories(f);
        const std::vector<std::string> env =
            qmtest::CrashProgramEnvironment({"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + temp, "HOME=" + dir.str(),
                                             "XDG_RUNTIME_DIR=" + runtime, "XDG_DATA_HOME=" + data});
        const bool toShm = !c.ShmFull, kept = !c.DataFull;
        const std::string captures = toShm ? "/dev/shm" : data + "/TrivaneLog/run";
        const std::string lock = toShm ? "/dev/shm/qilmora-" + std::to_string(geteuid()) + "/qilmora.lock"
                                       : data + "/qilmora/run/qilmora.lock";
        EXPECT_TRUE(qmtest::InChildWithSmallDisk(temp, "1m", [&](qmtest::ChildChecks& check) {
            check(qmtest::MountAnotherSmallDisk(runtime, "size=1m,mode=0700") &&
                      qmtest::MountAnotherSmallDisk("/dev/shm", "size=1m,mode=1777") &&
                      (!c.DataFull || qmtest::MountAnotherSmallDisk(data, "size=1m,mode=0700")),
                  "small disks mounted");
            for (const std::string& f : {temp, runtime}) qmtest::FillDisk(f);
            if (c.ShmFull) qmtest::FillDisk("/dev/shm");
            if (c.DataFull) qmtest::FillDisk(data);
            size_t folders = 0;
            bool locked = false;
            ChildRun second;
            const ChildRun r = crashedWhileWaiting(
                dir, exe, env,
                [&] {
                    folders = privateFolders(captures).size();
                    locked = std::filesystem::exists(lock);
                    const std::string out = dir.str() + "/second.txt";
                    second = finish(qmtest::Spawn({exe, "instance"}, env, out, "", true), out);
                },
                "instance-wait");
            check(r.Finished && r.Signal == SIGSEGV, "ended by its signal: " + r.Output);
            check(folders == (kept ? 1u : 0u), "private folders in " + captures + ": " + std::to_string(folders));
            check(locked == kept, "lock at " + lock + ": " + std::to_string(locked));
            // A second start finds the first (and comes to the front there); unguarded without a lock.
            const std::string instance = TempDir::read(dir.path() / "instance.txt");
            check(instance == (kept ? "first instance-wait\nended 0\n" : "first instance-wait\nfirst instance\n"),
                  "second start: " + instance + second.Output);
            const std::string log = logBeside(dir);
            check(CountReports(log) == (kept ? 1 : 0), "reports: " + r.Output);
            check(!kept || log.find("app_fixture.cpp") != std::string::npos, "call stack");
            const std::string told = TempDir::read(dir.path() / "messages.txt");
            check((told.find("程序出错时将无法保存错误报告") != std::string::npos) == !kept, "told at start: " + told);
            check(privateFolders(captures).empty(), "private folders left");
        }));
    }
}

// The log's folder and the data folder full on one disk and no send way: the crash data is kept
// and the clerk is told where; a start while the disk is still full offers it again and keeps it,
// the first start with room stores the report and lets the crash data go.
TEST(CrashProgram, AReportStoredNowhereKeepsItsCrashDataUntilAStartStoresIt) {
    QMTEST_NEED_SMALL_DISK(qmtest::CanMountSmallDisks());
    TempDir dir;
    const std::string full = dir.str() + "/full", logs = full + "/logs", data = full + "/data";
    std::filesystem::create_directories(full);
    const std::string exe = programWithOptions(dir, "[Options]\nDialogType=2\nOutputPath=" + logs + "\n");
    const std::string seen = dir.str() + "/seen.txt";
    const std::vector<std::string> env{"XDG_DATA_HOME=" + data, "QM_CRASH_DIALOG_ANSWER=dontsend",
                                       "QM_CRASH_DIALOG_SEEN=" + seen};
    EXPECT_TRUE(qmtest::InChildWithSmallDisk(full, "1m", [&](qmtest::ChildChecks& check) {
        for (const std::string& f : {logs, data}) std::filesystem::create_directories(f);
        qmtest::FillDisk(full);
        // The capture folders waiting in the temporary folder.
        auto waiting = [&] {
            std::vector<std::string> found;
            for (const std::string& folder : privateFolders(dir.str()))
                for (const auto& e : std::filesystem::directory_iterator(folder))
                    if (e.path().filename().string().rfind("capture-", 0) == 0 &&
                        std::filesystem::exists(e.path() / "exception.bin"))
                        found.push_back(e.path().string());
            return found;
        };
        const ChildRun crashed = run({exe, "throw"}, dir.str(), env);
        check(crashed.Finished, "the crashed program ended");
        const std::vector<std::string> kept = waiting();
        check(kept.size() == 1, "crash data kept: " + std::to_string(kept.size()) + "\n" + crashed.Output);
        const std::string told = TempDir::read(seen);
        check(!kept.empty() && told.find("错误报告未能保存：现场数据保留在 " + kept[0] +
                                         "，下次启动程序时将再次报告。") != std::string::npos,
              "the clerk told where: " + told);
        std::filesystem::remove(seen);
        // Still full: offered again, kept again.
        check(run({exe, "start"}, dir.str(), env).ExitCode == 0, "a start while the disk is full");
        check(waiting() == kept, "kept through a start without room");
        check(TempDir::read(seen).find("现场数据保留在 " + (kept.empty() ? "" : kept[0])) != std::string::npos,
              "told again: " + TempDir::read(seen));
        std::filesystem::remove(full + "/filler");
        const ChildRun stored = run({exe, "start"}, dir.str(), env);
        check(stored.ExitCode == 0, "a start with room");
        const std::string log = TempDir::read(logs + "/qilmora.tvf");
        check(CountReports(log) == 1, "stored once: " + stored.Output);
        check(item(log, "2.6") == "boom.", "its message: " + item(log, "2.6"));
        check(waiting().empty() && privateFolders(dir.str()).empty(), "the crash data gone once stored");
    }));
}

// While a crash report's dialog is open, a second start is never silent: a program that dies after
// its report has given the single-instance lock up (the second start runs), one that goes on
// after it can't answer now, and the second start says so.
TEST(CrashProgram, ASecondStartWhileACrashDialogIsOpenIsNeverSilent) {
    struct Case {
        const char* Mode;
        const char* Second; // what the second start wrote in "instance.txt"
        int ExitCode;
        bool Told; // the busy message
    };
    for (const Case& c :
         {Case{"instance-segv", "first instance", 0, false}, Case{"instance-slot", "ended 1", 1, true}}) {
        SCOPED_TRACE(c.Mode);
        TempDir dir;
        const std::string exe = programWithOptions(dir, "[Options]\nDialogType=2\n");
        const std::string runtime = dir.str() + "/run", seen = dir.str() + "/seen.txt";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime, "QM_CRASH_DIALOG_ANSWER=wait",
                                           "QM_CRASH_DIALOG_SEEN=" + seen};
        const pid_t first = start({exe, c.Mode}, dir.str(), dir.str() + "/first.txt", env);
        ASSERT_GT(first, 0);
        for (int i = 0; i < 6000 && TempDir::read(seen).find("classic") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_NE(TempDir::read(seen).find("classic"), std::string::npos) << TempDir::read(dir.path() / "first.txt");
        const ChildRun second = run({exe, "instance"}, dir.str(), env);
        EXPECT_TRUE(second.Finished);
        EXPECT_EQ(second.ExitCode, c.ExitCode) << second.Output;
        EXPECT_EQ(TempDir::read(dir.path() / "instance.txt"), std::string("first ") + c.Mode + "\n" + c.Second + "\n");
        const std::string told = TempDir::read(dir.path() / "messages.txt");
        EXPECT_EQ(told.find("可能正在显示错误报告") != std::string::npos, c.Told) << told;
        // The dialog left open: its helper and the program go.
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            const std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(e.path() / "stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const size_t paren = text.rfind(')');
            if (paren == std::string::npos) continue;
            std::istringstream fields(text.substr(paren + 2));
            std::string state;
            long parent = 0;
            if (fields >> state >> parent && parent == first) kill(std::stoi(name), SIGKILL);
        }
        kill(first, SIGKILL);
        finish(first, dir.str() + "/first.txt");
    }
}

// A link at the log's name is never followed: a dangling one makes no file where it points, one to
// another file leaves that file as it was; the log takes the link's place, owner-only.
TEST(CrashProgram, ALinkAtTheLogsNameIsNeverFollowed) {
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "dangling" : "to another file");
        TempDir dir;
        const std::string exe = programWithOptions(dir, kQuietIni);
        const std::filesystem::path target = dir.path() / "elsewhere.txt", log = dir.path() / "qilmora.tvf";
        if (!dangling) {
            dir.write("elsewhere.txt", "not a log\n");
            std::filesystem::permissions(target, std::filesystem::perms(0644));
        }
        std::filesystem::create_symlink(target, log);
        const ChildRun r = run({exe, "throw"}, dir.str());
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(std::filesystem::exists(target), !dangling);
        if (!dangling) {
            EXPECT_EQ(TempDir::read(target), "not a log\n");
            EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0644));
        }
        struct stat st {};
        ASSERT_EQ(lstat(log.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(CountReports(logBeside(dir)), 1) << r.Output;
    }
}

// A terminal's control characters in an exception's message or the program's arguments never reach
// the log; the arguments keep their bounds.
TEST(CrashProgram, ControlCharactersOfMessagesAndArgumentsAreCleaned) {
    TempDir dir;
    const std::string exe = programWithOptions(dir, kQuietIni);
    const ChildRun r = run({exe, "throw-escape", "two words", "\x1b]0;title\x07", "",
                            "\xC2\x9B"
                            "31m",
                            "\xE2\x81\xA6iso\xE2\x81\xA9", "\xE2\x80\x8Fmark",
                            "line\xE2\x80\xA8"
                            "break",
                            "\xFE\xC3"},
                           dir.str());
    ASSERT_TRUE(r.Finished);
    const std::string log = logBeside(dir);
    ASSERT_EQ(CountReports(log), 1) << r.Output;
    EXPECT_EQ(item(log, "2.6"), "red ?[31mboom? ?next ?evil \xEF\xBF\xBD end.");
    EXPECT_EQ(item(log, "1.4"), "throw-escape \"two words\" ?]0;title? \"\" ?31m ?iso? ?mark line?break "
                                "\xEF\xBF\xBD\xEF\xBF\xBD");
    for (const char* hidden : {"\x1b", "\x07", "\xC2\x85", "\xC2\x9B", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x80\xA8"})
        EXPECT_EQ(log.find(hidden), std::string::npos) << hidden;
}

// A crash whose helper never ran (the program file was replaced) is offered at the next start as
// one of an earlier run, with when it happened and the arguments that run had, and without the
// restart offer (the program runs already).
TEST(CrashProgram, ACrashOfAnEarlierRunIsOfferedAsSuch) {
    TempDir dir;
    const std::string exe = programWithOptions(dir, "[Options]\nDialogType=2\n");
    const ChildRun crashed = run({exe, "moved-segv", "two words", "\x1b[31mred"}, dir.str());
    ASSERT_TRUE(crashed.Finished);
    EXPECT_EQ(crashed.Signal, SIGSEGV);
    EXPECT_EQ(logBeside(dir), "");
    std::filesystem::copy_file(exe + ".moved", exe);
    const std::string offered = dir.str() + "/offered.txt";
    const ChildRun next =
        run({exe, "start"}, dir.str(), {"QM_CRASH_DIALOG_ANSWER=dontsend", "QM_CRASH_DIALOG_MESSAGE=" + offered});
    EXPECT_EQ(next.ExitCode, 0) << next.Output;
    const std::string log = logBeside(dir);
    ASSERT_EQ(CountReports(log), 1);
    EXPECT_EQ(item(log, "1.4"), "moved-segv \"two words\" ?[31mred");
    const std::string said = TempDir::read(offered);
    EXPECT_TRUE(std::regex_search(said, std::regex("^程序在之前的一次运行中出错（\\d{4}-\\d\\d-\\d\\d "
                                                   "\\d\\d:\\d\\d:\\d\\d）：\n")))
        << said;
    EXPECT_NE(said.find("\nrestart offered: no\n"), std::string::npos) << said;
}

// The mail client reads its attachment when it likes, here 2 s after it was started (its copy appears
// whole, by a rename, so that the test never reads it half written): the zip
// waits beside the log, owner-only, until the program's next start. When the mail client can't be
// started, no copy is left for it, and the unsent zip the options keep stays at the next start.
TEST(CrashProgram, TheMailClientsAttachmentWaitsUntilTheNextStart) {
    for (const bool clientRuns : {true, false}) {
        SCOPED_TRACE(clientRuns ? "mail client started" : "mail client failed");
        TempDir dir;
        const std::string exe = programWithOptions(dir, "[Options]\nDialogType=0\nEmailSendMode=1\n"
                                                        "EmailAddresses=support@example.invalid\n"
                                                        "BehaviourOptions=0x20\n");
        std::filesystem::create_directories(dir.path() / "bin");
        const std::string client =
            dir.write("bin/xdg-email", "#!/bin/sh\n"
                                       "for a; do [ \"$prev\" = --attach ] && file=\"$a\"; "
                                       "prev=\"$a\"; done\n"
                                       "printf %s \"$file\" > '" +
                                           dir.str() +
                                           "/attached.txt'\n"
                                           "(sleep 2; cp \"$file\" '" +
                                           dir.str() + "/read.part' && mv '" + dir.str() + "/read.part' '" + dir.str() +
                                           "/read.zip') >/dev/null 2>&1 &\n" + (clientRuns ? "" : "exit 1\n"))
                .string();
        const std::string opener = dir.write("bin/xdg-open", "#!/bin/sh\nexit 1\n").string();
        for (const auto& f : {client, opener}) std::filesystem::permissions(f, std::filesystem::perms::owner_all);
        const std::string path = "PATH=" + dir.str() + "/bin:" + std::getenv("PATH");
        const ChildRun r = run({exe, "throw"}, dir.str(), {path});
        ASSERT_TRUE(r.Finished);
        const std::string beside = dir.str() + "/BugReport.zip";
        if (clientRuns) {
            for (int i = 0; i < 6000 && !std::filesystem::exists(dir.path() / "read.zip"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(TempDir::read(dir.path() / "attached.txt"), beside) << r.Output;
            const std::string read = TempDir::read(dir.path() / "read.zip");
            EXPECT_EQ(read.substr(0, 4), std::string("PK\x03\x04", 4)) << "the reader found no zip";
            EXPECT_EQ(read, TempDir::read(beside));
        }
        // Beside the log: the copy handed over, or the unsent zip kept.
        EXPECT_EQ(std::filesystem::status(beside).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(run({exe, "start"}, dir.str(), {path}).ExitCode, 0);
        EXPECT_EQ(std::filesystem::exists(beside), !clientRuns);
        EXPECT_EQ(CountReports(logBeside(dir)), 1);
    }
}

// With the program's own (Chinese) options the detailed dialog shows the report's headings, list
// columns, thread captions, priorities and CPU labels in Chinese, while the stored report keeps
// its English ones.
TEST(CrashProgram, TheDetailedDialogShowsTheReportsOwnWordsInChinese) {
    using namespace qm::crash;
    TempDir dir;
    const std::string ini = "[Options]\nDialogType=0\nLogSet=0x31\n";
    const std::string exe = programWithOptions(dir, ini);
    ASSERT_EQ(run({exe, "segv"}, dir.str()).Signal, SIGSEGV);
    const std::string log = logBeside(dir);
    ASSERT_EQ(CountReports(log), 1);
    // The stored report keeps the headings every deployment's reports share.
    for (const char* heading : {"\r\nModules Information:\r\n", "\r\nProcesses Information:\r\n",
                                "\r\nAssembler Information:\r\n", "\r\nRegisters:\r\n", "|*Exception Thread: ID="})
        EXPECT_NE(log.find(heading), std::string::npos) << heading;
    // The program's options, as the report helper has them.
    TTrivaneModuleOptions options;
    uint8_t leaks = 0;
    std::string error;
    ASSERT_TRUE(ApplyOptionsIni(TempDir::read(QM_CRASH_PROGRAM_INI), options, leaks, error)) << error;
    ASSERT_TRUE(ApplyOptionsIni(ini, options, leaks, error)) << error;
    CrashDialogData data = DialogDataFromReport(log, options);
    data.IniFile = dir.str() + "/TrivaneLog.ini";
    ASSERT_FALSE(data.CPUText.empty());
    CrashDialogState state;
    state.DialogType = 3;
    CrashDialogEvents events;
    DetailedCrashDialog dialog(data, options, state, events);
    auto* tabs = dialog.findChild<QTabWidget*>("tabs");
    ASSERT_EQ(tabs->count(), 6);
    // English words left: none but "ID" (names and values of the system are not checked here).
    const QRegularExpression english(QStringLiteral("[A-Za-z]{2,}"));
    const auto chinese = [&](QString s) { return !english.match(s.remove(QStringLiteral("ID"))).hasMatch(); };
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QWidget* page = tabs->widget(i);
        EXPECT_TRUE(chinese(tabs->tabText(i))) << tabs->tabText(i).toStdString();
        const auto* heading = page->findChild<QLabel*>();
        ASSERT_NE(heading, nullptr);
        EXPECT_TRUE(chinese(heading->text())) << "page " << i << ": " << heading->text().toStdString();
        if (auto* list = page->findChild<QTreeView*>("list")) {
            const QAbstractItemModel* m = list->model();
            for (int c = 0; c < m->columnCount(); ++c)
                EXPECT_TRUE(chinese(m->headerData(c, Qt::Horizontal).toString()))
                    << "page " << i << " column " << m->headerData(c, Qt::Horizontal).toString().toStdString();
            for (int r = 0; r < m->rowCount(); ++r) {
                const QString first = m->index(r, 0).data().toString();
                for (const char* word : {"Thread", "Priority", "Class", "Main"})
                    EXPECT_FALSE(first.contains(QLatin1String(word))) << first.toStdString();
                if (i == 3) { // a process's priority
                    const QString priority = m->index(r, 5).data().toString();
                    EXPECT_TRUE(priority.isEmpty() || chinese(priority)) << priority.toStdString();
                }
            }
        }
    }
    const QString listing = tabs->widget(4)->findChild<QTextEdit*>("text")->toPlainText();
    const QString cpu = tabs->widget(5)->findChild<QTextEdit*>("text")->toPlainText();
    EXPECT_TRUE(listing.startsWith(QStringLiteral("汇编信息:"))) << listing.left(100).toStdString();
    for (const char* label : {"寄存器:", "栈:", "内存转储:"})
        EXPECT_TRUE(cpu.contains(QString::fromUtf8(label))) << label;
    for (const char* label : {"Registers:", "Stack:", "Memory Dump:"})
        EXPECT_FALSE(cpu.contains(QLatin1String(label))) << label;
}

// FreezeTimeout=0 with the freeze switch on means never: the dump says so, and a GUI thread that
// stops answering for seconds is no freeze.
TEST(CrashProgram, AFreezeTimeOutOfZeroMeansNever) {
    TempDir dir;
    const std::string exe = programWithOptions(dir, std::string(kQuietIni) + "FreezeSwitch=1\nFreezeTimeout=0\n");
    EXPECT_NE(dump(exe, dir).find("; seconds without an answer before it counts as frozen (0 never: no freeze is "
                                  "reported)\nFreezeTimeout=0\n"),
              std::string::npos);
    const ChildRun r = run({exe, "freeze"}, dir.str(), {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_EQ(CountReports(logBeside(dir)), 0);
}

} // namespace crash_program_test
