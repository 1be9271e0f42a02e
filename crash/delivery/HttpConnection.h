#pragma once
// The HTTP client of the bug-tracker clients: a target URL, the fields and files of the next
// request, GET / url-encoded POST / multipart POST, Basic authorization and the redirect rules.
#include "crash/delivery/FailureReason.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qm::crash {

struct THTTPResponse {
    int StatusCode = 0;
    std::string StatusText, RawHeaders, Body, URL;
    int ErrorCode = 0;
    std::string ErrorText;
    // A transfer that failed (ErrorCode set) in the user's words, with what it names.
    Failure Why = Failure::Unknown;
    std::string WhyDetail;
    void Clear() { *this = THTTPResponse(); }
    std::string Header(const std::string& name) const; // first header of that name, trimmed
};

class THTTPConnectionBase {
public:
    enum Method { Get = 0, PostForm = 1, PostMultipart = 2 };

    // Splits the URL; a proxy text that starts with ":" means none. Throws std::runtime_error
    // for a URL that can't be split.
    THTTPConnectionBase(const std::string& url, const std::string& proxy);
    virtual ~THTTPConnectionBase() = default;
    THTTPConnectionBase(const THTTPConnectionBase&) = delete;
    THTTPConnectionBase& operator=(const THTTPConnectionBase&) = delete;

    virtual void Open();
    virtual void Close();
    // 0 connecting, 1 connected, 2 login, 3 project, 4 searching, 5 modifying, 6 sending (with a
    // percentage), 7 sent, 8 disconnecting, 9 disconnected.
    virtual void Notify(int stage, int percent);

    void SetRequest(const std::string& page, Method method);
    void AddField(const std::string& name, const std::string& value);
    void RemoveField(const std::string& name);
    void AddFile(const std::string& name, const std::string& path);
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }
    // Never throws for network errors: false with the error in the response.
    bool SendRequest(THTTPResponse& response, bool withProgress);
    THTTPResponse& Response() { return response_; }

    // Form helpers over the last response's body.
    bool CopyInputField(const std::string& name);
    bool CopyTextareaField(const std::string& name);
    bool CopySelectField(const std::string& name);
    bool CopySelectFieldIfSet(const std::string& name);
    bool SelectOptionByText(const std::string& name, const std::string& text);
    bool PageMatches(const std::string& page, const std::string& text, const std::string& notText = {}) const;

    const std::string& Host() const { return host_; }
    uint16_t Port() const { return port_; }
    bool Https() const { return https_; }
    const std::string& CurrentPage() const { return page_; }
    const std::string& BasePath() const { return basePath_; }

protected:
    // One HTTP exchange (no redirects followed); virtual so tests can answer from canned pages.
    virtual bool Perform(const std::string& verb, const std::string& url, const std::vector<std::string>& headers,
                         const std::string& body, bool withProgress, THTTPResponse& r);
    std::string Base64EncodeCredentials() const;
    std::string basePath_, page_, query_;
    std::string host_, user_, password_;
    uint16_t port_ = 80;
    bool https_ = false;
    std::string proxy_, proxyUser_, proxyPassword_;
    Method method_ = Get;
    std::vector<std::pair<std::string, std::string>> fields_, files_;
    THTTPResponse response_;
};

// HTML helpers of the tracker clients.
std::string DecodeHTMLText(const std::string& s); // character references, control characters as blanks
// Attributes of the first tag that opens with tagOpen ("input", "select", ...) and whose name is
// name; false when there is none. start/end give the tag's span.
bool FindNamedTag(const std::string& body, const std::string& tag, const std::string& name, size_t& start, size_t& end,
                  std::vector<std::pair<std::string, std::string>>& attributes);
std::string FindTextAfter(const std::string& body, const std::string& marker, int count);
// Value of the selected option of the select name ("" when none is selected).
bool SelectedOption(const std::string& body, const std::string& name, std::string& value);
// Option values and texts of the select name.
std::vector<std::pair<std::string, std::string>> SelectOptions(const std::string& body, const std::string& name);

} // namespace qm::crash
