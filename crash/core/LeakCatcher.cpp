/*
 * Tracks blocks from the replaced global operator new and delete in an open-addressing hash table
 * mapped outside the heap, guarded by a spin lock. allocate appends a check word and records the
 * block with its call stack; release checks the word, marks the entry freed and passes the block
 * to free. A per-thread flag (tInside, also set by LeakCatcherPause) sends allocations straight to
 * malloc and free, which keeps the catcher's own work out of its registry and off the lock.
 * CollectLeaks groups the live entries by allocating site for LeakMessage and ReportMemoryLeaks,
 * which may run from an ELF destructor after exit.
 */
#include "crash/core/LeakCatcher.h"

#include "crash/core/Catcher.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <map>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace qm::crash {

// Implemented by the catcher: reports with a call stack made of the given frames.
bool ReportWithFrames(const char* className, const std::string& message, const uint64_t* frames, size_t count);

namespace {

constexpr uint64_t kCheckWord = 0x100FAB10100FAB10ull;
constexpr int kFrames = 10;

// A freed entry stays in its slot, so the probe chain of every later entry stays unbroken; find
// stops only at kEmpty.
enum : uint8_t { kEmpty = 0, kLive = 1, kFreed = 2 };

// One registry slot: the block's address, its requested size (the check word lies right after it)
// and up to kFrames return addresses from the allocating call onward.
struct Entry {
    uintptr_t Pointer;
    size_t Size;
    uint8_t State;
    void* Frames[kFrames];
};

std::atomic<bool> gOn{false};
// The message texts, kept in plain buffers: the leak report runs after the static destructors.
char gTexts[4][128]; // 105 leak, 108 total size, 109 count; 154 and 155 below
char gMultiFree[128], gOverrun[128];
std::atomic_flag gLock = ATOMIC_FLAG_INIT;
Entry* gTable = nullptr;
size_t gCapacity = 0, gUsed = 0;
thread_local bool tInside = false;
void (*gErrorHandler)(const char*, const char*, const uint64_t*, size_t) = nullptr;

// Not reentrant: any allocation recorded while it is held would spin forever, which is why tInside
// is set around every code that holds it and allocates.
struct SpinGuard {
    SpinGuard() {
        while (gLock.test_and_set(std::memory_order_acquire)) {}
    }
    ~SpinGuard() { gLock.clear(std::memory_order_release); }
};

// Capacity is always a power of two, so masking with cap - 1 picks the slot; the address is
// shifted by 4 because heap blocks are 16-byte aligned and the low bits carry nothing.
size_t slotOf(uintptr_t p, size_t cap) { return (p >> 4) * 0x9E3779B97F4A7C15ull & (cap - 1); }

Entry* allocTable(size_t cap) {
    void* m = mmap(nullptr, cap * sizeof(Entry), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return m == MAP_FAILED ? nullptr : static_cast<Entry*>(m);
}

// Under the lock. Freed entries are dropped when the table grows (their second frees then pass).
bool grow() {
    // Starts at 65536 slots and doubles. record grows once the table would pass half full: at
    // 65536 slots, gUsed 32768 gives 32769 * 2 = 65538 > 65536, and the table becomes 131072.
    size_t cap = gCapacity ? gCapacity * 2 : (1u << 16);
    Entry* t = allocTable(cap);
    if (!t) return false;
    size_t used = 0;
    for (size_t i = 0; i < gCapacity; ++i) {
        if (gTable[i].State != kLive) continue;
        size_t s = slotOf(gTable[i].Pointer, cap);
        while (t[s].State != kEmpty) s = (s + 1) & (cap - 1);
        t[s] = gTable[i];
        ++used;
    }
    // Both tables are plain mmap regions, so growing never calls the allocator being replaced.
    if (gTable) munmap(gTable, gCapacity * sizeof(Entry));
    gTable = t;
    gCapacity = cap;
    gUsed = used;
    return true;
}

Entry* find(uintptr_t p) {
    if (!gTable) return nullptr;
    for (size_t s = slotOf(p, gCapacity);; s = (s + 1) & (gCapacity - 1)) {
        if (gTable[s].State == kEmpty) return nullptr;
        if (gTable[s].Pointer == p) return &gTable[s];
    }
}

void record(void* p, size_t size, void* const* frames, int n) {
    SpinGuard g;
    // If growth fails, the block is simply not recorded; release later finds no entry and passes
    // it to free unchecked.
    if ((gUsed + 1) * 2 > gCapacity && !grow()) return;
    Entry* e = find(reinterpret_cast<uintptr_t>(p));
    // A pointer already present (a freed entry whose address malloc handed out again) reuses its
    // slot and does not count again.
    if (!e) {
        size_t s = slotOf(reinterpret_cast<uintptr_t>(p), gCapacity);
        while (gTable[s].State != kEmpty) s = (s + 1) & (gCapacity - 1);
        e = &gTable[s];
        ++gUsed;
    }
    e->Pointer = reinterpret_cast<uintptr_t>(p);
    e->Size = size;
    e->State = kLive;
    std::memset(e->Frames, 0, sizeof e->Frames);
    for (int i = 0; i < n && i < kFrames; ++i) e->Frames[i] = frames[i];
}

std::atomic<bool> gCheckOverruns{true};

void memoryError(int text, const char* cls) {
    void* frames[kFrames + 2];
    int n = backtrace(frames, kFrames + 2);
    uint64_t f[kFrames + 2];
    int m = 0;
    // The first two frames are memoryError and release; at most kFrames remain.
    for (int i = 2; i < n; ++i) f[m++] = reinterpret_cast<uint64_t>(frames[i]); // past the catcher's frames
    std::string message = text == 154 ? gMultiFree : gOverrun;
    if (gErrorHandler) gErrorHandler(cls, message.c_str(), f, static_cast<size_t>(m));
    else ReportWithFrames(cls, message, f, static_cast<size_t>(m));
}

void* allocate(size_t size, bool nothrow) {
    // Pass-through path, kept to operator new's rules: a zero size still yields a distinct block,
    // the new handler is retried until it is absent, and then bad_alloc or null.
    if (!gOn.load(std::memory_order_relaxed) || tInside) {
        for (;;) {
            if (void* p = std::malloc(size ? size : 1)) return p;
            std::new_handler h = std::get_new_handler();
            if (!h) {
                if (nothrow) return nullptr;
                throw std::bad_alloc();
            }
            h();
        }
    }
    // Guards size + 8 against wrapping before malloc is asked for it.
    if (size > SIZE_MAX - 16) { // the check word must fit
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    tInside = true;
    // tInside stays set across malloc and backtrace, since either may allocate through operator
    // new again.
    void* p = std::malloc(size + sizeof kCheckWord);
    if (p) {
        // Copied with memcpy because p + size need not be aligned for a 64-bit store.
        std::memcpy(static_cast<char*>(p) + size, &kCheckWord, sizeof kCheckWord);
        void* frames[kFrames + 2];
        int n = backtrace(frames, kFrames + 2);
        // frames[0] is allocate, frames[1] operator new: the allocating call is frames[2].
        record(p, size, frames + 2, n - 2);
    }
    tInside = false;
    if (!p && !nothrow) throw std::bad_alloc();
    return p;
}

void release(void* p) {
    if (!p) return;
    // With no table yet, or inside the catcher, the registry is not consulted at all.
    if (!gTable || tInside) {
        std::free(p);
        return;
    }
    int problem = 0;
    {
        SpinGuard g;
        Entry* e = find(reinterpret_cast<uintptr_t>(p));
        if (e && e->State == kFreed) {
            problem = 154;
        } else if (e) {
            // A changed check word means something wrote past the block's requested end.
            if (std::memcmp(static_cast<char*>(p) + e->Size, &kCheckWord, sizeof kCheckWord) != 0) problem = 155;
            e->State = kFreed;
        }
    }
    // Reported outside the lock, since the report allocates and may free.
    if (problem && !tInside && gCheckOverruns.load(std::memory_order_relaxed)) {
        tInside = true;
        memoryError(problem, problem == 154 ? "EMultiFree" : "EMemoryOverrun");
        tInside = false;
    }
    if (problem != 154) std::free(p); // a second free never reaches the heap
}

// Whether the address lies in the program's own module (the one this code is linked into).
bool inProgram(uint64_t address) {
    // Compares the load bases dladdr reports for the address and for this function; an address
    // dladdr cannot place counts as outside.
    Dl_info info{}, own{};
    if (!dladdr(reinterpret_cast<void*>(address), &info)) return false;
    if (!dladdr(reinterpret_cast<void*>(&inProgram), &own)) return false;
    return info.dli_fbase == own.dli_fbase;
}

std::atomic<bool> gReportAtExit{false};

// After every static destructor of the program (those run from exit's handler list first).
__attribute__((destructor)) void reportAtExit() {
    if (gReportAtExit.load()) ReportMemoryLeaks();
}

} // namespace

// The message texts are expanded now, while the options can still be read, into fixed buffers
// (truncated to 127 characters). The table exists before gOn is set; if it cannot be mapped, the
// catcher stays off.
void ActivateLeakCatcher(bool reportAtExit, bool checkOverruns) {
    const auto& o = CurrentTrivaneLogOptions();
    auto keep = [](char* dest, const std::string& s) { std::snprintf(dest, 128, "%s", s.c_str()); };
    keep(gTexts[0], o.ExpandedText(msg::LeakCaption));
    keep(gTexts[1], o.ExpandedText(msg::LeakSize));
    keep(gTexts[2], o.ExpandedText(msg::LeakCount));
    keep(gMultiFree, o.ExpandedText(msg::LeakMultiFree));
    keep(gOverrun, o.ExpandedText(msg::LeakMemoryOverrun));
    {
        SpinGuard g;
        if (!gTable && !grow()) return;
    }
    gCheckOverruns.store(checkOverruns);
    gOn.store(true);
    gReportAtExit.store(reportAtExit);
}

void DeactivateLeakCatcher() { gOn.store(false); }

void SetMemoryErrorHandler(void (*handler)(const char*, const char*, const uint64_t*, size_t)) {
    gErrorHandler = handler;
}

LeakCatcherPause::LeakCatcherPause() : was_(tInside) { tInside = true; }
LeakCatcherPause::~LeakCatcherPause() { tInside = was_; }

std::vector<LeakGroup> CollectLeaks(bool all) {
    const bool was = tInside;
    // Also required because the live vector allocates while the spin lock is held.
    tInside = true; // the report's own allocations stay out of the registry (and off the lock)
    std::vector<Entry> live;
    {
        SpinGuard g;
        for (size_t i = 0; i < gCapacity; ++i)
            if (gTable[i].State == kLive) live.push_back(gTable[i]);
    }
    std::map<uint64_t, LeakGroup> groups;
    for (const Entry& e : live) {
        // Blocks are grouped by their first return address; the frames come from the group's first
        // block, and the map orders the groups by that address.
        uint64_t site = reinterpret_cast<uint64_t>(e.Frames[0]);
        if (!all && !inProgram(site)) continue; // libraries keep their singletons on purpose
        LeakGroup& g = groups[site];
        if (g.Frames.empty())
            for (void* f : e.Frames)
                if (f) g.Frames.push_back(reinterpret_cast<uint64_t>(f));
        g.Size += e.Size;
        ++g.Count;
    }
    std::vector<LeakGroup> out;
    for (auto& [site, g] : groups) out.push_back(std::move(g));
    // At most 1025 groups are returned, the lowest sites first.
    if (out.size() > 1025) out.resize(1025);
    tInside = was;
    return out;
}

std::string LeakMessage(const std::vector<LeakGroup>& leaks) {
    uint64_t size = 0, count = 0;
    for (const auto& g : leaks) {
        size += g.Size;
        count += g.Count;
    }
    // Example: groups of (16 bytes, 1 block) and (32 bytes, 2 blocks) give "Total size=48 -
    // Count=3".
    if (!gTexts[0][0]) { // not activated: the default wording
        std::snprintf(gTexts[0], 128, "Memory Leak");
        std::snprintf(gTexts[1], 128, "Total size");
        std::snprintf(gTexts[2], 128, "Count");
    }
    return std::string(gTexts[0]) + ": " + gTexts[1] + "=" + std::to_string(size) + " - " + gTexts[2] + "=" +
           std::to_string(count) + ".";
}

bool ReportMemoryLeaks() {
    auto leaks = CollectLeaks();
    if (leaks.empty()) return false;
    tInside = true;
    std::vector<uint64_t> frames;
    // All groups' frames go out as one call stack, one group after the other.
    for (const auto& g : leaks) frames.insert(frames.end(), g.Frames.begin(), g.Frames.end());
    bool ok = ReportWithFrames("EMemoryLeak", LeakMessage(leaks), frames.data(), frames.size());
    tInside = false;
    return ok;
}

} // namespace qm::crash

// ---- the replaced global allocation functions ----

void* operator new(size_t size) { return qm::crash::allocate(size, false); }
// Every array, nothrow and sized form goes to the same two functions; the sized deletes ignore the
// size, since the registry holds it.
void* operator new[](size_t size) { return qm::crash::allocate(size, false); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return qm::crash::allocate(size, true); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return qm::crash::allocate(size, true); }
void operator delete(void* p) noexcept { qm::crash::release(p); }
void operator delete[](void* p) noexcept { qm::crash::release(p); }
void operator delete(void* p, size_t) noexcept { qm::crash::release(p); }
void operator delete[](void* p, size_t) noexcept { qm::crash::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { qm::crash::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { qm::crash::release(p); }
