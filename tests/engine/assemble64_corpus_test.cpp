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
#include "tests/support/sanitizer_build.h"

namespace {

constexpr uint64_t kBase = 0x7FF612340000;

// Sanitizer builds take every Nth command; KOVREL_ROUNDTRIP_STRIDE overrides the default.
int sampleStride() {
    if (const char* env = std::getenv("KOVREL_ROUNDTRIP_STRIDE")) {
        const int stride = std::atoi(env);
        if (stride > 0) return stride;
    }
    return kovrel::testing::kAddressSanitizer ? 4 : 1;
}

// Where the two decodings of one command part: "" when they mean the same.
// The listing without the SHORT keyword: which offset size a branch takes is the assembler's
// choice under AsmShortest, its target is what the text says.
// [R+R] is written [R*2], the same address.
std::string textMeaning(const char* text) {
    std::string s = kovrel::testing::withSortedMemoryTerms(text);
    for (size_t at; (at = s.find(" SHORT ")) != std::string::npos;) s.erase(at, 6);
    // Sorted terms are comma-separated: "[RCX,RCX,80]" becomes "[RCX*2,80]".
    for (size_t open = s.find('['); open != std::string::npos; open = s.find('[', open + 1)) {
        const size_t close = s.find(']', open);
        if (close == std::string::npos) break;
        std::vector<std::string> terms;
        for (size_t t = open + 1; t <= close;) {
            const size_t end = std::min(s.find(',', t), close);
            terms.push_back(s.substr(t, end - t));
            t = end + 1;
        }
        for (size_t i = 0; i + 1 < terms.size(); ++i)
            if (terms[i] == terms[i + 1] && !terms[i].empty() && terms[i].find('*') == std::string::npos &&
                !std::isdigit(static_cast<unsigned char>(terms[i][0]))) {
                terms[i] += "*2";
                terms.erase(terms.begin() + long(i) + 1);
            }
        std::string inside;
        kovrel::testing::appendSortedTerms(inside, terms);
        s.replace(open, close - open + 1, inside);
    }
    return s;
}

// [R+R] is [R*2]: the same address, and the assembler writes the index form.
ZandrelOperand doubledIndex(ZandrelOperand o) {
    if (o.type == ZOperandMemory && o.base >= 0 && o.base == o.index && o.scale == 1) {
        o.base = -1;
        o.scale = 2;
    }
    return o;
}

std::string structureDifference(const ZandrelCommand& a, const ZandrelCommand& b) {
    if (std::strcmp(a.mnemonic, b.mnemonic) != 0) return "mnemonic";
    if (a.lockPrefix != b.lockPrefix || a.repPrefix != b.repPrefix) return "LOCK/REP";
    if (a.operandCount != b.operandCount) return "operand count";
    for (int i = 0; i < a.operandCount; ++i) {
        const ZandrelOperand x = doubledIndex(a.operands[i]);
        const ZandrelOperand y = doubledIndex(b.operands[i]);
        const std::string at = "operand " + std::to_string(i + 1) + ": ";
        if (x.type != y.type) return at + "type";
        if (x.registerClass != y.registerClass || x.registerNumber != y.registerNumber) return at + "register";
        // A branch reaches the same target whatever the size of its offset.
        if (x.type == ZOperandJump) {
            if (x.value != y.value) return at + "target";
            continue;
        }
        // An immediate means its value (as the operand size extends it), whatever its field's width.
        if (x.size != y.size && x.type != ZOperandImmediate) return at + "size";
        if (x.type == ZOperandMemory) {
            if (x.segment != y.segment) return at + "segment";
            // An unscaled index adds like a base (64-bit mode takes no segment from the base).
            const bool swapped = x.scale == 1 && y.scale == 1 && x.base == y.index && x.index == y.base;
            if ((x.base != y.base || x.index != y.index || x.scale != y.scale) && !swapped)
                return at + "address registers";
            if (a.addressSize != b.addressSize) return at + "address size";
            if (x.displacement != y.displacement) return at + "displacement";
            // A RIP-relative address is RIP+disp: the text keeps disp, so the reach follows the length.
            if (x.base != ZRegisterRip && x.value != y.value) return at + "address";
        } else if (x.value != y.value || x.selector != y.selector) {
            return at + "value";
        }
    }
    return {};
}

// The one kept class: a prefix the listing shows alone on its line.
constexpr const char* kLonePrefixReason =
    "a prefix that repeats its group ends the run and is listed alone as PREFIX xx: with the comment "
    "Superfluous prefix; the line names bytes, not a command, and the assembler takes no such line "
    "(32-bit mode alike)";

bool lonePrefix(const ZandrelListing& listing) {
    return (listing.warningFlags & WarnExtraPrefix) != 0 && std::strncmp(listing.commandText, "PREFIX ", 7) == 0;
}

// Where the command in `again` parts from the one in `original`, both at `address`: "" when
// they list alike and decode to the same structure.
std::string meaningDifference(const unsigned char* original, int length, const unsigned char* again, int againLength,
                              uint64_t address) {
    ZandrelListing first, second;
    DisasmEx(original, unsigned(length), address, ZandrelMode64, 4, &first);
    DisasmEx(again, unsigned(againLength), address, ZandrelMode64, 4, &second);
    if (second.errorCode != ErrNone || second.length != againLength)
        return std::string("decodes with error ") + second.errorText;
    if (textMeaning(second.commandText) != textMeaning(first.commandText))
        return std::string("lists as ") + second.commandText;
    ZandrelCommand before, after;
    DisasmCommand(original, unsigned(length), address, ZandrelMode64, &before);
    DisasmCommand(again, unsigned(againLength), address, ZandrelMode64, &after);
    return structureDifference(before, after);
}

struct Outcome {
    bool assembled = false;
    std::string difference;  // "" when the bytes mean the listed command
    std::string error;
    std::vector<unsigned char> bytes;
};

Outcome roundTrip(const ZandrelListing& listing, const unsigned char* original, int length) {
    Outcome out;
    const std::string written = listing.commandText;
    const std::string zeroed = kovrel::testing::withLeadingZeros(listing.commandText);
    AsmModel model;
    char error[256] = "";
    int result = AssembleEx(written.c_str(), listing.address, ZandrelMode64, &model, 0, 0, error, AsmShortest);
    if (result <= 0 && zeroed != written)
        result = AssembleEx(zeroed.c_str(), listing.address, ZandrelMode64, &model, 0, 0, error, AsmShortest);
    if (result <= 0) {
        out.error = error;
        return out;
    }
    out.assembled = true;
    out.bytes.assign(model.codeBytes, model.codeBytes + result);
    out.difference = meaningDifference(original, length, model.codeBytes, result, listing.address);
    return out;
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
