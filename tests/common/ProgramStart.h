#pragma once
// A copy of the real program started by a test: its own runtime, temporary and home folders below
// a test folder, offscreen. Header-only: for the Qt test programs.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace qmtest {

// Makes "run" (owner-only, as a runtime folder is), "tmp" and "home" below Root.
inline bool MakeProgramFolders(const QString& root) {
    for (const char* sub : {"run", "tmp", "home"})
        if (!QDir(root).mkdir(QString::fromLatin1(sub))) return false;
    return QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The environment that points the program at those folders. The tests kill it: no leak report then.
inline QProcessEnvironment ProgramEnvironment(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    env.insert("TMPDIR", root + "/tmp");
    env.insert("HOME", root + "/home");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

// Starts Program with Env, its error output on ours.
inline void StartProgram(QProcess& process, const QString& program, const QProcessEnvironment& env) {
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
}

// Waits while the process runs until Path exists (at most Ms); true when it does and it still runs.
inline bool WaitWhileRunningFor(QProcess& process, const QString& path, int ms) {
    QDeadlineTimer ready(ms);
    while (!QFileInfo::exists(path) && process.state() == QProcess::Running && !ready.hasExpired())
        process.waitForFinished(50);
    return QFileInfo::exists(path) && process.state() == QProcess::Running;
}

} // namespace qmtest
