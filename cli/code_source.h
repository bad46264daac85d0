// Machine code for disasm and sig: a file part (--file, --offset, --length), the words as
// text in any byte format, or standard input as such text.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "cli/arguments.h"
#include "core/machine_code_text.h"

namespace kovrel::cli {

struct Code {
    core::Bytes bytes;
    uint32_t offset = 0;  // where the bytes start in the file (--offset), else 0
};
// No value after reporting the problem; `status` then holds the exit status.
std::optional<Code> readCode(const Arguments& parsed, std::string_view subcommand, int& status);
struct BasedArguments {
    Arguments parsed;
    uint32_t base = 0;  // --base as a hex address, 0 when absent
};
// The arguments with --base read; no value after a usage error (`status` holds its exit status).
std::optional<BasedArguments> parseWithBase(std::span<const std::string> args, std::span<const OptionSpec> options,
                                            std::string_view subcommand, int& status);

}  // namespace kovrel::cli
