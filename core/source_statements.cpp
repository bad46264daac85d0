/*
 * Cuts one line into statements: splitLine walks the line once, tracking an open quote and the
 * parenthesis depth, and cuts at each "|" found outside both. addStatement trims blanks from each
 * piece and drops a piece that is left empty.
 */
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
            // An unmatched ")" leaves depth at zero instead of going negative, so a later "|"
            // still splits.
            if (depth > 0) --depth;
        } else if (c == '|' && depth == 0) {
            addStatement(line, number, begin, i, out);
            begin = i + 1;
        }
    }
    addStatement(line, number, begin, i, out);
}

}  // namespace kovrel::core
