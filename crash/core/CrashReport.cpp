#include "crash/core/CrashReport.h"

#include "crash/core/CallStack.h"
#include "crash/core/Catcher.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/Events.h"
#include "crash/core/Hash.h"
#include "crash/core/LogFile.h"
#include "crash/core/ModuleData.h"
#include "crash/core/Process.h"
#include "crash/core/SharedOptions.h"
#include "crash/core/Symbols.h"
#include "crash/core/WebMode.h"
#include "platform/core/SafeFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dwarf.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace qm::crash {

const ReportServices& CurrentReportServices();

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string hexN(uint64_t v, int digits) {
    char b[32];
    std::snprintf(b, sizeof b, "%0*llX", digits, static_cast<unsigned long long>(v));
    return b;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a);
}

struct MapEntry {
    uint64_t Start = 0, End = 0, Offset = 0;
    std::string Perms, File;
};

std::vector<MapEntry> parseMaps(const std::string& text) {
    std::vector<MapEntry> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        MapEntry m;
        unsigned long long s = 0, e = 0, off = 0;
        char perms[8] = {};
        int consumed = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s%n", &s, &e, perms, &off, &consumed) < 4) continue;
        m.Start = s;
        m.End = e;
        m.Offset = off;
        m.Perms = perms;
        m.File = trimmed(line.substr(static_cast<size_t>(consumed)));
        out.push_back(m);
    }
    return out;
}

// The module files of a map, each once, in map order.
std::vector<std::string> moduleFiles(const std::vector<MapEntry>& maps) {
    std::vector<std::string> files;
    for (const auto& m : maps)
        if (!m.File.empty() && m.File[0] == '/' && std::find(files.begin(), files.end(), m.File) == files.end())
            files.push_back(m.File);
    return files;
}

std::string baseName(const std::string& p) {
    size_t s = p.rfind('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// Names addresses of the crashed process: its modules' appended tables, then their DWARF and
// symbols through libdw.
class HelperSymbols {
public:
    HelperSymbols(int pid, std::vector<MapEntry> maps, const std::string& mapsText = {}) : maps_(std::move(maps)) {
        callbacks_.find_elf = dwfl_linux_proc_find_elf;
        callbacks_.find_debuginfo = dwfl_standard_find_debuginfo;
        callbacks_.debuginfo_path = &debuginfoPath_;
        dwfl_ = dwfl_begin(&callbacks_);
        if (dwfl_) {
            dwfl_report_begin(dwfl_);
            int rc = dwfl_linux_proc_report(dwfl_, pid);
            if (rc != 0 && !mapsText.empty()) {
                // The process has gone (a capture recovered at a later start): its map tells
                // where its modules were.
                if (FILE* f = fmemopen(const_cast<char*>(mapsText.data()), mapsText.size(), "r")) {
                    rc = dwfl_linux_proc_maps_report(dwfl_, f);
                    std::fclose(f);
                }
            }
            if (rc != 0) {
                dwfl_end(dwfl_);
                dwfl_ = nullptr;
            } else {
                dwfl_report_end(dwfl_, nullptr, nullptr);
            }
        }
    }
    ~HelperSymbols() {
        if (dwfl_) dwfl_end(dwfl_);
    }
    HelperSymbols(const HelperSymbols&) = delete;
    HelperSymbols& operator=(const HelperSymbols&) = delete;

    const MapEntry* mapOf(uint64_t a) const {
        for (const auto& m : maps_)
            if (a >= m.Start && a < m.End) return &m;
        return nullptr;
    }
    uint64_t moduleBase(const std::string& file) const {
        uint64_t base = UINT64_MAX;
        for (const auto& m : maps_)
            if (m.File == file) base = std::min(base, m.Start);
        return base == UINT64_MAX ? 0 : base;
    }

    // address is looked up as given; return addresses are passed less 1 by the caller.
    void lookup(uint64_t shown, uint64_t a, TrivaneStackEntry& e) {
        e.Address = shown;
        const MapEntry* m = mapOf(a);
        if (!m || m->File.empty() || m->File[0] != '/') return;
        e.Kind = 1;
        e.ModuleFileName = baseName(m->File);
        e.ModuleHandle = moduleBase(m->File);
        if (!dwfl_) return;
        Dwfl_Module* mod = dwfl_addrmodule(dwfl_, a);
        if (!mod) return;
        Dwarf_Addr bias = 0;
        dwfl_module_getelf(mod, &bias);
        auto& table = tables_[m->File];
        if (!table) {
            table = std::make_shared<std::optional<DebugTable>>();
            if (auto block = ReadModuleData(m->File)) *table = DebugTable::Parse(block->DebugTable);
        }
        if (*table) {
            if (auto loc = (*table)->Find(a - bias)) {
                fill(e, loc->Procedure, loc->File, loc->Line, loc->FirstLine);
                return;
            }
        }
        const char* sym = dwfl_module_addrname(mod, a);
        std::string file;
        int lineNo = 0;
        if (Dwfl_Line* line = dwfl_module_getsrc(mod, a)) {
            const char* f = dwfl_lineinfo(line, nullptr, &lineNo, nullptr, nullptr, nullptr);
            if (f) file = f;
        }
        uint32_t firstLine = 0;
        Dwarf_Addr cuBias = 0;
        if (lineNo > 0)
            if (Dwarf_Die* cu = dwfl_module_addrdie(mod, a, &cuBias)) {
                Dwarf_Die* scopes = nullptr;
                int n = dwarf_getscopes(cu, a - cuBias, &scopes);
                for (int i = 0; i < n; ++i)
                    if (dwarf_tag(&scopes[i]) == DW_TAG_subprogram) {
                        int dl = 0;
                        if (dwarf_decl_line(&scopes[i], &dl) == 0) firstLine = static_cast<uint32_t>(dl);
                        break;
                    }
                free(scopes);
            }
        if (sym || lineNo > 0)
            fill(e, sym ? Demangle(sym) : std::string(), file, static_cast<uint32_t>(std::max(lineNo, 0)), firstLine);
    }

private:
    static void fill(TrivaneStackEntry& e, const std::string& qualified, const std::string& file, uint32_t line,
                     uint32_t firstLine) {
        SplitProcedureName(qualified, e.ClassName, e.ProcedureName);
        e.UnitName = baseName(file);
        e.LineNumber = static_cast<int32_t>(line);
        int32_t off = firstLine && line ? static_cast<int32_t>(line) - static_cast<int32_t>(firstLine) : 0;
        e.LineOffset = std::max(off, 0);
        e.Kind = line ? 4 : !e.UnitName.empty() ? 3 : !e.ProcedureName.empty() ? 2 : 1;
    }

    std::vector<MapEntry> maps_;
    Dwfl* dwfl_ = nullptr;
    char* debuginfoPath_ = nullptr;
    Dwfl_Callbacks callbacks_{};
    std::map<std::string, std::shared_ptr<std::optional<DebugTable>>> tables_;
};

// Reads the crashed process: stack copies first, then its memory (when it can be read), then the
// module files.
MemoryReader captureReader(const CaptureData& data, const MemoryReader& live, const std::vector<MapEntry>& maps) {
    return [&data, live, &maps](uint64_t address, void* buffer, size_t size) {
        for (const auto& t : data.Threads) {
            uint64_t b = t.Header.StackAddress;
            if (address >= b && address + size <= b + t.Stack.size()) {
                std::memcpy(buffer, t.Stack.data() + (address - b), size);
                return true;
            }
        }
        if (live && live(address, buffer, size)) return true;
        for (const auto& m : maps) {
            if (address < m.Start || address + size > m.End || m.File.empty() || m.File[0] != '/') continue;
            if (m.Perms.find('w') != std::string::npos) return false; // changed since it was loaded
            int fd = open(m.File.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return false;
            ssize_t n = pread(fd, buffer, size, static_cast<off_t>(m.Offset + (address - m.Start)));
            close(fd);
            return n == static_cast<ssize_t>(size);
        }
        return false;
    };
}

// What the report calls a thread's nice value.
std::string priorityText(long nice) {
    if (nice <= -15) return "Time Critical";
    if (nice < -5) return "Highest";
    if (nice < 0) return "Above Normal";
    if (nice == 0) return "Normal";
    if (nice < 10) return "Below Normal";
    if (nice < 19) return "Lowest";
    return "Idle";
}

std::string timeText(std::optional<std::time_t> t) {
    if (!t) return {};
    char b[32];
    std::tm tm{};
    localtime_r(&*t, &tm);
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
    return b;
}

std::string padRight(const std::string& s, size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

// A framed table of the modules and processes sections.
std::string frameTable(const std::string& title, const std::vector<std::string>& captions,
                       const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> w(captions.size());
    for (size_t i = 0; i < captions.size(); ++i) w[i] = captions[i].size();
    for (const auto& r : rows)
        for (size_t i = 0; i < r.size() && i < w.size(); ++i) w[i] = std::max(w[i], r[i].size());
    size_t total = captions.size() + 1;
    for (auto x : w) total += x;
    std::string dash(total, '-');
    auto row = [&](const std::vector<std::string>& r) {
        std::string s = "|";
        for (size_t i = 0; i < w.size(); ++i) s += padRight(i < r.size() ? r[i] : "", w[i]) + "|";
        return s + "\r\n";
    };
    std::string out = title + ":\r\n" + dash + "\r\n" + row(captions) + dash + "\r\n";
    for (const auto& r : rows) out += row(r);
    return out + dash + "\r\n\r\n";
}

std::string printable(const std::string& s) { return CleanOutsideText(s); }

// A message or the arguments keep their lines (the log's format holds them); other control
// characters (a terminal's escape sequences) go as in names.
std::string printableLines(const std::string& s) { return CleanOutsideText(s, true); }

const char* const kCapNames[] = {"CAP_CHOWN",
                                 "CAP_DAC_OVERRIDE",
                                 "CAP_DAC_READ_SEARCH",
                                 "CAP_FOWNER",
                                 "CAP_FSETID",
                                 "CAP_KILL",
                                 "CAP_SETGID",
                                 "CAP_SETUID",
                                 "CAP_SETPCAP",
                                 "CAP_LINUX_IMMUTABLE",
                                 "CAP_NET_BIND_SERVICE",
                                 "CAP_NET_BROADCAST",
                                 "CAP_NET_ADMIN",
                                 "CAP_NET_RAW",
                                 "CAP_IPC_LOCK",
                                 "CAP_IPC_OWNER",
                                 "CAP_SYS_MODULE",
                                 "CAP_SYS_RAWIO",
                                 "CAP_SYS_CHROOT",
                                 "CAP_SYS_PTRACE",
                                 "CAP_SYS_PACCT",
                                 "CAP_SYS_ADMIN",
                                 "CAP_SYS_BOOT",
                                 "CAP_SYS_NICE",
                                 "CAP_SYS_RESOURCE",
                                 "CAP_SYS_TIME",
                                 "CAP_SYS_TTY_CONFIG",
                                 "CAP_MKNOD",
                                 "CAP_LEASE",
                                 "CAP_AUDIT_WRITE",
                                 "CAP_AUDIT_CONTROL",
                                 "CAP_SETFCAP",
                                 "CAP_MAC_OVERRIDE",
                                 "CAP_MAC_ADMIN",
                                 "CAP_SYSLOG",
                                 "CAP_WAKE_ALARM",
                                 "CAP_BLOCK_SUSPEND",
                                 "CAP_AUDIT_READ",
                                 "CAP_PERFMON",
                                 "CAP_BPF",
                                 "CAP_CHECKPOINT_RESTORE"};

std::string signalMessage(const CaptureHeader& h, const std::string& moduleName) {
    if (h.StackOverflow) return "Stack overflow";
    char b[400];
    // Sent by a process (kill, sigqueue, tgkill): no fault, no address. The program's own abort
    // and breakpoints keep their usual texts.
    const bool faultSignal = h.Signal == SIGSEGV || h.Signal == SIGBUS || h.Signal == SIGILL || h.Signal == SIGFPE;
    if (h.SenderPid > 0 && (h.SenderPid != h.Pid || faultSignal)) {
        const char* name = sigabbrev_np(h.Signal);
        std::snprintf(b, sizeof b, "Signal %d (SIG%s) sent by process %d (user %d)", h.Signal, name ? name : "?",
                      h.SenderPid, h.SenderUid);
        return b;
    }
    switch (h.Signal) {
    case SIGSEGV:
    case SIGBUS:
        std::snprintf(b, sizeof b, "Access violation at address %s in module '%s'. %s of address %s", "%s",
                      moduleName.c_str(), h.WriteAccess == 1 ? "Write" : "Read", hexN(h.FaultAddress, 16).c_str());
        return b;
    case SIGABRT: return "Abnormal program termination (SIGABRT)";
    case SIGILL: return "Illegal instruction (SIGILL)";
    case SIGFPE: return "Arithmetic error (SIGFPE)";
    case SIGTRAP: return "Trace or breakpoint trap (SIGTRAP)";
    default: return "External exception (signal " + std::to_string(h.Signal) + ")";
    }
}

} // namespace

std::string FormatExceptionMessage(const std::string& message) {
    std::string m = trimmed(message);
    if (m.empty()) return "Unknown error message.";
    // A sentence that ends already, in either script, gets no second full stop.
    for (const char* end : {".", "!", "?", "\xE3\x80\x82" /* 。 */, "\xEF\xBC\x81" /* ！ */, "\xEF\xBC\x9F" /* ？ */,
                            "\xE2\x80\xA6" /* … */})
        if (m.size() >= std::strlen(end) && m.compare(m.size() - std::strlen(end), std::string::npos, end) == 0)
            return m;
    return m + '.';
}

std::string PrivilegesText(uint64_t capEff) {
    std::string out;
    for (size_t i = 0; i < std::size(kCapNames); ++i) {
        if (i) out += "\r\n";
        out += padRight(kCapNames[i], 31) + ((capEff >> i) & 1 ? " - ON" : " - OFF");
    }
    return out;
}

std::string DhcpStateText(bool on) { return padRight(on ? "ON" : "OFF", 16); }

std::string PaddedIPv4(uint32_t a) {
    char b[20];
    std::snprintf(b, sizeof b, "%03u.%03u.%03u.%03u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
    return b;
}

// Up to two decimals, trailing zeros and a bare point dropped.
std::string SizeInGb(uint64_t bytes) {
    double gb = static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0);
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", gb);
    std::string s = b;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s + " Gb";
}

std::string SizeInMb(uint64_t bytes) { return std::to_string((bytes + 512 * 1024) / (1024 * 1024)) + " Mb"; }

bool LoadCapture(const std::string& folder, CaptureData& data) {
    std::string h = readFile(folder + "/exception.bin");
    if (h.size() != sizeof(CaptureHeader)) return false;
    std::memcpy(&data.Header, h.data(), sizeof(CaptureHeader));
    if (data.Header.Magic != kCaptureMagic) return false;
    data.Maps = readFile(folder + "/maps.txt");
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.rfind("thread-", 0) != 0) continue;
            std::string bytes = readFile(folder + "/" + name);
            if (bytes.size() < sizeof(ThreadCaptureHeader)) continue;
            CapturedThread t;
            std::memcpy(&t.Header, bytes.data(), sizeof t.Header);
            if (t.Header.Magic != kCaptureMagic) continue;
            size_t n = std::min<size_t>(t.Header.StackSize, bytes.size() - sizeof t.Header);
            t.Stack.assign(bytes.begin() + sizeof t.Header,
                           bytes.begin() + static_cast<std::ptrdiff_t>(sizeof t.Header + n));
            data.Threads.push_back(std::move(t));
        }
        closedir(d);
    }
    for (auto& t : data.Threads) {
        std::string bytes = readFile(folder + "/calling-" + std::to_string(t.Header.Tid) + ".bin");
        if (bytes.size() < sizeof(ThreadCaptureHeader)) continue;
        ThreadCaptureHeader c;
        std::memcpy(&c, bytes.data(), sizeof c);
        if (c.Magic != kCaptureMagic) continue;
        t.CallingTid = c.CallingTid;
        t.CallingAddress = c.StackAddress;
        t.Calling.assign(bytes.begin() + sizeof c, bytes.end());
    }
    data.Incomplete = std::atoi(readFile(folder + "/" + kIncompleteMark).c_str());
    if (data.Maps.empty()) data.Incomplete |= kIncompleteNoModuleMap;
    const bool ownThread = std::any_of(data.Threads.begin(), data.Threads.end(),
                                       [&](const CapturedThread& t) { return t.Header.Tid == data.Header.Tid; });
    if (!ownThread && data.Header.Kind != CaptureKind::Frozen) data.Incomplete |= kIncompleteThreadsMissing;
    // The exception's thread, then the main thread: the first a full call-stack list keeps.
    const int exceptionTid = data.Header.Tid, mainTid = data.Header.Pid;
    std::sort(data.Threads.begin(), data.Threads.end(),
              [exceptionTid, mainTid](const CapturedThread& a, const CapturedThread& b) {
                  if ((a.Header.Tid == exceptionTid) != (b.Header.Tid == exceptionTid))
                      return a.Header.Tid == exceptionTid;
                  if ((a.Header.Tid == mainTid) != (b.Header.Tid == mainTid)) return a.Header.Tid == mainTid;
                  return a.Header.Tid < b.Header.Tid;
              });
    return true;
}

namespace {

// What every section of one report reads: the capture, the crashed process and where it failed.
// Not copyable: the memory reader refers to the map entries held here.
struct ReportInput {
    ReportInput(const CaptureData& capture, const ReportSnapshot& snapshot, const TTrivaneModuleOptions& opts)
        : data(capture), h(capture.Header), system(snapshot.System), process(snapshot.Process), options(opts),
          d(opts.data()), maps(parseMaps(capture.Maps)), symbols(process.Pid, maps, capture.Maps),
          read(captureReader(capture, snapshot.Process.Memory, maps)) {
        // The exception address: the fault, the throw's return address, or the frozen thread's RIP.
        for (const auto& t : data.Threads)
            if (t.Header.Tid == h.Tid) exceptionThread = &t;
        if (h.Kind == CaptureKind::UncaughtException || h.Kind == CaptureKind::CaughtException) {
            exceptionAddress = h.RaiseAddress;
            isReturnAddress = true;
        }
        if (!exceptionAddress && exceptionThread && exceptionThread->Header.HasContext)
            exceptionAddress = exceptionThread->Header.Registers[REG_RIP];
    }
    ReportInput(const ReportInput&) = delete;
    ReportInput& operator=(const ReportInput&) = delete;

    std::string T(int i) const { return options.ExpandedText(i); }
    bool on(int bit) const { return ((d.ReportFieldSet >> bit) & 1) != 0; }
    // A return address is looked up one byte back, inside the call; the fault itself as it is.
    void lookup(uint64_t a, TrivaneStackEntry& e) {
        bool exact = a == exceptionAddress && !isReturnAddress;
        symbols.lookup(a, exact || a == 0 ? a : a - 1, e);
    }

    // What a thread of the crashed process was called and how it ran (defaults when unknown).
    const ThreadSnapshot& thread(int tid) const {
        static const ThreadSnapshot unknown;
        auto it = process.Threads.find(tid);
        return it == process.Threads.end() ? unknown : it->second;
    }
    // A name may hold any byte but zero: line breaks would cut the call-stack table.
    std::string threadName(int tid) const { return printable(thread(tid).Name); }

    const CaptureData& data;
    const CaptureHeader& h;
    const SystemSnapshot& system;
    const ProcessSnapshot& process;
    const TTrivaneModuleOptions& options;
    const ModuleOptionsData& d;
    std::vector<MapEntry> maps;
    HelperSymbols symbols;
    MemoryReader read;
    uint64_t exceptionAddress = 0;
    bool isReturnAddress = false;
    const CapturedThread* exceptionThread = nullptr;
    size_t unlistedThreads = 0; // threads the full call-stack list had no room for
};

// Call stacks: the exception's thread first, then every other thread.
TTrivaneStackList CollectCallStacks(ReportInput& in) {
    TTrivaneStackList stack;
    auto lookup = [&in](uint64_t a, TrivaneStackEntry& e) { in.lookup(a, e); };
    std::set<int> filter = GetCallStackRowFilter(in.d.CallStackSet);
    for (const auto& t : in.data.Threads) {
        if (stack.Count() >= kMaxStackEntries) {
            ++in.unlistedThreads;
            continue;
        }
        StackScan scan;
        scan.StackAddress = t.Header.StackAddress;
        scan.Data = t.Stack.data();
        scan.Size = t.Stack.size();
        scan.ThreadID = static_cast<uint32_t>(t.Header.Tid);
        scan.ThreadKind = t.Header.Tid == in.h.Tid ? 1 : 2;
        scan.RowFilter = filter;
        if (t.Header.Tid == in.h.Tid) scan.StartAddress = in.exceptionAddress;
        size_t before = stack.Count();
        GetCallStack(stack, scan, in.read, lookup);
        std::string name = in.threadName(t.Header.Tid);
        for (size_t i = before; i < stack.Count(); ++i) stack.GetItem(i)->ThreadName = name;
        // The creator's stack as it was when it started this thread, under the creator's ID.
        if (!t.Calling.empty()) {
            StackScan calling = scan;
            calling.StackAddress = t.CallingAddress;
            calling.Data = t.Calling.data();
            calling.Size = t.Calling.size();
            calling.StartAddress = 0;
            calling.ThreadKind = 0;
            if (t.CallingTid > 0) calling.ThreadID = static_cast<uint32_t>(t.CallingTid);
            before = stack.Count();
            GetCallStack(stack, calling, in.read, lookup);
            const std::string creator = t.CallingTid > 0 ? in.threadName(t.CallingTid) : name;
            for (size_t i = before; i < stack.Count(); ++i) stack.GetItem(i)->ThreadName = creator;
        }
    }
    return stack;
}

// The ID: where the exception happened (unit, class, procedure and line of the exception's own
// entry). The scanned frames below it are not used: stale return addresses left on the stack
// differ from run to run, and the same crash must get the same ID.
std::string ReportIdOf(const TTrivaneStackList& stack) {
    std::string idSource;
    const TrivaneStackEntry* idEntry = nullptr;
    for (const auto& e : stack)
        if (e->ThreadKind == 1 && (e->ExceptionThread == 1 || !idEntry)) {
            idEntry = e.get();
            if (e->ExceptionThread == 1) break;
        }
    if (idEntry)
        idSource =
            idEntry->UnitName + idEntry->ClassName + idEntry->ProcedureName + std::to_string(idEntry->LineNumber);
    return hexN(CRC16(idSource), 4);
}

void AddApplicationSection(TLogItem& item, const ReportInput& in) {
    const CaptureHeader& h = in.h;
    item.AddSection(in.T(msg::AppHeader));
    item.AddField(in.T(msg::AppStartDate), h.StartTime ? DateTimeToRFC822(static_cast<std::time_t>(h.StartTime)) : "",
                  in.on(field::AppStartDate));
    item.AddField(in.T(msg::AppNameDescription), ExtractFileName(in.process.ExePath), in.on(field::AppNameDescription));
    item.AddField(in.T(msg::AppVersion), in.process.Version, in.on(field::AppVersion));
    item.AddField(in.T(msg::AppParameters), printableLines(in.process.Parameters), in.on(field::AppParameters));
    item.AddField(in.T(msg::AppCompilationDate), timeText(in.process.ExeModified), in.on(field::AppCompilationDate));
    item.AddField(in.T(msg::AppUpTime),
                  h.StartTime ? DurationText(static_cast<double>(h.Time - h.StartTime) / 86400.0) : "",
                  in.on(field::AppUpTime));
}

void AddExceptionSection(TLogItem& item, ReportInput& in, const std::string& reportId) {
    const CaptureHeader& h = in.h;
    TrivaneStackEntry where;
    if (in.exceptionAddress) in.lookup(in.exceptionAddress, where);
    const std::string moduleName = where.ModuleFileName;
    std::string message = h.Message;
    if (h.Kind == CaptureKind::Signal) {
        message = signalMessage(h, moduleName);
        if (size_t p = message.find("%s"); p != std::string::npos) message.replace(p, 2, hexN(in.exceptionAddress, 16));
    }
    message = FormatExceptionMessage(printableLines(message));
    item.AddSection(in.T(msg::ExcHeader));
    item.AddField(in.T(msg::ExcDate), DateTimeToRFC822(static_cast<std::time_t>(h.Time)), in.on(field::ExcDate));
    item.AddField(in.T(msg::ExcAddress), in.exceptionAddress ? hexN(in.exceptionAddress, 16) : "",
                  in.on(field::ExcAddress));
    item.AddField(in.T(msg::ExcModuleName), moduleName, in.on(field::ExcModuleName));
    item.AddField(in.T(msg::ExcModuleVersion), "", in.on(field::ExcModuleVersion));
    item.AddField(in.T(msg::ExcType), printable(h.ClassName), in.on(field::ExcType));
    item.AddField(in.T(msg::ExcMessage), message, in.on(field::ExcMessage));
    item.AddField(in.T(msg::ExcId), reportId, in.on(field::ExcId));
    item.AddField(in.T(msg::ExcCount), "1", in.on(field::ExcCount));
    item.AddField(in.T(msg::ExcStatus), "New", in.on(field::ExcStatus));
    item.AddField(in.T(msg::ExcNote), "", in.on(field::ExcNote));
}

void AddUserSection(TLogItem& item, const ReportInput& in) {
    item.AddSection(in.T(msg::UserHeader));
    item.AddField(in.T(msg::UserId), printable(in.process.UserId), in.on(field::UserId));
    item.AddField(in.T(msg::UserName), printable(in.process.UserName), in.on(field::UserName));
    item.AddField(in.T(msg::UserEmail), printable(in.d.UserEmail), in.on(field::UserEmail));
    item.AddField(in.T(msg::UserCompany), "", in.on(field::UserCompany));
    item.AddField(in.T(msg::UserPrivileges), PrivilegesText(in.process.CapEff), in.on(field::UserPrivileges));
}

// The helper cannot ask the stopped GUI thread for its windows: the section stays empty.
void AddActiveControlsSection(TLogItem& item, const ReportInput& in) {
    item.AddSection(in.T(msg::ControlsHeader));
    for (int i = msg::ControlsFormClass; i <= msg::ControlsControlText; ++i) item.AddField(in.T(i), "", false);
}

void AddComputerSection(TLogItem& item, const ReportInput& in) {
    const SystemSnapshot& sys = in.system;
    item.AddSection(in.T(msg::ComputerHeader));
    item.AddField(in.T(msg::ComputerName), printable(sys.ComputerName), in.on(field::ComputerName));
    item.AddField(in.T(msg::ComputerTotalMemory), SizeInMb(sys.TotalMemory), in.on(field::ComputerTotalMemory));
    item.AddField(in.T(msg::ComputerFreeMemory), SizeInMb(sys.AvailableMemory), in.on(field::ComputerFreeMemory));
    item.AddField(in.T(msg::ComputerTotalDisk), SizeInGb(sys.TotalDisk), in.on(field::ComputerTotalDisk));
    item.AddField(in.T(msg::ComputerFreeDisk), SizeInGb(sys.FreeDisk), in.on(field::ComputerFreeDisk));
    item.AddField(in.T(msg::ComputerUpTime), DurationText(static_cast<double>(sys.UpTime) / 86400.0),
                  in.on(field::ComputerUpTime));
    item.AddField(in.T(msg::ComputerProcessor), sys.Processor, in.on(field::ComputerProcessor));
    item.AddField(in.T(msg::ComputerDisplayMode), sys.DisplayMode, in.on(field::ComputerDisplayMode));
    item.AddField(in.T(msg::ComputerDisplayDpi), sys.DisplayDpi, in.on(field::ComputerDisplayDpi));
    item.AddField(in.T(msg::ComputerVideoCard), sys.VideoCard, in.on(field::ComputerVideoCard));
    item.AddField(in.T(msg::ComputerPrinter), sys.Printer, in.on(field::ComputerPrinter));
}

void AddOperatingSystemSection(TLogItem& item, const ReportInput& in) {
    const SystemSnapshot& sys = in.system;
    item.AddSection(in.T(msg::OsHeader));
    item.AddField(in.T(msg::OsType), sys.OsName, in.on(field::OsType));
    item.AddField(in.T(msg::OsBuild), sys.OsBuild, in.on(field::OsBuild));
    item.AddField(in.T(msg::OsUpdate), "", in.on(field::OsUpdate));
    item.AddField(in.T(msg::OsLanguage), sys.Language, in.on(field::OsLanguage));
    const bool chinese = sys.Codeset == "GBK" || sys.Codeset == "GB2312" || sys.Codeset == "GB18030";
    item.AddField(in.T(msg::OsCharset), chinese ? "134" : "0", in.on(field::OsCharset));
}

void AddNetworkSection(TLogItem& item, const ReportInput& in) {
    const SystemSnapshot& sys = in.system;
    item.AddSection(in.T(msg::NetworkHeader));
    std::string ips, masks, gateways, dns1, dns2, dhcp;
    for (const NetworkAdapter& a : sys.Adapters) {
        if (&a != &sys.Adapters.front()) {
            for (std::string* v : {&ips, &masks, &gateways, &dns1, &dns2, &dhcp}) *v += " - ";
        }
        dhcp += DhcpStateText(a.Dhcp);
        ips += PaddedIPv4(a.Address);
        masks += PaddedIPv4(a.Mask);
        gateways += PaddedIPv4(a.Gateway);
        // The name servers are the machine's, not the adapter's: each adapter shows them.
        dns1 += PaddedIPv4(sys.NameServers.empty() ? 0 : sys.NameServers[0]);
        dns2 += PaddedIPv4(sys.NameServers.size() < 2 ? 0 : sys.NameServers[1]);
    }
    item.AddField(in.T(msg::NetworkIpAddress), ips, in.on(field::NetworkIpAddress));
    item.AddField(in.T(msg::NetworkSubmask), masks, in.on(field::NetworkSubmask));
    item.AddField(in.T(msg::NetworkGateway), gateways, in.on(field::NetworkGateway));
    item.AddField(in.T(msg::NetworkDns1), dns1, in.on(field::NetworkDns1));
    item.AddField(in.T(msg::NetworkDns2), dns2, in.on(field::NetworkDns2));
    // No DHCP client state on the machine at all: nothing to tell per adapter.
    item.AddField(in.T(msg::NetworkDhcp), sys.DhcpStateKnown ? dhcp : std::string("No"), in.on(field::NetworkDhcp));
}

std::string GeneralSections(ReportInput& in, const std::string& reportId) {
    TLogItem item;
    AddApplicationSection(item, in);
    AddExceptionSection(item, in, reportId);
    AddUserSection(item, in);
    AddActiveControlsSection(item, in);
    AddComputerSection(item, in);
    AddOperatingSystemSection(item, in);
    AddNetworkSection(item, in);
    std::string general;
    item.FormatText(general);
    return std::string("TrivaneLog ") + kComponentVersionText + "\r\n\r\n" + general;
}

std::string CallStackSection(const ReportInput& in, const TTrivaneStackList& stack) {
    std::vector<std::string> texts(kTextCount);
    for (int i = 0; i < kTextCount; ++i) texts[static_cast<size_t>(i)] = in.T(i);
    std::string section = BuildCallStackText(
        stack, GetCallStackRowFilter(in.d.CallStackSet),
        [&in](uint32_t tid) {
            ThreadCaptionInfo info;
            info.Priority = priorityText(in.thread(static_cast<int>(tid)).Nice);
            info.Main = static_cast<int>(tid) == in.process.Pid;
            return info;
        },
        texts);
    // The list is full: the threads left out are counted, never dropped without a word.
    if (in.unlistedThreads > 0) {
        const std::string n = std::to_string(in.unlistedThreads);
        const std::string note = strcasecmp(in.d.Language.c_str(), "Chinese") == 0
                                     ? n + " 个线程的调用栈未列出"
                                     : "The call stacks of " + n + " threads are not listed";
        size_t end = section.size();
        while (end >= 2 && section.compare(end - 2, 2, "\r\n") == 0) end -= 2;
        const std::string trailing = section.substr(end);
        section = section.substr(0, end) + "\r\n" + note + (trailing.size() >= 4 ? trailing : "\r\n\r\n");
    }
    return section;
}

// A section the options leave out keeps its title and underline.
std::string EmptySection(const std::string& title) {
    return title + ":\r\n" + std::string(title.size(), '-') + "\r\n\r\n";
}

std::string ModulesSection(ReportInput& in) {
    if (!(in.d.LogSet & kLogModulesAndProcesses)) return EmptySection(in.T(msg::DlgModulesHeader));
    std::vector<std::vector<std::string>> rows;
    for (const auto& file : moduleFiles(in.maps)) {
        auto it = in.process.ModuleFiles.find(file);
        const ModuleFileSnapshot facts = it == in.process.ModuleFiles.end() ? ModuleFileSnapshot() : it->second;
        rows.push_back({hexN(in.symbols.moduleBase(file), 16), printable(baseName(file)), "", "",
                        std::to_string(facts.Size), timeText(facts.Modified), printable(ExtractFolder(file))});
    }
    return frameTable(in.T(msg::DlgModulesHeader),
                      {in.T(msg::ModuleHandle), in.T(msg::ModuleName), in.T(msg::ModuleDescription),
                       in.T(msg::ModuleVersion), in.T(msg::ModuleSize), in.T(msg::ModuleLastModified),
                       in.T(msg::ModulePath)},
                      rows);
}

std::string ProcessesSection(const ReportInput& in) {
    if (!(in.d.LogSet & kLogModulesAndProcesses)) return EmptySection(in.T(msg::DlgProcessesHeader));
    std::vector<std::vector<std::string>> rows;
    for (const auto& p : in.system.Processes)
        rows.push_back({std::to_string(p.ProcessID), printable(baseName(p.FileName)), printable(p.Description),
                        printable(p.Version), std::to_string(p.MemoryUsage), PriorityClassToStr(p.PriorityClass),
                        NumberOrUnknown(p.ThreadCount), printable(ExtractFolder(p.FileName))});
    return frameTable(in.T(msg::DlgProcessesHeader),
                      {in.T(msg::ProcessId), in.T(msg::ProcessName), in.T(msg::ProcessDescription),
                       in.T(msg::ProcessVersion), in.T(msg::ProcessMemory), in.T(msg::ProcessPriority),
                       in.T(msg::ProcessThreads), in.T(msg::ProcessPath)},
                      rows);
}

std::string RegistersText(const uint64_t* r) {
    auto reg = [&](int i) { return r ? hexN(r[i], 16) : std::string("????????????????"); };
    std::string regs;
    const std::pair<const char*, int> pairs[][2] = {
        {{"RAX", REG_RAX}, {"RDI", REG_RDI}}, {{"RBX", REG_RBX}, {"RSI", REG_RSI}},
        {{"RCX", REG_RCX}, {"RSP", REG_RSP}}, {{"RDX", REG_RDX}, {"RIP", REG_RIP}},
        {{"RBP", REG_RBP}, {"R8 ", REG_R8}},  {{"R9 ", REG_R9}, {"R10", REG_R10}},
        {{"R11", REG_R11}, {"R12", REG_R12}}, {{"R13", REG_R13}, {"R14", REG_R14}},
        {{"R15", REG_R15}, {"EFL", REG_EFL}}};
    for (auto& p : pairs)
        regs +=
            std::string(p[0].first) + ": " + reg(p[0].second) + "   " + p[1].first + ": " + reg(p[1].second) + "\r\n";
    return regs;
}

// The stack's top 128 bytes beside 256 bytes at the exception address, as hex and characters.
std::string MemoryDumpText(const ReportInput& in, const uint64_t* r) {
    std::string dump;
    if (!r) return dump;
    uint64_t sp = r[REG_RSP], at = in.exceptionAddress;
    uint8_t stackBytes[128], bytes[256];
    if (!in.read(sp, stackBytes, sizeof stackBytes) || !in.read(at, bytes, sizeof bytes)) return dump;
    for (int line = 0; line < 16; ++line) {
        uint64_t v;
        std::memcpy(&v, stackBytes + line * 8, 8);
        std::string l = hexN(sp + static_cast<uint64_t>(line) * 8, 16) + ": " + hexN(v, 16) + "   " +
                        hexN(at + static_cast<uint64_t>(line) * 16, 16) + ": ";
        std::string chars;
        for (int i = 0; i < 16; ++i) {
            uint8_t b = bytes[line * 16 + i];
            l += hexN(b, 2) + " ";
            chars += b >= 32 && b <= 126 ? static_cast<char>(b) : '.';
        }
        dump += l + " " + chars + "\r\n";
    }
    return dump;
}

// The disassembly around the exception address, then the registers and the memory dump.
std::string ListingAndCpuSections(ReportInput& in) {
    std::string out;
    if (!(in.d.LogSet & kLogInstructionListing)) {
        out += in.T(msg::DlgAssemblerHeader) + ":\r\n" + std::string(in.T(msg::DlgAssemblerHeader).size() + 1, '-') +
               "\r\n\r\n";
        return out + in.T(msg::CpuRegisters) + ":\r\n" + std::string(in.T(msg::CpuRegisters).size() + 1, '-') +
               "\r\n\r\n";
    }
    // Instruction and jump-target addresses are looked up as they are (no return addresses here).
    auto exactLookup = [&in](uint64_t a, TrivaneStackEntry& e) { in.symbols.lookup(a, a, e); };
    if (in.exceptionAddress) {
        const std::string listing =
            BuildInstructionListing(in.exceptionAddress, in.read, exactLookup, in.T(msg::DlgAssemblerHeader));
        if (!listing.empty()) out += listing + "\r\n";
    }
    const uint64_t* r =
        in.exceptionThread && in.exceptionThread->Header.HasContext ? in.exceptionThread->Header.Registers : nullptr;
    return out + in.T(msg::CpuRegisters) + ":\r\n-----------------------------\r\n" + RegistersText(r) + "\r\n" +
           padRight(in.T(msg::CpuStack) + ":", 37) + in.T(msg::CpuMemoryDump) + ":\r\n" + std::string(34, '-') + "   " +
           std::string(75, '-') + "\r\n" + MemoryDumpText(in, r);
}

} // namespace

ReportSnapshot TakeReportSnapshot(const CaptureData& data, int pid, const TTrivaneModuleOptions& options) {
    ReportSnapshot snapshot;
    snapshot.System = ReadSystemSnapshot(options);
    std::set<int> threads;
    for (const auto& t : data.Threads) {
        threads.insert(t.Header.Tid);
        if (t.CallingTid > 0) threads.insert(t.CallingTid);
    }
    std::vector<std::string> files;
    if (options.data().LogSet & kLogModulesAndProcesses) files = moduleFiles(parseMaps(data.Maps));
    snapshot.Process = ReadProcessSnapshot(pid, threads, files);
    return snapshot;
}

std::string BuildBugReport(const CaptureData& data, const ReportSnapshot& snapshot,
                           const TTrivaneModuleOptions& options, std::string* reportIdOut) {
    ReportInput in(data, snapshot, options);
    const TTrivaneStackList stack = CollectCallStacks(in);
    const std::string reportId = ReportIdOf(stack);
    if (reportIdOut) *reportIdOut = reportId;
    // Sections in the order they stand in the report.
    std::string report = GeneralSections(in, reportId) + "\r\n\r\n";
    report += CallStackSection(in, stack);
    report += ModulesSection(in);
    report += ProcessesSection(in);
    report += ListingAndCpuSections(in);
    // Never three blank lines in a row: four line breaks end a report in the log.
    while (report.size() >= 2 && report.compare(report.size() - 2, 2, "\r\n") == 0) report.resize(report.size() - 2);
    return report;
}

namespace {
// Why the last save of the log failed (errno), and where it went.
int gLogSaveError = 0;
std::string gLogSaveWhy; // in place of the errno's text (another account's log)
std::string gLogSavePath;
std::string logSaveReason() { return gLogSaveWhy.empty() ? FileErrorText(gLogSaveError) : gLogSaveWhy; }
} // namespace

namespace {
// The report into the log at path (a duplicate only counted); false when the save failed.
bool saveReportInto(const std::string& path, const std::string& report, const std::string& reportId,
                    const TTrivaneModuleOptions& options, int& error, std::string* why = nullptr) {
    const auto& d = options.data();
    error = 0;
    TLogFile log(path);
    if (log.Foreign() && d.SaveLogSwitch) {
        error = EACCES;
        if (why) *why = log.ForeignText();
        return false;
    }
    // A log begun by another version of the program goes when its last report says so.
    if ((d.LogSet & kLogDeleteOnNewVersion) && log.Count() > 0) {
        std::string version;
        if (log.GetItemValue("1.3", log.Count() - 1, version) && !version.empty() &&
            version != GetApplicationVersion()) {
            ForceDeleteFile(path);
            log = TLogFile(path);
        }
    }
    const int found = (d.LogSet & kLogCheckDuplicate) ? log.FindReport("2.7", reportId) : -1;
    if (found >= 0) {
        std::string count;
        log.GetItemValue("2.8", found, count);
        const int n = std::atoi(count.c_str());
        log.SetItemValue("2.8", std::to_string((n > 0 ? n : 1) + 1), found, "Count");
    } else {
        log.AddReport(report, d.MaximumReports);
    }
    if (!d.SaveLogSwitch) return true;
    if (log.SaveToFile()) return true;
    error = log.LastError();
    return false;
}
} // namespace

bool SaveReportToLog(const std::string& report, const std::string& reportId, const TTrivaneModuleOptions& options,
                     std::string* storedIn) {
    const std::string path = ResolveLogFilePath(options);
    gLogSavePath = path;
    if (storedIn) storedIn->clear();
    gLogSaveWhy.clear();
    bool saved = saveReportInto(path, report, reportId, options, gLogSaveError, &gLogSaveWhy);
    std::string where = path;
    // A log folder that takes no more (a full disk, a quota, an I/O error): the user's data folder.
    const std::string fallback = IncludeTrailingBackslash(GetUserDataFolder()) + ExtractFileName(path);
    if (!saved && options.data().SaveLogSwitch && fallback != path && ForceFolders(GetUserDataFolder(), 0700)) {
        int ignored = 0;
        saved = saveReportInto(fallback, report, reportId, options, ignored);
        where = fallback;
    }
    if (!saved) {
        SetLastLogError(TTrivaneLogErrorCode::eeLogError, "Log");
        return false;
    }
    if (storedIn && options.data().SaveLogSwitch) *storedIn = where;
    return true;
}

bool ReplaceStoredReport(const std::string& logFile, const std::string& before, const std::string& after) {
    TLogFile log(logFile);
    for (size_t i = log.Reports.size(); i-- > 0;)
        if (log.Reports[i] == before + "\r\n\r\n\r\n") {
            log.Reports[i] = after + "\r\n\r\n\r\n";
            return log.SaveToFile();
        }
    return false;
}

namespace {

// An owner-only file (the report copy may hold anything the program showed).
bool writePrivateFile(const std::string& path, const std::string& text) {
    return WriteFileSafely(path, text, nullptr, 0600);
}

// The raw capture (stack copies may hold passwords the user typed) goes as soon as the report is
// stored; keep names the files the later steps still use.
void removeCaptureFiles(const std::string& folder, std::initializer_list<const char*> keep) {
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder, std::filesystem::directory_options::skip_permission_denied, ec)) {
        const std::string name = entry.path().filename().string();
        if (std::find_if(keep.begin(), keep.end(), [&](const char* k) { return name == k; }) != keep.end()) continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

// The first enabled filter naming the exception's class, or null.
const TTrivaneExceptionFilter* matchingFilter(const TTrivaneModuleOptions& options, const char* className) {
    if (!options.data().FiltersSwitch) return nullptr;
    for (const auto& f : options.data().ExceptionsFilters)
        if (strcasecmp(f.ExceptionClassName.c_str(), className) == 0) return &f;
    return nullptr;
}

// What the helper told on its standard error that the user should see too (the result box).
std::string gNotes;

void note(const std::string& text) {
    const std::string line = text + "\n";
    for (size_t done = 0; done < line.size();) {
        ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

// A note the user sees in the result box as well, in the options' language (Chinese or English);
// the standard error keeps the English one.
void noteForUser(const TTrivaneModuleOptions& options, const std::string& english, const std::string& chinese) {
    note(english);
    gNotes += (gNotes.empty() ? "" : "\r\n") +
              (strcasecmp(options.data().Language.c_str(), "Chinese") == 0 ? chinese : english);
}

} // namespace

uint8_t DialogTypeForFilter(uint8_t filterType, uint8_t optionsType) {
    switch (filterType) {
    case 0: return 0;
    case 1: return std::min<uint8_t>(optionsType, 3);
    case 2: return 1;
    case 3: return 2;
    default: return 3;
    }
}

void LoadSecretsForReport(TTrivaneModuleOptions& options, const std::string& fileName) {
    SecretStore store(fileName.empty() ? SecretStore::DefaultFileName() : fileName);
    struct stat st {};
    if (::lstat(store.fileName().c_str(), &st) != 0) return; // none: the options' own (empty) values
    if (!store.Load()) {
        noteForUser(options,
                    "The secrets file " + store.fileName() +
                        " was not used: it must be a file of this user that only this user can read (mode 0600).",
                    "未使用密码文件 " + store.fileName() +
                        "：它必须是当前用户的文件，且只有当前用户可读（权限 0600）。");
        return;
    }
    options.LoadSecrets(store);
}

namespace {

// The report's facts for the dialogs and the event handlers, which see the exception as the report
// shows it.
ReportFacts reportFacts(const CaptureData& data, int pid, const std::string& id, const std::string& report,
                        TExceptNotifyParams& params) {
    ReportFacts facts;
    facts.ClassName = data.Header.ClassName;
    facts.ReportID = id;
    facts.Time = data.Header.Time;
    facts.Pid = pid;
    facts.ExceptionsHandled = std::max(1, data.Header.ReportNumber);
    params.ClassName = data.Header.ClassName;
    TLogFile shown("");
    shown.Reports = {report};
    std::string address;
    shown.GetItemValue("2.6", 0, params.Message);
    if (shown.GetItemValue("2.2", 0, address)) params.Address = std::strtoull(address.c_str(), nullptr, 16);
    facts.Message = params.Message;
    facts.ShownMessage = params.Message;
    return facts;
}

// Texts with variables (the e-mail subject, a filter's message) and programs started from here
// can use the report's values.
void setReportVariables(const ReportFacts& facts, const std::string& report) {
    SetReportVariable("_ExceptMsg", facts.Message);
    SetReportVariable("_BugReport", report);
    SetReportVariable("_LineBreak", "\r\n");
    SetReportVariable("_MainModuleName", ExtractFileName(GetApplicationFileName()));
    SetReportVariable("_MainModuleVer", GetApplicationVersion());
    TLogFile shown("");
    shown.Reports = {report};
    std::string module;
    if (shown.GetItemValue("2.3", 0, module) && !module.empty()) {
        SetReportVariable("_ExceptModuleName", module);
        if (module == ExtractFileName(GetApplicationFileName()))
            SetReportVariable("_ExceptModuleVer", GetApplicationVersion());
    }
}

// The report saved to the log when the options say so; the handlers may refuse the save or ask
// for another try (a few times at most).
// True when the report is in a log, or the options keep none.
bool storeReport(const std::string& report, const std::string& id, const TTrivaneModuleOptionsEx& options,
                 TExceptNotifyParams& params, ReportFacts& facts) {
    const bool toDisk = options.data().SaveLogSwitch != 0;
    bool allowed = true;
    if (toDisk) RaiseExceptionActionNotify(params, 2, allowed); // before saving; may refuse
    bool saved = false;
    for (int pass = 0;; ++pass) {
        saved = allowed && SaveReportToLog(report, id, options, &facts.LogFile);
        if (!toDisk || saved || pass >= 4) break;
        bool again = false;
        RaiseExceptionErrorNotify(params, 2, again);
        if (!again) break;
    }
    if (!toDisk) return true;
    bool ignored = true;
    RaiseExceptionActionNotify(params, 3, ignored); // after saving
    const std::string dataFolder = GetUserDataFolder();
    if (saved && gLogSaveError && facts.LogFile != gLogSavePath)
        noteForUser(options,
                    "The crash report could not be saved to " + gLogSavePath + " (" + logSaveReason() +
                        "); it was saved to " + facts.LogFile + ".",
                    "错误报告未能保存到 " + gLogSavePath + "（" + logSaveReason() + "），已保存到 " + facts.LogFile +
                        "。");
    else if (saved && ExcludeTrailingBackslash(ExtractFolder(facts.LogFile)) == dataFolder &&
             ExpandVariables(options.data().OutputPath).rfind(dataFolder, 0) != 0)
        noteForUser(options,
                    "The crash report was saved to " + facts.LogFile + " because the log folder can't be written.",
                    "日志文件夹无法写入，错误报告已保存到 " + facts.LogFile + "。");
    if (!saved && allowed && gLogSaveError)
        noteForUser(options, "The crash report could not be saved to " + gLogSavePath + ": " + logSaveReason(),
                    "错误报告未能保存到 " + gLogSavePath + "：" + logSaveReason());
    // A handler that refused the save decided so; only a failed save keeps the crash data.
    return saved || !allowed;
}

// The dialog of the report's type (a console program: its standard error); what the user adds
// there changes Report.
void showReport(std::string& report, const std::string& folder, const CaptureData& data,
                TTrivaneModuleOptionsEx& options, ReportFacts& facts, TExceptNotifyParams& params,
                DialogOutcome& outcome) {
    if (facts.DialogType == 0) return;
    const ReportServices& services = CurrentReportServices();
    const std::string before = report;
    bool show = true;
    RaiseExceptionActionNotify(params, 0, show); // before the dialog; may cancel it
    if (show && data.Header.ConsoleApplication && !data.Header.WebApplication) {
        // A console program: the message and the report on its standard error, which the
        // helper shares (its standard output may carry the program's data).
        note(params.Message + "\r\n\r\n" + report + "\r");
    } else if (show && services.ShowDialog) {
        services.ShowDialog(report, folder, options, facts, outcome);
        if (report != before) writePrivateFile(folder + "/BugReport.txt", report);
    }
    bool ignored = true;
    RaiseExceptionActionNotify(params, 1, ignored); // after the dialog
}

// The parameters an earlier run was started with: the owner file's lines after the first two.
std::string recoveredParameters(const std::string& folder) {
    std::ifstream in(folder + "/../owner");
    std::string line;
    for (int i = 0; i < 2 && std::getline(in, line);) ++i;
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!rest.empty() && rest.back() == '\n') rest.pop_back();
    return rest;
}

// A capture whose files could not be written (a full disk) or read: what the crashed program told
// on the helper's command line ("<kind>,<signal>,<time>,<class>"), else what the folder shows.
CaptureData captureFromFacts(const std::string& folder, int pid, const std::string& facts) {
    CaptureData data;
    CaptureHeader& h = data.Header;
    h.Pid = h.Tid = pid;
    int kind = static_cast<int>(CaptureKind::Signal);
    long long time = 0;
    int used = 0;
    if (std::sscanf(facts.c_str(), "%d,%d,%lld,%n", &kind, &h.Signal, &time, &used) == 3 && used > 0) {
        h.Kind = kind >= 1 && kind <= 4 ? static_cast<CaptureKind>(kind) : CaptureKind::Signal;
        std::snprintf(h.ClassName, sizeof h.ClassName, "%s", facts.c_str() + used);
    } else {
        struct stat st {};
        time = ::stat(folder.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
        std::snprintf(h.ClassName, sizeof h.ClassName, "%s", SignalClassName(0, false));
    }
    h.Time = time;
    return data;
}

// The report of such a capture says what is missing in its message.
void markUnreadCapture(std::string& report, const CaptureHeader& h) {
    std::string what;
    if (h.Kind == CaptureKind::Signal && h.Signal > 0) {
        const char* name = sigabbrev_np(h.Signal);
        what = "Signal " + std::to_string(h.Signal) + " (SIG" + (name ? name : "?") + "). ";
    }
    TLogFile shown("");
    shown.Reports = {report};
    shown.SetItemValue("2.6",
                       what + "The crash data could not be written or read: only the program, the signal and the "
                              "time are known.",
                       0);
    report = shown.Reports[0];
}

// A capture that could not keep everything (a disk that filled up): its report says what is
// missing, in its message, and the user is told.
void markIncompleteCapture(std::string& report, int bits, const TTrivaneModuleOptions& options) {
    if (!bits) return;
    struct Part {
        int Bit;
        const char* Chinese;
        const char* English;
    };
    const Part parts[] = {
        {kIncompleteStacksCut, "其他线程的调用栈已截短以适应剩余空间",
         "the other threads' stacks were cut to fit the room left"},
        {kIncompleteThreadsMissing, "部分线程没有记录", "some threads were not recorded"},
        {kIncompleteWriteFailed, "部分现场文件未能完整写入", "some crash files could not be written whole"},
        {kIncompleteNoModuleMap, "没有模块表", "there is no module map"},
    };
    std::string chinese, english;
    for (const Part& p : parts)
        if (bits & p.Bit) {
            chinese += (chinese.empty() ? "" : "；") + std::string(p.Chinese);
            english += (english.empty() ? "" : "; ") + std::string(p.English);
        }
    const bool inChinese = strcasecmp(options.data().Language.c_str(), "Chinese") == 0;
    TLogFile shown("");
    shown.Reports = {report};
    std::string message;
    shown.GetItemValue("2.6", 0, message);
    shown.SetItemValue(
        "2.6",
        message + (inChinese ? " [现场数据不完整：" + chinese + "]" : " [Incomplete crash data: " + english + "]"), 0);
    report = shown.Reports[0];
    noteForUser(options, "The crash data is incomplete: " + english + ".", "现场数据不完整：" + chinese + "。");
}

// What the program's activation had to leave out (a hook refused, memory read another way) heads
// the report: its application section says it, after its own items.
void markLeftOut(std::string& report, const std::string& folder) {
    std::string text = readFile(folder + "/" + kHooksOffMark);
    if (text.empty()) return;
    TLogFile shown("");
    shown.Reports = {report};
    shown.SetItemValue("1.7", printable(text), 0, "Left Out");
    report = shown.Reports[0];
}

// The capture read (or what the program told, when it can't be), the screenshot of the crashed
// program's windows and the report text, also in "BugReport.txt".
std::string buildHelperReport(const std::string& folder, int pid, bool recovered, const std::string& told,
                              const TTrivaneModuleOptions& options, CaptureData& data, std::string& id,
                              std::string& stage) {
    const bool unread = !LoadCapture(folder, data);
    if (unread) {
        data = captureFromFacts(folder, pid, told);
        noteForUser(options,
                    "The crash data could not be written or read (is the temporary folder full?): the report holds "
                    "only the program, the signal and the time.",
                    "程序出错时的现场数据没能写入或读取（临时文件夹可能已满），错误报告中只有程序、信号和时间。");
    }
    // The program can't draw itself after a fatal signal, an uncaught exception (on any thread) or a
    // freeze: its windows are read back
    // from the screen, before any dialog of ours covers them (a recovered capture's program has
    // gone, and its process number may be another's now).
    stage = "8";
    if (data.Header.Kind != CaptureKind::CaughtException && !recovered && CurrentReportServices().TakeProcessScreenshot)
        CurrentReportServices().TakeProcessScreenshot(folder, pid, options);
    stage = "7";
    ReportSnapshot snapshot = TakeReportSnapshot(data, pid, options);
    // A recovered capture's program has gone: its parameters come from the folder it left, and its
    // number may be another process's now, whose memory is none of the report's business.
    if (recovered) {
        snapshot.Process.Parameters = recoveredParameters(folder);
        snapshot.Process.Memory = {};
    }
    std::string report = BuildBugReport(data, snapshot, options, &id);
    if (unread) markUnreadCapture(report, data.Header);
    else markIncompleteCapture(report, data.Incomplete, options);
    markLeftOut(report, folder);
    const ReportServices& services = CurrentReportServices();
    if (services.AddSections) services.AddSections(report, folder, options);
    writePrivateFile(folder + "/BugReport.txt", report);
    return report;
}

// Stored is not sent: a helper that dies while it delivers leaves the mark for the next start.
bool deliverMarked(const std::string& report, const std::string& folder, const std::string& id,
                   const TTrivaneModuleOptions& options, const ReportFacts& facts) {
    writePrivateFile(folder + "/" + kUnsentMark, id);
    const bool delivered = CurrentReportServices().Deliver(report, folder, options, facts);
    std::error_code ignored;
    std::filesystem::remove(folder + "/" + kUnsentMark, ignored);
    return delivered;
}

// A report an earlier helper stored but died delivering: the stored text, its id and the crash's
// header, as they were.
std::string storedButUnsent(const std::string& folder, CaptureData& data, std::string& id) {
    LoadCapture(folder, data);
    id = readFile(folder + "/" + kUnsentMark);
    return readFile(folder + "/BugReport.txt");
}

int crashReportRunHelper(const std::string& folder, int pid, bool recovered, const std::string& optionsFile,
                         const std::string& told, std::string& stage) {
    stage = "101";
    TTrivaneModuleOptionsEx options;
    if (!options.LoadFromFile(optionsFile.empty() ? folder + "/../options.bin" : optionsFile)) return 3;
    // An exception in a library that carries its own copy of the component is reported with the
    // options it published (the process waits for us; an earlier run's has gone with them).
    if (CaptureData peek; !recovered && LoadCapture(folder, peek)) ChooseFaultingModuleOptions(peek, pid, options);
    LoadSecretsForReport(options);
    CaptureData data;
    std::string id;
    const bool resend =
        recovered && std::filesystem::exists(folder + "/stored") && std::filesystem::exists(folder + "/" + kUnsentMark);
    std::string report = resend ? storedButUnsent(folder, data, id)
                                : buildHelperReport(folder, pid, recovered, told, options, data, id, stage);
    const ReportServices& services = CurrentReportServices();

    // The program's event handlers (registered before activation, so they are here too) see the
    // exception as the report shows it.
    TExceptNotifyParams params;
    ReportFacts facts = reportFacts(data, pid, id, report, params);
    facts.EarlierRun = recovered;
    const TTrivaneExceptionFilter* filter = matchingFilter(options, data.Header.ClassName);
    facts.DialogType = std::min<uint8_t>(options.data().DialogType, 3);
    if (filter) {
        facts.DialogType = DialogTypeForFilter(filter->DialogType, options.data().DialogType);
        if (!filter->ExceptionMessage.empty()) facts.ShownMessage = ExpandVariables(filter->ExceptionMessage);
    }
    // A filter that leaves its exceptions to the program: no report at all.
    if (filter && filter->HandlerType != 2) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return 0;
    }
    setReportVariables(facts, report);

    // The report is stored before anybody is asked anything: a dialog left open, a helper that is
    // killed or a failed delivery never lose it.
    stage = "15";
    if (resend) facts.LogFile = readFile(folder + "/stored");
    const bool stored = resend || storeReport(report, id, options, params, facts);
    // Not stored anywhere (the log's folder and the data folder full): the crash data stays for the
    // next start, which reports it again, unless the report reaches a server now.
    if (stored && !resend) {
        writePrivateFile(folder + "/stored", facts.LogFile);
        removeCaptureFiles(folder, {"BugReport.txt", "Screenshot.png", "LastHTMLPage.html", "stored", "exception.bin"});
    }

    // Dialog type 0 and the message box send without asking when a send mode is set. A capture
    // recovered at a later start goes the same way as a fresh one.
    DialogOutcome outcome;
    const bool sendWaySet = options.data().EmailSendMode != 0 || options.data().WebSendMode != 0;
    outcome.Send = sendWaySet;
    outcome.AttachScreenshot = (options.data().AttachmentSet & kAttachScreenshot) != 0;
    const std::string storedText = report;
    stage = "13";
    // A menu the crashed program left open holds the pointer and keys from every window of ours
    // (dialog, progress, result, notes, failure box) and the whole desktop: a program that ends
    // gives its display up now; one that runs on (a freeze, a caught exception) keeps it.
    const bool ends = data.Header.Kind == CaptureKind::Signal || data.Header.Kind == CaptureKind::UncaughtException;
    if (ends && !recovered && services.FreeDisplay) services.FreeDisplay(folder);
    showReport(report, folder, data, options, facts, params, outcome);
    // What the user added (how it happened, the address to answer to) goes into the stored copy.
    if (report != storedText && !facts.LogFile.empty()) ReplaceStoredReport(facts.LogFile, storedText, report);
    stage = "16";
    facts.AttachScreenshot = outcome.Send && outcome.AttachScreenshot;
    const bool sending = outcome.Send && sendWaySet && services.Deliver;
    if (!stored && !sending)
        noteForUser(options,
                    "The crash report could not be stored anywhere: its crash data stays in " + folder +
                        " and is reported again at the next start.",
                    "错误报告未能保存：现场数据保留在 " + folder + "，下次启动程序时将再次报告。");
    facts.Notes = gNotes;
    // Without a send way nothing is sent, whatever a dialog answered.
    bool delivered = false;
    if (sending) delivered = deliverMarked(report, folder, id, options, facts);
    else if (!gNotes.empty() && facts.DialogType != 0 && services.ShowNotes) services.ShowNotes(options, gNotes);
    stage = "17";
    // A matching filter that the component handles may ask to end (1) or restart (2) the program;
    // a recovered capture's program has ended already.
    int action = 0;
    if (filter && filter->HandlerType == 2) action = filter->Action == 2 ? 2 : filter->Action == 1 ? 1 : 0;
    if (outcome.Restart) action = options.data().TerminateType == 1 ? 1 : 2;
    if (recovered) action = 0;
    // Nothing of the capture outlives the report, once it is somewhere.
    std::error_code ignored;
    if (stored || delivered) std::filesystem::remove_all(folder, ignored);
    else if (sending)
        note("The crash report could not be stored or sent: its crash data stays in " + folder +
             " and is reported again at the next start.");
    // A CGI program's request gets the error page on the standard output we share with it.
    if (data.Header.WebApplication && !recovered)
        WriteWebErrorResponse(BuildWebErrorPage(WebErrorMessage(id), false, options.data().HTMLTemplate,
                                                options.ExpandedText(msg::Caption)));
    if (services.Finish) services.Finish();
    return action;
}

} // namespace

int RunCrashHelper(const std::string& folder, int pid, bool recovered, const std::string& optionsFile,
                   const std::string& facts) {
    // A failure of the helper itself goes to the internal-failure reporter (a dump of where it
    // failed, beside the program) under the stage it failed in; the report is then abandoned. The
    // wrapper reads the stage's name when it catches, so the name follows the stages.
    std::string stage = "1";
    int rc = 3;
    CallWithInternalErrorReport([&] { rc = crashReportRunHelper(folder, pid, recovered, optionsFile, facts, stage); },
                                stage);
    return rc;
}

} // namespace qm::crash
