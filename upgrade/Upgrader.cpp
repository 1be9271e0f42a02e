#include "upgrade/Upgrader.h"

#include "platform/Messages.h"
#include "platform/core/SafeFile.h"
#include "print/Md5.h"
#include "upgrade/UpgradeConfig.h"
#include "upgrade/UpgradeHelper.h"
#include "upgrade/UpgradeHttp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace {

// Whole kilobytes; less than one is shown in bytes, so that a trickle of data never reads as none.
QString KBytes(qint64 bytes) {
    return bytes > 0 && bytes < 1024 ? QString::number(bytes) + QStringLiteral("Byte")
                                     : QString::number(bytes / 1024) + QStringLiteral("KByte");
}

qint64 NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString DownloadPrefix(const QString& program) {
    return QStringLiteral(".") + QFileInfo(program).fileName() + QStringLiteral(".download-");
}

// Makes the downloaded file durable and executable, then gives it the name the helper expects.
// The download keeps its own named, locked file (the getter writes it by name and a later check
// sweeps what a killed download left); only the placement goes through the common save path.
bool InstallDownload(QTemporaryFile& file, const QString& target, int* err) {
    if (!file.flush()) {
        *err = EIO;
        return false;
    }
    if (!qm::SyncAndRenameFile(QFile::encodeName(file.fileName()).toStdString(),
                               QFile::encodeName(target).toStdString(), err, 0755))
        return false;
    file.setAutoRemove(false);
    file.close();
    return true;
}

} // namespace

namespace qm {

int SweepStaleDownloads(const QString& program) {
    const QFileInfo info(program);
    const QDir dir(info.absolutePath());
    int removed = 0;
    for (const QString& name : dir.entryList({DownloadPrefix(program) + QLatin1Char('*')},
                                             QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        // A running download holds its file locked; only our own plain files go.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace qm

UpgradeHandOverRunner& UpgradeHandOver() {
    static UpgradeHandOverRunner h{[](const QString& program, qint64 pid) {
                                       // The same executable in its helper mode, with an argument list (no shell).
                                       return QProcess::startDetached(
                                           QCoreApplication::applicationFilePath(),
                                           {qm::kApplyUpgradeArg, program, QString::number(pid)},
                                           QFileInfo(program).absolutePath());
                                   },
                                   [] { QCoreApplication::exit(0); }};
    return h;
}

TFormUpgrader::TFormUpgrader(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("软件升级"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    lblTSize = new QLabel(QStringLiteral("文件大小："), this);
    LblTSizeValue = new QLabel(this);
    Label1 = new QLabel(QStringLiteral("已经下载："), this);
    lblReaded = new QLabel(this);
    pbUpgrader = new QProgressBar(this);
    pbUpgrader->setTextVisible(false);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    LblWaiting = new QLabel(this);
    LblWaiting->setObjectName(QStringLiteral("LblWaiting"));
    LblWaiting->setWordWrap(true);
    LblWaiting->hide();
    waitTimer_ = new QTimer(this);
    waitTimer_->setInterval(500);
    connect(waitTimer_, &QTimer::timeout, this, [this] { ShowWaiting(); });
    HTTPGet1 = new THTTPGet(this);
    lblTSize->setObjectName(QStringLiteral("lblTSize"));
    LblTSizeValue->setObjectName(QStringLiteral("LblTSizeValue"));
    Label1->setObjectName(QStringLiteral("Label1"));
    lblReaded->setObjectName(QStringLiteral("lblReaded"));
    pbUpgrader->setObjectName(QStringLiteral("pbUpgrader"));
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto* grid = new QGridLayout;
    grid->addWidget(lblTSize, 0, 0);
    grid->addWidget(LblTSizeValue, 0, 1);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(lblReaded, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnCancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(pbUpgrader);
    outer->addWidget(LblWaiting);
    outer->addLayout(buttons);
    setFixedWidth(360);
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    FormCreate();
}

TFormUpgrader::~TFormUpgrader() {
    // Stop the workers before the file they write goes.
    HTTPGet1->Abort();
    signature_.reset();
    StopCheck();
}

void TFormUpgrader::StopCheck() {
    checkStop_ = true;
    if (check_.joinable()) check_.join();
    // A new program whose check did not end is never used.
    if (checking_) QFile::remove(program_ + QStringLiteral(".new"));
    checking_ = false;
}

void TFormUpgrader::FormCreate() {
    program_ = qm::UpgradeProgramPath();
    // A ".new" from an earlier attempt is never used.
    QFile::remove(program_ + QStringLiteral(".new"));

    // A private file beside the program (same file system, so the last rename is atomic).
    const QFileInfo info(program_);
    download_ = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                                 QStringLiteral(".download-XXXXXX"));
    if (!download_->open()) download_.reset();
    // Held while this window lives, so that a later check sweeps only what a killed download left.
    if (download_) ::flock(download_->handle(), LOCK_EX | LOCK_NB);

    HTTPGet1->URL = qm::UpgradeProgramUrl();
    HTTPGet1->Agent = qm::kUpgradeAgent;
    HTTPGet1->BinaryData = true;
    HTTPGet1->UseCache = false;
    HTTPGet1->MaxBytes = qm::kUpgradeProgramMaxBytes;
    HTTPGet1->FileName = download_ ? download_->fileName() : QString();
    HTTPGet1->OnProgress = [this](THTTPGet* s, qint64 t, qint64 r) { HTTPGet1Progress(s, t, r); };
    HTTPGet1->OnDoneFile = [this](THTTPGet* s, const QString& f, qint64 n) { HTTPGet1DoneFile(s, f, n); };
    HTTPGet1->OnError = [this](THTTPGet* s) { HTTPGet1Error(s); };
}

void TFormUpgrader::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFormUpgrader::FormShow() {
    if (!download_) {
        Fail(qm::kUpgradeDownloadError);
        return;
    }
    lastDataMs_ = startMs_ = NowMs();
    // The transfer's cap, and so its time limit: the size the signed information gives, else one
    // from the running program's size.
    HTTPGet1->MaxBytes = ExpectedSize > 0 ? ExpectedSize : qm::UpgradeDownloadCap();
    waitTimer_->start();
    HTTPGet1->GetFile();
}

void TFormUpgrader::ShowWaiting() {
    if (finished_ || !HTTPGet1->Busy()) {
        waitTimer_->stop();
        LblWaiting->hide();
        return;
    }
    const qint64 now = NowMs();
    const int waited = static_cast<int>((now - lastDataMs_) / 1000);
    const qint64 elapsed = (now - startMs_) / 1000;
    // Nothing for a while: say that it waits. Data too slow to end within the transfer's limit: say
    // so, and when it gives up.
    if (waited >= qm::kUpgradeWaitNoticeSeconds) {
        LblWaiting->setText(QStringLiteral("正在等待升级网站的数据，已经等待%1秒；再过%2秒仍没有数据就放弃下载。")
                                .arg(waited)
                                .arg(std::max(0, qm::kHttpStallSeconds - waited)));
        LblWaiting->show();
        return;
    }
    const qint64 limit = qm::HttpTransferLimits().SecondsFor(totalSize_);
    if (totalSize_ > 0 && elapsed >= qm::kUpgradeWaitNoticeSeconds &&
        elapsed * totalSize_ > limit * std::max<qint64>(readed_, 1)) {
        LblWaiting->setText(QStringLiteral("下载速度太慢，已经下载%1（共%2）；再过%3秒仍没有下载完就放弃下载。")
                                .arg(KBytes(readed_), KBytes(totalSize_))
                                .arg(std::max<qint64>(0, limit - elapsed)));
        LblWaiting->show();
        return;
    }
    LblWaiting->hide();
}

void TFormUpgrader::HTTPGet1Progress(THTTPGet*, qint64 totalSize, qint64 readed) {
    lastDataMs_ = NowMs();
    totalSize_ = totalSize;
    readed_ = readed;
    if (totalSize > 0) pbUpgrader->setMaximum(static_cast<int>(std::min<qint64>(totalSize, INT_MAX)));
    if (LblTSizeValue->text().isEmpty() && totalSize >= 0) LblTSizeValue->setText(KBytes(totalSize));
    lblReaded->setText(KBytes(readed));
    pbUpgrader->setValue(static_cast<int>(std::min<qint64>(readed, pbUpgrader->maximum())));
}

void TFormUpgrader::HTTPGet1DoneFile(THTTPGet*, const QString& fileName, qint64) {
    Md5Digest digest{};
    if (!MD5File(fileName, digest) ||
        MD5DigestToHex(digest).compare(ExpectedDigest.trimmed(), Qt::CaseInsensitive) != 0) {
        Fail(qm::kUpgradeDigestError, true);
        return;
    }
    // The digest only guards the transfer; the signature says the file is the vendor's.
    HttpRequest r;
    r.Agent = qm::kUpgradeAgent;
    r.URL = qm::UpgradeProgramUrl() + qm::kSignatureSuffix;
    r.MaxBytes = qm::kUpgradeSignatureMaxBytes;
    signature_ = std::make_unique<THttpThread>(std::move(r));
    signature_->Start(this, [this](const HttpResult& result) { SignatureDone(result); });
}

void TFormUpgrader::SignatureDone(const HttpResult& result) {
    if (finished_) return;
    if (!result.Success) {
        Fail(qm::kUpgradeDownloadError);
        return;
    }
    if (!download_ || !qm::VerifyUpgradeFileSignature(download_->fileName(), result.Result)) {
        Fail(qm::kUpgradeSignatureError);
        return;
    }
    const QString target = program_ + QStringLiteral(".new");
    int err = 0;
    if (!InstallDownload(*download_, target, &err)) {
        Fail(qm::kUpgradeDownloadError + QLatin1Char('\n') + QString::fromStdString(qm::FileErrorText(err)));
        return;
    }
    // No handle of ours may stay open for writing: the new program could not be started ("busy").
    download_.reset();
    // The swap goes ahead only for a program of this machine that starts and is the version offered;
    // the window stays responsive (and can cancel) meanwhile.
    waitTimer_->stop();
    LblWaiting->setText(QStringLiteral("正在检查下载的新版程序……"));
    LblWaiting->show();
    checking_ = true;
    checkStop_ = false;
    check_ = std::thread([this, target, version = ExpectedVersion] {
        QString why;
        const qm::NewProgramCheck result =
            qm::CheckNewProgram(target, version, qm::UpgradeWaitTimes().VersionMs, &why, &checkStop_);
        QMetaObject::invokeMethod(
            this, [this, result, why] { CheckDone(static_cast<int>(result), why); }, Qt::QueuedConnection);
    });
}

void TFormUpgrader::CheckDone(int result, const QString& why) {
    if (check_.joinable()) check_.join();
    if (!checking_ || finished_) return;
    checking_ = false;
    LblWaiting->hide();
    const QString target = program_ + QStringLiteral(".new");
    if (static_cast<qm::NewProgramCheck>(result) != qm::NewProgramCheck::Ok) {
        QFile::remove(target);
        Fail(why + QStringLiteral("，没有升级，旧版程序保持不变。"));
        return;
    }
    finished_ = true;
    if (!UpgradeHandOver().StartHelper(program_, QCoreApplication::applicationPid())) {
        // Nothing runs the swap; the next attempt deletes the ".new".
        QFile::remove(target);
        qm::ShowWarning(QStringLiteral("升级程序无法启动，升级没有完成。"));
        accept();
        return;
    }
    handedOver_ = true;
    accept();
    UpgradeHandOver().Terminate();
}

void TFormUpgrader::HTTPGet1Error(THTTPGet* sender) {
    // The reason goes on a second line: the network, the certificate, a stall.
    const QString reason = sender ? sender->LastResult().Reason : QString();
    Fail(reason.isEmpty() ? qm::kUpgradeDownloadError : qm::kUpgradeDownloadError + QLatin1Char('\n') + reason);
}

void TFormUpgrader::Fail(const QString& message, bool plain) {
    if (finished_) return;
    finished_ = true;
    download_.reset(); // removes the partial or rejected file
    waitTimer_->stop();
    if (plain || message.startsWith(qm::kUpgradeCheckError)) qm::ShowInformation(message);
    else qm::ShowWarning(message);
    reject();
}

void TFormUpgrader::BtnCancelClick() {
    HTTPGet1->OnProgress = nullptr;
    HTTPGet1->OnError = nullptr;
    HTTPGet1->OnDoneFile = nullptr;
    HTTPGet1->Abort();
    signature_.reset();
    StopCheck();
    finished_ = true;
    download_.reset();
    QDialog::reject();
}

void TFormUpgrader::reject() {
    // Escape cancels like the button; a failure closes through here after finishing.
    if (!finished_) {
        BtnCancelClick();
        return;
    }
    QDialog::reject();
}

void ShowUpgrader(const QString& expectedDigest, const QString& expectedVersion, qint64 expectedSize, QWidget* parent) {
    TFormUpgrader form(parent);
    form.ExpectedDigest = expectedDigest;
    form.ExpectedVersion = expectedVersion;
    form.ExpectedSize = expectedSize;
    form.exec();
}
