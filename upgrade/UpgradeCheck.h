#pragma once
// The check behind the version panel's double click: fetches the update site's information file
// and its signature, and offers a newer signed program.
#include "platform/UpgradeChecker.h"

#include <memory>

class QObject;
class QWidget;
class THttpThread;
struct HttpResult;

namespace qm {

class OnlineUpgradeCheck final : public UpgradeChecker {
public:
    explicit OnlineUpgradeCheck(QWidget* window);
    ~OnlineUpgradeCheck() override;

    void Start() override;
    bool Running() const override { return busy_; }
    // The information file and its signature have arrived (or failed).
    void InfoDone(const HttpResult& info, const HttpResult& signature);

private:
    QWidget* window_;
    // Receives the transfers' results on the GUI thread; gone with this object.
    std::unique_ptr<QObject> receiver_;
    bool busy_ = false;
    std::unique_ptr<THttpThread> info_;
    std::unique_ptr<THttpThread> signature_;
};

// The factory the program hands to the main window.
std::unique_ptr<UpgradeChecker> MakeOnlineUpgradeCheck(QWidget* window);

} // namespace qm
