#pragma once
// Naming code addresses: the module's appended table first, then its DWARF (libdw), then the
// dynamic symbols (dladdr). Entry kinds: 4 line known, 3 unit known, 2 procedure only, 1 module
// only, 0 nothing.
#include "crash/core/Lists.h"

#include <cstdint>
#include <string>

namespace qm::crash {

struct ModuleSpan {
    uint64_t Base = 0; // first mapped byte of the module
    uint64_t Bias = 0; // load bias: runtime address - linked address
    uint64_t End = 0;
    std::string FileName;
};
// The loaded module holding the address; false when none does.
bool FindModule(uint64_t address, ModuleSpan& span);

// Fills entry (zeroed first) for address; false when nothing at all is known (kind 0).
bool GetLocationInfo(uint64_t address, TrivaneStackEntry& entry, uint32_t threadID = 0, bool exceptionThread = false,
                     uint8_t threadKind = 0);

// "ns::Class::method(int) const" -> class "ns::Class", procedure "method".
void SplitProcedureName(const std::string& qualified, std::string& className, std::string& procedure);
std::string Demangle(const char* name);

// Whether modules without a data block are looked up in their DWARF (on by default).
void SetOutsideDebugSources(bool enabled);

// Which source answered the last lookup on this thread (for tests): "table", "dwarf", "dladdr".
const char* LastLocationSource();

} // namespace qm::crash
