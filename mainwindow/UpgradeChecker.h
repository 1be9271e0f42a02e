#pragma once
// The window's door to the online upgrade. The upgrade (HTTPS, signatures, the file swap) is a
// library of its own, so the window library carries neither libcurl nor libcrypto: the program
// installs a factory at start, and without one a double click on the version panel does nothing.
#include "platform/UpgradeChecker.h"

namespace qm {

void SetUpgradeCheckerFactory(UpgradeCheckerFactory factory);

} // namespace qm
