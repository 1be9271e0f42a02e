// Fuzzes the VBA decompressor and the project's "dir" parser: the input is decompressed as it is,
// and used as the "dir" stream and the module stream of a project storage.
#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/formats/vba/XLSVbaParts.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 200000) return 0;
    std::vector<std::uint8_t> out;
    if (qm::xls::VbaDecompress(data, size, 0, out) && out.size() > 4096 * (size / 2 + 1)) __builtin_trap();

    qm::CompoundFile cf;
    auto* vba = cf.root().createStorage("_VBA_PROJECT_CUR")->createStorage("VBA");
    const std::uint8_t sig[] = {0xCC, 0x61, 0xFF, 0xFF};
    vba->createStream("_VBA_PROJECT")->append(sig, sizeof sig);
    vba->createStream("dir")->append(data, size);
    vba->createStream("Module1")->append(data, size);
    TXLSFileStorage project(u"_VBA_PROJECT_CUR");
    if (project.Read(cf.root()) != 1) __builtin_trap();
    TXLSVBAProject p;
    p.LoadFromStorage(project);
    return 0;
}
