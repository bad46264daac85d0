// Disasm's decoder: prefixes, row lookup, operands and the record's analysis fields; the
// formatter writes the texts from what it leaves in a DecodedCommand.
#include "decoder.h"

#include <cstddef>
#include <cstring>

#include "instruction_table.h"
#include "mnemonic_syntax.h"

namespace zandrel {
namespace {

// Prefix slots; a second prefix of a taken slot ends the prefixes as a repeated prefix.
enum PrefixSlot : uint8_t {
    SlotNone = 0,
    SlotSegment = 1,
    SlotOperandSize = 2,
    SlotAddressSize = 4,
    SlotLock = 8,
    SlotRep = 16
};

struct PrefixInfo {
    uint8_t slot;
    int8_t segment;
};

constexpr PrefixInfo prefixInfo(int b) {
    switch (b) {
        case 0x26: return {SlotSegment, SegEs};
        case 0x2E: return {SlotSegment, SegCs};
        case 0x36: return {SlotSegment, SegSs};
        case 0x3E: return {SlotSegment, SegDs};
        case 0x64: return {SlotSegment, SegFs};
        case 0x65: return {SlotSegment, SegGs};
        case 0x66: return {SlotOperandSize, SegNone};
        case 0x67: return {SlotAddressSize, SegNone};
        case 0xF0: return {SlotLock, SegNone};
        case 0xF2:
        case 0xF3: return {SlotRep, SegNone};
        default: return {SlotNone, SegNone};
    }
}

struct PrefixTable {
    PrefixInfo info[256];
    constexpr PrefixTable() : info() {
        for (int b = 0; b < 256; ++b) info[b] = prefixInfo(b);
    }
};
constexpr PrefixTable kPrefixes;

// An XMM-era row without mandatory prefix whose operands do not follow the operand size:
// behind 66 the CPU runs another command or none (66 0F AE F0 is TPAUSE, 66 0F C3 undefined).
inline bool xmmEraRowRefusesOperandSize(const CommandEntry& row) {
    if (!IsXmmSetRow(row) || row.mandatoryPrefix != 0) return false;
    for (uint8_t kind : row.operandKinds)
        if (kind == OpReg || kind == OpRm || kind == OpRegLow3 || kind == OpMemSized) return false;
    return true;
}

// Rows the CPU runs only without 66: MMX commands (with 66 they are SSE2 commands on XMM
// registers, or undefined) and FXSAVE/FXRSTOR. The prefetch hints ignore 66 and stay.
inline bool refusesOperandSizePrefix(const CommandEntry& row) {
    const bool prefetch = (row.rowFlags & RowPrefetch) != 0;
    return (row.commandClass == ClassMmx && !prefetch) || row.operandKinds[0] == OpMemFpuExtState;
}

inline uint32_t read16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The 16-bit ModRM address forms by r/m: base and index as 16-bit register numbers.
constexpr int8_t kForm16Base[8] = {3, 3, 5, 5, 6, 7, 5, 3};       // BX BX BP BP SI DI BP BX
constexpr int8_t kForm16Index[8] = {6, 7, 6, 7, -1, -1, -1, -1};  // SI DI SI DI

template <bool Record>
class Decoder {
public:
    Decoder(const uint8_t* bytes, uint32_t byteCount, uint32_t address, DisasmRecord* record, DecodedCommand& d,
            bool listing)
        : bytes_(bytes), pos_(bytes), remaining_(byteCount), address_(address), r_(record), d_(d), listing_(listing) {}

    int run();

private:
    // Byte at the position, 0 when none is left (never read past the end).
    uint8_t byteAt(uint32_t offset) const { return offset < remaining_ ? pos_[offset] : 0; }
    void advance() {
        ++pos_;
        ++address_;
        --remaining_;
    }
    // Offset from the opcode byte to the next unread byte of the command.
    uint32_t partLength() const { return 1 + hasModrm_ + hasSib_ + dispSize_ + immSize_; }
    void noteConstant(uint32_t offset) {
        r_->fixupBytes += 4;
        if (firstConstant_ < 0) firstConstant_ = int(pos_ - bytes_) + int(offset);
    }
    // The 32-bit displacement without base or index at pos_ + offset, which is a fixup.
    void takeDisplacement32(DecodedOperand& m, uint32_t offset) {
        m.displacement = read32(pos_ + offset);
        dispSize_ = 4;
        noteConstant(offset);
        r_->memoryDisplacement = int(m.displacement);
        if (m.displacement == 0) r_->hasZeroConstant = 1;
    }
    bool needs(uint32_t count) {
        if (remaining_ >= count) return true;
        error_ = ErrCrossesEnd;
        return false;
    }
    bool needModrm() {
        if (!needs(2)) return false;
        hasModrm_ = true;
        return true;
    }
    uint8_t modrm() const { return pos_[1]; }

    int repeatedPrefix(uint8_t first);
    bool takePrefixes();
    int findRow(uint32_t code);
    void checkRow(const CommandEntry& row);
    // Inlined into run(): as a call it costs the hot path a tenth of its speed.
    [[gnu::always_inline]] inline void operand(uint8_t kind, DecodedOperand& o);
    void rmOperand(const OperandKindInfo& k, DecodedOperand& o);
    void stringOperand(const OperandKindInfo& k, DecodedOperand& o);
    void memOffset(DecodedOperand& o);
    bool readMemory(bool switchTarget, DecodedOperand& m);
    bool readMemory16(DecodedOperand& m);
    void immediate(const OperandKindInfo& k, uint32_t size, bool signExtend, DecodedOperand& o);
    void jump(OperandField field, DecodedOperand& o);
    void afterOperands(const CommandEntry& row);
    void finish();

    const uint8_t* const bytes_;
    const uint8_t* pos_;
    uint32_t remaining_;
    uint32_t address_;
    DisasmRecord* const r_;
    DecodedCommand& d_;
    const bool listing_;  // the listing modes' rules for the analysis fields
    // Only calls that record the command list it.
    bool listing() const {
        if constexpr (Record) return listing_;
        return false;
    }

    const uint8_t* opcodeStart_ = nullptr;
    int operandSize_ = 4;
    int addressSize_ = 4;
    int segment_ = SegNone;
    bool lock_ = false;
    uint8_t rep_ = 0;
    bool hasModrm_ = false;
    bool hasSib_ = false;
    uint32_t dispSize_ = 0;
    uint32_t immSize_ = 0;
    int error_ = ErrNone;
    int softError_ = ErrNone;
    int firstConstant_ = -1;
    uint32_t code_ = 0;
    const CommandEntry* row_ = nullptr;
    uint8_t opcode_ = 0;
};

// False when a repeated prefix ends the command.
template <bool Record>
bool Decoder<Record>::takePrefixes() {
    uint8_t taken = 0;
    uint8_t firstPrefix = 0;
    while (remaining_) {
        const uint8_t b = *pos_;
        const PrefixInfo info = kPrefixes.info[b];
        if (info.slot == SlotNone) break;
        if (taken & info.slot) {
            repeatedPrefix(firstPrefix);
            return false;
        }
        if (!taken) firstPrefix = b;
        taken |= info.slot;
        switch (info.slot) {
            case SlotSegment: segment_ = info.segment; break;
            case SlotOperandSize: operandSize_ = 2; break;
            case SlotAddressSize: addressSize_ = 2; break;
            case SlotLock: lock_ = true; break;
            default: rep_ = b; break;
        }
        ++r_->prefixCount;
        advance();
    }
    d_.prefixCount = uint8_t(r_->prefixCount);
    d_.segment = int8_t(segment_);
    d_.lock = lock_;
    d_.rep = rep_;
    if (lock_) r_->warningFlags |= WarnLock;
    return true;
}

template <bool Record>
int Decoder<Record>::run() {
    const uint32_t byteCount = remaining_;
    if (!takePrefixes()) return 1;
    opcodeStart_ = pos_;

    // Command code and lookup. An operand-size prefix may be the mandatory prefix of an XMM
    // row; then it selects the command and leaves the operand size alone.
    code_ = uint32_t(byteAt(0)) | uint32_t(byteAt(1)) << 8 | uint32_t(byteAt(2)) << 16;
    if (rep_) code_ = code_ << 8 | rep_;
    int rowNumber = -1;
    if (operandSize_ == 2 && !rep_ && (code_ & 0xFF) == 0x0F) {  // every such row goes on with 0F
        rowNumber = FindFirstXmmSetRow(code_ << 8 | 0x66);
        if (rowNumber >= 0) operandSize_ = 4;
    }
    if (rowNumber < 0) rowNumber = findRow(code_);
    if (rowNumber < 0) {
        error_ = remaining_ < 2 ? ErrCrossesEnd : ErrUnknownCommand;
        finish();
        return int(byteCount - remaining_);
    }
    const CommandEntry& row = InstructionTable[rowNumber];
    row_ = &row;
    d_.row = &row;
    checkRow(row);

    // Two- and three-byte opcodes (SFENCE's fixed third byte, the 0F 38 and 0F 3A maps).
    for (int extra = 1; extra < row.opcodeLength; ++extra) {
        if (!remaining_) error_ = ErrCrossesEnd;
        else advance();
        if (!remaining_) error_ = ErrCrossesEnd;
    }
    opcode_ = byteAt(0);

    // Operand size.
    if ((row.sizeBits & BitsW0) && !(opcode_ & 1)) {
        operandSize_ = 1;
    } else if ((row.sizeBits & BitsW3) && !(opcode_ & 8)) {
        operandSize_ = 1;
    } else if (row.sizeBits == BitsWord) {
        operandSize_ = 2;
    }

    int n = 0;
    for (uint8_t kind : row.operandKinds) {
        if (error_ != ErrNone || kind == OpNone) break;
        DecodedOperand& o = d_.operands[n++];
        if constexpr (Record) o = kNoOperand;
        o.kind = kind;
        operand(kind, o);
    }
    d_.operandCount = uint8_t(n);
    afterOperands(row);
    finish();
    return int(byteCount - remaining_);
}

// What the row and the bytes after the prefixes tell before the operands.
template <bool Record>
void Decoder<Record>::checkRow(const CommandEntry& row) {
    DisasmRecord* r = r_;
    uint32_t type = DescribedType(row);
    if (segment_ == SegFs || segment_ == SegGs || lock_) type |= FlagRare;
    if (row.rowFlags & RowPrivileged) r->warningFlags |= WarnPrivileged;
    if (row.rowFlags & RowIo) r->warningFlags |= WarnIo;
    const uint8_t first = byteAt(0);
    if (first == 0x44 || first == 0x4C ||
        (remaining_ >= 3 && (first == 0x81 || first == 0x83) && (pos_[1] == 0xC4 || pos_[1] == 0xEC) &&
         (pos_[2] & 3))) {
        r->warningFlags |= WarnStack;
        type |= FlagRare;
    }
    if (first == 0x8E) r->warningFlags |= WarnSegWrite;
    r->commandType = int(type);
    // Behind 66 the CPU runs the SSE2 form of an MMX command (or none at all): no row here says that.
    if (operandSize_ == 2 && refusesOperandSizePrefix(row)) error_ = ErrUnknownCommand;
    if (operandSize_ == 2 && xmmEraRowRefusesOperandSize(row)) error_ = ErrUnknownCommand;
    // MOV CS,r/m: the CPU loads CS only through far transfers and raises #UD here.
    if (first == 0x8E && remaining_ >= 2 && ((pos_[1] >> 3) & 7) == SegCs) error_ = ErrUnknownCommand;
}

template <bool Record>
void Decoder<Record>::afterOperands(const CommandEntry& row) {
    DisasmRecord* r = r_;
    if (r->fixupBytes > 0) r->fixupPosition = firstConstant_;
    if (r->memorySizeCode == 0 &&
        (segment_ != SegNone || (addressSize_ == 2 && SizingOf(row.mnemonic) != NameSizing::ByAddressSize))) {
        r->warningFlags |= WarnExtraPrefix;
        r->commandType |= FlagRare;
    }
    if (addressSize_ == 2) r->commandType |= FlagRare;
    if (row.commandClass == ClassNow) {
        // The suffix byte that told the 3DNow! command apart is its immediate.
        if (immSize_ == 0) immSize_ = 1;
        else error_ = ErrUnknownCommand;
    }
}

template <bool Record>
int Decoder<Record>::findRow(uint32_t code) {
    const int rowNumber = FindFirstRow(code);
    if (rowNumber < 0 || InstructionTable[rowNumber].commandClass != ClassNow) return rowNumber;
    // 3DNow!: the command is named by a suffix byte behind the operands.
    if (remaining_ < 3) {
        error_ = ErrCrossesEnd;
        return rowNumber;
    }
    const uint8_t m = pos_[2];
    const int mod = m >> 6, rm = m & 7;
    uint32_t suffixAt = 3;
    if (mod != 3) {
        if (addressSize_ == 2) {
            suffixAt += mod == 1 ? 1 : mod == 2 ? 2 : rm == 6 ? 2 : 0;
        } else {
            int base = rm;
            if (rm == 4) {
                if (remaining_ < 4) {
                    error_ = ErrCrossesEnd;
                    return rowNumber;
                }
                suffixAt += 1;
                base = pos_[3] & 7;
            }
            suffixAt += mod == 1 ? 1 : mod == 2 ? 4 : base == 5 ? 4 : 0;
        }
    }
    if (suffixAt >= remaining_) {
        error_ = ErrCrossesEnd;
        return rowNumber;
    }
    const uint32_t suffix = pos_[suffixAt];
    // The 3DNow! rows stand together.
    for (int i = rowNumber; InstructionTable[i].commandClass == ClassNow; ++i) {
        const CommandEntry& e = InstructionTable[i];
        if (((code ^ e.matchCode) & e.matchMask) == 0 && ((e.matchCode >> 16) & 0xFF) == suffix) return i;
    }
    return -1;
}

template <bool Record>
int Decoder<Record>::repeatedPrefix(uint8_t first) {
    DisasmRecord* r = r_;
    d_.repeatedPrefix = true;
    d_.firstPrefix = first;
    d_.length = 1;
    d_.prefixCount = 1;
    if (listing()) r->prefixCount = 1;
    r->warningFlags |= WarnExtraPrefix;
    if (lock_) r->warningFlags |= WarnLock;
    r->commandType = FlagRare;
    return 1;
}

template <bool Record>
void Decoder<Record>::operand(uint8_t kind, DecodedOperand& o) {
    DisasmRecord* r = r_;
    const OperandKindInfo& k = KindInfo(kind);
    int number = k.fixedRegister;
    switch (k.field) {
        case OperandField::ModrmRm: rmOperand(k, o); return;
        case OperandField::StringSource:
        case OperandField::StringDest:
        case OperandField::Xlat: stringOperand(k, o); return;
        case OperandField::MemOffset: memOffset(o); return;
        case OperandField::Immediate:
            if ((row_->sizeBits & BitsS1) && (opcode_ & 2)) immediate(k, 1, true, o);
            else immediate(k, uint32_t(operandSize_), false, o);
            return;
        case OperandField::ImmSigned8: immediate(k, 1, true, o); return;
        case OperandField::Imm8: immediate(k, 1, false, o); return;
        case OperandField::Imm16:  // ENTER's frame size
            immediate(k, 2, false, o);
            if (r->immediateValue & 3) r->warningFlags |= WarnStack;
            return;
        case OperandField::Relative8:
        case OperandField::RelativeFull:
        case OperandField::FarPointer: jump(k.field, o); return;
        case OperandField::ModrmReg:
            if (!needModrm()) return;
            number = (modrm() >> 3) & 7;
            // CR1 and CR5-CR7 are reserved: moving to or from them raises #UD.
            if (k.regClass == RegisterClass::Control && (1u << number) & 0xE2) {
                error_ = ErrUnknownCommand;
                return;
            }
            break;
        case OperandField::OpcodeLow3: number = opcode_ & 7; break;
        case OperandField::OpcodeSegment:
            number = (opcode_ >> 3) & 7;
            if (row_->commandClass == ClassPop) r->warningFlags |= WarnSegWrite;
            break;
        case OperandField::ImpliedOne:
            r->immediateValue = 1;
            if constexpr (Record) {
                o.form = OperandForm::One;
                o.value = 1;
            }
            return;
        case OperandField::Implied:
            if (k.flags & KindFarTransfer) r->warningFlags |= WarnFar;  // RETF
            if (k.regClass == RegisterClass::None) return;
            break;
    }
    if (k.regClass == RegisterClass::Segment && number >= 6) softError_ = ErrBadSegment;
    if constexpr (Record) {
        o.form = OperandForm::Register;
        o.regClass = k.regClass;
        o.reg = int8_t(number);
        o.size = uint16_t(k.regSize == kSizeByOperand ? operandSize_ : k.regSize);
    }
}

template <bool Record>
void Decoder<Record>::stringOperand(const OperandKindInfo& k, DecodedOperand& o) {
    o.form = OperandForm::Memory;
    o.size = uint16_t(k.memSize == kSizeByOperand ? operandSize_ : k.memSize);
    if (k.field == OperandField::Xlat) {
        o.base = 3;  // (E)BX+AL
        o.xlatIndex = true;
    } else {
        o.base = k.field == OperandField::StringSource ? 6 : 7;  // (E)SI, (E)DI
    }
    o.defaultSegment = k.field == OperandField::StringDest ? SegEs : SegDs;
    o.segment = int8_t(k.field == OperandField::StringDest ? SegEs : segment_ != SegNone ? segment_ : SegDs);
    // Only the listing modes count the string operand as memory, so that a segment prefix on it
    // is no superfluous one there.
    if (listing()) {
        r_->memorySizeCode = o.size;
        r_->addressRegisterScale = 1;
    }
}

template <bool Record>
void Decoder<Record>::memOffset(DecodedOperand& o) {
    if (!needs(uint32_t(addressSize_) + 1)) return;
    DisasmRecord* r = r_;
    const uint32_t at = addressSize_ == 4 ? read32(pos_ + 1) : read16(pos_ + 1);
    dispSize_ = uint32_t(addressSize_);
    r->memorySizeCode = operandSize_;
    r->memoryDisplacement = int(at);
    if (at == 0) r->hasZeroConstant = 1;
    if (addressSize_ == 4) noteConstant(1);
    if constexpr (Record) {
        o.form = OperandForm::Memory;
        o.size = uint16_t(operandSize_);
        o.displacement = at;
        o.segment = int8_t(segment_ != SegNone ? segment_ : SegDs);
    }
}

template <bool Record>
void Decoder<Record>::rmOperand(const OperandKindInfo& k, DecodedOperand& o) {
    if (!needModrm()) return;
    DisasmRecord* r = r_;
    if (k.flags & KindFarTransfer) r->warningFlags |= WarnFar;
    if (k.flags & KindSegmentLoad) r->warningFlags |= WarnSegWrite;
    const uint8_t m = modrm();
    if ((m >> 6) == 3) {
        if (k.flags & KindMemoryOnly) softError_ = ErrRegisterMisuse;
        if constexpr (Record) {
            o.form = OperandForm::Register;
            // Where memory alone was allowed the register is named as a general one.
            o.regClass = k.regClass == RegisterClass::None ? RegisterClass::General : k.regClass;
            o.reg = int8_t(m & 7);
            o.size = uint16_t(k.regSize == 0 || k.regSize == kSizeByOperand ? operandSize_ : k.regSize);
        }
        return;
    }
    if (k.flags & KindRegisterOnly) softError_ = ErrMemoryNotAllowed;
    if (!readMemory(k.flags & KindSwitchTarget, o)) return;

    int sizeCode = k.memoryCode;
    if (sizeCode == kSizeByOperand) {
        sizeCode = operandSize_;
    } else if (sizeCode == kCodeTargetRule) {
        sizeCode = operandSize_ == 2 ? MemNone : MemDword;
    } else if ((k.flags & KindFarPointer) && operandSize_ != 4) {
        sizeCode = MemNone;
    }
    r->memorySizeCode = sizeCode;
    if constexpr (Record) {
        int size = (k.memSize == kSizeByOperand || k.memSize == kSizeAny) ? operandSize_ : k.memSize;
        if (k.flags & KindFarPointer) size = operandSize_ + 2;
        if (k.flags & KindBounds) size = 2 * operandSize_;
        o.form = OperandForm::Memory;
        o.size = uint16_t(size);
        o.segment = int8_t(segment_ != SegNone ? segment_ : o.defaultSegment);
    }
}

template <bool Record>
bool Decoder<Record>::readMemory16(DecodedOperand& m) {
    DisasmRecord* r = r_;
    const int mod = modrm() >> 6, rm = modrm() & 7;
    uint32_t disp = 0;
    if (mod == 0 && rm == 6) {
        if (!needs(4)) return false;
        disp = read16(pos_ + 2);
        dispSize_ = 2;
    } else {
        r->addressRegisterScale = 1;
        if (mod == 1) {
            if (!needs(3)) return false;
            disp = uint32_t(int32_t(int8_t(pos_[2]))) & 0xFFFF;  // 16-bit addresses wrap
            dispSize_ = 1;
        } else if (mod == 2) {
            if (!needs(4)) return false;
            disp = read16(pos_ + 2);
            dispSize_ = 2;
        }
        m.base = kForm16Base[rm];
        m.index = kForm16Index[rm];
        m.defaultSegment = int8_t(AddressForms[rm].defaultSegment);
    }
    m.displacement = disp;
    r->memoryDisplacement = int(disp);
    if (disp == 0) r->hasZeroConstant = 1;
    return true;
}

template <bool Record>
bool Decoder<Record>::readMemory(bool switchTarget, DecodedOperand& m) {
    if (addressSize_ == 2) return readMemory16(m);
    DisasmRecord* r = r_;
    const uint8_t modrmByte = modrm();
    const int mod = modrmByte >> 6, rm = modrmByte & 7;
    if (mod == 0 && rm == 5) {
        if (!needs(6)) return false;
        takeDisplacement32(m, 2);
        return true;
    }

    uint32_t dispAt = 2;
    if (rm == 4) {
        if (!needs(3)) return false;
        hasSib_ = true;
        const uint8_t sib = pos_[2];
        const int scale = sib >> 6, index = (sib >> 3) & 7, base = sib & 7;
        dispAt = 3;
        if (mod == 0 && base == 5) {
            if (!needs(7)) return false;
            takeDisplacement32(m, 3);
            if (index != 4) {
                r->addressRegisterScale = 1;
                if (switchTarget) r->switchTableAddress = uint32_t(m.displacement);
            }
        } else {
            if (!needs(mod == 1 ? 4 : mod == 2 ? 7 : 3)) return false;
            r->addressRegisterScale = 1;
            m.base = int8_t(base);
            m.defaultSegment = int8_t(AddressForms[8 + base].defaultSegment);
        }
        if (index != 4) {
            r->addressRegisterScale = 1 << scale;
            m.index = int8_t(index);
            m.scale = uint8_t(1 << scale);
            if (listing() && (scale == 1 || scale == 3)) r->switchTableAddress = 0;
        }
        if (mod == 0) return true;
    } else {
        if (!needs(mod == 1 ? 3 : mod == 2 ? 6 : 2)) return false;
        r->addressRegisterScale = 1;
        m.base = int8_t(rm);
        m.defaultSegment = int8_t(AddressForms[8 + rm].defaultSegment);
        if (mod == 0) return true;
    }

    if (mod == 1) {
        m.displacement = uint32_t(int32_t(int8_t(pos_[dispAt])));
        dispSize_ = 1;
    } else {
        m.displacement = read32(pos_ + dispAt);
        dispSize_ = 4;
        noteConstant(dispAt);
        if (switchTarget) r->switchTableAddress = uint32_t(m.displacement);
        // A scale of 2 or 8 cannot index a table of 4-byte case addresses.
        if (listing() && m.index >= 0 && (m.scale == 2 || m.scale == 8)) r->switchTableAddress = 0;
    }
    r->memoryDisplacement = int(m.displacement);
    if (m.displacement == 0) r->hasZeroConstant = 1;
    return true;
}

template <bool Record>
void Decoder<Record>::immediate(const OperandKindInfo& k, uint32_t size, bool signExtend, DecodedOperand& o) {
    DisasmRecord* r = r_;
    const uint32_t at = partLength();
    if (at + size > remaining_) {
        error_ = ErrCrossesEnd;
        return;
    }
    uint32_t value;
    if (size == 1) {
        value = signExtend ? uint32_t(int32_t(int8_t(pos_[at]))) : pos_[at];
    } else if (size == 2) {
        value = signExtend ? uint32_t(int32_t(int16_t(read16(pos_ + at)))) : read16(pos_ + at);
    } else {
        value = read32(pos_ + at);
        noteConstant(at);
    }
    // Extended to the operand's width only: 82 /r ib writes its byte as 80 /r ib does.
    if (signExtend && operandSize_ == 2) value &= 0xFFFF;
    if (signExtend && operandSize_ == 1) value &= 0xFF;
    immSize_ += size;
    if (k.kind == OpShiftCount && (value == 0 || value > 31)) {
        r->warningFlags |= WarnShift;
        r->commandType |= FlagRare;
    }
    if (value == 0) r->hasZeroConstant = 1;
    if (r->immediateValue == 0) r->immediateValue = int(value);
    if constexpr (Record) {
        o.form = OperandForm::Immediate;
        o.size = uint16_t(size);
        o.value = value;
    }
}

template <bool Record>
void Decoder<Record>::jump(OperandField field, DecodedOperand& o) {
    DisasmRecord* r = r_;
    if (field == OperandField::FarPointer) {
        // The offset takes the operand size, as the CPU reads it; 67 does not touch it.
        const uint32_t offsetSize = uint32_t(operandSize_);
        if (!needs(offsetSize + 3)) return;
        const uint32_t offset = offsetSize == 4 ? read32(pos_ + 1) : read16(pos_ + 1);
        const uint32_t selector = read16(pos_ + 1 + offsetSize);
        dispSize_ = offsetSize;
        immSize_ += 2;
        r->jumpTarget = offset;
        r->immediateValue = int(selector);
        if (offset == 0 || selector == 0) r->hasZeroConstant = 1;
        r->warningFlags |= WarnFar;
        if constexpr (Record) {
            o.form = OperandForm::FarJump;
            o.size = uint16_t(offsetSize + 2);
            o.value = offset;
            o.selector = uint16_t(selector);
        }
        return;
    }
    const uint32_t size = field == OperandField::Relative8 ? 1 : uint32_t(operandSize_);
    if (!needs(size + 1)) return;
    int32_t offset;
    if (size == 1) offset = int8_t(pos_[1]);
    else if (size == 2) offset = int16_t(read16(pos_ + 1));
    else offset = int32_t(read32(pos_ + 1));
    dispSize_ = size;
    uint32_t target = address_ + partLength() + uint32_t(offset);
    if (operandSize_ == 2) target &= 0xFFFF;
    r->jumpTarget = target;
    if (target == 0) r->hasZeroConstant = 1;
    if constexpr (Record) {
        o.form = OperandForm::Jump;
        o.size = uint16_t(size);
        o.value = target;
    }
}

template <bool Record>
void Decoder<Record>::finish() {
    DisasmRecord* r = r_;
    if (error_ == ErrNone) {
        const uint32_t part = partLength();
        if (part > remaining_) {
            error_ = ErrCrossesEnd;  // a row whose operands read nothing, past the end
        } else {
            d_.headLength = uint8_t((pos_ - opcodeStart_) + 1 + hasModrm_ + hasSib_);
            d_.dispSize = uint8_t(dispSize_);
            d_.immSize = uint8_t(immSize_);
            pos_ += part;
            remaining_ -= part;
        }
    }
    if (error_ != ErrNone) {
        // Bytes past the prefixes that were taken, one more, and a leading 0F or FF before it.
        if (error_ == ErrUnknownCommand && remaining_ && (*pos_ == 0x0F || *pos_ == 0xFF)) {
            ++pos_;
            --remaining_;
        }
        if (remaining_) {
            ++pos_;
            --remaining_;
        }
        d_.headLength = uint8_t(pos_ - opcodeStart_);
        d_.dispSize = d_.immSize = 0;
    }

    // Hazards, searched with the same command code.
    for (const HazardEntry& h : HazardTable) {
        if (((code_ ^ h.matchCode) & h.matchMask) != 0) continue;
        if (h.hazard == Hazard::LockOnly && !lock_) break;
        r->warningFlags |= WarnHazardOldOs;
        if (h.hazard != Hazard::OldOs) r->warningFlags |= WarnHazard;
        break;
    }

    d_.failed = error_ != ErrNone;
    if (error_ == ErrNone && softError_ != ErrNone) error_ = softError_;
    r->errorCode = error_;
    d_.error = error_;
    d_.length = uint32_t(pos_ - bytes_);
    d_.operandSize = uint8_t(operandSize_);
    d_.addressSize = uint8_t(addressSize_);
}

}  // namespace

int DecodeCommand(const uint8_t* bytes, uint32_t byteCount, uint32_t address, DisasmRecord* record, int mode,
                  DecodedCommand* decoded) {
    record->address = address;
    record->commandType = ClassUnknown;
    record->commentText[0] = '\0';
    // Fields 6 to 17 lie back to back after commandType.
    std::memset(&record->memorySizeCode, 0, sizeof(DisasmRecord) - offsetof(DisasmRecord, memorySizeCode));
    const bool listing = mode >= DisasmModeListing;
    if (decoded == nullptr && !listing) {
        DecodedCommand unused;  // left unset, written in part, never read
        return Decoder<false>(bytes, byteCount, address, record, unused, false).run();
    }
    DecodedCommand local;
    DecodedCommand& d = decoded != nullptr ? *decoded : local;
    static_cast<DecodedHeader&>(d) = kNoCommand;
    return Decoder<true>(bytes, byteCount, address, record, d, listing).run();
}

}  // namespace zandrel
