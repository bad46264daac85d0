// The VEX prefix (C4, C5) as the decoder reads it, and the length the CPU takes for a command
// behind a VEX, EVEX (62) or XOP (8F) prefix.
#pragma once

#include <cstdint>

namespace zandrel {

struct VexPrefix {
    uint8_t size;  // prefix bytes: 2 (C5) or 3 (C4)
    uint8_t map;   // mmmmm: 1 = 0F, 2 = 0F 38, 3 = 0F 3A
    uint8_t pp;    // 0 none, 1 66, 2 F3, 3 F2
    bool l;        // VEX.L: 256 bits
    bool w;        // VEX.W
    uint8_t vvvv;  // the register number (the field is stored inverted)
    uint8_t rxb;   // R, X, B as a REX prefix's bits 2, 1, 0 (stored inverted)
};

// p[0] is C4 or C5 and the prefix's bytes are there.
inline VexPrefix ReadVexPrefix(const uint8_t* p) {
    VexPrefix v{};
    if (p[0] == 0xC5) {
        v.size = 2;
        v.map = 1;
        v.rxb = uint8_t((~p[1] >> 5) & 4);
        v.vvvv = uint8_t((~p[1] >> 3) & 15);
        v.l = (p[1] & 4) != 0;
        v.pp = p[1] & 3;
        return v;
    }
    v.size = 3;
    v.map = p[1] & 0x1F;
    v.rxb = uint8_t((~p[1] >> 5) & 7);
    v.w = (p[2] & 0x80) != 0;
    v.vvvv = uint8_t((~p[2] >> 3) & 15);
    v.l = (p[2] & 4) != 0;
    v.pp = p[2] & 3;
    return v;
}

// The length the CPU takes for a VEX (C4, C5), EVEX (62) or XOP (8F) command at p: prefix,
// payload, opcode, ModRM with SIB and displacement (16-bit forms with addr16), and the
// immediate its map has; 0 when it runs past count.
uint32_t VexCommandLength(const uint8_t* p, uint32_t count, bool addr16);

// The first VEX row valid in the mode for the prefix, the opcode byte and the ModRM byte behind
// it, or -1. The rows are searched through a list per map and opcode, built once.
int FindVexRow(const VexPrefix& vex, uint8_t opcode, uint8_t modrm, bool code64);

}  // namespace zandrel
