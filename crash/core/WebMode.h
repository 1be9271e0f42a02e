#pragma once
// Web-application mode: a CGI program answers the pending request with an error page instead of
// showing a dialog. The page carries a generic message and the report ID; the report itself
// stays in the log (a remote visitor never sees user names, paths or the module list).
#include <string>

namespace qm::crash {

void SetGUIApplication(bool gui); // set by the Qt application object of the program
bool IsConsoleApplication();      // no Qt application object
bool IsCGIApplication();          // a console program with REQUEST_METHOD set
bool IsWebApplication();          // CGI (the Windows web-server interfaces do not exist here)
bool IsGUIApplication();

// The message HTML-escaped (with the Ok button when asked) merged into the template at
// "<%HTML_TAG%>" (any case), with a title when it has none, then the page ID comment.
std::string BuildWebErrorPage(const std::string& text, bool addOkButton, const std::string& htmlTemplate,
                              const std::string& titleText = "Error occurred");
// The merge alone, for message HTML already made.
std::string MergeWebTemplate(std::string html, const std::string& htmlTemplate,
                             const std::string& titleText = "Error occurred");
// The generic message of the page for a report.
std::string WebErrorMessage(const std::string& reportId);
// "Status: 500 ..." header for the page (an error must not look like a success to caches).
std::string WebErrorResponseHeader(const std::string& html);
// Writes header and page to standard output; false (and the last log error) on failure.
bool WriteWebErrorResponse(const std::string& html);

} // namespace qm::crash
