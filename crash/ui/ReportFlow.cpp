#include "crash/ui/ReportFlow.h"

#include "crash/core/AttachmentNames.h"
#include "crash/core/Capture.h"
#include "crash/core/Catcher.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/CustomData.h"
#include "crash/core/Events.h"
#include "crash/core/LogFile.h"
#include "crash/core/Options.h"
#include "crash/core/Process.h"
#include "crash/delivery/Delivery.h"
#include "crash/delivery/Socket.h"
#include "crash/ui/CrashDialogs.h"
#include "crash/ui/ReportDialogData.h"
#include "crash/ui/ReportSections.h"
#include "crash/ui/Screenshot.h"
#include "crash/ui/SendProgressWindow.h"
#include "crash/ui/WindowHelpers.h"
#include "platform/Translations.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QException>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qm::crash {

unsigned char DialogStateType(unsigned char optionsType) { return optionsType > 3 ? 3 : optionsType; }

namespace {

// Whether the X server of DISPLAY takes a connection now (it may have gone with the session).
bool XDisplayReachable() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    // A server whose last client just left (the screenshot's connection) may be resetting and turn a
    // connection away for a moment: a few tries before the display counts as gone.
    for (int attempt = 0;; ++attempt) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const int error = c ? xcb_connection_has_error(c) : -1;
        if (c) xcb_disconnect(c);
        if (error == 0) return true;
        if (attempt == 4) {
            std::fprintf(stderr, "The X display %s can't be reached (connection error %d).\n",
                         qgetenv("DISPLAY").constData(), error);
            return false;
        }
        QThread::msleep(100u << attempt);
    }
}

// Whether the Wayland compositor's socket is there.
bool WaylandDisplayThere() {
    const QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty()) return false;
    const QString path = name.startsWith('/') ? name : qEnvironmentVariable("XDG_RUNTIME_DIR") + '/' + name;
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A display to open windows on: a virtual platform named in the environment, or an X or Wayland
// display that is there. Qt ends a process whose display it can't reach, so a display gone with
// the session (a logout, a lost remote connection) counts as none: the report is delivered
// without a dialog then.
bool DisplayAvailable() {
    static const bool available = [] {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (platform.startsWith("xcb")) return XDisplayReachable();
        if (platform.startsWith("wayland")) return WaylandDisplayThere();
        if (!platform.isEmpty()) return true;
        return XDisplayReachable() || WaylandDisplayThere();
    }();
    return available;
}

// The helper's own application, when it made one.
std::unique_ptr<QApplication> gHelperApp;
// The report was put on the clipboard: the window system keeps it only while its owner lives.
bool gClipboardUsed = false;

QApplication* EnsureApplication(const TTrivaneModuleOptions& options) {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    if (QCoreApplication::instance() || !DisplayAvailable()) return nullptr;
    static int argc = 1;
    static char name[] = "qilmora-crash-report";
    static char* argv[] = {name, nullptr};
    gHelperApp = std::make_unique<QApplication>(argc, argv);
    // Qt's own words (a box's "OK") in the language of the options' texts, as in the program.
    if (QString::fromStdString(options.data().Language).compare(QStringLiteral("Chinese"), Qt::CaseInsensitive) == 0)
        InstallQtChineseTranslations();
    return gHelperApp.get();
}

void CopyToClipboardService(const std::string& text) {
    CopyTextToClipboard(text);
    gClipboardUsed = true;
}

// The helper ends with _exit: an application that owns the clipboard is closed first, so that the
// desktop's clipboard manager takes the text over.
void FinishService() {
    if (gClipboardUsed && gHelperApp) gHelperApp.reset();
}

std::string ScreenshotInCapture(const std::string& folder) { return folder + "/Screenshot.png"; }

// The program's custom data follows the general sections, whether a dialog shows or not.
void AddSectionsService(std::string& report, const std::string& folder, const TTrivaneModuleOptions& options) {
    ReportSectionWriter writer({&report});
    writer.InsertReportListSection(writer.NextSection(), options.ExpandedText(msg::CustomInfoHeader),
                                   ReadCustomReportDataFile(folder));
}

// Called every 200 ms while one of our windows is open; none in the program (a test fixture sets
// one that answers the dialogs).
DialogWatcher gDialogWatcher = nullptr;

// The capture folder of the report the helper works on: its mark tells the waiting program that a
// dialog waits for the user (no time limit then).
std::string gUserWaitMark;
int gUserWaits = 0;
// Whether our windows can get the pointer and keys: probed until they can. While another client
// holds them (a program that runs on after a freeze with its menu open, a screen locker) the mark
// is left alone, and the waiting program's time limit holds: no wait without end on input nobody
// can give.
bool gInputFree = false;

void touchUserWaitMark() {
    if (gUserWaitMark.empty()) return;
    if (!gInputFree) gInputFree = !DisplayInputHeld();
    if (!gInputFree) return;
    const int fd = ::open(gUserWaitMark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    ::futimens(fd, nullptr);
    ::close(fd);
}

// While a dialog or box is open: the test's watcher, and the mark touched from the GUI thread (a
// helper whose GUI thread hangs stops touching it, and its time limit applies again).
class DialogWait {
public:
    DialogWait() {
        if (gDialogWatcher) {
            watcher_.setInterval(200);
            QObject::connect(&watcher_, &QTimer::timeout, [] { gDialogWatcher(); });
            watcher_.start();
        }
        ++gUserWaits;
        touchUserWaitMark();
        heartbeat_.setInterval(kUserWaitTouchSeconds * 1000);
        QObject::connect(&heartbeat_, &QTimer::timeout, [] { touchUserWaitMark(); });
        heartbeat_.start();
    }
    ~DialogWait() {
        if (--gUserWaits == 0 && !gUserWaitMark.empty()) ::unlink(gUserWaitMark.c_str());
    }
    DialogWait(const DialogWait&) = delete;
    DialogWait& operator=(const DialogWait&) = delete;

private:
    QTimer watcher_, heartbeat_;
};

std::unique_ptr<DialogWait> startWatching() { return std::make_unique<DialogWait>(); }

// A display somebody looks at: a virtual one only when a test answers what opens there.
bool ScreenSeen() {
    const QString platform = QGuiApplication::platformName();
    return (platform != "offscreen" && platform != "minimal") || gDialogWatcher;
}

// The box that tells how a report fared (GUI thread).
void showResultBox(const std::string& caption, const std::string& text, bool success) {
    QMessageBox box(success ? QMessageBox::Information : QMessageBox::Critical, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.setObjectName("resultBox");
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    const std::unique_ptr<DialogWait> watching = startWatching();
    box.exec();
}

// What went wrong on the way to an unsent report (the log moved to the fallback folder ...).
void ShowNotesService(const TTrivaneModuleOptions& options, const std::string& notes) {
    if (!EnsureApplication(options) || !ScreenSeen()) return;
    showResultBox(options.ExpandedText(msg::Information), notes, true);
}

// The dialogs' calls into the program's handlers (registered before activation, so the helper has
// them too): the custom button, and a restart request they may veto (the dialog then shows again).
class HelperDialogEvents : public CrashDialogEvents {
public:
    explicit HelperDialogEvents(const ReportFacts& facts) {
        params_.ClassName = facts.ClassName;
        params_.Message = facts.Message;
    }
    bool CustomButton() override {
        bool close = false;
        RaiseCustomButtonClick(params_, close);
        return close;
    }
    void RestartRequested(bool& request) override { RaiseExceptionActionNotify(params_, 8, request); }

private:
    TExceptNotifyParams params_;
};

// Said first when the crash happened in an earlier run of the program, with when.
std::string EarlierRunText(int64_t time, const TTrivaneModuleOptions& options) {
    std::tm local{};
    const std::time_t t = static_cast<std::time_t>(time);
    localtime_r(&t, &local);
    char when[40];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    if (QString::fromStdString(options.data().Language).compare(QStringLiteral("Chinese"), Qt::CaseInsensitive) == 0)
        return std::string("程序在之前的一次运行中出错（") + when + "）：\n";
    return std::string("The program failed in an earlier run (") + when + "):\n";
}

bool ShowDialogService(std::string& report, const std::string& folder, TTrivaneModuleOptions& options,
                       const ReportFacts& facts, DialogOutcome& outcome) {
    gUserWaitMark = folder + "/" + kUserWaitMark;
    CrashDialogState state;
    state.AttachScreenshot = outcome.AttachScreenshot && std::filesystem::exists(ScreenshotInCapture(folder));
    state.DialogType = DialogStateType(facts.DialogType);
    state.Send = outcome.Send;
    state.CopyToClipboard = true; // the detailed dialog's box decides
    if (state.DialogType == 0) return true;
    // No display at all (it went with the session): the report goes by the configured ways
    // without a dialog, and the standard error says so.
    if (!QCoreApplication::instance() && !DisplayAvailable()) {
        std::fprintf(stderr, "%s\n",
                     (outcome.Send ? "No display for the crash dialog: the report is stored and sent without asking."
                                   : "No display for the crash dialog: the report is stored; no way to send it is "
                                     "set."));
        return true;
    }
    // A display nobody looks at (unless a test answers): the report is kept; a dialog that would
    // have asked sends nothing.
    auto unseen = [&] {
        if (state.DialogType != 1) outcome.Send = false;
        return true;
    };
    if (!EnsureApplication(options) || !ScreenSeen()) return unseen();
    CrashDialogData data = DialogDataFromReport(report, options);
    data.ReportTexts = {&report};
    // A crash an earlier run left: this run has had no report yet, so nothing offers a restart.
    data.ExceptionsHandled = facts.EarlierRun ? 0 : facts.ExceptionsHandled;
    if (!facts.ShownMessage.empty()) data.ExceptionMessage = facts.ShownMessage;
    data.ExceptionMessage = MessageForUser(data.ExceptionMessage, options);
    if (facts.EarlierRun) data.ExceptionMessage = EarlierRunText(facts.Time, options) + data.ExceptionMessage;
    const std::unique_ptr<DialogWait> watching = startWatching();
    HelperDialogEvents events(facts);
    DefaultCrashDialogs().ShowExceptionDialog(true, data, options, state, events);
    DefaultCrashDialogs().ShowReproduceDialog(data, options, state);
    // How it happened goes after the general sections, numbered on from them.
    if (!options.data().ReproduceText.empty()) {
        ReportSectionWriter writer({&report});
        writer.InsertReportSection(writer.NextSection(), options.ExpandedText(msg::ReproduceCaption),
                                   options.data().ReproduceText);
    }
    outcome.Send = state.Send && !state.Failed;
    outcome.Restart = state.RestartRequested;
    outcome.Copy =
        state.CopyToClipboard && facts.DialogType == 3 && (options.data().ExceptionDialogOptions & kCopyShown);
    outcome.AttachScreenshot = outcome.Send && state.AttachScreenshot;
    if (outcome.Copy) CopyToClipboardService(report);
    return true;
}

void TakeScreenshotService(const std::string& folder) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread() || !CrashReportingActive()) return;
    const TTrivaneModuleOptions& options = CurrentTrivaneLogOptions();
    if (!(options.data().AttachmentSet & kAttachScreenshot)) return;
    const QImage image = TakeScreenshot(ScreenshotRequestFromOptions(options));
    if (!image.isNull()) SaveScreenshotToFile(ScreenshotInCapture(folder), image);
}

bool DeliverService(const std::string& report, const std::string& folder, const TTrivaneModuleOptions& options,
                    const ReportFacts& facts) {
    gUserWaitMark = folder + "/" + kUserWaitMark; // the result box waits for the user
    // Servers with certificates of the organisation's own authority.
    if (const char* ca = std::getenv("SSL_CERT_FILE"); ca && *ca) SetTrustedCAFile(ca);
    DeliveryInput in;
    in.Options = &options;
    in.Names.Options = &options;
    // The temporary files live in the capture's private folder and go with it.
    in.Names.TempFolder = folder + "/send";
    if (!ForceFolders(in.Names.TempFolder, 0700)) return false;
    in.Names.ComputerName = ComputerNameForFile();
    in.Names.ExceptionTime = facts.Time ? static_cast<std::time_t>(facts.Time) : std::time(nullptr);
    in.Names.ProcessID = facts.Pid;
    in.Names.LogFileName = ExtractFileName(facts.LogFile.empty() ? ResolveLogFilePath(options) : facts.LogFile);
    in.ReportText = report;
    in.Notes = facts.Notes;
    in.LogFolder = facts.LogFile.empty() ? std::string() : ExtractFolder(facts.LogFile);
    in.ProgramVersion = GetApplicationVersion();
    in.ExceptionClass = facts.ClassName;
    in.ReportID = facts.ReportID;
    in.ExceptionMessage = facts.Message;
    in.OSType = GetOSName();
    in.OSBuild = GetOSBuildNumber();
    // The XML form of the report travels with it when the options ask for it (of the whole log
    // when they keep the whole log text).
    if (options.data().AttachmentSet & kAttachXmlReport) {
        TLogFile log((options.data().AttachmentSet & kAttachWholeLog) ? facts.LogFile : std::string());
        if (log.Reports.empty()) log.Reports = {report + "\r\n\r\n\r\n"};
        in.XMLLogText = log.GetXML();
    }
    // The screenshot taken at the exception goes along only when the user left its box checked.
    const std::string shot = GetScreenshotFileName(in.Names);
    std::error_code ignored;
    if (facts.AttachScreenshot && !shot.empty() &&
        std::filesystem::copy_file(ScreenshotInCapture(folder), shot, std::filesystem::copy_options::overwrite_existing,
                                   ignored))
        in.Names.ScreenshotTaken = true;
    // A CGI program's last page, kept by the capture.
    if (std::ifstream page(folder + "/LastHTMLPage.html", std::ios::binary); page) {
        in.HTMLPage.assign(std::istreambuf_iterator<char>(page), std::istreambuf_iterator<char>());
        in.Names.HTMLPageCaptured = !in.HTMLPage.empty();
    }
    // The program's handlers (registered before activation, so the helper has them too).
    TExceptNotifyParams params;
    params.ClassName = facts.ClassName;
    params.Message = facts.Message;
    in.Hooks.Action = [params](int action, bool& execute) {
        RaiseExceptionActionNotify(params, static_cast<uint8_t>(action), execute);
    };
    in.Hooks.Error = [params](int action, bool& retry) {
        RaiseExceptionErrorNotify(params, static_cast<uint8_t>(action), retry);
    };
    in.Hooks.CustomAttachments = [params](std::vector<std::string>& files) {
        RaiseAttachedFilesRequest(params, files);
    };
    in.Hooks.CustomWebFields = [params](std::vector<std::string>& fields) {
        RaiseCustomWebFieldsRequest(params, fields);
    };
    if (EnsureApplication(options)) {
        in.Hooks.CopyToClipboard = [](const std::string& text) {
            QMetaObject::invokeMethod(
                qApp, [text] { CopyToClipboardService(text); }, Qt::BlockingQueuedConnection);
        };
        // A box on a screen nobody looks at would wait for ever.
        if (ScreenSeen())
            in.Hooks.ResultBox = [](const std::string& caption, const std::string& text, bool success) {
                QMetaObject::invokeMethod(
                    qApp, [caption, text, success] { showResultBox(caption, text, success); },
                    Qt::BlockingQueuedConnection);
            };
    }
    const DeliveryResult result = DeliverWithProgressWindow(std::move(in));
    // The servers' answers behind a failure are for the support, not for the result box.
    for (const DeliveryFailure& f : result.Failures)
        std::fprintf(stderr, "The crash report was not sent (%s): %s\n", f.Method.empty() ? "-" : f.Method.c_str(),
                     f.Technical.c_str());
    return result.Success;
}

// The screen the helper's dialogs would use, in device pixels. The window system is opened only when
// a dialog will open it anyway or when it is a virtual one: a display that can't be reached ends
// the process that opens it, and the report must not be lost for a field.
void DisplayInfoService(const TTrivaneModuleOptions& options, std::string& mode, std::string& dpi) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool virtualScreen = platform == "offscreen" || platform == "minimal";
    if (!QCoreApplication::instance() && DialogStateType(options.data().DialogType) == 0 && !virtualScreen) return;
    if (!EnsureApplication(options)) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QSize size = screen->geometry().size() * screen->devicePixelRatio();
    mode = std::to_string(size.width()) + " x " + std::to_string(size.height()) + ", " +
           std::to_string(screen->depth()) + " bit";
    dpi = std::to_string(qRound(screen->logicalDotsPerInchY()));
}

// An exception out of a worker of the thread pool reaches the waiting thread wrapped (unless it
// is a QException): the report names the worker's own.
std::exception_ptr UnwrapService(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const QUnhandledException& wrapper) {
        if (wrapper.exception()) return wrapper.exception();
    } catch (...) {}
    return e;
}

} // namespace

DeliveryResult DeliverWithProgressWindow(DeliveryInput in) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread() || !in.Options) return SendReportNow(in);
    const bool ownThread = in.Options->data().AttachmentSet & kAttachSendInThread;
    std::unique_ptr<SendProgressWindow> window = ShowSendDialog(*in.Options, !ownThread);
    if (window) in.Hooks.Progress = window->Sink();
    DeliveryResult result;
    QEventLoop loop;
    // The quit is queued behind the worker's last window updates (its close among them); posted
    // before exec starts, it waits in the queue.
    // A failure inside the delivery is the component's own: reported as such, never the end of the
    // helper by std::terminate.
    std::thread worker([&] {
        CallWithInternalErrorReport([&] { result = SendReportNow(in); }, "16");
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return result;
}

void SetDialogWatcher(DialogWatcher watcher) { gDialogWatcher = watcher; }

void InstallCrashDialogServices() {
    ReportServices services;
    services.ShowDialog = ShowDialogService;
    services.Deliver = DeliverService;
    services.TakeScreenshot = TakeScreenshotService;
    services.TakeProcessScreenshot = TakeProcessScreenshotService;
    services.FreeDisplay = FreeDisplayService;
    services.ReleaseInput = ReleaseInputService;
    services.DisplayInfo = DisplayInfoService;
    services.AddSections = AddSectionsService;
    services.Finish = FinishService;
    services.ShowNotes = ShowNotesService;
    services.Unwrap = UnwrapService;
    SetReportServices(std::move(services));
}

} // namespace qm::crash
