#include "encoder.h"

#include <cstdint>
#include <cstring>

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
    uint32_t displacement = 0;
    int displacementSize = 0;
    bool displacementOpen = false;
    uint32_t immediate = 0;
    int immediateSize = 0;
    bool immediateOpen = false;
    uint32_t jumpDestination = 0;
    int jumpFieldSize = 0;
    bool jumpOpen = false;
    int segmentPrefix = SegNone;
    int dataSize = 0;  // may be settled by an immediate operand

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

void putRegisterField(Work& w, int number) {
    w.hasModRM = true;
    if (number == kWildcard) return;
    w.modrm() = uint8_t((w.modrm() & ~0x38) | ((number & 7) << 3));
    w.modrmMask() |= 0x38;
}

void putLowBits(Work& w, int number) {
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

bool isImmediateRow(uint8_t sizeBits) { return sizeBits == BitsS1 || sizeBits == BitsW0S1; }

void putLittleEndian(uint8_t* code, uint8_t* mask, uint32_t value, int size, bool open) {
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

    // Integer operands above a double word have no encoding.
    if (w.dataSize > 4) return AsmError::BadOperandSize;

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
    if (isImmediateRow(row.sizeBits)) {
        if (w.dataSize >= 2 && (request.constSize & ConstSizeShortImmediate) != 0 &&
            (fitsSignedByte(op.value) || open)) {
            w.immediateSize = 1;
            w.code[w.opIndex] |= 0x02;
        } else {
            w.immediateSize = w.dataSize;
        }
        w.mask[w.opIndex] |= 0x02;
    } else {
        w.immediateSize = w.dataSize;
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
    w.code[w.opIndex] = uint8_t((w.code[w.opIndex] & ~0x38) | ((segment & 7) << 3));
    w.mask[w.opIndex] |= 0x38;
    return AsmError::None;
}

// Step 4: one operand's bits and fields; returns the error when it cannot be encoded.
AsmError encodeOperand(const EncodeRequest& request, uint8_t kind, const ParsedOperand& op, Work& w) {
    const OperandKindInfo& k = KindInfo(kind);
    const bool open = op.anyConstant != 0;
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
            if (op.operandClass == ParsedMemory) return encodeMemory(w, op, request.constSize);
            w.hasModRM = true;
            w.modrm() |= 0xC0;
            w.modrmMask() |= 0xC0;
            if (op.index != kWildcard) {
                w.modrm() = uint8_t((w.modrm() & ~0x07) | (op.index & 7));
                w.modrmMask() |= 0x07;
            }
            break;
        case OperandField::StringSource:
        case OperandField::Xlat:
            // [EDI] here is the old OUTS spelling, whose ES names no override.
            if (op.segment >= 0 && op.segment != SegDs && op.base != 7) w.segmentPrefix = op.segment;
            break;
        case OperandField::MemOffset:
            if (op.segment >= 0 && op.segment != SegDs) w.segmentPrefix = op.segment;
            w.setDisplacement(op.value, 4, open);
            break;
        case OperandField::Immediate: return encodeImmediate(request, op, w);
        case OperandField::ImmSigned8:
        case OperandField::Imm8:
            // A second immediate (ENTER's level) follows the first.
            if (w.immediateSize == 2) {
                w.immediate = (w.immediate & 0xFFFF) | (uint32_t(op.value & 0xFF) << 16);
            } else {
                w.immediate = uint32_t(op.value);
            }
            ++w.immediateSize;
            w.immediateOpen = w.immediateOpen || open;
            break;
        case OperandField::Imm16: w.setImmediate(op.value, 2, open); break;
        case OperandField::Relative8:
        case OperandField::RelativeFull:
            w.jumpDestination = uint32_t(op.value);
            w.jumpFieldSize = k.field == OperandField::Relative8 ? 1 : 4;
            w.jumpOpen = open;
            break;
        case OperandField::FarPointer:
            w.setDisplacement(op.value, 4, open);
            w.setImmediate(op.segment, 2, open);
            break;
        default: break;  // implied operands and ES:[EDI] add no bits
    }
    return AsmError::None;
}

// Steps 7 to 11: prefixes, displacement, immediate and jump field, written into the model.
EncodeStatus finishCommand(const EncodeRequest& request, Work& w, AsmModel* model, int* length, AsmStatus& status) {
    const CommandEntry& row = *request.row;
    auto fail = [&](AsmError error) {
        status.error = error;
        return EncodeStatus::Failed;
    };

    int prefixBytes = 0;
    uint8_t prefixes[4];
    if (request.lockPrefix) prefixes[prefixBytes++] = kPrefixLock;
    if (w.dataSize == 2 && row.sizeBits != BitsWord) prefixes[prefixBytes++] = kPrefixOperandSize;
    if (request.addressSize == 2) prefixes[prefixBytes++] = kPrefixAddressSize;
    if (w.segmentPrefix >= 0 && w.segmentPrefix < 6) prefixes[prefixBytes++] = kSegmentPrefixes[w.segmentPrefix];

    // Displacement, then immediate.
    int at = w.opIndex + 1 + (w.hasModRM ? 1 : 0) + (w.hasSib ? 1 : 0);
    const int needed = prefixBytes + at + w.displacementSize + w.immediateSize + w.jumpFieldSize;
    if (needed > 16) return fail(AsmError::Internal);
    putLittleEndian(w.code + at, w.mask + at, w.displacement, w.displacementSize, w.displacementOpen);
    at += w.displacementSize;
    if (w.immediateSize == 1 || w.immediateSize == 2) {
        const uint32_t upper = w.immediate >> (8 * w.immediateSize);
        const uint32_t allOnes = 0xFFFFFFFFu >> (8 * w.immediateSize);
        if (upper != 0 && upper != allOnes) return fail(AsmError::ConstantTooBig);
    }
    putLittleEndian(w.code + at, w.mask + at, w.immediate, w.immediateSize, w.immediateOpen);
    at += w.immediateSize;

    // The jump fields are written for every command.
    const int bodyLength = at;
    model->jumpSize = w.jumpFieldSize;
    model->jumpOffset = int32_t(w.jumpDestination - uint32_t(bodyLength + prefixBytes + w.jumpFieldSize));
    model->jumpPosition = bodyLength + prefixBytes;

    if (w.jumpFieldSize != 0) {
        uint32_t offset = 0;
        if (request.address != 0 || request.anyAddress) {
            offset = uint32_t(model->jumpOffset) - request.address;
            if (w.jumpFieldSize == 1 && !w.jumpOpen && !fitsSignedByte(int32_t(offset))) {
                if (request.longFormPass || (request.pendingModifiers & (ModShort | ModLong)) != 0) {
                    jumpOutOfRange(status, request.searchName);
                    return EncodeStatus::Failed;
                }
                return EncodeStatus::NeedLongForm;
            }
        }
        putLittleEndian(w.code + at, w.mask + at, offset, w.jumpFieldSize, w.jumpOpen);
        at += w.jumpFieldSize;
    }

    // Prefixes first, then the command.
    for (int i = 0; i < prefixBytes; ++i) {
        model->codeBytes[i] = prefixes[i];
        model->maskBytes[i] = 0xFF;
    }
    std::memcpy(model->codeBytes + prefixBytes, w.code, size_t(at));
    std::memcpy(model->maskBytes + prefixBytes, w.mask, size_t(at));
    model->codeLength = prefixBytes + at;
    *length = model->codeLength;
    return EncodeStatus::Done;
}

}  // namespace

EncodeStatus EncodeRow(const EncodeRequest& request, AsmModel* model, int* length, AsmStatus& status) {
    const CommandEntry& row = *request.row;
    Work w;
    w.dataSize = request.dataSize;
    AsmError error = startCommand(request, w);
    const uint8_t* kinds = row.operandKinds;
    for (int i = 0; error == AsmError::None && i < 3 && kinds[i] != OpNone; ++i) {
        error = encodeOperand(request, kinds[i], request.operands[i], w);
    }
    if (error != AsmError::None) {
        status.error = error;
        return EncodeStatus::Failed;
    }
    return finishCommand(request, w, model, length, status);
}

}  // namespace zandrel
