// The decoded command's name and operands as JSON members for disasm --json, read from the
// engine's structure rather than from its text.
#pragma once

#include <string>

#include "engine/engine_api.h"

namespace kovrel::cli {

// Appends ,"mnemonic":...,"operands":[...] (null and [] for a command the engine does not know).
// Addresses have 8 hex digits in 32-bit code, 16 in 64-bit code (`bits`).
void appendOperandsJson(std::string& out, const ZandrelCommand& command, int bits = 32);

}  // namespace kovrel::cli
