// Template language: the mnemonic padded to 8 columns and operands "#" + method + size + blank
// (or "j"/"c" for jump and call targets), with two-character controls:
//   @c<a-h>  FPU escape D8-DF     @c2 two-byte map   @c3/@c4 the 0F 38 and 0F 3A maps
//   @e<reg>  accumulator-type register by operand size ("@eax": ax, eax or rax); @f: at most eax
//   @r<b|v|y> register in the opcode's low bits (with REX.B)
//   @g<a-c>  group mnemonic by ModRM reg   @h<0-1> group operand suffix   @t<x> whole-template group
//   @o<4|2|9> size letter by operand size (movsd; pushaw; pushfw)
//   @p<e|c|s|d|f|g>, @so, @sa  prefixes   @m marker
//   @i refused in 64-bit mode   @d operand size 64 by default in 64-bit mode
//   @w @x @l @y @k @n  special forms (cwde/cdq/iret; nop/pause; movhlps; movd/movq; cmpXXps; endbr)
// Operand methods: E G I J M O A S C D T R P Q N V W U X Y; sizes b w d q v z y x p a, and
// "x" for an immediate byte sign-extended to the operand size.
#include "crash/core/DisAsm.h"

#include "crash/core/CodeHook.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/DisAsmTables.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace qm::crash {

using namespace disasm;

namespace {

// Names used when no REX prefix is present: numbers 4-7 are ah, ch, dh and bh.
const char* const kReg8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
// With any REX prefix, numbers 4-7 are spl, bpl, sil and dil, and 8-15 are the extended byte
// registers.
const char* const kReg8Rex[16] = {"al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
                                  "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
const char* const kReg16[16] = {"ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
                                "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
const char* const kReg32[16] = {"eax", "ecx", "edx",  "ebx",  "esp",  "ebp",  "esi",  "edi",
                                "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
const char* const kReg64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
// Indexed by the ModRM reg field; 6 and 7 have no segment register, and method 'S' marks them bad.
const char* const kSeg[8] = {"es", "cs", "ss", "ds", "fs", "gs", "???", "???"};
// 16-bit address bases by ModRM rm; rm 6 with mod 0 is instead a bare 16-bit address.
const char* const kMem16[8] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};

// FPU escape maps: memory forms by reg field, register forms by ModRM - 0xC0.
struct FpuMaps {
    // Templates for memory forms, indexed [escape 0-7][ModRM reg]; an empty entry marks an invalid
    // form.
    std::array<std::array<std::string, 8>, 8> memory;
    // Finished text for register forms, indexed [escape][ModRM - 0xC0]; slots left unfilled stay
    // empty and count as invalid.
    std::array<std::array<std::string, 64>, 8> reg;
};

// Pads a mnemonic to 8 columns so the operands line up; a name of 8 or more characters gets a
// single blank.
std::string pad8(const std::string& m) { return m.size() >= 8 ? m + " " : m + std::string(8 - m.size(), ' '); }

// Builds both maps on first use; call_once makes concurrent first callers wait for one build.
const FpuMaps& fpu() {
    static FpuMaps maps;
    static std::once_flag built;
    std::call_once(built, [] {
        const char* mem[8][8] = {{"fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr"},
                                 {"fld", "", "fst", "fstp", "fldenv", "fldcw", "fnstenv", "fnstcw"},
                                 {"fiadd", "fimul", "ficom", "ficomp", "fisub", "fisubr", "fidiv", "fidivr"},
                                 {"fild", "fisttp", "fist", "fistp", "", "fld", "", "fstp"},
                                 {"fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr"},
                                 {"fld", "fisttp", "fst", "fstp", "frstor", "", "fnsave", "fnstsw"},
                                 {"fiadd", "fimul", "ficom", "ficomp", "fisub", "fisubr", "fidiv", "fidivr"},
                                 {"fild", "fisttp", "fist", "fistp", "fbld", "fild", "fbstp", "fistp"}};
        // Each valid memory form becomes a template with an M operand, e.g. "fld     #M  ", so
        // run() decodes the address; empty names stay empty.
        for (int e = 0; e < 8; ++e)
            for (int r = 0; r < 8; ++r) maps.memory[e][r] = *mem[e][r] ? pad8(mem[e][r]) + "#M  " : "";
        auto st = [](int i) { return "st(" + std::to_string(i) + ")"; };
        // Rows of eight: mnemonic and operand form (0: st(0), st(i); 1: st(i), st(0); 2: st(i); 3: none).
        struct Row {
            int escape, first;
            const char* name;
            int form;
        };
        const Row rows[] = {
            {0, 0x00, "fadd", 0},     {0, 0x08, "fmul", 0},    {0, 0x10, "fcom", 2},    {0, 0x18, "fcomp", 2},
            {0, 0x20, "fsub", 0},     {0, 0x28, "fsubr", 0},   {0, 0x30, "fdiv", 0},    {0, 0x38, "fdivr", 0},
            {1, 0x00, "fld", 2},      {1, 0x08, "fxch", 2},    {2, 0x00, "fcmovb", 0},  {2, 0x08, "fcmove", 0},
            {2, 0x10, "fcmovbe", 0},  {2, 0x18, "fcmovu", 0},  {3, 0x00, "fcmovnb", 0}, {3, 0x08, "fcmovne", 0},
            {3, 0x10, "fcmovnbe", 0}, {3, 0x18, "fcmovnu", 0}, {3, 0x28, "fucomi", 0},  {3, 0x30, "fcomi", 0},
            {4, 0x00, "fadd", 1},     {4, 0x08, "fmul", 1},    {4, 0x10, "fcom2", 2},   {4, 0x18, "fcomp3", 2},
            {4, 0x20, "fsubr", 1},    {4, 0x28, "fsub", 1},    {4, 0x30, "fdivr", 1},   {4, 0x38, "fdiv", 1},
            {5, 0x00, "ffree", 2},    {5, 0x08, "fxch4", 2},   {5, 0x10, "fst", 2},     {5, 0x18, "fstp", 2},
            {5, 0x20, "fucom", 2},    {5, 0x28, "fucomp", 2},  {6, 0x00, "faddp", 1},   {6, 0x08, "fmulp", 1},
            {6, 0x10, "fcomp5", 2},   {6, 0x20, "fsubrp", 1},  {6, 0x28, "fsubp", 1},   {6, 0x30, "fdivrp", 1},
            {6, 0x38, "fdivp", 1},    {7, 0x00, "ffreep", 2},  {7, 0x08, "fxch7", 2},   {7, 0x10, "fstp8", 2},
            {7, 0x18, "fstp9", 2},    {7, 0x28, "fucomip", 0}, {7, 0x30, "fcomip", 0}};
        // Each row fills eight consecutive slots; e.g. {4, 0x20, "fsubr", 1} gives escape 4 with
        // ModRM E3 (slot 0x23) the text "fsubr   st(3), st(0)".
        for (const Row& r : rows)
            for (int i = 0; i < 8; ++i) {
                std::string t = pad8(r.name);
                if (r.form == 0) t += st(0) + ", " + st(i);
                else if (r.form == 1) t += st(i) + ", " + st(0);
                else t += st(i);
                maps.reg[r.escape][r.first + i] = t;
            }
        const std::pair<int, const char*> d9[] = {
            {0x10, "fnop"},   {0x20, "fchs"},    {0x21, "fabs"},   {0x24, "ftst"},    {0x25, "fxam"},
            {0x28, "fld1"},   {0x29, "fldl2t"},  {0x2A, "fldl2e"}, {0x2B, "fldpi"},   {0x2C, "fldlg2"},
            {0x2D, "fldln2"}, {0x2E, "fldz"},    {0x30, "f2xm1"},  {0x31, "fyl2x"},   {0x32, "fptan"},
            {0x33, "fpatan"}, {0x34, "fxtract"}, {0x35, "fprem1"}, {0x36, "fdecstp"}, {0x37, "fincstp"},
            {0x38, "fprem"},  {0x39, "fyl2xp1"}, {0x3A, "fsqrt"},  {0x3B, "fsincos"}, {0x3C, "frndint"},
            {0x3D, "fscale"}, {0x3E, "fsin"},    {0x3F, "fcos"}};
        // Single D9 register forms without operands, in slots the rows for escape 1 (0x00-0x0F)
        // leave free.
        for (auto [i, n] : d9) maps.reg[1][i] = n;
        for (int i = 0; i < 8; ++i) maps.reg[1][0x18 + i] = "fstp1   " + st(i);
        // The remaining single forms; e.g. reg[2][0x29] is escape 2 with ModRM E9, and
        // reg[7][0x20] is escape 7 with ModRM E0.
        maps.reg[2][0x29] = "fucompp";
        maps.reg[3][0x20] = "fneni(8087 only)";
        maps.reg[3][0x21] = "fndisi(8087 only)";
        maps.reg[3][0x22] = "fnclex";
        maps.reg[3][0x23] = "fninit";
        maps.reg[3][0x24] = "fnsetpm(287 only)";
        maps.reg[3][0x25] = "frstpm";
        maps.reg[6][0x19] = "fcompp";
        maps.reg[7][0x20] = "fnstsw  ax";
    });
    return maps;
}

// Predicate names for immediates 0-7; the 'k' directive splices one in after the first three
// letters, e.g. name "cmpps" with 1 gives "cmpltps".
const char* const kCmpPredicates[8] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};

// 0F 38 and 0F 3A names (no prefix / 66) where the map is used by common code.
struct ThreeByte {
    // The opcode byte within its map.
    uint8_t op;
    // Name without a 66 prefix; null where only the xmm form exists.
    const char* mmx;
    // Name used under a 66 prefix.
    const char* xmm;
};
const ThreeByte k0F38[] = {
    {0x00, "pshufb", "pshufb"},    {0x01, "phaddw", "phaddw"},       {0x02, "phaddd", "phaddd"},
    {0x03, "phaddsw", "phaddsw"},  {0x04, "pmaddubsw", "pmaddubsw"}, {0x05, "phsubw", "phsubw"},
    {0x06, "phsubd", "phsubd"},    {0x07, "phsubsw", "phsubsw"},     {0x08, "psignb", "psignb"},
    {0x09, "psignw", "psignw"},    {0x0A, "psignd", "psignd"},       {0x0B, "pmulhrsw", "pmulhrsw"},
    {0x10, nullptr, "pblendvb"},   {0x14, nullptr, "blendvps"},      {0x15, nullptr, "blendvpd"},
    {0x17, nullptr, "ptest"},      {0x1C, "pabsb", "pabsb"},         {0x1D, "pabsw", "pabsw"},
    {0x1E, "pabsd", "pabsd"},      {0x20, nullptr, "pmovsxbw"},      {0x21, nullptr, "pmovsxbd"},
    {0x22, nullptr, "pmovsxbq"},   {0x23, nullptr, "pmovsxwd"},      {0x24, nullptr, "pmovsxwq"},
    {0x25, nullptr, "pmovsxdq"},   {0x28, nullptr, "pmuldq"},        {0x29, nullptr, "pcmpeqq"},
    {0x2A, nullptr, "movntdqa"},   {0x2B, nullptr, "packusdw"},      {0x30, nullptr, "pmovzxbw"},
    {0x31, nullptr, "pmovzxbd"},   {0x32, nullptr, "pmovzxbq"},      {0x33, nullptr, "pmovzxwd"},
    {0x34, nullptr, "pmovzxwq"},   {0x35, nullptr, "pmovzxdq"},      {0x37, nullptr, "pcmpgtq"},
    {0x38, nullptr, "pminsb"},     {0x39, nullptr, "pminsd"},        {0x3A, nullptr, "pminuw"},
    {0x3B, nullptr, "pminud"},     {0x3C, nullptr, "pmaxsb"},        {0x3D, nullptr, "pmaxsd"},
    {0x3E, nullptr, "pmaxuw"},     {0x3F, nullptr, "pmaxud"},        {0x40, nullptr, "pmulld"},
    {0x41, nullptr, "phminposuw"}, {0xDB, nullptr, "aesimc"},        {0xDC, nullptr, "aesenc"},
    {0xDD, nullptr, "aesenclast"}, {0xDE, nullptr, "aesdec"},        {0xDF, nullptr, "aesdeclast"}};
const ThreeByte k0F3A[] = {
    {0x08, nullptr, "roundps"},   {0x09, nullptr, "roundpd"},   {0x0A, nullptr, "roundss"},
    {0x0B, nullptr, "roundsd"},   {0x0C, nullptr, "blendps"},   {0x0D, nullptr, "blendpd"},
    {0x0E, nullptr, "pblendw"},   {0x0F, "palignr", "palignr"}, {0x14, nullptr, "pextrb"},
    {0x15, nullptr, "pextrw"},    {0x16, nullptr, "pextrd"},    {0x17, nullptr, "extractps"},
    {0x20, nullptr, "pinsrb"},    {0x21, nullptr, "insertps"},  {0x22, nullptr, "pinsrd"},
    {0x40, nullptr, "dpps"},      {0x41, nullptr, "dppd"},      {0x42, nullptr, "mpsadbw"},
    {0x44, nullptr, "pclmulqdq"}, {0x60, nullptr, "pcmpestrm"}, {0x61, nullptr, "pcmpestri"},
    {0x62, nullptr, "pcmpistrm"}, {0x63, nullptr, "pcmpistri"}, {0xDF, nullptr, "aeskeygenassist"}};

// Uppercase hex, zero-padded to at least the given number of digits; e.g. hex(0x1F, 4) gives
// "001F".
std::string hex(uint64_t v, int digits) {
    char buf[24];
    // At most the 16 digits of 64 bits (which also tells the optimiser the text fits).
    std::snprintf(buf, sizeof buf, "%0*llX", std::clamp(digits, 0, 16), static_cast<unsigned long long>(v));
    return buf;
}

// Two's-complement extension from the low bytes; e.g. 0xFE with 1 byte is (0xFE ^ 0x80) - 0x80 =
// 0x7E - 0x80, that is -2.
uint64_t signExtend(uint64_t v, int bytes) {
    if (bytes >= 8) return v;
    uint64_t sign = 1ull << (bytes * 8 - 1);
    return (v ^ sign) - sign;
}

// Keeps the low bytes; 8 or more returns v whole, so no 64-bit shift occurs.
uint64_t maskTo(uint64_t v, int bytes) { return bytes >= 8 ? v : v & ((1ull << (bytes * 8)) - 1); }

} // namespace

// Decoding state for one instruction: the byte cursor, the prefixes seen, ModRM and SIB once read,
// and flags that Disassemble reads afterwards to finish the text.
struct TDisAsm::State {
    State(TDisAsm& o, const uint8_t* c, size_t n, uint64_t a, bool x64)
        : owner(o), code(c), avail(n), address(a), is64(x64) {}
    TDisAsm& owner;
    const uint8_t* code;
    // Readable bytes at code; byte() never reads past them.
    size_t avail;
    uint64_t address;
    bool is64;
    // Bytes consumed so far; when decoding ends this is the instruction length.
    size_t pos = 0;
    bool bad = false;
    bool p66 = false, p67 = false, lock = false;
    int rep = 0; // 0 none, 2 F2, 3 F3 (the last one)
    // mandatoryUsed: an F2/F3 prefix chose the opcode form, so no rep word is printed; p66Used: a
    // 66 prefix chose the form or the branch width.
    bool mandatoryUsed = false, p66Used = false;
    uint8_t rex = 0;
    // Segment override name; segUsed records that a memory operand printed it.
    std::string seg;
    bool segUsed = false;
    // Set by '@d': the operand size defaults to 64 in 64-bit mode.
    bool d64 = false;
    bool hasModrm = false, hasSib = false;
    uint8_t modrmByte = 0, sibByte = 0;
    bool memoryDone = false;
    // memory() caches its text, so asking for the same ModRM operand twice does not read the
    // displacement again.
    std::string memoryText;
    bool isBranch = false;
    // The first opcode byte and, for the 0F map, the second one.
    uint8_t opcode = 0, opcode2 = 0;

    // Past the available bytes or the 15-byte instruction limit it sets bad and returns 0, so
    // callers keep going and bad is checked at the end.
    uint8_t byte() {
        if (pos >= avail || pos >= 15) {
            bad = true;
            return 0;
        }
        return code[pos++];
    }
    // Little-endian read of n bytes.
    uint64_t read(int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint64_t(byte()) << (8 * i);
        return v;
    }
    bool W() const { return rex & 8; }
    // R, X and B return 8 or 0 so they can be ORed onto a 3-bit register field.
    int R() const { return (rex & 4) ? 8 : 0; }
    int X() const { return (rex & 2) ? 8 : 0; }
    int B() const { return (rex & 1) ? 8 : 0; }
    // REX.W gives 8; in 64-bit mode a default-64 opcode gives 8 unless 66 makes it 2; otherwise 66
    // gives 2 and the default is 4.
    int osize() const {
        if (is64 && W()) return 8;
        if (is64 && d64) return p66 ? 2 : 8;
        return p66 ? 2 : 4;
    }
    // Does not depend on 66: a 67 prefix turns 64 into 32 in 64-bit mode and 32 into 16 otherwise.
    int asize() const { return is64 ? (p67 ? 4 : 8) : (p67 ? 2 : 4); }
    // Reads ModRM lazily and at most once, so directives and operands may ask for it in any order.
    uint8_t modrm() {
        if (!hasModrm) {
            modrmByte = byte();
            hasModrm = true;
        }
        return modrmByte;
    }
    int mod() { return modrm() >> 6; }
    int regField() { return (modrm() >> 3) & 7; }
    int rmField() { return modrm() & 7; }

    std::string gpr(int size, int n) const {
        switch (size) {
        // Without a REX prefix numbers 4-7 give ah-bh; any REX prefix gives the uniform byte
        // names.
        case 1: return rex ? kReg8Rex[n & 15] : (n < 8 ? kReg8[n] : kReg8Rex[n & 15]);
        case 2: return kReg16[n & 15];
        case 8: return kReg64[n & 15];
        default: return kReg32[n & 15];
        }
    }

    // Size letter to bytes: 'y' is 4, or 8 with REX.W in 64-bit mode; any other letter, including
    // 'v' and 'z', follows osize().
    int sizeOf(char code) const {
        switch (code) {
        case 'b': return 1;
        case 'w': return 2;
        case 'd': return 4;
        case 'q': return 8;
        case 'y': return is64 && W() ? 8 : 4;
        default: return osize();
        }
    }

    // Builds the text of a ModRM memory operand, reading the SIB and displacement bytes as needed;
    // the result is cached.
    std::string memory() {
        if (memoryDone) return memoryText;
        memoryDone = true;
        const int m = mod(), rm = rmField();
        std::string text;
        uint64_t dispAddress = 0;
        // Reads a displacement and shows it signed after the base; e.g. one byte 0xF8 gives
        // "-$08". Four-byte ones are also passed to OnImmediate, whose text is not used.
        auto dispText = [&](int bytes, bool withBase) {
            dispAddress = address + pos;
            uint64_t raw = read(bytes);
            int64_t v = static_cast<int64_t>(signExtend(raw, bytes));
            if (owner.OnImmediate && bytes == 4) {
                std::string extra;
                owner.OnImmediate(dispAddress, raw, extra);
            }
            if (!withBase) return std::string();
            bool neg = v < 0;
            uint64_t a = neg ? uint64_t(-v) : uint64_t(v);
            return std::string(neg ? "-$" : "+$") + hex(a, bytes * 2);
        };
        // A bare address goes to OnAddress, which may rewrite t; the result is '^', then one
        // character holding t's length, then t.
        auto absolute = [&](int bytes) {
            dispAddress = address + pos;
            uint64_t v = read(bytes);
            if (is64 && bytes == 4) v = signExtend(v, 4); // 64-bit mode sign-extends a bare disp32
            std::string t = "$" + hex(v, bytes <= 4 ? 8 : 16);
            if (owner.OnAddress) owner.OnAddress(dispAddress, v, t);
            return "^" + std::string(1, static_cast<char>(t.size())) + t;
        };
        // 16-bit addressing uses the kMem16 bases.
        if (asize() == 2) {
            if (m == 0 && rm == 6) {
                text = absolute(2);
            } else {
                text = kMem16[rm];
                if (m == 1) text += dispText(1, true);
                if (m == 2) text += dispText(2, true);
            }
        } else {
            const char* const* regs = asize() == 8 ? kReg64 : kReg32;
            // rm 4 means a SIB byte follows.
            if (rm == 4) {
                if (!hasSib) {
                    sibByte = byte();
                    hasSib = true;
                }
                // E.g. SIB 0x88 without REX: scale 1<<2 = 4, index 1 (ecx or rcx), base 0.
                int scale = 1 << (sibByte >> 6);
                int index = ((sibByte >> 3) & 7) | X();
                int base = (sibByte & 7) | B();
                // Base 5 with mod 0 means no base register and a 32-bit displacement; index 4
                // without REX.X means no index.
                bool noBase = (sibByte & 7) == 5 && m == 0;
                std::string inner;
                if (!noBase) inner = regs[base];
                if (index != 4) {
                    if (!inner.empty()) inner += "+";
                    inner += regs[index];
                    if (scale > 1) inner += "*" + std::to_string(scale);
                }
                if (noBase) {
                    if (inner.empty()) {
                        text = absolute(4);
                    } else {
                        text = inner + dispText(4, true);
                    }
                } else {
                    text = inner;
                    if (m == 1) text += dispText(1, true);
                    if (m == 2) text += dispText(4, true);
                }
            } else if (m == 0 && rm == 5) {
                if (is64) {
                    dispAddress = address + pos;
                    int64_t d = static_cast<int64_t>(signExtend(read(4), 4));
                    text = std::string(asize() == 8 ? "rip" : "eip") + (d < 0 ? "-$" : "+$") +
                           hex(d < 0 ? uint64_t(-d) : uint64_t(d), 8);
                    // The target needs the end of the instruction, known only after all operands;
                    // Disassemble reports it then.
                    ripPending = true;
                    ripDisp = d;
                } else {
                    text = absolute(4);
                }
            } else {
                text = regs[rm | B()];
                if (m == 1) text += dispText(1, true);
                if (m == 2) text += dispText(4, true);
            }
        }
        // A segment override is printed before the bracket and marked as used.
        memoryText = (seg.empty() ? std::string() : seg + ":") + "[" + text + "]";
        if (!seg.empty()) segUsed = true;
        return memoryText;
    }
    bool ripPending = false;
    int64_t ripDisp = 0;

    // One operand code (method, size, extra); returns its text.
    std::string operand(char method, char size, char extra) {
        switch (method) {
        case 'E':
            if (mod() == 3) return gpr(sizeOf(size), rmField() | B());
            return memory();
        case 'M':
            if (mod() == 3) bad = true;
            return memory();
        case 'G': return gpr(sizeOf(size), regField() | R());
        // Control and debug register moves take a full-width general register regardless of
        // prefixes.
        case 'R': return gpr(is64 ? 8 : 4, rmField() | B());
        case 'S': {
            int r = regField();
            // Only six segment registers exist.
            if (r > 5) bad = true;
            return kSeg[r];
        }
        case 'C': return "C" + std::to_string(regField() | R());
        case 'D': return "D" + std::to_string(regField() | R());
        case 'T': return "T" + std::to_string(regField());
        case 'P': return "MM" + std::to_string(regField());
        case 'N':
            if (mod() != 3) bad = true;
            return "MM" + std::to_string(rmField());
        case 'Q':
            if (mod() == 3) return "MM" + std::to_string(rmField());
            return memory();
        case 'V': return "xmm" + std::to_string(regField() | R());
        case 'U':
            if (mod() != 3) bad = true;
            return "xmm" + std::to_string(rmField() | B());
        case 'W':
            if (mod() == 3) return "xmm" + std::to_string(rmField() | B());
            return memory();
        case 'I': {
            uint64_t at = address + pos;
            uint64_t v;
            int digits;
            // 'b' and 'w' are fixed-size immediates; 'x' is one byte sign-extended to the operand
            // size, e.g. 0xFF with 32-bit operands gives $FFFFFFFF.
            if (size == 'b') {
                v = read(1);
                digits = 2;
            } else if (size == 'w') {
                v = read(2);
                digits = 4;
            } else if (size == 'x') {
                int os = osize();
                v = maskTo(signExtend(read(1), 1), os);
                digits = os * 2;
            } else if (size == 'v' && osize() == 8) {
                v = read(8);
                digits = 16;
            } else {
                // Otherwise an imm16 or imm32, sign-extended for 64-bit operands; e.g. imm32
                // 0x80000000 with REX.W shows $FFFFFFFF80000000.
                int os = osize();
                int bytes = os == 2 ? 2 : 4;
                v = maskTo(signExtend(read(bytes), bytes), os);
                digits = os * 2;
                // Four-byte immediates go to OnImmediate, which may replace the text.
                if (owner.OnImmediate && bytes == 4) {
                    std::string t = "$" + hex(v, digits);
                    owner.OnImmediate(at, v, t);
                    return t;
                }
            }
            return "$" + hex(v, digits);
        }
        case 'J': {
            isBranch = true;
            // One byte for 'b'; otherwise 4, or 2 under a 66 prefix outside 64-bit mode.
            int bytes = size == 'b' ? 1 : (!is64 && p66 ? 2 : 4);
            if (size != 'b' && !is64 && p66) p66Used = true;
            uint64_t at = address + pos;
            int64_t d = static_cast<int64_t>(signExtend(read(bytes), bytes));
            std::string t = std::string(d < 0 ? "-$" : "+$") + hex(d < 0 ? uint64_t(-d) : uint64_t(d), bytes * 2);
            // The target is relative to the end of the displacement; e.g. at 0x1000 with pos 2
            // after the byte 0x10 it is 0x1012.
            if (owner.OnTarget) owner.OnTarget(at, address + pos + static_cast<uint64_t>(d), t);
            (void)extra;
            return t;
        }
        case 'O': {
            // The width of a moffs address follows the address size, not the operand size.
            int bytes = asize();
            uint64_t at = address + pos;
            uint64_t v = read(bytes);
            std::string t = "$" + hex(v, bytes * 2);
            if (owner.OnAddress) owner.OnAddress(at, v, t);
            if (!seg.empty()) segUsed = true;
            return (seg.empty() ? std::string() : seg + ":") + "[^" + std::string(1, static_cast<char>(t.size())) + t +
                   "]";
        }
        case 'A': {
            // Far pointer: the offset (2 or 4 bytes) comes first, then a 2-byte selector, but the
            // selector is shown first.
            int bytes = osize() == 2 ? 2 : 4;
            uint64_t off = read(bytes);
            uint64_t sel = read(2);
            return "$" + hex(sel, 4) + ":$" + hex(off, bytes * 2);
        }
        default: // B F K L X Y and friends: no operand text
            return {};
        }
    }

    // Checked after decoding; an opcode refused in 64-bit mode is reported as invalid.
    bool invalid64 = false;
    std::string run(const std::string& tpl);
    // The '@' directives of a template, by group; each moves I past its directive and adds to Out,
    // or returns true when the template's text ends there (Out is then the whole text).
    bool registerDirective(char k, char a, const std::string& tpl, size_t& i, std::string& out);
    bool groupDirective(char k, char a, size_t& i, std::string& out);
    bool templateGroup(char a, std::string& out);
    bool sizeDirective(char k, char a, size_t& i, std::string& out);
    bool specialForm(char k, const std::string& tpl, size_t& i, std::string& out);
    std::string twoByte();
    std::string threeByte(bool map3A);
    std::string escape(int e);
    std::string vex(uint8_t first);
};

// A memory ModRM runs the memory template so that the address is decoded; a register ModRM returns
// ready text, e.g. escape 1 (D9) with ModRM E8 gives reg[1][0x28], "fld1".
std::string TDisAsm::State::escape(int e) {
    uint8_t m = modrm();
    const FpuMaps& f = fpu();
    if ((m >> 6) != 3) {
        const std::string& t = f.memory[e][(m >> 3) & 7];
        if (t.empty()) {
            bad = true;
            return {};
        }
        return run(t);
    }
    const std::string& t = f.reg[e][m - 0xC0];
    if (t.empty()) bad = true;
    return t;
}

// Reads the third opcode byte and ModRM, then picks the mmx name, or the xmm name under 66; 0F 38
// F0/F1 are crc32 under F2 and movbe otherwise, handled before the generic operands.
std::string TDisAsm::State::threeByte(bool map3A) {
    uint8_t op = byte();
    modrm();
    bool x = p66;
    if (x) p66Used = true;
    const char* name = nullptr;
    if (!map3A) {
        for (const auto& t : k0F38)
            if (t.op == op) name = x ? t.xmm : t.mmx;
        if (op == 0xF0 || op == 0xF1) {
            if (rep == 2) {
                mandatoryUsed = true;
                std::string src = operand('E', op == 0xF0 ? 'b' : 'v', ' ');
                return pad8("crc32") + gpr(is64 && W() ? 8 : 4, regField() | R()) + ", " + src;
            }
            std::string g = operand('G', 'v', ' ');
            std::string m = operand('M', 'v', ' ');
            return pad8("movbe") + (op == 0xF0 ? g + ", " + m : m + ", " + g);
        }
    } else {
        for (const auto& t : k0F3A)
            if (t.op == op) name = x ? t.xmm : t.mmx;
    }
    std::string regText = x ? operand('V', 'x', ' ') : operand('P', 'q', ' ');
    std::string rmText = x ? operand('W', 'x', ' ') : operand('Q', 'q', ' ');
    std::string text = pad8(name ? name : "???") + regText + ", " + rmText;
    // The 0F 3A map always carries an imm8 after the operands.
    if (map3A) text += ", $" + hex(read(1), 2);
    if (!name) text = "???";
    return text;
}

// VEX and EVEX forms are measured (so that a listing stays in step) but shown without operands.
std::string TDisAsm::State::vex(uint8_t first) {
    // C5 has one payload byte and implies map 1; C4 has two, with the map in the low 5 bits; 62
    // has three, with the map in the low 3 bits.
    int map = 1;
    if (first == 0xC5) {
        byte();
    } else if (first == 0xC4) {
        map = byte() & 0x1F;
        byte();
    } else { // 62: EVEX
        map = byte() & 0x07;
        byte();
        byte();
    }
    uint8_t op = byte();
    // Only map-1 opcode 77 has no ModRM.
    bool hasModrm = !(map == 1 && op == 0x77);
    if (hasModrm) {
        // Register forms need no further bytes; memory() reads the SIB and displacement.
        if (mod() != 3) memory();
    }
    // An imm8 follows every map-3 opcode and a fixed set of map-1 ones.
    bool imm =
        map == 3 || (map == 1 && ((op >= 0x70 && op <= 0x73) || op == 0xC2 || op == 0xC4 || op == 0xC5 || op == 0xC6));
    if (imm) read(1);
    // Other maps are flagged only after their bytes are read.
    if (map < 1 || map > 3) bad = true;
    return first == 0x62 ? "(evex)" : "(vex)";
}

// Picks the 0F-map form by prefix, trying F2, then F3, then 66, then none, and only a form that
// exists; e.g. F3 0F 10 uses forms[2] when that entry is set.
std::string TDisAsm::State::twoByte() {
    uint8_t op = byte();
    opcode = opcode2 = op;
    const TwoByteOpcode& row = kTwoByte[op];
    int slot = 0;
    if (rep == 2 && row.forms[3] && *row.forms[3]) slot = 3;
    else if (rep == 3 && row.forms[2] && *row.forms[2]) slot = 2;
    else if (p66 && row.forms[1] && *row.forms[1]) slot = 1;
    const char* t = row.forms[slot] ? row.forms[slot] : "";
    if (slot == 1) {
        p66Used = true;
        p66 = false; // a mandatory 66 does not change the operand size
    } else if (slot >= 2) {
        mandatoryUsed = true;
    }
    // "-" or empty marks an opcode with no form for the chosen prefix.
    if (std::strcmp(t, "-") == 0 || !*t) {
        bad = true;
        return {};
    }
    if (op == 0x0F) { // 3DNow!: ModRM operands, then the opcode byte
        modrm();
        if (mod() != 3) memory();
        byte();
        return "(3dnow)";
    }
    // 0F 01 with a register ModRM encodes whole instructions in the ModRM byte; F8 (swapgs) counts
    // only in 64-bit mode.
    if (op == 0x01 && mod() == 3) {
        static const std::pair<uint8_t, const char*> forms[] = {
            {0xC1, "vmcall"},  {0xC2, "vmlaunch"}, {0xC3, "vmresume"}, {0xC4, "vmxoff"},
            {0xC8, "monitor"}, {0xC9, "mwait"},    {0xCA, "clac"},     {0xCB, "stac"},
            {0xD0, "xgetbv"},  {0xD1, "xsetbv"},   {0xD5, "xend"},     {0xD6, "xtest"},
            {0xF8, "swapgs"},  {0xF9, "rdtscp"},   {0xEE, "rdpkru"},   {0xEF, "wrpkru"}};
        for (auto [b, n] : forms)
            if (b == modrmByte && (b != 0xF8 || is64)) return n;
        // Other register forms fall back to smsw or lmsw by reg; anything else is invalid.
        if (regField() == 4) return run("smsw    #Ev ");
        if (regField() == 6) return run("lmsw    #Ew ");
        bad = true;
        return {};
    }
    return run(t);
}

// Reads a template left to right: '#' plus three characters is an operand, '@' plus a letter is a
// directive, and anything else is copied. An '@c' escape hands the rest to its map and ends the
// template, as does any directive that returns true.
std::string TDisAsm::State::run(const std::string& tpl) {
    std::string out;
    for (size_t i = 0; i < tpl.size();) {
        char c = tpl[i];
        // At least the method and size letters must follow; a missing extra letter counts as a
        // blank.
        if (c == '#' && i + 3 < tpl.size() + 1) {
            char method = tpl[i + 1], size = i + 2 < tpl.size() ? tpl[i + 2] : ' ';
            char extra = i + 3 < tpl.size() ? tpl[i + 3] : ' ';
            out += operand(method, size, extra);
            // Each operand code takes four template characters, including the trailing blank or
            // j/c marker.
            i += 4;
            continue;
        }
        // A trailing '@' is copied as text.
        if (c != '@' || i + 1 >= tpl.size()) {
            out += c;
            ++i;
            continue;
        }
        char k = tpl[i + 1];
        char a = i + 2 < tpl.size() ? tpl[i + 2] : ' ';
        bool ended = false;
        switch (k) {
        case 'c':
            if (a == '2') return out + twoByte();
            if (a == '3') return out + threeByte(false);
            if (a == '4') return out + threeByte(true);
            return out + escape(a - 'a');
        case 'e':
        case 'f':
        case 'r': ended = registerDirective(k, a, tpl, i, out); break;
        case 'g':
        case 'h':
        case 't': ended = groupDirective(k, a, i, out); break;
        case 'o':
        case 'i':
        case 'd':
        case 'm':
        case 'w': ended = sizeDirective(k, a, i, out); break;
        case 'x':
        case 'l':
        case 'y':
        case 'k':
        case 'n': ended = specialForm(k, tpl, i, out); break;
        // An unknown directive copies the '@'; the next pass copies the letter.
        default:
            out += c;
            ++i;
            break;
        }
        if (ended) return out;
    }
    return out;
}

bool TDisAsm::State::registerDirective(char k, char a, const std::string& tpl, size_t& i, std::string& out) {
    switch (k) {
    case 'e': { // accumulator-type register: "@eax"
        // Takes the next two letters as a register name and spans four template characters; e.g.
        // "@edx" gives dx, edx or rdx by operand size.
        std::string name = tpl.substr(i + 2, 2);
        static const char* const names[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
        int n = 0;
        for (int r = 0; r < 8; ++r)
            if (name == names[r]) n = r;
        out += gpr(osize(), n);
        i += 4;
        return false;
    }
    case 'f':
        out += osize() == 2 ? "ax" : "eax";
        i += 4;
        return false;
    default: { // 'r': the register in the opcode's low bits
        // The low opcode bits with REX.B; e.g. 41 50 in 64-bit mode gives register 8.
        int n = (opcode & 7) | B();
        out += a == 'b' ? gpr(1, n) : a == 'y' ? gpr(is64 && W() ? 8 : 4, n) : gpr(osize(), n);
        i += 3;
        return false;
    }
    }
}

bool TDisAsm::State::groupDirective(char k, char a, size_t& i, std::string& out) {
    switch (k) {
    case 'g':
        // Group mnemonic by the ModRM reg field, padded; the ModRM is read here if not yet read.
        out += pad8(kGroups[a - 'a'][regField()]);
        i += 3;
        return false;
    case 'h':
        // The suffix is itself a template and is run recursively.
        out += run(kGroupSuffixes[a - '0'][regField()]);
        i += 3;
        return false;
    default: // 't'
        return templateGroup(a, out);
    }
}

// A template group chosen by the ModRM reg field, with its register-form variant.
bool TDisAsm::State::templateGroup(char a, std::string& out) {
    // The group is found by letter; an unknown letter is invalid.
    for (int g = 0; g < kTemplateGroupCount; ++g) {
        if (kTemplateGroups[g].letter != a) continue;
        const auto& grp = kTemplateGroups[g];
        // Transactions (glibc's lock elision): C6 F8 ib is xabort, C7 F8 rel is xbegin.
        if ((a == 'm' || a == 'n') && modrm() == 0xF8) {
            out += run(a == 'm' ? "xabort  #Ib " : "xbegin  #Jvj");
            return true;
        }
        int r = regField();
        const char* t = grp.memory[r];
        // A register ModRM uses the group's register form when it has one; for groups x and v a
        // register ModRM without one is invalid, while other groups keep the memory form.
        if (mod() == 3 && grp.reg[r] && *grp.reg[r]) t = grp.reg[r];
        else if (mod() == 3 && (a == 'x' || a == 'v') && !(grp.reg[r] && *grp.reg[r])) t = "";
        if (a == 'y' || a == 'z' || a == '0') {
            // 0F 71-73 shifts: MMX forms, or the xmm forms under a 66 prefix.
            if (mod() != 3 || !t || !*t) {
                bad = true;
                return true;
            }
            std::string x(t);
            // Under a 66 form (p66Used) the MMX operand #Nq becomes the xmm operand #Ux; without
            // it, a form that names #Ux is invalid.
            if (p66Used) {
                auto p = x.find("#Nq ");
                if (p != std::string::npos) x.replace(p, 4, "#Ux ");
            } else if (x.find("#Ux ") != std::string::npos) {
                bad = true;
                return true;
            }
            out += run(x);
            return true;
        }
        if (!t || !*t) {
            bad = true;
            return true;
        }
        out += run(t);
        return true;
    }
    bad = true;
    return true;
}

bool TDisAsm::State::sizeDirective(char k, char a, size_t& i, std::string& out) {
    switch (k) {
    case 'o': {
        int os = osize();
        // '@o4' names the operand size by letter, '@o5' stops at d, and other digits add w only
        // for a 16-bit size.
        if (a == '4') out += os == 1 ? "b" : os == 2 ? "w" : os == 8 ? "q" : "d";
        else if (a == '5') out += os == 2 ? "w" : "d"; // port I/O has no 64-bit form
        else if (os == 2) out += "w";
        i += 3;
        return false;
    }
    case 'i':
        if (is64) invalid64 = true;
        i += 2;
        return false;
    case 'd':
        d64 = true;
        i += 2;
        return false;
    case 'm':
        // marker_ is cleared at the start of each Disassemble, so it describes the last
        // instruction only.
        owner.marker_ = true;
        i += 2;
        return false;
    default: { // 'w': the operand size names the mnemonic
        static const char* const forms[3][3] = {
            {"cbw", "cwde", "cdqe"}, {"cwd", "cdq", "cqo"}, {"iretw", "iret", "iretq"}};
        // 98 selects the cbw row, 99 the cwd row and any other opcode the iret row; the entry is
        // the whole mnemonic, so the template ends.
        int f = opcode == 0x98 ? 0 : opcode == 0x99 ? 1 : 2;
        int os = osize();
        out += forms[f][os == 2 ? 0 : os == 4 ? 1 : 2];
        return true;
    }
    }
}

bool TDisAsm::State::specialForm(char k, const std::string& tpl, size_t& i, std::string& out) {
    switch (k) {
    case 'x':
        // Opcode 90: 66 90 is xchg ax, ax, F3 90 is pause, and with REX.B it exchanges r8 (at
        // operand size) with the accumulator.
        if (p66 && !B()) out += "xchg    ax, ax";
        else if (rep == 3) {
            mandatoryUsed = true;
            out += "pause";
        } else if (B()) out += run("xchg    @rv, @eax");
        else out += "nop";
        return true;
    case 'l': // 0F 12 / 0F 16 register forms
        if (mod() == 3) {
            // Register forms of 0F 12 and 0F 16 are different instructions; memory forms skip the
            // directive and carry on with the template.
            out += run(opcode2 == 0x12 ? "movhlps #Vx , #Ux " : "movlhps #Vx , #Ux ");
            return true;
        }
        i += 2;
        return false;
    case 'y': // movd, or movq with REX.W
        // With REX.W it prints movq and skips the directive and the next four template characters;
        // otherwise it skips only the directive.
        if (is64 && W()) {
            out += "movq";
            i += 6;
        } else {
            i += 2;
        }
        return false;
    case 'k': { // compare with a predicate: pseudo-op names for 0 to 7
        // Runs the operand part, then reads the trailing imm8 back from its text; a predicate 0-7
        // is spliced into the name and the immediate dropped, e.g. "cmpps" with ", $02" becomes
        // "cmpleps". Higher values, or no immediate, keep the plain name and operands.
        size_t sp = tpl.find(' ', i);
        std::string name = tpl.substr(i + 2, sp - (i + 2));
        std::string ops = run(tpl.substr(sp));
        size_t comma = ops.rfind(", $");
        uint64_t pred = comma == std::string::npos ? 8 : std::stoull(ops.substr(comma + 3), nullptr, 16);
        if (pred < 8) {
            std::string full = name.substr(0, 3) + kCmpPredicates[pred] + name.substr(3);
            std::string rest = ops.substr(0, comma);
            size_t firstNonBlank = rest.find_first_not_of(' ');
            out += pad8(full) + rest.substr(firstNonBlank == std::string::npos ? 0 : firstNonBlank);
        } else {
            out += name + ops;
        }
        return true;
    }
    default: // 'n', F3 0F 1E: endbr64 / endbr32
        // F3 0F 1E with ModRM FA or FB is endbr64 or endbr32; any other ModRM is a hint nop, and
        // the F3 is then shown as rep.
        if (modrm() == 0xFA) {
            mandatoryUsed = true;
            out += "endbr64";
        } else if (modrmByte == 0xFB) {
            mandatoryUsed = true;
            out += "endbr32";
        } else {
            mandatoryUsed = false;
            out += run("nop     #Ev ");
        }
        return true;
    }
}

bool TDisAsm::Disassemble(const uint8_t* code, size_t available, uint64_t address, int& size, std::string& text) {
    marker_ = false;
    State s(*this, code, available, address, mode_ == Mode::Bits64);
    // Prefixes. A REX prefix counts only right before the opcode.
    uint8_t op = 0;
    // Stops at the first byte that is not a prefix, after 14 prefixes, or when the bytes run out;
    // op then holds the opcode byte.
    for (int n = 0;; ++n) {
        op = s.byte();
        if (s.bad || n >= 14) break;
        if (s.is64 && (op & 0xF0) == 0x40) {
            s.rex = op;
            continue;
        }
        bool prefix = true;
        switch (op) {
        case 0x26: s.seg = "es"; break;
        case 0x2E: s.seg = "cs"; break;
        case 0x36: s.seg = "ss"; break;
        case 0x3E: s.seg = "ds"; break;
        case 0x64: s.seg = "fs"; break;
        case 0x65: s.seg = "gs"; break;
        case 0x66: s.p66 = true; break;
        case 0x67: s.p67 = true; break;
        case 0xF0: s.lock = true; break;
        case 0xF2: s.rep = 2; break;
        case 0xF3: s.rep = 3; break;
        default: prefix = false;
        }
        if (!prefix) break;
        // A legacy prefix after a REX cancels it, since REX counts only right before the opcode.
        s.rex = 0;
        // In 64-bit mode the es, cs, ss and ds overrides have no effect and are not shown.
        if (s.is64 && (s.seg == "es" || s.seg == "cs" || s.seg == "ss" || s.seg == "ds")) s.seg.clear();
    }
    s.opcode = op;
    std::string body;
    if (!s.bad) {
        // C4, C5 and 62 are always VEX/EVEX in 64-bit mode; elsewhere only when the next byte has
        // its top two bits set.
        if ((op == 0xC4 || op == 0xC5 || op == 0x62) &&
            (s.is64 || (s.pos < available && (code[s.pos] & 0xC0) == 0xC0))) {
            body = s.vex(op);
        } else {
            // opcode2 is only peeked here, for directives that test it such as '@l'; twoByte reads
            // the byte itself.
            if (op == 0x0F && s.pos < available) s.opcode2 = code[s.pos];
            const char* tpl = kOneByte[op].form;
            // 63 decodes as movsxd in 64-bit mode.
            if (s.is64 && op == 0x63) tpl = "movsxd  #Gv , #Ed ";
            if (!*tpl) s.bad = true;
            else body = s.run(tpl);
        }
    }
    if (s.invalid64) s.bad = true;
    // In 64-bit mode A0-A3 and B8-BF with REX.W carry a 64-bit address or immediate and are
    // renamed movabs; the first 8 columns are the padded mnemonic.
    if (!s.bad && s.is64 && (op == 0xA0 || op == 0xA1 || op == 0xA2 || op == 0xA3 || ((op & 0xF8) == 0xB8 && s.W())))
        body.replace(0, 8, "movabs  ");
    // E3 is named by address size: jrcxz or jecxz in 64-bit mode, jecxz or jcxz otherwise.
    if (!s.bad && op == 0xE3)
        body.replace(0, 8, pad8(s.is64 ? (s.p67 ? "jecxz" : "jrcxz") : (s.p67 ? "jcxz" : "jecxz")));
    if (!s.bad && s.ripPending && OnAddress) {
        std::string extra;
        // Now that pos is the full length, the target is address + length + displacement; e.g. a
        // 7-byte instruction at 0x1000 with displacement 0x10 gives 0x1017.
        OnAddress(address + s.pos - 4, address + s.pos + static_cast<uint64_t>(s.ripDisp), extra);
    }
    // In 64-bit code an instruction ends where the hooks' decoder says: the listing never goes out of
    // step with what the hooks move; bytes these templates can't spell are "???" of that length.
    CodeInstruction shared;
    // The shared decoder is asked only in 64-bit mode; if its length differs, this decode counts
    // as bad so that the shared length is used.
    const bool known = s.is64 && DecodeCodeInstruction(code, available, shared);
    if (known && !s.bad && !body.empty() && shared.Length != static_cast<int>(s.pos)) s.bad = true;
    if (s.bad || body.empty()) {
        // In 32-bit mode a failure measures 1 byte, so a listing resumes at the next byte.
        size = known ? shared.Length : 1;
        text = "???";
        return false;
    }
    // Prefix words that the instruction did not consume.
    std::string pre;
    if (s.lock) pre += "lock ";
    bool stringOp = (op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF) || (op >= 0x6C && op <= 0x6F);
    // A rep prefix that did not select the form is printed: F2 on branches and returns as bnd,
    // otherwise as repne; F3 as rep.
    if (s.rep && !s.mandatoryUsed) {
        if (s.isBranch || op == 0xC3 || op == 0xC2) pre += s.rep == 2 ? "bnd " : "rep ";
        else if (stringOp) pre += s.rep == 2 ? "repne " : "rep ";
        else pre += s.rep == 2 ? "repne " : "rep ";
    }
    size = static_cast<int>(s.pos);
    text = pre + body;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return true;
}

// Copies up to 15 bytes, limited to what ReadableSize reports, and decodes the copy, with the real
// address kept for targets.
bool TDisAsm::Disassemble(const void* address, int& size, std::string& text) {
    uint8_t buf[15];
    size_t n = ReadableSize(address, sizeof buf);
    if (n) SafeRead(address, buf, n);
    return Disassemble(buf, n, reinterpret_cast<uint64_t>(address), size, text);
}

// Builds a 5-byte E9 rel32 jump whose displacement counts from the end of the jump; e.g. from
// 0x1000 to 0x2000 it is 0x2000 - 0x1000 - 5 = 0xFFB, stored by memcpy in host byte order.
void MakeJump(uint64_t from, uint64_t to, uint8_t out[5]) {
    uint32_t d = static_cast<uint32_t>(to - from - 5);
    out[0] = 0xE9;
    std::memcpy(out + 1, &d, 4);
}

} // namespace qm::crash
