/*
 * Tests the x86 listing disassembler and the instruction-length decoder used by the code hooks. A
 * helper decodes a byte sequence in 32- or 64-bit mode and returns success, length and text, and
 * another strips the address marks before the text is compared. Table tests check lengths and text
 * in each mode and the opcodes that 64-bit mode refuses, and a callback test checks branch targets
 * and data addresses. The last tests check that both decoders read the same lengths, that the
 * opcode tables' templates agree with their length flags, and that a jump can be written into a
 * page mapped without write access.
 */
#include "crash/core/CodeHook.h"
#include "crash/core/DisAsm.h"
#include "crash/core/DisAsmTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <vector>

using namespace qm::crash;

namespace {
// The outcome of one Disassemble call: whether it decoded, how many bytes it consumed and the
// listing text.
struct Decoded {
    bool ok;
    int size;
    std::string text;
};
// A fresh TDisAsm per call, so no callbacks or state carry over between rows; the vector is taken
// by value, so its data stays valid for the whole call.
Decoded decode(std::vector<uint8_t> b, TDisAsm::Mode mode = TDisAsm::Mode::Bits32, uint64_t at = 0x1000) {
    TDisAsm d(mode);
    Decoded r{};
    r.ok = d.Disassemble(b.data(), b.size(), at, r.size, r.text);
    return r;
}
// The text without the address marks ("^" and a length character).
std::string plain(std::string t) {
    std::string o;
    // Skips each '^' together with the length character after it, but keeps the marked text, so
    // "[^<len>$00401000]" compares as "[$00401000]".
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '^') {
            ++i;
            continue;
        }
        o += t[i];
    }
    return o;
}
} // namespace

// Each row is decoded in the default 32-bit mode at address 0x1000, and its length and unmarked
// text are checked.
TEST(DisAsm, Table32) {
    struct Row {
        std::vector<uint8_t> bytes;
        int size;
        const char* text;
    };
    const Row rows[] = {
        {{0x55}, 1, "push    ebp"},
        {{0x8B, 0xEC}, 2, "mov     ebp, esp"},
        {{0x66, 0x8B, 0xEC}, 3, "mov     bp, sp"},
        {{0xD8, 0xC1}, 2, "fadd    st(0), st(1)"},
        {{0xDC, 0xE9}, 2, "fsub    st(1), st(0)"},
        {{0xDD, 0x45, 0xF8}, 3, "fld     [ebp-$08]"},
        {{0x8B, 0x44, 0x24, 0x08}, 4, "mov     eax, [esp+$08]"},
        {{0x8D, 0x04, 0x85, 0, 0, 0, 0}, 7, "lea     eax, [eax*4+$00000000]"},
        {{0xA1, 0x00, 0x10, 0x40, 0x00}, 5, "mov     eax, [$00401000]"},
        {{0x64, 0xA1, 0x14, 0, 0, 0}, 6, "mov     eax, fs:[$00000014]"},
        {{0x83, 0xE4, 0xF0}, 3, "and     esp, $FFFFFFF0"},
        {{0xC2, 0x08, 0x00}, 3, "ret     $0008"},
        {{0xF3, 0xA5}, 2, "rep movsd"},
        {{0xF0, 0x0F, 0xB1, 0x0A}, 4, "lock cmpxchg [edx], ecx"},
        {{0x0F, 0xB6, 0x44, 0x24, 0x08}, 5, "movzx   eax, [esp+$08]"},
        {{0x81, 0x7C, 0x24, 0x04, 0x78, 0x56, 0x34, 0x12}, 8, "cmp     [esp+$04], $12345678"},
        {{0xF2, 0x0F, 0x59, 0xC1}, 4, "mulsd   xmm0, xmm1"},
        {{0x66, 0x0F, 0x38, 0x00, 0xC1}, 5, "pshufb  xmm0, xmm1"},
        {{0x66, 0x0F, 0x3A, 0x0F, 0xC1, 0x08}, 6, "palignr xmm0, xmm1, $08"},
        {{0x0F, 0x22, 0xC0}, 3, "mov     C0, eax"},
        {{0x0F, 0x6F, 0xC1}, 3, "movq    MM0, MM1"},
        {{0x67, 0x8B, 0x00}, 3, "mov     eax, [bx+si]"},
    };
    for (const Row& r : rows) {
        Decoded d = decode(r.bytes);
        // The expected text is streamed into the failure message, so a failing row can be told
        // apart from the others.
        EXPECT_TRUE(d.ok) << r.text;
        EXPECT_EQ(d.size, r.size) << r.text;
        EXPECT_EQ(plain(d.text), r.text);
    }
}

// The same checks in 64-bit mode, where REX prefixes, RIP-relative operands and 64-bit immediates
// change both length and text.
TEST(DisAsm, Table64) {
    struct Row {
        std::vector<uint8_t> bytes;
        int size;
        const char* text;
    };
    const Row rows[] = {
        {{0x55}, 1, "push    rbp"},
        {{0x41, 0x57}, 2, "push    r15"},
        {{0x48, 0x89, 0xE5}, 3, "mov     rbp, rsp"},
        {{0x4C, 0x8B, 0x44, 0x24, 0x08}, 5, "mov     r8, [rsp+$08]"},
        {{0x48, 0x8B, 0x05, 0xF0, 0xFF, 0xFF, 0xFF}, 7, "mov     rax, [rip-$00000010]"},
        {{0x48, 0xB8, 1, 0, 0, 0, 0, 0, 0, 0x80}, 10, "movabs  rax, $8000000000000001"},
        {{0x48, 0xA1, 0x10, 0, 0, 0, 0, 0, 0, 0}, 10, "movabs  rax, [$0000000000000010]"},
        {{0x48, 0x63, 0xC7}, 3, "movsxd  rax, edi"},
        {{0x40, 0x88, 0xF0}, 3, "mov     al, sil"},
        {{0x6A, 0xFF}, 2, "push    $FFFFFFFFFFFFFFFF"},
        {{0x64, 0x48, 0x8B, 0x04, 0x25, 0x28, 0, 0, 0}, 9, "mov     rax, fs:[$00000028]"},
        {{0xF3, 0x0F, 0x1E, 0xFA}, 4, "endbr64"},
        {{0x48, 0x98}, 2, "cdqe"},
        {{0xF2, 0x48, 0x0F, 0x2A, 0xC0}, 5, "cvtsi2sd xmm0, rax"},
        {{0x66, 0x48, 0x0F, 0x6E, 0xC0}, 5, "movq    xmm0, rax"},
        {{0xE3, 0x00}, 2, "jrcxz   +$00"},
        {{0xFF, 0x15, 0x10, 0, 0, 0}, 6, "call    [rip+$00000010]"},
    };
    for (const Row& r : rows) {
        Decoded d = decode(r.bytes, TDisAsm::Mode::Bits64);
        EXPECT_TRUE(d.ok) << r.text;
        EXPECT_EQ(d.size, r.size) << r.text;
        EXPECT_EQ(plain(d.text), r.text);
    }
    // Opcodes that 64-bit mode dropped are refused; in 32-bit mode they decode.
    for (std::vector<uint8_t> b :
         {std::vector<uint8_t>{0x06}, {0x27}, {0x60}, {0xCE}, {0xD4, 0x0A}, {0xEA, 1, 2, 3, 4, 5, 6}}) {
        // A refused opcode still reports a size of 1, so a caller can step past it one byte at a
        // time.
        EXPECT_FALSE(decode(b, TDisAsm::Mode::Bits64).ok) << int(b[0]);
        EXPECT_EQ(decode(b, TDisAsm::Mode::Bits64).size, 1);
        // The same bytes decode successfully in the default 32-bit mode.
        EXPECT_TRUE(decode(b).ok) << int(b[0]);
    }
}

TEST(DisAsm, CallbacksAndMarks) {
    TDisAsm d;
    uint64_t target = 0, addr = 0;
    // OnTarget gets the computed branch target and may append to the text; for the call at
    // 0x401000 it is 0x401000 + 5 bytes + 0x10 = 0x401015.
    d.OnTarget = [&](uint64_t, uint64_t v, std::string& t) {
        target = v;
        t += " ; target";
    };
    d.OnAddress = [&](uint64_t, uint64_t v, std::string& t) {
        addr = v;
        t += " ; data";
    };
    const uint8_t call[] = {0xE8, 0x10, 0x00, 0x00, 0x00};
    int size;
    std::string text;
    // The branch operand is compared without plain(), so the relative form "+$00000010" carries no
    // '^' mark.
    ASSERT_TRUE(d.Disassemble(call, sizeof call, 0x401000, size, text));
    EXPECT_EQ(target, 0x401015u);
    EXPECT_EQ(text, "call    +$00000010 ; target");
    const uint8_t mov[] = {0xA1, 0x00, 0x20, 0x40, 0x00};
    // The absolute memory operand of this mov triggers OnAddress with 0x402000 rather than
    // OnTarget.
    ASSERT_TRUE(d.Disassemble(mov, sizeof mov, 0, size, text));
    EXPECT_EQ(addr, 0x402000u);
    // The address is marked with "^" and a character holding the length of what follows.
    size_t mark = text.find('^');
    ASSERT_NE(mark, std::string::npos);
    // The length character counts the operand and what the OnAddress callback appended after it,
    // here 16 characters.
    EXPECT_EQ(static_cast<size_t>(text[mark + 1]), std::string("$00402000 ; data").size());
    // Truncated input: not an instruction.
    EXPECT_FALSE(d.Disassemble(call, 3, 0, size, text));
    EXPECT_EQ(size, 1);
    EXPECT_EQ(text, "???");
}

// One decoder for the hooks and the listing: in 64-bit code the listing's instructions are as long
// as the hooks' decoder reads them, also where the templates can't spell them; glibc's lock
// elision (xbegin, xabort, xend, xtest) is listed by name.
TEST(LengthDecoder, TheListingAndTheHooksReadOneLength) {
    struct Row {
        std::vector<uint8_t> b;
        int len;
        // Rows that list a mnemonic are also required to decode successfully in the listing; rows
        // with nullptr are compared on length only.
        const char* mnemonic; // nullptr: not checked here
    };
    const Row rows[] = {{{0x55}, 1, "push"},
                        {{0x48, 0x8B, 0xEC}, 3, "mov"},
                        {{0xE8, 0, 0, 0, 0}, 5, nullptr},
                        {{0xC2, 0x08, 0x00}, 3, nullptr},
                        {{0x0F, 0xB6, 0x44, 0x24, 0x08}, 5, nullptr},
                        {{0x81, 0x7C, 0x24, 0x04, 0x78, 0x56, 0x34, 0x12}, 8, nullptr},
                        {{0x66, 0x0F, 0x38, 0x00, 0xC1}, 5, nullptr},
                        {{0x66, 0x0F, 0x3A, 0x0F, 0xC1, 0x08}, 6, nullptr},
                        {{0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8}, 10, nullptr},
                        {{0xF7, 0xC1, 1, 2, 3, 4}, 6, nullptr},
                        {{0x66, 0x4F, 0x81, 0x77, 0xD2, 0xFE, 0x13, 0x1A, 0x9D}, 9, "xor"},
                        {{0x66, 0x48, 0xF7, 0xC1, 1, 2, 3, 4}, 8, "test"},
                        {{0x66, 0x48, 0x69, 0xC0, 1, 2, 3, 4}, 8, "imul"},
                        {{0x8B, 0x05, 1, 0, 0, 0}, 6, nullptr},
                        {{0x67, 0x8B, 0x46, 0x10}, 4, nullptr},
                        {{0xC7, 0xF8, 0x10, 0, 0, 0}, 6, "xbegin"},
                        {{0xC6, 0xF8, 0xFF}, 3, "xabort"},
                        {{0x0F, 0x01, 0xD5}, 3, "xend"},
                        {{0x0F, 0x01, 0xD6}, 3, "xtest"},
                        {{0xC5, 0xF8, 0x77}, 3, nullptr},
                        {{0x62, 0xF1, 0x7C, 0x48, 0x10, 0x44, 0x24, 0x01}, 8, nullptr}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.b));
        CodeInstruction ins;
        // The hook decoder must accept every row, including VEX and EVEX encodings and the lock
        // elision instructions.
        ASSERT_TRUE(DecodeCodeInstruction(r.b.data(), r.b.size(), ins));
        EXPECT_EQ(ins.Length, r.len);
        const Decoded d = decode(r.b, TDisAsm::Mode::Bits64);
        // The listing decoder has to consume the same number of bytes, even when it cannot spell
        // the instruction.
        EXPECT_EQ(d.size, r.len) << d.text;
        if (r.mnemonic) {
            EXPECT_TRUE(d.ok);
            // The mnemonic is the unmarked text up to the first space.
            EXPECT_EQ(plain(d.text).substr(0, plain(d.text).find(' ')), r.mnemonic) << d.text;
        }
    }
    // Not an instruction for either.
    const uint8_t unknown[] = {0x0F, 0xFF};
    CodeInstruction ins;
    // 0F FF is rejected by the hook decoder, while the listing still steps over it as one byte.
    EXPECT_FALSE(DecodeCodeInstruction(unknown, 2, ins));
    EXPECT_EQ(decode({0x0F, 0xFF}, TDisAsm::Mode::Bits64).size, 1);
    uint8_t j[5];
    // A near jump is E9 followed by rel32 = to - from - 5: 0x2000 - 0x1000 - 5 = 0xFFB, stored
    // little-endian as FB 0F 00 00.
    MakeJump(0x1000, 0x2000, j);
    EXPECT_EQ(std::vector<uint8_t>(j, j + 5), (std::vector<uint8_t>{0xE9, 0xFB, 0x0F, 0x00, 0x00}));
}

namespace {
// What the operands of a template say follows the opcode: a ModRM byte for a register or memory
// operand (methods C to W but the immediates, jumps and offsets) and for the group and escape
// templates, an immediate byte, an immediate by operand size, a short or near displacement.
uint8_t KindsOfForm(const std::string& form) {
    using namespace qm::crash::disasm;
    // The result is a set of flag bits, ORed together from every operand code found in the
    // template.
    uint8_t k = kNone;
    for (size_t i = 0; i + 1 < form.size(); ++i) {
        // Group ('@g'), template group ('@t') and escape ('@c' followed by a to h) codes always
        // read a ModRM byte.
        if (form[i] == '@' && (form[i + 1] == 'g' || form[i + 1] == 't' ||
                               (form[i + 1] == 'c' && i + 2 < form.size() && form[i + 2] >= 'a' && form[i + 2] <= 'h')))
            k |= kModRM;
        if (form[i] != '#') continue;
        // Two characters after '#': the addressing method letter and the size letter; near the end
        // of the string it may be shorter.
        const std::string op = form.substr(i + 1, 2);
        if (std::strchr("CDEGMNPQRSUVW", op[0])) k |= kModRM;
        if (op == "Ib" || op == "Ix") k |= kImm8;
        if (op == "Iz") k |= kImmZ;
        if (op == "Jb") k |= kRel8;
        if (op == "Jv") k |= kRel32;
    }
    return k;
}
// A template group ("@tm") stands for all its forms, by the reg field and for registers.
uint8_t KindsOfTemplate(const char* form) {
    using namespace qm::crash::disasm;
    // Anything that isn't a template group is scanned as a single form.
    if (form[0] != '@' || form[1] != 't') return KindsOfForm(form);
    uint8_t k = kModRM;
    // Every memory and register form of the group with the matching letter is ORed in for all 8
    // reg values; null forms are skipped.
    for (int g = 0; g < kTemplateGroupCount; ++g)
        if (kTemplateGroups[g].letter == form[2])
            for (int r = 0; r < 8; ++r)
                for (const char* f : {kTemplateGroups[g].memory[r], kTemplateGroups[g].reg[r]})
                    if (f) k |= KindsOfForm(f);
    return k;
}
} // namespace

// The opcode map's two columns agree: what the listing's template of an opcode spells follows it
// (ModRM, immediates, displacements) is what the hooks' decoder reads after it; an opcode 64-bit
// code lacks is spelled as such ("@i", or no template). Opcodes decided by hand are left to the
// decoders' own tests.
TEST(LengthDecoder, TheOpcodeMapsLengthsAndFormsAgree) {
    using namespace qm::crash::disasm;
    for (int op = 0; op < 256; ++op) {
        const OneByteOpcode& e = kOneByte[op];
        SCOPED_TRACE(testing::Message() << "one-byte " << std::hex << op << " " << e.form);
        const std::string form = e.form;
        // An opcode flagged bad must have no template or one starting with "@i", and an "@i"
        // template must be flagged bad or special.
        if (e.length & kBad) {
            EXPECT_TRUE(form.empty() || form.rfind("@i", 0) == 0);
        }
        if (form.rfind("@i", 0) == 0) {
            EXPECT_TRUE(e.length & (kBad | kSpecial));
        }
        // Bad and special opcodes are decided by hand, so only the remaining ones must have flags
        // equal to their template's kinds.
        if (e.length & (kBad | kSpecial)) continue;
        EXPECT_EQ(KindsOfTemplate(e.form), e.length);
    }
    for (int op = 0; op < 256; ++op) {
        const TwoByteOpcode& e = kTwoByte[op];
        SCOPED_TRACE(testing::Message() << "0F " << std::hex << op << " " << (e.forms[0] ? e.forms[0] : ""));
        uint8_t kinds = kNone;
        bool spelled = false, invalid64 = false;
        // Empty and "-" entries don't spell a form; the kinds of all spelled forms are ORed
        // together.
        for (const char* f : e.forms)
            if (f && *f && std::strcmp(f, "-") != 0) {
                invalid64 = invalid64 || std::strncmp(f, "@i", 2) == 0;
                kinds |= KindsOfTemplate(f);
                spelled = true;
            }
        if (e.length & kBad) {
            EXPECT_TRUE(!spelled || invalid64);
        }
        // Unspelled, bad and special entries are skipped; for the rest the ORed kinds must equal
        // the length flags.
        if (!spelled || (e.length & (kBad | kSpecial))) continue;
        EXPECT_EQ(kinds, e.length);
    }
}

TEST(LengthDecoder, WriteJumpPatchesExecutableCode) {
    long page = sysconf(_SC_PAGESIZE);
    // The page is mapped read and execute only, so the test passes only if WriteJump can write
    // into a page that isn't writable.
    void* mem = mmap(nullptr, static_cast<size_t>(page), PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    auto* p = static_cast<uint8_t*>(mem);
    ASSERT_TRUE(WriteJump(p + 16, p + 64));
    EXPECT_EQ(p[16], 0xE9);
    // The low byte of rel32: 64 - 16 - 5 = 43.
    EXPECT_EQ(p[17], 64 - 16 - 5);
    munmap(mem, static_cast<size_t>(page));
}
