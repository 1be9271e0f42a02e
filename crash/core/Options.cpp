/*
 * Holds one module's error-report options: the default texts and HTML template, a binary options
 * stream, setters that publish after each change, and the lookup tables listing texts, report
 * fields and variables. SaveToStream and LoadFromStream walk the fields in the same fixed order;
 * strings are length-prefixed and XOR-masked, and password fields go out empty, their values kept
 * in a SecretStore text file instead. TTrivaneModuleOptionsEx publishes each change as a marker
 * byte plus the stream, to a SharedOptionsView when one is open or else to a process-wide string,
 * and Reload reads that back. ResolveLogFilePath picks the log file's path and falls back to the
 * user's data folder.
 */
#include "crash/core/Options.h"

#include "crash/core/CoreHelpers.h"
#include "crash/core/SharedOptions.h"
#include "platform/core/SafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::crash {

namespace {

// Caption of every text (index order); the empty caption of 153 marks the unused slot.
const char* const kCaptions[kTextCount] = {"Information",
                                           "Question",
                                           "Error",
                                           "Caption (all types)",
                                           "Error message",
                                           "General Caption",
                                           "General Header",
                                           "Call Stack Caption",
                                           "Call Stack Header",
                                           "Modules List Caption",
                                           "Modules List Header",
                                           "Processes List Caption",
                                           "Processes List Header",
                                           "Asembler Caption",
                                           "Assembler Header",
                                           "CPU Caption",
                                           "CPU Header",
                                           "OK Button",
                                           "Terminate Button",
                                           "Restart Button",
                                           "Details Button",
                                           "Custom Button (all typed)",
                                           "Internet message",
                                           "Screenshot message",
                                           "Copy message",
                                           "Support message",
                                           "Error message",
                                           "Restart message",
                                           "Terminate message",
                                           "\"Please...\" message",
                                           "Details message",
                                           "\"To see...\" message",
                                           "\"click here\" message",
                                           "\"How to reproduce\" message",
                                           "\"Email address\" text",
                                           "Send Button",
                                           "Don't Send Button",
                                           "Application Header",
                                           "Start Date",
                                           "Name/Description",
                                           "Version Number",
                                           "Parameters",
                                           "Compilation Date",
                                           "Up Time",
                                           "Exception Header",
                                           "Date",
                                           "Address",
                                           "Module Name",
                                           "Module Version",
                                           "Type",
                                           "Message",
                                           "ID",
                                           "Count",
                                           "Status",
                                           "Note",
                                           "User Header",
                                           "ID",
                                           "Name",
                                           "Email",
                                           "Company",
                                           "Privileges",
                                           "Active Controls Header",
                                           "Form Class",
                                           "Form Text",
                                           "Control Class",
                                           "Control Text",
                                           "Computer Header",
                                           "Name",
                                           "Total Memory",
                                           "Free Memory",
                                           "Total Disk",
                                           "Free Disk",
                                           "System Up Time",
                                           "Processor",
                                           "Display Mode",
                                           "Display DPI",
                                           "Video Card",
                                           "Printer",
                                           "Operating System Header",
                                           "Type",
                                           "Build #",
                                           "Update",
                                           "Language",
                                           "Charset",
                                           "Network Header",
                                           "IP Address",
                                           "Submask",
                                           "Gateway",
                                           "DNS 1",
                                           "DNS 2",
                                           "DHCP",
                                           "Custom Information Header",
                                           "Address",
                                           "Module",
                                           "Unit",
                                           "Class",
                                           "Procedure/Method",
                                           "Line",
                                           "Main Thread",
                                           "Exception Thread",
                                           "Running Thread",
                                           "Calling Thread",
                                           "Thread ID",
                                           "Thread Priority",
                                           "Thread Class",
                                           "Leak Caption",
                                           "Leak 'Data'",
                                           "Leak Type",
                                           "Leak Size",
                                           "Leak Count",
                                           "Caption",
                                           "Message",
                                           "Resolving message",
                                           "Login message",
                                           "Connecting message",
                                           "Connected message",
                                           "Sending message",
                                           "Sent message",
                                           "Select project message",
                                           "Searching message",
                                           "Modifying message",
                                           "Disconnecting message",
                                           "Disconnected message",
                                           "Caption",
                                           "Request message",
                                           "OK Button",
                                           "Handle",
                                           "Name",
                                           "Description",
                                           "Version",
                                           "Size",
                                           "Last Modified",
                                           "Path",
                                           "ID",
                                           "Name",
                                           "Description",
                                           "Version",
                                           "Memory",
                                           "Priority",
                                           "Threads",
                                           "Path",
                                           "Registers",
                                           "Stack",
                                           "Memory Dump",
                                           "Success",
                                           "Failure",
                                           "Bug closed",
                                           "Unknown error",
                                           "Invalid login",
                                           "Invalid search",
                                           "Invalid selection",
                                           "Invalid insert",
                                           "Invalid modify",
                                           "",
                                           "Multi Free exception",
                                           "Memory Overrun exception",
                                           "Anti Freeze exception",
                                           "Invalid email"};

// Fills the texts in two passes: captions with " Caption" or " Header" removed for the listed
// ranges, then the fixed strings on top; a text in neither stays empty.
std::array<std::string, kTextCount> buildDefaultTexts() {
    std::array<std::string, kTextCount> t;
    // Rows 5-16, 37-109 and 126-143 default to their caption without "Caption" and "Header".
    auto strip = [](std::string s) {
        // Only the first occurrence of each word is removed, leading space included: "General
        // Caption" becomes "General", "Call Stack Header" becomes "Call Stack".
        for (const char* w : {" Caption", " Header"}) {
            auto p = s.find(w);
            if (p != std::string::npos) s.erase(p, std::strlen(w));
        }
        return s;
    };
    for (int i = 0; i < kTextCount; ++i)
        if ((i >= msg::DlgGeneralCaption && i <= msg::DlgCpuHeader) || (i >= msg::AppHeader && i <= msg::LeakCount) ||
            (i >= msg::ModuleHandle && i <= msg::CpuMemoryDump))
            t[i] = strip(kCaptions[i]);
    const std::pair<int, const char*> fixed[] = {
        {msg::Information, "Information."},
        {msg::Question, "Question."},
        {msg::Error, "Error."},
        {msg::Caption, "Error occurred"},
        {msg::DlgErrorMessage,
         "An error has occurred during program execution.\r\nPlease read the following information for further "
         "details."},
        {msg::DlgGeneralHeader, "General Information"},
        {msg::DlgCallStackCaption, "Call Stack"},
        {msg::DlgCallStackHeader, "Call Stack Information"},
        {msg::DlgModulesCaption, "Modules"},
        {msg::DlgModulesHeader, "Modules Information"},
        {msg::DlgProcessesCaption, "Processes"},
        {msg::DlgProcessesHeader, "Processes Information"},
        {msg::DlgAssemblerCaption, "Assembler"},
        {msg::DlgAssemblerHeader, "Assembler Information"},
        {msg::DlgCpuHeader, "CPU Information"},
        {msg::DlgOkButton, "&OK"},
        {msg::DlgTerminateButton, "&Terminate"},
        {msg::DlgRestartButton, "&Restart"},
        {msg::DlgDetailsButton, "&Details"},
        {msg::DlgCustomButton, "&Help"},
        {msg::DlgSendViaInternet, "&Send this error via Internet"},
        {msg::DlgAttachScreenshot, "&Attach a Screenshot image"},
        {msg::DlgCopyToClipboard, "&Copy to Clipboard"},
        {msg::DlgSupportPage, "Go to the Support Page"},
        {msg::ClassicErrorMessage, "The application has encountered a problem. We are sorry for the inconvenience."},
        {msg::ClassicRestart, "Restart application."},
        {msg::ClassicTerminate, "Terminate application."},
        {msg::ClassicPleaseTell, "Please tell us about this problem."},
        {msg::ClassicDetails,
         "We have created an error report that you can send to us. We will treat this report as confidential and "
         "anonymous."},
        {msg::ClassicToSee, "To see what data the error report contains,"},
        {msg::ClassicClickHere, "click here."},
        {msg::ClassicHowToReproduce, "What were you doing when the problem happened (optional)?"},
        {msg::ClassicEmailAddress, "Email address (optional):"},
        {msg::ClassicSendButton, "&Send Error Report"},
        {msg::ClassicDontSendButton, "&Don't Send"},
        {msg::ThreadMain, "Main"},
        {msg::ThreadId, "ID"},
        {msg::ThreadPriority, "Priority"},
        {msg::ThreadClass, "Class"},
        {msg::LeakCaption, "Memory Leak"},
        {msg::LeakData, "Data"},
        {msg::LeakType, "Type"},
        {msg::LeakSize, "Total size"},
        {msg::LeakCount, "Count"},
        {msg::SendCaption, "Send."},
        {msg::SendMessage, "Message"},
        {msg::SendResolving, "Resolving DNS..."},
        {msg::SendLogin, "Login..."},
        {msg::SendConnecting, "Connecting with server..."},
        {msg::SendConnected, "Connected with server."},
        {msg::SendSending, "Sending message..."},
        {msg::SendSent, "Message sent."},
        {msg::SendSelectProject, "Select project..."},
        {msg::SendSearching, "Searching..."},
        {msg::SendModifying, "Modifying..."},
        {msg::SendDisconnecting, "Disconnecting..."},
        {msg::SendDisconnected, "Disconnected."},
        {msg::ReproduceCaption, "Request"},
        {msg::ReproduceRequest, "Please describe the steps to reproduce the error:"},
        {msg::ReproduceOkButton, "&OK"},
        {msg::ModuleLastModified, "Modified"},
        {msg::ResultSuccess, "The message was sent successfully."},
        {msg::ResultFailure, "Sorry, sending the message didn't work."},
        {msg::ResultBugClosed, "These BUG is just closed.\r\nContact the program support to obtain an update."},
        {msg::ResultUnknownError, "Unknown error."},
        {msg::ResultInvalidLogin, "Invalid login request."},
        {msg::ResultInvalidSearch, "Invalid search request."},
        {msg::ResultInvalidSelection, "Invalid selection request."},
        {msg::ResultInvalidInsert, "Invalid insert request."},
        {msg::ResultInvalidModify, "Invalid modify request."},
        {msg::LeakMultiFree, "Multi Free memory leak."},
        {msg::LeakMemoryOverrun, "Memory Overrun leak."},
        {msg::AntiFreeze, "The application seems to be frozen."},
        {msg::InvalidEmail, "Invalid email."}};
    // Applied last, so these win where they overlap the stripped captions; DlgCallStackHeader ends
    // as "Call Stack Information", not "Call Stack".
    for (const auto& [i, s] : fixed) t[i] = s;
    return t;
}

// Secret fields by key; they are written to the stream as empty strings.
struct SecretField {
    // Key of the line in the secrets file.
    const char* key;
    // Member that holds the secret, or null when it lives in WebSettings.
    std::string ModuleOptionsData::*field;
    int webSetting; // 1-based web setting, or 0
};
// The last two map to web settings 2 and 7 (indices 1 and 6), the slots SaveToStream writes empty
// and LoadFromStream skips.
const SecretField kSecrets[] = {{"SMTPPassword", &ModuleOptionsData::SMTPPassword, 0},
                                {"WebPassword", &ModuleOptionsData::WebPassword, 0},
                                {"ProxyPassword", &ModuleOptionsData::ProxyPassword, 0},
                                {"TrackerPassword", nullptr, 2},
                                {"ZipPassword", nullptr, 7}};

// Appends little-endian values to a string it holds by reference, so the string must outlive the
// writer.
class Writer {
public:
    explicit Writer(std::string& s) : s_(s) {}
    template <class T>
    void num(T v) {
        for (size_t i = 0; i < sizeof(T); ++i) s_ += static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
    }
    // Writes the low n bytes of v; with n = 6 for ReportFieldSet, bits above the 48th are not
    // stored.
    void bytes(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) s_ += static_cast<char>(v >> (8 * i));
    }
    void str(std::string_view v) { WriteOptionsString(s_, v); }

private:
    std::string& s_;
};

// Reads the stream in writing order; any shortfall throws EOptionsError, so a cut stream never
// yields half-filled values.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}
    template <class T>
    T num() {
        // Reads sizeof(T) bytes and narrows to T, so int32_t values come back with their sign.
        return static_cast<T>(bytes(sizeof(T)));
    }
    uint64_t bytes(size_t n) {
        need(n);
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint64_t(static_cast<uint8_t>(s_[pos_ + i])) << (8 * i);
        pos_ += n;
        return v;
    }
    std::string str() {
        uint32_t len = num<uint32_t>();
        need(len);
        std::string v(s_.substr(pos_, len));
        // The same XOR WriteOptionsString applies, so one pass both masks and unmasks.
        for (auto& c : v) c = static_cast<char>(c ^ 0x62);
        pos_ += len;
        return v;
    }

private:
    // Compares against the bytes left rather than adding to pos, which cannot overflow.
    void need(size_t n) {
        if (n > s_.size() - pos_) throw EOptionsError("The options stream is truncated.");
    }
    std::string_view s_;
    size_t pos_ = 0;
};

// Guards gSharedView between Publish and Reload on different threads.
std::mutex gSharedViewMutex;
// Target of Publish only while no shared view is open.
std::string gSharedView; // marker byte then the stream

} // namespace

// A string whose first CR LF is its last two characters loses them: "ab\r\n" is stored as "ab",
// while "a\r\nb\r\n" is stored whole. The length goes first as u32, then each byte masked.
void WriteOptionsString(std::string& stream, std::string_view s) {
    if (s.size() >= 2 && s.find("\r\n") == s.size() - 2) s.remove_suffix(2);
    Writer(stream).num<uint32_t>(static_cast<uint32_t>(s.size()));
    for (char c : s) stream += static_cast<char>(c ^ 0x62);
}

const std::array<std::string, kTextCount>& DefaultTexts() {
    // Built once on first use and shared by every caller.
    static const auto texts = buildDefaultTexts();
    return texts;
}

std::string DefaultHTMLTemplate() {
    return "<html>\r\n  <head>\r\n  </head>\r\n  <body TopMargin=10 LeftMargin=10>\r\n"
           "    <table width=\"100%\" border=\"0\">\r\n      <tr>\r\n        <td nowrap>\r\n"
           "          <font face=\"Lucida Console, Courier\" size=\"2\">\r\n            <%HTML_TAG%>\r\n"
           "          </font>\r\n        </td>\r\n      </tr>\r\n    </table>\r\n  </body>\r\n</html>";
}

const std::vector<TextIndexEntry>& TextIndexTable() {
    // Each group adds a heading row with index -1, then one row per text in its inclusive ranges;
    // "Message captions" gives the heading plus Information through Caption. Texts outside every
    // range get no row.
    static const std::vector<TextIndexEntry> table = [] {
        std::vector<TextIndexEntry> t;
        const std::pair<const char*, std::vector<std::pair<int, int>>> groups[] = {
            {"Message captions", {{msg::Information, msg::Caption}}},
            {"Exception Dialog (TrivaneLog type)", {{msg::DlgErrorMessage, msg::DlgSupportPage}}},
            {"Exception Dialog (MS Classic type)", {{msg::ClassicErrorMessage, msg::ClassicDontSendButton}}},
            {"Send Dialog", {{msg::SendCaption, msg::SendDisconnected}}},
            {"Reproduce Dialog", {{msg::ReproduceCaption, msg::ReproduceOkButton}}},
            {"General Data", {{msg::AppHeader, msg::CustomInfoHeader}}},
            {"Call Stack", {{msg::StackAddress, msg::StackLine}}},
            {"Threads Data", {{msg::ThreadMain, msg::ThreadClass}}},
            {"Leaks Data", {{msg::LeakCaption, msg::LeakCount}}},
            {"Modules List", {{msg::ModuleHandle, msg::ModulePath}}},
            {"Processes List", {{msg::ProcessId, msg::ProcessPath}}},
            {"CPU", {{msg::CpuRegisters, msg::CpuMemoryDump}}},
            {"Send messages", {{msg::ResultSuccess, msg::Unused153}}},
            {"Other messages", {{msg::LeakMultiFree, msg::InvalidEmail}}}};
        for (const auto& [heading, ranges] : groups) {
            t.push_back({heading, -1});
            for (auto [a, b] : ranges)
                for (int i = a; i <= b; ++i) t.push_back({kCaptions[i], i});
        }
        return t;
    }();
    return table;
}

const std::array<const char*, 48>& ReportFieldCaptions() {
    // Each entry is section and field caption joined by '|'.
    static const std::array<const char*, 48> c = {"Application|Start Date",
                                                  "Application|Name/Description",
                                                  "Application|Version Number",
                                                  "Application|Parameters",
                                                  "Application|Compilation Date",
                                                  "Application|Up Time",
                                                  "Exception|Date",
                                                  "Exception|Address",
                                                  "Exception|Module Name",
                                                  "Exception|Module Version",
                                                  "Exception|Type",
                                                  "Exception|Message",
                                                  "Exception|ID",
                                                  "Exception|Count",
                                                  "Exception|Status",
                                                  "Exception|Note",
                                                  "User|ID",
                                                  "User|Name",
                                                  "User|Email",
                                                  "User|Privileges",
                                                  "User|Company",
                                                  "Active Controls|Form Class",
                                                  "Active Controls|Form Text",
                                                  "Active Controls|Control Class",
                                                  "Active Controls|Control Text",
                                                  "Computer|Name",
                                                  "Computer|Total Memory",
                                                  "Computer|Free Memory",
                                                  "Computer|Total Disk",
                                                  "Computer|Free Disk",
                                                  "Computer|System Up Time",
                                                  "Computer|Processor",
                                                  "Computer|Display Mode",
                                                  "Computer|Display DPI",
                                                  "Computer|Video Card",
                                                  "Computer|Printer",
                                                  "Operating System|Type",
                                                  "Operating System|Build #",
                                                  "Operating System|Update",
                                                  "Operating System|Language",
                                                  "Operating System|Charset",
                                                  "Network|IP Address",
                                                  "Network|Submask",
                                                  "Network|Gateway",
                                                  "Network|DNS 1",
                                                  "Network|DNS 2",
                                                  "Network|DHCP",
                                                  "Custom Information|Custom Information"};
    return c;
}

const std::array<const char*, 26>& VariableDescriptions() {
    // Each entry is a variable name and its description split by " | ".
    static const std::array<const char*, 26> v = {
        "_BugReport | Full TrivaneLog bug report",
        "_ExceptModuleDesc | Description of the module where the exception occurred",
        "_ExceptModuleName | Name of the module where the exception occurred",
        "_ExceptModuleVer | Version of the module where the exception occurred",
        "_ExceptMsg | Exception message",
        "_LineBreak | Line break",
        "_MainModuleDesc | Description of the main module",
        "_MainModuleName | Name of the main module",
        "_MainModuleVer | Version of the main module",
        "AllUsersProfile | Folder of the profile shared by all users",
        "AppData | Application data folder of the user",
        "CD | Current folder",
        "ComputerName | Name of the computer",
        "Date | Current date",
        "HomeDrive | Drive of the user's home folder",
        "HomePath | User's home folder",
        "ProgramFiles | Programs folder",
        "SystemDrive | System drive",
        "SystemRoot | System folder",
        "Temp | Temporary folder",
        "Time | Current time",
        "Tmp | Temporary folder",
        "UserDomain | Domain of the user",
        "UserName | Name of the user",
        "UserProfile | Profile folder of the user",
        "WinDir | System folder"};
    return v;
}

TTrivaneModuleOptions::TTrivaneModuleOptions(std::string moduleName) {
    // SetDefaults runs while ModuleName is still empty; the name and its handle are set right
    // after.
    SetDefaults();
    d_.ModuleName = std::move(moduleName);
    d_.ModuleHandle = ModuleHandleOfName(d_.ModuleName);
}

// Resets everything, secrets included, to ModuleOptionsData's defaults but keeps the module name
// and handle.
void TTrivaneModuleOptions::SetDefaults() {
    std::string name = d_.ModuleName;
    uint64_t handle = d_.ModuleHandle;
    d_ = ModuleOptionsData{};
    d_.ModuleName = std::move(name);
    d_.ModuleHandle = handle;
    d_.Texts = DefaultTexts();
    d_.HTMLTemplate = DefaultHTMLTemplate();
    Changed();
}

void TTrivaneModuleOptions::Changed() {
    // Publishes only outside an update; inside one, EndUpdate publishes once at the end.
    if (updateLock_ <= 0) Publish();
}

void TTrivaneModuleOptions::EndUpdate() {
    // Each BeginUpdate must be paired with one EndUpdate: the count has to come back to zero for
    // publishing to resume.
    --updateLock_;
    Changed();
}

void TTrivaneModuleOptions::SetActive(bool value) { Set(&ModuleOptionsData::Active, value); }
void TTrivaneModuleOptions::SetFreezeActivate(bool value) { Set(&ModuleOptionsData::FreezeActivate, value); }

void TTrivaneModuleOptions::SetWebSetting(int index1, std::string value) {
    // Setting numbers run from 1; an out-of-range number is ignored and nothing is published.
    if (index1 < 1 || index1 > kWebSettingCount) return;
    d_.WebSettings[index1 - 1] = std::move(value);
    Changed();
}

void TTrivaneModuleOptions::SetText(int index, std::string text) {
    // Out-of-range indices are ignored without a publish.
    if (index < 0 || index >= kTextCount) return;
    d_.Texts[index] = std::move(text);
    Changed();
}

void TTrivaneModuleOptions::SetMaximumReports(int32_t value) {
    // 0 is stored as 1, the same rule LoadFromStream applies; negative values are kept.
    Set(&ModuleOptionsData::MaximumReports, value == 0 ? 1 : value);
}

void TTrivaneModuleOptions::SetFilters(std::vector<TTrivaneExceptionFilter> filters) {
    Set(&ModuleOptionsData::ExceptionsFilters, std::move(filters));
}

void TTrivaneModuleOptions::AddFilter(TTrivaneExceptionFilter filter) {
    // Appends without checking for duplicates.
    d_.ExceptionsFilters.push_back(std::move(filter));
    Changed();
}

void TTrivaneModuleOptions::Assign(const TTrivaneModuleOptions* source) {
    // Assigning an object to itself is a no-op.
    if (!source) throw EOptionsError("Impossible to assign nil as TTrivaneModuleOptions.");
    if (source == this) return;
    BeginUpdate();
    // Copies everything, module name and handle included; the two setters below run Set for those
    // fields inside the update, and the whole assign publishes once at EndUpdate.
    d_ = source->d_;
    SetActive(source->d_.Active);
    SetFreezeActivate(source->d_.FreezeActivate);
    EndUpdate();
}

// Appends to stream without clearing it, which lets Publish put its marker byte first. The field
// order below is the format and must match LoadFromStream.
void TTrivaneModuleOptions::SaveToStream(std::string& stream) const {
    Writer w(stream);
    const auto& d = d_;
    w.num<uint8_t>(d.FirstFlagByte);
    w.num<uint8_t>(d.FiltersSwitch);
    w.num<uint8_t>(d.LogSet);
    w.num<uint8_t>(d.ReportInEmailBody);
    w.num<uint8_t>(d.SaveLogSwitch);
    w.num<uint8_t>(d.InitialPage);
    w.num<uint8_t>(d.FreezeActivate ? 1 : 0);
    w.num<uint32_t>(d.FreezeTimeout);
    w.str(d.UserEmail);
    w.str(d.SMTPHost);
    w.num<uint16_t>(d.SMTPPort);
    w.str({}); // SMTP password: kept in the secrets file
    w.str(d.SMTPUser);
    w.num<uint8_t>(d.TerminateType);
    w.num<int32_t>(d.MaximumReports);
    w.num<int32_t>(d.TerminateOfferCount);
    w.str(d.EmailAddresses);
    w.str(d.EmailSubject);
    w.num<uint8_t>(d.EmailSendMode);
    // Six bytes, read back by Reader::bytes(6).
    w.bytes(d.ReportFieldSet, 6);
    w.str(d.OutputPath);
    w.num<uint8_t>(d.WebSendMode);
    w.str(d.ProxyHost);
    w.str(d.ProxyUser);
    w.str({}); // proxy password: secrets file
    w.num<uint32_t>(d.ProxyPort);
    w.str(d.FileListSetting);
    w.num<uint16_t>(d.AttachmentSet);
    w.num<uint16_t>(d.ExceptionDialogOptions);
    w.num<int32_t>(d.AutoCloseTime);
    w.str(d.SupportPageAddress);
    w.str(d.HTMLTemplate);
    w.num<uint8_t>(d.CallStackSet);
    w.num<uint16_t>(d.BehaviourOptions);
    w.num<uint8_t>(d.FurtherByte);
    w.num<uint8_t>(d.AutomaticAction);
    w.num<int32_t>(d.ErrorCountLimit);
    w.num<int32_t>(d.ErrorTimeWindow);
    w.num<uint8_t>(d.GeneralSet);
    w.num<uint8_t>(d.DialogType);
    w.str(d.WebURL);
    w.str(d.WebUser);
    w.str({}); // web password: secrets file
    w.num<uint16_t>(d.WebPort);
    // Slots 1 and 6 go out empty: they hold the two secrets kept in WebSettings.
    for (int i = 0; i < 7; ++i) w.str(i == 1 || i == 6 ? std::string_view() : std::string_view(d.WebSettings[i]));
    // A count, then for each filter a kind byte, two strings and four bytes.
    w.num<uint32_t>(static_cast<uint32_t>(d.ExceptionsFilters.size()));
    for (const auto& f : d.ExceptionsFilters) {
        w.num<uint8_t>(f.Kind);
        w.str(f.ExceptionClassName);
        w.str(f.ExceptionMessage);
        w.num<uint8_t>(f.FurtherByte);
        w.num<uint8_t>(f.DialogType);
        w.num<uint8_t>(f.HandlerType);
        w.num<uint8_t>(f.Action);
    }
    w.str(d.EmailMessage);
    // No count is stored: the reader takes exactly kTextCount strings.
    for (const auto& t : d.Texts) w.str(t);
    w.str(d.Language);
}

void TTrivaneModuleOptions::LoadFromStream(std::string_view stream) {
    Reader r(stream);
    // Parses into a copy and assigns it only at the end, so a truncated stream throws and leaves
    // d_ unchanged and unpublished; fields the stream lacks (name, handle, secrets) keep their
    // current values.
    ModuleOptionsData d = d_;
    d.FirstFlagByte = r.num<uint8_t>();
    d.FiltersSwitch = r.num<uint8_t>();
    d.LogSet = r.num<uint8_t>();
    d.ReportInEmailBody = r.num<uint8_t>();
    d.SaveLogSwitch = r.num<uint8_t>();
    d.InitialPage = r.num<uint8_t>();
    d.FreezeActivate = r.num<uint8_t>() != 0;
    d.FreezeTimeout = r.num<uint32_t>();
    d.UserEmail = r.str();
    d.SMTPHost = r.str();
    d.SMTPPort = r.num<uint16_t>();
    r.str(); // a secret never comes from the stream
    d.SMTPUser = r.str();
    d.TerminateType = r.num<uint8_t>();
    d.MaximumReports = r.num<int32_t>();
    // Zero becomes 1, as in SetMaximumReports.
    if (d.MaximumReports == 0) d.MaximumReports = 1;
    d.TerminateOfferCount = r.num<int32_t>();
    d.EmailAddresses = r.str();
    d.EmailSubject = r.str();
    d.EmailSendMode = r.num<uint8_t>();
    d.ReportFieldSet = r.bytes(6);
    d.OutputPath = r.str();
    d.WebSendMode = r.num<uint8_t>();
    d.ProxyHost = r.str();
    d.ProxyUser = r.str();
    // The stored proxy password is always empty and is skipped.
    r.str();
    d.ProxyPort = r.num<uint32_t>();
    d.FileListSetting = r.str();
    d.AttachmentSet = r.num<uint16_t>();
    d.ExceptionDialogOptions = r.num<uint16_t>();
    d.AutoCloseTime = r.num<int32_t>();
    d.SupportPageAddress = r.str();
    d.HTMLTemplate = r.str();
    d.CallStackSet = r.num<uint8_t>();
    d.BehaviourOptions = r.num<uint16_t>();
    d.FurtherByte = r.num<uint8_t>();
    d.AutomaticAction = r.num<uint8_t>();
    d.ErrorCountLimit = r.num<int32_t>();
    d.ErrorTimeWindow = r.num<int32_t>();
    d.GeneralSet = r.num<uint8_t>();
    d.DialogType = r.num<uint8_t>();
    d.WebURL = r.str();
    d.WebUser = r.str();
    r.str();
    d.WebPort = r.num<uint16_t>();
    // The two secret slots are read and dropped, so secrets loaded earlier survive.
    for (int i = 0; i < 7; ++i) {
        std::string v = r.str();
        if (i != 1 && i != 6) d.WebSettings[i] = std::move(v);
    }
    // The count comes from the stream; a count larger than the data runs until Reader throws.
    uint32_t count = r.num<uint32_t>();
    std::vector<TTrivaneExceptionFilter> filters;
    for (uint32_t i = 0; i < count; ++i) {
        TTrivaneExceptionFilter f;
        f.Kind = r.num<uint8_t>();
        f.ExceptionClassName = r.str();
        f.ExceptionMessage = r.str();
        f.FurtherByte = r.num<uint8_t>();
        f.DialogType = r.num<uint8_t>();
        f.HandlerType = r.num<uint8_t>();
        f.Action = r.num<uint8_t>();
        filters.push_back(std::move(f));
    }
    d.ExceptionsFilters = std::move(filters);
    d.EmailMessage = r.str();
    for (auto& t : d.Texts) t = r.str();
    d.Language = r.str();
    // All fields parsed: the new values replace the old ones at once, then publish.
    d_ = std::move(d);
    Changed();
}

bool TTrivaneModuleOptions::SaveToFile(const std::string& fileName) const {
    std::string s;
    // The file holds the bare stream, without Publish's marker byte.
    SaveToStream(s);
    return WriteFileSafely(fileName, s);
}

// False when the file cannot be opened or its stream is cut short; an empty file throws at the
// first byte and so also gives false.
bool TTrivaneModuleOptions::LoadFromFile(const std::string& fileName) {
    std::ifstream f(fileName, std::ios::binary);
    if (!f) return false;
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    try {
        LoadFromStream(s);
    } catch (const EOptionsError&) {
        return false;
    }
    return true;
}

std::string TTrivaneModuleOptions::ExpandedText(int index) const {
    // An index outside 0 to kTextCount - 1 gives an empty string.
    if (index < 0 || index >= kTextCount) return {};
    return ExpandVariables(d_.Texts[index]);
}

void TTrivaneModuleOptions::LoadSecrets(const SecretStore& store) {
    BeginUpdate();
    for (const auto& s : kSecrets) {
        // A key missing from the store yields an empty string, which overwrites the current value;
        // all five changes publish once.
        if (s.field) d_.*(s.field) = store.Get(s.key);
        else d_.WebSettings[s.webSetting - 1] = store.Get(s.key);
    }
    EndUpdate();
}

bool TTrivaneModuleOptions::SaveSecrets(SecretStore& store) const {
    // Every key is written, empty ones too, before the store is saved to disk.
    for (const auto& s : kSecrets) store.Put(s.key, s.field ? d_.*(s.field) : d_.WebSettings[s.webSetting - 1]);
    return store.Save();
}

TTrivaneModuleOptionsEx::TTrivaneModuleOptionsEx(std::string moduleName)
    : TTrivaneModuleOptions(std::move(moduleName)) {}

TTrivaneModuleOptionsEx::~TTrivaneModuleOptionsEx() = default;

void TTrivaneModuleOptionsEx::Publish() {
    // Marker byte 1 ahead of the stream; Reload ignores a view that is empty or starts with 0.
    std::string s(1, '\1');
    SaveToStream(s);
    if (view_) {
        // Cleared first so a write failure that sets no errno is told apart and reported as the
        // size case.
        errno = 0;
        if (view_->Write(s)) {
            publishProblem_.clear();
        } else {
            // Taken right away, before the string building below can change errno.
            const int error = errno;
            // On failure the view keeps what it last held, and the text names the view and the
            // system error, or the size case when errno stayed 0.
            publishProblem_ = "错误报告选项未能发布到 " + view_->name() + "（" +
                              (error ? std::string(std::strerror(error)) : std::string("选项过大")) +
                              "），报告仍按之前发布的选项。";
        }
        // With a view open, the process-wide string is not updated.
        return;
    }
    std::lock_guard lock(gSharedViewMutex);
    gSharedView = std::move(s);
}

bool TTrivaneModuleOptionsEx::ShareThroughMapping(uint64_t moduleHandle, std::string* why) {
    auto view = std::make_unique<SharedOptionsView>();
    // On failure any view already open stays in use.
    if (!view->Open(moduleHandle)) {
        if (why) *why = view->why();
        return false;
    }
    view_ = std::move(view);
    // Published at once, so readers of the new view see the current options.
    Publish();
    return true;
}

std::string TTrivaneModuleOptionsEx::SharedName() const { return view_ ? view_->name() : std::string(); }

// Publish and Reload then use the process-wide string again, which does not hold what went to the
// view.
void TTrivaneModuleOptionsEx::StopSharing() { view_.reset(); }

void TTrivaneModuleOptionsEx::Reload() {
    std::string s;
    if (view_) {
        // A mapping gone unsound leaves the options as they are.
        s = view_->Read().value_or(std::string());
    } else {
        std::lock_guard lock(gSharedViewMutex);
        s = gSharedView;
    }
    // Nothing has been published yet, or the marker is 0.
    if (s.empty() || s[0] == 0) return;
    BeginUpdate();
    try {
        // Skips the marker byte; a cut stream is ignored and LoadFromStream leaves the options as
        // they were.
        LoadFromStream(std::string_view(s).substr(1));
    } catch (const EOptionsError&) {}
    EndUpdateSilently(); // no publish of what was just read back
}

std::string ResolveLogFilePath(const TTrivaneModuleOptions& options, const std::string& fileName) {
    const auto& d = options.data();
    // A module name with a '/' is used as a path; otherwise the application's file is used.
    std::string module = d.ModuleName.find('/') != std::string::npos ? d.ModuleName : GetApplicationFileName();
    // Without a file name, the default is the module's file name minus ".vshost" with the
    // extension .tvf; "/opt/app/tool.bin" gives "tool.tvf". A given name keeps only its file part.
    std::string name = fileName.empty() ? ChangeFileExt(ExtractFileName(ReplaceAll(module, ".vshost", "")), ".tvf")
                                        : ExtractFileName(fileName);
    std::string out = ExpandVariables(d.OutputPath);
    std::string lower = out;
    for (auto& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string path;
    // An output path ending in ".tvf" (any case, more than those four characters) is the full log
    // path; otherwise it is a folder, and an empty one means the module's folder.
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".tvf") == 0) {
        path = out;
    } else {
        std::string folder = out.empty() ? module.substr(0, module.rfind('/')) : ExcludeTrailingBackslash(out);
        path = IncludeTrailingBackslash(folder) + name;
    }
    if (d.LogSet & kLogComputerNameInFile) {
        std::string base = ExtractFileName(path);
        size_t dot = base.rfind('.');
        // Position of the last dot in the file name, or its end when there is none:
        // "/logs/tool.tvf" becomes "/logs/tool_<computer>.tvf".
        size_t at = path.size() - base.size() + (dot == std::string::npos ? base.size() : dot);
        path.insert(at, "_" + ComputerNameForFile());
    }
    // Folder is everything before the last '/'.
    const std::string folder = path.substr(0, path.rfind('/'));
    ForceFolders(folder);
    // The log is replaced through a file beside it: the folder must take new files. One that
    // doesn't leaves the log in the user's data folder.
    if (!FileIsWritable(path) || ::access(folder.c_str(), W_OK) != 0) {
        const std::string fallback = GetUserDataFolder();
        // The fallback folder is created owner-only (0700).
        ForceFolders(fallback, 0700);
        path = IncludeTrailingBackslash(fallback) + ExtractFileName(path);
    }
    return path;
}

// ---- secrets file ----

SecretStore::SecretStore(std::string fileName) : fileName_(std::move(fileName)) {}

std::string SecretStore::DefaultFileName() { return GetUserLibraryFolder() + "/Secrets"; }

namespace {
// Backslash, LF and CR are escaped so each value stays on one line; '=' needs no escape because
// Load splits at the first one.
std::string escapeValue(const std::string& v) {
    std::string o;
    for (char c : v) {
        if (c == '\\') o += "\\\\";
        else if (c == '\n') o += "\\n";
        else if (c == '\r') o += "\\r";
        else o += c;
    }
    return o;
}
// A backslash before any other character yields that character; a lone trailing backslash is kept
// as is.
std::string unescapeValue(std::string_view v) {
    std::string o;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            char n = v[++i];
            o += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            o += v[i];
        }
    }
    return o;
}
} // namespace

bool SecretStore::Load() {
    // Cleared first, so a failed load leaves the store empty.
    values_.clear();
    int fd = ::open(fileName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Refused unless it is a regular file, not a symlink (O_NOFOLLOW), owned by the effective
    // user, with no group or other permission bits.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        size_t eq = line.find('=');
        // Lines without '=' are skipped; a repeated key is kept twice and Get returns the first.
        if (eq != std::string_view::npos)
            values_.emplace_back(std::string(line.substr(0, eq)), unescapeValue(line.substr(eq + 1)));
        pos = end + 1;
    }
    return true;
}

bool SecretStore::Save() const {
    std::string folder = fileName_.substr(0, fileName_.rfind('/'));
    // Creates the containing folder as 0700 when missing, and the file is written 0600.
    if (!folder.empty() && !ForceFolders(folder, 0700)) return false;
    std::string text;
    for (const auto& [k, v] : values_) text += k + "=" + escapeValue(v) + "\n";
    return WriteFileSafely(fileName_, text, nullptr, 0600);
}

// An absent key and an empty value both give an empty string.
std::string SecretStore::Get(const std::string& key) const {
    for (const auto& [k, v] : values_)
        if (k == key) return v;
    return {};
}

void SecretStore::Put(const std::string& key, std::string value) {
    // Replaces the first entry with that key in place, else appends, so the file keeps its order.
    for (auto& [k, v] : values_)
        if (k == key) {
            v = std::move(value);
            return;
        }
    values_.emplace_back(key, std::move(value));
}

} // namespace qm::crash
