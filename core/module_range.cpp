/*
 * Works out the address range a module occupies once loaded. peRange checks for "MZ", follows the
 * 32-bit offset at 0x3C to the "PE\0\0" signature, picks PE32 or PE32+ from the optional header's
 * magic, and reads ImageBase and SizeOfImage there. moduleRangeOf prefers that range and otherwise
 * places the whole file at the caller's base. clampedEnd caps every end at the top of the 32-bit
 * or 64-bit address space, so start + size never wraps.
 */
#include "core/module_range.h"

#include <algorithm>
#include <cstdint>

namespace kovrel::core {
namespace {

// Header offsets of a PE32 image; PE32+ (64-bit) has an 8-byte ImageBase at 24.
constexpr size_t kPeOffsetField = 0x3C;
constexpr size_t kOptionalHeader = 24;  // from the "PE\0\0" signature
constexpr size_t kImageBase = 28;       // within the optional header
constexpr size_t kImageBase64 = 24;
constexpr size_t kSizeOfImage = 56;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;

// Little-endian; the caller must already have checked that bytes at through at + 3 lie in the
// file.
uint32_t read32(std::span<const uint8_t> file, size_t at) {
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
}

// A 32-bit image ends by 4 GiB; a 64-bit one by the end of the address space.
uint64_t clampedEnd(uint64_t start, uint64_t size, uint64_t limit) {
    // min keeps limit - start from wrapping when start lies past limit. Example: start 0xFFFFF000,
    // size 0x2000, limit 0xFFFFFFFF gives a room of 0xFFF, which is less than the size, so the end
    // is the limit.
    return size > limit - std::min(start, limit) ? limit : start + size;
}

std::optional<ModuleRange> peRange(std::span<const uint8_t> file) {
    if (file.size() < kPeOffsetField + 4 || file[0] != 'M' || file[1] != 'Z') return std::nullopt;
    const uint64_t pe = read32(file, kPeOffsetField);
    const uint64_t optional = pe + kOptionalHeader;
    // One check covers every read below, because the magic, both ImageBase fields and the
    // signature all lie before SizeOfImage. The sum is done in 64 bits, so a huge PE offset cannot
    // wrap.
    if (optional + kSizeOfImage + 4 > file.size()) return std::nullopt;
    const size_t at = static_cast<size_t>(pe);
    if (file[at] != 'P' || file[at + 1] != 'E' || file[at + 2] != 0 || file[at + 3] != 0) return std::nullopt;
    const size_t header = static_cast<size_t>(optional);
    const uint16_t magic = uint16_t(file[header]) | uint16_t(file[header + 1]) << 8;
    const uint32_t size = read32(file, header + kSizeOfImage);
    if (magic == kPe32PlusMagic) {
        const uint64_t imageBase =
            read32(file, header + kImageBase64) | uint64_t{read32(file, header + kImageBase64 + 4)} << 32;
        return ModuleRange{imageBase, clampedEnd(imageBase, size, UINT64_MAX)};
    }
    // An unknown magic gives no PE range, so moduleRangeOf falls back to the given base.
    if (magic != kPe32Magic) return std::nullopt;
    const uint32_t imageBase = read32(file, header + kImageBase);
    return ModuleRange{imageBase, clampedEnd(imageBase, size, 0xFFFFFFFFu)};
}

}  // namespace

std::optional<ModuleRange> moduleRangeOf(std::span<const uint8_t> file, std::optional<uint64_t> base) {
    if (std::optional<ModuleRange> pe = peRange(file)) return pe;
    // The file's own size serves as the image size. A base already past 32 bits gets the 64-bit
    // limit.
    if (base) return ModuleRange{*base, clampedEnd(*base, file.size(), *base > 0xFFFFFFFFu ? UINT64_MAX : 0xFFFFFFFFu)};
    return std::nullopt;
}

}  // namespace kovrel::core
