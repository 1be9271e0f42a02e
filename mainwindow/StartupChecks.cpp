#include "mainwindow/StartupChecks.h"

#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <iterator>

#include <unistd.h>

#include <cerrno>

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

// Some folder between the temporary folder and AppDir is an archive manager's.
bool InArchiveManagerFolder(const QString& app, const QString& temp) {
    if (temp.isEmpty() || !StartsWithFolder(app, temp)) return false;
    const QStringList parts = app.mid(temp.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(), IsArchiveManagerFolder);
}

} // namespace

bool IsArchiveManagerFolder(const QString& name) {
    // The desktops' archive managers unpack a file opened from an archive into a fresh folder of
    // their own below the temporary folder, named by a fixed prefix and random letters.
    static const QLatin1StringView prefixes[] = {QLatin1StringView(".fr-"), QLatin1StringView("ark-"),
                                                 QLatin1StringView(".ark-"), QLatin1StringView("xa-")};
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&](QLatin1StringView p) { return name.size() > p.size() && name.startsWith(p); });
}

QString ReadOnlyFolderMessage(const QString& appDir, const QString& why) {
    return QStringLiteral("程序所在的文件夹“%1”不能写入%2，程序无法保存设置和记录。\n"
                          "如果这是打开的压缩文件，%3；否则请把软件放在一个可以写入的文件夹里再运行。")
        .arg(QDir::toNativeSeparators(appDir), why.isEmpty() ? QString() : QStringLiteral("（%1）").arg(why),
             RunFromTempMessage);
}

QString StartLocationProblem(const QString& appDir, const QString& tempDir, const QString& desktopDir,
                             const QString& homeDir, bool appDirWritable, const QString& writeWhy) {
    const QString app = NormalFolder(appDir);
    const QString home = NormalFolder(homeDir);
    const QString temp = NormalFolder(tempDir);
    if (!appDirWritable && InArchiveManagerFolder(app, temp)) return RunFromTempMessage;
    // Its own reason first: an archive opened in place is one way a folder can't be written.
    if (!appDirWritable) return ReadOnlyFolderMessage(appDir, writeWhy);
    if (Refuses(app, temp, home) && InArchiveManagerFolder(app, temp)) return RunFromTempMessage;
    if (Refuses(app, NormalFolder(desktopDir), home)) return RunFromDesktopMessage;
    return QString();
}

bool CheckStartLocation() {
    const QString dir = ProgramDir();
    const bool writable = ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
    const QString why = writable ? QString() : SystemErrorText(errno);
    const QString problem = StartLocationProblem(dir, SystemTempDir(), DesktopDir(), HomeDir(), writable, why);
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
