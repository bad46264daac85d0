/*
 * Encodes bytes to standard Base64 text and decodes it back, both through the 64-character
 * alphabet. Encoding indexes the alphabet directly. Decoding uses a 256-entry table, built from
 * the alphabet at compile time, that maps each character to its 6-bit value or to -1.
 */
#include "core/base64.h"

#include <array>

#include "core/text_characters.h"

namespace kovrel::core {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeValues() {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return values;
}
constexpr std::array<int8_t, 256> kValues = makeValues();

}  // namespace

std::string encodeBase64(const Bytes& bytes) {
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes take 2 groups, so 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(v >> shift) & 63]);
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The last one or two bytes are padded out to four characters: a lone 0xFF gives "/w==",
        // while two bytes give three characters and one "=".
        const uint32_t v = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<Bytes> decodeBase64(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    for (char c : text) {
        if (!isBlank(c)) digits.push_back(c);
    }
    // Blanks are removed first, so the group-of-four check counts only real characters; an empty
    // text passes and decodes to no bytes.
    if (digits.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    while (padding < 2 && padding < digits.size() && digits[digits.size() - 1 - padding] == '=') ++padding;
    Bytes out;
    out.reserve(digits.size() / 4 * 3);
    uint32_t v = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Padding positions add zero bits; the decoded group's last one or two bytes are then cut
        // off by the resize at the end.
        const bool pad = i >= digits.size() - padding;
        const int8_t value = pad ? 0 : kValues[static_cast<uint8_t>(digits[i])];
        if (value < 0) return std::nullopt;
        v = v << 6 | static_cast<uint32_t>(value);
        if (i % 4 == 3) {
            out.push_back(static_cast<uint8_t>(v >> 16));
            out.push_back(static_cast<uint8_t>(v >> 8));
            out.push_back(static_cast<uint8_t>(v));
            v = 0;
        }
    }
    out.resize(out.size() - padding);
    return out;
}

}  // namespace kovrel::core
