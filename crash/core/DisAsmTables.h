#pragma once
// The x86-64 opcode map, one entry per opcode: how long the instruction is (what follows the
// opcode byte), read by the hooks' length decoder (CodeLength.cpp), and how the report's listing
// spells it (DisAsm.cpp). Both read one entry, so they can't disagree on what an opcode is.
#include <cstdint>

namespace qm::crash::disasm {

// What follows an opcode. In the two-byte map kRel32 is the near branch's displacement and
// kSpecial the three-byte escapes (0F 38, 0F 3A).
enum : uint8_t {
    kNone = 0,
    kModRM = 1,
    kImm8 = 2,    // ib
    kImmZ = 4,    // iw or id by operand size
    kRel8 = 8,    // short branch
    kRel32 = 16,  // near branch or call
    kBad = 32,    // not an instruction in 64-bit mode
    kSpecial = 64 // decided by hand
};

struct OneByteOpcode {
    const char* form;
    uint8_t length;
};
struct TwoByteOpcode {
    const char* forms[4]; // no prefix, 66, F3, F2
    uint8_t length;
};
struct GroupTemplates {
    char letter;
    const char* memory[8];
    const char* reg[8]; // register forms where they differ from the memory forms
};

extern const OneByteOpcode kOneByte[256];
extern const char* const kGroups[3][8];
extern const char* const kGroupSuffixes[2][8];
extern const GroupTemplates kTemplateGroups[];
extern const int kTemplateGroupCount;
extern const TwoByteOpcode kTwoByte[256];

} // namespace qm::crash::disasm
