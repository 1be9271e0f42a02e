/*
 * Finds and runs the outside programs that tests compare against, without a shell. Run starts a
 * program with posix_spawnp, gives it /dev/null as input, collects its standard output and
 * standard error through two pipes until both close or the deadline passes, then reaps it. Have
 * runs each reader's probe once and caches the answer under a mutex, and MissingReaders lists the
 * misses for QM_NEED_READERS. LibreOffice conversions choose one of two per-process profiles; each
 * is written once, on first use, by PrepareLibreOfficeProfile, with the installed version recorded
 * in it.
 */
#include "tests/common/Outside.h"

#include "tests/common/TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

// Passed to posix_spawnp so the child gets this process's environment, PATH included.
extern char** environ;

namespace qmtest {

namespace {

struct ReaderInfo {
    const char* package;
    std::vector<std::string> probe; // a command that succeeds when the reader is usable
};

// The package name is what MissingReaders prints; the fallback's empty probe makes Run return at
// once with exit code -1, so such a reader counts as missing.
ReaderInfo Info(Reader r) {
    switch (r) {
    case Reader::Python: return {"python3", {kPython, "-c", "pass"}};
    case Reader::Xlrd: return {"python3-xlrd", {kPython, "-c", "import xlrd"}};
    case Reader::Openpyxl: return {"python3-openpyxl", {kPython, "-c", "import openpyxl"}};
    case Reader::Olefile: return {"python3-olefile", {kPython, "-c", "import olefile"}};
    case Reader::LibreOffice: return {"libreoffice-calc-nogui (soffice)", {"soffice", "--version"}};
    case Reader::Pdftotext: return {"poppler-utils (pdftotext)", {"pdftotext", "-v"}};
    case Reader::Pdfinfo: return {"poppler-utils (pdfinfo)", {"pdfinfo", "-v"}};
    case Reader::Msoffcrypto: return {"python3-msoffcrypto-tool", {kPython, "-c", "import msoffcrypto"}};
    case Reader::Unzip: return {"unzip (unzip, zipinfo)", {"zipinfo", "-h"}};
    case Reader::Xmllint: return {"libxml2-utils (xmllint)", {"xmllint", "--version"}};
    case Reader::Unrtf: return {"unrtf", {"unrtf", "--version"}};
    case Reader::Ssconvert: return {"gnumeric (ssconvert)", {"ssconvert", "--version"}};
    }
    return {"?", {}};
}

// Appends what the pipe holds; false at its end (or on an error other than an interruption).
bool ReadInto(int fd, std::string& out) {
    char buf[8192];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    // An interruption returns true so the caller keeps the descriptor and polls it again; a read
    // of 0 bytes (end of pipe) returns false and the caller closes it.
    return n > 0 || (n < 0 && errno == EINTR);
}

// The installed LibreOffice's "major.minor" ("7.4"), as its profile records the last version started;
// empty when its version line can't be read.
const std::string& LibreOfficeVersion() {
    // Computed once per process, on the first call. A version line whose text after "LibreOffice "
    // starts "7.4." gives major 7 and minor 4, so "7.4"; further version parts are ignored.
    static const std::string version = [] {
        const RunResult r = Run({"soffice", "--version"}, 120);
        const size_t at = r.output.find("LibreOffice ");
        if (!r.ok() || at == std::string::npos) return std::string();
        int major = 0, minor = 0;
        if (std::sscanf(r.output.c_str() + at, "LibreOffice %d.%d", &major, &minor) != 2) return std::string();
        return std::to_string(major) + "." + std::to_string(minor);
    }();
    return version;
}

// LibreOffice's user profile for this process: made on the first conversion, removed at exit.
const std::filesystem::path& LibreOfficeProfile() {
    static TempDir dir;
    // The comma expression gives the static bool an initializer that writes the profile exactly
    // once, after dir has been made.
    static const bool made = (PrepareLibreOfficeProfile(dir.path()), true);
    (void)made;
    return dir.path();
}

} // namespace

bool Have(Reader reader) {
    static std::mutex m;
    static std::map<Reader, bool> known;
    // The probe runs while the lock is held, so callers from several threads asking about the same
    // reader wait for one probe instead of each starting their own.
    std::lock_guard<std::mutex> lock(m);
    auto it = known.find(reader);
    if (it == known.end()) it = known.emplace(reader, Run(Info(reader).probe, 120).ok()).first;
    return it->second;
}

std::string MissingReaders(std::initializer_list<Reader> readers) {
    std::string missing;
    for (Reader r : readers)
        if (!Have(r)) missing += (missing.empty() ? "" : ", ") + std::string(Info(r).package);
    return missing;
}

bool InCI() {
    const char* ci = std::getenv("CI");
    // Any non-empty value counts, "0" and "false" included.
    return ci && *ci;
}

std::string RunResult::describe() const {
    std::ostringstream s;
    s << "exit " << exitCode << (timedOut ? " (timed out)" : "") << "\n" << output << error;
    return s.str();
}

RunResult Run(const std::vector<std::string>& argv, int timeoutSeconds, const std::filesystem::path& workingDir) {
    RunResult r;
    if (argv.empty()) return r;
    int out[2], err[2];
    // O_CLOEXEC keeps the pipe ends out of the child except where dup2 places them on 1 and 2, and
    // out of children other threads spawn meanwhile.
    if (::pipe2(out, O_CLOEXEC) != 0) return r;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With input from /dev/null, a program that reads standard input sees its end at once instead
    // of blocking on the test's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // rc is an error number returned by the call, not errno; a program not found on PATH shows up
    // there.
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(out[0]);
        ::close(err[0]);
        r.error = "cannot start " + argv[0] + ": " + std::to_string(rc);
        return r;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // Counts the pipes not yet at their end; the loop ends when both have closed.
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // On the deadline the child is killed and the loop left; the still-open pipes are closed
        // below and timedOut makes exitCode -1.
        if (left.count() <= 0) {
            r.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // Waits at most the time left; an interrupted poll just goes round the loop again.
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR are read too, so a pipe that closed with no data left gets the
            // read of 0 bytes that retires it; entries set to -1 are skipped.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (!ReadInto(fds[i].fd, i == 0 ? r.output : r.error)) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    // Reaps the child, also after SIGKILL, so no zombie is left; interruptions retry.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A child ended by a signal, or one killed on timeout, reports -1, so ok() is false.
    r.exitCode = !r.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

RunResult RunPython(const std::string& script, const std::vector<std::string>& args, int timeoutSeconds) {
    // The script goes in with -c; the args that follow become sys.argv[1:] in it.
    std::vector<std::string> argv = {kPython, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, timeoutSeconds);
}

void PrepareLibreOfficeProfile(const std::filesystem::path& dir, const std::string& items) {
    // At the first start of a version in a profile LibreOffice runs its drawing self-tests (seconds,
    // tens of seconds on a busy machine), and a headless start never records that it ran them, so
    // every conversion paid for them again. The profile says this version has started before.
    std::string all = items;
    // Without a readable version no item is added, but the profile is still written.
    if (!LibreOfficeVersion().empty())
        all += "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
               "oor:op=\"fuse\"><value>" +
               LibreOfficeVersion() + "</value></prop></item>\n";
    std::filesystem::create_directories(dir / "user");
    // Rewrites the settings file whole, so a second call on the same dir replaces the first call's
    // items.
    std::ofstream(dir / "user" / "registrymodifications.xcu")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        << all << "</oor:items>\n";
}

// A second profile whose settings make LibreOffice recalculate .xlsx and .ods files on loading.
static const std::filesystem::path& RecalculatingProfile() {
    static TempDir dir;
    // Kept apart from LibreOfficeProfile so that conversions with and without recalculation never
    // share settings; it is written once, on first use.
    static const bool made = [] {
        PrepareLibreOfficeProfile(
            dir.path(),
            "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"OOXMLRecalcMode\" "
            "oor:op=\"fuse\"><value>0</value></prop></item>\n"
            "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"ODFRecalcMode\" "
            "oor:op=\"fuse\"><value>0</value></prop></item>\n");
        return true;
    }();
    (void)made;
    return dir.path();
}

RunResult ConvertWithLibreOffice(const std::vector<std::filesystem::path>& files, const std::string& filter,
                                 const std::filesystem::path& outDir, int timeoutSeconds, bool recalculate,
                                 const std::string& infilter) {
    std::filesystem::create_directories(outDir);
    const std::filesystem::path& profile = recalculate ? RecalculatingProfile() : LibreOfficeProfile();
    std::vector<std::string> argv = {"soffice", "--headless", "--norestore",
                                     "-env:UserInstallation=file://" + profile.string()};
    if (!infilter.empty()) argv.push_back("--infilter=" + infilter);
    // --infilter must come before --convert-to; the files go last, and outDir is also the working
    // directory.
    for (const char* a : {"--convert-to", filter.c_str(), "--outdir", outDir.c_str()}) argv.emplace_back(a);
    for (const auto& f : files) argv.push_back(f.string());
    return Run(argv, timeoutSeconds, outDir);
}

std::filesystem::path Converted(const std::filesystem::path& file, const std::filesystem::path& outDir,
                                const std::string& ext) {
    // For "/t/a.xls" with ext "csv" this gives outDir/"a.csv"; only the last extension of the name
    // is dropped.
    return outDir / (file.stem().string() + "." + ext);
}

std::vector<std::string> XlsxLinkLines(const std::filesystem::path& xlsx) {
    // Only sheet1 and its relationships are read; a link without a relationship target prints "-"
    // there, and one without a location prints "-" last. The output is written as UTF-8 bytes so
    // it does not depend on the locale.
    static const char* const kLinkLines = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
P = "{http://schemas.openxmlformats.org/package/2006/relationships}"
rels = {}
if "xl/worksheets/_rels/sheet1.xml.rels" in z.namelist():
    for r in ET.fromstring(z.read("xl/worksheets/_rels/sheet1.xml.rels")).iter(P + "Relationship"):
        rels[r.get("Id")] = r.get("Target")
for h in ET.fromstring(z.read("xl/worksheets/sheet1.xml")).iter(M + "hyperlink"):
    line = "%s %s %s" % (h.get("ref"), rels.get(h.get(R + "id"), "-"), h.get("location", "-").replace("'", ""))
    sys.stdout.buffer.write((line + "\n").encode("utf-8"))
)PY";
    const RunResult r = RunPython(kLinkLines, {xlsx.string()});
    // A failed run marks the test failed but still returns the lines of whatever output there was,
    // possibly none.
    EXPECT_TRUE(r.ok()) << r.describe();
    return Lines(r.output);
}

std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    // Each single quote ends the quoted part, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        // A CR left by a CR LF line end is dropped; "a\n\nb" gives "a", "", "b", and a final LF
        // adds no empty line.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

} // namespace qmtest
