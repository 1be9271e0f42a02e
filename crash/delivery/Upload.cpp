/*
 * Uploads crash files with libcurl, either as one multipart/form-data POST over HTTP(S) or as one
 * FTP STOR per file, and maps curl failures to Failure kinds for the user. Several pieces of state
 * are process-wide: the proxy and its login behind g_proxyMutex, the stall time, and curl's global
 * init, which runs once. HTTPUploadFiles builds the whole body in memory with BuildUploadBody
 * before a single transfer. FTPUploadFiles reads every file and checks every command argument
 * before the first connection. Both report progress as stage 0 (start), 1 (connected), 2 (bytes so
 * far) and 3 (done), and both classify failures through FailureOfTransfer, which looks at the
 * proxy's part first.
 */
#include "crash/delivery/Upload.h"

#include "crash/core/CoreHelpers.h"
#include "crash/delivery/Socket.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <strings.h>

namespace qm::crash {

namespace {
// The mutex guards the three strings below. SetHTTPProxy and SetHTTPProxyLogin write them, and
// useProxy reads them.
std::mutex g_proxyMutex;
std::string g_proxy, g_proxyUser, g_proxyPassword;

// The whole file is read in binary. If the file cannot be opened, the function returns false and
// leaves bytes untouched.
bool uploadReadFile(const std::string& name, std::string& bytes) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

// std::call_once makes curl_global_init run once per process, even when uploads start on several
// threads.
std::once_flag g_uploadCurlOnce;
void curlInit() {
    std::call_once(g_uploadCurlOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// This is the state of one HTTP upload, shared with the curl callbacks through their user pointer.
// The connected flag makes stage 1 fire only once.
struct Transfer {
    CURL* handle = nullptr;
    const UploadProgress* progress = nullptr;
    std::string body;
    size_t sent = 0;
    std::string statusLine;
    bool connected = false;
};

// The response body is not needed. Returning the full size tells curl every byte was taken, so the
// transfer is not aborted.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

// The last "HTTP/" line is kept, so after interim responses the final status line wins.
size_t headerLine(char* p, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line(p, size * n);
    if (line.rfind("HTTP/", 0) == 0) t->statusLine = line;
    return size * n;
}

// Stage 1 fires once curl reports a positive connect time. Stage 2 fires on each callback with
// both byte counts above zero. Returning 0 lets the transfer go on.
int xferInfo(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->connected && t->progress && *t->progress) {
        curl_off_t connectTime = 0;
        if (curl_easy_getinfo(t->handle, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0) {
            t->connected = true;
            (*t->progress)(1, static_cast<uint64_t>(ultotal), 0);
        }
    }
    if (t->progress && *t->progress && ultotal > 0 && ulnow > 0)
        (*t->progress)(2, static_cast<uint64_t>(ultotal), static_cast<uint64_t>(ulnow));
    return 0;
}

// Common settings: time limits, proxy, trust.
void commonOptions(CURL* c, char* errbuf) {
    // NOSIGNAL keeps curl's time-outs from using signals, which would be unsafe with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 600000L);
    // If less than 1 byte per second moves for StallSeconds, curl aborts with
    // CURLE_OPERATION_TIMEDOUT. failureForCurl reads that as Stalled once connected.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, StallSeconds());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "TrivaneLog");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string ca = TrustedCAFile();
    if (!ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str()); // copied by curl
}

// The proxy of the uploads; the one in use, "" for none.
std::string useProxy(CURL* c, bool tunnel) {
    // A proxy string that is empty or starts with ':' (SetHTTPProxy with an empty host gives
    // ":8080") means no proxy, and the function returns "".
    std::lock_guard lock(g_proxyMutex);
    ApplyProxy(c, g_proxy, g_proxyUser, g_proxyPassword, tunnel);
    if (g_proxy.empty() || g_proxy[0] == ':') return {};
    // Local addresses bypass the proxy, so a test server on this machine is reached directly.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    return g_proxy;
}

// The error text of a failed transfer; it names the failure, never the URL's credentials.
std::string curlError(CURLcode rc, const char* errbuf) {
    // curl's detailed error buffer is preferred, and its generic text for the code is used only
    // when the buffer is empty.
    std::string s = errbuf && errbuf[0] ? errbuf : curl_easy_strerror(rc);
    return s;
}

// What a failed transfer means to the user, the proxy aside.
Failure failureForCurl(CURL* c, CURLcode rc) {
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST: return Failure::HostNotFound;
    case CURLE_COULDNT_RESOLVE_PROXY: return Failure::ProxyNotFound;
    case CURLE_COULDNT_CONNECT: {
        long err = 0;
        curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &err);
        // The OS error separates a refused connection from a timed-out one. Any other error counts
        // as unreachable.
        return err == ECONNREFUSED ? Failure::ConnectionRefused
               : err == ETIMEDOUT  ? Failure::Timeout
                                   : Failure::Unreachable;
    }
    case CURLE_OPERATION_TIMEDOUT: {
        // Connected, then nothing moved for the no-progress time: a stalled transfer.
        double connected = 0;
        curl_easy_getinfo(c, CURLINFO_CONNECT_TIME, &connected);
        return connected > 0 ? Failure::Stalled : Failure::Timeout;
    }
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return Failure::ClosedByServer;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR: {
        long verify = 0;
        curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verify);
        // The chain passed (or was not looked at yet, 1): curl's own name check refused the host.
        if (verify <= 1)
            return rc == CURLE_PEER_FAILED_VERIFICATION ? Failure::CertificateWrongHost : Failure::TlsFailed;
        return FailureForCertificateCheck(verify);
    }
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER: return Failure::TlsFailed;
    case CURLE_USE_SSL_FAILED: return Failure::TlsMissing;
    case CURLE_LOGIN_DENIED: return Failure::LoginRefused;
    case CURLE_REMOTE_ACCESS_DENIED: return Failure::FolderRefused;
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS: return Failure::FileRefused;
    case CURLE_FILESIZE_EXCEEDED: return Failure::TooLarge;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_COULDNT_SET_TYPE: return Failure::UnexpectedAnswer;
    default: return Failure::NetworkError;
    }
}

// The proxy's own part in a failure: it refused, closed, or wanted its password in clear.
bool proxyFailure(CURL* c, CURLcode rc, Failure& kind) {
    long connectCode = 0, status = 0, offered = 0;
    curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(c, CURLINFO_PROXYAUTH_AVAIL, &offered);
    // A 407 counts as ProxyLoginUnsafe only when Basic is the one scheme offered, because
    // ApplyProxy allows only safe schemes on a plain proxy. For example, offered Basic gives
    // unsafe, while Basic|Digest or nothing gives refused.
    if (connectCode == 407 || status == 407) {
        kind = offered && !(offered & ~static_cast<long>(CURLAUTH_BASIC)) ? Failure::ProxyLoginUnsafe
                                                                          : Failure::ProxyLoginRefused;
        return true;
    }
    // A CONNECT answered with any other status of 300 or above is a refusal by the proxy.
    if (connectCode >= 300) {
        kind = Failure::ProxyRefused;
        return true;
    }
    if (rc == CURLE_COULDNT_CONNECT) {
        long err = 0;
        curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &err);
        kind = err == ECONNREFUSED ? Failure::ProxyRefused : Failure::Unreachable;
        // Only a refused connection is blamed on the proxy. For any other errno the function
        // returns false, and FailureOfTransfer classifies the code afresh, discarding the
        // Unreachable set here.
        return kind == Failure::ProxyRefused;
    }
    // Closed before a tunnel stood (every way but plain HTTP goes through one): the proxy closed it.
    if ((rc == CURLE_GOT_NOTHING || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR) && connectCode == 0) {
        char* scheme = nullptr;
        curl_easy_getinfo(c, CURLINFO_SCHEME, &scheme);
        if (scheme && strcasecmp(scheme, "http") != 0) {
            kind = Failure::ProxyClosed;
            return true;
        }
    }
    return false;
}

// A null failure pointer is allowed, and then nothing is recorded.
void setFailure(DeliveryFailure* f, Failure kind, const std::string& detail = {}) {
    if (!f) return;
    f->Kind = kind;
    f->Detail = detail;
}

// An IPv6 literal is bracketed for the URL. For example, "::1" becomes "[::1]", while "[::1]" and
// plain host names stay as they are.
std::string hostForURL(const std::string& host) {
    return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}
} // namespace

namespace {
// %XX as the byte it stands for; a "%" not followed by two hex digits stays as it is.
std::string decodePercent(const std::string& s) {
    // For example, "a%2Fb" becomes "a/b", while "%4" and "%zz" stay as written.
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const int hi = s[i] == '%' && i + 2 < s.size() ? hex(s[i + 1]) : -1;
        const int lo = hi >= 0 ? hex(s[i + 2]) : -1;
        if (lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}
} // namespace

bool SplitURL(const std::string& urlIn, SplitURLResult& out) {
    out = {};
    std::string url = urlIn;
    size_t a = url.find_first_not_of(" \t\r\n"), b = url.find_last_not_of(" \t\r\n");
    url = a == std::string::npos ? std::string() : url.substr(a, b - a + 1);
    // The trailing '/' makes sure find('/') below always finds a slash, even for a bare "host".
    if (url.empty() || url.back() != '/') url += '/';
    size_t sep = url.find("://");
    if (sep != std::string::npos) {
        // A scheme is taken only when it is non-empty and made of letters, digits, '-', '.' or
        // '+'. Otherwise the text before "://" stays part of the address.
        bool ok = sep > 0;
        for (size_t i = 0; i < sep; ++i) {
            char c = url[i];
            if (!(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '+')) ok = false;
        }
        if (ok) {
            out.Scheme = url.substr(0, sep);
            url = url.substr(sep + 3);
        }
    }
    size_t slash = url.find('/');
    std::string authority = url.substr(0, slash);
    // The rest without the "/" added above: "/bt" for ".../bt/", "" for the bare host.
    out.Path = url.substr(slash, url.size() - slash - 1);
    size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        std::string cred = authority.substr(0, at);
        authority = authority.substr(at + 1);
        size_t colon = cred.find(':');
        // The login is percent-encoded in an address: a "/", "@" or ":" of it can't split the address.
        out.User = decodePercent(cred.substr(0, colon));
        if (colon != std::string::npos) out.Password = decodePercent(cred.substr(colon + 1));
    }
    size_t colon = authority.rfind(':');
    // A ':' followed by a later ']' lies inside an IPv6 literal and is not a port. So "[::1]" has
    // no port, while "[::1]:8080" has 8080.
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        std::string port = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
        // Ports longer than five digits are refused before std::stoul, so the conversion cannot
        // overflow.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        unsigned long p = std::stoul(port);
        if (p == 0 || p > 65535) return false;
        out.Port = static_cast<uint16_t>(p);
    }
    out.Host = authority;
    if (out.Port == 0) {
        std::string s = out.Scheme;
        for (auto& ch : s) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        // Without an explicit port, https gets 443 and ftp gets 21. Every other scheme, including
        // none, gets 80.
        out.Port = s == "https" ? 443 : s == "ftp" ? 21 : 80;
    }
    return !out.Host.empty();
}

// Every byte except ASCII letters and digits becomes uppercase %XX. For example, "a b!" becomes
// "a%20b%21".
std::string EncodeField(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Only ASCII control bytes and DEL count. Bytes of 128 and above, such as UTF-8, pass.
bool HasControlChars(const std::string& s) {
    for (unsigned char c : s)
        if (c < 32 || c == 127) return true;
    return false;
}

namespace {
const char kHex[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// What a quoted string of a header can't hold as it is.
bool endsQuotedString(unsigned char c) { return c < 32 || c == 127 || c == '"' || c == '\\'; }

// A quote, a backslash or a control byte would end or break the quoted string, so each becomes
// %XX. For example, a"b becomes "a%22b".
std::string quotedFormText(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s)
        if (endsQuotedString(c)) appendEscaped(out, c);
        else out += static_cast<char>(c);
    return out + "\"";
}

// RFC 5987's value characters stay, everything else is %XX.
std::string extendedValue(const std::string& s) {
    std::string out = "UTF-8''";
    for (unsigned char c : s)
        if (std::isalnum(c) || (c != 0 && std::strchr("!#$&+-.^_`|~", c))) out += static_cast<char>(c);
        else appendEscaped(out, c);
    return out;
}
} // namespace

// Spaces, control bytes, non-ASCII bytes and these punctuation marks are escaped. '/', '?' and '%'
// stay, so a target that is already escaped is not escaped twice. For example, "/a b" becomes
// "/a%20b".
std::string EncodeRequestTarget(const std::string& target) {
    std::string out;
    for (unsigned char c : target)
        if (c <= 32 || c >= 127 || std::strchr("\"<>\\^`{|}", c)) appendEscaped(out, c);
        else out += static_cast<char>(c);
    return out;
}

// filename* is added only when the name has non-ASCII bytes or characters that the quoted form had
// to escape. A plain name like "crash.zip" gets only filename=.
std::string FormDataDisposition(const std::string& name, const std::string* fileName) {
    std::string line = "Content-Disposition: form-data; name=" + quotedFormText(name);
    if (fileName) {
        line += "; filename=" + quotedFormText(*fileName);
        const bool plain = std::none_of(fileName->begin(), fileName->end(), [](char ch) {
            const auto c = static_cast<unsigned char>(ch);
            return c >= 128 || endsQuotedString(c);
        });
        if (!plain) line += "; filename*=" + extendedValue(*fileName);
    }
    return line + ";";
}

namespace {
// The stall time defaults to 60 seconds. It is atomic because transfers on any thread read it.
std::atomic<long> g_stallSeconds{60};
}

long StallSeconds() { return g_stallSeconds.load(); }
// Zero or a negative value restores the default of 60.
void SetStallSecondsForTesting(long seconds) { g_stallSeconds.store(seconds > 0 ? seconds : 60); }

bool ProxyOverTls(const std::string& proxy) { return strncasecmp(proxy.c_str(), "https://", 8) == 0; }

bool ProxyKeepsPasswordSafe(const std::string& proxy) {
    const size_t scheme = proxy.find("://");
    if (scheme == std::string::npos) return true;
    return (scheme == 4 && strncasecmp(proxy.c_str(), "http", 4) == 0) ||
           (scheme == 5 && strncasecmp(proxy.c_str(), "https", 5) == 0);
}

void ApplyProxy(void* curl, const std::string& proxy, const std::string& user, const std::string& password,
                bool tunnel) {
    CURL* c = static_cast<CURL*>(curl);
    // An empty CURLOPT_PROXY makes curl use no proxy at all, including one from the environment.
    if (proxy.empty() || proxy[0] == ':') {
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        return;
    }
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
    if (tunnel) curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
    // A proxy reached over TLS gets the same peer and host checks and trust file as the target
    // server.
    if (ProxyOverTls(proxy)) {
        curl_easy_setopt(c, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
        const std::string ca = TrustedCAFile();
        if (!ca.empty()) curl_easy_setopt(c, CURLOPT_PROXY_CAINFO, ca.c_str());
    }
    // Without a user name, no proxy login is set, and the password is ignored.
    if (user.empty()) return;
    curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, password.c_str());
    // In clear only inside TLS to the proxy itself.
    if (!ProxyOverTls(proxy)) curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANYSAFE));
}

// The proxy's part is checked first, and only when a proxy is in use, so the detail names the
// proxy. Otherwise the detail is the host for HostNotFound, the proxy for ProxyNotFound, and empty
// for any other kind.
Failure FailureOfTransfer(void* curl, int curlCode, const std::string& proxy, const std::string& host,
                          std::string& detail) {
    CURL* c = static_cast<CURL*>(curl);
    const auto rc = static_cast<CURLcode>(curlCode);
    Failure kind = Failure::Unknown;
    if (!proxy.empty() && proxy[0] != ':' && proxyFailure(c, rc, kind)) {
        detail = proxy;
        return kind;
    }
    kind = failureForCurl(c, rc);
    detail = kind == Failure::HostNotFound ? host : kind == Failure::ProxyNotFound ? proxy : std::string();
    return kind;
}

// The proxy is stored as "host:port". An empty host gives ":port", which useProxy and ApplyProxy
// treat as no proxy.
void SetHTTPProxy(const std::string& host, uint32_t port) {
    std::lock_guard lock(g_proxyMutex);
    g_proxy = host + ":" + std::to_string(port);
}

void SetHTTPProxyLogin(const std::string& user, const std::string& password) {
    std::lock_guard lock(g_proxyMutex);
    g_proxyUser = user;
    g_proxyPassword = password;
}

// The boundary is 27 dashes followed by three four-digit uppercase hex groups, 39 characters in
// all. The static mutex serialises use of the shared generator.
std::string NewMultipartBoundary() {
    static std::mutex m;
    static std::mt19937 rng{std::random_device{}()};
    std::lock_guard lock(m);
    char buf[16];
    std::string b(27, '-');
    for (int i = 0; i < 3; ++i) {
        std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(rng() % 65535));
        b += buf;
    }
    return b;
}

// Each field is a "name=value" entry. Files become parts named "tv_upload_file_<i>", where i is
// the index in files, so a file that cannot be read leaves a gap. partCount counts file parts
// only.
std::string BuildUploadBody(const std::string& boundary, const std::vector<std::string>& fields,
                            const std::vector<std::string>& displayNames, const std::vector<std::string>& files,
                            int* partCount) {
    std::string body;
    int parts = 0;
    for (const auto& f : fields) {
        size_t eq = f.find('=');
        std::string name = f.substr(0, eq), value = eq == std::string::npos ? std::string() : f.substr(eq + 1);
        body += "--" + boundary + "\r\n" + FormDataDisposition(name) + "\r\n\r\n" + value + "\r\n";
    }
    for (size_t i = 0; i < files.size(); ++i) {
        std::string bytes;
        if (!uploadReadFile(files[i], bytes)) continue; // a missing file keeps its index
        // Without a display name at that index, the file name of the path is used.
        std::string display = i < displayNames.size() ? displayNames[i] : ExtractFileName(files[i]);
        body += "--" + boundary + "\r\n" + FormDataDisposition("tv_upload_file_" + std::to_string(i), &display) +
                "\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
        ++parts;
    }
    body += "--" + boundary + "--\r\n";
    if (partCount) *partCount = parts;
    return body;
}

// The function returns 0 on a 2xx status and -1 when it refuses locally. A failed transfer returns
// the negative curl code. Otherwise it returns 407 for a proxy login, or the HTTP status. failure
// gets the kind, and errorText gets a readable reason.
int HTTPUploadFiles(const UploadTarget& t, bool https, std::string& errorText, const UploadProgress& progress,
                    const std::vector<std::string>& fields, const std::vector<std::string>& displayNames,
                    const std::vector<std::string>& files, DeliveryFailure* failure) {
    errorText.clear();
    // Basic authorization over plain HTTP would show the password to everybody on the way; no
    // server is asked.
    if (!https && !t.Password.empty()) {
        errorText = "The password is sent only over HTTPS.";
        setFailure(failure, Failure::PasswordNeedsHttps);
        return -1;
    }
    std::string boundary = NewMultipartBoundary();
    int parts = 0;
    Transfer tr;
    tr.progress = &progress;
    tr.body = BuildUploadBody(boundary, fields, displayNames, files, &parts);
    // With no readable file, no server is contacted.
    if (parts == 0) {
        errorText = "No file to upload.";
        setFailure(failure, Failure::NotPacked);
        return -1;
    }
    curlInit();
    CURL* c = curl_easy_init();
    if (!c) {
        errorText = "Cannot start the transfer.";
        setFailure(failure, Failure::Unknown);
        return -1;
    }
    tr.handle = c;
    char errbuf[CURL_ERROR_SIZE] = "";
    commonOptions(c, errbuf);
    // The HTTP upload goes through the proxy without a tunnel.
    const std::string proxy = useProxy(c, false);
    std::string path = EncodeRequestTarget(t.Path);
    // The path always starts with '/', so the URL is well-formed even for an empty Path.
    if (path.empty() || path.front() != '/') path = "/" + path;
    std::string url =
        std::string(https ? "https" : "http") + "://" + hostForURL(t.Host) + ":" + std::to_string(t.Port) + path;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Only the URL's own scheme is allowed, and redirects are not followed. A redirect therefore
    // ends as a non-2xx status with its reason phrase.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl reads the body straight from tr.body, which must stay alive and unchanged until
    // curl_easy_perform returns.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, tr.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(tr.body.size()));
    curl_slist* headers =
        curl_slist_append(nullptr, ("Content-Type: multipart/form-data; boundary=" + boundary).c_str());
    // An empty "Expect:" header removes curl's 100-continue wait before the body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (!t.User.empty()) {
        // Basic authentication is reached only over HTTPS, or with no password, because of the
        // check at the top.
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(c, CURLOPT_USERNAME, t.User.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, t.Password.c_str());
    }
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, headerLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &tr);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    // The progress callback runs only with NOPROGRESS turned off.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, xferInfo);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &tr);
    if (progress) progress(0, tr.body.size(), 0);
    CURLcode rc = curl_easy_perform(c);
    int result;
    if (rc != CURLE_OK) {
        // A curl failure is returned as the negated CURLcode, which keeps it apart from HTTP
        // statuses.
        result = -static_cast<int>(rc);
        errorText = curlError(rc, errbuf);
        std::string detail;
        const Failure kind = FailureOfTransfer(c, rc, proxy, t.Host, detail);
        setFailure(failure, kind, detail);
    } else {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        std::string detail;
        Failure kind = Failure::Unknown;
        // A 407 with a proxy in use is classified through the proxy path, so the failure names the
        // proxy.
        if (status == 407 && !proxy.empty()) {
            result = 407;
            kind = FailureOfTransfer(c, rc, proxy, t.Host, detail);
            errorText = "Proxy Authentication Required";
            setFailure(failure, kind, detail);
        } else if (status >= 200 && status < 300) result = 0;
        else {
            // A missing status (0) becomes INT_MAX, so the result is never mistaken for success.
            result = status > 0 ? static_cast<int>(status) : 2147483647;
            // The reason phrase of the status line ("HTTP/1.0 302 Found").
            std::string line = tr.statusLine;
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
            // The reason phrase is everything after the second space. For example, "HTTP/1.1 404
            // Not Found" gives "Not Found", and a line without a phrase gives "".
            size_t sp = line.find(' ');
            sp = sp == std::string::npos ? sp : line.find(' ', sp + 1);
            errorText = sp == std::string::npos ? std::string() : line.substr(sp + 1);
            setFailure(failure, FailureForHttpStatus(static_cast<int>(status)), std::to_string(status));
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    // Stage 3 is reported only for a successful upload.
    if (result == 0 && progress) progress(3, tr.body.size(), tr.body.size());
    return result;
}

namespace {
// This is the read position in one file for the FTP reader. base is the byte count of earlier
// files, and connected is shared by all files, so stage 1 fires once for the whole run.
struct ReadSource {
    const std::string* data;
    size_t pos = 0;
    uint64_t base = 0, total = 0;
    const UploadProgress* progress;
    bool* connected;
};
// Each call copies at most 1024 bytes, and returning 0 ends the file. For example, with files of
// 3000 and 500 bytes, the second file reports base 3000 plus its own position against a total of
// 3500.
size_t readPiece(char* buf, size_t size, size_t n, void* user) {
    auto* s = static_cast<ReadSource*>(user);
    // The first read comes after the login and the data connection.
    if (!*s->connected && s->progress && *s->progress) {
        *s->connected = true;
        (*s->progress)(1, s->total, s->base);
    }
    size_t k = std::min(size * n, std::min<size_t>(1024, s->data->size() - s->pos));
    std::copy_n(s->data->data() + s->pos, k, buf);
    s->pos += k;
    if (k && s->progress && *s->progress) (*s->progress)(2, s->total, s->base + s->pos);
    return k;
}
} // namespace

int FTPUploadFiles(const UploadTarget& t, std::string& errorText, const UploadProgress& progress,
                   const std::vector<std::string>& displayNames, const std::vector<std::string>& files,
                   DeliveryFailure* failure) {
    errorText.clear();
    std::vector<std::pair<std::string, std::string>> items; // display name, bytes
    uint64_t total = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string bytes;
        if (!uploadReadFile(files[i], bytes)) continue;
        total += bytes.size();
        // The display name also goes through ExtractFileName, so a path inside it cannot choose a
        // folder on the server.
        items.emplace_back(ExtractFileName(i < displayNames.size() ? displayNames[i] : files[i]), std::move(bytes));
    }
    if (items.empty()) {
        errorText = "No file to upload.";
        setFailure(failure, Failure::NotPacked);
        return -1;
    }
    // USER, PASS, CWD and STOR take their arguments as they are: a line break would be a command of
    // its own. Nothing is sent then.
    const std::pair<std::string, const std::string*> arguments[] = {
        {t.UserOption, &t.User}, {t.PasswordOption, &t.Password}, {"WebURL", &t.Host}, {"WebURL", &t.Path}};
    for (const auto& [option, value] : arguments)
        if (HasControlChars(*value)) {
            errorText = "The option " + option + " holds control characters; nothing was sent.";
            setFailure(failure, Failure::FieldUnsafe, option);
            return -1;
        }
    for (const auto& item : items)
        if (HasControlChars(item.first)) {
            errorText = "A file name holds control characters; nothing was sent.";
            setFailure(failure, Failure::NameUnsafe, CompactControlChars(item.first));
            return -1;
        }
    curlInit();
    if (progress) progress(0, total, 0);
    std::string folder = t.Path;
    // The folder is normalised to start and end with '/'. For example, "up" becomes "/up/".
    if (folder.empty() || folder.front() != '/') folder = "/" + folder;
    if (folder.back() != '/') folder += '/';
    uint64_t done = 0;
    bool connected = false;
    // Each file gets its own handle and connection. The first failure stops the run, and files
    // already stored stay on the server.
    for (auto& [name, bytes] : items) {
        CURL* c = curl_easy_init();
        if (!c) {
            errorText = "Cannot start the transfer.";
            setFailure(failure, Failure::Unknown);
            return -1;
        }
        char errbuf[CURL_ERROR_SIZE] = "";
        commonOptions(c, errbuf);
        // Through a proxy the FTP dialogue goes in a tunnel: the login (inside TLS) never reaches the
        // proxy as an address with the password in it.
        const std::string proxy = useProxy(c, true);
        // Path pieces are escaped so a name cannot leave the folder or add FTP commands.
        std::string url = "ftp://" + hostForURL(t.Host) + ":" + std::to_string(t.Port);
        std::string piece;
        // Each folder segment is escaped separately and empty segments are dropped. For example,
        // "/a//b/" becomes "/a/b".
        for (char ch : folder) {
            if (ch == '/') {
                if (!piece.empty()) {
                    char* e = curl_easy_escape(c, piece.c_str(), static_cast<int>(piece.size()));
                    url += "/" + std::string(e ? e : "");
                    curl_free(e);
                }
                piece.clear();
            } else piece += ch;
        }
        // The file name is escaped as one piece, so a '/' in it becomes %2F and cannot add a
        // folder.
        char* e = curl_easy_escape(c, name.c_str(), static_cast<int>(name.size()));
        url += "/" + std::string(e ? e : "");
        curl_free(e);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
        // A password never goes in clear: with one, a server that refuses AUTH TLS gets no USER/PASS.
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(t.Password.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        // TRANSFERTEXT 0 keeps the upload in binary mode, so the bytes arrive unchanged.
        curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
        if (!t.User.empty()) {
            curl_easy_setopt(c, CURLOPT_USERNAME, t.User.c_str());
            curl_easy_setopt(c, CURLOPT_PASSWORD, t.Password.c_str());
        }
        ReadSource src{&bytes, 0, done, total, &progress, &connected};
        curl_easy_setopt(c, CURLOPT_READFUNCTION, readPiece);
        curl_easy_setopt(c, CURLOPT_READDATA, &src);
        CURLcode rc = curl_easy_perform(c);
        if (rc != CURLE_OK) {
            errorText = curlError(rc, errbuf);
            std::string detail;
            const Failure kind = FailureOfTransfer(c, rc, proxy, t.Host, detail);
            setFailure(failure, kind, detail);
            curl_easy_cleanup(c);
            return -static_cast<int>(rc);
        }
        curl_easy_cleanup(c);
        // done moves the progress base past this file before the next one starts.
        done += bytes.size();
    }
    if (progress) progress(3, total, total);
    return 0;
}

} // namespace qm::crash
