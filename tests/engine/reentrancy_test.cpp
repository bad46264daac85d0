// Threads that call the exports at the same time get what one thread gets: every call keeps
// its working state to itself. The tsan preset runs this under ThreadSanitizer, which also
// reports any shared write the results happen not to show.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_api.h"
#include "tests/support/corpus.h"
#include "tests/support/listing_for_assembly.h"

namespace {

using kovrel::testing::CorpusChunk;

constexpr unsigned kBaseAddress = 0x401000;
constexpr int kThreads = 3;

// Sanitizer builds take every Nth chunk so the run stays short; KOVREL_REENTRANCY_STRIDE overrides.
size_t chunkStride() {
    if (const char* env = std::getenv("KOVREL_REENTRANCY_STRIDE")) {
        const int stride = std::atoi(env);
        if (stride > 0) return size_t(stride);
    }
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    return 8;
#else
    return 1;
#endif
}

struct Digest {
    uint64_t value = 14695981039346656037u;
    void add(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211u;
    }
    void add(int number) { add(&number, sizeof number); }
    void add(const char* text) { add(text, std::strlen(text)); }
};

// One chunk through every export: each command listed (mode 3) and counted (mode 0), listed
// and decoded by DisasmEx and DisasmCommand in both modes, its listing assembled back at the
// same address (and as 64-bit code above 4 GiB), and from every eighth a walk of two commands
// each way (a walk back decodes a dozen commands, so walking from each would dominate the run).
uint64_t digestOf(const CorpusChunk& chunk) {
    Digest d;
    const unsigned size = unsigned(chunk.size());
    int command = 0;
    for (unsigned at = 0; at < size; ++command) {
        const unsigned address = kBaseAddress + at;
        DisasmRecord record;
        const int length = Disasm(chunk.data() + at, size - at, address, &record, 3);
        d.add(length);
        d.add(record.commandText);
        d.add(record.commentText);
        d.add(record.errorCode);
        d.add(int(record.warningFlags));
        d.add(int(record.jumpTarget));
        d.add(Disasm(chunk.data() + at, size - at, address, &record, 0));
        // The opt-in exports in both modes, the 64-bit one at an address past 4 GiB.
        for (const int mode : {ZandrelMode32, ZandrelMode64}) {
            const unsigned long long wide = mode == ZandrelMode64 ? 0x140000000ull + address : address;
            ZandrelListing listing;
            d.add(DisasmEx(chunk.data() + at, size - at, wide, mode, 3, &listing));
            d.add(listing.commandText);
            d.add(listing.errorText);
            d.add(&listing.jumpTarget, sizeof listing.jumpTarget);
            ZandrelCommand decoded;
            d.add(DisasmCommand(chunk.data() + at, size - at, wide, mode, &decoded));
            d.add(decoded.mnemonic);
            d.add(decoded.operands, sizeof decoded.operands);
        }

        AsmModel model;
        char error[256];
        const std::string text = kovrel::testing::withLeadingZeros(record.commandText);
        const int assembled = Assemble(text.c_str(), address, &model, 0, 3, error);
        d.add(assembled);
        if (assembled > 0) {
            d.add(model.codeBytes, size_t(model.codeLength));
            d.add(model.maskBytes, size_t(model.codeLength));
            d.add(model.jumpOffset);
        } else {
            d.add(error);
        }

        // The same text as 64-bit code above 4 GiB (most 32-bit lines read there too, with 67).
        const int assembled64 =
            AssembleEx(text.c_str(), 0x100000000ull + address, ZandrelMode64, &model, 0, 3, error, AsmShortest);
        d.add(assembled64);
        if (assembled64 > 0) {
            d.add(model.codeBytes, size_t(model.codeLength));
            d.add(model.maskBytes, size_t(model.codeLength));
        } else {
            d.add(error);
        }

        if (command % 8 == 0) {
            d.add(int(Disassembleforward(chunk.data(), kBaseAddress, size, address, 2)));
            d.add(int(Disassembleback(chunk.data(), kBaseAddress, size, address, 2)));
        }
        at += unsigned(length > 0 ? length : 1);
    }
    return d.value;
}

TEST(EngineReentrancy, ConcurrentCallsGiveTheSingleThreadResults) {
    const std::vector<CorpusChunk> corpus = kovrel::testing::loadDefaultCorpus();
    ASSERT_FALSE(corpus.empty()) << "corpus missing: " << kovrel::testing::defaultCorpusPath();
    std::vector<const CorpusChunk*> chunks;
    for (size_t i = 0; i < corpus.size(); i += chunkStride()) chunks.push_back(&corpus[i]);

    VB_SetOptions(0, 0, 0, 0);
    std::vector<uint64_t> expected;
    for (const CorpusChunk* chunk : chunks) expected.push_back(digestOf(*chunk));

    // Each thread starts at its own place in the corpus, so different commands overlap.
    std::vector<std::vector<uint64_t>> seen(kThreads, std::vector<uint64_t>(chunks.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const size_t start = chunks.size() * size_t(t) / kThreads;
            for (size_t n = 0; n < chunks.size(); ++n) {
                const size_t i = (start + n) % chunks.size();
                seen[size_t(t)][i] = digestOf(*chunks[i]);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) {
        size_t differing = 0;
        for (size_t i = 0; i < chunks.size(); ++i) differing += seen[size_t(t)][i] != expected[i];
        EXPECT_EQ(differing, 0u) << "thread " << t << ": chunks whose results differ from one thread's";
    }
}

}  // namespace
