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
constexpr const char* kRecoveredArg = "--recovered";
// "--facts=<kind>,<signal>,<time>,<class>": what the helper stores when the capture can't be read.
constexpr const char* kCaptureFactsArg = "--facts=";

// When argv asks for the report helper, runs it and ends the process (never returns). Else
// activates the component with options (null: the options appended to the executable; without
// them the component stays off) and returns whether it is on.
bool ActivateCrashReporting(int argc, char** argv, const TTrivaneModuleOptions* options = nullptr);
void DeactivateCrashReporting();
// A copy started by a restart first waits (limited) until the crashed process has ended, so the
// single-instance guard lets it in. Activation calls it.
void WaitForPreviousInstance();
bool CrashReportingActive();
// Empty, or why reports can't be kept although the options ask for them (no folder takes a
// crash's files): the program tells the clerk at start.
const std::string& CrashReportingOffReason();
// Empty, or what the activation had to leave out while reports stay on (a hook refused, memory
// read another way), with why: written to the standard error at the start and into every report's
// header.
const char* CrashReportingLeftOut();
// Files a program that ends after its report removes before it waits for its helper: the
// single-instance lock and socket, since it can never answer a second start then.
void SetFilesReleasedOnFatalCrash(const std::string& first, const std::string& second);
const TTrivaneModuleOptions& CurrentTrivaneLogOptions();
// The program's connection to the display (its socket): after a fatal crash the waiting program
// shuts it down when the helper asks, so that grabs of an open menu end before any dialog.
void SetDisplayConnection(int fd);
// Test fixtures only: the helper's time limit (10 minutes; 0 restores it).
void SetHelperTimeLimitForTesting(int ms);

// The report helper's work on a capture folder of process pid; its exit code (2: restart). A
// recovered capture (one whose helper never finished, found at a later start) is offered as an
// earlier run's. optionsFile empty: the options beside the capture. facts: the text after
// kCaptureFactsArg, for a capture whose files can't be read.
int RunCrashHelper(const std::string& folder, int pid, bool recovered = false, const std::string& optionsFile = {},
                   const std::string& facts = {});

// What the helper knows of the exception besides the report text.
struct ReportFacts {
    std::string ClassName, Message, ReportID;
    int64_t Time = 0;
    int Pid = 0;
    std::string LogFile;           // where the report was stored, empty when it wasn't
    uint8_t DialogType = 0;        // 0 none, 1 message box, 2 classic, 3 detailed (filters applied)
    std::string ShownMessage;      // the message the dialogs show (a filter's own text when it has one)
    int ExceptionsHandled = 0;     // reports of this program run so far, this one included
    bool AttachScreenshot = false; // the screenshot goes with a delivered report
    std::string Notes;             // what went wrong on the way (the secrets file, the log's folder)
    bool EarlierRun = false;       // a capture an earlier run left, found at this start
};

// The user's answers (preset by the flow from the options before the dialog).
struct DialogOutcome {
    bool Send = false, Restart = false, Copy = false, AttachScreenshot = false;
};

// The private folders under base of this program's runs that ended without cleaning up (their
// process has gone): a capture whose report was never stored is reported now (stored only), then
// the folder goes. Activation calls it.
void RecoverStaleCaptures(const std::string& base, const std::string& ownFolder);

// Reports an exception caught in a safe place (an event handler) in this process, on this
// thread; the stack is the one copied when it was thrown. Returns false when the component did not
// take the exception (off, busy with another report, or the program's handler left it out); once
// taken it stays handled, whatever became of its report. moduleHandle: the library that caught it
// and handed it over (its base address), whose options the report then takes; 0 for the program.
bool ReportCaughtException(std::exception_ptr e, uint64_t moduleHandle = 0);

// An exception no handler takes, raised by a copy of the C++ run time whose terminate never
// reaches the program's handler (a library carrying its own): reported as the terminate handler
// reports, then the process ends. Returns when the component is off or busy with a report.
void ReportUncaughtException(const char* className, const char* message);

// Reports a fatal signal that a library caught (its siginfo and context) in this process; the
// caller decides what happens next. False when nothing was reported.
bool ReportSignal(int sig, const siginfo_t* si, const ucontext_t* uc);
bool ReportInProgress();
// The class a fatal signal is reported as ("EAccessViolation" ...).
const char* SignalClassName(int sig, bool overflow);

// The dialog and delivery steps, replaceable by the later parts; the defaults do nothing more than
// leave the report in the capture folder. Return true when the report may be saved.
// ShowDialog (in the report helper) may add sections to the report (the user's reproduce text)
// and change the outcome (deliver the report, restart the program, copy the report). TakeScreenshot runs in the
// program, in a safe place only (a caught exception), and may leave "Screenshot.png" in the capture folder.
struct ReportServices {
    std::function<bool(std::string& report, const std::string& folder, TTrivaneModuleOptions& options,
                       const ReportFacts& facts, DialogOutcome& outcome)>
        ShowDialog;
    std::function<void(const std::string& folder)> TakeScreenshot;
    // In the report helper after a fatal signal or a freeze: the crashed program's windows, read
    // from the screen, into "Screenshot.png" of the capture folder.
    std::function<void(const std::string& folder, int pid, const TTrivaneModuleOptions& options)> TakeProcessScreenshot;
    // In the report helper after its screenshot, before any dialog: when the crashed program holds
    // the pointer or keyboard (an open menu), it is asked to end its display connection
    // (kReleaseDisplayMark); never for a caught exception, whose program runs on.
    std::function<void(const std::string& folder)> FreeDisplay;
    // In the program, at the safe place of a caught exception, before the helper starts: its popups
    // close and its grabs end (the thread waits for the helper, so nothing else would end them).
    std::function<void()> ReleaseInput;
    // True when the report reached its destination.
    std::function<bool(const std::string& report, const std::string& folder, const TTrivaneModuleOptions& options,
                       const ReportFacts& facts)>
        Deliver;
    // The screen (in the report helper): "1920 x 1080, 24 bit" and the logical DPI; empty when there is none.
    std::function<void(const TTrivaneModuleOptions& options, std::string& mode, std::string& dpi)> DisplayInfo;
    // Adds the sections that follow the general ones (the program's custom data) before the report
    // is shown, printed or saved.
    std::function<void(std::string& report, const std::string& folder, const TTrivaneModuleOptions& options)>
        AddSections;
    // The helper's last step before it ends.
    std::function<void()> Finish;
    // After a report shown but not sent: what went wrong on the way (ReportFacts::Notes).
    std::function<void(const TTrivaneModuleOptions& options, const std::string& notes)> ShowNotes;
    // In the program: the exception a wrapper carries (a worker's exception that a future hands on
    // in a wrapper of its own), else the exception itself. The report names the one inside.
    std::function<std::exception_ptr(std::exception_ptr)> Unwrap;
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
