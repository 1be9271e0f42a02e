#pragma once
// The window's door to the online upgrade. The upgrade (HTTPS, signatures, the file swap) is a
// library of its own, so the window library carries neither libcurl nor libcrypto: the program
// installs a factory at start, and without one a double click on the version panel does nothing.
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
void SetUpgradeCheckerFactory(UpgradeCheckerFactory factory);

} // namespace qm
