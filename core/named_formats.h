// A format and the name the command line and the menus know it by; the byte formats and the
// signature formats each keep one table of these.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace kovrel::core {

template <class Format>
struct NamedFormat {
    Format format;
    std::string_view name;
};

template <class Format>
std::optional<Format> formatNamed(std::span<const NamedFormat<Format>> table, std::string_view name) {
    for (const NamedFormat<Format>& entry : table) {
        if (entry.name == name) return entry.format;
    }
    return std::nullopt;
}

}  // namespace kovrel::core
