// The main window's part of the online upgrade: the version panel's double click starts the check
// that the program installed (see UpgradeChecker.h).
#include "mainwindow/Unit1.h"

#include "mainwindow/UpgradeChecker.h"

#include <QEvent>
#include <QLabel>

#include <memory>

namespace qm {

static UpgradeCheckerFactory& CheckerFactory() {
    static UpgradeCheckerFactory factory;
    return factory;
}

void SetUpgradeCheckerFactory(UpgradeCheckerFactory factory) { CheckerFactory() = std::move(factory); }

// Owned by the main window (a child object): watches the status panels' double clicks and keeps
// the check. Destroying it stops and joins the check's workers.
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
    std::unique_ptr<UpgradeChecker> checker;
};

} // namespace qm

void TForm1::InstallUpgradeCheck() { upgradeCheck_ = new qm::UpgradeCheck(this); }

bool TForm1::UpgradeCheckRunning() const {
    return upgradeCheck_ && upgradeCheck_->checker && upgradeCheck_->checker->Running();
}

void TForm1::StatusBDblClick(int panel) {
    if (panel == 2) StartUpgradeCheck();
}

void TForm1::StartUpgradeCheck() {
    if (!upgradeCheck_) return;
    auto& checker = upgradeCheck_->checker;
    if (!checker && qm::CheckerFactory()) checker = qm::CheckerFactory()(this);
    if (checker) checker->Start();
}
