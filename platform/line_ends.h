// Line ends: the core's texts use CR LF, the toolkit's text boxes and clipboard LF.
#pragma once

#include <string>
#include <string_view>

namespace kovrel::platform {

// "\r\n" -> "\n".
std::string toLf(std::string_view crlf);
// A lone LF becomes CR LF; CR LF stays as it is.
std::string toCrLf(std::string_view lf);

}  // namespace kovrel::platform
