// The instruction table is data both directions trust blindly, so these tests pin its
// shape, the telling rows, and the row order the decoder's first-match search depends on.
#include "engine/instruction_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zandrel {
namespace {

// Checks the instruction table and the name tables as plain data, without running the decoder.
// `firstMatch` copies the decoder's search: it takes the first 32-bit row whose `matchCode` agrees
// with a code under `matchMask`, where `codeOf` packs up to four bytes into that code. The tests
// first check each row's shape, its operand order and where its code bits may sit, then compare
// chosen rows column by column through `parsePattern`. They then check that row order gives the
// expected first match for overlapping patterns, REP codes and assembler-only rows, and finish
// with the hazard rows and the register, size and address-form spellings. `isHidden` treats every
// operand kind from `kHiddenOperandFirst` upward as hidden, so the hidden kinds must stay last in
// that enum.
bool isHidden(uint8_t kind) { return kind >= kHiddenOperandFirst; }

// The decoder's rule among the rows before the XMM sets: the first row whose identifying
// bits agree with the code. (The XMM rows have matching rules of their own, tested below.)
int firstMatch(uint32_t code, int from = 0) {
    // The condition ends the loop at the first XMM-set row instead of skipping it, so no row
    // placed after that point is ever searched; `from` lets a caller resume after an earlier hit.
    for (int i = from; i < kCommandRowCount && !IsXmmSetRow(InstructionTable[i]); ++i) {
        if (!(InstructionTable[i].modes & M32)) continue;  // the 32-bit decoder's rows
        // XOR leaves the bits where code and row differ, and the mask keeps only the identifying
        // ones. Example: row "8A/FE" has code 0x8A and mask 0xFE; for code 0x8B, 0x8B^0x8A = 0x01
        // and 0x01&0xFE = 0, so 8B matches too.
        if (((code ^ InstructionTable[i].matchCode) & InstructionTable[i].matchMask) == 0) return i;
    }
    // -1 means no row before the XMM sets matches, which the first-match cases expect where `id`
    // is nullptr.
    return -1;
}

uint32_t codeOf(const std::vector<uint8_t>& bytes) {
    uint32_t code = 0;
    // Bytes go in little-endian order, the first byte lowest: {0x0F, 0x84} gives 0x840F. Bytes
    // past the fourth are dropped, and missing ones stay zero.
    for (size_t i = 0; i < bytes.size() && i < 4; ++i) code |= uint32_t(bytes[i]) << (8 * i);
    return code;
}

// A row's match pair as the tests rebuild it from the notation, compared field for field with
// `matchMask` and `matchCode`.
struct Pattern {
    uint32_t mask = 0;
    uint32_t code = 0;
};

// Reads the listing notation: bytes in order, "/mask" where a byte's mask is not FF, and
// for 3DNow! rows ", suffix XX" which lands in bits 16-23 of the code outside the mask.
Pattern parsePattern(const std::string& text) {
    Pattern p;
    std::string bytes = text;
    const std::string suffixMark = ", suffix ";
    // The suffix is split off first, so the byte loop below never sees the ", suffix" text.
    size_t at = text.find(suffixMark);
    if (at != std::string::npos) {
        bytes = text.substr(0, at);
        // Only the code gets the suffix and the mask does not, which keeps the suffix outside the
        // mask. Example: "0F 0F, suffix 9E" gives code 0x9E0F0F and mask 0xFFFF.
        p.code |= uint32_t(std::strtoul(text.c_str() + at + suffixMark.size(), nullptr, 16)) << 16;
    }
    int shift = 0;
    for (const char* s = bytes.c_str(); *s != '\0';) {
        char* end = nullptr;
        // Each token is read as hex, and `end` is left on the '/', a space or the terminator.
        uint32_t value = std::strtoul(s, &end, 16);
        uint32_t mask = 0xFF;
        // A missing "/mask" means the whole byte identifies the row (FF).
        if (*end == '/') mask = std::strtoul(end + 1, &end, 16);
        p.code |= value << shift;
        p.mask |= mask << shift;
        // Each token fills the next byte up. Example: "80/FC 00/38" gives code 0x0080 and mask
        // 0x38FC.
        shift += 8;
        while (*end == ' ') ++end;
        s = end;
    }
    return p;
}

std::string rowName(int row) {
    char text[96];
    // `snprintf` cuts the text to fit 96 bytes, so a long id only shortens the failure message.
    std::snprintf(text, sizeof text, "row %s \"%s\"", InstructionTable[row].id, InstructionTable[row].mnemonic);
    return text;
}

// The row with this id; fails the test when there is none.
int rowOf(const char* id) {
    // The index is returned even when negative, so callers must check it before indexing the
    // table, as the telling-rows test does.
    const int row = FindRowById(id);
    EXPECT_GE(row, 0) << "no row " << id;
    return row;
}

TEST(InstructionTable, HasAllRowsThenTheEndRow) {
    for (int i = 0; i < kCommandRowCount; ++i) {
        SCOPED_TRACE(rowName(i));
        // Under the first-match rule, a zero mask would match every code and hide every later row.
        EXPECT_NE(InstructionTable[i].matchMask, 0u);
        ASSERT_NE(InstructionTable[i].mnemonic, nullptr);
        EXPECT_GT(std::strlen(InstructionTable[i].mnemonic), 0u);
        // Three opcode bytes: a fixed third byte (SFENCE, 0F AE F8), or the 0F 38 and 0F 3A maps.
        EXPECT_TRUE(InstructionTable[i].opcodeLength >= 1 && InstructionTable[i].opcodeLength <= 3);
        // Outside the XMM sets, a third opcode byte can only be a fixed byte, so its mask byte
        // must be full.
        if (InstructionTable[i].opcodeLength == 3 && !IsXmmSetRow(InstructionTable[i])) {
            EXPECT_EQ(InstructionTable[i].matchMask & 0xFF0000, 0xFF0000u);
        }
        EXPECT_NE(InstructionTable[i].commandClass, ClassUnknown);
    }
    // The table holds one entry past `kCommandRowCount`, and its zero mask marks the end.
    EXPECT_EQ(InstructionTable[kCommandRowCount].matchMask, 0u);
}

TEST(InstructionTable, OperandListsEndAtNoneAndHiddenOperandsComeLast) {
    for (int i = 0; i < kCommandRowCount; ++i) {
        const CommandEntry& row = InstructionTable[i];
        const uint8_t* kinds = row.operandKinds;
        // `ended` and `hiddenSeen` carry across the four slots, so each row's list is judged in
        // order.
        bool ended = false;
        bool hiddenSeen = false;
        for (int k = 0; k < 4; ++k) {
            if (kinds[k] == OpNone) {
                ended = true;
                // `continue` rather than `break`, so a real operand after an OpNone is still
                // caught.
                continue;
            }
            EXPECT_FALSE(ended) << rowName(i) << ": operand " << k + 1 << " after OpNone";
            if (isHidden(kinds[k])) {
                hiddenSeen = true;
                // Hidden kinds must not pass `OpHidXmm0`, the top of the hidden range as this test
                // checks it.
                EXPECT_LE(kinds[k], OpHidXmm0) << rowName(i) << ": operand " << k + 1;
            } else {
                EXPECT_FALSE(hiddenSeen) << rowName(i) << ": written operand " << k + 1 << " after a hidden one";
                // The limit depends on the kind of row, tried in order: VEX rows up to
                // `OpVsibY64`, rows without M32 up to `OpRm64`, older 32-bit rows up to
                // `OpMmxRm32`, and XMM-set rows up to `OpReg32Only`. This relies on the enum order
                // of the operand kinds.
                const uint8_t last = IsVexRow(row)        ? OpVsibY64
                                     : !(row.modes & M32) ? OpRm64
                                     : !IsXmmSetRow(row)  ? OpMmxRm32
                                                          : OpReg32Only;
                EXPECT_LE(kinds[k], last) << rowName(i) << ": operand " << k + 1;
            }
        }
    }
}

TEST(InstructionTable, CodeBitsStayInsideTheMaskExceptTheNowSuffix) {
    // Holds the row index that first used each suffix byte, -1 while unused, so a repeat can name
    // both rows.
    std::vector<int> suffixSeen(256, -1);
    for (int i = 0; i < kCommandRowCount; ++i) {
        const CommandEntry& row = InstructionTable[i];
        const bool now = row.commandClass == ClassNow;
        if (!now) {
            // Any code bit outside the mask could never take part in a match, so outside 3DNow!
            // rows none may be set.
            EXPECT_EQ(row.matchCode & ~row.matchMask, 0u) << rowName(i);
            continue;
        }
        // 0F 0F, then the suffix byte that follows the operands.
        EXPECT_EQ(row.matchMask, 0x0000FFFFu) << rowName(i);
        // Bits 16-23 are left out of this comparison because they hold the suffix; every other bit
        // above the 0F 0F must be zero.
        EXPECT_EQ(row.matchCode & 0xFF00FFFFu, 0x00000F0Fu) << rowName(i);
        const uint8_t suffix = uint8_t(row.matchCode >> 16);
        EXPECT_EQ(suffixSeen[suffix], -1) << rowName(i) << " repeats the suffix of row " << suffixSeen[suffix];
        suffixSeen[suffix] = i;
    }
    // The 3DNow! rows stand together: the decoder looks for the suffix among the rows that follow.
    int runs = 0;
    for (int i = 0; i < kCommandRowCount; ++i) {
        const bool now = InstructionTable[i].commandClass == ClassNow;
        // A run starts at each 3DNow! row whose previous row is not one (row 0 counts as a start),
        // so exactly one run means the rows are contiguous.
        if (now && (i == 0 || InstructionTable[i - 1].commandClass != ClassNow)) ++runs;
    }
    EXPECT_EQ(runs, 1);
}

// One expected row: `sizeBits` and `type` are compared through `DescribedSizeBits` and
// `DescribedType`, not as raw fields.
struct TellingRow {
    const char* id;
    const char* mnemonic;
    const char* pattern;
    uint8_t length;
    uint8_t sizeBits;
    uint8_t op1, op2, op3;
    uint8_t type;
};

// row  mnemonic  pattern  length  sizeBits  operands  type (sizeBits and type as the described table gives them)
const TellingRow kTellingRows[] = {
    // clang-format off
    {"nop", "NOP", "90", 1, BitsNone, OpNone, OpNone, OpNone, 0x00},
    {"mov_reg_rm", "MOV", "8A/FE", 1, BitsW0, OpReg, OpRm, OpNone, 0x00},
    {"push_imm", "PUSH", "68/FD", 1, BitsS1, OpImm, OpNone, OpNone, 0x10},
    {"add_rm_imm", "ADD", "80/FC 00/38", 1, BitsW0S1, OpRm, OpImm, OpNone, 0x01},
    {"retn_hidnearret", "RETN,RET", "C3", 1, BitsNone, OpHidNearRet, OpNone, OpNone, 0x80},
    {"mov_reglow3_imm", "MOV", "B0/F0", 1, BitsW3, OpRegLow3, OpImm, OpNone, 0x00},
    {"mov_accum_memoffset", "MOV", "A0/FE", 1, BitsW0, OpAccum, OpMemOffset, OpNone, 0x00},
    {"je_jumpnear", "JE,JZ", "0F 84", 2, BitsCond, OpJumpNear, OpNone, OpNone, 0x60},
    {"push_rm", "PUSH", "FF 30/38", 1, BitsNone, OpRm, OpNone, OpNone, 0x11},
    {"shr_rm_shiftcount", "SHR", "C0/FE 28/38", 1, BitsW0, OpRm, OpShiftCount, OpNone, 0x01},
    {"pusha", "&PUSHA*", "60", 1, BitsNone, OpNone, OpNone, OpNone, 0x08},
    {"xchg_rm_reg", "XCHG", "86/FE", 1, BitsW0, OpRm, OpReg, OpNone, 0x00},
    {"imul_reg_rm_immbyteext", "IMUL", "6B", 1, BitsNone, OpReg, OpRm, OpImmByteExt, 0x08},
    {"rol_rm_one", "ROL", "D0/FE 00/38", 1, BitsW0, OpRm, OpOne, OpNone, 0x01},
    {"jecxz_jumpshort", "$JCXZ:JECXZ", "E3", 1, BitsNone, OpJumpShort, OpNone, OpNone, 0x68},
    {"mov_rmselector_segreg", "MOV", "8C", 1, BitsNone, OpRmSelector, OpSegReg, OpNone, 0x08},
    {"cmps_strsource_strdest", "CMPS", "A6/FE", 1, BitsW0, OpStrSource, OpStrDest, OpNone, 0x01},
    {"rep_movs_strdest_strsource_hidcount", "REP MOVS", "F3 A4/FE", 1, BitsW0, OpStrDest, OpStrSource, OpHidCount, 0xB1},
    {"jmp_jumpfar", "JMP", "EA", 1, BitsNone, OpJumpFar, OpNone, OpNone, 0x58},
    {"jmp_memfartarget", "JMP", "FF 28/38", 1, BitsNone, OpMemFarTarget, OpNone, OpNone, 0x59},
    {"retf_imm16_hidfarret", "RETF", "CA", 1, BitsNone, OpImm16, OpHidFarRet, OpNone, 0x88},
    {"loop_jumpshort_hidcount", "$LOOP*", "E2", 1, BitsLoop, OpJumpShort, OpHidCount, OpNone, 0x60},
    {"in_accum_imm8", "IN", "E4/FE", 1, BitsIoW0, OpAccum, OpImm8, OpNone, 0x08},
    {"hlt", "HLT", "F4", 1, BitsPrivileged, OpNone, OpNone, OpNone, 0xC8},
    {"push_seglow_0e", "PUSH", "0E", 1, BitsNone, OpSegLow, OpNone, OpNone, 0x18},
    {"lahf_hidah_hidflags", "LAHF", "9F", 1, BitsNone, OpHidAh, OpHidFlags, OpNone, 0x08},
    {"lds_reg_memfarload", "LDS", "C5", 1, BitsNone, OpReg, OpMemFarLoad, OpNone, 0x08},
    {"mov_ctrlreg_reg32rm", "MOV", "0F 22 C0/C0", 2, BitsPrivileged, OpCtrlReg, OpReg32Rm, OpNone, 0x08},
    {"sldt_rmselector", "SLDT", "0F 00 00/38", 2, BitsNone, OpRmSelector, OpNone, OpNone, 0x08},
    {"fpatan_hidst0_hidst1", "FPATAN", "D9 F3", 2, BitsNone, OpHidSt0, OpHidSt1, OpNone, 0x40},
    {"fstsw_ax", "FSTSW", "DF E0", 2, BitsWord, OpAx, OpNone, OpNone, 0x40},
    {"fadd_st0_stlow3", "FADD", "D8 C0/F8", 2, BitsNone, OpSt0, OpStLow3, OpNone, 0x40},
    {"fadd_memfloat32_hidst0", "FADD", "D8 00/38", 1, BitsNone, OpMemFloat32, OpHidSt0, OpNone, 0x41},
    {"paddb_mmxreg_mmxrm", "PADDB", "0F FC", 2, BitsNone, OpMmxReg, OpMmxRm, OpNone, 0x31},
    {"punpckldq_mmxreg_mmxrm32", "PUNPCKLDQ", "0F 62", 2, BitsNone, OpMmxReg, OpMmxRm32, OpNone, 0x34},
    {"maskmovq_mmxreg_mmxregrm_hidedi", "MASKMOVQ", "0F F7", 2, BitsNone, OpMmxReg, OpMmxRegRm, OpHidEdi, 0x31},
    {"pfadd_nowreg_nowrm", "PFADD", "0F 0F, suffix 9E", 2, BitsNone, OpNowReg, OpNowRm, OpNone, 0xE4},
    {"scasw", "SCASW", "66 AF", 2, BitsNone, OpNone, OpNone, OpNone, 0x00},
    {"rep_movsb", "REP MOVSB", "F3 A4", 1, BitsNone, OpNone, OpNone, OpNone, 0xB0},
    {"rep_movsw", "REP MOVSW", "66 F3 A5", 2, BitsNone, OpNone, OpNone, OpNone, 0xB0},
    {"vxdcall_vxdservice", "VxDCall", "CD 20", 2, BitsNone, OpVxdService, OpNone, OpNone, 0x78},
    {"jcc_jumpshort", "JCC", "70/F0", 1, BitsCond, OpJumpShort, OpNone, OpNone, 0x60},
    {"cmovcc_reg_rm", "CMOVCC", "0F 40/F0", 2, BitsCond, OpReg, OpRm, OpNone, 0x00},
    // clang-format on
};

TEST(InstructionTable, TellingRowsHoldEveryColumn) {
    for (const TellingRow& t : kTellingRows) {
        const int index = rowOf(t.id);
        // `rowOf` has already recorded the failure; skipping avoids indexing with -1.
        if (index < 0) continue;
        const CommandEntry& row = InstructionTable[index];
        const Pattern p = parsePattern(t.pattern);
        SCOPED_TRACE(std::string("row ") + t.id + " " + t.mnemonic + " " + t.pattern);
        // The described name, without a name of 64-bit code added behind it.
        EXPECT_EQ(std::string(row.mnemonic).substr(0, std::strlen(t.mnemonic)), t.mnemonic);
        // After the expected name only the end of the string or ':' may follow, so "MOV" accepts
        // "MOV" and "MOV:…" but not "MOVS".
        EXPECT_TRUE(row.mnemonic[std::strlen(t.mnemonic)] == '\0' || row.mnemonic[std::strlen(t.mnemonic)] == ':');
        EXPECT_EQ(row.matchMask, p.mask);
        EXPECT_EQ(row.matchCode, p.code);
        EXPECT_EQ(row.opcodeLength, t.length);
        EXPECT_EQ(DescribedSizeBits(row), t.sizeBits);
        EXPECT_EQ(row.operandKinds[0], t.op1);
        EXPECT_EQ(row.operandKinds[1], t.op2);
        EXPECT_EQ(row.operandKinds[2], t.op3);
        EXPECT_EQ(DescribedType(row), t.type);
    }
}

// One first-match case: the bytes are packed by `codeOf`, so only the first four take part.
struct FirstMatchCase {
    std::vector<uint8_t> bytes;  // after prefixes; a REP prefix stands first
    const char* id;              // nullptr: no row
    const char* mnemonic;
};

// Where patterns overlap, the specific row must come first.
const FirstMatchCase kFirstMatchCases[] = {
    // clang-format off
    {{0x90}, "nop", "NOP"},
    {{0x91}, "xchg_accum_reglow3", "XCHG"},
    {{0x87, 0xC0}, "xchg_rm_reg", "XCHG"},
    {{0xD4, 0x0A}, "aam", "AAM"},
    {{0xD4, 0x08}, "aam_imm8", "AAM"},
    {{0xD5, 0x0A}, "aad", "AAD"},
    {{0xD5, 0x10}, "aad_imm8", "AAD"},
    {{0xA4}, "movs_strdest_strsource", "MOVS"},
    {{0xA5}, "movs_strdest_strsource", "MOVS"},
    {{0xA6}, "cmps_strsource_strdest", "CMPS"},
    {{0xAC}, "lods_strsource", "LODS"},
    {{0xAE}, "scas_strdest_hidaccum", "SCAS"},
    {{0xAB}, "stos_strdest_hidaccum", "STOS"},
    {{0x6C}, "ins_strdest_dx", "INS"},
    {{0x6F}, "outs_dx_strsource", "OUTS"},
    {{0xF3, 0xA4}, "rep_movs_strdest_strsource_hidcount", "REP MOVS"},
    {{0xF3, 0xAD}, "rep_lods_strsource_hidaccum_hidcount", "REP LODS"},
    {{0xF3, 0xAA}, "rep_stos_strdest_hidaccum_hidcount", "REP STOS"},
    {{0xF3, 0xA7}, "repe_cmps_strsource_strdest_hidcount", "REPE CMPS"},
    {{0xF3, 0xAE}, "repe_scas_strdest_hidaccum_hidcount", "REPE SCAS"},
    {{0xF2, 0xA6}, "repne_cmps_strsource_strdest_hidcount", "REPNE CMPS"},
    {{0xF2, 0xAF}, "repne_scas_strdest_hidaccum_hidcount", "REPNE SCAS"},
    {{0xF3, 0x6D}, "rep_ins_strdest_dx_hidcount", "REP INS"},
    {{0xF3, 0x6E}, "rep_outs_dx_strsource_hidcount", "REP OUTS"},
    {{0x9B}, "wait", "WAIT"},
    {{0xD7}, "xlat_xlat", "XLAT"},
    {{0xCD, 0x20}, "int_imm8", "INT"},
    {{0x74, 0x00}, "je_jumpshort", "JE,JZ"},
    {{0x70, 0x00}, "jo_jumpshort", "JO"},
    {{0x7F, 0x00}, "jg_jumpshort", "JG,JNLE"},
    {{0x0F, 0x80}, "jo_jumpnear", "JO"},
    {{0x0F, 0x84}, "je_jumpnear", "JE,JZ"},
    {{0x0F, 0x8F}, "jg_jumpnear", "JG,JNLE"},
    {{0x0F, 0x90, 0xC0}, "seto_rm8", "SETO"},
    {{0x0F, 0x9F, 0xC0}, "setg_rm8", "SETG,SETNLE"},
    {{0x0F, 0x40, 0xC0}, "cmovo_reg_rm", "CMOVO"},
    {{0x0F, 0x4F, 0xC0}, "cmovg_reg_rm", "CMOVG,CMOVNLE"},
    {{0xE1, 0x00}, "loope_jumpshort_hidcount", "$LOOP*E"},
    {{0xE0, 0x00}, "loopne_jumpshort_hidcount", "$LOOP*NE"},
    {{0x0F, 0xC4, 0xC0}, "pinsrw_mmxreg_reg32rm_imm8", "PINSRW"},
    {{0x0F, 0xC4, 0x00}, "pinsrw_mmxreg_rm16_imm8", "PINSRW"},
    {{0x0F, 0xAE, 0xF8}, "sfence", "SFENCE"},
    {{0x0F, 0x0F, 0xC1}, "pavgusb_mmxreg_mmxrm", "PAVGUSB"},
    {{0x0F, 0x22, 0xC0}, "mov_ctrlreg_reg32rm", "MOV"},
    {{0x0F, 0x22, 0x00}, nullptr, "(memory form of MOV CRn)"},
    {{0xF3, 0x90}, nullptr, "(REP with a plain command)"},
    // clang-format on
};

TEST(InstructionTable, FirstMatchingRowKeepsTheOrderRules) {
    for (const FirstMatchCase& c : kFirstMatchCases) {
        const int row = firstMatch(codeOf(c.bytes));
        // `rowOf` is called only when an id is given, so a case that expects no row does not fail
        // on a missing id.
        EXPECT_EQ(row, c.id ? rowOf(c.id) : -1) << c.mnemonic;
        if (row >= 0 && c.id) {
            EXPECT_STREQ(InstructionTable[row].mnemonic, c.mnemonic);
        }
    }
}

// With a REP prefix in front, only the REP string rows can match; any other command
// with REP finds no row at all.
TEST(InstructionTable, RepPrefixedCodesMatchOnlyRepStringRows) {
    // Indices of the nine REP string rows; an id that is not found gives -1, which `firstMatch`
    // never returns for a match.
    std::vector<int> repRows;
    for (const char* id :
         {"rep_movs_strdest_strsource_hidcount", "rep_lods_strsource_hidaccum_hidcount",
          "rep_stos_strdest_hidaccum_hidcount", "repe_cmps_strsource_strdest_hidcount",
          "repe_scas_strdest_hidaccum_hidcount", "repne_cmps_strsource_strdest_hidcount",
          "repne_scas_strdest_hidaccum_hidcount", "rep_ins_strdest_dx_hidcount", "rep_outs_dx_strsource_hidcount"})
        repRows.push_back(rowOf(id));
    // 2 × 256 × 256 = 131072 codes, each with its fourth byte zero.
    for (uint32_t prefix : {0xF2u, 0xF3u}) {
        for (uint32_t opcode = 0; opcode < 256; ++opcode) {
            for (uint32_t next = 0; next < 256; ++next) {
                const uint32_t code = prefix | opcode << 8 | next << 16;
                const int row = firstMatch(code);
                if (row < 0) continue;
                bool allowed = false;
                for (int r : repRows) allowed = allowed || r == row;
                EXPECT_TRUE(allowed) << "code " << std::hex << code << " matches " << rowName(row);
                // Both checks must hold: the row is in the list and has the REP string class, so a
                // row outside that class fails even if it were listed.
                EXPECT_EQ(InstructionTable[row].commandClass, ClassRepString) << rowName(row);
            }
        }
    }
}

// The decoder never lands on an assembler-only row: it either finds an earlier row or
// takes the leading 66 as a prefix. Every code the row's pattern allows is tried,
// with every value of the byte after the pattern.
TEST(InstructionTable, AssemblerOnlyRowsNeverMatchFirst) {
    for (int i = 0; i < kCommandRowCount; ++i) {
        const CommandEntry& row = InstructionTable[i];
        if (!(row.rowFlags & RowAssemblerOnly)) continue;
        if (!(row.modes & M32)) continue;  // REX.W leads these codes: a prefix to the 64-bit decoder
        // For rows that start with 66 the test asks only that the 66 byte is fully fixed, since
        // the decoder takes a leading 66 as a prefix.
        if ((row.matchCode & 0xFF) == 0x66) {
            EXPECT_EQ(row.matchMask & 0xFF, 0xFFu) << rowName(i);
            continue;
        }
        int patternBytes = 0;
        while (patternBytes < 4 && (row.matchMask >> (8 * patternBytes)) != 0) ++patternBytes;
        // Two pattern bytes plus the next byte fit in 24 bits, which keeps the shift below in
        // range.
        ASSERT_LE(patternBytes, 2) << rowName(i);
        // The open bits of the pattern bytes and all of the byte after them.
        const uint32_t open = ~row.matchMask & ((1u << (8 * (patternBytes + 1))) - 1);
        uint32_t sub = 0;
        int tried = 0;
        bool reached = false;
        do {
            const uint32_t code = row.matchCode | sub;
            // A result at or after row i means no earlier row took the code, so the decoder would
            // reach this row or a later one; -1 counts as not reached.
            reached = firstMatch(code) >= i;
            EXPECT_FALSE(reached) << rowName(i) << " is the first match for code " << std::hex << code;
            ++tried;
            // This steps through every subset of the open bits in increasing order and wraps to 0
            // after the last. Example with open 0xFF00: 0, 0x100, 0x200, …, 0xFF00, then 0.
            sub = (sub - open) & open;
        } while (sub != 0 && !reached);
        if (!reached) {
            // The byte after the pattern alone gives 256 codes, so fewer tries means the
            // enumeration stopped early.
            EXPECT_GE(tried, 256) << rowName(i);
        }
    }
}

TEST(InstructionTable, ShortStringRowsCountTheSizeByteAsOpcode) {
    for (int i = 0; i < kCommandRowCount; ++i) {
        const CommandEntry& row = InstructionTable[i];
        if (!(row.rowFlags & RowAssemblerOnly)) continue;
        const bool sizeByte = (row.matchCode & 0xFF) == 0x66;
        const size_t len = std::strlen(row.mnemonic);
        const bool wordForm =
            row.operandKinds[0] == OpNone && row.mnemonic[len - 1] == 'W' && row.commandClass != ClassNow;
        if (!wordForm && !sizeByte) continue;
        EXPECT_TRUE(sizeByte) << rowName(i) << " is a 16-bit short form without the 66 byte";
        EXPECT_TRUE(wordForm) << rowName(i);
        // The 66 size byte and the string opcode together make the two counted opcode bytes.
        EXPECT_EQ(row.opcodeLength, 2) << rowName(i);
    }
}

struct HazardCase {
    std::vector<uint8_t> bytes;
    // An index into `HazardTable`, compared with the first hazard row that matches under the same
    // XOR-and-mask rule.
    int row;  // first hazard row that matches, -1 for none
    Hazard hazard;
};

const HazardCase kHazardCases[] = {
    // clang-format off
    {{0xF7, 0xDC}, 0, Hazard::OldOs},             // NEG ESP
    {{0xF7, 0xD4}, 1, Hazard::OldOs},             // NOT ESP
    {{0xCD, 0x20}, 2, Hazard::OldOs},             // INT 20
    {{0x0F, 0xC7, 0xC8}, 3, Hazard::LockOnly},    // CMPXCHG8B EAX
    {{0x0F, 0xC7, 0xCF}, 3, Hazard::LockOnly},    // CMPXCHG8B EDI
    {{0x0F, 0xC7, 0x08}, -1, Hazard::OldOs},      // CMPXCHG8B with memory is fine
    {{0xF7, 0xD8}, -1, Hazard::OldOs},            // NEG EAX
    {{0xCD, 0x21}, -1, Hazard::OldOs},
    // clang-format on
};

TEST(InstructionTable, HazardRowsMatchTheirCommandsOnly) {
    for (const HazardCase& c : kHazardCases) {
        const uint32_t code = codeOf(c.bytes);
        int found = -1;
        // The search stops at the first matching row, so overlapping hazard rows must keep their
        // order.
        for (int i = 0; i < kHazardRowCount && found < 0; ++i) {
            if (((code ^ HazardTable[i].matchCode) & HazardTable[i].matchMask) == 0) found = i;
        }
        EXPECT_EQ(found, c.row) << "code " << std::hex << code;
        // The hazard is compared only when a row is expected and found; in -1 cases the hazard
        // value is not checked.
        if (found >= 0 && c.row >= 0) {
            EXPECT_EQ(HazardTable[found].hazard, c.hazard) << "code " << std::hex << code;
        }
    }
}

struct NameCase {
    // Label for the failure message, because the pointers alone do not say which table entry
    // failed.
    const char* table;
    const char* actual;
    const char* expected;
};

// The cases check real entries and also the entries past the regular ones (index 8 in several
// tables, 9 in the size names), which the tables spell in their own way.
const NameCase kNameCases[] = {
    // clang-format off
    {"RegisterNames[0][0]", RegisterNames[0][0], "AL"},
    {"RegisterNames[0][4]", RegisterNames[0][4], "AH"},
    {"RegisterNames[0][8]", RegisterNames[0][8], "R8"},
    {"RegisterNames[1][4]", RegisterNames[1][4], "SP"},
    {"RegisterNames[1][8]", RegisterNames[1][8], "R16"},
    {"RegisterNames[2][5]", RegisterNames[2][5], "EBP"},
    {"RegisterNames[2][8]", RegisterNames[2][8], "R32"},
    {"SegmentNames[0]", SegmentNames[0], "ES"},
    {"SegmentNames[5]", SegmentNames[5], "GS"},
    {"SegmentNames[7]", SegmentNames[7], "SEG?"},
    {"SizeNames[0]", SizeNames[0], "(0-BYTE)"},
    {"SizeNames[4]", SizeNames[4], "DWORD"},
    {"SizeNames[6]", SizeNames[6], "FWORD"},
    {"SizeNames[9]", SizeNames[9], "(9-BYTE)"},
    {"SizeNames[10]", SizeNames[10], "TBYTE"},
    {"FpuNames[0]", FpuNames[0], "ST0"},
    {"FpuNames[8]", FpuNames[8], "FPU"},
    {"MmxNames[7]", MmxNames[7], "MM7"},
    {"MmxNames[8]", MmxNames[8], "MMX"},
    {"ControlRegNames[3]", ControlRegNames[3], "CR3"},
    {"ControlRegNames[8]", ControlRegNames[8], "CRX"},
    {"DebugRegNames[6]", DebugRegNames[6], "DR6"},
    {"DebugRegNames[8]", DebugRegNames[8], "DRX"},
    {"AddressForms[0]", AddressForms[0].registerText, "BX+SI"},
    {"AddressForms[6]", AddressForms[6].registerText, "BP"},
    {"AddressForms[12]", AddressForms[12].registerText, ""},
    {"AddressForms[15]", AddressForms[15].registerText, "EDI"},
    // clang-format on
};

TEST(NameTables, SpellRegistersSizesAndAddressForms) {
    for (const NameCase& c : kNameCases) EXPECT_STREQ(c.actual, c.expected) << c.table;
}

TEST(NameTables, AddressFormsTakeSsExactlyForBpAndEsp) {
    // BP-based 16-bit forms and EBP/ESP bases default to SS; all others to DS.
    const bool stack[16] = {false, false, true,  true,  false, false, true,  false,
                            false, false, false, false, true,  true,  false, false};
    // Only indices 2, 3, 6, 12 and 13 expect SS; any reorder of `AddressForms` breaks this
    // mapping.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(AddressForms[i].defaultSegment, stack[i] ? SegSs : SegDs) << "AddressForms[" << i << "]";
}

}  // namespace
}  // namespace zandrel
