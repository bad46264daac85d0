#include "encoder.h"

#include "decoder.h"
#include "vex_emitter.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace zandrel {
namespace {

constexpr int kWildcard = 8;
constexpr int kEsp = 4;
constexpr int kEbp = 5;

constexpr uint8_t kPrefixLock = 0xF0;
constexpr uint8_t kPrefixOperandSize = 0x66;
constexpr uint8_t kPrefixAddressSize = 0x67;
constexpr uint8_t kSegmentPrefixes[6] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};  // by segment code

// The working values of one EncodeRow call; the command without its prefixes.
struct Work {
    uint8_t code[16] = {};
    uint8_t mask[16] = {};
    int opIndex = 0;
    bool hasModRM = false;
    bool hasSib = false;
    uint64_t displacement = 0;
    int displacementSize = 0;
    bool displacementOpen = false;
    uint64_t immediate = 0;
    int immediateSize = 0;
    bool immediateOpen = false;
    uint64_t jumpDestination = 0;
    int jumpFieldSize = 0;
    bool jumpOpen = false;
    int segmentPrefix = SegNone;
    int dataSize = 0;  // may be settled by an immediate operand
    // 64-bit code
    uint8_t rex = 0;         // the W, R, X and B bits the operands need
    bool rexNeeded = false;  // SPL, BPL, SIL or DIL: a REX prefix even without bits
    bool highByte = false;   // AH, CH, DH or BH: no REX prefix possible
    bool address32 = false;  // a 32-bit address: 67
    bool address64 = false;  // a 64-bit string operand, which cannot go with a 32-bit one
    bool ripTarget = false;  // the displacement reaches ripTargetAddress from the command's end
    uint64_t ripTargetAddress = 0;
    // VEX rows: the register VEX.vvvv names, and a wildcard register in the is4 byte
    int vvvv = 0;
    bool vvvvOpen = false;
    bool is4Open = false;

    void setDisplacement(int32_t value, int size, bool open) {
        displacement = uint32_t(value);
        displacementSize = size;
        displacementOpen = open;
    }
    void setImmediate(int32_t value, int size, bool open) {
        immediate = uint32_t(value);
        immediateSize = size;
        immediateOpen = open;
    }

    uint8_t& modrm() { return code[opIndex + 1]; }
    uint8_t& modrmMask() { return mask[opIndex + 1]; }
    uint8_t& sib() { return code[opIndex + 2]; }
    uint8_t& sibMask() { return mask[opIndex + 2]; }
};

bool fitsSignedByte(int32_t value) { return value >= -128 && value <= 127; }

int defaultSegmentOf(int baseRegister) { return (baseRegister == kEsp || baseRegister == kEbp) ? SegSs : SegDs; }

// A segment-register operand carries its code in index; fall back on segment.
int segmentRegisterCode(const ParsedOperand& op) { return op.index >= 0 ? op.index : op.segment; }

// The REX bit a register number needs in one field (R 4, X 2 or B 1).
void noteRegister(Work& w, int number, uint8_t rexBit) {
    if (RegExtended(number)) w.rex |= rexBit;
    if (number != kWildcard && (number & kRegNeedsRex) != 0) w.rexNeeded = true;
}

void putRegisterField(Work& w, int number) {
    w.hasModRM = true;
    noteRegister(w, number, 4);
    if (number == kWildcard) return;
    w.modrm() = uint8_t((w.modrm() & ~0x38) | ((number & 7) << 3));
    w.modrmMask() |= 0x38;
}

void putLowBits(Work& w, int number) {
    noteRegister(w, number, 1);
    if (number == kWildcard) return;
    w.code[w.opIndex] = uint8_t((w.code[w.opIndex] & ~0x07) | (number & 7));
    w.mask[w.opIndex] |= 0x07;
}

// Memory operand: ModRM (and SIB) with the displacement.
AsmError encodeMemory(Work& w, const ParsedOperand& op, int constSize) {
    w.hasModRM = true;
    int base = op.base;
    int index = op.index;
    int scale = op.scale;
    const int32_t value = op.value;
    const bool open = op.anyConstant != 0;
    w.displacement = uint32_t(value);
    w.displacementOpen = open;
    const bool shortAllowed = (constSize & ConstSizeShortDisplacement) != 0 && (fitsSignedByte(value) || open);

    if (base < 0 && index < 0) {
        w.modrm() |= 0x05;
        w.modrmMask() |= 0xC7;
        w.displacementSize = 4;
        if (op.segment != SegDs) w.segmentPrefix = op.segment;
        return AsmError::None;
    }
    if (index < 0 && base != kEsp) {
        w.modrmMask() |= 0xC0;
        if (value != 0 || open || base == kEbp) {
            if (shortAllowed) {
                w.modrm() |= 0x40;
                w.displacementSize = 1;
            } else {
                w.modrm() |= 0x80;
                w.displacementSize = 4;
            }
        }
        if (base == kWildcard) {
            w.segmentPrefix = op.segment;
        } else {
            w.modrm() |= uint8_t(base);
            w.modrmMask() |= 0x07;
            if (op.segment != defaultSegmentOf(base)) w.segmentPrefix = op.segment;
        }
        return AsmError::None;
    }

    w.hasSib = true;
    if (index < 0) scale = 1;  // base ESP alone
    // EBP as base costs a displacement; as index it costs nothing.
    if (base == kEbp && index >= 0 && scale == 1 && value == 0 && !open) {
        base = index;
        index = kEbp;
    }
    // ESP can only be a base.
    if (index == kEsp && scale == 1) {
        index = base;
        base = kEsp;
    }
    // EAX*2 is shorter as EAX+EAX*1: no 32-bit displacement.
    if (base < 0 && index >= 0 && scale == 2 && fitsSignedByte(value) && !open) {
        base = index;
        scale = 1;
    }
    if (index == kEsp) return AsmError::InvalidIndexing;

    w.modrm() |= 0x04;
    w.modrmMask() |= 0xC7;
    if (base < 0) {
        w.displacementSize = 4;
    } else if (value == 0 && !open && base != kEbp) {
        // no displacement
    } else if (shortAllowed) {
        w.modrm() |= 0x40;
        w.displacementSize = 1;
    } else {
        w.modrm() |= 0x80;
        w.displacementSize = 4;
    }
    int scaleBits = 0;
    if (index >= 0) scaleBits = scale == 8 ? 3 : scale == 4 ? 2 : scale == 2 ? 1 : 0;
    w.sib() = uint8_t(scaleBits << 6);
    w.sibMask() |= 0xC0;
    const int indexField = index < 0 ? 4 : index;
    if (indexField != kWildcard) {
        w.sib() |= uint8_t(indexField << 3);
        w.sibMask() |= 0x38;
    }
    const int baseField = base < 0 ? 5 : base;
    if (baseField != kWildcard) {
        w.sib() |= uint8_t(baseField);
        w.sibMask() |= 0x07;
    }
    if (base == kWildcard) {
        w.segmentPrefix = op.segment;
    } else if (base < 0) {
        if (op.segment != SegDs) w.segmentPrefix = op.segment;
    } else if (op.segment != defaultSegmentOf(base)) {
        w.segmentPrefix = op.segment;
    }
    return AsmError::None;
}

// 64-bit code: ModRM r/m 101 without a base is RIP-relative; [RIP+x] names the displacement,
// [REL x] the address reached, settled once the command's length is known.
AsmError encodeRipRelative(Work& w, const ParsedOperand& op) {
    w.modrm() |= 0x05;
    w.modrmMask() |= 0xC7;
    w.displacementSize = 4;
    w.displacementOpen = op.anyConstant != 0;
    if (op.segment >= 0 && op.segment != SegDs) w.segmentPrefix = op.segment;
    if (op.relTarget) {
        w.ripTarget = true;
        w.ripTargetAddress = uint64_t(op.wide);
        return AsmError::None;
    }
    if (!FitsSigned32(op.wide)) return AsmError::AddressOutOfRange;
    w.displacement = uint32_t(op.wide);
    return AsmError::None;
}

// 64-bit code: a base alone in r/m, without SIB. The low three bits decide as in 32-bit
// code: 100 (RSP, R12) needs a SIB byte, 101 (RBP, R13) a displacement.
void encodeBase64(Work& w, const ParsedOperand& op, int constSize, int32_t value, bool open) {
    const int base = op.base;
    const bool shortAllowed = (constSize & ConstSizeShortDisplacement) != 0 && (fitsSignedByte(value) || open);
    w.modrmMask() |= 0xC0;
    if (value != 0 || open || (base != kWildcard && RegLow3(base) == kEbp)) {
        w.modrm() |= shortAllowed ? 0x40 : 0x80;
        w.displacementSize = shortAllowed ? 1 : 4;
    }
    if (base == kWildcard) {
        w.segmentPrefix = op.segment;
        return;
    }
    noteRegister(w, base, 1);
    w.modrm() |= uint8_t(RegLow3(base));
    w.modrmMask() |= 0x07;
    if (op.segment >= 0 && op.segment != defaultSegmentOf(base)) w.segmentPrefix = op.segment;
}

// 64-bit code: the SIB forms, with R8-R15 through REX.X and REX.B. Without base or index the
// SIB byte 25 gives an absolute address (r/m 101 alone would be RIP-relative).
AsmError encodeSib64(Work& w, const ParsedOperand& op, int constSize, int32_t value, bool open) {
    int base = op.base;
    int index = op.index;
    int scale = op.index < 0 ? 1 : op.scale;
    const bool shortAllowed = (constSize & ConstSizeShortDisplacement) != 0 && (fitsSignedByte(value) || open);
    auto low3 = [](int r) { return r == kWildcard ? -1 : RegLow3(r); };
    // RBP or R13 as base costs a displacement; as index nothing.
    if (base >= 0 && low3(base) == kEbp && index >= 0 && index != kEsp && scale == 1 && value == 0 && !open)
        std::swap(base, index);
    if (index == kEsp && scale == 1) std::swap(base, index);  // RSP can only be a base
    if (base < 0 && index >= 0 && scale == 2 && fitsSignedByte(value) && !open) {
        base = index;
        scale = 1;
    }
    if (index == kEsp) return AsmError::InvalidIndexing;
    w.hasSib = true;
    w.modrm() |= 0x04;
    w.modrmMask() |= 0xC7;
    if (base < 0) {
        w.displacementSize = 4;
    } else if (value == 0 && !open && low3(base) != kEbp) {
        // no displacement
    } else {
        w.modrm() |= shortAllowed ? 0x40 : 0x80;
        w.displacementSize = shortAllowed ? 1 : 4;
    }
    const int scaleBits = index < 0 ? 0 : scale == 8 ? 3 : scale == 4 ? 2 : scale == 2 ? 1 : 0;
    w.sib() = uint8_t(scaleBits << 6);
    w.sibMask() |= 0xC0;
    if (index != kWildcard) {
        w.sib() |= uint8_t((index < 0 ? 4 : RegLow3(index)) << 3);
        w.sibMask() |= 0x38;
        if (index >= 0) noteRegister(w, index, 2);
    }
    if (base != kWildcard) {
        w.sib() |= uint8_t(base < 0 ? 5 : RegLow3(base));
        w.sibMask() |= 0x07;
        if (base >= 0) noteRegister(w, base, 1);
    }
    const int defaultSegment = base < 0 ? SegDs : defaultSegmentOf(base);
    if (base == kWildcard) {
        w.segmentPrefix = op.segment;
    } else if (op.segment >= 0 && op.segment != defaultSegment) {
        w.segmentPrefix = op.segment;
    }
    return AsmError::None;
}

// VSIB memory (the gathers): always a SIB byte, whose index names a vector register (XMM4 too,
// VEX.X its high bit); no base is a 32-bit displacement.
AsmError encodeVsib(Work& w, const ParsedOperand& op, int constSize, bool mode64) {
    w.hasModRM = true;
    w.hasSib = true;
    if (mode64 && op.addressSize == 4) w.address32 = true;
    if (mode64 && (op.addressSize == 4 ? !Fits32(op.wide) : !FitsSigned32(op.wide))) return AsmError::AddressOutOfRange;
    const int32_t value = mode64 ? int32_t(uint32_t(op.wide)) : op.value;
    const bool open = op.anyConstant != 0;
    w.displacement = uint32_t(value);
    w.displacementOpen = open;
    const int base = op.base;
    const bool shortAllowed = (constSize & ConstSizeShortDisplacement) != 0 && (fitsSignedByte(value) || open);
    w.modrm() |= 0x04;
    w.modrmMask() |= 0xC7;
    if (base < 0) {
        w.displacementSize = 4;
    } else if (value != 0 || open || (base != kWildcard && RegLow3(base) == kEbp)) {
        w.modrm() |= shortAllowed ? 0x40 : 0x80;
        w.displacementSize = shortAllowed ? 1 : 4;
    }
    const int scale = op.scale;
    w.sib() = uint8_t((scale == 8 ? 3 : scale == 4 ? 2 : scale == 2 ? 1 : 0) << 6);
    w.sibMask() |= 0xC0;
    if (op.index != kWildcard) {
        w.sib() |= uint8_t(RegLow3(op.index) << 3);
        w.sibMask() |= 0x38;
        noteRegister(w, op.index, 2);
    }
    if (base != kWildcard) {
        w.sib() |= uint8_t(base < 0 ? 5 : RegLow3(base));
        w.sibMask() |= 0x07;
        if (base >= 0) noteRegister(w, base, 1);
    }
    if (base == kWildcard) {
        w.segmentPrefix = op.segment;
    } else if (op.segment >= 0 && op.segment != (base < 0 ? SegDs : defaultSegmentOf(RegLow3(base)))) {
        w.segmentPrefix = op.segment;
    }
    return AsmError::None;
}

// Memory operand of 64-bit code: ModRM, SIB and displacement.
AsmError encodeMemory64(Work& w, const ParsedOperand& op, int constSize) {
    w.hasModRM = true;
    if (op.addressSize == 4) w.address32 = true;
    if (op.ripRelative || op.relTarget) return encodeRipRelative(w, op);
    // A 32-bit address wraps at 4 GiB; a 64-bit one takes the displacement sign-extended.
    if (op.addressSize == 4 ? !Fits32(op.wide) : !FitsSigned32(op.wide)) return AsmError::AddressOutOfRange;
    const int32_t value = int32_t(uint32_t(op.wide));
    const bool open = op.anyConstant != 0;
    w.displacement = uint32_t(value);
    w.displacementOpen = open;
    const bool sib = op.index >= 0 || op.base < 0 || (op.base != kWildcard && RegLow3(op.base) == kEsp);
    if (!sib) {
        encodeBase64(w, op, constSize, value, open);
        return AsmError::None;
    }
    return encodeSib64(w, op, constSize, value, open);
}

bool isImmediateRow(uint8_t sizeBits) { return sizeBits == BitsS1 || sizeBits == BitsW0S1; }

void putLittleEndian(uint8_t* code, uint8_t* mask, uint64_t value, int size, bool open) {
    for (int i = 0; i < size; ++i) {
        code[i] = uint8_t(value >> (8 * i));
        mask[i] = open ? 0x00 : 0xFF;
    }
}

// The jump-range message names the command as written.
void jumpOutOfRange(AsmStatus& status, const char* searchName) {
    status.error = AsmError::JumpOutOfRange;
    size_t n = std::strlen(searchName);
    if (n >= sizeof status.command) n = sizeof status.command - 1;
    std::memcpy(status.command, searchName, n);
    status.command[n] = '\0';
}

// Steps 1 to 3: the row's opcode bytes with their fixed bits, the width bit, the 3DNow! suffix.
AsmError startCommand(const EncodeRequest& request, Work& w) {
    const CommandEntry& row = *request.row;
    const uint32_t code = row.matchCode & row.matchMask;
    for (int i = 0; i < 4; ++i) {
        w.code[i] = uint8_t(code >> (8 * i));
        w.mask[i] = uint8_t(row.matchMask >> (8 * i));
    }
    const bool leadingPrefix = request.repPrefix || row.mandatoryPrefix != 0;
    w.opIndex = row.opcodeLength - 1 + (leadingPrefix ? 1 : 0);
    if (w.opIndex < 0) w.opIndex = 0;

    if (IsVexRow(row)) return AsmError::None;  // W, L and the map travel in the VEX prefix

    // Integer operands above a double word have no encoding, but for REX.W in 64-bit code.
    if (request.mode64 && DefaultsTo64(row)) {
        // 64 bits without REX.W, or 16 behind 66; there is no 32-bit form.
        if (w.dataSize == 0 || row.operandKinds[0] == OpCtrlReg || row.operandKinds[0] == OpDbgReg ||
            row.operandKinds[1] == OpCtrlReg || row.operandKinds[1] == OpDbgReg)
            w.dataSize = 8;  // the control and debug registers name 32 bits in the table
        if (w.dataSize == 4) return AsmError::OperandSize64;
    } else if (request.mode64 && (w.dataSize == 8 || request.rexW || (row.rowFlags & RowRexW) != 0)) {
        w.rex |= 0x08;  // RowRexW: the REX.W twin of a row (MOVQ XMM0,RAX; CMPXCHG16B)
    }
    if (w.dataSize > (request.mode64 ? 8 : 4) || w.dataSize == 3 || (w.dataSize > 4 && w.dataSize < 8))
        return AsmError::BadOperandSize;  // FWORD is no integer operand size

    if (row.sizeBits == BitsW0 || row.sizeBits == BitsW0S1 || row.sizeBits == BitsW3) {
        const uint8_t bit = row.sizeBits == BitsW3 ? 0x08 : 0x01;
        if (w.dataSize == 0) return AsmError::SpecifyOperandSize;
        if (w.dataSize > 1) w.code[w.opIndex] |= bit;
        w.mask[w.opIndex] |= bit;
    }

    // The 3DNow! suffix byte travels as a one-byte immediate.
    if (row.commandClass == ClassNow) {
        w.immediateSize = 1;
        w.immediate = (row.matchCode >> 16) & 0xFF;
    }
    return AsmError::None;
}

// An immediate of the operand size; rows with the S bit may take a sign-extended byte.
AsmError encodeImmediate(const EncodeRequest& request, const ParsedOperand& op, Work& w) {
    const CommandEntry& row = *request.row;
    const bool open = op.anyConstant != 0;
    if (w.dataSize == 0 && WrittenOperandCount(row) < 2 && isImmediateRow(row.sizeBits)) w.dataSize = 4;
    if (w.dataSize == 0) return AsmError::SpecifyOperandSize;
    w.immediate = uint32_t(op.value);
    w.immediateOpen = open;
    // 64-bit operands take 32 bits sign-extended, but MOV r64,imm64 all 64.
    int fullSize = w.dataSize;
    if (w.dataSize == 8) {
        fullSize = TakesImmediate64(row) ? 8 : 4;
        if (fullSize == 8) w.immediate = uint64_t(op.wide);
        if (fullSize == 4 && !open && !FitsSigned32(op.wide)) return AsmError::Wide64Constant;
    } else if (request.mode64 && !open && !Fits32(op.wide)) {
        return AsmError::ConstantTooBig;
    }
    if (isImmediateRow(row.sizeBits)) {
        // 64-bit code: a 16-bit constant written as FF80-FFFF is a sign-extended byte too, as the
        // listing writes 66 83 /n 8A (32-bit code keeps taking only -80..7F).
        const bool shortWord = request.mode64 && w.dataSize == 2 && op.value >= 0xFF80 && op.value <= 0xFFFF;
        if (w.dataSize >= 2 && (request.constSize & ConstSizeShortImmediate) != 0 &&
            (fitsSignedByte(op.value) || shortWord || open)) {
            if (shortWord) w.immediate = uint32_t(int32_t(int8_t(op.value & 0xFF)));
            w.immediateSize = 1;
            w.code[w.opIndex] |= 0x02;
        } else {
            w.immediateSize = fullSize;
        }
        w.mask[w.opIndex] |= 0x02;
    } else {
        w.immediateSize = fullSize;
    }
    return AsmError::None;
}

// PUSH and POP of a segment register: ES to DS in the opcode byte, FS and GS as 0F A0/A8.
AsmError encodeSegmentLow(const EncodeRequest& request, const ParsedOperand& op, Work& w) {
    const int segment = segmentRegisterCode(op);
    const bool push = request.row->commandClass == ClassPush;
    if (segment == SegFs || segment == SegGs) {
        w.code[0] = 0x0F;
        w.code[1] = uint8_t((segment == SegFs ? 0xA0 : 0xA8) | (push ? 0 : 1));
        w.mask[0] = w.mask[1] = 0xFF;
        w.opIndex = 1;
        return AsmError::None;
    }
    if (segment == SegCs && !push) return AsmError::UnablePopCs;
    if (request.mode64) return AsmError::NotIn64;  // PUSH and POP of ES, CS, SS and DS
    w.code[w.opIndex] = uint8_t((w.code[w.opIndex] & ~0x38) | ((segment & 7) << 3));
    w.mask[w.opIndex] |= 0x38;
    return AsmError::None;
}

// Step 4: one operand's bits and fields; returns the error when it cannot be encoded.
AsmError encodeOperand(const EncodeRequest& request, uint8_t kind, const ParsedOperand& op, Work& w) {
    const OperandKindInfo& k = KindInfo(kind);
    const bool open = op.anyConstant != 0;
    // AH, CH, DH and BH share their numbers with SPL..DIL, which REX turns them into.
    if (op.operandClass == ParsedRegister && op.size == 1 && op.index >= 4 && op.index <= 7) w.highByte = true;
    switch (kind) {  // what the table does not tell
        case OpSegReg:
            // The CPU refuses a load of CS (8E /1); the listing has no such command to write back.
            if (request.row->matchCode == 0x8E && segmentRegisterCode(op) == SegCs) return AsmError::InvalidSegment;
            putRegisterField(w, segmentRegisterCode(op));
            return AsmError::None;
        case OpSegLow: return encodeSegmentLow(request, op, w);
        default: break;
    }
    switch (k.field) {
        case OperandField::ModrmReg: putRegisterField(w, op.index); break;
        case OperandField::OpcodeLow3: putLowBits(w, op.index); break;
        case OperandField::ModrmRm:
            if (op.operandClass == ParsedMemory) {
                if (op.vectorIndex != 0) return encodeVsib(w, op, request.constSize, request.mode64);
                return request.mode64 ? encodeMemory64(w, op, request.constSize)
                                      : encodeMemory(w, op, request.constSize);
            }
            w.hasModRM = true;
            noteRegister(w, op.index, 1);
            w.modrm() |= 0xC0;
            w.modrmMask() |= 0xC0;
            if (op.index != kWildcard) {
                w.modrm() = uint8_t((w.modrm() & ~0x07) | (op.index & 7));
                w.modrmMask() |= 0x07;
            }
            break;
        case OperandField::StringSource:
        case OperandField::Xlat:
            if (op.addressSize == 4) w.address32 = true;  // 64-bit code: [ESI] behind 67
            if (op.addressSize == 8) w.address64 = true;
            // [EDI] here is the old OUTS spelling, whose ES names no override.
            if (op.segment >= 0 && op.segment != SegDs && op.base != 7) w.segmentPrefix = op.segment;
            break;
        case OperandField::StringDest:
            if (op.addressSize == 4) w.address32 = true;
            if (op.addressSize == 8) w.address64 = true;
            break;
        case OperandField::MemOffset:
            if (op.segment >= 0 && op.segment != SegDs) w.segmentPrefix = op.segment;
            w.setDisplacement(op.value, 4, open);
            // 64-bit code: a 64-bit offset
            if (request.mode64) {
                w.displacement = uint64_t(op.wide);
                w.displacementSize = 8;
            }
            break;
        case OperandField::Immediate: return encodeImmediate(request, op, w);
        case OperandField::ImmSigned8:
        case OperandField::Imm8:
            // A second immediate (ENTER's level) follows the first.
            if (w.immediateSize == 2) {
                w.immediate = (w.immediate & 0xFFFF) | (uint32_t(op.value & 0xFF) << 16);
            } else if (request.mode64 && kind == OpImmByteExt && w.dataSize == 2 && op.value >= 0xFF80 &&
                       op.value <= 0xFFFF) {
                w.immediate = uint32_t(int32_t(int8_t(op.value & 0xFF)));  // 66 6B /r 8A written as FF8A
            } else {
                w.immediate = uint32_t(op.value);
            }
            ++w.immediateSize;
            w.immediateOpen = w.immediateOpen || open;
            break;
        case OperandField::Imm16: w.setImmediate(op.value, 2, open); break;
        case OperandField::Relative8:
        case OperandField::RelativeFull:
            w.jumpDestination = request.mode64 ? uint64_t(op.wide) : uint32_t(op.value);
            w.jumpFieldSize = k.field == OperandField::Relative8 ? 1 : 4;
            w.jumpOpen = open;
            break;
        case OperandField::FarPointer:
            w.setDisplacement(op.value, 4, open);
            w.setImmediate(op.segment, 2, open);
            break;
        case OperandField::Vvvv:
            w.vvvv = op.index == kWildcard ? 0 : RegLow3(op.index) + (RegExtended(op.index) ? 8 : 0);
            w.vvvvOpen = op.index == kWildcard;
            break;
        case OperandField::Is4:  // a fourth register in the high bits of an immediate byte
            w.immediate =
                op.index == kWildcard ? 0 : uint32_t(RegLow3(op.index) + (RegExtended(op.index) ? 8 : 0)) << 4;
            w.immediateSize = 1;
            w.is4Open = op.index == kWildcard;
            break;
        default: break;  // implied operands and ES:[EDI] add no bits
    }
    return AsmError::None;
}

// The legacy prefixes in their order, and in 64-bit code the REX byte (0 when none).
// Returns the number of legacy prefixes, or -1 with the error in *error.
int collectPrefixes(const EncodeRequest& request, const Work& w, uint8_t (&prefixes)[4], uint8_t* rex,
                    AsmError* error) {
    const CommandEntry& row = *request.row;
    const bool vex = IsVexRow(row);
    int count = 0;
    if (request.lockPrefix && vex) {
        *error = AsmError::VexWithLock;  // the CPU refuses LOCK before VEX
        return -1;
    }
    if (request.lockPrefix) prefixes[count++] = kPrefixLock;
    if (w.dataSize == 2 && row.sizeBits != BitsWord && !vex) prefixes[count++] = kPrefixOperandSize;
    // 64-bit code has no 16-bit addresses; 67 makes them 32-bit.
    const bool shortAddress = request.mode64 ? (request.addressSize == 4 || w.address32) : request.addressSize == 2;
    if (request.mode64 && request.addressSize == 2) {
        *error = AsmError::Address16In64;
        return -1;
    }
    if (w.address32 && w.address64) {
        *error = AsmError::MixedAddressSizes;  // CMPS [ESI],[RDI]
        return -1;
    }
    if (shortAddress) prefixes[count++] = kPrefixAddressSize;
    if (w.segmentPrefix >= 0 && w.segmentPrefix < 6) prefixes[count++] = kSegmentPrefixes[w.segmentPrefix];
    *rex = 0;
    if (request.mode64 && (w.rex != 0 || w.rexNeeded) && !vex) {
        if (w.highByte) {
            *error = AsmError::HighByteWithRex;
            return -1;
        }
        *rex = uint8_t(0x40 | w.rex);
    }
    return count;
}

// The VEX prefix of a VEX row, with the R, X and B bits the operands asked of REX.
VexBytes vexPrefixFor(const EncodeRequest& request, const Work& w) {
    const CommandEntry& row = *request.row;
    VexFields f;
    f.map = uint8_t(VexMap(row));
    f.pp = uint8_t((row.vex & kVexPpMask) >> kVexPpShift);
    f.l = (row.vex & kVexLMask) == VexL1;
    // W1 rows, and the general registers of 64 bits where the row leaves W to them
    f.w = (row.vex & kVexWMask) == VexW1 || ((row.vex & kVexWMask) != VexW0 && w.dataSize == 8);
    f.r = (w.rex & 4) != 0;
    f.x = (w.rex & 2) != 0;
    f.b = (w.rex & 1) != 0;
    f.vvvv = uint8_t(w.vvvv);
    f.vvvvOpen = w.vvvvOpen;
    return MakeVexPrefix(f);
}

// The jump field at the end of the command; false with the status set when it does not reach.
EncodeStatus placeJump(const EncodeRequest& request, Work& w, AsmModel* model, int at, int prefixBytes,
                       AsmStatus& status) {
    const int bodyLength = at;
    model->jumpSize = w.jumpFieldSize;
    model->jumpOffset = int32_t(uint32_t(w.jumpDestination) - uint32_t(bodyLength + prefixBytes + w.jumpFieldSize));
    model->jumpPosition = bodyLength + prefixBytes;
    if (w.jumpFieldSize == 0) return EncodeStatus::Done;
    uint64_t offset = 0;
    if (request.address64 != 0 || request.anyAddress) {
        bool reaches = true;
        if (request.mode64) {
            const uint64_t end = request.address64 + uint64_t(bodyLength + prefixBytes + w.jumpFieldSize);
            const long long distance = static_cast<long long>(w.jumpDestination - end);
            offset = uint64_t(distance);
            reaches = w.jumpFieldSize == 1 ? fitsSignedByte(int32_t(distance)) && distance == int8_t(distance)
                                           : FitsSigned32(distance);
        } else {
            offset = uint32_t(uint32_t(model->jumpOffset) - request.address);
            reaches = w.jumpFieldSize != 1 || fitsSignedByte(int32_t(uint32_t(offset)));
        }
        if (!reaches && !w.jumpOpen) {
            if (w.jumpFieldSize != 1) {
                status.error = AsmError::JumpOutOfReach;  // a 64-bit target beyond 2 GiB
                return EncodeStatus::Failed;
            }
            if (request.longFormPass || (request.pendingModifiers & (ModShort | ModLong)) != 0) {
                jumpOutOfRange(status, request.searchName);
                return EncodeStatus::Failed;
            }
            return EncodeStatus::NeedLongForm;
        }
    }
    putLittleEndian(w.code + at, w.mask + at, offset, w.jumpFieldSize, w.jumpOpen);
    return EncodeStatus::Done;
}

// Steps 7 to 11: prefixes, displacement, immediate and jump field, written into the model.
EncodeStatus finishCommand(const EncodeRequest& request, Work& w, AsmModel* model, int* length, AsmStatus& status) {
    auto fail = [&](AsmError error) {
        status.error = error;
        return EncodeStatus::Failed;
    };
    uint8_t prefixes[4];
    uint8_t rex = 0;
    AsmError prefixError = AsmError::None;
    const int legacyPrefixes = collectPrefixes(request, w, prefixes, &rex, &prefixError);
    if (legacyPrefixes < 0) return fail(prefixError);
    const VexBytes vex = IsVexRow(*request.row) ? vexPrefixFor(request, w) : VexBytes{};
    // The REX byte stands right before the opcode: behind a REP or mandatory prefix the row carries.
    const int prefixBytes = legacyPrefixes + (rex != 0 ? 1 : 0) + vex.length;

    // Displacement, then immediate.
    int at = w.opIndex + 1 + (w.hasModRM ? 1 : 0) + (w.hasSib ? 1 : 0);
    const int needed = prefixBytes + at + w.displacementSize + w.immediateSize + w.jumpFieldSize;
    if (needed > 16) return fail(AsmError::Internal);
    if (w.ripTarget) {
        // The displacement counts from the end of the command.
        const long long distance = static_cast<long long>(w.ripTargetAddress - (request.address64 + uint64_t(needed)));
        if (!FitsSigned32(distance)) return fail(AsmError::RipOutOfRange);
        w.displacement = uint32_t(distance);
    }
    putLittleEndian(w.code + at, w.mask + at, w.displacement, w.displacementSize, w.displacementOpen);
    at += w.displacementSize;
    if (w.immediateSize == 1 || w.immediateSize == 2) {
        const uint32_t upper = uint32_t(w.immediate) >> (8 * w.immediateSize);
        const uint32_t allOnes = 0xFFFFFFFFu >> (8 * w.immediateSize);
        if (upper != 0 && upper != allOnes) return fail(AsmError::ConstantTooBig);
    }
    putLittleEndian(w.code + at, w.mask + at, w.immediate, w.immediateSize, w.immediateOpen);
    if (w.is4Open) w.mask[at] = 0x8F;  // a wildcard register: the high bits, but REX's, stay open
    at += w.immediateSize;

    // The jump fields are written for every command.
    const EncodeStatus jump = placeJump(request, w, model, at, prefixBytes, status);
    if (jump != EncodeStatus::Done) return jump;
    at += w.jumpFieldSize;

    // Prefixes first, then the command, with REX in front of its opcode.
    int out = 0;
    auto put = [&](uint8_t code, uint8_t mask) {
        model->codeBytes[out] = code;
        model->maskBytes[out++] = mask;
    };
    for (int i = 0; i < legacyPrefixes; ++i) put(prefixes[i], 0xFF);
    for (int i = 0; i < vex.length; ++i) put(vex.code[i], vex.mask[i]);
    const CommandEntry& row = *request.row;
    const int rexAt = (request.repPrefix || row.mandatoryPrefix != 0) ? 1 : 0;
    int copied = 0;
    if (rex != 0) {
        for (; copied < rexAt; ++copied) put(w.code[copied], w.mask[copied]);
        put(rex, 0xFF);
    }
    std::memcpy(model->codeBytes + out, w.code + copied, size_t(at - copied));
    std::memcpy(model->maskBytes + out, w.mask + copied, size_t(at - copied));
    out += at - copied;
    model->codeLength = out;
    *length = model->codeLength;
    return EncodeStatus::Done;
}

}  // namespace

bool DefaultsTo64(const CommandEntry& row) {
    if ((row.rowFlags & RowDefault64) != 0) return true;
    for (uint8_t kind : row.operandKinds) {
        if (kind == OpCtrlReg || kind == OpDbgReg) return true;
    }
    return false;
}

bool TakesImmediate64(const CommandEntry& row) {
    return row.sizeBits == BitsW3 && row.operandKinds[0] == OpRegLow3 && row.operandKinds[1] == OpImm;
}

namespace {

// A 16-bit form of an XMM-era row that reads behind its 66 as a row with a mandatory 66
// (NOP AX,AX as 66 0F 1E C0 is NOP EAX,EAX to the CPU): the decoder takes those rows first.
bool takenByMandatory66(const EncodeRequest& request, const AsmModel& model, int length) {
    const CommandEntry& row = *request.row;
    if (request.dataSize != 2 || row.mandatoryPrefix != 0 || !IsXmmSetRow(row) || IsVexRow(row)) return false;
    int at = 0;
    while (at < length && (model.codeBytes[at] == kPrefixOperandSize || (model.codeBytes[at] & 0xF0) == 0x40)) ++at;
    if (at + 3 > length || model.codeBytes[at] != 0x0F) return false;
    const uint32_t code = uint32_t(model.codeBytes[at]) | uint32_t(model.codeBytes[at + 1]) << 8 |
                          uint32_t(model.codeBytes[at + 2]) << 16;
    const uint32_t key = code << 8 | kPrefixOperandSize;
    return (request.mode64 ? FindFirstXmmSetRow64(key) : FindFirstXmmSetRow(key)) >= 0;
}

}  // namespace

EncodeStatus EncodeRow(const EncodeRequest& request, AsmModel* model, int* length, AsmStatus& status) {
    const CommandEntry& row = *request.row;
    Work w;
    w.dataSize = request.dataSize;
    AsmError error = startCommand(request, w);
    const uint8_t* kinds = row.operandKinds;
    constexpr int kKinds = sizeof(row.operandKinds) / sizeof(row.operandKinds[0]);
    for (int i = 0; error == AsmError::None && i < kKinds && kinds[i] != OpNone; ++i) {
        error = encodeOperand(request, kinds[i], request.operands[ShorthandIndex(request.shorthand, i)], w);
    }
    if (error != AsmError::None) {
        status.error = error;
        return EncodeStatus::Failed;
    }
    const EncodeStatus done = finishCommand(request, w, model, length, status);
    if (done == EncodeStatus::Done && takenByMandatory66(request, *model, *length)) {
        status.error = AsmError::OperandsNotSupported;
        return EncodeStatus::Failed;
    }
    return done;
}

}  // namespace zandrel
