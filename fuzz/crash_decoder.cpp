// The listing's decoder in both modes and the hooks' 64-bit decoder on any bytes.
#include "crash/core/CodeHook.h"
#include "crash/core/DisAsm.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (auto mode : {qm::crash::TDisAsm::Mode::Bits32, qm::crash::TDisAsm::Mode::Bits64}) {
        qm::crash::TDisAsm d(mode);
        d.OnTarget = [](uint64_t, uint64_t, std::string& t) { t += ";"; };
        size_t pos = 0;
        while (pos < size) {
            int n = 0;
            std::string text;
            d.Disassemble(data + pos, size - pos, pos, n, text);
            if (n < 1 || static_cast<size_t>(n) > size - pos) __builtin_trap();
            pos += static_cast<size_t>(n);
        }
    }
    // The hooking unit's 64-bit decoder: a length within the bytes, displacements inside it.
    qm::crash::CodeInstruction ins;
    if (qm::crash::DecodeCodeInstruction(data, size, ins)) {
        if (ins.Length < 1 || static_cast<size_t>(ins.Length) > size) __builtin_trap();
        if (ins.RipOffset >= 0 && ins.RipOffset + 4 > ins.Length) __builtin_trap();
        if (ins.BranchOffset >= 0 && ins.BranchOffset + ins.BranchSize > ins.Length) __builtin_trap();
    }
    return 0;
}
