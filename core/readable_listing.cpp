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
struct BareName {
    std::string_view name;
    size_t letterAt;
};
constexpr std::array<BareName, 8> kBareNames = {{
    // clang-format off
    {"PUSHA",   5},
    {"POPA",    4},
    {"PUSHF",   5},
    {"POPF",    4},
    {"IRET",    4},
    {"LOOP",    4},
    {"LOOPE",   4},
    {"LOOPNE",  4},
    // clang-format on
}};

}  // namespace

std::string readableCommandText(std::string_view text, bool longJump) {
    std::string out;
    out.reserve(text.size() + 4);
    size_t i = 0;
    // Prefix words and the name are copied; the name may gain its W.
    for (;;) {
        while (i < text.size() && text[i] == ' ') out.push_back(text[i++]);
        size_t end = i;
        while (end < text.size() && isWordCharacter(text[end])) ++end;
        const std::string_view word = text.substr(i, end - i);
        bool prefix = false;
        for (std::string_view p : kPrefixWords) prefix = prefix || sameNoCase(word, p);
        if (prefix) {
            out.append(word);
            i = end;
            continue;
        }
        size_t letterAt = std::string_view::npos;
        for (const BareName& bare : kBareNames) {
            if (sameNoCase(word, bare.name)) letterAt = bare.letterAt;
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
            out.push_back(text[i++]);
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
    return out;
}

bool nearJumpInShortReach(const DisasmRecord& record, const uint8_t* bytes, size_t length, uint32_t address) {
    constexpr uint8_t kPrefixes[] = {0xF0, 0xF2, 0xF3, 0x2E, 0x36, 0x3E, 0x26, 0x64, 0x65, 0x67};
    size_t at = 0;
    while (at < length && std::memchr(kPrefixes, bytes[at], sizeof kPrefixes) != nullptr) ++at;
    if (record.errorCode != ErrNone || at >= length) return false;
    const bool near = bytes[at] == 0xE9 || (bytes[at] == 0x0F && at + 1 < length && (bytes[at + 1] & 0xF0) == 0x80);
    if (!near) return false;
    // The short form: the same prefixes, then two bytes.
    const int32_t offset = int32_t(record.jumpTarget - (address + uint32_t(at) + 2));
    return offset >= -128 && offset <= 127;
}

std::string readableListing(const DisasmRecord& record, const uint8_t* bytes, size_t length, uint32_t address) {
    return readableCommandText({record.commandText, strnlen(record.commandText, sizeof record.commandText)},
                               nearJumpInShortReach(record, bytes, length, address));
}

}  // namespace kovrel::core
