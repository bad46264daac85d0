// AssembleEx in 64-bit mode: lines to bytes, lines to messages, and the 64-bit names that
// 32-bit code refuses. Each table holds near misses beside the forms it proves.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine_api.h"
#include "engine/instruction_table.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/listing_for_assembly.h"

namespace {

using kovrel::testing::hexText;

// Every 64-bit line is assembled at this address, which lies above 4 GiB, so branch and REL
// targets need 64-bit arithmetic. For example, "mov eax,[rel 140001020]" encodes as the six bytes
// 8B 05 disp32, so the displacement is 0x140001020 - (0x140001000 + 6) = 0x1A.
constexpr unsigned long long kBase = 0x140001000ull;

// Outcome of one assembly: the count AssembleEx returned, the produced bytes as hexText text, and
// the message left in the error buffer.
struct Result {
    int length;
    std::string bytes;
    std::string error;
};

// Assembles one line with attempt 0 and constSize 0. The bytes stay empty unless the count is
// positive, so a refused line compares as "" against a table's expected bytes.
Result assemble(const char* line, int mode, unsigned long long address, int options) {
    AsmModel model{};
    // The buffer is seeded with "unset" rather than left empty. LinesGiveTheirBytes requires ""
    // after a success, so AssembleEx must clear the buffer itself or the test fails.
    char error[256] = "unset";
    // Arguments in order: text, address, mode, output model, attempt, constSize, error buffer,
    // option flags.
    const int n = AssembleEx(line, address, mode, &model, 0, 0, error, options);
    // hexText reads only the first n bytes of codeBytes, so bytes left past the command never
    // reach the comparison.
    return {n, n > 0 ? hexText(model.codeBytes, size_t(n)) : "", error};
}

// The 64-bit rows come with the table's modes column; a table without them has no 64-bit code.
bool tableHas64BitRows() {
    // Scans every row and returns on the first one whose modes include M64. An empty table falls
    // through to false.
    for (int row = 0; row < zandrel::kCommandRowCount; ++row) {
        if ((zandrel::InstructionTable[row].modes & zandrel::M64) != 0) return true;
    }
    return false;
}

// Expands to a bare if whose GTEST_SKIP returns from the enclosing function. Used as the first
// statement of a TEST, it skips the whole test instead of failing it when the table has no 64-bit
// rows.
#define REQUIRE_64_BIT_ROWS() \
    if (!tableHas64BitRows()) GTEST_SKIP() << "the instruction table marks no row valid in 64-bit code"

// One line with its options and the bytes it must give. The bytes are written the way hexText
// prints them, because the test compares strings.
struct BytesCase {
    const char* line;
    // Option flags passed straight to AssembleEx: 0, AsmShortest (as S) or AsmBareNames32.
    int options;
    // Uppercase hex pairs separated by single spaces.
    const char* bytes;
};

// Lines at kBase, in 64-bit code, with attempt 0 and full-size constants unless AsmShortest.
constexpr int S = AsmShortest;
// Rows that differ only in options show what each option changes. "mov r15d,[r13]" gives a
// one-byte displacement of 0 with S but four zero bytes without it. "or si,0FFD7" takes 83 with a
// sign-extended byte only under S. "mov rax,1" keeps the 32-bit C7 form even with S. Every row is
// also reused by LinesDecodeAndReadBack.
const BytesCase kBytes64[] = {
    // clang-format off
    // REX only where needed
    {"mov eax,ebx",                     0, "8B C3"},
    {"MOV RAX,RBX",                     0, "48 8B C3"},
    {"mov r8,rax",                      0, "4C 8B C0"},
    {"mov rax,r8",                      0, "49 8B C0"},
    {"mov r15d,r8d",                    0, "45 8B F8"},
    {"mov r9w,ax",                      0, "66 44 8B C8"},
    {"mov r10b,al",                     0, "44 8A D0"},
    {"mov sil,al",                      0, "40 8A F0"},
    {"mov al,dil",                      0, "40 8A C7"},
    {"mov spl,bpl",                     0, "40 8A E5"},
    {"mov ah,al",                       0, "8A E0"},
    {"movzx eax,ah",                    0, "0F B6 C4"},
    {"movzx rax,byte ptr [rsp]",        0, "48 0F B6 04 24"},
    {"movsx r11,word ptr [rax]",        0, "4C 0F BF 18"},
    {"lea rax,[rbx+rcx*8+10]",          S, "48 8D 44 CB 10"},
    {"lea rax,[eax]",                   0, "67 48 8D 00"},
    {"xchg rax,r8",                     0, "49 90"},
    {"xchg eax,eax",                    0, "87 C0"},
    {"xchg rax,rax",                    0, "48 87 C0"},
    {"xchg ax,ax",                      0, "66 90"},
    {"pinsrw mm1,eax,1",                0, "0F C4 C8 01"},
    {"mov r10,gs",                      0, "49 8C EA"},
    {"mov eax,gs",                      0, "8C E8"},
    {"stos dword ptr [edi]",            0, "67 AB"},
    {"xlat byte ptr [ebx+al]",          0, "67 D7"},
    {"mov esp,[eip+10]",                0, "67 8B 25 10 00 00 00"},
    {"call far tbyte ptr [rbx]",        0, "48 FF 1B"},
    {"lss rax,[rax]",                   0, "48 0F B2 00"},
    {"jmp far [rax]",                   0, "FF 28"},
    {"xchg eax,ecx",                    0, "91"},
    {"inc eax",                         0, "FF C0"},
    {"dec r9",                          0, "49 FF C9"},
    {"shl r9,cl",                       0, "49 D3 E1"},
    {"imul r10,r11,1000",               S, "4D 69 D3 00 10 00 00"},
    {"lock xadd [r8],r9",               0, "F0 4D 0F C1 08"},
    {"test spl,1",                      0, "40 F6 C4 01"},
    {"movaps xmm9,xmm15",               0, "45 0F 28 CF"},
    {"movd xmm8,eax",                   0, "66 44 0F 6E C0"},
    {"cvttss2si rax,xmm0",              0, "F3 48 0F 2C C0"},
    {"cvtsi2sd xmm0,rcx",               0, "F2 48 0F 2A C1"},
    {"crc32 rax,byte ptr [rbx]",        0, "F2 48 0F 38 F0 03"},
    {"crc32 rax,rbx",                   0, "F2 48 0F 38 F1 C3"},
    {"crc32 r9d,r10w",                  0, "66 F2 45 0F 38 F1 CA"},
    {"cvtsi2ss xmm1,qword ptr [rax]",   0, "F3 48 0F 2A 08"},
    {"cvtsi2ss xmm1,eax",               0, "F3 0F 2A C8"},
    {"movq rcx,xmm0",                   0, "66 48 0F 7E C1"},
    {"movq xmm2,rcx",                   0, "66 48 0F 6E D1"},
    {"movq mm0,rax",                    0, "48 0F 6E C0"},
    {"movq xmm0,qword ptr [rcx+r10*4]", 0, "F3 42 0F 7E 04 91"},
    {"movq [rax],xmm1",                 0, "66 0F D6 08"},
    {"movq mm0,[rax]",                  0, "0F 6F 00"},
    {"cmp [rbx+rax],dil",               0, "40 38 3C 03"},
    {"lea r13,[r15+r8]",                0, "4F 8D 2C 07"},
    {"mov [r12+r10-10],rax",            S, "4B 89 44 14 F0"},
    {"mov eax,[rax+rbx*2]",             0, "8B 04 58"},
    {"mov eax,[rbx*2+rax]",             0, "8B 04 58"},
    {"cmpxchg16b [rax]",                0, "48 0F C7 08"},
    {"movsxd rcx,ecx",                  0, "48 63 C9"},
    {"movsxd bx,word ptr [rcx]",        0, "66 63 19"},
    {"movsxd eax,ecx",                  0, "63 C1"},
    {"movsxd rax,dword ptr [r9+r8*4]",  0, "4B 63 04 81"},
    {"syscall",                         0, "0F 05"},
    {"swapgs",                          0, "0F 01 F8"},
    {"cdqe",                            0, "48 98"},
    {"cqo",                             0, "48 99"},
    {"cwde",                            0, "98"},
    {"iretq",                           0, "48 CF"},
    {"pushfq",                          0, "9C"},
    {"movsq",                           0, "48 A5"},
    {"rep stosq",                       0, "F3 48 AB"},
    {"jrcxz 140001000",                 0, "E3 FE"},
    {"pextrq rax,xmm1,1",               0, "66 48 0F 3A 16 C8 01"},
    {"rep movsb",                       0, "F3 A4"},
    {"rep stosd",                       0, "F3 AB"},
    // memory forms: R12 needs SIB, R13 a displacement, as RSP and RBP
    {"mov r15d,[r13]",                  S, "45 8B 7D 00"},
    {"mov r15d,[r13]",                  0, "45 8B BD 00 00 00 00"},
    {"mov eax,[r12]",                   0, "41 8B 04 24"},
    {"mov eax,[rax+r12]",               0, "42 8B 04 20"},
    {"mov r8w,[r12+r13*4+8]",           S, "66 47 8B 44 AC 08"},
    {"mov eax,[r13+rax]",               0, "42 8B 04 28"},
    {"mov eax,[r13+rax+1]",             S, "41 8B 44 05 01"},
    {"mov eax,[rax+r13]",               0, "42 8B 04 28"},
    {"mov rax,[rsp+8]",                 S, "48 8B 44 24 08"},
    {"mov eax,[r8d]",                   0, "67 41 8B 00"},
    {"mov eax,[esp]",                   0, "67 8B 04 24"},
    {"mov eax,fs:[rax]",                0, "64 8B 00"},
    // absolute addresses: SIB without base and index, or the 64-bit offset of A0-A3
    {"mov eax,[10]",                    0, "8B 04 25 10 00 00 00"},
    {"mov [10],al",                     0, "88 04 25 10 00 00 00"},
    {"mov eax,[-1]",                    0, "8B 04 25 FF FF FF FF"},
    {"mov al,[123456789AB]",            0, "A0 AB 89 67 45 23 01 00 00"},
    {"mov rax,[123456789AB]",           0, "48 A1 AB 89 67 45 23 01 00 00"},
    {"mov [123456789AB],rax",           0, "48 A3 AB 89 67 45 23 01 00 00"},
    {"mov eax,[0FFFFFFFF]",             0, "A1 FF FF FF FF 00 00 00 00"},
    // RIP-relative: the displacement as written, or the target through REL
    {"mov rax,[rip+10]",                0, "48 8B 05 10 00 00 00"},
    {"mov rax,QWORD PTR [RIP+10]",      0, "48 8B 05 10 00 00 00"},
    {"mov eax,[rip-4]",                 0, "8B 05 FC FF FF FF"},
    {"call [rip+100]",                  0, "FF 15 00 01 00 00"},
    {"mov eax,[rel 140001020]",         0, "8B 05 1A 00 00 00"},
    {"lea r9,[rel 140001000]",          0, "4C 8D 0D F9 FF FF FF"},
    {"mov dword ptr [rel 140001100],5", 0, "C7 05 F6 00 00 00 05 00 00 00"},
    {"cmp byte ptr [rel 140001000],1",  0, "80 3D F9 FF FF FF 01"},
    // the 64-bit default operand size
    {"push rax",                        0, "50"},
    {"push r12",                        0, "41 54"},
    {"push ax",                         0, "66 50"},
    {"pop r15",                         0, "41 5F"},
    {"push 5",                          S, "6A 05"},
    {"push 12345",                      0, "68 45 23 01 00"},
    {"push qword ptr [rax]",            0, "FF 30"},
    {"push fs",                         0, "0F A0"},
    {"pushf",                           0, "66 9C"},
    {"pushf",                           AsmBareNames32, "9C"},
    {"popf",                            AsmBareNames32, "9D"},
    {"iret",                            0, "66 CF"},
    {"iret",                            AsmBareNames32, "CF"},
    {"iretd",                           0, "CF"},
    {"popfq",                           0, "9D"},
    {"pushfw",                          0, "66 9C"},
    {"popf",                            0, "66 9D"},
    {"leave",                           0, "C9"},
    {"enter 10,0",                      0, "C8 10 00 00"},
    {"ret",                             0, "C3"},
    {"call rax",                        0, "FF D0"},
    {"call r11",                        0, "41 FF D3"},
    {"jmp qword ptr [rax]",             0, "FF 20"},
    {"jmp [r8]",                        0, "41 FF 20"},
    {"mov cr0,rax",                     0, "0F 22 C0"},
    {"mov cr8,r9",                      0, "45 0F 22 C1"},
    {"mov rax,dr7",                     0, "0F 21 F8"},
    // constants: 32 bits sign-extended, or all 64 for MOV r64,imm64
    {"mov rax,1",                       0, "48 C7 C0 01 00 00 00"},
    {"mov rax,1",                       S, "48 C7 C0 01 00 00 00"},
    {"mov rax,-1",                      0, "48 C7 C0 FF FF FF FF"},
    {"mov rax,0FFFFFFFF",               0, "48 B8 FF FF FF FF 00 00 00 00"},
    {"mov r9,123456789ABCDEF0",         0, "49 B9 F0 DE BC 9A 78 56 34 12"},
    {"mov eax,0FFFFFFFF",               S, "B8 FF FF FF FF"},
    {"add rax,-80000000",               S, "48 05 00 00 00 80"},
    {"and qword ptr [rbx],7FFFFFFF",    0, "48 81 23 FF FF FF 7F"},
    {"add r8,1",                        S, "49 83 C0 01"},
    {"or si,0FFD7",                     S, "66 83 CE D7"},
    {"or si,0FFD7",                     0, "66 81 CE D7 FF"},
    {"imul bx,[rip+10],0FF8A",          0, "66 6B 1D 10 00 00 00 8A"},
    {"imul bx,[rip+10],0FF7F",          0, "66 69 1D 10 00 00 00 7F FF"},
    // branches: 64-bit targets, ±2 GiB
    {"call 140001000",                  0, "E8 FB FF FF FF"},
    {"jmp 1C0001000",                   0, "E9 FB FF FF 7F"},
    {"jmp short 140001000",             0, "EB FE"},
    {"jz 140001100",                    0, "0F 84 FA 00 00 00"},
    {"jz 140001010",                    S, "74 0E"},
    {"loop 140001000",                  0, "E2 FE"},
    {"loopd 140001000",                 0, "67 E2 FD"},
    {"jecxz 140001000",                 0, "67 E3 FD"},
    // clang-format on
};

// Assembles every kBytes64 row in 64-bit mode at kBase and compares its hex text with the expected
// bytes.
TEST(Assemble64, LinesGiveTheirBytes) {
    REQUIRE_64_BIT_ROWS();
    for (const BytesCase& c : kBytes64) {
        const Result r = assemble(c.line, ZandrelMode64, kBase, c.options);
        // The failure text carries the options and the assembler's message, so a refused line
        // reports why it gave no bytes.
        EXPECT_EQ(r.bytes, c.bytes) << c.line << " (options " << c.options << "): " << r.error;
        // Only a successful line must leave the buffer empty. A failed line's message was already
        // printed with the byte mismatch above.
        if (r.length > 0) {
            EXPECT_EQ(r.error, "") << c.line;
        }
    }
}

// Each of those lines is one command to the 64-bit decoder, and its listing (with the leading
// zeros the listing leaves out) assembles back to a command the decoder lists the same way.
TEST(Assemble64, LinesDecodeAndReadBack) {
    // Skipped with the byte test when the table has no 64-bit rows, since no row would assemble.
    REQUIRE_64_BIT_ROWS();
    for (const BytesCase& c : kBytes64) {
        AsmModel model{};
        char error[256] = "";
        // Uses the same call as the assemble helper, but keeps the raw bytes so they can go to the
        // decoder.
        const int n = AssembleEx(c.line, kBase, ZandrelMode64, &model, 0, 0, error, c.options);
        if (n <= 0) continue;  // the table test above reports it
        // Receives the decoder's text for the bytes just produced.
        ZandrelListing listing{};
        // The decoder must consume exactly n bytes. A shorter or longer count means the assembled
        // bytes are not one command.
        EXPECT_EQ(DisasmEx(model.codeBytes, unsigned(n), kBase, ZandrelMode64, DisasmModeListing, &listing), n)
            << c.line << ": " << hexText(model.codeBytes, size_t(n));
        // The listing writes hexadecimal without the leading zero a number starting with a letter needs.
        const std::string text = kovrel::testing::withLeadingZeros(listing.commandText);
        // Second model, so the first command's bytes stay intact for the failure messages.
        AsmModel again{};
        // Reassembles with AsmShortest, so the bytes may differ from the first encoding (for
        // example a one-byte displacement). The check below therefore compares listings, not
        // bytes.
        const int m = AssembleEx(text.c_str(), kBase, ZandrelMode64, &again, 0, 0, error, AsmShortest);
        // ASSERT stops the whole test at the first listing that cannot be assembled, since the
        // comparison after it would be meaningless.
        ASSERT_GT(m, 0) << c.line << " listed as " << listing.commandText << ": " << error;
        ZandrelListing second{};
        DisasmEx(again.codeBytes, unsigned(m), kBase, ZandrelMode64, DisasmModeListing, &second);
        // The listing must be a fixed point: text to bytes to the same text.
        EXPECT_STREQ(second.commandText, listing.commandText) << c.line;
    }
}

// A line that must be refused, with the exact message the assembler must write for it.
struct ErrorCase {
    const char* line;
    const char* message;
};

// For "push 80000000", 0x80000000 is above 0x7FFFFFFF and so has no sign-extended 32-bit form.
// "mov qword ptr [rbp],0FFFFFFFF" fails because only MOV to a register has the 64-bit immediate
// that "mov rax,0FFFFFFFF" uses in the byte table. For "mov rax,[rel 40001000]", the target lies
// 0x100000000 below kBase, beyond the ±2 GiB reach.
const ErrorCase kErrors64[] = {
    // clang-format off
    {"mov ah,sil",                   "AH, BH, CH, DH cannot be combined with a REX prefix"},
    {"mov ah,[r8]",                  "AH, BH, CH, DH cannot be combined with a REX prefix"},
    {"movzx r8d,ah",                 "AH, BH, CH, DH cannot be combined with a REX prefix"},
    {"movzx rax,bh",                 "AH, BH, CH, DH cannot be combined with a REX prefix"},
    {"mov bpl,ah",                   "AH, BH, CH, DH cannot be combined with a REX prefix"},
    {"add rax,123456789",            "Constant does not fit into 32 bits sign-extended"},
    {"mov qword ptr [rbp],0FFFFFFFF","Constant does not fit into 32 bits sign-extended"},
    {"push 80000000",                "Constant does not fit into 32 bits sign-extended"},
    {"mov eax,[rax+100000000]",      "Constant does not fit into 32 bits sign-extended"},
    {"mov rax,10000000000000000",    "Constant does not fit into operand"},
    {"mov eax,[eax+rbx]",            "Mixed address sizes"},
    {"mov eax,[r8+ecx*2]",           "Mixed address sizes"},
    {"mov eax,[bx]",                 "16-bit addressing does not exist in 64-bit code"},
    {"cmps byte ptr [esi],byte ptr [rdi]", "Mixed address sizes"},
    {"mov eax,[eip+rax]",            "Mixed address sizes"},
    {"mov eax,[eip+eax]",            "RIP cannot be combined with other registers"},
    {"mov eax,[bx+si]",              "16-bit addressing does not exist in 64-bit code"},
    {"jcxz 140001000",               "Command does not exist in 64-bit code"},
    {"loopw 140001000",              "Command does not exist in 64-bit code"},
    {"aam",                          "Command does not exist in 64-bit code"},
    {"aad 10",                       "Command does not exist in 64-bit code"},
    {"pusha",                        "Command does not exist in 64-bit code"},
    {"aaa",                          "Command does not exist in 64-bit code"},
    {"into",                         "Command does not exist in 64-bit code"},
    {"push es",                      "Command does not exist in 64-bit code"},
    {"jmp 10:20",                    "Command does not exist in 64-bit code"},
    {"call far 10:20",               "Command does not exist in 64-bit code"},
    {"lds eax,[rax]",                "Command does not exist in 64-bit code"},
    {"bound eax,[rax]",              "Command does not exist in 64-bit code"},
    {"mov al,ax",                    "Command does not support given operands"},
    {"add fword ptr fs:[eax],const", "Bad operand size"},
    {"add tbyte ptr [rax],1",        "Bad operand size"},
    {"crc32 rax,ebx",                "Command does not support given operands"},
    {"crc32 eax,rbx",                "Command does not support given operands"},
    {"pop ds",                       "Command does not exist in 64-bit code"},
    {"push eax",                     "Operand size not available in 64-bit code"},
    {"push dword ptr [rax]",         "Operand size not available in 64-bit code"},
    {"pushfd",                       "Operand size not available in 64-bit code"},
    {"call eax",                     "Command does not support given operands"},
    {"mov cr0,eax",                  "Command does not support given operands"},
    // CR1 and CR5-CR7 do not exist: the CPU raises #UD and the decoder lists no command.
    {"mov rax,cr1",                  "Command does not support given operands"},
    {"mov cr7,rax",                  "Command does not support given operands"},
    {"mov rax,[rip+rcx]",            "RIP cannot be combined with other registers"},
    {"mov rax,[rel 140001000+rcx]",  "RIP cannot be combined with other registers"},
    {"mov rax,[rel 40001000]",       "RIP-relative target out of range"},
    {"jmp 1C0001006",                "Relative jump out of range"},
    {"mov eax,[rsp*2]",              "Invalid indexing mode"},
    {"mov eax,[esp*4+eax]",          "Invalid indexing mode"},
    {"mov rax,r16",                  "Command does not support given operands"},
    // clang-format on
};

// Every kErrors64 row must give no bytes and exactly its message.
TEST(Assemble64, RefusedLinesGiveTheirMessage) {
    REQUIRE_64_BIT_ROWS();
    for (const ErrorCase& c : kErrors64) {
        // Every row is tried with AsmAnyAddress, so each expected message is the one given under
        // that option.
        const Result r = assemble(c.line, ZandrelMode64, kBase, AsmAnyAddress);
        // Zero and negative counts both count as a refusal. The printed bytes show what was
        // produced if a line slipped through.
        EXPECT_LE(r.length, 0) << c.line << " gave " << r.bytes;
        // Compared as strings, so the message must match exactly.
        EXPECT_EQ(r.error, c.message) << c.line;
    }
}

// Every 64-bit-only name in 32-bit code: a message and no bytes, never a wrong byte.
const ErrorCase kErrors32[] = {
    // clang-format off
    {"mov rax,1",            "Name exists only in 64-bit code"},
    {"mov eax,r8d",          "Name exists only in 64-bit code"},
    {"push r12",             "Name exists only in 64-bit code"},
    {"mov sil,al",           "Name exists only in 64-bit code"},
    {"mov al,r15b",          "Name exists only in 64-bit code"},
    {"mov ax,r9w",           "Name exists only in 64-bit code"},
    {"movaps xmm8,xmm0",     "Name exists only in 64-bit code"},
    {"mov eax,[rip+10]",     "Name exists only in 64-bit code"},
    {"mov eax,[rel 10]",     "Name exists only in 64-bit code"},
    {"mov eax,[rax]",        "Name exists only in 64-bit code"},
    {"mov cr8,eax",          "Name exists only in 64-bit code"},
    {"mov eax,cr1",          "Command does not support given operands"},
    {"mov cr5,eax",          "Command does not support given operands"},
    {"mov eax,100000000",    "Constant does not fit into operand"},
    // clang-format on
};

// Needs no 64-bit rows in the table: these lines fail on register and address names, not on table
// rows.
TEST(Assemble64, SixtyFourBitNamesAreRefusedIn32BitCode) {
    for (const ErrorCase& c : kErrors32) {
        // Mode 0 stands for the older Assemble entry point, which takes no mode. Both entry points
        // must refuse each line with the same message.
        for (int mode : {int(ZandrelMode32), 0}) {
            AsmModel model{};
            char error[256] = "";
            // Both calls assemble at 0x401000 with attempt 0 and constSize 0.
            const int n = mode == 0 ? Assemble(c.line, 0x401000, &model, 0, 0, error)
                                    : AssembleEx(c.line, 0x401000, mode, &model, 0, 0, error, 0);
            // A count of zero or below counts as a refusal.
            EXPECT_LE(n, 0) << c.line;
            // The model starts zeroed, so this fails only if the assembler records a length while
            // refusing the line.
            EXPECT_EQ(model.codeLength, 0) << c.line;
            EXPECT_STREQ(error, c.message) << c.line;
        }
    }
}

// The 32-bit meanings stay: R8 is still the byte wildcard, and INC EAX the one-byte form.
TEST(Assemble64, ThirtyTwoBitCodeKeepsItsBytes) {
    // The last row passes S and so takes the short A1 form with a 32-bit address. In 64-bit mode
    // the same "mov eax,[10]" gives 8B 04 25 with a SIB byte.
    const BytesCase cases[] = {
        {"inc eax", 0, "40"}, {"push eax", 0, "50"}, {"mov al,r8", 0, "8A C0"}, {"mov eax,[10]", S, "A1 10 00 00 00"}};
    for (const BytesCase& c : cases) {
        // Assembled in 32-bit mode at 0x401000, not at kBase.
        const Result r = assemble(c.line, ZandrelMode32, 0x401000, c.options);
        EXPECT_EQ(r.bytes, c.bytes) << c.line << ": " << r.error;
    }
}

// 64-bit-only commands in 32-bit code have their own message once the table has them.
TEST(Assemble64, SixtyFourBitCommandsAreRefusedIn32BitCode) {
    // Skipped when the table marks no row as 64-bit, since there would be no 64-bit-only commands
    // to try.
    REQUIRE_64_BIT_ROWS();
    // Counts the rows actually assembled, so the test cannot pass by skipping every row.
    int checked = 0;
    for (int row = 0; row < zandrel::kCommandRowCount; ++row) {
        const zandrel::CommandEntry& entry = zandrel::InstructionTable[row];
        // Keeps only rows that are not valid in 32-bit code and take no written operands, so the
        // bare name alone is a complete line.
        if ((entry.modes & zandrel::M32) != 0 || zandrel::WrittenOperandCount(entry) != 0) continue;
        std::string name = entry.mnemonic;
        // Cuts the mnemonic at the first ',' or ':'. A mnemonic "name,x" is tried as "name". With
        // neither character present, find_first_of gives npos and the whole string is kept.
        name = name.substr(0, name.find_first_of(",:"));
        // Names still holding any of &, $ or * are skipped and not counted.
        if (name.find_first_of("&$*") != std::string::npos) continue;
        const Result r = assemble(name.c_str(), ZandrelMode32, 0x401000, 0);
        EXPECT_LE(r.length, 0) << name;
        // Must be this message, not the one for unknown names, for every row the filter keeps.
        EXPECT_EQ(r.error, "Command exists only in 64-bit code") << name;
        ++checked;
    }
    // Fails if the filters left nothing to check.
    EXPECT_GT(checked, 0) << "no 64-bit-only command without operands";
}

// Arguments AssembleEx refuses in 64-bit mode, as in 32-bit mode.
TEST(Assemble64, BadArgumentsAreRefused) {
    // One model and one buffer are shared by all the calls below, so each call starts from what
    // the previous one left.
    AsmModel model{};
    char error[256] = "";
    // A null line is refused with the message checked next.
    EXPECT_LE(AssembleEx(nullptr, kBase, ZandrelMode64, &model, 0, 0, error, 0), 0);
    EXPECT_STREQ(error, "Internal VARNOKE error");
    // A null model gives a count of zero or below.
    EXPECT_LE(AssembleEx("nop", kBase, ZandrelMode64, nullptr, 0, 0, error, 0), 0);
    // With no buffer there is no message to check, only the count.
    EXPECT_LE(AssembleEx("nop", kBase, ZandrelMode64, &model, 0, 0, nullptr, 0), 0);
    // An empty line is no command, in either mode.
    EXPECT_EQ(AssembleEx("  ; comment", kBase, ZandrelMode64, &model, 0, 0, error, 0), 0);
}

}  // namespace
