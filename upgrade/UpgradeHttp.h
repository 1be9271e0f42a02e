#pragma once
// HTTPS transfers for the online upgrade: one request on a worker thread (THttpThread), and the
// download component of the upgrade window (THTTPGet). Results reach the GUI thread through queued
// calls on a receiver object; they are dropped once the worker's owner is gone.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// What one transfer asks for. Only https:// URLs are fetched, with certificate and host checks;
// redirects only to https and at most 3.
struct HttpRequest {
    QString AcceptTypes = QStringLiteral("*/*");
    QString Agent;
    QString URL;
    QString FileName; // target file when ToFile
    QString UserName;
    QString Password;
    QString PostQuery; // form data; its presence makes the request a POST
    QString Referer;
    bool BinaryData = false; // a response without Content-Length fails
    bool UseCache = false;   // false asks caches to fetch from the server
    bool ToFile = false;
    qint64 MaxBytes = 64 * 1024; // larger bodies (or announced lengths) fail
};

struct HttpResult {
    bool Success = false;
    QByteArray Result;    // the body when not ToFile
    qint64 FileSize = -1; // Content-Length of the response, -1 when none was sent
    qint64 BytesTotal = 0;
    long Status = 0; // HTTP status of the last response
    QString Error;   // why it failed (for logs and tests)
    QString Reason;  // why it failed, in words for the user
};

namespace qm {
// Seconds without a byte after which a transfer gives up.
inline constexpr int kHttpStallSeconds = 30;
// A transfer that runs but never ends (a trickle of bytes) ends at a limit that grows with its size:
// BaseSeconds plus a second for every MinBytesPerSecond of the announced length (of the size cap
// until a length is known).
struct TransferLimits {
    qint64 BaseSeconds = 60;
    qint64 MinBytesPerSecond = 4096;
    qint64 SecondsFor(qint64 size) const { return BaseSeconds + std::max<qint64>(size, 0) / MinBytesPerSecond; }
};
// The limits every transfer uses; tests shorten them.
TransferLimits& HttpTransferLimits();
// The transfer itself, on the calling thread. Stop is polled during the transfer; Progress (may be
// empty) gets FileSize and BytesTotal after every chunk.
HttpResult HttpTransfer(const HttpRequest& request, const std::atomic<bool>& stop,
                        const std::function<void(qint64 fileSize, qint64 bytesTotal)>& progress = {});
} // namespace qm

// One transfer on its own thread. The owner keeps the object until the completion arrives or it
// no longer wants it; destroying it stops the transfer, joins the worker and drops pending results.
// The receiver must outlive this object (it is normally the owner).
class THttpThread {
public:
    using DoneHandler = std::function<void(const HttpResult&)>;
    using ProgressHandler = std::function<void(qint64 totalSize, qint64 readed)>;

    explicit THttpThread(HttpRequest request);
    ~THttpThread();
    THttpThread(const THttpThread&) = delete;
    THttpThread& operator=(const THttpThread&) = delete;

    // Starts the worker; OnTerminate and OnProgress run on Receiver's thread.
    void Start(QObject* receiver, DoneHandler onTerminate, ProgressHandler onProgress = {});
    // Asks the worker to stop; its completion then reports failure.
    void Terminate();
    // Started and its completion not yet delivered.
    bool Running() const;
    const HttpRequest& Request() const { return request_; }

private:
    struct Shared;
    HttpRequest request_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

// The download worker is the same thread class, started with a progress handler.
using THTTPGetThread = THttpThread;

class THTTPGet;
using TOnProgressEvent = std::function<void(THTTPGet* sender, qint64 totalSize, qint64 readed)>;
using TOnDoneFileEvent = std::function<void(THTTPGet* sender, const QString& fileName, qint64 fileSize)>;
using TOnDoneStringEvent = std::function<void(THTTPGet* sender, const QByteArray& result)>;

// The download component: one transfer at a time; events on the GUI thread.
class THTTPGet : public QObject {
    Q_OBJECT
public:
    explicit THTTPGet(QObject* parent = nullptr);
    ~THTTPGet() override; // aborts a running transfer

    QString AcceptTypes = QStringLiteral("*/*");
    QString Agent = QStringLiteral("Corvath HTTPGet");
    bool BinaryData = false;
    QString URL;
    bool UseCache = false;
    QString FileName;
    QString UserName;
    QString Password;
    QString PostQuery;
    QString Referer;
    bool WaitThread = false; // GetFile/GetString return only when the transfer is over
    qint64 MaxBytes = 64 * 1024;

    TOnProgressEvent OnProgress;
    TOnDoneFileEvent OnDoneFile;
    TOnDoneStringEvent OnDoneString;
    std::function<void(THTTPGet* sender)> OnError;

    // Starts a transfer into FileName (or into a string) unless one is running.
    void GetFile() { Get(true); }
    void GetString() { Get(false); }
    // Stops a running transfer at once; no event follows.
    void Abort();
    bool Busy() const { return thread_ != nullptr; }
    bool LastSuccess() const { return success_; }
    const HttpResult& LastResult() const { return last_; }

private:
    void Get(bool toFile);
    void Done(const HttpResult& result, bool toFile);
    std::unique_ptr<THttpThread> thread_;
    bool success_ = false;
    HttpResult last_;
};
