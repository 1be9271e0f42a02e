#include "crash/core/SharedOptions.h"

#include "crash/core/CallStack.h"
#include "crash/core/CrashReport.h"
#include "crash/core/OptionBits.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace qm::crash {

namespace {

// Far above any options stream: a larger object is not ours.
constexpr uint32_t kMostData = 16u << 20;
constexpr const char* kShmFolder = "/dev/shm/";

// Owner-only, ours, a plain object with no second name: the only kind trusted.
std::string untrusted(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return "it is not a plain shared-memory object";
    if (st.st_uid != geteuid()) return "another user owns it";
    if (st.st_mode & (S_IRWXG | S_IRWXO)) return "others may read or write it";
    if (st.st_nlink != 1) return "it has another name as well";
    return {};
}

// The data behind the size word of an open object, checked against the object's size.
std::optional<std::string> readObject(int fd, std::string* why) {
    auto fail = [&](const std::string& reason) -> std::optional<std::string> {
        if (why) *why = reason;
        return std::nullopt;
    };
    struct stat st {};
    if (fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (std::string reason = untrusted(st); !reason.empty()) return fail(reason);
    uint32_t size = 0;
    if (st.st_size < static_cast<off_t>(sizeof size) || pread(fd, &size, sizeof size, 0) != sizeof size)
        return fail("it is shorter than its size word");
    if (size > kMostData || static_cast<off_t>(size + sizeof size) != st.st_size)
        return fail("its size word disagrees with its size");
    std::string data(size, '\0');
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, data.data() + got, size - got, static_cast<off_t>(sizeof size + got));
        if (n <= 0) return fail("it could not be read");
        got += static_cast<size_t>(n);
    }
    return data;
}

bool processAlive(int pid) { return kill(pid, 0) == 0 || errno == EPERM; }

bool isOurName(const char* name, int& pid) {
    if (std::strlen(name) != 24) return false;
    for (int i = 0; i < 24; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::islower(static_cast<unsigned char>(name[i])))
            return false;
    pid = static_cast<int>(std::strtol(std::string(name, 8).c_str(), nullptr, 16));
    return pid > 0;
}

// The file-backed mappings of a memory map, in address order.
struct MapLine {
    uint64_t Lo = 0, Hi = 0, Offset = 0;
    bool Executable = false;
    std::string File;
};

std::vector<MapLine> sharedOptionsParseMaps(const std::string& maps) {
    std::vector<MapLine> lines;
    std::istringstream in(maps);
    std::string line;
    while (std::getline(in, line)) {
        MapLine m;
        char perms[8] = {};
        int consumed = 0;
        if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %7s %" SCNx64 " %*s %*s %n", &m.Lo, &m.Hi, perms,
                        &m.Offset, &consumed) < 4 ||
            consumed <= 0)
            continue;
        m.File = line.substr(static_cast<size_t>(consumed));
        if (m.File.empty() || m.File[0] != '/') continue;
        m.Executable = perms[2] == 'x';
        lines.push_back(std::move(m));
    }
    std::sort(lines.begin(), lines.end(), [](const MapLine& a, const MapLine& b) { return a.Lo < b.Lo; });
    return lines;
}

const MapLine* lineOf(const std::vector<MapLine>& lines, uint64_t address) {
    auto it =
        std::upper_bound(lines.begin(), lines.end(), address, [](uint64_t a, const MapLine& m) { return a < m.Lo; });
    if (it == lines.begin()) return nullptr;
    --it;
    return address < it->Hi ? &*it : nullptr;
}

// The start of the file's first mapping (its offset-0 one).
bool baseOf(const std::vector<MapLine>& lines, const std::string& file, uint64_t& base) {
    for (const MapLine& m : lines)
        if (m.Offset == 0 && m.File == file) {
            base = m.Lo;
            return true;
        }
    return false;
}

// The C and C++ run time (and the loader, and a sanitizer's run time standing in front of them)
// raise and fault for their callers: std::vector::at throws from libstdc++, a bad pointer faults
// in libc's strlen.
bool runTimeModule(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    for (const char* prefix :
         {"libc.so", "libstdc++.so", "libgcc_s.so", "libm.so", "ld-linux", "libasan.so", "libubsan.so", "libtsan.so"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// The first return address on the exception thread's stack copy that leads into code outside the
// run time: where the library's own code called it.
uint64_t firstCallerOutsideRunTime(const CaptureData& data, const std::vector<MapLine>& lines, int pid) {
    const CapturedThread* thread = nullptr;
    for (const auto& t : data.Threads)
        if (t.Header.Tid == data.Header.Tid) thread = &t;
    if (!thread) return 0;
    const MemoryReader read = ProcessMemoryReader(pid);
    for (size_t at = 0; at + sizeof(uint64_t) <= thread->Stack.size(); at += sizeof(uint64_t)) {
        uint64_t v = 0;
        std::memcpy(&v, thread->Stack.data() + at, sizeof v);
        const MapLine* m = v > 1 ? lineOf(lines, v - 1) : nullptr;
        if (!m || !m->Executable || runTimeModule(m->File)) continue;
        // Checked against the code before it when the process can still be read; a pointer to a
        // procedure kept on the stack is no caller.
        uint8_t probe = 0;
        if (read(v - 1, &probe, 1) && !IsReturnAddress(v, read)) continue;
        return v;
    }
    return 0;
}

uint64_t exceptionAddress(const CaptureData& data, bool& returnAddress) {
    returnAddress = false;
    const CaptureHeader& h = data.Header;
    if ((h.Kind == CaptureKind::UncaughtException || h.Kind == CaptureKind::CaughtException) && h.RaiseAddress) {
        returnAddress = true;
        return h.RaiseAddress;
    }
    if (h.Kind == CaptureKind::Frozen) return 0; // the program's own main thread
    for (const auto& t : data.Threads)
        if (t.Header.Tid == h.Tid && t.Header.HasContext) return t.Header.Registers[REG_RIP];
    return 0;
}

} // namespace

std::string SharedOptionsName(int pid, uint64_t moduleHandle) {
    char name[40];
    std::snprintf(name, sizeof name, "/%08X%016" PRIX64, static_cast<unsigned>(pid), moduleHandle);
    return name;
}

bool SharedOptionsView::Open(uint64_t moduleHandle) {
    if (fd_ >= 0) return true;
    name_ = SharedOptionsName(getpid(), moduleHandle);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = shm_open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            fchmod(fd, S_IRUSR | S_IWUSR); // whatever the umask left
            fd_ = fd;
            why_.clear();
            return true;
        }
        if (errno != EEXIST) break;
        // A process of this number before us left it (it ended without its finalization): taken
        // over only when it is one of ours; a link or another user's object is left alone.
        const int old = shm_open(name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
        struct stat st {};
        std::string reason = old < 0                ? "it is a link or can't be opened"
                             : fstat(old, &st) != 0 ? "it can't be read"
                                                    : untrusted(st);
        if (old >= 0) close(old);
        if (!reason.empty()) {
            why_ = "共享选项 " + name_ + " 已被占用，不予使用：" + reason;
            name_.clear();
            return false;
        }
        shm_unlink(name_.c_str());
    }
    why_ = "共享选项 " + name_ + " 无法建立：" + std::strerror(errno);
    name_.clear();
    return false;
}

bool SharedOptionsView::Write(std::string_view data) {
    if (fd_ < 0 || data.size() > kMostData) return false;
    const auto size = static_cast<uint32_t>(data.size());
    const size_t total = sizeof size + data.size();
    if (ftruncate(fd_, static_cast<off_t>(total)) != 0) return false;
    void* view = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED) return false;
    std::memcpy(static_cast<char*>(view) + sizeof size, data.data(), data.size());
    std::memcpy(view, &size, sizeof size);
    munmap(view, total);
    return true;
}

std::optional<std::string> SharedOptionsView::Read() const {
    if (fd_ < 0) return std::nullopt;
    return readObject(fd_, nullptr);
}

void SharedOptionsView::Close() {
    if (fd_ < 0) return;
    shm_unlink(name_.c_str());
    close(fd_);
    fd_ = -1;
    name_.clear();
}

std::optional<std::string> ReadSharedOptions(int pid, uint64_t moduleHandle, std::string* why) {
    const std::string name = SharedOptionsName(pid, moduleHandle);
    const int fd = shm_open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
        if (why) *why = errno == ENOENT ? "there is none" : "it is a link or can't be opened";
        return std::nullopt;
    }
    std::optional<std::string> data = readObject(fd, why);
    close(fd);
    return data;
}

void RemoveStaleSharedOptions() {
    DIR* d = opendir(kShmFolder);
    if (!d) return;
    while (dirent* e = readdir(d)) {
        int pid = 0;
        if (!isOurName(e->d_name, pid) || processAlive(pid)) continue;
        struct stat st {};
        const std::string name = std::string("/") + e->d_name;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && untrusted(st).empty())
            shm_unlink(name.c_str());
    }
    closedir(d);
}

bool ChooseFaultingModuleOptions(const CaptureData& data, int pid, TTrivaneModuleOptions& options) {
    const std::vector<MapLine> lines = sharedOptionsParseMaps(data.Maps);
    std::string path;
    uint64_t base = 0;
    std::optional<std::string> shared;
    // The program's module publishes none (an empty object, or its marker byte 0).
    auto published = [pid](uint64_t at) {
        std::optional<std::string> object = ReadSharedOptions(pid, at);
        if (object && (object->empty() || (*object)[0] == 0)) object.reset();
        return object;
    };
    // A library that handed its caught exception over named itself.
    if (const MapLine* m = data.Header.ModuleHandle ? lineOf(lines, data.Header.ModuleHandle) : nullptr;
        m && m->Offset == 0 && m->Lo == data.Header.ModuleHandle) {
        path = m->File;
        base = m->Lo;
        shared = published(base);
    }
    if (!shared) {
        bool returnAddress = false;
        uint64_t address = exceptionAddress(data, returnAddress);
        if (address && returnAddress) --address;
        const MapLine* m = address ? lineOf(lines, address) : nullptr;
        if (m && runTimeModule(m->File)) {
            const uint64_t caller = firstCallerOutsideRunTime(data, lines, pid);
            m = caller ? lineOf(lines, caller - 1) : nullptr;
        }
        if (!m || !baseOf(lines, m->File, base)) return false;
        path = m->File;
        shared = published(base);
        if (!shared) return false;
    }
    TTrivaneModuleOptions module(path);
    try {
        module.LoadFromStream(std::string_view(*shared).substr(1));
    } catch (const EOptionsError&) {
        return false;
    }
    if (!module.data().Active) return false;
    if ((module.data().BehaviourOptions & kBehaviourMainModuleOptions) && options.data().Active) return false;
    options.Assign(&module);
    return true;
}

} // namespace qm::crash
