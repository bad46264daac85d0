// Bytes written as hex text, for cases and messages: "8B 45 08" <-> {0x8B, 0x45, 0x08}.
#pragma once

#include <cstddef>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace kovrel::testing {

inline std::vector<unsigned char> parseHex(const char* text) {
    std::vector<unsigned char> out;
    std::istringstream in(text);
    unsigned value;
    while (in >> std::hex >> value) out.push_back(static_cast<unsigned char>(value));
    return out;
}

// Upper-case pairs joined by `between` ("B8 01" or, with "", "B801").
inline std::string hexText(const unsigned char* bytes, size_t count, const char* between = " ") {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        if (i) text += between;
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

}  // namespace kovrel::testing
