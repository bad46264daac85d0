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
    const ParsedOperand* operands = nullptr;  // three records
    int pendingModifiers = 0;
    const char* searchName = "";
    unsigned address = 0;
    bool anyAddress = false;  // address 0 is filled and range-tested like any other
    int constSize = 0;
    bool longFormPass = false;
};

enum class EncodeStatus { Done, Failed, NeedLongForm };

// On Done returns the length in *length and fills model; on Failed sets status.
EncodeStatus EncodeRow(const EncodeRequest& request, AsmModel* model, int* length, AsmStatus& status);

}  // namespace zandrel
