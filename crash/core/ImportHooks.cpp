#include "crash/core/ImportHooks.h"

#include "crash/core/Catcher.h"
#include "crash/core/CodeHook.h"
#include "crash/core/Interpose.h"
#include "crash/core/Symbols.h"
#include "crash/core/WebMode.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <exception>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <typeinfo>
#include <unistd.h>
#include <unwind.h>
#include <vector>

namespace qm::crash {

namespace {

struct RuntimeEntry {
    const char* Library;
    const char* Name;
    void* Replacement;
    void* Real;
};

std::recursive_mutex& scanLock() {
    static auto* m = new std::recursive_mutex;
    return *m;
}
// Never destroyed: dlopen may run while the process ends.
std::vector<RuntimeEntry>& entries() {
    static auto* v = new std::vector<RuntimeEntry>;
    return *v;
}
std::vector<ImportRedirect>& redirects() {
    static auto* v = new std::vector<ImportRedirect>;
    return *v;
}
std::vector<std::pair<uintptr_t, std::string>>& scanned() {
    static auto* v = new std::vector<std::pair<uintptr_t, std::string>>;
    return *v;
}
std::atomic<bool> gInstalled{false};

using DlopenFn = void* (*)(const char*, int);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using WritevFn = ssize_t (*)(int, const iovec*, int);
// The originals, published by HookProcedure before their detours go live.
void* gDlopen = nullptr;
void* gWrite = nullptr;
void* gWritev = nullptr;
std::atomic<bool> gKeepOutput{false};

DlopenFn realDlopen() { return reinterpret_cast<DlopenFn>(__atomic_load_n(&gDlopen, __ATOMIC_ACQUIRE)); }
WriteFn realWrite() { return reinterpret_cast<WriteFn>(__atomic_load_n(&gWrite, __ATOMIC_ACQUIRE)); }
WritevFn realWritev() { return reinterpret_cast<WritevFn>(__atomic_load_n(&gWritev, __ATOMIC_ACQUIRE)); }

char gPage[kLastPageCap];
std::atomic<size_t> gPageSize{0};

// A file on the path that is a module of this process's kind.
bool isOwnKindOfModule(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ElfW(Ehdr) h{};
    const bool ok = read(fd, &h, sizeof h) == static_cast<ssize_t>(sizeof h) &&
                    std::memcmp(h.e_ident, ELFMAG, SELFMAG) == 0 && h.e_ident[EI_CLASS] == ELFCLASS64 &&
                    h.e_machine == EM_X86_64;
    close(fd);
    return ok;
}

// dlopen looks for a bare name along the search path of the module that called it (its RPATH or
// RUNPATH, $ORIGIN expanded), and through the detour the caller is the program. So a name not
// loaded yet is looked for first along the caller's own path (the loader tells it, defaults
// left out), and opened by the path found there; the system's defaults and cache come after, as
// they would.
void* openForCaller(DlopenFn real, const char* file, int mode, const void* caller) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!file || std::strchr(file, '/') || !dladdr1(caller, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
        !map || !map->l_name || !*map->l_name)
        return real(file, mode);
    if (void* loaded = real(file, RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(loaded);
        return real(file, mode);
    }
    Dl_serinfo size{};
    if (dlinfo(map, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) return real(file, mode);
    std::vector<uint64_t> buffer((size.dls_size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    auto* paths = reinterpret_cast<Dl_serinfo*>(buffer.data());
    paths->dls_size = size.dls_size;
    paths->dls_cnt = size.dls_cnt;
    if (dlinfo(map, RTLD_DI_SERINFO, paths) != 0) return real(file, mode);
    for (unsigned i = 0; i < paths->dls_cnt; ++i) {
        const Dl_serpath& p = paths->dls_serpath[i];
        if ((p.dls_flags & LA_SER_DEFAULT) || !p.dls_name || !*p.dls_name) continue;
        const std::string path = std::string(p.dls_name) + "/" + file;
        if (isOwnKindOfModule(path)) return real(path.c_str(), mode);
    }
    return real(file, mode);
}

// Reached by a jump from dlopen's first bytes: the return address is the caller's.
__attribute__((noinline)) void* hookedDlopen(const char* file, int mode) {
    void* handle = openForCaller(realDlopen(), file, mode, __builtin_return_address(0));
    if (handle) HookNewModules();
    return handle;
}

// Standard output as the activation found it (a pipe, socket or file): a duplicate of its
// descriptor writes the same page.
std::atomic<bool> gStdoutKnown{false};
std::atomic<unsigned long long> gStdoutDevice{0}, gStdoutInode{0};

void noteStandardOutput() {
    struct stat st {};
    const bool known = fstat(1, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode));
    gStdoutDevice = st.st_dev;
    gStdoutInode = st.st_ino;
    gStdoutKnown = known;
}

bool writesThePage(int fd) {
    if (!gKeepOutput.load(std::memory_order_relaxed) || !IsConsoleApplication()) return false;
    if (fd == 1) return true;
    struct stat st {};
    return fd > 2 && gStdoutKnown.load(std::memory_order_relaxed) && fstat(fd, &st) == 0 &&
           st.st_dev == gStdoutDevice.load() && st.st_ino == gStdoutInode.load();
}

void keepPage(const void* data, size_t size) {
    if (!size) return;
    size_t at = gPageSize.fetch_add(size);
    if (at < kLastPageCap) std::memcpy(gPage + at, data, std::min(size, kLastPageCap - at));
    if (at + size > kLastPageCap) gPageSize.store(kLastPageCap);
}

// Standard output of a CGI program: kept (the first kLastPageCap bytes), then written as asked;
// through write or writev (the C++ streams' own buffers use both), on descriptor 1 or a duplicate.
// Runs in signal handlers too: no locks, no allocation.
ssize_t hookedWrite(int fd, const void* data, size_t size) {
    if (writesThePage(fd)) keepPage(data, size);
    return realWrite()(fd, data, size);
}

ssize_t hookedWritev(int fd, const iovec* parts, int count) {
    if (parts && writesThePage(fd))
        for (int i = 0; i < count; ++i) keepPage(parts[i].iov_base, parts[i].iov_len);
    return realWritev()(fd, parts, count);
}

struct ModuleRef {
    uintptr_t Base;
    std::string Name;
};

// The loaded modules, and how many were unloaded since the process began.
std::vector<ModuleRef> currentModules(unsigned long long& unloads) {
    struct Out {
        std::vector<ModuleRef> List;
        unsigned long long Unloads = 0;
    } out;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t size, void* data) {
            auto* o = static_cast<Out*>(data);
            o->List.push_back({info->dlpi_addr, info->dlpi_name ? info->dlpi_name : ""});
            if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) o->Unloads = info->dlpi_subs;
            return 0;
        },
        &out);
    unloads = out.Unloads;
    return std::move(out.List);
}
unsigned long long gUnloadsSeen = 0;

void* realEntry(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    void* real = handle ? dlsym(handle, name) : nullptr;
    if (handle) dlclose(handle);
    return real;
}

[[noreturn]] void cannotHook(const std::string& name) {
    throw EHookingError("Cannot hook the procedure \"" + name + "\".");
}

// A library that carries its own copy of the C++ run time, hidden, throws through its own
// __cxa_throw, which no table leads to; the shared unwinder it imports is where its raise is seen.
using UnwindRaiseFn = _Unwind_Reason_Code (*)(_Unwind_Exception*);
void* gUnwindRaise = nullptr;
// "GNUCC++" and a last byte of 0 (the thrown object follows) or 1 (a dependent exception, as
// std::rethrow_exception raises it): the C++ exceptions of any copy of libstdc++.
constexpr uint64_t kGnuCxxClass = 0x474E5543432B2B00ull;
// The Itanium C++ ABI's exception header: its first word (the thrown type, or a dependent
// exception's primary object) lies this far before the unwinder's header, which ends it.
constexpr ptrdiff_t kHeaderToUnwindHeader = 80;
static_assert(sizeof(_Unwind_Exception) == 32, "the unwinder's header of x86-64");

bool cxxException(const _Unwind_Exception* e) { return e && (e->exception_class & ~uint64_t{0xFF}) == kGnuCxxClass; }

// The thrown object and its type.
const std::type_info* thrownType(_Unwind_Exception* e, void*& object) {
    auto* header = reinterpret_cast<char*>(e);
    if ((e->exception_class & 0xFF) == 1) {
        object = *reinterpret_cast<void**>(header - kHeaderToUnwindHeader);
        if (!object) return nullptr;
        header = static_cast<char*>(object) - sizeof(_Unwind_Exception);
    } else {
        object = header + sizeof(_Unwind_Exception);
    }
    return *reinterpret_cast<const std::type_info**>(header - kHeaderToUnwindHeader);
}

// Where the raise came from: the return address into the procedure that called the run time's
// throw (frames: this one, the replacement, that throw, its caller), and the throw's frame.
struct RaiseSite {
    uint64_t Address = 0, Frame = 0;
    int Depth = 0;
};
__attribute__((noinline)) RaiseSite raiseSite() {
    RaiseSite site;
    _Unwind_Backtrace(
        [](_Unwind_Context* context, void* data) {
            auto* s = static_cast<RaiseSite*>(data);
            if (s->Depth == 2) s->Frame = _Unwind_GetCFA(context);
            if (s->Depth == 3) s->Address = _Unwind_GetIP(context);
            return ++s->Depth > 3 ? _URC_END_OF_STACK : _URC_NO_REASON;
        },
        &site);
    return site;
}

__attribute__((noinline)) _Unwind_Reason_Code hookedUnwindRaise(_Unwind_Exception* e) {
    const auto real = reinterpret_cast<UnwindRaiseFn>(__atomic_load_n(&gUnwindRaise, __ATOMIC_ACQUIRE));
    const bool cxx = cxxException(e) && InterposeActive();
    if (cxx) {
        RaiseSite site = raiseSite();
        if (!site.Address || !site.Frame) {
            site.Address = reinterpret_cast<uint64_t>(__builtin_return_address(0));
            site.Frame = reinterpret_cast<uint64_t>(__builtin_frame_address(0));
        }
        RecordRaise(site.Address, site.Frame, true);
    }
    const _Unwind_Reason_Code rc = real(e);
    // No handler on the whole stack: that copy of the run time would end the process through its
    // own terminate, which never reaches the program's handler.
    if (cxx && rc == _URC_END_OF_STACK) {
        void* object = nullptr;
        const std::type_info* type = thrownType(e, object);
        std::string className = type ? Demangle(type->name()) : std::string("Unknown exception type");
        std::string message;
        void* adjusted = object;
        if (type && object && typeid(std::exception).__do_catch(type, &adjusted, 1))
            message = static_cast<const std::exception*>(adjusted)->what();
        ReportUncaughtException(className.c_str(), message.c_str());
    }
    return rc;
}

// The module file's name begins with prefix.
bool fileNamed(const std::string& path, const char* prefix) {
    const size_t slash = path.rfind('/');
    return path.compare(slash == std::string::npos ? 0 : slash + 1, std::strlen(prefix), prefix) == 0;
}

} // namespace

void HookNewModules() {
    if (!gInstalled.load()) return;
    std::lock_guard<std::recursive_mutex> lock(scanLock());
    unsigned long long unloads = 0;
    std::vector<ModuleRef> now = currentModules(unloads);
    auto& seen = scanned();
    // After any unload every module is looked at again: a library closed and opened again may
    // come back at the same place under the same name, with its tables as the file has them (a
    // module patched already costs one pass over its relocations).
    if (unloads != gUnloadsSeen) seen.clear();
    gUnloadsSeen = unloads;
    // A module unloaded since is forgotten: another may come to its place.
    std::vector<std::pair<uintptr_t, std::string>> kept;
    for (const auto& s : seen)
        for (const ModuleRef& m : now)
            if (m.Base == s.first && m.Name == s.second) kept.push_back(s);
    seen = kept;
    for (size_t i = 0; i < now.size(); ++i) {
        const ModuleRef& m = now[i];
        bool known = false;
        for (const auto& s : seen) known = known || (s.first == m.Base && s.second == m.Name);
        if (known) continue;
        seen.emplace_back(m.Base, m.Name);
        // The program's own module calls its definitions directly; a module where they win already
        // holds them in its table and is left as it is.
        if (i == 0) continue;
        // The shared run time raises through the shared unwinder after the program's __cxa_throw
        // has seen the throw, and the unwinder rethrows through its own table: only the other
        // modules' imports of it are redirected.
        size_t count = redirects().size();
        if ((fileNamed(m.Name, "libstdc++.so") || fileNamed(m.Name, "libgcc_s.so")) && count &&
            redirects().back().New == reinterpret_cast<void*>(hookedUnwindRaise))
            --count;
        PatchModuleImportList(m.Base, redirects().data(), count, true);
    }
}

void InstallRuntimeHooks(bool keepStandardOutput) {
    std::lock_guard<std::recursive_mutex> lock(scanLock());
    if (gInstalled.load()) return;
    const InterposedEntries own = InterposedEntryPoints();
    const RuntimeEntry wanted[] = {{"libstdc++.so.6", "__cxa_throw", own.Throw, nullptr},
                                   {"libstdc++.so.6", "__cxa_end_catch", own.EndCatch, nullptr},
                                   {"libc.so.6", "pthread_create", own.ThreadCreate, nullptr},
                                   {"libc.so.6", "pthread_exit", own.ThreadExit, nullptr}};
    try {
        for (RuntimeEntry e : wanted) {
            e.Real = realEntry(e.Library, e.Name);
            if (!e.Real) cannotHook(std::string(e.Library) + "." + e.Name);
            entries().push_back(e);
            redirects().push_back({e.Library, e.Name, e.Real, e.Replacement});
        }
        // Last in the list (libstdc++'s own import of it is left alone). A program without the
        // shared unwinder has no module that imports it.
        if (void* unwind = realEntry("libgcc_s.so.1", "_Unwind_RaiseException")) {
            __atomic_store_n(&gUnwindRaise, unwind, __ATOMIC_RELEASE);
            redirects().push_back(
                {"libgcc_s.so.1", "_Unwind_RaiseException", unwind, reinterpret_cast<void*>(hookedUnwindRaise)});
        }
        // Every later library comes through the C library's dlopen, whoever calls it.
        void* dl = realEntry("libc.so.6", "dlopen");
        if (!dl) cannotHook("libc.so.6.dlopen");
        HookProcedure(dl, reinterpret_cast<void*>(hookedDlopen), "dlopen", &gDlopen);
        // The C library's own pthread_create leads to the program's: thrd_create, a library's
        // constructor running before its table is patched, every caller is seen.
        void* create = realEntry("libc.so.6", "pthread_create");
        if (!create) cannotHook("libc.so.6.pthread_create");
        HookProcedure(create, own.ThreadCreate, "pthread_create", &ThreadCreateOriginal());
        if (keepStandardOutput) {
            void* wr = realEntry("libc.so.6", "write");
            if (!wr) cannotHook("libc.so.6.write");
            HookProcedure(wr, reinterpret_cast<void*>(hookedWrite), "write", &gWrite);
            void* wv = realEntry("libc.so.6", "writev");
            if (!wv) cannotHook("libc.so.6.writev");
            HookProcedure(wv, reinterpret_cast<void*>(hookedWritev), "writev", &gWritev);
            noteStandardOutput();
            gKeepOutput = true;
        }
        gInstalled = true;
        HookNewModules();
    } catch (...) {
        RemoveRuntimeHooks();
        throw;
    }
}

bool RuntimeHooksInstalled() { return gInstalled.load(); }

void RemoveRuntimeHooks() {
    std::lock_guard<std::recursive_mutex> lock(scanLock());
    gInstalled = false;
    gKeepOutput = false;
    RemoveCodeHooks();
    entries().clear();
    redirects().clear();
    scanned().clear();
}

const char* LastPageData(size_t& size) {
    size = std::min(gPageSize.load(), kLastPageCap);
    return gPage;
}

void ClearLastPage() { gPageSize.store(0); }

size_t LastPageBodyOffset(const char* data, size_t size) {
    // Header lines are "Name: value"; the first line of a page isn't.
    size_t colon = 0;
    while (colon < size && data[colon] != ':' && data[colon] != '\n' && data[colon] != '<' && data[colon] != ' ')
        ++colon;
    if (colon == 0 || colon >= size || data[colon] != ':') return 0;
    for (size_t i = 0; i + 1 < size; ++i) {
        if (data[i] == '\n' && data[i + 1] == '\n') return i + 2;
        if (data[i] == '\n' && data[i + 1] == '\r' && i + 2 < size && data[i + 2] == '\n') return i + 3;
    }
    return 0;
}

} // namespace qm::crash
