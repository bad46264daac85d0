// Machine code for disasm and sig: a file part (--file, --offset, --length), the words as
// text in any byte format, or standard input as such text.
#pragma once

#include <optional>
#include <string>

#include "app/machine_code_text.h"
#include "cli/arguments.h"

namespace kovrel::cli {

struct Code {
    app::Bytes bytes;
    uint32_t offset = 0;  // where the bytes start in the file (--offset), else 0
};
// No value after reporting the problem; `status` then holds the exit status.
std::optional<Code> readCode(const Arguments& parsed, std::string_view subcommand, int& status);
// --base as a hex address (0 when absent); no value after a usage error.
std::optional<uint32_t> baseOption(const Arguments& parsed, std::string_view subcommand, int& status);

}  // namespace kovrel::cli
