// Readers of a module's data block: the options stream and the procedure/line table.
#include "crash/core/ModuleData.h"
#include "crash/core/Options.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    qm::crash::TTrivaneModuleOptions o("fuzz");
    try {
        o.LoadFromStream(in);
    } catch (const qm::crash::EOptionsError&) {}
    if (auto t = qm::crash::DebugTable::Parse(in)) (void)t->Find(0x1000);
    return 0;
}
