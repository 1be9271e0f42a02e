#pragma once
// Connects the crash dialogs and the delivery to the exception flow's report services. The report
// helper has no window of its own: it opens a QApplication on demand when a dialog is asked for
// and a display is there.
namespace qm::crash {

// Installs the dialog and delivery services; call before ActivateCrashReporting (the report
// helper runs inside it). For tests under a virtual display: QM_CRASH_DIALOG_ANSWER=dontsend closes
// a shown dialog without sending, and QM_CRASH_DIALOG_SEEN names a file that gets a line per
// dialog closed so ("detailed" or "reproduce", and " screenshot" when that box was checked);
// QM_CRASH_DIALOG_REPRODUCE is typed into a dialog's text box first.
void InstallCrashDialogServices();

// The dialog type of the options (0 none, 1 as configured, 2 message box, 3 classic, 4 detailed)
// as the dialogs' state counts it (0 none, 1 message box, 2 classic, 3 detailed).
unsigned char DialogStateType(unsigned char optionsType);

} // namespace qm::crash
