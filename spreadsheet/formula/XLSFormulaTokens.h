// BIFF8 formula token ids and the one table of token sizes that the code generator and the
// decoder share.
#pragma once

#include <cstdint>

namespace qm::xls::ptg {

constexpr uint8_t Exp = 0x01, Add = 0x03, Sub = 0x04, Mul = 0x05, Div = 0x06, Power = 0x07, Concat = 0x08, LT = 0x09,
                  LE = 0x0A, EQ = 0x0B, GE = 0x0C, GT = 0x0D, NE = 0x0E, Isect = 0x0F, Union = 0x10, Range = 0x11,
                  UPlus = 0x12, UMinus = 0x13, Percent = 0x14, Paren = 0x15, MissArg = 0x16, Str = 0x17, Attr = 0x19,
                  Err = 0x1C, Bool = 0x1D, Int = 0x1E, Num = 0x1F;
// Base ids of the classed tokens (reference class); + 0x20 per class.
constexpr uint8_t Array = 0x20, Func = 0x21, FuncVar = 0x22, Name = 0x23, Ref = 0x24, Area = 0x25, MemArea = 0x26,
                  MemErr = 0x27, MemNoMem = 0x28, MemFunc = 0x29, RefErr = 0x2A, AreaErr = 0x2B, RefN = 0x2C,
                  AreaN = 0x2D, NameX = 0x39, Ref3d = 0x3A, Area3d = 0x3B, RefErr3d = 0x3C, AreaErr3d = 0x3D;

// The reference-class base of a token id (classed tokens), else the id itself.
constexpr uint8_t Base(uint8_t id) { return id >= 0x20 ? static_cast<uint8_t>((id & 0x1F) | 0x20) : id; }
constexpr uint8_t WithClass(uint8_t base, int cls) { return static_cast<uint8_t>(base + 0x20 * cls); }

// Size of a BIFF8 token including its id byte, by base id: > 0 fixed, -1 variable (Str, Attr,
// MemFunc: the codec reads the length fields), 0 not a token this library accepts.
inline constexpr int8_t kSize[0x40] = {
    // 0x00..0x0F
    0,
    0,
    0,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    // 0x10..0x1F
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    -1,
    0,
    -1,
    0,
    0,
    2,
    2,
    3,
    9,
    // 0x20..0x2F: Array Func FuncVar Name Ref Area MemArea MemErr MemNoMem MemFunc RefErr AreaErr RefN AreaN
    8,
    3,
    4,
    5,
    5,
    9,
    7,
    7,
    7,
    -1,
    5,
    9,
    5,
    9,
    0,
    0,
    // 0x30..0x3F: NameX Ref3d Area3d RefErr3d AreaErr3d
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    7,
    7,
    11,
    7,
    11,
    0,
    0,
};
inline int Size(uint8_t id) { return kSize[Base(id) & 0x3F]; }

// The same for BIFF5 token arrays (read only): shorter references, longer names and 3-D forms.
inline constexpr int8_t kSize5[0x40] = {
    0, 0, 0, 1,  1, 1, 1, 1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, 0, -1, 0,  0,  2,  2,  3, 9,
    8, 3, 4, 15, 4, 7, 7, 7, 7, -1, 4, 7, 4, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 25, 18, 21, 18, 21, 0, 0,
};
inline int Size5(uint8_t id) { return kSize5[Base(id) & 0x3F]; }

} // namespace qm::xls::ptg
