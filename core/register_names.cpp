#include "core/register_names.h"

namespace kovrel::core {
namespace {

// clang-format off
constexpr std::string_view kRegisters[] = {
    "al", "cl", "dl", "bl", "ah", "ch", "dh", "bh",
    "ax", "cx", "dx", "bx", "sp", "bp", "si", "di",
    "eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi",
    "es", "cs", "ss", "ds", "fs", "gs",
    "st",
    // 64-bit code's: in 32-bit code the engine names them as not available there.
    "rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi", "rip", "rel",
    "spl", "bpl", "sil", "dil",
    "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15",
    "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d",
    "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w",
    "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b",
    "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15",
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

// Lower case of a name short enough to be a keyword, in `buffer`; empty when longer.
std::string_view lowered(std::string_view name, char (&buffer)[8]) {
    if (name.size() > sizeof buffer) return {};
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return {buffer, name.size()};
}

}  // namespace

bool isSizeOrDistance(std::string_view name) {
    char buffer[8];
    const std::string_view lower = lowered(name, buffer);
    return !lower.empty() && contains(kSizesAndDistances, lower);
}

bool isOperandKeyword(std::string_view name) {
    char buffer[8];
    const std::string_view lower = lowered(name, buffer);
    if (lower.empty()) return false;
    if (contains(kRegisters, lower) || contains(kSizesAndDistances, lower)) return true;
    if (lower.size() < 2 || lower.back() < '0' || lower.back() > '7') return false;
    return contains(kNumberedRegisters, lower.substr(0, lower.size() - 1));
}

}  // namespace kovrel::core
