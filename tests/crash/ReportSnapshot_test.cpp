// The report's sections over machines and processes made up by hand, read back from the log as
// the detailed dialog and the duplicate check read them.
#include "crash/core/CrashReport.h"
#include "crash/core/LogFile.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <pthread.h>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace qm::crash;

namespace {

// Byte units for the memory and disk sizes the cases set.
constexpr uint64_t kMb = 1024 * 1024, kGb = 1024 * kMb;

// A fixed crash time and a start time 3600 seconds earlier, so every report built from it has the
// same times.
CaptureData madeUpCapture() {
    CaptureData capture;
    capture.Header.Time = 1700000000;
    capture.Header.StartTime = 1700000000 - 3600;
    return capture;
}

// The report as the log keeps it: stored, read back from the file.
TLogFile storedReport(const CaptureData& capture, const ReportSnapshot& snapshot, const TTrivaneModuleOptions& options,
                      const qmtest::TempDir& dir) {
    // The report is saved to report.log and then read back into a fresh TLogFile. Expectations
    // therefore see what the saved text parses to, not the report in memory.
    const std::string file = dir.str() + "/report.log";
    TLogFile log(file);
    log.AddReport(BuildBugReport(capture, snapshot, options), -1);
    EXPECT_TRUE(log.SaveToFile());
    return TLogFile(file);
}

// Reads an item of the first report and records a failure naming the item when it is missing.
std::string value(const TLogFile& log, const std::string& item) {
    std::string v;
    EXPECT_TRUE(log.GetItemValue(item, 0, v)) << item;
    return v;
}

// Cuts a section from its title line up to the first blank line after it, or to the end of the
// report. It gives an empty string when the title is absent.
std::string sectionOf(const std::string& report, const std::string& title) {
    size_t b = report.find(title + ":\r\n");
    if (b == std::string::npos) return {};
    size_t e = report.find("\r\n\r\n", b);
    return report.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

} // namespace

TEST(ReportSnapshotSections, NetworkAdapters) {
    // The text shown for a zero address, with each octet padded to three digits.
    const std::string none = "000.000.000.000";
    struct Case {
        const char* Machine;
        std::vector<NetworkAdapter> Adapters;
        std::vector<uint32_t> NameServers;
        bool DhcpKnown;
        std::vector<std::string> Values; // 7.1 to 7.6
    };
    const Case cases[] = {
        {"no network and no DHCP client", {}, {}, false, {"", "", "", "", "", "No"}},
        {"IPv6 only: no IPv4 address, a DHCP client", {}, {0x08080808}, true, {"", "", "", "", "", ""}},
        {"loopback only",
         {{"lo", 0x7F000001, 0xFF000000, 0, false}},
         {},
         true,
         {"127.000.000.001", "255.000.000.000", none, none, none, "OFF             "}},
        // The name servers are the machine's: every adapter shows them, the second one 0 when
        // the machine has one.
        {"two adapters, one name server, one lease",
         {{"lo", 0x7F000001, 0xFF000000, 0, false}, {"eth0", 0xC0A80105, 0xFFFFFF00, 0xC0A80101, true}},
         {0x0A000035},
         true,
         {"127.000.000.001 - 192.168.001.005", "255.000.000.000 - 255.255.255.000", none + " - 192.168.001.001",
          "010.000.000.053 - 010.000.000.053", none + " - " + none, "OFF              - ON              "}},
        {"an adapter with two addresses, two name servers",
         {{"eth0", 0x0A000005, 0xFF000000, 0x0A000001, false}, {"eth0", 0xAC100005, 0xFFFF0000, 0x0A000001, false}},
         {0x01010101, 0x08080404, 0x09090909},
         false,
         {"010.000.000.005 - 172.016.000.005", "255.000.000.000 - 255.255.000.000", "010.000.000.001 - 010.000.000.001",
          "001.001.001.001 - 001.001.001.001", "008.008.004.004 - 008.008.004.004", "No"}},
    };
    TTrivaneModuleOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Machine);
        ReportSnapshot snapshot;
        snapshot.System.Adapters = c.Adapters;
        snapshot.System.NameServers = c.NameServers;
        snapshot.System.DhcpStateKnown = c.DhcpKnown;
        // A new folder for each case, so each log holds only that case's report.
        qmtest::TempDir dir;
        const TLogFile log = storedReport(madeUpCapture(), snapshot, options, dir);
        for (size_t i = 0; i < c.Values.size(); ++i)
            EXPECT_EQ(value(log, "7." + std::to_string(i + 1)), c.Values[i]) << "7." << i + 1;
    }
}

TEST(ReportSnapshotSections, MachineProgramAndUser) {
    // An argument of more than 20000 characters must come back whole.
    const std::string longLine = "--template=" + std::string(20000, 'x');
    struct Case {
        const char* Item;
        std::function<void(ReportSnapshot&)> Set;
        std::string Value;
    };
    const Case cases[] = {
        {"1.2", [](ReportSnapshot& s) { s.Process.ExePath = "/opt/qilmora/bin/qilmora"; }, "qilmora"},
        {"1.3", [](ReportSnapshot& s) { s.Process.Version = "3.2.1"; }, "3.2.1"},
        {"1.4", [](ReportSnapshot&) {}, ""}, // started without arguments
        {"1.4", [&](ReportSnapshot& s) { s.Process.Parameters = longLine; }, longLine},
        // Line breaks and blank lines in an argument neither end the report in the log nor
        // swallow the next item.
        {"1.4", [](ReportSnapshot& s) { s.Process.Parameters = "--note=first\r\n\r\n\r\n\r\nlast: end"; },
         "--note=first\r\n\r\n\r\n\r\nlast: end"},
        {"1.4", [](ReportSnapshot& s) { s.Process.Parameters = "--title=Note: paid"; }, "--title=Note: paid"},
        {"1.5", [](ReportSnapshot& s) { s.Process.ExeModified = std::nullopt; }, ""},
        {"3.1", [](ReportSnapshot& s) { s.Process.UserId = "cashier"; }, "cashier"},
        {"3.2", [](ReportSnapshot& s) { s.Process.UserName = "王 会计"; }, "王 会计"},
        {"5.1", [](ReportSnapshot& s) { s.System.ComputerName = "counter-3"; }, "counter-3"},
        {"5.2", [](ReportSnapshot& s) { s.System.TotalMemory = 8 * kGb; }, "8192 Mb"},
        {"5.3", [](ReportSnapshot& s) { s.System.AvailableMemory = 1536 * kMb + 300 * 1024; }, "1536 Mb"},
        {"5.4", [](ReportSnapshot& s) { s.System.TotalDisk = 1610612736; }, "1.5 Gb"},
        {"5.5", [](ReportSnapshot& s) { s.System.FreeDisk = 3 * kGb; }, "3 Gb"},
        {"5.6", [](ReportSnapshot& s) { s.System.UpTime = 90061; }, "1 day, 1 hour, 1 minute, 1 second"},
        {"5.7", [](ReportSnapshot& s) { s.System.Processor = "Made-up CPU @ 2.00GHz"; }, "Made-up CPU @ 2.00GHz"},
        {"5.8", [](ReportSnapshot& s) { s.System.DisplayMode = "1920 x 1080, 24 bit"; }, "1920 x 1080, 24 bit"},
        {"5.10", [](ReportSnapshot& s) { s.System.VideoCard = "8086:46A6 (driver i915)"; }, "8086:46A6 (driver i915)"},
        {"5.11", [](ReportSnapshot& s) { s.System.Printer = "Office_Laser"; }, "Office_Laser"},
        {"6.1", [](ReportSnapshot& s) { s.System.OsName = "Debian GNU/Linux 12 (bookworm) (64 bit)"; },
         "Debian GNU/Linux 12 (bookworm) (64 bit)"},
        {"6.4", [](ReportSnapshot& s) { s.System.Language = "zh_CN.GB18030"; }, "zh_CN.GB18030"},
        {"6.5", [](ReportSnapshot& s) { s.System.Codeset = "GB18030"; }, "134"},
        {"6.5", [](ReportSnapshot& s) { s.System.Codeset = "UTF-8"; }, "0"},
    };
    TTrivaneModuleOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Item) + " " + c.Value.substr(0, 40));
        ReportSnapshot snapshot;
        c.Set(snapshot);
        qmtest::TempDir dir;
        const TLogFile log = storedReport(madeUpCapture(), snapshot, options, dir);
        ASSERT_EQ(log.Count(), 1);
        EXPECT_EQ(value(log, c.Item), c.Value);
    }
    // The privileges are the process's own capability set.
    ReportSnapshot admin;
    // Bits 0 and 21 of the effective set are the Linux capabilities CAP_CHOWN and CAP_SYS_ADMIN.
    // Every other capability, CAP_KILL among them, shows OFF, with names padded to one column.
    admin.Process.CapEff = (1ull << 21) | 1;
    qmtest::TempDir dir;
    const std::string privileges = value(storedReport(madeUpCapture(), admin, options, dir), "3.5");
    EXPECT_NE(privileges.find("CAP_CHOWN                       - ON"), std::string::npos);
    EXPECT_NE(privileges.find("CAP_SYS_ADMIN                   - ON"), std::string::npos);
    EXPECT_NE(privileges.find("CAP_KILL                        - OFF"), std::string::npos);
}

TEST(ReportSnapshotSections, ModulesAndProcessesLists) {
    CaptureData capture = madeUpCapture();
    // Two mappings of the executable must become one row. A library whose file was deleted keeps
    // its row, and the [stack] pseudo-mapping is left out.
    capture.Maps = "00400000-00402000 r-xp 00000000 08:01 123 /opt/qilmora/bin/qilmora\n"
                   "00402000-00403000 rw-p 00002000 08:01 123 /opt/qilmora/bin/qilmora\n"
                   "7f0000000000-7f0000001000 r-xp 00000000 08:01 124 /usr/lib/libgone.so (deleted)\n"
                   "7ffc00000000-7ffc00021000 rw-p 00000000 00:00 0 [stack]\n";
    ReportSnapshot snapshot;
    // Only the executable has file facts (4096 bytes and a time), so the deleted library's size
    // and date cells stay blank.
    snapshot.Process.ModuleFiles["/opt/qilmora/bin/qilmora"] = {4096, 1700000000};
    TTrivaneProcessInfo printer;
    printer.ProcessID = 812;
    // The escape byte in the name must show as "?", and the path splits into a name and a folder
    // column. Memory appears in bytes, 8388608, and priority class 0x20 is expected to show as
    // Normal.
    printer.FileName = "/usr/sbin/cupsd\x1b[2J";
    printer.PriorityClass = 0x20;
    printer.MemoryUsage = 8 * kMb;
    printer.ThreadCount = 3;
    snapshot.System.Processes = {printer};

    TTrivaneModuleOptions options;
    // Enables the modules and processes tables.
    options.Set(&ModuleOptionsData::LogSet, uint8_t{kLogModulesAndProcesses});
    const std::string report = BuildBugReport(capture, snapshot, options);
    const std::string modules = sectionOf(report, "Modules Information");
    // Each module once; one whose file has gone keeps its row without a size or a date.
    EXPECT_NE(modules.find("|0000000000400000|qilmora             |           |       |4096|2023-11-1"),
              std::string::npos)
        << modules;
    // The executable's name appears in only one row.
    EXPECT_EQ(modules.find("|qilmora"), modules.rfind("|qilmora"));
    EXPECT_NE(modules.find("|00007F0000000000|libgone.so (deleted)|           |       |0   |                   |"),
              std::string::npos)
        << modules;
    EXPECT_EQ(modules.find("[stack]"), std::string::npos);
    const std::string processes = sectionOf(report, "Processes Information");
    EXPECT_NE(processes.find("|812|cupsd?[2J|           |       |8388608|Normal  |3      |/usr/sbin|"),
              std::string::npos)
        << processes;

    // Left out by the options: the titles stay, the rows go, whatever was read.
    options.Set(&ModuleOptionsData::LogSet, uint8_t{0});
    const std::string without = BuildBugReport(capture, snapshot, options);
    EXPECT_NE(without.find("Modules Information:\r\n-------------------\r\n\r\n"), std::string::npos);
    EXPECT_EQ(without.find("cupsd"), std::string::npos);
    EXPECT_EQ(without.find("libgone"), std::string::npos);
}

namespace {
// Kept out of line so it has its own address for the stack symbols to resolve.
[[gnu::noinline]] int madeUpFaultingFunction(int x) { return x * 3 + 1; }
} // namespace

TEST(ReportSnapshotSections, ThreadCaptionsTellTheSnapshotsNameAndPriority) {
    // Symbols come from this very process; its thread facts only from the snapshot.
    CaptureData capture = madeUpCapture();
    // Uses the calling thread's own ID and this process's real maps, so the address resolves to a
    // real symbol.
    const int tid = gettid();
    capture.Header.Tid = tid;
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    capture.Maps = text.str();
    CapturedThread thread;
    thread.Header.Tid = tid;
    thread.Header.HasContext = 1;
    thread.Header.Registers[REG_RIP] = reinterpret_cast<uint64_t>(&madeUpFaultingFunction);
    capture.Threads.push_back(thread);

    struct Case {
        const char* Name;
        long Nice;
        const char* Priority;
        const char* Shown;
    };
    // A thread may be named anything but a zero byte: line breaks would cut the table and, four
    // of them, the report in the log.
    const std::string main = tid == getpid() ? "; [Main]" : "";
    // Nice -20 shows as Time Critical, 5 as Below Normal and 19 as Idle. Each of the six control
    // characters becomes "?" while "|" stays. An empty name adds nothing after the class.
    for (const Case c : {Case{"made-up name", -20, "Time Critical", " (made-up name)"},
                         Case{"x\r\n\n\n\n\ty|", 5, "Below Normal", " (x??????y|)"}, Case{"", 19, "Idle", ""}}) {
        SCOPED_TRACE(c.Shown);
        ReportSnapshot snapshot;
        snapshot.Process.Pid = getpid();
        snapshot.Process.Threads[tid] = {c.Name, c.Nice};
        TTrivaneModuleOptions options;
        qmtest::TempDir dir;
        const TLogFile log = storedReport(capture, snapshot, options, dir);
        ASSERT_EQ(log.Count(), 1);
        const std::string& report = log.Reports[0];
        const std::string caption = "|*Exception Thread: ID=" + std::to_string(tid) + "; Priority=" + c.Priority +
                                    "; Class=" + main + c.Shown + " ";
        EXPECT_NE(report.find(caption), std::string::npos) << caption << "\n" << report.substr(0, 3000);
        EXPECT_NE(report.find("madeUpFaultingFunction"), std::string::npos);
    }
}

namespace {
// Code of this program that the made-up process's stacks return into: each has room for a return
// address 32 bytes in.
[[gnu::noinline]] int madeUpCaller(int x) {
    // The volatile variable keeps the compiler from folding the loop away.
    volatile int v = x;
    for (int i = 0; i < 8; ++i) v = v * 7 + i;
    return v;
}
[[gnu::noinline]] int madeUpCallee(int x) {
    volatile int v = x;
    for (int i = 0; i < 8; ++i) v = v * 5 + i;
    return v;
}
[[gnu::noinline]] int madeUpStarter(int x) {
    volatile int v = x;
    for (int i = 0; i < 8; ++i) v = v * 3 + i;
    return v;
}

// A process's memory made up by hand: byte blocks at addresses, everything else unreadable.
struct ByteMap {
    // Byte blocks keyed by their start address.
    std::map<uint64_t, std::vector<uint8_t>> Blocks;
    // The eight bytes before a return address, ending in the given call instruction.
    void CallBefore(uint64_t returnAddress, std::vector<uint8_t> call) {
        // Filler bytes of 0x90 come first so the call ends right at the return address. For a
        // two-byte call, that is six filler bytes and then the call.
        std::vector<uint8_t> bytes(8 - call.size(), 0x90);
        bytes.insert(bytes.end(), call.begin(), call.end());
        Blocks[returnAddress - 8] = bytes;
    }
    MemoryReader Reader() const {
        // The reader keeps a pointer to this ByteMap, which must outlive it. A read succeeds only
        // when the whole range lies inside a single block; reads across blocks fail.
        return [this](uint64_t a, void* out, size_t n) {
            for (const auto& [base, bytes] : Blocks)
                if (a >= base && a + n <= base + bytes.size()) {
                    std::memcpy(out, bytes.data() + (a - base), n);
                    return true;
                }
            return false;
        };
    }
};

// Copies the 64-bit words in native byte order into a zeroed buffer of the given size; words past
// the size are dropped.
std::vector<uint8_t> Words(const std::vector<uint64_t>& words, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), words.data(), std::min(size, words.size() * 8));
    return bytes;
}

// Uppercase hex, zero-padded to the given number of digits.
std::string Hex(uint64_t v, int digits) {
    char b[32];
    std::snprintf(b, sizeof b, "%0*llX", digits, static_cast<unsigned long long>(v));
    return b;
}
} // namespace

// The stack section of a process made up by hand: its memory a byte map, its stacks copies, its
// code this program's. Return addresses are those the byte map puts a call before; the creator's
// stack comes under the creator; the dump shows the byte map, not the code that is really there.
TEST(ReportSnapshotSections, CallStacksOverTheProcessMemoryGiven) {
    CaptureData capture = madeUpCapture();
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    capture.Maps = text.str();
    // Addresses 32 bytes into each helper stand for return addresses; the fault is the start of
    // the faulting function.
    const uint64_t caller = reinterpret_cast<uint64_t>(&madeUpCaller) + 32,
                   callee = reinterpret_cast<uint64_t>(&madeUpCallee) + 32,
                   starter = reinterpret_cast<uint64_t>(&madeUpStarter) + 32,
                   fault = reinterpret_cast<uint64_t>(&madeUpFaultingFunction);
    ByteMap memory;
    memory.CallBefore(callee, {0xFF, 0xD0});       // call rax
    memory.CallBefore(caller, {0xFF, 0x53, 0x08}); // call [rbx+8]
    memory.CallBefore(starter, {0xFF, 0xD2});      // call rdx
    std::vector<uint8_t> code(256);
    // A distinct pattern at the fault, so the dump can be matched against the byte map's bytes.
    for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(0xA0 ^ i);
    memory.Blocks[fault] = code;

    constexpr uint64_t kStack = 0x7ff000100000, kCreatorStack = 0x7ff000200000;
    CapturedThread thread;
    thread.Header.Tid = 4242;
    thread.Header.StackAddress = kStack;
    thread.Header.HasContext = 1;
    thread.Header.Registers[REG_RIP] = fault;
    // RSP equals the stack copy's start address, so the first stack word is at kStack.
    thread.Header.Registers[REG_RSP] = kStack;
    // Returns into the callee and the caller; words that are no return address between them.
    thread.Stack = Words({0x1234, callee, 0x7ff000100040, caller, fault + 40}, 256);
    thread.CallingTid = 4241;
    thread.CallingAddress = kCreatorStack;
    // The creator's stack copy holds one return address into the starter.
    thread.Calling = Words({starter, 0}, 64);
    capture.Header.Tid = 4242;
    capture.Threads.push_back(thread);

    ReportSnapshot snapshot;
    snapshot.Process.Pid = getpid(); // for the symbols of this program's modules only
    snapshot.Process.Memory = memory.Reader();
    TTrivaneModuleOptions options;
    const std::string report = BuildBugReport(capture, snapshot, options);
    const std::string stack = sectionOf(report, "Call Stack Information");
    ASSERT_FALSE(stack.empty()) << report;
    const size_t exception = stack.find("|*Exception Thread: ID=4242"),
                 calling = stack.find("|Calling Thread: ID=4241");
    ASSERT_NE(exception, std::string::npos) << stack;
    ASSERT_NE(calling, std::string::npos) << stack;
    // The section is split at the creator's caption: the own thread's rows come before it, the
    // creator's after.
    const std::string own = stack.substr(exception, calling - exception), creator = stack.substr(calling);
    const std::vector<std::pair<uint64_t, const char*>> rows = {
        {fault, "madeUpFaultingFunction"}, {callee, "madeUpCallee"}, {caller, "madeUpCaller"}};
    size_t at = 0;
    // The rows must appear in this order; each search resumes just after the previous row.
    for (const auto& [address, name] : rows) {
        const size_t row = own.find("|" + Hex(address, 16) + "|", at);
        ASSERT_NE(row, std::string::npos) << name << "\n" << stack;
        EXPECT_NE(own.substr(row, own.find('\n', row) - row).find(name), std::string::npos) << stack;
        at = row + 1;
    }
    EXPECT_EQ(own.find("|" + Hex(fault + 40, 16) + "|"), std::string::npos) << "no call before it: " << stack;
    EXPECT_NE(creator.find("|" + Hex(starter, 16) + "|"), std::string::npos) << stack;
    EXPECT_NE(creator.find("madeUpStarter"), std::string::npos) << stack;

    // The dump: the stack copy at RSP beside the byte map's bytes at the fault.
    std::string firstLine = Hex(kStack, 16) + ": " + Hex(0x1234, 16) + "   " + Hex(fault, 16) + ": ";
    for (int i = 0; i < 16; ++i) firstLine += Hex(code[static_cast<size_t>(i)], 2) + " ";
    EXPECT_NE(report.find(firstLine), std::string::npos) << report.substr(report.find("CPU"));
}

TEST(ReportSnapshot, TakenFromTheWaitingProcess) {
    // A named thread of this process stands for the crashed program's.
    std::promise<int> started;
    std::promise<void> release;
    // The worker names itself before reporting its ID, then waits on the promise, so it is alive
    // and named during both snapshots.
    std::thread worker([&] {
        pthread_setname_np(pthread_self(), "snap-worker");
        started.set_value(gettid());
        release.get_future().wait();
    });
    const int workerTid = started.get_future().get();
    CaptureData capture = madeUpCapture();
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    capture.Maps = text.str();
    CapturedThread thread;
    thread.Header.Tid = workerTid;
    capture.Threads.push_back(thread);

    TTrivaneModuleOptions options;
    options.Set(&ModuleOptionsData::LogSet, uint8_t{kLogModulesAndProcesses});
    // The same capture is snapshotted twice, with the lists switched on and then off.
    ReportSnapshot listed = TakeReportSnapshot(capture, getpid(), options);
    options.Set(&ModuleOptionsData::LogSet, uint8_t{0});
    ReportSnapshot unlisted = TakeReportSnapshot(capture, getpid(), options);
    release.set_value();
    worker.join();

    EXPECT_EQ(listed.Process.Pid, getpid());
    EXPECT_EQ(listed.Process.Threads[workerTid].Name, "snap-worker");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ASSERT_TRUE(listed.Process.ModuleFiles.count(self));
    // The recorded size must match the executable on disk.
    EXPECT_EQ(listed.Process.ModuleFiles[self].Size, static_cast<int64_t>(std::filesystem::file_size(self)));
    EXPECT_TRUE(listed.Process.ModuleFiles[self].Modified.has_value());
    EXPECT_TRUE(
        std::any_of(listed.System.Processes.begin(), listed.System.Processes.end(),
                    [](const TTrivaneProcessInfo& p) { return p.ProcessID == static_cast<uint32_t>(getpid()); }));
    EXPECT_GT(listed.System.TotalMemory, 0u);
    EXPECT_GT(listed.System.TotalDisk, 0u);
    // What the report leaves out is not read.
    EXPECT_TRUE(unlisted.Process.ModuleFiles.empty());
    EXPECT_TRUE(unlisted.System.Processes.empty());
    // Thread names are read even when the lists are off.
    EXPECT_EQ(unlisted.Process.Threads[workerTid].Name, "snap-worker");
}
