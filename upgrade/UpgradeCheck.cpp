#include "upgrade/UpgradeCheck.h"

#include "platform/Messages.h"
#include "print/Md5.h"
#include "upgrade/UpgradeConfig.h"
#include "upgrade/UpgradeHttp.h"
#include "upgrade/Upgrader.h"

#include <QObject>
#include <QWidget>

namespace {

HttpRequest InfoRequest(const QString& url, qint64 maxBytes) {
    HttpRequest r;
    r.AcceptTypes = QStringLiteral("*/*");
    r.Agent = qm::kUpgradeAgent;
    r.URL = url;
    r.MaxBytes = maxBytes;
    return r;
}

} // namespace

namespace qm {

OnlineUpgradeCheck::OnlineUpgradeCheck(QWidget* window) : window_(window), receiver_(std::make_unique<QObject>()) {}

// The transfers stop and join before their receiver goes (members end in reverse order).
OnlineUpgradeCheck::~OnlineUpgradeCheck() = default;

void OnlineUpgradeCheck::Start() {
    if (busy_) return;
    busy_ = true;
    // What a download killed with the program left beside it goes now.
    SweepStaleDownloads(UpgradeProgramPath());
    signature_.reset();
    info_ = std::make_unique<THttpThread>(InfoRequest(UpgradeInfoUrl(), kUpgradeInfoMaxBytes));
    info_->Start(receiver_.get(), [this](const HttpResult& info) {
        if (!info.Success) {
            InfoDone(info, HttpResult());
            return;
        }
        signature_ =
            std::make_unique<THttpThread>(InfoRequest(UpgradeInfoUrl() + kSignatureSuffix, kUpgradeSignatureMaxBytes));
        signature_->Start(receiver_.get(), [this, info](const HttpResult& signature) { InfoDone(info, signature); });
    });
}

void OnlineUpgradeCheck::InfoDone(const HttpResult& info, const HttpResult& signature) {
    // The busy flag is cleared however this ends.
    struct Clear {
        bool& busy;
        ~Clear() { busy = false; }
    } clear{busy_};

    // No connection, a site that can't be trusted or no valid answer: say so, and why.
    if (!info.Success) {
        ShowWarning(kUpgradeCheckError + QLatin1Char('\n') + info.Reason);
        return;
    }
    if (!signature.Success && signature.Status == 0 && !signature.Reason.isEmpty()) {
        ShowWarning(kUpgradeCheckError + QLatin1Char('\n') + signature.Reason);
        return;
    }
    const QString expected = InfoValue(info.Result, QStringLiteral("MD5String"));
    // An unsigned or wrongly signed file is no information.
    if (!signature.Success || !VerifyUpgradeSignature(info.Result, signature.Result) || expected.isEmpty()) {
        ShowInformation(QStringLiteral("未能取得升级文件信息!"));
        return;
    }
    Md5Digest own{};
    const bool ownRead = MD5File(UpgradeProgramPath(), own);
    const QString version = InfoValue(info.Result, QStringLiteral("Version"));
    // Hex digits compare in either case. Only a newer version is offered: an old signed pair
    // replayed by someone on the way (the running version, an older one, or one without a
    // version) offers nothing.
    if ((ownRead && MD5DigestToHex(own).compare(expected, Qt::CaseInsensitive) == 0) || version.isEmpty() ||
        CompareVersions(version, ProgramVersion()) <= 0) {
        ShowInformation(QStringLiteral("没有发现新版本!"));
        return;
    }
    // The size, when the information gives one, limits the download in bytes and time.
    bool sized = false;
    const qint64 size = InfoValue(info.Result, QStringLiteral("Size")).toLongLong(&sized);
    if (AskYesNo(QStringLiteral("发现新版本，是否需要升级？")))
        ShowUpgrader(expected, version, sized && size > 0 ? size : -1, window_);
}

std::unique_ptr<UpgradeChecker> MakeOnlineUpgradeCheck(QWidget* window) {
    return std::make_unique<OnlineUpgradeCheck>(window);
}

} // namespace qm
