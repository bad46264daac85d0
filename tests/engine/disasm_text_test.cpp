// Differential test of the listing's text: Disasm (mode 4, default options) against Zydis and
// Capstone over the MinGW corpus, real i386 Debian libraries and a sweep of the opcode space.
// Every difference of register, number, operand order, mnemonic or length must fall in one of
// the kept classes of tests/support/text_kept_classes.h, every Disasm error where Zydis decodes
// in a kept refusal there, and every Capstone reading that differs from Zydis's in a class of
// tests/support/capstone_kept_classes.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/text_differential_checks.h"
#include "tests/support/text_differences.h"
#include "tests/support/capstone_kept_classes.h"
#include "tests/support/text_kept_classes.h"
#include "tests/support/sanitizer_build.h"

namespace {

using kovrel::testing::capstoneClasses;
using kovrel::testing::keptClasses;
using kovrel::testing::KeptRefusal;
using kovrel::testing::keptRefusals;
using kovrel::testing::TextComparer;
using kovrel::testing::TextFigures;

// Sanitizer builds compare every Nth command (the walk still decodes them all) so the test
// stays within a couple of minutes.
int sampleStride() { return kovrel::testing::kAddressSanitizer ? 8 : 1; }

void walkCorpus(const char* title, const std::vector<kovrel::testing::CorpusChunk>& chunks) {
    TextComparer comparer(keptClasses(), keptRefusals(), capstoneClasses());
    kovrel::testing::walkCorpus(comparer, title, chunks, 0x401000, false, sampleStride());
}

TEST(DisasmText, MingwCorpusListingsAgree) {
    const auto chunks = kovrel::testing::loadDefaultCorpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::defaultCorpusPath();
    walkCorpus("MinGW runtime code", chunks);
}

TEST(DisasmText, DebianLibraryListingsAgree) {
    const auto chunks = kovrel::testing::loadLibraryCorpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::libraryCorpusPath();
    walkCorpus("i386 Debian libraries", chunks);
}

// Every one-byte and 0F xx opcode, bare and behind 66, F2 and F3, with each ModRM byte and a
// fixed tail that serves as SIB, displacement and immediate.
TEST(DisasmText, OpcodeSweepListingsAgree) {
    TextComparer comparer(keptClasses(), keptRefusals(), capstoneClasses());
    ASSERT_TRUE(comparer.ready());
    TextFigures f = comparer.figures();
    const unsigned char tail[] = {0x8C, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x99, 0xAA, 0xBB};
    const int prefixes[] = {-1, 0x66, 0xF2, 0xF3};
    auto isPrefix = [](int b) {
        return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 || b == 0x67 ||
               b == 0xF0 || b == 0xF2 || b == 0xF3 || b == 0x0F;
    };
    const int stride = sampleStride();
    std::vector<unsigned char> bytes;
    for (int escape = 0; escape < 2; ++escape)
        for (int op = 0; op < 256; ++op) {
            if (!escape && isPrefix(op)) continue;
            for (int prefix : prefixes)
                for (int modrm = (op + prefix) % stride; modrm < 256; modrm += stride) {
                    bytes.clear();
                    if (prefix >= 0) bytes.push_back(static_cast<unsigned char>(prefix));
                    if (escape) bytes.push_back(0x0F);
                    bytes.push_back(static_cast<unsigned char>(op));
                    bytes.push_back(static_cast<unsigned char>(modrm));
                    bytes.insert(bytes.end(), std::begin(tail), std::end(tail));
                    comparer.compare(bytes.data(), bytes.size(), 0x401000, f);
                }
        }
    comparer.print("opcode sweep", f);
    EXPECT_GT(f.compared, 200000 / stride);
    kovrel::testing::expectNoUnexplained(f);
}

// The memory forms behind 67 (16-bit addressing: string registers SI/DI, BX+SI pairs) and with
// every SIB byte, each opcode bare and behind 66.
TEST(DisasmText, AddressFormSweepListingsAgree) {
    TextComparer comparer(keptClasses(), keptRefusals(), capstoneClasses());
    ASSERT_TRUE(comparer.ready());
    TextFigures f = comparer.figures();
    const unsigned char tail[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x99, 0xAA, 0xBB};
    const int stride = sampleStride();
    std::vector<unsigned char> bytes;
    auto isPrefix = [](int b) {
        return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 || b == 0x67 ||
               b == 0xF0 || b == 0xF2 || b == 0xF3 || b == 0x0F;
    };
    for (int escape = 0; escape < 2; ++escape)
        for (int op = 0; op < 256; ++op) {
            if (!escape && isPrefix(op)) continue;
            for (int operandSize : {0, 0x66}) {
                // Behind 67: every ModRM byte (one-byte opcodes carry the string and XLAT forms).
                for (int modrm = (op + operandSize) % stride; modrm < 256; modrm += stride) {
                    bytes.assign({0x67});
                    if (operandSize) bytes.push_back(0x66);
                    if (escape) bytes.push_back(0x0F);
                    bytes.push_back(static_cast<unsigned char>(op));
                    bytes.push_back(static_cast<unsigned char>(modrm));
                    bytes.insert(bytes.end(), std::begin(tail), std::end(tail));
                    comparer.compare(bytes.data(), bytes.size(), 0x401000, f);
                }
                // Every SIB byte under the three memory mods, reg field 2.
                for (int mod : {0x00, 0x40, 0x80})
                    for (int sib = (op + mod) % stride; sib < 256; sib += stride) {
                        bytes.clear();
                        if (operandSize) bytes.push_back(0x66);
                        if (escape) bytes.push_back(0x0F);
                        bytes.push_back(static_cast<unsigned char>(op));
                        bytes.push_back(static_cast<unsigned char>(mod | 0x14));
                        bytes.push_back(static_cast<unsigned char>(sib));
                        bytes.insert(bytes.end(), std::begin(tail), std::end(tail));
                        comparer.compare(bytes.data(), bytes.size(), 0x401000, f);
                    }
            }
        }
    comparer.print("address form sweep", f);
    EXPECT_GT(f.compared, 300000 / stride);
    kovrel::testing::expectNoUnexplained(f);
}

// Each kept class is real: an example of it differs from Zydis and lands in that class.
TEST(DisasmText, KeptClassesHaveExamples) {
    const kovrel::testing::ClassExample examples[] = {
        // clang-format off
        {"repeated prefix",                                   "66 66 90"},
        {"LOCK the CPU refuses",                              "F0 89 44 24 1C"},
        {"no-wait x87 names",                                 "DF E0"},
        {"no-wait x87 names",                                 "D9 7C 24 06"},
        {"XCHG operand order",                                "92"},
        {"segment prefix on LEA",                             "64 8D 74 26 00"},
        // clang-format on
    };
    TextComparer comparer(keptClasses(), keptRefusals(), capstoneClasses());
    ASSERT_TRUE(comparer.ready());
    kovrel::testing::expectExamplesKept(comparer, examples, 0x401000);
}

// ...and a near miss of each, a listing that would be false, stays out of it.
TEST(DisasmText, KeptClassesRefuseNearMisses) {
    const kovrel::testing::NearMiss misses[] = {
        // clang-format off
        // The prefix that ends the run must repeat a group: 66 then 67 is one command.
        {"repeated prefix",       "66 67 90",       "PREFIX DATASIZE:"},
        {"repeated prefix",       "66 F3 90",       "PREFIX DATASIZE:"},
        // The bytes after F0 must be the command listed.
        {"LOCK the CPU refuses",  "F0 89 44 24 1C", "LOCK MOV [ESP+1C],EBX"},
        {"LOCK the CPU refuses",  "F0 89 44 24 1C", "LOCK MOV [ESP+1D],EAX"},
        {"LOCK the CPU refuses",  "F0 01 C8",       "LOCK ADD ECX,EAX"},
        // A segment on LEA only when the bytes hold its prefix.
        {"segment prefix on LEA", "8D 74 26 00",    "LEA ESI,FS:[ESI]"},
        {"segment prefix on LEA", "64 8D 74 26 00", "LEA ESI,GS:[ESI]"},
        // XCHG: the same registers at the same size, and the same prefixes.
        {"XCHG operand order",    "92",             "XCHG DX,AX"},
        {"XCHG operand order",    "66 92",          "XCHG EAX,EDX"},
        {"XCHG operand order",    "92",             "LOCK XCHG EAX,EDX"},
        {"XCHG operand order",    "87 C2",          "XCHG EDX,ECX"},
        // clang-format on
    };
    TextComparer comparer(keptClasses(), keptRefusals(), capstoneClasses());
    ASSERT_TRUE(comparer.ready());
    kovrel::testing::expectClassesRefuse(comparer, misses);
}

// Each kept refusal is real: its example is refused by Disasm, decoded by Zydis, and lands in it.
TEST(DisasmText, KeptRefusalsHaveExamples) {
    TextComparer comparer(keptClasses(), keptRefusals(), capstoneClasses());
    ASSERT_TRUE(comparer.ready());
    kovrel::testing::expectRefusalExamples(comparer, 0x401000);
}

// ...and bytes next to each, which Zydis reads as another command or Disasm has a row for, stay out.
TEST(DisasmText, KeptRefusalsRefuseNearMisses) {
    const kovrel::testing::NearMiss misses[] = {
        // clang-format off
        {"later instruction sets",                        "66 0F 38 00 C1"},  // PSHUFB, SSSE3
        {"later instruction sets",                        "0F AE 38"},        // CLFLUSH
        {"later instruction sets",                        "66 0F 38 DC C1"},  // AESENC
        {"later instruction sets",                        "0F 38 C8 C1"},     // SHA1NEXTE
        {"later instruction sets",                        "66 0F 3A 44 C1 00"},  // PCLMULQDQ
        {"later instruction sets",                        "F3 0F 38 F6 C1"},  // ADOX
        {"later instruction sets",                        "C5 F8 77"},        // VZEROUPPER: VEX, its own class
        {"EVEX, XOP and VEX sets beyond AVX2 with the CPU's length", "C5 F8 77"},        // VZEROUPPER, AVX
        {"EVEX, XOP and VEX sets beyond AVX2 with the CPU's length", "C4 E2 79 DC C1"},  // VAESENC XMM
        {"EVEX, XOP and VEX sets beyond AVX2 with the CPU's length", "C4 E2 7D 18 00"},  // VBROADCASTSS YMM
        {"EVEX, XOP and VEX sets beyond AVX2 with the CPU's length", "C4 E2 70 F2 C1"},  // ANDN, BMI1
        {"EVEX, XOP and VEX sets beyond AVX2 with the CPU's length", "0F 0F C1 9E"},     // PFADD, 3DNow!
        {"XOP in 32-bit code over one byte", "62 F1 7C 48 58 C1"},  // EVEX, over its length
        {"XOP in 32-bit code over one byte", "8F C0"},              // POP EAX
        {"prefix on a command without a form behind it",  "F3 90"},           // PAUSE, not NOP
        {"prefix on a command without a form behind it",  "66 01 C8"},        // ADD AX,CX
        {"prefix on a command without a form behind it",  "F3 0F B8 C0"},     // POPCNT
        {"prefix on a command without a form behind it",  "F2 0F 1C 00"},     // not CLDEMOTE
        {"x87 register aliases",                          "DC C0"},           // FADD
        {"x87 register aliases",                          "DF 00"},           // FILD WORD
        {"x87 register aliases",                          "DB E3"},           // FNINIT
        {"ModRM aliases of base commands",                "F6 00 8C"},        // TEST /0
        {"ModRM aliases of base commands",                "C0 20 8C"},        // SHL /4
        {"base commands without a row",                   "0F 06"},           // CLTS
        {"base commands without a row",                   "CD 01"},           // INT 1
        {"register moves with a memory mod",              "0F 20 C0"},        // MOV EAX,CR0
        {"register moves with a memory mod",              "0F 21 F8"},        // MOV EAX,DR7
        {"hint NOPs",                                     "0F 18 00"},        // PREFETCHNTA
        {"hint NOPs",                                     "0F 0D 08"},        // PREFETCHW
        {"fences with a nonzero r/m",                     "0F AE E8"},        // LFENCE
        {"fences with a nonzero r/m",                     "0F AE 38"},        // CLFLUSH
        // clang-format on
    };
    TextComparer comparer(keptClasses(), keptRefusals(), capstoneClasses());
    ASSERT_TRUE(comparer.ready());
    kovrel::testing::expectRefusalsRefuse(comparer, misses);
}

// Each kept Capstone difference is real: at its example Capstone differs from Zydis and the
// difference lands in that class.
TEST(DisasmText, CapstoneClassesHaveExamples) {
    TextComparer comparer(keptClasses(), keptRefusals(), capstoneClasses());
    ASSERT_TRUE(comparer.ready());
    for (size_t i = 0; i < comparer.capstoneClasses().size(); ++i) {
        const auto& klass = comparer.capstoneClasses()[i];
        const auto bytes = kovrel::testing::parseHex(klass.example);
        TextFigures f = comparer.figures();
        comparer.compare(bytes.data(), bytes.size(), 0x401000, f);
        EXPECT_EQ(f.capstoneDisagrees, 1) << klass.name << ": " << klass.example;
        EXPECT_EQ(f.capstoneKept[i], 1) << klass.name << ": " << klass.example;
    }
}

// ...and a Capstone listing that would be false in another way stays out of each.
TEST(DisasmText, CapstoneClassesRefuseNearMisses) {
    const kovrel::testing::NearMiss misses[] = {
        // clang-format off
        {"XCHG operand order",                              "91",             "xchg eax, edx"},
        {"targets behind 66 not cut",                       "66 EB 00",       "jmp 0x401004"},
        {"targets behind 66 not cut",                       "EB 00",          "jmp 0x411002"},
        {"JCXZ named JECXZ",                                "67 E3 00",       "jecxz 0x401004"},
        {"ENTER sizes written signed",                      "C8 14 80 11",    "enter -0x7fec, 0x12"},
        {"ENTER sizes written signed",                      "C8 14 80 11",    "enter -0x7fed, 0x11"},
        {"16-bit displacements sign-extended",              "67 30 06 5E B9", "xor byte ptr [0xfffeb95e], al"},
        {"16-bit displacements sign-extended",              "67 30 06 5E B9", "xor byte ptr [0xffffb95f], al"},
        {"memory sizes Capstone misstates",                 "0F 60 00",       "punpcklbw mm1, qword ptr [eax]"},
        {"memory sizes Capstone misstates",                 "0F 10 00",       "movups xmm0, qword ptr [eax]"},
        {"segment register moves with a 32-bit register",   "8E C0",          "mov es, ecx"},
        {"segment prefix on LEA",                           "8D 00",          "lea eax, ss:[eax]"},
        {"hint NOPs and commands Capstone lacks",           "0F 1A C0",       "nop ecx"},
        {"hint NOPs and commands Capstone lacks",           "0F 0D 00",       "prefetchw byte ptr [eax]"},
        {"compare predicates in the name",                  "0F C2 C2 01",    "cmpleps xmm0, xmm2"},
        {"string command with a 66 behind REP",             "66 AF",          "scasd eax, dword ptr es:[edi]"},
        {"string command operands left out",                "D7",             "xlatb al"},
        // clang-format on
    };
    TextComparer comparer(keptClasses(), keptRefusals(), capstoneClasses());
    ASSERT_TRUE(comparer.ready());
    kovrel::testing::expectCapstoneClassesRefuse(comparer, misses);
}

// Commands the listing once misstated now agree with Zydis outright, in no kept class.
TEST(DisasmText, MendedCommandsAgree) {
    const char* const mended[] = {
        "8C C4",    "66 8C C4", "8C 00",       "0F 00 C0", "66 0F 00 C0", "0F 00 C9",
        "0F 01 E2", "0F 01 20", "66 0F 01 E2", "0F 60 00", "0F 61 4B 08", "0F 62 3A",
    };
    TextComparer comparer(keptClasses(), keptRefusals(), capstoneClasses());
    ASSERT_TRUE(comparer.ready());
    for (const char* text : mended) {
        const auto bytes = kovrel::testing::parseHex(text);
        TextFigures f = comparer.figures();
        comparer.compare(bytes.data(), bytes.size(), 0x401000, f);
        EXPECT_EQ(f.agreeing, 1) << text;
    }
}

// The normaliser takes away presentation only: each pair below means the same command.
TEST(DisasmText, NormaliserMergesPresentation) {
    using kovrel::testing::NumberStyle;
    struct Case {
        const char* ours;
        const char* theirs;
        int operandBits;
        int addressBits;
    };
    const Case cases[] = {
        // clang-format off
        {"MOV EAX,[EBP+8]",                          "mov eax, dword ptr [ebp+0x08]",    32, 32},
        {"MOV EAX,SS:[EBP-8]",                       "mov eax, [ebp-0x08]",              32, 32},
        {"PUSH -1",                                  "push 0xFFFFFFFF",                  32, 32},
        {"PUSH -1",                                  "push 0xFFFF",                      16, 32},
        {"MOV EAX,[BX+SI+FFFF]",                     "mov eax, [bx+si-0x01]",            32, 16},
        {"MOV EAX,[EAX*4+401000]",                   "mov eax, [eax*4 + 0x401000]",      32, 32},
        {"MOV EAX,FS:[0]",                           "mov eax, fs:[0x00000000]",         32, 32},
        {"JE SHORT 00401007",                        "jz 0x00401007",                    32, 32},
        {"RETN 8",                                   "ret 8",                            32, 32},
        {"RETF",                                     "ret far",                          32, 32},
        {"FADD ST(0),ST(1)",                         "fadd st0, st1",                    32, 32},
        {"FXCH ST(1)",                               "fxch st0, st1",                    32, 32},
        {"REP MOVS DWORD PTR [EDI],DWORD PTR [ESI]", "rep movsd dword ptr es:[edi], dword ptr [esi]", 32, 32},
        {"REP MOVS DWORD PTR ES:[EDI],DWORD PTR DS:[ESI]", "rep movsd dword ptr es:[edi], dword ptr ds:[esi]", 32, 32},
        {"MOVS WORD PTR ES:[DI],WORD PTR CS:[SI]",   "movsw word ptr es:[di], word ptr cs:[si]", 16, 16},
        {"OUTS DX,BYTE PTR DS:[ESI]",                "outsb dx, byte ptr [esi]",         8,  32},
        {"LODS DWORD PTR DS:[ESI]",                  "lodsd eax, dword ptr [esi]",       32, 32},
        {"STOS BYTE PTR ES:[EDI]",                   "stosb byte ptr es:[edi], al",      8,  32},
        {"XLAT BYTE PTR [EBX+AL]",                   "xlat byte ptr ds:[ebx]",           8,  32},
        {"FADD ST(0),ST(3)",                         "fadd st3",                         32, 32},
        {"FADDP ST(3),ST(0)",                        "faddp st3",                        32, 32},
        {"NOP DWORD PTR [EAX]",                      "nop dword ptr [eax], eax",         32, 32},
        {"OR BYTE PTR DS:[EAX],F0",                  "or byte ptr [eax], 0xF0",          8,  32},
        {"OR BYTE PTR DS:[EAX],-10",                 "or byte ptr [eax], 0xF0",          8,  32},
        {"AAM",                                      "aam 0x0A",                         8,  32},
        {"PUSHAD",                                   "pushal",                           32, 32},
        {"LOOPD SHORT 00401000",                     "loop 0x00401000",                  32, 32},
        {"JMP FAR 0010:00401000",                    "ljmp 0x10:0x401000",               32, 32},
        {"FSTP TBYTE PTR [EAX]",                     "fstp xword ptr [eax]",             32, 32},
        // clang-format on
    };
    for (const Case& c : cases) {
        const auto a = kovrel::testing::normaliseListing(c.ours, NumberStyle::BareHex, c.operandBits, c.addressBits);
        const auto b = kovrel::testing::normaliseListing(c.theirs, NumberStyle::Prefixed, c.operandBits, c.addressBits);
        EXPECT_TRUE(kovrel::testing::sameListing(a, b))
            << c.ours << " | " << c.theirs << " -> " << a.text() << " | " << b.text();
    }
}

// ...and keeps every difference of register, number, operand order, mnemonic or size.
TEST(DisasmText, NormaliserKeepsMeaning) {
    using kovrel::testing::NumberStyle;
    struct Case {
        const char* ours;
        const char* theirs;
        int operandBits = 32;
        int addressBits = 32;
    };
    const Case cases[] = {
        // clang-format off
        {"PEXTRW ECX,MM0,3",          "pextrw eax, mm1, 0x03"},
        {"MOV EAX,ECX",               "mov ecx, eax"},
        {"MOV EAX,1",                 "mov eax, 0x10"},
        {"MOV EAX,[EBP+8]",           "mov eax, [ebp+0x0C]"},
        {"MOV EAX,[EBP+8]",           "mov eax, [ebx+0x08]"},
        {"MOV EAX,[EAX*4]",           "mov eax, [eax*2]"},
        {"MOV EAX,FS:[0]",            "mov eax, gs:[0x00]"},
        {"ADD EAX,1",                 "adc eax, 1"},
        {"PUNPCKLBW MM0,QWORD PTR [EAX]", "punpcklbw mm0, dword ptr [eax]"},
        {"MOVD MM1,EAX",              "movd xmm1, eax"},
        {"JMP FAR 0010:00401000",     "jmp far 0x0010:0x00001000"},
        {"FADD ST(0),ST(1)",          "fadd st1, st0"},
        {"SHL EAX,CL",                "shl eax"},
        {"IN AL,DX",                  "in eax, dx"},
        // Operand counts that differ where nothing is implicit.
        {"ADD EAX,5",                 "add 5"},
        {"ADD EAX,5",                 "add eax"},
        {"TEST AL,AL",                "test al"},
        {"FADD ST(3),ST",             "fadd st3"},
        {"FADD ST,ST(3)",             "fadd st0"},
        {"FADDP ST(3),ST",            "faddp st0"},
        {"SHL EAX,1",                 "shl eax"},
        {"IN AL,DX",                  "in al"},
        {"LODS DWORD PTR [ESI]",      "lodsd eax"},
        // String commands keep register, address size, segment and DX.
        {"MOVS BYTE PTR [EDI],BYTE PTR [ESI]", "movsb byte ptr es:[di], byte ptr [si]"},
        {"MOVS BYTE PTR [EDI],BYTE PTR [ESI]", "movsb byte ptr es:[edi], byte ptr fs:[esi]"},
        {"OUTS DX,BYTE PTR ES:[EDI]", "outsb dx, byte ptr [esi]"},
        {"OUTS DX,BYTE PTR [ESI]",    "outsb byte ptr [esi]"},
        {"REPE CMPS BYTE PTR ES:[EDI],BYTE PTR DS:[ESI]", "repe cmpsb byte ptr [esi], byte ptr es:[edi]"},
        {"XLAT BYTE PTR FS:[EBX+AL]", "xlat byte ptr ds:[ebx]"},
        // Numbers as written: a byte operand written with 32 bits.
        {"OR BYTE PTR DS:[EAX],FFFFFFF0", "or byte ptr [eax], 0xF0", 8},
        {"ADD AL,-80",                "add al, 0x180", 8},
        {"MOV AX,1FFFF",              "mov ax, 0xFFFF", 16},
        {"MOV EAX,[BX+1FFFF]",        "mov eax, [bx+0xFFFF]", 32, 16},
        // clang-format on
    };
    for (const Case& c : cases) {
        const auto a = kovrel::testing::normaliseListing(c.ours, NumberStyle::BareHex, c.operandBits, c.addressBits);
        const auto b = kovrel::testing::normaliseListing(c.theirs, NumberStyle::Prefixed, c.operandBits, c.addressBits);
        EXPECT_FALSE(kovrel::testing::sameListing(a, b)) << c.ours << " | " << c.theirs;
    }
}

}  // namespace
