#pragma once
// Small helpers of the crash component: text, versions, variables, files and folders, system
// information, memory checks and the internal-error wrapper.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::crash {

constexpr const char* kComponentVersionText = "6.0.24";
constexpr int kComponentVersion = 6024;

// ---- text and numbers ----
std::string PadNumber(std::string_view s);
std::string NormalizeVersion(std::string_view s);
bool CompareVersions(std::string_view a, std::string_view b); // true when b is greater than a
void SplitByCharSet(std::string_view s, std::vector<std::string>& list, std::string_view delimiters,
                    bool keepDelimiters, bool addEmpty);
void SplitTrimmed(std::string_view delimiters, std::string_view s, std::vector<std::string>& list);
// UTF-16 to UTF-8; with dest null the size needed (bytes + 1). Surrogate pairs become one 4-byte
// sequence.
size_t WideToUTF8Buffer(char* dest, size_t destSize, const char16_t* source, size_t count);
std::string WideToUTF8(std::u16string_view s);
inline void TracePoint() {}
std::string FloatToDotStr(double value);
double DotStrToFloat(std::string_view s);
size_t PosFrom(std::string_view subStr, std::string_view s, size_t offset); // 1-based, 0 when absent
std::string ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText);
inline std::string IfThenStr(bool condition, std::string_view value) {
    return condition ? std::string(value) : std::string();
}
std::string PadRight(std::string_view s, size_t width);
std::string Plural(std::string_view word, long long value);
std::string DurationText(double days);
std::string CompactControlChars(std::string_view s);
// Text from outside the component (names, messages, arguments, what a server or a program said),
// before it reaches the log or a screen: C0 controls and DEL, C1 controls (U+0080-U+009F), the
// line and paragraph separators and the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) become "?", bytes that are no UTF-8 U+FFFD. keepLines keeps
// CR, LF and tab (a message's own lines).
std::string CleanOutsideText(std::string_view s, bool keepLines = false);
std::string HTMLEscape(std::string_view s);
// "Tue, 5 Mar 2024 07:08:09 +0800"; offsets with half hours are written exactly (+0530).
std::string DateTimeToRFC822(const std::tm& local, int utcOffsetMinutes);
std::string DateTimeToRFC822(std::time_t t);
int TimeZoneMinutes(std::time_t t); // local time minus UTC

// ---- variables ----
// %NAME% (letters, digits, "_") becomes the report variable, else the environment variable, else
// date, time or cd; unknown names become empty.
std::string ExpandVariables(std::string_view s);
std::string GetVariable(std::string_view name);
// Report variables live in this map instead of the process environment (setenv races getenv of
// other threads and leaks the report into every child).
void SetReportVariable(const std::string& name, const std::string& value);
void ClearReportVariables();

// ---- files, folders and paths ----
std::string GetApplicationFileName();
std::string GetAppDataFolder();     // $XDG_CONFIG_HOME or ~/.config
std::string GetUserLibraryFolder(); // GetAppDataFolder() + "/TrivaneLog"
std::string GetUserDataFolder();    // $XDG_DATA_HOME or ~/.local/share, + "/TrivaneLog": logs that can't go elsewhere
std::string IncludeTrailingBackslash(std::string_view path); // "/" on this system
std::string ExcludeTrailingBackslash(std::string_view path);
bool DirectoryExists(const std::string& path);
bool FileIsReadable(const std::string& path);
bool FileIsWritable(const std::string& path);
bool ForceFolders(const std::string& path, unsigned mode = 0777);
bool CheckFilePath(std::string& fileName, bool useProgramFolder, bool readOnly);
std::time_t FileDate(const std::string& fileName); // 0 when missing
std::string ComputerName();
std::string ComputerNameForFile();
std::string ExtractFileName(std::string_view path);
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// A private folder (mode 0700) made with mkdtemp under $TMPDIR or /tmp, once per process; the
// report files live there instead of fixed names in a shared folder. Empty on failure.
std::string GetTempFolder();
void SetTempFolderForTests(const std::string& folder);

// No registry here: always empty.
inline std::string RegReadString(const std::string&, const std::string&, const std::string&) { return {}; }
// The file of the module loaded at (or holding) the address; empty when none.
std::string ModuleFileName(uint64_t module);
std::string CommandLine(); // the arguments as one line, each quoted when it holds a blank
// Arguments separated by zero bytes (as /proc/<pid>/cmdline has them) as one line, quoted like that.
std::string JoinArguments(std::string_view nulSeparated);

// ---- system information ----
std::string GetOSName();
std::string GetOSBuildNumber();
std::string GetCurrentUserName();
std::string GetRegisteredOwner();
int CurrentProcessID();
bool IsDebuggerAttached();
uintptr_t StackBase();
uintptr_t StackPointer();
uint64_t ModuleHandleOfName(const std::string& name); // load address, 0 when not loaded

// ---- memory ----
size_t ReadableSize(const void* address, size_t size);
bool IsReadable(const void* address, size_t size);
bool SafeRead(const void* address, void* dest, size_t size);
// The same over the memory of process pid (this one or one of ours): process_vm_readv, and where a
// filter denies it (EPERM or ENOSYS, as container runtimes may) a pipe for this process (a write
// from an unmapped address fails cleanly) or the other process's memory file. Safe in a signal
// handler; an unmapped or unreadable byte makes it false, never a fault.
bool ReadProcessMemory(int pid, const void* address, void* dest, size_t size);
// errno of the first denied process_vm_readv (the reads go the other way since), else 0.
int MemoryReadDenied();
const void* ResolveJumpStub(const void* address);
bool IsCompatibleVersion(int version, int own = kComponentVersion);

// ---- internal errors ----
using InternalErrorProc = std::function<void(const std::string& nameAndAddress)>;
void SetInternalErrorProc(InternalErrorProc proc);
// Runs proc; without an installed procedure a failure throws
// std::runtime_error("Critical error at: \"<name>\"\r\nError: \"<message>\".").
void CallWithInternalErrorReport(const std::function<void()>& proc, const std::string& name);

enum class TTrivaneLogErrorCode {
    eeNone,
    eeShowError,
    eeLogError,
    eeEmailMAPIError,
    eeEmailShellError,
    eeEmailSMTPError,
    eeWebHTTPError,
    eeWebHTTPSError,
    eeWebFTPError,
    eeWebTrakerError
};
void SetLastLogError(TTrivaneLogErrorCode code, const std::string& message);
void ClearLastLogError();
TTrivaneLogErrorCode LastLogErrorCode();
std::string LastLogErrorMessage();

void ReserveEmergencyMemory();
void ReleaseEmergencyMemory();

} // namespace qm::crash

namespace qm::crash {

// Progress of a web delivery step in the send dialog: the text shown (message table index, -1 for
// none) and the bar position. Step 0 resets to 5; steps 1-5 advance by 5; step 6 maps the
// percentage to 35..100; steps 7-9 end at 100; other steps change nothing.
struct HttpProgress {
    int TextIndex = -1;
    int Position = 0;
};
HttpProgress HttpProgressStep(int step, int percentage, int position);

} // namespace qm::crash
