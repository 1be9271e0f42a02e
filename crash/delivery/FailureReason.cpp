/*
 * Turns a Failure kind and its detail into one Chinese or English line, and keeps the failures of
 * the current delivery in a process-wide list. FailureReasonText looks the kind up in kWords,
 * flattens the detail with oneLine and withoutStop, then either puts it into the "%s" gap or
 * appends it in brackets; FailureLine adds the method and the final stop. The list functions share
 * g_failures under g_mutex, so they may be called from different threads, and DeliveryFailures
 * hands out a copy.
 */
#include "crash/delivery/FailureReason.h"

#include "crash/core/CoreHelpers.h"
#include "crash/core/Options.h"

#include <mutex>
#include <strings.h>

namespace qm::crash {

namespace {
// Guards g_failures; every function below that touches the list takes it first.
std::mutex g_mutex;
// The failures in the order AddDeliveryFailure received them.
std::vector<DeliveryFailure> g_failures;

// One row of kWords: the texts of one Failure kind in both languages.
struct Words {
    Failure Kind;
    const char* Chinese;
    const char* English;
    // Each row that sets this must hold "%s" in both texts, since FailureReasonText replaces at
    // the position find returns without checking it.
    bool DetailInside; // "%s" stands for the detail; otherwise it follows in brackets
};

// clang-format off
const Words kWords[] = {
    {Failure::Unknown, "未知错误", "Unknown error", false},
    {Failure::NotConfigured, "没有设置发送方式", "No delivery method is configured", false},
    {Failure::NotPacked, "无法打包错误报告", "The report could not be packed for sending", false},
    {Failure::InvalidAddress, "发送地址无效", "The address to send to is not valid", false},
    {Failure::NoRecipient, "没有收件人", "No recipient", false},
    {Failure::HostNotFound, "找不到服务器 %s", "Server %s not found", true},
    {Failure::MailServerNotFound, "找不到 %s 的邮件服务器", "No mail server found for %s", true},
    {Failure::ProxyNotFound, "找不到代理服务器", "The proxy server was not found", false},
    {Failure::ConnectionRefused, "服务器拒绝连接", "The server refused the connection", false},
    {Failure::Unreachable, "无法连接到服务器", "The server can't be reached", false},
    {Failure::Timeout, "服务器没有及时应答", "The server did not answer in time", false},
    {Failure::ClosedByServer, "连接被服务器关闭", "The server closed the connection", false},
    {Failure::NetworkError, "网络错误", "Network error", false},
    {Failure::CertificateExpired, "服务器证书已过期", "The server's certificate has expired", false},
    {Failure::CertificateNotYetValid, "服务器证书尚未生效", "The server's certificate is not valid yet", false},
    {Failure::CertificateWrongHost, "服务器证书与主机名不符", "The server's certificate is for another host", false},
    {Failure::CertificateUntrusted, "服务器证书不受信任", "The server's certificate is not trusted", false},
    {Failure::TlsFailed, "无法建立加密连接", "The encrypted connection failed", false},
    {Failure::TlsMissing, "服务器不支持加密连接（TLS），密码未发送",
     "The server offers no encryption (TLS); the password was not sent", false},
    {Failure::LoginRefused, "服务器拒绝登录（用户名或密码错误）", "The server refused the login (user name or password)",
     false},
    {Failure::SenderRefused, "服务器拒绝发件人地址", "The server refused the sender's address", false},
    {Failure::RecipientRefused, "服务器拒绝收件人 %s", "The server refused the recipient %s", true},
    {Failure::MessageRefused, "服务器拒绝接收邮件", "The server refused the message", false},
    {Failure::FileRefused, "服务器拒绝接收文件", "The server refused the file", false},
    {Failure::FolderRefused, "服务器拒绝访问目标文件夹", "The server refused the target folder", false},
    {Failure::TooLarge, "文件太大，服务器拒绝接收", "The file is too large for the server", false},
    {Failure::NotFoundOnServer, "服务器上没有这个地址", "The address was not found on the server", false},
    {Failure::Redirected, "服务器要求转到别的地址", "The server redirected to another address", false},
    {Failure::ServerError, "服务器内部错误", "The server failed", false},
    {Failure::ServerRefused, "服务器拒绝了请求", "The server refused the request", false},
    {Failure::UnexpectedAnswer, "服务器的应答无法识别", "The server's answer was not understood", false},
    {Failure::MailClientFailed, "无法启动邮件程序", "The mail program could not be started", false},
    {Failure::TrackerRefused, "%s", "%s", true},
    {Failure::ProxyRefused, "代理服务器 %s 拒绝连接", "The proxy %s refused the connection", true},
    {Failure::ProxyClosed, "连接被代理服务器 %s 关闭", "The proxy %s closed the connection", true},
    {Failure::ProxyLoginRefused, "代理服务器 %s 拒绝登录（用户名或密码错误）",
     "The proxy %s refused the login (user name or password)", true},
    {Failure::ProxyLoginUnsafe, "代理服务器 %s 只接受明文密码，代理密码未发送",
     "The proxy %s accepts its password only in clear; it was not sent", true},
    {Failure::ProxyKindUnsafe, "代理服务器 %s 的类型会以明文传送代理密码（选项 ProxyHost），未连接代理",
     "The proxy %s is of a kind that carries its password in clear (option ProxyHost); it was not used", true},
    {Failure::PasswordNeedsHttps, "地址不是 https://，密码未发送",
     "The address is not https://; the password was not sent", false},
    {Failure::Stalled, "传输中断：服务器长时间没有应答", "The transfer stopped: the server did not answer for too long",
     false},
    {Failure::ServerBusy, "服务器暂时不能接收", "The server cannot take the message for now", false},
    {Failure::FieldUnsafe, "选项 %s 含有控制字符（如换行），未发送", "The option %s holds control characters (a line break); nothing was sent", true},
    {Failure::SenderMissing, "未设置发件人地址（选项 UserEmail），未发送", "The sender's address (option UserEmail) is not set; nothing was sent", false},
    {Failure::NameUnsafe, "文件名 %s 含有控制字符（如换行），未发送", "The file name %s holds control characters (a line break); nothing was sent", true},
};
// clang-format on

const Words& wordsFor(Failure kind) {
    // Linear search; a kind without a row falls back to the first row, "Unknown error".
    for (const Words& w : kWords)
        if (w.Kind == kind) return w;
    return kWords[0];
}

// One line: line breaks of a detail (a server's text) become blanks, and nothing of it acts on
// the screen.
std::string oneLine(std::string s) {
    // Tab, CR and LF become blanks before CleanOutsideText sees the text, so a multi-line server
    // answer stays on the one line of the box.
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return CleanOutsideText(s);
}

// A text's final full stop goes: the line adds its own.
std::string withoutStop(std::string s) {
    // Each stop is removed at most once, the Chinese one first: "done.。" loses both, while
    // "done。." loses only the final ".".
    for (const std::string stop : {"。", "."})
        if (s.size() >= stop.size() && s.compare(s.size() - stop.size(), stop.size(), stop) == 0)
            s.resize(s.size() - stop.size());
    return s;
}
} // namespace

std::string FailureReasonText(Failure kind, const std::string& detail, bool chinese) {
    const Words& w = wordsFor(kind);
    std::string text = chinese ? w.Chinese : w.English;
    const std::string d = withoutStop(oneLine(detail));
    if (w.DetailInside) {
        const size_t at = text.find("%s");
        text.replace(at, 2, d);
        // "找不到服务器 " without a name reads badly: the blank before the gap goes with it.
        if (d.empty()) {
            // Worked: HostNotFound in English with an empty detail turns "Server %s not found"
            // into "Server  not found" with at = 7; the blank at 6 goes and the result is "Server
            // not found". The second test then looks at the character now standing at the gap's
            // position.
            if (at > 0 && text[at - 1] == ' ') text.erase(at - 1, 1);
            if (at < text.size() && text[at] == ' ') text.erase(at, 1);
        }
    } else if (!d.empty()) {
        // Kinds without a gap take the detail in brackets: full-width brackets for Chinese, "
        // (...)" for English; an empty detail adds nothing.
        text += chinese ? "（" + d + "）" : " (" + d + ")";
    }
    return text;
}

// Worked: Method "SMTP" with ClosedByServer in English gives "SMTP: The server closed the
// connection."; with an empty Method only the reason and the stop remain.
std::string FailureLine(const DeliveryFailure& f, bool chinese) {
    const std::string reason = FailureReasonText(f.Kind, f.Detail, chinese);
    if (f.Method.empty()) return reason + (chinese ? "。" : ".");
    return f.Method + (chinese ? "：" : ": ") + reason + (chinese ? "。" : ".");
}

// Null options give English; the Language value is compared without regard to ASCII case.
bool ChineseTexts(const TTrivaneModuleOptions* options) {
    return options && strcasecmp(options->data().Language.c_str(), "Chinese") == 0;
}

std::string AwaitingAnswerText(const TTrivaneModuleOptions* options) {
    return ChineseTexts(options) ? "正在等待服务器应答…" : "Waiting for the server's answer...";
}

// Clear, add, keep and read each hold g_mutex for their whole step.
void ClearDeliveryFailures() {
    std::lock_guard lock(g_mutex);
    g_failures.clear();
}

void AddDeliveryFailure(DeliveryFailure f) {
    std::lock_guard lock(g_mutex);
    g_failures.push_back(std::move(f));
}

// A count at or above the list's size leaves it unchanged; a smaller one keeps the first count
// entries.
void KeepDeliveryFailures(size_t count) {
    std::lock_guard lock(g_mutex);
    if (g_failures.size() > count) g_failures.resize(count);
}

std::vector<DeliveryFailure> DeliveryFailures() {
    std::lock_guard lock(g_mutex);
    // Returned by value, so the caller's vector doesn't change when later failures are added.
    return g_failures;
}

// The order of the tests matters: 401, 407, 404, 410 and 413 are picked before the 4xx catch-all,
// so 403 gives FileRefused while 413 gives TooLarge; anything outside 300..599, 200 included, is
// UnexpectedAnswer.
Failure FailureForHttpStatus(int status) {
    if (status >= 300 && status < 400) return Failure::Redirected;
    if (status == 401 || status == 407) return Failure::LoginRefused;
    if (status == 404 || status == 410) return Failure::NotFoundOnServer;
    if (status == 413) return Failure::TooLarge;
    if (status >= 500 && status < 600) return Failure::ServerError;
    if (status >= 400 && status < 500) return Failure::FileRefused;
    return Failure::UnexpectedAnswer;
}

} // namespace qm::crash
