// The hooking unit's own length decoder for 64-bit code. It knows where the relative branches and
// the RIP-relative operands of an instruction keep their displacements, which a move to a
// trampoline must relocate. What follows each opcode comes from the opcode map the report's listing
// reads too (DisAsmTables.cpp).
#include "crash/core/CodeHook.h"
#include "crash/core/CoreHelpers.h"
#include "crash/core/DisAsmTables.h"

#include <algorithm>

namespace qm::crash {

namespace {

using namespace disasm;

// What follows a two-byte opcode (after 0F).
uint8_t twoByteLength(uint8_t op) { return kTwoByte[op].length; }

struct Cursor {
    const uint8_t* code;
    size_t available;
    size_t pos = 0;
    bool ok = true;
    uint8_t next() {
        if (pos >= available) {
            ok = false;
            return 0;
        }
        return code[pos++];
    }
    void skip(size_t n) {
        if (pos + n > available) ok = false;
        pos += n;
    }
};

// The ModRM byte and what it brings (SIB, displacement); notes a RIP-relative displacement.
void modRM(Cursor& c, CodeInstruction& out, uint8_t& reg) {
    uint8_t m = c.next();
    int mod = m >> 6, rm = m & 7;
    reg = (m >> 3) & 7;
    if (mod == 3) return;
    if (rm == 4) {
        uint8_t sib = c.next();
        if (mod == 0 && (sib & 7) == 5) c.skip(4);
    } else if (mod == 0 && rm == 5) {
        out.RipOffset = static_cast<int>(c.pos);
        c.skip(4);
    }
    if (mod == 1) c.skip(1);
    if (mod == 2) c.skip(4);
}

// VEX (C4, C5), EVEX (62) and XOP (8F) forms: the prefix bytes, the opcode, ModRM, an immediate byte
// for the maps that take one.
void vexLike(Cursor& c, uint8_t first, CodeInstruction& out) {
    int map = 1;
    if (first == 0xC5) {
        c.next();
    } else if (first == 0xC4 || first == 0x8F) {
        map = c.next() & 0x1F;
        c.next();
    } else { // 62
        map = c.next() & 0x07;
        c.next();
        c.next();
    }
    uint8_t op = c.next();
    uint8_t reg = 0;
    if (first == 0xC5 || first == 0xC4) {
        if (map == 1 && op == 0x77) return; // vzeroupper, vzeroall
    }
    modRM(c, out, reg);
    bool imm8 = false;
    if (first == 0x8F) {
        if (map == 8) imm8 = true;
        if (map == 10) c.skip(4);
    } else {
        // 0F 0F (3DNow!) takes its immediate from the legacy form only.
        imm8 = map == 3 || (map == 1 && (twoByteLength(op) & kImm8) && op != 0x0F);
    }
    if (imm8) c.skip(1);
}

void twoByte(Cursor& c, CodeInstruction& out) {
    uint8_t op = c.next();
    uint8_t reg = 0;
    const uint8_t kind = twoByteLength(op);
    if (kind & kSpecial) { // 0F 38, 0F 3A
        c.next();
        modRM(c, out, reg);
        if (op == 0x3A) c.skip(1);
        return;
    }
    if (kind & kBad) {
        c.ok = false;
        return;
    }
    if (kind & kRel32) {
        out.BranchOffset = static_cast<int>(c.pos);
        out.BranchSize = 4;
        c.skip(4);
        return;
    }
    if (op == 0x0B) out.EndsFlow = true;
    if (kind & kModRM) modRM(c, out, reg);
    if (kind & kImm8) c.skip(1);
}

// The one-byte opcodes that need more than the table.
void special(Cursor& c, uint8_t op, uint8_t rex, bool p66, bool p67, CodeInstruction& out) {
    uint8_t reg = 0;
    // REX.W outweighs the operand-size prefix: the immediate stays 32 bits.
    const size_t immZ = p66 && !(rex & 8) ? 2 : 4;
    switch (op) {
    case 0x0F: twoByte(c, out); return;
    case 0x62:
    case 0xC4:
    case 0xC5: vexLike(c, op, out); return;
    case 0x8F:
        if (c.pos < c.available && ((c.code[c.pos] >> 3) & 7) != 0) vexLike(c, op, out);
        else modRM(c, out, reg);
        return;
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3: c.skip(p67 ? 4 : 8); return;
    case 0xC2:
    case 0xCA:
        c.skip(2);
        out.EndsFlow = op == 0xC2;
        return;
    case 0xC8: c.skip(3); return;
    case 0xF6:
    case 0xF7:
        modRM(c, out, reg);
        if (reg <= 1) c.skip(op == 0xF6 ? 1 : immZ);
        return;
    default: // B8-BF
        c.skip((rex & 8) ? 8 : immZ);
        return;
    }
}

// Legacy prefixes and REX.
bool isPrefix(uint8_t b) {
    return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 || b == 0x67 ||
           b == 0xF0 || b == 0xF2 || b == 0xF3 || (b & 0xF0) == 0x40;
}

bool fwaitJoins(const Cursor& c) {
    for (size_t i = c.pos; i < c.available; ++i) {
        uint8_t b = c.code[i];
        if (b >= 0xD8 && b <= 0xDF) return true;
        if (!isPrefix(b)) return false;
    }
    return false;
}

} // namespace

bool DecodeCodeInstruction(const uint8_t* code, size_t available, CodeInstruction& out) {
    out = CodeInstruction{};
    Cursor c{code, std::min<size_t>(available, 15)};
    bool p66 = false, p67 = false;
    uint8_t rex = 0, op = 0;
    for (;;) {
        op = c.next();
        if (!c.ok) return false;
        if ((op & 0xF0) == 0x40) {
            // A REX prefix that another prefix follows counts for nothing: the outside decoders
            // show it as an instruction of its own.
            if (c.pos < c.available && isPrefix(c.code[c.pos])) {
                out.Length = static_cast<int>(c.pos);
                return c.pos == 1;
            }
            rex = op;
            continue;
        }
        // fwait before an x87 instruction reads as one instruction with it (fstcw, fstsw ...).
        if (op == 0x9B && fwaitJoins(c)) continue;
        if (!isPrefix(op) || (op & 0xF0) == 0x40) break;
        p66 = p66 || op == 0x66;
        p67 = p67 || op == 0x67;
        rex = 0; // a REX prefix counts only right before the opcode
    }
    const uint8_t kind = kOneByte[op].length;
    const size_t opcodeEnd = c.pos;
    uint8_t reg = 0;
    if (kind & kBad) return false;
    if (kind & kSpecial) {
        special(c, op, rex, p66, p67, out);
    } else {
        if (kind & kModRM) modRM(c, out, reg);
        if (kind & kImm8) c.skip(1);
        if (kind & kImmZ) c.skip(p66 && !(rex & 8) ? 2 : 4);
        if (kind & (kRel8 | kRel32)) {
            out.BranchOffset = static_cast<int>(c.pos);
            out.BranchSize = (kind & kRel8) ? 1 : 4;
            c.skip(static_cast<size_t>(out.BranchSize));
            out.Call = op == 0xE8;
        }
        out.EndsFlow = op == 0xC3 || op == 0xCB || op == 0xCC || op == 0xE9 || op == 0xEB ||
                       (op == 0xFF && (reg == 4 || reg == 5));
        // xbegin: its immediate is the relative address the transaction falls back to.
        if (op == 0xC7 && c.ok && code[opcodeEnd] == 0xF8) {
            out.BranchSize = p66 ? 2 : 4;
            out.BranchOffset = static_cast<int>(c.pos) - out.BranchSize;
        }
    }
    if (!c.ok) return false;
    out.Length = static_cast<int>(c.pos);
    return true;
}

bool GetInstructionLength(const void* address, int& length) {
    uint8_t buf[15];
    size_t n = ReadableSize(address, sizeof buf);
    if (!n || !SafeRead(address, buf, n)) return false;
    CodeInstruction ins;
    if (!DecodeCodeInstruction(buf, n, ins)) return false;
    length = ins.Length;
    return true;
}

int GetCodeSize(const void* address, int maxSize) {
    const auto* p = static_cast<const uint8_t*>(address);
    int pos = 0;
    while (pos < maxSize) {
        uint8_t first = 0;
        if (!SafeRead(p + pos, &first, 1)) return maxSize;
        int len = 0;
        if (!GetInstructionLength(p + pos, len)) len = 1;
        // The return itself (C2 to CB), not a prefixed form of something else.
        if (first >= 0xC2 && first <= 0xCB) return std::min(pos + len, maxSize);
        pos += len;
    }
    return maxSize;
}

} // namespace qm::crash
