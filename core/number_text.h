// Numbers typed by the user outside the engine: addresses and offsets are hex, with or
// without "0x"; counts are decimal unless they carry "0x".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kovrel::core {

// 1 to 8 hex digits after an optional "0x" (blanks around are skipped); no value otherwise.
std::optional<uint32_t> parseHexAddress(std::string_view text);
// The same up to 64 bits (16 hex digits), for 64-bit code's addresses.
std::optional<uint64_t> parseHexAddress64(std::string_view text);
// Decimal digits, or hex after "0x"; no value past 32 bits or for anything else.
std::optional<uint32_t> parseCount(std::string_view text);

}  // namespace kovrel::core
