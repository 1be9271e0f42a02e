#pragma once
// Connects the crash dialogs and the delivery to the exception flow's report services. The report
// helper has no window of its own: it opens a QApplication on demand when a dialog is asked for
// and a display is there.
namespace qm::crash {

struct DeliveryInput;
struct DeliveryResult;

// Installs the dialog and delivery services; call before ActivateCrashReporting (the report
// helper runs inside it).
void InstallCrashDialogServices();

// Called on the GUI thread every 200 ms while a dialog or box of the report is open. The program
// sets none; test fixtures set one that answers the dialogs (then dialogs open on a virtual screen
// too).
using DialogWatcher = void (*)();
void SetDialogWatcher(DialogWatcher watcher);

// The options' dialog type (0 none, 1 message box, 2 classic, 3 detailed) as the dialogs' state
// counts it; larger values mean the detailed dialog.
unsigned char DialogStateType(unsigned char optionsType);

// Delivers on a worker thread while this thread (the GUI thread) keeps processing events and shows
// the send-progress window when the options ask for it (in front of the program, or in the corner
// when the options send in a thread of their own); the worker updates the window through queued
// calls and the window closes at the end. Without a GUI thread the delivery runs in place.
DeliveryResult DeliverWithProgressWindow(DeliveryInput in);

} // namespace qm::crash
