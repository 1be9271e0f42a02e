#pragma once
// Uploads of the report files by HTTP(S) multipart POST or FTP, through libcurl with certificate
// and host checks on.
#include "crash/delivery/FailureReason.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm::crash {

struct SplitURLResult {
    std::string Scheme, User, Password, Host, Path;
    uint16_t Port = 0;
};
// "https://u:p@h.example:8443/bt/" -> https, u, p, h.example, 8443, "bt/"; false when the port is
// not a number. Without a port: 443 for https, 21 for ftp, else 80.
bool SplitURL(const std::string& url, SplitURLResult& out);
// Everything but ASCII letters and digits becomes %XX.
std::string EncodeField(const std::string& s);
// A control character (CR, LF, NUL, DEL ...) anywhere in s.
bool HasControlChars(const std::string& s);
// A path and query as a request line takes them: blanks, control characters, bytes beyond ASCII
// and the characters a URL never holds raw become %XX (UTF-8 bytes); "%" and the URL's own
// delimiters stay.
std::string EncodeRequestTarget(const std::string& pathAndQuery);
// The Content-Disposition line of a form-data part, without its line end. A name or file name
// can't end its quoted string or the header: quotes, backslashes and control characters are
// percent-encoded, as browsers send them (bytes beyond ASCII stay, as browsers send them); a file
// name that needed any of that, or holds bytes beyond ASCII, follows exactly as filename*
// (UTF-8, RFC 5987).
std::string FormDataDisposition(const std::string& name, const std::string* fileName = nullptr);

// Progress: stage 0 before connecting, 1 connected, 2 after each piece (total, done; done == total
// while the server's answer is awaited), 3 the server accepted the files.
using UploadProgress = std::function<void(int stage, uint64_t total, uint64_t done)>;

struct UploadTarget {
    std::string Host, Path, User, Password;
    uint16_t Port = 0;
    // The options the user name and the password came from (named when FTP refuses them).
    std::string UserOption = "WebUser", PasswordOption = "WebPassword";
};

void SetHTTPProxy(const std::string& host, uint32_t port);
void SetHTTPProxyLogin(const std::string& user, const std::string& password);

// The proxy of a transfer (curl: a CURL handle; proxy "host:port", "https://host:port" for one
// reached over TLS, "" or ":" for none). Its login goes over TLS, or by a scheme that never shows
// the password (Digest, NTLM, Negotiate); a proxy that asks for it in clear gets nothing.
// tunnel: the whole dialogue goes through a CONNECT tunnel (FTP: its login never reaches the proxy).
void ApplyProxy(void* curl, const std::string& proxy, const std::string& user, const std::string& password,
                bool tunnel);
bool ProxyOverTls(const std::string& proxy);
// True for the proxy kinds that keep a login safe: an HTTP proxy (no scheme or "http://", whose
// login goes only by the safe schemes) and one reached over TLS ("https://"). Every other kind
// (SOCKS) would carry user and password in clear.
bool ProxyKeepsPasswordSafe(const std::string& proxy);
// A failed transfer (curl's code) in the user's words; detail gets what the line names (the host
// not found, the proxy).
Failure FailureOfTransfer(void* curl, int curlCode, const std::string& proxy, const std::string& host,
                          std::string& detail);
// The no-progress time-out of uploads and tracker pages: less than a byte a second for this long
// (a minute; tests shorten it).
long StallSeconds();
void SetStallSecondsForTesting(long seconds);

// "---------------------------" followed by 12 upper-case hex digits.
std::string NewMultipartBoundary();
// Fields (name=value lines) then one part per existing file, named tv_upload_file_<index>.
std::string BuildUploadBody(const std::string& boundary, const std::vector<std::string>& fields,
                            const std::vector<std::string>& displayNames, const std::vector<std::string>& files,
                            int* partCount = nullptr);

// Result: 0 success (any 2xx), an HTTP status otherwise, a negative curl error (-(CURLcode)) when
// the transfer failed; 2147483647 when the status is unreadable. An empty file list is not a
// success (-1, "No file to upload."), nor is a password over plain HTTP (-1: it is never sent).
// Redirects are not followed. A failure's reason goes to *failure (Kind and Detail).
int HTTPUploadFiles(const UploadTarget& t, bool https, std::string& errorText, const UploadProgress& progress,
                    const std::vector<std::string>& fields, const std::vector<std::string>& displayNames,
                    const std::vector<std::string>& files, DeliveryFailure* failure = nullptr);
// Stores each existing file as folder + "/" + display name, binary, passive mode. TLS when the
// server offers it; with a password TLS is required (AUTH TLS before USER/PASS, or no login).
// USER, PASS, CWD and STOR carry their arguments as they are: a control character in the user
// name or the password (FieldUnsafe, naming the option), the folder (WebURL) or a file name
// (NameUnsafe) refuses the upload before any server is asked.
int FTPUploadFiles(const UploadTarget& t, std::string& errorText, const UploadProgress& progress,
                   const std::vector<std::string>& displayNames, const std::vector<std::string>& files,
                   DeliveryFailure* failure = nullptr);

} // namespace qm::crash
