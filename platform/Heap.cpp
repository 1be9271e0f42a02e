#include "platform/Heap.h"

#include <malloc.h>
#include <mutex>

namespace qm {

void SetUpHeap() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest the library accepts
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    });
}

void ReleaseFreeHeap() { malloc_trim(0); }

} // namespace qm
