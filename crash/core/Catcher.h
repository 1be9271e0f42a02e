#pragma once
// Catching the program's crashes on Linux: fatal signals (on an alternate stack in every thread),
// uncaught C++ exceptions (std::terminate, with the stack copied at the throw), a frozen GUI
// thread, and exceptions reported from safe places. A signal handler only captures registers,
// stack copies and the memory map into the private folder and starts the report helper (this
// executable again, with kCrashReportArg); the crashed process waits for it, then ends with the
// signal's default action (so a core dump is still made) or restarts.
#include "crash/core/Options.h"

#include <csignal>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <ucontext.h>

namespace qm::crash {

constexpr const char* kCrashReportArg = "--crash-report";

// When argv asks for the report helper, runs it and ends the process (never returns). Else
// activates the component with options (null: the options appended to the executable; without
// them the component stays off) and returns whether it is on.
bool ActivateCrashReporting(int argc, char** argv, const TTrivaneModuleOptions* options = nullptr);
void DeactivateCrashReporting();
// A copy started by a restart first waits (limited) until the crashed process has ended, so the
// single-instance guard lets it in. Activation calls it.
void WaitForPreviousInstance();
bool CrashReportingActive();
const TTrivaneModuleOptions& CurrentTrivaneLogOptions();

// The report helper's work on a capture folder of process pid; its exit code (2: restart).
int RunCrashHelper(const std::string& folder, int pid);

// Reports an exception caught in a safe place (an event handler) in this process, on this
// thread; the stack is the one copied when it was thrown. Returns false when nothing was reported.
bool ReportCaughtException(std::exception_ptr e);

// Reports a fatal signal that a library caught (its siginfo and context) in this process; the
// caller decides what happens next. False when nothing was reported.
bool ReportSignal(int sig, const siginfo_t* si, const ucontext_t* uc);
bool ReportInProgress();
// The class a fatal signal is reported as ("EAccessViolation" ...).
const char* SignalClassName(int sig, bool overflow);

// The dialog and delivery steps, replaceable by the later parts; the defaults do nothing more than
// leave the report in the capture folder. Return true when the report may be saved.
// ShowDialog (in the report helper) may add sections to the report (the user's reproduce text)
// and set send (deliver the report) and restart (start the program again). TakeScreenshot runs in the program, in a
// safe place only (a caught exception), and may leave "Screenshot.png" in the capture folder.
struct ReportServices {
    std::function<bool(std::string& report, const std::string& folder, TTrivaneModuleOptions& options, bool& send,
                       bool& restart)>
        ShowDialog;
    std::function<void(const std::string& folder)> TakeScreenshot;
    // In the report helper after a fatal signal or a freeze: the crashed program's windows, read
    // from the screen, into "Screenshot.png" of the capture folder.
    std::function<void(const std::string& folder, int pid, const TTrivaneModuleOptions& options)> TakeProcessScreenshot;
    std::function<void(const std::string& report, const std::string& folder, const TTrivaneModuleOptions& options)>
        Deliver;
    // The screen (in the report helper): "1920 x 1080, 24 bit" and the logical DPI; empty when there is none.
    std::function<void(const TTrivaneModuleOptions& options, std::string& mode, std::string& dpi)> DisplayInfo;
    // Adds the sections that follow the general ones (the program's custom data) before the report
    // is shown, printed or saved.
    std::function<void(std::string& report, const std::string& folder, const TTrivaneModuleOptions& options)>
        AddSections;
};
void SetReportServices(ReportServices services);

// The watchdog: a thread checks that the heartbeat is answered within the freeze time-out and
// reports an "EFrozenApplication" with the main thread's stack when it is not. The heartbeat
// poster runs on the watchdog thread and must make the GUI thread call FreezeHeartbeat().
void StartFreezeWatchdog(std::function<void()> postHeartbeat, unsigned timeoutMs);
void StopFreezeWatchdog();
void FreezeHeartbeat();
void SetMainWindowExists(bool exists);

// The error times of the automatic action: adds now, keeps the last limit times and says whether
// limit reports fell within the window (minutes). A limit below 1 never triggers.
bool ErrorCountLimitReached(std::deque<int64_t>& times, int64_t now, int32_t limit, int32_t windowMinutes);

// Report text assembly (used by the helper and in process), exposed for tests.
std::string FormatExceptionMessage(const std::string& message);

} // namespace qm::crash
