// Snippets: several commands with labels, data and constant expressions, assembled through
// the engine one command at a time. Jump sizes are settled by assembling again until no
// label moves. Nothing is produced when any statement fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_api.h"

namespace kovrel::core {

struct SnippetOptions {
    uint64_t base = 0;     // address of the first byte
    bool shortest = true;  // shortest encoding of each command; else the engine's first form
    int bits = 32;         // processor mode: 32 or 64
    bool listing = true;   // fill Snippet::lines (callers that want the bytes alone save the work)
    // Commands that need no reading go to the engine as written, a snippet without labels
    // goes through in one pass, and a jump that moved but keeps its form has its distance
    // written again without the engine; the result is the same either way (false: tests).
    bool direct = true;
};

struct SnippetLine {
    uint64_t address;
    size_t offset;  // into Snippet::code
    size_t size;
    std::string text;  // the statement as written, labels and comment left out
    size_t line;       // 1-based source line
};

struct SnippetLabel {
    std::string name;  // local labels with their global label's name before them ("main.loop")
    uint64_t address;
    size_t line;
};

struct SnippetError {
    size_t line = 0;    // 1-based; 0 when the error concerns the options
    size_t offset = 0;  // byte offset in the line where the fault stands
    std::string message;
    std::string lineText;   // the source line
    std::string statement;  // the statement's text, when the fault lies in one
};

struct Snippet {
    std::vector<uint8_t> code;
    std::vector<SnippetLine> lines;  // statements that make bytes or could (align, times 0); with `listing`
    std::vector<SnippetLabel> labels;
    std::optional<SnippetError> error;  // then code, lines and labels are empty
    int passes = 0;
};

// Passes before a snippet whose sizes keep changing is given up.
inline constexpr int kMaxSnippetPasses = 40;
// Bytes a snippet may make (times, align).
inline constexpr size_t kMaxSnippetBytes = size_t{64} << 20;

// An error text for a processor mode the snippet layer does not handle, or nothing.
std::optional<std::string> unsupportedBits(int bits);

// 32-bit mode through AssembleWith (bits 64 is an error).
Snippet assembleSnippet(AssembleWithFn assemble, std::string_view text, const SnippetOptions& options);
// Either mode, as options.bits says, through AssembleEx.
Snippet assembleSnippet(AssembleExFn assemble, std::string_view text, const SnippetOptions& options);

}  // namespace kovrel::core
