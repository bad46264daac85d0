// Name test and the name index that replaces the row-by-row name comparison.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/command_search.h"
#include "engine/engine_api.h"
#include "engine/instruction_table.h"
#include "engine/mnemonic_syntax.h"

namespace {

using namespace zandrel;

// One name test case: the row's mnemonic pattern, the name looked up, whether NameFits must accept
// it, and the sizes it must report on a fit. As the cases show, "&PUSHA*" takes PUSHA and PUSHAW
// at data size 2 and PUSHAD at 4 but not PUSHAX. "&CBW:CWDE" takes CBW at 2 and CWDE at 4. "$"
// rows set the address size instead, as JCXZ at 2 and JECXZ at 4 show, while other rows report
// address size 4.
struct NameCase {
    const char* tableName;
    const char* searchName;
    bool fits;
    int dataSize;
    int addressSize;
};

//  tableName      searchName     fits   dataSize addressSize
const NameCase kNameCases[] = {
    // clang-format off
    {"NOP", "NOP", true, 0, 4},
    {"NOP", "NOPS", false, 0, 0},
    {"JE,JZ", "JZ", true, 0, 4},
    {"JE,JZ", "JE", true, 0, 4},
    {"JE,JZ", "J", false, 0, 0},
    {"VxDCall", "VXDCALL", true, 0, 4},
    {"&PUSHA*", "PUSHA", true, 2, 4},
    {"&PUSHA*", "PUSHAW", true, 2, 4},
    {"&PUSHA*", "PUSHAD", true, 4, 4},
    {"&PUSHA*", "PUSHAX", false, 0, 0},
    {"&CBW:CWDE", "CBW", true, 2, 4},
    {"&CBW:CWDE", "CWDE", true, 4, 4},
    {"&CBW:CWDE", "CWD", false, 0, 0},
    {"$JCXZ:JECXZ", "JCXZ", true, 0, 2},
    {"$JCXZ:JECXZ", "JECXZ", true, 0, 4},
    {"$LOOP*", "LOOP", true, 0, 2},
    {"$LOOP*", "LOOPW", true, 0, 2},
    {"$LOOP*", "LOOPD", true, 0, 4},
    {"$LOOP*", "LOOPE", false, 0, 0},
    {"$LOOP*E", "LOOPE", true, 0, 2},
    {"$LOOP*E", "LOOPDE", true, 0, 4},
    {"$LOOP*NE", "LOOPWNE", true, 0, 2},
    {"REP MOVS", "REP MOVS", true, 0, 4},
    {"REP MOVS", "REP MOVSB", false, 0, 0},
    // clang-format on
};

TEST(CommandSearch, NameTest) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(std::string(c.tableName) + " vs " + c.searchName);
        // -1 is a size no case expects, so a fitting name for which NameFits leaves a size
        // unwritten fails the checks below.
        int dataSize = -1;
        int addressSize = -1;
        EXPECT_EQ(NameFits(c.tableName, c.searchName, &dataSize, &addressSize), c.fits);
        // Sizes are checked only on a fit; the cases do not say what NameFits leaves in them on a
        // miss.
        if (c.fits) {
            EXPECT_EQ(dataSize, c.dataSize);
            EXPECT_EQ(addressSize, c.addressSize);
        }
    }
}

// Every spelling a row allows, upper case.
std::set<std::string> spellings() {
    // Rows of every mode contribute, and the set keeps a spelling once even when several rows
    // share it.
    std::set<std::string> names;
    for (int r = 0; r < kCommandRowCount; ++r) {
        ForEachSpelling(InstructionTable[r].mnemonic, [&](const char* text, int, int, int) {
            std::string upper;
            // Upper-casing covers ASCII only: 'a' through 'z' minus 32 gives 'A' through 'Z', and
            // every other character is kept as is.
            for (; *text; ++text) upper += char(*text >= 'a' && *text <= 'z' ? *text - 32 : *text);
            names.insert(upper);
            return false;
        });
    }
    return names;
}

// The index gives, for every name, exactly the rows a walk with the name test finds, in
// table order and with the same sizes: the first-fit rule is unchanged.
TEST(CommandSearch, NameIndexMatchesTheWalk) {
    // The names come from rows of all modes, while the walk below keeps only 32-bit rows. A
    // spelling found only on other rows must therefore get a count of zero from the index too.
    std::set<std::string> names = spellings();
    // Names not taken from the table are added: unknown words, three names with a Q suffix, a
    // prefix with a different command, and a one-letter and a 26-letter name. For each, the walk
    // decides how many rows it should give.
    for (const char* extra : {"FOO", "MOVSQ", "PUSHAQ", "LOOPQ", "REP NOP", "A", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}) {
        names.insert(extra);
    }
    // Guards against a vacuous pass: with an empty or cut-short table the loop below would only
    // compare empty lists.
    ASSERT_GT(names.size(), 400u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The reference list: NameFits applied to each 32-bit row in table order, collecting every
        // fit with its sizes, as a row-by-row search would.
        std::vector<NameEntry> walk;
        for (int r = 0; r < kCommandRowCount; ++r) {
            if (!(InstructionTable[r].modes & M32)) continue;  // the index is the 32-bit assembler's
            int dataSize = 0;
            int addressSize = 0;
            if (NameFits(InstructionTable[r].mnemonic, name.c_str(), &dataSize, &addressSize)) {
                // The fields are stored with the same types as the index entries, so the
                // comparisons below are between like values.
                walk.push_back(NameEntry{int16_t(r), int8_t(dataSize), int8_t(addressSize)});
            }
        }
        const NameEntry* entries = nullptr;
        // LookUpName returns the number of entries and points entries at them.
        const int count = LookUpName(name.c_str(), &entries);
        // ASSERT ends the test on a count mismatch, because the loop below indexes both lists up
        // to count.
        ASSERT_EQ(count, int(walk.size()));
        // Entries are compared position by position, so the index must list the rows in the walk's
        // order, not just the same set.
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(entries[i].row, walk[size_t(i)].row);
            EXPECT_EQ(entries[i].dataSize, walk[size_t(i)].dataSize);
            EXPECT_EQ(entries[i].addressSize, walk[size_t(i)].addressSize);
        }
    }
}

// Operand test of single rows: the flags, the operand size it settles on, and whether the
// first operand's jump modifiers are still waiting for a row operand that takes them.
struct OperandCase {
    const char* row;  // its id
    const char* operands;
    // With 0 the operands settle the size: "AL,[EAX]" on mov_reg_rm ends at 1. A preset 2 holds,
    // so vxdcall_vxdservice with "5" gives Z, and mov_rmselector_segreg with "EAX,DS" gives X and
    // stays at 2.
    int dataSize;  // as the name test and BitsWord leave it
    // Marks the pass that wants long forms: je_jumpshort accepts "70" on a normal pass but gives K
    // on this one.
    bool longFormPass;
    // The expected TestOperands return: 0 for a fit, otherwise Mis flags through the aliases
    // below.
    int flags;
    // s.dataSize after the call, which can be set on a miss too. "EAX,BX" on mov_reg_rm gives X
    // and keeps 4 from EAX, while "AL" on push_reglow3 gives Z and 0.
    int dataSizeAfter;
    // Whether kModifiersPending is still set afterwards. push_imm with "SHORT 5" gives M and is
    // the only case that leaves it set; call_rmtarget with "SHORT [EAX]" also gives M but clears
    // it.
    bool markLeft;
};

// One-letter aliases of the Mis flags for the flags column. The range cases trace them:
// imul_reg_rm_immbyteext accepts 7F and -80 but gives R for 80; shr_rm_shiftcount accepts -80
// through 0FF; enter_imm16_imm8 accepts 0FFFF but not 10000 or -1.
constexpr int K = MisKind, C = MisCount, Z = MisSize, X = MisSizeConflict, G = MisSegment, R = MisRange,
              M = MisModifier;

//  row  operands                              dataSize long  flags  after  markLeft
const OperandCase kOperandCases[] = {
    // clang-format off
    {"mov_reg_rm",   "EAX,EBX",                           0,  false, 0,     4,  false},  // MOV Reg,Rm (width bit)
    {"mov_reg_rm",   "AL,[EAX]",                          0,  false, 0,     1,  false},
    {"mov_reg_rm",   "EAX,[EAX]",                         0,  false, 0,     4,  false},
    {"mov_reg_rm",   "EAX,BX",                            0,  false, X,     4,  false},
    {"mov_reg_rm",   "EAX,WORD PTR [EAX]",                0,  false, X,     4,  false},
    {"mov_reg_rm",   "EAX,5",                             0,  false, K,     4,  false},
    {"mov_reg_rm",   "[EAX],EAX",                         0,  false, K,     0,  false},
    {"mov_reg_rm",   "EAX",                               0,  false, C,     4,  false},
    {"mov_reg_rm",   "EAX,EBX,ECX",                       0,  false, C,     4,  false},
    {"push_reglow3",   "AX",                                0,  false, 0,     2,  false},  // PUSH RegLow3, no width bit
    {"push_reglow3",   "AL",                                0,  false, Z,     0,  false},
    {"mov_accum_memoffset",  "EAX,[1234]",                        0,  false, 0,     4,  false},  // MOV Accum,MemOffset
    {"mov_accum_memoffset",  "R32,[1234]",                        0,  false, 0,     4,  false},
    {"mov_accum_memoffset",  "ECX,[1234]",                        0,  false, K,     0,  false},
    {"mov_accum_memoffset",  "EAX,[EBX]",                         0,  false, K,     4,  false},
    {"pmovmskb_reg32_mmxregrm", "EAX,MM1",                           0,  false, 0,     4,  false},  // PMOVMSKB Reg32,MmxRegRm
    {"pmovmskb_reg32_mmxregrm", "AX,MM1",                            0,  false, Z,     0,  false},
    {"pmovmskb_reg32_mmxregrm", "EAX,[EAX]",                         0,  false, K,     4,  false},
    {"fstsw_ax", "AX",                                2,  false, 0,     2,  false},  // FSTSW Ax
    {"fstsw_ax", "EAX",                               2,  false, Z,     2,  false},
    {"fstsw_ax", "CX",                                2,  false, K,     2,  false},
    {"in_accum_dx", "AL,DX",                             0,  false, 0,     1,  false},  // IN Accum,Dx
    {"in_accum_dx", "AL,EDX",                            0,  false, Z,     1,  false},
    {"in_accum_dx", "AL,CX",                             0,  false, K,     1,  false},
    {"rol_rm_cl",  "EAX,CL",                            0,  false, 0,     4,  false},  // ROL Rm,Cl
    {"rol_rm_cl",  "EAX,CX",                            0,  false, Z,     4,  false},
    {"fcmovb_st0_stlow3", "ST,ST(1)",                          0,  false, 0,     0,  false},  // FCMOVB St0,StLow3
    {"fcmovb_st0_stlow3", "FPU,ST(1)",                         0,  false, 0,     0,  false},
    {"fcmovb_st0_stlow3", "ST(1),ST(2)",                       0,  false, K,     0,  false},
    {"movq_mmxreg_mmxrm", "MM0,QWORD PTR [EAX]",               0,  false, 0,     0,  false},  // MOVQ MmxReg,MmxRm
    {"movq_mmxreg_mmxrm", "MM0,DWORD PTR [EAX]",               0,  false, Z,     0,  false},
    {"movq_mmxreg_mmxrm", "MM0,EAX",                           0,  false, K,     0,  false},
    {"movsx_reg_rm8", "EAX,BYTE PTR [EAX]",                0,  false, 0,     4,  false},  // MOVSX Reg,Rm8
    {"movsx_reg_rm8", "EAX,BL",                            0,  false, 0,     4,  false},
    {"movsx_reg_rm8", "EAX,WORD PTR [EAX]",                0,  false, Z,     4,  false},
    {"mov_ctrlreg_reg32rm", "CR0,EAX",                           0,  false, 0,     4,  false},  // MOV CtrlReg,Reg32Rm
    {"mov_ctrlreg_reg32rm", "CR0,AX",                            0,  false, Z,     4,  false},
    {"mov_ctrlreg_reg32rm", "CR0,[EAX]",                         0,  false, K,     4,  false},
    {"mov_dbgreg_reg32rm", "DR7,EAX",                           0,  false, 0,     4,  false},  // MOV DbgReg,Reg32Rm
    {"call_rmtarget",  "EAX",                               0,  false, 0,     0,  false},  // CALL RmTarget
    {"call_rmtarget",  "WORD PTR [EAX]",                    0,  false, Z,     0,  false},
    {"call_rmtarget",  "LONG [EAX]",                        0,  false, 0,     0,  false},
    {"call_rmtarget",  "SHORT [EAX]",                       0,  false, M,     0,  false},
    {"call_rmtarget",  "FAR [EAX]",                         0,  false, M,     0,  false},
    {"call_rmtarget",  "NEAR 5",                            0,  false, K,     0,  false},
    {"lds_reg_memfarload", "EAX,[EBX]",                         0,  false, 0,     4,  false},  // LDS Reg,MemFarLoad
    {"lds_reg_memfarload", "AX,[EBX]",                          0,  false, X,     2,  false},
    {"lds_reg_memfarload", "EAX,DWORD PTR [EBX]",               0,  false, Z,     4,  false},
    {"jmp_memfartarget", "FAR [EAX]",                         0,  false, 0,     0,  false},  // JMP MemFarTarget
    {"jmp_memfartarget", "FWORD PTR [EAX]",                   0,  false, 0,     0,  false},
    {"jmp_memfartarget", "DWORD PTR [EAX]",                   0,  false, Z,     0,  false},
    {"jmp_memfartarget", "NEAR [EAX]",                        0,  false, M,     0,  false},
    {"jmp_memfartarget", "FAR 5",                             0,  false, K,     0,  false},
    {"lgdt_memdescriptor", "[EAX]",                             0,  false, 0,     0,  false},  // LGDT MemDescriptor
    {"lgdt_memdescriptor", "DWORD PTR [EAX]",                   0,  false, Z,     0,  false},
    {"lgdt_memdescriptor", "EAX",                               0,  false, K,     0,  false},
    {"bound_reg_membounds", "EAX,QWORD PTR [EBX]",               0,  false, 0,     4,  false},  // BOUND Reg,MemBounds
    {"bound_reg_membounds", "EAX,DWORD PTR [EBX]",               0,  false, X,     4,  false},
    {"fiadd_memint16_hidst0", "WORD PTR [EAX]",                    0,  false, 0,     0,  false},  // FIADD MemInt16
    {"fiadd_memint16_hidst0", "DWORD PTR [EAX]",                   0,  false, Z,     0,  false},
    {"fadd_memfloat32_hidst0", "DWORD PTR [EAX]",                   0,  false, 0,     0,  false},  // FADD MemFloat32
    {"fadd_memfloat32_hidst0", "QWORD PTR [EAX]",                   0,  false, Z,     0,  false},
    {"cmpxchg8b_memqword", "QWORD PTR [EAX]",                   0,  false, 0,     0,  false},  // CMPXCHG8B MemQword
    {"cmpxchg8b_memqword", "EAX",                               0,  false, K,     0,  false},
    {"fbld_membcd", "TBYTE PTR [EAX]",                   0,  false, 0,     0,  false},  // FBLD MemBcd
    {"fbld_membcd", "QWORD PTR [EAX]",                   0,  false, Z,     0,  false},
    {"fldenv_memfpuenv", "[EAX]",                             0,  false, 0,     0,  false},  // FLDENV MemFpuEnv
    {"fldenv_memfpuenv", "DWORD PTR [EAX]",                   0,  false, Z,     0,  false},
    {"cmps_strsource_strdest", "[ESI],[EDI]",                       0,  false, 0,     0,  false},  // CMPS StrSource,StrDest
    {"cmps_strsource_strdest", "BYTE PTR [ESI],ES:[EDI]",           0,  false, 0,     1,  false},
    {"cmps_strsource_strdest", "[ESI],DS:[EDI]",                    0,  false, G,     0,  false},
    {"cmps_strsource_strdest", "[ESI+1],[EDI]",                     0,  false, K,     0,  false},
    {"cmps_strsource_strdest", "[ESI],[EDI+CONST]",                 0,  false, K,     0,  false},
    {"cmps_strsource_strdest", "DWORD PTR [ESI],BYTE PTR [EDI]",    0,  false, X,     4,  false},
    {"xlat_xlat", "[EBX+AL]",                          0,  false, 0,     0,  false},  // XLAT Xlat
    {"xlat_xlat", "[EBX]",                             0,  false, K,     0,  false},
    {"push_imm",   "5",                                 0,  false, 0,     0,  false},  // PUSH Imm
    {"push_imm",   "EAX",                               0,  false, K,     0,  false},
    {"push_imm",   "SHORT 5",                           0,  false, M,     0,  true},
    {"vxdcall_vxdservice", "5",                                 0,  false, 0,     4,  false},  // VxDCall VxdService
    {"vxdcall_vxdservice", "5",                                 2,  false, Z,     2,  false},
    {"imul_reg_rm_immbyteext",  "EAX,EBX,7F",                        0,  false, 0,     4,  false},  // IMUL Reg,Rm,ImmByteExt
    {"imul_reg_rm_immbyteext",  "EAX,EBX,-80",                       0,  false, 0,     4,  false},
    {"imul_reg_rm_immbyteext",  "EAX,EBX,80",                        0,  false, R,     4,  false},
    {"rol_rm_one",  "EAX,1",                             0,  false, 0,     4,  false},  // ROL Rm,One
    {"rol_rm_one",  "EAX,CONST",                         0,  false, 0,     4,  false},
    {"rol_rm_one",  "EAX,2",                             0,  false, K,     4,  false},
    {"shr_rm_shiftcount",  "EAX,0FF",                           0,  false, 0,     4,  false},  // SHR Rm,ShiftCount
    {"shr_rm_shiftcount",  "EAX,-80",                           0,  false, 0,     4,  false},
    {"shr_rm_shiftcount",  "EAX,100",                           0,  false, R,     4,  false},
    {"shr_rm_shiftcount",  "EAX,-81",                           0,  false, R,     4,  false},
    {"enter_imm16_imm8", "0FFFF,0",                           0,  false, 0,     0,  false},  // ENTER Imm16,Imm8
    {"enter_imm16_imm8", "10000,0",                           0,  false, R,     0,  false},
    {"enter_imm16_imm8", "-1,0",                              0,  false, R,     0,  false},
    {"je_jumpshort",   "70",                                0,  false, 0,     0,  false},  // JE JumpShort
    {"je_jumpshort",   "SHORT 70",                          0,  false, 0,     0,  false},
    {"je_jumpshort",   "NEAR 70",                           0,  false, 0,     0,  false},
    {"je_jumpshort",   "LONG 70",                           0,  false, M,     0,  false},
    {"je_jumpshort",   "70",                                0,  true,  K,     0,  false},
    {"call_jumpnear",   "LONG 70",                           0,  false, 0,     0,  false},  // CALL JumpNear
    {"call_jumpnear",   "SHORT 70",                          0,  false, M,     0,  false},
    {"call_jumpnear",   "FAR 70",                            0,  false, M,     0,  false},
    {"jmp_jumpfar", "1234:5678",                         0,  false, 0,     0,  false},  // JMP JumpFar
    {"jmp_jumpfar", "FAR 1234:5678",                     0,  false, 0,     0,  false},
    {"jmp_jumpfar", "NEAR 1234:5678",                    0,  false, M,     0,  false},
    {"jmp_jumpfar", "FAR 5",                             0,  false, K,     0,  false},
    {"mov_rmselector_segreg", "AX,DS",                             0,  false, 0,     2,  false},  // MOV RmSelector,SegReg
    {"mov_rmselector_segreg", "EAX,DS",                            0,  false, 0,     4,  false},
    {"mov_rmselector_segreg", "EAX,DS",                            2,  false, X,     2,  false},
    {"mov_rmselector_segreg", "AL,DS",                             0,  false, Z,     0,  false},
    {"mov_rmselector_segreg", "[EAX],DS",                          0,  false, 0,     0,  false},
    {"mov_rmselector_segreg", "WORD PTR [EAX],DS",                 0,  false, 0,     0,  false},
    {"mov_rmselector_segreg", "DWORD PTR [EAX],DS",                0,  false, Z,     0,  false},
    {"mov_segreg_rm", "DS,AX",                             2,  false, 0,     2,  false},  // MOV SegReg,Rm (BitsWord)
    {"mov_segreg_rm", "DS,EAX",                            2,  false, X,     2,  false},
    {"sldt_rmselector", "EAX",                               0,  false, 0,     4,  false},  // SLDT RmSelector
    {"sldt_rmselector", "WORD PTR [EAX]",                    0,  false, 0,     0,  false},
    {"sldt_rmselector", "MM0",                               0,  false, K,     0,  false},
    {"punpcklbw_mmxreg_mmxrm32", "MM0,[EAX]",                         0,  false, 0,     0,  false},  // PUNPCKLBW MmxRm32
    {"punpcklbw_mmxreg_mmxrm32", "MM0,DWORD PTR [EAX]",               0,  false, 0,     0,  false},
    {"punpcklbw_mmxreg_mmxrm32", "MM0,QWORD PTR [EAX]",               0,  false, 0,     0,  false},
    {"punpcklbw_mmxreg_mmxrm32", "MM0,WORD PTR [EAX]",                0,  false, Z,     0,  false},
    {"punpcklbw_mmxreg_mmxrm32", "MM0,MM7",                           0,  false, 0,     0,  false},
    {"punpcklbw_mmxreg_mmxrm32", "MM0,EAX",                           0,  false, K,     0,  false},
    {"push_seglow_0e", "FS",                                0,  false, 0,     0,  false},  // PUSH SegLow
    {"push_seglow_0e", "EAX",                               0,  false, K,     0,  false},
    // clang-format on
};

TEST(CommandSearch, OperandTest) {
    // Sets the engine options once, before any case is parsed, so every case runs under the same
    // settings.
    VB_SetOptions(0, 0, 0, 1);
    for (const OperandCase& c : kOperandCases) {
        SCOPED_TRACE(std::string("row ") + c.row + " \"" + c.operands + "\"");
        // An unknown id stops the test, since the table lookup below would otherwise use a
        // negative row.
        const int row = FindRowById(c.row);
        ASSERT_GE(row, 0);
        // Search and scan state are fresh for each case, so no size or modifier carries over from
        // the previous one.
        SearchState s;
        ScanState scan;
        StartScan(scan, c.operands);
        // NextToken loads the first token before ParseOperand reads it; the same step after each
        // comma moves past the comma.
        NextToken(scan, false);
        ParseOperand(scan, s.operands[0]);
        // At most three operands are parsed. "EAX,EBX,ECX" fills all three and gets C from
        // mov_reg_rm; a fourth would leave a comma unread and fail the end check.
        for (int i = 1; i < 3 && IsPunct(scan, ','); ++i) {
            NextToken(scan, false);
            ParseOperand(scan, s.operands[i]);
        }
        // All text must be consumed. A case where the parser stops early fails here with the
        // scanner's message rather than as a wrong flag.
        ASSERT_EQ(scan.tokenKind, TokEnd) << AsmErrorText(scan.tokenError);
        // Only the first operand's jump modifiers are pending. The marker bit is added only when
        // there are some, so an operand without modifiers starts with nothing pending.
        s.pendingModifiers = s.operands[0].jumpModifiers;
        if (s.pendingModifiers != 0) s.pendingModifiers |= kModifiersPending;
        // Presets the state as the search would have it before the operand test.
        s.dataSize = c.dataSize;
        s.longFormPass = c.longFormPass;
        // TestOperands may change s.dataSize and s.pendingModifiers, which the next two checks
        // read.
        EXPECT_EQ(TestOperands(InstructionTable[row], s), c.flags);
        EXPECT_EQ(s.dataSize, c.dataSizeAfter);
        EXPECT_EQ((s.pendingModifiers & kModifiersPending) != 0, c.markLeft);
    }
}

}  // namespace
