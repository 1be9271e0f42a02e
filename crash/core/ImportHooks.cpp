#include "crash/core/ImportHooks.h"

#include "crash/core/CodeHook.h"
#include "crash/core/Interpose.h"
#include "crash/core/WebMode.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <string>
#include <sys/types.h>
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
std::vector<std::pair<uintptr_t, std::string>>& scanned() {
    static auto* v = new std::vector<std::pair<uintptr_t, std::string>>;
    return *v;
}
std::atomic<bool> gInstalled{false};

using DlopenFn = void* (*)(const char*, int);
std::atomic<DlopenFn> gDlopen{nullptr};
using WriteFn = ssize_t (*)(int, const void*, size_t);
std::atomic<WriteFn> gWrite{nullptr};
std::atomic<bool> gKeepOutput{false};

char gPage[kLastPageCap];
std::atomic<size_t> gPageSize{0};

void* hookedDlopen(const char* file, int mode) {
    void* handle = gDlopen.load()(file, mode);
    if (handle) HookNewModules();
    return handle;
}

// Standard output of a CGI program: kept (the first kLastPageCap bytes), then written as asked.
// Runs in signal handlers too: no locks, no allocation.
ssize_t hookedWrite(int fd, const void* data, size_t size) {
    if (fd == 1 && gKeepOutput.load(std::memory_order_relaxed) && IsConsoleApplication() && size) {
        size_t at = gPageSize.fetch_add(size);
        if (at < kLastPageCap) std::memcpy(gPage + at, data, std::min(size, kLastPageCap - at));
        if (at + size > kLastPageCap) gPageSize.store(kLastPageCap);
    }
    return gWrite.load()(fd, data, size);
}

struct ModuleRef {
    uintptr_t Base;
    std::string Name;
};

std::vector<ModuleRef> currentModules() {
    std::vector<ModuleRef> list;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            static_cast<std::vector<ModuleRef>*>(out)->push_back(
                {info->dlpi_addr, info->dlpi_name ? info->dlpi_name : ""});
            return 0;
        },
        &list);
    return list;
}

void* realEntry(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    void* real = handle ? dlsym(handle, name) : nullptr;
    if (handle) dlclose(handle);
    return real;
}

[[noreturn]] void cannotHook(const std::string& name) {
    throw EHookingError("Cannot hook the procedure \"" + name + "\".");
}

} // namespace

void HookNewModules() {
    if (!gInstalled.load()) return;
    std::lock_guard<std::recursive_mutex> lock(scanLock());
    std::vector<ModuleRef> now = currentModules();
    auto& seen = scanned();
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
        for (const RuntimeEntry& e : entries())
            PatchModuleImports(m.Base, e.Name, e.Real, e.Replacement, true, e.Library);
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
        }
        // Every later library comes through the C library's dlopen, whoever calls it.
        void* dl = realEntry("libc.so.6", "dlopen");
        if (!dl) cannotHook("libc.so.6.dlopen");
        gDlopen = reinterpret_cast<DlopenFn>(HookProcedure(dl, reinterpret_cast<void*>(hookedDlopen), "dlopen"));
        if (keepStandardOutput) {
            void* wr = realEntry("libc.so.6", "write");
            if (!wr) cannotHook("libc.so.6.write");
            gWrite = reinterpret_cast<WriteFn>(HookProcedure(wr, reinterpret_cast<void*>(hookedWrite), "write"));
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
