#pragma once
// The online upgrade check as the main window starts it. Declared below both: the upgrade library
// implements it and the window holds one, while neither includes the other.
#include <functional>
#include <memory>

class QWidget;

namespace qm {

class UpgradeChecker {
public:
    virtual ~UpgradeChecker() = default;
    // Asks the update site whether a newer program is there and offers it; nothing while a check runs.
    virtual void Start() = 0;
    virtual bool Running() const = 0;
};

// Makes the check of one main window; the checker is destroyed with the window, which stops its
// transfers and drops their results.
using UpgradeCheckerFactory = std::function<std::unique_ptr<UpgradeChecker>(QWidget* window)>;

} // namespace qm
