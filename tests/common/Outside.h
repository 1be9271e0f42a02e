#pragma once
// Outside readers (LibreOffice, Debian's Python readers, poppler) for the `outside` suites: finding
// them, running them with argument lists (no shell), and the rule for a missing one: under CI the
// test fails, elsewhere it is skipped as a whole, never half-checked.
//
//   TEST(XlsOutside, Cells) {
//       QM_NEED_READERS(qmtest::Reader::Xlrd, qmtest::Reader::LibreOffice);
//       ... write every file first ...
//       auto r = qmtest::ConvertWithLibreOffice({a, b}, "csv", out);  // one start for all files
//       auto p = qmtest::RunPython(kScript, {a.string()});
//   }
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace qmtest {

// Debian's Python packages are seen by this interpreter, not by another python3 first on PATH.
inline constexpr const char* kPython = "/usr/bin/python3";

enum class Reader {
    Python,
    Xlrd,
    Openpyxl,
    Olefile,
    LibreOffice,
    Pdftotext,
    Pdfinfo,
    Msoffcrypto,
    Unzip,
    Xmllint,
    Unrtf,
    Ssconvert
};

// Whether a reader is installed (looked up once per process).
bool Have(Reader reader);
// The missing ones among readers, named with their Debian package, comma separated; empty when all
// are there.
std::string MissingReaders(std::initializer_list<Reader> readers);
// The CI environment variable is set (to anything but empty).
bool InCI();

struct RunResult {
    int exitCode = -1; // -1 when the program could not start, was killed or timed out
    bool timedOut = false;
    std::string output; // standard output, with standard error after it
    std::string error;
    bool ok() const { return exitCode == 0; }
    // What to print when a check on the run fails.
    std::string describe() const;
};

// Runs argv[0] (looked up on PATH) with the other arguments as they are; standard output and
// standard error are collected separately. The program is killed after timeoutSeconds.
RunResult Run(const std::vector<std::string>& argv, int timeoutSeconds = 300,
              const std::filesystem::path& workingDir = {});

// Runs a Python script text with /usr/bin/python3 and the given arguments.
RunResult RunPython(const std::string& script, const std::vector<std::string>& args = {}, int timeoutSeconds = 300);
// RunPython's output; a failed run is a failed expectation showing what it printed, and the test
// goes on to check what output there is.
inline std::string PythonOutput(const std::string& script, const std::vector<std::string>& args = {}) {
    const RunResult r = RunPython(script, args);
    EXPECT_TRUE(r.ok()) << r.describe();
    return r.output;
}

// Converts every file in one LibreOffice start (a private profile per process) into outDir;
// filter is what --convert-to takes ("csv:Text - txt - csv (StarCalc):44,34,76,1", "xlsx", "xls").
// With recalculate, LibreOffice computes every formula of an .xlsx again on loading it (a profile of
// its own), instead of showing the results the file carries. infilter names the import filter when
// the files' extension would pick another one ("HTML (StarCalc)" for a page Calc should open).
RunResult ConvertWithLibreOffice(const std::vector<std::filesystem::path>& files, const std::string& filter,
                                 const std::filesystem::path& outDir, int timeoutSeconds = 300,
                                 bool recalculate = false, const std::string& infilter = {});
// Writes a LibreOffice user profile's settings into dir (made when missing), for a profile a test
// starts LibreOffice with itself; items are more registry <item> elements. A start with it does no
// first-start work that a conversion doesn't need.
void PrepareLibreOfficeProfile(const std::filesystem::path& dir, const std::string& items = {});
// Where LibreOffice puts the conversion of file: outDir/<stem>.<ext>.
std::filesystem::path Converted(const std::filesystem::path& file, const std::filesystem::path& outDir,
                                const std::string& ext);

// Every hyperlink of the first sheet of an .xlsx as Python's zip and XML readers see it, one line each:
// "cell target place" ("-" for none; the place without its quotes, which writers put or not).
std::vector<std::string> XlsxLinkLines(const std::filesystem::path& xlsx);

// A string quoted for a POSIX shell, for the few places that need one (and for messages).
std::string ShellQuote(const std::string& s);

// The lines of a text, without line ends (LF or CR LF).
std::vector<std::string> Lines(const std::string& text);
// Lines each ended by LF, as one text: a list (of losses, say) for a failure message or a comparison.
inline std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}
// Whether some line holds part.
inline bool AnyLineHolds(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

} // namespace qmtest

// Use at the top of a test body or SetUp: fails under CI, else skips, when a reader is missing.
#define QM_NEED_READERS(...)                                                                                           \
    do {                                                                                                               \
        const std::string qmMissing_ = ::qmtest::MissingReaders({__VA_ARGS__});                                        \
        if (!qmMissing_.empty()) {                                                                                     \
            if (::qmtest::InCI()) FAIL() << "outside reader missing under CI: " << qmMissing_;                         \
            GTEST_SKIP() << "outside reader not installed: " << qmMissing_;                                            \
        }                                                                                                              \
    } while (0)
