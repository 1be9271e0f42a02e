#pragma once
// Template tables of the instruction decoder (DisAsm.cpp).
namespace qm::crash::disasm {

struct GroupTemplates {
    char letter;
    const char* memory[8];
    const char* reg[8]; // register forms where they differ from the memory forms
};
struct TwoByte {
    const char* forms[4]; // no prefix, 66, F3, F2
};

extern const char* const kOneByte[256];
extern const char* const kGroups[3][8];
extern const char* const kGroupSuffixes[2][8];
extern const GroupTemplates kTemplateGroups[];
extern const int kTemplateGroupCount;
extern const TwoByte kTwoByte[256];

} // namespace qm::crash::disasm
