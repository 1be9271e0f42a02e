#pragma once
// A small blocking TCP client for the SMTP delivery, with STARTTLS, a conversation log that never
// holds secrets, and the DNS lookup of a domain's mail exchangers.
#include "crash/delivery/FailureReason.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::crash {

class ETrivaneWinSockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class ETrivaneSocketError : public ETrivaneWinSockError {
public:
    explicit ETrivaneSocketError(const std::string& text, Failure kind = Failure::NetworkError, std::string detail = {})
        : ETrivaneWinSockError(text), Kind(kind), Detail(std::move(detail)) {}
    Failure Kind;       // what the user is told
    std::string Detail; // a host, a recipient ...
};

// Trust for TLS peers (SMTP and the uploads): empty means the system's certificate store.
void SetTrustedCAFile(const std::string& file);
std::string TrustedCAFile();

class TTrivaneClientSocket {
public:
    TTrivaneClientSocket(std::string host, uint16_t port, int timeoutMs);
    virtual ~TTrivaneClientSocket();
    TTrivaneClientSocket(const TTrivaneClientSocket&) = delete;
    TTrivaneClientSocket& operator=(const TTrivaneClientSocket&) = delete;

    virtual void Connect();
    void Disconnect();
    bool Connected() const { return fd_ >= 0; }
    bool Encrypted() const { return ssl_ != nullptr; }
    // True when the peer is this machine (127.0.0.0/8 or ::1).
    bool IsLoopback() const { return loopback_; }

    // Sends in pieces of 1024 bytes, calling OnProgress(position, total) after each.
    size_t SendText(std::string_view text);
    // Everything until the reply is complete (a final "NNN " line) or 1000 ms of silence; empty
    // when nothing came within the socket's time-out.
    std::string ReadWithTimeout();
    // Throws "Socket timeout." when nothing came, "Connection closed by the server." when the
    // server hung up.
    std::string ReadReply();
    // Secret commands are logged as "<hidden>"; a rejected reply throws with the socket log and
    // the reason refused.
    bool SendCommand(std::string_view command, std::initializer_list<int> accepted, bool secret = false,
                     Failure refused = Failure::ServerRefused, const std::string& detail = {});
    bool CheckReply(std::initializer_list<int> accepted);
    // TLS on the open connection with certificate and host checks; a refused certificate throws
    // with its reason (expired, another host, untrusted).
    void StartTLS();

    const std::string& SocketLog() const { return log_; }
    const std::string& LastReply() const { return lastReply_; }
    int LastCode() const;
    [[noreturn]] void RaiseError(const std::string& text, Failure kind = Failure::ServerRefused,
                                 const std::string& detail = {});

    std::function<void(size_t position, size_t total)> OnProgress;
    int QuietMs = 1000; // silence that closes a reply without a final line

protected:
    std::string host_;
    uint16_t port_;
    int timeoutMs_;
    int fd_ = -1;
    void* ssl_ = nullptr;
    void* ctx_ = nullptr;
    bool loopback_ = false;
    bool peerClosed_ = false;
    std::string log_, lastReply_;

private:
    long rawSend(const char* p, size_t n);
    long rawRecv(char* p, size_t n, int waitMs);
};

class TTrivaneClientSMTP : public TTrivaneClientSocket {
public:
    using TTrivaneClientSocket::TTrivaneClientSocket;
    // Expects the 220 greeting; with ImplicitTLS the connection is encrypted before it.
    void Connect() override;
    bool ImplicitTLS = false;
};

// What a certificate check's result (an OpenSSL verify code) means to the user; X509_V_OK (0) is a
// failed handshake.
Failure FailureForCertificateCheck(long verifyResult);

// Leading decimal digits of a reply; -1 when none.
int ReplyCode(std::string_view reply);
// True when the text ends with a complete final reply line ("NNN text\r\n").
bool ReplyComplete(std::string_view reply);

// ---- MX lookup ----
struct MXRecord {
    int Preference = 0;
    std::string Host;
};
// Name server for the lookups; empty address means the system's resolver configuration. Tests
// point it at a loopback server.
void SetDNSServer(const std::string& ipv4, uint16_t port);
std::vector<std::string> GetDNSServers();
// Parses an answer to an MX question for domain: id, question and record types are checked,
// compressed names are expanded with loop protection; sorted by preference. Throws on a malformed
// or mismatched answer.
std::vector<MXRecord> ParseMXAnswer(const unsigned char* packet, size_t size, const std::string& domain, uint16_t id);
// The exchanger of the address's domain with the lowest preference; throws ETrivaneSocketError
// "Cannot resolve the \"domain\" MX record." when there is none within the time-out.
std::string ResolveMXHost(const std::string& address, int timeoutMs);
// The IPv4 address of a host through the name server set by SetDNSServer; without one the name is
// returned unchanged for the system resolver.
std::string ResolveHostAddress(const std::string& host, int timeoutMs);
// Per-try time-outs for a total: (t + 150) / 3 + try * 100.
int MXTryTimeout(int timeoutMs, int attempt);

} // namespace qm::crash
