#include "spreadsheet/formats/XLSFileRead.h"

#include "spreadsheet/model/XLSBigMemory.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace qm::xls {

bool ReadRegularFile(int fd, size_t size, FileBuffer& out, size_t& got) {
    // From 1 MB on, whole huge pages: a fault per 2 MB instead of one per 4 KB, which here costs
    // more than the reading itself.
    out.reset(static_cast<char*>(AllocateBig(size)));
    if (!out) return false;
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += size_t(n);
    }
    return true;
}

namespace {

// The mapped files, for the bus-error handler: a page of a file cut short under its mapping
// faults with SIGBUS when touched.
constexpr int kSlots = 16;
std::atomic<uintptr_t> gStart[kSlots], gEnd[kSlots];
std::atomic<bool> gCut[kSlots];
std::mutex gSlotsMutex;
bool gSlotUsed[kSlots];
uintptr_t gPageSize = 4096;
struct sigaction gPrevious {};

void OnBusError(int sig, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (int i = 0; i < kSlots; ++i) {
        if (at < gStart[i].load(std::memory_order_acquire) || at >= gEnd[i].load(std::memory_order_acquire)) continue;
        // A zero page in place of the lost one; the read that faulted is made again and sees it.
        void* page = reinterpret_cast<void*>(at & ~(gPageSize - 1));
        if (::mmap(page, gPageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            gCut[i].store(true, std::memory_order_release);
            return;
        }
    }
    // Not a mapped file's page: whoever handled the signal before does.
    if (gPrevious.sa_flags & SA_SIGINFO) {
        if (gPrevious.sa_sigaction) gPrevious.sa_sigaction(sig, info, context);
        return;
    }
    if (gPrevious.sa_handler == SIG_IGN || gPrevious.sa_handler == SIG_DFL) {
        // The fault comes again on return and ends the program as it would have.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(sig, &dfl, nullptr);
        return;
    }
    gPrevious.sa_handler(sig);
}

bool InstallHandler() {
    static const bool installed = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0) gPageSize = uintptr_t(page);
        struct sigaction sa {};
        sa.sa_sigaction = OnBusError;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        return ::sigaction(SIGBUS, &sa, &gPrevious) == 0;
    }();
    return installed;
}

} // namespace

bool MappedFile::Map(int fd, size_t size) {
    Unmap();
    FCut = false;
    if (size == 0 || !InstallHandler()) return false;
    int slot = -1;
    {
        std::lock_guard<std::mutex> lock(gSlotsMutex);
        for (int i = 0; i < kSlots && slot < 0; ++i)
            if (!gSlotUsed[i]) slot = i;
        if (slot < 0) return false;
        gSlotUsed[slot] = true;
    }
    // Populated at once: the pages are in the file cache, and mapping them in one go costs less
    // than a fault per few pages.
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) {
        std::lock_guard<std::mutex> lock(gSlotsMutex);
        gSlotUsed[slot] = false;
        return false;
    }
    // A slot is live while its end is set: start first, end last (and the other way round on unmapping).
    gCut[slot].store(false, std::memory_order_relaxed);
    gStart[slot].store(reinterpret_cast<uintptr_t>(p), std::memory_order_release);
    gEnd[slot].store(reinterpret_cast<uintptr_t>(p) + size, std::memory_order_release);
    FData = static_cast<const uint8_t*>(p);
    FSize = size;
    FSlot = slot;
    return true;
}

void MappedFile::Unmap() {
    if (!FData) return;
    // The slot is cleared before the pages go: a fault on them afterwards is no longer ours.
    gEnd[FSlot].store(0, std::memory_order_release);
    gStart[FSlot].store(0, std::memory_order_release);
    FCut = FCut || gCut[FSlot].load(std::memory_order_acquire);
    ::munmap(const_cast<uint8_t*>(FData), FSize);
    {
        std::lock_guard<std::mutex> lock(gSlotsMutex);
        gSlotUsed[FSlot] = false;
    }
    FData = nullptr;
    FSize = 0;
    FSlot = -1;
}

bool MappedFile::Cut() const { return FCut || (FSlot >= 0 && gCut[FSlot].load(std::memory_order_acquire)); }

} // namespace qm::xls
