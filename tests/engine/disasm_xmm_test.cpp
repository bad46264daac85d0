// The record fields of XMM-era commands and the row lookup's rules for them: the mandatory
// prefix counts as a prefix, sizes and constants land in the analysis fields, and the candidate
// lists agree with the plain scan also behind 66 and over four code bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/decoder.h"
#include "engine/engine_api.h"
#include "engine/instruction_table.h"
#include "tests/support/hex_bytes.h"

namespace {

struct FieldCase {
    const char* bytes;
    int length;
    const char* text;  // listing with the converter's options
    int commandType;
    int memorySizeCode;
    int prefixCount;
    int fixupPosition;
    int errorCode;
};

//  bytes                                 len text                                          type  mem  pfx fix err
const FieldCase kFieldCases[] = {
    // clang-format off
    {"F3 0F 10 46 10",                       5, "MOVSS XMM0,DWORD PTR DS:[ESI+10]",            0x30, 5,  1, 0, 0},
    {"F2 0F 11 05 44 33 22 11",              8, "MOVSD QWORD PTR DS:[11223344],XMM0",          0x30, 7,  1, 4, 0},
    {"0F 28 C1",                             3, "MOVAPS XMM0,XMM1",                            0x34, 0,  0, 0, 0},
    {"66 0F 38 00 8B 44 33 22 11",           9, "PSHUFB XMM1,XMMWORD PTR DS:[EBX+11223344]",   0x31, 16, 1, 5, 0},
    {"66 0F 3A 0F C1 08",                    6, "PALIGNR XMM0,XMM1,8",                         0x30, 0,  1, 0, 0},
    {"66 0F 38 10 C1",                       5, "PBLENDVB XMM0,XMM1",                          0x31, 0,  1, 0, 0},
    {"66 F2 0F 38 F1 06",                    6, "CRC32 EAX,WORD PTR DS:[ESI]",                 0x01, 2,  2, 0, 0},
    {"F3 0F B8 C3",                          4, "POPCNT EAX,EBX",                              0x00, 0,  1, 0, 0},
    {"66 F3 0F BD C3",                       5, "LZCNT AX,BX",                                 0x00, 0,  2, 0, 0},
    {"0F 01 F9",                             3, "RDTSCP",                                      0x00, 0,  0, 0, 0},
    {"0F 01 D0",                             3, "XGETBV",                                      0x00, 0,  0, 0, 0},
    {"0F AE E8",                             3, "LFENCE",                                      0x00, 0,  0, 0, 0},
    {"0F AE 38",                             3, "CLFLUSH BYTE PTR DS:[EAX]",                   0x01, 1,  0, 0, 0},
    {"66 0F C7 F0",                          4, "RDRAND AX",                                   0x00, 0,  1, 0, 0},
    {"F3 90",                                2, "PAUSE",                                       0x00, 0,  1, 0, 0},
    {"0F 1F 44 00 00",                       5, "NOP DWORD PTR DS:[EAX+EAX]",                  0x01, 4,  0, 0, 0},
    {"66 0F 73 D8 04",                       5, "PSRLDQ XMM0,4",                               0x30, 0,  1, 0, 0},
    {"0F 12 06",                             3, "MOVLPS XMM0,QWORD PTR DS:[ESI]",              0x34, 8,  0, 0, 0},
    {"0F 12 C1",                             3, "MOVHLPS XMM0,XMM1",                           0x34, 0,  0, 0, 0},
    {"66 0F 12 C1",                          4, "",                                            0x30, 0,  1, 0, ErrRegisterMisuse},
    {"DF 4E 08",                             3, "FISTTP WORD PTR DS:[ESI+8]",                  0x41, 2,  0, 0, 0},
    // 66 where the CPU runs another command or none: refused.
    {"66 0F AE F0",                          4, "???",                                         0x00, 0,  1, 0, ErrUnknownCommand},
    {"66 0F C3 00",                          3, "???",                                         0x00, 0,  1, 0, ErrUnknownCommand},
    // clang-format on
};

TEST(DisasmXmm, RecordFields) {
    VB_SetOptions(0, 0, 0, 1);
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<unsigned char> b = kovrel::testing::parseHex(c.bytes);
        DisasmRecord r;
        std::memset(&r, 0xA5, sizeof r);
        EXPECT_EQ(Disasm(b.data(), unsigned(b.size()), 0x1000, &r, 3), c.length);
        if (c.errorCode == ErrNone) {
            EXPECT_STREQ(r.commandText, c.text);
        }
        EXPECT_EQ(r.commandType, c.commandType);
        EXPECT_EQ(r.memorySizeCode, c.memorySizeCode);
        EXPECT_EQ(r.prefixCount, c.prefixCount);
        EXPECT_EQ(r.fixupPosition, c.fixupPosition);
        EXPECT_EQ(r.errorCode, c.errorCode);
    }
}

// The candidate lists give the first matching row, as the plain scan would, also for codes of
// four bytes (mandatory prefix, 0F 38/0F 3A, ModRM) and for the mandatory-66 lookup.
TEST(DisasmXmm, RowLookupAgreesWithTheScanOverFourBytes) {
    const unsigned lastBytes[] = {0x00, 0x08, 0x10, 0x38, 0xC0, 0xC8, 0xD0, 0xD8, 0xE8, 0xF0, 0xF8, 0xF9, 0xFB, 0xFF};
    int mismatches = 0;
    for (unsigned first : {0x0Fu, 0x66u, 0xF2u, 0xF3u})
        for (unsigned second : {0x0Fu, 0x38u, 0x3Au, 0x90u})
            for (unsigned third = 0; third < 256; ++third)
                for (unsigned last : lastBytes) {
                    const unsigned code = first | second << 8 | third << 16 | last << 24;
                    if (zandrel::FindFirstRow(code) != zandrel::ScanFirstRow(code)) ++mismatches;
                    if (zandrel::FindFirstXmmSetRow(code) != zandrel::ScanFirstXmmSetRow(code)) ++mismatches;
                }
    EXPECT_EQ(mismatches, 0);
}

// The older rows keep every code they matched, except where a fully fixed XMM-era row takes an
// encoding the older row misread; those are listed here.
TEST(DisasmXmm, OlderRowsKeepTheirCodes) {
    struct Taken {
        unsigned code;
        const char* olderRow;
        const char* reason;
    };
    const Taken taken[] = {
        {0xF9010F, "INVLPG", "0F 01 F9 is RDTSCP; INVLPG takes memory only"},
        {0xD0010F, "LGDT", "0F 01 D0 is XGETBV; LGDT takes memory only"},
        {0xC8010F, "SIDT", "0F 01 C8 is MONITOR; SIDT takes memory only"},
        {0xC9010F, "SIDT", "0F 01 C9 is MWAIT; SIDT takes memory only"},
    };
    for (const Taken& t : taken) {
        int older = -1;
        for (int r = 0; r < zandrel::kCommandRowCount && older < 0; ++r) {
            const zandrel::CommandEntry& e = zandrel::InstructionTable[r];
            if ((e.modes & zandrel::M32) && !zandrel::IsXmmSetRow(e) && !zandrel::IsVexRow(e) &&
                ((t.code ^ e.matchCode) & e.matchMask) == 0)
                older = r;
        }
        ASSERT_GE(older, 0) << t.reason;
        EXPECT_STREQ(zandrel::InstructionTable[older].mnemonic, t.olderRow) << t.reason;
        const int found = zandrel::FindFirstRow(t.code);
        ASSERT_GE(found, 0) << t.reason;
        EXPECT_TRUE(zandrel::IsXmmSetRow(zandrel::InstructionTable[found])) << t.reason;
    }
    // Every other code of the one- and two-byte space finds the row it found before.
    int changed = 0;
    for (unsigned b0 = 0; b0 < 256; ++b0)
        for (unsigned b1 = 0; b1 < 256; ++b1)
            for (unsigned b2 : {0x00u, 0x08u, 0x38u, 0x40u, 0xC0u, 0xC8u, 0xD0u, 0xF8u, 0xF9u, 0xFFu}) {
                const unsigned code = b0 | b1 << 8 | b2 << 16;
                int older = -1;
                for (int r = 0; r < zandrel::kCommandRowCount && older < 0; ++r) {
                    const zandrel::CommandEntry& e = zandrel::InstructionTable[r];
                    if ((e.modes & zandrel::M32) && !zandrel::IsXmmSetRow(e) && !zandrel::IsVexRow(e) &&
                        ((code ^ e.matchCode) & e.matchMask) == 0)
                        older = r;
                }
                if (older < 0) continue;
                bool listed = false;
                for (const Taken& t : taken) listed = listed || (code & 0xFFFFFF) == t.code;
                if (!listed && zandrel::FindFirstRow(code) != older) ++changed;
            }
    EXPECT_EQ(changed, 0);
}

}  // namespace
