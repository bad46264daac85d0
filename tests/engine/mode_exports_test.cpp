// DisasmEx and AssembleEx: in 32-bit mode they are Disasm and AssembleWith with wider fields;
// they refuse modes and addresses they do not know.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_api.h"

namespace {

// Each sample pairs raw bytes with the address they are decoded at. The address matters for
// relative forms: the CALL at 0x401000 is 5 bytes long, so its target is 0x401005+0xFFB=0x402000.
struct Sample {
    std::vector<unsigned char> bytes;
    unsigned address;
};

// For every sample and every detail level, DisasmEx in ZandrelMode32 must return what Disasm
// returns. The compared fields grow with the level: length and address at every level, analysis
// fields from DisasmModeAnalysis on, and the three texts only at DisasmModeListing.
TEST(DisasmEx, ThirtyTwoBitModeIsDisasm) {
    // The last two samples take the error paths, so those are compared too: 0x0F 0xFF is an
    // unknown command, and a lone 0x66 prefix has no command behind it.
    const Sample samples[] = {
        {{0x8B, 0x45, 0x08}, 0x401000},                          // MOV EAX,[EBP+8]
        {{0xE8, 0xFB, 0x0F, 0x00, 0x00}, 0x401000},              // CALL 00402000
        {{0xFF, 0x24, 0x85, 0x00, 0x10, 0x40, 0x00}, 0x401000},  // a switch jump
        {{0x81, 0xC1, 0xFF, 0xFF, 0xFF, 0xFF}, 0},               // ADD ECX,-1
        {{0x0F, 0xFF}, 0x10},                                    // unknown
        {{0x66}, 0x10},                                          // cut short
    };
    for (const Sample& s : samples) {
        for (int detail : {DisasmModeLength, DisasmModeAnalysis, DisasmModeListing}) {
            DisasmRecord r;
            ZandrelListing l;
            const int length = Disasm(s.bytes.data(), unsigned(s.bytes.size()), s.address, &r, detail);
            EXPECT_EQ(DisasmEx(s.bytes.data(), unsigned(s.bytes.size()), s.address, ZandrelMode32, detail, &l), length);
            EXPECT_EQ(l.length, length);
            EXPECT_EQ(l.address, s.address);
            // Each continue skips the fields that the current detail level leaves unfilled.
            if (detail == DisasmModeLength) continue;
            EXPECT_EQ(l.errorCode, r.errorCode);
            EXPECT_EQ(l.jumpTarget, r.jumpTarget);
            EXPECT_EQ(l.memoryDisplacement, r.memoryDisplacement);
            // The cast makes the record's value compare as unsigned, so ADD ECX,-1 must show
            // 0xFFFFFFFF in the listing.
            EXPECT_EQ(l.immediateValue, unsigned(r.immediateValue));
            EXPECT_EQ(l.warningFlags, r.warningFlags);
            EXPECT_EQ(l.commandType, r.commandType);
            // The listing's error text must be empty exactly when the record reports ErrNone.
            EXPECT_EQ(l.errorText[0] == '\0', r.errorCode == ErrNone);
            if (detail != DisasmModeListing) continue;
            EXPECT_STREQ(l.commandText, r.commandText);
            EXPECT_STREQ(l.hexDump, r.hexDump);
            EXPECT_STREQ(l.commentText, r.commentText);
        }
    }
}

// Each refusal returns length 0. Mode 16 is no known mode, and the 32-bit mode rejects an address
// above 32 bits, a null byte pointer and a null listing.
TEST(DisasmEx, RefusesUnknownModesAndWideAddressesIn32BitMode) {
    const unsigned char nop = 0x90;
    ZandrelListing l;
    EXPECT_EQ(DisasmEx(&nop, 1, 0, 16, DisasmModeListing, &l), 0);
    EXPECT_EQ(l.errorCode, ErrInternal);
    EXPECT_STRNE(l.errorText, "");
    EXPECT_EQ(DisasmEx(&nop, 1, 0x100000000ull, ZandrelMode32, DisasmModeListing, &l), 0);
    EXPECT_EQ(l.errorCode, ErrInternal);
    EXPECT_EQ(DisasmEx(nullptr, 1, 0, ZandrelMode32, DisasmModeListing, &l), 0);
    // With no listing to fill, only the return value can be checked.
    EXPECT_EQ(DisasmEx(&nop, 1, 0, ZandrelMode32, DisasmModeListing, nullptr), 0);
}

// 64-bit mode takes any 64-bit address; each detail band fills what it fills in 32-bit mode.
TEST(DisasmEx, SixtyFourBitModeTakesWideAddresses) {
    // The address is RIP-relative, so the target is the address plus length plus displacement:
    // 0x7FFFFFFF0000+7+0x10=0x7FFFFFFF0017.
    const unsigned char bytes[] = {0x48, 0x8B, 0x05, 0x10, 0x00, 0x00, 0x00};  // MOV RAX,[RIP+10]
    for (int detail : {DisasmModeLength, DisasmModeAnalysis, DisasmModeListing}) {
        ZandrelListing l;
        EXPECT_EQ(DisasmEx(bytes, sizeof bytes, 0x7FFFFFFF0000ull, ZandrelMode64, detail, &l), 7);
        EXPECT_EQ(l.address, 0x7FFFFFFF0000ull);
        EXPECT_EQ(l.mode, ZandrelMode64);
        EXPECT_EQ(l.errorCode, ErrNone);
        // At DisasmModeLength the analysis fields stay zero.
        EXPECT_EQ(l.jumpTarget, detail == DisasmModeLength ? 0 : 0x7FFFFFFF0017ull);
        EXPECT_EQ(l.ripRelative, detail == DisasmModeLength ? 0 : 1);
        EXPECT_STREQ(l.commandText, detail == DisasmModeListing ? "MOV RAX,[RIP+10]" : "");
    }
    // The unknown byte 0x06 still takes one byte, so the decoder returns length 1 along with an
    // error.
    const unsigned char unknown[] = {0x06, 0x90};  // PUSH ES does not exist in 64-bit code
    ZandrelListing l;
    EXPECT_EQ(DisasmEx(unknown, sizeof unknown, 0, ZandrelMode64, DisasmModeListing, &l), 1);
    EXPECT_EQ(l.errorCode, ErrUnknownCommand);
    EXPECT_STREQ(l.errorText, "Unknown command");
    EXPECT_EQ(DisasmEx(nullptr, 1, 0, ZandrelMode64, DisasmModeListing, &l), 0);
    EXPECT_EQ(l.errorCode, ErrInternal);
}

// Each line is assembled by AssembleWith and by AssembleEx in 32-bit mode, with no options and
// with AsmAnyAddress|AsmShortest. Results, error texts and code bytes must match, including for
// the two lines that fail.
TEST(AssembleEx, ThirtyTwoBitModeIsAssembleWith) {
    const char* lines[] = {"CALL 401000", "mov eax,1", "JNB 10", "pusha", "bogus eax", "MOV CS,AX"};
    for (const char* line : lines) {
        for (int options : {0, AsmAnyAddress | AsmShortest}) {
            AsmModel a, b;
            char errA[256], errB[256];
            const int ra = AssembleWith(line, 0x1000, &a, 0, 0, errA, options);
            const int rb = AssembleEx(line, 0x1000, ZandrelMode32, &b, 0, 0, errB, options);
            EXPECT_EQ(ra, rb) << line;
            EXPECT_STREQ(errA, errB) << line;
            // ASSERT ends the test before memcmp can compare code of different lengths, and a
            // negative codeLength is clamped to 0 bytes.
            ASSERT_EQ(a.codeLength, b.codeLength) << line;
            EXPECT_EQ(std::memcmp(a.codeBytes, b.codeBytes, size_t(a.codeLength > 0 ? a.codeLength : 0)), 0) << line;
        }
    }
}

TEST(AssembleEx, RefusesUnknownModesAndWideAddressesIn32BitMode) {
    AsmModel m;
    char error[256];
    // A refusal returns zero or less, leaves an error message and emits no code.
    EXPECT_LE(AssembleEx("NOP", 0, 16, &m, 0, 0, error, 0), 0);
    EXPECT_STRNE(error, "");
    EXPECT_EQ(m.codeLength, 0);
    EXPECT_LE(AssembleEx("NOP", 0x100000000ull, ZandrelMode32, &m, 0, 0, error, 0), 0);
    EXPECT_STRNE(error, "");
}

}  // namespace
