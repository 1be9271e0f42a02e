// Inline detours, global offset table patches and method-table slots (see CodeHook.h).
#include "crash/core/CodeHook.h"

#if !defined(__x86_64__)
#error "The code hooks write x86-64 jumps and trampolines: build them for x86-64 only."
#endif

#include "crash/core/CodeExtent.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/DisAsm.h"
#include "crash/core/StopThreads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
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

// Under valgrind, code it translated already keeps running as translated: by default it watches
// for writes only into code that no file maps, and the detours write into the libraries' code. Its
// client request "discard translations" (0x1002, the range as its two arguments) drops them. The
// request is valgrind's documented x86-64 sequence: rotations of rdi that sum to 128 bits (rdi
// unchanged) and an exchange of rbx with itself; run natively it does nothing and leaves rdx (the
// answer) as set.
void discardTranslations(const void* address, size_t size) {
    volatile unsigned long long args[6] = {0x1002, reinterpret_cast<unsigned long long>(address), size, 0, 0, 0};
    unsigned long long result = 0;
    asm volatile("rolq $3, %%rdi\n\trolq $13, %%rdi\n\trolq $61, %%rdi\n\trolq $51, %%rdi\n\t"
                 "xchgq %%rbx, %%rbx"
                 : "=d"(result)
                 : "a"(&args[0]), "0"(result)
                 : "cc", "memory");
    (void)result;
}

struct Mapping {
    uintptr_t Start = 0, End = 0;
    int Prot = 0;
};

std::atomic<unsigned long> gMappingsReads{0};

// The process's mappings, from /proc/self/maps (read with system calls: no allocation in the way).
std::vector<Mapping> readMappings() {
    std::vector<Mapping> maps;
    gMappingsReads.fetch_add(1, std::memory_order_relaxed);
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
        // "start-end perms ...", both addresses in hex.
        auto hex = [&](size_t& at, uintptr_t& v) {
            const size_t from = at;
            for (v = 0; at < eol; ++at) {
                const char c = text[at];
                const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                if (d < 0) break;
                v = v << 4 | static_cast<uintptr_t>(d);
            }
            return at > from;
        };
        size_t at = pos;
        uintptr_t a = 0, b = 0;
        if (hex(at, a) && at < eol && text[at++] == '-' && hex(at, b) && at + 4 < eol && text[at] == ' ') {
            const char* perms = text.c_str() + at + 1;
            int prot = (perms[0] == 'r' ? PROT_READ : 0) | (perms[1] == 'w' ? PROT_WRITE : 0) |
                       (perms[2] == 'x' ? PROT_EXEC : 0);
            maps.push_back({a, b, prot});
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

int memFileOfRun();

// A write through the process's memory file: it reaches read-only pages without changing them.
// Opened once for a run of writes (see MappingsSnapshot), else for this write.
bool writeThroughMemFile(void* dest, const void* source, size_t size) {
    const int kept = memFileOfRun();
    const int fd = kept >= 0 ? kept : open("/proc/self/mem", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = pwrite(fd, source, size, static_cast<off_t>(reinterpret_cast<uintptr_t>(dest)));
    if (fd != kept) close(fd);
    return n == static_cast<ssize_t>(size);
}

// The pages a write touches and their protections, read before the write (reading them allocates).
struct PageWrite {
    uintptr_t Start = 0;
    int Count = 0;
    int Prots[4] = {};
    bool Executable = false;
};

bool preparePages(const std::vector<Mapping>& maps, const void* dest, size_t size, PageWrite& w) {
    if (!dest || !size) return false;
    const size_t page = pageSize();
    w.Start = reinterpret_cast<uintptr_t>(dest) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(dest) + size + page - 1) & ~(page - 1);
    std::vector<int> prots;
    if (!pageProtections(maps, w.Start, end, prots) || prots.size() > 4) return false;
    w.Count = static_cast<int>(prots.size());
    for (int i = 0; i < w.Count; ++i) {
        w.Prots[i] = prots[static_cast<size_t>(i)];
        w.Executable = w.Executable || (w.Prots[i] & PROT_EXEC);
    }
    return true;
}

// ---- the mappings of a run of writes ----

struct Snapshot {
    std::vector<Mapping> Maps;
    bool Read = false;
    unsigned long long Adds = 0, Subs = 0; // the loader's counts of loaded and unloaded modules
    int MemFile = -2;                      // the memory file, opened on first use (-1: can't be)
};
thread_local Snapshot* tSnapshot = nullptr;

int memFileOfRun() {
    Snapshot* s = tSnapshot;
    if (!s) return -1;
    if (s->MemFile == -2) s->MemFile = open("/proc/self/mem", O_RDWR | O_CLOEXEC);
    return s->MemFile;
}

void loaderCounts(unsigned long long& adds, unsigned long long& subs) {
    struct Counts {
        unsigned long long Adds = 0, Subs = 0;
    } counts;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t size, void* data) {
            auto* c = static_cast<Counts*>(data);
            if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
                c->Adds = info->dlpi_adds;
                c->Subs = info->dlpi_subs;
            }
            return 1;
        },
        &counts);
    adds = counts.Adds;
    subs = counts.Subs;
}

void refresh(Snapshot& s) {
    // The counts first: a module loaded while the mappings are read makes the next write read again.
    loaderCounts(s.Adds, s.Subs);
    s.Maps = readMappings();
    s.Read = true;
}

// The mappings a write of this thread goes by: the scope's read (made on first use, again after
// the loader changed the module list), else a read of its own into own.
const std::vector<Mapping>& currentMappings(std::vector<Mapping>& own) {
    Snapshot* s = tSnapshot;
    if (!s) return own = readMappings();
    unsigned long long adds = 0, subs = 0;
    loaderCounts(adds, subs);
    if (!s->Read || adds != s->Adds || subs != s->Subs) refresh(*s);
    return s->Maps;
}

// A page of a module's part that the loader makes read-only once it has relocated it.
bool inRelocatedReadOnly(uintptr_t page) {
    struct Find {
        uintptr_t Page;
        bool Found = false;
    } find{page};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* f = static_cast<Find*>(data);
            const uintptr_t mask = ~(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)) - 1);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& p = info->dlpi_phdr[i];
                if (p.p_type != PT_GNU_RELRO) continue;
                const uintptr_t start = (info->dlpi_addr + p.p_vaddr) & mask;
                const uintptr_t end = (info->dlpi_addr + p.p_vaddr + p.p_memsz) & mask;
                if (f->Page >= start && f->Page < end) {
                    f->Found = true;
                    return 1;
                }
            }
            return 0;
        },
        &find);
    return find.Found;
}

// The pages of a write and their protections. A scope's read serves unless it doesn't know a
// page, or has one writable that the loader may have made read-only since: then it is read again.
bool pagesForWrite(const void* dest, size_t size, PageWrite& w) {
    std::vector<Mapping> own;
    const std::vector<Mapping>& maps = currentMappings(own);
    if (!tSnapshot) return preparePages(maps, dest, size, w);
    if (preparePages(maps, dest, size, w)) {
        bool doubtful = false;
        for (int i = 0; i < w.Count && !doubtful; ++i)
            doubtful = (w.Prots[i] & PROT_WRITE) && inRelocatedReadOnly(w.Start + static_cast<size_t>(i) * pageSize());
        if (!doubtful) return true;
    }
    refresh(*tSnapshot);
    w = PageWrite{};
    return preparePages(tSnapshot->Maps, dest, size, w);
}

// A page the component mapped itself, known to the scope's read from now on.
void noteMapping(uintptr_t start, size_t size, int prot) {
    if (tSnapshot && tSnapshot->Read) tSnapshot->Maps.push_back({start, start + size, prot});
}

// A table slot goes in with one store, so that a thread reading it sees the old or the new value;
// code byte by byte (its readers are held still; a detour's jump that fits one store goes in by
// storeOnce). Outside the address sanitizer: code has no
// shadow of its own, and its interceptors may be what is written.
__attribute__((no_sanitize("address"))) void copyBytes(void* dest, const void* source, size_t size) {
    if (size == sizeof(uint64_t) && reinterpret_cast<uintptr_t>(dest) % sizeof(uint64_t) == 0) {
        uint64_t v = 0;
        __builtin_memcpy(&v, source, sizeof v);
        __atomic_store_n(static_cast<uint64_t*>(dest), v, __ATOMIC_RELEASE);
        return;
    }
    auto* d = static_cast<volatile uint8_t*>(dest);
    const auto* s = static_cast<const volatile uint8_t*>(source);
    for (size_t i = 0; i < size; ++i) d[i] = s[i];
}

// Each page of the write gets write access (false when one refuses), and its own protection back.
bool openPages(const PageWrite& w) {
    const size_t page = pageSize();
    bool opened = true;
    for (int i = 0; i < w.Count && opened; ++i)
        if (!(w.Prots[i] & PROT_WRITE))
            opened = mprotect(reinterpret_cast<void*>(w.Start + static_cast<size_t>(i) * page), page,
                              w.Prots[i] | PROT_READ | PROT_WRITE) == 0;
    return opened;
}

void closePages(const PageWrite& w) {
    const size_t page = pageSize();
    for (int i = 0; i < w.Count; ++i)
        if (!(w.Prots[i] & PROT_WRITE))
            mprotect(reinterpret_cast<void*>(w.Start + static_cast<size_t>(i) * page), page, w.Prots[i]);
}

void written(const PageWrite& w, void* dest, size_t size) {
    if (!w.Executable) return;
    __builtin___clear_cache(static_cast<char*>(dest), static_cast<char*>(dest) + size);
    discardTranslations(dest, size);
}

// Writes into mapped memory whatever its protection: each page gets write access for the copy and
// its own protection back afterwards. Allocates nothing: it runs while other threads are held.
bool performWrite(const PageWrite& w, void* dest, const void* source, size_t size) {
    const bool opened = openPages(w);
    if (opened) copyBytes(dest, source, size);
    closePages(w);
    // A system that refuses writable code pages still lets the memory file write them.
    const bool done = opened || writeThroughMemFile(dest, source, size);
    if (done) written(w, dest, size);
    return done;
}

// Code bytes that change within one aligned 8-byte word or one aligned 16-byte block: written
// with one store (a locked compare-exchange), so that a thread that runs them meanwhile meets the
// old bytes or the new ones whole.
struct SingleStore {
    uint8_t* At = nullptr; // the word or block, aligned to its size
    int Size = 0;          // 8 or 16; 0 when the change fits neither
    alignas(16) uint8_t Old[16] = {};
    alignas(16) uint8_t New[16] = {};
};

bool singleStore(uint8_t* dest, const std::vector<uint8_t>& bytes, SingleStore& s) {
    std::vector<uint8_t> now(bytes.size());
    if (!SafeRead(dest, now.data(), now.size())) return false;
    size_t lo = 0, hi = bytes.size();
    while (lo < hi && now[lo] == bytes[lo]) ++lo;
    while (hi > lo && now[hi - 1] == bytes[hi - 1]) --hi;
    if (lo == hi) hi = lo + 1; // nothing changes: the store writes the same bytes
    const auto first = reinterpret_cast<uintptr_t>(dest) + lo, last = reinterpret_cast<uintptr_t>(dest) + hi - 1;
    for (int size : {8, 16}) {
        const uintptr_t mask = ~static_cast<uintptr_t>(size - 1);
        if ((first & mask) != (last & mask)) continue;
        s.At = reinterpret_cast<uint8_t*>(first & mask);
        s.Size = size;
        if (!SafeRead(s.At, s.Old, static_cast<size_t>(size))) return false;
        std::memcpy(s.New, s.Old, sizeof s.New);
        for (size_t i = lo; i < hi && i < bytes.size(); ++i) s.New[first - (first & mask) + (i - lo)] = bytes[i];
        return true;
    }
    return false;
}

// The store itself, outside the address sanitizer (code has no shadow). False when the bytes
// were not what was read before (nothing written then).
__attribute__((no_sanitize("address"))) bool storeOnce(const SingleStore& s, bool forward) {
    const uint8_t* from = forward ? s.Old : s.New;
    const uint8_t* to = forward ? s.New : s.Old;
    if (s.Size == 8) {
        uint64_t expected = 0, desired = 0;
        std::memcpy(&expected, from, 8);
        std::memcpy(&desired, to, 8);
        return __atomic_compare_exchange_n(reinterpret_cast<uint64_t*>(s.At), &expected, desired, false,
                                           __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    }
    uint64_t expectedLo = 0, expectedHi = 0, desiredLo = 0, desiredHi = 0;
    std::memcpy(&expectedLo, from, 8);
    std::memcpy(&expectedHi, from + 8, 8);
    std::memcpy(&desiredLo, to, 8);
    std::memcpy(&desiredHi, to + 8, 8);
    bool swapped = false;
    asm volatile("lock cmpxchg16b %1"
                 : "=@ccz"(swapped), "+m"(*reinterpret_cast<unsigned __int128*>(s.At)), "+a"(expectedLo),
                   "+d"(expectedHi)
                 : "b"(desiredLo), "c"(desiredHi)
                 : "memory");
    return swapped;
}

// Every write into code or tables, one at a time: two at once on one page would take each other's
// write access away.
std::mutex& writeLock() {
    static auto* m = new std::mutex;
    return *m;
}

bool writeProtected(void* dest, const void* source, size_t size) {
    std::lock_guard<std::mutex> lock(writeLock());
    PageWrite w;
    return pagesForWrite(dest, size, w) && performWrite(w, dest, source, size);
}

bool isExecutable(const std::vector<Mapping>& maps, uintptr_t start, size_t size) {
    std::vector<int> prots;
    const size_t page = pageSize();
    if (!pageProtections(maps, start & ~(page - 1), (start + size + page - 1) & ~(page - 1), prots)) return false;
    return std::all_of(prots.begin(), prots.end(), [](int p) { return (p & PROT_EXEC) && (p & PROT_READ); });
}

// A page for a trampoline within a 32-bit displacement of near (a free gap of the address space,
// nearest first); else anywhere, mapped with prot.
void* allocateNear(uintptr_t near, std::vector<Mapping> maps, bool& inReach, int prot) {
    const size_t page = pageSize();
    const uintptr_t reach = 0x7FF00000;
    const uintptr_t low = near > reach ? near - reach : page;
    const uintptr_t high = near + reach;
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
        void* p =
            mmap(reinterpret_cast<void*>(c), page, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == reinterpret_cast<void*>(c)) {
            inReach = true;
            return p;
        }
        if (p != MAP_FAILED) munmap(p, page);
    }
    inReach = false;
    void* p = mmap(nullptr, page, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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
    bool Near = false; // the trampoline lies within a 32-bit displacement of the target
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

// Every trampoline page that was ever published. None is unmapped again: a caller may keep the
// original's address, or be running in it, long after the hook is gone, and it still leads to the
// original's rest, whose bytes are back.
std::vector<uintptr_t>& trampolinePages() {
    static auto* v = new std::vector<uintptr_t>;
    return *v;
}

bool inTrampolinePage(uintptr_t a) {
    for (uintptr_t p : trampolinePages())
        if (a >= p && a < p + pageSize()) return true;
    return false;
}

// Run-time code has no linkage tables: a lazy stub is known there by the push its slot leads to.
bool leadsToLazyPush(const void* to) {
    uint8_t head[5] = {};
    if (!SafeRead(to, head, sizeof head)) return false;
    return head[0] == 0x68 ||
           (head[0] == 0xF3 && head[1] == 0x0F && head[2] == 0x1E && head[3] == 0xFA && head[4] == 0x68);
}

// The procedure an address stands for. A stub of a module's linkage tables (by its sections, not
// by its bytes: a procedure may well start with a jump through a pointer) leads to what its slot
// holds; while a lazy binding has not filled the slot, the stub itself is hooked. Code made at run
// time lies in no module: there a jump stub is known by its shape. extent describes the result.
const void* followStub(const void* address, CodeExtent& extent, bool withProcedure = true) {
    extent = DescribeCode(address, withProcedure);
    if (extent.InModule && !extent.InStub) return address;
    const void* to = ResolveJumpStub(address);
    if (to == address) return address;
    CodeExtent there = DescribeCode(to, withProcedure);
    if (there.InStub || (!there.InModule && leadsToLazyPush(to))) return address;
    extent = there;
    return to;
}

int64_t branchDisplacement(const uint8_t* code, int pos, const CodeInstruction& ins) {
    const uint8_t* p = code + pos + ins.BranchOffset;
    if (ins.BranchSize == 1) return static_cast<int8_t>(p[0]);
    if (ins.BranchSize == 2) {
        int16_t d;
        std::memcpy(&d, p, 2);
        return d;
    }
    int32_t d;
    std::memcpy(&d, p, 4);
    return d;
}

constexpr int kMostMoved = 64;

// Code of unknown extent (made at run time): whole instructions until need bytes are covered, and
// further while a branch a little way on leads back into them (a loop at the start moves whole).
bool coveredLengthUnknownExtent(const uint8_t* code, size_t available, int need, int& covered) {
    covered = 0;
    CodeInstruction ins;
    while (covered < need) {
        if (!DecodeCodeInstruction(code + covered, available - static_cast<size_t>(covered), ins)) return false;
        covered += ins.Length;
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (int pos = 0; pos < static_cast<int>(available) && pos < kMostMoved;) {
            if (!DecodeCodeInstruction(code + pos, available - static_cast<size_t>(pos), ins)) break;
            if (pos >= covered && ins.BranchOffset >= 0) {
                int64_t dest = pos + ins.Length + branchDisplacement(code, pos, ins);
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
    return covered <= kMostMoved;
}

// A procedure of known extent (code holds all of it): every instruction is decoded. The moved run
// covers need bytes and grows over every jump from further on that leads back into it (a loop
// whose head is among the first bytes moves whole, its back edge wherever it lies); a call into
// it from further on, a procedure shorter than the jump, code that can't be decoded or a run
// longer than kMostMoved is refused.
bool coveredLengthOfProcedure(const std::vector<uint8_t>& code, int need, int& covered) {
    struct Branch {
        int Pos, End;
        int64_t Dest;
        bool Call;
    };
    std::vector<Branch> branches;
    std::vector<int> starts;
    CodeInstruction ins;
    const int size = static_cast<int>(code.size());
    if (size < need) return false;
    for (int pos = 0; pos < size; pos += ins.Length) {
        if (!DecodeCodeInstruction(code.data() + pos, code.size() - static_cast<size_t>(pos), ins)) return false;
        starts.push_back(pos);
        if (ins.BranchOffset >= 0)
            branches.push_back(
                {pos, pos + ins.Length, pos + ins.Length + branchDisplacement(code.data(), pos, ins), ins.Call});
    }
    starts.push_back(size);
    covered = *std::lower_bound(starts.begin(), starts.end(), need);
    for (bool grew = true; grew;) {
        grew = false;
        for (const Branch& b : branches) {
            if (b.Pos < covered || b.Dest < 0 || b.Dest >= covered) continue;
            if (b.Call && b.Dest == 0) continue; // a recursive call: the replacement is right there
            if (b.Call) return false;
            covered = b.End;
            grew = true;
        }
    }
    return covered <= kMostMoved;
}

// The bytes of the procedure from target: all of it when its extent is known (at most 1 MB), else
// what is readable of the next 96 bytes.
bool readProcedure(const uint8_t* target, const CodeExtent& extent, std::vector<uint8_t>& code) {
    const auto at = reinterpret_cast<uintptr_t>(target);
    if (extent.End) {
        if (at < extent.Start || at >= extent.End || extent.End - at > (1u << 20)) return false;
        code.resize(extent.End - at);
        return SafeRead(target, code.data(), code.size());
    }
    // Inside a module but in no procedure its tables name: nothing says where the code ends.
    if (extent.InModule) return false;
    code.resize(ReadableSize(target, 96));
    return !code.empty() && SafeRead(target, code.data(), code.size());
}

int32_t readDisp32(const uint8_t* p) {
    int32_t d;
    std::memcpy(&d, p, 4);
    return d;
}

// Copies [target, target + n) to the trampoline, relocated: a branch out of the copy goes through
// an absolute jump in the stub area (a short one can't reach further), a 32-bit branch in reach
// keeps its form with a new displacement (xbegin's fallback address too), a RIP-relative operand
// is pointed at the same address. Then the jump back to target + n. Returns the bytes used, or 0
// when it can't be done.
// tramp is laid out here for the page at trampAddress.
size_t buildTrampoline(const uint8_t* code, int n, uintptr_t target, uint8_t* tramp, uintptr_t trampAddress,
                       size_t room) {
    std::memcpy(tramp, code, static_cast<size_t>(n));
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
        int64_t rel = pos + ins.Length + branchDisplacement(code, pos, ins);
        if (rel >= 0 && rel < n) continue; // inside the copy: the same distance still holds
        if (ins.BranchSize == 2) return 0;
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

// Another hook's moved bytes overlap [at, at + n).
bool overlapsHook(const uint8_t* at, size_t n) {
    for (const auto& h : inlineHooks())
        if (at < h.Target + h.Original.size() && h.Target < at + n) return true;
    return false;
}

[[noreturn]] void cannotHook(const std::string& name) {
    char text[600];
    std::snprintf(text, sizeof text, "Cannot hook the procedure \"%s\".", name.c_str());
    throw EHookingError(text);
}

// Removed detours, whose trampolines stay mapped: hooking the same bytes again takes its page back.
std::vector<InlineHook>& retiredHooks() {
    static auto* v = new std::vector<InlineHook>;
    return *v;
}

// The jump that goes over the target's first bytes: near, to newProc or to the relay at the
// trampoline page's end (which leads to newProc); far, the absolute jump.
std::vector<uint8_t> detourPatch(const InlineHook& hook, const void* newProc) {
    std::vector<uint8_t> patch = hook.Original;
    uint8_t* relay = hook.Trampoline + hook.TrampolineSize - kAbsoluteJump;
    if (hook.Near) {
        int64_t direct = reinterpret_cast<int64_t>(newProc) - reinterpret_cast<int64_t>(hook.Target) - 5;
        MakeJump(reinterpret_cast<uint64_t>(hook.Target),
                 fitsRel32(direct) ? reinterpret_cast<uint64_t>(newProc) : reinterpret_cast<uint64_t>(relay),
                 patch.data());
    } else {
        putAbsoluteJump(patch.data(), reinterpret_cast<uint64_t>(newProc));
    }
    return patch;
}

// A removed detour of the same bytes: its trampoline serves again, its relay pointed at newProc.
bool reuseRetired(uint8_t* target, const void* newProc, InlineHook& hook, std::vector<uint8_t>& patch) {
    auto& retired = retiredHooks();
    for (size_t i = 0; i < retired.size(); ++i) {
        if (retired[i].Target != target) continue;
        std::vector<uint8_t> now(retired[i].Original.size());
        if (!SafeRead(target, now.data(), now.size()) || now != retired[i].Original) return false;
        uint8_t relay[kAbsoluteJump];
        putAbsoluteJump(relay, reinterpret_cast<uint64_t>(newProc));
        if (!writeProtected(retired[i].Trampoline + retired[i].TrampolineSize - kAbsoluteJump, relay, sizeof relay))
            return false;
        hook = std::move(retired[i]);
        retired.erase(retired.begin() + static_cast<std::ptrdiff_t>(i));
        patch = detourPatch(hook, newProc);
        return true;
    }
    return false;
}

// The trampoline page's bytes, through the memory file; where that can't be written, the page is
// writable while it is filled, then read and execute again.
bool fillTrampoline(uint8_t* tramp, const std::vector<uint8_t>& layout) {
    if (writeThroughMemFile(tramp, layout.data(), layout.size())) return true;
    if (mprotect(tramp, layout.size(), PROT_READ | PROT_WRITE) != 0) return false;
    std::memcpy(tramp, layout.data(), layout.size());
    return mprotect(tramp, layout.size(), PROT_READ | PROT_EXEC) == 0;
}

// Lays out the trampoline page (read and execute when done) and the bytes that go over the
// target; false when the code can't take a detour. Nothing of the process is changed yet.
bool prepareDetour(uint8_t* target, const CodeExtent& extent, const void* newProc, InlineHook& hook,
                   std::vector<uint8_t>& patch) {
    const size_t page = pageSize();
    std::vector<uint8_t> code;
    if (!readProcedure(target, extent, code)) return false;
    bool inReach = false;
    std::vector<Mapping> own;
    const std::vector<Mapping>& maps = currentMappings(own);
    // Mapped read and execute from the start and written through the memory file: a page never
    // writable, and no change of protection (each costs a flush of the address translations).
    auto* tramp =
        static_cast<uint8_t*>(allocateNear(reinterpret_cast<uintptr_t>(target), maps, inReach, PROT_READ | PROT_EXEC));
    if (!tramp) return false;
    // Near: a 5-byte jump to newProc, or to a relay in the trampoline page; far: the absolute jump.
    const int need = inReach ? 5 : kAbsoluteJump;
    int n = 0;
    bool ok = extent.End ? coveredLengthOfProcedure(code, need, n)
                         : coveredLengthUnknownExtent(code.data(), code.size(), need, n);
    ok = ok && !overlapsHook(target, static_cast<size_t>(n)) &&
         isExecutable(maps, reinterpret_cast<uintptr_t>(target), static_cast<size_t>(n));
    // The relay sits at the page's end; the copy and its stubs start at the beginning.
    std::vector<uint8_t> layout(page, 0);
    if (!ok || !buildTrampoline(code.data(), n, reinterpret_cast<uintptr_t>(target), layout.data(),
                                reinterpret_cast<uintptr_t>(tramp), page - kAbsoluteJump)) {
        munmap(tramp, page);
        return false;
    }
    putAbsoluteJump(layout.data() + page - kAbsoluteJump, reinterpret_cast<uint64_t>(newProc));
    if (!fillTrampoline(tramp, layout)) {
        munmap(tramp, page);
        return false;
    }
    discardTranslations(tramp, page);
    noteMapping(reinterpret_cast<uintptr_t>(tramp), page, PROT_READ | PROT_EXEC);
    hook.Target = target;
    hook.Trampoline = tramp;
    hook.TrampolineSize = page;
    hook.Near = inReach;
    hook.Original.assign(code.begin(), code.begin() + n);
    // The whole moved run is written: what lies after the jump is never reached again.
    patch = detourPatch(hook, newProc);
    return true;
}

// Writes bytes over a detour's target with every other thread held: one about to run a moved
// instruction goes on at its copy in the trampoline. False (nothing written) when the threads
// can't be held or the page can't be written.
bool writeOverTarget(const InlineHook& hook, const std::vector<uint8_t>& bytes, bool hooking) {
    std::lock_guard<std::mutex> lock(writeLock());
    PageWrite w;
    if (!pagesForWrite(hook.Target, bytes.size(), w)) return false;
    SingleStore one;
    const bool single = singleStore(hook.Target, bytes, one);
    const auto target = reinterpret_cast<uintptr_t>(hook.Target);
    // A thread held with its next instruction among the moved ones goes on at its copy; a thread
    // blocked in a system call is left alone when the change is one store and it doesn't return
    // among the moved bytes.
    OtherThreadsStop stop(target, hook.Original.size(), single);
    if (!stop.Stopped()) return false;
    auto move = [&] {
        if (hooking)
            stop.MoveInstructionPointers(target + 1, hook.Original.size() - 1,
                                         reinterpret_cast<uintptr_t>(hook.Trampoline) + 1);
    };
    move();
    // With no thread running besides this one the write need not be one store: the memory file
    // writes it without changing the page's protection (twice a flush of the address translations).
    if (!single || stop.LeftAlone() == 0) {
        if (writeThroughMemFile(hook.Target, bytes.data(), bytes.size())) {
            written(w, hook.Target, bytes.size());
            return true;
        }
        return performWrite(w, hook.Target, bytes.data(), bytes.size());
    }
    if (!openPages(w)) {
        // Only the memory file writes these pages, not in one store: everyone is held for it.
        closePages(w);
        if (!stop.HoldLeftAlone()) return false;
        move();
        const bool done = writeThroughMemFile(hook.Target, bytes.data(), bytes.size());
        if (done) written(w, hook.Target, bytes.size());
        return done;
    }
    // Read again right before the store: one that woke meanwhile is held.
    bool done = stop.Recheck();
    if (done) {
        move();
        done = storeOnce(one, true);
    }
    closePages(w);
    if (!done) return false;
    written(w, one.At, static_cast<size_t>(one.Size));
    // One that ran all the same during the store is held now and moved; one that can't be held
    // gets the old bytes back, as though it had refused the hold from the start.
    if (stop.ConfirmLeftAlone()) {
        move();
        return true;
    }
    if (openPages(w)) storeOnce(one, false);
    closePages(w);
    written(w, one.At, static_cast<size_t>(one.Size));
    return false;
}

} // namespace

void* HookProcedure(void* target, void* newProc, const std::string& name, void** original) {
    if (!target) {
        char text[600];
        std::snprintf(text, sizeof text, "Cannot hook a null procedure (\"%s\").", name.c_str());
        throw EProcNull(text);
    }
    CodeExtent extent, ignored;
    auto* at = static_cast<uint8_t*>(const_cast<void*>(followStub(target, extent)));
    const void* to = newProc ? followStub(newProc, ignored, false) : nullptr;
    std::lock_guard<std::recursive_mutex> lock(hooksLock());
    for (auto& h : inlineHooks())
        if (h.Target == at) {
            if (original) __atomic_store_n(original, static_cast<void*>(h.Trampoline), __ATOMIC_RELEASE);
            return h.Trampoline;
        }
    // A trampoline is the component's own code: hooking it would write into another hook.
    if (!to || inTrampolinePage(reinterpret_cast<uintptr_t>(at))) cannotHook(name);
    InlineHook hook;
    std::vector<uint8_t> patch;
    const bool reused = reuseRetired(at, to, hook, patch);
    if (!reused && !prepareDetour(at, extent, to, hook, patch)) cannotHook(name);
    // The original is callable before the first byte of the jump is written: a thread that meets
    // the jump at once reaches the replacement, which calls it.
    void* const before = original ? __atomic_load_n(original, __ATOMIC_ACQUIRE) : nullptr;
    if (original) __atomic_store_n(original, static_cast<void*>(hook.Trampoline), __ATOMIC_RELEASE);
    inlineHooks().reserve(inlineHooks().size() + 1);
    trampolinePages().reserve(trampolinePages().size() + 1);
    if (!writeOverTarget(hook, patch, true)) {
        // Once published the trampoline stays: someone may hold it (it still runs the original).
        if (original) __atomic_store_n(original, before, __ATOMIC_RELEASE);
        if (reused || original) {
            if (!reused) trampolinePages().push_back(reinterpret_cast<uintptr_t>(hook.Trampoline));
            retiredHooks().push_back(std::move(hook));
        } else {
            munmap(hook.Trampoline, hook.TrampolineSize);
        }
        cannotHook(name);
    }
    if (!reused) trampolinePages().push_back(reinterpret_cast<uintptr_t>(hook.Trampoline));
    inlineHooks().push_back(std::move(hook));
    return inlineHooks().back().Trampoline;
}

bool UnhookProcedure(void* targetOrTrampoline) {
    std::lock_guard<std::recursive_mutex> lock(hooksLock());
    InlineHook* h = findHook(targetOrTrampoline);
    // Hooked through its stub: the stub leads to the target.
    if (!h && targetOrTrampoline) {
        CodeExtent extent;
        const void* to = followStub(targetOrTrampoline, extent, false);
        if (to != targetOrTrampoline) h = findHook(to);
    }
    if (!h || !writeOverTarget(*h, h->Original, false)) return false;
    retiredHooks().push_back(std::move(*h));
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
    size_t RelativeCount = 0;              // the leading relative relocations of the second table, none of a symbol
    uintptr_t Low = UINTPTR_MAX, High = 0; // the module's loaded extent
    const uint32_t* GnuHash = nullptr;     // the GNU hash table, when the module has one
};

// The tables are read where the loader mapped them (it read them itself to load the module):
// each pointer and extent is checked against the module's loaded extent, never probed by system
// calls.
bool insideModule(const DynamicTables& t, const void* p, size_t size) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    return a >= t.Low && a <= t.High && size <= t.High - a;
}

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
    if (!dyn || !lowest) return false;
    // The header lies in the lowest segment when that maps the file from its start (the loader
    // mapped it and reads it there itself): checked where it lies, no system call per module.
    const auto header = reinterpret_cast<const ElfW(Ehdr)*>(m.Bias + lowest->p_vaddr - lowest->p_offset);
    if (lowest->p_offset == 0 && lowest->p_filesz >= sizeof(ElfW(Ehdr))) {
        if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
            header->e_machine != EM_X86_64)
            return false;
    } else if (!GetElfHeader(header)) {
        return false;
    }
    // The loader has relocated most pointers of the section in place; an unrelocated one is an offset.
    auto at = [&](ElfW(Addr) v) { return v >= m.Bias ? v : v + m.Bias; };
    for (const ElfW(Dyn)* d = dyn; insideModule(t, d, sizeof *d) && d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB: t.Symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr)); break;
        case DT_STRTAB: t.Strings = reinterpret_cast<const char*>(at(d->d_un.d_ptr)); break;
        case DT_STRSZ: t.StringsSize = d->d_un.d_val; break;
        case DT_JMPREL: t.Relocations[0] = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr)); break;
        case DT_PLTRELSZ: t.Counts[0] = d->d_un.d_val / sizeof(ElfW(Rela)); break;
        case DT_RELA: t.Relocations[1] = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr)); break;
        case DT_RELASZ: t.Counts[1] = d->d_un.d_val / sizeof(ElfW(Rela)); break;
        case DT_RELACOUNT: t.RelativeCount = d->d_un.d_val; break;
        case DT_GNU_HASH: t.GnuHash = reinterpret_cast<const uint32_t*>(at(d->d_un.d_ptr)); break;
        default: break;
        }
    }
    if (!t.Symbols || !t.Strings || !t.StringsSize || !insideModule(t, t.Strings, t.StringsSize) ||
        !insideModule(t, t.Symbols, sizeof(ElfW(Sym))) || t.Strings[t.StringsSize - 1] != '\0')
        return false;
    for (int k = 0; k < 2; ++k)
        if (t.Relocations[k] && (t.Counts[k] > (t.High - t.Low) / sizeof(ElfW(Rela)) ||
                                 !insideModule(t, t.Relocations[k], t.Counts[k] * sizeof(ElfW(Rela)))))
            return false;
    return true;
}

// The indexes of the module's symbols named as one of the wanted (index, which wanted), from its
// GNU hash table: the symbols below its first hashed one (the imports) by name, the hashed ones
// (its definitions, each name in every version) by a lookup. False when the module has no such
// table or it is damaged: then every relocation's symbol is looked at.
bool symbolsNamed(const DynamicTables& t, const ImportRedirect* wanted, size_t count,
                  std::vector<std::pair<size_t, size_t>>& found) {
    const uint32_t* h = t.GnuHash;
    if (!h || !insideModule(t, h, 4 * sizeof(uint32_t))) return false;
    const uint32_t buckets = h[0], first = h[1], bloomWords = h[2];
    const auto* bloom = reinterpret_cast<const uint64_t*>(h + 4);
    const auto* bucket = reinterpret_cast<const uint32_t*>(bloom + bloomWords);
    const uint32_t* chain = bucket + buckets;
    if (!buckets ||
        !insideModule(t, bloom, size_t{bloomWords} * sizeof(uint64_t) + size_t{buckets} * sizeof(uint32_t)) ||
        !insideModule(t, t.Symbols, size_t{first} * sizeof(ElfW(Sym))))
        return false;
    // First by the two leading bytes: most imports are C++ names, "_Z...", and no wanted one is.
    auto named = [&](size_t index, const char* name) {
        const ElfW(Sym)& sym = t.Symbols[index];
        if (sym.st_name >= t.StringsSize) return false;
        const char* its = t.Strings + sym.st_name;
        return its[0] == name[0] && its[0] && its[1] == name[1] && std::strcmp(its, name) == 0;
    };
    // The imports, by their two leading bytes first (one look into a table of them).
    auto head = [](const char* name) {
        const auto a = static_cast<unsigned char>(name[0]);
        return a ? a | static_cast<unsigned>(static_cast<unsigned char>(name[1])) << 8 : 0u;
    };
    std::vector<uint64_t> heads(65536 / 64);
    for (size_t k = 0; k < count; ++k) heads[head(wanted[k].Name) / 64] |= uint64_t{1} << (head(wanted[k].Name) % 64);
    for (size_t index = 1; index < first; ++index) {
        const ElfW(Sym)& sym = t.Symbols[index];
        if (sym.st_name >= t.StringsSize) continue;
        const unsigned h2 = head(t.Strings + sym.st_name);
        if (!(heads[h2 / 64] >> (h2 % 64) & 1)) continue;
        for (size_t k = 0; k < count; ++k)
            if (named(index, wanted[k].Name)) found.emplace_back(index, k);
    }
    for (size_t k = 0; k < count; ++k) {
        uint32_t hash = 5381;
        for (const char* c = wanted[k].Name; *c; ++c) hash = hash * 33 + static_cast<unsigned char>(*c);
        for (uint32_t index = bucket[hash % buckets]; index >= first; ++index) {
            const uint32_t* link = chain + (index - first);
            if (!insideModule(t, link, sizeof *link) || !insideModule(t, t.Symbols + index, sizeof(ElfW(Sym))))
                return false;
            if ((*link | 1) == (hash | 1) && named(index, wanted[k].Name)) found.emplace_back(index, k);
            if (*link & 1) break;
        }
    }
    return true;
}

// One pass over the module's relocations: a slot is looked at only when its symbol is one of the
// wanted names.
int patchModule(const LoadedModule& m, const DynamicTables& t, const ImportRedirect* wanted, size_t count,
                bool record) {
    struct Found {
        void** Slot;
        void* Value;
        const ImportRedirect* Wanted;
    };
    std::vector<Found> found;
    // Each symbol's name is compared once (a table names most of them once or twice), first by its
    // first two bytes: most imports are C++ names, all beginning "_Z", and no wanted one does.
    // verdict[index]: 0 not looked at yet, 1 none of the wanted, 2 + k the k-th.
    const auto symbolsEnd = reinterpret_cast<uintptr_t>(t.Symbols) <= t.High
                                ? (t.High - reinterpret_cast<uintptr_t>(t.Symbols)) / sizeof(ElfW(Sym))
                                : 0;
    std::vector<uint32_t> verdict;
    // Known from the hash table: a module that names none of them has no slot to look at.
    std::vector<std::pair<size_t, size_t>> named;
    const bool known = symbolsNamed(t, wanted, count, named);
    if (known && named.empty()) return 0;
    for (const auto& [index, k] : named) {
        if (index >= verdict.size()) verdict.resize(index + 1, 1);
        verdict[index] = static_cast<uint32_t>(2 + k);
    }
    auto prefix = [](const char* name) {
        return static_cast<unsigned>(static_cast<unsigned char>(name[0])) << 8 |
               static_cast<unsigned char>(name[0] ? name[1] : 0);
    };
    std::vector<unsigned> prefixes;
    for (size_t k = 0; k < count; ++k) prefixes.push_back(prefix(wanted[k].Name));
    auto lookUp = [&](size_t index) -> uint32_t {
        const ElfW(Sym)& sym = t.Symbols[index];
        if (sym.st_name >= t.StringsSize) return 1;
        const char* name = t.Strings + sym.st_name;
        const unsigned head = prefix(name);
        for (size_t k = 0; k < count; ++k)
            if (prefixes[k] == head && std::strcmp(name, wanted[k].Name) == 0) return static_cast<uint32_t>(2 + k);
        return 1;
    };
    for (int k = 0; k < 2; ++k) {
        const ElfW(Rela)* relocations = t.Relocations[k];
        const size_t n = t.Counts[k];
        for (size_t i = k == 1 ? std::min(t.RelativeCount, n) : 0; i < n; ++i) {
            const ElfW(Rela)& r = relocations[i];
            const auto type = ELF64_R_TYPE(r.r_info);
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
            const size_t index = ELF64_R_SYM(r.r_info);
            if (index >= symbolsEnd) continue;
            if (known && index >= verdict.size()) continue;
            if (index >= verdict.size()) verdict.resize(std::min(symbolsEnd, std::max(index + 1, verdict.size() * 2)));
            if (!verdict[index]) verdict[index] = lookUp(index);
            if (verdict[index] == 1) continue;
            const ImportRedirect* w = wanted + (verdict[index] - 2);
            auto** slot = reinterpret_cast<void**>(m.Bias + r.r_offset);
            if (!insideModule(t, slot, sizeof *slot) || reinterpret_cast<uintptr_t>(slot) % alignof(void*)) continue;
            void* value = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
            if (value == w->New) continue;
            // A jump slot a lazy binding has not filled yet still leads into the module itself.
            const auto v = reinterpret_cast<uintptr_t>(value);
            bool lazy = type == R_X86_64_JUMP_SLOT && v >= t.Low && v < t.High;
            if (value != w->Old && !lazy) continue;
            found.push_back({slot, value, w});
        }
    }
    if (found.empty()) return 0;
    // The mappings are read once for all of the module's slots (once for the run it is part of),
    // and each page is opened once for all of its slots: one pair of protection changes a page.
    MappingsSnapshot once;
    std::lock_guard<std::mutex> lock(writeLock());
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.Slot < b.Slot; });
    const size_t page = pageSize();
    int patched = 0;
    for (size_t i = 0; i < found.size();) {
        PageWrite w;
        if (!pagesForWrite(found[i].Slot, sizeof(void*), w)) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < found.size() && reinterpret_cast<uintptr_t>(found[end].Slot) - w.Start < page) ++end;
        const bool opened = openPages(w);
        for (size_t k = i; k < end; ++k) {
            const Found& f = found[k];
            if (opened) copyBytes(f.Slot, &f.Wanted->New, sizeof(void*));
            // A system that refuses writable pages still lets the memory file write them.
            else if (!writeThroughMemFile(f.Slot, &f.Wanted->New, sizeof(void*))) continue;
            written(w, f.Slot, sizeof(void*));
            ++patched;
            if (record)
                importPatches().push_back(
                    {m.Bias, std::string(f.Wanted->Library) + "." + f.Wanted->Name, f.Slot, f.Value, f.Wanted->New});
        }
        closePages(w);
        i = end;
    }
    return patched;
}

bool moduleAt(uintptr_t base, LoadedModule& out) {
    struct Search {
        uintptr_t Base;
        LoadedModule* Out;
        bool Found;
    } search{base, &out, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_addr != s->Base) return 0;
            s->Out->Bias = info->dlpi_addr;
            s->Out->Phdr = info->dlpi_phdr;
            s->Out->PhNum = info->dlpi_phnum;
            s->Found = true;
            return 1;
        },
        &search);
    return search.Found;
}

} // namespace

int PatchModuleImportList(uintptr_t base, const ImportRedirect* wanted, size_t count, bool record) {
    std::lock_guard<std::recursive_mutex> lock(hooksLock());
    LoadedModule m;
    DynamicTables t;
    if (!moduleAt(base, m) || !readDynamic(m, t)) return -1;
    return patchModule(m, t, wanted, count, record);
}

int PatchModuleImports(uintptr_t base, const std::string& procName, void* oldProc, void* newProc, bool record,
                       const std::string& dllName) {
    const ImportRedirect one{dllName.c_str(), procName.c_str(), oldProc, newProc};
    return PatchModuleImportList(base, &one, 1, record);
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
        const ImportRedirect one{dllName.c_str(), procName.c_str(), oldProc, newProc};
        if (readDynamic(modules[i], t)) patched += patchModule(modules[i], t, &one, 1, !dontRecord);
        break;
    }
    if (patched) return newProc;
    if (!silent) cannotHook(dllName + "." + procName);
    return nullptr;
}

void* HookModuleProcedure(void* address, const std::string& moduleName, const std::string& procName, void* newProc) {
    if (!address && !procName.empty()) {
        std::vector<LoadedModule> modules = loadedModules();
        for (size_t i = 0; i < modules.size() && !address; ++i) {
            const LoadedModule& m = modules[i];
            if (!moduleNamed(m, moduleName, i == 0)) continue;
            // The loaded module's handle: dlsym searches the module first, then what it depends on.
            void* handle = i == 0 ? dlopen(nullptr, RTLD_LAZY) : dlopen(m.Name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
            if (!handle) break;
            void* found = dlsym(handle, procName.c_str());
            dlclose(handle);
            const auto a = reinterpret_cast<uintptr_t>(found);
            for (int k = 0; found && k < m.PhNum; ++k) {
                const ElfW(Phdr)& p = m.Phdr[k];
                if (p.p_type == PT_LOAD && a >= m.Bias + p.p_vaddr && a < m.Bias + p.p_vaddr + p.p_memsz)
                    address = found;
            }
            break;
        }
    }
    if (!address || !newProc) return address;
    return HookProcedure(address, newProc, procName);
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
    MappingsSnapshot once;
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
    // A detour whose threads can't be held stays in: it keeps working, its trampoline is kept.
    while (!inlineHooks().empty())
        if (!UnhookProcedure(inlineHooks().back().Target)) inlineHooks().pop_back();
}

MappingsSnapshot::MappingsSnapshot() {
    if (tSnapshot) return;
    tSnapshot = new Snapshot;
    owner_ = true;
    // The run's detours describe their code from the module files: each is opened once for it.
    KeepCodeFilesOpen();
}

MappingsSnapshot::~MappingsSnapshot() {
    if (!owner_) return;
    CloseKeptCodeFiles();
    if (tSnapshot->MemFile >= 0) close(tSnapshot->MemFile);
    delete tSnapshot;
    tSnapshot = nullptr;
}

unsigned long MappingsReadCount() { return gMappingsReads.load(std::memory_order_relaxed); }

} // namespace qm::crash
