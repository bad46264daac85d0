// DisasmCommand: the decoded command as a structure, its operands as the listing names them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "tests/support/hex_bytes.h"

namespace {

ZandrelCommand decode(const char* hex, unsigned long long address = 0x401000) {
    const std::vector<unsigned char> bytes = kovrel::testing::parseHex(hex);
    ZandrelCommand c;
    const int length = DisasmCommand(bytes.data(), unsigned(bytes.size()), address, ZandrelMode32, &c);
    EXPECT_EQ(length, c.length);
    return c;
}

TEST(DisasmCommand, MemoryOperandGivesItsParts) {
    const ZandrelCommand c = decode("8B 84 B3 10 00 00 00");  // MOV EAX,[EBX+ESI*4+10]
    EXPECT_EQ(c.length, 7);
    EXPECT_STREQ(c.mnemonic, "MOV");
    ASSERT_EQ(c.operandCount, 2);
    EXPECT_EQ(c.operands[0].type, ZOperandRegister);
    EXPECT_EQ(c.operands[0].registerClass, ZRegGeneral);
    EXPECT_EQ(c.operands[0].registerNumber, 0);
    EXPECT_EQ(c.operands[0].size, 4);
    const ZandrelOperand& m = c.operands[1];
    EXPECT_EQ(m.type, ZOperandMemory);
    EXPECT_EQ(m.base, 3);
    EXPECT_EQ(m.index, 6);
    EXPECT_EQ(m.scale, 4);
    EXPECT_EQ(m.displacement, 0x10);
    EXPECT_EQ(m.segment, 3);  // DS
    EXPECT_EQ(m.size, 4);
}

TEST(DisasmCommand, NegativeDisplacementIsSignExtended) {
    const ZandrelCommand c = decode("8B 45 F8");  // MOV EAX,[EBP-8]
    ASSERT_EQ(c.operandCount, 2);
    EXPECT_EQ(c.operands[1].base, 5);
    EXPECT_EQ(c.operands[1].index, -1);
    EXPECT_EQ(c.operands[1].displacement, -8);
    EXPECT_EQ(c.operands[1].segment, 2);  // SS by default
}

TEST(DisasmCommand, JumpsGiveTheirTargets) {
    ZandrelCommand c = decode("E8 FB 0F 00 00");  // CALL 00402000
    ASSERT_EQ(c.operandCount, 1);
    EXPECT_EQ(c.operands[0].type, ZOperandJump);
    EXPECT_EQ(c.operands[0].value, 0x402000u);
    c = decode("74 05");
    EXPECT_STREQ(c.mnemonic, "JE");
    EXPECT_EQ(c.operands[0].value, 0x401007u);
    c = decode("EA 78 56 34 12 08 00");  // JMP FAR 0008:12345678
    EXPECT_EQ(c.operands[0].type, ZOperandFarJump);
    EXPECT_EQ(c.operands[0].selector, 8u);
    EXPECT_EQ(c.operands[0].value, 0x12345678u);
}

TEST(DisasmCommand, ImmediatesAndHiddenOperands) {
    ZandrelCommand c = decode("83 C0 FF");  // ADD EAX,-1
    ASSERT_EQ(c.operandCount, 2);
    EXPECT_EQ(c.operands[1].type, ZOperandImmediate);
    EXPECT_EQ(c.operands[1].value, 0xFFFFFFFFu);
    c = decode("C3");  // RETN: its operand is hidden
    EXPECT_STREQ(c.mnemonic, "RETN");
    EXPECT_EQ(c.operandCount, 0);
    c = decode("D1 E0");  // SHL EAX,1
    EXPECT_EQ(c.operands[1].type, ZOperandOne);
}

TEST(DisasmCommand, RegisterClassesAndPrefixes) {
    ZandrelCommand c = decode("66 0F 6F C1");  // MOVDQA XMM0,XMM1
    ASSERT_EQ(c.operandCount, 2);
    EXPECT_EQ(c.operands[0].registerClass, ZRegXmm);
    EXPECT_EQ(c.operands[1].registerNumber, 1);
    c = decode("F3 A5");  // REP MOVS
    EXPECT_EQ(c.repPrefix, 0xF3);
    EXPECT_EQ(c.operands[0].segment, 0);  // ES:[EDI]
    EXPECT_EQ(c.operands[0].base, 7);
    c = decode("64 A1 00 00 00 00");  // MOV EAX,FS:[0]
    EXPECT_EQ(c.segmentPrefix, 4);
    EXPECT_EQ(c.operands[1].segment, 4);
    EXPECT_EQ(c.operands[1].base, -1);
}

TEST(DisasmCommand, FaultsAndOtherModes) {
    ZandrelCommand c = decode("0F 0B 0F");  // UD2 is listed; 0F FF is unknown
    EXPECT_EQ(c.errorCode, ErrNone);
    c = decode("0F FF");
    EXPECT_EQ(c.errorCode, ErrUnknownCommand);
    EXPECT_EQ(c.operandCount, 0);
    EXPECT_STREQ(c.mnemonic, "");
    const unsigned char nop = 0x90;
    EXPECT_EQ(DisasmCommand(&nop, 1, 0, 16, &c), 0);
    EXPECT_EQ(c.errorCode, ErrInternal);
    EXPECT_EQ(DisasmCommand(&nop, 1, 0x100000000ull, ZandrelMode32, &c), 0);
    EXPECT_EQ(c.errorCode, ErrInternal);
    EXPECT_EQ(DisasmCommand(&nop, 1, 0x100000000ull, ZandrelMode64, &c), 1);
    EXPECT_EQ(c.errorCode, ErrNone);
    EXPECT_EQ(DisasmCommand(&nop, 1, 0, ZandrelMode32, nullptr), 0);
    EXPECT_EQ(DisasmCommand(&nop, 0, 0, ZandrelMode32, &c), 0);
    EXPECT_EQ(c.errorCode, ErrCrossesEnd);
}

ZandrelCommand decode64(const char* hex, unsigned long long address = 0x140001000ull) {
    const std::vector<unsigned char> bytes = kovrel::testing::parseHex(hex);
    ZandrelCommand c;
    const int length = DisasmCommand(bytes.data(), unsigned(bytes.size()), address, ZandrelMode64, &c);
    EXPECT_EQ(length, c.length);
    return c;
}

// 64-bit code: registers 8-15 and SPL-DIL by number, RIP as a base with the address it reaches,
// 8-byte addresses, and fields placed behind the REX.
TEST(DisasmCommand, SixtyFourBitOperands) {
    ZandrelCommand c = decode64("4C 8B 05 10 00 00 00");  // MOV R8,[RIP+10]
    EXPECT_EQ(c.length, 7);
    EXPECT_EQ(c.operandSize, 8);
    EXPECT_EQ(c.addressSize, 8);
    ASSERT_EQ(c.operandCount, 2);
    EXPECT_EQ(c.operands[0].registerNumber, 8);
    EXPECT_EQ(c.operands[0].size, 8);
    EXPECT_EQ(c.operands[1].base, ZRegisterRip);
    EXPECT_EQ(c.operands[1].index, -1);
    EXPECT_EQ(c.operands[1].displacement, 0x10);
    EXPECT_EQ(c.operands[1].value, 0x140001017ull);
    EXPECT_EQ(c.operands[1].fieldOffset, 3);
    EXPECT_EQ(c.operands[1].fieldSize, 4);
    c = decode64("40 88 E7");  // MOV DIL,SPL
    ASSERT_EQ(c.operandCount, 2);
    EXPECT_EQ(c.operands[0].registerNumber, ZRegisterDil);
    EXPECT_EQ(c.operands[1].registerNumber, ZRegisterSpl);
    c = decode64("88 E7");  // MOV BH,AH
    EXPECT_EQ(c.operands[0].registerNumber, 7);
    EXPECT_EQ(c.operands[1].registerNumber, 4);
    c = decode64("43 8B 44 AD F0");  // MOV EAX,[R13+R13*4-10]
    EXPECT_EQ(c.operands[1].base, 13);
    EXPECT_EQ(c.operands[1].index, 13);
    EXPECT_EQ(c.operands[1].scale, 4);
    EXPECT_EQ(c.operands[1].displacement, -0x10);
    c = decode64("48 A1 11 22 33 44 55 66 77 88");  // MOV RAX,[8877665544332211]
    EXPECT_EQ((unsigned long long)c.operands[1].displacement, 0x8877665544332211ull);
    EXPECT_EQ(c.operands[1].fieldOffset, 2);
    EXPECT_EQ(c.operands[1].fieldSize, 8);
    c = decode64("49 BF 01 00 00 00 00 00 00 80");  // MOV R15,8000000000000001
    EXPECT_EQ(c.operands[1].value, 0x8000000000000001ull);
    EXPECT_EQ(c.operands[1].fieldOffset, 2);
    EXPECT_EQ(c.operands[1].fieldSize, 8);
    c = decode64("E8 00 00 00 00", 0xFFFFFFFF00000000ull);
    EXPECT_EQ(c.operands[0].value, 0xFFFFFFFF00000005ull);
    EXPECT_STREQ(c.mnemonic, "CALL");
    c = decode64("48 98");
    EXPECT_STREQ(c.mnemonic, "CDQE");
    c = decode64("06 90");
    EXPECT_EQ(c.errorCode, ErrUnknownCommand);
}

// Each constant's bytes: where they start in the command and how many there are.
TEST(DisasmCommand, FieldsSayWhereTheirBytesFall) {
    struct Case {
        const char* hex;
        int operand;
        int offset, size;
    };
    const Case cases[] = {
        // clang-format off
        {"E8 FB 0F 00 00",                  0, 1, 4},  // CALL rel32
        {"66 E9 FB 0F",                     0, 2, 2},  // JMP rel16
        {"2E 0F 84 10 00 00 00",            0, 3, 4},  // Jcc rel32 with a segment prefix
        {"74 05",                           0, 1, 1},  // short JE
        {"EA 78 56 34 12 08 00",            0, 1, 6},  // far pointer: offset and selector
        {"A1 00 10 40 00",                  1, 1, 4},  // MOV EAX,[moffs32]
        {"C7 05 00 10 40 00 78 56 34 12",   0, 2, 4},  // MOV [disp32],imm32: the memory
        {"C7 05 00 10 40 00 78 56 34 12",   1, 6, 4},  // and the immediate after it
        {"81 84 B3 10 00 00 00 01 00 00 00", 1, 7, 4}, // ADD [EBX+ESI*4+10],1 with SIB
        {"8B 45 F8",                        1, 2, 1},  // one-byte displacement
        {"8B 00",                           1, 0, 0},  // no displacement
        {"8B C1",                           1, 0, 0},  // a register has no field
        {"C8 10 00 02",                     0, 1, 2},  // ENTER: two immediates in turn
        {"C8 10 00 02",                     1, 3, 1},
        {"66 0F 70 C1 1B",                  2, 4, 1},  // PSHUFD imm8 after ModRM
        {"D1 E0",                           1, 0, 0},  // the constant 1 is not encoded
        // clang-format on
    };
    for (const Case& c : cases) {
        const ZandrelCommand command = decode(c.hex);
        ASSERT_LT(c.operand, command.operandCount) << c.hex;
        EXPECT_EQ(command.operands[c.operand].fieldOffset, c.offset) << c.hex;
        EXPECT_EQ(command.operands[c.operand].fieldSize, c.size) << c.hex;
    }
}

// The structure agrees with Disasm's record wherever both tell the same thing.
TEST(DisasmCommand, AgreesWithDisasm) {
    const char* samples[] = {"8B 45 08", "FF 24 85 00 10 40 00", "0F 0F C1 9E", "66 66 90", "F0 FF 00",
                             "C1 E0 20", "67 8B 40 FF"};
    for (const char* hex : samples) {
        const std::vector<unsigned char> bytes = kovrel::testing::parseHex(hex);
        DisasmRecord record;
        const int length = Disasm(bytes.data(), unsigned(bytes.size()), 0x401000, &record, DisasmModeAnalysis);
        const ZandrelCommand c = decode(hex);
        EXPECT_EQ(c.length, length) << hex;
        EXPECT_EQ(c.errorCode, record.errorCode) << hex;
        EXPECT_EQ(c.warningFlags, record.warningFlags) << hex;
        EXPECT_EQ(c.commandType, record.commandType) << hex;
    }
}

}  // namespace
