// 64-bit code through DisasmEx: REX, the registers it adds, operand and address sizes,
// RIP-relative addressing, the encodings 64-bit code lacks and the VEX lengths. Every length
// is checked against Zydis in the same run, and so is whether Zydis knows the command.
#include <Zydis/Zydis.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "tests/support/hex_bytes.h"

namespace {

constexpr unsigned long long kBase = 0x140001000ull;

// What Zydis makes of the bytes: its length, or 0 when it knows no command there.
int zydisLength(const std::vector<unsigned char>& bytes) {
    // A fresh decoder is set up on each call, so no state carries over from one byte string to the
    // next.
    ZydisDecoder decoder;
    // Long mode with a 64-bit stack width matches the ZandrelMode64 calls below, so both decoders
    // read the same bytes under the same rules.
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    ZydisDecodedInstruction instruction;
    // Any failure, including bytes that end before the command does, yields 0; Peer::Unknown rows
    // rely on this, e.g. the lone "48" or the cut-off "C4 E3 79 04 C0".
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeInstruction(&decoder, nullptr, bytes.data(), bytes.size(), &instruction)))
        return 0;
    // The length counts every byte Zydis consumed, prefixes and REX included, which is what each
    // row's length column is compared with.
    return instruction.length;
}

// How a row's bytes must fare in zydisLength, checked after the DisasmEx fields in the table test.
enum class Peer {
    Same,     // Zydis decodes the same length
    Unknown,  // Zydis knows no command either
    Vex,      // Zydis decodes it (VEX, EVEX, XOP); here it is unknown with Zydis's length
};

// One row of the table: the bytes, then what DisasmEx must return and put in the listing record
// when decoding them at kBase in 64-bit mode, then how Zydis must agree.
struct Case {
    // Space-separated hex bytes, turned into the input buffer by parseHex; the buffer is exactly
    // this long, so a row can end a command early.
    const char* hex;
    // Expected both as DisasmEx's return value and as the record's length field; for unknown
    // commands it is the number of bytes skipped, e.g. 1 for "06 90".
    int length;
    const char* text;
    // Expected errorCode, one of the kOk, kUnknown or kEnd aliases below.
    int error;
    // Compared with jumpTarget. For "48 8B 05 10 00 00 00" the next command starts at 0x140001007,
    // and adding the displacement 0x10 gives 0x140001017.
    unsigned long long target;  // branch or RIP-relative target, 0 none
    Peer peer;
};

// Short aliases keep each table row on one line with aligned columns; they stand for the engine's
// error codes and the Peer values.
constexpr int kOk = ErrNone;
constexpr int kUnknown = ErrUnknownCommand;
constexpr int kEnd = ErrCrossesEnd;
constexpr Peer S = Peer::Same;
constexpr Peer U = Peer::Unknown;
constexpr Peer V = Peer::Vex;

//  bytes                         length text                                      error     target        peer
const Case kCases[] = {
    // clang-format off
    // REX: W, R, X and B; a REX followed by another prefix is ignored, of two the last counts.
    {"48 01 D8",                     3, "ADD RAX,RBX",                             kOk,      0,            S},
    {"01 D8",                        2, "ADD EAX,EBX",                             kOk,      0,            S},
    {"4D 01 D8",                     3, "ADD R8,R11",                              kOk,      0,            S},
    {"44 01 D8",                     3, "ADD EAX,R11D",                            kOk,      0,            S},
    {"66 41 01 D8",                  4, "ADD R8W,BX",                              kOk,      0,            S},
    {"48 66 8B C0",                  4, "MOV AX,AX",                               kOk,      0,            S},
    {"66 48 8B C0",                  4, "MOV RAX,RAX",                             kOk,      0,            S},
    {"48 40 8B C0",                  4, "MOV EAX,EAX",                             kOk,      0,            S},
    {"40 48 8B C0",                  4, "MOV RAX,RAX",                             kOk,      0,            S},
    {"48 2E 8B 00",                  4, "MOV EAX,[RAX]",                           kOk,      0,            S},
    {"48 FF C0",                     3, "INC RAX",                                 kOk,      0,            S},
    {"40 90",                        2, "NOP",                                     kOk,      0,            S},
    {"41 90",                        2, "XCHG EAX,R8D",                            kOk,      0,            S},
    {"49 90",                        2, "XCHG RAX,R8",                             kOk,      0,            S},
    {"48",                           1, "???",                                     kEnd,     0,            U},
    // Byte registers: any REX makes 4-7 SPL..DIL; without one they are AH..BH.
    {"40 88 C7",                     3, "MOV DIL,AL",                              kOk,      0,            S},
    {"40 88 E0",                     3, "MOV AL,SPL",                              kOk,      0,            S},
    {"88 E7",                        2, "MOV BH,AH",                               kOk,      0,            S},
    {"41 88 C0",                     3, "MOV R8B,AL",                              kOk,      0,            S},
    // 64-bit operands without REX.W: stack and near branches; 66 gives 16 bits on the stack only.
    {"50",                           1, "PUSH RAX",                                kOk,      0,            S},
    {"41 50",                        2, "PUSH R8",                                 kOk,      0,            S},
    {"66 50",                        2, "PUSH AX",                                 kOk,      0,            S},
    {"6A FF",                        2, "PUSH -1",                                 kOk,      0,            S},
    {"68 00 00 00 80",               5, "PUSH FFFFFFFF80000000",                   kOk,      0,            S},
    {"FF 30",                        2, "PUSH QWORD PTR [RAX]",                    kOk,      0,            S},
    {"8F 00",                        2, "POP QWORD PTR [RAX]",                     kOk,      0,            S},
    {"9C",                           1, "PUSHFQ",                                  kOk,      0,            S},
    {"66 9C",                        2, "PUSHF",                                   kOk,      0,            S},
    {"9D",                           1, "POPFQ",                                   kOk,      0,            S},
    {"C9",                           1, "LEAVE",                                   kOk,      0,            S},
    {"C8 10 00 00",                  4, "ENTER 10,0",                              kOk,      0,            S},
    {"E8 FB FF FF FF",               5, "CALL 0000000140001000",                   kOk,      0x140001000,  S},
    {"66 E8 10 00 00 00",            6, "CALL 0000000140001016",                   kOk,      0x140001016,  S},
    {"0F 85 10 00 00 00",            6, "JNZ 0000000140001016",                    kOk,      0x140001016,  S},
    {"66 EB 10",                     3, "JMP SHORT 0000000140001013",              kOk,      0x140001013,  S},
    {"FF D0",                        2, "CALL RAX",                                kOk,      0,            S},
    {"66 FF D0",                     3, "CALL RAX",                                kOk,      0,            S},
    {"41 FF D0",                     3, "CALL R8",                                 kOk,      0,            S},
    {"C3",                           1, "RETN",                                    kOk,      0,            S},
    // MOV r64,imm64 takes 8 bytes; other 64-bit operands 4 bytes sign-extended.
    {"48 B8 11 22 33 44 55 66 77 88", 10, "MOV RAX,8877665544332211",              kOk,      0,            S},
    {"49 BF 00 00 00 00 01 00 00 00", 10, "MOV R15,100000000",                     kOk,      0,            S},
    {"B8 11 22 33 44",               5, "MOV EAX,44332211",                        kOk,      0,            S},
    {"48 C7 C0 FF FF FF FF",         7, "MOV RAX,-1",                              kOk,      0,            S},
    {"48 83 C0 FF",                  4, "ADD RAX,-1",                              kOk,      0,            S},
    {"48 81 E0 F0 FF FF FF",         7, "AND RAX,FFFFFFFFFFFFFFF0",                kOk,      0,            S},
    {"48 63 C1",                     3, "MOVSXD RAX,ECX",                          kOk,      0,            S},
    {"48 63 01",                     3, "MOVSXD RAX,DWORD PTR [RCX]",              kOk,      0,            S},
    // The size letters of 64-bit code.
    {"48 98",                        2, "CDQE",                                    kOk,      0,            S},
    {"98",                           1, "CWDE",                                    kOk,      0,            S},
    {"66 98",                        2, "CBW",                                     kOk,      0,            S},
    {"48 99",                        2, "CQO",                                     kOk,      0,            S},
    {"48 CF",                        2, "IRETQ",                                   kOk,      0,            S},
    {"CF",                           1, "IRETD",                                   kOk,      0,            S},
    {"48 A5",                        2, "MOVS QWORD PTR [RDI],QWORD PTR [RSI]",    kOk,      0,            S},
    {"F3 48 AB",                     3, "REP STOS QWORD PTR [RDI]",                kOk,      0,            S},
    {"E3 10",                        2, "JRCXZ SHORT 0000000140001012",            kOk,      0x140001012,  S},
    {"67 E3 10",                     3, "JECXZ SHORT 0000000140001013",            kOk,      0x140001013,  S},
    {"E2 10",                        2, "LOOP SHORT 0000000140001012",             kOk,      0x140001012,  S},
    // Commands of 64-bit code only.
    {"0F 05",                        2, "SYSCALL",                                 kOk,      0,            S},
    {"0F 07",                        2, "SYSRET",                                  kOk,      0,            S},
    {"0F 01 F8",                     3, "SWAPGS",                                  kOk,      0,            S},
    {"48 0F C7 0E",                  4, "CMPXCHG16B XMMWORD PTR [RSI]",            kOk,      0,            S},
    {"0F C7 0E",                     3, "CMPXCHG8B QWORD PTR [RSI]",               kOk,      0,            S},
    {"48 A1 11 22 33 44 55 66 77 88", 10, "MOV RAX,[8877665544332211]",            kOk,      0,            S},
    {"A2 11 22 33 44 55 66 77 88",   9, "MOV [8877665544332211],AL",               kOk,      0,            S},
    {"67 A1 11 22 33 44",            6, "MOV EAX,[44332211]",                      kOk,      0,            S},
    // Addressing: RIP-relative, SIB without base or index, 67, REX.X and REX.B.
    {"48 8B 05 10 00 00 00",         7, "MOV RAX,[RIP+10]",                        kOk,      0x140001017,  S},
    {"4C 8B 3D 00 00 00 00",         7, "MOV R15,[RIP]",                           kOk,      0x140001007,  S},
    {"FF 15 F0 FF FF FF",            6, "CALL [RIP-10]",                           kOk,      0x140000FF6,  S},
    {"C7 05 10 00 00 00 01 00 00 00", 10, "MOV DWORD PTR [RIP+10],1",              kOk,      0x14000101A,  S},
    {"67 8B 05 10 00 00 00",         7, "MOV EAX,[EIP+10]",                        kOk,      0x40001017,   S},
    {"48 8B 04 25 10 00 00 00",      8, "MOV RAX,[10]",                            kOk,      0,            S},
    {"8B 04 25 00 00 00 80",         7, "MOV EAX,[FFFFFFFF80000000]",              kOk,      0,            S},
    {"67 8B 00",                     3, "MOV EAX,[EAX]",                           kOk,      0,            S},
    {"8B 04 24",                     3, "MOV EAX,[RSP]",                           kOk,      0,            S},
    {"42 8B 04 24",                  4, "MOV EAX,[RSP+R12]",                       kOk,      0,            S},
    {"41 8B 04 24",                  4, "MOV EAX,[R12]",                           kOk,      0,            S},
    {"41 8B 45 00",                  4, "MOV EAX,[R13]",                           kOk,      0,            S},
    {"4C 8D 0C 8D 00 00 00 00",      8, "LEA R9,[RCX*4]",                          kOk,      0,            S},
    {"42 0F B6 04 20",               5, "MOVZX EAX,BYTE PTR [RAX+R12]",            kOk,      0,            S},
    {"48 8B 40 F0",                  4, "MOV RAX,[RAX-10]",                        kOk,      0,            S},
    // Segments: FS and GS stay, the others do nothing.
    {"64 48 8B 00",                  4, "MOV RAX,FS:[RAX]",                        kOk,      0,            S},
    {"65 48 8B 04 25 30 00 00 00",   9, "MOV RAX,GS:[30]",                         kOk,      0,            S},
    {"2E 48 8B 00",                  4, "MOV RAX,[RAX]",                           kOk,      0,            S},
    // Control and debug registers move 64 bits; CR8 exists, DR8 and CR9 do not.
    {"0F 20 C0",                     3, "MOV RAX,CR0",                             kOk,      0,            S},
    {"44 0F 20 C0",                  4, "MOV RAX,CR8",                             kOk,      0,            S},
    {"44 0F 20 C8",                  3, "???",                                     kUnknown, 0,            U},
    {"44 0F 21 C0",                  3, "???",                                     kUnknown, 0,            U},
    // XMM8-XMM15 and the REX.W forms of the XMM sets.
    {"44 0F 28 C1",                  4, "MOVAPS XMM8,XMM1",                        kOk,      0,            S},
    {"45 0F 58 F9",                  4, "ADDPS XMM15,XMM9",                        kOk,      0,            S},
    {"F3 44 0F 10 05 10 00 00 00",   9, "MOVSS XMM8,DWORD PTR [RIP+10]",           kOk,      0x140001019,  S},
    {"66 48 0F 6E C0",               5, "MOVQ XMM0,RAX",                           kOk,      0,            S},
    {"66 0F 6E C0",                  4, "MOVD XMM0,EAX",                           kOk,      0,            S},
    {"66 48 0F 7E C0",               5, "MOVQ RAX,XMM0",                           kOk,      0,            S},
    {"48 0F 6E C0",                  4, "MOVQ MM0,RAX",                            kOk,      0,            S},
    {"66 49 0F 3A 16 C0 01",         7, "PEXTRQ R8,XMM0,1",                        kOk,      0,            S},
    {"66 0F 3A 16 C0 01",            6, "PEXTRD EAX,XMM0,1",                       kOk,      0,            S},
    {"66 48 0F 3A 22 C0 01",         7, "PINSRQ XMM0,RAX,1",                       kOk,      0,            S},
    {"F2 48 0F 2A C0",               5, "CVTSI2SD XMM0,RAX",                       kOk,      0,            S},
    {"F2 48 0F 2A 00",               5, "CVTSI2SD XMM0,QWORD PTR [RAX]",           kOk,      0,            S},
    {"F2 48 0F 2C C0",               5, "CVTTSD2SI RAX,XMM0",                      kOk,      0,            S},
    {"F3 48 0F B8 C0",               5, "POPCNT RAX,RAX",                          kOk,      0,            S},
    {"66 4A 0F 3A 17 0C 11 01",      8, "EXTRACTPS DWORD PTR [RCX+R10],XMM1,1",    kOk,      0,            S},
    {"66 48 0F 3A 17 C1 01",         7, "EXTRACTPS RCX,XMM0,1",                    kOk,      0,            S},
    {"48 0F AE 01",                  4, "FXSAVE64 [RCX]",                          kOk,      0,            S},
    {"0F AE 01",                     3, "FXSAVE [RCX]",                            kOk,      0,            S},
    {"48 0F AE 0A",                  4, "FXRSTOR64 [RDX]",                         kOk,      0,            S},
    // IN and OUT have no 64-bit form; MOVSXD behind 66 moves a word.
    {"48 E5 02",                     3, "IN EAX,2",                                kOk,      0,            S},
    {"48 6D",                        2, "INS DWORD PTR [RDI],DX",                  kOk,      0,            S},
    {"66 48 E5 00",                  4, "IN AX,0",                                 kOk,      0,            S},
    {"66 E5 00",                     3, "IN AX,0",                                 kOk,      0,            S},
    {"66 63 C0",                     3, "MOVSXD AX,AX",                            kOk,      0,            S},
    {"66 63 00",                     3, "MOVSXD AX,WORD PTR [RAX]",                kOk,      0,            S},
    // Encodings 64-bit code does not have.
    {"06 90",                        1, "???",                                     kUnknown, 0,            U},
    {"07 90",                        1, "???",                                     kUnknown, 0,            U},
    {"0E 90",                        1, "???",                                     kUnknown, 0,            U},
    {"16 90",                        1, "???",                                     kUnknown, 0,            U},
    {"17 90",                        1, "???",                                     kUnknown, 0,            U},
    {"1E 90",                        1, "???",                                     kUnknown, 0,            U},
    {"1F 90",                        1, "???",                                     kUnknown, 0,            U},
    {"27 90",                        1, "???",                                     kUnknown, 0,            U},
    {"2F 90",                        1, "???",                                     kUnknown, 0,            U},
    {"37 90",                        1, "???",                                     kUnknown, 0,            U},
    {"3F 90",                        1, "???",                                     kUnknown, 0,            U},
    {"60 90",                        1, "???",                                     kUnknown, 0,            U},
    {"61 90",                        1, "???",                                     kUnknown, 0,            U},
    {"82 C0 01",                     1, "???",                                     kUnknown, 0,            U},
    // No command is longer than 15 bytes, however many REX bytes stand before it.
    {"42 42 42 42 42 42 42 42 42 42 42 42 42 42 42 42 90", 15, "???",                kUnknown, 0,            U},
    {"42 42 42 42 42 42 42 42 42 42 48 8B 05 10 00 00 00", 15, "???",                kUnknown, 0,            U},
    {"42 42 42 42 42 42 42 42 48 8B 05 10 00 00 00", 15, "MOV RAX,[RIP+10]",         kOk,      0x14000101F,  S},
    // As the last byte too: no byte after them could make them commands (48 may still begin one).
    {"60",                           1, "???",                                     kUnknown, 0,            U},
    {"CE",                           1, "???",                                     kUnknown, 0,            U},
    {"D4",                           1, "???",                                     kUnknown, 0,            U},
    {"80 C0 01",                     3, "ADD AL,1",                                kOk,      0,            S},
    {"9A 00 00 00 00 00 00",         1, "???",                                     kUnknown, 0,            U},
    {"CE 90",                        1, "???",                                     kUnknown, 0,            U},
    {"D4 0A",                        1, "???",                                     kUnknown, 0,            U},
    {"D5 0A",                        1, "???",                                     kUnknown, 0,            U},
    {"D6 90",                        1, "???",                                     kUnknown, 0,            U},
    {"EA 00 00 00 00 00 00",         1, "???",                                     kUnknown, 0,            U},
    // VEX commands; EVEX and XOP ones are unknown, with the length the CPU takes.
    {"C5 F8 77",                     3, "VZEROUPPER",                              kOk,      0,            V},
    {"C5 F8 10 05 10 00 00 00",      8, "VMOVUPS XMM0,XMMWORD PTR [RIP+10]",       kOk,      0x140001018,  V},
    {"C5 F9 70 C0 01",               5, "VPSHUFD XMM0,XMM0,1",                     kOk,      0,            V},
    {"C4 E2 79 18 00",               5, "VBROADCASTSS XMM0,DWORD PTR [RAX]",       kOk,      0,            V},
    {"C4 E3 79 04 C0 01",            6, "VPERMILPS XMM0,XMM0,1",                   kOk,      0,            V},
    {"62 F1 7C 48 10 C0",            6, "???",                                     kUnknown, 0,            V},
    {"62 F3 7D 48 03 C0 01",         7, "???",                                     kUnknown, 0,            V},
    {"8F E8 78 C0 C0 01",            6, "???",                                     kUnknown, 0,            V},
    {"8F E9 78 80 C0",               5, "???",                                     kUnknown, 0,            V},
    {"8F EA 78 10 C0 00 00 00 00",   9, "???",                                     kUnknown, 0,            V},
    {"C4 E3 79 04 C0",               1, "???",                                     kEnd,     0,            U},
    // clang-format on
};

// Every row goes through the same checks: the return value, the record's length, text, error code,
// target and mode, then Zydis's length for the same bytes.
TEST(Disasm64, CasesListAndMeasureAsTheCpuReadsThem) {
    for (const Case& c : kCases) {
        // The loop covers many rows, so each failure is tagged with the hex string of the row that
        // caused it.
        SCOPED_TRACE(c.hex);
        // Parsing the row's text gives the exact bytes, so a short row such as "48" hands DisasmEx
        // a one-byte buffer and must come back with kEnd.
        const std::vector<unsigned char> bytes = kovrel::testing::parseHex(c.hex);
        ZandrelListing l;
        // The buffer length goes in as unsigned and kBase is the address of the first byte; all
        // branch and RIP-relative targets in the table are computed from kBase.
        const int length = DisasmEx(bytes.data(), unsigned(bytes.size()), kBase, ZandrelMode64, DisasmModeListing, &l);
        EXPECT_EQ(length, c.length);
        // The returned length and the record's length field must agree, as well as match the row.
        EXPECT_EQ(l.length, c.length);
        EXPECT_STREQ(l.commandText, c.text);
        EXPECT_EQ(l.errorCode, c.error);
        EXPECT_EQ(l.jumpTarget, c.target);
        // The record must report the mode it was decoded in, not a default.
        EXPECT_EQ(l.mode, ZandrelMode64);
        // Zydis decodes the same bytes here, so every row also checks that the expected length
        // matches what Zydis reads.
        const int peer = zydisLength(bytes);
        // Same and Vex both require Zydis to return the row's length, even when DisasmEx reports
        // the command unknown, as the EVEX and XOP rows do. Unknown requires Zydis to reject the
        // bytes too.
        switch (c.peer) {
            case Peer::Same: EXPECT_EQ(peer, c.length) << "Zydis"; break;
            case Peer::Unknown: EXPECT_EQ(peer, 0) << "Zydis"; break;
            case Peer::Vex: EXPECT_EQ(peer, c.length) << "Zydis"; break;
        }
    }
}

// The record's wide fields: a RIP-relative operand says so, and 64-bit constants and
// displacements keep all their bits.
TEST(Disasm64, RecordKeepsTheWideFields) {
    // One record serves every call in this test; each group of checks reads the fields filled by
    // the call just before it.
    ZandrelListing l;
    // The displacement bytes F0 FF FF FF are read as the signed 32-bit value -0x10.
    std::vector<unsigned char> b = kovrel::testing::parseHex("48 8B 05 F0 FF FF FF");  // MOV RAX,[RIP-10]
    DisasmEx(b.data(), unsigned(b.size()), kBase, ZandrelMode64, DisasmModeAnalysis, &l);
    EXPECT_EQ(l.ripRelative, 1);
    // Relative to the end of the 7-byte command: 0x140001000 + 7 - 0x10 = 0x140000FF7.
    EXPECT_EQ(l.jumpTarget, kBase + 7 - 0x10);
    // The displacement stays signed in the record, not zero-extended to 0xFFFFFFF0.
    EXPECT_EQ(l.memoryDisplacement, -0x10);
    b = kovrel::testing::parseHex("E8 00 00 00 00");  // a call is a target, not RIP-relative
    // The base lies near the top of the 64-bit address space; with a zero rel32 the target is the
    // end of the 5-byte call, 0xFFFFFFFFFFFFFFF0 + 5 = 0xFFFFFFFFFFFFFFF5, so the sum must be done
    // in full 64 bits.
    DisasmEx(b.data(), unsigned(b.size()), 0xFFFFFFFFFFFFFFF0ull, ZandrelMode64, DisasmModeAnalysis, &l);
    // The call's target comes from a relative branch, not from a memory operand, so the
    // RIP-relative flag stays 0.
    EXPECT_EQ(l.ripRelative, 0);
    EXPECT_EQ(l.jumpTarget, 0xFFFFFFFFFFFFFFF5ull);
    b = kovrel::testing::parseHex("48 B8 11 22 33 44 55 66 77 88");
    DisasmEx(b.data(), unsigned(b.size()), kBase, ZandrelMode64, DisasmModeAnalysis, &l);
    // The eight immediate bytes are read little-endian, 11 first, so all 64 bits must survive:
    // 0x8877665544332211.
    EXPECT_EQ(l.immediateValue, 0x8877665544332211ull);
    b = kovrel::testing::parseHex("48 A1 11 22 33 44 55 66 77 88");
    DisasmEx(b.data(), unsigned(b.size()), kBase, ZandrelMode64, DisasmModeAnalysis, &l);
    // memoryDisplacement is signed, as the -0x10 check above shows, so it is cast to compare with
    // an 8-byte absolute address whose top bit is set.
    EXPECT_EQ((unsigned long long)l.memoryDisplacement, 0x8877665544332211ull);
    // An absolute 64-bit address is not RIP-relative even though it sits in the displacement
    // field.
    EXPECT_EQ(l.ripRelative, 0);
    // 82 is among the encodings the table lists as unknown in 64-bit code; this call runs in
    // listing mode and checks the error's text as well as its code.
    b = kovrel::testing::parseHex("82 C0 01");
    DisasmEx(b.data(), unsigned(b.size()), kBase, ZandrelMode64, DisasmModeListing, &l);
    EXPECT_STREQ(l.errorText, "Unknown command");
}

// The listing's dump keeps the REX with the opcode; a REX that the CPU ignores is a prefix.
TEST(Disasm64, DumpShowsRexWithTheOpcode) {
    // The expected dump uses ':' after each prefix the CPU ignores and a space before the
    // displacement and immediate fields, while a REX that takes effect is written together with
    // the opcode bytes.
    const struct {
        const char* hex;
        const char* dump;
    } cases[] = {
        {"48 8B 05 10 00 00 00", "488B05 10000000"},
        {"48 66 8B C0", "48:66:8BC0"},
        {"66 48 0F 3A 22 C0 01", "66:480F3A22C0 01"},
        {"C5 F8 77", "C5F877"},
    };
    // Each row decodes at kBase in listing mode, and only the hexDump field is checked.
    for (const auto& c : cases) {
        const std::vector<unsigned char> bytes = kovrel::testing::parseHex(c.hex);
        ZandrelListing l;
        DisasmEx(bytes.data(), unsigned(bytes.size()), kBase, ZandrelMode64, DisasmModeListing, &l);
        EXPECT_STREQ(l.hexDump, c.dump) << c.hex;
    }
}

// The listing options hold in 64-bit code: lower case, ideal syntax, a tab after the name; a
// shown default segment adds nothing where 64-bit code has none.
TEST(Disasm64, OptionsShapeTheListing) {
    // The first four fields go to VB_SetOptions in this order: ideal syntax, lower case, a tab
    // after the name, and a shown default segment.
    const struct {
        int ideal, lower, tab, segment;
        const char* hex;
        const char* text;
    } cases[] = {
        {1, 1, 1, 1, "48 8B 05 10 00 00 00", "mov     rax,[rip+10]"},
        {1, 1, 1, 1, "64 48 8B 00", "mov     rax,[fs:rax]"},
        {1, 1, 1, 1, "48 A5", "movs    [qword rdi],[qword rsi]"},
        {0, 0, 0, 1, "48 8B 00", "MOV RAX,[RAX]"},
        {0, 0, 0, 1, "65 48 C7 04 25 30 00 00 00 FF FF FF FF", "MOV QWORD PTR GS:[30],-1"},
        {0, 1, 0, 0, "41 88 C0", "mov r8b,al"},
    };
    for (const auto& c : cases) {
        // The options are set again before each row, so one row's settings cannot leak into the
        // next.
        VB_SetOptions(c.ideal, c.lower, c.tab, c.segment);
        const std::vector<unsigned char> bytes = kovrel::testing::parseHex(c.hex);
        ZandrelListing l;
        DisasmEx(bytes.data(), unsigned(bytes.size()), kBase, ZandrelMode64, DisasmModeListing, &l);
        EXPECT_STREQ(l.commandText, c.text) << c.hex;
    }
    // Options go back to all zeros because the other tests here expect upper case, standard syntax
    // and no tab.
    VB_SetOptions(0, 0, 0, 0);
}

// The same bytes mean other commands in the two modes; 32-bit mode keeps its meanings.
TEST(Disasm64, ModesTellTheSameBytesApart) {
    // Each row gives the text expected when the same bytes are decoded in 32-bit and in 64-bit
    // mode.
    const struct {
        const char* hex;
        const char* text32;
        const char* text64;
    } cases[] = {
        {"48 8B 05 10 00 00 00", "DEC EAX", "MOV RAX,[RIP+10]"},
        {"63 C1", "ARPL CX,AX", "MOVSXD EAX,ECX"},
        {"06", "PUSH ES", "???"},
        {"50", "PUSH EAX", "PUSH RAX"},
        {"0F 05", "???", "SYSCALL"},
        {"98", "CWDE", "CWDE"},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> bytes = kovrel::testing::parseHex(c.hex);
        ZandrelListing l32, l64;
        // Both decodes use the same base, 0x401000, so only the mode differs. In 32-bit mode "48"
        // is read as the one-byte DEC EAX, while in 64-bit mode it is a REX.W before MOV.
        DisasmEx(bytes.data(), unsigned(bytes.size()), 0x401000, ZandrelMode32, DisasmModeListing, &l32);
        DisasmEx(bytes.data(), unsigned(bytes.size()), 0x401000, ZandrelMode64, DisasmModeListing, &l64);
        EXPECT_STREQ(l32.commandText, c.text32) << c.hex;
        EXPECT_STREQ(l64.commandText, c.text64) << c.hex;
    }
}

// A REX prefix of every value in front of every one-byte opcode: the length always agrees
// with Zydis where Zydis knows the command, and never runs past the bytes given.
TEST(Disasm64, RexSweepAgreesWithZydisOnLength) {
    // compared counts REX/opcode pairs that both decoders know, and disagreed counts those whose
    // lengths differ. first holds the first mismatch as decimal numbers, e.g. "72/139" for REX 48
    // before opcode 8B.
    int compared = 0, disagreed = 0;
    std::string first;
    // All 16 REX values, 40 through 4F, with W, R, X and B in every combination.
    for (int rex = 0x40; rex <= 0x4F; ++rex) {
        for (int opcode = 0; opcode < 256; ++opcode) {
            // This skips 0F, which leads into two-byte opcodes, and 40-4F, which would be a second
            // REX. That leaves 16 × 239 = 3824 pairs.
            if (opcode == 0x0F || (opcode >= 0x40 && opcode <= 0x4F)) continue;
            // The buffer is 15 bytes, the longest a command may be. 05 as ModRM means RIP-relative
            // with displacement 0x10, and the bytes after it give room for any immediate, up to
            // the 8 bytes of MOV r64,imm64 or a 64-bit address.
            std::vector<unsigned char> bytes = {(unsigned char)rex,
                                                (unsigned char)opcode,
                                                0x05,
                                                0x10,
                                                0x00,
                                                0x00,
                                                0x00,
                                                0x20,
                                                0x30,
                                                0x40,
                                                0x50,
                                                0x60,
                                                0x70,
                                                0x01,
                                                0x02};
            // Zydis's result is taken first; 0 means it rejected the pair, and such pairs take no
            // part in the comparison.
            const int peer = zydisLength(bytes);
            ZandrelListing l;
            // Analysis mode is enough here, since only the length and error code are read.
            const int length =
                DisasmEx(bytes.data(), unsigned(bytes.size()), kBase, ZandrelMode64, DisasmModeAnalysis, &l);
            // ASSERT stops the whole sweep at the first length longer than the 15 bytes given, so
            // the counts below are only reached when no length overran.
            ASSERT_LE(length, int(bytes.size()));
            // Pairs either decoder rejects are left out, so the comparison covers only commands
            // both of them know.
            if (peer == 0 || l.errorCode == ErrUnknownCommand) continue;
            ++compared;
            // A mismatch is counted rather than asserted, so one run reports how many pairs differ
            // and names the first.
            if (peer != length) {
                ++disagreed;
                if (first.empty()) first = std::to_string(rex) + "/" + std::to_string(opcode);
            }
        }
    }
    // Without this, a sweep where most pairs were rejected would pass with few comparisons; at
    // least 2500 of the 3824 pairs must be compared.
    EXPECT_GT(compared, 2500);
    // On failure the message names the first REX/opcode pair in decimal, from the string built
    // above.
    EXPECT_EQ(disagreed, 0) << "first REX/opcode " << first;
}

}  // namespace
