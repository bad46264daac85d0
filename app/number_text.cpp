/*
 * Reads typed numbers into 32-bit values: blanks around the text are dropped, a 0x prefix selects
 * hex, and readDigits rejects empty text, stray characters, digits beyond the radix and values
 * above 0xFFFFFFFF.
 */
#include "app/number_text.h"

namespace kovrel::app {
namespace {

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool hasHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

std::optional<uint32_t> readDigits(std::string_view digits, unsigned radix) {
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // Letters reach this check in base 10 too, so the count "1a" fails rather than reading as
        // 1.
        if (digit >= radix) return std::nullopt;
        value = value * radix + digit;
        // Checked after each digit in 64 bits, so the value cannot wrap: hex "100000000" gives
        // nothing.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<uint32_t> parseHexAddress(std::string_view text) {
    text = trimBlanks(text);
    // Unlike parseCount, an address is hex without a prefix: "1000" reads as 0x1000.
    if (hasHexPrefix(text)) text.remove_prefix(2);
    return readDigits(text, 16);
}

std::optional<uint32_t> parseCount(std::string_view text) {
    text = trimBlanks(text);
    if (hasHexPrefix(text)) return readDigits(text.substr(2), 16);
    return readDigits(text, 10);
}

}  // namespace kovrel::app
