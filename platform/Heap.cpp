#include "platform/Heap.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace qm {

namespace {

// The heap grows in steps this large, and the first step is backed by huge pages: touching fresh
// heap memory costs a fault per 4 KB otherwise, which was the larger part of building the windows.
constexpr size_t kTopPad = size_t(64) << 20;

void GrowHeapInHugePages() {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const auto before = reinterpret_cast<uintptr_t>(::sbrk(0));
    // Past the current top: the heap grows by it and the pad (volatile, or the pair is optimised away).
    void* volatile p = std::malloc(1 << 20);
    const auto after = reinterpret_cast<uintptr_t>(::sbrk(0));
    std::free(p);
    if (before == uintptr_t(-1) || after == uintptr_t(-1) || after <= before) return;
    const uintptr_t from = (before + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = after & ~(kHuge - 1);
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

} // namespace

void SetUpHeap() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest the library accepts
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_TOP_PAD, int(kTopPad));
        GrowHeapInHugePages();
    });
}

void ReleaseFreeHeap() { malloc_trim(0); }

} // namespace qm
