// The XMM sets in the text differential test: Disasm's listing against Zydis (Capstone beside
// it) over float and vector code compiled with SSE4.2, and a sweep of the 0F 38 and 0F 3A maps
// bare and behind 66, F2 and F3. Listings must agree up to the shared kept classes, and the
// engine may refuse only what Zydis refuses too, or what a kept refusal covers (a set it leaves
// out on purpose, an encoding without a row), judged on the bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/text_differences.h"
#include "tests/support/capstone_kept_classes.h"
#include "tests/support/text_kept_classes.h"
#include "tests/support/sanitizer_build.h"

namespace {

using kovrel::testing::capstoneClasses;
using kovrel::testing::keptClasses;
using kovrel::testing::keptRefusals;
using kovrel::testing::TextComparer;
using kovrel::testing::TextFigures;

void expectRefusalsListed(const TextFigures& f) {
    // Each refusal falls in a kept refusal or counts as unexplained (expectAgreement fails on those).
    long refused = 0;
    for (const auto& [key, v] : f.refusedGroups) refused += v.first;
    std::printf("  refused by the engine alone: %ld of %ld commands (%.3f%%)\n", refused, f.commands,
                f.commands ? 100.0 * double(refused) / double(f.commands) : 0.0);
}

void expectAgreement(const char* title, const TextFigures& f, const TextComparer& comparer) {
    comparer.print(title, f);
    EXPECT_EQ(f.unexplained, 0);
    int shown = 0;
    for (const auto& [key, v] : f.unexplainedGroups)
        if (shown++ < 40) ADD_FAILURE() << v.first << " x " << key << ": " << v.second;
    expectRefusalsListed(f);
}

TEST(DisasmXmmText, SseCorpusListingsAgree) {
    const auto chunks = kovrel::testing::loadSseCorpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::sseCorpusPath();
    TextComparer comparer(keptClasses(), keptRefusals(), capstoneClasses());
    ASSERT_TRUE(comparer.ready());
    TextFigures f = comparer.figures();
    for (const auto& chunk : chunks) {
        size_t at = 0;
        while (at < chunk.size())
            at += size_t(comparer.compare(chunk.data() + at, chunk.size() - at, unsigned(0x401000 + at), f));
    }
    EXPECT_GT(f.compared, 500);
    expectAgreement("float and vector code (SSE4.2)", f, comparer);
}

// Every 0F 38 xx and 0F 3A xx, bare and behind 66, F2 and F3, with each ModRM byte and a fixed
// tail that serves as SIB, displacement and immediate.
TEST(DisasmXmmText, ThreeByteMapSweepListingsAgree) {
    TextComparer comparer(keptClasses(), keptRefusals(), capstoneClasses());
    ASSERT_TRUE(comparer.ready());
    TextFigures f = comparer.figures();
    const unsigned char tail[] = {0x8C, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x99, 0xAA, 0xBB};
    const int prefixes[] = {-1, 0x66, 0xF2, 0xF3};
    std::vector<unsigned char> bytes;
    for (unsigned char map : {0x38, 0x3A})
        for (int op = 0; op < 256; ++op)
            for (int prefix : prefixes)
                for (int modrm = 0; modrm < 256; ++modrm) {
                    bytes.clear();
                    if (prefix >= 0) bytes.push_back(static_cast<unsigned char>(prefix));
                    bytes.push_back(0x0F);
                    bytes.push_back(map);
                    bytes.push_back(static_cast<unsigned char>(op));
                    bytes.push_back(static_cast<unsigned char>(modrm));
                    bytes.insert(bytes.end(), std::begin(tail), std::end(tail));
                    comparer.compare(bytes.data(), bytes.size(), 0x401000, f);
                }
    expectAgreement("0F 38 / 0F 3A sweep", f, comparer);
}

}  // namespace
