#include "tests/common/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qmtest {

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& drop,
                                          const std::vector<std::string>& settings) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (std::none_of(drop.begin(), drop.end(), [&](const std::string& d) { return s.rfind(d, 0) == 0; }))
            env.push_back(s);
    }
    for (const std::string& s : settings) {
        const std::string key = s.substr(0, s.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
        env.push_back(s);
    }
    return env;
}

std::vector<std::string> CrashProgramEnvironment(const std::vector<std::string>& settings,
                                                 const std::vector<std::string>& drop) {
    std::vector<std::string> all{std::string("ASAN_OPTIONS=") + kCrashAsanOptions,
                                 std::string("UBSAN_OPTIONS=") + kCrashUbsanOptions};
    all.insert(all.end(), settings.begin(), settings.end());
    return ChildEnvironment(drop, all);
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& stdoutFile,
            const std::string& stderrFile, bool errorToOutput) {
    if (args.empty()) return -1;
    std::vector<std::string> argStore = args, envStore = env;
    std::vector<char*> argv, envp;
    for (auto& s : argStore) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : envStore) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdoutFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    if (errorToOutput) posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else if (!stderrFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    // A test started as a background job inherits ignored end signals; the program under test must
    // meet them as a clerk's session delivers them.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (posix_spawn(&pid, argStore[0].c_str(), &actions, &attr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

ChildEnd WaitForChild(pid_t pid, int limitSeconds) {
    ChildEnd r;
    if (pid <= 0) return r;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.Finished = true;
    if (WIFEXITED(status)) r.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.Signal = WTERMSIG(status);
    return r;
}

} // namespace qmtest
