// Start-up: fixed formats, the single-instance guard, the location checks, then the three
// long-lived windows: the main window, the template editor and (after the main window's first
// paint) the data window. The main profile and the printer list load on threads meanwhile.
#include "app/Program.h"

#include "crash/core/Catcher.h"
#include "crash/ui/CrashApplication.h"
#include "crash/ui/ReportFlow.h"
#include "data/FrmData.h"
#include "mainwindow/LoginPassword.h"
#include "mainwindow/StartupChecks.h"
#include "mainwindow/Unit1.h"
#include "mainwindow/UpgradeChecker.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "platform/SingleInstance.h"
#include "platform/Translations.h"
#include "print/FormSet.h"
#include "print/TemplateFiles.h"
#include "upgrade/UpgradeCheck.h"
#include "upgrade/UpgradeConfig.h"
#include "upgrade/UpgradeHelper.h"

#include <QApplication>
#include <QEvent>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

namespace {

// Runs Work once, from the event loop, after Window's first paint.
class AfterFirstPaint final : public QObject {
public:
    static void Attach(QWidget* window, std::function<void()> work) {
        window->installEventFilter(new AfterFirstPaint(window, std::move(work)));
    }

private:
    AfterFirstPaint(QObject* parent, std::function<void()> work) : QObject(parent), work_(std::move(work)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && work_) {
            QMetaObject::invokeMethod(this, std::exchange(work_, nullptr), Qt::QueuedConnection);
        }
        return false;
    }
    std::function<void()> work_;
};

} // namespace

namespace qm {

int RunProgram(int argc, char** argv, const ProgramHooks& hooks) {
    if (argc == 2 && std::strcmp(argv[1], kVersionArg) == 0) {
        std::printf("%s\n", qUtf8Printable(qm::ProgramVersion()));
        return 0;
    }
    qm::SetUpProcess();
    // The crash component first: in its report-helper mode the program ends inside this call.
    qm::crash::InstallCrashDialogServices();
    qm::crash::ActivateCrashReporting(argc, argv);
    qm::crash::TrivaneApplication app(argc, argv);
    qm::InstallQtChineseTranslations();
    if (qm::crash::CrashReportingActive() && qm::crash::CurrentTrivaneLogOptions().data().FreezeActivate)
        qm::crash::StartQtFreezeWatchdog(qm::crash::CurrentTrivaneLogOptions().data().FreezeTimeout * 1000u);
    // The upgrade's helper mode swaps the program files; it runs before the single-instance guard,
    // since the old program is still ending when it starts.
    if (hooks.Started) hooks.Started();
    if (argc >= 2 && QString::fromLocal8Bit(argv[1]) == qm::kApplyUpgradeArg)
        return qm::UpgradeHelperMain(QApplication::arguments().mid(2));
    qm::SetUpgradeCheckerFactory(qm::MakeOnlineUpgradeCheck);
    // Started by the upgrade's helper, the program tells it when its first window is up.
    qm::InstallWindowUpNotice();
    // The date and time formats are the program's own (qm::ShortDateFormat, qm::LongTimeFormat);
    // nothing reads the system's regional formats.

    // A second copy asks the first to come to the front and ends before any window or file.
    qm::SingleInstance guard;
    if (int rc = 0; !qm::crash::StartAsOnlyCopy(guard, rc)) return rc;
    // Crash reports can't be kept this run (no folder takes a crash's files): said at once.
    qm::crash::TellWhenReportsCantBeKept();

    if (!qm::CheckStartLocation()) return 0;

    // The main profile is parsed and the printers are asked for while the windows are built; both
    // are waited for before the application ends.
    const qm::IniPrefetch profile(qm::MainSettingsPath());
    qm::PrefetchPrinters();
    struct PrinterPrefetchEnd {
        ~PrinterPrefetchEnd() { qm::FinishPrinterPrefetch(); }
    } printerPrefetchEnd;

    // Until the login has passed the window stays hidden: a request then raises the login dialog.
    QObject::connect(&guard, &qm::SingleInstance::activateRequested, &app,
                     [] { qm::BringToFront(Form1 && Form1->isVisible() ? Form1 : QApplication::activeModalWidget()); });

    // The main window reads the settings and tables, asks for the login password, then creates
    // the data folders and fills the cheque page's lists. A failed or cancelled login ends the
    // program before the window shows, with nothing written.
    auto form1 = std::make_unique<TForm1>(nullptr, [] { return qm::LoginAllowsStart(qm::CheckLogin()); });
    if (form1->LoginRefused) return 0;
    Form1 = form1.get();

    // The template editor holds the current template; creating it shows the cheque page's template
    // and loads its options into the main window.
    auto formSet = std::make_unique<TFormSet>(form1.get(), form1.get());
    FormSet = formSet.get();
    // The data window stays hidden until a data button opens it: it is built right after the main
    // window's first paint (the buttons find it there), so that the window shows without waiting.
    std::unique_ptr<TFrmData> frmData;
    AfterFirstPaint::Attach(form1.get(), [&frmData, form = form1.get()] {
        if (frmData) return;
        frmData = std::make_unique<TFrmData>(form);
        FrmData = frmData.get();
        frmData->Host = form;
    });

    qm::SetMessageParent(form1.get());
    if (hooks.Showing) hooks.Showing(form1.get());
    form1->show(); // the first showing checks the user's rights
    const int rc = app.exec();
    // Without the event loop nobody answers the freeze watch.
    qm::crash::StopFreezeWatchdog();

    form1->FormDestroy();
    qm::SetMessageParent(nullptr);
    FrmData = nullptr;
    frmData.reset();
    FormSet = nullptr;
    formSet.reset();
    Form1 = nullptr;
    // Crash reporting stays on to the end of the process: the windows' and the application's
    // destructors, the atexit handlers and the static destructors still run after this.
    return rc;
}

} // namespace qm
