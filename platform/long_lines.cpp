/*
 * Picks the spaces to turn into line breaks in every line longer than a threshold, filling each
 * output line greedily with words up to a pixel width. It then copies the text with each chosen
 * space replaced by CR LF. longLineBreaks walks the lines and hands the long ones to addBreaks,
 * which adds offsets into the whole text in ascending order. appendWithBreaks uses those offsets
 * for any range, and breakLongLines chains the two steps over the whole text.
 */
#include "platform/long_lines.h"

#include <algorithm>

namespace kovrel::platform {
namespace {

bool lineEnd(char c) { return c == '\r' || c == '\n'; }

// The breaks of one line that starts at `offset`.
void addBreaks(std::vector<size_t>& breaks, std::string_view line, size_t offset, double width,
               const ByteWidths& widths) {
    const size_t n = line.size();
    const double spaceWidth = widths[' '];
    double used = 0;
    bool wordOnLine = false;
    for (size_t i = 0; i < n;) {
        double spaces = 0;
        for (; i < n && line[i] == ' '; ++i) spaces += spaceWidth;
        if (i == n) break;  // spaces that end the line stay
        const size_t wordStart = i;
        double word = 0;
        for (; i < n && line[i] != ' '; ++i) word += widths[static_cast<unsigned char>(line[i])];
        // With width 10 and every byte 1 wide, in "aaaa bbbb cccc" used is 9 after bbbb and cccc
        // would reach 14, so the space at offset 9 becomes the break and used restarts at 4. The
        // first word of a line never breaks, so an overwide word keeps a line of its own.
        if (wordOnLine && used + spaces + word > width) {
            // The last space before the word becomes the line break; the others stay before it.
            breaks.push_back(offset + wordStart - 1);
            used = word;
        } else {
            used += spaces + word;
        }
        wordOnLine = true;
    }
}

}  // namespace

std::vector<size_t> longLineBreaks(std::string_view text, size_t longLine, double width, const ByteWidths& widths) {
    std::vector<size_t> breaks;
    for (size_t at = 0; at < text.size();) {
        size_t end = at;
        while (end < text.size() && !lineEnd(text[end])) ++end;
        if (end - at > longLine) addBreaks(breaks, text.substr(at, end - at), at, width, widths);
        at = end;
        while (at < text.size() && lineEnd(text[at])) ++at;
    }
    return breaks;
}

void appendWithBreaks(std::string& out, std::string_view text, size_t from, size_t to, std::span<const size_t> breaks) {
    for (auto it = std::lower_bound(breaks.begin(), breaks.end(), from); it != breaks.end() && *it < to; ++it) {
        out.append(text.data() + from, *it - from);
        out += "\r\n";
        from = *it + 1;
    }
    out.append(text.data() + from, to - from);
}

std::string breakLongLines(std::string_view text, size_t longLine, double width, const ByteWidths& widths) {
    const std::vector<size_t> breaks = longLineBreaks(text, longLine, width, widths);
    std::string out;
    // Each break turns one space into two bytes.
    out.reserve(text.size() + breaks.size());
    appendWithBreaks(out, text, 0, text.size(), breaks);
    return out;
}

}  // namespace kovrel::platform
