// The executable's own definitions of __cxa_throw, __cxa_end_catch and pthread_create win over the libraries'
// (the program is linked with them exported); the originals are reached with RTLD_NEXT.
#include "crash/core/Interpose.h"

#include "crash/core/LeakCatcher.h"
#include "crash/core/Lists.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm::crash {

namespace {
// Filled by RecordRaise on every throw while the component is on; its Data buffer is allocated
// once per thread and reused.
thread_local RaiseCopy tRaise;
// Set once per thread by the trampoline, which hands it the creator's stack copy; freed by its
// destructor when the thread ends.
thread_local CallingCopy tCalling;
constexpr size_t kCopyCap = 102400;
constexpr size_t kCallingCap = 32768;

// Caches the top of this thread's stack (lowest address plus size, since the stack grows down). If
// pthread_getattr_np fails, the value stays 0, the next call tries again, and callers treat 0 as
// "no copy".
uint64_t stackEnd() {
    if (!tRaise.StackEnd) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* base = nullptr;
            size_t size = 0;
            pthread_attr_getstack(&attr, &base, &size);
            tRaise.StackEnd = reinterpret_cast<uint64_t>(base) + size;
            pthread_attr_destroy(&attr);
        }
    }
    return tRaise.StackEnd;
}

// Word by word and outside the address sanitizer: the stack holds its poisoned red zones.
__attribute__((no_sanitize("address"))) void copyStack(uint8_t* dest, const uint8_t* source, size_t size) {
    for (size_t i = 0; i < size; ++i) dest[i] = source[i];
}
} // namespace

RaiseCopy& CurrentRaiseCopy() { return tRaise; }

namespace {
// Process-wide, unlike the per-thread raise copy: it keeps only the kind of the latest exception
// on any thread.
std::atomic<uint8_t> gLastLanguage{0};
}

// Copies from sp up to the stack top, capped at kCopyCap. With 4096 bytes between sp and the top,
// all 4096 are copied; with 200000, only the 102400 nearest sp are. Size stays 0 when the buffer
// could not be allocated or sp is not below the top.
void RecordRaise(uint64_t address, uint64_t sp, bool languageException) {
    RaiseCopy& r = tRaise;
    r.Address = address;
    stackEnd();
    if (!r.Data) r.Data = static_cast<uint8_t*>(malloc(kCopyCap));
    r.StackAddress = sp;
    r.Size = r.Data && r.StackEnd > sp ? std::min<uint64_t>(r.StackEnd - sp, kCopyCap) : 0;
    if (r.Size) copyStack(r.Data, reinterpret_cast<const uint8_t*>(sp), r.Size);
    // Stored after the copy, so the flag never describes a raise whose stack is still being
    // copied.
    gLastLanguage.store(languageException ? 1 : 0);
}

void SetLastLanguageException(bool languageException) { gLastLanguage.store(languageException ? 1 : 0); }
uint8_t LastLanguageException() { return gLastLanguage.load(); }
const CallingCopy& CurrentCallingCopy() { return tCalling; }
CallingCopy::~CallingCopy() { free(Data); }

// Takes ownership of data (malloc'd by CopyCallerStack) and frees any copy this thread held
// before.
void AdoptCallingCopy(int callingThread, uint64_t address, uint8_t* data, size_t size) {
    free(tCalling.Data);
    tCalling.CallingThread = callingThread;
    tCalling.StackAddress = address;
    tCalling.Data = data;
    tCalling.Size = size;
}

// Copies the calling thread's stack from sp (at most kCallingCap bytes); null when off.
uint8_t* CopyCallerStack(uint64_t sp, size_t& size) {
    size = 0;
    uint64_t end = stackEnd();
    // A top of 0 (unknown) or at or below sp means there is nothing to copy, and size stays 0.
    if (end <= sp) return nullptr;
    size = std::min<uint64_t>(end - sp, kCallingCap);
    auto* data = static_cast<uint8_t*>(malloc(size));
    if (!data) {
        size = 0;
        return nullptr;
    }
    copyStack(data, reinterpret_cast<const uint8_t*>(sp), size);
    return data;
}
void LinkInterposers() {}

// A function-local pointer with constant initialization, so it reads as null even before any
// static constructor has run. Writers and pthread_create access it with atomic builtins.
void*& ThreadCreateOriginal() {
    static void* original = nullptr;
    return original;
}

TTrivaneThreadsList& TrackedThreads() {
    static auto* list = new TTrivaneThreadsList;
    return *list;
}

} // namespace qm::crash

extern "C" {

// RTLD_NEXT finds the definition after the program's own. The frame address stands in for sp, so
// the recorded copy starts at this function's frame and holds the thrower's frames above it.
void __cxa_throw(void* object, void* type, void (*destructor)(void*)) {
    using Real = void (*)(void*, void*, void (*)(void*));
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "__cxa_throw"));
    using namespace qm::crash;
    if (InterposeActive())
        RecordRaise(reinterpret_cast<uint64_t>(__builtin_return_address(0)),
                    reinterpret_cast<uint64_t>(__builtin_frame_address(0)), true);
    real(object, type, destructor);
    __builtin_unreachable();
}

// The end of a catch block: an exception handled there is reported when the options ask for it.
// Not while it is on its way out again (a rethrow ends the catch during unwinding), not for
// foreign exceptions (thread cancellation), not twice, and not from inside a report.
void __cxa_end_catch() {
    using Real = void (*)();
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "__cxa_end_catch"));
    // Per-thread guard: a report that throws and catches exceptions of its own ends catch blocks
    // too, and must not start a second report.
    static thread_local bool inside = false;
    using namespace qm::crash;
    if (!inside && HandledReportsActive() && std::uncaught_exceptions() == 0) {
        inside = true;
        ReportHandledException();
        inside = false;
    }
    // Called after the report: the original end of catch may destroy the exception object, which
    // the report still reads.
    real();
}

namespace {
// Handed from the creating thread to the new one on the heap. The new thread copies it and frees
// it, so the creator never touches it after a successful create.
struct ThreadStart {
    void* (*Routine)(void*);
    void* Argument;
    uint64_t CallingAddress;
    uint8_t* Calling;
    size_t CallingSize;
    pid_t CallingThread;
    bool Track;
};

// Records the thread's id, handle, stack top and start routine in the tracked list. The pause
// keeps the list's own allocations out of the leak registry, and BeginWrite/EndWrite bracket the
// change.
void trackThisThread(const ThreadStart& s) {
    using namespace qm::crash;
    TTrivaneThreadsList& list = TrackedThreads();
    pthread_attr_t attr;
    uint64_t base = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0) base = reinterpret_cast<uint64_t>(low) + size;
        pthread_attr_destroy(&attr);
    }
    LeakCatcherPause pause;
    list.BeginWrite();
    TrivaneThreadEntry* e = list.NewEntry(true);
    e->ThreadID = static_cast<pid_t>(syscall(SYS_gettid));
    e->Handle = static_cast<uint64_t>(pthread_self());
    e->CallingThreadID = s.CallingThread;
    e->StackBase = base;
    e->StartRoutine = s.Routine;
    e->StartParameter = s.Argument;
    e->StackCopyAddress = s.CallingAddress;
    list.EndWrite();
}

// Order matters: the calling copy and the alternate signal stack are in place before the routine
// runs. The entry leaves the list when the routine returns; a thread leaving through pthread_exit
// is removed there instead.
void* threadTrampoline(void* p) {
    ThreadStart s = *static_cast<ThreadStart*>(p);
    free(p);
    if (s.Calling) qm::crash::AdoptCallingCopy(s.CallingThread, s.CallingAddress, s.Calling, s.CallingSize);
    qm::crash::PrepareThreadForCrashes();
    if (s.Track) trackThisThread(s);
    void* result = s.Routine(s.Argument);
    if (s.Track) {
        qm::crash::LeakCatcherPause pause;
        qm::crash::TrackedThreads().DeleteCurrentThread();
    }
    return result;
}
} // namespace

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
    using Real = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Real next = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_create"));
    // Once the C library's own is detoured here, its original is the trampoline.
    void* const original = __atomic_load_n(&qm::crash::ThreadCreateOriginal(), __ATOMIC_ACQUIRE);
    const Real real = original ? reinterpret_cast<Real>(original) : next;
    auto* s = static_cast<ThreadStart*>(malloc(sizeof(ThreadStart)));
    // Without memory for the hand-off, the thread is still created, only without the trampoline,
    // so it is neither tracked nor given its stack copies.
    if (!s) return real(thread, attr, routine, arg);
    s->Routine = routine;
    s->Argument = arg;
    s->Calling = nullptr;
    s->CallingSize = 0;
    s->CallingAddress = reinterpret_cast<uint64_t>(__builtin_frame_address(0));
    s->CallingThread = static_cast<pid_t>(syscall(SYS_gettid));
    s->Track = qm::crash::InterposeActive();
    if (s->Track) {
        s->Calling = qm::crash::CopyCallerStack(s->CallingAddress, s->CallingSize);
        qm::crash::LeakCatcherPause pause;
        // Entries of threads that have already ended are dropped before a new one can be added.
        qm::crash::TrackedThreads().PurgeEnded();
    }
    int rc = real(thread, attr, threadTrampoline, s);
    // Only a failed create leaves s with this thread; after success the new thread may already
    // have freed it, so it is not read again.
    if (rc != 0) {
        free(s->Calling);
        free(s);
    }
    return rc;
}

// A thread that ends early leaves the tracked list first.
void pthread_exit(void* result) {
    using Real = void (*)(void*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_exit"));
    if (qm::crash::InterposeActive()) {
        qm::crash::LeakCatcherPause pause;
        qm::crash::TrackedThreads().DeleteCurrentThread();
    }
    real(result);
    __builtin_unreachable();
}

} // extern "C"

namespace qm::crash {

// The addresses of the global definitions in this module, which ImportHooks writes into the offset
// tables of modules these definitions do not reach.
InterposedEntries InterposedEntryPoints() {
    return {reinterpret_cast<void*>(&::__cxa_throw), reinterpret_cast<void*>(&::__cxa_end_catch),
            reinterpret_cast<void*>(&::pthread_create), reinterpret_cast<void*>(&::pthread_exit)};
}

} // namespace qm::crash
