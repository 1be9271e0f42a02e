#include "platform/SingleInstance.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace qm {

namespace {

// How long a connection may take to deliver its request before the first copy drops it.
constexpr int kRequestTimeoutMs = 2000;
// How long one connection attempt may wait for the first copy to accept.
constexpr int kConnectWaitMs = 500;

} // namespace

SingleInstance::SingleInstance(QString name, QString folder, QObject* parent)
    : SingleInstance(name, folder.isEmpty() ? DefaultFolders(name) : QStringList{folder}, parent) {}

SingleInstance::SingleInstance(QString name, QStringList folders, QObject* parent)
    : QObject(parent), name_(std::move(name)), folders_(std::move(folders)), folder_(folders_.value(0)) {}

QStringList SingleInstance::DefaultFolders(const QString& name) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return {QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
            QStringLiteral("/dev/shm/%1-%2").arg(name).arg(::geteuid()),
            data.isEmpty() ? QString() : data + QLatin1Char('/') + name + QStringLiteral("/run")};
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close(); // removes the socket file before the lock goes
    lock_.reset();
}

QString SingleInstance::DefaultName() { return QStringLiteral("qilmora"); }

QByteArray SingleInstance::RequestToken() { return QByteArrayLiteral("qilmora-activate-v1\n"); }

QString SingleInstance::UnresponsiveMessage() const {
    return QStringLiteral(
               "程序已经在运行，但没有响应。\n请关闭正在运行的程序后再启动；如果它已不在运行，请删除文件：\n%1")
        .arg(QDir::toNativeSeparators(LockFilePath()));
}

QString SingleInstance::BusyMessage() {
    return QStringLiteral(
        "程序已经在运行，但现在没有响应（可能正在显示错误报告）。\n请先处理正在运行的程序，然后再启动。");
}

QString SingleInstance::LockFilePath() const { return folder_ + QLatin1Char('/') + name_ + QStringLiteral(".lock"); }

QString SingleInstance::ServerPath() const { return folder_ + QLatin1Char('/') + name_ + QStringLiteral(".sock"); }

bool SingleInstance::IsListening() const { return server_ && server_->isListening(); }

SingleInstance::Result SingleInstance::CheckInstance() {
    for (int i = 0; i < folders_.size(); ++i) {
        folder_ = folders_[i];
        if (folder_.isEmpty()) continue;
        // A fallback is made when it is needed, owner-only; a name another user took is passed over.
        if (i > 0 && (!QDir().mkpath(QFileInfo(folder_).path()) || !EnsurePrivateDir(folder_))) continue;
        if (!QDir(folder_).exists()) continue;
        const Result result = CheckFolder();
        if (result == Result::Unavailable) continue; // full or read-only: the next folder
        if (result != Result::First) return result;
        if (const Result later = AskLaterHolders(i); later != Result::First) {
            lock_.reset();
            return later;
        }
        // We hold the lock, so a socket file left by a crashed copy is ours to remove.
        QLocalServer::removeServer(ServerPath());
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::AcceptConnections);
        if (!server_->listen(ServerPath()))
            qWarning("single instance: cannot listen on %s: %s", qPrintable(ServerPath()),
                     qPrintable(server_->errorString()));
        return Result::First;
    }
    folder_ = folders_.value(0);
    return Result::Unavailable;
}

SingleInstance::Result SingleInstance::CheckFolder() {
    lock_ = std::make_unique<QLockFile>(LockFilePath());
    // Never stale by age: the first copy runs for days without touching its lock. A lock whose owner
    // process is gone (a crash) is still taken over.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return Result::First;
    if (lock_->error() != QLockFile::LockFailedError) {
        lock_.reset();
        return Result::Unavailable;
    }
    const Answer answer = SendRequest();
    if (answer != Answer::NoCopy) {
        lock_.reset();
        return answer == Answer::Read ? Result::AnotherRuns : Result::Busy;
    }
    // Nobody answers. A running copy keeps a lock on the file's descriptor, which
    // removeStaleLockFile respects: only a lock that no live process holds goes.
    if (!lock_->removeStaleLockFile() || !lock_->tryLock(0)) {
        lock_.reset();
        return Result::Unresponsive;
    }
    qWarning("single instance: took over the stale lock %s", qPrintable(LockFilePath()));
    return Result::First;
}

SingleInstance::Result SingleInstance::AskLaterHolders(int taken) {
    const QString ours = folder_;
    for (int i = taken + 1; i < folders_.size(); ++i) {
        folder_ = folders_[i];
        if (folder_.isEmpty() || !QFileInfo::exists(LockFilePath())) continue;
        QLockFile probe(LockFilePath());
        probe.setStaleLockTime(0);
        if (probe.tryLock(0) || probe.error() != QLockFile::LockFailedError) continue; // nobody holds it
        const Answer answer = SendRequest();
        if (answer != Answer::NoCopy) return answer == Answer::Read ? Result::AnotherRuns : Result::Busy;
        if (!probe.removeStaleLockFile()) return Result::Unresponsive;
    }
    folder_ = ours;
    return Result::First;
}

void SingleInstance::AcceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto finish = [socket] {
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
        };
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, finish] {
            const QByteArray token = RequestToken();
            // Never read more than the request's length, whatever the peer sends.
            buffer->append(socket->read(token.size() - buffer->size()));
            if (buffer->size() < token.size()) return;
            const bool valid = *buffer == token;
            finish();
            if (valid) emit activateRequested();
        });
        connect(socket, &QLocalSocket::disconnected, socket, [socket] { socket->deleteLater(); });
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(kRequestTimeoutMs, this, [guard, finish] {
            if (guard) finish();
        });
    }
}

SingleInstance::Answer SingleInstance::SendRequest() const {
    for (int attempt = 0; attempt < retries_.attempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(ServerPath());
        if (socket.waitForConnected(kConnectWaitMs)) {
            // The system takes a connection into the listening socket's queue whether or not the
            // first copy reads it: only its closing the connection tells that it read the request.
            socket.write(RequestToken());
            if (!socket.waitForBytesWritten(kRequestTimeoutMs)) return Answer::NotRead;
            if (socket.state() != QLocalSocket::UnconnectedState && !socket.waitForDisconnected(kRequestTimeoutMs))
                return Answer::NotRead;
            return Answer::Read;
        }
        if (attempt + 1 < retries_.attempts) QThread::msleep(retries_.pauseMs);
    }
    return Answer::NoCopy;
}

void BringToFront(QWidget* window) {
    // A hidden window stays hidden: it has not passed its start-up (the login) yet.
    if (!window || !window->isVisible()) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

} // namespace qm
