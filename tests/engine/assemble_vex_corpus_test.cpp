// Round trip over the VEX corpora, in both modes: every command DisasmEx lists without error
// assembles from its listing text (AssembleEx, AsmShortest, at its own address) to bytes that
// decode to the same command (tests/support/roundtrip_meaning.h). The bytes may differ: the
// shortest form is asked for (the two-byte C5 prefix where the three-byte C4 one was written).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/roundtrip_meaning.h"
#include "tests/support/sanitizer_build.h"
#include "tests/support/vex_corpora.h"

namespace {

using kovrel::testing::hexText;

// Sanitizer builds take every Nth command; KOVREL_ROUNDTRIP_STRIDE overrides the default.
int sampleStride() {
    // A value that is zero, negative or not a number (atoi gives 0) falls through to the default
    // stride.
    if (const char* env = std::getenv("KOVREL_ROUNDTRIP_STRIDE")) {
        const int stride = std::atoi(env);
        if (stride > 0) return stride;
    }
    return kovrel::testing::kAddressSanitizer ? 4 : 1;
}

// Whether the listing names a YMM or XMM register or a VEX-only mnemonic: the commands this
// corpus is for, counted apart.
bool vectorCommand(const ZandrelListing& listing) {
    // An empty listing is safe here because element 0 is then the terminator. For example, "VPXOR
    // ..." matches on its first letter and "MOVD XMM0,EAX" matches on "MM".
    return listing.commandText[0] == 'V' || std::strstr(listing.commandText, "MM") != nullptr;
}

void roundTripCorpus(int mode, const char* title, const std::vector<kovrel::testing::CorpusChunk>& chunks,
                     long minimumListed) {
    VB_SetOptions(0, 0, 0, 0);
    const int stride = sampleStride();
    long listed = 0, refused = 0, sameMeaning = 0, sameBytes = 0, notAssembled = 0, otherMeaning = 0, seen = 0;
    long lonePrefixes = 0, vector = 0;
    std::set<std::string> shownMnemonics;
    std::vector<std::string> failures;
    // Chunks are laid out one after another from this base (see the address update below), so
    // addresses keep rising across chunks.
    uint64_t address = mode == ZandrelMode64 ? 0x7FF612340000 : 0x401000;
    for (const auto& chunk : chunks) {
        for (size_t at = 0; at < chunk.size();) {
            const unsigned char* bytes = chunk.data() + at;
            ZandrelListing listing;
            const int length = DisasmEx(bytes, unsigned(chunk.size() - at), address + at, mode, 4, &listing);
            // Each decode must consume at least one byte, or the loop would never advance. The
            // ASSERT returns from this function on failure.
            ASSERT_GT(length, 0);
            // The position advances before the error check, so bytes the decoder refuses are
            // skipped too.
            at += size_t(length);
            if (listing.errorCode != ErrNone) {
                ++refused;
                continue;
            }
            // Only commands decoded without error count toward sampling. Because this is a
            // post-increment, a stride of 4 compares the commands at seen 0, 4, 8 and so on.
            if (seen++ % stride != 0) continue;
            ++listed;
            // Lone prefix lines count as listed but are not assembled.
            if (kovrel::testing::lonePrefix(listing)) {
                ++lonePrefixes;
                continue;
            }
            vector += vectorCommand(listing);
            const kovrel::testing::Outcome o = kovrel::testing::roundTrip(listing, bytes, length, mode);
            // A C4 command re-assembled in the shorter C5 form counts toward sameMeaning but not
            // sameBytes, because the lengths differ.
            if (o.assembled && o.difference.empty()) {
                ++sameMeaning;
                sameBytes +=
                    o.bytes.size() == size_t(length) && std::memcmp(o.bytes.data(), bytes, size_t(length)) == 0;
                continue;
            }
            ++(o.assembled ? otherMeaning : notAssembled);
            const std::string mnemonic =
                std::string(listing.commandText).substr(0, std::strcspn(listing.commandText, " "));
            // The shown list holds at most 60 entries, one per mnemonic and outcome: "+" means
            // assembled with another meaning, "-" means not assembled. A mnemonic can therefore
            // appear twice.
            if (failures.size() < 60 && shownMnemonics.insert(mnemonic + (o.assembled ? "+" : "-")).second)
                failures.push_back(hexText(bytes, size_t(length)) + "  " + listing.commandText + "  -> " +
                                   (o.assembled ? hexText(o.bytes.data(), o.bytes.size()) + ": " + o.difference
                                                : "error: " + o.error));
        }
        // The next chunk starts where this one ends, so a chunk of 0x100 bytes moves the base by
        // 0x100.
        address += chunk.size();
    }
    // A zero whole yields 0.0 instead of dividing by zero; for example, 3 of 400 gives 0.75.
    const auto percent = [](long part, long whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; };
    std::printf("%s: %ld commands listed (every %d compared, %ld of them XMM/YMM or VEX), %ld refused by the decoder\n",
                title, seen, stride, vector, refused);
    std::printf("    same meaning:    %8ld  %.3f%% (same bytes %ld, %.3f%%)\n", sameMeaning,
                percent(sameMeaning, listed), sameBytes, percent(sameBytes, listed));
    std::printf("    kept: lone prefix lines %ld (%.3f%%): %s\n", lonePrefixes, percent(lonePrefixes, listed),
                kovrel::testing::kLonePrefixReason);
    std::printf("    not assembled:   %8ld  %.3f%%\n", notAssembled, percent(notAssembled, listed));
    std::printf("    other meaning:   %8ld  %.3f%%\n", otherMeaning, percent(otherMeaning, listed));
    for (const std::string& f : failures) std::printf("        %s\n", f.c_str());
    // The floor scales with sampling: a minimum of 3000 at stride 4 requires more than 750
    // compared commands.
    EXPECT_GT(listed, minimumListed / stride);
    // The totals checked here cover every failure, while the messages below cover only the capped
    // list.
    EXPECT_EQ(notAssembled, 0);
    EXPECT_EQ(otherMeaning, 0);
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

TEST(AssembleVexCorpus, Vex32CommandsAssembleBack) {
    const auto chunks = kovrel::testing::loadVex32Corpus();
    // The ASSERT ends the test when the corpus cannot be loaded, so roundTripCorpus never sees an
    // empty chunk list.
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::vex32CorpusPath();
    roundTripCorpus(ZandrelMode32, "VEX corpus, 32-bit code", chunks, 3000);
}

TEST(AssembleVexCorpus, Vex64CommandsAssembleBack) {
    const auto chunks = kovrel::testing::loadVex64Corpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::vex64CorpusPath();
    roundTripCorpus(ZandrelMode64, "VEX corpus, 64-bit code", chunks, 2500);
}

TEST(AssembleVexCorpus, Amd64VectorLibraryCommandsAssembleBack) {
    const auto chunks = kovrel::testing::loadAmd64VectorCorpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::amd64VectorCorpusPath();
    roundTripCorpus(ZandrelMode64, "amd64 libgcrypt and libdav1d", chunks, 300000);
}

}  // namespace
