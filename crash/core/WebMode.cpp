/*
 * Decides whether the process runs as a CGI program and builds the HTTP 500 page it sends then.
 * CGI means no GUI flag was set and REQUEST_METHOD is present in the environment.
 * BuildWebErrorPage escapes the text, may add a back button and merges it into a template.
 * WriteWebErrorResponse writes the header and the page to standard output.
 */
#include "crash/core/WebMode.h"

#include "crash/core/CoreHelpers.h"
#include "crash/core/Options.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>

namespace qm::crash {

namespace {
std::atomic<bool> gGui{false};

std::string webModeUpper(std::string s) {
    for (auto& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

void SetGUIApplication(bool gui) { gGui = gui; }
bool IsConsoleApplication() { return !gGui; }
bool IsCGIApplication() { return IsConsoleApplication() && std::getenv("REQUEST_METHOD") != nullptr; }
bool IsWebApplication() { return IsCGIApplication(); }
// Web implies console, so this is true exactly when SetGUIApplication(true) was called.
bool IsGUIApplication() { return !IsWebApplication() && !IsConsoleApplication(); }

std::string BuildWebErrorPage(const std::string& text, bool addOkButton, const std::string& htmlTemplate,
                              const std::string& titleText) {
    std::string html = HTMLEscape(text);
    if (addOkButton)
        html += "<br><input type=button value=\"Ok\" OnClick=\"history.go(-1)\" style=\"width:75;height:25;"
                "z-index:100;font-style:normal;font-size:10pt;text-decoration:none;\">";
    return MergeWebTemplate(html, htmlTemplate, titleText);
}

std::string MergeWebTemplate(std::string html, const std::string& htmlTemplate, const std::string& titleText) {
    // Control-character runs become single blanks; an empty template is the default one.
    std::string templ;
    // Runs of control characters, newlines and tabs included, collapse into one blank before the
    // trim below.
    for (char c : htmlTemplate) {
        if (static_cast<unsigned char>(c) < 32) {
            if (templ.empty() || templ.back() != ' ') templ += ' ';
        } else {
            templ += c;
        }
    }
    size_t a = templ.find_first_not_of(' ');
    templ = a == std::string::npos ? std::string() : templ.substr(a, templ.find_last_not_of(' ') - a + 1);
    if (templ.empty()) return MergeWebTemplate(html, DefaultHTMLTemplate(), titleText);
    const std::string tag = "<%HTML_TAG%>";
    // The tag is matched in an upper-cased copy of the same length, so its positions hold in templ
    // and every spelling such as "<%html_tag%>" becomes the canonical one.
    std::string up = webModeUpper(templ);
    for (size_t p = up.find(tag); p != std::string::npos; p = up.find(tag, p + tag.size()))
        templ.replace(p, tag.size(), tag);
    std::string lower = html;
    for (auto& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    size_t t = lower.find("<title>");
    // A title is prepended only when the body lacks a complete "<title>" ... "</title>" pair, in
    // any case.
    if (t == std::string::npos || lower.find("</title>", t) == std::string::npos)
        html = "<title>" + titleText + "</title>" + html;
    std::string page = ReplaceAll(templ, tag, html);
    std::random_device rd;
    char id[48];
    // Eight hex digits of a random value make each page's trailing comment different; the text
    // fits the 48 bytes.
    std::snprintf(id, sizeof id, "<!-- TrivaneLog ID: %08X -->", static_cast<unsigned>(rd()));
    return page + id;
}

std::string WebErrorMessage(const std::string& reportId) {
    return "An internal error occurred and was recorded. Report ID: " + reportId + ".";
}

// Content-Length counts only the body bytes, which WriteWebErrorResponse sends right after the
// blank line.
std::string WebErrorResponseHeader(const std::string& html) {
    return "Status: 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(html.size()) + "\r\n\r\n";
}

bool WriteWebErrorResponse(const std::string& html) {
    std::string all = WebErrorResponseHeader(html) + html;
    const char* p = all.data();
    size_t left = all.size();
    // Partial writes advance the pointer; EINTR retries, and a zero or failed write records the
    // error and gives up.
    while (left) {
        ssize_t n = write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetLastLogError(TTrivaneLogErrorCode::eeShowError, "CGI: Cannot write in the ouput file.");
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace qm::crash
