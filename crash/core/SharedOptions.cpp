#include "crash/core/SharedOptions.h"

#include "crash/core/CrashReport.h"
#include "crash/core/OptionBits.h"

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

// The module that holds address in a memory map: its file and the start of its first mapping.
bool moduleOfAddress(const std::string& maps, uint64_t address, std::string& path, uint64_t& base) {
    std::istringstream in(maps);
    std::string line;
    std::vector<std::pair<uint64_t, std::string>> starts; // offset-0 mappings
    while (std::getline(in, line)) {
        uint64_t lo = 0, hi = 0, offset = 0;
        char perms[8] = {};
        int consumed = 0;
        if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %7s %" SCNx64 " %*s %*s %n", &lo, &hi, perms, &offset,
                        &consumed) < 4 ||
            consumed <= 0)
            continue;
        const std::string file = line.substr(static_cast<size_t>(consumed));
        if (file.empty() || file[0] != '/') continue;
        if (offset == 0) starts.emplace_back(lo, file);
        if (address >= lo && address < hi) path = file;
    }
    if (path.empty()) return false;
    for (const auto& [start, file] : starts)
        if (file == path) {
            base = start;
            return true;
        }
    return false;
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
    bool returnAddress = false;
    const uint64_t address = exceptionAddress(data, returnAddress);
    std::string path;
    uint64_t base = 0;
    if (!address || !moduleOfAddress(data.Maps, returnAddress ? address - 1 : address, path, base)) return false;
    std::optional<std::string> shared = ReadSharedOptions(pid, base);
    if (!shared || shared->empty() || (*shared)[0] == 0) return false; // the program's module publishes none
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
