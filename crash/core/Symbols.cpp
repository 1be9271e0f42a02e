/*
 * Names a code address with the best source at hand. GetLocationInfo first finds the loaded module
 * through FindModule. It then tries that module's appended debug table, which is read once per
 * file and cached. Next it tries the whole process's DWARF through libdw, when outside sources are
 * enabled, and last the dynamic symbol from dladdr. The table and DWARF share one mutex, and each
 * answering source fills the entry through fill, whose Kind grows with how much is known.
 * SplitProcedureName turns a demangled name into class and procedure, and tLastSource records per
 * thread which source answered.
 */
#include "crash/core/Symbols.h"

#include "crash/core/CoreHelpers.h"
#include "crash/core/ModuleData.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <link.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace qm::crash {

namespace {

// Per thread, and reset to an empty string at the start of each GetLocationInfo, so a lookup that
// stops at the module alone reports no source.
thread_local const char* tLastSource = "";
// When false, GetLocationInfo skips fromDwarf and goes from the table straight to dladdr.
std::atomic<bool> gOutsideSources{true};

// Guards both the module cache and the one shared libdw session.
std::mutex gSymbolsMutex;
struct ModuleCacheEntry {
    // Set once the read was attempted, even when no table came of it, so a module without a data
    // block is not read again on every lookup.
    bool read = false;
    std::optional<DebugTable> table;
};
std::map<std::string, ModuleCacheEntry>& moduleCache() {
    static std::map<std::string, ModuleCacheEntry> m;
    return m;
}

// DWARF of the running process through libdw; remade when an address falls outside it.
struct ProcessDwarf {
    Dwfl* dwfl = nullptr;
    // Passed by address through callbacks.debuginfo_path; it stays null.
    char* debuginfoPath = nullptr;
    Dwfl_Callbacks callbacks{};
    ProcessDwarf() {
        callbacks.find_elf = dwfl_linux_proc_find_elf;
        callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
        callbacks.debuginfo_path = &debuginfoPath;
        refresh();
    }
    ~ProcessDwarf() {
        if (dwfl) dwfl_end(dwfl);
    }
    // Rebuilds the session from the process's current mappings, so a library loaded since the last
    // report is found. When the report fails, dwfl stays null and fromDwarf returns false at once.
    void refresh() {
        if (dwfl) dwfl_end(dwfl);
        dwfl = dwfl_begin(&callbacks);
        if (!dwfl) return;
        dwfl_report_begin(dwfl);
        if (dwfl_linux_proc_report(dwfl, getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
            dwfl_end(dwfl);
            dwfl = nullptr;
        }
    }
};

ProcessDwarf& processDwarf() {
    static ProcessDwarf d;
    return d;
}

std::string symbolsBaseName(const std::string& p) {
    size_t s = p.rfind('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

void fill(TrivaneStackEntry& e, const std::string& qualified, const std::string& file, uint32_t line,
          uint32_t firstLine) {
    SplitProcedureName(qualified, e.ClassName, e.ProcedureName);
    e.UnitName = symbolsBaseName(file);
    e.LineNumber = static_cast<int32_t>(line);
    int32_t off = firstLine && line ? static_cast<int32_t>(line) - static_cast<int32_t>(firstLine) : 0;
    e.LineOffset = off < 0 ? 0 : off;
    e.Kind = line ? 4 : !e.UnitName.empty() ? 3 : !e.ProcedureName.empty() ? 2 : 1;
}

bool fromTable(const ModuleSpan& span, uint64_t address, TrivaneStackEntry& e) {
    std::lock_guard lock(gSymbolsMutex);
    auto& entry = moduleCache()[span.FileName];
    if (!entry.read) {
        entry.read = true;
        if (auto block = ReadModuleData(span.FileName)) entry.table = DebugTable::Parse(block->DebugTable);
    }
    if (!entry.table) return false;
    // The table is keyed on linked addresses, so the load bias is taken off the runtime address.
    auto loc = entry.table->Find(address - span.Bias);
    if (!loc) return false;
    fill(e, loc->Procedure, loc->File, loc->Line, loc->FirstLine);
    tLastSource = "table";
    return true;
}

bool fromDwarf(uint64_t address, TrivaneStackEntry& e) {
    std::lock_guard lock(gSymbolsMutex);
    ProcessDwarf& pd = processDwarf();
    if (!pd.dwfl) return false;
    Dwfl_Module* mod = dwfl_addrmodule(pd.dwfl, address);
    // An address in no reported module gets one refresh, for a library loaded after the session
    // was built.
    if (!mod) {
        pd.refresh();
        if (!pd.dwfl || !(mod = dwfl_addrmodule(pd.dwfl, address))) return false;
    }
    Dwfl_Line* line = dwfl_module_getsrc(mod, address);
    if (!line) return false; // no line table: leave it to the symbols
    int lineNo = 0;
    const char* file = dwfl_lineinfo(line, nullptr, &lineNo, nullptr, nullptr, nullptr);
    const char* sym = dwfl_module_addrname(mod, address);
    uint32_t firstLine = 0;
    Dwarf_Addr bias = 0;
    if (Dwarf_Die* cu = dwfl_module_addrdie(mod, address, &bias)) {
        Dwarf_Die* scopes = nullptr;
        // Scopes come innermost first, so the first subprogram is the enclosing function and its
        // declaration line gives firstLine. The address is made relative to the unit's bias.
        int n = dwarf_getscopes(cu, address - bias, &scopes);
        for (int i = 0; i < n; ++i)
            if (dwarf_tag(&scopes[i]) == DW_TAG_subprogram) {
                int dl = 0;
                if (dwarf_decl_line(&scopes[i], &dl) == 0) firstLine = static_cast<uint32_t>(dl);
                break;
            }
        free(scopes);
    }
    fill(e, sym ? Demangle(sym) : std::string(), file ? file : "", static_cast<uint32_t>(lineNo > 0 ? lineNo : 0),
         firstLine);
    tLastSource = "dwarf";
    return true;
}

} // namespace

// On any demangling failure the raw name comes back unchanged; free on a null result does nothing.
std::string Demangle(const char* name) {
    if (!name) return {};
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && d) {
        std::string r = d;
        std::free(d);
        return r;
    }
    std::free(d);
    return name;
}

void SplitProcedureName(const std::string& qualified, std::string& className, std::string& procedure) {
    // A unit's static constructors and destructors are its initialization and finalization.
    if (qualified.rfind("_GLOBAL__sub_I_", 0) == 0 || qualified.rfind("_GLOBAL__sub_D_", 0) == 0) {
        className.clear();
        // Index 13 is the letter after "_GLOBAL__sub_": 'I' for constructors, 'D' for destructors.
        procedure = qualified[13] == 'I' ? "Initialization" : "Finalization";
        return;
    }
    // Depth outside template brackets and parentheses, with "operator" tokens taken whole.
    const std::string& q = qualified;
    size_t op = std::string::npos;
    {
        int d = 0;
        for (size_t i = 0; i < q.size(); ++i) {
            char c = q[i];
            // An operator token counts only at depth 0, standing alone before it (start, ':' or '
            // ') and not running on into letters or digits after it.
            if (d == 0 && q.compare(i, 8, "operator") == 0 && (i == 0 || q[i - 1] == ':' || q[i - 1] == ' ') &&
                (i + 8 >= q.size() || !isalnum(static_cast<unsigned char>(q[i + 8])))) {
                op = i;
                break;
            }
            if (c == '<' || c == '(') ++d;
            else if (c == '>' || c == ')') --d;
        }
    }
    std::string name;
    if (op != std::string::npos) {
        // "operator()" ends after its own parentheses; any other operator ends at the next '(':
        // "ns::C::operator==(C const&)" gives "ns::C::operator==".
        size_t tokenEnd = q.compare(op + 8, 2, "()") == 0 ? op + 10 : q.find('(', op + 8);
        name = q.substr(0, tokenEnd == std::string::npos ? q.size() : tokenEnd);
    } else {
        int d = 0;
        size_t cut = q.size();
        for (size_t i = 0; i < q.size(); ++i) {
            char c = q[i];
            if (c == '<') ++d;
            else if (c == '>') --d;
            else if (c == '(' && d == 0 && q.compare(i, 21, "(anonymous namespace)") != 0) {
                cut = i;
                break;
            } else if (c == '(') {
                i += 20;
            }
        }
        name = q.substr(0, cut);
    }
    // A leading return type (template instances carry one) ends at the last blank outside
    // brackets before the name proper ("int ns::twice<int>").
    {
        // The search stops at an operator token, so the blank in "operator new" is never taken for
        // the end of a return type.
        size_t limit = op != std::string::npos ? op : name.size();
        int d = 0;
        size_t blank = std::string::npos;
        for (size_t i = 0; i < limit && i < name.size(); ++i) {
            char c = name[i];
            if (c == '<' || c == '(') ++d;
            else if (c == '>' || c == ')') --d;
            else if (c == ' ' && d == 0) blank = i;
        }
        if (blank != std::string::npos) {
            name.erase(0, blank + 1);
            // Shifts op by the same amount so the class split below still stops at the operator.
            if (op != std::string::npos) op -= blank + 1;
        }
    }
    // The last "::" outside brackets (and before an operator token) separates the class.
    int d = 0;
    size_t split = std::string::npos;
    size_t limit = op != std::string::npos ? op : name.size();
    // With "ns::Class::method" the last depth-0 "::" is at 9, giving class "ns::Class" and
    // procedure "method".
    for (size_t i = 0; i + 1 < limit; ++i) {
        char c = name[i];
        if (c == '<' || c == '(') ++d;
        else if (c == '>' || c == ')') --d;
        else if (c == ':' && name[i + 1] == ':' && d == 0) split = i;
    }
    if (split == std::string::npos) {
        className.clear();
        procedure = name;
    } else {
        className = name.substr(0, split);
        procedure = name.substr(split + 2);
    }
}

bool FindModule(uint64_t address, ModuleSpan& span) {
    struct Ctx {
        uint64_t address;
        ModuleSpan* span;
        bool found = false;
        bool first = true;
    } ctx{address, &span};
    // The first object reported is the main program, whose name is empty, so the application's own
    // file name stands in for it. Base and End span all its PT_LOAD segments, and returning 1
    // stops the walk at the match.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* p) {
            auto* c = static_cast<Ctx*>(p);
            bool isMain = c->first;
            c->first = false;
            uint64_t lo = UINT64_MAX, hi = 0;
            bool inside = false;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD) continue;
                uint64_t a = info->dlpi_addr + ph.p_vaddr, b = a + ph.p_memsz;
                lo = std::min(lo, a);
                hi = std::max(hi, b);
                if (c->address >= a && c->address < b) inside = true;
            }
            if (!inside) return 0;
            c->span->Base = lo;
            c->span->End = hi;
            c->span->Bias = info->dlpi_addr;
            std::string name = info->dlpi_name ? info->dlpi_name : "";
            c->span->FileName = isMain || name.empty() ? GetApplicationFileName() : name;
            c->found = true;
            return 1;
        },
        &ctx);
    return ctx.found;
}

bool GetLocationInfo(uint64_t address, TrivaneStackEntry& entry, uint32_t threadID, bool exceptionThread,
                     uint8_t threadKind) {
    // Zeroed first so nothing from an earlier lookup survives. Kind stays 0 when no module holds
    // the address.
    entry = TrivaneStackEntry{};
    entry.Address = address;
    entry.ThreadID = threadID;
    entry.ExceptionThread = exceptionThread ? 1 : 0;
    entry.ThreadKind = threadKind;
    tLastSource = "";
    ModuleSpan span;
    if (!FindModule(address, span)) return false; // kind 0
    entry.ModuleHandle = span.Base;
    entry.ModuleFileName = span.FileName;
    entry.Kind = 1;
    if (fromTable(span, address, entry)) return true;
    if (gOutsideSources && fromDwarf(address, entry)) return true;
    // When dladdr knows no symbol either, the entry stays kind 1 and the call still returns true.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_sname) {
        SplitProcedureName(Demangle(info.dli_sname), entry.ClassName, entry.ProcedureName);
        entry.Kind = 2;
        tLastSource = "dladdr";
    }
    return true;
}

const char* LastLocationSource() { return tLastSource; }

void SetOutsideDebugSources(bool enabled) { gOutsideSources = enabled; }

} // namespace qm::crash
