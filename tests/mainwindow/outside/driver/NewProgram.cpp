// A newer program for the upgrade tests, an executable of this machine: "--version" answers
// QM_TEST_VERSION (else "99"); started otherwise, it tells the upgrade's helper that its window is
// up (removes "qilmora-upgrade-<parent pid>" in the runtime folder), writes its process id to
// "<its path>.started" (or QM_TEST_STARTED_FILE) and waits a minute for the test to end it. QM_TEST_NEW_MODE makes it
// fail:
//   exit1       started, it ends at once with code 1
//   crash       started, it dies of a segmentation fault
//   noplatform  started, its Qt platform plugin can't be loaded
//   hang        started, it shows nothing and never ends
//   fork        both ways it leaves a child behind (its id added to "<its path>.forked"); started, the
//               parent ends at once
//   setsid      the version query leaves a child behind that has left its session (its id added to
//               "<its path>.forked")
//   versionhang the version query never ends
//   dropold     started, it removes "<its path>.old" (the kept old program) and ends with code 1
#include <QGuiApplication>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string Mode() {
    const char* m = std::getenv("QM_TEST_NEW_MODE");
    return m ? m : "";
}

std::string RuntimeFolder() {
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) return r;
    const char* tmp = std::getenv("TMPDIR");
    const passwd* pw = ::getpwuid(::geteuid());
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/runtime-" + (pw ? pw->pw_name : "");
}

// A child that lingers (in the same process group, or in a session of its own) after the parent has ended.
void LeaveChild(const char* self, bool ownSession = false) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (ownSession) ::setsid();
        ::sleep(60);
        std::_Exit(0);
    }
    std::ofstream(std::string(self) + ".forked", std::ios::app) << child << "\n";
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = Mode();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        if (mode == "versionhang") ::sleep(60);
        if (mode == "fork") LeaveChild(argv[0]);
        if (mode == "setsid") LeaveChild(argv[0], true);
        const char* v = std::getenv("QM_TEST_VERSION");
        std::printf("%s\n", v && *v ? v : "99");
        return 0;
    }
    if (mode == "exit1") return 1;
    if (mode == "dropold") {
        ::unlink((std::string(argv[0]) + ".old").c_str());
        return 1;
    }
    if (mode == "crash") ::raise(SIGSEGV);
    if (mode == "noplatform") {
        ::setenv("QT_QPA_PLATFORM", "nosuchplatform", 1);
        QGuiApplication app(argc, argv);
        return 0;
    }
    if (mode == "hang") {
        ::sleep(60);
        return 0;
    }
    if (mode == "fork") {
        LeaveChild(argv[0]);
        return 0;
    }
    ::unlink((RuntimeFolder() + "/qilmora-upgrade-" + std::to_string(::getppid())).c_str());
    const char* started = std::getenv("QM_TEST_STARTED_FILE");
    std::ofstream(started && *started ? std::string(started) : std::string(argv[0]) + ".started") << ::getpid() << "\n";
    ::sleep(60);
    return 0;
}
