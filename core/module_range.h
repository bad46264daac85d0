// The addresses a module occupies once loaded, for telling addresses from other constants:
// a PE image's ImageBase and SizeOfImage, or a flat file placed at a given base.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kovrel::core {

struct ModuleRange {
    uint64_t start = 0;
    uint64_t end = 0;  // one past the last address
    bool contains(uint64_t address) const { return address >= start && address < end; }
};

// From the PE headers when the file has them (PE32 or PE32+ optional header); otherwise
// [base, base + size) when a base is given; otherwise no range.
std::optional<ModuleRange> moduleRangeOf(std::span<const uint8_t> file, std::optional<uint64_t> base);

}  // namespace kovrel::core
