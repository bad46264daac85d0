/*
 * Parses numbers the user types. Each entry point trims blanks and strips an optional "0x" or
 * "0X". The digits then go to readDigits64, which rejects empty text, any character hexDigitValue
 * rejects or that lies outside the radix, and any value above its limit. readDigits narrows the
 * result to 32 bits.
 */
#include "core/number_text.h"

#include "core/text_characters.h"

namespace kovrel::core {
namespace {

bool hasHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

std::optional<uint64_t> readDigits64(std::string_view digits, unsigned radix, uint64_t limit) {
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
        // Checks for overflow before multiplying. Example with limit 0xFFFFFFFF and radix 16:
        // value 0x0FFFFFFF and digit 0xF give (0xFFFFFFFF - 15) / 16 = 0x0FFFFFFF, which is not
        // greater, so the digit is taken and the value becomes 0xFFFFFFFF. Any further digit
        // fails.
        if (value > (limit - static_cast<unsigned>(digit)) / radix) return std::nullopt;
        value = value * radix + static_cast<unsigned>(digit);
    }
    return value;
}

std::optional<uint32_t> readDigits(std::string_view digits, unsigned radix) {
    const std::optional<uint64_t> value = readDigits64(digits, radix, 0xFFFFFFFFu);
    if (!value) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

}  // namespace

std::optional<uint32_t> parseHexAddress(std::string_view text) {
    text = trimBlanks(text);
    if (hasHexPrefix(text)) text.remove_prefix(2);
    return readDigits(text, 16);
}

std::optional<uint64_t> parseHexAddress64(std::string_view text) {
    text = trimBlanks(text);
    if (hasHexPrefix(text)) text.remove_prefix(2);
    return readDigits64(text, 16, UINT64_MAX);
}

std::optional<uint32_t> parseCount(std::string_view text) {
    text = trimBlanks(text);
    // "0x" with nothing after it leaves empty digits, and so gives no value.
    if (hasHexPrefix(text)) return readDigits(text.substr(2), 16);
    return readDigits(text, 10);
}

}  // namespace kovrel::core
