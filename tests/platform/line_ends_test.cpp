// Edit boxes hand out lone LFs; the core counts each as one CR LF.
#include "platform/line_ends.h"

#include <gtest/gtest.h>

#include <string>

using kovrel::platform::toCrLf;

TEST(LineEnds, LoneLfBecomesCrLf) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"\n\n", "\r\n\r\n"}, {"", ""}, {"\r", "\r"},
    };
    for (const Case& c : cases) EXPECT_EQ(toCrLf(c.text), c.expected) << c.text;
}
