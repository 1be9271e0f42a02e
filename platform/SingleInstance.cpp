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

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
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
        // A fallback is made when it is needed, owner-only. Only the clerk's own real folder is used:
        // another account could hold a lock there or listen in the clerk's place.
        if (i > 0) {
            const QByteArray name = QFile::encodeName(QDir::cleanPath(folder_));
            if (!QDir().mkpath(QFileInfo(folder_).path()) || (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST))
                continue;
        }
        if (QString why; !IsOwnPrivateDir(folder_, &why)) {
            if (!why.isEmpty()) PassOver(why);
            continue;
        }
        const Result result = CheckFolder();
        if (result == Result::Unavailable) continue; // full or read-only: the next folder
        if (result != Result::First) return result;
        if (const Result later = AskLaterHolders(i); later != Result::First) {
            lock_.reset();
            return later;
        }
        // We hold the lock in our own folder, so a socket file left there (by a crashed copy, or
        // put there while the folder was open to others) is ours to remove.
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

void SingleInstance::PassOver(const QString& why) {
    if (passedOver_.contains(why)) return;
    passedOver_.append(why);
    qWarning("single instance: passed over: %s", qPrintable(why));
}

bool SingleInstance::ForeignLockFile(bool remove) {
    const QByteArray name = QFile::encodeName(LockFilePath());
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return false;
    if (S_ISREG(st.st_mode) && IsOwnUid(st.st_uid)) return false;
    const QString shown = QDir::toNativeSeparators(LockFilePath());
    if (!IsOwnUid(st.st_uid)) PassOver(ForeignFileText(shown, st.st_uid));
    else if (S_ISLNK(st.st_mode))
        PassOver(QStringLiteral("“%1”是指向别处的链接，不是文件；为了安全，程序没有使用它。").arg(shown));
    else PassOver(QStringLiteral("“%1”不是普通文件；程序没有使用它。").arg(shown));
    if (remove) ::unlink(name.constData());
    return true;
}

SingleInstance::Result SingleInstance::CheckFolder() {
    ForeignLockFile(true); // our folder: what another account or a link put at the lock's name goes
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
    if (answer == Answer::Read || answer == Answer::NotRead) {
        lock_.reset();
        return answer == Answer::Read ? Result::AnotherRuns : Result::Busy;
    }
    // Nobody of ours answers. A running copy keeps a lock on the file's descriptor, which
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
        if (folder_.isEmpty()) continue;
        // Only a copy of ours can hold a lock there: another account's folder or lock is not asked.
        if (QString why; !IsOwnPrivateDir(folder_, &why)) {
            if (!why.isEmpty()) PassOver(why);
            continue;
        }
        if (!QFileInfo::exists(LockFilePath()) || ForeignLockFile(false)) continue;
        QLockFile probe(LockFilePath());
        probe.setStaleLockTime(0);
        if (probe.tryLock(0) || probe.error() != QLockFile::LockFailedError) continue; // nobody holds it
        const Answer answer = SendRequest();
        if (answer == Answer::Read || answer == Answer::NotRead)
            return answer == Answer::Read ? Result::AnotherRuns : Result::Busy;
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

SingleInstance::Answer SingleInstance::SendRequest() {
    const QString shown = QDir::toNativeSeparators(ServerPath());
    for (int attempt = 0; attempt < retries_.attempts; ++attempt) {
        // Only a socket of the clerk's is connected to, and only a peer running as the clerk is asked.
        struct stat st {};
        if (::lstat(QFile::encodeName(ServerPath()).constData(), &st) == 0 && !IsOwnUid(st.st_uid)) {
            PassOver(ForeignFileText(shown, st.st_uid));
            return Answer::Foreign;
        }
        QLocalSocket socket;
        socket.connectToServer(ServerPath());
        if (socket.waitForConnected(kConnectWaitMs)) {
            ucred peer{};
            socklen_t size = sizeof peer;
            if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
                !IsOwnUid(peer.uid)) {
                socket.abort();
                PassOver(QStringLiteral(
                             "在“%1”等待的程序属于另一个用户（%2），不是你自己的程序；为了安全，程序没有和它联系。")
                             .arg(shown, UserNameOf(peer.uid)));
                return Answer::Foreign;
            }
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
