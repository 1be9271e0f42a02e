// Capture side of the crash catcher. Everything reachable from a signal handler below uses only
// system calls and our own fixed buffers: no malloc, no locks, no stdio.
#include "crash/core/Catcher.h"

#include "crash/core/Capture.h"
#include "crash/core/CodeHook.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/CustomData.h"
#include "crash/core/Events.h"
#include "crash/core/Exports.h"
#include "crash/core/ImportHooks.h"
#include "crash/core/InternalFailure.h"
#include "crash/core/Interpose.h"
#include "crash/core/LeakCatcher.h"
#include "crash/core/ModuleData.h"
#include "crash/core/OptionsIni.h"
#include "crash/core/SharedOptions.h"
#include "crash/core/Symbols.h"
#include "crash/core/WebMode.h"
#include "crash/delivery/Delivery.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <deque>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace qm::crash {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr size_t kAltStackSize = 64 * 1024;
// The page-fault error code's bit for an access that wrote (x86-64; REG_ERR of a fault's context).
constexpr long long kPageFaultWrite = 1 << 1;
constexpr size_t kStackCopyCap = 102400;
constexpr int kThreadCaptureMs = 2000;  // other threads answering the capture signal
constexpr int kThreadWritingMs = 15000; // a thread that answered, storing its stack
int gHelperLimitMs = 600000;            // the helper may deliver (a dialog waiting for the user has none)

std::atomic<bool> gActive{false};
std::atomic<bool> gReportHandled{false}; // reports of exceptions a catch block handled
std::atomic<int> gReporting{0};          // tid of the thread that captures, 0 when idle
std::atomic<int> gCaptured{0};
std::atomic<int> gHeld{0};
std::atomic<bool> gRelease{false};
std::atomic<int> gCaptureCount{0};
char gFolder[512];        // the private folder
char gCaptureFolder[600]; // the current capture's folder
char gExe[1024];
char gPidText[24];
char gFactsText[256]; // what the helper is told besides the capture: kind, signal, time, class
// Room taken in the private folder at start and given back to the capture: a temporary folder
// that fills up while the program runs still takes the crash's files.
constexpr off_t kCaptureReserveBytes = 4 << 20;
int gReserveFd = -1;
// The single-instance lock and socket: a program that dies after its report can never answer a
// second start, so it gives them up before it waits for its helper.
char gInstanceFiles[2][1024];
int64_t gStartTime = 0;
int gCaptureSignal = 0;
std::atomic<int> gDisplayFd{-1};
// Never destroyed: the component stays on through the program's own end (its windows' and static
// objects' destructors, atexit handlers), and a crash there still needs the options and services.
template <class T>
T& immortal() {
    alignas(T) static unsigned char room[sizeof(T)];
    static T* object = new (room) T();
    return *object;
}
std::unique_ptr<TTrivaneModuleOptionsEx>& gOptions = immortal<std::unique_ptr<TTrivaneModuleOptionsEx>>();
struct sigaction gOldActions[65];
ReportServices& gServices = immortal<ReportServices>();
std::string& gOffReason = immortal<std::string>(); // why activation failed where the options asked for reports
// What the activation had to leave out and why ("" when nothing): on the standard error at the
// start and in every capture, for the report's header.
char gHooksOff[2048];

// ---- async-signal-safe helpers ----

pid_t tidNow() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void appendText(char* dest, size_t cap, const char* s) {
    size_t n = std::strlen(dest);
    while (*s && n + 1 < cap) dest[n++] = *s++;
    dest[n] = 0;
}

void appendNumber(char* dest, size_t cap, long long v) {
    char b[24];
    int i = 23;
    b[i] = 0;
    bool neg = v < 0;
    unsigned long long u = neg ? static_cast<unsigned long long>(-v) : static_cast<unsigned long long>(v);
    do {
        b[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u && i > 1);
    if (neg) b[--i] = '-';
    appendText(dest, cap, b + i);
}

void copyText(char* dest, size_t cap, const char* s) {
    dest[0] = 0;
    appendText(dest, cap, s);
}

// Raw system calls: the sanitizers' wrappers would check the (partly poisoned) stack bytes.
ssize_t rawWrite(int fd, const void* data, size_t size) { return syscall(SYS_write, fd, data, size); }

// What the current capture could not keep (IncompleteBits).
std::atomic<int> gIncomplete{0};
// The stack bytes each other thread may write: the room left on the disk, shared.
std::atomic<size_t> gThreadCopyLimit{kStackCopyCap};

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size) {
        ssize_t n = rawWrite(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            gIncomplete.fetch_or(kIncompleteWriteFailed);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies memory page by page; the kernel answers EFAULT for what cannot be read, so a bad
// address ends the copy instead of faulting. Returns the bytes written.
size_t writeMemory(int fd, uint64_t address, size_t size) {
    size_t done = 0;
    const size_t page = 4096;
    while (done < size) {
        uint64_t at = address + done;
        size_t chunk = std::min(size - done, page - static_cast<size_t>(at % page));
        ssize_t n = rawWrite(fd, reinterpret_cast<const void*>(at), chunk);
        // EFAULT: the stack ends; anything else (a full disk) loses part of it.
        if (n < 0 && errno != EFAULT && errno != EINTR) gIncomplete.fetch_or(kIncompleteWriteFailed);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < chunk) break;
    }
    return done;
}

int64_t nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

void filePath(char* out, size_t cap, const char* name, long long number = -1) {
    copyText(out, cap, gCaptureFolder);
    appendText(out, cap, "/");
    appendText(out, cap, name);
    if (number >= 0) {
        appendNumber(out, cap, number);
        appendText(out, cap, ".bin");
    }
}

// Writes this thread's registers and stack copy.
void writeThreadFile(pid_t tid, const ucontext_t* uc, uint64_t stackAddress, const void* stackCopy, size_t copySize) {
    char path[700];
    filePath(path, sizeof path, "thread-", tid);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        gIncomplete.fetch_or(kIncompleteThreadsMissing);
        return;
    }
    ThreadCaptureHeader h;
    h.Tid = tid;
    if (uc) {
        h.HasContext = 1;
        for (int i = 0; i < 23; ++i) h.Registers[i] = static_cast<uint64_t>(uc->uc_mcontext.gregs[i]);
        if (!stackAddress) stackAddress = h.Registers[REG_RSP];
    }
    h.StackAddress = stackAddress;
    writeAll(fd, &h, sizeof h);
    size_t written = stackCopy ? (writeAll(fd, stackCopy, copySize) ? copySize : 0)
                               : writeMemory(fd, stackAddress, gThreadCopyLimit.load());
    h.StackSize = written;
    pwrite(fd, &h, sizeof h, 0);
    close(fd);
    // The creating thread's stack as it was when this thread started.
    const CallingCopy& calling = CurrentCallingCopy();
    if (!calling.Data || !calling.Size) return;
    filePath(path, sizeof path, "calling-", tid);
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ThreadCaptureHeader c;
    c.Tid = tid;
    c.CallingTid = calling.CallingThread;
    c.StackAddress = calling.StackAddress;
    c.StackSize = calling.Size;
    writeAll(fd, &c, sizeof c);
    writeAll(fd, calling.Data, calling.Size);
    close(fd);
}

// True while a dialog of the helper waits for the user: the helper touches the mark in folder every
// few seconds then (system calls only).
bool userWaiting(const char* mark) {
    struct stat st {};
    if (stat(mark, &st) != 0) return false;
    const time_t now = time(nullptr);
    return now - st.st_mtime <= kUserWaitStaleSeconds && st.st_mtime - now <= kUserWaitStaleSeconds;
}

// The capture signal: the thread stores its context and stack, then waits until released.
void captureHandler(int, siginfo_t*, void* ucv) {
    int saved = errno;
    if (gReporting.load() != 0 && !gRelease.load()) {
        gHeld.fetch_add(1);
        writeThreadFile(tidNow(), static_cast<ucontext_t*>(ucv), 0, nullptr, 0);
        gCaptured.fetch_add(1);
        char mark[700];
        filePath(mark, sizeof mark, kUserWaitMark);
        int64_t until = nowMs() + gHelperLimitMs + 5000;
        while (!gRelease.load() && (nowMs() < until || userWaiting(mark))) sleepMs(2);
        gHeld.fetch_sub(1);
    }
    errno = saved;
}

void copyMaps() {
    char path[700];
    filePath(path, sizeof path, "maps.txt");
    int out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int in = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (in >= 0 && out >= 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(in, buf, sizeof buf)) > 0) writeAll(out, buf, static_cast<size_t>(n));
    }
    if (in >= 0) close(in);
    if (out >= 0) close(out);
}

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// The threads of the process but self (system calls only).
int countOtherThreads() {
    int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int count = 0;
    char buf[4096];
    long n;
    while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0)
        for (long off = 0; off < n;) {
            auto* d = reinterpret_cast<LinuxDirent64*>(buf + off);
            off += d->d_reclen;
            if (d->d_name[0] >= '0' && d->d_name[0] <= '9') ++count;
        }
    close(fd);
    return count > 0 ? count - 1 : 0;
}

// Shares the room left in the capture folder's file system among the other threads' stacks (a
// temporary folder that filled up while the program ran), keeping some for the helper's files.
void fitThreadsToRoom(int threads) {
    gThreadCopyLimit.store(kStackCopyCap);
    struct statfs st {};
    if (threads <= 0 || syscall(SYS_statfs, gCaptureFolder, &st) != 0) return;
    const uint64_t room = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_bsize);
    constexpr uint64_t kKeep = 512 * 1024; // the report copy, the marks, the calling stacks' headers
    const uint64_t share = room > kKeep ? (room - kKeep) / static_cast<uint64_t>(threads) : 0;
    const uint64_t perThread = share > 2 * sizeof(ThreadCaptureHeader) ? share - 2 * sizeof(ThreadCaptureHeader) : 0;
    if (perThread >= kStackCopyCap) return;
    gThreadCopyLimit.store(static_cast<size_t>(perThread));
    gIncomplete.fetch_or(kIncompleteStacksCut);
}

// The threads the capture signal was sent to, for what became of the ones that did not answer.
constexpr int kSentCap = 4096;
pid_t gSentTids[kSentCap];

enum class ThreadState { Gone, CannotAnswer, MayAnswer };

// A status file's signal mask holds signal n as bit n - 1.
bool signalInMask(uint64_t mask, int sig) { return sig >= 1 && sig <= 64 && ((mask >> (sig - 1)) & 1u) != 0; }

// The capture signal's bit in a signal set line of a thread's status ("SigBlk:\t<16 hex digits>").
bool captureBitIn(const char* text, const char* field) {
    const char* at = std::strstr(text, field);
    if (!at) return false;
    uint64_t mask = 0;
    for (const char* c = at + std::strlen(field); std::isxdigit(static_cast<unsigned char>(*c)); ++c)
        mask = mask << 4 | uint64_t(*c <= '9' ? *c - '0' : (*c | 0x20) - 'a' + 10);
    return signalInMask(mask, gCaptureSignal);
}

// What a thread the signal was sent to can still do (system calls only): gone (ended), unable to
// answer (the signal still pending but blocked while it waits), or able: not yet run on a loaded
// machine (a new thread among them), or already in the capture handler.
ThreadState threadState(pid_t tid) {
    char path[64] = "/proc/self/task/";
    appendNumber(path, sizeof path, tid);
    appendText(path, sizeof path, "/status");
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ESRCH ? ThreadState::Gone : ThreadState::CannotAnswer;
    char text[4096];
    size_t size = 0;
    long n;
    while (size + 1 < sizeof text && (n = read(fd, text + size, sizeof text - 1 - size)) > 0) size += size_t(n);
    close(fd);
    text[size] = 0;
    const char* state = std::strstr(text, "\nState:\t");
    if (state && (state[8] == 'Z' || state[8] == 'X')) return ThreadState::Gone;
    // A thread keeping the signal blocked answers only once it unblocks it: one that waits (sleeping)
    // never will; one that is runnable may be a new thread not yet run, whose start unblocks it.
    const bool pending = captureBitIn(text, "\nSigPnd:\t");
    const bool runnable = state && state[8] == 'R';
    return pending && !runnable && captureBitIn(text, "\nSigBlk:\t") ? ThreadState::CannotAnswer
                                                                     : ThreadState::MayAnswer;
}

// Of the threads sent to: how many are still there, and how many of them answered or may still.
void countAnswerable(int sent, int& there, int& mayAnswer) {
    there = mayAnswer = 0;
    for (int i = 0; i < sent; ++i) {
        const ThreadState st = i < kSentCap ? threadState(gSentTids[i]) : ThreadState::MayAnswer;
        if (st == ThreadState::Gone) continue;
        ++there;
        if (st == ThreadState::MayAnswer) ++mayAnswer;
    }
}

// Sends the capture signal to every other thread and waits (limited) until they answered.
void captureOtherThreads(pid_t self, pid_t skip) {
    int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    int sent = 0;
    char buf[4096];
    long n;
    while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
        for (long off = 0; off < n;) {
            auto* d = reinterpret_cast<LinuxDirent64*>(buf + off);
            off += d->d_reclen;
            if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;
            pid_t tid = 0;
            for (const char* c = d->d_name; *c; ++c) tid = tid * 10 + (*c - '0');
            if (tid == self || tid == skip) continue;
            if (syscall(SYS_tgkill, getpid(), tid, gCaptureSignal) == 0) {
                if (sent < kSentCap) gSentTids[sent] = tid;
                ++sent;
            }
        }
    }
    close(fd);
    // Every thread still there answers, unless it keeps the signal blocked. One that has begun storing
    // its stack (a busy disk) or may still answer (not yet run on a loaded machine) is given up to
    // kThreadWritingMs; past kThreadCaptureMs nothing else is waited for. A thread that ended meanwhile
    // is not missing.
    const int64_t start = nowMs();
    int there = sent, mayAnswer = sent;
    int64_t nextCount = start + 100;
    while (gCaptured.load() < there) {
        const int64_t now = nowMs();
        if (now >= nextCount) {
            countAnswerable(sent, there, mayAnswer);
            nextCount = now + 100;
            continue;
        }
        const bool waitMore = gHeld.load() > gCaptured.load() || mayAnswer > gCaptured.load();
        if (now >= start + kThreadCaptureMs && !(waitMore && now < start + kThreadWritingMs)) break;
        sleepMs(1);
    }
    countAnswerable(sent, there, mayAnswer);
    if (gCaptured.load() < there) gIncomplete.fetch_or(kIncompleteThreadsMissing);
}

// The mark of what the capture could not keep, for the helper's report.
void writeIncompleteMark() {
    const int bits = gIncomplete.load();
    if (!bits) return;
    char path[700];
    filePath(path, sizeof path, kIncompleteMark);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char text[24] = {};
    appendNumber(text, sizeof text, bits);
    writeAll(fd, text, std::strlen(text));
    close(fd);
}

// What the activation left out, for the report's header.
void writeHooksOffMark() {
    const size_t size = std::strlen(gHooksOff);
    if (!size) return;
    char path[700];
    filePath(path, sizeof path, kHooksOffMark);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    writeAll(fd, gHooksOff, size);
    close(fd);
}

// The helper asked for the display to be let go (its dialog could not get the input): the
// connection is shut down, which ends the program's grabs (system calls only).
void releaseDisplayWhenAsked(const char* mark) {
    const int fd = gDisplayFd.load();
    if (fd < 0 || access(mark, F_OK) != 0) return;
    shutdown(fd, SHUT_RDWR);
    gDisplayFd.store(-1);
}

// Waits for a helper: limited, except while a dialog of it waits for the user. The capture's marks
// are read in folder; mayReleaseDisplay: the program ends after this report.
int waitForHelper(pid_t child, int limitMs, const char* folder, bool mayReleaseDisplay) {
    char waitMark[700], releaseMark[700];
    copyText(waitMark, sizeof waitMark, folder);
    appendText(waitMark, sizeof waitMark, "/");
    appendText(waitMark, sizeof waitMark, kUserWaitMark);
    copyText(releaseMark, sizeof releaseMark, folder);
    appendText(releaseMark, sizeof releaseMark, "/");
    appendText(releaseMark, sizeof releaseMark, kReleaseDisplayMark);
    int64_t until = nowMs() + limitMs;
    int status = 0;
    while (true) {
        pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child) break;
        if (r < 0 && errno != EINTR) return -1;
        if (mayReleaseDisplay) releaseDisplayWhenAsked(releaseMark);
        if (nowMs() > until) {
            if (userWaiting(waitMark)) {
                until = nowMs() + 1000;
                continue;
            }
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        sleepMs(10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the helper on the capture folder and waits for it. Its exit code, -1 on failure.
int runHelper(bool mayReleaseDisplay) {
    char* argv[] = {gExe, const_cast<char*>(kCrashReportArg), gCaptureFolder, gPidText, gFactsText, nullptr};
    // A raw fork: no fork handlers run, and the child only calls execve.
    long child = syscall(SYS_fork);
    if (child == 0) {
        // The handler runs with its signal blocked; the helper must not inherit that.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(gExe, argv, environ);
        _exit(127);
    }
    if (child < 0) return -1;
    prctl(PR_SET_PTRACER, child, 0, 0, 0); // the helper reads our memory where Yama restricts it
    return waitForHelper(static_cast<pid_t>(child), gHelperLimitMs, gCaptureFolder, mayReleaseDisplay);
}

// Restart: the program's own arguments, read at activation; the new copy is told to wait until
// this process has gone (so the single-instance guard lets it in) and that it is a restarted copy.
// Sized at activation to the real command line, however long (a handler can't allocate).
std::vector<char> gArgBuffer;
std::vector<char*> gRestartArgv;
char gWaitText[64];
char gRestartedText[] = "QM_CRASH_RESTARTED=1";
bool gMayRestart = true;

void startRestartedCopy() {
    if (gRestartArgv.empty() || !gRestartArgv[0]) return;
    if (!gMayRestart && time(nullptr) - gStartTime < 60) return;
    size_t count = 0;
    for (char** e = environ; e && *e; ++e) ++count;
    // The environment as it is now, whatever its size: room from the system, not the heap.
    const size_t bytes = (count + 3) * sizeof(char*);
    void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return;
    auto** env = static_cast<char**>(room);
    size_t n = 0;
    for (char** e = environ; e && *e && n < count; ++e)
        if (std::strncmp(*e, "QM_RESTART_WAIT_PID=", 20) != 0 && std::strncmp(*e, "QM_CRASH_RESTARTED=", 19) != 0)
            env[n++] = *e;
    env[n++] = gWaitText;
    env[n++] = gRestartedText;
    env[n] = nullptr;
    long child = syscall(SYS_fork);
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(gExe, gRestartArgv.data(), env);
        _exit(127);
    }
    munmap(room, bytes);
}

void cleanCaptureFolder(const char* capture);

// "--facts=<kind>,<signal>,<time>,<class>": the helper stores at least these when it can't read
// the capture's files.
void setFacts(const CaptureHeader& h) {
    copyText(gFactsText, sizeof gFactsText, kCaptureFactsArg);
    appendNumber(gFactsText, sizeof gFactsText, static_cast<int>(h.Kind));
    appendText(gFactsText, sizeof gFactsText, ",");
    appendNumber(gFactsText, sizeof gFactsText, h.Signal);
    appendText(gFactsText, sizeof gFactsText, ",");
    appendNumber(gFactsText, sizeof gFactsText, h.Time);
    appendText(gFactsText, sizeof gFactsText, ",");
    appendText(gFactsText, sizeof gFactsText, h.ClassName);
}

// Takes (or gives back) the capture's reserved room (system calls only).
bool takeReserve() {
    if (gReserveFd < 0) return false;
    if (fallocate(gReserveFd, 0, 0, kCaptureReserveBytes) == 0) return true;
    if (errno != EOPNOTSUPP) return false;
    // A file system without fallocate: written out.
    static const char zeros[4096] = {};
    for (off_t at = 0; at < kCaptureReserveBytes; at += static_cast<off_t>(sizeof zeros))
        if (pwrite(gReserveFd, zeros, sizeof zeros, at) != static_cast<ssize_t>(sizeof zeros)) return false;
    return true;
}

void releaseReserve() {
    if (gReserveFd >= 0 && ftruncate(gReserveFd, 0) != 0) {} // nothing more to give back
}

void releaseInstanceFiles() {
    for (const char* f : gInstanceFiles)
        if (f[0]) unlink(f);
}

// What a CGI program wrote to its standard output, without its header lines: the last HTML page.
void writeLastPage() {
    size_t size = 0;
    const char* data = LastPageData(size);
    const size_t body = LastPageBodyOffset(data, size);
    if (size <= body) return;
    char path[700];
    filePath(path, sizeof path, "LastHTMLPage.html");
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    writeAll(fd, data + body, size - body);
    close(fd);
}

// The whole capture: header, threads, maps, helper. Own context and stack are given by the caller
// (null context for the watchdog, whose own thread stays out of the report). Fatal: the program
// ends after the report.
int captureAndReport(const CaptureHeader& given, const ucontext_t* ownContext, uint64_t ownStackAddress,
                     const void* ownStackCopy, size_t ownCopySize, bool includeSelf, bool fatal = false) {
    const pid_t self = tidNow();
    CaptureHeader header = given;
    header.WebApplication = IsCGIApplication() ? 1 : 0;
    // Without a Qt application and without the dialog layer the program has only its terminal.
    header.ConsoleApplication = IsConsoleApplication() && !gServices.ShowDialog ? 1 : 0;
    const int number = gCaptureCount.fetch_add(1);
    header.ReportNumber = number + 1;
    if (fatal) releaseInstanceFiles();
    releaseReserve();
    setFacts(header);
    copyText(gCaptureFolder, sizeof gCaptureFolder, gFolder);
    appendText(gCaptureFolder, sizeof gCaptureFolder, "/capture-");
    appendNumber(gCaptureFolder, sizeof gCaptureFolder, number);
    // A folder or files that can't be written still get their helper: it stores what it was told.
    mkdir(gCaptureFolder, 0700);
    gIncomplete.store(0);
    gThreadCopyLimit.store(kStackCopyCap);
    char path[700];
    filePath(path, sizeof path, "exception.bin");
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeAll(fd, &header, sizeof header);
        close(fd);
    }
    // The failing thread and the memory map first: a disk that fills up keeps what names the
    // fault.
    if (includeSelf) writeThreadFile(self, ownContext, ownStackAddress, ownStackCopy, ownCopySize);
    copyMaps();
    if (header.WebApplication) writeLastPage();
    // Only a caught exception is a safe place for the program to draw its own windows.
    if (header.Kind == CaptureKind::CaughtException && gServices.TakeScreenshot)
        gServices.TakeScreenshot(gCaptureFolder);
    // The thread waits for the helper now: an open menu of it would keep the helper's dialog from
    // the input.
    if (header.Kind == CaptureKind::CaughtException && gServices.ReleaseInput) gServices.ReleaseInput();
    // The program's custom data; its handlers are asked at a safe place only.
    if (header.Kind == CaptureKind::CaughtException) {
        TExceptNotifyParams params;
        params.Address = header.RaiseAddress;
        params.Kind = static_cast<uint8_t>(header.Kind);
        params.ClassName = header.ClassName;
        params.Message = header.Message;
        WriteCustomReportDataFile(gCaptureFolder, params);
    } else {
        WriteCustomReportDataFile(gCaptureFolder);
    }
    gCaptured.store(0);
    gRelease.store(false);
    fitThreadsToRoom(countOtherThreads());
    captureOtherThreads(self, 0);
    writeIncompleteMark();
    writeHooksOffMark();
    // Only a program that ends after this report may lose its display: a freeze, a caught exception
    // or a reported signal run on.
    int rc = runHelper(fatal);
    cleanCaptureFolder(gCaptureFolder);
    if (rc == 2) startRestartedCopy();
    gRelease.store(true);
    int64_t until = nowMs() + kThreadCaptureMs;
    while (gHeld.load() > 0 && nowMs() < until) sleepMs(1);
    if (!fatal) takeReserve();
    return rc;
}

// Calls visit(name) for every entry of a folder but "." and ".." (system calls only).
template <class Visit>
void forEachEntry(const char* folder, Visit visit) {
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    char buf[4096];
    long n;
    while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
        for (long off = 0; off < n;) {
            auto* d = reinterpret_cast<LinuxDirent64*>(buf + off);
            off += d->d_reclen;
            if (d->d_name[0] == '.' && (d->d_name[1] == 0 || (d->d_name[1] == '.' && d->d_name[2] == 0))) continue;
            visit(static_cast<const char*>(d->d_name));
        }
    }
    close(fd);
}

// A capture the helper left behind (it was killed, or could not start): once the report is
// stored ("stored" is there) its files go; else it stays for the next start to report.
void cleanCaptureFolder(const char* capture) {
    char path[700];
    copyText(path, sizeof path, capture);
    appendText(path, sizeof path, "/stored");
    if (access(path, F_OK) != 0) return;
    // Stored but not yet sent (its helper died delivering it): the next start offers it again.
    copyText(path, sizeof path, capture);
    appendText(path, sizeof path, "/");
    appendText(path, sizeof path, kUnsentMark);
    if (access(path, F_OK) == 0) return;
    forEachEntry(capture, [&](const char* name) {
        copyText(path, sizeof path, capture);
        appendText(path, sizeof path, "/");
        appendText(path, sizeof path, name);
        if (unlink(path) != 0) {
            // The delivery's own folder.
            forEachEntry(path, [&](const char* inner) {
                char file[900];
                copyText(file, sizeof file, path);
                appendText(file, sizeof file, "/");
                appendText(file, sizeof file, inner);
                unlink(file);
            });
            rmdir(path);
        }
    });
    rmdir(capture);
}

// Removes the private folder (system calls only: also on the way out of a crash), unless a
// capture waits in it for the next start: its options stay with it.
void removePrivateFolder() {
    if (gCaptureFolder[0]) cleanCaptureFolder(gCaptureFolder);
    bool pending = false;
    forEachEntry(gFolder, [&](const char* name) {
        if (std::strcmp(name, "options.bin") != 0 && std::strcmp(name, "owner") != 0 &&
            std::strcmp(name, "reserve") != 0)
            pending = true;
    });
    char path[700];
    copyText(path, sizeof path, gFolder);
    appendText(path, sizeof path, "/reserve");
    unlink(path);
    if (pending) return;
    copyText(path, sizeof path, gFolder);
    appendText(path, sizeof path, "/options.bin");
    unlink(path);
    copyText(path, sizeof path, gFolder);
    appendText(path, sizeof path, "/owner");
    unlink(path);
    rmdir(gFolder);
}

// Last of all at exit: after the static destructors and after the leak report (which needs the
// options file).
__attribute__((destructor(101))) void removePrivateFolderAtExit() {
    if (gFolder[0]) removePrivateFolder();
}

void restoreDefault(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Signals that end the program without a report (a logout, a kill, Ctrl+C): the private folder
// goes first, then the signal's own end. Only where the program left the default in place.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

void endSignalHandler(int sig) {
    if (gFolder[0] && gReporting.load() == 0) removePrivateFolder();
    restoreDefault(sig);
    raise(sig);
}

void installEndSignalHandlers() {
    for (int sig : kEndSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
        struct sigaction sa {};
        sa.sa_handler = endSignalHandler;
        sigfillset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

} // namespace

const char* SignalClassName(int sig, bool overflow) {
    if (overflow) return "EStackOverflow";
    switch (sig) {
    case SIGSEGV: return "EAccessViolation";
    case SIGBUS: return "EBusError";
    case SIGILL: return "EPrivilege";
    case SIGFPE: return "EMathError";
    case SIGABRT: return "EAbort";
    default: return "EExternalException";
    }
}

namespace {

// A capture's header as every kind of report starts it (async-signal-safe).
CaptureHeader headerFor(CaptureKind kind, pid_t tid) {
    CaptureHeader h;
    h.Kind = kind;
    h.Pid = getpid();
    h.Tid = tid;
    h.Time = time(nullptr);
    h.StartTime = gStartTime;
    return h;
}

// The capture of a fatal signal: header, threads, maps, helper.
int captureSignal(int sig, const siginfo_t* si, const ucontext_t* uc, bool fatal) {
    const pid_t self = tidNow();
    SetLastLanguageException(false);
    CaptureHeader h = headerFor(CaptureKind::Signal, self);
    h.Signal = sig;
    h.Code = si->si_code;
    // si_code above 0: the kernel's own (a fault); else a process sent it and si_addr means nothing.
    const bool fault = si->si_code > 0;
    if (fault) {
        h.FaultAddress = reinterpret_cast<uint64_t>(si->si_addr);
    } else if (si->si_code == SI_USER || si->si_code == SI_QUEUE || si->si_code == SI_TKILL) {
        h.SenderPid = si->si_pid;
        h.SenderUid = static_cast<int32_t>(si->si_uid);
    }
    if (fault && (sig == SIGSEGV || sig == SIGBUS))
        h.WriteAccess = (uc->uc_mcontext.gregs[REG_ERR] & kPageFaultWrite) != 0 ? 1 : 0;
    else h.WriteAccess = -1;
    const uint64_t rsp = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
    const uint64_t address = h.FaultAddress;
    h.StackOverflow = fault && sig == SIGSEGV && (address > rsp ? address - rsp : rsp - address) < 65536;
    copyText(h.ClassName, sizeof h.ClassName, SignalClassName(sig, h.StackOverflow));
    return captureAndReport(h, uc, 0, nullptr, 0, true, fatal);
}

void fatalHandler(int sig, siginfo_t* si, void* ucv) {
    int saved = errno;
    auto* uc = static_cast<ucontext_t*>(ucv);
    const pid_t self = tidNow();
    int expected = 0;
    if (!gActive.load() || !gReporting.compare_exchange_strong(expected, self)) {
        if (expected != 0 && expected != self) {
            // Another thread is reporting: wait like a captured thread, then die normally.
            char mark[700];
            filePath(mark, sizeof mark, kUserWaitMark);
            int64_t until = nowMs() + gHelperLimitMs;
            while (gReporting.load() != 0 && (nowMs() < until || userWaiting(mark))) sleepMs(10);
        }
        restoreDefault(sig);
        raise(sig);
        errno = saved;
        return;
    }
    int rc = captureSignal(sig, si, uc, true);
    (void)rc; // a restart asked by the helper is already on its way
    removePrivateFolder();
    restoreDefault(sig);
    gReporting.store(0);
    raise(sig); // delivered with the default action once the handler returns
    errno = saved;
}

std::terminate_handler gOldTerminate = nullptr;

// The exception-notify events of the program's handlers, on the raising thread (never from a
// signal handler): a handler that clears the flag keeps the component out of it. A handler that
// throws changes nothing: the exception is still reported.
bool notifyAllowsReport(const CaptureHeader& h) {
    TExceptNotifyParams p;
    p.Exception = std::current_exception();
    p.Address = h.RaiseAddress;
    p.ClassName = h.ClassName;
    p.Message = h.Message;
    bool handle = true;
    try {
        if (h.Handled) RaiseHandledExceptionNotify(p, handle);
        else RaiseExceptionNotify(p, handle);
    } catch (...) {
        return true;
    }
    return handle;
}

std::mutex gErrorTimesMutex;
std::deque<int64_t> gErrorTimes;

// After a report the program goes on: too many reports within the time window end (1) or
// restart (2) it as the automatic action says. rc is the helper's own answer.
int applyAutomaticAction(int rc) {
    const auto& d = CurrentTrivaneLogOptions().data();
    if (rc == 1 || rc == 2 || d.AutomaticAction == 0) return rc;
    bool reached;
    {
        std::lock_guard lock(gErrorTimesMutex);
        reached = ErrorCountLimitReached(gErrorTimes, time(nullptr), d.ErrorCountLimit, d.ErrorTimeWindow);
    }
    if (!reached) return rc;
    if (d.AutomaticAction == 2) {
        startRestartedCopy();
        return 2;
    }
    return 1;
}

// The reported type of the exception in hand: its class, or "Unknown exception type" for a value
// that is no object (a number, a pointer) or a foreign exception.
std::string reportedExceptionType() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type || !dynamic_cast<const abi::__class_type_info*>(type)) return "Unknown exception type";
    return Demangle(type->name());
}

// The report of an uncaught exception, then the end; returns when the component is off or busy.
void reportUncaught(const char* className, const char* message) {
    const pid_t self = tidNow();
    int expected = 0;
    if (!gActive.load() || !gReporting.compare_exchange_strong(expected, self)) return;
    CaptureHeader h = headerFor(CaptureKind::UncaughtException, self);
    h.RaiseAddress = CurrentRaiseCopy().Address;
    copyText(h.ClassName, sizeof h.ClassName, className);
    copyText(h.Message, sizeof h.Message, message);
    // The program's handlers may leave the exception to the run time (no report).
    if (!notifyAllowsReport(h)) {
        gReporting.store(0);
        restoreDefault(SIGABRT); // the run time's own end, not a second report
        if (gOldTerminate) gOldTerminate();
        std::abort();
    }
    ucontext_t uc;
    getcontext(&uc);
    int rc;
    if (CurrentRaiseCopy().Data && CurrentRaiseCopy().Size)
        rc = captureAndReport(h, &uc, CurrentRaiseCopy().StackAddress, CurrentRaiseCopy().Data, CurrentRaiseCopy().Size,
                              true, true);
    else rc = captureAndReport(h, &uc, 0, nullptr, 0, true, true);
    (void)rc;
    removePrivateFolder();
    gReporting.store(0);
    _exit(1);
}

// The exception a wrapper carries (the services know the wrappers), up to a few levels deep.
std::exception_ptr unwrapped(std::exception_ptr e) {
    for (int depth = 0; e && gServices.Unwrap && depth < 8; ++depth) {
        std::exception_ptr inner = gServices.Unwrap(e);
        if (!inner || inner == e) break;
        e = inner;
    }
    return e;
}

void terminateHandler() {
    std::string className = "EAbort", message = "std::terminate called without an exception";
    if (abi::__cxa_current_exception_type()) {
        className = reportedExceptionType();
        message.clear();
        const std::exception_ptr inner = unwrapped(std::current_exception());
        try {
            if (inner) std::rethrow_exception(inner);
            throw;
        } catch (const std::exception& e) {
            className = reportedExceptionType();
            message = e.what();
        } catch (...) {
            className = reportedExceptionType();
        }
    }
    reportUncaught(className.c_str(), message.c_str());
    if (gOldTerminate) gOldTerminate();
    std::abort();
}

void installAltStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    void* mem = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) != 0) munmap(mem, kAltStackSize);
}

void removeAltStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE)) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    if (sigaltstack(&off, nullptr) == 0) munmap(current.ss_sp, current.ss_size);
}

struct AltStackOwner {
    bool owned = false;
    ~AltStackOwner() {
        if (owned) removeAltStack();
    }
};
thread_local AltStackOwner tAltStack;

std::thread gWatchdog;
std::mutex gWatchMutex;
std::condition_variable gWatchCv;
bool gWatchStop = false;
std::atomic<bool> gHeartbeatAnswered{true};
std::atomic<bool> gMainWindow{false};

} // namespace

void PrepareThreadForCrashes() {
    if (!gActive.load()) return;
    installAltStack();
    tAltStack.owned = true;
}

} // namespace qm::crash

namespace qm::crash {

void prepareRestart() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    gArgBuffer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    gRestartArgv.clear();
    if (gArgBuffer.empty()) return;
    gArgBuffer.push_back(0);
    for (size_t i = 0; i + 1 < gArgBuffer.size();) {
        gRestartArgv.push_back(gArgBuffer.data() + i);
        i += std::strlen(gArgBuffer.data() + i) + 1;
    }
    gRestartArgv.push_back(nullptr);
    copyText(gWaitText, sizeof gWaitText, "QM_RESTART_WAIT_PID=");
    appendNumber(gWaitText, sizeof gWaitText, getpid());
    // A copy that was itself restarted and fails again within a minute is not restarted again:
    // an error during start-up would otherwise restart the program for ever.
    gMayRestart = std::getenv("QM_CRASH_RESTARTED") == nullptr;
}

void WaitForPreviousInstance() {
    const char* wait = std::getenv("QM_RESTART_WAIT_PID");
    if (!wait) return;
    const pid_t old = static_cast<pid_t>(std::atoi(wait));
    unsetenv("QM_RESTART_WAIT_PID");
    if (old <= 0) return;
    const std::string stat = "/proc/" + std::to_string(old) + "/stat";
    for (int i = 0; i < 3000; ++i) { // at most 30 s
        if (kill(old, 0) != 0) return;
        int fd = open(stat.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        char buf[256] = {};
        ssize_t n = read(fd, buf, sizeof buf - 1);
        close(fd);
        const char* paren = n > 0 ? std::strrchr(buf, ')') : nullptr;
        if (paren && (paren[2] == 'Z' || paren[2] == 'X')) return; // ended, not yet reaped
        sleepMs(10);
    }
}

namespace {

// Field 22 of /proc/<pid>/stat: when the process started (ticks since boot); with the pid it
// names one process, whatever reuses the number later.
std::string processStartTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t p = stat.rfind(')');
    if (p == std::string::npos) return {};
    std::istringstream fields(stat.substr(p + 2));
    std::string f;
    for (int i = 3; i <= 22 && fields >> f; ++i)
        if (i == 22) return f;
    return {};
}

// "<pid> <start ticks>\n<executable>\n<parameters>\n": whose folder this is, for the sweep at a
// later start, and what the run was started with (for its report, when it is found then).
bool writeOwnerFile(const std::string& folder) {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t first = cmdline.find('\0');
    const std::string parameters =
        first == std::string::npos ? std::string() : JoinArguments(cmdline.substr(first + 1));
    const std::string text = std::to_string(getpid()) + " " + processStartTicks(getpid()) + "\n" + std::string(gExe) +
                             "\n" + parameters + "\n";
    const std::string path = folder + "/owner";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = writeAll(fd, text.data(), text.size());
    return close(fd) == 0 && written;
}

// Where the private folder may go, in order: the temporary folder, then the user's runtime folder
// (a file system of its own, for a temporary folder that is full already at start).
std::vector<std::string> PrivateFolderBases() {
    std::vector<std::string> bases;
    const char* tmp = std::getenv("TMPDIR");
    bases.push_back(ExcludeTrailingBackslash(tmp && *tmp == '/' ? tmp : "/tmp"));
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/') {
        const std::string folder = ExcludeTrailingBackslash(run);
        struct stat st {};
        if (folder != bases[0] && lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
            bases.push_back(folder);
    }
    // Both full at start: the shared memory folder (in memory, on every system), then a folder of
    // the user's own data (on the home disk).
    struct stat shm {};
    if (lstat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && (shm.st_mode & S_ISVTX) && shm.st_uid == 0)
        bases.push_back("/dev/shm");
    const std::string own = IncludeTrailingBackslash(GetUserDataFolder()) + "run";
    struct stat st {};
    if (lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) bases.push_back(own);
    return bases;
}

// The user's data folder as the last base, made when it is needed.
std::string ownRunFolder() {
    const std::string own = IncludeTrailingBackslash(GetUserDataFolder()) + "run";
    return ForceFolders(own, 0700) ? own : std::string();
}

// A private folder under the first base that takes the options, the owner file and the capture's
// reserved room; else under the first that takes the options and the owner file at least.
std::string makePrivateFolder(const TTrivaneModuleOptions& options) {
    std::string fallback;
    std::vector<std::string> bases = PrivateFolderBases();
    if (const std::string own = ownRunFolder();
        !own.empty() && std::find(bases.begin(), bases.end(), own) == bases.end())
        bases.push_back(own);
    const std::string ownBase = IncludeTrailingBackslash(GetUserDataFolder()) + "run";
    for (const std::string& base : bases) {
        // The last resorts only when the temporary folders took nothing at all.
        if (!fallback.empty() && (base == "/dev/shm" || base == ownBase)) break;
        std::string folder = base + "/TrivaneLog-XXXXXX";
        if (folder.size() >= sizeof gFolder - 16 || !mkdtemp(folder.data())) continue;
        ::chmod(folder.c_str(), 0700);
        std::error_code ec;
        // The helper reads the options the program runs with.
        if (!options.SaveToFile(folder + "/options.bin") || !writeOwnerFile(folder)) {
            std::filesystem::remove_all(folder, ec);
            continue;
        }
        const std::string reserve = folder + "/reserve";
        gReserveFd = open(reserve.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (gReserveFd >= 0 && takeReserve()) {
            if (!fallback.empty()) std::filesystem::remove_all(fallback, ec);
            return folder;
        }
        if (gReserveFd >= 0) close(gReserveFd);
        gReserveFd = -1;
        unlink(reserve.c_str());
        if (fallback.empty()) fallback = folder;
        else std::filesystem::remove_all(folder, ec);
    }
    return fallback;
}

bool ownerAlive(const std::string& ownerText) {
    std::istringstream in(ownerText);
    long pid = 0;
    std::string ticks;
    if (!(in >> pid >> ticks) || pid <= 0) return false;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    const std::string now = processStartTicks(static_cast<pid_t>(pid));
    return !now.empty() && now == ticks;
}

// Runs this program as the report helper on a capture left by an earlier run; waits at most limitMs.
void runRecoveryHelper(const std::string& capture, long pid, int limitMs) {
    std::string pidText = std::to_string(pid);
    char* argv[] = {gExe,           const_cast<char*>(kCrashReportArg), const_cast<char*>(capture.c_str()),
                    pidText.data(), const_cast<char*>(kRecoveredArg),   nullptr};
    pid_t child = fork();
    if (child == 0) {
        execve(gExe, argv, environ);
        _exit(127);
    }
    if (child < 0) return;
    waitForHelper(child, limitMs, capture.c_str(), false);
}

} // namespace

void RecoverStaleCaptures(const std::string& base, const std::string& ownFolder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base, fs::directory_options::skip_permission_denied, ec)) {
        const std::string folder = entry.path().string();
        if (entry.path().filename().string().rfind("TrivaneLog-", 0) != 0 || folder == ownFolder) continue;
        struct stat st {};
        if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
        std::ifstream ownerFile(folder + "/owner");
        if (!ownerFile) continue; // not a folder this component can tell anything about
        std::string owner((std::istreambuf_iterator<char>(ownerFile)), std::istreambuf_iterator<char>());
        if (ownerAlive(owner)) continue;
        std::istringstream lines(owner);
        std::string first, exe;
        std::getline(lines, first);
        std::getline(lines, exe);
        // Another program's captures are reported by that program, with its own symbols.
        if (exe != gExe) continue;
        const long pid = std::atol(first.c_str());
        bool waiting = false;
        for (const auto& capture : fs::directory_iterator(folder, ec)) {
            const std::string c = capture.path().string();
            if (capture.path().filename().string().rfind("capture-", 0) != 0) continue;
            // Not stored anywhere, or stored but not sent (its helper died delivering it).
            const auto pending = [&c] {
                return access((c + "/exception.bin").c_str(), F_OK) == 0 &&
                       (access((c + "/stored").c_str(), F_OK) != 0 ||
                        access((c + "/" + kUnsentMark).c_str(), F_OK) == 0);
            };
            if (!pending()) continue;
            // Offered as a fresh crash: a dialog may wait for the user a while.
            runRecoveryHelper(c, pid, 600000);
            // Still pending: it waits for a later start.
            if (pending()) waiting = true;
        }
        if (!waiting) fs::remove_all(folder, ec);
    }
}

bool ErrorCountLimitReached(std::deque<int64_t>& times, int64_t now, int32_t limit, int32_t windowMinutes) {
    if (limit < 1) return false;
    times.push_back(now);
    while (times.size() > static_cast<size_t>(limit)) times.pop_front();
    return times.size() == static_cast<size_t>(limit) && now - times.front() <= int64_t{windowMinutes} * 60;
}

bool CrashReportingActive() { return gActive.load(); }

const std::string& CrashReportingOffReason() { return gOffReason; }

void SetDisplayConnection(int fd) { gDisplayFd.store(fd); }

void SetHelperTimeLimitForTesting(int ms) { gHelperLimitMs = ms > 0 ? ms : 600000; }

void SetFilesReleasedOnFatalCrash(const std::string& first, const std::string& second) {
    copyText(gInstanceFiles[0], sizeof gInstanceFiles[0], first.size() < sizeof gInstanceFiles[0] ? first.c_str() : "");
    copyText(gInstanceFiles[1], sizeof gInstanceFiles[1],
             second.size() < sizeof gInstanceFiles[1] ? second.c_str() : "");
}
bool InterposeActive() { return gActive.load(); }
bool HandledReportsActive() { return gActive.load() && gReportHandled.load(std::memory_order_relaxed); }

namespace {
// The handled exception last reported on this thread (class name and raise address): the
// end-of-catch hook does not report again what an event handler reported inside its catch.
thread_local char tLastClass[160];
thread_local uint64_t tLastAddress = 0;
bool reportCaught(std::exception_ptr e, bool handled, uint64_t moduleHandle = 0);

std::string currentExceptionClass() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type ? Demangle(type->name()) : std::string();
}

} // namespace

void ReportHandledException() {
    const std::string name = currentExceptionClass();
    if (name.empty()) return; // a foreign exception: thread cancellation or exit
    if (CurrentRaiseCopy().Address == tLastAddress && name.compare(0, sizeof tLastClass - 1, tLastClass) == 0) return;
    // On the main thread a handled exception counts as unhandled when bit 6 asks for it.
    const bool mainThread = tidNow() == getpid();
    const bool handled =
        !(mainThread && (CurrentTrivaneLogOptions().data().BehaviourOptions & kBehaviourReportHandled));
    reportCaught(std::current_exception(), handled);
}

const TTrivaneModuleOptions& CurrentTrivaneLogOptions() {
    static TTrivaneModuleOptionsEx defaults;
    return gOptions ? *gOptions : defaults;
}

void SetReportServices(ReportServices services) { gServices = std::move(services); }
const ReportServices& CurrentReportServices() { return gServices; }

namespace {
// The hooks the activation left out (and a memory read that had to take another way), in one
// line for the standard error and the capture.
void noteHooksOff(const std::vector<std::string>& refusals) {
    std::string text;
    for (const std::string& r : refusals) text += (text.empty() ? "" : "; ") + r;
    // One read of our own memory finds out whether a filter denies process_vm_readv.
    const uint64_t probe = 1;
    uint64_t copy = 0;
    SafeRead(&probe, &copy, sizeof copy);
    if (const int denied = MemoryReadDenied())
        text += std::string(text.empty() ? "" : "; ") + "memory reads go through a pipe: process_vm_readv denied (" +
                (denied == EPERM    ? "EPERM"
                 : denied == ENOSYS ? "ENOSYS"
                                    : std::to_string(denied)) +
                ")";
    copyText(gHooksOff, sizeof gHooksOff, text.c_str());
    if (text.empty()) return;
    const std::string line = "Crash reporting is on, without: " + text + ".\n";
    writeAll(2, line.data(), line.size());
}
} // namespace

const char* CrashReportingLeftOut() { return gHooksOff; }

bool ActivateCrashReporting(int argc, char** argv, const TTrivaneModuleOptions* options) {
    if (argc >= 4 && std::strcmp(argv[1], kCrashReportArg) == 0) {
        InstallInternalFailureReporter();
        bool recovered = false;
        std::string facts;
        for (int i = 4; i < argc; ++i) {
            if (std::strcmp(argv[i], kRecoveredArg) == 0) recovered = true;
            if (std::strncmp(argv[i], kCaptureFactsArg, std::strlen(kCaptureFactsArg)) == 0)
                facts = argv[i] + std::strlen(kCaptureFactsArg);
        }
        _exit(RunCrashHelper(argv[2], std::atoi(argv[3]), recovered, {}, facts));
    }
    WaitForPreviousInstance();
    if (gActive.load()) return true;
    auto opts = std::make_unique<TTrivaneModuleOptionsEx>();
    uint8_t leakCatcher = 0;
    if (options) {
        opts->Assign(options);
    } else {
        auto block = ReadModuleData(GetApplicationFileName(), false);
        if (!block) return false;
        leakCatcher = static_cast<uint8_t>(block->Value); // the low byte: the leak catcher's switches
        try {
            opts->LoadFromStream(block->Options);
        } catch (const std::exception&) {
            return false;
        }
    }
    if (!opts->data().Active) return false;
    ssize_t n = readlink("/proc/self/exe", gExe, sizeof gExe - 1);
    if (n <= 0) return false;
    gExe[n] = 0;
    const std::string folder = makePrivateFolder(*opts);
    if (folder.empty()) {
        // The options ask for reports, but no folder takes a crash's files: the clerk is told.
        gOffReason = "程序出错时将无法保存错误报告：临时文件夹（" + PrivateFolderBases().front() +
                     "）、运行时文件夹和数据文件夹都已满或无法写入。";
        return false;
    }
    copyText(gFolder, sizeof gFolder, folder.c_str());
    for (const std::string& base : PrivateFolderBases()) RecoverStaleCaptures(base, folder);
    RemoveStaleSharedOptions(); // the options mappings that crashed runs' libraries left
    // The zips an earlier run handed to the mail client have been read by now; a copy restarted
    // after a crash comes too soon for that.
    if (!std::getenv("QM_CRASH_RESTARTED")) RemoveMailClientZips();
    gStartTime = time(nullptr);
    prepareRestart();
    gPidText[0] = 0;
    appendNumber(gPidText, sizeof gPidText, getpid());
    gReportHandled.store((opts->data().BehaviourOptions & kBehaviourReportExceptBlocks) != 0);
    gOptions = std::move(opts);
    gCaptureSignal = SIGRTMIN + 3;
    struct sigaction sa {};
    sa.sa_sigaction = captureHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigfillset(&sa.sa_mask);
    sigaction(gCaptureSignal, &sa, nullptr);
    LinkInterposers();
    LinkExports();
    // The handlers go in before any code is written: a thread that faults while the detours go in,
    // or right after, is reported.
    gActive.store(true);
    installAltStack();
    for (int sig : kFatalSignals) {
        struct sigaction fa {};
        fa.sa_sigaction = fatalHandler;
        fa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&fa.sa_mask);
        sigaction(sig, &fa, &gOldActions[sig]);
    }
    installEndSignalHandlers();
    gOldTerminate = std::set_terminate(terminateHandler);
    // The run-time hooks for the modules the program's definitions don't reach. A hook that can't
    // be set turns off what it serves and nothing else: the handlers above stay in whatever becomes
    // of the hooks, and the author is told what goes unseen.
    InstallInternalFailureReporter();
    bool hooked = false;
    CallWithInternalErrorReport(
        [&] {
            InstallRuntimeHooks(IsCGIApplication());
            hooked = true;
        },
        "TVHook.Init");
    if (!hooked) RemoveRuntimeHooks();
    noteHooksOff(hooked ? RuntimeHookRefusals()
                        : std::vector<std::string>{"every run-time hook: their installation failed"});
    if (leakCatcher & kLeakCatcherOn) ActivateLeakCatcher(true, (leakCatcher & kLeakCatcherCheckOverruns) != 0);
    return true;
}

void DeactivateCrashReporting() {
    if (!gActive.exchange(false)) return;
    StopFreezeWatchdog();
    RemoveRuntimeHooks();
    for (int sig : kFatalSignals) sigaction(sig, &gOldActions[sig], nullptr);
    std::set_terminate(gOldTerminate);
}

bool ReportCaughtException(std::exception_ptr e, uint64_t moduleHandle) { return reportCaught(e, false, moduleHandle); }

void ReportUncaughtException(const char* className, const char* message) { reportUncaught(className, message); }

bool ReportSignal(int sig, const siginfo_t* si, const ucontext_t* uc) {
    if (!gActive.load() || !si || !uc) return false;
    int expected = 0;
    if (!gReporting.compare_exchange_strong(expected, tidNow())) return false;
    int rc = captureSignal(sig, si, uc, false);
    gReporting.store(0);
    return rc >= 0;
}

bool ReportInProgress() { return gReporting.load() != 0; }

namespace {
bool reportCaught(std::exception_ptr e, bool handled, uint64_t moduleHandle) {
    if (!gActive.load() || !e) return false;
    const pid_t self = tidNow();
    int expected = 0;
    if (!gReporting.compare_exchange_strong(expected, self)) return false;
    CaptureHeader h = headerFor(CaptureKind::CaughtException, self);
    h.RaiseAddress = CurrentRaiseCopy().Address;
    h.ModuleHandle = moduleHandle;
    std::string seenClass;
    const std::exception_ptr inner = unwrapped(e);
    try {
        std::rethrow_exception(inner);
    } catch (const std::exception& ex) {
        seenClass = currentExceptionClass();
        copyText(h.ClassName, sizeof h.ClassName, Demangle(typeid(ex).name()).c_str());
        copyText(h.Message, sizeof h.Message, ex.what());
    } catch (...) {
        seenClass = currentExceptionClass();
        copyText(h.ClassName, sizeof h.ClassName, reportedExceptionType().c_str());
    }
    // The end of the program's own catch block sees the wrapper: it is this report's, too.
    if (inner != e) {
        try {
            std::rethrow_exception(e);
        } catch (...) {
            seenClass = currentExceptionClass();
        }
    }
    copyText(tLastClass, sizeof tLastClass, seenClass.c_str());
    tLastAddress = h.RaiseAddress;
    h.Handled = handled ? 1 : 0;
    if (!notifyAllowsReport(h)) {
        gReporting.store(0);
        return false;
    }
    ucontext_t uc;
    getcontext(&uc);
    int rc = CurrentRaiseCopy().Data && CurrentRaiseCopy().Size
                 ? captureAndReport(h, &uc, CurrentRaiseCopy().StackAddress, CurrentRaiseCopy().Data,
                                    CurrentRaiseCopy().Size, true)
                 : captureAndReport(h, &uc, 0, nullptr, 0, true);
    gReporting.store(0);
    if (rc >= 0) rc = applyAutomaticAction(rc);
    if (rc == 1 || rc == 2) _exit(1); // end the program (2: a new copy was started)
    // Taken in hand: whatever became of the report (its helper killed or failed), the exception
    // stays handled; a capture not stored waits for the next start.
    return true;
}
} // namespace

bool ReportWithFrames(const char* className, const std::string& message, const uint64_t* frames, size_t count) {
    if (!gActive.load()) return false;
    const pid_t self = tidNow();
    int expected = 0;
    if (!gReporting.compare_exchange_strong(expected, self)) return false;
    CaptureHeader h = headerFor(CaptureKind::CaughtException, self);
    h.RaiseAddress = count ? frames[0] : 0;
    copyText(h.ClassName, sizeof h.ClassName, className);
    copyText(h.Message, sizeof h.Message, message.c_str());
    // The frames stand in for the thread's stack: the scan finds each of them.
    const uint64_t kFramesAddress = 0x1000;
    int rc = captureAndReport(h, nullptr, kFramesAddress, frames, std::min<size_t>(count, 1025) * 8, true);
    gReporting.store(0);
    return rc >= 0;
}

// ---- watchdog ----

void FreezeHeartbeat() { gHeartbeatAnswered.store(true); }
void SetMainWindowExists(bool exists) { gMainWindow.store(exists); }

namespace {
// exit() while the watchdog runs (a lost display, a logout, the program's own end) ends quietly:
// the thread is stopped before its object is destroyed, which would end the program in
// std::terminate, reported as a second crash.
void stopWatchdogAtExit() {
    if (gWatchdog.joinable() && gWatchdog.get_id() == std::this_thread::get_id()) {
        gWatchdog.detach();
        return;
    }
    StopFreezeWatchdog();
}
} // namespace

void StartFreezeWatchdog(std::function<void()> postHeartbeat, unsigned timeoutMs) {
    StopFreezeWatchdog();
    static const bool stopsAtExit = std::atexit(stopWatchdogAtExit) == 0;
    (void)stopsAtExit;
    {
        std::lock_guard lock(gWatchMutex);
        gWatchStop = false;
    }
    gHeartbeatAnswered.store(true);
    gWatchdog = std::thread([postHeartbeat = std::move(postHeartbeat), timeoutMs] {
        auto posted = std::chrono::steady_clock::now();
        bool reported = false;
        std::unique_lock lock(gWatchMutex);
        while (!gWatchStop) {
            gWatchCv.wait_for(lock, std::chrono::milliseconds(50));
            if (gWatchStop) break;
            auto now = std::chrono::steady_clock::now();
            if (gHeartbeatAnswered.load()) {
                reported = false;
                gHeartbeatAnswered.store(false);
                posted = now;
                postHeartbeat();
                continue;
            }
            if (reported || !gMainWindow.load() || !gActive.load()) continue;
            if (now - posted < std::chrono::milliseconds(timeoutMs)) continue;
            int expected = 0;
            if (!gReporting.compare_exchange_strong(expected, tidNow())) continue;
            reported = true;
            CaptureHeader h = headerFor(CaptureKind::Frozen, getpid()); // the main thread
            copyText(h.ClassName, sizeof h.ClassName, "EFrozenApplication");
            copyText(h.Message, sizeof h.Message, CurrentTrivaneLogOptions().ExpandedText(msg::AntiFreeze).c_str());
            lock.unlock();
            int rc = captureAndReport(h, nullptr, 0, nullptr, 0, false);
            gReporting.store(0);
            if (rc >= 0) rc = applyAutomaticAction(rc);
            if (rc == 1 || rc == 2) _exit(1);
            lock.lock();
        }
    });
}

void StopFreezeWatchdog() {
    {
        std::lock_guard lock(gWatchMutex);
        gWatchStop = true;
    }
    gWatchCv.notify_all();
    if (gWatchdog.joinable()) gWatchdog.join();
}

} // namespace qm::crash
