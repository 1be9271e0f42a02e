#include "crash/core/CoreHelpers.h"

#include "crash/core/OptionBits.h"
#include "crash/core/Symbols.h"
#include "platform/core/TextCodec.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <link.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace qm::crash {

// ---- text and numbers ----

std::string PadNumber(std::string_view s) {
    std::string r(s);
    if (r.size() < 5) r.insert(0, 5 - r.size(), '0');
    return r;
}

std::string NormalizeVersion(std::string_view s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        parts.emplace_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& p = parts[i];
        size_t blank = p.find(' ');
        std::string number = blank == std::string::npos ? p : p.substr(0, blank);
        std::string suffix = blank == std::string::npos ? std::string() : p.substr(blank);
        if (i) out += '.';
        out += PadNumber(number) + suffix;
    }
    for (size_t n = parts.size(); n < 4; ++n) out += ".00000";
    return out;
}

bool CompareVersions(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return false;
    return NormalizeVersion(b) > NormalizeVersion(a);
}

namespace {
std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}
} // namespace

void SplitByCharSet(std::string_view s, std::vector<std::string>& list, std::string_view delimiters,
                    bool keepDelimiters, bool addEmpty) {
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && delimiters.find(s[i]) == std::string_view::npos) continue;
        std::string piece = keepDelimiters ? std::string(s.substr(start, std::min(i + 1, s.size()) - start))
                                           : trim(s.substr(start, i - start));
        if (!piece.empty() || addEmpty) list.push_back(std::move(piece));
        start = i + 1;
    }
}

void SplitTrimmed(std::string_view delimiters, std::string_view s, std::vector<std::string>& list) {
    SplitByCharSet(s, list, delimiters, false, false);
}

size_t WideToUTF8Buffer(char* dest, size_t destSize, const char16_t* source, size_t count) {
    const std::string out = Utf16ToUtf8(std::u16string_view(source, count));
    if (!dest) return out.size() + 1;
    if (destSize == 0) return 0;
    size_t n = std::min(out.size(), destSize - 1);
    std::memcpy(dest, out.data(), n);
    dest[n] = '\0';
    return n;
}

std::string WideToUTF8(std::u16string_view s) {
    std::string out(WideToUTF8Buffer(nullptr, 0, s.data(), s.size()), '\0');
    out.resize(WideToUTF8Buffer(out.data(), out.size(), s.data(), s.size()));
    return out;
}

std::string FloatToDotStr(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string s = buf;
    for (auto& c : s)
        if (c == ',') c = '.';
    return s;
}

double DotStrToFloat(std::string_view s) {
    std::istringstream in{std::string(s)};
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    return in.fail() ? 0 : v;
}

size_t PosFrom(std::string_view subStr, std::string_view s, size_t offset) {
    if (offset < 1 || subStr.empty()) return 0;
    size_t p = s.find(subStr, offset - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText) {
    if (oldText.empty()) return std::string(s);
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t p = s.find(oldText, pos);
        if (p == std::string_view::npos) break;
        out.append(s.substr(pos, p - pos));
        out.append(newText);
        pos = p + oldText.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::string PadRight(std::string_view s, size_t width) {
    std::string r(s);
    if (r.size() < width) r.append(width - r.size(), ' ');
    return r;
}

std::string Plural(std::string_view word, long long value) {
    std::string r(word);
    if (value >= 2) r += 's';
    return r;
}

std::string DurationText(double days) {
    long long total = std::llround(days * 86400.0);
    long long d = total / 86400, h = total / 3600 % 24, m = total / 60 % 60, s = total % 60;
    std::string out;
    auto part = [&](long long v, const char* w) { out += std::to_string(v) + " " + Plural(w, v) + ", "; };
    if (d) part(d, "day");
    if (h) part(h, "hour");
    if (m) part(m, "minute");
    out += std::to_string(s) + " " + Plural("second", s);
    return out;
}

std::string CompactControlChars(std::string_view s) {
    std::string out;
    bool inRun = false;
    for (char c : s) {
        if (static_cast<unsigned char>(c) < 32) {
            if (!inRun) out += ' ';
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

namespace {

// Length of the UTF-8 sequence at s[i] and its code point; 0 when the bytes are no UTF-8 (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, past U+10FFFF).
size_t Utf8Sequence(std::string_view s, size_t i, uint32_t& cp) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (!len || i + len > s.size()) return 0;
    cp = c & (0x7Fu >> len);
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool HiddenControl(uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F || cp == 0x2028 || cp == 0x2029 ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

} // namespace

std::string CleanOutsideText(std::string_view s, bool keepLines) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            const bool line = c == '\r' || c == '\n' || c == '\t';
            out += (c >= 0x20 && c != 0x7F) || (keepLines && line) ? static_cast<char>(c) : '?';
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t len = Utf8Sequence(s, i, cp);
        if (!len) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (HiddenControl(cp)) out += '?';
        else out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

std::string HTMLEscape(std::string_view s) {
    // "&" first, so the entities added afterwards are not escaped again.
    std::string r = ReplaceAll(s, "&", "&amp;");
    r = ReplaceAll(r, "\"", "&quot;");
    r = ReplaceAll(r, "'", "&#039;");
    r = ReplaceAll(r, "<", "&lt;");
    r = ReplaceAll(r, ">", "&gt;");
    r = ReplaceAll(r, "  ", "&nbsp;&nbsp;");
    r = ReplaceAll(r, "\r\n", "<br>\r\n");
    return r;
}

std::string DateTimeToRFC822(const std::tm& t, int off) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char zone[8];
    int a = off < 0 ? -off : off;
    std::snprintf(zone, sizeof zone, "%c%02d%02d", off < 0 ? '-' : '+', a / 60 % 100, a % 60);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %s", days[(t.tm_wday % 7 + 7) % 7], t.tm_mday,
                  months[(t.tm_mon % 12 + 12) % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, zone);
    return buf;
}

int TimeZoneMinutes(std::time_t t) {
    std::tm lt{};
    localtime_r(&t, &lt);
    return static_cast<int>(lt.tm_gmtoff / 60);
}

std::string DateTimeToRFC822(std::time_t t) {
    std::tm lt{};
    localtime_r(&t, &lt);
    return DateTimeToRFC822(lt, static_cast<int>(lt.tm_gmtoff / 60));
}

// ---- variables ----

namespace {
std::mutex gVarMutex;
std::map<std::string, std::string>& reportVariables() {
    static std::map<std::string, std::string> m;
    return m;
}
std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return r;
}
} // namespace

void SetReportVariable(const std::string& name, const std::string& value) {
    std::lock_guard lock(gVarMutex);
    reportVariables()[upper(name)] = value;
}

void ClearReportVariables() {
    std::lock_guard lock(gVarMutex);
    reportVariables().clear();
}

std::string GetVariable(std::string_view name) {
    {
        std::lock_guard lock(gVarMutex);
        auto it = reportVariables().find(upper(name));
        if (it != reportVariables().end()) return it->second;
    }
    std::string n(name);
    if (const char* v = std::getenv(n.c_str()); v && *v) return v;
    std::string u = upper(name);
    if (u == "DATE" || u == "TIME") {
        std::time_t now = std::time(nullptr);
        std::tm lt{};
        localtime_r(&now, &lt);
        char buf[64];
        std::strftime(buf, sizeof buf, u == "DATE" ? "%x" : "%X", &lt);
        return buf;
    }
    if (u == "CD") {
        char buf[4096];
        if (getcwd(buf, sizeof buf)) return buf;
    }
    return {};
}

std::string ExpandVariables(std::string_view s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '%') {
            size_t j = i + 1;
            while (j < s.size() && (isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            if (j < s.size() && s[j] == '%' && j > i + 1) {
                out += GetVariable(s.substr(i + 1, j - i - 1));
                i = j + 1;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// ---- files, folders, paths ----

std::string GetApplicationFileName() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string GetAppDataFolder() {
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return std::string(pw->pw_dir) + "/.config";
    return "/";
}

std::string GetUserLibraryFolder() { return IncludeTrailingBackslash(GetAppDataFolder()) + "TrivaneLog"; }

std::string GetUserDataFolder() {
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') base = x;
    else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.local/share";
    else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) base = std::string(pw->pw_dir) + "/.local/share";
    else base = "/tmp";
    return IncludeTrailingBackslash(base) + "TrivaneLog";
}

std::string IncludeTrailingBackslash(std::string_view path) {
    std::string r(path);
    if (r.empty() || r.back() != '/') r += '/';
    return r;
}

std::string ExcludeTrailingBackslash(std::string_view path) {
    std::string r(path);
    if (r.empty()) return "/";
    if (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileIsReadable(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool FileIsWritable(const std::string& path) {
    struct stat st {};
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    // A link at the name is never followed (a dangling one would make its target): a save
    // replaces the link itself, so the folder decides.
    if (existed && S_ISLNK(st.st_mode)) {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        return ::access(folder.c_str(), W_OK) == 0;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    if (!existed) ::unlink(path.c_str());
    return true;
}

bool ForceFolders(const std::string& rawPath, unsigned mode) {
    std::string path = ExpandVariables(rawPath);
    if (path.empty()) return false;
    if (DirectoryExists(path)) return true;
    size_t pos = 1;
    for (;;) {
        size_t slash = path.find('/', pos);
        std::string level = path.substr(0, slash);
        if (!level.empty() && !DirectoryExists(level)) {
            if (::mkdir(level.c_str(), mode) != 0 && errno != EEXIST) return false;
        }
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return DirectoryExists(path);
}

std::string ExtractFileName(std::string_view path) {
    size_t p = path.rfind('/');
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    std::string r(path);
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) r.resize(dot);
    return r + std::string(ext);
}

bool CheckFilePath(std::string& fileName, bool useProgramFolder, bool readOnly) {
    auto usable = [&](const std::string& f) { return readOnly ? FileIsReadable(f) : FileIsWritable(f); };
    std::string f = ExpandVariables(fileName);
    if (usable(f)) {
        fileName = f;
        return true;
    }
    std::string name = ExtractFileName(f);
    std::vector<std::string> folders{GetUserLibraryFolder()};
    if (useProgramFolder) {
        std::string exe = GetApplicationFileName();
        folders.push_back(exe.substr(0, exe.rfind('/')));
    }
    for (const auto& folder : folders) {
        if (!readOnly) ForceFolders(folder);
        std::string candidate = IncludeTrailingBackslash(folder) + name;
        if (usable(candidate)) {
            fileName = candidate;
            return true;
        }
    }
    return false;
}

std::time_t FileDate(const std::string& fileName) {
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 ? st.st_mtime : 0;
}

std::string ComputerName() {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

std::string ComputerNameForFile() {
    std::string n = ComputerName();
    for (auto& c : n)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
    return n;
}

namespace {
std::mutex gTempMutex;
std::string gTempFolder;
} // namespace

std::string GetTempFolder() {
    std::lock_guard lock(gTempMutex);
    if (!gTempFolder.empty() && DirectoryExists(gTempFolder)) return gTempFolder;
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base == '/' ? base : "/tmp");
    tmpl = IncludeTrailingBackslash(tmpl) + "TrivaneLog-XXXXXX";
    if (!mkdtemp(tmpl.data())) return {};
    ::chmod(tmpl.c_str(), 0700);
    gTempFolder = tmpl;
    return gTempFolder;
}

void SetTempFolderForTests(const std::string& folder) {
    std::lock_guard lock(gTempMutex);
    gTempFolder = folder;
}

std::string ModuleFileName(uint64_t module) {
    ModuleSpan span;
    return module && FindModule(module, span) ? span.FileName : std::string();
}

std::string JoinArguments(std::string_view raw) {
    std::string line, arg;
    bool any = false;
    auto flush = [&] {
        if (any) line += ' ';
        // An empty argument or one with a blank keeps its bounds.
        line += arg.empty() || arg.find_first_of(" \t") != std::string::npos ? "\"" + arg + "\"" : arg;
        arg.clear();
        any = true;
    };
    for (char c : raw) {
        if (c == '\0') flush();
        else arg += c;
    }
    if (!arg.empty()) flush();
    return line;
}

std::string CommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return JoinArguments(raw);
}

// ---- system information ----

std::string GetOSName() {
    std::ifstream f("/etc/os-release");
    std::string line, name = "Linux";
    while (std::getline(f, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            name = line.substr(12);
            if (name.size() >= 2 && (name.front() == '"' || name.front() == '\''))
                name = name.substr(1, name.size() - 2);
            break;
        }
    }
    return name + (sizeof(void*) == 8 ? " (64 bit)" : "");
}

std::string GetOSBuildNumber() {
    utsname u{};
    if (uname(&u) != 0) return {};
    return u.release;
}

std::string GetCurrentUserName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
    return {};
}

std::string GetRegisteredOwner() {
    const passwd* pw = getpwuid(geteuid());
    if (!pw || !pw->pw_gecos) return {};
    std::string g = pw->pw_gecos;
    return g.substr(0, g.find(','));
}

int CurrentProcessID() { return static_cast<int>(getpid()); }

bool IsDebuggerAttached() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    return false;
}

uintptr_t StackBase() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* addr = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    return reinterpret_cast<uintptr_t>(addr) + size; // stacks grow down: the base is the top
}

uintptr_t StackPointer() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

uint64_t ModuleHandleOfName(const std::string& name) {
    struct Ctx {
        const std::string* name;
        uint64_t base = 0;
        bool first = true;
    } ctx{&name};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* p) {
            auto* c = static_cast<Ctx*>(p);
            std::string path = info->dlpi_name ? info->dlpi_name : "";
            if (c->first) { // the main program comes first with an empty name
                c->first = false;
                if (path.empty()) path = GetApplicationFileName();
            }
            if (!path.empty() && (path == *c->name || ExtractFileName(path) == *c->name)) {
                c->base = info->dlpi_addr;
                // A PIE or library: dlpi_addr is the load bias; report the first segment's address.
                for (int i = 0; i < info->dlpi_phnum; ++i)
                    if (info->dlpi_phdr[i].p_type == PT_LOAD) {
                        c->base = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                        break;
                    }
                return 1;
            }
            return 0;
        },
        &ctx);
    return ctx.base;
}

// ---- memory ----

namespace {

std::atomic<int> gVmReadDenied{0};

// Straight system calls: no interceptor of a sanitizer reads the source (it may be a stack's
// poisoned bytes), no detour of write keeps it.
bool readThroughPipe(const void* address, void* dest, size_t size) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < size;) {
        const size_t chunk = std::min<size_t>(size - done, 4096); // an empty pipe takes it whole
        ok = syscall(SYS_write, fds[1], static_cast<const char*>(address) + done, chunk) == static_cast<long>(chunk) &&
             syscall(SYS_read, fds[0], static_cast<char*>(dest) + done, chunk) == static_cast<long>(chunk);
        done += chunk;
    }
    close(fds[0]);
    close(fds[1]);
    return ok;
}

bool readThroughMemFile(int pid, const void* address, void* dest, size_t size) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/mem", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const long n = syscall(SYS_pread64, fd, dest, size, reinterpret_cast<uintptr_t>(address));
    close(fd);
    return n == static_cast<long>(size);
}

} // namespace

bool ReadProcessMemory(int pid, const void* address, void* dest, size_t size) {
    if (size == 0) return true;
    // Asked only when a read fails: a successful read costs one system call.
    auto ownProcess = [pid] { return pid == getpid(); };
    if (!gVmReadDenied.load(std::memory_order_relaxed)) {
        iovec local{dest, size};
        iovec remote{const_cast<void*>(address), size};
        const ssize_t n = process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (n == static_cast<ssize_t>(size)) return true;
        if (n >= 0 || (errno != EPERM && errno != ENOSYS)) return false;
        // Our own memory is always ours to read: there only a filter says EPERM or ENOSYS, and
        // it says so to every later call.
        if (const int error = errno; ownProcess()) {
            int expected = 0;
            gVmReadDenied.compare_exchange_strong(expected, error);
        }
    }
    return ownProcess() ? readThroughPipe(address, dest, size) : readThroughMemFile(pid, address, dest, size);
}

int MemoryReadDenied() { return gVmReadDenied.load(); }

bool SafeRead(const void* address, void* dest, size_t size) { return ReadProcessMemory(getpid(), address, dest, size); }

size_t ReadableSize(const void* address, size_t size) {
    // Page by page, so a readable head before an unmapped page is counted.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    size_t done = 0;
    char buf[4096];
    while (done < size) {
        size_t chunk = std::min({size - done, page - (a + done) % page, sizeof buf});
        if (!SafeRead(reinterpret_cast<const void*>(a + done), buf, chunk)) break;
        done += chunk;
    }
    return done;
}

bool IsReadable(const void* address, size_t size) { return address && ReadableSize(address, size) == size; }

const void* ResolveJumpStub(const void* address) {
    uint8_t code[11];
    size_t n = ReadableSize(address, sizeof code);
    if (n < 6 || !SafeRead(address, code, n)) return address;
    // A PLT entry of a module built for branch tracking starts with endbr64 and a bnd prefix.
    size_t at = 0;
    if (n >= 10 && code[0] == 0xF3 && code[1] == 0x0F && code[2] == 0x1E && code[3] == 0xFA) at = 4;
    if (at + 1 < n && code[at] == 0xF2) ++at;
    if (at + 6 > n || code[at] != 0xFF || code[at + 1] != 0x25) return address;
    int32_t disp;
    std::memcpy(&disp, code + at + 2, 4);
    // x86-64: the pointer is RIP-relative to the end of the 6-byte instruction.
    const auto* slot = reinterpret_cast<const uint8_t*>(address) + at + 6 + disp;
    const void* target = nullptr;
    if (!SafeRead(slot, &target, sizeof target)) return address;
    return target;
}

bool IsCompatibleVersion(int version, int own) {
    int low = own / 100 * 100;
    return version >= low && version < low + 100;
}

// ---- internal errors ----

namespace {
std::mutex gErrMutex;
InternalErrorProc gInternalErrorProc;
TTrivaneLogErrorCode gLastCode = TTrivaneLogErrorCode::eeNone;
std::string gLastMessage;
void* gEmergency = nullptr;
} // namespace

void SetInternalErrorProc(InternalErrorProc proc) {
    std::lock_guard lock(gErrMutex);
    gInternalErrorProc = std::move(proc);
}

__attribute__((noinline)) void CallWithInternalErrorReport(const std::function<void()>& proc, const std::string& name) {
    try {
        proc();
    } catch (...) {
        InternalErrorProc handler;
        {
            std::lock_guard lock(gErrMutex);
            handler = gInternalErrorProc;
        }
        if (handler) {
            // The code address: a plain function's own, else the caller's (a lambda has none to give).
            uintptr_t code = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
            if (auto fn = proc.target<void (*)()>()) code = reinterpret_cast<uintptr_t>(*fn);
            char addr[32];
            std::snprintf(addr, sizeof addr, "%016llX", static_cast<unsigned long long>(code));
            handler(name + " (Address: " + addr + ")");
            return; // the silent abort of the original
        }
        std::string message = "General internal error.";
        try {
            throw;
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {}
        throw std::runtime_error("Critical error at: \"" + name + "\"\r\nError: \"" + message + "\".");
    }
}

void SetLastLogError(TTrivaneLogErrorCode code, const std::string& message) {
    std::lock_guard lock(gErrMutex);
    gLastCode = code;
    gLastMessage = message;
}

void ClearLastLogError() { SetLastLogError(TTrivaneLogErrorCode::eeNone, {}); }

TTrivaneLogErrorCode LastLogErrorCode() {
    std::lock_guard lock(gErrMutex);
    return gLastCode;
}

std::string LastLogErrorMessage() {
    std::lock_guard lock(gErrMutex);
    return gLastMessage;
}

void ReserveEmergencyMemory() {
    std::lock_guard lock(gErrMutex);
    if (gEmergency) return;
    gEmergency = std::malloc(0x500000);
    if (gEmergency) std::memset(gEmergency, 0, 0x500000); // touched, so the pages really exist
}

void ReleaseEmergencyMemory() {
    std::lock_guard lock(gErrMutex);
    std::free(gEmergency);
    gEmergency = nullptr;
}

} // namespace qm::crash

namespace qm::crash {

HttpProgress HttpProgressStep(int step, int percentage, int position) {
    static const int texts[10] = {
        msg::SendConnecting, msg::SendConnected, msg::SendLogin, msg::SendSelectProject, msg::SendSearching,
        msg::SendModifying,  msg::SendSending,   msg::SendSent,  msg::SendDisconnecting, msg::SendDisconnected};
    if (step < 0 || step > 9) return {-1, position};
    HttpProgress p{texts[step], position};
    if (step == 0) p.Position = 5;
    else if (step <= 5) p.Position = position + 5;
    else if (step == 6) p.Position = 35 + static_cast<int>(std::lround(percentage * 65 / 100.0));
    else p.Position = 100;
    return p;
}

} // namespace qm::crash
