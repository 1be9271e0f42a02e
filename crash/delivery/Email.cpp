/*
 * Sends a report by e-mail in one of three ways: a direct SMTP session with the configured server
 * or with each recipient's mail exchanger, the desktop mail client started as xdg-email with
 * attachments, or a mailto: URL opened with xdg-open. SendBySMTP checks the option values, puts
 * addresses into ASCII form and calls SendSMTPMessage once per recipient. SendSMTPMessage builds
 * the MIME text and runs smtpDialogue, turning a 4xx refusal into a ServerBusy error that carries
 * a delay, which SendBySMTP waits out and retries. Failures go to AddDeliveryFailure and
 * SetLastLogError. The MX port and the two launcher names are shared state that tests can replace.
 */
#include "crash/delivery/Email.h"

#include "crash/core/AttachmentNames.h"
#include "crash/core/Base64.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/Options.h"
#include "crash/delivery/HostNames.h"
#include "crash/delivery/Socket.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace qm::crash {

namespace {
// Atomic so that SetMXPortForTests and a sending thread can use it without a lock.
std::atomic<uint16_t> g_mxPort{25};
// Guards both launcher names: the senders copy a name under the lock and start the program outside
// it.
std::mutex g_launchMutex;
std::string g_xdgEmail = "xdg-email", g_xdgOpen = "xdg-open";

const std::string kCRLF = "\r\n";

// ok only tells whether the file opened. Binary mode keeps the attachment's bytes, CR and LF
// included, exactly as they are.
std::string readFile(const std::string& name, bool& ok) {
    std::ifstream in(name, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool fileExists(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return static_cast<bool>(in);
}

// Checking only a is enough: if any non-blank character exists, b finds one too. Blank or empty
// input gives "".
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// One byte short of the buffer, so the zeroed last byte always terminates a truncated name. A
// failure or an empty name gives "localhost".
std::string hostName() {
    char buf[256] = "";
    if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "localhost";
    return buf;
}

// The greeting's name: a host name of letters, digits, dots and hyphens; anything else (a line
// break would add a command of its own) gives "localhost".
std::string greetingName(const std::string& name) {
    // 255 is the longest host name allowed; longer or empty names fall back.
    if (name.empty() || name.size() > 255) return "localhost";
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '.' && c != '-') return "localhost";
    return name;
}

bool isAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 128) return false;
    return true;
}

// A value with a control character (CR, LF, NUL ...) can't go into a protocol line as it is.
bool hasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 32 || c == 127) return true;
    return false;
}

// The seconds a temporary refusal asks to wait ("try again in 30 seconds"), within limits; a
// minute when it names none.
int retryDelaySeconds(const std::string& reply) {
    // Worked example: for "try again in 30 seconds", the '3' follows a space, the digits end after
    // "30", one space is skipped and "sec" matches, so the result is 30. Digits that follow a
    // letter or digit, such as the "7" in "x7", are never taken as a start.
    int seconds = 60;
    for (size_t i = 0; i < reply.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(reply[i])) ||
            (i > 0 && std::isalnum(static_cast<unsigned char>(reply[i - 1]))))
            continue;
        size_t end = i;
        while (end < reply.size() && std::isdigit(static_cast<unsigned char>(reply[end]))) ++end;
        size_t unit = end;
        while (unit < reply.size() && reply[unit] == ' ') ++unit;
        // A unit written as "sec..." or as a bare "s" (e.g. "30s") both count as seconds.
        if (reply.compare(unit, 3, "sec") == 0 || reply.compare(unit, 1, "s") == 0) {
            // At most six digits, so atoi stays within int range; the clamp below then maps, for
            // example, 0 to 1 and 900 to 300.
            seconds = std::atoi(reply.substr(i, std::min<size_t>(end - i, 6)).c_str());
            break;
        }
        // Skips the rest of this number; the loop's ++i moves past its end.
        i = end;
    }
    return std::clamp(seconds, 1, 300);
}

// Counts the first try, so a busy server is waited for at most twice.
constexpr int kTemporaryTries = 3;

// Text lines end with CRLF; with stuffing a leading "." is doubled, so the text can never end DATA
// early.
std::string normaliseBody(const std::string& s, bool stuff = true) {
    std::string out;
    out.reserve(s.size() + 16);
    bool lineStart = true;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // The CR of a CR LF pair is dropped so that the LF alone writes the single CRLF.
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        if (c == '\n' || c == '\r') {
            out += kCRLF;
            lineStart = true;
            continue;
        }
        if (stuff && lineStart && c == '.') out += '.';
        out += c;
        lineStart = false;
    }
    return out;
}
} // namespace

void SetMXPortForTests(uint16_t port) { g_mxPort = port; }

namespace {
// Without options, the index goes straight into the built-in table, so it must lie within
// DefaultTexts().
std::string textOf(const TTrivaneModuleOptions* options, int index) {
    return options ? options->ExpandedText(index) : DefaultTexts()[static_cast<size_t>(index)];
}
} // namespace

void SplitSender(const std::string& sender, const std::string& ownerName, std::string& fromHeader,
                 std::string& envelope) {
    if (sender.find('"') == std::string::npos && sender.find('<') == std::string::npos)
        fromHeader = "\"" + EncodeHeaderWord(ownerName) + "\" <" + CompactControlChars(sender) + ">";
    else fromHeader = CompactControlChars(sender);
    size_t p = fromHeader.find("\" <");
    if (p == std::string::npos) envelope = fromHeader;
    else envelope = fromHeader.substr(p + 3, fromHeader.size() - (p + 3) - 1);
}

// Base64 in lines of 80 characters. CRLF follows every full 80-character chunk, so 100 characters
// give 80+CRLF+20, and exactly 160 give two lines each ending in CRLF.
std::string EncodeBase64Lines(const std::string& bytes) {
    std::string b = Base64Encode(bytes), out;
    for (size_t i = 0; i < b.size(); i += 80) {
        out += b.substr(i, 80);
        if (i + 80 <= b.size()) out += kCRLF;
    }
    return out;
}

std::string EncodeHeaderWord(const std::string& text) {
    // A control character or a quote could end the header or its quoted name: encoded, too.
    if (isAscii(text) && !hasControl(text) && text.find('"') == std::string::npos) return text;
    // RFC 2047 encoded word, Base64 form.
    return "=?UTF-8?B?" + Base64Encode(text) + "?=";
}

// Returns "" for a blank name or an unreadable file, so that attachment is left out of the
// message. The shown name gets the context's suffixes, is cut to the bare file name, and only a
// ".png" ending (any case) gets image/png.
std::string BuildMIMEAttachmentPart(const std::string& fileName, const AttachmentContext* names) {
    if (trim(fileName).empty()) return {};
    bool ok = false;
    std::string bytes = readFile(fileName, ok);
    if (!ok) return {};
    std::string name = names ? AddAttachmentNameSuffixes(*names, fileName) : fileName;
    name = ExtractFileName(name);
    std::string ext = name.size() >= 4 ? name.substr(name.size() - 4) : "";
    for (auto& c : ext) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::string type = ext == ".PNG" ? "image/png" : "application/octet-stream";
    std::string q = "\"" + EncodeHeaderWord(name) + "\"";
    return kCRLF + "--" + kMIMEBoundary + kCRLF + "Content-Type: " + type + ";" + kCRLF + "        name=" + q + kCRLF +
           "Content-Transfer-Encoding: base64" + kCRLF + "Content-Disposition: attachment;" + kCRLF +
           "        filename=" + q + kCRLF + kCRLF + EncodeBase64Lines(bytes) + kCRLF;
}

std::string BuildMIMEMessage(const SMTPMessage& m, const std::string& recipient, const std::string& date,
                             const std::string& messageId) {
    std::string from, envelope;
    SplitSender(m.Sender, m.OwnerName, from, envelope);
    // The text part is UTF-8 in Base64 (it may hold Chinese and long lines).
    std::string body = "This is a multi-part message in MIME format" + kCRLF + kCRLF + "--" + kMIMEBoundary + kCRLF +
                       "Content-Type: text/plain; charset=UTF-8" + kCRLF + "Content-Transfer-Encoding: base64" + kCRLF +
                       kCRLF + EncodeBase64Lines(normaliseBody(m.Body, false)) + kCRLF;
    for (const auto& f : m.Files) body += BuildMIMEAttachmentPart(f, m.Names);
    // The closing boundary ends with CRLF, so the finished message always ends a line;
    // SendSMTPMessage relies on this when it appends the final dot.
    body += "--" + std::string(kMIMEBoundary) + "--" + kCRLF;
    std::string msg = "Date: " + date + kCRLF + "From: " + from + kCRLF +
                      "Subject: " + EncodeHeaderWord(CompactControlChars(m.Subject)) + kCRLF + "To: <" +
                      CompactControlChars(recipient) + ">" + kCRLF + "MIME-Version: 1.0" + kCRLF +
                      "Content-Type: multipart/mixed; boundary=\"" + kMIMEBoundary + "\";" + kCRLF + "Message-ID: <" +
                      messageId + "@qilmora.local>" + kCRLF + kCRLF + body;
    return normaliseBody(msg);
}

namespace {
// The dialogue after the connection: greeting, login, envelope, message.
bool smtpDialogue(TTrivaneClientSMTP& s, const SMTPServer& server, const std::string& name, const std::string& envelope,
                  const std::string& recipient, const std::string& message, const std::function<void(int)>& status,
                  const SendProgressSink& progress) {
    bool ok;
    status(msg::SendConnected);
    // Without credentials: HELO and no TLS. With credentials: EHLO, because the STARTTLS offer is
    // only listed in the EHLO reply.
    if (server.User.empty() && server.Password.empty()) {
        ok = s.SendCommand("HELO " + name, {250}) && s.SendCommand("RSET", {250});
    } else {
        ok = s.SendCommand("EHLO " + name, {250});
        // Credentials go only over TLS: a server that offers none (or somebody on the way who took
        // the offer out) gets no login at all.
        if (ok && !s.Encrypted()) {
            if (s.LastReply().find("STARTTLS") == std::string::npos)
                s.RaiseError("The server offers no encryption (STARTTLS); the login was not sent.",
                             Failure::TlsMissing);
            ok = s.SendCommand("STARTTLS", {220}, false, Failure::TlsMissing);
            // After TLS starts, EHLO is sent again, because the session's extensions must be asked
            // for anew over the encrypted channel.
            s.StartTLS();
            ok = ok && s.SendCommand("EHLO " + name, {250});
        }
        ok = ok && s.SendCommand("RSET", {250});
        // 500, 502 or 504 are accepted, so a server without AUTH LOGIN is used without a login.
        // Only 334 starts the user and password steps.
        if (ok && s.SendCommand("AUTH LOGIN", {334, 500, 502, 504}) && s.LastCode() == 334) {
            if (s.SendCommand(Base64Encode(server.User), {334, 500, 502, 535}, true, Failure::LoginRefused) &&
                s.LastCode() == 334)
                s.SendCommand(Base64Encode(server.Password), {235, 500, 502, 535}, true, Failure::LoginRefused);
            // A 535 from either the user step or the password step ends up here as LoginRefused.
            if (s.LastCode() == 535) s.RaiseError("The server refused the login.", Failure::LoginRefused);
        }
    }
    ok = ok && s.SendCommand("MAIL FROM:<" + envelope + ">", {250}, false, Failure::SenderRefused);
    status(msg::SendSending);
    // 251 (forwarded) also counts as accepted. The recipient goes along as the failure detail.
    ok = ok && s.SendCommand("RCPT TO:<" + recipient + ">", {250, 251}, false, Failure::RecipientRefused, recipient) &&
         s.SendCommand("DATA", {354}, false, Failure::MessageRefused);
    if (ok) {
        // The whole message out, the bar stops short of the end until the server takes it.
        s.OnProgress = [&](size_t pos, size_t total) {
            if (pos >= total) status(-1);
            if (progress.Position) progress.Position(std::min<int>(99, static_cast<int>(pos * 100 / total)));
        };
        // The message already ends with CRLF, so the appended "." starts the line that ends DATA.
        ok = s.SendCommand(message + ".", {250}, false, Failure::MessageRefused);
        // Cleared so that QUIT and any later command report no progress.
        s.OnProgress = nullptr;
        if (ok) {
            status(msg::SendSent);
            if (progress.Position) progress.Position(100);
        }
    }
    // The message is accepted: a server that doesn't answer the goodbye changes nothing.
    if (ok) {
        try {
            s.SendCommand("QUIT", {221});
        } catch (const ETrivaneSocketError&) {}
    }
    return ok;
}
} // namespace

bool SendSMTPMessage(const SMTPServer& server, const SMTPMessage& m, const std::string& recipient,
                     const SendProgressSink& progress, const std::string& counter,
                     const TTrivaneModuleOptions* options) {
    // -1: the server's answer is awaited.
    auto status = [&](int index) {
        if (progress.Status)
            progress.Status(counter + (index < 0 ? AwaitingAnswerText(options) : textOf(options, index)));
    };
    status(msg::SendConnecting);
    std::string from, envelope;
    SplitSender(m.Sender, m.OwnerName, from, envelope);
    // Milliseconds on the steady clock serve as the Message-ID's local part.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    std::string message = BuildMIMEMessage(m, recipient, DateTimeToRFC822(std::time(nullptr)), std::to_string(ms));

    TTrivaneClientSMTP s(server.Host, server.Port, server.TimeoutMs);
    // Port kSMTPSPort always means implicit TLS, even when the option is off.
    s.ImplicitTLS = server.ImplicitTLS || server.Port == kSMTPSPort;
    // Outside the try, so a failure to connect propagates unchanged and never becomes ServerBusy.
    s.Connect();
    const std::string name = greetingName(m.HeloName.empty() ? hostName() : m.HeloName);
    try {
        return smtpDialogue(s, server, name, envelope, recipient, message, status, progress);
    } catch (const ETrivaneSocketError& e) {
        // A temporary refusal (4xx): tried again later, not a refusal of the address.
        const int code = s.LastCode();
        if (code >= 400 && code < 500)
            throw ETrivaneSocketError(e.what(), Failure::ServerBusy, std::to_string(retryDelaySeconds(s.LastReply())));
        throw;
    }
}

// Worked example: "a@x; ;b@y" gives two addresses. Control characters are compacted, and entries
// that end up blank are dropped.
std::vector<std::string> SplitRecipients(const std::string& recipients) {
    std::vector<std::string> list;
    SplitTrimmed(",;", recipients, list);
    std::vector<std::string> out;
    // Line breaks inside an address could add SMTP commands.
    for (auto& r : list)
        if (!trim(CompactControlChars(r)).empty()) out.push_back(trim(CompactControlChars(r)));
    return out;
}

// Server and message are taken by value, so the port, credential and address changes below stay
// local. toServer delivers to each recipient's mail exchanger on g_mxPort, without a login.
bool SendBySMTP(bool toServer, SMTPServer server, SMTPMessage m, const std::string& recipients,
                const SendProgressSink& progress, const TTrivaneModuleOptions* options) {
    if (toServer) {
        server.Port = g_mxPort;
        server.User.clear();
        server.Password.clear();
    }
    auto list = SplitRecipients(recipients);
    // Starts true only with at least one recipient; every failed() call clears it.
    bool all = !list.empty();
    std::string firstError;
    // Only the first failure becomes a delivery failure and the log text; later ones only clear
    // all.
    auto failed = [&](const std::string& text, Failure kind, const std::string& detail) {
        all = false;
        if (!firstError.empty()) return;
        firstError = text;
        AddDeliveryFailure({"SMTP", kind, detail, "[SMTP] " + text});
    };
    // Every value that goes into a protocol line as it is: a control character (a line break would
    // add a command or a header line of its own) refuses the option set, naming the option.
    std::string from, envelope;
    SplitSender(m.Sender, m.OwnerName, from, envelope);
    const std::pair<const char*, const std::string*> fields[] = {{"UserEmail", &m.Sender},
                                                                 {"EmailAddresses", &recipients},
                                                                 {"SMTPHost", &server.Host},
                                                                 {"SMTPUser", &server.User}};
    for (const auto& [option, value] : fields)
        if (hasControl(*value)) {
            failed(std::string("The option ") + option + " holds control characters; nothing was sent.",
                   Failure::FieldUnsafe, option);
            // Emptying the list means nothing is sent. Because firstError is already set, the "No
            // recipient." check below adds no second failure.
            list.clear();
        }
    // Host names beyond ASCII (a Chinese domain) go out in their ASCII form.
    server.Host = AsciiHostName(server.Host).empty() ? server.Host : AsciiHostName(server.Host);
    m.Sender = AsciiMailAddress(m.Sender);
    for (std::string& address : list) address = AsciiMailAddress(address);
    SplitSender(m.Sender, m.OwnerName, from, envelope);
    // The envelope's sender is the configured address, never the placeholder.
    if (all && (trim(envelope).empty() || envelope == ModuleOptionsData().UserEmail)) {
        failed("The sender's address (UserEmail) is not set; nothing was sent.", Failure::SenderMissing, {});
        list.clear();
    }
    try {
        for (size_t i = 0; i < list.size(); ++i) {
            // Shown as the send text followed by "2/3: ", for example, before each stage's status.
            std::string counter = textOf(options, msg::SendMessage) + " " + std::to_string(i + 1) + "/" +
                                  std::to_string(list.size()) + ": ";
            if (progress.Position) progress.Position(0);
            if (toServer) {
                if (progress.Status) progress.Status(counter + textOf(options, msg::SendResolving));
                server.Host = ResolveHostAddress(ResolveMXHost(list[i], server.TimeoutMs), server.TimeoutMs);
            }
            // A temporary refusal is tried again after the server's delay, a few times.
            for (int attempt = 1;; ++attempt) {
                try {
                    // A false result, with no exception, counts as a refusal by the server.
                    if (!SendSMTPMessage(server, m, list[i], progress, counter, options))
                        failed("Rejected.", Failure::ServerRefused, {});
                } catch (const ETrivaneSocketError& e) {
                    // Attempts 1 and 2 wait for the server's delay and retry. A third busy reply
                    // is recorded, without the delay as its detail.
                    if (e.Kind == Failure::ServerBusy && attempt < kTemporaryTries) {
                        const int seconds = std::atoi(e.Detail.c_str());
                        if (progress.Status)
                            progress.Status(counter +
                                            FailureReasonText(Failure::ServerBusy, {}, ChineseTexts(options)));
                        std::this_thread::sleep_for(std::chrono::seconds(seconds));
                        continue;
                    }
                    failed(e.what(), e.Kind, e.Kind == Failure::ServerBusy ? std::string() : e.Detail);
                }
                break;
            }
        }
        if (list.empty()) failed("No recipient.", Failure::NoRecipient, {});
    } catch (const ETrivaneSocketError& e) {
        failed(e.what(), e.Kind, e.Detail); // the mail exchanger's lookup ends the delivery
    } catch (const std::exception& e) {
        failed(e.what(), Failure::Unknown, {});
    }
    // The log error is set once for the whole run, with the first failure's text.
    if (!all)
        SetLastLogError(TTrivaneLogErrorCode::eeEmailSMTPError,
                        "[SMTP] " + (firstError.empty() ? "Rejected." : firstError));
    // The send window closes after every recipient has been tried, success or not.
    if (progress.Close) progress.Close();
    return all;
}

// Letters, digits, '-' and every byte of 128 or more (UTF-8 passes through raw) stay as they are;
// everything else is percent-encoded. Worked example: "a b@c" becomes "a%20b%40c".
std::string EncodeMailtoText(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 128)
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void SetMailLaunchersForTests(const std::string& xdgEmail, const std::string& xdgOpen) {
    std::lock_guard lock(g_launchMutex);
    g_xdgEmail = xdgEmail;
    g_xdgOpen = xdgOpen;
}

// Starts the program through a PATH search and polls every 20 ms. It returns the exit status, or
// -1 when the spawn fails, the child dies by a signal, waitpid fails, or the time limit passes; in
// that last case the child is killed and reaped.
int RunWithTimeLimit(const std::vector<std::string>& argv, int timeoutMs) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    // posix_spawnp takes non-const pointers; the strings in argv outlive the call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int st = 0;
    for (;;) {
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool SendByMailClient(const std::string& recipients, const std::string& subject, const std::string& body,
                      const std::vector<std::string>& files, int timeoutMs) {
    std::string program;
    {
        std::lock_guard lock(g_launchMutex);
        program = g_xdgEmail;
    }
    // Each value is its own argument, so no shell ever parses the subject or the body.
    std::vector<std::string> argv{program, "--utf8", "--subject", CompactControlChars(subject), "--body", body};
    for (const auto& f : files)
        if (fileExists(f)) argv.insert(argv.end(), {"--attach", f});
    auto list = SplitRecipients(recipients);
    argv.insert(argv.end(), list.begin(), list.end());
    // A negative rc means the client never ran properly; a positive rc is the client's own exit
    // code, kept as the failure detail.
    int rc = RunWithTimeLimit(argv, timeoutMs);
    if (rc != 0) {
        const std::string text =
            rc < 0 ? "Cannot start the mail client." : "The mail client ended with code " + std::to_string(rc) + ".";
        SetLastLogError(TTrivaneLogErrorCode::eeEmailMAPIError, text);
        AddDeliveryFailure({"", Failure::MailClientFailed, rc < 0 ? "" : std::to_string(rc), text});
        return false;
    }
    return true;
}

bool SendByShellMailto(const std::string& recipients, const std::string& subject, const std::string& body,
                       const std::string& reportText, int timeoutMs) {
    std::string program;
    {
        std::lock_guard lock(g_launchMutex);
        program = g_xdgOpen;
    }
    std::string to;
    for (const auto& r : SplitRecipients(recipients)) to += (to.empty() ? "" : ",") + EncodeMailtoText(r);
    // The report text follows the body after three line breaks, all inside the encoded Body
    // parameter.
    std::string url = "mailto:" + to + "?Subject=" + EncodeMailtoText(subject) +
                      "&Body=" + EncodeMailtoText(body + "\r\n\r\n\r\n" + reportText);
    int rc = RunWithTimeLimit({program, url}, timeoutMs);
    if (rc != 0) {
        const std::string text =
            rc < 0 ? "Cannot start the mail program." : "The mail program ended with code " + std::to_string(rc) + ".";
        SetLastLogError(TTrivaneLogErrorCode::eeEmailShellError, text);
        AddDeliveryFailure({"", Failure::MailClientFailed, rc < 0 ? "" : std::to_string(rc), text});
        return false;
    }
    return true;
}

} // namespace qm::crash
