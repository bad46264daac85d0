// The text differential's shared steps, in either mode: the walk over a corpus that fails on
// any unexplained difference, and the checks that make its kept classes trustworthy (each class
// has an example that really lands in it, and near misses, bytes or listings that differ in
// what matters, stay out of it).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/text_differences.h"

namespace kovrel::testing {

inline void expectNoUnexplained(const TextFigures& f) {
    EXPECT_EQ(f.unexplained, 0);
    int shown = 0;
    for (const auto& [key, v] : f.unexplainedGroups)
        if (shown++ < 40) ADD_FAILURE() << v.first << " x " << key << ": " << v.second;
}

// Lists every command of the chunks and compares every stride-th one. Addresses run on from
// `base` across the chunks when `continuous`, else each chunk starts at `base`.
inline void walkCorpus(TextComparer& comparer, const char* title, const std::vector<CorpusChunk>& chunks, uint64_t base,
                       bool continuous, int stride) {
    ASSERT_TRUE(comparer.ready());
    TextFigures f = comparer.figures();
    long n = 0;
    uint64_t address = base;
    for (const auto& chunk : chunks) {
        size_t at = 0;
        while (at < chunk.size()) {
            const unsigned char* p = chunk.data() + at;
            const size_t left = chunk.size() - at;
            ZandrelListing listing;
            const int length = n++ % stride == 0
                                   ? comparer.compare(p, left, address + at, f)
                                   : DisasmEx(p, unsigned(left), address + at, comparer.mode(), 0, &listing);
            ASSERT_GT(length, 0) << hexText(p, left < 16 ? left : 16);
            at += size_t(length);
        }
        if (continuous) address += chunk.size();
    }
    comparer.print(title, f);
    EXPECT_GT(f.compared, 100000 / stride);
    expectNoUnexplained(f);
}

struct ClassExample {
    const char* klass;
    const char* bytes;
};

// Bytes next to a class, and the listing a faulty engine (or Capstone) would give for them;
// kept refusals are judged on the bytes alone and take no listing.
struct NearMiss {
    const char* klass;
    const char* bytes;
    const char* text = nullptr;
};

// Each example differs from Zydis and lands in its kept class.
inline void expectExamplesKept(TextComparer& comparer, std::span<const ClassExample> examples, uint64_t address) {
    for (const ClassExample& e : examples) {
        const auto bytes = parseHex(e.bytes);
        TextFigures f = comparer.figures();
        comparer.compare(bytes.data(), bytes.size(), address, f);
        size_t klass = 0;
        while (klass < comparer.classes().size() && std::string(comparer.classes()[klass].name) != e.klass) ++klass;
        ASSERT_LT(klass, comparer.classes().size()) << e.klass;
        EXPECT_EQ(f.kept[klass], 1) << e.klass << ": " << e.bytes;
        EXPECT_EQ(f.agreeing, 0) << e.bytes;
    }
}

// The engine's listing `text` of the bytes would not be excused by the named kept class.
inline void expectClassesRefuse(TextComparer& comparer, std::span<const NearMiss> misses) {
    for (const NearMiss& m : misses) {
        const auto bytes = parseHex(m.bytes);
        const TextCase c = comparer.makeCase(bytes.data(), bytes.size(), m.text);
        bool found = false;
        for (const auto& klass : comparer.classes()) {
            if (std::string(klass.name) != m.klass) continue;
            found = true;
            EXPECT_FALSE(klass.applies(c)) << m.klass << ": " << m.bytes << " listed " << m.text;
        }
        EXPECT_TRUE(found) << m.klass;
    }
}

// Each kept refusal's example is refused by the engine, decoded by Zydis, and lands in it.
inline void expectRefusalExamples(TextComparer& comparer, uint64_t address) {
    for (size_t i = 0; i < comparer.refusals().size(); ++i) {
        const KeptRefusal& refusal = comparer.refusals()[i];
        const auto bytes = parseHex(refusal.example);
        TextFigures f = comparer.figures();
        Verdict verdict{};
        comparer.compare(bytes.data(), bytes.size(), address, f, &verdict);
        EXPECT_EQ(verdict, Verdict::Kept) << refusal.name << ": " << refusal.example;
        EXPECT_EQ(f.keptRefusals[i], 1) << refusal.name << ": " << refusal.example;
    }
}

// A kept refusal is judged on the bytes whatever the engine makes of them: these it must not excuse.
inline void expectRefusalsRefuse(TextComparer& comparer, std::span<const NearMiss> misses) {
    for (const NearMiss& m : misses) {
        const auto bytes = parseHex(m.bytes);
        const TextCase c = comparer.makeCase(bytes.data(), bytes.size());
        bool found = false;
        for (const KeptRefusal& refusal : comparer.refusals()) {
            if (std::string(refusal.name) != m.klass) continue;
            found = true;
            EXPECT_FALSE(refusal.applies(c)) << m.klass << ": " << m.bytes;
        }
        EXPECT_TRUE(found) << m.klass;
    }
}

// Capstone's listing `text` of the bytes would not be excused by the named Capstone class.
inline void expectCapstoneClassesRefuse(TextComparer& comparer, std::span<const NearMiss> misses) {
    for (const NearMiss& m : misses) {
        const auto bytes = parseHex(m.bytes);
        const TextCase c = comparer.makeCase(bytes.data(), bytes.size(), nullptr, m.text);
        bool found = false;
        for (const auto& klass : comparer.capstoneClasses()) {
            if (std::string(klass.name) != m.klass) continue;
            found = true;
            EXPECT_FALSE(klass.applies(c)) << m.klass << ": " << m.bytes << " listed " << m.text;
        }
        EXPECT_TRUE(found) << m.klass;
    }
}

}  // namespace kovrel::testing
