// Inflate of module data blocks: any bytes give data or EZLibError, never a crash.
#include "crash/core/Zip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)qm::crash::DecompressBuffer(data, size);
    } catch (const qm::crash::EZLibError&) {}
    return 0;
}
