// The VEX prefix the assembler writes: the two-byte C5 form wherever it can carry the fields,
// else the three-byte C4 form.
#pragma once

#include <cstdint>

namespace zandrel {

// The fields as the command needs them; the prefix stores R, X, B and vvvv inverted.
struct VexFields {
    uint8_t map = 1;        // mmmmm: 1 = 0F, 2 = 0F 38, 3 = 0F 3A
    uint8_t pp = 0;         // the SSE prefix it stands for: 0 none, 1 66, 2 F3, 3 F2
    bool l = false;         // 256-bit vectors
    bool w = false;         // W1 rows; a row that ignores W asks for 0, which lets the C5 form fit
    bool r = false;         // the high bit of the ModRM reg register
    bool x = false;         // the high bit of the SIB index register
    bool b = false;         // the high bit of the r/m register or the base register
    uint8_t vvvv = 0;       // number 0-15 of the register in vvvv; 0 where the row uses none
    bool vvvvOpen = false;  // a wildcard register in vvvv: its low three bits stay open in the mask
};

struct VexBytes {
    uint8_t code[3] = {};
    uint8_t mask[3] = {};
    int length = 0;
};

// Whether the two-byte form holds the fields: map 0F, W 0, and no X or B bit.
constexpr bool FitsTwoByteVex(const VexFields& f) { return f.map == 1 && !f.w && !f.x && !f.b; }

constexpr VexBytes MakeVexPrefix(const VexFields& f) {
    VexBytes v;
    const uint8_t last = uint8_t((f.l ? 0x04 : 0) | (f.pp & 3) | ((~f.vvvv & 0x0F) << 3));
    const uint8_t lastMask = f.vvvvOpen ? uint8_t(~0x38) : 0xFF;
    const uint8_t notR = f.r ? 0 : 0x80;
    if (FitsTwoByteVex(f)) {
        v.code[0] = 0xC5;
        v.code[1] = uint8_t(notR | last);
        v.mask[0] = 0xFF;
        v.mask[1] = lastMask;
        v.length = 2;
        return v;
    }
    v.code[0] = 0xC4;
    v.code[1] = uint8_t(notR | (f.x ? 0 : 0x40) | (f.b ? 0 : 0x20) | (f.map & 0x1F));
    v.code[2] = uint8_t((f.w ? 0x80 : 0) | last);
    v.mask[0] = v.mask[1] = 0xFF;
    v.mask[2] = lastMask;
    v.length = 3;
    return v;
}

// VZEROUPPER: C5 F8 77; VPSHUFB YMM1,YMM2,YMM3: C4 E2 6D 00 CB; ANDN RAX,RBX,RCX: C4 E2 E0 F2 C1.
static_assert(MakeVexPrefix({}).length == 2 && MakeVexPrefix({}).code[1] == 0xF8);
static_assert(MakeVexPrefix({2, 1, true, false, false, false, false, 2}).code[2] == 0x6D);
static_assert(MakeVexPrefix({2, 0, false, true, false, false, false, 3}).code[2] == 0xE0);

}  // namespace zandrel
