#include "core/register_names.h"

#include "core/snippet_tokens.h"

namespace kovrel::core {
namespace {

// clang-format off
constexpr std::string_view kRegisters[] = {
    "al", "cl", "dl", "bl", "ah", "ch", "dh", "bh",
    "ax", "cx", "dx", "bx", "sp", "bp", "si", "di",
    "eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi",
    "es", "cs", "ss", "ds", "fs", "gs",
    "st",
};
// Registers written as a prefix and one digit.
constexpr std::string_view kNumberedRegisters[] = {"st", "mm", "xmm", "cr", "dr", "tr"};
constexpr std::string_view kSizesAndDistances[] = {
    "byte", "word", "dword", "qword", "tbyte", "tword", "fword", "oword", "dqword", "xmmword",
    "ptr", "short", "near", "far", "long",
};
// clang-format on

template <size_t N>
bool contains(const std::string_view (&table)[N], std::string_view name) {
    for (std::string_view entry : table) {
        if (entry == name) return true;
    }
    return false;
}

}  // namespace

bool isSizeOrDistance(std::string_view name) { return contains(kSizesAndDistances, lowerCase(name)); }

bool isOperandKeyword(std::string_view name) {
    const std::string lower = lowerCase(name);
    if (contains(kRegisters, lower) || contains(kSizesAndDistances, lower)) return true;
    if (lower.size() < 2 || lower.back() < '0' || lower.back() > '7') return false;
    return contains(kNumberedRegisters, std::string_view(lower).substr(0, lower.size() - 1));
}

}  // namespace kovrel::core
