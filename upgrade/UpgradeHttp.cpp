/*
 * Fetches one HTTPS address with libcurl, into memory or into a file, under a size cap, a stall
 * and time limit, and a stop flag that the callbacks poll. HttpTransfer drives one blocking
 * transfer: WriteBody checks the status and announced length at the first chunk and stores each
 * chunk, TransferInfo ends slow or stopped transfers, and FailureReason turns the outcome into
 * Chinese text for the user. THttpThread runs HttpTransfer on a worker thread and queues progress
 * and the result to a receiver's thread through state it shares with the queued calls. THTTPGet
 * copies its public fields into a request, runs one THttpThread at a time and hands the result to
 * its callbacks.
 */
#include "upgrade/UpgradeHttp.h"

#include "platform/TextFile.h"
#include "upgrade/UpgradeConfig.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

namespace {

constexpr long kConnectTimeoutSeconds = 20;
// A server that sends less than one byte a second for this long has stalled.
constexpr long kLowSpeedSeconds = qm::kHttpStallSeconds;
// A fourth redirect ends the transfer with CURLE_TOO_MANY_REDIRECTS, reported as "转向的次数太多".
constexpr long kMaxRedirects = 3;

// One per transfer, reached by WriteBody and TransferInfo through libcurl's user pointer; its
// pointers borrow HttpTransfer's locals and are valid only during curl_easy_perform. fd >= 0 means
// the body goes to the file, otherwise it is appended to body; fileSize stays -1 until the first
// chunk reads the announced length.
struct TransferState {
    const HttpRequest* request = nullptr;
    const std::atomic<bool>* stop = nullptr;
    const std::function<void(qint64, qint64)>* progress = nullptr;
    CURL* curl = nullptr;
    int fd = -1;
    QByteArray* body = nullptr;
    qint64 total = 0;
    qint64 fileSize = -1;
    bool headChecked = false;
    QString error;
    qm::TransferLimits limits;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Loops over partial writes and retries EINTR; any other error, EAGAIN included, returns false
// with errno left for the caller's message.
bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Returning less than the chunk's size makes libcurl end the transfer with an error.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    // Example: MaxBytes 1000, 900 bytes already stored, a 200-byte chunk gives 1100 > 1000, so the
    // chunk is refused and the transfer fails. An unannounced length (-1) passes the
    // announced-length check unless BinaryData is set, leaving the running total to enforce the
    // cap.
    auto& s = *static_cast<TransferState*>(user);
    const size_t n = size * count;
    if (s.stop->load()) {
        s.error = QStringLiteral("aborted");
        return 0;
    }
    if (!s.headChecked) {
        s.headChecked = true;
        long status = 0;
        curl_easy_getinfo(s.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) {
            s.error = QStringLiteral("HTTP status %1").arg(status);
            return 0;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(s.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        s.fileSize = length;
        // A response that must have a length is refused at its first bytes, not after all of them.
        if (s.request->BinaryData && length < 0) {
            s.error = QStringLiteral("no Content-Length");
            return 0;
        }
        if (length > s.request->MaxBytes) {
            s.error = QStringLiteral("announced length over the cap");
            return 0;
        }
    }
    if (s.total + static_cast<qint64>(n) > s.request->MaxBytes) {
        s.error = QStringLiteral("body over the cap");
        return 0;
    }
    if (s.fd >= 0) {
        if (!WriteAll(s.fd, data, n)) {
            s.error = QStringLiteral("write failed: %1").arg(qm::SystemErrorText(errno));
            return 0;
        }
    } else {
        s.body->append(data, static_cast<qsizetype>(n));
    }
    s.total += static_cast<qint64>(n);
    // The test is whether the std::function is set; fileSize may be -1 here when the server gave
    // no length.
    if (*s.progress) (*s.progress)(s.fileSize, s.total);
    return n;
}

// Called at least once a second while the transfer runs: a stop, or the time limit for the size.
int TransferInfo(void* user, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK; error is set first so the
    // result names the cause. Time runs from TransferState's construction, so connecting counts
    // too, and the cap stands in for the size until the server announces one.
    auto& s = *static_cast<TransferState*>(user);
    if (s.stop->load()) {
        s.error = QStringLiteral("aborted");
        return 1;
    }
    const qint64 limit = s.limits.SecondsFor(downloadTotal > 0 ? downloadTotal : s.request->MaxBytes);
    const auto elapsed = std::chrono::steady_clock::now() - s.start;
    if (elapsed > std::chrono::seconds(limit)) {
        s.error = QStringLiteral("too slow: %1").arg(limit);
        return 1;
    }
    return 0;
}

// Why a transfer failed, for the user: the network, the site's certificate, an unsafe redirect, or
// what the site sent.
QString FailureReason(CURLcode rc, long status, const QString& error, bool redirected = false) {
    // Own error texts are tested before libcurl codes, so a refusal set by a callback wins over
    // the generic abort code it produced.
    if (error.startsWith(QLatin1String("HTTP status")) || (rc == CURLE_OK && status != 200 && status > 0))
        return QStringLiteral("升级网站回答：HTTP %1").arg(status);
    if (error.contains(QLatin1String("over the cap")) || rc == CURLE_FILESIZE_EXCEEDED)
        return QStringLiteral("升级网站送来的数据超出允许的大小");
    if (error == QLatin1String("no Content-Length")) return QStringLiteral("升级网站没有给出数据的长度");
    if (error == QLatin1String("empty body")) return QStringLiteral("升级网站送来的数据是空的");
    if (error == QLatin1String("incomplete body")) return QStringLiteral("连接中断，数据没有收全");
    if (error.startsWith(QLatin1String("too slow: ")))
        return QStringLiteral("下载速度太慢，%1秒内没有下载完").arg(error.mid(10));
    if (error == QLatin1String("no scheme"))
        return QStringLiteral("升级网站的地址没有以 https:// 开头，不能安全地下载");
    if (error == QLatin1String("not https"))
        return QStringLiteral("升级网站的地址不是安全的 https:// 地址，不能安全地下载");
    if (error.startsWith(QLatin1String("write failed")) || error.startsWith(QLatin1String("cannot open")))
        return QStringLiteral("无法写入下载的文件：") + error.section(QLatin1String(": "), 1);
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST: return QStringLiteral("找不到升级网站的地址，请检查网络连接");
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return QStringLiteral("无法连接升级网站，请检查网络连接");
    case CURLE_OPERATION_TIMEDOUT: return QStringLiteral("升级网站长时间没有响应");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CONNECT_ERROR: return QStringLiteral("升级网站的安全证书无效（已过期、不受信任或与网址不符）");
    case CURLE_UNSUPPORTED_PROTOCOL:
        // REDIR_PROTOCOLS_STR makes a redirect to a non-https address fail with this code, so the
        // redirect flag tells it apart from a plain unsupported answer.
        return redirected ? QStringLiteral("升级网站转到了不安全的网址（不是https）")
                          : QStringLiteral("升级网站的回答无法识别");
    case CURLE_TOO_MANY_REDIRECTS: return QStringLiteral("升级网站转向的次数太多");
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: return QStringLiteral("连接中断，数据没有收全");
    case CURLE_URL_MALFORMAT: return QStringLiteral("升级网站的地址写法有误");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3: return QStringLiteral("升级网站的回答无法识别");
    case CURLE_WRITE_ERROR: return QStringLiteral("无法写入下载的文件");
    case CURLE_OUT_OF_MEMORY: return QStringLiteral("内存不足");
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT: return QStringLiteral("无法与升级网站建立安全连接");
    // The library's own text is English: the code tells support what happened.
    default: return QStringLiteral("网络错误（代码 %1）").arg(static_cast<int>(rc));
    }
}

// call_once lets several worker threads start transfers without initialising libcurl twice.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Frees the header list and the handle when HttpTransfer returns, after perform, as
// CURLOPT_HTTPHEADER keeps a pointer to the list; h is null when curl_easy_init fails, which the
// caller checks.
struct CurlHandle {
    CURL* h = curl_easy_init();
    curl_slist* headers = nullptr;
    ~CurlHandle() {
        curl_slist_free_all(headers);
        if (h) curl_easy_cleanup(h);
    }
    void AddHeader(const QString& line) { headers = curl_slist_append(headers, line.toUtf8().constData()); }
};

// The request's options; libcurl copies the texts, not the body (Post).
void SetRequestOptions(CurlHandle& c, const HttpRequest& r, const QByteArray& post) {
    // These buffers die when the function returns, which string options allow; the post body is
    // the caller's so that it lives through perform.
    const QByteArray url = r.URL.toUtf8();
    const QByteArray agent = r.Agent.toUtf8();
    const QByteArray referer = r.Referer.toUtf8();
    const QByteArray user = r.UserName.toUtf8();
    const QByteArray password = r.Password.toUtf8();
    const QByteArray ca = qm::UpgradeCaFile().toLocal8Bit();

    curl_easy_setopt(c.h, CURLOPT_URL, url.constData());
    // https only, also after a redirect; certificate and host name always checked.
    curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c.h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c.h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(c.h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c.h, CURLOPT_SSL_VERIFYHOST, 2L);
    // With no CA file named, libcurl's default bundle is used.
    if (!ca.isEmpty()) curl_easy_setopt(c.h, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(c.h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // Transfers run on worker threads, where libcurl's timeouts must not use signals.
    curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // Under one byte a second for kLowSpeedSeconds gives CURLE_OPERATION_TIMEDOUT, reported as
    // "长时间没有响应".
    curl_easy_setopt(c.h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c.h, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    // libcurl refuses an announced size above the cap with CURLE_FILESIZE_EXCEEDED, which
    // FailureReason reports like the callback's cap refusals.
    curl_easy_setopt(c.h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.MaxBytes));
    if (!agent.isEmpty()) curl_easy_setopt(c.h, CURLOPT_USERAGENT, agent.constData());
    if (!referer.isEmpty()) curl_easy_setopt(c.h, CURLOPT_REFERER, referer.constData());
    if (!user.isEmpty()) curl_easy_setopt(c.h, CURLOPT_USERNAME, user.constData());
    if (!password.isEmpty()) curl_easy_setopt(c.h, CURLOPT_PASSWORD, password.constData());

    // Always sent; an empty AcceptTypes gives a bare "Accept: ".
    c.AddHeader(QStringLiteral("Accept: ") + r.AcceptTypes);
    if (!r.UseCache) {
        c.AddHeader(QStringLiteral("Cache-Control: no-cache"));
        c.AddHeader(QStringLiteral("Pragma: no-cache"));
    }
    // Setting POSTFIELDS turns the request into a POST; with an empty PostQuery it stays a GET.
    if (!r.PostQuery.isEmpty()) {
        c.AddHeader(QStringLiteral("Content-Type: application/x-www-form-urlencoded"));
        curl_easy_setopt(c.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post.size()));
        curl_easy_setopt(c.h, CURLOPT_POSTFIELDS, post.constData());
    }
    // Set after the last AddHeader, since each append may return a new list head.
    curl_easy_setopt(c.h, CURLOPT_HTTPHEADER, c.headers);
}

} // namespace

namespace qm {

// Process-wide; each transfer copies it at start, so a change reaches only later transfers.
TransferLimits& HttpTransferLimits() {
    static TransferLimits limits;
    return limits;
}

// Error holds an English code that callers and FailureReason match on; Reason is the user's text
// and stays empty for "aborted".
HttpResult HttpTransfer(const HttpRequest& r, const std::atomic<bool>& stop,
                        const std::function<void(qint64, qint64)>& progress) {
    HttpResult out;
    GlobalInit();
    if (stop.load()) {
        out.Error = QStringLiteral("aborted");
        return out;
    }
    // Only https is fetched; an address of another scheme, or of none, is named as such.
    if (!r.URL.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        out.Error = r.URL.contains(QLatin1String("://")) ? QStringLiteral("not https") : QStringLiteral("no scheme");
        out.Reason = FailureReason(CURLE_OK, 0, out.Error);
        return out;
    }
    CurlHandle c;
    if (!c.h) {
        out.Error = QStringLiteral("no transfer handle");
        out.Reason = FailureReason(CURLE_OUT_OF_MEMORY, 0, out.Error);
        return out;
    }
    const QByteArray post = r.PostQuery.toUtf8(); // libcurl keeps a pointer to the body
    SetRequestOptions(c, r, post);

    TransferState s;
    s.limits = HttpTransferLimits();
    s.request = &r;
    s.stop = &stop;
    s.progress = &progress;
    s.curl = c.h;
    s.body = &out.Result;
    if (r.ToFile) {
        // Non-blocking: a FIFO at the name would hold the open (or the writes) until a reader came.
        const QByteArray name = r.FileName.toLocal8Bit();
        // O_NOFOLLOW fails on a symbolic link; O_TRUNC empties an existing file; 0600 applies only
        // when the file is created.
        s.fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        // Saved before lstat or fstat can change errno.
        const int err = errno;
        struct stat st {};
        QString why = s.fd < 0 ? qm::SystemErrorText(err) : QString();
        // After a failed open lstat describes the name itself, so a link is reported as a link,
        // not by its target; after a successful open fstat checks what was opened. A FIFO with a
        // reader opens, and is refused here.
        if (s.fd < 0 ? ::lstat(name.constData(), &st) == 0 : ::fstat(s.fd, &st) == 0) {
            if (S_ISFIFO(st.st_mode)) why = QStringLiteral("这个名字是一个命名管道（FIFO），不是普通文件");
            else if (S_ISLNK(st.st_mode)) why = QStringLiteral("这个名字是指向别处的链接，程序不跟随它");
            else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) why = QStringLiteral("这个名字不是普通文件");
        }
        if (!why.isEmpty() && s.fd >= 0) {
            ::close(s.fd);
            s.fd = -1;
        }
        if (s.fd < 0) {
            out.Error = QStringLiteral("cannot open %1: %2").arg(r.FileName, why);
            out.Reason = FailureReason(CURLE_OK, 0, out.Error);
            return out;
        }
    }
    curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(c.h, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(c.h, CURLOPT_XFERINFOFUNCTION, &TransferInfo);
    curl_easy_setopt(c.h, CURLOPT_XFERINFODATA, &s);
    // Without this libcurl never calls TransferInfo, and neither stops nor the time limit act
    // until data arrives.
    curl_easy_setopt(c.h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode rc = curl_easy_perform(c.h);
    // Read even after a failure; it is 0 when no response came.
    curl_easy_getinfo(c.h, CURLINFO_RESPONSE_CODE, &out.Status);
    curl_off_t length = -1;
    curl_easy_getinfo(c.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    out.FileSize = length;
    out.BytesTotal = s.total;
    bool closed = true;
    // A failed close can report a late write error, so it is checked like the writes.
    if (s.fd >= 0) closed = ::close(s.fd) == 0;

    // First failing check wins. Example: status 200, Content-Length 5000 and 4000 bytes stored
    // gives "incomplete body". An empty body is refused in memory but accepted for a file.
    if (rc != CURLE_OK) out.Error = s.error.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : s.error;
    else if (stop.load()) out.Error = QStringLiteral("aborted");
    else if (out.Status != 200) out.Error = QStringLiteral("HTTP status %1").arg(out.Status);
    else if (r.BinaryData && out.FileSize < 0) out.Error = QStringLiteral("no Content-Length");
    else if (out.FileSize >= 0 && out.FileSize != out.BytesTotal) out.Error = QStringLiteral("incomplete body");
    else if (!r.ToFile && out.BytesTotal == 0) out.Error = QStringLiteral("empty body");
    else if (!closed) out.Error = QStringLiteral("write failed");
    else out.Success = true;
    long redirects = 0;
    curl_easy_getinfo(c.h, CURLINFO_REDIRECT_COUNT, &redirects);
    // A redirect to another scheme is refused before it is counted: the address it named tells.
    char* redirectUrl = nullptr;
    curl_easy_getinfo(c.h, CURLINFO_REDIRECT_URL, &redirectUrl);
    // A refused redirect leaves the count at 0 but sets REDIRECT_URL, so either sign counts.
    const bool redirected = redirects > 0 || (redirectUrl && *redirectUrl);
    // A stop is the caller's choice and gets no text for the user.
    if (!out.Success && out.Error != QLatin1String("aborted"))
        out.Reason = FailureReason(rc, out.Status, out.Error, redirected);
    if (!r.ToFile) out.Result.truncate(static_cast<qsizetype>(out.BytesTotal));
    return out;
}

} // namespace qm

// ---- THttpThread ---------------------------------------------------------------------------------

struct THttpThread::Shared {
    std::atomic<bool> stop{false};
    std::atomic<qint64> fileSize{-1};
    std::atomic<qint64> total{0};
    // Set while a progress call waits in the receiver's queue.
    std::atomic<bool> progressPending{false};
    // GUI thread only.
    bool started = false;
    bool delivered = false;
    bool dropped = false;
};

THttpThread::THttpThread(HttpRequest request) : request_(std::move(request)), shared_(std::make_shared<Shared>()) {}

// Joining blocks until the transfer notices the stop; dropped is set after it, so a result or
// progress still queued does nothing.
THttpThread::~THttpThread() {
    shared_->stop = true;
    if (worker_.joinable()) worker_.join();
    shared_->dropped = true;
}

// A second Start is ignored. The request is copied into the worker, which then never touches this
// object.
void THttpThread::Start(QObject* receiver, DoneHandler onTerminate, ProgressHandler onProgress) {
    if (shared_->started) return;
    shared_->started = true;
    std::shared_ptr<Shared> shared = shared_;
    worker_ = std::thread([shared, request = request_, receiver, onTerminate = std::move(onTerminate),
                           onProgress = std::move(onProgress)] {
        std::function<void(qint64, qint64)> progress;
        if (onProgress) {
            // One progress call queued at a time; it shows the latest figures when it runs.
            progress = [&](qint64 fileSize, qint64 total) {
                shared->fileSize = fileSize;
                shared->total = total;
                // Example: fifty chunks before the receiver's thread runs yield one queued call,
                // showing the fiftieth figures.
                if (shared->progressPending.exchange(true)) return;
                QMetaObject::invokeMethod(
                    receiver,
                    [shared, onProgress] {
                        // Cleared before the handler runs, so a chunk arriving during it queues a
                        // new call.
                        shared->progressPending = false;
                        if (!shared->dropped) onProgress(shared->fileSize.load(), shared->total.load());
                    },
                    Qt::QueuedConnection);
            };
        }
        HttpResult result = qm::HttpTransfer(request, shared->stop, progress);
        QMetaObject::invokeMethod(
            receiver,
            [shared, onTerminate, result = std::move(result)] {
                // delivered keeps the result to a single delivery; dropped silences it once the
                // THttpThread is destroyed.
                if (shared->dropped || shared->delivered) return;
                shared->delivered = true;
                if (onTerminate) onTerminate(result);
            },
            Qt::QueuedConnection);
    });
}

// Only raises the flag: the transfer ends at its next callback and the result, Error "aborted", is
// still delivered unless the object is destroyed first.
void THttpThread::Terminate() { shared_->stop = true; }

// Stays true between the worker's end and the queued delivery on the receiver's thread.
bool THttpThread::Running() const { return shared_->started && !shared_->delivered && !shared_->dropped; }

// ---- THTTPGet ------------------------------------------------------------------------------------

THTTPGet::THTTPGet(QObject* parent) : QObject(parent) {}

THTTPGet::~THTTPGet() { Abort(); }

// Ignored while a transfer runs. The fields are copied now, so later changes to them do not touch
// this transfer.
void THTTPGet::Get(bool toFile) {
    if (thread_) return;
    HttpRequest r;
    r.AcceptTypes = AcceptTypes;
    r.Agent = Agent;
    r.URL = URL;
    r.FileName = FileName;
    r.UserName = UserName;
    r.Password = Password;
    r.PostQuery = PostQuery;
    r.Referer = Referer;
    r.BinaryData = BinaryData;
    r.UseCache = UseCache;
    r.ToFile = toFile;
    r.MaxBytes = MaxBytes;
    thread_ = std::make_unique<THttpThread>(std::move(r));
    QPointer<THTTPGet> self(this);
    thread_->Start(
        this, [this, toFile](const HttpResult& result) { Done(result, toFile); },
        [this](qint64 total, qint64 readed) {
            if (OnProgress) OnProgress(this, total, readed);
        });
    // A nested event loop runs until Done clears thread_ or this object is deleted; QPointer
    // catches the deletion, and other events are handled meanwhile.
    if (WaitThread) {
        QEventLoop loop;
        while (self && self->thread_) loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void THTTPGet::Abort() {
    if (!thread_) return;
    // Blocks until the worker notices the stop; neither OnError nor a done callback is called.
    thread_.reset(); // stops and joins; its completion is dropped
    success_ = false;
}

void THTTPGet::Done(const HttpResult& result, bool toFile) {
    // The worker has ended; it is released after the events, which may delete this component.
    std::unique_ptr<THttpThread> finished = std::move(thread_);
    success_ = result.Success;
    last_ = result;
    if (!result.Success) {
        if (OnError) OnError(this);
    } else if (!toFile) {
        if (OnDoneString) OnDoneString(this, result.Result);
    } else if (OnDoneFile) {
        // The name comes from the request, as FileName may have changed since Get.
        OnDoneFile(this, finished->Request().FileName, result.BytesTotal);
    }
}
