// The decoded command's name and operands as JSON members for disasm --json, read from the
// engine's structure rather than from its text.
#pragma once

#include <string>

#include "engine/engine_api.h"

namespace kovrel::cli {

// Appends ,"mnemonic":...,"operands":[...] (null and [] for a command the engine does not know).
void appendOperandsJson(std::string& out, const ZandrelCommand& command);

}  // namespace kovrel::cli
