#include "core/source_statements.h"

#include "core/text_characters.h"

namespace kovrel::core {
namespace {

void addStatement(std::string_view line, size_t number, size_t begin, size_t end, std::vector<SourceStatement>& out) {
    while (begin < end && isBlank(line[begin])) ++begin;
    while (end > begin && isBlank(line[end - 1])) --end;
    if (begin < end) out.push_back({number, line, begin, end});
}

}  // namespace

void splitLine(std::string_view line, size_t number, std::vector<SourceStatement>& out) {
    size_t begin = 0;
    int depth = 0;
    char quote = 0;
    size_t i = 0;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            break;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth > 0) --depth;
        } else if (c == '|' && depth == 0) {
            addStatement(line, number, begin, i, out);
            begin = i + 1;
        }
    }
    addStatement(line, number, begin, i, out);
}

std::vector<SourceStatement> splitStatements(std::string_view text) {
    std::vector<SourceStatement> out;
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    out.reserve(lines);
    size_t number = 1;
    while (true) {
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        if (line.ends_with('\r')) line.remove_suffix(1);
        splitLine(line, number, out);
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
        ++number;
    }
    return out;
}

}  // namespace kovrel::core
