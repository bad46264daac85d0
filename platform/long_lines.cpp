#include "platform/long_lines.h"

namespace kovrel::platform {
namespace {

bool lineEnd(char c) { return c == '\r' || c == '\n'; }

// One line, without its end, cut at spaces.
void appendBroken(std::string& out, std::string_view line, double width, const ByteWidths& widths) {
    const auto widthOf = [&](std::string_view part) {
        double sum = 0;
        for (char c : part) sum += widths[static_cast<unsigned char>(c)];
        return sum;
    };
    double used = 0;
    bool wordOnLine = false;
    size_t at = 0;
    while (at < line.size()) {
        const size_t wordStart = line.find_first_not_of(' ', at);
        const std::string_view spaces =
            line.substr(at, (wordStart == std::string_view::npos ? line.size() : wordStart) - at);
        if (wordStart == std::string_view::npos) {
            out += spaces;  // spaces that end the line stay
            return;
        }
        const size_t wordEnd = std::min(line.find(' ', wordStart), line.size());
        const std::string_view word = line.substr(wordStart, wordEnd - wordStart);
        const double wordWidth = widthOf(word);
        const double spacesWidth = widthOf(spaces);
        if (wordOnLine && used + spacesWidth + wordWidth > width) {
            // The last space before the word becomes the line break; the others stay before it.
            out += spaces.substr(1);
            out += "\r\n";
            used = wordWidth;
        } else {
            out += spaces;
            used += spacesWidth + wordWidth;
        }
        out += word;
        wordOnLine = true;
        at = wordEnd;
    }
}

}  // namespace

std::string breakLongLines(std::string_view text, size_t longLine, double width, const ByteWidths& widths) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && !lineEnd(text[end])) ++end;
        const std::string_view line = text.substr(at, end - at);
        if (line.size() > longLine) appendBroken(out, line, width, widths);
        else out += line;
        // The line's own end, as it was.
        size_t next = end;
        if (next < text.size() && text[next] == '\r') ++next;
        if (next < text.size() && text[next] == '\n' && (next == end || text[next - 1] == '\r')) ++next;
        out += text.substr(end, next - end);
        at = next;
    }
    return out;
}

}  // namespace kovrel::platform
