/*
 * Reads process and module facts for the crash report, and restarts or ends the program. Process
 * data comes from /proc text (stat, status, cmdline, exe). Loaded modules come from
 * dl_iterate_phdr and are kept in a TTrivaneModulesList, whose records also load each module's
 * options from its data block. RefreshModulesList raises gBuilding while it adds records, and
 * meanwhile GetModuleOptionsByAddress hands back entries as they stand instead of rebuilding them.
 * The application version and the restart state (start-up folder, program, arguments) are globals,
 * each guarded by its own mutex.
 */
#include "crash/core/Process.h"

#include "crash/core/CoreHelpers.h"
#include "crash/core/ModuleData.h"
#include "crash/core/Options.h"
#include "crash/core/Symbols.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <elf.h>
#include <fstream>
#include <link.h>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace qm::crash {

std::string PriorityClassToStr(int p) {
    switch (p) {
    case kPriorityNormal: return "Normal";
    case kPriorityLow: return "Low";
    case kPriorityHigh: return "High";
    case kPriorityRealTime: return "Real-Time";
    case kPriorityBelowNormal: return "Below-Normal";
    case kPriorityAboveNormal: return "Above-Normal";
    default: return {};
    }
}

int PriorityClassFromNice(int nice, int rtPriority) {
    // Real-time priority wins over any nice value. Otherwise nice 15 gives Low, 5 Below-Normal, 0
    // Normal, -5 Above-Normal and -15 High.
    if (rtPriority > 0) return kPriorityRealTime;
    if (nice >= 10) return kPriorityLow;
    if (nice > 0) return kPriorityBelowNormal;
    if (nice == 0) return kPriorityNormal;
    if (nice >= -10) return kPriorityAboveNormal;
    return kPriorityHigh;
}

namespace {
// A process may end between the open and the read (the read then fails with ESRCH): whatever was
// read is returned, never an exception, which the stream iterators would let through.
std::string readSmall(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened gives an empty text.
    if (in) out << in.rdbuf();
    return out.str();
}
} // namespace

bool ReadProcessInfo(pid_t pid, TTrivaneProcessInfo& info) {
    std::string base = "/proc/" + std::to_string(pid);
    std::string stat = readSmall(base + "/stat");
    // An empty stat means the process is gone or unreadable, and info is left untouched.
    if (stat.empty()) return false;
    // "pid (comm) state ppid ..." - comm may hold blanks and parentheses; fields follow the last ")".
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    std::string comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> f;
    std::string w;
    while (rest >> w) f.push_back(w);
    // f[0] is field 3 (state): nice is field 19, threads 20, rss 24, rt_priority 40.
    auto field = [&](size_t n) -> long long { return n - 3 < f.size() ? std::atoll(f[n - 3].c_str()) : 0; };
    // info is cleared only once parsing has succeeded, so fields not filled below keep their
    // default values.
    info = TTrivaneProcessInfo{};
    info.ProcessID = static_cast<uint32_t>(pid);
    char buf[4096];
    // readlink adds no terminator, so exactly n bytes are taken. When the link cannot be read, the
    // short name from stat stands in.
    ssize_t n = readlink((base + "/exe").c_str(), buf, sizeof buf - 1);
    info.FileName = n > 0 ? std::string(buf, static_cast<size_t>(n)) : comm;
    // Missing fields read as 0, so a short stat line yields Normal priority and no threads.
    info.PriorityClass = PriorityClassFromNice(static_cast<int>(field(19)), static_cast<int>(field(40)));
    info.ThreadCount = static_cast<uint32_t>(field(20));
    // rss is in pages: 1000 pages at a 4096-byte page size give 4096000 bytes.
    info.MemoryUsage = static_cast<uint64_t>(field(24)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return true;
}

void BuildProcessesList(TTrivaneProcessesList& list) {
    list.Clear();
    DIR* d = opendir("/proc");
    if (!d) return;
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // Only all-digit names are processes; "self" parses to 0 with end left on 's', so it is
        // skipped. Processes that end before their stat is read are dropped.
        if (!end || *end || pid <= 0) continue;
        auto info = std::make_unique<TTrivaneProcessInfo>();
        if (ReadProcessInfo(static_cast<pid_t>(pid), *info)) list.Add(std::move(info));
    }
    closedir(d);
    // readdir order is unspecified, hence the sort by ID.
    std::sort(list.items().begin(), list.items().end(),
              [](const auto& a, const auto& b) { return a->ProcessID < b->ProcessID; });
}

int GetParentProcessID() { return static_cast<int>(getppid()); }

int CurrentThreadCount() {
    std::istringstream in(readSmall("/proc/self/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return 0;
}

namespace {
// True only while RefreshModulesList is adding records.
std::atomic<bool> gBuilding{false};
std::mutex gVersionMutex;
std::string gAppVersion = QM_PROGRAM_VERSION;
// Guards gStartupFolder, gRestartProgram and gRestartArgs together.
std::mutex gRestartMutex;
std::string gStartupFolder;
std::string gRestartProgram;
std::vector<std::string> gRestartArgs;

struct ProcessLoadedModule {
    uint64_t base, end;
    std::string file;
};
// One span per loaded object, from the lowest start to the highest end of its PT_LOAD segments,
// shifted by dlpi_addr.
std::vector<ProcessLoadedModule> processLoadedModules() {
    std::vector<ProcessLoadedModule> v;
    struct Ctx {
        std::vector<ProcessLoadedModule>* v;
        bool first = true;
    } ctx{&v};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* p) {
            auto* c = static_cast<Ctx*>(p);
            // The first object reported is taken as the program itself and named by
            // GetApplicationFileName.
            bool isMain = c->first;
            c->first = false;
            uint64_t lo = UINT64_MAX, hi = 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD) continue;
                lo = std::min<uint64_t>(lo, info->dlpi_addr + ph.p_vaddr);
                hi = std::max<uint64_t>(hi, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
            }
            // Objects without a loadable segment, and unnamed objects other than the program, are
            // skipped. Returning 0 keeps the iteration going.
            if (lo >= hi) return 0;
            std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (isMain || name.empty()) name = isMain ? GetApplicationFileName() : name;
            if (name.empty()) return 0;
            c->v->push_back({lo, hi, name});
            return 0;
        },
        &ctx);
    return v;
}
} // namespace

bool ModulesListBuilding() { return gBuilding; }

std::unique_ptr<TTrivaneModuleInfo> MakeModuleRecord(uint64_t base, uint64_t end, const std::string& file) {
    auto m = std::make_unique<TTrivaneModuleInfo>();
    m->Handle = base;
    m->End = end;
    m->FileName = file;
    m->FileDate = static_cast<int64_t>(FileDate(file));
    GetFileVersionText(file, m->Description, m->Version);
    // Options are named by the bare file name, without its folder.
    m->Options = std::make_shared<TTrivaneModuleOptionsEx>(ExtractFileName(file));
    // The module's own options come from its data block when it carries one.
    if (auto block = ReadModuleData(file)) {
        m->DataVersion = static_cast<uint32_t>(block->Version);
        m->DataValue = block->Value;
        // A block whose options fail to load still yields the record.
        try {
            m->Options->LoadFromStream(block->Options);
        } catch (const EOptionsError&) {}
    }
    return m;
}

void RefreshModulesList(TTrivaneModulesList& list) {
    auto loaded = processLoadedModules();
    auto& items = list.items();
    // An entry stays only if a loaded object still has the same base and file, so a library
    // reloaded at another address is dropped and added again.
    std::erase_if(items, [&](const auto& m) {
        return std::none_of(loaded.begin(), loaded.end(),
                            [&](const ProcessLoadedModule& l) { return l.base == m->Handle && l.file == m->FileName; });
    });
    // While this flag is up, GetModuleOptionsByAddress returns entries even when they are not
    // Complete.
    gBuilding = true;
    for (const auto& l : loaded) {
        // New objects are matched against the list by base address alone.
        bool known = std::any_of(items.begin(), items.end(), [&](const auto& m) { return m->Handle == l.base; });
        if (known) continue;
        list.Add(MakeModuleRecord(l.base, l.end, l.file));
    }
    list.SortByHandle();
    gBuilding = false;
}

TTrivaneModuleInfo* GetModuleOptionsByAddress(TTrivaneModulesList& list, uint64_t address) {
    int i = list.IndexOfAddress(address);
    // A Complete entry, or any entry while a refresh runs, is used as it is. Otherwise an
    // incomplete entry is replaced with a fresh record built from FindModule.
    if (i >= 0 && (list.GetItem(static_cast<size_t>(i))->Complete || gBuilding))
        return list.GetItem(static_cast<size_t>(i));
    ModuleSpan span;
    // When no module holds the address nothing is added, and an existing incomplete entry is kept.
    if (!FindModule(address, span)) return nullptr;
    if (i >= 0) list.Delete(static_cast<size_t>(i));
    TTrivaneModuleInfo* p = list.Add(MakeModuleRecord(span.Base, span.End, span.FileName));
    // Re-sorted so the list stays ordered by handle after the append.
    list.SortByHandle();
    return p;
}

bool THModuleStream::Read(void* buffer, size_t count) {
    // position_ moves only when every byte was read, so a failed read leaves the stream where it
    // was.
    if (!SafeRead(reinterpret_cast<const void*>(base_ + position_), buffer, count)) return false;
    position_ += count;
    return true;
}

bool IsLibraryModule(uint64_t base) {
    Elf64_Ehdr h{};
    THModuleStream stream(base);
    if (!stream.Read(&h, sizeof h)) return false;
    // Memory that is not an ELF image, or an ELF file that is not ET_DYN (such as a fixed-address
    // ET_EXEC program), is not a library.
    if (h.e_ident[EI_MAG0] != ELFMAG0 || h.e_ident[EI_MAG1] != ELFMAG1 || h.e_ident[EI_MAG2] != ELFMAG2 ||
        h.e_ident[EI_MAG3] != ELFMAG3)
        return false;
    if (h.e_type != ET_DYN) return false;
    // A position-independent program is ET_DYN too: it is the module holding the program headers
    // the kernel handed over.
    ModuleSpan span;
    return !(FindModule(getauxval(AT_PHDR), span) && span.Base == base);
}

void GetFileVersionText(const std::string& fileName, std::string& description, std::string& version) {
    description.clear();
    version.clear();
    if (fileName == GetApplicationFileName()) version = GetApplicationVersion();
    if (version == "0.0.0.0") version.clear();
}

void SetApplicationVersion(const std::string& v) {
    std::lock_guard lock(gVersionMutex);
    gAppVersion = v;
}

std::string GetApplicationVersion() {
    std::lock_guard lock(gVersionMutex);
    return gAppVersion;
}

std::string ExtractFolder(const std::string& fileName) {
    std::string f = fileName;
    size_t s = f.rfind('/');
    if (s == std::string::npos) return {};
    // /usr/bin/app gives /usr/bin, /app gives / and a bare name gives an empty folder.
    return s == 0 ? "/" : f.substr(0, s);
}

std::string FormatKBytes(uint64_t bytes) {
    // 0 bytes print as nothing. 1536 bytes are 1.5 Kb and round to 2; 2560 bytes are 2.5 Kb and
    // also round to 2.
    if (bytes == 0) return {};
    // Ties to even, as the report's rounding.
    double k = std::nearbyint(static_cast<double>(bytes) / 1024.0);
    return std::to_string(static_cast<uint64_t>(k)) + " Kb";
}

std::string VersionFamilyMask(const std::string& v) {
    size_t first = v.find('.');
    if (first == std::string::npos) return v;
    size_t second = v.find('.', first + 1);
    if (second == std::string::npos) return v;
    return v.substr(0, second + 1) + "x";
}

std::string NumberOrUnknown(uint64_t value) { return value ? std::to_string(value) : "??"; }

uint32_t GetFileSizeByName(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) return 0;
    // Only the low 32 bits are kept, so a 5368709120-byte file reports 1073741824. A file that
    // cannot be stat'ed reports 0.
    return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu);
}

bool ForceDeleteFile(const std::string& fileName) {
    ::chmod(fileName.c_str(), 0600);
    return ::unlink(fileName.c_str()) == 0;
}

void RecordStartupFolder() {
    std::lock_guard lock(gRestartMutex);
    // The first folder recorded wins. A failed getcwd leaves it empty, so a later call can try
    // again.
    if (!gStartupFolder.empty()) return;
    char buf[4096];
    if (getcwd(buf, sizeof buf)) gStartupFolder = buf;
}

std::string StartupFolder() {
    std::lock_guard lock(gRestartMutex);
    return gStartupFolder;
}

std::vector<std::string> SavedArguments() {
    std::string raw = readSmall("/proc/self/cmdline");
    std::vector<std::string> args;
    size_t pos = 0;
    // Each NUL ends one argument: prog, NUL, -x, NUL gives prog and -x, with no empty argument
    // after the final NUL.
    while (pos < raw.size()) {
        size_t end = raw.find('\0', pos);
        if (end == std::string::npos) end = raw.size();
        args.push_back(raw.substr(pos, end - pos));
        pos = end + 1;
    }
    return args;
}

pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // posix_spawn_file_actions_addchdir_np is a non-portable extension; the child changes folder
    // before the program starts.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new process group, so the new copy does not share the old one's terminal signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child lead a new group whose ID is its own pid.
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which outlive the spawn. With no args, the program
    // path serves as argv[0].
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    if (argv.empty()) argv.push_back(const_cast<char*>(program.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The child inherits this process's environment. posix_spawn reports failure through its
    // return code, not through errno.
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void SetRestartCommandForTests(const std::string& program, const std::vector<std::string>& args) {
    std::lock_guard lock(gRestartMutex);
    gRestartProgram = program;
    gRestartArgs = args;
}

void TerminateOrRestartApplication(bool restart) {
    if (restart) {
        std::string program, folder;
        std::vector<std::string> args;
        {
            std::lock_guard lock(gRestartMutex);
            program = gRestartProgram;
            args = gRestartArgs;
            folder = gStartupFolder;
        }
        if (program.empty()) {
            // Without a command set for tests, the running executable is started again through
            // /proc/self/exe with the arguments it was given.
            program = "/proc/self/exe";
            args = SavedArguments();
        }
        SpawnProgram(program, args, folder);
    }
    // _exit skips atexit handlers, static destructors and stdio flushing. The spawn result is not
    // checked, so a failed restart still exits.
    _exit(1);
}

namespace {
// The start-up folder is taken before main runs, as the original keeps it from its activation.
[[maybe_unused]] const bool gStartupRecorded = (RecordStartupFolder(), true);
} // namespace

} // namespace qm::crash
