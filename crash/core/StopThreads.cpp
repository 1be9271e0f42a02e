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
// kAlone: blocked in a system call, not signalled (Switches is its count of context switches then).
enum : int { kSignalled = 0, kHeld = 1, kLeft = 2, kGone = 3, kAlone = 4 };

struct Slot {
    std::atomic<int> Tid{0};
    std::atomic<int> State{kSignalled};
    std::atomic<ucontext_t*> Context{nullptr};
    long long Switches = -1;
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
            // One left alone was not asked to stop (a signal of an earlier stop).
            const int state = gSlots[i].State.load(std::memory_order_acquire);
            if (state == kHeld || state == kAlone) break;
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

// Reads /proc/self/task/<tid>/<name> into text (NUL-terminated); false when it can't be read.
bool readTaskFile(int tid, const char* name, char* text, size_t size) {
    char path[96] = "/proc/self/task/";
    size_t n = 16;
    char digits[16];
    int k = 0;
    for (int v = tid; v > 0 && k < 16; v /= 10) digits[k++] = static_cast<char>('0' + v % 10);
    while (k > 0) path[n++] = digits[--k];
    path[n++] = '/';
    for (const char* p = name; *p && n < sizeof path - 1; ++p) path[n++] = *p;
    path[n] = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t got = read(fd, text, size - 1);
    close(fd);
    if (got <= 0) return false;
    text[got] = 0;
    return true;
}

unsigned long long stopThreadsParseNumber(const char*& at, int base) {
    unsigned long long v = 0;
    for (;; ++at) {
        const char c = *at;
        const int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return v;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
}

// The thread's voluntary and involuntary context switches together; -1 when unknown.
long long contextSwitches(int tid) {
    char text[4096];
    if (!readTaskFile(tid, "status", text, sizeof text)) return -1;
    long long total = 0;
    for (const char* key : {"\nvoluntary_ctxt_switches:", "\nnonvoluntary_ctxt_switches:"}) {
        const char* at = __builtin_strstr(text, key);
        if (!at) return -1;
        at += __builtin_strlen(key);
        while (*at == ' ' || *at == '\t') ++at;
        total += static_cast<long long>(stopThreadsParseNumber(at, 10));
    }
    return total;
}

// Whether the thread is blocked in a system call whose return address lies outside [start, start
// + size). The kernel's line: "running" while it runs, "-1 sp pc" when blocked elsewhere (a stop,
// a page-in), "nr arg1 ... arg6 sp pc" in a system call.
bool blockedOutside(int tid, uintptr_t start, size_t size) {
    char text[512];
    if (!readTaskFile(tid, "syscall", text, sizeof text)) return false;
    if (text[0] < '0' || text[0] > '9') return false;
    const char* last = nullptr;
    for (const char* p = text; *p; ++p)
        if (p[0] == ' ' && p[1] == '0' && p[2] == 'x') last = p + 3;
    if (!last) return false;
    const auto pc = static_cast<uintptr_t>(stopThreadsParseNumber(last, 16));
    return pc < start || pc >= start + size;
}

// A thread that may be left alone: its switches counted first, then found blocked outside (had it
// run in between, it switched out since, and the count after the write tells).
bool mayLeaveAlone(int tid, uintptr_t start, size_t size, long long& switches) {
    switches = contextSwitches(tid);
    return switches >= 0 && blockedOutside(tid, start, size);
}

void signalSlot(int i) {
    gSlots[i].Context.store(nullptr, std::memory_order_relaxed);
    gSlots[i].State.store(kSignalled, std::memory_order_release);
    if (syscall(SYS_tgkill, getpid(), gSlots[i].Tid.load(), holdSignal()) != 0) gSlots[i].State.store(kGone);
}

bool known(int tid) {
    const int count = gCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        if (gSlots[i].Tid.load(std::memory_order_relaxed) == tid) return true;
    return false;
}

// Signals every thread of the process not signalled yet (with leave, not one blocked outside
// [start, start + size)); false when there are too many. grew tells whether any was new.
bool signalNewThreads(int me, bool& grew, bool leave = false, uintptr_t start = 0, size_t size = 0) {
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
            long long switches = -1;
            const bool alone = leave && mayLeaveAlone(tid, start, size, switches);
            gSlots[i].Switches = switches;
            gSlots[i].State.store(alone ? kAlone : kSignalled, std::memory_order_relaxed);
            gCount.store(i + 1, std::memory_order_release);
            if (!alone && syscall(SYS_tgkill, getpid(), tid, holdSignal()) != 0) gSlots[i].State.store(kGone);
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

OtherThreadsStop::OtherThreadsStop(uintptr_t start, size_t size, bool leaveBlocked)
    : start_(start), size_(size), leaveBlocked_(leaveBlocked) {
    if (!installHandler()) return;
    installed_ = true;
    gCount.store(0);
    gRound.fetch_add(1, std::memory_order_acq_rel);
    const int me = threadId();
    const long long deadline = nowNs() + 1000000000LL;
    // A held thread creates none; one created while the first ones were signalled is found by the
    // next listing.
    for (bool grew = true; grew;) {
        if (!signalNewThreads(me, grew, leaveBlocked_, start_, size_) || !waitHeld(deadline)) {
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

// Holds the threads left alone that ran since they were counted or are no longer blocked outside
// the bytes (all of them with all), and any thread made since; false when one can't be held. With
// recount, one that ran but is blocked outside again is left alone, counted anew.
bool OtherThreadsStop::holdAgain(bool all, bool recount) {
    if (!stopped_) return false;
    // Held threads make none: with none left alone there is nothing to read again.
    if (LeftAlone() == 0) return true;
    bool any = false;
    const int count = gCount.load();
    for (int i = 0; i < count; ++i) {
        if (gSlots[i].State.load(std::memory_order_acquire) != kAlone) continue;
        const int tid = gSlots[i].Tid.load();
        long long now = -1;
        if (!all && recount && mayLeaveAlone(tid, start_, size_, now)) {
            gSlots[i].Switches = now;
            continue;
        }
        // The other way round to confirm: blocked now, and not switched out since it was counted
        // (had it run, it switched out to block again, and the count read after tells).
        if (!all && !recount && blockedOutside(tid, start_, size_) &&
            (now = contextSwitches(tid)) == gSlots[i].Switches)
            continue;
        if (!all && now < 0 && syscall(SYS_tgkill, getpid(), tid, 0) != 0) {
            gSlots[i].State.store(kGone);
            continue;
        }
        signalSlot(i);
        any = true;
    }
    const long long deadline = nowNs() + 1000000000LL;
    bool grew = false;
    if (!signalNewThreads(threadId(), grew) || ((any || grew) && !waitHeld(deadline))) return false;
    // A thread one of them made meanwhile.
    while (grew)
        if (!signalNewThreads(threadId(), grew) || !waitHeld(deadline)) return false;
    return true;
}

bool OtherThreadsStop::Recheck() { return holdAgain(false, true); }

bool OtherThreadsStop::HoldLeftAlone() { return holdAgain(true, false); }

bool OtherThreadsStop::ConfirmLeftAlone() { return holdAgain(false, false); }

int OtherThreadsStop::LeftAlone() const {
    int n = 0;
    const int count = gCount.load();
    for (int i = 0; i < count; ++i) n += gSlots[i].State.load(std::memory_order_acquire) == kAlone;
    return n;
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
