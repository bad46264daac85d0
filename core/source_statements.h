// A snippet's text cut into statements: lines end at "\n" (a "\r" before it is dropped),
// ";" starts a comment, "|" separates statements except inside parentheses (where it is the
// OR operator) and quotes. Blank statements are left out.
#pragma once

#include <string_view>
#include <vector>

namespace kovrel::core {

struct SourceStatement {
    size_t line;  // 1-based
    std::string_view lineText;
    size_t begin;  // byte offsets in lineText, blanks around the statement excluded
    size_t end;
};

std::vector<SourceStatement> splitStatements(std::string_view text);

// The statements of one line (without its "\n"), added to `out`; for readers that go line by line.
void splitLine(std::string_view line, size_t number, std::vector<SourceStatement>& out);

}  // namespace kovrel::core
