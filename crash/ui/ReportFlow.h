#pragma once
// Connects the crash dialogs and the delivery to the exception flow's report services. The report
// helper has no window of its own: it opens a QApplication on demand when a dialog is asked for
// and a display is there.
namespace qm::crash {

struct DeliveryInput;
struct DeliveryResult;

// Installs the dialog and delivery services; call before ActivateCrashReporting (the report
// helper runs inside it). For tests (also on the offscreen platform): QM_CRASH_DIALOG_ANSWER=dontsend
// closes a shown dialog without sending, =send sends from it (QM_CRASH_DIALOG_RESTART=1 also takes
// the restart offer), =wait leaves it open; QM_CRASH_DIALOG_SEEN names a file that gets a line per
// dialog answered ("detailed", "classic", "reproduce", "messagebox" or "result" with the box's text
// on a line of its own, and " screenshot" when that box was checked);
// QM_CRASH_DIALOG_REPRODUCE is typed into a dialog's text box first; QM_CRASH_DIALOG_ROWS names a
// file that gets the row counts of the detailed dialog's list pages.
void InstallCrashDialogServices();

// The options' dialog type (0 none, 1 message box, 2 classic, 3 detailed) as the dialogs' state
// counts it; larger values mean the detailed dialog.
unsigned char DialogStateType(unsigned char optionsType);

// Delivers on a worker thread while this thread (the GUI thread) keeps processing events and shows
// the send-progress window when the options ask for it (in front of the program, or in the corner
// when the options send in a thread of their own); the worker updates the window through queued
// calls and the window closes at the end. Without a GUI thread the delivery runs in place.
DeliveryResult DeliverWithProgressWindow(DeliveryInput in);

} // namespace qm::crash
