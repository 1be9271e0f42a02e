/*
 * Sets up the crash reporter's Qt side. The application class passes exceptions that escape event
 * handlers to the catcher. StartAsOnlyCopy consults the single-instance guard and, for the first
 * copy, registers the guard's lock and server files with the crash handler. The freeze watchdog
 * gets its heartbeat only through the GUI event loop.
 */
#include "crash/ui/CrashApplication.h"

#include "crash/core/Catcher.h"
#include "crash/core/WebMode.h"
#include "crash/ui/Screenshot.h"
#include "platform/Messages.h"
#include "platform/SingleInstance.h"

#include <QFile>
#include <QMetaObject>
#include <QWidget>

namespace qm::crash {

TrivaneApplication::TrivaneApplication(int& argc, char** argv) : QApplication(argc, argv) {
    SetGUIApplication(true);
    PublishSecretFields(); // the report helper blanks them in its picture of our windows
    RegisterDisplayConnection();
}

bool TrivaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Only an exception the catcher reports is swallowed, and the event counts as unhandled
        // (false); any other is rethrown.
        if (!ReportCaughtException(std::current_exception())) throw;
        return false;
    }
}

// Returns true when startup goes on. On false, exitCode is 0 when another copy runs and 1 after an
// error has been shown.
bool StartAsOnlyCopy(qm::SingleInstance& guard, int& exitCode) {
    exitCode = 0;
    const qm::SingleInstance::Result result = guard.CheckInstance();
    // What another account put in the guard's way is said once, with the outcome it led to.
    QString passedOver;
    if (const QStringList notes = guard.PassedOver(); !notes.isEmpty())
        passedOver = notes.join(QLatin1Char('\n')) + QLatin1Char('\n');
    switch (result) {
    case qm::SingleInstance::Result::AnotherRuns: return false;
    case qm::SingleInstance::Result::Unresponsive:
        qm::ShowError(passedOver + guard.UnresponsiveMessage());
        exitCode = 1;
        return false;
    case qm::SingleInstance::Result::Busy:
        qm::ShowError(passedOver + qm::SingleInstance::BusyMessage());
        exitCode = 1;
        return false;
    case qm::SingleInstance::Result::First:
        // Only the first copy owns these files, so only it tells the crash handler about them, as
        // encoded file names.
        SetFilesReleasedOnFatalCrash(QFile::encodeName(guard.LockFilePath()).toStdString(),
                                     QFile::encodeName(guard.ServerPath()).toStdString());
        break;
    case qm::SingleInstance::Result::Unavailable: break;
    }
    // Only First and Unavailable reach this line, so the warning can say startup went on.
    if (!passedOver.isEmpty()) qm::ShowWarning(passedOver + QStringLiteral("程序没有使用这些文件夹和文件，照常启动。"));
    return true;
}

void TellWhenReportsCantBeKept() {
    if (const std::string& off = CrashReportingOffReason(); !off.empty()) qm::ShowError(QString::fromStdString(off));
}

void StartQtFreezeWatchdog(unsigned timeoutMs) {
    // A time-out of 0 means never: no watchdog at all.
    if (timeoutMs == 0) {
        StopFreezeWatchdog();
        return;
    }
    StartFreezeWatchdog(
        [] {
            auto* app = QCoreApplication::instance();
            if (!app) return;
            // The queued call runs only when the GUI event loop handles it, so a frozen loop sends
            // no heartbeat.
            QMetaObject::invokeMethod(
                app,
                [] {
                    bool shown = false;
                    // Any visible top-level widget counts as a main window.
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (w->isVisible()) shown = true;
                    SetMainWindowExists(shown);
                    FreezeHeartbeat();
                },
                Qt::QueuedConnection);
        },
        timeoutMs);
}

} // namespace qm::crash
