// The engine reads and writes GBK, like the window; the command line is UTF-8. ASCII text,
// by far the most common, passes unchanged without a conversion.
#pragma once

#include <string>
#include <string_view>

#include "platform/encoding.h"

namespace kovrel::cli {

inline bool isAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}
inline std::string toEngineText(std::string_view utf8) {
    return isAscii(utf8) ? std::string(utf8) : platform::utf8ToGbk(utf8);
}
inline std::string fromEngineText(std::string_view gbk) {
    return isAscii(gbk) ? std::string(gbk) : platform::gbkToUtf8(gbk);
}

}  // namespace kovrel::cli
