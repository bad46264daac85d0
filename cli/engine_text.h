// The engine reads and writes GBK, like the window; the command line is UTF-8. ASCII text,
// by far the most common, passes unchanged without a conversion.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/encoding.h"

namespace kovrel::cli {

// Every character is looked at (no early exit), eight at a time: the listing asks this of
// every line, and a line is short.
inline bool isAscii(std::string_view text) {
    uint64_t seen = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t eight = 0;
        std::memcpy(&eight, text.data() + i, 8);
        seen |= eight;
    }
    for (; i < text.size(); ++i) seen |= static_cast<unsigned char>(text[i]);
    return (seen & 0x8080808080808080ull) == 0;
}
inline std::string toEngineText(std::string_view utf8) {
    return isAscii(utf8) ? std::string(utf8) : platform::utf8ToGbk(utf8);
}
inline std::string fromEngineText(std::string_view gbk) {
    return isAscii(gbk) ? std::string(gbk) : platform::gbkToUtf8(gbk);
}

}  // namespace kovrel::cli
