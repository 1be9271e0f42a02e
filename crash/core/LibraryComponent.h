#pragma once
// The component's side in a library that carries its own copy of it (linked from qm_crash_module):
// the library's options come from the block appended to its own file and are published under the
// library's name (SharedOptions.h), so that the program's report of an exception or fault in the
// library uses them. The program's component (found by its exports) catches for the whole
// process: the library installs no hooks or handlers of its own and hands what it catches to the
// program through the exported entry. Without such a program the library's copy stays off: a
// report needs the program's helper.
#include "crash/core/Options.h"

#include <exception>
#include <string>

namespace qm::crash {

// Run from the library's initialization; whether it is on. The library is the one this copy is
// linked into (its code is hidden); the address is only asked when that can't be found.
bool ActivateLibraryComponent(const void* addressInLibrary);
// The finalization: the mapping's name goes.
void DeactivateLibraryComponent();
bool LibraryComponentActive();
// Why the library's copy is off, why the program reports with its own options (the mapping could
// not be made), or that a change could not be published; empty when none of these.
const std::string& LibraryComponentNote();
// The library's live options, null while its copy is off. A change (one setter, or several between
// BeginUpdate and EndUpdate) is published to the library's mapping at once, so the program's report
// of the library's next exception or fault follows it. Only the library's own code should change
// them, from one thread at a time.
TTrivaneModuleOptionsEx* LibraryOptions();
// The name of the library's mapping, empty when it has none.
std::string LibraryOptionsName();
// Hands a caught exception to the program's component with the library's handle; true when it
// was reported there (the caller shows nothing more).
bool HandLibraryExceptionToHost(std::exception_ptr e);

} // namespace qm::crash
