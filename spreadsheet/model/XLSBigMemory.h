// Large buffers that a reader fills at once (a file, a stream, a big table). Touching fresh memory
// page by page costs a fault per 4 KB, which on some systems is the larger part of a read; asking
// for huge pages on such a buffer turns that into a fault per 2 MB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

#include <sys/mman.h>

namespace qm::xls {

// Advises huge pages for the 2 MB-aligned whole pages inside [P, P + N) (none in a buffer under
// 2 MB). Harmless where the system has none.
inline void AdviseHugePages(void* P, size_t N) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    if (!P || N < huge) return;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(P) + huge - 1) & ~(huge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(P) + N) & ~(huge - 1);
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)P;
    (void)N;
#endif
}

// Memory for a buffer filled at once, freed with std::free; nullptr when there is none. From
// 1 MB on it is whole huge pages on a huge-page boundary, so that the system can back all of it
// (not just an aligned middle) with huge pages: a fault per 2 MB, at most half of it unused.
inline void* AllocateBig(size_t N) {
    constexpr size_t huge = size_t(2) << 20;
    if (N < huge / 2) return std::malloc(N ? N : 1);
    if (N > SIZE_MAX - huge) return nullptr;
    const size_t rounded = (N + huge - 1) & ~(huge - 1);
    void* p = std::aligned_alloc(huge, rounded);
    AdviseHugePages(p, rounded);
    return p;
}

// A std::allocator for vectors that are filled once to a known large size (reserve first).
template <class T>
struct BigAllocator {
    using value_type = T;
    BigAllocator() = default;
    template <class U>
    BigAllocator(const BigAllocator<U>&) {}
    T* allocate(size_t N) {
        if (N > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* p = AllocateBig(N * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* P, size_t) { std::free(P); }
    template <class U>
    bool operator==(const BigAllocator<U>&) const {
        return true;
    }
};

// 2 MB slabs shared by every store's chunks in the process, each asking for huge pages: a huge
// page is zeroed whole when first touched, so a store that needs a fraction of one takes part of
// a shared slab instead of a slab of its own. A slab is freed once all its chunks were given back
// (the slab being carved is used again from its start instead). Thread-safe.
class SharedSlabs {
public:
    static constexpr size_t SlabSize = size_t(2) << 20;
    // The largest chunk a slab gives (after its header).
    static constexpr size_t MaxChunk = SlabSize - 64;
    // Bytes (1 .. MaxChunk), 64-byte aligned; throws std::bad_alloc.
    static void* Take(size_t Bytes);
    // Gives back a chunk Take returned.
    static void Give(void* P);
};

// Raw memory for a store's chunks that never move, from the shared huge-page slabs (filling
// millions of entries then costs few page faults, and a small store takes a small part of a slab
// that is there already). Owns what it hands out; the caller constructs and destroys what it puts
// there.
class ChunkMemory {
public:
    ChunkMemory() = default;
    ChunkMemory(const ChunkMemory&) = delete;
    ChunkMemory& operator=(const ChunkMemory&) = delete;
    ~ChunkMemory() { Clear(); }
    // Bytes for a chunk; throws std::bad_alloc.
    void* Take(size_t Bytes) {
        const bool shared = Bytes <= SharedSlabs::MaxChunk;
        std::vector<void*>& list = shared ? FShared : FMemory;
        list.reserve(list.size() + 1);
        void* p = shared ? SharedSlabs::Take(Bytes) : std::malloc(Bytes);
        if (!p) throw std::bad_alloc();
        list.push_back(p);
        return p;
    }
    void Clear() {
        for (void* m : FMemory) std::free(m);
        FMemory.clear();
        for (void* m : FShared) SharedSlabs::Give(m);
        FShared.clear();
    }

private:
    std::vector<void*> FMemory; // from the heap (chunks larger than a slab)
    std::vector<void*> FShared; // from the shared slabs
};

// Objects of one kind that never move, from chunk memory, emptied ones reused: for a store that
// makes and drops many of them. T is reused without destruction, so it must not need one.
template <class T>
class ChunkPool {
    static_assert(std::is_trivially_destructible_v<T>, "pooled objects are reused without destruction");

public:
    ChunkPool() = default;
    // A value-initialized object; throws std::bad_alloc.
    T* New() {
        if (FFree.empty()) return new (FMemory.Take(sizeof(T))) T();
        T* p = FFree.back();
        FFree.pop_back();
        *p = T();
        return p;
    }
    void Give(T* P) { FFree.push_back(P); }
    // Frees every object at once.
    void Clear() {
        FFree.clear();
        FMemory.Clear();
    }

private:
    ChunkMemory FMemory;
    std::vector<T*> FFree;
};

} // namespace qm::xls
