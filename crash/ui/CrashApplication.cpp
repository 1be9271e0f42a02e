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
        if (!ReportCaughtException(std::current_exception())) throw;
        return false;
    }
}

bool StartAsOnlyCopy(qm::SingleInstance& guard, int& exitCode) {
    exitCode = 0;
    switch (guard.CheckInstance()) {
    case qm::SingleInstance::Result::AnotherRuns: return false;
    case qm::SingleInstance::Result::Unresponsive:
        qm::ShowError(guard.UnresponsiveMessage());
        exitCode = 1;
        return false;
    case qm::SingleInstance::Result::Busy:
        qm::ShowError(qm::SingleInstance::BusyMessage());
        exitCode = 1;
        return false;
    case qm::SingleInstance::Result::First:
        SetFilesReleasedOnFatalCrash(QFile::encodeName(guard.LockFilePath()).toStdString(),
                                     QFile::encodeName(guard.ServerPath()).toStdString());
        return true;
    case qm::SingleInstance::Result::Unavailable: return true;
    }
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
            QMetaObject::invokeMethod(
                app,
                [] {
                    bool shown = false;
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
