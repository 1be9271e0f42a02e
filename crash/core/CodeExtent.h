#pragma once
// What the module file says about an address of code: whether it lies in a procedure linkage
// table (an import stub) and which procedure holds it (the symbol tables' sizes). The inline detour
// decides by these, never by the shape of the bytes.
#include <cstddef>
#include <cstdint>

namespace qm::crash {

struct CodeExtent {
    bool InModule = false; // inside a loaded module (false: code made at run time)
    bool InStub = false;   // inside a .plt, .plt.sec or .plt.got section
    uintptr_t Start = 0;   // the procedure (or the stub) holding the address; End 0 when unknown
    uintptr_t End = 0;
};

// withProcedure false: only whether it is a stub (the symbol tables are not read).
CodeExtent DescribeCode(const void* address, bool withProcedure = true);

// Between these, on one thread, the module files DescribeCode reads stay open: a run of hooks
// opens each module's file once. Calls nest; the outermost end closes them.
void KeepCodeFilesOpen();
void CloseKeptCodeFiles();

} // namespace qm::crash
