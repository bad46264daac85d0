// Pieces of the listings asm and disasm write: hex addresses, byte columns, JSON strings.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kovrel::cli {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

inline void appendHex32(std::string& out, uint32_t value) {
    for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 15]);
}

// 8 hex digits for 32-bit code, 16 for 64-bit code (as ndisasm -b 64 writes them).
inline void appendAddress(std::string& out, uint64_t value, int bits) {
    for (int shift = bits == 64 ? 60 : 28; shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 15]);
}

// Two hex digits for each byte value: the byte b's are at 2 * b.
inline constexpr std::array<char, 512> kHexPairs = [] {
    std::array<char, 512> pairs{};
    for (size_t b = 0; b < 256; ++b) {
        pairs[2 * b] = kHexDigits[b >> 4];
        pairs[2 * b + 1] = kHexDigits[b & 15];
    }
    return pairs;
}();

// appendAddress written to `out`; returns the end of what was written.
inline char* writeAddress(char* out, uint64_t value, int bits) {
    for (int shift = bits == 64 ? 56 : 24; shift >= 0; shift -= 8, out += 2)
        std::memcpy(out, &kHexPairs[2 * ((value >> shift) & 0xFF)], 2);
    return out;
}

// appendBytes written to `out`, which has room for 3 * count characters (one more than
// written); returns the end of what was written.
inline char* writeBytes(char* out, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i, out += 3) {
        std::memcpy(out, &kHexPairs[2 * bytes[i]], 2);
        out[2] = ' ';
    }
    return count > 0 ? out - 1 : out;
}

// "B8 01 00"
inline void appendBytes(std::string& out, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) out.push_back(' ');
        out.push_back(kHexDigits[bytes[i] >> 4]);
        out.push_back(kHexDigits[bytes[i] & 15]);
    }
}

inline void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out.push_back(kHexDigits[(c >> 4) & 15]);
            out.push_back(kHexDigits[c & 15]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

}  // namespace kovrel::cli
