/*
 * Exercises the crash reporter's shared helpers and checks their output against fixed expected
 * values. Covered are version and number formatting, splitting, HTML and duration text, cleaning
 * of text from outside, time zones, the internal-error wrapper, memory probes, folders and the
 * temp folder, attachment names, the internal failure dump and the HTTP progress steps. Tests that
 * change TZ or XDG_CONFIG_HOME save the old value and put it back, because both act on the whole
 * process. The memory-read test runs its body through qmtest::InChild and judges only the answer
 * text and the Exited flag that come back.
 */
#include "crash/core/AttachmentNames.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/InternalFailure.h"
#include "crash/core/Options.h"
#include "tests/common/InChild.h"
#include "tests/common/TempDir.h"
#include "tests/crash/fixtures/DenyMemoryReads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

using namespace qm::crash;

TEST(Helpers, VersionsAndNumbers) {
    // PadNumber adds leading zeros up to five digits and leaves a longer number whole, as "123456"
    // shows.
    EXPECT_EQ(PadNumber("24"), "00024");
    EXPECT_EQ(PadNumber("123456"), "123456");
    // Each dot-separated part is padded to five digits and missing parts are filled with "00000"
    // up to four parts. Text after the number, such as " beta", stays inside its part.
    EXPECT_EQ(NormalizeVersion("6.0.24"), "00006.00000.00024.00000");
    EXPECT_EQ(NormalizeVersion("1.2 beta"), "00001.00002 beta.00000.00000");
    // CompareVersions is true when the first version is older and compares by parts: "6.0.3"
    // counts as older than "6.0.24", although '3' sorts after '2' as plain text. An empty first
    // version gives false.
    EXPECT_TRUE(CompareVersions("6.0.3", "6.0.24"));
    EXPECT_FALSE(CompareVersions("6.0.24", "6.0.3"));
    EXPECT_FALSE(CompareVersions("", "6.0.3"));
    // Positions are 1-based for both the start and the result. Searching "abcb" from 3 finds the
    // second 'b' at 4, and a miss gives 0.
    EXPECT_EQ(PosFrom("b", "abcb", 3), 4u);
    EXPECT_EQ(PosFrom("z", "abcb", 1), 0u);
    EXPECT_EQ(ReplaceAll("aXbXc", "X", "--"), "a--b--c");
    // PadRight fills with spaces on the right but never cuts a longer string.
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    EXPECT_EQ(PadRight("abcde", 4), "abcde");
    EXPECT_EQ(IfThenStr(false, "x"), "");
    EXPECT_EQ(FloatToDotStr(1.5), "1.5");
    EXPECT_DOUBLE_EQ(DotStrToFloat("2.25"), 2.25);
    // A run of CR, LF and tab collapses to one space, and the lone \x01 also becomes a space,
    // giving "a b ".
    EXPECT_EQ(CompactControlChars("a\r\n\tb\x01"), "a b ");
}

TEST(Helpers, Split) {
    std::vector<std::string> v;
    // The flags are taken case by case below. With both false, pieces are trimmed and empty ones
    // dropped. The second flag keeps the empty field between ";;". The first flag leaves the
    // delimiter on the piece before it, as in "a;".
    SplitByCharSet(" a ;b,, c ", v, ";,", false, false);
    EXPECT_EQ(v, (std::vector<std::string>{"a", "b", "c"}));
    v.clear();
    SplitByCharSet("a;;b", v, ";", false, true);
    EXPECT_EQ(v, (std::vector<std::string>{"a", "", "b"}));
    v.clear();
    SplitByCharSet("a;b", v, ";", true, false);
    EXPECT_EQ(v, (std::vector<std::string>{"a;", "b"}));
}

TEST(Helpers, Texts) {
    // Two spaces in a row become two &nbsp; while the single space before '&' stays a plain space.
    // CR LF keeps its bytes with <br> put before it, and the quote and apostrophe become entities.
    EXPECT_EQ(HTMLEscape("a  <b> & \"c\"\r\n'"), "a&nbsp;&nbsp;&lt;b&gt; &amp; &quot;c&quot;<br>\r\n&#039;");
    // The argument is in days. 1 + 2/24 + 3/1440 + 4/86400 splits into 1 day, 2 hours, 3 minutes
    // and 4 seconds. Zero leading units are left out, but seconds always appear, as "0 second"
    // after "2 days" shows.
    EXPECT_EQ(DurationText(1 + 2 / 24.0 + 3 / 1440.0 + 4 / 86400.0), "1 day, 2 hours, 3 minutes, 4 seconds");
    EXPECT_EQ(DurationText(61 / 86400.0), "1 minute, 1 second");
    EXPECT_EQ(DurationText(2.0), "2 days, 0 second");
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    t.tm_wday = 2;
    // The second argument is the offset in minutes. 480 gives +0800, 330 gives +0530 and -210
    // gives -0330, so hours and minutes are formatted apart with the sign in front.
    EXPECT_EQ(DateTimeToRFC822(t, 8 * 60), "Tue, 5 Mar 2024 07:08:09 +0800");
    EXPECT_EQ(DateTimeToRFC822(t, 5 * 60 + 30), "Tue, 5 Mar 2024 07:08:09 +0530");
    EXPECT_EQ(DateTimeToRFC822(t, -(3 * 60 + 30)), "Tue, 5 Mar 2024 07:08:09 -0330");
    const char16_t w[] = u"a\u00e9\u4e2d\U0001F600";
    // The input holds one-, two- and three-byte characters plus a surrogate pair, and the pair
    // must become a single four-byte sequence.
    EXPECT_EQ(WideToUTF8(w), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    // With a null buffer nothing is written and the byte count needed for the first two UTF-16
    // units comes back, 4 here.
    EXPECT_EQ(WideToUTF8Buffer(nullptr, 0, w, 2), 4u);
    // A lone surrogate is written as U+FFFD, never as bytes no UTF-8 reader takes.
    const char16_t lone[] = {u'x', char16_t(0xD83D), u'y', 0};
    EXPECT_EQ(WideToUTF8(lone), "x\xEF\xBF\xBDy");
}

// Every class of text that acts on a reader instead of being read, as it may come in a user's
// name, a host name, a message or a server's answer; Chinese text passes as it is.
TEST(Helpers, OutsideTextIsCleaned) {
    // Name holds the expected result of the one-argument call and Lines the result of the call
    // with true. Only the line-break case differs: with true, CR, LF and tab pass as they are,
    // while both forms turn other control and format characters into '?'.
    struct Case {
        const char* What;
        std::string In, Name, Lines;
    };
    // A character that is valid but acts on a reader becomes one '?'. A malformed sequence gets
    // one copy of bad per byte, so the five-byte overlong-and-surrogate input yields five copies
    // and the four-byte value past U+10FFFF yields four.
    const std::string bad = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain Chinese", "张三 工商银行", "张三 工商银行", "张三 工商银行"},
        {"C0: escape, bell", "a\x1b[31mb\x07", "a?[31mb?", "a?[31mb?"},
        {"line breaks and tab", "x\r\n  1.1 Forged: y\tz", "x??  1.1 Forged: y?z", "x\r\n  1.1 Forged: y\tz"},
        {"DEL", "a\x7F", "a?", "a?"},
        {"C1: NEL, CSI",
         "a\xC2\x85"
         "b\xC2\x9B",
         "a?b?", "a?b?"},
        {"line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "a?b?", "a?b?"},
        {"bidi embeddings and overrides", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE", "?????",
         "?????"},
        {"bidi isolates and marks", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
         "???????", "???????"},
        {"stray and cut bytes",
         "a\x80"
         "b\xC3",
         "a" + bad + "b" + bad, "a" + bad + "b" + bad},
        {"overlong and surrogate", "\xC0\xAF\xED\xA0\x80", bad + bad + bad + bad + bad, bad + bad + bad + bad + bad},
        {"past U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad, bad + bad + bad + bad},
        {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE puts the case name on any failure inside the loop, since all cases share
        // the same two checks.
        SCOPED_TRACE(c.What);
        EXPECT_EQ(qm::crash::CleanOutsideText(c.In), c.Name);
        EXPECT_EQ(qm::crash::CleanOutsideText(c.In, true), c.Lines);
    }
}

TEST(Helpers, TimeZoneFromTheSystemKeepsHalfHours) {
    // The old TZ is kept as a copy before setenv overwrites it, so the zone can be restored for
    // the tests that follow.
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    std::time_t t = 1709622489; // 2024-03-05 07:08:09 UTC
    // A zone at UTC+5:30 must give 330, not a whole number of hours. The one-argument
    // DateTimeToRFC822 adds it to the UTC time: 07:08:09 plus 5:30 is 12:38:09.
    EXPECT_EQ(TimeZoneMinutes(t), 330);
    EXPECT_EQ(DateTimeToRFC822(t), "Tue, 5 Mar 2024 12:38:09 +0530");
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(Helpers, InternalErrorWrapper) {
    try {
        // With no error procedure set, the wrapper rethrows as std::runtime_error whose text names
        // the section in quotes, then the original message after CR LF.
        CallWithInternalErrorReport([] { throw std::runtime_error("x"); }, "TVCore.Init");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Critical error at: \"TVCore.Init\"\r\nError: \"x\".");
    }
    try {
        // An exception that is not a std::exception still comes out as std::runtime_error,
        // carrying the text "General internal error.".
        CallWithInternalErrorReport([] { throw 5; }, "TVHook.Done");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Critical error at: \"TVHook.Done\"\r\nError: \"General internal error.\".");
    }
    std::string got;
    // Once a procedure is set, the report goes to it and nothing is thrown. rfind at position 0
    // checks that the text starts with the section followed by its address.
    SetInternalErrorProc([&](const std::string& s) { got = s; });
    CallWithInternalErrorReport([] { throw std::runtime_error("y"); }, "TVMain.Init");
    EXPECT_EQ(got.rfind("TVMain.Init (Address: ", 0), 0u);
    // Resetting to null restores the throwing behaviour for later tests.
    SetInternalErrorProc(nullptr);
    // The last log error keeps its code and message until ClearLastLogError empties them.
    SetLastLogError(TTrivaneLogErrorCode::eeWebFTPError, "refused");
    EXPECT_EQ(LastLogErrorCode(), TTrivaneLogErrorCode::eeWebFTPError);
    ClearLastLogError();
    EXPECT_EQ(LastLogErrorMessage(), "");
}

TEST(Helpers, MemoryChecks) {
    int x = 42;
    EXPECT_TRUE(IsReadable(&x, sizeof x));
    // IsReadable refuses both null and a low address such as 16 without faulting.
    EXPECT_FALSE(IsReadable(nullptr, 4));
    EXPECT_FALSE(IsReadable(reinterpret_cast<void*>(16), 4));
    // 6050 is accepted against 6024, while 6150 and 5999 are refused. The Events tests rely on the
    // same values when they decide whether another module is asked.
    EXPECT_TRUE(IsCompatibleVersion(6050, 6024));
    EXPECT_FALSE(IsCompatibleVersion(6150, 6024));
    EXPECT_FALSE(IsCompatibleVersion(5999, 6024));
    // FF 25 disp32: the slot is RIP-relative to the instruction's end.
    alignas(8) uint8_t stub[16] = {0xFF, 0x25, 0x02, 0, 0, 0, 0, 0};
    // The slot is read at the instruction's end plus the displacement. That is 6 bytes of FF 25
    // disp32 plus 2, so the target pointer is copied to stub + 8.
    void* target = &x;
    std::memcpy(stub + 8, &target, 8);
    EXPECT_EQ(ResolveJumpStub(stub), &x);
    // An address that does not hold such a jump comes back unchanged.
    EXPECT_EQ(ResolveJumpStub(&x), &x);
    // The stack grows downward on this platform, so its base lies above the current stack pointer.
    EXPECT_GT(StackBase(), StackPointer());
}

namespace {
// Volatile so every read goes to memory. After fork the other process sets its own copy to 0x5157
// while ours stays 1, so reading 0x5157 proves the other process's memory was read.
volatile uint64_t gOtherWord = 1;
}

// Where a filter denies process_vm_readv (EPERM or ENOSYS, as container runtimes may), memory is
// read another way with the same answers: readable memory whole (more than a pipe holds, too),
// an unmapped page or a read that runs into one refused, the readable head measured, and another
// process of ours read.
TEST(Helpers, MemoryReadsWithoutProcessVmReadv) {
    // 0 runs with no filter at all. EPERM and ENOSYS each make process_vm_readv fail with that
    // error, forcing the other way of reading.
    for (const int deny : {0, EPERM, ENOSYS}) {
        SCOPED_TRACE(deny);
        const qmtest::ChildAnswer a = qmtest::InChild([deny] {
            // If the filter cannot be installed the answer is "no filter", which cannot match the
            // expected text, so the case fails rather than passing untested.
            if (deny && !crashtest::DenyMemoryReads(deny)) return std::string("no filter");
            const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
            // Two pages are mapped and the second is unmapped, leaving a hole right after the
            // first. A read of the last 8 bytes fits, while a read starting 4 bytes before the
            // hole runs into it.
            auto* two =
                static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
            std::memset(two, 'q', 2 * page);
            munmap(two + page, page);
            std::string out;
            char buf[8] = {};
            out += SafeRead(two + page - 8, buf, 8) && std::string(buf, 8) == "qqqqqqqq" ? "own " : "own-failed ";
            out += SafeRead(two + page - 4, buf, 8) ? "straddle-read " : "straddle-refused ";
            out += SafeRead(two + page, buf, 1) ? "unmapped-read " : "unmapped-refused ";
            // Asking for 300 bytes starting 100 before the hole must measure only the 100 readable
            // ones.
            out += std::to_string(ReadableSize(two + page - 100, 300)) + " ";
            // 300000 bytes is more than a default Linux pipe holds (64 KiB), so a fallback that
            // moves data through a pipe must handle it in pieces.
            std::vector<char> big(300000, 'b'), back(big.size());
            out += SafeRead(big.data(), back.data(), back.size()) && back == big ? "big " : "big-failed ";
            // Another process of ours, whose word differs from ours.
            int ready[2], done[2];
            if (pipe(ready) != 0 || pipe(done) != 0) return std::string("no pipe");
            const pid_t other = fork();
            if (other == 0) {
                gOtherWord = 0x5157;
                char c = 0;
                if (write(ready[1], "r", 1) != 1 || read(done[0], &c, 1) < 0) _exit(1);
                _exit(0);
            }
            char c = 0;
            if (read(ready[0], &c, 1) != 1) return std::string("no other");
            uint64_t word = 0;
            const bool read = ReadProcessMemory(other, const_cast<uint64_t*>(&gOtherWord), &word, sizeof word);
            out += read && word == 0x5157 ? "other " : "other-failed ";
            // The forked process inherits the same hole at two + page, so reading there must be
            // refused in the other process too.
            out += ReadProcessMemory(other, two + page, buf, 1) ? "other-unmapped-read " : "other-unmapped-refused ";
            if (write(done[1], "d", 1) != 1) return std::string("no end");
            waitpid(other, nullptr, 0);
            // MemoryReadDenied must report the error the filter returned, 0 when there is no
            // filter, as the expected text checks.
            return out + "denied=" + std::to_string(MemoryReadDenied());
        });
        ASSERT_TRUE(a.Exited) << a.Text;
        EXPECT_EQ(a.Text, "own straddle-refused unmapped-refused 100 big other other-unmapped-refused denied=" +
                              std::to_string(deny));
    }
}

TEST(Helpers, FilesAndTempFolder) {
    qmtest::TempDir dir;
    std::string deep = (dir.path() / "a" / "b" / "c").string();
    // ForceFolders creates every missing level of a/b/c at once.
    EXPECT_TRUE(ForceFolders(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(FileIsWritable(deep + "/f"));
    EXPECT_FALSE(FileIsReadable(deep + "/f")); // the probe file was removed again
    EXPECT_EQ(IncludeTrailingBackslash("/x"), "/x/");
    EXPECT_EQ(ExcludeTrailingBackslash("/x/"), "/x");
    // An empty path turns into "/", not an empty string.
    EXPECT_EQ(ExcludeTrailingBackslash(""), "/");
    // Only a dot in the last path part counts as an extension. The dot in "a.b" is ignored, so
    // "/a.b/c" gets ".xml" appended.
    EXPECT_EQ(ChangeFileExt("/a.b/c.tvf", ".xml"), "/a.b/c.xml");
    EXPECT_EQ(ChangeFileExt("/a.b/c", ".xml"), "/a.b/c.xml");

    std::string tmp = GetTempFolder();
    ASSERT_FALSE(tmp.empty());
    struct stat st {};
    // lstat is used so that a symbolic link in place of the folder would not count as a directory.
    // The folder must be 0700 and owned by the effective user.
    ASSERT_EQ(lstat(tmp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(GetTempFolder(), tmp); // once per process
    // After the folder is removed, the next call makes a new one under a different name rather
    // than returning the stale path. The line after removes that one too.
    rmdir(tmp.c_str());
    EXPECT_NE(GetTempFolder(), tmp); // remade when removed
    rmdir(GetTempFolder().c_str());
    EXPECT_NE(GetOSName().find("(64 bit)"), std::string::npos);
    // An address inside this program resolves to the application's own file, while address 0
    // resolves to no module and gives "".
    EXPECT_EQ(ModuleFileName(reinterpret_cast<uint64_t>(&GetTempFolder)), GetApplicationFileName());
    EXPECT_EQ(ModuleFileName(0), "");
    EXPECT_NE(CommandLine().find("qm_crash_tests"), std::string::npos);
    EXPECT_FALSE(GetCurrentUserName().empty());
}

TEST(AttachmentNames, NamesSuffixesAndList) {
    qmtest::TempDir dir;
    TTrivaneModuleOptions o("m");
    // Along with its base bits, the attachment set turns on the time and computer name in
    // attachment names and the XML report.
    o.Set(&ModuleOptionsData::AttachmentSet,
          uint16_t(0x0051 | kAttachTimeInNames | kAttachComputerInNames | kAttachXmlReport));
    AttachmentContext c;
    c.Options = &o;
    c.TempFolder = dir.str();
    c.ComputerName = "PC_01";
    const char* old = std::getenv("TZ");
    // UTC makes the timestamp in the name independent of the machine's zone.
    setenv("TZ", "UTC", 1);
    tzset();
    c.ExceptionTime = 1709622489; // 2024-03-05 07:08:09
    c.LogFileName = "/x/Kelvanor.tvf";
    // The folder is dropped and the computer name and the time are added with double underscores
    // before the extension.
    EXPECT_EQ(AddAttachmentNameSuffixes(c, "/x/Kelvanor.tvf"), "Kelvanor__PC_01__20240305070809.tvf");
    if (old) setenv("TZ", old, 1);
    else unsetenv("TZ");
    tzset();
    c.ProcessID = 0x1A2B;
    c.ModuleHandle = 0x400000;
    // The process ID is written as 8 hex digits and the module handle as 16: 0x1A2B gives 00001A2B
    // and 0x400000 gives 0000000000400000, followed by ".bin" in the temp folder.
    EXPECT_EQ(GetReportDataFileName(c), dir.str() + "/00001A2B0000000000400000.bin");
    EXPECT_EQ(GetBugReportZipFileName(c), dir.str() + "/BugReport.zip");
    EXPECT_EQ(GetScreenshotFileName(c), dir.str() + "/Screenshot.png");
    EXPECT_EQ(GetTakenScreenshotFileName(c), "");
    EXPECT_EQ(GetXMLLogFileName(c), dir.str() + "/Kelvanor.xml");
    EXPECT_EQ(GetLastHTMLPageFileName(c), dir.str() + "/LastHTMLPage.html"); // bit 6 is on by default
    EXPECT_EQ(GetLastHTMLPageAttachment(c), "");                             // no page captured
    // SaveLastHTMLPage refuses while HTMLPageCaptured is false and succeeds once it is set.
    EXPECT_FALSE(SaveLastHTMLPage(c, "<p>"));
    c.HTMLPageCaptured = true;
    EXPECT_TRUE(SaveLastHTMLPage(c, "<p>"));

    setenv("QMX", "/tmp/q", 1);
    // The file list is split on ';' and %QMX% is expanded from the environment. The "stale" entry
    // must be gone afterwards, so the list is rebuilt rather than appended to.
    o.Set(&ModuleOptionsData::FileListSetting, std::string("a.txt;%QMX%/b.txt"));
    std::vector<std::string> list{"stale"};
    BuildAttachedFilesList(c, false, list);
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0], "a.txt");
    EXPECT_EQ(list[1], "/tmp/q/b.txt");
    // After the user's files come the log file under the temp folder and, last, the XML report.
    EXPECT_EQ(list[2], dir.str() + "/Kelvanor.tvf");
    EXPECT_EQ(list.back(), dir.str() + "/Kelvanor.xml");
    o.Set(&ModuleOptionsData::ReportInEmailBody, uint8_t(1));
    // With ReportInEmailBody set and the second argument true, the log file is left out of the
    // attachments.
    BuildAttachedFilesList(c, true, list);
    EXPECT_EQ(std::count(list.begin(), list.end(), dir.str() + "/Kelvanor.tvf"), 0);
    auto f = dir.write("lines.txt", "one\r\ntwo\n");
    // Lines ending in CR LF or in LF alone are both split, and their endings are not kept.
    AppendLinesFromFile(f.string(), list);
    EXPECT_EQ(list.back(), "two");
}

TEST(Helpers, InternalFailureDumpIsWrittenNotSent) {
    std::string dump = BuildInternalFailureDump("TVCore.Init (Address: 00000000DEADBEEF)", "00000000DEADBEEF",
                                                "std::runtime_error: x", CurrentStackDump());
    // The dump starts with the version line, and every label is padded to the same width with CR
    // LF line ends.
    EXPECT_EQ(dump.rfind("Version   : 6.0.24\r\nDate      : ", 0), 0u);
    EXPECT_NE(
        dump.find("\r\nSection   : TVCore.Init (Address: 00000000DEADBEEF)\r\nLastExcept: std::runtime_error: x\r\n"
                  "Address   : 00000000DEADBEEF\r\n"),
        std::string::npos);
    EXPECT_NE(dump.find("qm_crash_tests $"), std::string::npos); // frames of this program

    qmtest::TempDir dir;
    std::string old = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    // Pointing XDG_CONFIG_HOME at a temp folder means that a log written under the user's
    // configuration lands where it can be read and later removed.
    setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
    // After InstallInternalFailureReporter, the wrapper writes a dump with the exception text to a
    // log rather than throwing.
    InstallInternalFailureReporter();
    CallWithInternalErrorReport([] { throw std::runtime_error("broken"); }, "TVMain.Init");
    SetInternalErrorProc(nullptr);
    // The log is looked for beside the executable first, then under the configuration folder in
    // TrivaneLog.
    std::string file = ChangeFileExt(GetApplicationFileName(), ".log");
    std::string text = qmtest::TempDir::read(file);
    if (text.empty()) text = qmtest::TempDir::read(dir.path() / "TrivaneLog" / "qm_crash_tests.log");
    EXPECT_NE(text.find("LastExcept: std::runtime_error: broken"), std::string::npos);
    std::remove(file.c_str());
    if (old.empty()) unsetenv("XDG_CONFIG_HOME");
    else setenv("XDG_CONFIG_HOME", old.c_str(), 1);
}

TEST(Helpers, HttpProgressSteps) {
    struct Row {
        // Each row holds the step, the percent passed in, the current position, then the expected
        // text index and position.
        int step, pct, pos, text, out;
    };
    // In step 6, percent 0, 50 and 100 give positions 35, 68 and 100. Step 10 is outside the
    // table, so the text index is -1 and the position stays at 40.
    const Row rows[] = {{0, 0, 60, 114, 5},   {1, 0, 5, 115, 10},  {2, 0, 10, 113, 15},    {5, 0, 25, 120, 30},
                        {6, 50, 30, 116, 68}, {6, 0, 30, 116, 35}, {6, 100, 30, 116, 100}, {7, 0, 40, 117, 100},
                        {9, 0, 40, 122, 100}, {10, 0, 40, -1, 40}};
    for (const Row& r : rows) {
        HttpProgress p = HttpProgressStep(r.step, r.pct, r.pos);
        EXPECT_EQ(p.TextIndex, r.text) << r.step;
        EXPECT_EQ(p.Position, r.out) << r.step;
    }
}
