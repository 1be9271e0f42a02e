// The hooking unit's own length decoder for 64-bit code. It knows where the relative branches and
// the RIP-relative operands of an instruction keep their displacements, which a move to a
// trampoline must relocate.
#include "crash/core/CodeHook.h"
#include "crash/core/CoreHelpers.h"

#include <algorithm>

namespace qm::crash {

namespace {

// One-byte opcodes: what follows the opcode byte.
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

struct OneByteTable {
    uint8_t t[256] = {};
    OneByteTable() {
        for (int row = 0; row < 4; ++row) {
            // The arithmetic block: four ModRM forms, al/ib, eAX/iz, then two bytes 64-bit mode lost
            // (or the prefixes and the 0F escape).
            for (int half = 0; half < 2; ++half) {
                int b = row * 16 + half * 8;
                for (int i = 0; i < 4; ++i) t[b + i] = kModRM;
                t[b + 4] = kImm8;
                t[b + 5] = kImmZ;
                t[b + 6] = t[b + 7] = kBad;
            }
        }
        t[0x0F] = kSpecial;
        t[0x26] = t[0x2E] = t[0x36] = t[0x3E] = kSpecial; // prefixes, handled before
        t[0x60] = t[0x61] = kBad;
        t[0x62] = kSpecial; // EVEX
        t[0x63] = kModRM;
        t[0x68] = kImmZ;
        t[0x69] = kModRM | kImmZ;
        t[0x6A] = kImm8;
        t[0x6B] = kModRM | kImm8;
        for (int i = 0x70; i <= 0x7F; ++i) t[i] = kRel8;
        t[0x80] = t[0x83] = kModRM | kImm8;
        t[0x81] = kModRM | kImmZ;
        t[0x82] = kBad;
        for (int i = 0x84; i <= 0x8E; ++i) t[i] = kModRM;
        t[0x8F] = kSpecial; // pop r/m or XOP
        t[0x9A] = kBad;
        t[0xA0] = t[0xA1] = t[0xA2] = t[0xA3] = kSpecial; // moffs
        t[0xA8] = kImm8;
        t[0xA9] = kImmZ;
        for (int i = 0xB0; i <= 0xB7; ++i) t[i] = kImm8;
        for (int i = 0xB8; i <= 0xBF; ++i) t[i] = kSpecial; // iz or io with REX.W
        t[0xC0] = t[0xC1] = t[0xC6] = kModRM | kImm8;
        t[0xC7] = kModRM | kImmZ;
        t[0xC2] = t[0xC8] = t[0xCA] = kSpecial;
        t[0xC4] = t[0xC5] = kSpecial; // VEX
        t[0xCD] = kImm8;
        t[0xCE] = t[0xD4] = t[0xD5] = t[0xD6] = t[0xEA] = kBad;
        for (int i = 0xD0; i <= 0xD3; ++i) t[i] = kModRM;
        for (int i = 0xD8; i <= 0xDF; ++i) t[i] = kModRM;
        for (int i = 0xE0; i <= 0xE3; ++i) t[i] = kRel8;
        for (int i = 0xE4; i <= 0xE7; ++i) t[i] = kImm8;
        t[0xE8] = t[0xE9] = kRel32;
        t[0xEB] = kRel8;
        t[0xF6] = t[0xF7] = kSpecial;
        t[0xFE] = t[0xFF] = kModRM;
    }
};

const OneByteTable& oneByte() {
    static const OneByteTable table;
    return table;
}

// Two-byte opcodes (after 0F): whether a ModRM byte and an immediate byte follow.
bool twoByteBad(uint8_t op) {
    return op == 0x04 || op == 0x0A || op == 0x0C || (op >= 0x24 && op <= 0x27) || op == 0x36 || op == 0x39 ||
           (op >= 0x3B && op <= 0x3F) || op == 0x7A || op == 0x7B || op == 0xA6 || op == 0xA7;
}
bool twoByteNoModRM(uint8_t op) {
    return (op >= 0x05 && op <= 0x0B) || op == 0x0E || (op >= 0x30 && op <= 0x37) || op == 0x77 ||
           (op >= 0x80 && op <= 0x8F) || op == 0xA0 || op == 0xA1 || op == 0xA2 || op == 0xA8 || op == 0xA9 ||
           op == 0xAA || (op >= 0xC8 && op <= 0xCF);
}
bool twoByteImm8(uint8_t op) {
    return (op >= 0x70 && op <= 0x73) || op == 0xA4 || op == 0xAC || op == 0xBA || op == 0xC2 || op == 0xC4 ||
           op == 0xC5 || op == 0xC6 || op == 0x0F;
}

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
        imm8 = map == 3 || (map == 1 && twoByteImm8(op) && op != 0x0F);
    }
    if (imm8) c.skip(1);
}

void twoByte(Cursor& c, CodeInstruction& out) {
    uint8_t op = c.next();
    uint8_t reg = 0;
    if (op == 0x38 || op == 0x3A) {
        c.next();
        modRM(c, out, reg);
        if (op == 0x3A) c.skip(1);
        return;
    }
    if (twoByteBad(op)) {
        c.ok = false;
        return;
    }
    if (op >= 0x80 && op <= 0x8F) {
        out.BranchOffset = static_cast<int>(c.pos);
        out.BranchSize = 4;
        c.skip(4);
        return;
    }
    if (op == 0x0B) out.EndsFlow = true;
    if (twoByteNoModRM(op)) return;
    modRM(c, out, reg);
    if (twoByteImm8(op)) c.skip(1);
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
    const uint8_t kind = oneByte().t[op];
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
