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
// created owner-only (0700), an existing one of ours tightened to that.
bool EnsurePrivateDir(const QString& path);

// Process-wide settings of start-up: a write past the file-size limit fails with an error the
// program reports (SIGXFSZ would end it, and every window's unsaved edits with it).
void SetUpProcess();

// Writes a ".desktop" launcher for Target at LinkPath (extension replaced by ".desktop"); when that
// file exists, "name(1).desktop", "name(2).desktop" ... Returns the file written, empty on failure.
QString CreateDesktopLauncher(const QString& target, const QString& linkPath, const QString& description);

// Root, or a member of the sudo / wheel / admin group.
bool IsUserAdmin();

} // namespace qm
