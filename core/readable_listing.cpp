#include "core/readable_listing.h"

#include <array>
#include <cstring>

#include "core/text_characters.h"

namespace kovrel::core {
namespace {

bool isWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    }
    return true;
}

// Words that stand before the command's name.
constexpr std::array<std::string_view, 7> kPrefixWords = {"LOCK", "REP", "REPE", "REPNE", "REPZ", "REPNZ", "PREFIX"};

// The names the engine lists for 16-bit forms without a size letter, and where the W goes.
// In 64-bit code the bare LOOP names are the RCX forms, as the assembler reads them.
struct BareName {
    std::string_view name;
    size_t letterAt;
    bool in64;  // a 16-bit form in 64-bit code too
};
constexpr std::array<BareName, 8> kBareNames = {{
    // clang-format off
    // name     W at  16-bit in 64-bit code
    {"PUSHA",   5,    true},
    {"POPA",    4,    true},
    {"PUSHF",   5,    true},
    {"POPF",    4,    true},
    {"IRET",    4,    true},
    {"LOOP",    4,    false},
    {"LOOPE",   4,    false},
    {"LOOPNE",  4,    false},
    // clang-format on
}};

}  // namespace

std::string readableCommandText(std::string_view text, bool longJump, int mode) {
    std::string out;
    out.reserve(text.size() + 4);
    appendReadableCommandText(out, text, longJump, mode);
    return out;
}

void appendReadableCommandText(std::string& out, std::string_view text, bool longJump, int mode) {
    size_t i = 0;
    // Prefix words and the name are copied; the name may gain its W.
    for (;;) {
        while (i < text.size() && text[i] == ' ') out.push_back(text[i++]);
        size_t end = i;
        while (end < text.size() && isWordCharacter(text[end])) ++end;
        const std::string_view word = text.substr(i, end - i);
        // Every prefix word begins with L, R or P, every bare name with P, I or L.
        const char first = word.empty() ? '\0' : char(word[0] & ~0x20);
        bool prefix = false;
        if (first == 'L' || first == 'R' || first == 'P')
            for (std::string_view p : kPrefixWords) prefix = prefix || sameNoCase(word, p);
        if (prefix) {
            out.append(word);
            i = end;
            continue;
        }
        size_t letterAt = std::string_view::npos;
        if (first == 'P' || first == 'I' || first == 'L') {
            for (const BareName& bare : kBareNames) {
                if (sameNoCase(word, bare.name) && (mode != ZandrelMode64 || bare.in64)) letterAt = bare.letterAt;
            }
        }
        if (letterAt == std::string_view::npos) {
            out.append(word);
        } else {
            const bool lower = !word.empty() && word[0] >= 'a';
            out.append(word.substr(0, letterAt)).push_back(lower ? 'w' : 'W');
            out.append(word.substr(letterAt));
        }
        i = end;
        if (longJump) out += " LONG";
        break;
    }
    // Operands: a word of hex digits only that begins with a letter is a number.
    while (i < text.size()) {
        if (!isWordCharacter(text[i])) {
            size_t end = i + 1;
            while (end < text.size() && !isWordCharacter(text[end])) ++end;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        size_t end = i;
        bool hex = true;
        for (; end < text.size() && isWordCharacter(text[end]); ++end) {
            if (!isHexDigit(text[end])) hex = false;
        }
        if (hex && !isDecimalDigit(text[i])) out.push_back('0');
        out.append(text.substr(i, end - i));
        i = end;
    }
}

bool nearJumpInShortReach(const ZandrelCommand& decoded, int mode) {
    if (decoded.errorCode != ErrNone || decoded.operandCount < 1) return false;
    // JMP and Jcc with a 32-bit offset (CALL has no short form).
    const ZandrelOperand& target = decoded.operands[0];
    if (decoded.mnemonic[0] != 'J' || target.type != ZOperandJump || target.fieldSize != 4) return false;
    // The short form: the same prefixes, then two bytes.
    const uint64_t next = decoded.address + static_cast<uint64_t>(decoded.prefixCount) + 2;
    const int64_t offset = mode == ZandrelMode64 ? static_cast<int64_t>(target.value - next)
                                                 : int32_t(static_cast<uint32_t>(target.value - next));
    return offset >= -128 && offset <= 127;
}

std::optional<uint64_t> commandTarget(const ZandrelCommand& decoded) {
    if (decoded.errorCode != ErrNone && decoded.errorCode != ErrRegisterMisuse) return std::nullopt;
    const int count = decoded.operandCount < 0 ? 0 : decoded.operandCount > 4 ? 4 : decoded.operandCount;
    for (int i = 0; i < count; ++i) {
        const ZandrelOperand& operand = decoded.operands[i];
        if (operand.type == ZOperandJump) return operand.value;
        if (operand.type == ZOperandMemory && operand.base == ZRegisterRip) return operand.value;
    }
    return std::nullopt;
}

std::string readableListing(const DisasmRecord& record, const ZandrelCommand& decoded) {
    return readableCommandText({record.commandText, strnlen(record.commandText, sizeof record.commandText)},
                               nearJumpInShortReach(decoded));
}

std::string readableListing(const ZandrelListing& listing, const ZandrelCommand& decoded) {
    std::string out;
    appendReadableListing(out, listing, decoded);
    return out;
}

void appendReadableListing(std::string& out, const ZandrelListing& listing, const ZandrelCommand& decoded) {
    appendReadableCommandText(out, {listing.commandText, strnlen(listing.commandText, sizeof listing.commandText)},
                              nearJumpInShortReach(decoded, listing.mode), listing.mode);
}

}  // namespace kovrel::core
