// Stubs and procedure extents from the module file's section and symbol tables (CodeExtent.h).
#include "crash/core/CodeExtent.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace qm::crash {

namespace {

struct Holder {
    uintptr_t Address = 0;
    uintptr_t Bias = 0;
    std::string Path;
    const void* Header = nullptr; // the module's ELF header as loaded
    bool Found = false;
    int Index = 0;
};

int findModule(dl_phdr_info* info, size_t, void* data) {
    auto* h = static_cast<Holder*>(data);
    const bool first = h->Index++ == 0;
    h->Header = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + p.p_vaddr;
        if (p.p_offset == 0) h->Header = reinterpret_cast<const void*>(start);
        if (h->Address < start || h->Address >= start + p.p_memsz) continue;
        h->Found = true;
        h->Bias = info->dlpi_addr;
        const char* name = info->dlpi_name ? info->dlpi_name : "";
        h->Path = *name ? name : (first ? "/proc/self/exe" : "");
        return 1;
    }
    return 0;
}

bool readAt(int fd, uint64_t offset, void* dest, size_t size) {
    return pread(fd, dest, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// The function symbol of the table whose range holds offset.
bool symbolHolding(int fd, const ElfW(Shdr) & table, uint64_t offset, uint64_t& start, uint64_t& end) {
    if (table.sh_entsize != sizeof(ElfW(Sym)) || table.sh_size > (64u << 20)) return false;
    const size_t count = table.sh_size / sizeof(ElfW(Sym));
    std::vector<ElfW(Sym)> chunk(1024);
    for (size_t first = 0; first < count; first += chunk.size()) {
        const size_t n = std::min(chunk.size(), count - first);
        if (!readAt(fd, table.sh_offset + first * sizeof(ElfW(Sym)), chunk.data(), n * sizeof(ElfW(Sym)))) return false;
        for (size_t i = 0; i < n; ++i) {
            const ElfW(Sym)& s = chunk[i];
            const int type = ELF64_ST_TYPE(s.st_info);
            if ((type != STT_FUNC && type != STT_GNU_IFUNC) || s.st_shndx == SHN_UNDEF || s.st_size == 0) continue;
            if (offset >= s.st_value && offset < s.st_value + s.st_size) {
                start = s.st_value;
                end = s.st_value + s.st_size;
                return true;
            }
        }
    }
    return false;
}

bool isStubSection(const std::string& name) { return name == ".plt" || name == ".plt.sec" || name == ".plt.got"; }

// Reads the file's sections; fills the extent of the stub or procedure at offset.
void describeFromFile(int fd, const Holder& h, uint64_t offset, bool withProcedure, CodeExtent& out) {
    ElfW(Ehdr) eh{};
    if (!readAt(fd, 0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(ElfW(Shdr)) || eh.e_shnum == 0 ||
        eh.e_shnum > 4096 || eh.e_shstrndx >= eh.e_shnum)
        return;
    // A file replaced since it was loaded no longer describes the code in memory.
    if (!h.Header || std::memcmp(h.Header, &eh, sizeof eh) != 0) return;
    std::vector<ElfW(Shdr)> sections(eh.e_shnum);
    if (!readAt(fd, eh.e_shoff, sections.data(), sections.size() * sizeof(ElfW(Shdr)))) return;
    const ElfW(Shdr)& names = sections[eh.e_shstrndx];
    if (names.sh_size > (1u << 20)) return;
    std::string text(names.sh_size, '\0');
    if (!readAt(fd, names.sh_offset, text.data(), text.size())) return;
    for (const ElfW(Shdr) & s : sections) {
        if (s.sh_name >= text.size() || !isStubSection(text.c_str() + s.sh_name)) continue;
        if (offset < s.sh_addr || offset >= s.sh_addr + s.sh_size) continue;
        const uint64_t entry = s.sh_entsize ? s.sh_entsize : 16;
        const uint64_t start = s.sh_addr + (offset - s.sh_addr) / entry * entry;
        out.InStub = true;
        out.Start = h.Bias + start;
        out.End = h.Bias + start + entry;
        return;
    }
    uint64_t start = 0, end = 0;
    if (!withProcedure) return;
    for (uint32_t type : {uint32_t(SHT_SYMTAB), uint32_t(SHT_DYNSYM)})
        for (const ElfW(Shdr) & s : sections)
            if (s.sh_type == type && symbolHolding(fd, s, offset, start, end)) {
                out.Start = h.Bias + start;
                out.End = h.Bias + end;
                return;
            }
}

} // namespace

namespace {
// The files kept open by KeepCodeFilesOpen on this thread, by path.
struct KeptFiles {
    std::vector<std::pair<std::string, int>> Files;
    int Depth = 0;
};
thread_local KeptFiles* tKept = nullptr;
} // namespace

CodeExtent DescribeCode(const void* address, bool withProcedure) {
    CodeExtent out;
    Holder h;
    h.Address = reinterpret_cast<uintptr_t>(address);
    dl_iterate_phdr(findModule, &h);
    if (!h.Found) return out;
    out.InModule = true;
    if (h.Path.empty()) return out;
    if (tKept) {
        auto it = std::find_if(tKept->Files.begin(), tKept->Files.end(),
                               [&](const std::pair<std::string, int>& f) { return f.first == h.Path; });
        if (it == tKept->Files.end()) {
            const int fd = open(h.Path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return out;
            tKept->Files.emplace_back(h.Path, fd);
            it = tKept->Files.end() - 1;
        }
        describeFromFile(it->second, h, h.Address - h.Bias, withProcedure, out);
        return out;
    }
    int fd = open(h.Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    describeFromFile(fd, h, h.Address - h.Bias, withProcedure, out);
    close(fd);
    return out;
}

void KeepCodeFilesOpen() {
    if (!tKept) tKept = new KeptFiles;
    ++tKept->Depth;
}

void CloseKeptCodeFiles() {
    if (!tKept || --tKept->Depth > 0) return;
    for (const auto& f : tKept->Files) close(f.second);
    delete tKept;
    tKept = nullptr;
}

} // namespace qm::crash
