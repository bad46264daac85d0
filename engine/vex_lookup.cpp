// Row lookup and command length for the VEX-encoded commands, apart from the legacy lookup so
// that the commands without VEX pay nothing for them.
#include "instruction_table.h"
#include "vex_prefix.h"

namespace zandrel {
namespace {

// Bytes a ModRM byte at p[0] brings with SIB and displacement; 0 when they run past count.
uint32_t modrmLength(const uint8_t* p, uint32_t count, bool addr16) {
    if (count < 1) return 0;
    const int mod = p[0] >> 6, rm = p[0] & 7;
    uint32_t n = 1;
    if (addr16) {
        n += mod == 1 ? 1 : mod == 2 ? 2 : (mod == 0 && rm == 6) ? 2 : 0;
        return n <= count ? n : 0;
    }
    if (mod != 3 && rm == 4) {
        if (count < 2) return 0;
        n = 2;
        if (mod == 0 && (p[1] & 7) == 5) n += 4;
    }
    if (mod == 1) n += 1;
    if (mod == 2 || (mod == 0 && rm == 5)) n += 4;
    return n <= count ? n : 0;
}

bool readsVvvv(const CommandEntry& row) {
    for (uint8_t kind : row.operandKinds)
        if (KindInfo(kind).field == OperandField::Vvvv) return true;
    return false;
}

struct VexIndex {
    static constexpr int kBuckets = 3 * 256;  // maps 0F, 0F 38, 0F 3A by opcode
    uint16_t start[kBuckets + 1] = {};
    uint16_t rows[kCommandRowCount] = {};
    bool vvvv[kCommandRowCount] = {};

    VexIndex() {
        int used = 0;
        for (int b = 0; b < kBuckets; ++b) {
            start[b] = uint16_t(used);
            for (int r = 0; r < kCommandRowCount; ++r) {
                const CommandEntry& e = InstructionTable[r];
                if (IsVexRow(e) && (VexMap(e) - 1) * 256 + int(e.matchCode & 0xFF) == b) rows[used++] = uint16_t(r);
            }
        }
        start[kBuckets] = uint16_t(used);
        for (int r = 0; r < kCommandRowCount; ++r) vvvv[r] = readsVvvv(InstructionTable[r]);
    }
};

const VexIndex& vexIndex() {
    static const VexIndex index;
    return index;
}

bool fieldsMatch(const CommandEntry& e, const VexPrefix& v, bool code64) {
    if (uint32_t(e.vex & kVexPpMask) >> kVexPpShift != v.pp) return false;
    const int l = e.vex & kVexLMask;
    if (l != VexLIG && (l == VexL1) != v.l) return false;
    const int w = e.vex & kVexWMask;
    if (w == VexWIG) return true;
    // 32-bit code ignores W where W1 would name a 64-bit register.
    const bool wIgnored = !code64 && (e.vex & VexW32Ignored);
    return wIgnored || (w == VexW1) == v.w;
}

}  // namespace

uint32_t VexCommandLength(const uint8_t* p, uint32_t count, bool addr16) {
    const uint8_t lead = p[0];
    const uint32_t payload = lead == 0xC5 ? 1 : lead == 0x62 ? 3 : 2;
    if (count < payload + 2) return 0;
    const int map = lead == 0xC5 ? 1 : lead == 0x62 ? (p[1] & 7) : (p[1] & 0x1F);
    const uint8_t opcode = p[payload + 1];
    const uint32_t at = payload + 2;
    // VZEROUPPER and VZEROALL have no ModRM.
    if (lead != 0x8F && lead != 0x62 && map == 1 && opcode == 0x77) return at;
    const uint32_t modrm = modrmLength(p + at, count - at, addr16);
    if (modrm == 0) return 0;
    uint32_t imm = 0;
    if (lead == 0x8F) {
        imm = map == 8 ? 1 : map == 0xA ? 4 : 0;
    } else if (map == 3) {
        imm = 1;
    } else if (map == 1) {
        const bool withImm =
            (opcode >= 0x70 && opcode <= 0x73) || opcode == 0xC2 || opcode == 0xC4 || opcode == 0xC5 || opcode == 0xC6;
        imm = withImm ? 1 : 0;
    }
    const uint32_t n = at + modrm + imm;
    return n <= count ? n : 0;
}

int FindVexRow(const VexPrefix& v, uint8_t opcode, uint8_t modrm, bool code64) {
    if (v.map < 1 || v.map > 3) return -1;
    const VexIndex& index = vexIndex();
    const uint8_t mode = ModeBitOf(code64);
    const uint32_t code = uint32_t(opcode) | uint32_t(modrm) << 8;
    const int bucket = (v.map - 1) * 256 + opcode;
    for (int i = index.start[bucket]; i < index.start[bucket + 1]; ++i) {
        const int r = index.rows[i];
        const CommandEntry& e = InstructionTable[r];
        if (!(e.modes & mode) || ((code ^ e.matchCode) & e.matchMask) != 0 || !fieldsMatch(e, v, code64)) continue;
        // Where no operand reads VEX.vvvv it must be 1111.
        if (v.vvvv != 0 && !index.vvvv[r]) continue;
        return r;
    }
    return -1;
}

}  // namespace zandrel
