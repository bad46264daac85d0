// The VEX commands and the crypto extensions in both modes: listings, lengths and refusals, the
// record and structure fields they fill, and every VEX row reached by the encoding its columns
// describe. Texts were checked against Zydis and objdump when written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/decoder.h"
#include "engine/engine_api.h"
#include "engine/instruction_table.h"
#include "tests/support/hex_bytes.h"

namespace {

enum Modes { In32 = 1, In64 = 2, Both = 3 };

struct Case {
    const char* bytes;
    int modes;
    int length;
    const char* text;  // with an error: the error's text
    int error;
};

constexpr int kOk = ErrNone;
constexpr int kUnknown = ErrUnknownCommand;

//  bytes                          modes length text                                          error
const Case kCases[] = {
    // clang-format off
    {"C5 F8 77",                    Both, 3, "VZEROUPPER",                                  kOk},
    {"C5 FC 77",                    Both, 3, "VZEROALL",                                    kOk},
    {"C5 F0 58 C2",                 Both, 4, "VADDPS XMM0,XMM1,XMM2",                       kOk},
    {"C5 F4 58 46 10",              In32, 5, "VADDPS YMM0,YMM1,YMMWORD PTR [ESI+10]",       kOk},
    {"C5 F2 58 06",                 In32, 4, "VADDSS XMM0,XMM1,DWORD PTR [ESI]",            kOk},
    {"C5 F6 58 06",                 In32, 4, "VADDSS XMM0,XMM1,DWORD PTR [ESI]",            kOk},  // L ignored
    {"C4 E3 71 4A C2 30",           Both, 6, "VBLENDVPS XMM0,XMM1,XMM2,XMM3",               kOk},
    {"C4 E3 75 4A C2 F0",           In32, 6, "VBLENDVPS YMM0,YMM1,YMM2,YMM7",               kOk},  // imm8[7] ignored
    {"C4 E3 7D 18 C1 01",           Both, 6, "VINSERTF128 YMM0,YMM0,XMM1,1",                kOk},
    {"C4 E3 7D 19 06 01",           In32, 6, "VEXTRACTF128 XMMWORD PTR [ESI],YMM0,1",       kOk},
    {"C4 E3 7D 06 C1 20",           Both, 6, "VPERM2F128 YMM0,YMM0,YMM1,20",                kOk},
    {"C4 E3 FD 00 C1 01",           Both, 6, "VPERMQ YMM0,YMM1,1",                          kOk},
    {"C4 E2 79 18 06",              In32, 5, "VBROADCASTSS XMM0,DWORD PTR [ESI]",           kOk},
    {"C4 E2 F1 A8 C2",              Both, 5, "VFMADD213PD XMM0,XMM1,XMM2",                  kOk},
    {"C4 E2 71 A8 C2",              Both, 5, "VFMADD213PS XMM0,XMM1,XMM2",                  kOk},
    {"C4 E2 F1 B9 06",              In32, 5, "VFMADD231SD XMM0,XMM1,QWORD PTR [ESI]",       kOk},
    {"C4 E2 79 13 C1",              Both, 5, "VCVTPH2PS XMM0,XMM1",                         kOk},
    {"C4 E3 7D 1D C8 04",           Both, 6, "VCVTPS2PH XMM0,YMM1,4",                       kOk},
    {"C5 FD 5A 06",                 In32, 4, "VCVTPD2PS XMM0,YMMWORD PTR [ESI]",            kOk},
    {"C4 E2 7D 32 06",              In32, 5, "VPMOVZXBQ YMM0,DWORD PTR [ESI]",              kOk},
    {"C5 FB 2A 06",                 In32, 4, "VCVTSI2SD XMM0,XMM0,DWORD PTR [ESI]",         kOk},
    {"C5 F9 D6 0E",                 In32, 4, "VMOVQ QWORD PTR [ESI],XMM1",                  kOk},
    {"C5 F8 12 C1",                 Both, 4, "VMOVHLPS XMM0,XMM0,XMM1",                     kOk},
    {"C5 F8 12 06",                 In32, 4, "VMOVLPS XMM0,XMM0,QWORD PTR [ESI]",           kOk},
    {"C5 F9 C5 C1 01",              Both, 5, "VPEXTRW EAX,XMM1,1",                          kOk},
    {"C5 F9 71 D1 04",              Both, 5, "VPSRLW XMM0,XMM1,4",                          kOk},
    {"C5 F9 7E C0",                 Both, 4, "VMOVD EAX,XMM0",                              kOk},
    {"C4 E1 F9 7E C0",              In32, 5, "VMOVD EAX,XMM0",                              kOk},  // W ignored
    {"C4 E1 F9 7E C0",              In64, 5, "VMOVQ RAX,XMM0",                              kOk},
    {"C4 E2 71 DC C2",              Both, 5, "VAESENC XMM0,XMM1,XMM2",                      kOk},
    // AVX2 gathers: the SIB index names XMM or YMM registers (100 too); no SIB, a register
    // operand, 16-bit addressing or a register named twice is refused over the whole command.
    {"C4 E2 69 90 04 88",           In32, 6, "VPGATHERDD XMM0,DWORD PTR [EAX+XMM1*4],XMM2", kOk},
    {"C4 E2 6D 91 04 88",           In32, 6, "VPGATHERQD XMM0,DWORD PTR [EAX+YMM1*4],XMM2", kOk},
    {"C4 E2 ED 93 04 88",           In32, 6, "VGATHERQPD YMM0,QWORD PTR [EAX+YMM1*4],YMM2", kOk},
    {"C4 E2 69 92 04 25 00 10 00 00", In32, 10, "VGATHERDPS XMM0,DWORD PTR [XMM4+1000],XMM2", kOk},
    {"C4 A2 69 90 04 88",           In64, 6, "VPGATHERDD XMM0,DWORD PTR [RAX+XMM9*4],XMM2", kOk},
    {"C4 E2 2D 91 04 E8",           In64, 6, "VPGATHERQD XMM0,DWORD PTR [RAX+YMM5*8],XMM10", kOk},
    {"C4 E2 69 90 04 90",           Both, 6, "Unknown command",                             kUnknown},
    {"C4 E2 69 90 04 10",           Both, 6, "Unknown command",                             kUnknown},
    {"C4 E2 69 90 06",              Both, 5, "Unknown command",                             kUnknown},
    {"C4 E2 69 90 C1",              Both, 5, "Unknown command",                             kUnknown},
    {"67 C4 E2 69 90 04 88",        In32, 6, "Unknown command",                             kUnknown},
    // BMI1 and BMI2: VEX.W gives 64-bit registers in 64-bit code only.
    {"C4 E2 70 F2 C3",              Both, 5, "ANDN EAX,ECX,EBX",                            kOk},
    {"C4 E2 F0 F2 C3",              In32, 5, "ANDN EAX,ECX,EBX",                            kOk},
    {"C4 E2 F0 F2 C3",              In64, 5, "ANDN RAX,RCX,RBX",                            kOk},
    {"C4 E2 70 F3 CB",              Both, 5, "BLSR ECX,EBX",                                kOk},
    {"C4 E2 70 F7 C3",              Both, 5, "BEXTR EAX,EBX,ECX",                           kOk},
    {"C4 E2 73 F6 C3",              Both, 5, "MULX EAX,ECX,EBX",                            kOk},
    {"C4 E2 71 F7 C3",              Both, 5, "SHLX EAX,EBX,ECX",                            kOk},
    {"C4 E3 FB F0 C1 05",           In64, 6, "RORX RAX,RCX,5",                              kOk},
    {"C4 E2 74 F2 C3",              Both, 5, "Unknown command",                             kUnknown},  // L1
    // The legacy crypto and ADX encodings.
    {"66 0F 38 DC C1",              Both, 5, "AESENC XMM0,XMM1",                            kOk},
    {"66 0F 3A DF C1 01",           Both, 6, "AESKEYGENASSIST XMM0,XMM1,1",                 kOk},
    {"66 0F 3A 44 C1 11",           Both, 6, "PCLMULQDQ XMM0,XMM1,11",                      kOk},
    {"0F 38 CB C1",                 Both, 4, "SHA256RNDS2 XMM0,XMM1",                       kOk},
    {"0F 3A CC C1 01",              Both, 5, "SHA1RNDS4 XMM0,XMM1,1",                       kOk},
    {"66 0F 38 F6 C1",              Both, 5, "ADCX EAX,ECX",                                kOk},
    {"F3 0F 38 F6 C1",              Both, 5, "ADOX EAX,ECX",                                kOk},
    {"66 48 0F 38 F6 C1",           In64, 6, "ADCX RAX,RCX",                                kOk},
    // 32-bit code: C4, C5 and 62 with a memory ModRM stay LES, LDS and BOUND.
    {"C5 06",                       In32, 2, "LDS EAX,[ESI]",                               kOk},
    {"C4 06",                       In32, 2, "LES EAX,[ESI]",                               kOk},
    {"62 06",                       In32, 2, "BOUND EAX,[ESI]",                             kOk},
    // EVEX: unknown over the CPU's length, in 32-bit code too (no BOUND).
    {"62 F1 7C 48 10 C0",           Both, 6, "Unknown command",                             kUnknown},
    {"62 F3 7D 48 03 C0 01",        Both, 7, "Unknown command",                             kUnknown},
    // Refused VEX: a legacy prefix before it, a wrong L, vvvv not 1111 where unused, no map.
    {"66 C5 F8 58 C1",              Both, 5, "Unknown command",                             kUnknown},
    {"F3 C5 F8 58 C1",              Both, 5, "Unknown command",                             kUnknown},
    {"F2 C4 E1 78 58 C1",           Both, 6, "Unknown command",                             kUnknown},
    {"F0 C5 F8 58 C1",              Both, 5, "Unknown command",                             kUnknown},
    {"48 C5 F8 58 C1",              In64, 5, "Unknown command",                             kUnknown},
    {"C5 FD 6E C0",                 Both, 4, "Unknown command",                             kUnknown},
    {"C5 F0 77",                    Both, 3, "Unknown command",                             kUnknown},
    {"C4 E1 38 77",                 In32, 4, "Unknown command",                             kUnknown},  // vvvv 0111
    {"C4 E1 38 58 C1",              In32, 5, "VADDPS XMM0,XMM0,XMM1",                       kOk},       // named: bit 3 ignored
    {"C5 F0 10 06",                 In32, 4, "Unknown command",                             kUnknown},
    {"C4 E4 78 58 C1",              Both, 5, "Unknown command",                             kUnknown},
    {"C4 E3 7D 00 06 01",           In32, 6, "Unknown command",                             kUnknown},  // VPERMQ needs W1
    {"C5 F8",                       Both, 1, "Command crosses end of memory block",         ErrCrossesEnd},
    {"C4 E3 79 04 C0",              Both, 1, "Command crosses end of memory block",         ErrCrossesEnd},
    // Prefixes the CPU takes before VEX: segments and 67.
    {"67 C5 F8 10 00",              In32, 5, "VMOVUPS XMM0,XMMWORD PTR [BX+SI]",            kOk},
    {"64 C5 F8 10 00",              In32, 5, "VMOVUPS XMM0,XMMWORD PTR FS:[EAX]",           kOk},
    {"64 C5 F8 10 00",              In64, 5, "VMOVUPS XMM0,XMMWORD PTR FS:[RAX]",           kOk},
    // 64-bit code: registers 8-15 through R, X, B, vvvv and imm8[7:4], and RIP-relative memory.
    {"C4 41 7C 58 C2",              In64, 5, "VADDPS YMM8,YMM0,YMM10",                      kOk},
    {"C4 C3 71 4A C2 F0",           In64, 6, "VBLENDVPS XMM0,XMM1,XMM10,XMM15",             kOk},
    {"C4 A1 7A 10 04 C8",           In64, 6, "VMOVSS XMM0,DWORD PTR [RAX+R9*8]",            kOk},
    {"C4 62 7D 18 05 10 00 00 00",  In64, 9, "VBROADCASTSS YMM8,DWORD PTR [RIP+10]",        kOk},
    {"C5 7C 28 06",                 In64, 4, "VMOVAPS YMM8,YMMWORD PTR [RSI]",              kOk},
    {"C4 C3 79 16 C1 01",           In64, 6, "VPEXTRD R9D,XMM0,1",                          kOk},
    {"C4 E3 F9 22 C1 01",           In64, 6, "VPINSRQ XMM0,XMM0,RCX,1",                     kOk},
    {"C4 E1 FA 2C 06",              In64, 5, "VCVTTSS2SI RAX,DWORD PTR [RSI]",              kOk},
    // clang-format on
};

ZandrelListing listingOf(const std::vector<unsigned char>& bytes, int mode) {
    ZandrelListing l;
    DisasmEx(bytes.data(), unsigned(bytes.size()), 0x1000, mode, DisasmModeListing, &l);
    return l;
}

TEST(DisasmVex, CasesListInBothModes) {
    VB_SetOptions(0, 0, 0, 0);
    for (const Case& c : kCases) {
        const std::vector<unsigned char> bytes = kovrel::testing::parseHex(c.bytes);
        for (int mode : {ZandrelMode32, ZandrelMode64}) {
            if (!(c.modes & (mode == ZandrelMode32 ? In32 : In64))) continue;
            SCOPED_TRACE(std::string(c.bytes) + (mode == ZandrelMode32 ? " (32-bit)" : " (64-bit)"));
            const ZandrelListing l = listingOf(bytes, mode);
            EXPECT_EQ(l.length, c.length);
            EXPECT_EQ(l.errorCode, c.error);
            EXPECT_STREQ(c.error == kOk ? l.commandText : l.errorText, c.text);
        }
    }
}

// The analysis record of Disasm: type (packed single: 0x34; FS adds the rare flag), memory size
// (32 for YMMWORD), prefixes and constants.
TEST(DisasmVex, RecordFields) {
    VB_SetOptions(0, 0, 0, 1);
    struct Fields {
        const char* bytes;
        const char* text;
        int commandType, memorySizeCode, prefixCount, immediate;
    };
    const Fields cases[] = {
        {"C5 F4 58 46 10", "VADDPS YMM0,YMM1,YMMWORD PTR DS:[ESI+10]", 0x34, 32, 0, 0},
        {"C4 E3 7D 19 06 01", "VEXTRACTF128 XMMWORD PTR DS:[ESI],YMM0,1", 0x30, 16, 0, 1},
        {"64 C5 F8 10 00", "VMOVUPS XMM0,XMMWORD PTR FS:[EAX]", 0x3C, 16, 1, 0},
        {"C4 E2 70 F2 03", "ANDN EAX,ECX,DWORD PTR DS:[EBX]", 0x01, 4, 0, 0},
        {"C5 F8 2B C1", "", 0x34, 0, 0, 0},
    };
    for (const Fields& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<unsigned char> b = kovrel::testing::parseHex(c.bytes);
        DisasmRecord r;
        std::memset(&r, 0xA5, sizeof r);
        EXPECT_EQ(Disasm(b.data(), unsigned(b.size()), 0x1000, &r, 3), int(b.size()));
        if (*c.text) {
            EXPECT_STREQ(r.commandText, c.text);
            EXPECT_EQ(r.errorCode, ErrNone);
        } else {
            EXPECT_EQ(r.errorCode, ErrRegisterMisuse);  // VMOVNTPS stores to memory only
        }
        EXPECT_EQ(r.commandType, c.commandType);
        EXPECT_EQ(r.memorySizeCode, c.memorySizeCode);
        EXPECT_EQ(r.prefixCount, c.prefixCount);
        EXPECT_EQ(r.immediateValue, c.immediate);
    }
}

// DisasmCommand names all four operands, YMM registers in their own class.
TEST(DisasmVex, CommandStructureHoldsFourOperands) {
    const std::vector<unsigned char> b = kovrel::testing::parseHex("C4 C3 75 4A 46 10 F0");
    ZandrelCommand c;
    ASSERT_EQ(DisasmCommand(b.data(), unsigned(b.size()), 0x1000, ZandrelMode64, &c), 7);
    EXPECT_STREQ(c.mnemonic, "VBLENDVPS");
    ASSERT_EQ(c.operandCount, 4);
    const int classes[4] = {ZRegYmm, ZRegYmm, 0, ZRegYmm};
    const int numbers[4] = {0, 1, -1, 15};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.operands[i].size, 32);
        if (i == 2) {
            EXPECT_EQ(c.operands[i].type, ZOperandMemory);
            EXPECT_EQ(c.operands[i].base, 14);  // R14 through VEX.B
            EXPECT_EQ(c.operands[i].displacement, 0x10);
            EXPECT_EQ(c.operands[i].fieldOffset, 5);
            EXPECT_EQ(c.operands[i].fieldSize, 1);
        } else {
            EXPECT_EQ(c.operands[i].type, ZOperandRegister);
            EXPECT_EQ(c.operands[i].registerClass, classes[i]);
            EXPECT_EQ(c.operands[i].registerNumber, numbers[i]);
        }
    }
    const std::vector<unsigned char> shift = kovrel::testing::parseHex("C4 E3 7D 18 C1 01");
    ASSERT_EQ(DisasmCommand(shift.data(), unsigned(shift.size()), 0x1000, ZandrelMode32, &c), 6);
    ASSERT_EQ(c.operandCount, 4);
    EXPECT_EQ(c.operands[2].registerClass, ZRegXmm);
    EXPECT_EQ(c.operands[3].type, ZOperandImmediate);
    EXPECT_EQ(c.operands[3].fieldOffset, 5);
    EXPECT_EQ(c.operands[3].value, 1u);
}

// The bytes a VEX row's columns describe: the three-byte prefix with its map, pp, L, W and
// vvvv (register 1 where an operand reads it), the opcode, a ModRM with the row's fixed bits
// (a register form, or memory through a SIB byte), and an immediate byte for the maps that have
// one (is4: register 1).
std::vector<unsigned char> encodingOf(const zandrel::CommandEntry& row, bool memory) {
    using namespace zandrel;
    bool readsVvvv = false;
    for (uint8_t kind : row.operandKinds) readsVvvv = readsVvvv || KindInfo(kind).field == OperandField::Vvvv;
    const int w = (row.vex & kVexWMask) == VexW1 ? 1 : 0;
    const int l = (row.vex & kVexLMask) == VexL1 ? 1 : 0;
    const int vvvv = readsVvvv ? 1 : 0;
    const int pp = (row.vex & kVexPpMask) >> kVexPpShift;
    std::vector<unsigned char> b = {0xC4, uint8_t(0xE0 | VexMap(row)),
                                    uint8_t(w << 7 | (~vvvv & 15) << 3 | l << 2 | pp), uint8_t(row.matchCode)};
    const uint8_t fixedMask = uint8_t(row.matchMask >> 8), fixedBits = uint8_t(row.matchCode >> 8);
    const uint8_t free = memory ? 0x14 : 0xD3;  // [EBX+EBX*4] (a gather's index: XMM3) or reg 2, r/m 3
    const bool noModrm = VexMap(row) == 1 && uint8_t(row.matchCode) == 0x77;
    const uint8_t modrm = uint8_t((free & ~fixedMask) | (fixedBits & fixedMask));
    if (!noModrm) b.push_back(modrm);
    if (!noModrm && (modrm >> 6) != 3 && (modrm & 7) == 4) b.push_back(0x9B);
    const uint8_t op = uint8_t(row.matchCode);
    const bool imm =
        VexMap(row) == 3 || (VexMap(row) == 1 && ((op >= 0x70 && op <= 0x73) || (op >= 0xC2 && op <= 0xC6)));
    if (imm) b.push_back(0x10);
    return b;
}

// Each row is the first match for its register or its memory form (the other may be an
// earlier row's: VMOVSS's register form, or an error where memory alone is allowed).
TEST(DisasmVex, EveryVexRowIsReachedByItsEncoding) {
    using namespace zandrel;
    int reached = 0;
    for (int r = 0; r < kCommandRowCount; ++r) {
        const CommandEntry& row = InstructionTable[r];
        if (!IsVexRow(row)) continue;
        for (bool code64 : {false, true}) {
            if (!(row.modes & ModeBitOf(code64))) continue;
            SCOPED_TRACE(std::string(row.id) + (code64 ? " (64-bit)" : " (32-bit)"));
            bool found = false;
            for (bool memory : {false, true}) {
                const std::vector<unsigned char> b = encodingOf(row, memory);
                DisasmRecord record;
                DecodedCommand d;
                const int length = code64 ? DecodeCommand64(b.data(), unsigned(b.size()), 0x1000, &record, 3, &d)
                                          : DecodeCommand(b.data(), unsigned(b.size()), 0x1000, &record, 3, &d);
                if (d.row != &row || record.errorCode != ErrNone) continue;
                found = true;
                EXPECT_EQ(length, int(b.size())) << kovrel::testing::hexText(b.data(), b.size());
                EXPECT_EQ(d.operandCount, WrittenOperandCount(row) + (row.operandKinds[2] == OpHidEdi ? 1 : 0));
            }
            EXPECT_TRUE(found);
            reached += found ? 1 : 0;
        }
    }
    EXPECT_GT(reached, 1000);
}

}  // namespace
