#pragma once
// Folders and shell services the program needs of the desktop. Paths end in "/" where the
// routines say "with trailing delimiter".
#include <QString>

namespace qm {

// The executable's own folder with trailing "/". SetProgramDirForTesting overrides it (tests only).
QString ProgramDir();
void SetProgramDirForTesting(const QString& dir);

QString SystemTempDir(); // with trailing "/"
QString DesktopDir();    // XDG desktop folder with trailing "/", "/" alone when unknown
QString HomeDir();       // with trailing "/"

// True when Path exists as a folder, else creates it (one level) and returns whether that worked.
bool EnsureDir(const QString& path);

// The same for a folder of private data (print records, batch files with payment passwords):
// created owner-only (0700), an existing one of ours tightened to that. A name that is taken by a
// link, a file or another user's folder is refused (false, error names it and its owner): another
// user could read or plant the records there. Its files must be the clerk's own (OwnFilesRequired).
bool EnsurePrivateDir(const QString& path, QString* error = nullptr);
// Marks path a private folder without making it: its files must be the clerk's own and, once the
// folder is there, it must be the clerk's own real folder (RefusedOwnFolder).
void RequireOwnFolder(const QString& path);
// The checks of EnsurePrivateDir on a folder that is there, without making it: true for the clerk's
// own real folder (tightened to 0700); false with error naming why for a link, a file, another
// user's folder; false with error empty when nothing is at path.
bool IsOwnPrivateDir(const QString& path, QString* error = nullptr);
// True when path lies in a private folder (EnsurePrivateDir) that is no longer, or never was, the
// clerk's own real folder: nothing in it is read or written; error says why, naming the folder.
bool RefusedOwnFolder(const QString& path, QString* error = nullptr);
// Whether the folder at dir is owner-only (its new files are then made owner-only too).
bool IsOwnerOnlyFolder(const QString& dir);

// While one is alive on this thread (a press of a print button, with all the forms of its batch), a
// folder found to be the clerk's own private folder, and whether a folder is owner-only, are looked
// at once and kept: a batch of a thousand forms does not look at its record folder a thousand
// times. Files in it are still opened without following a link and checked for their owner each
// time. Nested runs join the outermost one; the next run looks again.
class FolderCheckRun {
public:
    FolderCheckRun();
    ~FolderCheckRun();
    FolderCheckRun(const FolderCheckRun&) = delete;
    FolderCheckRun& operator=(const FolderCheckRun&) = delete;

private:
    bool outermost_ = false;
};
// How many times this process has looked at a folder for the rules above (lstat, mkdir, stat).
long FolderChecksMade();

// Files and folders beside the program are the clerk's own (the effective user's): another user
// who shares the program folder could have planted them. Whether a file at path must be the
// clerk's: it lies in the program folder or in a private folder (EnsurePrivateDir).
bool OwnFilesRequired(const QString& path);
bool IsOwnUid(unsigned uid);
// A user's login name; its number where the system knows no name.
QString UserNameOf(unsigned uid);
// Why another user's file (or folder) is not used, naming it and its owner.
QString ForeignFileText(const QString& path, unsigned uid, bool folder = false);

// Process-wide settings of start-up: a write past the file-size limit fails with an error the
// program reports (SIGXFSZ would end it, and every window's unsaved edits with it).
void SetUpProcess();

// Writes a ".desktop" launcher for Target at LinkPath (extension replaced by ".desktop"); when that
// file exists, "name(1).desktop", "name(2).desktop" ... Returns the file written, empty on failure.
QString CreateDesktopLauncher(const QString& target, const QString& linkPath, const QString& description);

// Root, or a member of the sudo / wheel / admin group.
bool IsUserAdmin();

} // namespace qm
