// Start-up: fixed formats, the single-instance guard, the location checks, then the main window.
#include "mainwindow/LoginPassword.h"
#include "mainwindow/StartupChecks.h"
#include "platform/Messages.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The date and time formats are the program's own (qm::ShortDateFormat, qm::LongTimeFormat);
    // nothing reads the system's regional formats.

    // A second copy asks the first to come to the front and ends before any window or file.
    qm::SingleInstance guard;
    if (guard.CheckInstance() == qm::SingleInstance::Result::AnotherRuns) return 0;

    if (!qm::CheckStartLocation()) return 0;

    QMainWindow w;
    w.setWindowTitle(qm::ApplicationTitle);
    w.resize(1000, 700);
    // Until the login has passed the window stays hidden: a request then raises the login dialog.
    QObject::connect(&guard, &qm::SingleInstance::activateRequested, &w, [&w] {
        qm::BringToFront(w.isVisible() ? &w : QApplication::activeModalWidget());
    });

    // The login ends the program before the window shows when it fails or is cancelled.
    if (!qm::LoginAllowsStart(qm::CheckLogin())) return 0;
    if (!qm::CheckAdminRights()) return 0;
    qm::SetMessageParent(&w);
    w.show();
    return app.exec();
}
