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
#include "platform/TextFile.h"
#include "platform/Translations.h"
#include "print/FormSet.h"
#include "print/TemplateFiles.h"
#include "upgrade/StartHandShake.h"
#include "upgrade/UpgradeCheck.h"
#include "upgrade/UpgradeConfig.h"
#include "upgrade/UpgradeHelper.h"

#include <QApplication>
#include <QEvent>
#include <QFile>

#include <unistd.h>

#include <cerrno>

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

// What an upgrade left (StartHandShake): false when this start ends here, with Rc.
bool GoOnAfterUpgrade(qm::StartHandShake& handShake, const QString& programFile, char** argv, int& rc) {
    rc = 0;
    switch (handShake.Judge()) {
    case qm::StartHandShake::Verdict::Go: return true;
    case qm::StartHandShake::Verdict::Upgrading:
        qm::ShowInformation(qm::StartHandShake::UpgradingMessage());
        return false;
    case qm::StartHandShake::Verdict::Unreadable: qm::ShowWarning(handShake.Why()); return true;
    case qm::StartHandShake::Verdict::AskRestore: break;
    }
    if (!qm::AskYesNo(qm::StartHandShake::RestoreQuestion())) return true;
    if (QString why; !handShake.RestoreOld(&why)) {
        qm::ShowWarning(QStringLiteral("无法恢复旧版程序（%1），这次启动的仍是新版程序。").arg(why));
        return true;
    }
    // The old program in this process's place: nothing of this start is held yet.
    ::execv(QFile::encodeName(programFile).constData(), argv);
    qm::ShowWarning(
        QStringLiteral("旧版程序已经恢复，但无法启动它（%1），请手动启动。").arg(qm::SystemErrorText(errno)));
    rc = 1;
    return false;
}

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
    // What an upgrade left: a swap under way, or a new program that never came up.
    const QString programFile = QCoreApplication::applicationFilePath();
    qm::StartHandShake handShake(programFile);
    if (int rc = 0; !GoOnAfterUpgrade(handShake, programFile, argv, rc)) return rc;
    // The date and time formats are the program's own (qm::ShortDateFormat, qm::LongTimeFormat);
    // nothing reads the system's regional formats.

    // A second copy asks the first to come to the front and ends before any window or file.
    qm::SingleInstance guard;
    if (int rc = 0; !qm::crash::StartAsOnlyCopy(guard, rc)) return rc;
    handShake.BeginTry();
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
    auto form1 = std::make_unique<TForm1>(nullptr, [&handShake] {
        return qm::LoginAllowsStart(qm::CheckLogin(QString(), [&handShake] { handShake.NoteLoginPrompt(); }));
    });
    if (form1->LoginRefused) {
        handShake.NoteLoginRefused();
        return 0;
    }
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
    // Started after an upgrade, the program counts as working once this window has been up a while.
    handShake.ConfirmAfterFirstPaint(form1.get());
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
