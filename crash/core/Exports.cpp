/*
 * Exported C entries through which other modules and runtime hooks feed the crash catcher: a
 * caught language exception to report, a raise or signal to report or record, and the creation,
 * resumption and exit of threads in the tracked thread list. Each entry returns at once, or with a
 * neutral value, while crash reporting is not active. Writes to the thread list are bracketed by
 * BeginWrite and EndWrite and run under LeakCatcherPause.
 */
#include "crash/core/Exports.h"

#include "crash/core/Catcher.h"
#include "crash/core/Interpose.h"
#include "crash/core/LeakCatcher.h"

#include <exception>

namespace qm::crash {
void LinkExports() {}
} // namespace qm::crash

using namespace qm::crash;

extern "C" {

// ExceptObject must point to a std::exception_ptr, and Kind is ignored. It returns true when
// nothing was reported (inactive, null object or empty exception), otherwise the negation of
// ReportCaughtException's result.
__attribute__((visibility("default"))) bool ExceptionManager(const void* ExceptObject, const void* ExceptAddr,
                                                             uint8_t Kind, const void* ModuleHandle) {
    (void)Kind;
    if (!CrashReportingActive() || !ExceptObject) return true;
    const auto& e = *static_cast<const std::exception_ptr*>(ExceptObject);
    if (!e) return true;
    // A null ExceptAddr leaves the address CurrentRaiseCopy already holds.
    if (ExceptAddr) CurrentRaiseCopy().Address = reinterpret_cast<uint64_t>(ExceptAddr);
    // The report takes the options the handing library published.
    return !ReportCaughtException(e, reinterpret_cast<uint64_t>(ModuleHandle));
}

__attribute__((visibility("default"))) void TrivaneLog_CallGeneralRaise(uint32_t Code, uint32_t Flags,
                                                                        uint32_t ArgumentCount, const void* Frame,
                                                                        const uintptr_t* Arguments) {
    (void)Flags;
    if (!CrashReportingActive()) return;
    // The first argument is taken as the raise address, or 0 when there are no arguments. Flags
    // are ignored.
    const uint64_t address = ArgumentCount >= 1 && Arguments ? Arguments[0] : 0;
    RecordRaise(address, reinterpret_cast<uint64_t>(Frame), Code == QM_LANGUAGE_EXCEPTION_CODE);
}

__attribute__((visibility("default"))) const char* TrivaneLog_CallExceptObject(const siginfo_t* ExceptionRecord,
                                                                               const ucontext_t* Context, bool Report) {
    // The language-exception mark is cleared before any report. With Report false only the
    // faulting instruction and stack pointers from the context are recorded, and the signal's
    // class name is returned in every non-null case.
    if (!ExceptionRecord || !Context) return nullptr;
    SetLastLanguageException(false);
    if (!CrashReportingActive()) return SignalClassName(ExceptionRecord->si_signo, false);
    if (Report) ReportSignal(ExceptionRecord->si_signo, ExceptionRecord, Context);
    else
        RecordRaise(static_cast<uint64_t>(Context->uc_mcontext.gregs[REG_RIP]),
                    static_cast<uint64_t>(Context->uc_mcontext.gregs[REG_RSP]), false);
    return SignalClassName(ExceptionRecord->si_signo, false);
}

__attribute__((visibility("default"))) uint8_t TrivaneLog_LastVornException() { return LastLanguageException(); }

__attribute__((visibility("default"))) void TrivaneLog_CallCreateThread(const TrivaneThreadEntry* Entry) {
    if (!CrashReportingActive() || !Entry) return;
    LeakCatcherPause pause;
    TTrivaneThreadsList& list = TrackedThreads();
    // Ended threads are purged before the new entry is appended, a copy of Entry.
    list.PurgeEnded();
    list.BeginWrite();
    *list.NewEntry(true) = *Entry;
    list.EndWrite();
}

__attribute__((visibility("default"))) void TrivaneLog_CallResumeThread(uint64_t Handle,
                                                                        const TrivaneThreadEntry* Entry) {
    // Skipped while a report is in progress, and an unknown handle changes nothing.
    if (!CrashReportingActive() || !Entry || ReportInProgress()) return;
    LeakCatcherPause pause;
    TTrivaneThreadsList& list = TrackedThreads();
    list.BeginWrite();
    const int i = list.IndexOfHandle(Handle);
    if (i >= 0) {
        TrivaneThreadEntry* e = list.GetItem(static_cast<size_t>(i));
        *e = *Entry;
        // Set after the copy, so the value in Entry cannot override it.
        e->ForeignStackCopy = 1;
    }
    list.EndWrite();
}

__attribute__((visibility("default"))) void TrivaneLog_CallExitThread() {
    if (!CrashReportingActive()) return;
    LeakCatcherPause pause;
    // Removes only the calling thread's entry.
    TrackedThreads().DeleteCurrentThread();
}

} // extern "C"
