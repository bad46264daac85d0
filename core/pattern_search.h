// Looking for a signature in a file: every match, and growing a signature command by command
// until it matches in exactly one place.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/signature.h"

namespace kovrel::core {

// A signature longer than this, or one that reaches a return, counts as not unique.
inline constexpr size_t kMaxUniqueSignature = 256;

// Calls `found` with the offset of every match (overlapping ones too), in order, until it
// returns false. A pattern longer than the data never matches.
void forEachMatch(std::span<const uint8_t> data, const Pattern& pattern, const std::function<bool(size_t)>& found);
std::vector<size_t> findAll(std::span<const uint8_t> data, const Pattern& pattern);
bool matchesAt(std::span<const uint8_t> data, size_t at, const Pattern& pattern);

// The signature of the commands from `offset` on, one command longer each round, until it
// matches only at `offset`. No value ("not unique") when the function's end (a return
// command), the file's end or kMaxUniqueSignature bytes come first. `address` is where
// `offset` lies for the engine; `mode` is the code's.
std::optional<Pattern> growUniqueSignature(DisasmCommandFn disasm, std::span<const uint8_t> file, size_t offset,
                                           uint64_t address, std::optional<ModuleRange> module,
                                           int mode = ZandrelMode32);

}  // namespace kovrel::core
