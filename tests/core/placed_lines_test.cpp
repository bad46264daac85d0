// Lines that carry their own address, as disasm writes them, read back for assembling; and
// their assembly, each at its own address, with the snippet lines between.
#include "core/placed_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace kovrel::core {
namespace {

using std::string;

// Each row reads one line at the given bits and checks its form. For a good line it also checks
// the address, the text and the text's column; for a bad one, the message and its column. Bad
// lines keep the form they were taken for: a listing-shaped or JSON line that fails is still
// Listing or Json, not Snippet.
TEST(PlacedLines, ReadsListingAndJsonLines) {
    const struct {
        string line;
        int bits;
        LineForm form;
        uint64_t address;
        string text;
        // The column where the text starts. In "00401000  E8 2F 02 00 00        CALL 00401234",
        // eight address digits, two blanks, fourteen bytes characters and eight blanks put CALL at
        // 32. In a JSON line it is the first character inside the "text" string: 30 in the first
        // JSON row, 9 for the escaped "a\"b".
        size_t textOffset;
        string error;  // "" none
        // Where a fault starts. A bad bytes column reports 10, just past the address and its two
        // blanks. A missing command or a single blank after "90" reports 12, where the bytes end.
        // A bad JSON "address" value reports 1, where its key opens. A missing member, or an
        // address out of reach in a listing line, reports 0.
        size_t errorOffset;
    } cases[] = {
        // clang-format off
        // line                                                     bits form              address           text                    at  error                                                    at
        {"00401000  E8 2F 02 00 00        CALL 00401234",           32,  LineForm::Listing, 0x401000,        "CALL 00401234",        32, "",                                                      0},
        {"00401000  8D C0  LEA EAX,EAX  ; Illegal use of register", 32,  LineForm::Listing, 0x401000,        "LEA EAX,EAX  ; Illegal use of register", 17, "",                           0},
        {"  0040100A  90  NOP",                                     32,  LineForm::Listing, 0x40100A,        "NOP",                  16, "",                                                      0},
        {"0000000140001000  48 8B 05 10 00 00 00  MOV RAX,[RIP+10]", 64, LineForm::Listing, 0x140001000,     "MOV RAX,[RIP+10]",     40, "",                                                      0},
        {"00000010  B801000000        mov eax,0x1",                 32,  LineForm::Listing, 0x10,            "mov eax,0x1",          28, "",                                                      0},
        {"{\"address\":\"00401000\",\"text\":\"NOP\"}",                 32,  LineForm::Json,    0x401000,        "NOP",                  30, "",                                                      0},
        {"{\"text\":\"a\\\"b\",\"address\":16}",                       32,  LineForm::Json,    0x10,            "a\"b",                 9,  "",                                                      0},
        {"{\"address\":\"0x140001000\",\"text\":\"ret\"}",             64,  LineForm::Json,    0x140001000,     "ret",                  33, "",                                                      0},
        // Not placed: snippet lines stay as they are.
        {"nop",                                                     32,  LineForm::Snippet, 0,               "nop",                  0,  "",                                                      0},
        {"deadbeef: nop",                                           32,  LineForm::Snippet, 0,               "deadbeef: nop",        0,  "",                                                      0},
        {"0401000  90  NOP",                                        32,  LineForm::Snippet, 0,               "0401000  90  NOP",     0,  "",                                                      0},
        {"",                                                        32,  LineForm::Snippet, 0,               "",                     0,  "",                                                      0},
        // Malformed: the message and where.
        {"00401000  ZZ  NOP",                                       32,  LineForm::Listing, 0,               "",                     0,  "the bytes column holds hex bytes (\"E8 2F 02 00 00\")", 10},
        {"00401000  9  NOP",                                        32,  LineForm::Listing, 0,               "",                     0,  "the bytes column holds hex bytes (\"E8 2F 02 00 00\")", 10},
        {"00401000  90",                                            32,  LineForm::Listing, 0,               "",                     0,  "a listing line has a command",                          12},
        {"00401000  90 NOP",                                        32,  LineForm::Listing, 0,               "",                     0,  "two blanks part the bytes from the command",            12},
        {"00401000    ",                                            32,  LineForm::Listing, 0,               "",                     0,  "a listing line has bytes after its address",            12},
        {"0000000140001000  90  NOP",                               32,  LineForm::Listing, 0,               "",                     0,  "the address lies past FFFFFFFF, out of 32-bit code's reach", 0},
        {"{\"address\":\"00401000\"}",                               32,  LineForm::Json,    0,               "",                     0,  "the object has no \"text\" string",                     0},
        {"{\"address\":\"00401000\",\"text\":5}",                     32,  LineForm::Json,    0,               "",                     0,  "the object has no \"text\" string",                     0},
        {"{\"text\":\"nop\"}",                                        32,  LineForm::Json,    0,               "",                     0,  "the object has no \"address\"",                         0},
        {"{\"address\":\"zz\",\"text\":\"nop\"}",                       32,  LineForm::Json,    0,               "",                     0,  "\"address\" takes a hex address (\"00401000\")",        1},
        {"{\"address\":-5,\"text\":\"nop\"}",                          32,  LineForm::Json,    0,               "",                     0,  "\"address\" takes a hex address (\"00401000\")",        1},
        {"{\"address\":\"100000000\",\"text\":\"nop\"}",                32,  LineForm::Json,    0,               "",                     0,  "the address lies past FFFFFFFF, out of 32-bit code's reach", 1},
        // clang-format on
    };
    // The snippet rows show what is not placed: a seven-digit address, an address followed by a
    // colon, and an empty line all come back whole, at address 0 and column 0.
    for (const auto& c : cases) {
        const PlacedLine got = readPlacedLine(c.line, c.bits);
        EXPECT_EQ(got.form, c.form) << c.line;
        // value_or("") lets a line with no error match the "" that the error-free rows hold.
        EXPECT_EQ(got.error.value_or(""), c.error) << c.line;
        // The address, text and column are only checked when no error is expected; with an error,
        // only its column is checked.
        if (c.error.empty()) {
            EXPECT_EQ(got.address, c.address) << c.line;
            EXPECT_EQ(got.text, c.text) << c.line;
            EXPECT_EQ(got.textOffset, c.textOffset) << c.line;
        } else {
            EXPECT_EQ(got.errorOffset, c.errorOffset) << c.line;
        }
    }
    // A JSON line that does not parse says where the reader stopped.
    const PlacedLine cut = readPlacedLine("{\"address\":\"00401000\",\"text\":\"nop\"", 32);
    // The line stops before its closing brace, and 34 is the line's whole length, so the error
    // points at its end.
    ASSERT_TRUE(cut.error);
    EXPECT_TRUE(cut.error->starts_with("not a JSON line: ")) << *cut.error;
    EXPECT_EQ(cut.errorOffset, 34u);
    // A number past what any JSON number type holds fails as a whole line (found by fuzzing).
    const PlacedLine huge = readPlacedLine("  {\"address\":4E9841,\"text\":\"ret\"}", 32);
    // A JSON number that no number type can hold fails before any member is looked at.
    ASSERT_TRUE(huge.error);
    EXPECT_EQ(*huge.error, "not a JSON line: number overflow parsing '4E9841'");
    // Offset 2 is where the object opens, past the two leading blanks, and not at the number,
    // which starts at 13.
    EXPECT_EQ(huge.errorOffset, 2u);
}

// Each placed line's text goes to the assembler at its own address; snippet lines follow the
// code before them, as one run; errors come back with the source line and column.
TEST(PlacedLines, AssemblesEachAtItsAddress) {
    // One record per call the fake assembler received: the text it was given and the base it was
    // asked to place that text at.
    struct Call {
        string text;
        uint64_t base;
    };
    std::vector<Call> calls;
    // Two bytes per line of the text given, or an error on "bad" at its column.
    const SnippetAssembler fake = [&](std::string_view text, const SnippetOptions& options) {
        calls.push_back({string(text), options.base});
        Snippet s;
        size_t line = 1;
        // start <= text.size() keeps a final empty line, so "a\n" is two lines and "" is one.
        for (size_t start = 0; start <= text.size(); ++line) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view one = text.substr(start, end - start);
            if (const size_t bad = one.find("bad"); bad != std::string_view::npos) {
                // Clearing s drops the lines and code gathered before the bad line, so a failed
                // snippet carries only its error.
                s = {};
                s.error = SnippetError{line, bad, "bad here", string(one), {}};
                return s;
            }
            // In order: the line's address, its offset in the code, its size of 2, its text and
            // its line number within this call.
            s.lines.push_back({options.base + s.code.size(), s.code.size(), 2, string(one), line});
            s.code.push_back(0x90);
            s.code.push_back(0x90);
            start = end + 1;
        }
        return s;
    };
    SnippetOptions options;
    options.base = 0x400000;
    // The source holds two snippet lines, a listing line, a JSON line and a last snippet line. The
    // listing line's bytes column "90" is not passed on; only its text "X" is.
    const Snippet s =
        assemblePlaced(fake, "a\nb\n00401000  90  X\n{\"address\":\"00402000\",\"text\":\"Y\"}\nc", options);
    ASSERT_FALSE(s.error);
    // Four calls: the leading run "a\nb", each placed line alone, and the trailing run "c".
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].text, "a\nb");
    EXPECT_EQ(calls[0].base, 0x400000u);
    EXPECT_EQ(calls[1].text, "X");
    EXPECT_EQ(calls[1].base, 0x401000u);
    EXPECT_EQ(calls[2].text, "Y");
    EXPECT_EQ(calls[2].base, 0x402000u);
    EXPECT_EQ(calls[3].text, "c");
    // "c" follows Y's two bytes at 0x402000, so it starts at 0x402002. It does not start where the
    // first run ended at 0x400004.
    EXPECT_EQ(calls[3].base, 0x402002u);
    ASSERT_EQ(s.lines.size(), 5u);
    const uint64_t addresses[] = {0x400000, 0x400002, 0x401000, 0x402000, 0x402002};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(s.lines[i].address, addresses[i]);
        // The line numbers are the source's 1 to 5, even though each call counted its own lines
        // from 1.
        EXPECT_EQ(s.lines[i].line, i + 1);
        // The offsets run 0, 2, 4, 6, 8 however far the addresses jump, so the code holds the five
        // pieces back to back.
        EXPECT_EQ(s.lines[i].offset, 2 * i);
    }
    EXPECT_EQ(s.code.size(), 10u);

    // Without placed lines the text goes through whole.
    calls.clear();
    // A blank line inside a run stays part of that run.
    EXPECT_FALSE(assemblePlaced(fake, "a\n\nb", options).error);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "a\n\nb");

    // Errors: in a run, its line in the source; in a placed line, the column in the source line.
    const struct {
        string text;
        size_t line, offset;
    } errors[] = {
        // clang-format off
        {"00401000  90  X\na\nbad",                    3, 0},
        {"a\n00401000  90  X bad",                     2, 16},
        {"a\n{\"address\":\"00401000\",\"text\":\"a bad\"}", 2, 32},
        // clang-format on
    };
    for (const auto& e : errors) {
        const Snippet failed = assemblePlaced(fake, e.text, options);
        ASSERT_TRUE(failed.error) << e.text;
        // A failure returns no code or lines, not even those from the calls that succeeded before
        // it.
        EXPECT_TRUE(failed.code.empty() && failed.lines.empty());
        EXPECT_EQ(failed.error->line, e.line) << e.text;
        EXPECT_EQ(failed.error->offset, e.offset) << e.text;
    }
}

}  // namespace
}  // namespace kovrel::core
