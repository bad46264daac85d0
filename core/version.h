// The program's version, as the window's caption and kovrel-cli --version show it.
#pragma once

#include <string_view>

namespace kovrel::core {

inline constexpr std::string_view kApplicationVersionText = "3.2";  // applicationVersion, 13 significant digits at most

}  // namespace kovrel::core
