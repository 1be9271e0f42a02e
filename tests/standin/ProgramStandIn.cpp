// The program's stand-in for tests and the start-up benchmark: the program's own start-up (and
// helper modes), linked as the program is, plus the test switches the program never reads:
//   QM_MESSAGE_LOG=<file>        messages go to that file ("caption<TAB>text" lines), never a box
//   QM_STARTUP_PROBE=1           see StartupProbe below
//   QM_UPGRADE_HOST, QM_UPGRADE_CA_FILE, QM_UPGRADE_PUBLIC_KEY   the update site of a test, its
//                                authorities and its signing key (qm::SetUpgradeSiteForTesting)
//   QM_PDF_OUT=<file or folder/> where the built-in PDF printer writes (qm::SetPdfOutputPath)
//   QM_UPGRADE_START_MS, QM_UPGRADE_VERSION_MS   the upgrade's waits for a started program's window
//                                and for a new program's version answer (qm::UpgradeWaitTimes)
//   QM_MESSAGE_ANSWER=yes        with QM_MESSAGE_LOG: questions are answered Yes (else No)
//   QM_LOGIN_PASSWORD, QM_LOGIN_WAIT_MS   with QM_MESSAGE_LOG: the login prompt is answered with
//                                that password after that many milliseconds (a clerk typing)
//   QM_TEST_DIE=<where>          the program ends itself with code 1: "start" before the main window
//                                is built, "login" 1.5 s into its login prompt, "main" 1.5 s after the
//                                main window's first paint
//   QM_UP_FILE=<file>            its process id is written there at the main window's first paint
//   QM_UPGRADE_STOP_AT=<step>    the upgrade's helper kills itself at that step (OldEnd, OldKept,
//                                Swapped, StartWait)
//   QM_END_FAULT=<where>         the program ends itself after the main window's first paint, by
//                                its own way out, and a null write faults on that way: "window" in
//                                the main window's destructor, "atexit" in an atexit handler,
//                                "static" in the destructor of a static object made before main
#include "app/Program.h"
#include "data/FrmData.h"
#include "platform/Messages.h"
#include "platform/Printers.h"
#include "upgrade/UpgradeConfig.h"
#include "upgrade/UpgradeHelper.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <QFile>
#include <QThread>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Bench-only: QM_STARTUP_PROBE=1 prints the wall-clock time (seconds since the epoch) at which the
// main window has been painted for the first time, and the CPU seconds spent until then, and ends
// the program there, so that a script can time the start-up of the real program without a window
// system. A third field is 1 when the data window has been built (just after the first paint).
class StartupProbe final : public QObject {
public:
    static void AttachIfAsked(QWidget* window) {
        if (!std::getenv("QM_STARTUP_PROBE")) return;
        window->installEventFilter(new StartupProbe(window));
    }

private:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    timespec t{}, cpu{};
                    clock_gettime(CLOCK_REALTIME, &t);
                    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
                    // Ends once the work queued after the first paint has run; the third field says
                    // whether the data window was built by then.
                    QMetaObject::invokeMethod(
                        this,
                        [t, cpu] {
                            std::printf("%lld.%09ld %lld.%09ld %d\n", static_cast<long long>(t.tv_sec), t.tv_nsec,
                                        static_cast<long long>(cpu.tv_sec), cpu.tv_nsec, FrmData ? 1 : 0);
                            std::fflush(stdout);
                            std::_Exit(0);
                        },
                        Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        }
        return false;
    }
    bool seen_ = false;
};

// A real fault (not a signal sent), left to the crash component rather than the sanitizer.
int* volatile gNowhere = nullptr;
__attribute__((no_sanitize("undefined"))) void FaultNow() { *gNowhere = 1; }
extern "C" void FaultAtExit() { FaultNow(); }

// Made before main, destroyed after every object of the program.
struct StaticFault {
    bool Armed = false;
    ~StaticFault() {
        if (Armed) FaultNow();
    }
} gStaticFault;

class WindowFault final : public QObject {
public:
    using QObject::QObject;
    ~WindowFault() override { FaultNow(); }
};

// QM_END_FAULT: quits after the first paint, the fault armed where it asks.
class EndAfterFirstPaint final : public QObject {
public:
    static void AttachIfAsked(QWidget* window) {
        const QByteArray where = qgetenv("QM_END_FAULT");
        if (where.isEmpty()) return;
        if (where == "window") new WindowFault(window);
        window->installEventFilter(new EndAfterFirstPaint(window));
    }
    static void ArmIfAsked() {
        const QByteArray where = qgetenv("QM_END_FAULT");
        if (where == "atexit") std::atexit(FaultAtExit);
        if (where == "static") gStaticFault.Armed = true;
    }

private:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }
    bool seen_ = false;
};

// Messages to QM_MESSAGE_LOG; questions and the login prompt answered as the test asks.
class ScriptedLog final : public qm::MessageHandler {
public:
    explicit ScriptedLog(QString path) : path_(std::move(path)) {}
    void Show(qm::MsgKind, const QString& text, const QString& caption) override {
        QFile f(path_);
        if (f.open(QIODevice::Append)) f.write((caption + QLatin1Char('\t') + text + QLatin1Char('\n')).toUtf8());
    }
    bool AskYesNo(const QString& text, const QString& caption) override {
        Show(qm::MsgKind::Information, text, caption);
        return qgetenv("QM_MESSAGE_ANSWER") == "yes";
    }
    bool InputText(const QString&, const QString&, QString& text, bool) override {
        if (qgetenv("QM_TEST_DIE") == "login") {
            QThread::msleep(1500);
            std::_Exit(1);
        }
        if (!qEnvironmentVariableIsSet("QM_LOGIN_PASSWORD")) return false;
        QThread::msleep(static_cast<unsigned long>(qEnvironmentVariableIntValue("QM_LOGIN_WAIT_MS")));
        text = qEnvironmentVariable("QM_LOGIN_PASSWORD");
        return true;
    }

private:
    QString path_;
};

// QM_TEST_DIE=main and QM_UP_FILE, from the main window's first paint.
class MainWindowUp final : public QObject {
public:
    static void AttachIfAsked(QWidget* window) {
        if (qgetenv("QM_TEST_DIE") == "start") std::_Exit(1);
        if (qgetenv("QM_TEST_DIE") != "main" && !qEnvironmentVariableIsSet("QM_UP_FILE")) return;
        window->installEventFilter(new MainWindowUp(window));
    }

private:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            if (QFile up(qEnvironmentVariable("QM_UP_FILE")); !up.fileName().isEmpty() && up.open(QIODevice::WriteOnly))
                up.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
            if (qgetenv("QM_TEST_DIE") == "main") QTimer::singleShot(1500, [] { std::_Exit(1); });
        }
        return false;
    }
    bool seen_ = false;
};

qm::SwapStep StepNamed(const QByteArray& name) {
    if (name == "OldKept") return qm::SwapStep::OldKept;
    if (name == "Swapped") return qm::SwapStep::Swapped;
    if (name == "StartWait") return qm::SwapStep::StartWait;
    return qm::SwapStep::OldEnd;
}

} // namespace

int main(int argc, char** argv) {
    qm::ProgramHooks hooks;
    hooks.Started = [] {
        if (const QString log = qEnvironmentVariable("QM_MESSAGE_LOG"); !log.isEmpty())
            qm::SetMessageHandler(std::make_unique<ScriptedLog>(log));
        if (const QString pdf = qEnvironmentVariable("QM_PDF_OUT"); !pdf.isEmpty()) qm::SetPdfOutputPath(pdf);
        if (const int ms = qEnvironmentVariableIntValue("QM_UPGRADE_START_MS"); ms > 0)
            qm::UpgradeWaitTimes().StartMs = ms;
        if (const int ms = qEnvironmentVariableIntValue("QM_UPGRADE_VERSION_MS"); ms > 0)
            qm::UpgradeWaitTimes().VersionMs = ms;
        qm::SetUpgradeSiteForTesting({qEnvironmentVariable("QM_UPGRADE_HOST"),
                                      qEnvironmentVariable("QM_UPGRADE_CA_FILE"),
                                      qEnvironmentVariable("QM_UPGRADE_PUBLIC_KEY")});
        EndAfterFirstPaint::ArmIfAsked();
        if (const QByteArray step = qgetenv("QM_UPGRADE_STOP_AT"); !step.isEmpty())
            qm::UpgradeWaitTimes().AtStep = [at = StepNamed(step)](qm::SwapStep s) {
                if (s == at) ::raise(SIGKILL);
            };
    };
    hooks.Showing = [](QWidget* window) {
        StartupProbe::AttachIfAsked(window);
        EndAfterFirstPaint::AttachIfAsked(window);
        MainWindowUp::AttachIfAsked(window);
    };
    return qm::RunProgram(argc, argv, hooks);
}
