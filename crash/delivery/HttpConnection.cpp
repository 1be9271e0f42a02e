/*
 * Runs HTTP and HTTPS requests through libcurl and reads HTML forms out of the answers.
 * THTTPConnectionBase parses the address and proxy once; a request is prepared by SetRequest, then
 * AddField and AddFile, and SendRequest encodes it, hands it to Perform and follows same-origin
 * redirects. Perform collects the answer into a THTTPResponse through the Exchange callbacks. The
 * last answer stays in response_, where the Copy functions, SelectOptionByText and PageMatches
 * read it to fill the next request, so a page's fields are copied before the next SendRequest
 * replaces it.
 */
#include "crash/delivery/HttpConnection.h"

#include "crash/core/Base64.h"
#include "crash/core/CoreHelpers.h"
#include "crash/delivery/Socket.h"
#include "crash/delivery/Upload.h"
#include "platform/core/TextCodec.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace qm::crash {

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}
// Trims blanks, tabs, CR and LF at both ends; a text of only those gives empty.
std::string httpConnectionTrim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Makes curl_global_init run once per process, whichever connection opens first.
std::once_flag g_curlOnce;

// Handed to the three libcurl callbacks as their user pointer; it lives on Perform's stack while
// curl_easy_perform runs.
struct Exchange {
    THTTPResponse* r;
    THTTPConnectionBase* owner;
    bool progress;
};

// Each chunk is appended; returning the full size tells libcurl it was taken, as any other count
// ends the transfer with an error.
size_t onBody(char* p, size_t size, size_t n, void* user) {
    static_cast<Exchange*>(user)->r->Body.append(p, size * n);
    return size * n;
}

size_t onHeader(char* p, size_t size, size_t n, void* user) {
    auto* e = static_cast<Exchange*>(user);
    std::string line(p, size * n);
    // A status line starts a new answer, so after an interim 100 Continue only the final answer's
    // headers remain. StatusText is what follows the second blank: "HTTP/1.1 404 Not Found" gives
    // "Not Found".
    if (line.rfind("HTTP/", 0) == 0) {
        e->r->RawHeaders.clear(); // a new answer (after 100 Continue)
        std::string l = httpConnectionTrim(line);
        size_t a = l.find(' ');
        size_t b = a == std::string::npos ? a : l.find(' ', a + 1);
        e->r->StatusText = b == std::string::npos ? std::string() : l.substr(b + 1);
    }
    e->r->RawHeaders += line;
    return size * n;
}

int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* e = static_cast<Exchange*>(user);
    if (!e->progress) return 0;
    // Stage 6 carries a percentage: the upload fills 0..50 while nothing has come back (200 of
    // 1000 bytes gives 20, capped at 50), then the download maps onto 50..100 (500 of 1000 gives
    // 75). Returning 0 lets the transfer go on.
    if (ultotal > 0 && ulnow > 0 && dlnow == 0)
        e->owner->Notify(6, static_cast<int>(std::min<double>(50, std::lround(double(ulnow) / double(ultotal) * 100))));
    else if (dltotal > 0 && dlnow > 0)
        e->owner->Notify(6, static_cast<int>(std::lround(double(dlnow) / double(dltotal) * 50 + 50)));
    return 0;
}

// Reads the whole file as bytes; false when it can't be opened, leaving bytes untouched.
bool httpConnectionReadFile(const std::string& name, std::string& bytes) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return true;
}

} // namespace

// Case-insensitive match of "name:" at a line's start; the first such line wins, and trimming also
// drops the CR that getline leaves. Empty when the header is absent.
std::string THTTPResponse::Header(const std::string& name) const {
    std::istringstream in(RawHeaders);
    std::string line, want = lower(name) + ":";
    while (std::getline(in, line))
        if (lower(line).rfind(want, 0) == 0) return httpConnectionTrim(line.substr(want.size()));
    return {};
}

THTTPConnectionBase::THTTPConnectionBase(const std::string& url, const std::string& proxy) {
    SplitURLResult u;
    // Throws std::runtime_error when SplitURL rejects the address.
    if (!SplitURL(url, u)) throw std::runtime_error("Invalid web address.");
    https_ = lower(u.Scheme) == "https";
    host_ = u.Host;
    port_ = u.Port;
    user_ = u.User;
    password_ = u.Password;
    std::string path = u.Path;
    size_t q = path.find('?');
    if (q != std::string::npos) {
        query_ = path.substr(q);
        path = path.substr(0, q);
    }
    basePath_ = path + "/";
    if (basePath_.front() != '/') basePath_ = "/" + basePath_;
    page_ = basePath_;
    // An empty proxy, or one starting with ":", means a direct connection; a proxy text SplitURL
    // rejects also leaves proxy_ empty.
    if (!proxy.empty() && proxy[0] != ':') {
        SplitURLResult p;
        if (SplitURL(proxy.find("://") == std::string::npos ? "http://" + proxy : proxy, p)) {
            const bool tls = lower(p.Scheme) == "https";
            const bool portGiven = proxy.find(tls ? ":443" : ":80") != std::string::npos;
            // When SplitURL reports the scheme's default port and the text doesn't name it, the
            // proxy is taken to be on 8080: "proxy.lan" becomes "proxy.lan:8080", while
            // "proxy.lan:80" keeps port 80.
            const uint16_t port = p.Port == (tls ? 443 : 80) && !portGiven ? 8080 : p.Port;
            proxy_ = (tls ? "https://" : "") + p.Host + ":" + std::to_string(port);
            proxyUser_ = p.User;
            proxyPassword_ = p.Password;
        }
    }
}

void THTTPConnectionBase::Open() {
    Notify(0, 0);
    // Does the process-wide libcurl setup once; Notify stages 0 and 1 frame it.
    std::call_once(g_curlOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Notify(1, 0);
}

void THTTPConnectionBase::Close() {
    Notify(8, 0);
    Notify(9, 0);
}

void THTTPConnectionBase::Notify(int, int) {}

// The page is relative to basePath_, and the previous request's fields and files are dropped, so
// SetRequest comes before AddField and AddFile.
void THTTPConnectionBase::SetRequest(const std::string& page, Method method) {
    page_ = basePath_ + page;
    method_ = method;
    fields_.clear();
    files_.clear();
}

void THTTPConnectionBase::AddField(const std::string& name, const std::string& value) {
    fields_.emplace_back(name, value);
}

void THTTPConnectionBase::RemoveField(const std::string& name) {
    // Removes every field with that name, not just the first.
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(), [&](const auto& f) { return f.first == name; }),
                  fields_.end());
}

void THTTPConnectionBase::AddFile(const std::string& name, const std::string& path) { files_.emplace_back(name, path); }

// One easy handle per call, freed before returning. True when the transfer worked, whatever the
// HTTP status, except a 407 from a proxy, which counts as a transfer failure; the result is read
// from r.ErrorCode, so r must come in cleared.
bool THTTPConnectionBase::Perform(const std::string& verb, const std::string& url,
                                  const std::vector<std::string>& headers, const std::string& body, bool withProgress,
                                  THTTPResponse& r) {
    CURL* c = curl_easy_init();
    if (!c) {
        r.ErrorCode = -1;
        r.ErrorText = "Cannot start the transfer.";
        return false;
    }
    // libcurl writes its detailed message here; an empty buffer falls back to curl_easy_strerror.
    char errbuf[CURL_ERROR_SIZE] = "";
    Exchange ex{&r, this, withProgress};
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Limited to the connection's own scheme, and libcurl follows no redirects: SendRequest
    // decides which ones are followed.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, https_ ? "https" : "http");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    // The uploads' limits: a server that accepts and then says nothing ends within a minute.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 600000L);
    // A transfer slower than one byte a second for StallSeconds() is abandoned, on top of the 30 s
    // connect and 10 min total limits.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, StallSeconds());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "TrivaneLog");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string ca = TrustedCAFile();
    // Peer and host name are always verified; a non-empty TrustedCAFile replaces the default CA
    // store.
    if (!ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    ApplyProxy(c, proxy_, proxyUser_, proxyPassword_, false);
    if (verb == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // POSTFIELDS keeps a pointer to body's bytes, which stay alive until curl_easy_perform
        // returns because body is a parameter of this call.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    // The empty "Expect:" header stops libcurl from sending Expect: 100-continue and waiting for
    // the server's go-ahead.
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ex);
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    // The status is read even after a failed transfer; it stays 0 when no answer arrived.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    r.StatusCode = static_cast<int>(status);
    if (rc != CURLE_OK) {
        r.ErrorCode = static_cast<int>(rc);
        r.ErrorText = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        r.Why = FailureOfTransfer(c, rc, proxy_, host_, r.WhyDetail);
    } else if (status == 407 && !proxy_.empty()) {
        // The proxy wants a login it does not get (or asks for it in clear): a transfer failure.
        r.ErrorCode = -407;
        r.ErrorText = "Proxy Authentication Required";
        r.Why = FailureOfTransfer(c, rc, proxy_, host_, r.WhyDetail);
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(c);
    return r.ErrorCode == 0;
}

bool THTTPConnectionBase::SendRequest(THTTPResponse& response, bool withProgress) {
    // Each round rebuilds the request from page_ and the fields; only a 302 starts another round,
    // at most five more, so one call asks for at most six pages.
    for (int round = 0;; ++round) {
        response.Clear();
        std::string page = page_, query;
        // A query inside page_, from SetRequest or a redirect, is kept, and GET fields are
        // appended to it with "&".
        size_t q = page.find('?');
        if (q != std::string::npos) {
            query = page.substr(q);
            page = page.substr(0, q);
        }
        std::string verb = method_ == Get ? "GET" : "POST";
        std::vector<std::string> headers;
        std::string body;
        auto encoded = [this] {
            std::string s;
            for (const auto& [n, v] : fields_) s += (s.empty() ? "" : "&") + EncodeField(n) + "=" + EncodeField(v);
            return s;
        };
        if (method_ == Get) {
            std::string f = encoded();
            if (!f.empty()) query += (query.empty() ? "?" : "&") + f;
        } else if (method_ == PostForm) {
            headers.push_back("Content-Type: application/x-www-form-urlencoded");
            body = encoded();
        } else {
            // Multipart: fields first, then files; a file that can't be read still gets a part,
            // with an empty file name and no bytes.
            std::string boundary = NewMultipartBoundary();
            headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
            for (const auto& [n, v] : fields_)
                body += "--" + boundary + "\r\n" + FormDataDisposition(n) + "\r\n\r\n" + v + "\r\n";
            for (const auto& [n, path] : files_) {
                std::string bytes;
                const std::string name = httpConnectionReadFile(path, bytes) ? ExtractFileName(path) : std::string();
                body += "--" + boundary + "\r\n" + FormDataDisposition(n, &name) +
                        "\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
            }
            body += "--" + boundary + "--\r\n";
        }
        // Basic credentials go with every round, the redirected ones included; the same-origin
        // rule below keeps them on this host.
        if (!user_.empty()) headers.push_back("Authorization: Basic " + Base64EncodeCredentials());
        // An IPv6 literal host, recognised by its ":", is put in brackets.
        std::string url = std::string(https_ ? "https" : "http") + "://" +
                          (host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_) + ":" +
                          std::to_string(port_) + EncodeRequestTarget(page + query);
        if (!Perform(verb, url, headers, body, withProgress, response)) {
            response_ = response; // the failed transfer is what the caller reports
            return false;
        }
        int status = response.StatusCode;
        std::string next;
        // 301, 302 and 303 take Location; a 200 with a Refresh header "...; url=next" takes the
        // text after "url=".
        if (status == 301 || status == 302 || status == 303) {
            next = response.Header("Location");
        } else if (status == 200) {
            std::string refresh = response.Header("Refresh");
            size_t u = lower(refresh).find("url=");
            if (u != std::string::npos) next = httpConnectionTrim(refresh.substr(u + 4));
        }
        if (!next.empty()) {
            // An absolute address is followed only on the same host, port and scheme: never from
            // https to http, and never with our credentials to another host.
            if (next.find("://") != std::string::npos) {
                SplitURLResult t;
                if (!SplitURL(next, t) || lower(t.Host) != lower(host_) || t.Port != port_ ||
                    (lower(t.Scheme) == "https") != https_) {
                    next.clear();
                } else {
                    next = next.substr(next.find('/', next.find("://") + 3) == std::string::npos
                                           ? next.size()
                                           : next.find('/', next.find("://") + 3));
                    if (next.empty()) next = "/";
                }
            }
            if (!next.empty()) {
                // A relative target without a leading "/" is taken under basePath_. For 301, 303
                // and Refresh page_ changes but no new request is sent: the loop ends and
                // response.URL names the new page.
                page_ = next.front() == '/' ? next : basePath_ + next;
                fields_.clear();
                files_.clear();
                if (status == 302 && round < 5) continue;
            }
        }
        break;
    }
    // Stage 7 at 100 marks the finished request only when progress was asked for.
    if (withProgress) Notify(7, 100);
    response.URL = page_;
    response_ = response;
    return true;
}

std::string THTTPConnectionBase::Base64EncodeCredentials() const { return Base64Encode(user_ + ":" + password_); }

// ---- HTML helpers ----

std::string DecodeHTMLText(const std::string& s) {
    // Six named entities and decimal references are decoded; any other "&" stays as it is.
    static const std::pair<const char*, const char*> refs[] = {{"&amp;", "&"}, {"&quot;", "\""}, {"&lt;", "<"},
                                                               {"&gt;", ">"},  {"&nbsp;", " "},  {"&apos;", "'"}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '&') {
            bool done = false;
            for (auto [k, v] : refs)
                if (s.compare(i, strlen(k), k) == 0) {
                    out += v;
                    i += strlen(k);
                    done = true;
                    break;
                }
            if (!done && s.compare(i, 2, "&#") == 0) {
                size_t j = i + 2;
                unsigned long code = 0;
                // At most eight digits are read; the reference needs at least one digit, a closing
                // ";" and a value below 0x110000. Worked: "&#65;" gives "A".
                while (j < s.size() && isdigit(static_cast<unsigned char>(s[j])) && j - i < 10)
                    code = code * 10 + static_cast<unsigned long>(s[j++] - '0');
                if (j < s.size() && s[j] == ';' && j > i + 2 && code < 0x110000) {
                    // A surrogate's number names no character.
                    AppendUtf8(out, IsSurrogate(code) ? kReplacementChar : static_cast<char32_t>(code));
                    i = j + 1;
                    done = true;
                }
            }
            if (done) continue;
        }
        // Every byte below 32, line breaks included, becomes a blank, so the decoded text is one
        // line.
        out += c < 32 ? ' ' : static_cast<char>(c);
        ++i;
    }
    return out;
}

namespace {
// Attributes of the tag starting at p ("<name ..."), up to its ">".
std::vector<std::pair<std::string, std::string>> parseAttributes(const std::string& body, size_t p, size_t& end) {
    // Starts after the tag name; names are lower-cased, values HTML-decoded. A name without "="
    // (such as "selected") gets an empty value, "/" is skipped, and an unclosed quote runs to the
    // body's end. end is the position of ">" or body.size().
    std::vector<std::pair<std::string, std::string>> attrs;
    size_t i = body.find_first_of(" \t\r\n>", p);
    while (i < body.size() && body[i] != '>') {
        while (i < body.size() && isspace(static_cast<unsigned char>(body[i]))) ++i;
        if (i >= body.size() || body[i] == '>') break;
        if (body[i] == '/') {
            ++i;
            continue;
        }
        size_t a = i;
        while (i < body.size() && !isspace(static_cast<unsigned char>(body[i])) && body[i] != '=' && body[i] != '>')
            ++i;
        std::string name = lower(body.substr(a, i - a)), value;
        size_t k = i;
        while (k < body.size() && isspace(static_cast<unsigned char>(body[k]))) ++k;
        if (k < body.size() && body[k] == '=') {
            i = k + 1;
            while (i < body.size() && isspace(static_cast<unsigned char>(body[i]))) ++i;
            if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
                char q = body[i];
                size_t e = body.find(q, i + 1);
                if (e == std::string::npos) e = body.size();
                value = body.substr(i + 1, e - i - 1);
                i = e + 1;
            } else {
                size_t b = i;
                while (i < body.size() && !isspace(static_cast<unsigned char>(body[i])) && body[i] != '>') ++i;
                value = body.substr(b, i - b);
            }
        }
        attrs.emplace_back(name, DecodeHTMLText(value));
    }
    end = std::min(i, body.size());
    return attrs;
}

std::string attr(const std::vector<std::pair<std::string, std::string>>& a, const std::string& name,
                 bool* has = nullptr) {
    // The first attribute of that name wins; has tells an absent attribute from an empty one.
    for (const auto& [k, v] : a)
        if (k == name) {
            if (has) *has = true;
            return v;
        }
    if (has) *has = false;
    return {};
}
} // namespace

bool FindNamedTag(const std::string& body, const std::string& tag, const std::string& name, size_t& start, size_t& end,
                  std::vector<std::pair<std::string, std::string>>& attributes) {
    // The tag name is matched without regard to case and must be followed by whitespace, so
    // "<input>" without attributes and "<inputs" are both passed over; the name attribute must
    // match exactly.
    std::string low = lower(body), open = "<" + lower(tag);
    for (size_t p = low.find(open); p != std::string::npos; p = low.find(open, p + 1)) {
        size_t after = p + open.size();
        if (after < low.size() && !isspace(static_cast<unsigned char>(low[after]))) continue;
        auto a = parseAttributes(body, p, end);
        if (attr(a, "name") == name) {
            start = p;
            attributes = std::move(a);
            return true;
        }
    }
    return false;
}

// Pairs of value and text; value is the option's value attribute or, without one, its text, and a
// selected option's text starts with the marker byte 0x01. Only options between the select tag and
// "</select" count.
std::vector<std::pair<std::string, std::string>> SelectOptions(const std::string& body, const std::string& name) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t s, e;
    std::vector<std::pair<std::string, std::string>> a;
    if (!FindNamedTag(body, "select", name, s, e, a)) return out;
    std::string low = lower(body);
    size_t close = low.find("</select", e);
    if (close == std::string::npos) close = body.size();
    for (size_t p = low.find("<option", e); p != std::string::npos && p < close; p = low.find("<option", p + 1)) {
        size_t end;
        auto oa = parseAttributes(body, p, end);
        // An unterminated tag, or one running past the select, has no text.
        size_t stop = std::min(end + 1 < body.size() ? low.find('<', end + 1) : body.size(), close);
        // The text runs from after the option's ">" to the next "<", cut at the closing select,
        // then decoded and trimmed.
        std::string text =
            stop > end + 1 ? httpConnectionTrim(DecodeHTMLText(body.substr(end + 1, stop - end - 1))) : std::string();
        bool has;
        std::string value = attr(oa, "value", &has);
        bool selected;
        attr(oa, "selected", &selected);
        out.emplace_back(has ? value : text, (selected ? "\x01" : "") + text);
    }
    return out;
}

// The first option marked selected wins; false when there is none or no such select.
bool SelectedOption(const std::string& body, const std::string& name, std::string& value) {
    auto options = SelectOptions(body, name);
    for (const auto& [v, t] : options)
        if (!t.empty() && t[0] == '\x01') {
            value = v;
            return true;
        }
    return false;
}

// Text after the count-th occurrence of marker, up to the first blank, quote, "&", "<", ">" or
// backslash; a count below 1 reads from the body's start. Worked: "id=42&x" with marker "id=" and
// count 1 gives "42"; a missing occurrence gives empty.
std::string FindTextAfter(const std::string& body, const std::string& marker, int count) {
    size_t p = 0;
    if (count >= 1) {
        size_t from = 0;
        for (int i = 0; i < count; ++i) {
            p = body.find(marker, from);
            if (p == std::string::npos) return {};
            from = p + marker.size();
        }
        p = from;
    }
    size_t e = body.find_first_of(" \"&'<>\\", p);
    return body.substr(p, (e == std::string::npos ? body.size() : e) - p);
}

bool THTTPConnectionBase::CopyInputField(const std::string& name) {
    size_t s, e;
    std::vector<std::pair<std::string, std::string>> a;
    // Reads the last response's body; false, with no field added, when no input of that name is
    // there.
    if (!FindNamedTag(response_.Body, "input", name, s, e, a)) return false;
    AddField(name, attr(a, "value"));
    return true;
}

bool THTTPConnectionBase::CopyTextareaField(const std::string& name) {
    size_t s, e;
    std::vector<std::pair<std::string, std::string>> a;
    if (!FindNamedTag(response_.Body, "textarea", name, s, e, a)) return false;
    size_t close = lower(response_.Body).find("</textarea", e);
    if (close == std::string::npos) close = response_.Body.size();
    // The content between the tag and "</textarea" is decoded, so its line breaks arrive as
    // blanks.
    AddField(name, close > e + 1 ? DecodeHTMLText(response_.Body.substr(e + 1, close - e - 1)) : std::string());
    return true;
}

bool THTTPConnectionBase::CopySelectField(const std::string& name) {
    std::string v;
    if (SelectedOption(response_.Body, name, v)) {
        AddField(name, v);
        return true;
    }
    // No selected option, or no such select: an input of the same name is tried instead.
    return CopyInputField(name);
}

bool THTTPConnectionBase::CopySelectFieldIfSet(const std::string& name) {
    std::string v;
    if (SelectedOption(response_.Body, name, v)) {
        // A selected option with an empty value adds nothing and returns false.
        if (!v.empty()) AddField(name, v);
        return !v.empty();
    }
    return CopyInputField(name);
}

bool THTTPConnectionBase::SelectOptionByText(const std::string& name, const std::string& text) {
    for (const auto& [v, t] : SelectOptions(response_.Body, name))
        if ((t.empty() || t[0] != '\x01' ? t : t.substr(1)) == text) {
            AddField(name, v);
            return true;
        }
    return CopySelectField(name);
}

bool THTTPConnectionBase::PageMatches(const std::string& page, const std::string& text,
                                      const std::string& notText) const {
    // Each non-empty argument must hold: page is found in response_.URL, text in the body and
    // notText not in it, the last two compared after ASCII upper-casing.
    std::string body = upper(response_.Body);
    return (page.empty() || response_.URL.find(page) != std::string::npos) &&
           (text.empty() || body.find(upper(text)) != std::string::npos) &&
           (notText.empty() || body.find(upper(notText)) == std::string::npos);
}

} // namespace qm::crash
