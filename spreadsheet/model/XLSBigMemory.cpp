#include "spreadsheet/model/XLSBigMemory.h"

#include <mutex>

namespace qm::xls {

namespace {

struct SlabHeader {
    size_t Live = 0; // chunks handed out and not given back
};
static_assert(sizeof(SlabHeader) <= SharedSlabs::SlabSize - SharedSlabs::MaxChunk);

std::mutex gSlabsMutex;
char* gSlab = nullptr; // the slab being carved
size_t gNext = 0;      // its first free byte

SlabHeader& HeaderOf(void* Slab) { return *static_cast<SlabHeader*>(Slab); }
constexpr size_t kHeader = SharedSlabs::SlabSize - SharedSlabs::MaxChunk;

} // namespace

void* SharedSlabs::Take(size_t Bytes) {
    if (Bytes == 0 || Bytes > MaxChunk) throw std::bad_alloc();
    const size_t size = (Bytes + 63) & ~size_t(63);
    std::lock_guard<std::mutex> lock(gSlabsMutex);
    if (!gSlab || SlabSize - gNext < size) {
        if (gSlab && HeaderOf(gSlab).Live == 0) {
            gNext = kHeader; // nothing lives in it: carved again from its start
        } else {
            void* slab = std::aligned_alloc(SlabSize, SlabSize);
            if (!slab) throw std::bad_alloc();
            AdviseHugePages(slab, SlabSize);
            new (slab) SlabHeader();
            // The slab given up still holds chunks: the last of them to go frees it.
            gSlab = static_cast<char*>(slab);
            gNext = kHeader;
        }
    }
    void* p = gSlab + gNext;
    gNext += size;
    ++HeaderOf(gSlab).Live;
    return p;
}

void SharedSlabs::Give(void* P) {
    if (!P) return;
    char* slab = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(P) & ~uintptr_t(SlabSize - 1));
    std::lock_guard<std::mutex> lock(gSlabsMutex);
    if (--HeaderOf(slab).Live > 0) return;
    if (slab == gSlab) {
        gNext = kHeader; // the memory is touched already: the next chunks reuse it
        return;
    }
    std::free(slab);
}

} // namespace qm::xls
