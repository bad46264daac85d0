// The addresses a module occupies once loaded, for telling addresses from other constants:
// a PE image's ImageBase and SizeOfImage, or a flat file placed at a given base.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kovrel::core {

struct ModuleRange {
    uint32_t start = 0;
    uint32_t end = 0;  // one past the last address
    bool contains(uint32_t address) const { return address >= start && address < end; }
};

// From the PE headers when the file has them (32-bit optional header); otherwise
// [base, base + size) when a base is given; otherwise no range.
std::optional<ModuleRange> moduleRangeOf(std::span<const uint8_t> file, std::optional<uint32_t> base);

}  // namespace kovrel::core
