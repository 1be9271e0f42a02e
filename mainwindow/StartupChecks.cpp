#include "mainwindow/StartupChecks.h"

#include "platform/Folders.h"
#include "platform/Messages.h"

#include <QDir>
#include <QFileInfo>

namespace qm {

namespace {

// Absolute, symbolic links resolved where the folder exists, ending in "/"; empty stays empty.
QString NormalFolder(const QString& path) {
    if (path.trimmed().isEmpty()) return QString();
    const QFileInfo info(path);
    QString p = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
    return p;
}

bool StartsWithFolder(const QString& path, const QString& folder) {
    return !folder.isEmpty() && path.startsWith(folder, Qt::CaseInsensitive);
}

// A folder counts only when it lies below the home folder or beside it, never above it.
bool Refuses(const QString& app, const QString& folder, const QString& home) {
    if (folder.isEmpty()) return false;
    if (!home.isEmpty() && StartsWithFolder(home, folder)) return false;
    return StartsWithFolder(app, folder);
}

} // namespace

QString StartLocationProblem(const QString& appDir, const QString& tempDir, const QString& desktopDir,
                             const QString& homeDir) {
    const QString app = NormalFolder(appDir);
    const QString home = NormalFolder(homeDir);
    if (Refuses(app, NormalFolder(tempDir), home)) return RunFromTempMessage;
    if (Refuses(app, NormalFolder(desktopDir), home)) return RunFromDesktopMessage;
    return QString();
}

bool CheckStartLocation() {
    const QString problem = StartLocationProblem(ProgramDir(), SystemTempDir(), DesktopDir(), HomeDir());
    if (problem.isEmpty()) return true;
    ShowWarning(problem);
    return false;
}

bool AdminRightsCheckApplies() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool CheckAdminRights() {
    if (!AdminRightsCheckApplies() || IsUserAdmin()) return true;
    ShowWarning(NoAdminRightsMessage);
    return false;
}

} // namespace qm
