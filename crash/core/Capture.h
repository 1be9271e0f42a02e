#pragma once
// The files a crash capture leaves in its folder, read back by the report helper.
#include <cstdint>

namespace qm::crash {

constexpr uint32_t kCaptureMagic = 0x51434150u; // "PACQ"

// Marks the helper leaves in the capture folder for the waiting program. Touched every few seconds
// while a dialog of the report waits for the user: no time limit ends the helper then.
constexpr const char* kUserWaitMark = "waiting-for-user";
constexpr int kUserWaitTouchSeconds = 2;
constexpr int kUserWaitStaleSeconds = 30;
// The crashed program's input grab (an open menu or list) keeps the helper's dialog from the
// pointer and keys: the program ends its display connection, which ends the grab.
constexpr const char* kReleaseDisplayMark = "release-display";
// Beside "stored" while the stored report is being delivered (it holds the report's id): a helper
// that dies meanwhile leaves it, and the next start offers the report again, without storing it
// twice.
constexpr const char* kUnsentMark = "unsent";

// "incomplete": what the capture could not keep, as a number of these bits.
constexpr const char* kIncompleteMark = "incomplete";
enum IncompleteBits : int {
    kIncompleteStacksCut = 1,      // the stacks of other threads were cut to fit the room left
    kIncompleteThreadsMissing = 2, // threads that did not answer or could not be written
    kIncompleteWriteFailed = 4,    // a file of the capture could not be written whole
    kIncompleteNoModuleMap = 8,    // (found by the helper) no memory map
};

// "hooks-off": what the activation left out and why (one line), for the report's header.
constexpr const char* kHooksOffMark = "hooks-off";

enum class CaptureKind : int32_t { Signal = 1, UncaughtException = 2, Frozen = 3, CaughtException = 4 };

struct CaptureHeader {
    uint32_t Magic = kCaptureMagic;
    CaptureKind Kind = CaptureKind::Signal;
    int32_t Signal = 0, Code = 0;
    uint64_t FaultAddress = 0; // si_addr for memory faults
    int32_t WriteAccess = 0;   // 1 write, 0 read, -1 unknown
    int32_t StackOverflow = 0;
    int32_t Pid = 0, Tid = 0;        // Tid: the thread the exception belongs to
    int64_t Time = 0, StartTime = 0; // seconds since the epoch
    uint64_t RaiseAddress = 0;       // the throw's return address, or 0
    int32_t WebApplication = 0;      // a CGI program: the helper answers the request
    int32_t Handled = 0;             // a catch block handled it (kept for the main thread only while bit 6 is clear)
    int32_t ConsoleApplication = 0;  // no window system: the report goes to the standard error
    int32_t ReportNumber = 0;        // reports of this program run, this one included
    int32_t SenderPid = -1, SenderUid = -1; // a signal sent by a process (kill, sigqueue, tgkill): who sent it
    uint64_t ModuleHandle = 0;              // the library that handed its caught exception over (its base), or 0
    char ClassName[160] = {};
    char Message[2048] = {};
};

// "thread-<tid>.bin": this header, then StackSize bytes copied from StackAddress.
struct ThreadCaptureHeader {
    uint32_t Magic = kCaptureMagic;
    int32_t Tid = 0;
    int32_t HasContext = 0;
    int32_t CallingTid = 0;      // "calling-<tid>.bin": the thread that created this one
    uint64_t Registers[23] = {}; // uc_mcontext.gregs in REG_* order
    uint64_t StackAddress = 0;
    uint64_t StackSize = 0;
};

} // namespace qm::crash
