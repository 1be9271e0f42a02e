#pragma once
// The Qt side of the crash catcher: exceptions escaping event handlers, and the heartbeat of the
// frozen-application watchdog.
#include <QApplication>

namespace qm {
class SingleInstance;
}

namespace qm::crash {

class TrivaneApplication : public QApplication {
public:
    TrivaneApplication(int& argc, char** argv);
    // An exception leaving an event handler is reported here, where Qt would end the program.
    bool notify(QObject* receiver, QEvent* event) override;
};

// The program's single-instance check: false when this copy must end, with its exit code (another
// copy came to the front, or it can't answer and the user is told why). The first copy gives its
// lock and socket up when it crashes, before it waits for its report: it can never answer then.
bool StartAsOnlyCopy(qm::SingleInstance& guard, int& exitCode);

// Says at start, in a message, when no folder takes a crash's files: reports can't be kept this run.
void TellWhenReportsCantBeKept();

// Starts the watchdog with the freeze time-out; the heartbeat runs on the GUI thread and also
// tells whether a main window is showing.
void StartQtFreezeWatchdog(unsigned timeoutMs);

} // namespace qm::crash
