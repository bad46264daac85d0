// Round trip over real code: every command the decoder lists without error assembles from its
// listing text, at the same address, back to the original bytes with some attempt and constSize.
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
#include "tests/support/listing_for_assembly.h"
#include "tests/support/corpus.h"
#include "tests/support/sanitizer_build.h"

namespace {

// The first chunk is decoded at this address, and the address keeps advancing across all chunks.
// Each command is therefore assembled back at the address it was listed at, which branch targets
// need.
constexpr unsigned kBaseAddress = 0x401000;

// Sanitizer builds take every Nth command so the test stays within a couple of minutes;
// KOVREL_ROUNDTRIP_STRIDE overrides the default.
int sampleStride() {
    // A positive value in the variable sets the stride. A zero, negative or non-numeric value
    // (atoi gives 0) falls back to the default.
    if (const char* env = std::getenv("KOVREL_ROUNDTRIP_STRIDE")) {
        const int stride = std::atoi(env);
        if (stride > 0) return stride;
    }
    // Stride 4 keeps the 1st, 5th, 9th, ... error-free command.
    return kovrel::testing::kAddressSanitizer ? 4 : 1;
}

// Commands the assembler does not give back byte for byte, by design.
enum ExceptionClass {
    ExSuperfluousPrefix,
    ExAddressSize16,
    ExZeroDisplacement,
    ExRegisterOrder,
    ExOperandSizePrefix,
    ExSignExtendedWord,
    // Must stay last before kExceptionClasses. The byDesign sum adds every class before it, and
    // the test requires it to stay at zero.
    ExUnexplained,
    // Number of classes. It sizes the counters, sample lists and kExceptions.
    kExceptionClasses
};

// A class's report name and reason. kExceptions is indexed by ExceptionClass, so its rows must
// keep the enum's order.
struct ExceptionInfo {
    const char* name;
    const char* reason;
};

//  name                          reason
const ExceptionInfo kExceptions[kExceptionClasses] = {
    // clang-format off
    {"superfluous prefix", "the listing drops a prefix that changes nothing, so the text cannot ask for it"},
    {"16-bit address form", "the assembler refuses 16-bit addressing (address-size prefix 67) by design"},
    // clang-format on
    {"zero displacement",
     "the bytes carry a displacement of 0 that the listing does not write (padding such as "
     "8D 74 26 00, 8D B4 26 00 00 00 00, 8D 76 00); the assembler writes a displacement of 0 "
     "only after base EBP or for CONST, and a SIB byte only for an index or base ESP, so any "
     "attempt and constSize give the shorter form"},
    {"base and index order",
     "the assembler makes the lower-numbered register the base whatever the text's order "
     "(it exchanges them only for EBP with an unscaled index and no displacement, and for "
     "an unscaled ESP index); these bytes have the higher-numbered register as base"},
    {"unshown 66 prefix",
     "an operand-size prefix that the listing does not show (66 90 listed as NOP, 66 before "
     "commands without a word form), so the text cannot ask for it"},
    {"sign-extended word",
     "66 83 /n with a negative byte: the listing writes the 16-bit value (CMP AX,FFFF), "
     "and the assembler takes the sign-extended byte only for a 32-bit value in -128..127, "
     "so 0FFFF comes back as 66 81 /n with a full word"},
    {"unexplained", "none: every such command is a fault"},
};

using kovrel::testing::withLeadingZeros;

// Puts the memory terms in sorted order, so two listings that differ only in the order of those
// terms compare equal.
std::string canonical(const char* text) { return kovrel::testing::withSortedMemoryTerms(text); }

// Tries attempts 0..15, each with constSize 0..3, and returns true at the first result whose
// length and bytes both equal the original.
bool assemblesBack(const char* text, unsigned address, const uint8_t* bytes, int length) {
    AsmModel model;
    char error[256];
    for (int attempt = 0; attempt < 16; ++attempt) {
        bool anyRow = false;
        for (int constSize = 0; constSize < 4; ++constSize) {
            const int result = Assemble(text, address, &model, attempt, constSize, error);
            // A failed combination is skipped, not fatal: other attempts or constSizes may still
            // fit.
            if (result <= 0) continue;
            anyRow = true;
            if (result == length && std::memcmp(model.codeBytes, bytes, size_t(length)) == 0) return true;
        }
        // With no fitting row left at this attempt, later attempts find none either.
        if (!anyRow && std::strcmp(error, "Unrecognized command") == 0) break;
    }
    // No combination gave exactly the original bytes.
    return false;
}

// Some encoding the assembler gives for the text (ready to assemble) decodes to the listing
// (as written); with anyOrder, memory terms may come in another order.
bool ownBytesListSame(const std::string& ready, unsigned address, const char* listing, bool anyOrder,
                      AsmModel* found = nullptr) {
    // The model and buffer are reused for every combination tried.
    AsmModel model;
    char error[256];
    // The target text is made canonical only in anyOrder mode, so the comparison below applies the
    // same transform to both sides.
    const std::string wanted = anyOrder ? canonical(listing) : std::string(listing);
    for (int attempt = 0; attempt < 16; ++attempt) {
        for (int constSize = 0; constSize < 4; ++constSize) {
            const int result = Assemble(ready.c_str(), address, &model, attempt, constSize, error);
            // Unlike assemblesBack, the first failed combination ends the search.
            if (result <= 0) return false;
            DisasmRecord again;
            // The command is decoded back at the same address, so relative targets list the same
            // way.
            Disasm(model.codeBytes, unsigned(result), address, &again, 3);
            // Bytes the decoder flags with an error cannot match a listing.
            if (again.errorCode != 0) continue;
            if ((anyOrder ? canonical(again.commandText) : std::string(again.commandText)) == wanted) {
                // Hands the matching encoding to classify, which inspects its prefixes and opcode.
                if (found != nullptr) *found = model;
                return true;
            }
        }
    }
    // No combination both assembled and decoded to the wanted text.
    return false;
}

// Number of prefix bytes the assembler put in front of its command.
int prefixCount(const uint8_t* code, int length) {
    // Lock, operand-size, address-size and segment-override bytes. F2 and F3 are absent, so
    // counting stops at a repeat prefix.
    static constexpr uint8_t kPrefixes[] = {0xF0, 0x66, 0x67, 0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};
    int n = 0;
    while (n < length && std::memchr(kPrefixes, code[n], sizeof kPrefixes) != nullptr) ++n;
    return n;
}

// Tests run in a fixed order, and the first that fits wins. Superfluous prefix and address-size 67
// are decided from the original alone. The rest depend on whether some own encoding lists the same
// text: exactly (zero displacement, 66 prefix, word immediate, otherwise unexplained) or only up
// to memory-term order.
ExceptionClass classify(const DisasmRecord& record, const std::string& ready, const uint8_t* bytes) {
    if ((record.warningFlags & WarnExtraPrefix) != 0) return ExSuperfluousPrefix;
    for (int i = 0; i < record.prefixCount; ++i) {
        // Scans only the prefix bytes the decoder reported, so a 67 later in the opcode or
        // operands is not counted.
        if (bytes[i] == 0x67) return ExAddressSize16;
    }
    AsmModel own{};
    // The assembler's text lists exactly as the original, yet its bytes differ, so the difference
    // is one of encoding.
    if (ownBytesListSame(ready, record.address, record.commandText, false, &own)) {
        const bool memory = std::strchr(record.commandText, '[') != nullptr;
        // The original carries a displacement the listing does not show, and the assembler chose a
        // shorter form.
        if (memory && record.memoryDisplacement == 0) return ExZeroDisplacement;
        const int ownPrefixes = prefixCount(own.codeBytes, own.codeLength);
        // Both searches are limited to prefix bytes, so a 66 byte in an opcode or operand is not
        // taken for a prefix.
        const bool had66 = std::memchr(bytes, 0x66, size_t(record.prefixCount)) != nullptr;
        const bool has66 = std::memchr(own.codeBytes, 0x66, size_t(ownPrefixes)) != nullptr;
        // The original had an operand-size prefix that the assembler's matching encoding lacks.
        if (had66 && !has66) return ExOperandSizePrefix;
        // Only the word forms of 83 /n are expected to come back as 81 /n.
        if (had66 && has66 && bytes[record.prefixCount] == 0x83 && own.codeBytes[ownPrefixes] == 0x81)
            return ExSignExtendedWord;
        // Same listing, different bytes, and none of the known reasons applies.
        return ExUnexplained;
    }
    // Only a term-order-insensitive comparison matches, so the base and index swapped places.
    if (ownBytesListSame(ready, record.address, record.commandText, true)) return ExRegisterOrder;
    return ExUnexplained;
}

// Listing options passed to VB_SetOptions in field order.
struct Options {
    const char* name;
    int idealSyntax, lowerCaseText, tabAfterMnemonic, showDefaultSegment;
};

//  name                   ideal lower tab segment
const Options kOptions[] = {
    // clang-format off
    {"converter (0,0,0,1)", 0, 0, 0, 1},
    {"all options off", 0, 0, 0, 0},
    // clang-format on
};

// For each option set, lists the whole corpus and counts how many commands assemble back. It
// prints a report per exception class and requires that no failure is unexplained.
TEST(AssembleCorpus, ListedCommandsAssembleBack) {
    const std::vector<kovrel::testing::CorpusChunk> chunks = kovrel::testing::loadDefaultCorpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::defaultCorpusPath();
    // The stride is read once and applies to every option set.
    const int stride = sampleStride();

    for (const Options& options : kOptions) {
        SCOPED_TRACE(options.name);
        // The setting is global, so it is restored after the loop.
        VB_SetOptions(options.idealSyntax, options.lowerCaseText, options.tabAfterMnemonic, options.showDefaultSegment);
        long listed = 0;
        long matched = 0;
        long matchedAsListed = 0;
        // Per-class counters, indexed by ExceptionClass.
        long counts[kExceptionClasses] = {};
        std::vector<std::string> samples[kExceptionClasses];
        std::set<std::string> mnemonicsSeen[kExceptionClasses];
        // Counts error-free commands, sampled or not. It drives the stride.
        long seen = 0;
        // Reset for each option set, so every pass decodes the corpus at the same addresses.
        unsigned address = kBaseAddress;
        for (const auto& chunk : chunks) {
            size_t at = 0;
            while (at < chunk.size()) {
                DisasmRecord record;
                const uint8_t* bytes = chunk.data() + at;
                // Decodes one command with the same mode value that ownBytesListSame passes.
                const int length = Disasm(bytes, unsigned(chunk.size() - at), address, &record, 3);
                // Each step must consume at least one byte, or the while loop would never advance.
                ASSERT_GT(length, 0);
                // Only error-free commands advance seen. The post-increment takes the first one,
                // then every stride-th after it.
                if (record.errorCode == 0 && seen++ % stride == 0) {
                    ++listed;
                    // Text with leading zeros added, tried only when it differs from the listing
                    // as written.
                    const std::string zeroed = withLeadingZeros(record.commandText);
                    if (assemblesBack(record.commandText, address, bytes, length)) {
                        ++matched;
                        ++matchedAsListed;
                    } else if (zeroed != record.commandText && assemblesBack(zeroed.c_str(), address, bytes, length)) {
                        ++matched;
                    } else {
                        // Classified from the zero-padded text, which is the form the assembler
                        // can read.
                        const ExceptionClass cls = classify(record, zeroed, bytes);
                        ++counts[cls];
                        // A few examples per class, one per mnemonic.
                        const size_t keep = cls == ExUnexplained ? 40 : 6;
                        // The mnemonic is the listing up to its first space.
                        const std::string mnemonic =
                            std::string(record.commandText).substr(0, std::strcspn(record.commandText, " "));
                        // insert(...).second is true only the first time a mnemonic is seen in
                        // this class, so each sample shows a different mnemonic.
                        if (samples[cls].size() < keep && mnemonicsSeen[cls].insert(mnemonic).second) {
                            samples[cls].push_back(std::string(record.hexDump) + "  " + record.commandText);
                        }
                    }
                }
                at += size_t(length);
                // The address advances by the decoded length, matching the bytes consumed.
                address += unsigned(length);
            }
        }
        long byDesign = 0;
        // Sums every class before ExUnexplained. These failures happen by design and are removed
        // from the denominator below.
        for (int c = 0; c < ExUnexplained; ++c) byDesign += counts[c];
        // Gives 0 when the whole is 0, avoiding a division by zero.
        const auto percent = [](long part, long whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; };
        std::printf("[%s] %ld commands listed (every %d)\n", options.name, listed, stride);
        std::printf("    assembled back from the listing as written:        %7ld  %.3f%%\n", matchedAsListed,
                    percent(matchedAsListed, listed));
        std::printf("    ... with a leading 0 put before hexadecimal letters: %7ld  %.3f%%\n", matched,
                    percent(matched, listed));
        // The share over commands outside the by-design classes. The 99% threshold below applies
        // to this figure.
        std::printf("    ... of the commands outside the classes below:      %7ld  %.3f%%\n", matched,
                    percent(matched, listed - byDesign));
        std::printf("    highest share the assembler can reach by design:    %7ld  %.3f%%\n", listed - byDesign,
                    percent(listed - byDesign, listed));
        for (int c = 0; c < kExceptionClasses; ++c) {
            std::printf("    %-22s %7ld  %6.3f%%  %s\n", kExceptions[c].name, counts[c], percent(counts[c], listed),
                        kExceptions[c].reason);
            for (const std::string& line : samples[c]) std::printf("        e.g. %s\n", line.c_str());
        }
        EXPECT_GT(listed, 0);
        // For example, with 10000 listed and 300 by design, at least 9603 must match.
        EXPECT_GE(percent(matched, listed - byDesign), 99.0);
        // Any unexplained command fails the test. Its samples are printed above.
        EXPECT_EQ(counts[ExUnexplained], 0);
    }
    // Restores 0,0,0,1, the same settings as the first option row.
    VB_SetOptions(0, 0, 0, 1);
}

}  // namespace
