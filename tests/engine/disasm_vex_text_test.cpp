// The VEX commands in the text differential, in both modes: the listing (DisasmEx detail 4,
// default options) against Zydis and Capstone over vector, bit-manipulation and crypto code
// compiled for 32- and 64-bit code, amd64 libgcrypt and libdav1d, and a sweep of the VEX maps
// 0F, 0F 38 and 0F 3A over L, W, pp, vvvv and ModRM forms. Every difference must fall in a kept
// class, every engine error where Zydis decodes in a kept refusal (EVEX and XOP: Unknown
// command with the CPU's length).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/hex_bytes.h"
#include "tests/support/kept_classes64.h"
#include "tests/support/sanitizer_build.h"
#include "tests/support/text_differences.h"
#include "tests/support/text_differential_checks.h"
#include "tests/support/text_kept_classes.h"
#include "tests/support/vex_corpora.h"

namespace {

using kovrel::testing::CorpusChunk;
using kovrel::testing::TextComparer;
using kovrel::testing::TextFigures;

constexpr uint64_t kBase32 = 0x401000;
constexpr uint64_t kBase64 = 0x7FF612340000;
constexpr const char* kEvexRefusal = "EVEX, XOP and VEX sets beyond AVX2 with the CPU's length";

TextComparer makeComparer(int mode) {
    if (mode == ZandrelMode64)
        return TextComparer(kovrel::testing::keptClasses64(), kovrel::testing::keptRefusals64(),
                            kovrel::testing::capstoneClasses64(), ZandrelMode64);
    return TextComparer(kovrel::testing::keptClasses(), kovrel::testing::keptRefusals(),
                        kovrel::testing::capstoneClasses(), ZandrelMode32);
}

uint64_t baseOf(int mode) { return mode == ZandrelMode64 ? kBase64 : kBase32; }

// Sanitizer builds compare every Nth command (the walk still decodes them all).
int sampleStride() { return kovrel::testing::kAddressSanitizer ? 8 : 1; }

// The share of commands the engine refuses (any error), beside the comparison's figures.
void printRefusals(const char* title, const TextFigures& f) {
    const long refused = f.ownRefused + f.bothRefuse;
    std::printf("%s: the engine refuses %ld of %ld commands (%.3f%%), %ld of them where Zydis decodes\n", title,
                refused, f.commands, f.commands ? 100.0 * double(refused) / double(f.commands) : 0.0, f.ownRefused);
}

void walkCorpus(int mode, const char* title, const std::vector<CorpusChunk>& chunks, long minimumCompared) {
    TextComparer comparer = makeComparer(mode);
    ASSERT_TRUE(comparer.ready());
    TextFigures f = comparer.figures();
    const int stride = sampleStride();
    long n = 0;
    uint64_t address = baseOf(mode);
    for (const auto& chunk : chunks) {
        for (size_t at = 0; at < chunk.size();) {
            const unsigned char* p = chunk.data() + at;
            const size_t left = chunk.size() - at;
            ZandrelListing listing;
            const int length = n++ % stride == 0 ? comparer.compare(p, left, address + at, f)
                                                 : DisasmEx(p, unsigned(left), address + at, mode, 0, &listing);
            ASSERT_GT(length, 0) << kovrel::testing::hexText(p, left < 16 ? left : 16);
            at += size_t(length);
        }
        address += chunk.size();
    }
    comparer.print(title, f);
    printRefusals(title, f);
    EXPECT_GT(f.compared, minimumCompared / stride);
    kovrel::testing::expectNoUnexplained(f);
}

TEST(DisasmVexText, Vex32CorpusListingsAgree) {
    const auto chunks = kovrel::testing::loadVex32Corpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::vex32CorpusPath();
    walkCorpus(ZandrelMode32, "VEX corpus, 32-bit code", chunks, 3000);
}

TEST(DisasmVexText, Vex64CorpusListingsAgree) {
    const auto chunks = kovrel::testing::loadVex64Corpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::vex64CorpusPath();
    walkCorpus(ZandrelMode64, "VEX corpus, 64-bit code", chunks, 3000);
}

TEST(DisasmVexText, Amd64VectorLibraryListingsAgree) {
    const auto chunks = kovrel::testing::loadAmd64VectorCorpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::amd64VectorCorpusPath();
    walkCorpus(ZandrelMode64, "amd64 libgcrypt and libdav1d", chunks, 300000);
}

// The ModRM forms each VEX opcode is tried with: every reg field in a register form and in a
// memory form, the memory forms turning through SIB, disp32 (RIP-relative in 64-bit code),
// [reg], disp8 and disp32 with a base.
std::vector<unsigned char> sweepModrms() {
    std::vector<unsigned char> out;
    const unsigned char memoryForms[] = {0x04, 0x05, 0x00, 0x41, 0x82};
    for (unsigned reg = 0; reg < 8; ++reg) {
        out.push_back(static_cast<unsigned char>(0xC0 | reg << 3 | ((reg + 1) & 7)));
        out.push_back(static_cast<unsigned char>(memoryForms[reg % 5] | reg << 3));
    }
    return out;
}

// Calls visit(bytes) for every three-byte VEX opcode of maps 1-3 over L, W and pp with each
// ModRM form, vvvv turning between unused (1111) and a register, and in 64-bit code R, X and B
// turning too; and for the two-byte form (map 1, W0) with each ModRM form. In 32-bit code R and
// X stay set (inverted), as C4/C5 are LES/LDS otherwise.
void vexSweep(int mode, int stride, const std::function<void(const std::vector<unsigned char>&)>& visit) {
    const unsigned char tail[] = {0x8C, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x99, 0xAA, 0xBB};
    const auto modrms = sweepModrms();
    std::vector<unsigned char> bytes;
    long n = 0;
    for (int map = 1; map <= 3; ++map)
        for (int op = 0; op < 256; ++op)
            for (int l = 0; l < 2; ++l)
                for (int w = 0; w < 2; ++w)
                    for (int pp = 0; pp < 4; ++pp)
                        for (size_t m = 0; m < modrms.size(); ++m) {
                            if (n++ % stride) continue;
                            const int vvvv = m % 2 ? 0xF : (mode == ZandrelMode64 ? 0x5 : 0xD);
                            const int rxb = mode == ZandrelMode64 ? int(m / 2 % 8) : 0x6 | int(m / 2 % 2);
                            bytes.assign({0xC4, static_cast<unsigned char>(rxb << 5 | map),
                                          static_cast<unsigned char>(w << 7 | vvvv << 3 | l << 2 | pp),
                                          static_cast<unsigned char>(op), modrms[m]});
                            bytes.insert(bytes.end(), std::begin(tail), std::end(tail));
                            visit(bytes);
                            if (map != 1 || w != 0) continue;
                            const int r = mode == ZandrelMode64 ? int(m / 2 % 2) : 1;
                            bytes.assign({0xC5, static_cast<unsigned char>(r << 7 | vvvv << 3 | l << 2 | pp),
                                          static_cast<unsigned char>(op), modrms[m]});
                            bytes.insert(bytes.end(), std::begin(tail), std::end(tail));
                            visit(bytes);
                        }
}

void sweep(int mode, const char* title) {
    TextComparer comparer = makeComparer(mode);
    ASSERT_TRUE(comparer.ready());
    TextFigures f = comparer.figures();
    const int stride = sampleStride();
    vexSweep(mode, stride, [&](const std::vector<unsigned char>& bytes) {
        comparer.compare(bytes.data(), bytes.size(), baseOf(mode), f);
    });
    comparer.print(title, f);
    printRefusals(title, f);
    EXPECT_GT(f.compared, 15000 / stride);
    kovrel::testing::expectNoUnexplained(f);
}

// EVEX (AVX-512) has no rows: over maps 1-3, every opcode, W and pp, with the ModRM forms and
// 512-bit length, each command is Unknown command over Zydis's length or refused by both.
void evexSweep(int mode, const char* title) {
    TextComparer comparer = makeComparer(mode);
    ASSERT_TRUE(comparer.ready());
    TextFigures f = comparer.figures();
    const unsigned char tail[] = {0x8C, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x99, 0xAA, 0xBB};
    const auto modrms = sweepModrms();
    std::vector<unsigned char> bytes;
    long n = 0;
    const int stride = 2 * sampleStride();
    for (int map = 1; map <= 3; ++map)
        for (int op = 0; op < 256; ++op)
            for (int w = 0; w < 2; ++w)
                for (int pp = 0; pp < 4; ++pp)
                    for (size_t m = 0; m < modrms.size(); ++m) {
                        if (n++ % stride) continue;
                        bytes.assign({0x62, static_cast<unsigned char>(0xF0 | map),
                                      static_cast<unsigned char>(w << 7 | 0x7C | pp), 0x48,
                                      static_cast<unsigned char>(op), modrms[m]});
                        bytes.insert(bytes.end(), std::begin(tail), std::end(tail));
                        comparer.compare(bytes.data(), bytes.size(), baseOf(mode), f);
                    }
    comparer.print(title, f);
    printRefusals(title, f);
    EXPECT_EQ(f.compared, 0);
    long withLength = 0;
    for (size_t i = 0; i < comparer.refusals().size(); ++i)
        if (std::string(comparer.refusals()[i].name) == kEvexRefusal) withLength = f.keptRefusals[i];
    EXPECT_GT(withLength, 5000 / stride);
    kovrel::testing::expectNoUnexplained(f);
}

TEST(DisasmVexText, EvexSweep32UnknownWithLength) { evexSweep(ZandrelMode32, "EVEX sweep, 32-bit code"); }

TEST(DisasmVexText, EvexSweep64UnknownWithLength) { evexSweep(ZandrelMode64, "EVEX sweep, 64-bit code"); }

TEST(DisasmVexText, VexMapSweep32ListingsAgree) { sweep(ZandrelMode32, "VEX map sweep, 32-bit code"); }

TEST(DisasmVexText, VexMapSweep64ListingsAgree) { sweep(ZandrelMode64, "VEX map sweep, 64-bit code"); }

// The Capstone classes the VEX commands brought hold only what they say, in both modes: the
// predicate must be the immediate's, the operands the same, and a missing command missing.
TEST(DisasmVexText, CapstoneClassesRefuseVexNearMisses) {
    const kovrel::testing::NearMiss misses[] = {
        // clang-format off
        {"compare predicates in the name", "C5 FC C2 C1 01",    "vcmpleps ymm0, ymm0, ymm1"},
        {"compare predicates in the name", "C5 FC C2 C1 11",    "vcmplt_oqps ymm0, ymm1, ymm0"},
        {"compare predicates in the name", "C5 FC C2 C1 11",    "vcmpltps ymm0, ymm0, ymm1"},
        {"compare predicates in the name", "C5 FD C2 C1 1E",    "vcmpgt_oqps ymm0, ymm0, ymm1"},
        {"compare predicates in the name", "C5 F8 C2 C1 01",    "vcmpltps ymm0, ymm0, ymm1"},
        {"VEX commands Capstone lacks",    "C4 E2 7D 5A 00",    "vbroadcasti128 ymm0, xmmword ptr [eax]"},
        {"VEX commands Capstone lacks",    "C4 E2 7D 58 00",    "vpbroadcastd ymm0, dword ptr [eax]"},
        {"RORX count written signed",      "C4 E3 7B F0 C1 8C", "rorx eax, ecx, -0x73"},
        {"RORX count written signed",      "C4 E3 7B F0 C1 8C", "rorx ecx, eax, -0x74"},
        {"RORX count written signed",      "C4 E3 7B F0 C1 8C", "rorx eax, ecx, 0x8c, 1"},
        {"conversions named with an x suffix", "C5 F9 5A 00",   "vcvtpd2psy xmm0, xmmword ptr [eax]"},
        {"conversions named with an x suffix", "C5 F9 5A 00",   "vcvtpd2psx xmm1, xmmword ptr [eax]"},
        {"conversions named with an x suffix", "C5 F9 5A 00",   "vcvtpd2dqx xmm0, xmmword ptr [eax]"},
        // clang-format on
    };
    for (int mode : {ZandrelMode32, ZandrelMode64}) {
        TextComparer comparer = makeComparer(mode);
        ASSERT_TRUE(comparer.ready());
        kovrel::testing::expectCapstoneClassesRefuse(comparer, misses);
    }
    // The classes of 32-bit code alone.
    const kovrel::testing::NearMiss misses32[] = {
        // clang-format off
        {"register in imm8[7:4] above 7 in 32-bit code", "C4 E3 69 4B C1 8C", "vblendvpd xmm0, xmm2, xmm1, xmm9"},
        {"register in imm8[7:4] above 7 in 32-bit code", "C4 E3 69 4B C1 8C", "vblendvpd xmm8, xmm2, xmm1, xmm8"},
        {"register in imm8[7:4] above 7 in 32-bit code", "C4 E3 69 4B C1 8C", "vblendvpd xmm0, xmm2, xmm1, ymm8"},
        {"register in imm8[7:4] above 7 in 32-bit code", "C4 E3 69 4B C1 0C", "vblendvpd xmm0, xmm2, xmm1, xmm8"},
        {"VEX.W1 quadword forms in 32-bit code",         "C4 E3 F9 16 C1 11", "vpextrq rdx, xmm0, 0x11"},
        {"VEX.W1 quadword forms in 32-bit code",         "C4 E3 F9 16 C1 11", "vpextrq rcx, xmm0, 0x12"},
        {"VEX.W1 quadword forms in 32-bit code",         "C4 E3 F9 16 C1 11", "vpextrw ecx, xmm0, 0x11"},
        // clang-format on
    };
    TextComparer comparer = makeComparer(ZandrelMode32);
    ASSERT_TRUE(comparer.ready());
    kovrel::testing::expectCapstoneClassesRefuse(comparer, misses32);
}

}  // namespace
