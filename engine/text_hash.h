// The hash of the engine's word indexes (FNV-1a over a NUL-terminated text).
#pragma once

#include <cstdint>

namespace zandrel {

inline unsigned TextHash(const char* text) {
    unsigned h = 2166136261u;
    for (; *text; ++text) h = (h ^ uint8_t(*text)) * 16777619u;
    return h;
}

}  // namespace zandrel
