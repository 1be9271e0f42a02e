// What the run-time hooks' activation asks of the system in a fresh process, as a system-call
// trace (strace) sees it: the mappings read once, and the files opened and the protections changed
// the same however many modules are loaded beside it; with threads blocked beside it, the same
// however many there are.
#include "Outside.h"
#include "tests/common/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Calls {
    int MapsReads = 0, Opens = 0, Protections = 0;
    bool Marked = false; // both marks seen
};

// The calls between the fixture's marks (a call another thread resumes counts where it began).
Calls traced(const std::string& file) {
    std::ifstream in(file);
    Calls c;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("qm-activation-begin") != std::string::npos) {
            inside = true;
            continue;
        }
        if (line.find("qm-activation-end") != std::string::npos) {
            c.Marked = inside;
            break;
        }
        if (!inside || line.find(" resumed>") != std::string::npos) continue;
        if (line.find(" openat(") != std::string::npos || line.find(" open(") != std::string::npos) {
            ++c.Opens;
            if (line.find("\"/proc/self/maps\"") != std::string::npos) ++c.MapsReads;
        }
        if (line.find(" mprotect(") != std::string::npos) ++c.Protections;
    }
    return c;
}

Calls activation(const std::vector<std::string>& neighbours, std::string& why) {
    qmtest::TempDir dir;
    const std::string trace = dir.str() + "/trace";
    // The leak checker can't run under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> argv = {"strace",
                                     "-f",
                                     "-qq",
                                     "-o",
                                     trace,
                                     "-E",
                                     std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0",
                                     "-e",
                                     "trace=open,openat,mprotect,access,faccessat,faccessat2",
                                     QM_CRASH_ACTIVATION_FIXTURE};
    argv.insert(argv.end(), neighbours.begin(), neighbours.end());
    const qmtest::RunResult run = qmtest::Run(argv, 120);
    why = run.describe();
    if (!run.ok()) return {};
    return traced(trace);
}

} // namespace

TEST(ActivationCalls, OneReadOfTheMappingsAndNoMoreCallsForMoreNeighbours) {
    REQUIRE_TOOL("strace -V");
    // Its six detours (dlopen, dlmopen, pthread_create, write, writev, sendfile).
    constexpr int kDetours = 6;
    std::vector<std::string> modules;
    for (const char* build : {"GCC-O2", "GCC-Os", "CLANG-O2", "CLANG-Os"})
        modules.push_back(std::string(QM_CRASH_HOOK_SHAPES) + "/" + build + ".so");
    // Qt's widgets and printing bring some forty libraries of their own.
    modules.push_back("libQt6Widgets.so.6");
    modules.push_back("libQt6PrintSupport.so.6");
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* Name;
        std::vector<std::string> Neighbours;
        bool Threads;
    };
    const std::vector<Case> cases = {
        {"alone", {}, false},
        {"beside the program's libraries", modules, false},
        {"beside a blocked thread", {"--threads", "1"}, true},
        {"beside four blocked threads", {"--threads", "4"}, true},
        {"beside the libraries and four blocked threads", with({"--threads", "4"}, modules), true},
    };
    std::vector<Calls> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string why;
        seen.push_back(activation(c.Neighbours, why));
        const Calls& calls = seen.back();
        ASSERT_TRUE(calls.Marked) << why;
        EXPECT_EQ(calls.MapsReads, 1);
        // At most one change each way for each detour's page of code and its trampoline's page
        // (where the memory file writes them: none with no other thread, the code page's with one).
        EXPECT_LE(calls.Protections, 4 * kDetours);
        // The C library's file, the program's file, the mappings, the memory file, and for each
        // detour the list of threads (a thread blocked beside it adds its state files).
        if (!c.Threads) {
            EXPECT_LE(calls.Opens, 4 + kDetours);
        }
    }
    // More modules: not one call more.
    EXPECT_EQ(seen[1].Opens, seen[0].Opens);
    EXPECT_EQ(seen[1].Protections, seen[0].Protections);
    // More threads: no more protection changes.
    EXPECT_EQ(seen[3].Protections, seen[2].Protections);
    EXPECT_EQ(seen[4].Protections, seen[2].Protections);
}
