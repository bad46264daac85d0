// Reading what a subcommand works on: whole files, a part of a file, standard input, and
// machine code given as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/machine_code_text.h"

namespace kovrel::cli {

std::optional<std::string> readFile(const std::string& path);
// `length` bytes from `offset` (to the end without a length); no value when the file cannot
// be read or the offset lies past its end.
std::optional<core::Bytes> readFilePart(const std::string& path, uint64_t offset, std::optional<uint64_t> length);
std::string readStandardInput();

}  // namespace kovrel::cli
