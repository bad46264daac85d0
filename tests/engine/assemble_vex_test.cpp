// The VEX commands in the assembler, both modes: lines to bytes (the two-byte C5 prefix where
// it fits, C4 where map, W, X or B need it, NASM's shorthand of the destination written once)
// and lines to messages. The expected bytes are NASM's for the same line. Each encoding also
// decodes back to a listing that assembles to the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine_api.h"
#include "engine/instruction_table.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/listing_for_assembly.h"

namespace {

using kovrel::testing::hexText;

// Load addresses handed to AssembleEx and DisasmEx. A RIP-relative operand is measured from
// kBase64: "[rel 140001108]" encodes in 8 bytes, so the next address is 0x140001008, the
// displacement is 0x140001108 - 0x140001008 = 0x100, and the bytes are "00 01 00 00".
constexpr unsigned long long kBase32 = 0x401000;
constexpr unsigned long long kBase64 = 0x140001000ull;

// Short aliases keep the case tables in columns; M32 and M64 are passed unchanged as the mode
// argument to AssembleEx and DisasmEx.
constexpr int M32 = ZandrelMode32;
constexpr int M64 = ZandrelMode64;
// S in an options column asks for AsmShortest, and 0 takes the first row that fits. That is why
// one line can appear twice with different bytes: "[ebx+ecx*4+10]" gets the one-byte displacement
// 10 under S and the four bytes 10 00 00 00 without it.
constexpr int S = AsmShortest;

// One assembly outcome. length is AssembleEx's return, positive on success. bytes is the spaced
// hex of the output, empty when the length is not positive. error is the message buffer as
// AssembleEx left it.
struct Result {
    int length;
    std::string bytes;
    std::string error;
};

// Any mode other than M64 gets the 32-bit base, so each case runs at the base that matches its
// mode.
unsigned long long baseOf(int mode) { return mode == M64 ? kBase64 : kBase32; }

// Assembles one line at its mode's base and packs length, bytes and message together, so tests
// compare strings instead of raw buffers.
Result assemble(const char* line, int mode, int options) {
    AsmModel model{};
    // The buffer starts as "unset", so a call that never writes a message stays visible: a failing
    // line reports "unset" rather than an empty string, and an error case cannot match by
    // accident.
    char error[256] = "unset";
    const int n = AssembleEx(line, baseOf(mode), mode, &model, 0, 0, error, options);
    // hexText is called only for a positive length, since a zero or negative count converted to
    // size_t is not a byte count.
    return {n, n > 0 ? hexText(model.codeBytes, size_t(n)) : "", error};
}

// Returns true as soon as one row is a VEX row; it walks all kCommandRowCount rows only when there
// is none.
bool tableHasVexRows() {
    for (int row = 0; row < zandrel::kCommandRowCount; ++row)
        if (zandrel::IsVexRow(zandrel::InstructionTable[row])) return true;
    return false;
}

// GTEST_SKIP returns from the function it appears in, so this has to be a macro rather than a
// helper. Expanded in a test body, it ends that test as skipped instead of letting every VEX case
// fail on a table without those rows. The caller's semicolon completes the statement.
#define REQUIRE_VEX_ROWS() \
    if (!tableHasVexRows()) GTEST_SKIP() << "the instruction table has no VEX rows"

// One encoding expectation: the mode, the source line, the options for AssembleEx (0 or S), and
// the expected bytes as spaced upper-case hex, compared as a string.
struct BytesCase {
    int mode;
    const char* line;
    int options;
    const char* bytes;
};

// Numbers are hexadecimal unless they end in '.'.
const BytesCase kBytes[] = {
    // clang-format off
    // the two-byte prefix: map 0F, W0 or WIG, no X or B
    {M32, "vzeroupper",                                 0, "C5 F8 77"},
    {M32, "VZEROALL",                                   0, "C5 FC 77"},
    {M32, "vaddps xmm0,xmm1,xmm2",                      0, "C5 F0 58 C2"},
    {M32, "vaddps ymm0,ymm1,ymm2",                      0, "C5 F4 58 C2"},
    {M32, "vaddps ymm7,ymm6,ymmword ptr [eax+8]",       S, "C5 CC 58 78 08"},
    {M32, "vaddps ymm7,ymm6,qqword [eax+8]",            S, "C5 CC 58 78 08"},
    {M32, "vaddps ymm7,ymm6,[eax+8]",                   S, "C5 CC 58 78 08"},
    {M32, "vaddps xmm1,xmm2,[ebx+ecx*4+100]",           S, "C5 E8 58 8C 8B 00 01 00 00"},
    {M32, "vaddps xmm1,xmm2,[ebx+ecx*4+10]",            S, "C5 E8 58 4C 8B 10"},
    {M32, "vaddps xmm1,xmm2,[ebx+ecx*4+10]",            0, "C5 E8 58 8C 8B 10 00 00 00"},
    {M32, "vaddps xmm0,xmm1,fs:[eax]",                  0, "64 C5 F0 58 00"},
    {M32, "vmovss xmm0,[eax]",                          0, "C5 FA 10 00"},
    {M32, "vmovss xmm0,xmm1,xmm2",                      0, "C5 F2 10 C2"},
    {M32, "vmovss [eax],xmm3",                          0, "C5 FA 11 18"},
    {M32, "vmovaps ymm0,[esp]",                         0, "C5 FC 28 04 24"},
    {M32, "vmovaps xmm0,xmm1",                          0, "C5 F8 28 C1"},
    {M32, "vmovdqu ymmword ptr [eax],ymm3",             0, "C5 FE 7F 18"},
    {M32, "vpsllw xmm1,xmm2,3",                         0, "C5 F1 71 F2 03"},
    {M32, "vpslldq ymm1,ymm2,4",                        0, "C5 F5 73 FA 04"},
    {M32, "vmovd xmm0,eax",                             0, "C5 F9 6E C0"},
    {M32, "vmovd eax,xmm0",                             0, "C5 F9 7E C0"},
    {M32, "vcvtsi2ss xmm0,xmm1,eax",                    0, "C5 F2 2A C0"},
    {M32, "vcvtss2si eax,xmm1",                         0, "C5 FA 2D C1"},
    {M32, "vcmpps xmm0,xmm1,xmm2,1",                    0, "C5 F0 C2 C2 01"},
    {M32, "vpinsrw xmm0,xmm1,eax,3",                    0, "C5 F1 C4 C0 03"},
    {M32, "vldmxcsr [eax]",                             0, "C5 F8 AE 10"},
    // NASM's shorthand: the destination written once is the VEX.vvvv source too
    {M32, "vaddps xmm0,xmm1",                           0, "C5 F8 58 C1"},
    {M32, "vmovss xmm0,xmm2",                           0, "C5 FA 10 C2"},
    {M32, "vpsllw xmm1,3",                              0, "C5 F1 71 F1 03"},
    // the three-byte prefix: maps 0F 38 and 0F 3A, W1
    {M32, "vpshufb ymm1,ymm2,ymm3",                     0, "C4 E2 6D 00 CB"},
    {M32, "vblendvps xmm0,xmm1,xmm2,xmm3",              0, "C4 E3 71 4A C2 30"},
    {M32, "vblendvps ymm0,ymm1,[eax],ymm7",             0, "C4 E3 75 4A 00 70"},
    {M32, "vperm2f128 ymm0,ymm1,ymm2,20",               0, "C4 E3 75 06 C2 20"},
    {M32, "vinsertf128 ymm0,ymm1,xmm2,1",               0, "C4 E3 75 18 C2 01"},
    {M32, "vextractf128 xmm0,ymm1,1",                   0, "C4 E3 7D 19 C8 01"},
    {M32, "vfmadd231ps xmm0,xmm1,xmm2",                 0, "C4 E2 71 B8 C2"},
    {M32, "vfmadd132sd xmm0,xmm1,[eax]",                0, "C4 E2 F1 99 00"},
    {M32, "vcvtph2ps ymm0,xmm1",                        0, "C4 E2 7D 13 C1"},
    {M32, "vcvtps2ph xmm0,ymm1,0",                      0, "C4 E3 7D 1D C8 00"},
    {M32, "vpextrb eax,xmm1,2",                         0, "C4 E3 79 14 C8 02"},
    {M32, "vpbroadcastb ymm0,xmm1",                     0, "C4 E2 7D 78 C1"},
    {M32, "vbroadcastss ymm0,[eax]",                    0, "C4 E2 7D 18 00"},
    {M32, "vpermq ymm0,ymm1,1B",                        0, "C4 E3 FD 00 C1 1B"},
    {M32, "vtestps ymm0,ymm1",                          0, "C4 E2 7D 0E C1"},
    {M32, "vmaskmovps [eax],ymm1,ymm2",                 0, "C4 E2 75 2E 10"},
    {M32, "vaesenc xmm0,xmm1,xmm2",                     0, "C4 E2 71 DC C2"},
    {M32, "vpclmulqdq xmm0,xmm1,xmm2,11",               0, "C4 E3 71 44 C2 11"},
    // the gathers: VSIB memory, whose index is a vector register (VEX.X its high bit)
    {M32, "vpgatherdd xmm0,[eax+xmm2*4],xmm1",         0, "C4 E2 71 90 04 90"},
    {M32, "vgatherdps ymm0,dword ptr [ebp+ymm4*8+10],ymm3", S, "C4 E2 65 92 44 E5 10"},
    {M32, "vgatherqpd xmm1,[xmm7*2],xmm2",             0, "C4 E2 E9 93 0C 7D 00 00 00 00"},
    {M32, "vgatherdpd ymm0,[eax+xmm2],ymm1",           0, "C4 E2 F5 92 04 10"},
    {M64, "vpgatherdd ymm1,dword ptr [ymm8*4],ymm0",   0, "C4 A2 7D 90 0C 85 00 00 00 00"},
    {M64, "vpgatherqq ymm9,[r13+ymm12*8+80],ymm10",    S, "C4 02 AD 91 8C E5 80 00 00 00"},
    // BMI1, BMI2
    {M32, "andn eax,ebx,ecx",                           0, "C4 E2 60 F2 C1"},
    {M32, "bextr eax,ecx,edx",                          0, "C4 E2 68 F7 C1"},
    {M32, "shlx eax,[ebx],ecx",                         0, "C4 E2 71 F7 03"},
    {M32, "sarx eax,ebx,ecx",                           0, "C4 E2 72 F7 C3"},
    {M32, "shrx eax,ebx,ecx",                           0, "C4 E2 73 F7 C3"},
    {M32, "rorx eax,ebx,5",                             0, "C4 E3 7B F0 C3 05"},
    {M32, "mulx eax,ebx,ecx",                           0, "C4 E2 63 F6 C1"},
    {M32, "pdep eax,ebx,[ecx]",                         0, "C4 E2 63 F5 01"},
    {M32, "pext eax,ebx,ecx",                           0, "C4 E2 62 F5 C1"},
    {M32, "bzhi eax,ebx,ecx",                           0, "C4 E2 70 F5 C3"},
    {M32, "blsi eax,ebx",                               0, "C4 E2 78 F3 DB"},
    {M32, "blsr eax,dword ptr [ebx]",                   0, "C4 E2 78 F3 0B"},
    {M32, "blsmsk eax,ebx",                             0, "C4 E2 78 F3 D3"},
    // the legacy-encoded sets of the same issue
    {M32, "adcx eax,ebx",                               0, "66 0F 38 F6 C3"},
    {M32, "adox eax,[ebx]",                             0, "F3 0F 38 F6 03"},
    {M32, "aesenc xmm0,xmm1",                           0, "66 0F 38 DC C1"},
    {M32, "aeskeygenassist xmm0,xmm1,1",                0, "66 0F 3A DF C1 01"},
    {M32, "pclmulqdq xmm0,xmm1,0",                      0, "66 0F 3A 44 C1 00"},
    {M32, "sha1rnds4 xmm0,xmm1,3",                      0, "0F 3A CC C1 03"},
    // 64-bit code: R, X, B and the high bit of vvvv
    {M64, "vaddps xmm8,xmm9,xmm10",                     0, "C4 41 30 58 C2"},
    {M64, "vaddps xmm0,xmm1,[r8]",                      0, "C4 C1 70 58 00"},
    {M64, "vaddps xmm0,xmm1,[rax+r9*2]",                0, "C4 A1 70 58 04 48"},
    {M64, "vaddps xmm0,xmm9,xmm1",                      0, "C5 B0 58 C1"},
    {M64, "vaddps xmm1,xmm2,xmm0",                      0, "C5 E8 58 C8"},
    {M64, "vaddps xmm0,xmm1,[eax]",                     0, "67 C5 F0 58 00"},
    {M64, "vaddps ymm15,ymm0,[rel 140001108]",          0, "C5 7C 58 3D 00 01 00 00"},
    {M64, "vmovaps xmm8,xmm0",                          0, "C5 78 28 C0"},
    {M64, "vmovaps xmm0,xmm8",                          0, "C4 C1 78 28 C0"},
    {M64, "vfmadd213pd ymm10,ymm11,[r12+r13*8+80]",     S, "C4 02 A5 A8 94 EC 80 00 00 00"},
    {M64, "vpbroadcastq ymm9,xmm10",                    0, "C4 42 7D 59 CA"},
    {M64, "vblendvps xmm0,xmm1,xmm2,xmm12",             0, "C4 E3 71 4A C2 C0"},
    {M64, "vzeroupper",                                 0, "C5 F8 77"},
    // 64-bit code: W1 for the 64-bit general registers
    {M64, "andn rax,rbx,rcx",                           0, "C4 E2 E0 F2 C1"},
    {M64, "andn r8d,r9d,r10d",                          0, "C4 42 30 F2 C2"},
    {M64, "shlx rax,rbx,rcx",                           0, "C4 E2 F1 F7 C3"},
    {M64, "mulx r8,r9,r10",                             0, "C4 42 B3 F6 C2"},
    {M64, "rorx rax,rbx,3F",                            0, "C4 E3 FB F0 C3 3F"},
    {M64, "vmovq xmm0,rax",                             0, "C4 E1 F9 6E C0"},
    {M64, "vmovq rax,xmm0",                             0, "C4 E1 F9 7E C0"},
    {M64, "vmovq xmm0,[rax]",                           0, "C5 FA 7E 00"},
    {M64, "vcvtss2si rax,xmm1",                         0, "C4 E1 FA 2D C1"},
    {M64, "vcvtsi2sd xmm0,xmm1,rax",                    0, "C4 E1 F3 2A C0"},
    {M64, "vpextrq rax,xmm1,1",                         0, "C4 E3 F9 16 C8 01"},
    {M64, "vpinsrq xmm0,xmm1,rax,1",                    0, "C4 E3 F1 22 C0 01"},
    {M64, "adcx rax,rbx",                               0, "66 48 0F 38 F6 C3"},
    {M64, "sha256msg1 xmm8,xmm9",                       0, "45 0F 38 CC C1"},
    // clang-format on
};

// EXPECT rather than ASSERT keeps the loop going, so one run reports every mismatching line with
// its mode and the assembler's message.
TEST(AssembleVex, LinesGiveNasmsBytes) {
    REQUIRE_VEX_ROWS();
    for (const BytesCase& c : kBytes) {
        const Result r = assemble(c.line, c.mode, c.options);
        EXPECT_EQ(r.bytes, c.bytes) << c.line << " (" << (c.mode == M64 ? 64 : 32) << "-bit): " << r.error;
    }
}

// The decoder is the judge: each encoding decodes to a listing that assembles to it again.
TEST(AssembleVex, EncodingsDecodeBack) {
    REQUIRE_VEX_ROWS();
    for (const BytesCase& c : kBytes) {
        AsmModel model{};
        char error[256] = "";
        // The same call as assemble(), but the model is kept: its codeBytes are both the decoder's
        // input and the reference for the round trip.
        const int n = AssembleEx(c.line, baseOf(c.mode), c.mode, &model, 0, 0, error, c.options);
        if (n <= 0) continue;  // the bytes test names it
        ZandrelListing listing{};
        // The decoder must consume exactly n bytes. A shorter length means it split the encoding;
        // a longer one means it read past it.
        const int length = DisasmEx(model.codeBytes, unsigned(n), baseOf(c.mode), c.mode, DisasmModeListing, &listing);
        EXPECT_EQ(length, n) << c.line;
        // A decode error would make the listing text useless for the reassembly below, so it is
        // reported together with that text.
        EXPECT_EQ(listing.errorCode, ErrNone) << c.line << " listed as " << listing.commandText;
        AsmModel again{};
        // The listing is passed through withLeadingZeros before it is assembled again, so the
        // reassembly reads the text in the form that helper gives it.
        const std::string text = kovrel::testing::withLeadingZeros(listing.commandText);
        // The error buffer is reused and may still hold the first call's text. The options are
        // c.options unchanged, so "vmovaps xmm0,xmm8" in 64-bit code without S must come back as
        // the five-byte C4 form, not the shorter store form.
        const int m = AssembleEx(text.c_str(), baseOf(c.mode), c.mode, &again, 0, 0, error, c.options);
        // A failed reassembly clamps the length to 0 and compares an empty string. It then shows
        // as a byte mismatch instead of passing a negative size to hexText.
        EXPECT_EQ(hexText(again.codeBytes, size_t(m > 0 ? m : 0)), hexText(model.codeBytes, size_t(n)))
            << c.line << " listed as " << listing.commandText << ": " << error;
    }
}

// Without AsmShortest the first fitting row gives the bytes; with it the shortest one.
TEST(AssembleVex, ShortestTakesTheStoreFormForTheTwoBytePrefix) {
    REQUIRE_VEX_ROWS();
    // Without S the first fitting row is the load form, opcode 28, which puts the source xmm8 in
    // ModRM.rm. Its high bit then needs VEX.B, which only the three-byte C4 prefix carries.
    EXPECT_EQ(assemble("vmovaps xmm0,xmm8", M64, 0).bytes, "C4 C1 78 28 C0");
    const Result shortest = assemble("vmovaps xmm0,xmm8", M64, S);
    // With S the store form, opcode 29, puts xmm8 in ModRM.reg instead. The two-byte prefix can
    // hold its high bit as R (bit 7 of 78 clear), so the encoding is four bytes instead of five.
    EXPECT_EQ(shortest.length, 4) << shortest.bytes;
    EXPECT_EQ(shortest.bytes, "C5 78 29 C0");
}

// One rejected line: its mode and the exact message AssembleEx must write.
struct ErrorCase {
    int mode;
    const char* line;
    const char* message;
};

// Each line must fail with exactly this text. The cases cover registers that exist only in 64-bit
// code, XMM/YMM width and mixing, operand size and count, LOCK, 16-bit addressing and VSIB address
// forms.
const ErrorCase kErrors[] = {
    // clang-format off
    {M32, "vaddps xmm0,xmm1,ymm8",           "Name exists only in 64-bit code"},
    {M32, "vaddps xmm8,xmm1,xmm2",           "Name exists only in 64-bit code"},
    {M32, "andn rax,rbx,rcx",                "Name exists only in 64-bit code"},
    {M32, "vaddss ymm0,ymm1,ymm2",           "YMM register where only XMM fits"},
    {M32, "addps ymm0,ymm1",                 "YMM register where only XMM fits"},
    {M32, "vmovss ymm0,[eax]",               "YMM register where only XMM fits"},
    {M32, "vaddps xmm0,ymm1,ymm2",           "XMM and YMM registers cannot be mixed here"},
    {M32, "vaddps ymm0,ymm1,xmm2",           "XMM and YMM registers cannot be mixed here"},
    {M32, "vperm2f128 xmm0,xmm1,xmm2,1",     "XMM register where only YMM fits"},
    {M32, "vinsertf128 ymm0,xmm1,xmm2,1",    "XMM register where only YMM fits"},
    {M32, "vaddps xmm0,xmm1,ymmword [eax]",  "Command does not support given operands"},
    {M32, "vaddss xmm0,xmm1,qword [eax]",    "Bad operand size"},
    {M32, "andn ax,bx,cx",                   "Bad operand size"},
    {M32, "andn eax,ebx,qword ptr [ecx]",    "Different size of operands"},
    {M32, "lock vaddps xmm0,xmm1,xmm2",      "LOCK cannot be combined with a VEX command"},
    {M32, "vaddps xmm0,xmm1,eax",            "Command does not support given operands"},
    {M32, "vzeroupper xmm0",                 "Too many operands"},
    {M32, "vblendvps xmm0,xmm1",             "Too few operands"},
    {M32, "vaddps xmm0",                     "Too few operands"},
    {M32, "andn eax,ebx",                    "Too few operands"},
    {M32, "vaddps xmm0,xmm1,xmm2,xmm3",      "Extra input after operand"},
    {M32, "mov eax,ebx,ecx,edx",             "Extra input after operand"},
    {M32, "vaddps xmm0,xmm1,[ax]",           "Sorry, 16-bit addressing is not supported"},
    {M64, "vaddps xmm0,xmm1,ymm16",          "Unknown identifier"},
    {M64, "andn eax,ebx,rcx",                "Different size of operands"},
    {M64, "vaddss ymm8,ymm9,ymm10",          "YMM register where only XMM fits"},
    {M64, "vaddps ymm8,xmm9,ymm10",          "XMM and YMM registers cannot be mixed here"},
    {M64, "lock vzeroupper",                 "LOCK cannot be combined with a VEX command"},
    {M32, "vpgatherdd xmm0,[eax],xmm1",      "Command does not support given operands"},
    {M32, "mov eax,[eax+xmm1]",              "Command does not support given operands"},
    {M32, "vpgatherdd xmm0,[xmm1+xmm2],xmm3", "Too many registers"},
    {M32, "vpgatherdd xmm0,[eax+ebx+xmm2],xmm3", "Too many registers"},
    {M32, "vpgatherdd xmm0,[eax-xmm2],xmm3", "Unable to subtract register"},
    {M32, "vpgatherdd xmm0,[eax+xmm2*3],xmm3", "Invalid scale"},
    {M64, "vgatherdps xmm0,[rip+xmm1],xmm2", "RIP cannot be combined with other registers"},
    // clang-format on
};

// Messages are checked with options 0, so each line fails under the first-fit rule.
TEST(AssembleVex, Messages) {
    REQUIRE_VEX_ROWS();
    for (const ErrorCase& c : kErrors) {
        const Result r = assemble(c.line, c.mode, 0);
        // The length must not be positive; a line that did assemble prints its bytes here. The
        // message check still runs on the same case, so both faults show.
        EXPECT_LE(r.length, 0) << c.line << " gave " << r.bytes;
        // The comparison is exact: a different message for the right failure still fails, and so
        // does a buffer left at "unset".
        EXPECT_EQ(r.error, c.message) << c.line << " (" << (c.mode == M64 ? 64 : 32) << "-bit)";
    }
}

}  // namespace
