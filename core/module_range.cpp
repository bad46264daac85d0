#include "core/module_range.h"

#include <algorithm>

namespace kovrel::core {
namespace {

// Header offsets of a PE32 image.
constexpr size_t kPeOffsetField = 0x3C;
constexpr size_t kOptionalHeader = 24;  // from the "PE\0\0" signature
constexpr size_t kImageBase = 28;       // within the optional header
constexpr size_t kSizeOfImage = 56;
constexpr uint16_t kPe32Magic = 0x10B;

uint32_t read32(std::span<const uint8_t> file, size_t at) {
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
}

uint32_t clampedEnd(uint32_t start, uint64_t size) {
    return static_cast<uint32_t>(std::min<uint64_t>(start + size, 0xFFFFFFFFu));
}

std::optional<ModuleRange> peRange(std::span<const uint8_t> file) {
    if (file.size() < kPeOffsetField + 4 || file[0] != 'M' || file[1] != 'Z') return std::nullopt;
    const uint64_t pe = read32(file, kPeOffsetField);
    const uint64_t optional = pe + kOptionalHeader;
    if (optional + kSizeOfImage + 4 > file.size()) return std::nullopt;
    const size_t at = static_cast<size_t>(pe);
    if (file[at] != 'P' || file[at + 1] != 'E' || file[at + 2] != 0 || file[at + 3] != 0) return std::nullopt;
    const size_t header = static_cast<size_t>(optional);
    if ((uint16_t(file[header]) | uint16_t(file[header + 1]) << 8) != kPe32Magic) return std::nullopt;
    const uint32_t imageBase = read32(file, header + kImageBase);
    return ModuleRange{imageBase, clampedEnd(imageBase, read32(file, header + kSizeOfImage))};
}

}  // namespace

std::optional<ModuleRange> moduleRangeOf(std::span<const uint8_t> file, std::optional<uint32_t> base) {
    if (std::optional<ModuleRange> pe = peRange(file)) return pe;
    if (base) return ModuleRange{*base, clampedEnd(*base, file.size())};
    return std::nullopt;
}

}  // namespace kovrel::core
