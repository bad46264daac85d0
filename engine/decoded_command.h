// One command as the decoder reads it, before any text is written: the row, the prefixes,
// the operands with their registers, addresses and constants, and where its bytes fall.
#pragma once

#include <cstdint>

#include "instruction_table.h"

namespace zandrel {

enum class OperandForm : uint8_t {
    None,       // a hidden operand: never written
    Register,   // reg in its class
    Memory,     // [base+index*scale+displacement] in segment
    Immediate,  // value
    Jump,       // relative: value is the target
    FarJump,    // value is the offset, selector the segment
    One,        // the constant 1 of the shift commands
};

// Memory base of a RIP-relative operand (ZRegisterRip); general registers are 0-15, and byte
// registers 16-19 are SPL, BPL, SIL and DIL.
constexpr int8_t kRipBase = 32;
// Memory index of a gather (VSIB): kVsibXmmIndex + n is XMMn, kVsibYmmIndex + n YMMn.
constexpr int8_t kVsibXmmIndex = 64;
constexpr int8_t kVsibYmmIndex = 80;
constexpr int8_t kFirstRexByteRegister = 16;

// Plain records without initializers, so a call that does not keep them pays nothing to
// make them: kNoOperand and kNoCommand are their empty values.
struct DecodedOperand {
    uint8_t kind;  // OperandKind of the row
    OperandForm form;
    RegisterClass regClass;
    uint16_t size;          // bytes of the register, memory or immediate
    int8_t reg;             // register number in its class
    int8_t segment;         // memory: the segment it is read through
    int8_t defaultSegment;  // memory: the segment it has without an override
    int8_t base;            // memory: general register numbers at the address size, kRipBase, -1 none
    int8_t index;
    uint8_t scale;   // 1, 2, 4 or 8 with an index
    bool xlatIndex;  // the index is AL (XLAT)
    uint64_t displacement;
    uint64_t value;     // immediate; jump target; far offset; RIP-relative memory: the address reached
    uint16_t selector;  // far jump
};
inline constexpr DecodedOperand kNoOperand = {
    OpNone, OperandForm::None, RegisterClass::None, 0, -1, SegNone, SegDs, -1, -1, 0, false, 0, 0, 0};

// Everything but the operands, so a call can reset it alone.
struct DecodedHeader {
    const CommandEntry* row;  // nullptr when no row matched
    uint32_t length;          // bytes taken, prefixes included
    uint8_t prefixCount;
    uint8_t headLength;  // bytes from the first opcode byte to the displacement
    uint8_t dispSize;
    uint8_t immSize;
    uint8_t operandSize;
    uint8_t addressSize;
    int8_t segment;  // segment prefix
    bool lock;
    uint8_t rep;          // F2 or F3
    bool repeatedPrefix;  // a second prefix of one kind: the first prefix stands alone
    uint8_t firstPrefix;
    int error;             // DisasmError
    bool failed;           // an error that leaves no command text (not one of the operand misuses)
    uint8_t operandCount;  // decoded operands, hidden ones included: the first ones of operands
    bool code64;           // decoded as 64-bit code
    uint8_t rex;           // 64-bit code: the REX prefix in force (part of the opcode bytes), else 0
    bool ripRelative;      // a memory operand is RIP-relative: target is the address it reaches
    uint64_t target;       // branch target or the RIP-relative address, 64 bits wide; 0 with none
};
inline constexpr DecodedHeader kNoCommand = {nullptr, 0,     0, 0, 0,     0, 4,     4, SegNone, false,
                                             0,       false, 0, 0, false, 0, false, 0, false,   0};

struct DecodedCommand : DecodedHeader {
    DecodedOperand operands[4];
};

}  // namespace zandrel
