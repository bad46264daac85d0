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

// The statements of one line (without its "\n"), added to `out`.
void splitLine(std::string_view line, size_t number, std::vector<SourceStatement>& out);

// Calls visit(statement) for each statement in order, a line at a time, so a long snippet is
// never held as a list of statements; stops and gives false as soon as visit does.
template <typename Visit>
bool forEachStatement(std::string_view text, Visit&& visit) {
    std::vector<SourceStatement> statements;
    for (size_t number = 1;; ++number) {
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        if (line.ends_with('\r')) line.remove_suffix(1);
        statements.clear();
        splitLine(line, number, statements);
        for (const SourceStatement& s : statements)
            if (!visit(s)) return false;
        if (newline == std::string_view::npos) return true;
        text.remove_prefix(newline + 1);
    }
}

}  // namespace kovrel::core
