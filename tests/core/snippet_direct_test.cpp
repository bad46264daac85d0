// Snippets take shorter ways (without labels one pass, commands that need no reading
// straight to the engine, moved jumps written again without it). They must give what the full
// way gives: the same bytes, listing and errors, on the corpus's own listing and on
// statements at the edges of those ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/plain_command.h"
#include "core/snippet.h"
#include "core/snippet_program.h"
#include "tests/support/corpus.h"

namespace {

using kovrel::core::assembleSnippet;
using kovrel::core::Snippet;
using kovrel::core::SnippetOptions;

constexpr size_t kCorpusLines = 20000;

Snippet run(const std::string& text, uint32_t base, bool shortest, bool direct) {
    VB_SetOptions(0, 0, 0, 1);
    SnippetOptions options;
    options.base = base;
    options.shortest = shortest;
    options.direct = direct;
    return assembleSnippet(AssembleWith, text, options);
}

void expectSame(const std::string& text, uint32_t base, bool shortest) {
    const Snippet direct = run(text, base, shortest, true);
    const Snippet full = run(text, base, shortest, false);
    SCOPED_TRACE(text.substr(0, 200));
    ASSERT_EQ(direct.error.has_value(), full.error.has_value());
    if (full.error) {
        EXPECT_EQ(direct.error->line, full.error->line);
        EXPECT_EQ(direct.error->offset, full.error->offset);
        EXPECT_EQ(direct.error->message, full.error->message);
        EXPECT_EQ(direct.error->lineText, full.error->lineText);
        EXPECT_EQ(direct.error->statement, full.error->statement);
        return;
    }
    EXPECT_EQ(direct.code, full.code);
    EXPECT_EQ(direct.passes, full.passes);
    ASSERT_EQ(direct.lines.size(), full.lines.size());
    for (size_t i = 0; i < full.lines.size(); ++i) {
        EXPECT_EQ(direct.lines[i].address, full.lines[i].address) << i;
        EXPECT_EQ(direct.lines[i].offset, full.lines[i].offset) << i;
        EXPECT_EQ(direct.lines[i].size, full.lines[i].size) << i;
        EXPECT_EQ(direct.lines[i].text, full.lines[i].text) << i;
        EXPECT_EQ(direct.lines[i].line, full.lines[i].line) << i;
    }
    ASSERT_EQ(direct.labels.size(), full.labels.size());
}

// The engine's listing of the corpus, as the command line's benchmark feeds it.
std::vector<std::string> corpusListing() {
    VB_SetOptions(0, 0, 0, 1);
    std::vector<std::string> lines;
    DisasmRecord record;
    for (const auto& chunk : kovrel::testing::loadDefaultCorpus()) {
        for (size_t at = 0; at < chunk.size() && lines.size() < kCorpusLines;) {
            const int n =
                Disasm(chunk.data() + at, static_cast<unsigned>(chunk.size() - at), 0x401000, &record, 1 << 20);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
            if (record.errorCode == 0) lines.emplace_back(record.commandText);
        }
    }
    return lines;
}

TEST(SnippetDirect, CorpusListingMakesTheSameBytesBothWays) {
    const std::vector<std::string> lines = corpusListing();
    ASSERT_GE(lines.size(), kCorpusLines) << "corpus missing";
    // Lines the engine rejects would end the whole snippet; keep those it takes.
    std::string text;
    char error[256];
    AsmModel model;
    size_t plain = 0, kept = 0;
    for (const std::string& line : lines) {
        if (AssembleWith(line.c_str(), 0, &model, 0, 0, error, AsmAnyAddress | AsmBareNames32) <= 0) continue;
        text += line + "\n";
        ++kept;
        plain += kovrel::core::isPlainCommand(line);
    }
    // Most listing lines must take the short way, or it saves nothing.
    EXPECT_GT(plain * 10, kept * 9) << plain << " of " << kept;
    // With labels: many passes, the same lines read or not.
    const std::string labelled = "start: jmp done\n" + text + "jmp start\ncall start\ndone: ret\n";
    for (const bool shortest : {true, false}) {
        expectSame(text, 0, shortest);
        expectSame(text, 0x401000, shortest);
        expectSame(labelled, 0x401000, shortest);
    }
}

// Later passes write a moved jump's distance again without the engine while its form stays;
// the full way asks the engine every time. Gaps around the reach of a short jump, forward and
// backward, in both modes.
TEST(SnippetDirect, MovedJumpsMakeWhatTheEngineMakes) {
    // Short-only jumps go to the next block, which they always reach.
    const std::string_view kinds[] = {"jmp", "jz", "call", "jnz near", "mov eax,", "jmp short", "jecxz", "loop"};
    constexpr size_t kShortOnly = 5;
    std::string text;
    uint32_t seed = 12345;
    auto next = [&](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    constexpr uint32_t kBlocks = 60;
    for (uint32_t k = 0; k < kBlocks; ++k) {
        const size_t kind = next(std::size(kinds));
        const uint32_t target = kind >= kShortOnly ? k + 1 : next(kBlocks);
        text += 'L';
        text += std::to_string(k);
        text += ": ";
        text += kinds[kind];
        text += " L";
        text += std::to_string(target);
        text += "\ntimes ";
        text += std::to_string(0x38 + next(0x10));
        text += " nop\n";
    }
    text += 'L';
    text += std::to_string(kBlocks);
    text += ": ret\n";
    for (const bool shortest : {true, false}) {
        for (const int bits : {32, 64}) {
            SnippetOptions options;
            options.base = 0x401000;
            options.shortest = shortest;
            options.bits = bits;
            options.direct = true;
            const Snippet direct = assembleSnippet(AssembleEx, text, options);
            options.direct = false;
            const Snippet full = assembleSnippet(AssembleEx, text, options);
            ASSERT_FALSE(full.error) << full.error->message;
            ASSERT_FALSE(direct.error) << direct.error->message;
            EXPECT_GT(full.passes, 2);
            EXPECT_EQ(direct.passes, full.passes);
            EXPECT_EQ(direct.code, full.code) << bits << " " << shortest;
        }
    }
}

TEST(SnippetDirect, PlainCommandsAreCommandsWithoutSlots) {
    // What the classifier lets through, the reader must read as a command given as written.
    std::vector<std::string> statements = corpusListing();
    statements.resize(std::min<size_t>(statements.size(), 5000));
    for (const char* s : {"mov eax, [ebx+4]", "push dword 5", "jmp 0010:00401000", "mov eax, fs:[0]", "rep movsb",
                          "mov eax, [fs:0]", "mov eax, 12G", "lea eax, [eax*4-8]", "mov eax, foo", "es: movsb",
                          "x: nop", "db 1", "fxch st(2)", "fucomi st(0),st(3)", "mov eax, (1,2)"}) {
        statements.emplace_back(s);
    }
    for (const std::string& s : statements) {
        if (!kovrel::core::isPlainCommand(s)) continue;
        kovrel::core::SnippetError error;
        const std::optional<kovrel::core::Program> program = kovrel::core::readProgram(s, error, false);
        ASSERT_TRUE(program) << s << ": " << error.message;
        ASSERT_EQ(program->statements.size(), 1u) << s;
        EXPECT_TRUE(program->labels.empty()) << s;
        const kovrel::core::Statement& st = program->statements[0];
        EXPECT_EQ(st.kind, kovrel::core::StatementKind::Command) << s;
        EXPECT_TRUE(st.command().slots().empty()) << s;
        EXPECT_FALSE(st.dependsOnPlace) << s;
        EXPECT_EQ(st.repeat(), nullptr) << s;
    }
}

TEST(SnippetDirect, StatementsAtTheEdgeGiveTheSameResultBothWays) {
    // clang-format off
    const char* const cases[] = {
        "fstp st(0)", "fxch st(1)", "fucomip st(0),st(1)", "fld st(1+1)", "fld (st1)", "mov eax, (1)",
        "mov eax, ()", "mov eax, (", "mov eax, )", "mov eax, [eax+(4)]", "mov eax, ([eax])", "mov eax, (eax), 1",
        "push (ebx", "fadd st(0),(5)", "mov eax, (1,2)",
        "mov eax, 1+2", "mov eax, [ebx+4*2]", "mov eax, [ebx+-4]", "mov eax, -1", "mov eax, - 1",
        "push dword 5", "push dword 2+3", "jmp short 5", "jmp short 5+1", "mov eax, [eax,ebx]",
        "mov eax, [[eax]]", "mov eax, [eax", "mov eax, eax]", "lea eax, [eax*4+8]", "lea eax, [8+eax*4]",
        "lea eax, [eax*4+8+4]", "mov eax, fs:[0]", "mov eax, [fs:0]", "mov eax, [fs:1+1]",
        "jmp 0010:00401000", "mov eax, foo", "mov eax, [foo+4]", "mov eax, 12G", "mov eax, [ebx+12G]",
        "mov eax, 12G+1", "times 2 nop", "TIMES 2 NOP", "db 1,2", "DD 5", "align 4", "mov eax, $",
        "mov eax, $$", "nop | nop | ret", "mov eax, 0FFFFFFFF | mov eax, ecx", "x: nop", "nop\nx: jmp x",
        "mov al, 'a'", "mov eax, (3)", "mov eax, .x", "rep movsb", "lock add dword [eax], 1",
        "fld st(1)", "call dword ptr [eax+8]", "mov eax,[ebx]", "mov eax, 1 ; comment", "  \r\n\r\n",
        "", "bad command", "nop\nbad command\nnop", "mov eax, [ebx+1]\nmov eax, 1+\nnop", "1234",
        "[eax]", "mov eax, 100000000", "mov eax, 10.", "mov eax, 0x10", "mov eax, 10h", "jmp 401000",
        "call 401005 | jz 401000 | loop 401000", "loop 500000", "jmp short 500000",
        "mov eax, 1 | times 3 db $-$$ | nop", "dd $ | jmp $", "es: movsb", "mov eax, dword ptr ds:[esi+edi*2+10]",
        "movzx eax, byte ptr [eax]", "mov eax, 1\tdup", "cmp eax,\t-80", "sub esp, 0C", "push -1",
        "mov ax, word ptr [bp+si]", "a:", "mov eax, [ebx-eax]", "mov eax, ebx-", "add eax, ,",
        "times 0FFFFFFF db 1",
    };
    // clang-format on
    // The same statements in a snippet with labels, where a name may be one.
    const char* const labelled[] = {
        "x: mov eax, x",
        "x: mov eax, [x+4]",
        "x: jmp x",
        "x: mov eax, foo",
        "x: mov eax, [foo]",
        "eax: nop",
        "x: nop | mov eax, [ebx+x]",
        "x: push dword x",
        "a: fstp st(0) | jmp a",
        "x: mov eax, X",
        "x: mov eax, 12G",
        "x:\nmov eax, ebx]",
        "L1: jmp L2\nL2: call L1",
        "st: fld st(1)",
        "x: fld x(1)",
        "x: mov eax, [ebx+foo*4]",
        "x: lea eax, [x*4]",
        "x: jmp short x | mov eax, foo",
        "x: mov x, 1",
        "x: movsb | rep x",
    };
    for (const char* text : labelled) {
        for (const bool shortest : {true, false}) expectSame(text, 0x401000, shortest);
    }
    for (const char* text : cases) {
        for (const uint32_t base : {0u, 0x401000u}) {
            expectSame(text, base, true);
            expectSame(text, base, false);
        }
    }
    // Running past the end of the address space, with and without the reader.
    expectSame("nop\nnop\nnop\nmov eax, 1\nnop", 0xFFFFFFF8u, true);
    expectSame("nop\ntimes 3 nop\nmov eax, 1\nnop", 0xFFFFFFF8u, true);
    expectSame("nop\nmov eax, $\nmov eax, 1\nnop", 0xFFFFFFF8u, true);
}

}  // namespace
