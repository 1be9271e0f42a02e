// A stand-in for the program in the upgrade tests, run from a copy in a test folder: with
// "--apply-upgrade" it is the helper, as the program is; otherwise it builds the main window,
// double-clicks the version panel, answers Yes to the offer and runs until the upgrade ends it.
// Started again after that (the helper put it back), it shows its window as the program does,
// writes its process id to "<its path>.started" and runs until the test ends it.
// Messages go to QM_MESSAGE_LOG; the update site comes from QM_UPGRADE_HOST, QM_UPGRADE_CA_FILE and
// QM_UPGRADE_PUBLIC_KEY; QM_UPGRADE_START_MS and QM_UPGRADE_VERSION_MS shorten the upgrade's waits.
#include "mainwindow/Unit1.h"
#include "mainwindow/UpgradeChecker.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "upgrade/StartHandShake.h"
#include "upgrade/UpgradeCheck.h"
#include "upgrade/UpgradeConfig.h"
#include "upgrade/UpgradeHelper.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

class Answers final : public qm::MessageHandler {
public:
    void Show(qm::MsgKind, const QString& text, const QString& caption) override { Log(caption, text); }
    bool AskYesNo(const QString& text, const QString& caption) override {
        Log(caption, text);
        return true;
    }
    bool InputText(const QString&, const QString&, QString&, bool) override { return false; }

private:
    static void Log(const QString& caption, const QString& text) {
        QFile f(qEnvironmentVariable("QM_MESSAGE_LOG"));
        if (f.open(QIODevice::Append)) f.write((caption + QLatin1Char('\t') + text + QLatin1Char('\n')).toUtf8());
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qm::SetMessageHandler(std::make_unique<Answers>());
    qm::SetUpgradeSiteForTesting({qEnvironmentVariable("QM_UPGRADE_HOST"), qEnvironmentVariable("QM_UPGRADE_CA_FILE"),
                                  qEnvironmentVariable("QM_UPGRADE_PUBLIC_KEY")});
    if (const int ms = qEnvironmentVariableIntValue("QM_UPGRADE_START_MS"); ms > 0) qm::UpgradeWaitTimes().StartMs = ms;
    if (const int ms = qEnvironmentVariableIntValue("QM_UPGRADE_VERSION_MS"); ms > 0)
        qm::UpgradeWaitTimes().VersionMs = ms;
    if (argc >= 2 && QString::fromLocal8Bit(argv[1]) == qm::kApplyUpgradeArg)
        return qm::UpgradeHelperMain(QApplication::arguments().mid(2));
    const QString self = QCoreApplication::applicationFilePath();
    if (QFile::exists(self + QStringLiteral(".ran"))) {
        qm::StartHandShake handShake(self);
        QFile started(self + QStringLiteral(".started"));
        if (started.open(QIODevice::WriteOnly))
            started.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        started.close();
        QWidget window;
        handShake.ConfirmAfterFirstPaint(&window);
        window.show();
        QTimer::singleShot(60000, [] { QCoreApplication::exit(0); });
        return app.exec();
    }
    if (QFile ran(self + QStringLiteral(".ran")); !ran.open(QIODevice::WriteOnly)) return 5;

    qm::SetUpgradeCheckerFactory(qm::MakeOnlineUpgradeCheck);
    // The settings and tables of the window go to a folder of their own.
    const QString appDir = QCoreApplication::applicationDirPath() + QStringLiteral("/appdata");
    QDir().mkpath(appDir);
    qm::SetProgramDirForTesting(appDir);
    TForm1 form(nullptr, [] { return true; });
    QTimer::singleShot(0, &form, [&form] {
        QLabel* panel = form.StatusB[2];
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(3, 3), panel->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &e);
    });
    // A check that ended without handing over ends the driver too.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &form, [&form] {
        if (!form.UpgradeCheckRunning()) QCoreApplication::exit(3);
    });
    watch.start(200);
    QTimer::singleShot(120000, [] { QCoreApplication::exit(4); });
    return app.exec();
}
