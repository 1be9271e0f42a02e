// The program seen by binutils: its dynamic symbol table (nm) holds the component's entries for
// loaded libraries and nothing else of its own; the jump targets its crash report names agree with
// addr2line.
#include "tests/common/ChildProcess.h"
#include "tests/common/TempDir.h"
#include "tests/crash/outside/Outside.h"

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

using crashtest::Shell;

TEST(ProgramExports, DynamicSymbolTableHoldsTheEntriesOnly) {
    REQUIRE_TOOL("nm --version");
    int rc = 0;
    // `--defined-only` drops undefined imports, so a name the program only uses from a shared
    // library does not count as exported.
    const std::string out = Shell("nm -D --defined-only '" + std::string(QM_QILMORA) + "'", &rc);
    ASSERT_EQ(rc, 0);
    std::set<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // `nm` separates value, type letter and name with spaces, so the text after the last space
        // is the symbol name; a line without a space adds nothing.
        const size_t space = line.rfind(' ');
        if (space != std::string::npos) names.insert(line.substr(space + 1));
    }
    for (const char* name : {"ExceptionManager",
                             "TrivaneLog_CallGeneralRaise",
                             "TrivaneLog_CallExceptObject",
                             "TrivaneLog_LastVornException",
                             "TrivaneLog_CallCreateThread",
                             "TrivaneLog_CallResumeThread",
                             "TrivaneLog_CallExitThread",
                             "TrivaneLog_ExceptionNotifyEvent",
                             "TrivaneLog_HandledExceptionNotifyEvent",
                             "TrivaneLog_ExceptionActionNotifyEvent",
                             "TrivaneLog_ExceptionErrorNotifyEvent",
                             "TrivaneLog_CustomDataRequestEventEx",
                             "TrivaneLog_AttachedFilesRequestEvent",
                             "TrivaneLog_CustomWebFieldsRequestEvent",
                             "TrivaneLog_CustomButtonClickEvent",
                             "TrivaneLog_PasswordRequestEvent",
                             "TrivaneLog_PasswordRequestEventEx",
                             "__cxa_throw",
                             "__cxa_end_catch",
                             "pthread_create",
                             "pthread_exit"})
        EXPECT_TRUE(names.count(name)) << name << " is not exported";
    // Only the list: the program's own functions stay out of the table.
    EXPECT_FALSE(names.count("main"));
    // This searches the whole output rather than exact names, so any symbol that merely contains
    // this text, such as a mangled C++ name, also fails the test.
    EXPECT_EQ(out.find("ActivateCrashReporting"), std::string::npos);
    EXPECT_EQ(out.find("TForm1"), std::string::npos);
}

// The instruction listing of a crash report: every jump or call comment names the target's
// procedure and line as addr2line does (not the line before the target).
TEST(ProgramListing, JumpCommentsAgreeWithAddr2line) {
    REQUIRE_TOOL("addr2line --version");
    qmtest::TempDir dir;
    const std::string exe = dir.str() + "/qilmora";
    std::filesystem::copy_file(QM_CRASH_APP_FIXTURE, exe);
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    dir.write("o.ini", "[Options]\nDialogType=0\n");
    int rc = 0;
    // The symbols tool writes the INI into the copy; with `DialogType=0` the crash run below needs
    // no dialog answer.
    Shell("'" + std::string(QM_CRASH_SYMBOLS_TOOL) + "' '" + exe + "' --options-ini '" + dir.str() + "/o.ini'", &rc);
    ASSERT_EQ(rc, 0);
    // The run's exit status and output are discarded; only the log it leaves in the folder is
    // examined.
    Shell("cd '" + dir.str() + "' && TMPDIR='" + dir.str() +
          "' QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=" + qmtest::kCrashAsanOptions + " ./qilmora segv >/dev/null 2>&1");
    const std::string log = qmtest::TempDir::read(dir.path() / "qilmora.tvf");
    const size_t from = log.find("Assembler Information:");
    ASSERT_NE(from, std::string::npos) << log.substr(0, 2000);
    // The listing ends at the first blank line (CRLF CRLF) after its heading.
    const std::string listing = log.substr(from, log.find("\r\n\r\n", from) - from);
    // The program's load address, from the modules list.
    std::smatch base;
    const std::string modules = log.substr(log.find("Modules Information:"));
    // The captured load address is subtracted from runtime addresses later, so addr2line receives
    // addresses relative to the file.
    ASSERT_TRUE(std::regex_search(modules, base, std::regex("\\|([0-9A-F]{16})\\|qilmora +\\|")));
    const uint64_t loaded = std::stoull(base[1].str(), nullptr, 16);

    struct Line {
        uint64_t Address;
        std::string Text;
    };
    std::vector<Line> lines;
    std::istringstream in(listing);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // An instruction line has a 16-digit hex address, a space at column 16, and the
        // instruction from column 18; every other line of the section is skipped.
        if (l.size() > 18 && std::isxdigit(static_cast<unsigned char>(l[0])) && l[16] == ' ')
            lines.push_back({std::stoull(l.substr(0, 16), nullptr, 16), l.substr(18)});
    }
    const std::regex jump("^(j\\w+|call)\\s+([+-])\\$([0-9A-F]+)\\s+; (.*)$");
    int checked = 0;
    bool sawCall = false;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i].Text, m, jump)) continue;
        // The displacement counts from the following instruction's address. For example, if the
        // next line is at 0x...1010, then `-$10` gives a target of 0x...1000. This relies on the
        // next listed line being the next instruction, so the last line is never checked.
        const int64_t disp = static_cast<int64_t>(std::stoull(m[3].str(), nullptr, 16)) * (m[2] == "-" ? -1 : 1);
        const uint64_t target = lines[i + 1].Address + static_cast<uint64_t>(disp);
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(target - loaded));
        // `-f` puts the function name on the first output line and `-C` demangles it; the second
        // line is file:line.
        std::istringstream a2l(Shell("addr2line -f -C -e '" + exe + "' " + hex));
        std::string function, where;
        std::getline(a2l, function);
        std::getline(a2l, where);
        // "(anonymous namespace)::tripled(int)" -> "tripled"; "/x/app_fixture.cpp:47 (discriminator 1)" -> 47
        if (!function.empty() && function.back() == ')') function.erase(function.rfind('('));
        function = function.substr(function.rfind(':') == std::string::npos ? 0 : function.rfind(':') + 1);
        ASSERT_NE(function, "??") << "addr2line knows every target the listing names";
        std::smatch lineNo;
        ASSERT_TRUE(std::regex_search(where, lineNo, std::regex(":(\\d+)")));
        const std::string comment = m[4].str();
        SCOPED_TRACE(lines[i].Text + " -> " + function + " " + where);
        // The comment must hold the bare name preceded by a dot and followed by a space, and
        // `(Line=N)` with addr2line's number.
        EXPECT_NE(comment.find("." + function + " "), std::string::npos);
        EXPECT_NE(comment.find("(Line=" + lineNo[1].str() + ")"), std::string::npos);
        ++checked;
        sawCall = sawCall || m[1] == "call";
    }
    // Requiring at least one checked line and one call keeps a listing with no jumps from passing
    // vacuously.
    EXPECT_TRUE(sawCall) << listing;
    EXPECT_GT(checked, 0) << listing;
}
