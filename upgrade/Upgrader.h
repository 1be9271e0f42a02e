#pragma once
// The upgrade window: downloads the new program beside the running one, checks its digest and
// signature, keeps it as "<program>.new", checks that it starts as the version offered, then hands
// over to the helper mode of this executable.
#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QTemporaryFile;
class QTimer;
class THTTPGet;
class THttpThread;
struct HttpResult;

// How the window hands over and ends the program; tests replace them.
struct UpgradeHandOverRunner {
    // Starts this executable as "--apply-upgrade <program> <pid>"; false when it could not start.
    std::function<bool(const QString& program, qint64 pid)> StartHelper;
    std::function<void()> Terminate;
};
UpgradeHandOverRunner& UpgradeHandOver();

class TFormUpgrader : public QDialog {
    Q_OBJECT
public:
    explicit TFormUpgrader(QWidget* parent = nullptr);
    ~TFormUpgrader() override;

    void FormCreate();
    void FormShow();
    void HTTPGet1Progress(THTTPGet* sender, qint64 totalSize, qint64 readed);
    void HTTPGet1DoneFile(THTTPGet* sender, const QString& fileName, qint64 fileSize);
    void HTTPGet1Error(THTTPGet* sender);
    void BtnCancelClick();

    QString ExpectedDigest;  // lower- or upper-case hex MD5 of the new program
    QString ExpectedVersion; // what the new program answers to a version query
    // The new program's size in bytes as the signed information gives it; -1 when it gives none. A
    // transfer is limited (in bytes and in time) by it, else by UpgradeDownloadCap().
    qint64 ExpectedSize = -1;

    QLabel* lblTSize = nullptr;
    QLabel* LblTSizeValue = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblReaded = nullptr;
    QProgressBar* pbUpgrader = nullptr;
    QPushButton* BtnCancel = nullptr;
    QLabel* LblWaiting = nullptr; // shown while the site sends nothing
    THTTPGet* HTTPGet1 = nullptr;

    // "<program>.new" was written and the helper started.
    bool HandedOver() const { return handedOver_; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void SignatureDone(const HttpResult& result);
    void CheckDone(int result, const QString& why);
    void StopCheck();
    void ShowWaiting();
    void Fail(const QString& message, bool plain = false);
    QString program_;
    std::unique_ptr<QTemporaryFile> download_;
    std::unique_ptr<THttpThread> signature_;
    // The new program's version query runs on a thread of its own: it may take seconds or hang.
    std::thread check_;
    std::atomic<bool> checkStop_{false};
    bool checking_ = false;
    QTimer* waitTimer_ = nullptr;
    qint64 lastDataMs_ = 0;
    qint64 startMs_ = 0;
    qint64 totalSize_ = -1;
    qint64 readed_ = 0;
    bool shown_ = false;
    bool finished_ = false;
    bool handedOver_ = false;
};

// Opens the upgrade window modally for the expected digest, version and size (-1: not given).
void ShowUpgrader(const QString& expectedDigest, const QString& expectedVersion, qint64 expectedSize = -1,
                  QWidget* parent = nullptr);

namespace qm {
// Removes the partial downloads ("." + the program's name + ".download-*") beside Program that no
// running download holds; returns how many went.
int SweepStaleDownloads(const QString& program);
// After this many seconds without data the window says it is waiting, and how long until it gives
// up; after this many seconds of data too slow to end within the limit, that it is too slow.
inline constexpr int kUpgradeWaitNoticeSeconds = 3;
inline const QString kUpgradeDownloadError = QStringLiteral("下载文件过程中发生错误。");
inline const QString kUpgradeCheckError = QStringLiteral("升级网站暂时不能访问或者下载数据时发生错误");
inline const QString kUpgradeDigestError = QStringLiteral(
    "下载的新版程序与升级信息中的MD5校验码不符（文件在下载中出错或被改动），没有升级，旧版程序保持不变。");
inline const QString kUpgradeSignatureError =
    QStringLiteral("下载的新版程序没有通过签名检查（不是发布者签名的程序），没有升级，旧版程序保持不变。");
} // namespace qm
