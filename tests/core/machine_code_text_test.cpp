/*
 * Unit tests for the machine-code text helpers, each written as a table of cases run through a
 * loop. The tests cover splitting, searching, trimming and case conversion on text where
 * double-byte characters must stay whole, then byte-to-text writers and the readers that turn
 * decimal literals or hex text back into bytes. Readers are checked on their own and through
 * readMachineCode, which picks the form from the text. A final test feeds ten-megabyte random or
 * degenerate inputs to check that every reader finishes with sizes its rule predicts.
 */
#include "core/machine_code_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kovrel::core {
namespace {

using std::string;
using View = std::vector<std::string_view>;

// Full-width characters in GBK.
#define FW_SPACE "\xA1\xA1"
#define FW_1 "\xA3\xB1"
#define FW_4 "\xA3\xB4"
#define FW_8 "\xA3\xB8"
#define FW_MINUS "\xA3\xAD"

// A separator that ends the text yields no trailing empty segment, so "a," and "1,2," lose their
// last piece. Separators that follow each other still give empty segments between them. With "  "
// as separator, nine spaces are four separators plus a leftover " -0000".
TEST(TextRules, Split) {
    struct Case {
        string text, separator;
        View expected;
    } cases[] = {
        // clang-format off
        // text                       separator  segments
        {"",                          ",",       {}},
        {"a",                         ",",       {"a"}},
        {"a,",                        ",",       {"a"}},
        {",a",                        ",",       {"", "a"}},
        {",",                         ",",       {""}},
        {"a,,b",                      ",",       {"a", "", "b"}},
        {"1,2,",                      ",",       {"1", "2"}},
        {"a\r\nb\r\n",                "\r\n",    {"a", "b"}},
        {"\r\n\r\na",                 "\r\n",    {"", "", "a"}},
        {"a\r\n\r\n",                 "\r\n",    {"a", ""}},
        {"\x81|x|y",                  "|",       {"\x81|x", "y"}},       // "|" as a trail byte is no separator
        {"\xB0{a{b",                  "{",       {"\xB0{a", "b"}},
        {"a,\x81",                    ",",       {"a", "\x81"}},         // lone lead byte at the end
        {"00000000  90        nop",   "  ",      {"00000000", "90", "", "", "", "nop"}},
        {"         -0000",            "  ",      {"", "", "", "", " -0000"}},
        // clang-format on
    };
    for (const Case& c : cases) {
        const View got = split(c.text, c.separator);
        EXPECT_EQ(got, c.expected) << "split(\"" << c.text << "\", \"" << c.separator << "\")";
    }
}

// Positions are one-based and -1 means not found. In "\xB0AA" the first A is the trail byte of a
// character, so the only match is the second A at index 2, reported as 3. In "a  b   c" the last "
// " starts at index 5, so findLast gives 6.
TEST(TextRules, FindAtCharacterStartsOnly) {
    struct Case {
        string text, part;
        long long first, last;
    } cases[] = {
        // clang-format off
        // text             part   first  last
        {"abcabc",          "b",   2,     5},
        {"abc",             "x",   -1,    -1},
        {"",                "a",   -1,    -1},
        {"\xB0" "A" "A",    "A",   3,     3},   // B0 41 is one character
        {"a  b   c",        "  ",  2,     6},
        {"\x81{",           "{",   -1,    -1},
        // clang-format on
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find(c.text, c.part), c.first) << c.text;
        EXPECT_EQ(findLast(c.text, c.part), c.last) << c.text;
    }
}

// Only the ASCII space and the two-byte full-width space count as spaces. Tabs, CR and LF are
// kept. removeSpaces also strips spaces inside the text, while the trims touch only the ends. An
// A1 byte left over after a character is not half of a full-width space.
TEST(TextRules, SpacesTrimAndRemove) {
    struct Case {
        string text, start, both, removed;
    } cases[] = {
        // clang-format off
        // text                              trim start              trim both         remove spaces
        {"",                                 "",                     "",               ""},
        {" " FW_SPACE " a b " FW_SPACE " ",  "a b " FW_SPACE " ",    "a b",            "ab"},
        {"\ta\t",                            "\ta\t",                "\ta\t",          "\ta\t"},
        {"\r\n x \r\n",                      "\r\n x \r\n",          "\r\n x \r\n",    "\r\nx\r\n"},
        {"\xD6\xA1\xA1",                     "\xD6\xA1\xA1",         "\xD6\xA1\xA1",   "\xD6\xA1\xA1"},  // D6 A1, then a lone A1
        {FW_SPACE "\xA1x",                   "\xA1x",                "\xA1x",          "\xA1x"},
        {"B8 01" FW_SPACE "00",              "B8 01" FW_SPACE "00",  "B8 01" FW_SPACE "00", "B80100"},
        {"   ",                              "",                     "",               ""},
        // clang-format on
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimStart(c.text), c.start) << c.text;
        EXPECT_EQ(trimBothEnds(c.text), c.both) << c.text;
        EXPECT_EQ(removeSpaces(c.text), c.removed) << c.text;
    }
}

// The parse skips leading whitespace and full-width spaces, takes one optional ASCII or full-width
// sign, then reads ASCII or full-width digits up to the first other byte. It keeps the value
// modulo 256, so 300 gives 44 and -1 gives 255. A second sign, a blank after the sign or a NUL
// ends the number, and text with no digits gives 0.
TEST(TextRules, TextToByte) {
    struct Case {
        string text;
        int expected;
    } cases[] = {
        // clang-format off
        // text                            byte
        {"184",                            184},
        {"256",                            0},
        {"-1",                             255},
        {"300",                            44},
        {"",                               0},
        {"abc",                            0},
        {" 12",                            12},
        {"\t\r\n\v\f 12",                  12},
        {"+5",                             5},
        {"--5",                            0},
        {"- 5",                            0},
        {"12abc",                          12},
        {FW_1 FW_8 FW_4,                   184},
        {FW_SPACE "7",                     7},
        {FW_MINUS FW_1,                    255},
        {"\xA3\xAB" "7",                   7},    // full-width plus sign
        {"1" FW_8,                         18},
        {"1\xB0\xA1" "2",                  1},    // another double-byte character ends the number
        {string("1\0" "2", 3),             1},
        {"99999999999999999999999999",     255},  // 10^26 - 1, only the remainder counts
        {"-256",                           0},
        {"\xA3",                           0},
        // clang-format on
    };
    for (const Case& c : cases) EXPECT_EQ(textToByte(c.text), c.expected) << c.text;
}

// Only ASCII letters that are not the trail byte of a double-byte character change case. A lone
// lead byte at the end is left as is, as in "a\xC0".
TEST(TextRules, CaseSkipsDoubleByteCharacters) {
    struct Case {
        string text, upper, lower;
    } cases[] = {
        // clang-format off
        // text                   upper                 lower
        {"mov eax,1",             "MOV EAX,1",          "mov eax,1"},
        {"MOV EAX,[EBP+8]",       "MOV EAX,[EBP+8]",    "mov eax,[ebp+8]"},
        {"\xB0\x61x;\xBB\xE3",    "\xB0\x61X;\xBB\xE3", "\xB0\x61x;\xBB\xE3"},
        {"\xB0\x41X",             "\xB0\x41X",          "\xB0\x41x"},
        {"\x80" "a",              "\x80" "a",           "\x80" "a"},
        {"a\xC0",                 "A\xC0",              "a\xC0"},
        {"",                      "",                   ""},
        // clang-format on
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUpperCase(c.text), c.upper) << c.text;
        EXPECT_EQ(toLowerCase(c.text), c.lower) << c.text;
    }
}

// An empty byte list is written as "{ }" in literal form and as an empty string in hex form.
TEST(Writers, FormatBothForms) {
    struct Case {
        Bytes bytes;
        string literal, hex;
    } cases[] = {
        // clang-format off
        // bytes                 ByteSetLiteral          HexByteText
        {{184, 1, 0, 0, 0},      "{184,1,0,0,0}",        "B8 01 00 00 00"},
        {{},                     "{ }",                  ""},
        {{255},                  "{255}",                "FF"},
        {{10, 99, 100, 9},       "{10,99,100,9}",        "0A 63 64 09"},
        // clang-format on
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatByteSetLiteral(c.bytes), c.literal) << c.literal;
        EXPECT_EQ(formatHexByteText(c.bytes), c.hex) << c.literal;
    }
    // hexDigitPair is checked for every byte value against upper-case digits built from the high
    // and low nibble.
    for (int b = 0; b < 256; ++b) {
        const char digits[] = "0123456789ABCDEF";
        EXPECT_EQ(hexDigitPair(static_cast<uint8_t>(b)), (string{digits[b >> 4], digits[b & 15]})) << b;
    }
}

// A literal is read only when the text starts with "{" and ends with "}", so a blank before or a
// CRLF after gives no bytes. Blanks inside are allowed. An empty element counts 0 unless it is the
// last one. In "{x,{2}", "x" and "{2" hold no leading digit, so each gives 0.
TEST(Readers, ParseByteSetLiteral) {
    struct Case {
        string text;
        Bytes expected;
    } cases[] = {
        // clang-format off
        // text                    bytes
        {"{184,1,0,0,0}",          {184, 1, 0, 0, 0}},
        {"{}",                     {}},
        {"{ }",                    {}},                 // what formatByteSetLiteral writes for no bytes
        {"{" FW_SPACE "\t\r\n}",     {}},
        {"{ 1 }",                  {1}},
        {"{1,,2}",                 {1, 0, 2}},
        {"{1,2,}",                 {1, 2}},
        {"{,1}",                   {0, 1}},
        {"{256,-1,300}",           {0, 255, 44}},
        {" {1}",                   {}},
        {"{1}\r\n",                {}},
        {"{" FW_1 FW_8 FW_4 "}",   {184}},
        {"{",                      {}},
        {"}",                      {}},
        {"",                       {}},
        {"B8 01",                  {}},
        {"{x,{2}",                 {0, 0}},
        // clang-format on
    };
    for (const Case& c : cases) EXPECT_EQ(parseByteSetLiteral(c.text), c.expected) << c.text;
}

// This reader tolerates what parseByteSetLiteral rejects: braces anywhere are dropped and blanks
// around the text are ignored. Values wrap as in textToByte, so -31 gives 225. Unlike the strict
// reader, "{ }" yields one zero byte for its blank element.
TEST(Readers, ReadByteList) {
    struct Case {
        string text;
        Bytes expected;
    } cases[] = {
        // clang-format off
        // text                bytes
        {"{-31,132}",          {225, 132}},
        {"184,1,0,0,0",        {184, 1, 0, 0, 0}},
        {"{{1}},}2",           {1, 2}},
        {"",                   {}},
        {"{}",                 {}},
        {"{ }",                {0}},
        {" {1}\r\n",           {1}},
        {"{1,\x81},2}",        {1, 0, 2}},       // 81 7D is one character, not a brace
        {"\x81{1}",            {0}},
        // clang-format on
    };
    for (const Case& c : cases) EXPECT_EQ(readByteList(c.text), c.expected) << c.text;
}

// Whitespace of any kind separates nothing and is skipped. Digits are paired in order, and a digit
// left without a partner at the end is dropped. A non-hex character counts -2, so "{1" is -2*16+1
// = -31, kept as 0xE1, and "GG" is -2*16-2 = -34, kept as 222.
TEST(Readers, ParseHexByteText) {
    struct Case {
        string text;
        Bytes expected;
    } cases[] = {
        // clang-format off
        // text                  bytes
        {"B8 01 00",             {0xB8, 0x01, 0x00}},
        {"ABC",                  {0xAB}},
        {"b8 0a ff",             {0xB8, 0x0A, 0xFF}},  // either case
        {"55 8B EC\r\n90 90",    {0x55, 0x8B, 0xEC, 0x90, 0x90}},
        {"55\t8b\nec\r90",        {0x55, 0x8B, 0xEC, 0x90}},
        {"558BE",                {0x55, 0x8B}},       // the unpaired last digit is ignored
        {FW_SPACE "B8",          {0xB8}},
        {"",                     {}},
        {"GG",                   {222}},              // a bad digit counts -2
        {"{184}",                {0xE1, 0x84}},       // "{" counts -2, the unpaired "}" is dropped
        {"\xB0\xA1\xA1" "1",       {0xDE, 0xE1}},       // B0 A1 is a character, not a full-width space
        // clang-format on
    };
    for (const Case& c : cases) EXPECT_EQ(parseHexByteText(c.text), c.expected) << c.text;
}

// hexPairValue returns the signed value of up to two digits as decimal text, before any wrap to a
// byte. "1G" is 16-2 = 14, a single digit is its own value, and empty text is "0".
TEST(Readers, HexPairValueAndHexLiteral) {
    struct Case {
        string group, value;
    } pairs[] = {
        // clang-format off
        // group   value
        {"B8",     "184"},
        {"b8",     "184"},
        {"G1",     "-31"},
        {"F",      "15"},
        {"",       "0"},
        {"GG",     "-34"},
        {"1G",     "14"},
        // clang-format on
    };
    for (const Case& c : pairs) EXPECT_EQ(hexPairValue(c.group), c.value) << c.group;
}

// One reading for every view: the form is chosen from the text, blanks around it dropped.
TEST(Readers, ReadMachineCode) {
    // Surrounding blanks are removed first. A text with the literal's braces at both ends is read
    // as a literal. Otherwise a comma selects the decimal list reader, and anything else is read
    // as hex.
    struct Case {
        string text;
        Bytes expected;
    } cases[] = {
        // clang-format off
        // machine-code text        bytes
        {"{184,1,0,0,0}",           {184, 1, 0, 0, 0}},
        {"B8 01 00 00 00",          {0xB8, 1, 0, 0, 0}},
        {"b8 01 00 00 00",          {0xB8, 1, 0, 0, 0}},
        {"55 8b ec\r\n90 90\r\n",  {0x55, 0x8B, 0xEC, 0x90, 0x90}},
        {"{ }",                     {}},
        {"{}",                      {}},
        {"",                        {}},
        {" \r\n\t",                 {}},
        {"  {184,1}\r\n",            {184, 1}},            // a literal with blanks around it
        {"{256,-1,300}",            {0, 255, 44}},
        {"{144}",                   {144}},
        {"144,144",                 {144, 144}},          // a decimal list without braces
        {"{144,144",                {144, 144}},
        {"558BE",                   {0x55, 0x8B}},
        {"ABC",                     {0xAB}},
        {"{A",                      {234}},               // no literal, no comma: hex with a bad digit
        {"x{1,2}",                  {0, 2}},              // a comma: decimal list, braces dropped
        {"{" FW_1 FW_8 FW_4 "}",    {184}},
        // clang-format on
    };
    // "{A" has no closing brace and no comma, so it is read as hex: -2*16+10 = -22, kept as 234.
    // In "x{1,2}" the comma selects the decimal list, where "x1" gives 0 and "2" gives 2.
    for (const Case& c : cases) EXPECT_EQ(readMachineCode(c.text), c.expected) << c.text;
}

TEST(Readers, PendingEventsAfterEveryByte) {
    int calls = 0;
    // The callback runs once per byte produced. "{1,2,3,,}" yields 1, 2, 3 and 0, because the
    // empty last element adds nothing, so four bytes mean four calls.
    const Bytes bytes = parseByteSetLiteral("{1,2,3,,}", [&] { ++calls; });
    EXPECT_EQ(bytes.size(), 4u);
    EXPECT_EQ(calls, 4);
}

// Large, hostile texts: every reader finishes and gives what its rule says.
TEST(BadInput, LargeAndMalformedTexts) {
    // The fixed seed makes the random noise the same on every run, so a failure can be repeated.
    const size_t tenMegabytes = 10u << 20;
    std::mt19937 random(7);
    string noise(tenMegabytes, '\0');
    for (char& c : noise) c = static_cast<char>(random());

    string literal = "{";
    while (literal.size() < tenMegabytes) literal += "255,";
    literal += "1}";
    // Every "255," adds one byte and the closing "1" adds one more, so the expected count is the
    // number of commas plus one.
    const size_t literalBytes = static_cast<size_t>(std::count(literal.begin(), literal.end(), ',')) + 1;

    string hex;
    while (hex.size() < tenMegabytes) hex += "9A ";
    // A mebibyte as a debugger prints it: 32 lower-case bytes a line.
    string lines;
    // 2^20 / 32 = 32768 lines of 32 bytes give exactly one mebibyte. Byte b of line n is (n + b)
    // mod 256.
    for (size_t line = 0; line < (1u << 20) / 32; ++line) {
        for (int b = 0; b < 32; ++b) {
            if (b != 0) lines.push_back(' ');
            lines += toLowerCase(hexDigitPair(static_cast<uint8_t>(line + b)));
        }
        lines += "\r\n";
    }
    string leads(tenMegabytes, '\x81');  // lone lead bytes pair with each other
    string digits(tenMegabytes, '9');
    string nuls(tenMegabytes, '\0');

    EXPECT_EQ(parseByteSetLiteral(literal).size(), literalBytes);
    EXPECT_EQ(readByteList(literal).size(), literalBytes);
    EXPECT_EQ(parseHexByteText(hex).size(), hex.size() / 3);
    EXPECT_EQ(readMachineCode(hex).size(), hex.size() / 3);
    const Bytes fromLines = readMachineCode(lines);
    // Index 32 is the first byte of the second line, so bytes 32 and 33 are 1 and 2.
    ASSERT_EQ(fromLines.size(), 1u << 20);
    EXPECT_EQ(formatHexByteText(Bytes(fromLines.begin() + 32, fromLines.begin() + 34)), "01 02");
    // 10^n is a multiple of 256 once n is at least 8, so ten million nines reduce to -1 mod 256 =
    // 255.
    EXPECT_EQ(textToByte(digits), 255) << "10^n - 1 wraps to 255";
    EXPECT_EQ(parseByteSetLiteral("{" + digits + "}"), Bytes{255});
    // Each NUL counts as one hex digit, so pairs of NULs give one byte each.
    EXPECT_EQ(parseHexByteText(nuls).size(), nuls.size() / 2);
    // Because the lead bytes pair with each other, no byte is ever seen alone as a comma or a
    // letter, so the text stays one segment and the case is unchanged.
    EXPECT_EQ(split(leads, ",").size(), 1u);
    EXPECT_EQ(toUpperCase(leads), leads);
    EXPECT_EQ(trimBothEnds(leads).size(), leads.size());
    // For random, all-lead and all-NUL text, each reader's output is bounded by its input size,
    // and the callback does not change what readMachineCode returns.
    for (const string* t : {&noise, &leads, &nuls}) {
        const Bytes strict = parseByteSetLiteral(*t);
        const Bytes lenient = readByteList(*t);
        const Bytes fromHex = parseHexByteText(*t);
        EXPECT_LE(fromHex.size(), t->size() / 2);
        EXPECT_EQ(readMachineCode(*t), readMachineCode(*t, [] {}));
        EXPECT_LE(strict.size(), t->size());
        EXPECT_LE(lenient.size(), t->size());
        EXPECT_EQ(toLowerCase(*t).size(), t->size());
        // Whatever parseHexByteText produced must survive a round trip through both writers and
        // their matching readers unchanged.
        EXPECT_EQ(parseByteSetLiteral(formatByteSetLiteral(fromHex)), fromHex);
        EXPECT_EQ(parseHexByteText(formatHexByteText(fromHex)), fromHex);
    }
}

}  // namespace
}  // namespace kovrel::core
