#pragma once
// A fresh temporary folder per test, removed afterwards. Qt-free so every suite can use it.
#include <filesystem>
#include <string>
#include <vector>

namespace qmtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Writes raw bytes to a file below the folder (creating sub-folders) and returns its path.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const;
    // Reads a whole file's raw bytes; empty when missing.
    static std::string read(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
};

// The source tree's root (for fixtures under tests/); set by CTest, else derived from __FILE__.
std::filesystem::path SourceDir();
// A file (or folder) of the spreadsheet tests' fixtures: tests/spreadsheet/data/<relative>.
std::filesystem::path DataFile(const std::string& relative);

// An environment entry that gives a program on X no session bus to reach: without one the
// accessibility bridge has the bus library launch one, forking from a second thread, and under the
// address sanitizer that child can hang the program's start (and hold threads the crash capture waits on).
inline std::string NoSessionBus(const std::string& dir) {
    return "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir + "/no-bus";
}

// A command prefix that runs a program on an X server of its own, of the given screen ("1024x768x24"):
// the server picks its own free display, so tests side by side never share one.
inline std::vector<std::string> PrivateXvfb(const std::string& screen) {
    return {(SourceDir() / "tests/common/private-xvfb.sh").string(), screen};
}
// The same prefix for a shell command line.
inline std::string PrivateXvfbShell(const std::string& screen) {
    return "'" + (SourceDir() / "tests/common/private-xvfb.sh").string() + "' " + screen + " ";
}

} // namespace qmtest
