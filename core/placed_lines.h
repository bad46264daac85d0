// Listings read back for assembling: the lines `kovrel-cli disasm` writes, a listing line
// ("00401000  E8 2F 02 00 00  CALL 00401234") or a JSON object with "address" and "text",
// each give their command and the address it is assembled at. Other lines are snippet lines,
// placed right after the code before them. So an edited listing assembles back with every
// relative target where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/snippet.h"

namespace kovrel::core {

enum class LineForm { Snippet, Listing, Json };

struct PlacedLine {
    LineForm form = LineForm::Snippet;
    uint64_t address = 0;
    std::string text;       // the command(s), with any "; comment"
    size_t textOffset = 0;  // where the text starts in the line (JSON: its string's first character)
    std::optional<std::string> error;
    size_t errorOffset = 0;  // byte offset in the line
};

// One line (without its line end). A line that starts with "{" is JSON; one that starts with
// 8 or 16 hex digits and a blank is a listing line; anything else a snippet line. `bits`
// limits the address (32: up to FFFFFFFF).
PlacedLine readPlacedLine(std::string_view line, int bits);

// Assembles snippet text at options.base (options.bits and all); the snippet layer with its engine.
using SnippetAssembler = std::function<Snippet(std::string_view text, const SnippetOptions& options)>;

// The text with its listing and JSON lines each at their own address, the snippet lines
// between them in runs after the code before. Without such lines it is `assemble` itself.
// All or nothing; an error names its source line and the offset in it.
Snippet assemblePlaced(const SnippetAssembler& assemble, std::string_view text, const SnippetOptions& options);

}  // namespace kovrel::core
