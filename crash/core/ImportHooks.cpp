#include "crash/core/ImportHooks.h"

#include "crash/core/Catcher.h"
#include "crash/core/CodeHook.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/Interpose.h"
#include "crash/core/Symbols.h"
#include "crash/core/WebMode.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <exception>
#include <fcntl.h>
#include <iterator>
#include <link.h>
#include <mutex>
#include <string>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <typeinfo>
#include <unistd.h>
#include <unwind.h>
#include <utility>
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
// What the last installation had to leave out, and why.
std::vector<std::string>& refusals() {
    static auto* v = new std::vector<std::string>;
    return *v;
}

using DlopenFn = void* (*)(const char*, int);
using DlmopenFn = void* (*)(Lmid_t, const char*, int);
using SendfileFn = ssize_t (*)(int, int, off_t*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using WritevFn = ssize_t (*)(int, const iovec*, int);
// The originals, published by HookProcedure before their detours go live.
void* gDlopen = nullptr;
void* gDlmopen = nullptr;
void* gSendfile = nullptr;
void* gWrite = nullptr;
void* gWritev = nullptr;
std::atomic<bool> gKeepOutput{false};

DlopenFn realDlopen() { return reinterpret_cast<DlopenFn>(__atomic_load_n(&gDlopen, __ATOMIC_ACQUIRE)); }
DlmopenFn realDlmopen() { return reinterpret_cast<DlmopenFn>(__atomic_load_n(&gDlmopen, __ATOMIC_ACQUIRE)); }
SendfileFn realSendfile() { return reinterpret_cast<SendfileFn>(__atomic_load_n(&gSendfile, __ATOMIC_ACQUIRE)); }
WriteFn realWrite() { return reinterpret_cast<WriteFn>(__atomic_load_n(&gWrite, __ATOMIC_ACQUIRE)); }
WritevFn realWritev() { return reinterpret_cast<WritevFn>(__atomic_load_n(&gWritev, __ATOMIC_ACQUIRE)); }

char gPage[kLastPageCap];
std::atomic<size_t> gPageSize{0};

// A 'ret' byte in the executable segment of the module that holds address, or null (no module).
const void* retByteNear(const void* address) {
    struct Segment {
        uintptr_t Address, Start = 0, End = 0;
    } seg{reinterpret_cast<uintptr_t>(address)};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Segment*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& p = info->dlpi_phdr[i];
                const uintptr_t start = info->dlpi_addr + p.p_vaddr;
                if (p.p_type != PT_LOAD || !(p.p_flags & PF_X) || s->Address < start || s->Address >= start + p.p_memsz)
                    continue;
                s->Start = start;
                s->End = start + p.p_memsz;
                return 1;
            }
            return 0;
        },
        &seg);
    // From the return address on (the caller's own function ends in one, most likely), then from
    // the segment's start.
    uint8_t chunk[256];
    for (const auto& [from, to] : {std::pair{seg.Address, seg.End}, std::pair{seg.Start, seg.Address}})
        for (uintptr_t at = from; at < to; at += sizeof chunk) {
            const size_t n = std::min<uintptr_t>(sizeof chunk, to - at);
            if (!SafeRead(reinterpret_cast<const void*>(at), chunk, n)) break;
            if (const void* hit = std::memchr(chunk, 0xC3, n))
                return reinterpret_cast<const void*>(at +
                                                     static_cast<size_t>(static_cast<const uint8_t*>(hit) - chunk));
        }
    return nullptr;
}

} // namespace

// Calls open(a, b, c) (dlopen's two arguments, or dlmopen's three) with its return address at
// retByte, a 'ret' of the module that called the detour: the loader takes that module for the
// caller (its RPATH or RUNPATH, its $ORIGIN, the error texts), exactly as without the detour, and
// the ret comes back here.
extern "C" void* qm_crash_open_as_from(void* open, uintptr_t a, uintptr_t b, uintptr_t c, const void* retByte);
asm(R"(
    .text
    .p2align 4
    .globl qm_crash_open_as_from
    .hidden qm_crash_open_as_from
    .type qm_crash_open_as_from, @function
qm_crash_open_as_from:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    subq $8, %rsp
    leaq 1f(%rip), %rax
    pushq %rax
    pushq %r8
    movq %rdi, %r11
    movq %rsi, %rdi
    movq %rdx, %rsi
    movq %rcx, %rdx
    jmp *%r11
1:
    movq %rbp, %rsp
    popq %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size qm_crash_open_as_from, .-qm_crash_open_as_from
)");

namespace {

// Reached by a jump from dlopen's first bytes: the return address is the caller's, and the loader
// must see it (a bare name is looked for along the caller's own path, $ORIGIN is the caller's).
__attribute__((noinline)) void* hookedDlopen(const char* file, int mode) {
    const void* ret = retByteNear(__builtin_return_address(0));
    void* handle = ret ? qm_crash_open_as_from(reinterpret_cast<void*>(realDlopen()), reinterpret_cast<uintptr_t>(file),
                                               static_cast<uintptr_t>(mode), 0, ret)
                       : realDlopen()(file, mode);
    if (handle) HookNewModules();
    return handle;
}

// dlmopen the same way. Only the program's own namespace (LM_ID_BASE) is patched: a library opened
// into another has its own copies of the run time, which the program's definitions never replace.
__attribute__((noinline)) void* hookedDlmopen(Lmid_t space, const char* file, int mode) {
    const void* ret = retByteNear(__builtin_return_address(0));
    void* handle = ret ? qm_crash_open_as_from(reinterpret_cast<void*>(realDlmopen()), static_cast<uintptr_t>(space),
                                               reinterpret_cast<uintptr_t>(file), static_cast<uintptr_t>(mode), ret)
                       : realDlmopen()(space, file, mode);
    if (handle && space == LM_ID_BASE) HookNewModules();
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
// through write or writev (the C++ streams' own buffers use both) or sendfile, on descriptor 1 or a
// duplicate.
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

// A page sent from a file: what went out is read back from the file where it began.
ssize_t hookedSendfile(int fd, int from, off_t* offset, size_t size) {
    const bool keep = writesThePage(fd);
    const off_t at = !keep ? -1 : offset ? *offset : lseek(from, 0, SEEK_CUR);
    const ssize_t sent = realSendfile()(fd, from, offset, size);
    if (keep && at >= 0 && sent > 0) {
        const int error = errno;
        char chunk[4096];
        for (off_t done = 0; done < sent && gPageSize.load(std::memory_order_relaxed) < kLastPageCap;) {
            const ssize_t n =
                pread(from, chunk, std::min<size_t>(sizeof chunk, static_cast<size_t>(sent - done)), at + done);
            if (n <= 0) break;
            keepPage(chunk, static_cast<size_t>(n));
            done += n;
        }
        errno = error;
    }
    return sent;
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
    // One read of the mappings for every module loaded since.
    MappingsSnapshot once;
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
    // One read of the mappings for the whole activation: every detour and every module's patches.
    MappingsSnapshot once;
    refusals().clear();
    // Each hook stands alone: one refused turns off what it serves and nothing else, and says why.
    auto refused = [](const std::string& what, const std::string& why) { refusals().push_back(what + ": " + why); };
    auto detour = [&](const char* name, void* replacement, void** original, const char* serves) {
        void* real = realEntry("libc.so.6", name);
        if (!real) {
            refused(serves, std::string("the C library has no ") + name);
            return false;
        }
        try {
            HookProcedure(real, replacement, name, original);
            return true;
        } catch (const EHookError& e) {
            refused(serves, e.what());
            return false;
        }
    };
    const InterposedEntries own = InterposedEntryPoints();
    const RuntimeEntry wanted[] = {{"libstdc++.so.6", "__cxa_throw", own.Throw, nullptr},
                                   {"libstdc++.so.6", "__cxa_end_catch", own.EndCatch, nullptr},
                                   {"libc.so.6", "pthread_create", own.ThreadCreate, nullptr},
                                   {"libc.so.6", "pthread_exit", own.ThreadExit, nullptr}};
    for (RuntimeEntry e : wanted) {
        e.Real = realEntry(e.Library, e.Name);
        if (!e.Real) {
            refused(std::string("imports of ") + e.Name + " in libraries bound to their own dependencies",
                    std::string("no ") + e.Library + " loaded");
            continue;
        }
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
    detour("dlopen", reinterpret_cast<void*>(hookedDlopen), &gDlopen,
           "libraries loaded after the start (their imports are not patched)");
    detour("dlmopen", reinterpret_cast<void*>(hookedDlmopen), &gDlmopen,
           "libraries loaded after the start through dlmopen (their imports are not patched)");
    // The C library's own pthread_create leads to the program's: thrd_create, a library's
    // constructor running before its table is patched, every caller is seen.
    detour("pthread_create", own.ThreadCreate, &ThreadCreateOriginal(),
           "threads created past the program's own pthread_create (thrd_create, libraries bound to their "
           "own dependencies before they are patched)");
    if (keepStandardOutput) {
        // All or none: half a page is worse than none.
        const char* serves = "the CGI page kept for the report";
        const std::pair<const char*, std::pair<void*, void**>> ways[] = {
            {"write", {reinterpret_cast<void*>(hookedWrite), &gWrite}},
            {"writev", {reinterpret_cast<void*>(hookedWritev), &gWritev}},
            {"sendfile", {reinterpret_cast<void*>(hookedSendfile), &gSendfile}}};
        size_t set = 0;
        while (set < std::size(ways) &&
               detour(ways[set].first, ways[set].second.first, ways[set].second.second, serves))
            ++set;
        if (set == std::size(ways)) {
            noteStandardOutput();
            gKeepOutput = true;
        } else {
            for (size_t i = 0; i < set; ++i) UnhookProcedure(realEntry("libc.so.6", ways[i].first));
        }
    }
    gInstalled = true;
    HookNewModules();
}

std::vector<std::string> RuntimeHookRefusals() {
    std::lock_guard<std::recursive_mutex> lock(scanLock());
    return refusals();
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
