#pragma once
// The program's start-up, shared by the program and its stand-in for tests and the start-up
// benchmark: the stand-in adds its test switches through the hooks; the program passes none.
#include <functional>

class QWidget;

namespace qm {

struct ProgramHooks {
    // Once the application object exists, before any window or file (also in the upgrade's helper mode).
    std::function<void()> Started;
    // Just before the main window shows for the first time.
    std::function<void(QWidget* window)> Showing;
};

// The program; with kVersionArg (UpgradeHelper.h) alone it prints its version and ends, without a
// window or a file.
int RunProgram(int argc, char** argv, const ProgramHooks& hooks = {});

} // namespace qm
