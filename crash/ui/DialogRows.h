#pragma once
// The rows of the detailed dialog's list pages made from the collected lists.
#include "crash/ui/CrashDialogs.h"

namespace qm::crash {

struct TrivaneStackEntry;
struct TTrivaneModuleInfo;
struct TTrivaneProcessInfo;

// A frame row: address (at least 8 hex digits), module, unit, class, procedure, and the line as
// "N[offset]" (empty for line 0).
CrashStackRow StackFrameRow(const TrivaneStackEntry& e);
// A block row (a thread or a leak) with the caption the report text gives it.
CrashStackRow StackBlockRow(const std::string& caption, int data);
CrashModuleRow ModuleRow(const TTrivaneModuleInfo& m);
CrashProcessRow ProcessRow(const TTrivaneProcessInfo& p);

} // namespace qm::crash
