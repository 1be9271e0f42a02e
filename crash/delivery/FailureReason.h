#pragma once
// Why a delivery failed, in words a clerk understands (Chinese or English, one line); the
// technical text (a server's answers, a library's error) stays in the last-error record and the
// helper's standard error.
#include <string>
#include <vector>

namespace qm::crash {

class TTrivaneModuleOptions;

enum class Failure {
    Unknown,
    NotConfigured,
    NotPacked,
    InvalidAddress,
    NoRecipient,
    HostNotFound,
    MailServerNotFound,
    ProxyNotFound,
    ConnectionRefused,
    Unreachable,
    Timeout,
    ClosedByServer,
    NetworkError,
    CertificateExpired,
    CertificateNotYetValid,
    CertificateWrongHost,
    CertificateUntrusted,
    TlsFailed,
    TlsMissing,
    LoginRefused,
    SenderRefused,
    RecipientRefused,
    MessageRefused,
    FileRefused,
    FolderRefused,
    TooLarge,
    NotFoundOnServer,
    Redirected,
    ServerError,
    ServerRefused,
    UnexpectedAnswer,
    MailClientFailed,
    TrackerRefused, // Detail holds the tracker's result text
    ProxyRefused,   // Detail: the proxy
    ProxyClosed,    // Detail: the proxy
    ProxyLoginRefused,
    ProxyLoginUnsafe,   // the proxy asked for its password in clear: not sent
    ProxyKindUnsafe,    // Detail: the proxy, of a kind that carries its password in clear (SOCKS): not asked
    PasswordNeedsHttps, // an http:// address with a password: no server was asked
    Stalled,            // nothing moved for the uploads' no-progress time
    ServerBusy,         // a temporary refusal (4xx) on every try
    FieldUnsafe,        // Detail: the option whose value can't go into a protocol line (control characters)
    SenderMissing,      // the sender's address is the placeholder or empty (option UserEmail)
    NameUnsafe,         // Detail: a file name that can't go into a protocol line (control characters)
};

struct DeliveryFailure {
    std::string Method; // "SMTP", "HTTPS", "FTP", the tracker's name ...
    Failure Kind = Failure::Unknown;
    std::string Detail;    // a host, a status code, a recipient; may be empty
    std::string Technical; // the full text for the log, never shown in the box
};

// "SMTP：连接被服务器关闭。" or "SMTP: The server closed the connection."
std::string FailureLine(const DeliveryFailure& f, bool chinese);
// The reason alone, without the method and the full stop.
std::string FailureReasonText(Failure kind, const std::string& detail, bool chinese);
// True when the options' texts are Chinese.
bool ChineseTexts(const TTrivaneModuleOptions* options);
// The send window's line once the last byte is out and the server's answer is awaited.
std::string AwaitingAnswerText(const TTrivaneModuleOptions* options);

// The failures of the current delivery, in order; cleared when a delivery starts.
void ClearDeliveryFailures();
void AddDeliveryFailure(DeliveryFailure f);
std::vector<DeliveryFailure> DeliveryFailures();
// Drops the failures after the first count (a way that went through on a later try).
void KeepDeliveryFailures(size_t count);

// The reason of an HTTP status that is not a success.
Failure FailureForHttpStatus(int status);

} // namespace qm::crash
