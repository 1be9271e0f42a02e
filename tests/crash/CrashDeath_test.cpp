// Each kind of crash in a child process of the fixture program; the report it leaves in the log
// is checked: type, message, the crashing function with the line addr2line gives, every thread.
#include "crash/core/Options.h"
#include "crash/ui/CrashDialogs.h"
#include "crash/ui/ReportDialogData.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/Outside.h"
#include "tests/common/SmallDisk.h"
#include "tests/common/TempDir.h"
#include "tests/crash/ReportLog.h"

#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using crashtest::WithoutThreadsMissingMark;

using ChildResult = qmtest::ChildEnd;

std::string fixture() { return QM_CRASH_FIXTURE; }

// The fixture runs with sanitizer options that leave the fatal signals to the component.
pid_t startProgram(const std::string& exe, std::vector<std::string> args, const std::vector<std::string>& extraEnv,
                   const std::string& stdoutFile = "", const std::string& stderrFile = "") {
    std::vector<std::string> settings{"QT_QPA_PLATFORM=offscreen"};
    // The component's private folders land in the test's own folder (unless the run names one).
    const bool named =
        std::any_of(extraEnv.begin(), extraEnv.end(), [](const std::string& s) { return s.rfind("TMPDIR=", 0) == 0; });
    if (args.size() >= 2 && !named) settings.push_back("TMPDIR=" + args[1]);
    settings.insert(settings.end(), extraEnv.begin(), extraEnv.end());
    args.insert(args.begin(), exe);
    return qmtest::Spawn(args, qmtest::CrashProgramEnvironment(settings, {"TMPDIR="}), stdoutFile, stderrFile);
}

// A hang guard, not a time limit: a sanitized start on two busy cores may take minutes.
constexpr int kHangSeconds = 300;

ChildResult runProgram(const std::string& exe, std::vector<std::string> args, const std::vector<std::string>& extraEnv,
                       const std::string& stdoutFile = "", int limitSeconds = kHangSeconds,
                       const std::string& stderrFile = "") {
    const pid_t pid = startProgram(exe, std::move(args), extraEnv, stdoutFile, stderrFile);
    if (pid <= 0) return {};
    return qmtest::WaitForChild(pid, limitSeconds);
}

ChildResult runFixture(const std::string& mode, const std::string& folder) {
    return runProgram(fixture(), {mode, folder}, {});
}

// Runs of the fixture that don't depend on each other (each in a folder of its own), a few at a
// time, so that one run's pauses and its helper's start are spent beside the others'. Their ends,
// in the order given.
struct FixtureRun {
    std::vector<std::string> Args; // mode, folder
    std::vector<std::string> Env;
};
std::vector<ChildResult> runFixtures(const std::vector<FixtureRun>& runs, size_t width = 3) {
    std::vector<ChildResult> ends(runs.size());
    for (size_t at = 0; at < runs.size(); at += width) {
        std::vector<pid_t> pids;
        for (size_t i = at; i < std::min(runs.size(), at + width); ++i)
            pids.push_back(startProgram(fixture(), runs[i].Args, runs[i].Env));
        for (size_t i = 0; i < pids.size(); ++i)
            if (pids[i] > 0) ends[at + i] = qmtest::WaitForChild(pids[i], kHangSeconds);
    }
    return ends;
}

std::string logOf(const std::string& folder) { return qmtest::TempDir::read(folder + "/qm_crash_fixture.tvf"); }

using crashtest::CountReports;

std::string rawItem(const std::string& log, const std::string& number) {
    std::regex re("\r\n  " + std::regex_replace(number, std::regex("\\."), "\\.") + " [^:]*: ([^\r]*)");
    std::smatch m;
    return std::regex_search(log, m, re) ? m[1].str() : std::string("<missing>");
}

// An item as the cases expect it, without the mark of threads the capture could not wait for.
std::string item(const std::string& log, const std::string& number) {
    return WithoutThreadsMissingMark(rawItem(log, number));
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(row.substr(1));
    while (std::getline(in, cell, '|')) {
        size_t e = cell.find_last_not_of(' ');
        out.push_back(e == std::string::npos ? std::string() : cell.substr(0, e + 1));
    }
    return out;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// The first call-stack row of the exception's thread naming procedure; its line column must be
// what addr2line says for that address (less one for a return address).
void expectFrameMatchesAddr2line(const std::string& log, const std::string& procedure, bool returnAddress) {
    uint64_t base = 0;
    std::string frameAddress, frameLine;
    for (const auto& l : lines(log)) {
        if (l.size() < 2 || l[0] != '|') continue;
        auto c = cells(l);
        if (c.size() == 7 && c[1] == "qm_crash_fixture" && base == 0 && c[0].size() == 16 && c[4].empty() == false &&
            c[4].find('.') == std::string::npos && c[6].find('/') != std::string::npos) // module table
            base = std::stoull(c[0], nullptr, 16);
        if (c.size() == 6 && c[4] == procedure && frameAddress.empty()) {
            frameAddress = c[0];
            frameLine = c[5].substr(0, c[5].find('['));
        }
    }
    ASSERT_FALSE(frameAddress.empty()) << procedure << " missing from the call stack";
    ASSERT_NE(base, 0u);
    uint64_t link = std::stoull(frameAddress, nullptr, 16) - base - (returnAddress ? 1 : 0);
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(link));
    std::string out = run("addr2line -f -C -e '" + fixture() + "' " + hex);
    EXPECT_NE(out.find(procedure), std::string::npos) << out;
    EXPECT_NE(out.find("crash_fixture.cpp:" + frameLine), std::string::npos) << out << " vs line " << frameLine;
}

int threadCaptions(const std::string& log) {
    int n = 0;
    for (const auto& l : lines(log))
        if (l.find("Thread: ID=") != std::string::npos) ++n;
    return n;
}

struct Case {
    const char* Mode;
    int Signal; // 0: ends with ExitCode
    int ExitCode;
    const char* Type;
    const char* Message; // prefix
    const char* Procedure;
    bool ReturnAddress;
};

} // namespace

TEST(CrashDeath, EachKindLeavesOneReport) {
    ASSERT_FALSE(fixture().empty()) << "QM_CRASH_FIXTURE not set";
    const Case cases[] = {
        {"null", SIGSEGV, 0, "EAccessViolation", "Access violation at address ", "crashNullWrite", false},
        {"overflow", SIGSEGV, 0, "EStackOverflow", "Stack overflow.", "recurse", false},
        {"abort", SIGABRT, 0, "EAbort", "Abnormal program termination", "crashAbort", true},
        {"throw", 0, 1, "std::runtime_error", "boom.", "throwBoom", true},
        {"thread", 0, 1, "std::runtime_error", "boom.", "throwBoom", true},
        {"slot", 0, 0, "std::runtime_error", "boom.", "throwBoom", true},
        {"handled", 0, 0, "std::runtime_error", "boom.", "throwBoom", true},
        {"freeze", 0, 0, "EFrozenApplication", "The application seems to be frozen.", "blockGui", true},
    };
    std::vector<qmtest::TempDir> dirs(std::size(cases));
    std::vector<FixtureRun> runs;
    for (size_t i = 0; i < std::size(cases); ++i) runs.push_back({{cases[i].Mode, dirs[i].str()}, {}});
    const std::vector<ChildResult> ends = runFixtures(runs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const qmtest::TempDir& dir = dirs[i];
        SCOPED_TRACE(c.Mode);
        const ChildResult& r = ends[i];
        ASSERT_TRUE(r.Finished);
        if (c.Signal) EXPECT_EQ(r.Signal, c.Signal);
        else EXPECT_EQ(r.ExitCode, c.ExitCode);
        std::string log = logOf(dir.str());
        EXPECT_EQ(CountReports(log), 1);
        EXPECT_EQ(item(log, "2.5"), c.Type);
        EXPECT_EQ(item(log, "2.6").rfind(c.Message, 0), 0u) << item(log, "2.6");
        EXPECT_EQ(item(log, "2.8"), "1");
        EXPECT_GE(threadCaptions(log), 2) << "the idle thread is listed too";
        expectFrameMatchesAddr2line(log, c.Procedure, c.ReturnAddress);
        // The helper's screen (offscreen here) and the DHCP column, present or "No".
        EXPECT_TRUE(std::regex_match(item(log, "5.8"), std::regex("[0-9]+ x [0-9]+, [0-9]+ bit"))) << item(log, "5.8");
        EXPECT_TRUE(std::regex_match(item(log, "5.9"), std::regex("[0-9]+"))) << item(log, "5.9");
        EXPECT_TRUE(std::regex_match(item(log, "7.6"), std::regex("No|(ON|OFF) *( - (ON|OFF) *)*")))
            << item(log, "7.6");
        if (std::string(c.Mode) == "thread") {
            // The creator's stack: a "Calling Thread" group under the creator's own ID (the main
            // thread's), holding main, which started the thread.
            size_t group = log.find("|Calling Thread: ID=");
            ASSERT_NE(group, std::string::npos);
            const std::string caption = log.substr(group, log.find("\r\n", group) - group);
            EXPECT_NE(caption.find("; [Main]"), std::string::npos) << caption;
            size_t end = log.find("\r\n\r\n", group);
            EXPECT_NE(log.substr(group, end - group).find("|main "), std::string::npos);
        }
    }
}

// The program's event handlers: the notify events in the program (a handled exception of the main
// thread counts as unhandled while bit 6 is set, as by default; a handler may keep the component
// out), the action and error events of the report in the helper (a handler may refuse the save).
TEST(CrashDeath, EventHandlersSeeTheFlow) {
    ASSERT_FALSE(fixture().empty());
    struct EventCase {
        const char* Mode;
        const char* Veto;
        int ExitCode;
        int Reports;
        const char* Events;
    };
    const EventCase cases[] = {
        {"handled", "", 0, 1, "notify std::runtime_error\naction 2 boom.\naction 3 boom.\n"},
        {"handled-nobit6", "", 0, 1, "handled-notify std::runtime_error\naction 2 boom.\naction 3 boom.\n"},
        {"handled-thread", "", 0, 1, "handled-notify std::runtime_error\naction 2 boom.\naction 3 boom.\n"},
        {"throw", "", 1, 1, "notify std::runtime_error\naction 2 boom.\naction 3 boom.\n"},
        {"handled-nobit6", "notify", 0, 0, "handled-notify std::runtime_error\n"},
        {"handled-nobit6", "save", 0, 0,
         "handled-notify std::runtime_error\naction 2 boom.\nerror 2\naction 3 boom.\n"},
    };
    std::vector<qmtest::TempDir> dirs(std::size(cases));
    std::vector<FixtureRun> runs;
    for (size_t i = 0; i < std::size(cases); ++i)
        runs.push_back({{cases[i].Mode, dirs[i].str()},
                        {"QM_FIXTURE_EVENTS=" + dirs[i].str() + "/events.txt",
                         std::string("QM_FIXTURE_EVENTS_VETO=") + cases[i].Veto}});
    const std::vector<ChildResult> ends = runFixtures(runs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const EventCase& c = cases[i];
        const qmtest::TempDir& dir = dirs[i];
        SCOPED_TRACE(std::string(c.Mode) + " veto=" + c.Veto);
        const std::string events = dir.str() + "/events.txt";
        const ChildResult& r = ends[i];
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.ExitCode, c.ExitCode);
        EXPECT_EQ(CountReports(logOf(dir.str())), c.Reports);
        EXPECT_EQ(WithoutThreadsMissingMark(qmtest::TempDir::read(events)), c.Events);
    }
}

// The automatic action: the third report within the minute ends the program.
TEST(CrashDeath, ErrorCountLimitEndsTheProgram) {
    ASSERT_FALSE(fixture().empty());
    qmtest::TempDir dir;
    ChildResult r = runFixture("limit", dir.str());
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "survived.txt"));
    const std::string log = logOf(dir.str());
    EXPECT_EQ(CountReports(log), 2);
    EXPECT_EQ(item(log, "2.8"), "2") << "boom, other, boom";
}

// A console program asking for a dialog gets the message and the report on its standard error,
// between the before- and after-dialog events; the report is saved as well.
TEST(CrashDeath, ConsoleProgramPrintsTheReport) {
    ASSERT_FALSE(fixture().empty());
    qmtest::TempDir dir;
    const std::string err = dir.str() + "/stderr.txt", events = dir.str() + "/events.txt";
    ChildResult r =
        runProgram(fixture(), {"console", dir.str()}, {"QM_FIXTURE_EVENTS=" + events}, "", kHangSeconds, err);
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.ExitCode, 1);
    const std::string printed = WithoutThreadsMissingMark(qmtest::TempDir::read(err));
    EXPECT_NE(printed.find("boom.\r\n\r\nTrivaneLog 6.0.24\r\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Call Stack Information:"), std::string::npos);
    EXPECT_EQ(CountReports(logOf(dir.str())), 1);
    // The report is stored (actions 2 and 3) before anything is shown (0 and 1).
    EXPECT_EQ(WithoutThreadsMissingMark(qmtest::TempDir::read(events)),
              "notify std::runtime_error\naction 2 boom.\naction 3 boom.\naction 0 boom.\naction 1 boom.\n");
}

TEST(CrashDeath, ComponentOffLeavesNothing) {
    ASSERT_FALSE(fixture().empty());
    for (const auto& [mode, sig] : {std::pair{"off-null", SIGSEGV}, std::pair{"off-abort", SIGABRT}}) {
        qmtest::TempDir dir;
        ChildResult r = runFixture(mode, dir.str());
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.Signal, sig);
        EXPECT_TRUE(logOf(dir.str()).empty());
    }
}

TEST(CrashDeath, ThreadsAreTrackedUntilTheyEnd) {
    ASSERT_FALSE(fixture().empty());
    qmtest::TempDir dir;
    ChildResult r = runFixture("tracking", dir.str());
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(qmtest::TempDir::read(dir.str() + "/tracking.txt"), "waiter:main exited:gone returned:gone");
}

TEST(CrashDeath, SameCrashTwiceIsCounted) {
    ASSERT_FALSE(fixture().empty());
    qmtest::TempDir dir;
    runFixture("throw", dir.str());
    runFixture("throw", dir.str());
    std::string log = logOf(dir.str());
    EXPECT_EQ(CountReports(log), 1);
    EXPECT_EQ(item(log, "2.8"), "2");
}

// The log is replaced whole: owner-only, with nothing left beside it. On a full disk the old log
// stays as it was and, as on a read-only disk, the report goes to the user's data folder. In a child
// process with a mount namespace of its own for a small file system (room for one report, which
// under the sanitizers lists a few hundred start-up allocations).
TEST(CrashDeath, LogOnAFullOrReadOnlyDiskKeepsTheOldLog) {
    ASSERT_FALSE(fixture().empty());
    QMTEST_NEED_SMALL_DISK(qmtest::CanMountSmallDisks());
    qmtest::TempDir dir;
    const std::string disk = dir.str() + "/disk", temp = dir.str() + "/temp", data = dir.str() + "/data";
    for (const auto& f : {disk, temp, data}) std::filesystem::create_directory(f);
    const std::vector<std::string> env{"TMPDIR=" + temp, "XDG_DATA_HOME=" + data};
    EXPECT_TRUE(qmtest::InChildWithSmallDisk(disk, "2m", [&](qmtest::ChildChecks& check) {
        const auto names = [&](const std::string& folder) {
            std::vector<std::string> n;
            for (const auto& e : std::filesystem::directory_iterator(folder)) n.push_back(e.path().filename().string());
            std::sort(n.begin(), n.end());
            return n;
        };
        const auto joined = [](const std::vector<std::string>& n) {
            std::string s;
            for (const auto& e : n) s += " " + e;
            return s;
        };
        const auto privateFile = [](const std::string& file) {
            struct stat st {};
            return ::stat(file.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600;
        };
        runProgram(fixture(), {"throw", disk}, env);
        const std::string log = disk + "/qm_crash_fixture.tvf";
        const std::string old = qmtest::TempDir::read(log);
        check(CountReports(old) == 1, "first report stored");
        check(privateFile(log), "log owner-only");
        check(names(disk) == std::vector<std::string>{"qm_crash_fixture.tvf"},
              "nothing beside the log:" + joined(names(disk)));
        qmtest::FillDisk(disk);
        const std::string said = temp + "/stderr.txt";
        const std::string moved = data + "/TrivaneLog/qm_crash_fixture.tvf";
        runProgram(fixture(), {"null", disk}, env, "", kHangSeconds, said);
        // The save that failed goes to the user's data folder, and where it went is said.
        check(qmtest::TempDir::read(said).find("(磁盘空间不足); it was saved to " + moved) != std::string::npos,
              "full disk: reason and place said: " + qmtest::TempDir::read(said));
        check(qmtest::TempDir::read(log) == old, "full disk: old log kept");
        check(names(disk) == std::vector<std::string>{"filler", "qm_crash_fixture.tvf"},
              "full disk: nothing left:" + joined(names(disk)));
        check(CountReports(qmtest::TempDir::read(moved)) == 1, "full disk: report in the data folder");
        check(privateFile(moved), "moved log owner-only");
        qmtest::RemountReadOnly(disk);
        runProgram(fixture(), {"null", disk}, env);
        check(qmtest::TempDir::read(log) == old, "read-only disk: old log kept");
        // The same crash again: counted in the data folder's log.
        check(CountReports(qmtest::TempDir::read(moved)) == 1 && item(qmtest::TempDir::read(moved), "2.8") == "2",
              "read-only disk: report in the data folder");
    }));
}

// A log at the log's name that is not the user's own plain file (another account's, planted
// first; a FIFO) is neither read, nor replaced, nor waited on: the report goes to the user's data
// folder with only its own report, and why is said, naming the owner.
TEST(CrashDeath, AnotherAccountsLogIsNeitherReadNorReplaced) {
    ASSERT_FALSE(fixture().empty());
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (!nobody) {
        if (std::getenv("CI")) FAIL() << "the test needs root and the account nobody";
        GTEST_SKIP() << "needs root and the account nobody";
    }
    const struct {
        const char* name;
        bool fifo;
        std::string reason;
    } cases[] = {
        {"another account's log", false,
         "这个文件属于另一个用户（" + std::string(nobody->pw_name) + "），程序不使用它"},
        {"a FIFO", true, "这个名字不是普通文件，程序不使用它"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::TempDir dir;
        const std::string folder = dir.str() + "/app", temp = dir.str() + "/temp", data = dir.str() + "/data";
        for (const auto& f : {folder, temp, data}) std::filesystem::create_directory(f);
        const std::vector<std::string> env{"TMPDIR=" + temp, "XDG_DATA_HOME=" + data};
        const std::string log = folder + "/qm_crash_fixture.tvf";
        std::string planted;
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
        } else {
            // A real report of another crash, in a log the other account made first.
            runProgram(fixture(), {"throw", folder}, env);
            planted = qmtest::TempDir::read(log);
            ASSERT_EQ(CountReports(planted), 1);
            ASSERT_EQ(::chown(log.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
        }
        const std::string said = temp + "/stderr.txt";
        const std::string moved = data + "/TrivaneLog/qm_crash_fixture.tvf";
        runProgram(fixture(), {"null", folder}, env, "", kHangSeconds, said);
        EXPECT_NE(qmtest::TempDir::read(said).find("(" + c.reason + "); it was saved to " + moved), std::string::npos)
            << qmtest::TempDir::read(said);
        struct stat st {};
        ASSERT_EQ(::lstat(log.c_str(), &st), 0);
        EXPECT_EQ(S_ISFIFO(st.st_mode), c.fifo);
        if (!c.fifo) {
            EXPECT_EQ(st.st_uid, nobody->pw_uid);
            EXPECT_EQ(qmtest::TempDir::read(log), planted);
        }
        const std::string kept = qmtest::TempDir::read(moved);
        EXPECT_EQ(CountReports(kept), 1);
        EXPECT_EQ(item(kept, "2.7").empty(), false);
        if (!c.fifo) {
            EXPECT_NE(item(kept, "2.7"), item(planted, "2.7"));
        }
    }
}

// Under a virtual display the report helper shows the detailed dialog; answered "don't send", the
// crashed child still ends with its signal and the report is in the log.
TEST(CrashDeath, HelperShowsTheDetailedDialogUnderXvfb) {
    ASSERT_FALSE(fixture().empty());
    if (access("/usr/bin/Xvfb", X_OK) != 0) {
        if (qmtest::InCI()) FAIL() << "Xvfb missing";
        GTEST_SKIP() << "Xvfb missing";
    }
    struct DialogCase {
        const char* Mode;
        int Status; // the child's, as the shell gives it: a signal shows as 128 + its number
        const char* Seen;
        const char* Type;
    };
    // A caught exception is a safe place: the program's windows draw themselves for the screenshot
    // box; after a fatal signal the helper reads the program's windows back from the screen (X11),
    // and with none of them on screen there is nothing to attach.
    const DialogCase cases[] = {
        {"dialog-null", 128 + SIGSEGV, "detailed\n", "EAccessViolation"},
        {"dialog-shot-null", 128 + SIGSEGV, "detailed\n", "EAccessViolation"},
        {"dialog-shot-slot", 0, "detailed screenshot\n", "std::runtime_error"},
        {"dialog-repro-null", 128 + SIGSEGV, "detailed\nreproduce\n", "EAccessViolation"},
    };
    // Each case on a display and in a folder of its own: all of them side by side, so that one
    // start's waits are spent beside the others'.
    std::vector<qmtest::TempDir> dirs(std::size(cases));
    std::vector<pid_t> pids;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string folder = dirs[i].str();
        // The display's wrapper keeps its own files in TMPDIR; the child gets the test's folder.
        const std::string script =
            std::string("TMPDIR=\"$1\" \"$0\" ") + cases[i].Mode + " \"$1\"; echo $? > \"$1/status.txt\"";
        const std::vector<std::string> x = qmtest::PrivateXvfb("1280x1024x24");
        pids.push_back(
            startProgram(x[0], {x[1], "sh", "-c", script, fixture(), folder},
                         {"QT_QPA_PLATFORM=xcb", "TMPDIR=/tmp", qmtest::NoSessionBus(folder),
                          "QM_CRASH_DIALOG_ANSWER=dontsend", "QM_CRASH_DIALOG_SEEN=" + folder + "/seen.txt",
                          "QM_CRASH_DIALOG_REPRODUCE=printed twice", "QM_CRASH_DIALOG_ROWS=" + folder + "/rows.txt"}));
    }
    std::vector<ChildResult> ends(pids.size());
    for (size_t i = 0; i < pids.size(); ++i)
        if (pids[i] > 0) ends[i] = qmtest::WaitForChild(pids[i], kHangSeconds);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const DialogCase& c = cases[i];
        SCOPED_TRACE(c.Mode);
        const qmtest::TempDir& dir = dirs[i];
        const std::string seen = dir.str() + "/seen.txt", rows = dir.str() + "/rows.txt";
        const ChildResult& r = ends[i];
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(qmtest::TempDir::read(dir.str() + "/status.txt"), std::to_string(c.Status) + "\n");
        EXPECT_EQ(WithoutThreadsMissingMark(qmtest::TempDir::read(seen)), c.Seen);
        // The call stack, modules and processes pages all have rows.
        std::istringstream counts(qmtest::TempDir::read(rows));
        int stackRows = 0, moduleRows = 0, processRows = 0;
        counts >> stackRows >> moduleRows >> processRows;
        EXPECT_GT(stackRows, 2);
        EXPECT_GT(moduleRows, 2);
        EXPECT_GT(processRows, 0);
        std::string log = logOf(dir.str());
        EXPECT_EQ(CountReports(log), 1);
        EXPECT_EQ(item(log, "2.5"), c.Type);
        // The text typed in is kept in the report, after the general sections.
        const size_t typed = log.find("printed twice");
        EXPECT_EQ(typed != std::string::npos, std::string(c.Mode) == "dialog-repro-null");
        if (typed != std::string::npos) {
            EXPECT_LT(typed, log.find("Call Stack Information:"));
        }
    }
}

// The report the helper built after a fatal signal gives the detailed dialog's list pages their rows.
TEST(CrashDeath, HelperReportFillsTheDialogPages) {
    using namespace qm::crash;
    ASSERT_FALSE(fixture().empty());
    qmtest::TempDir dir;
    ASSERT_TRUE(runFixture("null", dir.str()).Finished);
    std::string log = logOf(dir.str());
    ASSERT_EQ(CountReports(log), 1);
    TTrivaneModuleOptions options;
    options.Set(&ModuleOptionsData::LogSet, static_cast<uint8_t>(0x31));
    CrashDialogData data = DialogDataFromReport(log, options);
    data.IniFile = dir.str() + "/TrivaneLog.ini";
    EXPECT_EQ(data.ExceptionMessage.rfind("Access violation at address ", 0), 0u) << data.ExceptionMessage;
    EXPECT_EQ(data.GeneralText.find("|"), std::string::npos);
    int blocks = 0;
    bool crashFrame = false;
    for (const auto& r : data.CallStack) {
        blocks += r.IsBlock;
        crashFrame = crashFrame || (r.Texts[4] == "crashNullWrite" && r.Texts[1] == "qm_crash_fixture");
    }
    EXPECT_GE(blocks, 2) << "the crashed thread and the idle one";
    EXPECT_TRUE(crashFrame);
    ASSERT_FALSE(data.CallStack.empty());
    EXPECT_TRUE(data.CallStack[0].IsBlock);
    EXPECT_EQ(data.CallStack[0].Data, 3);
    bool program = false, library = false;
    for (const auto& m : data.Modules) {
        program = program || (m.Name == "qm_crash_fixture" && m.Image == 2 && m.Size.find(" Kb") != std::string::npos);
        library = library || (m.Name.find(".so") != std::string::npos && m.Image == 0);
    }
    EXPECT_TRUE(program && library);
    bool process = false;
    for (const auto& p : data.Processes) process = process || p.Name == "qm_crash_fixture";
    EXPECT_TRUE(process);

    CrashDialogState state;
    state.DialogType = 3;
    CrashDialogEvents events;
    DetailedCrashDialog dialog(data, options, state, events);
    auto* tabs = dialog.findChild<QTabWidget*>("tabs");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 6); // the listing and the registers too
    EXPECT_EQ(data.AssemblerText.rfind("Assembler Information:", 0), 0u);
    EXPECT_NE(data.CPUText.find("RIP: "), std::string::npos);
    const size_t expected[4] = {0, data.CallStack.size(), data.Modules.size(), data.Processes.size()};
    for (int i = 1; i < 4; ++i) {
        tabs->setCurrentIndex(i);
        auto* list = tabs->widget(i)->findChild<QTreeView*>("list");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(size_t(list->model()->rowCount()), expected[i]) << "page " << i;
    }
}

// The program's custom data is a section of its own after the general ones; the handlers add
// their lines only where the program may run code (a caught exception, not a fatal signal).
TEST(CrashDeath, CustomDataFollowsTheGeneralSections) {
    ASSERT_FALSE(fixture().empty());
    for (const auto& [mode, asked] : {std::pair{"custom-null", false}, std::pair{"custom-slot", true}}) {
        SCOPED_TRACE(mode);
        qmtest::TempDir dir;
        ASSERT_TRUE(runFixture(mode, dir.str()).Finished);
        const std::string log = logOf(dir.str());
        ASSERT_EQ(CountReports(log), 1);
        const size_t section = log.find("\r\nCustom Information:\r\n");
        ASSERT_NE(section, std::string::npos);
        EXPECT_LT(section, log.find("Call Stack Information:"));
        const std::string items = log.substr(section, log.find("\r\n\r\n", section + 2) - section);
        // "  N.M Name<blanks>: Value" lines.
        std::vector<std::string> found;
        for (const std::string& l : lines(items))
            if (size_t colon = l.find(": "); l.rfind("  ", 0) == 0 && colon != std::string::npos) {
                std::string name = l.substr(l.find(' ', 2) + 1, colon - l.find(' ', 2) - 1);
                name.erase(name.find_last_not_of(' ') + 1);
                found.push_back(name + "=" + l.substr(colon + 2));
            }
        std::vector<std::string> expected{"Template=转账支票 A", "Printer=PDF"};
        if (asked) expected.push_back("Asked for=std::runtime_error");
        EXPECT_EQ(found, expected) << items;
    }
}

// A library bound to its own dependencies first (RTLD_DEEPBIND), loaded before the component starts
// or after (by dlopen or by dlmopen into the program's namespace), or closed and loaded again, throws uncaught on a
// thread it created (by pthread_create, thrd_create, or from its constructor, before its table could be patched); so
// does one carrying its own copy of the C++ run time, exported or hidden (its throws reach only the unwinder's table).
// Through the hooks the report shows the throw where it was raised (the exception thread's first row) and the thread's
// creator; with the hooks taken out again, neither.
TEST(CrashDeath, DeepBoundLibraryIsSeenThroughTheImportPatches) {
    ASSERT_FALSE(fixture().empty());
    struct Case {
        const char* Mode;
        bool Hooked;
        const char* Start;
        const char* Creator; // a procedure of the calling thread's rows (the constructor has no name)
        const char* Library = QM_CRASH_DEEPBIND_LIBRARY;
    };
    const Case cases[] = {
        Case{"deepbind-before", true, "qm_deep_start", "qm_deep_start"},
        Case{"deepbind-after", true, "qm_deep_start", "qm_deep_start"},
        Case{"deepbind-reopen", true, "qm_deep_start", "qm_deep_start"},
        Case{"deepbind-dlmopen", true, "qm_deep_start", "qm_deep_start"},
        Case{"deepbind-after", true, "qm_deep_start_c11", "qm_deep_start_c11"},
        Case{"deepbind-after", true, "qm_deep_start_constructed", nullptr},
        Case{"deepbind-after", true, "qm_deep_start", "qm_deep_start", QM_CRASH_STATIC_RUNTIME_LIBRARY},
        Case{"deepbind-after", true, "qm_deep_start", "qm_deep_start", QM_CRASH_HIDDEN_RUNTIME_LIBRARY},
        Case{"deepbind-before", true, "qm_deep_start_c11", "qm_deep_start_c11", QM_CRASH_HIDDEN_RUNTIME_LIBRARY},
        Case{"unhooked-deepbind-before", false, "qm_deep_start", nullptr},
        Case{"unhooked-deepbind-after", false, "qm_deep_start", nullptr}};
    // Each case in a folder of its own: a few side by side.
    std::vector<qmtest::TempDir> dirs(std::size(cases));
    std::vector<FixtureRun> runs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<std::string> env{std::string("QM_FIXTURE_DEEPBIND_LIBRARY=") + cases[i].Library,
                                     std::string("QM_FIXTURE_DEEP_START=") + cases[i].Start};
        if (std::string(cases[i].Start) == "qm_deep_start_constructed") env.push_back("QM_DEEP_CONSTRUCTOR_THREAD=1");
        runs.push_back({{cases[i].Mode, dirs[i].str()}, env});
    }
    const std::vector<ChildResult> ends = runFixtures(runs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& tc = cases[i];
        const bool hooked = tc.Hooked;
        SCOPED_TRACE(std::string(tc.Mode) + " " + tc.Start + " " + tc.Library);
        const qmtest::TempDir& dir = dirs[i];
        const ChildResult& r = ends[i];
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.ExitCode, 1);
        const std::string log = logOf(dir.str());
        ASSERT_EQ(CountReports(log), 1);
        EXPECT_EQ(item(log, "2.5"), "std::runtime_error");
        // The exception thread's first row, and the caption of the block after its rows.
        std::string firstProcedure, nextCaption;
        bool inThread = false;
        for (const auto& l : lines(log)) {
            if (l.find("|*Exception Thread: ID=") == 0) {
                inThread = true;
                continue;
            }
            if (!inThread || l.rfind("|-", 0) == 0 || l.rfind("--", 0) == 0) continue;
            if (l.empty()) break;
            if (l.find("Thread: ID=") != std::string::npos) {
                nextCaption = l.substr(0, l.find(':'));
                break;
            }
            const auto c = cells(l);
            if (firstProcedure.empty() && c.size() == 6) firstProcedure = c[4];
        }
        EXPECT_EQ(firstProcedure == "qmDeepThrow", hooked) << firstProcedure;
        EXPECT_EQ(nextCaption == "|Calling Thread", hooked) << nextCaption;
        if (tc.Creator) {
            const size_t calling = log.find("|Calling Thread: ID=");
            ASSERT_NE(calling, std::string::npos);
            EXPECT_NE(
                log.substr(calling, log.find("\r\n\r\n", calling) - calling).find(std::string("|") + tc.Creator + " "),
                std::string::npos);
        }
    }
}

// A preloaded library's thread opens libraries and writes all through the activation, which
// detours dlopen and (a CGI program's) write: every start comes up with its hooks in, none dies.
TEST(CrashDeath, ActivationWhileAThreadCallsTheDetouredProcedures) {
    ASSERT_FALSE(fixture().empty());
    std::vector<qmtest::TempDir> dirs(50);
    std::vector<FixtureRun> runs;
    for (const qmtest::TempDir& dir : dirs)
        runs.push_back(
            {{"hooks-race", dir.str()}, {std::string("LD_PRELOAD=") + QM_CRASH_PRELOAD_LIBRARY, "REQUEST_METHOD=GET"}});
    const std::vector<ChildResult> ends = runFixtures(runs);
    for (size_t run = 0; run < ends.size(); ++run) {
        const ChildResult& r = ends[run];
        ASSERT_TRUE(r.Finished) << "start " << run;
        ASSERT_EQ(r.Signal, 0) << "start " << run;
        ASSERT_EQ(r.ExitCode, 0) << "start " << run;
    }
}

// Threads of a preloaded library that wait through the activation, each in its own way (every
// wait with a timeout that a signal with a handler ends early): each wait lasts its full time and
// ends as an uninterrupted one does, with the detours in. A few starts side by side.
TEST(CrashDeath, ActivationLeavesTheWaitsOfOtherThreadsWhole) {
    ASSERT_FALSE(fixture().empty());
    const std::vector<std::string> kinds{"sleep",  "nanosleep",  "clock_nanosleep", "poll",
                                         "select", "epoll_wait", "sem_timedwait",   "pthread_cond_timedwait"};
    std::vector<qmtest::TempDir> dirs(3);
    std::vector<FixtureRun> runs;
    for (const qmtest::TempDir& dir : dirs)
        runs.push_back(
            {{"waits", dir.str()}, {std::string("LD_PRELOAD=") + QM_CRASH_WAIT_LIBRARY, "QM_WAIT_LIBRARY=waits"}});
    const std::vector<ChildResult> ends = runFixtures(runs);
    for (size_t run = 0; run < ends.size(); ++run) {
        SCOPED_TRACE("start " + std::to_string(run));
        const std::string lines = qmtest::TempDir::read(dirs[run].str() + "/waits.txt");
        for (const std::string& kind : kinds)
            EXPECT_NE(lines.find(kind + " whole "), std::string::npos) << kind << "\n" << lines;
        ASSERT_TRUE(ends[run].Finished);
        EXPECT_EQ(ends[run].Signal, 0);
        EXPECT_EQ(ends[run].ExitCode, 0) << lines;
    }
}

// A preloaded library's thread sleeps through the activation and faults as soon as its sleep is
// over (or cut short): the fault is reported.
TEST(CrashDeath, AThreadThatSleepsThroughTheActivationAndFaultsIsReported) {
    ASSERT_FALSE(fixture().empty());
    qmtest::TempDir dir;
    const ChildResult r = runProgram(fixture(), {"sleep-fault", dir.str()},
                                     {std::string("LD_PRELOAD=") + QM_CRASH_WAIT_LIBRARY, "QM_WAIT_LIBRARY=sleeper"});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Signal, SIGSEGV);
    const std::string log = logOf(dir.str());
    ASSERT_EQ(CountReports(log), 1);
    EXPECT_EQ(item(log, "2.5"), "EAccessViolation");
}

// A hook that can't be set turns off what it serves and nothing else: a thread that can't be held
// while the detours go in, process_vm_readv denied by a filter (EPERM, ENOSYS). The crash is
// reported all the same, with its call stack, and what was left out is named at the start on the
// standard error and in the report's application section.
TEST(CrashDeath, ARefusedHookTurnsOffOnlyWhatNeedsIt) {
    ASSERT_FALSE(fixture().empty());
    struct Case {
        const char* Deny; // "" or the filter's answer to process_vm_readv
        const char* Mode;
        const char* LeftOut;
    };
    const Case cases[] = {
        {"", "unheld-null", "libraries loaded after the start (their imports are not patched)"},
        {"EPERM", "null", "process_vm_readv denied (EPERM)"},
        {"ENOSYS", "null", "process_vm_readv denied (ENOSYS)"},
    };
    std::vector<qmtest::TempDir> dirs(std::size(cases));
    std::vector<pid_t> pids;
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<std::string> args{cases[i].Mode, dirs[i].str()};
        std::string exe = fixture();
        if (*cases[i].Deny) {
            args.insert(args.begin(), {cases[i].Deny, fixture()});
            exe = QM_CRASH_DENY_READS_LAUNCHER;
        }
        pids.push_back(startProgram(exe, args, {"TMPDIR=" + dirs[i].str()}, "", dirs[i].str() + "/stderr.txt"));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.Deny) + " " + c.Mode);
        ASSERT_GT(pids[i], 0);
        const ChildResult r = qmtest::WaitForChild(pids[i], kHangSeconds);
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.Signal, SIGSEGV);
        const std::string log = logOf(dirs[i].str());
        ASSERT_EQ(CountReports(log), 1);
        EXPECT_EQ(item(log, "2.5"), "EAccessViolation");
        EXPECT_NE(rawItem(log, "1.7").find(c.LeftOut), std::string::npos) << rawItem(log, "1.7");
        const std::string err = qmtest::TempDir::read(dirs[i].str() + "/stderr.txt");
        EXPECT_NE(err.find("Crash reporting is on, without: "), std::string::npos) << err;
        EXPECT_NE(err.find(c.LeftOut), std::string::npos) << err;
        // The stacks were read: the fault's procedure is in its place.
        expectFrameMatchesAddr2line(log, "crashNullWrite", false);
    }
}

// A library that loads its plug-in by bare name finds it along its own RUNPATH while dlopen is
// detoured (the program's path does not hold it).
TEST(CrashDeath, LibraryLoadsItsPlugInAlongItsOwnRunpath) {
    ASSERT_FALSE(fixture().empty());
    qmtest::TempDir dir;
    ChildResult r = runProgram(fixture(), {"runpath", dir.str()},
                               {std::string("QM_FIXTURE_RUNPATH_LIBRARY=") + QM_CRASH_RUNPATH_LIBRARY});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.Signal, 0);
    EXPECT_EQ(r.ExitCode, 0);
}

// A library's dlopen call searches as the loader searches for that library, the detour in or not:
// glibc's own answers (the run with the hooks taken out) are the oracle, case by case, for a
// library with a RUNPATH, one with an RPATH and one with neither. The program's own RUNPATH holds
// a plug-in no library may find by bare name; LD_LIBRARY_PATH holds one every library finds.
TEST(CrashDeath, ALibrarysDlopenSearchesAsTheLoaderDoesForIt) {
    ASSERT_FALSE(fixture().empty());
    const std::string bin = QM_CRASH_TEST_BINARY_DIR;
    struct Case {
        std::string Name;
        const char* Runpath; // "ok" or "error" for each library kind
        const char* Rpath;
        const char* Bare;
    };
    const Case cases[] = {
        {"libqm_crash_runpath_plugin.so", "ok", "ok", "error"},
        {"libqm_crash_program_plugin.so", "error", "error", "error"},
        {"libqm_crash_env_plugin.so", "ok", "ok", "ok"},
        {"$ORIGIN/runpath/libqm_crash_runpath_plugin.so", "ok", "ok", "ok"},
        {"${ORIGIN}/runpath/libqm_crash_runpath_plugin.so", "ok", "ok", "ok"},
        {"$ORIGIN/$PLATFORM/libqm_crash_none.so", "error", "error", "error"},
        {"$LIB/libqm_crash_none.so", "error", "error", "error"},
        {bin + "/runpath/libqm_crash_runpath_plugin.so", "ok", "ok", "ok"},
        {"libqm_crash_none.so", "error", "error", "error"},
    };
    qmtest::TempDir hooked, glibc;
    std::string names;
    for (const Case& c : cases) names += c.Name + "\n";
    for (const qmtest::TempDir* d : {&hooked, &glibc}) std::ofstream(d->str() + "/names.txt") << names;
    const std::vector<std::string> env{std::string("QM_FIXTURE_SEARCH_LIBRARIES=") + QM_CRASH_SEARCH_LIBRARIES,
                                       "LD_LIBRARY_PATH=" + bin + "/envpath"};
    const std::vector<ChildResult> ends =
        runFixtures({{{"search", hooked.str()}, env}, {{"unhooked-search", glibc.str()}, env}});
    for (const ChildResult& r : ends) {
        ASSERT_TRUE(r.Finished);
        ASSERT_EQ(r.Signal, 0);
        ASSERT_EQ(r.ExitCode, 0);
    }
    const std::vector<std::string> ours = lines(qmtest::TempDir::read(hooked.str() + "/search.txt"));
    const std::vector<std::string> theirs = lines(qmtest::TempDir::read(glibc.str() + "/search.txt"));
    ASSERT_EQ(ours.size(), 3 * std::size(cases));
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        const Case& c = cases[i % std::size(cases)];
        const char* expected = i < std::size(cases) ? c.Runpath : i < 2 * std::size(cases) ? c.Rpath : c.Bare;
        EXPECT_EQ(ours[i], theirs[i]);
        EXPECT_NE(ours[i].find(std::string(" | ") + expected), std::string::npos) << ours[i];
    }
}

TEST(CrashDeath, CGIRequestGetsAnErrorPageWithoutTheReport) {
    ASSERT_FALSE(fixture().empty());
    qmtest::TempDir dir;
    const std::string out = dir.str() + "/stdout.txt";
    ChildResult r = runProgram(fixture(), {"throw", dir.str()}, {"REQUEST_METHOD=GET"}, out);
    ASSERT_TRUE(r.Finished);
    std::string log = logOf(dir.str());
    ASSERT_EQ(CountReports(log), 1);
    std::string page = qmtest::TempDir::read(out);
    EXPECT_EQ(page.rfind("Status: 500 Internal Server Error\r\nContent-Type: text/html\r\n", 0), 0u) << page;
    EXPECT_NE(page.find("Report ID: " + item(log, "2.7") + "."), std::string::npos) << page;
    EXPECT_EQ(page.find("boom"), std::string::npos) << "the report stays in the log";
}

// A CGI program's page is kept however it reaches standard output: write, writev, a duplicate of
// the descriptor, the C++ stream with its own buffer, sendfile from a file (from an offset).
TEST(CrashDeath, CGIPageIsKeptHoweverItIsWritten) {
    ASSERT_FALSE(fixture().empty());
    for (const char* way : {"write", "writev", "dup", "cout", "sendfile"}) {
        SCOPED_TRACE(way);
        qmtest::TempDir dir;
        const std::string out = dir.str() + "/stdout.txt";
        ChildResult r = runProgram(fixture(), {"cgi-page", dir.str(), way}, {"REQUEST_METHOD=GET"}, out);
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.ExitCode, 0);
        const std::string page = std::string("Content-Type: text/html\r\n\r\n<p>") + way + "</p>\n";
        EXPECT_EQ(qmtest::TempDir::read(out), page);
        EXPECT_EQ(qmtest::TempDir::read(dir.str() + "/captured.txt"), page);
    }
}

TEST(CrashDeath, LeaksOverrunsAndDoubleFrees) {
    ASSERT_FALSE(fixture().empty());
    struct Row {
        const char* Mode;
        const char* Type;
        const char* Message;
        const char* Procedure;
    };
    for (const Row& c : {Row{"leak", "EMemoryLeak", "Memory Leak: Total size=48 - Count=3.", "leakSixteen"},
                         Row{"overrun", "EMemoryOverrun", "Memory Overrun leak.", "overrunBlock"},
                         Row{"doublefree", "EMultiFree", "Multi Free memory leak.", "freeTwice"}}) {
        SCOPED_TRACE(c.Mode);
        qmtest::TempDir dir;
        ChildResult r = runProgram(fixture(), {c.Mode, dir.str()}, {"MALLOC_CHECK_=3"});
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.ExitCode, 0) << "the program goes on with a sound heap";
        std::string log = logOf(dir.str());
        EXPECT_EQ(CountReports(log), 1);
        EXPECT_EQ(item(log, "2.5"), c.Type);
        EXPECT_EQ(item(log, "2.6"), c.Message);
        EXPECT_NE(log.find(std::string("|") + c.Procedure), std::string::npos) << log.substr(0, 6000);
    }
}

// A thread that keeps the capture signal blocked is named missing (after the capture's short wait).
TEST(CrashDeath, AThreadThatNeverAnswersIsNamedMissing) {
    ASSERT_FALSE(fixture().empty());
    qmtest::TempDir dir;
    ASSERT_TRUE(runFixture("deaf-thread", dir.str()).Finished);
    const std::string deaf = rawItem(logOf(dir.str()), "2.6");
    const std::string mark = " [Incomplete crash data: some threads were not recorded]";
    ASSERT_GT(deaf.size(), mark.size()) << deaf;
    EXPECT_EQ(deaf.substr(deaf.size() - mark.size()), mark);
    EXPECT_NE(deaf.find("Access violation"), std::string::npos) << deaf;
}

// 60 threads with more frames than the call-stack list holds: the exception's thread and the main
// thread come first, and the threads left out are counted at the end of the call stacks.
TEST(CrashDeath, ThreadsPastTheCallStackLimitAreCounted) {
    ASSERT_FALSE(fixture().empty());
    qmtest::TempDir dir;
    ChildResult r = runProgram(fixture(), {"many-threads", dir.str()}, {});
    ASSERT_TRUE(r.Finished);
    const std::string log = logOf(dir.str());
    ASSERT_EQ(CountReports(log), 1);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("\r\nThe call stacks of ([0-9]+) threads are not listed\r\n")))
        << log.substr(0, 4000);
    EXPECT_GT(std::stoi(m[1].str()), 0);
    EXPECT_NE(log.find("crashNullWrite"), std::string::npos);
}

// The restarted copy gets every argument of the crashed one, however long the command line (here
// 20 KB in 43 arguments).
TEST(CrashDeath, FilterRestartsAfterTheCrashedCopyHasGone) {
    ASSERT_FALSE(fixture().empty());
    qmtest::TempDir dir;
    std::vector<std::string> args{"restart", dir.str()};
    size_t bytes = std::string(fixture()).size() + args[0].size() + args[1].size();
    for (int i = 0; i < 40; ++i) {
        args.push_back(std::string(512, static_cast<char>('a' + i % 26)));
        bytes += 512;
    }
    ChildResult r = runProgram(fixture(), args, {});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(CountReports(logOf(dir.str())), 1);
    // The new copy is not our child: wait for its mark (a hang guard, as above).
    std::string mark;
    for (int i = 0; i < kHangSeconds * 50 && mark.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mark = qmtest::TempDir::read(dir.str() + "/restarted.txt");
    }
    EXPECT_EQ(mark, "gone 43 " + std::to_string(bytes));
}
