#include "tests/support/corpus.h"
#include "tests/support/corpus64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using kovrel::testing::CorpusChunk;
using kovrel::testing::loadCorpus;

TEST(Corpus, BuiltCorpusHoldsMegabytesOfRealCode) {
    const std::vector<CorpusChunk> chunks = kovrel::testing::loadDefaultCorpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing or damaged: " << kovrel::testing::defaultCorpusPath();
    size_t total = 0;
    size_t moves = 0;
    for (const CorpusChunk& c : chunks) {
        EXPECT_FALSE(c.empty());
        total += c.size();
        for (uint8_t b : c) moves += b == 0x89 || b == 0x8B;
    }
    EXPECT_GE(total, 1500u * 1024u);
    EXPECT_GE(chunks.size(), 3000u);
    // MOV's two opcodes make up about a tenth of compiled x86 code; random or misplaced
    // bytes (a section cut at the wrong offset, data) would hold well under one percent.
    EXPECT_GE(moves * 100, total * 5) << "the corpus does not look like x86 code";
}

// The 64-bit corpora: megabytes of code, and amd64 code at that. REX.W (48, 4C) and the
// REX.WR/WB forms before MOV make up several percent of compiled amd64 code and well under one
// percent of 32-bit code, where 48 and 4C are DEC EAX and DEC ESP.
TEST(Corpus, SixtyFourBitCorporaHoldAmd64Code) {
    struct Source {
        const char* name;
        std::vector<CorpusChunk> chunks;
        std::string path;
    };
    const Source sources[] = {
        {"x86_64-w64-mingw32 runtime", kovrel::testing::loadMingw64Corpus(), kovrel::testing::mingw64CorpusPath()},
        {"amd64 Debian libraries", kovrel::testing::loadAmd64LibraryCorpus(),
         kovrel::testing::amd64LibraryCorpusPath()},
    };
    for (const Source& s : sources) {
        ASSERT_FALSE(s.chunks.empty()) << s.name << ": corpus missing or damaged: " << s.path;
        size_t total = 0;
        size_t rexMoves = 0;
        for (const CorpusChunk& c : s.chunks) {
            total += c.size();
            for (size_t i = 0; i + 1 < c.size(); ++i)
                rexMoves += (c[i] & 0xF8) == 0x48 && (c[i + 1] == 0x89 || c[i + 1] == 0x8B);
        }
        EXPECT_GE(total, 1000u * 1024u) << s.name;
        EXPECT_GE(rexMoves * 100, total * 2) << s.name << ": the corpus does not look like amd64 code";
    }
}

struct ReaderCase {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<CorpusChunk> expected;
};

const ReaderCase kReaderCases[] = {
    // clang-format off
    {"empty file", {}, {}},
    {"two chunks", {2, 0, 0, 0, 0x90, 0xC3, 1, 0, 0, 0, 0xCC}, {{0x90, 0xC3}, {0xCC}}},
    {"size past the end", {3, 0, 0, 0, 0x90, 0xC3}, {}},
    {"huge size", {0xFF, 0xFF, 0xFF, 0xFF, 0x90}, {}},
    {"half a size field", {1, 0, 0, 0, 0x90, 1, 0}, {}},
    // clang-format on
};

TEST(Corpus, ReaderKeepsChunksAndRejectsDamagedFiles) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("kovrel_corpus_test_" + std::to_string(std::random_device{}()) + ".bin");
    for (const ReaderCase& c : kReaderCases) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
        }
        EXPECT_EQ(loadCorpus(path.string()), c.expected) << c.name;
    }
    std::filesystem::remove(path);
    EXPECT_TRUE(loadCorpus(path.string()).empty()) << "missing file";
}

}  // namespace
