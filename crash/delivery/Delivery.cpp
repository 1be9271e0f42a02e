/*
 * Sends a crash report by e-mail, web upload or bug tracker, and deletes the files it wrote along
 * the way. SendReportNow writes temporary copies of the report, packs the attachments into one zip
 * through PrepareAttachments and ZipFiles, then runs the e-mail way and the web way of a Flow in
 * turn. Each way brackets its work with the Action hook and repeats while the Error hook asks for
 * a retry. Results go into three shared records: g_sent, the last-log-error record and the list of
 * delivery failures, which is cut back to its earlier length before each retry. Zips copied for a
 * mail client are listed in a file in the user's data folder so that RemoveMailClientZips can
 * delete them later.
 */
#include "crash/delivery/Delivery.h"

#include "crash/core/CoreHelpers.h"
#include "crash/core/Options.h"
#include "crash/core/Process.h"
#include "crash/core/Zip.h"
#include "crash/delivery/HostNames.h"
#include "crash/delivery/Upload.h"
#include "platform/core/SafeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::crash {

namespace fs = std::filesystem;

namespace {
// Set only when a web upload reports error number 0 or a tracker answers 0 or 1; an e-mail
// delivery never sets it. SendReportNow clears it at the start, and LastReportSent reads it.
std::atomic<bool> g_sent{false};

// An empty name gives false without a file-system call; the error_code form turns a missing or
// unreadable path into false instead of an exception.
bool exists(const std::string& f) {
    std::error_code ec;
    return !f.empty() && fs::is_regular_file(f, ec);
}

// Owner-only: the copies hold the whole report.
void writeFile(const std::string& name, const std::string& text) {
    if (!name.empty()) WriteFileSafely(name, text, nullptr, 0600);
}

const std::string& text(int i) { return DefaultTexts()[static_cast<size_t>(i)]; }
std::string optText(const TTrivaneModuleOptions* o, int i) { return o ? o->ExpandedText(i) : text(i); }
} // namespace

void ProgressTracker::Status(const std::string& t) const {
    if (sink_.Status) sink_.Status(t);
}

// Example: with the bar at 40, Position(30) and Position(40) are ignored, Position(0) resets it to
// 0, and Position(150) shows 100.
void ProgressTracker::Position(int value) {
    // 0 starts a new step; otherwise the bar only moves forward.
    if (value != 0 && value <= position_) return;
    position_ = std::clamp(value, 0, 100);
    if (sink_.Position) sink_.Position(position_);
}

// Stage 0 restarts the bar, 1 only changes the text, 2 follows the bytes sent and 3 fills the bar.
// Example for stage 2: 250 of 1000 bytes gives 25, while 996 of 1000 rounds to 100 and is capped
// at 99. Stage 2 with a total of 0 changes nothing.
void ProgressTracker::Upload(int stage, uint64_t total, uint64_t done) {
    if (stage == 0) {
        Position(0);
        Status(optText(options_, msg::SendConnecting));
    } else if (stage == 1) {
        Status(optText(options_, msg::SendConnected));
    } else if (stage == 2 && total > 0 && done >= total) {
        // Everything is out, nothing is accepted yet: the bar stops short of the end until the answer.
        Status(AwaitingAnswerText(options_));
        Position(99);
    } else if (stage == 2 && total > 0) {
        Status(optText(options_, msg::SendSending));
        Position(std::min(
            99, static_cast<int>(std::lround(static_cast<double>(done) / static_cast<double>(total) * 100.0))));
    } else if (stage == 3) {
        Status(optText(options_, msg::SendSent));
        Position(100);
    }
}

bool LastReportSent() { return g_sent; }

// Error number 0 means the upload went through; any other number becomes the log error, for
// example "FTP error code: 5", with the error text in parentheses when there is one.
void RecordWebResult(int code, const std::string& methodName, int errorNumber, const std::string& errorText) {
    if (errorNumber == 0) {
        g_sent = true;
        return;
    }
    std::string msg =
        methodName + " error code: " + std::to_string(errorNumber) + (errorText.empty() ? "" : " (" + errorText + ")");
    SetLastLogError(static_cast<TTrivaneLogErrorCode>(code), msg);
}

namespace {
// Results 0 to 2, and anything outside 0 to 7, map to the unknown-error text; results 3 to 7 each
// have their own text.
int trackerTextIndex(int result) {
    static const int idx[] = {msg::ResultUnknownError,  msg::ResultUnknownError,     msg::ResultUnknownError,
                              msg::ResultInvalidLogin,  msg::ResultInvalidSelection, msg::ResultInvalidSearch,
                              msg::ResultInvalidInsert, msg::ResultInvalidModify};
    return result >= 0 && result <= 7 ? idx[result] : msg::ResultUnknownError;
}
} // namespace

// Builds the result's text, a blank line, then the status code and the quoted status text, with
// labels in Chinese or English as ChineseTexts decides for the options.
std::string TrackerResultText(int result, int statusCode, const std::string& statusText,
                              const TTrivaneModuleOptions* options) {
    const bool chinese = ChineseTexts(options);
    return optText(options, trackerTextIndex(result)) + "\r\n\r\n" + (chinese ? "错误代码：" : "Error Code: ") +
           std::to_string(statusCode) + "\r\n" + (chinese ? "错误信息：“" : "Error Message: \"") + statusText +
           (chinese ? "”" : "\"");
}

// Every file is tried even after one fails, because AddFile is called before the && with the
// earlier result; each entry is named by the file name with the attachment suffixes. An empty list
// returns false without creating the archive.
bool ZipFiles(const AttachmentContext& names, const std::string& zipName, const std::string& password,
              const std::vector<std::string>& files) {
    if (files.empty()) return false;
    TZipWriter zip(zipName, password);
    if (!zip.ok()) return false;
    bool ok = true;
    for (const auto& f : files) ok = zip.AddFile(f, ExtractFileName(AddAttachmentNameSuffixes(names, f))) && ok;
    return zip.Close() && ok;
}

// The hook may add or drop files before the names that are not regular files are removed; the
// zip's password comes from WebSettings[6]. The zip's name is returned even when packing failed
// and the file was removed, so callers check that it exists.
std::vector<std::string> PrepareAttachments(const DeliveryInput& in, bool forEmail) {
    std::vector<std::string> list;
    BuildAttachedFilesList(in.Names, forEmail, list);
    if (in.Hooks.CustomAttachments) in.Hooks.CustomAttachments(list);
    list.erase(std::remove_if(list.begin(), list.end(), [](const std::string& f) { return !exists(f); }), list.end());
    std::string zip = GetBugReportZipFileName(in.Names);
    std::string password = in.Options ? in.Options->data().WebSettings[6] : std::string();
    if (!ZipFiles(in.Names, zip, password, list)) {
        std::error_code ec;
        fs::remove(zip, ec); // a half-written archive is not sent
    }
    return {zip};
}

// Keeps the ten BugReport*.zip files that sort last by name and deletes the rest; with 13 such
// files, the first 3 in name order go. Other files in the folder are left alone.
void PurgeOldZipFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::string n = e.path().filename().string();
        if (e.is_regular_file(ec) && n.rfind("BugReport", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".zip")
            names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    if (names.size() <= 10) return;
    for (size_t i = 0; i < names.size() - 10; ++i) fs::remove(fs::path(folder) / names[i], ec);
}

namespace {
// The list of the zips handed to the mail client (full names), in the user's data folder.
std::string mailClientList() { return IncludeTrailingBackslash(GetUserDataFolder()) + ".mail-attachments"; }

// A name needs at least 13 characters, the 9 of "BugReport" and the 4 of ".zip", so
// "BugReport.zip" itself passes.
bool keptZipName(const std::string& name) {
    return name.rfind("BugReport", 0) == 0 && name.size() >= 13 && name.compare(name.size() - 4, 4, ".zip") == 0;
}

// Appends one full name and a newline to the list, creating the data folder (0700) and the list
// (0600) when needed; O_NOFOLLOW refuses a list that is a symbolic link. A short write or a failed
// close gives false.
bool listForRemoval(const std::string& file) {
    if (!ForceFolders(GetUserDataFolder(), 0700)) return false;
    const int fd = ::open(mailClientList().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string line = file + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return ::close(fd) == 0 && written;
}
// A name that holds a kept zip now (or nothing) is no longer the mail client's.
void unlistForRemoval(const std::string& file) {
    std::ifstream in(mailClientList());
    if (!in) return;
    std::string rest;
    // Every line equal to the name is dropped, so a name listed twice goes in one call; a list
    // left empty is deleted rather than rewritten.
    for (std::string line; std::getline(in, line);)
        if (line != file) rest += line + "\n";
    in.close();
    if (rest.empty()) ::unlink(mailClientList().c_str());
    else WriteFileSafely(mailClientList(), rest, nullptr, 0600);
}
} // namespace

// Returns one name for each input file in the same order: the copy in the folder when it was made,
// otherwise the original. ForgetMailClientCopies relies on this order to tell the copies apart.
// Without a folder, or when it cannot be created, the input list comes back unchanged.
std::vector<std::string> CopiesForMailClient(const std::string& folder, const std::vector<std::string>& files,
                                             const AttachmentContext& names) {
    if (folder.empty() || !ForceFolders(folder, 0700)) return files;
    std::vector<std::string> handed;
    for (const std::string& f : files) {
        // The name the kept zips have; one already there (an unsent report) is never replaced.
        const std::string name = ExtractFileName(AddAttachmentNameSuffixes(names, f));
        std::string copy = (fs::path(folder) / name).string();
        std::error_code ec;
        // A taken name is retried as name_2, name_3 and so on up to name_99; symlink_status makes
        // a dangling symbolic link count as taken. Example: when BugReport.zip is present, the
        // copy becomes BugReport_2.zip.
        for (int n = 2; fs::symlink_status(copy, ec).type() != fs::file_type::not_found && n < 100; ++n)
            copy = (fs::path(folder) / (ChangeFileExt(name, "") + "_" + std::to_string(n) + ".zip")).string();
        std::ifstream in(f, std::ios::binary);
        std::ostringstream bytes;
        // The copy is listed before it is written, so a copy written here is already in the list
        // that RemoveMailClientZips reads; a name that the removal pattern would not accept is
        // never copied.
        const bool copied = in && (bytes << in.rdbuf()) && !in.bad() && keptZipName(ExtractFileName(copy)) &&
                            listForRemoval(copy) && WriteFileSafely(copy, bytes.str(), nullptr, 0600);
        handed.push_back(copied ? copy : f);
    }
    return handed;
}

// A handed name that differs from the original at the same index is a copy, so it is deleted and
// taken off the list; names equal to the originals are left for the normal cleanup.
void ForgetMailClientCopies(const std::vector<std::string>& handed, const std::vector<std::string>& files) {
    for (size_t i = 0; i < handed.size(); ++i)
        if (i >= files.size() || handed[i] != files[i]) {
            ForceDeleteFile(handed[i]);
            unlistForRemoval(handed[i]);
        }
}

// The list is used only when it is a regular file, not a link, owned by the effective user. Each
// listed path is deleted only when it has a kept-zip name, is a regular file and has that same
// owner; the list itself is deleted afterwards, whatever its lines held.
void RemoveMailClientZips() {
    const std::string list = mailClientList();
    struct stat st {};
    if (::lstat(list.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return;
    std::ifstream in(list);
    for (std::string zip; std::getline(in, zip);)
        if (keptZipName(ExtractFileName(zip)) && ::lstat(zip.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlink(zip.c_str());
    ::unlink(list.c_str());
}

namespace {

// The tracker clients' connection driving the send window.
class ProgressConnection : public THTTPConnectionBase {
public:
    // Notify turns connection stages into the shared tracker's text and bar through
    // HttpProgressStep, given the bar's current position; a negative TextIndex keeps the current
    // text.
    ProgressConnection(const std::string& url, const std::string& proxy, ProgressTracker& p,
                       const TTrivaneModuleOptions* options)
        : THTTPConnectionBase(url, proxy), progress_(p), options_(options) {}
    void Notify(int stage, int percent) override {
        HttpProgress h = HttpProgressStep(stage, percent, progress_.position());
        if (h.TextIndex >= 0) progress_.Status(optText(options_, h.TextIndex));
        progress_.Position(h.Position);
    }

private:
    ProgressTracker& progress_;
    const TTrivaneModuleOptions* options_;
};

// Holds one delivery's state, with references to the input and the options, so it lives only
// inside SendReportNow. SendReportNow sets attachments before either send runs, and noResultBox is
// set when the tracker has already shown its own box.
struct Flow {
    const DeliveryInput& in;
    const ModuleOptionsData& o;
    std::vector<std::string> attachments;
    ProgressTracker progress;
    bool noResultBox = false;

    Flow(const DeliveryInput& i, const ModuleOptionsData& d) : in(i), o(d), progress(i.Hooks.Progress, i.Options) {}

    // Without an Action hook the action goes ahead; the hook can clear execute to skip it.
    bool fire(int action) {
        bool execute = true;
        if (in.Hooks.Action) in.Hooks.Action(action, execute);
        return execute;
    }
    // Without an Error hook nothing is retried.
    bool retry(int action) {
        bool r = false;
        if (in.Hooks.Error) in.Hooks.Error(action, r);
        return r;
    }
    // An explicit log folder wins; without options, the empty folder is returned.
    std::string logFolder() const {
        if (!in.LogFolder.empty() || !in.Options) return in.LogFolder;
        return ExtractFolder(ResolveLogFilePath(*in.Options));
    }
    std::string bodyExtra() const { return o.ReportInEmailBody ? "\r\n\r\n\r\n" + in.ReportText : std::string(); }

    // Actions 4 and 5 bracket the e-mail, and 5 is also the retry's code. Send modes 2 and 3 go by
    // SMTP; any other mode tries the mail client with copies of the attachments, then falls back
    // to a mailto link carrying the report text when the client fails.
    bool sendByEmail() {
        if (!fire(4)) return false;
        bool execute;
        const size_t before = DeliveryFailures().size();
        do {
            KeepDeliveryFailures(before); // a retry's reasons replace the last try's
            execute = false;
            if (o.EmailSendMode != 2 && o.EmailSendMode != 3) {
                const std::vector<std::string> handed = CopiesForMailClient(logFolder(), attachments, in.Names);
                execute = SendByMailClient(o.EmailAddresses, o.EmailSubject, o.EmailMessage + bodyExtra(), handed);
                if (!execute) ForgetMailClientCopies(handed, attachments);
                if (!execute)
                    execute = SendByShellMailto(o.EmailAddresses, o.EmailSubject, o.EmailMessage, in.ReportText);
            } else {
                SMTPServer server{o.SMTPHost, o.SMTPUser, o.SMTPPassword, o.SMTPPort, in.TimeoutMs};
                SMTPMessage m;
                m.Sender = o.UserEmail;
                m.OwnerName = in.OwnerName.empty() ? GetCurrentUserName() : in.OwnerName;
                // The report text goes as it is: no variables are expanded inside it.
                m.Subject = ExpandVariables(o.EmailSubject);
                m.Body = ExpandVariables(o.EmailMessage) + bodyExtra();
                m.Files = attachments;
                m.Names = &in.Names;
                SendProgressSink sink;
                sink.Status = [this](const std::string& t) { progress.Status(t); };
                sink.Position = [this](int p) { progress.Position(p); };
                sink.Close = in.Hooks.Progress.Close;
                execute = SendBySMTP(o.EmailSendMode == 3, server, m, o.EmailAddresses, sink, in.Options);
            }
        } while (!execute && retry(5));
        if (execute) KeepDeliveryFailures(before); // the mailto way went through after the client
        fire(5);
        return execute;
    }

    // Mode 4 is Bugzilla, 5 is FogBugz, and 6 or any other value is Mantis.
    std::string trackerName() const {
        return o.WebSendMode == 4 ? "Bugzilla" : o.WebSendMode == 5 ? "FogBugz" : "Mantis";
    }
    static std::string lowerCase(std::string s) {
        for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        return s;
    }

    // Builds the tracker report from the input and the web settings, refuses to send a password
    // except over HTTPS, and sends the report; it returns true when the tracker answers 0 or 1.
    // Every failure is logged and added to the failures under the tracker's name.
    bool sendToBugTracker(const SplitURLResult& u) {
        TrackerReport tr;
        tr.Version = in.ProgramVersion;
        tr.ExceptionClass = in.ExceptionClass;
        tr.ReportID = in.ReportID;
        tr.Message = in.ExceptionMessage;
        if (in.Hooks.CustomWebFields) in.Hooks.CustomWebFields(tr.ExtraFields);
        tr.ExtraFields.push_back("FogBugzTrialID=" + o.WebSettings[5]);
        tr.ExtraFields.push_back("TV_OSType=" + in.OSType);
        tr.ExtraFields.push_back("TV_OSBuild=" + in.OSBuild);
        tr.ExtraFields.push_back("TV_ReproduceText=" + o.ReproduceText);
        if (!attachments.empty() && exists(attachments[0])) tr.File = attachments[0];
        tr.User = o.WebSettings[0];
        tr.Password = o.WebSettings[1];
        tr.Project = ExpandVariables(o.WebSettings[2]);
        tr.Category = ExpandVariables(o.WebSettings[3]);
        tr.AssignedTo = ExpandVariables(o.WebSettings[4]);
        // "https://" before the proxy's host: it is reached over TLS.
        const bool proxyTls = ProxyOverTls(o.ProxyHost);
        tr.Proxy =
            o.ProxyHost.empty()
                ? ":"
                : std::string(proxyTls ? "https://" : "") +
                      (o.ProxyUser.empty() ? "" : EncodeField(o.ProxyUser) + ":" + EncodeField(o.ProxyPassword) + "@") +
                      asciiProxy().substr(proxyTls ? 8 : 0) + ":" + std::to_string(o.ProxyPort);
        // The web login options take precedence over a login written in the address.
        std::string user = o.WebUser.empty() ? u.User : o.WebUser,
                    password = o.WebPassword.empty() ? u.Password : o.WebPassword;
        // The login form and the address's password go only over HTTPS.
        if ((!password.empty() || !tr.Password.empty()) && lowerCase(u.Scheme) != "https") {
            const std::string why = "The password is sent only over HTTPS.";
            SetLastLogError(TTrivaneLogErrorCode::eeWebTrakerError, why);
            AddDeliveryFailure({trackerName(), Failure::PasswordNeedsHttps, {}, why});
            if (in.Hooks.Progress.Close) in.Hooks.Progress.Close();
            return false;
        }
        // An address without a scheme gives http; a nonzero WebPort replaces the address's port,
        // and a "/" is always added after the path.
        tr.URL = (u.Scheme.empty() ? std::string("http") : u.Scheme) + "://" +
                 (user.empty() && password.empty() ? "" : EncodeField(user) + ":" + EncodeField(password) + "@") +
                 u.Host + ":" + std::to_string(o.WebPort ? o.WebPort : u.Port) + u.Path + "/";
        THTTPResponse response;
        ConnectionFactory factory = in.TrackerConnection;
        if (!factory)
            factory = [this](const std::string& url, const std::string& proxy) -> std::unique_ptr<THTTPConnectionBase> {
                return std::make_unique<ProgressConnection>(url, proxy, progress, in.Options);
            };
        int rc = SendTrackerReport(static_cast<TrackerKind>(o.WebSendMode), tr, response, factory);
        if (in.Hooks.Progress.Close) in.Hooks.Progress.Close();
        // 0 and 1 are both deliveries. With 1, when both a progress window and a result box exist,
        // the bug-closed message is shown here and the final result box is skipped.
        if (rc == 0 || rc == 1) {
            g_sent = true;
            if (rc == 1 && in.Hooks.Progress.Status && in.Hooks.ResultBox) {
                in.Hooks.ResultBox(optText(in.Options, msg::Information), optText(in.Options, msg::ResultBugClosed),
                                   true);
                noResultBox = true;
            }
            return true;
        }
        // The tracker never answered (a time-out, a refusing proxy): a failed transfer, not a
        // refusal of the tracker, in the log and on the standard error as in the box.
        if (response.ErrorCode != 0) {
            // The failure reason in the options' language, with the transport's own error text on
            // a second line when there is one.
            const std::string technical =
                FailureReasonText(response.Why, response.WhyDetail, ChineseTexts(in.Options)) +
                (response.ErrorText.empty() ? "" : "\r\n" + response.ErrorText);
            SetLastLogError(TTrivaneLogErrorCode::eeWebTrakerError, technical);
            AddDeliveryFailure({trackerName(), response.Why, response.WhyDetail, technical});
            return false;
        }
        const std::string technical = TrackerResultText(rc, response.StatusCode, response.StatusText, in.Options) +
                                      (response.ErrorText.empty() ? "" : "\r\n" + response.ErrorText);
        SetLastLogError(TTrivaneLogErrorCode::eeWebTrakerError, technical);
        AddDeliveryFailure(
            {trackerName(), Failure::TrackerRefused, optText(in.Options, trackerTextIndex(rc)), technical});
        return false;
    }

    // The reason of a failed upload with the last-error record's text for the log.
    static void addFailure(const std::string& method, DeliveryFailure why) {
        // The technical text is taken from the last log error, so RecordWebResult must have run
        // before this call.
        why.Method = method;
        why.Technical = LastLogErrorMessage();
        AddDeliveryFailure(std::move(why));
    }

    // The proxy's host in its ASCII form, its scheme kept.
    std::string asciiProxy() const {
        // Only the part after "://" is converted; when the conversion yields nothing, the proxy
        // host is used as configured.
        const size_t scheme = o.ProxyHost.find("://");
        const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
        const std::string host = AsciiHostName(o.ProxyHost.substr(start));
        return host.empty() ? o.ProxyHost : o.ProxyHost.substr(0, start) + host;
    }

    std::string webWayName() const {
        const uint8_t mode = o.WebSendMode;
        return mode == 1 ? "HTTP" : mode == 2 ? "HTTPS" : mode == 3 ? "FTP" : trackerName();
    }

    // A proxy login goes only to a proxy that keeps it safe: with any other kind (SOCKS) nothing is
    // sent, naming the option.
    bool proxyKindUnsafe() {
        // Without a proxy login there is nothing to expose, so any proxy kind is accepted.
        if ((o.ProxyUser.empty() && o.ProxyPassword.empty()) || ProxyKeepsPasswordSafe(o.ProxyHost)) return false;
        const std::string why = "ProxyHost: the proxy " + o.ProxyHost +
                                " would carry the proxy password in clear; nothing was sent through it.";
        SetLastLogError(TTrivaneLogErrorCode::eeWebHTTPError, why);
        AddDeliveryFailure({webWayName(), Failure::ProxyKindUnsafe, o.ProxyHost, why});
        return true;
    }

    // The options that go into a request or a proxy's lines as they are (the address's host, path
    // and query; the proxy and its user, which a digest login quotes): a control character (a line
    // break would add a header or a command of its own) refuses the option set, naming the option.
    // The tracker's fields and the uploads' form fields are encoded; FTP checks its login itself.
    bool fieldUnsafe() {
        // ProxyUser is checked only when a proxy host is set; the first option holding control
        // characters is the one named, and the log error code follows the web send mode.
        const bool proxy = !o.ProxyHost.empty();
        const std::pair<const char*, const std::string*> fields[] = {
            {"WebURL", &o.WebURL}, {"ProxyHost", &o.ProxyHost}, {"ProxyUser", proxy ? &o.ProxyUser : nullptr}};
        for (const auto& [option, value] : fields)
            if (value && HasControlChars(*value)) {
                const std::string why =
                    std::string("The option ") + option + " holds control characters; nothing was sent.";
                SetLastLogError(o.WebSendMode == 1   ? TTrivaneLogErrorCode::eeWebHTTPError
                                : o.WebSendMode == 2 ? TTrivaneLogErrorCode::eeWebHTTPSError
                                : o.WebSendMode == 3 ? TTrivaneLogErrorCode::eeWebFTPError
                                                     : TTrivaneLogErrorCode::eeWebTrakerError,
                                why);
                AddDeliveryFailure({webWayName(), Failure::FieldUnsafe, option, why});
                return true;
            }
        return false;
    }

    // Actions 6 and 7 bracket the web delivery, and 7 is also the retry's code. Each try splits
    // the address again and checks control characters, then the address, then the proxy kind
    // before any connection; only the first failing check is recorded.
    bool sendByWeb() {
        if (!fire(6)) return false;
        bool result = false;
        bool again;
        const size_t before = DeliveryFailures().size();
        do {
            KeepDeliveryFailures(before); // a retry's reasons replace the last try's
            SplitURLResult u;
            std::string error;
            // A host name beyond ASCII (a Chinese domain) goes out in its ASCII form.
            const bool split = SplitURL(o.WebURL, u);
            if (split) u.Host = AsciiHostName(u.Host);
            if (fieldUnsafe()) {
                result = false;
            } else if (!split || u.Host.empty()) {
                SetLastLogError(TTrivaneLogErrorCode::eeWebHTTPError, "Invalid web address.");
                AddDeliveryFailure({"", Failure::InvalidAddress, {}, "Invalid web address."});
                result = false;
            } else if (proxyKindUnsafe()) {
                result = false;
            } else {
                // The login from the address is used unless the web options set one; in that case
                // the option name WebURL is recorded with the target.
                UploadTarget t{u.Host, u.Path, u.User, u.Password, u.Port};
                if (o.WebPort) t.Port = o.WebPort;
                if (!o.WebUser.empty()) t.User = o.WebUser;
                else t.UserOption = "WebURL";
                if (!o.WebPassword.empty()) t.Password = o.WebPassword;
                else t.PasswordOption = "WebURL";
                // The proxy is set again, in its ASCII form, on every try.
                SetHTTPProxy(asciiProxy(), o.ProxyPort);
                SetHTTPProxyLogin(o.ProxyUser, o.ProxyPassword);
                UploadProgress cb = [this](int stage, uint64_t total, uint64_t done) {
                    progress.Upload(stage, total, done);
                };
                // names runs parallel to attachments and holds the name each file is uploaded
                // under.
                std::vector<std::string> names;
                for (const auto& f : attachments)
                    names.push_back(ExtractFileName(AddAttachmentNameSuffixes(in.Names, f)));
                int rc;
                switch (o.WebSendMode) {
                case 1:
                case 2: {
                    std::vector<std::string> fields;
                    if (in.Hooks.CustomWebFields) in.Hooks.CustomWebFields(fields);
                    bool https = o.WebSendMode == 2;
                    DeliveryFailure why;
                    rc = HTTPUploadFiles(t, https, error, cb, fields, names, attachments, &why);
                    RecordWebResult(static_cast<int>(https ? TTrivaneLogErrorCode::eeWebHTTPSError
                                                           : TTrivaneLogErrorCode::eeWebHTTPError),
                                    https ? "HTTPS" : "HTTP", rc, error);
                    result = rc == 0;
                    if (!result) addFailure(https ? "HTTPS" : "HTTP", why);
                    break;
                }
                case 3: {
                    DeliveryFailure why;
                    rc = FTPUploadFiles(t, error, cb, names, attachments, &why);
                    RecordWebResult(static_cast<int>(TTrivaneLogErrorCode::eeWebFTPError), "FTP", rc, error);
                    result = rc == 0;
                    if (!result) addFailure("FTP", why);
                    break;
                }
                case 4:
                case 5:
                case 6: result = sendToBugTracker(u); break;
                default:
                    // An unknown mode is not a delivery.
                    SetLastLogError(TTrivaneLogErrorCode::eeWebTrakerError, text(msg::ResultUnknownError));
                    AddDeliveryFailure({"", Failure::NotConfigured, {}, text(msg::ResultUnknownError)});
                    result = false;
                    break;
                }
                // The progress window is closed after every attempt, before the retry question.
                if (in.Hooks.Progress.Close) in.Hooks.Progress.Close();
            }
            again = !result && retry(7);
        } while (again);
        if (result) KeepDeliveryFailures(before);
        fire(7);
        return result;
    }
};

} // namespace

namespace {
// Moves the report into the log folder as every save goes: synced, renamed, the folder synced;
// across file systems copied through the same save layer.
// A kept report holds what the log holds: owner-only like the log, wherever it was made.
bool KeepFileSafely(const std::string& from, const std::string& to) {
    ::chmod(from.c_str(), 0600);
    // The rename is tried first; the copy below runs only when the rename fails, and the mode is
    // set again on the copy because it is a new file.
    if (qm::SyncAndRenameFile(from, to)) return true;
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    qm::SafeFileWriter w;
    if (!w.Open(to)) return false;
    char buf[1 << 16];
    // The loop also writes the last, partial block, whose length only gcount gives.
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
        if (!w.Write(buf, static_cast<size_t>(in.gcount()))) break;
    // A read error fails the writer, so Commit reports failure.
    if (in.bad()) w.Fail(EIO);
    return w.Commit() && ::chmod(to.c_str(), 0600) == 0;
}
} // namespace

// Resets the shared records, writes the report's temporary copies, tries e-mail and then the web,
// shows the result, keeps an unsent zip when asked, and deletes the temporary files. Failures are
// returned only when the delivery failed.
DeliveryResult SendReportNow(const DeliveryInput& in) {
    DeliveryResult r;
    static const ModuleOptionsData defaults;
    const ModuleOptionsData& o = in.Options ? in.Options->data() : defaults;
    Flow flow(in, o);
    ClearLastLogError();
    ClearDeliveryFailures();
    g_sent = false;

    std::string tempLog = GetTempLogFileName(in.Names);
    std::string report = in.ReportText;
    // The written report ends with three CRLF pairs; a text that already ends with them is left as
    // it is, and any other text gets all three added.
    if (report.size() < 6 || report.substr(report.size() - 6) != "\r\n\r\n\r\n") report += "\r\n\r\n\r\n";
    if (!ExtractFileName(tempLog).empty()) writeFile(tempLog, report);
    if (!in.HTMLPage.empty()) SaveLastHTMLPage(in.Names, in.HTMLPage);
    if (!in.XMLLogText.empty()) writeFile(GetXMLLogFileName(in.Names), in.XMLLogText);

    // Nothing configured is not a delivery.
    bool success = o.EmailSendMode != 0 || o.WebSendMode != 0;
    if (!success) {
        SetLastLogError(TTrivaneLogErrorCode::eeShowError, "No delivery method is configured.");
        AddDeliveryFailure({"", Failure::NotConfigured, {}, "No delivery method is configured."});
    }
    // A zip that could not be made (no file left to pack) is no report: only an e-mail carrying
    // the report in its body goes without it.
    auto packed = [&](bool reportInBody) {
        if (reportInBody || (!flow.attachments.empty() && exists(flow.attachments[0]))) return true;
        SetLastLogError(TTrivaneLogErrorCode::eeShowError, "The report could not be packed for sending.");
        AddDeliveryFailure({"", Failure::NotPacked, {}, "The report could not be packed for sending."});
        return false;
    };
    if (o.EmailSendMode != 0) {
        flow.attachments = PrepareAttachments(in, true);
        r.EmailTried = true;
        // packed and the send come before success in the chain, so each configured way runs even
        // after an earlier failure, and any way that fails leaves success false.
        success = packed(o.ReportInEmailBody != 0) && flow.sendByEmail() && success;
    }
    if (o.WebSendMode != 0) {
        // Without e-mail, or when the e-mail carried the report in its body, the web packs its own
        // zip; otherwise it sends the zip made for the e-mail.
        if (o.EmailSendMode == 0 || o.ReportInEmailBody) flow.attachments = PrepareAttachments(in, false);
        r.WebTried = true;
        success = packed(false) && flow.sendByWeb() && success;
    }
    if (!success && (o.BehaviourOptions & kBehaviourClipboardOnFailure) && in.Hooks.CopyToClipboard)
        in.Hooks.CopyToClipboard(in.ReportText);
    // The result box is shown unless the tracker has already shown one (noResultBox).
    if ((o.AttachmentSet & kAttachResultBox) && !flow.noResultBox && in.Hooks.ResultBox) {
        // The reason of a failure (a refused certificate, a refused login ...), one line in the
        // options' language for each way that failed, and what else went wrong on the way: the
        // user is the one who can tell the support about it. The servers' answers stay in the log.
        std::string text = optText(in.Options, success ? msg::ResultSuccess : msg::ResultFailure);
        if (!success) {
            std::string why;
            for (const DeliveryFailure& f : DeliveryFailures())
                why += (why.empty() ? "" : "\r\n") + FailureLine(f, ChineseTexts(in.Options));
            if (!why.empty()) text += "\r\n\r\n" + why;
        }
        if (!in.Notes.empty()) text += "\r\n\r\n" + in.Notes;
        in.Hooks.ResultBox(optText(in.Options, msg::Information), text, success);
    }

    std::string zip = GetBugReportZipFileName(in.Names);
    // An unsent zip is moved into the log folder under its attachment name, and the folder is then
    // trimmed to the ten kept zips that sort last by name.
    if (!success && (o.BehaviourOptions & kBehaviourKeepUnsentZip) && exists(zip)) {
        std::string folder = in.LogFolder;
        if (folder.empty() && in.Options) folder = ExtractFolder(ResolveLogFilePath(*in.Options));
        if (!folder.empty() && ForceFolders(folder, 0700)) {
            std::string kept = (fs::path(folder) / ExtractFileName(AddAttachmentNameSuffixes(in.Names, zip))).string();
            if (KeepFileSafely(zip, kept)) {
                r.KeptZip = kept;
                unlistForRemoval(kept); // it may have replaced a copy handed to the mail client
            }
            PurgeOldZipFiles(folder);
        }
    }
    // The temporary files are deleted whatever the result; a zip moved into the log folder above
    // is no longer at its temporary name.
    for (const std::string& f : {zip, GetXMLLogFileName(in.Names), GetLastHTMLPageAttachment(in.Names), tempLog})
        if (!f.empty() && exists(f)) ForceDeleteFile(f);
    r.Success = success;
    if (!success) r.Failures = DeliveryFailures();
    return r;
}

} // namespace qm::crash
