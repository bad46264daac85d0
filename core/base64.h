// Base64 (RFC 4648, standard alphabet, "=" padding) for the byte formats.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/machine_code_text.h"

namespace kovrel::core {

std::string encodeBase64(const Bytes& bytes);
// Strict: whole groups of four, padding only at the end; blanks and line breaks are skipped.
std::optional<Bytes> decodeBase64(std::string_view text);

}  // namespace kovrel::core
