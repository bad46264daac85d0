// kovrel-cli's subcommands. Each takes the words after its name and returns the exit status:
// 0 done, 1 the input could not be handled (assembly error, unreadable file, no match, not
// unique), 2 usage error.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kovrel::cli {

// `main` returns this after printing `--help` or the version as well as after a subcommand
// succeeds.
inline constexpr int kExitOk = 0;
// `failure` returns this, and `find` returns it when nothing matched, so a script can tell an
// empty search from a mistyped command line.
inline constexpr int kExitFailed = 1;
// `usageError` returns this after writing the message and the matching usage text.
inline constexpr int kExitUsage = 2;

// One row of `kSubcommands`. `main` picks the row whose name equals the first word, prints its
// usage instead of running when `helpAsked` finds `--help` or `-h`, and otherwise calls `run`.
struct Subcommand {
    // Compared exactly, case included, with the first command-line word. It is also the key
    // `usageOf` looks up, so `usageError("disasm", ...)` prints disasm's usage.
    std::string_view name;
    // Gets the words after the subcommand's name; its return value becomes the process's exit
    // status unchanged.
    int (*run)(std::span<const std::string> args);
    // Written whole and unchanged, to standard output for `--help` or to standard error after a
    // usage error; each text ends in a newline, so nothing is appended after it.
    std::string_view usage;
};

// Listed in `kSubcommands`; it only runs when no `--help` or `-h` came before a `--` word.
int runAsm(std::span<const std::string> args);
// Returns `kExitUsage` when the options or `--bits`/`--base` are wrong, and `kExitFailed` when the
// code cannot be read or the engine refuses a command; undecodable bytes otherwise still get
// listed.
int runDisasm(std::span<const std::string> args);
// Listed in `kSubcommands` beside the others; like them it returns one of the three exit statuses
// above.
int runSig(std::span<const std::string> args);
// Returns `kExitUsage` unless exactly a pattern and a file are given, and `kExitFailed` when the
// file cannot be read or nothing matched.
int runFind(std::span<const std::string> args);

// clang-format off
inline constexpr Subcommand kSubcommands[] = {
    // name      run         usage
    {"asm",      runAsm,     "usage: kovrel-cli asm [--bits 32|64] [--base A] [--format F] [--fit N] [--first] [--json] [--labels] [LINE...]\n"
                             "  Assembles the lines (\"|\" splits commands; standard input without lines):\n"
                             "  commands, labels (name:, .local), db/dw/dd/dq, times N, align N, $, and\n"
                             "  expressions with + - * / % << >> & | ^ ~ (inside parentheses | is OR).\n"
                             "  Numbers in commands are hex unless they end in \".\" (10. is ten).\n"
                             "  Names without a size letter are the 32-bit forms (pusha, loop); pushaw, loopw\n"
                             "  are the 16-bit ones. In 64-bit code they are the 64-bit forms (pushf, loop\n"
                             "  on RCX), as NASM reads them.\n"
                             "  Lines as disasm writes them are each assembled at their own address: a\n"
                             "  listing line (00401000  E8 2F 02 00 00  CALL 00401234) or a JSON line\n"
                             "  ({\"address\":\"00401000\",\"text\":\"CALL 00401234\"}); other lines follow the\n"
                             "  code before them.\n"
                             "  -b, --bits N 32 (default) or 64: the code's mode\n"
                             "  --base A     assemble each command at A + its offset (hex, default 0)\n"
                             "  --format F   hex (default), e, c, str, py, db, nasm, pascal, base64, raw\n"
                             "  --fit N      pad with NOPs to N bytes; fail when the code is longer\n"
                             "  --first      the engine's first encoding, as the window gives, instead of\n"
                             "               the shortest (--shortest, the default, is still accepted)\n"
                             "  --json       one JSON object per statement: address, bytes, text, line\n"
                             "  --labels     the label table instead of the code (with --json: objects)\n"},
    {"disasm",   runDisasm,  "usage: kovrel-cli disasm [--bits 32|64] [--base A] [--file F [--offset O] [--length L]] [--from F] [--json] [HEX...]\n"
                             "  Lists machine code: address, bytes, command and the engine's comment. The code\n"
                             "  comes from F, from the words, or from standard input.\n"
                             "  -b, --bits N 32 (default) or 64: the code's mode (64: 16-digit addresses)\n"
                             "  --base A     address of the first byte of F or of the bytes (hex, default 0)\n"
                             "  --offset O   start in F (hex); --length L  bytes to read (decimal, or 0x hex)\n"
                             "  --from F     the words' format: any (default: hex, {0x55, ...}, {85,139},\n"
                             "               0x55 0x8B, \"\\x55\", b'\\x55', db 55, #$55), or one of the\n"
                             "               asm formats (base64 is read only so)\n"
                             "  --json       one JSON object per command, with \"error\", \"comment\" and\n"
                             "               \"target\" (where a branch or a RIP-relative operand leads)\n"},
    {"sig",      runSig,     "usage: kovrel-cli sig [--bits 32|64] [--format F] [--from F] [--module FILE] [--base A] [--unique-in FILE --at OFFSET] [HEX...]\n"
                             "  A wildcard signature of the code (words, standard input, or FILE from OFFSET,\n"
                             "  grown command by command until it matches only there). Near jump offsets,\n"
                             "  absolute addresses and RIP-relative displacements are left open.\n"
                             "  -b, --bits N 32 (default) or 64: the code's mode\n"
                             "  --format F   aob (default), ida, mask, yara\n"
                             "  --from F     the words' byte format, as for disasm (default any)\n"
                             "  --module M   immediates inside M's address range become wildcards (a file\n"
                             "               without PE headers lies at --base)\n"
                             "  --base A     address of the first byte of the bytes or FILE (hex, default 0)\n"},
    {"find",     runFind,    "usage: kovrel-cli find [--bits 32|64] PATTERN FILE\n"
                             "  Prints the hex offset of every match of PATTERN (aob, ida, mask or yara form).\n"
                             "  -b, --bits N taken as by the other commands; bytes match alike in both modes\n"},
};
// clang-format on

inline constexpr std::string_view kMainUsage =
    "usage: kovrel-cli COMMAND [--help] ...  |  kovrel-cli --version\n"
    "  asm      assemble x86 commands (32-bit, or 64-bit with --bits 64)\n"
    "  disasm   list machine code\n"
    "  sig      make a wildcard signature\n"
    "  find     find a signature in a file\n"
    "Numbers (in commands, addresses, offsets) are hex unless they end in \".\" in a command.\n";

// Writes "kovrel-cli: <message>" and the usage to standard error; returns kExitUsage.
int usageError(std::string_view subcommand, std::string_view message);
// Writes "kovrel-cli: <message>" to standard error; returns kExitFailed.
int failure(std::string_view message);
// --help among the words: prints the usage and gives true.
bool helpAsked(std::string_view subcommand, std::span<const std::string> args);

}  // namespace kovrel::cli
