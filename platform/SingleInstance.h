#pragma once
// One running copy per user. The first copy holds an atomic lock file in the user's runtime folder
// (when that takes no file, in a private folder under /dev/shm, then in the user's data folder)
// and listens on a user-only local socket beside it; a later copy finds the lock taken, asks the first copy
// over the socket to come to the front and then ends. The first copy honours that one fixed request
// and nothing else: no message can make it end or send anything elsewhere. Every folder, lock file
// and socket the guard takes or asks is the clerk's own (a real folder, owner-only; a socket whose
// peer runs as the clerk): another account's is passed over, never asked, never offered for deletion.
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;
class QLocalServer;
class QWidget;

namespace qm {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Result {
        First,        // this is the running copy; activation requests arrive as activateRequested()
        AnotherRuns,  // another copy holds the lock; it was asked to come to the front
        Unavailable,  // no lock could be made in any folder (none there, none writable): run unguarded
        Unresponsive, // a live process holds the lock but no copy answers: the caller says so and ends
        Busy,         // the first copy took the request but did not read it (a crash report is open, or it
                      // hangs): the caller says so and ends
    };

    // Name: the lock's and the socket's base name (tests use their own). Folder: where both live;
    // empty means the user's runtime folder with its fallbacks (DefaultFolders).
    explicit SingleInstance(QString name = DefaultName(), QString folder = QString(), QObject* parent = nullptr);
    // The folders in the order they are tried: the first that takes the lock file holds it. A
    // folder after the first is made (owner-only) when it is tried.
    SingleInstance(QString name, QStringList folders, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock or, when another copy has it, sends that copy the activation request. When no
    // copy answers, the lock is stale (a crash between its creation and its first write leaves it
    // empty; a copy on another host shares no runtime folder) and is taken over, unless a live
    // process still holds it. Call once.
    Result CheckInstance();
    // The message for Unresponsive.
    QString UnresponsiveMessage() const;
    // The message for Busy.
    static QString BusyMessage();
    // Why folders, locks or sockets met in CheckInstance were passed over (another account's, a
    // link, one that can't be made owner-only), one line each; empty when none was.
    QStringList PassedOver() const { return passedOver_; }

    // In the folder that decided (after CheckInstance), else the first.
    QString LockFilePath() const;
    QString ServerPath() const;
    // False when the lock was taken but the socket could not listen (activation then cannot arrive).
    bool IsListening() const;

    // How long a new copy keeps trying to reach the first one before it takes the lock as stale: the
    // first copy may hold the lock a moment before it listens. Tests shorten it.
    struct Retries {
        int attempts = 20;
        int pauseMs = 100;
    };
    void SetRetries(Retries retries) { retries_ = retries; }

    static QString DefaultName();
    // The runtime folder, then "/dev/shm/<name>-<uid>", then "<data folder>/<name>/run": a full
    // runtime or temporary folder leaves the program guarded all the same.
    static QStringList DefaultFolders(const QString& name);
    // The one request the first copy honours.
    static QByteArray RequestToken();

signals:
    void activateRequested();

private:
    enum class Answer { Read, NotRead, NoCopy, Foreign };
    void AcceptConnections();
    Answer SendRequest();
    void PassOver(const QString& why);
    // A lock file at the name that is not the clerk's own plain file: noted, and in the clerk's own
    // folder removed (it is in the way of ours). True when it was there.
    bool ForeignLockFile(bool remove);
    // Takes the lock in folder_ or asks its holder; Unavailable when no lock file can be made there.
    Result CheckFolder();
    // A copy that started while an earlier folder took nothing holds its lock in a later one.
    Result AskLaterHolders(int taken);

    QString name_;
    QStringList folders_;
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    Retries retries_;
    QStringList passedOver_;
};

// Restores a minimised window (keeping a maximised state), raises it and gives it focus. A hidden
// window is left hidden.
void BringToFront(QWidget* window);

} // namespace qm
