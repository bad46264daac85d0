// The engine's listing text made to read back through the assembler as the command line
// and other tools use it (AssembleWith with AsmBareNames32): a number that begins with a
// letter gets a leading 0 (SUB ESP,0C), and a 16-bit form whose name has no size letter gets
// its W (PUSHAW, LOOPWE), and a near jump that a short one would reach says LONG, since the
// assembler takes the short form where it can. The window's listing keeps the engine's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine_api.h"

namespace kovrel::app {

// `longJump`: the command is a near relative jump that a short jump would reach.
std::string readableCommandText(std::string_view commandText, bool longJump = false);

// Whether the `length` bytes at `address`, listed into `record`, are a near relative jump
// (E9, 0F 80-8F) whose target a short jump from the same place would reach.
bool nearJumpInShortReach(const DisasmRecord& record, const uint8_t* bytes, size_t length, uint32_t address);

// The record's command text (its engine text, GBK or ASCII) made readable.
std::string readableListing(const DisasmRecord& record, const uint8_t* bytes, size_t length, uint32_t address);

}  // namespace kovrel::app
