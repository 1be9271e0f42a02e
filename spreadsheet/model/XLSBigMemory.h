// Large buffers that a reader fills at once (a file, a stream, a big table). Touching fresh memory
// page by page costs a fault per 4 KB, which on some systems is the larger part of a read; asking
// for huge pages on such a buffer turns that into a fault per 2 MB.
#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace qm::xls
