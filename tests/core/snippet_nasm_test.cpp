// Snippets against NASM: each source is assembled by the snippet layer and, translated to
// NASM's spelling (numbers as 0x..., one statement per line), by `nasm -f bin` at test time,
// in 32- and 64-bit mode. The bytes must be the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/snippet.h"

namespace {

namespace fs = std::filesystem;
using kovrel::core::assembleSnippet;
using kovrel::core::SnippetOptions;

// One source assembled both by the snippet layer and by NASM; a base above 4 GiB needs the 64-bit
// width.
struct Case {
    const char* name;
    uint64_t base;
    const char* source;  // Kovrel's spelling
    // Rows that leave this out are assembled as 32-bit code with AssembleWith; 64 selects
    // AssembleEx.
    int bits = 32;
};

// clang-format off
const Case kCases[] = {
    {"labels forward and back", 0x401000,
     "start:  mov ecx, 10.\nagain:  dec ecx\n        jnz again\n        jmp start\n  jmp done\nmsg:    db \"hi\", 0\ndone: ret"},
    {"local labels", 0x1000,
     "one: nop\n.x: jmp .x\n jmp two.x\ntwo: nop\n.x: jmp .x\n jmp one.x"},
    {"forward short at 127", 0, "jmp fwd | times 7F nop | fwd: nop"},
    {"forward long at 128", 0, "jmp fwd | times 80 nop | fwd: nop"},
    {"backward short at -128", 0x401000, "back: times 7E nop | jmp back"},
    {"backward long at -129", 0x401000, "back: times 7F nop | jmp back"},
    {"conditional across the boundary", 0x401000, "jz a | times 7D nop | jnz b | a: times 7C nop | b: ret"},
    {"a grown jump pushes another out of reach", 0,
     "jmp a\njmp b\ntimes 7C nop\na: nop\ntimes 2 nop\nb: jmp c\ntimes 7B nop\njmp a\nc: ret"},
    {"loop and jecxz at the edge of their reach", 0x401000,
     "back: times 7E nop | loop back | jecxz back2 | times 7F nop | back2: loope fwd | loopne fwd | times 7C nop | fwd: ret"},
    {"bare names are the 32-bit forms", 0, "pusha | popa | pushf | popf | iret | l: loop l"},
    {"call forward and back", 0x401000, "f: ret | call f | call g | times 200 nop | g: ret"},
    {"times", 0, "times 3 nop | times 2 db 1, 2 | times 0 ret | times 4 dd $"},
    {"align in code", 0, "nop | align 10 | ret | align 4 | align 4 | db 1 | align 8"},
    {"align at a base", 0x401000, "nop | align 10 | ret | align 4 | align 20"},
    {"strings", 0,
     "db \"hi\", 0, 'a;b|c' | dw 'abc' | dd \"abcde\" | dq 'x' | db 'a'+1 | mov eax, 'abcd'"},
    {"every operator", 0x100,
     "dd 7+5, 7-9, 6*7, 64/7, 64 % 7, 1<<1F, 80000000>>4, 0F0&3C, (0F0|0F), 0FF^0F, ~0, -(3), (1<<4|3)\n"
     "dd (1 << 4 | 3), 2*(3+4), 2*3+4, 1+2<<3, (0FF&0F|30), (1|2^3&4), 0-7 % 3, ~(-2)\n"
     "dq 1<<3F, -1, 123456789ABCDEF0\n"
     "mov eax, (end-start)*2 | mov eax, [ebx + (1 << 4 | 3)]\n"
     "start: dw end-start, start-end\nend: dd $-start, $$"},
    {"expressions in operands", 0x401000,
     "jmp code\nmsg: db 1, 2, 3\ntable: dd msg, table, $\n"
     "code: mov eax, msg+4 | mov eax, [ebx+(msg-$$)*2-3] | lea esi, [table+esi*4] | mov eax, [msg]\n"
     "push msg | push 10.-1 | push -(80.) | add eax, 100. | mov al, 0 - 1 | cmp byte [ebx+4-4], 7\n"
     "jmp $ | jmp $+2 | mov eax, $ | mov ecx, table-msg | times 3 jmp $"},
    {"number forms", 0, "dd 10, 10., 0x10, 10h, 0Ah, 0FFh, 0x0FF | mov eax, 0x10 + 10h + 10. + 10"},
    {"data sizes at their limits", 0, "db 0FF, -80 | dw 0FFFF, -8000 | dd 0FFFFFFFF, -80000000"},
    // 64-bit code: addresses past 4 GiB, RIP-relative operands that name labels, 64-bit values.
    {"64: labels forward and back", 0x140001000,
     "start:  mov ecx, 10.\nagain:  dec ecx\n        jnz again\n        jmp start\n  jmp done\nmsg:    db \"hi\", 0\ndone: ret", 64},
    {"64: rip-relative labels", 0x140001000,
     "lea rcx, [rel msg] | mov rax, [rel msg+1] | mov [rel msg], al | call f | jmp f | msg: db 1, 2 | f: ret", 64},
    {"64: forward short at 127", 0x7FF6A0000000, "jmp fwd | times 7F nop | fwd: nop", 64},
    {"64: forward long at 128", 0x7FF6A0000000, "jmp fwd | times 80 nop | fwd: nop", 64},
    {"64: backward long at -129", 0x140001000, "back: times 7F nop | jmp back", 64},
    {"64: wide values", 0x140001000,
     "start: mov rax, 1122334455667788 | mov rax, start | dq start, $, end - start | push r12 | pop r12 | end: ret", 64},
    {"64: registers of 64-bit code", 0,
     "mov r8d, [rbx + (1 << 4 | 3)] | lea rsi, [table + 8] | add r15, 7F | table: dd 1 | align 8 | dq -1", 64},
};
// clang-format on

// Numbers to NASM's spelling (NASM reads plain digits as decimal), outside quotes.
std::string nasmNumbers(const std::string& text) {
    // Group 1 requires the number to start the text or follow a character that is not a word
    // character, dot or $, so digits inside names such as l12 or .x are left alone. Group 2 is
    // either 0x-hex or a run starting with a digit, with an optional . or h suffix. The lookahead
    // stops a match that runs into a name.
    static const std::regex number(R"((^|[^\w.$])(0[xX][0-9a-fA-F]+|[0-9][0-9a-fA-F]*(\.|[hH])?)(?![\w.]))");
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // Quoted text is copied unchanged, so 'a;b|c' and "abcde" keep their characters.
        if (text[i] == '"' || text[i] == '\'') {
            const size_t close = text.find(text[i], i + 1);
            out += text.substr(i, close + 1 - i);
            i = close + 1;
            continue;
        }
        // Only the text up to the next quote goes through the regex.
        size_t next = text.find_first_of("\"'", i);
        if (next == std::string::npos) next = text.size();
        const std::string part = text.substr(i, next - i);
        std::string converted;
        auto begin = std::sregex_iterator(part.begin(), part.end(), number);
        size_t at = 0;
        for (auto it = begin; it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            // Group 2 starts after the character matched by group 1, so that character is copied
            // along with the text before it.
            const size_t digits = static_cast<size_t>(m.position(2));
            converted += part.substr(at, digits - at);
            std::string n = m[2].str();
            if (n.starts_with("0x") || n.starts_with("0X")) {
                converted += n;
            } else if (n.ends_with('.')) {
                converted += n.substr(0, n.size() - 1);
            } else {
                // Every other number is hex: 7F becomes 0x7F and 0FFh becomes 0x0FF.
                if (n.ends_with('h') || n.ends_with('H')) n.pop_back();
                converted += "0x" + n;
            }
            // Resumes after the digits and any suffix, so the h or dot is not copied again.
            at = digits + m[2].length();
        }
        converted += part.substr(at);
        out += converted;
        i = next;
    }
    return out;
}

// One statement per line: "|" outside parentheses and quotes starts a new one.
std::string nasmSource(const Case& c) {
    // Depth and quote state keep '|' as a character where it is an operator, as in (0F0|0F), or
    // where it is text, as in 'a;b|c'.
    std::string out;
    int depth = 0;
    char quote = 0;
    for (const char ch : std::string(c.source)) {
        if (quote) {
            // Only the quote character that opened the string closes it.
            quote = ch == quote ? 0 : quote;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '(') {
            ++depth;
        } else if (ch == ')') {
            --depth;
        } else if (ch == '|' && depth == 0) {
            out += '\n';
            continue;
        }
        out += ch;
    }
    std::ostringstream header;
    // The base is written in hex after 0x, for example org 0x401000.
    header << "bits " << c.bits << "\norg 0x" << std::hex << c.base << "\n";
    // The header is added after conversion because nasmNumbers would turn "bits 32" into "bits
    // 0x32".
    return header.str() + nasmNumbers(out) + "\n";
}

// Assembles in a fresh temporary directory and returns the output bytes, or an empty string when
// the directory or nasm fails. NASM's stderr is returned in messages either way.
std::string nasmBytes(const std::string& source, std::string& messages) {
    char dir[] = "/tmp/kovrel_snippet_nasm_XXXXXX";
    if (!mkdtemp(dir)) return "";
    const fs::path base = dir;
    std::ofstream(base / "in.asm") << source;
    const std::string command = "nasm -f bin -o " + (base / "out.bin").string() + " " + (base / "in.asm").string() +
                                " 2>" + (base / "err.txt").string();
    // stderr goes to err.txt, so the message is kept even when nasm exits with an error.
    const int status = std::system(command.c_str());
    std::ifstream err(base / "err.txt");
    messages.assign(std::istreambuf_iterator<char>(err), {});
    std::string bytes;
    if (status == 0) {
        std::ifstream in(base / "out.bin", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Removes the directory on the failing path as well as the succeeding one.
    fs::remove_all(base);
    return bytes;
}

// Comparing as spaced hex makes a failing EXPECT_EQ show both byte lists readably.
std::string hexText(const std::string& bytes) {
    std::string out;
    // Two digits, a space and the terminating NUL fill the four bytes.
    char two[4];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02X ", b);
        out += two;
    }
    return out;
}

// Jumps and calls back and forth over runs of NOPs, to labels a few runs away, so that many
// distances sit near the reach of a short jump and many jumps grow only because others did;
// from a fixed seed.
std::string jumpMaze() {
    // A fixed seed makes the maze the same on every run, so a failure can be reproduced.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % n;
    };
    constexpr int kLabels = 60;
    std::string text;
    char line[64];
    for (int i = 0; i < kLabels; ++i) {
        std::snprintf(line, sizeof line, "l%d: ", i);
        text += line;
        // jmp appears twice, so it is picked twice as often as each other kind.
        const char* kinds[] = {"jmp", "jz", "jnz", "call", "jmp"};
        for (int j = 0; j < 3; ++j) {
            // Targets lie from two labels back to two ahead, clamped to l0..l59; for example i = 0
            // with a draw of 0 gives -2, clamped to 0.
            const int target = std::clamp(i - 2 + static_cast<int>(next(5)), 0, kLabels - 1);
            // The count runs from 8 to 0x1F, written with a leading 0 so that 0x0C prints as 0C,
            // not C, which would read as a name; nasmNumbers then turns 0C into 0x0C.
            std::snprintf(line, sizeof line, "%s l%d\ntimes 0%X nop\n", kinds[next(5)], target, 0x8 + next(0x18));
            text += line;
        }
    }
    return text;
}

TEST(SnippetNasm, SameBytesAsNasm) {
    VB_SetOptions(0, 0, 0, 1);
    const std::string maze = jumpMaze();
    std::vector<Case> cases(std::begin(kCases), std::end(kCases));
    // The case keeps maze's c_str(), so maze must outlive the loop; the maze uses the default
    // 32-bit width.
    cases.push_back({"a maze of jumps", 0x401000, maze.c_str()});
    for (const Case& c : cases) {
        const std::string source = nasmSource(c);
        std::string messages;
        const std::string expected = nasmBytes(source, messages);
        // An empty result is treated as a NASM failure; the row is reported and the next one still
        // runs.
        if (expected.empty()) {
            ADD_FAILURE() << c.name << ": nasm failed on\n" << source << messages;
            continue;
        }
        SnippetOptions options;
        options.base = c.base;
        options.bits = c.bits;
        // The assembler chosen follows the row's width: AssembleEx for 64-bit rows, AssembleWith
        // for the rest.
        const kovrel::core::Snippet s = c.bits == 64 ? assembleSnippet(AssembleEx, c.source, options)
                                                     : assembleSnippet(AssembleWith, c.source, options);
        if (s.error) {
            ADD_FAILURE() << c.name << ": line " << s.error->line << ", offset " << s.error->offset << ": "
                          << s.error->message;
            continue;
        }
        // Copying the bytes into a string lets hexText format both sides the same way.
        const std::string got(s.code.begin(), s.code.end());
        EXPECT_EQ(hexText(got), hexText(expected)) << c.name << "\nNASM source:\n" << source;
    }
}

}  // namespace
