#include "crash/ui/ReportFlow.h"

#include "crash/core/AttachmentNames.h"
#include "crash/core/Catcher.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/Options.h"
#include "crash/delivery/Delivery.h"
#include "crash/ui/CrashDialogs.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace qm::crash {

unsigned char DialogStateType(unsigned char optionsType) {
    switch (optionsType) {
    case 2: return 1;
    case 1: // "as configured" has nothing more specific here: the classic dialog
    case 3: return 2;
    case 4: return 3;
    default: return 0;
    }
}

namespace {

// A display to open windows on: a platform named in the environment or an X/Wayland display.
bool DisplayAvailable() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QApplication* EnsureApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    if (QCoreApplication::instance() || !DisplayAvailable()) return nullptr;
    static int argc = 1;
    static char name[] = "qilmora-crash-report";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(argc, argv);
    return app.get();
}

bool ShowDialogService(const std::string& report, TTrivaneModuleOptions& options, bool& send, bool& restart) {
    CrashDialogState state;
    state.DialogType = DialogStateType(options.data().DialogType);
    if (state.DialogType == 0) return true;
    // No display, or one nobody looks at: the report is kept, nothing is sent.
    if (!EnsureApplication()) return true;
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal") return true;
    CrashDialogData data;
    data.GeneralText = report;
    std::unique_ptr<QTimer> answer;
    if (qgetenv("QM_CRASH_DIALOG_ANSWER") == "dontsend") {
        answer = std::make_unique<QTimer>();
        answer->setInterval(200);
        QObject::connect(answer.get(), &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = dynamic_cast<CrashDialogBase*>(w);
                if (!d || !d->isVisible() || !d->WasPainted()) continue;
                const QString seen = qEnvironmentVariable("QM_CRASH_DIALOG_SEEN");
                if (!seen.isEmpty())
                    if (FILE* f = std::fopen(seen.toLocal8Bit().constData(), "a")) {
                        std::fputs(dynamic_cast<DetailedCrashDialog*>(d) ? "detailed\n" : "other\n", f);
                        std::fclose(f);
                    }
                d->reject();
            }
        });
        answer->start();
    }
    CrashDialogEvents events;
    DefaultCrashDialogs().ShowExceptionDialog(true, data, options, state, events);
    send = state.Send && !state.Failed;
    restart = state.RestartRequested;
    return true;
}

void DeliverService(const std::string& report, const std::string& /*folder*/, const TTrivaneModuleOptions& options) {
    DeliveryInput in;
    in.Options = &options;
    in.Names.Options = &options;
    in.Names.TempFolder = GetTempFolder();
    in.Names.ComputerName = ComputerNameForFile();
    in.Names.ExceptionTime = std::time(nullptr);
    in.Names.ProcessID = static_cast<int>(getpid());
    in.ReportText = report;
    SendReportNow(in);
}

} // namespace

void InstallCrashDialogServices() {
    ReportServices services;
    services.ShowDialog = ShowDialogService;
    services.Deliver = DeliverService;
    SetReportServices(std::move(services));
}

} // namespace qm::crash
