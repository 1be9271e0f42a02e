#pragma once
// The Qt side of the crash catcher: exceptions escaping event handlers, and the heartbeat of the
// frozen-application watchdog.
#include <QApplication>

namespace qm::crash {

class TrivaneApplication : public QApplication {
public:
    TrivaneApplication(int& argc, char** argv);
    // An exception leaving an event handler is reported here, where Qt would end the program.
    bool notify(QObject* receiver, QEvent* event) override;
};

// Starts the watchdog with the freeze time-out; the heartbeat runs on the GUI thread and also
// tells whether a main window is showing.
void StartQtFreezeWatchdog(unsigned timeoutMs);

} // namespace qm::crash
