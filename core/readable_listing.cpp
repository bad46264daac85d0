#include "core/readable_listing.h"

#include <array>
#include <cstring>

#include "core/text_characters.h"

namespace kovrel::core {
namespace {

constexpr bool isWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Character classes of the operand scan, looked up per character.
constexpr uint8_t kWord = 1;       // a letter, digit or _
constexpr uint8_t kNotHex = 2;     // a word character that is no hex digit
constexpr uint8_t kHexLetter = 4;  // A-F, a-f: a number that begins so needs its 0
constexpr std::array<uint8_t, 256> kClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        if (!isWordCharacter(ch)) continue;
        classes[c] = kWord;
        if (!isHexDigit(ch)) classes[c] |= kNotHex;
        if (isHexDigit(ch) && !(ch >= '0' && ch <= '9')) classes[c] |= kHexLetter;
    }
    return classes;
}();
uint8_t classOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    }
    return true;
}

constexpr std::string_view kLong = " LONG";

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
    appendReadableCommandText(out, text, longJump, mode);
    return out;
}

void appendReadableCommandText(std::string& out, std::string_view text, bool longJump, int mode) {
    const size_t at = out.size();
    out.resize(at + readableTextRoom(text.size()));
    out.resize(at + writeReadableCommandText(out.data() + at, text, longJump, mode));
}

size_t writeReadableCommandText(char* out, std::string_view text, bool longJump, int mode) {
    char* o = out;
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto copy = [&o](const char* from, const char* to) {
        std::memcpy(o, from, static_cast<size_t>(to - from));
        o += to - from;
    };
    // Prefix words and the name are copied; the name may gain its W.
    for (;;) {
        const char* w = p;
        while (w < end && *w == ' ') ++w;
        copy(p, w);
        p = w;
        while (w < end && isWordCharacter(*w)) ++w;
        const std::string_view word(p, static_cast<size_t>(w - p));
        // Every prefix word begins with L, R or P, every bare name with P, I or L.
        const char first = word.empty() ? '\0' : char(word[0] & ~0x20);
        bool prefix = false;
        if (first == 'L' || first == 'R' || first == 'P')
            for (std::string_view name : kPrefixWords) prefix = prefix || sameNoCase(word, name);
        p = w;
        if (prefix) {
            copy(word.data(), p);
            continue;
        }
        size_t letterAt = std::string_view::npos;
        if (first == 'P' || first == 'I' || first == 'L') {
            for (const BareName& bare : kBareNames) {
                if (sameNoCase(word, bare.name) && (mode != ZandrelMode64 || bare.in64)) letterAt = bare.letterAt;
            }
        }
        if (letterAt == std::string_view::npos) {
            copy(word.data(), p);
        } else {
            copy(word.data(), word.data() + letterAt);
            *o++ = word[0] >= 'a' ? 'w' : 'W';
            copy(word.data() + letterAt, p);
        }
        if (longJump) copy(kLong.data(), kLong.data() + kLong.size());
        break;
    }
    // Operands: a word of hex digits only that begins with a letter is a number. Such a word
    // is rare: the text is copied in runs between the 0s put in.
    const char* run = p;
    while (p < end) {
        const uint8_t first = classOf(*p);
        if ((first & kWord) == 0) {
            ++p;
            continue;
        }
        const char* const word = p;
        uint8_t seen = 0;
        while (++p < end) {
            const uint8_t c = classOf(*p);
            if ((c & kWord) == 0) break;
            seen |= c;
        }
        if ((first & kHexLetter) != 0 && (seen & kNotHex) == 0) {
            copy(run, word);
            *o++ = '0';
            run = word;
        }
    }
    copy(run, end);
    return static_cast<size_t>(o - out);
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
    const size_t at = out.size();
    out.resize(at + kReadableListingRoom);
    out.resize(at + writeReadableListing(out.data() + at, listing, decoded));
}

size_t writeReadableListing(char* out, const ZandrelListing& listing, const ZandrelCommand& decoded) {
    return writeReadableCommandText(out,
                                    {listing.commandText, strnlen(listing.commandText, sizeof listing.commandText)},
                                    nearJumpInShortReach(decoded, listing.mode), listing.mode);
}

}  // namespace kovrel::core
