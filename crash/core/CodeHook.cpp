// Inline detours, global offset table patches and method-table slots (see CodeHook.h).
#include "crash/core/CodeHook.h"

#include "crash/core/CoreHelpers.h"
#include "crash/core/DisAsm.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace qm::crash {

namespace {

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

struct Mapping {
    uintptr_t Start = 0, End = 0;
    int Prot = 0;
};

// The process's mappings, from /proc/self/maps (read with system calls: no allocation in the way).
std::vector<Mapping> readMappings() {
    std::vector<Mapping> maps;
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return maps;
    std::string text;
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        unsigned long long a = 0, b = 0;
        char perms[8] = {};
        if (std::sscanf(text.c_str() + pos, "%llx-%llx %4s", &a, &b, perms) == 3) {
            int prot = (perms[0] == 'r' ? PROT_READ : 0) | (perms[1] == 'w' ? PROT_WRITE : 0) |
                       (perms[2] == 'x' ? PROT_EXEC : 0);
            maps.push_back({static_cast<uintptr_t>(a), static_cast<uintptr_t>(b), prot});
        }
        pos = eol + 1;
    }
    return maps;
}

// The protection of every page of [start, end) in order; false when a page is not mapped.
bool pageProtections(const std::vector<Mapping>& maps, uintptr_t start, uintptr_t end, std::vector<int>& prots) {
    const size_t page = pageSize();
    for (uintptr_t p = start; p < end; p += page) {
        auto it = std::find_if(maps.begin(), maps.end(), [&](const Mapping& m) { return p >= m.Start && p < m.End; });
        if (it == maps.end()) return false;
        prots.push_back(it->Prot);
    }
    return true;
}

// A write through the process's memory file: it reaches read-only pages without changing them.
bool writeThroughMemFile(void* dest, const void* source, size_t size) {
    int fd = open("/proc/self/mem", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = pwrite(fd, source, size, static_cast<off_t>(reinterpret_cast<uintptr_t>(dest)));
    close(fd);
    return n == static_cast<ssize_t>(size);
}

// Writes into mapped memory whatever its protection: each page gets write access for the copy and
// its own protection back afterwards.
bool writeProtected(void* dest, const void* source, size_t size) {
    if (!dest || !size) return false;
    const size_t page = pageSize();
    uintptr_t start = reinterpret_cast<uintptr_t>(dest) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(dest) + size + page - 1) & ~(page - 1);
    std::vector<int> prots;
    if (!pageProtections(readMappings(), start, end, prots)) return false;
    bool opened = true;
    for (size_t i = 0; i < prots.size() && opened; ++i)
        if (!(prots[i] & PROT_WRITE))
            opened = mprotect(reinterpret_cast<void*>(start + i * page), page, prots[i] | PROT_READ | PROT_WRITE) == 0;
    bool written = false;
    if (opened) {
        std::memcpy(dest, source, size);
        written = true;
    }
    for (size_t i = 0; i < prots.size(); ++i) mprotect(reinterpret_cast<void*>(start + i * page), page, prots[i]);
    // A system that refuses writable code pages still lets the memory file write them.
    if (!written) written = writeThroughMemFile(dest, source, size);
    if (written && std::any_of(prots.begin(), prots.end(), [](int p) { return p & PROT_EXEC; }))
        __builtin___clear_cache(static_cast<char*>(dest), static_cast<char*>(dest) + size);
    return written;
}

bool isExecutable(const std::vector<Mapping>& maps, uintptr_t start, size_t size) {
    std::vector<int> prots;
    const size_t page = pageSize();
    if (!pageProtections(maps, start & ~(page - 1), (start + size + page - 1) & ~(page - 1), prots)) return false;
    return std::all_of(prots.begin(), prots.end(), [](int p) { return (p & PROT_EXEC) && (p & PROT_READ); });
}

// A page for a trampoline within a 32-bit displacement of near (a free gap of the address space,
// nearest first); else anywhere. Writable only: the caller makes it read and execute when done.
void* allocateNear(uintptr_t near, bool& inReach) {
    const size_t page = pageSize();
    const uintptr_t reach = 0x7FF00000;
    const uintptr_t low = near > reach ? near - reach : page;
    const uintptr_t high = near + reach;
    std::vector<Mapping> maps = readMappings();
    std::sort(maps.begin(), maps.end(), [](const Mapping& a, const Mapping& b) { return a.Start < b.Start; });
    // Candidate pages: right after and right before each mapping in reach, nearest first.
    std::vector<uintptr_t> candidates;
    for (size_t i = 0; i < maps.size(); ++i) {
        uintptr_t after = maps[i].End;
        uintptr_t before = maps[i].Start - page;
        bool afterFree = i + 1 == maps.size() || maps[i + 1].Start >= after + page;
        bool beforeFree = i == 0 || maps[i - 1].End <= before;
        if (afterFree && after >= low && after + page <= high) candidates.push_back(after);
        if (beforeFree && maps[i].Start > page && before >= low && before + page <= high) candidates.push_back(before);
    }
    std::sort(candidates.begin(), candidates.end(), [near](uintptr_t a, uintptr_t b) {
        auto d = [near](uintptr_t x) { return x > near ? x - near : near - x; };
        return d(a) < d(b);
    });
    for (uintptr_t c : candidates) {
        void* p = mmap(reinterpret_cast<void*>(c), page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == reinterpret_cast<void*>(c)) {
            inReach = true;
            return p;
        }
        if (p != MAP_FAILED) munmap(p, page);
    }
    inReach = false;
    void* p = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool fitsRel32(int64_t d) { return d >= INT32_MIN && d <= INT32_MAX; }

// jmp [rip+0] followed by the 8-byte destination: reaches anywhere, 14 bytes.
void putAbsoluteJump(uint8_t* at, uint64_t to) {
    at[0] = 0xFF;
    at[1] = 0x25;
    std::memset(at + 2, 0, 4);
    std::memcpy(at + 6, &to, 8);
}
constexpr int kAbsoluteJump = 14;

struct InlineHook {
    uint8_t* Target = nullptr;
    uint8_t* Trampoline = nullptr;
    size_t TrampolineSize = 0;
    std::vector<uint8_t> Original;
};

struct ImportPatch {
    uintptr_t Module = 0;
    std::string Name; // library "." procedure
    void** Slot = nullptr;
    void* Original = nullptr;
    void* New = nullptr;
};

struct MethodPatch {
    void** Table = nullptr;
    void* Original = nullptr;
    int Index = 0;
};

std::recursive_mutex& hooksLock() {
    static auto* m = new std::recursive_mutex;
    return *m;
}
std::vector<InlineHook>& inlineHooks() {
    static auto* v = new std::vector<InlineHook>;
    return *v;
}
std::vector<ImportPatch>& importPatches() {
    static auto* v = new std::vector<ImportPatch>;
    return *v;
}
// The hooked-methods list, with its own lock.
std::mutex& methodsLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<MethodPatch>& hookedMethods() {
    static auto* v = new std::vector<MethodPatch>;
    return *v;
}

} // namespace

bool WriteCode(void* dest, const void* source, size_t size) { return writeProtected(dest, source, size); }

bool WriteJump(void* from, const void* to) {
    uint8_t j[5];
    MakeJump(reinterpret_cast<uint64_t>(from), reinterpret_cast<uint64_t>(to), j);
    if (!fitsRel32(static_cast<int64_t>(reinterpret_cast<uint64_t>(to) - reinterpret_cast<uint64_t>(from) - 5)))
        return false;
    return WriteCode(from, j, sizeof j);
}

// ---- inline detours ----

namespace {

// A PLT entry whose slot a lazy binding has not filled yet leads back into the PLT (push and jump):
// then the stub itself is hooked.
const void* followStub(const void* address) {
    const void* to = ResolveJumpStub(address);
    if (to == address) return address;
    uint8_t head[5] = {};
    if (!SafeRead(to, head, sizeof head)) return address;
    if (head[0] == 0x68 ||
        (head[0] == 0xF3 && head[1] == 0x0F && head[2] == 0x1E && head[3] == 0xFA && head[4] == 0x68))
        return address;
    return to;
}

// How many bytes the detour takes: whole instructions until need bytes are covered, and further
// while a branch a little way on leads back into them (a loop at the start moves whole).
bool coveredLength(const uint8_t* code, size_t available, int need, int& covered) {
    covered = 0;
    CodeInstruction ins;
    while (covered < need) {
        if (!DecodeCodeInstruction(code + covered, available - static_cast<size_t>(covered), ins)) return false;
        covered += ins.Length;
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (int pos = 0; pos < static_cast<int>(available) && pos < 64;) {
            if (!DecodeCodeInstruction(code + pos, available - static_cast<size_t>(pos), ins)) break;
            if (pos >= covered && ins.BranchOffset >= 0) {
                int64_t disp = ins.BranchSize == 1 ? static_cast<int8_t>(code[pos + ins.BranchOffset]) : [&] {
                    int32_t d;
                    std::memcpy(&d, code + pos + ins.BranchOffset, 4);
                    return static_cast<int64_t>(d);
                }();
                int64_t dest = pos + ins.Length + disp;
                if (dest >= 0 && dest < covered) {
                    covered = pos + ins.Length;
                    grew = true;
                    break;
                }
            }
            if (ins.EndsFlow && pos >= covered) break;
            pos += ins.Length;
        }
    }
    return covered <= 64;
}

int32_t readDisp32(const uint8_t* p) {
    int32_t d;
    std::memcpy(&d, p, 4);
    return d;
}

// Copies [target, target + n) to the trampoline, relocated: a branch out of the copy goes through
// an absolute jump in the stub area (a short one can't reach further), a 32-bit branch in reach
// keeps its form with a new displacement, a RIP-relative operand is pointed at the same address.
// Then the jump back to target + n. Returns the bytes used, or 0 when it can't be done.
size_t buildTrampoline(const uint8_t* code, int n, uintptr_t target, uint8_t* tramp, size_t room) {
    std::memcpy(tramp, code, static_cast<size_t>(n));
    const auto trampAddress = reinterpret_cast<uintptr_t>(tramp);
    size_t stub = static_cast<size_t>(n) + kAbsoluteJump;
    putAbsoluteJump(tramp + n, target + static_cast<uintptr_t>(n));
    CodeInstruction ins;
    for (int pos = 0; pos < n; pos += ins.Length) {
        if (!DecodeCodeInstruction(code + pos, static_cast<size_t>(n - pos), ins)) return 0;
        if (ins.RipOffset >= 0) {
            int64_t dest = static_cast<int64_t>(target) + pos + ins.Length + readDisp32(code + pos + ins.RipOffset);
            int64_t d = dest - static_cast<int64_t>(trampAddress) - pos - ins.Length;
            if (!fitsRel32(d)) return 0;
            auto d32 = static_cast<int32_t>(d);
            std::memcpy(tramp + pos + ins.RipOffset, &d32, 4);
        }
        if (ins.BranchOffset < 0) continue;
        int64_t disp = ins.BranchSize == 1 ? static_cast<int8_t>(code[pos + ins.BranchOffset])
                                           : readDisp32(code + pos + ins.BranchOffset);
        int64_t rel = pos + ins.Length + disp;
        if (rel >= 0 && rel < n) continue; // inside the copy: the same distance still holds
        uint64_t dest = target + static_cast<uint64_t>(rel);
        int64_t direct = static_cast<int64_t>(dest) - static_cast<int64_t>(trampAddress) - pos - ins.Length;
        if (ins.BranchSize == 4 && fitsRel32(direct)) {
            auto d32 = static_cast<int32_t>(direct);
            std::memcpy(tramp + pos + ins.BranchOffset, &d32, 4);
            continue;
        }
        if (stub + kAbsoluteJump > room) return 0;
        putAbsoluteJump(tramp + stub, dest);
        int64_t toStub = static_cast<int64_t>(stub) - pos - ins.Length;
        if (ins.BranchSize == 1) {
            if (toStub > 127) return 0;
            tramp[pos + ins.BranchOffset] = static_cast<uint8_t>(static_cast<int8_t>(toStub));
        } else {
            auto d32 = static_cast<int32_t>(toStub);
            std::memcpy(tramp + pos + ins.BranchOffset, &d32, 4);
        }
        stub += kAbsoluteJump;
    }
    return stub;
}

InlineHook* findHook(const void* address) {
    for (auto& h : inlineHooks())
        if (h.Target == address || h.Trampoline == address) return &h;
    return nullptr;
}

[[noreturn]] void cannotHook(const std::string& name) {
    char text[600];
    std::snprintf(text, sizeof text, "Cannot hook the procedure \"%s\".", name.c_str());
    throw EHookingError(text);
}

// Lays out the trampoline page and writes the detour; false when the code can't take it.
bool installDetour(uint8_t* target, const void* newProc, InlineHook& hook) {
    const size_t page = pageSize();
    bool inReach = false;
    auto* tramp = static_cast<uint8_t*>(allocateNear(reinterpret_cast<uintptr_t>(target), inReach));
    if (!tramp) return false;
    uint8_t code[96] = {};
    size_t available = ReadableSize(target, sizeof code);
    SafeRead(target, code, available);
    // Near: a 5-byte jump to newProc, or to a relay in the trampoline page; far: the absolute jump.
    const int need = inReach ? 5 : kAbsoluteJump;
    int n = 0;
    std::vector<Mapping> maps = readMappings();
    bool ok = coveredLength(code, available, need, n) &&
              isExecutable(maps, reinterpret_cast<uintptr_t>(target), static_cast<size_t>(n));
    // The relay sits at the page's end; the copy and its stubs start at the beginning.
    uint8_t* relay = tramp + page - kAbsoluteJump;
    size_t used = ok ? buildTrampoline(code, n, reinterpret_cast<uintptr_t>(target), tramp, page - kAbsoluteJump) : 0;
    if (!used) {
        munmap(tramp, page);
        return false;
    }
    putAbsoluteJump(relay, reinterpret_cast<uint64_t>(newProc));
    mprotect(tramp, page, PROT_READ | PROT_EXEC);
    uint8_t jump[kAbsoluteJump];
    std::memset(jump, 0x90, sizeof jump);
    if (inReach) {
        int64_t direct = reinterpret_cast<int64_t>(newProc) - reinterpret_cast<int64_t>(target) - 5;
        MakeJump(reinterpret_cast<uint64_t>(target),
                 fitsRel32(direct) ? reinterpret_cast<uint64_t>(newProc) : reinterpret_cast<uint64_t>(relay), jump);
    } else {
        putAbsoluteJump(jump, reinterpret_cast<uint64_t>(newProc));
    }
    hook.Target = target;
    hook.Trampoline = tramp;
    hook.TrampolineSize = page;
    hook.Original.assign(code, code + n);
    // The whole covered run is written: what lies after the jump is never reached again.
    std::vector<uint8_t> patch(code, code + n);
    std::memcpy(patch.data(), jump, static_cast<size_t>(need));
    if (!WriteCode(target, patch.data(), patch.size())) {
        munmap(tramp, page);
        return false;
    }
    return true;
}

} // namespace

void* HookProcedure(void* target, void* newProc, const std::string& name) {
    if (!target) {
        char text[600];
        std::snprintf(text, sizeof text, "Cannot hook a null procedure (\"%s\").", name.c_str());
        throw EProcNull(text);
    }
    auto* at = static_cast<uint8_t*>(const_cast<void*>(followStub(target)));
    const void* to = newProc ? followStub(newProc) : nullptr;
    std::lock_guard<std::recursive_mutex> lock(hooksLock());
    for (auto& h : inlineHooks())
        if (h.Target == at) return h.Trampoline;
    if (!to) cannotHook(name);
    InlineHook hook;
    if (!installDetour(at, to, hook)) cannotHook(name);
    inlineHooks().push_back(std::move(hook));
    return inlineHooks().back().Trampoline;
}

bool UnhookProcedure(void* targetOrTrampoline) {
    std::lock_guard<std::recursive_mutex> lock(hooksLock());
    InlineHook* h = findHook(targetOrTrampoline);
    if (!h) return false;
    WriteCode(h->Target, h->Original.data(), h->Original.size());
    munmap(h->Trampoline, h->TrampolineSize);
    auto& list = inlineHooks();
    list.erase(list.begin() + (h - list.data()));
    return true;
}

// ---- global offset tables ----

const void* GetElfHeader(const void* moduleBase) {
    ElfW(Ehdr) h;
    if (!moduleBase || !SafeRead(moduleBase, &h, sizeof h)) return nullptr;
    if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0 || h.e_ident[EI_CLASS] != ELFCLASS64 ||
        h.e_ident[EI_DATA] != ELFDATA2LSB || h.e_machine != EM_X86_64 || h.e_phoff == 0 ||
        h.e_phentsize != sizeof(ElfW(Phdr)) || h.e_phnum == 0)
        return nullptr;
    const auto* phdrs = static_cast<const uint8_t*>(moduleBase) + h.e_phoff;
    if (!IsReadable(phdrs, static_cast<size_t>(h.e_phnum) * sizeof(ElfW(Phdr)))) return nullptr;
    return moduleBase;
}

namespace {

struct LoadedModule {
    uintptr_t Bias = 0;
    std::string Name;
    const ElfW(Phdr) * Phdr = nullptr;
    int PhNum = 0;
};

std::vector<LoadedModule> loadedModules() {
    std::vector<LoadedModule> list;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            static_cast<std::vector<LoadedModule>*>(data)->push_back(
                {info->dlpi_addr, info->dlpi_name ? info->dlpi_name : "", info->dlpi_phdr, info->dlpi_phnum});
            return 0;
        },
        &list);
    return list;
}

// A module named "" is the program; others match by path or by file name.
bool moduleNamed(const LoadedModule& m, const std::string& name, bool first) {
    if (name.empty()) return first;
    if (m.Name == name) return true;
    size_t slash = m.Name.rfind('/');
    return slash != std::string::npos && m.Name.compare(slash + 1, std::string::npos, name) == 0;
}

// What the patch needs of a module's dynamic section; false when it is damaged.
struct DynamicTables {
    const ElfW(Sym) * Symbols = nullptr;
    const char* Strings = nullptr;
    size_t StringsSize = 0;
    const ElfW(Rela) * Relocations[2] = {nullptr, nullptr};
    size_t Counts[2] = {0, 0};
    uintptr_t Low = UINTPTR_MAX, High = 0; // the module's loaded extent
};

bool readDynamic(const LoadedModule& m, DynamicTables& t) {
    const ElfW(Dyn)* dyn = nullptr;
    const ElfW(Phdr)* lowest = nullptr;
    for (int i = 0; i < m.PhNum; ++i) {
        const ElfW(Phdr)& p = m.Phdr[i];
        if (p.p_type == PT_DYNAMIC) dyn = reinterpret_cast<const ElfW(Dyn)*>(m.Bias + p.p_vaddr);
        if (p.p_type == PT_LOAD) {
            if (!lowest || p.p_vaddr < lowest->p_vaddr) lowest = &p;
            t.Low = std::min<uintptr_t>(t.Low, m.Bias + p.p_vaddr);
            t.High = std::max<uintptr_t>(t.High, m.Bias + p.p_vaddr + p.p_memsz);
        }
    }
    if (!dyn || !lowest || !GetElfHeader(reinterpret_cast<const void*>(m.Bias + lowest->p_vaddr - lowest->p_offset)))
        return false;
    // The loader has relocated most pointers of the section in place; an unrelocated one is an offset.
    auto at = [&](ElfW(Addr) v) { return v >= m.Bias ? v : v + m.Bias; };
    for (const ElfW(Dyn)* d = dyn; IsReadable(d, sizeof *d) && d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB: t.Symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr)); break;
        case DT_STRTAB: t.Strings = reinterpret_cast<const char*>(at(d->d_un.d_ptr)); break;
        case DT_STRSZ: t.StringsSize = d->d_un.d_val; break;
        case DT_JMPREL: t.Relocations[0] = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr)); break;
        case DT_PLTRELSZ: t.Counts[0] = d->d_un.d_val / sizeof(ElfW(Rela)); break;
        case DT_RELA: t.Relocations[1] = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr)); break;
        case DT_RELASZ: t.Counts[1] = d->d_un.d_val / sizeof(ElfW(Rela)); break;
        default: break;
        }
    }
    if (!t.Symbols || !t.Strings || !IsReadable(t.Strings, t.StringsSize)) return false;
    for (int k = 0; k < 2; ++k)
        if (t.Relocations[k] && !IsReadable(t.Relocations[k], t.Counts[k] * sizeof(ElfW(Rela)))) return false;
    return true;
}

int patchModule(const LoadedModule& m, const DynamicTables& t, const std::string& procName, void* oldProc,
                void* newProc, bool record, const std::string& dllName) {
    int patched = 0;
    for (int k = 0; k < 2; ++k) {
        for (size_t i = 0; i < t.Counts[k]; ++i) {
            const ElfW(Rela)& r = t.Relocations[k][i];
            const auto type = ELF64_R_TYPE(r.r_info);
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
            const ElfW(Sym)* sym = t.Symbols + ELF64_R_SYM(r.r_info);
            if (!IsReadable(sym, sizeof *sym) || sym->st_name >= t.StringsSize) continue;
            if (std::strcmp(t.Strings + sym->st_name, procName.c_str()) != 0) continue;
            auto** slot = reinterpret_cast<void**>(m.Bias + r.r_offset);
            void* value = nullptr;
            if (!SafeRead(slot, &value, sizeof value) || value == newProc) continue;
            // A jump slot a lazy binding has not filled yet still leads into the module itself.
            const auto v = reinterpret_cast<uintptr_t>(value);
            bool lazy = type == R_X86_64_JUMP_SLOT && v >= t.Low && v < t.High;
            if (value != oldProc && !lazy) continue;
            if (!writeProtected(slot, &newProc, sizeof newProc)) continue;
            ++patched;
            if (record) importPatches().push_back({m.Bias, dllName + "." + procName, slot, value, newProc});
        }
    }
    return patched;
}

} // namespace

int PatchModuleImports(uintptr_t base, const std::string& procName, void* oldProc, void* newProc, bool record,
                       const std::string& dllName) {
    std::lock_guard<std::recursive_mutex> lock(hooksLock());
    for (const LoadedModule& m : loadedModules()) {
        if (m.Bias != base) continue;
        DynamicTables t;
        return readDynamic(m, t) ? patchModule(m, t, procName, oldProc, newProc, record, dllName) : -1;
    }
    return -1;
}

void* PatchImport(const std::string& module, const std::string& dllName, void* oldProc, bool dontRecord, bool silent,
                  const std::string& procName, void* newProc) {
    std::lock_guard<std::recursive_mutex> lock(hooksLock());
    std::vector<LoadedModule> modules = loadedModules();
    int patched = 0;
    for (size_t i = 0; i < modules.size(); ++i) {
        if (!moduleNamed(modules[i], module, i == 0)) continue;
        // A damaged module is skipped; unless silent, that is an error like nothing patched.
        DynamicTables t;
        if (readDynamic(modules[i], t))
            patched += patchModule(modules[i], t, procName, oldProc, newProc, !dontRecord, dllName);
        break;
    }
    if (patched) return newProc;
    if (!silent) cannotHook(dllName + "." + procName);
    return nullptr;
}

bool HookImport(const std::vector<std::string>& moduleNames, const std::string& dllName, const std::string& procName,
                bool silent, void*& original, void* newProc) {
    void* handle = dllName.empty() ? RTLD_DEFAULT : dlopen(dllName.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    void* real = handle ? dlsym(handle, procName.c_str()) : nullptr;
    if (handle && handle != RTLD_DEFAULT) dlclose(handle);
    if (!real) {
        if (!silent) cannotHook(dllName + "." + procName);
        return false;
    }
    original = real;
    bool any = false;
    for (const std::string& m : moduleNames) any = PatchImport(m, dllName, real, false, true, procName, newProc) || any;
    if (!any && !silent) cannotHook(dllName + "." + procName);
    return any;
}

// ---- method tables ----

void* HookVirtualMethod(void** table, int index, void* newProc) {
    if (!table || index < 0) return nullptr;
    void** slot = table + index;
    Dl_info info{};
    if (!dladdr(slot, &info) || !info.dli_fbase) return nullptr;
    std::lock_guard<std::mutex> lock(methodsLock());
    void* old = nullptr;
    if (!SafeRead(slot, &old, sizeof old)) return nullptr;
    if (old == newProc) {
        for (const MethodPatch& p : hookedMethods())
            if (p.Table == table && p.Index == index) return p.Original;
        return old;
    }
    if (!writeProtected(slot, &newProc, sizeof newProc)) return nullptr;
    hookedMethods().push_back({table, old, index});
    return old;
}

bool UnhookVirtualMethod(void** table, int index) {
    std::lock_guard<std::mutex> lock(methodsLock());
    auto& list = hookedMethods();
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i].Table != table || list[i].Index != index) continue;
        writeProtected(table + index, &list[i].Original, sizeof(void*));
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

void RemoveCodeHooks() {
    std::lock_guard<std::recursive_mutex> lock(hooksLock());
    auto& imports = importPatches();
    for (size_t i = imports.size(); i-- > 0;) {
        void* now = nullptr;
        // A module unloaded since is gone with its table.
        if (SafeRead(imports[i].Slot, &now, sizeof now) && now == imports[i].New)
            writeProtected(imports[i].Slot, &imports[i].Original, sizeof(void*));
    }
    imports.clear();
    {
        std::lock_guard<std::mutex> methods(methodsLock());
        auto& list = hookedMethods();
        for (size_t i = list.size(); i-- > 0;)
            writeProtected(list[i].Table + list[i].Index, &list[i].Original, sizeof(void*));
        list.clear();
    }
    while (!inlineHooks().empty()) UnhookProcedure(inlineHooks().back().Target);
}

} // namespace qm::crash
