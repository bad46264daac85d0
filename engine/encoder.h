// Turns one fitting table row plus the parsed operands into machine code and masks.
#pragma once

#include "asm_error.h"
#include "engine_api.h"
#include "instruction_table.h"
#include "operand_parser.h"

namespace zandrel {

struct EncodeRequest {
    const CommandEntry* row = nullptr;
    int dataSize = 0;
    int addressSize = 4;
    bool lockPrefix = false;
    bool repPrefix = false;
    const ParsedOperand* operands = nullptr;  // kMaxOperands records
    bool shorthand = false;                   // the line writes the first operand once for two
    int pendingModifiers = 0;
    const char* searchName = "";
    unsigned address = 0;
    bool anyAddress = false;  // address 0 is filled and range-tested like any other
    int constSize = 0;
    bool longFormPass = false;
    // 64-bit code: REX, RIP-relative addresses, and addresses and targets of 64 bits
    bool mode64 = false;
    unsigned long long address64 = 0;
    bool rexW = false;  // REX.W whatever the operand size (CRC32 R64,r/m8)
};

// Where the operand a row reads at position i stands on the line: with NASM's shorthand the
// first one is read twice.
constexpr int ShorthandIndex(bool shorthand, int i) { return shorthand && i > 0 ? i - 1 : i; }

// 64-bit code: the commands whose operand size is 64 bits without REX.W: the table's
// RowDefault64 rows (PUSH, POP, near branches, LEAVE, ENTER, PUSHF, POPF), and MOV to and from
// control and debug registers.
bool DefaultsTo64(const CommandEntry& row);

// 64-bit code: the one row that takes a whole 64-bit constant (MOV r64,imm64, B8+r with REX.W).
bool TakesImmediate64(const CommandEntry& row);

// Whether a 64-bit value fits a 32-bit field sign-extended.
constexpr bool FitsSigned32(long long value) { return value >= -0x80000000ll && value <= 0x7FFFFFFFll; }
// Whether it fits 32 bits read either way (a 32-bit operand, or a 32-bit address with 67).
constexpr bool Fits32(long long value) { return value >= -0x80000000ll && value <= 0xFFFFFFFFll; }

enum class EncodeStatus { Done, Failed, NeedLongForm };

// On Done returns the length in *length and fills model; on Failed sets status.
EncodeStatus EncodeRow(const EncodeRequest& request, AsmModel* model, int* length, AsmStatus& status);

}  // namespace zandrel
