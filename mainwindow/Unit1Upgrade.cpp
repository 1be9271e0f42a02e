// The main window's part of the online upgrade: the version panel's double click, the check of
// the update site's information file, and the offer.
#include "mainwindow/Unit1.h"

#include "mainwindow/UpgradeConfig.h"
#include "mainwindow/UpgradeHttp.h"
#include "mainwindow/Upgrader.h"
#include "platform/Messages.h"
#include "print/Md5.h"

#include <QEvent>
#include <QLabel>

#include <memory>

namespace qm {

// Owned by the main window (a child object): watches the status panels' double clicks and keeps
// the running check. Destroying it stops and joins the check's workers.
class UpgradeCheck : public QObject {
public:
    explicit UpgradeCheck(TForm1* form) : QObject(form), form_(form) {
        for (QLabel* panel : form->StatusB)
            if (panel) panel->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick)
            for (int i = 0; i < TForm1::kStatusPanels; ++i)
                if (watched == form_->StatusB[static_cast<size_t>(i)]) form_->StatusBDblClick(i);
        return QObject::eventFilter(watched, event);
    }

    TForm1* form_;
    bool busy = false;
    std::unique_ptr<THttpThread> info;
    std::unique_ptr<THttpThread> signature;
};

} // namespace qm

namespace {

THttpRequest InfoRequest(const QString& url, qint64 maxBytes) {
    THttpRequest r;
    r.AcceptTypes = QStringLiteral("*/*");
    r.Agent = qm::kUpgradeAgent;
    r.URL = url;
    r.MaxBytes = maxBytes;
    return r;
}

} // namespace

void TForm1::InstallUpgradeCheck() { upgradeCheck_ = new qm::UpgradeCheck(this); }

bool TForm1::UpgradeCheckRunning() const { return upgradeCheck_ && upgradeCheck_->busy; }

void TForm1::StatusBDblClick(int panel) {
    if (panel == 2) StartUpgradeCheck();
}

void TForm1::StartUpgradeCheck() {
    qm::UpgradeCheck* c = upgradeCheck_;
    if (!c || c->busy) return;
    c->busy = true;
    // What a download killed with the program left beside it goes now.
    qm::SweepStaleDownloads(qm::UpgradeProgramPath());
    c->signature.reset();
    c->info = std::make_unique<THttpThread>(InfoRequest(qm::UpgradeInfoUrl(), qm::kUpgradeInfoMaxBytes));
    c->info->Start(c, [this, c](const THttpResult& info) {
        if (!info.Success) {
            UpgradeInfoDone(info, THttpResult());
            return;
        }
        c->signature = std::make_unique<THttpThread>(
            InfoRequest(qm::UpgradeInfoUrl() + qm::kSignatureSuffix, qm::kUpgradeSignatureMaxBytes));
        c->signature->Start(c, [this, info](const THttpResult& signature) { UpgradeInfoDone(info, signature); });
    });
}

void TForm1::UpgradeInfoDone(const THttpResult& info, const THttpResult& signature) {
    // The busy flag is cleared however this ends.
    struct Clear {
        qm::UpgradeCheck* c;
        ~Clear() {
            if (c) c->busy = false;
        }
    } clear{upgradeCheck_};

    // No connection, a site that can't be trusted or no valid answer: say so, and why.
    if (!info.Success) {
        qm::ShowWarning(qm::kUpgradeCheckError + QLatin1Char('\n') + info.Reason);
        return;
    }
    if (!signature.Success && signature.Status == 0 && !signature.Reason.isEmpty()) {
        qm::ShowWarning(qm::kUpgradeCheckError + QLatin1Char('\n') + signature.Reason);
        return;
    }
    const QString expected = qm::InfoValue(info.Result, QStringLiteral("MD5String"));
    // An unsigned or wrongly signed file is no information.
    if (!signature.Success || !qm::VerifyUpgradeSignature(info.Result, signature.Result) || expected.isEmpty()) {
        qm::ShowInformation(QStringLiteral("未能取得升级文件信息!"));
        return;
    }
    TMD5Digest own{};
    const bool ownRead = MD5File(qm::UpgradeProgramPath(), own);
    const QString version = qm::InfoValue(info.Result, QStringLiteral("Version"));
    // Hex digits compare in either case. Only a newer version is offered: an old signed pair
    // replayed by someone on the way (the running version, an older one, or one without a
    // version) offers nothing.
    if ((ownRead && MD5DigestToHex(own).compare(expected, Qt::CaseInsensitive) == 0) || version.isEmpty() ||
        qm::CompareVersions(version, qm::ProgramVersion()) <= 0) {
        qm::ShowInformation(QStringLiteral("没有发现新版本!"));
        return;
    }
    if (qm::AskYesNo(QStringLiteral("发现新版本，是否需要升级？"))) ShowUpgrader(expected, this);
}
