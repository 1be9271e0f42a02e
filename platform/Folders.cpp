/*
 * Gives the program's usual folders with a trailing '/' added and checks the folders the program
 * keeps for the clerk. A private folder must be a real directory, not a link, owned by the
 * effective user and closed to group and others; a new one is made with mode 0700, while an
 * existing one is checked with lstat and has its loose bits removed. Folders registered by
 * RequireOwnFolder, kept in one list under a mutex, and the program folder are where files must be
 * the user's own. While a FolderCheckRun lives on a thread, results are cached for that thread,
 * and each check that reaches the file system is counted.
 */
#include "platform/Folders.h"

#include "platform/Heap.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <QHash>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qm {
namespace {

QString WithSlash(const QString& dir) {
    if (dir.isEmpty() || dir.endsWith(QLatin1Char('/'))) return dir;
    return dir + QLatin1Char('/');
}

QString& ProgramDirOverride() {
    static QString dir;
    return dir;
}

// Absolute and cleaned, so "/a/b/" and "/a/x/../b" give the same key; a relative path is taken
// from the current folder.
QString FolderKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Guards OwnFolders; every read and change of that list below holds it.
std::mutex ownFoldersMutex;
QStringList& OwnFolders() {
    static QStringList folders;
    return folders;
}

// Counts checks that reached the file system, not cached answers; FolderChecksMade reads it.
std::atomic<long> folderChecks{0};

// What the thread's FolderCheckRun has found: the clerk's own private folders, and which folders
// are owner-only.
struct KeptChecks {
    QSet<QString> ownPrivate;
    QHash<QString, bool> ownerOnly;
};
// Null when no FolderCheckRun is alive on this thread, and then nothing is cached.
thread_local KeptChecks* keptChecks = nullptr;

// A Exec= argument: quoted, with the characters the launcher format reserves inside quotes escaped.
QString ExecArgument(const QString& arg) {
    // The text a"b%c becomes "a\"b%%c", and LauncherValue then doubles that backslash when the
    // Exec line is written.
    QString q = QStringLiteral("\"");
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            q += QLatin1Char('\\');
        if (c == QLatin1Char('%')) q += QLatin1Char('%');
        q += c;
    }
    q += QLatin1Char('"');
    return q;
}

// A string value of a launcher file: backslashes and line breaks escaped.
QString LauncherValue(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c == QLatin1Char('\\')) out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n')) out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r')) out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t')) out += QLatin1String("\\t");
        else out += c;
    }
    return out;
}

} // namespace

QString ProgramDir() {
    if (!ProgramDirOverride().isEmpty()) return ProgramDirOverride();
    // Found once from the /proc/self/exe link; later calls reuse it.
    static const QString dir = [] {
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
        return WithSlash(QFileInfo(exe).absolutePath());
    }();
    return dir;
}

void SetProgramDirForTesting(const QString& dir) { ProgramDirOverride() = WithSlash(dir); }

QString SystemTempDir() { return WithSlash(QDir::tempPath()); }

QString DesktopDir() {
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return d.isEmpty() ? QStringLiteral("/") : WithSlash(d);
}

QString HomeDir() { return WithSlash(QDir::homePath()); }

bool EnsureDir(const QString& path) {
    if (path.isEmpty()) return false;
    if (QFileInfo(path).isDir()) return true;
    // Makes only the last level; a missing parent makes this fail.
    return QDir().mkdir(path);
}

bool EnsurePrivateDir(const QString& path, QString* error) {
    if (path.isEmpty()) return false;
    // Its files are checked even when the folder is refused: nothing of it is used.
    RequireOwnFolder(path);
    // A folder already accepted during this thread's run is not checked again.
    if (keptChecks && keptChecks->ownPrivate.contains(FolderKey(path))) return true;
    ++folderChecks;
    // Success means the folder is new and was made here, so it belongs to this user; the umask can
    // only remove bits from 0700, never add any.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) {
        if (keptChecks) {
            keptChecks->ownPrivate.insert(FolderKey(path));
            keptChecks->ownerOnly.insert(FolderKey(path), true);
        }
        return true;
    }
    const int made = errno;
    if (made != EEXIST) {
        if (error)
            *error =
                QStringLiteral("无法建立文件夹“%1”：%2").arg(QDir::toNativeSeparators(path), SystemErrorText(made));
        return false;
    }
    // It already exists: it is used only if it passes the full check.
    return IsOwnPrivateDir(path, error);
}

void RequireOwnFolder(const QString& path) {
    if (path.isEmpty()) return;
    const QString key = FolderKey(path);
    const std::lock_guard<std::mutex> lock(ownFoldersMutex);
    if (!OwnFolders().contains(key)) OwnFolders().append(key);
}

bool IsOwnPrivateDir(const QString& path, QString* error) {
    if (error) error->clear();
    if (path.isEmpty()) return false;
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // Without its trailing "/": lstat would follow a link at the name.
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(path));
    const QByteArray name = QFile::encodeName(QDir::cleanPath(path));
    if (keptChecks && keptChecks->ownPrivate.contains(FolderKey(path))) return true;
    ++folderChecks;
    // Only the clerk's own folder is used, never what a link or another user put there.
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        const int err = errno;
        // A missing folder gives false with the error left empty; RefusedOwnFolder reads that as
        // nothing there to use.
        if (err == ENOENT) return false;
        return fail(QStringLiteral("无法使用文件夹“%1”：%2").arg(shown, SystemErrorText(err)));
    }
    if (S_ISLNK(st.st_mode))
        return fail(QStringLiteral("“%1”是指向别处的链接，不是文件夹；为了安全，程序不使用它。").arg(shown));
    if (!S_ISDIR(st.st_mode)) return fail(QStringLiteral("“%1”是一个文件，不是文件夹，程序无法使用它。").arg(shown));
    if (!IsOwnUid(st.st_uid)) return fail(ForeignFileText(shown, st.st_uid, true));
    // Group and other bits are removed and the owner bits kept: 0755 becomes 0700 and 0577 becomes
    // 0500.
    if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), st.st_mode & 0700) != 0) {
        const int err = errno;
        return fail(QStringLiteral("无法把文件夹“%1”改为只有自己能访问：%2").arg(shown, SystemErrorText(err)));
    }
    if (keptChecks) {
        keptChecks->ownPrivate.insert(FolderKey(path));
        keptChecks->ownerOnly.insert(FolderKey(path), true);
    }
    return true;
}

bool IsOwnerOnlyFolder(const QString& dir) {
    const QString key = FolderKey(dir);
    if (keptChecks) {
        if (const auto it = keptChecks->ownerOnly.constFind(key); it != keptChecks->ownerOnly.constEnd()) return *it;
    }
    ++folderChecks;
    struct stat st {};
    const bool ownerOnly =
        ::stat(QFile::encodeName(key).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0;
    if (keptChecks) keptChecks->ownerOnly.insert(key, ownerOnly);
    return ownerOnly;
}

FolderCheckRun::FolderCheckRun() {
    // A nested run finds the cache in place and leaves it alone; only the outermost run makes it
    // and deletes it.
    if (keptChecks) return;
    keptChecks = new KeptChecks;
    outermost_ = true;
}

FolderCheckRun::~FolderCheckRun() {
    if (!outermost_) return;
    delete keptChecks;
    keptChecks = nullptr;
}

long FolderChecksMade() { return folderChecks.load(); }

bool RefusedOwnFolder(const QString& path, QString* error) {
    const QString folder = QDir::cleanPath(QFileInfo(path).absolutePath());
    {
        const std::lock_guard<std::mutex> lock(ownFoldersMutex);
        // Files outside the registered folders are never refused; true below means the folder
        // exists but failed the check, with the reason in error.
        if (!OwnFolders().contains(folder)) return false;
    }
    QString why;
    if (IsOwnPrivateDir(folder, &why) || why.isEmpty()) return false; // ours, or not there (nothing to use)
    if (error) *error = why;
    return true;
}

bool OwnFilesRequired(const QString& path) {
    const QString folder = QDir::cleanPath(QFileInfo(path).absolutePath());
    // Files in the program folder must always be the user's own, whether it is registered or not.
    if (folder == FolderKey(ProgramDir())) return true;
    const std::lock_guard<std::mutex> lock(ownFoldersMutex);
    return OwnFolders().contains(folder);
}

bool IsOwnUid(unsigned uid) {
    // The program never changes its user: asked once, not once per file a batch opens.
    static const uid_t own = ::geteuid();
    return uid == own;
}

QString UserNameOf(unsigned uid) {
    passwd pw{};
    passwd* found = nullptr;
    // When the entry does not fit, getpwuid_r fails and the number is shown instead.
    char buffer[4096];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString ForeignFileText(const QString& path, unsigned uid, bool folder) {
    return (folder ? QStringLiteral("文件夹“%1”是另一个用户（%2）建立的，不是你自己的文件夹；为了安全，程序不使用它。"
                                    "请让这个用户或管理员删除它或改名，再重新启动程序。")
                   : QStringLiteral("文件“%1”属于另一个用户（%2），不是你自己的文件；为了安全，程序没有使用它。"))
        .arg(QDir::toNativeSeparators(path), UserNameOf(uid));
}

void SetUpProcess() {
    ::signal(SIGXFSZ, SIG_IGN);
    SetUpHeap();
}

QString CreateDesktopLauncher(const QString& target, const QString& linkPath, const QString& description) {
    // Extension replaced by ".desktop": the part after the last "." of the file name.
    const QFileInfo li(linkPath);
    // /home/u/Desktop/Pay.lnk gives the stem /home/u/Desktop/Pay and the file Pay.desktop, or
    // Pay(1).desktop, Pay(2).desktop while those are taken; only a dot in the file name counts,
    // not one in a folder name.
    QString stem = linkPath;
    const QString fileName = li.fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) stem.chop(fileName.size() - dot);
    QString file = stem + QLatin1String(".desktop");
    for (int n = 1; QFileInfo::exists(file); ++n)
        file = stem + QLatin1Char('(') + QString::number(n) + QLatin1String(").desktop");

    const QFileInfo ti(target);
    QString text = QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + LauncherValue(QFileInfo(stem).fileName()) + QLatin1Char('\n');
    if (!description.isEmpty()) text += QStringLiteral("Comment=") + LauncherValue(description) + QLatin1Char('\n');
    // The path goes through ExecArgument and then LauncherValue, the two levels of escaping an
    // Exec value gets.
    text += QStringLiteral("Exec=") + LauncherValue(ExecArgument(ti.absoluteFilePath())) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + LauncherValue(ti.absolutePath()) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    // An empty string means the launcher could not be written.
    if (!WriteFileAtomic(file, text.toUtf8())) return {};
    // Desktops start only launchers that are executable.
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                    QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return file;
}

bool IsUserAdmin() {
    if (geteuid() == 0) return true;
    // A first call with 0 asks only for the number of groups.
    const int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = getgroups(n, groups.data());
    for (int i = 0; i < got; ++i) {
        const group* g = getgrgid(groups[static_cast<size_t>(i)]);
        if (!g || !g->gr_name) continue;
        const QByteArray name(g->gr_name);
        // Membership in a group named sudo, wheel or admin counts as admin.
        if (name == "sudo" || name == "wheel" || name == "admin") return true;
    }
    return false;
}

} // namespace qm
