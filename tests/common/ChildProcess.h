#pragma once
// Starting a program under test as a child process: its environment, its output files, its end.
#include <string>
#include <vector>

#include <sys/types.h>

namespace qmtest {

// Sanitizer options for a program that carries the crash component: its own handlers see the
// fatal signals, and a crash reports no leaks.
inline constexpr char kCrashAsanOptions[] = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                                            "handle_abort=0:allow_user_segv_handler=1:detect_leaks=0:use_sigaltstack=0";
inline constexpr char kCrashUbsanOptions[] = "halt_on_error=1";

// This process's environment without the variables named in Drop ("NAME="), then Settings
// ("NAME=value"), each replacing any earlier one of its name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& drop,
                                          const std::vector<std::string>& settings);
// The same with the crash component's sanitizer options first.
std::vector<std::string> CrashProgramEnvironment(const std::vector<std::string>& settings,
                                                 const std::vector<std::string>& drop = {});

// Starts Args[0] with Args and Env; standard output and error go to the files named (error to the
// output file with ErrorToOutput). -1 when it could not start.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& stdoutFile = "", const std::string& stderrFile = "", bool errorToOutput = false);

struct ChildEnd {
    bool Finished = false; // false: it ran past the limit and was killed
    int ExitCode = -1;     // when it exited
    int Signal = 0;        // when a signal ended it
};
// Waits for the child; after LimitSeconds it is killed.
ChildEnd WaitForChild(pid_t pid, int limitSeconds);

} // namespace qmtest
