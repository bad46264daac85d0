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
    uint64_t base = 0;  // --base as a hex address, 0 when absent; past 32 bits only in 64-bit mode
    int bits = 32;      // --bits
};
// The option every subcommand takes for the code's mode.
inline constexpr OptionSpec kBitsOption = {"--bits", true, "-b"};
// --bits: 32 (the default) or 64; no value after a usage error (`status` holds its exit status).
std::optional<int> readBits(const Arguments& parsed, std::string_view subcommand, int& status);
// --base for code of that mode: 8 hex digits at most in 32-bit mode, 16 in 64-bit mode.
std::optional<uint64_t> readBase(const Arguments& parsed, int bits, std::string_view subcommand, int& status);
// The arguments with --bits and --base read; no value after a usage error (`status` holds its
// exit status).
std::optional<BasedArguments> parseWithBase(std::span<const std::string> args, std::span<const OptionSpec> options,
                                            std::string_view subcommand, int& status);

}  // namespace kovrel::cli
