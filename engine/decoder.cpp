// Disasm's decoder: prefixes, row lookup, operands and the record's analysis fields; the
// formatter writes the texts from what it leaves in a DecodedCommand.
#include "decoder.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "instruction_table.h"
#include "mnemonic_syntax.h"
#include "vex_prefix.h"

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
inline uint64_t read64(const uint8_t* p) { return uint64_t(read32(p)) | uint64_t(read32(p + 4)) << 32; }
inline uint64_t signExtend32(uint32_t v) { return uint64_t(int64_t(int32_t(v))); }

// REX bits.
constexpr uint8_t kRexW = 8, kRexR = 4, kRexX = 2, kRexB = 1;

// 64-bit code: whether the bytes at p start a VEX, EVEX or XOP command (8F with a map of 8 or
// more; below it is POP r/m).
inline bool startsVex(const uint8_t* p, uint32_t count) {
    if (count < 2) return false;
    return p[0] == 0xC4 || p[0] == 0xC5 || p[0] == 0x62 || (p[0] == 0x8F && (p[1] & 0x1F) >= 8);
}

// The row that replaces a matched row in 64-bit code: the REX.W form behind it, or XCHG for
// 90 with REX.B (XCHG R8,RAX is no NOP).
int xchgRow() {
    static const int xchg = FindRowById("xchg_accum_reglow3");
    return xchg;
}
inline int rowIn64(int row, uint8_t rex, uint8_t opcode, uint8_t rep) {
    if (rex & kRexW) {
        const CommandEntry& e = InstructionTable[row];
        const CommandEntry& next = InstructionTable[row + 1];
        if ((next.rowFlags & RowRexW) && next.matchMask == e.matchMask && next.matchCode == e.matchCode) return row + 1;
    }
    if (opcode == 0x90 && (rex & kRexB) && !rep) return xchgRow();
    return row;
}

// 64-bit code: whether a near branch row (66 does not shorten its operand size there).
inline bool nearBranch(const CommandEntry& row) {
    const uint8_t c = row.commandClass;
    return c == ClassJump || c == ClassCondJump || c == ClassCall || c == ClassReturn;
}

// The longest command the CPU takes, prefixes included.
constexpr int kLongestCommand = 15;

// The 16-bit ModRM address forms by r/m: base and index as 16-bit register numbers.
constexpr int8_t kForm16Base[8] = {3, 3, 5, 5, 6, 7, 5, 3};       // BX BX BP BP SI DI BP BX
constexpr int8_t kForm16Index[8] = {6, 7, 6, 7, -1, -1, -1, -1};  // SI DI SI DI

template <bool Record, bool Code64 = false>
class Decoder {
    // 32-bit code counts addresses in 32 bits, so its targets wrap as the CPU's do.
    using Address = std::conditional_t<Code64, uint64_t, uint32_t>;

public:
    Decoder(const uint8_t* bytes, uint32_t byteCount, Address address, DisasmRecord* record, DecodedCommand& d,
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
    int rowFor64(int rowNumber);
    void operandSize64(const CommandEntry& row);
    [[gnu::noinline]] void unknownVex();
    [[gnu::always_inline]] inline int legacyRow();
    // 32-bit code: C4, C5 or 62 with mod 11 behind it, which begins VEX or EVEX.
    bool vexFollows() const {
        const uint8_t lead = byteAt(0);
        return (lead == 0xC4 || lead == 0xC5 || lead == 0x62) && (byteAt(1) & 0xC0) == 0xC0;
    }
    [[gnu::noinline]] int vexRow();
    [[gnu::noinline]] void vexStart(const CommandEntry& row);
    [[gnu::noinline]] void vsibOperand(const CommandEntry& row);
    void refuseVex();
    void finish64();
    // 64-bit code: a register number extended by a REX bit, and byte registers 4-7 as SPL-DIL
    // when any REX is there.
    int extend(int number, uint8_t rexBit) const {
        if constexpr (Code64) return number | ((x_.rex & rexBit) ? 8 : 0);
        return number;
    }
    int byteRegister(int number) const {
        if constexpr (Code64)
            if (x_.rex && number >= 4 && number < 8) return number - 4 + kFirstRexByteRegister;
        return number;
    }
    bool readMemory64(bool switchTarget, DecodedOperand& m);
    // A one-byte opcode of 32-bit code that 64-bit code lacks (PUSHA, INTO, AAM): unknown even as
    // the last byte, as nothing after it could make it a command.
    bool lacking64() const {
        if constexpr (!Code64) return false;
        const int row = remaining_ ? FindFirstRow(code_) : -1;
        return row >= 0 && InstructionTable[row].opcodeLength == 1 && !(InstructionTable[row].modes & M64);
    }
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
    void immediate64(const OperandKindInfo& k, uint32_t size, bool signExtend, DecodedOperand& o);
    template <typename Value>
    void takeImmediate(const OperandKindInfo& k, uint32_t size, bool signExtend, Value value, DecodedOperand& o);
    void jump(OperandField field, DecodedOperand& o);
    void afterOperands(const CommandEntry& row);
    void finish();

    const uint8_t* const bytes_;
    const uint8_t* pos_;
    uint32_t remaining_;
    Address address_;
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
    uint8_t vvvv_ = 0;   // VEX.vvvv as a register number
    bool vexW_ = false;  // VEX.W
    // What only 64-bit code keeps; 32-bit code has constants in its place and pays nothing.
    struct State64 {
        uint64_t start = 0;             // the command's address
        DecodedOperand* rip = nullptr;  // the RIP-relative operand
        uint8_t rex = 0;                // the REX prefix in force
        bool ignoredSegment = false;    // a CS, DS, ES or SS prefix, which the CPU ignores
        bool consumed = false;          // an unknown command whose length is already taken
        bool wideReg32 = false;         // the fixed 32-bit register kinds name 64-bit registers
        bool wideMemory32 = false;      // and 32-bit memory they read is 64 bits
        bool wordRm32 = false;          // MOVSXD behind 66 reads a word
    };
    struct State32 {
        static constexpr uint8_t rex = 0;
        static constexpr bool wideReg32 = false, wideMemory32 = false, wordRm32 = false;
        bool consumed = false;  // an EVEX or VEX command whose length is already taken
    };
    std::conditional_t<Code64, State64, State32> x_;
};

// False when a repeated prefix ends the command.
template <bool Record, bool Code64>
bool Decoder<Record, Code64>::takePrefixes() {
    uint8_t taken = 0;
    uint8_t firstPrefix = 0;
    while (remaining_) {
        const uint8_t b = *pos_;
        if constexpr (Code64) {
            // REX bytes may repeat without end, but no command is longer than 15 bytes.
            if (pos_ - bytes_ >= kLongestCommand) break;
            if ((b & 0xF0) == 0x40) {
                if (x_.rex) ++r_->prefixCount;  // the CPU ignores a REX not directly before the opcode
                x_.rex = b;
                advance();
                continue;
            }
        }
        const PrefixInfo info = kPrefixes.info[b];
        if (info.slot == SlotNone) break;
        if constexpr (Code64) {
            if (x_.rex) ++r_->prefixCount;
            x_.rex = 0;
        }
        if (taken & info.slot) {
            repeatedPrefix(firstPrefix);
            return false;
        }
        if (!taken) firstPrefix = b;
        taken |= info.slot;
        switch (info.slot) {
            case SlotSegment:
                // 64-bit code has a flat address space: only FS and GS still add a base.
                if constexpr (Code64) {
                    if (info.segment < SegFs) {
                        x_.ignoredSegment = true;
                        break;
                    }
                }
                segment_ = info.segment;
                break;
            case SlotOperandSize: operandSize_ = 2; break;
            case SlotAddressSize: addressSize_ = Code64 ? 4 : 2; break;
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

template <bool Record, bool Code64>
int Decoder<Record, Code64>::run() {
    const uint32_t byteCount = remaining_;
    if constexpr (Code64) {
        addressSize_ = 8;
        x_.start = address_;
    }
    if (!takePrefixes()) return 1;
    opcodeStart_ = pos_;
    bool vex;
    if constexpr (Code64) {
        if (x_.rex) --opcodeStart_;  // the REX belongs to the opcode bytes
        vex = startsVex(pos_, remaining_);
    } else {
        vex = false;
    }
    int rowNumber = vex ? vexRow() : legacyRow();
    if (rowNumber < 0) return int(byteCount - remaining_);  // finished as unknown
    if constexpr (!Code64) {
        // 32-bit code: C4, C5 and 62 begin VEX and EVEX only where mod would be 11 (LES, LDS and
        // BOUND take memory alone).
        if ((InstructionTable[rowNumber].rowFlags & RowVexLead) && vexFollows()) [[unlikely]] {
            vex = true;
            rowNumber = vexRow();
            if (rowNumber < 0) return int(byteCount - remaining_);
        }
    }
    const CommandEntry& row = InstructionTable[rowNumber];
    row_ = &row;
    d_.row = &row;
    if (vex) [[unlikely]] {
        vexStart(row);
    } else {
        checkRow(row);
        // Two- and three-byte opcodes (SFENCE's fixed third byte, the 0F 38 and 0F 3A maps).
        for (int extra = 1; extra < row.opcodeLength; ++extra) {
            if (!remaining_) error_ = ErrCrossesEnd;
            else advance();
            if (!remaining_) error_ = ErrCrossesEnd;
        }
        opcode_ = byteAt(0);

        // Operand size.
        if constexpr (Code64) operandSize64(row);
        if ((row.sizeBits & BitsW0) && !(opcode_ & 1)) {
            operandSize_ = 1;
        } else if ((row.sizeBits & BitsW3) && !(opcode_ & 8)) {
            operandSize_ = 1;
        } else if (row.sizeBits == BitsWord) {
            operandSize_ = 2;
        }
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
    if ((row.rowFlags & RowVsib) && IsVexRow(row)) [[unlikely]]
        vsibOperand(row);
    afterOperands(row);
    finish();
    return int(byteCount - remaining_);
}

// The row of a command without VEX, or -1 with the command finished as unknown. An
// operand-size prefix may be the mandatory prefix of an XMM row; then it selects the command
// and leaves the operand size alone.
template <bool Record, bool Code64>
int Decoder<Record, Code64>::legacyRow() {
    code_ = uint32_t(byteAt(0)) | uint32_t(byteAt(1)) << 8 | uint32_t(byteAt(2)) << 16;
    if (rep_) code_ = code_ << 8 | rep_;
    int rowNumber = -1;
    if (operandSize_ == 2 && !rep_ && (code_ & 0xFF) == 0x0F) {  // every such row goes on with 0F
        rowNumber = Code64 ? FindFirstXmmSetRow64(code_ << 8 | 0x66) : FindFirstXmmSetRow(code_ << 8 | 0x66);
        if (rowNumber >= 0) operandSize_ = 4;
    }
    if (rowNumber < 0) rowNumber = findRow(code_);
    if constexpr (Code64)
        if (rowNumber >= 0) rowNumber = rowFor64(rowNumber);
    if (rowNumber < 0) {
        // Behind a REP prefix LES, LDS and BOUND have no row, but VEX and EVEX still have a length.
        if (!Code64 && vexFollows()) return vexRow();
        error_ = remaining_ < 2 && !lacking64() ? ErrCrossesEnd : ErrUnknownCommand;
        finish();
    }
    return rowNumber;
}

// What the row and the bytes after the prefixes tell before the operands.
template <bool Record, bool Code64>
void Decoder<Record, Code64>::checkRow(const CommandEntry& row) {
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
    if (operandSize_ == 2 && XmmEraRowRefusesOperandSize(row)) error_ = ErrUnknownCommand;
    // MOV CS,r/m: the CPU loads CS only through far transfers and raises #UD here.
    if (first == 0x8E && remaining_ >= 2 && ((pos_[1] >> 3) & 7) == SegCs) error_ = ErrUnknownCommand;
}

template <bool Record, bool Code64>
void Decoder<Record, Code64>::afterOperands(const CommandEntry& row) {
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

template <bool Record, bool Code64>
int Decoder<Record, Code64>::findRow(uint32_t code) {
    const int rowNumber = Code64 ? FindFirstRow64(code) : FindFirstRow(code);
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

template <bool Record, bool Code64>
int Decoder<Record, Code64>::repeatedPrefix(uint8_t first) {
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

template <bool Record, bool Code64>
void Decoder<Record, Code64>::operand(uint8_t kind, DecodedOperand& o) {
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
            else if (Code64 && operandSize_ == 8) immediate(k, row_->operandKinds[0] == OpRegLow3 ? 8 : 4, true, o);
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
        case OperandField::Vvvv: number = vvvv_; break;
        case OperandField::Is4: {
            // The register in the high four bits of the byte behind the operands.
            const uint32_t at = partLength();
            if (at >= remaining_) {
                error_ = ErrCrossesEnd;
                return;
            }
            immSize_ += 1;
            number = (pos_[at] >> 4) & (Code64 ? 15 : 7);
            break;
        }
        case OperandField::ModrmReg:
            if (!needModrm()) return;
            number = (modrm() >> 3) & 7;
            if constexpr (Code64) {
                if (k.regClass != RegisterClass::Segment && k.regClass != RegisterClass::Mmx)
                    number = extend(number, kRexR);
                // Of CR0-CR15 only CR0, CR2-CR4 and CR8 exist; DR8-DR15 do not.
                if ((k.regClass == RegisterClass::Control && !((1u << number) & 0x11D)) ||
                    (k.regClass == RegisterClass::Debug && number >= 8)) {
                    error_ = ErrUnknownCommand;
                    return;
                }
            }
            // CR1 and CR5-CR7 are reserved: moving to or from them raises #UD.
            if (!Code64 && k.regClass == RegisterClass::Control && (1u << number) & 0xE2) {
                error_ = ErrUnknownCommand;
                return;
            }
            break;
        case OperandField::OpcodeLow3:
            number = opcode_ & 7;
            if (k.regClass == RegisterClass::General) number = extend(number, kRexB);
            break;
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
        int size = k.regSize == kSizeByOperand ? operandSize_ : k.regSize;
        if constexpr (Code64) {
            if (x_.wideReg32 && size == 4 && k.regClass == RegisterClass::General) size = 8;
            if (size == 1 && k.regClass == RegisterClass::General) number = byteRegister(number);
        }
        o.form = OperandForm::Register;
        o.regClass = k.regClass;
        o.reg = int8_t(number);
        o.size = uint16_t(size);
    }
}

template <bool Record, bool Code64>
void Decoder<Record, Code64>::stringOperand(const OperandKindInfo& k, DecodedOperand& o) {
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
    if constexpr (Code64) {
        o.defaultSegment = SegNone;
        o.segment = int8_t(k.field == OperandField::StringDest ? SegNone : segment_);
    }
    // Only the listing modes count the string operand as memory, so that a segment prefix on it
    // is no superfluous one there.
    if (listing()) {
        r_->memorySizeCode = o.size;
        r_->addressRegisterScale = 1;
    }
}

template <bool Record, bool Code64>
void Decoder<Record, Code64>::memOffset(DecodedOperand& o) {
    if (!needs(uint32_t(addressSize_) + 1)) return;
    DisasmRecord* r = r_;
    using Offset = std::conditional_t<Code64, uint64_t, uint32_t>;
    // 64-bit code: an 8-byte address, or 4 bytes behind 67.
    const Offset at = addressSize_ == 8   ? Offset(read64(pos_ + 1))
                      : addressSize_ == 4 ? read32(pos_ + 1)
                                          : read16(pos_ + 1);
    dispSize_ = uint32_t(addressSize_);
    r->memorySizeCode = operandSize_;
    r->memoryDisplacement = int(at);
    if (at == 0) r->hasZeroConstant = 1;
    if (addressSize_ >= 4) noteConstant(1);
    if constexpr (Record) {
        o.form = OperandForm::Memory;
        o.size = uint16_t(operandSize_);
        o.displacement = at;
        o.segment = int8_t(segment_ != SegNone ? segment_ : SegDs);
        if constexpr (Code64) {
            o.segment = int8_t(segment_);
            o.defaultSegment = SegNone;
        }
    }
}

template <bool Record, bool Code64>
void Decoder<Record, Code64>::rmOperand(const OperandKindInfo& k, DecodedOperand& o) {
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
            int number = m & 7;
            int size = k.regSize == 0 || k.regSize == kSizeByOperand ? operandSize_ : k.regSize;
            if constexpr (Code64) {
                if (o.regClass != RegisterClass::Mmx) number = extend(number, kRexB);
                if (o.regClass == RegisterClass::General) {
                    if (x_.wideReg32 && size == 4) size = 8;
                    if (x_.wordRm32 && k.kind == OpRm32) size = 2;
                    if (size == 1) number = byteRegister(number);
                }
            }
            o.reg = int8_t(number);
            o.size = uint16_t(size);
        }
        return;
    }
    if (k.flags & KindRegisterOnly) softError_ = ErrMemoryNotAllowed;
    if (!readMemory(k.flags & KindSwitchTarget, o)) return;

    int sizeCode = k.memoryCode;
    // 64-bit code: REX.W widens the 32-bit integer a command reads (CVTSI2SD XMM0,QWORD PTR [..]).
    const bool wideMemory = Code64 && x_.wideMemory32 && k.regClass == RegisterClass::General && k.memSize == 4;
    const bool wordMemory = Code64 && x_.wordRm32 && k.kind == OpRm32;
    if (wideMemory || wordMemory) {
        sizeCode = wideMemory ? MemQword : MemWord;
    } else if (sizeCode == kSizeByOperand) {
        sizeCode = operandSize_;
    } else if (sizeCode == kCodeTargetRule) {
        sizeCode = operandSize_ == 2 ? MemNone : Code64 ? MemQword : MemDword;
    } else if ((k.flags & KindFarPointer) && operandSize_ != 4) {
        sizeCode = MemNone;
    }
    r->memorySizeCode = sizeCode;
    if constexpr (Record) {
        int size = (k.memSize == kSizeByOperand || k.memSize == kSizeAny) ? operandSize_ : k.memSize;
        if (wideMemory) size = 8;
        if (wordMemory) size = 2;
        if (k.flags & KindFarPointer) size = operandSize_ + 2;
        if (k.flags & KindBounds) size = 2 * operandSize_;
        o.form = OperandForm::Memory;
        o.size = uint16_t(size);
        o.segment = int8_t(segment_ != SegNone ? segment_ : o.defaultSegment);
    }
}

// 64-bit addressing (with 67 the same forms on 32-bit registers): REX.B and REX.X extend base
// and index, mod 00 r/m 101 is RIP-relative, and a SIB without base and index an absolute
// 32-bit address. Segments other than FS and GS play no part.
template <bool Record, bool Code64>
bool Decoder<Record, Code64>::readMemory64(bool switchTarget, DecodedOperand& m) {
    DisasmRecord* r = r_;
    const uint8_t modrmByte = modrm();
    const int mod = modrmByte >> 6, rm = modrmByte & 7;
    m.defaultSegment = SegNone;
    if (mod == 0 && rm == 5) {
        if (!needs(6)) return false;
        takeDisplacement32(m, 2);
        m.displacement = signExtend32(uint32_t(m.displacement));
        m.base = kRipBase;
        x_.rip = &m;
        return true;
    }
    uint32_t dispAt = 2;
    if (rm == 4) {
        if (!needs(3)) return false;
        hasSib_ = true;
        const uint8_t sib = pos_[2];
        const int scale = sib >> 6, index = extend((sib >> 3) & 7, kRexX);
        dispAt = 3;
        if (mod == 0 && (sib & 7) == 5) {
            if (!needs(7)) return false;
            takeDisplacement32(m, 3);
            m.displacement = signExtend32(uint32_t(m.displacement));
            if (index != 4 && switchTarget) r->switchTableAddress = uint32_t(m.displacement);
        } else {
            if (!needs(mod == 1 ? 4 : mod == 2 ? 7 : 3)) return false;
            m.base = int8_t(extend(sib & 7, kRexB));
        }
        r->addressRegisterScale = 1;
        if (index != 4) {
            r->addressRegisterScale = 1 << scale;
            m.index = int8_t(index);
            m.scale = uint8_t(1 << scale);
        }
        if (mod == 0) return true;
    } else {
        if (!needs(mod == 1 ? 3 : mod == 2 ? 6 : 2)) return false;
        r->addressRegisterScale = 1;
        m.base = int8_t(extend(rm, kRexB));
        if (mod == 0) return true;
    }
    if (mod == 1) {
        m.displacement = uint64_t(int64_t(int8_t(pos_[dispAt])));
        dispSize_ = 1;
    } else {
        m.displacement = signExtend32(read32(pos_ + dispAt));
        dispSize_ = 4;
        noteConstant(dispAt);
        if (switchTarget) r->switchTableAddress = uint32_t(m.displacement);
    }
    r->memoryDisplacement = int(m.displacement);
    if (m.displacement == 0) r->hasZeroConstant = 1;
    return true;
}

template <bool Record, bool Code64>
bool Decoder<Record, Code64>::readMemory16(DecodedOperand& m) {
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

template <bool Record, bool Code64>
bool Decoder<Record, Code64>::readMemory(bool switchTarget, DecodedOperand& m) {
    if constexpr (Code64) return readMemory64(switchTarget, m);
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

template <bool Record, bool Code64>
void Decoder<Record, Code64>::immediate(const OperandKindInfo& k, uint32_t size, bool signExtend, DecodedOperand& o) {
    if constexpr (Code64) {
        immediate64(k, size, signExtend, o);
        return;
    }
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
    takeImmediate(k, size, signExtend, value, o);
}

template <bool Record, bool Code64>
void Decoder<Record, Code64>::immediate64(const OperandKindInfo& k, uint32_t size, bool signExtend, DecodedOperand& o) {
    const uint32_t at = partLength();
    if (at + size > remaining_) {
        error_ = ErrCrossesEnd;
        return;
    }
    // 64-bit code: 64-bit operands take 4 bytes sign-extended, MOV r64,imm64 all 8.
    using Value = uint64_t;
    Value value;
    if (size == 1) {
        value = signExtend ? Value(int64_t(int8_t(pos_[at]))) : pos_[at];
    } else if (size == 2) {
        value = signExtend ? Value(int64_t(int16_t(read16(pos_ + at)))) : read16(pos_ + at);
    } else if (Code64 && size == 8) {
        value = Value(read64(pos_ + at));
        noteConstant(at);
    } else {
        value = signExtend ? Value(signExtend32(read32(pos_ + at))) : read32(pos_ + at);
        noteConstant(at);
    }
    takeImmediate(k, size, signExtend, value, o);
}

// An immediate's value, read at its width: extended to the operand's width only, counted,
// and noted in the record and the operand.
template <bool Record, bool Code64>
template <typename Value>
void Decoder<Record, Code64>::takeImmediate(const OperandKindInfo& k, uint32_t size, bool signExtend, Value value,
                                            DecodedOperand& o) {
    DisasmRecord* r = r_;
    // 82 /r ib writes its byte as 80 /r ib does.
    if (signExtend && operandSize_ == 2) value &= 0xFFFF;
    if (signExtend && operandSize_ == 1) value &= 0xFF;
    if (Code64 && signExtend && operandSize_ == 4) value &= 0xFFFFFFFFu;
    immSize_ += size;
    const Value countLimit = Code64 && operandSize_ == 8 ? 63 : 31;
    if (k.kind == OpShiftCount && (value == 0 || value > countLimit)) {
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

template <bool Record, bool Code64>
void Decoder<Record, Code64>::jump(OperandField field, DecodedOperand& o) {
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
    // 64-bit code: near branches take 4 bytes at their 64-bit operand size.
    const uint32_t size = field == OperandField::Relative8 ? 1 : Code64 ? 4 : uint32_t(operandSize_);
    if (!needs(size + 1)) return;
    int32_t offset;
    if (size == 1) offset = int8_t(pos_[1]);
    else if (size == 2) offset = int16_t(read16(pos_ + 1));
    else offset = int32_t(read32(pos_ + 1));
    dispSize_ = size;
    Address target = address_ + partLength() + Address(int64_t(offset));
    if (!Code64 && operandSize_ == 2) target &= 0xFFFF;
    r->jumpTarget = uint32_t(target);
    if constexpr (Code64) d_.target = target;
    if (target == 0) r->hasZeroConstant = 1;
    if constexpr (Record) {
        o.form = OperandForm::Jump;
        o.size = uint16_t(size);
        o.value = target;
    }
}

template <bool Record, bool Code64>
void Decoder<Record, Code64>::finish() {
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
        if (!x_.consumed) {
            if (error_ == ErrUnknownCommand && remaining_ && (*pos_ == 0x0F || *pos_ == 0xFF)) {
                ++pos_;
                --remaining_;
            }
            if (remaining_) {
                ++pos_;
                --remaining_;
            }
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

    if constexpr (Code64) {
        // The CPU takes no command longer than 15 bytes (a long run of REX bytes before one).
        if (pos_ - bytes_ > kLongestCommand) {
            remaining_ += uint32_t(pos_ - bytes_ - kLongestCommand);
            pos_ = bytes_ + kLongestCommand;
            error_ = ErrUnknownCommand;
            d_.headLength = uint8_t(pos_ - opcodeStart_);
            d_.dispSize = d_.immSize = 0;
        }
    }
    d_.failed = error_ != ErrNone;
    if (error_ == ErrNone && softError_ != ErrNone) error_ = softError_;
    r->errorCode = error_;
    d_.error = error_;
    d_.length = uint32_t(pos_ - bytes_);
    d_.operandSize = uint8_t(operandSize_);
    d_.addressSize = uint8_t(addressSize_);
    if constexpr (Code64) finish64();
}

// The RIP-relative address, now that the length is known, and what 64-bit code adds.
template <bool Record, bool Code64>
void Decoder<Record, Code64>::finish64() {
    d_.code64 = true;
    d_.rex = x_.rex;
    if (x_.ignoredSegment) r_->warningFlags |= WarnExtraPrefix;
    if (!Record || x_.rip == nullptr || d_.failed) return;
    uint64_t target = uint64_t(x_.start) + d_.length + x_.rip->displacement;
    if (addressSize_ == 4) target &= 0xFFFFFFFFu;
    x_.rip->value = target;
    d_.target = target;
    d_.ripRelative = true;
}

// 64-bit code: the row that stands for the command (REX.W forms, XCHG R8,RAX), or -1 where
// the encoding does not exist (82, which 80 duplicates in 32-bit code).
template <bool Record, bool Code64>
int Decoder<Record, Code64>::rowFor64(int rowNumber) {
    const uint8_t first = byteAt(0);
    if (first == 0x82) return -1;
    return rowIn64(rowNumber, x_.rex, first, rep_);
}

// 64-bit code: REX.W gives 64-bit operands (over 66); the stack and near branch rows have them
// without; moves to and from control and debug registers always do.
template <bool Record, bool Code64>
void Decoder<Record, Code64>::operandSize64(const CommandEntry& row) {
    // IN, OUT, INS and OUTS have no 64-bit form: REX.W leaves them at 32 bits.
    // Behind 66 as well they keep the 66 (Capstone reads so; Zydis gives REX.W precedence and
    // 32 bits, and the manuals do not say).
    const bool rexW = (x_.rex & kRexW) && !(row.rowFlags & RowIo);
    if (rexW) operandSize_ = 8;
    if (row.rowFlags & RowDefault64) {
        if (nearBranch(row) || operandSize_ != 2) operandSize_ = 8;
    }
    // MOVSXD reads its 32 bits whatever REX.W says.
    const bool movsxd = row.matchCode == 0x63 && row.matchMask == 0xFF;
    x_.wideReg32 = rexW && !movsxd && !(row.rowFlags & RowRexW);
    // A 32-bit memory destination stays 32 bits (EXTRACTPS); only what is read widens.
    x_.wideMemory32 = x_.wideReg32 && row.operandKinds[0] != OpRm32;
    // MOVSXD behind 66 moves a word: MOVSXD AX,AX.
    x_.wordRm32 = movsxd && operandSize_ == 2;
    for (uint8_t kind : row.operandKinds) {
        if (kind == OpCtrlReg || kind == OpDbgReg) {
            operandSize_ = 8;
            x_.wideReg32 = true;
        }
    }
}

// EVEX and XOP commands, and VEX ones no row names, are unknown, with the length the CPU takes.
template <bool Record, bool Code64>
void Decoder<Record, Code64>::unknownVex() {
    const uint32_t n = VexCommandLength(pos_, remaining_, addressSize_ == 2);
    if (n == 0) {
        error_ = ErrCrossesEnd;
    } else {
        error_ = ErrUnknownCommand;
        pos_ += n;
        remaining_ -= n;
        x_.consumed = true;
    }
    finish();
}

// A command behind a VEX prefix: the row its fields and opcode select, with the prefix taken,
// or -1 with the command finished as unknown. The CPU refuses VEX behind 66, F2, F3, LOCK or
// REX; EVEX and XOP commands have no rows.
template <bool Record, bool Code64>
int Decoder<Record, Code64>::vexRow() {
    const uint8_t lead = pos_[0];
    const uint32_t length = VexCommandLength(pos_, remaining_, addressSize_ == 2);
    int rowNumber = -1;
    VexPrefix vex{};
    if (lead != 0x62 && lead != 0x8F && length != 0) {
        vex = ReadVexPrefix(pos_);
        // 32-bit code has no registers 8-15: R and X are 1 there (what tells VEX from LES and
        // LDS), B is ignored, and so is the top bit of a vvvv that names a register (an unused
        // vvvv must still be 1111).
        if (!Code64) vex.rxb = 0;
        const bool legacyPrefix = operandSize_ == 2 || rep_ != 0 || lock_ || x_.rex != 0;
        const uint8_t modrm = vex.size + 1u < remaining_ ? pos_[vex.size + 1] : 0;
        if (!legacyPrefix) rowNumber = FindVexRow(vex, pos_[vex.size], modrm, Code64);
    }
    if (rowNumber < 0) {
        unknownVex();
        return -1;
    }
    for (uint8_t i = 0; i < vex.size; ++i) advance();
    if constexpr (Code64) x_.rex = uint8_t(0x40 | vex.rxb);  // extends reg, index and base as REX does
    vvvv_ = uint8_t(vex.vvvv & (Code64 ? 15 : 7));
    vexW_ = vex.w;
    return rowNumber;
}

// A VEX command the CPU refuses after its row is found: unknown, over its whole length.
template <bool Record, bool Code64>
void Decoder<Record, Code64>::refuseVex() {
    const uint32_t taken = uint32_t(pos_ - opcodeStart_);
    const uint32_t n = VexCommandLength(opcodeStart_, remaining_ + taken, addressSize_ == 2);
    error_ = ErrUnknownCommand;
    if (n <= taken) return;
    pos_ += n - taken;
    remaining_ -= n - taken;
    x_.consumed = true;
}

// A gather's memory, read as ModRM memory: a SIB byte is needed, and its index names an XMM or
// YMM register (index 100 too). The CPU refuses a gather whose destination, index and mask are
// not three registers.
template <bool Record, bool Code64>
void Decoder<Record, Code64>::vsibOperand(const CommandEntry& row) {
    if (error_ != ErrNone) return;
    const uint8_t m = modrm();
    if ((m >> 6) == 3 || (m & 7) != 4 || addressSize_ == 2) {
        refuseVex();
        return;
    }
    const uint8_t sib = pos_[2];
    const int index = extend((sib >> 3) & 7, kRexX);
    const int destination = extend((m >> 3) & 7, kRexR);
    if (index == destination || index == vvvv_ || destination == vvvv_) {
        refuseVex();
        return;
    }
    r_->addressRegisterScale = 1 << (sib >> 6);
    if constexpr (Record) {
        for (int i = 0; i < d_.operandCount; ++i) {
            DecodedOperand& o = d_.operands[i];
            if (o.form != OperandForm::Memory) continue;
            const bool ymm = (KindInfo(row.operandKinds[i]).flags & KindVsibYmm) != 0;
            o.index = int8_t((ymm ? kVsibYmmIndex : kVsibXmmIndex) + index);
            o.scale = uint8_t(1 << (sib >> 6));
        }
    }
}

// What a VEX row and its prefix tell before the operands.
template <bool Record, bool Code64>
void Decoder<Record, Code64>::vexStart(const CommandEntry& row) {
    uint32_t type = DescribedType(row);
    if (segment_ == SegFs || segment_ == SegGs) type |= FlagRare;
    r_->commandType = int(type);
    opcode_ = pos_[0];
    // General registers sized by VEX.W: 64 bits with W1 in 64-bit code.
    operandSize_ = 4;
    if (Code64 && vexW_)
        for (uint8_t kind : row.operandKinds)
            if (KindInfo(kind).regClass == RegisterClass::General && KindInfo(kind).regSize == kSizeByOperand)
                operandSize_ = 8;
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

int DecodeCommand64(const uint8_t* bytes, uint32_t byteCount, uint64_t address, DisasmRecord* record, int mode,
                    DecodedCommand* decoded) {
    record->address = uint32_t(address);
    record->commandType = ClassUnknown;
    record->commentText[0] = '\0';
    std::memset(&record->memorySizeCode, 0, sizeof(DisasmRecord) - offsetof(DisasmRecord, memorySizeCode));
    const bool listing = mode >= DisasmModeListing;
    if (decoded == nullptr && !listing) {
        DecodedCommand unused;  // left unset, written in part, never read
        return Decoder<false, true>(bytes, byteCount, address, record, unused, false).run();
    }
    DecodedCommand local;
    DecodedCommand& d = decoded != nullptr ? *decoded : local;
    static_cast<DecodedHeader&>(d) = kNoCommand;
    d.addressSize = 8;
    return Decoder<true, true>(bytes, byteCount, address, record, d, listing).run();
}

}  // namespace zandrel
