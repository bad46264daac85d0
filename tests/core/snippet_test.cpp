// The snippet layer's own behaviour: listing and label table, errors with line and column,
// relaxation that never settles, the size limits and the processor mode.
#include <gtest/gtest.h>

#include <string>

#include "core/snippet.h"
#include "tests/support/hex_bytes.h"

namespace {

using kovrel::core::assembleSnippet;
using kovrel::core::Snippet;
using kovrel::core::SnippetOptions;

// Calls VB_SetOptions with the same arguments before every assembly, so each case starts from the
// same engine options whatever an earlier test set; bits stays at its default, which AssembleWith
// accepts.
Snippet run(const std::string& text, uint32_t base = 0, bool shortest = true) {
    VB_SetOptions(0, 0, 0, 1);
    SnippetOptions options;
    options.base = base;
    options.shortest = shortest;
    return assembleSnippet(AssembleWith, text, options);
}

// Callers must keep offset + size within s.code. The four-byte buffer holds a leading space, two
// digits and the terminator; only the first byte goes without a space, so bytes 0x75 and 0xFD read
// "75 FD".
std::string hex(const Snippet& s, size_t offset, size_t size) {
    std::string out;
    char two[4];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, i ? " %02X" : "%02X", s.code[offset + i]);
        out += two;
    }
    return out;
}

TEST(Snippet, ListsEveryStatementWithAddressBytesTextAndLine) {
    const Snippet s =
        run("start:  mov ecx, 10.   ; count\nagain:  dec ecx | jnz again\n\nmsg: db \"hi\", 0\n  align 4", 0x401000);
    ASSERT_FALSE(s.error) << s.error->message;
    struct Row {
        uint32_t address;
        const char* bytes;
        const char* text;
        size_t line;
    };
    const Row rows[] = {
        {0x401000, "B9 0A 00 00 00", "mov ecx, 10.", 1},
        {0x401005, "49", "dec ecx", 2},
        {0x401006, "75 FD", "jnz again", 2},
        {0x401008, "68 69 00", "db \"hi\", 0", 4},
        {0x40100B, "90", "align 4", 5},
    };
    // The exact count shows that the blank line and the comment produce no rows.
    ASSERT_EQ(s.lines.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(s.lines[i].address, rows[i].address) << i;
        EXPECT_EQ(hex(s, s.lines[i].offset, s.lines[i].size), rows[i].bytes) << i;
        EXPECT_EQ(s.lines[i].text, rows[i].text) << i;
        EXPECT_EQ(s.lines[i].line, rows[i].line) << i;
    }
    // Labels come in definition order: start, again, msg.
    ASSERT_EQ(s.labels.size(), 3u);
    EXPECT_EQ(s.labels[0].name, "start");
    EXPECT_EQ(s.labels[2].name, "msg");
    EXPECT_EQ(s.labels[2].address, 0x401008u);
    EXPECT_EQ(s.labels[2].line, 4u);
}

TEST(Snippet, LocalLabelsBelongToTheLastGlobalOne) {
    // Each ".x" takes the name of the last global label before it, becoming f.x and then g.x.
    // "f.x" reaches into the other scope by its full name, while the bare ".x" on the last line
    // resolves to g.x.
    const Snippet s = run("f: nop\n.x: nop\ng: nop\n.x: jmp f.x\n jmp .x");
    ASSERT_FALSE(s.error) << s.error->message;
    ASSERT_EQ(s.labels.size(), 4u);
    EXPECT_EQ(s.labels[1].name, "f.x");
    EXPECT_EQ(s.labels[3].name, "g.x");
    EXPECT_EQ(hex(s, 3, 4), "EB FC EB FC");  // jmp 1 from 3, jmp 3 from 5
}

TEST(Snippet, SettlesInOnePassWithoutForwardReferences) {
    // With only backward references every size is known on the first pass. A forward jump needs a
    // second pass to confirm the size guessed for a label not yet seen.
    EXPECT_EQ(run("a: nop | jmp a | dd a").passes, 1);
    EXPECT_EQ(run("jmp a | a: nop").passes, 2);
}

TEST(Snippet, FirstFormKeepsTheEnginesFirstEncoding) {
    // With shortest off the engine's first candidate is kept: the 6-byte C7 form instead of the
    // 5-byte B8 form.
    EXPECT_EQ(hex(run("mov eax, 1", 0, false), 0, 6), "C7 C0 01 00 00 00");
    EXPECT_EQ(hex(run("mov eax, 1", 0, true), 0, 5), "B8 01 00 00 00");
    // At address 0 the distance is filled in; too far for one byte takes the long form.
    const Snippet far = run("jmp x | times 90 nop | x: nop", 0, false);
    ASSERT_FALSE(far.error) << far.error->message;
    // times 90 makes 0x90 = 144 nops. x is at 5 + 0x90, so the distance from the end of the 5-byte
    // jump is 0x90. That exceeds 127, so the 2-byte form cannot reach.
    EXPECT_EQ(hex(far, 0, 5), "E9 90 00 00 00");
    EXPECT_EQ(hex(run("jmp x | x: nop", 0, false), 0, 2), "EB 00");
}

TEST(Snippet, DistanceWordsStandBeforeALabel) {
    const Snippet s = run("jmp long x | jmp short x | jmp x | x: ret");
    ASSERT_FALSE(s.error) << s.error->message;
    // long and short override the choice. The jumps sit at 0, 5 and 7, and x at 9. Distances: 9 -
    // 5 = 4 (E9 04), 9 - 7 = 2 (EB 02) and 9 - 9 = 0, where the bare jump picks the short form EB
    // 00.
    EXPECT_EQ(hex(s, 0, s.code.size()), "E9 04 00 00 00 EB 02 EB 00 C3");
}

TEST(Snippet, AlignCountsFromTheRealAddress) {
    const Snippet s = run("nop | align 10 | ret", 0x401003);
    ASSERT_FALSE(s.error) << s.error->message;
    // The nop ends at 0x401004, and align 10 (hex, so 16) pads up to 0x401010, not to a multiple
    // counted from the snippet start. 0x0D bytes plus the ret's one gives 14.
    EXPECT_EQ(s.code.size(), 0x401010u - 0x401003u + 1);
    EXPECT_EQ(s.lines[2].address, 0x401010u);
}

// Each row is one failing snippet. The expected message only needs to appear somewhere in the
// reported one.
struct ErrorCase {
    const char* text;
    size_t line, column;  // column 1-based, in bytes
    const char* message;  // a part of it
};

// clang-format off
const ErrorCase kErrors[] = {
    {"nop\n  jmp nowhere",                      2, 7,  "undefined label nowhere"},
    {"mov eax, [ebx+missing*4]",                1, 15, "undefined label missing"},
    {"dd 1, later+1",                           1, 7,  "undefined label later"},
    {"f: nop\n.x: nop\ng: jmp .x",              3, 8,  "undefined label .x"},
    {"a: nop\nnop | a: ret",                    2, 7,  "label a is defined twice (first on line 1)"},
    {"eax: nop",                                1, 1,  "register or keyword"},
    {"mov eax, (1+2",                           1, 14, "\")\" expected"},
    {"dd 1 +",                                  1, 7,  "value expected"},
    {"dd 1 2",                                  1, 6,  "\",\" or the end"},
    {"db 100",                                  1, 4,  "value 0x100 does not fit in 1 byte"},
    {"db -81",                                  1, 4,  "value -0x81 does not fit in 1 byte"},
    {"dw 10000",                                1, 4,  "does not fit in 2 bytes"},
    {"dd 100000000",                            1, 4,  "does not fit in 4 bytes"},
    {"dd -7/2",                                 1, 4,  "does not fit in 4 bytes"},
    {"mov eax, 1 << 20",                        1, 10, "value 0x100000000 does not fit in 32 bits"},
    {"mov eax, [ebx + 1 << 20]",                1, 17, "does not fit in 32 bits"},
    {"mov al, 100 + 0",                         1, 9,  "Constant does not fit into operand"},
    {"dd 10 / (3 - 3)",                         1, 7,  "division by zero"},
    {"dd 10 % 0",                               1, 7,  "division by zero"},
    {"db \"abc",                                1, 4,  "missing closing quote"},
    {"dd 1.5",                                  1, 6,  "\",\" or the end"},
    {"dd 1G",                                   1, 4,  "bad number 1G"},
    {"dd 0x",                                   1, 4,  "bad number 0x"},
    {"dq 1_0000000000000000",                   1, 4,  "bad number"},
    {"dd 11111111111111111",                    1, 4,  "does not fit in 64 bits"},
    {"mov eax, 'abcdefghi'",                    1, 10, "1 to 8 characters"},
    {"align 3",                                 1, 7,  "power of two"},
    {"times -1 nop",                            1, 7,  "times needs a count"},
    {"times 3",                                 1, 8,  "after the count expected"},
    {"times 2 align 4",                         1, 9,  "cannot be repeated"},
    {"db",                                      1, 3,  "value expected"},
    {"nop\nnop | xyzzy eax",                    2, 13, "Unrecognized command"},
    {"jecxz away | times 80 nop | away: nop",   1, 7,  "short jump out of range"},
    {"back: times 7F nop\nloop back",           2, 6,  "short jump out of range"},
    {"times 10000000 nop",                      1, 7,  "times needs a count from 0 to 4000000h"},
    {"nop\ntimes 2000000 dd 0",                 2, 1,  "more than 64 MiB"},
    {"times 1000000 dd 0 | align 2000000",      1, 22, "more than 64 MiB"},
    {"a: times 3 - (b - a) nop\nb:",            2, 1,  "did not settle after 40 passes"},
};
// clang-format on

TEST(Snippet, ErrorsNameLineAndColumnAndMakeNothing) {
    for (const ErrorCase& c : kErrors) {
        // All cases assemble at base 0x1000 with the run defaults.
        const Snippet s = run(c.text, 0x1000);
        ASSERT_TRUE(s.error) << c.text;
        EXPECT_EQ(s.error->line, c.line) << c.text << ": " << s.error->message;
        // The reported offset is 0-based within the line, so one is added to compare with the
        // 1-based column.
        EXPECT_EQ(s.error->offset + 1, c.column) << c.text << ": " << s.error->message;
        EXPECT_NE(s.error->message.find(c.message), std::string::npos) << c.text << ": " << s.error->message;
        // A failure throws away everything assembled so far: no partial code, listing or labels
        // come back.
        EXPECT_TRUE(s.code.empty() && s.lines.empty() && s.labels.empty()) << c.text;
    }
}

TEST(Snippet, CodeMayNotRunPastTheAddressSpace) {
    // At base FFFFFFFF the first nop fills the last byte and the second would start past it. The
    // following check shows a single nop is accepted.
    const Snippet s = run("nop | nop", 0xFFFFFFFF);
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->message, "the code runs past address FFFFFFFF");
    EXPECT_FALSE(run("nop", 0xFFFFFFFF).error);
    // The first pass fits 256 bytes exactly; the second finds the jump near, and the lines
    // after the label run 3 bytes past the end: the first of them that ends past is named.
    std::string lines = "jmp x\n";
    for (int i = 0; i < 198; ++i) lines += "nop\n";
    lines += "x:\n";
    for (int i = 0; i < 56; ++i) lines += "nop\n";
    const Snippet moved = run(lines, 0xFFFFFF00);
    ASSERT_TRUE(moved.error);
    EXPECT_EQ(moved.error->message, "the code runs past address FFFFFFFF");
    EXPECT_EQ(moved.error->line, 254u);
    EXPECT_EQ(moved.passes, 2);
}

// 64-bit code needs AssembleEx; other modes do not exist.
TEST(Snippet, ModeAndEngineEntry) {
    SnippetOptions options;
    options.bits = 64;
    const Snippet s = assembleSnippet(AssembleWith, "nop", options);
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->line, 0u);
    EXPECT_EQ(s.error->message, "64-bit mode needs the engine's AssembleEx");
    // Both engines reject these widths with the same message, so the width check comes before the
    // check for what the engine can do.
    for (int bits : {16, 0, 63}) {
        options.bits = bits;
        EXPECT_EQ(assembleSnippet(AssembleWith, "nop", options).error->message,
                  "bits must be 32 or 64, not " + std::to_string(bits));
        EXPECT_EQ(assembleSnippet(AssembleEx, "nop", options).error->message,
                  "bits must be 32 or 64, not " + std::to_string(bits));
    }
}

// In 32-bit mode AssembleEx makes what AssembleWith makes: bytes, listing, labels and errors.
TEST(Snippet, AssembleExIn32BitModeIsAssembleWith) {
    // The snippets cover the listing, "$" references, nested expressions, 16-bit operand forms, an
    // undefined label and an out-of-range short jump. At base FFFFFFFF most of them also overflow
    // the address space, so error paths are compared as well.
    const char* snippets[] = {
        "start: mov ecx, 10.\nagain: dec ecx\n jnz again\n jmp start\nmsg: db \"hi\", 0",
        "call 401000 | jmp $ | loop 10 | dd $ - 2",
        "mov eax, [ebx + (1 << 4 | 3)] | dd table - $\ntable: times 2 dw -1 | align 8",
        "pusha | pushf | iret | CALL AX | lgs dx,[edx+45]",
        "jmp nowhere",
        "jecxz away\ntimes 80 nop\naway: ret",
        "nop | nop",
    };
    VB_SetOptions(0, 0, 0, 1);
    for (const char* text : snippets) {
        for (uint64_t base : {uint64_t{0}, uint64_t{0x401000}, uint64_t{0xFFFFFFFF}}) {
            // Both settings of direct are compared, so neither path may make AssembleEx differ
            // from AssembleWith.
            for (bool direct : {true, false}) {
                SnippetOptions options;
                options.base = base;
                options.direct = direct;
                const Snippet with = assembleSnippet(AssembleWith, text, options);
                const Snippet ex = assembleSnippet(AssembleEx, text, options);
                // Code is compared even when both fail, where each is empty. Lines and labels are
                // compared by address only, not by text.
                EXPECT_EQ(ex.code, with.code) << text;
                ASSERT_EQ(ex.error.has_value(), with.error.has_value()) << text;
                if (with.error) {
                    EXPECT_EQ(ex.error->message, with.error->message) << text;
                }
                ASSERT_EQ(ex.lines.size(), with.lines.size()) << text;
                for (size_t i = 0; i < with.lines.size(); ++i) EXPECT_EQ(ex.lines[i].address, with.lines[i].address);
                ASSERT_EQ(ex.labels.size(), with.labels.size()) << text;
                for (size_t i = 0; i < with.labels.size(); ++i) EXPECT_EQ(ex.labels[i].address, with.labels[i].address);
            }
        }
    }
}

TEST(Snippet, BlankAndCommentOnlyLinesMakeNothing) {
    const Snippet s = run("\n ; only a comment\n\t\nnop ; db 1 | ret\n|  |\n");
    ASSERT_FALSE(s.error) << s.error->message;
    ASSERT_EQ(s.lines.size(), 1u);
    EXPECT_EQ(s.lines[0].line, 4u);
    EXPECT_EQ(s.code, std::vector<uint8_t>{0x90});
}

}  // namespace
