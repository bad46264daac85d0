// Long pasted lines cut at spaces into lines of a box's width.
#include "platform/long_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace kovrel::platform {
namespace {

ByteWidths evenWidths(double each) {
    ByteWidths widths;
    widths.fill(each);
    return widths;
}

std::string spacesForBreaks(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool lineBreak = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        out.push_back(lineBreak ? ' ' : text[i]);
        if (lineBreak) ++i;
    }
    return out;
}

TEST(LongLines, CutAtSpacesWhereTheNextWordWouldNotFit) {
    struct Case {
        std::string text;
        size_t longLine;
        double width;
        std::string expected;
    } cases[] = {
        // clang-format off
        // text                              long  width  expected
        {"55 8B EC E8 10 00",                10,   8,     "55 8B EC\r\nE8 10 00"},
        {"55 8B EC E8 10 00",                17,   8,     "55 8B EC E8 10 00"},               // not long
        {"55 8B\r\n55 8B EC E8 10\nAB CD",   10,   5,     "55 8B\r\n55 8B\r\nEC E8\r\n10\nAB CD"},  // line ends kept
        {"55 8B EC E8 10 00\r",              10,   5,     "55 8B\r\nEC E8\r\n10 00\r"},
        {"55  8B  EC  E8  10",               10,   6,     "55  8B \r\nEC  E8 \r\n10"},   // one space becomes the break
        {"0123456789AB CD EF",               5,    5,     "0123456789AB\r\nCD EF"},     // a wide word keeps its line
        {"   55 8B EC E8",                   5,    6,     "   55\r\n8B EC\r\nE8"},      // never a break before the first word
        {"55 8B EC E8 10  ",                 10,   8,     "55 8B EC\r\nE8 10  "},
        {"",                                 0,    8,     ""},
        // clang-format on
    };
    for (const Case& c : cases) {
        EXPECT_EQ(breakLongLines(c.text, c.longLine, c.width, evenWidths(1)), c.expected) << c.text;
    }
}

// Megabytes of hex in one line, in a proportional font: every line fits, and the text is the
// same but for spaces that became line breaks.
TEST(LongLines, EveryLineFitsAndOnlySpacesBecomeBreaks) {
    ByteWidths widths = evenWidths(7.25);
    widths['1'] = 4.5;
    widths['W'] = 11.75;
    widths[' '] = 3.5;
    std::string text;
    const char digits[] = "0123456789ABCDEFW";
    for (size_t i = 0; text.size() < (size_t{3} << 20); ++i) {
        if (i > 0) text += ' ';
        text += digits[i % 17];
        text += digits[(i * 7) % 17];
    }
    const double width = 232 - 4 - 15;
    const std::string broken = breakLongLines(text, 4096, width, widths);
    EXPECT_EQ(spacesForBreaks(broken), text);
    size_t lines = 0;
    for (size_t at = 0; at <= broken.size(); ++lines) {
        const size_t end = std::min(broken.find("\r\n", at), broken.size());
        double used = 0;
        for (size_t i = at; i < end; ++i) used += widths[static_cast<unsigned char>(broken[i])];
        ASSERT_LE(used, width) << "line " << lines;
        // Full: the next line's first word would not have fitted.
        if (end < broken.size()) {
            const size_t nextWord = std::min(broken.find(' ', end + 2), broken.size());
            double next = widths[' '];
            for (size_t i = end + 2; i < nextWord && broken[i] != '\r'; ++i)
                next += widths[static_cast<unsigned char>(broken[i])];
            ASSERT_GT(used + next, width) << "line " << lines;
        }
        at = end + 2;
    }
    EXPECT_GT(lines, size_t{10000});

    // Put together from parts cut anywhere, the text is the same.
    const std::vector<size_t> breaks = longLineBreaks(text, 4096, width, widths);
    std::string joined;
    for (size_t from = 0, part = 1; from < text.size(); part = part * 3 + 7) {
        const size_t to = std::min(text.size(), from + part);
        appendWithBreaks(joined, text, from, to, breaks);
        from = to;
    }
    EXPECT_EQ(joined, broken);
}

}  // namespace
}  // namespace kovrel::platform
