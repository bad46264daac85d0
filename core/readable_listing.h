// The engine's listing text made to read back through the assembler as the command line
// and other tools use it (AssembleWith with AsmBareNames32): a number that begins with a
// letter gets a leading 0 (SUB ESP,0C), and a 16-bit form whose name has no size letter gets
// its W (PUSHAW, LOOPWE), and a near jump that a short one would reach says LONG, since the
// assembler takes the short form where it can. The window's listing keeps the engine's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine_api.h"

namespace kovrel::core {

// `longJump`: the command is a near relative jump that a short jump would reach. In 64-bit
// code (`mode`) the bare LOOP names are the RCX forms and keep their names.
std::string readableCommandText(std::string_view commandText, bool longJump = false, int mode = ZandrelMode32);
// The same, appended to `out` (a listing of many lines builds each in one buffer).
void appendReadableCommandText(std::string& out, std::string_view commandText, bool longJump = false,
                               int mode = ZandrelMode32);
// The most a readable text of an engine text of `size` characters takes: a 0 before at most
// every other character, a W and " LONG".
constexpr size_t readableTextRoom(size_t size) { return size + size / 2 + 8; }
// The same, written to `out`, which has readableTextRoom(commandText.size()) characters of
// room; returns the characters written.
size_t writeReadableCommandText(char* out, std::string_view commandText, bool longJump = false,
                                int mode = ZandrelMode32);

// Whether the decoded command is a near relative jump (JMP or Jcc with a 32-bit offset) whose
// target a short jump from the same place would reach; 32-bit code's addresses wrap at 4 GiB.
bool nearJumpInShortReach(const ZandrelCommand& decoded, int mode = ZandrelMode32);

// The record's command text (its engine text, GBK or ASCII) made readable; `decoded` is the
// same command as DisasmCommand gives it.
std::string readableListing(const DisasmRecord& record, const ZandrelCommand& decoded);
// The same for DisasmEx's record, in its mode; and appended to `out`.
std::string readableListing(const ZandrelListing& listing, const ZandrelCommand& decoded);
void appendReadableListing(std::string& out, const ZandrelListing& listing, const ZandrelCommand& decoded);
// The room a listing record's readable text may take, and the text written to `out` with that
// much room; returns the characters written.
inline constexpr size_t kReadableListingRoom = readableTextRoom(sizeof(ZandrelListing::commandText));
size_t writeReadableListing(char* out, const ZandrelListing& listing, const ZandrelCommand& decoded);

// Where a branch or a RIP-relative operand of the decoded command leads: the jump target,
// or the address a RIP-relative operand reaches; none for other commands.
std::optional<uint64_t> commandTarget(const ZandrelCommand& decoded);

}  // namespace kovrel::core
