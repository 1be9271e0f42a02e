#pragma once
// Redirecting code of the process to the component's own routines, three ways: an inline detour
// of a procedure's first instructions through a trampoline, a patch of the global offset tables of
// the loaded modules, and a patch of a slot of a C++ method table. Everything is undone last first
// by RemoveCodeHooks. x86-64 only: the process is built for nothing else.
//
// No page is left writable and executable: code is written with the page's old protection put
// back afterwards, trampolines are written while only writable and then made read and execute.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::crash {

class EHookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The procedure to hook is null.
class EProcNull : public EHookError {
public:
    using EHookError::EHookError;
};
// Kept for the hierarchy only: the shared area below 2 GB of the old 16-bit-compatible Windows
// systems has no counterpart in a Linux process, so nothing raises it.
class ESharedArea : public EHookError {
public:
    using EHookError::EHookError;
};
// The hook could not be set (not code, not decodable, no room for the trampoline, nothing to patch).
class EHookingError : public EHookError {
public:
    using EHookError::EHookError;
};

// What the hooking unit needs to know of one 64-bit instruction.
struct CodeInstruction {
    int Length = 0;
    int BranchOffset = -1; // where a relative branch's displacement sits
    int BranchSize = 0;    // 1 or 4
    bool Call = false;     // E8
    bool EndsFlow = false; // ret, unconditional jump, int3, ud2
    int RipOffset = -1;    // where a RIP-relative operand's 32-bit displacement sits
};
// Decodes one instruction of 64-bit code (legacy, REX, VEX, EVEX and XOP forms); false when the
// bytes are not one it knows or run past available.
bool DecodeCodeInstruction(const uint8_t* code, size_t available, CodeInstruction& out);
// The same on the process's memory, read safely.
bool GetInstructionLength(const void* address, int& length);
// Bytes up to and including the first return (C2 to CB) within maxSize, else maxSize.
int GetCodeSize(const void* address, int maxSize);

// Writes code at dest: each page gets write access for the copy and its own protection back, and
// the instruction cache is flushed; writes into code and tables are made one at a time. False when
// a page is not mapped or can't be written.
bool WriteCode(void* dest, const void* source, size_t size);
// The 5-byte E9 jump from "from" to "to"; false when to is out of a 32-bit displacement's reach.
bool WriteJump(void* from, const void* to);

// An inline detour: the first whole instructions of target (at least the jump) move to a
// trampoline, relocated, and target jumps to newProc. Returns the trampoline, which runs the
// original procedure; when original is given, the trampoline is stored there (atomically) before
// the first byte of the jump is written, so that a replacement that calls it works from the first
// call on. Both addresses are first followed through an import stub (an entry of a module's
// linkage-table sections). A target hooked already gives its trampoline again. The procedure's
// extent comes from its module's symbol tables: a loop whose head is among the moved bytes moves
// whole; a procedure shorter than the jump, one no table names, a trampoline and code that can't be
// moved are refused. The other threads are held still while the bytes are written (one about to
// run a moved instruction goes on in the trampoline); when one can't be held the hook is refused.
// Where the change fits one aligned 8- or 16-byte store, a thread blocked in a system call that
// returns outside the moved bytes is left alone (see StopThreads.h): its wait is not cut short.
// Throws EProcNull or EHookingError; a refused hook leaves the process as it was.
void* HookProcedure(void* target, void* newProc, const std::string& name, void** original = nullptr);
// The export procName of the loaded module moduleName ("" for the program; others by path or file
// name), when address is null: only the module's own definition counts, not one of a library it
// depends on. Without newProc returns that address; with it hooks it (HookProcedure, named
// procName) and returns the trampoline. Null when there is no address.
void* HookModuleProcedure(void* address, const std::string& moduleName, const std::string& procName,
                          void* newProc = nullptr);
// Restores the original bytes of the detour whose target, stub or trampoline this is (the other
// threads held still); false when none. The trampoline stays valid: it leads to the original.
bool UnhookProcedure(void* targetOrTrampoline);

// The ELF header of a module, when it is readable and sound; else null.
const void* GetElfHeader(const void* moduleBase);

// Replaces, in the loaded module named module ("" for the program), every global offset table entry
// (JUMP_SLOT and GLOB_DAT) of the symbol procName that holds oldProc, or that a lazy binding has
// not filled yet, by newProc. Each patch is recorded (undone at RemoveCodeHooks) unless
// dontRecord. Returns newProc when anything was patched, else null; unless silent, nothing patched
// (a module not loaded, damaged or without the import) throws EHookingError. dllName names the library the symbol
// belongs to, for the record.
void* PatchImport(const std::string& module, const std::string& dllName, void* oldProc, bool dontRecord, bool silent,
                  const std::string& procName, void* newProc);
// The real address of procName in the loaded library dllName into original, and PatchImport in
// every listed module that is loaded; true when any was patched.
bool HookImport(const std::vector<std::string>& moduleNames, const std::string& dllName, const std::string& procName,
                bool silent, void*& original, void* newProc);
// Patches in the module at base only (as dl_iterate_phdr gives it); what PatchImport does per module.
int PatchModuleImports(uintptr_t base, const std::string& procName, void* oldProc, void* newProc, bool record,
                       const std::string& dllName);
// One import to point elsewhere: the slots of Name that hold Old (or that a lazy binding has not
// filled yet) get New.
struct ImportRedirect {
    const char* Library;
    const char* Name;
    void* Old;
    void* New;
};
// Every listed import in the module at base, in one pass over its relocations; the count of slots
// patched, -1 when the module is not loaded or its tables are damaged.
int PatchModuleImportList(uintptr_t base, const ImportRedirect* wanted, size_t count, bool record);

// A slot of a method table inside a loaded module: newProc goes in, the previous value comes back
// (the recorded original when the slot holds newProc already). Null when the slot is not inside a
// loaded module or can't be written.
void* HookVirtualMethod(void** table, int index, void* newProc);
bool UnhookVirtualMethod(void** table, int index);

// Every import patch, every method slot and every detour back, last first.
void RemoveCodeHooks();

// The process's mappings read once for a run of hooks on this thread (an activation, the scan
// after a dlopen, the removal): each code or table write inside the scope takes the pages'
// protections from that one read. They are read again only when a write meets a page the read
// doesn't know, when the loader added or removed a module since, or when a page the read has
// writable lies in a module's read-only-after-relocation part (read while the module was still
// being loaded). Scopes nest: an inner one uses the outer one's read. Without a scope every write
// reads the mappings itself.
class MappingsSnapshot {
public:
    MappingsSnapshot();
    ~MappingsSnapshot();
    MappingsSnapshot(const MappingsSnapshot&) = delete;
    MappingsSnapshot& operator=(const MappingsSnapshot&) = delete;

private:
    bool owner_ = false;
};
// How many times this process has read /proc/self/maps for its hooks.
unsigned long MappingsReadCount();

} // namespace qm::crash
