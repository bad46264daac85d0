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

struct DecodedOperand {
    uint8_t kind = OpNone;  // OperandKind of the row
    OperandForm form = OperandForm::None;
    RegisterClass regClass = RegisterClass::None;
    uint16_t size = 0;              // bytes of the register, memory or immediate
    int8_t reg = -1;                // register number in its class
    int8_t segment = SegNone;       // memory: the segment it is read through
    int8_t defaultSegment = SegDs;  // memory: the segment it has without an override
    int8_t base = -1;               // memory: general register numbers at the address size, -1 none
    int8_t index = -1;
    uint8_t scale = 0;       // 1, 2, 4 or 8 with an index
    bool xlatIndex = false;  // the index is AL (XLAT)
    uint64_t displacement = 0;
    uint64_t value = 0;     // immediate; jump target; far offset
    uint16_t selector = 0;  // far jump
};

struct DecodedCommand {
    const CommandEntry* row = nullptr;  // nullptr when no row matched
    uint32_t length = 0;                // bytes taken, prefixes included
    uint8_t prefixCount = 0;
    uint8_t headLength = 0;  // bytes from the first opcode byte to the displacement
    uint8_t dispSize = 0;
    uint8_t immSize = 0;
    uint8_t operandSize = 4;
    uint8_t addressSize = 4;
    int8_t segment = SegNone;  // segment prefix
    bool lock = false;
    uint8_t rep = 0;              // F2 or F3
    bool repeatedPrefix = false;  // a second prefix of one kind: the first prefix stands alone
    uint8_t firstPrefix = 0;
    int error = 0;             // DisasmError
    bool failed = false;       // an error that leaves no command text (not one of the operand misuses)
    uint8_t operandCount = 0;  // decoded operands, hidden ones included
    DecodedOperand operands[3];
};

}  // namespace zandrel
