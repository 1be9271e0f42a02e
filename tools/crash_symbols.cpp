// Appends the module data block to a linked program: the options stream and a table of its
// procedures (symbol table) and source lines (DWARF line table). Runs on every link, so it reads
// only the symbol table, the subprogram entries and the line programs.
//
//   qm_crash_symbols <program> [--options-ini <file> | --options <saved options stream>] [--remove]
//   qm_crash_symbols <program> --dump-options     prints the program's options as an INI text
#include "crash/core/ModuleData.h"
#include "crash/core/Options.h"
#include "crash/core/OptionsIni.h"
#include "crash/core/Symbols.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <gelf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace qm::crash;

namespace {

void collectDeclLines(Dwarf_Die* die, std::map<uint64_t, uint32_t>& out, Dwarf_Addr bias) {
    Dwarf_Die child;
    if (dwarf_child(die, &child) != 0) return;
    do {
        int tag = dwarf_tag(&child);
        if (tag == DW_TAG_subprogram) {
            Dwarf_Addr low = 0;
            int line = 0;
            if (dwarf_lowpc(&child, &low) == 0 && dwarf_decl_line(&child, &line) == 0 && line > 0)
                out.emplace(low + bias, static_cast<uint32_t>(line));
        } else if (tag == DW_TAG_namespace || tag == DW_TAG_class_type || tag == DW_TAG_structure_type ||
                   tag == DW_TAG_lexical_block) {
            collectDeclLines(&child, out, bias);
        }
    } while (dwarf_siblingof(&child, &child) == 0);
}

int fail(const std::string& m) {
    std::fprintf(stderr, "qm_crash_symbols: %s\n", m.c_str());
    return 1;
}

bool failed(const std::string& m) {
    fail(m);
    return false;
}

// --dump-options: the program's options as an INI text on the standard output.
int dumpOptions(const std::string& program, const std::string& name) {
    auto block = ReadModuleData(program, false);
    if (!block) return fail("no options in " + program);
    TTrivaneModuleOptions options(name);
    try {
        options.LoadFromStream(block->Options);
    } catch (const std::exception& e) {
        return fail(std::string("damaged options in ") + program + ": " + e.what());
    }
    std::fputs(OptionsToIni(options, static_cast<uint8_t>(block->Value & 0xFF)).c_str(), stdout);
    return 0;
}

// The options stream to append: an INI file applied over the program's own options (the defaults
// when it has none yet: a fresh link), a saved stream, or the defaults. False (reported) when a file
// can't be read or the INI is bad.
bool readOptions(const std::string& program, const std::string& iniFile, const std::string& optionsFile,
                 const std::string& name, std::string& options, uint8_t& leakCatcher) {
    if (!iniFile.empty()) {
        std::ifstream in(iniFile, std::ios::binary);
        if (!in) return failed("cannot read " + iniFile);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TTrivaneModuleOptions fromIni(name);
        if (auto block = ReadModuleData(program, false)) {
            try {
                fromIni.LoadFromStream(block->Options);
            } catch (const std::exception& e) {
                return failed("damaged options in " + program + ": " + e.what());
            }
            leakCatcher = static_cast<uint8_t>(block->Value & 0xFF);
        }
        std::string error;
        if (!ApplyOptionsIni(text, fromIni, leakCatcher, error)) return failed(iniFile + ": " + error);
        fromIni.SaveToStream(options);
    } else if (!optionsFile.empty()) {
        std::ifstream in(optionsFile, std::ios::binary);
        if (!in) return failed("cannot read " + optionsFile);
        options.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    } else {
        TTrivaneModuleOptions defaults(name);
        defaults.SaveToStream(options);
    }
    return true;
}

// Each text once in the table's strings.
class StringPool {
public:
    explicit StringPool(DebugTable& table) : table_(table) {}
    uint32_t operator()(const std::string& s) {
        auto it = strings_.find(s);
        if (it != strings_.end()) return it->second;
        uint32_t off = table_.AddString(s);
        strings_.emplace(s, off);
        return off;
    }

private:
    DebugTable& table_;
    std::map<std::string, uint32_t> strings_;
};

// The line programs of every compilation unit, sorted by address; the subprograms' declaration
// lines by start address.
void addLines(Dwfl_Module* mod, GElf_Addr bias, DebugTable& table, StringPool& str,
              std::map<uint64_t, uint32_t>& declLines) {
    Dwarf_Die* cu = nullptr;
    Dwarf_Addr cuBias = 0;
    while ((cu = dwfl_module_nextcu(mod, cu, &cuBias)) != nullptr) {
        collectDeclLines(cu, declLines, cuBias - bias);
        Dwarf_Lines* lines = nullptr;
        size_t n = 0;
        if (dwarf_getsrclines(cu, &lines, &n) != 0) continue;
        for (size_t i = 0; i < n; ++i) {
            Dwarf_Line* l = dwarf_onesrcline(lines, i);
            Dwarf_Addr a = 0;
            int lineNo = 0;
            bool end = false;
            if (!l || dwarf_lineaddr(l, &a) != 0 || dwarf_lineno(l, &lineNo) != 0) continue;
            dwarf_lineendsequence(l, &end);
            const char* file = dwarf_linesrc(l, nullptr, nullptr);
            table.Lines.push_back({a + cuBias - bias, end ? 0u : static_cast<uint32_t>(lineNo), str(file ? file : "")});
        }
    }
    std::stable_sort(table.Lines.begin(), table.Lines.end(),
                     [](const auto& x, const auto& y) { return x.Address < y.Address; });
}

// Procedures from the symbol table; a global symbol wins over a local one at the same address.
void addProcedures(Dwfl_Module* mod, GElf_Addr bias, DebugTable& table, StringPool& str,
                   const std::map<uint64_t, uint32_t>& declLines) {
    int count = dwfl_module_getsymtab(mod);
    std::map<uint64_t, DebugTable::Procedure> procs;
    for (int i = 1; i < count; ++i) {
        GElf_Sym sym;
        GElf_Addr addr = 0;
        const char* name = dwfl_module_getsym_info(mod, i, &sym, &addr, nullptr, nullptr, nullptr);
        if (!name || GELF_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_size == 0 || addr == 0) continue;
        uint64_t start = addr - bias;
        auto it = procs.find(start);
        if (it != procs.end() && GELF_ST_BIND(sym.st_info) != STB_GLOBAL) continue;
        DebugTable::Procedure p;
        p.Start = start;
        p.Size = sym.st_size;
        p.Name = str(Demangle(name));
        auto d = declLines.find(start);
        p.FirstLine = d == declLines.end() ? 0 : d->second;
        procs[start] = p;
    }
    for (auto& [k, p] : procs) table.Procedures.push_back(p);
}

// The program's procedure and line table. False (reported) when it is no ELF file libdw reads.
bool buildDebugTable(const std::string& program, DebugTable& table) {
    char* debuginfoPath = nullptr;
    Dwfl_Callbacks cb{};
    cb.find_elf = dwfl_build_id_find_elf;
    cb.find_debuginfo = dwfl_standard_find_debuginfo;
    cb.section_address = dwfl_offline_section_address;
    cb.debuginfo_path = &debuginfoPath;
    Dwfl* dwfl = dwfl_begin(&cb);
    if (!dwfl) return failed("libdw failed");
    dwfl_report_begin(dwfl);
    Dwfl_Module* mod = dwfl_report_offline(dwfl, "program", program.c_str(), -1);
    dwfl_report_end(dwfl, nullptr, nullptr);
    if (!mod) {
        dwfl_end(dwfl);
        return failed("not an ELF file: " + program);
    }
    GElf_Addr bias = 0;
    dwfl_module_getelf(mod, &bias);
    StringPool str(table);
    std::map<uint64_t, uint32_t> declLines;
    addLines(mod, bias, table, str, declLines);
    addProcedures(mod, bias, table, str, declLines);
    dwfl_end(dwfl);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string program, optionsFile, iniFile;
    bool remove = false, dump = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--options" && i + 1 < argc) optionsFile = argv[++i];
        else if (a == "--options-ini" && i + 1 < argc) iniFile = argv[++i];
        else if (a == "--remove") remove = true;
        else if (a == "--dump-options") dump = true;
        else program = a;
    }
    if (program.empty())
        return fail("usage: qm_crash_symbols <program> [--options-ini <file> | --options <file>] [--remove] "
                    "[--dump-options]");
    const std::string name = program.substr(program.rfind('/') + 1);
    if (dump) return dumpOptions(program, name);
    // Read the options first: a bad INI leaves the program as it was.
    std::string options;
    uint8_t leakCatcher = 0;
    if (!readOptions(program, iniFile, optionsFile, name, options, leakCatcher)) return 1;
    // New options for a program that has its table already (a deployer's re-apply): the table stays.
    if (!remove && (!iniFile.empty() || !optionsFile.empty()))
        if (auto block = ReadModuleData(program); block && DebugTable::Parse(block->DebugTable)) {
            if (!AppendModuleData(program, BuildModuleDataBlockPacked(options, block->PackedDebugTable, leakCatcher)))
                return fail("cannot write " + program);
            return 0;
        }
    if (!RemoveModuleData(program)) return fail("cannot open " + program);
    if (remove) return 0;

    DebugTable table;
    if (!buildDebugTable(program, table)) return 1;
    if (!AppendModuleData(program, BuildModuleDataBlock(options, table.Serialize(), leakCatcher)))
        return fail("cannot write " + program);
    return 0;
}
