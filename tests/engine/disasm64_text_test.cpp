// Differential test of the 64-bit listing's text: DisasmEx (64-bit mode, detail 4, default
// options) against Zydis and Capstone in 64-bit mode, over the x86_64-w64-mingw32 runtime,
// real amd64 Debian libraries and a sweep of the one- and two-byte opcodes with every REX
// value. Every difference of register, number, operand order, mnemonic or length must fall in
// a kept class of tests/support/kept_classes64.h, every engine error where Zydis decodes in a
// kept refusal there, and every Capstone reading that differs from Zydis's in a Capstone class.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/corpus64.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/text_differential_checks.h"
#include "tests/support/kept_classes64.h"
#include "tests/support/sanitizer_build.h"
#include "tests/support/text_differences.h"

namespace {

using kovrel::testing::KeptRefusal;
using kovrel::testing::TextComparer;
using kovrel::testing::TextFigures;

// Code at a high address, so that targets and RIP-relative addresses need all 64 bits.
constexpr uint64_t kBase = 0x7FF612340000;

TextComparer makeComparer() {
    return TextComparer(kovrel::testing::keptClasses64(), kovrel::testing::keptRefusals64(),
                        kovrel::testing::capstoneClasses64(), ZandrelMode64);
}

// Sanitizer builds compare every Nth command (the walk still decodes them all).
int sampleStride() { return kovrel::testing::kAddressSanitizer ? 8 : 1; }

void walkCorpus(const char* title, const std::vector<kovrel::testing::CorpusChunk>& chunks) {
    TextComparer comparer = makeComparer();
    kovrel::testing::walkCorpus(comparer, title, chunks, kBase, true, sampleStride());
}

TEST(Disasm64Text, Amd64DebianLibraryListingsAgree) {
    const auto chunks = kovrel::testing::loadAmd64LibraryCorpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::amd64LibraryCorpusPath();
    walkCorpus("amd64 Debian libraries", chunks);
}

TEST(Disasm64Text, Mingw64CorpusListingsAgree) {
    const auto chunks = kovrel::testing::loadMingw64Corpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::mingw64CorpusPath();
    walkCorpus("x86_64-w64-mingw32 runtime", chunks);
}

// The address a RIP-relative operand reaches, and a branch's target, as the record gives them
// (jumpTarget) are Zydis's absolute addresses, over both 64-bit corpora.
TEST(Disasm64Text, TargetsAndRipRelativeAddressesAgree) {
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    long ripRelative = 0, branches = 0, wrong = 0;
    for (const auto& chunks : {kovrel::testing::loadAmd64LibraryCorpus(), kovrel::testing::loadMingw64Corpus()}) {
        ASSERT_FALSE(chunks.empty());
        uint64_t address = kBase;
        for (const auto& chunk : chunks) {
            for (size_t at = 0; at < chunk.size();) {
                const unsigned char* p = chunk.data() + at;
                const unsigned left = unsigned(chunk.size() - at);
                ZandrelListing listing;
                const int length = DisasmEx(p, left, address + at, ZandrelMode64, 4, &listing);
                ASSERT_GT(length, 0);
                at += size_t(length);
                ZydisDecodedInstruction insn;
                ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
                if (listing.errorCode != ErrNone ||
                    !ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, p, left, &insn, ops)) || insn.length != length)
                    continue;
                for (int i = 0; i < insn.operand_count_visible; ++i) {
                    const bool rip = ops[i].type == ZYDIS_OPERAND_TYPE_MEMORY && ops[i].mem.base == ZYDIS_REGISTER_RIP;
                    const bool branch = ops[i].type == ZYDIS_OPERAND_TYPE_IMMEDIATE && ops[i].imm.is_relative;
                    ZyanU64 reached = 0;
                    if ((!rip && !branch) ||
                        !ZYAN_SUCCESS(ZydisCalcAbsoluteAddress(&insn, &ops[i], address + at - length, &reached)))
                        continue;
                    ++(rip ? ripRelative : branches);
                    const bool same = listing.jumpTarget == reached && (!rip || listing.ripRelative == 1);
                    if (!same && wrong++ < 20)
                        ADD_FAILURE() << kovrel::testing::hexText(p, size_t(length)) << " " << listing.commandText
                                      << ": record " << std::hex << listing.jumpTarget << ", Zydis " << reached;
                }
            }
            address += chunk.size();
        }
    }
    std::printf("RIP-relative operands %ld, branches %ld, targets that differ %ld\n", ripRelative, branches, wrong);
    EXPECT_GT(ripRelative, 10000);
    EXPECT_GT(branches, 10000);
    EXPECT_EQ(wrong, 0);
}

// Every one-byte and 0F xx opcode, bare and behind 66, F2 and F3, without REX and behind each
// of the 16 REX bytes, with ModRM bytes and a fixed tail that serves as SIB, displacement and
// immediate. Without REX every ModRM byte; behind REX every third, which still meets each
// mod, reg and r/m value (and mod 00 r/m 101, RIP-relative) under every REX bit.
TEST(Disasm64Text, RexOpcodeSweepListingsAgree) {
    TextComparer comparer = makeComparer();
    ASSERT_TRUE(comparer.ready());
    TextFigures f = comparer.figures();
    const unsigned char tail[] = {0x8C, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x99, 0xAA, 0xBB};
    const int prefixes[] = {-1, 0x66, 0xF2, 0xF3};
    auto isPrefix = [](int b) {
        return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 || b == 0x67 ||
               b == 0xF0 || b == 0xF2 || b == 0xF3 || b == 0x0F || (b & 0xF0) == 0x40;
    };
    const int stride = sampleStride();
    std::vector<unsigned char> bytes;
    for (int escape = 0; escape < 2; ++escape)
        for (int op = 0; op < 256; ++op) {
            if (!escape && isPrefix(op)) continue;
            for (int prefix : prefixes)
                for (int rex = -1; rex < 16; ++rex) {
                    const int step = (rex < 0 ? 1 : 3) * stride;
                    for (int modrm = (op + prefix + rex) % step; modrm < 256; modrm += step) {
                        if (modrm < 0) continue;
                        bytes.clear();
                        if (prefix >= 0) bytes.push_back(static_cast<unsigned char>(prefix));
                        if (rex >= 0) bytes.push_back(static_cast<unsigned char>(0x40 | rex));
                        if (escape) bytes.push_back(0x0F);
                        bytes.push_back(static_cast<unsigned char>(op));
                        bytes.push_back(static_cast<unsigned char>(modrm));
                        bytes.insert(bytes.end(), std::begin(tail), std::end(tail));
                        comparer.compare(bytes.data(), bytes.size(), kBase, f);
                    }
                }
        }
    comparer.print("opcode sweep with every REX value", f);
    EXPECT_GT(f.compared, 500000 / stride);
    kovrel::testing::expectNoUnexplained(f);
}

// Each kept class is real in 64-bit mode: an example of it differs from Zydis and lands in it.
TEST(Disasm64Text, KeptClassesHaveExamples) {
    const kovrel::testing::ClassExample examples[] = {
        // clang-format off
        {"repeated prefix",                                   "66 66 90"},
        {"LOCK the CPU refuses",                              "F0 48 89 44 24 1C"},
        {"no-wait x87 names",                                 "DF E0"},
        {"no-wait x87 names",                                 "D9 7C 24 06"},
        {"XCHG operand order",                                "92"},
        {"XCHG operand order",                                "49 92"},
        {"segment prefix on LEA",                             "64 48 8D 74 26 00"},
        {"register width that changes nothing",               "48 0F C5 C0 8C"},
        {"register width that changes nothing",               "48 0F 03 C1"},
        {"MOVSXD r16 from memory",                            "66 63 00"},
        {"port commands behind 66 and REX.W",                 "66 48 E5 00"},
        {"port commands behind 66 and REX.W",                 "66 48 6D"},
        // clang-format on
    };
    TextComparer comparer = makeComparer();
    ASSERT_TRUE(comparer.ready());
    kovrel::testing::expectExamplesKept(comparer, examples, kBase);
}

// ...and a near miss of each, a listing that would be false in 64-bit code, stays out of it.
TEST(Disasm64Text, KeptClassesRefuseNearMisses) {
    const kovrel::testing::NearMiss misses[] = {
        // clang-format off
        // A REX byte between the prefixes ends no run: 66 48 66 90 is one group repeated, 66 48 90 not.
        {"repeated prefix",       "66 48 90",          "PREFIX DATASIZE:"},
        // The bytes after F0 must be the command listed, REX.W and all.
        {"LOCK the CPU refuses",  "F0 48 89 44 24 1C", "LOCK MOV [RSP+1C],EAX"},
        {"LOCK the CPU refuses",  "F0 48 89 44 24 1C", "LOCK MOV [ESP+1C],RAX"},
        {"LOCK the CPU refuses",  "F0 48 01 C8",       "LOCK ADD RCX,RAX"},
        // A segment on LEA only when the bytes hold its prefix.
        {"segment prefix on LEA", "48 8D 74 26 00",    "LEA RSI,FS:[RSI]"},
        {"segment prefix on LEA", "64 48 8D 74 26 00", "LEA RSI,GS:[RSI]"},
        // XCHG: the same registers at the same size; REX.B names R8-R15.
        {"XCHG operand order",    "92",                "XCHG RDX,RAX"},
        {"XCHG operand order",    "48 92",             "XCHG EDX,EAX"},
        {"XCHG operand order",    "49 92",             "XCHG RDX,RAX"},
        {"XCHG operand order",    "41 92",             "XCHG R10,RAX"},
        // Only the width of the same register, only where the command ignores it, never memory.
        {"register width that changes nothing", "48 0F C5 C0 8C", "PEXTRW RCX,MM0,8C"},
        {"register width that changes nothing", "48 0F C5 C0 8C", "PEXTRW RAX,MM0,8D"},
        {"register width that changes nothing", "48 0F 03 C1",    "LSL RAX,QWORD PTR [RCX]"},
        {"register width that changes nothing", "48 0F 03 C1",    "LSL RAX,R9"},
        {"register width that changes nothing", "48 89 C8",       "MOV EAX,ECX"},
        // Only port commands behind both 66 and REX.W, only the width: the port and register stay.
        {"port commands behind 66 and REX.W", "66 48 E5 00", "IN AX,1"},
        {"port commands behind 66 and REX.W", "66 48 E5 00", "IN CX,0"},
        {"port commands behind 66 and REX.W", "66 E5 00",    "IN EAX,0"},
        {"port commands behind 66 and REX.W", "48 E5 00",    "IN AX,0"},
        {"port commands behind 66 and REX.W", "66 48 6D",    "INS WORD PTR [RSI],DX"},
        {"port commands behind 66 and REX.W", "66 48 01 C8", "ADD AX,CX"},
        // Only behind 66 without REX.W, only the memory size, never the register.
        {"MOVSXD r16 from memory", "66 63 00",    "MOVSXD CX,WORD PTR [RAX]"},
        {"MOVSXD r16 from memory", "66 63 00",    "MOVSXD AX,WORD PTR [RCX]"},
        {"MOVSXD r16 from memory", "63 00",       "MOVSXD EAX,WORD PTR [RAX]"},
        {"MOVSXD r16 from memory", "66 48 63 00", "MOVSXD RAX,WORD PTR [RAX]"},
        // clang-format on
    };
    TextComparer comparer = makeComparer();
    ASSERT_TRUE(comparer.ready());
    kovrel::testing::expectClassesRefuse(comparer, misses);
}

// Each kept refusal is real: its example is refused by the engine, decoded by Zydis, and lands in it.
TEST(Disasm64Text, KeptRefusalsHaveExamples) {
    TextComparer comparer = makeComparer();
    ASSERT_TRUE(comparer.ready());
    kovrel::testing::expectRefusalExamples(comparer, kBase);
}

// ...and bytes next to each, which Zydis reads as another command or the engine has a row for,
// stay out. A kept refusal's predicate is judged on these bytes whatever the engine makes of
// them, so each near miss says what the class must not excuse.
TEST(Disasm64Text, KeptRefusalsRefuseNearMisses) {
    const kovrel::testing::NearMiss misses[] = {
        // clang-format off
        {"EVEX, XOP and VEX sets beyond AVX2 with the CPU's length", "0F 77"},           // EMMS, legacy
        {"EVEX, XOP and VEX sets beyond AVX2 with the CPU's length", "C5 F8 77"},        // VZEROUPPER, AVX
        {"EVEX, XOP and VEX sets beyond AVX2 with the CPU's length", "C4 E2 79 DC C1"},  // VAESENC XMM
        {"EVEX, XOP and VEX sets beyond AVX2 with the CPU's length", "C4 E2 F9 F7 C1"},  // SHLX, BMI2
        {"later instruction sets",                        "C4 E2 79 DC C1"},  // VAESENC: VEX, its own class
        {"later instruction sets",                        "0F AE 38"},        // CLFLUSH
        {"later instruction sets",                        "66 0F 38 DC C1"},  // AESENC
        {"later instruction sets",                        "0F 38 C8 C1"},     // SHA1NEXTE
        {"later instruction sets",                        "66 0F 3A 44 C1 00"},  // PCLMULQDQ
        {"later instruction sets",                        "66 48 0F 38 F6 C1"},  // ADCX
        {"prefix on a command without a form behind it",  "F3 90"},           // PAUSE, not NOP
        {"prefix on a command without a form behind it",  "66 01 C8"},        // ADD AX,CX
        {"base commands without a row",                   "0F 05"},           // SYSCALL has a row here
        {"base commands without a row",                   "48 0F 07"},        // SYSRET to 64-bit code
        {"register moves with a memory mod",              "44 0F 20 C0"},     // MOV RAX,CR8
        {"hint NOPs",                                     "0F 18 00"},        // PREFETCHNTA
        {"fences with a nonzero r/m",                     "0F AE E8"},        // LFENCE
        // clang-format on
    };
    TextComparer comparer = makeComparer();
    ASSERT_TRUE(comparer.ready());
    kovrel::testing::expectRefusalsRefuse(comparer, misses);
}

// A REX byte before the legacy prefixes is ignored (only one right before the opcode counts):
// the prefix refusal looks through it, and still tells a prefix that selects the command apart.
TEST(Disasm64Text, PrefixRefusalLooksThroughIgnoredRex) {
    TextComparer comparer = makeComparer();
    ASSERT_TRUE(comparer.ready());
    const struct {
        const char* bytes;
        bool kept;
    } cases[] = {
        {"44 F2 00 66 41", true},   // ADD [RSI+41],AH: F2 and the REX before it change nothing
        {"F2 44 00 66 41", true},   // ADD [RSI+41],R12B: the REX counts, F2 changes nothing
        {"44 F2 0F 10 C1", false},  // MOVSD XMM0,XMM1: F2 selects the command
        {"F2 44 0F 10 C1", false},  // MOVSD XMM8,XMM1
    };
    for (const auto& t : cases) {
        const auto bytes = kovrel::testing::parseHex(t.bytes);
        const kovrel::testing::TextCase c = comparer.makeCase(bytes.data(), bytes.size());
        for (const KeptRefusal& refusal : comparer.refusals()) {
            if (std::string(refusal.name) == "prefix on a command without a form behind it") {
                EXPECT_EQ(refusal.applies(c), t.kept) << t.bytes;
            }
        }
    }
}

// Each kept Capstone difference is real in 64-bit mode at its example.
TEST(Disasm64Text, CapstoneClassesHaveExamples) {
    TextComparer comparer = makeComparer();
    ASSERT_TRUE(comparer.ready());
    for (size_t i = 0; i < comparer.capstoneClasses().size(); ++i) {
        const auto& klass = comparer.capstoneClasses()[i];
        const auto bytes = kovrel::testing::parseHex(klass.example);
        const kovrel::testing::TextCase c = comparer.makeCase(bytes.data(), bytes.size());
        ASSERT_TRUE(c.reference.ok) << klass.name << ": " << klass.example;
        EXPECT_FALSE(c.capstone.ok && c.capstone.length == c.reference.length &&
                     kovrel::testing::sameListing(c.capstoneNormal, c.theirs))
            << klass.name << ": " << klass.example << " | " << c.capstone.text;
        EXPECT_TRUE(klass.applies(c)) << klass.name << ": " << klass.example << " | " << c.capstone.text;
    }
}

// ...and a Capstone listing that would be false in another way stays out of each 64-bit class.
TEST(Disasm64Text, CapstoneClassesRefuseNearMisses) {
    const kovrel::testing::NearMiss misses[] = {
        // clang-format off
        {"66 on a near branch",                  "66 E9 00 8C 11 22", "jne 0x7ff612349c06"},
        {"66 on a near branch",                  "E9 00 8C 11 22",    "jmp 0x9c04"},
        {"JECXZ named JRCXZ",                    "67 66 E3 00",       "jrcxz 0x401005"},
        {"JECXZ named JRCXZ",                    "66 E3 00",          "jecxz 0x401003"},
        {"REX.W over 66",                        "66 48 9D",          "pushf"},
        {"REX.W over 66",                        "66 9D",             "popfq"},
        {"REX.W over 66",                        "66 48 01 C8",       "add ax, dx"},
        {"MOVSXD without REX.W",                 "63 00",             "movsxd rcx, dword ptr [rax]"},
        {"MOVSXD without REX.W",                 "48 63 00",          "movsxd eax, dword ptr [rax]"},
        {"MOVQ named MOVD",                      "48 0F 6E 00",       "movd mm1, qword ptr [rax]"},
        {"MOVQ named MOVD",                      "0F 6E 00",          "movd mm0, qword ptr [rax]"},
        {"mask and selector commands with REX.W", "48 0F 50 C4",      "movmskps eax, xmm5"},
        {"mask and selector commands with REX.W", "48 0F 03 C4",      "lsl rax, rbp"},
        {"REX.R on a segment register move",    "44 8C 00",          "mov word ptr [rax], es"},
        {"ENDBR behind REX",                     "F3 41 0F 1E FA",    "endbr64"},
        {"MOVQ behind F3 read as MOVD",          "F3 48 0F 7E 02",    "movd qword ptr [rdx], mm1"},
        {"MOVQ behind F3 read as MOVD",          "F3 48 0F 7E 02",    "movd qword ptr [rcx], mm0"},
        {"MOVQ behind F3 read as MOVD",          "66 48 0F 7E 02",    "movd qword ptr [rdx], mm0"},
        {"PAUSE behind REX",                     "F3 90",             "xchg eax, r8d"},
        {"PAUSE behind REX",                     "F3 41 90",          "nop"},
        {"far return with REX.W",                "48 CA 02 8C",       "retfq 0x8c03"},
        {"far return with REX.W",                "CA 02 8C",          "retfq -0x73fe"},
        {"segment prefix on LEA",                "8D 00",             "lea eax, fs:[rax]"},
        {"segment register moves with a 32-bit register", "41 8E C4", "mov es, r13d"},
        // clang-format on
    };
    TextComparer comparer = makeComparer();
    ASSERT_TRUE(comparer.ready());
    kovrel::testing::expectCapstoneClassesRefuse(comparer, misses);
}

// The normaliser takes away presentation only, in 64-bit code too.
TEST(Disasm64Text, NormaliserMergesPresentation) {
    using kovrel::testing::NumberStyle;
    struct Case {
        const char* ours;
        const char* theirs;
        int operandBits;
        int addressBits;
    };
    const Case cases[] = {
        // clang-format off
        {"MOV RAX,QWORD PTR [RIP+10]",              "mov rax, qword ptr [rip+0x10]",          64, 64},
        {"MOV RAX,[RIP-10]",                        "mov rax, [rip-0x10]",                    64, 64},
        {"MOV RAX,[RIP-10]",                        "mov rax, [rip+0xFFFFFFFFFFFFFFF0]",      64, 64},
        {"MOV R8D,DWORD PTR [R12+R13*8+7F]",        "mov r8d, dword ptr [r12+r13*8+0x7F]",    32, 64},
        {"ADD RAX,-1",                              "add rax, 0xFFFFFFFFFFFFFFFF",            64, 64},
        {"MOV RAX,1122334455667788",                "movabs rax, 0x1122334455667788",         64, 64},
        {"MOV SIL,DIL",                             "mov sil, dil",                           8,  64},
        {"MOV EAX,[EAX]",                           "mov eax, dword ptr [eax]",               32, 32},
        {"MOV EAX,[RBX]",                           "mov eax, ds:[rbx]",                      32, 64},
        {"MOV EAX,[RBP+8]",                         "mov eax, ss:[rbp+0x08]",                 32, 64},
        {"MOV EAX,[RBX]",                           "mov eax, es:[rbx]",                      32, 64},
        {"MOV RAX,QWORD PTR FS:[28]",               "mov rax, qword ptr fs:[0x28]",           64, 64},
        {"REP STOS QWORD PTR [RDI]",                "rep stosq qword ptr es:[rdi], rax",      64, 64},
        {"MOVS QWORD PTR [RDI],QWORD PTR [RSI]",    "movsq qword ptr es:[rdi], qword ptr ds:[rsi]", 64, 64},
        {"JMP 00007FF612340010",                    "jmp 0x00007FF612340010",                 64, 64},
        {"NOP WORD PTR [RAX+RAX]",                  "nop word ptr [rax+rax*1], ax",           16, 64},
        {"PUSHFQ",                                  "pushfq",                                 64, 64},
        {"MOVSXD RAX,DWORD PTR [RCX]",              "movsxd rax, dword ptr [rcx]",            64, 64},
        // clang-format on
    };
    for (const Case& c : cases) {
        const auto a =
            kovrel::testing::normaliseListing(c.ours, NumberStyle::BareHex, c.operandBits, c.addressBits, true);
        const auto b =
            kovrel::testing::normaliseListing(c.theirs, NumberStyle::Prefixed, c.operandBits, c.addressBits, true);
        EXPECT_TRUE(kovrel::testing::sameListing(a, b))
            << c.ours << " | " << c.theirs << " -> " << a.text() << " | " << b.text();
    }
}

// ...and keeps every difference of register, number, size, segment or address form.
TEST(Disasm64Text, NormaliserKeepsMeaning) {
    using kovrel::testing::NumberStyle;
    struct Case {
        const char* ours;
        const char* theirs;
        int operandBits = 64;
        int addressBits = 64;
    };
    const Case cases[] = {
        // clang-format off
        {"MOV RAX,RCX",                    "mov eax, ecx"},
        {"MOV R8,RAX",                     "mov r9, rax"},
        {"MOV R8D,EAX",                    "mov r8w, ax"},
        {"MOV R8B,AL",                     "mov r8d, al"},
        {"MOV SPL,AL",                     "mov ah, al",                          8},
        {"MOV RAX,[RIP+10]",               "mov rax, [rip+0x11]"},
        {"MOV RAX,[RIP+10]",               "mov rax, [rax+0x10]"},
        {"MOV RAX,[RIP+10]",               "mov rax, [0x10]"},
        {"MOV RAX,[RIP-10]",               "mov rax, [rip+0xFFFFFFF0]"},
        {"MOV RAX,[EAX]",                  "mov rax, [rax]",                      64, 32},
        {"MOV RAX,FS:[28]",                "mov rax, gs:[0x28]"},
        {"MOV RAX,FS:[28]",                "mov rax, [0x28]"},
        {"ADD RAX,FFFFFFFF",               "add rax, 0xFFFFFFFFFFFFFFFF"},
        {"MOV RAX,[R12+R13*4]",            "mov rax, [r12+r13*8]"},
        {"MOV RAX,[R12+R13*4]",            "mov rax, [r13+r12*4]"},
        {"STOS QWORD PTR [RDI]",           "stosd dword ptr es:[rdi], eax",       32},
        {"MOVS QWORD PTR [RDI],QWORD PTR [RSI]", "movsq qword ptr es:[edi], qword ptr ds:[esi]"},
        {"JMP 00007FF612340010",           "jmp 0x0000000012340010"},
        {"PUSH RAX",                       "push eax"},
        {"MOVSXD RAX,DWORD PTR [RCX]",     "movsx rax, dword ptr [rcx]"},
        // clang-format on
    };
    for (const Case& c : cases) {
        const auto a =
            kovrel::testing::normaliseListing(c.ours, NumberStyle::BareHex, c.operandBits, c.addressBits, true);
        const auto b =
            kovrel::testing::normaliseListing(c.theirs, NumberStyle::Prefixed, c.operandBits, c.addressBits, true);
        EXPECT_FALSE(kovrel::testing::sameListing(a, b)) << c.ours << " | " << c.theirs;
    }
}

}  // namespace
