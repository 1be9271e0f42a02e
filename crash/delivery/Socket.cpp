/*
 * Provides a TCP client socket that waits with time-outs, can switch to TLS through OpenSSL, and
 * talks a line protocol whose replies begin with three-digit codes, plus an SMTP variant and DNS
 * MX and A lookups over UDP. Connect opens the socket, StartTLS may wrap it, then SendCommand,
 * CheckReply and ReadReply carry the conversation, and Disconnect releases everything. Every send
 * and read extends a conversation log and the text of the last reply, and RaiseError folds both
 * into the exceptions it throws. A trusted CA file and a DNS server with its port are process-wide
 * settings behind one mutex, read by StartTLS and the resolvers.
 */
#include "crash/delivery/Socket.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>

namespace qm::crash {

namespace {
// Guards the CA file and the DNS server and port, which other threads may set while connections
// read them.
std::mutex g_settingsMutex;
std::string g_caFile;
std::string g_dnsServer;
// Used for every query, including those sent to the system's own name servers when no server was
// set.
uint16_t g_dnsPort = 53;

using Clock = std::chrono::steady_clock;
// Clamped at 0 because poll treats a negative time-out as waiting forever.
int msLeft(Clock::time_point end) {
    auto d = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return d < 0 ? 0 : static_cast<int>(d);
}
std::string sysMessage(int err) { return std::strerror(err); }

// What a failed connect or send means to the user.
Failure failureForErrno(int err) {
    switch (err) {
    case ECONNREFUSED: return Failure::ConnectionRefused;
    case ETIMEDOUT: return Failure::Timeout;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN: return Failure::Unreachable;
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED: return Failure::ClosedByServer;
    default: return Failure::NetworkError;
    }
}

} // namespace

// X509_V_OK means the chain passed, so the handshake failed for some other reason; any verify
// error not listed here counts as an untrusted certificate.
Failure FailureForCertificateCheck(long verify) {
    switch (verify) {
    case X509_V_ERR_CERT_HAS_EXPIRED: return Failure::CertificateExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID: return Failure::CertificateNotYetValid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return Failure::CertificateWrongHost;
    case X509_V_OK: return Failure::TlsFailed;
    default: return Failure::CertificateUntrusted;
    }
}

// StartTLS reads this each time it runs, so a change affects only later handshakes; an empty name
// selects the system's default trust store.
void SetTrustedCAFile(const std::string& file) {
    std::lock_guard lock(g_settingsMutex);
    g_caFile = file;
}
std::string TrustedCAFile() {
    std::lock_guard lock(g_settingsMutex);
    return g_caFile;
}

// Reads at most nine leading digits so the value stays within int: "250-OK" gives 250, while "OK"
// or an empty reply gives -1.
int ReplyCode(std::string_view reply) {
    int code = 0;
    size_t i = 0;
    while (i < reply.size() && i < 9 && reply[i] >= '0' && reply[i] <= '9') code = code * 10 + (reply[i++] - '0');
    return i == 0 ? -1 : code;
}

// A reply is complete when it ends in CRLF and its last line opens with three digits followed by a
// space or nothing: "250-a\r\n250 b\r\n" is complete, "250-a\r\n" is still waiting for its
// continuation lines.
bool ReplyComplete(std::string_view reply) {
    if (reply.size() < 2 || reply.substr(reply.size() - 2) != "\r\n") return false;
    std::string_view body = reply.substr(0, reply.size() - 2);
    size_t start = body.rfind("\r\n");
    std::string_view last = start == std::string_view::npos ? body : body.substr(start + 2);
    return last.size() >= 3 &&
           std::all_of(last.begin(), last.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }) &&
           (last.size() == 3 || last[3] == ' ');
}

// Only stores the target; nothing connects until Connect.
TTrivaneClientSocket::TTrivaneClientSocket(std::string host, uint16_t port, int timeoutMs)
    : host_(std::move(host)), port_(port), timeoutMs_(timeoutMs) {}

TTrivaneClientSocket::~TTrivaneClientSocket() { Disconnect(); }

// Does nothing when already connected. Each resolved address is tried in turn under one deadline,
// so timeoutMs_ bounds the whole attempt rather than each address; the last error picks the
// failure reported.
void TTrivaneClientSocket::Connect() {
    if (fd_ >= 0) return;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &res) != 0 || !res)
        throw ETrivaneSocketError("Unable to resolve host \"" + host_ + "\".", Failure::HostNotFound, host_);
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    int lastErr = ETIMEDOUT;
    for (addrinfo* ai = res; ai && fd_ < 0; ai = ai->ai_next) {
        // Non-blocking, so connect returns at once and its wait can be bounded by poll.
        int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0) {
            lastErr = errno;
            continue;
        }
        int rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            // Preset so that a poll that times out or fails is reported as a time-out.
            rc = -1;
            errno = ETIMEDOUT;
            if (poll(&p, 1, msLeft(end)) == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                // SO_ERROR carries the outcome of the pending connect: zero on success, otherwise
                // its errno.
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                rc = err == 0 ? 0 : -1;
                errno = err;
            }
        }
        if (rc != 0) {
            lastErr = errno;
            close(fd);
            continue;
        }
        fd_ = fd;
        char text[INET6_ADDRSTRLEN] = "";
        if (ai->ai_family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(ai->ai_addr);
            inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
            // Any address whose first octet is 127 counts as loopback.
            loopback_ = (ntohl(a->sin_addr.s_addr) >> 24) == 127;
        } else if (ai->ai_family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(ai->ai_addr);
            inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
            loopback_ = IN6_IS_ADDR_LOOPBACK(&a->sin6_addr);
        }
        // Assigned, not appended, so the log starts fresh for each connection.
        log_ = std::string("Connected to ") + text + " port " + std::to_string(port_) + "\r\n";
        lastReply_.clear();
    }
    freeaddrinfo(res);
    if (fd_ < 0)
        throw ETrivaneSocketError("Connection error: \"" + sysMessage(lastErr) + "\"", failureForErrno(lastErr));
    peerClosed_ = false;
}

// Frees the TLS session before its context, then closes the descriptor; each handle is reset, so a
// second call does nothing more.
void TTrivaneClientSocket::Disconnect() {
    if (ssl_) {
        SSL_free(static_cast<SSL*>(ssl_));
        ssl_ = nullptr;
    }
    if (ctx_) {
        SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
        ctx_ = nullptr;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// Returns the bytes written, which may be fewer than n, or -1 with errno set. A TLS write may need
// to read first, so the poll direction follows the SSL error; the deadline restarts on each call.
long TTrivaneClientSocket::rawSend(const char* p, size_t n) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    for (;;) {
        long r;
        int want = POLLOUT;
        if (ssl_) {
            // Clearing the OpenSSL error queue lets SSL_get_error describe only this call.
            ERR_clear_error();
            r = SSL_write(static_cast<SSL*>(ssl_), p, static_cast<int>(n));
            if (r > 0) return r;
            int e = SSL_get_error(static_cast<SSL*>(ssl_), static_cast<int>(r));
            if (e == SSL_ERROR_WANT_READ) want = POLLIN;
            else if (e != SSL_ERROR_WANT_WRITE) return -1;
        } else {
            // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE.
            r = send(fd_, p, n, MSG_NOSIGNAL);
            if (r >= 0) return r;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        }
        pollfd pf{fd_, static_cast<short>(want), 0};
        int left = msLeft(end);
        if (left == 0 || poll(&pf, 1, left) == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
    }
}

// Bytes received, 0 on time-out, -1 on error or end of stream.
long TTrivaneClientSocket::rawRecv(char* p, size_t n, int waitMs) {
    auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int want = POLLIN;
        if (ssl_) {
            ERR_clear_error();
            int r = SSL_read(static_cast<SSL*>(ssl_), p, static_cast<int>(n));
            if (r > 0) return r;
            int e = SSL_get_error(static_cast<SSL*>(ssl_), r);
            if (e == SSL_ERROR_WANT_WRITE) want = POLLOUT;
            else if (e != SSL_ERROR_WANT_READ) {
                // ZERO_RETURN is an orderly TLS close and SYSCALL an end of stream without one;
                // both count as the peer closing.
                peerClosed_ = e == SSL_ERROR_ZERO_RETURN || e == SSL_ERROR_SYSCALL;
                return -1;
            }
        } else {
            long r = recv(fd_, p, n, 0);
            if (r > 0) return r;
            // A reset is treated as the server closing, the same as end of stream.
            if (r == 0 || errno == ECONNRESET) {
                peerClosed_ = true;
                return -1;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        }
        pollfd pf{fd_, static_cast<short>(want), 0};
        int left = msLeft(end);
        if (left == 0) return 0;
        int pr = poll(&pf, 1, left);
        if (pr == 0) return 0;
        // A poll interrupted by a signal loops and retries with the time that is left.
        if (pr < 0 && errno != EINTR) return -1;
    }
}

// Sends in pieces of 1024 bytes so OnProgress runs after each: 2500 bytes report 1024, 2048, then
// 2500. On failure the socket is disconnected before raising, so a later Connect opens a new one.
// Clearing lastReply_ leaves room for the reply to this text alone.
size_t TTrivaneClientSocket::SendText(std::string_view text) {
    if (fd_ < 0) RaiseError("Error into \"send\": \"not connected\"", Failure::ClosedByServer);
    size_t sent = 0;
    while (sent < text.size()) {
        size_t piece = std::min<size_t>(1024, text.size() - sent);
        size_t done = 0;
        while (done < piece) {
            long r = rawSend(text.data() + sent + done, piece - done);
            if (r < 0) {
                int err = errno;
                Disconnect();
                RaiseError("Error into \"send\": \"" + sysMessage(err) + "\"", failureForErrno(err));
            }
            done += static_cast<size_t>(r);
        }
        sent += piece;
        if (OnProgress) OnProgress(sent, text.size());
    }
    lastReply_.clear();
    return sent;
}

// The first read waits the full time-out, later ones only QuietMs each. An empty result covers not
// connected, time-out and closed peer; ReadReply tells these apart by peerClosed_.
std::string TTrivaneClientSocket::ReadWithTimeout() {
    std::string got;
    if (fd_ < 0) return got;
    char buf[4096];
    long r = rawRecv(buf, sizeof buf, timeoutMs_);
    if (r <= 0) return got;
    got.append(buf, static_cast<size_t>(r));
    // A reply ends with its final line; without one, a second of silence closes it.
    while (!ReplyComplete(got)) {
        r = rawRecv(buf, sizeof buf, QuietMs);
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
    }
    log_ += got;
    lastReply_ += got;
    return got;
}

std::string TTrivaneClientSocket::ReadReply() {
    std::string s = ReadWithTimeout();
    // The closed-peer check comes first because a closed stream also returns nothing.
    if (s.empty() && peerClosed_) RaiseError("Connection closed by the server.", Failure::ClosedByServer);
    if (s.empty()) RaiseError("Socket timeout.", Failure::Timeout);
    return s;
}

// lastReply_ holds the whole reply, so a multi-line reply yields the code of its first line.
int TTrivaneClientSocket::LastCode() const { return ReplyCode(lastReply_); }

bool TTrivaneClientSocket::CheckReply(std::initializer_list<int> accepted) {
    ReadReply();
    int code = LastCode();
    // A reply without a leading number gives -1 and is never accepted.
    return code >= 0 && std::find(accepted.begin(), accepted.end(), code) != accepted.end();
}

// An empty command returns false without sending; CRLF is appended when missing. The log entry is
// added after sending so it precedes the reply that ReadWithTimeout appends. An unaccepted code
// raises with the whole log as the message and refused as the failure kind.
bool TTrivaneClientSocket::SendCommand(std::string_view command, std::initializer_list<int> accepted, bool secret,
                                       Failure refused, const std::string& detail) {
    if (command.empty()) return false;
    std::string c(command);
    if (c.size() < 2 || c.substr(c.size() - 2) != "\r\n") c += "\r\n";
    if (SendText(c) != c.size()) return false;
    // The conversation log travels into error texts: secrets and message bodies stay out of it.
    log_ += secret ? std::string("<hidden>\r\n") : c.size() > 512 ? std::string("<message>\r\n") : c;
    lastReply_.clear();
    if (!CheckReply(accepted)) RaiseError(log_, refused, detail);
    return true;
}

// When the message does not contain the log, the last reply and the log follow it; when the
// message starts with the log, as from SendCommand, the last reply is put in front; otherwise only
// the last reply is appended. The result is cut to 1024 characters plus "...".
void TTrivaneClientSocket::RaiseError(const std::string& message, Failure kind, const std::string& detail) {
    std::string text = message;
    if (text.find(log_) == std::string::npos || log_.empty())
        text += "\r\n\r\nError log:\r\n" + lastReply_ + "\r\n\r\nSocket log:\r\n" + log_;
    else if (text.rfind(log_, 0) == 0) text = "Error log:\r\n" + lastReply_ + "\r\n\r\nSocket log:\r\n" + text;
    else text += "\r\n\r\nError log:\r\n" + lastReply_;
    if (text.size() > 1024) text = text.substr(0, 1024) + "...";
    throw ETrivaneSocketError(text, kind, detail);
}

// Needs a connected fd_. Requires TLS 1.2 or later and a verified peer. A host given as an IP
// literal is checked as an address; a name is sent as SNI and checked against the certificate. The
// context is stored in ctx_ at once, so every failure path leaves it for Disconnect to free.
void TTrivaneClientSocket::StartTLS() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) RaiseError("TLS error: cannot create a context", Failure::TlsFailed);
    ctx_ = ctx;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    std::string ca = TrustedCAFile();
    if (ca.empty() ? SSL_CTX_set_default_verify_paths(ctx) != 1
                   : SSL_CTX_load_verify_locations(ctx, ca.c_str(), nullptr) != 1)
        RaiseError("TLS error: cannot load the trusted certificates", Failure::TlsFailed);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd_);
    in6_addr a6;
    in_addr a4;
    if (inet_pton(AF_INET, host_.c_str(), &a4) == 1 || inet_pton(AF_INET6, host_.c_str(), &a6) == 1) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host_.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, host_.c_str());
        SSL_set1_host(ssl, host_.c_str());
    }
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    for (;;) {
        ERR_clear_error();
        int r = SSL_connect(ssl);
        if (r == 1) break;
        int e = SSL_get_error(ssl, r);
        // Any error other than wanting to read or write ends the handshake at once.
        short want = e == SSL_ERROR_WANT_READ ? POLLIN : e == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        pollfd pf{fd_, want, 0};
        if (!want || msLeft(end) == 0 || poll(&pf, 1, msLeft(end)) <= 0) {
            // The verify result tells a certificate problem apart from another handshake failure
            // when choosing the failure kind.
            long verify = SSL_get_verify_result(ssl);
            SSL_free(ssl);
            std::string why = verify != X509_V_OK ? X509_verify_cert_error_string(verify) : "handshake failed";
            RaiseError("TLS error: " + why, FailureForCertificateCheck(verify));
        }
    }
    ssl_ = ssl;
    log_ += "<TLS>\r\n";
}

// With implicit TLS the handshake comes before the greeting, which must carry code 220.
void TTrivaneClientSMTP::Connect() {
    TTrivaneClientSocket::Connect();
    if (ImplicitTLS) StartTLS();
    if (!CheckReply({220})) RaiseError(log_, Failure::ServerRefused);
}

// ---- MX lookup ----

void SetDNSServer(const std::string& ipv4, uint16_t port) {
    // An empty address returns lookups to the system's name servers; the port applies either way.
    std::lock_guard lock(g_settingsMutex);
    g_dnsServer = ipv4;
    g_dnsPort = port;
}

// A configured server is used alone; otherwise the IPv4 name servers of the system resolver,
// skipping IPv6 and zero entries. An empty list results when the resolver state cannot be read.
std::vector<std::string> GetDNSServers() {
    {
        std::lock_guard lock(g_settingsMutex);
        if (!g_dnsServer.empty()) return {g_dnsServer};
    }
    std::vector<std::string> list;
    struct __res_state st {};
    if (res_ninit(&st) != 0) return list;
    for (int i = 0; i < st.nscount; ++i) {
        const sockaddr_in& a = st.nsaddr_list[i];
        if (a.sin_family != AF_INET || a.sin_addr.s_addr == 0) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        list.emplace_back(text);
    }
    res_nclose(&st);
    return list;
}

// Each later try waits 100 ms longer: with 3000 ms the tries get 1050, 1150 and 1250 ms.
int MXTryTimeout(int timeoutMs, int attempt) { return (timeoutMs + 150) / 3 + attempt * 100; }

// Accepts only a response carrying the given id and one question asking IN MX for domain, compared
// without case; anything else throws. Exchangers are sorted by preference with a stable sort, so
// equal preferences keep their order in the answer.
std::vector<MXRecord> ParseMXAnswer(const unsigned char* packet, size_t size, const std::string& domain, uint16_t id) {
    ns_msg msg;
    if (ns_initparse(packet, static_cast<int>(size), &msg) != 0) throw ETrivaneSocketError("Malformed DNS answer.");
    if (ns_msg_id(msg) != id) throw ETrivaneSocketError("DNS answer with a foreign id.");
    if (ns_msg_getflag(msg, ns_f_qr) != 1 || ns_msg_count(msg, ns_s_qd) != 1)
        throw ETrivaneSocketError("DNS answer without our question.");
    ns_rr q;
    if (ns_parserr(&msg, ns_s_qd, 0, &q) != 0 || ns_rr_type(q) != ns_t_mx || ns_rr_class(q) != ns_c_in ||
        strcasecmp(ns_rr_name(q), domain.c_str()) != 0)
        throw ETrivaneSocketError("DNS answer to another question.");
    std::vector<MXRecord> out;
    for (int i = 0; i < ns_msg_count(msg, ns_s_an); ++i) {
        ns_rr rr;
        if (ns_parserr(&msg, ns_s_an, i, &rr) != 0) throw ETrivaneSocketError("Malformed DNS answer.");
        if (ns_rr_type(rr) != ns_t_mx || ns_rr_class(rr) != ns_c_in) continue; // a CNAME is not an exchanger
        // The data holds a two-byte preference and a name of at least one byte.
        if (ns_rr_rdlen(rr) < 3) throw ETrivaneSocketError("Malformed DNS answer.");
        char name[NS_MAXDNAME];
        // dn_expand refuses pointer loops and names running past the packet.
        if (dn_expand(ns_msg_base(msg), ns_msg_end(msg), ns_rr_rdata(rr) + 2, name, sizeof name) < 0)
            throw ETrivaneSocketError("Malformed DNS answer.");
        // ns_get16 reads the preference from the first two bytes of the record data.
        out.push_back({static_cast<int>(ns_get16(ns_rr_rdata(rr))), name});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const MXRecord& a, const MXRecord& b) { return a.Preference < b.Preference; });
    return out;
}

namespace {
// One question of the given type to each name server in turn, three tries each with the per-try
// time-outs; accept parses an answer and returns true when it holds what was asked.
bool queryServers(const std::string& domain, int type, int timeoutMs,
                  const std::function<bool(const unsigned char*, size_t, uint16_t)>& accept) {
    uint16_t port;
    {
        std::lock_guard lock(g_settingsMutex);
        port = g_dnsPort;
    }
    std::random_device rd;
    // A failure to build the query or open a socket gives up on all servers, while a failed send
    // moves to the next server.
    for (const std::string& server : GetDNSServers()) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            unsigned char query[NS_PACKETSZ];
            struct __res_state st {};
            if (res_ninit(&st) != 0) return false;
            int qlen =
                res_nmkquery(&st, ns_o_query, domain.c_str(), ns_c_in, type, nullptr, 0, nullptr, query, sizeof query);
            res_nclose(&st);
            // Twelve bytes is the DNS header, and the id overwritten below lives in its first two.
            if (qlen < 12) return false;
            // A fresh random id per try, so a stale or forged answer fails the id check in accept.
            uint16_t id = static_cast<uint16_t>(rd());
            query[0] = static_cast<unsigned char>(id >> 8);
            query[1] = static_cast<unsigned char>(id & 0xFF);
            int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return false;
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(port);
            if (inet_pton(AF_INET, server.c_str(), &sa.sin_addr) != 1 ||
                connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
                send(fd, query, static_cast<size_t>(qlen), 0) != qlen) {
                close(fd);
                break;
            }
            auto end = Clock::now() + std::chrono::milliseconds(MXTryTimeout(timeoutMs, attempt));
            bool found = false;
            while (!found && msLeft(end) > 0) {
                pollfd pf{fd, POLLIN, 0};
                if (poll(&pf, 1, msLeft(end)) <= 0) break;
                unsigned char answer[4096];
                long n = recv(fd, answer, sizeof answer, 0);
                // An empty or failed read waits for another datagram within the same deadline.
                if (n <= 0) continue;
                try {
                    found = accept(answer, static_cast<size_t>(n), id);
                } catch (const ETrivaneSocketError&) {
                    // A forged or broken answer is ignored; the genuine one may still come.
                }
            }
            close(fd);
            if (found) return true;
        }
    }
    return false;
}

// The same checks as at the start of ParseMXAnswer, for a question of any type.
void checkQuestion(ns_msg& msg, const std::string& domain, uint16_t id, int type) {
    if (ns_msg_id(msg) != id) throw ETrivaneSocketError("DNS answer with a foreign id.");
    if (ns_msg_getflag(msg, ns_f_qr) != 1 || ns_msg_count(msg, ns_s_qd) != 1)
        throw ETrivaneSocketError("DNS answer without our question.");
    ns_rr q;
    if (ns_parserr(&msg, ns_s_qd, 0, &q) != 0 || ns_rr_type(q) != type || ns_rr_class(q) != ns_c_in ||
        strcasecmp(ns_rr_name(q), domain.c_str()) != 0)
        throw ETrivaneSocketError("DNS answer to another question.");
}
} // namespace

std::string ResolveMXHost(const std::string& address, int timeoutMs) {
    size_t at = address.find('@');
    std::string domain = at == std::string::npos ? address : address.substr(at + 1);
    while (!domain.empty() && (domain.back() == '>' || domain.back() == ' ' || domain.back() == '.')) domain.pop_back();
    std::string host;
    queryServers(domain, ns_t_mx, timeoutMs, [&](const unsigned char* p, size_t n, uint16_t id) {
        auto list = ParseMXAnswer(p, n, domain, id);
        // An answer with no MX records is not accepted, so the next try or server is asked.
        if (!list.empty()) host = list.front().Host;
        return !host.empty();
    });
    if (host.empty())
        throw ETrivaneSocketError("Cannot resolve the \"" + domain + "\" MX record.", Failure::MailServerNotFound,
                                  domain);
    return host;
}

// Only a configured DNS server triggers a lookup, and an IPv4 literal is returned as it is.
// Otherwise the first A record with four bytes of data gives the address; none throws
// HostNotFound.
std::string ResolveHostAddress(const std::string& host, int timeoutMs) {
    {
        std::lock_guard lock(g_settingsMutex);
        if (g_dnsServer.empty()) return host; // the system resolver answers when connecting
    }
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) == 1) return host;
    std::string address;
    queryServers(host, ns_t_a, timeoutMs, [&](const unsigned char* p, size_t n, uint16_t id) {
        ns_msg msg;
        if (ns_initparse(p, static_cast<int>(n), &msg) != 0) throw ETrivaneSocketError("Malformed DNS answer.");
        checkQuestion(msg, host, id, ns_t_a);
        for (int i = 0; i < ns_msg_count(msg, ns_s_an); ++i) {
            ns_rr rr;
            if (ns_parserr(&msg, ns_s_an, i, &rr) != 0) throw ETrivaneSocketError("Malformed DNS answer.");
            if (ns_rr_type(rr) != ns_t_a || ns_rr_rdlen(rr) != 4) continue;
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, ns_rr_rdata(rr), text, sizeof text);
            address = text;
            return true;
        }
        return false;
    });
    if (address.empty())
        throw ETrivaneSocketError("Unable to resolve host \"" + host + "\".", Failure::HostNotFound, host);
    return address;
}

} // namespace qm::crash
