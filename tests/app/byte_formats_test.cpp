/*
 * Tests the byte formats. Each named format writes the same seven bytes as a known text and reads
 * that text back, and it round-trips every byte value and the empty sequence. readAnyBytes guesses
 * the format of pasted text and reports the offset of the first character it cannot read. The
 * base64 tests cover padding and malformed input. parseHexAddress and parseCount read numbers as
 * hex and as decimal, and both take a 0x prefix.
 */
#include "app/byte_formats.h"

#include <gtest/gtest.h>

#include <string>

#include "app/number_text.h"

namespace kovrel::app {
namespace {

using std::string;
// The machine code of "mov eax,1" and "ret", as the assemble command test shows in decimal.
const Bytes kCode = {0xC7, 0xC0, 0x01, 0x00, 0x00, 0x00, 0xC3};

TEST(ByteFormats, WritersAndStrictReaders) {
    struct Case {
        string name, text;
    } cases[] = {
        // clang-format off
        // name       text of C7 C0 01 00 00 00 C3
        {"hex",       "C7 C0 01 00 00 00 C3"},
        {"e",         "{199,192,1,0,0,0,195}"},
        {"c",         "{ 0xC7, 0xC0, 0x01, 0x00, 0x00, 0x00, 0xC3 }"},
        {"str",       "\"\\xC7\\xC0\\x01\\x00\\x00\\x00\\xC3\""},
        {"py",        "b\"\\xc7\\xc0\\x01\\x00\\x00\\x00\\xc3\""},
        {"db",        "db C7 C0 01 00 00 00 C3"},
        {"nasm",      "db 0xC7,0xC0,0x01,0x00,0x00,0x00,0xC3"},
        {"pascal",    "#$C7#$C0#$01#$00#$00#$00#$C3"},
        {"base64",    "x8ABAAAAww=="},
        {"raw",       string("\xC7\xC0\x01\x00\x00\x00\xC3", 7)},
        // clang-format on
    };
    // The table must cover every format the program names.
    ASSERT_EQ(byteFormatNames().size(), std::size(cases));
    for (const Case& c : cases) {
        const std::optional<ByteFormat> format = byteFormatNamed(c.name);
        ASSERT_TRUE(format) << c.name;
        EXPECT_EQ(formatBytes(*format, kCode), c.text) << c.name;
        // Each reader takes back exactly what its writer produced.
        EXPECT_EQ(readBytes(*format, c.text), kCode) << c.name;
        // The any reader takes every text format but base64, which it never guesses.
        if (c.name != "raw" && c.name != "base64") {
            EXPECT_EQ(readAnyBytes(c.text), kCode) << "any: " << c.name;
        }
        // Every format reads its own output for every byte value and for no bytes.
        Bytes all(256);
        // All 256 values, so quote, backslash, NUL and high bytes each pass through every writer
        // and reader.
        for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
        EXPECT_EQ(readBytes(*format, formatBytes(*format, all)), all) << c.name;
        // An empty sequence round-trips too: base64 writes "", and "{ }" is the decimal form.
        EXPECT_EQ(readBytes(*format, formatBytes(*format, {})), Bytes{}) << c.name;
    }
    // Format names match exactly, so "HEX" finds nothing.
    EXPECT_FALSE(byteFormatNamed("HEX"));
}

// Base64 writes four characters for every three bytes and pads the last group: one byte gives two
// characters and "==", two bytes give three and "=". For example, "f" gives "Zg==".
TEST(ByteFormats, Base64Lengths) {
    struct Case {
        string bytes, text;
    } cases[] = {
        // clang-format off
        {"",       ""},
        {"f",      "Zg=="},
        {"fo",     "Zm8="},
        {"foo",    "Zm9v"},
        {"foob",   "Zm9vYg=="},
        {"fooba",  "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        // clang-format on
    };
    for (const Case& c : cases) {
        const Bytes bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(formatBytes(ByteFormat::Base64, bytes), c.text);
        EXPECT_EQ(readBytes(ByteFormat::Base64, c.text), bytes) << c.text;
    }
    // Rejected: "Zg=" is not a multiple of four characters, "Z===" has one data character, which
    // makes no byte, "Zm9v!A==" has a character outside the alphabet, and "=Zm9" puts padding
    // first.
    for (string bad : {"Zg=", "Z===", "Zm9v!A==", "=Zm9"}) EXPECT_FALSE(readBytes(ByteFormat::Base64, bad)) << bad;
}

// Hex pairs are read with or without spaces. A comma list is decimal unless it holds a hex letter.
// "DB 90 C3" in upper case is read as hex text, so DB becomes a byte. A trailing comma is refused,
// and "kAA=" is not taken as base64.
TEST(ByteFormats, AnyReader) {
    struct Case {
        string text;
        std::optional<Bytes> bytes;
    } cases[] = {
        // clang-format off
        // text                                       bytes (none: not readable)
        {"",                                          Bytes{}},
        {"  \r\n",                                    Bytes{}},
        {"c7 c0\r\n01",                               Bytes{0xC7, 0xC0, 0x01}},
        {"C7C001",                                    Bytes{0xC7, 0xC0, 0x01}},
        {"0xC7, 0xC0, 0x01",                          Bytes{0xC7, 0xC0, 0x01}},
        {"0xC7 0xC0",                                 Bytes{0xC7, 0xC0}},
        {"199,192,1",                                 Bytes{199, 192, 1}},
        {"10,20",                                     Bytes{10, 20}},               // commas without letters: decimal
        {"C7,C0,10",                                  Bytes{0xC7, 0xC0, 0x10}},     // a hex letter makes the list hex
        {"{ }",                                       Bytes{}},
        {"{184,1,0,0,0}",                             Bytes{184, 1, 0, 0, 0}},
        {"{\r\n  0xB8, 0x01,\r\n}",                   std::nullopt},                // trailing comma
        {"{ 0xB8,\r\n  0x01 }",                       Bytes{0xB8, 0x01}},
        {"\"U\\x8B\\xEC\"",                           Bytes{0x55, 0x8B, 0xEC}},      // printable characters stand for themselves
        {"b'\\x55\\n'",                               Bytes{0x55, 0x0A}},
        {"\\x55\\x8B",                                Bytes{0x55, 0x8B}},           // mask form's bytes
        {"db 10,20",                                  Bytes{10, 20}},               // NASM's bare numbers are decimal
        {"DB 0Ah, 0x14",                              Bytes{10, 20}},
        {"db 90 C3",                                  Bytes{0x90, 0xC3}},
        {"DB 90 C3",                                  Bytes{0xDB, 0x90, 0xC3}},     // upper case: hex text
        {"Db 0x90",                                   Bytes{0x90}},
        {"#$90#195",                                  Bytes{0x90, 195}},
        {"kAA=",                                      std::nullopt},                // base64 only when asked for
        {"ABCD",                                      Bytes{0xAB, 0xCD}},
        {"C7 C",                                      std::nullopt},
        {"{256}",                                     std::nullopt},
        {"0x100",                                     std::nullopt},
        {"mov eax,1",                                 std::nullopt},
        {"\"\\q\"",                                   std::nullopt},
        {"\"\\x4\"",                                  std::nullopt},
        {"1,,2",                                      std::nullopt},
        {"#$GG",                                      std::nullopt},
        // clang-format on
    };
    // The text is printed in quotes so that whitespace shows in failures.
    for (const Case& c : cases) EXPECT_EQ(readAnyBytes(c.text), c.bytes) << "\"" << c.text << "\"";
}

// The offset points at the first bad character, not at the token: "C7 C" fails at 3, where the
// unpaired digit starts, and "{1, 300}" fails at 4, where 300 begins.
TEST(ByteFormats, AnyReaderNamesTheFirstUnreadableCharacter) {
    struct Case {
        string text;
        size_t at;  // offset of the first character that could not be read
    } cases[] = {
        // clang-format off
        // text                     at
        {"zz 90",                   0},
        {"  zz 90",                 2},
        {"90 zz",                   3},
        {"kAA=",                    0},
        {"C7 C",                    3},           // an unpaired digit
        {"C7 C0 x",                 6},
        {"mov eax,1",               0},           // a comma makes it a list: "mov" is no number
        {"0x90 0x1G0",              5},
        {"0x90, 0x100",             6},
        {"1,,2",                    2},
        {"{1, 2",                   5},           // no closing brace: the end
        {"{1, 300}",                4},
        {"\"\\x55\\q\"",          5},           // unknown escape
        {"b'\\x5'",                2},
        {"db 90 zz",                6},
        {"#$90#$GG",                4},
        {"Zm9vYmFy",                0},
        // clang-format on
    };
    for (const Case& c : cases) {
        // A value no case expects, so a reader that left at unwritten on failure would be caught.
        size_t at = 12345;
        EXPECT_FALSE(readAnyBytes(c.text, &at)) << c.text;
        EXPECT_EQ(at, c.at) << c.text;
    }
    size_t at = 0;
    // On success, at is the length of the text: 7 for " 90 C3 ".
    EXPECT_TRUE(readAnyBytes(" 90 C3 ", &at));
    EXPECT_EQ(at, 7u);
    // Base64 is read when named.
    EXPECT_EQ(readBytes(ByteFormat::Base64, "kAA="), (Bytes{0x90, 0x00}));
}

// Addresses are hex by default and counts decimal, and both take 0x and trim spaces. "FFFFFFFF" is
// no count, since it is not decimal. "100000000" fits as a decimal count but exceeds 32 bits as
// hex. "4294967296" exceeds 32 bits either way.
TEST(NumberText, AddressesAreHexCountsDecimal) {
    struct Case {
        string text;
        std::optional<uint32_t> address, count;
    } cases[] = {
        // clang-format off
        // text            as address        as count
        {"401000",         0x401000u,        401000u},
        {"0x401000",       0x401000u,        0x401000u},
        {" 0XfF ",         0xFFu,            0xFFu},
        {"10",             0x10u,            10u},
        {"FFFFFFFF",       0xFFFFFFFFu,      std::nullopt},
        {"100000000",      std::nullopt,     100000000u},
        {"4294967296",     std::nullopt,     std::nullopt},
        {"",               std::nullopt,     std::nullopt},
        {"0x",             std::nullopt,     std::nullopt},
        {"-1",             std::nullopt,     std::nullopt},
        {"12g",            std::nullopt,     std::nullopt},
        // clang-format on
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseHexAddress(c.text), c.address) << c.text;
        EXPECT_EQ(parseCount(c.text), c.count) << c.text;
    }
}

}  // namespace
}  // namespace kovrel::app
