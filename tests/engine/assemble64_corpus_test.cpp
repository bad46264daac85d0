// Round trip over real 64-bit code: every command DisasmEx lists without error in 64-bit mode
// assembles from its listing text (AssembleEx, 64-bit mode, AsmShortest, at its own address)
// to bytes that decode to the same command: the same listing, memory terms in any order, and
// the same decoded structure (mnemonic, prefixes, operands with their registers, sizes,
// displacements, immediates and targets). The bytes may differ: the shortest form is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "tests/support/corpus64.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/listing_for_assembly.h"
#include "tests/support/roundtrip_meaning.h"
#include "tests/support/sanitizer_build.h"

namespace {

using kovrel::testing::kLonePrefixReason;
using kovrel::testing::lonePrefix;
using kovrel::testing::meaningDifference;
using kovrel::testing::Outcome;
using kovrel::testing::roundTrip;

constexpr uint64_t kBase = 0x7FF612340000;

// Sanitizer builds take every Nth command; KOVREL_ROUNDTRIP_STRIDE overrides the default.
int sampleStride() {
    if (const char* env = std::getenv("KOVREL_ROUNDTRIP_STRIDE")) {
        const int stride = std::atoi(env);
        if (stride > 0) return stride;
    }
    return kovrel::testing::kAddressSanitizer ? 4 : 1;
}

std::string hex(const unsigned char* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

void roundTripCorpus(const char* title, const std::vector<kovrel::testing::CorpusChunk>& chunks) {
    VB_SetOptions(0, 0, 0, 0);
    const int stride = sampleStride();
    long listed = 0, refused = 0, sameMeaning = 0, sameBytes = 0, notAssembled = 0, otherMeaning = 0, seen = 0;
    long lonePrefixes = 0;
    std::set<std::string> shownMnemonics;
    std::vector<std::string> failures;
    uint64_t address = kBase;
    for (const auto& chunk : chunks) {
        size_t at = 0;
        while (at < chunk.size()) {
            const unsigned char* bytes = chunk.data() + at;
            ZandrelListing listing;
            const int length = DisasmEx(bytes, unsigned(chunk.size() - at), address + at, ZandrelMode64, 4, &listing);
            ASSERT_GT(length, 0);
            at += size_t(length);
            if (listing.errorCode != ErrNone) {
                ++refused;
                continue;
            }
            if (seen++ % stride != 0) continue;
            ++listed;
            if (lonePrefix(listing)) {
                ++lonePrefixes;
                continue;
            }
            const Outcome o = roundTrip(listing, bytes, length);
            if (o.assembled && o.difference.empty()) {
                ++sameMeaning;
                sameBytes +=
                    o.bytes.size() == size_t(length) && std::memcmp(o.bytes.data(), bytes, size_t(length)) == 0;
                continue;
            }
            ++(o.assembled ? otherMeaning : notAssembled);
            const std::string mnemonic =
                std::string(listing.commandText).substr(0, std::strcspn(listing.commandText, " "));
            if (failures.size() < 60 && shownMnemonics.insert(mnemonic + (o.assembled ? "+" : "-")).second)
                failures.push_back(
                    hex(bytes, size_t(length)) + "  " + listing.commandText + "  -> " +
                    (o.assembled ? hex(o.bytes.data(), o.bytes.size()) + ": " + o.difference : "error: " + o.error));
        }
        address += chunk.size();
    }
    const auto percent = [](long part, long whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; };
    std::printf("%s: %ld commands listed (every %d compared), %ld refused by the decoder\n", title, seen, stride,
                refused);
    std::printf("    same meaning:    %8ld  %.3f%% (same bytes %ld, %.3f%%)\n", sameMeaning,
                percent(sameMeaning, listed), sameBytes, percent(sameBytes, listed));
    std::printf("    kept: lone prefix lines %ld (%.3f%%): %s\n", lonePrefixes, percent(lonePrefixes, listed),
                kLonePrefixReason);
    std::printf("    not assembled:   %8ld  %.3f%%\n", notAssembled, percent(notAssembled, listed));
    std::printf("    other meaning:   %8ld  %.3f%%\n", otherMeaning, percent(otherMeaning, listed));
    for (const std::string& f : failures) std::printf("        %s\n", f.c_str());
    EXPECT_GT(listed, 50000 / stride);
    EXPECT_EQ(notAssembled, 0);
    EXPECT_EQ(otherMeaning, 0);
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// The comparison takes away only what the assembler may choose: which of two rows, the width of
// a branch offset or an immediate field, base and index order, [R+R] as [R*2].
TEST(Assemble64Corpus, MeaningComparisonKeepsWhatCounts) {
    struct Case {
        const char* original;
        const char* again;
        bool same;
    };
    const Case cases[] = {
        // clang-format off
        {"8B C3",                "89 D8",                true},   // MOV EAX,EBX by either row
        {"0F 85 00 00 00 00",    "75 04",                true},   // JNZ to one target, rel32 or rel8
        {"66 83 F8 FF",          "66 3D FF FF",          true},   // CMP AX,FFFF
        {"4F 8D 2C 07",          "4F 8D 2C 38",          true},   // LEA R13,[R15+R8] either way round
        {"8D 44 09 01",          "8D 04 4D 01 00 00 00", true},   // [RCX+RCX+1] is [RCX*2+1]
        {"48 8B 05 10 00 00 00", "48 8B 05 10 00 00 00", true},   // MOV RAX,[RIP+10]
        {"8B C3",                "8B D8",                false},  // MOV EBX,EAX
        {"8B C3",                "48 8B C3",             false},  // MOV RAX,RBX
        {"0F 85 00 00 00 00",    "75 05",                false},  // another target
        {"48 8B 05 10 00 00 00", "48 8B 05 11 00 00 00", false},  // another displacement
        {"4F 8D 2C 07",          "4F 8D 2C 47",          false},  // [R15+R8*2]
        {"8B 04 24",             "8B 45 00",             false},  // [RSP] against [RBP]
        {"83 C0 01",             "83 C8 01",             false},  // ADD against OR
        {"48 83 C0 FF",          "48 05 FF FF 00 00",    false},  // -1 against FFFF
        {"03 04 05 06 07 08 09", "03 80 06 07 08 09",    true},   // [RAX*1+disp32] is [RAX+disp32]
        {"03 04 2D 06 07 08 09", "03 85 06 07 08 09",    false},  // [RBP*1+disp32]: the base form takes SS in 32-bit code
        {"03 04 45 06 07 08 09", "03 80 06 07 08 09",    false},  // [RAX*2+disp32]
        {"C0 03 01",             "D0 03",                true},   // ROL BYTE PTR [RBX],1 either way
        {"C0 03 02",             "D0 03",                false},  // by 2 against by 1
        {"64 8B 00",             "65 8B 00",             false},  // FS against GS
        {"67 8B 00",             "8B 00",                false},  // [EAX] against [RAX]
        // clang-format on
    };
    for (const Case& c : cases) {
        const auto a = kovrel::testing::parseHex(c.original);
        const auto b = kovrel::testing::parseHex(c.again);
        const std::string difference = meaningDifference(a.data(), int(a.size()), b.data(), int(b.size()), kBase);
        EXPECT_EQ(difference.empty(), c.same) << c.original << " | " << c.again << ": " << difference;
    }
}

TEST(Assemble64Corpus, Amd64DebianLibraryCommandsAssembleBack) {
    const auto chunks = kovrel::testing::loadAmd64LibraryCorpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::amd64LibraryCorpusPath();
    roundTripCorpus("amd64 Debian libraries", chunks);
}

TEST(Assemble64Corpus, Mingw64CommandsAssembleBack) {
    const auto chunks = kovrel::testing::loadMingw64Corpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::mingw64CorpusPath();
    roundTripCorpus("x86_64-w64-mingw32 runtime", chunks);
}

}  // namespace
