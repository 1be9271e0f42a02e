#pragma once
// The report delivery flow: temporary files, the zip, e-mail and web delivery with the host's
// action and error events, the result record and box, keeping an unsent zip, clean-up.
#include "crash/core/AttachmentNames.h"
#include "crash/delivery/Email.h"
#include "crash/delivery/FailureReason.h"
#include "crash/delivery/Tracker.h"

#include <functional>
#include <string>
#include <vector>

namespace qm::crash {

class TTrivaneModuleOptions;

struct DeliveryHooks {
    // Action numbers 4/5 before/after e-mail, 6/7 before/after web; Execute may be cleared.
    std::function<void(int action, bool& execute)> Action;
    // Error events 5 (e-mail) and 7 (web); Retry repeats the method.
    std::function<void(int action, bool& retry)> Error;
    std::function<void(std::vector<std::string>& files)> CustomAttachments;
    std::function<void(std::vector<std::string>& fields)> CustomWebFields; // name=value lines
    std::function<void(const std::string& text)> CopyToClipboard;
    std::function<void(const std::string& caption, const std::string& text, bool success)> ResultBox;
    SendProgressSink Progress; // the send window, when there is one
};

// What the exception flow hands over.
struct DeliveryInput {
    const TTrivaneModuleOptions* Options = nullptr;
    AttachmentContext Names; // temp folder, suffixes, log name
    std::string ReportText;
    std::string XMLLogText; // the XML copy of the log, empty when none
    std::string HTMLPage;   // the last captured page, empty when none
    std::string LogFolder;  // where an unsent zip is kept; empty: the log file's folder
    std::string OwnerName;  // display name for a bare sender address
    int TimeoutMs = 30000;  // socket time-out of the SMTP sessions
    std::string Notes;      // what the user should know besides the result (the result box shows it)
    // For the bug trackers.
    std::string ProgramVersion, ExceptionClass, ReportID, ExceptionMessage, OSType, OSBuild;
    ConnectionFactory TrackerConnection; // empty: the real HTTP client
    DeliveryHooks Hooks;
};

struct DeliveryResult {
    bool Success = false;
    bool EmailTried = false, WebTried = false;
    std::string KeptZip;                   // the unsent zip kept in the log folder
    std::vector<DeliveryFailure> Failures; // why it failed, with the technical texts for the log
};

// Delivers in place; the report helper runs it on a worker thread beside its send window
// (DeliverWithProgressWindow).
DeliveryResult SendReportNow(const DeliveryInput& in);

// Internals, public for tests.
std::vector<std::string> PrepareAttachments(const DeliveryInput& in, bool forEmail);
bool ZipFiles(const AttachmentContext& names, const std::string& zipName, const std::string& password,
              const std::vector<std::string>& files);
// The mail client reads its attachments when it likes, perhaps after the report's private folder
// has gone: they are handed over as owner-only copies in the log's folder (named like kept zips,
// never over one), listed for RemoveMailClientZips at the program's next start. A file that can't
// be copied is handed over as it is.
std::vector<std::string> CopiesForMailClient(const std::string& logFolder, const std::vector<std::string>& files,
                                             const AttachmentContext& names);
// The copies go again when the mail client could not be started.
void ForgetMailClientCopies(const std::vector<std::string>& handed, const std::vector<std::string>& files);
void RemoveMailClientZips();
// Keeps the 10 kept report zips (BugReport*.zip) that sort last; other zips are never touched.
void PurgeOldZipFiles(const std::string& folder);
void RecordWebResult(int code, const std::string& methodName, int errorNumber, const std::string& errorText);
bool LastReportSent();
// "Error Code / Error Message" text of a failed tracker request, in the options' texts (Chinese
// labels with Chinese texts).
std::string TrackerResultText(int result, int statusCode, const std::string& statusText,
                              const TTrivaneModuleOptions* options = nullptr);

// Keeps the send window's bar from moving backwards and formats the upload stages.
class ProgressTracker {
public:
    // The status texts are the options' (the built-in ones without options).
    explicit ProgressTracker(const SendProgressSink& sink, const TTrivaneModuleOptions* options = nullptr)
        : sink_(sink), options_(options) {}
    void Status(const std::string& text) const;
    void Position(int value);
    void Upload(int stage, uint64_t total, uint64_t done);
    int position() const { return position_; }

private:
    const SendProgressSink& sink_;
    const TTrivaneModuleOptions* options_;
    int position_ = 0;
};

} // namespace qm::crash
