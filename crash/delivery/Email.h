#pragma once
// E-mail delivery: the desktop mail client (xdg-email), the mailto fallback and our own SMTP
// session with a MIME message.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm::crash {

class TTrivaneModuleOptions;
struct AttachmentContext;

constexpr const char* kMIMEBoundary = "=_xcjvnxkbhvfkxzhfdbvzldjhfv";

// Progress of a delivery as the send window shows it; every member is optional.
struct SendProgressSink {
    std::function<void(const std::string& text)> Status; // the status line, counter included
    std::function<void(int position)> Position;          // 0..100, never backwards
    std::function<void()> Close;
};

struct SMTPMessage {
    std::string Sender;    // a bare address or "Name" <address>
    std::string OwnerName; // display name used with a bare address
    std::string Subject, Body;
    std::vector<std::string> Files;
    const AttachmentContext* Names = nullptr; // display names with the configured suffixes
    std::string HeloName;                     // empty: gethostname
};

// The port where SMTP speaks TLS from the first byte.
constexpr uint16_t kSMTPSPort = 465;

struct SMTPServer {
    std::string Host, User, Password;
    uint16_t Port = 25;
    int TimeoutMs = 30000;
    bool ImplicitTLS = false; // TLS from the first byte (always on port 465)
};

// From header value and envelope address of a sender text.
void SplitSender(const std::string& sender, const std::string& ownerName, std::string& fromHeader,
                 std::string& envelope);
// Base64 of a file's bytes in lines of 80 characters (full lines end with CRLF).
std::string EncodeBase64Lines(const std::string& bytes);
std::string BuildMIMEAttachmentPart(const std::string& fileName, const AttachmentContext* names);
// RFC 2047 form of a header text: unchanged when it is plain ASCII.
std::string EncodeHeaderWord(const std::string& text);
// The whole DATA text without the final ".": headers, the UTF-8 text part and the attachments,
// with dot-stuffing applied.
std::string BuildMIMEMessage(const SMTPMessage& m, const std::string& recipient, const std::string& date,
                             const std::string& messageId);

// One session for one recipient, ended with QUIT. Credentials go only over TLS (implicit, or
// STARTTLS): a server that offers none gets no AUTH, and the session fails naming the missing TLS;
// none are sent after the server refused AUTH. Throws ETrivaneSocketError (with the reason) on
// socket failures and rejected steps.
// The status texts are the options' (the built-in ones without options).
bool SendSMTPMessage(const SMTPServer& server, const SMTPMessage& m, const std::string& recipient,
                     const SendProgressSink& progress, const std::string& counter,
                     const TTrivaneModuleOptions* options = nullptr);

// Every recipient in its own session; true only when all were accepted. toServer looks up each
// recipient's mail exchanger and sends there on port 25 without credentials. Failures are stored
// as the last log error (eeEmailSMTPError).
bool SendBySMTP(bool toServer, SMTPServer server, SMTPMessage m, const std::string& recipients,
                const SendProgressSink& progress, const TTrivaneModuleOptions* options = nullptr);
void SetMXPortForTests(uint16_t port);

std::vector<std::string> SplitRecipients(const std::string& recipients);
// "-", digits, ASCII letters and bytes of 128 and above stay; everything else becomes %XX.
std::string EncodeMailtoText(const std::string& s);

// The desktop mail client through xdg-email with an argument list; waits at most timeoutMs for
// the launcher. The program path is replaceable for tests.
bool SendByMailClient(const std::string& recipients, const std::string& subject, const std::string& body,
                      const std::vector<std::string>& files, int timeoutMs = 60000);
// The report text follows the body after three line breaks.
bool SendByShellMailto(const std::string& recipients, const std::string& subject, const std::string& body,
                       const std::string& reportText, int timeoutMs = 60000);
void SetMailLaunchersForTests(const std::string& xdgEmail, const std::string& xdgOpen);
// Runs argv without a shell; exit code, or -1 when it could not start or ran past the limit
// (then it is killed).
int RunWithTimeLimit(const std::vector<std::string>& argv, int timeoutMs);

} // namespace qm::crash
