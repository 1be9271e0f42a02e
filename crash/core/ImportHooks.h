#pragma once
// The run-time hooks for the modules the program's own definitions of __cxa_throw, __cxa_end_catch,
// pthread_create and pthread_exit don't reach (a library loaded with RTLD_DEEPBIND binds them to its
// own dependencies first): their global offset table entries are pointed at the program's
// definitions, at activation and after every later dlopen or dlmopen into the program's own
// namespace (the C library's dlopen and dlmopen are detoured).
// A CGI program's standard output is kept as the last HTML page (the C library's write, writev and
// sendfile are detoured: its own stdio and the C++ streams write through them as well; a duplicate
// of the descriptor counts as standard output).
#include <cstddef>
#include <string>
#include <vector>

namespace qm::crash {

// Installs the hooks. A hook that can't be set (a thread that can't be held, code that can't
// take a detour) is left out alone: what it serves is named in RuntimeHookRefusals, the rest is
// in. Does nothing when they are in already.
void InstallRuntimeHooks(bool keepStandardOutput);
// "what goes unseen: why" for each hook the last installation left out; empty when all are in.
std::vector<std::string> RuntimeHookRefusals();
// Patches the modules loaded since the last scan (dlopen's detour calls it).
void HookNewModules();
bool RuntimeHooksInstalled();
// Takes every hook out again (the finalization; RemoveCodeHooks with them).
void RemoveRuntimeHooks();

// What a CGI program wrote to its standard output so far (its header lines included), at most
// the first kLastPageCap bytes. Safe in a signal handler.
constexpr size_t kLastPageCap = 1 << 20;
const char* LastPageData(size_t& size);
void ClearLastPage();
// The page without the CGI header lines (up to the first blank line, when the output starts with
// header lines).
size_t LastPageBodyOffset(const char* data, size_t size);

} // namespace qm::crash
