#include "crash/ui/ReportFlow.h"

#include "crash/core/AttachmentNames.h"
#include "crash/core/Catcher.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/CustomData.h"
#include "crash/core/Options.h"
#include "crash/delivery/Delivery.h"
#include "crash/ui/CrashDialogs.h"
#include "crash/ui/ReportDialogData.h"
#include "crash/ui/ReportSections.h"
#include "crash/ui/Screenshot.h"
#include "crash/ui/SendProgressWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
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

// The user's screenshot choice, from the dialog to the delivery (the helper reports once).
bool gAttachScreenshot = false;

std::string ScreenshotInCapture(const std::string& folder) { return folder + "/Screenshot.png"; }

// The program's custom data follows the general sections, whether a dialog shows or not.
void AddSectionsService(std::string& report, const std::string& folder, const TTrivaneModuleOptions& options) {
    ReportSectionWriter writer({&report});
    writer.InsertReportListSection(writer.NextSection(), options.ExpandedText(91), ReadCustomReportDataFile(folder));
}

bool ShowDialogService(std::string& report, const std::string& folder, TTrivaneModuleOptions& options, bool& send,
                       bool& restart) {
    CrashDialogState state;
    gAttachScreenshot = false;
    state.AttachScreenshot = std::filesystem::exists(ScreenshotInCapture(folder));
    state.DialogType = DialogStateType(options.data().DialogType);
    if (state.DialogType == 0) return true;
    // No display, or one nobody looks at: the report is kept, nothing is sent.
    if (!EnsureApplication()) return true;
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal") return true;
    CrashDialogData data = DialogDataFromReport(report, options);
    data.ReportTexts = {&report};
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
                        const auto* shot = d->findChild<QCheckBox*>("screenshot");
                        std::fputs(dynamic_cast<DetailedCrashDialog*>(d) ? "detailed"
                                   : dynamic_cast<ReproduceDialog*>(d)   ? "reproduce"
                                                                         : "other",
                                   f);
                        std::fputs(shot && shot->isVisible() && shot->isChecked() ? " screenshot\n" : "\n", f);
                        std::fclose(f);
                    }
                const QString rows = qEnvironmentVariable("QM_CRASH_DIALOG_ROWS");
                auto* tabs = d->findChild<QTabWidget*>("tabs");
                if (!rows.isEmpty() && tabs)
                    if (FILE* f = std::fopen(rows.toLocal8Bit().constData(), "a")) {
                        // Every page made, then the rows of each list page in tab order.
                        for (int i = 0; i < tabs->count(); ++i) tabs->setCurrentIndex(i);
                        for (int i = 0; i < tabs->count(); ++i)
                            if (auto* list = tabs->widget(i)->findChild<QTreeView*>("list"))
                                std::fprintf(f, "%d ", list->model()->rowCount());
                        std::fputs("\n", f);
                        std::fclose(f);
                    }
                const QString repro = qEnvironmentVariable("QM_CRASH_DIALOG_REPRODUCE");
                if (auto* edit = d->findChild<QPlainTextEdit*>(); edit && !repro.isEmpty()) edit->setPlainText(repro);
                d->reject();
            }
        });
        answer->start();
    }
    CrashDialogEvents events;
    DefaultCrashDialogs().ShowExceptionDialog(true, data, options, state, events);
    DefaultCrashDialogs().ShowReproduceDialog(data, options, state);
    // How it happened goes after the general sections, numbered on from them.
    if (!options.data().ReproduceText.empty()) {
        ReportSectionWriter writer({&report});
        writer.InsertReportSection(writer.NextSection(), options.ExpandedText(123), options.data().ReproduceText);
    }
    send = state.Send && !state.Failed;
    restart = state.RestartRequested;
    gAttachScreenshot = send && state.AttachScreenshot;
    return true;
}

void TakeScreenshotService(const std::string& folder) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread() || !CrashReportingActive()) return;
    const TTrivaneModuleOptions& options = CurrentTrivaneLogOptions();
    if (!(options.data().AttachmentSet & 0x10)) return;
    const QImage image = TakeScreenshot(ScreenshotRequestFromOptions(options));
    if (!image.isNull()) SaveScreenshotToFile(ScreenshotInCapture(folder), image);
}

void DeliverService(const std::string& report, const std::string& folder, const TTrivaneModuleOptions& options) {
    DeliveryInput in;
    in.Options = &options;
    in.Names.Options = &options;
    in.Names.TempFolder = GetTempFolder();
    in.Names.ComputerName = ComputerNameForFile();
    in.Names.ExceptionTime = std::time(nullptr);
    in.Names.ProcessID = static_cast<int>(getpid());
    in.ReportText = report;
    // The screenshot taken at the exception goes along only when the user left its box checked.
    const std::string shot = GetScreenshotFileName(in.Names);
    std::error_code ignored;
    if (gAttachScreenshot && !shot.empty() &&
        std::filesystem::copy_file(ScreenshotInCapture(folder), shot, std::filesystem::copy_options::overwrite_existing,
                                   ignored))
        in.Names.ScreenshotTaken = true;
    DeliverWithProgressWindow(std::move(in));
}

// The screen the helper's dialogs would use, in device pixels. The window system is opened only when
// a dialog will open it anyway or when it is a virtual one: a display that can't be reached ends
// the process that opens it, and the report must not be lost for a field.
void DisplayInfoService(const TTrivaneModuleOptions& options, std::string& mode, std::string& dpi) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool virtualScreen = platform == "offscreen" || platform == "minimal";
    if (!QCoreApplication::instance() && DialogStateType(options.data().DialogType) == 0 && !virtualScreen) return;
    if (!EnsureApplication()) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QSize size = screen->geometry().size() * screen->devicePixelRatio();
    mode = std::to_string(size.width()) + " x " + std::to_string(size.height()) + ", " +
           std::to_string(screen->depth()) + " bit";
    dpi = std::to_string(qRound(screen->logicalDotsPerInchY()));
}

} // namespace

DeliveryResult DeliverWithProgressWindow(DeliveryInput in) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread() || !in.Options) return SendReportNow(in);
    const bool ownThread = in.Options->data().AttachmentSet & 0x80;
    std::unique_ptr<SendProgressWindow> window = ShowSendDialog(*in.Options, !ownThread);
    if (window) in.Hooks.Progress = window->Sink();
    DeliveryResult result;
    QEventLoop loop;
    // The quit is queued behind the worker's last window updates (its close among them); posted
    // before exec starts, it waits in the queue.
    std::thread worker([&] {
        result = SendReportNow(in);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return result;
}

void InstallCrashDialogServices() {
    ReportServices services;
    services.ShowDialog = ShowDialogService;
    services.Deliver = DeliverService;
    services.TakeScreenshot = TakeScreenshotService;
    services.TakeProcessScreenshot = TakeProcessScreenshotService;
    services.DisplayInfo = DisplayInfoService;
    services.AddSections = AddSectionsService;
    SetReportServices(std::move(services));
}

} // namespace qm::crash
