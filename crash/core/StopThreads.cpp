// Holding the other threads still around a code write (see StopThreads.h). Everything between the
// stop and the resume is system calls and atomics: no allocation, no lock another thread may hold.
#include "crash/core/StopThreads.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace qm::crash {

namespace {

constexpr int kMaxThreads = 4096;
enum : int { kSignalled = 0, kHeld = 1, kLeft = 2, kGone = 3 };

struct Slot {
    std::atomic<int> Tid{0};
    std::atomic<int> State{kSignalled};
    std::atomic<ucontext_t*> Context{nullptr};
};
Slot gSlots[kMaxThreads];
std::atomic<int> gCount{0};
// Odd while a stop holds the threads.
std::atomic<uint32_t> gRound{0};
std::atomic<bool> gHandlerInstalled{false};

int holdSignal() { return SIGRTMIN + 4; }
int threadId() { return static_cast<int>(syscall(SYS_gettid)); }

uint32_t* futexWord() { return reinterpret_cast<uint32_t*>(&gRound); }

long long nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void pause100us() {
    timespec ts{0, 100000};
    nanosleep(&ts, nullptr);
}

void holdHandler(int, siginfo_t*, void* context) {
    const int saved = errno;
    const uint32_t round = gRound.load(std::memory_order_acquire);
    if (round & 1) {
        const int me = threadId();
        const int count = gCount.load(std::memory_order_acquire);
        for (int i = 0; i < count; ++i) {
            if (gSlots[i].Tid.load(std::memory_order_relaxed) != me) continue;
            // A late signal that arrives while this thread waits already: the outer wait holds it.
            if (gSlots[i].State.load(std::memory_order_acquire) == kHeld) break;
            gSlots[i].Context.store(static_cast<ucontext_t*>(context), std::memory_order_relaxed);
            gSlots[i].State.store(kHeld, std::memory_order_release);
            while (gRound.load(std::memory_order_acquire) == round) {
                timespec wait{0, 10000000};
                syscall(SYS_futex, futexWord(), FUTEX_WAIT_PRIVATE, round, &wait, nullptr, 0);
            }
            gSlots[i].State.store(kLeft, std::memory_order_release);
            break;
        }
    }
    errno = saved;
}

// Installed once and kept: a signal that arrives late (after a stop gave up) must find a handler
// that just returns, never the default action that ends the process.
bool installHandler() {
    if (gHandlerInstalled.load()) return true;
    // Nothing blocked while it waits (SA_NODEFER, an empty mask): the next stop's signal may come
    // while the last one's handler is still on its way out, and a thread's own blocked set then
    // tells whether it can be held at all.
    struct sigaction sa {};
    sa.sa_sigaction = holdHandler;
    sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    if (sigaction(holdSignal(), &sa, nullptr) != 0) return false;
    gHandlerInstalled.store(true);
    return true;
}

bool known(int tid) {
    const int count = gCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        if (gSlots[i].Tid.load(std::memory_order_relaxed) == tid) return true;
    return false;
}

// Signals every thread of the process not signalled yet; false when there are too many. grew
// tells whether any was new.
bool signalNewThreads(int me, bool& grew) {
    grew = false;
    int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(8) char buf[4096];
    bool ok = true;
    for (long n; ok && (n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0;) {
        for (long at = 0; at < n;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            unsigned short length = 0;
            __builtin_memcpy(&length, buf + at + 16, sizeof length);
            const char* name = buf + at + 19;
            at += length;
            int tid = 0;
            for (const char* p = name; *p >= '0' && *p <= '9'; ++p) tid = tid * 10 + (*p - '0');
            if (tid <= 0 || tid == me || known(tid)) continue;
            const int i = gCount.load(std::memory_order_relaxed);
            if (i == kMaxThreads) {
                ok = false;
                break;
            }
            gSlots[i].Tid.store(tid, std::memory_order_relaxed);
            gSlots[i].Context.store(nullptr, std::memory_order_relaxed);
            gSlots[i].State.store(kSignalled, std::memory_order_relaxed);
            gCount.store(i + 1, std::memory_order_release);
            if (syscall(SYS_tgkill, getpid(), tid, holdSignal()) != 0) gSlots[i].State.store(kGone);
            grew = true;
        }
    }
    close(fd);
    return ok;
}

// Whether the thread blocks the signal (its status file's SigBlk mask); read into the stack.
bool blocksHoldSignal(int tid) {
    char path[64] = "/proc/self/task/";
    size_t n = 16;
    char digits[16];
    int k = 0;
    for (int v = tid; v > 0 && k < 16; v /= 10) digits[k++] = static_cast<char>('0' + v % 10);
    while (k > 0 && n < sizeof path - 8) path[n++] = digits[--k];
    __builtin_memcpy(path + n, "/status", 8);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return false;
    text[got] = 0;
    const char* at = __builtin_strstr(text, "SigBlk:");
    if (!at) return false;
    at += 7;
    while (*at == ' ' || *at == '\t') ++at;
    unsigned long long mask = 0;
    for (; (*at >= '0' && *at <= '9') || (*at >= 'a' && *at <= 'f'); ++at)
        mask = mask << 4 | static_cast<unsigned>(*at <= '9' ? *at - '0' : *at - 'a' + 10);
    return (mask >> (holdSignal() - 1)) & 1;
}

// Waits until every signalled thread is held or gone; false at the deadline, or at once when a
// thread still waiting after a short while blocks the signal (it would never come).
bool waitHeld(long long deadline) {
    const long long blockedCheck = nowNs() + 100000000LL;
    bool checked = false;
    for (;;) {
        bool all = true;
        const int count = gCount.load(std::memory_order_relaxed);
        const bool check = !checked && nowNs() > blockedCheck;
        for (int i = 0; i < count; ++i) {
            if (gSlots[i].State.load(std::memory_order_acquire) != kSignalled) continue;
            if (syscall(SYS_tgkill, getpid(), gSlots[i].Tid.load(), 0) != 0) {
                gSlots[i].State.store(kGone);
                continue;
            }
            if (check && blocksHoldSignal(gSlots[i].Tid.load())) return false;
            all = false;
        }
        checked = checked || check;
        if (all) return true;
        if (nowNs() > deadline) return false;
        pause100us();
    }
}

} // namespace

OtherThreadsStop::OtherThreadsStop() {
    if (!installHandler()) return;
    installed_ = true;
    gCount.store(0);
    gRound.fetch_add(1, std::memory_order_acq_rel);
    const int me = threadId();
    const long long deadline = nowNs() + 1000000000LL;
    // A held thread creates none; one created while the first ones were signalled is found by the
    // next listing.
    for (bool grew = true; grew;) {
        if (!signalNewThreads(me, grew) || !waitHeld(deadline)) {
            resume();
            return;
        }
    }
    stopped_ = true;
}

OtherThreadsStop::~OtherThreadsStop() {
    if (installed_) resume();
}

void OtherThreadsStop::resume() {
    installed_ = false;
    stopped_ = false;
    gRound.fetch_add(1, std::memory_order_acq_rel);
    syscall(SYS_futex, futexWord(), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    // Every held thread out of the handler before the slots are used again.
    const long long deadline = nowNs() + 1000000000LL;
    const int count = gCount.load();
    for (int i = 0; i < count; ++i)
        while (gSlots[i].State.load(std::memory_order_acquire) == kHeld && nowNs() < deadline) pause100us();
}

void OtherThreadsStop::MoveInstructionPointers(uintptr_t from, size_t size, uintptr_t to) {
    if (!stopped_) return;
    const int count = gCount.load();
    for (int i = 0; i < count; ++i) {
        if (gSlots[i].State.load(std::memory_order_acquire) != kHeld) continue;
        ucontext_t* uc = gSlots[i].Context.load(std::memory_order_relaxed);
        if (!uc) continue;
        auto& rip = uc->uc_mcontext.gregs[REG_RIP];
        const auto at = static_cast<uintptr_t>(rip);
        if (at >= from && at < from + size) rip = static_cast<greg_t>(to + (at - from));
    }
}

} // namespace qm::crash
